// The VideoInterface programs drawn by the VI renderer on lavapipe, pixel
// by pixel against a model of each program on the CPU; HDR output into a
// half-float target; and the present thread putting a known framebuffer on
// a swap chain under Xvfb, checked on a screenshot of the window.
#include <gtest/gtest.h>

#include <SDL.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <cstring>
#include <vector>

#include "lumir/lumir_crt_filter_settings.h"
#include "lumir/lumir_framebuffer_manager.h"
#include "lumir/lumir_hdr_output.h"
#include "lumir/lumir_present_output.h"
#include "lumir/lumir_present_queue.h"
#include "lumir/lumir_render_hooks.h"
#include "lumir/lumir_render_target_manager.h"
#include "lumir/lumir_render_worker.h"
#include "lumir/lumir_shader_library.h"
#include "lumir/lumir_vi_renderer.h"
#include "lumir_window_screenshot.h"
#include "lumir_vi_picture.h"
#include "vulkan_test_fixture.h"
#include "temp_folder.hpp"

namespace {

using Lumir::float2;
using Lumir::VI;
using Lumir::VIRenderer;
using orvane::RenderFormat;

// The picture fills only part of the texture: columns 16 to 19 and rows 12 to 15 lie outside it
// but still hold gradient colours. A program that sampled beyond the picture would therefore pick
// up visible values instead of black. In texture coordinates the picture ends at 16/20 = 0.8 and
// 12/16 = 0.75.
constexpr uint32_t PictureW = 16, PictureH = 12; // the VI's framebuffer
constexpr uint32_t TextureW = 20, TextureH = 16; // the target holding it, larger

// The CPU model of the programs over an RGBA8 texture.
struct Model {
    std::vector<uint8_t> texels; // TextureW x TextureH, R, G, B, A
    // Exponent applied to each filtered colour; 1 leaves the colours as they are.
    float gamma = 1.0f;
    bool nearest = false;

