// Planner-state handlers VI: the random press handlers with the random
// stick push that several handlers share (and the mid-routine entries into
// them), the wait-count handlers, and the handlers that react to the
// opponent's situation.
#include "planner_handlers.hpp"

using namespace game_code::planner;

GAME_DECL(8010CFD0);
GAME_DECL(8010F3CC);
GAME_DECL(801040D0);
GAME_DECL(8011ACB8);
GAME_DECL(8011E6DC);
GAME_DECL(8011E7E4);
GAME_DECL(8011E864);
GAME_DECL(80116C50);
GAME_DECL(80117634);
GAME_DECL(8011E628);
GAME_DECL_IN(8011E62C, ovl_d);
GAME_DECL_IN(8011EB80, ovl_d);

namespace {

// The 24-byte frame of 8011E540 and 8011E9A8 (s0 at +0x10, ra at +0x14),
// which their mid-routine entries leave through.
namespace press_frame {
constexpr uint32_t kSize = 24;
constexpr uint32_t kS0 = 0x10;
constexpr int kSaved = 1;
constexpr uint32_t kRa = 0x14;
} // namespace press_frame

void open_press_frame(uint8_t* rdram, zarnet_context* ctx) {
    open_saved_frame(rdram, ctx, press_frame::kSize, press_frame::kS0, press_frame::kSaved, press_frame::kRa);
}
void close_press_frame(uint8_t* rdram, zarnet_context* ctx) {
    close_saved_frame(rdram, ctx, press_frame::kSize, press_frame::kS0, press_frame::kSaved, press_frame::kRa);
}

// v0 of a call of `routine` (console address `addr`, where a test's fake
// wins), which takes no arguments.
inline int32_t per_mille_of(uint8_t* rdram, zarnet_context* ctx, TranslatedFunc* routine, uint32_t addr) {
    GAME_CALL_TO_(addr, routine);
    return int32_t(U32(ctx->r2));
}

void random_stick(uint8_t* rdram, zarnet_context* ctx) { GAME_CALL(8011E864); }

// The pick exit of 8011E540: s0 = the qualifying row of the button list.
void pick_exit(uint8_t* rdram, zarnet_context* ctx) {
    hold(rdram, u16(rdram, U32(ctx->r16) + 4));
    close_press_frame(rdram, ctx);
}

// Item 3 of 8011E540's step 1 from v0 = the pressed value: a button list
// pick with a fresh draw.
void press_and_pick(uint8_t* rdram, zarnet_context* ctx) {
    press(rdram, uint16_t(U32(ctx->r2)));
    const uint32_t row = button_list_row(rdram, draw(rdram, ctx));
    if (row != 0) {
        ctx->r16 = S32(row);
        pick_exit(rdram, ctx);
        return;
    }
    hold(rdram, 0);
    close_press_frame(rdram, ctx);
}

// The last writes of 8011E9A8's switch to state 0 (a0 = the opponent's
// state), then its return.
void switch_tail(uint8_t* rdram, zarnet_context* ctx) {
    const uint32_t c = current(rdram);
    put16(rdram, c + C::kOpponentState, uint16_t(U32(ctx->r4)));
    or8(rdram, c + C::kFlags, 0x01);
    close_press_frame(rdram, ctx);
}
// 8011E9A8's switch to state 0, through its tail.
void reset_through_tail(uint8_t* rdram, zarnet_context* ctx) {
    const uint32_t c = current(rdram);
    put32(rdram, c + C::kState, 0);
    put32(rdram, c + C::kStep, 0);
    put32(rdram, c + C::kScratch, 0);
    and8(rdram, c + C::kFlags, uint8_t(~0x03));
    ctx->r4 = S32(uint32_t(int32_t(opponent_state(rdram))));
    switch_tail(rdram, ctx);
}

// The opponent in sub-state 4 with bit 0x200 of its +0x2BA.
bool opponent_open(const uint8_t* rdram) {
    const uint32_t o = opponent(rdram);
    return s16(rdram, o + W::kSubState) == 4 && (u16(rdram, o + W::kProgress) & 0x200);
}

// ---- wait-count handlers ----
// The opponent count: its byte +0x2D0 less its frame (+0x1C).
int32_t opponent_count(const uint8_t* rdram) {
    const uint32_t o = opponent(rdram);
    return int32_t(u8(rdram, o + 0x2D0)) - s16(rdram, o + W::kFrame);
}
int32_t wait_count(uint8_t* rdram, zarnet_context* ctx) {
    if (opponent_state(rdram) == 83 && chance(rdram, ctx, skill_of(rdram))) {
        const int32_t n = opponent_count(rdram);
        return n > 0 ? n - 1 : 0;
    }
    return 0;
}

constexpr uint32_t kBodyList = 0x8015DA20;  // up to six bytes, shared by all wrestlers
constexpr uint32_t kBodyCount = 0x8015DA28; // s32
constexpr uint32_t kStatePhases = 0x8015333C; // seven (state, phase) s16 pairs
constexpr uint32_t kDistanceLimit = 0x8015DA2C; // f32, shared by all wrestlers

void append_point(uint8_t* rdram, int8_t b) {
    const int32_t n = s32(rdram, kBodyCount);
    put8(rdram, kBodyList + uint32_t(n), uint8_t(b));
    put32(rdram, kBodyCount, uint32_t(n + 1));
}

// Every listed body point of the opponent stands higher than the self
// wrestler's look point by more than the limit (also for an empty list).
bool all_points_high(const uint8_t* rdram) {
    const uint32_t o = opponent(rdram);
    const float own = f32(rdram, self(rdram) + 0x10C);
    const int32_t n = s32(rdram, kBodyCount);
    int32_t high = 0;
    for (int32_t j = 0; j < n; ++j) {
        const int8_t b = s8(rdram, kBodyList + uint32_t(j));
        if (double(f32(rdram, o + 0xBC + 16 * uint32_t(int32_t(b))) - own) > f64(rdram, 0x801566F8)) ++high;
    }
    return high == n;
}

// ---- reactions ----
float skill_factor(uint8_t* rdram, zarnet_context* ctx) {
    args(ctx, current(rdram));
    GAME_CALL(8011ACB8);
    return ctx->f0.fl;
}
void press_state(uint8_t* rdram, zarnet_context* ctx) { GAME_CALL(801040D0); }

// The reaction's T rule: anything but code 25 leaves for state 0.
void rule_t(uint8_t* rdram) {
    if (self_code(rdram) != 25) go_to(rdram, 0);
}

} // namespace

