// Display-list and vertex writing shared by the pre-match overlay's drawing
// routines (ovl_c): screen-space quads of 16-byte vertices from the frame's
// vertex pool, loaded with G_VTX and drawn with G_QUAD.
//
// Every append goes through Out, which asks the frame's room check first
// (game_code/prematch.hpp), and every call of a front-end drawing service
// first asks for the most that service can append; a frame that runs out of
// room leaves the rest of its objects out instead of writing past its
// half. Within the room the commands are the console's.
#pragma once

#include <cstdint>
#include <utility>

#include "frontend/drawing.hpp"
#include "game_code/game_functions.h"
#include "game_code/prematch.hpp"
#include "guest.hpp"
#include "zarnet/cartridge.hpp"

GAME_DECL(80009628);
GAME_DECL(800E7650);
GAME_DECL(800E76D0);
GAME_DECL(800E9EB8);
GAME_DECL(800E9EE8);
GAME_DECL(800F0C80);
GAME_DECL(800F0E44);
GAME_DECL(800F1F30);
GAME_DECL(800F2298);
GAME_DECL(8012CEB4);
GAME_DECL(8012E384);
GAME_DECL(8013509C);

// The v0 of game routine `addr` called with the arguments given (a0 on).
#define CALL_RESULT(addr, ...)                                                                               \
    [&] {                                                                                                    \
        args(ctx, __VA_ARGS__);                                                                              \
        GAME_CALL(addr);                                                                                     \
        return U32(ctx->r2);                                                                                 \
    }()

namespace game_code::prematch {

using namespace game_code::guest;
using drawing::kDl;
using drawing::kEndDl;
using drawing::kLoadBlock;
using drawing::kLoadSync;
using drawing::kOtherModeH;
using drawing::kPipeSync;
using drawing::kPrimColor;
using drawing::kSetTile;
using drawing::kTileSize;
using drawing::physical;
using drawing::stack_words;

constexpr uint32_t kEnvColor = 0xFB000000;
// Colour = (environment - shade) * primitive + shade, alpha = primitive.
constexpr uint32_t kCombineShade0 = 0xFC51FEA3, kCombineShade1 = 0x44FE773B;
// Colour = (environment - texel) * primitive + texel, alpha = texel * primitive.
constexpr uint32_t kCombineTexture0 = 0xFC5196A3, kCombineTexture1 = 0x112CFE7F;
constexpr uint32_t kPerspective = 0xE3000C00; // G_SETOTHERMODE_H, texture perspective
constexpr uint32_t kPerspectiveOn = 0x00080000;

// Prebuilt lists of the front-end overlay's and this overlay's data.
constexpr uint32_t kQuadSetUp = 0x80105630;
constexpr uint32_t kScaledSetUp = 0x80105668;
constexpr uint32_t kScaledEnd = 0x80105698;
constexpr uint32_t kFrameList = 0x8016B460;   // draws a frame grid of 16 vertices
constexpr uint32_t kFrameImage = 0x8016A5C2;  // halfword: the frame image
constexpr uint32_t kFrameRects = 0x8016E1E4;  // 8-byte {top, bottom, left, right}
constexpr uint32_t kGroupNames = 0x800A4532;  // name text of group g at +56 g

// Most that a front-end service appends: the text block, an image or band
// load (palette and texels), a text image load, a tile load, and a picture
// or text drawn in strips.
constexpr uint32_t kTextBlockBytes = 56;
constexpr uint32_t kImageLoadBytes = 112;
constexpr uint32_t kTileLoadBytes = 56;
constexpr uint32_t kDrawerBytes = 4096;

// G_VTX of n vertices into slots `slot` on.
constexpr uint32_t vtx_word(uint32_t n, uint32_t slot) {
    return 0x01000000 | (n & 0xFF) << 12 | ((slot + n) & 0x7F) << 1;
}

// G_QUAD of the triangles (a, b, c) and (a, c, d); vertex numbers stand
// doubled in the bytes.
constexpr std::pair<uint32_t, uint32_t> quad_words(uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
    const auto n = [](uint32_t v) { return (2 * v) & 0xFF; };
    return {0x07000000 | n(a) << 16 | n(b) << 8 | n(c), n(a) << 16 | n(c) << 8 | n(d)};
}

// The quad of the four corner-ordered vertices from slot b.
constexpr std::pair<uint32_t, uint32_t> slot_quad(uint32_t b) { return quad_words(b, b + 1, b + 3, b + 2); }

constexpr uint32_t grey_colour(uint32_t g) { return (g & 0xFF) << 24 | (g & 0xFF) << 16 | (g & 0xFF) << 8; }

// Appends at the list position held in the guest word `cell`, command by
// command, while the frame has room.
struct Out {
    uint8_t* rdram;
    uint32_t cell;

