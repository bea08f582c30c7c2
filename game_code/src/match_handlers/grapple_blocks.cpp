// Grapple building blocks of the match overlay: the two sides' approach
// set-up and steps, the hold time and its countdown with the release, and
// the grappler steering the hold with the pad.
#include "handler_access.hpp"

using namespace game_code::match;
using game_code::float_to_bits;
using namespace game_code::match::flow;

GAME_DECL(800F9538);
GAME_DECL(800F9598);
GAME_DECL(8013EB40);
GAME_DECL(8013B7BC);

namespace {

constexpr uint32_t kSideAngles = 0x80153C10;  // s32 by position code
constexpr uint32_t kPadHeadings = 0x80153C6C; // s32 by pad direction code 1-8
constexpr uint32_t kSideMasksA = 0x80153BA0, kSideMasksB = 0x80153BA8; // u16 by side

// Record fields of the grapple.
constexpr uint32_t kSteps = W::kPhase;      // s16 approach frames done, then hold frames left
constexpr uint32_t kLength = 0x8A;          // s16 approach length in frames
constexpr uint32_t kTarget = 0xA0;          // s32 target heading of the approach
constexpr uint32_t kSteerFrames = 0x88;     // s16
constexpr uint32_t kSideFlags = W::kWordA4; // u32 side flags of the last steering step
constexpr int32_t kNoMotion = -1;

uint32_t status(const uint8_t* rdram, uint32_t r) { return u32(rdram, r + W::kFlags50); }
int32_t heading(const uint8_t* rdram, uint32_t r) { return s32(rdram, r + W::kFacing); }
void turn(uint8_t* rdram, zarnet_context* ctx, uint32_t r, int32_t by) {
    put32(rdram, r + W::kFacing, uint32_t(angle_sum(rdram, ctx, heading(rdram, r), by)));
}
int32_t per_frame_turn(uint8_t* rdram, zarnet_context* ctx, uint32_t r) {
    return angle_difference(rdram, ctx, s32(rdram, r + kTarget), heading(rdram, r)) / s16(rdram, r + kLength);
}
void step_toward(uint8_t* rdram, zarnet_context* ctx, uint32_t r, uint32_t target, int32_t frames) {
    args(ctx, r, target, uint32_t(frames));
    GAME_CALL(800F9538);
}
void onto_body_point(uint8_t* rdram, zarnet_context* ctx, uint32_t r) {
    args(ctx, r);
    GAME_CALL(800F955C);
}
// The area confinement of `first` with `second` carried.
int32_t confine_pair(uint8_t* rdram, zarnet_context* ctx, uint32_t first, uint32_t second, float divisor) {
    Frame frame(ctx, 24);
    put32(rdram, sp(ctx) + 16, 0xFFFFE);
    args(ctx, first, second, 0, float_to_bits(divisor));
    GAME_CALL(8013EB40);
    return int32_t(U32(ctx->r2));
}

} // namespace

