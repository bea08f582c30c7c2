// The render context on a real window (Xvfb and lavapipe): set-up through
// the graphics settings, frames presented, and the inspector reached by F1
// through the SDL event filter in developer mode.
#include <gtest/gtest.h>

#include <SDL.h>

#include <mutex>
#include <string>
#include <vector>

#include "lumir/lumir_present_queue.h"
#include "lumir/lumir_state.h"
#include "orvane/vulkan/vulkan_interface.h"
#include "qrv/lumir_context.hpp"
#include "zarnet.h"

namespace {

class LumirContextOnWindow : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
        window = SDL_CreateWindow("render context", 0, 0, 640, 480, SDL_WINDOW_VULKAN | SDL_WINDOW_RESIZABLE);
        ASSERT_NE(window, nullptr) << SDL_GetError();
    }
    void TearDown() override {
        if (window != nullptr) SDL_DestroyWindow(window);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        for (const std::string& message : messages) ADD_FAILURE() << "Vulkan validation: " << message;
    }

    qrv::LumirContext::Options options() {
        qrv::LumirContext::Options o;
        o.rdram_size = rdram.size();
        o.hooks.createVulkanInterface = [this] {
            orvane::VulkanInterfaceOptions vulkan;
            vulkan.validation = true;
            vulkan.messageCallback = [this](orvane::VulkanMessageSeverity, const char* message) {
                std::lock_guard lock(mutex);
                messages.emplace_back(message);
            };
            return orvane::CreateVulkanInterface(vulkan);
        };
        o.hooks.overlayFactory = qrv::inspector_overlay_factory();
        return o;
    }

    static bool pushKey(SDL_Scancode code) {
        SDL_Event event{};
        event.type = SDL_KEYDOWN;
        event.key.keysym.scancode = code;
        return SDL_PushEvent(&event) == 1; // 0: a filter took it
    }

    SDL_Window* window = nullptr;
    std::vector<uint8_t> rdram = std::vector<uint8_t>(8 << 20);
    std::mutex mutex;
    std::vector<std::string> messages;
};

TEST_F(LumirContextOnWindow, PresentsAndF1TogglesTheInspectorInDeveloperMode) {
    velmoor::renderer::set_graphics_config({});
    qrv::LumirContext context(rdram.data(), {window, nullptr}, velmoor::renderer::PresentationMode::Console, true,
                              options());
    ASSERT_TRUE(context.valid());
    EXPECT_EQ(context.get_setup_result(), velmoor::renderer::SetupResult::Success);
    EXPECT_EQ(context.get_chosen_api(), velmoor::renderer::GraphicsApi::Vulkan);
    EXPECT_EQ(context.swap_chain_size().x, 640u);
    EXPECT_EQ(context.swap_chain_size().y, 480u);
    // Auto resolution follows the window: 480 rows over 240.
    EXPECT_FLOAT_EQ(context.get_resolution_scale(), 2.0f);

    context.update_screen(); // installs the developer filter
    EXPECT_FALSE(pushKey(SDL_SCANCODE_F1));
    Lumir::Application* application = context.application();
    EXPECT_NE(application->overlay(), nullptr);
    for (int i = 0; i < 3; i++) context.update_screen();
    application->presentQueue->waitForPresentId(application->state->presentCounter);
    EXPECT_GE(context.presented_frames(), 4u);
    EXPECT_FALSE(pushKey(SDL_SCANCODE_F1));
    EXPECT_EQ(application->overlay(), nullptr);
    EXPECT_TRUE(pushKey(SDL_SCANCODE_A)); // not a developer key: it goes on
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    context.shutdown();
    EXPECT_EQ(application->device, nullptr);
}

TEST_F(LumirContextOnWindow, WithoutDeveloperModeTheKeysPassAndNoFilterIsInstalled) {
    velmoor::renderer::set_graphics_config({});
    qrv::LumirContext context(rdram.data(), {window, nullptr}, velmoor::renderer::PresentationMode::Console, false,
                              options());
    ASSERT_TRUE(context.valid());
    context.update_screen();
    EXPECT_TRUE(pushKey(SDL_SCANCODE_F1));
    EXPECT_EQ(context.application()->overlay(), nullptr);
    EXPECT_FALSE(context.application()->appWindow->filterInstalled());
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    context.shutdown();
}

} // namespace