// ---- random press handlers ------------------------------------------------------------------------------

// Waits 3-6 frames of code 40, then presses A, pushes the stick or presses
// B with a button-list pick by two chances.
GAME_FUNC(ovl_d, 8011E540, 0x19C) {
    open_press_frame(rdram, ctx);
    switch (step_of(rdram)) {
    case 0:
        set_timer(rdram, (draw(rdram, ctx) & 3) + 3);
        next_step(rdram);
        break;
    case 1: {
        const int32_t t = self_code(rdram);
        if (t == 39) break;
        if (t != 40) {
            go_to(rdram, 0);
            break;
        }
        if (count_down(rdram) >= 0 || self_half(rdram, W::kSubState) != 2) break;
        if (chance(rdram, ctx, per_mille_of(rdram, ctx, func_8011E6DC, 0x8011E6DC))) {
            press(rdram, 0x8000);
            break;
        }
        if (chance(rdram, ctx, per_mille_of(rdram, ctx, func_8011E7E4, 0x8011E7E4))) {
            random_stick(rdram, ctx);
            break;
        }
        ctx->r2 = S32(0x4000u);
        press_and_pick(rdram, ctx);
        return;
    }
    default: break;
    }
    close_press_frame(rdram, ctx);
}

// Mid-routine entries of 8011E540: the pick's exit (s0 = the row) and the
// press with the pick (v0 = the pressed value), on the host's frame.
GAME_FUNC(ovl_d, 8011E628, 0xB4) { pick_exit(rdram, ctx); }
GAME_FUNC_IN(ovl_d, 8011E62C, 0xB0) { press_and_pick(rdram, ctx); }

// v0 = the per-mille chance of A: the table value by the opponent's state
// query, half as much again for the flagged entry its +0x60 bit names.
GAME_FUNC(ovl_d, 8011E6DC, 0x108) {
    Frame frame(ctx, 24);
    args(ctx, uint32_t(int32_t(opponent_half(rdram, W::kIndex))));
    GAME_CALL(8010CFD0);
    int32_t k = int32_t(U32(ctx->r2));
    if (k >= 4) k = 3;
    const int32_t m = (u16(rdram, opponent(rdram) + W::kFlagsC) & 1) ? 254 : 252;
    const bool marked = entry_flagged(rdram, group_of(rdram), m) || entry_number(rdram) == m;
    const float f = marked ? 1.5f : 1.0f;
    ctx->r2 = S32(uint32_t(zarnet_arith::trunc_w_s(float(s16(rdram, 0x80153380 + 2 * uint32_t(k))) * f)));
}

