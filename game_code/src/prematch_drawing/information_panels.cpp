// Pre-match overlay (ovl_c): the boxed text routine (a text or number image
// left-aligned, centred or right-aligned in a box of a layout record), the
// panel frame routine, and the information panels built on them: kind 0x6D
// (a frame that grows downward with rows spreading apart as the object
// opens: the figure panel, the entry table and the text panel) and kind 0x6B
// (the attribute texts of one table word), whose second entry point the fan
// edition's hook reaches through the function lookup.
#include "game_code/ovl_c_frames.hpp"
#include "prematch_drawing.hpp"

GAME_DECL(80006CD4);
GAME_DECL(80009A7C);
GAME_DECL(8000A270);
GAME_DECL(800F6ADC);
GAME_DECL(8012704C);
GAME_DECL(80127258);
GAME_DECL(801418F8);
GAME_DECL(80141A3C);
GAME_DECL(80141C04);
GAME_DECL(801420CC);
GAME_DECL(8014230C);
GAME_DECL_IN(80142684, ovl_c);

using namespace game_code::prematch;
using game_code::drawing::stack_arg;
using zarnet_arith::div_s32;
namespace panel_frame = game_code::ovl_c_frames::attribute_panel;

namespace {

// The panel data block that the scene logic fills.
constexpr uint32_t kSubject0 = 0x8009C1C8; // halfword entry id
constexpr uint32_t kSubject1 = 0x8009C1CA;
constexpr uint32_t kVariant0 = 0x8009C1D0; // byte
constexpr uint32_t kVariant1 = 0x8009C1D1;
constexpr uint32_t kAttribute = 0x8009C1D2; // byte: attribute index
constexpr uint32_t kRowTexts = 0x8009C1D6;  // three bytes
constexpr uint32_t kEntryIndexes = 0x8009C39C;
constexpr uint32_t kAttributeWords = 0x80105A80;
constexpr uint32_t kShortNames = 0x80105B44; // byte by name-table index
constexpr uint32_t kFigureLabels = 0x8016E1BC;

int32_t mul(int32_t a, int32_t b) { return int32_t(uint32_t(a) * uint32_t(b)); }

// Boxed texts of one panel over a y pair of the caller's frame.
struct Boxes {
    uint8_t* rdram;
    zarnet_context* ctx;
    uint32_t cell, layout, y;

    int32_t l(uint32_t o) const { return s16(rdram, layout + o); }
    // The rows' y pair: the layout's top and bottom at `top` and top + 8,
    // both moved down by `dy`.
    void row(uint32_t top, int32_t dy) const {
        put32(rdram, y, uint32_t(l(top) + dy));
        put32(rdram, y + 4, uint32_t(l(top + 8) + dy));
    }
    void box(uint32_t key, uint32_t flags, uint32_t entry, uint32_t align) const {
        args(ctx, cell, key, flags, layout + entry);
        stack_words(rdram, ctx, {y, align});
        GAME_CALL(80141A3C);
    }
};

// The opening amount: the phase when positive, else the phase + 127.
int32_t opening(const uint8_t* rdram, uint32_t object) {
    const int32_t p = s16(rdram, object + object::kPhase);
    return p > 0 ? p : p + 127;
}

uint32_t entry_key(uint8_t* rdram, zarnet_context* ctx, uint32_t id, uint32_t variant) {
    args(ctx, id, variant);
    GAME_CALL(80009A7C);
    return U32(ctx->r2);
}

// The variant of entry id e: the first or second subject's, else 0.
uint32_t subject_variant(const uint8_t* rdram, uint32_t e) {
    if (e == u16(rdram, kSubject0)) return u8(rdram, kVariant0);
    if (e == u16(rdram, kSubject1)) return u8(rdram, kVariant1);
    return 0;
}

uint32_t label(uint8_t* rdram, zarnet_context* ctx, uint32_t code) {
    args(ctx, code);
    GAME_CALL(80127258);
    return U32(ctx->r2);
}

} // namespace

// ==== Boxed text and the panel frame ============================================================

