// Planner-state handlers V: the handler of the paired states 36-41 with
// its finishing steps, the two approach handlers, the handler of states 46
// and 47, and the direction-holding and watch handlers.
#include "planner_handlers.hpp"

using namespace game_code::planner;

GAME_DECL(80148610);
GAME_DECL(80116ED0);

namespace {

namespace D = HandlerData;

bool close_range_code(int32_t k48) { return k48 == 8 || k48 == 11; }

// The early exit near the match's start: a mode byte set and a count
// below 4.
bool starting(const uint8_t* rdram) { return u8(rdram, D::kModeByte) != 0 && s32(rdram, D::kMatchCount) < 4; }

// The finishing steps: while the self code is `code`, a close opponent in
// code 8 or 11 leads (by a skill chance) to the press step or the idle
// step; the press step holds R or L. Steps first, first + 1, first + 2.
void finish(uint8_t* rdram, zarnet_context* ctx, int32_t step, int32_t first, int32_t code, uint32_t limit,
            bool by_self_flag) {
    if (self_code(rdram) != code) {
        go_to(rdram, 0);
        return;
    }
    const int32_t k48 = opponent_code(rdram);
    if (step == first) {
        if (f64(rdram, limit) > double(perceived_distance(rdram)) && close_range_code(k48)) {
            set_step(rdram, chance(rdram, ctx, skill_of(rdram)) ? first + 1 : first + 2);
        }
        return;
    }
    if (step == first + 1) {
        if (by_self_flag && (u16(rdram, self(rdram) + W::kFlagsA) & 0x10)) {
            hold(rdram, 16);
        } else if (k48 == 11) {
            hold(rdram, 32);
        } else if (k48 == 8) {
            hold(rdram, 16);
        }
    }
}

// Eight-way direction from `from` to `to` and the button held for it.
uint16_t button_toward(uint8_t* rdram, zarnet_context* ctx, uint32_t from, uint32_t to) {
    return direction_button(rdram, direction_between(rdram, ctx, from, to));
}

// The turn-aside test: far from the origin, in line with direction d.
bool turn_aside(uint8_t* rdram, zarnet_context* ctx, uint32_t origin, uint32_t limit, int32_t d) {
    putf(rdram, origin, 0.0f);
    putf(rdram, origin + 8, 0.0f);
    if (!above(rdram, planar_offset(rdram, ctx, origin, kSelfPosition, 0), limit)) return false;
    const int32_t own = direction_between(rdram, ctx, origin, kSelfPosition);
    return angle_apart(rdram, ctx, direction_angle(rdram, own), direction_angle(rdram, d)) < 768;
}

// The watch tail: leave when the opponent changed state since the switch;
// otherwise, unless in a waiting state, a chance of the flagged-entry
// choice on a far opponent.
void watch(uint8_t* rdram, zarnet_context* ctx, uint32_t limit, int32_t p0) {
    const int32_t l = context_half(rdram, C::kOpponentState);
    if (l != s16(rdram, opponent(rdram) + W::kState)) {
        go_to(rdram, 0);
        return;
    }
    if (is_one_of(l, {1, 27, 28, 49})) return;
    if (!above(rdram, perceived_distance(rdram), limit) || !(selection(rdram) & 0x8401)) return;
    int32_t p = p0;
    if ((u8(rdram, self(rdram) + W::kObject) & 0x01) && s8(rdram, kB38) == 3 && opponent_code(rdram) == 15) p = 0;
    if (chance(rdram, ctx, p)) flagged_choice(rdram, ctx);
}

// The frame of 80116DD0 that its second entry continues on.
namespace aside_frame {
constexpr uint32_t kSize = 48;
constexpr uint32_t kOrigin = 0x10; // the origin point: x at +0x10, z at +0x18
constexpr uint32_t kS0 = 0x24;     // s0, s1 at 0x24, 0x28
constexpr int kSaved = 2;
constexpr uint32_t kRa = 0x2C;
} // namespace aside_frame

// The rest of 80116DD0's step 0 from v0 = the direction button and v1 =
// the upper half of the current context pointer's address, and its return.
void aside_tail(uint8_t* rdram, zarnet_context* ctx) {
    const uint32_t c = u32(rdram, U32(ctx->r3) - 0x2F60);
    put16(rdram, c + C::kHeld, uint16_t(U32(ctx->r2) | 4));
    const int32_t r = draw(rdram, ctx);
    put32(rdram, c + C::kTimer, uint32_t((r & 7) | 8));
    put32(rdram, c + C::kStep, uint32_t(s32(rdram, c + C::kStep) + 1));
    close_saved_frame(rdram, ctx, aside_frame::kSize, aside_frame::kS0, aside_frame::kSaved, aside_frame::kRa);
}

// Step 0 of 80116DD0 and 80116FE0: the direction away from the opponent,
// turned aside by two when the test holds.
int32_t away_direction(uint8_t* rdram, zarnet_context* ctx, uint32_t origin, uint32_t limit) {
    const int32_t d = direction_between(rdram, ctx, kOpponentPosition, kSelfPosition);
    if (!turn_aside(rdram, ctx, origin, limit, d)) return d;
    return chance(rdram, ctx, 500) ? (d + 2) & 7 : (d + 6) & 7;
}

} // namespace

