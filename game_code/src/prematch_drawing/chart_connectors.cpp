// Pre-match overlay (ovl_c): the connector lines of the ten-entry chart
// (kind 0x11): up to ten shaded bands between a left and a right column at
// heights from the connector table, the selected one on top in white (in
// mode 3 growing in from both ends), and its marker icons.
//
// In mode 3 the markers belong to the entry before the selected one; with
// connector 0 selected there is none (the console read before the table),
// so no markers are drawn.
#include "prematch_drawing.hpp"

using namespace game_code::prematch;
using zarnet_arith::div_s32;
using zarnet_arith::trunc_w_d;

namespace {

constexpr uint32_t kConnectors = 0x800A3180; // 8-byte entries
constexpr uint32_t kSelected = 0x8009D60C;   // signed word; negative: nothing drawn
constexpr uint32_t kMode = 0x8009D600;
constexpr uint32_t kProgress = 0x8009D604;   // of 256
constexpr uint32_t kProgressByte = 0x8009D607;
constexpr uint32_t kLineHeights = 0x80175128;     // offset, scale (doubles)
constexpr uint32_t kSelectedHeights = 0x80175138;
constexpr uint32_t kMarkerHeights = 0x80175148;
constexpr uint32_t kSingleIcon = 0x8016A5C8; // halfword: the image of marker kind 0
constexpr uint32_t kIconStrip = 24;
constexpr uint32_t kWhite = 0xFFFFFFFF;

int32_t mul(int32_t a, int32_t b) { return int32_t(uint32_t(a) * uint32_t(b)); }

// The heights of a left row and a right row (the right column starts five
// rows lower).
struct Ends {
    int32_t left, right;
};
Ends heights(const uint8_t* rdram, uint32_t constants, int32_t left_row, int32_t right_row) {
    const double offset = f64(rdram, constants), scale = f64(rdram, constants + 8);
    return {trunc_w_d((double(left_row) - offset) * scale), trunc_w_d((double(right_row - 5) - offset) * scale)};
}

uint32_t entry(int32_t i) { return kConnectors + 8 * uint32_t(i); }

} // namespace

