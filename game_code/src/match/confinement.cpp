// Keeping wrestlers where they may stand: the area confinement measures a
// wrestler's body (a box around chosen body points, or one point), finds the
// sides of its area rectangle that it crosses and pushes it back by a share
// of the overshoot; the contact separation pushes it out of the other
// wrestlers' bodies, nearest first; and the fixed-point query finds which of
// four points of the arena lies within reach.
//
// A push is divided by a divisor from the caller or from a table; a divisor
// of 0.0 or one that is not finite pushes nothing, as a bad table row would
// otherwise move the wrestler to an undefined place for good.
#include "match_access.hpp"

using namespace game_code::match;

namespace {

// The area rule table ends at a key of -1; the walk also stops after this
// many rows, so a table without its end reads nothing beyond.
constexpr int kMaxRuleRows = 64;

struct Limits {
    float x_lo, x_hi, z_lo, z_hi;
};

struct Pass {
    uint32_t flags = 0;
    float push_x = 0.0f, push_z = 0.0f;
};

Pass run_pass(const Limits& l, float cx, float cz) {
    Pass p;
    if (l.x_lo > cx) {
        p.push_x = l.x_lo - cx;
        p.flags = 0x0200;
    }
    if (cx > l.x_hi) {
        p.push_x = l.x_hi - cx;
        p.flags |= 0x0100;
    }
    if (cz > l.z_hi) {
        p.push_z = l.z_hi - cz;
        p.flags |= 0x0800;
    }
    if (l.z_lo > cz) {
        p.push_z = l.z_lo - cz;
        p.flags |= 0x0400;
    }
    return p;
}

uint32_t side_mask(uint32_t row) { return Data::kAreaSideMasks + 4 * row; }

// Writes the point (x, 0, z) into the frame slot and returns its sector.
int32_t sector_of_point(uint8_t* rdram, zarnet_context* ctx, uint32_t slot, float x, float z) {
    putf(rdram, slot, x);
    putf(rdram, slot + 4, 0.0f);
    putf(rdram, slot + 8, z);
    return sector_of(rdram, ctx, slot);
}

void add_to_point(uint8_t* rdram, uint32_t p, float x, float z) {
    putf(rdram, p, f32(rdram, p) + x);
    putf(rdram, p + 8, f32(rdram, p + 8) + z);
}

} // namespace

// ---- area confinement -------------------------------------------------------------

