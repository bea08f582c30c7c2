// Short wrestler state handlers of the match overlay: each starts one motion,
// waits for its end and hands the wrestler over (mostly through the
// end-of-motion routine), with the quarter placement they share.
#include "game_code/ovl_d_frames.hpp"
#include "handler_access.hpp"

using namespace game_code::match;
using namespace game_code::match::flow;
namespace short_frame = game_code::ovl_d_frames::short_handler;

GAME_DECL(80144214);
GAME_DECL(80145840);
GAME_DECL(80146C28);
GAME_DECL(8013F500);
GAME_DECL(8013F67C);
GAME_DECL(800F92F8);
GAME_DECL(80121C50);
GAME_DECL_IN(801210B0, ovl_d);

namespace {

// The spot tables lie 0x20 apart and the two heading tables 0x10 apart, which leaves room for four
// x, z pairs or four heading words. A quarter used as an index must therefore be 0 to 3.
constexpr uint32_t kSpots = 0x80153500;         // x, z by quarter
constexpr uint32_t kSpotsSideClear = 0x80153520;
constexpr uint32_t kSpotsSideSet = 0x80153540;
constexpr uint32_t kHeadingsSideSet = 0x80153C30;
constexpr uint32_t kHeadingsSideClear = 0x80153C40;
constexpr int32_t kTurnLimit = 341;

// Wraps the register-style calls that the handlers share. The wrappers load their arguments into
// ctx and, where there is a result, read r2 straight after the call, because the next call reuses
// the same registers. The partner address p is read once at construction and stays fixed for that
// run of the handler.
struct Handler : StateHandler {
    uint32_t p;

    Handler(uint8_t* rd, zarnet_context* c) : StateHandler(rd, c), p(u32(rd, block + Block::kOpponent)) {}

    int32_t side() const { return u16(rdram, r + W::kFlagsC) & 1; }
    int32_t duration(int32_t kind) const {
        args(ctx, r, 0, uint32_t(kind));
        GAME_CALL(80125B08);
        return int32_t(U32(ctx->r2));
    }
    void reset_presses() const {
        args(ctx, r, 0, 0);
        GAME_CALL_IN(80144020, ovl_d);
    }
    int32_t presses() const {
        args(ctx, r, u16(rdram, block + Block::kPressed));
        GAME_CALL(80144214);
        return int32_t(U32(ctx->r2));
    }
    void align() const {
        args(ctx, r, p, 0);
        GAME_CALL(80145840);
    }
    void hold_aligned() const {
        args(ctx, r, 0);
        GAME_CALL(80146C28);
    }
    // Both callers repeat the call from sub-state 0 on each frame: a result of 0 keeps them there,
    // and 1 lets them go on.
    int32_t turn_to(int32_t heading) const {
        args(ctx, r, uint32_t(heading), kTurnLimit, 0);
        GAME_CALL(800F9494);
        return int32_t(U32(ctx->r2));
    }
    // Runs func_80121C50 below. The position is written whatever `store` says; with false the
    // facing stays as it is, so the caller can turn gradually toward the returned heading.
    int32_t place(int32_t quarter, bool store) const {
        args(ctx, r, uint32_t(quarter), store ? 1 : 0);
        GAME_CALL(80121C50);
        return int32_t(U32(ctx->r2));
    }
    bool match_ending_held() const {
        return (end_byte(rdram) & 0x40) && (u16(rdram, r + W::kFlags68) & 0x4);
    }
};

// Sub-state 0 starts motion `motion` with `parameter`, aligned to the
// partner; sub-state 1 holds the alignment until the motion ends.
void aligned_action(uint8_t* rdram, zarnet_context* ctx, int32_t motion, int32_t parameter) {
    const Handler h(rdram, ctx);
    switch (h.sub()) {
    case 0:
        h.motion(motion, parameter);
        h.align();
        h.next();
        // Falling through makes the alignment hold and the end test run on the starting frame too.
        [[fallthrough]];
    case 1:
        h.hold_aligned();
        h.ended(0);
        break;
    default: break;
    }
}

} // namespace

