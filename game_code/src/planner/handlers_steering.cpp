// Planner-state handlers VIII: the quadrant steering handlers (the four
// D-pad directions by where the two wrestlers stand, with the reference
// point choice by the room behind it) and the flag-gated side handlers
// with their test for a free reference point.
#include "planner_handlers.hpp"

using namespace game_code::planner;

GAME_DECL(8011E864);
GAME_DECL(80119480);
GAME_DECL(8011A170);
GAME_DECL(80143B00);

namespace {

constexpr uint32_t kAxisButtons = 0x80153C58; // s16 by four-way direction (table A)
constexpr uint32_t kSideHeadingTable = 0x80153C20; // s32 by four-way direction

void random_stick(uint8_t* rdram, zarnet_context* ctx) { GAME_CALL(8011E864); }

// There is no range check on u, so it must be 0 to 3: u = 3 reads the halfword at 0x80153C5E,
// while u = -1 would wrap round to 0x80153C56, just before the table.
uint16_t axis_button(const uint8_t* rdram, int32_t u) { return u16(rdram, kAxisButtons + 2 * uint32_t(u)); }

// The opponent is not open to a press: +0x5C lacks 0x20, or code 53.
bool opponent_closed(const uint8_t* rdram) {
    return !(u16(rdram, opponent(rdram) + W::kFlagsA) & 0x20) || opponent_code(rdram) == 53;
}

// FINISH of 80118824: in code 26 only near the opponent's reference point.
void finish_aim(uint8_t* rdram, int32_t n) {
    // Code 26 adds a distance gate. While it fails the function sends nothing and leaves the step
    // alone, so the caller tests again on its next call. The gate reads the self wrestler's float
    // for point n, e.g. n = 2 lies 8 bytes into the array.
    const bool on_point = opponent_code(rdram) == 26;
    if (on_point && !below(rdram, f32(rdram, current(rdram) + C::kPointDistances + 4 * uint32_t(n)), 0x80156798)) {
        return;
    }
    // Self state 1 ends the attempt without a press: state 1 follows if the opponent was in code
    // 26, otherwise state 0. In other self states the press goes out and state 132 takes over.
    if (self_state(rdram) == 1) return go_to(rdram, on_point ? 1 : 0);
    press(rdram, 0x0F00);
    go_to(rdram, 132);
}

// Step 4 of 80119C78: R, a random stick push or C Down by the opponent's
// code.
void land_reaction(uint8_t* rdram, zarnet_context* ctx) {
    const uint32_t s = self(rdram), o = opponent(rdram);
    auto press_r = [&] {
        hold(rdram, 4);
        press(rdram, 0x10);
    };
    auto try_stick = [&] {
        // The order matters for the random roll: chance is reached only when the three tests
        // before it let the push through, so moving it forward would change how often it is
        // called. An extra value of 30 fails and 31 passes.
        if (s8(rdram, kB39) == 2 || (u8(rdram, s + W::kMeterFlags) & 0x02) ||
            context_half(rdram, C::kOpponentExtra) < 31 || !chance(rdram, ctx, 200)) {
            return;
        }
        hold(rdram, 4);
        random_stick(rdram, ctx);
    };
    // This flag is tested first and outranks both the rule below and the opponent's code, so with
    // it set the reply is a plain C Down.
    if (u8(rdram, s + W::kFlags76) & 0x08) return hold(rdram, 4);
    if (rule(rdram, 0x10000) && opponent_state(rdram) == 49) return press_r();
    switch (opponent_code(rdram)) {
    case 15:
    case 16: return try_stick();
    case 20:
        hold(rdram, 4);
        return try_stick();
    case 43:
        // With bit 0x02 set in the opponent's flags, code 43 gets no input at all.
        if (!(u8(rdram, o + W::kFlags72) & 0x02)) hold(rdram, 4);
        return;
    case 53:
    case 54: return press_r();
    default: {
        if (u16(rdram, o + W::kFlagsA) & 0x01) return hold(rdram, 4);
        // The upper limit is per slot: a float from the slot block, widened to double before the
        // constant is added. Strictly between the two limits the function waits, unless the
        // opponent is in state 3; a distance exactly on either limit already gets the R press.
        const double limit = double(f32(rdram, slot_block(rdram) + 0x60)) + f64(rdram, 0x80156910);
        const double d = double(perceived_distance(rdram));
        if (d < limit && d > f64(rdram, 0x80156918) && opponent_state(rdram) != 3) return;
        return press_r();
    }
    }
}

} // namespace

