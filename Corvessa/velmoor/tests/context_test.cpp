/*
 * Checks the register context and the arithmetic helpers that stand in for the console's
 * processor. The context tests write through one view of a register (slot array, named member or
 * f_odd) and read through another, so they fail if the layout or the FR switch sends the two to
 * different storage. The arithmetic tests run tables of inputs for which plain C++ division or
 * conversion would be undefined, next to ordinary ones. Each test that needs a context initialises
 * its own.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "zarnet.h"

namespace {

// n must be odd, from 1 to 31; register 3 uses index 4. The same index reaches different storage
// once the FR bit has changed.
float odd_single(zarnet_context* ctx, int n) {
    float f;
    std::memcpy(&f, &ctx->f_odd[(n - 1) * 2], 4);
    return f;
}

void set_odd_single(zarnet_context* ctx, int n, float f) { std::memcpy(&ctx->f_odd[(n - 1) * 2], &f, 4); }

TEST(Context, OddRegistersFollowTheFrBit) {
    zarnet_context ctx;
    zarnet_init_context(&ctx);
    fpr* f = zarnet_fpr_slots(&ctx);

    // FR = 0: odd register n is the upper half of slot n - 1.
    for (int n = 1; n < 32; n += 2) {
        set_odd_single(&ctx, n, 100.0f + n);
        EXPECT_EQ(f[n - 1].fl_odd_half, 100.0f + n) << "f" << n;
    }

    // FR 0 -> 1: odd register n is slot n's low half.
    cop0_status_write(&ctx, ZARNET_STATUS_FR);
    EXPECT_EQ(ctx.mips3_float_mode, 1);
    for (int n = 1; n < 32; n += 2) {
        // Values differ from the first loop's 100 + n, so a read that still went to the FR = 0
        // storage would fail.
        f[n].fl = 200.0f + n;
        EXPECT_EQ(odd_single(&ctx, n), 200.0f + n) << "f" << n;
    }

    // FR 1 -> 0: the halves written under FR = 0 are visible again.
    cop0_status_write(&ctx, 0);
    EXPECT_EQ(ctx.mips3_float_mode, 0);
    for (int n = 1; n < 32; n += 2) {
        // The second loop wrote only the low halves of the odd slots, so the upper halves of the
        // even slots still hold 100 + n.
        EXPECT_EQ(odd_single(&ctx, n), 100.0f + n) << "f" << n;
    }
}

TEST(Context, StatusReadIsZeroExtended) {
    zarnet_context ctx;
    zarnet_init_context(&ctx);
    cop0_status_write(&ctx, zarnet_sext32(ZARNET_STATUS_FR));
    EXPECT_EQ(cop0_status_read(&ctx), (gpr)ZARNET_STATUS_FR);
}

TEST(Context, GeneralRegistersAreSlotsInOrder) {
    zarnet_context ctx;
    zarnet_init_context(&ctx);
    zarnet_gpr_slots(&ctx)[29] = 0x1234;
    EXPECT_EQ(ctx.r29, 0x1234u);
    zarnet_fpr_slots(&ctx)[12].d = 2.5;
    EXPECT_EQ(ctx.f12.d, 2.5);
}

TEST(Arithmetic, DivisionHasTheConsoleResultsForEdgeCases) {
    using namespace zarnet_arith;
    // Division by zero gives a quotient of -1 for a dividend of zero or more and 1 for a negative
    // one, with the dividend as remainder. INT32_MIN / -1 wraps back to INT32_MIN.
    struct {
        int32_t a, b, q, r;
    } s32[] = {
        {7, 2, 3, 1},        {-7, 2, -3, -1},        {5, 0, -1, 5},
        {-5, 0, 1, -5},      {0, 0, -1, 0},          {INT32_MIN, -1, INT32_MIN, 0},
    };
    for (const auto& c : s32) {
        EXPECT_EQ(div_s32(c.a, c.b), c.q) << c.a << "/" << c.b;
        EXPECT_EQ(rem_s32(c.a, c.b), c.r) << c.a << "%" << c.b;
    }
    EXPECT_EQ(div_u32(9, 0), 0xFFFFFFFFu);
    EXPECT_EQ(rem_u32(9, 0), 9u);
    EXPECT_EQ(div_s64(INT64_MIN, -1), INT64_MIN);
    EXPECT_EQ(rem_s64(INT64_MIN, -1), 0);
    EXPECT_EQ(div_s64(-3, 0), 1);
    EXPECT_EQ(div_u64(3, 0), ~0ull);
}

TEST(Arithmetic, FloatToIntegerSaturatesToTheMostNegativeValue) {
    using namespace zarnet_arith;
    const double nan = __builtin_nan("");
    // 2147483648.0 is one past the largest word, so w is INT32_MIN while l still holds the exact
    // value. For -2147483648.0 the same INT32_MIN is the true result.
    struct {
        double in;
        int32_t w;
        int64_t l;
    } cases[] = {
        {1.9, 1, 1},
        {-1.9, -1, -1},
        {2147483647.0, 2147483647, 2147483647},
        {2147483648.0, INT32_MIN, 2147483648ll},
        {-2147483648.0, INT32_MIN, -2147483648ll},
        {-2147483649.0, INT32_MIN, -2147483649ll},
        {1e300, INT32_MIN, INT64_MIN},
        {-1e300, INT32_MIN, INT64_MIN},
        {nan, INT32_MIN, INT64_MIN},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(trunc_w_d(c.in), c.w) << c.in;
        EXPECT_EQ(trunc_l_d(c.in), c.l) << c.in;
    }
    EXPECT_EQ(trunc_w_s(3e9f), INT32_MIN);
    EXPECT_EQ(trunc_l_s(__builtin_nanf("")), INT64_MIN);
}

} // namespace
