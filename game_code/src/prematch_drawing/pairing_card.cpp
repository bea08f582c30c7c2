// Pre-match overlay (ovl_c): the pairing card of the item lists (item kind
// 0x2200): two sides' names left and right of a centre line, the marks
// between them, and in the middle a picture between two number tiles or,
// for a card with a result code, the result texts, the title and a line of
// three values. Then the card routine of the card table (a frame, number,
// name, code label, entry rows, portrait and icons), which the fan edition
// continues through two trampolines, and the card list of kinds 0x6C00
// and 0x6900.
#include <algorithm>

#include "game_code/ovl_c_frames.hpp"
#include "prematch_drawing.hpp"

using namespace game_code::prematch;

GAME_DECL(80006CD4);
GAME_DECL(80009A7C);
GAME_DECL(800EA11C);
GAME_DECL(800FDF20);
GAME_DECL(800FDF54);
GAME_DECL(80128620);
GAME_DECL(801291EC);
GAME_DECL(80129378);
GAME_DECL(8011D9DC);
GAME_DECL_IN(8011BB50, ovl_c);
GAME_DECL_IN(8011DA70, ovl_c);

namespace {

constexpr uint32_t kConnectors = 0x800A3180;    // 8 bytes by pairing
constexpr uint32_t kResults = 0x800A313C;       // 12 bytes by result record
constexpr uint32_t kResultIndex = 0x800A33E4;   // s16
constexpr uint32_t kResultCode = 0x80178FB4;    // word
constexpr uint32_t kTitleBase = 0x8017661C;     // word: titles past the table
constexpr uint32_t kParticipantIds = 0x801764CA; // halfword by participant
constexpr uint32_t kCompanions = 0x80176498;    // byte by participant
constexpr uint32_t kNameRecords = 0x800A342A;   // 24-byte texts
constexpr uint32_t kNameMap = 0x800A43EC;
constexpr uint32_t kDirectNames = 0x800A4174;   // two s16 name indices
constexpr uint32_t kResultPlaces = 0x8016AF98;  // {x, dy} by place
constexpr uint32_t kResultShown = 0x8016B290;   // byte
constexpr uint32_t kPicture = 0x8016A5C8;       // halfword: the centre picture
constexpr uint32_t kBarImage = 53, kTileImage = 96;
constexpr uint32_t kHalf1 = 0xE1000000, kHalf2 = 0xF1000000;

// The frame's four layout words.
constexpr uint32_t kCardFrame = 0xB0, kLayout = 0x28;

void place(uint8_t* rdram, zarnet_context* ctx, uint32_t cell, uint32_t text, int32_t x, int32_t y, int32_t width,
           uint32_t flags) {
    if (text == 0) return;
    args(ctx, cell, text, uint32_t(x), uint32_t(y));
    stack_words(rdram, ctx, {uint32_t(width), flags});
    GAME_CALL(80128620);
}

uint32_t side_name(uint8_t* rdram, zarnet_context* ctx, int32_t i) {
    args(ctx, uint32_t(i));
    GAME_CALL(8011D9DC);
    return U32(ctx->r2);
}

int32_t tile_row(uint8_t* rdram, zarnet_context* ctx, int32_t group) {
    args(ctx, uint32_t(group));
    GAME_CALL_IN(8011DA70, ovl_c);
    return int32_t(U32(ctx->r2));
}

// A textured rectangle with the texels at 1:1.
void rectangle(Out& out, uint32_t w0, uint32_t w1) {
    if (!out.room(24)) return;
    out.put(w0, w1);
    out.put(kHalf1, 0);
    out.put(kHalf2, 0x04000400);
}
uint32_t y_bits(int32_t y) { return uint32_t(4 * y) & 0xFFC; }

} // namespace