// ---- quadrant steering handlers -------------------------------------------------------------------

// States 67 and 68: hold toward the opponent's reference point, then a
// press and state 132 or state 1.
GAME_FUNC(ovl_d, 80118824, 0x264) {
    const int32_t n = opponent_half(rdram, W::kSavedSector);
    switch (step_of(rdram)) {
    case 0: {
        const uint16_t v = point_button(rdram, n);
        // State 67 keeps the direction so that step 1 can go on holding it. State 68 sends it once
        // together with C Down, e.g. 0x0100 becomes 0x0104, and keeps 0 because its step 1 does
        // not resend anything.
        if (state_of(rdram) == 67) {
            keep(rdram, v);
            hold(rdram, v);
        } else {
            keep(rdram, 0);
            hold(rdram, uint16_t(v | 4));
        }
        set_step(rdram, 1);
        return;
    }
    case 1:
        switch (self_code(rdram)) {
        case 4: go_to(rdram, 132); return;
        case 1:
            // Code 1 at this point means different things to the two states: 68 gives up, while 67
            // is still on its way, renews the held direction and then tries the finish in the same
            // call.
            if (state_of(rdram) == 68) return go_to(rdram, 0);
            hold(rdram, kept(rdram));
            return finish_aim(rdram, n);
        case 2: return finish_aim(rdram, n);
        default: go_to(rdram, 0); return;
        }
    default: return;
    }
}

// Walks until the side facing the opponent's direction has room (or lets
// the reference-point choice steer), then C Down and the follow-up codes.
GAME_FUNC(ovl_d, 801190F4, 0x38C) {
    Frame frame(ctx, 24);
    const int32_t u = context_half(rdram, C::kOpponentSector);
    switch (step_of(rdram)) {
    case 0: {
        // These entry tests run on each call in step 0, not just the first, so an opponent who
        // closes while the walk is going on ends the state.
        if (u8(rdram, kSetupByte) == 4 && u == 0) return go_to(rdram, 0);
        if (!(u16(rdram, opponent(rdram) + W::kFlagsA) & 0x20) || opponent_code(rdram) == 53) return go_to(rdram, 0);
        if (u8(rdram, parameters(rdram) + 0x34) & 0x04) {
            // The callee keeps its own phase while the step here stays 0, so it is called again
            // each time. It moves the step on itself when done; a zero in v0 is its request to
            // leave for state 0.
            GAME_CALL(80119480);
            if (U32(ctx->r2) == 0) go_to(rdram, 0);
            return;
        }
        // The room is measured afresh from the present self position on each call, and the
        // direction is held until it exceeds the limit.
        const float r = room_to_side(rdram, u, self_x(rdram), self_z(rdram), 0x801567D8, 0x801567E0);
        if (above(rdram, r, 0x801567E8)) {
            next_step(rdram);
        } else {
            hold(rdram, axis_button(rdram, u));
        }
        return;
    }
    case 1:
        hold(rdram, 4);
        next_step(rdram);
        return;
    case 2:
        switch (self_code(rdram)) {
        // Code 4 goes straight to step 4 and its follow-up, whereas code 27 goes to step 3, which
        // just waits for that code to end.
        case 4: set_step(rdram, 4); return;
        case 2: hold(rdram, 0x8000); return;
        case 27: next_step(rdram); return;
        default: go_to(rdram, 0); return;
        }
    case 3:
        if (self_code(rdram) != 27) go_to(rdram, 0);
        return;
    case 4:
        switch (self_code(rdram)) {
        case 4:
        case 48: return;
        case 2:
            hold(rdram, 0x10);
            press(rdram, 0x10);
            return;
        case 5:
            // The random push needs both conditions; when either fails, code 5 is waited out with
            // no input.
            if (s8(rdram, kB39) != 2 && !(u8(rdram, self(rdram) + W::kMeterFlags) & 0x02)) random_stick(rdram, ctx);
            return;
        default: go_to(rdram, 0); return;
        }
    default: return;
    }
}

