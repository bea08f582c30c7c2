/*
 * Provides matrix and transform helpers for row vectors: translation sits in row 3 and perspective
 * in column 3. The central path splits a matrix into rotation, scale, skew, translation and
 * perspective with decomposeMatrix, blends two such sets in lerpTransforms and builds a matrix
 * again with recomposeMatrix. The plain matrix lerps blend elements directly instead. Apart from
 * the interpolation flag that lerpTransforms reads and the caller's random seed, the functions
 * depend only on their arguments.
 */
#include "lumir/lumir_math.h"

#include <algorithm>
#include <cmath>

namespace Lumir {

using hlsl::cross;
using hlsl::dot;
using hlsl::length;

// Check valid before using the other members, because decomposeMatrix returns early without
// writing them when it fails.
DecomposedTransform::DecomposedTransform(const float4x4 &m) {
    valid = decomposeMatrix(m, rotation, scale, skew, translation, perspective, flipped);
}

float pseudoRandom(uint32_t &seed) {
    // The unsigned arithmetic is meant to wrap. The low 24 bits fit a float exactly, so the result
    // lies in [0, 1) and never rounds up to 1.
    seed = seed * 1664525u + 1013904223u;
    return float(seed & 0xFFFFFFu) * (1.0f / 16777216.0f);
}

float4x4 matrixScale(float s) { return matrixScale(float3{s, s, s}); }

float4x4 matrixScale(float3 v) {
    float4x4 m = float4x4::identity();
    m[0][0] = v.x;
    m[1][1] = v.y;
    m[2][2] = v.z;
    return m;
}

float4x4 matrixTranslation(float3 v) {
    float4x4 m = float4x4::identity();
    m[3] = float4{v.x, v.y, v.z, 1.0f};
    return m;
}

float3x3 matrixRotationX(float a) {
    const float c = std::cos(a), s = std::sin(a);
    return float3x3{{{c, -s, 0.0f}, {s, c, 0.0f}, {0.0f, 0.0f, 1.0f}}};
}

float3x3 matrixRotationY(float a) {
    const float c = std::cos(a), s = std::sin(a);
    return float3x3{{{c, 0.0f, s}, {0.0f, 1.0f, 0.0f}, {-s, 0.0f, c}}};
}

float3x3 matrixRotationZ(float a) {
    const float c = std::cos(a), s = std::sin(a);
    return float3x3{{{1.0f, 0.0f, 0.0f}, {0.0f, c, -s}, {0.0f, s, c}}};
}

bool matrixIsNaN(const float4x4 &m) {
    for (int r = 0; r < 4; r++) {
        for (int c = 0; c < 4; c++) {
            if (std::isnan(m[r][c])) return true;
        }
    }
    return false;
}

bool matrixHasNonZero(const float4x4 &m) {
    for (int r = 0; r < 4; r++) {
        for (int c = 0; c < 4; c++) {
            if (m[r][c] != 0.0f) return true;
        }
    }
    return false;
}

bool isMatrixIdentity(const float4x4 &m) { return m == float4x4::identity(); }

bool isMatrixAffine(const float4x4 &m) {
    return m[0][3] == 0.0f && m[1][3] == 0.0f && m[2][3] == 0.0f && m[3][3] == 1.0f;
}

bool isMatrixViewProj(const float4x4 &m) {
    return std::fabs(m[3][3]) >= 1e-6f && std::fabs(1.0f - m[3][3]) >= 1e-6f;
}

float matrixDifference(const float4x4 &a, const float4x4 &b) {
    float total = 0.0f;
    for (int r = 0; r < 4; r++) {
        float row = 0.0f;
        for (int c = 0; c < 4; c++) row += std::fabs(a[r][c] - b[r][c]);
        total += row;
    }
    return total;
}

float3x3 extract3x3(const float4x4 &m) {
    return float3x3{{m[0].xyz(), m[1].xyz(), m[2].xyz()}};
}

float3x3 rotationFrom3x3(const float3x3 &m) {
    return float3x3{{m[0] / length(m[0]), m[1] / length(m[1]), m[2] / length(m[2])}};
}

float traceFrom3x3(const float3x3 &m) { return m[0][0] + m[1][1] + m[2][2]; }

float nearPlaneFromProj(const float4x4 &p) {
    // Solves clip z = -w for the near plane, and the far plane below solves z = w. With near 1 and
    // far 3, p[2][2] is -2, p[2][3] is -1, p[3][2] is -3 and p[3][3] is 0: this gives -3 / -3 = 1,
    // the far one -3 / -1 = 3. A NaN quotient yields the lower bound, since std::max then keeps
    // its first argument.
    return std::max(0.00001f, (p[3][2] + p[3][3]) / (p[2][2] + p[2][3]));
}

float farPlaneFromProj(const float4x4 &p) {
    return std::max(0.0001f, (p[3][2] - p[3][3]) / (p[2][2] - p[2][3]));
}

float fovFromProj(const float4x4 &p) { return std::max(0.01f, 2.0f * std::atan(-p[2][3] / p[1][1])); }

// Assumes vp = view x proj with an orthonormal view rotation and a projection that sets w to -z.
// vp must not alias view or proj, because both are overwritten before it is read.
void matrixDecomposeViewProj(const float4x4 &vp, float4x4 &view, float4x4 &proj) {
    view = float4x4::identity();
    proj = float4x4::identity();
    proj[2][3] = -1.0f;
    proj[3][3] = 0.0f;
    // proj[2][3] is -1, so column 3 of vp is the negated third view column. This has to come
    // first, as both depth terms below use that column.
    for (int r = 0; r < 4; r++) view[r][2] = -vp[r][3];
    proj[2][2] = vp[0][2] / view[0][2];
    proj[3][2] = vp[3][2] - proj[2][2] * view[3][2];
    // View columns have unit length, so the length of a vp column is the projection scale on that
    // axis.
    proj[0][0] = length(float3{vp[0][0], vp[1][0], vp[2][0]});
    proj[1][1] = length(float3{vp[0][1], vp[1][1], vp[2][1]});
    for (int r = 0; r < 4; r++) {
        view[r][0] = vp[r][0] / proj[0][0];
        view[r][1] = vp[r][1] / proj[1][1];
    }
    // When the split yields NaN, for instance from 0 / 0 in proj[2][2], the fallback still
    // satisfies view x proj = vp.
    if (matrixIsNaN(view) || matrixIsNaN(proj)) {
        view = float4x4::identity();
        proj = vp;
    }
}

float4x4 lerpMatrix(const float4x4 &a, const float4x4 &b, float t) { return a + (b - a) * t; }

float4x4 lerpMatrix3x3(const float4x4 &a, const float4x4 &b, float t) {
    float4x4 m = b;
    for (int r = 0; r < 3; r++) {
        for (int c = 0; c < 3; c++) m[r][c] = a[r][c] + (b[r][c] - a[r][c]) * t;
    }
    return m;
}

float4x4 lerpMatrixComponents(const float4x4 &a, const float4x4 &b, bool translation, bool linear, bool perspective,
                              float t) {
    // Groups that are not selected keep the values of b. Row 3 holds the translation, and the
    // perspective group is the whole of column 3, including m[3][3].
    float4x4 m = b;
    const auto mix = [&](int r, int c) { m[r][c] = a[r][c] + (b[r][c] - a[r][c]) * t; };
    if (linear) {
        for (int r = 0; r < 3; r++) {
            for (int c = 0; c < 3; c++) mix(r, c);
        }
    }
    if (translation) {
        for (int c = 0; c < 3; c++) mix(3, c);
    }
    if (perspective) {
        for (int r = 0; r < 4; r++) mix(r, 3);
    }
    return m;
}

bool decomposeMatrix(const float4x4 &m, quaternion &rotation, float3 &scale, float3 &skew, float3 &translation,
                     float4 &perspective, bool &flipped) {
    if (std::fabs(m[3][3]) < MathEpsilon) {
        return false;
    }
    const float4x4 local = m * (1.0f / m[3][3]);
    float4x4 affine = local;
    for (int r = 0; r < 3; r++) affine[r][3] = 0.0f;
    affine[3][3] = 1.0f;
    // In a singular matrix some row has no length left once its parts along the other rows are
    // removed, and the divisions by scale below need a nonzero length.
    if (std::fabs(hlsl::determinant(affine)) < MathEpsilon) {
        return false;
    }

    if (std::fabs(local[0][3]) < MathEpsilon && std::fabs(local[1][3]) < MathEpsilon &&
        std::fabs(local[2][3]) < MathEpsilon) {
        perspective = float4{0.0f, 0.0f, 0.0f, 1.0f};
    } else {
        // local = affine x P, P the identity with column 3 = perspective, so
        // column 3 of local is affine applied to the perspective column.
        const float4 h{local[0][3], local[1][3], local[2][3], local[3][3]};
        const float4x4 inv = hlsl::inverse(affine);
        for (int i = 0; i < 4; i++) perspective[i] = dot(inv[i], h);
    }

    translation = local[3].xyz();

    float3 row[3] = {local[0].xyz(), local[1].xyz(), local[2].xyz()};
    // Gram-Schmidt: each row loses its part along the rows already done, and that part is kept as
    // skew. Rows (2, 0, 0), (3, 3, 0) and (0, 0, 1) give scale.x 2, a raw skew.z of 3 and scale.y
    // 3, so skew.z ends as 1.
    scale.x = length(row[0]);
    row[0] = row[0] / scale.x;
    skew.z = dot(row[0], row[1]);
    row[1] = row[1] - row[0] * skew.z;
    scale.y = length(row[1]);
    row[1] = row[1] / scale.y;
    skew.z /= scale.y;
    skew.y = dot(row[0], row[2]);
    row[2] = row[2] - row[0] * skew.y;
    skew.x = dot(row[1], row[2]);
    row[2] = row[2] - row[1] * skew.x;
    scale.z = length(row[2]);
    row[2] = row[2] / scale.z;
    skew.y /= scale.z;
    skew.x /= scale.z;

    // A negative triple product means the rows contain a mirroring, which no quaternion can
    // express. Negating both the rows and the scale leaves their product unchanged and turns the
    // rows into a pure rotation.
    flipped = dot(row[0], cross(row[1], row[2])) < 0.0f;
    if (flipped) {
        scale = -scale;
        for (float3 &r : row) r = -r;
    }

    const float trace = row[0][0] + row[1][1] + row[2][2];
    if (trace > 0.0f) {
        const float s = std::sqrt(trace + 1.0f);
        const float f = 0.5f / s;
        rotation = quaternion{f * (row[1][2] - row[2][1]), f * (row[2][0] - row[0][2]), f * (row[0][1] - row[1][0]),
                              0.5f * s};
    } else {
        // Without a positive trace w may be close to zero, so the largest diagonal element picks
        // the largest of x, y and z instead, which keeps the divisor s away from zero.
        int i = 0;
        if (row[0][0] < row[1][1]) i = 1;
        if (row[2][2] > row[i][i]) i = 2;
        const int j = (i + 1) % 3;
        const int k = (j + 1) % 3;
        const float s = std::sqrt(row[i][i] - row[j][j] - row[k][k] + 1.0f);
        const float f = 0.5f / s;
        rotation[i] = 0.5f * s;
        rotation[j] = f * (row[i][j] + row[j][i]);
        rotation[k] = f * (row[i][k] + row[k][i]);
        rotation.w = f * (row[j][k] - row[k][j]);
    }
    return true;
}

float4x4 recomposeMatrix(const quaternion &q, float3 scale, float3 skew, float3 translation, float4 perspective) {
    float4x4 m = float4x4::identity();
    for (int r = 0; r < 4; r++) m[r][3] = perspective[r];
    // Each new factor goes on the left, so a row vector meets scale first, then skew, rotation,
    // translation and perspective.
    m = hlsl::mul(matrixTranslation(translation), m);

    const float x = q.x, y = q.y, z = q.z, w = q.w;
    float4x4 rot = float4x4::identity();
    rot[0] = float4{1.0f - 2.0f * (y * y + z * z), 2.0f * (x * y + w * z), 2.0f * (x * z - w * y), 0.0f};
    rot[1] = float4{2.0f * (x * y - w * z), 1.0f - 2.0f * (x * x + z * z), 2.0f * (y * z + w * x), 0.0f};
    rot[2] = float4{2.0f * (x * z + w * y), 2.0f * (y * z - w * x), 1.0f - 2.0f * (x * x + y * y), 0.0f};
    m = hlsl::mul(rot, m);

    // A NaN shear counts as no shear.
    if (skew.x != 0.0f && !std::isnan(skew.x)) m[2] = m[2] + m[1] * skew.x;
    if (skew.y != 0.0f && !std::isnan(skew.y)) m[2] = m[2] + m[0] * skew.y;
    // Row 1 is sheared last because the skew.x step above needs it unsheared.
    if (skew.z != 0.0f && !std::isnan(skew.z)) m[1] = m[1] + m[0] * skew.z;

    m[0] = m[0] * scale.x;
    m[1] = m[1] * scale.y;
    m[2] = m[2] * scale.z;
    return m;
}

namespace {
// Transforms too different to interpolate while frame interpolation runs.
bool tooDifferent(const DecomposedTransform &a, const DecomposedTransform &b) {
    if (a.flipped != b.flipped) {
        return true;
    }
    for (int i = 0; i < 3; i++) {
        const float sa = std::fabs(a.scale[i]);
        const float sb = std::fabs(b.scale[i]);
        // Scales near zero count as too different even when both are, which also keeps the ratio
        // from dividing by zero. Scales 1 and 4 pass, 1 and 4.5 do not.
        if (sa < 0.0001f || sb < 0.0001f || std::max(sa, sb) / std::min(sa, sb) > 4.0f) {
            return true;
        }
    }
    return false;
}
} // namespace

DecomposedTransform lerpTransforms(const DecomposedTransform &a, const DecomposedTransform &b, float t,
                                   bool translation, bool rotation, bool scale, bool skew, bool perspective,
                                   bool spherical) {
    if (!a.valid || !b.valid) {
        // If one side is invalid the other is returned whole, whatever t is. If both are, the
        // result is a and remains invalid.
        return b.valid ? b : a;
    }
    const bool interpActive = qrvInterpActive.load(std::memory_order_relaxed);
    if (interpActive && tooDifferent(a, b)) {
        return b;
    }

    DecomposedTransform r;
    r.translation = translation ? hlsl::lerp(a.translation, b.translation, t) : b.translation;
    r.scale = scale ? hlsl::lerp(a.scale, b.scale, t) : b.scale;
    r.skew = skew ? hlsl::lerp(a.skew, b.skew, t) : b.skew;
    r.perspective = perspective ? hlsl::lerp(a.perspective, b.perspective, t) : b.perspective;
    if (rotation) {
        const float4 q0 = a.rotation.xyzw();
        float4 q1 = b.rotation.xyzw();
        float d = dot(q0, q1);
        // q and -q describe the same rotation, so the sign that gives the shorter arc is used.
        if (!(d > 0.0f)) {
            q1 = -q1;
            d = dot(q0, q1);
        }
        float k = t;
        if (spherical || interpActive) {
            // Rounding can push d slightly above 1, where acos would return NaN. Equal rotations
            // give a sine of zero, and k then stays t.
            const float theta = std::acos(std::clamp(d, -1.0f, 1.0f));
            const float sinTheta = std::sin(theta);
            if (sinTheta != 0.0f) k = std::sin(t * theta) / sinTheta;
        }
        const float4 q = hlsl::normalize(q0 + (q1 - q0) * k);
        r.rotation = quaternion{q.x, q.y, q.z, q.w};
    } else {
        r.rotation = b.rotation;
    }
    r.valid = true;
    return r;
}

float2 barycentricCoordinates(float2 p, float2 a, float2 b, float2 c) {
    const auto cross2 = [](float2 d, float2 e) { return d.x * e.y - d.y * e.x; };
    // The result's x is the weight of b and y the weight of c, which leaves 1 - x - y for a. For a
    // (0, 0), b (4, 0), c (0, 2) and p (1, 1), det is 8 and the result is (2 / 8, 4 / 8) = (0.25,
    // 0.5). The triangle needs a nonzero area.
    const float2 ab = b - a, ac = c - a, ap = p - a;
    const float det = cross2(ab, ac);
    return float2{cross2(ap, ac) / det, cross2(ab, ap) / det};
}

} // namespace Lumir
