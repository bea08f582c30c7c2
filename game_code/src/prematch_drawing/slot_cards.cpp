// Pre-match overlay (ovl_c): slot cards. One card shows a slot's frame
// image, a 16 x 16 picture from a band of a picture strip, optionally a
// portrait, and the slot's name, under flag bits for highlight, dimming,
// mirroring and a frame-only form. Kind 0x13 draws the card of one slot
// (with a cursor frame and, in one mode, a scissor band); kind 0x12 draws
// every card of the connector chart at the chart's positions, after the
// chart's lines.
#include "prematch_drawing.hpp"

GAME_DECL(8011DB90);
GAME_DECL_IN(8011BB50, ovl_c);
GAME_DECL_IN(8011DAA8, ovl_c);
GAME_DECL(8012D6D8);
GAME_DECL(8013509C);
GAME_DECL(80135F34);
GAME_DECL(80137AA0);
GAME_DECL(80168D40);
GAME_DECL(8016A0BC);

using namespace game_code::prematch;
using game_code::drawing::stack_arg;
using zarnet_arith::div_s32;

namespace {

constexpr uint32_t kChart = 0x8009D5F0;     // chart record
constexpr uint32_t kChartFlags = kChart + 4; // base chart flags; low byte the mirror threshold
constexpr uint32_t kChartAlpha = kChart + 0x0C;
constexpr uint32_t kConnectorMode = 0x8009D600;
constexpr uint32_t kSelected = 0x8009D60C;
constexpr uint32_t kConnectors = 0x800A3180; // 8-byte entries
constexpr uint32_t kEntryCount = 0x800A4170; // signed halfword
constexpr uint32_t kHighlight0 = 0x800A4174, kHighlight1 = 0x800A4176;
constexpr uint32_t kScissorSwitch = 0x800A417E;
constexpr uint32_t kDrawnCards = 0x801760F0;
constexpr uint32_t kChartLayout = 0x8016C248; // word
constexpr uint32_t kLocalNames = 0x800A342A;  // 24-byte names by the byte at 0x800A43EC + slot
constexpr uint32_t kLocalIndex = 0x800A43EC;
constexpr uint32_t kScissor = 0xED000000;
constexpr uint32_t kFullScreen = 0x007803C0;

constexpr uint32_t kHighlighted = 0x100, kDimmedName = 0x200, kDark = 0x400, kFrameOnly = 0x800;
constexpr uint32_t kPortrait = 0x40, kMirrored = 0x80, kNoPicture = 0x10;

bool highlighted(const uint8_t* rdram, int32_t slot) {
    return slot == s16(rdram, kHighlight0) || slot == s16(rdram, kHighlight1);
}

uint32_t connector(int32_t i) { return kConnectors + 8 * uint32_t(i); }

} // namespace

