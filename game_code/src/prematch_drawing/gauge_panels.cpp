// Pre-match overlay (ovl_c): the gauge panels of kinds 0x66 and 0x67 (a
// panel image with one or two images whose drawn width follows the width
// stored in the image, shrunk toward the right edge or the centre) and the
// slot card of kind 0x68 (one record of the slot table as a small panel or
// as a card of four content boxes).
#include "prematch_drawing.hpp"

GAME_DECL(801270A0);
GAME_DECL(80139290);

using namespace game_code::prematch;
using zarnet_arith::div_s32;

namespace {

constexpr uint32_t kPlayerName = 0x800A3410;    // name text of kind 0x66
constexpr uint32_t kEntryNames = 0x800A342A;    // 24-byte name texts by entry index
constexpr uint32_t kSelection = 0x800A35AC;     // word: slot number and highlight bits
constexpr uint32_t kEntryGroups = 0x800A43DC;   // byte by entry index
constexpr uint32_t kSlotGroups = 0x8016E420;    // byte by slot number
constexpr uint32_t kMarkedEntries = 0x800A4174; // two signed halfwords
constexpr uint32_t kGroupTexts = 0x8016E400;    // halfword text id by group
constexpr uint32_t kSlotTable = 0x80176400;     // 34-byte slot records
constexpr uint32_t kSlotSize = 34;

struct Layout {
    const uint8_t* rdram;
    uint32_t at;
    int32_t operator()(uint32_t o) const { return s16(rdram, at + o); }
};

// The image over the box at its drawn width against `capacity` texels: the
// left edge moves toward the right one when the image is narrower.
int32_t right_fitted(uint8_t* rdram, uint32_t image, Box& b, int32_t capacity) {
    if (capacity == 0) return 0;
    const int32_t c = s16(rdram, image + 0x10);
    return c < capacity ? right_shrink(b, c, capacity) : capacity;
}

void draw_image(uint8_t* rdram, zarnet_context* ctx, const Frame& f, uint32_t image, const Box& b, int32_t min_width) {
    write_pairs(rdram, f.x(), f.y(), b);
    texture_quad(rdram, ctx, f.cell(), image, f.x(), f.y(), 0, min_width);
}

} // namespace

// Kind 0x6600, a0 cell, a1 object: panel 55, the image of text 0xF1C1 and
// the player's name at its width against the layout's capacity.
GAME_FUNC(ovl_c, 80138D28, 0x1A8) {
    const uint32_t cell = U32(ctx->r4), object = U32(ctx->r5);
    const Layout l{rdram, layout_of(rdram, object)};
    const Frame f = open_frame(rdram, ctx, cell);
    write_pairs(rdram, f.x(), f.y(), {l(0x00), l(0x10), l(0x02), l(0x12)});
    whole_image(rdram, ctx, f.cell(), 55, f.x(), f.y());
    text_block(rdram, ctx, f.cell());
    if (const uint32_t a = text_image(rdram, ctx, 0xF1C1, 48); a != 0) {
        draw_image(rdram, ctx, f, a, {l(0x08), l(0x10), l(0x02), l(0x12)}, 64);
    }
    if (const uint32_t b = cached_record(rdram, ctx, kPlayerName, 0x8030); b != 0) {
        Box box{l(0x00), l(0x08), l(0x02), l(0x12)};
        const int32_t n = right_fitted(rdram, b, box, l(0x0C));
        draw_image(rdram, ctx, f, b, box, n);
    }
    close_frame(rdram, ctx, f, cell);
}

