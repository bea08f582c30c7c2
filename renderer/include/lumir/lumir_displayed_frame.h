// Rules of drawing one displayed frame that do not touch the GPU: which
// pairs and how many of their draw calls the debugger's view lets through,
// and the reduced scale of very tall images.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "lumir/lumir_common.h"

namespace Lumir::DisplayedFrameRules {

// Pairs of a workload to go through: up to and including "View
// Framebuffer" when it is set, never more than the workload has.
uint32_t pairLimit(int32_t viewFramebuffer, uint32_t pairCount);
// Draw calls of a workload to draw: up to and including "View Draw Call"
// when it is set.
uint32_t callLimit(int32_t viewDrawCall, uint32_t drawCallCount);
// Calls each pair may draw so that the workload stops after `callLimit`
// calls counted across its pairs in order.
std::vector<uint32_t> pairMaxCalls(std::span<const uint32_t> pairCallCounts, uint32_t callLimit);

struct TallImage {
    float2 scale;
    uint32_t downsampleMultiplier;
};
// An image at least half again as tall as the VI picture (`viHeight`, 0
// when unknown, then 240 is assumed) is drawn at half the resolution scale,
// each component kept at least 1, once that scale is 2 or more vertically;
// its downsampling is halved to match.
TallImage tallImage(uint32_t imageHeight, uint32_t viHeight, float2 scale, uint32_t downsampleMultiplier);

} // namespace Lumir::DisplayedFrameRules