// a0 cell, a1 pairing P, a2 y: the card of pairing P (a connector entry
// below 0x80, the current result record from 0x80, the two direct names
// for 0xFF).
GAME_FUNC(ovl_c, 80129440, 0x928) {
    const uint32_t cell = U32(ctx->r4), p = U32(ctx->r5) & 0xFF;
    const int32_t y = int32_t(U32(ctx->r6));
    const Frame f = open_frame(rdram, ctx, cell, kCardFrame);
    Out out{rdram, f.cell()};
    out.call(kScaledSetUp);
    out.call(kQuadSetUp);
    load_image(rdram, ctx, f.cell(), kBarImage);
    text_block(rdram, ctx, f.cell());
    uint32_t s = u16(rdram, kGameState) & 0xF0;
    uint32_t a1 = 0, a2 = 0, b1 = 0, b2 = 0;
    int32_t na = -1, nb = -1, code = 0;
    int32_t values[3] = {0, 0, 0};
    uint32_t title = 0;
    if (p == 0xFF) {
        const int32_t l = s16(rdram, kDirectNames), r = s16(rdram, kDirectNames + 2);
        if (l >= 0) a1 = kNameRecords + 24 * uint32_t(l);
        if (r >= 0) b1 = kNameRecords + 24 * uint32_t(r);
        s = 0x10;
    } else if (p < 0x80) {
        const uint32_t e = kConnectors + 8 * p;
        const int32_t g6 = s8(rdram, e + 6), g7 = s8(rdram, e + 7);
        for (uint32_t i = 0; i < 3; ++i) values[i] = u8(rdram, e + i);
        title = u16(rdram, e + 4);
        code = s8(rdram, e + 3);
        GAME_CALL_IN(8011BB50, ovl_c);
        const int32_t scr = int32_t(U32(ctx->r2));
        if (scr == 7) {
            a1 = kNameRecords + 24 * u8(rdram, kNameMap + uint32_t(g6));
            b1 = kNameRecords + 24 * u8(rdram, kNameMap + uint32_t(g7));
            s = 0x10;
        } else {
            na = tile_row(rdram, ctx, g6);
            nb = tile_row(rdram, ctx, g7);
            if (scr == 6 && nb != 0) nb = 1;
            if ((s & 0x10) == 0) {
                a1 = side_name(rdram, ctx, 2 * g6);
                a2 = side_name(rdram, ctx, 2 * g6 + 1);
                b1 = side_name(rdram, ctx, 2 * g7);
                b2 = side_name(rdram, ctx, 2 * g7 + 1);
                na += 2;
                nb += 2;
            } else {
                a1 = side_name(rdram, ctx, g6);
                b1 = side_name(rdram, ctx, g7);
            }
        }
    } else {
        const uint32_t r = kResults + 12 * uint32_t(int32_t(s16(rdram, kResultIndex)));
        for (uint32_t i = 0; i < 3; ++i) values[i] = s16(rdram, r + 2 * i);
        args(ctx, uint32_t(int32_t(s16(rdram, r + 6))));
        GAME_CALL(800FDF20);
        title = U32(ctx->r2);
        if (title == 0) title = 0xF0 + u32(rdram, kTitleBase);
        code = s32(rdram, kResultCode);
        uint32_t names[4];
        for (uint32_t i = 0; i < 4; ++i) {
            args(ctx, u16(rdram, kParticipantIds + 2 * i), u8(rdram, kCompanions + i));
            GAME_CALL(80009A7C);
            names[i] = U32(ctx->r2);
        }
        if ((s & 0x10) == 0) {
            a1 = names[0], a2 = names[1], b1 = names[2], b2 = names[3];
        } else {
            a1 = names[0], b1 = names[1];
        }
    }
    if ((s & 0x10) == 0) {
        place(rdram, ctx, f.cell(), a1, 176, y - 8, 120, 0x10);
        place(rdram, ctx, f.cell(), a2, 176, y + 8, 120, 0x10);
    } else {
        place(rdram, ctx, f.cell(), a1, 176, y, 120, 0x10);
    }
    if ((s & 0x90) != 0) {
        place(rdram, ctx, f.cell(), b1, 304, y, 120, 0x20);
    } else {
        place(rdram, ctx, f.cell(), b1, 304, y - 8, 120, 0x20);
        place(rdram, ctx, f.cell(), b2, 304, y + 8, 120, 0x20);
    }
    args(ctx, f.cell(), 240, uint32_t(y));
    GAME_CALL(801291EC);
    if (code == 0) {
        out.put(kPerspective, 0);
        if (load_image(rdram, ctx, f.cell(), u16(rdram, kPicture)) != 0) {
            rectangle(out, 0xE4400000 | y_bits(y + 16), 0x00380000 | y_bits(y - 16));
        }
        if (na >= 0) {
            if (load_band(rdram, ctx, f.cell(), 16 * na, 32, kTileImage) != 0) {
                rectangle(out, 0xE433C000 | y_bits(y + 7), 0x002C0000 | y_bits(y - 8));
            }
            if (load_band(rdram, ctx, f.cell(), 16 * nb, 32, kTileImage) != 0) {
                rectangle(out, 0xE44BC000 | y_bits(y + 7), 0x00440000 | y_bits(y - 8));
            }
        }
    } else {
        const uint32_t layout = f.sp + kLayout;
        put32(rdram, layout, uint32_t(-1));
        put32(rdram, layout + 4, uint32_t(-1));
        args(ctx, layout, uint32_t(code), s & 0x80);
        GAME_CALL(80129378);
        if (u8(rdram, kResultShown) == 0) put8(rdram, kResultShown, 1);
        const auto result_text = [&](uint32_t id, int32_t at) {
            const uint32_t text = text_of(rdram, ctx, id);
            const uint32_t pos = kResultPlaces + 4 * uint32_t(at);
            place(rdram, ctx, f.cell(), text, s16(rdram, pos), y + s16(rdram, pos + 2), 24, 0);
        };
        const int32_t l0 = s32(rdram, layout), l1 = s32(rdram, layout + 4);
        const int32_t l2 = s32(rdram, layout + 8), l3 = s32(rdram, layout + 12);
        if (l0 >= 0) {
            result_text(0xF1D4 + uint32_t(l0), l2);
            result_text(0xF1D4 + uint32_t(l1), l3);
        } else {
            for (const int32_t at : {2, 3, 1}) result_text(0xF1D6, at);
        }
        uint32_t t;
        if (title < 0xF0) {
            args(ctx, title);
            GAME_CALL(800FDF54);
            t = U32(ctx->r2);
        } else {
            t = text_of(rdram, ctx, title + 0xF0C0);
        }
        if (t != 0) {
            args(ctx, t);
            GAME_CALL(80006CD4);
            const uint32_t second = U32(ctx->r2);
            const bool two = u8(rdram, second) != 0;
            args(ctx, uint32_t(values[0]), uint32_t(values[1]), uint32_t(values[2]));
            GAME_CALL(800EA11C);
            place(rdram, ctx, f.cell(), U32(ctx->r2), 240, two ? y - 12 : y - 8, 112, 0);
            place(rdram, ctx, f.cell(), t, 240, two ? y : y + 8, 112, 0x40);
            if (two) place(rdram, ctx, f.cell(), second, 240, y + 12, 112, 0x40);
        }
    }
    out.call(kScaledEnd);
    close_frame(rdram, ctx, f, cell);
}

