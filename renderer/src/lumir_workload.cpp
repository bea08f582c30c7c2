#include "lumir/lumir_workload.h"

#include <algorithm>

namespace Lumir {

const AddressMultimap::Entry *AddressMultimap::lowerBound(uint32_t address) {
    if (!sorted) {
        std::sort(entries.begin(), entries.end(), [](const Entry &a, const Entry &b) { return a.address < b.address; });
        sorted = true;
    }
    return std::lower_bound(entries.data(), entries.data() + entries.size(), address,
                            [](const Entry &e, uint32_t value) { return e.address < value; });
}

void Workload::reset() {
    submissionFrame = 0;
    fbPairCount = 0;
    fbPairSubmittedCount = 0;
    drawCallCount = 0;
    loadOperationsCounted = 0;
    gameRate = 0;
    workloadId = 0;
    ditherNoiseStrength = 1.0f;
    testZIndexCount = 0;
    commandWarnings.clear();
    if (fbPairs.capacity() < 2) fbPairs.reserve(2);
    if (fbPairs.empty()) fbPairs.resize(1);
    fbPairs[0].reset();
    resetDrawData();
    resetDrawDataRanges();
}

void Workload::resetDrawData() {
    DrawData &d = drawData;
    const auto clearAll = [](auto &...lists) { (lists.clear(), ...); };
    clearAll(d.posFloats, d.velFloats, d.tcFloats, d.tcVelFloats, d.colBytes, d.vertexViewportIndices,
             d.worldIndices, d.fogIndices, d.lightIndices, d.lightCounts, d.lookAtIndices, d.faceIndices,
             d.modifyWords, d.projectionScaleX, d.modifyWordsAspect, d.clipPositions, d.screenPositions,
             d.rdpParams, d.extraParams, d.renderParams, d.viewTransforms, d.projTransforms,
             d.viewProjTransforms, d.modViewTransforms, d.modProjTransforms, d.modViewProjTransforms,
             d.prevViewTransforms, d.prevProjTransforms, d.prevViewProjTransforms, d.worldTransforms,
             d.prevWorldTransforms, d.invTWorldTransforms, d.lerpWorldTransforms, d.localTransforms,
             d.baseTransforms, d.localTransformValid, d.rdpTiles, d.lerpRdpTiles, d.gpuTiles, d.callTiles,
             d.viewports, d.viewportClipRatios, d.viewportOrigins, d.fogs, d.lights, d.lookAts, d.lerpLookAts,
             d.loadOperations, d.triPosFloats, d.triTcFloats, d.triColorFloats, d.transformGroups,
             d.transformGroupIndices, d.transformAddresses, d.transformAddressKeys, d.transformFirstVertices,
             d.projectionGroupIndices, d.addressMap);
    d.modifyWordsAspectChanged = false;

    // Index 0 of each indexed table is a default entry.
    const float4x4 identity = float4x4::identity();
    for (auto *list : {&d.viewTransforms, &d.projTransforms, &d.viewProjTransforms, &d.worldTransforms,
                       &d.localTransforms, &d.baseTransforms}) {
        list->push_back(identity);
    }
    d.localTransformValid.push_back(0);
    d.viewports.push_back(interop::RSPViewport{{1.0f, 1.0f, 1.0f}, {0.0f, 0.0f, 0.0f}});
    for (int16_t ratio : {1, 1, -1, -1}) d.viewportClipRatios.push_back(ratio);
    d.viewportOrigins.push_back(0);
    // The default group: automatic id, bytes 1, 2, 2, 2, 2, 2, 0, 0, 2, 2,
    // then the 16-bit value 1 (ordering 1, aspect 0), then a 32-bit 0.
    d.transformGroups.push_back(TransformGroup{});
    d.transformGroupIndices.push_back(0);
    for (auto *list : {&d.transformAddresses, &d.transformAddressKeys, &d.transformFirstVertices,
                       &d.projectionGroupIndices}) {
        list->push_back(0);
    }
}

void Workload::resetDrawDataRanges() {
    for (Range &range : drawRanges) range = Range{};
}

namespace {
// Element count of each ranged list, in DrawRange order.
void rangeCounts(const DrawData &d, uint64_t (&counts)[Workload::DrawRangeCount]) {
    const uint64_t values[Workload::DrawRangeCount] = {
        d.posFloats.size(),     d.velFloats.size(),      d.tcFloats.size(),       d.tcVelFloats.size(),
        d.colBytes.size(),      d.vertexViewportIndices.size(), d.worldIndices.size(), d.fogIndices.size(),
        d.lightIndices.size(),  d.lightCounts.size(),    d.lookAtIndices.size(),  d.faceIndices.size(),
        d.modifyWords.size(),   d.rdpParams.size(),      d.extraParams.size(),    d.renderParams.size(),
        d.viewProjTransforms.size(), d.worldTransforms.size(), d.rdpTiles.size(), d.gpuTiles.size(),
        d.callTiles.size(),     d.viewports.size(),      d.fogs.size(),           d.lights.size(),
        d.lookAts.size(),       d.loadOperations.size(), d.triPosFloats.size(),   d.triTcFloats.size(),
        d.triColorFloats.size(),
    };
    for (uint32_t i = 0; i < Workload::DrawRangeCount; i++) counts[i] = values[i];
}
} // namespace

void Workload::updateDrawDataRanges() {
    uint64_t counts[DrawRangeCount];
    rangeCounts(drawData, counts);
    for (uint32_t i = 0; i < DrawRangeCount; i++) drawRanges[i].end = counts[i];
}

void Workload::nextDrawDataRanges() {
    for (Range &range : drawRanges) range.first = range.end;
}

bool Workload::addFramebufferPair(uint32_t colorAddress, uint8_t format, uint8_t pixelSize, uint16_t width,
                                  uint32_t depthAddress) {
    bool appended = false;
    uint32_t index;
    if (fbPairCount > 0 && fbPairs[fbPairCount - 1].isEmpty()) {
        index = fbPairCount - 1;
        // An empty pair closed by an image change is reopened: left counted
        // as closed, it would never be submitted with the draws it now gets.
        fbPairSubmittedCount = std::min(fbPairSubmittedCount, index);
    } else {
        index = fbPairCount++;
        if (fbPairs.capacity() < fbPairCount) fbPairs.reserve(2 * size_t(fbPairCount));
        if (fbPairs.size() < fbPairCount) fbPairs.resize(fbPairCount);
        appended = true;
    }
    FramebufferPair &pair = fbPairs[index];
    pair.reset();
    pair.colorImage.address = colorAddress;
    pair.colorImage.fmt = format;
    pair.colorImage.siz = pixelSize;
    pair.colorImage.width = width;
    pair.depthImage.address = depthAddress;
    return appended;
}

} // namespace Lumir
