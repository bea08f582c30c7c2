// Pre-match overlay (ovl_c): the item list drawer of the sprite table's
// lists. Items are 12 bytes: the item word, x, y, a word whose low half is
// the text style. An item word with bit 31 is a text address; any other is
// a text id or a special item, which the fan edition's far code tells
// apart (through the hook word 0x800890A4) and resumes the walk at
// func_8012A818 (a text id) or func_8012A840_ovl_c (a special item of kind
// v1). The walk's frame and registers are in ovl_c_frames.hpp.
#include "game_code/ovl_c_frames.hpp"
#include "prematch_drawing.hpp"

using namespace game_code::prematch;
using game_code::drawing::stack_arg;
namespace walk_frame = game_code::ovl_c_frames::item_list;

GAME_DECL(800E8B6C);
GAME_DECL(800E95C8);
GAME_DECL(800EB0E0);
GAME_DECL(8000A270);
GAME_DECL(80127920);
GAME_DECL(80128620);
GAME_DECL(801283D4);
GAME_DECL(80129440);
GAME_DECL(80129ED4);
GAME_DECL(8012A05C);
GAME_DECL(8012A214);
GAME_DECL(8012A56C);
GAME_DECL(8012A7C0);
GAME_DECL_IN(8011DAA8, ovl_c);

