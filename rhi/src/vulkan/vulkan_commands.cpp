// Command lists and queue submission.
#include "vulkan_internal.h"

#include <velmoor/error_handling.hpp>

namespace orvane {

using namespace vk_internal;

namespace {

// Records draw, dispatch, copy, clear and barrier commands into a Vulkan command buffer and
// submits recorded lists to a queue. A list is filled between begin() and end(), handed to
// executeCommandLists(), and may be begun again once waitForCommandFence() shows the GPU is done
// with it. Render passes open lazily: setFramebuffer() only notes the target, draws and clears
// open the pass, and copies, dispatches and barriers close it. Each texture carries its current
// layout, which barriers() updates and the copy and resolve methods read, so lists must run in the
// order they were recorded.
constexpr VkPipelineStageFlags GraphicsStages =
    VK_PIPELINE_STAGE_DRAW_INDIRECT_BIT | VK_PIPELINE_STAGE_VERTEX_INPUT_BIT | VK_PIPELINE_STAGE_VERTEX_SHADER_BIT |
    VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT | VK_PIPELINE_STAGE_EARLY_FRAGMENT_TESTS_BIT |
    VK_PIPELINE_STAGE_LATE_FRAGMENT_TESTS_BIT | VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT;
// DRAW_INDIRECT belongs here too, because Vulkan reads the arguments of an indirect dispatch in
// that stage and not in the compute shader stage.
constexpr VkPipelineStageFlags ComputeStages = VK_PIPELINE_STAGE_DRAW_INDIRECT_BIT | VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT;
// The stages in which a sampled texture can be read. layoutUseOf() adds them when a SHADER_READ
// transition names no shader stage of its own.
constexpr VkPipelineStageFlags ShaderStages = VK_PIPELINE_STAGE_VERTEX_SHADER_BIT | VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT |
                                              VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT;
// Depth can be tested and written before or after the fragment shader runs, so a depth dependency
// has to cover both test stages.
constexpr VkPipelineStageFlags DepthStages =
    VK_PIPELINE_STAGE_EARLY_FRAGMENT_TESTS_BIT | VK_PIPELINE_STAGE_LATE_FRAGMENT_TESTS_BIT;

// Translates the interface's stage bits into a Vulkan stage mask by adding one group per bit.
// GRAPHICS | COPY, for example, yields the graphics group plus TRANSFER.
VkPipelineStageFlags stagesOf(RenderBarrierStages stages) {
    // A request without a known stage is widened to all of them. Waiting too broadly costs time,
    // while an empty mask would express no dependency at all.
    if ((stages & RenderBarrierStage::ALL) == 0) {
        stages = RenderBarrierStage::ALL;
    }
    VkPipelineStageFlags flags = 0;
    if (stages & RenderBarrierStage::GRAPHICS) flags |= GraphicsStages;
    if (stages & RenderBarrierStage::COMPUTE) flags |= ComputeStages;
    if (stages & RenderBarrierStage::COPY) flags |= VK_PIPELINE_STAGE_TRANSFER_BIT;
    return flags;
}

// Picks the access bits that fit both the stages and the requested access. Vulkan rejects an
// access bit that no stage in the barrier supports, so each bit is added only with its stage. COPY
// with READ gives TRANSFER_READ alone; COMPUTE with READ and WRITE gives uniform, shader and
// indirect reads plus shader writes.
VkAccessFlags bufferAccessOf(RenderBarrierStages stages, RenderBufferAccessBits access) {
    // Must fall back exactly as stagesOf() does, or the access mask would not match the stage mask
    // used in the same barrier.
    if ((stages & RenderBarrierStage::ALL) == 0) {
        stages = RenderBarrierStage::ALL;
    }
    VkAccessFlags flags = 0;
    if (access & RenderBufferAccess::READ) {
        if (stages & RenderBarrierStage::GRAPHICS) {
            // A buffer's role is not known here, so a graphics read covers vertex, index, uniform,
            // shader and indirect use together.
            flags |= VK_ACCESS_VERTEX_ATTRIBUTE_READ_BIT | VK_ACCESS_INDEX_READ_BIT | VK_ACCESS_UNIFORM_READ_BIT |
                     VK_ACCESS_SHADER_READ_BIT | VK_ACCESS_INDIRECT_COMMAND_READ_BIT;
        }
        if (stages & RenderBarrierStage::COMPUTE) {
            flags |= VK_ACCESS_UNIFORM_READ_BIT | VK_ACCESS_SHADER_READ_BIT | VK_ACCESS_INDIRECT_COMMAND_READ_BIT;
        }
        if (stages & RenderBarrierStage::COPY) flags |= VK_ACCESS_TRANSFER_READ_BIT;
    }
    if (access & RenderBufferAccess::WRITE) {
        // Shaders are the writers of buffers in both the graphics and the compute group, so one
        // bit serves either.
        if (stages & (RenderBarrierStage::GRAPHICS | RenderBarrierStage::COMPUTE)) flags |= VK_ACCESS_SHADER_WRITE_BIT;
        if (stages & RenderBarrierStage::COPY) flags |= VK_ACCESS_TRANSFER_WRITE_BIT;
    }
    return flags;
}

// Access of a layout and the stages that access happens in.
struct LayoutUse {
    // What the barrier makes visible to later commands, used as its destination access mask.
    VkAccessFlags access;
    // Stages to add to the destination mask so that the access above is legal. Zero means the
    // stages the caller asked for are enough.
    VkPipelineStageFlags stages;
};

// Finds the access a texture needs in its new layout. Attachment, depth and copy layouts imply
// their stages whatever the caller requested; GENERAL and SHADER_READ look at the requested stages
// first.
LayoutUse layoutUseOf(RenderTextureLayout layout, VkPipelineStageFlags requested) {
    switch (layout) {
    case RenderTextureLayout::GENERAL: {
        VkAccessFlags access = 0;
        // GENERAL says nothing about how the texture is used, so the access follows the requested
        // stages, and no stage has to be added. A request for COPY alone gives transfer read and
        // write and no shader access.
        if (requested & (GraphicsStages | ComputeStages)) access |= VK_ACCESS_SHADER_READ_BIT | VK_ACCESS_SHADER_WRITE_BIT;
        if (requested & VK_PIPELINE_STAGE_TRANSFER_BIT) access |= VK_ACCESS_TRANSFER_READ_BIT | VK_ACCESS_TRANSFER_WRITE_BIT;
        return {access, 0};
    }
    case RenderTextureLayout::SHADER_READ:
        // Shader stages are added only if none was requested. A COMPUTE request stays limited to
        // compute, while a COPY request would leave SHADER_READ without a matching stage and so
        // gains all of ShaderStages.
        return {VK_ACCESS_SHADER_READ_BIT, (requested & ShaderStages) != 0 ? 0 : ShaderStages};
    case RenderTextureLayout::COLOR_WRITE:
        // Blending and loading read the attachment, so read access is needed besides write.
        return {VK_ACCESS_COLOR_ATTACHMENT_READ_BIT | VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT,
                VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT};
    case RenderTextureLayout::DEPTH_WRITE:
        return {VK_ACCESS_DEPTH_STENCIL_ATTACHMENT_READ_BIT | VK_ACCESS_DEPTH_STENCIL_ATTACHMENT_WRITE_BIT, DepthStages};
    case RenderTextureLayout::DEPTH_READ:
        // A read-only depth texture can be tested against and sampled in the same pass, hence the
        // shader read and the fragment stage beside the depth stages.
        return {VK_ACCESS_DEPTH_STENCIL_ATTACHMENT_READ_BIT | VK_ACCESS_SHADER_READ_BIT, DepthStages | VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT};
    case RenderTextureLayout::COPY_SOURCE:
    case RenderTextureLayout::RESOLVE_SOURCE:
        return {VK_ACCESS_TRANSFER_READ_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT};
    case RenderTextureLayout::COPY_DEST:
    case RenderTextureLayout::RESOLVE_DEST:
        return {VK_ACCESS_TRANSFER_WRITE_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT};
    // Other layouts ask for no access and no extra stages; the transition itself still takes
    // place.
    default:
        return {0, 0};
    }
}

// An unchecked downcast: the buffer must have been created by this Vulkan backend.
const VulkanBuffer* asVk(const RenderBuffer* buffer) { return static_cast<const VulkanBuffer*>(buffer); }
VulkanTexture* asVk(const RenderTexture* texture) {
    // Layout tracking changes the texture while callers hold it as const.
    return const_cast<VulkanTexture*>(static_cast<const VulkanTexture*>(texture));
}

VkImageAspectFlags copyAspectOf(const VulkanTexture* texture) {
    // Copies of a depth format address the depth aspect only, so stencil data is not carried
    // along.
    return isDepthFormat(texture->desc.format) ? VK_IMAGE_ASPECT_DEPTH_BIT : VK_IMAGE_ASPECT_COLOR_BIT;
}

// Each mip halves the size, rounding down, and no side falls below 1. A 256x64x1 texture at mip 7
// would be 2x0x0 by shifting alone and becomes 2x1x1.
VkExtent3D mipExtent(const RenderTextureDesc& desc, uint32_t mip) {
    return {std::max(desc.width >> mip, 1u), std::max(desc.height >> mip, 1u), std::max(desc.depth >> mip, 1u)};
}

// Splits a flat subresource index into its mip and array layer and selects exactly that one layer.
VkImageSubresourceLayers subresourceLayers(const VulkanTexture* texture, uint32_t subresource) {
    return {copyAspectOf(texture), mipOf(texture->desc, subresource), layerOf(texture->desc, subresource), 1};
}

// Byte offset of texel (x, y, z) within a placed footprint.
uint64_t footprintOffset(const RenderTextureCopyLocation& location, uint32_t x, uint32_t y, uint32_t z) {
    const auto& footprint = location.placedFootprint;
    // All arithmetic runs in 64 bits from here on, so large buffers do not overflow. The one block
    // size serves both axes, so blocks are taken to be square.
    const uint64_t block = RenderFormatBlockWidth(footprint.format);
    // Rows are counted in blocks, rounded up, because compressed formats store whole blocks. A
    // rowWidth of 64 with 4-texel blocks of 16 bytes gives 16 blocks, or 256 bytes.
    const uint64_t rowBytes = (footprint.rowWidth + block - 1) / block * RenderFormatSize(footprint.format);
    const uint64_t rowsPerSlice = (footprint.height + block - 1) / block;
    // With 256-byte rows, 16 block rows per slice, 4-texel blocks of 16 bytes and a footprint
    // offset of 256, texel (8, 4, 1) lies at 256 + (16 + 1) * 256 + 2 * 16 = 4640. Division by the
    // block drops any remainder, so x and y should be block-aligned.
    return footprint.offset + (z * rowsPerSlice + y / block) * rowBytes + x / block * RenderFormatSize(footprint.format);
}

} // namespace

// Command lists

VulkanCommandList::VulkanCommandList(VulkanCommandQueue* queue) : device(queue->device), type(queue->type) {
    VkCommandPoolCreateInfo poolInfo = {VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO};
    // TRANSIENT tells the driver that the recordings are short-lived. Without the flag for
    // resetting single buffers, the command buffer can be reset only through its pool, which is
    // what begin() does.
    poolInfo.flags = VK_COMMAND_POOL_CREATE_TRANSIENT_BIT;
    // A command buffer may be submitted only to queues of its pool's family, so the list is tied
    // to the family of the queue that made it.
    poolInfo.queueFamilyIndex = queue->familyIndex;
    VkResult result = vkCreateCommandPool(device->vk, &poolInfo, nullptr, &commandPool);
    if (result != VK_SUCCESS) {
        fatalAllocationFailure("command pool", 0, result);
    }
    VkCommandBufferAllocateInfo allocateInfo = {VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO};
    allocateInfo.commandPool = commandPool;
    allocateInfo.level = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
    // One buffer per pool, so resetting the pool for this list cannot disturb the recording of
    // another.
    allocateInfo.commandBufferCount = 1;
    result = vkAllocateCommandBuffers(device->vk, &allocateInfo, &vk);
    if (result != VK_SUCCESS) {
        fatalAllocationFailure("command list", 0, result);
    }
}

// Destroying the pool frees its command buffer as well. The GPU must have finished with the list
// by then.
VulkanCommandList::~VulkanCommandList() { vkDestroyCommandPool(device->vk, commandPool, nullptr); }

// Starts a fresh recording and drops the previous one. The last submission of this list must have
// completed, since Vulkan forbids resetting a pool whose buffers are still pending.
void VulkanCommandList::begin() {
    vkResetCommandPool(device->vk, commandPool, 0);
    VkCommandBufferBeginInfo beginInfo = {VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO};
    // Each recording may be submitted once; to run the same work again, record it again.
    beginInfo.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
    vkBeginCommandBuffer(vk, &beginInfo);
    // Bindings do not survive from one recording to the next in Vulkan, so the tracked state is
    // cleared with them. A stale renderPassActive, for example, would keep the first draw from
    // opening its pass.
    targetFramebuffer = nullptr;
    renderPassActive = false;
    activeComputePipelineLayout = nullptr;
    activeGraphicsPipelineLayout = nullptr;
    activeGraphicsPipeline = nullptr;
}

// Closes the recording. The open pass has to end first, because neither the host barrier below nor
// vkEndCommandBuffer is allowed inside it.
void VulkanCommandList::end() {
    endActiveRenderPass();
    // Completion of a submission does not by itself make device writes
    // visible to the host: read-back buffers need this barrier.
    VkMemoryBarrier toHost = {VK_STRUCTURE_TYPE_MEMORY_BARRIER};
    // MEMORY_WRITE stands for every kind of device write, so copies and shader writes are both
    // covered without tracking which took place.
    toHost.srcAccessMask = VK_ACCESS_MEMORY_WRITE_BIT;
    toHost.dstAccessMask = VK_ACCESS_HOST_READ_BIT;
    vkCmdPipelineBarrier(vk, VK_PIPELINE_STAGE_ALL_COMMANDS_BIT, VK_PIPELINE_STAGE_HOST_BIT, 0, 1, &toHost, 0, nullptr,
                         0, nullptr);
    vkEndCommandBuffer(vk);
}

// Opens the pass for the current target on first need. Draws and clears call it each time; it does
// nothing if the pass is already open or no framebuffer is set.
void VulkanCommandList::checkActiveRenderPass() {
    if (renderPassActive || targetFramebuffer == nullptr) {
        return;
    }
    // No clear values are supplied, so the render pass must not use a clear load operation.
    // Clearing goes through clearAttachment() inside the pass instead.
    VkRenderPassBeginInfo beginInfo = {VK_STRUCTURE_TYPE_RENDER_PASS_BEGIN_INFO};
    beginInfo.renderPass = targetFramebuffer->renderPass;
    beginInfo.framebuffer = targetFramebuffer->vk;
    beginInfo.renderArea.extent = {targetFramebuffer->width, targetFramebuffer->height};
    vkCmdBeginRenderPass(vk, &beginInfo, VK_SUBPASS_CONTENTS_INLINE);
    renderPassActive = true;
}

// Has no effect when no pass is open, so callers need not check. The target is kept, and the next
// draw or clear reopens a pass on the same framebuffer.
void VulkanCommandList::endActiveRenderPass() {
    if (renderPassActive) {
        vkCmdEndRenderPass(vk);
        renderPassActive = false;
    }
}

// Gathers all transitions into one pipeline barrier. The destination stages start from the
// caller's request and grow by whatever the new layouts need.
void VulkanCommandList::barriers(RenderBarrierStages stages, const RenderBufferBarrier* bufferBarriers,
                                 uint32_t bufferBarriersCount, const RenderTextureBarrier* textureBarriers,
                                 uint32_t textureBarriersCount) {
    // This check comes before the pass is closed, so an empty call does not split a render pass in
    // two.
    if (bufferBarriersCount == 0 && textureBarriersCount == 0) {
        return;
    }
    endActiveRenderPass();

    VkPipelineStageFlags dstStages = stagesOf(stages);
    std::vector<VkBufferMemoryBarrier> bufferMemoryBarriers;
    bufferMemoryBarriers.reserve(bufferBarriersCount);
    for (uint32_t i = 0; i < bufferBarriersCount; i++) {
        VkBufferMemoryBarrier barrier = {VK_STRUCTURE_TYPE_BUFFER_MEMORY_BARRIER};
        barrier.srcAccessMask = VK_ACCESS_MEMORY_WRITE_BIT;
        barrier.dstAccessMask = bufferAccessOf(stages, bufferBarriers[i].accessBits);
        // IGNORED on both sides means that no queue family ownership changes hands.
        barrier.srcQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
        barrier.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
        barrier.buffer = asVk(bufferBarriers[i].buffer)->vk;
        barrier.offset = 0;
        // The interface names whole buffers, so the barrier spans the entire buffer and not just a
        // part.
        barrier.size = VK_WHOLE_SIZE;
        bufferMemoryBarriers.push_back(barrier);
    }

    // Fixed before the loop, because dstStages grows inside it. Otherwise one texture could widen
    // the next: with COPY requested, a SHADER_READ texture adds shader stages, and a GENERAL
    // texture after it would then wrongly gain shader access.
    const VkPipelineStageFlags requested = dstStages;
    std::vector<VkImageMemoryBarrier> imageMemoryBarriers;
    imageMemoryBarriers.reserve(textureBarriersCount);
    for (uint32_t i = 0; i < textureBarriersCount; i++) {
        VulkanTexture* texture = asVk(textureBarriers[i].texture);
        const LayoutUse use = layoutUseOf(textureBarriers[i].layout, requested);
        dstStages |= use.stages;
        VkImageMemoryBarrier barrier = {VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER};
        barrier.srcAccessMask = VK_ACCESS_MEMORY_WRITE_BIT;
        barrier.dstAccessMask = use.access;
        // The old layout is the one noted by the last recorded transition. It matches the GPU's
        // state only if lists execute in the order they were recorded.
        barrier.oldLayout = texture->vkLayout;
        barrier.newLayout = toVk(textureBarriers[i].layout);
        barrier.srcQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
        barrier.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
        barrier.image = texture->vk;
        // A texture has a single tracked layout, so all its mips and layers move together. A
        // transition of only some of them would make the tracked value wrong for the rest.
        barrier.subresourceRange = {texture->aspect, 0, VK_REMAINING_MIP_LEVELS, 0, VK_REMAINING_ARRAY_LAYERS};
        imageMemoryBarriers.push_back(barrier);
        // Both forms of the layout must change together and at once: copies recorded later pass
        // vkLayout to Vulkan, and discardTexture() reads the two side by side.
        texture->textureLayout = textureBarriers[i].layout;
        texture->vkLayout = barrier.newLayout;
    }
    if (dstStages == 0) {
        dstStages = VK_PIPELINE_STAGE_BOTTOM_OF_PIPE_BIT;
    }

    // The source side is every earlier command: the interface does not say
    // what came before, and a full dependency is always correct.
    vkCmdPipelineBarrier(vk, VK_PIPELINE_STAGE_ALL_COMMANDS_BIT, dstStages, 0, 0, nullptr,
                         static_cast<uint32_t>(bufferMemoryBarriers.size()), bufferMemoryBarriers.data(),
                         static_cast<uint32_t>(imageMemoryBarriers.size()), imageMemoryBarriers.data());
}

// A dispatch is not allowed inside a render pass, so an open one is closed first.
void VulkanCommandList::dispatch(uint32_t x, uint32_t y, uint32_t z) {
    endActiveRenderPass();
    vkCmdDispatch(vk, x, y, z);
}

void VulkanCommandList::drawInstanced(uint32_t vertexCountPerInstance, uint32_t instanceCount,
                                      uint32_t startVertexLocation, uint32_t startInstanceLocation) {
    // The pass is opened here and not in setFramebuffer(), so that barriers and copies recorded in
    // between do not open and close a pass for nothing.
    checkActiveRenderPass();
    vkCmdDraw(vk, vertexCountPerInstance, instanceCount, startVertexLocation, startInstanceLocation);
}

void VulkanCommandList::drawIndexedInstanced(uint32_t indexCountPerInstance, uint32_t instanceCount,
                                             uint32_t startIndexLocation, int32_t baseVertexLocation,
                                             uint32_t startInstanceLocation) {
    checkActiveRenderPass();
    vkCmdDrawIndexed(vk, indexCountPerInstance, instanceCount, startIndexLocation, baseVertexLocation,
                     startInstanceLocation);
}

// Compute and graphics have separate bind points, so binding one kind leaves the other in place.
// The type decides the downcast.
void VulkanCommandList::setPipeline(const RenderPipeline* pipeline) {
    const auto* vulkanPipeline = static_cast<const VulkanPipeline*>(pipeline);
    if (vulkanPipeline->type == VulkanPipeline::Type::COMPUTE) {
        vkCmdBindPipeline(vk, VK_PIPELINE_BIND_POINT_COMPUTE, vulkanPipeline->vk);
    } else {
        activeGraphicsPipeline = static_cast<const VulkanGraphicsPipeline*>(vulkanPipeline);
        vkCmdBindPipeline(vk, VK_PIPELINE_BIND_POINT_GRAPHICS, vulkanPipeline->vk);
    }
}

// Only remembers the layout, as Vulkan has no command for it. It must be set before compute push
// constants or descriptor sets, which take it as an argument.
void VulkanCommandList::setComputePipelineLayout(const RenderPipelineLayout* pipelineLayout) {
    activeComputePipelineLayout = static_cast<const VulkanPipelineLayout*>(pipelineLayout);
}

void VulkanCommandList::setGraphicsPipelineLayout(const RenderPipelineLayout* pipelineLayout) {
    activeGraphicsPipelineLayout = static_cast<const VulkanPipelineLayout*>(pipelineLayout);
}

// Writes part of one push constant range. Shared by the compute and graphics setters, which differ
// only in the layout they pass; a missing layout or a bad index is logged and nothing is recorded.
void VulkanCommandList::setPushConstants(const VulkanPipelineLayout* layout, uint32_t rangeIndex, const void* data,
                                         uint32_t byteOffset, uint32_t byteSize) {
    if (layout == nullptr || rangeIndex >= layout->pushConstantRanges.size()) {
        ORVANE_VK_LOG("setPushConstants: range %u does not exist in the bound pipeline layout.\n", rangeIndex);
        return;
    }
    const VkPushConstantRange& range = layout->pushConstantRanges[rangeIndex];
    // Besides rejecting a useless write, this keeps the unsigned subtraction below from wrapping
    // around.
    if (byteOffset >= range.size) {
        ORVANE_VK_LOG("setPushConstants: offset %u lies outside range %u (%u bytes).\n", byteOffset, rangeIndex, range.size);
        return;
    }
    // A byteSize of 0 means the rest of the range, and larger sizes are cut to fit. For a 64-byte
    // range at offset 16, both 0 and 100 give 48 bytes. With 0, data must hold that many bytes.
    const uint32_t size = byteSize == 0 ? range.size - byteOffset : std::min(byteSize, range.size - byteOffset);
    // byteOffset counts from the start of the range, while Vulkan counts from the start of the
    // whole push constant block, so the range's own offset is added.
    vkCmdPushConstants(vk, layout->vk, range.stageFlags, range.offset + byteOffset, size, data);
}

void VulkanCommandList::setComputePushConstants(uint32_t rangeIndex, const void* data, uint32_t byteOffset,
                                                uint32_t byteSize) {
    setPushConstants(activeComputePipelineLayout, rangeIndex, data, byteOffset, byteSize);
}

void VulkanCommandList::setGraphicsPushConstants(uint32_t rangeIndex, const void* data, uint32_t byteOffset,
                                                 uint32_t byteSize) {
    setPushConstants(activeGraphicsPipelineLayout, rangeIndex, data, byteOffset, byteSize);
}

// Binds one set at setIndex, without dynamic offsets, using the layout remembered for that bind
// point. Without a layout the call is logged and dropped.
void VulkanCommandList::setDescriptorSet(VkPipelineBindPoint bindPoint, const VulkanPipelineLayout* layout,
                                         RenderDescriptorSet* descriptorSet, uint32_t setIndex) {
    if (layout == nullptr) {
        ORVANE_VK_LOG("setDescriptorSet: no pipeline layout is bound.\n");
        return;
    }
    VkDescriptorSet set = static_cast<VulkanDescriptorSet*>(descriptorSet)->vk;
    vkCmdBindDescriptorSets(vk, bindPoint, layout->vk, setIndex, 1, &set, 0, nullptr);
}

void VulkanCommandList::setComputeDescriptorSet(RenderDescriptorSet* descriptorSet, uint32_t setIndex) {
    setDescriptorSet(VK_PIPELINE_BIND_POINT_COMPUTE, activeComputePipelineLayout, descriptorSet, setIndex);
}

void VulkanCommandList::setGraphicsDescriptorSet(RenderDescriptorSet* descriptorSet, uint32_t setIndex) {
    setDescriptorSet(VK_PIPELINE_BIND_POINT_GRAPHICS, activeGraphicsPipelineLayout, descriptorSet, setIndex);
}

void VulkanCommandList::setIndexBuffer(const RenderIndexBufferView* view) {
    if (view == nullptr || view->buffer.ref == nullptr) {
        return;  // Vulkan has no unbind; draws that need indices bind their own
    }
    // Any format other than R16_UINT is treated as 32-bit indices.
    const VkIndexType indexType = view->format == RenderFormat::R16_UINT ? VK_INDEX_TYPE_UINT16 : VK_INDEX_TYPE_UINT32;
    vkCmdBindIndexBuffer(vk, asVk(view->buffer.ref)->vk, view->buffer.offset, indexType);
}

// Binds each view with its own call, since the slots named by inputSlots need not be consecutive.
void VulkanCommandList::setVertexBuffers(uint32_t startSlot, const RenderVertexBufferView* views, uint32_t viewCount,
                                         const RenderInputSlot* inputSlots) {
    for (uint32_t i = 0; i < viewCount; i++) {
        if (views[i].buffer.ref == nullptr) {
            // A view without a buffer is skipped, so its slot keeps whatever was bound there
            // before.
            continue;
        }
        // When inputSlots is given it alone decides the binding and startSlot is not used. Without
        // it, startSlot 2 and view 1 go to binding 3.
        const uint32_t binding = inputSlots != nullptr ? inputSlots[i].index : startSlot + i;
        VkBuffer buffer = asVk(views[i].buffer.ref)->vk;
        VkDeviceSize offset = views[i].buffer.offset;
        vkCmdBindVertexBuffers(vk, binding, 1, &buffer, &offset);
    }
}

void VulkanCommandList::setViewports(const RenderViewport* viewports, uint32_t count) {
    std::vector<VkViewport> vkViewports(count);
    for (uint32_t i = 0; i < count; i++) {
        vkViewports[i] = {viewports[i].x, viewports[i].y, viewports[i].width, viewports[i].height,
                          viewports[i].minDepth, viewports[i].maxDepth};
    }
    // Vulkan requires a count of at least 1, so an empty call leaves the current viewports in
    // place.
    if (count > 0) {
        vkCmdSetViewport(vk, 0, count, vkViewports.data());
    }
}

void VulkanCommandList::setScissors(const RenderRect* scissorRects, uint32_t count) {
    std::vector<VkRect2D> rects(count);
    for (uint32_t i = 0; i < count; i++) {
        // Vulkan forbids negative scissor offsets. The size is then measured from the clamped
        // edge, so a rectangle from -10 to 100 becomes offset 0 with width 100 and its right edge
        // stays put.
        const int32_t left = std::max(scissorRects[i].left, 0);
        const int32_t top = std::max(scissorRects[i].top, 0);
        rects[i].offset = {left, top};
        // An inverted rectangle gets size 0, which lets nothing through. Without the lower bound,
        // the cast to unsigned would turn it into a huge one.
        rects[i].extent = {static_cast<uint32_t>(std::max(scissorRects[i].right - left, 0)),
                           static_cast<uint32_t>(std::max(scissorRects[i].bottom - top, 0))};
    }
    if (count > 0) {
        vkCmdSetScissor(vk, 0, count, rects.data());
    }
}

// Notes the new target and closes the pass of the old one. Null is accepted and leaves no target,
// after which clears are refused.
void VulkanCommandList::setFramebuffer(const RenderFramebuffer* framebuffer) {
    const auto* vulkanFramebuffer = static_cast<const VulkanFramebuffer*>(framebuffer);
    // Setting the same framebuffer again keeps the open pass running.
    if (vulkanFramebuffer != targetFramebuffer) {
        endActiveRenderPass();
        targetFramebuffer = vulkanFramebuffer;
    }
}

// Clears parts of one attachment, or all of it when no rectangles are given. vkCmdClearAttachments
// works only within a render pass, so the pass is opened first.
void VulkanCommandList::clearAttachment(const VkClearAttachment& attachment, const RenderRect* clearRects,
                                        uint32_t clearRectsCount) {
    if (targetFramebuffer == nullptr) {
        ORVANE_VK_LOG("clear: no framebuffer is bound.\n");
        return;
    }
    checkActiveRenderPass();
    std::vector<VkClearRect> rects;
    if (clearRectsCount == 0) {
        rects.push_back({{{0, 0}, {targetFramebuffer->width, targetFramebuffer->height}}, 0, 1});
    }
    for (uint32_t i = 0; i < clearRectsCount; i++) {
        // Clear rectangles must lie within the render area. On an 800-wide target, -20 to 50
        // becomes 0 to 50, and 900 to 1000 collapses to 800 to 800 and is dropped below. Using
        // left and top as lower bounds for right and bottom makes inverted rectangles empty too.
        const int32_t left = std::clamp(clearRects[i].left, 0, static_cast<int32_t>(targetFramebuffer->width));
        const int32_t top = std::clamp(clearRects[i].top, 0, static_cast<int32_t>(targetFramebuffer->height));
        const int32_t right = std::clamp(clearRects[i].right, left, static_cast<int32_t>(targetFramebuffer->width));
        const int32_t bottom = std::clamp(clearRects[i].bottom, top, static_cast<int32_t>(targetFramebuffer->height));
        if (right > left && bottom > top) {
            rects.push_back({{{left, top}, {uint32_t(right - left), uint32_t(bottom - top)}}, 0, 1});
        }
    }
    // All given rectangles may have turned out empty. Then nothing is cleared, unlike a call with
    // no rectangles, which clears everything.
    if (!rects.empty()) {
        vkCmdClearAttachments(vk, 1, &attachment, static_cast<uint32_t>(rects.size()), rects.data());
    }
}

void VulkanCommandList::clearColor(uint32_t attachmentIndex, RenderColor colorValue, const RenderRect* clearRects,
                                   uint32_t clearRectsCount) {
    VkClearAttachment attachment = {};
    attachment.aspectMask = VK_IMAGE_ASPECT_COLOR_BIT;
    // This is the index of a color attachment in the subpass, not in the framebuffer's full
    // attachment list.
    attachment.colorAttachment = attachmentIndex;
    attachment.clearValue.color = {{colorValue.r, colorValue.g, colorValue.b, colorValue.a}};
    clearAttachment(attachment, clearRects, clearRectsCount);
}

void VulkanCommandList::clearDepthStencil(bool clearDepth, bool clearStencil, float depthValue, uint32_t stencilValue,
                                          const RenderRect* clearRects, uint32_t clearRectsCount) {
    // Checked here as well as in clearAttachment(), because the depth attachment's format is read
    // before that call.
    if (targetFramebuffer == nullptr || targetFramebuffer->depthAttachment == nullptr) {
        ORVANE_VK_LOG("clearDepthStencil: the bound framebuffer has no depth attachment.\n");
        return;
    }
    VkClearAttachment attachment = {};
    if (clearDepth) attachment.aspectMask |= VK_IMAGE_ASPECT_DEPTH_BIT;
    // A stencil clear on a format without stencil is left out, as that aspect does not exist. If
    // only stencil was requested, the mask stays 0 and the call ends without recording.
    if (clearStencil && hasStencil(targetFramebuffer->depthAttachment->desc.format)) {
        attachment.aspectMask |= VK_IMAGE_ASPECT_STENCIL_BIT;
    }
    if (attachment.aspectMask == 0) {
        return;
    }
    attachment.clearValue.depthStencil = {depthValue, stencilValue};
    clearAttachment(attachment, clearRects, clearRectsCount);
}

void VulkanCommandList::copyBufferRegion(RenderBufferReference dstBuffer, RenderBufferReference srcBuffer, uint64_t size) {
    endActiveRenderPass();
    // Vulkan takes the source offset first, the reverse of this method's parameter order.
    VkBufferCopy region = {srcBuffer.offset, dstBuffer.offset, size};
    vkCmdCopyBuffer(vk, asVk(srcBuffer.ref)->vk, asVk(dstBuffer.ref)->vk, 1, &region);
}

void VulkanCommandList::copyBuffer(const RenderBuffer* dstBuffer, const RenderBuffer* srcBuffer) {
    endActiveRenderPass();
    // Copying the smaller of the two sizes keeps the range inside both buffers: 100 bytes into a
    // 64-byte buffer copies 64.
    VkBufferCopy region = {0, 0, std::min(asVk(dstBuffer)->desc.size, asVk(srcBuffer)->desc.size)};
    vkCmdCopyBuffer(vk, asVk(srcBuffer)->vk, asVk(dstBuffer)->vk, 1, &region);
}

// Copies between two textures, or between a texture and a buffer whose contents a placed footprint
// describes. The box always refers to the source, and dstX, dstY and dstZ to the destination.
// Textures must already be in a layout that allows the copy, since none is changed here.
void VulkanCommandList::copyTextureRegion(const RenderTextureCopyLocation& dstLocation,
                                          const RenderTextureCopyLocation& srcLocation, uint32_t dstX, uint32_t dstY,
                                          uint32_t dstZ, const RenderBox* srcBox) {
    endActiveRenderPass();
    const bool dstIsTexture = dstLocation.type == RenderTextureCopyType::SUBRESOURCE;
    const bool srcIsTexture = srcLocation.type == RenderTextureCopyType::SUBRESOURCE;
    // Gives the size to copy: the whole source when there is no box, otherwise the box. Depth is
    // at least 1, so a flat box with front and back both 0 still copies one slice, while an empty
    // width or height stays 0.
    auto boxExtent = [&](VkExtent3D whole) {
        if (srcBox == nullptr) {
            return whole;
        }
        return VkExtent3D{uint32_t(std::max(srcBox->right - srcBox->left, 0)), uint32_t(std::max(srcBox->bottom - srcBox->top, 0)),
                          uint32_t(std::max(srcBox->back - srcBox->front, 1))};
    };
    const uint32_t boxX = srcBox != nullptr ? uint32_t(std::max(srcBox->left, 0)) : 0;
    const uint32_t boxY = srcBox != nullptr ? uint32_t(std::max(srcBox->top, 0)) : 0;
    const uint32_t boxZ = srcBox != nullptr ? uint32_t(std::max(srcBox->front, 0)) : 0;

    if (dstIsTexture && srcIsTexture) {
        const VulkanTexture* dst = asVk(dstLocation.texture);
        const VulkanTexture* src = asVk(srcLocation.texture);
        VkImageCopy region = {};
        region.srcSubresource = subresourceLayers(src, srcLocation.subresource.index);
        region.dstSubresource = subresourceLayers(dst, dstLocation.subresource.index);
        region.srcOffset = {int32_t(boxX), int32_t(boxY), int32_t(boxZ)};
        region.dstOffset = {int32_t(dstX), int32_t(dstY), int32_t(dstZ)};
        // Without a box, the size is that of the source mip and not of the full texture.
        region.extent = boxExtent(mipExtent(src->desc, region.srcSubresource.mipLevel));
        vkCmdCopyImage(vk, src->vk, src->vkLayout, dst->vk, dst->vkLayout, 1, &region);
    } else if (dstIsTexture && srcLocation.type == RenderTextureCopyType::PLACED_FOOTPRINT) {
        const VulkanTexture* dst = asVk(dstLocation.texture);
        const auto& footprint = srcLocation.placedFootprint;
        VkBufferImageCopy region = {};
        // The box's origin is folded into the buffer offset, because a buffer copy has no separate
        // source position.
        region.bufferOffset = footprintOffset(srcLocation, boxX, boxY, boxZ);
        // Vulkan wants the row length and image height in texels, not bytes. rowWidth is the
        // stride between rows and may exceed the footprint's width, which sets how much is copied.
        region.bufferRowLength = footprint.rowWidth;
        region.bufferImageHeight = footprint.height;
        region.imageSubresource = subresourceLayers(dst, dstLocation.subresource.index);
        region.imageOffset = {int32_t(dstX), int32_t(dstY), int32_t(dstZ)};
        region.imageExtent = boxExtent({footprint.width, std::max(footprint.height, 1u), std::max(footprint.depth, 1u)});
        vkCmdCopyBufferToImage(vk, asVk(srcLocation.buffer)->vk, dst->vk, dst->vkLayout, 1, &region);
    } else if (srcIsTexture && dstLocation.type == RenderTextureCopyType::PLACED_FOOTPRINT) {
        const VulkanTexture* src = asVk(srcLocation.texture);
        const auto& footprint = dstLocation.placedFootprint;
        VkBufferImageCopy region = {};
        // Here the buffer is the destination, so dstX, dstY and dstZ move the buffer offset and
        // the box selects the texels in the image.
        region.bufferOffset = footprintOffset(dstLocation, dstX, dstY, dstZ);
        region.bufferRowLength = footprint.rowWidth;
        region.bufferImageHeight = footprint.height;
        region.imageSubresource = subresourceLayers(src, srcLocation.subresource.index);
        region.imageOffset = {int32_t(boxX), int32_t(boxY), int32_t(boxZ)};
        region.imageExtent = boxExtent(mipExtent(src->desc, region.imageSubresource.mipLevel));
        vkCmdCopyImageToBuffer(vk, src->vk, src->vkLayout, asVk(dstLocation.buffer)->vk, 1, &region);
    } else {
        ORVANE_VK_LOG("copyTextureRegion: a copy needs a texture on at least one side.\n");
    }
}

// Copies all mips and layers that both textures have, one region per mip. A source with 8 mips and
// a destination with 5 copy mips 0 to 4.
void VulkanCommandList::copyTexture(const RenderTexture* dstTexture, const RenderTexture* srcTexture) {
    endActiveRenderPass();
    const VulkanTexture* dst = asVk(dstTexture);
    const VulkanTexture* src = asVk(srcTexture);
    const uint32_t mips = std::min(dst->desc.mipLevels, src->desc.mipLevels);
    std::vector<VkImageCopy> regions;
    for (uint32_t mip = 0; mip < mips; mip++) {
        VkImageCopy region = {};
        region.srcSubresource = {copyAspectOf(src), mip, 0, std::min(src->desc.arraySize, dst->desc.arraySize)};
        // Both sides must name the same number of layers, so the smaller array size is reused for
        // the destination.
        region.dstSubresource = {copyAspectOf(dst), mip, 0, region.srcSubresource.layerCount};
        region.extent = mipExtent(src->desc, mip);
        regions.push_back(region);
    }
    vkCmdCopyImage(vk, src->vk, src->vkLayout, dst->vk, dst->vkLayout, static_cast<uint32_t>(regions.size()),
                   regions.data());
}

void VulkanCommandList::resolveTexture(const RenderTexture* dstTexture, const RenderTexture* srcTexture) {
    // A null rectangle stands for the whole source, placed at the destination's origin.
    resolveTextureRegion(dstTexture, 0, 0, srcTexture, nullptr, RenderResolveMode::AVERAGE);
}

void VulkanCommandList::resolveTextureRegion(const RenderTexture* dstTexture, uint32_t dstX, uint32_t dstY,
                                             const RenderTexture* srcTexture, const RenderRect* srcRect,
                                             RenderResolveMode) {
    endActiveRenderPass();
    const VulkanTexture* dst = asVk(dstTexture);
    const VulkanTexture* src = asVk(srcTexture);
    VkImageResolve region = {};
    // Works on mip 0 of the color aspect, for as many array layers as both textures have.
    region.srcSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, std::min(src->desc.arraySize, dst->desc.arraySize)};
    region.dstSubresource = region.srcSubresource;
    region.dstOffset = {int32_t(dstX), int32_t(dstY), 0};
    if (srcRect != nullptr) {
        region.srcOffset = {srcRect->left, srcRect->top, 0};
        // An inverted rectangle yields size 0 instead of wrapping to a huge unsigned value.
        region.extent = {uint32_t(std::max(srcRect->right - srcRect->left, 0)),
                         uint32_t(std::max(srcRect->bottom - srcRect->top, 0)), 1};
    } else {
        region.extent = {src->desc.width, src->desc.height, 1};
    }
    vkCmdResolveImage(vk, src->vk, src->vkLayout, dst->vk, dst->vkLayout, 1, &region);
}

