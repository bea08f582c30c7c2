// The overlay drawn on lavapipe with the validation layer: nothing before the
// first finished frame, the overlay's pixels over the image afterwards, and
// one set of buffers per swap-chain image.
#include <SDL.h>
#include <imgui.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "lumir/lumir_inspector.h"
#include "vulkan_test_fixture.h"

namespace {

using orvane::RenderFormat;
using orvane::RenderFramebuffer;
using orvane::RenderSwapChain;
using orvane::RenderSwapChainDesc;
using orvane::RenderTexture;
using orvane::RenderTextureDesc;
using orvane::RenderTextureLayout;

// The window, the swap chain's images and the offscreen target share this size, and pixel() relies
// on it to find a row.
constexpr uint32_t Width = 320;
constexpr uint32_t Height = 240;

// The overlay draws into an offscreen target that can be read back. The swap chain is there for
// the inspector's constructor and its image count; the tests put no image of it on screen.
class InspectorGpuTest : public orvane::testing::VulkanTest {
protected:
    void SetUp() override {
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
        window = SDL_CreateWindow("inspector test", 0, 0, Width, Height, SDL_WINDOW_VULKAN);
        ASSERT_NE(window, nullptr) << SDL_GetError();
        VulkanTest::SetUp();
        RenderSwapChainDesc desc;
        desc.renderWindow.window = window;
        desc.format = RenderFormat::B8G8R8A8_UNORM;
        desc.textureCount = 3;
        // The queue and device are members inherited from the base fixture, so its SetUp runs
        // first; the window comes earlier still because the swap chain is built on it.
        swapChain = queue->createSwapChain(desc);
        ASSERT_NE(swapChain, nullptr);
        target = device->createTexture(RenderTextureDesc::Texture2D(Width, Height, 1, RenderFormat::B8G8R8A8_UNORM,
                                                                    orvane::RenderTextureFlag::RENDER_TARGET));
        ASSERT_NE(target, nullptr);
        const RenderTexture *attachments[] = {target.get()};
        framebuffer = device->createFramebuffer({attachments, 1, nullptr, false});
        ASSERT_NE(framebuffer, nullptr);
    }

    void TearDown() override {
        // Released in reverse order of creation: the framebuffer refers to the target, and the
        // swap chain presents to the window, so the window goes last. The test's own inspector is
        // a local and is already gone by now.
        framebuffer.reset();
        target.reset();
        swapChain.reset();
        VulkanTest::TearDown();
        SDL_DestroyWindow(window);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }

    // Clears the target to black, lets the overlay draw over it as the
    // present path does, and reads the pixels back (BGRA).
    std::vector<uint8_t> present(Lumir::Inspector *inspector) {
        commandList->begin();
        textureBarrier(target.get(), RenderTextureLayout::COLOR_WRITE, orvane::RenderBarrierStage::GRAPHICS);
        commandList->setFramebuffer(framebuffer.get());
        commandList->clearColor(0, {0, 0, 0, 1});
        // A null inspector leaves the plain black image, which serves as the reference to compare
        // with.
        if (inspector != nullptr) inspector->draw(commandList.get());
        // Waiting here means the pixels are finished before the readback and the command list is
        // free for the next call.
        executeAndWait();
        return readTexture(target.get(), Width, Height);
    }

    static const uint8_t *pixel(const std::vector<uint8_t> &image, uint32_t x, uint32_t y) {
        // Four bytes per pixel in rows without padding: (100, 23) starts at byte (23 * 320 + 100)
        // * 4 = 29840. The pointer refers into the image, which has to outlive it.
        return &image[(size_t(y) * Width + x) * 4];
    }

    SDL_Window *window = nullptr;
    std::unique_ptr<RenderSwapChain> swapChain;
    std::unique_ptr<RenderTexture> target;
    std::unique_ptr<RenderFramebuffer> framebuffer;
};

TEST_F(InspectorGpuTest, DrawsTheLastFinishedFrameOverTheImage) {
    const std::vector<uint8_t> without = present(nullptr);
    Lumir::Inspector inspector(device.get(), swapChain.get(), Lumir::UserConfiguration::GraphicsAPI::Vulkan, window);
    // Without a file name no saved layout can move the window. This needs the ImGui context, so it
    // follows the inspector's construction, and it precedes the first frame, when ImGui would load
    // the file.
    ImGui::GetIO().IniFilename = nullptr;
    ASSERT_TRUE(inspector.gpuBackendActive());
    // One set per image but at least two: three images give 3, a single image would give 2.
    EXPECT_EQ(inspector.framesInFlight(), std::max(2u, swapChain->getTextureCount()));

    EXPECT_EQ(present(&inspector), without) << "no frame has ended yet";

    // Several presents per frame cycle through the per-frame buffers.
    for (int frame = 0; frame < 4; frame++) {
        inspector.newFrame();
        ImGui::SetNextWindowPos(ImVec2(20, 20));
        ImGui::SetNextWindowSize(ImVec2(160, 100));
        ImGui::Begin("Game editor");
        ImGui::Text("Frame %d", frame);
        ImGui::Button("Button");
        ImGui::End();
        inspector.endFrame();
    }
    std::vector<uint8_t> with;
    // No frame is built between these presents, so each has to draw the same finished frame again;
    // the last image is the one compared.
    for (int i = 0; i < 3; i++) with = present(&inspector);

    size_t changedInside = 0, changedOutside = 0;
    for (uint32_t y = 0; y < Height; y++) {
        for (uint32_t x = 0; x < Width; x++) {
            const bool differs = std::memcmp(pixel(with, x, y), pixel(without, x, y), 4) != 0;
            // Half-open bounds of the window set above: 160 columns from 20 and 100 rows from 20,
            // 16000 pixels in all. More than 8000 of them have to change.
            const bool inside = x >= 20 && x < 180 && y >= 20 && y < 120;
            (inside ? changedInside : changedOutside) += differs;
        }
    }
    EXPECT_GT(changedInside, 160u * 100u / 2) << "the window's background covers its rectangle";
    EXPECT_EQ(changedOutside, 0u);
    // The title bar of the dark style is a dark blue.
    const uint8_t *title = pixel(with, 100, 23);
    EXPECT_GT(title[0], title[2]) << "blue above red";

    if (const char *dump = std::getenv("LUMIR_INSPECTOR_DUMP")) {
        if (FILE *file = std::fopen(dump, "wb")) {
            std::fprintf(file, "P6 %u %u 255\n", Width, Height);
            for (size_t i = 0; i < with.size(); i += 4) {
                // The target holds blue first, while a P6 image wants red, green, blue, so the
                // bytes are swapped and alpha is dropped.
                const uint8_t rgb[3] = {with[i + 2], with[i + 1], with[i]};
                std::fwrite(rgb, 1, 3, file);
            }
            std::fclose(file);
        }
    }
}

} // namespace
