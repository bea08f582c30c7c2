// Front-end overlay (ovl_a), image resources and colour-index texture loads:
// the loaders that look an image resource (a numbered ROM file) or a text
// object up in the resource cache and write the commands that load its
// palette and texels into texture memory and set up render tile 0; the
// counted offset tables of the data files; and the variants and fragments
// of these loaders that no code of the game calls.
//
// Image resource (big-endian fields): u16 width +4, u16 height +6, texel
// size +8 (8: 8-bit colour indices, anything else 4-bit), u16 palette
// length n +10, the palette at +16 and the texels at +16 + 2n. A lookup
// that answers 0 writes nothing and the loader answers 0.
#include <algorithm>

#include "drawing.hpp"
#include "game_code/game_functions.h"
#include "game_code/ovl_a_frames.hpp"
#include "guest.hpp"

using namespace game_code::guest;
using namespace game_code::drawing;
namespace image_frame = game_code::ovl_a_frames::image_load;
namespace text_frame = game_code::ovl_a_frames::text_load;

GAME_DECL(80009628); // appends the text set-up block
GAME_DECL(800F0C80);
GAME_DECL(800F11EC);
GAME_DECL(800F15DC);
GAME_DECL(800F1A88);
GAME_DECL(800F1CAC);
GAME_DECL(800F1EB8);
GAME_DECL(800F2034);
GAME_DECL(800F20C0);
GAME_DECL(800F2978);

namespace {

// ---- image resources ----------------------------------------------------------------

struct Image {
    uint32_t at;
    uint32_t width(const uint8_t* rdram) const { return u16(rdram, at + 4); }
    uint32_t height(const uint8_t* rdram) const { return u16(rdram, at + 6); }
    uint8_t depth(const uint8_t* rdram) const { return u8(rdram, at + 8); }
    bool eight_bit(const uint8_t* rdram) const { return depth(rdram) == 8; }
    uint32_t palette() const { return at + 16; }
    uint32_t texels(const uint8_t* rdram) const { return at + 16 + 2 * u16(rdram, at + 10); }
    // The texels of the rows from `row` on (the byte offset truncated).
    uint32_t texels_from(const uint8_t* rdram, int32_t row) const {
        return texels(rdram) + uint32_t(int32_t(width(rdram) * uint32_t(row) * depth(rdram)) / 8);
    }
};

// The resource of `key` in the cache (no text style), 0 while not available.
uint32_t look_up(zarnet_context* ctx, uint8_t* rdram, uint32_t key, uint32_t style = 0) {
    args(ctx, key, style);
    GAME_CALL(800F0C80);
    return U32(ctx->r2);
}

// Calls the plain sequence (0x800F11EC) for the image at `image`, from the
// texels at `texels` and `height` rows; the routine's frame holds the
// outgoing stack words.
void emit_image(uint8_t* rdram, zarnet_context* ctx, uint32_t cell, Image image, uint32_t texels, uint32_t height) {
    args(ctx, cell, image.eight_bit(rdram) ? 1 : 0, image.width(rdram), height);
    stack_words(rdram, ctx, {texels, image.palette()});
    GAME_CALL(800F11EC);
}

// The image loads that run the plain sequence: look `key` up and load the
// whole image, or the band of `rows` rows from `first_row` on, into the
// caller's list; v0 = the resource or 0.
struct Band {
    int32_t first_row;
    uint32_t rows;
};
void image_load(uint8_t* rdram, zarnet_context* ctx, uint32_t cell, uint32_t key, const Band* band) {
    const uint32_t local = open_frame(rdram, ctx, cell);
    const uint32_t resource = look_up(ctx, rdram, key);
    if (resource != 0) {
        const Image image{resource};
        if (band != nullptr) {
            emit_image(rdram, ctx, local, image, image.texels_from(rdram, band->first_row), band->rows);
        } else {
            emit_image(rdram, ctx, local, image, image.texels(rdram), image.height(rdram));
        }
    }
    close_frame(rdram, ctx, cell);
    ctx->r2 = S32(resource);
}

// ---- text images ------------------------------------------------------------------------

// The key of a text: a number n becomes (n & 0x3FFFFF) | 0xC0000000, a
// string's kseg0 address is its own key.
uint32_t text_key(uint32_t text) {
    return int32_t(text) >= 0 ? (text & 0x3FFFFF) | 0xC0000000u : text;
}

// First part of a text image load, in the text-load frame: the lookup, the
// text block for styles >= 0, the image address, its tile 7 and the first
// word of the G_LOADBLOCK. Leaves s0 = the record (0: nothing written) and
// t0 = the G_LOADBLOCK command.
void text_load_start(uint8_t* rdram, zarnet_context* ctx, uint32_t key, uint32_t style) {
    const uint32_t at = sp(ctx);
    const uint32_t local = at + text_frame::kCell;
    const uint32_t text = look_up(ctx, rdram, key, style);
    ctx->r16 = S32(text);
    if (text == 0) return;
    if (int32_t(style) >= 0) {
        args(ctx, local);
        GAME_CALL(80009628);
    }
    Writer out{rdram, u32(rdram, local)};
    out.put(0xFD500000, physical(u32(rdram, text + 4)));
    out.put(0xF5500000, 0x07000000);
    out.put(kLoadSync, 0);
    ctx->r8 = S32(out.at);
    put32(rdram, out.at, kLoadBlock);
    put32(rdram, local, out.at + 8);
}

// Opens the text-load frame with the caller's cell in its home slot.
void text_load_open(uint8_t* rdram, zarnet_context* ctx) {
    const uint32_t cell = U32(ctx->r4);
    const uint32_t at = push_frame(ctx, text_frame::kSize);
    put32(rdram, at + text_frame::kCallerCell, cell);
    put32(rdram, at + text_frame::kS0, U32(ctx->r16));
    put32(rdram, at + text_frame::kRa, U32(ctx->r31));
    put32(rdram, at + text_frame::kCell, u32(rdram, cell));
}

// Restores s0 and ra and releases the text-load frame; v0 = the record.
void text_load_close(uint8_t* rdram, zarnet_context* ctx) {
    const uint32_t at = sp(ctx);
    ctx->r2 = ctx->r16;
    ctx->r16 = S32(u32(rdram, at + text_frame::kS0));
    ctx->r31 = S32(u32(rdram, at + text_frame::kRa));
    pop_frame(ctx, text_frame::kSize);
}

} // namespace

