// The shader library on a recording device: which entries each set-up
// builds for each sample count, the formats and states they get, layouts,
// workgroups and the two sampler sets.
#include <gtest/gtest.h>

#include "lumir/lumir_shader_library.h"
#include "lumir_recording_device.h"
#include "lumir_shaders/embedded_programs.h"

namespace {

using Lumir::ShaderLibrary;
using lumir_test::RecordingDevice;
using lumir_test::RecordingInterface;
using lumir_test::RecordingLayout;
using lumir_test::RecordingPipeline;
using orvane::RenderFormat;

// Builds a ShaderLibrary on a device that records descriptions instead of creating GPU objects,
// then compares those records with expected tables. Each test goes through build(), which runs the
// common set-up and then the multisampling set-up, and reads the entries back by casting their
// pipelines, layouts and samplers to the recording types. Those casts hold because the objects
// come from the recording device. An entry must have a pipeline before it is read this way, and
// some multisample entries have none, depending on the sample count.
const RecordingPipeline &pipelineOf(const ShaderLibrary::Entry &entry) {
    return static_cast<const RecordingPipeline &>(*entry.pipeline);
}
// Returns the address of the embedded bytes, so comparing it with a recorded program checks
// identity, not equal content. The name must be one of the embedded programs, because the lookup
// result is dereferenced directly.
const void *program(const char *name) { return lumir_shaders::findEmbeddedProgram(name)->spirv; }

class ShaderLibraryTest : public ::testing::Test {
protected:
    RecordingInterface renderInterface;
    RecordingDevice device;