// ---- states 36 to 41 ---------------------------------------------------------------------------------

// Paired states 36/37, 38/39 and 40/41: hold a direction (from the self
// placement, or by quadrant), move between the pair's states as the
// wrestler crosses limits, then the finishing steps in code 53.
GAME_FUNC(ovl_d, 80114E30, 0x7AC) {
    Frame frame(ctx, 24);
    const uint32_t s = self(rdram);
    const int32_t st = state_of(rdram), t = self_code(rdram), k48 = opponent_code(rdram);
    if (context_flags(rdram) & 0x20) {
        args(ctx, uint32_t(own_index(rdram)));
        GAME_CALL(80149450);
        if (U32(ctx->r2) == 0) {
            if (u16(rdram, s + W::kFlagsA) & 0x10) return go_to(rdram, 0);
            if (st == 37) return go_to(rdram, 36);
            if (st == 38 || st == 39) return go_to(rdram, 0);
        }
    }
    const int32_t step = step_of(rdram);
    switch (step) {
    case 0: {
        if (t == 14) return;
        if (t != 1) return go_to(rdram, 0);
        if (u8(rdram, kSetupByte) == 4) {
            const int32_t sector = context_half(rdram, C::kSelfSector);
            if (sector != 0 && f64(rdram, 0x80156618) > double(self_z(rdram))) {
                if (st == 40) return go_to(rdram, 36);
                if (st == 41) return go_to(rdram, 37);
            }
            if (sector == 0 && st == 37) return go_to(rdram, 41);
            if (st == 39) {
                if (f64(rdram, 0x80156620) > double(self_z(rdram))) return go_to(rdram, 38);
                if (!(u8(rdram, s + W::kPartnerCopy) & 0x03) && chance(rdram, ctx, 300)) return go_to(rdram, 38);
            }
        }
        if (u16(rdram, s + W::kFlags68) & 0x01) return go_to(rdram, 0);
        set_timer(rdram, 0);
        if ((u8(rdram, s + W::kObject) & 0x01) && s8(rdram, kB38) != 3) {
            hold(rdram, 0x10);
        } else {
            set_step(rdram, 1);
        }
        return;
    }
    case 1: {
        if (count_down(rdram) <= 0) {
            if (st >= 36 && st <= 39) {
                ctx->f12.fl = f32(rdram, s + W::kPosX);
                ctx->f14.fl = f32(rdram, s + W::kPosZ);
                GAME_CALL(8013F6E0);
                args(ctx, U32(ctx->r2));
                GAME_CALL(8013F564);
                keep(rdram, direction_button(rdram, int32_t(U32(ctx->r2))));
            } else if (st == 40 || st == 41) {
                switch (context_half(rdram, C::kSelfQuadrant)) {
                case 0: keep(rdram, 0x200); break;
                case 3: keep(rdram, 0x100); break;
                default: return go_to(rdram, 0);
                }
            }
            if (st == 37 || st == 39 || st == 41) {
                hold(rdram, uint16_t(kept(rdram) | 4));
                set_step(rdram, 2);
                return;
            }
            set_timer(rdram, 32);
        }
        switch (t) {
        case 1: {
            press(rdram, 8);
            hold(rdram, kept(rdram));
            const uint32_t o = opponent(rdram);
            if ((u16(rdram, s + W::kFlagsA) & 0x60) && s16(rdram, s + W::kIndex) == s32(rdram, o + W::kOpponent)) {
                if (k48 == 26 || k48 == 27) return go_to(rdram, 0);
                if (f64(rdram, 0x80156628) > double(perceived_distance(rdram)) &&
                    (s16(rdram, o + W::kState) == 32 || ((selection(rdram) & 0x8401) && close_range_code(k48)))) {
                    return go_to(rdram, 0);
                }
            }
            return;
        }
        case 53:
            if (st == 36 && (u8(rdram, s + W::kControl) & 0x08) && chance(rdram, ctx, 350)) {
                press(rdram, 8);
            } else {
                set_step(rdram, 3);
            }
            return;
        default: return go_to(rdram, 0);
        }
    }
    case 2:
        switch (t) {
        case 5: return;
        case 2:
            if (s16(rdram, s + W::kSubState) == 2 && f64(rdram, 0x80156630) > double(perceived_distance(rdram)) &&
                chance(rdram, ctx, skill_of(rdram)) && close_range_code(k48)) {
                hold(rdram, 32);
            } else {
                hold(rdram, uint16_t(kept(rdram) | 4));
            }
            return;
        case 4: return go_to(rdram, 132);
        case 53:
        case 54: return set_step(rdram, 3);
        default: return go_to(rdram, 0);
        }
    case 3:
    case 4:
    case 5: finish(rdram, ctx, step, 3, 53, 0x80156638, true); return;
    default: return;
    }
}

