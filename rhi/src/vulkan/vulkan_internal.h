// Helpers shared by the Vulkan backend's sources.
#pragma once

#include <algorithm>
#include <cstdio>

#include "orvane/vulkan/vulkan_interface.h"

namespace orvane::vk_internal {

// Messages of the backend go to standard error with this tag.
#define ORVANE_VK_LOG(...) std::fprintf(stderr, "[orvane vulkan] " __VA_ARGS__)

// Reports a failed GPU memory or resource allocation and ends the process:
// callers of the factories do not check for null resources.
[[noreturn]] void fatalAllocationFailure(const char* what, uint64_t size, VkResult result);

bool isDepthFormat(RenderFormat format);
bool hasStencil(RenderFormat format);
bool isTypeless(RenderFormat format);
VkImageAspectFlags aspectOf(RenderFormat format);

VkImageLayout toVk(RenderTextureLayout layout);
VkSampleCountFlagBits toSampleCount(uint32_t sampleCount);
VkCompareOp toVk(RenderComparisonFunction function);
VkDescriptorType toVk(RenderDescriptorRangeType type);
VkShaderStageFlags toVkStages(RenderShaderStageFlags stages);

// Subresource index -> (mip level, array layer).
inline uint32_t mipOf(const RenderTextureDesc& desc, uint32_t subresource) {
    return subresource % std::max(desc.mipLevels, 1u);
}
inline uint32_t layerOf(const RenderTextureDesc& desc, uint32_t subresource) {
    return subresource / std::max(desc.mipLevels, 1u);
}

const char* resultName(VkResult result);

} // namespace orvane::vk_internal
