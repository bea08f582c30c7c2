// The match overlay's angle and planar-vector helpers, on the real boot
// segment math with stand-in constants and the 4096/2pi factors.
#include <cmath>

#include "match_kit.hpp"

// Runs the translated angle and planar-vector routines by address and compares the registers and
// guest memory they leave with expected values. Integer and pointer arguments go through call(),
// while floats that a routine takes in f12 and f14 are put into ctx before run(). Points and
// result records sit at fixed guest addresses, written by the fixture's helpers and read back
// after the call. The Ellipses fixture builds on Geometry with one ellipse record that a body
// routine fills and a rim routine measures. Angles count 4096 to the full turn, with heading 0
// along +z and 1024 along +x.
GAME_DECL(8013F4A0);
GAME_DECL(8013F4B4);
GAME_DECL(8013F4E0);
GAME_DECL(8013F500);
GAME_DECL(8013F524);
GAME_DECL(8013F544);
GAME_DECL(8013F564);
GAME_DECL(8013F580);
GAME_DECL(8013F598);
GAME_DECL(8013F5B0);
GAME_DECL(8013F5E4);
GAME_DECL(8013F67C);
GAME_DECL(8013F6AC);
GAME_DECL(8013F6E0);
GAME_DECL(8013F714);
GAME_DECL(8013F73C);
GAME_DECL(8013F7B8);
GAME_DECL(8013F830);
GAME_DECL(8013F880);
GAME_DECL(8013F930);
GAME_DECL(8013F9B4);
GAME_DECL(8013FA64);
GAME_DECL(8013FB14);
GAME_DECL(8013FBE8);
GAME_DECL(8013FCBC);
GAME_DECL(8013FE30);
GAME_DECL(8013FEF0);
GAME_DECL(801400F8);

