// Pre-match overlay (ovl_c): rows of the fan edition's record table (148-byte
// records at (word 0x80089038) - 560: six 20-byte items, the name at +0x78,
// the panel choice at +0x8D, the strip mode at +0x8E, the item count at
// +0x90) and the record list of kind 0x7900.
#include <algorithm>

#include "game_code/ovl_c_frames.hpp"
#include "prematch_drawing.hpp"

using namespace game_code::prematch;
using game_code::drawing::stack_arg;
using zarnet_arith::trunc_w_d;
namespace list_frame = game_code::ovl_c_frames::record_list;

GAME_DECL(80009A7C);
GAME_DECL(80009B10);
GAME_DECL(8000A270);
GAME_DECL(800EA304);
GAME_DECL(800F0E44);
GAME_DECL(801265B0);
GAME_DECL(80126E68);
GAME_DECL(8013509C);
GAME_DECL(80130CD0);
GAME_DECL(80130E40);
GAME_DECL(8009FE70);

namespace {

constexpr uint32_t kNearStep = 0x80175098, kFarStep = 0x801750A0; // doubles
constexpr uint32_t kRecordPanel = 0x8D, kItemCount = 0x90, kRecordSize = 148, kItemSize = 20;

// The x pair (L+a, L+b) of layout L in the frame.
void x_pair(uint8_t* rdram, const Frame& f, uint32_t layout, uint32_t a, uint32_t b) {
    put32(rdram, f.x(), uint32_t(int32_t(s16(rdram, layout + a))));
    put32(rdram, f.x() + 4, uint32_t(int32_t(s16(rdram, layout + b))));
}

uint32_t entry_id(uint8_t* rdram, zarnet_context* ctx, uint32_t index) {
    args(ctx, index);
    GAME_CALL(8000A270);
    return U32(ctx->r2);
}

// The resource key of an item's entries: entry A's text, or A's and B's
// texts joined.
uint32_t entry_key(uint8_t* rdram, zarnet_context* ctx, uint32_t item) {
    const uint32_t a = u8(rdram, item + 2), b = u8(rdram, item + 3);
    if (b == 0) {
        args(ctx, entry_id(rdram, ctx, a), u8(rdram, item + 4));
        GAME_CALL(80009A7C);
        return U32(ctx->r2);
    }
    args(ctx, entry_id(rdram, ctx, a), u8(rdram, item + 4));
    GAME_CALL(80009B10);
    const uint32_t first = U32(ctx->r2);
    args(ctx, entry_id(rdram, ctx, b), u8(rdram, item + 5));
    GAME_CALL(80009B10);
    args(ctx, first, U32(ctx->r2));
    GAME_CALL(801265B0);
    return U32(ctx->r2);
}

} // namespace

// a0 cell, a1 layout L, a2 y pair, a3 item, stack +0x10 item number n: the
// number, name, value and image fields of the item; a field without its
// image is left out.
GAME_FUNC(ovl_c, 80130CD0, 0x170) {
    const uint32_t cell = U32(ctx->r4), layout = U32(ctx->r5), y = U32(ctx->r6), item = U32(ctx->r7);
    const uint32_t n = uint32_t(stack_arg(rdram, ctx, 0));
    const Frame f = open_frame(rdram, ctx, cell);
    const auto field = [&](uint32_t image, uint32_t a, uint32_t b, int32_t width) {
        if (image == 0) return;
        x_pair(rdram, f, layout, a, b);
        texture_quad(rdram, ctx, f.cell(), image, f.x(), y, 0, width);
    };
    args(ctx, n);
    GAME_CALL(80126E68);
    field(cached_record(rdram, ctx, U32(ctx->r2), 48), 0x00, 0x50, 32);
    field(cached_record(rdram, ctx, item + 7, 0x8030), 0x08, 0x10, 128);
    args(ctx, u16(rdram, item), 0);
    GAME_CALL(800EA304);
    field(cached_record(rdram, ctx, U32(ctx->r2), 48), 0x30, 0x38, 64);
    if (const uint32_t id = u8(rdram, item + 6); id != 0) {
        args(ctx, id, 0x8B0);
        GAME_CALL(800F0E44);
        field(U32(ctx->r2), 0x40, 0x48, 32);
    }
    close_frame(rdram, ctx, f, cell);
}