// a0 cell, a1 key (a text address, a text id 0xFxxx or a number), a2
// lookup flags, a3 box entry E {left +0, right +8, width +0xC}, stack +0x10
// y pair, +0x14 alignment (bit 1 right, bit 0 centre, else left). A key
// without an image appends nothing and leaves the cell as it was.
GAME_FUNC(ovl_c, 80141A3C, 0x1C8) {
    const uint32_t cell = U32(ctx->r4), key = U32(ctx->r5), flags = U32(ctx->r6) | 0x30, e = U32(ctx->r7);
    const uint32_t y = uint32_t(stack_arg(rdram, ctx, 0)), align = uint32_t(stack_arg(rdram, ctx, 1));
    uint32_t image = 0;
    if (int32_t(key) < 0) {
        image = cached_record(rdram, ctx, key, flags);
    } else if ((key & 0xF000) == 0xF000) {
        image = text_image(rdram, ctx, key, flags);
    } else {
        image = numbered_record(rdram, ctx, key, flags);
    }
    if (image == 0) return;
    const Frame f = open_frame(rdram, ctx, cell);
    Box b{s16(rdram, e), s16(rdram, e + 8), 0, 0};
    const int32_t n = s16(rdram, e + 0x0C), v = s16(rdram, image + 0x10);
    int32_t min_width = n;
    if ((align & 2) != 0) {
        min_width = n == 0 ? 0 : n > v ? right_shrink(b, v, n) : n;
    } else if ((align & 1) != 0) {
        min_width = centred_in(b, v, n);
    }
    put32(rdram, f.x(), uint32_t(b.left));
    put32(rdram, f.x() + 4, uint32_t(b.right));
    texture_quad(rdram, ctx, f.cell(), image, f.x(), y, 0, min_width);
    close_frame(rdram, ctx, f, cell);
}

// a0 cell, a1 object, a2 extra height h, a3 frame image r: image r over the
// object's rectangle grown down by h and moved by its direction index,
// darkened by its grey level; then black at the object's alpha for the
// texts.
GAME_FUNC(ovl_c, 801418F8, 0x144) {
    const uint32_t cell = U32(ctx->r4), object = U32(ctx->r5), r = U32(ctx->r7);
    const int32_t h = int32_t(U32(ctx->r6));
    const uint32_t layout = layout_of(rdram, object), alpha = u8(rdram, object + object::kAlpha);
    const auto l = [&](uint32_t o) { return int32_t(s16(rdram, layout + o)); };
    const Frame f = open_frame(rdram, ctx, cell);
    Out out{rdram, f.cell()};
    out.put(kPipeSync, 0);
    out.put(kCombineTexture0, kCombineTexture1);
    out.put(kPrimColor, grey_colour(u8(rdram, object + object::kGrey)) | alpha);
    write_pairs(rdram, f.x(), f.y(), {l(0x00), l(0x08), l(0x02), l(0x0A) + h});
    shift(rdram, ctx, s16(rdram, object + object::kDirection), f.x(), f.y());
    whole_image(rdram, ctx, f.cell(), r, f.x(), f.y());
    out.put(kPrimColor, alpha);
    text_block(rdram, ctx, f.cell());
    close_frame(rdram, ctx, f, cell);
}

// ==== Information panels ========================================================================

// Kind 0x6Dxx, a0 cell, a1 object: frame 51 lowered by up to 102 as the
// object opens, then the figure panel (0x6D00), the entry table (0x6D01)
// or the text panel (0x6D03); any other kind only the frame.
GAME_FUNC(ovl_c, 80142544, 0x110) {
    const uint32_t cell = U32(ctx->r4), object = U32(ctx->r5);
    const int32_t a = opening(rdram, object);
    const Frame f = open_frame(rdram, ctx, cell);
    args(ctx, f.cell(), object, uint32_t(div_s32(mul(102, a), 127)), 51);
    GAME_CALL(801418F8);
    args(ctx, f.cell(), object, uint32_t(a));
    switch (u16(rdram, object + object::kKind)) {
    case 0x6D00: GAME_CALL(80141C04); break;
    case 0x6D01: GAME_CALL(801420CC); break;
    case 0x6D03: GAME_CALL(8014230C); break;
    default: break;
    }
    close_frame(rdram, ctx, f, cell);
}