namespace {

using namespace match_test;

// A point takes 12 bytes, so 16-byte spacing keeps A, B and the output apart. kRec comes last
// because an offset record is 16 bytes long: three floats and an angle at +12.
constexpr uint32_t kA = 0x80200000, kB = 0x80200010, kOut = 0x80200020, kRec = 0x80200040;

class Geometry : public MatchTest {
protected:
    void point(uint32_t at, float x, float y, float z) { f32(at, x), f32(at + 4, y), f32(at + 8, z); }
    int32_t s(uint32_t v) { return int32_t(v); }
};

// The result stays in -2048..2047, so 2000 + 100 = 2100 becomes 2100 - 4096 = -1996, and 2047 + 1
// lands on -2048. Each sum is read from a0 as well as from v0, so a caller relying on either
// register is covered.
TEST_F(Geometry, AngleSumsAndWrapsKeepTwelveBitsAndLeaveTheResultInA0) {
    struct Case {
        int32_t a, b, sum;
    };
    for (const Case c : {Case{2000, 100, -1996}, Case{-2048, -1, 2047}, Case{4096, 5, 5}, Case{2047, 1, -2048},
                         Case{-4097, 0, -1}, Case{0x7FFFFFFF, 1, 0}}) {
        EXPECT_EQ(s(call(func_8013F500, {uint32_t(c.a), uint32_t(c.b)})), c.sum) << c.a << " + " << c.b;
        EXPECT_EQ(s(reg(4)), c.sum);
        // The host adds the two as unsigned words, because 0x7FFFFFFF + 1 would be undefined for
        // int32_t. The word 0x80000000 that results has twelve zero low bits, hence the expected
        // 0.
        EXPECT_EQ(s(call(func_8013F4E0, {uint32_t(c.a) + uint32_t(c.b)})), c.sum);
        EXPECT_EQ(s(reg(4)), c.sum);
    }
}

TEST_F(Geometry, DirectionMapsTruncateTowardZero) {
    struct Case {
        TranslatedFunc* f;
        int32_t a, direction;
    };
    // The eight-way cases fit (a + 4352) / 512 with the low three bits kept: 256 gives 4608 / 512
    // = 9, direction 1, and -257 gives 4095 / 512 = 7. At -4353 the dividend is -1, which
    // truncates to 0. The four-way cases fit (a + 4608) / 1024 with two bits kept. The 8013F564
    // cases give the eight-way direction of the opposite heading, so 0 maps to 4.
    for (const Case c : {Case{func_8013F598, -256, 0}, Case{func_8013F598, 255, 0}, Case{func_8013F598, 256, 1},
                         Case{func_8013F598, 2047, 4}, Case{func_8013F598, -2048, 4}, Case{func_8013F598, -257, 7},
                         // Below -4352 the truncation differs from the floor form (7).
                         Case{func_8013F598, -4353, 0}, Case{func_8013F580, -512, 0}, Case{func_8013F580, 511, 0},
                         Case{func_8013F580, 512, 1}, Case{func_8013F580, 1536, 2}, Case{func_8013F580, -513, 3},
                         Case{func_8013F580, -4609, 0}, Case{func_8013F564, 0, 4}, Case{func_8013F564, -2048, 0},
                         Case{func_8013F564, 2047, 0}}) {
        EXPECT_EQ(s(call(c.f, {uint32_t(c.a)})), c.direction) << c.a;
    }
}

// The first B is 5 higher than A, yet the heading is exactly 1024, so height plays no part.
// Callers can take the unrounded heading from v1 after the call; straight along -z it is +2048,
// not -2048.
TEST_F(Geometry, EightWayDirectionBetweenPointsLeavesTheHeadingInV1) {
    point(kA, 10.0f, 0.0f, 10.0f);
    point(kB, 110.0f, 5.0f, 10.0f); // along +x: heading 1024, direction 2
    EXPECT_EQ(call(func_8013F5B0, {kA, kB}), 2u);
    EXPECT_EQ(v1(), 1024u);
    point(kB, 10.0f, 0.0f, -40.0f); // along -z: heading 2048, direction 4
    EXPECT_EQ(call(func_8013F5B0, {kA, kB}), 4u);
    EXPECT_EQ(v1(), 2048u);
}

TEST_F(Geometry, TurnTowardATargetStepsThenLandsOnIt) {
    struct Case {
        int32_t angle, target, step;
        uint32_t reached;
        int32_t after;
    };
    // A target counts as reached when the wrapped difference is strictly smaller than the step,
    // which is why a step of 0 can't get there. From 2000 to -1900 the raw difference -3900 wraps
    // to 196, so the turn adds 100, and 2100 is stored as -1996. From 100 to 4196 the difference
    // wraps to 0 and the target is stored without being normalised.
    for (const Case c : {
             Case{0, 10, 10, 0, 10},        // |d| = step: a full step, not yet reached
             Case{10, 10, 10, 1, 10},       // then reached
             Case{0, -300, 100, 0, -100},   // turns the short way
             Case{2000, -1900, 100, 0, -1996}, // across the wrap, result in normal form
             Case{4000, 4000, 0, 0, -96},   // step 0 never reaches, leaves normal form
             Case{100, 4196, 5, 1, 4196},   // a reached target is stored as given
         }) {
        w32(kA, uint32_t(c.angle));
        EXPECT_EQ(call(func_8013F5E4, {kA, uint32_t(c.target), uint32_t(c.step)}), c.reached) << c.angle;
        EXPECT_EQ(s(w32(kA)), c.after) << c.angle << " -> " << c.target;
        // v1 is checked just for an unfinished turn; what it holds after reaching the target is
        // not part of this test.
        if (c.reached == 0) EXPECT_EQ(s(v1()), c.after);
    }
}

TEST_F(Geometry, AbsoluteValues) {
    // The most negative word has no positive counterpart in 32 bits and comes back unchanged.
    EXPECT_EQ(call(func_8013F4A0, {0x80000000u}), 0x80000000u);
    EXPECT_EQ(s(call(func_8013F4A0, {uint32_t(-5)})), 5);
    EXPECT_EQ(s(call(func_8013F4A0, {7})), 7);
    for (float f : {-0.0f, 0.0f, -2.5f, 3.0f}) {
        ctx.f12.fl = f;
        run(func_8013F4B4);
        // Negative zero compares equal to 0.0f, so this branch expects its bits untouched, sign
        // included, where std::fabs would clear the sign. Comparing bit patterns is what tells the
        // two zeros apart.
        const uint32_t expected = f == 0.0f ? float_to_bits(f) : float_to_bits(std::fabs(f));
        EXPECT_EQ(ctx.f0.u32l, expected) << f;
        EXPECT_EQ(ctx.f2.d, 0.0);
    }
}

TEST_F(Geometry, AngleFloatConversions) {
    call(func_8013F524, {1024});
    EXPECT_EQ(ctx.f0.fl, float(1024 * kToRadians));
    EXPECT_EQ(ctx.f2.d, kToRadians);
    // This float is slightly above the exact quarter turn, so the product is a little over 1024
    // and still converts to 1024 when the fraction is dropped. Afterwards f0 holds that integer as
    // a raw word, not as a float, and f12 holds the product in double precision.
    ctx.f12.fl = float(M_PI / 2);
    run(func_8013F544);
    EXPECT_EQ(v0(), 1024u);
    EXPECT_EQ(ctx.f0.u32l, 1024u);
    EXPECT_EQ(ctx.f12.d, double(float(M_PI / 2)) * kToAngle);
    // Out of range and NaN take the all-ones-but-sign value.
    for (float f : {NAN, 1e30f, -1e30f}) {
        ctx.f12.fl = f;
        run(func_8013F544);
        // NaN and huge values of either sign share the one word 0x80000000, so a caller can't
        // recover the sign of an input that was too large.
        EXPECT_EQ(v0(), 0x80000000u) << f;
    }
}

// At most one turn is added or taken off: 4000 - 100 = 3900 becomes -196, but 9000 becomes 4904
// and stays outside the normal range. Both ends, 2048 and -2048, are left as they are, so the sign
// of an exact half turn depends on the argument order.
TEST_F(Geometry, AngleDifferencesWrapOnce) {
    struct Case {
        int32_t a, b, d;
    };
    for (const Case c : {Case{4000, 100, -196}, Case{100, 4000, 196}, Case{2048, 0, 2048}, Case{0, 2048, -2048},
                         Case{3000, 0, -1096}, Case{-3000, 0, 1096}, Case{9000, 0, 4904}}) {
        EXPECT_EQ(s(call(func_8013F67C, {uint32_t(c.a), uint32_t(c.b)})), c.d) << c.a << " - " << c.b;
    }
}

TEST_F(Geometry, PointDifferenceAndAngleOfTwoFloats) {
    point(kA, 1.0f, 2.0f, 3.0f);
    point(kB, 4.0f, 7.0f, -1.0f);
    // The difference is second point minus first, so x is 4 - 1 = 3 and z is -1 - 3 = -4. Swapping
    // the pointers flips the signs.
    call(func_8013F6AC, {kA, kB, kOut});
    EXPECT_EQ(f32(kOut), 3.0f);
    EXPECT_EQ(f32(kOut + 4), 5.0f);
    EXPECT_EQ(f32(kOut + 8), -4.0f);

    struct Case {
        float first, second;
        int32_t angle;
    };
    // The first float acts as the sine side and the second as the cosine side, as in atan2(first,
    // second). A pair of zeros has no direction and must give 0.
    for (const Case c : {Case{0.0f, 5.0f, 0}, Case{5.0f, 0.0f, 1024}, Case{0.0f, -5.0f, 2048}, Case{-5.0f, 0.0f, -1024},
                         Case{0.0f, 0.0f, 0}}) {
        ctx.f12.fl = c.first;
        ctx.f14.fl = c.second;
        run(func_8013F6E0);
        EXPECT_EQ(s(v0()), c.angle) << c.first << ", " << c.second;
    }
    ctx.f12.fl = 3.0f, ctx.f14.fl = 4.0f;
    run(func_8013F714);
    EXPECT_EQ(ctx.f0.fl, 5.0f);
}

TEST_F(Geometry, PolarFormsOfAnXzPair) {
    ctx.f12.fl = 3.0f, ctx.f14.fl = 4.0f;
    // Two leading floats travel in f12 and f14 but still use up the first two argument positions,
    // so the output pointers come third and fourth; the zeros merely hold those places.
    call(func_8013F73C, {0, 0, kOut, kOut + 4});
    EXPECT_EQ(f32(kOut), 5.0f);
    // The angle is stored as an integer, about 419.5 before conversion here, so a tolerance of one
    // unit absorbs the lost fraction.
    EXPECT_NEAR(s(w32(kOut + 4)), std::atan2(3.0, 4.0) * kToAngle, 1.0);

    struct Case {
        int32_t heading;
        float x, z;
    };
    for (const Case c : {Case{0, 0.0f, 10.0f}, Case{1024, 10.0f, 0.0f}, Case{2048, 0.0f, -10.0f}, Case{-1024, -10.0f, 0.0f},
                         Case{512, 7.0710678f, 7.0710678f}}) {
        // The marker overwrites whatever the preceding case left, so a write to y would be noticed
        // on each pass.
        f32(kOut + 4, 99.0f);
        // With an integer as the first argument, the radius travels in an integer register, so its
        // bit pattern is passed rather than a converted number.
        call(func_8013F7B8, {uint32_t(c.heading), float_to_bits(10.0f), kOut});
        EXPECT_NEAR(f32(kOut), c.x, 1e-3) << c.heading;
        EXPECT_NEAR(f32(kOut + 8), c.z, 1e-3) << c.heading;
        EXPECT_EQ(f32(kOut + 4), 99.0f) << "y is not written";
    }
    // Heading 0 has an exact zero sine.
    call(func_8013F7B8, {0, float_to_bits(10.0f), kOut});
    EXPECT_EQ(f32(kOut), 0.0f);
}

// A count of 0 returns the whole x and z differences, 8 and 12, instead of dividing by zero. A
// negative count is a plain signed divisor, so -3 turns 8 into -8/3. The heights differ by 100 on
// purpose, yet the marker in the y slot survives all three calls.
TEST_F(Geometry, PerStepDifferenceDividesOnlyForNonZeroSteps) {
    point(kA, 1.0f, 50.0f, 2.0f);
    point(kB, 9.0f, -50.0f, 14.0f);
    f32(kOut + 4, 99.0f);
    call(func_8013F830, {kA, kB, 0, kOut});
    EXPECT_EQ(f32(kOut), 8.0f);
    EXPECT_EQ(f32(kOut + 8), 12.0f);
    call(func_8013F830, {kA, kB, 4, kOut});
    EXPECT_EQ(f32(kOut), 2.0f);
    EXPECT_EQ(f32(kOut + 8), 3.0f);
    call(func_8013F830, {kA, kB, uint32_t(-3), kOut});
    EXPECT_EQ(f32(kOut), 8.0f / -3.0f);
    EXPECT_EQ(f32(kOut + 4), 99.0f);
}

// Each routine measures in one plane and stores the length in the slot of the axis that plane
// leaves out: y for x/z, z for x/y, x for y/z. In the x/y case the record is 3, 4, 5. The angle at
// +12 is atan2 of the first component over the second.
TEST_F(Geometry, OffsetRecordsPutEachPartInItsPlanesSlots) {
    point(kA, 1.0f, 2.0f, 3.0f);
    point(kB, 4.0f, 6.0f, 15.0f); // differences 3, 4, 12
    struct Case {
        TranslatedFunc* f;
        float slot0, slot1, slot2; // NAN: the length
        double angle;
    };
    const float len = NAN;
    for (const Case c : {Case{func_8013F880, 3.0f, len, 12.0f, std::atan2(3.0, 12.0)},
                         Case{func_8013F9B4, 3.0f, 4.0f, len, std::atan2(3.0, 4.0)},
                         Case{func_8013FA64, len, 4.0f, 12.0f, std::atan2(4.0, 12.0)}}) {
        const float first = c.f == func_8013FA64 ? 4.0f : 3.0f;
        const float second = c.f == func_8013F9B4 ? 4.0f : 12.0f;
        // The length is worked out in float, as exact equality is demanded; a double result could
        // differ in the last bit for the lengths that are not whole.
        const float length = std::sqrt(first * first + second * second);
        const float f0 = call_float(c.f, {kA, kB, kRec});
        EXPECT_EQ(f0, length);
        const float slots[3] = {c.slot0, c.slot1, c.slot2};
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(f32(kRec + 4 * uint32_t(i)), std::isnan(slots[i]) ? length : slots[i]) << i;
        }
        EXPECT_NEAR(s(w32(kRec + 12)), c.angle * kToAngle, 1.0);
        // Without a record only the length comes back (a write at 0 would fault).
        EXPECT_EQ(call_float(c.f, {kA, kB, 0}), length);
    }
    // From a point to itself: length 0, angle 0.
    for (TranslatedFunc* f : {func_8013F880, func_8013F9B4, func_8013FA64}) {
        EXPECT_EQ(call_float(f, {kA, kA, kRec}), 0.0f);
        EXPECT_EQ(w32(kRec + 12), 0u);
    }
    // This variant returns the x/z angle directly in v0 and takes no record.
    EXPECT_EQ(call(func_8013F930, {kA, kA}), 0u);
    EXPECT_NEAR(s(call(func_8013F930, {kA, kB})), std::atan2(3.0, 12.0) * kToAngle, 1.0);
}

