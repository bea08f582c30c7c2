/*
 * Holds the CPU-side draw data of one workload, together with the GPU buffers it is uploaded to
 * and those that later passes write. A range per list tracks what is new: data is appended,
 * updateDrawDataRanges moves the ends to the current sizes, uploadDrawData hands the ranges to the
 * uploader, and nextDrawDataRanges starts the next batch where the last one ended. reset returns a
 * workload to its starting state for reuse while keeping allocated memory where it can. Output
 * buffers grow on demand and do not shrink here.
 */
#include "lumir/lumir_workload.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>

#include "lumir/lumir_render_worker.h"

namespace Lumir {

// Sorts on the first lookup that finds the sorted flag false, so adding entries must clear that
// flag. The result is one past the last entry if no address is high enough, so compare it with the
// end before reading it. Entries with equal addresses come in no particular order, and the pointer
// is lost once the vector grows or is sorted again.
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
    triangleCount = 0;
    tileCopyCount = 0;
    limitsReported = 0;
    loadOperationsCounted = 0;
    gameRate = 0;
    workloadId = 0;
    ditherNoiseStrength = 1.0f;
    testZIndexCount = 0;
    commandWarnings.clear();
    spriteCommands.clear();
    pointLights.clear();
    transformIdMap.clear();
    transformsWithoutId.clear();
    fbChangePool.reset();
    fbStorage.reset();
    // The vector keeps its old pairs, and fbPairCount alone says how many are in use. One pair
    // always exists, even at count zero. Only that one is reset here; addFramebufferPair resets
    // each of the others when it is taken.
    if (fbPairs.capacity() < 2) fbPairs.reserve(2);
    if (fbPairs.empty()) fbPairs.resize(1);
    fbPairs[0].reset();
    resetDrawData();
    // Must go along with clearing the lists: a range left from the previous workload could start
    // beyond the end of a list that is now shorter.
    resetDrawDataRanges();
    // The test-Z index buffer keeps its count: its pass resets it.
    resetRSPOutputBuffers();
    resetWorldOutputBuffers();
}

