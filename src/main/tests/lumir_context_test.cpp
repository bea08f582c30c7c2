// The render context's rules without a GPU: the graphics settings in the
// renderer's user configuration, what a settings change applies, the API
// codes, and a set-up refused before any interface is made.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "qrv/lumir_context.hpp"
#include "temp_folder.hpp"

namespace {

using Lumir::UserConfiguration;
using velmoor::renderer::GraphicsApi;
using velmoor::renderer::GraphicsConfig;

// The cast checks no range, so codes such as 9 or -5 reach the functions under test as they are,
// and the tables can cover values that no enumerator names.
template <typename E> E as(int32_t value) { return static_cast<E>(value); }

// One call fills the whole user configuration, so each row sets all seven codes at once and then
// checks every field they feed. The HUD code decides extAspectRatio and the aspect code decides
// aspectRatio.
TEST(LumirContextMapping, GraphicsSettingsBecomeTheUserConfiguration) {
    struct Case {
        const char* name;
        int32_t res, ds, hr, ar, msaa, rr, hpfb;
        UserConfiguration::Resolution resolution;
        double multiplier;
        int32_t downsample;
        UserConfiguration::AspectRatio extAspect, aspect;
        UserConfiguration::Antialiasing antialiasing;
        UserConfiguration::RefreshRate refresh;
        UserConfiguration::InternalColorFormat colour;
    };
    using R = UserConfiguration::Resolution;
    using A = UserConfiguration::AspectRatio;
    using AA = UserConfiguration::Antialiasing;
    using RR = UserConfiguration::RefreshRate;
    using C = UserConfiguration::InternalColorFormat;
    // The two aspect columns number their modes differently: HUD code 1 is Manual and 2 is Expand,
    // while aspect code 1 is Expand and 2 is Manual. Downsampling scales the multiplier only for a
    // manual resolution: "original 2x" with downsample 4 gives 2 x 4 = 8.0, but "auto" with
    // downsample 3 stays at 2.0. A downsample of 0 or -2 counts as 1.
    const Case cases[] = {
        {"original, downsample 0", 0, 0, 0, 0, 0, 0, 0, R::Manual, 1.0, 1, A::Original, A::Original, AA::None, RR::Original, C::Automatic},
        {"original, downsample 1", 0, 1, 2, 1, 1, 1, 1, R::Manual, 1.0, 1, A::Expand, A::Expand, AA::MSAA2X, RR::Display, C::High},
        {"original 2x, downsample 4", 1, 4, 1, 2, 2, 2, 2, R::Manual, 8.0, 4, A::Manual, A::Manual, AA::MSAA4X, RR::Manual, C::Standard},
        {"auto", 2, 3, 0, 0, 3, 0, 0, R::WindowIntegerScale, 2.0, 3, A::Original, A::Original, AA::MSAA8X, RR::Original, C::Automatic},
        {"unknown codes", 9, -2, 7, -1, -5, 9, 9, R::WindowIntegerScale, 2.0, 1, A::Original, A::Original, AA::None, RR::Original, C::Standard},
        // Codes the table passes through unchanged are brought into range.
        {"passed-through codes", 2, 1, 0, 3, 4, 3, 3, R::WindowIntegerScale, 2.0, 1, A::Original, A::Manual, AA::MSAA8X, RR::Manual, C::Automatic},
    };
    for (const Case& c : cases) {
        GraphicsConfig config;
        config.res_option = as<velmoor::renderer::Resolution>(c.res);
        config.ds_option = c.ds;
        config.hr_option = as<velmoor::renderer::HUDRatioMode>(c.hr);
        config.ar_option = as<velmoor::renderer::AspectRatio>(c.ar);
        config.msaa_option = as<velmoor::renderer::Antialiasing>(c.msaa);
        config.rr_option = as<velmoor::renderer::RefreshRate>(c.rr);
        config.hpfb_option = as<velmoor::renderer::HighPrecisionFramebuffer>(c.hpfb);
        // Expected back in every row, including those whose refresh mode is not Manual: the target
        // is copied whatever the mode.
        config.rr_manual_value = 144;
        UserConfiguration user;
        // Starts at 0 so that the 1 expected below has to be written by the call and cannot be a
        // default left in place.
        user.displayBuffering = 0;
        qrv::set_application_user_config(user, config);
        EXPECT_EQ(user.resolution, c.resolution) << c.name;
        EXPECT_EQ(user.resolutionMultiplier, c.multiplier) << c.name;
        EXPECT_EQ(user.downsampleMultiplier, c.downsample) << c.name;
        EXPECT_EQ(user.extAspectRatio, c.extAspect) << c.name;
        EXPECT_EQ(user.aspectRatio, c.aspect) << c.name;
        EXPECT_EQ(user.antialiasing, c.antialiasing) << c.name;
        EXPECT_EQ(user.refreshRate, c.refresh) << c.name;
        EXPECT_EQ(user.internalColorFormat, c.colour) << c.name;
        EXPECT_EQ(user.refreshRateTarget, 144) << c.name;
        EXPECT_EQ(user.displayBuffering, 1) << c.name;
    }
}

TEST(LumirContextMapping, HudClampForcesSixteenByNineAndTheOthersKeepTheTarget) {
    for (int32_t hr : {0, 1, 2}) {
        GraphicsConfig config;
        config.hr_option = as<velmoor::renderer::HUDRatioMode>(hr);
        UserConfiguration user;
        // A value far from 16/9 (about 1.78), so that both an overwritten target and an untouched
        // one show up.
        user.extAspectTarget = 2.5;
        qrv::set_application_user_config(user, config);
        // Code 1 is the HUD mode that the table above maps to a Manual aspect, and the only one of
        // the three that writes the target.
        EXPECT_DOUBLE_EQ(user.extAspectTarget, hr == 1 ? 16.0 / 9.0 : 2.5) << hr;
    }
}

TEST(LumirContextMapping, DeveloperModeWindowModeAndApiAreLeftToTheCaller) {
    GraphicsConfig config;
    // Both settings differ from what is expected below, so copying either into the user
    // configuration would fail the test. The expectations rest on the defaults of a new
    // UserConfiguration.
    config.developer_mode = true;
    config.api_option = GraphicsApi::D3D12;
    UserConfiguration user;
    qrv::set_application_user_config(user, config);
    EXPECT_FALSE(user.developerMode);
    EXPECT_EQ(user.graphicsAPI, UserConfiguration::GraphicsAPI::Automatic);
}

TEST(LumirContextMapping, ApiCodesBothWays) {
    using API = UserConfiguration::GraphicsAPI;
    // Codes 4 and -1 lie just outside the known range of 0 to 3 and fall back to Automatic.
    const std::pair<int32_t, API> requested[] = {
        {0, API::Automatic}, {1, API::D3D12}, {2, API::Vulkan}, {3, API::Metal}, {4, API::Automatic}, {-1, API::Automatic}};
    for (auto [code, api] : requested) EXPECT_EQ(qrv::requested_graphics_api(as<GraphicsApi>(code)), api) << code;
    EXPECT_EQ(qrv::map_graphics_api(API::D3D12), GraphicsApi::D3D12);
    EXPECT_EQ(qrv::map_graphics_api(API::Vulkan), GraphicsApi::Vulkan);
    EXPECT_EQ(qrv::map_graphics_api(API::Metal), GraphicsApi::Metal);
    EXPECT_EQ(qrv::map_graphics_api(API::Automatic), GraphicsApi::Auto);
}

TEST(LumirContextMapping, WhatASettingsChangeApplies) {
    // Every change below must move its field away from the default held here. If a default came to
    // equal a row's new value, the two configurations would compare equal and the row would fail.
    const GraphicsConfig base;
    struct Case {
        const char* name;
        // A plain function pointer is enough because the lambdas in the table capture nothing.
        void (*change)(GraphicsConfig&);
        bool any, window, discard, msaa;
    };
    // Antialiasing is the one row that sets two effects: the framebuffers are discarded and the
    // sample count is flagged as well. A refresh change sets nothing but `any`.
    const Case cases[] = {
        {"nothing", [](GraphicsConfig&) {}, false, false, false, false},
        {"window mode", [](GraphicsConfig& c) { c.wm_option = velmoor::renderer::WindowMode::Fullscreen; }, true, true, false, false},
        {"resolution", [](GraphicsConfig& c) { c.res_option = velmoor::renderer::Resolution::Original; }, true, false, true, false},
        {"aspect", [](GraphicsConfig& c) { c.ar_option = velmoor::renderer::AspectRatio::Original; }, true, false, true, false},
        {"downsample", [](GraphicsConfig& c) { c.ds_option = 4; }, true, false, true, false},
        {"antialiasing", [](GraphicsConfig& c) { c.msaa_option = velmoor::renderer::Antialiasing::MSAA4X; }, true, false, true, true},
        {"refresh", [](GraphicsConfig& c) { c.rr_manual_value = 120; }, true, false, false, false},
        // Counted as a change but not applied.
        {"developer mode", [](GraphicsConfig& c) { c.developer_mode = true; }, true, false, false, false},
        {"api", [](GraphicsConfig& c) { c.api_option = GraphicsApi::Vulkan; }, true, false, false, false},
    };
    for (const Case& c : cases) {
        // A new copy for each row, so that changes do not add up from one case to the next.
        GraphicsConfig changed = base;
        c.change(changed);
        const qrv::GraphicsConfigChange r = qrv::compare_graphics_configs(base, changed);
        EXPECT_EQ(r.any, c.any) << c.name;
        EXPECT_EQ(r.window_mode, c.window) << c.name;
        EXPECT_EQ(r.discard_framebuffers, c.discard) << c.name;
        EXPECT_EQ(r.antialiasing, c.msaa) << c.name;
    }
}

// What the context tells the settings menus.
struct UiRecord {
    // Static, so the captureless callbacks can reach it. It outlives a single test and has to be
    // cleared before a context is built.
    static inline std::vector<std::string> calls;
    // The callbacks drop their arguments and note just their names, so a test sees which calls
    // came and in what order.
    static qrv::LumirUiServices services() {
        qrv::LumirUiServices ui;
        ui.apply_hdr_settings = [] { calls.push_back("apply hdr"); };
        ui.update_msaa_supported = [](bool) { calls.push_back("msaa"); };
        ui.update_hdr_status = [](bool, bool) { calls.push_back("hdr status"); };
        ui.update_refresh_rate = [](unsigned) { calls.push_back("refresh"); };
        return ui;
    }
};

TEST(LumirContext, ADirect3DRequestFailsWithTwoBeforeAnyInterfaceIsMade) {
    // The context makes the renderer's folder in the home.
    const zarnet_test::TempFolder home("qrv-lumir-context-home");
    const char* saved = getenv("HOME");
    // Copied before setenv, which may invalidate the pointer from getenv. The optional keeps an
    // unset HOME apart from an empty one.
    const std::optional<std::string> saved_home = saved != nullptr ? std::optional<std::string>(saved) : std::nullopt;
    setenv("HOME", home.path().c_str(), 1);

    GraphicsConfig config;
    config.api_option = GraphicsApi::D3D12;
    // The constructor below takes no graphics configuration, so the request has to be in the
    // global one before the context is built.
    velmoor::renderer::set_graphics_config(config);
    // Static so that the hook's lambda can count without a capture.
    static int interfaces = 0;
    qrv::LumirContext::Options options;
    // Declared before the context, and therefore destroyed after it, because the context is given
    // a raw pointer to these 64 KiB.
    std::vector<uint8_t> rdram(1 << 16);
    options.rdram_size = rdram.size();
    options.ui = UiRecord::services();
    options.hooks.createVulkanInterface = []() -> std::unique_ptr<orvane::RenderInterface> {
        interfaces++;
        return nullptr;
    };
    UiRecord::calls.clear();
    int view = 0;
    qrv::LumirContext context(rdram.data(), {nullptr, &view}, velmoor::renderer::PresentationMode::Console, false,
                              std::move(options));
    EXPECT_FALSE(context.valid());
    EXPECT_EQ(context.get_setup_result(), velmoor::renderer::SetupResult::GraphicsApiNotFound);
    // The refused API is still reported as the chosen one; there is no fallback to another.
    EXPECT_EQ(context.get_chosen_api(), GraphicsApi::D3D12);
    EXPECT_EQ(interfaces, 0);
    // Only the HDR settings went out; no GPU facts without a device.
    EXPECT_EQ(UiRecord::calls, std::vector<std::string>{"apply hdr"});
    EXPECT_EQ(qrv::LumirMaxMSAA(), 0u);
    EXPECT_FALSE(qrv::LumirSamplePositionsSupported());
    // A context that failed ignores everything else.
    context.update_screen();
    // The two getters below run after shutdown and must still answer, with a framerate of 0 and a
    // neutral scale of 1.
    context.shutdown();
    EXPECT_EQ(context.get_display_framerate(), 0u);
    EXPECT_FLOAT_EQ(context.get_resolution_scale(), 1.0f);

    // The folder is made even though the set-up is refused.
    EXPECT_TRUE(std::filesystem::is_directory(home / ".lumir"));

    // Puts the global configuration back to its defaults, so that later tests in this process do
    // not inherit the Direct3D request.
    velmoor::renderer::set_graphics_config({});
    // The checks above are EXPECTs, which carry on after a failure, so this restore is still
    // reached. A failing ASSERT would return early and leave HOME pointing at the temporary
    // folder.
    if (saved_home) {
        setenv("HOME", saved_home->c_str(), 1);
    } else {
        unsetenv("HOME");
    }
}

} // namespace