// a0 record, a1/a2 records carried along or 0, a3 divisor (float bits);
// stack +16 follow-limit block or 0, +20 three points or 0, +24 one point or
// 0, +28 side mask (low halfword; 0 = all four), +32 point mask, +36 apply.
// v0 = the side flags.
GAME_FUNC(ovl_d, 8013EDB4, 0x6EC) {
    const uint32_t r = U32(ctx->r4), second = U32(ctx->r5), third = U32(ctx->r6);
    const float divisor = game_code::bits_to_float(U32(ctx->r7));
    const uint32_t follow = stack_arg(rdram, ctx, 16);
    const uint32_t three_points = stack_arg(rdram, ctx, 20);
    const uint32_t one_point = stack_arg(rdram, ctx, 24);
    const uint32_t sides = stack_arg(rdram, ctx, 28) & 0xFFFF;
    const uint32_t point_mask = stack_arg(rdram, ctx, 32);
    const uint32_t apply = stack_arg(rdram, ctx, 36);
    Frame frame(ctx, 168);
    const uint32_t local_point = frame.at(0x20);
    const uint32_t push_vector = frame.at(0x30);

    // Measure the body.
    const uint16_t area = u16(rdram, r + W::kFlagsA);
    float cx, cz, hx = 0.0f, hz = 0.0f;
    if ((area & 0x0018) == 0x0010) {
        cx = f32(rdram, r + W::kPosX);
        cz = f32(rdram, r + W::kPosZ);
        if ((u16(rdram, r + W::kFlagsC) & 0x0800) != 0) {
            const int16_t selector = s16(rdram, r + W::kSector);
            cx = selector == 1 || selector == 3 ? f32(rdram, r + W::kPosX) : f32(rdram, r + W::kBody);
            cz = selector == 0 || selector == 2 ? f32(rdram, r + W::kPosZ) : f32(rdram, r + W::kBody + 8);
        }
    } else {
        const float x = f32(rdram, r + W::kBody), z = f32(rdram, r + W::kBody + 8);
        float x_min = x, x_max = x, z_min = z, z_max = z;
        if ((point_mask & 0x2) != 0) {
            const double low = f64(rdram, Data::kBoxLow), high = f64(rdram, Data::kBoxHigh);
            x_min = float(double(x) + low);
            x_max = float(double(x) + high);
            z_min = float(double(z) + low);
            z_max = float(double(z) + high);
        }
        for (int i = 2; i <= 19; ++i) {
            if ((point_mask & (1u << i)) == 0) continue;
            const float px = f32(rdram, r + W::joint(i)), pz = f32(rdram, r + W::joint(i) + 8);
            if (px < x_min) x_min = px;
            if (px > x_max) x_max = px;
            if (pz < z_min) z_min = pz;
            if (pz > z_max) z_max = pz;
        }
        const double extent = f64(rdram, Data::kExtentFactor);
        hx = float(double(x_max - x_min) * extent);
        hz = float(double(z_max - z_min) * extent);
        cx = x_min + hx;
        cz = z_min + hz;
    }

    // Choose the area row.
    const int32_t d = sector_of(rdram, ctx, r + W::kBody);
    uint32_t row;
    if ((area & 0x0008) != 0) {
        row = 0;
    } else if ((area & 0x0010) != 0) {
        row = 7 + uint32_t(d);
    } else if ((area & 0x0020) != 0) {
        row = 3 + uint32_t(d);
        if (d == 0 && u8(rdram, kSetupByte) == 4) row = cx < 0.0f ? 14 : 15;
    } else {
        row = 13;
    }
    const uint32_t limits_at = Data::kAreaTable + 16 * row;
    const Limits limits{f32(rdram, limits_at + 12) + hx, f32(rdram, limits_at + 4) - hx,
                        f32(rdram, limits_at + 8) + hz, f32(rdram, limits_at) - hz};

    // One pass, and for the side areas at most one repeat with the row of
    // the side the centre lies on.
    Pass pass = run_pass(limits, cx, cz);
    uint32_t result = 0;
    bool repeated = false;
    for (;;) {
        const uint32_t f = pass.flags;
        if (row >= 3 && row <= 6) {
            const uint32_t m = u32(rdram, side_mask(row));
            if ((f & m) == 0) {
                result = f << 16;
                break;
            }
            result = (f & ~m) << 16;
            const int32_t d2 = sector_of_point(rdram, ctx, local_point, cx, cz);
            if (3 + uint32_t(d2) == row || repeated) {
                result |= m;
                break;
            }
            row = 3 + uint32_t(d2);
            repeated = true;
            pass = run_pass(limits, cx, cz);
        } else if (row == 13) {
            result = f << 16;
            if ((f & 0x0400) != 0) result |= 0x0401;
            if (double(cz) < f64(rdram, Data::kArea13Threshold) && (result & 0x03000000) != 0) result |= 0x00040000;
            break;
        } else if (row == 14 || row == 15) {
            uint32_t g = f;
            if (row == 15 && (g & 0x0200) != 0) g |= 0x0002;
            if (row == 14 && (g & 0x0100) != 0) g |= 0x0008;
            if ((g & 0x0400) == 0) {
                result = g << 16;
                break;
            }
            result = (g << 16) & 0x0BFF0000;
            const int32_t d2 = sector_of_point(rdram, ctx, local_point, cx, cz);
            if (d2 == 0 || repeated) {
                if (d2 == 0) result |= 0x0400;
                break;
            }
            row = 3 + uint32_t(d2);
            repeated = true;
            pass = run_pass(limits, cx, cz);
        } else {
            result = f;
            break;
        }
    }

    if (apply != 0 && pushing_divisor(divisor)) {
        const uint32_t s = sides != 0 ? sides : 0x0F00;
        const uint32_t allowed = ((s << 16) | s) & result;
        const float x = (allowed & 0x03000300) != 0 ? pass.push_x / divisor : 0.0f;
        const float z = (allowed & 0x0C000C00) != 0 ? pass.push_z / divisor : 0.0f;
        putf(rdram, push_vector, x);
        putf(rdram, push_vector + 4, 0.0f / divisor);
        putf(rdram, push_vector + 8, z);
        move_xyz(rdram, ctx, r, push_vector);
        if (follow == 0 || s16(rdram, r + W::kFrame) <= int32_t(u8(rdram, follow + 0x11))) {
            if (second != 0) move_xyz(rdram, ctx, second, push_vector);
            if (third != 0) move_xyz(rdram, ctx, third, push_vector);
        }
        if (three_points != 0) {
            for (uint32_t j = 0; j < 3; ++j) add_to_point(rdram, three_points + 16 * j, x, z);
        }
        if (one_point != 0) add_to_point(rdram, one_point, x, z);
    }
    ctx->r2 = S32(result);
}