// The reference-point choice of 801190F4 by its phase (+0x08): the next
// point round or the opposite one, whichever has more room behind it
// toward the opponent (a tie takes the opposite one); then C Down and the
// four C buttons in code 2. v0 = 0 to leave the state.
GAME_FUNC(ovl_d, 80119480, 0x250) {
    const uint32_t base = open_saved_frame(rdram, ctx, 80, 0x30, 4, 0x48);
    const uint32_t c = current(rdram);
    // The phase lives in the planner's scratch word, apart from the step, and must be 0 when the
    // state starts, since phase 0 is where the point is chosen and nothing here sets it back.
    const int32_t phase = s32(rdram, c + C::kScratch);
    const int32_t t = self_code(rdram);
    // The result is kept in v until the end because the calls below may overwrite v0. The cases
    // leave by break so that the closing call, with the same frame arguments as the opening one,
    // is reached; a return inside the switch would skip it.
    int32_t v = 1;
    switch (phase) {
    case 0: {
        const int32_t u = context_half(rdram, C::kOpponentSector);
        // The mask wraps the next direction round and the exclusive or flips to the opposite one:
        // u = 3 gives j = 0 and m = 1, u = 0 gives j = 1 and m = 2.
        const int32_t j = (u + 1) & 3, m = u ^ 2;
        const uint32_t out = base + 16, point = base + 32;
        float room[2];
        const int32_t candidates[2] = {j, m};
        // Both candidates go through the same two stack buffers, so each measurement has to be
        // stored in room before the next pass overwrites them.
        for (int n = 0; n < 2; ++n) {
            reference_point(rdram, candidates[n], point);
            const int32_t h = heading_of(rdram, ctx, point, kOpponentPosition, out);
            args(ctx, point, uint32_t(h), out);
            GAME_CALL(80143B00);
            room[n] = planar_offset(rdram, ctx, point, out, 0);
        }
        const int32_t pick = room[0] > room[1] ? j : m;
        hold(rdram, uint16_t(point_button(rdram, pick) | 4));
        put32(rdram, c + C::kScratch, uint32_t(phase + 1));
        break;
    }
    case 1:
        if (t == 2) {
            put32(rdram, c + C::kScratch, 2);
        } else if (t == 4) {
            put32(rdram, c + C::kScratch, 3);
        } else {
            v = 0;
        }
        break;
    case 2:
        if (t == 4) {
            put32(rdram, c + C::kScratch, 3);
        } else if (t == 1) {
            // This advances the caller's step from 0 to 1, not the phase. v stays 1, so 801190F4
            // simply returns and sends its C Down on the next call.
            next_step(rdram);
        } else if (t != 2) {
            v = 0;
        }
        break;
    case 3:
        if (t == 2) {
            press(rdram, 0x0F00);
        } else if (t != 4) {
            v = 0;
        }
        break;
    default: break;
    }
    ctx->r2 = S32(uint32_t(v));
    close_saved_frame(rdram, ctx, 80, 0x30, 4, 0x48);
}