// a0 cell, a1 object (its alpha).
GAME_FUNC(ovl_c, 80138288, 0xAA0) {
    const uint32_t cell = U32(ctx->r4), object = U32(ctx->r5);
    const int32_t selected = s32(rdram, kSelected);
    const Frame f = open_frame(rdram, ctx, cell);
    Out out{rdram, f.cell()};
    const auto finish = [&] { close_frame(rdram, ctx, f, cell); };
    if (selected < 0) return finish();
    out.put(0xFC51C6A3, 0x448E7F3F);
    out.put(kPrimColor, u8(rdram, object + object::kAlpha));
    out.put(kEnvColor, kWhite);
    for (int32_t i = 0; i < 10; ++i) {
        if (i == s32(rdram, kSelected)) continue;
        const int32_t l = s8(rdram, entry(i) + 6), r = s8(rdram, entry(i) + 7);
        if (l < 0 || r < 0 || !out.room(24, 6)) continue;
        const Ends h = heights(rdram, kLineHeights, l, r);
        const uint32_t v = pool(rdram);
        load_vertices(out, ctx, 6, 0, v);
        for (int32_t k = 0; k < 3; ++k) {
            const uint32_t c = k == 1 ? 0xC0C0C0FF : 0x40404040;
            const uint32_t at = v + 32 * uint32_t(k);
            position(rdram, at, -26, h.left - 3 + 3 * k);
            colour(rdram, at, c);
            position(rdram, at + 16, 26, h.right - 3 + 3 * k);
            colour(rdram, at + 16, c);
        }
        advance_pool(rdram, 6);
        out.put(slot_quad(0));
        out.put(quad_words(2, 3, 5, 4));
    }

    const uint32_t e = entry(selected);
    if (s8(rdram, e + 5) < 0 || s8(rdram, e + 4) < 0) return finish();
    out.put(kCombineShade0, kCombineShade1);
    const int32_t mode = s32(rdram, kMode);
    Ends h = heights(rdram, kSelectedHeights, s8(rdram, e + 5), s8(rdram, e + 4));
    if (mode == 3) {
        const int32_t p = s32(rdram, kProgress);
        const int32_t thick = div_s32(mul(3, p), 256), inset = 26 - div_s32(mul(26, p), 256);
        const int32_t middle = div_s32(int32_t(uint32_t(h.left) + uint32_t(h.right)), 2);
        const int32_t ml = h.left + div_s32(mul(middle - h.left, p), 256);
        const int32_t mr = h.right + div_s32(mul(middle - h.right, p), 256);
        if (out.room(24, 8)) {
            const uint32_t v = pool(rdram);
            load_vertices(out, ctx, 8, 0, v);
            const int32_t at[8][2] = {{-26, h.left - thick}, {-inset, ml - thick}, {-26, h.left + thick},
                                      {-inset, ml + thick},  {inset, mr - thick},  {26, h.right - thick},
                                      {inset, mr + thick},   {26, h.right + thick}};
            for (uint32_t k = 0; k < 8; ++k) {
                position(rdram, v + 16 * k, at[k][0], at[k][1]);
                colour(rdram, v + 16 * k, kWhite);
            }
            advance_pool(rdram, 8);
            out.put(slot_quad(0));
            out.put(slot_quad(4));
        }
    } else if (out.room(16, 4)) {
        const uint32_t v = pool(rdram);
        load_vertices(out, ctx, 4, 0, v);
        position(rdram, v, -26, h.left - 3);
        position(rdram, v + 16, 26, h.right - 3);
        position(rdram, v + 32, -26, h.left + 3);
        position(rdram, v + 48, 26, h.right + 3);
        for (uint32_t k = 0; k < 4; ++k) colour(rdram, v + 16 * k, kWhite);
        advance_pool(rdram, 4);
        out.put(slot_quad(0));
    }

    uint32_t marked = e;
    if (mode == 3) {
        marked = e - 8;
        h = heights(rdram, kMarkerHeights, s8(rdram, marked + 5), s8(rdram, marked + 4));
    }
    out.put(kPipeSync, 0);
    out.put(kCombineTexture0, kCombineTexture1);
    if (mode == 3 && selected == 0) return finish();
    const int32_t kind = s8(rdram, marked + 3);
    if (kind != 0) {
        if (load_image(rdram, ctx, f.cell(), kIconStrip) == 0) return finish();
        if (mode == 2) out.put(kPrimColor, u8(rdram, kProgressByte));
        const int32_t left_row = kind == 3 ? 48 : kind == 1 ? 16 : 32;
        const int32_t right_row = kind == 3 ? 48 : kind == 1 ? 32 : 16;
        if (out.room(24, 8)) {
            const uint32_t v = pool(rdram);
            load_vertices(out, ctx, 8, 0, v);
            corners(rdram, v, {-26, -10, h.left - 8, h.left + 8});
            corner_texels(rdram, v, 0, 480, 32 * left_row, 32 * left_row + 480);
            corners(rdram, v + 64, {10, 26, h.right - 8, h.right + 8});
            corner_texels(rdram, v + 64, 0, 480, 32 * right_row, 32 * right_row + 480);
            advance_pool(rdram, 8);
            out.put(slot_quad(0));
            out.put(slot_quad(4));
        }
    } else {
        if (load_image(rdram, ctx, f.cell(), u16(rdram, kSingleIcon)) == 0) return finish();
        const int32_t c = div_s32(int32_t(uint32_t(h.left) + uint32_t(h.right)), 2);
        texel_quad(out, ctx, {-12, 12, c - 12, c + 12}, 0, 992, 0, 992);
    }
    finish();
}