namespace {

constexpr uint32_t kTextAddress = 0x80000000, kNotAnId = 0x10000000;
constexpr uint32_t kPictureIds = 0x8016A5A0;  // halfword by item word
constexpr uint32_t kCaptions = 0x8012E8C0;    // {text id, style bits} by item word
constexpr uint32_t kCaptionIndex = 0x8016ACAC; // byte by parameter
constexpr uint32_t kCaptionLines = 0x8016AD30; // four text ids
constexpr uint32_t kSeeds = 0x800A43DC;       // byte by participant
constexpr uint32_t kTileImage = 94, kBarImage = 53, kCaptionResource = 7;
constexpr uint32_t kQuadWords0 = 0x07000206, kQuadWords1 = 0x00000604;

// func_800E95C8: a text (address or 0xC0000000 | number) at (x, y).
void draw_text(uint8_t* rdram, zarnet_context* ctx, uint32_t cell, uint32_t text, int32_t x, int32_t y,
               uint32_t alpha, uint32_t style, uint32_t flags) {
    if (!Out{rdram, cell}.room(kDrawerBytes)) return;
    args(ctx, cell, text, uint32_t(x), uint32_t(y));
    stack_words(rdram, ctx, {alpha, style, flags});
    GAME_CALL(800E95C8);
}

void place(uint8_t* rdram, zarnet_context* ctx, uint32_t cell, uint32_t text, int32_t x, int32_t y, int32_t width,
           uint32_t flags) {
    args(ctx, cell, text, uint32_t(x), uint32_t(y));
    stack_words(rdram, ctx, {uint32_t(width), flags});
    GAME_CALL(80128620);
}

// G_MODIFYVTX of the screen word (x, y) and texture word (s, t) of
// vertex v, positions in quarter pixels.
uint32_t screen_word(int32_t x, int32_t y) { return uint32_t(4 * x) << 16 | (uint32_t(4 * y) & 0xFFFF); }

// ---- the walk -------------------------------------------------------------------

uint32_t frame_word(const uint8_t* rdram, const zarnet_context* ctx, uint32_t offset) {
    return u32(rdram, sp(ctx) + offset);
}
uint32_t item(const zarnet_context* ctx) { return U32(ctx->r23); }
uint32_t local_cell(const zarnet_context* ctx) { return sp(ctx) + walk_frame::kCell; }

// Stores the list position in the caller's cell and leaves the frame.
void finish(uint8_t* rdram, zarnet_context* ctx) {
    const uint32_t at = sp(ctx);
    put32(rdram, u32(rdram, at + walk_frame::kCaller), u32(rdram, at + walk_frame::kCell));
    for (uint32_t i = 0; i < 8; ++i) (&ctx->r16)[i] = S32(u32(rdram, at + walk_frame::kS0 + 4 * i));
    ctx->r30 = S32(u32(rdram, at + walk_frame::kS0 + 32));
    ctx->r31 = S32(u32(rdram, at + walk_frame::kRa));
    pop_frame(ctx, walk_frame::kSize);
}

// Counts the item done; true with s7/s2 on the next item when there is one.
bool advance(uint8_t* rdram, zarnet_context* ctx) {
    const uint32_t done = frame_word(rdram, ctx, walk_frame::kCounter) + 1;
    put32(rdram, sp(ctx) + walk_frame::kCounter, done);
    if (int32_t(done) >= int32_t(u32(rdram, frame_word(rdram, ctx, walk_frame::kList) + 4))) return false;
    ctx->r23 = S32(item(ctx) + 12);
    ctx->r18 = S32(item(ctx) + 8);
    return true;
}

// Draws the items with text addresses from s7 on; true when the list is
// done, false at an item for the far decision (v0 = T - 0xF0C0, a1 = the
// item word, s0 = T).
bool walk_addresses(uint8_t* rdram, zarnet_context* ctx) {
    for (;;) {
        const uint32_t at = item(ctx);
        const uint32_t w = u32(rdram, at);
        if ((w & kTextAddress) == 0) {
            const uint32_t t = w & ~kNotAnId;
            ctx->r16 = S32(t);
            ctx->r2 = S32(t - 0xF0C0);
            ctx->r5 = S32(w);
            return false;
        }
        draw_text(rdram, ctx, local_cell(ctx), w & ~kNotAnId, s16(rdram, at + 4), s16(rdram, at + 6), U32(ctx->r22),
                  u16(rdram, at + 10), U32(ctx->r30));
        if (!advance(rdram, ctx)) return true;
    }
}

// One special item of kind k.
void special(uint8_t* rdram, zarnet_context* ctx, uint32_t k) {
    const uint32_t at = item(ctx), cell = local_cell(ctx);
    const uint32_t w = u32(rdram, at), t = U32(ctx->r16), p = w & 0xFF;
    const int32_t x = s16(rdram, at + 4), y = s16(rdram, at + 6);
    const uint32_t style = u16(rdram, at + 10), alpha = U32(ctx->r22), flags = U32(ctx->r30);
    const uint32_t flags_word = frame_word(rdram, ctx, walk_frame::kFlags);
    switch (k) {
    case 0x0000:
        if (!Out{rdram, cell}.room(kDrawerBytes)) return;
        args(ctx, cell, u16(rdram, kPictureIds + 2 * t), uint32_t(x), uint32_t(y));
        stack_words(rdram, ctx, {uint32_t(int32_t(int16_t(alpha))), style, flags});
        GAME_CALL(800E8B6C);
        return;
    case 0x0A00:
        if (!Out{rdram, cell}.room(kDrawerBytes)) return;
        args(ctx, cell, w & 0xF, uint32_t(x), uint32_t(y));
        stack_words(rdram, ctx, {alpha, u32(rdram, at + 8), flags_word});
        GAME_CALL(800EB0E0);
        return;
    case 0x1300: {
        args(ctx, p >> 4);
        GAME_CALL_IN(8011DAA8, ovl_c);
        draw_text(rdram, ctx, cell, U32(ctx->r2), 150, y, 255, style, 0x20);
        if ((u32(rdram, at + 8) & 0x700) == 0) {
            draw_text(rdram, ctx, cell, 0xC0000000 | (w & 0xF), 114, y, 255, 0x8C0 | style, 0x120);
            draw_text(rdram, ctx, cell, 0xC0000000 | u8(rdram, kSeeds + (p >> 4)), 380, y, 255, 0xC0 | style, 0x20);
        }
        return;
    }
    case 0x1500:
        args(ctx, cell, p, uint32_t(y), style);
        GAME_CALL(8012A56C);
        return;
    case 0x2200:
        args(ctx, cell, p, uint32_t(y), alpha);
        GAME_CALL(80129440);
        return;
    case 0x3100: {
        args(ctx, p);
        GAME_CALL(8000A270);
        args(ctx, cell, U32(ctx->r2), (t >> 16) & 3, uint32_t(x));
        stack_words(rdram, ctx, {uint32_t(y), alpha});
        GAME_CALL(801283D4);
        return;
    }
    case 0x7000:
        args(ctx, cell, p, at, alpha);
        stack_words(rdram, ctx, {flags_word});
        GAME_CALL(8012A05C);
        return;
    case 0x7900:
        args(ctx, cell, p, uint32_t(y), alpha);
        GAME_CALL(8012A214);
        return;
    case 0xF000: {
        const uint32_t text = text_of(rdram, ctx, u16(rdram, kCaptions + 4 * t));
        draw_text(rdram, ctx, cell, text, x, y, alpha, style | u16(rdram, kCaptions + 4 * t + 2), flags);
        return;
    }
    default: // 0x2100 and kinds without a drawing
        return;
    }
}

} // namespace

