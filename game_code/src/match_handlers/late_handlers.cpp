// The late wrestler state handlers of the match overlay's first half: two
// turns back into play with their catch, a side walk along the rope, a rope
// drift under the pad, a thrown-object move with its held slot, and an empty
// one; their motion choice and end of turn; the facing-and-edge placement,
// the meter refill and the state switch on a pad direction that the common
// handler runs with the high half of the placement result.
#include "handler_access.hpp"

using namespace game_code::match;

GAME_DECL(800F937C);
GAME_DECL(800F9494);
GAME_DECL(800F9598);
GAME_DECL(800F92F8);
GAME_DECL(800FA04C);
GAME_DECL(800FB8A8);
GAME_DECL(800FBEF8);
GAME_DECL(8013E40C);
GAME_DECL(8013EAF8);
GAME_DECL(8013F6E0);
GAME_DECL(80142D40);
GAME_DECL(80144304);
GAME_DECL(80144340);
GAME_DECL(80145840);
GAME_DECL(80146C28);
GAME_DECL(80148610);
GAME_DECL(801505D8);
GAME_DECL(801509CC);
GAME_DECL(80150084);
GAME_DECL(80150130);

namespace {

constexpr uint32_t kFacings2 = 0x80153C20;     // s32 by sector
constexpr uint32_t kPadCodeMasks = 0x80153C8E; // u16 by 8-way pad code 0-8
constexpr uint32_t kDriftRight = 0x801586A8, kDriftLeft = 0x801586B0; // x limits (doubles)
constexpr uint32_t kApronZ = 0x80158710;                              // z limit (double)

struct Late : StateHandler {
    uint32_t b;

    Late(uint8_t* rd, zarnet_context* c) : StateHandler(rd, c), b(u32(rd, block + Block::kOpponent)) {}

    uint16_t flags() const { return u16(rdram, r + W::kFlagsA); }
    uint16_t held() const { return u16(rdram, block + Block::kHeld); }
    void keep(float margin) const { contact_placement(rdram, ctx, r, margin); }
    void confine(float step) const {
        args(ctx, r, game_code::float_to_bits(step), 0, 0xFFFFE);
        GAME_CALL(8013EAF8);
    }
    bool locked() const {
        GAME_CALL(800FB8A8);
        return U32(ctx->r2) != 0;
    }
    bool gate() const {
        args(ctx, r);
        GAME_CALL(80148610);
        return U32(ctx->r2) != 0;
    }
    int32_t chosen_motion() const {
        args(ctx, r);
        GAME_CALL(80150130);
        return int32_t(U32(ctx->r2));
    }
    // The turn per frame toward the opponent over the motion just started;
    // a motion of no frames turns nothing.
    void plan_turn() const {
        motion(7539, 1);
        const int32_t d = angle_difference(rdram, ctx, s32(rdram, block + Block::kHeading), s32(rdram, r + W::kFacing));
        const int32_t frames = u8(rdram, r + W::kFrameCount);
        put32(rdram, r + W::kTurn, uint32_t(frames == 0 ? 0 : d / frames));
        next();
    }
    void turn() const {
        put32(rdram, r + W::kFacing,
              uint32_t(angle_sum(rdram, ctx, s32(rdram, r + W::kFacing), s32(rdram, r + W::kTurn))));
    }
    bool catch_opponent() const;
};

// A grab of an opponent that may be grabbed within reach, by A or by C left
// with a direction.
bool Late::catch_opponent() const {
    uint16_t p = held();
    if (!((p & 0x8000) || ((p & 0x2) && (p & 0x0F00)))) return false;
    const uint16_t them = u16(rdram, b + W::kFlagsA);
    if ((them & 0x201) != 0x200 || !(them & flags() & 0x68)) return false;
    {
        Frame frame(ctx, 24);
        put32(rdram, frame.at(16), 0);
        args(ctx, r, b, game_code::float_to_bits(100.0f), 0);
        GAME_CALL(800F937C);
    }
    if (U32(ctx->r2) == 0) return false;
    if ((u8(rdram, r + W::kControl) & 1) && !(p & 0x2)) return false;
    if (u8(rdram, r + W::kControl) & 1) p &= 0x7FFF;
    and16(rdram, r + W::kFlagsC, uint16_t(~0x8));
    pair_set(rdram, ctx, r, 73, b, 74);
    uint8_t panel = (p & 0x8000) ? 0 : 0x20;
    if ((p & 0xC000) == 0xC000 && (u8(rdram, r + W::kMeterFlags) & 0x4)) panel |= 0x10;
    put8(rdram, r + W::kPanel, panel);
    or16(rdram, r + W::kFlagsC, 0x8);
    return true;
}

} // namespace

