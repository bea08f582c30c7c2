// The settings modal built by the UI's menu set-up from registered tabs,
// driven by clicks: misuse once it exists, saving a no-confirm tab when it is
// left, and the unapplied-changes prompt of a confirming tab.

#include <gtest/gtest.h>
#include <zarnetui_testing/ui_driver.hpp>
#include <zarnetui_testing/ui_test_host.hpp>
#include <zrml/Core.h>
#include <zrml_testing/SoftwareRenderInterface.h>

#include <atomic>
#include <chrono>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include <nlohmann/json.hpp>

#include "failing_file_step.hpp"
#include "velmoor/game_status.hpp"
#include "zarnet/game.hpp"
#include "zarnet/paths.hpp"
#include "zarnet/save_backups.hpp"
#include "zarnet/saves.hpp"
#include "zarnetinput/players.hpp"
#include "zarnetui/ui_config.hpp"
#include "zarnetui/ui_config_option.hpp"
#include "zarnetui/ui_config_page_options_menu.hpp"
#include "zarnetui/ui_config_page.hpp"
#include "zarnetui/ui_config_tabs.hpp"
#include "zarnetui/ui_events.hpp"
#include "zarnetui/ui_container.hpp"
#include "zarnetui/ui_context.hpp"
#include "zarnetui/ui_document.hpp"
#include "zarnetui/ui_label.hpp"
#include "zarnetui/ui_prompt.hpp"
#include "zarnetui/ui_save_backups_modal.hpp"
#include "zarnetui/ui_slider.hpp"
#include "zarnetui/ui_state.hpp"
#include "zarnetui/ui_tab_set.hpp"
#include "zarnetui/ui_toggle.hpp"
#include "temp_folder.hpp"

namespace {

using namespace zarnetui;
using zarnetui_testing::centre;
using zarnetui_testing::in;
using zarnetui_testing::UiTestHost;
namespace cfg = zarnetui::config;

class SettingsModal : public ::testing::Test, protected zarnetui_testing::HostDriver {
protected:
    void SetUp() override {
        zarnetinput::players::reset_player_state();
        cfg::reset_registry_for_tests();
        folder = zarnet_test::make_temp_folder("zarnet-settings");
        zarnet::register_config_path(folder);

        register_tabs();
        cfg::finalize();

        UiTestHost::Options options;
        options.width = 960;
        options.height = 540;
        host = std::make_unique<UiTestHost>(options);
        MenuHooks hooks;
        hooks.init_prompt_context = init_prompt_context;
        hooks.init_config_modal = cfg::init_modal;
        hooks.get_config_context_id = cfg::get_config_context_id;
        hooks.open_config = cfg::open;
        hooks.background_input_enabled = [] { return true; };
        host->start(hooks);
    }

    virtual void register_tabs() {
        cfg::create_config_tab("System", "general", false).add_bool_option("rumble", "Rumble", "", true);
        cfg::create_config_tab("Graphics", "graphics", true).add_bool_option("vsync", "Vsync", "", false);
        cfg::create_tab(
            "Mods", "mods",
            [](ContextId c, Element* parent) { c.create_element<Label>(parent, "mods", LabelStyle::Normal); }, {}, {});
        cfg::set_tab_visible("mods", false);
    }

    void TearDown() override {
        for (const std::string& message : host->validation_messages()) ADD_FAILURE() << "Vulkan: " << message;
        host.reset();
        forget_save_backups_modal_for_tests();
        cfg::reset_registry_for_tests();
        cfg::reset_tab_flags_for_tests();
        zarnetinput::players::reset_player_state();
        std::filesystem::remove_all(folder);
    }

    void click_tab(int index) {
        const ContextId context = cfg::get_config_context_id();
        Tab* tab = in(context, [&] { return cfg::get_config_modal()->get_tab_set()->get_tabs()[index]; });
        click(centre(context, tab));
        host->frame();
    }

    void open_on(const std::string& id) {
        cfg::set_tab(id);
        cfg::open();
        host->frames(2);
    }

    // The option page of the tab shown now.
    ConfigPageOptionsMenu* page() {
        const ContextId context = cfg::get_config_context_id();
        return in(context, [&] { return find<ConfigPageOptionsMenu>(context.get_root_element()); });
    }

    template <typename T>
    static T* find(Element* element) {
        if (auto* found = dynamic_cast<T*>(element)) return found;
        for (Element* child : element->get_children()) {
            if (T* found = find<T>(child)) return found;
        }
        return nullptr;
    }

    Toggle* toggle(const std::string& option_id) {
        auto* row = dynamic_cast<ConfigOptionBool*>(page()->get_element_from_option_id(option_id));
        return row == nullptr ? nullptr : row->get_toggle();
    }

    // Clicks the option's toggle on the page shown now.
    void flip(const std::string& option_id) {
        Toggle* t = toggle(option_id);
        ASSERT_NE(t, nullptr);
        click(centre(cfg::get_config_context_id(), t));
    }

    std::string text(ContextId context, Element* element) {
        return in(context, [&] { return element->get_rml_element()->GetInnerRML(); });
    }

    Element* focused(ContextId context) {
        return in(context, [&] { return context.get_focused_element(); });
    }

    nlohmann::json file(const std::string& name) {
        std::ifstream in(folder / name);
        if (!in) return nullptr;
        return nlohmann::json::parse(in, nullptr, false);
    }

