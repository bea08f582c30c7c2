// Display-list writing shared by the front-end overlay's 2D drawing routines
// (tile and colour-index texture loads, strips, texts, fills).
//
// A display-list cell is a guest word holding the address where the next
// 8-byte command goes. Routines that call other drawing routines keep a
// local cell in their own guest frame (the generic layout below) and store
// it back into the caller's cell at the end.
#pragma once

#include <cstdint>
#include <initializer_list>

#include "game_code/game_functions.h"
#include "guest.hpp"

GAME_DECL(800E9950); // the fall per frame of a fade entry's rate bits
GAME_DECL(800E9B10); // releases a fade entry

namespace game_code::drawing {

using namespace game_code::guest;

// Commands in F3DEX2 numbering.
constexpr uint32_t kDl = 0xDE000000;
constexpr uint32_t kEndDl = 0xDF000000;
constexpr uint32_t kModifyVertex = 0x02000000;
constexpr uint32_t kQuad = 0x07000000;
constexpr uint32_t kHalf1 = 0xE1000000;
constexpr uint32_t kHalf2 = 0xF1000000;
constexpr uint32_t kOtherModeL = 0xE2000000;
constexpr uint32_t kOtherModeH = 0xE3000000;
constexpr uint32_t kTexRect = 0xE4000000;
constexpr uint32_t kLoadSync = 0xE6000000;
constexpr uint32_t kPipeSync = 0xE7000000;
constexpr uint32_t kTileSync = 0xE8000000;
constexpr uint32_t kLoadTlut = 0xF0000000;
constexpr uint32_t kTileSize = 0xF2000000;
constexpr uint32_t kLoadBlock = 0xF3000000;
constexpr uint32_t kLoadTile = 0xF4000000;
constexpr uint32_t kSetTile = 0xF5000000;
constexpr uint32_t kPrimColor = 0xFA000000;
constexpr uint32_t kCombine = 0xFC000000;
constexpr uint32_t kSetTimg = 0xFD000000;

// Prebuilt display lists of the overlay's data.
constexpr uint32_t kQuadSetUp = 0x80105630;
constexpr uint32_t kScaledSetUp = 0x80105668;
constexpr uint32_t kScaledEnd = 0x80105698;
constexpr uint32_t kFullScreenSetUp = 0x801055B0;
constexpr uint32_t kFullScreenEnd = 0x80105728;

constexpr int32_t kScreenWidth = 480;
constexpr int32_t kScreenHeight = 240;

// Addresses in commands are physical.
constexpr uint32_t physical(uint32_t kseg0) { return kseg0 - 0x80000000u; }

// Appends commands at `at`.
struct Writer {
    uint8_t* rdram;
    uint32_t at;
    void put(uint32_t w0, uint32_t w1) {
        put32(rdram, at, w0);
        put32(rdram, at + 4, w1);
        at += 8;
    }
    void call(uint32_t list) { put(kDl, physical(list)); }
};

// Appends commands at the position held in the guest word `cell`, advancing
// it command by command (so routines called in between see the position).
struct CellWriter {
    uint8_t* rdram;
    uint32_t cell;
    void put(uint32_t w0, uint32_t w1) {
        const uint32_t at = u32(rdram, cell);
        put32(rdram, at, w0);
        put32(rdram, at + 4, w1);
        put32(rdram, cell, at + 8);
    }
    void call(uint32_t list) { put(kDl, physical(list)); }
};

// ---- the colour-index load sequence -----------------------------------------------
//
// Written through any writer with put(w0, w1).

// Commands 1-6: the palette into texture memory from address 256 (16 or 256
// colours).
template <typename Out>
void palette_load(Out& out, bool eight_bit, uint32_t palette) {
    out.put(0xFD100000, physical(palette));
    out.put(kTileSync, 0);
    out.put(0xF5000100, 0x07000000);
    out.put(kLoadSync, 0);
    out.put(kLoadTlut, eight_bit ? 0x073FC000 : 0x0703C000);
    out.put(kPipeSync, 0);
}

// The texel block's G_LOADBLOCK second word: last 16-bit unit (at most 2048
// units) and the row step dxt of 2048 / words per row.
inline uint32_t load_block_word(bool eight_bit, int32_t w, int32_t h) {
    const int32_t texels = int32_t(uint32_t(w) * uint32_t(h));
    const int32_t units = eight_bit ? (texels + 1) >> 1 : (texels + 3) >> 2;
    const int32_t lrs = (units < 2048 ? units : 2048) - 1;
    const int32_t words = eight_bit ? w / 8 : w / 16;
    const bool wide = eight_bit ? w >= 8 : w >= 16;
    const uint32_t dxt = wide ? (uint32_t(words) + 2047) / uint32_t(words) : 2048;
    return 0x07000000 | uint32_t(lrs) << 12 | dxt;
}

// The 13 commands of a colour-index image load (104 bytes): palette, texel
// block on tile 7, render tile 0 with the wrap bits and its size.
template <typename Out>
void colour_index_load(Out& out, bool eight_bit, int32_t w, int32_t h, uint32_t texels, uint32_t palette,
                       uint32_t wrap) {
    palette_load(out, eight_bit, palette);
    out.put(0xFD500000, physical(texels));
    out.put(0xF5500000, 0x07000000 | wrap);
    out.put(kLoadSync, 0);
    out.put(kLoadBlock, load_block_word(eight_bit, w, h));
    out.put(kPipeSync, 0);
    const int32_t line = eight_bit ? (w + 7) >> 3 : (w / 2 + 7) >> 3;
    out.put((eight_bit ? 0xF5480000 : 0xF5400000) | (uint32_t(line) & 0x1FF) << 9, wrap);
    out.put(kTileSize,
            ((uint32_t(w - 1) * 4) & 0xFFF) << 12 | ((uint32_t(h - 1) * 4) & 0xFFF));
}

// Clamp/mirror and mask bits of both axes, as tiles 7 and 0 take them.
inline uint32_t wrap_bits(uint32_t cms, uint32_t cmt, uint32_t masks, uint32_t maskt) {
    return (cmt & 3) << 18 | (maskt & 15) << 14 | (cms & 3) << 8 | ((masks << 4) & 0xFF);
}

// The guest frame of a drawing routine that calls others: outgoing stack
// words from sp+0x10, two scratch words, the local cell and ra.
namespace frame {
constexpr uint32_t kSize = 0x40;
constexpr uint32_t kScratch0 = 0x30;
constexpr uint32_t kScratch1 = 0x34;
constexpr uint32_t kCell = 0x38;
constexpr uint32_t kRa = 0x3C;
} // namespace frame

// Opens the generic frame with the local cell holding what `cell` holds;
// returns the local cell's address.
inline uint32_t open_frame(uint8_t* rdram, zarnet_context* ctx, uint32_t cell) {
    const uint32_t position = u32(rdram, cell);
    const uint32_t at = push_frame(ctx, frame::kSize);
    put32(rdram, at + frame::kRa, U32(ctx->r31));
    put32(rdram, at + frame::kCell, position);
    return at + frame::kCell;
}

// Stores the local cell back into the caller's cell and closes the frame.
inline void close_frame(uint8_t* rdram, zarnet_context* ctx, uint32_t cell) {
    const uint32_t at = sp(ctx);
    put32(rdram, cell, u32(rdram, at + frame::kCell));
    ctx->r31 = S32(u32(rdram, at + frame::kRa));
    pop_frame(ctx, frame::kSize);
}

// Stack words of the next call, from sp+16 of the current frame.
inline void stack_words(uint8_t* rdram, zarnet_context* ctx, std::initializer_list<uint32_t> words) {
    uint32_t at = sp(ctx) + 16;
    for (uint32_t w : words) {
        put32(rdram, at, w);
        at += 4;
    }
}

// The incoming stack word `i` (sp+16+4i) of a routine that has not opened a
// frame yet.
inline int32_t stack_arg(const uint8_t* rdram, const zarnet_context* ctx, uint32_t i) {
    return s32(rdram, sp(ctx) + 16 + 4 * i);
}

// A 10.2 screen or texel coordinate pair as the tile and rectangle commands
// pack it: s in bits 12-23, t in bits 0-11.
constexpr uint32_t st_pair(int32_t s, int32_t t) {
    return (uint32_t(s) & 0x3FF) << 14 | (uint32_t(t) & 0x3FF) << 2;
}

// ---- the sprite table ----------------------------------------------------------------

// One pass over the 96 entries of 12 bytes of the sprite table at `table`
// (item list word, level, flags, refresh word), as the scenes' last node
// lists make it: an entry above level 0 is drawn by `draw(items, level,
// flags)` (at level 0 when its flags ask for a refresh that did not come)
// and falls by its rate; a spent entry counts down through -1 .. -5 and is
// released on the sixth pass. Every pass clears the refresh words.
template <typename Draw>
void sprite_table_pass(uint8_t* rdram, zarnet_context* ctx, uint32_t table, Draw&& draw) {
    for (uint32_t i = 0; i < 96; ++i) {
        const uint32_t e = table + 12 * i;
        const uint32_t items = u32(rdram, e);
        if (items == 0) continue;
        int32_t level = s16(rdram, e + 4);
        const uint32_t flags = u16(rdram, e + 6);
        if (level >= 1) {
            if (u32(rdram, e + 8) == 0 && (flags & 8) != 0) {
                put16(rdram, e + 4, 0);
                level = 0;
            }
            draw(items, level, flags);
            args(ctx, flags, 16);
            GAME_CALL(800E9950);
            const int32_t left = s16(rdram, e + 4) - int32_t(U32(ctx->r2));
            put16(rdram, e + 4, uint16_t(left < 0 ? 0 : left));
        } else {
            if (level < -4) {
                args(ctx, e);
                GAME_CALL(800E9B10);
            }
            put16(rdram, e + 4, uint16_t(s16(rdram, e + 4) - 1));
        }
        put32(rdram, e + 8, 0);
    }
}

} // namespace game_code::drawing
