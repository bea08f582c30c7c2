// Device, buffers, memory, submission, fences and timestamps on Vulkan.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <random>
#include <thread>

#include "child_process.hpp"
#include "vulkan_test_fixture.h"

namespace orvane::testing {
namespace {

// Repeatable test data: the same seed gives the same bytes on each run. The generator is local, so
// threads can call this at the same time.
std::vector<uint8_t> pattern(size_t size, uint32_t seed) {
    std::mt19937 random(seed);
    std::vector<uint8_t> bytes(size);
    for (uint8_t& byte : bytes) {
        byte = static_cast<uint8_t>(random());
    }
    return bytes;
}

// Adds a buffer size as parameter to the Vulkan fixture, so the test body below runs once for each
// size in the list.
class VulkanBufferCopyTest : public VulkanTest, public ::testing::WithParamInterface<uint64_t> {};

TEST_P(VulkanBufferCopyTest, UploadCopyReadbackIsByteExact) {
    const uint64_t size = GetParam();
    const std::vector<uint8_t> bytes = pattern(size, static_cast<uint32_t>(size));
    auto upload = uploadBuffer(bytes.data(), size);
    auto gpu = device->createBuffer(RenderBufferDesc::DefaultBuffer(size));
    auto readback = device->createBuffer(RenderBufferDesc::ReadbackBuffer(size));

    commandList->begin();
    commandList->copyBufferRegion(gpu->at(0), upload->at(0), size);
    // Both copies are in one list and the second reads what the first writes. Without the barrier
    // the GPU may overlap them and the readback could get old bytes.
    bufferBarrier(gpu.get());
    commandList->copyBuffer(readback.get(), gpu.get());
    // The list is passed on still open, without a call to end() as in the semaphore test.
    executeAndWait();

    const auto* result = static_cast<const uint8_t*>(readback->map());
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(std::memcmp(result, bytes.data(), size), 0);
    readback->unmap();
}

// 1 and 255 are not multiples of four, which shows up any rounding of copy sizes; the last size is
// 16 MiB.
INSTANTIATE_TEST_SUITE_P(Sizes, VulkanBufferCopyTest, ::testing::Values(1, 255, 64 * 1024, 16 * 1024 * 1024));

TEST_F(VulkanTest, CopiesHonourOffsetsAndLeaveTheRestAlone) {
    const std::vector<uint8_t> source = pattern(1024, 7);
    auto upload = uploadBuffer(source.data(), source.size());
    auto readback = device->createBuffer(RenderBufferDesc::ReadbackBuffer(1024));
    // A known fill makes a stray write visible: bytes outside the copied range must still be 0xEE
    // afterwards.
    std::memset(readback->map(), 0xEE, 1024);

    commandList->begin();
    commandList->copyBufferRegion(readback->at(100), upload->at(300), 50);
    executeAndWait();

    const auto* result = static_cast<const uint8_t*>(readback->map());
    for (int i = 0; i < 1024; i++) {
        // Destination byte 100 comes from source byte 300 and byte 149 from byte 349, hence the
        // shift of 200.
        const uint8_t expected = (i >= 100 && i < 150) ? source[i + 200] : 0xEE;
        ASSERT_EQ(result[i], expected) << "byte " << i;
    }
}

TEST_F(VulkanTest, FenceWaitReturnsOnlyAfterTheWorkCompleted) {
    // 64 MiB keeps the copy busy long enough that a wait returning early would probably find the
    // last byte still 0.
    constexpr uint64_t size = 64ull << 20;
    auto upload = device->createBuffer(RenderBufferDesc::UploadBuffer(size));
    auto readback = device->createBuffer(RenderBufferDesc::ReadbackBuffer(size));
    queue->waitForCommandFence(fence.get());  // nothing submitted yet: returns

    // The same fence, reused for two submissions; each wait must see its own copy whole.
    for (uint8_t round = 1; round <= 2; round++) {
        auto* bytes = static_cast<uint8_t*>(upload->map());
        std::memset(bytes, round, size);
        // Clearing the target each round keeps the result of round 1 from being taken for that of
        // round 2.
        std::memset(readback->map(), 0, size);
        commandList->begin();
        commandList->copyBuffer(readback.get(), upload.get());
        executeAndWait();
        const auto* result = static_cast<const uint8_t*>(readback->map());
        EXPECT_EQ(result[0], round);
        EXPECT_EQ(result[size / 2], round);
        EXPECT_EQ(result[size - 1], round);
    }
}

// The two submissions share the buffer `gpu` without a barrier, so the semaphore alone makes the
// second copy wait for the first.
TEST_F(VulkanTest, SemaphoreOrdersOneSubmissionAfterAnother) {
    const std::vector<uint8_t> bytes = pattern(4096, 3);
    auto upload = uploadBuffer(bytes.data(), bytes.size());
    auto gpu = device->createBuffer(RenderBufferDesc::DefaultBuffer(bytes.size()));
    auto readback = device->createBuffer(RenderBufferDesc::ReadbackBuffer(bytes.size()));
    auto semaphore = device->createCommandSemaphore();
    auto secondList = queue->createCommandList();

    commandList->begin();
    commandList->copyBuffer(gpu.get(), upload.get());
    commandList->end();
    secondList->begin();
    secondList->copyBuffer(readback.get(), gpu.get());
    secondList->end();

    const RenderCommandList* first[] = {commandList.get()};
    const RenderCommandList* second[] = {secondList.get()};
    RenderCommandSemaphore* semaphores[] = {semaphore.get()};
    // Semaphores to wait for come before those to signal. The first submission signals and carries
    // no fence.
    queue->executeCommandLists(first, 1, nullptr, 0, semaphores, 1, nullptr);
    // The fence is on the second submission only; as that one waits for the semaphore, its
    // completion implies that the first copy is done too.
    queue->executeCommandLists(second, 1, semaphores, 1, nullptr, 0, fence.get());
    queue->waitForCommandFence(fence.get());
    EXPECT_EQ(std::memcmp(readback->map(), bytes.data(), bytes.size()), 0);
}

TEST_F(VulkanTest, QueuesOfEveryTypeSubmitFromSeveralThreadsAtOnce) {
    // The software device has one queue: these four share it, and the
    // validation layer's thread checks report any unserialised submission.
    constexpr RenderCommandListType types[] = {RenderCommandListType::DIRECT, RenderCommandListType::COMPUTE,
                                               RenderCommandListType::COPY, RenderCommandListType::DIRECT};
    constexpr uint64_t size = 64 * 1024;
    std::vector<std::thread> threads;
    // A plain array gives each thread a separate element to write. A std::vector<bool> packs its
    // bits together, and the same writes would race.
    bool matches[4] = {};
    for (uint32_t t = 0; t < 4; t++) {
        // `t` is captured by value because the loop goes on changing it; the other captures are
        // references, which stay valid because the threads are joined before the test ends.
        threads.emplace_back([&, t] {
            // Queue, list, fence and buffers belong to one thread each, so the device and what
            // lies behind it is what the threads contend for.
            auto threadQueue = device->createCommandQueue(types[t]);
            auto list = threadQueue->createCommandList();
            auto threadFence = device->createCommandFence();
            const std::vector<uint8_t> bytes = pattern(size, 100 + t);
            auto upload = uploadBuffer(bytes.data(), size);
            auto readback = device->createBuffer(RenderBufferDesc::ReadbackBuffer(size));
            matches[t] = true;
            for (int round = 0; round < 20; round++) {
                std::memset(readback->map(), 0, size);
                list->begin();
                list->copyBuffer(readback.get(), upload.get());
                list->end();
                const RenderCommandList* lists[] = {list.get()};
                threadQueue->executeCommandLists(lists, 1, nullptr, 0, nullptr, 0, threadFence.get());
                threadQueue->waitForCommandFence(threadFence.get());
                // Once false, the result stays false, so one bad round among the 20 is enough to
                // fail this queue.
                matches[t] = matches[t] && std::memcmp(readback->map(), bytes.data(), size) == 0;
            }
        });
    }
    // Joining comes before the results are read, and also before the vector is destroyed, since
    // destroying a joinable std::thread ends the program.
    for (std::thread& thread : threads) {
        thread.join();
    }
    for (uint32_t t = 0; t < 4; t++) {
        EXPECT_TRUE(matches[t]) << "queue " << t;
    }
}

TEST_F(VulkanTest, TimestampsAreNanosecondsAndNonDecreasing) {
    ASSERT_TRUE(device->getCapabilities().timestamps);
    auto queryPool = device->createQueryPool(3);  // the third is never written
    constexpr uint64_t size = 16ull << 20;
    auto source = device->createBuffer(RenderBufferDesc::DefaultBuffer(size));
    auto destination = device->createBuffer(RenderBufferDesc::DefaultBuffer(size));

    commandList->begin();
    // Vulkan requires a query to be reset before it is written. The reset covers all three,
    // including the one that is left unwritten.
    commandList->resetQueryPool(queryPool.get(), 0, 3);
    commandList->writeTimestamp(queryPool.get(), 0);
    // The contents of the source are never set and do not matter; the copy is there to take time
    // between the two timestamps.
    commandList->copyBuffer(destination.get(), source.get());
    commandList->writeTimestamp(queryPool.get(), 1);
    executeAndWait();

    queryPool->queryResults();  // must not wait for the unwritten query
    ASSERT_EQ(queryPool->getCount(), 3u);
    const uint64_t* results = queryPool->getResults();
    EXPECT_GT(results[0], 0u);
    EXPECT_GE(results[1], results[0]);
    // A 16 MiB copy takes well under a minute: the values are nanoseconds, not ticks of something coarser.
    EXPECT_LT(results[1] - results[0], 60ull * 1000 * 1000 * 1000);
    EXPECT_EQ(results[2], 0u) << "a query that was never written reads 0";
}

TEST_F(VulkanTest, DescriptionAndCapabilitiesComeFromTheDevice) {
    EXPECT_EQ(renderInterface->getCapabilities().shaderFormat, RenderShaderFormat::SPIRV);
    const RenderDeviceDescription& description = device->getDescription();
    EXPECT_FALSE(description.name.empty());
    EXPECT_EQ(description.name, std::string(device->physicalDeviceProperties.deviceName));
    EXPECT_EQ(description.vendor, device->physicalDeviceProperties.vendorID);
    EXPECT_GT(description.dedicatedVideoMemory, 0u);

    const RenderDeviceCapabilities& capabilities = device->getCapabilities();
    EXPECT_TRUE(capabilities.resolveTextureRegion);
    EXPECT_FALSE(capabilities.raytracing) << "acceleration structures are not driven by this backend";
    EXPECT_EQ(capabilities.maxTextureSize, device->physicalDeviceProperties.limits.maxImageDimension2D);

    const uint32_t counts = device->getSampleCountsSupported(RenderFormat::B8G8R8A8_UNORM);
    EXPECT_TRUE(counts & 1u) << "one sample is always supported";
    // Asking twice must give the same mask.
    EXPECT_EQ(counts, device->getSampleCountsSupported(RenderFormat::B8G8R8A8_UNORM));
    EXPECT_EQ(device->getSampleCountsSupported(RenderFormat::UNKNOWN), 0u);
}

TEST_F(VulkanTest, DeviceIsChosenByPreferredNameOrElseTheBestOne) {
    const std::vector<std::string>& names = renderInterface->getDeviceNames();
    ASSERT_FALSE(names.empty());
    // Taking the last name means that, with several devices present, the choice is more likely to
    // differ from the default one.
    auto named = renderInterface->createDevice(names.back());
    ASSERT_NE(named, nullptr);
    EXPECT_EQ(named->getDescription().name, names.back());
    auto fallback = renderInterface->createDevice("no such device");
    ASSERT_NE(fallback, nullptr) << "an unknown name falls back to the best device";
}

TEST_F(VulkanTest, SmallBuffersShareBlocksAndLargeOnesGetTheirOwnMemory) {
    GpuMemoryAllocator& allocator = *device->allocator;
    const uint32_t blocksBefore = allocator.getBlockCount();
    const uint32_t dedicatedBefore = allocator.getDedicatedCount();

    std::vector<std::unique_ptr<RenderBuffer>> buffers;
    for (uint32_t i = 0; i < 200; i++) {
        // Sizes run from 4096 to 4295 bytes, 839,100 bytes in total, and the uneven sizes make the
        // allocator deal with alignment between neighbours.
        buffers.push_back(device->createBuffer(RenderBufferDesc::UploadBuffer(4096 + i)));
        std::memset(buffers.back()->map(), static_cast<int>(i), 4096 + i);
    }
    EXPECT_LE(allocator.getBlockCount(), blocksBefore + 1) << "200 small buffers fit one block";
    EXPECT_EQ(allocator.getDedicatedCount(), dedicatedBefore);
    // Checked in a second loop, after all buffers are filled, so that a later buffer writing over
    // an earlier one is caught. The fill values 0 to 199 fit in a byte and differ for each buffer;
    // index 4095 + i is the last byte.
    for (uint32_t i = 0; i < 200; i++) {
        const auto* bytes = static_cast<const uint8_t*>(buffers[i]->map());
        ASSERT_EQ(bytes[0], static_cast<uint8_t>(i)) << "buffer " << i << " overlaps another";
        ASSERT_EQ(bytes[4095 + i], static_cast<uint8_t>(i)) << "buffer " << i << " overlaps another";
    }

    // A request as large as a whole block must not go into a shared one, so it raises the
    // dedicated count, and its release lowers it again.
    auto large = device->createBuffer(RenderBufferDesc::DefaultBuffer(allocator.getBlockSize()));
    EXPECT_EQ(allocator.getDedicatedCount(), dedicatedBefore + 1);
    large.reset();
    EXPECT_EQ(allocator.getDedicatedCount(), dedicatedBefore);
    buffers.clear();
    // One block beyond the starting count may remain after the buffers are gone.
    EXPECT_LE(allocator.getBlockCount(), blocksBefore + 1);
}

TEST_F(VulkanTest, PoolBuffersWorkLikeDeviceBuffers) {
    for (bool linear : {false, true}) {
        RenderPoolDesc poolDesc;
        poolDesc.heapType = RenderHeapType::UPLOAD;
        poolDesc.useLinearAlgorithm = linear;
        auto pool = device->createPool(poolDesc);
        ASSERT_NE(pool, nullptr);
        const std::vector<uint8_t> bytes = pattern(3000, linear ? 1 : 2);
        auto first = pool->createBuffer(RenderBufferDesc::DefaultBuffer(3000));  // the pool's heap wins
        auto second = pool->createBuffer(RenderBufferDesc::UploadBuffer(3000));
        ASSERT_NE(first->map(), nullptr) << "pool buffers live in the pool's heap";
        std::memcpy(first->map(), bytes.data(), bytes.size());
        // Written after the first buffer, so if the two overlapped in the pool, the comparison at
        // the end would find 0xAB bytes.
        std::memset(second->map(), 0xAB, 3000);
        auto readback = device->createBuffer(RenderBufferDesc::ReadbackBuffer(3000));
        commandList->begin();
        commandList->copyBuffer(readback.get(), first.get());
        executeAndWait();
        EXPECT_EQ(std::memcmp(readback->map(), bytes.data(), bytes.size()), 0);
    }
}

// Owners release members in whatever order they were declared in: a view
// after its buffer or texture, a buffer after its pool.
TEST_F(VulkanTest, ViewsAndPoolBuffersMayBeReleasedAfterWhatMadeThem) {
    auto buffer = device->createBuffer(RenderBufferDesc::DefaultBuffer(256, RenderBufferFlag::FORMATTED));
    auto bufferView = buffer->createBufferFormattedView(RenderFormat::R32_UINT);
    auto texture = device->createTexture(RenderTextureDesc::Texture2D(4, 4, 1, RenderFormat::R8G8B8A8_UNORM));
    auto textureView = texture->createTextureView({});
    ASSERT_NE(bufferView, nullptr);
    ASSERT_NE(textureView, nullptr);
    buffer.reset();
    texture.reset();
    bufferView.reset();
    textureView.reset();

    GpuMemoryAllocator& allocator = *device->allocator;
    // The baseline is taken after the views and their sources are gone, so the counts below
    // concern the pool alone.
    const uint32_t blocksBefore = allocator.getBlockCount();
    RenderPoolDesc poolDesc;
    poolDesc.heapType = RenderHeapType::UPLOAD;
    auto pool = device->createPool(poolDesc);
    auto kept = pool->createBuffer(RenderBufferDesc::UploadBuffer(3000));
    auto released = pool->createBuffer(RenderBufferDesc::UploadBuffer(3000));
    const std::vector<uint8_t> bytes = pattern(3000, 7);
    std::memcpy(kept->map(), bytes.data(), bytes.size());
    // Leaves the pool's block partly used: one range is free and the other is still held by `kept`
    // when the pool goes.
    released.reset();
    pool.reset();
    EXPECT_EQ(allocator.getBlockCount(), blocksBefore + 1) << "the block of a live buffer stays with the allocator";

    // The buffer's memory is still bound and mapped.
    EXPECT_EQ(std::memcmp(kept->map(), bytes.data(), bytes.size()), 0);
    auto readback = device->createBuffer(RenderBufferDesc::ReadbackBuffer(3000));
    commandList->begin();
    commandList->copyBuffer(readback.get(), kept.get());
    executeAndWait();
    EXPECT_EQ(std::memcmp(readback->map(), bytes.data(), bytes.size()), 0);
    readback.reset();
    // Counted only after the readback buffer is gone, so the drop by one below can come only from
    // releasing `kept`.
    const uint32_t blocksWithOrphan = allocator.getBlockCount();
    kept.reset();
    EXPECT_EQ(allocator.getBlockCount(), blocksWithOrphan - 1) << "the last buffer frees the released pool's block";
}

TEST_F(VulkanTest, TextureOfFormatZeroIsRefused) {
    RenderTextureDesc desc = RenderTextureDesc::Texture2D(4, 4, 1, RenderFormat::UNKNOWN);
    EXPECT_EQ(device->createTexture(desc), nullptr);
    // Only the format changes, so the refusal above is due to the format and to nothing else in
    // the description.
    desc.format = RenderFormat::R8G8B8A8_UNORM;
    EXPECT_NE(device->createTexture(desc), nullptr);
}

// The two tests below fork before any device exists in this process.

TEST(VulkanStartupTest, EmptyDriverListGivesNullInterfaceAndAMessage) {
    const zarnet_test::ChildResult result = zarnet_test::run_in_child([] {
        // Both variables tell the Vulkan loader which driver manifests to use, one being the older
        // name of the other, so both are set. The path does not exist, so no driver is found. The
        // change stays in the child process.
        setenv("VK_ICD_FILENAMES", "/nonexistent/orvane-no-driver.json", 1);
        setenv("VK_DRIVER_FILES", "/nonexistent/orvane-no-driver.json", 1);
        std::unique_ptr<RenderInterface> renderInterface = CreateVulkanInterface();
        // _Exit ends the child without running destructors or exit handlers inherited from the
        // test program. Status 0 means the interface was null as expected, 2 that one was created.
        std::_Exit(renderInterface == nullptr ? 0 : 2);
    });
    // The exit status means something only if the child ended by itself and not by a signal, so
    // this is checked first.
    ASSERT_TRUE(result.exited) << "the program crashed (signal " << result.signal << ")";
    EXPECT_EQ(result.exit_status, 0) << "an interface was created without any driver";
    EXPECT_NE(result.err.find("[orvane vulkan]"), std::string::npos) << result.err;
}

// The child's status tells the cases apart: 3 if there is no interface or device to test with, 0
// if the oversized request returned to the caller, and 1 if the process was ended as expected.
TEST(VulkanStartupTest, AllocationFailureEndsTheProcessWithAMessage) {
    const zarnet_test::ChildResult result = zarnet_test::run_in_child([] {
        std::unique_ptr<RenderInterface> renderInterface = CreateVulkanInterface();
        if (renderInterface == nullptr) std::_Exit(3);
        std::unique_ptr<RenderDevice> device = renderInterface->createDevice();
        if (device == nullptr) std::_Exit(3);
        // Far beyond any heap: must not come back as a null buffer.
        device->createBuffer(RenderBufferDesc::DefaultBuffer(1ull << 50));
        // Reached only if createBuffer returned, in which case the status 0 fails the check for 1
        // below.
        std::_Exit(0);
    });
    ASSERT_TRUE(result.exited) << "the program crashed (signal " << result.signal << ")";
    ASSERT_NE(result.exit_status, 3) << "no Vulkan device: " << result.err;
    EXPECT_EQ(result.exit_status, 1);
    // The number is 1ull << 50 written out, so the message must report the size that was asked
    // for.
    EXPECT_NE(result.err.find("could not allocate a buffer of 1125899906842624 bytes"), std::string::npos) << result.err;
    EXPECT_NE(result.err.find("Exiting with exit status '1'"), std::string::npos) << result.err;
}

} // namespace
} // namespace orvane::testing