namespace {

// Calls the confinement with its ten arguments from a frame of the caller.
uint32_t confine(uint8_t* rdram, zarnet_context* ctx, uint32_t r, uint32_t second, uint32_t third, uint32_t divisor,
                 uint32_t follow, uint32_t three_points, uint32_t one_point, uint32_t sides, uint32_t point_mask,
                 uint32_t apply) {
    Frame frame(ctx, 48);
    put32(rdram, frame.at(16), follow);
    put32(rdram, frame.at(20), three_points);
    put32(rdram, frame.at(24), one_point);
    put32(rdram, frame.at(28), sides);
    put32(rdram, frame.at(32), point_mask);
    put32(rdram, frame.at(36), apply);
    args(ctx, r, second, third, divisor);
    GAME_CALL(8013EDB4);
    return U32(ctx->r2);
}

uint32_t a(const zarnet_context* ctx, int n) { return U32((&ctx->r4)[n]); }

} // namespace

// Probe: the side flags the wrestler a0 would have after moving by the x/z
// offset at a2, measured with point mask a1; the wrestler ends where it was.
GAME_FUNC(ovl_d, 8013EA60, 0x98) {
    Frame frame(ctx, 64);
    const uint32_t r = a(ctx, 0), point_mask = a(ctx, 1), offset = a(ctx, 2);
    const uint32_t back = frame.at(0x30);
    move_xz(rdram, ctx, r, offset);
    const uint32_t flags = confine(rdram, ctx, r, 0, 0, game_code::float_to_bits(1.0f), 0, 0, 0, 0, point_mask, 0);
    putf(rdram, back, -f32(rdram, offset));
    putf(rdram, back + 8, -f32(rdram, offset + 8));
    move_xz(rdram, ctx, r, back);
    ctx->r2 = S32(flags);
}

GAME_FUNC(ovl_d, 8013EAF8, 0x48) {
    ctx->r2 = S32(confine(rdram, ctx, a(ctx, 0), 0, 0, a(ctx, 1), 0, 0, 0, a(ctx, 2), a(ctx, 3), 1));
}

GAME_FUNC(ovl_d, 8013EB40, 0x38) {
    const uint32_t point_mask = stack_arg(rdram, ctx, 16);
    ctx->r2 = S32(confine(rdram, ctx, a(ctx, 0), a(ctx, 1), a(ctx, 2), a(ctx, 3), 0, 0, 0, 0, point_mask, 1));
}

GAME_FUNC(ovl_d, 8013EB78, 0x3C) {
    const uint32_t sides = stack_arg(rdram, ctx, 16), point_mask = stack_arg(rdram, ctx, 20);
    ctx->r2 = S32(confine(rdram, ctx, a(ctx, 0), a(ctx, 1), a(ctx, 2), a(ctx, 3), 0, 0, 0, sides, point_mask, 1));
}

// As 8013EB78 with the wrestler's motion block as follow limit.
GAME_FUNC(ovl_d, 8013EBB4, 0x40) {
    const uint32_t sides = stack_arg(rdram, ctx, 16), point_mask = stack_arg(rdram, ctx, 20);
    ctx->r2 = S32(confine(rdram, ctx, a(ctx, 0), a(ctx, 1), a(ctx, 2), a(ctx, 3), a(ctx, 0) + W::kMotionBlock, 0, 0,
                          sides, point_mask, 1));
}

GAME_FUNC(ovl_d, 8013EBF4, 0x3C) {
    const uint32_t point = stack_arg(rdram, ctx, 16), point_mask = stack_arg(rdram, ctx, 20);
    ctx->r2 = S32(confine(rdram, ctx, a(ctx, 0), a(ctx, 1), a(ctx, 2), a(ctx, 3), 0, 0, point, 0, point_mask, 1));
}

