// Front-end overlay (ovl_a), 2D drawing: texture tile loads, textured strip
// rectangles, screen-space quad strips (plain and waving), anchored
// pictures, texts drawn with rectangles, scaled, animated and revealed
// texts; rectangle fills, colour veils, fades, flashes, curtains, the
// full-screen image and the opening box.
//
// Images wider or taller than texture memory holds are cut into strips of
// 64 texels by 24 rows (48 rows for 4-bit texels); each strip is loaded
// with a one-texel border and drawn as a rectangle or a quad. The screen is
// 480 x 240; positions are signed 16-bit values.
#include <algorithm>

#include "drawing.hpp"
#include "game_code/game_functions.h"
#include "game_code/ovl_a_frames.hpp"
#include "guest.hpp"

using namespace game_code::guest;
using namespace game_code::drawing;
using zarnet_arith::trunc_w_s;
namespace anim = game_code::ovl_a_frames::animated_text;

GAME_DECL(80009628); // appends the text set-up block
GAME_DECL(80032080); // sine
GAME_DECL(800E7768);
GAME_DECL(800E7B60);
GAME_DECL(800E7D34);
GAME_DECL(800E9064);
GAME_DECL(800E92C0);
GAME_DECL(800E96E4);
GAME_DECL(800E984C);
GAME_DECL(800EA9D8);
GAME_DECL(800F0C80);
GAME_DECL(800F1ED8);
GAME_DECL(800F1F30);
GAME_DECL(800F1FD8);
GAME_DECL(800F2C58);
GAME_DECL(800F2E34);
GAME_DECL(800F2F64);