// ---- helpers ---------------------------------------------------------------------------------

// The placement onto the body point, facing the sector's way, at the ring
// edge of that sector.
GAME_FUNC(ovl_d, 8014F9D8, 0x9C) {
    const uint32_t r = U32(ctx->r4);
    and16(rdram, r + W::kFlagsB, uint16_t(~0x1));
    const int32_t k = sector_of(rdram, ctx, r + W::kBody);
    put16(rdram, r + W::kSector, uint16_t(k));
    put32(rdram, r + W::kFacing, u32(rdram, kFacings2 + 4 * uint32_t(k)));
    put32(rdram, r + W::kPosX, u32(rdram, r + W::kBody));
    put32(rdram, r + W::kPosZ, u32(rdram, r + W::kBody + 8));
    args(ctx, r, r + W::kPosX);
    GAME_CALL(800F9598);
    ctx->r2 = 1;
}

// With flag bit 0x2000: a spent boost gives the meter back at 50.
GAME_FUNC(ovl_d, 8014F8E4, 0x2C) {
    const uint32_t r = U32(ctx->r4);
    if (!(U32(ctx->r5) & 0x2000) || !(u8(rdram, r + W::kMeterFlags) & 0x4)) return;
    and8(rdram, r + W::kMeterFlags, uint8_t(~0x4));
    put16(rdram, r + W::kMeter, 50);
}

// The motion of a turn back into play by the ring side, the carried object
// and, in state 82, the last value change; v0 = the motion, v1 = its
// variant 0-3.
GAME_FUNC(ovl_d, 80150130, 0x100) {
    const uint32_t r = U32(ctx->r4);
    const bool c = (u16(rdram, r + W::kFlagsA) & 0x400) != 0, b = (u16(rdram, r + W::kFlagsC) & 0x1) != 0;
    const int32_t base = c ? (b ? 7644 : 7619) : (b ? 7545 : 7535);
    int32_t variant = 0, motion = base;
    if (u8(rdram, r + W::kMeterFlags) & 0x4) {
        if (!c) motion = b ? 7566 : 7565;
    } else if (s16(rdram, r + W::kState) == 82) {
        const int16_t g = s16(rdram, r + W::kChangeSize), h = s16(rdram, r + W::kValue);
        if (g >= 30) variant = c ? 2 : 3;
        else if (g >= 22) variant = 2;
        else if (h < 64) variant = 2;
        else if (h < 128) variant = 1;
        else variant = (g >= 15) ? 1 : 0;
        motion = base + variant;
    }
    ctx->r2 = S32(motion);
    ctx->r3 = S32(variant);
}

// The end of a turn back into play: a strike (34) or a grab (83) for a
// wrestler still free to act, else state 51.
GAME_FUNC(ovl_d, 80150084, 0xAC) {
    const Late h(rdram, ctx);
    and16(rdram, h.r + W::kFlagsC, uint16_t(~0x80));
    end_motion(rdram, ctx, h.r);
    if (h.gate() || (h.flags() & 0x20)) {
        if (h.held() & 0x4000) return h.state(34), h.set_sub(1);
        if (h.held() & 0x8000) return h.state(83), h.set_sub(1);
    }
    h.state(51);
}

// The switch to state 147 on a pad direction along the rope (a1 = the high
// half of the placement result); v0 = 1 when it switched.
GAME_FUNC(ovl_d, 80150F8C, 0x1BC) {
    const Late h(rdram, ctx);
    const uint16_t p = uint16_t(U32(ctx->r5));
    ctx->r2 = 0;
    const uint16_t a = h.flags();
    if (!(a & 0x60)) return;
    if (a & 0x40) {
        if (!(double(f32(rdram, h.r + W::kPosZ)) >= f64(rdram, kApronZ)) || (p & 0x800)) return;
    } else if ((p & 0x2800) == 0x2800) {
        return;
    }
    if ((p & 0x108) == 0x108 || (p & 0x202) == 0x202) return;
    args(ctx, p);
    GAME_CALL(80144340);
    const uint16_t mask = u16(rdram, kPadCodeMasks + 2 * U32(ctx->r2));
    const int16_t st = s16(rdram, h.r + W::kState);
    const uint16_t pressed = u16(rdram, h.block + Block::kPressed);
    const bool accept = (st == 1 && (pressed & 0x8) && (h.held() & p & mask)) ||
                        (st == 3 && (h.held() & 0x8) && (p & mask));
    if (!accept) return void(ctx->r2 = 0);
    args(ctx, p);
    GAME_CALL(80144304);
    put16(rdram, h.r + W::kSavedSector, uint16_t(U32(ctx->r2)));
    h.state(147);
    const int16_t d = s16(rdram, h.r + W::kSavedSector);
    if ((d == 1 || d == 3) && (p & 0x2000)) put16(rdram, h.r + W::kSavedSector, uint16_t(0x2000 | d));
    if (h.flags() & 0x40) or16(rdram, h.r + W::kStateFlags, 0x1);
    ctx->r2 = 1;
}