// ---- the simple handlers ------------------------------------------------------------------

GAME_FUNC(ovl_d, 80121070, 0x90) {
    const Handler h(rdram, ctx);
    const uint32_t base = open_saved_frame(rdram, ctx, short_frame::kSize, short_frame::kS0, short_frame::kSaved,
                                           short_frame::kRa);
    (void)base;
    // func_801210B0 takes the block from s0 rather than from an argument register, so it must be
    // set before the tail call.
    ctx->r16 = S32(h.block);
    if (h.sub() == 0) {
        ctx->r4 = S32(h.r);
        // The selector is inverted: flag bit 0x4 set gives 0 and motion 6844, clear gives 1 and
        // motion 6845.
        ctx->r5 = S32((u16(rdram, h.r + W::kFlagsC) & 0x4) ? 0u : 1u);
        // The callee closes the frame opened above, so this path must not reach the close at the
        // bottom as well.
        GAME_TAIL_CALL_IN(801210B0, ovl_d);
    }
    if (h.sub() == 1 && h.ended(0)) {
        args(ctx, h.block, 0, 0);
        GAME_CALL(8014DF78);
    }
    close_saved_frame(rdram, ctx, short_frame::kSize, short_frame::kS0, short_frame::kSaved, short_frame::kRa);
}

// The motion start of func_80121070 on its frame: a0 = the record, a1 bit 0
// selects 6845 over 6844, s0 = the block.
GAME_FUNC_IN(ovl_d, 801210B0, 0x50) {
    const uint32_t block = U32(ctx->r16), r = U32(ctx->r4);
    start_motion(rdram, ctx, r, 6844 + int32_t(U32(ctx->r5) & 1), 0);
    put16(rdram, r + W::kSubState, uint16_t(s16(rdram, r + W::kSubState) + 1));
    args(ctx, block, 0);
    GAME_CALL(801409B0);
    // A result of 1 makes the same closing call on the starting frame that sub-state 1 otherwise
    // makes once the motion has ended.
    if (U32(ctx->r2) == 1) {
        args(ctx, block, 0, 0);
        GAME_CALL(8014DF78);
    }
    close_saved_frame(rdram, ctx, short_frame::kSize, short_frame::kS0, short_frame::kSaved, short_frame::kRa);
}

GAME_FUNC(ovl_d, 80121100, 0x98) {
    const uint32_t p = u32(rdram, U32(ctx->r4) + Block::kOpponent);
    // The partner's side bit picks the motion, not the wrestler's own: 7267 when it is clear, 7267
    // + 2 = 7269 when it is set.
    aligned_action(rdram, ctx, 7267 + 2 * int32_t(u16(rdram, p + W::kFlagsC) & 1), 2);
}

GAME_FUNC(ovl_d, 80121198, 0x70) {
    const Handler h(rdram, ctx);
    if (h.sub() == 0) {
        // The motion is derived from the partner's current one, so the partner's motion must
        // already be set when this runs; a partner in 7267 would give 7268.
        h.motion(s16(rdram, h.p + W::kMotion) + 1, 2);
        h.next();
    } else if (h.sub() == 1) {
        h.ended(0x200);
    }
}

GAME_FUNC(ovl_d, 80121208, 0x98) {
    const uint32_t p = u32(rdram, U32(ctx->r4) + Block::kOpponent);
    aligned_action(rdram, ctx, 7271 + 2 * int32_t(u16(rdram, p + W::kFlagsC) & 1), 2);
}

GAME_FUNC(ovl_d, 801212A0, 0x8C) {
    const Handler h(rdram, ctx);
    switch (h.sub()) {
    case 0:
        // Held back while the partner's result bits 1-2 hold.
        if (u8(rdram, h.p + W::kResult) & 0x6) {
            // The sub-state stays 0, so the partner's bits are tested again on the next frame, and
            // 7303 starts on the first frame that finds both clear.
            h.motion(7312, 3);
            return;
        }
        h.motion(7303, 3);
        h.next();
        [[fallthrough]];
    case 1: h.ended(0); break;
    default: break;
    }
}

