// The match overlay's geometry: 12-bit angles (4096 units per turn, heading 0
// along +z, heading h along (sin h, cos h)), their sums, differences and
// direction maps, planar offsets between points with their length and
// heading, rotation of an offset by a heading, the facing relation of two
// wrestlers and the elliptical body area of a wrestler.
//
// Every conversion between radians and angle units multiplies by a double of
// the overlay's data, one per routine; single and double precision follow the
// game's order step by step.
#include "match_access.hpp"

using namespace game_code::match;

namespace {

// Eight-way direction: ((a + 4352) / 512) & 7 with truncating division.
int32_t eight_way(int32_t a) { return (int32_t(uint32_t(a) + 4352u) / 512) & 7; }

float x_of(const uint8_t* rdram, uint32_t p) { return f32(rdram, p); }
float y_of(const uint8_t* rdram, uint32_t p) { return f32(rdram, p + 4); }
float z_of(const uint8_t* rdram, uint32_t p) { return f32(rdram, p + 8); }

// Length and angle of (first, second), the angle with the double at `factor`.
struct Polar {
    float length;
    int32_t angle;
};
Polar polar_of(uint8_t* rdram, zarnet_context* ctx, float first, float second, uint32_t factor) {
    const float length = game_sqrt(rdram, ctx, first * first + second * second);
    const int32_t angle = angle_of_radians(rdram, game_atan2(rdram, ctx, first, second), factor);
    return {length, angle};
}

enum class Plane { xz, xy, yz };

// The offset routines: the two differences in their own axes' slots, the
// length in the third, the angle at +0x0C.
void offset(uint8_t* rdram, zarnet_context* ctx, Plane plane, uint32_t factor) {
    const uint32_t from = U32(ctx->r4), to = U32(ctx->r5), record = U32(ctx->r6);
    const float dx = x_of(rdram, to) - x_of(rdram, from);
    const float dy = y_of(rdram, to) - y_of(rdram, from);
    const float dz = z_of(rdram, to) - z_of(rdram, from);
    float slot[3] = {dx, dy, dz};
    Polar p{};
    switch (plane) {
    case Plane::xz:
        p = polar_of(rdram, ctx, dx, dz, factor);
        slot[1] = p.length;
        break;
    case Plane::xy:
        p = polar_of(rdram, ctx, dx, dy, factor);
        slot[2] = p.length;
        break;
    case Plane::yz:
        p = polar_of(rdram, ctx, dy, dz, factor);
        slot[0] = p.length;
        break;
    }
    if (record != 0) {
        putf(rdram, record, slot[0]);
        putf(rdram, record + 4, slot[1]);
        putf(rdram, record + 8, slot[2]);
        put32(rdram, record + 12, uint32_t(p.angle));
    }
    ctx->f0.fl = p.length;
}

// The limit forms: v0 = 1 when the limit (a2, float bits) is at least the
// length; a NaN length fails.
void offset_within(uint8_t* rdram, zarnet_context* ctx, Plane plane, uint32_t factor) {
    const float limit = game_code::bits_to_float(U32(ctx->r6));
    ctx->r6 = ctx->r7;
    offset(rdram, ctx, plane, factor);
    ctx->r2 = limit >= ctx->f0.fl ? 1 : 0;
}

} // namespace

// ---- angle helpers ------------------------------------------------------------

// Absolute value of a0 on 32 bits; -2^31 stays.
GAME_FUNC(ovl_d, 8013F4A0, 0x14) {
    const uint32_t v = U32(ctx->r4);
    ctx->r2 = S32(int32_t(v) < 0 ? 0u - v : v);
}

// Float absolute value by comparison with 0.0: -0.0 stays -0.0.
GAME_FUNC(ovl_d, 8013F4B4, 0x2C) {
    const uint32_t bits = ctx->f12.u32l;
    ctx->f2.d = 0.0;
    ctx->f0.u32l = double(ctx->f12.fl) >= 0.0 ? bits : bits ^ 0x80000000u;
}

