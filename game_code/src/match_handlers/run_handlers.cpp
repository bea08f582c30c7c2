// Run, rebound and turn handlers of the match overlay: a run along a
// quarter heading with its rebounds off the boundary, the six-frame turn onto
// a run heading, and two short handlers (a stagger with its random outcome,
// and a selected move played out).
#include "handler_access.hpp"

using namespace game_code::match;
using namespace game_code::match::flow;

GAME_DECL(801509CC);
GAME_DECL(80134AA0);
GAME_DECL(800F9E7C);
GAME_DECL(80143B00);
GAME_DECL(80138504);
GAME_DECL(8013F500);
GAME_DECL(8013F67C);

namespace {

constexpr uint32_t kRunHeadings = 0x80153C10;  // s32 by quarter
constexpr uint32_t kContactMasks = 0x80153C50; // u16 by quarter

// The handlers below share these helpers. Their state lives in rdram and ctx, not in the object,
// which is why every method can be const. A routine's result comes back in a ctx register and is
// read before another call can replace it.
struct Runner : StateHandler {
    using StateHandler::StateHandler;

    // The quarter indexes the tables directly, so it must stay within 0 to 3. The changes made
    // below keep that: XOR 2 moves two quarters on (1 becomes 3), and (q - 1) & 3 steps one back
    // (0 becomes 3).
    int32_t quarter() const { return s16(rdram, r + W::kSavedSector); }
    void set_quarter(int32_t q) const { put16(rdram, r + W::kSavedSector, uint16_t(q)); }
    int32_t heading() const { return s32(rdram, r + W::kFacing); }
    void set_heading(int32_t h) const { put32(rdram, r + W::kFacing, uint32_t(h)); }
    int32_t run_heading(int32_t q) const { return s32(rdram, kRunHeadings + 4 * uint32_t(q)); }
    int32_t quarter_heading(int32_t q) const { return s32(rdram, kQuarterHeadings + 4 * uint32_t(q)); }
    // Returns the contact bits of the placement. The rebound tests them against its quarter's
    // mask; the other callers only want the wrestler confined.
    int32_t place(float margin, uint32_t mask) const {
        args(ctx, r, game_code::float_to_bits(margin), 0, mask);
        GAME_CALL(8013EAF8);
        return int32_t(U32(ctx->r2));
    }
    void keep_apart(float margin) const { contact_placement(rdram, ctx, r, margin); }
    void run_offsets() const {
        args(ctx, r);
        GAME_CALL(800F9E7C);
    }
    void touch_others() const {
        args(ctx, r, 0x81, 0x800);
        GAME_CALL(80134AA0);
    }
    // For a turn, the target goes first and the present heading second, so that the quotient
    // handed to turn_by has the right sign.
    int32_t difference(int32_t a, int32_t b) const {
        args(ctx, uint32_t(a), uint32_t(b));
        GAME_CALL(8013F67C);
        return int32_t(U32(ctx->r2));
    }
    void turn_by(int32_t step) const {
        args(ctx, uint32_t(heading()), uint32_t(step));
        GAME_CALL(8013F500);
        set_heading(int32_t(U32(ctx->r2)));
    }
    // The step vector +0x27C: this frame's step length along `heading`.
    void step_along(int32_t heading) const {
        args(ctx, r, 0, 2);
        GAME_CALL(80142D40);
        // The length arrives in f0 and is saved before the registers are set up for the second
        // call.
        const float length = ctx->f0.fl;
        args(ctx, uint32_t(heading), game_code::float_to_bits(length), r + W::kStepX);
        GAME_CALL(8013F7B8);
    }
    void step() const { move_xz(rdram, ctx, r, r + W::kStepX); }
    void clear_run_bit() const { and8(rdram, r + W::kResult, uint8_t(~0x2)); }
    bool mode_flag(uint32_t record) const { return (u8(rdram, record + W::kMeterFlags) & 4) != 0; }
};

bool pressed_any(const uint8_t* rdram, uint32_t block, uint16_t mask) {
    return (u16(rdram, block + Block::kPressed) & mask) != 0;
}

} // namespace

