// Pre-match overlay (ovl_c), screen-space quad builders: the four vertices
// of a layout record and the dispatcher's default draw routine around
// them, the shaded text bar, 4-bit textures (cut into strips when wide), the
// translucent shaded bar, the vertical gauge, the 16-vertex frame grid and
// a whole image resource.
//
// Vertices come from the frame's vertex pool (word 0x80176624) in corner
// order (left-top, right-top, left-bottom, right-bottom) with z = 0; texel
// coordinates are in 10.5. A builder that draws nothing leaves the cell and
// the pool as they were.
#include <algorithm>

#include "prematch_drawing.hpp"

using namespace game_code::prematch;
using game_code::drawing::stack_arg;
using zarnet_arith::div_s32;

GAME_DECL(800E9E64); // loads a text image by id
GAME_DECL(800F2C58); // tile load
GAME_DECL(8012C980);
GAME_DECL(8012CC04);

namespace {

constexpr uint32_t kGaugeImage = 0x5D;
constexpr uint32_t kGridTexels = 0x801700C8; // s and t of the grid's four columns and rows

constexpr uint32_t kWhite = 0xFFFFFFFF;
constexpr uint32_t kBlack = 0x000000FF;

// Product of two words as the console forms it (the low 32 bits).
int32_t mul(int32_t a, int32_t b) { return int32_t(uint32_t(a) * uint32_t(b)); }

// A 4-bit texture narrower than the strip width: one block load of the whole
// texture into render tile 0, then one quad on slots 0-3 whose right edge
// shows texel column `shown`.
void narrow_texture(Out& out, zarnet_context* ctx, uint32_t texels, int32_t w, int32_t h, int32_t shown,
                    const Box& b) {
    uint8_t* rdram = out.rdram;
    const int32_t k = w / 16;
    const uint32_t dxt = k > 0 ? uint32_t(uint16_t(2047 + k) / uint16_t(k)) : 2048;
    const int32_t texel_words = std::min((mul(w, h) + 3) >> 2, 2048);
    out.put(0xFD500000, texels ^ 0x80000000u);
    out.put(0xF5500000, 0x07000000);
    out.put(kLoadSync, 0);
    out.put(kLoadBlock, 0x07000000 | (uint32_t(texel_words - 1) & 0xFFF) << 12 | dxt);
    out.put(kPipeSync, 0);
    out.put(0xF5400000 | ((uint32_t(w) << 5) + 0x1C0 & 0x3FE00), 0);
    out.put(kTileSize, (uint32_t(w - 1) << 2 & 0xFFF) << 12 | (uint32_t(h - 1) << 2 & 0xFFF));
    const uint32_t at = pool(rdram);
    load_vertices(out, ctx, 4, 0, at);
    corners(rdram, at, b);
    corner_texels(rdram, at, 0, shown * 32, 0, (h - 1) * 32);
    advance_pool(rdram, 4);
    out.put(slot_quad(0));
}

} // namespace

// ==== Quads of layout records ==========================================================

// a0 cell, a1 layout record, a2 image resource or 0, a3 x offset pair,
// stack +0x10 y offset pair: G_VTX of four vertices at the layout's corners
// (+0x10/+0x12 and +0x18/+0x1A) moved by the offsets; texels of the whole
// image, else the layout's s/t halfwords in whole texels. The object's
// prebuilt list draws them.
GAME_FUNC(ovl_c, 8012C980, 0x204) {
    const uint32_t cell = U32(ctx->r4), layout = U32(ctx->r5), image = U32(ctx->r6);
    const uint32_t x = U32(ctx->r7), y = uint32_t(stack_arg(rdram, ctx, 0));
    Out out{rdram, cell};
    if (!out.room(8, 4)) return;
    const uint32_t at = pool(rdram);
    load_vertices(out, ctx, 4, 0, at);
    const Box offset = read_pairs(rdram, x, y);
    corners(rdram, at,
            {s16(rdram, layout + 0x10) + offset.left, s16(rdram, layout + 0x18) + offset.right,
             s16(rdram, layout + 0x12) + offset.top, s16(rdram, layout + 0x1A) + offset.bottom});
    if (image != 0) {
        corner_texels(rdram, at, 0, u16(rdram, image + 4) * 32, 0, u16(rdram, image + 6) * 32);
    } else {
        const auto whole = [&](uint32_t field) { return int32_t(u16(rdram, layout + field) & 0xFFE0); };
        corner_texels(rdram, at, whole(0x14), whole(0x1C), whole(0x16), whole(0x1E));
    }
    advance_pool(rdram, 4);
}

