// Approach and hit routines of the match overlay's move states: the plan of
// where the attacker must stand and which way it must face when its move
// reaches the other wrestler, the frames that carry the plan out (a turn,
// then a slide to the planned point), the question which wrestler the
// running move hits, and the hit applied to it.
#include <cmath>

#include "handler_access.hpp"

using namespace game_code::match;

GAME_DECL(8001606C);
GAME_DECL(800F8FF0);
GAME_DECL(800FA338);
GAME_DECL(80130968);
GAME_DECL(80133D2C);
GAME_DECL(80135A34);
GAME_DECL(80135B60);
GAME_DECL(8013EAF8);
GAME_DECL(8013F4B4);
GAME_DECL(8013F6AC);
GAME_DECL(80144414);
GAME_DECL(80149894);
GAME_DECL(8014A600);
GAME_DECL(8014A740);
GAME_DECL(801509CC);

namespace {

// Base headings by direction code.
constexpr uint32_t kBase10 = 0x80153C10, kBase20 = 0x80153C20, kBase30 = 0x80153C30, kBase40 = 0x80153C40;
constexpr uint32_t kReachFactors = 0x80154520; // f32 by the parameter row's byte +0x14
// Limits (doubles), named by the low halfword of their address.
constexpr uint32_t limit(uint32_t low) { return 0x80150000u + low; }

// Record fields of the approach.
constexpr uint32_t kSlideFrames = 0x88, kTurnFrames = 0x8A, kPlanned = 0xA0;
constexpr uint32_t kRise = 0x280, kPlanX = 0x28C, kPlanZ = 0x294;
// Bit 0x40 lets 8014A0B0 turn and slide, 0x1 records that the planned distance was cut to the
// move's reach, and 0x2 makes 8014A0B0 clear bit 0x10 outside state 52, step 3.
constexpr uint32_t kPlan = 0x6B;            // u8 plan flags
constexpr uint32_t kWindowStart = 0x2DA, kWindowEnd = 0x2DB;
constexpr uint32_t kHitMarks = 0x48, kHitKind = 0x4C;
constexpr uint32_t kHitLimit = 0x78;

int32_t word_by(const uint8_t* rdram, uint32_t table, int32_t k) { return s32(rdram, table + 4 * uint32_t(k)); }
uint32_t entry_of(const uint8_t* rdram, uint32_t r) { return u32(rdram, r + W::kEntry); }
bool entry_flag8(const uint8_t* rdram, uint32_t r) { return (u32(rdram, entry_of(rdram, r) + Entry::kFlags) & 0x8) != 0; }
// Clears before it sets, so a bit in both masks ends up set. Clearing 0x78 and setting 0x20
// therefore leaves exactly one of the four zone bits 0x08 to 0x40, whatever was there before.
void set_zone(uint8_t* rdram, uint32_t r, uint16_t clear, uint16_t set) {
    put16(rdram, r + W::kFlagsA, uint16_t((u16(rdram, r + W::kFlagsA) & ~clear) | set));
}
double fabs_of(uint8_t* rdram, zarnet_context* ctx, float v) {
    ctx->f12.fl = v;
    GAME_CALL(8013F4B4);
    return double(ctx->f0.fl);
}

// h clamped to base +- w on its own side.
int32_t clamp(uint8_t* rdram, zarnet_context* ctx, int32_t base, int32_t h, int32_t w) {
    // The difference is base minus h, so a positive d means h lies below base and the limit is
    // base - w. With base 1000 and w 682, h 1600 is returned unchanged, while h 1900 gives d =
    // -900 and becomes 1682.
    const int32_t d = angle_difference(rdram, ctx, base, h);
    if ((d < 0 ? -d : d) < w + 1) return h;
    return angle_sum(rdram, ctx, base, d > 0 ? -w : w);
}

// The heading plan of move 272 along the table heading of the sector.
int32_t plan_272(uint8_t* rdram, zarnet_context* ctx, uint32_t r, int32_t h, uint32_t scratch) {
    // Bit 0x4 picks the neighbouring sector, with sector 0 wrapping to 3, and also mirrors the
    // permitted range: h is held to g - 512 up to g without the bit, and to g up to g + 512 with
    // it. For g 1000 and h 300 without the bit, e is 700 and the result is 488.
    const bool bit4 = (u16(rdram, r + W::kFlagsC) & 0x4) != 0;
    const int32_t sector = s16(rdram, r + W::kSector);
    const int32_t q = bit4 ? ((sector - 1) & 3) : sector;
    // The polar result is used here as an absolute point, 480.8326 from the origin, and not as an
    // offset from the wrestler. The heading g from the body to that point is one edge of the
    // range.
    polar(rdram, ctx, word_by(rdram, kBase30, q), 480.8326f, scratch);
    const int32_t g = heading_between(rdram, ctx, r + W::kBody, scratch);
    const int32_t e = angle_difference(rdram, ctx, g, h);
    if (!bit4) {
        if (e < 0) return g;
        if (e > 512) return angle_sum(rdram, ctx, g, -512);
        return h;
    }
    if (e > 0) return g;
    if (e < -512) return angle_sum(rdram, ctx, g, 512);
    return h;
}

// The hit code of a move for the hit query; -1 for a move without one.
int32_t hit_code(int16_t move) {
    // Several moves share a code. Code 11 belongs to move 274 alone and makes 8014A3DC mark two
    // wrestlers around its query.
    switch (move) {
    case 87: return 25;
    case 265: case 266: return 12;
    case 268: return 5;
    case 269: return 6;
    case 270: return 7;
    case 271: case 272: return 8;
    case 273: case 275: return 10;
    case 274: return 11;
    case 278: return 9;
    case 281: return 16;
    default: return -1;
    }
}

} // namespace