// ==== The card routine and the card list (kinds 0x6C00, 0x6900) ==========================

GAME_DECL(800E76D0);
GAME_DECL(800E9E64);
GAME_DECL(800F260C);
GAME_DECL(80126BE4);
GAME_DECL(8012732C);
GAME_DECL(80127678);
GAME_DECL(80129134);
GAME_DECL(8012DE64);
GAME_DECL(8013509C);
GAME_DECL(801311B8);
GAME_DECL(80140250);
GAME_DECL(801403F0);
GAME_DECL(80140968);
GAME_DECL(80140BF8);
GAME_DECL(80140E94);
GAME_DECL(8009FEFC);
GAME_DECL(8009FF10);

namespace {

namespace card_frame = game_code::ovl_c_frames::card;
using zarnet_arith::div_s32;
using zarnet_arith::trunc_w_d;

constexpr uint32_t kCards = 0x800B5D20, kCardSize = 58;
constexpr uint32_t kIconPlaces = 0x8016E1D4;
constexpr uint32_t kCursorRect = 0x8016E2FC;
constexpr uint32_t kSpread1 = 0x801752B8, kSpread2 = 0x801752C0, kSpread3 = 0x801752C8, kSpread4 = 0x801752D0;

// Boxes of a drawing routine: the layout record, the y offset, the x and y
// pairs and the local cell of its frame.
struct Boxes {
    uint8_t* rdram;
    zarnet_context* ctx;
    uint32_t layout;
    int32_t yo;
    uint32_t x, y, cell;

