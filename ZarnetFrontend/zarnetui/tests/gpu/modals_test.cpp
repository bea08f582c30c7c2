// Modals, the shared prompt and the assign-players modal as a user meets
// them: built by the UI's menu set-up in the test host, driven by keys,
// clicks and virtual game controllers through the real input pump, checked
// by their state and drawn against goldens.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <zarnetui_testing/ui_driver.hpp>
#include <zarnetui_testing/ui_test_host.hpp>
#include <zrml/Core.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "velmoor/game_status.hpp"
#include "zarnetinput/input_state.hpp"
#include "zarnetinput/players.hpp"
#include "zarnetinput/profiles.hpp"
#include "zarnetui/ui_assign_players_modal.hpp"
#include "zarnetui/ui_button.hpp"
#include "zarnetui/ui_config_page.hpp"
#include "zarnetui/ui_document.hpp"
#include "zarnetui/ui_icon_button.hpp"
#include "zarnetui/ui_label.hpp"
#include "zarnetui/ui_modal.hpp"
#include "zarnetui/ui_prompt.hpp"
#include "zarnetui/ui_select.hpp"
#include "zarnetui/ui_state.hpp"
#include "zarnetui/ui_svg.hpp"
#include "zarnetui/ui_tab_set.hpp"

namespace {

using namespace zarnetui;
using zarnetui_testing::centre;
using zarnetui_testing::in;
using zarnetui_testing::Point;
using zarnetui_testing::UiTestHost;
namespace players = zarnetinput::players;
namespace playerassignment = zarnetinput::playerassignment;
namespace profiles = zarnetinput::profiles;
using zarnetinput::GameInput;
using zarnetinput::InputDevice;

// Root of the golden images: the two picture comparisons below read from its "goldens" folder.
// ZARNETUI_TEST_DATA is a macro the build has to define.
const std::filesystem::path data = ZARNETUI_TEST_DATA;

// 960 x 540 (one dp is half a pixel), with the menus the UI builds at start.
class Menus : public ::testing::Test, protected zarnetui_testing::HostDriver {
protected:
    void SetUp() override {
        // Done before the host starts and again after it is gone, so that assignments, player
        // limits or the single-player mode set by one test do not reach the next.
        players::reset_player_state();
        UiTestHost::Options options;
        options.width = 960;
        options.height = 540;
        options.background = {0.05f, 0.05f, 0.08f, 1.0f};
        host = std::make_unique<UiTestHost>(options);
        // These hooks create the prompt and the assign-players modal while the host starts, which
        // is why tests can call get_prompt_parts() or open the modal without building anything
        // themselves.
        MenuHooks hooks;
        hooks.init_prompt_context = init_prompt_context;
        hooks.init_assign_players_modal = AssignPlayersModal::init;
        // The host's window is hidden and never focused: pads reach it only
        // with background input on.
        hooks.background_input_enabled = [] { return true; };
        host->start(hooks);
    }

    void TearDown() override {
        // Read before the host is destroyed, because the messages belong to it. ADD_FAILURE does
        // not leave the function, so each message is reported and the clean-up below still runs.
        for (const std::string& message : host->validation_messages()) ADD_FAILURE() << "Vulkan: " << message;
        host.reset();
        players::reset_player_state();
    }

    // The controller button bound to a menu input in the single-player
    // controller profile.
    static int menu_button(GameInput input) {
        return profiles::get_input_binding(profiles::get_sp_controller_profile_index(), input, 0).input_id;
    }

    // Queues press and release together and runs one frame for both. This goes through the host
    // and needs no attached pad, unlike pad_press() further down.
    void controller_press(int button) {
        host->controller_button(button, true);
        host->controller_button(button, false);
        host->frame();
    }

    Element* focused(ContextId context) {
        return in(context, [&] { return context.get_focused_element(); });
    }

    // Returns inner markup, not plain text, so characters stay escaped: a label showing "1 < 2"
    // comes back as "1 &lt; 2".
    std::string text_of(ContextId context, Element* element) {
        return in(context, [&] { return element->get_rml_element()->GetInnerRML(); });
    }

