// The settings the render thread draws one workload with, refreshed from
// the user configuration before every workload: the target aspect ratio and
// how much of the widening the extended command set may use, the resolution
// scale, and the display rate to generate frames for.
#pragma once

#include <cstdint>

#include "lumir/lumir_common.h"
#include "lumir/lumir_user_configuration.h"

namespace Lumir {

struct WorkloadConfiguration {
    float2 resolutionScale{1.0f, 1.0f}; // x = aspectRatioScale x multiplier, y = multiplier
    uint32_t downsampleMultiplier = 1;
    float aspectRatioSource = 1.0f; // 4/3 after the first update
    float aspectRatioTarget = 1.0f;
    float aspectRatioScale = 1.0f; // target / source
    float extAspectPercentage = 1.0f;
    uint32_t targetRate = 0; // 0 = no frame generation
    bool postBlendNoise = false;
    bool postBlendNoiseNegative = false;
    bool developerMode = false; // the user's developer switch: the renderer reports what it cannot draw

    // Recomputes every value but the post-blend noise switches from the
    // user's settings, the swap chain's size (0 when unknown), the display's
    // refresh rate (0 when unknown) and the VI framebuffer's size.
    void update(const UserConfiguration &user, uint2 swapChainSize, uint32_t displayRate, uint2 viFbSize);
};

} // namespace Lumir
