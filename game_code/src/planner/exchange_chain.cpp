// The chained exchange: its leader plays the entries 284-286 of its own
// entry group, glides to a point in front of the receiver and may chain
// follow-up entries from the buttons; the receiver plays the leader's
// motions from the exchange motion table and may answer at the leader's
// contact frame or at the end.
#include "exchange_access.hpp"

using namespace game_code::match;
using game_code::planner::exchange_motion_at;
namespace T = game_code::planner::Tables;

// Two state machines, one per wrestler of the pair, advance by sub-state and steer each other
// through shared fields. The leader fills a six-row motion table, then sets the receiver's
// sub-state to 3, 4 or 7 as it ends, plays an entry or chains. At its contact frame it raises flag
// 0x4 on the receiver, which the receiver consumes to settle the round, while the receiver's flags
// 0x2 and 0x8 carry its answer to the leader. The leader's round count and move flags decide on
// both sides whether the exchange goes on, so both handlers must read them alike. The remaining
// routines test for and select the follow-ups and answers.
GAME_DECL(80145840);
GAME_DECL(80146C28);
GAME_DECL(800F92F8);
GAME_DECL(8001606C);
GAME_DECL(8010CA04);
GAME_DECL(8010CAAC);
GAME_DECL(8010CCC0);
GAME_DECL(8010CE50);

namespace {

constexpr uint32_t kFollowKind1 = 0x1, kFollowKind2 = 0x2;     // +0x50: the follow-ups the move allows
// kStickAsked is set by the follow-up test and read by the entry choice; kChained is set by that
// choice and sends the leader's sub-state 4 to the chained branch; kLast stops further rounds and
// keeps the receiver from taking over.
constexpr uint32_t kChained = 0x100000, kStickAsked = 0x400000, kLast = 0x800000;
constexpr uint16_t kOwnBit2000 = 0x2000;

// Adds to Exchange the writes that reach across the pair and the calls that both handlers share.
struct Chain : Exchange {
    using Exchange::Exchange;

    int32_t table_motion(int row, int32_t i) const { return s16(rdram, exchange_motion_at(row, i)); }
    void move_flag(uint32_t record, uint32_t bits) const { put32(rdram, record + W::kFlags50, move_flags(record) | bits); }
    // Overwrites the other wrestler's sub-state whatever step it was in, so its handler resumes at
    // the new case.
    void set_other_sub(int32_t s) const { put16(rdram, o + W::kSubState, uint16_t(s)); }
    void set_state_plain(uint32_t record, int32_t s) const {
        args(ctx, record, uint32_t(s));
        GAME_CALL(800F8EE0);
    }
    void unlink(uint32_t record) const {
        args(ctx, record);
        GAME_CALL(800F9074);
    }
    void to_body(uint32_t record) const {
        args(ctx, record);
        GAME_CALL(800F955C);
    }
    void hand_over() const {
        args(ctx, r, o, 0);
        GAME_CALL(80145840);
    }
    uint32_t hold_step(uint32_t a1) const {
        args(ctx, r, a1, 0);
        GAME_CALL(80146C28);
        return U32(ctx->r2);
    }
};

// The follow-up test of the leader.
bool wants_follow_up(uint8_t* rdram, zarnet_context* ctx, uint32_t block) {
    args(ctx, block);
    GAME_CALL(8010CA04);
    return U32(ctx->r2) == 1;
}

// Resolution codes 180-203 that the resolution itself finishes: the first
// six and every odd one after them.
bool finishing_code(int32_t x) {
    // The range check must come first, since the parity test alone would accept odd codes outside
    // it. Code 185 gives d = 5 and passes, 186 gives 6 and fails, 187 gives 7 and passes.
    if (x < 180 || x > 203) return false;
    const int32_t d = x - 180;
    return d <= 5 || (d & 1) != 0;
}

} // namespace

