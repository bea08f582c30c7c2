// The peripheral-interface entry points: handle records and DMA between guest
// memory and the cartridge image or the SRAM save.
#include <algorithm>
#include <cstdio>
#include <vector>

#include "velmoor/controller_pak.hpp"
#include "velmoor/guest_memory.hpp"
#include "velmoor/message_queues.hpp"
#include "zarnet/cartridge.hpp"
#include "zarnet/game.hpp"
#include "zarnet/overlays.hpp"
#include "zarnet/saves.hpp"

namespace zarnet {

namespace {

// OSPiHandle fields the game and the runtime use.
constexpr uint32_t HANDLE_TYPE = 0x04;     // byte
constexpr uint32_t HANDLE_BYTE_9 = 0x09;   // byte
constexpr uint32_t HANDLE_BASE = 0x0C;     // word
// Reaches just past the base word: 0x0C + 4 = 0x10. Checking this much of a handle covers the
// fields used here.
constexpr uint32_t HANDLE_MIN_SIZE = 0x10;

// OSDmaRequest fields.
constexpr uint32_t REQ_REPLY_QUEUE = 0x04;
constexpr uint32_t REQ_RAM_ADDR = 0x08;
constexpr uint32_t REQ_DEV_ADDR = 0x0C;
constexpr uint32_t REQ_SIZE = 0x10;
constexpr uint32_t REQ_RECORD_SIZE = 0x18;

// Device windows as physical addresses, each with its end excluded. The SRAM window ends exactly
// where the cartridge window begins.
constexpr uint32_t ROM_PHYS_BASE = 0x10000000;
constexpr uint32_t ROM_PHYS_END = 0x1FC00000;
constexpr uint32_t SRAM_PHYS_BASE = 0x08000000;
constexpr uint32_t SRAM_PHYS_END = 0x10000000;
constexpr uint8_t MISSING_BYTE = 0x00;

void fill_handle(uint8_t* rdram, uint32_t addr, uint8_t type, uint32_t base) {
    // Guest addresses are passed to the memory helpers sign-extended, as a guest register would
    // hold them.
    gpr h = zarnet_sext32(addr);
    zarnet_mem::write_u8(rdram, h + HANDLE_TYPE, type);
    zarnet_mem::write_u8(rdram, h + HANDLE_BYTE_9, 0);
    zarnet_mem::write_u32(rdram, h + HANDLE_BASE, base);
}

// KSEG0 console address of a DMA's RAM side. The game passes KSEG0
// addresses; KSEG1 and physical ones reach the same memory. Anything else is
// returned as is and fails the guest-memory check.
uint32_t ram_console_addr(uint32_t addr) {
    // Dropping the top three bits gives the physical address, and setting bit 31 gives its KSEG0
    // form: 0xA0001000 and 0x00001000 both become 0x80001000.
    if (addr >= 0x80000000u && addr < 0xC0000000u) {
        return (addr & 0x1FFFFFFFu) | 0x80000000u;
    }
    return addr < 0x20000000u ? addr | 0x80000000u : addr;
}

// Guest memory is written and read byte by byte in console order.
void store_guest(uint8_t* rdram, uint32_t ram, std::span<const uint8_t> bytes) {
    for (size_t i = 0; i < bytes.size(); ++i) {
        zarnet_mem::write_u8(rdram, zarnet_sext32(ram + static_cast<uint32_t>(i)), bytes[i]);
    }
}

void fill_guest(uint8_t* rdram, uint32_t ram, size_t count, uint8_t value) {
    for (size_t i = 0; i < count; ++i) {
        zarnet_mem::write_u8(rdram, zarnet_sext32(ram + static_cast<uint32_t>(i)), value);
    }
}

void load_guest(const uint8_t* rdram, uint32_t ram, std::span<uint8_t> out) {
    for (size_t i = 0; i < out.size(); ++i) {
        out[i] = zarnet_mem::read_u8(rdram, zarnet_sext32(ram + static_cast<uint32_t>(i)));
    }
}

// Bytes of a transfer of `size` at `offset` that fall inside an image of
// `image_size` bytes.
size_t bytes_inside(uint32_t offset, uint32_t size, size_t image_size) {
    // Testing the offset first keeps the unsigned subtraction from wrapping. With a 0x8000-byte
    // image, 0x40 bytes at 0x7FE0 give 0x20, and an offset of 0x8000 or more gives 0.
    return offset < image_size ? std::min<size_t>(size, image_size - offset) : 0;
}

void read_rom(uint8_t* rdram, uint32_t offset, uint32_t ram, uint32_t size) {
    std::span<const uint8_t> rom = get_rom();
    size_t inside = bytes_inside(offset, size, rom.size());
    // `subspan` needs an offset within the image, so it is called only when at least one byte lies
    // inside.
    if (inside != 0) {
        store_guest(rdram, ram, rom.subspan(offset, inside));
    }
    if (inside < size) {
        std::fprintf(stderr, "[pi] cartridge read of 0x%X bytes at 0x%08X runs past the image (0x%zX bytes)\n", size,
                     offset, rom.size());
        fill_guest(rdram, ram + static_cast<uint32_t>(inside), size - inside, MISSING_BYTE);
    }
    // Comes after the copy, so the overlay code is told about the read once the bytes are in guest
    // memory.
    overlays::on_cartridge_read(offset, ram);
}

// Bytes past the 32 KiB image read as 0 and are dropped when written (the
// game's save read runs 32 bytes past the end).
void transfer_sram(uint8_t* rdram, bool to_ram, uint32_t offset, uint32_t ram, uint32_t size) {
    // Sized to the part inside the image, so the save functions below are never given a range past
    // its end.
    std::vector<uint8_t> bytes(bytes_inside(offset, size, saves::sram_size));
    if (to_ram) {
        saves::read_sram(offset, bytes);
        store_guest(rdram, ram, bytes);
        fill_guest(rdram, ram + static_cast<uint32_t>(bytes.size()), size - bytes.size(), MISSING_BYTE);
    } else {
        load_guest(rdram, ram, bytes);
        saves::sram_written(offset, bytes);
    }
}

} // namespace

void connect_save_images() { velmoor::pak::set_storage({saves::read_pak, saves::pak_written}); }

} // namespace zarnet