// ---- approach handlers ----------------------------------------------------------------------------------

// Holds the sector button of the self direction with C Up, then the
// finishing steps in code 54.
GAME_FUNC(ovl_d, 801155DC, 0x2B8) {
    Frame frame(ctx, 24);
    const int32_t step = step_of(rdram);
    if (step == 0) {
        if (rule(rdram, 0x400) || (rule(rdram, 0x04) && (u16(rdram, self(rdram) + W::kFlagsA) & 0x10)) ||
            starting(rdram) || (u16(rdram, opponent(rdram) + W::kFlagsA) & 0x08)) {
            return go_to(rdram, 0);
        }
        press(rdram, 8);
        hold(rdram, sector_button(rdram, context_half(rdram, C::kSelfSector)));
        switch (self_code(rdram)) {
        case 1: return;
        case 54: return set_step(rdram, 1);
        default: return go_to(rdram, 0);
        }
    }
    if (step >= 1 && step <= 3) finish(rdram, ctx, step, 1, 54, 0x80156640, true);
}

// States 43 and 45 aim along an axis toward a limit (45) or toward the
// opponent by the room left; then C Up presses and the finishing steps in
// code 54.
GAME_FUNC(ovl_d, 80115894, 0x5D8) {
    Frame frame(ctx, 24);
    const int32_t st = state_of(rdram);
    const bool edge_states = st == 43 || st == 45;
    if (edge_states && rule(rdram, 0x404)) return go_to(rdram, 0);
    const int32_t t = self_code(rdram), k48 = opponent_code(rdram);
    const uint32_t o = opponent(rdram);
    switch (step_of(rdram)) {
    case 0: {
        if (edge_states && starting(rdram)) return go_to(rdram, 0);
        if (st == 45) {
            if (above(rdram, self_z(rdram), 0x80156660)) return hold(rdram, 0x400);
            const int32_t q = context_half(rdram, C::kOpponentQuadrant);
            if (q == 0 || q == 1) {
                keep(rdram, 0x100);
            } else if (q == 2 || q == 3) {
                keep(rdram, 0x200);
            }
            if (above(rdram, absolute_float(rdram, ctx, self_x(rdram)), 0x80156668)) {
                press(rdram, 8);
                set_step(rdram, 2);
                hold(rdram, kept(rdram));
            } else {
                set_step(rdram, 1);
                hold(rdram, uint16_t(kept(rdram) | 4));
            }
            return;
        }
        float g = room_to_side(rdram, context_half(rdram, C::kOpponentSector), self_x(rdram), self_z(rdram),
                               0x80156670, 0x80156678);
        if (st == 43 && (u16(rdram, o + W::kFlagsA) & 0x08)) g = 0.0f;
        if (f64(rdram, 0x80156680) > double(g)) {
            press(rdram, 8);
            hold(rdram, button_toward(rdram, ctx, kSelfPosition, kOpponentPosition));
            set_step(rdram, 2);
        } else {
            hold(rdram, 4);
            set_step(rdram, 1);
        }
        return;
    }
    case 1:
        switch (t) {
        case 4: return go_to(rdram, 132);
        case 2: return hold(rdram, 4);
        case 54:
            if (f64(rdram, 0x80156688) > double(perceived_distance(rdram)) && close_range_code(k48)) {
                set_step(rdram, chance(rdram, ctx, skill_of(rdram)) ? 4 : 5);
            }
            return;
        default: return go_to(rdram, 0);
        }
    case 2:
        press(rdram, 8);
        hold(rdram, st == 45 ? kept(rdram) : button_toward(rdram, ctx, kSelfPosition, kOpponentPosition));
        switch (t) {
        case 1:
            if (u16(rdram, o + W::kFlagsA) & 0x08) go_to(rdram, 0);
            return;
        case 54: return set_step(rdram, 3);
        default: return go_to(rdram, 0);
        }
    case 3:
        if (t != 54) return go_to(rdram, 0);
        hold(rdram, 8);
        if (f64(rdram, 0x80156690) > double(perceived_distance(rdram)) && close_range_code(k48)) {
            set_step(rdram, chance(rdram, ctx, skill_of(rdram)) ? 4 : 5);
        }
        return;
    case 4:
    case 5: finish(rdram, ctx, step_of(rdram), 3, 54, 0x80156690, false); return;
    default: return;
    }
}

