// Shared by the action planner's routines: the planner globals read afresh
// on every use (as the console reloads them), calls of the state setters,
// the chance test and the draw, and the entry-group flags.
#pragma once

#include <cstdio>

#include "game_code/planner.hpp"
#include "match/match_calls.hpp"

// The planner's own routines that others call.
GAME_DECL(800FC1D4);
GAME_DECL(800FCB24);
GAME_DECL(800FCBC4);
GAME_DECL(800FCC2C);
GAME_DECL(800FCC98);
GAME_DECL(800FE854);
GAME_DECL(8010D030);
GAME_DECL(8010D374);
GAME_DECL(8010D3BC);
GAME_DECL(8010D404);
GAME_DECL(8010D460);
GAME_DECL(8010D4B8);
GAME_DECL(8010D590);
GAME_DECL(8010D67C);
GAME_DECL(8010D6B4);
GAME_DECL(8010D714);
GAME_DECL(8010DB94);
GAME_DECL(8010DC6C);
GAME_DECL(8010DD50);
GAME_DECL(801075B4);
GAME_DECL(801087D4);
GAME_DECL(80105338);
GAME_DECL(80105950);
GAME_DECL(8010A504);
GAME_DECL(8010A6A8);
GAME_DECL(8013F4A0);
GAME_DECL(8013F5B0);
GAME_DECL(80149450);