    // Looks at the element's own display value only. An element inside a hidden parent still
    // counts as displayed, so the tests ask about the element that is itself switched.
    bool displayed(ContextId context, Element* element) {
        return in(context, [&] {
            return element->get_rml_element()->GetComputedValues().display != Rml::Style::Display::None;
        });
    }

};

// ---- modals ------------------------------------------------------------------------

// A tabbed modal with two tabs whose contents and callbacks are logged.
struct TabbedFixture {
    TabbedModal* modal = nullptr;
    IconButton* x_button = nullptr;
    std::vector<std::string> log;
    // Read by tab 0's can_close callback only; tab 1 always agrees to close.
    bool tab0_may_close = true;
    // Gains one label each time a tab body is created, so its size counts the bodies built so far.
    std::vector<Element*> contents;
};

std::unique_ptr<TabbedFixture> make_tabbed(Menus* test) {
    auto f = std::make_unique<TabbedFixture>();
    // The callbacks capture this pointer and not f: f is moved out to the caller on return, while
    // the object it points to stays where it is.
    TabbedFixture* raw = f.get();
    f->modal = TabbedModal::create_modal(ModalType::Fullscreen);
    const ContextId context = f->modal->get_context();
    // The elements below are created directly, without the in() helper, so the context is opened
    // by hand here and closed again at the end. An early return in between would leave it open.
    context.open();
    for (int i = 0; i < 2; i++) {
        const std::string name = "Tab " + std::to_string(i);
        f->modal->add_tab(
            name, "tab" + std::to_string(i),
            [raw, name](ContextId c, Element* parent) {
                raw->log.push_back("create " + name);
                raw->contents.push_back(c.create_element<Label>(parent, name, LabelStyle::Normal));
            },
            [raw, i, name](TabCloseContext why) {
                // Entries read "can_close", the tab name, then the close reason as a number:
                // "can_close Tab 0 0" is tab 0 asked with reason value 0.
                raw->log.push_back("can_close " + name + " " + std::to_string(int(why)));
                // For i = 1 the first half is already true, so only tab 0 can veto. The flag is
                // read at the time of the call, so a test can flip it between clicks.
                return i != 0 || raw->tab0_may_close;
            },
            [raw, name](TabCloseContext why) { raw->log.push_back("on_close " + name + " " + std::to_string(int(why))); });
    }
    f->x_button = context.create_element<IconButton>(f->modal->get_header()->get_right(), "icons/X.svg",
                                                     ButtonStyle::Tertiary, IconButtonSize::Medium);
    // The init capture copies the modal pointer, so this callback does not depend on the fixture
    // object or on the local f.
    f->x_button->add_pressed_callback([modal = f->modal] { modal->close(); });
    context.close();
    return f;
}

TEST_F(Menus, ATabbedModalSwitchesTabsUnlessTheTabVetoes) {
    auto f = make_tabbed(this);
    const ContextId context = f->modal->get_context();
    f->modal->open();
    host->frames(2);
    ASSERT_TRUE(is_context_shown(context));
    EXPECT_EQ(f->modal->get_current_tab(), 0);
    EXPECT_EQ(f->modal->get_rendered_tab(), 0);
    // Drops what opening the modal logged, such as the creation of the first body, so that the
    // next check sees the click alone.
    f->log.clear();

    // The veto keeps the tab, the body and the tab strip, and skips on_close.
    f->tab0_may_close = false;
    Tab* second = in(context, [&] { return f->modal->get_tab_set()->get_tabs()[1]; });
    click(centre(context, second));
    host->frame();
    EXPECT_EQ(f->modal->get_current_tab(), 0);
    EXPECT_EQ(f->modal->get_tab_set()->get_active_tab(), 0);
    EXPECT_EQ(f->contents.size(), 1u);
    // The list must match exactly, so the missing "on_close" and "create" entries are part of the
    // check: after a veto neither runs.
    EXPECT_THAT(f->log, ::testing::ElementsAre("can_close Tab 0 0"));

    // Allowed, the switch happens and the body is rebuilt once on the next update.
    f->tab0_may_close = true;
    f->log.clear();
    click(centre(context, second));
    host->frame();
    EXPECT_EQ(f->modal->get_current_tab(), 1);
    EXPECT_EQ(f->modal->get_rendered_tab(), 1);
    // The order matters: the old tab is asked, then told it is closing, and only then is the new
    // body created by the update in the frame above.
    EXPECT_THAT(f->log, ::testing::ElementsAre("can_close Tab 0 0", "on_close Tab 0 0", "create Tab 1"));

    // The tab keys go round the strip (TabLeft is F16).
    f->log.clear();
    key(SDLK_F16);
    EXPECT_EQ(f->modal->get_current_tab(), 0);
    // "create Tab 0" appears again although that tab was shown before: a body is built anew on
    // each switch and not kept for later.
    EXPECT_THAT(f->log, ::testing::ElementsAre("can_close Tab 1 0", "on_close Tab 1 0", "create Tab 0"));

    // Closing asks the current tab; a veto leaves the modal shown.
    f->tab0_may_close = false;
    // close() reports whether the modal closed, so a veto comes back as false. The two checks
    // below make sure that nothing was half closed.
    EXPECT_FALSE(in(context, [&] { return f->modal->close(); }));
    EXPECT_TRUE(is_context_shown(context));
    EXPECT_TRUE(f->modal->get_is_open());
}

TEST_F(Menus, AModalClosesByEscapeByBackAndByItsXButton) {
    auto f = make_tabbed(this);
    const ContextId context = f->modal->get_context();
    int closes = 0;
    in(context, [&] {
        f->modal->set_on_close_callback([&] { closes++; });
        // A caller's Back that closes, registered without a footer entry.
        f->modal->set_menu_action_callback(MenuAction::Back, [&] { f->modal->close(); }, "");
    });
    // The lambdas put the work off until act() runs. The X button's centre is therefore measured
    // after the modal has been opened and laid out, not while this table is built.
    const struct {
        const char* how;
        std::function<void()> act;
    } ways[] = {
        {"Escape", [&] { key(SDLK_ESCAPE); }},
        {"controller Back", [&] { controller_press(menu_button(GameInput::BACK_MENU)); }},
        {"X button", [&] { click(centre(context, f->x_button)); }},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.how);
        f->modal->open();
        host->frames(2);
        ASSERT_TRUE(is_context_shown(context));
        // Opening must have put the focus somewhere in the modal before the key and button presses
        // are tried.
        ASSERT_NE(focused(context), nullptr);
        // The counter runs on over all three ways, so each round compares with its own starting
        // value: 0 to 1, 1 to 2, 2 to 3. A close that ran the callback twice would fail here.
        const int before = closes;
        way.act();
        EXPECT_FALSE(is_context_shown(context));
        EXPECT_FALSE(f->modal->get_is_open());
        EXPECT_EQ(closes, before + 1);
    }
    // Reopening asks the current tab once, even though the tab stays.
    f->log.clear();
    f->modal->open();
    // No frame runs between open() and this check, so there is no "create" entry yet; the body
    // follows with an update.
    EXPECT_THAT(f->log, ::testing::ElementsAre("can_close Tab 0 0", "on_close Tab 0 0"));
}