    // Channel c as a value from 0 to 1. Coordinates off the texture repeat its edge texel, so
    // sample() may ask for column -1 or one past the last.
    float texel(int x, int y, int c) const {
        x = std::clamp(x, 0, int(TextureW) - 1);
        y = std::clamp(y, 0, int(TextureH) - 1);
        return texels[(size_t(y) * TextureW + x) * 4 + c] / 255.0f;
    }
    // Texel centres lie at half-integer positions, so 0.5 is taken off before splitting into a
    // whole texel and a weight. With u = 0.5, x is 9.5, which gives an even mix of columns 9 and
    // 10.
    float sample(float u, float v, int c) const {
        if (nearest) return texel(int(std::floor(u * TextureW)), int(std::floor(v * TextureH)), c);
        const float x = u * TextureW - 0.5f, y = v * TextureH - 0.5f;
        // floor, not a plain cast, because x goes negative near the left edge: u = 0 gives x =
        // -0.5, so x0 = -1 with weight 0.5, and texel() clamps that column to 0. A cast would
        // round towards zero and make the weight negative.
        const int x0 = int(std::floor(x)), y0 = int(std::floor(y));
        const float fx = x - x0, fy = y - y0;
        return (texel(x0, y0, c) * (1 - fx) + texel(x0 + 1, y0, c) * fx) * (1 - fy) +
               (texel(x0, y0 + 1, c) * (1 - fx) + texel(x0 + 1, y0 + 1, c) * fx) * fy;
    }
    // The regular program's picture at texture coordinates (u, v).
    void picture(float u, float v, float out[3]) const {
        const float ex = float(PictureW) / TextureW, ey = float(PictureH) / TextureH;
        const float hx = 0.5f / TextureW, hy = 0.5f / TextureH;
        // Holding the coordinate half a texel inside the picture keeps bilinear filtering from
        // mixing in texels beyond it. The largest cu is 0.8 - 0.025 = 0.775, which is the centre
        // of column 15, so column 16 gets no weight.
        const float cu = std::clamp(u, hx, ex - hx), cv = std::clamp(v, hy, ey - hy);
        // 1 inside the picture and 0 from its right or bottom edge onwards. Past both edges the
        // sum would be -1, hence the max. Coordinates left of or above the picture are not blacked
        // out; they take the clamped edge colour.
        const float inside = std::max(1.0f - (u >= ex ? 1.0f : 0.0f) - (v >= ey ? 1.0f : 0.0f), 0.0f);
        // Gamma comes after filtering, on the mixed colour. Raising each texel first would give
        // different values between texels.
        for (int c = 0; c < 3; c++) out[c] = std::pow(sample(cu, cv, c), gamma) * inside;
    }
};

// Selects the branch of expected(). Nearest and linear drawing share Regular and differ only in
// Model::nearest.
enum class Program { Regular, Pixel, Box };

class VIRendererGpuTest : public orvane::testing::VulkanTest {
protected:
    void SetUp() override {
        VulkanTest::SetUp();
        // A fatal assertion in the base SetUp returns only from that function, so this one has to
        // check before it uses the device.
        if (HasFatalFailure()) return;
        library = std::make_unique<Lumir::ShaderLibrary>(false, false);
        library->setupCommonShaders(renderInterface.get(), device.get());
        input = device->createTexture(orvane::RenderTextureDesc::Texture2D(TextureW, TextureH, 1,
                                                                           RenderFormat::R8G8B8A8_UNORM));
        model.texels.resize(TextureW * TextureH * 4);
        for (uint32_t y = 0; y < TextureH; y++) {
            for (uint32_t x = 0; x < TextureW; x++) {
                uint8_t *t = &model.texels[(y * TextureW + x) * 4];
                // Gradients: the driver's anisotropic footprint averages
                // along them without changing the value.
                t[0] = uint8_t(x * 12);
                // Red follows x, green follows y and blue falls with both, so swapped axes or
                // channels change the result. The factors stay within a byte: red reaches 19 * 12
                // = 228, green 15 * 15 = 225, and blue goes no lower than 255 - 34 * 6 = 51.
                t[1] = uint8_t(y * 15);
                t[2] = uint8_t(255 - (x + y) * 6);
                t[3] = 255;
            }
        }
        writeTexture(input.get(), model.texels, TextureW, TextureH, 1, TextureW);
    }
    void TearDown() override {
        // The HDR state is static and outlives the fixture, so it is switched off for the next
        // test. The GPU objects are released here because members are otherwise destroyed only
        // after the base TearDown has run.
        Lumir::HdrOutput::setActive(false, {});
        renderer.reset();
        input.reset();
        library.reset();
        VulkanTest::TearDown();
    }

    // Draws the picture into a cleared `width` x `height` target of
    // `format` and reads it back.
    std::vector<uint8_t> draw(const VI &vi, uint32_t filtering, uint32_t width, uint32_t height, bool explicitSize,
                              RenderFormat format = RenderFormat::B8G8R8A8_UNORM) {
        auto target = device->createTexture(
            orvane::RenderTextureDesc::Texture2D(width, height, 1, format, orvane::RenderTextureFlag::RENDER_TARGET));
        const orvane::RenderTexture *attachments[] = {target.get()};
        orvane::RenderFramebufferDesc desc;
        desc.colorAttachments = attachments;
        desc.colorAttachmentsCount = 1;
        auto framebuffer = device->createFramebuffer(desc);
        // Gives the renderer an output size without a window; the drawing itself goes to the
        // framebuffer set below.
        lumir_test::SizedSwapChain chain;
        chain.width = width;
        chain.height = height;
        VIRenderer::RenderParams params;
        params.device = device.get();
        params.commandList = commandList.get();
        params.texture = input.get();
        params.swapChain = &chain;
        params.shaderLibrary = library.get();
        params.textureWidth = TextureW;
        params.textureHeight = TextureH;
        params.filtering = filtering;
        params.vi = &vi;
        params.removeBlackBorders = true;
        // Only the box rows of the test table pass an explicit output size. The others leave these
        // fields at their defaults.
        if (explicitSize) {
            params.outputWidth = width;
            params.outputHeight = height;
        }
        commandList->begin();
        // The input must be readable by shaders and the target writable before the clear and the
        // draw are recorded.
        textureBarrier(input.get(), orvane::RenderTextureLayout::SHADER_READ, orvane::RenderBarrierStage::GRAPHICS);
        textureBarrier(target.get(), orvane::RenderTextureLayout::COLOR_WRITE, orvane::RenderBarrierStage::GRAPHICS);
        commandList->setFramebuffer(framebuffer.get());
        // Opaque black matches what expected() returns outside the viewport and the scissor.
        commandList->clearColor(0, orvane::RenderColor{0.0f, 0.0f, 0.0f, 1.0f});
        renderer->render(params);
        // The GPU has to finish before the readback, and before target and framebuffer are
        // destroyed at the end of this function.
        executeAndWait();
        return readTexture(target.get(), width, height);
    }