// ==== Offset tables and image lookups ==============================================================

// Entry a1 of the counted offset table at a0 (a little-endian count, then
// big-endian offsets): v0 = a0 + offset, or a0 itself for an index below 0
// or not below the count.
GAME_FUNC(ovl_a, 800F1190, 0x5C) {
    const uint32_t table = U32(ctx->r4);
    const int32_t index = int32_t(U32(ctx->r5));
    const uint32_t count = uint32_t(u8(rdram, table)) | uint32_t(u8(rdram, table + 1)) << 8 |
                           uint32_t(u8(rdram, table + 2)) << 16 | uint32_t(u8(rdram, table + 3)) << 24;
    if (index < 0 || uint32_t(index) >= count) {
        ctx->r2 = S32(table);
        return;
    }
    ctx->r2 = S32(table + u32(rdram, table + 4 + 4 * uint32_t(index)));
}

// Image resource a0: its texel address into the word at a1, its palette
// address into the word at a2; v0 = a0.
GAME_FUNC(ovl_a, 800F1EB8, 0x20) {
    const Image image{U32(ctx->r4)};
    put32(rdram, U32(ctx->r5), image.texels(rdram));
    put32(rdram, U32(ctx->r6), image.palette());
    ctx->r2 = S32(image.at);
}

// Image lookup: a0 key (as for the cache); when found, its texel and palette
// addresses into the words at a1 and a2. v0 = the resource or 0.
GAME_FUNC(ovl_a, 800F1ED8, 0x58) {
    const uint32_t texels_at = U32(ctx->r5), palette_at = U32(ctx->r6);
    const uint32_t resource = look_up(ctx, rdram, U32(ctx->r4));
    if (resource == 0) {
        ctx->r2 = 0;
        return;
    }
    args(ctx, resource, texels_at, palette_at);
    GAME_CALL(800F1EB8);
}