// Angle wrap of a0; a0 keeps the result.
GAME_FUNC(ovl_d, 8013F4E0, 0x20) {
    const int32_t a = wrap12(int32_t(U32(ctx->r4)));
    ctx->r4 = S32(a);
    ctx->r2 = S32(a);
}

// Angle sum a0 + a1, wrapped; a0 keeps the result.
GAME_FUNC(ovl_d, 8013F500, 0x24) {
    const int32_t a = wrap12(int32_t(U32(ctx->r4) + U32(ctx->r5)));
    ctx->r4 = S32(a);
    ctx->r2 = S32(a);
}

// Angle units to radians (f0); f2 keeps the factor.
GAME_FUNC(ovl_d, 8013F524, 0x20) {
    const double factor = f64(rdram, Data::kAngleToFloat);
    ctx->f2.d = factor;
    ctx->f0.fl = float(double(int32_t(U32(ctx->r4))) * factor);
}

// Float to integer: f12 times the factor, truncated; f0 and v0 hold the
// integer, f12 the product.
GAME_FUNC(ovl_d, 8013F544, 0x20) {
    const double product = double(ctx->f12.fl) * f64(rdram, Data::kFloatToInt);
    const int32_t i = zarnet_arith::trunc_w_d(product);
    ctx->f12.d = product;
    ctx->f0.u32l = uint32_t(i);
    ctx->r2 = S32(i);
}

// Eight-way direction of the opposite heading.
GAME_FUNC(ovl_d, 8013F564, 0x1C) {
    Frame frame(ctx, 24);
    ctx->r4 = S32(U32(ctx->r4) + 2048u);
    GAME_CALL(8013F598);
}

// Four-way direction: ((a0 + 4608) / 1024) & 3, truncating.
GAME_FUNC(ovl_d, 8013F580, 0x18) { ctx->r2 = S32((int32_t(U32(ctx->r4) + 4608u) / 1024) & 3); }

// Eight-way direction of a0.
GAME_FUNC(ovl_d, 8013F598, 0x18) { ctx->r2 = S32(eight_way(int32_t(U32(ctx->r4)))); }

// Eight-way direction of the heading from the point a0 to the point a1;
// v1 = that heading.
GAME_FUNC(ovl_d, 8013F5B0, 0x34) {
    Frame frame(ctx, 40);
    const uint32_t record = frame.at(0x18);
    planar_offset(rdram, ctx, U32(ctx->r4), U32(ctx->r5), record);
    const int32_t heading = s32(rdram, record + 12);
    ctx->r3 = S32(heading);
    ctx->r2 = S32(eight_way(heading));
}

// Turns the angle word at a0 toward a1 by at most a2: v0 = 1 once it is
// reached (the target stored as given), else 0 with v1 = the new angle.
GAME_FUNC(ovl_d, 8013F5E4, 0x98) {
    Frame frame(ctx, 32);
    const uint32_t word = U32(ctx->r4);
    const int32_t target = int32_t(U32(ctx->r5));
    const int32_t step = int32_t(U32(ctx->r6));
    const int32_t current = s32(rdram, word);
    const int32_t d = angle_difference(rdram, ctx, target, current);
    if ((d < 0 ? -d : d) < step) {
        put32(rdram, word, uint32_t(target));
        ctx->r2 = 1;
        return;
    }
    const int32_t turned = wrap12(int32_t(uint32_t(current) + uint32_t(d >= 0 ? step : -step)));
    put32(rdram, word, uint32_t(turned));
    ctx->r3 = S32(turned);
    ctx->r2 = 0;
}

// ---- planar vectors ---------------------------------------------------------------

// a0 - a1 wrapped once into -2048..+2048.
GAME_FUNC(ovl_d, 8013F67C, 0x30) { ctx->r2 = S32(difference(int32_t(U32(ctx->r4)), int32_t(U32(ctx->r5)))); }

// a2 = a1 - a0 in x, then z, then y.
GAME_FUNC(ovl_d, 8013F6AC, 0x34) {
    const uint32_t a = U32(ctx->r4), b = U32(ctx->r5), out = U32(ctx->r6);
    putf(rdram, out, x_of(rdram, b) - x_of(rdram, a));
    putf(rdram, out + 8, z_of(rdram, b) - z_of(rdram, a));
    putf(rdram, out + 4, y_of(rdram, b) - y_of(rdram, a));
}