TEST_F(Menus, TheFooterListsTheActionsWithTheirBindingsForTheActiveDevice) {
    // The expected texts below are taken from the single-player profiles, so the footer has to be
    // in the mode that uses them.
    players::set_single_player_mode(true);
    Modal* modal = Modal::create_modal(ModalType::Compact);
    const ContextId context = modal->get_context();
    // Flattens the footer into one string per action, with "|" after each label. An action with
    // its name and one binding gives two labels, such as "Close:|" followed by the binding's text
    // and "|".
    auto groups = [&] {
        return in(context, [&] {
            std::vector<std::string> texts;
            for (Element* group : modal->get_menu_action_bar()->get_children()) {
                std::string text;
                for (Element* label : group->get_children()) text += label->get_rml_element()->GetInnerRML() + "|";
                texts.push_back(text);
            }
            return texts;
        });
    };
    const std::string escape = profiles::get_input_binding(profiles::get_sp_keyboard_profile_index(),
                                                           GameInput::TOGGLE_MENU, 0)
                                   .to_string();
    const std::string start = profiles::get_input_binding(profiles::get_sp_controller_profile_index(),
                                                          GameInput::TOGGLE_MENU, 0)
                                  .to_string();
    // Set before opening, so that the first footer is built with the keyboard's bindings.
    set_cont_active(false);
    modal->open();
    host->frames(2);
    // "Close:" is there although the test registered nothing: a new modal brings its own Toggle
    // action.
    EXPECT_THAT(groups(), ::testing::ElementsAre("Close:|" + escape + "|"));

    // An action with an empty label works but is not listed; one whose input
    // is only bound to a substitute key is not listed either.
    int accepts = 0;
    in(context, [&] {
        modal->set_menu_action_callback(MenuAction::Accept, [&] { accepts++; }, "");
        modal->set_menu_action_callback(MenuAction::Back, [] {}, "Back");
    });
    host->frames(2);
    // Unchanged after two more frames: Accept is left out for its empty label, and Back for having
    // no listed keyboard binding.
    EXPECT_THAT(groups(), ::testing::ElementsAre("Close:|" + escape + "|"));

    // The controller becoming active rebuilds the footer on the next update.
    set_cont_active(true);
    host->frames(2);
    const std::string back = profiles::get_input_binding(profiles::get_sp_controller_profile_index(),
                                                         GameInput::BACK_MENU, 0)
                                 .to_string();
    // Back comes first although Toggle was there before it, so the list does not follow the order
    // of registration. The label was given as "Back"; the footer adds the colon. Accept stays out
    // on the controller too.
    EXPECT_THAT(groups(), ::testing::ElementsAre("Back:|" + back + "|", "Close:|" + start + "|"));

    // Without its entry Toggle does nothing and leaves the footer.
    in(context, [&] { modal->remove_menu_action_callback(MenuAction::Toggle); });
    host->frames(2);
    EXPECT_THAT(groups(), ::testing::ElementsAre("Back:|" + back + "|"));
    // Puts the focus inside the modal first, so that when Escape leaves it shown the reason is the
    // removed entry and not a key press that reached no element.
    in(context, [&] { modal->get_header()->focus(); });
    key(SDLK_ESCAPE);
    EXPECT_TRUE(is_context_shown(context));

    // In multiplayer with nobody on player 1 the footer is empty.
    players::set_single_player_mode(false);
    host->frames(2);
    EXPECT_TRUE(groups().empty());
}

// ---- prompts --------------------------------------------------------------------------

TEST_F(Menus, ReplacingAChoicePromptCancelsItOnceAndTheNewPromptKeepsOnlyItsAction) {
    // One set of parts serves both prompts below: the prompt is shared, and opening another one
    // refills and shows or hides the same elements.
    const PromptParts p = get_prompt_parts();
    std::vector<std::string> log;
    // The last argument picks the button that gets the focus, and false means confirm. The two
    // actions log different words, so the checks can tell which one ran.
    open_choice_prompt("Delete?", "The <b>save</b> goes.", "Delete", "Keep", [&] { log.push_back("confirm"); },
                       [&] { log.push_back("cancel"); }, ButtonStyle::Danger, ButtonStyle::Tertiary, false);
    host->frames(2);
    EXPECT_TRUE(is_prompt_open());
    EXPECT_TRUE(displayed(p.context, p.confirm_button));
    // The content of a choice is markup.
    EXPECT_EQ(text_of(p.context, p.content), "The <b>save</b> goes.");

    open_info_prompt("Done", "1 < 2", "OK", [&] { log.push_back("info"); });
    host->frames(2);
    // Replacing counts as declining: the choice's cancel action runs once, and its confirm action
    // does not run.
    EXPECT_THAT(log, ::testing::ElementsAre("cancel"));
    // An information prompt has a single button and uses the cancel button for it. Its "OK" action
    // therefore runs from a click on cancel_button further down.
    EXPECT_FALSE(displayed(p.context, p.confirm_button));
    EXPECT_TRUE(displayed(p.context, p.cancel_button));
    // Unlike a choice, an information prompt takes its content as plain text, so the "<" comes
    // back escaped instead of being read as markup.
    EXPECT_EQ(text_of(p.context, p.content), "1 &lt; 2");

    click(centre(p.context, p.cancel_button));
    EXPECT_THAT(log, ::testing::ElementsAre("cancel", "info"));
    EXPECT_FALSE(is_prompt_open());
    // Nothing is left to run.
    close_prompt();
    EXPECT_EQ(log.size(), 2u);
}

