/*
 * Builds matrices from known parts, splits them with DecomposedTransform and checks that
 * recomposeMatrix gives the same matrix again. Further tests mix two decomposed transforms with
 * lerpTransforms, then check the smaller matrix queries, rotations and projection helpers against
 * values worked out by hand. Matrices act on row vectors: translation sits in row 3, and products
 * apply from left to right. lerpTransforms also depends on the global qrvInterpActive, which has
 * to be false again when a test ends.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "lumir/lumir_math.h"

using namespace Lumir;

namespace {
constexpr float Pi = 3.14159265358979f;

// Normalising four normally distributed numbers spreads rotations evenly; uniform numbers would
// crowd towards the corners of the cube. The braced list fixes the order of the draws, so a seed
// repeats the same rotation, which function arguments would not guarantee.
quaternion randomRotation(std::mt19937 &rng) {
    std::normal_distribution<float> n(0.0f, 1.0f);
    float4 q{n(rng), n(rng), n(rng), n(rng)};
    q = hlsl::normalize(q);
    return quaternion{q.x, q.y, q.z, q.w};
}

// Decomposing divides out the corner element, so a matrix with perspective can be compared with
// its rebuilt form only after the same division. The corner must not be zero.
float4x4 normalised(const float4x4 &m) { return m * (1.0f / m[3][3]); }

// Largest element difference relative to the matrix's largest element.
float relativeError(const float4x4 &a, const float4x4 &b) {
    // Starting at 1 makes the error absolute for matrices with small elements, so tiny values
    // don't inflate it.
    float scale = 1.0f, worst = 0.0f;
    for (int r = 0; r < 4; r++) {
        for (int c = 0; c < 4; c++) {
            scale = std::max(scale, std::fabs(a[r][c]));
            worst = std::max(worst, std::fabs(a[r][c] - b[r][c]));
        }
    }
    return worst / scale;
}

// Same rotation: q and -q describe one rotation.
float rotationDistance(quaternion a, quaternion b) { return 1.0f - std::fabs(hlsl::dot(a, b)); }

// The ingredients of a random matrix, kept so that the decomposed parts can be compared with what
// went in.
struct Parts {
    quaternion rotation;
    float3 scale, skew, translation;
    float4 perspective;
};

Parts randomParts(std::mt19937 &rng, bool withPerspective) {
    std::uniform_real_distribution<float> scale(0.3f, 3.0f), skew(-0.5f, 0.5f), move(-50.0f, 50.0f),
        persp(-0.01f, 0.01f), sign(0.0f, 1.0f);
    Parts p;
    p.rotation = randomRotation(rng);
    // One sign is shared by all three scales. Negating a single axis equals negating all three
    // plus a half turn, so the original parts could not be told from the matrix. Magnitudes from
    // 0.3 upwards keep the basis invertible.
    const float s = sign(rng) < 0.25f ? -1.0f : 1.0f;
    p.scale = float3{scale(rng) * s, scale(rng) * s, scale(rng) * s};
    p.skew = float3{skew(rng), skew(rng), skew(rng)};
    p.translation = float3{move(rng), move(rng), move(rng)};
    p.perspective = withPerspective ? float4{persp(rng), persp(rng), persp(rng), 1.0f} : float4{0, 0, 0, 1};
    return p;
}
} // namespace

TEST(TransformMath, DecomposeRecomposeRoundTripOverSeededTransforms) {
    const uint32_t seed = 20261216;
    std::mt19937 rng(seed);
    int flippedCount = 0;
    for (int i = 0; i < 1000; i++) {
        // Odd cases have perspective, even ones are affine. Only the affine ones go on to the
        // comparison of the single parts.
        const Parts p = randomParts(rng, i % 2 == 1);
        const float4x4 m = recomposeMatrix(p.rotation, p.scale, p.skew, p.translation, p.perspective);
        const DecomposedTransform d(m);
        ASSERT_TRUE(d.valid) << "seed " << seed << " case " << i;
        flippedCount += d.flipped;
        const float4x4 back = recomposeMatrix(d.rotation, d.scale, d.skew, d.translation, d.perspective);
        ASSERT_LT(relativeError(back, normalised(m)), 2e-4f) << "seed " << seed << " case " << i;
        if (p.perspective.x == 0.0f) {
            // Affine: the parts themselves come back (a flipped basis negates
            // all three scales, which is what the generator produced).
            ASSERT_LT(rotationDistance(d.rotation, p.rotation), 1e-4f) << "case " << i;
            for (int k = 0; k < 3; k++) {
                ASSERT_NEAR(d.scale[k], p.scale[k], 1e-3f) << "case " << i;
                ASSERT_NEAR(d.skew[k], p.skew[k], 1e-3f) << "case " << i;
                ASSERT_NEAR(d.translation[k], p.translation[k], 1e-3f) << "case " << i;
            }
        }
    }
    // About a quarter of the cases are mirrored, roughly 250. The low bound only proves that the
    // flipped path was really taken.
    EXPECT_GT(flippedCount, 100);
}

TEST(TransformMath, ScaleRotationTranslationAndTheFlipCase) {
    const float3x3 r3 = matrixRotationY(0.7f);
    float4x4 rotation = float4x4::identity();
    for (int r = 0; r < 3; r++) rotation[r] = float4{r3[r].x, r3[r].y, r3[r].z, 0.0f};

    // With one mirrored axis the scales may come back with other signs and another rotation, so
    // the test compares the rebuilt matrix and not the parts.
    for (float3 scale : {float3{2, 3, 4}, float3{-1, 1, 1}}) {
        const float4x4 m =
            hlsl::mul(hlsl::mul(matrixScale(scale), rotation), matrixTranslation(float3{5, -6, 7}));
        const DecomposedTransform d(m);
        ASSERT_TRUE(d.valid);
        EXPECT_EQ(d.flipped, scale.x < 0.0f);
        EXPECT_EQ(d.perspective, (float4{0, 0, 0, 1}));
        EXPECT_LT(relativeError(recomposeMatrix(d.rotation, d.scale, d.skew, d.translation, d.perspective), m),
                  1e-5f);
    }
}

TEST(TransformMath, DegenerateMatricesDoNotDecompose) {
    float4x4 zeroCorner = float4x4::identity();
    // The corner is the divisor in normalising, so zero leaves nothing to decompose. The other
    // matrix has an empty row and therefore no inverse. Both must leave zeroed parts, even the
    // perspective's last value.
    zeroCorner[3][3] = 0.0f;
    float4x4 singular = float4x4::identity();
    singular[2] = float4{0, 0, 0, 0};
    for (const float4x4 &m : {zeroCorner, singular}) {
        const DecomposedTransform d(m);
        EXPECT_FALSE(d.valid);
        EXPECT_FALSE(d.flipped);
        EXPECT_EQ(d.scale, (float3{0, 0, 0}));
        EXPECT_EQ(d.perspective, (float4{0, 0, 0, 0}));
    }

    const DecomposedTransform good(matrixTranslation(float3{1, 2, 3}));
    const DecomposedTransform bad(zeroCorner);
    // With one invalid side the valid one is returned whole. Mixing in the zeros would give a
    // translation of {0.5, 1, 1.5} instead of {1, 2, 3}. Two invalid sides give an invalid result.
    const DecomposedTransform fromBad = lerpTransforms(bad, good, 0.5f, true, true, true, true, true, false);
    EXPECT_TRUE(fromBad.valid);
    EXPECT_EQ(fromBad.translation, good.translation);
    EXPECT_FALSE(lerpTransforms(bad, bad, 0.5f, true, true, true, true, true, false).valid);
}

TEST(TransformMath, LerpTransformsEndPointsShortArcAndRefusals) {
    const uint32_t seed = 77;
    std::mt19937 rng(seed);
    const Parts pa = randomParts(rng, false), pb = randomParts(rng, false);
    const DecomposedTransform a(recomposeMatrix(pa.rotation, pa.scale, pa.skew, pa.translation, pa.perspective));
    const DecomposedTransform b(recomposeMatrix(pb.rotation, pb.scale, pb.skew, pb.translation, pb.perspective));
    for (bool spherical : {false, true}) {
        const DecomposedTransform at0 = lerpTransforms(a, b, 0.0f, true, true, true, true, true, spherical);
        const DecomposedTransform at1 = lerpTransforms(a, b, 1.0f, true, true, true, true, true, spherical);
        EXPECT_TRUE(at0.valid && at1.valid);
        // At weight 0 the sum a + (b - a) * 0 is exactly a, so equality can be strict. The
        // rotation is normalised after mixing and needs a tolerance.
        EXPECT_EQ(at0.translation, a.translation);
        EXPECT_EQ(at0.scale, a.scale);
        EXPECT_LT(rotationDistance(at0.rotation, a.rotation), 1e-6f);
        // a + (b - a) * 1 may differ from b in the last bit.
        for (int k = 0; k < 3; k++) {
            EXPECT_NEAR(at1.translation[k], b.translation[k], 1e-5f);
            EXPECT_NEAR(at1.skew[k], b.skew[k], 1e-6f);
        }
        EXPECT_LT(rotationDistance(at1.rotation, b.rotation), 1e-6f);
    }

    // Flags off copy b's part.
    const DecomposedTransform copied = lerpTransforms(a, b, 0.5f, false, false, false, false, false, false);
    // With a part's flag off the weight of 0.5 has no influence on it.
    EXPECT_EQ(copied.translation, b.translation);
    EXPECT_EQ(copied.rotation.w, b.rotation.w);

    // q1 is the 90 degree turn about z with its sign flipped: the dot product
    // with the identity is negative, the halfway point is still 45 degrees.
    DecomposedTransform q0, q1;
    q0.valid = q1.valid = true;
    q0.scale = q1.scale = float3{1, 1, 1};
    q0.rotation = quaternion::identity();
    q1.rotation = quaternion{0, 0, -std::sin(Pi / 4), -std::cos(Pi / 4)};
    const DecomposedTransform mid = lerpTransforms(q0, q1, 0.5f, true, true, true, true, true, false);
    EXPECT_NEAR(std::fabs(mid.rotation.z), std::sin(Pi / 8), 1e-5f);
    EXPECT_NEAR(mid.rotation.w, std::cos(Pi / 8), 1e-5f); // from the identity's side
    // The spherical factor sin(t theta) / sin(theta), theta = 45 degrees,
    // replaces t; the mix is then normalised.
    const auto zAfterMix = [](float k) {
        // Mixes the identity with the 90 degree turn and normalises, following z and w only. For k
        // = 0.5, z is 0.354 and w is 0.854; the length is 0.924, so the result is 0.383, the sine
        // of 22.5 degrees.
        const float z = k * std::sin(Pi / 4), w = 1.0f - k + k * std::cos(Pi / 4);
        return z / std::sqrt(z * z + w * w);
    };
    const DecomposedTransform sphericalMid = lerpTransforms(q0, q1, 0.5f, true, true, true, true, true, true);
    // Here k is 0.541 instead of 0.5, which moves z from 0.383 to about 0.414.
    EXPECT_NEAR(std::fabs(sphericalMid.rotation.z), zAfterMix(std::sin(Pi / 8) / std::sin(Pi / 4)), 1e-5f);
    EXPECT_GT(sphericalMid.rotation.w, 0.9f);
    // At a quarter, k is 0.276 against the plain 0.25. The resulting z values, about 0.208 and
    // 0.187, lie far enough apart for the tolerance to tell the two modes from each other.
    const float sphericalK = std::sin(Pi / 16) / std::sin(Pi / 4);
    const DecomposedTransform quarter = lerpTransforms(q0, q1, 0.25f, true, true, true, true, true, true);
    EXPECT_NEAR(std::fabs(quarter.rotation.z), zAfterMix(sphericalK), 1e-5f);
    const DecomposedTransform linearQuarter = lerpTransforms(q0, q1, 0.25f, true, true, true, true, true, false);
    EXPECT_NEAR(std::fabs(linearQuarter.rotation.z), zAfterMix(0.25f), 1e-5f);

    // While interpolation is active, too-different transforms are not mixed.
    DecomposedTransform wide = q1;
    wide.scale = float3{1, 5, 1};
    DecomposedTransform mirrored = q1;
    mirrored.flipped = true;
    // Outside interpolation even a scale of 1 against 5 is mixed, giving 3. Once the global is
    // set, the same call must return the second transform's 5 unchanged.
    EXPECT_LT(std::fabs(lerpTransforms(q0, wide, 0.5f, true, true, true, true, true, false).scale.y - 3.0f), 1e-6f);
    // This state is shared by the whole process. The checks up to the reset are EXPECTs, which
    // carry on after a failure, so the reset is still reached.
    qrvInterpActive = true;
    EXPECT_EQ(lerpTransforms(q0, wide, 0.5f, true, true, true, true, true, false).scale.y, 5.0f);
    EXPECT_TRUE(lerpTransforms(q0, mirrored, 0.5f, true, true, true, true, true, false).flipped);
    const DecomposedTransform active = lerpTransforms(q0, q1, 0.25f, true, true, true, true, true, false);
    EXPECT_NEAR(std::fabs(active.rotation.z), zAfterMix(sphericalK), 1e-5f); // spherical while active
    qrvInterpActive = false;
}

TEST(TransformMath, QueriesAndConstruction) {
    // A corner counts only when it is away from both 0 and 1. The two rows that miss by 5e-7 show
    // the tolerance, and -2 shows that the sign doesn't matter.
    struct ViewProjCase {
        float corner;
        bool viewProj;
    } corners[] = {{0.5f, true}, {0.0f, false}, {1.0f, false}, {5e-7f, false}, {1.0f - 5e-7f, false}, {-2.0f, true}};
    for (const auto &c : corners) {
        float4x4 m = float4x4::identity();
        m[3][3] = c.corner;
        EXPECT_EQ(isMatrixViewProj(m), c.viewProj) << c.corner;
    }

    float4x4 m = float4x4::identity();
    EXPECT_TRUE(isMatrixIdentity(m));
    EXPECT_TRUE(isMatrixAffine(matrixTranslation(float3{1, 2, 3})));
    // An affine matrix has zeros above the corner in its last column; one other value there is
    // enough to fail.
    m[1][3] = 0.5f;
    EXPECT_FALSE(isMatrixAffine(m));
    m[2][2] = NAN;
    EXPECT_TRUE(matrixIsNaN(m));
    EXPECT_FALSE(isMatrixIdentity(m));
    // Three diagonal elements differ by 1 each. The corner is 1 in both matrices and adds nothing.
    EXPECT_FLOAT_EQ(matrixDifference(matrixScale(2.0f), float4x4::identity()), 3.0f);

    const float3x3 rx = matrixRotationX(Pi / 2);
    // matrixRotationX mixes the first two axes and leaves the third alone, while matrixRotationZ
    // leaves the first alone. Callers have to go by these elements, not by the letter in the name.
    EXPECT_NEAR(rx[0][1], -1.0f, 1e-6f);
    EXPECT_NEAR(rx[1][0], 1.0f, 1e-6f);
    EXPECT_EQ(rx[2][2], 1.0f);
    const float3x3 rz = matrixRotationZ(Pi / 2);
    EXPECT_EQ(rz[0][0], 1.0f);
    EXPECT_NEAR(rz[1][2], -1.0f, 1e-6f);
    EXPECT_NEAR(matrixRotationY(Pi / 2)[2][0], -1.0f, 1e-6f);

    // Each row is divided by its own length, here 2, 3 and 4. Signs stay, so -4 becomes -1.
    const float3x3 scaledBasis{{{2, 0, 0}, {0, 0, 3}, {0, -4, 0}}};
    EXPECT_EQ(rotationFrom3x3(scaledBasis), (float3x3{{{1, 0, 0}, {0, 0, 1}, {0, -1, 0}}}));
    EXPECT_EQ(traceFrom3x3(extract3x3(matrixScale(float3{1, 2, 3}))), 6.0f);

    uint32_t seed = 0;
    EXPECT_NEAR(pseudoRandom(seed), 0.4334, 1e-4);
    // The seed is advanced in place, so repeated calls walk through one sequence.
    EXPECT_EQ(seed, 1013904223u);

    // The result holds the weights of the second and third corners: 1.25 / 5 and 2.5 / 5. The
    // first corner has the remaining 0.25.
    const float2 uv = barycentricCoordinates(float2{1.25f, 2.5f}, float2{0, 0}, float2{5, 0}, float2{0, 5});
    EXPECT_FLOAT_EQ(uv.x, 0.25f);
    EXPECT_FLOAT_EQ(uv.y, 0.5f);

    EXPECT_EQ(lerpMatrix(float4x4{}, matrixScale(4.0f), 0.25f)[3][3], 0.25f);
    const float4x4 from = matrixTranslation(float3{0, 0, 0}), to = matrixScale(3.0f) * 1.0f;
    float4x4 target = to;
    target[3] = float4{8, 8, 8, 1};
    // Only the part whose flag is on is mixed: translation goes half way from 0 to 8, while the
    // scale of 3 is taken from the target.
    const float4x4 mixed = lerpMatrixComponents(from, target, true, false, false, 0.5f);
    EXPECT_EQ(mixed[3][0], 4.0f);
    EXPECT_EQ(mixed[0][0], 3.0f);
    EXPECT_EQ(lerpMatrix3x3(from, target, 0.5f)[0][0], 2.0f);
    // lerpMatrix3x3 mixes the upper 3x3 block only and takes the translation row from the target.
    EXPECT_EQ(lerpMatrix3x3(from, target, 0.5f)[3][0], 8.0f);
}

namespace {
// The camera looks along -z, so the -1 in column 3 puts the distance into w. Depth after the
// division is -1 at nearZ and 1 at farZ. The two distances must be positive and different.
float4x4 perspectiveProjection(float fovY, float aspect, float nearZ, float farZ) {
    const float f = 1.0f / std::tan(fovY / 2);
    float4x4 p{};
    p[0][0] = f / aspect;
    p[1][1] = f;
    p[2][2] = (farZ + nearZ) / (nearZ - farZ);
    p[2][3] = -1.0f;
    p[3][2] = 2.0f * farZ * nearZ / (nearZ - farZ);
    return p;
}
} // namespace

TEST(TransformMath, ProjectionHelpersAndViewProjSplit) {
    const float4x4 proj = perspectiveProjection(1.0f, 4.0f / 3.0f, 2.0f, 500.0f);
    EXPECT_NEAR(nearPlaneFromProj(proj), 2.0f, 1e-3f);
    // The far plane comes from the small gap between [2][2], about -1.008, and -1. Rounding is
    // magnified there, hence the wider tolerance.
    EXPECT_NEAR(farPlaneFromProj(proj), 500.0f, 0.5f);
    EXPECT_NEAR(fovFromProj(proj), 1.0f, 1e-5f);

    // Solved for the planes, this matrix gives -5 / 0 for near and -5 / 2 for far, and its field
    // of view is almost nothing. The helpers must answer with small positive floors instead.
    float4x4 flat{};
    flat[1][1] = 1e9f;
    flat[2][2] = 1.0f;
    flat[2][3] = -1.0f;
    flat[3][2] = -5.0f;
    EXPECT_EQ(nearPlaneFromProj(flat), 0.00001f);
    EXPECT_EQ(farPlaneFromProj(flat), 0.0001f);
    EXPECT_EQ(fovFromProj(flat), 0.01f);

    const float3x3 r = matrixRotationY(0.4f);
    float4x4 view = float4x4::identity();
    for (int i = 0; i < 3; i++) view[i] = float4{r[i].x, r[i].y, r[i].z, 0.0f};
    view[3] = float4{3, -2, -40, 1};
    float4x4 outView, outProj;
    matrixDecomposeViewProj(hlsl::mul(view, proj), outView, outProj);
    EXPECT_LT(relativeError(outView, view), 1e-5f);
    EXPECT_LT(relativeError(outProj, proj), 1e-5f);

    // The split finds the view direction in the last column. With that column cleared there is
    // none to find, so the view becomes the identity and the whole input is returned as the
    // projection, which keeps their product unchanged.
    float4x4 noColumn = hlsl::mul(view, proj);
    for (int i = 0; i < 4; i++) noColumn[i][3] = 0.0f;
    matrixDecomposeViewProj(noColumn, outView, outProj);
    EXPECT_TRUE(isMatrixIdentity(outView));
    EXPECT_EQ(outProj, noColumn);
}
