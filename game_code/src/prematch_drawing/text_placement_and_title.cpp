// Pre-match overlay (ovl_c), text placement and the title panel: the text
// placer (a text image left-, right- or centre-aligned, optionally scaled
// to a height and held to a maximum width), the 16 x 32 mark texture and
// its mirrored pair of marks, the layout words of a code, the participant
// card; the title panel with its title line and names; the chain of the
// scene's three nodes and the epilogue of the scene logic's func_80125880
// that the fan edition's far code enters.
#include <algorithm>

#include "game_code/ovl_c_frames.hpp"
#include "prematch_texts.hpp"

using namespace game_code::prematch;
using game_code::drawing::kHalf1;
using game_code::drawing::kHalf2;
using game_code::drawing::kTexRect;
using game_code::drawing::stack_arg;
namespace epilogue_frame = game_code::ovl_c_frames::scene_step_epilogue;

GAME_DECL(80001800); // clears a scene node and sets its kind and translation
GAME_DECL(8000186C); // finds or appends the node's render slot
GAME_DECL(800018D4); // attaches the node
GAME_DECL(80009B10);
GAME_DECL(80009C74);
GAME_DECL(80009E6C);
GAME_DECL(8000A014);
GAME_DECL(800E7768);
GAME_DECL(800E7D34);
GAME_DECL(800E8B6C);
GAME_DECL(800E8E9C);
GAME_DECL_IN(8011BB50, ovl_c);
GAME_DECL(8011DBD4); // a participant's text
GAME_DECL(8011DC08); // a participant's name
GAME_DECL(80127144);
GAME_DECL(801277AC);
GAME_DECL(80128620);
GAME_DECL(801288B4);
GAME_DECL(80128C00);
GAME_DECL(80129134);

namespace {

constexpr uint32_t kMarkTexture = 0x8016AFAC;
constexpr uint32_t kCardColours = 0x8016B0AC;
constexpr uint32_t kCardList = 0x8016B1F0;
constexpr uint32_t kPanelPicture = 0x8016A5C8;
constexpr uint32_t kPerspectiveOff = 0;

// Most that a text placed by the strip drawers appends: per strip a tile
// load and a textured rectangle (unscaled) or a sync, a tile load and a
// vertex quad (scaled); the strip loops run over 48-row bands and 64-column
// steps.
uint32_t strips(int32_t width, int32_t height) {
    if (width <= 0 || height <= 0) return 0;
    const uint64_t n = uint64_t(height / 48 + 1) * uint64_t(width / 64 + 1);
    return uint32_t(std::min<uint64_t>(n, 0x10000));
}
uint32_t rectangle_bytes(int32_t width, int32_t height) { return 80 * strips(width, height); }
uint32_t scaled_bytes(int32_t width, int32_t height) { return 8 + 136 * strips(width, height); }

int32_t screen(uint8_t* rdram, zarnet_context* ctx) {
    GAME_CALL_IN(8011BB50, ovl_c);
    return int32_t(U32(ctx->r2));
}

// func_80128620(cell, text, x, y, maximum width, flags) from a frame.
void place(uint8_t* rdram, zarnet_context* ctx, uint32_t cell, uint32_t text, int32_t x, int32_t y, int32_t width,
           uint32_t flags) {
    args(ctx, cell, text, uint32_t(x), uint32_t(y));
    stack_words(rdram, ctx, {uint32_t(width), flags});
    GAME_CALL(80128620);
}

uint32_t participant_text(uint8_t* rdram, zarnet_context* ctx, uint32_t slot) {
    args(ctx, slot);
    GAME_CALL(8011DBD4);
    return U32(ctx->r2);
}
uint32_t participant_name(uint8_t* rdram, zarnet_context* ctx, uint32_t slot) {
    args(ctx, slot);
    GAME_CALL(8011DC08);
    return U32(ctx->r2);
}

// Screen 7 names two name records, any other screen up to four
// participants by a layout list of {dx, dy, flags}.
struct NameEntry {
    int32_t dx, dy;
    uint32_t h;
};
NameEntry name_entry(const uint8_t* rdram, uint32_t at) { return {s8(rdram, at), s8(rdram, at + 1), u16(rdram, at + 2)}; }

// The participant card's pieces: drawn at (x, y) with the style p and the
// anchor flags q.
struct CardPiece {
    int32_t x, y;
    uint32_t style, flags;
};
constexpr CardPiece kCardPieces[5] = {
    {338, 159, 0x30, 0x800}, {330, 173, 0x830, 0x100}, {346, 173, 0x870, 0}, {328, 187, 0x30, 0x100},
    {332, 187, 0x30, 0},
};

struct Node {
    uint32_t at;
    uint32_t kind;
    uint32_t depth; // float bits of the render slot's +0x24
};
constexpr Node kNodes[3] = {{0x80118CE0, 0, 0x46800000}, {0x80118AE0, 3, 0x46800000}, {0x80119188, 5, 0xC6800000}};

} // namespace