TEST_F(Menus, ClosingAPromptRunsItsCancelOnlyWhileShown) {
    int cancels = 0;
    // Closing with nothing open must be harmless, as the prompt exists from the start but is not
    // shown.
    close_prompt();
    EXPECT_FALSE(is_prompt_open());

    open_choice_prompt("Q", "C", "Yes", "No", {}, [&] { cancels++; });
    host->frame();
    // Closing from code counts as a "No": the cancel action runs even though no button was
    // pressed.
    close_prompt();
    EXPECT_EQ(cancels, 1);
    EXPECT_FALSE(is_prompt_open());
    // The prompt is already hidden, so this second call must not run the same cancel action again;
    // the count stays at 1.
    close_prompt();
    EXPECT_EQ(cancels, 1);

    // A notification has no buttons and stays until closed.
    const PromptParts p = get_prompt_parts();
    open_notification("Installing", "Please wait");
    host->frames(3);
    EXPECT_TRUE(is_prompt_open());
    // The whole row is hidden here, not the single buttons, so the row is the element to ask
    // about.
    EXPECT_FALSE(displayed(p.context, p.button_row));
    close_prompt();
    EXPECT_FALSE(is_prompt_open());
}

TEST_F(Menus, PromptButtonsRunTheirActionOnceAndAnActionMayOpenTheNextPrompt) {
    const PromptParts p = get_prompt_parts();
    // An empty confirm action only hides the prompt.
    open_choice_prompt("Q", "C", "Yes", "No", {}, {});
    host->frame();
    click(centre(p.context, p.confirm_button));
    EXPECT_FALSE(is_prompt_open());

    // Pressed twice in one opening, the action runs once.
    int confirms = 0;
    open_choice_prompt("Q", "C", "Yes", "No", [&] { confirms++; }, {});
    host->frame();
    // The events go straight to the button, with no frame between them. Two mouse clicks would not
    // do, as the first one hides the prompt and the second could miss the button.
    in(p.context, [&] {
        p.confirm_button->handle_event(Event::click_event(0, 0));
        p.confirm_button->handle_event(Event::click_event(0, 0));
    });
    EXPECT_EQ(confirms, 1);

    // An action that opens a prompt leaves that one on screen.
    std::vector<std::string> log;
    // The confirm action opens another prompt while it is still running. The first prompt must
    // count as answered by then: otherwise replacing it would log "first cancel", and hiding it
    // afterwards would take the second prompt off the screen.
    open_choice_prompt("First", "C", "Next", "No", [&] {
        log.push_back("first");
        open_info_prompt("Second", "C", "OK", [&] { log.push_back("second"); });
    }, [&] { log.push_back("first cancel"); });
    host->frame();
    click(centre(p.context, p.confirm_button));
    EXPECT_THAT(log, ::testing::ElementsAre("first"));
    EXPECT_TRUE(is_prompt_open());
    // Gives the second prompt a frame to be laid out before its button's position is measured for
    // the click.
    host->frame();
    click(centre(p.context, p.cancel_button));
    EXPECT_THAT(log, ::testing::ElementsAre("first", "second"));
    EXPECT_FALSE(is_prompt_open());
}

TEST_F(Menus, ThePromptFocusesTheButtonItIsAskedTo) {
    const PromptParts p = get_prompt_parts();
    const struct {
        const char* kind;
        std::function<void()> open;
        // An information prompt expects the cancel button, because that is its only visible one.
        Button* expected;
    } cases[] = {
        {"choice, focus on cancel", [] { open_choice_prompt("Q", "C", "Yes", "No", {}, {}, ButtonStyle::Success,
                                                            ButtonStyle::Danger, true); }, p.cancel_button},
        {"choice, focus on confirm", [] { open_choice_prompt("Q", "C", "Yes", "No", {}, {}, ButtonStyle::Success,
                                                             ButtonStyle::Danger, false); }, p.confirm_button},
        {"information", [] { open_info_prompt("Q", "C", "OK", {}); }, p.cancel_button},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        c.open();
        host->frames(2);
        EXPECT_EQ(focused(p.context), c.expected);
        // Closes between the cases and runs a frame, so each one starts from a hidden prompt and
        // the focus cannot be left over from the case before.
        close_prompt();
        host->frame();
    }
}

TEST_F(Menus, TheQuitPromptAsksFirstAndQuitsOnQuit) {
    const PromptParts p = get_prompt_parts();
    open_quit_game_prompt();
    host->frames(2);
    ASSERT_TRUE(is_prompt_open());
    EXPECT_EQ(text_of(p.context, p.header), "Are you sure you want to quit?");
    EXPECT_EQ(focused(p.context), p.cancel_button);
    // Return presses the focused button. As the focus starts on cancel, a careless Return keeps
    // the game running.
    key(SDLK_RETURN);  // "Cancel"
    EXPECT_FALSE(is_prompt_open());
    EXPECT_FALSE(velmoor::is_quitting());

    // Closing the window of a running game asks too; "Quit" quits.
    host->set_game_started(true);
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    host->push(quit);
    host->frames(2);
    ASSERT_TRUE(is_prompt_open());
    EXPECT_FALSE(velmoor::is_quitting());
    click(centre(p.context, p.confirm_button));
    EXPECT_TRUE(velmoor::is_quitting());
}

