// Paired-motion handlers of the match overlay: an attacker places itself
// against its partner and both play matching motions, the attacker's
// progress signalled through the pairing flags +0x2BA; the second pair ends
// in the paired struggle states.
#include "handler_access.hpp"

using namespace game_code::match;
using namespace game_code::match::flow;

GAME_DECL(800F964C);
GAME_DECL(801437E0);
GAME_DECL(8013EC30);
GAME_DECL(8013EC74);
GAME_DECL(8013EB40);
GAME_DECL(8014158C);
GAME_DECL(8013F500);

namespace {

constexpr uint32_t kFirstPairOffsets = 0x80153590;  // x, z, angle by relative quarter
// Rows here hold two floats only, 8 bytes each; the angle that goes with them comes from
// kRunHeadings under the same quarter.
constexpr uint32_t kSecondPairOffsets = 0x80153740; // x, z by relative quarter
constexpr uint32_t kRunHeadings = 0x80153C10;
// Written by place() and read by approached() in later calls, so it lives in the record and
// place() has to run first.
constexpr uint32_t kTarget = 0xA0;                  // heading the attacker turns to

// A view built anew in each handler call. The sub-state, signals and saved quarter sit in the
// emulated records, which is why const methods can still write them.
struct Pair : StateHandler {
    uint32_t p;

    Pair(uint8_t* rd, zarnet_context* c) : StateHandler(rd, c), p(u32(rd, block + Block::kOpponent)) {}

    // Tests the partner's flags, while own_bit3() tests the wrestler's own.
    bool partner_side() const { return (u16(rdram, p + W::kFlagsC) & 1) != 0; }
    bool own_bit3() const { return (u16(rdram, r + W::kFlagsC) & 0x8) != 0; }
    uint16_t signals(uint32_t record) const { return u16(rdram, record + W::kProgress); }
    // Adds bits and keeps those already there, so several signals can pile up before the other
    // side reads them.
    void signal(uint32_t record, uint16_t bits) const { or16(rdram, record + W::kProgress, bits); }
    // Measures the quarter and also saves it in the record, so that quarter() can give the same
    // value in later calls even if the heading has changed since.
    int32_t relative_quarter() const {
        args(ctx, p, u32(rdram, block + Block::kHeading));
        GAME_CALL(800F964C);
        const int32_t q = int32_t(U32(ctx->r2));
        put16(rdram, r + W::kSavedSector, uint16_t(q));
        return q;
    }
    int32_t quarter() const { return s16(rdram, r + W::kSavedSector); }
    int32_t angle_sum(int32_t a, int32_t b) const {
        args(ctx, uint32_t(a), uint32_t(b));
        GAME_CALL(8013F500);
        return int32_t(U32(ctx->r2));
    }
    int32_t pair_motion() const { return motion_of_kind(rdram, ctx, block, 0, 0); }
    int32_t partner_motion() const { return s16(rdram, p + W::kMotion); }
    // The attacker's spot at the partner: the offset turned by the partner's
    // heading, approached on a path; the approach heading in +0xA0.
    void place(float x, float z, int32_t heading_offset) const {
        const int32_t partner_heading = s32(rdram, p + W::kFacing);
        int32_t target_heading = angle_sum(heading_offset, partner_heading);
        // Negating x and z turns the spot half way round the partner; 0x800 is the same half turn
        // in heading units, so the attacker still faces the way the table meant.
        if (partner_side()) {
            x = -x, z = -z;
            target_heading = angle_sum(target_heading, 0x800);
        }
        put32(rdram, r + kTarget, uint32_t(target_heading));
        Frame frame(ctx, 48);
        const uint32_t offset = frame.at(0x10), target = frame.at(0x20);
        putf(rdram, offset, x), putf(rdram, offset + 4, 0.0f), putf(rdram, offset + 8, z);
        // The offset is laid out in the partner's own axes, so it is turned by the partner's
        // heading about the partner's position before it can serve as a path target.
        rotate_point(rdram, ctx, p + W::kPosX, offset, partner_heading, target);
        args(ctx, block, target, 0);
        GAME_CALL(801437E0);
    }
    // One approach step and turn: true once both are done.
    bool approached(float margin, uint32_t mask) const {
        {
            Frame frame(ctx, 24);
            // The fifth argument of a MIPS call lies at sp + 16, so the mask is stored there and
            // not handed to args().
            put32(rdram, frame.at(16), mask);
            args(ctx, r, p, game_code::float_to_bits(margin), r + W::kPathP0);
            GAME_CALL(8013EC30);
        }
        args(ctx, block, 0, 1);
        GAME_CALL(801437E0);
        const int32_t v = int32_t(U32(ctx->r2));
        args(ctx, r, u32(rdram, r + kTarget), 113, 0);
        GAME_CALL(800F9494);
        // One result comes from the path step and one from the turn. With 1 from each the sum is
        // 2; with one of them still 0 the sum is 1 and the caller stays in its approach step.
        return v + int32_t(U32(ctx->r2)) == 2;
    }
    void hold_against() const {
        args(ctx, r, p, 0, 0);
        GAME_CALL(8013EC74);
    }
    void hold_at(float margin) const {
        Frame frame(ctx, 24);
        put32(rdram, frame.at(16), 0xFFFFE);
        args(ctx, r, p, 0, game_code::float_to_bits(margin));
        GAME_CALL(8013EB40);
    }
    void follow_up() const {
        args(ctx, r);
        GAME_CALL(8014158C);
    }
    // The attackers call this in the approach step as well as at the start, so the bits are put
    // back on every pass of it.
    void mark_paired(bool with_side_flag) const {
        or16(rdram, r + W::kFlagsA, 0x0001);
        if (with_side_flag) or16(rdram, r + W::kFlagsC, 0x0100);
    }
};

} // namespace

