// Partner exchange of the match overlay: in partner mode one wrestler of a
// pair is active and the other waits; the tests of when they may exchange,
// the start of both exchange states, the move of the active flag with the
// new opponents, the opponent follow-up by the partner's state, the mark of
// a wrestler waiting for the active one, and the three exchange handlers.
#include "handler_access.hpp"

using namespace game_code::match;

GAME_DECL(800F9494);
GAME_DECL(800F9598);
GAME_DECL(80145840);
GAME_DECL(80146C28);
GAME_DECL(80148884);
GAME_DECL(80148A94);
GAME_DECL(80148DB8);
GAME_DECL(80148E00);
GAME_DECL(801492D0);
GAME_DECL(801509CC);

namespace {

// Exchange-area limits (doubles).
constexpr uint32_t kAreaSet = 0x80157ED8, kAreaClear = 0x80157EE0;
constexpr uint32_t kCornerX = 0x80157EE8, kCornerZ = 0x80157EF0, kNear = 0x80157EF8;
constexpr uint32_t kSideMasks = 0x80153C50;                        // u16 by sector
constexpr uint32_t kTagMaskSet = 0x80153C60, kTagMaskClear = 0x80153C64; // u16 by +0x6A bit 4
constexpr uint32_t kFacings2 = 0x80153C20, kFacings4 = 0x80153C40;  // s32 by sector
constexpr uint32_t kByte6B = 0x6B, kWord96 = 0x96;

bool option_on(const uint8_t* rdram) { return (u32(rdram, kOptionWord) & 0x200) != 0; }
bool off(const uint8_t* rdram) { return (u32(rdram, kRuleWord) & 0x40) != 0; }
bool active(const uint8_t* rdram, uint32_t r) { return (u8(rdram, r + W::kControl) & 0x8) != 0; }
bool side_bit(const uint8_t* rdram, uint32_t r) { return (u8(rdram, r + W::kControl) & 0x10) != 0; }
bool has_partner(const uint8_t* rdram, uint32_t r) { return s32(rdram, r + W::kPartner) != s16(rdram, r + W::kIndex); }
uint32_t partner_of(const uint8_t* rdram, uint32_t r) { return record_of(s32(rdram, r + W::kPartner)); }
bool in_use(const uint8_t* rdram, int32_t i) { return s16(rdram, record_of(i) + W::kSlot) != -1; }

bool in_area(uint8_t* rdram, zarnet_context* ctx, uint32_t r) {
    args(ctx, r);
    GAME_CALL(80148A94);
    return U32(ctx->r2) != 0;
}
bool near(uint8_t* rdram, zarnet_context* ctx, uint32_t a, uint32_t b) {
    args(ctx, a, b);
    GAME_CALL(80148DB8);
    return U32(ctx->r2) != 0;
}
void start_exchange(uint8_t* rdram, zarnet_context* ctx, uint32_t r, uint32_t p, int32_t flag) {
    args(ctx, r, p, uint32_t(flag));
    GAME_CALL(80148E00);
}

// |facing table 4[saved sector] - facing|, wrapped.
int32_t off_facing(uint8_t* rdram, zarnet_context* ctx, uint32_t r) {
    const int32_t t = s32(rdram, kFacings4 + 4 * uint32_t(int32_t(s16(rdram, r + W::kSavedSector))));
    const int32_t d = angle_difference(rdram, ctx, t, s32(rdram, r + W::kFacing));
    return d < 0 ? -d : d;
}

} // namespace

// Whether the wrestler stands in its exchange area.
GAME_FUNC(ovl_d, 80148A94, 0x140) {
    const uint32_t r = U32(ctx->r4);
    const uint16_t a = u16(rdram, r + W::kFlagsA);
    const bool side = side_bit(rdram, r);
    const double x = double(f32(rdram, r + W::kPosX)), z = double(f32(rdram, r + W::kPosZ));
    bool in = false;
    if ((a & 0x8) && s16(rdram, r + W::kState) == 10 && s16(rdram, r + W::kSavedSector) == (side ? 0 : 2)) in = true;
    if (!in && (a & 0x10)) {
        in = side ? (x > f64(rdram, kAreaSet) && z > f64(rdram, kAreaSet))
                  : (x < f64(rdram, kAreaClear) && z < f64(rdram, kAreaClear));
    }
    if (!in && (a & 0x40) && side) in = x > f64(rdram, kCornerX) && z < f64(rdram, kCornerZ);
    ctx->r2 = in ? 1 : 0;
}

// Whether two wrestlers' body points are near enough to exchange.
GAME_FUNC(ovl_d, 80148DB8, 0x48) {
    Frame frame(ctx, 24);
    const float d = planar_offset(rdram, ctx, U32(ctx->r4) + W::kBody, U32(ctx->r5) + W::kBody, 0);
    ctx->r2 = double(d) < f64(rdram, kNear) ? 1 : 0;
}

