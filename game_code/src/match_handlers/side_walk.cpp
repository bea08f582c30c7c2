// Side-walk handlers of the match overlay: one turns the wrestler to face a
// side of the arena and walks its body onto that side's line over the
// length of one motion; the other steps around a side, heads for a target
// point or follows the far side, and hands over on arrival. Also the
// direction-code choice from a pad input.
#include <cstdlib>

#include "contact_access.hpp"

using namespace game_code::match;
using namespace game_code::match::flow;

GAME_DECL(800F9494);
GAME_DECL(8013E200);
GAME_DECL(80142D40);
GAME_DECL(80142F20);
GAME_DECL(801332F0);

namespace {

constexpr uint32_t kSideHeadings = 0x80153C10; // s32 by direction code
constexpr uint32_t kSideLines = 0x80157358;    // doubles by side: z of sides 0, 2, x of sides 1, 3
constexpr uint32_t kArrival = 0x80157378;      // double
constexpr uint32_t kFarAbove = 0x80157380, kFarLimit = 0x80157388; // doubles: z limits of the far side
// Words by side pair.
constexpr uint32_t kFarHeadingNear = 0x80153960, kFarHeadingBeyond = 0x80153968;
constexpr uint32_t kFarFlags = 0x80153970, kTargetFlags = 0x80153980, kPairDirection = 0x80153978;

constexpr uint32_t kCleared = 0x86; // s16 cleared every frame of the walk
constexpr int32_t kTurnLimit = 341;

// Target points of the walk by direction code, with and without control
// bit 4.
struct Point {
    float x, z;
};
constexpr Point kTargetsFlagged[4] = {{200.0f, 310.0f}, {310.0f, 200.0f}, {528.0f, -310.0f}, {-310.0f, 528.0f}};
constexpr Point kTargets[4] = {{-528.0f, 310.0f}, {310.0f, -528.0f}, {-200.0f, -310.0f}, {-310.0f, -200.0f}};

int32_t side_heading(const uint8_t* rdram, int32_t d) { return s32(rdram, kSideHeadings + 4 * uint32_t(d & 3)); }

struct SideWalk : ContactHandler {
    using ContactHandler::ContactHandler;

    // Bit 1 of the index: the side pair of wrestlers 2 and 3.
    uint32_t pair() const { return (u16(rdram, r + W::kIndex) >> 1) & 1; }
    uint32_t pair_word(uint32_t table) const { return u32(rdram, table + 4 * pair()); }
    int32_t heading() const { return s32(rdram, r + W::kFacing); }
    void turn(int32_t by) const { put32(rdram, r + W::kFacing, uint32_t(angle_sum(rdram, ctx, heading(), by))); }
    int32_t step(int32_t h) const {
        args(ctx, block, uint32_t(h));
        GAME_CALL(801332F0);
        return int32_t(U32(ctx->r2));
    }
    void turn_toward(int32_t h) const {
        args(ctx, r, uint32_t(h), kTurnLimit, 0);
        GAME_CALL(800F9494);
    }
    // The per-frame offset of the walking speed along `h`, applied.
    void stride(int32_t h) const {
        args(ctx, r, 0, 0);
        GAME_CALL(80142D40);
        polar(rdram, ctx, h, ctx->f0.fl, r + W::kStepX);
        move_xz(rdram, ctx, r, r + W::kStepX);
        motion(kind_motion(0, h), 3);
    }
    int32_t reference_heading(int32_t c) const {
        args(ctx, r, uint32_t(c));
        GAME_CALL(80142F20);
        return int32_t(U32(ctx->r2));
    }

