/*
 * Decides which parts of an object's motion may be blended between two frames, and blends them. In
 * updateLinear, updateAngular and updatePerspective a mode of 1 turns a part on; 2 is an automatic
 * setting that the first two know, and other values turn the part off. updateDecomposition keeps
 * the last two decomposed matrices, which lerp reads together with those flags, so the updates
 * have to come before it. computeTransformMatch scores how well two transforms fit one object,
 * using the velocity stored by updateLinear.
 */
#include "lumir/lumir_rigid_body.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace Lumir {

namespace {
constexpr float Tiny = 0.000001f;

float length3(float4 v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }

float3x3 inverse3x3(const float3x3 &m) {
    float3x3 adj{};
    adj[0][0] = m[1][1] * m[2][2] - m[1][2] * m[2][1];
    adj[0][1] = m[0][2] * m[2][1] - m[0][1] * m[2][2];
    adj[0][2] = m[0][1] * m[1][2] - m[0][2] * m[1][1];
    adj[1][0] = m[1][2] * m[2][0] - m[1][0] * m[2][2];
    adj[1][1] = m[0][0] * m[2][2] - m[0][2] * m[2][0];
    adj[1][2] = m[0][2] * m[1][0] - m[0][0] * m[1][2];
    adj[2][0] = m[1][0] * m[2][1] - m[1][1] * m[2][0];
    adj[2][1] = m[0][1] * m[2][0] - m[0][0] * m[2][1];
    adj[2][2] = m[0][0] * m[1][1] - m[0][1] * m[1][0];
    return adj * (1.0f / hlsl::determinant(m));
}

// a then b, in the row-vector convention of recomposeMatrix.
quaternion compose(const quaternion &a, const quaternion &b) {
    return quaternion{a.w * b.x + b.w * a.x + (a.y * b.z - a.z * b.y),
                      a.w * b.y + b.w * a.y + (a.z * b.x - a.x * b.z),
                      a.w * b.z + b.w * a.z + (a.x * b.y - a.y * b.x),
                      a.w * b.w - (a.x * b.x + a.y * b.y + a.z * b.z)};
}

// Re-expresses `a` (whose basis flips differently from `b`) with the
// half-turn about x, y or z that brings its rotation closest to b's; the
// rebuilt matrix stays the same.
void alignFlip(DecomposedTransform &a, const DecomposedTransform &b) {
    static const quaternion halfTurns[3] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}};
    quaternion best = a.rotation;
    // q and -q are the same rotation, so closeness is the absolute value of the dot product.
    float bestDot = std::fabs(hlsl::dot(a.rotation, b.rotation));
    int axis = -1;
    for (int i = 0; i < 3; i++) {
        const quaternion candidate = compose(a.rotation, halfTurns[i]);
        const float d = std::fabs(hlsl::dot(candidate, b.rotation));
        if (d > bestDot) {
            best = candidate;
            bestDot = d;
            axis = i;
        }
    }
    if (axis < 0) return;
    a.rotation = best;
    // A half-turn about x negates y and z, so flipping the signs of those two scales cancels it.
    for (int i = 0; i < 3; i++) {
        if (i != axis) a.scale[i] = -a.scale[i];
    }
}
} // namespace

void RigidBody::updateLinear(const float4x4 &previous, const float4x4 &current, uint8_t mode) {
    if (mode != 2) {
        linear = mode == 1;
        linearVelocity = float4{};
        return;
    }
    const float4 d = current[3] - previous[3];
    const float e = length3(d);
    const float f = std::max(length3(linearVelocity), Tiny);
    const float c = (d.x * linearVelocity.x + d.y * linearVelocity.y + d.z * linearVelocity.z) / (std::max(e, Tiny) * f);
    // Dividing by the cosine makes a turn count as a longer step. After a step of 2, a straight
    // step of 15 gives 15 / 2 = 7.5 and passes; one of 30 gives 15 and fails. From rest the cosine
    // is 0, so a step of 1 fails, but it is stored and an equal next step passes.
    const float turned = e / std::max(c, Tiny);
    linear = turned < 5.0f || turned / f < 10.0f;
    linearVelocity = d;
}

