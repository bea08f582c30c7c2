// Pre-match overlay (ovl_c): the results matrix of kind 0x10 (slots against
// slots over one grid of 11 x 11 vertices: a checkered shading pass that
// lights the highlighted pair's row and column, then the result icons,
// chosen per cell by rewriting the grid's texture coordinates), its row
// headers (0x14) and column header (0x15) on the same scrolling window, and
// the shaded band between two points that no code draws.
#include "prematch_drawing.hpp"

GAME_DECL(800F282C);
GAME_DECL(8011CA24);
GAME_DECL(80136908);

using namespace game_code::prematch;
using game_code::drawing::stack_arg;
using zarnet_arith::div_s32;

namespace {

constexpr uint32_t kEntryCount = 0x800A4170; // signed halfword C
constexpr uint32_t kHighlightRow = 0x800A4174, kHighlightColumn = 0x800A4176;
constexpr uint32_t kConnectorMode = 0x8009D600;
constexpr uint32_t kProgress = 0x8009D604;
constexpr uint32_t kProgressByte = 0x8009D607;
constexpr uint32_t kRowNames = 0x800A43DC; // name key byte per row
constexpr uint32_t kModifyTexel = 0x02140000, kModifyColour = 0x02100000;
constexpr uint32_t kScissor = 0xED000000, kFullScreen = 0x007803C0;
constexpr uint32_t kIcons = 24;
constexpr uint32_t kWhite = 0xFFFFFFFF, kBlack = 0x000000FF;
constexpr uint32_t kScrolled = 0x8000;

int32_t mul(int32_t a, int32_t b) { return int32_t(uint32_t(a) * uint32_t(b)); }

// The result code of slots a and b.
int32_t result(uint8_t* rdram, zarnet_context* ctx, int32_t a, int32_t b) {
    args(ctx, uint32_t(a), uint32_t(b));
    GAME_CALL(8011CA24);
    return int32_t(U32(ctx->r2));
}

uint32_t st(int32_t s, int32_t t) { return uint32_t(s) << 16 | (uint32_t(t) & 0xFFFF); }

// The rows F .. E - 1 of a header, with the scissor band of a scrolled
// window.
struct Window {
    int32_t first, end;
    bool scrolled;
};
Window header_window(Out& out, uint32_t g, uint32_t mask, uint32_t band0, uint32_t band1) {
    const int32_t count = s16(out.rdram, kEntryCount);
    const bool scrolled = (g & kScrolled) != 0;
    if (count > 7 && scrolled) {
        out.put(kPipeSync, 0);
        out.put(band0, band1);
        return {int32_t(g & mask) - 1, int32_t(g & mask) + 9, true};
    }
    if (count > 7) return {int32_t(g), int32_t(g) + 8, false};
    return {0, count, scrolled};
}

void full_screen(Out& out, const Window& w) {
    if (!w.scrolled) return;
    out.put(kPipeSync, 0);
    out.put(kScissor, kFullScreen);
}

} // namespace