// First pair, attacker.
GAME_FUNC(ovl_d, 80125160, 0x2A4) {
    const Pair h(rdram, ctx);
    switch (h.sub()) {
    case 0:
        h.mark_paired(true);
        h.motion(h.pair_motion(), 3);
        h.next();
        break;
    case 1: {
        // Each row is 12 bytes, so quarter 2 starts at byte 24, with x at 24, z at 28 and the
        // angle at 32.
        const uint32_t row = kFirstPairOffsets + 12 * uint32_t(h.relative_quarter());
        h.place(f32(rdram, row), f32(rdram, row + 4), s32(rdram, row + 8));
        h.next();
        // Falls through so that the first approach step is taken in the same call that set the
        // path.
        [[fallthrough]];
    }
    case 2:
        h.mark_paired(true);
        if (h.approached(2.0f, 2)) {
            h.motion(7567, 2);
            h.next();
        }
        break;
    case 3: {
        if (h.running()) break;
        // Measured again, because the approach has moved the attacker since the value taken in
        // step 1.
        const int32_t q = h.relative_quarter();
        // Ids go up in twos because the partner plays the id just above. Quarter 1 gives 7759 with
        // the partner's bit set and 7767 with it clear, and the partner then plays 7760 or 7768.
        h.motion(7757 + 2 * q + (h.partner_side() ? 0 : 8), 0);
        // Raised after the motion is set: the partner side takes this bit as leave to read the
        // attacker's motion id and add 1. The bit goes on the attacker's own record here, unlike
        // in the second pair.
        h.signal(h.r, 0x1);
        h.next();
        break;
    }
    case 4:
        h.hold_against();
        h.ended(0);
        break;
    default: break;
    }
}

// First pair, partner side.
GAME_FUNC(ovl_d, 80125404, 0x1B8) {
    const Pair h(rdram, ctx);
    switch (h.sub()) {
    case 0:
        h.follow_up();
        h.next();
        [[fallthrough]];
    case 1:
        or16(rdram, h.r + W::kFlagsA, 0x0201);
        // Seen from this side p is the attacker, so this waits in step 1 until the attacker has
        // started its paired motion.
        if (h.signals(h.p) & 0x1) {
            h.motion(h.partner_motion() + 1, 6);
            h.next();
        }
        break;
    case 2:
        or16(rdram, h.r + W::kFlagsA, 0x0001);
        h.hold_against();
        // Leaves while up to two counts of the motion remain, and enters state 52 at sub-state 1
        // instead of 0.
        if (h.countdown() <= 2) {
            end_motion(rdram, ctx, h.r);
            h.state(52);
            h.set_sub(1);
        }
        break;
    default: break;
    }
}