// a0 cell, a1 object, a2 card layout, a3 card flags, stack +0x10 frame
// image (0 none), +0x14 picture strip, +0x18 x offset, +0x1C y offset,
// +0x20 nonzero for the alternate rows of the frame.
GAME_FUNC(ovl_c, 80135F34, 0x60C) {
    const uint32_t cell = U32(ctx->r4), object = U32(ctx->r5), layout = U32(ctx->r6), flags = U32(ctx->r7);
    const uint32_t frame = uint32_t(stack_arg(rdram, ctx, 0)), strip = uint32_t(stack_arg(rdram, ctx, 1));
    const int32_t xo = stack_arg(rdram, ctx, 2), yo = stack_arg(rdram, ctx, 3);
    const bool alternate = stack_arg(rdram, ctx, 4) != 0;
    const uint32_t slot = flags & 0x0F, alpha = u8(rdram, object + object::kAlpha);
    const auto half = [&](uint32_t o) { return int32_t(s16(rdram, layout + o)); };
    const Frame f = open_frame(rdram, ctx, cell);
    Out out{rdram, f.cell()};
    const auto set_x = [&](uint32_t a, uint32_t b) {
        put32(rdram, f.x(), uint32_t(half(a) + xo));
        put32(rdram, f.x() + 4, uint32_t(half(b) + xo));
    };
    const auto set_y = [&](uint32_t a, uint32_t b) {
        put32(rdram, f.y(), uint32_t(half(a) + yo));
        put32(rdram, f.y() + 4, uint32_t(half(b) + yo));
    };
    const auto wobble = [&] { shift(rdram, ctx, s16(rdram, kHighlightPhase), f.x(), f.y()); };

    set_x(0x00, 0x18);
    if (alternate) {
        set_y(0x12, 0x1A);
    } else {
        set_y(0x02, 0x0A);
    }
    if (flags & kHighlighted) wobble();
    if (frame != 0) {
        args(ctx, f.cell(), frame, f.x(), f.y());
        GAME_CALL(8013509C);
    }
    if (flags & kFrameOnly) {
        close_frame(rdram, ctx, f, cell);
        return;
    }
    if (flags & kHighlighted) {
        args(ctx, f.cell(), object, f.x(), f.y());
        stack_words(rdram, ctx, {0, 1});
        GAME_CALL(8012D6D8);
    }
    if (flags & kDark) out.put(kPrimColor, 0x40404000 | alpha);
    set_y(0x02, 0x0A);
    if (!(flags & kNoPicture) && load_band(rdram, ctx, f.cell(), int32_t(16 * slot), 16, strip) != 0) {
        if (flags & kMirrored) {
            set_x(0x10, 0x18);
        } else {
            set_x(0x00, 0x08);
        }
        if (out.room(16, 4)) {
            // The strip's band stands on its side.
            const uint32_t v = pool(rdram);
            load_vertices(out, ctx, 4, 0, v);
            corners(rdram, v, read_pairs(rdram, f.x(), f.y()));
            texel(rdram, v, 480, 0);
            texel(rdram, v + 16, 480, 480);
            texel(rdram, v + 32, 0, 0);
            texel(rdram, v + 48, 0, 480);
            advance_pool(rdram, 4);
            out.put(slot_quad(0));
        }
    }
    if ((flags & kPortrait) && !(flags & kNoPicture)) {
        const int32_t row = s8(rdram, object + object::kRow);
        if (load_band(rdram, ctx, f.cell(), 16 * row, 32, 96) != 0) {
            if (u8(rdram, object + object::kKindLow) & 0x80) {
                set_x(0x20, 0x08);
            } else {
                set_x(0x10, 0x28);
            }
            if (flags & kHighlighted) wobble();
            texel_quad(out, ctx, read_pairs(rdram, f.x(), f.y()), 0, 992, 0, 480);
            set_y(0x02, 0x0A);
        }
    }
    if (flags & kPortrait) {
        set_x(0x08, 0x10);
    } else if (flags & kMirrored) {
        set_x(0x00, 0x10);
    } else {
        set_x(0x08, 0x18);
    }
    if (flags & kDimmedName) out.put(kPrimColor, 0x80808000 | alpha);

    uint32_t style = 0x30, text;
    GAME_CALL_IN(8011BB50, ovl_c);
    const uint32_t mode = U32(ctx->r2);
    if (mode == 7) {
        text = kLocalNames + 24 * u8(rdram, kLocalIndex + slot);
    } else if (mode != 6 || slot < 10) {
        args(ctx, slot);
        GAME_CALL_IN(8011DAA8, ovl_c);
        text = U32(ctx->r2);
        args(ctx, slot << ((u16(rdram, kGameState) >> 5) & 1));
        GAME_CALL(8011DB90);
        if (U32(ctx->r2) & 0x10) style |= 0x400;
    } else {
        text = text_of(rdram, ctx, 0xF149);
    }
    if (const uint32_t record = cached_record(rdram, ctx, text, style); record != 0) {
        text_block(rdram, ctx, f.cell());
        int32_t w = s16(rdram, record + 0x10);
        if (w > 95) {
            w = 96;
        } else {
            Box b = read_pairs(rdram, f.x(), f.y());
            centre_shrink(b, w, 96);
            write_pairs(rdram, f.x(), f.y(), b);
        }
        texture_quad(rdram, ctx, f.cell(), record, f.x(), f.y(), 4, w);
    }
    close_frame(rdram, ctx, f, cell);
}