    int32_t l(uint32_t offset) const { return s16(rdram, layout + offset); }
    void xs(int32_t a, int32_t b) const {
        put32(rdram, x, uint32_t(a));
        put32(rdram, x + 4, uint32_t(b));
    }
    void ys(int32_t a, int32_t b) const {
        put32(rdram, y, uint32_t(a));
        put32(rdram, y + 4, uint32_t(b));
    }
    uint32_t load(uint32_t key, uint32_t flags) const {
        if (!Out{rdram, cell}.room(kImageLoadBytes + kTextBlockBytes)) return 0;
        args(ctx, cell, key, flags);
        GAME_CALL(800F260C);
        return U32(ctx->r2);
    }
    void draw(uint32_t image, int32_t m) const { texture_quad(rdram, ctx, cell, image, x, y, 0, m); }
    // The text at least m wide.
    void plain(uint32_t key, uint32_t flags, int32_t m) const {
        if (const uint32_t image = load(key, flags); image != 0) draw(image, m);
    }
    // Narrower than n: centred (or moved to the right edge) at its own width.
    void fitted(uint32_t key, uint32_t flags, int32_t n, bool right) const {
        const uint32_t image = load(key, flags);
        if (image == 0) return;
        const int32_t v = s16(rdram, image + 0x10);
        int32_t m = n;
        if (v < n) {
            const int32_t a = s32(rdram, x), b = s32(rdram, x + 4), d = b - a;
            const int32_t shown = div_s32(int32_t(uint32_t(v) * uint32_t(d)), n);
            if (right) {
                xs(a + d - shown, b);
            } else {
                xs(a + (d - shown) / 2, b - (d - shown) / 2);
            }
            m = v;
        }
        draw(image, m);
    }
};

Boxes card_boxes(uint8_t* rdram, zarnet_context* ctx) {
    const uint32_t at = sp(ctx);
    return {rdram, ctx, U32(ctx->r17), int32_t(U32(ctx->r20)), at + card_frame::kX, at + card_frame::kY,
            at + card_frame::kCell};
}
uint32_t card_record(const zarnet_context* ctx) { return U32(ctx->r19); }

// Steps 10-12 of the card: the code label at least m wide, the rows (or
// the marks, the portrait and icons), and the frame's end.
void card_end(uint8_t* rdram, zarnet_context* ctx, int32_t m) {
    const Boxes b = card_boxes(rdram, ctx);
    const uint32_t c = card_record(ctx);
    args(ctx, u8(rdram, c + 0x1E));
    GAME_CALL(80127678);
    b.plain(U32(ctx->r2), 0x30, m);
    args(ctx, b.cell, b.layout, c, uint32_t(b.yo));
    GAME_CALL(80140BF8);
    if (U32(ctx->r2) == 0) {
        args(ctx, b.cell);
        GAME_CALL(80129134);
        Out out{rdram, b.cell};
        if (out.room(24, 8)) {
            const uint32_t v = pool(rdram);
            load_vertices(out, ctx, 8, 0, v);
            const int32_t top = b.l(0x12) + b.yo, bottom = b.l(0x1A) + b.yo;
            corners(rdram, v, {b.l(0x10), b.l(0x08), top, bottom});
            corner_texels(rdram, v, 0, 480, 0, 992);
            corners(rdram, v + 64, {b.l(0x20), b.l(0x28), top, bottom});
            corner_texels(rdram, v + 64, 480, 0, 0, 992);
            advance_pool(rdram, 8);
            out.put(0x07000206, 0x00000604);
            out.put(0x07080A0E, 0x00080E0C);
        }
        args(ctx, b.cell, b.layout, c, uint32_t(b.yo));
        GAME_CALL(801403F0);
    }
    const uint32_t at = sp(ctx);
    put32(rdram, U32(ctx->r23), u32(rdram, at + card_frame::kCell));
    for (uint32_t i = 0; i < 8; ++i) (&ctx->r16)[i] = S32(u32(rdram, at + card_frame::kS0 + 4 * i));
    ctx->r30 = S32(u32(rdram, at + card_frame::kS0 + 32));
    ctx->r31 = S32(u32(rdram, at + card_frame::kRa));
    pop_frame(ctx, card_frame::kSize);
}

// Steps 6-9 of the card, after its frame and strip; false when the name
// comes from the record table (v1 = 148 * record for the trampoline).
bool card_middle(uint8_t* rdram, zarnet_context* ctx) {
    const Boxes b = card_boxes(rdram, ctx);
    const uint32_t c = card_record(ctx);
    const uint32_t flags = u32(rdram, sp(ctx) + card_frame::kFlags);
    Out{rdram, b.cell}.put(U32(ctx->r30), u8(rdram, U32(ctx->r18) + object::kAlpha));
    text_block(rdram, ctx, b.cell);
    if (u16(rdram, c + 0x12) == 0) {
        b.ys(b.l(0x42) + b.yo, b.l(0x4A) + b.yo);
        b.xs(b.l(0x40), b.l(0x48));
        b.fitted(text_of(rdram, ctx, 0xF18D), 0x8030, 256, false);
        const uint32_t at = sp(ctx);
        put32(rdram, U32(ctx->r23), u32(rdram, at + card_frame::kCell));
        for (uint32_t i = 0; i < 8; ++i) (&ctx->r16)[i] = S32(u32(rdram, at + card_frame::kS0 + 4 * i));
        ctx->r30 = S32(u32(rdram, at + card_frame::kS0 + 32));
        ctx->r31 = S32(u32(rdram, at + card_frame::kRa));
        pop_frame(ctx, card_frame::kSize);
        return true;
    }
    b.ys(b.l(0x02) + b.yo, b.l(0x12) + b.yo);
    if ((flags & 1) == 0) {
        b.xs(b.l(0x00), b.l(0x30));
        args(ctx, U32(ctx->r21));
        GAME_CALL(8012732C);
        b.plain(U32(ctx->r2), 0x30, 64);
    }
    const uint32_t first = u8(rdram, c);
    if (first == 0) {
        b.xs(b.l(0x30), b.l(0x08));
        card_end(rdram, ctx, 256);
        return true;
    }
    b.xs(b.l(0x30), b.l(0x38));
    if (first == 0xFF) {
        ctx->r3 = S32(148 * u8(rdram, c + 1));
        return false;
    }
    b.plain(c, 0x30, 128);
    b.xs(b.l(0x38), b.l(0x08));
    card_end(rdram, ctx, 128);
    return true;
}

} // namespace