// a0 cell, a1 object, a2 opening amount a: the figure panel's labels and
// numbers in rows that spread apart as a grows.
GAME_FUNC(ovl_c, 80141C04, 0x4C8) {
    const uint32_t cell = U32(ctx->r4), object = U32(ctx->r5);
    const int32_t a = int32_t(U32(ctx->r6));
    const Frame f = open_frame(rdram, ctx, cell);
    const Boxes b{rdram, ctx, f.cell(), layout_of(rdram, object), f.y()};
    const auto row = [&](int32_t m) { b.row(0x12, div_s32(mul(m, a), 127)); };
    row(3);
    b.box(0xF63E, 0, 0x58, 0);
    b.box(u8(rdram, 0x8009C390), 0, 0x60, 2);
    b.box(0xF1AC, 0, 0x68, 0);
    b.box(u8(rdram, 0x8009C391), 0, 0x70, 2);
    b.box(0xF1AD, 0, 0x78, 0);
    b.box(u8(rdram, 0x8009C392), 0, 0x80, 2);
    b.box(0xF1AE, 0, 0x88, 0);
    b.box(0xF63F, 0, 0xB0, 2);
    b.box(u16(rdram, 0x8009C394), 0x80, 0xB8, 2);
    row(17);
    b.box(0xF640, 0, 0x98, 2);
    b.box(u16(rdram, 0x8009C388), 0x80, 0xA0, 2);
    b.box(0xF641, 0, 0xB0, 2);
    b.box(u16(rdram, 0x8009C38E), 0x80, 0xB8, 2);
    for (uint32_t i = 0; i < 3; ++i) {
        row(31 + 14 * int32_t(i));
        b.box(label(rdram, ctx, i | 0x20), 0, 0x10, 0);
        b.box(u8(rdram, 0x8009C396 + 2 * i), 0, 0x18, 2);
        b.box(0xF642, 0, 0x28, 0);
        b.box(u8(rdram, 0x8009C397 + 2 * i), 0, 0x30, 2);
    }
    for (uint32_t i = 0; i < 3; ++i) {
        row(73 + 14 * int32_t(i));
        b.box(u16(rdram, kFigureLabels + 2 * i), 0, 0x40, 0);
        b.box(0xF643 + u8(rdram, kRowTexts + i), 0, 0x48, 0);
    }
    close_frame(rdram, ctx, f, cell);
}

// a0 cell, a1 object, a2 opening amount a: five entries by their index
// bytes, in three groups; an entry that is the first subject is
// highlighted, and so is the unlabelled entry that follows it.
GAME_FUNC(ovl_c, 801420CC, 0x240) {
    const uint32_t cell = U32(ctx->r4), object = U32(ctx->r5);
    const int32_t a = int32_t(U32(ctx->r6));
    const Frame f = open_frame(rdram, ctx, cell);
    const Boxes b{rdram, ctx, f.cell(), layout_of(rdram, object), f.y()};
    const auto entry = [&](uint32_t index_byte) {
        args(ctx, u8(rdram, index_byte));
        GAME_CALL(8000A270);
        return U32(ctx->r2);
    };
    for (uint32_t i = 0; i < 3; ++i) {
        b.row(0x12, div_s32(mul(32 * int32_t(i), a), 127));
        const uint32_t e = entry(kEntryIndexes + i);
        const uint32_t highlight = e == u16(rdram, kSubject0) ? 0x8430 : 0x8000;
        b.box(label(rdram, ctx, i | 0x10), 0, 0x10, 0);
        b.box(entry_key(rdram, ctx, e, subject_variant(rdram, e)), highlight, 0x20, 0);
        if (i == 0) continue;
        b.row(0x12, div_s32(mul(32 * int32_t(i) + 14, a), 127));
        const uint32_t e2 = entry(kEntryIndexes + 2 + i);
        b.box(entry_key(rdram, ctx, e2, subject_variant(rdram, e2)), highlight, 0x20, 0);
    }
    close_frame(rdram, ctx, f, cell);
}

