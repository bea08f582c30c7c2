// Planner-state handlers XII: the resume and wait handlers (a press, a wait
// for the expected situation, then back to the remembered state at the
// step it left) with the mid-routine entry of one of them, and the
// situation-reaction handlers with fixed presses.
#include "planner_handlers.hpp"

using namespace game_code::planner;

GAME_DECL(80108478);
GAME_DECL_IN(8011DA24, ovl_d);

namespace {

// The 24-byte frame of 8011D9B0 (ra at +0x10) that its mid-routine entry
// leaves through.
namespace wait_frame {
constexpr uint32_t kSize = 24;
constexpr uint32_t kRa = 0x10;
} // namespace wait_frame

// The rest of 8011D9B0's step 0: state 0 when the opponent changed state,
// and in either case the direction toward the opponent.
void aim_tail(uint8_t* rdram, zarnet_context* ctx) {
    if (opponent_changed(rdram)) go_to(rdram, 0);
    hold(rdram, direction_button(rdram, direction_between(rdram, ctx, kSelfPosition, kOpponentPosition)));
    close_saved_frame(rdram, ctx, wait_frame::kSize, 0, 0, wait_frame::kRa);
}

// Back to the remembered state, at its step 1 for state 2 (and at step 4
// for states 4 and 5 where `deep` asks for it).
void resume_where_left(uint8_t* rdram, bool deep) {
    go_back(rdram);
    const int32_t m = context_half(rdram, C::kParameter);
    if (m == 2) {
        set_step(rdram, 1);
    } else if (deep && (m == 4 || m == 5)) {
        set_step(rdram, 4);
    }
}

// The expected situation did not come: forget the state and give up.
void give_up(uint8_t* rdram) {
    remember(rdram, 0);
    go_to(rdram, 0);
}

} // namespace

// ---- resume and wait handlers ---------------------------------------------------------------------------

// An upward push with the meter's bit 2, then state 2 in code 1 on a close
// opponent with its bit 3.
GAME_FUNC(ovl_d, 8011D064, 0x154) {
    const uint8_t flags = u8(rdram, self(rdram) + W::kMeterFlags);
    switch (step_of(rdram)) {
    case 0:
        if (!(flags & 0x04)) return go_to(rdram, 0);
        stick_y(rdram, 80);
        next_step(rdram);
        return;
    case 1:
        switch (self_code(rdram)) {
        case 1:
            go_to(rdram, (flags & 0x08) && f64(rdram, 0x80156A40) > double(perceived_distance(rdram)) ? 2 : 0);
            return;
        case 48: return;
        default: go_to(rdram, 0); return;
        }
    default: return;
    }
}

// L, the wait while code 22 lasts, then the remembered state.
GAME_FUNC(ovl_d, 8011D1B8, 0x118) {
    switch (step_of(rdram)) {
    case 0:
        hold(rdram, 0x20);
        set_step(rdram, 1);
        return;
    case 1:
        if (self_code(rdram) == 22) return set_step(rdram, 2);
        return give_up(rdram);
    case 2:
        if (self_code(rdram) != 22) resume_where_left(rdram, false);
        return;
    default: return;
    }
}

// Against an opponent in state 3 or 8: states 6 or 54 or the wait by
// table chances, then R while the opponent's frame is near its end.
GAME_FUNC(ovl_d, 8011D2D0, 0x214) {
    Frame frame(ctx, 24);
    const uint32_t o = opponent(rdram);
    const int32_t ost = opponent_state(rdram);
    const int32_t base = s16(rdram, 0x80153370 + 2 * uint32_t(int32_t(s8(rdram, kB35))));
    switch (step_of(rdram)) {
    case 0:
        if (ost == 3) {
            if (!(f64(rdram, 0x80156A48) > double(perceived_distance(rdram)))) return;
            if (chance(rdram, ctx, 300)) return go_to(rdram, 6);
            if (chance(rdram, ctx, base + 2 * context_half(rdram, C::kSelfMeter))) return next_step(rdram);
            return go_to(rdram, 54);
        }
        if (ost == 8) {
            if (chance(rdram, ctx, base)) next_step(rdram);
            return;
        }
        return go_to(rdram, 0);
    case 1:
        if (ost == 3) return;
        if (ost == 8) {
            if (s16(rdram, o + W::kFrame) - int32_t(u8(rdram, o + 0x2D0)) >= -1) hold(rdram, 0x10);
            return;
        }
        return go_to(rdram, 0);
    default: return;
    }
}

// The direction toward the opponent until it is close, L, the wait while
// code 56 lasts, then the remembered state.
GAME_FUNC(ovl_d, 8011D9B0, 0x200) {
    open_saved_frame(rdram, ctx, wait_frame::kSize, 0, 0, wait_frame::kRa);
    switch (step_of(rdram)) {
    case 0:
        if (f64(rdram, 0x80156A70) > double(distance_of(rdram))) set_step(rdram, 1);
        return aim_tail(rdram, ctx);
    case 1:
        hold(rdram, 0x20);
        set_step(rdram, 2);
        break;
    case 2:
        if (self_code(rdram) == 56) {
            set_step(rdram, 3);
        } else {
            give_up(rdram);
        }
        break;
    case 3:
        if (self_code(rdram) != 56) resume_where_left(rdram, true);
        break;
    default: break;
    }
    close_saved_frame(rdram, ctx, wait_frame::kSize, 0, 0, wait_frame::kRa);
}

