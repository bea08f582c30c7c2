// Pre-match overlay (ovl_c): the label routine (a text fitted into a
// rectangle of a layout record, aligned and moved by a direction index),
// the item frame routine (the item style's frame image, or a shaded quad),
// and the draw routines built on them: text labels of the kinds 0xF0-0xF3,
// the item frame of kind 0x06 (its frame drawn by the fan edition's far
// routine on this routine's own frame) and the name plate of kind 0x65.
#include "fan_edition/far_code.hpp"
#include "prematch_drawing.hpp"

GAME_DECL(800F6ADC);
GAME_DECL(8012C980);
GAME_DECL(80134C8C);
GAME_DECL(80134F18);

using namespace game_code::prematch;
using game_code::drawing::stack_arg;
using zarnet_arith::div_s32;
namespace {

// The frame of kind 0x06's routine: the far routine takes its stack word at
// sp+0x10 and the local cell at sp+0x18.
namespace item_frame {
constexpr uint32_t kSize = 0x28;
constexpr uint32_t kCell = 0x18;
constexpr uint32_t kCopy = 0x1C; // the cell of the label
constexpr uint32_t kS2 = 0x20;
constexpr uint32_t kRa = 0x24;
} // namespace item_frame

constexpr uint32_t kItemStyles = 0x8016A5D0; // {frame image, -, label index}
constexpr uint32_t kLabels = 0x8016A8C0;     // {text id, style flags}
constexpr int32_t kFarFrame = -0x3060;       // W - 0x3060: the item frame's far routine

int32_t mul(int32_t a, int32_t b) { return int32_t(uint32_t(a) * uint32_t(b)); }

void label(uint8_t* rdram, zarnet_context* ctx, uint32_t cell, uint32_t object, uint32_t rect, uint32_t key,
           uint32_t flags, int32_t direction) {
    args(ctx, cell, object, rect, key);
    stack_words(rdram, ctx, {flags, uint32_t(direction)});
    GAME_CALL(80134C8C);
}

} // namespace

// a0 cell, a2 rectangle in a layout record, a3 text or resource key, stack
// +0x10 style flags (bit 0 centre, bit 1 right, bit 2 without bit 15
// narrow; bits 4-15 the text's style), +0x14 direction index. A key the
// cache cannot make draws nothing.
GAME_FUNC(ovl_c, 80134C8C, 0x208) {
    const uint32_t cell = U32(ctx->r4), rect = U32(ctx->r6), key = U32(ctx->r7);
    const uint32_t flags = uint32_t(stack_arg(rdram, ctx, 0));
    const int32_t direction = stack_arg(rdram, ctx, 1);
    const uint32_t record = cached_record(rdram, ctx, key, flags & 0xFFF0);
    if (record == 0) return;
    const Frame f = open_frame(rdram, ctx, cell);
    text_block(rdram, ctx, f.cell());
    Box b{s16(rdram, rect + 0x00), s16(rdram, rect + 0x08), s16(rdram, rect + 0x02), s16(rdram, rect + 0x0A)};
    int32_t w = s16(rdram, rect + 0x0C);
    if (w == 0) w = s16(rdram, rect + 0x04);
    if ((flags & 0x8004) == 4) w = div_s32(mul(14, w), 24);
    const int32_t n = s16(rdram, record + 0x10);
    if (w != 0 && w > n) {
        if (flags & 1) {
            w = centre_shrink(b, n, w);
        } else if (flags & 2) {
            const int32_t d = b.right - b.left;
            b.left += d - div_s32(mul(n, d), w);
            w = n;
        }
    }
    write_pairs(rdram, f.x(), f.y(), b);
    shift(rdram, ctx, direction, f.x(), f.y());
    texture_quad(rdram, ctx, f.cell(), record, f.x(), f.y(), 0, w);
    close_frame(rdram, ctx, f, cell);
}

// a0 cell, a2 quad-rect record, a3 style index (low byte), stack +0x10
// direction index: the frame quad of the style's image grown by the
// direction offsets, a shaded quad when the style has no image. v0 = the
// style's image.
GAME_FUNC(ovl_c, 80134F18, 0x184) {
    const uint32_t cell = U32(ctx->r4), rect = U32(ctx->r6), style = U32(ctx->r7) & 0xFF;
    const int32_t direction = stack_arg(rdram, ctx, 0);
    const Frame f = open_frame(rdram, ctx, cell);
    Out out{rdram, f.cell()};
    set_offsets(rdram, ctx, direction, f.x(), f.y());
    const uint32_t frame = u16(rdram, kItemStyles + 4 * style);
    uint32_t image = 0;
    if (frame != 0) {
        out.put(kCombineTexture0, kCombineTexture1);
        image = load_image(rdram, ctx, f.cell(), frame);
    } else {
        out.put(kCombineShade0, kCombineShade1);
    }
    args(ctx, f.cell(), rect, image, f.x());
    stack_words(rdram, ctx, {f.y()});
    GAME_CALL(8012C980);
    out.put(slot_quad(0));
    if (frame == 0) {
        out.put(kPipeSync, 0);
        out.put(kCombineTexture0, kCombineTexture1);
    }
    close_frame(rdram, ctx, f, cell);
    ctx->r2 = S32(frame);
}