    std::filesystem::path folder;
};

std::string thrown(const std::function<void()>& f) {
    try {
        f();
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return "";
}

TEST_F(SettingsModal, OnceBuiltItRefusesRebuildingAndIgnoresUnknownTabs) {
    TabbedModal* modal = cfg::get_config_modal();
    ASSERT_NE(modal, nullptr);
    EXPECT_EQ(cfg::get_config_context_id(), modal->get_context());
    EXPECT_EQ(thrown(cfg::init_modal), "Config modal has already been initialized.");
    EXPECT_EQ(thrown(cfg::finalize), "Configurations have already been loaded.");
    EXPECT_EQ(modal->get_tab_set()->get_active_tab(), 0);
    EXPECT_EQ(thrown([] { cfg::set_tab("nope"); }), "");
    EXPECT_EQ(thrown([] { cfg::set_tab_visible("nope", true); }), "");
    EXPECT_EQ(modal->get_tab_set()->get_active_tab(), 0);
    // The tab hidden while pending is added, then hidden.
    Tab* mods = in(modal->get_context(), [&] { return modal->get_tab_set()->get_tabs()[2]; });
    EXPECT_FALSE(in(modal->get_context(), [&] { return mods->is_visible(); }));
}

TEST_F(SettingsModal, LeavingANoConfirmTabOrClosingOnItWritesItsFile) {
    open_on("general");
    flip("rumble");
    EXPECT_FALSE(std::get<bool>(cfg::get_config("general").get_option_value("rumble")));
    click_tab(1);
    EXPECT_EQ(file("general.json"), nlohmann::json({{"rumble", false}}));
    EXPECT_FALSE(is_prompt_open());

    click_tab(0);
    flip("rumble");
    cfg::close();
    host->frame();
    EXPECT_FALSE(cfg::get_config_modal()->get_is_open());
    EXPECT_EQ(file("general.json"), nlohmann::json({{"rumble", true}}));
}

TEST_F(SettingsModal, UnappliedChangesAskBeforeTheTabIsLeftOrTheModalCloses) {
    const PromptParts p = get_prompt_parts();
    zarnet::config::Config& graphics = cfg::get_config("graphics");
    struct Case {
        const char* what;
        bool closing;  // closing the modal, else switching tabs
        bool apply;
    };
    const Case cases[] = {
        {"switch, apply", false, true},
        {"switch, discard", false, false},
        {"close, apply", true, true},
        {"close, discard", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove(folder / "graphics.json");
        open_on("graphics");
        ASSERT_EQ(cfg::get_config_modal()->get_current_tab(), 1);
        flip("vsync");
        const bool edited = std::get<bool>(graphics.get_temp_option_value("vsync"));
        ASSERT_TRUE(graphics.is_dirty());

        if (c.closing) {
            cfg::close();
        } else {
            click_tab(0);
        }
        host->frame();
        ASSERT_TRUE(is_prompt_open());
        EXPECT_EQ(in(p.context, [&] { return p.header->get_rml_element()->GetInnerRML(); }),
                  "Graphics options have unapplied changes.");
        EXPECT_TRUE(cfg::get_config_modal()->get_is_open());
        EXPECT_EQ(cfg::get_config_modal()->get_current_tab(), 1);

        click(centre(p.context, c.apply ? static_cast<Element*>(p.confirm_button) : p.cancel_button));
        host->frame();
        EXPECT_FALSE(is_prompt_open());
        EXPECT_FALSE(graphics.is_dirty());
        EXPECT_EQ(std::get<bool>(graphics.get_option_value("vsync")), c.apply ? edited : !edited);
        EXPECT_EQ(file("graphics.json") == nullptr, !c.apply);
        EXPECT_EQ(cfg::get_config_modal()->get_is_open(), !c.closing);
        if (!c.closing) {
            // Still on the graphics tab, whose page shows what is stored;
            // the next switch goes through.
            EXPECT_EQ(cfg::get_config_modal()->get_current_tab(), 1);
            EXPECT_EQ(toggle("vsync")->is_checked(), std::get<bool>(graphics.get_option_value("vsync")));
            click_tab(0);
            EXPECT_EQ(cfg::get_config_modal()->get_current_tab(), 0);
            cfg::close();
            host->frame();
        }
    }
}

// Only a press on Discard discards: a prompt that replaces the question
// (a dropped file's notification, say) leaves the edits unapplied.
TEST_F(SettingsModal, APromptReplacingTheQuestionKeepsTheEdits) {
    zarnet::config::Config& graphics = cfg::get_config("graphics");
    open_on("graphics");
    graphics.set_option_value("vsync", true);
    click_tab(0);
    ASSERT_TRUE(is_prompt_open());
    open_notification("Mod installed", "A file was dropped.");
    host->frame();
    EXPECT_TRUE(graphics.is_dirty());
    EXPECT_TRUE(std::get<bool>(graphics.get_temp_option_value("vsync")));
    EXPECT_EQ(cfg::get_config_modal()->get_current_tab(), 1);
    close_prompt();
    host->frame();
    // The next attempt asks again.
    click_tab(0);
    EXPECT_TRUE(is_prompt_open());
    EXPECT_EQ(cfg::get_config_modal()->get_current_tab(), 1);
}

// A file that cannot be written (its path is a folder) is reported with its
// name; a confirming tab keeps the edits unapplied and the modal open.
TEST_F(SettingsModal, ASaveThatCannotBeWrittenIsReportedAndTheEditsStayUnapplied) {
    const PromptParts p = get_prompt_parts();
    zarnet::config::Config& graphics = cfg::get_config("graphics");
    // finalize wrote both with their defaults.
    for (const char* name : {"graphics.json", "general.json"}) {
        std::filesystem::remove(folder / name);
        std::filesystem::create_directories(folder / name);
    }
    const std::string graphics_text = "Couldn't write &quot;" + (folder / "graphics.json").string() +
                                      "&quot;: Is a directory. The changes stay unapplied.";

    // The page's Apply button.
    open_on("graphics");
    flip("vsync");
    click(centre(cfg::get_config_context_id(), page()->get_apply_button()));
    ASSERT_TRUE(is_prompt_open());
    EXPECT_EQ(text(p.context, p.header), "Settings Not Saved");
    EXPECT_EQ(text(p.context, p.content), graphics_text);
    EXPECT_TRUE(graphics.is_dirty());
    EXPECT_TRUE(std::get<bool>(graphics.get_temp_option_value("vsync")));
    EXPECT_FALSE(std::get<bool>(graphics.get_option_value("vsync")));
    host->frame();
    Button* apply = page()->get_apply_button();
    EXPECT_TRUE(in(cfg::get_config_context_id(), [&] { return apply->is_enabled(); }));
    click(centre(p.context, p.cancel_button));
    EXPECT_FALSE(is_prompt_open());

    // "Apply" in the question asked when the modal closes: the modal stays.
    cfg::close();
    host->frame();
    ASSERT_TRUE(is_prompt_open());
    click(centre(p.context, p.confirm_button));
    ASSERT_TRUE(is_prompt_open());
    EXPECT_EQ(text(p.context, p.content), graphics_text);
    EXPECT_TRUE(cfg::get_config_modal()->get_is_open());
    EXPECT_TRUE(graphics.is_dirty());
    click(centre(p.context, p.cancel_button));

    // Once the file can be written, Apply goes through.
    std::filesystem::remove(folder / "graphics.json");
    click(centre(cfg::get_config_context_id(), page()->get_apply_button()));
    EXPECT_FALSE(is_prompt_open());
    EXPECT_FALSE(graphics.is_dirty());
    EXPECT_EQ(file("graphics.json"), nlohmann::json({{"vsync", true}}));

    // A no-confirm tab keeps its value in use and says it was not written.
    click_tab(0);
    flip("rumble");
    click_tab(1);
    ASSERT_TRUE(is_prompt_open());
    EXPECT_EQ(text(p.context, p.content), "Couldn't write &quot;" + (folder / "general.json").string() +
                                              "&quot;: Is a directory. The changes are used until the game closes but will not "
                                              "be remembered.");
    EXPECT_FALSE(std::get<bool>(cfg::get_config("general").get_option_value("rumble")));
}

// The header's power button ends the program at once while nothing can be
// lost; once a game runs it asks first.
TEST_F(SettingsModal, ThePowerButtonQuitsAtOnceBeforeAGameStartsAndAsksOnceOneRuns) {
    const PromptParts p = get_prompt_parts();
    struct ResetStatus {
        ~ResetStatus() { velmoor::reset_game_status(); }
    } reset;
    open_on("general");
    const ContextId context = cfg::get_config_context_id();
    Element* power = in(context, [] { return cfg::get_config_modal()->get_header()->get_right()->get_children()[0]; });

    click(centre(context, power));
    host->frame();
    EXPECT_TRUE(velmoor::is_quitting());
    EXPECT_FALSE(is_prompt_open());

    velmoor::reset_game_status();
    ASSERT_TRUE(velmoor::request_game_start());
    velmoor::set_game_running();
    click(centre(context, power));
    host->frame();
    EXPECT_FALSE(velmoor::is_quitting());
    ASSERT_TRUE(is_prompt_open());
    EXPECT_EQ(text(p.context, p.header), "Are you sure you want to quit?");
    click(centre(p.context, p.confirm_button));
    EXPECT_TRUE(velmoor::is_quitting());
}

// Escape held during play opens the settings once: its repeats neither close
// them nor open them again, and Escape held to close them leaves them closed.
// Let go and pressed again, it acts again. The same for a controller's
// Toggle Menu button, whose hold the UI repeats itself.
TEST_F(SettingsModal, EscapeHeldOpensOrClosesTheSettingsOnce) {
    struct ResetStatus {
        ~ResetStatus() { velmoor::reset_game_status(); }
    } reset;
    host->set_game_started(true);
    host->frames(2);
    const auto shown = [] { return is_context_shown(cfg::get_config_context_id()); };
    // Held for a second and a half: SDL's repeats come every 50 ms after 500.
    const auto hold = [&](const std::function<void(bool)>& press, bool sdl_repeats) {
        press(true);
        host->frame();
        for (int i = 0; i < 30; i++) {
            host->advance_time_us(50'000);
            if (sdl_repeats) host->key_down(SDLK_ESCAPE, true);
            host->frame();
        }
    };
    const auto escape = [&](bool down) { down ? host->key_down(SDLK_ESCAPE) : host->key_up(SDLK_ESCAPE); };
    zarnetinput::players::set_single_player_mode(true);
    const auto toggle_button = [&](bool down) { host->controller_button(SDL_CONTROLLER_BUTTON_BACK, down, 42); };
    struct Case {
        const char* what;
        std::function<void(bool)> press;
        bool sdl_repeats;
    };
    const Case cases[] = {{"Escape", escape, true}, {"the Toggle Menu button", toggle_button, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_FALSE(shown());
        hold(c.press, c.sdl_repeats);
        EXPECT_TRUE(shown()) << "held to open";
        c.press(false);
        host->frame();
        EXPECT_TRUE(shown());
        hold(c.press, c.sdl_repeats);
        EXPECT_FALSE(shown()) << "held to close";
        c.press(false);
        host->frame();
        EXPECT_FALSE(shown());
    }
}

// At the end of the program the open modal's tab keeps what closing the
// modal would keep, and nothing asks: the edits of a no-confirm tab are
// written, the unapplied ones of a confirming tab are dropped.
TEST_F(SettingsModal, ClosingForQuitKeepsWhatClosingWouldAndAsksNothing) {
    struct Case {
        const char* tab;
        const char* file;
        const char* option;
        nlohmann::json on_disk;  // afterwards
    };
    const Case cases[] = {
        {"general", "general.json", "rumble", {{"rumble", false}}},
        {"graphics", "graphics.json", "vsync", {{"vsync", false}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tab);
        open_on(c.tab);
        flip(c.option);
        host->frame();
        cfg::close_for_quit();
        host->frame();
        EXPECT_FALSE(is_prompt_open());
        EXPECT_EQ(file(c.file), c.on_disk);
        // The modal stays on screen for the frames left.
        EXPECT_TRUE(cfg::get_config_modal()->get_is_open());
        cfg::get_config("graphics").revert_temp_config();
        cfg::close();
        host->frame();
    }
    EXPECT_FALSE(std::get<bool>(cfg::get_config("graphics").get_option_value("vsync")));
}

// A lost display's handler may run while the menus are being destroyed at
// the end, on the thread that destroys them: the quit's last steps then
// leave the menus alone (they pointed at a modal already gone) and write
// nothing.
TEST_F(SettingsModal, TheQuitsLastStepsOnceTheMenusAreGoneLeaveThemAlone) {
    open_on("general");
    flip("rumble");
    host->frame();
    host->stop();
    EXPECT_TRUE(zarnetui::ui_tearing_down());
    const nlohmann::json before = file("general.json");
    cfg::close_for_quit();
    zarnetui::apply_queued_input(std::chrono::milliseconds(0), {});
    EXPECT_EQ(file("general.json"), before);
}

// Once the program quits nobody could answer a prompt: a file that cannot
// be written is named on standard error instead.
TEST_F(SettingsModal, ASaveThatFailsWhileQuittingIsReportedOnStandardError) {
    struct ResetStatus {
        ~ResetStatus() { velmoor::reset_game_status(); }
    } reset;
    std::filesystem::remove(folder / "general.json");
    std::filesystem::create_directories(folder / "general.json");
    open_on("general");
    flip("rumble");
    host->frame();
    velmoor::quit();
    ::testing::internal::CaptureStderr();
    cfg::close_for_quit();
    const std::string err = ::testing::internal::GetCapturedStderr();
    host->frame();
    EXPECT_FALSE(is_prompt_open());
    EXPECT_NE(err.find("The System settings could not be written to \"" + (folder / "general.json").string() + "\""),
              std::string::npos)
        << err;
}

// The program's System and Audio tabs.
class SystemTab : public SettingsModal {
protected:
    void register_tabs() override {
        cfg::create_general_tab({.has_rumble_strength = true}, "System");
        cfg::create_sound_tab("Audio");
    }

    // The save file of a registered game, which exists.
    static std::filesystem::path registered_save() {
        zarnet::GameEntry game;
        game.game_id = u8"settingstest";
        zarnet::register_game(game);
        const std::filesystem::path save = zarnet::save_backups::main_save_file();
        EXPECT_FALSE(save.empty());
        std::filesystem::create_directories(save.parent_path());
        std::ofstream(save) << std::string(32768, 's');
        return save;
    }

    // Writes a backup of `file` made at `stamp` ("-YYYY-MM-DD-hhmmss"); only
    // one of an image's size is a backup that can be restored.
    static void make_backup(const std::filesystem::path& file, const char* stamp, std::size_t size = 32768) {
        const std::filesystem::path backups = file.parent_path() / "backups";
        std::filesystem::create_directories(backups);
        std::ofstream(backups / (file.stem().string() + stamp + file.extension().string())) << std::string(size, 'b');
    }

    // Opens the dialog through the General tab's action, by keys.
    Modal* open_backups() {
        if (!cfg::get_config_modal()->get_is_open()) open_on("general");
        EXPECT_EQ(page()->get_action_elements().size(), 1u);
        Element* action = page()->get_action_elements()[0]->get_button();
        in(cfg::get_config_context_id(), [&] { action->focus(); });
        key(SDLK_RETURN);
        host->frame();
        Modal* dialog = get_save_backups_modal();
        EXPECT_NE(dialog, nullptr);
        return dialog;
    }

    std::vector<ReportingButton*> rows(Modal* dialog) {
        std::vector<ReportingButton*> found;
        in(dialog->get_context(), [&] { collect(dialog->get_body(), found); });
        return found;
    }

    static void collect(Element* element, std::vector<ReportingButton*>& out) {
        if (auto* button = dynamic_cast<ReportingButton*>(element)) out.push_back(button);
        for (Element* child : element->get_children()) collect(child, out);
    }
};

// With the pointer on Background Input Mode, whose description has markup.
TEST_F(SystemTab, LooksAsDesigned) {
    open_on("general");
    const zarnetui_testing::Point p = centre(
        cfg::get_config_context_id(),
        page()->get_element_from_option_id(cfg::general::options::background_input_mode)->get_name_label());
    host->mouse_move(p.x, p.y);
    host->frames(2);
    const auto golden = zrml_testing::CompareWithGolden(
        host->read_target(), (std::filesystem::path(ZARNETUI_TEST_DATA) / "goldens" / "config_modal_general.png").string());
    EXPECT_TRUE(golden.ok) << golden.message;
}

// Made in a year gone by, so the rows carry their year whatever the clock says.
TEST_F(SystemTab, ARestoreChosenInTheDialogIsScheduledAndReported) {
    const std::filesystem::path save = registered_save();
    make_backup(save, "-2025-03-04-150510");
    make_backup(save, "-2025-03-04-150540");
    make_backup(zarnet::save_backups::pak_file_for(save), "-2025-03-04-150600");
    const PromptParts p = get_prompt_parts();

    Modal* dialog = open_backups();
    ASSERT_TRUE(dialog->get_is_open());
    std::vector<ReportingButton*> buttons = rows(dialog);
    // The newest first; the dialog's own Close button is in its header.
    ASSERT_EQ(buttons.size(), 3u);
    EXPECT_EQ(focused(dialog->get_context()), buttons[0]);

    // Cancel is focused in the question, and leaves everything as it was.
    key(SDLK_RETURN);
    ASSERT_TRUE(is_prompt_open());
    EXPECT_EQ(text(p.context, p.header), "Restore a Backup");
    EXPECT_EQ(text(p.context, p.content), "Restore the Controller Pak backup from Mar 4, 2025, 3:06 PM? It's restored the "
                                          "next time the game starts, and your current save is backed up first.");
    EXPECT_EQ(focused(p.context), p.cancel_button);
    key(SDLK_RETURN);
    EXPECT_FALSE(is_prompt_open());
    EXPECT_TRUE(dialog->get_is_open());
    EXPECT_FALSE(std::filesystem::exists(save.parent_path() / "backups" / "restore.txt"));

    click(centre(dialog->get_context(), buttons[2]));
    click(centre(p.context, p.confirm_button));
    host->frame();
    EXPECT_TRUE(std::filesystem::exists(save.parent_path() / "backups" / "restore.txt"));
    EXPECT_FALSE(dialog->get_is_open());
    ASSERT_TRUE(is_prompt_open());
    EXPECT_EQ(text(p.context, p.content), "Done: the backup is restored the next time the game starts.");
    click(centre(p.context, p.cancel_button));
    EXPECT_FALSE(is_prompt_open());

    // Opened again, the chosen row (the oldest) carries the mark.
    EXPECT_EQ(open_backups(), dialog);
    buttons = rows(dialog);
    ASSERT_EQ(buttons.size(), 3u);
    for (size_t i = 0; i < buttons.size(); i++) {
        const std::string row = text(dialog->get_context(), buttons[i]);
        EXPECT_EQ(row.find("Restores at next start") != std::string::npos, i == 2) << row;
    }

    click(centre(p.context, p.cancel_button));
    std::filesystem::remove_all(save.parent_path());
}

// In a game a mod switched to its own save, the dialog lists that save. A
// restore chosen there is carried out once the game starts again and the
// mod opens the save: the chosen row says so, as the outcome does. A save
// name the restore request cannot hold (one with a line break) is not told
// "Done": the outcome says why the restore cannot be scheduled.
TEST_F(SystemTab, ARestoreOfAModsSaveSaysWhenItHappensOrWhyItCannot) {
    registered_save();
    struct StopSaving {
        ~StopSaving() { zarnet::saves::stop_saving(); }
    } stop_saving;
    struct Case {
        const char* what;
        std::u8string name;
        const char* outcome;
        const char* status;  // of the chosen row, once scheduled
    };
    const Case cases[] = {
        {"a plain name", u8"slot",
         "Done: the backup is restored the next time the game starts and the mod opens this save. It is the mod's "
         "own save, which the game opens only when the mod asks for it.",
         "Restores when the mod opens this save after the next start"},
        {"a name with a line break", u8"a\nb",
         "Couldn't schedule the restore: the save's file name holds a line break, which the restore request cannot "
         "hold.",
         nullptr},
    };
    const PromptParts p = get_prompt_parts();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::filesystem::path slot = folder / "save" / "my_mod" / std::filesystem::path(c.name + u8".bin");
        std::filesystem::create_directories(slot.parent_path());
        std::ofstream(slot) << std::string(32768, 's');
        make_backup(slot, "-2025-03-04-150510");
        ASSERT_TRUE(zarnet::saves::start_saving(u8"", u8"settingstest"));
        ASSERT_TRUE(velmoor::change_save_file(u8"my_mod", c.name));

        Modal* dialog = open_backups();
        ASSERT_TRUE(dialog->get_is_open());
        const std::string body = text(dialog->get_context(), dialog->get_body());
        EXPECT_NE(body.find("the restore happens the next time the game starts and the mod opens this save."),
                  std::string::npos)
            << body;
        std::vector<ReportingButton*> buttons = rows(dialog);
        ASSERT_EQ(buttons.size(), 2u);  // the switch's backup and the one made before
        click(centre(dialog->get_context(), buttons[1]));
        click(centre(p.context, p.confirm_button));
        host->frame();
        ASSERT_TRUE(is_prompt_open());
        EXPECT_EQ(text(p.context, p.content), c.outcome);
        click(centre(p.context, p.cancel_button));
        EXPECT_EQ(std::filesystem::exists(slot.parent_path() / "backups" / "restore.txt"), c.status != nullptr);
        if (c.status != nullptr) {
            EXPECT_EQ(open_backups(), dialog);
            buttons = rows(dialog);
            ASSERT_EQ(buttons.size(), 2u);
            const std::string row = text(dialog->get_context(), buttons[1]);
            EXPECT_NE(row.find(c.status), std::string::npos) << row;
            EXPECT_EQ(row.find("Restores at next start"), std::string::npos) << row;
            Element* close =
                in(dialog->get_context(), [&] { return dialog->get_header()->get_right()->get_children()[0]; });
            click(centre(dialog->get_context(), close));
        }
        zarnet::saves::stop_saving();
        std::filesystem::remove_all(folder / "save");
    }
}

// A restore of the game save and one of the Controller Pak, chosen in turn:
// both are carried out at the next start, so both rows carry the mark.
TEST_F(SystemTab, ASaveAndAPakRestoreChosenInTurnAreBothMarked) {
    const std::filesystem::path save = registered_save();
    make_backup(save, "-2025-03-04-150510");
    make_backup(zarnet::save_backups::pak_file_for(save), "-2025-03-04-150600");
    const PromptParts p = get_prompt_parts();
    for (const std::size_t row : {0u, 1u}) {
        SCOPED_TRACE(row);
        Modal* dialog = open_backups();
        const std::vector<ReportingButton*> buttons = rows(dialog);
        ASSERT_EQ(buttons.size(), 2u);
        click(centre(dialog->get_context(), buttons[row]));
        click(centre(p.context, p.confirm_button));
        host->frame();
        ASSERT_TRUE(is_prompt_open());
        EXPECT_EQ(text(p.context, p.content), "Done: the backup is restored the next time the game starts.");
        click(centre(p.context, p.cancel_button));
    }
    Modal* dialog = open_backups();
    const std::vector<ReportingButton*> buttons = rows(dialog);
    ASSERT_EQ(buttons.size(), 2u);
    const std::string pak_row = text(dialog->get_context(), buttons[0]);
    const std::string save_row = text(dialog->get_context(), buttons[1]);
    EXPECT_NE(pak_row.find("Controller Pak - Restores at next start"), std::string::npos) << pak_row;
    EXPECT_NE(save_row.find("Game save - Restores at next start"), std::string::npos) << save_row;
    EXPECT_EQ(zarnet::save_backups::pending_restores(save).size(), 2u);
    std::filesystem::remove_all(save.parent_path());
}

// Backups made while the clock was far ahead for a while are listed where
// they were made, not first: "Newest first" is the order of making that the
// pruning keeps.
TEST_F(SystemTab, TheListIsInTheOrderTheBackupsWereMade) {
    const std::filesystem::path save = registered_save();
    const zarnet::save_backups::Timestamp made[] = {
        {2026, 3, 4, 15, 5, 0}, {2099, 1, 1, 0, 30, 0}, {2026, 3, 4, 15, 10, 0}};
    char state = 'a';
    for (const zarnet::save_backups::Timestamp& when : made) {
        std::ofstream(save) << std::string(32768, state++);
        ASSERT_TRUE(zarnet::save_backups::back_up(save, when));
    }
    Modal* dialog = open_backups();
    const std::vector<ReportingButton*> buttons = rows(dialog);
    ASSERT_EQ(buttons.size(), 3u);
    const char* const listed[] = {"3:10 PM", "Jan 1, 2099, 12:30 AM", "3:05 PM"};
    for (std::size_t i = 0; i < buttons.size(); i++) {
        const std::string row = text(dialog->get_context(), buttons[i]);
        EXPECT_NE(row.find(listed[i]), std::string::npos) << i << ": " << row;
    }
    std::filesystem::remove_all(save.parent_path());
}

// A restore that cannot be scheduled says why, as the user can act on it:
// the backup went bad or went away after the list was shown, the disk is
// full or read-only, or the folder may not be written.
TEST_F(SystemTab, ARestoreThatCannotBeScheduledSaysWhy) {
    struct Case {
        const char* what;
        int fault;
        bool damage_backup;
        bool backups_a_file;
        const char* text;
    };
    const Case cases[] = {
        {"damaged after listing", 0, true, false,
         "Couldn't schedule the restore: this backup can no longer be used (it holds 1000 bytes, not 32768)."},
        {"a full disk", ENOSPC, false, false, "Couldn't schedule the restore (No space left on device)."},
        {"a folder that may not be written", EACCES, false, false,
         "Couldn't schedule the restore (check the save folder's permissions)."},
        {"a read-only file system", EROFS, false, false, "Couldn't schedule the restore (Read-only file system)."},
        {"the backups folder replaced by a file", 0, false, true,
         "Couldn't schedule the restore: this backup can no longer be used (it no longer exists)."},
    };
    const PromptParts p = get_prompt_parts();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::filesystem::path save = registered_save();
        const std::filesystem::path backups = save.parent_path() / "backups";
        make_backup(save, "-2025-03-04-150510");
        Modal* dialog = open_backups();
        ASSERT_TRUE(dialog->get_is_open());
        const std::vector<ReportingButton*> buttons = rows(dialog);
        ASSERT_EQ(buttons.size(), 1u);
        if (c.damage_backup) make_backup(save, "-2025-03-04-150510", 1000);
        if (c.backups_a_file) {
            std::filesystem::remove_all(backups);
            std::ofstream(backups) << "not a folder";
        }
        {
            const zarnet_test::FailingFileStep failing(backups / "restore.txt", zarnet::detail::FileStep::Create,
                                                       c.fault);
            click(centre(dialog->get_context(), buttons[0]));
            click(centre(p.context, p.confirm_button));
            host->frame();
        }
        ASSERT_TRUE(is_prompt_open());
        EXPECT_EQ(text(p.context, p.content), c.text);
        EXPECT_FALSE(dialog->get_is_open());
        EXPECT_FALSE(std::filesystem::is_regular_file(backups / "restore.txt"));
        click(centre(p.context, p.cancel_button));
        EXPECT_FALSE(is_prompt_open());
        std::filesystem::remove_all(save.parent_path());
    }
}

// A damaged backup (another size) would be set aside at the start it was
// chosen for: it is not offered, even as the newest.
TEST_F(SystemTab, ADamagedBackupIsNotOffered) {
    const std::filesystem::path save = registered_save();
    make_backup(save, "-2026-03-04-150510");
    make_backup(save, "-2026-03-04-150540");
    make_backup(save, "-2026-03-04-160000", 1000);
    Modal* dialog = open_backups();
    const std::vector<ReportingButton*> buttons = rows(dialog);
    ASSERT_EQ(buttons.size(), 2u);
    EXPECT_NE(text(dialog->get_context(), buttons[0]).find("3:05:40 PM"), std::string::npos);
    EXPECT_NE(text(dialog->get_context(), buttons[1]).find("3:05:10 PM"), std::string::npos);
}

// Fifty backups: the list scrolled to its end with the wheel, closed and
// opened again looks as it did when first opened, and a click on its second
// row schedules that row's backup, not one from where the list had been.
TEST_F(SystemTab, AReopenedListSchedulesTheRowUnderThePointer) {
    const std::filesystem::path save = registered_save();
    for (int i = 0; i < 50; i++) {
        char stamp[32];
        std::snprintf(stamp, sizeof stamp, "-2026-%02d-%02d-120000", 10 + i / 20, 1 + i % 20);
        make_backup(save, stamp);
    }
    const PromptParts p = get_prompt_parts();
    open_on("general");
    const zarnetui_testing::Point action =
        centre(cfg::get_config_context_id(), page()->get_action_elements()[0]->get_button());
    click(action);
    Modal* dialog = get_save_backups_modal();
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(dialog->get_is_open());
    const std::vector<ReportingButton*> buttons = rows(dialog);
    ASSERT_EQ(buttons.size(), 50u);
    const zarnetui_testing::Point second = centre(dialog->get_context(), buttons[1]);
    host->mouse_move(second.x, second.y);
    host->frames(2);
    // The rows from the second one down (the first may show the focus ring).
    const auto [top, bottom] = in(dialog->get_context(), [&] {
        Rml::Element* list = buttons[1]->get_rml_element()->GetParentNode();
        return std::pair{int(buttons[1]->get_rml_element()->GetAbsoluteTop()),
                         int(list->GetAbsoluteTop() + list->GetClientHeight())};
    });
    const auto rows_shown = [&, top = top, bottom = bottom] {
        zrml_testing::Image shot = host->read_target();
        shot.rgba = std::vector<Rml::byte>(shot.rgba.begin() + std::ptrdiff_t(top) * shot.width * 4,
                                           shot.rgba.begin() + std::ptrdiff_t(bottom) * shot.width * 4);
        shot.height = bottom - top;
        return shot;
    };
    const zrml_testing::Image first_look = rows_shown();

    for (int i = 0; i < 20; i++) {
        host->mouse_wheel(3);
        host->frame();
    }
    host->frames(2);
    EXPECT_GT(zrml_testing::Compare(rows_shown(), first_look, 0).differing_pixels, 0) << "not scrolled";
    Element* close = in(dialog->get_context(), [&] { return dialog->get_header()->get_right()->get_children()[0]; });
    click(centre(dialog->get_context(), close));
    ASSERT_FALSE(dialog->get_is_open());

    click(action);
    ASSERT_TRUE(dialog->get_is_open());
    host->mouse_move(second.x, second.y);
    host->frames(2);
    const zrml_testing::ImageDifference looks = zrml_testing::Compare(rows_shown(), first_look, 0);
    EXPECT_EQ(looks.differing_pixels, 0) << "the reopened list does not show its first rows";
    click(second);
    ASSERT_TRUE(is_prompt_open());
    EXPECT_NE(text(p.context, p.content).find("backup from Dec 9,"), std::string::npos) << text(p.context, p.content);
    click(centre(p.context, p.confirm_button));
    host->frame();
    std::ifstream request(save.parent_path() / "backups" / "restore.txt");
    std::string target, backup;
    std::getline(request, target);
    std::getline(request, backup);
    EXPECT_EQ(target, save.filename().string());
    EXPECT_EQ(backup, "settingstest-2026-12-09-120000.bin");
}

TEST_F(SystemTab, WithoutBackupsTheDialogSaysSoAndFocusesClose) {
    Modal* dialog = open_backups();
    EXPECT_TRUE(rows(dialog).empty());
    const std::string body = text(dialog->get_context(), dialog->get_body());
    EXPECT_NE(body.find("No backups yet"), std::string::npos);
    Element* close = focused(dialog->get_context());
    ASSERT_NE(close, nullptr);
    EXPECT_EQ(text(dialog->get_context(), close).find("Close") != std::string::npos, true);
    // Back closes it and the action button has the focus again.
    key(SDLK_F15);
    host->frame();
    EXPECT_FALSE(dialog->get_is_open());
    EXPECT_EQ(focused(cfg::get_config_context_id()), page()->get_action_elements()[0]->get_button());
}

// A file named "backups" where the folder goes: no backup is made, and the
// dialog says why instead of promising automatic backups.
TEST_F(SystemTab, ABackupsFolderThatIsAFileIsWhatTheDialogSays) {
    const std::filesystem::path save = registered_save();
    const std::filesystem::path backups = save.parent_path() / "backups";
    std::ofstream(backups) << "not a folder";
    Modal* dialog = open_backups();
    EXPECT_TRUE(rows(dialog).empty());
    const std::string body = text(dialog->get_context(), dialog->get_body());
    EXPECT_NE(body.find("Your saves are not backed up: &quot;" + backups.string() + "&quot; is not a folder."),
              std::string::npos)
        << body;
    EXPECT_EQ(body.find("backed up automatically"), std::string::npos) << body;
    EXPECT_EQ(body.find("No backups yet"), std::string::npos) << body;
    std::filesystem::remove_all(save.parent_path());
}

// Two copies of the program on one data folder: the other copy changes the
// Audio file while this one shows the tab. Leaving it, closing the modal on
// it and closing for quit keep the other copy's file while this copy changed
// nothing (a value changed and changed back is no change); once it changed a
// value, each of them writes it.
TEST_F(SystemTab, AnUnchangedTabKeepsWhatAnotherCopyWroteAndAChangedOneIsWritten) {
    enum class Way { LeaveTab, CloseModal, CloseForQuit };
    const std::pair<const char*, Way> ways[] = {
        {"leaving the tab", Way::LeaveTab}, {"closing the modal", Way::CloseModal}, {"closing for quit", Way::CloseForQuit}};
    zarnet::config::Config& sound = cfg::get_config(cfg::sound::id);
    const std::string volume = cfg::sound::options::main_volume;
    double other_volume = 50.0;
    for (const auto& [name, way] : ways) {
        for (const char* change : {"none", "changed back", "changed"}) {
            SCOPED_TRACE(std::string(name) + ", " + change);
            open_on(cfg::sound::id);
            ASSERT_EQ(cfg::get_config_modal()->get_current_tab(), 1);
            {
                zarnet::config::Config other("Audio", cfg::sound::id, false);
                other.add_percent_number_option(volume, "Main Volume", "", 100.0);
                ASSERT_TRUE(other.load_config());
                other_volume += 1.0;
                other.set_option_value(volume, other_volume);
                ASSERT_TRUE(other.save_config());
            }
            const std::string written = [&] {
                std::ifstream in(folder / "sound.json", std::ios::binary);
                return std::string(std::istreambuf_iterator<char>(in), {});
            }();
            const double held = std::get<double>(sound.get_option_value(volume));
            const double mine = held == 10.0 ? 11.0 : 10.0;
            if (std::string(change) != "none") sound.set_option_value(volume, mine);
            if (std::string(change) == "changed back") sound.set_option_value(volume, held);
            switch (way) {
            case Way::LeaveTab: click_tab(0); break;
            case Way::CloseModal:
                cfg::close();
                host->frame();
                break;
            case Way::CloseForQuit:
                cfg::close_for_quit();
                host->frame();
                break;
            }
            EXPECT_FALSE(is_prompt_open());
            if (std::string(change) == "changed") {
                EXPECT_EQ(file("sound.json"), nlohmann::json({{volume, mine}}));
            } else {
                std::ifstream in(folder / "sound.json", std::ios::binary);
                EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), written);
            }
            if (cfg::get_config_modal()->get_is_open()) {
                cfg::close();
                host->frame();
            }
            ASSERT_FALSE(cfg::get_config_modal()->get_is_open());
        }
    }
}

// The audio and VI threads read the stored volume and rumble while the user
// moves the sliders on the UI thread (the thread checker runs this too).
TEST_F(SystemTab, ReadersOnOtherThreadsSeeOnlyStoredValuesWhileThePageSetsThem) {
    std::atomic<bool> stop{false};
    std::atomic<int> bad{0};
    auto reader = [&](double (*read)(), double low, double high) {
        return std::thread([&, read, low, high] {
            while (!stop.load()) {
                const double v = read();
                if (v < low || v > high) bad++;
            }
        });
    };
    std::thread volume = reader(cfg::sound::get_main_volume, 95.0, 100.0);
    std::thread rumble = reader(cfg::general::get_rumble_strength, 25.0, 30.0);

    auto step = [&](const std::string& option_id, SDL_Keycode k) {
        auto* row = dynamic_cast<ConfigOptionNumber*>(page()->get_element_from_option_id(option_id));
        ASSERT_NE(row, nullptr);
        Slider* slider = row->get_slider();
        in(cfg::get_config_context_id(), [&] { slider->focus(); });
        for (int i = 0; i < 5; i++) key(k);
    };
    open_on("general");
    step(cfg::general::options::rumble_strength, SDLK_RIGHT);
    click_tab(1);
    step(cfg::sound::options::main_volume, SDLK_LEFT);
    stop = true;
    volume.join();
    rumble.join();

    EXPECT_EQ(bad.load(), 0);
    EXPECT_EQ(cfg::general::get_rumble_strength(), 30.0);
    EXPECT_EQ(cfg::sound::get_main_volume(), 95.0);
    EXPECT_EQ(file("general.json").value("rumble_strength", 0), 30);
}

}  // namespace
