// The launcher and its game-mode menu as a user meets them: built by the UI's
// menu set-up in the test host, driven by keys through the real input pump,
// with fixture mods in the real mod system, and drawn against goldens.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <zarnetui_testing/ui_driver.hpp>
#include <zarnetui_testing/ui_test_host.hpp>
#include <zrml_testing/SoftwareRenderInterface.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "data_folder.hpp"
#include "velmoor/game_status.hpp"
#include "zarnet/game.hpp"
#include "zarnet/mod_facade.hpp"
#include "zarnet/paths.hpp"
#include "zarnet/version.hpp"
#include "zarnetui/program_config.hpp"
#include "zarnetui/ui_launcher.hpp"
#include "zarnetui/ui_state.hpp"
#include "zip_writer.hpp"
#include "temp_folder.hpp"

namespace {

namespace fs = std::filesystem;
namespace mods = zarnet::mods;
using namespace zarnetui;
using zarnetui_testing::in;
using data_folder_testing::png_of;
using zarnetui_testing::UiTestHost;

const fs::path test_data = ZARNETUI_TEST_DATA;

// A small big-endian image with the test game's header name.
std::vector<uint8_t> test_image() {
    std::vector<uint8_t> image(0x2000);
    for (size_t i = 0; i < image.size(); i++) image[i] = static_cast<uint8_t>(i * 13 + 5);
    const uint8_t mark[4] = {0x80, 0x37, 0x12, 0x40};
    std::copy(std::begin(mark), std::end(mark), image.begin());
    std::string name = "LAUNCHER GPU TEST";
    name.resize(20, ' ');
    std::copy(name.begin(), name.end(), image.begin() + 0x20);
    return image;
}

struct ModSpec {
    std::string id;
    bool custom_gamemode = false;
    bool enabled_by_default = false;
    std::vector<std::string> dependencies = {};
    std::vector<char> thumbnail = {};
};

class LauncherScreen : public ::testing::Test, protected zarnetui_testing::HostDriver {
protected:
    void SetUp() override {
        data = zarnet_test::make_temp_folder("launcher-gpu");
        fs::create_directories(data / "mods");
        data_folder_testing::enter_data_folder(data);

        entry.game_id = u8"launcher_gpu_test";
        entry.rom_hash = zarnet::rom_hash(test_image());
        entry.internal_name = "LAUNCHER GPU TEST";
        entry.display_name = "Launcher Test";
        entry.mod_game_id = "launcher-gpu";
        zarnet::register_game(entry);
        game_thumbnail = png_of(40, 160, 220, data / "game-thumb.png");
        entry.thumbnail_bytes = {reinterpret_cast<const uint8_t*>(game_thumbnail.data()), game_thumbnail.size()};
        reset_launcher_for_tests();
        set_supported_games({&entry});
    }

    void TearDown() override {
        if (host) {
            for (const std::string& message : host->validation_messages()) ADD_FAILURE() << "Vulkan: " << message;
            host.reset();
        }
        data_folder_testing::leave_data_folder(data);
    }

    void store_image() {
        const fs::path file = data / "game.z64";
        const std::vector<uint8_t> image = test_image();
        std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(image.data()), image.size());
        ASSERT_EQ(zarnet::select_rom(file, entry.game_id), zarnet::RomCheckResult::Good);
    }

    void add_mod(const ModSpec& spec) {
        nlohmann::json manifest = {{"game_id", entry.mod_game_id},
                                   {"id", spec.id},
                                   {"display_name", "Mode " + spec.id},
                                   {"version", "1.0.0"},
                                   {"authors", {"someone"}},
                                   {"minimum_zarnet_version", "0.1.0"},
                                   {"enabled_by_default", spec.enabled_by_default},
                                   {"custom_gamemode", spec.custom_gamemode},
                                   {"dependencies", spec.dependencies}};
        zarnet_test::ZipWriter zip;
        zip.add("mod.json", manifest.dump());
        if (!spec.thumbnail.empty()) zip.add("thumb.png", std::string(spec.thumbnail.begin(), spec.thumbnail.end()));
        zip.write(data / "mods" / (spec.id + ".nzm"));
    }