// a0 cell, a1 object, a2 layout L, a3 item, stack +0x10 y offset, +0x14
// item number, +0x18 panel flag p: the item's row, over panel image 51
// (p = 0) or 52 (p > 0), none for p < 0; then the fields and the image of
// the item's entries.
GAME_FUNC(ovl_c, 80130E40, 0x1F0) {
    const uint32_t cell = U32(ctx->r4), object = U32(ctx->r5), layout = U32(ctx->r6), item = U32(ctx->r7);
    const int32_t offset = stack_arg(rdram, ctx, 0), n = stack_arg(rdram, ctx, 1), p = stack_arg(rdram, ctx, 2);
    const uint32_t alpha = u8(rdram, object + object::kAlpha);
    const Frame f = open_frame(rdram, ctx, cell, 0x58);
    Out out{rdram, f.cell()};
    out.put(kCombineTexture0, kCombineTexture1);
    put32(rdram, f.y(), uint32_t(offset + s16(rdram, layout + 0x02)));
    put32(rdram, f.y() + 4, uint32_t(offset + s16(rdram, layout + 0x4A)));
    if (p >= 0) {
        out.put(kPrimColor, 0x80808000 | alpha);
        x_pair(rdram, f, layout, 0x00, 0x48);
        args(ctx, f.cell(), p != 0 ? 52 : 51, f.x(), f.y());
        GAME_CALL(8013509C);
        out.put(kPipeSync, 0);
        out.put(kPrimColor, alpha);
    }
    text_block(rdram, ctx, f.cell());
    args(ctx, f.cell(), layout, f.y(), item);
    stack_words(rdram, ctx, {uint32_t(n)});
    GAME_CALL(80130CD0);
    const uint32_t image = cached_record(rdram, ctx, entry_key(rdram, ctx, item), 48);
    if (image != 0) {
        x_pair(rdram, f, layout, 0x18, 0x28);
        texture_quad(rdram, ctx, f.cell(), image, f.x(), f.y(), 0, 96);
    }
    close_frame(rdram, ctx, f, cell);
}

// Kind 0x7900, a0 cell, a1 object: the frame, then through the fan
// edition's trampoline (which supplies the record table) to the rows.
GAME_FUNC(ovl_c, 80131030, 0x5C) {
    const uint32_t cell = U32(ctx->r4), object = U32(ctx->r5);
    const uint32_t at = push_frame(ctx, list_frame::kSize);
    for (uint32_t i = 0; i < 8; ++i) put32(rdram, at + list_frame::kS0 + 4 * i, U32((&ctx->r16)[i]));
    put32(rdram, at + list_frame::kS0 + 32, U32(ctx->r30));
    put32(rdram, at + list_frame::kRa, U32(ctx->r31));
    ctx->r21 = S32(object);
    ctx->r30 = S32(cell);
    ctx->r4 = S32(u32(rdram, cell));
    ctx->r2 = S32(kRecordSize * (u16(rdram, object + object::kKind) & 0x7F));
    GAME_TAIL_CALL(8009FE70);
}

// The rows of the record v1 + v0, at most six: item 5 first at offset 0
// down to item 0 last, numbered c, c - 1, ... and 1 for item 0, which
// gets a quarter step more when the record holds more than six items.
GAME_FUNC(ovl_c, 8013108C, 0x144) {
    const uint32_t at = sp(ctx);
    const uint32_t record = U32(ctx->r3) + U32(ctx->r2), object = U32(ctx->r21), cell = U32(ctx->r30);
    const uint32_t local = at + list_frame::kCell;
    put32(rdram, local, U32(ctx->r4));
    const int32_t c = u16(rdram, record + kItemCount);
    if (c != 0) {
        const uint32_t layout = layout_of(rdram, object);
        const int32_t f = s16(rdram, object + object::kPhase);
        const int32_t s = f > 0 ? trunc_w_d(f64(rdram, kNearStep) * f) : trunc_w_d(f64(rdram, kFarStep) * (f + 127));
        int32_t o = 0, k = c;
        for (int32_t e = std::min(c, 6) - 1; e >= 0; --e) {
            if (e == 0) {
                k = 1;
                if (c > 6) o += s / 4;
            }
            args(ctx, local, object, layout, record + kItemSize * uint32_t(e));
            stack_words(rdram, ctx, {uint32_t(o), uint32_t(k), u8(rdram, record + kRecordPanel)});
            GAME_CALL(80130E40);
            o += s;
            --k;
        }
        put32(rdram, cell, u32(rdram, local));
    }
    for (uint32_t i = 0; i < 8; ++i) (&ctx->r16)[i] = S32(u32(rdram, at + list_frame::kS0 + 4 * i));
    ctx->r30 = S32(u32(rdram, at + list_frame::kS0 + 32));
    ctx->r31 = S32(u32(rdram, at + list_frame::kRa));
    pop_frame(ctx, list_frame::kSize);
}
