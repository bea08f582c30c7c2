// Grapple state handlers of the match overlay: the hold (grappler and
// grabbed wrestler, talking through the grappler's +0x2BA bits, status word
// and selected entry), the press contest of both sides and the short
// grapple move of both sides.
#include "handler_access.hpp"

using namespace game_code::match;
using namespace game_code::match::flow;
using game_code::float_to_bits;

// Two wrestlers are run through a hold, a button contest or a short move by paired state machines,
// one handler per side, advanced by sub-state. Both sides begin with a set-up and a counted
// approach, and the grappler's set-up has to come first because the other side's reads its target
// heading and, in one case, its motion. From then on the grappler's record is the channel: the
// grabbed side polls its bits, status word, motion and selected entry. Either side may write both
// records when the roles or states change together.
GAME_DECL(8013B238);
GAME_DECL(8013B4F4);
GAME_DECL(8013B6FC);
GAME_DECL(8013BBFC);
GAME_DECL(8013B7BC);
GAME_DECL(8013BC68);
GAME_DECL(8013B7F0);
GAME_DECL(8013BD88);
GAME_DECL(8013C46C);
GAME_DECL(8013EB40);
GAME_DECL(8013EBB4);
GAME_DECL(8013EC74);
GAME_DECL(80140CF8);
GAME_DECL(800F92F8);

namespace {

constexpr uint32_t kHoldWork = 0x8015DC30; // 16 bytes by wrestler: +4 distance, +0xC angle
constexpr uint32_t kBits = W::kProgress;   // u16 the grappler's hold bits
// Counts approach steps first. The grappler then reuses it as a countdown, for the hold time or
// the contest, while the grabbed side counts up in the hold.
constexpr uint32_t kSteps = W::kPhase;     // s16
constexpr uint32_t kCounterBits = W::kResult;
// The glide handlers use the same record offset as their frame counter, so the hold zeroes it
// before steering begins.
constexpr uint32_t kSteerFrames = 0x88;

// Press counter operations.
constexpr uint32_t kClear = 0, kCount = 2, kTotal = 3;

// The member p is the other wrestler of the block: the grabbed one in the grappler's handlers, and
// the grappler in the grabbed side's.
struct Grapple : StateHandler {
    uint32_t p;
    int32_t idx;

    Grapple(uint8_t* rd, zarnet_context* c)
        : StateHandler(rd, c), p(u32(rd, block + Block::kOpponent)), idx(s32(rd, block + Block::kIndex)) {}