    // 960 x 540 (one dp is half a pixel), the launcher built by the menu set-up.
    void start_host() {
        mods::initialize_mods();
        mods::scan_mods();
        UiTestHost::Options options;
        options.width = 960;
        options.height = 540;
        host = std::make_unique<UiTestHost>(options);
        MenuHooks hooks;
        hooks.init_launcher_menu = init_launcher_menu;
        hooks.get_launcher_context_id = get_launcher_context_id;
        hooks.update_launcher_menu = update_launcher_menu;
        hooks.background_input_enabled = [] { return true; };
        host->start(hooks);
        host->frames(3);
    }

    ContextId launcher() { return get_launcher_context_id(); }
    Element* focused() {
        return in(launcher(), [&] { return launcher().get_focused_element(); });
    }
    GameOptionsMenu* options() { return get_launcher_menu()->get_game_options_menu(); }
    GameModeMenu* modes() { return get_launcher_menu()->get_game_mode_menu(); }
    bool displayed(Element* element) {
        return in(launcher(), [&] {
            return element->get_rml_element()->GetComputedValues().display != Rml::Style::Display::None;
        });
    }
    std::vector<std::string> row_ids() {
        std::vector<std::string> ids;
        for (GameModeOption* row : modes()->get_rows()) ids.push_back(row->get_mode_id());
        return ids;
    }
    // A key, then frames enough for a rebuild and its scroll (three updates).
    void press(SDL_Keycode k) {
        key(k);
        host->frames(3);
    }

    fs::path data;
    zarnet::GameEntry entry;
    std::vector<char> game_thumbnail;
};

TEST_F(LauncherScreen, KeysWalkTheEntriesWithWrapAroundOverTheDrawnPage) {
    // The page as the port builds it: the ring drawing behind the default list.
    register_launcher_init_callback([](LauncherMenu* menu) {
        menu->set_launcher_background_svg("launcher/background.svg");
        default_launcher_init_callback(menu);
    });
    start_host();
    ASSERT_TRUE(is_context_shown(launcher()));
    const std::vector<GameOption*>& entries = options()->get_options();
    ASSERT_EQ(entries.size(), 5u);
    EXPECT_EQ(entries[0]->get_title(), "Load ROM");
    EXPECT_EQ(focused(), entries[0]);  // the autofocus element when shown
    const auto golden =
        zrml_testing::CompareWithGolden(host->read_target(), (test_data / "goldens" / "launcher.png").string());
    EXPECT_TRUE(golden.ok) << golden.message;

    for (size_t i = 1; i < entries.size(); i++) {
        key(SDLK_DOWN);
        EXPECT_EQ(focused(), entries[i]) << i;
    }
    key(SDLK_DOWN);  // past "Exit"
    EXPECT_EQ(focused(), entries[0]);
    key(SDLK_UP);  // before the first
    EXPECT_EQ(focused(), entries[4]);
}

TEST_F(LauncherScreen, WithoutEnabledModeModsStartGameStartsAtOnceWithTheGameItself) {
    store_image();
    add_mod({.id = "off", .custom_gamemode = true});  // disabled: not counted
    start_host();
    EXPECT_EQ(options()->get_start_option()->get_title(), "Start Game");
    mods::set_latest_game_mode_id("stale");
    press(SDLK_RETURN);
    EXPECT_TRUE(velmoor::is_game_started());
    EXPECT_EQ(mods::get_latest_game_mode_id(), "");
    EXPECT_EQ(modes(), nullptr);
    EXPECT_FALSE(is_context_shown(launcher()));
    // The game runs: the launcher is not shown again, even with nothing else shown.
    host->frames(2);
    EXPECT_FALSE(is_context_shown(launcher()));
}

