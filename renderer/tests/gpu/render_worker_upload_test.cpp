// Render workers and the buffer uploader on lavapipe: submissions of empty
// lists, repeated waits, and ranged uploads read back from the GPU buffers.
#include <gtest/gtest.h>

#include <cstring>
#include <numeric>

#include "lumir/lumir_buffer_uploader.h"
#include "lumir/lumir_render_worker.h"
#include "vulkan_test_fixture.h"

namespace {

using Lumir::BufferPair;
using Lumir::BufferUploader;
using Lumir::RenderWorker;
using Lumir::RenderWorkerExecution;

// Sends data to GPU buffers through a BufferUploader and compares what comes back byte for byte,
// after first checking that a RenderWorker copes with empty lists and repeated waits. An upload
// runs as submit, wait, then record, where the copy commands go through the worker. readBack then
// uses that same worker to bring the buffer into host memory.
class RenderWorkerTest : public orvane::testing::VulkanTest {
protected:
    // Copies `bytes` bytes of a default-heap buffer back to the host.
    std::vector<uint8_t> readBack(RenderWorker &worker, const orvane::RenderBuffer *buffer, uint64_t bytes) {
        auto readback = device->createBuffer(orvane::RenderBufferDesc::ReadbackBuffer(bytes));
        {
            // The inner scope matters: the execution object must be gone, with its list submitted
            // and finished, before map() reads the result.
            RenderWorkerExecution execution(&worker);
            orvane::RenderBufferBarrier barrier{buffer, orvane::RenderBufferAccess::READ};
            worker.commandList->barriers(orvane::RenderBarrierStage::COPY, &barrier, 1, nullptr, 0);
            worker.commandList->copyBufferRegion(readback->at(0), buffer->at(0), bytes);
        }
        const auto *mapped = static_cast<const uint8_t *>(readback->map());
        // The bytes are copied out before unmap(), after which the mapped pointer may not be used.
        std::vector<uint8_t> out(mapped, mapped + bytes);
        readback->unmap();
        return out;
    }
};

TEST_F(RenderWorkerTest, EmptyListsSubmitAndRepeatedWaitsReturn) {
    for (auto type : {orvane::RenderCommandListType::DIRECT, orvane::RenderCommandListType::COPY}) {
        RenderWorker worker(device.get(), "Workload Graphics", type);
        EXPECT_EQ(worker.name, "Workload Graphics");
        worker.commandList->begin();
        worker.commandList->end();
        worker.execute();
        worker.wait();
        worker.wait(); // a no-op safety wait
        { RenderWorkerExecution emptyScope(&worker); }
        worker.wait();
    }
}

TEST_F(RenderWorkerTest, RangedUploadsReadBackByteExact) {
    RenderWorker worker(device.get(), "Framebuffer Graphics", orvane::RenderCommandListType::DIRECT);
    BufferUploader uploader(device.get());
    // The barriers before and after have to enclose the copies in one command list. The list is
    // complete on the GPU when the lambda returns, which the read-backs rely on.
    const auto record = [&] {
        RenderWorkerExecution execution(&worker);
        uploader.commandListBeforeBarriers(&worker);
        uploader.commandListCopyResources(&worker);
        uploader.commandListAfterBarriers(&worker);
    };

    std::vector<float> positions(3000);
    // Values run 0.25, 1.25 up to 2999.25, all exact in a float and all different, so a shifted
    // copy cannot match.
    std::iota(positions.begin(), positions.end(), 0.25f);
    std::vector<uint8_t> colours(777);
    // As 37 is odd, the pattern repeats only every 256 bytes. The length of 777 is not a multiple
    // of four, which tries an uneven copy size.
    for (size_t i = 0; i < colours.size(); i++) colours[i] = uint8_t(i * 37 + 11);
    BufferPair posPair, colPair, emptyPair;
    // Each entry gives the source, a first and an end element, the element size in bytes, flags,
    // view formats and the pair to fill.
    const std::vector<BufferUploader::Upload> uploads = {
        {positions.data(), 0, positions.size(), 4, orvane::RenderBufferFlag::FORMATTED,
         {orvane::RenderFormat::R32_FLOAT}, &posPair},
        {colours.data(), 0, colours.size(), 1, orvane::RenderBufferFlag::FORMATTED | orvane::RenderBufferFlag::STORAGE,
         {orvane::RenderFormat::R8_UINT, orvane::RenderFormat::R8_SINT}, &colPair},
        {nullptr, 0, 0, 16, orvane::RenderBufferFlag::STORAGE, {}, &emptyPair},
    };
    uploader.submit(&worker, uploads);
    uploader.wait();
    record();
    // An upload of no elements still gets a buffer, since Vulkan does not permit one of size zero.
    EXPECT_EQ(emptyPair.allocatedSize, 256u);
    EXPECT_EQ(colPair.formattedViews.size(), 2u);

    std::vector<uint8_t> gpuPositions = readBack(worker, posPair.gpuBuffer.get(), positions.size() * 4);
    EXPECT_EQ(std::memcmp(gpuPositions.data(), positions.data(), gpuPositions.size()), 0);
    std::vector<uint8_t> gpuColours = readBack(worker, colPair.gpuBuffer.get(), colours.size());
    EXPECT_EQ(gpuColours, colours);

    // A second frame changes and sends only elements [1000, 1500).
    std::vector<float> expected = positions;
    // Every source element changes, but expected takes over only the 500 that are sent. Element
    // 999 must therefore still read 999.25, while element 1000 reads -1000; sending too much would
    // show up as -999.
    for (size_t i = 0; i < positions.size(); i++) positions[i] = -float(i);
    std::copy(positions.begin() + 1000, positions.begin() + 1500, expected.begin() + 1000);
    // Reusing posPair makes this a partial update: bytes 4000 to 5999 are replaced and the rest
    // must survive from the first upload.
    uploader.submit(&worker, {{positions.data(), 1000, 1500, 4, orvane::RenderBufferFlag::FORMATTED,
                               {orvane::RenderFormat::R32_FLOAT}, &posPair}});
    uploader.wait();
    record();
    gpuPositions = readBack(worker, posPair.gpuBuffer.get(), positions.size() * 4);
    EXPECT_EQ(std::memcmp(gpuPositions.data(), expected.data(), gpuPositions.size()), 0);
}

} // namespace
