// The ribbon effect's arithmetic: its generator's sequence from a given
// seed, float to fixed point, integer to float and the integer square root.
#include "game_test_kit.hpp"

// Four translated game functions run one at a time and their results are compared with fixed
// expected values. Each operand goes into an integer argument register, floats as their raw bits,
// and the result is read from v0. The generator also needs a block address in register 23: its
// state is the word at block + 0x1404 and carries over from one call to the next.
GAME_DECL(801BC2AC);
GAME_DECL(801BC2E0);
GAME_DECL(801BC34C);
GAME_DECL(801BC3D0);

namespace {

using namespace game_test;

constexpr uint32_t kBlock = 0x80500000;

class RibbonArithmetic : public GameCodeTest {
protected:
    uint32_t call1(TranslatedFunc* f, uint32_t a0, uint32_t a1 = 0) {
        arg(0, a0);
        arg(1, a1);
        EXPECT_TRUE(run(f));
        return v0();
    }
    static uint32_t bits(float f) {
        uint32_t b;
        std::memcpy(&b, &f, 4);
        return b;
    }
};

TEST_F(RibbonArithmetic, RandomSequenceFromTheSeed) {
    reg(23, kBlock);
    w32(kBlock + 0x1404, 7);
    std::vector<uint32_t> got;
    for (uint32_t n : {100u, 100u, 8u, 350u, 0u, 1000u}) got.push_back(call1(func_801BC2AC, n));
    EXPECT_EQ(got, (std::vector<uint32_t>{59, 29, 2, 242, 0, 102}));
    EXPECT_EQ(w32(kBlock + 0x1404), 0x8D258459u);
    // Never n itself.
    for (int i = 0; i < 200; ++i) EXPECT_LT(call1(func_801BC2AC, 3), 3u);
}

TEST_F(RibbonArithmetic, FloatToFixed) {
    struct Case {
        float f;
        uint32_t fraction;
        int32_t fixed;
    };
    // Scaling by 2^fraction drops the remainder towards zero: -1.5 * 256 is -384, while -0.75 with
    // no fraction bits gives 0, not -1.
    for (const Case& k : {Case{-1.5f, 8, -384}, Case{1.0f, 0, 1}, Case{0.5f, 0, 0}, Case{-0.75f, 0, 0},
                          Case{0.001953125f, 8, 0}, Case{0.00390625f, 8, 1}, Case{-0.0f, 5, 0},
                          Case{123.75f, 10, 126720}, Case{-1000.5f, 10, -1024512}, Case{1e-30f, 10, 0}}) {
        EXPECT_EQ(int32_t(call1(func_801BC2E0, bits(k.f), k.fraction)), k.fixed) << k.f << " " << k.fraction;
    }
}

TEST_F(RibbonArithmetic, IntegerToFloat) {
    struct Case {
        int32_t v;
        uint32_t bits;
    };
    // 0x7FFFFFFF does not fit a float's 24-bit mantissa and is cut down to 0x4EFFFFFF
    // (2147483520); rounding to nearest would give 0x4F000000.
    for (const Case& k : {Case{0, 0}, Case{1, 0x3F800000}, Case{-1, 0xBF800000}, Case{3, 0x40400000},
                          Case{-384, 0xC3C00000}, Case{16777217, 0x4B800000}, Case{0x7FFFFFFF, 0x4EFFFFFF},
                          Case{INT32_MIN, 0xCF000000}}) {
        EXPECT_EQ(call1(func_801BC34C, uint32_t(k.v)), k.bits) << k.v;
    }
}

TEST_F(RibbonArithmetic, SquareRoot) {
    struct Case {
        uint32_t v, root;
    };
    // The root is rounded down and the operand is unsigned: 999999 gives 999, and 0xFFFFFFFF gives
    // 65535.
    for (const Case& k : {Case{0, 0}, Case{1, 1}, Case{3, 1}, Case{4, 2}, Case{1000000, 1000}, Case{999999, 999},
                          Case{0x7FFFFFFF, 46340}, Case{0xFFFFFFFF, 65535}}) {
        EXPECT_EQ(call1(func_801BC3D0, k.v), k.root) << k.v;
    }
}

} // namespace
