// Descriptor sets, pipeline layouts, pipelines, render passes and framebuffers.
//
// Pipeline creation only reads its description and calls thread-safe Vulkan
// entry points (no shared pipeline cache), so several threads may create
// pipelines at once.
#include "vulkan_internal.h"

namespace orvane {

using namespace vk_internal;

namespace {

// Turns the renderer's descriptions into Vulkan descriptor sets, pipeline layouts, pipelines,
// render passes and framebuffers. Small switch functions translate single states, and the create
// methods gather them into the Vulkan structures. Descriptors are addressed by one flat index per
// set: VulkanDescriptorSetLayout numbers its ranges, and the setters of VulkanDescriptorSet go
// through checkedBinding to turn an index into a binding and array element. Pipelines and
// framebuffers each build their own render pass with createRenderPassWithDepthMode, so the two
// have to agree on formats and sample count to be used together. Most failures are logged and give
// null, while a failed set layout or framebuffer view ends the process.
bool sameDescriptorClass(RenderDescriptorRangeType a, RenderDescriptorRangeType b) {
    // The numbers are mere group labels: read-only textures and formatted buffers share one, their
    // writable forms another, and both kinds of structured buffer a third.
    auto classOf = [](RenderDescriptorRangeType type) {
        switch (type) {
        case RenderDescriptorRangeType::TEXTURE:
        case RenderDescriptorRangeType::FORMATTED_BUFFER: return 1;
        case RenderDescriptorRangeType::READ_WRITE_TEXTURE:
        case RenderDescriptorRangeType::READ_WRITE_FORMATTED_BUFFER: return 2;
        case RenderDescriptorRangeType::STRUCTURED_BUFFER:
        case RenderDescriptorRangeType::READ_WRITE_STRUCTURED_BUFFER: return 3;
        case RenderDescriptorRangeType::SAMPLER: return 4;
        case RenderDescriptorRangeType::CONSTANT_BUFFER: return 5;
        default: return 0;
        }
    };
    // Class 0 never matches, not even itself, so types without a group are not counted against one
    // another.
    return classOf(a) == classOf(b) && classOf(a) != 0;
}

// Unlisted values become ZERO. The SRC1 factors read the fragment shader's second colour output
// and are valid only on a device with the dualSrcBlend feature enabled.
VkBlendFactor toVk(RenderBlend blend) {
    switch (blend) {
    case RenderBlend::ZERO: return VK_BLEND_FACTOR_ZERO;
    case RenderBlend::ONE: return VK_BLEND_FACTOR_ONE;
    case RenderBlend::SRC_COLOR: return VK_BLEND_FACTOR_SRC_COLOR;
    case RenderBlend::INV_SRC_COLOR: return VK_BLEND_FACTOR_ONE_MINUS_SRC_COLOR;
    case RenderBlend::SRC_ALPHA: return VK_BLEND_FACTOR_SRC_ALPHA;
    case RenderBlend::INV_SRC_ALPHA: return VK_BLEND_FACTOR_ONE_MINUS_SRC_ALPHA;
    case RenderBlend::DEST_ALPHA: return VK_BLEND_FACTOR_DST_ALPHA;
    case RenderBlend::INV_DEST_ALPHA: return VK_BLEND_FACTOR_ONE_MINUS_DST_ALPHA;
    case RenderBlend::DEST_COLOR: return VK_BLEND_FACTOR_DST_COLOR;
    case RenderBlend::INV_DEST_COLOR: return VK_BLEND_FACTOR_ONE_MINUS_DST_COLOR;
    case RenderBlend::SRC_ALPHA_SAT: return VK_BLEND_FACTOR_SRC_ALPHA_SATURATE;
    case RenderBlend::BLEND_FACTOR: return VK_BLEND_FACTOR_CONSTANT_COLOR;
    case RenderBlend::INV_BLEND_FACTOR: return VK_BLEND_FACTOR_ONE_MINUS_CONSTANT_COLOR;
    case RenderBlend::SRC1_COLOR: return VK_BLEND_FACTOR_SRC1_COLOR;
    case RenderBlend::INV_SRC1_COLOR: return VK_BLEND_FACTOR_ONE_MINUS_SRC1_COLOR;
    case RenderBlend::SRC1_ALPHA: return VK_BLEND_FACTOR_SRC1_ALPHA;
    case RenderBlend::INV_SRC1_ALPHA: return VK_BLEND_FACTOR_ONE_MINUS_SRC1_ALPHA;
    default: return VK_BLEND_FACTOR_ZERO;
    }
}

// Anything not listed, plain addition included, becomes ADD.
VkBlendOp toVk(RenderBlendOperation operation) {
    switch (operation) {
    case RenderBlendOperation::SUBTRACT: return VK_BLEND_OP_SUBTRACT;
    case RenderBlendOperation::REV_SUBTRACT: return VK_BLEND_OP_REVERSE_SUBTRACT;
    case RenderBlendOperation::MIN: return VK_BLEND_OP_MIN;
    case RenderBlendOperation::MAX: return VK_BLEND_OP_MAX;
    default: return VK_BLEND_OP_ADD;
    }
}

// Unlisted operations become KEEP, which leaves the stencil value alone.
VkStencilOp toVk(RenderStencilOp operation) {
    switch (operation) {
    case RenderStencilOp::ZERO: return VK_STENCIL_OP_ZERO;
    case RenderStencilOp::REPLACE: return VK_STENCIL_OP_REPLACE;
    case RenderStencilOp::INCREMENT_CLAMP: return VK_STENCIL_OP_INCREMENT_AND_CLAMP;
    case RenderStencilOp::DECREMENT_CLAMP: return VK_STENCIL_OP_DECREMENT_AND_CLAMP;
    case RenderStencilOp::INVERT: return VK_STENCIL_OP_INVERT;
    case RenderStencilOp::INCREMENT_WRAP: return VK_STENCIL_OP_INCREMENT_AND_WRAP;
    case RenderStencilOp::DECREMENT_WRAP: return VK_STENCIL_OP_DECREMENT_AND_WRAP;
    default: return VK_STENCIL_OP_KEEP;
    }
}

// Triangle lists are the fallback for values not listed here.
VkPrimitiveTopology toVk(RenderPrimitiveTopology topology) {
    switch (topology) {
    case RenderPrimitiveTopology::POINT_LIST: return VK_PRIMITIVE_TOPOLOGY_POINT_LIST;
    case RenderPrimitiveTopology::LINE_LIST: return VK_PRIMITIVE_TOPOLOGY_LINE_LIST;
    case RenderPrimitiveTopology::LINE_STRIP: return VK_PRIMITIVE_TOPOLOGY_LINE_STRIP;
    case RenderPrimitiveTopology::TRIANGLE_STRIP: return VK_PRIMITIVE_TOPOLOGY_TRIANGLE_STRIP;
    default: return VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST;
    }
}

// Unlisted modes cull nothing, so an unexpected value shows too many faces instead of hiding some.
VkCullModeFlags toVk(RenderCullMode mode) {
    switch (mode) {
    case RenderCullMode::FRONT: return VK_CULL_MODE_FRONT_BIT;
    case RenderCullMode::BACK: return VK_CULL_MODE_BACK_BIT;
    default: return VK_CULL_MODE_NONE;
    }
}

// Vulkan keeps masks and reference per face, but the description has one set for both, so front
// and back receive the same three values. They are baked into the pipeline, as the stencil values
// are not among its dynamic states.
VkStencilOpState toVk(const RenderStencilFaceDesc& face, const RenderStencilDesc& stencil) {
    VkStencilOpState state = {};
    state.failOp = toVk(face.failOp);
    state.passOp = toVk(face.passOp);
    state.depthFailOp = toVk(face.depthFailOp);
    // The qualification is needed: the overloads in this unnamed namespace hide those of
    // vk_internal, and none of them takes a comparison function.
    state.compareOp = vk_internal::toVk(face.func);
    state.compareMask = stencil.readMask;
    state.writeMask = stencil.writeMask;
    state.reference = stencil.reference;
    return state;
}

// Specialisation data for one stage: every constant is 32 bits.
struct Specialization {
    // info points into these two vectors, so the object must stay alive and unchanged until the
    // pipeline has been created. A copy would still point at the vectors of the object it was
    // copied from.
    std::vector<VkSpecializationMapEntry> entries;
    std::vector<uint32_t> values;
    VkSpecializationInfo info = {};