// States 73 and 74: line up with the opponent along one axis, walk to a
// limit line, C Down, then A or an upward push and the follow-up codes.
GAME_FUNC(ovl_d, 801196D0, 0x5A8) {
    Frame frame(ctx, 32);
    const int32_t u = context_half(rdram, C::kOpponentSector);
    const int32_t step = step_of(rdram);
    // The check covers just the approach. Once step 2 has sent C Down, a closed opponent no longer
    // ends the state; step 4 looks at it again for its own choice of input.
    if ((step == 0 || step == 1) && opponent_closed(rdram)) return go_to(rdram, 0);
    switch (step) {
    case 0: {
        if (u == 1 || u == 3 || u == 0 || u == 2) {
            // The alignment is across the line of approach: for u = 1 or 3 step 1 walks along x,
            // so z is matched here, and for u = 0 or 2 it is the other way round.
            const bool z_axis = u == 1 || u == 3;
            const float d = z_axis ? self_z(rdram) - opponent_z(rdram) : self_x(rdram) - opponent_x(rdram);
            const uint32_t high = z_axis ? 0x80156820 : 0x80156810, low = z_axis ? 0x80156828 : 0x80156818;
            if (double(d) >= f64(rdram, high)) hold(rdram, z_axis ? 0x400 : 0x200);
            if (double(d) <= f64(rdram, low)) hold(rdram, z_axis ? 0x800 : 0x100);
            // The step is done when the size of the offset is below the high limit. The low limit
            // serves only to choose the opposite direction, so the two have to fit together or the
            // walk could stall. A u outside 0 to 3 stays in this step with no input.
            if (below(rdram, absolute_float(rdram, ctx, d), high)) next_step(rdram);
        }
        return;
    }
    case 1: {
        bool walk;
        uint16_t b;
        // The default case returns before walk and b are read, which matters because neither has
        // an initial value. The directions 0 and 1 walk up to an upper line, 2 and 3 down to a
        // lower one.
        switch (u) {
        case 1: walk = below(rdram, self_x(rdram), 0x80156838), b = 0x100; break;
        case 0: walk = below(rdram, self_z(rdram), 0x80156830), b = 0x800; break;
        case 2: walk = above(rdram, self_z(rdram), 0x80156840), b = 0x400; break;
        case 3: walk = above(rdram, self_x(rdram), 0x80156848), b = 0x200; break;
        default: return;
        }
        if (walk) {
            hold(rdram, b);
        } else {
            next_step(rdram);
        }
        return;
    }
    case 2: {
        const uint32_t c = current(rdram);
        hold(rdram, uint16_t(axis_button(rdram, u) | 4));
        // The values stored here are for step 4, not for the hold just sent: state 73 will hold A
        // with the stick at 0, state 74 will hold no button with the stick at 80.
        if (state_of(rdram) == 73) {
            keep(rdram, 0x8000);
            put8(rdram, c + C::kKeptStick, 0);
        }
        if (state_of(rdram) == 74) {
            keep(rdram, 0);
            put8(rdram, c + C::kKeptStick, 80);
        }
        next_step(rdram);
        return;
    }
    case 3:
        switch (self_code(rdram)) {
        case 2: return;
        case 4: next_step(rdram); return;
        default: go_to(rdram, 0); return;
        }
    case 4: {
        auto follow = [&] {
            hold(rdram, kept(rdram));
            // The kept byte is read unsigned and turned back into a signed stick value: 80 stays
            // 80, and a byte of 0xB0 would give -80.
            stick_y(rdram, int8_t(u8(rdram, current(rdram) + C::kKeptStick)));
        };
        switch (self_code(rdram)) {
        case 4: follow(); return;
        case 2:
            if (opponent_closed(rdram)) {
                press(rdram, 0x0F00);
            } else {
                follow();
            }
            return;
        case 27: {
            const uint32_t s = self(rdram);
            if (option(rdram, 0x100) && s16(rdram, s + W::kSlot) == 1 &&
                ((u8(rdram, s + W::kMeterFlags) & 0x04) || s16(rdram, s + W::kMeter) < 90) &&
                s16(rdram, s + W::kSubState) == 4) {
                // Either outcome leaves step 4, so the roll is made once per pass. Step 5 pushes
                // the stick up for as long as code 27 lasts; step 6 sends nothing and waits for it
                // to end.
                set_step(rdram, chance(rdram, ctx, 500) ? 5 : 6);
            }
            return;
        }
        default: go_to(rdram, 0); return;
        }
    }
    case 5:
        switch (self_code(rdram)) {
        case 27:
            stick_x(rdram, 0);
            stick_y(rdram, 80);
            return;
        case 48: return;
        default: go_to(rdram, 0); return;
        }
    case 6:
        if (self_code(rdram) != 27) go_to(rdram, 0);
        return;
    default: return;
    }
}

// Holds one of the four directions by where the self position lies (a
// rule of its own for wrestler 2), also in the call that leaves.
GAME_FUNC(ovl_d, 8011ADCC, 0x1F0) {
    const int32_t e = context_half(rdram, C::kSelfSector), q = context_half(rdram, C::kSelfQuadrant);
    uint16_t v = 0;
    // Wrestler 2 is steered with 0x400 and 0x200 and leaves in quadrant 2; the others use 0x800
    // and 0x100 and leave in quadrant 0. The go_to calls do not return, so the hold at the end
    // still runs, with 0 if the direction is outside 0 to 3.
    if (self_half(rdram, W::kIndex) == 2) {
        switch (e) {
        case 0: v = below(rdram, self_x(rdram), 0x80156950) ? 0x400 : 0x200; break;
        case 1: v = below(rdram, self_z(rdram), 0x80156958) ? 0x200 : 0x400; break;
        case 2:
            v = 0x200;
            if (q == 2) go_to(rdram, 0);
            break;
        case 3:
            v = 0x400;
            if (q == 2) go_to(rdram, 0);
            break;
        default: break;
        }
    } else {
        switch (e) {
        case 0:
            v = 0x100;
            if (q == 0) go_to(rdram, 0);
            break;
        case 1:
            v = 0x800;
            if (q == 0) go_to(rdram, 0);
            break;
        case 2: v = above(rdram, self_x(rdram), 0x80156960) ? 0x800 : 0x100; break;
        case 3: v = above(rdram, self_z(rdram), 0x80156968) ? 0x100 : 0x800; break;
        default: break;
        }
    }
    hold(rdram, v);
}