// a0 cell, a1 list record {first item, count}, a2 alpha, a3 flags word:
// black at the alpha, white environment, then every item.
GAME_FUNC(ovl_c, 8012A734, 0x8C) {
    const uint32_t cell = U32(ctx->r4), list = U32(ctx->r5), alpha = U32(ctx->r6), flags = U32(ctx->r7);
    const uint32_t at = push_frame(ctx, walk_frame::kSize);
    for (uint32_t i = 0; i < 8; ++i) put32(rdram, at + walk_frame::kS0 + 4 * i, U32((&ctx->r16)[i]));
    put32(rdram, at + walk_frame::kS0 + 32, U32(ctx->r30));
    put32(rdram, at + walk_frame::kRa, U32(ctx->r31));
    put32(rdram, at + walk_frame::kCaller, cell);
    put32(rdram, at + walk_frame::kList, list);
    put32(rdram, at + walk_frame::kFlags, flags);
    put32(rdram, at + walk_frame::kCounter, 0);
    put32(rdram, at + walk_frame::kCell, u32(rdram, cell));
    Out out{rdram, at + walk_frame::kCell};
    out.put(kPrimColor, alpha & 0xFF);
    out.put(kEnvColor, 0xFFFFFF00);
    ctx->r22 = S32(alpha);
    ctx->r30 = S32(flags & 0xFFFF);
    if (int32_t(u32(rdram, list + 4)) <= 0) return finish(rdram, ctx);
    ctx->r23 = S32(u32(rdram, list));
    ctx->r18 = S32(item(ctx) + 8);
    if (walk_addresses(rdram, ctx)) return finish(rdram, ctx);
    GAME_TAIL_LOOKUP(0x800A00B0);
}

// The walk's loop head at the item in s7.
GAME_FUNC(ovl_c, 8012A7C0, 0x58) {
    if (walk_addresses(rdram, ctx)) return finish(rdram, ctx);
    GAME_TAIL_LOOKUP(0x800A00B0);
}

// Resumed by the far decision: the item is the text id in s0.
GAME_FUNC(ovl_c, 8012A818, 0x28) {
    const uint32_t at = item(ctx);
    const uint32_t text = text_of(rdram, ctx, U32(ctx->r16));
    draw_text(rdram, ctx, local_cell(ctx), text, s16(rdram, at + 4), s16(rdram, at + 6), U32(ctx->r22),
              u16(rdram, at + 10), U32(ctx->r30));
    if (!advance(rdram, ctx)) return finish(rdram, ctx);
    GAME_TAIL_CALL(8012A7C0);
}

// Resumed by the far decision: the item is special, of kind v1.
GAME_FUNC_IN(ovl_c, 8012A840, 0x2B8) {
    special(rdram, ctx, U32(ctx->r3));
    if (!advance(rdram, ctx)) return finish(rdram, ctx);
    GAME_TAIL_CALL(8012A7C0);
}

// a0 cell, a1 parameter P, a2 item, a3 alpha, stack +0x10 flags word: the
// caption lines of entry P (text e0 or names between e0 and e2, names and
// e4, then e6 on the next line), 24 apart from the item's y - 14; nothing
// without resource 7.
GAME_FUNC(ovl_c, 8012A05C, 0x1B8) {
    const uint32_t cell = U32(ctx->r4), p = U32(ctx->r5) & 0xFF, at = U32(ctx->r6), alpha = U32(ctx->r7);
    const uint32_t flags = uint32_t(stack_arg(rdram, ctx, 0)) & 0xFFFF;
    const Frame f = open_frame(rdram, ctx, cell, 0x50);
    if (cached_record(rdram, ctx, kCaptionResource, 0) != 0) {
        const uint32_t e = kCaptionLines + 8 * u8(rdram, kCaptionIndex + p);
        const uint32_t e0 = u16(rdram, e), e2 = u16(rdram, e + 2), e4 = u16(rdram, e + 4), e6 = u16(rdram, e + 6);
        const int32_t x = s16(rdram, at + 4), y0 = s16(rdram, at + 6) - 14;
        const uint32_t style = u16(rdram, at + 10);
        int32_t line = 0;
        const auto draw = [&](uint32_t text) {
            draw_text(rdram, ctx, f.cell(), text, x, y0 + 24 * line, alpha, style, flags);
            ++line;
        };
        const auto names = [&](uint32_t ids) {
            args(ctx, ids);
            GAME_CALL(80129ED4);
            return U32(ctx->r2);
        };
        if (e2 != 0) {
            draw(names(e));
        } else if (e0 != 0) {
            draw(text_of(rdram, ctx, e0));
            if (e4 != 0) draw(names(e + 2));
        }
        draw(text_of(rdram, ctx, e6));
    }
    close_frame(rdram, ctx, f, cell);
}

