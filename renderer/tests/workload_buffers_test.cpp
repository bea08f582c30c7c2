// The workload's GPU side on a recording device: output buffer growth and
// fill counters, the draw-data uploads and kept copies.
#include <gtest/gtest.h>

#include "lumir/lumir_render_worker.h"
#include "lumir/lumir_workload.h"
#include "lumir_recording_device.h"

namespace {

using Lumir::ComputedBuffer;
using Lumir::OutputBuffers;
using Lumir::Workload;
using lumir_test::RecordingBuffer;
using lumir_test::RecordingDevice;
namespace Flag = orvane::RenderBufferFlag;

// A new fixture is built for each test, so a capability or failure count set on the device does
// not carry over. Members are destroyed in reverse order: the workload releases its buffers first,
// and the device, whose address the worker was given, goes last.
class WorkloadBuffersTest : public ::testing::Test {
protected:
    RecordingDevice device;
    Lumir::RenderWorker worker{&device, "Workload Graphics", orvane::RenderCommandListType::DIRECT};
    Workload workload;

    // updateOutputBuffers sizes the vertex outputs by the number of world indices, so only the
    // length matters here and the zeros are filler.
    void setVertices(size_t n) { workload.drawData.worldIndices.assign(n, 0); }
    // The cast is unchecked and relies on the recording device having created the buffer. The
    // pointer is dereferenced, so a test must know that it is not null before calling this.
    static const RecordingBuffer &buffer(const ComputedBuffer &b) { return static_cast<const RecordingBuffer &>(*b.buffer); }
};

TEST_F(WorkloadBuffersTest, OutputBuffersGrowWithHeadroomAndNeverShrink) {
    workload.updateOutputBuffers(&worker);
    for (uint32_t i = 0; i < OutputBuffers::Count; i++) {
        EXPECT_EQ(workload.outputBuffers.at(i).buffer, nullptr) << "no vertices, no buffer " << i;
    }

    // The rows run in order on one workload, and each expects what the earlier ones left behind.
    // The sizes fit an element size plus half again, rounded up to 256. At 16 bytes a vertex, 100
    // vertices need 1600 bytes, which become 2400 and then 2560; at 8 bytes they end at 1280. The
    // last buffer follows testZIndexCount instead: 700 entries of 4 bytes are 2800, then 4200,
    // then 4352.
    const struct {
        size_t vertices;
        uint32_t testZ;
        uint64_t sizes[OutputBuffers::Count];
    } rows[] = {
        {10, 5, {256, 256, 256, 256, 256, 256, 256}},
        {100, 0, {2560, 1280, 2560, 2560, 2560, 2560, 256}},
        {10, 700, {2560, 1280, 2560, 2560, 2560, 2560, 4352}}, // fewer vertices reuse the larger buffers
    };
    for (const auto &row : rows) {
        setVertices(row.vertices);
        // A count of zero in the second row does not release the last buffer, which stays at the
        // 256 bytes made for the first row.
        workload.testZIndexCount = row.testZ;
        workload.updateOutputBuffers(&worker);
        for (uint32_t i = 0; i < OutputBuffers::Count; i++) {
            const ComputedBuffer &out = workload.outputBuffers.at(i);
            EXPECT_EQ(out.allocatedSize, row.sizes[i]) << row.vertices << " vertices, buffer " << i;
            // This has to be fatal, because the next lines dereference the buffer.
            ASSERT_NE(out.buffer, nullptr);
            // The size the workload remembers and the size the device was asked for must agree,
            // since later growth is decided without asking the device.
            EXPECT_EQ(buffer(out).desc.size, row.sizes[i]);
            EXPECT_EQ(buffer(out).desc.heapType, orvane::RenderHeapType::DEFAULT);
        }
    }
    const uint32_t expectedFlags[OutputBuffers::Count] = {0x205, 0x205, 0x205, 0x204, 0x204, 0x204, 0x206};
    for (uint32_t i = 0; i < OutputBuffers::Count; i++) {
        EXPECT_EQ(buffer(workload.outputBuffers.at(i)).desc.flags, expectedFlags[i]) << "buffer " << i;
    }
}

TEST_F(WorkloadBuffersTest, RayTracingDevicesMarkWorldPositionsAndFacesAsBuildInputs) {
    // Set before any buffer exists, because the flags are fixed when a buffer is created. The
    // capability adds 0x40: world positions go from 0x204 to 0x244 and face indices from 0x6 to
    // 0x46, while screen positions keep 0x205.
    device.capabilities.raytracing = true;
    setVertices(4);
    workload.drawData.faceIndices = {0, 1, 2};
    workload.updateOutputBuffers(&worker);
    EXPECT_EQ(buffer(workload.outputBuffers.worldPosBuffer).desc.flags, 0x244u);
    EXPECT_EQ(buffer(workload.outputBuffers.screenPosBuffer).desc.flags, 0x205u);

    Lumir::BufferUploader uploader(&device);
    // The ranges describe which part of the draw data is to be uploaded, so they are brought up to
    // date before the upload reads them.
    workload.updateDrawDataRanges();
    workload.uploadDrawData(&worker, &uploader);
    // The buffer is looked at only after the uploader reports that its work is done.
    uploader.wait();
    EXPECT_EQ(static_cast<const RecordingBuffer &>(*workload.drawBuffers.faceIndicesBuffer.gpuBuffer).desc.flags,
              0x46u);
}

TEST_F(WorkloadBuffersTest, FillCountersResetByPassExceptTheTestZBuffer) {
    setVertices(8);
    workload.testZIndexCount = 3;
    workload.updateOutputBuffers(&worker);
    // Each counter holds 100 plus its index, so a surviving value also tells which buffer it
    // belongs to: 103 is world positions, 106 the test Z indices.
    for (uint32_t i = 0; i < OutputBuffers::Count; i++) workload.outputBuffers.at(i).fillCounter = 100 + i;

    workload.resetRSPOutputBuffers();
    // The two resets cover different passes. The first must leave the world counters alone, as the
    // 103 below shows, and the second clears those.
    EXPECT_EQ(workload.outputBuffers.screenColBuffer.fillCounter, 0u);
    EXPECT_EQ(workload.outputBuffers.worldPosBuffer.fillCounter, 103u);
    workload.resetWorldOutputBuffers();
    EXPECT_EQ(workload.outputBuffers.worldVelBuffer.fillCounter, 0u);

    for (uint32_t i = 0; i < OutputBuffers::Count; i++) workload.outputBuffers.at(i).fillCounter = 100 + i;
    const orvane::RenderBuffer *kept = workload.outputBuffers.screenPosBuffer.buffer.get();
    // Starting a new submission clears both groups at once, buffers 0 to 5. Index 6 is left out of
    // the loop below and checked on its own.
    workload.begin(7);
    for (uint32_t i = 0; i < 6; i++) EXPECT_EQ(workload.outputBuffers.at(i).fillCounter, 0u) << "buffer " << i;
    EXPECT_EQ(workload.outputBuffers.testZIndexBuffer.fillCounter, 106u);
    EXPECT_EQ(workload.outputBuffers.screenPosBuffer.buffer.get(), kept) << "reset keeps GPU buffers";
    EXPECT_EQ(workload.outputBuffers.screenPosBuffer.allocatedSize, 256u);
}

TEST_F(WorkloadBuffersTest, FailedOutputBufferCreationKeepsTheOldBufferAndSize) {
    setVertices(10);
    workload.updateOutputBuffers(&worker);
    const orvane::RenderBuffer *old = workload.outputBuffers.screenPosBuffer.buffer.get();
    // A nonzero fill makes it visible whether the failed attempt touched the counter.
    workload.outputBuffers.screenPosBuffer.fillCounter = 64;

    setVertices(1000);
    // Zero makes the next buffer creation fail. It is set only now so that the 256-byte buffers
    // from the first update exist and can be kept.
    device.buffersBeforeFailure = 0;
    testing::internal::CaptureStderr();
    workload.updateOutputBuffers(&worker);
    const std::string err = testing::internal::GetCapturedStderr();
    // 1000 vertices of 16 bytes are 16000, with half again 24000, rounded up to 24064.
    EXPECT_NE(err.find("[qrv gpu] could not create an output buffer of 24064 bytes; keeping 256"), std::string::npos)
        << err;
    EXPECT_EQ(workload.outputBuffers.screenPosBuffer.buffer.get(), old);
    EXPECT_EQ(workload.outputBuffers.screenPosBuffer.allocatedSize, 256u);
    EXPECT_EQ(workload.outputBuffers.screenPosBuffer.fillCounter, 64u);

    // A negative count lets creation succeed again. The same update call then retries, because the
    // remembered size was left at 256 and still falls short of the need.
    device.buffersBeforeFailure = -1;
    workload.updateOutputBuffers(&worker);
    EXPECT_EQ(workload.outputBuffers.screenPosBuffer.allocatedSize, 24064u);
    // The new buffer has none of the old contents, so its fill starts from zero, unlike after the
    // failure, where the old contents and the count of 64 both stayed.
    EXPECT_EQ(workload.outputBuffers.screenPosBuffer.fillCounter, 0u);
}

TEST_F(WorkloadBuffersTest, EmptyDrawDataStillCreatesEveryRangedPairWithItsUsage) {
    Lumir::BufferUploader uploader(&device);
    workload.resetDrawDataRanges();
    workload.uploadDrawData(&worker, &uploader);
    uploader.wait();
    // Forgets whatever was logged so far, so that an entry can come only from the two command list
    // calls that follow.
    device.log.clear();
    uploader.commandListBeforeBarriers(&worker);
    uploader.commandListCopyResources(&worker);
    EXPECT_TRUE(device.log.empty()) << "every range is empty";

    Lumir::DrawBuffers &b = workload.drawBuffers;
    using orvane::RenderFormat;
    // Each row pins the usage flags and the typed views, in creation order, of one pair. Colours
    // have two views of the same bytes, unsigned and signed; pairs with an empty list must have no
    // typed view at all.
    const struct {
        const char *name;
        Lumir::BufferPair *pair;
        uint32_t flags;
        std::vector<RenderFormat> formats;
    } rows[] = {
        {"pos", &b.posBuffer, 0x10, {RenderFormat::R32_FLOAT}},
        {"vel", &b.velBuffer, 0x10, {RenderFormat::R32_FLOAT}},
        {"tc", &b.tcBuffer, 0x10, {RenderFormat::R32_FLOAT}},
        {"tcVel", &b.tcVelBuffer, 0x10, {RenderFormat::R32_FLOAT}},
        {"col", &b.colBuffer, 0x14, {RenderFormat::R8_UINT, RenderFormat::R8_SINT}},
        {"viewportIndices", &b.vertexViewportIndicesBuffer, 0x14, {RenderFormat::R16_UINT}},
        {"worldIndices", &b.worldIndicesBuffer, 0x14, {RenderFormat::R16_UINT}},
        {"fogIndices", &b.fogIndicesBuffer, 0x14, {RenderFormat::R16_UINT}},
        {"lightIndices", &b.lightIndicesBuffer, 0x14, {RenderFormat::R16_UINT}},
        {"lightCounts", &b.lightCountsBuffer, 0x14, {RenderFormat::R8_UINT}},
        {"lookAtIndices", &b.lookAtIndicesBuffer, 0x14, {RenderFormat::R16_UINT}},
        {"faceIndices", &b.faceIndicesBuffer, 0x6, {}},
        {"modifyWords", &b.modifyWordsBuffer, 0x10, {RenderFormat::R32_UINT}},
        {"rdpParams", &b.rdpParamsBuffer, 0x4, {}},
        {"renderParams", &b.renderParamsBuffer, 0x4, {}},
        {"rdpTiles", &b.rdpTilesBuffer, 0x4, {}},
        {"viewports", &b.viewportsBuffer, 0x4, {}},
        {"fogs", &b.fogsBuffer, 0x4, {}},
        {"lights", &b.lightsBuffer, 0x4, {}},
        {"lookAts", &b.lookAtsBuffer, 0x4, {}},
        {"triPos", &b.triPosBuffer, 0x1, {}},
        {"triTc", &b.triTcBuffer, 0x1, {}},
        {"triColor", &b.triColorBuffer, 0x1, {}},
    };
    for (const auto &row : rows) {
        ASSERT_NE(row.pair->gpuBuffer, nullptr) << row.name;
        const auto &gpu = static_cast<const RecordingBuffer &>(*row.pair->gpuBuffer);
        // Even with nothing to upload a pair gets the smallest size, 256 bytes.
        EXPECT_EQ(row.pair->allocatedSize, 256u) << row.name;
        EXPECT_EQ(gpu.desc.flags, row.flags) << row.name;
        EXPECT_EQ(gpu.viewFormats, row.formats) << row.name;
    }
    for (const Lumir::BufferPair *owned :
         {&b.modifyWordsAspectBuffer, &b.extraParamsBuffer, &b.gpuTilesBuffer, &b.worldTransformsBuffer,
          &b.viewProjTransformsBuffer, &b.prevWorldTransformsBuffer, &b.invTWorldTransformsBuffer}) {
        EXPECT_EQ(owned->gpuBuffer, nullptr) << "pairs filled by their owners are left alone";
    }
}

TEST_F(WorkloadBuffersTest, KeptCopiesTakeTheMatchingStateButNoGpuBuffers) {
    // The source never creates output buffers, so if the copy took its pointers over, the null
    // check at the end would fail.
    Workload source;
    source.begin(9);
    source.drawData.posFloats = {1, 2, 3, 4};
    source.addFramebufferPair(0x1000, 0, 2, 320, 0x2000);
    source.gameRate = 30;
    source.workloadId = 77;
    source.presentId = 5;
    source.runSerial = 3;
    source.repeat = true;
    source.testZIndexCount = 12;
    // Two entries share id 4 and go in as 1, then 0, so a copy that sorted them by value would be
    // noticed.
    source.transformIdMap.insert({4, 1});
    source.transformIdMap.insert({4, 0});
    source.transformsWithoutId = {2};
    setVertices(10);
    workload.updateOutputBuffers(&worker);

    workload.copyForKeeping(source);
    EXPECT_EQ(workload.submissionFrame, 9u);
    EXPECT_EQ(workload.drawData.posFloats, source.drawData.posFloats);
    EXPECT_EQ(workload.fbPairCount, 1u);
    EXPECT_EQ(workload.fbPairs[0].colorImage.address, 0x1000u);
    EXPECT_EQ(workload.gameRate, 30u);
    EXPECT_EQ(workload.workloadId, 77u);
    EXPECT_EQ(workload.presentId, 5u);
    EXPECT_EQ(workload.runSerial, 3u);
    // The source has this set, but a kept copy is not itself a repeat, so the flag is not carried
    // over.
    EXPECT_FALSE(workload.repeat);
    EXPECT_EQ(workload.testZIndexCount, 12u);
    const auto ids = workload.transformIdMap.equal_range(4);
    ASSERT_EQ(std::distance(ids.first, ids.second), 2);
    EXPECT_EQ(ids.first->second, 1u) << "equal ids keep their order";
    EXPECT_EQ(workload.transformsWithoutId, std::vector<uint32_t>{2});
    EXPECT_NE(workload.outputBuffers.screenPosBuffer.buffer, nullptr) << "its own GPU buffers stay";
}

} // namespace