// Opens on the test thread (the main thread) against presses made the way
// the present thread makes them, inside the draw hook's UI lock. Neither may
// wait for the other, and no action runs twice.
TEST_F(Menus, PromptOpensOnOneThreadAndPressesOnAnotherNeitherDeadlockNorRunTwice) {
    constexpr int openings = 300;
    const PromptParts p = get_prompt_parts();
    // Sized once and never resized: atomics can be neither copied nor moved, and the prompt
    // actions keep references to single elements.
    std::vector<std::atomic<int>> runs(openings);
    std::atomic<bool> done{false};
    std::atomic<int> presses{0};
    std::thread present([&] {
        while (!done.load()) {
            // The UI lock is taken before the prompt's context is entered, and is held for one
            // press at a time. It is released on each pass, which gives the test thread its turn.
            std::lock_guard lock(ui_state_mutex());
            run_in_context(p.context, [&] {
                // Alternates between the buttons: confirm on even counts, cancel on odd ones. On
                // an information prompt, cancel is the button that carries the action.
                Button* button = presses.load() % 2 == 0 ? p.confirm_button : p.cancel_button;
                button->handle_event(Event::click_event(0, 0));
            });
            presses++;
        }
    });
    for (int i = 0; i < openings; i++) {
        // Each opening meets at least one press on the other thread.
        const int seen = presses.load();
        while (presses.load() == seen) std::this_thread::yield();
        // The lambdas refer to this opening's own element, not to a loop variable. A press that
        // comes several openings later still counts for the right one.
        auto& counter = runs[i];
        // Every third opening is an information prompt, 100 of the 300; the others are choices.
        if (i % 3 == 2) {
            open_info_prompt("Info", std::to_string(i), "OK", [&counter] { counter++; });
        } else {
            // Both actions raise the same counter, so a prompt that ran its confirm and its cancel
            // would reach 2 and fail the check below.
            open_choice_prompt("Choice", std::to_string(i), "Yes", "No", [&counter] { counter++; },
                               [&counter] { counter++; });
        }
        // Every fifth opening is closed straight away, 60 in all, so that closing also competes
        // with the presses.
        if (i % 5 == 0) close_prompt();
    }
    // The thread uses done, presses and p by reference, so it has to be stopped and joined before
    // this function ends.
    done = true;
    present.join();
    // Closes whatever the last opening left on screen, so that its action has run or been dropped
    // before the counters are read.
    close_prompt();
    int ran = 0;
    for (int i = 0; i < openings; i++) {
        // At most one run, not exactly one, is asked of each opening. The total below must still
        // be above zero, or the test would also pass if no action ever ran.
        EXPECT_LE(runs[i].load(), 1) << "opening " << i;
        ran += runs[i].load();
    }
    EXPECT_GT(ran, 0);
    EXPECT_GT(presses.load(), 0);
    EXPECT_THAT(host->messages(), ::testing::IsEmpty());
}

// ---- assign-players modal ------------------------------------------------------------------

class AssignPlayers : public Menus {
protected:
    AssignPlayersModal* modal() { return assign_players_modal_instance; }
    ContextId context() { return assign_players_modal_context; }
    // Asks the modal each time and keeps no pointers, as the number of cards changes with the
    // maximum number of players.
    std::vector<PlayerCard*> cards() { return modal()->get_player_cards(); }

    // A controller attached to SDL and opened by the input layer's pump.
    struct Pad {
        int device_index = -1;
        SDL_JoystickID instance = -1;
    };
    Pad attach_pad(const char* name) {
        SDL_VirtualJoystickDesc desc{};
        desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
        desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
        desc.naxes = SDL_CONTROLLER_AXIS_MAX;
        desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
        desc.vendor_id = 45;
        // Gives each pad its own product id, 7 for the first and 8 for the second, so that two
        // pads in one test do not look like the same model.
        desc.product_id = uint16_t(7 + pads.size());
        desc.name = name;
        Pad pad;
        pad.device_index = SDL_JoystickAttachVirtualEx(&desc);
        pad.instance = SDL_JoystickGetDeviceInstanceID(pad.device_index);
        pads.push_back(pad);
        // Lets the pump see the new device and open it. Without these frames, pad_press() would
        // find no open joystick for the instance.
        host->frames(2);
        return pad;
    }
    // Presses and releases a button on the virtual pad, through SDL's own events.
    void pad_press(const Pad& pad, int button) {
        // SDL finds only opened joysticks by instance id, so null here means that the input layer
        // has not opened the pad. The assertion leaves this method only, not the calling test.
        SDL_Joystick* joystick = SDL_JoystickFromInstanceID(pad.instance);
        ASSERT_NE(joystick, nullptr);
        SDL_JoystickSetVirtualButton(joystick, button, SDL_PRESSED);
        // Turns the state just set into SDL events, which the following frame then handles. Press
        // and release get a frame each, so the button is seen held for one.
        SDL_JoystickUpdate();
        host->frame();
        SDL_JoystickSetVirtualButton(joystick, button, SDL_RELEASED);
        SDL_JoystickUpdate();
        host->frame();
    }

    void TearDown() override {
        for (const Pad& pad : pads) {
            // Looks up the pad's present index by its instance, since each detached device may
            // move the others. The stored device_index could by now point at another pad.
            for (int i = 0; i < SDL_NumJoysticks(); i++) {
                if (SDL_JoystickGetDeviceInstanceID(i) == pad.instance) SDL_JoystickDetachVirtual(i);
            }
        }
        // The host is still alive at this point, so the input layer can handle the removals before
        // the base class destroys it.
        host->frames(1);
        Menus::TearDown();
    }

    std::vector<Pad> pads;
};