// a0 cell, a1 parameter P, a2 y, a3 style: row P of the 24 x 16 tiles of
// picture 94 at x 121-145, by moving the prebuilt quad's vertices.
GAME_FUNC(ovl_c, 8012A56C, 0x1A8) {
    const uint32_t cell = U32(ctx->r4), p = U32(ctx->r5);
    const int32_t y = int32_t(U32(ctx->r6));
    const Frame f = open_frame(rdram, ctx, cell, 0x30);
    Out out{rdram, f.cell()};
    if (out.room(16 + kImageLoadBytes + 10 * 8)) {
        out.call(kScaledSetUp);
        out.call(kQuadSetUp);
        load_image(rdram, ctx, f.cell(), kTileImage);
        const uint32_t s = (p << 9) & 0xFFFF;
        out.put(0x02180000, screen_word(121, y + 16));
        out.put(0x02180002, screen_word(121, y));
        out.put(0x02180004, screen_word(145, y + 16));
        out.put(0x02180006, screen_word(145, y));
        out.put(0x02140000, s);
        out.put(0x02140002, s + 0x01E00000);
        out.put(0x02140004, s + 0x01E0);
        out.put(0x02140006, s + 0x01E00000 + 0x01E0);
        out.put(kQuadWords0, kQuadWords1);
        out.call(kScaledEnd);
    }
    close_frame(rdram, ctx, f, cell);
}

// a0 cell, a1 parameter P, a2 y, a3 alpha: a 240 x 16 bar of picture 53
// centred on y with a text left-aligned at x 220: 0xF0D6 or 0xF0D5 (P bit
// 1), or for P bit 7 the name label of entry (P >> 4) & 3.
GAME_FUNC(ovl_c, 8012A214, 0x358) {
    const uint32_t cell = U32(ctx->r4), p = U32(ctx->r5), alpha = U32(ctx->r7);
    const int32_t y = int32_t(U32(ctx->r6));
    const Frame f = open_frame(rdram, ctx, cell, 0x60);
    Out out{rdram, f.cell()};
    if (out.room(5 * 8 + kImageLoadBytes + 11 * 8)) {
        out.call(kScaledSetUp);
        out.call(kQuadSetUp);
        out.put(kEnvColor, 0);
        out.put(kPrimColor, 0x80808000 | (alpha & 0xFF));
        out.put(kCombineTexture0, kCombineTexture1);
        load_image(rdram, ctx, f.cell(), kBarImage);
        out.put(0x02180000, screen_word(200, y - 8));
        out.put(0x02180002, screen_word(440, y - 8));
        out.put(0x02180004, screen_word(200, y + 8));
        out.put(0x02180006, screen_word(440, y + 8));
        out.put(0x02140000, 0x00000000);
        out.put(0x02140002, 0x0FE00000);
        out.put(0x02140004, 0x000001E0);
        out.put(0x02140006, 0x0FE001E0);
        out.put(kQuadWords0, kQuadWords1);
        out.put(kPrimColor, alpha & 0xFF);
        out.call(kScaledSetUp);
        text_block(rdram, ctx, f.cell());
        uint32_t text;
        if ((p & 0x80) == 0) {
            text = text_of(rdram, ctx, (p & 2) == 0 ? 0xF0D6 : 0xF0D5);
        } else {
            args(ctx, (p >> 4) & 3);
            GAME_CALL(80127920);
            text = U32(ctx->r2);
        }
        place(rdram, ctx, f.cell(), text, 220, y, 200, 0x20);
        out.call(kScaledEnd);
    }
    close_frame(rdram, ctx, f, cell);
}