// ---- handlers ----------------------------------------------------------------------------------

// A turn back into play with the catch of a grabbable opponent.
GAME_FUNC(ovl_d, 8014FAD4, 0x2DC) {
    const Late h(rdram, ctx);
    h.keep(4.0f);
    h.confine(2.0f);
    switch (h.sub()) {
    case 0:
        h.motion(h.chosen_motion(), 6);
        h.next();
        break;
    case 1:
        if (h.countdown() == 1) {
            end_motion(rdram, ctx, h.r);
            h.motion(7570, 1);
            h.set_sub(3);
        }
        break;
    case 2:
        h.set_sub(3);
        [[fallthrough]];
    case 3:
        if (!h.locked()) {
            if (h.catch_opponent()) break;
            if (s32(rdram, h.block + Block::kInput) != 0) {
                h.state(27);
                h.set_sub(2);
                break;
            }
        }
        h.plan_turn();
        break;
    case 4:
        h.turn();
        h.ended(0);
        break;
    default: break;
    }
}

// A turn back into play that may wait with R held for a strike or grab.
GAME_FUNC(ovl_d, 8014FDB0, 0x2D4) {
    const Late h(rdram, ctx);
    h.confine(2.0f);
    const uint32_t count = h.r + W::kPhase;
    switch (h.sub()) {
    case 0:
        h.motion(h.chosen_motion(), 6);
        put16(rdram, count, 60);
        h.next();
        [[fallthrough]];
    case 1:
        h.keep(8.0f);
        or16(rdram, h.r + W::kFlagsC, 0x6000);
        if (h.countdown() > 0) break;
        end_motion(rdram, ctx, h.r);
        if (!h.locked() && (h.held() & 0x10) && (h.gate() || (h.flags() & 0x20))) {
            h.motion(7570, 1);
            h.next();
        } else {
            args(ctx, h.r, 3);
            GAME_CALL(800F92F8);
        }
        break;
    case 2: {
        args(ctx, h.r);
        GAME_CALL(800FBEF8);
        args(ctx, h.r, u16(rdram, h.block + Block::kPressed));
        GAME_CALL(800FA04C);
        args(ctx, h.r, u32(rdram, h.block + Block::kHeading), 113, 0x200);
        GAME_CALL(800F9494);
        if (s32(rdram, h.block + Block::kInput) != 0) {
            h.state(27);
            h.set_sub(2);
        } else if ((h.held() & 0x20) && !(u8(rdram, h.r + W::kControl) & 1)) {
            h.motion(7571, 1);
            h.set_sub(5);
        } else {
            const int16_t left = int16_t(s16(rdram, count) - 1);
            put16(rdram, count, uint16_t(left));
            if ((h.held() & 0x10) && left >= 0) {
                if (!h.gate() && (h.flags() & 0x8)) {
                    h.next();
                } else if (h.held() & 0x8000) {
                    h.state(83);
                    h.set_sub(7);
                } else if (h.held() & 0x4000) {
                    h.state(37);
                }
            } else {
                h.next();
            }
        }
        break;
    }
    case 3: h.plan_turn(); break;
    case 4:
        h.turn();
        [[fallthrough]];
    case 5:
        h.keep(4.0f);
        if (h.countdown() <= 0) {
            args(ctx, h.block);
            GAME_CALL(80150084);
        }
        break;
    default: break;
    }
}

GAME_FUNC(ovl_d, 80150230, 0x8) {}

