// The VI renderer's placement of the picture, its choice of program and
// sampler, its constants and what it records, on a recording device.
#include <gtest/gtest.h>

#include <cstring>

#include "lumir/lumir_hdr_output.h"
#include "lumir/lumir_render_hooks.h"
#include "lumir/lumir_vi_renderer.h"
#include "lumir_recording_device.h"
#include "lumir_vi_picture.h"

namespace {

using Lumir::VI;
using Lumir::VIRenderer;

TEST(VIRendererPlacement, FitsTheTelevisionPictureIntoTheOutput) {
    // The TV picture is the framebuffer size times the scale, enlarged by the smaller of the two
    // output ratios and centred. For the tall output the ratios are 640 / 320 = 2 and 960 / 240 =
    // 4, so 2 wins: 640 x 480, with (960 - 480) / 2 = 240 above it. The crop grows by the same
    // factor, which puts the scissor's top at 240 + 4 x 2 = 248 and its bottom at 720 - 8 x 2 =
    // 704. With borders removed the crop grows by 800 / 320 = 2.5 instead, giving insets of 10 and
    // 20, although the picture grows by 600 / 200 = 3.
    const struct {
        const char *name;
        float outputW, outputH;
        float scale;
        bool removeBlackBorders;
        uint32_t fbHeight;
        orvane::RenderViewport viewport;
        orvane::RenderRect scissor;
    } rows[] = {
        // 640 x 480 scaled by 2.25, centred; the default crop (4, 4, 4, 8).
        {"wide output: pillarbox", 1920, 1080, 2, false, 240, {240, 0, 1440, 1080, 0, 1}, {258, 18, 1662, 1044}},
        {"tall output: letterbox", 640, 960, 1, false, 240, {0, 240, 640, 480, 0, 1}, {8, 248, 632, 704}},
        {"exact fit", 320, 240, 1, false, 240, {0, 0, 320, 240, 0, 1}, {4, 4, 316, 232}},
        // Without black borders the TV is 4:3 of the framebuffer's height.
        {"borders removed", 800, 600, 1, true, 200, {0, 0, 800, 600, 0, 1}, {10, 10, 790, 580}},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        orvane::RenderViewport viewport;
        orvane::RenderRect scissor;
        VIRenderer::getViewportAndScissor(Lumir::float2{row.outputW, row.outputH}, lumir_test::pictureVI(320, row.fbHeight),
                                          Lumir::float2{row.scale, row.scale}, 1, row.removeBlackBorders, viewport,
                                          scissor);
        // The viewport is in floats and gets a tolerance; the scissor is in whole pixels and has
        // to match exactly.
        EXPECT_NEAR(viewport.x, row.viewport.x, 1e-3);
        EXPECT_NEAR(viewport.y, row.viewport.y, 1e-3);
        EXPECT_NEAR(viewport.width, row.viewport.width, 1e-3);
        EXPECT_NEAR(viewport.height, row.viewport.height, 1e-3);
        EXPECT_EQ(viewport.minDepth, 0.0f);
        EXPECT_EQ(viewport.maxDepth, 1.0f);
        EXPECT_EQ(scissor.left, row.scissor.left);
        EXPECT_EQ(scissor.top, row.scissor.top);
        EXPECT_EQ(scissor.right, row.scissor.right);
        EXPECT_EQ(scissor.bottom, row.scissor.bottom);
    }
}

TEST(VIRendererPlacement, TVSizeAndRectangleFollowScaleAndDownsample) {
    Lumir::float2 tv, scaled;
    // tv stays at the unscaled size, while scaled is multiplied by the scale and divided by the
    // downsample factor: 320 x 4 / 2 = 640 and 240 x 4 / 2 = 480.
    VIRenderer::getTVSize(lumir_test::pictureVI(320, 240), Lumir::float2{4.0f, 4.0f}, 2, false, tv, scaled);
    EXPECT_FLOAT_EQ(tv.x, 320.0f);
    EXPECT_FLOAT_EQ(scaled.x, 640.0f);
    EXPECT_FLOAT_EQ(scaled.y, 480.0f);
    // The height already fits, so the factor is 1 and only the spare width is split: (1000 - 640)
    // / 2 = 180.
    const orvane::RenderViewport rect = VIRenderer::getTVRect(Lumir::float2{1000.0f, 480.0f}, scaled);
    EXPECT_FLOAT_EQ(rect.x, 180.0f);
    EXPECT_FLOAT_EQ(rect.y, 0.0f);
    EXPECT_FLOAT_EQ(rect.width, 640.0f);
    EXPECT_FLOAT_EQ(rect.height, 480.0f);
}

// Holds everything a render call refers to. params keeps raw pointers to the other members, so it
// is valid only as long as the fixture lives. The device is declared before the queue, list and
// texture made from it, so it is destroyed after them.
class VIRendererRecording : public ::testing::Test {
protected:
    void SetUp() override {
        swapChain.width = 1280;
        swapChain.height = 960;
        // The shaders and samplers have to exist before a test picks library entries or renders.
        library.setupCommonShaders(&renderInterface, &device);
        list = queue->createCommandList();
        texture = device.createTexture(
            orvane::RenderTextureDesc::Texture2D(640, 480, 1, orvane::RenderFormat::R8G8B8A8_UNORM, 0));
        params.device = &device;
        params.commandList = list.get();
        params.texture = texture.get();
        params.swapChain = &swapChain;
        params.shaderLibrary = &library;
        // Twice the 320 x 240 picture is 640 x 480, the size of the texture.
        params.resolutionScale = Lumir::float2{2.0f, 2.0f};
        params.textureWidth = 640;
        params.textureHeight = 480;
        params.vi = &vi;
    }
    // Activation is global state and outlives the fixture, so a test that switches HDR on must not
    // leave it on for the next one.
    void TearDown() override { Lumir::HdrOutput::setActive(false, {}); }

