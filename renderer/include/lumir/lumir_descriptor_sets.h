// Descriptor-set classes of the renderer's fixed passes.
//
// Each class declares its ranges through a descriptor-set builder and keeps
// the descriptor index of every named resource (consecutive in declaration
// order; an array range takes one index per element). Given a device it
// creates and owns the GPU set, which users fill by those indexes; given a
// null device it only builds the description, which is how the shader
// library makes pipeline layouts. Binding numbers are the programs' own
// (see shaders/). Byte-address buffers are storage buffers (read-only or
// read-write structured kinds).
#pragma once

#include <cstdint>
#include <memory>

#include "orvane/render_interface.h"

namespace Lumir {

struct SamplerLibrary;

class DescriptorSetClass {
public:
    virtual ~DescriptorSetClass() = default;
    const orvane::RenderDescriptorSetBuilder &builder() const { return setBuilder; }
    orvane::RenderDescriptorSetDesc description() const { return setBuilder.getDescriptorSetDesc(); }
    orvane::RenderDescriptorSet *get() const { return descriptorSet.get(); }

    std::unique_ptr<orvane::RenderDescriptorSet> descriptorSet; // null without a device

protected:
    DescriptorSetClass() { setBuilder.begin(); }
    // Closes the description and creates the set when `device` is given.
    void finish(orvane::RenderDevice *device, bool lastRangeIsBoundless = false, uint32_t boundlessSize = 0);

