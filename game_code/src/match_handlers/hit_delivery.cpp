// The hit-delivery handler of the match overlay: a motion of a family chosen
// by the move flags, the side group and a one-in-five chance, followed with
// the body kept inside its area and against the opponent; at its end the hit
// goes to the opponent and the follow-up state is set.
#include <cmath>

#include "game_code/ovl_d_frames.hpp"
#include "handler_access.hpp"

using namespace game_code::match;
using namespace game_code::match::flow;

GAME_DECL(800F9598);
GAME_DECL(8013E460);
GAME_DECL(8013070C);
GAME_DECL(800FB838);
GAME_DECL(80145840);
GAME_DECL(80146C28);

namespace {

constexpr uint32_t kSideHeadings = 0x80153C20; // s32 by direction code
constexpr uint32_t kFarLimitPassed = 0x80157320; // doubles: limits of |x| for the far motions
constexpr uint32_t kFarLimitFailed = 0x80157328;
constexpr uint16_t kGroup = 0x78;

struct Delivery : StateHandler {
    uint32_t p;

    Delivery(uint8_t* rd, zarnet_context* c) : StateHandler(rd, c), p(u32(rd, block + Block::kOpponent)) {}
    Delivery(uint8_t* rd, zarnet_context* c, uint32_t b) : StateHandler(rd, c, b), p(u32(rd, block + Block::kOpponent)) {}

    uint16_t flags() const { return u16(rdram, r + W::kFlagsA); }
    void set_group(uint16_t value) const { put16(rdram, r + W::kFlagsA, uint16_t((flags() & ~kGroup) | value)); }
    void confine(float step, uint32_t sides) const {
        args(ctx, r, game_code::float_to_bits(step), sides, 0xFFFFE);
        GAME_CALL(8013EAF8);
    }
    void glide() const {
        args(ctx, r, 0);
        GAME_CALL(80146C28);
    }
    void select_common(int32_t entry) const {
        args(ctx, r, uint32_t(entry));
        GAME_CALL(800FA2D8);
    }
    void hit_result() const {
        args(ctx, r, p, 0);
        GAME_CALL(80125B08);
        put16(rdram, r + W::kPhase, uint16_t(U32(ctx->r2)));
        args(ctx, r, 0, 0);
        GAME_CALL_IN(80144020, ovl_d);
    }
    int32_t choose() const;
    void follow() const;
    void near_confine(uint16_t value, uint32_t sides) const;
    void contact_motion() const;
    void motion_end() const;
};

int32_t Delivery::choose() const {
    const uint32_t w = u32(rdram, r + W::kFlags4C);
    if (flags() & 0x10) {
        set_group(0x20);
        put32(rdram, r + W::kFacing, u32(rdram, kSideHeadings + 4 * uint32_t(int32_t(s16(rdram, r + W::kSector)))));
        args(ctx, r, r + W::kPosX);
        GAME_CALL(800F9598);
        return (w & 0x1000) ? 0x1FE9 : (w & 0x400) ? 0x1FE6 : 0x1FE7;
    }
    args(ctx, r, 0, 0);
    GAME_CALL(80145840);
    const bool passed = chance(rdram, ctx, 200);
    const bool strong = (w & 0x800000) != 0;
    if ((flags() & 0x08) == 0) {
        set_group(0x08);
        return passed ? (strong ? 0x2035 : 0x2036) : (strong ? 0x2039 : 0x203A);
    }
    const double limit = f64(rdram, passed ? kFarLimitPassed : kFarLimitFailed);
    const bool far = u8(rdram, kSetupByte) == 4 && s16(rdram, r + W::kSavedSector) == 0 &&
                     std::fabs(double(f32(rdram, r + W::kBody))) < limit;
    if (far) {
        set_group(0x40);
        return passed ? (strong ? 0x2033 : 0x2034) : (strong ? 0x2037 : 0x2038);
    }
    set_group(passed ? 0x20 : 0x10);
    return passed ? (strong ? 0x1D6A : 0x1D6C) : (strong ? 0x1D6D : 0x1D6E);
}

void Delivery::follow() const {
    const int32_t m = s16(rdram, r + W::kMotion);
    const uint32_t sides = (u16(rdram, r + W::kSavedSector) & 1) ? 0xC00u : 0x300u;
    switch (m) {
    case 0x2035: case 0x2036: case 0x2039: case 0x203A: case 0x1D6A: case 0x1D6C: case 0x1D6D: case 0x1D6E:
        glide();
        near_confine(flags(), sides);
        break;
    case 0x2033: case 0x2034: case 0x2037: case 0x2038:
        glide();
        confine(4.0f, 0x300);
        break;
    case 0x1FE6: case 0x1FE7: case 0x1FE9: contact_motion(); break;
    default: break;
    }
}

// The near motions' confinement with +0x5C bit 3 set for its length; `value`
// is the +0x5C value before.
void Delivery::near_confine(uint16_t value, uint32_t sides) const {
    put16(rdram, r + W::kFlagsA, uint16_t(value | 0x08));
    confine(2.0f, sides);
    and16(rdram, r + W::kFlagsA, uint16_t(~0x08));
}

void Delivery::contact_motion() const {
    if (u8(rdram, kSetupByte) == 4 && s16(rdram, r + W::kSector) == 0) {
        or16(rdram, r + W::kFlagsC, 0x6000);
        args(ctx, r, 0x300, game_code::float_to_bits(8.0f));
        GAME_CALL(8013E460);
        confine(4.0f, 0x300);
    } else if (s16(rdram, r + W::kFrame) >= 22) {
        or16(rdram, r + W::kFlagsC, 0x6000);
        contact_placement(rdram, ctx, r, 8.0f);
        confine(2.0f, 0x300);
    }
}

// The end of the motion step: once the motion is over, the hit and the
// follow-up.
void Delivery::motion_end() const {
    if (running()) return;
    end_motion(rdram, ctx, r);
    if (flags() & 0x10) {
        select_common(0x12);
        move_effect(rdram, ctx, r, p, r);
        state(51);
        hit_result();
        return;
    }
    const int32_t m = s16(rdram, r + W::kMotion);
    select_common(m == 0x1FE6 ? 0x21 : m == 0x1FE7 ? 0x22 : 0x11);
    move_effect(rdram, ctx, r, p, r);
    args(ctx, r);
    GAME_CALL(8013070C);
    bool weak = int32_t(U32(ctx->r2)) < 25;
    if (weak) {
        args(ctx, r);
        GAME_CALL(800FB838);
        weak = U32(ctx->r2) != 0;
    }
    if (weak) {
        args(ctx, r);
        GAME_CALL(801414A0);
        motion((u16(rdram, r + W::kFlagsC) & 1) ? 0x1D8A : 0x1D89, 1);
        set_sub(2);
    } else {
        args(ctx, r);
        GAME_CALL(800FB3D4);
    }
}

} // namespace