    lumir_test::RecordingInterface renderInterface;
    lumir_test::RecordingDevice device;
    std::unique_ptr<orvane::RenderCommandQueue> queue = device.createCommandQueue(orvane::RenderCommandListType::DIRECT);
    std::unique_ptr<orvane::RenderCommandList> list;
    std::unique_ptr<orvane::RenderTexture> texture;
    Lumir::ShaderLibrary library{false, false};
    lumir_test::SizedSwapChain swapChain;
    VI vi = lumir_test::pictureVI(320, 240, 0x100000, true);
    VIRenderer::RenderParams params;
};

TEST_F(VIRendererRecording, FilteringChoosesProgramAndSamplerAndTheSetFollowsTheSampler) {
    // Programs and samplers are compared by address, so a row passes only if the choice points at
    // the library's own object.
    const auto &linear = library.samplerLibrary.linear.borderBorder;
    const auto &nearest = library.samplerLibrary.nearest.borderBorder;
    const struct {
        uint32_t filtering;
        bool hdr;
        const Lumir::ShaderLibrary::Entry *entry;
        const orvane::RenderSampler *sampler;
        // Tells whether this row's descriptor set differs from that of the row before, so the
        // order of the rows matters. The set depends on the sampler, not on the program: going
        // from filtering 2 to 1 under HDR swaps the program but keeps the set. An unknown
        // filtering value such as 7 falls back to the linear program, and HDR picks the HDR
        // variant of the program with the same sampler.
        bool newSet;
    } rows[] = {
        {1, false, &library.videoInterfaceLinear, linear.get(), true},
        {2, false, &library.videoInterfacePixel, linear.get(), false}, // same sampler: same set
        {0, false, &library.videoInterfaceNearest, nearest.get(), true},
        {7, false, &library.videoInterfaceLinear, linear.get(), true},
        {0, true, &library.videoInterfaceNearestHDR, nearest.get(), true},
        {2, true, &library.videoInterfacePixelHDR, linear.get(), true},
        {1, true, &library.videoInterfaceLinearHDR, linear.get(), false},
    };
    // One renderer serves all rows, because the reuse of its set between calls is what is being
    // checked.
    VIRenderer renderer;
    // Starts as null, so the set made by the first row counts as new.
    const Lumir::VideoInterfaceDescriptorSet *previous = nullptr;
    for (const auto &row : rows) {
        SCOPED_TRACE(testing::Message() << "filtering " << row.filtering << " hdr " << row.hdr);
        Lumir::HdrOutput::setActive(row.hdr, {});
        params.filtering = row.filtering;
        const VIRenderer::Choice choice = VIRenderer::choose(params);
        EXPECT_EQ(choice.entry, row.entry);
        EXPECT_EQ(choice.sampler, row.sampler);
        EXPECT_EQ(choice.hdr, row.hdr);
        renderer.render(params);
        EXPECT_EQ(renderer.descriptorSet() != previous, row.newSet);
        previous = renderer.descriptorSet();
    }
}

TEST_F(VIRendererRecording, ExplicitSizeUsesTheBoxProgramWithoutHdr) {
    Lumir::HdrOutput::setActive(true, {});
    // An explicit output size takes precedence over the active HDR output: the box program is
    // chosen and hdr comes back false. Passing choice.hdr on to constants() keeps the constants in
    // step with the chosen program, and a scale of 0 is what they hold without HDR.
    params.outputWidth = 320;
    params.outputHeight = 240;
    const VIRenderer::Choice choice = VIRenderer::choose(params);
    EXPECT_EQ(choice.entry, &library.videoInterfaceBox);
    EXPECT_EQ(choice.sampler, library.samplerLibrary.linear.borderBorder.get());
    EXPECT_FALSE(choice.hdr);
    EXPECT_EQ(VIRenderer::constants(params, choice.hdr).hdrScale, 0.0f);
}

TEST_F(VIRendererRecording, ConstantsAndTheRecordedDraw) {
    params.downsample = 2;
    Lumir::VideoInterfaceCB cb = VIRenderer::constants(params, false);
    EXPECT_FLOAT_EQ(cb.videoResolution.x, 320.0f); // 320 x 2 / 2
    EXPECT_FLOAT_EQ(cb.videoResolution.y, 240.0f);
    // The texture size is passed on as it is; downsampling reduces only the video resolution.
    EXPECT_FLOAT_EQ(cb.textureResolution.x, 640.0f);
    EXPECT_FLOAT_EQ(cb.gamma, 0.45454544f);
    EXPECT_EQ(cb.hdrScale, 0.0f);
    // Paper white is shared state that other tests may have moved, so the expected scale is asked
    // for here instead of being written as a number.
    EXPECT_FLOAT_EQ(VIRenderer::constants(params, true).hdrScale, Lumir::HdrOutput::sdrScale());

    VIRenderer renderer;
    renderer.render(params); // makes the descriptor set
    // Drops the calls made while setting up, so that the log holds one frame with the descriptor
    // set already in place.
    device.log.clear();
    list->begin();
    renderer.render(params);
    std::vector<std::string> names;
    for (const lumir_test::RecordedCall &call : device.log) names.push_back(call.name);
    // The order matters as well as the calls: the pipeline layout is set before the descriptor set
    // and push constants that are bound against it, and the draw comes last. Creating anything
    // again in the second render would show up as an extra name.
    const std::vector<std::string> expected{"begin",
                                            "setViewports",
                                            "setScissors",
                                            "setPipeline",
                                            "setGraphicsPipelineLayout",
                                            "setGraphicsDescriptorSet",
                                            "setGraphicsPushConstants",
                                            "setVertexBuffers",
                                            "drawInstanced"};
    EXPECT_EQ(names, expected);
}

} // namespace
