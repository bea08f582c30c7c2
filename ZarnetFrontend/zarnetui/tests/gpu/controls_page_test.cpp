// The Controls tab in the settings modal, driven with SDL events through the
// UI test host and the real input layer: capturing a key and a controller
// button, clearing and resetting, the device toggle, the multiplayer grid,
// and "controls.json" written when the tab is left.

#include <gtest/gtest.h>
#include <zarnetui_testing/ui_driver.hpp>
#include <zarnetui_testing/ui_test_host.hpp>
#include <zrml_testing/SoftwareRenderInterface.h>

#include "failing_file_step.hpp"
#include "gpu/settings_host.hpp"

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <unistd.h>
#include <vector>

#include "zarnet/files.hpp"
#include "zarnet/paths.hpp"
#include "zarnetinput/controls_file.hpp"
#include "zarnetinput/input_events.hpp"
#include "zarnetinput/players.hpp"
#include "zarnetinput/profiles.hpp"
#include "zarnetui/ui_assign_players_modal.hpp"
#include "zarnetui/ui_binding_button.hpp"
#include "zarnetui/ui_button.hpp"
#include "zarnetui/ui_config.hpp"
#include "zarnetui/ui_config_page_controls.hpp"
#include "zarnetui/ui_config_tabs.hpp"
#include "zarnetui/ui_icon_button.hpp"
#include "zarnetui/ui_label.hpp"
#include "zarnetui/ui_modal.hpp"
#include "zarnetui/ui_prompt.hpp"
#include "zarnetui/ui_state.hpp"
#include "zarnetui/ui_tab_set.hpp"
#include "zarnetui/ui_toggle.hpp"
#include "temp_folder.hpp"

namespace {

using namespace zarnetui;
using zarnetinput::GameInput;
using zarnetinput::InputDevice;
using zarnetinput::InputField;
using zarnetui_testing::centre;
using zarnetui_testing::in;
using zarnetui_testing::UiTestHost;
namespace cfg = zarnetui::config;
namespace profiles = zarnetinput::profiles;
namespace players = zarnetinput::players;

class ControlsPage : public ::testing::Test, protected zarnetui_testing::HostDriver {
protected:
    void SetUp() override {
        zarnetinput::reset_event_state();
        players::reset_player_state();
        profiles::reset_profile_state();
        cfg::reset_registry_for_tests();
        cfg::reset_tab_flags_for_tests();
        folder = zarnet_test::make_temp_folder("zarnet-controls");
        zarnet::register_config_path(folder);
        profiles::initialize_input_bindings();
        profiles::reset_profile_bindings(profiles::get_sp_keyboard_profile_index(), InputDevice::Keyboard);
        profiles::reset_profile_bindings(profiles::get_sp_controller_profile_index(), InputDevice::Controller);
    }

    void start(bool single_player, uint64_t max_players = 1, int width = 1280, int height = 720) {
        players::set_single_player_mode(single_player);
        if (!single_player) players::set_player_count_range(1, max_players);
        cfg::create_general_tab({}, "System");
        cfg::create_controls_tab(cfg::controls::tab_name);
        cfg::finalize();
        host = settings_testing::open_settings_on(cfg::controls::id, width, height);
    }

    void TearDown() override {
        if (host) {
            for (const std::string& message : host->validation_messages()) ADD_FAILURE() << "Vulkan: " << message;
        }
        host.reset();
        zarnet::detail::set_file_fault_call(nullptr);
        cfg::reset_registry_for_tests();
        cfg::reset_tab_flags_for_tests();
        zarnetinput::reset_event_state();
        players::reset_player_state();
        profiles::reset_profile_state();
        std::filesystem::remove_all(folder);
    }

    ConfigPageControls* page() { return get_controls_page(); }

    template <typename F>
    auto ui(F&& f) {
        return in(cfg::get_config_context_id(), std::forward<F>(f));
    }

    void press(Element* element) {
        click(centre(cfg::get_config_context_id(), element));
        host->frames(2);
    }

    // Inside the context.
    GameInputRow* find_row(GameInput input) {
        for (GameInputRow* r : page()->get_rows()) {
            if (r->get_input() == input) return r;
        }
        return nullptr;
    }

    GameInputRow* row(GameInput input) {
        return ui([&] { return find_row(input); });
    }

    std::string shown(GameInput input, int slot) {
        return ui([&] { return find_row(input)->get_binding_buttons()[slot]->get_binding(); });
    }

    void bring_into_view(Element* element) {
        ui([&] { element->scroll_into_view(false); });
        host->frames(2);
    }