// The leader of the chained exchange.
GAME_FUNC(ovl_d, 8010AC90, 0x528) {
    Frame frame(ctx, 80);
    const Chain h(rdram, ctx);
    const uint32_t S = h.r, O = h.o;
    const int32_t i = h.own_index();
    or16(rdram, S + W::kFlagsC, kOwnBit2000);
    h.place();
    switch (h.sub()) {
    case 0:
        // Entry 284 + k fills rows 2k and 2k + 1: even rows hold the leader's motions and odd rows
        // the receiver's. The receiver reads rows 1, 3 and 5 under the leader's index, so this has
        // to run before its first step.
        for (int k = 0; k < 3; ++k) {
            h.select(i, 284 + k);
            put16(rdram, exchange_motion_at(2 * k, i), uint16_t(h.entry_motion(S, 0)));
            put16(rdram, exchange_motion_at(2 * k + 1, i), uint16_t(h.entry_motion(S, 1)));
        }
        h.start(h.table_motion(0, i), 3);
        // The round budget is 6, or 10 when move flag bit 0 is set. Sub-state 4 takes one off per
        // entry, so with 6 the sixth entry runs with the count at 0.
        put16(rdram, S + X::kCount, uint16_t(6 + 4 * (h.move_flags(S) & 1)));
        h.set_sub(1);
        break;
    case 1:
        if (h.countdown() == 1) h.set_sub(2);
        break;
    case 2:
        h.start(h.table_motion(2, i), 3);
        h.set_sub(3);
        [[fallthrough]];
    case 3:
        // A follow-up asked for near the end of the previous entry was stored as flag 0x1 in
        // sub-state 5. It is cleared on use so that one request starts one entry.
        if (h.flags(S) & 0x1) {
            h.clear_flags(S, 0x1);
            h.next();
            break;
        }
        if (wants_follow_up(rdram, ctx, h.block)) h.next();
        // When the motion ends, the receiver is sent to sub-state 3, where it ends its own motion
        // too.
        if (h.end_with(0) != 0) h.set_other_sub(3);
        break;
    case 4:
        args(ctx, h.block);
        // Must run before the test below, because this call selects the entry and may set
        // kChained.
        GAME_CALL(8010CAAC);
        if (h.move_flags(S) & kChained) {
            h.hand_over();
            h.start(h.table_motion(4, i), 2);
            h.set_sub(6);
            h.add(S, X::kCount, -1);
            h.set_other_sub(7);
        } else {
            h.to_body(S);
            h.restart(h.entry_motion(S, 0), 2);
            h.add(S, X::kCount, -1);
            h.next();
            h.set_other_sub(4);
            // Drops an answer left from an earlier round, which would otherwise be taken as the
            // answer to this entry.
            h.clear_flags(O, 0x2);
        }
        break;
    case 5: {
        const int32_t c = s16(rdram, S + W::kFrame);
        const int32_t m = u8(rdram, S + W::kLastActive);
        // Past the contact frame the leader is no longer steered. The condition also keeps n below
        // at 1 or more, so the division by n is defined.
        if (m >= c) {
            // The point 130 in front of the receiver, reached in the frames
            // left to the contact, turned to face the receiver.
            const uint32_t offset = frame.at(0x30), target = frame.at(0x40);
            putf(rdram, offset, 0.0f);
            putf(rdram, offset + 8, 130.0f);
            const int32_t heading = s32(rdram, O + W::kFacing);
            rotate_point(rdram, ctx, O + W::kBody, offset, heading, target);
            // Counts the current frame too: with contact at 12 and the current frame at 10, n is
            // 3.
            const int32_t n = m - c + 1;
            args(ctx, S + W::kPosX, target, uint32_t(n), S + W::kStepX);
            GAME_CALL(8013F830);
            move_xz(rdram, ctx, S, S + W::kStepX);
            const int32_t facing = s32(rdram, S + W::kFacing);
            const int32_t d = angle_difference(rdram, ctx, angle_sum(rdram, ctx, heading, 0x800), facing);
            // The remaining angle is divided anew each time, so truncation does not build up: 100
            // over three frames turns 33, 33 and then 34. At contact n is 1 and the whole rest is
            // applied.
            put32(rdram, S + W::kFacing, uint32_t(angle_sum(rdram, ctx, facing, d / n)));
        }
        if (int32_t(u8(rdram, S + W::kLastActive)) == c) {
            // Copied before 0x4 is raised; bits 0x2 and 0x8 in it are the receiver's answer for
            // this round.
            const uint16_t other = h.flags(O);
            h.set_flags(O, 0x4);
            if ((other & 0x2) == 0) {
                h.tally(0);
            } else if ((h.count(S, X::kCount) == 0 || (other & 0x8)) && !(h.move_flags(S) & kLast)) {
                // Reached when the receiver's answer wins the exchange: the leader now takes the
                // second motion of the receiver's entry. The condition is the exact opposite of
                // the one in the receiver's sub-state 4 under which the round merely goes on, so
                // the two must be changed together.
                if (h.entry_code(O) != 0) {
                    h.to_body(S);
                    h.start(h.entry_motion(O, 1), 2);
                } else {
                    h.start(h.entry_motion(O, 1), 1);
                }
            }
        }
        // The cheap frame test comes first, so input is looked at only in the closing frames: from
        // frame 26 for a frame count of 30. The wish is stored for sub-state 3.
        if (int32_t(u8(rdram, S + W::kFrameCount)) - 4 <= c && wants_follow_up(rdram, ctx, h.block)) h.set_flags(S, 0x1);
        if (!h.running()) {
            // Another round needs budget left, a receiver still in state 91 and no kLast;
            // otherwise the leader leaves the pair. The receiver makes the matching test on state
            // 90 in its sub-state 5.
            if (h.count(S, X::kCount) != 0 && h.state_of(O) == 91 && !(h.move_flags(S) & kLast)) {
                args(ctx, S, 2);
                GAME_CALL(800F92F8);
            } else {
                end_motion(rdram, ctx, S);
                h.unlink(S);
                set_state(rdram, ctx, S, 51);
            }
        }
        break;
    }
    case 6:
        h.hold_step(0);
        // The leader goes to state 102 when the chained motion is over; the receiver's sub-state 8
        // makes the matching change to 103.
        if (!h.running()) {
            h.start(h.entry_motion(S, 0), 1);
            h.set_state_plain(S, 102);
        }
        break;
    default: break;
    }
}

