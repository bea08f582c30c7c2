/*
 * Checks the vector and matrix helpers against results worked out by hand, and the inverse against
 * its own definition on seeded random matrices. The seed is fixed, so a failing case number names
 * the same matrix on a rerun with the same standard library.
 */
#include <gtest/gtest.h>

#include <random>

#include "hlsl_types.h"

using namespace hlsl;

namespace {
float4x4 randomMatrix(std::mt19937 &rng) {
    std::uniform_real_distribution<float> d(-4.0f, 4.0f);
    float4x4 m;
    for (int r = 0; r < 4; r++) {
        for (int c = 0; c < 4; c++) m[r][c] = d(rng);
    }
    return m;
}
} // namespace

TEST(HlslTypes, RowVectorsMultiplyFromTheLeftAndProductsApplyLeftFirst) {
    float4x4 translate = float4x4::identity();
    translate[3] = float4{10.0f, 20.0f, 30.0f, 1.0f};
    float4x4 scale = float4x4::identity();
    scale[0][0] = 2.0f;
    scale[1][1] = 3.0f;
    scale[2][2] = 4.0f;

    const float4 p{1.0f, 1.0f, 1.0f, 1.0f};
    EXPECT_EQ(mul(p, translate), (float4{11.0f, 21.0f, 31.0f, 1.0f}));
    // Scale first, then translate.
    EXPECT_EQ(mul(p, mul(scale, translate)), (float4{12.0f, 23.0f, 34.0f, 1.0f}));
    // Order shows in the result: scaling first gives 1 * 2 + 10 = 12 in x, while translating first
    // gives (1 + 10) * 2 = 22.
    EXPECT_EQ(mul(p, mul(translate, scale)), (float4{22.0f, 63.0f, 124.0f, 1.0f}));
}

TEST(HlslTypes, InverseUndoesRandomMatricesAndDeterminantMatchesExpansion) {
    const uint32_t seed = 1234;
    std::mt19937 rng(seed);
    for (int i = 0; i < 200; i++) {
        const float4x4 m = randomMatrix(rng);
        // Inverting divides by the determinant, so a nearly singular matrix would magnify rounding
        // error past the fixed 2e-4 tolerance.
        if (std::fabs(determinant(m)) < 0.5f) continue;
        const float4x4 product = mul(m, inverse(m));
        for (int r = 0; r < 4; r++) {
            for (int c = 0; c < 4; c++) {
                ASSERT_NEAR(product[r][c], r == c ? 1.0f : 0.0f, 2e-4f) << "seed " << seed << " case " << i;
            }
        }
    }
    float4x4 m = float4x4::identity();
    m[0][0] = 2.0f;
    m[1][1] = 3.0f;
    m[2][2] = 4.0f;
    m[3][3] = 5.0f;
    m[3][0] = 7.0f; // below the diagonal: does not change the determinant
    EXPECT_FLOAT_EQ(determinant(m), 120.0f);
    // Expanded along the first row: 1 * (0 - 24) - 2 * (0 - 20) + 3 * (0 - 5) = 1.
    EXPECT_FLOAT_EQ(determinant(float3x3{{{1, 2, 3}, {0, 1, 4}, {5, 6, 0}}}), 1.0f);
}

TEST(HlslTypes, VectorHelpers) {
    EXPECT_EQ(cross(float3{1, 0, 0}, float3{0, 1, 0}), (float3{0, 0, 1}));
    EXPECT_FLOAT_EQ(length(float3{3, 4, 12}), 13.0f);
    EXPECT_EQ(transpose(float3x3{{{1, 2, 3}, {4, 5, 6}, {7, 8, 9}}}), (float3x3{{{1, 4, 7}, {2, 5, 8}, {3, 6, 9}}}));
    EXPECT_EQ(lerp(float2{0, 10}, float2{4, 20}, 0.25f), (float2{1, 12.5f}));
}