TEST_F(AssignPlayers, RowsOfCardsFollowTheMaximumNumberOfPlayers) {
    // Rows hold four, and the last one is filled up with blanks: 6 players make two rows, 6 + 2 =
    // 8 places, and 13 make four rows, 13 + 3 = 16 places. The heights are in dp.
    const struct {
        int players;
        int rows;
        int fillers;
        float max_height;
    } cases[] = {{4, 1, 0, 1080}, {6, 2, 2, 1080}, {13, 4, 3, 528}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.players);
        players::set_max_number_of_players(uint64_t(c.players));
        AssignPlayersModal::open();
        host->frames(2);
        in(context(), [&] {
            Element* area = modal()->get_players_container();
            const auto& rows = area->get_children();
            ASSERT_EQ(int(rows.size()), c.rows);
            ASSERT_EQ(int(cards().size()), c.players);
            for (size_t r = 0; r < rows.size(); r++) {
                EXPECT_EQ(rows[r]->get_id(), "PlayerCardRowWrapper" + std::to_string(r));
            }
            int fillers = 0;
            for (Element* child : rows.back()->get_children()) {
                // A filler is whatever in the last row is not a PlayerCard, so the cast tells the
                // two apart.
                if (dynamic_cast<PlayerCard*>(child) != nullptr) continue;
                fillers++;
                EXPECT_FLOAT_EQ(child->get_rml_element()->GetOffsetWidth(), 64.0f);  // 128 dp
            }
            EXPECT_EQ(fillers, c.fillers);
            const auto& computed = area->get_rml_element()->GetComputedValues();
            // The table's dp are halved to pixels at this size: 1080 becomes 540, and 528 becomes
            // 264.
            EXPECT_FLOAT_EQ(computed.max_height.value, c.max_height / 2);
            // Players get the labels P1, P2, ... in order.
            Element* tag = cards()[c.players - 1]->get_icon_frame()->get_children()[0];
            EXPECT_EQ(tag->get_rml_element()->GetInnerRML(), "P" + std::to_string(c.players));
            const bool scrolling = c.players >= 13;
            // When the list scrolls, the card's margin of -10 pixels and the area's padding of 10
            // pixels cancel out, so the card keeps its place.
            EXPECT_FLOAT_EQ(cards()[0]->get_rml_element()->GetComputedValues().margin_top.value,
                            scrolling ? -10.0f : 0.0f);
            EXPECT_FLOAT_EQ(area->get_rml_element()->GetComputedValues().padding_top.value, scrolling ? 10.0f : 0.0f);
        });
        // Closes so that the next round opens the modal with the new maximum and builds its cards
        // for it.
        AssignPlayersModal::close();
    }
}

TEST_F(AssignPlayers, TheFooterFollowsTheAssignment) {
    // With a minimum of one player, a single keyboard is enough further down to enable Confirm
    // and, on reopening, "Keep players".
    players::set_player_count_range(1, 4);
    // Nobody assigned, outside an assignment: "Reassign" has the focus.
    AssignPlayersModal::open();
    host->frames(2);
    Button* keep = modal()->get_keep_players_button();
    Button* retry = modal()->get_retry_button();
    Button* confirm = modal()->get_confirm_button();
    auto enabled = [&](Button* b) { return in(context(), [&] { return b->is_enabled(); }); };
    EXPECT_TRUE(displayed(context(), keep));
    EXPECT_FALSE(enabled(keep));
    EXPECT_EQ(text_of(context(), retry->get_label()), "Reassign");
    EXPECT_TRUE(enabled(retry));
    EXPECT_FALSE(displayed(context(), confirm));
    EXPECT_EQ(focused(context()), retry);

    // Assigning: Retry and Confirm wait, disabled, for the first device.
    click(centre(context(), retry));
    host->frames(2);
    EXPECT_TRUE(playerassignment::is_active());
    EXPECT_FALSE(displayed(context(), keep));
    EXPECT_EQ(text_of(context(), retry->get_label()), "Retry");
    EXPECT_FALSE(enabled(retry));
    EXPECT_TRUE(displayed(context(), confirm));
    EXPECT_FALSE(enabled(confirm));
    // Retry and Confirm are both disabled and "Keep players" is hidden, so none of them takes the
    // focus; a separate button holds it until a device joins.
    EXPECT_EQ(focused(context()), modal()->get_fake_focus_button());

    key(SDLK_a);  // the keyboard joins
    host->frames(2);
    EXPECT_TRUE(enabled(retry));
    EXPECT_TRUE(enabled(confirm));
    click(centre(context(), confirm));
    EXPECT_FALSE(AssignPlayersModal::is_modal_open());
    EXPECT_FALSE(is_context_shown(context()));

    // Reviewing with enough players: "Keep players" has the focus.
    AssignPlayersModal::open();
    host->frames(2);
    EXPECT_TRUE(enabled(keep));
    EXPECT_EQ(focused(context()), keep);
}

TEST_F(AssignPlayers, BackMovesToKeepPlayersThenClosesButNotWhileInputIsBlocked) {
    players::set_player_count_range(1, 4);
    // Commits the keyboard as player 1 up front. The review part below needs an assigned player
    // for "Keep players" to be enabled, and the last checks compare with this assignment.
    playerassignment::start();
    playerassignment::add_keyboard_player();
    playerassignment::commit_player_assignment();
    const int back = menu_button(GameInput::BACK_MENU);

    // While too few devices have joined, Back does nothing.
    playerassignment::start();
    AssignPlayersModal::open();
    host->frames(2);
    // Nobody has joined the new assignment and the minimum is one, so input is blocked. Without
    // this condition the Back press below would prove nothing.
    ASSERT_TRUE(playerassignment::is_blocking_input());
    controller_press(back);
    host->frames(2);
    EXPECT_TRUE(AssignPlayersModal::is_modal_open());
    EXPECT_TRUE(playerassignment::is_active());
    // Abandons the second assignment without committing it; the keyboard player committed at the
    // start stays in place.
    playerassignment::stop();

    // Reviewing: Back elsewhere focuses "Keep players", Back on it closes
    // without changes.
    AssignPlayersModal::open();
    host->frames(2);
    // With enough players the modal opens with "Keep players" focused, so the focus is moved away
    // to try the first of the two Back steps.
    in(context(), [&] { modal()->get_retry_button()->focus(); });
    host->frame();
    controller_press(back);
    EXPECT_EQ(focused(context()), modal()->get_keep_players_button());
    EXPECT_TRUE(AssignPlayersModal::is_modal_open());
    controller_press(back);
    EXPECT_FALSE(AssignPlayersModal::is_modal_open());
    // The false asks for the committed assignment; true would ask for the one in progress.
    EXPECT_TRUE(players::get_player_is_assigned(0, false));
    EXPECT_EQ(players::get_player_input_device(0, false), InputDevice::Keyboard);
}