// Plans the approach of rec's move toward the other wrestler.
GAME_FUNC(ovl_d, 80149894, 0x7F8) {
    const uint32_t r = U32(ctx->r4), other = U32(ctx->r5);
    Frame frame(ctx, 64);
    const uint32_t offset = frame.at(0x18), scratch = frame.at(0x28);
    // Both window ends count, so frames 10 to 15 give six slides. The count is raised to at least
    // 1 because the rise per frame below and the step length in 8014A0B0 divide by it.
    const int32_t window = int32_t(u8(rdram, r + kWindowEnd)) - int32_t(u8(rdram, r + kWindowStart)) + 1;
    put16(rdram, r + kSlideFrames, uint16_t(window < 1 ? 1 : window));
    // The turn count does not depend on the window. 8014A0B0 uses up one turn per call inside the
    // window, so a window of four frames leaves the turn unfinished.
    put16(rdram, r + kTurnFrames, 6);
    put8(rdram, r + kPlan, 0x40);
    float minimum = 0.0f;
    const uint16_t state_flags = u16(rdram, r + W::kStateFlags);
    // The state decides the zone bits the attacker takes on and the shortest distance it may be
    // sent. This must run after the slide count is stored, since states 131 and 134 divide their
    // rise by that count.
    switch (s16(rdram, r + W::kState)) {
    case 123: case 126:
        set_zone(rdram, r, 0x78, 0x20);
        // Without bit 0x40 the plan is still computed and stored, but 8014A0B0 neither turns nor
        // slides the wrestler.
        and8(rdram, r + kPlan, uint8_t(~0x40));
        break;
    case 124: case 129: minimum = 100.0f; break;
    case 125: minimum = 60.0f; break;
    case 127:
        set_zone(rdram, r, 0x10, 0x20);
        minimum = 100.0f;
        break;
    case 128:
        set_zone(rdram, r, 0x78, (state_flags & 0x2) ? 0x40 : 0x08);
        put8(rdram, r + W::kHeightClass, (state_flags & 0x2) ? 7 : 1);
        minimum = 100.0f;
        break;
    case 130: case 132: case 133:
        set_zone(rdram, r, 0x18, 0x08);
        minimum = 60.0f;
        break;
    case 131: case 134:
        set_zone(rdram, r, 0x38, 0x30);
        putf(rdram, r + kRise, float(f64(rdram, limit(0x80F0)) / double(s16(rdram, r + kSlideFrames))));
        minimum = 60.0f;
        break;
    case 174:
        set_zone(rdram, r, 0x78, 0x20);
        minimum = 60.0f;
        break;
    default: break;
    }
    const uint32_t entry = entry_of(rdram, r);
    const int32_t k = s8(rdram, entry + 0x10);
    // The target is one of the other wrestler's body points, chosen by the move entry and stored
    // 16 bytes apart. The call returns the flat distance and leaves the heading at offset + 12.
    float d = planar_offset(rdram, ctx, r + W::kBody, other + 0xB8 + 16 * uint32_t(k), offset);
    int32_t h = s32(rdram, offset + 12);
    const int16_t move = s16(rdram, r + W::kSelected);
    const int32_t code = s16(rdram, r + W::kSavedSector);
    const uint16_t theirs = u16(rdram, other + W::kFlagsA);
    // Two headings come out of this switch. The slide follows h, and kPlanned is the facing to
    // turn to, so adding 2048 lets the attacker travel along h while facing another way. A move
    // not listed keeps the direct heading and leaves the stored facing as it was.
    switch (move) {
    case 87:
        h = clamp(rdram, ctx, word_by(rdram, kBase10, code), h, 682);
        put32(rdram, r + kPlanned, uint32_t(h));
        break;
    case 256: case 257: case 261: case 262: case 279:
        // Against a wrestler with zone bit 0x40 the direct heading is kept without a limit. The
        // same bit leads to the zone choice at the end of this function.
        if (!(theirs & 0x40)) h = clamp(rdram, ctx, word_by(rdram, kBase40, code), h, 455);
        put32(rdram, r + kPlanned, uint32_t(entry_flag8(rdram, r) ? angle_sum(rdram, ctx, h, 2048) : h));
        break;
    case 263: case 264: case 280:
        h = clamp(rdram, ctx, word_by(rdram, kBase30, code), h, 1251);
        put32(rdram, r + kPlanned, uint32_t(entry_flag8(rdram, r) ? angle_sum(rdram, ctx, h, 2048) : h));
        break;
    case 269: case 278: {
        const int32_t base = (u16(rdram, r + W::kFlagsA) & 0x40) ? 0 : word_by(rdram, kBase20, code);
        h = clamp(rdram, ctx, base, h, 227);
        put32(rdram, r + kPlanned, uint32_t(angle_sum(rdram, ctx, h, 2048)));
        break;
    }
    case 270:
        h = clamp(rdram, ctx, word_by(rdram, kBase40, code), h, 227);
        put32(rdram, r + kPlanned, uint32_t(angle_sum(rdram, ctx, h, 2048)));
        break;
    case 273: case 274: case 275: case 281:
        h = clamp(rdram, ctx, s32(rdram, r + W::kFacing), h, 341);
        put32(rdram, r + kPlanned, uint32_t(h));
        break;
    // The limited heading goes into the facing alone. h stays the direct heading, so the planned
    // point still lies on the line to the target.
    case 272: put32(rdram, r + kPlanned, uint32_t(plan_272(rdram, ctx, r, h, scratch))); break;
    default: break;
    }
    if (move == 261 || move == 262 || move == 264) or8(rdram, r + kPlan, 0x2);
    const float factor = f32(rdram, kReachFactors + 4 * uint32_t(int32_t(s8(rdram, param_row(rdram, r) + Param::kFactor))));
    // The reach is twice the entry's value times the row's factor: value 50 and factor 1.5 give
    // 150, so a target 200 away is planned at 150 with flag 0x1 set. A distance equal to the reach
    // counts as cut too.
    const float most = float(2 * int32_t(s16(rdram, entry + Entry::kValue))) * factor;
    if (most <= d) {
        d = most;
        or8(rdram, r + kPlan, 0x1);
    }
    // The minimum is applied after the reach and wins over it: a reach of 80 with a minimum of 100
    // plans 100, and flag 0x1 stays set.
    if (d <= minimum) d = minimum;
    polar(rdram, ctx, h, d, scratch);
    putf(rdram, r + kPlanX, f32(rdram, r + W::kBody) + f32(rdram, scratch));
    putf(rdram, r + kPlanZ, f32(rdram, r + W::kBody + 8) + f32(rdram, scratch + 8));
    // This pass needs the planned point, since it corrects the zone by where the slide will end
    // and not by where the wrestler stands now.
    switch (move) {
    case 256: case 257: case 261: case 262: case 279:
        if ((theirs & 0x40) && double(f32(rdram, r + kPlanZ)) > f64(rdram, limit(0x8160))) {
            // All four zone bits go first so that just one remains: 0x40 when the point's x is
            // within the limit on either side, otherwise 0x20 with a rise shared out over the
            // slide frames.
            set_zone(rdram, r, 0x78, 0);
            if (fabs_of(rdram, ctx, f32(rdram, r + kPlanX)) < f64(rdram, limit(0x8168))) {
                set_zone(rdram, r, 0, 0x40);
            } else {
                set_zone(rdram, r, 0, 0x20);
                putf(rdram, r + kRise, float(f64(rdram, limit(0x8170)) / double(s16(rdram, r + kSlideFrames))));
            }
        }
        break;
    case 263: case 264: case 280:
        if (u8(rdram, kSetupByte) == 4 && double(f32(rdram, r + kPlanZ)) > f64(rdram, limit(0x8178)) &&
            fabs_of(rdram, ctx, f32(rdram, r + kPlanX)) < f64(rdram, limit(0x8180))) {
            putf(rdram, r + kRise, 0.0f);
            set_zone(rdram, r, 0x78, 0x40);
        }
        break;
    default: break;
    }
}

