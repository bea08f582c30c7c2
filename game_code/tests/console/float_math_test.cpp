/*
 * Checks the game's sine, cosine, square root, arc tangent and absolute value, with arguments in
 * f12 and f14 and results in f0. Sine and cosine are compared bit for bit with a host copy of
 * their polynomial, then loosely with the host's library to catch a mistake shared by both. The
 * routines read their constants from game memory, so the fixture seeds these before a test makes
 * its first call.
 */
#include <cmath>

#include "float_math_constants.hpp"
#include "game_test_kit.hpp"

GAME_DECL(80030A80);
GAME_DECL(80032080);
GAME_DECL(80030E30);
GAME_DECL(80004228);
GAME_DECL(80004130);
GAME_DECL(80004494);

namespace {

using namespace game_test;
using game_code::float_to_bits;

constexpr const double* kP = kSinePolynomial;
constexpr float kNanResult = kTrigNanResult;

class FloatMath : public GameCodeTest {
protected:
    void SetUp() override {
        GameCodeTest::SetUp();
        seed_float_math_constants(rdram);
    }

    // The polynomial step as the routine's text orders it.
    static float poly(double d) {
        // All steps stay in double and only the final sum is rounded to single. Regrouping them
        // could change the last bit, on which the exact comparisons depend.
        const double q = d * d;
        double t = kP[3] * q;
        t = (kP[2] + t) * q;
        t = (kP[1] + t) * q;
        double u = q * d;
        u = (kP[0] + t) * u;
        return float(u + d);
    }
    float call(TranslatedFunc* f, float x) {
        ctx.f12.fl = x;
        run(f);
        return ctx.f0.fl;
    }
};

TEST_F(FloatMath, SineFollowsTheReductionBitForBit) {
    // Below 2^-12 the argument itself, bit for bit.
    for (float x : {1e-5f, -0.0f, 0.0f, -2e-4f}) {
        // The bits are compared because == would accept 0.0 for -0.0.
        EXPECT_EQ(float_to_bits(call(func_80032080, x)), float_to_bits(x));
    }
    // Direct polynomial below 1.5; at 1.5 the reduction keeps k = 0.
    EXPECT_EQ(float_to_bits(call(func_80032080, 1.49f)), float_to_bits(poly(double(1.49f))));
    // 1.5 / pi is about 0.48 and rounds to 0, so the reduced argument is still 1.5.
    EXPECT_EQ(float_to_bits(call(func_80032080, 1.5f)), float_to_bits(poly(1.5)));
    // -3.0: k = -1 (odd), d = -3 + pi, negated.
    const double d = (-3.0 - (-1.0) * kPiHigh) - (-1.0) * kPiLow;
    EXPECT_EQ(float_to_bits(call(func_80032080, -3.0f)), float_to_bits(-poly(d)));
    // Out of range and NaN give the stored singles.
    EXPECT_EQ(call(func_80032080, 268435456.0f), kSineHuge);
    EXPECT_EQ(call(func_80032080, INFINITY), kSineHuge);
    // An equality test can pass only if the stored result is an ordinary number, since NaN equals
    // nothing.
    EXPECT_EQ(call(func_80032080, NAN), kNanResult);
    // Sanity against the host's sine.
    for (float x = -20.0f; x < 20.0f; x += 0.37f) {
        ASSERT_NEAR(call(func_80032080, x), std::sin(x), 2e-5) << x;
    }
}

TEST_F(FloatMath, CosineIsEvenAndShiftedByAQuarterTurn) {
    // The cosine of 0 uses k = 0.5, so d is -pi / 2. The polynomial gives about -1 there, and the
    // negation makes it 1.
    const double d = (0.0 - 0.5 * kPiHigh) - 0.5 * kPiLow;
    EXPECT_EQ(float_to_bits(call(func_80030E30, 0.0f)), float_to_bits(-poly(d)));
    EXPECT_EQ(float_to_bits(call(func_80030E30, -0.0f)), float_to_bits(-poly(d)));
    for (float x = 0.01f; x < 30.0f; x *= 1.7f) {
        ASSERT_EQ(float_to_bits(call(func_80030E30, x)), float_to_bits(call(func_80030E30, -x))) << x;
        ASSERT_NEAR(call(func_80030E30, x), std::cos(x), 2e-5) << x;
    }
    EXPECT_EQ(call(func_80030E30, 268435456.0f), kCosineHuge);
    EXPECT_EQ(call(func_80030E30, -INFINITY), kCosineHuge);
    EXPECT_EQ(call(func_80030E30, NAN), kNanResult);
}

TEST_F(FloatMath, SineAndCosineLeaveTheArgumentInTheCallersArea) {
    for (TranslatedFunc* f : {func_80032080, func_80030E30}) {
        // Cleared before each routine, so the word left by the first cannot pass for the second's.
        w32(kStackTop, 0);
        call(f, 2.5f);
        EXPECT_EQ(w32(kStackTop), float_to_bits(2.5f));
    }
}

TEST_F(FloatMath, SquareRootIsTheIeeeOperation) {
    EXPECT_EQ(call(func_80030A80, 2.0f), std::sqrt(2.0f));
    EXPECT_EQ(float_to_bits(call(func_80030A80, -0.0f)), float_to_bits(-0.0f));
    EXPECT_TRUE(std::isnan(call(func_80030A80, -1.0f)));
}

// The arc tangent's constants make it measure the angle from the y axis.
class ArcTangent : public FloatMath {
protected:
    float atan2_game(float y, float x) {
        // y comes first, in f12, and x goes in f14, the same order as std::atan2.
        ctx.f12.fl = y;
        ctx.f14.fl = x;
        run(func_80004228);
        return ctx.f0.fl;
    }
};

TEST_F(ArcTangent, EdgeCasesOfTheTwoArgumentForm) {
    // The bits of pi as a single: the negative x axis gives +pi when y is +0.
    EXPECT_EQ(float_to_bits(atan2_game(0.0f, -1.0f)), 0x40490FDBu);
    EXPECT_EQ(atan2_game(0.0f, 0.0f), 0.0f);
    EXPECT_EQ(atan2_game(0.0f, 2.0f), 0.0f);
    EXPECT_EQ(atan2_game(1.0f, 0.0f), float(M_PI / 2));
    EXPECT_EQ(atan2_game(-1.0f, 0.0f), float(-M_PI / 2));
    // With these constants the routine measures the angle from the y axis.
    for (float y : {-3.0f, -0.5f, 0.25f, 2.0f}) {
        for (float x : {-4.0f, -1.0f, 0.1f, 1.0f, 5.0f}) {
            ASSERT_NEAR(atan2_game(y, x), std::atan2(y, x), 1e-5) << y << ", " << x;
        }
    }
}

TEST_F(ArcTangent, OneArgumentFormAndAbsoluteValue) {
    for (float t : {-10.0f, -1.0f, -0.3f, 0.0f, 0.7f, 1.0f, 40.0f}) {
        EXPECT_NEAR(call(func_80004130, t), std::atan(t), 1e-5) << t;
    }
    // Negative zero keeps its sign here, unlike with std::fabs, which clears it.
    EXPECT_EQ(float_to_bits(call(func_80004494, -0.0f)), float_to_bits(-0.0f));
    EXPECT_EQ(call(func_80004494, -2.5f), 2.5f);
    // The argument register is changed as well: f12 holds the absolute value after the call.
    EXPECT_EQ(ctx.f12.fl, 2.5f);
    EXPECT_TRUE(std::isnan(call(func_80004494, NAN)));
}

} // namespace
