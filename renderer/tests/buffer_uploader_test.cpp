// The buffer uploader on a recording device: pair sizes, which uploads are
// copied and recorded, growth, failed creations and the thread's lifetime.
#include <gtest/gtest.h>

#include <cstring>
#include <numeric>

#include "lumir/lumir_buffer_uploader.h"
#include "lumir/lumir_render_worker.h"
#include "lumir_recording_device.h"

namespace {

using Lumir::BufferPair;
using Lumir::BufferUploader;
using lumir_test::RecordedCall;
using lumir_test::RecordingBuffer;
using lumir_test::RecordingDevice;
namespace RBA = orvane::RenderBufferAccess;

// Members are destroyed in reverse order, so the uploader goes first, while the worker and the
// device whose address it was given still exist. Keep the device declared first.
class BufferUploaderTest : public ::testing::Test {
protected:
    RecordingDevice device;
    Lumir::RenderWorker worker{&device, "Test", orvane::RenderCommandListType::DIRECT};
    BufferUploader uploader{&device};

    // A braced list passed here lives until the call returns, and so past the wait. After the
    // wait, a test reads pairs and staging bytes without further locking.
    void submitAndWait(const std::vector<BufferUploader::Upload> &uploads) {
        uploader.submit(&worker, uploads);
        uploader.wait();
    }
    // Calls recorded by the three recording steps, in order.
    std::vector<RecordedCall> record() {
        // Dropping earlier entries lets callers index the result from zero. The log is returned by
        // value, so a later clear does not disturb a result already taken.
        device.log.clear();
        uploader.commandListBeforeBarriers(&worker);
        uploader.commandListCopyResources(&worker);
        uploader.commandListAfterBarriers(&worker);
        return device.log;
    }
    // The cast is unchecked. It holds because the recording device made the buffers, and it needs
    // a pair whose creation succeeded, since a null pointer would be dereferenced.
    static RecordingBuffer &staging(BufferPair &pair) { return static_cast<RecordingBuffer &>(*pair.uploadBuffer); }
    static RecordingBuffer &gpu(BufferPair &pair) { return static_cast<RecordingBuffer &>(*pair.gpuBuffer); }
};

// Half the need is added, the fraction dropped, and the sum rounded up to a multiple of 256. 171
// gives 256 and stays there, 172 gives 258 and becomes 512, and 4096 gives 6144, already a
// multiple. A need of 0 still gets one block of 256.
TEST_F(BufferUploaderTest, PairSizeIsOneAndAHalfTimesTheNeedRoundedTo256) {
    const struct {
        uint64_t needed, allocated;
    } rows[] = {{0, 256}, {171, 256}, {172, 512}, {1000, 1536}, {4096, 6144}, {1, 256}, {256, 512}};
    // As long as the largest row, so no upload reads past the source.
    std::vector<uint8_t> source(4096, 7);
    for (const auto &row : rows) {
        // A fresh pair for each row: a pair keeps a larger allocation, so one reused after the
        // 4096 row would still report 6144 for the 1 and 256 rows.
        BufferPair pair;
        // `needed` one-byte elements; 0 makes an empty upload, which is sized too.
        submitAndWait({{source.data(), 0, row.needed, 1, orvane::RenderBufferFlag::STORAGE, {}, &pair}});
        EXPECT_EQ(pair.allocatedSize, row.allocated) << "needed " << row.needed;
        EXPECT_EQ(Lumir::uploadAllocationSize(row.needed), row.allocated) << "needed " << row.needed;
        ASSERT_NE(pair.gpuBuffer, nullptr);
        EXPECT_EQ(gpu(pair).desc.size, row.allocated);
        EXPECT_EQ(gpu(pair).desc.heapType, orvane::RenderHeapType::DEFAULT);
        EXPECT_EQ(gpu(pair).desc.flags, orvane::RenderBufferFlag::STORAGE);
        // Both buffers have the same size, which lets a copy use one offset for source and
        // destination.
        EXPECT_EQ(staging(pair).desc.size, row.allocated);
        EXPECT_EQ(staging(pair).desc.heapType, orvane::RenderHeapType::UPLOAD);
        EXPECT_EQ(staging(pair).desc.flags, 0u);
    }
}

// Three ways to be invalid: no source pointer, a range that ends where it begins, and a range that
// ends before it begins.
TEST_F(BufferUploaderTest, InvalidUploadsCreateTheirPairButAreNeitherCopiedNorRecorded) {
    const uint32_t values[4] = {1, 2, 3, 4};
    BufferPair nullData, empty, reversed;
    submitAndWait({
        {nullptr, 0, 4, 4, orvane::RenderBufferFlag::FORMATTED, {orvane::RenderFormat::R32_UINT}, &nullData},
        {values, 2, 2, 4, 0, {}, &empty},
        {values, 3, 1, 4, 0, {}, &reversed},
    });
    for (BufferPair *pair : {&nullData, &empty, &reversed}) {
        ASSERT_NE(pair->gpuBuffer, nullptr);
        ASSERT_NE(pair->uploadBuffer, nullptr);
        EXPECT_TRUE(staging(*pair).writtenRanges.empty()) << "nothing is copied into staging memory";
    }
    EXPECT_EQ(empty.allocatedSize, 256u);
    EXPECT_EQ(reversed.allocatedSize, 256u);
    // Views are made along with the pair, so a null source does not prevent them.
    EXPECT_EQ(nullData.formattedViews.size(), 1u);
    EXPECT_TRUE(record().empty()) << "no barriers call and no copy without a valid upload";
}

TEST_F(BufferUploaderTest, ThreadCopiesTheRangeAndRecordingFollowsTheValidUploads) {
    std::vector<uint16_t> first(100), second(10);
    std::iota(first.begin(), first.end(), uint16_t(1000));
    std::iota(second.begin(), second.end(), uint16_t(50));
    BufferPair a, b, skipped;
    // The skipped upload sits between two valid ones, so recording has to pass over it and go on
    // rather than stop there.
    submitAndWait({{first.data(), 0, 100, 2, orvane::RenderBufferFlag::FORMATTED, {}, &a},
                   {nullptr, 0, 0, 2, 0, {}, &skipped},
                   {second.data(), 0, 10, 2, 0, {}, &b}});
    // Later frames send only what was appended.
    for (uint16_t &v : first) v += 1;
    // Elements 60 to 100 of two bytes each are bytes 120 to 200, which is the 80 byte copy
    // expected below.
    submitAndWait({{first.data(), 60, 100, 2, orvane::RenderBufferFlag::FORMATTED, {}, &a},
                   {nullptr, 0, 0, 2, 0, {}, &skipped},
                   {second.data(), 0, 10, 2, 0, {}, &b}});

    // Ranges add up over both submissions, so index 1 is the second one.
    ASSERT_EQ(staging(a).writtenRanges.size(), 2u);
    EXPECT_EQ(staging(a).writtenRanges[1].begin, 120u);
    EXPECT_EQ(staging(a).writtenRanges[1].end, 200u);
    EXPECT_EQ(std::memcmp(staging(a).bytes.data() + 120, first.data() + 60, 80), 0);
    // The source now starts with 1001, whose low byte is 0xE9. Finding 0xE8 from 1000 shows that
    // the second upload left the front alone.
    EXPECT_EQ(staging(a).bytes[0], uint8_t(1000 & 0xFF)) << "bytes before the range keep the first upload";

    const std::vector<RecordedCall> calls = record();
    // One barriers call covers all valid uploads on each side, with one copy per upload between
    // them. Only the latest submission is recorded.
    ASSERT_EQ(calls.size(), 4u);
    EXPECT_EQ(calls[0].name, "barriers");
    EXPECT_EQ(calls[0].stages, orvane::RenderBarrierStage::COPY);
    ASSERT_EQ(calls[0].bufferBarriers.size(), 2u);
    EXPECT_EQ(calls[0].bufferBarriers[0].buffer, a.gpuBuffer.get());
    EXPECT_EQ(calls[0].bufferBarriers[0].accessBits, RBA::WRITE);
    EXPECT_EQ(calls[0].bufferBarriers[1].buffer, b.gpuBuffer.get());
    EXPECT_EQ(calls[1].name, "copyBufferRegion");
    EXPECT_EQ(calls[1].dst, a.gpuBuffer.get());
    EXPECT_EQ(calls[1].src, a.uploadBuffer.get());
    EXPECT_EQ(calls[1].dstOffset, 120u);
    EXPECT_EQ(calls[1].srcOffset, 120u);
    EXPECT_EQ(calls[1].size, 80u);
    EXPECT_EQ(calls[2].name, "copyBufferRegion");
    EXPECT_EQ(calls[2].dst, b.gpuBuffer.get());
    EXPECT_EQ(calls[2].size, 20u);
    EXPECT_EQ(calls[3].name, "barriers");
    // The closing barrier opens the buffers to reads in all stages, where the first one prepared
    // them for writes by the copy.
    EXPECT_EQ(calls[3].stages, orvane::RenderBarrierStage::ALL);
    ASSERT_EQ(calls[3].bufferBarriers.size(), 2u);
    EXPECT_EQ(calls[3].bufferBarriers[0].accessBits, RBA::READ);
}

TEST_F(BufferUploaderTest, GrowingPastTheAllocationRecreatesBothBuffersAndCopiesFromElementZero) {
    std::vector<uint8_t> bytes(1000, 0x5A);
    BufferPair pair;
    const BufferUploader::Formats formats{orvane::RenderFormat::R8_UINT, orvane::RenderFormat::R8_SINT};
    submitAndWait({{bytes.data(), 0, 100, 1, 0x14, formats, &pair}});
    ASSERT_EQ(pair.allocatedSize, 256u);
    const orvane::RenderBuffer *firstGpu = pair.gpuBuffer.get();
    const orvane::RenderBufferFormattedView *firstView = pair.formattedViews[0].get();

    // Exactly the allocation: nothing is recreated.
    submitAndWait({{bytes.data(), 100, 256, 1, 0x14, formats, &pair}});
    // Growth compares the plain need with the allocation: 256 fits in 256, although a new pair for
    // that need would be given 512.
    EXPECT_EQ(pair.gpuBuffer.get(), firstGpu);
    EXPECT_EQ(pair.formattedViews[0].get(), firstView);
    EXPECT_EQ(record()[1].dstOffset, 100u);

    // One byte more: new buffers and views, copied whole from element 0.
    const size_t created = device.buffers.size();
    // The new buffers lack bytes 0 to 200, so the requested start is dropped and all 257 bytes are
    // sent. This works because the source pointer refers to element 0, not to the start of the
    // range.
    submitAndWait({{bytes.data(), 200, 257, 1, 0x14, formats, &pair}});
    EXPECT_EQ(device.buffers.size(), created + 2);
    EXPECT_EQ(pair.allocatedSize, 512u);
    ASSERT_EQ(pair.formattedViews.size(), 2u);
    EXPECT_EQ(gpu(pair).viewFormats, (std::vector<orvane::RenderFormat>{orvane::RenderFormat::R8_UINT,
                                                                        orvane::RenderFormat::R8_SINT}));
    const std::vector<RecordedCall> calls = record();
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[1].dstOffset, 0u);
    EXPECT_EQ(calls[1].size, 257u);
    EXPECT_EQ(staging(pair).writtenRanges.back().begin, 0u);