// Whether the leader wants a follow-up: a stick push for a follow-up kind
// that the move and the wrestler's parameters allow, or a top button.
GAME_FUNC(ovl_d, 8010CA04, 0xA8) {
    const Chain h(rdram, ctx);
    GAME_CALL(800FB8A8);
    // A nonzero result refuses the follow-up before any input is considered.
    if (U32(ctx->r2) != 0) {
        ctx->r2 = 0;
        return;
    }
    const uint32_t f = h.move_flags(h.r);
    const uint16_t extra = u16(rdram, param_row(rdram, h.r) + Param::kExtraBits);
    // Each kind needs its own parameter bit: kind 1 goes with 0x1 and kind 2 with 0x4. The request
    // is recorded in the move flags because the entry is chosen later, by another routine.
    if ((((f & kFollowKind1) && (extra & 0x1)) || ((f & kFollowKind2) && (extra & 0x4))) && h.stick_pushed()) {
        h.move_flag(h.r, kStickAsked);
        ctx->r2 = 1;
        return;
    }
    ctx->r2 = h.pressed() >= 0x4000 ? 1 : 0;
}

// The leader's follow-up entry, from the stick request, the top buttons or
// the direction held.
GAME_FUNC(ovl_d, 8010CAAC, 0x214) {
    const Chain h(rdram, ctx);
    const uint32_t S = h.r;
    const int32_t i = h.own_index();
    const uint32_t f = h.move_flags(S);
    const uint16_t held = h.held(), g = u16(rdram, h.block + Block::kRow0C);
    // The stick request outranks the buttons. If the move allows both kinds, entry 71 is taken.
    if (f & kStickAsked) {
        h.move_flag(S, kChained);
        h.select(i, (f & kFollowKind2) ? 71 : 70);
        return;
    }
    // A value of 0xC000 or more means that both top bits are set. This has to precede the 0x8000
    // test, which would also match. Entry 72 comes from the receiver's group, not the leader's.
    if ((f & kFollowKind1) && g >= 0xC000) {
        h.move_flag(S, kChained);
        h.select(h.other_index(), 72);
        return;
    }
    if (g & 0x8000) {
        h.move_flag(S, kChained);
        int32_t kind = 0, entry = 25;
        // The first match wins here: 0x0C00 held gives kind 1 and entry 35. Both 0x0100 and 0x0200
        // give kind 2.
        if (held & 0x800) kind = 1, entry = 35;
        else if (held & 0x400) kind = 3, entry = 40;
        else if (held & 0x300) kind = 2, entry = 30;
        h.select(i, entry);
        put8(rdram, S + X::kKind, uint8_t(kind));
        // Tests the flags of the entry just selected, so it must follow the select. Replacing it
        // with 159 leaves the stored kind as it was.
        if ((u32(rdram, param_row(rdram, h.o) + Param::kOptions) & 0x1000) && !(entry_flags(rdram, S) & 0x2000)) {
            h.select(i, 159);
        }
        return;
    }
    int32_t kind = 0, entry = 45;
    // These tests are not exclusive and the last match wins: 0x0900 held sets kind 1 and then kind
    // 2, ending at entry 65.
    if (held & 0x800) kind = 1, entry = 50;
    if (held & 0x100) kind = 2, entry = 65;
    if (held & 0x400) kind = 3, entry = 55;
    if (held & 0x200) kind = 4, entry = 60;
    h.select(i, entry);
    put8(rdram, S + X::kKind, uint8_t(kind));
    if (entry_flags(rdram, S) & 0x80000) {
        h.move_flag(S, kLast);
    } else {
        // The count has not yet been lowered for this entry, so 1 marks the final round: held
        // 0x0800 gives 52 instead of 50. The receiver's answer subtracts the same 2 again.
        h.select(i, h.count(S, X::kCount) == 1 ? entry + 2 : entry);
    }
}

