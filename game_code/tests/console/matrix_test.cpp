/*
 * Exercises the game's 4x4 float matrix routines: identity, product, fixed-point conversion,
 * scaling, translation, rotation, look-at and projection. Matrices lie in simulated memory, and
 * tests pass their addresses in registers, with arguments past the fourth on the stack. The
 * fixture replaces the game's sine and cosine by host functions and writes the degree constants
 * the routines load. Several tests chain calls, feeding one routine's output matrix to the next.
 */
#include <cmath>

#include "game_test_kit.hpp"

GAME_DECL(800342E0);
GAME_DECL(800344C0);
GAME_DECL(80034580);
GAME_DECL(800343C0);
GAME_DECL(80034340);
GAME_DECL(80034520);
GAME_DECL(800345E0);
GAME_DECL(80031C90);
GAME_DECL(80030A90);
GAME_DECL(80030F80);
GAME_DECL(80031690);
GAME_DECL(80031910);

namespace {

using namespace game_test;

// The areas are 0x40 bytes apart, exactly one matrix of sixteen 4-byte elements, so none overlaps
// the next.
constexpr uint32_t kA = 0x80200000, kB = 0x80200040, kR = 0x80200080, kFixed = 0x802000C0;

class Matrices : public GameCodeTest {
protected:
    void SetUp() override {
        GameCodeTest::SetUp();
        // The trigonometry goes to the host's functions through fakes, so
        // these tests see only the matrix arithmetic.
        fake(0x80032080, [](uint8_t*, zarnet_context* c) { c->f0.fl = std::sin(c->f12.fl); });
        fake(0x80030E30, [](uint8_t*, zarnet_context* c) { c->f0.fl = std::cos(c->f12.fl); });
        f32(0x80048650, float(M_PI / 180.0));
        f32(0x80048660, float(M_PI / 180.0));
        f64(0x8004B190, M_PI / 180.0);
    }
    void set(uint32_t at, const float (&m)[16]) {
        for (int i = 0; i < 16; ++i) f32(at + 4 * i, m[i]);
    }
    // Elements are stored row by row; row 3, column 2 is element 14, at byte 56.
    float el(uint32_t at, int row, int col) const { return f32(at + 4 * (4 * row + col)); }
};

TEST_F(Matrices, FixedPointConversionEdgeCases) {
    arg(0, kA);
    run(func_800342E0);
    arg(0, kA), arg(1, kFixed);
    run(func_80034340);
    // The first eight words hold the integer halves and the last eight the fractions, two elements
    // to a word. Element 0 is the upper half of word 0 and element 5 the lower half of word 2, so
    // 1.0 shows as 0x00010000 in one and 0x00000001 in the other.
    const uint32_t identity[16] = {0x00010000, 0, 0x00000001, 0, 0, 0x00010000, 0, 0x00000001, 0, 0, 0, 0, 0, 0, 0, 0};
    for (int k = 0; k < 16; ++k) EXPECT_EQ(w32(kFixed + 4 * k), identity[k]) << k;

    // Values are scaled by 65536 and truncated. -0.5 becomes -32768, or 0xFFFF8000, and 1.99999
    // becomes 0x0001FFFF. NaN and values too large for 16 integer bits, such as 40000, give
    // 0x80000000.
    struct {
        float v;
        uint16_t integer, fraction;
    } rows[] = {{-0.5f, 0xFFFF, 0x8000}, {1.99999f, 0x0001, 0xFFFF}, {NAN, 0x8000, 0x0000},
                {40000.0f, 0x8000, 0x0000}, {-1.0f, 0xFFFF, 0x0000}};
    for (const auto& r : rows) {
        f32(kA, r.v); // element 0: the upper half of words 0 and 8
        // The two addresses are not set again, so the loop relies on the conversion leaving its
        // argument registers as they were.
        run(func_80034340);
        EXPECT_EQ(w32(kFixed) >> 16, r.integer) << r.v;
        EXPECT_EQ(w32(kFixed + 32) >> 16, r.fraction) << r.v;
    }
}

TEST_F(Matrices, ProductMayOverwriteAnOperand) {
    const float a[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    const float b[16] = {0.5f, -1, 2, 0, 3, 1, 0, 1, -2, 0, 1, 4, 1, 1, 1, 1};
    set(kA, a), set(kB, b);
    arg(0, kA), arg(1, kB), arg(2, kR);
    run(func_800343C0);
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) {
            // The comparison is exact, so the four products are added strictly from left to right,
            // as the brackets show.
            const float expect = ((a[4 * i] * b[j] + a[4 * i + 1] * b[4 + j]) + a[4 * i + 2] * b[8 + j]) + a[4 * i + 3] * b[12 + j];
            EXPECT_EQ(el(kR, i, j), expect);
        }
    }
    // The result goes over the first operand. It can match kR only if no element of A is
    // overwritten before its last use.
    arg(0, kA), arg(1, kB), arg(2, kA);
    run(func_800343C0);
    for (int k = 0; k < 16; ++k) EXPECT_EQ(f32(kA + 4 * k), f32(kR + 4 * k)) << k;
    EXPECT_EQ(U32(ctx.r29), kStackTop) << "the frame is released";
}