// ---- flag-gated side handlers ---------------------------------------------------------------------

// v0 = 1 when no other wrestler in use stands on reference point a0 in a
// way that blocks it.
GAME_FUNC(ovl_d, 8011A170, 0xCC) {
    const int32_t q = int32_t(U32(ctx->r4));
    const int32_t own = self_half(rdram, W::kIndex);
    for (int32_t i = 0; i < 4; ++i) {
        const uint32_t r = record_of(i);
        // Empty records, the self wrestler and wrestlers whose saved sector is another point
        // cannot block, so they are passed over before any state is looked at.
        if (s16(rdram, r + W::kSlot) == -1 || s16(rdram, r + W::kIndex) == own ||
            s16(rdram, r + W::kSavedSector) != q) {
            continue;
        }
        const int32_t st = s16(rdram, r + W::kState);
        // State 24 blocks just while its phase is below 5: phase 4 still blocks, phase 5 does not.
        // State 3 needs its flag as well, while states 10 and 28 and the byte flag block by
        // themselves. The first blocker found settles the answer.
        if ((st == 24 && s16(rdram, r + W::kSubState) < 5) || st == 10 || st == 28 ||
            (u8(rdram, r + W::kByte6D) & 0x08) || (st == 3 && (u16(rdram, r + W::kFlags5A) & 0x08))) {
            ctx->r2 = 0;
            return;
        }
    }
    ctx->r2 = 1;
}

// C Down toward the opponent's point when it is free, then the follow-up
// of the self wrestler's states 10, 3, 160, 161 and the landing reaction.
GAME_FUNC(ovl_d, 80119C78, 0x4F8) {
    Frame frame(ctx, 24);
    const uint32_t s = self(rdram);
    const uint16_t f = u16(rdram, s + W::kFlagsA);
    // The direction is worked out once and kept, so steps 1 and 2 repeat the same buttons even if
    // the opponent's quadrant changes in the meantime.
    auto go = [&] {
        press(rdram, 4);
        const uint16_t v = uint16_t(point_button(rdram, context_half(rdram, C::kOpponentQuadrant)) | 4);
        keep(rdram, v);
        hold(rdram, v);
        next_step(rdram);
    };
    switch (step_of(rdram)) {
    case 0:
        set_timer(rdram, 0);
        // The flag tests go by priority: 0x60 leaves, then 0x08 asks for a free point, then 0x10
        // is considered. With f = 0x18 the 0x08 branch decides alone; with f = 0 the state waits
        // in step 0 unless the opponent test ends it.
        if (f & 0x60) return go_to(rdram, 0);
        if (f & 0x08) {
            args(ctx, uint32_t(int32_t(context_half(rdram, C::kOpponentQuadrant))));
            GAME_CALL(8011A170);
            if (U32(ctx->r2) == 0) return go_to(rdram, 0);
            return go();
        }
        if ((u16(rdram, opponent(rdram) + W::kFlagsA) & 0x40) && above(rdram, opponent_z(rdram), 0x80156868)) {
            return go_to(rdram, 0);
        }
        if (!(f & 0x10)) return;
        if (!(context_flags(rdram) & 0x20)) return go();
        if (u8(rdram, s + W::kPartnerCopy) & 0x03) return go_to(rdram, 0);
        return go();
    case 1:
        switch (self_code(rdram)) {
        case 2:
        case 10: next_step(rdram); return;
        case 1:
            // Code 1 means the press has not taken effect yet, so it is repeated. The count starts
            // from the 0 set in step 0: calls 1 to 30 resend the buttons and the 31st gives up.
            set_timer(rdram, timer_of(rdram) + 1);
            if (timer_of(rdram) > 30) return go_to(rdram, 0);
            press(rdram, 4);
            hold(rdram, kept(rdram));
            return;
        default: go_to(rdram, 0); return;
        }
    case 2:
        // From here the self state is tested rather than the code used in step 1; the two
        // numberings are separate, so 10 in one is not 10 in the other.
        switch (self_state(rdram)) {
        case 10: next_step(rdram); return;
        case 3:
        case 160:
        case 161: hold(rdram, kept(rdram)); return;
        case 4: go_to(rdram, 132); return;
        default: go_to(rdram, 0); return;
        }
    case 3:
        if (self_state(rdram) != 10) return go_to(rdram, 0);
        hold(rdram, 4);
        if (u8(rdram, s + W::kFlags76) & 0x02) next_step(rdram);
        return;
    case 4:
        if (self_code(rdram) != 26) return go_to(rdram, 0);
        return land_reaction(rdram, ctx);
    default: return;
    }
}