// The run: start, button window, rebound, slow-down, the six-frame turn
// toward the boundary and the rebound off it.
GAME_FUNC(ovl_d, 80122328, 0x4D8) {
    const Runner w(rdram, ctx);
    const uint32_t r = w.r;
    // -1 means that no wrestler is acted on.
    put32(rdram, r + W::kActsOn, 0xFFFFFFFFu);
    or16(rdram, r + W::kFlagsA, 0x800);
    // A local copy: a sub-state that changes q must also store it with set_quarter.
    int32_t q = w.quarter();
    switch (w.sub()) {
    case 0:
        args(ctx, r);
        GAME_CALL(801509CC);
        w.motion(7105, 1);
        // +0x32 counts run starts and, in sub-state 6, boundary contacts. +0x38 falls by one per
        // start and is tested at the end of sub-state 2.
        put16(rdram, r + 0x32, uint16_t(s16(rdram, r + 0x32) + 1));
        put16(rdram, r + 0x38, uint16_t(s16(rdram, r + 0x38) - 1));
        w.next();
        w.set_heading(w.run_heading(q));
        break;
    case 1: {
        w.touch_others();
        w.run_offsets();
        const uint32_t partner = u32(rdram, w.block + Block::kOpponent);
        const uint16_t moving = u16(rdram, r + W::kFlags5A);
        // Open only in the first three frames (0 to 2) of a run whose +0x32 is 1, with bit 0x20
        // set and 0x80 and 0x200 clear. A partner with the mode flag closes it to a wrestler
        // without one. rule_applies stands last, so it is called only when all else holds.
        const bool window = !(u8(rdram, r + W::kControl) & 1) &&
                            (u32(rdram, param_row(rdram, r) + Param::kOptions) & 0x2000) && (moving & 0x2A0) == 0x20 &&
                            s16(rdram, r + 0x32) == 1 && !(!w.mode_flag(r) && w.mode_flag(partner)) &&
                            s16(rdram, r + W::kFrame) <= 2 && pressed_any(rdram, w.block, 0xC030) &&
                            rule_applies(rdram, ctx, r, 0, 3);
        if (window) {
            // 0x8000 wins over the other buttons: it lets the run go on with bit 0x200 set, while
            // the others alone break off into motion 7107.
            if (!pressed_any(rdram, w.block, 0x8000)) {
                w.motion(7107, 1);
                w.set_sub(3);
                break;
            }
            or16(rdram, r + W::kFlags5A, 0x200);
        }
        if (w.running()) break;
        w.set_heading(w.quarter_heading(q));
        w.motion(7106, 1);
        w.next();
        break;
    }
    case 2: {
        w.run_offsets();
        if (w.running()) break;
        // The stored quarter turns round, but the step follows the heading set in sub-state 1 from
        // the quarter before the flip.
        q ^= 2;
        w.set_quarter(q);
        w.step_along(w.heading());
        and16(rdram, r + W::kFlags5A, uint16_t(~0x80));
        const uint16_t moving = u16(rdram, r + W::kFlags5A);
        // Bit 0x20 without 0x200 ends here: in state 1 from the second count on, otherwise in
        // state 3. A press of 0x8000 in the window set 0x200 and so skips this branch.
        if ((moving & 0x220) == 0x20) {
            if (s16(rdram, r + 0x32) >= 2) {
                w.state(1);
            } else {
                w.state(3);
                w.set_sub(2);
                w.clear_run_bit();
            }
            break;
        }
        // Clears 0x80, 0x20 and 0x4 and sets the two lowest bits, keeping 0x200: 0x220 becomes
        // 0x203.
        put16(rdram, r + W::kFlags5A, uint16_t((moving & 0xFF58) | 3));
        const int16_t left = s16(rdram, r + 0x38);
        if (left == 0) {
            w.state(3);
            w.set_sub(3);
        } else {
            // Holding a negative count at -1 keeps repeated starts from driving it further down,
            // so it does not come round to 0 again.
            if (left < 0) put16(rdram, r + 0x38, 0xFFFF);
            w.state(3);
            w.set_sub(2);
            w.clear_run_bit();
        }
        break;
    }
    case 3:
        w.run_offsets();
        if (w.running()) break;
        w.motion(7108, 1);
        w.next();
        w.set_heading(w.quarter_heading(q));
        break;
    case 4:
        w.run_offsets();
        w.ended(0x44);
        break;
    case 5: {
        w.motion(7110, 3);
        // Movement follows the run heading while the body turns toward the quarter heading. The
        // vector is computed once and reused by each step of sub-state 6.
        w.step_along(w.run_heading(q));
        const int32_t d = w.difference(w.quarter_heading(q), w.heading());
        put16(rdram, r + W::kPhase, 0);
        w.next();
        put32(rdram, r + W::kTurn, uint32_t(d / 6));
        // The first turn and step happen in this same frame.
        [[fallthrough]];
    }
    case 6: {
        const int16_t n = int16_t(s16(rdram, r + W::kPhase) + 1);
        put16(rdram, r + W::kPhase, uint16_t(n));
        // Counts 1 to 6 turn; after that the wrestler moves straight on until contact. A
        // difference of 1024 gives 170 a frame, 1020 in all, and the exact heading is set at
        // contact, even if that comes before the sixth turn.
        if (n < 7) w.turn_by(s32(rdram, r + W::kTurn));
        w.step();
        const int32_t contact = w.place(1.0f, 2);
        if (contact & u16(rdram, kContactMasks + 2 * uint32_t(q))) {
            w.motion(7109, 3);
            put16(rdram, r + 0x32, uint16_t(s16(rdram, r + 0x32) + 1));
            w.next();
            w.set_heading(w.quarter_heading(q));
        }
        break;
    }
    case 7:
        w.touch_others();
        if (w.running()) break;
        q ^= 2;
        w.set_quarter(q);
        w.step_along(w.heading());
        w.clear_run_bit();
        // Unlike the end of sub-state 2, this keeps bit 0x20: 0xA0 becomes 0x23.
        put16(rdram, r + W::kFlags5A, uint16_t((u16(rdram, r + W::kFlags5A) & 0xFF7C) | 3));
        w.state(3);
        w.set_sub(2);
        break;
    default: break;
    }
}

