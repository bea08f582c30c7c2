/*
 * Builds the renderer's fixed GPU pipelines from shader blobs embedded in the program and keeps
 * each pipeline together with its layout in an Entry. setupCommonShaders has to run first, since
 * it creates the samplers that later layouts refer to; setupMultisamplingShaders then adds the
 * pipelines that depend on the sample count. Both describe a layout as a short list of descriptor
 * sets plus push constants and pass it to the buildCompute and buildGraphics helpers, which fill
 * the Entry. Shader objects live only while pipelines are being created. destroyEntries releases
 * every pipeline before its layout.
 */
#include "lumir/lumir_shader_library.h"

#include <initializer_list>

#include "embedded_program_blobs.h"

namespace Lumir {

using orvane::RenderFormat;
using orvane::RenderShaderFormat;
namespace Stage = orvane::RenderShaderStageFlag;

// The pipelines that draw to color targets are created with this format, so a target they draw to
// must be created with the same `usesHDR` value.
RenderFormat colorBufferFormat(bool usesHDR) {
    return usesHDR ? RenderFormat::R16G16B16A16_UNORM : RenderFormat::R8G8B8A8_UNORM;
}

// buildGraphics puts this format into every pipeline with `depthAlways`, so changing it changes
// what depth targets those pipelines accept.
RenderFormat depthBufferFormat() { return RenderFormat::D32_FLOAT; }

// The cast only lets this const accessor share slot()'s table; nothing is modified. The pointer is
// borrowed from the set, and is null until buildSamplerSet has filled that slot.
const orvane::RenderSampler *SamplerSet::at(uint32_t index) const {
    return const_cast<SamplerSet *>(this)->slot(index).get();
}

// Indices 0 to 8 run through the U mode in steps of three and the V mode within each step, both in
// the order wrap, mirror, clamp; 9 is border on both axes. buildSamplerSet computes its modes from
// the same order, so the two must change together. `index` must be below Count.
std::unique_ptr<orvane::RenderSampler> &SamplerSet::slot(uint32_t index) {
    std::unique_ptr<orvane::RenderSampler> *const samplers[Count] = {
        &wrapWrap, &wrapMirror, &wrapClamp, &mirrorWrap, &mirrorMirror,
        &mirrorClamp, &clampWrap, &clampMirror, &clampClamp, &borderBorder};
    return *samplers[index];
}

namespace {

// Borrows the embedded bytes and the entry point's name; it owns nothing, so it can be copied
// freely.
struct Program {
    const uint8_t *data;
    uint64_t size;
    const char *entryPoint;
};

// The blob's symbols are made from `name`, so a name without an embedded blob fails to build. The
// entry point is fixed per stage and has to be the one the blob was compiled with.
#define LUMIR_VS(name) Program{name##BlobSPIRV, name##BlobSPIRV_size, "VSMain"}
#define LUMIR_PS(name) Program{name##BlobSPIRV, name##BlobSPIRV_size, "PSMain"}
#define LUMIR_CS(name) Program{name##BlobSPIRV, name##BlobSPIRV_size, "CSMain"}

// Blob bytes are handed over in place. Only SPIR-V is carried on this
// platform; any other format gets null data of size 0.
std::unique_ptr<orvane::RenderShader> createShader(orvane::RenderDevice *device, RenderShaderFormat format,
                                                   const Program &program) {
    if (format == RenderShaderFormat::SPIRV) {
        return device->createShader(program.data, program.size, program.entryPoint, format);
    }
    return device->createShader(nullptr, 0, program.entryPoint, format);
}

// The list does not own its elements: they live as long as the Layout they were written in. A copy
// that outlives the original would point at dead descriptions, so a Layout is passed by reference
// and used within the scope that made it.
struct Layout {
    std::initializer_list<orvane::RenderDescriptorSetDesc> sets;
    uint32_t pushConstantSize = 0;
    orvane::RenderShaderStageFlags pushConstantStages = 0;
};

std::unique_ptr<orvane::RenderPipelineLayout> createLayout(orvane::RenderDevice *device, const Layout &layout) {
    orvane::RenderPipelineLayoutBuilder builder;
    builder.begin();
    // Size 0 means the shader takes no push constants; the stages are then ignored and no range is
    // added.
    if (layout.pushConstantSize > 0) {
        builder.addPushConstant(0, 0, layout.pushConstantSize, layout.pushConstantStages);
    }
    // Sets are added in list order, so swapping two entries of a list gives a different layout
    // from the one the shader was written for.
    for (const orvane::RenderDescriptorSetDesc &set : layout.sets) builder.addDescriptorSet(set);
    builder.end();
    return builder.create(device);
}

// One inline set of the library's own.
class InlineSet {
public:
    InlineSet() { builder.begin(); }
    InlineSet &texture(uint32_t binding) { return add(orvane::RenderDescriptorRangeType::TEXTURE, binding); }
    InlineSet &readWriteTexture(uint32_t binding) {
        return add(orvane::RenderDescriptorRangeType::READ_WRITE_TEXTURE, binding);
    }
    InlineSet &readWriteStructured(uint32_t binding) {
        return add(orvane::RenderDescriptorRangeType::READ_WRITE_STRUCTURED_BUFFER, binding);
    }
    InlineSet &immutableSampler(uint32_t binding, const orvane::RenderSampler *sampler) {
        builder.addImmutableSampler(binding, &sampler, 1);
        return *this;
    }
    // Ends the builder that the constructor began, so it comes last in a chain and is called once
    // per object. In the calls below the InlineSet is a temporary that lives to the end of the
    // full expression, and so through createLayout.
    orvane::RenderDescriptorSetDesc desc() {
        builder.end();
        return builder.getDescriptorSetDesc();
    }

private:
    // Each range holds a single descriptor. Returning the object itself is what lets the calls be
    // chained.
    InlineSet &add(orvane::RenderDescriptorRangeType type, uint32_t binding) {
        builder.addRange(type, binding, 1);
        return *this;
    }
    orvane::RenderDescriptorSetBuilder builder;
};

struct Workgroup {
    uint32_t x, y, z;
};

// Takes over `layout` and leaves both it and the new pipeline in `entry`. The shader object is
// local and is destroyed on return; the description only borrows it for the creation call.
void buildCompute(ShaderLibrary::Entry &entry, orvane::RenderDevice *device, RenderShaderFormat format,
                  const Program &program, Workgroup workgroup,
                  std::unique_ptr<orvane::RenderPipelineLayout> layout) {
    std::unique_ptr<orvane::RenderShader> shader = createShader(device, format, program);
    orvane::RenderComputePipelineDesc desc;
    desc.pipelineLayout = layout.get();
    desc.computeShader = shader.get();
    desc.threadGroupSizeX = workgroup.x;
    desc.threadGroupSizeY = workgroup.y;
    desc.threadGroupSizeZ = workgroup.z;
    entry.pipeline = device->createComputePipeline(desc);
    // Moved after creation, because the description points at the layout until then. If the entry
    // was already filled, this order also drops its old pipeline before its old layout.
    entry.pipelineLayout = std::move(layout);
}

// The defaults describe an opaque draw without depth; callers name a color format and turn on what
// they need.
struct GraphicsState {
    RenderFormat colorFormat = RenderFormat::UNKNOWN;
    bool alphaBlend = false;
    bool depthAlways = false; // depth test and write on, always passing, D32 float
    orvane::RenderMultisampling multisampling;
};

// Takes finished shader objects, so that one vertex or pixel shader can serve several pipelines.
// They stay the caller's and must last until this returns. The overload below builds the pixel
// shader from a blob and then calls this one.
void buildGraphics(ShaderLibrary::Entry &entry, orvane::RenderDevice *device, const orvane::RenderShader *vertexShader,
                   const orvane::RenderShader *pixelShader, std::unique_ptr<orvane::RenderPipelineLayout> layout,
                   const GraphicsState &state) {
    orvane::RenderGraphicsPipelineDesc desc;
    desc.pipelineLayout = layout.get();
    desc.vertexShader = vertexShader;
    desc.pixelShader = pixelShader;
    desc.depthClipEnabled = false;
    desc.primitiveTopology = orvane::RenderPrimitiveTopology::TRIANGLE_LIST;
    desc.cullMode = orvane::RenderCullMode::NONE;
    desc.frontCounterClockwise = false;
    desc.multisampling = state.multisampling;
    desc.renderTargetCount = 1;
    desc.renderTargetFormat[0] = state.colorFormat;
    desc.renderTargetBlend[0] = state.alphaBlend ? orvane::RenderBlendDesc::AlphaBlend() : orvane::RenderBlendDesc::Copy();
    // Without this flag the depth fields keep the defaults of the description, and the pipeline
    // names no depth format. With it every fragment passes the test, so the shader's depth
    // replaces what was there.
    if (state.depthAlways) {
        desc.depthEnabled = true;
        desc.depthWriteEnabled = true;
        desc.depthFunction = orvane::RenderComparisonFunction::ALWAYS;
        desc.depthTargetFormat = depthBufferFormat();
    }
    entry.pipeline = device->createGraphicsPipeline(desc);
    entry.pipelineLayout = std::move(layout);
}

void buildGraphics(ShaderLibrary::Entry &entry, orvane::RenderDevice *device, RenderShaderFormat format,
                   const orvane::RenderShader *vertexShader, const Program &pixel,
                   std::unique_ptr<orvane::RenderPipelineLayout> layout, const GraphicsState &state) {
    std::unique_ptr<orvane::RenderShader> pixelShader = createShader(device, format, pixel);
    buildGraphics(entry, device, vertexShader, pixelShader.get(), std::move(layout), state);
}

orvane::RenderSamplerDesc samplerDesc(orvane::RenderFilter filter, bool anisotropy,
                                      orvane::RenderTextureAddressMode u, orvane::RenderTextureAddressMode v) {
    orvane::RenderSamplerDesc desc;
    desc.minFilter = filter;
    desc.magFilter = filter;
    // Mip levels are blended even in the nearest set; `filter` chooses only how texels within a
    // level are sampled.
    desc.mipmapMode = orvane::RenderMipmapMode::LINEAR;
    desc.addressU = u;
    desc.addressV = v;
    desc.addressW = orvane::RenderTextureAddressMode::CLAMP;
    desc.mipLODBias = -0.25f;
    desc.maxAnisotropy = 16;
    // This flag decides; the maximum of 16 above has no effect while it is false.
    desc.anisotropyEnabled = anisotropy;
    desc.comparisonFunc = orvane::RenderComparisonFunction::NEVER;
    desc.comparisonEnabled = false;
    desc.borderColor = orvane::RenderBorderColor::OPAQUE_BLACK;
    desc.minLOD = 0.0f;
    // The largest finite float, which leaves the upper mip level without a limit.
    desc.maxLOD = 3.4028235e38f;
    return desc;
}

void buildSamplerSet(SamplerSet &set, orvane::RenderDevice *device, orvane::RenderFilter filter, bool anisotropy) {
    using Mode = orvane::RenderTextureAddressMode;
    const Mode modes[3] = {Mode::WRAP, Mode::MIRROR, Mode::CLAMP};
    for (uint32_t i = 0; i < 9; i++) {
        // For i = 5, 5 / 3 = 1 gives mirror for U and 5 % 3 = 2 gives clamp for V, which is
        // mirrorClamp, the sixth name in slot().
        set.slot(i) = device->createSampler(samplerDesc(filter, anisotropy, modes[i / 3], modes[i % 3]));
    }
    // Outside the loop because border is never paired with another mode. Reads beyond the
    // texture's edge return the opaque black set in samplerDesc.
    set.borderBorder = device->createSampler(samplerDesc(filter, anisotropy, Mode::BORDER, Mode::BORDER));
}

} // namespace

// Only stores the flags; no entry holds a pipeline until the setup methods have run.
ShaderLibrary::ShaderLibrary(bool usesHDR, bool usesHardwareResolve)
    : usesHDR(usesHDR), usesHardwareResolve(usesHardwareResolve) {}

// The body runs before any member is destroyed, so the pipelines and layouts go while the samplers
// they were built with still exist.
ShaderLibrary::~ShaderLibrary() { destroyEntries(); }

// Entries that were never built hold null pointers, for which reset() does nothing, so this may
// run after a partial setup or twice. A new Entry member has to be added to this list to be
// released here with the rest.
void ShaderLibrary::destroyEntries() {
    for (Entry *entry :
         {&bicubicScaling, &boxFilter, &compose, &idle, &fbChangesClear, &fbReadAnyChanges, &fbReadAnyFull,
          &fbReinterpret, &fbWriteColor, &fbWriteDepth, &fbWriteDepthMS, &gaussianFilter, &histogramAverage,
          &histogramClear, &histogramSet, &luminanceHistogram, &rspModify, &rspProcess, &rspSmoothNormal, &rspWorld,
          &textureCopy, &textureDecode, &videoInterfaceNearest, &videoInterfaceLinear, &videoInterfacePixel,
          &videoInterfaceBox, &videoInterfaceLinearHDR, &videoInterfacePixelHDR, &videoInterfaceHDRCompose,
          &videoInterfaceNearestHDR, &fbChangesDrawColor, &fbChangesDrawDepth, &rtCopyDepthToColor,
          &rtCopyDepthToColorMS, &rtCopyColorToDepth, &rtCopyColorToDepthMS, &postProcess, &debug, &rspVertexTestZ,
          &rspVertexTestZMS, &textureResolve}) {
        entry->pipeline.reset();
        entry->pipelineLayout.reset();
    }
}

// Creates what does not depend on the sample count. `device` and `renderInterface` are only used
// during the call and not stored here.
void ShaderLibrary::setupCommonShaders(orvane::RenderInterface *renderInterface, orvane::RenderDevice *device) {
    const RenderShaderFormat format = renderInterface->getCapabilities().shaderFormat;
    // One vertex shader serves all graphics pipelines of this method; it is freed on return, after
    // the last of them is created.
    std::unique_ptr<orvane::RenderShader> fullScreen = createShader(device, format, LUMIR_VS(FullScreenVS));
    // The samplers come before any layout, because descriptor sets below are described with
    // samplerLibrary and the video interface layouts take pointers to its border samplers.
    buildSamplerSet(samplerLibrary.nearest, device, orvane::RenderFilter::NEAREST, false);
    buildSamplerSet(samplerLibrary.linear, device, orvane::RenderFilter::LINEAR, true);

    // Sizes of one thread group. Covering 320x240 pixels with tile8 takes 40x30 groups, and 100
    // items with line64 take 2, the second one partly idle.
    const Workgroup tile8{8, 8, 1}, line64{64, 1, 1}, single{1, 1, 1};
    // The descriptor set object is made with a null argument just to ask for its description; no
    // set is allocated for use here. The number after the set list is the push constant size in
    // bytes.
    buildCompute(bicubicScaling, device, format, LUMIR_CS(BicubicScalingCS), tile8,
                 createLayout(device, {{BicubicScalingDescriptorSet(samplerLibrary, nullptr).description()}, 16,
                                       Stage::COMPUTE}));
    buildCompute(boxFilter, device, format, LUMIR_CS(BoxFilterCS), tile8,
                 createLayout(device, {{BoxFilterDescriptorSet(nullptr).description()}, 24, Stage::COMPUTE}));
    // No push constants are given, so the layout has the one set only. The target is 32-bit float
    // and blended, whatever `usesHDR` says.
    buildGraphics(compose, device, format, fullScreen.get(), LUMIR_PS(ComposePS),
                  createLayout(device, {{RaytracingComposeDescriptorSet(samplerLibrary, nullptr).description()}}),
                  GraphicsState{RenderFormat::R32G32B32A32_FLOAT, true, false, {}});
    // An empty Layout: no descriptor sets and no push constants, so nothing has to be bound before
    // a dispatch.
    buildCompute(idle, device, format, LUMIR_CS(IdleCS), single, createLayout(device, Layout{}));
    buildCompute(fbChangesClear, device, format, LUMIR_CS(FbChangesClearCS), single,
                 createLayout(device, {{FramebufferClearChangesDescriptorSet(nullptr).description()}}));

    {
        const FramebufferReadChangesDescriptorBufferSet buffers(nullptr);
        const FramebufferReadChangesDescriptorChangesSet changes(nullptr);
        const Layout read{{buffers.description(), changes.description()}, 36, Stage::COMPUTE};
        // The two shaders take identical inputs, yet each gets a layout of its own, because an
        // Entry owns its layout through a unique_ptr and cannot share it.
        auto changesLayout = createLayout(device, read);
        auto fullLayout = createLayout(device, read);
        buildCompute(fbReadAnyChanges, device, format, LUMIR_CS(FbReadAnyChangesCS), tile8, std::move(changesLayout));
        buildCompute(fbReadAnyFull, device, format, LUMIR_CS(FbReadAnyFullCS), tile8, std::move(fullLayout));
    }
    buildCompute(fbReinterpret, device, format, LUMIR_CS(FbReinterpretCS), tile8,
                 createLayout(device, {{ReinterpretDescriptorSet(nullptr).description()}, 52, Stage::COMPUTE}));
    {
        const FramebufferWriteDescriptorBufferSet output(nullptr);
        const FramebufferWriteDescriptorTextureSet input(nullptr);
        // Output is listed first and input second for all three writers; as above, each of them
        // receives a separate layout made from this description.
        const Layout write{{output.description(), input.description()}, 36, Stage::COMPUTE};
        auto colorLayout = createLayout(device, write);
        auto depthLayout = createLayout(device, write);
        auto depthMSLayout = createLayout(device, write);
        buildCompute(fbWriteColor, device, format, LUMIR_CS(FbWriteColorCS), tile8, std::move(colorLayout));
        buildCompute(fbWriteDepth, device, format, LUMIR_CS(FbWriteDepthCS), tile8, std::move(depthLayout));
        buildCompute(fbWriteDepthMS, device, format, LUMIR_CS(FbWriteDepthCSMS), tile8, std::move(depthMSLayout));
    }
    buildCompute(gaussianFilter, device, format, LUMIR_CS(GaussianFilterRGB3x3CS), tile8,
                 createLayout(device, {{GaussianFilterDescriptorSet(samplerLibrary, nullptr).description()}, 16,
                                       Stage::COMPUTE}));
    buildCompute(histogramAverage, device, format, LUMIR_CS(HistogramAverageCS), tile8,
                 createLayout(device, {{HistogramAverageDescriptorSet(nullptr).description()}, 20, Stage::COMPUTE}));
    buildCompute(histogramClear, device, format, LUMIR_CS(HistogramClearCS), tile8,
                 createLayout(device, {{InlineSet().readWriteStructured(0).desc()}}));
    // The texture sits at binding 1 and there is no binding 0 in this set; the one 4-byte push
    // constant range goes with it.
    buildCompute(histogramSet, device, format, LUMIR_CS(HistogramSetCS), single,
                 createLayout(device, {{InlineSet().readWriteTexture(1).desc()}, 4, Stage::COMPUTE}));
    buildCompute(luminanceHistogram, device, format, LUMIR_CS(LuminanceHistogramCS), tile8,
                 createLayout(device, {{LuminanceHistogramDescriptorSet(nullptr).description()}, 16, Stage::COMPUTE}));
    buildCompute(rspModify, device, format, LUMIR_CS(RSPModifyCS), line64,
                 createLayout(device, {{RSPModifyDescriptorSet(nullptr).description()}, 4, Stage::COMPUTE}));
    buildCompute(rspProcess, device, format, LUMIR_CS(RSPProcessCS), line64,
                 createLayout(device, {{RSPProcessDescriptorSet(nullptr).description()}, 16, Stage::COMPUTE}));
    buildCompute(rspSmoothNormal, device, format, LUMIR_CS(RSPSmoothNormalCS), line64,
                 createLayout(device, {{RSPSmoothNormalDescriptorSet(nullptr).description()}, 8, Stage::COMPUTE}));
    buildCompute(rspWorld, device, format, LUMIR_CS(RSPWorldCS), line64,
                 createLayout(device, {{RSPWorldDescriptorSet(nullptr).description()}, 16, Stage::COMPUTE}));
    buildGraphics(textureCopy, device, format, fullScreen.get(), LUMIR_PS(TextureCopyPS),
                  createLayout(device, {{TextureCopyDescriptorSet(nullptr).description()}, 16, Stage::PIXEL}),
                  GraphicsState{colorBufferFormat(usesHDR), false, false, {}});
    buildCompute(textureDecode, device, format, LUMIR_CS(TextureDecodeCS), tile8,
                 createLayout(device, {{TextureDecodeDescriptorSet(nullptr).description()}, 32, Stage::COMPUTE}));

    // These four are created once and reused by the table below; `regular` alone serves four
    // entries, which differ in sampler and target format.
    std::unique_ptr<orvane::RenderShader> regular = createShader(device, format, LUMIR_PS(VideoInterfacePSRegular));
    std::unique_ptr<orvane::RenderShader> pixel = createShader(device, format, LUMIR_PS(VideoInterfacePSPixel));
    std::unique_ptr<orvane::RenderShader> box = createShader(device, format, LUMIR_PS(VideoInterfacePSBox));
    std::unique_ptr<orvane::RenderShader> hdrCompose =
        createShader(device, format, LUMIR_PS(VideoInterfacePSHdrCompose));
    // The sampler is part of the layout, so nearest and linear variants need different layouts
    // although they run the same shader. Every call creates a new one for its entry to own.
    const auto viLayout = [&](const orvane::RenderSampler *sampler) {
        return createLayout(device, {{InlineSet().texture(1).immutableSampler(2, sampler).desc()}, 24, Stage::PIXEL});
    };
    const orvane::RenderSampler *nearestBorder = samplerLibrary.nearest.borderBorder.get();
    const orvane::RenderSampler *linearBorder = samplerLibrary.linear.borderBorder.get();
    // Both variants are built regardless of `usesHDR`, so either output format can be chosen later
    // without building pipelines again.
    const GraphicsState sdr{RenderFormat::B8G8R8A8_UNORM, false, false, {}}, hdr{RenderFormat::R16G16B16A16_FLOAT, false, false, {}};
    // The table only borrows: its shaders, samplers and states must stay alive until the loop
    // below is done, which they do as locals or members.
    const struct {
        Entry *entry;
        const orvane::RenderShader *shader;
        const orvane::RenderSampler *sampler;
        const GraphicsState *state;
    } videoInterfaces[] = {
        {&videoInterfaceNearest, regular.get(), nearestBorder, &sdr},
        {&videoInterfaceLinear, regular.get(), linearBorder, &sdr},
        {&videoInterfacePixel, pixel.get(), linearBorder, &sdr},
        {&videoInterfaceBox, box.get(), linearBorder, &sdr},
        {&videoInterfaceLinearHDR, regular.get(), linearBorder, &hdr},
        {&videoInterfacePixelHDR, pixel.get(), linearBorder, &hdr},
        {&videoInterfaceHDRCompose, hdrCompose.get(), linearBorder, &hdr},
        {&videoInterfaceNearestHDR, regular.get(), nearestBorder, &hdr},
    };
    for (const auto &vi : videoInterfaces) {
        buildGraphics(*vi.entry, device, fullScreen.get(), vi.shader, viLayout(vi.sampler), *vi.state);
    }
}

// Creates the pipelines that draw to, or read from, targets of the given sample count, along with
// those that share their layouts. Must follow setupCommonShaders, because postProcess and debug
// are described with samplerLibrary.
void ShaderLibrary::setupMultisamplingShaders(orvane::RenderInterface *renderInterface, orvane::RenderDevice *device,
                                              const orvane::RenderMultisampling &multisampling) {
    const RenderShaderFormat format = renderInterface->getCapabilities().shaderFormat;
    std::unique_ptr<orvane::RenderShader> fullScreen = createShader(device, format, LUMIR_VS(FullScreenVS));

    // These stay null for any count other than 2, 4 or 8, and null below means that the
    // multisampled pipeline is not built.
    const Program *colorToDepthMS = nullptr, *depthToColorMS = nullptr, *resolve = nullptr;
    // The table costs only pointers and sizes; a shader object is created just for the programs
    // the switch picks.
    static const Program colorToDepth2 = LUMIR_PS(RtCopyColorToDepth2XPS), depthToColor2 = LUMIR_PS(RtCopyDepthToColor2XPS),
                         resolve2 = LUMIR_PS(TextureResolveSamples2XPS), colorToDepth4 = LUMIR_PS(RtCopyColorToDepth4XPS),
                         depthToColor4 = LUMIR_PS(RtCopyDepthToColor4XPS), resolve4 = LUMIR_PS(TextureResolveSamples4XPS),
                         colorToDepth8 = LUMIR_PS(RtCopyColorToDepth8XPS), depthToColor8 = LUMIR_PS(RtCopyDepthToColor8XPS),
                         resolve8 = LUMIR_PS(TextureResolveSamples8XPS);
    switch (multisampling.sampleCount) {
    case 2: colorToDepthMS = &colorToDepth2, depthToColorMS = &depthToColor2, resolve = &resolve2; break;
    case 4: colorToDepthMS = &colorToDepth4, depthToColorMS = &depthToColor4, resolve = &resolve4; break;
    case 8: colorToDepthMS = &colorToDepth8, depthToColorMS = &depthToColor8, resolve = &resolve8; break;
    default: break; // the single-sample case
    }

    const RenderFormat color = colorBufferFormat(usesHDR);
    GraphicsState drawn{color, false, false, multisampling};
    {
        const FramebufferDrawChangesDescriptorSet changes(nullptr);
        const Layout draw{{changes.description()}, 8, Stage::PIXEL};
        buildGraphics(fbChangesDrawColor, device, format, fullScreen.get(), LUMIR_PS(FbChangesDrawColorPS),
                      createLayout(device, draw), drawn);
        // Adds a depth target to the copy and keeps the color format, so the depth variant still
        // declares one color target beside it.
        GraphicsState depth = drawn;
        depth.depthAlways = true;
        buildGraphics(fbChangesDrawDepth, device, format, fullScreen.get(), LUMIR_PS(FbChangesDrawDepthPS),
                      createLayout(device, draw), depth);
    }

    {
        const RenderTargetCopyDescriptorSet input(nullptr);
        const Layout copy{{input.description()}, 4, Stage::PIXEL};
        std::unique_ptr<orvane::RenderPipelineLayout> layouts[4];
        // All four copy pipelines take the same input, but each needs its own layout to own. The
        // index fixes who gets which: 0 and 1 read depth, 2 and 3 read color.
        for (auto &layout : layouts) layout = createLayout(device, copy);
        const GraphicsState single{color, false, false, {}};
        GraphicsState toDepth = single;
        toDepth.depthAlways = true;
        // Differs from toDepth in the sample count alone: the copy into a multisampled target must
        // be created with that target's count.
        GraphicsState toDepthMS = toDepth;
        toDepthMS.multisampling = multisampling;
        buildGraphics(rtCopyDepthToColor, device, format, fullScreen.get(), LUMIR_PS(RtCopyDepthToColorPS),
                      std::move(layouts[0]), single);
        if (depthToColorMS != nullptr) {
            buildGraphics(rtCopyDepthToColorMS, device, format, fullScreen.get(), *depthToColorMS,
                          std::move(layouts[1]), drawn);
        } else {
            // The layout is stored even without a pipeline, so a filled layout does not show that
            // the entry can be used; the pipeline pointer does.
            rtCopyDepthToColorMS.pipelineLayout = std::move(layouts[1]);
        }
        buildGraphics(rtCopyColorToDepth, device, format, fullScreen.get(), LUMIR_PS(RtCopyColorToDepthPS),
                      std::move(layouts[2]), toDepth);
        if (colorToDepthMS != nullptr) {
            buildGraphics(rtCopyColorToDepthMS, device, format, fullScreen.get(), *colorToDepthMS,
                          std::move(layouts[3]), toDepthMS);
        } else {
            rtCopyColorToDepthMS.pipelineLayout = std::move(layouts[3]);
        }
    }

    // Like `drawn` but with alpha blending, so the passes that use it mix with what the target
    // already holds.
    GraphicsState blended{color, true, false, multisampling};
    buildGraphics(postProcess, device, format, fullScreen.get(), LUMIR_PS(PostProcessPS),
                  createLayout(device, {{PostProcessDescriptorSet(samplerLibrary, nullptr).description()}}), blended);
    {
        // Asked of the device because the common set is described with it; the same answer must be
        // used wherever a matching set is made.
        const bool raytracing = device->getCapabilities().raytracing;
        const FramebufferRendererDescriptorCommonSet common(samplerLibrary, raytracing, nullptr);
        const FramebufferRendererDescriptorTextureSet textures(nullptr);
        const FramebufferRendererDescriptorFramebufferSet framebuffer(nullptr);
        // The texture set is listed twice on purpose: the layout has four sets, common at 0, two
        // of the same shape at 1 and 2, and the framebuffer at 3.
        buildGraphics(debug, device, format, fullScreen.get(), LUMIR_PS(DebugPS),
                      createLayout(device, {{common.description(), textures.description(), textures.description(),
                                             framebuffer.description()}}),
                      blended);
    }
    {
        const RSPVertexTestZDescriptorSet testZ(nullptr);
        const FramebufferRendererDescriptorFramebufferSet framebuffer(nullptr);
        const Layout test{{testZ.description(), framebuffer.description()}, 24, Stage::COMPUTE};
        // Both variants are built for every sample count, from one description, so the caller can
        // pick by the depth target it has. A group is a single thread.
        buildCompute(rspVertexTestZ, device, format, LUMIR_CS(RSPVertexTestZCS), {1, 1, 1}, createLayout(device, test));
        buildCompute(rspVertexTestZMS, device, format, LUMIR_CS(RSPVertexTestZCSMS), {1, 1, 1},
                     createLayout(device, test));
    }
    // For a single-sample setup there is nothing to resolve, and the entry is left as it was.
    if (resolve != nullptr) {
        // Resolves into a single-sample target.
        buildGraphics(textureResolve, device, format, fullScreen.get(), *resolve,
                      createLayout(device, {{TextureCopyDescriptorSet(nullptr).description()}, 16, Stage::PIXEL}),
                      GraphicsState{color, false, false, {}});
    }
}

} // namespace Lumir
