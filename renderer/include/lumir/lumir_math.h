// Matrix and transform math on the HLSL-style types: queries used to classify
// the game's matrices, projection helpers, decomposition into
// translation/rotation/scale/skew/perspective and back, and interpolation of
// decomposed transforms. Row-vector convention throughout (see hlsl_types.h).
// Everything here is pure: values in, values out, no allocation.
#pragma once

#include <cstdint>

#include "lumir/lumir_common.h"

namespace Lumir {

// Single-precision machine epsilon.
inline constexpr float MathEpsilon = 1.1920929e-7f;

struct DecomposedTransform {
    quaternion rotation{};
    float3 scale{};      // all three negative when the basis was flipped
    float3 skew{};       // x: y-z shear, y: x-z shear, z: x-y shear
    float3 translation{};
    float4 perspective{}; // (0, 0, 0, 1) for an affine matrix
    bool flipped = false;
    bool valid = false;

    DecomposedTransform() = default;
    explicit DecomposedTransform(const float4x4 &m);
};

inline float sqr(float x) { return x * x; }
inline bool epsilonEqual(float a, float b) { return std::fabs(a - b) < MathEpsilon; }
inline float3 vecCombine(float3 a, float3 b, float as, float bs) { return a * as + b * bs; }
inline float3 vecScale(float3 v, float length) { return v * length / hlsl::length(v); }
// Linear congruential step; returns a float in [0, 1) from the low 24 bits.
float pseudoRandom(uint32_t &seed);

float4x4 matrixScale(float s);
float4x4 matrixScale(float3 v);
float4x4 matrixTranslation(float3 v);
// The element layouts below are what the debug camera's controls rely on:
// matrixRotationX has the rows of a turn in the x-y plane and
// matrixRotationZ those of a turn in the y-z plane.
float3x3 matrixRotationX(float radians);
float3x3 matrixRotationY(float radians);
float3x3 matrixRotationZ(float radians);

bool matrixIsNaN(const float4x4 &m);
// Any element not equal to 0 (a NaN counts as non-zero).
bool matrixHasNonZero(const float4x4 &m);
bool isMatrixIdentity(const float4x4 &m);
bool isMatrixAffine(const float4x4 &m);
// Corner element neither 0 (pure projection) nor 1 (affine), within 1e-6.
bool isMatrixViewProj(const float4x4 &m);
float matrixDifference(const float4x4 &a, const float4x4 &b);
float3x3 extract3x3(const float4x4 &m);
float3x3 rotationFrom3x3(const float3x3 &m);
float traceFrom3x3(const float3x3 &m);

// For a perspective projection with p[2][3] = -1.
float nearPlaneFromProj(const float4x4 &p);
float farPlaneFromProj(const float4x4 &p);
float fovFromProj(const float4x4 &p); // vertical, radians
// Splits vp = view x proj; on a NaN result view is identity and proj is vp.
void matrixDecomposeViewProj(const float4x4 &viewProj, float4x4 &view, float4x4 &proj);

float4x4 lerpMatrix(const float4x4 &a, const float4x4 &b, float t);
float4x4 lerpMatrix3x3(const float4x4 &a, const float4x4 &b, float t);
float4x4 lerpMatrixComponents(const float4x4 &a, const float4x4 &b, bool translation, bool linear, bool perspective,
                              float t);

// False (outputs untouched) when m[3][3] or the upper 3x3 is degenerate.
bool decomposeMatrix(const float4x4 &m, quaternion &rotation, float3 &scale, float3 &skew, float3 &translation,
                     float4 &perspective, bool &flipped);
float4x4 recomposeMatrix(const quaternion &rotation, float3 scale, float3 skew, float3 translation, float4 perspective);
// Interpolates the parts selected by the flags and copies the rest from b.
DecomposedTransform lerpTransforms(const DecomposedTransform &a, const DecomposedTransform &b, float t,
                                   bool translation, bool rotation, bool scale, bool skew, bool perspective,
                                   bool spherical);

// (u, v) with p = a + u (b - a) + v (c - a); a degenerate triangle gives inf/NaN.
float2 barycentricCoordinates(float2 p, float2 a, float2 b, float2 c);

} // namespace Lumir