namespace {

// Double constants of the overlay's data.
constexpr uint32_t kRectangleScale = 0x8010C140;
constexpr uint32_t kWaveTopFactor = 0x8010C148;
constexpr uint32_t kWaveBottomFactor = 0x8010C150;

// Fills, curtains and the full-screen image.
constexpr uint32_t kCurtains = 0x8010585C;
constexpr uint32_t kFullScreenImage = 0x8011917C;
constexpr uint32_t kFullScreenInset = 0x801041B0;
constexpr uint32_t kFullScreenLevel = 0x801041B4;
constexpr uint32_t kFrameCounter = 0x801041A8;

constexpr uint32_t kPerspectiveOff = 0;
constexpr uint32_t kPerspectiveOn = 0x00080000;
constexpr uint32_t kTexturePerspective = 0xE3000C00;

int32_t strip_rows(uint32_t code) { return code == 0 ? 48 : 24; }

// ---- calls of the strip routines ----------------------------------------------

void tile_load(uint8_t* rdram, zarnet_context* ctx, uint32_t cell, uint32_t image, uint32_t code, int32_t row_length,
               int32_t height, int32_t uls, int32_t ult, int32_t lrs, int32_t lrt) {
    args(ctx, cell, image, code, uint32_t(row_length));
    stack_words(rdram, ctx, {uint32_t(height), uint32_t(uls), uint32_t(ult), uint32_t(lrs), uint32_t(lrt)});
    GAME_CALL(800F2C58);
}

void vertex_quad(uint8_t* rdram, zarnet_context* ctx, uint32_t cell, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                 int32_t s0, int32_t t0, int32_t s1, int32_t t1) {
    args(ctx, cell, 0, uint32_t(x0), uint32_t(y0));
    stack_words(rdram, ctx, {uint32_t(x1), uint32_t(y1), uint32_t(s0), uint32_t(t0), uint32_t(s1), uint32_t(t1)});
    GAME_CALL(800E7B60);
}

void strip_rectangles(uint8_t* rdram, zarnet_context* ctx, uint32_t cell, uint32_t image, uint32_t code, int32_t x,
                      int32_t y, int32_t row_length, int32_t height, int32_t width, int32_t drawn_height) {
    args(ctx, cell, image, code, uint32_t(x));
    stack_words(rdram, ctx,
                {uint32_t(y), uint32_t(row_length), uint32_t(height), uint32_t(width), uint32_t(drawn_height)});
    GAME_CALL(800E7768);
}

void scaled_quads(uint8_t* rdram, zarnet_context* ctx, uint32_t cell, uint32_t image, uint32_t code, int32_t x,
                  int32_t y, int32_t width, int32_t height, int32_t drawn_width, int32_t drawn_height,
                  int32_t row_length) {
    args(ctx, cell, image, code, uint32_t(x));
    stack_words(rdram, ctx,
                {uint32_t(y), uint32_t(width), uint32_t(height), uint32_t(drawn_width), uint32_t(drawn_height),
                 uint32_t(row_length)});
    GAME_CALL(800E7D34);
}

void veil(uint8_t* rdram, zarnet_context* ctx, uint32_t cell, uint32_t r, uint32_t g, uint32_t b, uint32_t a) {
    args(ctx, cell, r, g, b);
    stack_words(rdram, ctx, {a});
    GAME_CALL(800EA9D8);
}

// A strip whose edges lie wholly on one side of the screen.
bool off_screen(float x0, float x1, float y0, float y1) {
    return (x0 < 0.0f && x1 < 0.0f) || (y0 < 0.0f && y1 < 0.0f) ||
           (x0 >= float(kScreenWidth) && x1 >= float(kScreenWidth)) ||
           (y0 >= float(kScreenHeight) && y1 >= float(kScreenHeight));
}

// The scaled quads and their copy: G_DL to the quad set-up, then one quad
// per visible strip of 64 texels by 24 (48) rows. The inclusive loop bounds
// give a last strip at col = W or row = H, which disappears when its scaled
// edges meet. A width or height of 0 or less draws nothing (no scale).
void scaled_quad_strips(uint8_t* rdram, zarnet_context* ctx) {
    const uint32_t cell = U32(ctx->r4), image = U32(ctx->r5), code = U32(ctx->r6);
    const int32_t x = int32_t(U32(ctx->r7));
    const int32_t y = stack_arg(rdram, ctx, 0), width = stack_arg(rdram, ctx, 1), height = stack_arg(rdram, ctx, 2);
    const int32_t drawn_width = stack_arg(rdram, ctx, 3), drawn_height = stack_arg(rdram, ctx, 4);
    const int32_t row_length = stack_arg(rdram, ctx, 5);
    const uint32_t local = open_frame(rdram, ctx, cell);
    CellWriter out{rdram, local};
    out.call(kQuadSetUp);
    if (width > 0 && height > 0) {
        const float sy = float(double(drawn_height) / double(height));
        const float sx = float(double(drawn_width) / double(width));
        const int32_t rows = strip_rows(code);
        for (int32_t row = 0; row <= height; row += rows) {
            for (int32_t col = 0; col <= width; col += 64) {
                const float x0 = float(x) + float(col) * sx;
                const float x1 = std::min(float(x) + float(col + 64) * sx, float(x + drawn_width));
                const float y0 = float(y) + float(row) * sy;
                const float y1 = std::min(float(y) + float(row + rows) * sy, float(y + drawn_height));
                if (off_screen(x0, x1, y0, y1) || y0 == y1 || x0 == x1) continue;
                out.put(kPipeSync, 0);
                tile_load(rdram, ctx, local, image, code, row_length, height, std::max(col - 1, 0),
                          std::max(row - 1, 0), std::min(col + 64, width - 1), std::min(row + rows, height - 1));
                vertex_quad(rdram, ctx, local, trunc_w_s(x0), trunc_w_s(y0), trunc_w_s(x1), trunc_w_s(y1), col, row,
                            std::min(col + 63, width - 1), std::min(row + rows - 1, height - 1));
            }
        }
    }
    close_frame(rdram, ctx, cell);
}

// One horizontal displacement of the wave at a strip edge.
int32_t wave_shift(uint8_t* rdram, zarnet_context* ctx, float edge, int32_t y, int32_t phase, int32_t rate,
                   int32_t top, int32_t bottom, int32_t drawn_height, uint32_t factor) {
    const int32_t p = trunc_w_s((edge - float(y) + float(phase)) * float(rate)) & 0x3FF;
    const float angle = float(double(p * 360) * f64(rdram, factor));
    const float amplitude = float(top) + float(bottom - top) * (edge - float(y)) / float(drawn_height);
    ctx->f12.fl = angle;
    GAME_CALL(80032080);
    return trunc_w_s(amplitude * ctx->f0.fl);
}

// ---- texts -----------------------------------------------------------------------

// The drawn box of a text object for the scaled and revealed texts: its
// width (widened by 480/320 for styles with bit 15), doubled by flag 0x10,
// and no wider than 405 pixels.
struct Box {
    int32_t w, h;
};
Box text_box(const uint8_t* rdram, uint32_t text, uint32_t style, uint32_t flags) {
    int32_t w = s16(rdram, text + 0x10);
    if (style & 0x8000) w = w * 480 / 320;
    int32_t h = s16(rdram, text + 0xE);
    if (flags & 0x10) {
        w *= 2;
        h *= 2;
    }
    if (w >= 406) {
        h = h * 405 / w;
        w = 405;
    }
    return {w, h};
}

// The text drawn with rectangles (func_800E8E9C and mode 0 of the animated
// text), appending at `cell` with outgoing stack words in the current frame.
// A number key is tagged as a numbered text.
void rectangle_text(uint8_t* rdram, zarnet_context* ctx, uint32_t cell, uint32_t key, int32_t x, int32_t y,
                    int32_t squash, uint32_t style, uint32_t flags) {
    if (int32_t(key) >= 0) key |= 0xC0000000u;
    if (flags & 0x10) style = (style & 0xFFFF) | 0x8000;
    args(ctx, key, style);
    GAME_CALL(800F0C80);
    const uint32_t text = U32(ctx->r2);
    if (text == 0) return;
    args(ctx, cell);
    GAME_CALL(80009628);
    if (flags & 0x800) x -= s16(rdram, text + 0x10) / 2;
    if (flags & 0x400) y -= s16(rdram, text + 0xE) / 2;
    if (flags & 0x100) x -= u16(rdram, text + 0x10);
    if (flags & 0x200) y -= u16(rdram, text + 0xE);
    CellWriter{rdram, cell}.put(kTexturePerspective, kPerspectiveOff);
    const int32_t row_length = s16(rdram, text + 0xC);
    const int32_t height = s16(rdram, text + 0xE);
    strip_rectangles(rdram, ctx, cell, u32(rdram, text + 4), 0, int16_t(x), int16_t(y), row_length, height,
                     row_length, (512 - squash) * height / 255);
}

// The set-up of the scaled and revealed texts: G_DL to the two set-up lists
// and the text block. v0 of the lookup is the text, 0 when not available.
uint32_t scaled_text_start(uint8_t* rdram, zarnet_context* ctx, uint32_t cell, uint32_t key, uint32_t style) {
    args(ctx, key, style);
    GAME_CALL(800F0C80);
    const uint32_t text = U32(ctx->r2);
    if (text == 0) return 0;
    CellWriter out{rdram, cell};
    out.call(kScaledSetUp);
    out.call(kQuadSetUp);
    args(ctx, cell);
    GAME_CALL(80009628);
    return text;
}

// ---- fills -----------------------------------------------------------------------

// A textured rectangle of the fills, coloured by the primitive colour.
void row_rectangle(CellWriter& out, int32_t ulx, int32_t uly, int32_t lrx, int32_t lry) {
    out.put(kTexRect | st_pair(lrx, lry), st_pair(ulx, uly));
    out.put(kHalf1, 0);
    out.put(kHalf2, 0x04000400);
}

constexpr uint32_t kCombinePrimitive0 = 0xFCFFFFFF;
constexpr uint32_t kCombinePrimitive1 = 0xFFFDF6FB;

// The four screen positions of the box quads (vertex slots 0-3).
void box_positions(CellWriter& out, int32_t left, int32_t top, int32_t right, int32_t bottom) {
    const int32_t corners[4][2] = {{left, top}, {right, top}, {left, bottom}, {right, bottom}};
    for (uint32_t slot = 0; slot < 4; ++slot) {
        out.put(0x02180000 | 2 * slot, uint32_t(corners[slot][0]) << 18 | (uint32_t(corners[slot][1]) & 0x3FFF) << 2);
    }
}

void box_texture(CellWriter& out, const uint32_t (&coordinates)[4]) {
    for (uint32_t slot = 0; slot < 4; ++slot) out.put(0x02140000 | 2 * slot, coordinates[slot]);
    out.put(0x07000206, 0x00000604);
}

} // namespace