GAME_FUNC(ovl_d, 8013EC30, 0x44) {
    const uint32_t point_mask = stack_arg(rdram, ctx, 16);
    ctx->r2 = S32(confine(rdram, ctx, a(ctx, 0), a(ctx, 1), 0, a(ctx, 2), 0, a(ctx, 3), 0, 0, point_mask, 1));
}

// The confinement with the area rule of the wrestler's state: the second
// (a1) and third (a2) records are carried when they are in the row's states.
// v0 = 0 for a state without a row.
GAME_FUNC(ovl_d, 8013EC74, 0x140) {
    const uint32_t r = a(ctx, 0), second = a(ctx, 1), third = a(ctx, 2), sides = a(ctx, 3);
    const int16_t state = s16(rdram, r + W::kState);
    uint32_t row = 0;
    for (int n = 0; n < kMaxRuleRows; ++n) {
        const uint32_t at = Data::kAreaRules + 20 * uint32_t(n);
        const int16_t key = s16(rdram, at);
        if (key == -1) break;
        if (key == state) {
            row = at;
            break;
        }
    }
    if (row == 0) {
        ctx->r2 = 0;
        return;
    }
    const bool third_counts = third != 0 && s16(rdram, third + W::kState) == s16(rdram, row + 4);
    const bool second_counts = s16(rdram, second + W::kState) == s16(rdram, row + 2);
    const uint32_t point_mask = u32(rdram, row + 12);
    if (second_counts || third_counts) {
        ctx->r2 = S32(confine(rdram, ctx, r, second_counts ? second : 0, third_counts ? third : 0, u32(rdram, row + 8),
                              r + W::kMotionBlock, 0, 0, sides, point_mask, 1));
    } else {
        ctx->r2 = S32(confine(rdram, ctx, r, 0, 0, u32(rdram, row + 16), 0, 0, 0, sides, point_mask, 1));
    }
}

// ---- contact separation --------------------------------------------------------------

// a0 record, a1 divisor (float bits), a2 side mask (low halfword; 0 = all),
// a3 index left out or -1, stack +16 mode (0 query, 1 push, 2 push turned by
// 512). v0 = the nearest overlapping wrestler, -1 for none.
GAME_FUNC(ovl_d, 8013E7AC, 0x2B4) {
    const uint32_t r = U32(ctx->r4);
    const float divisor = game_code::bits_to_float(U32(ctx->r5));
    const uint32_t sides = (U32(ctx->r6) & 0xFFFF) != 0 ? (U32(ctx->r6) & 0xFFFF) : 0x0F00;
    const int32_t left_out = int32_t(U32(ctx->r7));
    const int32_t mode = int32_t(stack_arg(rdram, ctx, 16));
    Frame frame(ctx, 280);
    const uint32_t block = frame.at(0x20);
    const uint32_t push_vector = frame.at(0xD0);

    args(ctx, r, block);
    GAME_CALL(800F98C4);
    int32_t found = -1;
    for (uint32_t n = 0; n < 4; ++n) {
        const uint32_t e = block + Contact::kEntrySize * n;
        const int32_t index = s32(rdram, e + Contact::kIndex);
        if (index == -1 || index == left_out) continue;
        float reach = rim_distance(rdram, ctx, block + Contact::kOwnShape, e + Contact::kShape + Ellipse::kCentre);
        reach = reach + rim_distance(rdram, ctx, e + Contact::kShape, block + Contact::kOwnCentre);
        const uint32_t other = record_of(index);
        if ((u16(rdram, other + W::kFlagsA) & 0x0200) != 0 ||
            ((u16(rdram, other + W::kFlagsC) & 0x6000) == 0x2000 && motion_end_in_contact_range(rdram, ctx, other))) {
            reach = float(double(reach) + f64(rdram, Data::kExtraReach));
        }
        const float distance = f32(rdram, e + Contact::kDistance);
        const float overlap = reach >= distance ? reach - distance : -1.0f;
        if (double(overlap) == f64(rdram, Data::kNoOverlap)) continue;
        if (found == -1) found = index;
        if (mode == 0 || !pushing_divisor(divisor)) continue;

        const int32_t heading = s32(rdram, e + Contact::kHeading);
        int32_t base;
        if (mode == 2) {
            base = (u8(rdram, other + W::kControl) & 0x08) != 0 ? heading : angle_sum(rdram, ctx, heading, -512);
        } else {
            const int32_t own = s32(rdram, r + W::kFacing);
            const int32_t d = angle_difference(rdram, ctx, own, heading);
            base = (d < 0 ? -d : d) < 512 ? own : heading;
        }
        const int32_t direction = angle_sum(rdram, ctx, base, 2048);
        polar(rdram, ctx, direction, overlap, push_vector);
        const float x = f32(rdram, push_vector), z = f32(rdram, push_vector + 8);
        putf(rdram, push_vector, (sides & 0x0300) != 0 ? x / divisor : 0.0f);
        putf(rdram, push_vector + 8, (sides & 0x0C00) != 0 ? z / divisor : 0.0f);
        putf(rdram, push_vector + 4, 0.0f);
        move_xyz(rdram, ctx, r, push_vector);
    }
    ctx->r2 = S32(found);
}

