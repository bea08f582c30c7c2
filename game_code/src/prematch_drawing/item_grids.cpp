// Pre-match overlay (ovl_c): item lists of kind 0x62. The kind's low byte
// names an entry of the item list table; the object draws an entry card
// (kind 0x623A), a single item (+0x62 = 0) or an item grid: columns of
// eight cells spread by the opening animation, drawn from the farthest to
// the cursor's, the cursor cell last and framed once the grid is open.
//
// A grid's cell count is guest data (up to 65,535); the cells stop when
// the frame's list is full, since nothing more of the frame is kept.
#include "prematch_drawing.hpp"

GAME_DECL(800E9EB8);
GAME_DECL(800FF8BC);
GAME_DECL(8013509C);
GAME_DECL(80134C8C);
GAME_DECL(80134F18);
GAME_DECL(801353A8);

using namespace game_code::prematch;
using game_code::drawing::stack_arg;
using zarnet_arith::div_s32;
using zarnet_arith::trunc_w_d;

namespace {

constexpr uint32_t kItemLists = 0x8016FCEC;  // 10 bytes: {code base, count, -, -, style}
constexpr uint32_t kItemTexts = 0x8016F984;  // {text id, style flags}
constexpr uint32_t kItemStyles = 0x8016A5D0; // {frame image, -, label index}
constexpr uint32_t kLabels = 0x8016A8C0;     // {text id, style flags}
constexpr uint32_t kEntryItems = 0x80119110; // word: halfwords by entry
constexpr uint32_t kGridScale = 0x80175100, kSlotStep = 0x80175108, kColumnStep = 0x80175110;
constexpr uint32_t kCursorRect = 0x8016E1F4; // top, bottom, left, right
constexpr uint32_t kEntryCard = 0x623A;
constexpr uint32_t kMoved = 1, kDimmed = 2, kCursor = 4;

int32_t mul(int32_t a, int32_t b) { return int32_t(uint32_t(a) * uint32_t(b)); }

struct Lists {
    uint8_t* rdram;
    zarnet_context* ctx;
    uint32_t object, cell, alpha, bright;
    int32_t direction;

    void tint() const {
        if (bright != 0) Out{rdram, cell}.put(kPrimColor, grey_colour(bright) | alpha);
    }
    void untint() const {
        if (bright != 0) Out{rdram, cell}.put(kPrimColor, alpha);
    }
    uint32_t frame(uint32_t rect, uint32_t style, int32_t d) const {
        args(ctx, cell, object, rect, style);
        stack_words(rdram, ctx, {uint32_t(d)});
        GAME_CALL(80134F18);
        return U32(ctx->r2);
    }
    void label(uint32_t rect, uint32_t key, uint32_t flags, int32_t d) const {
        args(ctx, cell, object, rect, key);
        stack_words(rdram, ctx, {flags, uint32_t(d)});
        GAME_CALL(80134C8C);
    }
    // The label of an item style.
    void style_label(uint32_t rect, uint32_t style) const {
        const uint32_t index = u8(rdram, kItemStyles + 4 * style + 3);
        label(rect, text_of(rdram, ctx, u16(rdram, kLabels + 4 * index)), u16(rdram, kLabels + 4 * index + 2), 0);
    }
    uint32_t entry_text(uint32_t entry, uint32_t item) const {
        args(ctx, entry, item);
        GAME_CALL(800FF8BC);
        return U32(ctx->r2);
    }
};

} // namespace