    void face_side() const;
    void follow_up() const;
    bool step_around() const;
    void head_for_target() const;
    void far_side() const;
};

void SideWalk::face_side() const {
    int32_t d = sector_of(rdram, ctx, r + W::kPosX);
    if (u8(rdram, kSetupByte) == 4 && d == 0) d = f32(rdram, r + W::kPosX) < 0.0f ? 3 : 1;
    set_direction(d);
    const int32_t diff = angle_difference(rdram, ctx, side_heading(rdram, d), heading());
    int32_t m;
    if (u16(rdram, r + W::kFlagsC) & 1) {
        m = diff > 0 ? 0x1D63 : 0x1D65;
    } else {
        m = diff > 0 ? 0x1D64 : 0x1D62;
    }
    motion(m, 6);
    set_sub(1);
}

// The turn's follow-up motion, with the turn and the offset that bring body
// point 1 onto the side line over its length.
void SideWalk::follow_up() const {
    if (!(u16(rdram, r + W::kFlagsC) & 1)) turn(2048);
    end_motion(rdram, ctx, r);
    const int32_t m = current_motion();
    const int32_t d = direction();
    const bool first = m == 0x1D62 || m == 0x1D63;
    const int32_t target = side_heading(rdram, first ? d + 1 : d - 1);
    motion(first ? 0x1D66 : 0x1D67, 1);
    // Motion data gives these motions a length of at least 1; a length of 0
    // would divide by zero, so it walks in one frame.
    int32_t length = u8(rdram, r + W::kFrameCount);
    if (length == 0) length = 1;
    put32(rdram, r + W::kTurn, uint32_t(angle_difference(rdram, ctx, target, heading()) / length));
    const uint32_t side = uint32_t(d & 3);
    const double line = f64(rdram, kSideLines + 8 * side);
    float x = 0.0f, z = 0.0f;
    if (side & 1) {
        x = float((line - double(f32(rdram, r + W::kBody))) / double(length));
    } else {
        z = float((line - double(f32(rdram, r + W::kBody + 8))) / double(length));
    }
    putf(rdram, r + W::kStepX, x);
    putf(rdram, r + W::kStepZ, z);
    set_sub(2);
}

// Around a side past reference point c; true when the state changed.
bool SideWalk::step_around() const {
    const int32_t d = sector_of(rdram, ctx, r + W::kBody);
    const bool e = d == 0 || d == 3;
    const bool flagged = (u8(rdram, r + W::kControl) & 0x10) != 0;
    const int32_t c = flagged ? 0 : 2;
    const int32_t offset = (e == flagged) ? -170 : 170;
    const int32_t toward = reference_heading(c);
    const int32_t h = angle_sum(rdram, ctx, toward, offset);
    stride(h);
    turn_toward(toward);
    contact(2.0f);
    confine(1.0f, 0, 2);
    args(ctx, r, 0, 3);
    GAME_CALL(8013E200);
    if (int32_t(U32(ctx->r2)) != c) return false;
    set_direction(d);
    state(119);
    update_effect();
    return true;
}

void SideWalk::head_for_target() const {
    const int32_t d = sector_of(rdram, ctx, r + W::kPosX) & 3;
    const Point t = (u8(rdram, r + W::kControl) & 0x10) ? kTargetsFlagged[d] : kTargets[d];
    Frame frame(ctx, 40);
    const uint32_t point = frame.at(0x18);
    putf(rdram, point, t.x);
    putf(rdram, point + 4, 0.0f);
    putf(rdram, point + 8, t.z);
    if (!(u16(rdram, r + W::kFlags68) & 1) &&
        double(planar_offset(rdram, ctx, r + W::kBody, point, 0)) < f64(rdram, kArrival)) {
        set_direction(d);
        state(120);
        return;
    }
    const int32_t flags_hit = step(heading_between(rdram, ctx, r + W::kBody, point));
    if (uint32_t(flags_hit) & pair_word(kTargetFlags)) {
        set_direction(int32_t(pair_word(kPairDirection)));
        state(120);
        set_hold(0x01);
    }
}

void SideWalk::far_side() const {
    const double z = double(f32(rdram, r + W::kPosZ));
    if (z > f64(rdram, kFarAbove)) {
        step(2048);
        return;
    }
    const int32_t h = int32_t(pair_word(z <= f64(rdram, kFarLimit) ? kFarHeadingNear : kFarHeadingBeyond));
    if (uint32_t(step(h)) & pair_word(kFarFlags)) {
        set_direction(int32_t(pair_word(kPairDirection)));
        state(119);
    }
}

} // namespace

GAME_FUNC(ovl_d, 80132AA0, 0x38C) {
    const SideWalk h(rdram, ctx);
    switch (h.sub()) {
    case 0: h.face_side(); break;
    case 1:
        h.confine(2.0f, 0, 0xFFFFE);
        if (!h.running()) h.follow_up();
        break;
    case 2:
        h.turn(s32(rdram, h.r + W::kTurn));
        move_xz(rdram, ctx, h.r, h.r + W::kStepX);
        h.confine(2.0f, 0, 0xFFFFE);
        if (h.running()) break;
        h.motion(h.current_motion() + 2, 1);
        h.set_sub(3);
        break;
    case 3: h.ended(0x200); break;
    default: break;
    }
}

GAME_FUNC(ovl_d, 80132E2C, 0x4C4) {
    const SideWalk h(rdram, ctx);
    args(ctx, h.r);
    GAME_CALL(80148610);
    if (U32(ctx->r2) != 0) {
        h.state(1);
        return;
    }
    put16(rdram, h.r + kCleared, 0);
    const int16_t before = s16(rdram, h.r + W::kState);
    const uint16_t f = h.flags();
    if (f & 0x08) {
        h.step_around();
    } else if (f & 0x10) {
        h.set_direction(s16(rdram, h.r + W::kSector));
        h.state(119);
    } else if (f & 0x20) {
        h.head_for_target();
    }
    if (s16(rdram, h.r + W::kState) == before && (h.flags() & 0x40)) h.far_side();
}

// One step toward heading a1; v0 = the confinement's side flags.
GAME_FUNC(ovl_d, 801332F0, 0xD4) {
    const SideWalk h(rdram, ctx);
    const int32_t heading = int32_t(U32(ctx->r5));
    h.turn_toward(heading);
    h.stride(heading);
    h.contact(2.0f);
    ctx->r2 = S32(uint32_t(h.confine(1.0f, 0, 2)));
}

// The direction code of the pad bits a1 when the wrestler faces far enough
// from it (or, with move flag bit 23, close enough): +0x84 set and v0 = 1.
GAME_FUNC(ovl_d, 80133834, 0x148) {
    const uint32_t r = U32(ctx->r4), input = U32(ctx->r5);
    const int32_t heading = s32(rdram, r + W::kFacing);
    auto apart = [&](int32_t d) { return std::abs(angle_difference(rdram, ctx, side_heading(rdram, d), heading)); };
    args(ctx, input);
    GAME_CALL(801443C8);
    int32_t d = int32_t(U32(ctx->r2));
    if (d != -1) {
        const int32_t a = apart(d);
        if (a >= 513 && a <= 1535) d = (d + 1) & 3;
    } else {
        switch (input & 0x0F00) {
        case 0x800: d = 0; break;
        case 0x100: d = 1; break;
        case 0x400: d = 2; break;
        case 0x200: d = 3; break;
        default:
            // No single direction: nothing to choose.
            ctx->r2 = 0;
            return;
        }
    }
    const int32_t a = apart(d);
    const bool close_kind = (u32(rdram, r + W::kFlags4C) & 0x800000) != 0;
    if ((close_kind && a < 227) || (!close_kind && a >= 1821)) {
        put16(rdram, r + W::kSavedSector, uint16_t(d));
        ctx->r2 = 1;
        return;
    }
    ctx->r2 = 0;
}