namespace {

void card(uint8_t* rdram, zarnet_context* ctx, uint32_t cell, uint32_t object, uint32_t layout, uint32_t flags,
          uint32_t frame, uint32_t strip, int32_t xo, int32_t yo, int32_t alternate) {
    args(ctx, cell, object, layout, flags);
    stack_words(rdram, ctx, {frame, strip, uint32_t(xo), uint32_t(yo), uint32_t(alternate)});
    GAME_CALL(80135F34);
}

} // namespace

// Kind 0x13: a0 cell, a1 object: the card of slot (kind & 15). In card
// mode 1 an object with +0x62 set draws nothing and its cell is not
// stored.
GAME_FUNC(ovl_c, 80136540, 0x3C8) {
    constexpr uint32_t kSize = 0x58, kCopy = 0x48;
    const uint32_t cell = U32(ctx->r4), object = U32(ctx->r5);
    const uint32_t kind = u16(rdram, object + object::kKind), slot = kind & 0x0F;
    const uint32_t alpha = u8(rdram, object + object::kAlpha);
    const Frame f = open_frame(rdram, ctx, cell, kSize);
    Out out{rdram, f.cell()};
    out.put(kPipeSync, 0);
    out.put(kPrimColor, alpha);
    out.put(kCombineTexture0, kCombineTexture1);
    uint32_t flags = kind & 0xFF;
    if (highlighted(rdram, int32_t(slot))) flags |= kHighlighted;
    uint32_t strip = 94, frame = (kind & 1) ? 55 : 57;
    int32_t alternate = 0;
    const int32_t mode = s32(rdram, kChart);
    const bool large = mode == 2 && slot >= 10;
    if (mode == 2) {
        strip = 95;
        frame = slot >= 10 ? 53 : slot >= 5 ? 55 : 57;
    } else if (mode == 1) {
        if (u16(rdram, object + object::kValue) != 0) {
            ctx->r31 = S32(u32(rdram, f.sp + kSize - 4));
            pop_frame(ctx, kSize);
            return;
        }
        if (u16(rdram, kScissorSwitch) != 0) {
            out.put(kPipeSync, 0);
            out.put(0xED000128, 0x00780304);
            alternate = -1;
        } else {
            alternate = 1;
        }
    }
    if ((flags & kHighlighted) && (large || ((kind >> 4) & 3) == 2)) {
        uint32_t c = 0x8119;
        if (!large && (kind & 0x40)) c = (kind & 0x80) ? 0x811A : 0x811B;
        const uint32_t copy = f.sp + kCopy;
        put32(rdram, copy, u32(rdram, f.cell()));
        if (load_image(rdram, ctx, copy, u16(rdram, kFrameImage)) != 0) {
            frame_rect(rdram, c & 0xFF, f.rect());
            frame_grid(rdram, ctx, copy, f.rect(), s16(rdram, kHighlightPhase));
            Out{rdram, copy}.call(kFrameList);
            put32(rdram, f.cell(), u32(rdram, copy));
        }
    }
    card(rdram, ctx, f.cell(), object, layout_of(rdram, object), flags, frame, strip, 0, 0, alternate);
    if (alternate == -1) {
        out.put(kPipeSync, 0);
        out.put(kScissor, kFullScreen);
    }
    close_frame(rdram, ctx, f, cell);
}

// a0 cell, a1 object, a2 two signed halfwords {x offset, y offset}, a3
// slot n, stack +0x10 chart flags: the chart's card of slot n, highlighted
// only while no card of the slot was drawn in this frame yet, mirrored at
// or above the threshold in the flags' low byte.
GAME_FUNC(ovl_c, 80137AA0, 0x180) {
    const uint32_t cell = U32(ctx->r4), object = U32(ctx->r5), offsets = U32(ctx->r6);
    const int32_t n = int32_t(U32(ctx->r7));
    const uint32_t g = uint32_t(stack_arg(rdram, ctx, 0));
    if (n < 0 || (g & kFrameOnly)) return;
    const Frame f = open_frame(rdram, ctx, cell);
    Out{rdram, f.cell()}.put(kPrimColor, u8(rdram, object + object::kAlpha));
    uint32_t flags = (uint32_t(n) & 0x0F) | (g & 0x600);
    const bool drawn = (u32(rdram, kDrawnCards) >> (uint32_t(n) & 31)) & 1;
    if ((g & kHighlighted) && !drawn && highlighted(rdram, n)) flags |= kHighlighted;
    if (uint32_t(n) >= (g & 0xFF)) flags |= kMirrored;
    card(rdram, ctx, f.cell(), object, u32(rdram, kChartLayout), flags, (n & 1) ? 55 : 57, 94,
         s16(rdram, offsets), s16(rdram, offsets + 2), 0);
    close_frame(rdram, ctx, f, cell);
}