// The grappler's approach: its motion, target heading and spot at the
// grabbed wrestler by the status bits, reached over six or ten frames.
GAME_FUNC(ovl_d, 8013B238, 0x2BC) {
    const uint32_t r = arg_of(ctx, 0), p = arg_of(ctx, 1);
    Frame frame(ctx, 72);
    const uint32_t vector = frame.at(0x18), target = frame.at(0x28), base = frame.at(0x38);
    planar_offset(rdram, ctx, r + W::kBody, p + W::kBody, vector);
    put32(rdram, r + kTarget, u32(rdram, vector + 0x0C));
    put16(rdram, r + kLength, 6);
    putf(rdram, vector, 0.0f);
    const uint32_t w = status(rdram, r);
    const bool variant = (w & 0x80) != 0;
    // A status word without an approach bit starts no motion.
    int32_t m = kNoMotion;
    auto distance = [&](float d) { putf(rdram, vector + 8, d); };
    if (w & 0x800) {
        distance(variant ? 53.5f : 73.5f);
        m = variant ? 0x1B5E : 0x1B4D;
    }
    if (w & 0x100) {
        put32(rdram, r + kTarget, uint32_t(heading(rdram, p) + (variant ? 0 : 2048)));
        distance(variant ? 30.0f : 72.1f);
        m = variant ? 0x1B6A : 0x1B63;
    }
    if (w & 0x200) {
        const int16_t side = s16(rdram, p + W::kSector);
        put16(rdram, r + W::kSavedSector, uint16_t(side));
        put16(rdram, p + W::kSavedSector, uint16_t(side));
        put32(rdram, r + kTarget, u32(rdram, kSideAngles + 4 * uint32_t(side)));
        distance(76.0f);
        m = 0x1B6E;
    }
    if (w & 0x400) {
        const int16_t side = s16(rdram, r + W::kSector);
        put16(rdram, r + W::kSavedSector, uint16_t(side));
        put16(rdram, p + W::kSavedSector, uint16_t(side));
        put32(rdram, r + kTarget, uint32_t(heading(rdram, r)));
        m = 0x1B83;
    }
    if (w & 0x80000) {
        distance(80.0f);
        m = 0x1BB1;
        put16(rdram, r + kLength, 10);
    }
    if (w & 0x200000) {
        const bool own = (u32(rdram, param_row(rdram, r) + Param::kOptions) & 4) != 0;
        const bool other = (u32(rdram, param_row(rdram, p) + Param::kOptions) & 4) != 0;
        if (own && (w & 4)) {
            m = other ? 0x1BA4 : 0x1BA2;
        } else {
            m = other ? 0x1BA0 : 0x1B9E;
        }
    }
    if (w & 0x400) {
        putf(rdram, r + W::kStepX, 0.0f);
        putf(rdram, r + W::kStepZ, 0.0f);
    } else {
        uint32_t from = p + W::kBody;
        if (w & 0x200) {
            args(ctx, p, base);
            GAME_CALL(800F9598);
            from = base;
        }
        rotate_point(rdram, ctx, from, vector, s32(rdram, r + kTarget) + 2048, target);
        step_toward(rdram, ctx, r, target, s16(rdram, r + kLength));
        onto_body_point(rdram, ctx, r);
    }
    put32(rdram, r + W::kTurn, uint32_t(per_frame_turn(rdram, ctx, r)));
    if (m != kNoMotion) start_motion(rdram, ctx, r, m, 2);
    put16(rdram, r + kSteps, 0);
}

// The grabbed wrestler's approach, from the grappler's status bits and
// target heading.
GAME_FUNC(ovl_d, 8013B4F4, 0x208) {
    const uint32_t x = arg_of(ctx, 0), r = arg_of(ctx, 1);
    const uint32_t w = status(rdram, r);
    const bool variant = (w & 0x80) != 0;
    const int32_t facing = s32(rdram, r + kTarget) + 2048;
    put16(rdram, x + kLength, 6);
    int32_t m = kNoMotion;
    if (w & 0x800) {
        put32(rdram, x + kTarget, uint32_t(variant ? facing - 2048 : facing));
        m = variant ? 0x1B5F : 0x1B4E;
    }
    if (w & 0x100) {
        put32(rdram, x + kTarget, uint32_t(variant ? facing - 2048 : facing));
        m = variant ? 0x1B6B : 0x1B64;
    }
    if (w & 0x200) {
        put32(rdram, x + kTarget, uint32_t(facing));
        m = 0x1B6F;
        args(ctx, x, x + W::kPosX);
        GAME_CALL(800F9598);
    }
    if (w & 0x400) {
        put32(rdram, x + kTarget, uint32_t(facing));
        m = 0x1B84;
        Frame frame(ctx, 56);
        const uint32_t vector = frame.at(0x18), target = frame.at(0x28);
        putf(rdram, vector, 0.0f);
        putf(rdram, vector + 8, 82.5f);
        rotate_point(rdram, ctx, r + W::kPosX, vector, facing + 2048, target);
        step_toward(rdram, ctx, x, target, 6);
    }
    if (w & 0x80000) {
        put32(rdram, x + kTarget, uint32_t(facing));
        m = 0x1BB2;
        put16(rdram, x + kLength, 10);
    }
    if (w & 0x80C80) onto_body_point(rdram, ctx, x);
    if (w & 0x200000) m = s16(rdram, r + W::kMotion) + 1;
    put32(rdram, x + W::kTurn, uint32_t(per_frame_turn(rdram, ctx, x)));
    if (m != kNoMotion) start_motion(rdram, ctx, x, m, 2);
}

