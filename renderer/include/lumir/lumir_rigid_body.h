// The motion state of one transform across game frames. Game-frame matching
// updates it every time it pairs a transform with its counterpart of the
// previous game frame, choosing per component (translation, rotation,
// scale, skew, perspective) whether that component may be interpolated;
// the per-frame processors then ask it for the matrix at any weight between
// the two game frames. Matrices are row-vector: row 3 is the translation.
#pragma once

#include <cstdint>

#include "lumir/lumir_common.h"
#include "lumir/lumir_math.h"

namespace Lumir {

// How plausible it is that two world transforms are the same object.
struct TransformMatch {
    float screenDistance = 0.0f;
    bool valid = false;
    float worldDistance = 0.0f;
    float rotationDifference = 0.0f;
};

struct RigidBody {
    // [current] is the newest decomposition, the other the one before.
    DecomposedTransform decompositions[2];
    float4 linearVelocity{}; // last translation step
    float angle = 0.0f;      // radians between the last two rotation parts
    uint8_t current = 0;
    bool linear = false;
    bool angular = false;
    bool scale = false;
    bool skew = false;
    bool perspective = false;
    // The newest decomposition was made: interpolation may go through the
    // decompositions.
    bool decomposed = true;

    // The default state: everything zero except `decomposed`.
    RigidBody() = default;
    // Everything zero: the state of an entry of a freshly sized map, which
    // never takes the decomposition path before `updateDecomposition`.
    static RigidBody cleared() {
        RigidBody body;
        body.decomposed = false;
        return body;
    }

    // Switches are the transform group's bytes: 0 off, 1 on, 2 automatic.
    void updateLinear(const float4x4 &previous, const float4x4 &current, uint8_t mode);
    void updateAngular(const float4x4 &previous, const float4x4 &current, uint8_t rotationMode, uint8_t scaleMode,
                       uint8_t skewMode);
    void updatePerspective(const float4x4 &previous, const float4x4 &current, uint8_t mode);
    void updateDecomposition(const float4x4 &current, bool decompose);
    // The matrix at `weight` (0 previous, 1 current): through the two
    // decompositions when both are valid, else element-wise per component.
    // `spherical` chooses spherical rotation interpolation.
    float4x4 lerp(float weight, const float4x4 &previous, const float4x4 &current, bool spherical) const;
};

// Invalid when exactly one of the two world matrices is mirrored; else the
// distances of the two translations on screen and in the world (the latter
// after the previous body's last step) and the turn of the 3x3 rows.
TransformMatch computeTransformMatch(const float4x4 &currentWorld, const float4x4 &currentViewProj,
                                     const float4x4 &previousWorld, const float4x4 &previousViewProj,
                                     const RigidBody *previousBody);

} // namespace Lumir
