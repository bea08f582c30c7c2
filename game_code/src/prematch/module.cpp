// Pre-match scene module (ovl_c): the three entry points the front-end
// framework reaches by address, the start with its four scene buffers, the
// per-frame step (pulse, list and vertex halves, the panel walk, the fade and
// the end of the scene with the flow code it leaves) and the exit.
#include <cstdio>

#include "engine/heap_exhausted.hpp"
#include "prematch_logic.hpp"

using namespace game_code::prematch;
using namespace game_code::prematch::logic;

GAME_DECL(80000898);
GAME_DECL(80000A00);
GAME_DECL(800F0FC8);
GAME_DECL(800F2F80);
GAME_DECL(800F6C44);
GAME_DECL(800F7080);
GAME_DECL(800F8110);
GAME_DECL(800F81BC);
GAME_DECL(8011A084);
GAME_DECL(8011A378);
GAME_DECL(8011B018);
GAME_DECL(8011B39C);
GAME_DECL(8011B558);
GAME_DECL(8011B600);
GAME_DECL(8011B648);
GAME_DECL(8011CFFC);
GAME_DECL(80124810);
GAME_DECL(8012AB68);
GAME_DECL(8012B514);

namespace {

constexpr uint32_t kFrontEndState = 0x801710F8;
constexpr uint32_t kReadiness = 0x800F3594; // reached through the function lookup
constexpr int32_t kFadeEnd = 1055, kEndNow = 2110;

struct Buffer {
    uint32_t word, bytes;
};
constexpr Buffer kBuffers[] = {
    {kListBase, st::kListBytes}, {kPoolBase, st::kPoolBytes}, {st::kObjectPool, st::kObjectBytes},
    {st::kNodePool, st::kNodeBytes}};

void call_body(uint8_t* rdram, zarnet_context* ctx, TranslatedFunc* body) {
    const Saved fr = enter(rdram, ctx, 24);
    body(rdram, ctx);
    leave(rdram, ctx, fr);
}

// The object flags of object j of panel i (record r) for this frame.
uint32_t object_flags(const uint8_t* rdram, uint32_t r, uint32_t j, uint32_t o, uint32_t f) {
    uint32_t g = f;
    const int32_t highlight = s16(rdram, r + st::panel_field::kHighlight);
    if (int32_t(j) == highlight) g |= 0x02;
    if (highlight == s16(rdram, u32(rdram, o + st::object_field::kTemplate) + 0x10)) g |= 0x08;
    const uint16_t kind = u16(rdram, o + st::object_field::kKind);
    if ((kind >> 8) == 0x13) {
        const int32_t low = kind & 0x3F;
        if (low == s16(rdram, st::kPairFirst) || low == s16(rdram, st::kPairSecond)) g |= 0x02;
    }
    return g;
}

// One frame of the fade: the counter climbs to 1055 and drags the level to
// 255 behind it; with no fade and no flow request the level returns to 0.
void fade(uint8_t* rdram) {
    const int32_t c = s32(rdram, st::kFadeCounter);
    if (c != 0 && uint32_t(c) < uint32_t(kFadeEnd)) {
        const int32_t n = std::min(c, 1023) + 32;
        put32(rdram, st::kFadeCounter, uint32_t(n));
        if (s32(rdram, st::kFadeLevel) >= 0) put32(rdram, st::kFadeLevel, uint32_t(c >= 768 ? n - 800 : 0));
    } else if (c == 0 && u32(rdram, st::kFlowRequest) == 0) {
        const int32_t l = s32(rdram, st::kFadeLevel);
        if (l > 0) put32(rdram, st::kFadeLevel, uint32_t(l < 32 ? 0 : l - 32));
        else put32(rdram, st::kFadeLevel, uint32_t(l + 16 > 0 ? 0 : l + 16));
    }
}

// The console trusts the scene to stay within its halves; the drawing asks
// the room check on every append, so this only reports a frame that still
// went past them (once per run).
void check_halves(const uint8_t* rdram, uint32_t list, uint32_t pool) {
    static bool reported = false;
    const uint32_t cursor = u32(rdram, kListCell), next = u32(rdram, kPool);
    if (reported || (cursor <= list + kListHalf && next <= pool + kPoolHalf)) return;
    reported = true;
    std::fprintf(stderr,
                 "[gorm64vx] The pre-match scene's frame went past its halves: %u list bytes of %u, %u vertex bytes "
                 "of %u\n",
                 cursor - list, kListHalf, next - pool, kPoolHalf);
}

// The flow code of an end code -6 ... -1 (anything below -6 ends as -2).
void end_code(uint8_t* rdram, zarnet_context* ctx, int32_t c) {
    switch (c) {
    case -6:
        put32(rdram, st::kFlowCode, 1);
        put32(rdram, st::kRulesWord, u32(rdram, st::kRulesWord) | 0x8000);
        return;
    case -5:
        put32(rdram, st::kFlowCode, 1);
        put32(rdram, st::kRulesWord, u32(rdram, st::kRulesWord) | 0x80000);
        return;
    case -4: put32(rdram, st::kFlowCode, 0x22); return;
    case -3: put32(rdram, st::kFlowCode, 6); return;
    case -1: put32(rdram, st::kFlowCode, 3); return;
    default:
        put32(rdram, st::kFlowCode, 0x12);
        GAME_CALL(800F81BC);
        return;
    }
}

} // namespace