GAME_FUNC(ovl_d, 8012145C, 0x84) { aligned_action(rdram, ctx, 7306, 2); }

GAME_FUNC(ovl_d, 801216FC, 0x68) {
    const Handler h(rdram, ctx);
    if (h.sub() == 0) {
        h.motion(7920, 3);
        h.next();
    } else if (h.sub() == 1) {
        h.ended(0xA4D);
    }
}

// ---- reversal, timed turn, placed actions ----------------------------------------------------

GAME_FUNC(ovl_d, 8012132C, 0x130) {
    const Handler h(rdram, ctx);
    switch (h.sub()) {
    case 0:
        if (u8(rdram, h.r + W::kResult) & 0x6) {
            h.motion(7311, 3);
            pair_set(rdram, ctx, h.r, 65, h.p, 66);
            // The sub-states are written after pair_set, so these values stand: 1 for this
            // wrestler and 2 for the partner.
            h.set_sub(1);
            put16(rdram, h.p + W::kSubState, 2);
        } else {
            h.motion(s16(rdram, h.p + W::kMotion) + 1, 3);
            put32(rdram, h.r + W::kFlags50, u32(rdram, h.p + W::kFlags50));
            h.next();
        }
        break;
    case 1:
        // Tests for exactly 1, while the other handlers here act at 0 or below. The motion is
        // closed before state 55 is set.
        if (h.countdown() == 1) {
            end_motion(rdram, ctx, h.r);
            h.state(55);
        }
        break;
    case 2:
        if (h.ended(0x200)) {
            // Sets up a press phase: kPress takes the duration and the counter at 0x79 restarts
            // from zero. This happens only when ended reports true.
            put16(rdram, h.r + W::kPress, uint16_t(h.duration(2)));
            put8(rdram, h.r + 0x79, 0);
        }
        break;
    default: break;
    }
}

GAME_FUNC(ovl_d, 801214E0, 0x21C) {
    const Handler h(rdram, ctx);
    const uint32_t r = h.r;
    switch (h.sub()) {
    case 0: {
        h.motion(7215, 3);
        const int32_t quarter = s16(rdram, r + W::kSavedSector) & 3;
        args(ctx, u32(rdram, kQuarterHeadings + 4 * uint32_t(quarter)), u32(rdram, r + W::kFacing));
        GAME_CALL(8013F67C);
        const int32_t d = int32_t(U32(ctx->r2));
        put16(rdram, r + W::kPhase, 0);
        h.next();
        // A fifth of the angle is added on each of five frames. Integer division drops the
        // remainder: a difference of 1024 gives steps of 204, 1020 in all, so the facing ends 4
        // units short.
        put32(rdram, r + W::kTurn, uint32_t(d / 5));
        [[fallthrough]];
    }
    case 1: {
        // The phase was zeroed in sub-state 0, which falls through, so the starting frame is step
        // 1. Steps 1 to 5 turn the wrestler; from 6 on the facing is left alone.
        const int16_t step = int16_t(s16(rdram, r + W::kPhase) + 1);
        put16(rdram, r + W::kPhase, uint16_t(step));
        if (step < 6) {
            args(ctx, u32(rdram, r + W::kFacing), u32(rdram, r + W::kTurn));
            GAME_CALL(8013F500);
            put32(rdram, r + W::kFacing, U32(ctx->r2));
        }
        const bool own_flag = (u8(rdram, r + W::kMeterFlags) & 4) != 0;
        const bool partner_flag = (u8(rdram, h.p + W::kMeterFlags) & 4) != 0;
        // Only one press is judged. Bit 0 of kStateFlags is set before the rule is asked, so a
        // refused press blocks later ones while the bit stays set. On the meter flags, the one
        // combination that shuts the press out is the partner having bit 4 and this wrestler not.
        if (!(u16(rdram, r + W::kFlags5A) & 0x80) && (own_flag || !partner_flag) &&
            !(u16(rdram, r + W::kStateFlags) & 1) && (u16(rdram, h.block + Block::kPressed) & 0xC030)) {
            or16(rdram, r + W::kStateFlags, 1);
            if (rule_applies(rdram, ctx, r, 0, 3)) or16(rdram, r + W::kStateFlags, 2);
        }
        // Checked after the press, so a press on the last frame still counts. Bit 1 of
        // kStateFlags, set when the rule applied, leads to sub-state 3; otherwise sub-state 2
        // follows. State 21 uses its own motion for either result.
        if (h.countdown() <= 0) {
            const bool alt = s16(rdram, r + W::kState) == 21;
            if (u16(rdram, r + W::kStateFlags) & 2) {
                h.motion(alt ? 7217 : 7214, 3);
                h.set_sub(3);
            } else {
                h.motion(alt ? 7216 : 7213, 3);
                h.set_sub(2);
            }
        }
        break;
    }
    case 2:
        if (h.ended(0x24C)) {
            put16(rdram, r + W::kPress, uint16_t(h.duration(4)));
            h.reset_presses();
        }
        break;
    case 3: h.ended(0x45); break;
    default: break;
    }
}

