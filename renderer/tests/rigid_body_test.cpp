// Rigid-body interpolation: known translation-rotation-scale steps at
// weights 0, 0.5 and 1 under each switch, the component-wise fallback, the
// half-turn correction of a flip, the automatic translation rule, the clamped
// rotation angle, and the scores of candidate transform pairs.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "lumir/lumir_common.h"
#include "lumir/lumir_rigid_body.h"
#include "lumir_game_frame_fixture.h"

namespace {

using Lumir::float4x4;
using Lumir::RigidBody;
using lumir_test::turnZ;
constexpr float Pi = 3.14159265358979f;

void expectNear(const float4x4 &a, const float4x4 &b, float tolerance, const char *what) {
    for (int r = 0; r < 4; r++) {
        for (int c = 0; c < 4; c++) EXPECT_NEAR(a[r][c], b[r][c], tolerance) << what << " [" << r << "][" << c << "]";
    }
}

// A body paired over prev -> cur with the given switches.
RigidBody pairedBody(const float4x4 &prev, const float4x4 &cur, uint8_t position, uint8_t rotation, uint8_t scale,
                     bool decompose = true) {
    RigidBody body;
    body.updateLinear(prev, cur, position);
    body.updateAngular(prev, cur, rotation, scale, 0);
    body.updatePerspective(prev, cur, 0);
    body.updateDecomposition(prev, decompose);
    body.updateDecomposition(cur, decompose);
    return body;
}

class RigidBodyTest : public ::testing::Test {
protected:
    void SetUp() override { Lumir::qrvInterpActive = false; }
    void TearDown() override { Lumir::qrvInterpActive = false; }
};

TEST_F(RigidBodyTest, KnownStepAtWeightsZeroHalfAndOnePerSwitch) {
    // From no turn, scale 1 at the origin to a quarter turn, scale 2 at (10, 4, 0).
    const float4x4 prev = turnZ(0.0f, 1.0f, 0, 0, 0);
    const float4x4 cur = turnZ(Pi / 2, 2.0f, 10, 4, 0);
    const struct {
        uint8_t position, rotation, scale;
        float x, y, s; // translation and scale at weight 0.5
        bool turning;  // the rotation lies strictly inside the quarter turn
    } rows[] = {
        {1, 1, 1, 5, 2, 1.5f, true},
        {0, 1, 1, 10, 4, 1.5f, true}, // translation not interpolated
        {1, 0, 1, 5, 2, 1.5f, false}, // rotation not interpolated: the current quarter turn
        {1, 1, 0, 5, 2, 2.0f, true},  // scale not interpolated
        {1, 2, 2, 5, 2, 1.5f, true},  // automatic rotation turns scale on
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(testing::Message() << "switches " << int(row.position) << int(row.rotation) << int(row.scale));
        const RigidBody body = pairedBody(prev, cur, row.position, row.rotation, row.scale);
        expectNear(body.lerp(1.0f, prev, cur, true), cur, 1e-4f, "weight 1");
        const float4x4 half = body.lerp(0.5f, prev, cur, true);
        EXPECT_NEAR(half[3][0], row.x, 1e-4f);
        EXPECT_NEAR(half[3][1], row.y, 1e-4f);
        for (int r = 0; r < 3; r++) EXPECT_NEAR(hlsl::length(half[r].xyz()), row.s, 1e-4f) << "row " << r;
        const float turn = std::atan2(half[0][1], half[0][0]);
        if (row.turning) {
            EXPECT_GT(turn, 0.1f);
            EXPECT_LT(turn, Pi / 2 - 0.1f);
            EXPECT_NEAR(half[2][2], row.s, 1e-4f) << "the turn stays about z";
        } else {
            EXPECT_NEAR(turn, Pi / 2, 1e-4f);
        }
        if (row.position == 1 && row.rotation == 1 && row.scale == 1) {
            expectNear(body.lerp(0.0f, prev, cur, true), prev, 1e-4f, "weight 0");
        }
    }
}

TEST_F(RigidBodyTest, WithoutBothDecompositionsTheMatrixIsBlendedPerComponent) {
    const float4x4 prev = turnZ(0.0f, 1.0f, 0, 0, 0);
    const float4x4 cur = turnZ(Pi / 2, 1.0f, 10, 0, 0);
    // Switched off, a fresh map entry, and a decomposition that failed.
    RigidBody off = pairedBody(prev, cur, 1, 1, 1, false);
    RigidBody fresh = RigidBody::cleared();
    fresh.linear = fresh.angular = true;
    RigidBody failed = pairedBody(prev, cur, 1, 1, 1);
    failed.updateDecomposition(float4x4{}, true); // a zero matrix does not decompose
    for (const RigidBody *body : {&off, &fresh, &failed}) {
        const float4x4 half = body->lerp(0.5f, prev, cur, true);
        expectNear(half, Lumir::lerpMatrixComponents(prev, cur, true, true, false, 0.5f), 1e-6f, "per component");
    }
    EXPECT_FALSE(RigidBody::cleared().decomposed);
    EXPECT_TRUE(RigidBody().decomposed);
}

TEST_F(RigidBodyTest, AFlipIsCarriedByAHalfTurnInsteadOfASpin) {
    // Mirrored in all three axes, then a half turn about z: the same x and y
    // rows, only z changes sign. Without the correction the rotation would
    // sweep through a quarter turn at weight 0.5.
    float4x4 prev = float4x4::identity();
    prev[0][0] = prev[1][1] = prev[2][2] = -1.0f;
    const float4x4 cur = turnZ(Pi, 1.0f, 0, 0, 0);
    ASSERT_TRUE(Lumir::DecomposedTransform(prev).flipped);
    ASSERT_FALSE(Lumir::DecomposedTransform(cur).flipped);
    const RigidBody body = pairedBody(prev, cur, 1, 1, 1);
    const float4x4 half = body.lerp(0.5f, prev, cur, true);
    EXPECT_NEAR(half[0][0], -1.0f, 1e-4f);
    EXPECT_NEAR(half[0][1], 0.0f, 1e-4f) << "no spin about z";
    EXPECT_NEAR(half[1][1], -1.0f, 1e-4f);
    EXPECT_NEAR(half[2][2], 0.0f, 1e-4f) << "z scale passes from -1 to 1";
    expectNear(body.lerp(0.0f, prev, cur, true), prev, 1e-4f, "the re-expressed previous matrix rebuilds the same");
}

TEST_F(RigidBodyTest, AutomaticTranslationAcceptsShortOrSteadySteps) {
    const struct {
        float oldStep, step; // along x
        bool linear;
    } rows[] = {
        {0.0f, 0.000004f, true},  // from rest only a tiny step: e' = e / 0.000001 < 5
        {0.0f, 1.0f, false},
        {1.0f, 2.0f, true},       // e' = 2 < 5
        {1.0f, 9.0f, true},       // e' / f = 9 < 10
        {1.0f, 20.0f, false},
        {1.0f, -1.0f, false},     // reversal: the direction term is clamped to 0.000001
        {1.0f, 0.0f, true},       // standing still
    };
    for (const auto &row : rows) {
        RigidBody body;
        body.linearVelocity = {row.oldStep, 0, 0, 0};
        body.updateLinear(lumir_test::translation(0, 0, 0), lumir_test::translation(row.step, 0, 0), 2);
        EXPECT_EQ(body.linear, row.linear) << row.oldStep << " -> " << row.step;
        EXPECT_FLOAT_EQ(body.linearVelocity.x, row.step);
    }
    RigidBody manual;
    manual.linearVelocity = {3, 0, 0, 0};
    manual.updateLinear(float4x4::identity(), lumir_test::translation(1, 0, 0), 1);
    EXPECT_TRUE(manual.linear);
    EXPECT_EQ(manual.linearVelocity.x, 0.0f);
    manual.updatePerspective(float4x4::identity(), float4x4::identity(), 2);
    EXPECT_FALSE(manual.perspective) << "automatic perspective counts as off";
    manual.updatePerspective(float4x4::identity(), float4x4::identity(), 1);
    EXPECT_TRUE(manual.perspective);
}

TEST_F(RigidBodyTest, RotationAngleStaysFiniteWhenRoundingLeavesTheCosineRange) {
    // Equal rotations: the cosine of the difference rounds to just above 1
    // for many of these angles.
    for (int i = 0; i < 200; i++) {
        const float4x4 m = turnZ(0.0313f * float(i), 1.0f + 0.01f * float(i % 7), 1, 2, 3);
        RigidBody body;
        body.updateAngular(m, m, 2, 0, 0);
        ASSERT_TRUE(std::isfinite(body.angle)) << "angle " << i;
        EXPECT_LT(body.angle, 0.01f);
    }
    RigidBody quarter;
    quarter.updateAngular(turnZ(0, 1, 0, 0, 0), turnZ(Pi / 2, 3, 0, 0, 0), 2, 0, 0);
    EXPECT_NEAR(quarter.angle, Pi / 2, 1e-5f);
    EXPECT_TRUE(quarter.angular);
}

TEST_F(RigidBodyTest, TransformMatchScoresAndRejectsMirroredPairs) {
    const float4x4 identity = float4x4::identity();
    // Exactly one mirrored: no candidate.
    float4x4 mirrored = identity;
    mirrored[0][0] = -1.0f;
    const Lumir::TransformMatch invalid = Lumir::computeTransformMatch(mirrored, identity, identity, identity, nullptr);
    EXPECT_FALSE(invalid.valid);
    EXPECT_EQ(invalid.worldDistance, std::numeric_limits<float>::max());
    EXPECT_EQ(invalid.screenDistance, std::numeric_limits<float>::max());
    EXPECT_EQ(invalid.rotationDifference, std::numeric_limits<float>::max());
    // A zero determinant is not a mirror.
    float4x4 flat = identity;
    flat[2][2] = 0.0f;
    EXPECT_TRUE(Lumir::computeTransformMatch(flat, identity, identity, identity, nullptr).valid);

    // World distance after the previous body's last step.
    RigidBody moving;
    moving.linearVelocity = {2, 0, 0, 0};
    const Lumir::TransformMatch withStep = Lumir::computeTransformMatch(
        lumir_test::translation(3, 0, 0), identity, lumir_test::translation(0, 0, 0), identity, &moving);
    EXPECT_FLOAT_EQ(withStep.worldDistance, 1.0f);
    EXPECT_FLOAT_EQ(withStep.screenDistance, 3.0f);
    EXPECT_NEAR(withStep.rotationDifference, 0.0f, 1e-6f);
    EXPECT_FLOAT_EQ(Lumir::computeTransformMatch(lumir_test::translation(3, 0, 0), identity,
                                                 lumir_test::translation(0, 0, 0), identity, nullptr)
                        .worldDistance,
                    3.0f);

    // Screen positions divide by w unless |w| is below 0.000001.
    float4x4 halve = identity;
    halve[3][3] = 2.0f; // w = 2 for a translation row with w = 1
    float4x4 dropW = identity;
    dropW[3][3] = 0.0f; // w = 0: left undivided
    const float4x4 at4 = lumir_test::translation(4, 0, 0);
    EXPECT_FLOAT_EQ(Lumir::computeTransformMatch(at4, halve, lumir_test::translation(0, 0, 0), identity, nullptr)
                        .screenDistance,
                    2.0f);
    EXPECT_FLOAT_EQ(Lumir::computeTransformMatch(at4, dropW, lumir_test::translation(0, 0, 0), identity, nullptr)
                        .screenDistance,
                    4.0f);

    // A quarter turn about z: rows 0 and 1 each differ by 1, row 2 by 0.
    EXPECT_NEAR(Lumir::computeTransformMatch(turnZ(Pi / 2, 1, 0, 0, 0), identity, identity, identity, nullptr)
                    .rotationDifference,
                2.0f, 1e-5f);
}

} // namespace