// The receiver of the chained exchange.
GAME_FUNC(ovl_d, 8010B1B8, 0x4E0) {
    const Chain h(rdram, ctx);
    const uint32_t S = h.r, O = h.o;
    const int32_t o = h.other_index();
    or16(rdram, S + W::kFlagsC, kOwnBit2000);
    h.place();
    // The sequence goes on: the next sub-state (or `to`), the answer mark
    // cleared, the re-step mark set.
    auto advance = [&](int32_t to) {
        h.set_sub(to < 0 ? h.sub() + 1 : to);
        h.clear_flags(S, 0x2);
        or16(rdram, S + W::kFlagsB, 0x1);
    };
    switch (h.sub()) {
    case 0:
        h.start(h.table_motion(1, o), 3);
        put16(rdram, S + X::kTries, 0);
        h.set_sub(1);
        break;
    case 1:
        if (!h.running()) {
            h.start(h.table_motion(3, o), 3);
            h.set_sub(2);
        }
        break;
    case 2:
        // Loops the waiting motion until the leader writes another sub-state.
        if (!h.running()) h.restart(h.table_motion(3, o), 3);
        break;
    case 3:
        end_motion(rdram, ctx, S);
        args(ctx, S);
        GAME_CALL(800FB3D4);
        break;
    case 4: {
        if (!h.running()) h.restart(h.table_motion(3, o), 3);
        args(ctx, h.block);
        // Asked before the contact flag is read, so that an answer found in this very call still
        // counts.
        GAME_CALL(8010CCC0);
        const uint32_t reply = U32(ctx->r2);
        if (reply == 1) h.set_flags(S, 0x2);
        else if (reply == 2) h.set_flags(S, 0xA);
        // One copy serves the whole decision, since the contact flag is cleared next and advance
        // clears the answer mark.
        const uint16_t t = h.flags(S);
        if (!(t & 0x4)) break;
        h.clear_flags(S, 0x4);
        if (!(t & 0x2)) {
            move_effect(rdram, ctx, O, O, S);
            args(ctx, O, O, S, 0);
            GAME_CALL(80135B60);
            if (U32(ctx->r2) != 0) {
                // The sub-state is left unchanged on this path, and the leader's entry motion is
                // not started.
                and16(rdram, S + W::kFlagsC, uint16_t(~0x2));
                break;
            }
            h.restart(h.entry_motion(O, 1), 1);
            advance(-1);
        } else if ((h.count(O, X::kCount) != 0 && !(t & 0x8)) || (h.move_flags(O) & kLast)) {
            // The answer holds but the exchange goes on: the receiver plays the entry it selected,
            // and the effect is applied with the roles swapped.
            h.restart(h.entry_motion(S, 0), 1);
            move_effect(rdram, ctx, S, S, O);
            advance(-1);
        } else {
            h.tally(1);
            const int32_t x = h.entry_code(S);
            if (x == 0) {
                h.restart(h.entry_motion(S, 0), 1);
                advance(6);
            } else if (finishing_code(x)) {
                // For a finishing code neither a motion nor a new sub-state is set here; the calls
                // below end this branch.
                args(ctx, uint32_t(s16(rdram, S + W::kIndex)), 300);
                GAME_CALL(8001606C);
                args(ctx, h.block);
                GAME_CALL(800FA8B8);
            } else {
                h.restart(h.entry_motion(S, 0), 2);
                put32(rdram, S + W::kReach, u32(rdram, h.block + Block::kDistance));
                h.hand_over();
                advance(6);
            }
        }
        break;
    }
    case 5:
        if (!h.running()) {
            // Returns to the waiting loop of sub-state 2, from which the leader's next entry moves
            // it to 4.
            if (h.count(O, X::kCount) != 0 && h.state_of(O) == 90 && !(h.move_flags(O) & kLast)) {
                h.start(h.table_motion(3, o), 3);
                h.set_sub(2);
                or16(rdram, S + W::kFlagsB, 0x1);
            } else {
                end_motion(rdram, ctx, S);
                args(ctx, S);
                GAME_CALL(800FB3D4);
            }
        }
        break;
    case 6:
        // With entry code 0 the hold step is skipped and the pair changes state at once; otherwise
        // it is repeated until it returns nonzero.
        if (h.entry_code(S) == 0 || h.hold_step(0) != 0) {
            h.set_state_plain(S, 104);
            h.set_state_plain(O, 105);
            h.unlink(O);
            or16(rdram, S + W::kFlagsB, 0x4);
            // The link is stored both ways: the receiver keeps the leader's index and the leader
            // keeps the receiver's.
            put32(rdram, S + W::kHeld1, uint32_t(o));
            put32(rdram, O + W::kHolder, u32(rdram, h.block + Block::kIndex));
        }
        break;
    case 7:
        and8(rdram, S + W::kResult, 0xF0);
        h.start(h.table_motion(5, o), 3);
        h.set_sub(8);
        [[fallthrough]];
    case 8:
        args(ctx, h.block);
        GAME_CALL(8010CE50);
        if (!h.running()) {
            h.start(h.entry_motion(O, 1), 1);
            h.set_state_plain(S, 103);
        }
        break;
    default: break;
    }
}

