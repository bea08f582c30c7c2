// Enumerations and plain records of the render hardware interface.
//
// Numeric values that callers store or compute with (formats, layouts, heap
// types, usage bits, range kinds, blend factors) are fixed; every record
// zero-initialises so a default-constructed one means "nothing/unknown".
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace orvane {

// The records below hold these objects only through raw pointers, so incomplete types are enough
// here and this header need not include the interface that defines them. None of the records owns
// what it points at.
class RenderBuffer;
class RenderTexture;
class RenderTextureView;
class RenderSampler;
class RenderShader;
class RenderPipelineLayout;
class RenderAccelerationStructure;

// Same channel layouts and order as the DXGI formats the DDS loader maps from.
enum class RenderFormat : uint32_t {
    // Only the first name of a family carries a number and the rest count up from it: R8_TYPELESS
    // is 49, so R8_SINT is 53 and BC1_TYPELESS restarts at 54. A name appended to a full family
    // would silently share its value with the next family's first, because C++ allows duplicate
    // enumerators.
    UNKNOWN = 0,
    R32G32B32A32_TYPELESS = 1, R32G32B32A32_FLOAT, R32G32B32A32_UINT, R32G32B32A32_SINT,
    R32G32B32_TYPELESS = 5, R32G32B32_FLOAT, R32G32B32_UINT, R32G32B32_SINT,
    R16G16B16A16_TYPELESS = 9, R16G16B16A16_FLOAT, R16G16B16A16_UNORM, R16G16B16A16_UINT,
    R16G16B16A16_SNORM, R16G16B16A16_SINT,
    R32G32_TYPELESS = 15, R32G32_FLOAT, R32G32_UINT, R32G32_SINT,
    R8G8B8A8_TYPELESS = 19, R8G8B8A8_UNORM, R8G8B8A8_UINT, R8G8B8A8_SNORM, R8G8B8A8_SINT,
    B8G8R8A8_UNORM = 24,
    R16G16_TYPELESS = 25, R16G16_FLOAT, R16G16_UNORM, R16G16_UINT, R16G16_SNORM, R16G16_SINT,
    // Depth formats sit among the colour formats of the same width (D32_FLOAT is 32,
    // D32_FLOAT_S8_UINT is 33, D16_UNORM is 44), so a test for depth has to name them and cannot
    // use one range.
    R32_TYPELESS = 31, D32_FLOAT, D32_FLOAT_S8_UINT, R32_FLOAT, R32_UINT, R32_SINT,
    R8G8_TYPELESS = 37, R8G8_UNORM, R8G8_UINT, R8G8_SNORM, R8G8_SINT,
    R16_TYPELESS = 42, R16_FLOAT, D16_UNORM, R16_UNORM, R16_UINT, R16_SNORM, R16_SINT,
    R8_TYPELESS = 49, R8_UNORM, R8_UINT, R8_SNORM, R8_SINT,
    BC1_TYPELESS = 54, BC1_UNORM, BC1_UNORM_SRGB,
    BC2_TYPELESS = 57, BC2_UNORM, BC2_UNORM_SRGB,
    BC3_TYPELESS = 60, BC3_UNORM, BC3_UNORM_SRGB,
    BC4_TYPELESS = 63, BC4_UNORM, BC4_SNORM,
    BC5_TYPELESS = 66, BC5_UNORM, BC5_SNORM,
    BC6H_TYPELESS = 69, BC6H_UF16, BC6H_SF16,
    BC7_TYPELESS = 72, BC7_UNORM, BC7_UNORM_SRGB,
    // One past the last format, BC7_UNORM_SRGB at 74, so it can size a table indexed by format; it
    // is not a format itself.
    MAX = 75
};

// Bytes per texel, or per 4x4 block for the block-compressed formats 54-74;
// 1 for values outside 1-74.
uint32_t RenderFormatSize(RenderFormat format);

// Texel block width/height: 4 for the block-compressed formats, else 1.
uint32_t RenderFormatBlockWidth(RenderFormat format);

// A texture barrier names one of these and no previous layout. Resolves need their two textures in
// RESOLVE_SOURCE and RESOLVE_DEST beforehand, and discarding a texture leaves its layout as it
// was.
enum class RenderTextureLayout : uint32_t {
    UNKNOWN = 0,
    GENERAL = 1,
    SHADER_READ = 2,
    COLOR_WRITE = 3,
    DEPTH_WRITE = 4,
    DEPTH_READ = 5,
    COPY_SOURCE = 6,
    COPY_DEST = 7,
    RESOLVE_SOURCE = 8,
    RESOLVE_DEST = 9,
    PRESENT = 10
};

// Stages that the work after a barrier runs in.
namespace RenderBarrierStage {
    // An unscoped enum inside a namespace keeps the names qualified while letting the bits combine
    // without casts: GRAPHICS | COPY is 5, and ALL is 1 + 2 + 4.
    enum : uint32_t { NONE = 0, GRAPHICS = 1, COMPUTE = 2, COPY = 4, ALL = 7 };
}
using RenderBarrierStages = uint32_t;

namespace RenderBufferAccess {
    enum : uint32_t { NONE = 0, READ = 1, WRITE = 2 };
}
using RenderBufferAccessBits = uint32_t;

// The heap decides CPU access: map() gives a pointer for UPLOAD and READBACK buffers and null for
// DEFAULT ones.
enum class RenderHeapType : uint32_t { UNKNOWN = 0, DEFAULT = 1, UPLOAD = 2, READBACK = 3 };

namespace RenderBufferFlag {
    // Separate bits to be combined with |. They are not contiguous, since 0x100 has no name here,
    // so the next free bit cannot be found by counting entries.
    enum : uint32_t {
        NONE = 0,
        VERTEX = 0x1,
        INDEX = 0x2,
        STORAGE = 0x4,
        CONSTANT = 0x8,
        FORMATTED = 0x10,
        ACCELERATION_STRUCTURE = 0x20,
        ACCELERATION_STRUCTURE_INPUT = 0x40,
        ACCELERATION_STRUCTURE_SCRATCH = 0x80,
        UNORDERED_ACCESS = 0x200
    };
}
using RenderBufferFlags = uint32_t;

namespace RenderTextureFlag {
    // These bits differ from the buffer flags although both aliases are plain uint32_t, so the
    // compiler accepts one for the other: 8 is UNORDERED_ACCESS here but CONSTANT on a buffer.
    enum : uint32_t { NONE = 0, RENDER_TARGET = 1, DEPTH_TARGET = 2, STORAGE = 4, UNORDERED_ACCESS = 8 };
}
using RenderTextureFlags = uint32_t;

// There is no cube entry because a cube is a way of viewing a texture; the values 0 to 3 agree
// with those of RenderTextureViewDimension.
enum class RenderTextureDimension : uint32_t { UNKNOWN = 0, TEXTURE_1D = 1, TEXTURE_2D = 2, TEXTURE_3D = 3 };

// Arrays are views of 1D/2D textures whose array range spans several layers.
enum class RenderTextureViewDimension : uint32_t {
    UNKNOWN = 0, TEXTURE_1D = 1, TEXTURE_2D = 2, TEXTURE_3D = 3, TEXTURE_CUBE = 4
};

// IDENTITY leaves a component on its own channel, while R to A select a fixed one: with g = R
// green reads red, with g = IDENTITY it stays green. Being zero, IDENTITY is also what zeroed
// memory means.
enum class RenderSwizzle : uint32_t { IDENTITY = 0, ZERO, ONE, R, G, B, A };

enum class RenderCommandListType : uint32_t { UNKNOWN = 0, DIRECT = 1, COMPUTE = 2, COPY = 3 };

enum class RenderShaderFormat : uint32_t { UNKNOWN = 0, DXIL = 1, SPIRV = 2, METAL = 3 };

enum class RenderDescriptorRangeType : uint32_t {
    UNKNOWN = 0,
    CONSTANT_BUFFER = 1,
    FORMATTED_BUFFER = 2,
    READ_WRITE_FORMATTED_BUFFER = 3,
    TEXTURE = 4,
    READ_WRITE_TEXTURE = 5,
    SAMPLER = 6,
    STRUCTURED_BUFFER = 7,
    READ_WRITE_STRUCTURED_BUFFER = 8,
    ACCELERATION_STRUCTURE = 9
};

namespace RenderShaderStageFlag {
    // Bits rather than a sequence, so one push-constant range can serve several stages: VERTEX |
    // PIXEL is 0x5.
    enum : uint32_t { NONE = 0, VERTEX = 0x1, GEOMETRY = 0x2, PIXEL = 0x4, COMPUTE = 0x8 };
}
using RenderShaderStageFlags = uint32_t;

// The numbers coincide with Direct3D 12's blend factors, including the gap at 12 and 13, so they
// cannot index a dense table directly. The SRC1 factors read the pixel shader's second colour
// output and depend on the dualSourceBlending capability.
enum class RenderBlend : uint32_t {
    UNKNOWN = 0,
    ZERO = 1, ONE = 2, SRC_COLOR = 3, INV_SRC_COLOR = 4, SRC_ALPHA = 5, INV_SRC_ALPHA = 6,
    DEST_ALPHA = 7, INV_DEST_ALPHA = 8, DEST_COLOR = 9, INV_DEST_COLOR = 10, SRC_ALPHA_SAT = 11,
    BLEND_FACTOR = 14, INV_BLEND_FACTOR = 15,
    SRC1_COLOR = 16, INV_SRC1_COLOR = 17, SRC1_ALPHA = 18, INV_SRC1_ALPHA = 19
};

// SUBTRACT is source minus destination and REV_SUBTRACT the reverse. MIN and MAX compare the
// unscaled colours, so the blend factors have no effect on them.
enum class RenderBlendOperation : uint32_t { UNKNOWN = 0, ADD = 1, SUBTRACT = 2, REV_SUBTRACT = 3, MIN = 4, MAX = 5 };

namespace RenderColorWriteEnable {
    enum : uint8_t { RED = 0x1, GREEN = 0x2, BLUE = 0x4, ALPHA = 0x8, ALL = 0xF };
}

// Zero is CLEAR, a real operation and not an "unknown" marker, so a zeroed field would wipe the
// target once logic operations are enabled. The order matches Vulkan's VkLogicOp.
enum class RenderLogicOperation : uint32_t {
    CLEAR = 0, AND, AND_REVERSE, COPY, AND_INVERTED, NOOP, XOR, OR, NOR, EQUIV, INVERT, OR_REVERSE,
    COPY_INVERTED, OR_INVERTED, NAND, SET
};

// Subtracting 1 gives a three-bit mask of less (1), equal (2) and greater (4): LESS_EQUAL is 4,
// and 4 - 1 = 3 = less + equal. That is also Vulkan's numbering, so inserting a name in the middle
// would break both relations.
enum class RenderComparisonFunction : uint32_t {
    UNKNOWN = 0, NEVER = 1, LESS, EQUAL, LESS_EQUAL, GREATER, NOT_EQUAL, GREATER_EQUAL, ALWAYS
};

// No name has the value 0, so stencil fields must be initialised explicitly, as
// RenderStencilFaceDesc does with KEEP. On an 8-bit stencil value of 255, INCREMENT_CLAMP stays at
// 255 and INCREMENT_WRAP goes to 0.
enum class RenderStencilOp : uint32_t { KEEP = 1, ZERO, REPLACE, INCREMENT_CLAMP, DECREMENT_CLAMP, INVERT, INCREMENT_WRAP, DECREMENT_WRAP };

enum class RenderFilter : uint32_t { UNKNOWN = 0, NEAREST = 1, LINEAR = 2 };

enum class RenderMipmapMode : uint32_t { UNKNOWN = 0, NEAREST = 1, LINEAR = 2 };

// At coordinate 1.25, WRAP samples 0.25, MIRROR 0.75 and CLAMP the edge at 1. MIRROR_ONCE reflects
// about zero only, so -0.25 samples 0.25 and anything beyond 1 in size clamps; see the
// samplerMirrorClampToEdge capability.
enum class RenderTextureAddressMode : uint32_t { UNKNOWN = 0, WRAP = 1, MIRROR = 2, CLAMP = 3, BORDER = 4, MIRROR_ONCE = 5 };

// Matters only for a sampler with a BORDER address mode, where it is the colour returned outside
// the texture.
enum class RenderBorderColor : uint32_t { UNKNOWN = 0, TRANSPARENT_BLACK = 1, OPAQUE_BLACK = 2, OPAQUE_WHITE = 3 };

// Which side counts as front is set by frontCounterClockwise in the pipeline description, so
// changing that flag swaps what FRONT and BACK remove.
enum class RenderCullMode : uint32_t { UNKNOWN = 0, NONE = 1, FRONT = 2, BACK = 3 };

// A list takes fresh vertices for each primitive, while a strip reuses the previous ones: six
// vertices make two triangles as a list and four as a strip.
enum class RenderPrimitiveTopology : uint32_t {
    UNKNOWN = 0, POINT_LIST = 1, LINE_LIST = 2, LINE_STRIP = 3, TRIANGLE_LIST = 4, TRIANGLE_STRIP = 5
};

enum class RenderInputSlotClassification : uint32_t { UNKNOWN = 0, PER_VERTEX_DATA = 1, PER_INSTANCE_DATA = 2 };

// Resolves always average the samples; the mode names that contract.
enum class RenderResolveMode : uint32_t { AVERAGE = 1 };

enum class RenderAccelerationStructureType : uint32_t { UNKNOWN = 0, TOP_LEVEL = 1, BOTTOM_LEVEL = 2 };

enum class RenderSwapChainColorSpace : uint32_t { STANDARD = 0, EXTENDED_SCRGB = 1 };

// Records.

struct RenderColor {
    // Alpha starts at 1, so a default colour is opaque black and not transparent.
    float r = 0.0f, g = 0.0f, b = 0.0f, a = 1.0f;
};

struct RenderRect {
    // Edges, not a position and size as in RenderViewport: {10, 10, 110, 60} is 100 wide and 50
    // high.
    int32_t left = 0, top = 0, right = 0, bottom = 0;
};

struct RenderViewport {
    float x = 0.0f, y = 0.0f, width = 0.0f, height = 0.0f, minDepth = 0.0f, maxDepth = 1.0f;
};

// A copy box in texels: [left, right) x [top, bottom) x [front, back).
struct RenderBox {
    // The three near edges come first, then the three far ones, which matters for brace
    // initialisation. Because the far edges are exclusive, a 64 x 64 copy from a 2D texture is {0,
    // 0, 0, 64, 64, 1}; leaving back at 0 makes the box empty.
    int32_t left = 0, top = 0, front = 0, right = 0, bottom = 0, back = 0;
};

// A byte range [begin, end) of a buffer.
struct RenderRange {
    // A default range is empty, which differs from passing no range at all: map() takes a null
    // readRange to mean the whole buffer.
    uint64_t begin = 0, end = 0;
};

struct RenderBufferReference {
    const RenderBuffer* ref = nullptr;
    uint64_t offset = 0;

    RenderBufferReference() = default;
    // Deliberately usable as an implicit conversion: a plain buffer pointer can be passed where a
    // reference is expected and then means offset 0. RenderBuffer::at() builds the same pair with
    // a chosen offset.
    RenderBufferReference(const RenderBuffer* buffer, uint64_t offset = 0) : ref(buffer), offset(offset) {}
};

struct RenderBufferDesc {
    uint64_t size = 0;
    RenderHeapType heapType = RenderHeapType::UNKNOWN;
    RenderBufferFlags flags = RenderBufferFlag::NONE;

    // The three helpers fill the record by position, so they depend on the field order size,
    // heapType, flags.
    static RenderBufferDesc DefaultBuffer(uint64_t size, RenderBufferFlags flags = 0) { return {size, RenderHeapType::DEFAULT, flags}; }
    static RenderBufferDesc UploadBuffer(uint64_t size, RenderBufferFlags flags = 0) { return {size, RenderHeapType::UPLOAD, flags}; }
    static RenderBufferDesc ReadbackBuffer(uint64_t size, RenderBufferFlags flags = 0) { return {size, RenderHeapType::READBACK, flags}; }
};

// Element stride and first element of a structured-buffer binding.
struct RenderBufferStructuredView {
    // The binding starts at firstElement times the stride: stride 16 and first element 4 begin at
    // byte 64.
    uint32_t structureByteStride = 0;
    uint32_t firstElement = 0;
};

// There is no offset or size here, so a barrier names a buffer as a whole, not a part of it.
struct RenderBufferBarrier {
    const RenderBuffer* buffer = nullptr;
    RenderBufferAccessBits accessBits = RenderBufferAccess::NONE;
};

struct RenderTextureBarrier {
    const RenderTexture* texture = nullptr;
    RenderTextureLayout layout = RenderTextureLayout::UNKNOWN;
};

struct RenderMultisamplingLocation {
    // In sixteenths of a pixel, so x = 4 lies a quarter of a pixel from the centre.
    int8_t x = 0, y = 0;
};

// Sample count 1 means no multisampling. Locations are in 1/16 pixel units
// around the pixel centre and apply only when `sampleLocationsEnabled`.
struct RenderMultisampling {
    static constexpr uint32_t MaxLocations = 16;
    uint32_t sampleCount = 1;
    RenderMultisamplingLocation sampleLocations[MaxLocations] = {};
    bool sampleLocationsEnabled = false;
};

struct RenderSpecConstant {
    uint32_t id = 0;
    // A raw 32-bit word whatever the shader's type is, so a float constant is passed as its bit
    // pattern: 1.0f is 0x3F800000.
    uint32_t value = 0;
};

struct RenderComponentMapping {
    RenderSwizzle r = RenderSwizzle::IDENTITY;
    RenderSwizzle g = RenderSwizzle::IDENTITY;
    RenderSwizzle b = RenderSwizzle::IDENTITY;
    RenderSwizzle a = RenderSwizzle::IDENTITY;
};

struct RenderClearValue {
    RenderFormat format = RenderFormat::UNKNOWN;
    RenderColor color;
    // Depth 1 is the far end of the default viewport range, so with the default LESS comparison
    // the first nearer fragment passes.
    float depth = 1.0f;
    uint32_t stencil = 0;
};

struct RenderTextureDesc {
    RenderTextureDimension dimension = RenderTextureDimension::UNKNOWN;
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t depth = 0;
    uint32_t mipLevels = 0;
    uint32_t arraySize = 0;
    RenderMultisampling multisampling;
    RenderFormat format = RenderFormat::UNKNOWN;
    RenderTextureFlags flags = RenderTextureFlag::NONE;
    bool committed = false;  // own memory allocation instead of a shared block
    // Borrowed, not copied into the record: the clear value must still exist when the description
    // is used.
    const RenderClearValue* optimizedClearValue = nullptr;

    static RenderTextureDesc Texture2D(uint32_t width, uint32_t height, uint32_t mipLevels, RenderFormat format,
                                       RenderTextureFlags flags = 0) {
        // Depth and array size are set to 1 because their defaults of 0 describe no texture.
        // Fields not assigned here keep their defaults: one sample, no allocation of its own and
        // no clear value.
        RenderTextureDesc desc;
        desc.dimension = RenderTextureDimension::TEXTURE_2D;
        desc.width = width;
        desc.height = height;
        desc.depth = 1;
        desc.mipLevels = mipLevels;
        desc.arraySize = 1;
        desc.format = format;
        desc.flags = flags;
        return desc;
    }
};

// Counts of 0xFFFFFFFF ask for every remaining mip level or array layer.
struct RenderTextureViewDesc {
    // As the default for both counts, it makes an untouched description cover the whole texture.
    // With 10 mip levels and mipSlice 3, All selects the 7 levels 3 to 9.
    static constexpr uint32_t All = 0xFFFFFFFFu;
    RenderFormat format = RenderFormat::UNKNOWN;  // UNKNOWN: the texture's format
    RenderTextureViewDimension dimension = RenderTextureViewDimension::UNKNOWN;  // UNKNOWN: the texture's
    uint32_t mipSlice = 0;
    uint32_t mipLevels = All;
    uint32_t arrayIndex = 0;
    uint32_t arraySize = All;
    RenderComponentMapping componentMapping;
};

struct RenderSamplerDesc {
    RenderFilter minFilter = RenderFilter::LINEAR;
    RenderFilter magFilter = RenderFilter::LINEAR;
    RenderMipmapMode mipmapMode = RenderMipmapMode::LINEAR;
    RenderTextureAddressMode addressU = RenderTextureAddressMode::WRAP;
    RenderTextureAddressMode addressV = RenderTextureAddressMode::WRAP;
    RenderTextureAddressMode addressW = RenderTextureAddressMode::WRAP;
    float mipLODBias = 0.0f;
    // Takes effect only with anisotropyEnabled, just as comparisonFunc needs comparisonEnabled;
    // the defaults therefore give plain trilinear filtering with wrapping.
    uint32_t maxAnisotropy = 16;
    bool anisotropyEnabled = false;
    RenderComparisonFunction comparisonFunc = RenderComparisonFunction::LESS_EQUAL;
    bool comparisonEnabled = false;
    RenderBorderColor borderColor = RenderBorderColor::OPAQUE_BLACK;
    float minLOD = 0.0f;
    // The largest finite float, which leaves the smallest mip levels reachable; a lower value
    // would cut them off.
    float maxLOD = 3.4028235e38f;
};

enum class RenderTextureCopyType : uint32_t { UNKNOWN = 0, SUBRESOURCE = 1, PLACED_FOOTPRINT = 2 };

// Either a subresource of a texture (mip level + layer × mip count) or a
// placed footprint in a buffer: rows of `rowWidth` texels, `height` rows per
// slice, starting `offset` bytes into the buffer.
struct RenderTextureCopyLocation {
    // Selects which half is meaningful: texture with subresource, or buffer with placedFootprint.
    // The halves are separate members and not a union, so the unused one simply keeps its
    // defaults.
    RenderTextureCopyType type = RenderTextureCopyType::UNKNOWN;
    const RenderTexture* texture = nullptr;
    const RenderBuffer* buffer = nullptr;
    struct {
        // Mip levels run fastest: in a texture with 10 mip levels, mip 2 of layer 3 is 2 + 3 × 10
        // = 32.
        uint32_t index = 0;
    } subresource;
    struct {
        RenderFormat format = RenderFormat::UNKNOWN;
        uint32_t width = 0;
        uint32_t height = 0;
        uint32_t depth = 0;
        // In texels, not bytes, and may exceed width when rows are padded: with R8G8B8A8_UNORM at
        // 4 bytes a texel, a rowWidth of 64 puts rows 256 bytes apart even if width is 60.
        uint32_t rowWidth = 0;
        uint64_t offset = 0;
    } placedFootprint;

    static RenderTextureCopyLocation Subresource(const RenderTexture* texture, uint32_t index = 0) {
        RenderTextureCopyLocation location;
        location.type = RenderTextureCopyType::SUBRESOURCE;
        location.texture = texture;
        location.subresource.index = index;
        return location;
    }

    static RenderTextureCopyLocation PlacedFootprint(const RenderBuffer* buffer, RenderFormat format, uint32_t width,
                                                     uint32_t height, uint32_t depth, uint32_t rowWidth,
                                                     uint64_t offset = 0) {
        RenderTextureCopyLocation location;
        location.type = RenderTextureCopyType::PLACED_FOOTPRINT;
        location.buffer = buffer;
        // Filled by position. Four neighbouring fields are uint32_t, so reordering them in the
        // struct would still compile and silently swap their values.
        location.placedFootprint = {format, width, height, depth, rowWidth, offset};
        return location;
    }
};

// Holds no stride: that comes from the RenderInputSlot array passed beside the views to
// setVertexBuffers().
struct RenderVertexBufferView {
    RenderBufferReference buffer;
    uint32_t size = 0;
};

struct RenderIndexBufferView {
    RenderBufferReference buffer;
    uint32_t size = 0;
    RenderFormat format = RenderFormat::UNKNOWN;  // R16_UINT or R32_UINT
};

struct RenderInputSlot {
    uint32_t index = 0;
    uint32_t stride = 0;
    // PER_INSTANCE_DATA advances the slot once per instance and not once per vertex.
    RenderInputSlotClassification classification = RenderInputSlotClassification::PER_VERTEX_DATA;
};

// `location` binds the element on SPIR-V; the semantic names it elsewhere.
struct RenderInputElement {
    const char* semanticName = nullptr;
    uint32_t semanticIndex = 0;
    uint32_t location = 0;
    RenderFormat format = RenderFormat::UNKNOWN;
    uint32_t slotIndex = 0;
    // Counted from the start of one vertex in its slot: after an R32G32B32_FLOAT position at 0, a
    // tightly packed next element is at 12.
    uint32_t alignedByteOffset = 0;
};

struct RenderBlendDesc {
    bool blendEnabled = false;
    RenderBlend srcBlend = RenderBlend::ONE;
    RenderBlend dstBlend = RenderBlend::ZERO;
    RenderBlendOperation blendOp = RenderBlendOperation::ADD;
    RenderBlend srcBlendAlpha = RenderBlend::ONE;
    RenderBlend dstBlendAlpha = RenderBlend::ZERO;
    RenderBlendOperation blendOpAlpha = RenderBlendOperation::ADD;
    uint8_t renderTargetWriteMask = RenderColorWriteEnable::ALL;

    // The defaults already describe a plain overwrite: blending is off, and the factors ONE and
    // ZERO would give source × 1 + destination × 0 even if it were on.
    static RenderBlendDesc Copy() { return {}; }

    // colour = src × src.a + dst × (1 − src.a); alpha = src + dst × (1 − src.a).
    static RenderBlendDesc AlphaBlend() {
        RenderBlendDesc desc;
        desc.blendEnabled = true;
        desc.srcBlend = RenderBlend::SRC_ALPHA;
        desc.dstBlend = RenderBlend::INV_SRC_ALPHA;
        // Alpha uses ONE where colour uses SRC_ALPHA so that coverage accumulates. Source and
        // destination alpha of 0.5 give 0.5 + 0.5 × 0.5 = 0.75; scaling the source by its own
        // alpha would give 0.5. Both blend operations stay at their default, ADD.
        desc.srcBlendAlpha = RenderBlend::ONE;
        desc.dstBlendAlpha = RenderBlend::INV_SRC_ALPHA;
        return desc;
    }
};

struct RenderStencilFaceDesc {
    // Applied when the stencil test itself fails; depthFailOp applies when stencil passes but
    // depth fails, and passOp when both pass. The defaults always pass and change nothing.
    RenderStencilOp failOp = RenderStencilOp::KEEP;
    RenderStencilOp depthFailOp = RenderStencilOp::KEEP;
    RenderStencilOp passOp = RenderStencilOp::KEEP;
    RenderComparisonFunction func = RenderComparisonFunction::ALWAYS;
};

struct RenderStencilDesc {
    // Masks both the reference and the stored value before they are compared, while writeMask
    // limits which stored bits change. The masks and the reference are shared by both faces.
    uint8_t readMask = 0xFF;
    uint8_t writeMask = 0xFF;
    uint8_t reference = 0;
    RenderStencilFaceDesc front;
    RenderStencilFaceDesc back;
};

struct RenderGraphicsPipelineDesc {
    static constexpr uint32_t MaxRenderTargets = 8;
    // This and the other pointers in the record are borrowed, including the slot, element and
    // constant arrays, so they must stay valid until the create call has used them.
    const RenderPipelineLayout* pipelineLayout = nullptr;
    const RenderShader* vertexShader = nullptr;
    const RenderShader* geometryShader = nullptr;
    const RenderShader* pixelShader = nullptr;
    // Has no effect until depthEnabled is set; by default the pipeline neither tests nor writes
    // depth.
    RenderComparisonFunction depthFunction = RenderComparisonFunction::LESS;
    bool depthClipEnabled = true;
    int32_t depthBias = 0;
    float slopeScaledDepthBias = 0.0f;
    float depthBiasClamp = 0.0f;
    bool dynamicDepthBiasEnabled = false;
    bool depthEnabled = false;
    bool depthWriteEnabled = false;
    bool stencilEnabled = false;
    RenderStencilDesc stencil;
    RenderMultisampling multisampling;
    bool alphaToCoverageEnabled = false;
    RenderPrimitiveTopology primitiveTopology = RenderPrimitiveTopology::TRIANGLE_LIST;
    RenderCullMode cullMode = RenderCullMode::NONE;
    bool frontCounterClockwise = false;
    // The empty braces matter: a bare array of enums would start with indeterminate values, while
    // these start as UNKNOWN. The blend array needs none because RenderBlendDesc initialises its
    // own fields.
    RenderFormat renderTargetFormat[MaxRenderTargets] = {};
    RenderBlendDesc renderTargetBlend[MaxRenderTargets];
    uint32_t renderTargetCount = 0;
    bool logicOpEnabled = false;
    RenderLogicOperation logicOp = RenderLogicOperation::NOOP;
    RenderFormat depthTargetFormat = RenderFormat::UNKNOWN;
    const RenderInputSlot* inputSlots = nullptr;
    uint32_t inputSlotsCount = 0;
    const RenderInputElement* inputElements = nullptr;
    uint32_t inputElementsCount = 0;
    const RenderSpecConstant* specConstants = nullptr;
    uint32_t specConstantsCount = 0;
};

struct RenderComputePipelineDesc {
    const RenderPipelineLayout* pipelineLayout = nullptr;
    const RenderShader* computeShader = nullptr;
    const RenderSpecConstant* specConstants = nullptr;
    uint32_t specConstantsCount = 0;
    // Invocations in one group, as opposed to the group counts given to dispatch(): groups of 8 x
    // 8 x 1 need 240 x 135 x 1 of them to cover 1920 x 1080.
    uint32_t threadGroupSizeX = 0;
    uint32_t threadGroupSizeY = 0;
    uint32_t threadGroupSizeZ = 0;
};

// `immutableSampler`, when set, points at `count` samplers baked into the set.
struct RenderDescriptorRange {
    RenderDescriptorRangeType type = RenderDescriptorRangeType::UNKNOWN;
    uint32_t count = 0;
    // The shader's binding number, not the index used to fill the set. Indexes follow range order
    // and counts: ranges of 1, 4 and 1 descriptors start at indexes 0, 1 and 5 whatever their
    // bindings are.
    uint32_t binding = 0;
    // RenderDescriptorSetBuilder writes this pointer afresh each time it hands out a description,
    // because a copied builder has sampler lists of its own and an older pointer would still lead
    // to the original's.
    const RenderSampler* const* immutableSampler = nullptr;
};

// When `lastRangeIsBoundless` the last range holds up to `boundlessRangeSize`
// descriptors (its own count is ignored); the backend trims that to what the
// device allows.
struct RenderDescriptorSetDesc {
    // Not owned. When the description comes from a builder, this points into the builder's vector,
    // and adding a range or destroying the builder can leave it dangling.
    const RenderDescriptorRange* descriptorRanges = nullptr;
    uint32_t descriptorRangesCount = 0;
    bool lastRangeIsBoundless = false;
    uint32_t boundlessRangeSize = 0;
};

// The pipeline layout builder fills this by position as binding, set, offset, size, stageFlags,
// whereas its own addPushConstant() takes the offset last; a change of field order must be carried
// over there.
struct RenderPushConstantRange {
    uint32_t binding = 0;
    uint32_t set = 0;
    uint32_t offset = 0;
    uint32_t size = 0;
    RenderShaderStageFlags stageFlags = RenderShaderStageFlag::NONE;
};

struct RenderPipelineLayoutDesc {
    const RenderPushConstantRange* pushConstantRanges = nullptr;
    uint32_t pushConstantRangesCount = 0;
    // The position in this array is the set number, so entry 0 describes set 0. From the layout
    // builder, the array is rebuilt on each request, which invalidates descriptions handed out
    // earlier.
    const RenderDescriptorSetDesc* descriptorSetDescs = nullptr;
    uint32_t descriptorSetDescsCount = 0;
};

struct RenderFramebufferDesc {
    // An array of texture pointers, not of textures; it may stay null with a count of 0 for a
    // target that has only depth.
    const RenderTexture** colorAttachments = nullptr;
    uint32_t colorAttachmentsCount = 0;
    const RenderTexture* depthAttachment = nullptr;
    bool depthAttachmentReadOnly = false;
};

struct RenderPoolDesc {
    RenderHeapType heapType = RenderHeapType::UNKNOWN;
    uint32_t minBlockCount = 0;
    uint32_t maxBlockCount = 0;  // 0: no limit
    bool useLinearAlgorithm = false;
    bool allowOnlyBufferResources = false;
};

struct RenderWindow {
    void* window = nullptr;  // the native window (an SDL_Window* on Linux)
};

struct RenderSwapChainDesc {
    RenderWindow renderWindow;
    RenderFormat format = RenderFormat::UNKNOWN;
    uint32_t textureCount = 0;
    RenderSwapChainColorSpace colorSpace = RenderSwapChainColorSpace::STANDARD;
    bool presentTimingEnabled = false;
    uint32_t maxFramesInFlight = 0;
};

struct RenderAccelerationStructureDesc {
    RenderAccelerationStructureType type = RenderAccelerationStructureType::UNKNOWN;
    // The structure lives in a buffer the caller provides, starting at this reference's offset, so
    // that buffer has to outlast its use.
    RenderBufferReference buffer;
    uint64_t size = 0;
};

struct RenderBottomLevelASMesh {
    RenderBufferReference indexBuffer;
    RenderBufferReference vertexBuffer;
    RenderFormat indexFormat = RenderFormat::UNKNOWN;
    RenderFormat vertexFormat = RenderFormat::UNKNOWN;
    uint32_t indexCount = 0;
    uint32_t vertexCount = 0;
    uint32_t vertexStride = 0;
    bool isOpaque = false;
};

struct RenderAffineTransform {
    // Three rows of four columns with an implied last row of 0, 0, 0, 1. Translation is in the
    // last column: moving by 5 along x sets m[0][3] to 5. The default is the identity.
    float m[3][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}};
};