// ---- states 46 and 47 ------------------------------------------------------------------------------------

// While both wrestlers have their placement bits and the opponent is near
// the middle: steer toward it, wait for its sector, line up on one axis,
// then A with its sector button (state 47 first pushes toward an x limit).
GAME_FUNC(ovl_d, 80115E6C, 0x5A4) {
    Frame frame(ctx, 40);
    const uint32_t s = self(rdram), o = opponent(rdram);
    const int32_t st = state_of(rdram);
    const uint16_t own = u16(rdram, s + W::kFlagsA), theirs = u16(rdram, o + W::kFlagsA);
    bool ok;
    if (st == 46) {
        ok = (own & 0x08) && (theirs & 0x20) && !((u8(rdram, s + W::kControl) & 0x08) && starting(rdram));
    } else {
        ok = (own & 0x08) && (theirs & 0x40);
    }
    const float x = self_x(rdram), z = self_z(rdram), x2 = opponent_x(rdram), z2 = opponent_z(rdram);
    if (ok) {
        const bool out_x = above(rdram, absolute_float(rdram, ctx, x2), 0x80156698);
        ok = !(out_x && above(rdram, absolute_float(rdram, ctx, z2), 0x80156698));
    }
    if (ok) ok = !above(rdram, z2, 0x801566A0);
    if (!ok) return go_to(rdram, 0);

    const int32_t t = self_code(rdram);
    const int32_t their_sector = context_half(rdram, C::kOpponentSector);
    switch (step_of(rdram)) {
    case 0: {
        if (t != 1) return go_to(rdram, 0);
        hold(rdram, button_toward(rdram, ctx, kSelfPosition, kOpponentPosition));
        const uint32_t m = u32(rdram, s + W::kWordA4);
        if (!(m & 0xF00)) return;
        if (m & sector_button(rdram, their_sector)) return set_step(rdram, 1);
        return go_to(rdram, 0);
    }
    case 1: {
        if (t != 1) return go_to(rdram, 0);
        const int32_t k = context_half(rdram, C::kSelfSector);
        if (k != their_sector || opponent_code(rdram) == 53) return go_to(rdram, 0);
        if (k == 1 || k == 3) {
            if (f64(rdram, 0x801566B0) > double(absolute_float(rdram, ctx, z - z2))) return set_step(rdram, 2);
            return hold(rdram, z > z2 ? 0x400 : 0x800);
        }
        if (k == 0 || k == 2) {
            if (f64(rdram, 0x801566A8) > double(absolute_float(rdram, ctx, x - x2))) return set_step(rdram, 2);
            return hold(rdram, x > x2 ? 0x200 : 0x100);
        }
        return;
    }
    case 2:
        if (t == 1) {
            if (st == 47 && above(rdram, x, 0x801566B8)) return hold(rdram, 0x200);
            if (st == 47 && f64(rdram, 0x801566C0) > double(x)) return hold(rdram, 0x100);
            if (!(theirs & 0x01)) {
                press(rdram, 0x8000);
                hold(rdram, sector_button(rdram, their_sector));
            }
            return;
        }
        if (t == 27) return set_step(rdram, 3);
        return go_to(rdram, 0);
    case 3:
        if (t != 27) go_to(rdram, 0);
        return;
    default: return;
    }
}

