// Shared set-up of the GPU tests: a Vulkan interface with the validation
// layer on, its best device, a direct queue, a command list and a fence.
// Every validation message fails the test that caused it.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "orvane/vulkan/vulkan_interface.h"

namespace orvane::testing {

// Gives each test its own Vulkan objects and the helpers that move bytes between the CPU and
// textures. A helper records into the one shared command list, submits it and waits on the one
// shared fence, so work runs strictly one batch at a time. Validation messages are gathered by a
// callback while the test runs and turned into failures at the end of TearDown(). A derived
// fixture with resources of its own has to release them before calling the base TearDown(), which
// destroys the device.
class VulkanTest : public ::testing::Test {
protected:
    void SetUp() override {
        VulkanInterfaceOptions options;
        options.validation = true;
        // Severity is ignored, so a mere warning counts as much as an error. The callback holds
        // this fixture's pointer, so the interface must not outlive the fixture.
        options.messageCallback = [this](VulkanMessageSeverity, const char* message) {
            // Vulkan can report a message on whichever thread made the call, so the list is
            // locked.
            std::lock_guard lock(messagesMutex_);
            messages_.emplace_back(message);
        };
        renderInterface = CreateVulkanInterface(options);
        const char* icd = std::getenv("VK_ICD_FILENAMES");
        ASSERT_NE(renderInterface, nullptr)
            << "No Vulkan interface with the validation layer: install mesa-vulkan-drivers and "
               "vulkan-validationlayers (scripts/setup.sh) and run through scripts/test.sh. VK_ICD_FILENAMES="
            << (icd != nullptr ? icd : "(unset)");
        std::unique_ptr<RenderDevice> created = renderInterface->createDevice();
        ASSERT_NE(created, nullptr) << "No Vulkan device could be created";
        // Ownership moves from the general pointer to one of the Vulkan type, which lets tests
        // reach members such as physicalDevice.
        device.reset(static_cast<VulkanDevice*>(created.release()));
        queue = device->createCommandQueue(RenderCommandListType::DIRECT);
        commandList = queue->createCommandList();
        fence = device->createCommandFence();
    }

    void TearDown() override {
        // Reverse order of creation: what was made from the device goes before the device, and the
        // device before the interface.
        fence.reset();
        commandList.reset();
        queue.reset();
        device.reset();
        renderInterface.reset();
        std::lock_guard lock(messagesMutex_);
        // Read after the interface is gone, so messages raised while objects were being destroyed
        // count as well.
        for (const std::string& message : messages_) {
            ADD_FAILURE() << "Vulkan validation: " << message;
        }
    }

    // Ends the command list, runs it and waits for it.
    void executeAndWait() {
        // The caller must have called begin() and recorded its commands already.
        commandList->end();
        const RenderCommandList* lists[] = {commandList.get()};
        queue->executeCommandLists(lists, 1, nullptr, 0, nullptr, 0, fence.get());
        // Once this returns, buffers used by the commands may be freed, readback memory holds its
        // result, and the command list can be recorded again.
        queue->waitForCommandFence(fence.get());
    }

    std::unique_ptr<RenderBuffer> uploadBuffer(const void* data, uint64_t size, RenderBufferFlags flags = 0) {
        auto buffer = device->createBuffer(RenderBufferDesc::UploadBuffer(size, flags));
        // Copies exactly size bytes, so data must hold at least that many. The caller keeps the
        // returned buffer alive until the GPU has finished with it.
        std::memcpy(buffer->map(), data, size);
        buffer->unmap();
        return buffer;
    }

    // Copy-stage barrier that makes earlier writes to `buffer` readable.
    void bufferBarrier(const RenderBuffer* buffer, RenderBarrierStages stages = RenderBarrierStage::COPY,
                       RenderBufferAccessBits access = RenderBufferAccess::READ) {
        RenderBufferBarrier barrier = {buffer, access};
        commandList->barriers(stages, &barrier, 1, nullptr, 0);
    }

    void textureBarrier(const RenderTexture* texture, RenderTextureLayout layout,
                        RenderBarrierStages stages = RenderBarrierStage::COPY) {
        // The texture stays in this layout until a later barrier changes it, and tests rely on
        // that between helper calls.
        RenderTextureBarrier barrier = {texture, layout};
        commandList->barriers(stages, nullptr, 0, &barrier, 1);
    }

    // Records and runs a copy of `bytes` (rows of `rowWidth` texels) into one
    // subresource of `texture`, leaving it in the copy-destination layout.
    void writeTexture(const RenderTexture* texture, const std::vector<uint8_t>& bytes, uint32_t width, uint32_t height,
                      uint32_t depth, uint32_t rowWidth, uint32_t subresource = 0) {
        // Local to this function, which works because executeAndWait() returns only after the GPU
        // has read it.
        auto upload = uploadBuffer(bytes.data(), bytes.size());
        commandList->begin();
        textureBarrier(texture, RenderTextureLayout::COPY_DEST);
        commandList->copyTextureRegion(
            RenderTextureCopyLocation::Subresource(texture, subresource),
            RenderTextureCopyLocation::PlacedFootprint(upload.get(), texture->getDesc().format, width, height, depth, rowWidth));
        executeAndWait();
    }

    // Reads one whole subresource back, rows packed tightly.
    std::vector<uint8_t> readTexture(const RenderTexture* texture, uint32_t width, uint32_t height, uint32_t depth = 1,
                                     uint32_t subresource = 0) {
        const RenderFormat format = texture->getDesc().format;
        // Widening the first factor makes the whole product size_t. A 13 by 7 texture with 4-byte
        // texels needs 364 bytes.
        const size_t size = size_t(width) * height * depth * RenderFormatSize(format);
        auto readback = device->createBuffer(RenderBufferDesc::ReadbackBuffer(size));
        commandList->begin();
        // The texture is left in the copy-source layout, so writing to it afterwards takes a new
        // barrier.
        textureBarrier(texture, RenderTextureLayout::COPY_SOURCE);
        commandList->copyTextureRegion(RenderTextureCopyLocation::PlacedFootprint(readback.get(), format, width, height, depth, width),
                                       RenderTextureCopyLocation::Subresource(texture, subresource));
        executeAndWait();
        const auto* bytes = static_cast<const uint8_t*>(readback->map());
        // The bytes are copied out before the readback buffer, and the mapping with it, goes away
        // at the end of the function.
        return std::vector<uint8_t>(bytes, bytes + size);
    }

    std::unique_ptr<RenderInterface> renderInterface;
    std::unique_ptr<VulkanDevice> device;
    std::unique_ptr<RenderCommandQueue> queue;
    std::unique_ptr<RenderCommandList> commandList;
    std::unique_ptr<RenderCommandFence> fence;

private:
    // Guards messages_, which the callback fills and TearDown() reads.
    std::mutex messagesMutex_;
    std::vector<std::string> messages_;
};

} // namespace orvane::testing