// One frame of the approach: the plan at the window's first frame (a2 !=
// 0), a six-frame turn about the body point, then the slide to the planned
// point; the re-placement once the window is over.
GAME_FUNC(ovl_d, 8014A0B0, 0x32C) {
    const uint32_t r = U32(ctx->r4), other = U32(ctx->r5);
    const bool plan = U32(ctx->r6) != 0;
    Frame frame(ctx, 80);
    const uint32_t local = frame.at(0x18), ref = frame.at(0x28), offset = frame.at(0x38), step = frame.at(0x48);
    const int16_t now = s16(rdram, r + W::kFrame);
    // Planning happens on this single frame and before the movement below, so the same call
    // already carries out the first part of the turn and slide. Calls on later frames work from
    // the stored plan.
    if (plan && now == int16_t(u8(rdram, r + kWindowStart))) {
        args(ctx, r, other);
        GAME_CALL(80149894);
    }
    or16(rdram, r + W::kFlagsC, 0x40);
    if (now >= u8(rdram, r + kWindowStart) && now <= u8(rdram, r + kWindowEnd) && (u8(rdram, r + kPlan) & 0x40)) {
        const int16_t turns = s16(rdram, r + kTurnFrames);
        if (turns > 0) {
            const int32_t facing = s32(rdram, r + W::kFacing);
            // Dividing what is left by the turns left keeps integer rounding from adding up. A
            // difference of 100 is turned as 16, 16, 17, 17, 17, 17, and the last step divides by
            // 1 and lands exactly on the planned facing.
            const int32_t delta = angle_difference(rdram, ctx, s32(rdram, r + kPlanned), facing) / turns;
            put32(rdram, r + W::kFacing, uint32_t(angle_sum(rdram, ctx, facing, delta)));
            args(ctx, r + W::kBody, r + W::kPosX, local);
            GAME_CALL(8013F6AC);
            // The position is turned by the same delta as the facing, which makes the body point
            // the pivot. Changing the facing alone would swing the body away from it.
            rotate_point(rdram, ctx, r + W::kBody, local, delta, r + W::kPosX);
            put16(rdram, r + kTurnFrames, uint16_t(turns - 1));
        }
        const int16_t slides = s16(rdram, r + kSlideFrames);
        if (slides > 0) {
            const int32_t k = s8(rdram, entry_of(rdram, r) + Entry::kJoint);
            uint32_t from = r + 0xB8 + 16 * uint32_t(k);
            // Numbers from 20 up are not stored points but places on the line between two joints:
            // 17 and 9 for 20, 15 and 8 above that. A fraction t of 0 would give the second joint
            // and 1 the first. Just x and z are filled in, which is what the flat offset needs.
            if (k >= 20) {
                const uint32_t a = r + W::joint(k == 20 ? 17 : 15), b = r + W::joint(k == 20 ? 9 : 8);
                const double t = f64(rdram, limit(0x8188));
                for (uint32_t c : {0u, 8u}) {
                    const float bv = f32(rdram, b + c), av = f32(rdram, a + c);
                    putf(rdram, ref + c, float(double(bv) + t * double(av - bv)));
                }
                from = ref;
            }
            // The remaining distance is measured again on each slide, so movement by the animation
            // is made up for. With 90 left and 3 slides the step is 30; if 70 then remain for 2
            // slides, it becomes 35.
            const float length = planar_offset(rdram, ctx, from, r + kPlanX, offset);
            polar(rdram, ctx, s32(rdram, offset + 12), length / float(slides), step);
            putf(rdram, r + W::kStepX, f32(rdram, step));
            putf(rdram, r + W::kStepZ, f32(rdram, step + 8));
            move_xz(rdram, ctx, r, r + W::kStepX);
            // The planned rise takes effect just for states 130 to 134 while zone bit 0x20 is set,
            // one share per slide. In other states a stored rise has no effect here.
            const int16_t st = s16(rdram, r + W::kState);
            if (st >= 130 && st <= 134 && (u16(rdram, r + W::kFlagsA) & 0x20)) {
                putf(rdram, r + W::kPosY, f32(rdram, r + W::kPosY) + f32(rdram, r + kRise));
            }
            put16(rdram, r + kSlideFrames, uint16_t(slides - 1));
        }
    }
    // Bit 0x10 stays while rec itself is at state 52, step 3.
    if ((u8(rdram, r + kPlan) & 0x2) && u32(rdram, r + W::kState) != 0x00340003u) and8(rdram, r + kPlan, uint8_t(~0x10));
    // State 131 finishes at its pose frame, the others at the last active frame. From then on,
    // each call clears the bits and places the wrestler again.
    const uint8_t end = s16(rdram, r + W::kState) == 131 ? u8(rdram, r + W::kPoseFrame) : u8(rdram, r + W::kLastActive);
    if (now >= end) {
        and16(rdram, r + W::kFlagsA, uint16_t(~0x10));
        and16(rdram, r + W::kFlagsC, uint16_t(~0x40));
        // The last argument is a mask of body points. 0xFFFFE has bits 1 to 19 set and leaves out
        // point 0.
        args(ctx, r, game_code::float_to_bits(4.0f), 0, 0xFFFFE);
        GAME_CALL(8013EAF8);
    }
}