// Both wrestlers into their exchange states (149 for the waiting one, 150
// for the active one); a2 != 0 starts both at sub-state 2.
GAME_FUNC(ovl_d, 80148E00, 0xA4) {
    const uint32_t r = U32(ctx->r4), p = U32(ctx->r5);
    const bool flag = U32(ctx->r6) != 0;
    const bool act = active(rdram, r);
    args(ctx, r, act ? 150 : 149);
    GAME_CALL(800F8EE0);
    or16(rdram, r + W::kFlagsA, 0x1);
    args(ctx, p, act ? 149 : 150);
    GAME_CALL(800F8EE0);
    or16(rdram, p + W::kFlagsA, 0x1);
    or16(rdram, p + W::kFlagsB, 0x2);
    if (flag) {
        put16(rdram, r + W::kSubState, 2);
        put16(rdram, p + W::kSubState, 2);
    }
}

// The exchange check of the stepped wrestler; v0 = 1 when it started one.
GAME_FUNC(ovl_d, 80148BD4, 0x22C) {
    const uint32_t block = U32(ctx->r4), r = u32(rdram, block + Block::kRecord);
    ctx->r2 = 0;
    if (!option_on(rdram) || off(rdram) || !has_partner(rdram, r)) return;
    const uint32_t p = partner_of(rdram, r);
    const uint16_t held = u16(rdram, block + Block::kHeld);
    if ((u16(rdram, r + W::kFlagsA) & 0x8) && active(rdram, r) && in_area(rdram, ctx, p) && near(rdram, ctx, r, p)) {
        const uint8_t mode = u8(rdram, p + W::kPartnerMode);
        if ((mode & 0x8) && (held & u16(rdram, kSideMasks + 2 * uint32_t(int32_t(s16(rdram, p + W::kSector)))))) {
            start_exchange(rdram, ctx, r, p, 0);
            return void(ctx->r2 = 1);
        }
        const uint16_t tag = u16(rdram, side_bit(rdram, r) ? kTagMaskSet : kTagMaskClear);
        if ((mode & 0x10) && (held & tag) == tag) {
            start_exchange(rdram, ctx, r, p, 1);
            return void(ctx->r2 = 1);
        }
    }
    if (active(rdram, r)) return void(ctx->r2 = 0);
    if (!in_area(rdram, ctx, r) || !near(rdram, ctx, r, p) || s16(rdram, p + W::kState) != 1 ||
        !(u16(rdram, p + W::kFlagsA) & 0x8)) {
        return void(ctx->r2 = 0);
    }
    if (s16(rdram, r + W::kState) == 10) {
        start_exchange(rdram, ctx, r, p, 1);
    } else if (u16(rdram, r + W::kFlagsA) & 0x50) {
        start_exchange(rdram, ctx, r, p, 0);
    } else {
        return void(ctx->r2 = 0);
    }
    ctx->r2 = 1;
}

// State 151 for a wrestler at its exchange place; v0 = 1 when set.
GAME_FUNC(ovl_d, 801489AC, 0xE8) {
    const uint32_t r = U32(ctx->r4);
    ctx->r2 = 0;
    if (s16(rdram, r + W::kState) == 1) {
        if (!option_on(rdram) || off(rdram)) return;
        if (!in_area(rdram, ctx, r)) return void(ctx->r2 = 0);
        set_state(rdram, ctx, r, 151);
        return void(ctx->r2 = 1);
    }
    if (!option_on(rdram) || active(rdram, r)) return;
    const int16_t d = s16(rdram, r + W::kSavedSector);
    if (d != (side_bit(rdram, r) ? 0 : 2)) return;
    set_state(rdram, ctx, r, 151);
    put16(rdram, r + W::kSubState, 2);
    ctx->r2 = 1;
}

// The active flag moves to the wrestler; the opponents are re-targeted.
GAME_FUNC(ovl_d, 801492D0, 0x180) {
    const uint32_t r = U32(ctx->r4), p = partner_of(rdram, r);
    const int32_t i = s16(rdram, r + W::kIndex);
    or8(rdram, r + W::kControl, 0x08);
    and8(rdram, p + W::kControl, uint8_t(~0x08));
    or8(rdram, p + W::kPartnerMode, 0x04);
    put16(rdram, r + W::kActiveFrames, 0);
    put16(rdram, r + kWord96, u16(rdram, r + W::kValue));
    if ((u8(rdram, r + W::kControl) ^ u8(rdram, p + W::kControl)) & 0x04) {
        and8(rdram, r + W::kControl, uint8_t(~0x04));
        or8(rdram, p + W::kControl, 0x04);
    }
    int32_t j = i ^ 2;
    if (!in_use(rdram, j) || !active(rdram, record_of(j))) j = i ^ 3;
    put32(rdram, r + W::kOpponent, uint32_t(j));
    if (in_use(rdram, j)) put32(rdram, record_of(j) + W::kOpponent, uint32_t(i));
    if (in_use(rdram, j ^ 1)) put32(rdram, record_of(j ^ 1) + W::kOpponent, uint32_t(i));
}