// Tells the driver that the texture's contents are no longer needed, while the layout other code
// relies on stays the same.
void VulkanCommandList::discardTexture(const RenderTexture* texture) {
    VulkanTexture* vulkanTexture = asVk(texture);
    if (vulkanTexture->vkLayout == VK_IMAGE_LAYOUT_UNDEFINED) {
        return;  // nothing defined to discard
    }
    endActiveRenderPass();
    const LayoutUse use = layoutUseOf(vulkanTexture->textureLayout, VK_PIPELINE_STAGE_ALL_COMMANDS_BIT);
    VkImageMemoryBarrier barrier = {VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER};
    barrier.srcAccessMask = VK_ACCESS_MEMORY_WRITE_BIT;
    barrier.dstAccessMask = use.access;
    // Naming UNDEFINED as the old layout allows the contents to be thrown away. The new layout
    // equals the tracked one, so the tracking fields need no update.
    barrier.oldLayout = VK_IMAGE_LAYOUT_UNDEFINED;
    barrier.newLayout = vulkanTexture->vkLayout;
    barrier.srcQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    barrier.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    barrier.image = vulkanTexture->vk;
    barrier.subresourceRange = {vulkanTexture->aspect, 0, VK_REMAINING_MIP_LEVELS, 0, VK_REMAINING_ARRAY_LAYERS};
    vkCmdPipelineBarrier(vk, VK_PIPELINE_STAGE_ALL_COMMANDS_BIT, VK_PIPELINE_STAGE_ALL_COMMANDS_BIT, 0, 0, nullptr, 0,
                         nullptr, 1, &barrier);
}