// The dispatcher's default draw routine: a0 cell, a1 object, a2 layout
// record, a3 image resource or 0; the layout quad turned by the object's
// direction index.
GAME_FUNC(ovl_c, 8012CB84, 0x80) {
    const uint32_t cell = U32(ctx->r4), object = U32(ctx->r5), layout = U32(ctx->r6), image = U32(ctx->r7);
    const Frame f = open_frame(rdram, ctx, cell);
    set_offsets(rdram, ctx, s16(rdram, object + object::kDirection), f.x(), f.y());
    args(ctx, f.cell(), layout, image, f.x());
    stack_words(rdram, ctx, {f.y()});
    GAME_CALL(8012C980);
    close_frame(rdram, ctx, f, cell);
}

// ==== Text bars ==================================================================

// a0 cell, a1 text descriptor, a2 length l, a3 mode m: the text stretched
// over a bar 12 rows high centred on y = 0, shaded black-white-white-black;
// m = 0 centres it (l / 127 of the text width each side), m > 0 runs it
// leftward from 0 and m < 0 rightward, both l / 64 of the width and
// mirrored.
GAME_FUNC(ovl_c, 8012CC04, 0x248) {
    const uint32_t cell = U32(ctx->r4), d = U32(ctx->r5);
    const int32_t length = int32_t(U32(ctx->r6)), mode = int32_t(U32(ctx->r7));
    const int32_t w = s16(rdram, d + 0x10), h = u16(rdram, d + 0x0E);
    Box b{0, 0, -6, 6};
    int32_t s_left = w * 32, s_right = 0;
    if (mode == 0) {
        const int32_t q = mul(length, w) / 127;
        b.left = -q;
        b.right = q;
        std::swap(s_left, s_right);
    } else if (mode > 0) {
        b.left = mul(-w, length) / 64;
    } else {
        b.right = mul(length, w) / 64;
    }
    Out out{rdram, cell};
    if (!out.room(16, 4)) return;
    const uint32_t at = pool(rdram);
    load_vertices(out, ctx, 4, 0, at);
    corners(rdram, at, b);
    corner_texels(rdram, at, s_left, s_right, 0, h * 32);
    colour(rdram, at, kBlack);
    colour(rdram, at + 16, kWhite);
    colour(rdram, at + 32, kWhite);
    colour(rdram, at + 48, kBlack);
    advance_pool(rdram, 4);
    out.put(slot_quad(0));
}

// a0 cell, a1 text id, a2 length, a3 style flags, stack +0x10 mode: the
// text's image loaded (style | 0x30) and drawn as a bar. No code calls it. A
// text without an image draws nothing: the bar would read a descriptor at
// address 0.
GAME_FUNC(ovl_c, 8012CE4C, 0x68) {
    const uint32_t cell = U32(ctx->r4), id = U32(ctx->r5), length = U32(ctx->r6), style = U32(ctx->r7);
    const uint32_t mode = uint32_t(stack_arg(rdram, ctx, 0));
    const Frame f = open_frame(rdram, ctx, cell);
    if (Out{rdram, f.cell()}.room(kImageLoadBytes)) {
        args(ctx, f.cell(), id, style | 0x30);
        GAME_CALL(800E9E64);
        const uint32_t d = U32(ctx->r2);
        if (d != 0) {
            args(ctx, f.cell(), d, length, mode);
            GAME_CALL(8012CC04);
        }
    }
    close_frame(rdram, ctx, f, cell);
}