// A side walk along the rope toward the opponent's side; it ends on passing
// the wrestler in contact or at the end of its glide.
GAME_FUNC(ovl_d, 80150238, 0x17C) {
    const Late h(rdram, ctx);
    if (h.sub() == 0) {
        put16(rdram, h.r + W::kFlagsA, uint16_t((h.flags() & 0xFF87) | 0x10));
        args(ctx, h.r, h.b, 0);
        GAME_CALL(80145840);
        h.motion(motion_of_kind(rdram, ctx, h.block, 0, 0), 2);
        h.next();
    }
    if (h.sub() != 0 && h.sub() != 1) return;
    or16(rdram, h.r + W::kFlagsA, 0x1);
    const int32_t e = contact_placement(rdram, ctx, h.r, 4.0f);
    if (e != -1) {
        const float x = f32(rdram, h.r + W::kPosX), other = f32(rdram, record_of(e) + W::kPosX);
        if ((x < 0.0f && x > other) || (x >= 0.0f && other > x)) h.state(1);
    }
    args(ctx, h.r, 0);
    GAME_CALL(80146C28);
    if (U32(ctx->r2) != 0) h.state(1);
}

// A drift along the rope line under the pad, facing the opponent; it ends
// past the side limit.
GAME_FUNC(ovl_d, 801503B4, 0x1CC) {
    const Late h(rdram, ctx);
    if (h.sub() == 0) {
        put16(rdram, h.r + W::kFlagsA, uint16_t((h.flags() & 0xFF87) | 0x40));
        h.next();
    }
    if (h.sub() != 0 && h.sub() != 1) return;
    or16(rdram, h.r + W::kFlagsA, 0x1);
    args(ctx, h.r, u32(rdram, h.block + Block::kHeading), 341, 0x200);
    GAME_CALL(800F9494);
    Frame frame(ctx, 56);
    const uint32_t speeds = frame.at(0x18), v = frame.at(0x28);
    args(ctx, h.r, speeds, 0);
    GAME_CALL(80142D40);
    const float s1 = f32(rdram, speeds), s2 = f32(rdram, speeds + 8);
    const float mine = f32(rdram, h.r + W::kBody), theirs = f32(rdram, h.b + W::kBody);
    const bool right = (u16(rdram, h.r + W::kFlagsC) & 0x4) != 0;
    const float vx = right ? (theirs > mine ? s1 : s2) : (mine > theirs ? -s1 : -s2);
    ctx->f12.fl = vx;
    ctx->f14.fl = 0.0f;
    GAME_CALL(8013F6E0);
    const int32_t a = int32_t(U32(ctx->r2));
    putf(rdram, v, vx);
    putf(rdram, v + 4, 0.0f);
    putf(rdram, v + 8, 0.0f);
    move_xyz(rdram, ctx, h.r, v);
    h.motion(motion_of_kind(rdram, ctx, h.block, 0, a), 3);
    const double g = double(f32(rdram, h.r + W::kPosX));
    if ((right && g > f64(rdram, kDriftRight)) || (!right && f64(rdram, kDriftLeft) > g)) {
        args(ctx, h.r, 1);
        GAME_CALL(800F8EE0);
    }
}

// A move with the held object: launch, glide, a landing motion by the slot
// it holds, then state 1.
GAME_FUNC(ovl_d, 8015134C, 0x208) {
    const Late h(rdram, ctx);
    const bool high = (h.flags() & 0x40) != 0;
    switch (h.sub()) {
    case 0:
        or16(rdram, h.r + W::kFlagsA, 0x1);
        args(ctx, h.r);
        GAME_CALL(801509CC);
        h.motion(motion_of_kind(rdram, ctx, h.block, 1, 0), 2);
        args(ctx, h.r, 0, 0);
        GAME_CALL(80145840);
        h.next();
        [[fallthrough]];
    case 1:
        or16(rdram, h.r + W::kFlagsA, 0x1);
        args(ctx, h.r, 0);
        GAME_CALL(80146C28);
        if (U32(ctx->r2) == 0) break;
        h.motion(high ? 8251 : 7773, 2);
        if (u8(rdram, param_row(rdram, h.r) + 0x06) != 0 && rule_applies(rdram, ctx, h.r, 0, 11)) {
            args(ctx, h.r, 1);
            GAME_CALL(801505D8);
        }
        h.next();
        break;
    case 2: {
        if (h.countdown() > 0) break;
        const uint8_t object = u8(rdram, h.r + W::kObject);
        int32_t m = high ? 8254 : 7774;
        if (object & 0x1) {
            const uint32_t slot = kEffectSlots + kEffectSlotSize * u32(rdram, h.r + W::kEffectSlot);
            put32(rdram, slot + 4, u32(rdram, slot));
            m = (object & 0x2) ? (high ? 8252 : 7776) : (high ? 8253 : 7775);
        }
        h.motion(m, 1);
        h.next();
        break;
    }
    case 3:
        if (h.countdown() <= 0) {
            end_motion(rdram, ctx, h.r);
            h.state(1);
        }
        break;
    default: break;
    }
}