// Returns the angle of the first 2D rotation, in degrees as the test uses it. An icon with no
// transform, or with one that holds no rotation, counts as 0.
float rotation_of(Svg* icon) {
    const auto transform = icon->get_existing_transform();
    if (!transform) return 0.0f;
    for (const auto& primitive : transform->GetPrimitives()) {
        if (const auto* r = std::get_if<Rml::Transforms::Rotate2D>(&primitive.primitive)) return r->angle.number;
    }
    return 0.0f;
}

// The counterpart for the pulse: returns the horizontal scale, or 1 when the icon has no transform
// or no scale in it.
float scale_of(Svg* icon) {
    const auto transform = icon->get_existing_transform();
    if (!transform) return 1.0f;
    for (const auto& primitive : transform->GetPrimitives()) {
        if (const auto* s = std::get_if<Rml::Transforms::Scale2D>(&primitive.primitive)) return s->x;
    }
    return 1.0f;
}

// Two controllers and the keyboard take their places through the real pump.
TEST_F(AssignPlayers, TwoControllersAndTheKeyboardJoinAndConfirmCommitsThem) {
    players::set_player_count_range(1, 4);
    // The order of attaching does not give the places; the order of the presses below does.
    const Pad first = attach_pad("First Pad");
    const Pad second = attach_pad("Second Pad");
    ASSERT_NE(zarnetinput::get_controller_from_joystick_id(first.instance), nullptr);
    ASSERT_NE(zarnetinput::get_controller_from_joystick_id(second.instance), nullptr);
    playerassignment::start();
    AssignPlayersModal::open();
    host->frames(2);

    // The waiting card spins, half a turn a second.
    ASSERT_EQ(cards()[0]->get_icon_kind(), PlayerCard::Assigning);
    EXPECT_EQ(cards()[1]->get_icon_kind(), PlayerCard::Waiting);
    const float angle = rotation_of(cards()[0]->get_device_icon());
    host->advance_time_us(500'000);
    host->frame();
    // Half a turn a second is 180 degrees, so 0.5 s gives 90. Adding 360 before fmod covers a
    // wrap: from 350 to 80 the difference is -270, which becomes 90.
    EXPECT_NEAR(std::fmod(rotation_of(cards()[0]->get_device_icon()) - angle + 360.0f, 360.0f), 90.0f, 0.5f);

    pad_press(first, SDL_CONTROLLER_BUTTON_A);
    // Joins with another button than the first pad, so taking a place is not tied to A.
    pad_press(second, SDL_CONTROLLER_BUTTON_B);
    host->frames(2);
    EXPECT_EQ(cards()[0]->get_icon_kind(), PlayerCard::Controller);
    EXPECT_EQ(cards()[1]->get_icon_kind(), PlayerCard::Controller);
    EXPECT_EQ(cards()[2]->get_icon_kind(), PlayerCard::Assigning);
    EXPECT_EQ(rotation_of(cards()[0]->get_device_icon()), 0.0f);

    // A press pulses its card: 115 % at once, back to 100 % within a quarter second.
    host->advance_time_us(1'000'000);
    host->frame();
    EXPECT_FLOAT_EQ(scale_of(cards()[1]->get_device_icon()), 1.0f);
    pad_press(second, SDL_CONTROLLER_BUTTON_A);
    host->advance_time_us(50'000);
    host->frame();
    // After 50 ms of the 250 ms pulse a fifth has passed, so 80 % of the extra 15 % is left: 1 +
    // 0.15 * 0.8 = 1.12.
    EXPECT_NEAR(scale_of(cards()[1]->get_device_icon()), 1.0f + 0.15f * 0.8f, 1e-4);
    EXPECT_FLOAT_EQ(scale_of(cards()[0]->get_device_icon()), 1.0f);
    // Together with the 50 ms before, this makes 300 ms, which is past the end of the pulse.
    host->advance_time_us(250'000);
    host->frame();
    EXPECT_FLOAT_EQ(scale_of(cards()[1]->get_device_icon()), 1.0f);

    // No add-keyboard pill before the keyboard joins; after it, on the waiting card.
    EXPECT_EQ(cards()[2]->get_add_multiplayer_pill(), nullptr);
    key(SDLK_SPACE);
    host->frames(2);
    EXPECT_EQ(cards()[2]->get_icon_kind(), PlayerCard::Keyboard);
    ASSERT_NE(cards()[3]->get_add_multiplayer_pill(), nullptr);
    EXPECT_EQ(cards()[3]->get_add_multiplayer_pill()->get_id(), "AddMultiplayerPill");

    // Lets the pulse from the keyboard's joining end before the picture is taken. The icons move
    // with the host's clock, so changing a time step above can change what the golden shows.
    host->advance_time_us(300'000);
    host->frame();
    const auto assigning =
        zrml_testing::CompareWithGolden(host->read_target(), (data / "goldens" / "assign_players_assigning.png").string());
    EXPECT_TRUE(assigning.ok) << assigning.message;

    // Confirm commits what joined, in order.
    click(centre(context(), modal()->get_confirm_button()));
    EXPECT_FALSE(AssignPlayersModal::is_modal_open());
    ASSERT_EQ(players::get_number_of_assigned_players(), 3u);
    // Compares with the controller that the input layer holds for each pad, so the pads must be in
    // the order in which they pressed and not swapped.
    EXPECT_EQ(players::get_player(0, false).game_controller.load(),
              zarnetinput::get_controller_from_joystick_id(first.instance));
    EXPECT_EQ(players::get_player(1, false).game_controller.load(),
              zarnetinput::get_controller_from_joystick_id(second.instance));
    EXPECT_EQ(players::get_player_input_device(2, false), InputDevice::Keyboard);
    EXPECT_FALSE(players::get_player_is_assigned(3, false));

    // Reviewing them.
    AssignPlayersModal::open();
    host->frames(3);
    // The fourth place is still free, but the pill belongs to an assignment in progress and is
    // gone when reviewing.
    EXPECT_EQ(cards()[3]->get_add_multiplayer_pill(), nullptr);
    const auto reviewing =
        zrml_testing::CompareWithGolden(host->read_target(), (data / "goldens" / "assign_players_reviewing.png").string());
    EXPECT_TRUE(reviewing.ok) << reviewing.message;
}

TEST_F(AssignPlayers, TheAddKeyboardPillAddsAKeyboardPlayerAndLeavesWhenTheSlotIsFilled) {
    players::set_player_count_range(1, 4);
    playerassignment::start();
    AssignPlayersModal::open();
    host->frames(2);
    // The keyboard takes the first place with an ordinary key, which puts the pill on the second
    // card.
    key(SDLK_SPACE);
    host->frames(2);
    PillButton* pill = cards()[1]->get_add_multiplayer_pill();
    ASSERT_NE(pill, nullptr);
    click(centre(context(), pill));
    host->frames(2);
    // The keyboard already has player 1, yet the pill gives it the second place too: one keyboard
    // can stand for several players. The pill then moves on to the third card.
    EXPECT_EQ(cards()[1]->get_icon_kind(), PlayerCard::Keyboard);
    EXPECT_EQ(cards()[1]->get_add_multiplayer_pill(), nullptr);
    EXPECT_NE(cards()[2]->get_add_multiplayer_pill(), nullptr);
    // Asked with true because nothing has been committed yet; the new player exists only in the
    // assignment in progress.
    EXPECT_EQ(players::get_player_input_device(1, true), InputDevice::Keyboard);
}

}  // namespace

namespace {

// The large card of the controls page.
TEST_F(Menus, AControlsPageCardOffersTheDeviceProfilesOnlyForAnAssignedPlayer) {
    players::set_player_count_range(1, 4);
    // Commits exactly one player, so of the two cards built below card 0 has a player and card 1
    // has none.
    playerassignment::start();
    playerassignment::add_keyboard_player();
    playerassignment::commit_player_assignment();
    // Added before the cards are created, so that the profile is there when their option lists are
    // filled.
    const int custom = profiles::add_input_profile("custom_kb", "My Keys", InputDevice::Keyboard, true);
    const ContextId id = create_context();
    std::vector<std::string> log;
    PlayerCard* cards[2] = {};
    in(id, [&] {
        for (int i = 0; i < 2; i++) {
            cards[i] = id.create_element<PlayerCard>(id.get_root_element(), i, false);
            cards[i]->edit_profile_callback = [&](int player) { log.push_back("edit " + std::to_string(player)); };
        }
    });
    show_context(id, "");
    host->frames(2);

    in(id, [&] {
        EXPECT_EQ(cards[0]->get_icon_kind(), PlayerCard::Keyboard);
        EXPECT_TRUE(cards[0]->get_profile_select()->is_enabled());
        EXPECT_TRUE(cards[0]->get_edit_profile_button()->is_enabled());
        std::vector<std::string> options;
        for (Element* option : cards[0]->get_profile_select()->get_option_elements()) {
            // The option's text sits in its first child, not in the option element itself.
            options.push_back(option->get_children().at(0)->get_rml_element()->GetInnerRML());
        }
        // The player's own profile comes first, then the single-player one, then custom ones.
        // Player index 0 is shown as "Player 1".
        EXPECT_THAT(options, ::testing::ElementsAre("Keyboard (Player 1)", profiles::keyboard_sp_profile_name, "My Keys"));
        EXPECT_EQ(profiles::get_input_profile_name(custom), "My Keys");

        EXPECT_EQ(cards[1]->get_icon_kind(), PlayerCard::None);
        EXPECT_FALSE(cards[1]->get_profile_select()->is_enabled());
        EXPECT_FALSE(cards[1]->get_edit_profile_button()->is_enabled());
        // The flag is acted on when the card updates, so an update is queued and a frame has to
        // run before the focus is checked.
        cards[0]->focus_edit_on_update = true;
        cards[0]->queue_update();
    });
    host->frame();
    EXPECT_EQ(focused(id), cards[0]->get_edit_profile_button());
    // Return presses the focused edit button, and the callback receives the card's player index,
    // hence "edit 0" for the first card.
    key(SDLK_RETURN);
    EXPECT_THAT(log, ::testing::ElementsAre("edit 0"));
}

}  // namespace
