// Paired-motion handlers of the match overlay: an attacker places itself
// against its partner and both play matching motions, the attacker's
// progress signalled through the pairing flags +0x2BA; the second pair ends
// in the paired struggle states.
#include "game_code/ovl_d_frames.hpp"
#include "handler_access.hpp"

using namespace game_code::match;
using namespace game_code::match::flow;

GAME_DECL(800F964C);
GAME_DECL(801437E0);
GAME_DECL(8013EC30);
GAME_DECL(8013EC74);
GAME_DECL(8013EB40);
GAME_DECL(8014158C);
GAME_DECL(80145840);
GAME_DECL(80146C28);
GAME_DECL(8013F500);

namespace {

// Rows are 12 bytes, two floats and an s32, so quarter 2 starts at +24.
constexpr uint32_t kFirstPairOffsets = 0x80153590;  // x, z, angle by relative quarter
// Rows are 8 bytes; the heading that goes with them comes from kRunHeadings by the same quarter.
constexpr uint32_t kSecondPairOffsets = 0x80153740; // x, z by relative quarter
constexpr uint32_t kRunHeadings = 0x80153C10;
constexpr uint32_t kTarget = 0xA0;                  // heading the attacker turns to

// Built anew on each handler call around two records: r, the wrestler being stepped, and p, its
// opponent as the block names it at that moment. Nothing is kept here between frames, so whatever
// a later sub-state needs has to be stored in a record.
struct Pair : StateHandler {
    uint32_t p;

    Pair(uint8_t* rd, zarnet_context* c) : StateHandler(rd, c), p(u32(rd, block + Block::kOpponent)) {}