// v0 = the angle of (f12, f14).
GAME_FUNC(ovl_d, 8013F6E0, 0x34) {
    Frame frame(ctx, 24);
    const float r = game_atan2(rdram, ctx, ctx->f12.fl, ctx->f14.fl);
    ctx->r2 = S32(angle_of_radians(rdram, r, Data::kAtanAngle));
}

// f0 = sqrt(f12^2 + f14^2).
GAME_FUNC(ovl_d, 8013F714, 0x28) {
    Frame frame(ctx, 24);
    const float x = ctx->f12.fl, z = ctx->f14.fl;
    ctx->f0.fl = game_sqrt(rdram, ctx, x * x + z * z);
}

// f12 = x, f14 = z: the length to *a2 (f32), the heading to *a3 (s32).
GAME_FUNC(ovl_d, 8013F73C, 0x7C) {
    Frame frame(ctx, 32);
    const float x = ctx->f12.fl, z = ctx->f14.fl;
    const uint32_t length_at = U32(ctx->r6), heading_at = U32(ctx->r7);
    const Polar p = polar_of(rdram, ctx, x, z, Data::kPolarAngle);
    putf(rdram, length_at, p.length);
    put32(rdram, heading_at, uint32_t(p.angle));
}

// The vector of length a1 (float bits) along heading a0, x and z into a2.
GAME_FUNC(ovl_d, 8013F7B8, 0x78) {
    Frame frame(ctx, 32);
    const int32_t heading = int32_t(U32(ctx->r4));
    const float length = game_code::bits_to_float(U32(ctx->r5));
    const uint32_t out = U32(ctx->r6);
    const float r = angle_argument(rdram, heading, Data::kPolarTrig);
    putf(rdram, out, length * game_sin(rdram, ctx, r));
    putf(rdram, out + 8, length * game_cos(rdram, ctx, r));
}

// Per-step x/z difference from a0 to a1 over a2 steps into a3; 0 steps keep
// the whole difference.
GAME_FUNC(ovl_d, 8013F830, 0x50) {
    const uint32_t from = U32(ctx->r4), to = U32(ctx->r5), out = U32(ctx->r7);
    const int32_t steps = int32_t(U32(ctx->r6));
    float dx = x_of(rdram, to) - x_of(rdram, from);
    float dz = z_of(rdram, to) - z_of(rdram, from);
    if (steps != 0) {
        const float n = float(steps);
        dx = dx / n;
        dz = dz / n;
    }
    putf(rdram, out, dx);
    putf(rdram, out + 8, dz);
}

// Planar offsets with their length (f0) and heading.
GAME_FUNC(ovl_d, 8013F880, 0xB0) {
    Frame frame(ctx, 40);
    offset(rdram, ctx, Plane::xz, Data::kOffsetXZ);
}

// Heading of the x/z offset from a0 to a1.
GAME_FUNC(ovl_d, 8013F930, 0x84) {
    Frame frame(ctx, 24);
    const uint32_t from = U32(ctx->r4), to = U32(ctx->r5);
    const float dx = x_of(rdram, to) - x_of(rdram, from);
    const float dz = z_of(rdram, to) - z_of(rdram, from);
    ctx->r2 = S32(angle_of_radians(rdram, game_atan2(rdram, ctx, dx, dz), Data::kHeadingXZ));
}

GAME_FUNC(ovl_d, 8013F9B4, 0xB0) {
    Frame frame(ctx, 40);
    offset(rdram, ctx, Plane::xy, Data::kOffsetXY);
}

GAME_FUNC(ovl_d, 8013FA64, 0xB0) {
    Frame frame(ctx, 40);
    offset(rdram, ctx, Plane::yz, Data::kOffsetYZ);
}

