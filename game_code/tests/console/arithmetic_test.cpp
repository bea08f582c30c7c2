/*
 * Runs the game's 64-bit integer and single-precision conversion routines on a simulated register
 * set and compares them with values worked out on the host. A test loads the argument registers or
 * f12, calls run, then reads v0 and v1 or the registers in ctx. A 64-bit value travels as two
 * 32-bit words, and the multiply takes them in the opposite order to the divisions. Division by
 * zero ends the process, so that test runs in a child.
 */
#include <cfenv>

#include "game_test_kit.hpp"
#include "child_process.hpp"

GAME_DECL(800393D0);
GAME_DECL(800393F0);
GAME_DECL(80039260);
GAME_DECL(80039064);
GAME_DECL(80039520);
GAME_DECL(80039430);
GAME_DECL(800384A0);

namespace {

using namespace game_test;

class Arithmetic : public GameCodeTest {
protected:
    void pair_args(uint64_t x, uint64_t y) {
        arg(0, uint32_t(x >> 32)), arg(1, uint32_t(x)), arg(2, uint32_t(y >> 32)), arg(3, uint32_t(y));
    }
    uint64_t result() const { return (uint64_t(v0()) << 32) | v1(); }
};

TEST_F(Arithmetic, UnsignedDivisionAndRemainderRegisters) {
    struct {
        uint64_t x, y, q, r;
    } rows[] = {
        {0x0000000100000000ull, 0x10, 0x10000000, 0},
        {0xFFFFFFFFFFFFFFFFull, 0x0000000100000000ull, 0xFFFFFFFF, 0xFFFFFFFF},
        {5, 7, 0, 5},
        {7, 7, 1, 0},
        {0x123456789ABCDEF0ull, 0x0000000300000001ull, 0x123456789ABCDEF0ull / 0x0000000300000001ull,
         0x123456789ABCDEF0ull % 0x0000000300000001ull},
        {0xFEDCBA9876543210ull, 12345, 0xFEDCBA9876543210ull / 12345, 0xFEDCBA9876543210ull % 12345},
    };
    for (const auto& r : rows) {
        pair_args(r.x, r.y);
        run(func_800393D0);
        EXPECT_EQ(result(), r.q) << std::hex << r.x << " / " << r.y;
        // The divisor's high word decides where the division leaves its remainder: a register pair
        // for divisors of 2^32 and above, else r9 alone. One word is then enough, since the
        // remainder is below the divisor; 5 / 7 leaves 5 in r9.
        if ((r.y >> 32) != 0) {
            EXPECT_EQ((uint64_t(U32(ctx.r4)) << 32) | U32(ctx.r5), r.r);
        } else {
            EXPECT_EQ(U32(ctx.r9), r.r);
        }
        // The division reuses argument registers for its remainder, so both operands are loaded
        // again.
        pair_args(r.x, r.y);
        run(func_800393F0);
        EXPECT_EQ(result(), r.r) << std::hex << r.x << " % " << r.y;
    }
}

TEST_F(Arithmetic, DivisionByZeroReachesTheBreak) {
    auto child = zarnet_test::run_in_child([&] {
        pair_args(10, 0);
        func_800393D0(rdram, &ctx);
    });
    EXPECT_EQ(child.exit_status, 1);
    EXPECT_NE(child.err.find("Encountered break at original vram 0x"), std::string::npos) << child.err;
}

TEST_F(Arithmetic, SignedDivisionTruncatesTowardZero) {
    struct {
        int64_t x, y, q;
    } rows[] = {{-7, 2, -3}, {7, -2, -3}, {-7, -2, 3}, {7, 2, 3}, {INT64_MIN, 2, INT64_MIN / 2},
                {-1000000000000ll, 7, -1000000000000ll / 7},
                // The magnitude 2^63 keeps its pattern: the quotient wraps to -2^63.
                {INT64_MIN, -1, INT64_MIN}, {INT64_MIN, 1, INT64_MIN}, {INT64_MIN, INT64_MIN, 1}};
    for (const auto& r : rows) {
        pair_args(uint64_t(r.x), uint64_t(r.y));
        run(func_80039260);
        EXPECT_EQ(int64_t(result()), r.q) << r.x << " / " << r.y;
    }
}

TEST_F(Arithmetic, MultiplyTakesLowWordsFirst) {
    const uint64_t x = 0x123456789ABCDEF0ull, y = 0x0FEDCBA987654321ull;
    // Unlike pair_args, the low word of each operand goes first, yet the product still returns
    // with its high word in v0. Only the low 64 bits are kept, as in the host's unsigned x * y.
    arg(0, uint32_t(x)), arg(1, uint32_t(x >> 32)), arg(2, uint32_t(y)), arg(3, uint32_t(y >> 32));
    run(func_80039064);
    EXPECT_EQ(result(), x * y);
}

TEST_F(Arithmetic, IntegerToFloatTruncatesToTwentyFourBits) {
    struct {
        // (1 << 24) + 3 needs 25 bits. Dropping the last one gives 16777218, or 0x4B800001, where
        // rounding to nearest even would give 0x4B800002.
        int64_t x;
        uint32_t bits;
    } rows[] = {{0, 0}, {1, 0x3F800000}, {-1, 0xBF800000}, {(1 << 24) + 3, 0x4B800001},
                {INT64_MIN, 0xDF000000}, {0x7FFFFFFFFFFFFFFFll, 0x5EFFFFFF}, {3, 0x40400000}};
    for (const auto& r : rows) {
        arg(0, uint32_t(uint64_t(r.x) >> 32)), arg(1, uint32_t(r.x));
        run(func_80039520);
        EXPECT_EQ(v0(), r.bits) << r.x;
        EXPECT_EQ(ctx.f0.u32l, r.bits) << r.x;
    }
}

TEST_F(Arithmetic, FloatToIntegerTruncatesAndSaturates) {
    struct {
        uint32_t bits;
        uint64_t value;
    } rows[] = {
        {0x3F7FFFFF, 0},
        {0xC0400000, 0xFFFFFFFFFFFFFFFDull},
        {0x5F000000, 0x8000000000000000ull},
        {0x7F800000, 0x8000000000000000ull}, // infinity
        {0xFF800000, 0x8000000000000000ull}, // -infinity: no negation
        {0x7FC00000, 0x8000000000000000ull}, // NaN
        {0x4B000001, 8388609},
        {0x3FC00000, 1},
        {0x00000001, 0},
        {0x5E800000, 0x4000000000000000ull},
    };
    for (const auto& r : rows) {
        // The argument goes in as raw bits, so NaN and infinity patterns arrive unchanged.
        ctx.f12.u32l = r.bits;
        run(func_80039430);
        EXPECT_EQ(result(), r.value) << std::hex << r.bits;
    }
}

TEST_F(Arithmetic, RoundingModeSwitchReturnsThePreviousMode) {
    // The rounding mode belongs to the host thread, so it is put back at the end for later tests.
    const int saved = std::fegetround();
    std::fesetround(FE_TONEAREST);
    // Only the low two bits select the mode: 0xFD acts as 1, toward zero.
    arg(0, 1 | 0xFC);
    run(func_800384A0);
    EXPECT_EQ(v0(), 0u);
    EXPECT_EQ(std::fegetround(), FE_TOWARDZERO);
    arg(0, 3);
    run(func_800384A0);
    EXPECT_EQ(v0(), 1u);
    EXPECT_EQ(std::fegetround(), FE_DOWNWARD);
    std::fesetround(saved);
}

} // namespace
