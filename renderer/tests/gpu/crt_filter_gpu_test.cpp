// The CRT filter drawing on lavapipe through the tests' stand-in preset
// library, whose frame call blits the chain's input into the viewport of
// its output: the source at the TV's line count, the chain output on the
// swap-chain image, the HDR stage's compose, a chain failure while drawing,
// and beam sub-frames.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "lumir/lumir_crt_filter_settings.h"
#include "lumir/lumir_hdr_output.h"
#include "lumir/lumir_present_queue.h"
#include "lumir/lumir_shader_library.h"
#include "lumir/lumir_vi_renderer.h"
#include "lumir_vi_picture.h"
#include "vulkan_test_fixture.h"
#include "temp_folder.hpp"

namespace {

using Lumir::CrtFilter;
using orvane::RenderFormat;
namespace fs = std::filesystem;

constexpr uint32_t PictureW = 320, PictureH = 240; // fills the standard TV
constexpr uint8_t Colour[3] = {200, 120, 40};      // R, G, B of the whole picture

struct Double {
    void *handle = dlopen(LUMIR_CRT_DOUBLE, RTLD_NOW);
    template <typename F> F *entry(const char *name) { return reinterpret_cast<F *>(dlsym(handle, name)); }
    void fail(const char *what) { entry<void(const char *)>("crt_double_fail")(what); }
    int count(const char *what) { return entry<int(const char *)>("crt_double_count")(what); }
    void reset() { entry<void()>("crt_double_reset")(); }
};

class CrtFilterGpuTest : public orvane::testing::VulkanTest {
protected:
    void SetUp() override {
        VulkanTest::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_NE(lib.handle, nullptr) << dlerror();
        lib.reset();
        CrtFilter::setLibraryFileForTesting(LUMIR_CRT_DOUBLE);
        dir = zarnet_test::make_temp_folder("crt-filter-gpu-test");
        fs::create_directories(dir / "crt" / "presets");
        std::ofstream(dir / "crt" / "presets" / "look.slangp") << "TNTC 0\n";
        std::ofstream(dir / "crt" / "presets" / "oru-beam.slangp") << "HZ_RATIO 1\nGAIN_VS_BLUR 0.5\nINPUT_SCALE 1\n";
        previous = fs::current_path();
        fs::current_path(dir);

        library = std::make_unique<Lumir::ShaderLibrary>(false, false);
        library->setupCommonShaders(renderInterface.get(), device.get());
        input = device->createTexture(orvane::RenderTextureDesc::Texture2D(PictureW, PictureH, 1,
                                                                           RenderFormat::R8G8B8A8_UNORM));
        std::vector<uint8_t> texels(size_t(PictureW) * PictureH * 4);
        for (size_t i = 0; i < texels.size(); i += 4) {
            texels[i] = Colour[0];
            texels[i + 1] = Colour[1];
            texels[i + 2] = Colour[2];
            texels[i + 3] = 255;
        }
        writeTexture(input.get(), texels, PictureW, PictureH, 1, PictureW);
        filter = std::make_unique<CrtFilter>(nullptr, device.get(), orvane::RenderShaderFormat::SPIRV);
    }
    void TearDown() override {
        Lumir::HdrOutput::setActive(false, {});
        filter.reset();
        renderer.reset();
        input.reset();
        library.reset();
        CrtFilter::setUserSettings({});
        if (!previous.empty()) fs::current_path(previous);
        fs::remove_all(dir);
        lib.reset();
        VulkanTest::TearDown();
    }

    static CrtFilter::Settings wanted(int32_t widthScale = 1, bool beam = false) {
        CrtFilter::Settings s;
        s.enabled = true;
        s.preset = "look";
        s.sourceWidthScale = widthScale;
        s.parameters = {{"TNTC", 1.0f}};
        s.beam = beam;
        return s;
    }

