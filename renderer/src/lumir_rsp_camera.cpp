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

#include "lumir/lumir_math.h"
#include "lumir/lumir_state.h"
#include "lumir/qrv_logic.h"
#include "lumir_rsp_diagnostics.h"

namespace Lumir {

std::atomic<uint32_t> qrvHfrForced{0};
std::atomic<uint32_t> qrvHfrPure{0};

namespace {
// The view part, projection part and combination of a projection entry,
// saved and restored as one.
struct EntryMatrices {
    float4x4 &view;
    float4x4 &proj;
    float4x4 &combined;
};

void copyEntry(const EntryMatrices &to, const EntryMatrices &from) {
    to.view = from.view;
    to.proj = from.proj;
    to.combined = from.combined;
}
} // namespace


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

    const EntryMatrices entry{projectionViewStack[top], projectionProjStack[top], projectionStack[top]};
    if (screenSpace) {
        copyEntry(entry, {screenSavedView, screenSavedProj, screenSavedProjection});
        screenSpace = false;
        projectionChanged = true;
        inverseProjectionValid = false;
    }
    if (!cameraMode) {
        copyEntry({cameraSavedView, cameraSavedProj, cameraSavedProjection}, entry);
        entry.view = float4x4::identity();
        entry.proj = float4x4::identity();
        cameraMode = true;
    }
    (isView ? entry.view : entry.proj) = m;
    entry.combined = mul(entry.view, entry.proj);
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
    if (!readFixedMatrix(physical, modelViewProj, "force matrix")) {
        return;
    }
    modelViewProjChanged = false;
    modelViewProjInserted = true;

    const int32_t top = projectionStackSize - 1;
    const EntryMatrices entry{projectionViewStack[top], projectionProjStack[top], projectionStack[top]};
    const EntryMatrices screenSaved{screenSavedView, screenSavedProj, screenSavedProjection};
    if (cameraMode) {
        const float4x4 &m = modelViewProj;
        const bool affine = std::fabs(m[0][3]) < 1e-5f && std::fabs(m[1][3]) < 1e-5f && std::fabs(m[2][3]) < 1e-5f &&
                            std::fabs(m[3][3] - 1.0f) < 1e-5f;
        if (affine != screenSpace) {
            if (affine) {
                // 2D drawing: back to the projection in force before camera mode.
                copyEntry(screenSaved, entry);
                copyEntry(entry, {cameraSavedView, cameraSavedProj, cameraSavedProjection});
            } else {
                copyEntry(entry, screenSaved);
            }
            screenSpace = affine;
            projectionChanged = true;
            inverseProjectionValid = false;
        }
    }

    forcedActive = false;
    if (cameraMode && !screenSpace) {
        if ((qrvInterpolationProfile().hookless || hooklessSwitch) && matrixHasNonZero(entry.combined)) {
            forcedProjection = entry.combined;
            forcedWorld = mul(modelViewProj, hlsl::inverse(entry.combined));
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
