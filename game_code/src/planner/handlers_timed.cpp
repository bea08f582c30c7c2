// Planner-state handlers VII: the timed hold handlers (a first input or a
// button and a frame count, kept while the self code stays as planned) and
// the heading-aim handlers that turn a heading into one of eight direction
// buttons and hold it.
#include "planner_handlers.hpp"

using namespace game_code::planner;

GAME_DECL(8011E864);
GAME_DECL(80118FC8);

namespace {

void random_stick(uint8_t* rdram, zarnet_context* ctx) { GAME_CALL(8011E864); }

constexpr uint32_t kBaseFrames = 0x80153360; // s16 by b35
constexpr uint32_t kSpreads = 0x80153368;    // s16 by b35
constexpr uint32_t kFollowChances = 0x80153358; // s16 by a parameter byte

uint16_t button_between(uint8_t* rdram, zarnet_context* ctx, uint32_t from, uint32_t to, int32_t turn = 0) {
    return direction_button(rdram, (direction_between(rdram, ctx, from, to) + turn) & 7);
}

// The frame count base - spread + (r mod 2 spread). A spread of 0 keeps the
// draw (the pool order stays) and counts the base alone, where the console
// would stop on the zero divisor.
int32_t spread_count(int32_t r, int32_t base, int32_t spread) {
    const int32_t range = 2 * spread;
    const int32_t offset = range == 0 ? 0 : zarnet_arith::rem_s32(r, range);
    return offset + base - spread;
}

} // namespace

// ---- timed hold handlers ---------------------------------------------------------------------------

// Holds C Left once, then leaves when the self code is not 58.
GAME_FUNC(ovl_d, 80117D84, 0x8C) {
    switch (step_of(rdram)) {
    case 0:
        hold(rdram, 2);
        set_step(rdram, 1);
        return;
    case 1:
        if (self_code(rdram) != 58) go_to(rdram, 0);
        return;
    default: return;
    }
}

// Waits up to 151 frames in code 1 while the opponent keeps its state.
GAME_FUNC(ovl_d, 801185F4, 0x100) {
    switch (step_of(rdram)) {
    case 0:
        set_timer(rdram, 150);
        set_step(rdram, 1);
        return;
    case 1:
        if (opponent_code(rdram) != 16 && self_code(rdram) == 1 && !opponent_changed(rdram)) {
            if (count_down(rdram) < 0) go_to(rdram, 0);
            return;
        }
        go_to(rdram, 0);
        return;
    default: return;
    }
}

// A or B by an even chance, held in code 36.
GAME_FUNC(ovl_d, 8011ABE4, 0xD4) {
    Frame frame(ctx, 24);
    switch (step_of(rdram)) {
    case 0:
        keep(rdram, chance(rdram, ctx, 500) ? 0x8000 : 0x4000);
        next_step(rdram);
        return;
    case 1:
        if (self_code(rdram) == 36) return hold(rdram, kept(rdram));
        go_to(rdram, 0);
        return;
    default: return;
    }
}

// D-pad Down every frame; state 0 once the self wrestler is below the
// limit on z (the button stays planned for that frame).
GAME_FUNC(ovl_d, 8011AD50, 0x7C) {
    if (below(rdram, self_z(rdram), 0x80156948)) go_to(rdram, 0);
    hold(rdram, 0x400);
}

// B against an opponent facing away within the reach of the slot record,
// then wait for code 8.
GAME_FUNC(ovl_d, 80118A88, 0x140) {
    Frame frame(ctx, 24);
    switch (step_of(rdram)) {
    case 0: {
        if (self_code(rdram) != 1) return go_to(rdram, 0);
        const uint32_t b = slot_block(rdram);
        const int32_t apart =
            angle_apart(rdram, ctx, s32(rdram, self(rdram) + W::kFacing), s32(rdram, opponent(rdram) + W::kFacing));
        if (apart > 1024) {
            const float reach = float(double(f32(rdram, b + 0x50)) + f64(rdram, 0x801567A0) * double(s16(rdram, b + 0x54)));
            if (reach > perceived_distance(rdram)) {
                hold(rdram, 0x4000);
                next_step(rdram);
            }
        }
        const int32_t k = opponent_code(rdram);
        if (k != 2 && k != 3) go_to(rdram, 0);
        return;
    }
    case 1:
        if (self_code(rdram) != 8) go_to(rdram, 0);
        return;
    default: return;
    }
}