// v0 = the per-mille chance of the stick push, from the opponent's
// perceived value and a factor by b39.
GAME_FUNC(ovl_d, 8011E7E4, 0x80) {
    const int32_t v = context_half(rdram, C::kOpponentValue);
    const int32_t d = 250 - (v > 250 ? 250 : v);
    const float f = f32(rdram, 0x80153388 + 4 * uint32_t(int32_t(s8(rdram, kB39))));
    ctx->r2 = S32(uint32_t(10 * zarnet_arith::trunc_w_s(float(d / 25) * f)));
}

// A stick push up, down, right or left: toward the first flagged entry of
// four by a chance of 400, else drawn.
GAME_FUNC(ovl_d, 8011E864, 0x144) {
    Frame frame(ctx, 24);
    int32_t b = -1;
    if (chance(rdram, ctx, 400)) {
        for (int32_t k = 0; k < 4; ++k) {
            if (entry_flagged(rdram, group_of(rdram), s16(rdram, 0x80153394 + 2 * uint32_t(k)))) {
                b = k;
                break;
            }
        }
    }
    if (b == -1) b = zarnet_arith::rem_s32(draw(rdram, ctx), 4);
    static constexpr int8_t kX[4] = {0, 0, 80, -80}, kY[4] = {80, -80, 0, 0};
    if (b >= 0 && b < 4) {
        stick_x(rdram, kX[b]);
        stick_y(rdram, kY[b]);
    }
}

// In code 42 against an opponent in sub-state 4: a button-list pick, or
// after a skill chance an upward push while the opponent stays open.
GAME_FUNC(ovl_d, 8011E9A8, 0x1FC) {
    open_press_frame(rdram, ctx);
    const int32_t t = self_code(rdram);
    switch (step_of(rdram)) {
    case 0:
        if (t == 41) break;
        if (t != 42) return reset_through_tail(rdram, ctx);
        if (opponent_half(rdram, W::kSubState) != 4) break;
        if (!(u16(rdram, opponent(rdram) + W::kProgress) & 0x200)) {
            hold(rdram, button_list_pick(rdram, draw(rdram, ctx)));
        } else if (chance(rdram, ctx, skill_of(rdram))) {
            set_timer(rdram, 2);
            set_step(rdram, 1);
        } else {
            set_step(rdram, 2);
        }
        break;
    case 1:
        if (t != 42) return reset_through_tail(rdram, ctx);
        if (count_down(rdram) < 0) {
            if (opponent_open(rdram)) {
                stick_y(rdram, 80);
            } else {
                set_step(rdram, 0);
            }
        }
        break;
    case 2:
        if (t != 42) return reset_through_tail(rdram, ctx);
        if (!opponent_open(rdram)) set_step(rdram, 0);
        break;
    default: break;
    }
    close_press_frame(rdram, ctx);
}

// Mid-routine entry of 8011E9A8: the end of its switch to state 0 (a0 =
// the opponent's state), on the host's frame.
GAME_FUNC_IN(ovl_d, 8011EB80, 0x24) { switch_tail(rdram, ctx); }

// ---- wait-count handlers -------------------------------------------------------------------------------

// v0 = frames to wait: one less than the opponent count when it is in
// state 83 and a skill chance passes, else 0.
GAME_FUNC(ovl_d, 80116C50, 0x74) {
    Frame frame(ctx, 24);
    ctx->r2 = S32(uint32_t(wait_count(rdram, ctx)));
}

// Waits the counted frames, holds L, then leaves once the self wrestler
// is out of state 116.
GAME_FUNC(ovl_d, 80116B5C, 0xF4) {
    Frame frame(ctx, 24);
    switch (step_of(rdram)) {
    case 0:
        GAME_CALL(80116C50);
        set_timer(rdram, int32_t(U32(ctx->r2)));
        set_step(rdram, 1);
        return;
    case 1:
        if (count_down(rdram) <= 0) {
            hold(rdram, 0x20);
            set_step(rdram, 2);
        }
        return;
    case 2:
        if (self_state(rdram) != 116) go_to(rdram, 0);
        return;
    default: return;
    }
}

