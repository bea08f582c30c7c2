// The port's settings tabs: registered in menu order, the Cheats option set
// moved into the registry and found by the cheat switches, values loaded
// from the data folder, and the settings modal hooked into the UI's set-up.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "qrv/cheats.hpp"
#include "qrv/settings_tabs.hpp"
#include "zarnet/paths.hpp"
#include "zarnetui/ui_config.hpp"
#include "zarnetui/ui_config_tabs.hpp"
#include "zarnetui/ui_state.hpp"

namespace {

TEST(SettingsTabs, RegistersTheOptionSetsLoadsThemAndHooksTheModal) {
    const auto folder = std::filesystem::temp_directory_path() / ("qrv_settings_" + std::to_string(::getpid()));
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    zarnet::register_config_path(folder);
    std::ofstream(folder / "game.json") << R"({"no_damage": true})";
    std::ofstream(folder / "sound.json") << R"({"main_volume": 30})";
    zarnetui::config::reset_registry_for_tests();
    zarnetui::config::reset_tab_flags_for_tests();
    const zarnetui::MenuHooks saved = zarnetui::get_menu_hooks();

    zarnet::config::Config cheats = qrv::cheats::create_cheats_config();
    qrv::create_settings_tabs(cheats);

    EXPECT_EQ(zarnetui::config::get_config("general").get_name(), "System");
    EXPECT_EQ(zarnetui::config::get_config("sound").get_name(), "Audio");
    EXPECT_EQ(zarnetui::config::sound::get_main_volume(), 30.0);
    EXPECT_TRUE(zarnetui::config::general::has_rumble_strength_option());
    EXPECT_TRUE(zarnetui::config::get_config("game").has_option(qrv::cheats::option_no_damage));
    EXPECT_TRUE(qrv::cheats::read_cheat_switches().no_damage);
    EXPECT_FALSE(qrv::cheats::read_cheat_switches().triple_damage);
    EXPECT_THROW(zarnetui::config::finalize(), std::runtime_error);
    const zarnetui::MenuHooks& hooks = zarnetui::get_menu_hooks();
    EXPECT_EQ(hooks.init_config_modal, &zarnetui::config::init_modal);
    EXPECT_EQ(hooks.open_config, &zarnetui::config::open);
    ASSERT_NE(hooks.background_input_enabled, nullptr);
    EXPECT_TRUE(hooks.background_input_enabled());

    qrv::cheats::set_config_lookup({});
    zarnetui::set_menu_hooks(saved);
    zarnetui::config::reset_registry_for_tests();
    zarnetui::config::reset_tab_flags_for_tests();
    std::filesystem::remove_all(folder);
}

}  // namespace
