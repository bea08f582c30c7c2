// Translation of the interface's enumerations to Vulkan, one table each.
#include "vulkan_internal.h"

#include <velmoor/error_handling.hpp>

#include <cinttypes>
#include <cstdio>

namespace orvane {

// Typeless formats take the unsigned-integer (or unorm, for block formats)
// member of their class; textures of them are created mutable so views can
// reinterpret them.
VkFormat toVk(RenderFormat format) {
    // A format that is not listed ends as VK_FORMAT_UNDEFINED, which callers have to test for;
    // getSampleCountsSupported does so and returns 0. The mapping cannot be reversed, since a
    // typeless format and a typed one can give the same Vulkan format.
    switch (format) {
    case RenderFormat::R32G32B32A32_TYPELESS: return VK_FORMAT_R32G32B32A32_UINT;
    case RenderFormat::R32G32B32A32_FLOAT: return VK_FORMAT_R32G32B32A32_SFLOAT;
    case RenderFormat::R32G32B32A32_UINT: return VK_FORMAT_R32G32B32A32_UINT;
    case RenderFormat::R32G32B32A32_SINT: return VK_FORMAT_R32G32B32A32_SINT;
    case RenderFormat::R32G32B32_TYPELESS: return VK_FORMAT_R32G32B32_UINT;
    case RenderFormat::R32G32B32_FLOAT: return VK_FORMAT_R32G32B32_SFLOAT;
    case RenderFormat::R32G32B32_UINT: return VK_FORMAT_R32G32B32_UINT;
    case RenderFormat::R32G32B32_SINT: return VK_FORMAT_R32G32B32_SINT;
    case RenderFormat::R16G16B16A16_TYPELESS: return VK_FORMAT_R16G16B16A16_UINT;
    case RenderFormat::R16G16B16A16_FLOAT: return VK_FORMAT_R16G16B16A16_SFLOAT;
    case RenderFormat::R16G16B16A16_UNORM: return VK_FORMAT_R16G16B16A16_UNORM;
    case RenderFormat::R16G16B16A16_UINT: return VK_FORMAT_R16G16B16A16_UINT;
    case RenderFormat::R16G16B16A16_SNORM: return VK_FORMAT_R16G16B16A16_SNORM;
    case RenderFormat::R16G16B16A16_SINT: return VK_FORMAT_R16G16B16A16_SINT;
    case RenderFormat::R32G32_TYPELESS: return VK_FORMAT_R32G32_UINT;
    case RenderFormat::R32G32_FLOAT: return VK_FORMAT_R32G32_SFLOAT;
    case RenderFormat::R32G32_UINT: return VK_FORMAT_R32G32_UINT;
    case RenderFormat::R32G32_SINT: return VK_FORMAT_R32G32_SINT;
    case RenderFormat::R8G8B8A8_TYPELESS: return VK_FORMAT_R8G8B8A8_UINT;
    case RenderFormat::R8G8B8A8_UNORM: return VK_FORMAT_R8G8B8A8_UNORM;
    case RenderFormat::R8G8B8A8_UINT: return VK_FORMAT_R8G8B8A8_UINT;
    case RenderFormat::R8G8B8A8_SNORM: return VK_FORMAT_R8G8B8A8_SNORM;
    case RenderFormat::R8G8B8A8_SINT: return VK_FORMAT_R8G8B8A8_SINT;
    case RenderFormat::B8G8R8A8_UNORM: return VK_FORMAT_B8G8R8A8_UNORM;
    case RenderFormat::R16G16_TYPELESS: return VK_FORMAT_R16G16_UINT;
    case RenderFormat::R16G16_FLOAT: return VK_FORMAT_R16G16_SFLOAT;
    case RenderFormat::R16G16_UNORM: return VK_FORMAT_R16G16_UNORM;
    case RenderFormat::R16G16_UINT: return VK_FORMAT_R16G16_UINT;
    case RenderFormat::R16G16_SNORM: return VK_FORMAT_R16G16_SNORM;
    case RenderFormat::R16G16_SINT: return VK_FORMAT_R16G16_SINT;
    // The typeless 32-bit and 16-bit formats become color formats, not depth ones. A depth buffer
    // has to be asked for by its D32 or D16 name, which is also what isDepthFormat tests.
    case RenderFormat::R32_TYPELESS: return VK_FORMAT_R32_UINT;
    case RenderFormat::D32_FLOAT: return VK_FORMAT_D32_SFLOAT;
    case RenderFormat::D32_FLOAT_S8_UINT: return VK_FORMAT_D32_SFLOAT_S8_UINT;
    case RenderFormat::R32_FLOAT: return VK_FORMAT_R32_SFLOAT;
    case RenderFormat::R32_UINT: return VK_FORMAT_R32_UINT;
    case RenderFormat::R32_SINT: return VK_FORMAT_R32_SINT;
    case RenderFormat::R8G8_TYPELESS: return VK_FORMAT_R8G8_UINT;
    case RenderFormat::R8G8_UNORM: return VK_FORMAT_R8G8_UNORM;
    case RenderFormat::R8G8_UINT: return VK_FORMAT_R8G8_UINT;
    case RenderFormat::R8G8_SNORM: return VK_FORMAT_R8G8_SNORM;
    case RenderFormat::R8G8_SINT: return VK_FORMAT_R8G8_SINT;
    case RenderFormat::R16_TYPELESS: return VK_FORMAT_R16_UINT;
    case RenderFormat::R16_FLOAT: return VK_FORMAT_R16_SFLOAT;
    case RenderFormat::D16_UNORM: return VK_FORMAT_D16_UNORM;
    case RenderFormat::R16_UNORM: return VK_FORMAT_R16_UNORM;
    case RenderFormat::R16_UINT: return VK_FORMAT_R16_UINT;
    case RenderFormat::R16_SNORM: return VK_FORMAT_R16_SNORM;
    case RenderFormat::R16_SINT: return VK_FORMAT_R16_SINT;
    case RenderFormat::R8_TYPELESS: return VK_FORMAT_R8_UINT;
    case RenderFormat::R8_UNORM: return VK_FORMAT_R8_UNORM;
    case RenderFormat::R8_UINT: return VK_FORMAT_R8_UINT;
    case RenderFormat::R8_SNORM: return VK_FORMAT_R8_SNORM;
    case RenderFormat::R8_SINT: return VK_FORMAT_R8_SINT;
    // All BC1 entries use the RGBA variants, which keep the format's one-bit alpha; the RGB
    // variants would read transparent texels as opaque.
    case RenderFormat::BC1_TYPELESS: return VK_FORMAT_BC1_RGBA_UNORM_BLOCK;
    case RenderFormat::BC1_UNORM: return VK_FORMAT_BC1_RGBA_UNORM_BLOCK;
    case RenderFormat::BC1_UNORM_SRGB: return VK_FORMAT_BC1_RGBA_SRGB_BLOCK;
    case RenderFormat::BC2_TYPELESS: return VK_FORMAT_BC2_UNORM_BLOCK;
    case RenderFormat::BC2_UNORM: return VK_FORMAT_BC2_UNORM_BLOCK;
    case RenderFormat::BC2_UNORM_SRGB: return VK_FORMAT_BC2_SRGB_BLOCK;
    case RenderFormat::BC3_TYPELESS: return VK_FORMAT_BC3_UNORM_BLOCK;
    case RenderFormat::BC3_UNORM: return VK_FORMAT_BC3_UNORM_BLOCK;
    case RenderFormat::BC3_UNORM_SRGB: return VK_FORMAT_BC3_SRGB_BLOCK;
    case RenderFormat::BC4_TYPELESS: return VK_FORMAT_BC4_UNORM_BLOCK;
    case RenderFormat::BC4_UNORM: return VK_FORMAT_BC4_UNORM_BLOCK;
    case RenderFormat::BC4_SNORM: return VK_FORMAT_BC4_SNORM_BLOCK;
    case RenderFormat::BC5_TYPELESS: return VK_FORMAT_BC5_UNORM_BLOCK;
    case RenderFormat::BC5_UNORM: return VK_FORMAT_BC5_UNORM_BLOCK;
    case RenderFormat::BC5_SNORM: return VK_FORMAT_BC5_SNORM_BLOCK;
    // BC6H stores half floats and has no unorm member, so its typeless form takes the unsigned
    // float format instead.
    case RenderFormat::BC6H_TYPELESS: return VK_FORMAT_BC6H_UFLOAT_BLOCK;
    case RenderFormat::BC6H_UF16: return VK_FORMAT_BC6H_UFLOAT_BLOCK;
    case RenderFormat::BC6H_SF16: return VK_FORMAT_BC6H_SFLOAT_BLOCK;
    case RenderFormat::BC7_TYPELESS: return VK_FORMAT_BC7_UNORM_BLOCK;
    case RenderFormat::BC7_UNORM: return VK_FORMAT_BC7_UNORM_BLOCK;
    case RenderFormat::BC7_UNORM_SRGB: return VK_FORMAT_BC7_SRGB_BLOCK;
    default: return VK_FORMAT_UNDEFINED;
    }
}

namespace vk_internal {

// Last stop for failures that the factories do not hand back to their callers: it shows a message
// and ends the process. Callers such as createCommandFence go on to return their object right
// after the call, so they depend on it not coming back.
void fatalAllocationFailure(const char* what, uint64_t size, VkResult result) {
    char message[256];
    // snprintf cuts the text to the 256-byte buffer and still terminates it, so a long description
    // in what shortens the message but cannot overrun it.
    std::snprintf(message, sizeof message,
                  "The GPU could not allocate a %s of %" PRIu64 " bytes (%s). The program cannot continue.", what,
                  size, resultName(result));
    velmoor::error_handling::message_box(message);
    VELMOOR_QUICK_EXIT(1);
}

// Works on the interface format, not on the Vulkan one. Typeless formats count as color here, and
// aspectOf and the usage flag in getSampleCountsSupported follow that choice.
bool isDepthFormat(RenderFormat format) {
    return format == RenderFormat::D32_FLOAT || format == RenderFormat::D32_FLOAT_S8_UINT ||
           format == RenderFormat::D16_UNORM;
}

// D32_FLOAT_S8_UINT is the only format with stencil that toVk translates. Another one would have
// to be added here and in isDepthFormat, or aspectOf would leave out its stencil part.
bool hasStencil(RenderFormat format) { return format == RenderFormat::D32_FLOAT_S8_UINT; }

// Lists the same 17 typeless formats that toVk maps, and the two lists must stay in step. A
// typeless format added only to toVk would be reported as typed here.
bool isTypeless(RenderFormat format) {
    switch (format) {
    case RenderFormat::R32G32B32A32_TYPELESS:
    case RenderFormat::R32G32B32_TYPELESS:
    case RenderFormat::R16G16B16A16_TYPELESS:
    case RenderFormat::R32G32_TYPELESS:
    case RenderFormat::R8G8B8A8_TYPELESS:
    case RenderFormat::R16G16_TYPELESS:
    case RenderFormat::R32_TYPELESS:
    case RenderFormat::R8G8_TYPELESS:
    case RenderFormat::R16_TYPELESS:
    case RenderFormat::R8_TYPELESS:
    case RenderFormat::BC1_TYPELESS:
    case RenderFormat::BC2_TYPELESS:
    case RenderFormat::BC3_TYPELESS:
    case RenderFormat::BC4_TYPELESS:
    case RenderFormat::BC5_TYPELESS:
    case RenderFormat::BC6H_TYPELESS:
    case RenderFormat::BC7_TYPELESS:
        return true;
    default:
        return false;
    }
}

// Stencil is tested first because a combined format also passes isDepthFormat and would otherwise
// lose its stencil bit. The result names all aspects of the image, as a barrier over a combined
// format wants; a view used for sampling may name only one of the two. An unknown format yields
// the color aspect.
VkImageAspectFlags aspectOf(RenderFormat format) {
    if (hasStencil(format)) {
        return VK_IMAGE_ASPECT_DEPTH_BIT | VK_IMAGE_ASPECT_STENCIL_BIT;
    }
    return isDepthFormat(format) ? VK_IMAGE_ASPECT_DEPTH_BIT : VK_IMAGE_ASPECT_COLOR_BIT;
}

VkImageLayout toVk(RenderTextureLayout layout) {
    switch (layout) {
    case RenderTextureLayout::GENERAL: return VK_IMAGE_LAYOUT_GENERAL;
    case RenderTextureLayout::SHADER_READ: return VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL;
    case RenderTextureLayout::COLOR_WRITE: return VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
    case RenderTextureLayout::DEPTH_WRITE: return VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL;
    case RenderTextureLayout::DEPTH_READ: return VK_IMAGE_LAYOUT_DEPTH_STENCIL_READ_ONLY_OPTIMAL;
    case RenderTextureLayout::COPY_SOURCE: return VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL;
    case RenderTextureLayout::COPY_DEST: return VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL;
    // Resolves share the transfer layouts with copies, because Vulkan treats an image resolve as a
    // transfer command. A change from COPY_SOURCE to RESOLVE_SOURCE therefore keeps the same
    // Vulkan layout.
    case RenderTextureLayout::RESOLVE_SOURCE: return VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL;
    case RenderTextureLayout::RESOLVE_DEST: return VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL;
    case RenderTextureLayout::PRESENT: return VK_IMAGE_LAYOUT_PRESENT_SRC_KHR;
    // VK_IMAGE_LAYOUT_UNDEFINED is valid only as the old layout of a transition, where it allows
    // the previous contents to be discarded. It must not be the layout an image is moved to.
    default: return VK_IMAGE_LAYOUT_UNDEFINED;
    }
}

VkSampleCountFlagBits toSampleCount(uint32_t sampleCount) {
    switch (sampleCount) {
    case 2: return VK_SAMPLE_COUNT_2_BIT;
    case 4: return VK_SAMPLE_COUNT_4_BIT;
    case 8: return VK_SAMPLE_COUNT_8_BIT;
    case 16: return VK_SAMPLE_COUNT_16_BIT;
    case 32: return VK_SAMPLE_COUNT_32_BIT;
    case 64: return VK_SAMPLE_COUNT_64_BIT;
    // Counts other than the listed powers of two become a single sample without a message: 0, 1
    // and 3 all give VK_SAMPLE_COUNT_1_BIT. Whether the device supports a count is a separate
    // question, answered by getSampleCountsSupported.
    default: return VK_SAMPLE_COUNT_1_BIT;
    }
}

VkCompareOp toVk(RenderComparisonFunction function) {
    switch (function) {
    case RenderComparisonFunction::NEVER: return VK_COMPARE_OP_NEVER;
    case RenderComparisonFunction::LESS: return VK_COMPARE_OP_LESS;
    case RenderComparisonFunction::EQUAL: return VK_COMPARE_OP_EQUAL;
    case RenderComparisonFunction::LESS_EQUAL: return VK_COMPARE_OP_LESS_OR_EQUAL;
    case RenderComparisonFunction::GREATER: return VK_COMPARE_OP_GREATER;
    case RenderComparisonFunction::NOT_EQUAL: return VK_COMPARE_OP_NOT_EQUAL;
    case RenderComparisonFunction::GREATER_EQUAL: return VK_COMPARE_OP_GREATER_OR_EQUAL;
    case RenderComparisonFunction::ALWAYS: return VK_COMPARE_OP_ALWAYS;
    // An unlisted function acts as NEVER, so comparisons fail instead of passing. createSampler
    // translates the function even when comparison is disabled, and Vulkan ignores the value in
    // that case.
    default: return VK_COMPARE_OP_NEVER;
    }
}

VkDescriptorType toVk(RenderDescriptorRangeType type) {
    switch (type) {
    case RenderDescriptorRangeType::CONSTANT_BUFFER: return VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER;
    // Formatted buffers are read through a format and so become texel buffers, which are bound
    // through buffer views. Structured buffers have no format and become storage buffers.
    case RenderDescriptorRangeType::FORMATTED_BUFFER: return VK_DESCRIPTOR_TYPE_UNIFORM_TEXEL_BUFFER;
    case RenderDescriptorRangeType::READ_WRITE_FORMATTED_BUFFER: return VK_DESCRIPTOR_TYPE_STORAGE_TEXEL_BUFFER;
    case RenderDescriptorRangeType::TEXTURE: return VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE;
    case RenderDescriptorRangeType::READ_WRITE_TEXTURE: return VK_DESCRIPTOR_TYPE_STORAGE_IMAGE;
    case RenderDescriptorRangeType::SAMPLER: return VK_DESCRIPTOR_TYPE_SAMPLER;
    case RenderDescriptorRangeType::STRUCTURED_BUFFER: return VK_DESCRIPTOR_TYPE_STORAGE_BUFFER;
    // Read-only and writable structured buffers give the same descriptor type, as Vulkan has no
    // separate read-only storage buffer. Code that needs the difference must look at the range
    // type, not at the translated value.
    case RenderDescriptorRangeType::READ_WRITE_STRUCTURED_BUFFER: return VK_DESCRIPTOR_TYPE_STORAGE_BUFFER;
    case RenderDescriptorRangeType::ACCELERATION_STRUCTURE: return VK_DESCRIPTOR_TYPE_ACCELERATION_STRUCTURE_KHR;
    // Not a usable descriptor type, only a marker for an unknown range type. It must not reach a
    // descriptor set layout.
    default: return VK_DESCRIPTOR_TYPE_MAX_ENUM;
    }
}

// Translates bit by bit, so combinations carry over: VERTEX | PIXEL gives 0x1 | 0x10 = 0x11. Bits
// outside these four are dropped, and an input without any of them gives 0, which means no stage.
// The geometry bit may be used only where the geometryShader feature was enabled.
VkShaderStageFlags toVkStages(RenderShaderStageFlags stages) {
    VkShaderStageFlags flags = 0;
    if (stages & RenderShaderStageFlag::VERTEX) flags |= VK_SHADER_STAGE_VERTEX_BIT;
    if (stages & RenderShaderStageFlag::GEOMETRY) flags |= VK_SHADER_STAGE_GEOMETRY_BIT;
    if (stages & RenderShaderStageFlag::PIXEL) flags |= VK_SHADER_STAGE_FRAGMENT_BIT;
    if (stages & RenderShaderStageFlag::COMPUTE) flags |= VK_SHADER_STAGE_COMPUTE_BIT;
    return flags;
}

// Returns string literals, so the pointer stays valid, needs no freeing and is not null, which
// lets callers pass it straight to a %s. Codes that are not listed share one generic text, so a
// log with "Vulkan error" does not tell which code it was.
const char* resultName(VkResult result) {
    switch (result) {
    case VK_SUCCESS: return "VK_SUCCESS";
    case VK_ERROR_OUT_OF_HOST_MEMORY: return "VK_ERROR_OUT_OF_HOST_MEMORY";
    case VK_ERROR_OUT_OF_DEVICE_MEMORY: return "VK_ERROR_OUT_OF_DEVICE_MEMORY";
    case VK_ERROR_INITIALIZATION_FAILED: return "VK_ERROR_INITIALIZATION_FAILED";
    case VK_ERROR_DEVICE_LOST: return "VK_ERROR_DEVICE_LOST";
    case VK_ERROR_LAYER_NOT_PRESENT: return "VK_ERROR_LAYER_NOT_PRESENT";
    case VK_ERROR_EXTENSION_NOT_PRESENT: return "VK_ERROR_EXTENSION_NOT_PRESENT";
    case VK_ERROR_FEATURE_NOT_PRESENT: return "no suitable memory type";
    case VK_ERROR_INCOMPATIBLE_DRIVER: return "VK_ERROR_INCOMPATIBLE_DRIVER";
    case VK_ERROR_TOO_MANY_OBJECTS: return "VK_ERROR_TOO_MANY_OBJECTS";
    case VK_ERROR_FORMAT_NOT_SUPPORTED: return "VK_ERROR_FORMAT_NOT_SUPPORTED";
    default: return "Vulkan error";
    }
}

} // namespace vk_internal
} // namespace orvane
