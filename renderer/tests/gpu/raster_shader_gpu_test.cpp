// Specialised raster pipelines on lavapipe under the validation layer: the
// respecialised programs of several descriptions (smooth and flat, blending,
// coverage, depth, culling, HDR) become pipelines on the raster layout, and
// the driver raises no message about them.
#include <gtest/gtest.h>

#include <thread>

#include "lumir/lumir_descriptor_sets.h"
#include "lumir/lumir_raster_shader.h"
#include "lumir/lumir_raster_shader_cache.h"
#include "lumir/lumir_shader_library.h"
#include "vulkan_test_fixture.h"

namespace {

using Lumir::RasterShader;
using Lumir::ShaderDescription;

// Builds raster pipelines by two routes and checks that each one exists. The first test constructs
// a RasterShader per description against the layout assembled here, while the second hands
// descriptions to a RasterShaderCache, which gets the library and no layout from the test. Both
// start from a ShaderLibrary whose common shaders are set up first, on the device the fixture
// supplies.
class RasterShaderGpuTest : public orvane::testing::VulkanTest {
protected:
    // The raster layout: the common set, the two texture arrays, the
    // framebuffer set and the 16-byte push block of both stages.
    std::unique_ptr<orvane::RenderPipelineLayout> rasterLayout(const Lumir::SamplerLibrary &samplers) {
        // The three set objects stay in scope until create() has run, so the descriptions passed
        // to the builder outlive its use of them.
        const Lumir::FramebufferRendererDescriptorCommonSet common(samplers, false, nullptr);
        const Lumir::FramebufferRendererDescriptorTextureSet textures(nullptr);
        const Lumir::FramebufferRendererDescriptorFramebufferSet framebuffer(nullptr);
        orvane::RenderPipelineLayoutBuilder builder;
        builder.begin();
        builder.addPushConstant(0, 0, 16, orvane::RenderShaderStageFlag::VERTEX | orvane::RenderShaderStageFlag::PIXEL);
        // The order of these calls fixes the set numbers the shaders bind against: common is 0,
        // the two texture arrays are 1 and 2, framebuffer is 3. The arrays share one description,
        // hence the repeated call.
        builder.addDescriptorSet(common.description());
        builder.addDescriptorSet(textures.description());
        builder.addDescriptorSet(textures.description());
        builder.addDescriptorSet(framebuffer.description());
        builder.end();
        return builder.create(device.get());
    }
};

TEST_F(RasterShaderGpuTest, DescriptionsBecomePipelinesWithoutValidationMessages) {
    Lumir::ShaderLibrary library(false, false);
    library.setupCommonShaders(renderInterface.get(), device.get());
    const std::unique_ptr<orvane::RenderPipelineLayout> layout = rasterLayout(library.samplerLibrary);
    ASSERT_NE(layout, nullptr);
    Lumir::OptimizerCacheSPIRV cache;
    cache.initialize();

    constexpr uint32_t Smooth = 1u << 3;
    const struct {
        const char *name;
        uint32_t omL, omH, flags;
    } cases[] = {
        {"flat, nothing set", 0, 0, 0},
        {"smooth, memory blend, depth, coverage", (1u << 30) | (1u << 4) | (1u << 5) | (1u << 8), 0, Smooth},
        {"two-cycle, culling, clamp, HDR", (1u << 28), 1u << 20, Smooth | (1u << 2) | (1u << 1) | (1u << 29)},
        {"copy cycle", 0, 2u << 20, Smooth},
    };
    const orvane::RenderMultisampling multisampling = RasterShader::generateMultisamplingPattern(1, false);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ShaderDescription description;
        description.otherMode = {c.omL, c.omH};
        // The combiner words are the same in each case, so a failure points to the other mode or
        // the flags named by the trace.
        description.colorCombiner = {0xFC121824u, 0xFF33FFFFu};
        description.flags = c.flags;
        // Nothing is waited for here: the pipeline is expected as soon as the constructor returns.
        // The SPIR-V cache is shared by all the cases.
        const RasterShader shader(device.get(), description, layout.get(), orvane::RenderShaderFormat::SPIRV,
                                  multisampling, &cache);
        EXPECT_NE(shader.pipeline, nullptr);
    }
}

TEST_F(RasterShaderGpuTest, CacheBuildsTheUbershaderAndCompilesInTheBackground) {
    Lumir::ShaderLibrary library(false, false);
    library.setupCommonShaders(renderInterface.get(), device.get());
    // Declared after the library, so it is destroyed first and the library pointer given to
    // setup() stays valid for its whole life.
    Lumir::RasterShaderCache cache(2, 3);
    cache.setup(device.get(), orvane::RenderShaderFormat::SPIRV, &library,
                RasterShader::generateMultisamplingPattern(1, false));
    Lumir::RasterShaderUber *uber = cache.getGPUShaderUber();
    // The ubershader's pipelines may still be under construction when it is handed out, so the
    // members below are read only after this wait.
    uber->waitForPipelineCreation();
    for (const auto &pipeline : uber->pipelines) EXPECT_NE(pipeline, nullptr);
    EXPECT_NE(uber->postBlendAdd, nullptr);
    EXPECT_NE(uber->postBlendSub, nullptr);
    EXPECT_NE(uber->postBlendSubNegative, nullptr);

    ShaderDescription description;
    description.colorCombiner = {0xFC121824u, 0xFF33FFFFu};
    description.otherMode = {(1u << 30) | (1u << 4), 0};
    description.flags = 1u << 3;
    // submit() only queues the description. The loop below yields until the count leaves zero, and
    // only then can the lookup be expected to find the shader.
    cache.submit(description);
    while (cache.shaderCount() == 0) std::this_thread::yield();
    const RasterShader *shader = cache.getGPUShader(description);
    ASSERT_NE(shader, nullptr);
    EXPECT_NE(shader->pipeline, nullptr);
}

} // namespace