    Specialization(const RenderSpecConstant* constants, uint32_t count) {
        for (uint32_t i = 0; i < count; i++) {
            // Constant i sits at byte offset i * 4. Three constants get offsets 0, 4 and 8, and
            // dataSize below becomes 12.
            entries.push_back({constants[i].id, i * 4u, 4});
            values.push_back(constants[i].value);
        }
        info.mapEntryCount = count;
        // Pointers are taken after the loop, because push_back may move the storage of either
        // vector.
        info.pMapEntries = entries.data();
        info.dataSize = values.size() * sizeof(uint32_t);
        info.pData = values.data();
    }
    // Null tells Vulkan that the stage has no specialisation. Otherwise the pointer leads into
    // this object and must not outlive it.
    const VkSpecializationInfo* get() const { return entries.empty() ? nullptr : &info; }
};

// Builds a single-subpass render pass that keeps existing contents. Initial and final layouts are
// equal, so the pass changes no layout and the images must already be in these layouts when it
// begins. Returns a null handle after logging if Vulkan refuses.
VkRenderPass createRenderPassWithDepthMode(VkDevice device, const VkFormat* colorFormats, uint32_t colorFormatCount,
                                           VkFormat depthFormat, VkSampleCountFlagBits sampleCount,
                                           bool depthReadOnly) {
    std::vector<VkAttachmentDescription> attachments;
    std::vector<VkAttachmentReference> colorReferences;
    for (uint32_t i = 0; i < colorFormatCount; i++) {
        VkAttachmentDescription attachment = {};
        attachment.format = colorFormats[i];
        attachment.samples = sampleCount;
        attachment.loadOp = VK_ATTACHMENT_LOAD_OP_LOAD;
        attachment.storeOp = VK_ATTACHMENT_STORE_OP_STORE;
        // A colour format has no stencil part, so these two settings have no effect on it.
        attachment.stencilLoadOp = VK_ATTACHMENT_LOAD_OP_DONT_CARE;
        attachment.stencilStoreOp = VK_ATTACHMENT_STORE_OP_DONT_CARE;
        attachment.initialLayout = VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
        attachment.finalLayout = VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
        // Attachment i is also colour output i, so the order of the formats must follow the
        // shader's output locations.
        colorReferences.push_back({i, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL});
        attachments.push_back(attachment);
    }
    VkAttachmentReference depthReference = {};
    // VK_FORMAT_UNDEFINED stands for no depth attachment; the subpass then gets a null depth
    // reference.
    if (depthFormat != VK_FORMAT_UNDEFINED) {
        // The read-only layout allows depth tests while shaders sample the same image, but no
        // depth or stencil writes during the pass.
        const VkImageLayout layout = depthReadOnly ? VK_IMAGE_LAYOUT_DEPTH_STENCIL_READ_ONLY_OPTIMAL
                                                   : VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL;
        // Only these two formats keep their stencil contents. Another combined format has to be
        // added here, or its stencil values are undefined once a pass has used it.
        const bool stencil = depthFormat == VK_FORMAT_D32_SFLOAT_S8_UINT || depthFormat == VK_FORMAT_D24_UNORM_S8_UINT;
        VkAttachmentDescription attachment = {};
        attachment.format = depthFormat;
        attachment.samples = sampleCount;
        attachment.loadOp = VK_ATTACHMENT_LOAD_OP_LOAD;
        attachment.storeOp = VK_ATTACHMENT_STORE_OP_STORE;
        attachment.stencilLoadOp = stencil ? VK_ATTACHMENT_LOAD_OP_LOAD : VK_ATTACHMENT_LOAD_OP_DONT_CARE;
        attachment.stencilStoreOp = stencil ? VK_ATTACHMENT_STORE_OP_STORE : VK_ATTACHMENT_STORE_OP_DONT_CARE;
        attachment.initialLayout = layout;
        attachment.finalLayout = layout;
        // Depth comes after all colours: with three colour formats it is attachment 3.
        // createFramebuffer adds its views in the same order, and the two must stay in step.
        depthReference = {colorFormatCount, layout};
        attachments.push_back(attachment);
    }
    VkSubpassDescription subpass = {};
    subpass.pipelineBindPoint = VK_PIPELINE_BIND_POINT_GRAPHICS;
    subpass.colorAttachmentCount = colorFormatCount;
    subpass.pColorAttachments = colorReferences.data();
    subpass.pDepthStencilAttachment = depthFormat != VK_FORMAT_UNDEFINED ? &depthReference : nullptr;

    VkRenderPassCreateInfo createInfo = {VK_STRUCTURE_TYPE_RENDER_PASS_CREATE_INFO};
    createInfo.attachmentCount = static_cast<uint32_t>(attachments.size());
    createInfo.pAttachments = attachments.data();
    createInfo.subpassCount = 1;
    createInfo.pSubpasses = &subpass;
    VkRenderPass renderPass = VK_NULL_HANDLE;
    VkResult result = vkCreateRenderPass(device, &createInfo, nullptr, &renderPass);
    if (result != VK_SUCCESS) {
        std::fprintf(stderr, "vkCreateRenderPass failed with error code 0x%X.\n", static_cast<unsigned>(result));
        return VK_NULL_HANDLE;
    }
    return renderPass;
}

} // namespace

// Descriptor set layouts

VulkanDescriptorSetLayout::VulkanDescriptorSetLayout(VulkanDevice* device, const RenderDescriptorSetDesc& desc)
    : device(device) {
    std::vector<VkDescriptorSetLayoutBinding> vkBindings;
    std::vector<VkDescriptorBindingFlags> bindingFlags;
    // Sized up front with one list per range. The Vulkan bindings keep pointers to these lists, so
    // they must live until vkCreateDescriptorSetLayout has returned.
    std::vector<std::vector<VkSampler>> immutableSamplers(desc.descriptorRangesCount);
    // Running start of the flat descriptor numbering. Ranges of 3, 2 and 100 descriptors start at
    // 0, 3 and 5, whatever their shader binding numbers are.
    uint32_t nextIndex = 0;
    for (uint32_t i = 0; i < desc.descriptorRangesCount; i++) {
        const RenderDescriptorRange& range = desc.descriptorRanges[i];
        Binding binding;
        binding.binding = range.binding;
        binding.rangeType = range.type;
        binding.type = vk_internal::toVk(range.type);
        binding.firstIndex = nextIndex;
        binding.count = range.count;

        // Only the last range can be boundless, so its final size never shifts the index of
        // another range.
        const bool boundless = desc.lastRangeIsBoundless && i + 1 == desc.descriptorRangesCount;
        if (boundless) {
            // Counts descriptors elsewhere in this set that fall in the same class, so that
            // boundlessRangeLimit can take them into account.
            uint32_t others = 0;
            for (uint32_t j = 0; j + 1 < desc.descriptorRangesCount; j++) {
                if (sameDescriptorClass(desc.descriptorRanges[j].type, range.type)) {
                    others += desc.descriptorRanges[j].count;
                }
            }
            // An explicit boundless size wins over the range's own count, and the device limit
            // caps either. A wish for 2048 with a limit of 1000 gives 1000.
            const uint32_t wanted = desc.boundlessRangeSize > 0 ? desc.boundlessRangeSize : range.count;
            binding.count = std::min(wanted, device->boundlessRangeLimit(range.type, others));
        }
        if (range.type == RenderDescriptorRangeType::ACCELERATION_STRUCTURE && !device->capabilities.raytracing) {
            binding.count = 0;  // no binding: the device cannot hold one
        }
        // A fixed range uses up its full count even when its binding was dropped, so later indices
        // are the same on each device. With textures 2, acceleration structure 1 and sampler 1,
        // the sampler has index 3 with or without ray tracing. A boundless range advances by its
        // capped size.
        nextIndex += boundless ? binding.count : range.count;
        if (binding.count == 0 || binding.type == VK_DESCRIPTOR_TYPE_MAX_ENUM) {
            // The placeholder type marks a range that Vulkan never sees. It stays in bindings for
            // its place in the numbering, while checkedBinding and the pool sizing both skip it.
            binding.type = VK_DESCRIPTOR_TYPE_MAX_ENUM;
            bindings.push_back(binding);
            continue;
        }

        VkDescriptorSetLayoutBinding vkBinding = {};
        vkBinding.binding = range.binding;
        vkBinding.descriptorType = binding.type;
        vkBinding.descriptorCount = binding.count;
        // The binding is visible to all stages, so the same set description can serve graphics and
        // compute pipelines.
        vkBinding.stageFlags = VK_SHADER_STAGE_ALL;
        // Immutable samplers become part of the layout. The array must hold at least binding.count
        // valid samplers, and the flag set below makes setSampler refuse to change them.
        if (range.immutableSampler != nullptr && range.type == RenderDescriptorRangeType::SAMPLER) {
            for (uint32_t j = 0; j < binding.count; j++) {
                immutableSamplers[i].push_back(static_cast<const VulkanSampler*>(range.immutableSampler[j])->vk);
            }
            vkBinding.pImmutableSamplers = immutableSamplers[i].data();
            binding.immutableSamplers = true;
        }
        vkBindings.push_back(vkBinding);
        // Partially bound lets a boundless array have unwritten elements, provided that shaders do
        // not access those. One flag is pushed for each Vulkan binding, zero included, since both
        // lists must have the same length.
        bindingFlags.push_back(boundless && device->capabilities.descriptorIndexing
                                   ? VK_DESCRIPTOR_BINDING_PARTIALLY_BOUND_BIT
                                   : 0);
        bindings.push_back(binding);
    }

    VkDescriptorSetLayoutBindingFlagsCreateInfo flagsInfo = {VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_BINDING_FLAGS_CREATE_INFO};
    flagsInfo.bindingCount = static_cast<uint32_t>(bindingFlags.size());
    flagsInfo.pBindingFlags = bindingFlags.data();
    VkDescriptorSetLayoutCreateInfo createInfo = {VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_CREATE_INFO};
    // The flags structure is chained only where descriptor indexing is available.
    if (device->capabilities.descriptorIndexing) {
        createInfo.pNext = &flagsInfo;
    }
    createInfo.bindingCount = static_cast<uint32_t>(vkBindings.size());
    createInfo.pBindings = vkBindings.data();
    VkResult result = vkCreateDescriptorSetLayout(device->vk, &createInfo, nullptr, &vk);
    if (result != VK_SUCCESS) {
        // This ends the process, so a constructed layout has a valid handle and its users need not
        // test it.
        fatalAllocationFailure("descriptor set layout", vkBindings.size(), result);
    }
}

VulkanDescriptorSetLayout::~VulkanDescriptorSetLayout() { vkDestroyDescriptorSetLayout(device->vk, vk, nullptr); }

// Each range covers firstIndex up to but not including firstIndex + count. With starts 0, 3 and 5,
// index 4 falls in the second range. Empty ranges never match, and an index outside all ranges
// gives null. The pointer leads into bindings and lives as long as the layout.
const VulkanDescriptorSetLayout::Binding* VulkanDescriptorSetLayout::find(uint32_t descriptorIndex) const {
    for (const Binding& binding : bindings) {
        if (descriptorIndex >= binding.firstIndex && descriptorIndex < binding.firstIndex + binding.count) {
            return &binding;
        }
    }
    return nullptr;
}

// Descriptor sets

VkDescriptorPool VulkanDescriptorSet::createDescriptorPool(VkDevice device,
                                                           const std::unordered_map<VkDescriptorType, uint32_t>& typeCounts,
                                                           bool updateAfterBind) {
    // Turns the count per descriptor type into pool sizes, one entry for each type.
    std::vector<VkDescriptorPoolSize> poolSizes;
    for (const auto& [type, count] : typeCounts) {
        poolSizes.push_back({type, count});
    }
    VkDescriptorPoolCreateInfo createInfo = {VK_STRUCTURE_TYPE_DESCRIPTOR_POOL_CREATE_INFO};
    // This flag has to agree with the set layouts allocated from the pool: a layout made for
    // update after bind needs a pool made with it too.
    createInfo.flags = updateAfterBind ? VK_DESCRIPTOR_POOL_CREATE_UPDATE_AFTER_BIND_BIT : 0;
    // The pool serves exactly one set, so the set's lifetime is the pool's and nothing is ever
    // freed singly.
    createInfo.maxSets = 1;
    createInfo.poolSizeCount = static_cast<uint32_t>(poolSizes.size());
    createInfo.pPoolSizes = poolSizes.data();
    VkDescriptorPool pool = VK_NULL_HANDLE;
    VkResult result = vkCreateDescriptorPool(device, &createInfo, nullptr, &pool);
    if (result != VK_SUCCESS) {
        std::fprintf(stderr, "vkCreateDescriptorPool failed with error code 0x%X.\n", static_cast<unsigned>(result));
        return VK_NULL_HANDLE;
    }
    return pool;
}

std::unique_ptr<RenderDescriptorSet> VulkanDevice::createDescriptorSet(const RenderDescriptorSetDesc& desc) {
    auto set = std::make_unique<VulkanDescriptorSet>(this, desc);
    // The constructor leaves vk null when the pool or the set could not be made; the destructor
    // then releases whatever was created.
    if (set->vk == VK_NULL_HANDLE) {
        return nullptr;
    }
    return set;
}

VulkanDescriptorSet::VulkanDescriptorSet(VulkanDevice* device, const RenderDescriptorSetDesc& desc) : device(device) {
    // The set builds a layout of its own, apart from the one in the pipeline layout. Vulkan
    // accepts the set for a pipeline when both layouts are defined identically, so both have to be
    // created from matching descriptions.
    setLayout = std::make_unique<VulkanDescriptorSetLayout>(device, desc);
    std::unordered_map<VkDescriptorType, uint32_t> typeCounts;
    for (const VulkanDescriptorSetLayout::Binding& binding : setLayout->bindings) {
        if (binding.type != VK_DESCRIPTOR_TYPE_MAX_ENUM) {
            // Counts are added up because several ranges can map to one Vulkan type: ranges of 3
            // and 5 sampled images ask the pool for 8.
            typeCounts[binding.type] += binding.count;
        }
    }
    // Update after bind is off, so the setters must not be called while a submitted command buffer
    // may still use the set.
    descriptorPool = createDescriptorPool(device->vk, typeCounts, false);
    if (descriptorPool == VK_NULL_HANDLE) {
        return;
    }
    VkDescriptorSetAllocateInfo allocateInfo = {VK_STRUCTURE_TYPE_DESCRIPTOR_SET_ALLOCATE_INFO};
    allocateInfo.descriptorPool = descriptorPool;
    allocateInfo.descriptorSetCount = 1;
    allocateInfo.pSetLayouts = &setLayout->vk;
    VkResult result = vkAllocateDescriptorSets(device->vk, &allocateInfo, &vk);
    if (result != VK_SUCCESS) {
        ORVANE_VK_LOG("vkAllocateDescriptorSets failed (%s).\n", resultName(result));
        vk = VK_NULL_HANDLE;
    }
}

// Destroying the pool frees the set inside it, so vk needs no call of its own. The GPU must have
// finished with the set by then.
VulkanDescriptorSet::~VulkanDescriptorSet() {
    if (descriptorPool != VK_NULL_HANDLE) {
        vkDestroyDescriptorPool(device->vk, descriptorPool, nullptr);
    }
}

// Shared gate of the setters: finds the range of a flat index and logs when there is none or when
// the range has no Vulkan binding. operation is only the caller's name for that message. A null
// result means nothing may be written.
const VulkanDescriptorSetLayout::Binding* VulkanDescriptorSet::checkedBinding(uint32_t descriptorIndex,
                                                                              const char* operation) const {
    const VulkanDescriptorSetLayout::Binding* binding = setLayout->find(descriptorIndex);
    if (binding == nullptr || binding->type == VK_DESCRIPTOR_TYPE_MAX_ENUM) {
        ORVANE_VK_LOG("%s: descriptor index %u is not part of the set.\n", operation, descriptorIndex);
        return nullptr;
    }
    return binding;
}

void VulkanDescriptorSet::setBuffer(uint32_t descriptorIndex, const RenderBuffer* buffer, uint64_t bufferSize,
                                    const RenderBufferStructuredView* bufferStructuredView,
                                    const RenderBufferFormattedView* bufferFormattedView) {
    const VulkanDescriptorSetLayout::Binding* binding = checkedBinding(descriptorIndex, "setBuffer");
    // The index is looked up first, so a bad index is logged even for a null buffer. A null buffer
    // with a good index is ignored silently and the old descriptor stays.
    if (binding == nullptr || buffer == nullptr) {
        return;
    }
    VkWriteDescriptorSet write = {VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET};
    write.dstSet = vk;
    write.dstBinding = binding->binding;
    // Converts the flat index into a position within the range: index 4 in a range starting at 3
    // is array element 1.
    write.dstArrayElement = descriptorIndex - binding->firstIndex;
    write.descriptorCount = 1;
    write.descriptorType = binding->type;
    // Declared outside the branches because write keeps a pointer to one of them until
    // vkUpdateDescriptorSets has run.
    VkDescriptorBufferInfo bufferInfo = {};
    VkBufferView texelView = VK_NULL_HANDLE;
    // Texel buffers are described by a view that carries format and range, so buffer and
    // bufferSize play no part in what is written on this path.
    if (binding->type == VK_DESCRIPTOR_TYPE_UNIFORM_TEXEL_BUFFER || binding->type == VK_DESCRIPTOR_TYPE_STORAGE_TEXEL_BUFFER) {
        if (bufferFormattedView == nullptr) {
            ORVANE_VK_LOG("setBuffer: descriptor %u is a formatted buffer and needs a formatted view.\n", descriptorIndex);
            return;
        }
        texelView = static_cast<const VulkanBufferFormattedView*>(bufferFormattedView)->vk;
        write.pTexelBufferView = &texelView;
    } else {
        bufferInfo.buffer = static_cast<const VulkanBuffer*>(buffer)->vk;
        if (bufferStructuredView != nullptr) {
            // Widened before multiplying, so the byte offset is computed in 64 bits. First element
            // 10 with a stride of 48 gives offset 480. Vulkan also requires the offset to fit the
            // device's buffer offset alignment.
            bufferInfo.offset = uint64_t(bufferStructuredView->firstElement) * bufferStructuredView->structureByteStride;
        }
        // A size of 0 means everything from the offset to the end of the buffer.
        bufferInfo.range = bufferSize > 0 ? bufferSize : VK_WHOLE_SIZE;
        write.pBufferInfo = &bufferInfo;
    }
    vkUpdateDescriptorSets(device->vk, 1, &write, 0, nullptr);
}

void VulkanDescriptorSet::setTexture(uint32_t descriptorIndex, const RenderTexture* texture,
                                     RenderTextureLayout textureLayout, const RenderTextureView* textureView) {
    const VulkanDescriptorSetLayout::Binding* binding = checkedBinding(descriptorIndex, "setTexture");
    if (binding == nullptr || texture == nullptr) {
        return;
    }
    // The range decides between sampled and storage use; the same texture argument serves both,
    // and any other kind of range is refused.
    if (binding->type != VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE && binding->type != VK_DESCRIPTOR_TYPE_STORAGE_IMAGE) {
        ORVANE_VK_LOG("setTexture: descriptor %u does not hold a texture.\n", descriptorIndex);
        return;
    }
    VkDescriptorImageInfo imageInfo = {};
    // Without an explicit view the texture's own imageView is used. Whichever is written must stay
    // alive as long as the set is used.
    imageInfo.imageView = textureView != nullptr ? static_cast<const VulkanTextureView*>(textureView)->vk
                                                 : static_cast<const VulkanTexture*>(texture)->imageView;
    // This only records the layout and moves nothing. The image has to be in this layout when a
    // shader reads or writes it through the descriptor.
    imageInfo.imageLayout = vk_internal::toVk(textureLayout);
    VkWriteDescriptorSet write = {VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET};
    write.dstSet = vk;
    write.dstBinding = binding->binding;
    write.dstArrayElement = descriptorIndex - binding->firstIndex;
    write.descriptorCount = 1;
    write.descriptorType = binding->type;
    write.pImageInfo = &imageInfo;
    vkUpdateDescriptorSets(device->vk, 1, &write, 0, nullptr);
}

void VulkanDescriptorSet::setSampler(uint32_t descriptorIndex, const RenderSampler* sampler) {
    const VulkanDescriptorSetLayout::Binding* binding = checkedBinding(descriptorIndex, "setSampler");
    if (binding == nullptr || sampler == nullptr) {
        return;
    }
    // Immutable samplers are fixed in the layout and Vulkan does not take updates for them, so
    // they are refused along with ranges that hold no sampler.
    if (binding->type != VK_DESCRIPTOR_TYPE_SAMPLER || binding->immutableSamplers) {
        ORVANE_VK_LOG("setSampler: descriptor %u is not a changeable sampler.\n", descriptorIndex);
        return;
    }
    VkDescriptorImageInfo imageInfo = {};
    imageInfo.sampler = static_cast<const VulkanSampler*>(sampler)->vk;
    VkWriteDescriptorSet write = {VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET};
    write.dstSet = vk;
    write.dstBinding = binding->binding;
    write.dstArrayElement = descriptorIndex - binding->firstIndex;
    write.descriptorCount = 1;
    write.descriptorType = VK_DESCRIPTOR_TYPE_SAMPLER;
    write.pImageInfo = &imageInfo;
    vkUpdateDescriptorSets(device->vk, 1, &write, 0, nullptr);
}

void VulkanDescriptorSet::setAccelerationStructure(uint32_t, const RenderAccelerationStructure*) {
    ORVANE_VK_LOG("setAccelerationStructure: acceleration structures are not supported on this device.\n");
}

// Pipeline layouts

std::unique_ptr<RenderPipelineLayout> VulkanDevice::createPipelineLayout(const RenderPipelineLayoutDesc& desc) {
    auto layout = std::make_unique<VulkanPipelineLayout>(this, desc);
    // A null handle is the constructor's sign of failure; the set layouts it had already made go
    // away with the object.
    if (layout->vk == VK_NULL_HANDLE) {
        return nullptr;
    }
    return layout;
}

VulkanPipelineLayout::VulkanPipelineLayout(VulkanDevice* device, const RenderPipelineLayoutDesc& desc) : device(device) {
    for (uint32_t i = 0; i < desc.pushConstantRangesCount; i++) {
        const RenderPushConstantRange& range = desc.pushConstantRanges[i];
        VkShaderStageFlags stages = toVkStages(range.stageFlags);
        // Vulkan does not allow a push constant range without stages, so an empty stage mask
        // becomes all stages. The converted ranges are kept in the object, not only passed to
        // Vulkan.
        pushConstantRanges.push_back({stages != 0 ? stages : VkShaderStageFlags(VK_SHADER_STAGE_ALL), range.offset, range.size});
    }
    std::vector<VkDescriptorSetLayout> setLayouts;
    for (uint32_t i = 0; i < desc.descriptorSetDescsCount; i++) {
        // The position in the description becomes the set number in the shader, so the order
        // matters. The layout objects are owned here, and the raw handles are gathered beside them
        // for the create call.
        descriptorSetLayouts.push_back(std::make_unique<VulkanDescriptorSetLayout>(device, desc.descriptorSetDescs[i]));
        setLayouts.push_back(descriptorSetLayouts.back()->vk);
    }
    VkPipelineLayoutCreateInfo createInfo = {VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO};
    createInfo.setLayoutCount = static_cast<uint32_t>(setLayouts.size());
    createInfo.pSetLayouts = setLayouts.data();
    createInfo.pushConstantRangeCount = static_cast<uint32_t>(pushConstantRanges.size());
    createInfo.pPushConstantRanges = pushConstantRanges.data();
    VkResult result = vkCreatePipelineLayout(device->vk, &createInfo, nullptr, &vk);
    if (result != VK_SUCCESS) {
        ORVANE_VK_LOG("vkCreatePipelineLayout failed (%s).\n", resultName(result));
        vk = VK_NULL_HANDLE;
    }
}

// The set layouts are released after this body, when the members are destroyed.
VulkanPipelineLayout::~VulkanPipelineLayout() {
    if (vk != VK_NULL_HANDLE) {
        vkDestroyPipelineLayout(device->vk, vk, nullptr);
    }
}

// Pipelines

VulkanPipeline::~VulkanPipeline() { vkDestroyPipeline(device->vk, vk, nullptr); }

// The base destructor destroys the pipeline afterwards. Vulkan ignores null handles in both calls,
// so a pipeline whose creation failed halfway can be dropped as well, provided its device was set.
VulkanGraphicsPipeline::~VulkanGraphicsPipeline() { vkDestroyRenderPass(device->vk, renderPass, nullptr); }

// Offers the shared builder with a writable depth attachment.
VkRenderPass VulkanGraphicsPipeline::createRenderPass(VkDevice device, const VkFormat* colorFormats,
                                                      uint32_t colorFormatCount, VkFormat depthFormat,
                                                      VkSampleCountFlagBits sampleCount) {
    return createRenderPassWithDepthMode(device, colorFormats, colorFormatCount, depthFormat, sampleCount, false);
}

std::unique_ptr<RenderPipeline> VulkanDevice::createComputePipeline(const RenderComputePipelineDesc& desc) {
    if (desc.pipelineLayout == nullptr || desc.computeShader == nullptr) {
        ORVANE_VK_LOG("createComputePipeline: a pipeline needs a layout and a shader.\n");
        return nullptr;
    }
    const auto* shader = static_cast<const VulkanShader*>(desc.computeShader);
    // Must outlive the vkCreateComputePipelines call, as the stage description points into it.
    Specialization specialization(desc.specConstants, desc.specConstantsCount);
    VkComputePipelineCreateInfo createInfo = {VK_STRUCTURE_TYPE_COMPUTE_PIPELINE_CREATE_INFO};
    createInfo.stage = {VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO};
    createInfo.stage.stage = VK_SHADER_STAGE_COMPUTE_BIT;
    createInfo.stage.module = shader->vk;
    // The name is borrowed from the shader object, which has to stay alive until the pipeline
    // exists. Vulkan does not need the module after that.
    createInfo.stage.pName = shader->entryPointName.c_str();
    createInfo.stage.pSpecializationInfo = specialization.get();
    createInfo.layout = static_cast<const VulkanPipelineLayout*>(desc.pipelineLayout)->vk;
    auto pipeline = std::make_unique<VulkanComputePipeline>();
    // Set before the create call, because the destructor needs the device even when creation fails
    // and the object is dropped.
    pipeline->device = this;
    pipeline->type = VulkanPipeline::Type::COMPUTE;
    VkResult result = vkCreateComputePipelines(vk, VK_NULL_HANDLE, 1, &createInfo, nullptr, &pipeline->vk);
    if (result != VK_SUCCESS) {
        ORVANE_VK_LOG("vkCreateComputePipelines failed (%s).\n", resultName(result));
        pipeline->vk = VK_NULL_HANDLE;
        return nullptr;
    }
    return pipeline;
}

std::unique_ptr<RenderPipeline> VulkanDevice::createGraphicsPipeline(const RenderGraphicsPipelineDesc& desc) {
    // Geometry and pixel shaders are optional: without a pixel shader the pipeline can still write
    // depth and stencil.
    if (desc.pipelineLayout == nullptr || desc.vertexShader == nullptr) {
        ORVANE_VK_LOG("createGraphicsPipeline: a pipeline needs a layout and a vertex shader.\n");
        return nullptr;
    }
    // Checked before anything is built, since the loop further down indexes the description's
    // render target arrays with this count.
    if (desc.renderTargetCount > RenderGraphicsPipelineDesc::MaxRenderTargets) {
        ORVANE_VK_LOG("createGraphicsPipeline: %u render targets asked, at most 8 allowed.\n", desc.renderTargetCount);
        return nullptr;
    }

    Specialization specialization(desc.specConstants, desc.specConstantsCount);
    std::vector<VkPipelineShaderStageCreateInfo> stages;
    // Adds a stage only when its shader is given, so callers may pass null for the optional ones.
    auto addStage = [&](const RenderShader* shader, VkShaderStageFlagBits stage) {
        if (shader == nullptr) {
            return;
        }
        const auto* vulkanShader = static_cast<const VulkanShader*>(shader);
        VkPipelineShaderStageCreateInfo stageInfo = {VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO};
        stageInfo.stage = stage;
        stageInfo.module = vulkanShader->vk;
        stageInfo.pName = vulkanShader->entryPointName.c_str();
        // All stages share the same constants. Vulkan ignores an entry whose id a module does not
        // use, so one list can serve them all.
        stageInfo.pSpecializationInfo = specialization.get();
        stages.push_back(stageInfo);
    };
    addStage(desc.vertexShader, VK_SHADER_STAGE_VERTEX_BIT);
    addStage(desc.geometryShader, VK_SHADER_STAGE_GEOMETRY_BIT);
    addStage(desc.pixelShader, VK_SHADER_STAGE_FRAGMENT_BIT);

    std::vector<VkVertexInputBindingDescription> inputBindings;
    for (uint32_t i = 0; i < desc.inputSlotsCount; i++) {
        const RenderInputSlot& slot = desc.inputSlots[i];
        // slot.index is the binding number that the slotIndex of an element refers to; the
        // position in the list has no meaning.
        inputBindings.push_back({slot.index, slot.stride,
                                 slot.classification == RenderInputSlotClassification::PER_INSTANCE_DATA
                                     ? VK_VERTEX_INPUT_RATE_INSTANCE
                                     : VK_VERTEX_INPUT_RATE_VERTEX});
    }
    std::vector<VkVertexInputAttributeDescription> inputAttributes;
    for (uint32_t i = 0; i < desc.inputElementsCount; i++) {
        const RenderInputElement& element = desc.inputElements[i];
        inputAttributes.push_back({element.location, element.slotIndex, orvane::toVk(element.format), element.alignedByteOffset});
    }
    VkPipelineVertexInputStateCreateInfo vertexInput = {VK_STRUCTURE_TYPE_PIPELINE_VERTEX_INPUT_STATE_CREATE_INFO};
    vertexInput.vertexBindingDescriptionCount = static_cast<uint32_t>(inputBindings.size());
    vertexInput.pVertexBindingDescriptions = inputBindings.data();
    vertexInput.vertexAttributeDescriptionCount = static_cast<uint32_t>(inputAttributes.size());
    vertexInput.pVertexAttributeDescriptions = inputAttributes.data();

    VkPipelineInputAssemblyStateCreateInfo inputAssembly = {VK_STRUCTURE_TYPE_PIPELINE_INPUT_ASSEMBLY_STATE_CREATE_INFO};
    inputAssembly.topology = toVk(desc.primitiveTopology);

    VkPipelineViewportStateCreateInfo viewportState = {VK_STRUCTURE_TYPE_PIPELINE_VIEWPORT_STATE_CREATE_INFO};
    // Only the counts are given here. The rectangles are dynamic state and must be set on the
    // command list before drawing.
    viewportState.viewportCount = 1;
    viewportState.scissorCount = 1;

    VkPipelineRasterizationStateCreateInfo rasterization = {VK_STRUCTURE_TYPE_PIPELINE_RASTERIZATION_STATE_CREATE_INFO};
    // Turning depth clipping off is expressed as depth clamping, which in Vulkan also disables
    // clipping at the near and far planes. Without the device feature the request is dropped and
    // primitives are clipped as usual.
    rasterization.depthClampEnable = !desc.depthClipEnabled && enabledFeatures.depthClamp;
    rasterization.polygonMode = VK_POLYGON_MODE_FILL;
    rasterization.cullMode = toVk(desc.cullMode);
    rasterization.frontFace = desc.frontCounterClockwise ? VK_FRONT_FACE_COUNTER_CLOCKWISE : VK_FRONT_FACE_CLOCKWISE;
    // Bias is switched on when either factor is non-zero; a clamp value alone does not enable it.
    rasterization.depthBiasEnable = desc.depthBias != 0 || desc.slopeScaledDepthBias != 0.0f;
    rasterization.depthBiasConstantFactor = static_cast<float>(desc.depthBias);
    // Vulkan requires a clamp of 0 when the depthBiasClamp feature is not enabled.
    rasterization.depthBiasClamp = enabledFeatures.depthBiasClamp ? desc.depthBiasClamp : 0.0f;
    rasterization.depthBiasSlopeFactor = desc.slopeScaledDepthBias;
    // Any width other than 1.0 would need the wideLines feature.
    rasterization.lineWidth = 1.0f;

    const VkSampleCountFlagBits samples = toSampleCount(desc.multisampling.sampleCount);
    // The array and the structure after it stay outside the if below, because multisample may
    // point at them until the pipeline is created.
    VkSampleLocationEXT locations[RenderMultisampling::MaxLocations];
    VkPipelineSampleLocationsStateCreateInfoEXT sampleLocations = {VK_STRUCTURE_TYPE_PIPELINE_SAMPLE_LOCATIONS_STATE_CREATE_INFO_EXT};
    VkPipelineMultisampleStateCreateInfo multisample = {VK_STRUCTURE_TYPE_PIPELINE_MULTISAMPLE_STATE_CREATE_INFO};
    multisample.rasterizationSamples = samples;
    multisample.alphaToCoverageEnable = desc.alphaToCoverageEnabled;
    if (desc.multisampling.sampleLocationsEnabled && capabilities.sampleLocations) {
        const uint32_t count = std::min(desc.multisampling.sampleCount, RenderMultisampling::MaxLocations);
        // Vulkan measures sample positions from 0 to 1 across the pixel, with the centre at 0.5.
        // An offset of -8 becomes 0.0, 0 becomes 0.5 and 4 becomes 0.75.
        for (uint32_t i = 0; i < count; i++) {
            // Locations are 1/16 pixel offsets from the centre.
            locations[i] = {0.5f + desc.multisampling.sampleLocations[i].x / 16.0f,
                            0.5f + desc.multisampling.sampleLocations[i].y / 16.0f};
        }
        sampleLocations.sampleLocationsEnable = VK_TRUE;
        sampleLocations.sampleLocationsInfo = {VK_STRUCTURE_TYPE_SAMPLE_LOCATIONS_INFO_EXT};
        sampleLocations.sampleLocationsInfo.sampleLocationsPerPixel = samples;
        // A grid of one pixel means that each pixel uses the same sample pattern.
        sampleLocations.sampleLocationsInfo.sampleLocationGridSize = {1, 1};
        sampleLocations.sampleLocationsInfo.sampleLocationsCount = count;
        sampleLocations.sampleLocationsInfo.pSampleLocations = locations;
        multisample.pNext = &sampleLocations;
    }

    VkPipelineDepthStencilStateCreateInfo depthStencil = {VK_STRUCTURE_TYPE_PIPELINE_DEPTH_STENCIL_STATE_CREATE_INFO};
    depthStencil.depthTestEnable = desc.depthEnabled;
    // Vulkan writes no depth while the depth test is off, so this flag takes effect only together
    // with depthEnabled.
    depthStencil.depthWriteEnable = desc.depthWriteEnabled;
    depthStencil.depthCompareOp = vk_internal::toVk(desc.depthFunction);
    depthStencil.stencilTestEnable = desc.stencilEnabled;
    depthStencil.front = toVk(desc.stencil.front, desc.stencil);
    depthStencil.back = toVk(desc.stencil.back, desc.stencil);

    std::vector<VkPipelineColorBlendAttachmentState> blendAttachments;
    std::vector<VkFormat> colorFormats;
    // Blend states and formats grow together, so the blend attachment count equals the colour
    // count of the render pass built below, as Vulkan requires.
    for (uint32_t i = 0; i < desc.renderTargetCount; i++) {
        const RenderBlendDesc& blend = desc.renderTargetBlend[i];
        VkPipelineColorBlendAttachmentState attachment = {};
        attachment.blendEnable = blend.blendEnabled;
        attachment.srcColorBlendFactor = toVk(blend.srcBlend);
        attachment.dstColorBlendFactor = toVk(blend.dstBlend);
        attachment.colorBlendOp = toVk(blend.blendOp);
        attachment.srcAlphaBlendFactor = toVk(blend.srcBlendAlpha);
        attachment.dstAlphaBlendFactor = toVk(blend.dstBlendAlpha);
        attachment.alphaBlendOp = toVk(blend.blendOpAlpha);
        attachment.colorWriteMask = blend.renderTargetWriteMask;  // same bit order: R, G, B, A
        blendAttachments.push_back(attachment);
        colorFormats.push_back(orvane::toVk(desc.renderTargetFormat[i]));
    }
    VkPipelineColorBlendStateCreateInfo colorBlend = {VK_STRUCTURE_TYPE_PIPELINE_COLOR_BLEND_STATE_CREATE_INFO};
    // Logic operations need a device feature and are left off without it. Where they are on,
    // Vulkan applies them in place of blending.
    colorBlend.logicOpEnable = desc.logicOpEnabled && enabledFeatures.logicOp;
    colorBlend.logicOp = static_cast<VkLogicOp>(desc.logicOp);
    colorBlend.attachmentCount = static_cast<uint32_t>(blendAttachments.size());
    colorBlend.pAttachments = blendAttachments.data();

    // No command list operation sets a depth bias, so the description's
    // values apply even when it asks for a dynamic bias.
    const VkDynamicState dynamicStates[] = {VK_DYNAMIC_STATE_VIEWPORT, VK_DYNAMIC_STATE_SCISSOR};
    VkPipelineDynamicStateCreateInfo dynamicState = {VK_STRUCTURE_TYPE_PIPELINE_DYNAMIC_STATE_CREATE_INFO};
    // Has to match the length of dynamicStates above; a state added there without raising this
    // count would be ignored.
    dynamicState.dynamicStateCount = 2;
    dynamicState.pDynamicStates = dynamicStates;

    auto pipeline = std::make_unique<VulkanGraphicsPipeline>();
    pipeline->device = this;
    pipeline->type = VulkanPipeline::Type::GRAPHICS;
    // This render pass exists to describe formats and sample count to the pipeline. Load
    // operations and layouts do not affect compatibility, so the pipeline also fits a framebuffer
    // pass with read-only depth, provided it does not write depth there.
    pipeline->renderPass = createRenderPassWithDepthMode(vk, colorFormats.data(), static_cast<uint32_t>(colorFormats.size()),
                                                         orvane::toVk(desc.depthTargetFormat), samples, false);
    if (pipeline->renderPass == VK_NULL_HANDLE) {
        return nullptr;
    }

    VkGraphicsPipelineCreateInfo createInfo = {VK_STRUCTURE_TYPE_GRAPHICS_PIPELINE_CREATE_INFO};
    createInfo.stageCount = static_cast<uint32_t>(stages.size());
    createInfo.pStages = stages.data();
    createInfo.pVertexInputState = &vertexInput;
    createInfo.pInputAssemblyState = &inputAssembly;
    createInfo.pViewportState = &viewportState;
    createInfo.pRasterizationState = &rasterization;
    createInfo.pMultisampleState = &multisample;
    createInfo.pDepthStencilState = &depthStencil;
    createInfo.pColorBlendState = &colorBlend;
    createInfo.pDynamicState = &dynamicState;
    createInfo.layout = static_cast<const VulkanPipelineLayout*>(desc.pipelineLayout)->vk;
    createInfo.renderPass = pipeline->renderPass;
    // The structures filled above are only read during this call and can go out of scope
    // afterwards; the render pass stays with the pipeline.
    VkResult result = vkCreateGraphicsPipelines(vk, VK_NULL_HANDLE, 1, &createInfo, nullptr, &pipeline->vk);
    if (result != VK_SUCCESS) {
        ORVANE_VK_LOG("vkCreateGraphicsPipelines failed (%s).\n", resultName(result));
        pipeline->vk = VK_NULL_HANDLE;
        return nullptr;
    }
    return pipeline;
}

// Framebuffers

std::unique_ptr<RenderFramebuffer> VulkanDevice::createFramebuffer(const RenderFramebufferDesc& desc) {
    // Besides rejecting an empty framebuffer, this guarantees that first is set by the time its
    // size is read below.
    if (desc.colorAttachmentsCount == 0 && desc.depthAttachment == nullptr) {
        ORVANE_VK_LOG("createFramebuffer: a framebuffer needs at least one attachment.\n");
        return nullptr;
    }
    auto framebuffer = std::make_unique<VulkanFramebuffer>();
    framebuffer->device = this;
    // Stored because the render pass below uses the read-only depth layout in that case, and the
    // image must be in that layout when the pass begins.
    framebuffer->depthAttachmentReadOnly = desc.depthAttachmentReadOnly;
    std::vector<VkFormat> colorFormats;
    const VulkanTexture* first = nullptr;
    // Creates a view owned by the framebuffer and appends it to attachmentViews. The order of
    // calls fixes the attachment numbers: colours first, depth last, as in the render pass.
    auto addView = [&](const VulkanTexture* texture, VkImageAspectFlags aspect) {
        VkImageViewCreateInfo viewInfo = {VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO};
        viewInfo.image = texture->vk;
        viewInfo.viewType = VK_IMAGE_VIEW_TYPE_2D;
        viewInfo.format = texture->imageFormat;
        // Covers mip level 0 and array layer 0 only, so rendering to a mipmapped or layered
        // texture reaches just its first subresource. This fits the single framebuffer layer set
        // further down.
        viewInfo.subresourceRange = {aspect, 0, 1, 0, 1};
        VkImageView view = VK_NULL_HANDLE;
        VkResult result = vkCreateImageView(vk, &viewInfo, nullptr, &view);
        if (result != VK_SUCCESS) {
            fatalAllocationFailure("framebuffer view", 0, result);
        }
        framebuffer->attachmentViews.push_back(view);
    };
    for (uint32_t i = 0; i < desc.colorAttachmentsCount; i++) {
        const auto* texture = static_cast<const VulkanTexture*>(desc.colorAttachments[i]);
        // A plain pointer without ownership: the textures have to outlive the framebuffer's use.
        framebuffer->colorAttachments.push_back(texture);
        colorFormats.push_back(texture->imageFormat);
        addView(texture, VK_IMAGE_ASPECT_COLOR_BIT);
        first = first != nullptr ? first : texture;
    }
    VkFormat depthFormat = VK_FORMAT_UNDEFINED;
    if (desc.depthAttachment != nullptr) {
        const auto* texture = static_cast<const VulkanTexture*>(desc.depthAttachment);
        framebuffer->depthAttachment = texture;
        depthFormat = texture->imageFormat;
        // Uses the aspect stored in the texture, so that a combined format can expose stencil
        // along with depth.
        addView(texture, texture->aspect);
        first = first != nullptr ? first : texture;
    }
    // Size and sample count come from the first colour attachment, or from depth when there is no
    // colour. The other attachments must be at least this large and have the same sample count.
    framebuffer->width = first->desc.width;
    framebuffer->height = first->desc.height;
    framebuffer->renderPass = createRenderPassWithDepthMode(
        vk, colorFormats.data(), static_cast<uint32_t>(colorFormats.size()), depthFormat,
        toSampleCount(first->desc.multisampling.sampleCount), desc.depthAttachmentReadOnly);
    // Returning here drops the framebuffer, whose destructor destroys the views made so far.
    if (framebuffer->renderPass == VK_NULL_HANDLE) {
        return nullptr;
    }

    VkFramebufferCreateInfo createInfo = {VK_STRUCTURE_TYPE_FRAMEBUFFER_CREATE_INFO};
    createInfo.renderPass = framebuffer->renderPass;
    createInfo.attachmentCount = static_cast<uint32_t>(framebuffer->attachmentViews.size());
    createInfo.pAttachments = framebuffer->attachmentViews.data();
    createInfo.width = framebuffer->width;
    createInfo.height = framebuffer->height;
    createInfo.layers = 1;
    VkResult result = vkCreateFramebuffer(vk, &createInfo, nullptr, &framebuffer->vk);
    if (result != VK_SUCCESS) {
        ORVANE_VK_LOG("vkCreateFramebuffer failed (%s).\n", resultName(result));
        return nullptr;
    }
    return framebuffer;
}

// Releases what the framebuffer made itself: the handle, its render pass and the views, while the
// textures are left alone. The framebuffer goes before the views it refers to. The null checks
// cover objects abandoned partway through createFramebuffer.
VulkanFramebuffer::~VulkanFramebuffer() {
    if (vk != VK_NULL_HANDLE) vkDestroyFramebuffer(device->vk, vk, nullptr);
    if (renderPass != VK_NULL_HANDLE) vkDestroyRenderPass(device->vk, renderPass, nullptr);
    for (VkImageView view : attachmentViews) {
        vkDestroyImageView(device->vk, view, nullptr);
    }
}

} // namespace orvane