// ==== Image loads ==================================================================================

// Image load, clamped tiles: a0 cell, a1 key; v0 = the resource or 0.
GAME_FUNC(ovl_a, 800F1F30, 0xA8) { image_load(rdram, ctx, U32(ctx->r4), U32(ctx->r5), nullptr); }

// Image load with wrap settings: a0 cell, a1 key, a2 cms, a3 cmt; stack:
// masks, maskt. Opens its frame, looks the image up and goes on in
// 0x800F2034 with s0 = the resource.
GAME_FUNC(ovl_a, 800F1FD8, 0x5C) {
    const uint32_t cell = U32(ctx->r4), key = U32(ctx->r5);
    const uint32_t at = push_frame(ctx, image_frame::kSize);
    put32(rdram, at + image_frame::kCallerCell, cell);
    put32(rdram, at + image_frame::kCms, U32(ctx->r6));
    put32(rdram, at + image_frame::kCmt, U32(ctx->r7));
    put32(rdram, at + image_frame::kS0, U32(ctx->r16));
    put32(rdram, at + image_frame::kRa, U32(ctx->r31));
    put32(rdram, at + image_frame::kCell, u32(rdram, cell));
    ctx->r16 = S32(look_up(ctx, rdram, key));
    GAME_TAIL_CALL(800F2034);
}

// Resume point of the image load with wrap settings, after the lookup
// (s0 = the resource or 0, its 88-byte frame in place): the sequence with
// the caller's wrap settings, then the frame is released; v0 = s0.
GAME_FUNC(ovl_a, 800F2034, 0x88) {
    const uint32_t at = sp(ctx);
    const uint32_t resource = U32(ctx->r16);
    if (resource != 0) {
        const Image image{resource};
        args(ctx, at + image_frame::kCell, image.eight_bit(rdram) ? 1 : 0, image.width(rdram), image.height(rdram));
        stack_words(rdram, ctx,
                    {image.texels(rdram), image.palette(), u32(rdram, at + image_frame::kCms),
                     u32(rdram, at + image_frame::kCmt), u32(rdram, at + image_frame::kMasks),
                     u32(rdram, at + image_frame::kMaskt)});
        GAME_CALL(800F15DC);
        put32(rdram, u32(rdram, at + image_frame::kCallerCell), u32(rdram, at + image_frame::kCell));
    }
    ctx->r2 = S32(resource);
    ctx->r16 = S32(u32(rdram, at + image_frame::kS0));
    ctx->r31 = S32(u32(rdram, at + image_frame::kRa));
    pop_frame(ctx, image_frame::kSize);
}

// Band load: a0 cell, a1 first row r, a2 row count h, a3 key; the rows
// r..r+h-1 of the image as a clamped tile. v0 = the resource or 0.
GAME_FUNC(ovl_a, 800F2298, 0xF4) {
    const Band band{int32_t(U32(ctx->r5)), U32(ctx->r6)};
    image_load(rdram, ctx, U32(ctx->r4), U32(ctx->r7), &band);
}

// The colour-index load sequence, clamped tiles: a0 cell, a1 bit 0 for
// 8-bit texels, a2 width, a3 height; stack: texel address, palette address.
GAME_FUNC(ovl_a, 800F11EC, 0x3F0) {
    const uint32_t cell = U32(ctx->r4);
    Writer out{rdram, u32(rdram, cell)};
    colour_index_load(out, U32(ctx->r5) & 1, int32_t(U32(ctx->r6)), int32_t(U32(ctx->r7)),
                      uint32_t(stack_arg(rdram, ctx, 0)), uint32_t(stack_arg(rdram, ctx, 1)), 0);
    put32(rdram, cell, out.at);
}