void Workload::resetDrawData() {
    DrawData &d = drawData;
    // Clearing a vector keeps its capacity, so the next workload fills the same memory. A new list
    // in DrawData has to be named below, or it would carry elements over from the previous
    // workload.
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
    // The mod, prev, inverse and lerp matrix lists get no such entry and stay empty until
    // something fills them, so index 0 is not valid there after a reset.
    for (auto *list : {&d.viewTransforms, &d.projTransforms, &d.viewProjTransforms, &d.worldTransforms,
                       &d.localTransforms, &d.baseTransforms}) {
        list->push_back(identity);
    }
    d.localTransformValid.push_back(0);
    d.viewports.push_back(interop::RSPViewport{{1.0f, 1.0f, 1.0f}, {0.0f, 0.0f, 0.0f}});
    // Four ratios go in for the one default viewport, while the origin list gets a single element.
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
    // The position in this array is the DrawRange value. A list placed out of step with its
    // enumerator would be uploaded with the range of another list.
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

// Moves only the ends. Calling it several times before an upload widens the pending ranges and
// loses nothing.
void Workload::updateDrawDataRanges() {
    uint64_t counts[DrawRangeCount];
    rangeCounts(drawData, counts);
    for (uint32_t i = 0; i < DrawRangeCount; i++) drawRanges[i].end = counts[i];
}

// Call this after the upload, as it marks everything up to end as done. If 300 elements went up,
// first becomes 300; after 90 more and another update the range is 300 to 390, and only those are
// new.
void Workload::nextDrawDataRanges() {
    for (Range &range : drawRanges) range.first = range.end;
}

// The order here is a contract: indices 0 to 2 are the screen buffers, 3 to 5 the world buffers
// and 6 the test-Z index buffer. The two reset loops and the size table in updateOutputBuffers
// depend on it. The index must be below Count.
ComputedBuffer &OutputBuffers::at(uint32_t index) {
    ComputedBuffer *const buffers[Count] = {&screenPosBuffer, &screenTcBuffer, &screenColBuffer, &worldPosBuffer,
                                            &worldNormBuffer, &worldVelBuffer, &testZIndexBuffer};
    return *buffers[index];
}

bool updateOutputBuffer(RenderWorker *worker, ComputedBuffer &buffer, uint64_t neededBytes,
                        orvane::RenderBufferFlags flags) {
    // A buffer that is already big enough keeps its contents and its fill counter. Zero needed
    // bytes also end here, so an empty workload creates nothing.
    if (buffer.allocatedSize >= neededBytes) {
        return true;
    }
    // Adds half again as headroom, so that slow growth does not reallocate each time, then rounds
    // up to 256 bytes: 1000 needed bytes become 1500, then 1536.
    const uint64_t size = (3 * neededBytes / 2 + 255) & ~uint64_t(255);
    const orvane::RenderBufferFlags usage =
        flags | orvane::RenderBufferFlag::STORAGE | orvane::RenderBufferFlag::UNORDERED_ACCESS;
    std::unique_ptr<orvane::RenderBuffer> created =
        worker->device->createBuffer(orvane::RenderBufferDesc::DefaultBuffer(size, usage));
    if (created == nullptr) {
        // The size only ever describes a buffer that exists, so readers never
        // bind a missing buffer as a large one; the next workload retries.
        fprintf(stderr, "[qrv gpu] could not create an output buffer of %" PRIu64 " bytes; keeping %" PRIu64 "\n",
                size, buffer.allocatedSize);
        return false;
    }
    // The assignment destroys the old buffer, so the GPU must be finished with it by now.
    buffer.buffer = std::move(created);
    buffer.allocatedSize = size;
    // Nothing is copied from the old buffer, so its contents have to be computed again from the
    // start.
    buffer.fillCounter = 0;
    return true;
}

void Workload::updateOutputBuffers(RenderWorker *worker) {
    // Sizes follow the current length of worldIndices, so the draw data has to be complete before
    // this call. With 100 entries the screen position buffer needs 1600 bytes and the texture
    // coordinate buffer 800.
    const uint64_t n = drawData.worldIndices.size();
    const uint64_t t = testZIndexCount;
    // The acceleration structure flag is requested only where the device reports ray tracing
    // support.
    const orvane::RenderBufferFlags rayTracingInput =
        worker->device->getCapabilities().raytracing ? orvane::RenderBufferFlag::ACCELERATION_STRUCTURE_INPUT : 0;
    const orvane::RenderBufferFlags rsp = orvane::RenderBufferFlag::VERTEX;
    const orvane::RenderBufferFlags index = orvane::RenderBufferFlag::INDEX;
    const struct {
        uint64_t bytes;
        orvane::RenderBufferFlags flags;
    } sizes[OutputBuffers::Count] = {
        {16 * n, rsp}, {8 * n, rsp}, {16 * n, rsp}, {16 * n, rayTracingInput}, {16 * n, 0}, {16 * n, 0}, {4 * t, index},
    };
    for (uint32_t i = 0; i < OutputBuffers::Count; i++) {
        updateOutputBuffer(worker, outputBuffers.at(i), sizes[i].bytes, sizes[i].flags);
    }
}

void Workload::resetRSPOutputBuffers() {
    for (uint32_t i = 0; i < 3; i++) outputBuffers.at(i).fillCounter = 0;
}

void Workload::resetWorldOutputBuffers() {
    // Stops before index 6, so the test-Z index buffer keeps its counter.
    for (uint32_t i = 3; i < 6; i++) outputBuffers.at(i).fillCounter = 0;
}

namespace {
// Takes the start of the whole list plus a range in elements, not a pointer to the first new
// element. The pointer refers to the list's own storage, so the list must not grow while the
// uploader may still read it.
template <typename T>
BufferUploader::Upload rangedUpload(const std::vector<T> &list, const Workload::Range &range, BufferPair &pair,
                                    orvane::RenderBufferFlags flags, BufferUploader::Formats formats = {}) {
    return BufferUploader::Upload{list.data(), range.first, range.end, sizeof(T), flags, formats, &pair};
}
} // namespace

void Workload::uploadDrawData(RenderWorker *worker, BufferUploader *uploader) {
    using orvane::RenderFormat;
    namespace Flag = orvane::RenderBufferFlag;
    const DrawData &d = drawData;
    DrawBuffers &b = drawBuffers;
    const Range *r = drawRanges;
    // Face indices serve as an index buffer and as storage, and also as ray tracing geometry where
    // that is supported.
    const orvane::RenderBufferFlags faceFlags =
        Flag::STORAGE | Flag::INDEX |
        (worker->device->getCapabilities().raytracing ? Flag::ACCELERATION_STRUCTURE_INPUT : 0);
    const BufferUploader::Formats floats{RenderFormat::R32_FLOAT};
    // These index lists are viewed as 16-bit values, so an entry past 65535 in the table they
    // point into cannot be addressed.
    const BufferUploader::Formats halves{RenderFormat::R16_UINT};
    const uint32_t typed = Flag::FORMATTED | Flag::STORAGE;

    // Each row pairs a list with its own range and buffer; mixing up the enumerator would send the
    // wrong slice. Some lists have a range but no row here: extraParams, viewProjTransforms,
    // worldTransforms, gpuTiles, callTiles and loadOperations. colBytes gets two formats so that
    // the same bytes can be read as unsigned or signed.
    const BufferUploader::Upload uploads[DrawUploadCount] = {
        rangedUpload(d.posFloats, r[PosFloats], b.posBuffer, Flag::FORMATTED, floats),
        rangedUpload(d.velFloats, r[VelFloats], b.velBuffer, Flag::FORMATTED, floats),
        rangedUpload(d.tcFloats, r[TcFloats], b.tcBuffer, Flag::FORMATTED, floats),
        rangedUpload(d.tcVelFloats, r[TcVelFloats], b.tcVelBuffer, Flag::FORMATTED, floats),
        rangedUpload(d.colBytes, r[ColBytes], b.colBuffer, typed, {RenderFormat::R8_UINT, RenderFormat::R8_SINT}),
        rangedUpload(d.vertexViewportIndices, r[VertexViewportIndices], b.vertexViewportIndicesBuffer, typed, halves),
        rangedUpload(d.worldIndices, r[WorldIndices], b.worldIndicesBuffer, typed, halves),
        rangedUpload(d.fogIndices, r[FogIndices], b.fogIndicesBuffer, typed, halves),
        rangedUpload(d.lightIndices, r[LightIndices], b.lightIndicesBuffer, typed, halves),
        rangedUpload(d.lightCounts, r[LightCounts], b.lightCountsBuffer, typed, {RenderFormat::R8_UINT}),
        rangedUpload(d.lookAtIndices, r[LookAtIndices], b.lookAtIndicesBuffer, typed, halves),
        rangedUpload(d.faceIndices, r[FaceIndices], b.faceIndicesBuffer, faceFlags),
        rangedUpload(d.modifyWords, r[ModifyWords], b.modifyWordsBuffer, Flag::FORMATTED, {RenderFormat::R32_UINT}),
        rangedUpload(d.rdpParams, r[RdpParams], b.rdpParamsBuffer, Flag::STORAGE),
        rangedUpload(d.renderParams, r[RenderParams], b.renderParamsBuffer, Flag::STORAGE),
        rangedUpload(d.rdpTiles, r[RdpTiles], b.rdpTilesBuffer, Flag::STORAGE),
        rangedUpload(d.viewports, r[Viewports], b.viewportsBuffer, Flag::STORAGE),
        rangedUpload(d.fogs, r[Fogs], b.fogsBuffer, Flag::STORAGE),
        rangedUpload(d.lights, r[Lights], b.lightsBuffer, Flag::STORAGE),
        rangedUpload(d.lookAts, r[LookAts], b.lookAtsBuffer, Flag::STORAGE),
        rangedUpload(d.triPosFloats, r[TriPosFloats], b.triPosBuffer, Flag::VERTEX),
        rangedUpload(d.triTcFloats, r[TriTcFloats], b.triTcBuffer, Flag::VERTEX),
        rangedUpload(d.triColorFloats, r[TriColorFloats], b.triColorBuffer, Flag::VERTEX),
    };
    uploader->submit(worker, uploads, DrawUploadCount);
}

// Copies CPU-side state only. The draw buffers, output buffers and ranges remain this workload's
// own and do not describe the copied data. A new field that the kept copy needs must be added here
// by hand.
void Workload::copyForKeeping(const Workload &source) {
    submissionFrame = source.submissionFrame;
    drawData = source.drawData;
    fbPairs = source.fbPairs;
    fbPairCount = source.fbPairCount;
    fbPairSubmittedCount = source.fbPairSubmittedCount;
    drawCallCount = source.drawCallCount;
    triangleCount = source.triangleCount;
    gameRate = source.gameRate;
    viFbSize = source.viFbSize;
    transformIdMap = source.transformIdMap;
    transformsWithoutId = source.transformsWithoutId;
    workloadId = source.workloadId;
    presentId = source.presentId;
    runSerial = source.runSerial;
    testZIndexCount = source.testZIndexCount;
    ditherNoiseStrength = source.ditherNoiseStrength;
    texcoordWrapPoint = source.texcoordWrapPoint;
    // The queue's render loop does not release the barrier for a slot marked as a repeat, so the
    // mark must not travel with the data.
    repeat = false;
}

// Returns true if a pair was added and false if the last one, still empty, was taken over. Adding
// may reallocate the vector, so references to pairs held from before the call can become invalid.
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
        // Reserves double the count to make reallocation rare: a third pair on a capacity of 2
        // reserves 6. The resize is needed only when no pair is left over from an earlier
        // workload.
        if (fbPairs.capacity() < fbPairCount) fbPairs.reserve(2 * size_t(fbPairCount));
        if (fbPairs.size() < fbPairCount) fbPairs.resize(fbPairCount);
        appended = true;
    }
    FramebufferPair &pair = fbPairs[index];
    // A reused pair still holds its former state, so it is reset before the new images are written
    // into it.
    pair.reset();
    pair.colorImage.address = colorAddress;
    pair.colorImage.fmt = format;
    pair.colorImage.siz = pixelSize;
    pair.colorImage.width = width;
    pair.depthImage.address = depthAddress;
    return appended;
}

} // namespace Lumir