// ==== Texture tile loads and textured rectangles =====================================

// Tile load: a0 cell, a1 image, a2 format code (1 IA 8-bit, 2 RGBA 16-bit,
// else 4-bit), a3 the image's row length; stack: height (not read), uls,
// ult, lrs, lrt (texels, inclusive). Seven commands: the image, the load
// tile 7, the load, the render tile 0 and its size. 4-bit images go on in
// 0x800F2E34; both end in 0x800F2F64 with v0 = the advanced position.
GAME_FUNC(ovl_a, 800F2C58, 0x1DC) {
    ctx->r2 = S32(u32(rdram, U32(ctx->r4)));
    const uint32_t code = U32(ctx->r6);
    if (code != 1 && code != 2) {
        GAME_TAIL_CALL(800F2E34);
    }
    const int32_t width = int32_t(U32(ctx->r7));
    const int32_t uls = stack_arg(rdram, ctx, 1), ult = stack_arg(rdram, ctx, 2);
    const int32_t lrs = stack_arg(rdram, ctx, 3), lrt = stack_arg(rdram, ctx, 4);
    const int32_t n = lrs - uls;
    const uint32_t format = code == 1 ? 0x00680000 : 0x00100000; // IA 8-bit, RGBA 16-bit
    const uint32_t line = uint32_t(code == 1 ? (n + 8) >> 3 : (2 * n + 9) >> 3) & 0x1FF;
    Writer out{rdram, U32(ctx->r2)};
    out.put(kSetTimg | format | (uint32_t(width - 1) & 0xFFF), physical(U32(ctx->r5)));
    out.put(kSetTile | format | line << 9, 0x07080200);
    out.put(kLoadSync, 0);
    out.put(kLoadTile | st_pair(uls, ult), 0x07000000 | st_pair(lrs, lrt));
    out.put(kPipeSync, 0);
    out.put(kSetTile | format | line << 9, 0x00080200);
    out.put(kTileSize | st_pair(uls, ult), st_pair(lrs, lrt));
    ctx->r2 = S32(out.at);
    GAME_TAIL_CALL(800F2F64);
}

// The 4-bit branch of the tile load (registers and stack words as the tile
// load received them, v0 = where the commands go): two texels share a byte,
// so the image width and the loaded S range are halved; the render tile is
// IA 4-bit.
GAME_FUNC(ovl_a, 800F2E34, 0x130) {
    const int32_t width = int32_t(U32(ctx->r7));
    const int32_t uls = stack_arg(rdram, ctx, 1), ult = stack_arg(rdram, ctx, 2);
    const int32_t lrs = stack_arg(rdram, ctx, 3), lrt = stack_arg(rdram, ctx, 4);
    const uint32_t line = uint32_t((lrs - uls + 15) >> 4) & 0x1FF;
    const auto half_s = [](int32_t s) { return (uint32_t(s) << 13) & 0xFFE000; };
    Writer out{rdram, U32(ctx->r2)};
    out.put(0xFD680000 | (uint32_t((width >> 1) - 1) & 0xFFF), physical(U32(ctx->r5)));
    out.put(0xF5680000 | line << 9, 0x07080200);
    out.put(kLoadSync, 0);
    out.put(kLoadTile | half_s(uls) | (uint32_t(ult) & 0x3FF) << 2,
            0x07000000 | half_s(lrs) | (uint32_t(lrt) & 0x3FF) << 2);
    out.put(kPipeSync, 0);
    out.put(0xF5600000 | line << 9, 0x00080200);
    out.put(kTileSize | st_pair(uls, ult), st_pair(lrs, lrt));
    ctx->r2 = S32(out.at);
    GAME_TAIL_CALL(800F2F64);
}

// Common end of the tile load: the advanced position (v0) into the cell (a0).
GAME_FUNC(ovl_a, 800F2F64, 0x1C) { put32(rdram, U32(ctx->r4), U32(ctx->r2)); }