    bool partner_side() const { return (u16(rdram, p + W::kFlagsC) & 1) != 0; }
    bool own_bit3() const { return (u16(rdram, r + W::kFlagsC) & 0x8) != 0; }
    // kProgress works as a mailbox between the two handlers, and the record it is posted on
    // differs: the first pair's attacker raises bits on itself, the second pair's attacker raises
    // them on its partner. Writer and reader have to name the same record.
    uint16_t signals(uint32_t record) const { return u16(rdram, record + W::kProgress); }
    void signal(uint32_t record, uint16_t bits) const { or16(rdram, record + W::kProgress, bits); }
    // Besides returning the quarter this stores it in kSavedSector, which is where quarter() finds
    // it on later frames.
    int32_t relative_quarter() const {
        args(ctx, p, u32(rdram, block + Block::kHeading));
        GAME_CALL(800F964C);
        const int32_t q = int32_t(U32(ctx->r2));
        put16(rdram, r + W::kSavedSector, uint16_t(q));
        return q;
    }
    // Valid once relative_quarter() has run in this sequence; it reads the stored value and does
    // not work it out again.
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
        // The offset is turned by the partner's bare heading, while the attacker's own target
        // heading also gets heading_offset.
        const int32_t partner_heading = s32(rdram, p + W::kFacing);
        int32_t target_heading = angle_sum(heading_offset, partner_heading);
        // Negating x and z swings the spot half a turn round the partner, (0, 100) becoming (0,
        // -100), so the heading has to gain a half turn, 0x800, too.
        if (partner_side()) {
            x = -x, z = -z;
            target_heading = angle_sum(target_heading, 0x800);
        }
        // Kept in the record because approached() turns toward it on later frames.
        put32(rdram, r + kTarget, uint32_t(target_heading));
        Frame frame(ctx, 48);
        // Two 12-byte points, 16 bytes apart, in emulated stack memory, since the called routines
        // take addresses and not values.
        const uint32_t offset = frame.at(0x10), target = frame.at(0x20);
        putf(rdram, offset, x), putf(rdram, offset + 4, 0.0f), putf(rdram, offset + 8, z);
        rotate_point(rdram, ctx, p + W::kPosX, offset, partner_heading, target);
        // Here the path routine gets the target and a last argument of 0; approached() then calls
        // it every frame with no target and a 1.
        args(ctx, block, target, 0);
        GAME_CALL(801437E0);
    }
    // One approach step and turn: true once both are done.
    bool approached(float margin, uint32_t mask) const {
        {
            // The fifth argument goes on the stack at +16, after the four register slots; the
            // inner block limits this frame to the one call that needs it.
            Frame frame(ctx, 24);
            put32(rdram, frame.at(16), mask);
            args(ctx, r, p, game_code::float_to_bits(margin), r + W::kPathP0);
            GAME_CALL(8013EC30);
        }
        args(ctx, block, 0, 1);
        GAME_CALL(801437E0);
        // Copied out at once because the turn call below overwrites r2.
        const int32_t v = int32_t(U32(ctx->r2));
        args(ctx, r, u32(rdram, r + kTarget), 113, 0);
        GAME_CALL(800F9494);
        // Path and turn are both stepped on every call, with no short cut when one is unfinished;
        // the sum is 2 when each reports 1 on the same frame.
        return v + int32_t(U32(ctx->r2)) == 2;
    }
    void hold_against() const {
        args(ctx, r, p, 0, 0);
        GAME_CALL(8013EC74);
    }
    void hold_at(float margin) const {
        Frame frame(ctx, 24);
        put32(rdram, frame.at(16), 0xFFFFE);
        // The margin travels as raw float bits because a float that follows integer arguments is
        // passed in an integer register.
        args(ctx, r, p, 0, game_code::float_to_bits(margin));
        GAME_CALL(8013EB40);
    }
    void align() const {
        args(ctx, r, p, 0);
        GAME_CALL(80145840);
    }
    // Drops the routine's result; the carried partner's handler calls 80146C28 directly because it
    // has to wait for a 1.
    void hold_aligned() const {
        args(ctx, r, 0);
        GAME_CALL(80146C28);
    }
    void follow_up() const {
        args(ctx, r);
        GAME_CALL(8014158C);
    }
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
        // Sub-state 1 falls through, so the first approach step is taken on the same frame as the
        // path is set up.
        const uint32_t row = kFirstPairOffsets + 12 * uint32_t(h.relative_quarter());
        h.place(f32(rdram, row), f32(rdram, row + 4), s32(rdram, row + 8));
        h.next();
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
        // The quarter is taken again after the approach instead of reusing the one the path was
        // built from.
        const int32_t q = h.relative_quarter();
        // The step of 2 leaves the number after each attacker motion for the partner. With quarter
        // 3 and the partner's side bit clear this is 7757 + 6 + 8 = 7771, and the partner plays
        // 7772.
        h.motion(7757 + 2 * q + (h.partner_side() ? 0 : 8), 0);
        // Raised in the same call that sets the new motion, so the partner, which adds 1 to the
        // attacker's motion when it sees the bit, does not pick up the old number.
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
GAME_FUNC(ovl_d, 80125404, 0x10C) {
    const Pair h(rdram, ctx);
    switch (h.sub()) {
    case 0:
        h.follow_up();
        h.next();
        [[fallthrough]];
    case 1:
        or16(rdram, h.r + W::kFlagsA, 0x0201);
        // The attacker posted this bit on its own record, hence h.p and not h.r.
        if (h.signals(h.p) & 0x1) {
            h.motion(h.partner_motion() + 1, 6);
            h.next();
        }
        break;
    case 2:
        or16(rdram, h.r + W::kFlagsA, 0x0001);
        h.hold_against();
        // Leaves while the counter is at 2 or less instead of letting it run out, and enters state
        // 52 at sub-state 1.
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
    // With this bit set the attacker plays 7572 from the start, gets no 0x0100 flag and skips
    // motion 7567 on arrival. It is read on every call, so changing it midway would mix the two
    // routes.
    const bool bit3 = h.own_bit3();
    switch (h.sub()) {
    case 0:
        if (!bit3) {
            h.mark_paired(true);
            h.motion(h.pair_motion(), 3);
        } else {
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
        // Without bit 3 motion 7567 has to finish first; with it nothing was started on arrival,
        // so there is nothing to wait for.
        if (!bit3 && h.running()) break;
        // A partner without the side bit skips the 7757 motions, and signal 0x1 is then not sent.
        // The partner side uses that absence later.
        if (!h.partner_side()) {
            h.set_sub(5);
            break;
        }
        // No +8 as in the first pair, because the side bit is known to be set here. Quarter 1
        // gives 7759, answered by 7760.
        h.motion(7757 + 2 * h.quarter(), 0);
        h.signal(h.p, 0x1);
        h.next();
        break;
    case 4:
        if (h.running()) break;
        h.next();
        break;
    case 5:
        h.signal(h.p, 0x2);
        // Quarter 1 gives 7665 here and 7666 for the partner; state 71 later counts on from this
        // motion.
        h.motion(7655 + 10 * h.quarter(), 0);
        h.next();
        break;
    case 6:
        // This sub-state has no exit of its own: the partner's handler answers signal 0x4 by
        // moving both wrestlers to states 71 and 72.
        h.hold_at(4.0f);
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
        // In this pair the attacker posts on the partner's record, which is this handler's own.
        const uint16_t v = h.signals(h.r);
        // Tested before 0x1: once the attacker is at its second motion the first one must not be
        // started. The motion itself is set on the next call, in sub-state 3.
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
            // Bit 0x1 is not cleared along the way, so it still tells whether the first paired
            // motion was played, and the second argument differs accordingly.
            h.motion(h.partner_motion() + 1, (v & 0x1) ? 1 : 6);
            h.next();
        }
        break;
    }
    case 4:
        h.hold_at(4.0f);
        // The attacker (h.p) becomes the holder in 71 and this wrestler the held one in 72.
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
// 1096 is 2 x 548, so this table has one s16 for each byte entry of a kOpeningEntries row.
constexpr uint32_t kMoveValues = 0x800906B0;     // s16, 1096-byte rows by move group
constexpr uint32_t kState78Frames = 0x8015DB80;  // s32 per wrestler
// Of these bits the handlers below set 0x01 for the holder letting go, 0x02 for the counter
// running out, 0x04 for contact and 0x08 for the held wrestler's kFlags68. Bits 0x20 and 0x80 lie
// outside the mask because they only time the exchange.
constexpr uint16_t kDecided = 0x1F;              // any decision bit of the holder's +0x2BA

} // namespace

// The holder: waits for a decision (its own R or the input lock, or the held
// wrestler's signals), then plays the follow-up of the decision.
GAME_FUNC(ovl_d, 80126C90, 0x3CC) {
    const Pair h(rdram, ctx);
    const uint32_t r = h.r, p = h.p;
    const bool in71 = s16(rdram, r + W::kState) == 71;
    h.hold_against();
    switch (h.sub()) {
    case 0:
        // Outside state 71 the motion comes from a table entry, moved up by 292 and selected on
        // the holder so that later motions can be looked up from it. In 71 it counts on from the
        // attacker's last motion, for example 7655 + 2 = 7657.
        if (!in71) {
            const int32_t g = s8(rdram, r + W::kSelectedSlot);
            const int32_t e = u8(rdram, kOpeningEntries + 548 * uint32_t(g) + uint32_t(s16(rdram, r + W::kSelected)));
            select_entry(rdram, ctx, r, g, e + 292);
            h.motion(move_motion(rdram, ctx, r, 0), 1);
        } else {
            h.motion(s16(rdram, r + W::kMotion) + 2, 0);
        }
        h.next();
        [[fallthrough]];
    case 1: {
        or8(rdram, r + W::kFlags72, 0x05);
        uint16_t v = h.signals(r);
        // 0x80 is set further down on each pass, so if it was clear on entry the first pass skips
        // this block and the holder's button counts from the second pass on.
        if (v & 0x80) {
            // This case overrides any decision already made: the holder's bits are replaced by
            // 0x08 alone and the held wrestler's are wiped. Setting v as well keeps the button
            // from being read on this frame.
            if ((u16(rdram, p + W::kFlags68) & 3) == 1) {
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
                    // Posted on the held wrestler's own record; its sub-state 2 reads it to choose
                    // how it leaves the hold.
                    h.signal(p, 0x40);
                }
            }
        }
        // Read again so that a decision made just above is acted on in this frame.
        v = h.signals(r);
        put16(rdram, r + W::kProgress, uint16_t(v | 0x80));
        // Decisions 0x01, 0x02 and 0x10 cut the motion short, while 0x04 and 0x08 wait for its
        // counter: v = 0x82 gives 0x82 & 0x13 = 2 and goes on at once, v = 0x84 gives 0 and waits.
        if ((h.countdown() <= 0 || (v & 0x13)) && (v & kDecided)) {
            // The added 0x20 is the held wrestler's cue to start its matching motion.
            put16(rdram, r + W::kProgress, uint16_t(v | 0xA0));
            // The held wrestler's handler uses 7, 5 and 3 for the same bits in the same order, one
            // above the holder's number. The two lists have to change together.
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
    case 3: {
        Frame frame(ctx, 32);
        const uint32_t d = frame.at(16);
        args(ctx, r + 0xD8, p + 0xD8, d);
        GAME_CALL(8013F6AC);
        // Shifts the holder in x and z by the vector 8013F6AC leaves in d, on each frame including
        // the motion's last.
        move_xz(rdram, ctx, r, d);
        if (h.running()) break;
        // Stored on the held wrestler under the holder's group and entry: group 1, entry 10 reads
        // offset 1096 + 20 = 1116. A held wrestler that restarts in state 72 keeps this value
        // because its kStateFlags bit 0 is set by then.
        put16(rdram, p + W::kHoldSource,
              u16(rdram, kMoveValues + 1096 * uint32_t(int32_t(s8(rdram, r + W::kSelectedSlot))) +
                             2 * uint32_t(s16(rdram, r + W::kSelected))));
        end_motion(rdram, ctx, r);
        if (entry_flags(rdram, r) & 0x100000) put32(rdram, r + W::kFacing, uint32_t(h.angle_sum(s32(rdram, r + W::kFacing), 0x800)));
        // Held wrestler first, holder second, the same order as in the held wrestler's sub-state
        // 4; swapping one of them would make the sign mean different sides in the two handlers.
        args(ctx, u32(rdram, p + W::kFacing), u32(rdram, r + W::kFacing));
        GAME_CALL(8013F67C);
        if (int32_t(U32(ctx->r2)) >= 0) {
            put16(rdram, r + W::kSavedSector, 3);
            h.motion(7697, 1);
        } else {
            put16(rdram, r + W::kSavedSector, 1);
            h.motion(7667, 1);
        }
        // Goes back to waiting for a decision and passes over sub-state 0, whose opening motion
        // would replace the one just set.
        h.set_sub(1);
        break;
    }
    default: break;
    }
}

// The held wrestler: a hold counter worked down by the frame and by presses;
// at its end the wrestler breaks free and hurts the holder.
GAME_FUNC(ovl_d, 8012705C, 0x564) {
    const Pair h(rdram, ctx);
    const uint32_t r = h.r, p = h.p;
    const int32_t state = s16(rdram, r + W::kState);
    const uint32_t rules = u32(rdram, kRuleWord);
    const uint32_t frames78 = kState78Frames + 4 * u32(rdram, h.block + Block::kIndex);
    args(ctx, r, p, 0, 0);
    GAME_CALL(8013EC74);
    // Taken before the switch because the calls inside it overwrite r2; hold_against() would drop
    // the value.
    const bool contact = U32(ctx->r2) != 0;
    auto both_bit3 = [&] { return (u8(rdram, r + W::kControl) & 0x8) && (u8(rdram, p + W::kControl) & 0x8); };
    switch (h.sub()) {
    case 0: {
        or8(rdram, r + W::kFlags72, 0x06);
        int32_t m;
        if (state == 72) {
            m = s16(rdram, p + W::kMotion) + 1;
            // With bit 0 set this is a restart from sub-state 4, and the value the holder wrote
            // must survive.
            if (!(u16(rdram, r + W::kStateFlags) & 1)) put16(rdram, r + W::kHoldSource, 0xFFFF);
        } else {
            m = move_motion(rdram, ctx, p, 1);
        }
        h.motion(m, 1);
        put32(rdram, frames78, 0);
        // The shortest hold: with no presses 15 drops by one a frame and falls below zero on the
        // 16th.
        put16(rdram, r + W::kPress, 15);
        if ((rules & 0x20) && ((rules & 0x100) || (u16(rdram, r + W::kFlagsA) & 0x8)) && both_bit3()) {
            put16(rdram, r + 0x36, uint16_t(s16(rdram, r + 0x36) + 1));
            args(ctx, r, p, 1);
            GAME_CALL(80125B08);
            int32_t count = int32_t(U32(ctx->r2));
            or16(rdram, r + W::kFlagsC, 0x400);
            // The extra 1000 makes the hold last far longer: a count of 80 becomes 1080 frames,
            // less what presses take off.
            if ((rules & 0x8) && rule_applies(rdram, ctx, r, 0, 8)) count += 1000;
            // Cut to 16 bits before the comparison, since the field is an s16, and then raised to
            // at least 15.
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
        // Presses come off on top of the one per frame: from 15, a result of 3 leaves 15 - 2 - 1 =
        // 12. Results other than 1, 3 and 4 take nothing extra.
        count -= pressed == 1 ? 1 : pressed == 3 ? 2 : pressed == 4 ? 3 : 0;
        count -= 1;
        put16(rdram, r + W::kPress, uint16_t(count));
        if (int16_t(count) < 0) {
            // While kInput is nonzero the counter is put back to 0, so it drops below zero again
            // next frame and the wrestler breaks free as soon as kInput is 0.
            if (s32(rdram, h.block + Block::kInput) != 0) {
                put16(rdram, r + W::kPress, 0);
            } else if (!(h.signals(p) & kDecided)) {
                h.signal(p, 0x02);
                args(ctx, r, 19);
                GAME_CALL(800FA2D8);
                move_effect(rdram, ctx, r, r, p);
            }
        }
        if (state == 78) {
            const int32_t n = s32(rdram, frames78) + 1;
            put32(rdram, frames78, uint32_t(n));
            // The effect falls on the frame the count reaches 31, or 61 under rule bit 0x80000,
            // and counting then restarts from 0. Here the holder acts on the held wrestler, the
            // reverse of breaking free.
            if (n > ((rules & 0x80000) ? 60 : 30)) {
                move_effect(rdram, ctx, p, p, r);
                put32(rdram, frames78, 0);
            }
        }
        // Tested after the counter, so when both come true on one frame the break-out wins and
        // contact adds no second decision.
        if (contact && !(h.signals(p) & kDecided) && (rules & 0x2) && !(u16(rdram, r + W::kFlagsA) & 0x60)) {
            h.signal(p, 0x04);
            if (both_bit3() && !(rules & 0x10000)) GAME_CALL(800EF834);
        }
        // Read again because either branch above may just have posted a decision.
        const uint16_t v = h.signals(p);
        if (v & kDecided) and16(rdram, r + W::kFlagsC, uint16_t(~0x400));
        if (v & 0x20) {
            const int32_t n = (v & 0x10) ? 7 : (v & 0x08) ? 5 : 3;
            // In state 72 the number follows the holder's motion, which was set together with
            // 0x20; in other states it is looked up from the holder's selected entry.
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
        // kFlags68 bit 0, the bit behind the holder's decision 0x08, sends even a state 72
        // wrestler through 800FB3D4 instead of state 51.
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
        // Aims a quarter turn to one side of the holder's heading, the side given by the sign.
        const int32_t target = h.angle_sum(partner_heading, int32_t(U32(ctx->r2)) >= 0 ? 0x400 : -0x400);
        args(ctx, r, uint32_t(target), 22, 0);
        GAME_CALL(800F9494);
        if (h.running()) break;
        // Waits for the holder to leave its sub-state 3, so the motion restarted in sub-state 0
        // follows the holder's new one.
        if (s16(rdram, p + W::kSubState) != 3) {
            h.set_sub(0);
            or16(rdram, r + W::kStateFlags, 1);
        }
        break;
    }
    default: break;
    }
}

// ---- joint movement ----------------------------------------------------------------------

GAME_DECL(8013F880);
GAME_DECL(80144214);
GAME_DECL(80144340);
GAME_DECL(8013E434);
GAME_DECL(8013E490);
GAME_DECL(8013EB78);
GAME_DECL(8013F4B4);
GAME_DECL(8012D9E0);

namespace {

constexpr uint32_t kCarryDistances = 0x8015DBD0; // f32 per mover index
constexpr uint32_t kAxisMasks = 0x801538E0;      // two rows of two u16 by quarter parity
constexpr uint32_t kDiagonalFactor = 0x80157090; // f64
constexpr uint32_t kXLimit = 0x80157098;         // f64
constexpr int32_t kMover = 136, kCarried = 137;
constexpr uint16_t kUp = 0x0800, kDown = 0x0400, kLeft = 0x0200, kRight = 0x0100, kPad = 0x0F00;

// Asked of the mover's record by both handlers. With aligned() it gives three ways of carrying,
// plain when neither holds, and aligned wins when both do.
bool alt_set(const uint8_t* rdram, uint32_t r) { return (u32(rdram, r + W::kFlags50) & 0x20) != 0; }
bool aligned(const uint8_t* rdram, uint32_t r) { return (u16(rdram, r + W::kStateFlags) & 0x18) != 0; }

void place_pair_at(uint8_t* rdram, zarnet_context* ctx, uint32_t r, uint32_t p, bool with_sides) {
    Frame frame(ctx, 32);
    put32(rdram, frame.at(16), with_sides ? 0x300u : 2u);
    // hold_at() gives 8013EB40 just the word at +16; the one at +20 is there for 8013EB78.
    put32(rdram, frame.at(20), 2);
    args(ctx, r, p, 0, game_code::float_to_bits(2.0f));
    if (with_sides) {
        GAME_CALL(8013EB78);
    } else {
        GAME_CALL(8013EB40);
    }
}

} // namespace

// The mover: opening motions, the carry steered each frame, the release.
GAME_FUNC(ovl_d, 8012D470, 0x284) {
    const Pair h(rdram, ctx);
    const uint32_t r = h.r, p = h.p;
    const bool al = aligned(rdram, r), alt = alt_set(rdram, r);
    switch (h.sub()) {
    case 0: {
        or16(rdram, r + W::kFlagsA, 0x1);
        int32_t m = alt ? 7929 : 7935;
        if (al) {
            h.align();
            m = 8272;
        }
        h.motion(m, 2);
        h.next();
        [[fallthrough]];
    }
    case 1:
        if (al) h.hold_aligned();
        if (h.running()) break;
        args(ctx, r + W::kPosX, p + W::kPosX, 0);
        GAME_CALL(8013F880);
        // Measured once, before the carry starts; the plain carry puts the mover back at this
        // distance every frame.
        putf(rdram, kCarryDistances + 4 * uint32_t(s16(rdram, r + W::kIndex)), ctx->f0.fl);
        h.motion(al ? 8274 : alt ? 7931 : 7937, 0);
        h.next();
        break;
    case 2:
        if (!alt && !al) or8(rdram, r + W::kFlags72, 0x11);
        // If the partner has left state 137 there is nobody to carry, and the mover goes straight
        // on to the release.
        if (s16(rdram, p + W::kState) == kCarried) {
            args(ctx, r, p, u16(rdram, h.block + Block::kHeld),
                 u32(rdram, kCarryDistances + 4 * uint32_t(s16(rdram, r + W::kIndex))));
            GAME_CALL(8012D9E0);
            bool end = (u16(rdram, h.block + Block::kPressed) & 0x10) != 0;
            if (!end) {
                GAME_CALL(800FB8A8);
                end = U32(ctx->r2) == 1;
            }
            if (end) h.signal(r, 0x1);
            // 0x1 is the mover letting go, 0x2 the carried partner struggling out. The 0x4 posted
            // next tells the partner that the release has begun.
            if (h.signals(r) & 0x3) {
                h.signal(r, 0x4);
                h.next();
            }
        } else {
            args(ctx, r);
            GAME_CALL(800F9074);
            h.next();
        }
        break;
    case 3: {
        int32_t m;
        // The carried partner makes the same choice with numbers one higher, 8277, 7934, 7940 and
        // 7942. The mode is read at the start of each call, so a change made during the carry is
        // already in effect here.
        if (al) m = 8276;
        else if (alt) m = 7933;
        else if (s16(rdram, p + W::kState) == kCarried && (h.signals(r) & 0x1)) m = 7939;
        else m = 7941;
        h.motion(m, 0);
        h.next();
        [[fallthrough]];
    }
    case 4:
        or16(rdram, r + W::kFlagsA, 0x1);
        args(ctx, r, game_code::float_to_bits(2.0f), 0, 2);
        GAME_CALL(8013EAF8);
        h.ended(0);
        break;
    default: break;
    }
}

// One carry step: a0 = the mover, a1 = the carried partner, a2 = held
// buttons, a3 = the stored distance (float bits).
GAME_FUNC(ovl_d, 8012D9E0, 0x3C0) {
    const uint32_t r = arg_of(ctx, 0), p = arg_of(ctx, 1);
    const uint16_t held = uint16_t(arg_of(ctx, 2));
    const float distance = game_code::bits_to_float(arg_of(ctx, 3));
    Frame frame(ctx, 80);
    const uint32_t offset = frame.at(0x18), moved = frame.at(0x28), turned = frame.at(0x38);
    // Kept so that the partner can be moved by the distance the mover really covered.
    const float old_x = f32(rdram, r + W::kPosX), old_z = f32(rdram, r + W::kPosZ);
    const int32_t old_heading = s32(rdram, r + W::kFacing);
    float x = 0.0f, z = 0.0f;
    auto step_length = [&] {
        args(ctx, r, 0, 4);
        GAME_CALL(80142D40);
        return ctx->f0.fl;
    };
    const bool al = aligned(rdram, r);
    if (!alt_set(rdram, r) && !al) {
        if (held & kPad) {
            const float s = step_length();
            // Later tests overwrite earlier ones, so down wins over up and left over right when
            // both are held.
            if (held & kUp) z = s;
            if (held & kRight) x = s;
            if (held & kDown) z = -s;
            if (held & kLeft) x = -s;
            args(ctx, held);
            GAME_CALL(80144340);
            if ((U32(ctx->r2) & 1) == 0) {
                const double factor = f64(rdram, kDiagonalFactor);
                x = float(x * factor), z = float(z * factor);
            }
        }
    } else if (al) {
        if (held & (kLeft | kRight)) {
            const float s = step_length();
            x = (held & kRight) ? s : -s;
        }
    } else if (!(u8(rdram, kSetupByte) == 4 && s16(rdram, r + W::kSector) == 0)) {
        // Even sectors move along x and odd ones along z. Setup byte 4 with sector 0 is left out
        // above, so there the pad does not move the pair.
        const uint32_t b = uint32_t(s16(rdram, r + W::kSector) & 1);
        const uint32_t row = kAxisMasks + 4 * b;
        if (held & (u16(rdram, row) | u16(rdram, row + 2))) {
            const float s = step_length();
            if (b == 0) x = (held & kRight) ? s : -s;
            else z = (held & kUp) ? s : -s;
        }
    }
    putf(rdram, offset, x), putf(rdram, offset + 4, 0.0f), putf(rdram, offset + 8, z);
    move_xyz(rdram, ctx, r, offset);
    const uint32_t partner_index = uint32_t(int32_t(s16(rdram, p + W::kIndex)));
    if (!al) {
        args(ctx, r, partner_index, game_code::float_to_bits(4.0f));
        GAME_CALL(8013E434);
    } else {
        args(ctx, r, 0x300, partner_index, game_code::float_to_bits(4.0f));
        GAME_CALL(8013E490);
    }
    // Taken after the calls above have had their say on the mover's position: if a step of 10 ends
    // as 4, the partner moves 4 too and the pair stays together.
    putf(rdram, moved, f32(rdram, r + W::kPosX) - old_x);
    putf(rdram, moved + 4, 0.0f);
    putf(rdram, moved + 8, f32(rdram, r + W::kPosZ) - old_z);
    move_xyz(rdram, ctx, p, moved);
    place_pair_at(rdram, ctx, r, p, al);

    if (!alt_set(rdram, r) && !al) {
        // The turn starts from the heading saved on entry, so changes the calls above made to the
        // facing are dropped. With both buttons held 0x4000 wins.
        const int32_t t = (held & 0x4000) ? -34 : (held & 0x8000) ? 34 : 0;
        args(ctx, uint32_t(old_heading), uint32_t(t));
        GAME_CALL(8013F500);
        const int32_t heading = int32_t(U32(ctx->r2));
        put32(rdram, r + W::kFacing, uint32_t(heading));
        put32(rdram, p + W::kFacing, uint32_t(heading));
        args(ctx, uint32_t(heading), 0x800);
        GAME_CALL(8013F500);
        const int32_t back = int32_t(U32(ctx->r2));
        // The partner is the pivot: the mover is set at the stored distance behind it. From
        // heading 100 with 0x4000 held both face 66, and the mover's spot lies along 66 + 2048 =
        // 2114. Height is left alone.
        putf(rdram, offset, 0.0f), putf(rdram, offset + 4, 0.0f), putf(rdram, offset + 8, distance);
        rotate_point(rdram, ctx, p + W::kPosX, offset, back, turned);
        putf(rdram, r + W::kPosX, f32(rdram, turned));
        putf(rdram, r + W::kPosZ, f32(rdram, turned + 8));
    }
    if (alt_set(rdram, r) && u8(rdram, kSetupByte) == 4 && s16(rdram, r + W::kSector) == 0) {
        // A lone float argument goes in f12, unlike the margins above that follow integers.
        ctx->f12.fl = f32(rdram, r + W::kPosX);
        GAME_CALL(8013F4B4);
        if (double(ctx->f0.fl) < f64(rdram, kXLimit)) {
            // Changes the carry from alternate to aligned. The 0x10 below has to go with clearing
            // 0x20, or neither test would hold and the next call would steer it as a plain carry.
            // 0xFF87 clears the 0x78 group before 0x40 is put in.
            put32(rdram, r + W::kFlags50, u32(rdram, r + W::kFlags50) & ~0x20u);
            put16(rdram, r + W::kFlagsA, uint16_t((u16(rdram, r + W::kFlagsA) & 0xFF87) | 0x40));
            or16(rdram, r + W::kStateFlags, 0x10);
        }
    }
}

// The carried partner: aligned or not, its hold counter, the struggle and
// the release.
GAME_FUNC(ovl_d, 8012D6F4, 0x2EC) {
    const Pair h(rdram, ctx);
    const uint32_t r = h.r, p = h.p;
    const bool plain = !alt_set(rdram, p) && !aligned(rdram, p);
    const bool mover_on = s16(rdram, p + W::kState) == kMover;
    switch (h.sub()) {
    case 0:
        if (plain) {
            // The partner of the mover's 7935; the plain carry needs no alignment and skips
            // sub-state 1.
            h.motion(7936, 0);
            h.set_sub(2);
            break;
        }
        h.align();
        h.motion(h.partner_motion() + 1, 2);
        h.next();
        [[fallthrough]];
    case 1:
        args(ctx, r, 0);
        GAME_CALL(80146C28);
        if (U32(ctx->r2) == 1) h.next();
        break;
    case 2: {
        if (h.running()) break;
        h.motion(h.partner_motion() + 1, 0);
        args(ctx, r, p, 5);
        GAME_CALL(80125B08);
        int32_t v = int32_t(U32(ctx->r2));
        // Half as much again, rounded down: 101 becomes 101 + 50 = 151.
        if (u32(rdram, p + W::kFlags50) & 0x4) v = v + v / 2;
        put16(rdram, r + W::kPress, uint16_t(v));
        args(ctx, r, 0, 0);
        GAME_CALL_IN(80144020, ovl_d);
        h.next();
        break;
    }
    case 3:
        if (plain) or8(rdram, r + W::kFlags72, 0x12);
        // The mover is no longer in state 136, so the partner goes to the release without waiting
        // for signal 0x4.
        if (!mover_on) {
            h.next();
            break;
        }
        if (!(h.signals(p) & 0x4)) {
            args(ctx, r, u16(rdram, h.block + Block::kPressed));
            GAME_CALL(80144214);
            if (U32(ctx->r2) != 0) {
                // The struggle's end is posted on the mover, whose handler turns it into the
                // release; while kInput is nonzero the counter is emptied instead.
                if (s32(rdram, h.block + Block::kInput) == 0) h.signal(p, 0x2);
                else put16(rdram, r + W::kPress, 0);
            }
        } else {
            h.next();
        }
        // Alternate carries and those with bit 0x10 are not placed from here; of the rest, bit 0x8
        // picks the call with side bits.
        if (!alt_set(rdram, p) && !(u16(rdram, p + W::kStateFlags) & 0x10)) {
            place_pair_at(rdram, ctx, r, p, (u16(rdram, p + W::kStateFlags) & 0x8) != 0);
        }
        break;
    case 4: {
        int32_t m;
        if (aligned(rdram, p)) m = 8277;
        else if (alt_set(rdram, p)) m = 7934;
        else if (mover_on && (h.signals(p) & 0x1)) m = 7940;
        else m = 7942;
        h.motion(m, 0);
        h.next();
        [[fallthrough]];
    }
    case 5:
        or16(rdram, r + W::kFlagsA, 0x1);
        args(ctx, r, game_code::float_to_bits(2.0f), 0, 2);
        GAME_CALL(8013EAF8);
        h.ended(0);
        break;
    default: break;
    }
}

// ---- the sent wrestler -------------------------------------------------------------------

GAME_DECL(8013EBB4);
GAME_DECL(8013F7B8);
GAME_DECL_IN(8012E768, ovl_d);

namespace {

namespace sent_frame = game_code::ovl_d_frames::sent;

// Places the record against its sender: 8013EBB4 with the two stack words.
void place_against(uint8_t* rdram, zarnet_context* ctx, uint32_t r, uint32_t p, float margin, uint32_t sides,
                   uint32_t mask) {
    Frame frame(ctx, 24);
    put32(rdram, frame.at(16), sides);
    put32(rdram, frame.at(20), mask);
    args(ctx, r, p, 0, game_code::float_to_bits(margin));
    GAME_CALL(8013EBB4);
}

void carried(uint8_t* rdram, zarnet_context* ctx, uint32_t r, uint32_t p, float margin, uint32_t mask) {
    Frame frame(ctx, 24);
    put32(rdram, frame.at(16), mask);
    args(ctx, r, p, 0, game_code::float_to_bits(margin));
    GAME_CALL(8013EB40);
}

// Sub-states 1 and 2 ask this of the sender, sub-state 3 of the wrestler's own record. The
// reversal copies the bit across, so both records then give the same answer.
bool carry_off(const uint8_t* rdram, uint32_t r) { return (u32(rdram, r + W::kFlags50) & 0x100) != 0; }

void leave_sent(uint8_t* rdram, zarnet_context* ctx) {
    close_saved_frame(rdram, ctx, sent_frame::kSize, sent_frame::kS0, sent_frame::kSaved, sent_frame::kRa);
}

} // namespace

// The sent wrestler: paired motions of its sender's, carried along, and the
// reversal at the end of its first paired motion.
GAME_FUNC(ovl_d, 8012E694, 0x32C) {
    const Pair h(rdram, ctx);
    const uint32_t r = h.r, p = h.p;
    // Stays open across the tail call in sub-state 1. Each path has to close it once: the breaks
    // do so at the end of the function, and 8012E768 does it for itself.
    open_saved_frame(rdram, ctx, sent_frame::kSize, sent_frame::kS0, sent_frame::kSaved, sent_frame::kRa);
    // Set after the frame is opened, so the caller's s0 is what gets saved; 8012E768 expects the
    // block here.
    ctx->r16 = S32(h.block);
    switch (h.sub()) {
    case 0:
        h.motion(h.partner_motion() + 1, 2);
        // Signals already on the record come first, then the sender's move flag; the ordinary
        // paired motion is what remains.
        if (h.signals(r) & 0xC) h.set_sub(4);
        else if (u32(rdram, p + W::kFlags50) & 0x02000000) h.set_sub(6);
        else h.set_sub(1);
        break;
    case 1:
        if (!carry_off(rdram, p)) carried(rdram, ctx, r, p, 1.0f, 2);
        if (h.running()) break;
        ctx->r4 = S32(r);
        GAME_TAIL_CALL_IN(8012E768, ovl_d);
    case 2:
        // Motion 7200 finishes the sequence here, while other motions send the wrestler on into
        // state 3.
        if (s16(rdram, r + W::kMotion) == 7200) {
            carried(rdram, ctx, r, p, 4.0f, 0xFFFFE);
            h.ended(0x252);
            break;
        }
        if (!carry_off(rdram, p)) carried(rdram, ctx, r, p, 1.0f, 2);
        if (h.running()) break;
        put16(rdram, r + 0x32, 0);
        args(ctx, r, 0, 2);
        GAME_CALL(80142D40);
        // Turns the speed from 80142D40 into a step along the wrestler's facing, stored in kStepX
        // before state 3 is entered at sub-state 2.
        args(ctx, u32(rdram, r + W::kFacing), game_code::float_to_bits(ctx->f0.fl), r + W::kStepX);
        GAME_CALL(8013F7B8);
        h.state(3);
        h.set_sub(2);
        break;
    case 3:
        if (!carry_off(rdram, r)) carried(rdram, ctx, r, p, 1.0f, 2);
        if (h.running()) break;
        h.motion(h.partner_motion() + 1, 0);
        h.set_sub(2);
        break;
    case 4:
        // The signals 0x4 and 0x8 both lead here, but only 0x8 places the pair. The sides follow
        // the saved sector: 3 is odd and gives 0xC00, 2 gives 0x300.
        if (h.signals(r) & 0x8) place_against(rdram, ctx, r, p, 2.0f, (u16(rdram, r + W::kSavedSector) & 1) ? 0xC00 : 0x300, 0xFFFFE);
        h.ended(0xA55);
        break;
    case 6:
        place_against(rdram, ctx, r, p, 1.0f, 0, 2);
        h.ended(0);
        break;
    default: break;
    }
    leave_sent(rdram, ctx);
}

// The end of the first paired motion on the parent's frame: a0 = the record,
// s0 = the block. A reversal links both anew at sub-state 3.
GAME_FUNC_IN(ovl_d, 8012E768, 0x258) {
    const uint32_t r = U32(ctx->r4), block = U32(ctx->r16);
    const uint32_t p = u32(rdram, block + Block::kOpponent);
    const int32_t paired = s16(rdram, p + W::kMotion) + 1;
    // Result bit 0x4 marks the reversal: this wrestler takes state 11 and its former sender state
    // 12, both at sub-state 3.
    if (u8(rdram, r + W::kResult) & 0x4) {
        start_motion(rdram, ctx, r, 7197, 0);
        pair_set(rdram, ctx, r, 11, p, 12);
        put16(rdram, r + W::kSubState, 3);
        put16(rdram, p + W::kSubState, 3);
        // Only bit 0x100 is taken over and this record's other move flags are cleared; the two
        // copies below go the other way, to the former sender.
        put32(rdram, r + W::kFlags50, u32(rdram, p + W::kFlags50) & 0x100);
        put16(rdram, p + W::kFlags5A, u16(rdram, r + W::kFlags5A));
        put16(rdram, p + W::kSavedSector, u16(rdram, r + W::kSavedSector));
    } else {
        start_motion(rdram, ctx, r, paired, 0);
        put16(rdram, r + W::kSubState, 2);
    }
    // Closes the frame that 8012E694 opened, as that function does not get to its own closing call
    // on this path.
    leave_sent(rdram, ctx);
}