// Holds a D-pad direction by the self position's four-way direction for
// 25-42 frames of code 1.
GAME_FUNC(ovl_d, 80118BC8, 0x198) {
    Frame frame(ctx, 24);
    switch (step_of(rdram)) {
    case 0: {
        const int32_t q = context_half(rdram, C::kSelfSector);
        const bool odd_side = (self_half(rdram, W::kIndex) & 0x02) != 0;
        if (q == 1 || q == 3) {
            keep(rdram, odd_side ? 0x800 : 0x400);
        } else if (q == 0 || q == 2) {
            keep(rdram, odd_side ? 0x100 : 0x200);
        }
        const int32_t r = draw(rdram, ctx);
        next_step(rdram);
        set_timer(rdram, 25 + zarnet_arith::rem_s32(r, 18));
        return;
    }
    case 1: {
        hold(rdram, kept(rdram));
        if (count_down(rdram) < 0 || self_code(rdram) != 1) return go_to(rdram, 0);
        const uint32_t s = self(rdram);
        if ((u16(rdram, s + W::kFlagsA) & 0x40) && (kept(rdram) & u16(rdram, s + W::kWordA4))) go_to(rdram, 0);
        return;
    }
    default: return;
    }
}

// A or B after base +- spread frames, then wait in code 35.
GAME_FUNC(ovl_d, 8011AA28, 0x1BC) {
    Frame frame(ctx, 32);
    switch (step_of(rdram)) {
    case 0: {
        int32_t base = 15, spread = 7;
        if (!(u8(rdram, opponent(rdram) + W::kMeterFlags) & 0x04)) {
            const uint32_t i = uint32_t(int32_t(s8(rdram, kB35)));
            base = s16(rdram, kBaseFrames + 2 * i);
            spread = s16(rdram, kSpreads + 2 * i);
            if (chance(rdram, ctx, 100)) base = 15, spread = 5;
        }
        const int32_t r = draw(rdram, ctx);
        next_step(rdram);
        set_timer(rdram, spread_count(r, base, spread));
        return;
    }
    case 1:
        if (count_down(rdram) < 0) {
            press(rdram, chance(rdram, ctx, 500) ? 0x8000 : 0x4000);
            next_step(rdram);
        }
        return;
    case 2:
        if (self_code(rdram) != 35) go_to(rdram, 0);
        return;
    default: return;
    }
}

// C Down, then in code 2 within the slot record's reach the four C
// buttons (opponent code 53) or A.
GAME_FUNC(ovl_d, 8011C1F8, 0x12C) {
    switch (step_of(rdram)) {
    case 0:
        if (u8(rdram, kSetupByte) == 4 && context_half(rdram, C::kSelfSector) == 0) return go_to(rdram, 0);
        hold(rdram, 4);
        set_step(rdram, 1);
        return;
    case 1:
        if (self_code(rdram) != 2) return go_to(rdram, 0);
        if (f32(rdram, slot_block(rdram) + 0x60) > perceived_distance(rdram)) {
            if (opponent_code(rdram) == 53) {
                press(rdram, 0x0F00);
            } else {
                press(rdram, 0x8000);
                hold(rdram, 0x8000);
                next_step(rdram);
            }
        }
        return;
    case 2:
        if (self_code(rdram) != 27) go_to(rdram, 0);
        return;
    default: return;
    }
}

// States 59 and 60: a stick push (up in 60, random in 59), kept while the
// self code is 48, at most 61 frames in 60.
GAME_FUNC(ovl_d, 8011789C, 0x1D0) {
    Frame frame(ctx, 24);
    const uint32_t s = self(rdram);
    switch (step_of(rdram)) {
    case 0:
        set_timer(rdram, 0);
        if (state_of(rdram) == 59 && ((u8(rdram, s + W::kMeterFlags) & 0x06) || s8(rdram, kB39) == 2)) {
            return go_to(rdram, 0);
        }
        if (state_of(rdram) == 60) {
            if (u8(rdram, s + W::kMeterFlags) & 0x02) {
                stick_y(rdram, 80);
                next_step(rdram);
            } else {
                go_to(rdram, 0);
            }
            return;
        }
        random_stick(rdram, ctx);
        next_step(rdram);
        return;
    case 1:
        if (state_of(rdram) == 60) {
            set_timer(rdram, timer_of(rdram) + 1);
            if (timer_of(rdram) > 60) go_to(rdram, 0);
        }
        if (opponent_changed(rdram)) go_to(rdram, 0);
        if (self_code(rdram) != 48) go_to(rdram, 0);
        return;
    default: return;
    }
}