// a0 cell, a1 object, a2 card n, a3 y offset, stack +0x10 flags (bit 7:
// frame at grey 128; bit 0: no number): card n of the card table; a card
// named 0xFF shows the strip and name of a record of the record table.
GAME_FUNC(ovl_c, 80140E94, 0x18C) {
    const uint32_t cell = U32(ctx->r4), object = U32(ctx->r5), n = U32(ctx->r6), yo = U32(ctx->r7);
    const uint32_t at = push_frame(ctx, card_frame::kSize);
    for (uint32_t i = 0; i < 8; ++i) put32(rdram, at + card_frame::kS0 + 4 * i, U32((&ctx->r16)[i]));
    put32(rdram, at + card_frame::kS0 + 32, U32(ctx->r30));
    put32(rdram, at + card_frame::kRa, U32(ctx->r31));
    put32(rdram, at + card_frame::kCell, u32(rdram, cell));
    const uint32_t c = kCards + kCardSize * n;
    ctx->r16 = S32(at + card_frame::kCell);
    ctx->r17 = S32(layout_of(rdram, object));
    ctx->r18 = S32(object);
    ctx->r19 = S32(c);
    ctx->r20 = S32(yo);
    ctx->r21 = S32(n);
    ctx->r22 = S32(at + card_frame::kY);
    ctx->r23 = S32(cell);
    ctx->r30 = S32(kPrimColor);
    const Boxes b = card_boxes(rdram, ctx);
    const uint32_t flags = u32(rdram, at + card_frame::kFlags);
    const uint32_t alpha = u8(rdram, object + object::kAlpha);
    Out{rdram, b.cell}.put(kPrimColor, grey_colour(flags & 0x80) | alpha);
    b.xs(b.l(0x00), b.l(0x08));
    b.ys(b.l(0x02) + b.yo, b.l(0x0A) + b.yo);
    if (n == uint32_t(int32_t(u8(rdram, object + object::kKindLow)) + s8(rdram, object + object::kRow))) {
        shift(rdram, ctx, s16(rdram, object + object::kDirection), b.x, b.y);
    }
    cached_record(rdram, ctx, 44, 0);
    cached_record(rdram, ctx, 45, 0);
    args(ctx, b.cell, (u8(rdram, c + 0x1E) & 0x30) != 0 ? 45 : 44, b.x, b.y);
    GAME_CALL(8013509C);
    if (u8(rdram, c) == 0xFF) {
        b.ys(b.l(0x02) + b.yo, b.l(0x12) + b.yo);
        b.xs(b.l(0x30), b.l(0x38));
        ctx->r2 = S32(148 * u8(rdram, c + 1));
        GAME_TAIL_CALL(8009FEFC);
    }
    if (card_middle(rdram, ctx)) return;
    GAME_TAIL_CALL(8009FF10);
}

