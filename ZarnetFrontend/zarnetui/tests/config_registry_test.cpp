// The settings registry before the UI exists: misuse texts in the
// registering and loaded states, lookups by id, and the file loading of
// finalize.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <string>
#include <atomic>
#include <thread>
#include <variant>
#include <vector>
#include <unistd.h>

#include "zarnet/paths.hpp"
#include "zarnetui/ui_config.hpp"
#include "zarnetui/ui_config_tabs.hpp"
#include "temp_folder.hpp"

namespace {

namespace cfg = zarnetui::config;

// The registry and the tab flags are process-wide, so the fixture resets them on both sides of
// each test, and no test depends on which one ran before. Each test also gets a config folder of
// its own.
class Registry : public ::testing::Test {
protected:
    void SetUp() override {
        cfg::reset_registry_for_tests();
        cfg::reset_tab_flags_for_tests();
        folder = zarnet_test::make_temp_folder("zarnet-registry");
        // Has to precede finalize(), which looks for the config files in the registered folder.
        zarnet::register_config_path(folder);
    }
    void TearDown() override {
        cfg::reset_registry_for_tests();
        cfg::reset_tab_flags_for_tests();
        std::filesystem::remove_all(folder);
    }
    std::filesystem::path folder;
};

// Returns the message of a std::runtime_error, or a marker text so that a call that succeeds fails
// the comparison readably. An exception of another type passes through and fails the test.
std::string thrown(const std::function<void()>& f) {
    try {
        f();
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return "<nothing thrown>";
}

TEST_F(Registry, MisuseBeforeTheModalThrowsTheFixedTexts) {
    // Registers a tab but never builds the modal, so the table can tell a known tab without a
    // modal from an id that was never registered.
    cfg::create_tab("Mods", "mods", [](zarnetui::ContextId, zarnetui::Element*) {}, {}, {});
    const std::string not_initialized = "Config modal has not been initialized.";
    struct Case {
        const char* what;
        std::function<void()> call;
        std::string message;
    };
    // The rows run twice, first while registering and then after finalize(), because nearly all of
    // these errors depend on the modal or the id and not on whether the files were loaded.
    const Case registering[] = {
        {"init_modal", cfg::init_modal,
         "Configurations have not been loaded. Call zarnetui::config::finalize() first."},
        {"open", cfg::open, not_initialized},
        {"close", cfg::close, not_initialized},
        {"context id", [] { cfg::get_config_context_id(); }, not_initialized},
        {"modal", [] { cfg::get_config_modal(); }, not_initialized},
        // A registered tab is still unknown to set_tab until the modal exists.
        {"set_tab", [] { cfg::set_tab("mods"); }, "No tab with ID 'mods' has been added to the config modal."},
        {"set_tab_visible", [] { cfg::set_tab_visible("nope", false); },
         "No tab with ID 'nope' has been added to the config modal."},
        {"get_config", [] { cfg::get_config("general"); }, "Could not find config with ID 'general'."},
    };
    for (const Case& c : registering) EXPECT_EQ(thrown(c.call), c.message) << c.what;

    cfg::finalize();
    // Loading happens once per registry; the second call throws and does not read the files again.
    EXPECT_EQ(thrown(cfg::finalize), "Configurations have already been loaded.");
    for (const Case& c : registering) {
        // This row's text says that finalize() has not been called, which no longer holds.
        if (std::string(c.what) == "init_modal") continue;
        EXPECT_EQ(thrown(c.call), c.message) << "loaded: " << c.what;
    }
    // Visibility of a registered tab can be changed before the modal exists, while set_tab with
    // the same id still throws in the loop above.
    EXPECT_EQ(thrown([] { cfg::set_tab_visible("mods", false); }), "<nothing thrown>");
}

TEST_F(Registry, ConfigsKeepTheirAddressesAndTheFirstOfAnIdWins) {
    // The reference is taken before 52 further configs are created. Storage that moved its
    // elements while growing would leave a different address by the time of the lookup.
    zarnet::config::Config& general = cfg::create_config_tab("System", "general", false);
    general.add_bool_option("flag", "Flag", "", false);
    zarnet::config::Config* first_dup = &cfg::create_config_tab("A", "dup", false);
    for (int i = 0; i < 50; i++) cfg::create_config_tab("Filler", "filler" + std::to_string(i), false);
    // Differs from the first "dup" in its last argument, so requires_confirmation() below also
    // shows which of the two was found.
    cfg::create_config_tab("B", "dup", true);
    EXPECT_EQ(&cfg::get_config("general"), &general);
    EXPECT_EQ(&cfg::get_config("dup"), first_dup);
    EXPECT_FALSE(cfg::get_config("dup").requires_confirmation());
    // Ids are compared case-sensitively.
    EXPECT_EQ(thrown([] { cfg::get_config("Dup"); }), "Could not find config with ID 'Dup'.");
}

TEST_F(Registry, FinalizeLoadsEachRegisteredConfigFromItsFile) {
    // The file name is the config's id plus ".json". Each temporary stream closes at the end of
    // its statement, so the text is on disk before finalize() reads it.
    std::ofstream(folder / "sound.json") << R"({"volume": 40})";
    std::ofstream(folder / "general.json") << R"([1, 2)";  // not JSON: defaults stay
    zarnet::config::Config& sound = cfg::create_config_tab("Audio", "sound", false);
    // The default of 100 differs from the 40 in the file, so reading 40 proves that the file was
    // loaded.
    sound.add_percent_number_option("volume", "Volume", "", 100.0);
    zarnet::config::Config& general = cfg::create_config_tab("System", "general", false);
    general.add_bool_option("rumble", "Rumble", "", true);
    cfg::finalize();
    EXPECT_EQ(std::get<double>(cfg::get_config("sound").get_option_value("volume")), 40.0);
    // The unreadable file neither stops finalize() nor changes the default, and the other config
    // still loads.
    EXPECT_TRUE(std::get<bool>(cfg::get_config("general").get_option_value("rumble")));
}

TEST_F(Registry, TabGettersBeforeTheirTabThrowTheirOwnTexts) {
    const std::string general = "General config has not been created yet. Call create_general_tab() first.";
    const std::string sound = "sound config has not been created yet. Call create_sound_tab() first.";
    const struct {
        const char* what;
        std::function<void()> call;
        // A reference to one of the two strings above, which are declared first and so outlive the
        // table.
        const std::string& message;
    } cases[] = {
        {"get_general_config", [] { cfg::get_general_config(); }, general},
        {"rumble", [] { cfg::general::get_rumble_strength(); }, general},
        {"has rumble", [] { cfg::general::has_rumble_strength_option(); }, general},
        {"background", [] { cfg::general::get_background_input_mode_enabled(); }, general},
        {"get_sound_config", [] { cfg::get_sound_config(); }, sound},
        {"volume", [] { cfg::sound::get_main_volume(); }, sound},
    };
    for (const auto& c : cases) EXPECT_EQ(thrown(c.call), c.message) << c.what;
}

TEST_F(Registry, GeneralAndSoundTabsHoldTheirOptionsAndDefaults) {
    // Only the rumble option is asked for; the gyro and mouse sensitivity flags keep their
    // defaults and are expected to be off.
    cfg::create_general_tab({.has_rumble_strength = true}, "System");
    cfg::create_sound_tab("Audio");
    cfg::finalize();
    std::vector<std::string> ids;
    for (const auto& option : cfg::get_general_config()->get_config_schema().options) ids.push_back(option.id);
    // Checks order as well as content. The hidden debug_mode is still listed, and options that
    // were not asked for are absent altogether.
    EXPECT_EQ(ids, (std::vector<std::string>{"debug_mode", "rumble_strength", "joystick_deadzone",
                                             "background_input_mode"}));
    EXPECT_TRUE(cfg::get_general_config()->get_option("debug_mode").hidden);
    EXPECT_EQ(cfg::get_general_config()->get_name(), "System");
    EXPECT_TRUE(cfg::general::has_rumble_strength_option());
    EXPECT_FALSE(cfg::general::has_gyro_sensitivity_option());
    EXPECT_FALSE(cfg::general::has_mouse_sensitivity_option());
    EXPECT_EQ(cfg::general::get_rumble_strength(), 25.0);
    EXPECT_EQ(cfg::general::get_joystick_deadzone(), 5.0);
    EXPECT_TRUE(cfg::general::get_background_input_mode_enabled());
    EXPECT_FALSE(cfg::general::get_debug_mode_enabled());
    // With no such option, the value that comes back does not hold the type the getter asks for.
    // Callers have to check has_mouse_sensitivity_option() first.
    EXPECT_THROW(cfg::general::get_mouse_sensitivity(), std::bad_variant_access);
    EXPECT_EQ(cfg::sound::get_main_volume(), 100.0);
    EXPECT_EQ(cfg::get_sound_config()->get_config_schema().options.size(), 1u);

    // The type is spelled out because the value is stored in a variant; index 0 of this option
    // reads as disabled, the opposite of the default.
    cfg::get_general_config()->set_option_value("background_input_mode", uint32_t{0});
    EXPECT_FALSE(cfg::general::get_background_input_mode_enabled());
}

TEST_F(Registry, MalformedGeneralOrSoundFilesFallBackWithoutCrashing) {
    // Each text goes into both files, so the last one carries keys of both tabs and either config
    // also meets keys it does not own. Its 7 for background_input_mode is a number, yet the
    // default is still expected.
    const struct {
        const char* what;
        std::string text;
    } files[] = {
        {"not JSON", "volume = 3"},
        {"truncated", R"({"main_volume": 4)"},
        {"an array", R"([{"main_volume": 4}])"},
        {"wrong types", R"({"main_volume": "loud", "joystick_deadzone": [1], "background_input_mode": 7,
                            "rumble_strength": true})"},
    };
    for (const auto& f : files) {
        SCOPED_TRACE(f.what);
        // A second finalize() on the same registry would throw, so each case starts from an empty
        // one. Opening the files again truncates the previous case's text.
        cfg::reset_registry_for_tests();
        cfg::reset_tab_flags_for_tests();
        std::ofstream(folder / "general.json") << f.text;
        std::ofstream(folder / "sound.json") << f.text;
        cfg::create_general_tab({.has_rumble_strength = true}, "System");
        cfg::create_sound_tab("Audio");
        EXPECT_NO_THROW(cfg::finalize());
        EXPECT_EQ(cfg::sound::get_main_volume(), 100.0);
        EXPECT_EQ(cfg::general::get_joystick_deadzone(), 5.0);
        EXPECT_EQ(cfg::general::get_rumble_strength(), 25.0);
        EXPECT_TRUE(cfg::general::get_background_input_mode_enabled());
    }
}

// Audio and rumble readers run on their own threads while the menu stores
// values (the thread-checker build sees any unguarded access).
TEST_F(Registry, VolumeAndRumbleReadersOnOtherThreadsWhileTheMenuStores) {
    cfg::create_general_tab({.has_rumble_strength = true}, "System");
    cfg::create_sound_tab("Audio");
    cfg::finalize();
    std::atomic<bool> done{false};
    std::atomic<bool> out_of_range{false};
    std::vector<std::thread> readers;
    // Both readers poll both values, so each option is read by two threads while the main thread
    // writes it.
    for (int r = 0; r < 2; r++) {
        readers.emplace_back([&] {
            while (!done) {
                const double v = cfg::sound::get_main_volume();
                const double rumble = cfg::general::get_rumble_strength();
                // The defaults and every stored value lie within 0 to 100, so a number outside
                // that range can only come from a broken read. The flag is atomic because both
                // readers may set it.
                if (v < 0 || v > 100 || rumble < 0 || rumble > 100) out_of_range = true;
            }
        });
    }
    // The two values move in opposite directions: at i = 30 the volume is 30 and the rumble 70.
    // The last pass, i = 100, leaves 100 and 0, which the final checks expect.
    for (int i = 0; i <= 100; i++) {
        cfg::get_sound_config()->set_option_value("main_volume", double(i));
        cfg::get_general_config()->set_option_value("rumble_strength", double(100 - i));
    }
    // Must come before the joins, since the readers loop until they see it. Joining comes before
    // the checks so that no reader can still set out_of_range.
    done = true;
    for (std::thread& t : readers) t.join();
    EXPECT_FALSE(out_of_range);
    EXPECT_EQ(cfg::sound::get_main_volume(), 100.0);
    EXPECT_EQ(cfg::general::get_rumble_strength(), 0.0);
}

}  // namespace