// Waits the counted frames, then A and state 1 at its step 1.
GAME_FUNC(ovl_d, 80116CC4, 0x10C) {
    Frame frame(ctx, 24);
    switch (step_of(rdram)) {
    case 0:
        set_timer(rdram, wait_count(rdram, ctx));
        set_step(rdram, 1);
        return;
    case 1:
        if (count_down(rdram) <= 0) {
            hold(rdram, 0x8000);
            go_to(rdram, 1);
            set_step(rdram, 1);
        }
        return;
    default: return;
    }
}

// Holds R while the self code is 14, the opponent keeps its state and its
// frame stays three short of its byte +0x2CC.
GAME_FUNC(ovl_d, 8011718C, 0xFC) {
    switch (step_of(rdram)) {
    case 0:
        hold(rdram, 0x10);
        set_step(rdram, 1);
        return;
    case 1: {
        if (self_code(rdram) != 14 || opponent_changed(rdram)) return go_to(rdram, 0);
        const uint32_t o = opponent(rdram);
        if (int32_t(u8(rdram, o + 0x2CC)) - 3 >= s16(rdram, o + W::kFrame)) return hold(rdram, 0x10);
        return go_to(rdram, 0);
    }
    default: return;
    }
}

// Against an opponent in code 8, 26 or 27: waits the count, then holds R
// (in 26/27 only once the opponent's listed body points are no longer all
// above the self wrestler's).
GAME_FUNC(ovl_d, 80117288, 0x3AC) {
    Frame frame(ctx, 32);
    const int32_t k48 = opponent_code(rdram);
    if (step_of(rdram) == 0) {
        if (k48 == 27) {
            const uint32_t o = opponent(rdram);
            const int32_t st = opponent_state(rdram), ph = s16(rdram, o + W::kSubState);
            bool listed = false;
            for (uint32_t j = 0; j < 7 && !listed; ++j) {
                listed = s16(rdram, kStatePhases + 4 * j) == st && s16(rdram, kStatePhases + 4 * j + 2) == ph;
            }
            if (!listed) return;
        } else if (k48 != 8 && k48 != 26) {
            return go_to(rdram, 0);
        }
        GAME_CALL(80117634);
        set_timer(rdram, int32_t(U32(ctx->r2)));
        put32(rdram, kBodyCount, 0);
        const uint32_t source = u32(rdram, opponent(rdram) + 0x2F0);
        for (uint32_t j = 0; j < 3; ++j) {
            const int8_t b = s8(rdram, source + 0x0D + j);
            if (b == 20) {
                append_point(rdram, 9), append_point(rdram, 17);
            } else if (b == 21) {
                append_point(rdram, 8), append_point(rdram, 15);
            } else {
                append_point(rdram, b);
            }
        }
        set_step(rdram, 1);
    }
    switch (step_of(rdram)) {
    case 1: {
        const int32_t n = count_down(rdram);
        if (k48 == 8) {
            if (n <= 0) {
                hold(rdram, 0x10);
                next_step(rdram);
            }
        } else if (k48 == 26 || k48 == 27) {
            if (n > 0) return;
            if (all_points_high(rdram)) {
                set_timer(rdram, n + 1);
            } else {
                hold(rdram, 0x10);
                next_step(rdram);
            }
        } else {
            go_to(rdram, 0);
        }
        return;
    }
    case 2:
        if (self_code(rdram) != 14) go_to(rdram, 0);
        return;
    default: return;
    }
}

// One frame: a random stick push unless the meter flags or b39 forbid it,
// and back to state 0.
GAME_FUNC(ovl_d, 80116410, 0x88) {
    Frame frame(ctx, 24);
    if (!(u8(rdram, self(rdram) + W::kMeterFlags) & 0x06) && s8(rdram, kB39) != 2) random_stick(rdram, ctx);
    go_to(rdram, 0);
}

// ---- opponent-situation reactions ----------------------------------------------------------------------

// v0 = frames to wait against an opponent in code 8, 26 or 27 after a
// skill chance: the opponent count, at least 0.
GAME_FUNC(ovl_d, 80117634, 0x8C) {
    Frame frame(ctx, 24);
    const int32_t k = opponent_code(rdram);
    int32_t v = 0;
    if ((k == 8 || k == 26 || k == 27) && chance(rdram, ctx, skill_of(rdram))) {
        const int32_t n = opponent_count(rdram);
        v = n > 0 ? n : 0;
    }
    ctx->r2 = S32(uint32_t(v));
}

