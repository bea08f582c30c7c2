// Device creation, capabilities and the small factories.
#include "vulkan_internal.h"

#include <cstring>

namespace orvane {

using namespace vk_internal;

namespace {

// Compares whole names, case included, so a longer name that merely starts with the wanted one
// does not match. An empty list gives false, so an extension is simply treated as absent.
bool hasExtension(const std::vector<VkExtensionProperties>& extensions, const char* name) {
    for (const VkExtensionProperties& extension : extensions) {
        if (std::strcmp(extension.extensionName, name) == 0) {
            return true;
        }
    }
    return false;
}

// Features used when the device has them; none is required.
void pickCoreFeatures(const VkPhysicalDeviceFeatures& supported, VkPhysicalDeviceFeatures& enabled) {
// Copies the support bit instead of writing VK_TRUE, because vkCreateDevice fails when asked for a
// feature the device lacks. The constructor passes its enabledFeatures member here, and
// createSampler and the capabilities read that member later, so a feature missing from this list
// counts as off even on hardware that has it.
#define ORVANE_ENABLE(name) enabled.name = supported.name
    ORVANE_ENABLE(samplerAnisotropy);
    ORVANE_ENABLE(dualSrcBlend);
    ORVANE_ENABLE(independentBlend);
    ORVANE_ENABLE(depthClamp);
    ORVANE_ENABLE(depthBiasClamp);
    ORVANE_ENABLE(fillModeNonSolid);
    ORVANE_ENABLE(geometryShader);
    ORVANE_ENABLE(logicOp);
    ORVANE_ENABLE(imageCubeArray);
    ORVANE_ENABLE(sampleRateShading);
    ORVANE_ENABLE(textureCompressionBC);
    ORVANE_ENABLE(fragmentStoresAndAtomics);
    ORVANE_ENABLE(vertexPipelineStoresAndAtomics);
    ORVANE_ENABLE(shaderStorageImageReadWithoutFormat);
    ORVANE_ENABLE(shaderStorageImageWriteWithoutFormat);
    ORVANE_ENABLE(shaderStorageImageExtendedFormats);
    ORVANE_ENABLE(shaderInt64);
    ORVANE_ENABLE(shaderInt16);
    ORVANE_ENABLE(shaderFloat64);
    ORVANE_ENABLE(shaderClipDistance);
    ORVANE_ENABLE(multiDrawIndirect);
    ORVANE_ENABLE(drawIndirectFirstInstance);
#undef ORVANE_ENABLE
}

} // namespace

// Runs in a fixed order: choose queue families, collect extensions, query features, create the
// device, then fetch queues and fill in the capabilities. It reports failure without throwing: it
// logs and returns early, which leaves queues, allocator and most capabilities unset, so the
// object is usable only when vk holds a device.
VulkanDevice::VulkanDevice(VulkanInterface* renderInterface, VkPhysicalDevice physicalDevice)
    : physicalDevice(physicalDevice), renderInterface(renderInterface) {
    // Filled first because everything after depends on it: the failure logs print deviceName, and
    // the limits feed the capabilities, boundlessRangeLimit, createSampler and the tick conversion
    // in queryResults.
    vkGetPhysicalDeviceProperties(physicalDevice, &physicalDeviceProperties);

    // Queue families: graphics (with compute) for direct lists; a compute-only
    // family for compute lists and a transfer-only family with texel-exact
    // granularity for copy lists when the device has them.
    uint32_t familyCount = 0;
    // The first call, with a null array, only returns the count; the second fills the array sized
    // from it. The extension query below works the same way.
    vkGetPhysicalDeviceQueueFamilyProperties(physicalDevice, &familyCount, nullptr);
    std::vector<VkQueueFamilyProperties> families(familyCount);
    vkGetPhysicalDeviceQueueFamilyProperties(physicalDevice, &familyCount, families.data());
    uint32_t graphicsFamily = UINT32_MAX, computeFamily = UINT32_MAX, copyFamily = UINT32_MAX;
    // The first matching family wins in each class. For example, with family 0 graphics+compute,
    // family 1 transfer-only with granularity 1x1x1 and family 2 compute without graphics, the
    // result is graphics 0, copy 1 and compute 2. A transfer-only family with granularity 16x16x8
    // is passed over, because copies of arbitrary texel rectangles would break its alignment rule.
    for (uint32_t i = 0; i < familyCount; i++) {
        const VkQueueFlags flags = families[i].queueFlags;
        const bool graphics = (flags & VK_QUEUE_GRAPHICS_BIT) != 0;
        const bool compute = (flags & VK_QUEUE_COMPUTE_BIT) != 0;
        const VkExtent3D granularity = families[i].minImageTransferGranularity;
        if (graphics && compute && graphicsFamily == UINT32_MAX) {
            graphicsFamily = i;
        } else if (!graphics && compute && computeFamily == UINT32_MAX) {
            computeFamily = i;
        } else if (!graphics && !compute && (flags & VK_QUEUE_TRANSFER_BIT) && copyFamily == UINT32_MAX &&
                   granularity.width == 1 && granularity.height == 1 && granularity.depth == 1) {
            copyFamily = i;
        }
    }
    // Without a dedicated family the work goes to the graphics family. This is valid for copies
    // too, since Vulkan lets a graphics or compute family do transfers even if it does not report
    // the transfer bit.
    if (computeFamily == UINT32_MAX) computeFamily = graphicsFamily;
    if (copyFamily == UINT32_MAX) copyFamily = graphicsFamily;
    // The array is indexed by the numeric value of RenderCommandListType. Slot 0 is filled only so
    // that it holds a real family; createCommandQueue rejects type 0.
    queueFamilyIndices[0] = graphicsFamily;
    queueFamilyIndices[static_cast<uint32_t>(RenderCommandListType::DIRECT)] = graphicsFamily;
    queueFamilyIndices[static_cast<uint32_t>(RenderCommandListType::COMPUTE)] = computeFamily;
    queueFamilyIndices[static_cast<uint32_t>(RenderCommandListType::COPY)] = copyFamily;

    std::vector<uint32_t> usedFamilies = {graphicsFamily};
    // Vulkan wants each family to appear once in the queue create infos, so fallbacks must be
    // merged. With graphics 0, compute falling back to 0 and copy 1, the list becomes {0, 1}. The
    // graphics family stays first.
    for (uint32_t family : {computeFamily, copyFamily}) {
        if (std::find(usedFamilies.begin(), usedFamilies.end(), family) == usedFamilies.end()) {
            usedFamilies.push_back(family);
        }
    }
    usedQueueFamilies = usedFamilies;
    const float priority = 1.0f;
    std::vector<VkDeviceQueueCreateInfo> queueInfos;
    for (uint32_t family : usedFamilies) {
        VkDeviceQueueCreateInfo queueInfo = {VK_STRUCTURE_TYPE_DEVICE_QUEUE_CREATE_INFO};
        queueInfo.queueFamilyIndex = family;
        queueInfo.queueCount = 1;
        // Only the address is stored, so priority has to live until vkCreateDevice has run. It is
        // declared outside the loop for that reason, and one float is enough because each family
        // gets a single queue.
        queueInfo.pQueuePriorities = &priority;
        queueInfos.push_back(queueInfo);
    }

    uint32_t extensionCount = 0;
    vkEnumerateDeviceExtensionProperties(physicalDevice, nullptr, &extensionCount, nullptr);
    std::vector<VkExtensionProperties> available(extensionCount);
    vkEnumerateDeviceExtensionProperties(physicalDevice, nullptr, &extensionCount, available.data());
    std::vector<const char*> extensions;
    // Adds the name to the list passed to vkCreateDevice and also reports whether it did, so a
    // capability can be set in the same expression. The list keeps bare pointers; the names given
    // here are string literals, which outlive the call.
    auto enableIfPresent = [&](const char* name) {
        if (hasExtension(available, name)) {
            extensions.push_back(name);
            return true;
        }
        return false;
    };
    capabilities.sampleLocations = enableIfPresent(VK_EXT_SAMPLE_LOCATIONS_EXTENSION_NAME);
    // Presentation extensions need the instance's surface extensions.
    const bool swapChains = renderInterface->surfaces && enableIfPresent(VK_KHR_SWAPCHAIN_EXTENSION_NAME);
    // The && order matters: without swap chains the right side is not evaluated, so the timing
    // extension, which depends on the swapchain one, is not enabled by itself.
    capabilities.displayTiming = swapChains && enableIfPresent(VK_GOOGLE_DISPLAY_TIMING_EXTENSION_NAME);
    // Only tests for the two extensions and does not enable them yet. An extension can be listed
    // while its feature bit is off, so enabling waits until the feature query below has answered.
    const bool presentIdAvailable = swapChains && hasExtension(available, VK_KHR_PRESENT_ID_EXTENSION_NAME) &&
                                    hasExtension(available, VK_KHR_PRESENT_WAIT_EXTENSION_NAME);

    // Supported features.
    VkPhysicalDevicePresentWaitFeaturesKHR presentWaitSupported = {VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_PRESENT_WAIT_FEATURES_KHR};
    VkPhysicalDevicePresentIdFeaturesKHR presentIdSupported = {VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_PRESENT_ID_FEATURES_KHR};
    VkPhysicalDeviceVulkan12Features supported12 = {VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_VULKAN_1_2_FEATURES};
    VkPhysicalDeviceFeatures2 supported = {VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_FEATURES_2};
    // vkGetPhysicalDeviceFeatures2 fills every structure linked through pNext. The two present
    // structures are linked only when their extensions exist, since a device without them does not
    // know these structures; unlinked, their bits stay zero.
    supported.pNext = &supported12;
    if (presentIdAvailable) {
        supported12.pNext = &presentIdSupported;
        presentIdSupported.pNext = &presentWaitSupported;
    }
    vkGetPhysicalDeviceFeatures2(physicalDevice, &supported);

    // Timeline semaphores are the one feature this backend insists on, because createCommandFence
    // builds every fence on one. Returning here happens before vkCreateDevice, so no device exists
    // to be released.
    if (!supported12.timelineSemaphore) {
        ORVANE_VK_LOG("The Vulkan device \"%s\" lacks timeline semaphores.\n", physicalDeviceProperties.deviceName);
        return;
    }

    // Enabled features.
    pickCoreFeatures(supported.features, enabledFeatures);
    VkPhysicalDeviceVulkan12Features enabled12 = {VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_VULKAN_1_2_FEATURES};
    enabled12.timelineSemaphore = VK_TRUE;
    // These bits are copied as supported, so a missing one stays off and does not make device
    // creation fail. Some of them come back below as capabilities or as the hostQueryReset member.
    enabled12.hostQueryReset = supported12.hostQueryReset;
    enabled12.samplerMirrorClampToEdge = supported12.samplerMirrorClampToEdge;
    enabled12.scalarBlockLayout = supported12.scalarBlockLayout;
    enabled12.shaderFloat16 = supported12.shaderFloat16;
    enabled12.storageBuffer8BitAccess = supported12.storageBuffer8BitAccess;
    enabled12.uniformAndStorageBuffer8BitAccess = supported12.uniformAndStorageBuffer8BitAccess;
    enabled12.shaderInt8 = supported12.shaderInt8;
    // All three bits are needed together: arrays of unbounded size, slots left unwritten, and
    // indexes that differ between invocations. If one is missing none is enabled, and
    // capabilities.descriptorIndexing becomes false, so callers never meet half of the feature
    // set.
    const bool descriptorIndexing = supported12.runtimeDescriptorArray && supported12.descriptorBindingPartiallyBound &&
                                    supported12.shaderSampledImageArrayNonUniformIndexing;
    if (descriptorIndexing) {
        enabled12.descriptorIndexing = supported12.descriptorIndexing;
        enabled12.runtimeDescriptorArray = VK_TRUE;
        enabled12.descriptorBindingPartiallyBound = VK_TRUE;
        enabled12.shaderSampledImageArrayNonUniformIndexing = VK_TRUE;
    }

    // Declared outside the if below because enabled12 may point to them until vkCreateDevice has
    // read the chain; inside the block they would be gone by then.
    VkPhysicalDevicePresentIdFeaturesKHR enabledPresentId = {VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_PRESENT_ID_FEATURES_KHR};
    VkPhysicalDevicePresentWaitFeaturesKHR enabledPresentWait = {VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_PRESENT_WAIT_FEATURES_KHR};
    // Present wait works on the ids that present id attaches, so the pair is enabled together or
    // not at all. The chain then runs enabled, enabled12, enabledPresentId, enabledPresentWait.
    if (presentIdAvailable && presentIdSupported.presentId && presentWaitSupported.presentWait) {
        extensions.push_back(VK_KHR_PRESENT_ID_EXTENSION_NAME);
        extensions.push_back(VK_KHR_PRESENT_WAIT_EXTENSION_NAME);
        enabledPresentId.presentId = VK_TRUE;
        enabledPresentWait.presentWait = VK_TRUE;
        enabled12.pNext = &enabledPresentId;
        enabledPresentId.pNext = &enabledPresentWait;
        capabilities.presentWait = true;
    }

    VkPhysicalDeviceFeatures2 enabled = {VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_FEATURES_2};
    enabled.features = enabledFeatures;
    enabled.pNext = &enabled12;

    VkDeviceCreateInfo createInfo = {VK_STRUCTURE_TYPE_DEVICE_CREATE_INFO};
    // The core features travel in the pNext chain inside VkPhysicalDeviceFeatures2. Vulkan then
    // requires pEnabledFeatures to be null, which the zero initialization of createInfo ensures;
    // setting both would be invalid.
    createInfo.pNext = &enabled;
    createInfo.queueCreateInfoCount = static_cast<uint32_t>(queueInfos.size());
    createInfo.pQueueCreateInfos = queueInfos.data();
    createInfo.enabledExtensionCount = static_cast<uint32_t>(extensions.size());
    createInfo.ppEnabledExtensionNames = extensions.data();
    VkResult result = vkCreateDevice(physicalDevice, &createInfo, nullptr, &vk);
    if (result != VK_SUCCESS) {
        ORVANE_VK_LOG("vkCreateDevice failed for \"%s\" (%s).\n", physicalDeviceProperties.deviceName, resultName(result));
        // The destructor uses this handle to decide whether there is anything to destroy, so it is
        // put back to null in case the failed call left something in it.
        vk = VK_NULL_HANDLE;
        return;
    }

    // Makes one VulkanQueue per distinct family, not per command list type. Command queues of
    // different types can therefore share one VulkanQueue when their types fell back to the same
    // family. Index 0 is the only valid one, as queueCount was 1.
    for (uint32_t family : usedFamilies) {
        auto queue = std::make_unique<VulkanQueue>();
        queue->familyIndex = family;
        vkGetDeviceQueue(vk, family, 0, &queue->vk);
        queues.push_back(std::move(queue));
    }

    // Has to follow vkCreateDevice, as it takes the finished handle; the destructor releases it
    // before the device in turn.
    allocator = std::make_unique<GpuMemoryAllocator>(physicalDevice, vk);

    // Remembered for createQueryPool, which may call vkResetQueryPool from the host only if this
    // feature was enabled.
    hostQueryReset = enabled12.hostQueryReset;
    capabilities.descriptorIndexing = descriptorIndexing;
    capabilities.scalarBlockLayout = enabled12.scalarBlockLayout;
    capabilities.samplerMirrorClampToEdge = enabled12.samplerMirrorClampToEdge;
    capabilities.resolveTextureRegion = true;
    capabilities.dualSourceBlending = enabledFeatures.dualSrcBlend;
    // Judged by the graphics family alone. Zero valid bits means that the family's queues cannot
    // write timestamps, and a period of zero would turn every result into 0 in queryResults.
    capabilities.timestamps = families[graphicsFamily].timestampValidBits > 0 &&
                              physicalDeviceProperties.limits.timestampPeriod > 0.0f;
    capabilities.maxTextureSize = physicalDeviceProperties.limits.maxImageDimension2D;
    capabilities.maxPushConstantsSize = physicalDeviceProperties.limits.maxPushConstantsSize;
    // Computed for a set that holds nothing but the texture range. A set with other descriptors of
    // the class gets less: with 10 of them, boundlessRangeLimit returns 5 fewer.
    capabilities.boundlessTextureCount = boundlessRangeLimit(RenderDescriptorRangeType::TEXTURE, 0);
    // Acceleration structures are not driven by this backend; raytracing,
    // raytracingStateUpdate and preferHDR stay false.

    description.name = physicalDeviceProperties.deviceName;
    description.vendor = physicalDeviceProperties.vendorID;
    description.driverVersion = physicalDeviceProperties.driverVersion;
    VkPhysicalDeviceMemoryProperties memoryProperties;
    vkGetPhysicalDeviceMemoryProperties(physicalDevice, &memoryProperties);
    // Adds up all device-local heaps, so a card with a large heap and a small host-visible
    // device-local one reports the sum. On a GPU that shares system memory, the heap flagged
    // device-local is counted as well.
    for (uint32_t i = 0; i < memoryProperties.memoryHeapCount; i++) {
        if (memoryProperties.memoryHeaps[i].flags & VK_MEMORY_HEAP_DEVICE_LOCAL_BIT) {
            description.dedicatedVideoMemory += memoryProperties.memoryHeaps[i].size;
        }
    }
}

// Waits for the GPU first, because destroying objects still in use is invalid. The allocator goes
// before the device since its memory belongs to it. Fences, semaphores, query pools, shaders and
// samplers made here keep a plain pointer to this object and use its handle in their destructors,
// so they must be destroyed earlier.
VulkanDevice::~VulkanDevice() {
    if (vk != VK_NULL_HANDLE) {
        vkDeviceWaitIdle(vk);
        allocator.reset();
        vkDestroyDevice(vk, nullptr);
    }
}

void VulkanDevice::setObjectName(VkObjectType type, uint64_t handle, const char* name) const {
    // Names are a debugging aid, so without the instance extension or its loaded entry point the
    // call does nothing and callers need no check of their own.
    if (!renderInterface->debugUtils || vkSetDebugUtilsObjectNameEXT == nullptr) {
        return;
    }
    VkDebugUtilsObjectNameInfoEXT nameInfo = {VK_STRUCTURE_TYPE_DEBUG_UTILS_OBJECT_NAME_INFO_EXT};
    nameInfo.objectType = type;
    nameInfo.objectHandle = handle;
    nameInfo.pObjectName = name;
    vkSetDebugUtilsObjectNameEXT(vk, &nameInfo);
}

// Returns a mask of the sample counts usable for the format as an optimally tiled 2D attachment.
// For example, 5 (binary 101) means 1 and 4 samples. 0 covers both a format without a Vulkan
// equivalent and one the device cannot render to.
uint32_t VulkanDevice::getSampleCountsSupported(RenderFormat format) const {
    const VkFormat vkFormat = toVk(format);
    if (vkFormat == VK_FORMAT_UNDEFINED) {
        return 0;
    }
    const bool depth = isDepthFormat(format);
    VkImageFormatProperties properties;
    VkResult result = vkGetPhysicalDeviceImageFormatProperties(
        physicalDevice, vkFormat, VK_IMAGE_TYPE_2D, VK_IMAGE_TILING_OPTIMAL,
        depth ? VK_IMAGE_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT : VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT, 0, &properties);
    if (result != VK_SUCCESS) {
        return 0;
    }
    // VkSampleCountFlags already has bit n for 2^n samples.
    return properties.sampleCounts;
}

// Gives the largest descriptor count a boundless range of this type may take, where otherCount is
// the number of other descriptors of the same class in its set. A result of 0 means that no such
// range fits or that the type has no limit listed here, as with acceleration structures.
uint32_t VulkanDevice::boundlessRangeLimit(RenderDescriptorRangeType type, uint32_t otherCount) const {
    const VkPhysicalDeviceLimits& limits = physicalDeviceProperties.limits;
    uint32_t perStage = 0, perSet = 0;
    switch (type) {
    case RenderDescriptorRangeType::TEXTURE:
    // Formatted buffers share the image limits because Vulkan counts uniform texel buffers as
    // sampled images and storage texel buffers, in the next case, as storage images.
    case RenderDescriptorRangeType::FORMATTED_BUFFER:
        perStage = limits.maxPerStageDescriptorSampledImages;
        perSet = limits.maxDescriptorSetSampledImages;
        break;
    case RenderDescriptorRangeType::READ_WRITE_TEXTURE:
    case RenderDescriptorRangeType::READ_WRITE_FORMATTED_BUFFER:
        perStage = limits.maxPerStageDescriptorStorageImages;
        perSet = limits.maxDescriptorSetStorageImages;
        break;
    case RenderDescriptorRangeType::SAMPLER:
        perStage = limits.maxPerStageDescriptorSamplers;
        perSet = limits.maxDescriptorSetSamplers;
        break;
    case RenderDescriptorRangeType::CONSTANT_BUFFER:
        perStage = limits.maxPerStageDescriptorUniformBuffers;
        perSet = limits.maxDescriptorSetUniformBuffers;
        break;
    case RenderDescriptorRangeType::STRUCTURED_BUFFER:
    case RenderDescriptorRangeType::READ_WRITE_STRUCTURED_BUFFER:
        perStage = limits.maxPerStageDescriptorStorageBuffers;
        perSet = limits.maxDescriptorSetStorageBuffers;
        break;
    default:
        return 0;
    }
    // A pipeline layout may hold the same boundless set twice (the renderer
    // binds its texture array at two set indexes) next to a few other
    // descriptors of the class: each copy gets half of what remains after
    // the set's other descriptors and a reserve for the layout's other sets
    // (the raster passes' common and framebuffer sets hold 26 resources of
    // every kind, which also count against the stage's total).
    constexpr uint32_t ReserveForOtherSets = 32;
    // The tightest of the three limits decides. With perStage and perSet at 1000000,
    // maxPerStageResources at 1000 and otherCount 8, taken is 40 and the result is (1000 - 40) / 2
    // = 480. The comparison before the subtraction matters because the values are unsigned: a
    // limit of 16 would otherwise wrap to a huge count instead of giving 0.
    const uint32_t limit = std::min({perStage, perSet, limits.maxPerStageResources});
    const uint32_t taken = otherCount + ReserveForOtherSets;
    return limit > taken ? (limit - taken) / 2 : 0;
}

// Small factories.

std::unique_ptr<RenderCommandQueue> VulkanDevice::createCommandQueue(RenderCommandListType type) {
    const uint32_t typeIndex = static_cast<uint32_t>(type);
    // Guards the array access below, as the type is used directly as an index into
    // queueFamilyIndices.
    if (typeIndex < 1 || typeIndex > 3) {
        ORVANE_VK_LOG("createCommandQueue: unknown command list type %u.\n", typeIndex);
        return nullptr;
    }
    auto commandQueue = std::make_unique<VulkanCommandQueue>();
    commandQueue->device = this;
    commandQueue->type = type;
    commandQueue->familyIndex = queueFamilyIndices[typeIndex];
    // Each family occurs once in queues, so at most one entry matches. The command queue only
    // borrows the pointer; the device keeps ownership and has to outlive it.
    for (auto& queue : queues) {
        if (queue->familyIndex == commandQueue->familyIndex) {
            commandQueue->queue = queue.get();
        }
    }
    return commandQueue;
}

std::unique_ptr<RenderCommandFence> VulkanDevice::createCommandFence() {
    // Chaining this structure makes the semaphore a timeline, a counter that the host can wait on;
    // without it Vulkan creates a binary one. The initial value is left at zero, so the counter
    // starts at 0.
    VkSemaphoreTypeCreateInfo typeInfo = {VK_STRUCTURE_TYPE_SEMAPHORE_TYPE_CREATE_INFO};
    typeInfo.semaphoreType = VK_SEMAPHORE_TYPE_TIMELINE;
    VkSemaphoreCreateInfo createInfo = {VK_STRUCTURE_TYPE_SEMAPHORE_CREATE_INFO};
    createInfo.pNext = &typeInfo;
    auto fence = std::make_unique<VulkanCommandFence>();
    fence->device = this;
    VkResult result = vkCreateSemaphore(vk, &createInfo, nullptr, &fence->vk);
    if (result != VK_SUCCESS) {
        fatalAllocationFailure("fence", 0, result);
    }
    return fence;
}

VulkanCommandFence::~VulkanCommandFence() { vkDestroySemaphore(device->vk, vk, nullptr); }

std::unique_ptr<RenderCommandSemaphore> VulkanDevice::createCommandSemaphore() {
    // With no type structure chained, this is a binary semaphore, unlike the one behind a fence.
    // It orders work between queue operations and cannot be waited on by the host.
    VkSemaphoreCreateInfo createInfo = {VK_STRUCTURE_TYPE_SEMAPHORE_CREATE_INFO};
    auto semaphore = std::make_unique<VulkanCommandSemaphore>();
    semaphore->device = this;
    VkResult result = vkCreateSemaphore(vk, &createInfo, nullptr, &semaphore->vk);
    if (result != VK_SUCCESS) {
        fatalAllocationFailure("semaphore", 0, result);
    }
    return semaphore;
}

VulkanCommandSemaphore::~VulkanCommandSemaphore() { vkDestroySemaphore(device->vk, vk, nullptr); }

std::unique_ptr<RenderQueryPool> VulkanDevice::createQueryPool(uint32_t queryCount) {
    if (queryCount == 0) {
        ORVANE_VK_LOG("createQueryPool: a pool needs at least one query.\n");
        return nullptr;
    }
    VkQueryPoolCreateInfo createInfo = {VK_STRUCTURE_TYPE_QUERY_POOL_CREATE_INFO};
    createInfo.queryType = VK_QUERY_TYPE_TIMESTAMP;
    createInfo.queryCount = queryCount;
    auto queryPool = std::make_unique<VulkanQueryPool>();
    queryPool->device = this;
    // The size of results is the pool's only record of its query count; queryResults takes the
    // number of queries to read from it.
    queryPool->results.resize(queryCount);
    VkResult result = vkCreateQueryPool(vk, &createInfo, nullptr, &queryPool->vk);
    if (result != VK_SUCCESS) {
        fatalAllocationFailure("query pool", queryCount, result);
    }
    // Vulkan requires a query to be reset before its first use, and a new pool starts out
    // undefined. Without the feature, the reset has to be recorded in a command buffer instead.
    if (hostQueryReset) {
        vkResetQueryPool(vk, queryPool->vk, 0, queryCount);  // readable as "unavailable" before any use
    }
    return queryPool;
}

VulkanQueryPool::~VulkanQueryPool() { vkDestroyQueryPool(device->vk, vk, nullptr); }

// Callers read after waiting for the work, so every written query is ready;
// a query that was never written reads 0 instead of blocking for ever.
void VulkanQueryPool::queryResults() {
    const uint32_t count = static_cast<uint32_t>(results.size());
    // Holds a value and an availability word per query, side by side: for 3 queries that is 6
    // words, with a stride of 16 bytes. Query i has its value at i * 2 and its flag at i * 2 + 1.
    std::vector<uint64_t> valuesAndAvailability(size_t(count) * 2, 0);
    VkResult result = vkGetQueryPoolResults(device->vk, vk, 0, count, valuesAndAvailability.size() * sizeof(uint64_t),
                                            valuesAndAvailability.data(), 2 * sizeof(uint64_t),
                                            VK_QUERY_RESULT_64_BIT | VK_QUERY_RESULT_WITH_AVAILABILITY_BIT);
    // VK_NOT_READY is expected here, as the call does not wait: it means that some queries are
    // unavailable, and their flags tell which. On a real error the function returns before the
    // loop, so results keeps the values of the previous read.
    if (result != VK_SUCCESS && result != VK_NOT_READY) {
        ORVANE_VK_LOG("vkGetQueryPoolResults failed (%s).\n", resultName(result));
        return;
    }
    // Ticks to nanoseconds.
    const double period = device->physicalDeviceProperties.limits.timestampPeriod;
    for (uint32_t i = 0; i < count; i++) {
        const bool available = valuesAndAvailability[i * 2 + 1] != 0;
        // timestampPeriod is the number of nanoseconds per tick. With a period of 40, a raw value
        // of 1000 becomes 40000. The fraction is cut off, and an unavailable query gives 0
        // whatever its value word holds.
        results[i] = available ? static_cast<uint64_t>(static_cast<double>(valuesAndAvailability[i * 2]) * period) : 0;
    }
}

std::unique_ptr<RenderPool> VulkanDevice::createPool(const RenderPoolDesc& desc) {
    // A pool has one heap type for all its buffers, and VulkanPool::createBuffer takes it from the
    // pool, so it must be known at this point.
    if (desc.heapType == RenderHeapType::UNKNOWN) {
        ORVANE_VK_LOG("createPool: the pool needs a heap type.\n");
        return nullptr;
    }
    auto pool = std::make_unique<VulkanPool>();
    pool->device = this;
    pool->memoryPool = allocator->createPool(desc);
    return pool;
}

// Works on a copy of the description whose heap type is replaced by the pool's, so a different
// heap type in desc is ignored without a message. The buffer receives a raw pointer to the memory
// pool.
std::unique_ptr<RenderBuffer> VulkanPool::createBuffer(const RenderBufferDesc& desc) {
    RenderBufferDesc poolDesc = desc;
    poolDesc.heapType = memoryPool->getDesc().heapType;
    return std::make_unique<VulkanBuffer>(device, memoryPool.get(), poolDesc);
}

std::unique_ptr<RenderShader> VulkanDevice::createShader(const void* data, uint64_t size, const char* entryPointName,
                                                         RenderShaderFormat format) {
    if (format != RenderShaderFormat::SPIRV) {
        ORVANE_VK_LOG("createShader: the Vulkan backend consumes SPIR-V only (format %u given).\n",
                      static_cast<uint32_t>(format));
        return nullptr;
    }
    // SPIR-V is a stream of 32-bit words, so a byte size such as 1022 cannot be a whole module.
    // The data is handed over as a uint32_t pointer below, so the caller's buffer must be aligned
    // for that.
    if (data == nullptr || size == 0 || size % 4 != 0) {
        ORVANE_VK_LOG("createShader: a SPIR-V module of %llu bytes is not valid.\n", static_cast<unsigned long long>(size));
        return nullptr;
    }
    VkShaderModuleCreateInfo createInfo = {VK_STRUCTURE_TYPE_SHADER_MODULE_CREATE_INFO};
    createInfo.codeSize = size;
    createInfo.pCode = static_cast<const uint32_t*>(data);
    auto shader = std::make_unique<VulkanShader>();
    shader->device = this;
    shader->entryPointName = entryPointName != nullptr ? entryPointName : "main";
    VkResult result = vkCreateShaderModule(vk, &createInfo, nullptr, &shader->vk);
    if (result != VK_SUCCESS) {
        // A bad module is reported with a null result, so callers must check for it. The fence,
        // semaphore, query pool and sampler factories treat a failed Vulkan call as fatal instead.
        ORVANE_VK_LOG("vkCreateShaderModule failed (%s).\n", resultName(result));
        return nullptr;
    }
    return shader;
}

VulkanShader::~VulkanShader() { vkDestroyShaderModule(device->vk, vk, nullptr); }

namespace {

VkFilter toVk(RenderFilter filter) { return filter == RenderFilter::NEAREST ? VK_FILTER_NEAREST : VK_FILTER_LINEAR; }

VkSamplerAddressMode toVk(RenderTextureAddressMode mode) {
    switch (mode) {
    case RenderTextureAddressMode::MIRROR: return VK_SAMPLER_ADDRESS_MODE_MIRRORED_REPEAT;
    case RenderTextureAddressMode::CLAMP: return VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE;
    case RenderTextureAddressMode::BORDER: return VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_BORDER;
    case RenderTextureAddressMode::MIRROR_ONCE: return VK_SAMPLER_ADDRESS_MODE_MIRROR_CLAMP_TO_EDGE;
    // WRAP-style repetition is the fallback, so a mode not listed above repeats and does not raise
    // an error.
    default: return VK_SAMPLER_ADDRESS_MODE_REPEAT;
    }
}

VkBorderColor toVk(RenderBorderColor color) {
    switch (color) {
    case RenderBorderColor::TRANSPARENT_BLACK: return VK_BORDER_COLOR_FLOAT_TRANSPARENT_BLACK;
    case RenderBorderColor::OPAQUE_WHITE: return VK_BORDER_COLOR_FLOAT_OPAQUE_WHITE;
    default: return VK_BORDER_COLOR_FLOAT_OPAQUE_BLACK;
    }
}

} // namespace

std::unique_ptr<RenderSampler> VulkanDevice::createSampler(const RenderSamplerDesc& desc) {
    VkSamplerCreateInfo createInfo = {VK_STRUCTURE_TYPE_SAMPLER_CREATE_INFO};
    createInfo.minFilter = toVk(desc.minFilter);
    createInfo.magFilter = toVk(desc.magFilter);
    createInfo.mipmapMode = desc.mipmapMode == RenderMipmapMode::NEAREST ? VK_SAMPLER_MIPMAP_MODE_NEAREST
                                                                         : VK_SAMPLER_MIPMAP_MODE_LINEAR;
    createInfo.addressModeU = toVk(desc.addressU);
    createInfo.addressModeV = toVk(desc.addressV);
    createInfo.addressModeW = toVk(desc.addressW);
    createInfo.mipLodBias = desc.mipLODBias;
    // Asking for anisotropy on a device where the feature was not enabled is invalid, so the
    // request is dropped silently there.
    createInfo.anisotropyEnable = desc.anisotropyEnabled && enabledFeatures.samplerAnisotropy;
    // Raises the value to at least 1 and then caps it at the device limit: with a limit of 16, a
    // request of 0 gives 1 and a request of 32 gives 16.
    createInfo.maxAnisotropy = std::min(static_cast<float>(std::max(desc.maxAnisotropy, 1u)),
                                        physicalDeviceProperties.limits.maxSamplerAnisotropy);
    createInfo.compareEnable = desc.comparisonEnabled;
    createInfo.compareOp = vk_internal::toVk(desc.comparisonFunc);
    createInfo.minLod = desc.minLOD;
    createInfo.maxLod = desc.maxLOD;
    createInfo.borderColor = toVk(desc.borderColor);
    if (desc.addressU == RenderTextureAddressMode::MIRROR_ONCE || desc.addressV == RenderTextureAddressMode::MIRROR_ONCE ||
        desc.addressW == RenderTextureAddressMode::MIRROR_ONCE) {
        // The mirror-once address mode may only be used when samplerMirrorClampToEdge was enabled
        // at device creation. Otherwise only the axes that asked for it change to plain clamping:
        // U mirror once with V repeat becomes U clamp with V repeat.
        if (!capabilities.samplerMirrorClampToEdge) {
            ORVANE_VK_LOG("createSampler: the device cannot mirror once; clamping instead.\n");
            auto clamp = [](VkSamplerAddressMode mode) {
                return mode == VK_SAMPLER_ADDRESS_MODE_MIRROR_CLAMP_TO_EDGE ? VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE : mode;
            };
            createInfo.addressModeU = clamp(createInfo.addressModeU);
            createInfo.addressModeV = clamp(createInfo.addressModeV);
            createInfo.addressModeW = clamp(createInfo.addressModeW);
        }
    }
    auto sampler = std::make_unique<VulkanSampler>();
    sampler->device = this;
    VkResult result = vkCreateSampler(vk, &createInfo, nullptr, &sampler->vk);
    if (result != VK_SUCCESS) {
        fatalAllocationFailure("sampler", 0, result);
    }
    return sampler;
}

VulkanSampler::~VulkanSampler() { vkDestroySampler(device->vk, vk, nullptr); }

// Acceleration structures: this backend reports raytracing unsupported and
// these operations only say so.

std::unique_ptr<RenderAccelerationStructure> VulkanDevice::createAccelerationStructure(
    const RenderAccelerationStructureDesc&) {
    ORVANE_VK_LOG("createAccelerationStructure: acceleration structures are not supported on this device.\n");
    return nullptr;
}

void VulkanDevice::setBottomLevelASBuildInfo(RenderBottomLevelASBuildInfo& buildInfo, const RenderBottomLevelASMesh*,
                                             uint32_t meshCount, bool, bool) {
    ORVANE_VK_LOG("setBottomLevelASBuildInfo: acceleration structures are not supported on this device.\n");
    // Clears whatever the caller had in the structure and then keeps only the count, so nothing
    // from an earlier use remains. The mesh array and the two flags are ignored. The top-level
    // version below does the same with its instances.
    buildInfo = {};
    buildInfo.meshCount = meshCount;
}

void VulkanDevice::setTopLevelASBuildInfo(RenderTopLevelASBuildInfo& buildInfo, const RenderTopLevelASInstance*,
                                          uint32_t instanceCount, bool, bool) {
    ORVANE_VK_LOG("setTopLevelASBuildInfo: acceleration structures are not supported on this device.\n");
    buildInfo = {};
    buildInfo.instanceCount = instanceCount;
}

} // namespace orvane
