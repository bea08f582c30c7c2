// Buffers, textures and their views.
#include "vulkan_internal.h"

namespace orvane {

using namespace vk_internal;

namespace {

// Transfer usage is set for every buffer, so copies in either direction need no flag from the
// caller. The other bits follow the flags and accumulate; for example UNORDERED_ACCESS with
// FORMATTED yields uniform texel, storage and storage texel usage on top of the two transfer bits.
VkBufferUsageFlags toVkBufferUsage(RenderBufferFlags flags) {
    VkBufferUsageFlags usage = VK_BUFFER_USAGE_TRANSFER_SRC_BIT | VK_BUFFER_USAGE_TRANSFER_DST_BIT;
    if (flags & RenderBufferFlag::VERTEX) usage |= VK_BUFFER_USAGE_VERTEX_BUFFER_BIT;
    if (flags & RenderBufferFlag::INDEX) usage |= VK_BUFFER_USAGE_INDEX_BUFFER_BIT;
    if (flags & RenderBufferFlag::STORAGE) usage |= VK_BUFFER_USAGE_STORAGE_BUFFER_BIT;
    if (flags & RenderBufferFlag::CONSTANT) usage |= VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT;
    if (flags & RenderBufferFlag::FORMATTED) usage |= VK_BUFFER_USAGE_UNIFORM_TEXEL_BUFFER_BIT;
    if (flags & RenderBufferFlag::UNORDERED_ACCESS) {
        usage |= VK_BUFFER_USAGE_STORAGE_BUFFER_BIT;
        if (flags & RenderBufferFlag::FORMATTED) usage |= VK_BUFFER_USAGE_STORAGE_TEXEL_BUFFER_BIT;
    }
    return usage;
}

// Fills the sharing fields of a buffer or image create info. The family list is not copied: the
// pointer leads into device->usedQueueFamilies, so that vector must stay unchanged until the
// Vulkan create call has returned. With several families the resource is concurrent, so it needs
// no ownership transfers between queues.
void applySharing(const VulkanDevice* device, VkSharingMode& mode, uint32_t& familyCount, const uint32_t*& families) {
    if (device->usedQueueFamilies.size() > 1) {
        mode = VK_SHARING_MODE_CONCURRENT;
        familyCount = static_cast<uint32_t>(device->usedQueueFamilies.size());
        families = device->usedQueueFamilies.data();
    } else {
        // The count and pointer are left as the caller had them, which is zero and null in both
        // callers. Vulkan ignores them in exclusive mode.
        mode = VK_SHARING_MODE_EXCLUSIVE;
    }
}

VkComponentSwizzle toVk(RenderSwizzle swizzle) {
    switch (swizzle) {
    case RenderSwizzle::ZERO: return VK_COMPONENT_SWIZZLE_ZERO;
    case RenderSwizzle::ONE: return VK_COMPONENT_SWIZZLE_ONE;
    case RenderSwizzle::R: return VK_COMPONENT_SWIZZLE_R;
    case RenderSwizzle::G: return VK_COMPONENT_SWIZZLE_G;
    case RenderSwizzle::B: return VK_COMPONENT_SWIZZLE_B;
    case RenderSwizzle::A: return VK_COMPONENT_SWIZZLE_A;
    // Identity keeps each channel in its own place, so an unlisted value leaves the component
    // unswizzled.
    default: return VK_COMPONENT_SWIZZLE_IDENTITY;
    }
}

// Picks the view type from the dimension and the number of layers the view covers, not the number
// the texture has. A 2D view of one layer out of eight is a plain 2D view, while one of three
// layers is a 2D array. For cubes six layers make one cube, and twelve make a cube array. 3D
// ignores the count, as Vulkan has no arrays of 3D images.
VkImageViewType viewTypeFor(RenderTextureViewDimension dimension, uint32_t layerCount) {
    switch (dimension) {
    case RenderTextureViewDimension::TEXTURE_1D:
        return layerCount > 1 ? VK_IMAGE_VIEW_TYPE_1D_ARRAY : VK_IMAGE_VIEW_TYPE_1D;
    case RenderTextureViewDimension::TEXTURE_3D:
        return VK_IMAGE_VIEW_TYPE_3D;
    case RenderTextureViewDimension::TEXTURE_CUBE:
        return layerCount > 6 ? VK_IMAGE_VIEW_TYPE_CUBE_ARRAY : VK_IMAGE_VIEW_TYPE_CUBE;
    default:
        return layerCount > 1 ? VK_IMAGE_VIEW_TYPE_2D_ARRAY : VK_IMAGE_VIEW_TYPE_2D;
    }
}

// Gives the default view dimension of a texture. It never yields a cube, so a cube view exists
// only when createTextureView is asked for one explicitly.
RenderTextureViewDimension viewDimensionOf(RenderTextureDimension dimension) {
    switch (dimension) {
    case RenderTextureDimension::TEXTURE_1D: return RenderTextureViewDimension::TEXTURE_1D;
    case RenderTextureDimension::TEXTURE_3D: return RenderTextureViewDimension::TEXTURE_3D;
    default: return RenderTextureViewDimension::TEXTURE_2D;
    }
}

// Sampled and storage views see one aspect: depth for depth-stencil formats.
VkImageAspectFlags viewAspectOf(RenderFormat format) {
    return isDepthFormat(format) ? VK_IMAGE_ASPECT_DEPTH_BIT : VK_IMAGE_ASPECT_COLOR_BIT;
}

// Shared by the default view of a texture and by createTextureView. The counts must already be
// resolved and at least 1. The default component mapping is all zeros, which in Vulkan means
// identity for each channel. Failure goes to fatalAllocationFailure, with size 0 because a view
// has no byte size to report.
VkImageView createImageView(VulkanDevice* device, VkImage image, VkImageViewType type, VkFormat format,
                            VkImageAspectFlags aspect, uint32_t baseMip, uint32_t mipCount, uint32_t baseLayer,
                            uint32_t layerCount, VkComponentMapping components = {}) {
    VkImageViewCreateInfo createInfo = {VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO};
    createInfo.image = image;
    createInfo.viewType = type;
    createInfo.format = format;
    createInfo.components = components;
    createInfo.subresourceRange = {aspect, baseMip, mipCount, baseLayer, layerCount};
    VkImageView view = VK_NULL_HANDLE;
    VkResult result = vkCreateImageView(device->vk, &createInfo, nullptr, &view);
    if (result != VK_SUCCESS) {
        fatalAllocationFailure("texture view", 0, result);
    }
    return view;
}

} // namespace

// Buffers

std::unique_ptr<RenderBuffer> VulkanDevice::createBuffer(const RenderBufferDesc& desc) {
    // A null pool means the memory request is not tied to any pool, which also lets the buffer ask
    // for a dedicated allocation.
    return std::make_unique<VulkanBuffer>(this, nullptr, desc);
}

// Creates the buffer handle, asks what memory it needs, allocates that and binds it. The order is
// fixed, since the requirements can only be queried from an existing handle. Failures go to
// fatalAllocationFailure rather than back to the caller.
VulkanBuffer::VulkanBuffer(VulkanDevice* device, GpuMemoryPool* pool, const RenderBufferDesc& desc)
    : desc(desc), device(device) {
    // The parameter desc hides the member of the same name, so the default is written through
    // this->desc. The memory request below must read the heap type from the member too, or it
    // would see UNKNOWN.
    if (this->desc.heapType == RenderHeapType::UNKNOWN) {
        this->desc.heapType = RenderHeapType::DEFAULT;
    }
    VkBufferCreateInfo createInfo = {VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO};
    // Vulkan forbids buffers of size zero, so an empty request creates a one-byte buffer while the
    // stored desc still says 0.
    createInfo.size = std::max<uint64_t>(desc.size, 1);
    createInfo.usage = toVkBufferUsage(desc.flags);
    applySharing(device, createInfo.sharingMode, createInfo.queueFamilyIndexCount, createInfo.pQueueFamilyIndices);
    VkResult result = vkCreateBuffer(device->vk, &createInfo, nullptr, &vk);
    if (result != VK_SUCCESS) {
        fatalAllocationFailure("buffer", desc.size, result);
    }

    VkMemoryDedicatedRequirements dedicated = {VK_STRUCTURE_TYPE_MEMORY_DEDICATED_REQUIREMENTS};
    VkMemoryRequirements2 requirements = {VK_STRUCTURE_TYPE_MEMORY_REQUIREMENTS_2};
    // Chaining this struct makes the query also report whether the driver prefers or requires the
    // resource to have a memory block of its own.
    requirements.pNext = &dedicated;
    VkBufferMemoryRequirementsInfo2 requirementsInfo = {VK_STRUCTURE_TYPE_BUFFER_MEMORY_REQUIREMENTS_INFO_2};
    requirementsInfo.buffer = vk;
    vkGetBufferMemoryRequirements2(device->vk, &requirementsInfo, &requirements);

    GpuMemoryRequest request;
    request.requirements = requirements.memoryRequirements;
    request.heapType = this->desc.heapType;
    // A buffer placed in a pool never asks for a dedicated allocation, because its memory is meant
    // to come from that pool.
    request.dedicated = pool == nullptr && (dedicated.prefersDedicatedAllocation || dedicated.requiresDedicatedAllocation);
    request.dedicatedBuffer = vk;
    result = device->allocator->allocate(request, pool, allocation);
    if (result != VK_SUCCESS) {
        fatalAllocationFailure(pool != nullptr ? "buffer from a pool" : "buffer", desc.size, result);
    }
    // The offset matters because an allocation may be a part of a larger memory block.
    result = vkBindBufferMemory(device->vk, vk, allocation.memory, allocation.offset);
    if (result != VK_SUCCESS) {
        fatalAllocationFailure("buffer", desc.size, result);
    }
}

// The buffer goes first and its memory second, so the range is not handed back to the allocator
// while a live buffer is still bound to it.
VulkanBuffer::~VulkanBuffer() {
    vkDestroyBuffer(device->vk, vk, nullptr);
    device->allocator->free(allocation);
}

// Returns the pointer held by the allocation, so mapping repeatedly costs nothing and yields the
// same address. When the memory is not mapped, it logs and returns null, which callers must check.
// Both parameters are ignored.
void* VulkanBuffer::map(uint32_t, const RenderRange*) {
    if (allocation.mapped == nullptr) {
        ORVANE_VK_LOG("map: only upload and read-back buffers can be mapped.\n");
    }
    // Host-visible memory here is coherent and stays mapped, so neither the
    // read range nor the written range needs any work.
    return allocation.mapped;
}

void VulkanBuffer::unmap(uint32_t, const RenderRange*) {}

std::unique_ptr<RenderBufferFormattedView> VulkanBuffer::createBufferFormattedView(RenderFormat format) {
    // The same flag made toVkBufferUsage add the texel buffer usage, without which Vulkan does not
    // allow a view on the buffer.
    if ((desc.flags & RenderBufferFlag::FORMATTED) == 0) {
        ORVANE_VK_LOG("createBufferFormattedView: the buffer was not created with the formatted usage.\n");
        return nullptr;
    }
    const VkFormat vkFormat = toVk(format);
    if (vkFormat == VK_FORMAT_UNDEFINED) {
        ORVANE_VK_LOG("createBufferFormattedView: format %u has no Vulkan equivalent.\n", static_cast<uint32_t>(format));
        return nullptr;
    }
    VkBufferViewCreateInfo createInfo = {VK_STRUCTURE_TYPE_BUFFER_VIEW_CREATE_INFO};
    createInfo.buffer = vk;
    createInfo.format = vkFormat;
    createInfo.offset = 0;
    // The view spans the buffer from offset 0 to its end; callers cannot choose a smaller range.
    createInfo.range = VK_WHOLE_SIZE;
    auto view = std::make_unique<VulkanBufferFormattedView>();
    // The destructor of the view destroys the handle through this pointer, so the device has to
    // outlive the view.
    view->device = device;
    VkResult result = vkCreateBufferView(device->vk, &createInfo, nullptr, &view->vk);
    if (result != VK_SUCCESS) {
        fatalAllocationFailure("buffer view", desc.size, result);
    }
    return view;
}

VulkanBufferFormattedView::~VulkanBufferFormattedView() { vkDestroyBufferView(device->vk, vk, nullptr); }

// Textures

std::unique_ptr<RenderTexture> VulkanDevice::createTexture(const RenderTextureDesc& desc) {
    // Requests that cannot be met are logged and answered with null, here and in the checks below.
    // Failures after the support checks go to fatalAllocationFailure instead.
    if (desc.format == RenderFormat::UNKNOWN) {
        ORVANE_VK_LOG("createTexture: format 0 (unknown) is refused.\n");
        return nullptr;
    }
    const VkFormat format = toVk(desc.format);
    if (format == VK_FORMAT_UNDEFINED) {
        ORVANE_VK_LOG("createTexture: format %u has no Vulkan equivalent.\n", static_cast<uint32_t>(desc.format));
        return nullptr;
    }
    // Only the width is mandatory. A height or depth of 0 is raised to 1 further down, so a 1D
    // texture can leave both unset.
    if (desc.width == 0) {
        ORVANE_VK_LOG("createTexture: a texture needs a width.\n");
        return nullptr;
    }

    VkFormatProperties formatProperties;
    vkGetPhysicalDeviceFormatProperties(physicalDevice, format, &formatProperties);
    // The optimal-tiling features are the ones that count, because the image is created with
    // VK_IMAGE_TILING_OPTIMAL.
    const VkFormatFeatureFlags features = formatProperties.optimalTilingFeatures;
    // Transfer and sampled usage are added whenever the format allows them and dropped silently
    // otherwise. Usages the caller asked for by flag are handled by the table below, where a
    // missing feature refuses the texture.
    VkImageUsageFlags usage = 0;
    if (features & VK_FORMAT_FEATURE_TRANSFER_SRC_BIT) usage |= VK_IMAGE_USAGE_TRANSFER_SRC_BIT;
    if (features & VK_FORMAT_FEATURE_TRANSFER_DST_BIT) usage |= VK_IMAGE_USAGE_TRANSFER_DST_BIT;
    if (features & VK_FORMAT_FEATURE_SAMPLED_IMAGE_BIT) usage |= VK_IMAGE_USAGE_SAMPLED_BIT;
    struct Need {
        RenderTextureFlags flag;
        VkFormatFeatureFlags feature;
        VkImageUsageFlags usage;
        const char* what;
    };
    // Each row ties a request flag to the format feature it depends on and the usage it turns on.
    // The last row combines two flags, so either of them is enough to ask for storage usage.
    const Need needs[] = {
        {RenderTextureFlag::RENDER_TARGET, VK_FORMAT_FEATURE_COLOR_ATTACHMENT_BIT, VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT, "render target"},
        {RenderTextureFlag::DEPTH_TARGET, VK_FORMAT_FEATURE_DEPTH_STENCIL_ATTACHMENT_BIT, VK_IMAGE_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT, "depth target"},
        {RenderTextureFlag::STORAGE | RenderTextureFlag::UNORDERED_ACCESS, VK_FORMAT_FEATURE_STORAGE_IMAGE_BIT, VK_IMAGE_USAGE_STORAGE_BIT, "storage texture"},
    };
    for (const Need& need : needs) {
        if (desc.flags & need.flag) {
            if ((features & need.feature) == 0) {
                ORVANE_VK_LOG("createTexture: format %u cannot be a %s on this device.\n",
                              static_cast<uint32_t>(desc.format), need.what);
                return nullptr;
            }
            usage |= need.usage;
        }
    }

    // Returning null after this point destroys a partly filled texture, so the destructor has to
    // cope with an image and view that were never created.
    auto texture = std::make_unique<VulkanTexture>(this);
    texture->desc = desc;
    texture->desc.optimizedClearValue = nullptr;  // the pointer is the caller's
    texture->imageFormat = format;
    texture->aspect = aspectOf(desc.format);

    VkImageCreateInfo createInfo = {VK_STRUCTURE_TYPE_IMAGE_CREATE_INFO};
    switch (desc.dimension) {
    case RenderTextureDimension::TEXTURE_1D: createInfo.imageType = VK_IMAGE_TYPE_1D; break;
    case RenderTextureDimension::TEXTURE_3D: createInfo.imageType = VK_IMAGE_TYPE_3D; break;
    default: createInfo.imageType = VK_IMAGE_TYPE_2D; break;
    }
    createInfo.format = format;
    createInfo.extent = {desc.width, std::max(desc.height, 1u), std::max(desc.depth, 1u)};
    createInfo.mipLevels = std::max(desc.mipLevels, 1u);
    createInfo.arrayLayers = std::max(desc.arraySize, 1u);
    createInfo.samples = toSampleCount(desc.multisampling.sampleCount);
    createInfo.tiling = VK_IMAGE_TILING_OPTIMAL;
    createInfo.usage = usage;
    createInfo.initialLayout = VK_IMAGE_LAYOUT_UNDEFINED;
    // A typeless format is meant to be viewed through other formats, and Vulkan permits a view
    // format that differs from the image format only with this flag.
    if (isTypeless(desc.format)) {
        createInfo.flags |= VK_IMAGE_CREATE_MUTABLE_FORMAT_BIT;
    }
    // Cube views need this flag at creation, and Vulkan accepts it only for square, single-sampled
    // 2D images with at least six layers. It is set whenever the shape fits: 512x512 with 6 layers
    // gets it, 512x256 does not.
    if (createInfo.imageType == VK_IMAGE_TYPE_2D && createInfo.arrayLayers >= 6 && createInfo.extent.width == createInfo.extent.height &&
        createInfo.samples == VK_SAMPLE_COUNT_1_BIT) {
        createInfo.flags |= VK_IMAGE_CREATE_CUBE_COMPATIBLE_BIT;
    }
    applySharing(this, createInfo.sharingMode, createInfo.queueFamilyIndexCount, createInfo.pQueueFamilyIndices);
    // The raised values are stored back because createTextureView checks and counts against desc.
    // With mipLevels given as 0, the stored 1 lets mip slice 0 pass the range test there.
    texture->desc.height = createInfo.extent.height;
    texture->desc.depth = createInfo.extent.depth;
    texture->desc.mipLevels = createInfo.mipLevels;
    texture->desc.arraySize = createInfo.arrayLayers;

    VkImageFormatProperties imageProperties;
    // Asks about the exact combination of type, tiling, usage and flags, so all of them must be
    // final by now. The limits are read only when the query succeeds, since the test below stops
    // at the first true condition.
    VkResult result = vkGetPhysicalDeviceImageFormatProperties(physicalDevice, format, createInfo.imageType,
                                                               createInfo.tiling, usage, createInfo.flags, &imageProperties);
    if (result != VK_SUCCESS || createInfo.extent.width > imageProperties.maxExtent.width ||
        createInfo.extent.height > imageProperties.maxExtent.height ||
        createInfo.extent.depth > imageProperties.maxExtent.depth || createInfo.mipLevels > imageProperties.maxMipLevels ||
        createInfo.arrayLayers > imageProperties.maxArrayLayers || (imageProperties.sampleCounts & createInfo.samples) == 0) {
        ORVANE_VK_LOG("createTexture: the device does not support a %ux%ux%u texture of format %u with %u mips, %u layers "
                      "and %u samples.\n",
                      createInfo.extent.width, createInfo.extent.height, createInfo.extent.depth,
                      static_cast<uint32_t>(desc.format), createInfo.mipLevels, createInfo.arrayLayers,
                      static_cast<uint32_t>(createInfo.samples));
        return nullptr;
    }

    // In this method the bare vk is the device handle, while texture->vk is the image.
    result = vkCreateImage(vk, &createInfo, nullptr, &texture->vk);
    if (result != VK_SUCCESS) {
        fatalAllocationFailure("texture", uint64_t(desc.width) * desc.height, result);
    }

    VkMemoryDedicatedRequirements dedicated = {VK_STRUCTURE_TYPE_MEMORY_DEDICATED_REQUIREMENTS};
    VkMemoryRequirements2 requirements = {VK_STRUCTURE_TYPE_MEMORY_REQUIREMENTS_2};
    requirements.pNext = &dedicated;
    VkImageMemoryRequirementsInfo2 requirementsInfo = {VK_STRUCTURE_TYPE_IMAGE_MEMORY_REQUIREMENTS_INFO_2};
    requirementsInfo.image = texture->vk;
    vkGetImageMemoryRequirements2(vk, &requirementsInfo, &requirements);

    GpuMemoryRequest request;
    request.requirements = requirements.memoryRequirements;
    request.heapType = RenderHeapType::DEFAULT;
    request.image = true;
    // The caller can force a dedicated allocation through desc.committed; otherwise the driver's
    // answer decides.
    request.dedicated = desc.committed || dedicated.prefersDedicatedAllocation || dedicated.requiresDedicatedAllocation;
    request.dedicatedImage = texture->vk;
    result = allocator->allocate(request, nullptr, texture->allocation);
    if (result != VK_SUCCESS) {
        fatalAllocationFailure("texture", requirements.memoryRequirements.size, result);
    }
    result = vkBindImageMemory(vk, texture->vk, texture->allocation.memory, texture->allocation.offset);
    if (result != VK_SUCCESS) {
        fatalAllocationFailure("texture", requirements.memoryRequirements.size, result);
    }

    // Vulkan needs a view-compatible usage for any image view, and this default view serves
    // sampling and storage. A texture with neither usage gets no default view. The view covers all
    // mips and layers, and six layers appear as a 2D array, not as a cube.
    if (usage & (VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_STORAGE_BIT)) {
        texture->imageView = createImageView(this, texture->vk,
                                             viewTypeFor(viewDimensionOf(desc.dimension), createInfo.arrayLayers), format,
                                             viewAspectOf(desc.format), 0, createInfo.mipLevels, 0, createInfo.arrayLayers);
    }
    return texture;
}

// The view is destroyed before the image it refers to, and the image before its memory. When
// ownsImage is false, the image and memory are left alone, yet the view is still destroyed because
// it belongs to this object.
VulkanTexture::~VulkanTexture() {
    if (imageView != VK_NULL_HANDLE) {
        vkDestroyImageView(device->vk, imageView, nullptr);
    }
    if (ownsImage && vk != VK_NULL_HANDLE) {
        vkDestroyImage(device->vk, vk, nullptr);
        device->allocator->free(allocation);
    }
}

void VulkanTexture::setName(const std::string& newName) {
    name = newName;
    device->setObjectName(VK_OBJECT_TYPE_IMAGE, reinterpret_cast<uint64_t>(vk), name.c_str());
}

std::unique_ptr<RenderTextureView> VulkanTexture::createTextureView(const RenderTextureViewDesc& viewDesc) {
    // An unset view format inherits the format of the texture.
    const RenderFormat viewFormat = viewDesc.format == RenderFormat::UNKNOWN ? desc.format : viewDesc.format;
    const VkFormat format = toVk(viewFormat);
    if (format == VK_FORMAT_UNDEFINED) {
        ORVANE_VK_LOG("createTextureView: format %u has no Vulkan equivalent.\n", static_cast<uint32_t>(viewFormat));
        return nullptr;
    }
    // Besides refusing bad ranges, this keeps the unsigned subtractions below from wrapping
    // around, so it must come before them.
    if (viewDesc.mipSlice >= desc.mipLevels || viewDesc.arrayIndex >= desc.arraySize) {
        ORVANE_VK_LOG("createTextureView: mip %u / layer %u is outside the texture (%u mips, %u layers).\n",
                      viewDesc.mipSlice, viewDesc.arrayIndex, desc.mipLevels, desc.arraySize);
        return nullptr;
    }
    // The count is cut to what remains after the first mip. With 10 mips and mipSlice 3, All gives
    // 7, a request for 20 also gives 7, and a request for 2 stays 2. Layers work the same way.
    const uint32_t mipCount = viewDesc.mipLevels == RenderTextureViewDesc::All
                                  ? desc.mipLevels - viewDesc.mipSlice
                                  : std::min(viewDesc.mipLevels, desc.mipLevels - viewDesc.mipSlice);
    const uint32_t layerCount = viewDesc.arraySize == RenderTextureViewDesc::All
                                    ? desc.arraySize - viewDesc.arrayIndex
                                    : std::min(viewDesc.arraySize, desc.arraySize - viewDesc.arrayIndex);
    const RenderTextureViewDimension dimension =
        viewDesc.dimension == RenderTextureViewDimension::UNKNOWN ? viewDimensionOf(desc.dimension) : viewDesc.dimension;
    const VkComponentMapping components = {toVk(viewDesc.componentMapping.r), toVk(viewDesc.componentMapping.g),
                                           toVk(viewDesc.componentMapping.b), toVk(viewDesc.componentMapping.a)};
    auto view = std::make_unique<VulkanTextureView>();
    view->device = device;
    // The view type follows the clamped layer count, so asking for more layers than exist can turn
    // an array view into a single-layer one. The aspect comes from the texture's own format, not
    // the view's. An explicit request for 0 mips or layers is raised to 1, as Vulkan does not
    // accept an empty range.
    view->vk = createImageView(device, vk, viewTypeFor(dimension, layerCount), format, viewAspectOf(desc.format),
                               viewDesc.mipSlice, std::max(mipCount, 1u), viewDesc.arrayIndex,
                               std::max(layerCount, 1u), components);
    return view;
}

// Only the view is released here; the image stays with its texture, which must outlive the view
// for it to remain usable.
VulkanTextureView::~VulkanTextureView() { vkDestroyImageView(device->vk, vk, nullptr); }

} // namespace orvane