// Queries must be reset before they are written again, and Vulkan allows the reset only outside a
// render pass.
void VulkanCommandList::resetQueryPool(const RenderQueryPool* queryPool, uint32_t queryFirstIndex, uint32_t queryCount) {
    endActiveRenderPass();
    vkCmdResetQueryPool(vk, static_cast<const VulkanQueryPool*>(queryPool)->vk, queryFirstIndex, queryCount);
}

void VulkanCommandList::writeTimestamp(const RenderQueryPool* queryPool, uint32_t queryIndex) {
    // BOTTOM_OF_PIPE takes the time once all earlier commands have finished. This is allowed
    // inside a render pass, so an open one is left running.
    vkCmdWriteTimestamp(vk, VK_PIPELINE_STAGE_BOTTOM_OF_PIPE_BIT, static_cast<const VulkanQueryPool*>(queryPool)->vk,
                        queryIndex);
}

void VulkanCommandList::buildBottomLevelAS(const RenderAccelerationStructure*, RenderBufferReference,
                                           const RenderBottomLevelASBuildInfo&) {
    ORVANE_VK_LOG("buildBottomLevelAS: acceleration structures are not supported on this device.\n");
}

void VulkanCommandList::buildTopLevelAS(const RenderAccelerationStructure*, RenderBufferReference,
                                        RenderBufferReference, const RenderTopLevelASBuildInfo&) {
    ORVANE_VK_LOG("buildTopLevelAS: acceleration structures are not supported on this device.\n");
}