// ==== Text placement ==============================================================

// a0 cell, a1 text (or resource key), a2 x, a3 y, stack +0x10 maximum width
// M, +0x14 flags F; v0 = the drawn width, 0 when nothing is drawn. F bit 1
// scales the text to 20 rows, bit 0 to 32 rows (and picks the lookup's
// option bit 15), bit 6 the lookup option 0x31; a text wider than M is
// squeezed to M. Bit 5 left-aligns at x, bit 4 right-aligns, else centred;
// the text is centred on y. A text of no rows cannot be scaled to a height
// and draws nothing.
GAME_FUNC(ovl_c, 80128620, 0x294) {
    const uint32_t cell = U32(ctx->r4), text = U32(ctx->r5);
    const int32_t x = int32_t(U32(ctx->r6)), y = int32_t(U32(ctx->r7));
    const int32_t max_width = stack_arg(rdram, ctx, 0);
    const uint32_t flags = uint32_t(stack_arg(rdram, ctx, 1));
    ctx->r2 = 0;
    if (text == 0) return;
    const uint32_t d = cached_record(rdram, ctx, text, 0x30 | (flags & 0x40 ? 1 : 0) | (flags & 1) << 15);
    ctx->r2 = 0;
    if (d == 0) return;
    const int32_t row = s16(rdram, d + 0x0C), h = s16(rdram, d + 0x0E), v = s16(rdram, d + 0x10);
    bool scaled = (flags & 3) != 0;
    int32_t drawn_h = h, drawn_w = v;
    if (scaled) {
        if (h <= 0) return;
        drawn_h = flags & 2 ? 20 : 32;
        drawn_w = int32_t(uint32_t(v) * uint32_t(flags & 2 ? 30 : 48)) / h;
    }
    if (max_width < drawn_w) {
        drawn_w = max_width;
        scaled = true;
    }
    const int32_t x0 = flags & 0x20 ? x : flags & 0x10 ? x - drawn_w : x - drawn_w / 2;
    const int32_t y0 = y - drawn_h / 2;
    const uint32_t texels = u32(rdram, d + 4);
    const Frame f = open_frame(rdram, ctx, cell);
    Out out{rdram, f.cell()};
    if (scaled) {
        if (out.room(16 + scaled_bytes(v, h))) {
            out.call(kQuadSetUp);
            out.put(kPerspective, kPerspectiveOn);
            args(ctx, f.cell(), texels, 0, uint32_t(x0));
            stack_words(rdram, ctx,
                        {uint32_t(y0), uint32_t(v), uint32_t(h), uint32_t(drawn_w), uint32_t(drawn_h), uint32_t(row)});
            GAME_CALL(800E7D34);
        }
    } else if (out.room(8 + rectangle_bytes(row, h))) {
        out.put(kPerspective, kPerspectiveOff);
        args(ctx, f.cell(), texels, 0, uint32_t(x0));
        stack_words(rdram, ctx, {uint32_t(y0), uint32_t(row), uint32_t(h), uint32_t(row), uint32_t(h)});
        GAME_CALL(800E7768);
    }
    close_frame(rdram, ctx, f, cell);
    ctx->r2 = S32(drawn_w);
}

// a0 cell: the load of the 16 x 32 4-bit mark texture into tile 0.
GAME_FUNC(ovl_c, 80129134, 0xB8) {
    Out out{rdram, U32(ctx->r4)};
    if (!out.room(56)) return;
    out.put(0xFD500000, physical(kMarkTexture));
    out.put(0xF5500000, 0x07000000);
    out.put(kLoadSync, 0);
    out.put(kLoadBlock, 0x0707F800);
    out.put(kPipeSync, 0);
    out.put(0xF5400200, 0);
    out.put(kTileSize, 0x0003C07C);
}

