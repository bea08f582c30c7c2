// Shared by the planner-state handlers: the inline state switch they write
// in place of a setter call, their step word and scratch fields, the planned
// input, the entry number, the shared button and angle tables, and the
// overlay data that several of them read.
#pragma once

#include <initializer_list>

#include "planner_access.hpp"

GAME_DECL(8013F564);
GAME_DECL(8013F580);

namespace game_code::planner {

// ---- overlay data of the handlers (cartridge tables and constants) ----------------
namespace HandlerData {
constexpr uint32_t kInputEntries = 0x80153088;   // 8-byte entries: s32 entry, u16 value, s8 slot
constexpr uint32_t kSectorButtons = 0x80153C50;  // u16 by four-way direction
constexpr uint32_t kPointButtons = 0x80153C60;   // u16 by reference point
constexpr uint32_t kAngles = 0x80153C70;         // s32 by eight-way direction
constexpr uint32_t kDirectionButtons = 0x80153C90; // u16 by eight-way direction
constexpr uint32_t kPointAngles = 0x80153C40;    // s32 by reference point
constexpr uint32_t kSourceBase = 0x8016D0B0;     // s16 table the 3322/4125 tests read
constexpr uint32_t kModeByte = 0x800A4050;       // u8
constexpr uint32_t kMatchCount = 0x80175120;     // s32
} // namespace HandlerData

// Scratch globals shared by all four wrestlers: a handler writes one in an
// early step and reads it in a later step of the same wrestler's run, so a
// second wrestler in the same handler overwrites it between steps.
namespace Scratch {
constexpr uint32_t kEdgeSector = 0x8015DA00;  // s32
constexpr uint32_t kAimReach = 0x8015DA08;    // f32
constexpr uint32_t kSideReach = 0x8015DA0C;   // f32
constexpr uint32_t kLineSector = 0x8015DA10;  // s32
constexpr uint32_t kLineReach = 0x8015DA14;   // f32
constexpr uint32_t kWatchCode = 0x8015DA18;   // s32
constexpr uint32_t kTurnCode = 0x8015DA1C;    // s32
} // namespace Scratch

// ---- the handler's own fields -----------------------------------------------------------
inline int32_t step_of(const uint8_t* rdram) { return s32(rdram, current(rdram) + C::kStep); }
inline void set_step(uint8_t* rdram, int32_t v) { put32(rdram, current(rdram) + C::kStep, uint32_t(v)); }
inline void next_step(uint8_t* rdram) { set_step(rdram, step_of(rdram) + 1); }
inline int32_t timer_of(const uint8_t* rdram) { return s32(rdram, current(rdram) + C::kTimer); }
inline void set_timer(uint8_t* rdram, int32_t v) { put32(rdram, current(rdram) + C::kTimer, uint32_t(v)); }
// The timer lowered by one; returns the new value.
inline int32_t count_down(uint8_t* rdram) {
    const int32_t v = timer_of(rdram) - 1;
    set_timer(rdram, v);
    return v;
}
inline uint16_t kept(const uint8_t* rdram) { return u16(rdram, current(rdram) + C::kKeptButtons); }
inline void keep(uint8_t* rdram, uint16_t v) { put16(rdram, current(rdram) + C::kKeptButtons, v); }
inline void hold(uint8_t* rdram, uint16_t v) { put16(rdram, current(rdram) + C::kHeld, v); }
inline void press(uint8_t* rdram, uint16_t v) { put16(rdram, current(rdram) + C::kPressed, v); }
inline void stick_x(uint8_t* rdram, int8_t v) { put8(rdram, current(rdram) + C::kStickX, uint8_t(v)); }
inline void stick_y(uint8_t* rdram, int8_t v) { put8(rdram, current(rdram) + C::kStickY, uint8_t(v)); }
inline uint16_t held_now(const uint8_t* rdram) { return u16(rdram, current(rdram) + C::kHeld); }
inline void hold_also(uint8_t* rdram, uint16_t v) { hold(rdram, uint16_t(held_now(rdram) | v)); }
inline void remember(uint8_t* rdram, int32_t v) { put16(rdram, current(rdram) + C::kParameter, uint16_t(v)); }

inline int32_t skill_of(const uint8_t* rdram) { return s32(rdram, current(rdram) + C::kSkill); }
inline float perceived_distance(const uint8_t* rdram) { return f32(rdram, current(rdram) + C::kPerceivedDistance); }
inline float distance_of(const uint8_t* rdram) { return f32(rdram, current(rdram) + C::kDistance); }
inline uint8_t context_flags(const uint8_t* rdram) { return u8(rdram, current(rdram) + C::kFlags); }
inline int16_t context_half(const uint8_t* rdram, uint32_t field) { return s16(rdram, current(rdram) + field); }
inline uint32_t group_of(const uint8_t* rdram) { return u32(rdram, current(rdram) + C::kGroup); }
inline uint32_t slot_block(const uint8_t* rdram) { return u32(rdram, current(rdram) + C::kBlock); }

// The self wrestler's entry number and whether it has one.
inline int32_t own_index(const uint8_t* rdram) { return index_of(rdram, self(rdram)); }
inline bool has_entry_number(const uint8_t* rdram) { return s8(rdram, kEntryFlags + uint32_t(own_index(rdram))) != 0; }
inline int32_t entry_number(const uint8_t* rdram) { return s32(rdram, kEntryNumbers + 4 * uint32_t(own_index(rdram))); }
inline uint32_t flags_of_entry(const uint8_t* rdram, int32_t n) { return entry_flags(rdram, group_of(rdram), n); }

inline bool is_one_of(int32_t v, std::initializer_list<int32_t> set) {
    for (int32_t s : set) {
        if (v == s) return true;
    }
    return false;
}

// ---- switches written inline --------------------------------------------------------------
// The writes of the bit-0 setter, in the handlers' own order.
inline void go_to(uint8_t* rdram, int32_t state) {
    const uint32_t c = current(rdram);
    put32(rdram, c + C::kState, uint32_t(state));
    put32(rdram, c + C::kStep, 0);
    put32(rdram, c + C::kScratch, 0);
    put8(rdram, c + C::kFlags, uint8_t((u8(rdram, c + C::kFlags) & ~0x03) | 0x01));
    put16(rdram, c + C::kOpponentState, u16(rdram, opponent(rdram) + W::kState));
}
// The same, with the state left kept in +0x8E for a later return.
inline void go_to_remembering(uint8_t* rdram, int32_t state) {
    remember(rdram, state_of(rdram));
    go_to(rdram, state);
}
// Back to the state kept in +0x8E.
inline void go_back(uint8_t* rdram) { go_to(rdram, context_half(rdram, C::kParameter)); }

// ---- tables and geometry ---------------------------------------------------------------------
inline uint16_t direction_button(const uint8_t* rdram, int32_t d) {
    return u16(rdram, HandlerData::kDirectionButtons + 2 * uint32_t(d));
}
inline uint16_t sector_button(const uint8_t* rdram, int32_t u) {
    return u16(rdram, HandlerData::kSectorButtons + 2 * uint32_t(u));
}
inline uint16_t point_button(const uint8_t* rdram, int32_t q) {
    return u16(rdram, HandlerData::kPointButtons + 2 * uint32_t(q));
}
inline int32_t direction_angle(const uint8_t* rdram, int32_t d) { return s32(rdram, HandlerData::kAngles + 4 * uint32_t(d)); }

// Eight-way direction from the point at `from` to the one at `to`.
inline int32_t direction_between(uint8_t* rdram, zarnet_context* ctx, uint32_t from, uint32_t to) {
    args(ctx, from, to);
    GAME_CALL(8013F5B0);
    return int32_t(U32(ctx->r2));
}
inline int32_t eight_way_of(uint8_t* rdram, zarnet_context* ctx, int32_t angle) {
    args(ctx, uint32_t(angle));
    GAME_CALL(8013F598);
    return int32_t(U32(ctx->r2));
}
inline int32_t quarter_of(uint8_t* rdram, zarnet_context* ctx, int32_t angle) {
    args(ctx, uint32_t(angle));
    GAME_CALL(8013F580);
    return int32_t(U32(ctx->r2));
}
// |a - b| wrapped into 0..2048, through the helper routines.
inline int32_t angle_apart(uint8_t* rdram, zarnet_context* ctx, int32_t a, int32_t b) {
    return absolute(rdram, ctx, angle_difference(rdram, ctx, a, b));
}
// Heading of the planar vector between two points, through an out block on
// a frame of the caller.
inline int32_t heading_of(uint8_t* rdram, zarnet_context* ctx, uint32_t from, uint32_t to, uint32_t out) {
    planar_offset(rdram, ctx, from, to, out);
    return s32(rdram, out + 12);
}

// Distance of the point (x, z) from side s of the rectangle bounded by
// z = far, x = far, z = -near and x = -near; 0.0 for a side outside 0-3.
inline float room_to_side(const uint8_t* rdram, int32_t s, float x, float z, uint32_t far, uint32_t near) {
    switch (s) {
    case 0: return float(f64(rdram, far) - double(z));
    case 1: return float(f64(rdram, far) - double(x));
    case 2: return float(f64(rdram, near) + double(z));
    case 3: return float(f64(rdram, near) + double(x));
    default: return 0.0f;
    }
}

inline float self_x(const uint8_t* rdram) { return f32(rdram, kSelfPosition); }
inline float self_z(const uint8_t* rdram) { return f32(rdram, kSelfPosition + 8); }
inline float opponent_x(const uint8_t* rdram) { return f32(rdram, kOpponentPosition); }
inline float opponent_z(const uint8_t* rdram) { return f32(rdram, kOpponentPosition + 8); }

// A float below / above the double at `at` (the float widened).
inline bool below(const uint8_t* rdram, float v, uint32_t at) { return double(v) < f64(rdram, at); }
inline bool above(const uint8_t* rdram, float v, uint32_t at) { return double(v) > f64(rdram, at); }

// The per-mille value of the skill times a float factor, truncated.
inline int32_t skill_chance(const uint8_t* rdram, float f) {
    return zarnet_arith::trunc_w_s(float(skill_of(rdram)) * f);
}
// The same with a double of the overlay's data.
inline int32_t skill_scaled(const uint8_t* rdram, uint32_t d) {
    return zarnet_arith::trunc_w_d(double(skill_of(rdram)) * f64(rdram, d));
}

// The row of the weighted button list that a draw r picks: the first whose
// threshold is at least r; 0 when the end marker comes first. A list
// without a marker where its data ends counts as ended there.
inline uint32_t button_list_row(const uint8_t* rdram, int32_t r) {
    static bool said = false;
    for (int k = 0; k < Tables::kButtonListLength; ++k) {
        const uint32_t row = Tables::kButtonList + 8 * uint32_t(k);
        const int32_t threshold = s32(rdram, row);
        if (threshold == -1) return 0;
        if (threshold >= r) return row;
    }
    say_once(said, "The planner's button list has no end marker where its data ends; nothing is held");
    return 0;
}
inline uint16_t button_list_pick(const uint8_t* rdram, int32_t r) {
    const uint32_t row = button_list_row(rdram, r);
    return row != 0 ? u16(rdram, row + 4) : 0;
}

// The opponent changed state since the last switch.
inline bool opponent_changed(const uint8_t* rdram) {
    return context_half(rdram, C::kOpponentState) != s16(rdram, opponent(rdram) + W::kState);
}
// A wrestler record's field.
inline int16_t self_half(const uint8_t* rdram, uint32_t field) { return s16(rdram, self(rdram) + field); }
inline int16_t opponent_half(const uint8_t* rdram, uint32_t field) { return s16(rdram, opponent(rdram) + field); }
inline int32_t self_state(const uint8_t* rdram) { return self_half(rdram, W::kState); }
inline int32_t opponent_state(const uint8_t* rdram) { return opponent_half(rdram, W::kState); }

inline void flagged_choice(uint8_t* rdram, zarnet_context* ctx) {
    args(ctx, 1);
    GAME_CALL(800FE854);
}

} // namespace game_code::planner