    uint32_t status(uint32_t rec) const { return u32(rdram, rec + W::kFlags50); }
    void set_status(uint32_t rec, uint32_t w) const { put32(rdram, rec + W::kFlags50, w); }
    uint16_t bits(uint32_t rec) const { return u16(rdram, rec + kBits); }
    void set_bits(uint32_t rec, uint16_t b) const { or16(rdram, rec + kBits, b); }
    void clear_bits(uint32_t rec, uint16_t b) const { and16(rdram, rec + kBits, uint16_t(~b)); }
    // Clears the low four bits and keeps the high four.
    void clear_counter_bits(uint32_t rec) const { and8(rdram, rec + kCounterBits, 0xF0); }
    int32_t motion_of(uint32_t rec, int32_t n) const { return move_motion(rdram, ctx, rec, n); }
    void start_on(uint32_t rec, int32_t m, int32_t mode) const { start_motion(rdram, ctx, rec, m, mode); }
    void plain_state(uint32_t rec, int32_t s) const {
        args(ctx, rec, uint32_t(s));
        GAME_CALL(800F8EE0);
    }
    void unlink(uint32_t rec) const {
        args(ctx, rec);
        GAME_CALL(800F9074);
    }
    void confine(uint32_t other) const {
        Frame frame(ctx, 24);
        // Opening the frame has already lowered the stack pointer, so these offsets are where the
        // callee finds its fifth and sixth arguments.
        put32(rdram, sp(ctx) + 16, 0);
        put32(rdram, sp(ctx) + 20, 2);
        args(ctx, r, other, 0, float_to_bits(1.0f));
        GAME_CALL(8013EBB4);
    }
    void confine_by_rule(uint32_t other) const {
        args(ctx, r, other, 0, 0);
        GAME_CALL(8013EC74);
    }
    uint32_t hold_time() const {
        args(ctx, r, p);
        GAME_CALL(8013B7BC);
        return U32(ctx->r2);
    }
    void arm() const {
        args(ctx, r, p, u16(rdram, block + Block::kPressed));
        GAME_CALL(8013C46C);
    }
    int32_t presses(uint32_t rec, uint32_t pad, uint32_t op) const {
        args(ctx, rec, pad, op);
        GAME_CALL_IN(80144020, ovl_d);
        return int32_t(U32(ctx->r2));
    }
    void count_presses() const { presses(r, u16(rdram, block + Block::kPressed), kCount); }
    void restart() const {
        args(ctx, r, uint32_t(int32_t(s16(rdram, r + W::kMotion))), 1);
        GAME_CALL(80140CF8);
    }
    bool grappler_step() const {
        args(ctx, block);
        GAME_CALL(8013B6FC);
        return U32(ctx->r2) != 0;
    }
    // The grabbed side's approach step, counted here.
    bool grabbed_step() const {
        // The count rises before the callee tests it as greater than the length. With length 6,
        // counts 1 to 6 turn the wrestler and 7 finishes, so both sides complete on their seventh
        // step call.
        put16(rdram, r + kSteps, uint16_t(s16(rdram, r + kSteps) + 1));
        args(ctx, r, p);
        GAME_CALL(8013BBFC);
        return U32(ctx->r2) != 0;
    }
    void grappler_setup() const {
        args(ctx, r, p);
        GAME_CALL(8013B238);
    }
    void grabbed_setup() const {
        args(ctx, r, p);
        GAME_CALL(8013B4F4);
        // The set-up routine does not reset the count itself, and a leftover value would cut the
        // approach short.
        put16(rdram, r + kSteps, 0);
    }
    // The grappler's entry flag 0x100000 with status bit 0x100: the move's
    // lead-in motion.
    bool lead_in(uint32_t grappler) const {
        return (status(grappler) & 0x100) && (entry_flags(rdram, grappler) & 0x100000);
    }
};

void hold_grappler(const Grapple& h) {
    uint8_t* rdram = h.rdram;
    zarnet_context* ctx = h.ctx;
    const uint32_t r = h.r;
    or16(rdram, r + W::kFlagsC, 0x2000);
    switch (h.sub()) {
    case 0:
        h.clear_counter_bits(r);
        h.grappler_setup();
        h.set_sub(1);
        [[fallthrough]];
    case 1:
        // The finishing step has also loaded the hold time into kSteps. Status bit 0x200000 skips
        // the hold and goes to the role swap in sub-state 8.
        if (h.grappler_step()) h.set_sub((h.status(r) & 0x200000) ? 8 : 2);
        break;
    case 2: {
        const uint32_t w = h.status(r);
        // With this option and status bit 0x80 the hold goes straight to the move choice, without
        // steering or countdown.
        if ((u32(rdram, param_row(rdram, r) + Param::kOptions) & 4) && (w & 0x80)) {
            h.set_sub(3);
            break;
        }
        const uint32_t work = kHoldWork + 16 * uint32_t(h.idx);
        // The flag makes this set-up run once per hold. Sub-state 10 clears it, so the distance is
        // taken again after the turn, when status bit 0x80 is set.
        if (!(u16(rdram, r + W::kStateFlags) & 0x0001)) {
            or16(rdram, r + W::kStateFlags, 0x0001);
            putf(rdram, work + 4, (w & 0x80) ? 53.5f : 73.5f);
            // Steering places the grappler around the grabbed wrestler, so the stored angle is the
            // grappler's facing plus a half turn: facing 0 gives 2048.
            put32(rdram, work + 0x0C, uint32_t(s32(rdram, r + W::kFacing) + 2048));
            put16(rdram, r + kSteerFrames, 0);
        }
        // Steering runs before the countdown, and the result tested below is the countdown's
        // alone.
        args(ctx, h.block, work);
        GAME_CALL(8013B7F0);
        args(ctx, h.block);
        GAME_CALL(8013BC68);
        const uint32_t result = U32(ctx->r2);
        if (result == 1) {
            h.set_sub(3);
        } else if (result == 2) {
            // The countdown has already started the release motion. This bit tells the grabbed
            // side to start the one numbered directly after it.
            h.set_bits(r, 0x01);
            h.set_sub(7);
        }
        break;
    }
    case 3:
        h.set_sub(4);
        [[fallthrough]];
    case 4: {
        // Bit 0x02 stays set while a choice is pending. Result 2 withdraws it, and the grabbed
        // side takes that as the sign to return to the hold.
        h.set_bits(r, 0x02);
        args(ctx, h.block);
        GAME_CALL(8013BD88);
        switch (U32(ctx->r2)) {
        case 0:
            if (h.lead_in(r)) {
                h.motion((h.status(r) & 0x80) ? 0x1CEA : 0x1CE8, 1);
                h.set_sub(5);
            } else {
                h.set_sub(6);
            }
            break;
        case 2:
            h.clear_bits(r, 0x02);
            h.set_sub(2);
            break;
        case 3:
            h.set_bits(r, 0x04);
            // The grabbed wrestler's entry is played here, with the grappler taking motion 1. The
            // states are left alone because the grabbed side changes both when it sees bit 0x04.
            h.motion(h.motion_of(h.p, 1), 1);
            break;
        case 4:
            h.set_bits(r, 0x08);
            h.set_sub(10);
            break;
        default: break;
        }
        break;
    }
    case 5:
        if (h.countdown() == 1) h.set_sub(6);
        break;
    case 6:
        h.motion(h.motion_of(r, 0), (h.status(r) & 0x180) ? 1 : 3);
        h.plain_state(r, 88);
        break;
    case 7:
        // Status bits 0x100, 0x200 and 0x400 leave the release unconfined.
        if (!(h.status(r) & 0x700)) h.confine(h.p);
        if (h.running()) break;
        end_motion(rdram, ctx, r);
        h.unlink(r);
        if (h.status(r) & 0x200) {
            h.motion(0x1E9E, 3);
            h.set_sub(9);
        } else {
            args(ctx, r);
            GAME_CALL(800FB3D4);
        }
        break;
    case 8:
        if (h.running()) break;
        args(ctx, r, 0);
        GAME_CALL(800FA2D8);
        move_effect(rdram, ctx, r, h.p, r);
        end_motion(rdram, ctx, r);
        // The sub-state is not advanced here: the grabbed side's sub-state 8 exchanges the two
        // states and puts both wrestlers in sub-state 2.
        h.motion(0x1B5F, 1);
        break;
    case 9: h.ended(0x200); break;
    case 10:
        h.motion(0x1B89, 2);
        // Clears 0x02 and 0x08 together. The grabbed side has to have seen 0x08 by now to start
        // its half of the turn.
        h.clear_bits(r, 0x0A);
        and16(rdram, r + W::kStateFlags, uint16_t(~0x0001));
        h.set_sub(11);
        break;
    case 11:
        h.confine(h.p);
        if (h.running()) break;
        end_motion(rdram, ctx, r);
        // From here the hold counts as the 0x80 variant, which gives the 53.5 distance when
        // sub-state 2 sets up its work area again.
        h.set_status(r, h.status(r) | 0x80);
        put16(rdram, r + kSteps, uint16_t(h.hold_time()));
        h.motion(0x1B5E, 1);
        h.set_sub(2);
        break;
    default: break;
    }
}

void hold_grabbed(const Grapple& h) {
    uint8_t* rdram = h.rdram;
    zarnet_context* ctx = h.ctx;
    const uint32_t x = h.r, g = h.p;
    or16(rdram, x + W::kFlagsC, 0x2000);
    switch (h.sub()) {
    case 0:
        h.clear_counter_bits(x);
        h.grabbed_setup();
        h.set_sub(1);
        [[fallthrough]];
    case 1:
        // Called on each approach step and again throughout the hold, with the buttons pressed in
        // this call.
        h.arm();
        if (h.grabbed_step()) h.set_sub((h.status(g) & 0x200000) ? 8 : 2);
        break;
    case 2: {
        if (h.status(g) & 0x800) {
            Frame frame(ctx, 24);
            put32(rdram, sp(ctx) + 16, 0xFFFFE);
            args(ctx, x, g, 0, float_to_bits(4.0f));
            GAME_CALL(8013EB40);
            put32(rdram, x + W::kWordA4, U32(ctx->r2));
        }
        h.arm();
        put16(rdram, x + kSteps, uint16_t(s16(rdram, x + kSteps) + 1));
        if (h.bits(g) & 0x01) {
            // Reads the grappler's current motion, so 0x1B4F there gives 0x1B50 here.
            h.motion(s16(rdram, g + W::kMotion) + 1, 1);
            h.set_sub(7);
        }
        // This is tested before 0x02 because both are set when the turn is chosen: bits 0x0A have
        // to lead to the turn and not to the move choice.
        if (h.bits(g) & 0x08) {
            h.set_sub(9);
        } else if (h.bits(g) & 0x02) {
            args(ctx, x, 4);
            GAME_CALL(800F92F8);
        }
        break;
    }
    case 3:
        h.set_sub(4);
        [[fallthrough]];
    case 4:
        // The state test limits the return to a grappler still in the hold, with its pending bit
        // withdrawn.
        if (s16(rdram, g + W::kState) == 84 && !(h.bits(g) & 0x02)) {
            h.set_sub(2);
        } else if (h.bits(g) & 0x04) {
            h.motion(h.motion_of(x, 0), 1);
            h.plain_state(x, 88);
            // The roles are reversed: the grabbed wrestler becomes the one performing the move in
            // state 88 and the grappler takes 89. The old link is then dropped, and the holder
            // fields and status word are rewritten to match.
            h.plain_state(g, 89);
            h.unlink(g);
            or16(rdram, x + W::kFlagsB, 0x0004);
            put32(rdram, x + W::kHeld1, u32(rdram, h.block + Block::kOpponentIndex));
            put32(rdram, g + W::kHolder, uint32_t(h.idx));
            h.set_status(x, h.status(g));
        } else if (h.lead_in(g)) {
            // These motions are the partners of the grappler's lead-ins: 0x1CE8 with 0x1CE9, and
            // 0x1CEA with 0x1CEB.
            h.motion((h.status(g) & 0x80) ? 0x1CEB : 0x1CE9, 1);
            h.set_sub(5);
        } else {
            h.set_sub(6);
        }
        break;
    case 5:
        if (h.countdown() == 1) h.set_sub(6);
        break;
    case 6:
        // Takes motion 1 of the grappler's entry, so the grappler has to have selected it already.
        h.motion(h.motion_of(g, 1), (h.status(g) & 0x180) ? 1 : 3);
        h.plain_state(x, 89);
        break;
    case 7:
        if (!(h.status(g) & 0x700)) h.confine(g);
        h.ended(0);
        break;
    case 8: {
        if (h.running()) break;
        end_motion(rdram, ctx, x);
        h.motion(0x1B5E, 1);
        h.clear_counter_bits(x);
        h.clear_counter_bits(g);
        pair_set(rdram, ctx, x, 84, g, 85);
        // Both sides enter the hold directly. Sub-state 0 would run the approach again.
        put16(rdram, x + W::kSubState, 2);
        put16(rdram, g + W::kSubState, 2);
        put16(rdram, g + kSteps, 0);
        // The old grappler's word is masked first and then copied, so 0x200000 is not carried into
        // the new hold: 0x200804 becomes 0x804, and the new grappler gets 0x884 and 210 frames.
        h.set_status(g, h.status(g) & 0x804);
        h.set_status(x, h.status(g) | 0x80);
        put16(rdram, x + kSteps, (h.status(x) & 4) ? 210 : 150);
        break;
    }
    case 9:
        // This and the next sub-state mirror the grappler's 10 and 11, with the paired motions
        // 0x1B8A and 0x1B5F.
        h.motion(0x1B8A, 2);
        h.set_sub(10);
        break;
    case 10:
        h.confine(g);
        if (h.running()) break;
        end_motion(rdram, ctx, x);
        put16(rdram, x + kSteps, 0);
        h.clear_counter_bits(x);
        h.motion(0x1B5F, 1);
        h.set_sub(2);
        break;
    default: break;
    }
}

void press_grappler(const Grapple& h) {
    uint8_t* rdram = h.rdram;
    const uint32_t r = h.r, p = h.p;
    h.confine_by_rule(p);
    switch (h.sub()) {
    case 0:
        h.grappler_setup();
        h.set_sub(1);
        [[fallthrough]];
    case 1:
        if (h.grappler_step()) h.set_sub(2);
        break;
    case 2:
        if (h.running()) break;
        h.motion(0x1BB3, 1);
        h.presses(r, 0, kClear);
        // The time is up when the count falls below zero, so 30 lasts 30 calls and the 31st sets
        // bit 0x01.
        put16(rdram, r + kSteps, 30);
        h.set_sub(3);
        break;
    case 3: {
        h.count_presses();
        const int16_t left = int16_t(s16(rdram, r + kSteps) - 1);
        put16(rdram, r + kSteps, uint16_t(left));
        if (left < 0) h.set_bits(r, 0x01);
        // Running out of time only marks the end. The verdict waits for the current motion to
        // finish, and until the time is up that motion is restarted.
        if (h.running()) break;
        if (!(h.bits(r) & 0x01)) {
            h.restart();
            break;
        }
        h.set_bits(r, 0x02);
        // Picks the wrestler with the lower meter, and the opponent on a tie. If its option bit 2
        // is clear, the contest gets an extra motion: meters of 40 and 60 pick the grappler and
        // set 0x0C.
        const uint32_t m = s16(rdram, r + W::kMeter) < s16(rdram, p + W::kMeter) ? r : p;
        if (!(u32(rdram, param_row(rdram, m) + Param::kOptions) & 2)) h.set_bits(r, m == r ? 0x0C : 0x04);
        if (h.bits(r) & 0x04) {
            h.motion((h.bits(r) & 0x08) ? 0x1BB6 : 0x1BB5, 1);
            h.set_sub(4);
        } else {
            h.set_sub(5);
        }
        break;
    }
    case 4:
        h.count_presses();
        if (!h.running()) h.set_sub(5);
        break;
    case 5: {
        const int32_t mine = h.presses(r, 0, kTotal), theirs = h.presses(p, 0, kTotal);
        if (mine < theirs) {
            // Only the entry and the grappler's own motion are set here. The winner's handler
            // starts its motion and changes both states in its sub-state 5, so this has to run
            // before it.
            select_entry(rdram, h.ctx, p, s32(rdram, h.block + Block::kOpponentIndex), 153);
            h.motion(h.motion_of(p, 1), 1);
        } else {
            // A tie goes to the grappler.
            select_entry(rdram, h.ctx, r, h.idx, 153);
            h.motion(h.motion_of(r, 0), 1);
            h.start_on(p, h.motion_of(r, 1), 1);
            // When the grappler wins, both motions and both states are set at once, which takes
            // the other wrestler out of its contest handler.
            pair_set(rdram, h.ctx, r, 104, p, 105);
        }
        break;
    }
    default: break;
    }
}

void press_other(const Grapple& h) {
    const uint32_t x = h.r, g = h.p;
    h.confine_by_rule(g);
    switch (h.sub()) {
    case 0:
        h.grabbed_setup();
        h.set_sub(1);
        [[fallthrough]];
    case 1:
        if (h.grabbed_step()) h.set_sub(2);
        break;
    case 2:
        if (h.running()) break;
        h.motion(0x1BB4, 1);
        h.presses(x, 0, kClear);
        h.set_sub(3);
        break;
    case 3:
        h.count_presses();
        // Bit 0x02 means the verdict is in, so bits 0x04 and 0x08 can be read. Until then the
        // motion is restarted whenever it ends.
        if (h.bits(g) & 0x02) {
            if (h.bits(g) & 0x04) {
                // The choice is the reverse of the grappler's, so one side plays 0x1BB5 while the
                // other plays 0x1BB6.
                h.motion((h.bits(g) & 0x08) ? 0x1BB5 : 0x1BB6, 1);
                h.set_sub(4);
            } else {
                h.set_sub(5);
            }
        } else if (!h.running()) {
            h.restart();
        }
        break;
    case 4:
        h.count_presses();
        if (!h.running()) h.set_sub(5);
        break;
    case 5:
        // Reached when this side had the higher total: it plays motion 0 of the entry the grappler
        // selected for it and becomes the 104 side.
        h.motion(h.motion_of(x, 0), 1);
        pair_set(h.rdram, h.ctx, x, 104, g, 105);
        break;
    default: break;
    }
}

} // namespace