// ---- direction-holding and watch handlers -------------------------------------------------------------

// Holds a drawn direction near the opponent's for a drawn count of frames,
// watching the opponent meanwhile.
GAME_FUNC(ovl_d, 8011683C, 0x320) {
    Frame frame(ctx, 48);
    if (step_of(rdram) == 0) {
        const int32_t d = direction_between(rdram, ctx, kSelfPosition, kOpponentPosition);
        int32_t turn;
        if (turn_aside(rdram, ctx, frame.at(0x10), 0x801566D8, d)) {
            turn = chance(rdram, ctx, 500) ? 2 : -2;
            set_timer(rdram, (draw(rdram, ctx) & 0x1F) + 5);
        } else {
            turn = draw(rdram, ctx) < 400 ? 0 : zarnet_arith::rem_s32(draw(rdram, ctx), 5) + 2;
            set_timer(rdram, (draw(rdram, ctx) & 0x1F) + 7);
            put32(rdram, Scratch::kTurnCode, uint32_t(opponent_code(rdram)));
        }
        keep(rdram, direction_button(rdram, (d + turn) & 7));
        set_step(rdram, 1);
        return;
    }
    hold(rdram, kept(rdram));
    if (count_down(rdram) <= 0) return go_to(rdram, 0);
    watch(rdram, ctx, 0x801566E0, 400);
}

// Waits a drawn count of frames in code 1 while the self wrestler may act,
// watching the opponent meanwhile.
GAME_FUNC(ovl_d, 80114BF4, 0x23C) {
    Frame frame(ctx, 24);
    if (step_of(rdram) == 0) {
        put32(rdram, Scratch::kWatchCode, uint32_t(opponent_code(rdram)));
        set_timer(rdram, zarnet_arith::rem_s32(draw(rdram, ctx), 28) + 8);
        set_step(rdram, 1);
        return;
    }
    if (self_code(rdram) != 1) return go_to(rdram, 0);
    if (count_down(rdram) <= 0) return go_to(rdram, 0);
    args(ctx, self(rdram));
    GAME_CALL(80148610);
    if (U32(ctx->r2) == 0) return go_to(rdram, 0);
    watch(rdram, ctx, 0x801565F8, 200);
}

// Holds the direction away from the opponent with C Down, then in code 2
// the four D-pad directions and state 132 after a drawn count.
GAME_FUNC(ovl_d, 80116DD0, 0x210) {
    if (step_of(rdram) == 0) {
        open_saved_frame(rdram, ctx, aside_frame::kSize, aside_frame::kS0, aside_frame::kSaved, aside_frame::kRa);
        const int32_t h = away_direction(rdram, ctx, sp(ctx) + aside_frame::kOrigin, 0x801566E8);
        ctx->r2 = S32(uint32_t(direction_button(rdram, h)));
        ctx->r3 = S32(0x80170000u);
        aside_tail(rdram, ctx);
        return;
    }
    switch (self_code(rdram)) {
    case 2:
        if (count_down(rdram) < 0) {
            press(rdram, 0x0F00);
            go_to(rdram, 132);
        }
        return;
    case 4: go_to(rdram, 132); return;
    default: go_to(rdram, 0); return;
    }
}