// Kinds 0xF0-0xF3: a0 cell, a1 object, a2 layout record, a3 text id, stack
// +0x10 style flags, +0x14 direction index (the dispatcher's arguments).
GAME_FUNC(ovl_c, 80134E94, 0x84) {
    const uint32_t cell = U32(ctx->r4), object = U32(ctx->r5), layout = U32(ctx->r6), id = U32(ctx->r7);
    const uint32_t flags = uint32_t(stack_arg(rdram, ctx, 0));
    const int32_t direction = stack_arg(rdram, ctx, 1);
    const Frame f = open_frame(rdram, ctx, cell);
    label(rdram, ctx, f.cell(), object, layout, text_of(rdram, ctx, id), flags, direction);
    close_frame(rdram, ctx, f, cell);
}

// Kind 0x06: a0 cell, a1 object, a2 kind low byte (the item style). Tinted
// grey for an item record with bit 5 of +0x0F, else by the brightness
// +0x57; the frame through the far routine, which finds the object in s2
// and the local cell at sp+0x18; then the style's label, forced to the
// item record's styles.
GAME_FUNC(ovl_c, 801351EC, 0x1BC) {
    const uint32_t cell = U32(ctx->r4), object = U32(ctx->r5), style = U32(ctx->r6) & 0xFF;
    const uint32_t item = u32(rdram, object + 0x64);
    const uint32_t alpha = u8(rdram, object + object::kAlpha), bright = u8(rdram, object + object::kGrey);
    const bool grey = (u8(rdram, item + 0x0F) & 0x20) != 0;
    const uint32_t sp = push_frame(ctx, item_frame::kSize);
    put32(rdram, sp + item_frame::kRa, U32(ctx->r31));
    put32(rdram, sp + item_frame::kS2, U32(ctx->r18));
    put32(rdram, sp + item_frame::kCell, u32(rdram, cell));
    Out out{rdram, sp + item_frame::kCell};
    if (grey) {
        out.put(kPrimColor, 0x80808000 | alpha);
    } else if (bright != 0) {
        out.put(kPrimColor, grey_colour(bright) | alpha);
    }
    ctx->r18 = S32(object);
    ctx->r7 = S32(style);
    stack_words(rdram, ctx, {uint32_t(int32_t(s16(rdram, object + object::kDirection)))});
    FAR_CALL_W(kFarFrame);
    if (grey || bright != 0) out.put(kPrimColor, alpha);
    const uint32_t index = u8(rdram, kItemStyles + 4 * style + 3);
    const uint32_t id = u16(rdram, kLabels + 4 * index);
    uint32_t flags = u16(rdram, kLabels + 4 * index + 2);
    if (grey) {
        flags = (flags & 0x08CA) | 0x0035;
    } else if (u8(rdram, item + 0x14) & 4) {
        flags = (flags & 0x08CE) | 0x8031;
    }
    const uint32_t copy = sp + item_frame::kCopy;
    put32(rdram, copy, u32(rdram, sp + item_frame::kCell));
    label(rdram, ctx, copy, object, layout_of(rdram, object), text_of(rdram, ctx, id), flags, 0);
    put32(rdram, cell, u32(rdram, copy));
    ctx->r18 = S32(u32(rdram, sp + item_frame::kS2));
    ctx->r31 = S32(u32(rdram, sp + item_frame::kRa));
    pop_frame(ctx, item_frame::kSize);
}

// Kind 0x65: a0 cell, a1 object: image 57 over the layout's quad moved by
// the direction offsets, then plate text (kind & 15) centred over it.
GAME_FUNC(ovl_c, 80135CFC, 0x238) {
    const uint32_t cell = U32(ctx->r4), object = U32(ctx->r5);
    const uint32_t alpha = u8(rdram, object + object::kAlpha), bright = u8(rdram, object + object::kGrey);
    const uint32_t layout = layout_of(rdram, object);
    const Frame f = open_frame(rdram, ctx, cell);
    Out out{rdram, f.cell()};
    out.put(kCombineTexture0, kCombineTexture1);
    if (bright != 0) out.put(kPrimColor, grey_colour(bright) | alpha);
    const uint32_t image = load_image(rdram, ctx, f.cell(), 57);
    set_offsets(rdram, ctx, s16(rdram, object + object::kDirection), f.x(), f.y());
    args(ctx, f.cell(), layout, image, f.x());
    stack_words(rdram, ctx, {f.y()});
    GAME_CALL(8012C980);
    out.put(slot_quad(0));
    if (bright != 0) out.put(kPrimColor, alpha);
    args(ctx, u16(rdram, object + object::kKind) & 0x0F);
    GAME_CALL(800F6ADC);
    if (const uint32_t record = cached_record(rdram, ctx, U32(ctx->r2), 0x8020); record != 0) {
        text_block(rdram, ctx, f.cell());
        Box b{s16(rdram, layout + 0x00), s16(rdram, layout + 0x08), s16(rdram, layout + 0x02),
              s16(rdram, layout + 0x0A)};
        int32_t w = s16(rdram, layout + 0x0C);
        const int32_t n = s16(rdram, record + 0x10);
        if (w != 0 && n < w) {
            w = centre_shrink(b, n, w);
        }
        write_pairs(rdram, f.x(), f.y(), b);
        texture_quad(rdram, ctx, f.cell(), record, f.x(), f.y(), 0, w);
    }
    close_frame(rdram, ctx, f, cell);
}
