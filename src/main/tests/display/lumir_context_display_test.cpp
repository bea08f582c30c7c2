// The render context on a real window (Xvfb and lavapipe): set-up through
// the graphics settings, frames presented, and the inspector reached by F1
// through the SDL event filter in developer mode, and texture packs queued
// by the pack actions loaded into its texture cache; the Graphics page told
// whether the CRT filter's library loads.
#include <gtest/gtest.h>

#include <SDL.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "lumir/lumir_crt_filter_settings.h"
#include "lumir/lumir_crt_library.h"
#include "lumir/lumir_present_queue.h"
#include "lumir/lumir_state.h"
#include "lumir/lumir_texture_cache.h"
#include "orvane/vulkan/vulkan_interface.h"
#include "qrv/lumir_context.hpp"
#include "qrv/texture_pack_actions.hpp"
#include "zarnet.h"
#include "zarnet/paths.hpp"
#include "zarnetui/ui_config.hpp"
#include "zarnetui/ui_config_graphics.hpp"
#include "zarnetui/ui_config_tabs.hpp"
#include "temp_folder.hpp"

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

// The program's context hands the pack list the actions rebuild to its own
// texture cache, until it shuts down.
TEST_F(LumirContextOnWindow, QueuedTexturePacksReachItsTextureCache) {
    namespace fs = std::filesystem;
    const zarnet_test::TempFolder folder("qrv-context-pack");
    const fs::path pack = folder.path();
    fs::create_directories(pack / "tex");
    std::ofstream(pack / "tex" / "00000000000000ab.png") << "\x89PNG";
    std::ofstream(pack / "lumir.json") << R"({"configuration": {"autoPath": "lumir", "configurationVersion": 3,
        "defaultOperation": "stall", "defaultShift": "half", "hashVersion": 5},
        "textures": [{"hashes": {"lumir": "00000000000000ab", "rice": ""}, "path": "tex/00000000000000ab"}]})";
    struct Order : qrv::TexturePackModOrder {
        fs::path folder;
        uint64_t order_index(const std::string&) override { return 0; }
        fs::path mod_filename(const std::string&) override { return folder; }
    } order;
    order.folder = pack;
    qrv::TexturePackAction dropped;
    while (qrv::texture_pack_action_queue().try_dequeue(dropped)) {
    }

    velmoor::renderer::set_graphics_config({});
    qrv::LumirContext::Options o = options();
    o.load_texture_packs = true;
    o.mod_order = &order;
    qrv::LumirContext context(rdram.data(), {window, nullptr}, velmoor::renderer::PresentationMode::Console, false,
                              std::move(o));
    ASSERT_TRUE(context.valid());
    Lumir::TextureCache& cache = *context.application()->textureCache;
    qrv::enable_texture_pack("pack", {}, [] { return zarnet::config::ConfigValueVariant(); });
    context.check_texture_pack_actions();
    EXPECT_TRUE(cache.hasReplacement(0xab));
    qrv::disable_texture_pack("pack");
    context.check_texture_pack_actions();
    EXPECT_FALSE(cache.hasReplacement(0xab));

    context.shutdown();
    qrv::enable_texture_pack("pack", {}, [] { return zarnet::config::ConfigValueVariant(); });
    context.check_texture_pack_actions(); // no cache any more: only the sets change
    EXPECT_EQ(context.texture_packs().enabled().count("pack"), 1u);
}

// The context asks whether the CRT filter's preset library loads and tells
// the Graphics page: absent the filter is shown not available with the
// loader's reason; the renderer tests' stand-in is offered as before. The
// stored value is kept either way. The absent library is a path inside a
// folder that does not exist, so a machine with the library installed gives
// the same answer.
TEST_F(LumirContextOnWindow, TheGraphicsPageIsToldWhetherTheCrtLibraryLoads) {
    namespace fs = std::filesystem;
    namespace cfg = zarnetui::config;
    const fs::path folder = zarnet_test::make_temp_folder("qrv-context-crt");
    zarnet::register_config_path(folder);
    std::ofstream(folder / "graphics.json") << R"({"crt_filter_option": "On"})";
    const std::string absent = (folder / "no such folder" / Lumir::CrtLibraryFileName).string();
    struct Case {
        const char* what;
        std::string file;
        bool offered;
    };
    const Case cases[] = {
        {"the program's library, not installed", absent, false},
#ifdef LUMIR_CRT_DOUBLE
        {"the stand-in", LUMIR_CRT_DOUBLE, true},
#endif
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        cfg::reset_registry_for_tests();
        cfg::reset_tab_flags_for_tests();
        cfg::reset_graphics_tab_for_tests();
        cfg::create_graphics_tab(cfg::graphics::tab_name);
        cfg::finalize();
        zarnet::config::Config& graphics = cfg::get_config(cfg::graphics::id);
        Lumir::CrtFilter::setLibraryFileForTesting(c.file);
        velmoor::renderer::set_graphics_config({});
        qrv::LumirContext::Options o = options();
        o.ui = qrv::graphics_tab_services();
        qrv::LumirContext context(rdram.data(), {window, nullptr}, velmoor::renderer::PresentationMode::Console, false,
                                  std::move(o));
        ASSERT_TRUE(context.valid());
        const size_t filter = graphics.get_config_schema().options_by_id.at(cfg::graphics::options::crt_filter_option);
        EXPECT_EQ(graphics.is_config_option_disabled(filter), !c.offered);
        EXPECT_EQ(graphics.get_enum_option_details(filter),
                  c.offered ? "" : "Not available (missing CRT preset library)");
        const std::string help = graphics.get_option(filter).description;
        EXPECT_EQ(help.find(absent + ": cannot open shared object file: No such file or directory") != std::string::npos,
                  !c.offered)
            << help;
        EXPECT_EQ(std::get<uint32_t>(graphics.get_option_value(cfg::graphics::options::crt_filter_option)), 1u);
        context.shutdown();
    }
    Lumir::CrtFilter::setLibraryFileForTesting(Lumir::CrtLibraryFileName);
    cfg::reset_graphics_tab_for_tests();
    cfg::reset_registry_for_tests();
    zarnet::register_config_path({});
    fs::remove_all(folder);
}

} // namespace