// The stagger: a turn to the quarter, a fall back, or a random outcome.
GAME_FUNC(ovl_d, 80122800, 0x1B0) {
    const Runner w(rdram, ctx);
    const uint32_t r = w.r;
    w.place(2.0f, 0xFFFFE);
    switch (w.sub()) {
    case 0:
        if (u16(rdram, r + W::kFlagsA) & 0x10) {
            w.set_heading(w.quarter_heading(s16(rdram, r + W::kSector)));
            w.motion(8165, 3);
            w.next();
        } else if (u16(rdram, r + W::kFlagsC) & 0x2) {
            w.motion(6921, 3);
            w.next();
        } else if (chance(rdram, ctx, 300)) {
            // Chances are per mille: with neither flag above set, 150 in 1000 reach sub-state 2,
            // 150 go to state 56 and 700 play the plain motion.
            if (chance(rdram, ctx, 500)) {
                put32(rdram, r + W::kFlags4C, 0x100000);
                args(ctx, r);
                GAME_CALL(80138504);
                w.motion(int32_t(U32(ctx->r2)), 3);
                w.set_sub(2);
            } else {
                put32(rdram, r + W::kFlags4C, 0x190000);
                w.state(56);
            }
        } else {
            w.motion((u32(rdram, param_row(rdram, r) + Param::kOptions) & 0x400) ? 6921 : 6920, 3);
            w.next();
        }
        break;
    case 1:
        w.keep_apart(4.0f);
        if (w.running()) break;
        w.state(1);
        break;
    case 2:
        or16(rdram, r + W::kFlagsC, 0x2000);
        w.keep_apart(4.0f);
        w.ended(0x200);
        break;
    default: break;
    }
}

// Entry 208 of the wrestler's own group, played out.
GAME_FUNC(ovl_d, 801229B0, 0x98) {
    const Runner w(rdram, ctx);
    switch (w.sub()) {
    case 0:
        // Selection comes first, because move_motion is given the record and not the entry number.
        select_entry(rdram, ctx, w.r, s32(rdram, w.block + Block::kIndex), 208);
        w.motion(move_motion(rdram, ctx, w.r, 0), 1);
        w.next();
        break;
    case 1:
        w.place(1.0f, 0xFFFFE);
        w.ended(0);
        break;
    default: break;
    }
}

// The six-frame turn onto the run heading of the quarter the wrestler faces
// (one quarter back when the partner's heading is short of it).
GAME_FUNC(ovl_d, 80122A48, 0x208) {
    const Runner w(rdram, ctx);
    const uint32_t r = w.r;
    or16(rdram, r + W::kFlagsA, 0x800);
    switch (w.sub()) {
    case 0: {
        // A plain store, not an OR: bits left from an earlier run, such as 0x20 and 0x200, are
        // dropped.
        put16(rdram, r + W::kFlags5A, 3);
        args(ctx, r + W::kBody, uint32_t(w.heading()), 0);
        GAME_CALL(80143B00);
        int32_t q = int32_t(U32(ctx->r2));
        w.set_quarter(q);
        const uint32_t partner = u32(rdram, w.block + Block::kOpponent);
        // The comparison is signed, so a negative difference also steps the quarter back.
        if (w.difference(s32(rdram, partner + W::kFacing), w.run_heading(q)) < 682) {
            q = (q - 1) & 3;
            w.set_quarter(q);
        }
        w.step_along(w.run_heading(q));
        put32(rdram, r + W::kTurn, uint32_t(w.difference(w.run_heading(q), w.heading()) / 6));
        // Six frames including this one, since the code falls through: the count reads 5 after the
        // first step and 0 after the sixth.
        put16(rdram, r + 0x88, 6);
        w.next();
        [[fallthrough]];
    }
    case 1: {
        or16(rdram, r + W::kFlags5A, 0x8000);
        w.turn_by(s32(rdram, r + W::kTurn));
        w.step();
        w.place(1.0f, 2);
        const int16_t left = int16_t(s16(rdram, r + 0x88) - 1);
        put16(rdram, r + 0x88, uint16_t(left));
        if (left <= 0) {
            // Sets the heading exactly, making up the remainder lost in the division by six.
            w.set_heading(w.run_heading(w.quarter()));
            w.state(3);
            w.set_sub(2);
            w.clear_run_bit();
            // Three run starts, each taking one, bring this to 0, where sub-state 2 of the run can
            // choose sub-state 3 of state 3.
            put16(rdram, r + 0x38, 3);
        }
        break;
    }
    default: break;
    }
}
