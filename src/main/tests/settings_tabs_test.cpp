// The port's settings tabs: registered in menu order, the Cheats option set
// moved into the registry and found by the cheat switches, values loaded
// from the data folder, and the settings modal hooked into the UI's set-up.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "lumir/lumir_crt_filter_settings.h"
#include "lumir/lumir_hdr_output.h"
#include "lumir/lumir_qrv_user_switches.h"
#include "qrv/cheats.hpp"
#include "qrv/gfx.hpp"
#include "velmoor/renderer.hpp"
#include "qrv/settings_tabs.hpp"
#include "zarnet/paths.hpp"
#include "zarnetui/ui_config.hpp"
#include "zarnetui/ui_config_graphics.hpp"
#include "zarnetui/ui_config_tabs.hpp"
#include "zarnetui/ui_state.hpp"
#include "temp_folder.hpp"

namespace {

// The three files are written before create_settings_tabs runs, since the checks right after it
// expect their values to be in use already. The registry, the tab flags and the graphics tab are
// state of the whole process, so they are reset both before the set-up and at the end.
TEST(SettingsTabs, RegistersTheOptionSetsLoadsThemAndHooksTheModal) {
    const auto folder = zarnet_test::make_temp_folder("qrv-settings");
    zarnet::register_config_path(folder);
    std::ofstream(folder / "game.json") << R"({"no_damage": true})";
    std::ofstream(folder / "sound.json") << R"({"main_volume": 30})";
    // Each value here comes back below in the renderer's own form: "RF" as the preset "oru-rf",
    // "Quality" as the number 2, "Smooth" as a set flag, 310 as the float 310.0.
    std::ofstream(folder / "graphics.json")
        << R"({"crt_filter_option": "On", "crt_signal_option": "RF", "rt_option": "On", "rt_quality_option": "Quality",
              "texture_edges_option": "Smooth", "hdr_option": "On", "hdr_custom_nits": 310, "hdr_picture": "Custom"})";
    zarnetui::config::reset_registry_for_tests();
    zarnetui::config::reset_tab_flags_for_tests();
    zarnetui::config::reset_graphics_tab_for_tests();
    // Kept so that the end of the test can put the process's hooks back.
    const zarnetui::MenuHooks saved = zarnetui::get_menu_hooks();

    zarnet::config::Config cheats = qrv::cheats::create_cheats_config();
    qrv::create_settings_tabs(cheats);

    EXPECT_EQ(zarnetui::config::get_config("general").get_name(), "System");
    EXPECT_EQ(zarnetui::config::get_config("sound").get_name(), "Audio");
    // The stored graphics settings reached the renderer's stores.
    EXPECT_EQ(zarnetui::config::get_config("graphics").get_name(), "Graphics");
    EXPECT_TRUE(Lumir::CrtFilter::userSettings().enabled);
    EXPECT_EQ(Lumir::CrtFilter::userSettings().preset, "oru-rf");
    EXPECT_TRUE(Lumir::QrvRaytracer::userEnabled());
    EXPECT_EQ(Lumir::QrvRaytracer::userQuality(), 2u);
    EXPECT_TRUE(Lumir::QrvTextureEdges::flag.load());
    const Lumir::HdrOutput::Settings hdr = Lumir::HdrOutput::userSettings();
    EXPECT_EQ(hdr.pictureMode, Lumir::QrvLogic::HdrPicture::Custom);
    EXPECT_EQ(hdr.customNits, 310.0f);

    // F11 flips the stored window mode and hands it to the renderer (no window here).
    qrv::PortInputHost input_host;
    zarnet::config::Config& graphics = zarnetui::config::get_config("graphics");
    // graphics.json names no window mode, so the first toggle starts from the default and gives 1,
    // and the second goes back to 0. Both the stored option and the renderer's configuration are
    // read after each toggle, so a change that reached one of them alone would fail.
    for (uint32_t expected : {1u, 0u}) {
        input_host.toggle_fullscreen();
        EXPECT_EQ(std::get<uint32_t>(graphics.get_option_value("wm_option")), expected);
        EXPECT_EQ(static_cast<uint32_t>(velmoor::renderer::get_graphics_config().wm_option), expected);
    }
    EXPECT_EQ(zarnetui::config::sound::get_main_volume(), 30.0);
    EXPECT_TRUE(zarnetui::config::general::has_rumble_strength_option());
    EXPECT_TRUE(zarnetui::config::get_config("game").has_option(qrv::cheats::option_no_damage));
    // The switches come from game.json through the registry: no_damage is true there, while
    // triple_damage is not named and stays off.
    EXPECT_TRUE(qrv::cheats::read_cheat_switches().no_damage);
    EXPECT_FALSE(qrv::cheats::read_cheat_switches().triple_damage);
    // Once the tabs are created, a further finalize is refused with an exception.
    EXPECT_THROW(zarnetui::config::finalize(), std::runtime_error);
    const zarnetui::MenuHooks& hooks = zarnetui::get_menu_hooks();
    EXPECT_EQ(hooks.init_config_modal, &zarnetui::config::init_modal);
    EXPECT_EQ(hooks.open_config, &zarnetui::config::open);
    // An assertion, because the next line calls the hook.
    ASSERT_NE(hooks.background_input_enabled, nullptr);
    EXPECT_TRUE(hooks.background_input_enabled());

    // The lookup is emptied before the registry it reads from is reset, so the cheat switches keep
    // no way into option sets that are gone.
    qrv::cheats::set_config_lookup({});
    zarnetui::set_menu_hooks(saved);
    zarnetui::config::reset_registry_for_tests();
    zarnetui::config::reset_tab_flags_for_tests();
    zarnetui::config::reset_graphics_tab_for_tests();
    zarnetui::config::set_graphics_services({});
    std::filesystem::remove_all(folder);
}

}  // namespace