// Mid-routine entry of 8011D9B0: the rest of its step 0 on its frame.
GAME_FUNC_IN(ovl_d, 8011DA24, 0x18C) { aim_tail(rdram, ctx); }

// Against an opponent in code 46: the direction toward it for the frames
// its motion has left less a lead, then B, held in code 8 while the self
// wrestler is in state 34.
GAME_FUNC(ovl_d, 8011FB20, 0x178) {
    Frame frame(ctx, 24);
    switch (step_of(rdram)) {
    case 0:
        if (opponent_code(rdram) != 46) return go_to(rdram, 0);
        set_step(rdram, 1);
        set_timer(rdram, opponent_half(rdram, W::kFramesLeft) - 6 - s16(rdram, slot_block(rdram) + 0x04));
        return;
    case 1:
        if (count_down(rdram) < 0) {
            hold(rdram, 0x4000);
            set_step(rdram, 2);
        } else if (f64(rdram, 0x80156B20) < double(distance_of(rdram))) {
            hold(rdram, direction_button(rdram, direction_between(rdram, ctx, kSelfPosition, kOpponentPosition)));
        }
        return;
    case 2:
        if (self_code(rdram) != 8) return go_to(rdram, 0);
        if (self_state(rdram) == 34) hold(rdram, 0x4000);
        return;
    default: return;
    }
}

// ---- situation-reaction handlers -----------------------------------------------------------------------

// C Down through codes 4 and 2 twice, then B in reach, state 132 in code 4
// and the opponent-entry reaction after code 10.
GAME_FUNC(ovl_d, 8011FC98, 0x244) {
    Frame frame(ctx, 24);
    const int32_t t = self_code(rdram);
    switch (step_of(rdram)) {
    case 0:
    case 2:
        if (t == 4) return next_step(rdram);
        if (t == 2 || t == 47 || t == 60) return hold(rdram, 4);
        return go_to(rdram, 0);
    case 1:
    case 3:
        if (t == 2) {
            hold(rdram, 4);
            return next_step(rdram);
        }
        if (t == 4) return;
        return go_to(rdram, 0);
    case 4:
        switch (t) {
        case 4: go_to(rdram, 132); return;
        case 10: set_step(rdram, 5); return;
        case 2:
            if (f32(rdram, current(rdram) + C::kReach) > distance_of(rdram)) {
                press(rdram, 0x4000);
                hold(rdram, 0x4000);
            }
            return;
        default: go_to(rdram, 0); return;
        }
    case 5:
        if (t == 10 || t == 52) return;
        if (t == 1) {
            GAME_CALL(80108478);
            if (U32(ctx->r2) != 0) return;
        }
        go_to(rdram, 0);
        return;
    default: return;
    }
}

// On side 0 a D-pad direction by the quadrant in code 1, then in code 64
// L or R on a close opponent in code 11 or 8 after a skill chance.
GAME_FUNC(ovl_d, 80120848, 0x240) {
    Frame frame(ctx, 24);
    const int32_t t = self_code(rdram), k = opponent_code(rdram);
    switch (step_of(rdram)) {
    case 0: {
        if (self_half(rdram, W::kSector) != 0) return go_to(rdram, 0);
        const int32_t q = context_half(rdram, C::kSelfQuadrant);
        if (q == 0) {
            keep(rdram, 0x200);
        } else if (q == 3) {
            keep(rdram, 0x100);
        } else {
            return go_to(rdram, 0);
        }
        next_step(rdram);
        return;
    }
    case 1:
        if (t == 1) return hold(rdram, kept(rdram));
        if (t == 64) return next_step(rdram);
        return go_to(rdram, 0);
    case 2:
        if (t != 64) return go_to(rdram, 0);
        if (f64(rdram, 0x80156BC8) > double(perceived_distance(rdram)) && (k == 8 || k == 11)) {
            set_step(rdram, chance(rdram, ctx, skill_of(rdram)) ? 3 : 4);
        }
        return;
    case 3:
        if (t != 64) return go_to(rdram, 0);
        if (k == 11) return hold(rdram, 0x20);
        if (k == 8) hold(rdram, 0x10);
        return;
    case 4:
        if (t != 64) go_to(rdram, 0);
        return;
    default: return;
    }
}

// The C buttons in code 2; waits in code 4.
GAME_FUNC(ovl_d, 801207D8, 0x70) {
    const int32_t t = self_code(rdram);
    if (t == 2) return press(rdram, 0x0F00);
    if (t != 4) go_to(rdram, 0);
}

// D-pad Down every frame; in code 1 with the self flag 0x40 and no 0x400
// in the mask word, states 7 or 24 against a close opponent that has the
// self wrestler as its opponent.
GAME_FUNC(ovl_d, 80120A88, 0x1B0) {
    Frame frame(ctx, 24);
    hold(rdram, 0x400);
    const uint32_t s = self(rdram);
    if (self_code(rdram) != 1 || !(u16(rdram, s + W::kFlagsA) & 0x40)) return go_to(rdram, 0);
    if (u32(rdram, s + W::kWordA4) & 0x400) return go_to(rdram, 0);
    if (f64(rdram, 0x80156BD0) > double(perceived_distance(rdram)) && chance(rdram, ctx, skill_of(rdram)) &&
        self_half(rdram, W::kIndex) == s32(rdram, opponent(rdram) + W::kOpponent)) {
        switch (opponent_code(rdram)) {
        case 8:
        case 2:
        case 3: go_to(rdram, 7); return;
        case 11: go_to(rdram, 24); return;
        default: return;
        }
    }
}
