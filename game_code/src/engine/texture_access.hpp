// Shorthands shared by the texture routines: a guest frame holding a ROM
// file description for look-ups and loads, palette greying, and the
// texture-load commands that the material lists and image records share.
#pragma once

#include <cstdint>

#include "game_code/game_functions.h"
#include "game_code/texture_layout.hpp"
#include "heap_calls.hpp"
#include "scene_access.hpp"

GAME_DECL(80003DC4); // look a ROM file up
GAME_DECL(80003E88); // load a ROM file
GAME_DECL(8000C294); // grey palette entries

namespace game_code::texture_access {

using namespace game_code::scene_access;
using namespace game_code::texture;
using game_code::heap_calls::heap_allocate;
using game_code::heap_calls::heap_free;

// A 48-byte guest frame with a ROM file description at +0x18 and ra at
// +0x2C, open while the object lives.
class FileFrame {
public:
    FileFrame(uint8_t* rdram, zarnet_context* ctx) : rdram(rdram), ctx(ctx), frame_(push_frame(ctx, kSize)) {
        put32(rdram, frame_ + kRa, U32(ctx->r31));
    }
    ~FileFrame() {
        ctx->r31 = S32(u32(rdram, frame_ + kRa));
        pop_frame(ctx, kSize);
    }
    FileFrame(const FileFrame&) = delete;
    FileFrame& operator=(const FileFrame&) = delete;

    // The unpacked size of ROM file `number`.
    uint32_t size(uint32_t number) {
        args(ctx, frame_ + kRecord, number);
        GAME_CALL(80003DC4);
        return u32(rdram, frame_ + kRecord + 8);
    }
    void load(uint32_t number, uint32_t to) {
        args(ctx, frame_ + kRecord, number, to);
        GAME_CALL(80003E88);
    }

private:
    static constexpr uint32_t kSize = 0x30;
    static constexpr uint32_t kRecord = 0x18;
    static constexpr uint32_t kRa = 0x2C;
    uint8_t* rdram;
    zarnet_context* ctx;
    uint32_t frame_;
};

inline bool grey_mode(const uint8_t* rdram) { return u16(rdram, kGreyMode) == 1; }

// Greys `count` palette entries at `at`.
inline void grey(uint8_t* rdram, zarnet_context* ctx, uint32_t at, uint32_t count) {
    args(ctx, at, count);
    GAME_CALL(8000C294);
}

inline uint32_t physical(uint32_t kseg0) { return kseg0 - 0x80000000u; }

// The commands that load the palette and texels of texture file `t` into
// texture memory and set up render tile 0 (TLUT mode through tile size).
inline void write_texture_load(const uint8_t* rdram, ListWriter& out, uint32_t t, uint32_t palette, bool eight) {
    const uint32_t w = 1u << (u8(rdram, t + kFileLogWidth) & 31);
    const uint32_t h = 1u << (u8(rdram, t + kFileLogHeight) & 31);
    out(0xE3001001, 0x00008000);
    out(0xFD100000, physical(palette));
    out(0xE8000000, 0);
    out(0xF5000100, 0x07000000);
    out(0xE6000000, 0);
    out(0xF0000000, eight ? 0x073FC000 : 0x0703C000);
    out(0xE7000000, 0);
    out(0xFD500000, physical(t + kFileTexels));
    const uint32_t cms = u8(rdram, t + kFileClampS), cmt = u8(rdram, t + kFileClampT);
    const uint32_t masks = u8(rdram, t + kFileLogWidth), maskt = u8(rdram, t + kFileLogHeight);
    const uint32_t tile = 0x07000000 | (cmt & 3) << 18 | (maskt & 15) << 14 | (cms & 3) << 8 | ((masks << 4) & 0xF0);
    out(0xF5500000, tile);
    out(0xE6000000, 0);
    const uint32_t words = eight ? w / 8 : w / 16;
    const uint32_t texels = eight ? (w * h + 1) >> 1 : (w * h + 3) >> 2;
    const uint32_t dxt = words > 0 ? ((words > 1 ? words : 1) + 2047) / words : 2048;
    out(0xF3000000, 0x07000000 | (((texels < 2048 ? texels : 2048) - 1) << 12 & 0xFFF000) | (dxt & 0xFFF));
    out(0xE7000000, 0);
    out(eight ? 0xF5480000 | ((w * 64 + 448) & 0x3FE00) : 0xF5400000 | ((w * 32 + 448) & 0x3FE00), tile & 0x00FFFFFF);
    out(0xF2000000, ((w - 1) << 14 & 0xFFC000) | ((h - 1) * 4 & 0xFFF));
}

} // namespace game_code::texture_access