GAME_FUNC(ovl_d, 8013A80C, 0x528) { hold_grappler(Grapple(rdram, ctx)); }

GAME_FUNC(ovl_d, 8013AD34, 0x504) { hold_grabbed(Grapple(rdram, ctx)); }

GAME_FUNC(ovl_d, 8013C528, 0x360) { press_grappler(Grapple(rdram, ctx)); }

GAME_FUNC(ovl_d, 8013C888, 0x214) { press_other(Grapple(rdram, ctx)); }

// The short grapple move, grappler: its entry by the variant bit, played
// through the approach.
GAME_FUNC(ovl_d, 8013D954, 0x170) {
    const Grapple h(rdram, ctx);
    switch (h.sub()) {
    case 0:
        h.grappler_setup();
        // The entry has to be selected before its motion is looked up, and the grabbed side's
        // handler reads the same entry. The motion started next replaces the one from the set-up.
        select_entry(rdram, ctx, h.r, h.idx, (h.status(h.r) & 0x80) ? 107 : 106);
        h.motion(h.motion_of(h.r, 0), 2);
        h.set_sub(1);
        [[fallthrough]];
    case 1:
        if (h.grappler_step()) h.set_sub(2);
        break;
    case 2: h.ended(0x2400); break;
    default: break;
    }
}

// The short grapple move, grabbed side.
GAME_FUNC(ovl_d, 8013DAC4, 0x124) {
    const Grapple h(rdram, ctx);
    switch (h.sub()) {
    case 0:
        h.grabbed_setup();
        // Motion 1 belongs to the grappler's entry, so the grappler's sub-state 0 has to have run
        // first.
        h.motion(h.motion_of(h.p, 1), 2);
        h.set_sub(1);
        [[fallthrough]];
    case 1:
        if (h.grabbed_step()) h.set_sub(2);
        break;
    case 2: h.ended(0x1A00); break;
    default: break;
    }
}
