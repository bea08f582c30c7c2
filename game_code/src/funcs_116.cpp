// Pre-match overlay (ovl_c): the pairing card of the item lists (item kind
// 0x2200): two sides' names left and right of a centre line, the marks
// between them, and in the middle a picture between two number tiles or,
// for a card with a result code, the result texts, the title and a line of
// three values.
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
    // Zero stands for "no name here": a direct name with a negative index, or a second name that
    // was never looked up, ends here and draws nothing, so callers need no test of their own.
    if (text == 0) return;
    args(ctx, cell, text, uint32_t(x), uint32_t(y));
    // The callee takes six arguments: the first four go in registers, width and flags on the
    // stack.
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
    // Room for all three 8-byte commands is asked for before the first is written, so a rectangle
    // is never left without its two halves.
    if (!out.room(24)) return;
    out.put(w0, w1);
    out.put(kHalf1, 0);
    out.put(kHalf2, 0x04000400);
}
// Screen y in quarter pixels, as the rectangle command wants it: y = 100 gives 0x190. The mask
// keeps a negative y from spilling into the x bits that are ORed in beside it.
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
    // Bit 0x10 means one name on each side; without it the left side has two names, and so has the
    // right unless bit 0x80 is set. Two of the paths below force s to 0x10.
    uint32_t s = u16(rdram, kGameState) & 0xF0;
    uint32_t a1 = 0, a2 = 0, b1 = 0, b2 = 0;
    // These defaults matter: a code of 0 selects the picture, and na below 0 leaves out both
    // number tiles.
    int32_t na = -1, nb = -1, code = 0;
    int32_t values[3] = {0, 0, 0};
    uint32_t title = 0;
    // Must be tested before the other ranges, since 0xFF would otherwise be taken for a result
    // record. Only names are set here, so the card shows the picture without tiles.
    if (p == 0xFF) {
        const int32_t l = s16(rdram, kDirectNames), r = s16(rdram, kDirectNames + 2);
        if (l >= 0) a1 = kNameRecords + 24 * uint32_t(l);
        if (r >= 0) b1 = kNameRecords + 24 * uint32_t(r);
        s = 0x10;
    } else if (p < 0x80) {
        // Entry layout: three value bytes, a signed result code, a halfword title, then one signed
        // group byte for each side. Pairing 3 starts at offset 24.
        const uint32_t e = kConnectors + 8 * p;
        const int32_t g6 = s8(rdram, e + 6), g7 = s8(rdram, e + 7);
        for (uint32_t i = 0; i < 3; ++i) values[i] = u8(rdram, e + i);
        title = u16(rdram, e + 4);
        code = s8(rdram, e + 3);
        GAME_CALL_IN(8011BB50, ovl_c);
        const int32_t scr = int32_t(U32(ctx->r2));
        // Here the groups are mapped to fixed name records instead of being looked up, and na
        // stays -1, so no tiles are drawn.
        if (scr == 7) {
            a1 = kNameRecords + 24 * u8(rdram, kNameMap + uint32_t(g6));
            b1 = kNameRecords + 24 * u8(rdram, kNameMap + uint32_t(g7));
            s = 0x10;
        } else {
            na = tile_row(rdram, ctx, g6);
            nb = tile_row(rdram, ctx, g7);
            // In this case the right tile has just two rows to choose from: any row other than 0
            // becomes 1.
            if (scr == 6 && nb != 0) nb = 1;
            // With two names on a side, group g owns names 2g and 2g + 1, so group 3 gives 6 and
            // 7. The tiles for this case lie two rows further down the image.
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
        // A record without a title gets a number of 0xF0 or more, which the title code below sends
        // to text_of: a base word of 2 gives 0xF2, then text 0xF1B2.
        if (title == 0) title = 0xF0 + u32(rdram, kTitleBase);
        code = s32(rdram, kResultCode);
        uint32_t names[4];
        for (uint32_t i = 0; i < 4; ++i) {
            args(ctx, u16(rdram, kParticipantIds + 2 * i), u8(rdram, kCompanions + i));
            GAME_CALL(80009A7C);
            names[i] = U32(ctx->r2);
        }
        // The same list is split differently: participants 0 and 1 share the left side when names
        // come in pairs, but face each other when each side has one.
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
    // Bit 0x80 alone gives the right side a single centred name while the left keeps two; b2 is
    // then not drawn.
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
        // The rectangle is drawn only after a successful load, as it would otherwise show whatever
        // texture was loaded before. Its x runs from 224 to 256, centred on 240.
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
        // The first two words are preset to -1 so that a first word the call leaves alone reads as
        // "no layout" below.
        put32(rdram, layout, uint32_t(-1));
        put32(rdram, layout + 4, uint32_t(-1));
        args(ctx, layout, uint32_t(code), s & 0x80);
        GAME_CALL(80129378);
        if (u8(rdram, kResultShown) == 0) put8(rdram, kResultShown, 1);
        const auto result_text = [&](uint32_t id, int32_t at) {
            const uint32_t text = text_of(rdram, ctx, id);
            // Each place is two halfwords, x and an offset from the card's y, so the texts move
            // with the card.
            const uint32_t pos = kResultPlaces + 4 * uint32_t(at);
            place(rdram, ctx, f.cell(), text, s16(rdram, pos), y + s16(rdram, pos + 2), 24, 0);
        };
        const int32_t l0 = s32(rdram, layout), l1 = s32(rdram, layout + 4);
        const int32_t l2 = s32(rdram, layout + 8), l3 = s32(rdram, layout + 12);
        // With a layout, words 0 and 1 pick the texts and words 2 and 3 their places. Without one,
        // text 0xF1D6 is repeated at three places.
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
        // Without a title text the line of values is left out too.
        if (t != 0) {
            args(ctx, t);
            GAME_CALL(80006CD4);
            const uint32_t second = U32(ctx->r2);
            // An empty second string means a one-line title. The values and title then sit at y -
            // 8 and y + 8; with two title lines, the three rows are at y - 12, y and y + 12.
            const bool two = u8(rdram, second) != 0;
            args(ctx, uint32_t(values[0]), uint32_t(values[1]), uint32_t(values[2]));
            GAME_CALL(800EA11C);
            place(rdram, ctx, f.cell(), U32(ctx->r2), 240, two ? y - 12 : y - 8, 112, 0);
            place(rdram, ctx, f.cell(), t, 240, two ? y : y + 8, 112, 0x40);
            if (two) place(rdram, ctx, f.cell(), second, 240, y + 12, 112, 0x40);
        }
    }
    out.call(kScaledEnd);
    // Drawing went through the frame's own cell, so the caller's cell is handed back in here,
    // after the last command.
    close_frame(rdram, ctx, f, cell);
}