// Strip rectangles, unscaled across and scaled down the screen: a0 cell,
// a1 image, a2 format code, a3 x; stack: y, row length, H, W (texels), DH
// (drawn height). Each strip of 64 columns is loaded with a texel of border
// and drawn as a textured rectangle (80 bytes). A drawn height of 0 draws
// nothing: its texel step would divide by it.
GAME_FUNC(ovl_a, 800E7768, 0x3F8) {
    const uint32_t cell = U32(ctx->r4), image = U32(ctx->r5), code = U32(ctx->r6);
    const int32_t x = int32_t(U32(ctx->r7));
    const int32_t y = stack_arg(rdram, ctx, 0), row_length = stack_arg(rdram, ctx, 1);
    const int32_t height = stack_arg(rdram, ctx, 2), width = stack_arg(rdram, ctx, 3);
    const int32_t drawn_height = stack_arg(rdram, ctx, 4);
    if (drawn_height == 0) return;
    const int32_t rows = strip_rows(code);
    const int32_t first_row = y < 0 ? -y : 0;
    if (first_row >= height) return;
    const int32_t dtdy = zarnet_arith::div_s32(int32_t(uint32_t(height) * 1024), drawn_height);
    const float scale = float(f64(rdram, kRectangleScale) / double(height) * double(drawn_height));
    const uint32_t local = open_frame(rdram, ctx, cell);
    CellWriter out{rdram, local};
    float acc = 0.0f;
    for (int32_t row = first_row; row < height; row += rows) {
        int32_t col = x < 0 ? -x : 0;
        int32_t sx = x < 0 ? 0 : x;
        for (; col < width; col += 64, sx += 64) {
            tile_load(rdram, ctx, local, image, code, row_length, height, std::max(col - 1, 0), std::max(row - 1, 0),
                      std::min(col + 64, width - 1), std::min(row + rows, height - 1));
            const float lrx = std::min({float(sx + 64), float(x + width - 1), float(kScreenWidth)});
            const float lry = std::min({float(y) + (acc + float(rows)) * scale, float(y) + float(height - 1) * scale,
                                        float(kScreenHeight)});
            const int32_t uly = trunc_w_s(float(y) + acc * scale);
            out.put(kTexRect | st_pair(trunc_w_s(lrx), trunc_w_s(lry)), st_pair(sx, uly));
            out.put(kHalf1, uint32_t(trunc_w_s(float(col) * 32.0f)) << 16 |
                                (uint32_t(trunc_w_s(float(row) * 32.0f)) & 0xFFFF));
            out.put(kHalf2, 0x04000000 | (uint32_t(dtdy) & 0xFFFF));
        }
        acc += float(rows);
    }
    close_frame(rdram, ctx, cell);
}

// Vertex quad: a0 cell, a1 first vertex slot v, a2 x0, a3 y0; stack: x1,
// y1, s0, t0, s1, t1. Moves the four loaded vertices v..v+3 to the corners
// and texels, then draws them as two triangles.
GAME_FUNC(ovl_a, 800E7B60, 0x1D4) {
    const uint32_t cell = U32(ctx->r4), v = U32(ctx->r5);
    const int32_t x0 = int32_t(U32(ctx->r6)), y0 = int32_t(U32(ctx->r7));
    const int32_t x1 = stack_arg(rdram, ctx, 0), y1 = stack_arg(rdram, ctx, 1);
    const int32_t s0 = stack_arg(rdram, ctx, 2), t0 = stack_arg(rdram, ctx, 3);
    const int32_t s1 = stack_arg(rdram, ctx, 4), t1 = stack_arg(rdram, ctx, 5);
    Writer out{rdram, u32(rdram, cell)};
    const int32_t position[4][2] = {{x0, y0}, {x1, y0}, {x0, y1}, {x1, y1}};
    const int32_t texel[4][2] = {{s0, t0}, {s1, t0}, {s0, t1}, {s1, t1}};
    for (uint32_t i = 0; i < 4; ++i) {
        out.put(0x02180000 | ((2 * (v + i)) & 0xFFFF),
                uint32_t(position[i][0]) << 18 | ((uint32_t(position[i][1]) << 2) & 0xFFFF));
    }
    for (uint32_t i = 0; i < 4; ++i) {
        out.put(0x02140000 | ((2 * (v + i)) & 0xFFFF),
                uint32_t(texel[i][0]) << 21 | ((uint32_t(texel[i][1]) << 5) & 0xFFFF));
    }
    const auto index = [v](uint32_t i) { return (2 * (v + i)) & 0xFF; };
    out.put(kQuad | index(0) << 16 | index(1) << 8 | index(3), index(0) << 16 | index(3) << 8 | index(2));
    put32(rdram, cell, out.at);
}

// Scaled quads: a0 cell, a1 image, a2 format code, a3 x; stack: y, W, H
// (texels), DW, DH (drawn size), row length. 136 bytes per drawn strip after
// the G_DL to the quad set-up.
GAME_FUNC(ovl_a, 800E7D34, 0x460) { scaled_quad_strips(rdram, ctx); }

// A second copy of the scaled quads.
GAME_FUNC(ovl_a, 800E870C, 0x460) { scaled_quad_strips(rdram, ctx); }