// Kind 0x10: a0 cell, a1 object. +0x62: bits 4-7 the first row, 0-3 the
// first column, bit 15 scrolling (one more row and column under a
// scissor band).
GAME_FUNC(ovl_c, 80136B90, 0x5E4) {
    const uint32_t cell = U32(ctx->r4), object = U32(ctx->r5);
    const uint32_t alpha = u8(rdram, object + object::kAlpha), layout = layout_of(rdram, object);
    const uint32_t g = u16(rdram, object + object::kValue);
    const int32_t count = s16(rdram, kEntryCount);
    const int32_t hr = s16(rdram, kHighlightRow), hc = s16(rdram, kHighlightColumn);
    const bool growing = s32(rdram, kConnectorMode) == 2;
    const Frame f = open_frame(rdram, ctx, cell);
    Out out{rdram, f.cell()};
    const uint32_t grid = pool(rdram);
    if (out.room(8, 121)) {
        const int32_t x = s16(rdram, layout), y = s16(rdram, layout + 2);
        for (int32_t j = 0; j <= 10; ++j) {
            for (int32_t i = 0; i <= 10; ++i) {
                const uint32_t v = grid + 16 * uint32_t(11 * j + i);
                position(rdram, v, x + 14 * i, y + 14 * j);
                texel(rdram, v, 0, 0);
                colour(rdram, v, kBlack);
            }
        }
        advance_pool(rdram, 121);
    }
    const int32_t row0 = int32_t(g >> 4 & 15), column0 = int32_t(g & 15);
    int32_t first_row = row0, last_row, first_column = column0, last_column, base = 11, offset = 1;
    if (count > 7 && (g & kScrolled)) {
        first_row = row0 - 1, last_row = row0 + 8, first_column = column0 - 1, last_column = column0 + 8;
        base = 0, offset = 0;
        out.put(kPipeSync, 0);
        out.put(0xED300128, 0x005D4304);
    } else if (count > 7) {
        last_row = row0 + 7, last_column = column0 + 7;
    } else {
        last_row = count - 1, last_column = count - 1;
    }
    for (int pass = 0; pass < 2; ++pass) {
        out.put(kPipeSync, 0);
        if (pass == 0) {
            out.put(kEnvColor, kWhite);
            out.put(kCombineShade0, kCombineShade1);
        } else {
            load_image(rdram, ctx, f.cell(), kIcons);
            out.put(kPrimColor, alpha);
            out.put(kCombineTexture0, kCombineTexture1);
        }
        int32_t vrow = base;
        for (int32_t r = first_row; r <= last_row && out.room(8); ++r, vrow += 11) {
            load_vertices(out, ctx, 22, 0, grid + 16 * uint32_t(vrow));
            int32_t tl = offset;
            for (int32_t c = first_column; c <= last_column; ++c, ++tl) {
                const int32_t tr = tl + 1, bl = tl + 11, br = tl + 12;
                const auto cell_quad = quad_words(uint32_t(tl), uint32_t(tr), uint32_t(br), uint32_t(bl));
                if (pass == 0) {
                    const bool on_row = r == hr, on_column = c == hc, odd = ((r + c) & 1) != 0;
                    uint32_t level = odd ? 48 : 0;
                    if (on_row && on_column) {
                        level = 255;
                    } else if (on_row || on_column) {
                        level = odd ? 144 : 96;
                    }
                    out.put(kPrimColor, grey_colour(level) | alpha);
                    out.put(cell_quad);
                    continue;
                }
                if (growing && ((c == hc && r == hr) || (c == hr && r == hc))) continue;
                const int32_t k = result(rdram, ctx, c, r);
                if (k == 0 || !out.room(5 * 8)) continue;
                const int32_t t0 = mul(512, k);
                out.put(kModifyTexel | uint32_t(2 * tl), st(0, t0));
                out.put(kModifyTexel | uint32_t(2 * tr), st(480, t0));
                out.put(kModifyTexel | uint32_t(2 * bl), st(0, t0 + 480));
                out.put(kModifyTexel | uint32_t(2 * br), st(480, t0 + 480));
                out.put(cell_quad);
            }
        }
    }
    if (growing) {
        args(ctx, f.cell(), uint32_t(hr), uint32_t(hc), uint32_t(first_column));
        stack_words(rdram, ctx, {uint32_t(first_row)});
        GAME_CALL(80136908);
    }
    if (g & kScrolled) {
        out.put(kPipeSync, 0);
        out.put(kScissor, kFullScreen);
    }
    close_frame(rdram, ctx, f, cell);
}