    // The sample count reaches the library only through the second set-up call, so a test can
    // repeat that call alone to change the count. The render interface and device belong to the
    // fixture and are shared by all libraries a test builds, so the device's shader records add up
    // across builds.
    std::unique_ptr<ShaderLibrary> build(bool usesHDR, uint32_t sampleCount) {
        auto library = std::make_unique<ShaderLibrary>(usesHDR, false);
        library->setupCommonShaders(&renderInterface, &device);
        orvane::RenderMultisampling multisampling;
        multisampling.sampleCount = sampleCount;
        library->setupMultisamplingShaders(&renderInterface, &device, multisampling);
        return library;
    }
};

TEST_F(ShaderLibraryTest, SampleCountsChooseTheMultisampleVariants) {
    const struct {
        uint32_t count;
        const char *depthToColor, *colorToDepth, *resolve; // null: none for this count
    } rows[] = {
        {1, nullptr, nullptr, nullptr},
        {3, nullptr, nullptr, nullptr},
        {16, nullptr, nullptr, nullptr},
        {2, "RtCopyDepthToColor2XPS", "RtCopyColorToDepth2XPS", "TextureResolveSamples2XPS"},
        {4, "RtCopyDepthToColor4XPS", "RtCopyColorToDepth4XPS", "TextureResolveSamples4XPS"},
        {8, "RtCopyDepthToColor8XPS", "RtCopyColorToDepth8XPS", "TextureResolveSamples8XPS"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.count);
        auto library = build(false, row.count);
        // These four take the requested count as it is, even 3 or 16, for which no multisample
        // copy program exists.
        for (const ShaderLibrary::Entry *entry :
             {&library->fbChangesDrawColor, &library->fbChangesDrawDepth, &library->postProcess, &library->debug}) {
            // Has to stop the test on null, since pipelineOf dereferences the pipeline on the next
            // line.
            ASSERT_NE(entry->pipeline, nullptr);
            EXPECT_EQ(pipelineOf(*entry).graphicsDesc.multisampling.sampleCount, row.count);
        }
        // The plain copies stay at one sample whatever count is asked for; the MS entries below
        // are the ones that vary.
        EXPECT_EQ(pipelineOf(library->rtCopyDepthToColor).graphicsDesc.multisampling.sampleCount, 1u);
        EXPECT_EQ(pipelineOf(library->rtCopyColorToDepth).graphicsDesc.multisampling.sampleCount, 1u);
        // The four copy layouts and both test-Z pipelines exist for every count.
        for (const ShaderLibrary::Entry *entry : {&library->rtCopyDepthToColor, &library->rtCopyDepthToColorMS,
                                                  &library->rtCopyColorToDepth, &library->rtCopyColorToDepthMS}) {
            EXPECT_NE(entry->pipelineLayout, nullptr);
        }
        EXPECT_NE(library->rspVertexTestZ.pipeline, nullptr);
        EXPECT_NE(library->rspVertexTestZMS.pipeline, nullptr);
        // One multisample program serves all counts here, unlike the copies and the resolve, which
        // have a program for each count.
        EXPECT_EQ(pipelineOf(library->rspVertexTestZMS).pixelProgram, program("RSPVertexTestZCSMS"));
        // Without a variant the copy entries still have their layouts, checked above, but the
        // resolve entry has neither pipeline nor layout. Code that uses these entries must
        // therefore test the pipeline, not the layout.
        if (row.depthToColor == nullptr) {
            EXPECT_EQ(library->rtCopyDepthToColorMS.pipeline, nullptr);
            EXPECT_EQ(library->rtCopyColorToDepthMS.pipeline, nullptr);
            EXPECT_EQ(library->textureResolve.pipeline, nullptr);
            EXPECT_EQ(library->textureResolve.pipelineLayout, nullptr);
            continue;
        }
        EXPECT_EQ(pipelineOf(library->rtCopyDepthToColorMS).pixelProgram, program(row.depthToColor));
        EXPECT_EQ(pipelineOf(library->rtCopyColorToDepthMS).pixelProgram, program(row.colorToDepth));
        EXPECT_EQ(pipelineOf(library->textureResolve).pixelProgram, program(row.resolve));
        EXPECT_EQ(pipelineOf(library->rtCopyColorToDepthMS).graphicsDesc.multisampling.sampleCount, row.count);
        EXPECT_EQ(pipelineOf(library->textureResolve).graphicsDesc.multisampling.sampleCount, 1u)
            << "resolves into a single-sample target";
    }
}

// Going from 4 samples to 3 replaces the entries built for every count but does not clear those
// without a variant. After a rebuild, a non-null multisample pipeline may thus belong to an
// earlier count and does not prove that the current count has one.
TEST_F(ShaderLibraryTest, RebuildWithoutVariantKeepsThePreviousMultisampleObjects) {
    auto library = build(false, 4);
    const orvane::RenderPipeline *depthToColorMS = library->rtCopyDepthToColorMS.pipeline.get();
    const orvane::RenderPipeline *resolve = library->textureResolve.pipeline.get();
    const orvane::RenderPipeline *drawColor = library->fbChangesDrawColor.pipeline.get();
    orvane::RenderMultisampling three;
    three.sampleCount = 3;
    library->setupMultisamplingShaders(&renderInterface, &device, three);
    EXPECT_EQ(library->rtCopyDepthToColorMS.pipeline.get(), depthToColorMS);
    EXPECT_EQ(library->textureResolve.pipeline.get(), resolve);
    EXPECT_NE(library->fbChangesDrawColor.pipeline.get(), drawColor);
    // Reads the count from the new object, which shows that the entry was rebuilt for 3 samples
    // and not merely moved.
    EXPECT_EQ(pipelineOf(library->fbChangesDrawColor).graphicsDesc.multisampling.sampleCount, 3u);
}

TEST_F(ShaderLibraryTest, ColourFormatsFollowTheHdrFlagExceptFixedTargets) {
    for (bool hdr : {false, true}) {
        SCOPED_TRACE(hdr);
        // Four samples are needed here: with a count that has no variant, the MS copies and the
        // resolve in the list below would have no pipeline to read.
        auto library = build(hdr, 4);
        const RenderFormat target = hdr ? RenderFormat::R16G16B16A16_UNORM : RenderFormat::R8G8B8A8_UNORM;
        for (const ShaderLibrary::Entry *entry :
             {&library->textureCopy, &library->fbChangesDrawColor, &library->fbChangesDrawDepth,
              &library->rtCopyDepthToColor, &library->rtCopyDepthToColorMS, &library->rtCopyColorToDepth,
              &library->rtCopyColorToDepthMS, &library->postProcess, &library->debug, &library->textureResolve}) {
            EXPECT_EQ(pipelineOf(*entry).graphicsDesc.renderTargetFormat[0], target);
        }
        // From here on the expected formats ignore the flag, and the loop checks them for both
        // values. The HDR video interface entries therefore exist with a 16-bit float target even
        // in a library built without HDR.
        EXPECT_EQ(pipelineOf(library->compose).graphicsDesc.renderTargetFormat[0], RenderFormat::R32G32B32A32_FLOAT);
        for (const ShaderLibrary::Entry *entry : {&library->videoInterfaceNearest, &library->videoInterfaceLinear,
                                                  &library->videoInterfacePixel, &library->videoInterfaceBox}) {
            EXPECT_EQ(pipelineOf(*entry).graphicsDesc.renderTargetFormat[0], RenderFormat::B8G8R8A8_UNORM);
        }
        for (const ShaderLibrary::Entry *entry : {&library->videoInterfaceLinearHDR, &library->videoInterfacePixelHDR,
                                                  &library->videoInterfaceHDRCompose, &library->videoInterfaceNearestHDR}) {
            EXPECT_EQ(pipelineOf(*entry).graphicsDesc.renderTargetFormat[0], RenderFormat::R16G16B16A16_FLOAT);
        }
    }
}

TEST_F(ShaderLibraryTest, FixedStatesLayoutsAndWorkgroups) {
    auto library = build(false, 1);
    // With depth writes on and a comparison that always passes, the depth the program outputs
    // replaces whatever the target held. Turning the depth test off instead would also stop the
    // writes on common graphics APIs.
    for (const ShaderLibrary::Entry *entry : {&library->fbChangesDrawDepth, &library->rtCopyColorToDepth}) {
        const orvane::RenderGraphicsPipelineDesc &desc = pipelineOf(*entry).graphicsDesc;
        EXPECT_TRUE(desc.depthEnabled);
        EXPECT_TRUE(desc.depthWriteEnabled);
        EXPECT_EQ(desc.depthFunction, orvane::RenderComparisonFunction::ALWAYS);
        EXPECT_EQ(desc.depthTargetFormat, RenderFormat::D32_FLOAT);
        EXPECT_EQ(desc.renderTargetCount, 1u);
    }
    // Alpha uses ONE as its source factor so that coverage adds up properly. Drawing alpha 0.5
    // over an opaque target gives 0.5 + 1 * 0.5 = 1, whereas SRC_ALPHA would give 0.25 + 0.5 =
    // 0.75 and leave the target partly transparent.
    for (const ShaderLibrary::Entry *entry : {&library->compose, &library->postProcess, &library->debug}) {
        const orvane::RenderBlendDesc &blend = pipelineOf(*entry).graphicsDesc.renderTargetBlend[0];
        EXPECT_TRUE(blend.blendEnabled);
        EXPECT_EQ(blend.srcBlend, orvane::RenderBlend::SRC_ALPHA);
        EXPECT_EQ(blend.dstBlend, orvane::RenderBlend::INV_SRC_ALPHA);
        EXPECT_EQ(blend.srcBlendAlpha, orvane::RenderBlend::ONE);
        EXPECT_EQ(blend.dstBlendAlpha, orvane::RenderBlend::INV_SRC_ALPHA);
    }
    const orvane::RenderGraphicsPipelineDesc &copy = pipelineOf(library->textureCopy).graphicsDesc;
    EXPECT_FALSE(copy.renderTargetBlend[0].blendEnabled);
    EXPECT_FALSE(copy.depthClipEnabled);
    EXPECT_FALSE(copy.depthEnabled);
    EXPECT_EQ(copy.cullMode, orvane::RenderCullMode::NONE);
    // No vertex attributes are declared, so the vertex program has to produce its positions
    // without a vertex buffer.
    EXPECT_EQ(copy.inputElementsCount, 0u);

    // Expected layout of a sample of entries: push constant bytes, stage flags and descriptor set
    // count. A push size of 0 means no range at all, and the stage flags of that row are then not
    // compared. These sizes have to change together with the push constant structures that the
    // programs read.
    const struct {
        const char *name;
        const ShaderLibrary::Entry *entry;
        uint32_t push, stages, sets;
        uint32_t workgroup[3]; // 0: a graphics pipeline
    } rows[] = {
        {"bicubicScaling", &library->bicubicScaling, 16, 8, 1, {8, 8, 1}},
        {"idle", &library->idle, 0, 0, 0, {1, 1, 1}},
        {"fbReadAnyFull", &library->fbReadAnyFull, 36, 8, 2, {8, 8, 1}},
        {"fbReinterpret", &library->fbReinterpret, 52, 8, 1, {8, 8, 1}},
        {"fbWriteDepthMS", &library->fbWriteDepthMS, 36, 8, 2, {8, 8, 1}},
        {"histogramAverage", &library->histogramAverage, 20, 8, 1, {8, 8, 1}},
        {"histogramSet", &library->histogramSet, 4, 8, 1, {1, 1, 1}},
        {"rspProcess", &library->rspProcess, 16, 8, 1, {64, 1, 1}},
        {"rspSmoothNormal", &library->rspSmoothNormal, 8, 8, 1, {64, 1, 1}},
        {"rspVertexTestZ", &library->rspVertexTestZ, 24, 8, 2, {1, 1, 1}},
        {"textureDecode", &library->textureDecode, 32, 8, 1, {8, 8, 1}},
        {"textureCopy", &library->textureCopy, 16, 4, 1, {0, 0, 0}},
        {"videoInterfaceBox", &library->videoInterfaceBox, 24, 4, 1, {0, 0, 0}},
        {"fbChangesDrawColor", &library->fbChangesDrawColor, 8, 4, 1, {0, 0, 0}},
        {"rtCopyDepthToColor", &library->rtCopyDepthToColor, 4, 4, 1, {0, 0, 0}},
        {"debug", &library->debug, 0, 0, 4, {0, 0, 0}},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        const auto &layout = static_cast<const RecordingLayout &>(*row.entry->pipelineLayout);
        EXPECT_EQ(layout.setCount, row.sets);
        if (row.push == 0) {
            EXPECT_TRUE(layout.pushConstants.empty());
        } else {
            // Must be fatal, because the checks after it index the first range.
            ASSERT_EQ(layout.pushConstants.size(), 1u);
            EXPECT_EQ(layout.pushConstants[0].size, row.push);
            EXPECT_EQ(layout.pushConstants[0].offset, 0u);
            EXPECT_EQ(layout.pushConstants[0].stageFlags, row.stages);
        }
        const RecordingPipeline &pipeline = pipelineOf(*row.entry);
        // The first workgroup number doubles as the pipeline kind. For rows starting with 0 the
        // other two numbers are not read; for compute rows all three must match.
        EXPECT_EQ(pipeline.graphics, row.workgroup[0] == 0);
        if (!pipeline.graphics) {
            EXPECT_EQ(pipeline.computeDesc.threadGroupSizeX, row.workgroup[0]);
            EXPECT_EQ(pipeline.computeDesc.threadGroupSizeY, row.workgroup[1]);
            EXPECT_EQ(pipeline.computeDesc.threadGroupSizeZ, row.workgroup[2]);
            EXPECT_EQ(pipeline.computeDesc.specConstantsCount, 0u);
        }
    }
}

TEST_F(ShaderLibraryTest, NearestSamplersNeverFilterAnisotropically) {
    auto library = build(false, 1);
    using Mode = orvane::RenderTextureAddressMode;
    // Rows follow the sampler index: with WRAP 0, MIRROR 1 and CLAMP 2, index = 3 * U + V, and the
    // border sampler comes last at 9. Index 5, for example, is U = 5 / 3 = 1, MIRROR, and V = 5 %
    // 3 = 2, CLAMP. A larger SamplerSet::Count needs more rows here, since the loop below indexes
    // this table with it.
    const Mode expected[10][2] = {{Mode::WRAP, Mode::WRAP},     {Mode::WRAP, Mode::MIRROR},   {Mode::WRAP, Mode::CLAMP},
                                  {Mode::MIRROR, Mode::WRAP},   {Mode::MIRROR, Mode::MIRROR}, {Mode::MIRROR, Mode::CLAMP},
                                  {Mode::CLAMP, Mode::WRAP},    {Mode::CLAMP, Mode::MIRROR},  {Mode::CLAMP, Mode::CLAMP},
                                  {Mode::BORDER, Mode::BORDER}};
    for (bool linear : {false, true}) {
        const Lumir::SamplerSet &set = linear ? library->samplerLibrary.linear : library->samplerLibrary.nearest;
        for (uint32_t i = 0; i < Lumir::SamplerSet::Count; i++) {
            SCOPED_TRACE(testing::Message() << (linear ? "linear " : "nearest ") << i);
            const orvane::RenderSamplerDesc &d = static_cast<const lumir_test::RecordingSampler &>(*set.at(i)).desc;
            EXPECT_EQ(d.minFilter, linear ? orvane::RenderFilter::LINEAR : orvane::RenderFilter::NEAREST);
            EXPECT_EQ(d.magFilter, d.minFilter);
            // Both sets carry the same maximum of 16, so this flag alone keeps the nearest set
            // from filtering anisotropically.
            EXPECT_EQ(d.anisotropyEnabled, linear);
            EXPECT_EQ(d.maxAnisotropy, 16u);
            EXPECT_EQ(d.addressU, expected[i][0]);
            EXPECT_EQ(d.addressV, expected[i][1]);
            EXPECT_EQ(d.addressW, Mode::CLAMP);
            EXPECT_EQ(d.mipmapMode, orvane::RenderMipmapMode::LINEAR);
            // Exact comparison is fine, as -0.25 has an exact float representation.
            EXPECT_EQ(d.mipLODBias, -0.25f);
            EXPECT_FALSE(d.comparisonEnabled);
            EXPECT_EQ(d.borderColor, orvane::RenderBorderColor::OPAQUE_BLACK);
            // This is the largest finite float, so the sampler puts no practical upper limit on
            // the mip level.
            EXPECT_EQ(d.maxLOD, 3.4028235e38f);
        }
    }
}

TEST_F(ShaderLibraryTest, FormatsWithoutEmbeddedBytesGetNullData) {
    // Has to be set before build(), because the format is read from the interface while the
    // shaders are created.
    renderInterface.capabilities.shaderFormat = orvane::RenderShaderFormat::METAL;
    auto library = build(false, 1);
    // Without this check, an empty list would let the loop below pass without testing anything.
    ASSERT_FALSE(device.shaders.empty());
    for (const lumir_test::RecordingShader &shader : device.shaders) {
        EXPECT_EQ(shader.data, nullptr);
        EXPECT_EQ(shader.size, 0u);
        EXPECT_EQ(shader.format, orvane::RenderShaderFormat::METAL);
    }
    renderInterface.capabilities.shaderFormat = orvane::RenderShaderFormat::SPIRV;
    // Drops the METAL records, so front() is the first shader of the second build.
    device.shaders.clear();
    library = build(false, 1);
    // Relies on the full-screen vertex shader being the first one the common set-up creates;
    // creating another before it changes what front() returns.
    EXPECT_EQ(device.shaders.front().entryPoint, "VSMain");
    EXPECT_EQ(device.shaders.front().data, program("FullScreenVS")) << "blob bytes are passed in place";
}

} // namespace