// Waving quads: a0 cell, a1 image, a2 format code, a3 phase offset; stack:
// x, y, W, H, DW, DH, row length, top amplitude, bottom amplitude, phase
// rate. Strips of 240 columns by 4 rows; each strip row's left edge moves by
// the displacement at its top, its right edge by the one at its bottom.
GAME_FUNC(ovl_a, 800E8194, 0x578) {
    const uint32_t cell = U32(ctx->r4), image = U32(ctx->r5), code = U32(ctx->r6);
    const int32_t phase = int32_t(U32(ctx->r7));
    int32_t a[10];
    for (uint32_t i = 0; i < 10; ++i) a[i] = stack_arg(rdram, ctx, i);
    const int32_t x = a[0], y = a[1], width = a[2], height = a[3], drawn_width = a[4], drawn_height = a[5];
    const int32_t row_length = a[6], top = a[7], bottom = a[8], rate = a[9];
    const uint32_t local = open_frame(rdram, ctx, cell);
    CellWriter out{rdram, local};
    out.call(kQuadSetUp);
    if (width > 0 && height > 0) {
        const float sy = float(double(drawn_height) / double(height));
        const float sx = float(double(drawn_width) / double(width));
        for (int32_t row = 0; row < height; row += 4) {
            const float y0 = float(y) + float(row) * sy;
            const float y1 = std::min(float(y) + float(row + 4) * sy, float(y + drawn_height));
            const int32_t shift_top =
                wave_shift(rdram, ctx, y0, y, phase, rate, top, bottom, drawn_height, kWaveTopFactor);
            const int32_t shift_bottom =
                wave_shift(rdram, ctx, y1, y, phase, rate, top, bottom, drawn_height, kWaveBottomFactor);
            for (int32_t col = 0; col < width; col += 240) {
                const float x0 = float(x) + float(col) * sx;
                const float x1 = std::min(float(x) + float(col + 240) * sx, float(x + drawn_width));
                if (off_screen(x0, x1, y0, y1)) continue;
                out.put(kPipeSync, 0);
                tile_load(rdram, ctx, local, image, code, row_length, height, std::max(col - 1, 0),
                          std::max(row - 1, 0), std::min(col + 240, width - 1), std::min(row + 4, height - 1));
                vertex_quad(rdram, ctx, local, trunc_w_s(x0 + float(shift_top)), trunc_w_s(y0),
                            trunc_w_s(x1 + float(shift_bottom)), trunc_w_s(y1), col, row,
                            std::min(col + 239, width - 1), std::min(row + 3, height - 1));
            }
        }
    }
    close_frame(rdram, ctx, cell);
}

// ==== Image and text-object drawing ====================================================

// Picture: a0 cell, a1 image file key, a2 x, a3 y; stack: scale (s16, 8.8),
// a word not read, flags. The image's palette is loaded for 4- and 8-bit
// texels; the picture is widened by 480/320 and drawn with quads, or drawn
// at its own size with rectangles under flag 0x20. Anchors: 0x800 centres
// (else 0x100 right-aligns) across, 0x400 centres (else 0x200
// bottom-aligns) down.
GAME_FUNC(ovl_a, 800E8B6C, 0x330) {
    const uint32_t cell = U32(ctx->r4), key = U32(ctx->r5);
    int32_t x = int16_t(U32(ctx->r6)), y = int16_t(U32(ctx->r7));
    const int32_t scale = int16_t(stack_arg(rdram, ctx, 0));
    const uint32_t flags = uint32_t(stack_arg(rdram, ctx, 2));
    const uint32_t local = open_frame(rdram, ctx, cell);
    const uint32_t frame_at = sp(ctx);
    args(ctx, key, frame_at + frame::kScratch0, frame_at + frame::kScratch1);
    GAME_CALL(800F1ED8);
    const uint32_t file = U32(ctx->r2);
    if (file == 0 || scale == 0) {
        close_frame(rdram, ctx, cell);
        return;
    }
    const int32_t width = u16(rdram, file + 4), height = u16(rdram, file + 6);
    const uint8_t depth = u8(rdram, file + 8);
    const int32_t drawn_width = (flags & 0x20) ? width : scale * width / 256 * 480 / 320;
    const int32_t drawn_height = scale * height / 256;
    if (flags & 0x800) {
        x -= drawn_width / 2;
    } else if (flags & 0x100) {
        x -= drawn_width;
    }
    if (flags & 0x400) {
        y -= drawn_height / 2;
    } else if (flags & 0x200) {
        y -= drawn_height;
    }
    x = int16_t(x);
    y = int16_t(y);
    CellWriter out{rdram, local};
    out.call(kScaledSetUp);
    if (depth == 4 || depth == 8) {
        out.put(0xFD100000, physical(u32(rdram, frame_at + frame::kScratch1)));
        out.put(kTileSync, 0);
        out.put(0xF5000100, 0x07000000);
        out.put(kLoadSync, 0);
        out.put(kLoadTlut, depth == 4 ? 0x0703C000 : 0x073FC000);
        out.put(kPipeSync, 0);
    }
    const uint32_t code = depth == 8 ? 1 : 0;
    const uint32_t data = u32(rdram, frame_at + frame::kScratch0);
    if (flags & 0x20) {
        out.put(kTexturePerspective, kPerspectiveOff);
        strip_rectangles(rdram, ctx, local, data, code, x, y, width, height, width, height);
    } else {
        out.put(kTexturePerspective, kPerspectiveOn);
        scaled_quads(rdram, ctx, local, data, code, x, y, width, height, drawn_width, drawn_height, width);
    }
    close_frame(rdram, ctx, cell);
}