// Faces one of four fixed angles before pressing A, then the side button;
// may set the opponent's phase (+0x22) to 2 in state 139.
GAME_FUNC(ovl_d, 8011A23C, 0x51C) {
    Frame frame(ctx, 48);
    const uint32_t s = self(rdram);
    const uint16_t f = u16(rdram, s + W::kFlagsA);
    const int32_t e = context_half(rdram, C::kSelfSector), u = context_half(rdram, C::kOpponentSector);
    const int32_t t = self_code(rdram);
    switch (step_of(rdram)) {
    case 0: {
        if (rule(rdram, 0x400) || !(f & 0x58)) return go_to(rdram, 0);
        // With 0x08 alone the direction goes out with both 0x08 and 0x04 added, e.g. 0x0100
        // becomes 0x010C, and step 1 then waits for the result.
        if ((f & 0x08) && !(f & 0x50)) {
            const uint16_t v = uint16_t(sector_button(rdram, u) | 0x0C);
            keep(rdram, v);
            hold(rdram, v);
            next_step(rdram);
            return;
        }
        // Flag 0x40 needs the extra hold of step 2 before the aiming in step 3; with 0x10 alone
        // that is skipped. If both are set, as in f = 0x50, 0x40 wins.
        const int32_t jump = (f & 0x40) ? 2 : 3;
        if (!(context_flags(rdram) & 0x20)) return set_step(rdram, jump);
        if (!(u8(rdram, s + W::kPartnerCopy) & 0x02)) return;
        args(ctx, uint32_t(int32_t(self_half(rdram, W::kIndex))));
        GAME_CALL(80149450);
        if (U32(ctx->r2) == 0) return;
        // The wait applies only when both values are 128 or more. With 130 and 127 the roll below
        // is reached, and since a failed roll leaves the step at 0, it is repeated on later calls.
        if (s16(rdram, partner(rdram) + W::kValue) >= 128 &&
            s16(rdram, u32(rdram, kPartnersOpponent) + W::kValue) >= 128) {
            return;
        }
        if (chance(rdram, ctx, 200)) set_step(rdram, jump);
        return;
    }
    case 1:
        switch (t) {
        case 4: go_to(rdram, 132); return;
        case 1:
            if (f & 0x50) return set_step(rdram, 3);
            go_to(rdram, 0);
            return;
        case 2:
        case 47: hold(rdram, kept(rdram)); return;
        case 54: return;
        default: go_to(rdram, 0); return;
        }
    case 2:
        if (t != 1) return go_to(rdram, 0);
        if (!(u32(rdram, s + W::kWordA4) & 0x400)) return hold(rdram, 0x400);
        set_step(rdram, 3);
        return;
    case 3: {
        const uint32_t o = opponent(rdram);
        // All three conditions are checked again on each call while the wrestler lines up, so
        // losing any one of them ends the state before A is pressed.
        if (!is_one_of(t, {1, 64, 65}) || !(f & 0x50) || !(u16(rdram, o + W::kFlagsA) & 0x08)) return go_to(rdram, 0);
        if (rule(rdram, 0x10000) && opponent_state(rdram) == 49) return go_to(rdram, 0);
        const int32_t h = heading_of(rdram, ctx, kSelfPosition, kOpponentPosition, frame.at(16));
        // The fixed angle comes from the self wrestler's own direction e, not the opponent's. A
        // difference of 340 counts as lined up; 341 still walks, along z for odd e and along x for
        // even e.
        const int32_t d = angle_apart(rdram, ctx, h, s32(rdram, kSideHeadingTable + 4 * uint32_t(e)));
        if (d < 341) {
            if (!(u16(rdram, o + W::kFlagsA) & 0x05)) next_step(rdram);
            if (opponent_state(rdram) == 139) {
                // Unlike the rest of the handler, which sends input for the self wrestler, this
                // writes straight into the opponent's record.
                put16(rdram, o + W::kSubState, 2);
                next_step(rdram);
            }
        } else if (e & 1) {
            hold(rdram, self_z(rdram) > opponent_z(rdram) ? 0x400 : 0x800);
        } else {
            hold(rdram, self_x(rdram) > opponent_x(rdram) ? 0x200 : 0x100);
        }
        return;
    }
    case 4:
        press(rdram, 0x8000);
        hold(rdram, axis_button(rdram, e));
        next_step(rdram);
        return;
    case 5:
        if (t != 27) go_to(rdram, 0);
        return;
    default: return;
    }
}