// ---- the scene module entry points ----------------------------------------------------

GAME_FUNC_IN(ovl_c, 80119450, 0x1C) { call_body(rdram, ctx, func_8011B558); }

// v0 != 0 once the scene has ended.
GAME_FUNC_IN(ovl_c, 8011946C, 0x1C) { call_body(rdram, ctx, func_8011B648); }

GAME_FUNC_IN(ovl_c, 80119488, 0x1C) { call_body(rdram, ctx, func_8011B600); }

// ---- start, step, exit ------------------------------------------------------------------

// Scene start: the front-end resets, the four scene buffers, the scene graph
// and the set-up by game state. A buffer the heap cannot give ends the game
// (after the others are given back): every frame would write through it.
GAME_FUNC(ovl_c, 8011B558, 0xA8) {
    const Saved fr = enter(rdram, ctx, 24);
    GAME_CALL(800F8110);
    GAME_CALL(800F6C44);
    GAME_CALL(800F7080);
    args(ctx, kFrontEndState);
    GAME_CALL(800F2F80);
    put32(rdram, st::kFadeCounter, 0);
    put32(rdram, kParity, 0);
    putf(rdram, st::kObjectScale, 1.0f);
    for (size_t i = 0; i < std::size(kBuffers); ++i) {
        args(ctx, kBuffers[i].bytes);
        GAME_CALL(80000898);
        const uint32_t block = U32(ctx->r2);
        put32(rdram, kBuffers[i].word, block);
        if (block != 0) continue;
        for (size_t k = 0; k < i; ++k) {
            args(ctx, u32(rdram, kBuffers[k].word));
            GAME_CALL(80000A00);
            put32(rdram, kBuffers[k].word, 0);
        }
        GAME_HEAP_EXHAUSTED(kBuffers[i].bytes);
    }
    GAME_CALL(8011B018);
    GAME_CALL(8011CFFC);
    leave(rdram, ctx, fr);
}