// The same with wrap settings; stack words 3-6: cms, cmt, masks, maskt.
GAME_FUNC(ovl_a, 800F15DC, 0x4AC) {
    const uint32_t cell = U32(ctx->r4);
    const uint32_t wrap = wrap_bits(uint32_t(stack_arg(rdram, ctx, 2)), uint32_t(stack_arg(rdram, ctx, 3)),
                                    uint32_t(stack_arg(rdram, ctx, 4)), uint32_t(stack_arg(rdram, ctx, 5)));
    Writer out{rdram, u32(rdram, cell)};
    colour_index_load(out, U32(ctx->r5) & 1, int32_t(U32(ctx->r6)), int32_t(U32(ctx->r7)),
                      uint32_t(stack_arg(rdram, ctx, 0)), uint32_t(stack_arg(rdram, ctx, 1)), wrap);
    put32(rdram, cell, out.at);
}

// ==== Text image loads ==============================================================================

// Text image load: a0 cell, a1 text (a number when >= 0, else a string's
// address), a2 style. The text block comes first for styles >= 0; then the
// 4-bit image as one block and render tile 0. v0 = the record or 0.
GAME_FUNC(ovl_a, 800F260C, 0x220) {
    const uint32_t key = text_key(U32(ctx->r5)), style = U32(ctx->r6);
    text_load_open(rdram, ctx);
    text_load_start(rdram, ctx, key, style);
    if (U32(ctx->r16) == 0) {
        text_load_close(rdram, ctx);
        return;
    }
    GAME_TAIL_CALL(800F2978);
}

// The same for a text number in a1.
GAME_FUNC(ovl_a, 800F282C, 0x14C) {
    const uint32_t key = (U32(ctx->r5) & 0x3FFFFF) | 0xC0000000u, style = U32(ctx->r6);
    text_load_open(rdram, ctx);
    text_load_start(rdram, ctx, key, style);
    if (U32(ctx->r16) == 0) {
        text_load_close(rdram, ctx);
        return;
    }
    GAME_TAIL_CALL(800F2978);
}

// Resume point of the text image loads (s0 = the record, t0 = the
// G_LOADBLOCK whose first word is written, the text-load frame in place):
// the block's second word, the render tile 0 and its size; the local
// position into the caller's cell; v0 = the record.
GAME_FUNC(ovl_a, 800F2978, 0xC8) {
    const uint32_t at = sp(ctx);
    const uint32_t text = U32(ctx->r16);
    const int32_t w = s16(rdram, text + 12), h = s16(rdram, text + 14);
    const int32_t units = std::min(int32_t(uint32_t(w) * uint32_t(h) + 3) >> 2, 2048) - 1;
    const uint16_t words = uint16_t(w / 16);
    const uint32_t dxt = w / 16 > 0 ? uint16_t(uint16_t(words + 2047) / words) : 2048;
    put32(rdram, U32(ctx->r8) + 4, 0x07000000 | (uint32_t(units) & 0xFFF) << 12 | dxt);
    Writer out{rdram, u32(rdram, at + text_frame::kCell)};
    out.put(kPipeSync, 0);
    out.put(0xF5400000 | ((uint32_t(w) * 32 + 448) & 0x3FE00), 0);
    out.put(kTileSize, ((uint32_t(w - 1) * 4) & 0xFFF) << 12 | ((uint32_t(h - 1) * 4) & 0xFFF));
    put32(rdram, u32(rdram, at + text_frame::kCallerCell), out.at);
    text_load_close(rdram, ctx);
}

// ==== Routines that no code of the game calls ========================================================

// The last instruction of the routine before 0x800F20C0: releases the image
// load's 88-byte frame and goes on there.
GAME_FUNC(ovl_a, 800F20BC, 0x4) {
    pop_frame(ctx, image_frame::kSize);
    GAME_TAIL_CALL(800F20C0);
}

namespace {

// A load through the palette-and-tiles sequence 0x800F1A88 of the image at
// `resource`, from the texels at `texels`.
void tiles_only_load(uint8_t* rdram, zarnet_context* ctx, uint32_t cell, uint32_t resource, uint32_t texels) {
    const uint32_t local = open_frame(rdram, ctx, cell);
    const Image image{resource};
    args(ctx, local, image.eight_bit(rdram) ? 1 : 0, image.width(rdram), texels);
    stack_words(rdram, ctx, {image.palette()});
    GAME_CALL(800F1A88);
    close_frame(rdram, ctx, cell);
    ctx->r2 = S32(resource);
}

} // namespace

