// A cartridge image made of byte ranges placed at cartridge offsets (zeros
// elsewhere), and the runtime's cartridge DMA served from it.
//
// serve_dma() answers osEPiStartDma_zarnet as the runtime does (the handle's
// base word at +0x0C or'ed into the device address, cartridge at physical
// 0x10000000, the request posted to its reply queue) but reads the fake image,
// so a test needs no image of the cartridge's full size. Each transfer is
// recorded. The posting needs the runtime's scheduler (start_console_os()).
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "velmoor/message_queues.hpp"
#include "zarnet.h"

namespace game_test {

class FakeCartridge {
public:
    void place(uint32_t rom, std::vector<uint8_t> bytes) { ranges_[rom] = std::move(bytes); }

    uint8_t byte(uint32_t rom) const {
        auto it = ranges_.upper_bound(rom);
        if (it == ranges_.begin()) return 0;
        --it;
        const uint64_t offset = uint64_t(rom) - it->first;
        return offset < it->second.size() ? it->second[offset] : 0;
    }

    // Big-endian word at `rom`.
    uint32_t word(uint32_t rom) const {
        return uint32_t(byte(rom)) << 24 | uint32_t(byte(rom + 1)) << 16 | uint32_t(byte(rom + 2)) << 8 |
               byte(rom + 3);
    }

private:
    std::map<uint32_t, std::vector<uint8_t>> ranges_;
};

// A read of the cartridge: offset, console address, length.
struct CartridgeRead {
    uint32_t rom, vram, size;
};

// The runtime's DMA entry over `cartridge`: a0 handle, a1 request, a2
// direction (only reads are served). v0 = 0.
inline void serve_dma(const FakeCartridge& cartridge, std::vector<CartridgeRead>& reads, uint8_t* rdram,
                      zarnet_context* ctx) {
    const gpr request = ctx->r5;
    const uint32_t base = zarnet_mem::read_u32(rdram, ctx->r4 + 0x0C);
    const uint32_t queue = zarnet_mem::read_u32(rdram, request + 0x04);
    uint32_t ram = zarnet_mem::read_u32(rdram, request + 0x08);
    if (ram >= 0x80000000u && ram < 0xC0000000u) ram = (ram & 0x1FFFFFFFu) | 0x80000000u; // KSEG1 as KSEG0
    const uint32_t device = zarnet_mem::read_u32(rdram, request + 0x0C);
    const uint32_t size = zarnet_mem::read_u32(rdram, request + 0x10);
    const uint32_t rom = ((device | base) & 0x1FFFFFFFu) - 0x10000000u;
    reads.push_back({rom, ram, size});
    for (uint32_t i = 0; i < size; ++i) {
        zarnet_mem::write_u8(rdram, zarnet_sext32(ram + i), cartridge.byte(rom + i));
    }
    if (queue != 0) velmoor::post_external_message(queue, uint32_t(request));
    ctx->r2 = 0;
}

} // namespace game_test