namespace game_code::planner {

using namespace game_code::guest;
using namespace game_code::match;

// ---- planner globals -------------------------------------------------------------------
inline uint32_t current(const uint8_t* rdram) { return u32(rdram, kCurrent); }
inline uint32_t self(const uint8_t* rdram) { return u32(rdram, kSelf); }
inline uint32_t opponent(const uint8_t* rdram) { return u32(rdram, kOpponent); }
inline uint32_t partner(const uint8_t* rdram) { return u32(rdram, kPartner); }
// The self wrestler's parameter block.
inline uint32_t parameters(const uint8_t* rdram) { return u32(rdram, self(rdram) + W::kParamRow); }
inline int32_t index_of(const uint8_t* rdram, uint32_t r) { return s16(rdram, r + W::kIndex); }

inline int32_t state_of(const uint8_t* rdram) { return s32(rdram, current(rdram) + C::kState); }
inline int32_t self_code(const uint8_t* rdram) { return s32(rdram, current(rdram) + C::kSelfCode); }
inline int32_t opponent_code(const uint8_t* rdram) { return s32(rdram, current(rdram) + C::kOpponentCode); }
inline uint16_t selection(const uint8_t* rdram) { return u16(rdram, current(rdram) + C::kSelection); }

inline bool option(const uint8_t* rdram, uint32_t bits) { return (u32(rdram, kOptionWord) & bits) != 0; }
inline bool rule(const uint8_t* rdram, uint32_t bits) { return (u32(rdram, kRuleWord) & bits) != 0; }

// Entry n of an entry group is flagged when bit 15 of its flag word is set.
// Numbers outside the group's 548 entries read as unflagged and touch
// nothing past the group.
inline uint32_t entry_flags(const uint8_t* rdram, uint32_t group, int32_t n) {
    if (n < 0 || n >= kMoveEntries) return 0;
    return u32(rdram, group + Entry::kSize * uint32_t(n) + Entry::kFlags);
}
inline bool entry_flagged(const uint8_t* rdram, uint32_t group, int32_t n) {
    return (entry_flags(rdram, group, n) & 0x8000) != 0;
}

// The per-mille chance by the self kind and the opponent kind (record
// halfword +0x18).
inline int32_t kind_chance(const uint8_t* rdram) {
    const int32_t s = s16(rdram, self(rdram) + W::kSlot), o = s16(rdram, opponent(rdram) + W::kSlot);
    if (s == 3 || s == 5) return o == 1 ? 150 : 25;
    if (s == 1) return o == 6 ? 150 : o == 5 ? 250 : o == 268 ? 100 : 25;
    return 25;
}

// ---- calls --------------------------------------------------------------------------------
// Switches the current context to `state`, marked with bit 0.
inline void switch_to(uint8_t* rdram, zarnet_context* ctx, int32_t state) {
    args(ctx, uint32_t(state));
    GAME_CALL(8010D374);
}
// As switch_to, marked with bit 1.
inline void switch_marked(uint8_t* rdram, zarnet_context* ctx, int32_t state) {
    args(ctx, uint32_t(state));
    GAME_CALL(8010D3BC);
}
// Switches unless the state is already `state`.
inline void switch_if_new(uint8_t* rdram, zarnet_context* ctx, int32_t state) {
    args(ctx, uint32_t(state));
    GAME_CALL(8010D460);
}
inline void switch_with(uint8_t* rdram, zarnet_context* ctx, int32_t state, int32_t parameter) {
    args(ctx, uint32_t(state), uint32_t(parameter));
    GAME_CALL(8010D67C);
}
inline int32_t absolute(uint8_t* rdram, zarnet_context* ctx, int32_t v) {
    args(ctx, uint32_t(v));
    GAME_CALL(8013F4A0);
    return int32_t(U32(ctx->r2));
}
inline float absolute_float(uint8_t* rdram, zarnet_context* ctx, float v) {
    ctx->f12.fl = v;
    GAME_CALL(8013F4B4);
    return ctx->f0.fl;
}
inline int32_t quadrant_of(uint8_t* rdram, zarnet_context* ctx, uint32_t r) {
    args(ctx, r);
    GAME_CALL(8010D6B4);
    return int32_t(U32(ctx->r2));
}
// The reference point q as an (x, z) point at `point` (x at +0, z at +8).
inline void reference_point(uint8_t* rdram, int32_t q, uint32_t point) {
    const uint32_t p = Tables::kReferencePoints + 8 * uint32_t(q);
    put32(rdram, point, u32(rdram, p));
    put32(rdram, point + 8, u32(rdram, p + 4));
}

// A member drawn from candidate list `list` of wrestler i, split into the
// word arrays at `flagged` and `unflagged` of the caller's frame: a flagged
// one first when the chance passes, then an unflagged one; `act` answers
// whether the entry number acted. An empty list draws nothing.
using EntryAct = bool (*)(uint8_t* rdram, zarnet_context* ctx, int32_t entry);
inline bool pick_member(uint8_t* rdram, zarnet_context* ctx, int list, int32_t i, uint32_t flagged, uint32_t unflagged,
                        int32_t per_mille, EntryAct act) {
    const int32_t n = s16(rdram, count_of(list, i));
    if (n == 0) return false;
    args(ctx, uint32_t(n), flagged, unflagged, list_of(list, i));
    GAME_CALL(8010A504);
    const int32_t in_flagged = int32_t(U32(ctx->r2));
    const int32_t capacity = kCandidateLists[list].capacity;
    const int32_t in_unflagged = (n < capacity ? n : capacity) - in_flagged;
    if (in_flagged > 0 && chance(rdram, ctx, per_mille)) {
        const int32_t k = zarnet_arith::rem_s32(draw(rdram, ctx), in_flagged);
        if (act(rdram, ctx, s32(rdram, flagged + 4 * uint32_t(k)))) return true;
    }
    if (in_unflagged <= 0) return false;
    const int32_t k = zarnet_arith::rem_s32(draw(rdram, ctx), in_unflagged);
    return act(rdram, ctx, s32(rdram, unflagged + 4 * uint32_t(k)));
}

// One "[gorm64vx]" line per kind of fault, so bad data cannot flood the log.
inline void say_once(bool& said, const char* text) {
    if (said) return;
    said = true;
    std::fprintf(stderr, "[gorm64vx] %s\n", text);
}

} // namespace game_code::planner