    // Later uploads needing less keep the larger pair.
    submitAndWait({{bytes.data(), 0, 10, 1, 0x14, formats, &pair}});
    EXPECT_EQ(pair.allocatedSize, 512u);
    EXPECT_EQ(device.buffers.size(), created + 2);
}

TEST_F(BufferUploaderTest, FailedCreationLeavesNoSizeAndSkipsTheUpload) {
    std::vector<float> values(64, 1.5f);
    BufferPair pair;
    device.buffersBeforeFailure = 1; // the staging buffer is made, the GPU one fails
    // Capture stays on until the wait has returned, so a message printed during the upload is
    // caught.
    testing::internal::CaptureStderr();
    submitAndWait({{values.data(), 0, 64, 4, 0, {}, &pair}});
    const std::string err = testing::internal::GetCapturedStderr();
    // 64 floats need 256 bytes, which become 384 with the extra half and 512 after rounding.
    EXPECT_NE(err.find("[qrv gpu] buffer upload: could not create a pair of 512 bytes"), std::string::npos) << err;
    // A size left behind here would make the next upload take the missing pair for one that is
    // large enough. The staging buffer that was made is dropped too.
    EXPECT_EQ(pair.allocatedSize, 0u);
    EXPECT_EQ(pair.gpuBuffer, nullptr);
    EXPECT_EQ(pair.uploadBuffer, nullptr);
    EXPECT_TRUE(record().empty());

    device.buffersBeforeFailure = -1; // the next frame tries again
    submitAndWait({{values.data(), 0, 64, 4, 0, {}, &pair}});
    EXPECT_EQ(pair.allocatedSize, 512u);
    EXPECT_EQ(record().size(), 3u);
}