    // The model's colour of output pixel (x, y); black outside the
    // viewport and the scissor.
    void expected(Program program, const VI &vi, uint32_t width, uint32_t height, uint32_t x, uint32_t y,
                  float out[3]) const {
        // The placement is taken from VIRenderer itself, so the model only works out colours
        // within it.
        orvane::RenderViewport vp;
        orvane::RenderRect sc;
        VIRenderer::getViewportAndScissor(float2{float(width), float(height)}, vi, float2{1.0f, 1.0f}, 1, true, vp,
                                          sc);
        out[0] = out[1] = out[2] = 0.0f;
        // Colours are evaluated at the pixel centre, as the rasterizer does.
        const float px = x + 0.5f, py = y + 0.5f;
        if (int32_t(x) < sc.left || int32_t(x) >= sc.right || int32_t(y) < sc.top || int32_t(y) >= sc.bottom) return;
        if (px < vp.x || px >= vp.x + vp.width || py < vp.y || py >= vp.y + vp.height) return;
        const float tx = (px - vp.x) / vp.width, ty = (py - vp.y) / vp.height;
        const float V[2] = {float(PictureW), float(PictureH)};
        const float T[2] = {float(TextureW), float(TextureH)};
        // Picture texels covered by one output pixel, per axis: below 1 when enlarging, above 1
        // when shrinking. A viewport 4 pixels wide gives 16 / 4 = 4.
        const float fw[2] = {V[0] / vp.width, V[1] / vp.height}; // fwidth of t x V
        // Position in picture texels, which Pixel and Box work in before dividing by the texture
        // size.
        const float p[2] = {tx * V[0], ty * V[1]};
        if (program == Program::Regular) {
            model.picture(p[0] / T[0], p[1] / T[1], out);
        } else if (program == Program::Pixel) {
            float uv[2];
            for (int a = 0; a < 2; a++) {
                // q is the texel border nearest to p. Only a band one output pixel wide around it
                // blends; elsewhere the clamp lands on a texel centre. With fw = 0.286, p = 3.3
                // gives 4.05, clamped to 3.5, the centre of texel 3. p = 3.1 gives about 3.35, a
                // mix of 15% texel 2 and 85% texel 3.
                const float q = std::floor(p[a] + 0.5f);
                uv[a] = std::clamp((p[a] - q) / fw[a] + q, q - 0.5f, q + 0.5f) / T[a];
            }
            model.picture(uv[0], uv[1], out);
        } else {
            // The box is at least one texel wide, so enlarging still averages over a whole texel.
            const float w[2] = {std::max(fw[0], 1.0f), std::max(fw[1], 1.0f)};
            // One bilinear tap can average two texels, so half as many taps as texels are enough,
            // limited to 1 to 8 per axis. A box of 2 texels takes one tap at its centre; a box of
            // 4 takes two, at -1 and +1 texel from the centre.
            const int n[2] = {std::clamp(int(std::ceil(w[0] * 0.5f)), 1, 8), std::clamp(int(std::ceil(w[1] * 0.5f)), 1, 8)};
            for (int j = 0; j < n[1]; j++) {
                for (int i = 0; i < n[0]; i++) {
                    const float sx = p[0] + ((i + 0.5f) / n[0] - 0.5f) * w[0];
                    const float sy = p[1] + ((j + 0.5f) / n[1] - 0.5f) * w[1];
                    float c[3];
                    model.picture(sx / T[0], sy / T[1], c);
                    // Adds up to the mean of all taps, which relies on out having been set to zero
                    // above. Each tap has already been through picture(), so gamma and the black
                    // outside apply per tap, before averaging.
                    for (int k = 0; k < 3; k++) out[k] += c[k] / float(n[0] * n[1]);
                }
            }
        }
    }

