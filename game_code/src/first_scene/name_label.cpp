// First front-end scene (ovl_b): the paired name label, built once in the
// main segment's text cache: one entry's text, or two entries' names with
// the joining text between them, each label closed by the text of id
// 0xF1F4.
#include "prematch_drawing/prematch_texts.hpp"

GAME_DECL(80009A7C);
GAME_DECL(80009B10);
GAME_DECL(8000A270);

namespace {

using namespace game_code::prematch;

constexpr uint32_t kFallback = 0x8012AD40;
constexpr uint32_t kJoin = 0x8012BAC0;
constexpr uint32_t kClosingText = 0xF1F4;

// The record text (or, with `name`, the name) of entry index i.
uint32_t entry_text(uint8_t* rdram, zarnet_context* ctx, uint32_t i, bool name) {
    args(ctx, i);
    GAME_CALL(8000A270);
    args(ctx, U32(ctx->r2), 0);
    if (name) {
        GAME_CALL(80009B10);
    } else {
        GAME_CALL(80009A7C);
    }
    return U32(ctx->r2);
}

} // namespace

// a0 = entry pair v (low byte first entry, high byte second or 0): v0 = the
// label text.
GAME_FUNC(ovl_b, 8011B78C, 0xC4) {
    const uint32_t v = U32(ctx->r4);
    const uint32_t at = push_frame(ctx, 0x20);
    put32(rdram, at + 0x1C, U32(ctx->r31));
    const uint32_t label = cached_label(
        rdram, ctx, v, 30,
        [&](TextOut& out) {
            if (v & 0xFF00) {
                append_text(rdram, out, entry_text(rdram, ctx, v & 0xFF, true));
                append_text(rdram, out, kJoin);
                append_text(rdram, out, entry_text(rdram, ctx, (v >> 8) & 0xFF, true));
            } else {
                append_text(rdram, out, entry_text(rdram, ctx, v & 0xFF, false));
            }
            append_id(rdram, ctx, out, kClosingText);
        },
        kFallback);
    ctx->r31 = S32(u32(rdram, at + 0x1C));
    pop_frame(ctx, 0x20);
    ctx->r2 = S32(label);
}