// With nothing submitted there is no completion to wait for, so a wait that expected one would
// hang the test.
TEST_F(BufferUploaderTest, WaitWithoutSubmitReturns) {
    uploader.wait();
    uploader.wait();
}

TEST(BufferUploaderLifetime, DestructionEndsTheThreadWhetherItStartedOrWaits) {
    RecordingDevice device;
    // Destroyed at once: the thread may not have reached its wait yet.
    for (int i = 0; i < 20; i++) BufferUploader immediate(&device);
    // Destroyed while waiting for work after a finished submission.
    Lumir::RenderWorker worker(&device, "Test", orvane::RenderCommandListType::COPY);
    // Held by pointer so that the reset picks the moment of destruction, while the pair, worker
    // and device are still alive.
    auto waiting = std::make_unique<BufferUploader>(&device);
    const uint8_t byte = 1;
    BufferPair pair;
    waiting->submit(&worker, {{&byte, 0, 1, 1, 0, {}, &pair}});
    waiting->wait();
    waiting.reset();
    EXPECT_EQ(pair.allocatedSize, 256u) << "pairs outlive their uploader";
}

TEST(RenderWorkerRecording, ExecutionScopeBeginsEndsSubmitsAndWaits) {
    RecordingDevice device;
    Lumir::RenderWorker worker(&device, "", orvane::RenderCommandListType::DIRECT);
    EXPECT_EQ(worker.name, "");
    EXPECT_EQ(worker.device, &device);
    { Lumir::RenderWorkerExecution execution(&worker); }
    EXPECT_EQ(device.callNames(), (std::vector<std::string>{"begin", "end", "execute", "wait"}));
    // For an execute entry the recording device keeps the list count in size, the semaphore count
    // in stages and the fence address in dst. The cast pointer is only compared, never followed.
    const RecordedCall &submit = device.log[2];
    EXPECT_EQ(submit.size, 1u) << "one list";
    EXPECT_EQ(submit.stages, 0u) << "no semaphores";
    EXPECT_EQ(submit.dst, reinterpret_cast<const orvane::RenderBuffer *>(worker.commandFence.get()));
}

} // namespace