struct RenderTopLevelASInstance {
    // Refers to the buffer holding the bottom-level structure, not to the
    // RenderAccelerationStructure object.
    RenderBufferReference bottomLevelAS;
    uint32_t instanceID = 0;
    // A ray considers an instance only if this mask ANDed with the ray's own is non-zero, so the
    // default of 0 hides the instance from rays until it is set.
    uint32_t instanceMask = 0;
    uint32_t instanceContributionToHitGroupIndex = 0;
    bool cullDisable = false;
    RenderAffineTransform transform;
};

// setBottomLevelASBuildInfo() fills this from the meshes first; its two sizes then serve for the
// storage and scratch buffers, and buildBottomLevelAS() takes the same record when the build is
// recorded.
struct RenderBottomLevelASBuildInfo {
    uint32_t meshCount = 0;
    uint64_t accelerationStructureSize = 0;
    uint64_t scratchSize = 0;
    std::vector<uint8_t> buildData;
};

struct RenderTopLevelASBuildInfo {
    uint32_t instanceCount = 0;
    uint64_t accelerationStructureSize = 0;
    uint64_t scratchSize = 0;
    // Instance data on the CPU side. buildTopLevelAS() takes its instances from a separate GPU
    // buffer reference, so filling this vector alone does not supply them.
    std::vector<uint8_t> instancesBufferData;
};

struct RenderInterfaceCapabilities {
    RenderShaderFormat shaderFormat = RenderShaderFormat::UNKNOWN;
};

// Probed from the device; a feature the device lacks reads false.
struct RenderDeviceCapabilities {
    bool raytracing = false;
    bool raytracingStateUpdate = false;
    bool sampleLocations = false;
    bool descriptorIndexing = false;
    bool scalarBlockLayout = false;
    bool samplerMirrorClampToEdge = false;
    bool presentWait = false;
    bool displayTiming = false;
    bool preferHDR = false;
    bool resolveTextureRegion = false;
    bool dualSourceBlending = false;
    bool timestamps = false;
    uint32_t maxTextureSize = 0;
    uint32_t maxPushConstantsSize = 0;
    // Textures a boundless texture range (with no other descriptors in its
    // set) holds on this device; 0 when the backend sets no such limit.
    uint32_t boundlessTextureCount = 0;
};

struct RenderDeviceDescription {
    std::string name;
    uint32_t vendor = 0;
    uint64_t driverVersion = 0;
    uint64_t dedicatedVideoMemory = 0;  // bytes
};

} // namespace orvane