TEST_F(Geometry, LimitFormsIncludeTheLimitAndRejectNan) {
    point(kA, 0.0f, 0.0f, 0.0f);
    point(kB, 3.0f, 4.0f, 4.0f); // x/z length 5, x/y length 5
    for (TranslatedFunc* f : {func_8013FB14, func_8013FBE8}) {
        EXPECT_EQ(call(f, {kA, kB, float_to_bits(5.0f), kRec}), 1u);
        EXPECT_EQ(f32(kRec + (f == func_8013FB14 ? 4 : 8)), 5.0f);
        // 4.9999995 is the float just below 5, so this pins the comparison as length <= limit with
        // no slack. A zero record pointer leaves the yes-or-no answer unaffected.
        EXPECT_EQ(call(f, {kA, kB, float_to_bits(4.9999995f), 0}), 0u);
        EXPECT_EQ(call(f, {kA, kB, float_to_bits(INFINITY), 0}), 1u);
    }
    // A comparison with NaN is false, so a NaN length is refused even against an infinite limit. A
    // test written as "not greater than" would let it through.
    point(kB, NAN, NAN, NAN);
    EXPECT_EQ(call(func_8013FB14, {kA, kB, float_to_bits(INFINITY), 0}), 0u);
}

// The code is a sum of one bit for each wrestler's state: 1 or 2 for the first facing or not, 4 or
// 8 for the second. B stands along +z from A, so A faces B at 0 and B faces A at 2048, giving 1 +
// 4 = 5. For B at -1023 the gap to 2048 is 3071, or -1025 after wrapping, one unit past a quarter
// turn.
TEST_F(Geometry, FacingCodesOfTwoWrestlers) {
    Wrestler a = enter(0, 0.0f, 0.0f), b = enter(1, 0.0f, 100.0f);
    struct Case {
        int32_t a_facing, b_facing;
        uint32_t code;
    };
    for (const Case c : {Case{0, 2048, 5}, Case{2048, 2048, 6}, Case{0, 0, 9}, Case{2048, 0, 10},
                         Case{1024, -1024, 5},  // a quarter turn still faces
                         Case{1025, -1023, 10}, // just beyond does not
                         Case{4096, 2048, 5}}) {
        a.facing(c.a_facing);
        b.facing(c.b_facing);
        EXPECT_EQ(call(func_8013FCBC, {a.addr(), b.addr()}), c.code) << c.a_facing << ", " << c.b_facing;
    }
}