// Kind 0x6700, a0 cell, a1 object of entry n (+0x61): panel 56 when the
// entry is highlighted by the selection word, else 58 or 57; the entry's
// group name or numbered label, then its name, shrunk about the centre.
GAME_FUNC(ovl_c, 80138ED0, 0x3C0) {
    const uint32_t cell = U32(ctx->r4), object = U32(ctx->r5);
    const Layout l{rdram, layout_of(rdram, object)};
    const uint32_t n = u8(rdram, object + object::kKindLow), w = u32(rdram, kSelection);
    const uint32_t alpha = u8(rdram, object + object::kAlpha), grey = u8(rdram, object + object::kGrey);
    const Frame f = open_frame(rdram, ctx, cell);
    Out out{rdram, f.cell()};
    uint32_t panel = 57;
    bool highlighted = false;
    if (w >= 16) {
        const auto marked = [&](uint32_t k) { return int32_t(n) == s16(rdram, kMarkedEntries + 2 * k); };
        if ((w & 0x10) != 0 && u8(rdram, kEntryGroups + n) == u8(rdram, kSlotGroups + (w & 0xF))) {
            highlighted = true;
        } else if ((w & 0x40) != 0 && (marked(0) || marked(1))) {
            highlighted = true;
        } else {
            panel = (u16(rdram, object + 0x4A) & 8) != 0 ? 58 : 57;
        }
    }
    if (highlighted) {
        panel = 56;
        out.put(kPrimColor, alpha);
    } else {
        out.put(kPrimColor, grey_colour(grey) | alpha);
    }
    write_pairs(rdram, f.x(), f.y(), {l(0x00), l(0x10), l(0x02), l(0x12)});
    shift(rdram, ctx, s16(rdram, object + object::kDirection), f.x(), f.y());
    whole_image(rdram, ctx, f.cell(), panel, f.x(), f.y());
    if (panel == 57) out.put(kPrimColor, alpha);
    text_block(rdram, ctx, f.cell());

    uint32_t name = 0;
    if (w != 0) {
        name = text_of(rdram, ctx, u16(rdram, kGroupTexts + 2 * u8(rdram, kEntryGroups + n)));
    } else {
        args(ctx, n);
        GAME_CALL(801270A0);
        name = U32(ctx->r2);
    }
    if (const uint32_t a = cached_record(rdram, ctx, name, 48); a != 0) {
        Box box{l(0x00), l(0x08), l(0x02), l(0x12)};
        draw_image(rdram, ctx, f, a, box, right_fitted(rdram, a, box, 32));
    }
    if (const uint32_t b = cached_record(rdram, ctx, kEntryNames + 24 * n, 48); b != 0) {
        Box box{l(0x08), l(0x10), l(0x02), l(0x12)};
        draw_image(rdram, ctx, f, b, box, centred_in(box, s16(rdram, b + 0x10), l(0x0C)));
    }
    out.put(kPipeSync, 0);
    close_frame(rdram, ctx, f, cell);
}

// Kind 0x6800, a0 cell, a1 object of slot s (kind bits 0-1): with kind bit
// 7 a panel with the slot's name; else a card (shifted by the direction
// index) with its four contents, or with one caption when the slot has no
// name.
GAME_FUNC(ovl_c, 8013FE10, 0x440) {
    const uint32_t cell = U32(ctx->r4), object = U32(ctx->r5);
    const Layout l{rdram, layout_of(rdram, object)};
    const uint32_t kind = u16(rdram, object + object::kKind), s = kind & 3;
    const uint32_t alpha = u8(rdram, object + object::kAlpha), grey = u8(rdram, object + object::kGrey);
    const Frame f = open_frame(rdram, ctx, cell);
    Out out{rdram, f.cell()};
    const auto content = [&](uint32_t k) {
        args(ctx, k, s);
        GAME_CALL(80139290);
        return U32(ctx->r2);
    };
    out.put(kPipeSync, 0);
    out.put(kCombineTexture0, kCombineTexture1);
    if ((kind & 0x80) != 0) {
        write_pairs(rdram, f.x(), f.y(), {l(0x10), l(0x18), l(0x12), l(0x1A)});
        whole_image(rdram, ctx, f.cell(), 51, f.x(), f.y());
        if (const uint32_t image = cached_record(rdram, ctx, content(0x510D), 0x30); image != 0) {
            draw_image(rdram, ctx, f, image, {l(0x00), l(0x08), l(0x02), l(0x0A)}, 80);
        }
        close_frame(rdram, ctx, f, cell);
        return;
    }
    out.put(kPrimColor, grey_colour(grey) | alpha);
    write_pairs(rdram, f.x(), f.y(), {l(0x00), l(0x08), l(0x02), l(0x0A)});
    shift(rdram, ctx, s16(rdram, object + object::kDirection), f.x(), f.y());
    const bool named = u8(rdram, kSlotTable + kSlotSize * s) != 0;
    whole_image(rdram, ctx, f.cell(), named ? 28 : 39, f.x(), f.y());
    out.put(kPrimColor, alpha);
    text_block(rdram, ctx, f.cell());
    if (named) {
        for (uint32_t i = 0; i < 4; ++i) {
            const uint32_t image = cached_record(rdram, ctx, content(0x510D + i), 0x8030);
            if (image == 0) continue;
            const uint32_t e = 16 * i;
            draw_image(rdram, ctx, f, image, {l(e + 0x10), l(e + 0x18) - 4, l(e + 0x12), l(e + 0x1A)}, l(e + 0x1C));
        }
    } else if (const uint32_t image = text_image(rdram, ctx, 0xF18C, 0x8030); image != 0) {
        Box box{l(0x60), l(0x68), l(0x62), l(0x6A)};
        draw_image(rdram, ctx, f, image, box, centred_in(box, s16(rdram, image + 0x10), 128));
    }
    close_frame(rdram, ctx, f, cell);
}
