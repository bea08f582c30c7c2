/*
 * Drives the cartridge, SRAM and controller pak entry points as a guest program would: arguments
 * go into the registers of a context, request records and buffers into guest RAM, and results come
 * back through r2, guest memory and the reply queue. The fixture sets up guest memory, the ROM
 * image, the handles and the queue anew for each test. Save images and overlay registrations live
 * outside the fixture, so the tests that change registrations or pak storage put them back
 * themselves.
 */
#include <gtest/gtest.h>

#include <array>
#include <numeric>
#include <vector>

#include "velmoor/guest_memory.hpp"
#include "velmoor/controller_pak.hpp"
#include "velmoor/input.hpp"
#include "velmoor/os_entry_points.hpp"
#include "velmoor/threads.hpp"
#include "zarnet/cartridge.hpp"
#include "zarnet/game.hpp"
#include "zarnet/overlays.hpp"
#include "zarnet/saves.hpp"

namespace {

constexpr uint32_t request_addr = 0x8004BD70;
constexpr uint32_t sram_handle_addr = 0x8004BD88;
constexpr uint32_t reply_queue_addr = 0x80300000;
constexpr size_t rom_size = 0x2000;

std::vector<uint8_t> toy_rom() {
    std::vector<uint8_t> rom(rom_size);
    // i * 7 alone repeats every 256 bytes in a uint8_t; adding i >> 8 makes neighbouring pages
    // differ (rom[0] is 0, rom[0x100] is 1), so a read that is off by one whole piece is noticed.
    for (size_t i = 0; i < rom.size(); ++i) rom[i] = static_cast<uint8_t>(i * 7 + (i >> 8));
    return rom;
}

class Cartridge : public ::testing::Test {
protected:
    velmoor::GuestMemory mem;
    uint8_t* rdram = nullptr;
    // A separate copy to compare with, so a change to the registered image shows up as a
    // difference.
    std::vector<uint8_t> rom = toy_rom();

    void SetUp() override {
        ASSERT_TRUE(mem.valid()) << mem.error();
        rdram = mem.base();
        zarnet::set_rom_contents(toy_rom());
        zarnet_context ctx;
        zarnet_init_context(&ctx);
        osCartRomInit_zarnet(rdram, &ctx);
        // The game's SRAM handle: type 3, base 0xA8000000.
        zarnet_mem::write_u8(rdram, zarnet_sext32(sram_handle_addr + 4), 3);
        zarnet_mem::write_u32(rdram, zarnet_sext32(sram_handle_addr + 0xC), 0xA8000000u);
        // The reply queue, with room for every completion a test causes.
        velmoor::threads::init(rdram);
        ctx.r4 = zarnet_sext32(reply_queue_addr);
        // The buffer for 16 messages starts 0x100 past the queue, which leaves the gap that
        // completions() uses for its receive slot.
        ctx.r5 = zarnet_sext32(reply_queue_addr + 0x100);
        ctx.r6 = 16;
        osCreateMesgQueue_zarnet(rdram, &ctx);
    }

    void TearDown() override { EXPECT_TRUE(velmoor::threads::park_all(2000)); }

    // Messages waiting in the reply queue, oldest first.
    std::vector<uint32_t> completions() {
        std::vector<uint32_t> msgs;
        const uint32_t slot = reply_queue_addr + 0x80;
        for (;;) {
            zarnet_context ctx = call_ctx();
            ctx.r4 = zarnet_sext32(reply_queue_addr);
            ctx.r5 = zarnet_sext32(slot);
            // Receives without blocking, so an empty queue gives a nonzero r2 and ends the loop.
            // The queue is drained by this: a second call returns only what arrived since the
            // first.
            ctx.r6 = 0;
            osRecvMesg_zarnet(rdram, &ctx);
            if (ctx.r2 != 0) return msgs;
            msgs.push_back(zarnet_mem::read_u32(rdram, zarnet_sext32(slot)));
        }
    }

    static zarnet_context call_ctx() {
        zarnet_context ctx;
        zarnet_init_context(&ctx);
        return ctx;
    }

