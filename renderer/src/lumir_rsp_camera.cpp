// The port's camera extensions to the RSP's matrices.
//
// Frame interpolation pairs objects of consecutive game frames and blends
// their matrices; that needs the object part of each matrix apart from the
// camera part. Two mechanisms provide it:
// - camera mode: when the display list sends the extended float view and
//   projection matrices before loading a projection of its own, those float
//   matrices become the projection entry (the game's own projection is kept
//   for screen-space drawing);
// - forced matrices: a model-view-projection matrix loaded directly gets,
//   on request, a camera-independent world matrix (the forced matrix with
//   the projection taken off) and a key that stays the same while the game
//   alternates between matrix buffers.
// Camera mode lasts until the RSP is reset; screen space follows the
// affinity of each forced matrix while camera mode is on.
#include <cmath>
#include <cstring>

#include "lumir/lumir_math.h"
#include "lumir/lumir_state.h"
#include "lumir/qrv_logic.h"
#include "lumir_rsp_diagnostics.h"

namespace Lumir {

std::atomic<uint32_t> qrvHfrForced{0};
std::atomic<uint32_t> qrvHfrPure{0};


bool RSP::setQrvCameraMatrix(uint32_t address, bool isView) {
    const int32_t top = projectionStackSize - 1;
    if (!cameraMode && matrixHasNonZero(projectionStack[top])) {
        return false; // the game loaded a projection: the extended float path applies
    }
    const State::External &external = state->external;
    const bool rayTracing = external.rayTracingActive != nullptr && external.rayTracingActive();
    const bool interpolating = external.queueConfiguration != nullptr &&
                               external.queueConfiguration->refreshRate() != UserConfiguration::RefreshRate::Original &&
                               std::getenv("QRV_HFR_NOCAMERA") == nullptr;
    if (!rayTracing && !interpolating) {
        return true; // dropped
    }
    float4x4 m;
    if (!readFloatMatrix(address, m, "camera matrix")) {
        return true;
    }

    float4x4 &view = projectionViewStack[top];
    float4x4 &proj = projectionProjStack[top];
    float4x4 &combined = projectionStack[top];
    if (screenSpace) {
        view = screenSavedView;
        proj = screenSavedProj;
        combined = screenSavedProjection;
        screenSpace = false;
        projectionChanged = true;
        inverseProjectionValid = false;
    }
    if (!cameraMode) {
        cameraSavedView = view;
        cameraSavedProj = proj;
        cameraSavedProjection = combined;
        view = float4x4::identity();
        proj = float4x4::identity();
        cameraMode = true;
    }
    (isView ? view : proj) = m;
    combined = mul(view, proj);
    if (!isView) {
        projectionSegmentedAddresses[top] = address;
        projectionPhysicalAddresses[top] = fromSegmentedMasked(address);
    }
    projectionChanged = true;
    inverseProjectionValid = false;
    return true;
}

void RSP::forceMatrix(uint32_t address) {
    const uint32_t physical = fromSegmentedMasked(address);
    const uint8_t *source = state->guestRange(physical, sizeof(FixedMatrix), "force matrix");
    if (source == nullptr) {
        return;
    }
    FixedMatrix fixed;
    std::memcpy(&fixed, source, sizeof(fixed));
    modelViewProj = fixed.toMatrix4x4();
    modelViewProjChanged = false;
    modelViewProjInserted = true;

    const int32_t top = projectionStackSize - 1;
    float4x4 &view = projectionViewStack[top];
    float4x4 &proj = projectionProjStack[top];
    float4x4 &combined = projectionStack[top];
    if (cameraMode) {
        const float4x4 &m = modelViewProj;
        const bool affine = std::fabs(m[0][3]) < 1e-5f && std::fabs(m[1][3]) < 1e-5f && std::fabs(m[2][3]) < 1e-5f &&
                            std::fabs(m[3][3] - 1.0f) < 1e-5f;
        if (affine != screenSpace) {
            if (affine) {
                // 2D drawing: back to the projection in force before camera mode.
                screenSavedView = view;
                screenSavedProj = proj;
                screenSavedProjection = combined;
                view = cameraSavedView;
                proj = cameraSavedProj;
                combined = cameraSavedProjection;
            } else {
                view = screenSavedView;
                proj = screenSavedProj;
                combined = screenSavedProjection;
            }
            screenSpace = affine;
            projectionChanged = true;
            inverseProjectionValid = false;
        }
    }

    forcedActive = false;
    if (cameraMode && !screenSpace) {
        if ((qrvInterpolationProfile().hookless || hooklessSwitch) && matrixHasNonZero(combined)) {
            forcedProjection = combined;
            forcedWorld = mul(modelViewProj, hlsl::inverse(combined));
            // Bit 31 keeps these keys apart from plain physical addresses.
            forcedKey = QrvLogic::processMatrixSlotIdentity().canonical(physical ^ 0x80000000u);
            forcedActive = true;
        }
        qrvHfrForced.fetch_add(1, std::memory_order_relaxed);
        if (forcedActive) {
            qrvHfrPure.fetch_add(1, std::memory_order_relaxed);
        }
    }

    if (diagnostics != nullptr) {
        diagnostics->forcedLoad(physical, modelViewProj);
    }
}

} // namespace Lumir