TEST_F(LauncherScreen, GameModeMenuListsEnabledModeModsFocusesTheLastChoiceAndStartsIt) {
    store_image();
    const std::vector<char> red = png_of(220, 60, 40, data / "red.png");
    add_mod({.id = "arena", .custom_gamemode = true, .enabled_by_default = true, .thumbnail = red});
    add_mod({.id = "off", .custom_gamemode = true});                                 // disabled: no row
    add_mod({.id = "plain", .enabled_by_default = true, .dependencies = {"needed"}});  // no mode of its own
    add_mod({.id = "needed", .custom_gamemode = true});  // enabled only because "plain" needs it
    start_host();
    ASSERT_TRUE(mods::is_mod_auto_enabled("needed"));

    press(SDLK_RETURN);
    ASSERT_NE(modes(), nullptr);
    EXPECT_FALSE(velmoor::is_game_started());
    EXPECT_TRUE(displayed(modes()));
    EXPECT_FALSE(displayed(options()));
    EXPECT_EQ(row_ids(), (std::vector<std::string>{"", "arena", "needed"}));
    EXPECT_EQ(focused(), modes()->get_rows()[0]);  // nothing chosen yet: the game itself
    EXPECT_EQ(modes()->get_loaded_images(),
              (std::set<std::string>{"?/game/launcher_gpu_test/thumb", "?/mods/arena/thumb"}));
    const auto golden =
        zrml_testing::CompareWithGolden(host->read_target(), (test_data / "goldens" / "game_mode_menu.png").string());
    EXPECT_TRUE(golden.ok) << golden.message;

    // Escape (the Toggle action) goes back: options again, start focused, thumbnails released.
    press(SDLK_ESCAPE);
    EXPECT_FALSE(displayed(modes()));
    EXPECT_TRUE(displayed(options()));
    EXPECT_EQ(focused(), options()->get_start_option());
    EXPECT_TRUE(modes()->get_loaded_images().empty());

    // Showing it again reuses the menu and lists each row once.
    GameModeMenu* first = modes();
    press(SDLK_RETURN);
    EXPECT_EQ(modes(), first);
    EXPECT_EQ(row_ids(), (std::vector<std::string>{"", "arena", "needed"}));
    press(SDLK_DOWN);
    press(SDLK_DOWN);
    ASSERT_EQ(focused(), modes()->get_rows()[2]);
    press(SDLK_RETURN);
    EXPECT_TRUE(velmoor::is_game_started());
    EXPECT_EQ(mods::get_latest_game_mode_id(), "needed");
    EXPECT_FALSE(displayed(modes()));
    EXPECT_TRUE(modes()->get_loaded_images().empty());
    EXPECT_FALSE(is_context_shown(launcher()));

    // A later run: the last choice has the focus when the menu is built.
    velmoor::reset_game_status();
    host->frames(2);  // the launcher comes back while no game runs
    ASSERT_TRUE(is_context_shown(launcher()));
    press(SDLK_RETURN);
    EXPECT_EQ(focused(), modes()->get_rows()[2]);

    // A last choice that is no longer enabled falls back to the game's row.
    press(SDLK_ESCAPE);
    mods::enable_mod("plain", false);
    press(SDLK_RETURN);
    EXPECT_EQ(row_ids(), (std::vector<std::string>{"", "arena"}));
    EXPECT_EQ(focused(), modes()->get_rows()[0]);
}

TEST_F(LauncherScreen, AModThumbnailThatIsNotAnImageLeavesItsRowWithoutAPicture) {
    store_image();
    const std::string junk = "this is not a picture";
    add_mod({.id = "broken",
             .custom_gamemode = true,
             .enabled_by_default = true,
             .thumbnail = std::vector<char>(junk.begin(), junk.end())});
    start_host();
    press(SDLK_RETURN);
    ASSERT_NE(modes(), nullptr);
    EXPECT_EQ(row_ids(), (std::vector<std::string>{"", "broken"}));
    press(SDLK_DOWN);  // the row is drawn and takes the focus
    EXPECT_EQ(focused(), modes()->get_rows()[1]);
    press(SDLK_ESCAPE);
    EXPECT_TRUE(displayed(options()));
}

}  // namespace
