// Planner-state handlers IX: the situation chains of planner states 83 to
// 95. Each run opens with a short press (or skips it by the opponent's
// +0x60 bit 0, in a sense that depends on the state), follows the self
// code through 58 and 52 or 1, then either goes on to its own tail or hands
// the context to waiting state 23 or 25, which keeps the state it left in
// +0x8E.
#include "planner_handlers.hpp"

using namespace game_code::planner;

namespace {

// A run of states: the two pairs (first, first + 1) and (first + 2,
// first + 3) differ in the sense of the opponent's bit; `skip_to` is the
// step a skipped press goes to.
struct Chain {
    int32_t first;
    int32_t skip_to;
};

// OPEN: states first and first + 2 press when the bit is set, states
// first + 1 and first + 3 when it is clear.
void open_step(uint8_t* rdram, const Chain& chain) {
    const int32_t st = state_of(rdram) - chain.first;
    if (st < 0 || st > 3) return;
    const bool bit = (u16(rdram, opponent(rdram) + W::kFlagsC) & 1) != 0;
    const bool press_it = (st % 2 == 0) == bit;
    if (press_it) {
        hold(rdram, 2);
        next_step(rdram);
    } else {
        set_step(rdram, chain.skip_to);
    }
}

void follow_step(uint8_t* rdram) {
    if (self_code(rdram) == 58) return next_step(rdram);
    go_to(rdram, 0);
}

void land_step(uint8_t* rdram) {
    switch (self_code(rdram)) {
    case 52:
    case 58: return;
    case 1: next_step(rdram); return;
    default: go_to(rdram, 0); return;
    }
}

uint16_t opponent_flags(const uint8_t* rdram) { return u16(rdram, opponent(rdram) + W::kFlagsA); }

// RELEASE: the pair (lo, lo + 1) goes on, the pair (hi, hi + 1) goes on
// only with the opponent's bit 0x400, else hands over to state n.
void release_step(uint8_t* rdram, int32_t lo, int32_t hi, int32_t n) {
    const uint16_t f = opponent_flags(rdram);
    if (!(f & 0x200)) return go_to(rdram, 0);
    const int32_t st = state_of(rdram);
    if (st < lo || st > hi + 1) return;
    if (st == lo || st == lo + 1) return next_step(rdram);
    if (st == hi || st == hi + 1) {
        if (f & 0x400) return next_step(rdram);
        go_to_remembering(rdram, n);
    }
}

void forget(uint8_t* rdram) { remember(rdram, 0); }

int32_t opponent_facing(const uint8_t* rdram) { return s32(rdram, opponent(rdram) + W::kFacing); }

} // namespace

// States 83-86: the opening press, then B while the opponent's bit 0x200
// lasts, and a wait for code 9.
GAME_FUNC(ovl_d, 8011AFBC, 0x2BC) {
    switch (step_of(rdram)) {
    case 0:
        forget(rdram);
        return open_step(rdram, {83, 3});
    case 1: return follow_step(rdram);
    case 2: return land_step(rdram);
    case 3: return release_step(rdram, 83, 85, 23);
    case 4:
        if (!(opponent_flags(rdram) & 0x200)) return go_to(rdram, 0);
        hold(rdram, 0x4000);
        next_step(rdram);
        return;
    case 5:
        if (self_code(rdram) != 9) go_to(rdram, 0);
        return;
    default: return;
    }
}