// One approach step of the grappler; v0 = 1 once the approach is done and
// the hold time is set.
GAME_FUNC(ovl_d, 8013B6FC, 0xC0) {
    const uint32_t block = arg_of(ctx, 0);
    const uint32_t r = u32(rdram, block + Block::kRecord), p = u32(rdram, block + Block::kOpponent);
    if (s16(rdram, r + kSteps) < s16(rdram, r + kLength)) {
        move_xz(rdram, ctx, r, r + W::kStepX);
        turn(rdram, ctx, r, s32(rdram, r + W::kTurn));
        if (status(rdram, r) & 0x800) confine_pair(rdram, ctx, r, p, 16.0f);
        put16(rdram, r + kSteps, uint16_t(s16(rdram, r + kSteps) + 1));
        ctx->r2 = 0;
        return;
    }
    put32(rdram, r + W::kFacing, u32(rdram, r + kTarget));
    args(ctx, r, p);
    GAME_CALL(8013B7BC);
    put16(rdram, r + kSteps, uint16_t(U32(ctx->r2)));
    ctx->r2 = 1;
}

// One approach step of the grabbed wrestler (its caller counts the steps).
GAME_FUNC(ovl_d, 8013BBFC, 0x6C) {
    const uint32_t x = arg_of(ctx, 0), r = arg_of(ctx, 1);
    if (s16(rdram, x + kSteps) > s16(rdram, x + kLength)) {
        put32(rdram, x + W::kFacing, u32(rdram, x + kTarget));
        ctx->r2 = 1;
        return;
    }
    if (status(rdram, r) & 0x400) move_xz(rdram, ctx, x, x + W::kStepX);
    turn(rdram, ctx, x, s32(rdram, x + W::kTurn));
    ctx->r2 = 0;
}

// Hold time: short against a boosted wrestler, long with status bit 0x4.
GAME_FUNC(ovl_d, 8013B7BC, 0x34) {
    const uint32_t r = arg_of(ctx, 0), p = arg_of(ctx, 1);
    if (u8(rdram, p + W::kMeterFlags) & 0x0C) {
        ctx->r2 = 90;
    } else {
        ctx->r2 = (status(rdram, r) & 4) ? 210 : 150;
    }
}

// The hold countdown: v0 = 2 when released (the release motion started),
// 1 for input that acts, else 0.
GAME_FUNC(ovl_d, 8013BC68, 0x120) {
    const uint32_t block = arg_of(ctx, 0);
    const uint32_t r = u32(rdram, block + Block::kRecord);
    const uint16_t pressed = u16(rdram, block + Block::kPressed);
    args(ctx, r);
    GAME_CALL(800FB8A8);
    if (U32(ctx->r2) != 0 || (pressed & 0x0010)) put16(rdram, r + kSteps, 0);
    const int16_t left = int16_t(s16(rdram, r + kSteps) - 1);
    put16(rdram, r + kSteps, uint16_t(left));
    const uint32_t w = status(rdram, r);
    if (left < 0) {
        // A status word without an approach bit has no release motion.
        int32_t m = kNoMotion;
        if (w & 0x800) m = (w & 0x80) ? 0x1B60 : 0x1B4F;
        if (w & 0x100) m = (w & 0x80) ? 0x1B6C : 0x1B65;
        if (w & 0x200) m = 0x1B70;
        if (w & 0x400) m = 0x1B85;
        if (m != kNoMotion) start_motion(rdram, ctx, r, m, 1);
        ctx->r2 = 2;
        return;
    }
    if (s32(rdram, block + Block::kInput) != 0 && (w & 3)) {
        put32(rdram, r + W::kFlags50, w | 0x400000);
        ctx->r2 = 1;
        return;
    }
    ctx->r2 = (pressed & 0xC02D) ? 1 : 0;
}