// As 8013F880 with a limit in a2 and the record in a3; v0 = within.
GAME_FUNC(ovl_d, 8013FB14, 0xD4) {
    Frame frame(ctx, 40);
    offset_within(rdram, ctx, Plane::xz, Data::kLimitXZ);
}

GAME_FUNC(ovl_d, 8013FBE8, 0xD4) {
    Frame frame(ctx, 40);
    offset_within(rdram, ctx, Plane::xy, Data::kLimitXY);
}

// Facing code of wrestlers A (a0) and B (a1): A-side 1 when A faces B
// (within a quarter turn), else 2; B-side likewise; v0 = 4 B-side + A-side.
GAME_FUNC(ovl_d, 8013FCBC, 0x174) {
    Frame frame(ctx, 32);
    const uint32_t a = U32(ctx->r4), b = U32(ctx->r5);
    const float dx = f32(rdram, b + W::kBody) - f32(rdram, a + W::kBody);
    const float dz = f32(rdram, b + W::kBody + 8) - f32(rdram, a + W::kBody + 8);
    const int32_t u = angle_of_radians(rdram, game_atan2(rdram, ctx, dx, dz), Data::kFacingCode);
    const int32_t w = difference(s32(rdram, a + W::kFacing), u);
    const int32_t r = (u & 0x800) != 0 ? int32_t(uint32_t(u) & 0x7FFu) : int32_t((uint32_t(u) & 0xFFFu) ^ 0xFFFFF800u);
    const int32_t v = difference(s32(rdram, b + W::kFacing), r);
    const int32_t a_side = (w < 0 ? -w : w) <= 1024 ? 1 : 2;
    const int32_t b_side = (v < 0 ? -v : v) <= 1024 ? 1 : 2;
    ctx->r2 = S32(b_side * 4 + a_side);
}

// Result point a3 = origin a0 (0: the origin) + offset a1 turned by heading a2.
GAME_FUNC(ovl_d, 8013FE30, 0xC0) {
    Frame frame(ctx, 40);
    const uint32_t origin = U32(ctx->r4), off = U32(ctx->r5), out = U32(ctx->r7);
    const float r = angle_argument(rdram, int32_t(U32(ctx->r6)), Data::kRotate);
    const float c = game_cos(rdram, ctx, r);
    const float s = game_sin(rdram, ctx, r);
    const float ox = x_of(rdram, off), oz = z_of(rdram, off);
    const float bx = origin != 0 ? x_of(rdram, origin) : 0.0f;
    const float bz = origin != 0 ? z_of(rdram, origin) : 0.0f;
    putf(rdram, out, bx + (ox * c + oz * s));
    putf(rdram, out + 8, bz + (oz * c - ox * s));
}

// Distance from the centre of the body ellipse a0 to its rim in the
// direction of the point a1. A zero semi-axis becomes 0.1 in the record.
GAME_FUNC(ovl_d, 8013FEF0, 0x208) {
    Frame frame(ctx, 48);
    const uint32_t e = U32(ctx->r4), p = U32(ctx->r5);
    if (f32(rdram, e + Ellipse::kHalfWidth) == 0.0f) putf(rdram, e + Ellipse::kHalfWidth, 0.1f);
    if (f32(rdram, e + Ellipse::kHalfLength) == 0.0f) putf(rdram, e + Ellipse::kHalfLength, 0.1f);
    const float dx = x_of(rdram, p) - f32(rdram, e + Ellipse::kCentre);
    const float dz = z_of(rdram, p) - f32(rdram, e + Ellipse::kCentre + 8);
    const int32_t w = wrap_difference(int32_t(0u - u32(rdram, e + Ellipse::kHeading)));
    const float r = angle_argument(rdram, w, Data::kRimTrig);
    const float c = game_cos(rdram, ctx, r);
    const float s = game_sin(rdram, ctx, r);
    const float lx = dx * c + dz * s;
    const float lz = dz * c - dx * s;
    const float a = f32(rdram, e + Ellipse::kHalfWidth);
    const float b = f32(rdram, e + Ellipse::kHalfLength);
    if (lx == 0.0f) {
        ctx->f0.fl = b;
        return;
    }
    if (lz == 0.0f) {
        ctx->f0.fl = a;
        return;
    }
    const float t = lz / lx;
    const float bb = b * b, aa = a * a;
    const float x = bb / (t * t + bb / aa);
    const float z = float((f64(rdram, Data::kRimOne) - double(x / aa)) * double(bb));
    ctx->f0.fl = game_sqrt(rdram, ctx, z + x);
}