// ==== Textures =================================================================

// a0 cell, a1 texture descriptor or 0, a2 x pair, a3 y pair, stack +0x10
// first vertex slot b, +0x14 minimum width M; v0 = vertices loaded, 0 when
// nothing is drawn. The drawn width S = max(V, M) spans the pairs. A texture
// narrower than the strip width u (128 columns below 20 rows, else 112) is
// one block load and one quad on slots 0-3; a wider one is cut into strips
// of u columns, each loaded by itself (with a column of border) and drawn
// from slot b on, at most eight strips.
GAME_FUNC(ovl_c, 8012CEB4, 0x824) {
    const uint32_t cell = U32(ctx->r4), d = U32(ctx->r5), x = U32(ctx->r6), y = U32(ctx->r7);
    const uint32_t slot = uint32_t(stack_arg(rdram, ctx, 0));
    const int32_t min_width = stack_arg(rdram, ctx, 1);
    ctx->r2 = 0;
    if (d == 0) return;
    const int32_t w = s16(rdram, d + 0x0C), h = s16(rdram, d + 0x0E), v = s16(rdram, d + 0x10);
    const int32_t shown = std::max(v, min_width);
    const int32_t strip = h < 20 ? 128 : 112;
    const uint32_t texels = u32(rdram, d + 4);
    const Box b = read_pairs(rdram, x, y);
    if (w < strip) {
        Out out{rdram, cell};
        if (!out.room(72, 4)) return;
        narrow_texture(out, ctx, texels, w, h, shown, b);
        ctx->r2 = 4;
        return;
    }
    // The split points divide by the drawn width: none of 0 or less.
    if (shown <= 0) return;
    const int32_t span = b.right - b.left;
    int32_t split_x[7];
    int32_t splits = 0;
    for (int32_t j = 1; j * strip < v; ++j) {
        if (splits == 7) return; // an eighth split: too wide
        split_x[splits++] = b.left + div_s32(mul(j * strip, span), shown);
    }
    const int32_t right = b.left + div_s32(mul(v, span), shown);
    const uint32_t n = uint32_t(4 + 2 * splits);
    const Frame f = open_frame(rdram, ctx, cell);
    Out out{rdram, f.cell()};
    if (!out.room(8 + uint32_t(splits + 1) * (kTileLoadBytes + 8), n)) {
        close_frame(rdram, ctx, f, cell);
        return;
    }
    const uint32_t at = pool(rdram);
    load_vertices(out, ctx, n, slot, at);
    const int32_t bottom_t = (h - 1) * 32;
    const auto edge = [&](int32_t i, int32_t ex, int32_t s) {
        const uint32_t top = at + 32 * uint32_t(i);
        position(rdram, top, ex, b.top);
        texel(rdram, top, s, 0);
        position(rdram, top + 16, ex, b.bottom);
        texel(rdram, top + 16, s, bottom_t);
    };
    edge(0, b.left, 0);
    for (int32_t j = 1; j <= splits; ++j) edge(j, split_x[j - 1], j * strip * 32);
    edge(splits + 1, right, (v - 1) * 32);
    advance_pool(rdram, n);
    const bool other_diagonal = (u16(rdram, d + 0x12) & 2) != 0;
    for (int32_t i = 0; i <= splits; ++i) {
        const int32_t first = i * strip;
        const int32_t uls = i == 0 ? 0 : first - 1;
        const int32_t lrs = i == splits ? v : first + strip + 1;
        args(ctx, f.cell(), texels, 0, uint32_t(w));
        stack_words(rdram, ctx, {uint32_t(h), uint32_t(uls), 0, uint32_t(lrs), uint32_t(h)});
        GAME_CALL(800F2C58);
        const uint32_t q = slot + 2 * uint32_t(i);
        out.put(other_diagonal ? quad_words(q + 2, q, q + 1, q + 3) : quad_words(q, q + 2, q + 3, q + 1));
    }
    close_frame(rdram, ctx, f, cell);
    ctx->r2 = S32(n);
}

