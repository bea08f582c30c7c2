// The paired placement handlers: a wrestler that starts its motion and
// holds itself against the other, with the other gliding beside it in six
// steps; and a wrestler that places itself 90 to one side of the other,
// turns, and raises a ready flag for the other to follow.
#include "exchange_access.hpp"

using namespace game_code::match;
namespace T = game_code::planner::Tables;

GAME_DECL(8013EC30);
GAME_DECL(801437E0);
GAME_DECL(800F9494);
GAME_DECL(800F9538);
GAME_DECL(8014158C);

namespace {

constexpr uint32_t kHoldMask = 0x0008F1FE, kCloseMask = 0x000FFFFE;
constexpr int32_t kGlideSteps = 6;

void to_body(uint8_t* rdram, zarnet_context* ctx, uint32_t r) {
    args(ctx, r);
    GAME_CALL(800F955C);
}

// The path step toward `point` (0: go on along the path); v0.
uint32_t path_step(uint8_t* rdram, zarnet_context* ctx, uint32_t block, uint32_t point, uint32_t mode) {
    args(ctx, block, point, mode);
    GAME_CALL(801437E0);
    return U32(ctx->r2);
}

} // namespace

// Starts the motion and keeps the wrestler placed against the other.
GAME_FUNC(ovl_d, 8010B698, 0xB8) {
    const Exchange h(rdram, ctx);
    switch (h.sub()) {
    case 0:
        to_body(rdram, ctx, h.r);
        h.start((h.move_flags(h.r) & 0x80) ? 8000 : 7965, 2);
        put16(rdram, h.r + W::kPhase, 0);
        h.set_sub(1);
        [[fallthrough]];
    case 1:
        h.add(h.r, W::kPhase, 1);
        h.hold_against(6.0f, kHoldMask);
        h.end_with(0x400);
        break;
    default: break;
    }
}

// The other's motion plus 1, gliding in six steps to the point beside the
// other and turning as it goes.
GAME_FUNC(ovl_d, 8010B750, 0x180) {
    const Exchange h(rdram, ctx);
    const uint32_t S = h.r, O = h.o;
    switch (h.sub()) {
    case 0: {
        Frame frame(ctx, 56);
        const uint32_t offset = frame.at(0x18), target = frame.at(0x28);
        const int32_t heading = s32(rdram, O + W::kFacing);
        const int32_t behind = angle_sum(rdram, ctx, heading, 0x800);
        const bool variant = (h.move_flags(O) & 0x80) != 0;
        putf(rdram, offset, variant ? 5.0f : -5.0f);
        putf(rdram, offset + 8, variant ? 73.5f : 63.5f);
        const int32_t turn_to = variant ? heading : behind;
        rotate_point(rdram, ctx, O + W::kPosX, offset, heading, target);
        args(ctx, S, target, uint32_t(kGlideSteps));
        GAME_CALL(800F9538);
        const int32_t d = angle_difference(rdram, ctx, turn_to, s32(rdram, S + W::kFacing));
        put32(rdram, S + W::kTurn, uint32_t(d / kGlideSteps));
        to_body(rdram, ctx, S);
        h.start(h.after_other(), 2);
        put16(rdram, S + W::kPhase, 0);
        h.set_sub(1);
        [[fallthrough]];
    }
    case 1:
        h.add(S, W::kPhase, 1);
        if (h.count(S, W::kPhase) < kGlideSteps + 1) {
            move_xz(rdram, ctx, S, S + W::kStepX);
            put32(rdram, S + W::kFacing, uint32_t(angle_sum(rdram, ctx, s32(rdram, S + W::kFacing), s32(rdram, S + W::kTurn))));
        }
        h.hold_against(6.0f, kHoldMask);
        break;
    default: break;
    }
}

// Places the wrestler 90 to the side of the other that the block's heading
// is on, turns it a quarter away, then starts the side's motion and raises
// the ready flag.
GAME_FUNC(ovl_d, 8010B8D0, 0x25C) {
    const Exchange h(rdram, ctx);
    const uint32_t S = h.r, O = h.o;
    auto mark = [&] {
        or16(rdram, S + W::kFlagsA, 0x1);
        or16(rdram, S + W::kFlagsC, 0x100);
    };
    switch (h.sub()) {
    case 0:
        mark();
        h.start(motion_of_kind(rdram, ctx, h.block, 0, 0), 3);
        h.set_sub(1);
        break;
    case 1: {
        const int32_t heading = s32(rdram, O + W::kFacing);
        const int32_t d = angle_difference(rdram, ctx, heading, s32(rdram, h.block + Block::kHeading));
        float x = 90.0f;
        int32_t side = 1, turn = -1024;
        if (d < 0) x = -90.0f, side = 0, turn = 1024;
        float z = -5.0f;
        if (u16(rdram, O + W::kFlagsC) & 0x1) z = 5.0f, side += 2;
        put16(rdram, S + X::kCount, uint16_t(side));
        Frame frame(ctx, 56);
        const uint32_t offset = frame.at(0x18), point = frame.at(0x28);
        putf(rdram, offset, x);
        putf(rdram, offset + 8, z);
        rotate_point(rdram, ctx, O + W::kBody, offset, heading, point);
        path_step(rdram, ctx, h.block, point, 0);
        put32(rdram, S + X::kTarget, uint32_t(angle_sum(rdram, ctx, heading, turn)));
        h.set_sub(2);
        [[fallthrough]];
    }
    case 2: {
        mark();
        {
            Frame frame(ctx, 24);
            put32(rdram, frame.at(16), 2);
            args(ctx, S, O, game_code::float_to_bits(2.0f), S + W::kPathP0);
            GAME_CALL(8013EC30);
        }
        const uint32_t placed = path_step(rdram, ctx, h.block, 0, 1);
        args(ctx, S, u32(rdram, S + X::kTarget), 56, 0);
        GAME_CALL(800F9494);
        const uint32_t turned = U32(ctx->r2);
        if (placed + turned == 2) {
            h.start(u16(rdram, T::kSideMotions + 2 * uint32_t(h.count(S, X::kCount))), 2);
            h.set_flags(S, 0x1);
            h.set_sub(3);
        }
        break;
    }
    case 3:
        h.hold_against(4.0f, kCloseMask);
        h.end_with(0x400);
        break;
    default: break;
    }
}

// Waits for the other's ready flag, then follows the other's motion.
GAME_FUNC(ovl_d, 8010BB2C, 0xD4) {
    const Exchange h(rdram, ctx);
    or16(rdram, h.r + W::kFlagsA, 0x201);
    switch (h.sub()) {
    case 0:
        args(ctx, h.r);
        GAME_CALL(8014158C);
        h.set_sub(1);
        [[fallthrough]];
    case 1:
        if (h.flags(h.o) & 0x1) {
            h.start(h.after_other(), 6);
            h.set_sub(2);
        }
        break;
    case 2: h.hold_against(4.0f, kCloseMask); break;
    default: break;
    }
}
