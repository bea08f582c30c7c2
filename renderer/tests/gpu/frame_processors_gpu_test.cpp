// The per-frame processors' uploads on lavapipe: two synthetic game frames
// matched, every processor run at a generated frame's weights, and each
// buffer it filled read back equal to the list it was filled from.
#include <gtest/gtest.h>

#include <cstring>

#include "lumir/lumir_frame_processors.h"
#include "lumir/lumir_render_worker.h"
#include "lumir_game_frame_fixture.h"
#include "vulkan_test_fixture.h"

namespace {

using Lumir::RenderWorker;
using Lumir::RenderWorkerExecution;
using lumir_test::WorkloadBuilder;

// Two hand-built workloads, one per game frame, are matched against each other, and the four
// processors then compute in-between values into the second workload's lists. Control runs in a
// fixed order: setup, process, upload, wait, then one recorded execution with barriers, copies and
// closing barriers. Afterwards the lists on the CPU side are the reference, and the fixture's
// helpers copy each GPU buffer back and compare it byte for byte. Two values worked out by hand
// show that the lists really lie between the two frames.
class FrameProcessorsGpuTest : public orvane::testing::VulkanTest {
protected:
    std::vector<uint8_t> readBack(RenderWorker &worker, const orvane::RenderBuffer *buffer, uint64_t bytes) {
        // The copy is recorded inside the inner block and the memory is mapped after it, so the
        // execution has ended before the CPU reads.
        auto readback = device->createBuffer(orvane::RenderBufferDesc::ReadbackBuffer(bytes));
        {
            RenderWorkerExecution execution(&worker);
            orvane::RenderBufferBarrier barrier{buffer, orvane::RenderBufferAccess::READ};
            worker.commandList->barriers(orvane::RenderBarrierStage::COPY, &barrier, 1, nullptr, 0);
            worker.commandList->copyBufferRegion(readback->at(0), buffer->at(0), bytes);
        }
        const auto *mapped = static_cast<const uint8_t *>(readback->map());
        // The bytes are taken out before the unmap, after which the mapped pointer may no longer
        // be used.
        std::vector<uint8_t> out(mapped, mapped + bytes);
        readback->unmap();
        return out;
    }
    // An ASSERT here leaves just this helper, so the test goes on to the next buffer. An empty
    // list is a failure because a comparison of zero bytes would succeed without testing anything.
    template <typename T>
    void expectBuffer(RenderWorker &worker, const Lumir::BufferPair &pair, const std::vector<T> &list, const char *name) {
        SCOPED_TRACE(name);
        ASSERT_FALSE(list.empty());
        ASSERT_NE(pair.gpuBuffer, nullptr);
        const uint64_t bytes = list.size() * sizeof(T);
        // The allocation may be larger than the list; the comparison covers the list's bytes
        // alone.
        ASSERT_GE(pair.allocatedSize, bytes);
        const std::vector<uint8_t> gpu = readBack(worker, pair.gpuBuffer.get(), bytes);
        EXPECT_EQ(std::memcmp(gpu.data(), list.data(), bytes), 0);
    }
};

TEST_F(FrameProcessorsGpuTest, ProcessedListsReachTheWorkloadBuffers) {
    lumir_test::TestRing ring;
    for (uint32_t slot : {0u, 1u}) {
        // The step is 0 in the older frame and 1 in the newer one, and it moves the transforms,
        // the tile and the look-at.
        const float step = float(slot);
        WorkloadBuilder b(ring.workload(slot), slot + 1);
        b.beginProjection(b.addCamera(lumir_test::translation(0, 0, -10 - step), lumir_test::perspectiveProjection()));
        for (int i = 0; i < 4; i++) {
            // Automatic ids: paired through the draw call.
            b.addTransform(lumir_test::turnZ(0.3f * step + i, 1.0f, 4.0f * step + i, 0, 0), 0, 0x8000 + 0x40 * i);
        }
        b.addCall(1, 4, 1, b.addTile(8 * step, 0, 8 * step + 60, 60), 1, (1u << 17) | (1u << 18), 0);
        b.d.lookAts.push_back({{step, 1, 0}, {0, 1, step}});
        b.d.worldIndices.push_back(1);
        b.d.lookAtIndices.push_back(0);
        b.d.vertexViewportIndices.push_back(1);
        // The second word carries 400 in its upper half, giving the aspect scale of 1.25 something
        // to adjust.
        b.d.modifyWords = {0, (100u * 4) << 16};
    }
    Lumir::GameFrame frames[2];
    const uint32_t zero = 0, one = 1;
    frames[0].set(ring, &zero, 1);
    frames[1].set(ring, &one, 1);
    RenderWorker worker(device.get(), "Workload Graphics", orvane::RenderCommandListType::DIRECT);
    bool uploaded = false, tilesChanged = false, lookAtsChanged = false;
    frames[1].match(&worker, ring, frames[0], nullptr, uploaded, tilesChanged, lookAtsChanged);
    // The final checks need paired data: without a match there would be no earlier value to
    // interpolate from.
    ASSERT_TRUE(frames[1].workloadMaps[1].transforms[2].matched);
    ASSERT_TRUE(tilesChanged);
    ASSERT_TRUE(lookAtsChanged);

    Lumir::ProjectionProcessor projection;
    Lumir::TransformProcessor transforms;
    Lumir::TileProcessor tiles;
    Lumir::LookAtProcessor lookAts;
    Lumir::ProjectionProcessor::ProcessParams params;
    params.worker = &worker;
    params.workloadQueue = &ring;
    params.curFrame = &frames[1];
    params.prevFrame = &frames[0];
    // The weights differ on purpose of the check: the tile edge goes from 0 to 8, so 0.5 gives 4
    // where 0.25 would give 2.
    params.curFrameWeight = 0.5f;
    params.prevFrameWeight = 0.25f;
    params.aspectRatioScale = 1.25f;
    Lumir::FrameProcessor *all[] = {&projection, &transforms, &tiles, &lookAts};
    for (Lumir::FrameProcessor *processor : all) processor->setup(&worker);
    projection.process(params);
    transforms.process(params);
    tiles.process(params);
    lookAts.process(params);
    projection.upload(params);
    transforms.upload(params);
    tiles.upload(params);
    lookAts.upload(params);
    // The uploads must be finished before the copies that read from them are recorded.
    for (Lumir::FrameProcessor *processor : all) processor->uploader()->wait();
    {
        RenderWorkerExecution execution(&worker);
        // The phases run across all processors in turn, so one group of barriers precedes all the
        // copies and another follows them.
        for (Lumir::FrameProcessor *processor : all) processor->uploader()->commandListBeforeBarriers(&worker);
        for (Lumir::FrameProcessor *processor : all) processor->uploader()->commandListCopyResources(&worker);
        for (Lumir::FrameProcessor *processor : all) processor->uploader()->commandListAfterBarriers(&worker);
    }

    const Lumir::DrawData &d = ring.workload(1).drawData;
    const Lumir::DrawBuffers &b = ring.workload(1).drawBuffers;
    ASSERT_TRUE(d.modifyWordsAspectChanged);
    expectBuffer(worker, b.worldTransformsBuffer, d.lerpWorldTransforms, "displayed world matrices");
    expectBuffer(worker, b.prevWorldTransformsBuffer, d.prevWorldTransforms, "previous world matrices");
    expectBuffer(worker, b.invTWorldTransformsBuffer, d.invTWorldTransforms, "normal matrices");
    expectBuffer(worker, b.viewProjTransformsBuffer, d.modViewProjTransforms, "view-projections");
    expectBuffer(worker, b.modifyWordsAspectBuffer, d.modifyWordsAspect, "adjusted modify words");
    expectBuffer(worker, b.rdpTilesBuffer, d.lerpRdpTiles, "tiles");
    expectBuffer(worker, b.lookAtsBuffer, d.lerpLookAts, "look-ats");
    // The uploads carry the interpolated values, not the game's.
    EXPECT_NE(std::memcmp(&d.lerpWorldTransforms[2], &d.worldTransforms[2], sizeof(Lumir::float4x4)), 0);
    EXPECT_EQ(d.lerpRdpTiles[0].uls, 4.0f);
    // The look-at's x goes from 0 to 1, so halfway is 0.5.
    EXPECT_EQ(d.lerpLookAts[0].x.x, 0.5f);
}

} // namespace