namespace {

struct PlanarOffset {
    float dx, length, dz;
    int32_t heading;
};

PlanarOffset body_offset(uint8_t* rdram, zarnet_context* ctx, uint32_t r, uint32_t from, uint32_t to) {
    const float dx = f32(rdram, r + to) - f32(rdram, r + from);
    const float dz = f32(rdram, r + to + 8) - f32(rdram, r + from + 8);
    const Polar p = polar_of(rdram, ctx, dx, dz, Data::kEllipseHeading);
    return {dx, p.length, dz, p.angle};
}

} // namespace

// The body ellipse (a1) of the wrestler a0 from its body points: the pair of
// limb offsets with the greatest summed length gives the heading and the
// half-length; the half-width is fixed.
GAME_FUNC(ovl_d, 801400F8, 0x710) {
    Frame frame(ctx, 200);
    const uint32_t r = U32(ctx->r4), e = U32(ctx->r5);
    struct Pair {
        PlanarOffset first, second;
        float sum;
        uint32_t chain, point; // base points: chain end Q and point P
    };
    auto pair = [&](uint32_t a_from, uint32_t a_to, uint32_t b_from, uint32_t b_to, uint32_t chain, uint32_t point) {
        Pair p{body_offset(rdram, ctx, r, a_from, a_to), body_offset(rdram, ctx, r, b_from, b_to), 0.0f, chain, point};
        p.sum = p.first.length + p.second.length;
        return p;
    };
    const Pair p1 = pair(0x1A8, 0x108, 0x138, 0x108, 0x1A8, 0x138);
    const Pair p2 = pair(0x1A8, 0xC8, 0x138, 0xC8, 0x1A8, 0x138);
    const Pair p3 = pair(0x1C8, 0x1A8, 0x148, 0x138, 0x1C8, 0x148);
    const Pair p4 = pair(0x1C8, 0x108, 0x148, 0x108, 0x1C8, 0x148);
    const Pair* best = p1.sum > p2.sum ? &p1 : &p2;
    if (p3.sum > best->sum) best = &p3;
    if (p4.sum > best->sum) best = &p4;

    const int32_t h1 = best->first.heading, h2 = best->second.heading;
    const int32_t d = wrap_difference(int32_t(uint32_t(h1) - uint32_t(h2)));
    const int32_t m = wrap12(int32_t(uint32_t(h2) + uint32_t(d / 2)));
    put32(rdram, e + Ellipse::kHeading, uint32_t(m));
    putf(rdram, e + Ellipse::kHalfWidth, 36.0f);
    putf(rdram, e + Ellipse::kUnused, 0.0f);
    float half_length = float(double(best->sum) * f64(rdram, Data::kEllipseLength));
    if (f64(rdram, Data::kEllipseMinimum) > double(half_length)) half_length = 29.7f;
    putf(rdram, e + Ellipse::kHalfLength, half_length);

    const double k = f64(rdram, Data::kEllipseBase);
    const float qx = f32(rdram, r + best->chain), qz = f32(rdram, r + best->chain + 8);
    const float px = f32(rdram, r + best->point), pz = f32(rdram, r + best->point + 8);
    const float bx = float(double(qx) + double(px - qx) * k);
    const float bz = float(double(qz) + double(pz - qz) * k);
    const float angle = angle_argument(rdram, m, Data::kEllipseTrig);
    const float s = game_sin(rdram, ctx, angle);
    const float c = game_cos(rdram, ctx, angle);
    putf(rdram, e + Ellipse::kCentre, bx + half_length * s);
    putf(rdram, e + Ellipse::kCentre + 8, bz + half_length * c);
    putf(rdram, e + Ellipse::kCentre + 4, 0.0f);
}
