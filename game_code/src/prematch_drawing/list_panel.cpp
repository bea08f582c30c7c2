// Pre-match overlay (ovl_c): the ten-row list panel of kind 0x64. The low
// two bits of the kind choose one of four lists; an active list draws a
// textured panel, its picture band, a highlight bar on the selected row and
// ten rows described by 16-bit row codes (a single text, or a label and an
// item); an inactive list only a dim panel.
#include "prematch_drawing.hpp"

using namespace game_code::prematch;

namespace {

constexpr uint32_t kActiveLists = 0x801041AC;  // word
constexpr uint32_t kPanelImages = 0x8016A5AC;  // halfword per list
constexpr uint32_t kRowCodes = 0x80178FD8;     // ten halfwords per list, 32 bytes apart
constexpr uint32_t kLabelTexts = 0x8016E3CC;   // halfword by code >> 4
constexpr uint32_t kItemTexts = 0x8016E3E0;    // halfword by code & 15
constexpr uint32_t kItemStyles = 0x8016E3F0;   // halfword by code & 15
constexpr uint32_t kWhite = 0xFFFFFFFF, kBlack = 0x000000FF;

} // namespace

// a0 cell, a1 object.
GAME_FUNC(ovl_c, 801344E8, 0x7A4) {
    const uint32_t cell = U32(ctx->r4), object = U32(ctx->r5);
    const uint32_t list = u16(rdram, object + object::kKind) & 3;
    const int32_t selected = u16(rdram, object + object::kValue) & 15;
    const uint32_t alpha = u8(rdram, object + object::kAlpha);
    const uint32_t layout = layout_of(rdram, object);
    const auto half = [&](uint32_t o) { return int32_t(s16(rdram, layout + o)); };
    const Frame f = open_frame(rdram, ctx, cell);
    Out out{rdram, f.cell()};
    const auto box = [&](uint32_t x0, uint32_t x1, uint32_t y0, uint32_t y1, int32_t dy) {
        write_pairs(rdram, f.x(), f.y(), {half(x0), half(x1), half(y0) + dy, half(y1) + dy});
    };
    const auto highlight = [&] { shift(rdram, ctx, s16(rdram, kHighlightPhase), f.x(), f.y()); };

    out.put(kPipeSync, 0);
    if (out.room(8, 4)) {
        const uint32_t v = pool(rdram);
        load_vertices(out, ctx, 4, 4, v);
        corners(rdram, v, {half(0x20), half(0x38), half(0x22), half(0x3A)});
        corner_texels(rdram, v, 0, 32 * half(0x3C), 0, 32 * half(0x3E));
        colour(rdram, v, kWhite);
        colour(rdram, v + 16, kBlack);
        colour(rdram, v + 32, kBlack);
        colour(rdram, v + 48, kWhite);
        advance_pool(rdram, 4);
    }
    if (int32_t(list) >= s32(rdram, kActiveLists)) {
        out.put(kCombineShade0, kCombineShade1);
        out.put(kPipeSync, 0);
        out.put(kPrimColor, alpha / 4);
        out.put(slot_quad(4));
        close_frame(rdram, ctx, f, cell);
        return;
    }
    out.put(kCombineTexture0, kCombineTexture1);
    if (load_image(rdram, ctx, f.cell(), u16(rdram, kPanelImages + 2 * list)) != 0) {
        out.put(kPipeSync, 0);
        out.put(kPrimColor, alpha / 2);
        out.put(slot_quad(4));
    }
    out.put(kPipeSync, 0);
    out.put(kPrimColor, alpha);
    load_band(rdram, ctx, f.cell(), int32_t(16 * (list + 1)), 16, 25);
    texel_quad(out, ctx, {half(0x00), half(0x18), half(0x02), half(0x1A)}, 0, 32 * half(0x1C), 0, 32 * half(0x1E));

    load_image(rdram, ctx, f.cell(), 90);
    box(0x40, 0x68, 0x42, 0x6A, 12 * selected);
    highlight();
    texel_quad(out, ctx, read_pairs(rdram, f.x(), f.y()), 0, 3072, 0, 512);
    text_block(rdram, ctx, f.cell());

    for (int32_t r = 0; r < 10; ++r) {
        const uint32_t code = u16(rdram, kRowCodes + 32 * list + 2 * uint32_t(r));
        const int32_t dy = 12 * r;
        if (code <= 31) {
            const uint32_t t = text_image(rdram, ctx, u16(rdram, kLabelTexts + 2 * (code >> 4)), 0x8020);
            if (t == 0) continue;
            box(0x40, 0x68, 0x42, 0x6A, dy);
            if (r == selected) highlight();
            int32_t w = s16(rdram, t + 0x10);
            if (w < 120) {
                Box b = read_pairs(rdram, f.x(), f.y());
                centre_shrink(b, w, 120);
                write_pairs(rdram, f.x(), f.y(), b);
            } else {
                w = 120;
            }
            texture_quad(rdram, ctx, f.cell(), t, f.x(), f.y(), 0, w);
        } else {
            const uint32_t style = u16(rdram, kItemStyles + 2 * (code & 15)) | 0x8030;
            if (const uint32_t t = text_image(rdram, ctx, u16(rdram, kLabelTexts + 2 * (code >> 4)), style); t != 0) {
                box(0x40, 0x60, 0x42, 0x62, dy);
                texture_quad(rdram, ctx, f.cell(), t, f.x(), f.y(), 0, 96);
            }
            if (const uint32_t u = text_image(rdram, ctx, u16(rdram, kItemTexts + 2 * (code & 15)), 0x30); u != 0) {
                box(0x48, 0x68, 0x4A, 0x6A, dy);
                if (r == selected) highlight();
                texture_quad(rdram, ctx, f.cell(), u, f.x(), f.y(), 0, 16);
            }
        }
    }
    close_frame(rdram, ctx, f, cell);
}