// Second pair, attacker.
GAME_FUNC(ovl_d, 80126820, 0x310) {
    const Pair h(rdram, ctx);
    const bool bit3 = h.own_bit3();
    switch (h.sub()) {
    case 0:
        if (!bit3) {
            h.mark_paired(true);
            h.motion(h.pair_motion(), 3);
        } else {
            // With bit 3 set the attacker starts 7572 and leaves out both the pairing flags of
            // this step and the 7567 motion after the approach.
            h.motion(7572, 3);
        }
        h.next();
        break;
    case 1: {
        const int32_t q = h.relative_quarter();
        const uint32_t row = kSecondPairOffsets + 8 * uint32_t(q);
        h.place(f32(rdram, row), f32(rdram, row + 4), s32(rdram, kRunHeadings + 4 * uint32_t(q)));
        h.next();
        [[fallthrough]];
    }
    case 2:
        h.mark_paired(!bit3);
        if (h.approached(4.0f, 0xFFFFE)) {
            if (!bit3) h.motion(7567, 2);
            h.next();
        }
        break;
    case 3:
        // With bit 3 set no 7567 was started, so there is nothing to wait for.
        if (!bit3 && h.running()) break;
        // With the partner's bit clear the extra motion of steps 3 and 4 is skipped, and signal
        // 0x1 is never sent. The partner side has to cope with both routes.
        if (!h.partner_side()) {
            h.set_sub(5);
            break;
        }
        h.motion(7757 + 2 * h.quarter(), 0);
        // Signals of this pair are written to the partner's record, where its handler reads them
        // as its own.
        h.signal(h.p, 0x1);
        h.next();
        break;
    case 4:
        if (h.running()) break;
        h.next();
        break;
    case 5:
        h.signal(h.p, 0x2);
        // The quarter saved in step 1 is used again here. Each quarter owns ten ids: quarter 2
        // starts at 7675, its partner plays 7676, and the struggle takes the next pairs from
        // there.
        h.motion(7655 + 10 * h.quarter(), 0);
        h.next();
        break;
    case 6:
        h.hold_at(4.0f);
        // There is no next step: the attacker stays here until the partner side sees 0x4 and moves
        // both into states 71 and 72.
        if (h.countdown() == 1) h.signal(h.p, 0x4);
        break;
    default: break;
    }
}

// Second pair, partner side: follows the attacker's motions and, at its
// last signal, links both into the paired struggle.
GAME_FUNC(ovl_d, 80126B30, 0x160) {
    const Pair h(rdram, ctx);
    or16(rdram, h.r + W::kFlagsA, 0x0201);
    switch (h.sub()) {
    case 0:
        h.follow_up();
        h.next();
        [[fallthrough]];
    case 1: {
        const uint16_t v = h.signals(h.r);
        // Bit 0x2 is tested first, since an attacker that skipped its extra motion sends 0x2
        // without 0x1. This side then skips its own extra motion too and starts the main one from
        // step 3 on the next call.
        if (v & 0x2) {
            h.set_sub(3);
        } else if (v & 0x1) {
            h.motion(h.partner_motion() + 1, 6);
            h.next();
        }
        break;
    }
    case 2:
        if (h.running()) break;
        args(ctx, h.r);
        GAME_CALL(801414A0);
        end_motion(rdram, ctx, h.r);
        h.next();
        break;
    case 3: {
        const uint16_t v = h.signals(h.r);
        if (v & 0x2) {
            // The second value is 1 when the extra motion came before and 6 when it was skipped.
            h.motion(h.partner_motion() + 1, (v & 0x1) ? 1 : 6);
            h.next();
        }
        break;
    }
    case 4:
        h.hold_at(4.0f);
        if (h.signals(h.r) & 0x4) pair_set(rdram, ctx, h.p, 71, h.r, 72);
        break;
    default: break;
    }
}

// ---- the paired struggle ----------------------------------------------------------------

GAME_DECL(8013F6AC);
GAME_DECL(800F9074);
GAME_DECL(800FB3D4);
GAME_DECL(800FB8A8);
GAME_DECL(800EF834);