// A button by the opponent's code after two skill-scaled chances, pressed
// and held in self codes 16-18 unless the self wrestler is busy.
GAME_FUNC(ovl_d, 80117E10, 0x25C) {
    Frame frame(ctx, 24);
    float f = skill_factor(rdram, ctx);
    const int32_t level = s32(rdram, current(rdram) + C::kLevel);
    if ((level == 5 || level == 6) && (u8(rdram, opponent(rdram) + W::kControl) & 0x04) &&
        context_half(rdram, C::kOpponentValue) - context_half(rdram, C::kSelfValue) > 40) {
        f = float(f64(rdram, 0x80156720) * double(f));
    }
    if (!chance(rdram, ctx, skill_chance(rdram, f))) return;
    uint16_t b = 0x4000;
    if (chance(rdram, ctx, skill_scaled(rdram, 0x80156728))) {
        switch (opponent_code(rdram)) {
        case 11: b = chance(rdram, ctx, 500) ? 0x8000 : 0x20; break;
        case 8:
        case 26:
        case 27: b = 0x10; break;
        default: b = 0x4000; break;
        }
    }
    keep(rdram, b);
    const int32_t t = self_code(rdram);
    uint32_t busy_field;
    if (t == 16) {
        busy_field = W::kPress;
    } else if (t == 17 || t == 18) {
        busy_field = W::kFramesLeft;
    } else {
        go_to(rdram, 0);
        return;
    }
    if ((selection(rdram) & 0x7BFE) && self_half(rdram, busy_field) < 3) return;
    press(rdram, kept(rdram));
    hold(rdram, kept(rdram));
}

// Waits for a close opponent in self phase 2 and a fitting facing, then a
// press by the opponent's code or a drawn one; states 0, 52 or 53.
GAME_FUNC(ovl_d, 8011806C, 0x588) {
    Frame frame(ctx, 48);
    const uint32_t s = self(rdram);
    if (step_of(rdram) == 1) {
        const int32_t t = self_code(rdram);
        if (t == 25) return;
        if (t != 1 || !chance(rdram, ctx, skill_of(rdram))) return go_to(rdram, 0);
        switch (opponent_code(rdram)) {
        case 8: hold(rdram, 0x10); return;
        case 11: go_to(rdram, chance(rdram, ctx, 500) ? 53 : 52); return;
        default: go_to(rdram, 0); return;
        }
    }
    if (step_of(rdram) != 0) return;
    const int32_t phase = s16(rdram, s + W::kSubState);
    if (phase > 2) {
        set_step(rdram, 1);
        return rule_t(rdram);
    }
    if (phase < 2) {
        if (chance(rdram, ctx, skill_of(rdram)) && below(rdram, perceived_distance(rdram), 0x80156788)) {
            hold(rdram, 0x10);
        }
        return rule_t(rdram);
    }
    if (!below(rdram, perceived_distance(rdram), 0x80156730)) {
        // Far: R toward a close ally of the opponent or a close third
        // wrestler where the match allows it, else wait.
        if (option(rdram, 0x200)) {
            const uint32_t q = u32(rdram, kOpponentsPartner);
            if ((u16(rdram, s + W::kFlagsA) & u16(rdram, q + W::kFlagsA) & 0x08) &&
                below(rdram, planar_offset(rdram, ctx, kSelfPosition, q + W::kBody, 0), 0x80156778)) {
                hold(rdram, 0x10);
                return press_state(rdram, ctx);
            }
        }
        if (option(rdram, 0x10400)) {
            for (int32_t i = 0; i < 4; ++i) {
                const uint32_t r = record_of(i);
                if (s16(rdram, r + W::kSlot) == -1) continue;
                const int32_t n = s16(rdram, r + W::kIndex);
                if (n == self_half(rdram, W::kIndex) || n == opponent_half(rdram, W::kIndex)) continue;
                if (below(rdram, planar_offset(rdram, ctx, kSelfPosition, r + W::kBody, 0), 0x80156780)) {
                    hold(rdram, 0x10);
                    return press_state(rdram, ctx);
                }
            }
        }
        next_step(rdram);
        return;
    }
    if (!(selection(rdram) & 0x8401)) return rule_t(rdram);
    hold(rdram, 0x10);
    if (angle_apart(rdram, ctx, s32(rdram, s + W::kFacing), s32(rdram, current(rdram) + C::kHeading)) >= 170) return;
    const int32_t p = (u32(rdram, group_of(rdram) + 0x1B3C) & 0x8000) ? 800 : 500;
    enum class Act { none, press, two, advance };
    Act act = Act::none;
    if (chance(rdram, ctx, skill_of(rdram))) {
        switch (opponent_code(rdram)) {
        case 1: act = Act::press; break;
        case 8: act = Act::two; break;
        case 11:
            go_to(rdram, 0);
            hold_also(rdram, 0x4000);
            break;
        case 14:
            go_to(rdram, 0);
            hold_also(rdram, 0x8000);
            break;
        case 15: act = Act::advance; break;
        default: {
            const uint32_t o = opponent(rdram);
            if ((u8(rdram, o + W::kFlags72) & 0x03) || (u16(rdram, o + W::kFlagsA) & 0x0007)) act = Act::advance;
            break;
        }
        }
    } else {
        const int32_t r = draw(rdram, ctx);
        if (r < 450) {
            act = Act::press;
        } else if (r < 900) {
            act = Act::two;
        } else {
            hold(rdram, 0);
            act = Act::advance;
        }
    }
    switch (act) {
    case Act::press: {
        const uint16_t x = chance(rdram, ctx, p) ? 0x4000 : 0x8000;
        go_to(rdram, 0);
        hold_also(rdram, x);
        break;
    }
    case Act::two:
        hold_also(rdram, 0x20);
        next_step(rdram);
        break;
    case Act::advance: next_step(rdram); break;
    case Act::none: break;
    }
    rule_t(rdram);
}