// a0 cell, a1 object, a2 opening amount a: four lines of the text chosen by
// +0x74, a heading, and three lines of the text chosen by +0x76.
GAME_FUNC(ovl_c, 8014230C, 0x238) {
    const uint32_t cell = U32(ctx->r4), object = U32(ctx->r5);
    const int32_t a = int32_t(U32(ctx->r6));
    const Frame f = open_frame(rdram, ctx, cell);
    const Boxes b{rdram, ctx, f.cell(), layout_of(rdram, object), f.y()};
    const auto lines = [&](uint32_t id, int32_t first, int32_t n) {
        uint32_t t = text_of(rdram, ctx, id);
        if (t == 0) return;
        for (int32_t j = first; j < first + n; ++j) {
            b.row(0x32, div_s32(mul(14 * j, a), 127));
            b.box(t, 0x31, 0x38, 0);
            args(ctx, t);
            GAME_CALL(80006CD4);
            t = U32(ctx->r2);
        }
    };
    lines(0xF4EB + uint32_t(int32_t(s16(rdram, object + object::kCount0))), 0, 4);
    b.row(0x32, div_s32(mul(56, a), 127));
    b.box(0xF4E9, 0x430, 0x30, 0);
    lines(0xF4FB + uint32_t(int32_t(s16(rdram, object + object::kCount1))), 5, 3);
    close_frame(rdram, ctx, f, cell);
}

// Kind 0x6B00, a0 cell, a1 object: the frame and the saved registers, then
// the body at the second entry.
GAME_FUNC(ovl_c, 80142654, 0x30) {
    const uint32_t cell = U32(ctx->r4);
    const uint32_t at = push_frame(ctx, panel_frame::kSize);
    for (uint32_t i = 0; i < 8; ++i) put32(rdram, at + panel_frame::kS0 + 4 * i, U32((&ctx->r16)[i]));
    put32(rdram, at + panel_frame::kRa, U32(ctx->r31));
    put32(rdram, at + panel_frame::kCell, u32(rdram, cell));
    ctx->r18 = S32(at + panel_frame::kCell);
    ctx->r22 = S32(cell);
    ctx->r4 = S32(at + panel_frame::kCell);
    GAME_TAIL_CALL_IN(80142684, ovl_c);
}

// a1 object, s2 local cell, s6 caller's cell, on the frame of
// func_80142654: frame 28, the first subject's name centred, and with a
// nonzero attribute index its labels, a middle label unless the word's
// bits 8-11 are 0xA and a last name unless bits 18-19 are both set.
GAME_FUNC_IN(ovl_c, 80142684, 0x1C4) {
    const uint32_t at = sp(ctx), object = U32(ctx->r5), local = U32(ctx->r18), cell = U32(ctx->r22);
    const uint32_t k = u8(rdram, kAttribute), w = u32(rdram, kAttributeWords + 4 * k);
    const Boxes b{rdram, ctx, local, layout_of(rdram, object), at + panel_frame::kY};
    args(ctx, local, object, 0, 28);
    GAME_CALL(801418F8);
    b.row(0x32, 0);
    b.box(entry_key(rdram, ctx, u16(rdram, kSubject0), u8(rdram, kVariant0)), 0x8030, 0x30, 1);
    if (k != 0) {
        b.row(0x12, 0);
        b.box(0xF649 + (w & 0xF), 0x8030, 0x10, 0);
        args(ctx, k);
        GAME_CALL(8012704C);
        b.box(U32(ctx->r2), 0x8030, 0x18, 1);
        if ((w & 0xF00) != 0xA00) b.box(0xF656 + ((w >> 8) & 0xF), 0x30, 0x20, 2);
        if ((w & 0xC0000) != 0xC0000) {
            b.row(0x32, 0);
            uint32_t key = 0;
            if ((w & 0x1F00000) != 0) {
                key = text_of(rdram, ctx, 0xF675 + ((w >> 20) & 0x1F));
            } else {
                args(ctx, u8(rdram, kShortNames + ((w >> 18) & 3)));
                GAME_CALL(800F6ADC);
                key = U32(ctx->r2);
            }
            b.box(key, 0x30, 0x38, 2);
        }
    }
    put32(rdram, cell, u32(rdram, local));
    for (uint32_t i = 0; i < 8; ++i) (&ctx->r16)[i] = S32(u32(rdram, at + panel_frame::kS0 + 4 * i));
    ctx->r31 = S32(u32(rdram, at + panel_frame::kRa));
    pop_frame(ctx, panel_frame::kSize);
}