namespace {

constexpr uint32_t kOpeningEntries = 0x800A1BA0; // u8, 548-byte rows by move group
// 1096 bytes are 548 s16 values, the same number of columns as the 548-byte rows above.
constexpr uint32_t kMoveValues = 0x800906B0;     // s16, 1096-byte rows by move group
constexpr uint32_t kState78Frames = 0x8015DB80;  // s32 per wrestler
// Covers 0x01 to 0x10. Left out are 0x20 (follow-up started), 0x40 (sent to the held wrestler) and
// 0x80 (waiting step has been through once).
constexpr uint16_t kDecided = 0x1F;              // any decision bit of the holder's +0x2BA

} // namespace

// The holder: waits for a decision (its own R or the input lock, or the held
// wrestler's signals), then plays the follow-up of the decision.
GAME_FUNC(ovl_d, 80126C90, 0x3CC) {
    const Pair h(rdram, ctx);
    const uint32_t r = h.r, p = h.p;
    // State 71 comes from the second pair and finds each motion by adding to the current id; other
    // states look it up from the selected entry.
    const bool in71 = s16(rdram, r + W::kState) == 71;
    h.hold_against();
    switch (h.sub()) {
    case 0:
        if (!in71) {
            const int32_t g = s8(rdram, r + W::kSelectedSlot);
            const int32_t e = u8(rdram, kOpeningEntries + 548 * uint32_t(g) + uint32_t(s16(rdram, r + W::kSelected)));
            // A byte e of 0 to 255 gives entries 292 to 547, and 547 is the last column of a
            // 548-wide row.
            select_entry(rdram, ctx, r, g, e + 292);
            h.motion(move_motion(rdram, ctx, r, 0), 1);
        } else {
            // Coming from 7655 in quarter 0 this gives 7657, and the held wrestler plays 7658.
            h.motion(s16(rdram, r + W::kMotion) + 2, 0);
        }
        h.next();
        [[fallthrough]];
    case 1: {
        or8(rdram, r + W::kFlags72, 0x05);
        uint16_t v = h.signals(r);
        // Bit 0x80 is set further down in this step, so decisions are taken only once a pass has
        // set it.
        if (v & 0x80) {
            if ((u16(rdram, p + W::kFlags68) & 3) == 1) {
                // Overwrites the signals instead of adding to them: whatever was decided before is
                // dropped and 8 becomes the decision, which also shuts out the button test below.
                put16(rdram, r + W::kProgress, 8);
                put16(rdram, p + W::kProgress, 0);
                v = 8;
            }
            if ((v & kDecided) == 0) {
                bool decide = (u16(rdram, h.block + Block::kPressed) & 0x10) != 0;
                if (!decide) {
                    GAME_CALL(800FB8A8);
                    decide = U32(ctx->r2) == 1;
                }
                if (decide) {
                    h.signal(r, 0x01);
                    // The held wrestler looks for 0x40 in its own signals when its last motion
                    // ends, as one of the reasons not to fall back to state 51.
                    h.signal(p, 0x40);
                }
            }
        }
        // Read again because signal() changed the record and not the local copy.
        v = h.signals(r);
        put16(rdram, r + W::kProgress, uint16_t(v | 0x80));
        // Bits 0x01, 0x02 and 0x10 cut the running motion short; 0x04 and 0x08 wait until its
        // countdown has run out.
        if ((h.countdown() <= 0 || (v & 0x13)) && (v & kDecided)) {
            // Adds 0x20, which tells the held wrestler that the follow-up has begun and that the
            // holder's motion can be read.
            put16(rdram, r + W::kProgress, uint16_t(v | 0xA0));
            // The highest decision wins: 0x12 gives 6, not 2. The held wrestler picks 7, 5 or 3 by
            // the same order, so the two choices have to be changed together.
            const int32_t n = (v & 0x10) ? 6 : (v & 0x08) ? 4 : 2;
            h.motion(in71 ? s16(rdram, r + W::kMotion) + n : move_motion(rdram, ctx, r, n), 6);
            h.next();
        }
        break;
    }
    case 2:
        if (h.running()) break;
        end_motion(rdram, ctx, r);
        args(ctx, r);
        GAME_CALL(800F9074);
        if (h.signals(r) & 0x10) {
            args(ctx, r);
            GAME_CALL(800FB3D4);
        } else {
            h.state(51);
        }
        break;
    // No step above leads here, so this step must be entered from outside. It ends in step 1, and
    // the held wrestler's step 4 waits for that.
    case 3: {
        Frame frame(ctx, 32);
        const uint32_t d = frame.at(16);
        args(ctx, r + 0xD8, p + 0xD8, d);
        GAME_CALL(8013F6AC);
        move_xz(rdram, ctx, r, d);
        if (h.running()) break;
        // Rows are picked by slot and columns by entry: slot 1 with entry 10 reads byte 1096 + 20
        // = 1116. The held wrestler's step 0 keeps this value only if its state flag 1 is set.
        put16(rdram, p + W::kHoldSource,
              u16(rdram, kMoveValues + 1096 * uint32_t(int32_t(s8(rdram, r + W::kSelectedSlot))) +
                             2 * uint32_t(s16(rdram, r + W::kSelected))));
        end_motion(rdram, ctx, r);
        // The half turn has to come before the angle test below, which reads the holder's facing
        // afresh.
        if (entry_flags(rdram, r) & 0x100000) put32(rdram, r + W::kFacing, uint32_t(h.angle_sum(s32(rdram, r + W::kFacing), 0x800)));
        args(ctx, u32(rdram, p + W::kFacing), u32(rdram, r + W::kFacing));
        GAME_CALL(8013F67C);
        if (int32_t(U32(ctx->r2)) >= 0) {
            put16(rdram, r + W::kSavedSector, 3);
            h.motion(7697, 1);
        } else {
            put16(rdram, r + W::kSavedSector, 1);
            h.motion(7667, 1);
        }
        // Step 0 is passed over, as it would choose an opening motion in place of the one just
        // started.
        h.set_sub(1);
        break;
    }
    default: break;
    }
}