// States 87-91: the opening press (87 goes straight to the aim), then a
// direction away from the opponent (turned aside near the rim), closing in
// while the opponent's code is 15, C Down and B on arrival.
GAME_FUNC(ovl_d, 8011B278, 0x524) {
    Frame frame(ctx, 48);
    switch (step_of(rdram)) {
    case 0:
        forget(rdram);
        if (state_of(rdram) == 87) return set_step(rdram, 4);
        return open_step(rdram, {88, 3});
    case 1: return follow_step(rdram);
    case 2: return land_step(rdram);
    case 3: return release_step(rdram, 88, 90, 23);
    case 4: {
        const uint32_t origin = frame.at(16);
        putf(rdram, origin, 0.0f);
        putf(rdram, origin + 8, 0.0f);
        int32_t o = direction_between(rdram, ctx, kOpponentPosition, kSelfPosition);
        if (above(rdram, planar_offset(rdram, ctx, origin, kSelfPosition, 0), 0x801569C0)) {
            const int32_t g = direction_between(rdram, ctx, origin, kSelfPosition);
            if (angle_apart(rdram, ctx, direction_angle(rdram, g), direction_angle(rdram, o)) < 768) {
                o = chance(rdram, ctx, 500) ? (o + 2) & 7 : (o + 6) & 7;
            }
        }
        keep(rdram, direction_button(rdram, o));
        next_step(rdram);
        return;
    }
    case 5: {
        if (self_state(rdram) != 1) {
            go_to(rdram, 0);
        } else if (double(distance_of(rdram)) >
                   double(f32(rdram, current(rdram) + C::kReach)) + f64(rdram, 0x801569C8)) {
            next_step(rdram);
        } else if (u32(rdram, self(rdram) + W::kWordA4) != 0) {
            go_to(rdram, 0);
        } else {
            hold(rdram, kept(rdram));
        }
        if (opponent_code(rdram) != 15) go_to(rdram, 0);
        return;
    }
    case 6:
        hold(rdram, 4);
        next_step(rdram);
        return;
    case 7:
        switch (self_code(rdram)) {
        case 4: go_to(rdram, 132); return;
        case 2:
            if (f32(rdram, current(rdram) + C::kReach) > distance_of(rdram)) {
                press(rdram, 0x4000);
                hold(rdram, 0x4000);
            }
            return;
        case 10: return;
        default: go_to(rdram, 0); return;
        }
    default: return;
    }
}

// States 92-95 against an opponent in code 15: waiting state 25 on its bit
// 0x400, else the opening press and a turn against the opponent's facing
// ending in A, or C Down and back to the turn.
GAME_FUNC(ovl_d, 8011B79C, 0x47C) {
    Frame frame(ctx, 24);
    switch (step_of(rdram)) {
    case 0:
        set_timer(rdram, 0);
        forget(rdram);
        if (opponent_code(rdram) != 15) return go_to(rdram, 0);
        if (opponent_flags(rdram) & 0x400) return go_to_remembering(rdram, 25);
        next_step(rdram);
        return;
    case 1: return open_step(rdram, {92, 4});
    case 2: return follow_step(rdram);
    case 3: return land_step(rdram);
    case 4: {
        if (opponent_code(rdram) != 15) return go_to(rdram, 0);
        if (u32(rdram, self(rdram) + W::kWordA4) != 0) {
            set_timer(rdram, timer_of(rdram) + 1);
            if (timer_of(rdram) >= 16) {
                hold(rdram, 0x8000);
                next_step(rdram);
                return;
            }
        }
        const int32_t a =
            angle_apart(rdram, ctx, s32(rdram, current(rdram) + C::kHeading), opponent_facing(rdram));
        const int32_t st = state_of(rdram);
        if (st == 92 || st == 95) {
            if (a < 796) {
                hold(rdram, 0x8000);
                next_step(rdram);
            } else if (a >= 1764) {
                hold(rdram, 4);
                set_step(rdram, 6);
            } else {
                hold(rdram, direction_button(rdram, eight_way_of(rdram, ctx, opponent_facing(rdram)) ^ 4));
            }
        } else if (st == 93 || st == 94) {
            if (a < 284) {
                hold(rdram, 4);
                set_step(rdram, 6);
            } else if (a >= 1252) {
                hold(rdram, 0x8000);
                next_step(rdram);
            } else {
                hold(rdram, direction_button(rdram, eight_way_of(rdram, ctx, opponent_facing(rdram))));
            }
        }
        return;
    }
    case 5:
        if (self_code(rdram) != 62) go_to(rdram, 0);
        return;
    case 6:
        switch (self_code(rdram)) {
        case 1:
        case 2: hold(rdram, 4); return;
        case 47: next_step(rdram); return;
        default: go_to(rdram, 0); return;
        }
    case 7:
        switch (self_code(rdram)) {
        case 2:
        case 47: return;
        case 1: set_step(rdram, 4); return;
        default: go_to(rdram, 0); return;
        }
    default: return;
    }
}