// a0 cell, a1 object.
GAME_FUNC(ovl_c, 80135694, 0x668) {
    const uint32_t cell = U32(ctx->r4), object = U32(ctx->r5);
    const uint32_t kind = u16(rdram, object + object::kKind);
    const uint32_t entry = kItemLists + 10 * (kind & 0xFF);
    const uint32_t base = u16(rdram, entry), count = u16(rdram, entry + 2), style = u16(rdram, entry + 8) & 0xFF;
    const uint32_t layout = layout_of(rdram, object), value = u16(rdram, object + object::kValue);
    const Frame f = open_frame(rdram, ctx, cell);
    const Lists l{rdram, ctx, object, f.cell(), u8(rdram, object + object::kAlpha), u8(rdram, object + object::kGrey),
                  s16(rdram, object + object::kDirection)};
    Out out{rdram, f.cell()};
    const uint32_t rect = layout + ((kind >= 0x6236 && kind <= 0x6239) ? 0x30 : 0x10);
    if (kind == kEntryCard) {
        l.tint();
        l.frame(layout + 0x70, style, l.direction);
        l.untint();
        l.label(layout + 0x50, l.entry_text(value, 0xFFFFFFFF), 0x30, l.direction);
        const uint32_t item = u16(rdram, u32(rdram, kEntryItems) + 2 * value) & 0xFFF;
        l.label(layout + 0x60, l.entry_text(value, item), 0x30, l.direction);
        l.style_label(layout + 0x70, style);
    } else if (value == 0) {
        l.tint();
        l.frame(rect, style, l.direction);
        l.untint();
        l.style_label(rect, style);
        const uint32_t text = kItemTexts + 4 * (uint32_t(int32_t(s8(rdram, object + object::kFirst))) + base);
        l.label(layout, text_of(rdram, ctx, u16(rdram, text)), u16(rdram, text + 2), l.direction);
    } else {
        out.put(kPrimColor, 0x80808000 | l.alpha);
        const uint32_t frame = l.frame(rect, style, 0);
        out.put(kPrimColor, l.alpha);
        const int32_t a = s16(rdram, object + object::kPhase);
        const int32_t s = a < 0 ? -a : 127 - a;
        const int32_t cursor = s8(rdram, object + object::kRow), chosen = s8(rdram, object + object::kFirst);
        const int32_t j = cursor / 8, k = cursor % 8, columns = (int32_t(count) + 7) / 8;
        const double scale = f64(rdram, kGridScale), slot_step = f64(rdram, kSlotStep) * s,
                     column_step = f64(rdram, kColumnStep) * s;
        for (int32_t i = 2 * columns; i >= 1 && out.room(8); --i) {
            const int32_t column = (i % 2 == 0) ? j + i / 2 : j - (i - 1) / 2;
            if (column < 0 || column >= columns) continue;
            for (int32_t e = 16; e >= 1; --e) {
                const int32_t slot = (e % 2 == 0) ? k + e / 2 : k - (e - 1) / 2;
                if (slot < 0 || slot >= 8) continue;
                const int32_t q = 8 * column + slot;
                if (q >= int32_t(count)) continue;
                const int32_t dy = trunc_w_d((slot * slot_step) * scale);
                const int32_t dx = trunc_w_d((column * column_step) * scale);
                uint32_t flags = 0;
                if (q == chosen) flags |= kMoved;
                if (q != cursor) flags |= kDimmed;
                if (s == 127 && q == cursor) flags |= kCursor;
                args(ctx, f.cell(), layout, object, 2 * ((uint32_t(q) + base) & 0xFF));
                stack_words(rdram, ctx, {frame, uint32_t(dy), uint32_t(dx), flags});
                GAME_CALL(801353A8);
            }
        }
        l.style_label(rect, style);
    }
    close_frame(rdram, ctx, f, cell);
}

// One grid cell: a0 cell, a1 layout record, a2 object, a3 2 x item code,
// stack +0x10 frame image, +0x14 y offset, +0x18 x offset, +0x1C flags
// (1 moved by the direction index, 2 dimmed, 4 the cursor frame).
GAME_FUNC(ovl_c, 801353A8, 0x2EC) {
    const uint32_t cell = U32(ctx->r4), layout = U32(ctx->r5), object = U32(ctx->r6), code = U32(ctx->r7) / 2;
    const uint32_t frame = uint32_t(stack_arg(rdram, ctx, 0));
    const int32_t dy = stack_arg(rdram, ctx, 1), dx = stack_arg(rdram, ctx, 2);
    const uint32_t flags = uint32_t(stack_arg(rdram, ctx, 3));
    const uint32_t alpha = u8(rdram, object + object::kAlpha);
    const int32_t direction = s16(rdram, object + object::kDirection);
    const Frame f = open_frame(rdram, ctx, cell);
    Out out{rdram, f.cell()};
    if (flags & kCursor) {
        const uint32_t before = u32(rdram, f.cell());
        if (load_image(rdram, ctx, f.cell(), u16(rdram, kFrameImage)) != 0) {
            for (uint32_t i = 0; i < 4; ++i) {
                const int32_t o = i < 2 ? dy : dx;
                put32(rdram, f.rect() + 4 * i, uint32_t(s16(rdram, kCursorRect + 2 * i) + o));
            }
            frame_grid(rdram, ctx, f.cell(), f.rect(), direction);
            out.call(kFrameList);
        } else {
            put32(rdram, f.cell(), before);
        }
    }
    const uint32_t text = kItemTexts + 4 * code;
    const uint32_t image = text_image(rdram, ctx, u16(rdram, text), (u16(rdram, text + 2) & 0x7FFE) | 0x8000);
    if (image != 0) {
        const int32_t w = div_s32(mul(24, s16(rdram, layout + 0x0C)), 14);
        write_pairs(rdram, f.x(), f.y(),
                    {s16(rdram, layout + 0x00) + dx, s16(rdram, layout + 0x08) + dx, s16(rdram, layout + 0x02) + dy,
                     s16(rdram, layout + 0x0A) + dy});
        if (flags & kMoved) shift(rdram, ctx, direction, f.x(), f.y());
        if (flags & kDimmed) out.put(kPrimColor, 0x80808000 | alpha);
        args(ctx, f.cell(), frame, f.x(), f.y());
        GAME_CALL(8013509C);
        if (flags & kDimmed) out.put(kPrimColor, alpha);
        text_block(rdram, ctx, f.cell());
        const int32_t n = s16(rdram, image + 0x10);
        int32_t least = w;
        if (w != 0 && w > n) {
            Box b = read_pairs(rdram, f.x(), f.y());
            least = centre_shrink(b, n, w);
            write_pairs(rdram, f.x(), f.y(), b);
        }
        texture_quad(rdram, ctx, f.cell(), image, f.x(), f.y(), 0, least);
    }
    close_frame(rdram, ctx, f, cell);
}
