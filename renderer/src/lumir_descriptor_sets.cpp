/*
 * Declares the resource layouts of the renderer's shader passes. Each constructor adds its ranges
 * to the inherited setBuilder, keeps the returned index in a member for later binding, and ends
 * with finish, which closes the layout and creates the set when there is a device. The literal
 * numbers are shader binding slots and must agree with the shaders; the stored indices are a
 * separate numbering chosen by the builder. Resource types matter as much as slots: read-only and
 * read-write variants of one resource are different declarations.
 */
#include "lumir/lumir_descriptor_sets.h"

#include <algorithm>

#include "lumir/lumir_shader_library.h"

namespace Lumir {

// Has to be the last step of a constructor, since end closes the list of ranges before create uses
// it. With a null device the builder is still completed, but descriptorSet is left as it was,
// which allows an object to serve as a layout description only.
void DescriptorSetClass::finish(orvane::RenderDevice *device, bool lastRangeIsBoundless, uint32_t boundlessSize) {
    setBuilder.end(lastRangeIsBoundless, boundlessSize);
    if (device != nullptr) {
        descriptorSet = setBuilder.create(device);
    }
}

namespace {
// The builder expects an array of sampler pointers, so the address of the single pointer is passed
// with a count of 1. The sampler itself still belongs to the caller's library.
uint32_t immutable(orvane::RenderDescriptorSetBuilder &builder, uint32_t binding, const orvane::RenderSampler *sampler) {
    return builder.addImmutableSampler(binding, &sampler, 1);
}
} // namespace

// Nearest filtering hands the shader unblended texels, and clamping repeats the border texel for
// coordinates outside the image.
BicubicScalingDescriptorSet::BicubicScalingDescriptorSet(const SamplerLibrary &samplers, orvane::RenderDevice *device) {
    gInput = setBuilder.addTexture(1);
    gOutput = setBuilder.addReadWriteTexture(2);
    gSampler = immutable(setBuilder, 3, samplers.nearest.clampClamp.get());
    finish(device);
}

GaussianFilterDescriptorSet::GaussianFilterDescriptorSet(const SamplerLibrary &samplers, orvane::RenderDevice *device) {
    gInput = setBuilder.addTexture(1);
    gOutput = setBuilder.addReadWriteTexture(2);
    gSampler = immutable(setBuilder, 3, samplers.nearest.clampClamp.get());
    finish(device);
}

// The sampler takes slot 0 and the textures start at 2, leaving slot 1 unused. Slot numbers
// therefore cannot be derived from the order of the calls.
RaytracingComposeDescriptorSet::RaytracingComposeDescriptorSet(const SamplerLibrary &samplers,
                                                               orvane::RenderDevice *device) {
    gSampler = immutable(setBuilder, 0, samplers.linear.clampClamp.get());
    gDiffuse = setBuilder.addTexture(2);
    gDirectLight = setBuilder.addTexture(3);
    gIndirectLight = setBuilder.addTexture(4);
    gReflection = setBuilder.addTexture(5);
    gRefraction = setBuilder.addTexture(6);
    gTransparent = setBuilder.addTexture(7);
    finish(device);
}

// Uses linear filtering, unlike the scaling and Gaussian sets above, so samples between texels of
// these inputs are blended.
PostProcessDescriptorSet::PostProcessDescriptorSet(const SamplerLibrary &samplers, orvane::RenderDevice *device) {
    RtParams = setBuilder.addConstantBuffer(0);
    gInput = setBuilder.addTexture(1);
    gFlow = setBuilder.addTexture(2);
    gLumaAvg = setBuilder.addTexture(3);
    gSampler = immutable(setBuilder, 4, samplers.linear.clampClamp.get());
    finish(device);
}

// The histogram is declared read-write here and read-only in HistogramAverageDescriptorSet, at a
// different slot in each: 2 here, 1 there.
LuminanceHistogramDescriptorSet::LuminanceHistogramDescriptorSet(orvane::RenderDevice *device) {
    HDRTexture = setBuilder.addTexture(1);
    LuminanceHistogram = setBuilder.addReadWriteStructuredBuffer(2);
    finish(device);
}

HistogramAverageDescriptorSet::HistogramAverageDescriptorSet(orvane::RenderDevice *device) {
    LuminanceHistogram = setBuilder.addStructuredBuffer(1);
    LuminanceOutput = setBuilder.addReadWriteTexture(2);
    finish(device);
}

// Per-vertex streams are formatted buffers, whose element format is converted on read, while
// matrices and results are structured buffers. The output order differs from the input order:
// sources run position, velocity, normal, but destinations run position, normal, velocity.
RSPWorldDescriptorSet::RSPWorldDescriptorSet(orvane::RenderDevice *device) {
    srcPos = setBuilder.addFormattedBuffer(1);
    srcVel = setBuilder.addFormattedBuffer(2);
    srcNorm = setBuilder.addFormattedBuffer(3);
    srcIndices = setBuilder.addFormattedBuffer(4);
    worldMats = setBuilder.addStructuredBuffer(5);
    invTWorldMats = setBuilder.addStructuredBuffer(6);
    prevWorldMats = setBuilder.addStructuredBuffer(7);
    dstPos = setBuilder.addReadWriteStructuredBuffer(8);
    dstNorm = setBuilder.addReadWriteStructuredBuffer(9);
    dstVel = setBuilder.addReadWriteStructuredBuffer(10);
    finish(device);
}

TextureDecodeDescriptorSet::TextureDecodeDescriptorSet(orvane::RenderDevice *device) {
    TMEM = setBuilder.addTexture(1);
    RGBA32 = setBuilder.addReadWriteTexture(2);
    finish(device);
}

BoxFilterDescriptorSet::BoxFilterDescriptorSet(orvane::RenderDevice *device) {
    gInput = setBuilder.addTexture(1);
    gOutput = setBuilder.addReadWriteTexture(2);
    finish(device);
}

RSPProcessDescriptorSet::RSPProcessDescriptorSet(orvane::RenderDevice *device) {
    uint32_t *formatted[] = {&srcPos, &srcVel, &srcTc, &srcTcVel, &srcCol, &srcNorm, &srcViewProjIndices,
                             &srcWorldIndices, &srcFogIndices, &srcLightIndices, &srcLightCounts, &srcLookAtIndices};
    // One counter runs through all three loops, so list order alone decides the slots: 1-12 for
    // formatted inputs, 13-18 for structured inputs and 19-21 for outputs. Inserting or moving an
    // entry shifts every slot after it, and the shader has to change with it.
    uint32_t binding = 1;
    for (uint32_t *index : formatted) *index = setBuilder.addFormattedBuffer(binding++);
    for (uint32_t *index : {&rspViewportVector, &rspFogVector, &rspLightVector, &rspLookAtVector, &viewProjTransforms,
                            &worldTransforms}) {
        *index = setBuilder.addStructuredBuffer(binding++);
    }
    for (uint32_t *index : {&dstPos, &dstTc, &dstCol}) *index = setBuilder.addReadWriteStructuredBuffer(binding++);
    finish(device);
}

// The screen positions are read-write, so this pass can patch them in place; only the
// modifications arrive as a separate input.
RSPModifyDescriptorSet::RSPModifyDescriptorSet(orvane::RenderDevice *device) {
    srcModifyPos = setBuilder.addFormattedBuffer(1);
    screenPos = setBuilder.addReadWriteStructuredBuffer(2);
    finish(device);
}

RSPSmoothNormalDescriptorSet::RSPSmoothNormalDescriptorSet(orvane::RenderDevice *device) {
    srcWorldPos = setBuilder.addStructuredBuffer(1);
    srcCol = setBuilder.addStructuredBuffer(2);
    srcFaceIndices = setBuilder.addStructuredBuffer(3);
    dstWorldNorm = setBuilder.addReadWriteStructuredBuffer(4);
    finish(device);
}

// Here the screen positions are only read, and the face indices go from one buffer to another
// instead of being edited in place.
RSPVertexTestZDescriptorSet::RSPVertexTestZDescriptorSet(orvane::RenderDevice *device) {
    screenPos = setBuilder.addStructuredBuffer(1);
    srcFaceIndices = setBuilder.addStructuredBuffer(2);
    dstFaceIndices = setBuilder.addReadWriteStructuredBuffer(3);
    finish(device);
}

FramebufferReadChangesDescriptorBufferSet::FramebufferReadChangesDescriptorBufferSet(orvane::RenderDevice *device) {
    gNewInput = setBuilder.addFormattedBuffer(1);
    gCurInput = setBuilder.addFormattedBuffer(2);
    gOutputCount = setBuilder.addReadWriteStructuredBuffer(3);
    finish(device);
}

// Slots start at 0 here, while the matching read-only textures in
// FramebufferDrawChangesDescriptorSet start at 1. The colour, depth, boolean order is the same in
// both.
FramebufferReadChangesDescriptorChangesSet::FramebufferReadChangesDescriptorChangesSet(orvane::RenderDevice *device) {
    gOutputChangeColor = setBuilder.addReadWriteTexture(0);
    gOutputChangeDepth = setBuilder.addReadWriteTexture(1);
    gOutputChangeBoolean = setBuilder.addReadWriteTexture(2);
    finish(device);
}

FramebufferDrawChangesDescriptorSet::FramebufferDrawChangesDescriptorSet(orvane::RenderDevice *device) {
    gColor = setBuilder.addTexture(1);
    gDepth = setBuilder.addTexture(2);
    gBoolean = setBuilder.addTexture(3);
    finish(device);
}

// The counter sits at slot 0 in this set but at slot 3 in
// FramebufferReadChangesDescriptorBufferSet, so the two layouts are not interchangeable.
FramebufferClearChangesDescriptorSet::FramebufferClearChangesDescriptorSet(orvane::RenderDevice *device) {
    gOutputCount = setBuilder.addReadWriteStructuredBuffer(0);
    finish(device);
}

// The destination buffer and the source texture of a framebuffer write live in two sets, so either
// can be swapped without touching the other.
FramebufferWriteDescriptorBufferSet::FramebufferWriteDescriptorBufferSet(orvane::RenderDevice *device) {
    gOutput = setBuilder.addReadWriteFormattedBuffer(1);
    finish(device);
}

FramebufferWriteDescriptorTextureSet::FramebufferWriteDescriptorTextureSet(orvane::RenderDevice *device) {
    gInput = setBuilder.addTexture(0);
    finish(device);
}

RenderTargetCopyDescriptorSet::RenderTargetCopyDescriptorSet(orvane::RenderDevice *device) {
    gInput = setBuilder.addTexture(1);
    finish(device);
}

TextureCopyDescriptorSet::TextureCopyDescriptorSet(orvane::RenderDevice *device) {
    gInput = setBuilder.addTexture(1);
    finish(device);
}

ReinterpretDescriptorSet::ReinterpretDescriptorSet(orvane::RenderDevice *device) {
    gInputColor = setBuilder.addTexture(1);
    gInputTLUT = setBuilder.addTexture(2);
    gOutput = setBuilder.addReadWriteTexture(3);
    finish(device);
}

FramebufferRendererDescriptorCommonSet::FramebufferRendererDescriptorCommonSet(const SamplerLibrary &samplerLibrary,
                                                                               bool raytracing,
                                                                               orvane::RenderDevice *device) {
    FrParams = setBuilder.addConstantBuffer(1);
    instanceRDPParams = setBuilder.addStructuredBuffer(2);
    RDPTiles = setBuilder.addStructuredBuffer(3);
    GPUTiles = setBuilder.addStructuredBuffer(4);
    instanceRenderIndices = setBuilder.addStructuredBuffer(5);
    DynamicRenderParams = setBuilder.addStructuredBuffer(6);
    const SamplerSet *sets[] = {&samplerLibrary.linear, &samplerLibrary.nearest};
    uint32_t binding = 7;
    // Taken before the loop, this is the index of the first of 18 samplers. Only that first index
    // is stored, so the samplers have to stay consecutive.
    samplers = setBuilder.getDescriptorCount();
    for (const SamplerSet *set : sets) {
        // Linear samplers fill slots 7-15 and nearest ones 16-24. Sampler i of the nearest set is
        // at 16 + i, so at(2) lands on 18, and the next free slot is the 25 used below.
        for (uint32_t i = 0; i < 9; i++) immutable(setBuilder, binding++, set->at(i));
    }
    RtParams = setBuilder.addConstantBuffer(25);
    // Without raytracing this range is absent and sceneBVH is not assigned here. The image slots
    // below are fixed either way, but their indices should be read from the members, as the number
    // of preceding ranges varies.
    if (raytracing) sceneBVH = setBuilder.addAccelerationStructure(26);
    // Slots are written out because they have gaps: 59 and 61-64 are skipped, so a running counter
    // like the one in RSPProcessDescriptorSet would not work.
    const struct {
        uint32_t *index;
        uint32_t binding;
    } images[] = {{&gShadingPosition, 46}, {&gShadingNormal, 47}, {&gShadingSpecular, 48}, {&gDiffuse, 49},
                  {&gInstanceId, 50}, {&gDirectLightAccum, 51}, {&gIndirectLightAccum, 52}, {&gReflection, 53},
                  {&gRefraction, 54}, {&gTransparent, 55}, {&gFlow, 56}, {&gReactiveMask, 57}, {&gLockMask, 58},
                  {&gDepth, 60}, {&gFilteredDirectLight, 65}, {&gFilteredIndirectLight, 66}};
    for (const auto &image : images) *image.index = setBuilder.addReadWriteTexture(image.binding);
    finish(device);
}

// Zero stands for "no limit given", whether from a null device or from the device's report, and
// yields MaxTextures. Any other limit can only lower the result, never raise it above MaxTextures.
uint32_t FramebufferRendererDescriptorTextureSet::capacity(const orvane::RenderDevice *device) {
    const uint32_t limit = device != nullptr ? device->getCapabilities().boundlessTextureCount : 0;
    return limit == 0 ? MaxTextures : std::min(limit, MaxTextures);
}

FramebufferRendererDescriptorTextureSet::FramebufferRendererDescriptorTextureSet(orvane::RenderDevice *device) {
    // This must stay the final range, because finish marks the last range as the boundless one.
    // Anything added after it would be treated as the open-ended array instead.
    gTextures = setBuilder.addTexture(0, MaxTextures);
    finish(device, true, MaxTextures);
}

FramebufferRendererDescriptorFramebufferSet::FramebufferRendererDescriptorFramebufferSet(orvane::RenderDevice *device) {
    FbParams = setBuilder.addConstantBuffer(0);
    gColor = setBuilder.addTexture(1);
    gBackgroundDepth = setBuilder.addTexture(2);
    finish(device);
}

} // namespace Lumir
