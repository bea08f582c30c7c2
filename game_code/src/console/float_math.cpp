// Float math of the boot segment: square root, sine and cosine (their
// reduction in double precision with the constants of the cartridge image),
// the arc tangents and the absolute value. The order of operations is the
// game's and is kept exactly; translated code is built without contraction
// into fused multiply-adds.
#include <cmath>

#include "game_code/game_functions.h"

using game_code::guest_f32;
using game_code::guest_f64;

namespace {

struct Polynomial {
    uint32_t p1, p2, p3, p4; // console addresses of the doubles
};

// r = d + d^3 (P1 + P2 d^2 + P3 d^4 + P4 d^6), evaluated in the game's order
// and rounded once to single precision.
float polynomial_step(const uint8_t* rdram, const Polynomial& p, double d) {
    const double q = d * d;
    double t = guest_f64(rdram, p.p4) * q;
    t = (guest_f64(rdram, p.p3) + t) * q;
    t = (guest_f64(rdram, p.p2) + t) * q;
    double u = q * d;
    u = (guest_f64(rdram, p.p1) + t) * u;
    return static_cast<float>(u + d);
}

constexpr Polynomial kSinePolynomial{0x8004B1D8, 0x8004B1E0, 0x8004B1E8, 0x8004B1F0};
constexpr Polynomial kCosinePolynomial{0x8004B118, 0x8004B120, 0x8004B128, 0x8004B130};
constexpr uint32_t kNanResult = 0x8004B290;

// Truncation toward zero whatever the rounding mode (the console's trunc.w.d).
inline int32_t truncate(double n) { return zarnet_arith::trunc_w_d(n); }

} // namespace

// Square root (f12 -> f0).
GAME_FUNC(main_1050, 80030A80, 0x10) { ctx->f0.fl = std::sqrt(ctx->f12.fl); }

// Sine of f12 in radians.
GAME_FUNC(main_1050, 80032080, 0x1A0) {
    const uint32_t bits = ctx->f12.u32l;
    MEM_W(0, ctx->r29) = static_cast<int32_t>(bits);
    const uint32_t e = (bits >> 22) & 0x1FF;
    const float x = ctx->f12.fl;
    if (e < 255) {
        if (e < 230) {
            ctx->f0.u32l = bits;
            return;
        }
        ctx->f0.fl = polynomial_step(rdram, kSinePolynomial, double(x));
        return;
    }
    if (e < 310) {
        double d = x;
        double n = d * guest_f64(rdram, 0x8004B1F8);
        if (n >= 0.0) {
            n = n + guest_f64(rdram, 0x8004B218);
        } else {
            n = n - guest_f64(rdram, 0x8004B220);
        }
        const int32_t k = truncate(n);
        const double m = k;
        d = (d - m * guest_f64(rdram, 0x8004B200)) - m * guest_f64(rdram, 0x8004B208);
        const float r = polynomial_step(rdram, kSinePolynomial, d);
        ctx->f0.fl = (k & 1) ? -r : r;
        return;
    }
    ctx->f0.fl = std::isnan(x) ? guest_f32(rdram, kNanResult) : guest_f32(rdram, 0x8004B210);
}

// Cosine of f12 in radians: a sine of the argument shifted by a quarter turn.
GAME_FUNC(main_1050, 80030E30, 0x150) {
    const uint32_t bits = ctx->f12.u32l;
    MEM_W(0, ctx->r29) = static_cast<int32_t>(bits);
    if ((bits & 0x7F800000) >= 0x4D800000) {
        ctx->f0.fl = std::isnan(ctx->f12.fl) ? guest_f32(rdram, kNanResult) : guest_f32(rdram, 0x8004B150);
        return;
    }
    const float a = std::fabs(ctx->f12.fl);
    double d = a;
    const double half = guest_f64(rdram, 0x8004B158);
    double n = half + d * guest_f64(rdram, 0x8004B138);
    if (n >= 0.0) {
        n = n + half;
    } else {
        n = n - half;
    }
    const int32_t k = truncate(n);
    const double m = double(k) - guest_f64(rdram, 0x8004B160);
    d = (d - m * guest_f64(rdram, 0x8004B140)) - m * guest_f64(rdram, 0x8004B148);
    const float r = polynomial_step(rdram, kCosinePolynomial, d);
    ctx->f0.fl = (k & 1) ? -r : r;
}

// ---- arc tangent ------------------------------------------------------------

namespace {

// The eight-level continued fraction; u is the upper reduction bound.
float continued_fraction(float t, double u) {
    const float t2 = t * t;
    float q = (64.0f * t2) / 17.0f;
    for (int level = 1; level <= 7; ++level) {
        const float a = static_cast<float>(8.0 - double(level) * u);
        q = ((a * a) * t2) / ((2.0f * a + 1.0f) + q);
    }
    return t / (1.0f + q);
}

struct Reduction {
    uint32_t upper, lower, plus_offset, minus_offset; // console addresses of doubles
};

// Reduces t to the fraction's range and returns the angle in double; the
// callers round it to single precision once at the end.
double reduce(const uint8_t* rdram, float t, const Reduction& r) {
    const double u = guest_f64(rdram, r.upper);
    const double l = guest_f64(rdram, r.lower);
    int s = 0;
    if (double(t) > u) {
        s = 1;
        t = 1.0f / t;
    }
    if (l > double(t)) {
        s = -1;
        t = 1.0f / t;
    }
    const float c = continued_fraction(t, u);
    if (s > 0) {
        return guest_f64(rdram, r.plus_offset) - double(c);
    }
    if (s < 0) {
        return guest_f64(rdram, r.minus_offset) - double(c);
    }
    return double(c);
}

} // namespace

// Two-argument arc tangent: f12 = y, f14 = x.
GAME_FUNC(main_1050, 80004228, 0x26C) {
    const float y = ctx->f12.fl;
    const float x = ctx->f14.fl;
    if (double(y) == 0.0) {
        ctx->f0.u32l = double(x) < 0.0 ? 0x40490FDBu : 0u;
        return;
    }
    const float t = x / y;
    if (y > 0.0f) {
        const double r = reduce(rdram, t, {0x8004A670, 0x8004A678, 0x8004A680, 0x8004A688});
        ctx->f0.fl = static_cast<float>(guest_f64(rdram, 0x8004A690) - r);
    } else {
        const double r = reduce(rdram, t, {0x8004A698, 0x8004A6A0, 0x8004A6A8, 0x8004A6B0});
        ctx->f0.fl = static_cast<float>(-(guest_f64(rdram, 0x8004A6B8) + r));
    }
}

// One-argument arc tangent of f12.
GAME_FUNC(main_1050, 80004130, 0xF8) {
    ctx->f0.fl = static_cast<float>(reduce(rdram, ctx->f12.fl, {0x8004A650, 0x8004A658, 0x8004A660, 0x8004A668}));
}

// Absolute value: -0.0 and NaN come back unchanged.
GAME_FUNC(main_1050, 80004494, 0x28) {
    const float x = ctx->f12.fl;
    const float r = 0.0 > double(x) ? -x : x;
    ctx->f0.fl = r;
    ctx->f12.fl = r;
}