    std::unique_ptr<Lumir::ShaderLibrary> library;
    std::unique_ptr<orvane::RenderTexture> input;
    // Created with the fixture, so all rows of the program test draw through this one renderer in
    // turn.
    std::unique_ptr<VIRenderer> renderer = std::make_unique<VIRenderer>();
    Model model;
};

TEST_F(VIRendererGpuTest, EachProgramDrawsWhatItsModelComputes) {
    const struct {
        const char *name;
        uint32_t filtering;
        bool gamma;
        uint32_t width, height;
        bool explicitSize;
        Program program;
        // How the model samples. It must agree with filtering, where 0 draws nearest.
        bool nearest;
    } rows[] = {
        {"nearest, 4x up", 0, false, 64, 48, false, Program::Regular, true},
        {"linear, 4x up, pillarbox", 1, false, 80, 48, false, Program::Regular, false},
        {"linear with gamma, letterbox", 1, true, 64, 60, false, Program::Regular, false},
        {"pixel scaling, 3.5x up", 2, false, 56, 42, false, Program::Pixel, false},
        {"box, 2x down", 1, false, 8, 6, true, Program::Box, false},
        {"box, 4x down", 1, false, 4, 3, true, Program::Box, false},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        const VI vi = lumir_test::pictureVI(PictureW, PictureH, 0x100000, row.gamma);
        // The exponent is read from the VI, so the model follows the row's gamma flag without a
        // second constant.
        model.gamma = vi.gamma();
        model.nearest = row.nearest;
        const std::vector<uint8_t> pixels = draw(vi, row.filtering, row.width, row.height, row.explicitSize);
        orvane::RenderViewport vp;
        orvane::RenderRect sc;
        VIRenderer::getViewportAndScissor(float2{float(row.width), float(row.height)}, vi, float2{1.0f, 1.0f}, 1,
                                          true, vp, sc);
        // The gamma curve is steep near black, where 8-bit filtering errors grow.
        const int tolerance = row.gamma ? 5 : 3;
        int worst = 0, bad = 0;
        for (uint32_t y = 0; y < row.height; y++) {
            for (uint32_t x = 0; x < row.width; x++) {
                // Within a texel of the picture's edge the driver's filter
                // footprint reaches the sampler's border: compared inside only.
                const float px = (x + 0.5f - vp.x) / vp.width * PictureW, py = (y + 0.5f - vp.y) / vp.height * PictureH;
                // For any enlargement this is 1.5 texels. At 4x down it is 1 + 4 / 2 = 3, so only
                // pixels whose centre lies between texels 3 and 13 across are compared.
                const float mx = 1.0f + std::max(PictureW / vp.width, 1.0f) * 0.5f; // plus half a box
                const float my = 1.0f + std::max(PictureH / vp.height, 1.0f) * 0.5f;
                // This also skips pixels outside the viewport, whose px or py is negative or
                // beyond the picture.
                if (px < mx || py < my || px > PictureW - mx || py > PictureH - my) continue;
                float want[3];
                expected(row.program, vi, row.width, row.height, x, y, want);
                const uint8_t *got = &pixels[(size_t(y) * row.width + x) * 4]; // B, G, R, A
                for (int c = 0; c < 3; c++) {
                    // The target stores B, G, R, so model channel c is found at byte 2 - c.
                    const int diff = std::abs(int(got[2 - c]) - int(std::lround(want[c] * 255.0f)));
                    worst = std::max(worst, diff);
                    // At most five mismatches are printed per row. The counter rises only for
                    // differences over the tolerance, because the left side is tested first.
                    if (diff > tolerance && bad++ < 5) {
                        ADD_FAILURE() << "pixel (" << x << ", " << y << ") channel " << c << ": got "
                                      << int(got[2 - c]) << ", model " << want[c] * 255.0f;
                    }
                }
                EXPECT_EQ(got[3], 255);
            }
        }
        EXPECT_LE(worst, tolerance);
    }
}

TEST_F(VIRendererGpuTest, HdrOutputIsLinearLightScaledByPaperWhite) {
    Lumir::HdrOutput::setUserSettings({true, Lumir::QrvLogic::HdrPicture::Custom, 200.0f});
    Lumir::HdrOutput::setActive(true, {});
    // A paper white of 200 gives a scale of 2.5, so 80 corresponds to 1.0 in the float target. The
    // conversion below is handed the same 2.5, so the test stops here if the settings did not take
    // effect.
    ASSERT_FLOAT_EQ(Lumir::HdrOutput::sdrScale(), 2.5f);
    const VI vi = lumir_test::pictureVI(PictureW, PictureH);
    model.gamma = 1.0f;
    // Matches the filtering value 0 passed to draw() below.
    model.nearest = true;
    const uint32_t width = 32, height = 24;
    const std::vector<uint8_t> pixels = draw(vi, 0, width, height, false, RenderFormat::R16G16B16A16_FLOAT);
    Lumir::PresentReadback readback{width, height, true, pixels};
    // The readback conversion takes the paper white back out: the SDR
    // picture comes back.
    std::vector<uint8_t> bgra;
    double mean = 0, max = 0;
    Lumir::hdrReadbackToBgra(readback, 2.5f, bgra, mean, max);
    int worst = 0;
    for (uint32_t y = 0; y < height; y++) {
        for (uint32_t x = 0; x < width; x++) {
            float want[3];
            expected(Program::Regular, vi, width, height, x, y, want);
            for (int c = 0; c < 3; c++) {
                worst = std::max(worst, std::abs(int(bgra[(size_t(y) * width + x) * 4 + 2 - c]) -
                                                 int(std::lround(want[c] * 255.0f))));
            }
        }
    }
    EXPECT_LE(worst, 2);
    EXPECT_GT(max, 0.0);
    EXPECT_LE(max, 200.0 + 0.5); // nothing brighter than paper white
    // TearDown only deactivates HDR output; the user settings are put back here.
    Lumir::HdrOutput::setUserSettings({});
}

// The present thread with the GPU output on a real swap chain.
class PresentSwapChainTest : public orvane::testing::VulkanTest {
protected:
    void SetUp() override {
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
        // The window has the size of the test framebuffer, so one picture pixel falls on one
        // window pixel.
        window = SDL_CreateWindow("present test", 0, 0, 320, 240, SDL_WINDOW_VULKAN | SDL_WINDOW_SHOWN);
        ASSERT_NE(window, nullptr) << SDL_GetError();
        VulkanTest::SetUp();
        if (HasFatalFailure()) return;
        orvane::RenderSwapChainDesc desc;
        desc.renderWindow.window = window;
        desc.textureCount = 2;
        swapChain = Lumir::HdrOutput::createSwapChain(queue.get(), desc);
        ASSERT_NE(swapChain, nullptr);
        library = std::make_unique<Lumir::ShaderLibrary>(false, false);
        library->setupCommonShaders(renderInterface.get(), device.get());
        orvane::RenderMultisampling one;
        one.sampleCount = 1;
        library->setupMultisamplingShaders(renderInterface.get(), device.get(), one);
        worker = std::make_unique<Lumir::RenderWorker>(device.get(), "Present Graphics",
                                                       orvane::RenderCommandListType::DIRECT);
    }
    void TearDown() override {
        // The present thread goes first, since it uses the output, which in turn holds plain
        // pointers to the worker, targets, library and swap chain. The swap chain goes before the
        // window it presents to, and the hooks are cleared once no thread can call them.
        queueThread.reset();
        output.reset();
        worker.reset();
        targets.destroyAll();
        library.reset();
        swapChain.reset();
        VulkanTest::TearDown();
        // TearDown also runs when SetUp stopped early, so the window may not exist.
        if (window != nullptr) SDL_DestroyWindow(window);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        Lumir::SetRenderHooks(nullptr, nullptr, nullptr);
    }