// The local +z axis is the heading, so a unit ahead at 1024 moves the result one unit along +x
// from the base point. The y slot of the output is left alone.
TEST_F(Geometry, RotationTurnsALocalOffsetIntoWorldAxes) {
    point(kA, 10.0f, 0.0f, 20.0f);
    point(kB, 0.0f, 0.0f, 1.0f); // one unit ahead
    struct Case {
        int32_t heading;
        float x, z;
    };
    for (const Case c : {Case{0, 0.0f, 1.0f}, Case{1024, 1.0f, 0.0f}, Case{2048, 0.0f, -1.0f}, Case{-1024, -1.0f, 0.0f}}) {
        f32(kOut + 4, 99.0f);
        call(func_8013FE30, {kA, kB, uint32_t(c.heading), kOut});
        EXPECT_NEAR(f32(kOut), 10.0f + c.x, 1e-4) << c.heading;
        EXPECT_NEAR(f32(kOut + 8), 20.0f + c.z, 1e-4) << c.heading;
        EXPECT_EQ(f32(kOut + 4), 99.0f);
        // A zero base pointer means no base is added, and the turned offset comes back on its own.
        call(func_8013FE30, {0, kB, uint32_t(c.heading), kOut});
        EXPECT_NEAR(f32(kOut), c.x, 1e-4);
        EXPECT_NEAR(f32(kOut + 8), c.z, 1e-4);
    }
}