    // One DMA through the shared request record, as the game's ROM read and
    // save code issue them.
    int64_t dma(uint32_t handle, int direction, uint32_t dev, uint32_t ram, uint32_t size) {
        gpr r = zarnet_sext32(request_addr);
        zarnet_mem::write_u8(rdram, r + 2, 0);
        zarnet_mem::write_u32(rdram, r + 4, reply_queue_addr);
        zarnet_mem::write_u32(rdram, r + 8, ram);
        zarnet_mem::write_u32(rdram, r + 0xC, dev);
        zarnet_mem::write_u32(rdram, r + 0x10, size);
        zarnet_context ctx = call_ctx();
        // A preset that no test expects, so a result of 0 must have been written by the call
        // itself.
        ctx.r2 = 99;
        ctx.r4 = zarnet_sext32(handle);
        ctx.r5 = r;
        ctx.r6 = static_cast<gpr>(direction);
        osEPiStartDma_zarnet(rdram, &ctx);
        return static_cast<int64_t>(ctx.r2);
    }

    // The game's ROM read: pieces of at most 256 bytes.
    void rom_read(uint32_t offset, uint32_t ram, uint32_t count) {
        while (count > 0) {
            uint32_t piece = std::min<uint32_t>(count, 256);
            // A failed ASSERT leaves only this helper, and the calling test goes on. A count of 0
            // issues no DMA at all.
            ASSERT_EQ(dma(zarnet::cart_handle_addr, 0, offset, ram, piece), 0);
            offset += piece;
            ram += piece;
            count -= piece;
        }
    }