void RigidBody::updateAngular(const float4x4 &previous, const float4x4 &current, uint8_t rotationMode,
                              uint8_t scaleMode, uint8_t skewMode) {
    scale = scaleMode == 1;
    skew = skewMode == 1;
    if (rotationMode != 2) {
        angular = rotationMode == 1;
        angle = 0.0f;
        return;
    }
    const float3x3 r0 = rotationFrom3x3(extract3x3(previous));
    const float3x3 r1 = rotationFrom3x3(extract3x3(current));
    // Takes the old rotation off the new one. The trace of what remains is 1 + 2 cos(angle), so a
    // quarter turn has trace 1, cosine 0 and an angle of about 1.571 radians.
    const float3x3 difference = hlsl::mul(inverse3x3(r0), r1);
    // Rounding can put the cosine just outside [-1, 1]; acos would give NaN.
    angle = std::acos(std::clamp((traceFrom3x3(difference) - 1.0f) * 0.5f, -1.0f, 1.0f));
    angular = true;
    // Mode 2 for scale or skew counts only when the rotation mode is 2 as well; the early return
    // above leaves both false.
    scale = scale || scaleMode == 2;
    skew = skew || skewMode == 2;
}

void RigidBody::updatePerspective(const float4x4 &, const float4x4 &, uint8_t mode) { perspective = mode == 1; }

// The slot flips on each call, even with decompose false, so the other slot holds the result of
// the call before.
void RigidBody::updateDecomposition(const float4x4 &matrix, bool decompose) {
    const uint8_t next = current ^ 1;
    decompositions[next] = decompose ? DecomposedTransform(matrix) : DecomposedTransform();
    current = next;
    decomposed = decompose;
}

float4x4 RigidBody::lerp(float weight, const float4x4 &previous, const float4x4 &currentMatrix, bool spherical) const {
    const DecomposedTransform &newest = decompositions[current];
    const DecomposedTransform &older = decompositions[current ^ 1];
    if (decomposed && newest.valid && older.valid) {
        DecomposedTransform a = older;
        if (a.flipped != newest.flipped) alignFlip(a, newest);
        const DecomposedTransform r = lerpTransforms(a, newest, weight, linear, angular, scale, skew, perspective,
                                                     spherical);
        return recomposeMatrix(r.rotation, r.scale, r.skew, r.translation, r.perspective);
    }
    return lerpMatrixComponents(previous, currentMatrix, linear, angular, perspective, weight);
}

TransformMatch computeTransformMatch(const float4x4 &currentWorld, const float4x4 &currentViewProj,
                                     const float4x4 &previousWorld, const float4x4 &previousViewProj,
                                     const RigidBody *previousBody) {
    TransformMatch match;
    // Opposite signs mean that just one of the matrices mirrors. Such a pair gets the largest
    // distances and returns before valid is set.
    if (hlsl::determinant(extract3x3(previousWorld)) * hlsl::determinant(extract3x3(currentWorld)) < 0.0f) {
        const float largest = std::numeric_limits<float>::max();
        match.screenDistance = match.worldDistance = match.rotationDifference = largest;
        return match;
    }
    float4 expected = previousWorld[3];
    if (previousBody != nullptr) expected = expected + previousBody->linearVelocity;
    match.worldDistance = length3(currentWorld[3] - expected);

    const auto project = [](float4 point, const float4x4 &viewProj) {
        float4 p = hlsl::mul(point, viewProj);
        if (std::fabs(p.w) >= Tiny) p = p / p.w;
        return p;
    };
    match.screenDistance = length3(project(currentWorld[3], currentViewProj) - project(previousWorld[3], previousViewProj));

    float difference = 0.0f;
    // Each row adds 0 for the same direction, 1 for a right angle and 2 for the opposite one, so a
    // half-turn about one axis sums to 4.
    for (int r = 0; r < 3; r++) {
        difference += 1.0f - hlsl::dot(hlsl::normalize(previousWorld[r].xyz()), hlsl::normalize(currentWorld[r].xyz()));
    }
    match.rotationDifference = difference;
    match.valid = true;
    return match;
}

} // namespace Lumir