class Ellipses : public Geometry {
protected:
    static constexpr uint32_t kE = 0x80200100;
    // Half-width is at +0, half-length at +8, an integer heading at +12 and the centre from +16.
    // The half-length lies along the heading.
    void ellipse(float half_width, float half_length, int32_t heading, float cx, float cz) {
        f32(kE, half_width), f32(kE + 4, 0.0f), f32(kE + 8, half_length), w32(kE + 12, uint32_t(heading));
        f32(kE + 16, cx), f32(kE + 20, 0.0f), f32(kE + 24, cz);
    }
    // Each call overwrites point A. The result depends on the direction from the centre and not on
    // the distance: a point 100 ahead of a half-length of 50 still gives 50.
    float rim(float x, float z) {
        point(kA, x, 0.0f, z);
        return call_float(func_8013FEF0, {kE, kA});
    }
};

TEST_F(Ellipses, RimDistanceAlongTheAxesIsTheSemiAxis) {
    ellipse(36.0f, 50.0f, 0, 100.0f, -20.0f);
    EXPECT_EQ(rim(100.0f, 80.0f), 50.0f);  // straight ahead
    EXPECT_EQ(rim(100.0f, -90.0f), 50.0f); // straight behind
    EXPECT_EQ(rim(140.0f, -20.0f), 36.0f); // to the side
    // In between, the ellipse's own radius in that direction.
    const double t = std::atan2(1.0, 1.0); // 45 degrees in local axes
    // This is the polar equation of an ellipse about its centre, roughly 41.3 here. At 45 degrees
    // sine and cosine are equal, so it doesn't matter which one is paired with which axis.
    const double expected = 1.0 / std::sqrt(std::pow(std::cos(t) / 36.0, 2) + std::pow(std::sin(t) / 50.0, 2));
    EXPECT_NEAR(rim(110.0f, -10.0f), expected, 1e-3);
    // Turned a quarter: its length lies along +x.
    ellipse(36.0f, 50.0f, 1024, 0.0f, 0.0f);
    EXPECT_NEAR(rim(80.0f, 0.0f), 50.0f, 1e-3);
    EXPECT_NEAR(rim(0.0f, 80.0f), 36.0f, 1e-3);
}