// The receiver's answer at the leader's contact frame: 0 none, 1 the
// leader's next entry, 2 a follow-up entry against the leader's.
GAME_FUNC(ovl_d, 8010CCC0, 0x190) {
    const Chain h(rdram, ctx);
    const uint32_t S = h.r, O = h.o;
    const int32_t o = h.other_index();
    // The default for the early returns. The two lambdas store their result last, after the calls
    // that use r2 themselves.
    ctx->r2 = 0;
    // Matches a single frame value, one before the leader's pose frame: with a pose frame of 12,
    // the answer is considered at 11.
    if (s16(rdram, O + W::kFrame) != int32_t(u8(rdram, O + W::kPoseFrame)) - 1) return;
    if (!(entry_flags(rdram, O) & 0x1) || (u8(rdram, S + W::kControl) & 0x1)) return;
    const int8_t kind = s8(rdram, O + X::kKind);
    // The held directions must equal the mask for the leader's kind exactly; an extra direction
    // fails.
    if ((h.held() & 0x0F00) != u16(rdram, T::kReplyMasks + 2 * uint32_t(int32_t(kind)))) return;
    // Counts only answers that got past the tests above, over the whole exchange, since it is
    // reset in the receiver's sub-state 0.
    h.add(S, X::kTries, 1);
    const int32_t n = h.count(S, X::kTries);
    const int32_t own = s16(rdram, O + W::kSelected);
    auto follow = [&](int32_t after) {
        args(ctx, O, S, uint32_t(after));
        GAME_CALL(800FA230);
        h.select(o, int32_t(U32(ctx->r2)));
        ctx->r2 = 2;
    };
    auto next = [&] {
        h.select(o, own + 1);
        ctx->r2 = 1;
    };
    const uint32_t f = h.move_flags(O);
    if (h.count(O, X::kCount) != 0) {
        if (!(f & kLast) && (!(f & kFollowKind1) || (u8(rdram, S + W::kMeterFlags) & 0xC))) {
            // The count is at least 1 here, so the index runs from 1 to 5 and stays at 5 from the
            // fifth matching answer on. A failed roll still gives the plain answer below.
            const int32_t k = n < 5 ? n : 5;
            if (chance(rdram, ctx, s16(rdram, T::kReplyChances + 2 * uint32_t(k)))) {
                follow(own);
                return;
            }
        }
        next();
        return;
    }
    // In the final round the leader's entry was raised by 2, so own - 2 restores the base, 52 to
    // 50. With kLast that raise was skipped, and the plain next entry is used.
    if (f & kLast) next();
    else follow(own - 2);
}

