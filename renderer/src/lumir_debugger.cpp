// The debugger's per-frame pass over the inspected workload: statistics,
// the viewed pair's image address, and the tints of the draw calls.
#include <algorithm>

#include "lumir/lumir_debugger.h"
#include "lumir/lumir_math.h"
#include "lumir/lumir_workload.h"

namespace Lumir {

namespace {

// Sums up a call's tiles as one colour: with three tiles, two of them with a native sampler, the
// result is NativeSamplerAnyColor.
uint32_t nativeSamplerTint(const DrawData &d, const DrawCall &call) {
    if (call.tileCount == 0) return NativeSamplerIgnoredColor;
    uint32_t native = 0;
    for (uint32_t t = 0; t < call.tileCount; t++) {
        const size_t index = size_t(call.tileIndex) + t;
        // A tile index past the list counts as not native, so such a call can never get the
        // all-native colour.
        if (index < d.rdpTiles.size() && d.rdpTiles[index].nativeSampler != 0) native++;
    }
    if (native == call.tileCount) return NativeSamplerAllColor;
    return native == 0 ? NativeSamplerNoneColor : NativeSamplerAnyColor;
}

// The same group always gets the same colour: it depends only on the seed.
uint32_t transformGroupTint(const DrawData &d, const DrawCall &call) {
    // Two lookups lead to the group: the transform index gives a group index, and that gives the
    // group.
    const uint32_t transform = call.minWorldMatrix;
    if (transform >= d.transformGroupIndices.size()) return 0; // no world transform
    const uint32_t group = d.transformGroupIndices[transform];
    if (group >= d.transformGroups.size()) return 0;
    const uint32_t id = d.transformGroups[group].id;
    if (id == 0) return MatrixGroupIgnoredColor;
    const bool automatic = id == TransformGroup::AutomaticId;
    // Automatic groups share one id, so the transform index is the seed that tells them apart.
    uint32_t seed = automatic ? transform : id;
    const float r1 = pseudoRandom(seed);
    const float r2 = pseudoRandom(seed);
    const float4 colour = automatic ? MatrixGroupAutoColorBase + float4{0.0f, 0.25f * r1, 0.75f * r2, 0.0f}
                                    : MatrixGroupAssignedColorBase + float4{0.75f * r1, 0.25f * r2, 0.0f, 0.0f};
    return ColorConverter::RGBA32::toRGBA(colour);
}

} // namespace

// Brings both indices into range, with -1 as the lowest value. The pair count is widened before
// the subtraction: with no pairs it gives -1, where unsigned arithmetic would wrap to 4294967295.
void clampDebuggerLimits(DebuggerRenderer &renderer, uint32_t pairCount, uint32_t drawCallCount) {
    renderer.framebufferIndex = std::min<int64_t>(renderer.framebufferIndex, int64_t(pairCount) - 1);
    renderer.drawCallIndex = int32_t(std::min<int64_t>(renderer.drawCallIndex, drawCallCount));
    renderer.framebufferIndex = std::max(renderer.framebufferIndex, -1);
    renderer.drawCallIndex = std::max(renderer.drawCallIndex, -1);
}

DebuggerFrameStats tintWorkload(Workload &workload, DebuggerRenderer &renderer, bool viewTransformGroups,
                                bool viewNativeSamplers, const CallIndices &hoveredCall) {
    DebuggerFrameStats stats;
    const DrawData &d = workload.drawData;
    const uint32_t pairCount = std::min<uint32_t>(workload.fbPairCount, uint32_t(workload.fbPairs.size()));
    stats.framebufferPairs = pairCount;
    for (uint32_t i = 0; i < pairCount; i++) {
        FramebufferPair &pair = workload.fbPairs[i];
        // An index of -1 matches no pair, and framebufferAddress then keeps its earlier value.
        if (int64_t(i) == renderer.framebufferIndex) {
            renderer.framebufferAddress = renderer.framebufferDepth ? pair.depthImage.address : pair.colorImage.address;
        }
        // The last pair counts as a sync even without needsSync: three pairs with only the first
        // flagged give two.
        if (i + 1 == pairCount || pair.needsSync) stats.rdramSyncs++;
        const uint32_t projectionCount = std::min<uint32_t>(pair.projectionCount, uint32_t(pair.projections.size()));
        for (uint32_t j = 0; j < projectionCount; j++) {
            Projection &projection = pair.projections[j];
            const uint32_t callCount = std::min<uint32_t>(projection.gameCallCount, uint32_t(projection.gameCalls.size()));
            stats.drawCalls += callCount;
            for (uint32_t k = 0; k < callCount; k++) {
                GameCall &call = projection.gameCalls[k];
                stats.triangles += call.callDesc.triangleCount;
                // The hovered call is counted but not tinted, so the highlight colour it already
                // has stays.
                if (CallIndices{i, j, k} == hoveredCall) continue;
                // Zero is stored too when no view applies, which overwrites a tint left from an
                // earlier pass.
                uint32_t tint = 0;
                // The sampler view wins when both are on.
                if (viewNativeSamplers) {
                    tint = nativeSamplerTint(d, call.callDesc);
                } else if (viewTransformGroups && projection.usesViewport()) {
                    tint = transformGroupTint(d, call.callDesc);
                }
                storeHighlightColor(call, tint);
            }
        }
    }
    return stats;
}

} // namespace Lumir