// The opponent follows the partner's hold: the partner's opponent's partner
// or the partner's opponent, by the partner's state.
GAME_FUNC(ovl_d, 8014967C, 0xF4) {
    const uint32_t r = U32(ctx->r4);
    if (!has_partner(rdram, r)) return;
    const uint32_t p = partner_of(rdram, r);
    const int32_t o = s32(rdram, p + W::kOpponent);
    switch (s16(rdram, p + W::kState)) {
    case 71: case 75: case 77: case 136: case 138:
        put32(rdram, r + W::kOpponent, u32(rdram, record_of(o) + W::kPartner));
        break;
    case 72: case 76: case 78: case 137: case 139:
        put32(rdram, r + W::kOpponent, uint32_t(o));
        break;
    default: break;
    }
}

// Marks the first wrestler waiting in a tag hold for this one.
GAME_FUNC(ovl_d, 801497D0, 0xC4) {
    const uint32_t r = U32(ctx->r4);
    const int32_t i = s16(rdram, r + W::kIndex);
    for (int k = 0; k < kWrestlers; ++k) {
        const uint32_t w = record_of(k);
        const int16_t st = s16(rdram, w + W::kState), sub = s16(rdram, w + W::kSubState);
        if (s16(rdram, w + W::kSlot) == -1 || s32(rdram, w + W::kOpponent) != i) continue;
        if (st < 130 || st > 132 || (sub != 2 && sub != 3)) continue;
        if ((u8(rdram, w + kByte6B) & 0x3) != 0x2) continue;
        or8(rdram, w + kByte6B, 0x10);
        return void(ctx->r2 = 1);
    }
    ctx->r2 = 0;
}

// ---- exchange handlers -------------------------------------------------------------------------

// The waiting wrestler of an exchange: its motion, the hand given by C up,
// then back into play at state 10.
GAME_FUNC(ovl_d, 80148EA4, 0x1E8) {
    const StateHandler h(rdram, ctx);
    args(ctx, h.r);
    GAME_CALL(80148884);
    switch (h.sub()) {
    case 0: {
        const uint32_t p = partner_of(rdram, h.r);
        h.motion((u16(rdram, p + W::kFlagsA) & 0x200) ? 8178 : 8177, 2);
        h.set_sub(1);
        break;
    }
    case 1: {
        if (u16(rdram, h.r + W::kFlagsA) & 0x40) {
            args(ctx, h.r, 2048, 341, 0);
            GAME_CALL(800F9494);
        }
        const uint8_t copy = u8(rdram, h.r + W::kPartnerCopy);
        if ((u16(rdram, h.block + Block::kPressed) & 0x8) && (copy & 0x3) && !(copy & 0x20)) {
            h.state(1);
        } else {
            h.ended(0);
        }
        break;
    }
    case 2:
        h.motion(off_facing(rdram, ctx, h.r) < 1024 ? 8179 : 8180, 1);
        h.set_sub(3);
        break;
    case 3:
        or16(rdram, h.r + W::kFlagsA, 0x80);
        put16(rdram, h.r + W::kPhase, uint16_t(s16(rdram, h.r + W::kPhase) + 1));
        if (u16(rdram, h.block + Block::kPressed) & 0x10) or8(rdram, h.r + W::kResult, 0x02);
        if (h.countdown() <= 0) {
            h.motion(7387, 1);
            h.state(10);
            h.set_sub(3);
        }
        break;
    default: break;
    }
}

// The active wrestler of an exchange: to the ring edge, its motion, then the
// active flag moves.
GAME_FUNC(ovl_d, 8014908C, 0x160) {
    const StateHandler h(rdram, ctx);
    auto effect = [&] {
        args(ctx, h.r);
        GAME_CALL(801509CC);
    };
    switch (h.sub()) {
    case 0:
        args(ctx, h.r, h.r + W::kPosX);
        GAME_CALL(800F9598);
        put32(rdram, h.r + W::kFacing, u32(rdram, kFacings2 + 4 * uint32_t(int32_t(s16(rdram, h.r + W::kSector)))));
        h.motion(8181, 2);
        effect();
        h.set_sub(1);
        break;
    case 1:
        if (h.ended(0)) {
            args(ctx, h.r);
            GAME_CALL(801492D0);
        }
        break;
    case 2:
        h.motion(off_facing(rdram, ctx, h.r) < 1024 ? 8184 : 8185, 2);
        effect();
        h.set_sub(3);
        break;
    case 3:
        if (h.countdown() <= 0) {
            args(ctx, h.r);
            GAME_CALL(801492D0);
            h.motion(7387, 2);
            h.state(10);
            h.set_sub(3);
            put16(rdram, h.r + W::kPhase, 0);
        }
        break;
    default: break;
    }
}

// An exchange along a glide to the partner.
GAME_FUNC(ovl_d, 801491EC, 0xE4) {
    const StateHandler h(rdram, ctx);
    switch (h.sub()) {
    case 0:
    case 2:
        h.motion(8182, 2);
        args(ctx, h.r, partner_of(rdram, h.r), 0);
        GAME_CALL(80145840);
        args(ctx, h.r);
        GAME_CALL(801509CC);
        h.next();
        break;
    case 1:
    case 3:
        args(ctx, h.r, 0);
        GAME_CALL(80146C28);
        h.ended(0);
        break;
    default: break;
    }
}