// The receiver's answer at the end: a rule of the parameters or the buttons
// that the leader's kind asks for (a held 0x0200 counts as 0x0100) with an
// even chance.
GAME_FUNC(ovl_d, 8010CE50, 0x138) {
    const Chain h(rdram, ctx);
    const uint32_t S = h.r, O = h.o;
    // Cleared on each call, so the answer mark reflects the latest call and a success from an
    // earlier one does not persist.
    and8(rdram, S + W::kResult, 0xF0);
    const int16_t own = s16(rdram, O + W::kSelected);
    if (own == 70 || own == 72 || !(entry_flags(rdram, O) & 0x1)) return;
    if ((u8(rdram, O + W::kMeterFlags) & 0x4) && !(u8(rdram, S + W::kMeterFlags) & 0x4)) return;
    bool answer;
    // The rule path comes before the control test, so control bit 0x1 blocks only the button path.
    if (u32(rdram, param_row(rdram, S) + Param::kOptions) & 0x1000) {
        answer = rule_applies(rdram, ctx, S, O, 10);
    } else {
        if (u8(rdram, S + W::kControl) & 0x1) return;
        // Bit 0x0200 is masked out and folded into 0x0100, because the leader's chained choice
        // gives both the same kind: held 0x0A00 is compared as 0x0900.
        uint16_t w = h.held() & 0x0D00;
        if (h.held() & 0x0200) w |= 0x0100;
        const int32_t kind = s8(rdram, O + X::kKind);
        answer = w == u16(rdram, T::kReplyMasks + 2 * uint32_t(kind)) && chance(rdram, ctx, 500);
    }
    if (!answer) return;
    or8(rdram, S + W::kResult, 0x2);
    args(ctx, O, S, 0);
    GAME_CALL(800FA230);
    h.select(h.other_index(), int32_t(U32(ctx->r2)));
}
