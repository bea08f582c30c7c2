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
constexpr uint32_t kSecondPairOffsets = 0x80153740; // x, z by relative quarter
constexpr uint32_t kRunHeadings = 0x80153C10;
constexpr uint32_t kTarget = 0xA0;                  // heading the attacker turns to

struct Pair : StateHandler {
    uint32_t p;

    Pair(uint8_t* rd, zarnet_context* c) : StateHandler(rd, c), p(u32(rd, block + Block::kOpponent)) {}

    bool partner_side() const { return (u16(rdram, p + W::kFlagsC) & 1) != 0; }
    bool own_bit3() const { return (u16(rdram, r + W::kFlagsC) & 0x8) != 0; }
    uint16_t signals(uint32_t record) const { return u16(rdram, record + W::kProgress); }
    void signal(uint32_t record, uint16_t bits) const { or16(rdram, record + W::kProgress, bits); }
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
        if (partner_side()) {
            x = -x, z = -z;
            target_heading = angle_sum(target_heading, 0x800);
        }
        put32(rdram, r + kTarget, uint32_t(target_heading));
        Frame frame(ctx, 48);
        const uint32_t offset = frame.at(0x10), target = frame.at(0x20);
        putf(rdram, offset, x), putf(rdram, offset + 4, 0.0f), putf(rdram, offset + 8, z);
        rotate_point(rdram, ctx, p + W::kPosX, offset, partner_heading, target);
        args(ctx, block, target, 0);
        GAME_CALL(801437E0);
    }
    // One approach step and turn: true once both are done.
    bool approached(float margin, uint32_t mask) const {
        {
            Frame frame(ctx, 24);
            put32(rdram, frame.at(16), mask);
            args(ctx, r, p, game_code::float_to_bits(margin), r + W::kPathP0);
            GAME_CALL(8013EC30);
        }
        args(ctx, block, 0, 1);
        GAME_CALL(801437E0);
        const int32_t v = int32_t(U32(ctx->r2));
        args(ctx, r, u32(rdram, r + kTarget), 113, 0);
        GAME_CALL(800F9494);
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
        const int32_t q = h.relative_quarter();
        h.motion(7757 + 2 * q + (h.partner_side() ? 0 : 8), 0);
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
        if (h.signals(h.p) & 0x1) {
            h.motion(h.partner_motion() + 1, 6);
            h.next();
        }
        break;
    case 2:
        or16(rdram, h.r + W::kFlagsA, 0x0001);
        h.hold_against();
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
        if (!bit3 && h.running()) break;
        if (!h.partner_side()) {
            h.set_sub(5);
            break;
        }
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
        h.motion(7655 + 10 * h.quarter(), 0);
        h.next();
        break;
    case 6:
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
        const uint16_t v = h.signals(h.r);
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