// Whether the running move hit a wrestler (the hit then applied); a move
// without a hit code hits nobody.
GAME_FUNC(ovl_d, 8014A3DC, 0x224) {
    const uint32_t r = U32(ctx->r4), other = U32(ctx->r5);
    const int32_t code = hit_code(s16(rdram, r + W::kSelected));
    ctx->r2 = 0;
    if (code < 0) return;
    Frame frame(ctx, 32);
    const bool bracket = code == 11 && (u8(rdram, other + W::kFlags72) & 0x3) != 0;
    const uint32_t partner = record_of(s32(rdram, other + W::kOpponent));
    if (bracket) {
        or16(rdram, other + W::kFlagsA, 0x200);
        or16(rdram, partner + W::kFlagsA, 0x200);
    }
    args(ctx, r, uint32_t(code));
    GAME_CALL(80133D2C);
    const int32_t s = int32_t(U32(ctx->r2));
    // The marks must be gone before the hit is applied, because 8014A740 sends a target with bit
    // 0x200 straight to state 108.
    if (bracket) {
        and16(rdram, other + W::kFlagsA, uint16_t(~0x200));
        and16(rdram, partner + W::kFlagsA, uint16_t(~0x200));
    }
    if (s == -1) return void(ctx->r2 = 0);
    // The target gets its chance to catch the move before anything is applied, hence the swapped
    // order of the records. A catch is reported to the caller as 0, the same as a miss.
    args(ctx, record_of(s), r);
    GAME_CALL(8014A600);
    if (U32(ctx->r2) != 0) return void(ctx->r2 = 0);
    args(ctx, r, record_of(s));
    GAME_CALL(8014A740);
    ctx->r2 = 1;
}