// After the first trampoline, a1 = the record + 560: the record's strip,
// then the rest of the card.
GAME_FUNC(ovl_c, 80141020, 0x200) {
    const Boxes b = card_boxes(rdram, ctx);
    args(ctx, b.cell, u8(rdram, U32(ctx->r5) - 418), b.x, b.y);
    GAME_CALL(801311B8);
    if (card_middle(rdram, ctx)) return;
    GAME_TAIL_CALL(8009FF10);
}

// After the second trampoline, v0 + v1 = the record's name: the name, then
// the rest of the card.
GAME_FUNC(ovl_c, 80141220, 0x2C4) {
    const Boxes b = card_boxes(rdram, ctx);
    b.plain(U32(ctx->r2) + U32(ctx->r3), 0x30, 128);
    b.xs(b.l(0x38), b.l(0x08));
    card_end(rdram, ctx, 128);
}

// a0 cell, a1 layout, a2 card, a3 y offset; v0 = 1 for the special row of
// row set 2, else the card's two, four or three entry rows (0 returned).
GAME_FUNC(ovl_c, 80140BF8, 0x29C) {
    const uint32_t cell = U32(ctx->r4), layout = U32(ctx->r5), c = U32(ctx->r6);
    const int32_t yo = int32_t(U32(ctx->r7));
    const uint32_t code = u8(rdram, c + 0x1E);
    if ((code & 3) == 2 && u8(rdram, c + 0x37) != 0) {
        args(ctx, cell, layout, c, uint32_t(yo));
        GAME_CALL(80140968);
        ctx->r2 = 1;
        return;
    }
    const Frame f = open_frame(rdram, ctx, cell, 0x58);
    const Boxes b{rdram, ctx, layout, yo, f.x(), f.y(), f.cell()};
    const uint32_t table = (code & 3) == 0 ? 0x8016E428 : (code & 3) == 3 ? 0x8016E43A : 0x8016E42E;
    const uint32_t rows = (code & 3) == 0 ? 2 : (code & 3) == 3 ? 3 : 4;
    for (uint32_t i = 0; i < rows; ++i) {
        const uint32_t d = table + 3 * i;
        const uint32_t column = u8(rdram, d + 2);
        b.ys(yo + b.l(8 * u8(rdram, d) + 2), yo + b.l(8 * u8(rdram, d + 1) + 2));
        if (column == 0) {
            b.xs(b.l(0x70), b.l(0x10));
        } else {
            b.xs(b.l(0x28), b.l(0x78));
        }
        const uint32_t style = u8(rdram, c + 0x1A + i);
        const uint32_t flags = (style & 0x30) != 0 ? 0x430 : (style & 0x40) != 0 ? 0x330 : 0x30;
        args(ctx, u16(rdram, c + 0x12 + 2 * i), style & 3);
        GAME_CALL(80009A7C);
        const uint32_t key = U32(ctx->r2);
        if (column != 0) {
            b.plain(key, flags, 96);
        } else {
            b.fitted(key, flags, 96, true);
        }
    }
    close_frame(rdram, ctx, f, cell);
    ctx->r2 = 0;
}

// a0 cell, a1 layout, a2 card, a3 y offset: the special row: text 0xF1B1
// for portrait kind 5, else the portrait entry's text and text 0xF648.
GAME_FUNC(ovl_c, 80140968, 0x290) {
    const uint32_t cell = U32(ctx->r4), layout = U32(ctx->r5), c = U32(ctx->r6);
    const int32_t yo = int32_t(U32(ctx->r7));
    const uint32_t k = u8(rdram, c + 0x37);
    const Frame f = open_frame(rdram, ctx, cell, 0x58);
    const Boxes b{rdram, ctx, layout, yo, f.x(), f.y(), f.cell()};
    b.ys(b.l(0x22) + yo, b.l(0x2A) + yo);
    if (k == 5) {
        b.xs(b.l(0x10), b.l(0x48));
        b.fitted(text_of(rdram, ctx, 0xF1B1), 0x30, 144, false);
    } else {
        b.xs(b.l(0x18), b.l(0x48));
        args(ctx, u16(rdram, c + 0x38), (k & 7) - 1);
        GAME_CALL(80009A7C);
        b.fitted(U32(ctx->r2), ((k & 8) << 7) | 0x30, 144, false);
        b.xs(b.l(0x70), b.l(0x10));
        b.fitted(text_of(rdram, ctx, 0xF648), 0x30, 96, false);
    }
    close_frame(rdram, ctx, f, cell);
}