// The grappler steers the hold with the pad once a direction was held for
// more than six frames: a turning walk around the grabbed wrestler, or a
// walk of both along a side; v0 = the side flags of the confinement.
GAME_FUNC(ovl_d, 8013B7F0, 0x40C) {
    const uint32_t block = arg_of(ctx, 0), hold = arg_of(ctx, 1);
    const uint32_t r = u32(rdram, block + Block::kRecord), p = u32(rdram, block + Block::kOpponent);
    const uint16_t pad = u16(rdram, block + Block::kHeld);
    if (!(u16(rdram, r + W::kStateFlags) & 0x0002)) {
        if (!(pad & 0x0F00)) {
            put16(rdram, r + kSteerFrames, 0);
            ctx->r2 = 0;
            return;
        }
        const int16_t n = int16_t(s16(rdram, r + kSteerFrames) + 1);
        put16(rdram, r + kSteerFrames, uint16_t(n));
        if (n <= 6) {
            ctx->r2 = 0;
            return;
        }
        or16(rdram, r + W::kStateFlags, 0x0002);
    }
    const uint32_t w = status(rdram, r);
    Frame frame(ctx, 48);
    const uint32_t vector = frame.at(0x18);
    if (w & 0x800) {
        args(ctx, pad);
        GAME_CALL(80144340);
        const int32_t d = int32_t(U32(ctx->r2));
        float step = 0.0f;
        if (d != 0) {
            // Signed toward the pad's heading.
            const int32_t to = angle_difference(rdram, ctx, s32(rdram, kPadHeadings + 4 * uint32_t(d)), heading(rdram, r));
            const int32_t a = to < 0 ? -to : to;
            if (a >= 228 && a < 1821) {
                const int32_t by = to < 0 ? -45 : 45;
                turn(rdram, ctx, r, by);
                turn(rdram, ctx, p, by);
                put32(rdram, hold + 0x0C, uint32_t(angle_sum(rdram, ctx, s32(rdram, hold + 0x0C), by)));
            } else {
                step = a < 228 ? 2.0f : -2.0f;
            }
        }
        putf(rdram, vector, 0.0f);
        putf(rdram, vector + 8, f32(rdram, hold + 4));
        rotate_point(rdram, ctx, p + W::kPosX, vector, s32(rdram, hold + 0x0C), r + W::kPosX);
        polar(rdram, ctx, heading(rdram, r), step, vector);
        move_xz(rdram, ctx, r, vector);
        move_xz(rdram, ctx, p, vector);
        const int32_t flags = confine_pair(rdram, ctx, r, p, 4.0f);
        put32(rdram, r + kSideFlags, uint32_t(flags));
        ctx->r2 = S32(uint32_t(flags));
        return;
    }
    if (w & 0x600) {
        const bool grabbed_side = (w & 0x200) != 0;
        const uint32_t s = uint32_t(int32_t(s16(rdram, (grabbed_side ? p : r) + W::kSector))) & 3;
        if (s == 0 && u8(rdram, kSetupByte) == 4) {
            ctx->r2 = 0;
            return;
        }
        float dx = 0.0f, dz = 0.0f;
        static constexpr float kAlong[4][2] = {{2.0f, 0.0f}, {0.0f, -2.0f}, {-2.0f, 0.0f}, {0.0f, 2.0f}};
        if (pad & u16(rdram, kSideMasksA + 2 * s)) dx = kAlong[s][0], dz = kAlong[s][1];
        if (pad & u16(rdram, kSideMasksB + 2 * s)) {
            if (s & 1) dz = -kAlong[s][1];
            else dx = -kAlong[s][0];
        }
        putf(rdram, vector, dx);
        putf(rdram, vector + 8, dz);
        move_xz(rdram, ctx, r, vector);
        move_xz(rdram, ctx, p, vector);
        ctx->r2 = S32(uint32_t(grabbed_side ? confine_pair(rdram, ctx, p, r, 4.0f) : confine_pair(rdram, ctx, r, p, 4.0f)));
        return;
    }
    ctx->r2 = 0;
}