// A hit wrestler that catches the move instead (state 79 or 113); v0 = 1
// when it did.
GAME_FUNC(ovl_d, 8014A600, 0x140) {
    const uint32_t t = U32(ctx->r4), r = U32(ctx->r5);
    Frame frame(ctx, 32);
    args(ctx, r, t);
    GAME_CALL(80135A34);
    ctx->r2 = 0;
    const int32_t slot = s16(rdram, t + W::kIndex);
    // The attacker's own partner never catches the move. 80135A34 has already run by then, as it
    // does for any target.
    if (s32(rdram, r + W::kPartner) == slot) return;
    auto quick_tap = [&] {
        args(ctx, t, 0, 0, 2);
        GAME_CALL(80144414);
        return U32(ctx->r2) != 0;
    };
    auto caught = [&] {
        args(ctx, uint32_t(slot), 300);
        GAME_CALL(8001606C);
        args(ctx, t, 1);
        GAME_CALL(800FA338);
    };
    const int16_t st = s16(rdram, t + W::kState);
    if (!(u16(rdram, t + W::kFlagsC) & 0x2)) {
        // State 79 in phases 0 to 2 catches without asking 80144414. Otherwise that routine must
        // answer nonzero. Bit 1 of the control byte rules the catch out in both cases.
        if (!(st == 79 && s16(rdram, t + W::kPhase) <= 2) && !quick_tap()) return void(ctx->r2 = 0);
        if (u8(rdram, t + W::kControl) & 1) return void(ctx->r2 = 0);
        caught();
        // The roles are swapped: the catcher becomes the attacker's holder and opponent. The
        // sub-state is written after the state change so that state 79 is taken up at step 3.
        put32(rdram, t + W::kOpponent, uint32_t(int32_t(s16(rdram, r + W::kIndex))));
        put32(rdram, r + W::kHolder, uint32_t(slot));
        put32(rdram, r + W::kOpponent, uint32_t(slot));
        set_state(rdram, ctx, t, 79);
        put16(rdram, t + W::kSubState, 3);
        return void(ctx->r2 = 1);
    }
    // With flag 0x2 set the catch leads to state 113 and leaves the links between the two records
    // alone. A wrestler in state 139 cannot catch here.
    if (st == 139 || !quick_tap()) return void(ctx->r2 = 0);
    caught();
    set_state(rdram, ctx, t, 113);
    ctx->r2 = 1;
}