// a0 cell, a1 x, a2 y: the mark texture and two marks 16 x 32 beside the
// point, 48 to 64 pixels left of it and, mirrored, right of it.
GAME_FUNC(ovl_c, 801291EC, 0x18C) {
    const uint32_t cell = U32(ctx->r4);
    const int32_t x = int32_t(U32(ctx->r5)), y = int32_t(U32(ctx->r6));
    Out out{rdram, cell};
    if (!out.room(8 + 56 + 48)) return;
    out.put(kPerspective, kPerspectiveOff);
    args(ctx, cell);
    GAME_CALL(80129134);
    const auto corner = [](int32_t px, int32_t py) {
        return (uint32_t(4 * px) & 0xFFF) << 12 | (uint32_t(4 * py) & 0xFFF);
    };
    out.put(kTexRect | corner(x - 48, y + 16), corner(x - 64, y - 16));
    out.put(kHalf1, 0);
    out.put(kHalf2, 0x04000400);
    out.put(kTexRect | corner(x + 64, y + 16), corner(x + 48, y - 16));
    out.put(kHalf1, 0x02000000);
    out.put(kHalf2, 0xFC000400);
}

// a0 four words, a1 code, a2 mode: the layout words of a code; v0 as each
// case gives it.
GAME_FUNC(ovl_c, 80129378, 0xC8) {
    const uint32_t words = U32(ctx->r4), code = U32(ctx->r5);
    const bool mode = U32(ctx->r6) != 0;
    const auto word = [&](uint32_t i, int32_t v) { put32(rdram, words + 4 * i, uint32_t(v)); };
    word(1, -1);
    if (mode) {
        word(0, -1);
        if (code == 15) {
            ctx->r2 = 1;
            return;
        }
        word(0, 0);
        word(1, 1);
        word(2, (code & 3) == 1 ? 2 : (code & 3) == 2 ? 3 : 1);
        const int32_t last = (code & 0xC) == 8 ? 3 : (code & 0xC) == 4 ? 2 : 1;
        word(3, last);
        ctx->r2 = S32(last);
        return;
    }
    word(2, 0);
    word(3, 1);
    if (code == 1) {
        word(0, 0);
        word(1, 1);
        ctx->r2 = S32(-1);
    } else if (code == 2) {
        word(0, 1);
        word(1, 0);
        ctx->r2 = 2;
    } else {
        word(0, 2);
        word(1, 2);
        ctx->r2 = 2;
    }
}

// a0 cell, a1 entry id, a2 colour index, stack +0x14 alpha: the card of a
// participant at its fixed place (name, two images, two texts of the
// entry's record) over a panel of the colour at half the alpha.
GAME_FUNC(ovl_c, 801283D4, 0x24C) {
    const uint32_t cell = U32(ctx->r4), id = U32(ctx->r5), c = U32(ctx->r6);
    const int32_t alpha = stack_arg(rdram, ctx, 1);
    const Frame f = open_frame(rdram, ctx, cell);
    Out out{rdram, f.cell()};
    if (out.room(56)) {
        const uint32_t rgb = kCardColours + 3 * c;
        out.call(kScaledSetUp);
        out.call(kQuadSetUp);
        out.put(kEnvColor, 0xFFFFFF00);
        out.put(kPrimColor, uint32_t(u8(rdram, rgb)) << 24 | uint32_t(u8(rdram, rgb + 1)) << 16 |
                                uint32_t(u8(rdram, rgb + 2)) << 8 | uint32_t(alpha / 2));
        out.call(kCardList);
        out.call(kScaledEnd);
        out.put(kPrimColor, uint32_t(alpha));
    }
    for (uint32_t i = 0; i < 5; ++i) {
        uint32_t key = 0;
        switch (i) {
        case 0:
            args(ctx, id, 0);
            GAME_CALL(80009B10);
            key = U32(ctx->r2);
            break;
        case 1:
            args(ctx, id);
            GAME_CALL(80009C74);
            key = U32(ctx->r2);
            break;
        case 2:
            args(ctx, id);
            GAME_CALL(80009E6C);
            key = U32(ctx->r2);
            break;
        default:
            args(ctx, id, i == 3 ? 2 : 0);
            GAME_CALL(8000A014);
            key = text_of(rdram, ctx, (i == 3 ? 0xF638 : 0xF63B) + U32(ctx->r2));
            break;
        }
        if (!out.room(kDrawerBytes)) continue;
        const CardPiece& piece = kCardPieces[i];
        args(ctx, f.cell(), key, uint32_t(piece.x), uint32_t(piece.y));
        stack_words(rdram, ctx, {uint32_t(alpha), piece.style, piece.flags});
        GAME_CALL(800E8E9C);
    }
    close_frame(rdram, ctx, f, cell);
}