// ==== Shaded bars and gauges ===========================================================

// a0 cell, a1 object, a2 x pair, a3 y pair, stack +0x10 first vertex slot,
// +0x14 restore flag: a bar shaded white-black-black-white under black at
// three eighths of the object's alpha; then the texture combiner again and,
// with the flag, the primitive colour of the object's alpha.
GAME_FUNC(ovl_c, 8012D6D8, 0x264) {
    const uint32_t cell = U32(ctx->r4), object = U32(ctx->r5), x = U32(ctx->r6), y = U32(ctx->r7);
    const uint32_t slot = uint32_t(stack_arg(rdram, ctx, 0));
    const bool restore = stack_arg(rdram, ctx, 1) != 0;
    const uint32_t alpha = u8(rdram, object + object::kAlpha);
    Out out{rdram, cell};
    if (!out.room(restore ? 64 : 56, 4)) return;
    out.put(kPipeSync, 0);
    out.put(kPrimColor, alpha * 96 >> 8);
    out.put(kCombineShade0, kCombineShade1);
    const uint32_t at = pool(rdram);
    load_vertices(out, ctx, 4, slot, at);
    corners(rdram, at, read_pairs(rdram, x, y));
    colour(rdram, at, kWhite);
    colour(rdram, at + 16, kBlack);
    colour(rdram, at + 32, kBlack);
    colour(rdram, at + 48, kWhite);
    advance_pool(rdram, 4);
    out.put(slot_quad(slot));
    out.put(kPipeSync, 0);
    out.put(kCombineTexture0, kCombineTexture1);
    if (restore) out.put(kPrimColor, alpha);
}

// a0 cell, a1 start S, a2 amount N, a3 full scale F, stack +0x10 x pair,
// +0x14 y pair: a vertical gauge of image 0x5D (16x16 pieces: top cap,
// fill, track, bottom cap) with square caps when the gauge is at least
// twice as tall as wide; the fill covers S .. S + N of F. The caps follow
// the highlight phase, which moves the caller's pairs.
GAME_FUNC(ovl_c, 8012DE64, 0x41C) {
    const uint32_t cell = U32(ctx->r4);
    const int32_t start = int32_t(U32(ctx->r5)), amount = int32_t(U32(ctx->r6)), full = int32_t(U32(ctx->r7));
    const uint32_t x = uint32_t(stack_arg(rdram, ctx, 0)), y = uint32_t(stack_arg(rdram, ctx, 1));
    if (amount == 0 || full == 0) return;
    const Frame f = open_frame(rdram, ctx, cell);
    Out out{rdram, f.cell()};
    if (load_image(rdram, ctx, f.cell(), kGaugeImage) == 0 || !out.room(8 + 4 * 8, 16)) {
        close_frame(rdram, ctx, f, cell);
        return;
    }
    const Box b = read_pairs(rdram, x, y);
    const int32_t side = b.right - b.left;
    int32_t a = b.bottom, e = b.top;
    if (b.bottom - b.top >= side) {
        a = b.top + side;
        e = b.bottom - side;
    }
    const int32_t fill_top = a + div_s32(mul(e - a, start), full);
    const int32_t fill_bottom = a + div_s32(mul(e - a, start + amount), full);
    const uint32_t at = pool(rdram);
    load_vertices(out, ctx, 16, 0, at);
    corners(rdram, at, {b.left, b.right, a, e});
    corner_texels(rdram, at, 32 * 32, 47 * 32, 0, 15 * 32);
    corners(rdram, at + 64, {b.left, b.right, fill_top, fill_bottom});
    corner_texels(rdram, at + 64, 16 * 32, 31 * 32, 0, 15 * 32);
    shift(rdram, ctx, s16(rdram, kHighlightPhase), x, y);
    const Box c = read_pairs(rdram, x, y);
    corners(rdram, at + 128, {c.left, c.right, c.top, a});
    corner_texels(rdram, at + 128, 0, 15 * 32, 0, 15 * 32);
    corners(rdram, at + 192, {c.left, c.right, e, c.bottom});
    corner_texels(rdram, at + 192, 48 * 32, 63 * 32, 15 * 32, 0);
    advance_pool(rdram, 16);
    out.put(slot_quad(0));
    out.put(slot_quad(4));
    if (start != 0) out.put(slot_quad(8));
    if (full > start + amount) out.put(slot_quad(12));
    close_frame(rdram, ctx, f, cell);
}