    struct Output {
        std::unique_ptr<orvane::RenderTexture> image;
        std::unique_ptr<orvane::RenderFramebuffer> framebuffer;
        lumir_test::SizedSwapChain chain;
    };
    Output makeOutput(uint32_t width, uint32_t height, RenderFormat format) {
        Output o;
        o.image = device->createTexture(
            orvane::RenderTextureDesc::Texture2D(width, height, 1, format, orvane::RenderTextureFlag::RENDER_TARGET));
        const orvane::RenderTexture *attachments[] = {o.image.get()};
        orvane::RenderFramebufferDesc desc;
        desc.colorAttachments = attachments;
        desc.colorAttachmentsCount = 1;
        o.framebuffer = device->createFramebuffer(desc);
        o.chain.width = width;
        o.chain.height = height;
        return o;
    }

    // One present as the present thread records it: the image cleared, the
    // filter offered the frame, the plain picture when it declines.
    bool present(Output &o) {
        const Lumir::VI vi = lumir_test::pictureVI(PictureW, PictureH);
        Lumir::VIRenderer::RenderParams params;
        params.device = device.get();
        params.commandList = commandList.get();
        params.texture = input.get();
        params.swapChain = &o.chain;
        params.shaderLibrary = library.get();
        params.textureWidth = PictureW;
        params.textureHeight = PictureH;
        params.filtering = 0;
        params.vi = &vi;
        commandList->begin();
        textureBarrier(input.get(), orvane::RenderTextureLayout::SHADER_READ, orvane::RenderBarrierStage::GRAPHICS);
        textureBarrier(o.image.get(), orvane::RenderTextureLayout::COLOR_WRITE, orvane::RenderBarrierStage::GRAPHICS);
        commandList->setFramebuffer(o.framebuffer.get());
        commandList->clearColor(0, orvane::RenderColor{0.0f, 0.0f, 0.0f, 1.0f});
        const bool drawn = filter->render(*renderer, {commandList.get(), o.image.get(), o.framebuffer.get(), &params});
        if (!drawn) renderer->render(params);
        executeAndWait();
        return drawn;
    }

    // B, G, R, A of pixel (x, y) of a BGRA8 readback of width `w`.
    static const uint8_t *at(const std::vector<uint8_t> &pixels, uint32_t w, uint32_t x, uint32_t y) {
        return &pixels[(size_t(y) * w + x) * 4];
    }
    static void expectColour(const uint8_t *bgra, int tolerance = 2) {
        for (int c = 0; c < 3; c++) EXPECT_NEAR(int(bgra[2 - c]), int(Colour[c]), tolerance) << "channel " << c;
    }
    static void expectBlack(const uint8_t *bgra) {
        EXPECT_EQ(bgra[0] + bgra[1] + bgra[2], 0);
    }

    Double lib;
    fs::path dir, previous;
    std::unique_ptr<Lumir::ShaderLibrary> library;
    std::unique_ptr<orvane::RenderTexture> input;
    std::unique_ptr<Lumir::VIRenderer> renderer = std::make_unique<Lumir::VIRenderer>();
    std::unique_ptr<CrtFilter> filter;
};

// The first and last column of row `y` that are not black.
static std::pair<int, int> litSpan(const std::vector<uint8_t> &pixels, uint32_t w, uint32_t y) {
    int first = -1, last = -1;
    for (uint32_t x = 0; x < w; x++) {
        const uint8_t *p = &pixels[(size_t(y) * w + x) * 4];
        if (p[0] + p[1] + p[2] == 0) continue;
        if (first < 0) first = int(x);
        last = int(x);
    }
    return {first, last};
}

// The chain's output is placed like the plain picture (here the stand-in
// chain is a plain blit, so the two agree up to a pixel at the edges).
TEST_F(CrtFilterGpuTest, ChainDrawsTheTvSourceWherePlainPictureGoes) {
    Output o = makeOutput(80, 48, RenderFormat::B8G8R8A8_UNORM);
    ASSERT_FALSE(present(o)); // no settings yet: the plain path
    const std::vector<uint8_t> plain = readTexture(o.image.get(), 80, 48);

    CrtFilter::setUserSettings(wanted(3));
    ASSERT_TRUE(present(o));
    EXPECT_EQ(lib.count("inputWidth"), 960); // width scale 3 of the 320 x 240 TV
    EXPECT_EQ(lib.count("inputHeight"), 240);
    EXPECT_EQ(lib.count("frameCount"), 1);
    const std::vector<uint8_t> crt = readTexture(o.image.get(), 80, 48);
    expectColour(at(crt, 80, 40, 24));
    const auto [plainFirst, plainLast] = litSpan(plain, 80, 24);
    const auto [crtFirst, crtLast] = litSpan(crt, 80, 24);
    ASSERT_GE(plainFirst, 1);
    EXPECT_NEAR(crtFirst, plainFirst, 1);
    EXPECT_NEAR(crtLast, plainLast, 1);
    expectBlack(at(crt, 80, 0, 24));
    expectBlack(at(crt, 80, 79, 24));
}

TEST_F(CrtFilterGpuTest, FailedFrameTurnsTheFilterOffUntilTheSettingsChange) {
    CrtFilter::setUserSettings(wanted());
    Output o = makeOutput(80, 48, RenderFormat::B8G8R8A8_UNORM);
    lib.fail("frame");
    testing::internal::CaptureStderr();
    EXPECT_TRUE(present(o)); // drawn, though the chain drew nothing
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("[qrv crt] Rendering the CRT filter failed: injected frame failure\n"), std::string::npos)
        << err;
    expectBlack(at(readTexture(o.image.get(), 80, 48), 80, 40, 24));

