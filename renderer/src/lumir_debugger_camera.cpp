// The debugger's free camera: mouse steering and seeding from a workload.
#include <algorithm>
#include <cmath>

#include "lumir/lumir_debugger.h"
#include "lumir/lumir_math.h"
#include "lumir/lumir_workload.h"

namespace Lumir {

namespace {

bool allFinite(const float4x4 &m) {
    for (int r = 0; r < 4; r++) {
        for (int c = 0; c < 4; c++) {
            if (!std::isfinite(m[r][c])) return false;
        }
    }
    return true;
}

// Sets `to` and `toInverse` from `m` and its inverse, unless `m` is singular
// or either is not finite: then the camera keeps its previous matrices.
bool setPair(const float4x4 &m, float4x4 &to, float4x4 &toInverse) {
    const float det = hlsl::determinant(m);
    if (!std::isfinite(det) || det == 0.0f || !allFinite(m)) return false;
    const float4x4 inv = hlsl::inverse(m);
    if (!allFinite(inv)) return false;
    to = m;
    toInverse = inv;
    return true;
}

bool setView(DebuggerCamera &camera, const float4x4 &view) {
    return setPair(view, camera.viewMatrix, camera.invViewMatrix);
}

bool setInvView(DebuggerCamera &camera, const float4x4 &invView) {
    return setPair(invView, camera.invViewMatrix, camera.viewMatrix);
}

} // namespace

void CameraController::moveCursor(DebuggerCamera &camera, int2 cursorPos, int2 displaySize, const CameraMouse &mouse) {
    const bool steer = camera.enabled && !mouse.overOverlay && mouse.middleDown && displaySize.x > 0 &&
                       displaySize.y > 0;
    if (steer) {
        const float dx = float(cursorPos.x - prevCursorPos.x) / float(displaySize.x);
        const float dy = float(cursorPos.y - prevCursorPos.y) / float(displaySize.y);
        const float speed = (camera.farPlane - camera.nearPlane) / 5.0f;
        if (mouse.leftCtrl) {
            movePerspective(camera, float3{0.0f, 0.0f, speed * (dx + dy)});
        } else if (mouse.leftAlt) {
            // A drag across the whole display turns by 5 radians.
            rotatePerspective(camera, 5.0f * dx, 5.0f * dy);
        } else {
            movePerspective(camera, float3{speed * dx, -speed * dy, 0.0f});
        }
    }
    prevCursorPos = cursorPos;
}

void CameraController::movePerspective(DebuggerCamera &camera, float3 offset) {
    // From the right, so the offset is in camera space.
    setView(camera, hlsl::mul(camera.viewMatrix, matrixTranslation(offset)));
}

void CameraController::rotatePerspective(DebuggerCamera &camera, float yaw, float pitch) {
    // Yaw about the world Y axis, pitch about the camera's own X axis; the
    // camera's position (row 3) and fourth column stay.
    const float3x3 r =
        hlsl::mul(hlsl::mul(matrixRotationZ(pitch), extract3x3(camera.invViewMatrix)), matrixRotationY(yaw));
    float4x4 invView = camera.invViewMatrix;
    for (int row = 0; row < 3; row++) {
        for (int col = 0; col < 3; col++) invView[row][col] = r[row][col];
    }
    setInvView(camera, invView);
}

void CameraController::lookAtPerspective(DebuggerCamera &camera, float3 eye, float3 target) {
    // The camera looks down its -Z axis, so Z points from the target to the
    // eye; world up is +Y. A degenerate direction gives NaN and is refused.
    const float3 f = hlsl::normalize(eye - target);
    const float3 r = hlsl::normalize(float3{f.z, 0.0f, -f.x});
    const float3 u = hlsl::normalize(hlsl::cross(f, r));
    const float4x4 invView{{{r.x, r.y, r.z, 0.0f}, {u.x, u.y, u.z, 0.0f}, {f.x, f.y, f.z, 0.0f},
                            {eye.x, eye.y, eye.z, 1.0f}}};
    setInvView(camera, invView);
}

void enableFreeCamera(DebuggerCamera &camera, const Workload &workload, uint32_t framebufferPairIndex,
                      uint32_t projectionIndex) {
    if (framebufferPairIndex >= workload.fbPairCount || framebufferPairIndex >= workload.fbPairs.size()) return;
    const FramebufferPair &pair = workload.fbPairs[framebufferPairIndex];
    if (projectionIndex >= pair.projectionCount || projectionIndex >= pair.projections.size()) return;
    const uint32_t t = pair.projections[projectionIndex].transformIndex;
    const DrawData &d = workload.drawData;
    if (t >= d.viewTransforms.size() || t >= d.projTransforms.size()) return;
    camera.enabled = true;
    camera.sceneIndex = 0;
    setView(camera, d.viewTransforms[t]);
    camera.projMatrix = d.projTransforms[t];
    camera.nearPlane = nearPlaneFromProj(camera.projMatrix);
    camera.farPlane = farPlaneFromProj(camera.projMatrix);
    camera.fovRadians = fovFromProj(camera.projMatrix);
}

void switchOnFreeCamera(DebuggerCamera &camera, const Workload &workload) {
    const uint32_t pairCount = std::min<uint32_t>(workload.fbPairCount, uint32_t(workload.fbPairs.size()));
    for (uint32_t i = 0; i < pairCount; i++) {
        const FramebufferPair &pair = workload.fbPairs[i];
        const uint32_t projectionCount = std::min<uint32_t>(pair.projectionCount, uint32_t(pair.projections.size()));
        for (uint32_t j = 0; j < projectionCount; j++) {
            if (pair.projections[j].type == Projection::Perspective) {
                enableFreeCamera(camera, workload, i, j);
                break;
            }
        }
    }
    camera.enabled = true;
}

} // namespace Lumir