// ---- heading-aim handlers -----------------------------------------------------------------------------

// Holds the direction toward the opponent while it is beyond a limit
// (120, or its body's reach in code 15), keeps its state and the self
// wrestler stays in state 1.
GAME_FUNC(ovl_d, 801176C0, 0x1DC) {
    Frame frame(ctx, 56);
    if (step_of(rdram) == 0) {
        keep(rdram, button_between(rdram, ctx, kSelfPosition, kOpponentPosition));
        next_step(rdram);
        return;
    }
    if (step_of(rdram) != 1) return;
    float limit = 120.0f;
    if (opponent_code(rdram) == 15) {
        body_ellipse(rdram, ctx, opponent(rdram), frame.at(16));
        limit = float(double(rim_distance(rdram, ctx, frame.at(16), kSelfPosition)) + f64(rdram, 0x80156700));
    }
    if (limit > distance_of(rdram)) go_to(rdram, 0);
    if (opponent_changed(rdram)) go_to(rdram, 0);
    if (self_state(rdram) != 1) go_to(rdram, 0);
    hold(rdram, kept(rdram));
}

// Holds the direction away from the opponent in code 1 while the
// opponent's reference point is near and its code is 26.
GAME_FUNC(ovl_d, 801186F4, 0x130) {
    Frame frame(ctx, 24);
    if (step_of(rdram) == 0) {
        keep(rdram, button_between(rdram, ctx, kOpponentPosition, kSelfPosition));
        hold(rdram, kept(rdram));
        next_step(rdram);
        return;
    }
    if (step_of(rdram) != 1) return;
    if (self_code(rdram) != 1) return go_to(rdram, 0);
    const int32_t n = opponent_half(rdram, W::kSavedSector);
    if (above(rdram, f32(rdram, current(rdram) + C::kPointDistances + 4 * uint32_t(n)), 0x80156790)) {
        return go_to(rdram, 0);
    }
    if (opponent_code(rdram) == 26) return hold(rdram, kept(rdram));
    go_to(rdram, 0);
}

// Heads for a partner that may take a tag, re-aiming every 32 frames; C Up
// beside a partner in state 1 or 151, or a follow-up state on a close
// opponent.
GAME_FUNC(ovl_d, 80118D60, 0x268) {
    Frame frame(ctx, 24);
    const uint32_t p = partner(rdram);
    if (u8(rdram, p + W::kControl) & 0x08) return go_to(rdram, 0);
    args(ctx, uint32_t(int32_t(s16(rdram, p + W::kIndex))));
    GAME_CALL(80149450);
    if (U32(ctx->r2) != 0) return go_to(rdram, 0);
    const uint16_t f = u16(rdram, p + W::kFlagsA);
    if (s16(rdram, p + W::kIndex) & 0x02) {
        if (!(f & 0x50)) return go_to(rdram, 0);
        if ((f & 0x40) && above(rdram, f32(rdram, p + W::kBody + 8), 0x801567A8)) return go_to(rdram, 0);
    } else if (!(f & 0x10)) {
        return go_to(rdram, 0);
    }
    switch (step_of(rdram)) {
    case 0:
        set_timer(rdram, 32);
        keep(rdram, button_between(rdram, ctx, kSelfPosition, p + W::kBody));
        next_step(rdram);
        return;
    case 1: {
        hold(rdram, kept(rdram));
        const int32_t k = opponent_code(rdram);
        if (below(rdram, perceived_distance(rdram), 0x801567B0) && chance(rdram, ctx, skill_of(rdram)) &&
            (k == 11 || k == 8)) {
            GAME_CALL(80118FC8);
            if (U32(ctx->r2) == 1) return;
        }
        if (count_down(rdram) <= 0) {
            set_step(rdram, 0);
        } else if (below(rdram, planar_offset(rdram, ctx, kSelfPosition, p + W::kBody, 0), 0x801567B8)) {
            const int32_t ps = s16(rdram, p + W::kState);
            if (ps != 151 && ps != 1) return go_to(rdram, 0);
            press(rdram, 8);
        }
        if (self_state(rdram) != 1) go_to(rdram, 0);
        return;
    }
    default: return;
    }
}