// Second entry of 80116DD0 at the hold of its step 0 (v0 = the direction
// button, v1 = 0x80170000), on the host's frame.
GAME_FUNC(ovl_d, 80116ED0, 0x110) { aside_tail(rdram, ctx); }

// Holds the direction away from the opponent for a drawn count of frames
// in code 1.
GAME_FUNC(ovl_d, 80116FE0, 0x1AC) {
    Frame frame(ctx, 48);
    if (step_of(rdram) == 0) {
        const int32_t h = away_direction(rdram, ctx, frame.at(0x10), 0x801566F0);
        keep(rdram, direction_button(rdram, h));
        hold(rdram, kept(rdram));
        set_timer(rdram, (draw(rdram, ctx) & 0xF) + 15);
        set_step(rdram, 1);
        return;
    }
    if (self_code(rdram) == 1 && timer_of(rdram) > 0) {
        hold(rdram, kept(rdram));
        set_timer(rdram, timer_of(rdram) - 1);
        return;
    }
    go_to(rdram, 0);
}

// Holds the direction to the opponent (or its sector's button) for a
// drawn count, leaving when it comes close or changes state.
GAME_FUNC(ovl_d, 80116498, 0x250) {
    Frame frame(ctx, 24);
    const int32_t t = self_code(rdram);
    if (step_of(rdram) == 0) {
        if (t != 1) return go_to(rdram, 0);
        hold(rdram, 0);
        keep(rdram, button_toward(rdram, ctx, kSelfPosition, kOpponentPosition));
        // A mask, not a remainder: 0, 2, 4, 6, 16, 18, 20 or 22.
        set_timer(rdram, draw(rdram, ctx) & 0x16);
        set_step(rdram, 1);
        return;
    }
    if (t != 1) return go_to(rdram, 0);
    if (count_down(rdram) <= 0) return go_to(rdram, 0);
    // Both checks read the values of before either switch.
    const bool changed = context_half(rdram, C::kOpponentState) != s16(rdram, opponent(rdram) + W::kState);
    if (f64(rdram, 0x801566C8) > double(perceived_distance(rdram))) go_to(rdram, 0);
    if (changed) go_to(rdram, 0);
    const uint32_t s = self(rdram);
    if ((u16(rdram, s + W::kFlagsA) & 0x20) && u32(rdram, s + W::kWordA4) != 0) return go_to(rdram, 0);
    const int32_t own = context_half(rdram, C::kSelfSector), theirs = context_half(rdram, C::kOpponentSector);
    if ((selection(rdram) & 0x400) && own != theirs) {
        hold(rdram, sector_button(rdram, theirs));
    } else {
        hold(rdram, kept(rdram));
    }
}

// Holds C Down (with the opponent's sector button where the selection asks
// for it), then in code 2 the four D-pad directions and state 132 on a
// close opponent.
GAME_FUNC(ovl_d, 801166E8, 0x154) {
    if (step_of(rdram) == 0) {
        const int32_t own = context_half(rdram, C::kSelfSector), theirs = context_half(rdram, C::kOpponentSector);
        hold(rdram, 4);
        if ((selection(rdram) & 0x400) && theirs != own) hold(rdram, uint16_t(sector_button(rdram, theirs) | 4));
        set_step(rdram, 1);
        return;
    }
    switch (self_code(rdram)) {
    case 2:
        if (f64(rdram, 0x801566D0) > double(perceived_distance(rdram))) {
            press(rdram, 0x0F00);
            go_to(rdram, 132);
        }
        return;
    case 4: go_to(rdram, 132); return;
    default: go_to(rdram, 0); return;
    }
}