    SDL_Window *window = nullptr;
    std::unique_ptr<orvane::RenderSwapChain> swapChain;
    std::unique_ptr<Lumir::ShaderLibrary> library;
    std::unique_ptr<Lumir::RenderWorker> worker;
    Lumir::RenderTargetManager targets;
    Lumir::FramebufferManager framebuffers;
    Lumir::PresentSlots shared;
    std::unique_ptr<Lumir::SwapChainPresentOutput> output;
    std::unique_ptr<Lumir::PresentQueue> queueThread;
};

// A global because the hook is a plain function without a user argument, and atomic so it can be
// raised on another thread while the test reads it.
std::atomic<uint32_t> hookCalls{0};
void countingHook(orvane::RenderCommandList *, orvane::RenderFramebuffer *) { hookCalls++; }

TEST_F(PresentSwapChainTest, TenPresentsOfAKnownFramebufferReachTheWindow) {
    // The 8-bit format shows that HDR output is off, so the screenshot can be compared with plain
    // colours.
    EXPECT_EQ(Lumir::HdrOutput::swapChainFormat(), RenderFormat::B8G8R8A8_UNORM);
    EXPECT_EQ(swapChain->getTexture(0)->getDesc().format, RenderFormat::B8G8R8A8_UNORM);
    output = std::make_unique<Lumir::SwapChainPresentOutput>(Lumir::SwapChainPresentOutput::External{
        renderInterface.get(), device.get(), swapChain.get(), worker.get(), library.get(), &targets, &framebuffers,
        &shared, {}, {}});
    queueThread = std::make_unique<Lumir::PresentQueue>(Lumir::PresentSwitches{});
    queueThread->setup({output.get(), nullptr, &shared, &framebuffers});

    // 320 x 240, 32-bit: the left half red, the right half blue, as the
    // frame state copies it from RDRAM (one host-order word per pixel).
    const uint32_t width = 320, height = 240;
    const VI vi = lumir_test::pictureVI(width, height);
    std::vector<uint8_t> ram(width * height * 4);
    for (uint32_t y = 0; y < height; y++) {
        for (uint32_t x = 0; x < width; x++) {
            // Red is in the top byte and alpha in the lowest: 0xFF0000FF is opaque red, 0x0000FFFF
            // opaque blue. The halves meet at column 160.
            const uint32_t word = x < width / 2 ? 0xFF0000FFu : 0x0000FFFFu;
            std::memcpy(&ram[(y * width + x) * 4], &word, 4);
        }
    }
    for (uint64_t id = 1; id <= 10; id++) {
        // Present 5 has been waited for by now, so the hook sees presents 6 to 10, which is the
        // count of 5 checked below.
        if (id == 6) Lumir::SetRenderHooks(nullptr, countingHook, nullptr); // the first five without a hook
        Lumir::Present &p = queueThread->writeSlot();
        // Clears whatever the slot held before, so only the fields set here reach the present
        // thread.
        p = {};
        p.vi = vi;
        p.ramCopy = ram;
        p.presentId = id;
        queueThread->advanceToNextPresent();
        // Waiting for each id keeps the test in step with the thread, so the hook change falls
        // cleanly between two presents.
        queueThread->waitForPresentId(id);
    }
    queueThread->waitForIdle();
    EXPECT_EQ(queueThread->presentedId(), 10u);
    EXPECT_EQ(hookCalls.load(), 5u);
    // Presentation has to be done before the window is captured.
    swapChain->wait();

    // Fitted 1:1 with the default crop: the picture's inside is on screen.
    EXPECT_EQ(lumir_test::windowPixel(window, 80, 120), 0xFF0000u);
    EXPECT_EQ(lumir_test::windowPixel(window, 240, 120), 0x0000FFu);
    EXPECT_EQ(lumir_test::windowPixel(window, 1, 1), 0x000000u); // cut by the crop's scissor
}

// Guards beamHookCalls, which the hook changes while the test waits on it.
std::mutex beamMutex;
std::condition_variable beamChanged;
uint32_t beamHookCalls = 0;
void beamHook(orvane::RenderCommandList *, orvane::RenderFramebuffer *) {
    std::lock_guard lock(beamMutex);
    beamHookCalls++;
    beamChanged.notify_all();
}

// With the CRT beam simulator on a 144 Hz display the present thread keeps
// presenting the last frame's CRT refreshes while no new frame comes.
TEST_F(PresentSwapChainTest, BeamSubframesFollowAFrameThroughTheCrtFilter) {
    namespace fs = std::filesystem;
    // The presets are written below a temporary folder that becomes the working directory, so
    // crt/presets there is found by relative path. The file name look.slangp matches the preset
    // chosen in the settings.
    const fs::path dir = zarnet_test::make_temp_folder("crt-present-test");
    fs::create_directories(dir / "crt" / "presets");
    std::ofstream(dir / "crt" / "presets" / "look.slangp") << "TNTC 0\n";
    std::ofstream(dir / "crt" / "presets" / "oru-beam.slangp") << "HZ_RATIO 1\n";
    // The working directory belongs to the whole process, so it is kept to be restored at the end.
    const fs::path previous = fs::current_path();
    fs::current_path(dir);
    // Loads a test double of the CRT filter library, whose path is supplied by the build.
    Lumir::CrtFilter::setLibraryFileForTesting(LUMIR_CRT_DOUBLE);
    Lumir::CrtFilter::Settings crt;
    crt.enabled = true;
    crt.preset = "look";
    crt.beam = true;
    Lumir::CrtFilter::setUserSettings(crt);

    // The refresh rate comes from a function that returns 144, so the test does not depend on the
    // display it runs on.
    output = std::make_unique<Lumir::SwapChainPresentOutput>(Lumir::SwapChainPresentOutput::External{
        renderInterface.get(), device.get(), swapChain.get(), worker.get(), library.get(), &targets, &framebuffers,
        &shared, [] { return 144u; }, {}});
    queueThread = std::make_unique<Lumir::PresentQueue>(Lumir::PresentSwitches{});
    queueThread->setup({output.get(), nullptr, &shared, &framebuffers});
    // Installed before the frame is queued, so the frame's own present is counted too.
    Lumir::SetRenderHooks(nullptr, beamHook, nullptr);

    const uint32_t width = 320, height = 240;
    const VI vi = lumir_test::pictureVI(width, height);
    std::vector<uint8_t> ram(width * height * 4);
    for (uint32_t y = 0; y < height; y++) {
        for (uint32_t x = 0; x < width; x++) {
            const uint32_t word = x < width / 2 ? 0xFF0000FFu : 0x0000FFFFu;
            std::memcpy(&ram[(y * width + x) * 4], &word, 4);
        }
    }
    // Only this one frame is ever queued; every later hook call comes from the thread repeating
    // it.
    Lumir::Present &p = queueThread->writeSlot();
    p = {};
    p.vi = vi;
    p.ramCopy = ram;
    p.presentId = 1;
    queueThread->advanceToNextPresent();
    queueThread->waitForPresentId(1);
    {
        // The frame's own present and at least four CRT refreshes after it.
        // The limit only keeps a broken build from hanging the suite.
        std::unique_lock lock(beamMutex);
        // The predicate is checked under the lock before waiting, so calls made before this point
        // are counted and no wake-up is lost.
        EXPECT_TRUE(beamChanged.wait_for(lock, std::chrono::minutes(2), [] { return beamHookCalls >= 5; }));
    }
    // Ends the repeated presents first, so the window holds still for the screenshot and the
    // filter settings are not changed under a running thread. The reset in TearDown then has
    // nothing left to do.
    queueThread.reset();
    swapChain->wait();
    // The same colours as without the filter are expected, with red and blue still in their
    // halves.
    EXPECT_EQ(lumir_test::windowPixel(window, 80, 120), 0xFF0000u);
    EXPECT_EQ(lumir_test::windowPixel(window, 240, 120), 0x0000FFu);

    // The filter settings are static and would carry over into later tests.
    Lumir::CrtFilter::setUserSettings({});
    // Leaves the temporary folder before it is deleted.
    fs::current_path(previous);
    fs::remove_all(dir);
}

} // namespace