TEST_F(Matrices, ScaleTranslateTransformAndNormalise) {
    arg(0, kA), arg_float(1, 2.0f), arg_float(2, 3.0f), arg_float(3, 4.0f);
    run(func_800344C0);
    arg(0, kB), arg_float(1, 10.0f), arg_float(2, 20.0f), arg_float(3, 30.0f);
    run(func_80034580);
    // Points are row vectors, so the left operand acts first: scale, then translate. For x that
    // gives 1 * 2 + 10 = 12.
    arg(0, kA), arg(1, kB), arg(2, kR);
    run(func_800343C0);
    // (1, 1, 1) scaled then translated.
    stack_word(16, 0x80300000), stack_word(20, 0x80300004), stack_word(24, 0x80300008);
    arg(0, kR), arg_float(1, 1.0f), arg_float(2, 1.0f), arg_float(3, 1.0f);
    run(func_800345E0);
    EXPECT_EQ(f32(0x80300000), 12.0f);
    EXPECT_EQ(f32(0x80300004), 23.0f);
    EXPECT_EQ(f32(0x80300008), 34.0f);

    arg(0, 0x80300000), arg(1, 0x80300004), arg(2, 0x80300008);
    // The length is 5, so the vector becomes (0.6, 0, 0.8), written back over its input.
    f32(0x80300000, 3.0f), f32(0x80300004, 0.0f), f32(0x80300008, 4.0f);
    run(func_80034520);
    EXPECT_EQ(f32(0x80300000), 0.6f);
    EXPECT_EQ(f32(0x80300008), 0.8f);
    // A zero vector has length 0 and comes back as NaN.
    f32(0x80300000, 0.0f), f32(0x80300004, 0.0f), f32(0x80300008, 0.0f);
    run(func_80034520);
    EXPECT_TRUE(std::isnan(f32(0x80300000)));
}

TEST_F(Matrices, PositionMatrixWithZeroAnglesIsScaleAndTranslation) {
    arg(0, kA), arg_float(1, 0.0f), arg_float(2, 0.0f), arg_float(3, 0.0f);
    // The stack words are the scale 2 followed by the position (5, 6, 7), which ends up in row 3.
    stack_float(16, 2.0f), stack_float(20, 5.0f), stack_float(24, 6.0f), stack_float(28, 7.0f);
    run(func_80031C90);
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 4; ++j) EXPECT_EQ(el(kA, i, j), i == j ? 2.0f : 0.0f) << i << "," << j;
    }
    EXPECT_EQ(el(kA, 3, 0), 5.0f);
    EXPECT_EQ(el(kA, 3, 2), 7.0f);
    EXPECT_EQ(el(kA, 3, 3), 1.0f);
    // Sine and cosine are called in the order r, p, h, sine first.
    ASSERT_EQ(calls.size(), 6u);
    // Even entries must be the sine and odd ones the cosine, two calls for each of the three
    // angles.
    for (size_t i = 0; i < 6; ++i) EXPECT_EQ(calls[i].vram, i % 2 == 0 ? 0x80032080u : 0x80030E30u);
}

TEST_F(Matrices, DirectionAlignment) {
    const float angle = 30.0f;
    const float s = std::sin(angle * float(M_PI / 180.0)), c = std::cos(angle * float(M_PI / 180.0));
    arg(0, kA), arg_float(1, angle), arg_float(2, 0.0f), arg_float(3, 0.0f);
    // The direction (0, 0, -1) needs no tilting, so only the turn by 30 degrees about z remains.
    stack_float(16, -1.0f);
    run(func_80030A90);
    const float expect[4][4] = {{c, s, 0, 0}, {-s, c, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) EXPECT_NEAR(el(kA, i, j), expect[i][j], 1e-6) << i << "," << j;
    }
    // The caller's argument words keep the normalised direction.
    EXPECT_EQ(f32(kStackTop + 16), -1.0f);

    // The direction (0, 5, 0) has no part across the y axis. The routine then returns the
    // identity, and the angle of 77 has no effect.
    arg(0, kA), arg_float(1, 77.0f), arg_float(2, 0.0f), arg_float(3, 5.0f);
    stack_float(16, 0.0f);
    run(func_80030A90);
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) EXPECT_EQ(el(kA, i, j), i == j ? 1.0f : 0.0f);
    }
}