// Text with rectangles: a0 cell, a1 text key (a number is tagged), a2 x,
// a3 y; stack: squash, style, flags. Drawn at ((512 - squash) / 255) times
// its height (257: its own height). Anchors combine.
GAME_FUNC(ovl_a, 800E8E9C, 0x1C8) {
    const uint32_t cell = U32(ctx->r4), key = U32(ctx->r5);
    const int32_t x = int16_t(U32(ctx->r6)), y = int16_t(U32(ctx->r7));
    const int32_t squash = stack_arg(rdram, ctx, 0);
    const uint32_t style = uint32_t(stack_arg(rdram, ctx, 1)), flags = uint32_t(stack_arg(rdram, ctx, 2));
    const uint32_t local = open_frame(rdram, ctx, cell);
    rectangle_text(rdram, ctx, local, key, x, y, squash, style, flags);
    close_frame(rdram, ctx, cell);
}

// Animated text: a0 cell, a1 text key, a2 x, a3 y; stack: level (0-255),
// style, flags with the mode in bits 0x3000: 0 rectangles squashed by the
// level (0x800E96E4), 0x1000 / 0x2000 centred and shrinking from 1.25 / 3.0
// times its size as the level rises, 0x3000 revealed. Every path ends in
// 0x800E984C.
GAME_FUNC(ovl_a, 800E95C8, 0x11C) {
    const uint32_t at = push_frame(ctx, anim::kSize);
    put32(rdram, at + anim::kCallerCell, U32(ctx->r4));
    put32(rdram, at + anim::kKey, U32(ctx->r5));
    put32(rdram, at + anim::kX, U32(ctx->r6));
    put32(rdram, at + anim::kY, U32(ctx->r7));
    put32(rdram, at + anim::kRa, U32(ctx->r31));
    put32(rdram, at + anim::kCell, u32(rdram, U32(ctx->r4)));
    const int32_t level = s32(rdram, at + anim::kLevel);
    const uint32_t style = u32(rdram, at + anim::kStyle), flags = u32(rdram, at + anim::kFlags);
    const uint32_t mode = flags & 0x3000;
    if (mode == 0) {
        GAME_TAIL_CALL(800E96E4);
    }
    args(ctx, at + anim::kCell, u32(rdram, at + anim::kKey), u32(rdram, at + anim::kX), u32(rdram, at + anim::kY));
    if (mode == 0x3000) {
        stack_words(rdram, ctx, {uint32_t(level), style, flags});
        GAME_CALL(800E92C0);
    } else {
        const bool grow = mode == 0x1000;
        const int32_t scale = grow ? 320 - level / 4 : 768 - 2 * level;
        stack_words(rdram, ctx, {uint32_t(scale), style, flags & ~(grow ? 0x2000u : 0x1000u)});
        GAME_CALL(800E9064);
    }
    GAME_TAIL_CALL(800E984C);
}

// Mode 0 of the animated text, in its frame: the text with rectangles,
// squashed by the level (255, its own height, under flag 0x20).
GAME_FUNC(ovl_a, 800E96E4, 0x168) {
    const uint32_t at = sp(ctx);
    const uint32_t flags = u32(rdram, at + anim::kFlags);
    const int32_t squash = (flags & 0x20) ? 255 : s32(rdram, at + anim::kLevel);
    rectangle_text(rdram, ctx, at + anim::kCell, u32(rdram, at + anim::kKey), int16_t(u32(rdram, at + anim::kX)),
                   int16_t(u32(rdram, at + anim::kY)), squash, u32(rdram, at + anim::kStyle), flags);
    GAME_TAIL_CALL(800E984C);
}

// Common end of the animated text: its local cell into the caller's cell;
// the frame is released.
GAME_FUNC(ovl_a, 800E984C, 0x2C) {
    const uint32_t at = sp(ctx);
    put32(rdram, u32(rdram, at + anim::kCallerCell), u32(rdram, at + anim::kCell));
    ctx->r31 = S32(u32(rdram, at + anim::kRa));
    pop_frame(ctx, anim::kSize);
}

// Centred scaled text: a0 cell, a1 text key (used as it is), a2, a3 centre;
// stack: scale (255 = its own size), style, flags (0x10 doubles it, 0x20
// leaves the scale out). No wider than 405 pixels before the scale.
GAME_FUNC(ovl_a, 800E9064, 0x25C) {
    const uint32_t cell = U32(ctx->r4), key = U32(ctx->r5);
    const int32_t x = int16_t(U32(ctx->r6)), y = int16_t(U32(ctx->r7));
    const int32_t scale = stack_arg(rdram, ctx, 0);
    const uint32_t style = uint32_t(stack_arg(rdram, ctx, 1)), flags = uint32_t(stack_arg(rdram, ctx, 2));
    const uint32_t at = push_frame(ctx, frame::kSize);
    put32(rdram, at + frame::kRa, U32(ctx->r31));
    const uint32_t text = scaled_text_start(rdram, ctx, cell, key, style);
    if (text != 0) {
        auto [w, h] = text_box(rdram, text, style, flags);
        if (!(flags & 0x20)) {
            w = scale * w / 255;
            h = scale * h / 255;
        }
        scaled_quads(rdram, ctx, cell, u32(rdram, text + 4), 0, x - w / 2, y - h / 2, s16(rdram, text + 0x10),
                     s16(rdram, text + 0xE), w, h, s16(rdram, text + 0xC));
        CellWriter{rdram, cell}.call(kScaledEnd);
    }
    ctx->r31 = S32(u32(rdram, at + frame::kRa));
    pop_frame(ctx, frame::kSize);
}

