// The settings modal built by the UI's menu set-up from registered tabs,
// driven by clicks: misuse once it exists, saving a no-confirm tab when it is
// left, and the unapplied-changes prompt of a confirming tab.

#include <gtest/gtest.h>
#include <zarnetui_testing/ui_driver.hpp>
#include <zarnetui_testing/ui_test_host.hpp>
#include <zrml/Core.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "zarnet/paths.hpp"
#include "zarnetinput/players.hpp"
#include "zarnetui/ui_config.hpp"
#include "zarnetui/ui_context.hpp"
#include "zarnetui/ui_label.hpp"
#include "zarnetui/ui_prompt.hpp"
#include "zarnetui/ui_state.hpp"
#include "zarnetui/ui_tab_set.hpp"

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
        folder = std::filesystem::temp_directory_path() / ("zarnet_settings_" + std::to_string(::getpid()));
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        zarnet::register_config_path(folder);

        cfg::create_config_tab("System", "general", false).add_bool_option("rumble", "Rumble", "", true);
        cfg::create_config_tab("Graphics", "graphics", true).add_bool_option("vsync", "Vsync", "", false);
        cfg::create_tab(
            "Mods", "mods",
            [](ContextId c, Element* parent) { c.create_element<Label>(parent, "mods", LabelStyle::Normal); }, {}, {});
        cfg::set_tab_visible("mods", false);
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

    void TearDown() override {
        for (const std::string& message : host->validation_messages()) ADD_FAILURE() << "Vulkan: " << message;
        host.reset();
        cfg::reset_registry_for_tests();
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
    cfg::get_config("general").set_option_value("rumble", false);
    click_tab(1);
    EXPECT_EQ(file("general.json"), nlohmann::json({{"rumble", false}}));
    EXPECT_FALSE(is_prompt_open());

    click_tab(0);
    cfg::get_config("general").set_option_value("rumble", true);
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
        graphics.set_option_value("vsync", !std::get<bool>(graphics.get_option_value("vsync")));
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
            // Still on the graphics tab; the next switch goes through.
            EXPECT_EQ(cfg::get_config_modal()->get_current_tab(), 1);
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

}  // namespace