// Per-frame step: v0 = 0 while the scene goes on, -1 once it has ended.
GAME_FUNC(ovl_c, 8011B648, 0x508) {
    constexpr uint32_t kSize = 0x70, kTransform = 0x20;
    const Saved fr = enter(rdram, ctx, kSize);

    // The pulse: a 40-frame cycle of the phase byte.
    const int8_t p = s8(rdram, st::kPulsePhase);
    const int8_t q = int8_t(p >= 0 ? p - 4 : p - 16);
    put8(rdram, st::kPulsePhase, uint8_t(q));
    put8(rdram, st::kPulse, uint8_t(2 * (q ^ (q >> 7))));

    // This frame's halves.
    const uint32_t parity = u32(rdram, kParity) ^ 1;
    put32(rdram, kParity, parity);
    const uint32_t list = u32(rdram, kListBase) + kListHalf * parity;
    const uint32_t pool = u32(rdram, kPoolBase) + kPoolHalf * parity;
    put32(rdram, kPool, pool);
    put32(rdram, list, 0xDF000000);
    put32(rdram, list + 4, 0);
    put32(rdram, kListCell, list + 8);

    GAME_CALL(80124810);

    const uint32_t current = st::kPanels + uint32_t(st::kPanelSize * int32_t(s16(rdram, st::kPanelId)));
    put32(rdram, st::kCurrentPanel, current);
    put32(rdram, kCurrentObject,
          u32(rdram, current + st::panel_field::kObjects) +
              uint32_t(int32_t(object::kSize) * s16(rdram, current + st::panel_field::kCurrent)));

    for (uint32_t i = 0; i < st::kPanelCount; ++i) {
        const uint32_t r = st::panel(i);
        uint32_t f = int32_t(i) == s16(rdram, st::kPanelId) ? 0x01 : 0;
        if (i == 31) f |= 0x10;
        if ((i == 19 || i == 20) && u16(rdram, r + st::panel_field::kMoving) != 0) f |= 0x20;
        args(ctx, r, f);
        GAME_CALL(8011B39C);
        if (U32(ctx->r2) == 0 && f == 0) {
            put32(rdram, r + st::panel_field::kFirstChild, 0);
            continue;
        }
        for (uint32_t j = 0; j < panel_objects(rdram, r); ++j) {
            const uint32_t o = object_at(rdram, r, j);
            const uint32_t g = object_flags(rdram, r, j, o, f);
            args(ctx, o, g, fr.sp + kTransform, u32(rdram, st::kObjectScale));
            stack_words(rdram, ctx, {r, j + 2 * i});
            GAME_CALL(8011A378);
            args(ctx, o, fr.sp + kTransform, i, g);
            GAME_CALL(8011A084);
        }
    }

    fade(rdram);
    args(ctx, kListCell, u32(rdram, st::kFadeLevel));
    GAME_CALL(8012AB68);
    args(ctx, kListCell);
    GAME_CALL(8012B514);
    check_halves(rdram, list, pool);

    const int32_t c = s32(rdram, st::kFadeCounter);
    bool ended = false;
    if (c <= kFadeEnd - 1) {
        if (c < 0) {
            end_code(rdram, ctx, c);
            leave(rdram, ctx, fr);
            ctx->r2 = S32(-1);
            return;
        }
    } else if (c == kEndNow) {
        ended = true;
    } else if (s16(rdram, st::kPanelId) == 33) {
        args(ctx, 0xFFFFFFFF, 0xFFFFFFFF);
        LOOKUP_FUNC(kReadiness)(rdram, ctx);
        ended = U32(ctx->r2) != 0 || (s16(rdram, st::kPanelId) != 33 && c == kFadeEnd);
    } else {
        ended = c == kFadeEnd;
    }
    if (!ended) {
        GAME_CALL(800F0FC8);
        leave(rdram, ctx, fr);
        ctx->r2 = 0;
        return;
    }
    const int32_t s = s32(rdram, st::kExitSelector);
    if (s == -2) put32(rdram, st::kFlowCode, 0);
    else if (s < 0) put32(rdram, st::kFlowCode, 2);
    leave(rdram, ctx, fr);
    ctx->r2 = S32(-1);
}

// Exit: the scene buffers back to the heap.
GAME_FUNC(ovl_c, 8011B600, 0x48) {
    const Saved fr = enter(rdram, ctx, 24);
    for (const uint32_t word : {kPoolBase, kListBase, st::kObjectPool, st::kNodePool}) {
        args(ctx, u32(rdram, word));
        GAME_CALL(80000A00);
    }
    leave(rdram, ctx, fr);
}