// The rim routine writes to its input: each semi-axis that is 0 becomes 0.1 in the record, which
// keeps the division by it finite. An axis that is not 0 is kept, as the second record shows with
// its half-length of 50.
TEST_F(Ellipses, AZeroSemiAxisIsReplacedInTheRecord) {
    ellipse(0.0f, 0.0f, 0, 0.0f, 0.0f);
    EXPECT_EQ(rim(0.0f, 10.0f), 0.1f);
    EXPECT_EQ(f32(kE), 0.1f);
    EXPECT_EQ(f32(kE + 8), 0.1f);
    ellipse(0.0f, 50.0f, 0, 0.0f, 0.0f);
    EXPECT_EQ(rim(0.0f, 10.0f), 50.0f);
    EXPECT_EQ(f32(kE), 0.1f);
}

TEST_F(Ellipses, BodyEllipseOfAWrestlerWithAllPointsTogether) {
    f64(M::Data::kEllipseLength, 0.25);
    f64(M::Data::kEllipseMinimum, 0.5);
    f64(M::Data::kEllipseBase, 0.5);
    const Wrestler w = enter(2, 40.0f, -60.0f);
    // Filling the word with ones first proves that the routine itself clears it.
    w32(kE + 4, 0xFFFFFFFF);
    call(func_801400F8, {w.addr(), kE, 0});
    EXPECT_EQ(f32(kE), 36.0f);
    EXPECT_EQ(w32(kE + 4), 0u);
    EXPECT_EQ(f32(kE + 8), 29.7f);
    EXPECT_EQ(s(w32(kE + 12)), 0);
    EXPECT_NEAR(f32(kE + 16), 40.0f, 1e-4);
    // The centre lies one half-length ahead of the body point along heading 0, so the wrestler
    // stands at the rear end of the ellipse.
    EXPECT_NEAR(f32(kE + 24), -60.0f + 29.7f, 1e-3);
    EXPECT_EQ(f32(kE + 20), 0.0f);
}

