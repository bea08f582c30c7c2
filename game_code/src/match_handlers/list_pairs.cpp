// List-driven paired handlers of the match overlay: the actor walks a short
// list of motions chosen from the opponent's position and posture and marks
// its progress in +0x2BA; the follower starts the motion after the actor's
// each time and reads those marks to take the same branch.
#include "handler_access.hpp"

using namespace game_code::match;

GAME_DECL(800F9074);
GAME_DECL(800F9494);
GAME_DECL(800FB3D4);
GAME_DECL(8013070C);
GAME_DECL(8013EC30);
GAME_DECL(8013EC74);
GAME_DECL(8014158C);
GAME_DECL(801437E0);

namespace {

constexpr uint32_t kFiveLists = 0x801544B0;  // four lists of five s16 motion numbers
// The two tables are adjacent: four lists of five two-byte numbers take 40 bytes, 0x28, which is
// exactly where this table starts.
constexpr uint32_t kThreeLists = 0x801544D8; // four lists of three
constexpr uint32_t kListAt = 0x40;           // u32 the actor's next list entry
constexpr uint32_t kTarget = 0xA0;

struct Pair : StateHandler {
    uint32_t o;

    Pair(uint8_t* rd, zarnet_context* c) : StateHandler(rd, c), o(u32(rd, block + Block::kOpponent)) {}

    uint16_t progress(uint32_t w) const { return u16(rdram, w + W::kProgress); }
    void mark(uint32_t w, uint16_t bits) const { or16(rdram, w + W::kProgress, bits); }
    void keep() const {
        args(ctx, r, o, 0, 0);
        GAME_CALL(8013EC74);
    }
    int32_t path(uint32_t target, int32_t mode) const {
        args(ctx, block, target, uint32_t(mode));
        GAME_CALL(801437E0);
        return int32_t(U32(ctx->r2));
    }
    // Returns the entry under the cursor and moves the cursor on by two bytes. Nothing checks for
    // the end of the list, so the takes and skips along each branch must add up to the length of
    // the list chosen in actor_approach.
    int16_t take() const {
        const uint32_t at = u32(rdram, r + kListAt);
        put32(rdram, r + kListAt, at + 2);
        return s16(rdram, at);
    }
    void skip(int n) const { put32(rdram, r + kListAt, u32(rdram, r + kListAt) + 2 * uint32_t(n)); }
    void turn_end() const { end_motion(rdram, ctx, r); }
    void follow_up() const {
        args(ctx, r);
        GAME_CALL(800FB3D4);
    }
    // Paired motions are numbered in steps: the follower's is the actor's current one plus 1, so
    // the actor must have started its motion before this reads it.
    void after_actor(int32_t mode) const { motion(s16(rdram, o + W::kMotion) + 1, mode); }
};

void actor_approach(const Pair& h) {
    uint8_t* rdram = h.rdram;
    zarnet_context* ctx = h.ctx;
    const int32_t facing = s32(rdram, h.o + W::kFacing);
    const int32_t d = angle_difference(rdram, ctx, facing, s32(rdram, h.block + Block::kHeading));
    const bool down = (u16(rdram, h.o + W::kFlagsC) & 0x1) != 0, low = (u16(rdram, h.o + W::kFlagsA) & 0x400) != 0;
    const float x = d < 0 ? -80.0f : 80.0f;
    const float z = down == low ? 9.0f : (!down ? 0.0f : -9.0f);
    // The target's 16 bytes at 0x28 end at 0x38, which is the whole 56-byte frame; a larger local
    // needs a larger frame.
    Frame frame(ctx, 56);
    const uint32_t offset = frame.at(0x18), target = frame.at(0x28);
    putf(rdram, offset, x);
    putf(rdram, offset + 4, 0.0f);
    putf(rdram, offset + 8, z);
    for (uint32_t i = 0; i < 16; i += 4) put32(rdram, target + i, u32(rdram, h.o + W::kBody + i));
    rotate_point(rdram, ctx, h.o + W::kBody, offset, facing, target);
    h.path(target, 0);
    put32(rdram, h.r + kTarget, uint32_t(angle_sum(rdram, ctx, facing, d < 0 ? 1024 : -1024)));
    // The side adds 1 and the C flag adds 2. With d = -50 and the flag set, q is 2: the cursor
    // starts at 0x801544D8 + 12 when low, otherwise at 0x801544B0 + 20.
    const uint32_t q = (d >= 0 ? 1u : 0u) + (down ? 2u : 0u);
    put32(rdram, h.r + kListAt, low ? kThreeLists + 6 * q : kFiveLists + 10 * q);
}

} // namespace