namespace {

int32_t separate(uint8_t* rdram, zarnet_context* ctx, uint32_t r, uint32_t divisor, uint32_t sides, int32_t left_out,
                 int32_t mode) {
    Frame frame(ctx, 24);
    put32(rdram, frame.at(16), uint32_t(mode));
    args(ctx, r, divisor, sides, uint32_t(left_out));
    GAME_CALL(8013E7AC);
    return int32_t(U32(ctx->r2));
}

} // namespace

// Probe: the nearest wrestler that the wrestler a0 would overlap after moving
// by the x/z offset at a1 (0: none), leaving out index a2.
GAME_FUNC(ovl_d, 8013E35C, 0xB0) {
    Frame frame(ctx, 56);
    const uint32_t r = a(ctx, 0), offset = a(ctx, 1);
    const int32_t left_out = int32_t(a(ctx, 2));
    const uint32_t local = frame.at(0x18), back = frame.at(0x28);
    for (uint32_t i = 0; i < 16; i += 4) put32(rdram, local + i, offset != 0 ? u32(rdram, offset + i) : 0);
    move_xz(rdram, ctx, r, local);
    const int32_t found = separate(rdram, ctx, r, game_code::float_to_bits(0.0f), 0, left_out, 0);
    putf(rdram, back, -f32(rdram, local));
    putf(rdram, back + 8, -f32(rdram, local + 8));
    move_xz(rdram, ctx, r, back);
    ctx->r2 = S32(found);
}

GAME_FUNC(ovl_d, 8013E40C, 0x28) { ctx->r2 = S32(separate(rdram, ctx, a(ctx, 0), a(ctx, 1), 0, -1, 1)); }

GAME_FUNC(ovl_d, 8013E434, 0x2C) {
    ctx->r2 = S32(separate(rdram, ctx, a(ctx, 0), a(ctx, 2), 0, int32_t(a(ctx, 1)), 1));
}

GAME_FUNC(ovl_d, 8013E460, 0x30) { ctx->r2 = S32(separate(rdram, ctx, a(ctx, 0), a(ctx, 2), a(ctx, 1), -1, 1)); }

GAME_FUNC(ovl_d, 8013E490, 0x30) {
    ctx->r2 = S32(separate(rdram, ctx, a(ctx, 0), a(ctx, 3), a(ctx, 1), int32_t(a(ctx, 2)), 1));
}

GAME_FUNC(ovl_d, 8013E4C0, 0x28) { ctx->r2 = S32(separate(rdram, ctx, a(ctx, 0), a(ctx, 1), 0, -1, 2)); }

// The push with a divisor by the motion: 2.0 while its active frames last,
// then 4.0, marking the contact bits for the listed end bytes.
GAME_FUNC(ovl_d, 8013E4E8, 0x84) {
    const uint32_t r = a(ctx, 0);
    float divisor = 2.0f;
    if (s16(rdram, r + W::kFrame) > int32_t(u8(rdram, r + W::kLastActive))) {
        divisor = 4.0f;
        const uint8_t end = u8(rdram, r + W::kEndByte);
        if (end == 2 || (end >= 18 && end <= 47)) {
            put16(rdram, r + W::kFlagsC, uint16_t(u16(rdram, r + W::kFlagsC) | 0x6000));
        }
    }
    ctx->r2 = S32(separate(rdram, ctx, r, game_code::float_to_bits(divisor), 0, -1, 1));
}