// a0 cell, a1 highlighted row slot, a2 highlighted column slot, a3 first
// column, stack +0x10 first row: the pair's two cells grown by the
// connector progress (7 units at 0, none at 255), under its alpha.
GAME_FUNC(ovl_c, 80136908, 0x288) {
    const uint32_t cell = U32(ctx->r4);
    const int32_t row = int32_t(U32(ctx->r5)), column = int32_t(U32(ctx->r6)), column0 = int32_t(U32(ctx->r7));
    const int32_t row0 = stack_arg(rdram, ctx, 0);
    const Frame f = open_frame(rdram, ctx, cell);
    Out out{rdram, f.cell()};
    out.put(kPrimColor, u8(rdram, kProgressByte));
    const int32_t e = div_s32(mul(14, 255 - s32(rdram, kProgress)), 510);
    const int32_t pairs[2][2] = {{column, row}, {row, column}};
    for (const auto& p : pairs) {
        const int32_t i = p[0] - column0, j = p[1] - row0;
        const int32_t k = result(rdram, ctx, p[0], p[1]);
        if (i < 0 || i > 8 || j < 0 || j > 8 || !out.room(24, 4)) continue;
        out.put(kPipeSync, 0);
        texel_quad(out, ctx, {14 * (i - 4) - e, 14 * (i - 3) + e, 14 * (j - 4) - e, 14 * (j - 3) + e}, 0, 480,
                   mul(512, k), mul(512, k) + 480);
    }
    close_frame(rdram, ctx, f, cell);
}

// Kind 0x14: a0 cell, a1 object: alternating frame bars over a column of
// vertex pairs, the highlighted row, and each row's name.
GAME_FUNC(ovl_c, 80137174, 0x5B8) {
    const uint32_t cell = U32(ctx->r4), object = U32(ctx->r5);
    const uint32_t alpha = u8(rdram, object + object::kAlpha), layout = layout_of(rdram, object);
    const int32_t count = s16(rdram, kEntryCount);
    const Frame f = open_frame(rdram, ctx, cell);
    Out out{rdram, f.cell()};
    const Window w = header_window(out, u16(rdram, object + object::kValue), 0x0F, 0xED000128, 0x00780304);
    out.put(kPrimColor, alpha);
    out.put(kCombineTexture0, kCombineTexture1);
    const uint32_t column = pool(rdram);
    const int32_t rows = w.end - w.first + 1;
    if (rows > 0 && out.room(0, uint32_t(2 * rows))) {
        const int32_t x0 = s16(rdram, layout), x1 = s16(rdram, layout + 8), y = s16(rdram, layout + 2);
        for (int32_t i = w.first; i <= w.end; ++i) {
            const uint32_t v = column + 32 * uint32_t(i - w.first);
            position(rdram, v, x0, y + 14 * i);
            texel(rdram, v, 0, 0);
            colour(rdram, v, kWhite);
            position(rdram, v + 16, x1, y + 14 * i);
            texel(rdram, v + 16, 4064, 0);
            colour(rdram, v + 16, kBlack);
        }
        advance_pool(rdram, uint32_t(2 * rows));
    }
    const auto pair_at = [&](int32_t i) { return column + 32 * uint32_t(i - w.first); };
    for (int pass = 0; pass < 2; ++pass) {
        load_image(rdram, ctx, f.cell(), pass == 0 ? 55 : 57);
        for (int32_t i = w.first; i < w.end && out.room(8); ++i) {
            if ((i & 1) == pass) continue;
            load_vertices(out, ctx, 4, 0, pair_at(i));
            out.put(kModifyTexel | 4, 0x000003E0);
            out.put(kModifyTexel | 6, 0x0FE003E0);
            out.put(slot_quad(0));
        }
    }
    if (const int32_t h = s16(rdram, kHighlightRow); h >= 0 && h < count) {
        out.put(kPipeSync, 0);
        out.put(kEnvColor, kWhite);
        out.put(kCombineShade0, kCombineShade1);
        out.put(kPrimColor, alpha / 2);
        load_vertices(out, ctx, 4, 0, pair_at(h));
        out.put(kModifyColour | 4, kWhite);
        out.put(kModifyColour | 6, kBlack);
        out.put(slot_quad(0));
    }
    out.put(kPipeSync, 0);
    out.put(kPrimColor, alpha);
    out.put(kCombineTexture0, kCombineTexture1);
    text_block(rdram, ctx, f.cell());
    for (int32_t i = w.first; i < w.end && out.room(8); ++i) {
        load_vertices(out, ctx, 4, 0, pair_at(i));
        out.put(kModifyTexel | 0, 0x06000000);
        out.put(kModifyTexel | 2, 0x00000000);
        out.put(kModifyTexel | 4, 0x060001E0);
        out.put(kModifyTexel | 6, 0x000001E0);
        if (out.room(kImageLoadBytes)) {
            args(ctx, f.cell(), u8(rdram, kRowNames + uint32_t(i)), 0x80000032);
            GAME_CALL(800F282C);
        }
        out.put(slot_quad(0));
    }
    full_screen(out, w);
    close_frame(rdram, ctx, f, cell);
}