// Image load through 0x800F1A88: a0 cell, a1 key; v0 = the resource or 0.
GAME_FUNC(ovl_a, 800F20C0, 0xA0) {
    const uint32_t cell = U32(ctx->r4);
    const uint32_t resource = look_up(ctx, rdram, U32(ctx->r5));
    if (resource == 0) {
        ctx->r2 = 0;
        return;
    }
    tiles_only_load(rdram, ctx, cell, resource, Image{resource}.texels(rdram));
}

// As 0x800F20C0 for the resource at a1 (no lookup).
GAME_FUNC(ovl_a, 800F2160, 0x74) {
    const uint32_t resource = U32(ctx->r5);
    tiles_only_load(rdram, ctx, U32(ctx->r4), resource, Image{resource}.texels(rdram));
}

// As 0x800F20C0 for the rows from a1 on, key in a2.
GAME_FUNC(ovl_a, 800F238C, 0xE0) {
    const uint32_t cell = U32(ctx->r4);
    const int32_t row = int32_t(U32(ctx->r5));
    const uint32_t resource = look_up(ctx, rdram, U32(ctx->r6));
    if (resource == 0) {
        ctx->r2 = 0;
        return;
    }
    tiles_only_load(rdram, ctx, cell, resource, Image{resource}.texels_from(rdram, row));
}

// Image load through 0x800F1CAC: a0 cell, a1 tile row length, a2 key, a3 a
// byte offset into the texels; v0 = the resource or 0.
GAME_FUNC(ovl_a, 800F21D4, 0xC4) {
    const uint32_t cell = U32(ctx->r4), row_length = U32(ctx->r5), offset = U32(ctx->r7);
    const uint32_t resource = look_up(ctx, rdram, U32(ctx->r6));
    if (resource == 0) {
        ctx->r2 = 0;
        return;
    }
    const uint32_t local = open_frame(rdram, ctx, cell);
    const Image image{resource};
    args(ctx, local, image.eight_bit(rdram) ? 1 : 0, image.width(rdram), row_length);
    stack_words(rdram, ctx, {image.texels(rdram) + offset, image.palette()});
    GAME_CALL(800F1CAC);
    close_frame(rdram, ctx, cell);
    ctx->r2 = S32(resource);
}

// Palette load alone: a0 cell, a1 key (commands 1-6 of the sequence);
// v0 = the texel address, or 0.
GAME_FUNC(ovl_a, 800F246C, 0x148) {
    const uint32_t cell = U32(ctx->r4);
    const uint32_t resource = look_up(ctx, rdram, U32(ctx->r5));
    if (resource == 0) {
        ctx->r2 = 0;
        return;
    }
    const Image image{resource};
    Writer out{rdram, u32(rdram, cell)};
    palette_load(out, image.eight_bit(rdram), image.palette());
    put32(rdram, cell, out.at);
    ctx->r2 = S32(image.texels(rdram));
}

// Palette and tiles without a load: a0 cell, a1 8-bit flag, a2 width, a3
// texel address; stack: palette address. The texels are named as 16-bit
// units (width w/2 or w/4); both tiles take (w/2 + 7) >> 3 words per row.
GAME_FUNC(ovl_a, 800F1A88, 0x224) {
    const uint32_t cell = U32(ctx->r4);
    const bool eight_bit = U32(ctx->r5) & 1;
    const int32_t w = int32_t(U32(ctx->r6));
    Writer out{rdram, u32(rdram, cell)};
    palette_load(out, eight_bit, uint32_t(stack_arg(rdram, ctx, 0)));
    const int32_t units = eight_bit ? w / 2 : w / 4;
    out.put(0xFD500000 | (uint32_t(units - 1) & 0xFFF), physical(U32(ctx->r7)));
    out.put(0xF5500000, 0x07000000);
    const uint32_t line = uint32_t((w / 2 + 7) >> 3);
    out.put((eight_bit ? 0xF5480000 : 0xF5400000) | line << 9, 0);
    put32(rdram, cell, out.at);
}