TEST_F(Matrices, LookAtMovesTheEyeToTheOrigin) {
    f64(0x8004B170, -1.0);
    f64(0x8004B178, 1.0);
    arg(0, kA), arg_float(1, 0.0f), arg_float(2, 0.0f), arg_float(3, 5.0f);
    // The stack holds the rest of the target (0, 0, 0) and then the up vector (0, 1, 0).
    stack_float(16, 0.0f), stack_float(20, 0.0f), stack_float(24, 0.0f);
    stack_float(28, 0.0f), stack_float(32, 1.0f), stack_float(36, 0.0f);
    run(func_80030F80);
    // Eye at +5 on z looking at the origin: the eye maps to (0, 0, 0).
    stack_word(16, 0x80300000), stack_word(20, 0x80300004), stack_word(24, 0x80300008);
    arg(0, kA), arg_float(1, 0.0f), arg_float(2, 0.0f), arg_float(3, 5.0f);
    run(func_800345E0);
    EXPECT_NEAR(f32(0x80300000), 0.0f, 1e-6);
    EXPECT_NEAR(f32(0x80300008), 0.0f, 1e-6);
    EXPECT_EQ(el(kA, 3, 3), 1.0f);
}

TEST_F(Matrices, ProjectionsAndTheNormalisationHalfword) {
    arg(0, kA), arg_float(1, -1.0f), arg_float(2, 1.0f), arg_float(3, -1.0f);
    // Bounds of -1 to 1 both ways, near 1, far 3 and a scale of 2 that multiplies every element.
    // Element (2, 2) is -2 / (3 - 1) * 2 = -2, and (3, 2) is -(3 + 1) / (3 - 1) * 2 = -4.
    stack_float(16, 1.0f), stack_float(20, 1.0f), stack_float(24, 3.0f), stack_float(28, 2.0f);
    run(func_80031690);
    EXPECT_EQ(el(kA, 0, 0), 2.0f);
    EXPECT_EQ(el(kA, 2, 2), -2.0f);
    EXPECT_EQ(el(kA, 3, 2), -4.0f);
    EXPECT_EQ(el(kA, 3, 3), 2.0f);

    // The threshold for near + far and the dividend of the halfword, placed where the routine
    // loads them. The dividend is changed further down.
    f64(0x8004B198, 2.0);
    f64(0x8004B1A0, 131072.0);
    f64(0x8004B1A8, 2147483648.0);
    struct {
        float near_, far_;
        uint16_t expect;
    } rows[] = {
        {0.5f, 1.0f, 0xFFFF}, // near + far at or below the threshold
        {1.0f, 3.0f, 32768},  // 131072 / 4
        {1.0f, 1.0f, 0xFFFF},
        {0.5f, 1.5f, 0xFFFF},
    };
    for (const auto& r : rows) {
        // A marker value, so that each row proves the halfword was really stored.
        w16(0x80300000, 0x1234);
        arg(0, kA), arg(1, 0x80300000), arg_float(2, 45.0f), arg_float(3, 1.5f);
        stack_float(16, r.near_), stack_float(20, r.far_), stack_float(24, 1.0f);
        run(func_80031910);
        EXPECT_EQ(w16(0x80300000), r.expect) << r.near_ << "+" << r.far_;
    }
    // A quotient whose low 16 bits are zero stores 1.
    f64(0x8004B1A0, 65536.0 * 4.0);
    // 262144 / 4 is 65536, which is 0x10000 and would store as 0. The routine stores 1 in its
    // place.
    arg(0, kA), arg(1, 0x80300000), arg_float(2, 45.0f), arg_float(3, 1.5f);
    stack_float(16, 1.0f), stack_float(20, 3.0f), stack_float(24, 1.0f);
    run(func_80031910);
    EXPECT_EQ(w16(0x80300000), 1);
    // The field of view is 45 degrees, and the element is the cotangent of half of it.
    EXPECT_NEAR(el(kA, 1, 1), 1.0f / std::tan(22.5f * float(M_PI / 180.0)), 1e-5);
    EXPECT_EQ(el(kA, 2, 3), -1.0f);
    // No halfword address: nothing written.
    w16(0x80300000, 0x4321);
    // An address of 0 tells the routine to skip the halfword, so the marker must survive.
    arg(0, kA), arg(1, 0), arg_float(2, 45.0f), arg_float(3, 1.5f);
    run(func_80031910);
    EXPECT_EQ(w16(0x80300000), 0x4321);
}

} // namespace