    uint32_t at() const { return u32(rdram, cell); }
    bool room(uint32_t bytes, uint32_t vertices = 0) const { return frame_room(rdram, at(), bytes, vertices); }
    // A command the caller has made room for.
    void raw(uint32_t w0, uint32_t w1) {
        const uint32_t p = at();
        put32(rdram, p, w0);
        put32(rdram, p + 4, w1);
        put32(rdram, cell, p + 8);
    }
    void put(uint32_t w0, uint32_t w1) {
        if (room(8)) raw(w0, w1);
    }
    void put(std::pair<uint32_t, uint32_t> words) { put(words.first, words.second); }
    void call(uint32_t list) { put(kDl, physical(list)); }
};

// ---- the vertex pool ----------------------------------------------------------------

inline uint32_t pool(const uint8_t* rdram) { return u32(rdram, kPool); }
inline void advance_pool(uint8_t* rdram, uint32_t n) { put32(rdram, kPool, pool(rdram) + kVertexSize * n); }

// The physical address of vertex memory, as G_VTX carries it.
inline uint32_t vertex_address(uint8_t* rdram, zarnet_context* ctx, uint32_t at) {
    ctx->r4 = S32(at);
    GAME_OS_CALL(osVirtualToPhysical_zarnet);
    return U32(ctx->r2);
}

// G_VTX of n vertices at `at` into slots `slot` on.
inline void load_vertices(Out& out, zarnet_context* ctx, uint32_t n, uint32_t slot, uint32_t at) {
    out.put(vtx_word(n, slot), vertex_address(out.rdram, ctx, at));
}

// Vertex fields: position (z = 0; the flag is never written), texels in
// 10.5, colour.
inline void position(uint8_t* rdram, uint32_t v, int32_t x, int32_t y) {
    put16(rdram, v, uint16_t(x));
    put16(rdram, v + 2, uint16_t(y));
    put16(rdram, v + 4, 0);
}
inline void texel(uint8_t* rdram, uint32_t v, int32_t s, int32_t t) {
    put16(rdram, v + 8, uint16_t(s));
    put16(rdram, v + 10, uint16_t(t));
}
inline void colour(uint8_t* rdram, uint32_t v, uint32_t rgba) { put32(rdram, v + 12, rgba); }

// An x pair (left, right) and a y pair (top, bottom).
struct Box {
    int32_t left, right, top, bottom;
};
inline Box read_pairs(const uint8_t* rdram, uint32_t x, uint32_t y) {
    return {s32(rdram, x), s32(rdram, x + 4), s32(rdram, y), s32(rdram, y + 4)};
}
inline void write_pairs(uint8_t* rdram, uint32_t x, uint32_t y, const Box& b) {
    put32(rdram, x, uint32_t(b.left));
    put32(rdram, x + 4, uint32_t(b.right));
    put32(rdram, y, uint32_t(b.top));
    put32(rdram, y + 4, uint32_t(b.bottom));
}

// Four vertices at `at` in corner order: (left, top), (right, top),
// (left, bottom), (right, bottom).
inline void corners(uint8_t* rdram, uint32_t at, const Box& b) {
    position(rdram, at, b.left, b.top);
    position(rdram, at + 16, b.right, b.top);
    position(rdram, at + 32, b.left, b.bottom);
    position(rdram, at + 48, b.right, b.bottom);
}
inline void corner_texels(uint8_t* rdram, uint32_t at, int32_t s0, int32_t s1, int32_t t0, int32_t t1) {
    texel(rdram, at, s0, t0);
    texel(rdram, at + 16, s1, t0);
    texel(rdram, at + 32, s0, t1);
    texel(rdram, at + 48, s1, t1);
}

// G_VTX of four new pool vertices over the box with texels s0..s1 across
// and t0..t1 down, and their quad.
inline void texel_quad(Out& out, zarnet_context* ctx, const Box& b, int32_t s0, int32_t s1, int32_t t0, int32_t t1) {
    if (!out.room(16, 4)) return;
    const uint32_t v = pool(out.rdram);
    load_vertices(out, ctx, 4, 0, v);
    corners(out.rdram, v, b);
    corner_texels(out.rdram, v, s0, s1, t0, t1);
    advance_pool(out.rdram, 4);
    out.put(slot_quad(0));
}

// ---- the guest frame --------------------------------------------------------------

// A drawing routine's guest frame: outgoing stack words from sp+0x10, an
// x pair, a y pair and a rectangle for the builders, then the local cell and
// ra in the last two words.
struct Frame {
    uint32_t sp, size;
    uint32_t cell() const { return sp + size - 8; }
    uint32_t x() const { return sp + 0x28; }
    uint32_t y() const { return sp + 0x30; }
    uint32_t rect() const { return sp + 0x38; }
};
constexpr uint32_t kFrameSize = 0x50;

// Opens the frame with the local cell holding what `cell` holds.
inline Frame open_frame(uint8_t* rdram, zarnet_context* ctx, uint32_t cell, uint32_t size = kFrameSize) {
    const uint32_t position = u32(rdram, cell);
    const Frame f{push_frame(ctx, size), size};
    put32(rdram, f.sp + size - 4, U32(ctx->r31));
    put32(rdram, f.cell(), position);
    return f;
}

// Stores the local cell into `cell` and closes the frame.
inline void close_frame(uint8_t* rdram, zarnet_context* ctx, const Frame& f, uint32_t cell) {
    put32(rdram, cell, u32(rdram, f.cell()));
    ctx->r31 = S32(u32(rdram, f.sp + f.size - 4));
    pop_frame(ctx, f.size);
}

// ---- front-end services -------------------------------------------------------------

// The fixed seven-command block of the main segment.
inline void text_block(uint8_t* rdram, zarnet_context* ctx, uint32_t cell) {
    if (!Out{rdram, cell}.room(kTextBlockBytes)) return;
    args(ctx, cell);
    GAME_CALL(80009628);
}

// Image resource `key` loaded into texture memory; the image record, or 0
// (not loaded, or no room left in the frame).
inline uint32_t load_image(uint8_t* rdram, zarnet_context* ctx, uint32_t cell, uint32_t key) {
    if (!Out{rdram, cell}.room(kImageLoadBytes)) return 0;
    args(ctx, cell, key);
    GAME_CALL(800F1F30);
    return U32(ctx->r2);
}

// Rows row .. row + n - 1 of image resource `key`.
inline uint32_t load_band(uint8_t* rdram, zarnet_context* ctx, uint32_t cell, int32_t row, int32_t n, uint32_t key) {
    if (!Out{rdram, cell}.room(kImageLoadBytes)) return 0;
    args(ctx, cell, uint32_t(row), uint32_t(n), key);
    GAME_CALL(800F2298);
    return U32(ctx->r2);
}

// The resource cache's record of `key` in `style`, or 0.
inline uint32_t cached_record(uint8_t* rdram, zarnet_context* ctx, uint32_t key, uint32_t style) {
    args(ctx, key, style);
    GAME_CALL(800F0C80);
    return U32(ctx->r2);
}

// The texture descriptor of text `id` in `style`, or 0.
inline uint32_t text_image(uint8_t* rdram, zarnet_context* ctx, uint32_t id, uint32_t style) {
    args(ctx, id, style);
    GAME_CALL(800E9EB8);
    return U32(ctx->r2);
}

// The resource cache's record of the numbered resource n in `style`, or 0.
inline uint32_t numbered_record(uint8_t* rdram, zarnet_context* ctx, uint32_t n, uint32_t style) {
    args(ctx, n, style);
    GAME_CALL(800F0E44);
    return U32(ctx->r2);
}

// func_8013509C: the whole image resource `key` over the pairs at x and y.
inline void whole_image(uint8_t* rdram, zarnet_context* ctx, uint32_t cell, uint32_t key, uint32_t x, uint32_t y) {
    args(ctx, cell, key, x, y);
    GAME_CALL(8013509C);
}

// The text of a 16-bit text id.
inline uint32_t text_of(uint8_t* rdram, zarnet_context* ctx, uint32_t id) {
    args(ctx, id);
    GAME_CALL(800E9EE8);
    return U32(ctx->r2);
}

// The direction offsets of index d into the pairs at x and y (set, or
// added to them).
inline void set_offsets(uint8_t* rdram, zarnet_context* ctx, int32_t d, uint32_t x, uint32_t y) {
    args(ctx, uint32_t(d), x, y);
    GAME_CALL(800E7650);
}
inline void shift(uint8_t* rdram, zarnet_context* ctx, int32_t d, uint32_t x, uint32_t y) {
    args(ctx, uint32_t(d), x, y);
    GAME_CALL(800E76D0);
}

// func_8012CEB4: texture descriptor d over the pairs at x and y from
// vertex slot `slot`, at least `min_width` texels wide; the vertices loaded.
inline int32_t texture_quad(uint8_t* rdram, zarnet_context* ctx, uint32_t cell, uint32_t d, uint32_t x, uint32_t y,
                            uint32_t slot, int32_t min_width) {
    args(ctx, cell, d, x, y);
    stack_words(rdram, ctx, {slot, uint32_t(min_width)});
    GAME_CALL(8012CEB4);
    return int32_t(U32(ctx->r2));
}

// func_8012E384: the 16 grid vertices around the rectangle at `rect`.
inline void frame_grid(uint8_t* rdram, zarnet_context* ctx, uint32_t cell, uint32_t rect, int32_t d) {
    args(ctx, cell, rect, uint32_t(d));
    GAME_CALL(8012E384);
}

// The frame texture into the cell copy `copy` and the 16 grid vertices
// around the rectangle at `rect` moved by direction d, drawn by the frame
// list; `cell` takes the copy's position only when the texture loaded.
inline void framed(uint8_t* rdram, zarnet_context* ctx, uint32_t cell, uint32_t copy, uint32_t rect, int32_t d) {
    put32(rdram, copy, u32(rdram, cell));
    if (load_image(rdram, ctx, copy, u16(rdram, kFrameImage)) == 0) return;
    frame_grid(rdram, ctx, copy, rect, d);
    Out{rdram, copy}.call(kFrameList);
    put32(rdram, cell, u32(rdram, copy));
}

// The rectangle {top, bottom, left, right} of four signed halfwords at
// `table`, top and bottom moved down by dy, into the words at `rect`.
inline void rect_from(uint8_t* rdram, uint32_t table, int32_t dy, uint32_t rect) {
    put32(rdram, rect, uint32_t(s16(rdram, table) + dy));
    put32(rdram, rect + 4, uint32_t(s16(rdram, table + 2) + dy));
    put32(rdram, rect + 8, uint32_t(int32_t(s16(rdram, table + 4))));
    put32(rdram, rect + 12, uint32_t(int32_t(s16(rdram, table + 6))));
}

// Entry i of the frame rectangle table into the four words at `rect`.
inline void frame_rect(uint8_t* rdram, uint32_t i, uint32_t rect) {
    for (uint32_t k = 0; k < 4; ++k) put32(rdram, rect + 4 * k, uint32_t(int32_t(s16(rdram, kFrameRects + 8 * i + 2 * k))));
}

// The layout record of a scene object (word +4 of its model record).
inline uint32_t layout_of(const uint8_t* rdram, uint32_t object) { return u32(rdram, u32(rdram, object + object::kModel) + 4); }

// A caption of drawn width v shown at `scale` texels per box width: the box
// shrinks about its centre to (width * v) / scale (divisions toward zero);
// returns v, the caption's minimum width.
inline int32_t centre_shrink(Box& b, int32_t v, int32_t scale) {
    const int32_t width = b.right - b.left;
    const int32_t drawn = zarnet_arith::div_s32(int32_t(uint32_t(width) * uint32_t(v)), scale);
    const int32_t half = (width - drawn) / 2;
    b.left += half;
    b.right -= half;
    return v;
}

// The same caption against the box's right edge: the left edge moves to
// right - (width * v) / scale; returns v.
inline int32_t right_shrink(Box& b, int32_t v, int32_t scale) {
    const int32_t width = b.right - b.left;
    b.left = b.right - zarnet_arith::div_s32(int32_t(uint32_t(width) * uint32_t(v)), scale);
    return v;
}

// The minimum width of an image of drawn width v in a box of `capacity`
// texels (0: stretched over the box), the box shrunk about its centre when
// the image is narrower.
inline int32_t centred_in(Box& b, int32_t v, int32_t capacity) {
    if (capacity == 0) return 0;
    return v < capacity ? centre_shrink(b, v, capacity) : capacity;
}

} // namespace game_code::prematch