// a0 cell, a1 layout, a2 card, a3 y offset: the portrait area: the
// placeholder image (kind 0), or the portrait's label and one- or two-line
// name, and its icons (three of value 2 without a result).
GAME_FUNC(ovl_c, 801403F0, 0x578) {
    const uint32_t cell = U32(ctx->r4), layout = U32(ctx->r5), c = U32(ctx->r6);
    const int32_t yo = int32_t(U32(ctx->r7));
    const uint32_t k = u8(rdram, c + 0x37);
    const Frame f = open_frame(rdram, ctx, cell, 0x68);
    const Boxes b{rdram, ctx, layout, yo, f.x(), f.y(), f.cell()};
    if (k == 0) {
        if (load_image(rdram, ctx, f.cell(), u16(rdram, kPicture)) != 0) {
            Out out{rdram, f.cell()};
            texel_quad(out, ctx, {b.l(0x50), b.l(0x58), b.l(0x52) + yo, b.l(0x5A) + yo}, 0, 992, 0, 992);
        }
        close_frame(rdram, ctx, f, cell);
        return;
    }
    args(ctx, u16(rdram, c + 0x38));
    GAME_CALL(80126BE4);
    if (const uint32_t t = U32(ctx->r2); t != 0) {
        args(ctx, t);
        GAME_CALL(80006CD4);
        const uint32_t second = U32(ctx->r2);
        const bool two = u8(rdram, second) != 0;
        b.xs(b.l(0x18), b.l(0x20));
        if (two) {
            b.ys(b.l(0x12) + yo - 2, b.l(0x82) + yo + 2);
        } else {
            b.ys(b.l(0x12) + yo, b.l(0x32) + yo);
        }
        args(ctx, u8(rdram, c + 0x34), u8(rdram, c + 0x35), u8(rdram, c + 0x36));
        GAME_CALL(800EA11C);
        b.fitted(U32(ctx->r2), 0x30, 80, false);
        b.xs(b.l(0x18), b.l(0x20));
        if (two) {
            b.ys(b.l(0x82) + yo - 1, b.l(0x8A) + yo + 3);
        } else {
            b.ys(b.l(0x32) + yo, b.l(0x1A) + yo);
        }
        b.fitted(t, 0x31, 80, false);
        if (two) {
            b.xs(b.l(0x18), b.l(0x20));
            b.ys(b.l(0x8A) + yo - 1, b.l(0x1A) + yo + 3);
            b.fitted(second, 0x31, 80, false);
        }
    }
    const uint32_t words = f.sp + 0x10 + 0x30; // four words above the outgoing arguments
    for (uint32_t i = 0; i < 4; ++i) put32(rdram, words + 4 * i, uint32_t(-1));
    args(ctx, words, k, (u8(rdram, c + 0x1E) & 7) == 3 ? 1 : 0);
    GAME_CALL(80129378);
    const int32_t u1 = s32(rdram, words), u2 = s32(rdram, words + 4);
    const int32_t j1 = s32(rdram, words + 8), j2 = s32(rdram, words + 12);
    const auto icon = [&](int32_t v, int32_t j) {
        args(ctx, f.cell(), layout, uint32_t(v), uint32_t(j));
        stack_words(rdram, ctx, {uint32_t(yo)});
        GAME_CALL(80140250);
    };
    if (u1 >= 0) {
        icon(u1, j1);
        icon(u2, j2);
    } else {
        icon(2, 2);
        icon(2, 3);
        icon(2, 1);
    }
    close_frame(rdram, ctx, f, cell);
}

// a0 cell, a1 layout, a2 value v, a3 place j, stack +0x10 y offset: icon
// text 0xF1D4 + v (14 x 14) at icon place j; its quad also without the image.
GAME_FUNC(ovl_c, 80140250, 0x1A0) {
    const uint32_t cell = U32(ctx->r4), layout = U32(ctx->r5), v = U32(ctx->r6), j = U32(ctx->r7);
    const int32_t yo = game_code::drawing::stack_arg(rdram, ctx, 0);
    const Frame f = open_frame(rdram, ctx, cell);
    const uint32_t e = kIconPlaces + 4 * j;
    const auto at = [&](uint32_t k, uint32_t plus) { return int32_t(s16(rdram, layout + 8 * u8(rdram, e + k) + plus)); };
    if (Out{rdram, f.cell()}.room(kImageLoadBytes)) {
        args(ctx, f.cell(), 0xF1D4 + v, 0x80000030);
        GAME_CALL(800E9E64);
    }
    Out out{rdram, f.cell()};
    texel_quad(out, ctx, {at(0, 0), at(1, 0), at(2, 2) + yo, at(3, 2) + yo}, 0, 448, 0, 448);
    close_frame(rdram, ctx, f, cell);
}