GAME_FUNC(ovl_d, 80131840, 0x614) {
    const Delivery h(rdram, ctx);
    switch (h.sub()) {
    case 0:
        h.motion(h.choose(), 2);
        h.set_sub(1);
        break;
    case 1:
        h.follow();
        h.motion_end();
        break;
    case 2:
        or16(rdram, h.r + W::kFlagsC, 0x6000);
        contact_placement(rdram, ctx, h.r, 8.0f);
        h.confine(2.0f, 0);
        if (h.ended(0x200)) h.hit_result();
        break;
    default: break;
    }
}

namespace delivery_frame = game_code::ovl_d_frames::delivery;

// The motion step from the contact motions' case on (s0 = the block).
GAME_FUNC_IN(ovl_d, 80131BCC, 0x288) {
    const Delivery h(rdram, ctx, U32(ctx->r16));
    h.contact_motion();
    h.motion_end();
    close_saved_frame(rdram, ctx, delivery_frame::kSize, delivery_frame::kS0, delivery_frame::kSaved, delivery_frame::kRa);
}

// The motion step from the near motions' confinement on: v0 = the record's
// +0x5C, a2 = the side mask, s0 = the block.
GAME_FUNC_IN(ovl_d, 80131C78, 0x1DC) {
    const Delivery h(rdram, ctx, U32(ctx->r16));
    h.near_confine(uint16_t(U32(ctx->r2)), U32(ctx->r6));
    h.motion_end();
    close_saved_frame(rdram, ctx, delivery_frame::kSize, delivery_frame::kS0, delivery_frame::kSaved, delivery_frame::kRa);
}