// ==== Frame grids and images ==================================================================

// a0 cell, a1 rectangle {top, bottom, left, right}, a2 direction index: the
// rectangle grown by 4 and turned by the direction (in place), and sixteen
// vertices row by row on its columns and rows (12 in from each edge) with
// texels from the grid table. The object's prebuilt list draws the frame.
GAME_FUNC(ovl_c, 8012E384, 0x17C) {
    const uint32_t cell = U32(ctx->r4), rect = U32(ctx->r5);
    const int32_t d = int32_t(U32(ctx->r6));
    put32(rdram, rect, uint32_t(s32(rdram, rect) - 4));
    put32(rdram, rect + 4, uint32_t(s32(rdram, rect + 4) + 4));
    put32(rdram, rect + 8, uint32_t(s32(rdram, rect + 8) - 4));
    put32(rdram, rect + 12, uint32_t(s32(rdram, rect + 12) + 4));
    shift(rdram, ctx, d, rect + 8, rect);
    Out out{rdram, cell};
    if (!out.room(8, 16)) return;
    const int32_t top = s32(rdram, rect), bottom = s32(rdram, rect + 4);
    const int32_t left = s32(rdram, rect + 8), right = s32(rdram, rect + 12);
    const int32_t columns[4] = {left, left + 12, right - 12, right};
    const int32_t rows[4] = {top, top + 12, bottom - 12, bottom};
    const uint32_t at = pool(rdram);
    load_vertices(out, ctx, 16, 0, at);
    for (uint32_t i = 0; i < 4; ++i) {
        for (uint32_t j = 0; j < 4; ++j) {
            const uint32_t v = at + 16 * (4 * i + j);
            position(rdram, v, columns[j], rows[i]);
            texel(rdram, v, u8(rdram, kGridTexels + j) * 32, u8(rdram, kGridTexels + i) * 32);
        }
    }
    advance_pool(rdram, 16);
}

// a0 cell, a1 image resource key, a2 x pair, a3 y pair: the whole image over
// the pairs; v0 = the list position after it (unchanged when the image is
// not loaded).
GAME_FUNC(ovl_c, 8013509C, 0x150) {
    const uint32_t cell = U32(ctx->r4), key = U32(ctx->r5), x = U32(ctx->r6), y = U32(ctx->r7);
    const Frame f = open_frame(rdram, ctx, cell);
    const uint32_t image = load_image(rdram, ctx, f.cell(), key);
    Out out{rdram, f.cell()};
    if (image != 0 && out.room(16, 4)) {
        const uint32_t at = pool(rdram);
        load_vertices(out, ctx, 4, 0, at);
        corners(rdram, at, read_pairs(rdram, x, y));
        corner_texels(rdram, at, 0, u16(rdram, image + 4) * 32, 0, u16(rdram, image + 6) * 32);
        advance_pool(rdram, 4);
        out.put(slot_quad(0));
    }
    const uint32_t end = u32(rdram, f.cell());
    close_frame(rdram, ctx, f, cell);
    ctx->r2 = S32(end);
}