// Revealed text: as the centred text with the level (0-255) in place of the
// scale. Flag 0x200 uncovers rows upwards from the bottom of the centred
// box, otherwise columns from its left edge. A text of no rows or columns
// draws nothing (the reveal would divide by it); the closing G_DL is always
// appended once the text is available.
GAME_FUNC(ovl_a, 800E92C0, 0x308) {
    const uint32_t cell = U32(ctx->r4), key = U32(ctx->r5);
    const int32_t x = int16_t(U32(ctx->r6)), y = int16_t(U32(ctx->r7));
    const int32_t level = stack_arg(rdram, ctx, 0);
    const uint32_t style = uint32_t(stack_arg(rdram, ctx, 1)), flags = uint32_t(stack_arg(rdram, ctx, 2));
    const uint32_t at = push_frame(ctx, frame::kSize);
    put32(rdram, at + frame::kRa, U32(ctx->r31));
    const uint32_t text = scaled_text_start(rdram, ctx, cell, key, style);
    if (text != 0) {
        const auto [w, h] = text_box(rdram, text, style, flags);
        const int32_t row_length = s16(rdram, text + 0xC), height = s16(rdram, text + 0xE);
        const uint32_t image = u32(rdram, text + 4);
        if (flags & 0x200) {
            const int32_t rows = height != 0 ? level * height / 255 : 0;
            const int32_t drawn = rows != 0 ? h * rows / height : 0;
            if (rows != 0 && drawn != 0) {
                scaled_quads(rdram, ctx, cell, image, 0, x - w / 2, y - h / 2 + (h - drawn), row_length, rows, w,
                             drawn, row_length);
            }
        } else {
            const int32_t cols = row_length != 0 ? level * row_length / 255 : 0;
            const int32_t drawn = cols != 0 ? w * cols / row_length : 0;
            if (cols != 0 && drawn != 0) {
                scaled_quads(rdram, ctx, cell, image, 0, x - w / 2, y - h / 2, cols, height, drawn, h, row_length);
            }
        }
        CellWriter{rdram, cell}.call(kScaledEnd);
    }
    ctx->r31 = S32(u32(rdram, at + frame::kRa));
    pop_frame(ctx, frame::kSize);
}

// ==== Screen fills, fades, curtains and boxes ===========================================

// Rectangle fill in the caller's colour and combiner: a0 cell, a1 left,
// a2 top, a3 right; stack: bottom. Clipped to the screen, in rows of four
// lines between two pipe syncs.
GAME_FUNC(ovl_a, 800EA8D8, 0x100) {
    const uint32_t cell = U32(ctx->r4);
    const int32_t left = std::max(int32_t(U32(ctx->r5)), 0), top = std::max(int32_t(U32(ctx->r6)), 0);
    const int32_t right = std::min(int32_t(U32(ctx->r7)), kScreenWidth - 1);
    const int32_t bottom = std::min(stack_arg(rdram, ctx, 0), kScreenHeight - 1);
    CellWriter out{rdram, cell};
    out.put(kPipeSync, 0);
    for (int32_t y = top; y < bottom; y += 4) row_rectangle(out, left, y, right, std::min(y + 4, bottom));
    out.put(kPipeSync, 0);
}

// Colour veil over the whole screen: a0 cell, a1 R, a2 G, a3 B; stack: A
// (low 8 bits each). 60 rows, 1,480 bytes in all.
GAME_FUNC(ovl_a, 800EA9D8, 0x15C) {
    const uint32_t cell = U32(ctx->r4);
    const uint32_t colour = (U32(ctx->r5) & 0xFF) << 24 | (U32(ctx->r6) & 0xFF) << 16 | (U32(ctx->r7) & 0xFF) << 8 |
                            (uint32_t(stack_arg(rdram, ctx, 0)) & 0xFF);
    CellWriter out{rdram, cell};
    out.put(kPipeSync, 0);
    out.put(kCombinePrimitive0, kCombinePrimitive1);
    out.put(kPrimColor, colour);
    out.put(kPipeSync, 0);
    for (int32_t y = 0; y < kScreenHeight; y += 4) row_rectangle(out, 0, y, 479, std::min(y + 4, 239));
    out.put(kPipeSync, 0);
}

// Fade: a0 cell, a1 value v. v >= 0: white with alpha v; -255..-1: black
// with alpha -v; below -255: opaque grey of level -v - 256.
GAME_FUNC(ovl_a, 800EAD58, 0x94) {
    const uint32_t cell = U32(ctx->r4);
    const int32_t v = int32_t(U32(ctx->r5));
    const uint32_t local = open_frame(rdram, ctx, cell);
    if (v >= 0) {
        veil(rdram, ctx, local, 255, 255, 255, uint32_t(v));
    } else if (v >= -255) {
        veil(rdram, ctx, local, 0, 0, 0, uint32_t(-v));
    } else {
        const uint32_t grey = uint32_t(-v - 256);
        veil(rdram, ctx, local, grey, grey, grey, 255);
    }
    close_frame(rdram, ctx, cell);
}

// Flash: a0 cell, a2 three signed halfwords. A halfword of 128 or more
// gives the component (2c) & 0xFF and an opaque veil; nothing is drawn when
// every component is 0.
GAME_FUNC(ovl_a, 800EB030, 0xB0) {
    const uint32_t cell = U32(ctx->r4), levels = U32(ctx->r6);
    uint32_t component[3];
    uint32_t alpha = 0;
    for (uint32_t i = 0; i < 3; ++i) {
        const int32_t c = s16(rdram, levels + 2 * i);
        component[i] = c >= 128 ? uint32_t(2 * c) & 0xFF : 0;
        if (c >= 128) alpha = 255;
    }
    if (component[0] == 0 && component[1] == 0 && component[2] == 0) return;
    const uint32_t local = open_frame(rdram, ctx, cell);
    veil(rdram, ctx, local, component[0], component[1], component[2], alpha);
    close_frame(rdram, ctx, cell);
}