// Walks in (C Down) on a far opponent, keeps a picked input value and its
// reach, then presses it in range: state 132 in code 4.
GAME_FUNC(ovl_d, 80117A6C, 0x318) {
    Frame frame(ctx, 32);
    switch (step_of(rdram)) {
    case 0:
        if (below(rdram, perceived_distance(rdram), 0x80156708)) {
            hold(rdram, u16(rdram, 0x80153C68 + 2 * uint32_t(int32_t(context_half(rdram, C::kOpponentSector)))));
        } else {
            set_step(rdram, 1);
        }
        return;
    case 1: {
        hold(rdram, 4);
        const uint32_t s = self(rdram);
        const uint32_t block = slot_block(rdram);
        float reach;
        if (!has_entry_number(rdram) && (u8(rdram, s + W::kObject) & 0x01)) {
            keep(rdram, 0x4000);
            reach = f32(rdram, block + 0x70);
        } else {
            const int32_t g = (u8(rdram, opponent(rdram) + W::kByte6D) & 0x08) ? 7 : 6;
            const uint32_t out = frame.at(16);
            args(ctx, 1, uint32_t(g), out);
            GAME_CALL(8010F3CC);
            keep(rdram, uint16_t(U32(ctx->r2)));
            // No slot (-1) has no reach of its own: 0.0.
            const int32_t slot = s32(rdram, out);
            reach = slot < 0 ? 0.0f : f32(rdram, block + 8 * uint32_t(slot));
        }
        putf(rdram, kDistanceLimit, reach);
        next_step(rdram);
        return;
    }
    case 2: {
        const int32_t t = self_code(rdram);
        if (t == 4) return go_to(rdram, 132);
        if (t == 5 || t == 8) return;
        if (t != 2) return go_to(rdram, 0);
        if (self_half(rdram, W::kSubState) != 2) return;
        if (double(f32(rdram, kDistanceLimit)) + f64(rdram, 0x80156710) > double(distance_of(rdram))) {
            hold(rdram, kept(rdram));
            return;
        }
        const int32_t k = opponent_code(rdram);
        if (k == 21 || k == 31) return;
        if (!chance(rdram, ctx, skill_of(rdram)) || !above(rdram, perceived_distance(rdram), 0x80156718)) return;
        if ((u8(rdram, self(rdram) + W::kObject) & 0x01) && s8(rdram, kB38) == 3) {
            press(rdram, 0x0F00);
        } else if (chance(rdram, ctx, 500)) {
            press(rdram, 0x0F00);
        } else {
            hold(rdram, 0x10);
        }
        return;
    }
    default: return;
    }
}