// Queues

std::unique_ptr<RenderCommandList> VulkanCommandQueue::createCommandList() {
    return std::make_unique<VulkanCommandList>(this);
}

// Submits the lists as one batch that starts after the wait semaphores and then signals the given
// semaphores and the fence. The lists must have been ended, and they execute in array order.
void VulkanCommandQueue::executeCommandLists(const RenderCommandList** commandLists, uint32_t commandListCount,
                                             RenderCommandSemaphore** waitSemaphores, uint32_t waitSemaphoreCount,
                                             RenderCommandSemaphore** signalSemaphores, uint32_t signalSemaphoreCount,
                                             RenderCommandFence* signalFence) {
    std::vector<VkCommandBuffer> commandBuffers(commandListCount);
    for (uint32_t i = 0; i < commandListCount; i++) {
        commandBuffers[i] = static_cast<const VulkanCommandList*>(commandLists[i])->vk;
    }
    std::vector<VkSemaphore> waits(waitSemaphoreCount);
    // No stage of the batch may start before the waits are met, since it is not known here which
    // stage uses the awaited resource.
    std::vector<VkPipelineStageFlags> waitStages(waitSemaphoreCount, VK_PIPELINE_STAGE_ALL_COMMANDS_BIT);
    for (uint32_t i = 0; i < waitSemaphoreCount; i++) {
        waits[i] = static_cast<VulkanCommandSemaphore*>(waitSemaphores[i])->vk;
    }
    std::vector<VkSemaphore> signals(signalSemaphoreCount);
    for (uint32_t i = 0; i < signalSemaphoreCount; i++) {
        signals[i] = static_cast<VulkanCommandSemaphore*>(signalSemaphores[i])->vk;
    }
    // Vulkan ignores the values of binary semaphores, but once a timeline semaphore takes part the
    // arrays must match the semaphores in length. Zeros fill those places, so the semaphores
    // passed in must be binary.
    std::vector<uint64_t> signalValues(signalSemaphoreCount, 0);
    std::vector<uint64_t> waitValues(waitSemaphoreCount, 0);

    // Vulkan requires that only one thread at a time submits to a queue. The lock also covers
    // reading and raising the fence's counter, so two submissions on this queue cannot pick the
    // same value.
    std::lock_guard lock(queue->mutex);
    auto* fence = static_cast<VulkanCommandFence*>(signalFence);
    if (fence != nullptr) {
        // The fence is a timeline semaphore, so it is signaled like the others, with its value in
        // the matching last place. If lastValue is 4, this submission signals 5.
        signals.push_back(fence->vk);
        signalValues.push_back(fence->lastValue.load() + 1);
    }
    VkTimelineSemaphoreSubmitInfo timelineInfo = {VK_STRUCTURE_TYPE_TIMELINE_SEMAPHORE_SUBMIT_INFO};
    timelineInfo.waitSemaphoreValueCount = static_cast<uint32_t>(waitValues.size());
    // The data pointers are taken only after the fence has been appended, because push_back may
    // move the vectors' storage.
    timelineInfo.pWaitSemaphoreValues = waitValues.data();
    timelineInfo.signalSemaphoreValueCount = static_cast<uint32_t>(signalValues.size());
    timelineInfo.pSignalSemaphoreValues = signalValues.data();
    VkSubmitInfo submitInfo = {VK_STRUCTURE_TYPE_SUBMIT_INFO};
    submitInfo.pNext = &timelineInfo;
    submitInfo.commandBufferCount = commandListCount;
    submitInfo.pCommandBuffers = commandBuffers.data();
    submitInfo.waitSemaphoreCount = waitSemaphoreCount;
    submitInfo.pWaitSemaphores = waits.data();
    submitInfo.pWaitDstStageMask = waitStages.data();
    submitInfo.signalSemaphoreCount = static_cast<uint32_t>(signals.size());
    submitInfo.pSignalSemaphores = signals.data();
    VkResult result = vkQueueSubmit(queue->vk, 1, &submitInfo, VK_NULL_HANDLE);
    // A failed submission ends the program. Continuing would leave callers waiting for semaphores
    // that are never signaled.
    if (result != VK_SUCCESS) {
        char message[128];
        std::snprintf(message, sizeof message, "Submitting GPU work failed (%s). The program cannot continue.",
                      resultName(result));
        velmoor::error_handling::message_box(message);
        VELMOOR_QUICK_EXIT(1);
    }
    if (fence != nullptr) {
        // Raised only after the submit succeeded, so a waiting thread never sees a value that no
        // submission will signal.
        fence->lastValue.fetch_add(1);
    }
}