    lib.fail("");
    EXPECT_FALSE(present(o)); // the plain path draws
    const std::vector<uint8_t> plain = readTexture(o.image.get(), 80, 48);
    expectColour(at(plain, 80, 40, 24));
    expectBlack(at(plain, 80, 4, 24));

    CrtFilter::setUserSettings(wanted());
    EXPECT_TRUE(present(o));
}

TEST_F(CrtFilterGpuTest, HdrStageIsComposedWithThePaperWhiteScale) {
    Lumir::HdrOutput::setUserSettings({true, Lumir::QrvLogic::HdrPicture::Custom, 200.0f});
    Lumir::HdrOutput::setActive(true, {});
    ASSERT_FLOAT_EQ(Lumir::HdrOutput::sdrScale(), 2.5f);
    CrtFilter::setUserSettings(wanted());
    Output o = makeOutput(80, 48, RenderFormat::R16G16B16A16_FLOAT);
    ASSERT_TRUE(present(o));
    Lumir::PresentReadback readback{80, 48, true, readTexture(o.image.get(), 80, 48)};
    // Converting back with the paper white gives the SDR picture again.
    std::vector<uint8_t> bgra;
    double mean = 0, max = 0;
    Lumir::hdrReadbackToBgra(readback, 2.5f, bgra, mean, max);
    expectColour(at(bgra, 80, 40, 24), 3);
    expectBlack(at(bgra, 80, 4, 24));
    EXPECT_GT(max, 0.0);
}

TEST_F(CrtFilterGpuTest, BeamSubframesScanOutTheLastFrame) {
    CrtFilter::setUserSettings(wanted(1, true));
    filter->setDisplayConditions(144, true, false, 0);
    Output o = makeOutput(80, 48, RenderFormat::B8G8R8A8_UNORM);
    EXPECT_FALSE(filter->hasBeamFrame(80, 48));
    ASSERT_TRUE(present(o));
    EXPECT_EQ(lib.count("subframes"), 2); // 2.4 display refreshes per CRT refresh, rounded
    EXPECT_TRUE(filter->hasBeamFrame(80, 48));
    EXPECT_FALSE(filter->hasBeamFrame(64, 48)); // a resized swap chain waits for the next frame

    // A refresh without a new frame: the beam chain alone, from the input.
    commandList->begin();
    textureBarrier(o.image.get(), orvane::RenderTextureLayout::COLOR_WRITE, orvane::RenderBarrierStage::GRAPHICS);
    commandList->setFramebuffer(o.framebuffer.get());
    commandList->clearColor(0, orvane::RenderColor{0.0f, 0.0f, 0.0f, 1.0f});
    EXPECT_TRUE(filter->renderBeamSubframe(commandList.get(), o.image.get(), o.framebuffer.get(), 80, 48));
    executeAndWait();
    EXPECT_EQ(lib.count("frameCount"), 1); // the refresh counter after the first sub-frame
    expectColour(at(readTexture(o.image.get(), 80, 48), 80, 40, 24));
}

} // namespace