// Applies the hit of rec's move to t.
GAME_FUNC(ovl_d, 8014A740, 0x2BC) {
    const uint32_t r = U32(ctx->r4), t = U32(ctx->r5);
    Frame frame(ctx, 32);
    const int32_t mine = s16(rdram, r + W::kIndex), theirs = s16(rdram, t + W::kIndex);
    put8(rdram, r + kHitLimit, 0);
    // In these eight states the hit is just a progress mark, put on the target itself for the
    // first group and on the target's opponent for the second. No link, state or hit field of the
    // target changes.
    switch (s16(rdram, t + W::kState)) {
    case 71: case 75: case 77: case 96:
        or16(rdram, t + W::kProgress, 0x10);
        return;
    case 72: case 76: case 78: case 97:
        or16(rdram, record_of(s32(rdram, t + W::kOpponent)) + W::kProgress, 0x10);
        return;
    default: break;
    }
    put32(rdram, t + W::kHolder, uint32_t(mine));
    // A partner hit by accident keeps its current opponent, but its holder still becomes the
    // attacker.
    if (theirs != s32(rdram, r + W::kPartner)) put32(rdram, t + W::kOpponent, uint32_t(mine));
    args(ctx, t);
    GAME_CALL(801509CC);
    auto plain_set = [&](int32_t s) {
        args(ctx, t, uint32_t(s));
        GAME_CALL(800F8FF0);
    };
    if (u16(rdram, t + W::kFlagsA) & 0x200) return set_state(rdram, ctx, t, 108);
    // Both fields start fresh for this hit, and the code below adds to or removes from them. They
    // must be complete before 80135B60 is called at the end.
    put32(rdram, t + kHitMarks, 0x800);
    put32(rdram, t + kHitKind, 0);
    args(ctx, r, t);
    GAME_CALL(80135A34);
    if (u16(rdram, t + W::kFlagsC) & 0x2) put32(rdram, t + kHitKind, u32(rdram, t + kHitKind) | 0x00800000);
    if (s16(rdram, t + W::kState) == 27) {
        args(ctx, t, uint32_t(-10));
        GAME_CALL(80130968);
    }
    if (u16(rdram, t + W::kFlagsA) & 0x10) return plain_set(121);
    // The state is read again since routines have been called after the switch above, so the value
    // tested there may no longer hold.
    const int16_t st = s16(rdram, t + W::kState);
    if (st == 138) return or16(rdram, t + W::kProgress, 0x4);
    if (st == 139) {
        for (int k = 0; k < kWrestlers; ++k) {
            const uint32_t w = record_of(k);
            if (s16(rdram, w + W::kState) != 138) continue;
            const uint16_t c = u16(rdram, w + W::kFlagsC);
            // Copies the target's bit 0x2 into the first wrestler found in state 138 and keeps its
            // other bits: 0x7 becomes 0x5 when the target's bit is clear. The target is then
            // linked to that wrestler, with the attacker kept in kRelated.
            put16(rdram, w + W::kFlagsC, uint16_t((c & ~0x2) | (u16(rdram, t + W::kFlagsC) & 0x2)));
            or16(rdram, w + W::kProgress, 0x10);
            put32(rdram, t + W::kOpponent, uint32_t(int32_t(s16(rdram, w + W::kIndex))));
            put32(rdram, t + W::kRelated, uint32_t(mine));
            return;
        }
        return;
    }
    const uint8_t b6d = u8(rdram, t + W::kByte6D);
    // Bits 0x1 and 0x8 are tested separately and can combine, giving kind bits 0x4 and 0x2
    // together. Either one removes mark 0x800. Bit 0x1 also decides 0x00800000 anew from flag 0x1,
    // replacing the choice made from flag 0x2 above.
    if (b6d & 0x1) {
        put32(rdram, t + kHitMarks, u32(rdram, t + kHitMarks) & ~0x800u);
        uint32_t kind = u32(rdram, t + kHitKind) | 0x4;
        kind = (u16(rdram, t + W::kFlagsC) & 0x1) ? (kind | 0x00800000) : (kind & ~0x00800000u);
        put32(rdram, t + kHitKind, kind);
    }
    if (b6d & 0x8) {
        put32(rdram, t + kHitMarks, u32(rdram, t + kHitMarks) & ~0x800u);
        put32(rdram, t + kHitKind, u32(rdram, t + kHitKind) | 0x2);
    }
    args(ctx, r, r, t, 0);
    GAME_CALL(80135B60);
    // State 48 is the fallback when 80135B60 answers zero. After any other answer the state is
    // left as that call left it.
    if (U32(ctx->r2) == 0) plain_set(48);
}