// Kind 0x15: a0 cell, a1 object: the highlighted column, then the strip
// of slot pictures, one 14-unit column per slot on its side.
GAME_FUNC(ovl_c, 8013772C, 0x374) {
    const uint32_t cell = U32(ctx->r4), object = U32(ctx->r5);
    const int32_t count = s16(rdram, kEntryCount);
    const Frame f = open_frame(rdram, ctx, cell);
    Out out{rdram, f.cell()};
    const Window w = header_window(out, u16(rdram, object + object::kValue), 0x7F, 0xED300000, 0x005D43C0);
    if (const int32_t h = s16(rdram, kHighlightColumn); h >= 0 && h < count && out.room(24, 4)) {
        const uint32_t v = pool(rdram);
        load_vertices(out, ctx, 4, 4, v);
        corners(rdram, v, {14 * h, 14 * h + 14, -14, 0});
        for (uint32_t k = 0; k < 4; ++k) colour(rdram, v + 16 * k, kWhite);
        advance_pool(rdram, 4);
        out.put(kCombineShade0, kCombineShade1);
        out.put(slot_quad(4));
    }
    if (out.room(8, 4)) {
        const uint32_t v = pool(rdram);
        load_vertices(out, ctx, 4, 0, v);
        const int32_t x0 = mul(14, w.first), x1 = mul(14, w.end);
        const int32_t t0 = mul(512, w.first), t1 = mul(512, w.end) - 32;
        position(rdram, v, x0, 0);
        texel(rdram, v, 0, t0);
        position(rdram, v + 16, x0, -14);
        texel(rdram, v + 16, 480, t0);
        position(rdram, v + 32, x1, 0);
        texel(rdram, v + 32, 0, t1);
        position(rdram, v + 48, x1, -14);
        texel(rdram, v + 48, 480, t1);
        advance_pool(rdram, 4);
        load_image(rdram, ctx, f.cell(), 94);
        out.put(kCombineTexture0, kCombineTexture1);
        out.put(slot_quad(0));
    }
    full_screen(out, w);
    close_frame(rdram, ctx, f, cell);
}

// a0 cell, a1 x of end A, a2 x of end B, a3 y of end A, stack +0x10 y of
// end B: a band 6 units thick between the ends, 48 units in from each,
// bright along its middle.
GAME_FUNC(ovl_c, 80137C20, 0x244) {
    const uint32_t cell = U32(ctx->r4);
    const int32_t xa = int32_t(U32(ctx->r5)), xb = int32_t(U32(ctx->r6)), ya = int32_t(U32(ctx->r7));
    const int32_t yb = stack_arg(rdram, ctx, 0);
    Out out{rdram, cell};
    if (!out.room(24, 6)) return;
    const bool a_left = xa < xb;
    const int32_t lx = (a_left ? xa : xb) + 48, rx = (a_left ? xb : xa) - 48;
    const int32_t ly = a_left ? ya : yb, ry = a_left ? yb : ya;
    const uint32_t v = pool(rdram);
    load_vertices(out, ctx, 6, 0, v);
    for (int32_t k = 0; k < 3; ++k) {
        const uint32_t c = k == 1 ? 0xC0C0C0FF : 0x404040FF;
        position(rdram, v + 32 * uint32_t(k), lx, ly - 3 + 3 * k);
        colour(rdram, v + 32 * uint32_t(k), c);
        position(rdram, v + 32 * uint32_t(k) + 16, rx, ry - 3 + 3 * k);
        colour(rdram, v + 32 * uint32_t(k) + 16, c);
    }
    advance_pool(rdram, 6);
    out.put(slot_quad(0));
    out.put(quad_words(2, 3, 5, 4));
}