// The gated push of the block a0's wrestler: a1 opponent state, a2 divisor
// row or -1, a3 sub-state mask (low halfword).
GAME_FUNC(ovl_d, 8013E56C, 0xF4) {
    const uint32_t block = a(ctx, 0);
    const int32_t opponent_state = int32_t(a(ctx, 1));
    const int32_t row = int32_t(a(ctx, 2));
    const uint32_t mask = a(ctx, 3) & 0xFFFF;
    const uint32_t r = u32(rdram, block + Block::kRecord);
    const int16_t sub = s16(rdram, r + W::kSubState);
    const uint32_t bit = sub >= 1 ? 1u << (uint32_t(sub) & 31) : 1u;
    if ((bit & mask) == 0) {
        ctx->r2 = 0;
        return;
    }
    const uint32_t opponent = u32(rdram, block + Block::kOpponent);
    if (s16(rdram, opponent + W::kState) == opponent_state &&
        s16(rdram, r + W::kFrame) <= int32_t(u8(rdram, r + W::kFollowLimit))) {
        const uint16_t c = uint16_t(u16(rdram, r + W::kFlagsC) | 0x2000);
        put16(rdram, r + W::kFlagsC, c);
        ctx->r2 = c;
        return;
    }
    if (motion_end_in_contact_range(rdram, ctx, r)) {
        put16(rdram, r + W::kFlagsC, uint16_t(u16(rdram, r + W::kFlagsC) | 0x2000));
    }
    if (row == -1) {
        ctx->r2 = S32(-4);
        return;
    }
    const uint32_t divisor = u32(rdram, Data::kContactDivisors + 4 * uint32_t(row));
    ctx->r2 = S32(separate(rdram, ctx, r, divisor, 0, -1, 1));
}

// The gated push with its parameters from the per-state contact table.
GAME_FUNC(ovl_d, 8013E660, 0x14C) {
    const uint32_t block = a(ctx, 0);
    const uint32_t r = u32(rdram, block + Block::kRecord);
    if ((u16(rdram, r + W::kFlagsD) & 0x0200) != 0) {
        ctx->r2 = 0x0200;
        return;
    }
    const int16_t state = s16(rdram, r + W::kState);
    const uint16_t word = u16(rdram, Data::kContactStates + 2 * uint32_t(int32_t(state)));
    const int32_t opponent_state = (word & 0x4000) != 0 ? state + 1 : (word & 0x8000) != 0 ? state - 1 : -1;
    const int32_t row = (word & 0x1000) != 0 ? 1 : (word & 0x2000) != 0 ? 3 : -1;
    Frame frame(ctx, 24);
    args(ctx, block, uint32_t(opponent_state), uint32_t(row), word & 0x0FFFu);
    GAME_CALL(8013E56C);
}

// The first of the arena's four fixed points within reach (case a2: 0-3) of
// the point a1 (0: the wrestler a0's body point); -1 when none is.
GAME_FUNC(ovl_d, 8013E200, 0x15C) {
    static constexpr float kReach[4] = {43.840622f, 56.568542f, 73.539108f, 98.994949f};
    const uint32_t r = a(ctx, 0), given = a(ctx, 1), reach_case = a(ctx, 2);
    ctx->r2 = S32(-1);
    if (reach_case > 3) return;
    Frame frame(ctx, 48);
    const uint32_t point = given != 0 ? given : r + W::kBody;
    const uint32_t local = frame.at(0x18);
    for (uint32_t i = 0; i < 4; ++i) {
        putf(rdram, local, f32(rdram, Data::kFixedPoints + 8 * i));
        putf(rdram, local + 8, f32(rdram, Data::kFixedPoints + 8 * i + 4));
        args(ctx, local, point, game_code::float_to_bits(kReach[reach_case]), 0);
        GAME_CALL(8013FB14);
        if (U32(ctx->r2) != 0) {
            ctx->r2 = S32(i);
            return;
        }
    }
    ctx->r2 = S32(-1);
}