// Kinds 0x6C00 and 0x6900, a0 cell, a1 object: panel mode (low byte bit
// 7: panel 52 and the number (kind & 15) + 1), or up to three cards from
// (kind & 0x7F) fanned by the opening amount, the cursor frame, the
// selected card on top and a gauge past three cards.
GAME_FUNC(ovl_c, 801414E4, 0x414) {
    const uint32_t cell = U32(ctx->r4), object = U32(ctx->r5);
    const uint32_t kind = u16(rdram, object + object::kKind), layout = layout_of(rdram, object);
    const int32_t p = s16(rdram, object + object::kPhase);
    const int32_t a = p >= 1 ? p : p + 127;
    const Frame f = open_frame(rdram, ctx, cell, 0x70);
    Out out{rdram, f.cell()};
    const uint32_t second = f.sp + 0x48, rect = f.rect();
    out.put(kPipeSync, 0);
    out.put(kCombineTexture0, kCombineTexture1);
    const auto l = [&](uint32_t o) { return int32_t(s16(rdram, layout + o)); };
    const auto card = [&](uint32_t n, int32_t y, uint32_t flags) {
        args(ctx, f.cell(), object, n, uint32_t(y));
        stack_words(rdram, ctx, {flags});
        GAME_CALL(80140E94);
    };
    if ((kind & 0x80) != 0) {
        write_pairs(rdram, f.x(), f.y(), {l(0x10), l(0x18), l(0x12), l(0x1A)});
        args(ctx, f.cell(), 52, f.x(), f.y());
        GAME_CALL(8013509C);
        args(ctx, (kind & 0xF) | 0x8000);
        GAME_CALL(8012732C);
        const uint32_t text = U32(ctx->r2);
        const Boxes b{rdram, ctx, layout, 0, f.x(), f.y(), f.cell()};
        if (const uint32_t d = b.load(text, 0x30); d != 0) {
            write_pairs(rdram, f.x(), f.y(), {l(0x00), l(0x08), l(0x02), l(0x0A)});
            b.draw(d, 80);
        }
    } else {
        const uint32_t first = kind & 0x7F, last = u16(rdram, object + object::kValue);
        const int32_t u = s8(rdram, object + object::kRow);
        if (first <= last) {
            for (uint32_t i = 0; i < 3 && first + i <= last; ++i) {
                if (int32_t(i) == u) continue;
                card(first + i, trunc_w_d(i * (a * f64(rdram, kSpread1)) * f64(rdram, kSpread2)), 128);
            }
        }
        if (u8(rdram, object + object::kGrey) == 0) {
            put32(rdram, second, u32(rdram, f.cell()));
            if (load_image(rdram, ctx, second, u16(rdram, kFrameImage)) != 0) {
                put32(rdram, rect, uint32_t(38 * u + s16(rdram, kCursorRect)));
                put32(rdram, rect + 4, uint32_t(38 * u + s16(rdram, kCursorRect + 2)));
                put32(rdram, rect + 8, uint32_t(int32_t(s16(rdram, kCursorRect + 4))));
                put32(rdram, rect + 12, uint32_t(int32_t(s16(rdram, kCursorRect + 6))));
                frame_grid(rdram, ctx, second, rect, s16(rdram, object + object::kDirection));
                Out{rdram, second}.call(kFrameList);
            }
            put32(rdram, f.cell(), u32(rdram, second));
        }
        const uint32_t selected = u8(rdram, object + object::kRow);
        if (selected < 3) {
            card(u8(rdram, object + object::kKindLow) + selected,
                 trunc_w_d(f64(rdram, kSpread4) * (selected * (f64(rdram, kSpread3) * a))), 0);
        }
        if (last >= 3) {
            out.put(kPrimColor, u8(rdram, object + object::kAlpha));
            const int32_t top = l(0x62);
            write_pairs(rdram, f.x(), f.y(), {l(0x60), l(0x68), top, top + div_s32(int32_t(uint32_t(l(0x6A) - top) * uint32_t(a)), 127)});
            args(ctx, f.cell(), u8(rdram, object + object::kKindLow), 3, last + 1);
            stack_words(rdram, ctx, {f.x(), f.y()});
            GAME_CALL(8012DE64);
        }
    }
    close_frame(rdram, ctx, f, cell);
}