    orvane::RenderDescriptorSetBuilder setBuilder;
};

// Compute filters: input texture, output image, an immutable nearest
// clamp sampler.
struct BicubicScalingDescriptorSet : DescriptorSetClass {
    uint32_t gInput, gOutput, gSampler;
    BicubicScalingDescriptorSet(const SamplerLibrary &samplers, orvane::RenderDevice *device);
};

struct GaussianFilterDescriptorSet : DescriptorSetClass {
    uint32_t gInput, gOutput, gSampler;
    GaussianFilterDescriptorSet(const SamplerLibrary &samplers, orvane::RenderDevice *device);
};

struct RaytracingComposeDescriptorSet : DescriptorSetClass {
    uint32_t gSampler, gDiffuse, gDirectLight, gIndirectLight, gReflection, gRefraction, gTransparent;
    RaytracingComposeDescriptorSet(const SamplerLibrary &samplers, orvane::RenderDevice *device);
};

struct PostProcessDescriptorSet : DescriptorSetClass {
    uint32_t RtParams, gInput, gFlow, gLumaAvg, gSampler;
    PostProcessDescriptorSet(const SamplerLibrary &samplers, orvane::RenderDevice *device);
};

struct LuminanceHistogramDescriptorSet : DescriptorSetClass {
    uint32_t HDRTexture, LuminanceHistogram;
    explicit LuminanceHistogramDescriptorSet(orvane::RenderDevice *device);
};

struct HistogramAverageDescriptorSet : DescriptorSetClass {
    uint32_t LuminanceHistogram, LuminanceOutput;
    explicit HistogramAverageDescriptorSet(orvane::RenderDevice *device);
};

struct RSPWorldDescriptorSet : DescriptorSetClass {
    uint32_t srcPos, srcVel, srcNorm, srcIndices, worldMats, invTWorldMats, prevWorldMats, dstPos, dstNorm, dstVel;
    explicit RSPWorldDescriptorSet(orvane::RenderDevice *device);
};

struct TextureDecodeDescriptorSet : DescriptorSetClass {
    uint32_t TMEM, RGBA32;
    explicit TextureDecodeDescriptorSet(orvane::RenderDevice *device);
};

// Render-target downsampling.
struct BoxFilterDescriptorSet : DescriptorSetClass {
    uint32_t gInput, gOutput;
    explicit BoxFilterDescriptorSet(orvane::RenderDevice *device);
};

// GPU vertex passes.
struct RSPProcessDescriptorSet : DescriptorSetClass {
    uint32_t srcPos, srcVel, srcTc, srcTcVel, srcCol, srcNorm, srcViewProjIndices, srcWorldIndices, srcFogIndices,
        srcLightIndices, srcLightCounts, srcLookAtIndices;
    uint32_t rspViewportVector, rspFogVector, rspLightVector, rspLookAtVector, viewProjTransforms, worldTransforms;
    uint32_t dstPos, dstTc, dstCol;
    explicit RSPProcessDescriptorSet(orvane::RenderDevice *device);
};

struct RSPModifyDescriptorSet : DescriptorSetClass {
    uint32_t srcModifyPos, screenPos;
    explicit RSPModifyDescriptorSet(orvane::RenderDevice *device);
};

struct RSPSmoothNormalDescriptorSet : DescriptorSetClass {
    uint32_t srcWorldPos, srcCol, srcFaceIndices, dstWorldNorm;
    explicit RSPSmoothNormalDescriptorSet(orvane::RenderDevice *device);
};

struct RSPVertexTestZDescriptorSet : DescriptorSetClass {
    uint32_t screenPos, srcFaceIndices, dstFaceIndices;
    explicit RSPVertexTestZDescriptorSet(orvane::RenderDevice *device);
};

// Framebuffer reads and writes between RDRAM words and targets.
struct FramebufferReadChangesDescriptorBufferSet : DescriptorSetClass {
    uint32_t gNewInput, gCurInput, gOutputCount;
    explicit FramebufferReadChangesDescriptorBufferSet(orvane::RenderDevice *device);
};

struct FramebufferReadChangesDescriptorChangesSet : DescriptorSetClass {
    uint32_t gOutputChangeColor, gOutputChangeDepth, gOutputChangeBoolean;
    explicit FramebufferReadChangesDescriptorChangesSet(orvane::RenderDevice *device);
};

struct FramebufferDrawChangesDescriptorSet : DescriptorSetClass {
    uint32_t gColor, gDepth, gBoolean;
    explicit FramebufferDrawChangesDescriptorSet(orvane::RenderDevice *device);
};

// The change counter the read programs add to, for the program that clears it.
struct FramebufferClearChangesDescriptorSet : DescriptorSetClass {
    uint32_t gOutputCount;
    explicit FramebufferClearChangesDescriptorSet(orvane::RenderDevice *device);
};

// The write programs' output buffer (set 0) and the target they read (set 1).
struct FramebufferWriteDescriptorBufferSet : DescriptorSetClass {
    uint32_t gOutput;
    explicit FramebufferWriteDescriptorBufferSet(orvane::RenderDevice *device);
};

struct FramebufferWriteDescriptorTextureSet : DescriptorSetClass {
    uint32_t gInput;
    explicit FramebufferWriteDescriptorTextureSet(orvane::RenderDevice *device);
};

// One texture read by a full-screen copy: between render targets, for the
// shader resolve and for tile copies.
struct RenderTargetCopyDescriptorSet : DescriptorSetClass {
    uint32_t gInput;
    explicit RenderTargetCopyDescriptorSet(orvane::RenderDevice *device);
};

struct TextureCopyDescriptorSet : DescriptorSetClass {
    uint32_t gInput;
    explicit TextureCopyDescriptorSet(orvane::RenderDevice *device);
};

struct ReinterpretDescriptorSet : DescriptorSetClass {
    uint32_t gInputColor, gInputTLUT, gOutput;
    explicit ReinterpretDescriptorSet(orvane::RenderDevice *device);
};

// Raster passes. Set 0: frame constants, per-draw records, the eighteen
// immutable samplers (the first nine of `linear` at 7-15, of `nearest` at
// 16-24), then the ray tracer's constants and images from binding 25 (an
// acceleration structure at 26 only on devices that trace rays).
struct FramebufferRendererDescriptorCommonSet : DescriptorSetClass {
    static constexpr uint32_t SamplerCount = 18;
    uint32_t FrParams, instanceRDPParams, RDPTiles, GPUTiles, instanceRenderIndices, DynamicRenderParams;
    uint32_t samplers;  // first of the eighteen
    uint32_t RtParams;
    uint32_t sceneBVH = UINT32_MAX; // only with ray tracing
    uint32_t gShadingPosition, gShadingNormal, gShadingSpecular, gDiffuse, gInstanceId, gDirectLightAccum,
        gIndirectLightAccum, gReflection, gRefraction, gTransparent, gFlow, gReactiveMask, gLockMask, gDepth,
        gFilteredDirectLight, gFilteredIndirectLight;
    FramebufferRendererDescriptorCommonSet(const SamplerLibrary &samplers, bool raytracing,
                                           orvane::RenderDevice *device);
};

// Sets 1 and 2: one array of up to 8192 textures (trimmed to what the
// device allows), read as 2D images at set 1 and as TMEM words at set 2.
struct FramebufferRendererDescriptorTextureSet : DescriptorSetClass {
    static constexpr uint32_t MaxTextures = 8192;
    uint32_t gTextures;
    // Slots the set holds on `device`: 8192 or fewer where the device's
    // limits allow fewer. The raster programs' arrays are specialised to it.
    static uint32_t capacity(const orvane::RenderDevice *device);
    explicit FramebufferRendererDescriptorTextureSet(orvane::RenderDevice *device);
};

// Set 3: the pair's parameters, colour texture and background depth.
struct FramebufferRendererDescriptorFramebufferSet : DescriptorSetClass {
    uint32_t FbParams, gColor, gBackgroundDepth;
    explicit FramebufferRendererDescriptorFramebufferSet(orvane::RenderDevice *device);
};

} // namespace Lumir