// ==== The title panel ===============================================================

// a0 cell, a1 grey level, a2 alpha, a3 picture value: the title line, the
// bracketed series name, the names of the sides and the panel picture.
GAME_FUNC(ovl_c, 80128FF8, 0x13C) {
    const uint32_t cell = U32(ctx->r4), grey = U32(ctx->r5), alpha = U32(ctx->r6);
    const int32_t picture = int16_t(U32(ctx->r7));
    const Frame f = open_frame(rdram, ctx, cell);
    Out out{rdram, f.cell()};
    out.put(kPrimColor, grey_colour(grey) | (alpha & 0xFF));
    out.put(kEnvColor, 0);
    out.call(kScaledSetUp);
    text_block(rdram, ctx, f.cell());
    args(ctx, f.cell(), 240, 54);
    GAME_CALL(801288B4);
    GAME_CALL(801277AC);
    place(rdram, ctx, f.cell(), U32(ctx->r2), 240, 76, 344, 3);
    args(ctx, f.cell(), 240, 160);
    GAME_CALL(80128C00);
    if (out.room(kDrawerBytes)) {
        args(ctx, f.cell(), u16(rdram, kPanelPicture), 240, 160);
        stack_words(rdram, ctx, {uint32_t(picture), 0, 0xC00});
        GAME_CALL(800E8B6C);
    }
    out.call(kScaledEnd);
    close_frame(rdram, ctx, f, cell);
}

// a0 cell, a1 x, a2 y: the title line centred at (x, y), chosen by the game
// state: its bit 0x2000 (texts 0xF0EC / 0xF0ED), else the screen's code
// text or series text.
GAME_FUNC(ovl_c, 801288B4, 0x34C) {
    const uint32_t cell = U32(ctx->r4);
    const int32_t x = int32_t(U32(ctx->r5)), y = int32_t(U32(ctx->r6));
    const uint32_t state = u16(rdram, kGameState);
    const Frame f = open_frame(rdram, ctx, cell);
    uint32_t title = 0;
    if (state & 0x2000) {
        title = text_of(rdram, ctx, state & 0x10 ? 0xF0EC : 0xF0ED);
    } else {
        // Screens 4 and 5 tell a final (the count 0x800A4170 less 2 equals
        // the word 0x8003ED44) from the rounds before it.
        const auto final_round = [&] { return s16(rdram, 0x800A4170) - 2 == s32(rdram, 0x8003ED44); };
        const uint32_t series = u8(rdram, 0x800A4AB3);
        switch (screen(rdram, ctx)) {
        case 1: {
            const int32_t b = s8(rdram, 0x800A1B90);
            title = code_text(rdram, ctx, u8(rdram, 0x800B5D3E + 58 * uint32_t(b)));
            break;
        }
        case 4: title = code_text(rdram, ctx, final_round() ? series | 0x600 : series + 0x500); break;
        case 5: title = code_text(rdram, ctx, final_round() ? series | 0x200 : series + 0x100); break;
        case 6: title = code_text(rdram, ctx, u32(rdram, 0x8009D60C) | 0x700); break;
        case 7:
            args(ctx, u32(rdram, 0x800A35AC));
            GAME_CALL(80127144);
            title = U32(ctx->r2);
            break;
        default: {
            const int32_t w = s32(rdram, 0x800A4AB0);
            if (w >= 0) {
                title = code_text(rdram, ctx, uint32_t(w) | 0x400);
            } else {
                title = text_of(rdram, ctx, state & 0x10 ? 0xF0EC : state & 0x80 ? 0xF0F0 : state & 0x40 ? 0xF0EE : 0xF0ED);
            }
            break;
        }
        }
    }
    if (title != 0) place(rdram, ctx, f.cell(), title, x, y, 344, 3);
    close_frame(rdram, ctx, f, cell);
}