    static std::vector<InputField> all_bindings(int profile) {
        std::vector<InputField> out;
        for (uint32_t i = 0; i < 24; ++i) {
            for (size_t slot = 0; slot < 2; ++slot) {
                out.push_back(profiles::get_input_binding(profile, static_cast<GameInput>(i), slot));
            }
        }
        return out;
    }

    std::filesystem::path folder;
};

TEST_F(ControlsPage, SinglePlayerCaptureClearResetAndSaveOnLeave) {
    start(true);
    const int keyboard = profiles::get_sp_keyboard_profile_index();
    const int controller = profiles::get_sp_controller_profile_index();
    ASSERT_NE(page(), nullptr);
    EXPECT_EQ(ui([&] { return page()->get_rows().size(); }), 24u);
    EXPECT_EQ(ui([&] { return page()->get_row_wrappers().size(); }), 2u);
    EXPECT_TRUE(ui([&] { return page()->get_row_wrappers()[1]->shown; }));
    EXPECT_EQ(shown(GameInput::A, 0), profiles::get_input_binding(controller, GameInput::A, 0).to_string());

    // The Keyboard device shows the keyboard profile and hides the menu inputs.
    press(ui([&] { return static_cast<Element*>(page()->get_device_toggle()); }));
    EXPECT_EQ(page()->get_current_profile_index(), keyboard);
    EXPECT_FALSE(ui([&] { return page()->get_row_wrappers()[1]->shown; }));
    EXPECT_EQ(shown(GameInput::A, 0), profiles::get_input_binding(keyboard, GameInput::A, 0).to_string());

    // Capture a key into slot 1 of "A".
    press(ui([&] { return static_cast<Element*>(find_row(GameInput::A)->get_binding_buttons()[1]); }));
    EXPECT_TRUE(zarnetinput::binding::is_binding());
    EXPECT_TRUE(ui([&] { return find_row(GameInput::A)->get_binding_buttons()[1]->get_is_binding(); }));
    key(SDLK_m);
    host->frames(2);
    EXPECT_FALSE(zarnetinput::binding::is_binding());
    const InputField captured = profiles::get_input_binding(keyboard, GameInput::A, 1);
    EXPECT_EQ(captured.input_id, SDL_SCANCODE_M);
    EXPECT_EQ(shown(GameInput::A, 1), captured.to_string());
    EXPECT_FALSE(ui([&] { return find_row(GameInput::A)->get_binding_buttons()[1]->get_is_binding(); }));

    // Back to the controller: capture a button into slot 1 of "B".
    press(ui([&] { return static_cast<Element*>(page()->get_device_toggle()); }));
    EXPECT_TRUE(ui([&] { return page()->get_row_wrappers()[1]->shown; }));
    press(ui([&] { return static_cast<Element*>(find_row(GameInput::B)->get_binding_buttons()[1]); }));
    ASSERT_TRUE(zarnetinput::binding::is_binding());
    host->controller_button(SDL_CONTROLLER_BUTTON_Y, true);
    host->controller_button(SDL_CONTROLLER_BUTTON_Y, false);
    host->frames(2);
    EXPECT_FALSE(zarnetinput::binding::is_binding());
    const InputField button = profiles::get_input_binding(controller, GameInput::B, 1);
    EXPECT_EQ(button.input_id, SDL_CONTROLLER_BUTTON_Y);
    EXPECT_EQ(shown(GameInput::B, 1), button.to_string());

    // Clear, then "Reset to defaults" brings the default back.
    const InputField default_a = profiles::get_input_binding(controller, GameInput::A, 0);
    press(ui([&] { return static_cast<Element*>(find_row(GameInput::A)->get_clear_or_reset_button()); }));
    EXPECT_EQ(profiles::get_input_binding(controller, GameInput::A, 0), InputField{});
    EXPECT_EQ(shown(GameInput::A, 0), "");
    press(ui([&] { return static_cast<Element*>(page()->get_reset_button()); }));
    EXPECT_EQ(profiles::get_input_binding(controller, GameInput::A, 0), default_a);
    EXPECT_EQ(shown(GameInput::A, 0), default_a.to_string());

    // A menu input resets instead of clearing.
    const InputField default_toggle = profiles::get_input_binding(controller, GameInput::TOGGLE_MENU, 0);
    profiles::set_input_binding(controller, GameInput::TOGGLE_MENU, 0, button);
    GameInputRow* toggle_row = row(GameInput::TOGGLE_MENU);
    bring_into_view(toggle_row);
    press(ui([&] { return static_cast<Element*>(toggle_row->get_clear_or_reset_button()); }));
    EXPECT_EQ(profiles::get_input_binding(controller, GameInput::TOGGLE_MENU, 0), default_toggle);
    EXPECT_EQ(shown(GameInput::TOGGLE_MENU, 0), default_toggle.to_string());

    // Leaving the tab writes controls.json; reading it back gives the same bindings.
    const std::vector<InputField> keyboard_bindings = all_bindings(keyboard);
    const std::vector<InputField> controller_bindings = all_bindings(controller);
    const std::filesystem::path file = folder / "controls.json";
    std::filesystem::remove(file);
    cfg::set_tab("general");
    host->frames(2);
    EXPECT_EQ(page(), nullptr);
    ASSERT_TRUE(std::filesystem::exists(file));
    profiles::reset_profile_state();
    profiles::initialize_input_bindings();
    ASSERT_TRUE(profiles::load_controls_config(file));
    EXPECT_EQ(all_bindings(profiles::get_sp_keyboard_profile_index()), keyboard_bindings);
    EXPECT_EQ(all_bindings(profiles::get_sp_controller_profile_index()), controller_bindings);
}

std::string contents(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Leaving the tab when "controls.json" cannot be written (a read-only data
// folder; a disk that fills while the old file is kept as the backup, in the
// finalise step: the file-step seam stands in for both, also for root) says
// so as the other tabs do, with the cause; nothing is left in the folder;
// once the step works, leaving the tab again writes the binding, though
// nothing was changed since.
TEST_F(ControlsPage, ASaveThatCannotBeWrittenIsToldAndTheNextLeaveWritesIt) {
    start(true);
    const std::filesystem::path file = folder / "controls.json";
    const PromptParts p = get_prompt_parts();
    auto text = [&](Element* element) { return in(p.context, [&] { return element->get_rml_element()->GetInnerRML(); }); };
    auto names = [&] {
        std::set<std::string> found;
        for (const auto& entry : std::filesystem::directory_iterator(folder)) found.insert(entry.path().filename().string());
        return found;
    };
    struct Fault {
        const char* what;
        const char* suffix;  // of the file whose step fails
        zarnet::detail::FileStep step;
        int error;
        const char* cause;
    };
    const Fault faults[] = {
        {"a read-only folder", "", zarnet::detail::FileStep::Create, EROFS, "Read-only file system"},
        {"a full disk at the finalise", ".bak", zarnet::detail::FileStep::Write, ENOSPC, "No space left on device"},
    };
    int id = 40;
    for (const Fault& fault : faults) {
        SCOPED_TRACE(fault.what);
        const int controller = profiles::get_sp_controller_profile_index();
        // The file as the last good save left it.
        profiles::set_input_binding(controller, GameInput::A, 1, {4, id});
        cfg::set_tab("general");
        host->frames(2);
        ASSERT_FALSE(is_prompt_open());
        ASSERT_TRUE(std::filesystem::exists(file));
        std::filesystem::remove(folder / "controls.json.bak");
        const std::set<std::string> before = names();
        const std::string before_text = contents(file);

        cfg::set_tab(cfg::controls::id);
        host->frames(2);
        const InputField changed{4, ++id};
        profiles::set_input_binding(controller, GameInput::A, 1, changed);
        {
            const zarnet_test::FailingFileStep failing(zarnet::path_with_suffix(file, fault.suffix), fault.step,
                                                       fault.error);
            cfg::set_tab("general");
            host->frames(2);
        }
        ASSERT_TRUE(is_prompt_open());
        EXPECT_EQ(text(p.header), "Settings Not Saved");
        EXPECT_EQ(text(p.content), "Couldn't write &quot;" + file.string() + "&quot;: " + fault.cause +
                                       ". The changes are used and will be written the next time this tab is left.");
        EXPECT_EQ(names(), before);
        EXPECT_EQ(contents(file), before_text);
        close_prompt();
        host->frames(2);

        // With room again, leaving the tab writes the binding.
        cfg::set_tab(cfg::controls::id);
        host->frames(2);
        cfg::set_tab("general");
        host->frames(2);
        EXPECT_FALSE(is_prompt_open());
        EXPECT_EQ(contents(folder / "controls.json.bak"), before_text);
        profiles::reset_profile_state();
        profiles::initialize_input_bindings();
        ASSERT_TRUE(profiles::load_controls_config(file));
        EXPECT_EQ(profiles::get_input_binding(profiles::get_sp_controller_profile_index(), GameInput::A, 1), changed);
    }
}

TEST_F(ControlsPage, MultiplayerGridOfSixPlayers) {
    start(false, 6);
    ASSERT_NE(page(), nullptr);
    EXPECT_FALSE(page()->should_show_mappings());
    EXPECT_EQ(ui([&] { return page()->get_player_cards().size(); }), 6u);
    EXPECT_TRUE(ui([&] { return page()->get_rows().empty(); }));
    ASSERT_NE(page()->get_assign_players_button(), nullptr);
    // Two rows of four columns: the second row has two cards and two fillers.
    const size_t second_row_children = ui([&] {
        return page()->get_player_cards()[4]->get_parent()->get_children().size();
    });
    EXPECT_EQ(second_row_children, 4u);

    // An unassigned player has no device: no profile can be picked or edited.
    ui([&] { page()->on_edit_player_profile(5); });
    host->frames(2);
    EXPECT_FALSE(page()->is_editing_profile());
    EXPECT_EQ(ui([&] { return page()->get_player_cards().size(); }), 6u);

    // A finished player assignment re-renders the page.
    refresh_controls_page();
    host->frames(2);
    EXPECT_EQ(ui([&] { return page()->get_player_cards().size(); }), 6u);
}

// Without a data folder nothing is read or written, and nothing is said:
// not "controls.json" (or its ".bak") in the working folder, which a bare
// file name would be.
TEST_F(ControlsPage, WithoutADataFolderLeavingTheTabWritesNothingAnywhere) {
    zarnet::register_config_path({});
    const std::filesystem::path working = std::filesystem::current_path();
    std::filesystem::current_path(folder);
    struct Back {
        std::filesystem::path to;
        ~Back() { std::filesystem::current_path(to); }
    } back{working};
    // A damaged backup there would be moved aside by a load of a bare name.
    std::ofstream(folder / ".bak") << "{";
    start(true);
    profiles::set_input_binding(profiles::get_sp_controller_profile_index(), GameInput::A, 1, {4, 77});
    cfg::set_tab("general");
    host->frames(2);
    EXPECT_FALSE(is_prompt_open());
    EXPECT_TRUE(cfg::save_controls_or_report());
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) names.insert(entry.path().filename().string());
    EXPECT_EQ(names, std::set<std::string>{".bak"});
}

TEST_F(ControlsPage, MultiplayerEditsAPlayersProfileAndGoesBack) {
    zarnetinput::playerassignment::start();
    zarnetinput::playerassignment::add_keyboard_player();
    zarnetinput::playerassignment::commit_player_assignment();
    start(false, 2);
    const int profile = profiles::get_input_profile_for_player(0, InputDevice::Keyboard);
    ASSERT_GE(profile, 0);
    auto edit_button = [&](int player) {
        return ui([&] { return static_cast<Element*>(page()->get_player_cards()[player]->get_edit_profile_button()); });
    };
    press(edit_button(0));
    ASSERT_TRUE(page()->is_editing_profile());
    EXPECT_EQ(page()->get_current_profile_index(), profile);
    EXPECT_EQ(ui([&] { return page()->get_rows().size(); }), 24u);
    EXPECT_FALSE(ui([&] { return page()->get_row_wrappers()[1]->shown; }));  // keyboard: no menu inputs
    EXPECT_EQ(ui([&] { return page()->get_editing_label()->get_rml_element()->GetInnerRML(); }),
              "Editing: " + profiles::get_input_profile_name(profile));
    EXPECT_EQ(page()->get_device_toggle(), nullptr);
    EXPECT_EQ(shown(GameInput::A, 0), profiles::get_input_binding(profile, GameInput::A, 0).to_string());

    press(ui([&] { return static_cast<Element*>(page()->get_go_back_button()); }));
    EXPECT_FALSE(page()->is_editing_profile());
    EXPECT_EQ(ui([&] { return page()->get_player_cards().size(); }), 2u);

    // A player whose profile is unset shows nothing to edit.
    profiles::set_input_profile_for_player(0, -1, InputDevice::Keyboard);
    press(edit_button(0));
    EXPECT_FALSE(page()->is_editing_profile());
}

TEST_F(ControlsPage, LooksAsDesigned) {
    start(true);
    const auto golden = zrml_testing::CompareWithGolden(
        host->read_target(), (std::filesystem::path(ZARNETUI_TEST_DATA) / "goldens" / "config_modal_controls.png").string());
    EXPECT_TRUE(golden.ok) << golden.message;
}

}  // namespace

namespace {

// The user's very next press after Confirm in Assign players counts: a click
// on a player's Edit Profile, or a key on the page that Confirm returns to
// (reopening the modal) and then a key in the reopened modal. Tried with each
// way of confirming, and with frames drawn after the pump or between the pump
// handing an event to the UI and the rest of its filter.
TEST_F(ControlsPage, ThePressRightAfterConfirmingPlayersCounts) {
    zarnetinput::playerassignment::start();
    zarnetinput::playerassignment::add_keyboard_player();
    zarnetinput::playerassignment::commit_player_assignment();
    start(false, 4, 960, 540);
    const ContextId modal_context = assign_players_modal_context;
    AssignPlayersModal* modal = assign_players_modal_instance;
    auto modal_focus = [&] { return in(modal_context, [&] { return modal_context.get_focused_element(); }); };
    auto key_up = [&](SDL_Keycode k) {
        SDL_Event up{};
        up.type = SDL_KEYUP;
        up.key.keysym.sym = k;
        up.key.keysym.scancode = SDL_GetScancodeFromKey(k);
        host->push(up);
    };
    enum Confirm { ByClick, ByKeyTapWithinAFrame, ByKeyOverTwoFrames };
    enum Next { ClickEditProfile, Keys };
    struct Try {
        Confirm confirm;
        Next next;
        bool frame_per_event;
    };
    // After a click the UI is in mouse mode, where a first key only brings
    // the focus back: keys follow a confirmation by key.
    const Try tries[] = {
        {ByClick, ClickEditProfile, false},    {ByKeyTapWithinAFrame, ClickEditProfile, false},
        {ByKeyOverTwoFrames, ClickEditProfile, false}, {ByKeyTapWithinAFrame, Keys, false},
        {ByKeyOverTwoFrames, Keys, false},     {ByClick, ClickEditProfile, true},
        {ByKeyOverTwoFrames, ClickEditProfile, true},  {ByKeyOverTwoFrames, Keys, true},
    };
    for (size_t t = 0; t < std::size(tries); ++t) {
        const Try& c = tries[t];
        SCOPED_TRACE("try " + std::to_string(t));
        Element* edit = ui([&] { return static_cast<Element*>(page()->get_player_cards()[0]->get_edit_profile_button()); });
        const zarnetui_testing::Point edit_at = centre(cfg::get_config_context_id(), edit);

        // Assign players, Reassign, the keyboard joins.
        click(centre(cfg::get_config_context_id(), page()->get_assign_players_button()));
        ASSERT_TRUE(AssignPlayersModal::is_modal_open());
        click(centre(modal_context, modal->get_retry_button()));
        key(SDLK_a);
        ASSERT_TRUE(in(modal_context, [&] { return modal->get_confirm_button()->is_enabled(); }));

        host->set_frame_after_each_queued_event(c.frame_per_event);
        if (c.confirm == ByClick) {
            click(centre(modal_context, modal->get_confirm_button()));
        } else {
            // The pointer rests over Edit Profile, under the modal.
            host->mouse_move(edit_at.x, edit_at.y);
            host->frame();
            in(modal_context, [&] { modal->get_confirm_button()->focus(); });
            host->key_down(SDLK_RETURN);
            if (c.confirm == ByKeyOverTwoFrames) host->frame();
            key_up(SDLK_RETURN);
            host->frame();
        }
        if (c.next == ClickEditProfile) {
            if (c.confirm == ByClick) host->mouse_move(edit_at.x, edit_at.y);
            host->mouse_button(edit_at.x, edit_at.y, true);
            host->frame();
            host->mouse_button(edit_at.x, edit_at.y, false);
            host->frame();
            EXPECT_FALSE(AssignPlayersModal::is_modal_open());
            EXPECT_TRUE(page()->is_editing_profile());
        } else {
            // Confirm handed the focus back to "Assign players".
            host->key_down(SDLK_RETURN);
            key_up(SDLK_RETURN);
            host->frame();
            EXPECT_TRUE(AssignPlayersModal::is_modal_open());
            EXPECT_EQ(modal_focus(), modal->get_keep_players_button());
            host->key_down(SDLK_RIGHT);
            key_up(SDLK_RIGHT);
            host->frame();
            EXPECT_EQ(modal_focus(), modal->get_retry_button());
        }
        host->set_frame_after_each_queued_event(false);
        if (page()->is_editing_profile()) {
            click(centre(cfg::get_config_context_id(), page()->get_go_back_button()));
            host->frame();
        }
        if (AssignPlayersModal::is_modal_open()) AssignPlayersModal::close();
    }
}

}  // namespace