// After a chance with the skill and the perceived meter: states 52/24 on
// an opponent in code 11, 57/56 in code 8, by table chances. v0 = 1 when
// it switched.
GAME_FUNC(ovl_d, 80118FC8, 0x12C) {
    Frame frame(ctx, 24);
    if (!chance(rdram, ctx, skill_of(rdram) + context_half(rdram, C::kSelfMeter))) {
        ctx->r2 = 0;
        return;
    }
    int32_t pass_state, fail_state;
    uint32_t byte;
    switch (opponent_code(rdram)) {
    case 11: pass_state = 52, fail_state = 24, byte = kB36; break;
    case 8: pass_state = 57, fail_state = 56, byte = kB35; break;
    default: ctx->r2 = 0; return;
    }
    const int32_t n = s16(rdram, kFollowChances + 2 * uint32_t(int32_t(s8(rdram, byte))));
    go_to(rdram, chance(rdram, ctx, n) ? pass_state : fail_state);
    ctx->r2 = 1;
}

// C Down (with the kept button after state 131), then in code 2 B on a
// close opponent or state 132 when the partner lies far off the line to
// the opponent; in code 1 a direction two eighths round for 20 frames.
GAME_FUNC(ovl_d, 8011A758, 0x2D0) {
    Frame frame(ctx, 56);
    switch (step_of(rdram)) {
    case 0: {
        hold(rdram, 4);
        const uint32_t history = kStateHistory + kStateHistoryRow * uint32_t(own_index(rdram)) + 2;
        if (s16(rdram, history) == 131) hold(rdram, uint16_t(kept(rdram) | 4));
        next_step(rdram);
        return;
    }
    case 1:
        switch (self_code(rdram)) {
        case 2: {
            if (self_half(rdram, W::kSubState) == 2 && below(rdram, perceived_distance(rdram), 0x80156938)) {
                hold(rdram, 0x4000);
                return;
            }
            if (u16(rdram, self(rdram) + W::kFlags5A) & 1) {
                const int32_t a = heading_of(rdram, ctx, kSelfPosition, kOpponentPosition, frame.at(16));
                const int32_t b = heading_of(rdram, ctx, kSelfPosition, partner(rdram) + W::kBody, frame.at(32));
                if (angle_apart(rdram, ctx, a, b) >= 1822) go_to(rdram, 132);
            }
            return;
        }
        case 1:
            keep(rdram, button_between(rdram, ctx, kSelfPosition, kOpponentPosition, 2));
            set_timer(rdram, 20);
            next_step(rdram);
            return;
        case 4: go_to(rdram, 132); return;
        case 8: return;
        default: go_to(rdram, 0); return;
        }
    case 2:
        if (self_state(rdram) != 1 || count_down(rdram) <= 0) return go_to(rdram, 0);
        hold(rdram, kept(rdram));
        return;
    default: return;
    }
}

// Holds a direction a quarter turn from the opponent's facing; state 57
// on a close opponent by the follow-up test.
GAME_FUNC(ovl_d, 8011BC18, 0x1FC) {
    Frame frame(ctx, 24);
    switch (step_of(rdram)) {
    case 0: {
        const int32_t o = eight_way_of(rdram, ctx, s32(rdram, opponent(rdram) + W::kFacing));
        keep(rdram, direction_button(rdram, chance(rdram, ctx, 500) ? (o + 2) & 7 : (o + 6) & 7));
        next_step(rdram);
        return;
    }
    case 1:
        if (self_state(rdram) != 1) {
            go_to(rdram, 0);
        } else if (u16(rdram, self(rdram) + W::kFlagsA) & 0x10) {
            hold(rdram, kept(rdram));
        } else {
            // The console's follow-up: the first test's result (0 or 1) is
            // the per-mille value of a second test.
            if (below(rdram, perceived_distance(rdram), 0x801569F0)) {
                const int32_t first = chance(rdram, ctx, skill_scaled(rdram, 0x801569F8)) ? 1 : 0;
                if (chance(rdram, ctx, first)) return go_to(rdram, 57);
            }
            hold(rdram, kept(rdram));
        }
        if (opponent_changed(rdram)) go_to(rdram, 0);
        return;
    default: return;
    }
}