// a0 cell, a1 x, a2 y: the names under the title relative to (x, y). Screen
// 7: two name records and under them the two sides (a participant each, or
// two names joined when the state has no bit 0x10); other screens: up to
// four participants by the layout list of the state bits.
GAME_FUNC(ovl_c, 80128C00, 0x3F8) {
    const uint32_t cell = U32(ctx->r4);
    const int32_t x = int32_t(U32(ctx->r5)), y = int32_t(U32(ctx->r6));
    const uint32_t state = u16(rdram, kGameState);
    const Frame f = open_frame(rdram, ctx, cell, 72);
    if (screen(rdram, ctx) == 7) {
        const NameEntry first = name_entry(rdram, 0x8016B0FC), second = name_entry(rdram, 0x8016B100);
        const int32_t h0 = int16_t(first.h), h1 = int16_t(second.h);
        place(rdram, ctx, f.cell(), name_record(rdram, false), x + first.dx, y + first.dy, 180, 0x11);
        place(rdram, ctx, f.cell(), name_record(rdram, true), x + second.dx, y + second.dy, 180, 0x21);
        uint32_t left = 0, right = 0;
        if (state & 0x10) {
            left = participant_text(rdram, ctx, 0);
            right = participant_text(rdram, ctx, 1);
        } else {
            const uint32_t a = participant_name(rdram, ctx, 0), b = participant_name(rdram, ctx, 1);
            left = two_name_label(rdram, ctx, a, b);
            const uint32_t c = participant_name(rdram, ctx, 2), d = participant_name(rdram, ctx, 3);
            right = two_name_label(rdram, ctx, c, d);
        }
        place(rdram, ctx, f.cell(), left, x + first.dx, y + first.dy + h0, 172, 0x10);
        place(rdram, ctx, f.cell(), right, x + second.dx, y + second.dy + h1, 172, 0x20);
    } else {
        const uint32_t list = state & 0x10 ? 0x8016B0B8 : state & 0x20 ? 0x8016B0D4 : state & 0x80 ? 0x8016B0C4 : 0x8016B0E8;
        for (uint32_t i = 0; i < 4; ++i) {
            const NameEntry e = name_entry(rdram, list + 4 * i);
            if (e.h == 0) break;
            const uint32_t text = participant_text(rdram, ctx, i);
            place(rdram, ctx, f.cell(), text, x + e.dx, y + e.dy, 180, e.h);
        }
    }
    close_frame(rdram, ctx, f, cell);
}

// ==== Scene nodes and the scene step's epilogue ======================================

// a0 owner value, a1 the node after C: chains the fixed nodes A -> B -> C
// -> a1 (kinds 0, 3, 5, at the origin), attaches each and sets its render
// slot's depth (+16384.0, +16384.0, -16384.0); v0 = node A.
GAME_FUNC(ovl_c, 80128230, 0x1A4) {
    constexpr uint32_t kSize = 72, kRa = 0x44;
    const uint32_t owner = U32(ctx->r4), last = U32(ctx->r5);
    const uint32_t at = push_frame(ctx, kSize);
    put32(rdram, at + kRa, U32(ctx->r31));
    for (uint32_t k = 0; k < 3; ++k) {
        const Node& node = kNodes[k];
        args(ctx, node.at, node.kind, 0, 0);
        stack_words(rdram, ctx, {0});
        GAME_CALL(80001800);
        put32(rdram, node.at + 8, k < 2 ? kNodes[k + 1].at : last);
        put32(rdram, node.at, owner);
        put32(rdram, node.at + 0x0C, 0x80105570);
        put32(rdram, node.at + 0x10, 0x801055B0);
        args(ctx, node.at, 1);
        GAME_CALL(800018D4);
        args(ctx, node.at);
        GAME_CALL(8000186C);
        put32(rdram, u32(rdram, node.at + 0x14) + 0x24, node.depth);
    }
    ctx->r31 = S32(u32(rdram, at + kRa));
    pop_frame(ctx, kSize);
    ctx->r2 = S32(kNodes[0].at);
}

// The last 32 bytes of func_80125880, entered by the fan edition's far code
// to leave it early: s0-s4 and ra back from its frame, which it releases;
// v0 as it stands.
GAME_FUNC(ovl_c, 80126590, 0x20) {
    const uint32_t at = sp(ctx);
    for (uint32_t i = 0; i < 5; ++i) (&ctx->r16)[i] = S32(u32(rdram, at + epilogue_frame::kS0 + 4 * i));
    ctx->r31 = S32(u32(rdram, at + epilogue_frame::kRa));
    pop_frame(ctx, epilogue_frame::kSize);
}