// The held wrestler: a hold counter worked down by the frame and by presses;
// at its end the wrestler breaks free and hurts the holder.
GAME_FUNC(ovl_d, 8012705C, 0x4B8) {
    const Pair h(rdram, ctx);
    const uint32_t r = h.r, p = h.p;
    const int32_t state = s16(rdram, r + W::kState);
    const uint32_t rules = u32(rdram, kRuleWord);
    const uint32_t frames78 = kState78Frames + 4 * u32(rdram, h.block + Block::kIndex);
    // Called directly and not through hold_against(), because the result is needed in step 1.
    args(ctx, r, p, 0, 0);
    GAME_CALL(8013EC74);
    const bool contact = U32(ctx->r2) != 0;
    auto both_bit3 = [&] { return (u8(rdram, r + W::kControl) & 0x8) && (u8(rdram, p + W::kControl) & 0x8); };
    switch (h.sub()) {
    case 0: {
        or8(rdram, r + W::kFlags72, 0x06);
        int32_t m;
        if (state == 72) {
            // Depends on the holder's step 0 having already set its struggle motion.
            m = s16(rdram, p + W::kMotion) + 1;
            if (!(u16(rdram, r + W::kStateFlags) & 1)) put16(rdram, r + W::kHoldSource, 0xFFFF);
        } else {
            m = move_motion(rdram, ctx, p, 1);
        }
        h.motion(m, 1);
        put32(rdram, frames78, 0);
        put16(rdram, r + W::kPress, 15);
        if ((rules & 0x20) && ((rules & 0x100) || (u16(rdram, r + W::kFlagsA) & 0x8)) && both_bit3()) {
            put16(rdram, r + 0x36, uint16_t(s16(rdram, r + 0x36) + 1));
            args(ctx, r, p, 1);
            GAME_CALL(80125B08);
            int32_t count = int32_t(U32(ctx->r2));
            or16(rdram, r + W::kFlagsC, 0x400);
            if ((rules & 0x8) && rule_applies(rdram, ctx, r, 0, 8)) count += 1000;
            // The count is cut to 16 bits before the floor of 15 is applied: 9 becomes 15, 1040
            // stays, and 33000 turns negative and also becomes 15.
            put16(rdram, r + W::kPress, uint16_t(std::max<int32_t>(int16_t(count), 15)));
        }
        args(ctx, r, 0, 0);
        GAME_CALL_IN(80144020, ovl_d);
        h.next();
        break;
    }
    case 1: {
        or8(rdram, r + W::kFlags72, 0x06);
        args(ctx, r, u16(rdram, h.block + Block::kPressed), 1);
        GAME_CALL_IN(80144020, ovl_d);
        const uint32_t pressed = U32(ctx->r2);
        int32_t count = s16(rdram, r + W::kPress);
        // Every pass costs 1 and presses cost up to 3 more. From 15 the count drops below zero on
        // pass 16 without presses, or on pass 4 when each pass returns 4.
        count -= pressed == 1 ? 1 : pressed == 3 ? 2 : pressed == 4 ? 3 : 0;
        count -= 1;
        put16(rdram, r + W::kPress, uint16_t(count));
        if (int16_t(count) < 0) {
            if (s32(rdram, h.block + Block::kInput) != 0) {
                // While the input word is nonzero the count is held at 0, so the break comes on
                // the first later pass that finds the word zero.
                put16(rdram, r + W::kPress, 0);
            } else if (!(h.signals(p) & kDecided)) {
                // Only sent while nothing is decided, so an earlier decision stands. Bit 0x02 lets
                // the holder cut its motion short.
                h.signal(p, 0x02);
                args(ctx, r, 19);
                GAME_CALL(800FA2D8);
                move_effect(rdram, ctx, r, r, p);
            }
        }
        if (state == 78) {
            const int32_t n = s32(rdram, frames78) + 1;
            put32(rdram, frames78, uint32_t(n));
            // The count is raised before the test, so the effect comes on frame 31, or 61 under
            // the rule bit, and the count then starts again.
            if (n > ((rules & 0x80000) ? 60 : 30)) {
                move_effect(rdram, ctx, p, p, r);
                put32(rdram, frames78, 0);
            }
        }
        if (contact && !(h.signals(p) & kDecided) && (rules & 0x2) && !(u16(rdram, r + W::kFlagsA) & 0x60)) {
            h.signal(p, 0x04);
            if (both_bit3() && !(rules & 0x10000)) GAME_CALL(800EF834);
        }
        const uint16_t v = h.signals(p);
        if (v & kDecided) and16(rdram, r + W::kFlagsC, uint16_t(~0x400));
        // Waits for the holder's 0x20, because in state 72 the new motion is the holder's new id
        // plus 1.
        if (v & 0x20) {
            const int32_t n = (v & 0x10) ? 7 : (v & 0x08) ? 5 : 3;
            h.motion(state == 72 ? s16(rdram, p + W::kMotion) + 1 : move_motion(rdram, ctx, p, n), 6);
            h.next();
        }
        break;
    }
    case 2: {
        if (h.running()) break;
        end_motion(rdram, ctx, r);
        const bool follow = state != 72 && ((u16(rdram, r + W::kFlagsA) & 0x20) || (entry_flags(rdram, p) & 0x4) ||
                                            (h.signals(r) & 0x40));
        if (!follow && !(u16(rdram, r + W::kFlags68) & 1)) {
            or16(rdram, r + W::kFlagsC, 0x10);
            h.state(51);
            break;
        }
        args(ctx, r);
        GAME_CALL(800FB3D4);
        break;
    }
    case 3:
        or16(rdram, r + W::kFlagsA, 0x0201);
        h.motion(8163, 1);
        {
            const uint32_t holder = u32(rdram, h.block + Block::kHolder);
            move_effect(rdram, ctx, holder, holder, r);
        }
        h.next();
        break;
    case 4: {
        or16(rdram, r + W::kFlagsA, 0x0201);
        const int32_t heading = s32(rdram, r + W::kFacing), partner_heading = s32(rdram, p + W::kFacing);
        args(ctx, uint32_t(heading), uint32_t(partner_heading));
        GAME_CALL(8013F67C);
        // Turns towards a quarter turn from the holder's heading, on the side given by the sign of
        // the angle between the two.
        const int32_t target = h.angle_sum(partner_heading, int32_t(U32(ctx->r2)) >= 0 ? 0x400 : -0x400);
        args(ctx, r, uint32_t(target), 22, 0);
        GAME_CALL(800F9494);
        if (h.running()) break;
        if (s16(rdram, p + W::kSubState) != 3) {
            h.set_sub(0);
            // This flag keeps step 0 from overwriting the hold source that the holder's step 3 has
            // just stored.
            or16(rdram, r + W::kStateFlags, 1);
        }
        break;
    }
    default: break;
    }
}