GAME_FUNC(ovl_d, 80121764, 0x2A0) {
    const Handler h(rdram, ctx);
    const uint32_t r = h.r;
    const int32_t side = h.side();
    switch (h.sub()) {
    case 0: {
        // The position is set again on every frame of sub-state 0, but the heading is only
        // returned, so turn_to can bring the facing round over several frames.
        const int32_t heading = h.place(s16(rdram, r + W::kSavedSector), false);
        h.motion(7250 + side, 2);
        if (h.turn_to(heading) == 0) break;
        if (side) {
            h.motion(7253, 2);
            h.set_sub(1);
        } else if (!(u16(rdram, r + W::kFlags5A) & 0x40)) {
            h.motion(7252, 2);
            h.set_sub(1);
        } else {
            // Reached only with the side bit clear and bit 0x40 of kFlags5A set. This branch skips
            // the press phase and ends through sub-state 6.
            h.motion(7260, 2);
            h.set_sub(6);
        }
        break;
    }
    case 1:
        or8(rdram, r + W::kByte6D, 0x1);
        if (h.countdown() <= 0) {
            args(ctx, r, 13);
            GAME_CALL(800FA2D8);
            move_effect(rdram, ctx, r, h.p, r);
            args(ctx, r, uint32_t(-1));
            GAME_CALL(800F92F8);
        }
        break;
    case 2:
        put16(rdram, r + W::kPress, uint16_t(h.duration(2)));
        put8(rdram, r + 0x79, 0);
        h.reset_presses();
        h.set_sub(3);
        [[fallthrough]];
    case 3:
        // Unlike in sub-state 0, the facing is now stored as well, so the looped motion starts
        // exactly on the quarter's heading.
        h.place(s16(rdram, r + W::kSavedSector), true);
        h.motion(7256 + side, 0);
        put8(rdram, r + 0x79, uint8_t(u8(rdram, r + 0x79) + 1));
        h.set_sub(4);
        [[fallthrough]];
    case 4:
        or8(rdram, r + W::kByte6D, 0x5);
        // The match-ending test comes first, so it leaves the hold whatever the presses or the
        // input say.
        if (h.match_ending_held()) {
            h.motion(7258 + side, 2);
            h.set_sub(5);
        } else if (h.presses() != 0) {
            // Non-zero input clears kPress and keeps the wrestler in this sub-state; only with
            // zero input does the closing motion start.
            if (s32(rdram, h.block + Block::kInput) != 0) {
                put16(rdram, r + W::kPress, 0);
            } else {
                h.motion(7258 + side, 0);
                h.set_sub(5);
            }
        }
        break;
    case 5:
        or8(rdram, r + W::kByte6D, 0x3);
        // The float travels in an integer argument register, so its raw bits are passed: 2.0f
        // becomes 0x40000000.
        args(ctx, r, game_code::float_to_bits(2.0f), 0, 2);
        GAME_CALL(8013EAF8);
        h.ended(0);
        break;
    case 6:
        or16(rdram, r + W::kFlagsD, 0x40);
        contact_placement(rdram, ctx, r, 4.0f);
        h.ended(0x200);
        break;
    default: break;
    }
}