// Blocks until the latest submission that signaled this fence has completed. No queue lock is
// taken, so other threads can go on submitting meanwhile.
void VulkanCommandQueue::waitForCommandFence(RenderCommandFence* fence) {
    auto* vulkanFence = static_cast<VulkanCommandFence*>(fence);
    // The value is read once, so submissions made during the wait do not prolong it. With
    // lastValue at 5, the wait ends when the semaphore reaches 5 or more.
    const uint64_t value = vulkanFence->lastValue.load();
    if (value == 0) {
        return;  // nothing submitted yet
    }
    VkSemaphoreWaitInfo waitInfo = {VK_STRUCTURE_TYPE_SEMAPHORE_WAIT_INFO};
    waitInfo.semaphoreCount = 1;
    waitInfo.pSemaphores = &vulkanFence->vk;
    waitInfo.pValues = &value;
    // The timeout is the largest possible one, so in practice the call returns on completion or on
    // an error such as a lost device, which ends the program below.
    VkResult result = vkWaitSemaphores(device->vk, &waitInfo, UINT64_MAX);
    if (result != VK_SUCCESS) {
        char message[128];
        std::snprintf(message, sizeof message, "Waiting for the GPU failed (%s). The program cannot continue.",
                      resultName(result));
        velmoor::error_handling::message_box(message);
        VELMOOR_QUICK_EXIT(1);
    }
}

} // namespace orvane
