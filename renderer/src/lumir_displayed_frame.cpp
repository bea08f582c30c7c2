/*
 * Turns the debugger's view selections into pair and draw call limits, and lowers the scale of
 * tall images.
 */
#include "lumir/lumir_displayed_frame.h"

#include <algorithm>

namespace Lumir::DisplayedFrameRules {

uint32_t pairLimit(int32_t viewFramebuffer, uint32_t pairCount) {
    if (viewFramebuffer < 0) return pairCount;
    // A view index past the workload's pairs shows all of them rather than
    // walking past the end of the pair list.
    return std::min(uint32_t(viewFramebuffer) + 1, pairCount);
}

// Negative means no selection; index 4 allows five calls, and the result is not capped at
// drawCallCount.
uint32_t callLimit(int32_t viewDrawCall, uint32_t drawCallCount) {
    return viewDrawCall >= 0 ? uint32_t(viewDrawCall) + 1 : drawCallCount;
}

std::vector<uint32_t> pairMaxCalls(std::span<const uint32_t> pairCallCounts, uint32_t limit) {
    std::vector<uint32_t> maxCalls;
    maxCalls.reserve(pairCallCounts.size());
    uint64_t callsSoFar = 0;
    for (uint32_t count : pairCallCounts) {
        // Counts {3, 4, 5} with limit 5 give {3, 2, 0}. The 64-bit sum cannot wrap, and the test
        // prevents a negative remainder.
        const uint64_t left = callsSoFar >= limit ? 0 : limit - callsSoFar;
        maxCalls.push_back(uint32_t(std::min<uint64_t>(count, left)));
        callsSoFar += count;
    }
    return maxCalls;
}

TallImage tallImage(uint32_t imageHeight, uint32_t viHeight, float2 scale, uint32_t downsampleMultiplier) {
    // A VI height of 240 gives 360. At that height or above, scale 4 with multiplier 2 becomes 2
    // and 1; neither drops below 1.
    const uint32_t threshold = viHeight != 0 ? 3 * viHeight / 2 : 360;
    if (imageHeight < threshold || scale.y < 2.0f) return {scale, downsampleMultiplier};
    const float2 halved{std::max(scale.x / 2.0f, 1.0f), std::max(scale.y / 2.0f, 1.0f)};
    return {halved, std::max(downsampleMultiplier, 2u) / 2};
}

} // namespace Lumir::DisplayedFrameRules