GAME_FUNC(ovl_d, 80121A04, 0xA0) {
    const Handler h(rdram, ctx);
    const int32_t quarter = s16(rdram, h.r + W::kSavedSector);
    switch (h.sub()) {
    case 0:
        h.place(quarter, false);
        h.motion(7255, 0);
        // The spot follows the wrestler's side bit, but the heading comes from the side-set table
        // for both sides, so the value place returns is ignored.
        if (h.turn_to(s32(rdram, kHeadingsSideSet + 4 * uint32_t(quarter))) == 1) h.next();
        break;
    case 1: h.ended(0x46); break;
    default: break;
    }
}

GAME_FUNC(ovl_d, 80121AA4, 0x1AC) {
    const Handler h(rdram, ctx);
    const uint32_t r = h.r;
    switch (h.sub()) {
    case 0:
        // The press setup runs once, then falls through sub-states 1 and 2, so placement, motion
        // 7305 and the first press test all happen on the same frame.
        put16(rdram, r + W::kPress, uint16_t(h.duration(7)));
        put8(rdram, r + 0x79, 0);
        h.reset_presses();
        h.next();
        [[fallthrough]];
    case 1: {
        const uint32_t q = uint32_t(s16(rdram, r + W::kSavedSector));
        // Uses the spot table that does not depend on the side bit, and writes the facing at once
        // instead of turning to it. Entries are 8 bytes: quarter 2 reads x at offset 16 and z at
        // 20.
        putf(rdram, r + W::kPosX, f32(rdram, kSpots + 8 * q));
        putf(rdram, r + W::kPosZ, f32(rdram, kSpots + 8 * q + 4));
        put32(rdram, r + W::kFacing, u32(rdram, kHeadingsSideClear + 4 * q));
        h.motion(7305, 0);
        put8(rdram, r + 0x79, uint8_t(u8(rdram, r + 0x79) + 1));
        h.next();
        [[fallthrough]];
    }
    case 2:
        or8(rdram, r + W::kByte6D, 0x8);
        if (h.match_ending_held()) {
            h.motion(7310, 2);
            h.next();
        } else if (h.presses() != 0) {
            // As in func_80121764, non-zero input clears kPress and holds the motion, while zero
            // input moves on to 7310.
            if (s32(rdram, h.block + Block::kInput) != 0) {
                put16(rdram, r + W::kPress, 0);
            } else {
                h.motion(7310, 2);
                h.next();
            }
        }
        break;
    case 3: h.ended(0); break;
    default: break;
    }
}

// a0 = record, a1 = quarter, a2 = store: places the record on the quarter's
// spot for its side; v0 = the quarter's heading, stored when a2 is non-zero.
GAME_FUNC(ovl_d, 80121C50, 0x90) {
    const uint32_t r = arg_of(ctx, 0), q = arg_of(ctx, 1);
    const bool side = (u16(rdram, r + W::kFlagsC) & 1) != 0;
    const uint32_t spot = (side ? kSpotsSideSet : kSpotsSideClear) + 8 * q;
    // Spots are 8 bytes apart and headings 4. With the side bit set and quarter 2, the spot is
    // read at 0x80153550 and the heading at 0x80153C38.
    const uint32_t heading = u32(rdram, (side ? kHeadingsSideSet : kHeadingsSideClear) + 4 * q);
    putf(rdram, r + W::kPosX, f32(rdram, spot));
    putf(rdram, r + W::kPosZ, f32(rdram, spot + 4));
    if (arg_of(ctx, 2) != 0) put32(rdram, r + W::kFacing, heading);
    // The heading is returned even when it is not stored, since func_80121764 places without
    // storing and turns toward this value.
    ctx->r2 = S32(heading);
}