TEST_F(Ellipses, BodyEllipseFollowsTheLongestPairOfLimbs) {
    f64(M::Data::kEllipseLength, 0.25);
    f64(M::Data::kEllipseMinimum, 10.0);
    f64(M::Data::kEllipseBase, 0.5);
    Wrestler w = enter(1);
    w.point_at(0x1C8, 0.0f, 0.0f, 0.0f);
    w.point_at(0x1A8, 40.0f, 0.0f, 0.0f); // 40 along +x from +0x1C8
    w.point_at(0x148, 10.0f, 0.0f, 0.0f);
    w.point_at(0x138, 10.0f, 0.0f, 40.0f); // 40 along +z from +0x148
    w.point_at(0x108, 5.0f, 0.0f, 20.0f);
    w.point_at(0x0C8, 5.0f, 0.0f, 45.0f);
    call(func_801400F8, {w.addr(), kE, 0});
    // Pair 3 (80 long) wins; headings 1024 and 0 give 512.
    EXPECT_EQ(s(w32(kE + 12)), 512);
    // The summed length 80 times the factor 0.25 gives the half-length 20.
    EXPECT_NEAR(f32(kE + 8), 20.0f, 1e-3);
    // Centre: half-way between +0x1C8 and +0x148, then 20 along heading 512.
    EXPECT_NEAR(f32(kE + 16), 5.0f + 20.0f * std::sqrt(0.5f), 1e-3);
    EXPECT_NEAR(f32(kE + 24), 20.0f * std::sqrt(0.5f), 1e-3);
    // Equal sums of pairs 1 and 2: pair 2 (the offsets to +0xC8) is taken.
    w.point_at(0x1A8, 0.0f, 0.0f, 0.0f).point_at(0x1C8, 0.0f, 0.0f, 0.0f);
    w.point_at(0x138, 20.0f, 0.0f, 0.0f).point_at(0x148, 20.0f, 0.0f, 0.0f);
    // From the two base points to +0x108 the lengths are 30 and about 36, and to +0xC8 about 36
    // and 30, so the sums tie at about 66. The first pair has headings 0 and -383 and the second
    // 383 and 0; halving their sum gives -192 or 191, which shows the pair chosen.
    w.point_at(0x108, 0.0f, 0.0f, 30.0f).point_at(0x0C8, 20.0f, 0.0f, 30.0f);
    call(func_801400F8, {w.addr(), kE, 0});
    EXPECT_NEAR(s(w32(kE + 12)), 191, 1) << "pair 1 would give -192";
    // Below the minimum the half-length is 29.7.
    f64(M::Data::kEllipseMinimum, 20.5);
    // The minimum is compared with the scaled length, 66 x 0.25 = 16.5, and not with the sum,
    // since 66 would pass a minimum of 20.5.
    call(func_801400F8, {w.addr(), kE, 0});
    EXPECT_EQ(f32(kE + 8), 29.7f) << "a sum of 66 gives 16.5";
}

} // namespace