    uint8_t byte_at(uint32_t addr) { return zarnet_mem::read_u8(rdram, zarnet_sext32(addr)); }
    void fill(uint32_t addr, size_t n, uint8_t v) {
        for (size_t i = 0; i < n; ++i) zarnet_mem::write_u8(rdram, zarnet_sext32(addr + static_cast<uint32_t>(i)), v);
    }
};

TEST_F(Cartridge, InitEntryPointsFillTheirHandles) {
    zarnet_context ctx = call_ctx();
    osCartRomInit_zarnet(rdram, &ctx);
    EXPECT_EQ(ctx.r2, zarnet_sext32(0x80800000));
    osDriveRomInit_zarnet(rdram, &ctx);
    EXPECT_EQ(ctx.r2, zarnet_sext32(0x8080005C));
    const struct {
        uint32_t addr;
        uint8_t type;
        uint32_t base;
    } handles[] = {{0x80800000, 0, 0xB0000000u}, {0x8080005C, 1, 0xA6000000u}};
    for (const auto& h : handles) {
        EXPECT_EQ(byte_at(h.addr + 4), h.type);
        EXPECT_EQ(byte_at(h.addr + 9), 0);
        EXPECT_EQ(zarnet_mem::read_u32(rdram, zarnet_sext32(h.addr + 0xC)), h.base);
    }
}

TEST_F(Cartridge, PiecewiseReadLandsExactly) {
    const uint32_t dest = 0x80200001; // odd, to exercise the console byte order
    // Paints one byte before the target and some after it, so the checks below catch a transfer
    // that spills over either end.
    fill(dest - 1, 300, 0xEE);
    // Splits into 256 bytes from 0x123 and a single byte from 0x223, which lands at dest + 256;
    // hence the two completions below.
    rom_read(0x123, dest, 257);
    for (uint32_t i = 0; i < 257; ++i) {
        ASSERT_EQ(byte_at(dest + i), rom[0x123 + i]) << "byte " << i;
    }
    EXPECT_EQ(byte_at(dest - 1), 0xEE);
    EXPECT_EQ(byte_at(dest + 257), 0xEE);
    EXPECT_EQ(completions(), (std::vector<uint32_t>{request_addr, request_addr})) << "one completion per piece";
}

TEST_F(Cartridge, ReadPastTheImageEndFillsWithZerosAndStops) {
    const uint32_t dest = 0x80200000;
    fill(dest, 0x80, 0xEE);
    ::testing::internal::CaptureStderr();
    // Starts at 0x1FE0 in an image of 0x2000 bytes: the first 0x20 bytes exist, the other 0x20 do
    // not and must arrive as zeros.
    ASSERT_EQ(dma(zarnet::cart_handle_addr, 0, rom_size - 0x20, dest, 0x40), 0);
    std::string err = ::testing::internal::GetCapturedStderr();
    for (uint32_t i = 0; i < 0x20; ++i) ASSERT_EQ(byte_at(dest + i), rom[rom_size - 0x20 + i]);
    for (uint32_t i = 0x20; i < 0x40; ++i) ASSERT_EQ(byte_at(dest + i), 0x00);
    EXPECT_EQ(byte_at(dest + 0x40), 0xEE);
    EXPECT_NE(err.find("runs past the image"), std::string::npos) << err;
}

TEST_F(Cartridge, SramRoundTripAndTheReadPastItsEnd) {
    const uint32_t src = 0x80200000, back = 0x80210000;
    for (uint32_t i = 0; i < 0x100; ++i) zarnet_mem::write_u8(rdram, zarnet_sext32(src + i), static_cast<uint8_t>(i ^ 0x5A));
    // 0x7F00 + 0x100 ends exactly at 0x8000, the end of SRAM, so this write fits whole.
    ASSERT_EQ(dma(sram_handle_addr, 1, 0x7F00, src, 0x100), 0);
    std::array<uint8_t, 0x100> image{};
    zarnet::saves::read_sram(0x7F00, image);
    for (uint32_t i = 0; i < 0x100; ++i) ASSERT_EQ(image[i], static_cast<uint8_t>(i ^ 0x5A));

    // The game's save read runs 32 bytes past the end.
    fill(back, 0x140, 0xEE);
    ASSERT_EQ(dma(sram_handle_addr, 0, 0x7F00, back, 0x120), 0);
    for (uint32_t i = 0; i < 0x100; ++i) ASSERT_EQ(byte_at(back + i), static_cast<uint8_t>(i ^ 0x5A));
    for (uint32_t i = 0x100; i < 0x120; ++i) ASSERT_EQ(byte_at(back + i), 0x00);
    EXPECT_EQ(byte_at(back + 0x120), 0xEE);

    // And a write past the end stores only what fits.
    ASSERT_EQ(dma(sram_handle_addr, 1, 0x7FF0, src, 0x20), 0);
    zarnet::saves::read_sram(0x7FF0, std::span(image).first(0x10));
    // The first write left 0xF0 ^ 0x5A = 0xAA at this offset, so 0x5A, the first byte of src,
    // proves that the part that fits was stored.
    EXPECT_EQ(image[0], 0x5A);
}

TEST_F(Cartridge, RefusedTransfersTouchNothingAndStillComplete) {
    const uint32_t src = 0x80200000;
    fill(src, 0x10, 0xAB);
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(dma(zarnet::cart_handle_addr, 1, 0x100, src, 0x10), 0) << "a write to the image";
    // The range ends at 0xA0000100, past the 0xA0000000 that the last case of this test uses as an
    // address outside guest memory.
    EXPECT_EQ(dma(zarnet::cart_handle_addr, 0, 0x100, 0x9FFFFF00, 0x200), 0) << "RAM range leaves guest memory";
    EXPECT_EQ(dma(zarnet::cart_handle_addr, 0, 0x100, 0x7FFFFFF0, 0x10), 0) << "physical address beyond RAM";
    std::string err = ::testing::internal::GetCapturedStderr();
    // Also empties the queue, so the check at the end of the test sees only what the last request
    // caused.
    EXPECT_EQ(completions().size(), 3u) << "the game waits for each";
    EXPECT_EQ(zarnet::get_rom()[0x100], rom[0x100]);
    EXPECT_NE(err.find("write of 0x10 bytes to the cartridge image at 0x00000100 refused"), std::string::npos) << err;
    EXPECT_NE(err.find("RAM 0x9FFFFF00 lies outside guest memory"), std::string::npos) << err;

    // A request record outside guest memory cannot be completed at all.
    zarnet_context ctx = call_ctx();
    ctx.r4 = zarnet_sext32(zarnet::cart_handle_addr);
    ctx.r5 = zarnet_sext32(0xA0000000);
    ::testing::internal::CaptureStderr();
    osEPiStartDma_zarnet(rdram, &ctx);
    ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(static_cast<int64_t>(ctx.r2), -1);
    EXPECT_TRUE(completions().empty());
}

// The test compares only the address of this function with what the lookup returns.
void overlay_entry(uint8_t*, zarnet_context* ctx) { ctx->r2 = 0x0E; }
const FuncEntry overlay_funcs[] = {{overlay_entry, 0, 0x100}};
const SectionTableEntry overlay_table[] = {
    {0x1000, 0x80250000, 0x300, overlay_funcs, 1, nullptr, 0, 0, "ovl_b"},
};

TEST_F(Cartridge, ReadingAnOverlayFromItsStartLoadsIt) {
    zarnet::overlays::register_overlays(overlay_table, 1);
    // Arrives as three DMAs, from 0x1000, 0x1100 and 0x1200. Only the first begins at the
    // section's start, and the two that follow inside it must not undo the load.
    rom_read(0x1000, 0x80250000, 0x300);
    EXPECT_TRUE(zarnet::overlays::is_section_loaded(0));
    EXPECT_EQ(zarnet::overlays::find_function(static_cast<int32_t>(0x80250000)), overlay_entry);

    // Registering again clears the loaded state left by the first half; without it the
    // EXPECT_FALSE below would see the earlier load.
    zarnet::overlays::register_overlays(overlay_table, 1);
    rom_read(0x1100, 0x80250100, 0x200); // the same bytes, not from the start
    EXPECT_FALSE(zarnet::overlays::is_section_loaded(0));
    // Drops the table so that later tests in this process do not find its section.
    zarnet::overlays::register_overlays(nullptr, 0);
}

TEST_F(Cartridge, ControllerPakLivesInTheSaveImages) {
    zarnet::connect_save_images();
    // A pak read of block 1 on channel 0: tx 3, rx 33, command 2.
    const uint32_t buf = 0x800A48D0;
    const uint8_t request[] = {0xFF, 0x03, 0x21, 0x02, 0x00, 0x20};
    fill(buf, 64, 0xFF);
    for (uint32_t i = 0; i < sizeof request; ++i) zarnet_mem::write_u8(rdram, zarnet_sext32(buf + i), request[i]);
    // The 33 reply bytes fill buf + 6 to buf + 38, right after the six request bytes, so the end
    // marker belongs at buf + 39.
    zarnet_mem::write_u8(rdram, zarnet_sext32(buf + 39), 0xFE);
    // The order matters: direction 1 sends the command block out, and direction 0 then brings the
    // block back with the reply filled in.
    for (int direction : {1, 0}) {
        zarnet_context ctx = call_ctx();
        ctx.r4 = static_cast<gpr>(direction);
        ctx.r5 = zarnet_sext32(buf);
        __osSiRawStartDma_zarnet(rdram, &ctx);
    }
    std::array<uint8_t, 32> id{};
    // Reads the image directly, not through the pak command, so the loop below compares two
    // separate routes to the same 32 bytes.
    zarnet::saves::read_pak(32, id);
    EXPECT_EQ(id[26], 1) << "the empty pak was formatted into the save image";
    for (uint32_t i = 0; i < 32; ++i) EXPECT_EQ(byte_at(buf + 6 + i), id[i]);
    // Detaches the pak from the save images that connect_save_images attached at the start.
    velmoor::pak::set_storage({});
}

TEST(VirtualToPhysical, MasksKseg0AndKseg1Only) {
    // Both edges are covered: 0xBFFFFFFF is the last address that is masked (& 0x1FFFFFFF), while
    // its neighbours outside the two segments, 0x7FFFFFFF and 0xC0000000, come back unchanged.
    const std::pair<uint32_t, uint32_t> cases[] = {
        {0x80000400, 0x00000400}, {0xA4001000, 0x04001000}, {0xBFFFFFFF, 0x1FFFFFFF},
        {0x7FFFFFFF, 0x7FFFFFFF}, {0xC0000000, 0xC0000000}, {0x00123456, 0x00123456},
    };
    for (auto [in, out] : cases) {
        zarnet_context ctx;
        zarnet_init_context(&ctx);
        ctx.r4 = zarnet_sext32(in);
        // Guest memory is null here because the translation needs nothing but the address in r4.
        osVirtualToPhysical_zarnet(nullptr, &ctx);
        EXPECT_EQ(ctx.r2, zarnet_sext32(out)) << std::hex << in;
    }
}

} // namespace