// Lines up along one axis with an opponent in the same direction from
// the origin, then A and the side button (state 98 by the opponent's
// quadrant).
GAME_FUNC(ovl_d, 8011BE14, 0x3E4) {
    Frame frame(ctx, 40);
    const int32_t e = context_half(rdram, C::kSelfSector), u = context_half(rdram, C::kOpponentSector);
    // This runs ahead of the step switch, so it applies to each step, even the wait after the
    // press: as soon as the two directions differ the state is left.
    if (e != u) return go_to(rdram, 0);
    const int32_t st = state_of(rdram);
    const int32_t w = context_half(rdram, C::kOpponentQuadrant);
    // State 98 lines up along z whatever the direction is, because its button comes from the
    // opponent's quadrant and is 0x100 or 0x200.
    const bool z_axis = st == 98 || e == 1 || e == 3;
    const float a = z_axis ? self_z(rdram) : self_x(rdram), b = z_axis ? opponent_z(rdram) : opponent_x(rdram);
    const uint32_t s = self(rdram);
    // State 98's button by the opponent's quadrant; 0 sends to state 0.
    auto quadrant_button = [&]() -> uint16_t { return w == 0 ? 0x100 : w == 3 ? 0x200 : 0; };
    switch (step_of(rdram)) {
    case 0: {
        if (st != 98) return set_step(rdram, 1);
        // Quadrants 1 and 2 leave for state 0, while a value outside 0 to 3 stays here without
        // input. Past this test the button is nonzero, so the mask test below can succeed.
        if (w != 0 && w != 3) {
            if (w == 1 || w == 2) go_to(rdram, 0);
            return;
        }
        const uint16_t v = quadrant_button();
        hold(rdram, v);
        if (v & u16(rdram, s + W::kWordA4)) set_step(rdram, 1);
        return;
    }
    case 1: {
        if (self_state(rdram) != 1) return go_to(rdram, 0);
        const float d = absolute_float(rdram, ctx, a - b);
        if (below(rdram, d, 0x80156A00)) {
            set_step(rdram, 2);
        } else if (z_axis) {
            hold(rdram, a > b ? 0x400 : 0x800);
        } else {
            hold(rdram, a > b ? 0x200 : 0x100);
        }
        return;
    }
    case 2:
        // An opponent with this flag is waited for, not given up on; the tests on the next line
        // are the ones that end the state.
        if (u16(rdram, opponent(rdram) + W::kFlagsA) & 0x01) return;
        if (opponent_code(rdram) == 53 || !(u16(rdram, s + W::kFlagsA) & 0x10)) return go_to(rdram, 0);
        // A is sent before the quadrant is examined, so in state 98 the press is issued even on a
        // call that then leaves through quadrant 1 or 2.
        press(rdram, 0x8000);
        if (st == 98) {
            if (w == 0 || w == 3) {
                hold(rdram, quadrant_button());
                set_step(rdram, 3);
            } else if (w == 1 || w == 2) {
                go_to(rdram, 0);
            }
            return;
        }
        hold(rdram, sector_button(rdram, u));
        set_step(rdram, 3);
        return;
    case 3:
        if (self_code(rdram) != 27) go_to(rdram, 0);
        return;
    default: return;
    }
}