// Curtains: a0 cell, a1 value: the band heights come from the curtain table
// (entry value / 256), the black's alpha from the low byte. A top band of
// height 0 and a bottom band starting at 239 or below the screen are not
// drawn.
GAME_FUNC(ovl_a, 800EAB34, 0x224) {
    const uint32_t cell = U32(ctx->r4);
    const int32_t v = int32_t(U32(ctx->r5));
    const int32_t k = v / 256;
    const uint32_t alpha = uint32_t(v) & 0xFF;
    const int32_t top = std::min<int32_t>(u8(rdram, kCurtains + 2 * k), 239);
    const int32_t bottom = u8(rdram, kCurtains + 2 * k + 1);
    CellWriter out{rdram, cell};
    out.put(kPipeSync, 0);
    out.put(kCombinePrimitive0, kCombinePrimitive1);
    out.put(kPrimColor, alpha);
    out.put(kPipeSync, 0);
    if (top > 0) {
        for (int32_t y = 0;; y += 4) {
            const int32_t lry = std::min(y + 4, top);
            row_rectangle(out, 0, y, 479, lry);
            if (lry >= top) break;
        }
    }
    out.put(kPipeSync, 0);
    out.put(kPipeSync, 0);
    if (bottom <= 238) {
        for (int32_t y = bottom;; y += 4) {
            const int32_t lry = std::min(y + 4, 239);
            row_rectangle(out, 0, y, 479, lry);
            if (lry >= 239) break;
        }
    }
    out.put(kPipeSync, 0);
}

// Full-screen image: a0 cell, a1 blend choice. The 480 x 240 RGBA 16-bit
// image (word 0x8011917C), shrunk by the inset (0x801041B0) on every side,
// in grey (blend) or white with alpha (no blend) of level 0x801041B4. The
// list ends here; the closing G_DL keeps its kseg0 address.
GAME_FUNC(ovl_a, 800EADEC, 0x244) {
    const uint32_t cell = U32(ctx->r4), blend = U32(ctx->r5);
    const uint32_t local = open_frame(rdram, ctx, cell);
    CellWriter out{rdram, local};
    out.call(kFullScreenSetUp);
    out.put(0xE3001201, 0);
    out.put(0xE3001001, 0);
    out.put(0xFC119623, 0xFF2FFFFF);
    out.put(kOtherModeL | 0x1C, blend != 0 ? 0x00442048 : 0x004041C8);
    const uint32_t level = u32(rdram, kFullScreenLevel) & 0xFF;
    out.put(kPrimColor, blend != 0 ? level * 0x01010100 + 0xFF : 0xFFFFFF00 | level);
    const int32_t inset = s32(rdram, kFullScreenInset);
    const uint32_t image = u32(rdram, kFullScreenImage);
    if (inset != 0) {
        out.put(kTexturePerspective, kPerspectiveOn);
        scaled_quads(rdram, ctx, local, image, 2, inset, inset, 480, 240, 480 - 2 * inset, 240 - 2 * inset, 480);
    } else {
        out.put(kTexturePerspective, kPerspectiveOff);
        strip_rectangles(rdram, ctx, local, image, 2, 0, 0, 480, 240, 480, 240);
    }
    out.put(0xE3001201, 0x00002000);
    out.put(kDl, kFullScreenEnd);
    out.put(kEndDl, 0);
    close_frame(rdram, ctx, cell);
}

// Opening box: a0 cell, a1 picture key base k, a2, a3 centre; stack: closing
// value n (0 open, 511 closed). The screen darkens with alpha n; a border
// (resource 260, wrapping every 32 texels, scrolling one texel per frame)
// and the picture k + 256 fill a box of half size (511 - n) / 2 * 480/320
// by (511 - n) / 8.
GAME_FUNC(ovl_a, 800EB0E0, 0x430) {
    const uint32_t cell = U32(ctx->r4), k = U32(ctx->r5);
    const int32_t x = int32_t(U32(ctx->r6)), y = int32_t(U32(ctx->r7));
    const int32_t n = stack_arg(rdram, ctx, 0);
    const uint32_t local = open_frame(rdram, ctx, cell);
    CellWriter out{rdram, local};
    out.call(kFullScreenSetUp);
    veil(rdram, ctx, local, 0, 0, 0, uint32_t(n));
    out.call(kScaledSetUp);
    out.call(kQuadSetUp);
    const int32_t g = 511 - n;
    const int32_t w = g / 2 * 480 / 320, h = g / 8;
    const int32_t left = x - w, right = x + w, top = y - h, bottom = y + h;

    args(ctx, local, 260, 0, 0);
    stack_words(rdram, ctx, {5, 5});
    GAME_CALL(800F1FD8);
    if (U32(ctx->r2) != 0) {
        const uint32_t scroll = (u32(rdram, kFrameCounter) & 0x1F) * 0x200000;
        box_positions(out, left, top, right, bottom);
        box_texture(out, {0x04000000 - scroll, 0x14000000 - scroll, (0x04000000 - scroll) | 0x400,
                          (0x14000000 - scroll) | 0x400});
    }
    args(ctx, local, k + 256);
    GAME_CALL(800F1F30);
    if (U32(ctx->r2) != 0) {
        box_positions(out, left, top, right, bottom);
        box_texture(out, {0x00000000, 0x10000000, 0x00000400, 0x10000400});
    }
    close_frame(rdram, ctx, cell);
}