// Palette and texel image without a load: a0 cell, a1 8-bit flag, a2 width,
// a3 row length of the 8-bit tiles; stack: texel address, palette address.
// Tiles 7 and 0 share their first word ((a3 + 7) >> 3 words per row for
// 8-bit texels, none for 4-bit).
GAME_FUNC(ovl_a, 800F1CAC, 0x20C) {
    const uint32_t cell = U32(ctx->r4);
    const bool eight_bit = U32(ctx->r5) & 1;
    const int32_t w = int32_t(U32(ctx->r6)), row_length = int32_t(U32(ctx->r7));
    Writer out{rdram, u32(rdram, cell)};
    palette_load(out, eight_bit, uint32_t(stack_arg(rdram, ctx, 1)));
    out.put((eight_bit ? 0xFD480000 : 0xFD400000) | (uint32_t(w - 1) & 0xFFF),
            physical(uint32_t(stack_arg(rdram, ctx, 0))));
    const uint32_t tile = eight_bit ? 0xF5480000 | uint32_t((row_length + 7) >> 3) << 9 : 0xF5400000;
    out.put(tile, 0x07000000);
    out.put(tile, 0);
    put32(rdram, cell, out.at);
}

// Text lookup with its block: a0 cell, a1 text string (negative), a3 style:
// the text block is appended once the text is available. v0 = the record,
// or 0 (also for a1 >= 0, which names no string).
GAME_FUNC(ovl_a, 800F2A40, 0x6C) {
    const uint32_t cell = U32(ctx->r4), text = U32(ctx->r5);
    if (int32_t(text) >= 0) {
        ctx->r2 = 0;
        return;
    }
    const uint32_t record = look_up(ctx, rdram, text, U32(ctx->r7));
    if (record != 0) {
        args(ctx, cell);
        GAME_CALL(80009628);
    }
    ctx->r2 = S32(record);
}

// Rows of a text image as a 4-bit tile: a0 cell, a1 text string (negative),
// a2 first row r, a3 row count n. The image is named as 8-bit units (two
// texels each) and rows r..r+n-1 are loaded with G_LOADTILE. v0 = the
// record, or 0 (also for a1 >= 0).
GAME_FUNC(ovl_a, 800F2AAC, 0x1AC) {
    const uint32_t cell = U32(ctx->r4), text = U32(ctx->r5);
    const int32_t first = int32_t(U32(ctx->r6)), count = int32_t(U32(ctx->r7));
    if (int32_t(text) >= 0) {
        ctx->r2 = 0;
        return;
    }
    const uint32_t record = look_up(ctx, rdram, text);
    if (record != 0) {
        const int32_t w = s16(rdram, record + 12);
        const int32_t last = first + count - 1;
        const uint32_t line = uint32_t((w / 2 + 7) >> 3);
        Writer out{rdram, u32(rdram, cell)};
        out.put(0xFD480000 | (uint32_t(w / 2 - 1) & 0xFFF), physical(u32(rdram, record + 4)));
        out.put(0xF5480000 | line << 9, 0x07000000);
        out.put(kLoadSync, 0);
        out.put(kLoadTile | st_pair(0, first), 0x07000000 | st_pair(w / 2 - 1, last));
        out.put(kPipeSync, 0);
        out.put(0xF5400000 | line << 9, 0);
        out.put(kTileSize | st_pair(0, first), st_pair(w - 1, last));
        put32(rdram, cell, out.at);
    }
    ctx->r2 = S32(record);
}

// Appends a G_DL to the prebuilt list at 0x801088B8: a0 cell.
GAME_FUNC(ovl_a, 800F25B4, 0x28) {
    const uint32_t cell = U32(ctx->r4);
    Writer out{rdram, u32(rdram, cell)};
    out.call(0x801088B8);
    put32(rdram, cell, out.at);
}

// Read the word at a0; v0 = 0.
GAME_FUNC(ovl_a, 800F25DC, 0x18) {
    (void)u32(rdram, U32(ctx->r4));
    ctx->r2 = 0;
}

GAME_FUNC(ovl_a, 800F25F4, 0x18) {
    (void)u32(rdram, U32(ctx->r4));
    ctx->r2 = 0;
}