using namespace zarnet;

extern "C" void osCreatePiManager_zarnet(uint8_t*, zarnet_context*) {}

extern "C" void osCartRomInit_zarnet(uint8_t* rdram, zarnet_context* ctx) {
    // This base masks to physical 0x10000000, the start of the cartridge window, so device
    // addresses used with this handle act as offsets into the image.
    fill_handle(rdram, cart_handle_addr, 0, 0xB0000000u);
    ctx->r2 = zarnet_sext32(cart_handle_addr);
}

extern "C" void osDriveRomInit_zarnet(uint8_t* rdram, zarnet_context* ctx) {
    // This base masks to physical 0x06000000, below both windows. A DMA at device address 0x1000
    // through this handle therefore ends in the "no device there" branch and reads zeros.
    fill_handle(rdram, drive_handle_addr, 1, 0xA6000000u);
    ctx->r2 = zarnet_sext32(drive_handle_addr);
}

// Does the whole transfer before it returns: r4 is the handle, r5 the request and r6 the
// direction, where 0 reads into RAM. The reply is posted after the copy, so a thread woken by it
// finds the data in place.
extern "C" void osEPiStartDma_zarnet(uint8_t* rdram, zarnet_context* ctx) {
    auto handle = static_cast<uint32_t>(ctx->r4);
    auto req = static_cast<uint32_t>(ctx->r5);
    bool to_ram = static_cast<int32_t>(ctx->r6) == 0;
    // Both records are checked before any field is read. On refusal no reply is posted, because
    // the queue address itself would have to come from the request; the caller sees -1.
    if (!velmoor::guest_range_valid(handle, HANDLE_MIN_SIZE) || !velmoor::guest_range_valid(req, REQ_RECORD_SIZE)) {
        std::fprintf(stderr, "[pi] DMA with handle 0x%08X and request 0x%08X outside guest memory refused\n", handle,
                     req);
        ctx->r2 = static_cast<gpr>(-1);
        return;
    }
    gpr r = zarnet_sext32(req);
    uint32_t queue = zarnet_mem::read_u32(rdram, r + REQ_REPLY_QUEUE);
    uint32_t ram = ram_console_addr(zarnet_mem::read_u32(rdram, r + REQ_RAM_ADDR));
    uint32_t dev = zarnet_mem::read_u32(rdram, r + REQ_DEV_ADDR);
    uint32_t size = zarnet_mem::read_u32(rdram, r + REQ_SIZE);
    uint32_t base = zarnet_mem::read_u32(rdram, zarnet_sext32(handle) + HANDLE_BASE);
    // Combining with OR accepts a device address with or without the base bits. Device address
    // 0x1000 with base 0xB0000000 gives 0x10001000, which is image offset 0x1000.
    uint32_t phys = (dev | base) & 0x1FFFFFFFu;

    if (!velmoor::guest_range_valid(ram, size)) {
        std::fprintf(stderr, "[pi] DMA of 0x%X bytes at RAM 0x%08X lies outside guest memory; nothing copied\n", size,
                     ram);
    } else if (phys >= ROM_PHYS_BASE && phys < ROM_PHYS_END) {
        if (to_ram) {
            read_rom(rdram, phys - ROM_PHYS_BASE, ram, size);
        } else {
            std::fprintf(stderr, "[pi] write of 0x%X bytes to the cartridge image at 0x%08X refused\n", size,
                         phys - ROM_PHYS_BASE);
        }
    } else if (phys >= SRAM_PHYS_BASE && phys < SRAM_PHYS_END) {
        transfer_sram(rdram, to_ram, phys - SRAM_PHYS_BASE, ram, size);
    } else {
        std::fprintf(stderr, "[pi] DMA to device address 0x%08X: no device there\n", phys);
        if (to_ram) {
            fill_guest(rdram, ram, size, MISSING_BYTE);
        }
    }
    // Posted even when nothing was copied, so a game thread that waits on the queue for this
    // request is not left waiting. The message is the request's own address.
    if (queue != 0) {
        velmoor::post_external_message(queue, req);
    }
    ctx->r2 = 0;
}

extern "C" void osVirtualToPhysical_zarnet(uint8_t*, zarnet_context* ctx) {
    auto a = static_cast<uint32_t>(ctx->r4);
    // Only KSEG0 and KSEG1 addresses are converted; others come back unchanged.
    uint32_t result = a >= 0x80000000u && a < 0xC0000000u ? a & 0x1FFFFFFFu : a;
    ctx->r2 = zarnet_sext32(result);
}