// The actor.
GAME_FUNC(ovl_d, 80145110, 0x448) {
    const Pair h(rdram, ctx);
    switch (h.sub()) {
    case 0:
        or16(rdram, h.r + W::kFlagsA, 0x1);
        or16(rdram, h.r + W::kFlagsC, 0x100);
        h.motion(motion_of_kind(rdram, ctx, h.block, 0, 0), 3);
        h.set_sub(1);
        break;
    case 1:
        actor_approach(h);
        h.set_sub(2);
        [[fallthrough]];
    case 2: {
        or16(rdram, h.r + W::kFlagsA, 0x1);
        or16(rdram, h.r + W::kFlagsC, 0x100);
        {
            Frame frame(ctx, 24);
            put32(rdram, frame.at(16), 2);
            args(ctx, h.r, h.o, game_code::float_to_bits(2.0f), h.r + 0x24C);
            GAME_CALL(8013EC30);
        }
        const int32_t v = h.path(0, 1);
        args(ctx, h.r, u32(rdram, h.r + kTarget), 56, 0);
        GAME_CALL(800F9494);
        const int32_t w = int32_t(U32(ctx->r2));
        // The walk and the turn both run each frame, and the first list motion starts only on a
        // frame where their two results add up to 2.
        if (v + w != 2) break;
        // This bit also chose the three-entry list, which has no entry for sub-state 3. Mark 0x8
        // makes the follower leave out its matching step.
        if (u16(rdram, h.o + W::kFlagsA) & 0x400) {
            h.set_sub(4);
            h.mark(h.r, 0x8);
        } else {
            h.set_sub(3);
        }
        h.motion(h.take(), 2);
        // Bit 0x1 releases the follower, which then reads the actor's motion number, so the list
        // motion is started first.
        h.mark(h.r, 0x1);
        break;
    }
    case 3:
        h.keep();
        if (h.countdown() > 0) break;
        // In a five-entry list, entry 0 is already taken. Without the held button, skipping three
        // plays entry 4; with it, entry 1 plays here and sub-state 4 takes entry 2 or 3.
        if (!(u16(rdram, h.block + Block::kHeld) & 0x10)) {
            h.set_sub(7);
            h.mark(h.r, 0x4);
            h.skip(3);
        } else {
            h.set_sub(4);
        }
        h.motion(h.take(), 0);
        break;
    case 4:
        h.keep();
        if (h.countdown() > 0) break;
        // The follower sets 0x2 in this record when it starts its first motion. It swaps the last
        // motion for the next entry and, at the end, swaps which of the two gets the follow-up.
        if (h.progress(h.r) & 0x2) {
            h.skip(1);
            if (u16(rdram, h.o + W::kFlagsC) & 0x1) h.mark(h.r, 0x10);
        }
        h.motion(h.take(), 0);
        h.set_sub(5);
        break;
    case 5:
        h.keep();
        if (h.countdown() > 0) break;
        h.turn_end();
        if (h.progress(h.r) & 0x10) {
            h.motion(7006, 1);
            h.set_sub(6);
            break;
        }
        if (h.progress(h.r) & 0x2) {
            h.follow_up();
        } else {
            h.state(51);
        }
        args(ctx, h.r);
        GAME_CALL(800F9074);
        break;
    // The opponent here is the follower, so this is motion 1 of the entry the follower selected;
    // the follower plays motion 0 of the same entry.
    case 6: h.motion(move_motion(rdram, ctx, h.o, 1), 1); break;
    case 7:
        h.keep();
        h.ended(0);
        break;
    default: break;
    }
}

// The follower (the actor is its opponent).
GAME_FUNC(ovl_d, 80145558, 0x2E8) {
    const Pair h(rdram, ctx);
    const uint16_t theirs = h.progress(h.o);
    switch (h.sub()) {
    case 0:
        args(ctx, h.r);
        GAME_CALL(8014158C);
        h.set_sub(1);
        [[fallthrough]];
    case 1:
        or16(rdram, h.r + W::kFlagsA, 0x1);
        if (!(h.progress(h.o) & 0x1)) break;
        h.after_actor(6);
        if (!(u8(rdram, h.r + W::kControl) & 1)) {
            args(ctx, h.r);
            GAME_CALL(8013070C);
            // The decision is stored in the actor's record, not the follower's own, so both
            // handlers later branch on the same bit.
            if (int32_t(U32(ctx->r2)) <= 128 && rule_applies(rdram, ctx, h.r, 0, 13)) h.mark(h.o, 0x2);
        }
        h.set_sub((h.progress(h.o) & 0x8) ? 3 : 2);
        break;
    case 2:
        h.keep();
        if (h.countdown() > 0) break;
        h.after_actor(0);
        h.set_sub((theirs & 0x4) ? 6 : 3);
        break;
    case 3:
        h.keep();
        if (h.countdown() > 0) break;
        h.after_actor(0);
        h.set_sub(4);
        if (theirs & 0x10) {
            // The odds are per mille: entry 84 three times in four, otherwise 85. Sub-state 5
            // tells the two apart through the selected entry when it picks the flag word.
            select_entry(rdram, ctx, h.r, s32(rdram, h.block + Block::kIndex), chance(rdram, ctx, 750) ? 84 : 85);
        }
        break;
    case 4:
        h.keep();
        if (h.countdown() > 0) break;
        h.turn_end();
        if (theirs & 0x10) {
            h.motion(7007, 1);
            put32(rdram, h.r + W::kFacing, u32(rdram, h.o + W::kFacing));
            h.set_sub(5);
        } else if (!(theirs & 0x2)) {
            h.follow_up();
        } else {
            h.state(51);
        }
        break;
    case 5: {
        h.motion(move_motion(rdram, ctx, h.r, 0), 1);
        pair_set(rdram, ctx, h.r, 104, h.o, 105);
        const uint32_t flags = s16(rdram, h.r + W::kSelected) == 85 ? 0x884 : 0x880;
        put32(rdram, h.r + W::kFlags50, flags);
        put32(rdram, h.o + W::kFlags50, flags);
        break;
    }
    case 6:
        h.keep();
        if (h.countdown() > 0) break;
        h.turn_end();
        h.state(52);
        // Written after the state change, so state 52 begins at sub-state 1 whatever the change
        // itself leaves there.
        h.set_sub(1);
        break;
    default: break;
    }
}
