// Shared by the action routines that the dispatcher runs: the planner-state
// history look-up, the parameter-indexed chance tables and the closing
// choice of state 59 or a threshold list.
#pragma once

#include "planner_access.hpp"

GAME_DECL(8010355C);
GAME_DECL(8010D4B8);
GAME_DECL(8013F67C);
GAME_DECL(8013F880);
GAME_DECL(80149450);

namespace game_code::planner {

// Whether `state` is among the ten entries of the self wrestler's
// planner-state history.
inline bool in_history(const uint8_t* rdram, int32_t state) {
    const uint32_t row = kStateHistory + kStateHistoryRow * uint32_t(index_of(rdram, self(rdram)));
    for (int k = 0; k < kStateHistoryLength; ++k) {
        if (s16(rdram, row + 2 * uint32_t(k)) == state) return true;
    }
    return false;
}
inline bool in_history(const uint8_t* rdram, int32_t a, int32_t b) { return in_history(rdram, a) || in_history(rdram, b); }
// The same among the `n` newest entries.
inline bool in_newest(const uint8_t* rdram, int32_t state, int n) {
    const uint32_t row = kStateHistory + kStateHistoryRow * uint32_t(index_of(rdram, self(rdram)));
    for (int k = 0; k < n && k < kStateHistoryLength; ++k) {
        if (s16(rdram, row + 2 * uint32_t(k)) == state) return true;
    }
    return false;
}

// Element `byte` (a signed parameter byte, unchecked as the console reads
// it) of a signed halfword table.
inline int32_t by_byte(const uint8_t* rdram, uint32_t table, uint32_t byte) {
    return s16(rdram, table + 2 * uint32_t(int32_t(s8(rdram, byte))));
}

inline bool answered(const zarnet_context* ctx) { return U32(ctx->r2) != 0; }
inline bool answered_one(const zarnet_context* ctx) { return U32(ctx->r2) == 1; }

// The pre-check chain; true when it handled the frame.
inline bool prechecked(uint8_t* rdram, zarnet_context* ctx) {
    GAME_CALL(8010355C);
    return answered_one(ctx);
}

inline bool skill_passes(uint8_t* rdram, zarnet_context* ctx) {
    return chance(rdram, ctx, s32(rdram, current(rdram) + C::kSkill));
}

// The partner gate for the self wrestler: true when it allows.
inline bool partner_gate(uint8_t* rdram, zarnet_context* ctx) {
    args(ctx, uint32_t(index_of(rdram, self(rdram))));
    GAME_CALL(80149450);
    return answered(ctx);
}

// Element b38 of a signed halfword chance table times the float of
// `factors` at the parameter block's signed byte +6, truncated and kept as
// a signed halfword.
inline int32_t factor_scaled(const uint8_t* rdram, uint32_t table, uint32_t factors) {
    const float factor = f32(rdram, factors + 4 * uint32_t(int32_t(s8(rdram, parameters(rdram) + 6))));
    return int16_t(int32_t(float(by_byte(rdram, table, kB38)) * factor));
}

// What the setup-4 routines read of the self and opponent records.
struct View {
    uint32_t s, o, c;
    double perceived;
    uint16_t of; // the opponent's +0x5C
    bool holding; // the self wrestler holds an effect slot
};
inline View view_of(const uint8_t* rdram) {
    const uint32_t s = self(rdram), o = opponent(rdram), c = current(rdram);
    return {s, o, c, double(f32(rdram, c + C::kPerceivedDistance)), u16(rdram, o + W::kFlagsA),
            (u8(rdram, s + W::kObject) & 0x01) != 0};
}
// The self and opponent positions in the same four-way direction.
inline bool same_direction(const uint8_t* rdram) {
    const uint32_t c = current(rdram);
    return s16(rdram, c + C::kSelfSector) == s16(rdram, c + C::kOpponentSector);
}

// A per-mille value truncated toward zero after scaling.
inline int32_t scaled(int32_t v, double by) { return int32_t(double(v) * by); }

inline void pick_from_list(uint8_t* rdram, zarnet_context* ctx, uint32_t list) {
    args(ctx, list);
    GAME_CALL(8010D4B8);
}

// State 59 when the chance of table `chances` by b39 passes and the self
// meter flags lack bit 1; otherwise a state from the threshold list.
inline void closing_choice(uint8_t* rdram, zarnet_context* ctx, uint32_t chances, uint32_t list) {
    if (chance(rdram, ctx, by_byte(rdram, chances, kB39)) && !(u8(rdram, self(rdram) + W::kMeterFlags) & 0x02)) {
        return switch_to(rdram, ctx, 59);
    }
    pick_from_list(rdram, ctx, list);
}

// The heading difference, 0-2048, between the opponent's facing and the
// direction from the opponent to the self wrestler; `buffer` takes the
// 16-byte planar offset.
inline int32_t facing_gap(uint8_t* rdram, zarnet_context* ctx, uint32_t buffer) {
    args(ctx, kOpponentPosition, kSelfPosition, buffer);
    GAME_CALL(8013F880);
    args(ctx, u32(rdram, buffer + 12), u32(rdram, opponent(rdram) + W::kFacing));
    GAME_CALL(8013F67C);
    return absolute(rdram, ctx, int32_t(U32(ctx->r2)));
}

// An opponent facing the self wrestler within 169 units: 106 when the
// skill chance passes, else a state from the list at 0x801527A4. True when
// it decided.
inline bool faced(uint8_t* rdram, zarnet_context* ctx, uint32_t buffer) {
    if (facing_gap(rdram, ctx, buffer) >= 170) return false;
    if (chance(rdram, ctx, s32(rdram, current(rdram) + C::kSkill))) {
        switch_to(rdram, ctx, 106);
    } else {
        pick_from_list(rdram, ctx, 0x801527A4);
    }
    return true;
}

} // namespace game_code::planner
