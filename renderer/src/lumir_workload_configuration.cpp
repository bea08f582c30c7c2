/*
 * Turns user settings, window size, display rate and the game's picture height into the scales and
 * target rate the renderer works with. The target aspect is settled first, because the extended
 * aspect share and the horizontal scale are derived from it. Results are recomputed in full on
 * each call.
 */
#include "lumir/lumir_workload_configuration.h"

#include <algorithm>

#include "lumir/qrv_logic.h"

namespace Lumir {

void WorkloadConfiguration::update(const UserConfiguration &user, uint2 swapChain, uint32_t displayRate,
                                   uint2 viFbSize) {
    using Config = UserConfiguration;
    constexpr float Original = 4.0f / 3.0f;
    const bool windowKnown = swapChain.x != 0 && swapChain.y != 0;
    // An unknown height counts as 240, and very small ones are raised to 60.
    const uint32_t gameHeight = viFbSize.y == 0 ? 240 : std::max(viFbSize.y, 60u);

    aspectRatioSource = Original;
    switch (user.aspectRatio) {
    case Config::AspectRatio::Manual:
        aspectRatioTarget = float(user.aspectTarget);
        break;
    case Config::AspectRatio::Expand:
        // A window narrower than 4:3 keeps 4:3; 1920x1080 gives 1.78.
        aspectRatioTarget = windowKnown ? std::max(Original, float(swapChain.x) / float(swapChain.y)) : Original;
        break;
    default:
        aspectRatioTarget = Original;
        break;
    }

    extAspectPercentage = 0.0f;
    if (user.extAspectRatio == Config::AspectRatio::Expand) {
        extAspectPercentage = 1.0f;
    } else if (user.extAspectRatio == Config::AspectRatio::Manual && windowKnown) {
        const float wanted = float(user.extAspectTarget) - Original;
        const float widened = aspectRatioTarget - Original;
        // The share of the added width that may be used: 16:9 wanted within a 21:9 target is 0.444
        // / 1.0 = 0.444. A wish beyond the target is capped at 1.
        if (wanted > 0.0f && widened > 0.0f) extAspectPercentage = std::min(1.0f, wanted / widened);
    }

    float multiplier = 1.0f;
    if (user.resolution == Config::Resolution::Manual) {
        multiplier = float(user.resolutionMultiplier);
    } else if (user.resolution == Config::Resolution::WindowIntegerScale) {
        multiplier = QrvLogic::windowResolutionMultiplier(swapChain.y, gameHeight,
                                                          uint32_t(std::max(1, user.downsampleMultiplier)));
    }
    aspectRatioScale = aspectRatioTarget / aspectRatioSource;
    // Only the horizontal scale carries the widening: 16:9 with multiplier 2 gives 2.67 by 2.
    resolutionScale = {aspectRatioScale * multiplier, multiplier};
    downsampleMultiplier = uint32_t(std::max(1, user.downsampleMultiplier));
    developerMode = user.developerMode;

    switch (user.refreshRate) {
    case Config::RefreshRate::Display:
        targetRate = displayRate;
        break;
    case Config::RefreshRate::Manual:
        targetRate = uint32_t(std::max(0, user.refreshRateTarget));
        // A display rate of zero counts as unknown and sets no cap.
        if (displayRate != 0) targetRate = std::min(targetRate, displayRate);
        break;
    default:
        targetRate = 0;
        break;
    }
}

} // namespace Lumir