// Kind 0x12: a0 cell, a1 object: the chart's lines, then two cards per
// pairing from the last down to the first, an extra card where a
// pairing's two positions differ in x, and the cards of the last entries.
GAME_FUNC(ovl_c, 80137E64, 0x424) {
    const uint32_t cell = U32(ctx->r4), object = U32(ctx->r5);
    const uint32_t alpha = u8(rdram, object + object::kAlpha);
    const int32_t selected = s32(rdram, kConnectorMode) == 1 ? s32(rdram, kSelected) : -1;
    const Frame f = open_frame(rdram, ctx, cell);
    Out out{rdram, f.cell()};
    const uint32_t positions = f.rect(), pair = f.x();
    for (uint32_t i = 0; i < 12; i += 4) put32(rdram, positions + i, 0);
    put32(rdram, kDrawnCards, 0);
    put32(rdram, kChartAlpha, alpha);
    if (out.room(kDrawerBytes)) {
        args(ctx, f.cell(), kPool, kChart);
        GAME_CALL(80168D40);
    }
    out.put(kCombineTexture0, kCombineTexture1);
    uint32_t base = u32(rdram, kChartFlags);
    if (u16(rdram, object + object::kValue) != 0) base |= kFrameOnly;
    const auto place = [&](int32_t i) {
        args(ctx, kChart, uint32_t(int32_t(int8_t(i))), positions);
        GAME_CALL(8016A0BC);
    };
    const auto position = [&](uint32_t k) { return int32_t(s16(rdram, positions + 2 * k)); };
    const auto chart_card = [&](int32_t slot, int32_t xo, int32_t yo, uint32_t flags) {
        put16(rdram, pair, uint16_t(xo));
        put16(rdram, pair + 2, uint16_t(yo));
        args(ctx, f.cell(), object, pair, uint32_t(slot));
        stack_words(rdram, ctx, {flags});
        GAME_CALL(80137AA0);
    };
    const auto slot_of = [&](int32_t i, uint32_t k) { return int32_t(s8(rdram, connector(i) + k)); };
    const auto mark = [&](int32_t i) { return base | (i == selected ? kHighlighted : 0); };

    const int32_t count = s16(rdram, kEntryCount);
    int32_t last_x, last_y, first;
    if (count >= 9) {
        place(count - 4);
        chart_card(slot_of(count - 2, 6), position(4), position(5), mark(count - 2));
        place(count - 3);
        chart_card(slot_of(count - 2, 7), position(4), position(5), mark(count - 2));
        last_x = 0, last_y = 24, first = count - 3;
    } else {
        place(count - 2);
        last_x = position(4), last_y = position(5), first = count - 2;
    }
    chart_card(slot_of(count - 1, 6), last_x, last_y, mark(count - 1));
    for (int32_t i = first; i >= 0 && out.room(8); --i) {
        place(i);
        out.put(kPipeSync, 0);
        out.put(kCombineTexture0, kCombineTexture1);
        const int32_t result = s8(rdram, connector(i) + 3);
        const uint32_t h = mark(i) | (result != 0 ? kDark : 0);
        const uint32_t first_dim = result == 2 ? kDimmedName : 0, second_dim = result == 1 ? kDimmedName : 0;
        const int32_t ax = position(0), ay = position(1), bx = position(2), by = position(3);
        if (ax != bx) {
            if ((ax < 0 && ax < bx) || (ax > 0 && bx < ax)) {
                chart_card(slot_of(i, 6), bx, ay, h | first_dim);
            } else {
                chart_card(slot_of(i, 7), ax, by, h | second_dim);
            }
        }
        chart_card(slot_of(i, 6), ax, ay, h | first_dim);
        chart_card(slot_of(i, 7), bx, by, h | second_dim);
    }
    close_frame(rdram, ctx, f, cell);
}
