#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "input_fixture.hpp"

// Last: Xlib's macros, which it brings, clash with names of ours.
#include <SDL_syswm.h>

using namespace zarnetinput;
using zarnetinput_test::InputTest;
using zarnetinput_test::VirtualPad;

namespace {

class EventPump : public InputTest {};

TEST_F(EventPump, HotPlugPrintsRegistersAndAssigns) {
    VirtualPad& pad = plug(45, 7, "Hot Pad");
    SDL_GameController* controller = pad.open();
    const std::string expected = "Controller added: " + std::to_string(pad.device_index) + "\n" +
                                 "  Instance ID: " + std::to_string(pad.instance_id) + "\n" +
                                 "  Path: (null)\n"
                                 "Auto-assigned controller to player 1\n";
    EXPECT_EQ(last_output, expected);
    EXPECT_EQ(get_controller_from_joystick_id(pad.instance_id), controller);

    // A model without a registration gets a profile keyed by its identity text.
    ControllerGUID guid = profiles::get_guid_from_sdl_controller(controller);
    int profile = profiles::get_input_profile_by_key(profiles::get_string_from_controller_guid(guid));
    ASSERT_GE(profile, 0);
    EXPECT_EQ(profiles::get_input_profile_name(profile), "Controller");
    EXPECT_EQ(profiles::get_input_binding(profile, GameInput::C_UP, 1), (InputField{3, 8}));
    EXPECT_EQ(profiles::get_controller_profile_index_from_sdl_controller(controller), profile);
    EXPECT_EQ(profiles::get_input_profile_for_player(0, InputDevice::Controller), profile);
    EXPECT_EQ(players::get_player(0, false).game_controller.load(), controller);

    // The same model again: no new profile.
    int count = profiles::get_input_profile_count();
    VirtualPad& twin = plug(45, 7, "Hot Pad");
    EXPECT_EQ(profiles::get_input_profile_count(), count);
    EXPECT_NE(last_output.find("Auto-assigned controller to player 2\n"), std::string::npos);

    const SDL_JoystickID id = pad.instance_id;
    unplug(pad);
    EXPECT_EQ(last_output, "Controller removed: " + std::to_string(id) + "\n");
    EXPECT_EQ(get_controller_from_joystick_id(id), nullptr);
    EXPECT_EQ(players::get_player(0, false).game_controller.load(), nullptr);
    EXPECT_EQ(players::get_number_of_assigned_players(), 2u);  // the slot stays, empty

    // The next pad refills the empty slot.
    plug(46, 8, "Other Pad");
    EXPECT_NE(last_output.find("Auto-assigned controller to player 1\n"), std::string::npos);
    EXPECT_EQ(players::get_player(1, false).game_controller.load(), twin.open());
}

TEST_F(EventPump, AutomaticAssignmentStopsAtTheMaximumAndSkipsKeyboardSlots) {
    playerassignment::start();
    playerassignment::add_keyboard_player();
    playerassignment::commit_player_assignment();
    players::set_max_number_of_players(3);
    plug(1, 1, "P1");
    EXPECT_NE(last_output.find("Auto-assigned controller to player 2\n"), std::string::npos);
    plug(2, 2, "P2");
    EXPECT_NE(last_output.find("Auto-assigned controller to player 3\n"), std::string::npos);
    plug(3, 3, "P3");
    EXPECT_EQ(last_output.find("Auto-assigned"), std::string::npos);
    EXPECT_EQ(players::get_number_of_assigned_players(), 3u);
    EXPECT_EQ(players::get_player_input_device(0, false), InputDevice::Keyboard);
    EXPECT_EQ(players::get_player_input_device(5, false), InputDevice::COUNT);
}

TEST_F(EventPump, SinglePlayerModeDefersNewModels) {
    players::set_single_player_mode(true);
    VirtualPad& pad = plug(77, 1, "Deferred Pad");
    EXPECT_EQ(last_output.find("Auto-assigned"), std::string::npos);
    EXPECT_EQ(profiles::get_controller_count(), 0);
    int before = profiles::get_input_profile_count();

    players::set_single_player_mode(false);
    EXPECT_EQ(profiles::get_controller_count(), 1);
    EXPECT_EQ(profiles::get_input_profile_count(), before + 1);
    EXPECT_GE(profiles::get_controller_profile_index_from_sdl_controller(pad.open()), 0);
}

// The input SDL still holds once the pump stopped at a quit goes to the UI
// as the program quits, a second quit request among it doing nothing.
TEST_F(EventPump, WhatFollowsAQuitInSdlsQueueReachesTheUiAsTheProgramQuits) {
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    SDL_PushEvent(&quit);
    push_key(SDL_SCANCODE_A);
    SDL_PushEvent(&quit);
    push_key(SDL_SCANCODE_B);
    pump();
    EXPECT_EQ(host.queued_of_type(SDL_KEYDOWN), 0u);
    EXPECT_GE(handle_events_at_quit(), 3u);
    EXPECT_EQ(host.queued_of_type(SDL_KEYDOWN), 2u);
    EXPECT_EQ(host.quit_calls, 1);
    EXPECT_EQ(handle_events_at_quit(), 0u);
}

TEST_F(EventPump, QuitBeforeAndAfterTheGameStarted) {
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    SDL_PushEvent(&quit);
    push_key(SDL_SCANCODE_A);
    pump();
    EXPECT_EQ(host.quit_calls, 1);
    EXPECT_EQ(host.queued_of_type(SDL_KEYDOWN), 0u);  // the pump stopped after the quit
    pump();  // and takes nothing afterwards
    EXPECT_EQ(host.queued_of_type(SDL_KEYDOWN), 0u);

    reset_all();
    host.game_started = true;
    SDL_PushEvent(&quit);
    push_key(SDL_SCANCODE_A);
    pump();
    EXPECT_EQ(host.quit_prompts, 1);
    EXPECT_EQ(host.mouse_activations, 1);
    EXPECT_EQ(host.queued_of_type(SDL_KEYDOWN), 1u);
    EXPECT_EQ(host.game_started_hooks, 1);
    pump();
    EXPECT_EQ(host.game_started_hooks, 1);
}

struct KeyCase {
    const char* what;
    SDL_Scancode scancode;
    uint16_t mods;
    bool repeat;
    bool ui_captures;
    int toggles;
    size_t forwarded;
};

TEST_F(EventPump, FullScreenKeysAndRepeats) {
    const KeyCase cases[] = {
        {"Alt+Return", SDL_SCANCODE_RETURN, KMOD_LALT, false, false, 1, 0},
        {"right Alt+Return", SDL_SCANCODE_RETURN, KMOD_RALT, false, true, 1, 0},
        {"F11", SDL_SCANCODE_F11, 0, false, false, 1, 1},
        {"F11 in a menu", SDL_SCANCODE_F11, 0, false, true, 1, 1},
        // A held key toggles once, at its press; the menu still gets its repeats.
        {"F11 repeat in a menu", SDL_SCANCODE_F11, 0, true, true, 0, 1},
        {"F11 repeat in game", SDL_SCANCODE_F11, 0, true, false, 0, 0},
        {"Alt+Return repeat in a menu", SDL_SCANCODE_RETURN, KMOD_LALT, true, true, 0, 0},
        {"Alt+Return repeat in game", SDL_SCANCODE_RETURN, KMOD_LALT, true, false, 0, 0},
        {"plain Return", SDL_SCANCODE_RETURN, 0, false, false, 0, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        host.queued.clear();
        host.fullscreen_toggles = 0;
        host.capturing = c.ui_captures;
        push_key(c.scancode, c.mods, c.repeat);
        pump();
        EXPECT_EQ(host.fullscreen_toggles, c.toggles);
        EXPECT_EQ(host.queued_of_type(SDL_KEYDOWN), c.forwarded);
    }
}

// F11 and Alt+Return toggle on a fresh press as the UI's record of what is
// down has it, not on SDL's repeat flag: a press SDL reports of a key held
// since before (the window had no focus, a box covered it) toggles nothing.
TEST_F(EventPump, FullScreenKeysToggleOnlyOnAFreshPressByTheUisRecord) {
    host.held_down_since_before = true;
    push_key(SDL_SCANCODE_F11);
    push_key(SDL_SCANCODE_RETURN, KMOD_LALT);
    pump();
    EXPECT_EQ(host.fullscreen_toggles, 0);
    host.held_down_since_before = false;
    push_key(SDL_SCANCODE_F11);
    pump();
    EXPECT_EQ(host.fullscreen_toggles, 1);
}

// Keys typed at the window while an error box covered it act on nothing
// once the box is gone: no full-screen toggle, no binding scanned. The UI
// still gets them, and its queue drops their presses.
TEST_F(EventPump, KeysPressedWhileAnErrorBoxCoversTheWindowToggleAndBindNothing) {
    const int kb = profiles::get_sp_keyboard_profile_index();
    const InputField before = profiles::get_input_binding(kb, GameInput::B, 1);
    host.covered = true;
    host.capturing = true;
    push_key(SDL_SCANCODE_F11);
    push_key(SDL_SCANCODE_RETURN, KMOD_LALT);
    pump();
    EXPECT_EQ(host.fullscreen_toggles, 0);
    EXPECT_EQ(host.queued_of_type(SDL_KEYDOWN), 2u);
    binding::start_scanning(0, GameInput::B, 1, InputDevice::Keyboard);
    push_key(SDL_SCANCODE_G);
    pump();
    EXPECT_TRUE(binding::is_binding());
    EXPECT_EQ(profiles::get_input_binding(kb, GameInput::B, 1), before);
    host.covered = false;
    push_key(SDL_SCANCODE_G);
    pump();
    EXPECT_FALSE(binding::is_binding());
    EXPECT_EQ(profiles::get_input_binding(kb, GameInput::B, 1), (InputField{1, SDL_SCANCODE_G}));
    push_key(SDL_SCANCODE_F11);
    pump();
    EXPECT_EQ(host.fullscreen_toggles, 1);
}

TEST_F(EventPump, KeyboardScan) {
    const int kb = profiles::get_sp_keyboard_profile_index();
    binding::start_scanning(0, GameInput::B, 1, InputDevice::Keyboard);
    EXPECT_TRUE(all_input_disabled());
    push_key(SDL_SCANCODE_F11);
    push_key(SDL_SCANCODE_G);  // after the scan ended, still withheld until the pump ends
    pump();
    EXPECT_EQ(host.fullscreen_toggles, 1);
    EXPECT_EQ(profiles::get_input_binding(kb, GameInput::B, 1), (InputField{1, SDL_SCANCODE_F11}));
    EXPECT_FALSE(binding::is_binding());
    EXPECT_EQ(host.queued_of_type(SDL_KEYDOWN), 0u);
    EXPECT_FALSE(binding::should_skip_events());

    binding::start_scanning(0, GameInput::B, 0, InputDevice::Keyboard);
    push_key(SDL_SCANCODE_ESCAPE);
    pump();
    EXPECT_FALSE(binding::is_binding());
    EXPECT_EQ(profiles::get_input_binding(kb, GameInput::B, 0), (InputField{1, 225}));

    // A key during a controller scan does nothing and is not forwarded.
    binding::start_scanning(0, GameInput::B, 0, InputDevice::Controller);
    push_key(SDL_SCANCODE_H);
    pump();
    EXPECT_TRUE(binding::is_binding());
    EXPECT_EQ(host.queued_of_type(SDL_KEYDOWN), 0u);
}

// What the UI is not handed goes to its queue's record as withheld: the
// press a scan takes, input held back while all input is disabled, and the
// Return of Alt+Return. A scan takes only a fresh press: the repeats of the
// Return that started it bind nothing.
TEST_F(EventPump, AScanTakesOnlyAFreshPressAndWhatTheUiIsNotHandedIsWithheld) {
    const int kb = profiles::get_sp_keyboard_profile_index();
    const InputField before = profiles::get_input_binding(kb, GameInput::B, 0);
    host.capturing = true;
    binding::start_scanning(0, GameInput::B, 0, InputDevice::Keyboard);
    push_key(SDL_SCANCODE_RETURN, 0, true);
    push_key(SDL_SCANCODE_RETURN, 0, true);
    push_key_up(SDL_SCANCODE_RETURN);
    pump();
    EXPECT_TRUE(binding::is_binding());
    EXPECT_EQ(profiles::get_input_binding(kb, GameInput::B, 0), before);
    EXPECT_EQ(host.withheld_of_type(SDL_KEYDOWN), 2u);
    EXPECT_EQ(host.withheld_of_type(SDL_KEYUP), 1u);
    push_key(SDL_SCANCODE_G);
    pump();
    EXPECT_FALSE(binding::is_binding());
    EXPECT_EQ(profiles::get_input_binding(kb, GameInput::B, 0), (InputField{1, SDL_SCANCODE_G}));
    EXPECT_EQ(host.withheld_of_type(SDL_KEYDOWN), 3u);
    EXPECT_EQ(host.queued.size(), 0u);

    push_key(SDL_SCANCODE_RETURN, KMOD_LALT);
    pump();
    EXPECT_EQ(host.withheld_of_type(SDL_KEYDOWN), 4u);
    EXPECT_EQ(host.queued_of_type(SDL_KEYDOWN), 0u);
    push_key(SDL_SCANCODE_RETURN);
    pump();
    EXPECT_EQ(host.queued_of_type(SDL_KEYDOWN), 1u);

    // A pad's press a controller scan takes.
    players::set_single_player_mode(true);
    VirtualPad& pad = plug();
    binding::start_scanning(0, GameInput::A, 0, InputDevice::Controller);
    pad.set_button(SDL_CONTROLLER_BUTTON_B, true);
    pump();
    EXPECT_FALSE(binding::is_binding());
    EXPECT_EQ(host.withheld_of_type(SDL_CONTROLLERBUTTONDOWN), 1u);
    EXPECT_EQ(host.queued_of_type(SDL_CONTROLLERBUTTONDOWN), 0u);
}

TEST_F(EventPump, ControllerScanForAMenuInputRefusesSticksAndDpad) {
    players::set_single_player_mode(true);
    VirtualPad& pad = plug();
    const int ct = profiles::get_sp_controller_profile_index();
    binding::start_scanning(0, GameInput::ACCEPT_MENU, 0, InputDevice::Controller);

    pad.set_axis(SDL_CONTROLLER_AXIS_LEFTX, 32767);
    pump();
    pad.set_button(SDL_CONTROLLER_BUTTON_DPAD_UP, true);
    pump();
    EXPECT_TRUE(binding::is_binding());
    EXPECT_EQ(profiles::get_input_binding(ct, GameInput::ACCEPT_MENU, 0), (InputField{3, 0}));

    pad.set_button(SDL_CONTROLLER_BUTTON_B, true);
    pump();
    EXPECT_FALSE(binding::is_binding());
    EXPECT_EQ(profiles::get_input_binding(ct, GameInput::ACCEPT_MENU, 0), (InputField{3, 1}));
    EXPECT_EQ(host.queued_of_type(SDL_CONTROLLERBUTTONDOWN), 0u);
    EXPECT_EQ(host.queued_of_type(SDL_CONTROLLERAXISMOTION), 0u);

    // Releases still reach the UI, whatever the flags say.
    pad.set_button(SDL_CONTROLLER_BUTTON_B, false);
    pump();
    EXPECT_EQ(host.queued_of_type(SDL_CONTROLLERBUTTONUP), 1u);
}

// The UI follows the window through its events: a minimise it missed would
// let presses made at the minimised window through, a restore it missed
// would drop every press after it.
TEST_F(EventPump, WindowEventsReachTheUiWhateverTheDisabledFlagsSay) {
    struct Case {
        const char* what;
        std::function<void()> disable;
    };
    const Case cases[] = {
        {"a scan running", [] { binding::start_scanning(0, GameInput::B, 0, InputDevice::Keyboard); }},
        {"the rest of the pump after a scan ended",
         [] {
             binding::start_scanning(0, GameInput::B, 0, InputDevice::Keyboard);
             push_key(SDL_SCANCODE_G);
         }},
        {"player assignment blocking", [] { playerassignment::start(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        host.queued.clear();
        c.disable();
        for (SDL_WindowEventID what : {SDL_WINDOWEVENT_MINIMIZED, SDL_WINDOWEVENT_RESTORED}) {
            SDL_Event window{};
            window.type = SDL_WINDOWEVENT;
            window.window.event = Uint8(what);
            SDL_PushEvent(&window);
        }
        push_key(SDL_SCANCODE_H);
        pump();
        EXPECT_EQ(host.queued_of_type(SDL_WINDOWEVENT), 2u);
        EXPECT_EQ(host.queued_of_type(SDL_KEYDOWN), 0u);  // the flags still hold the rest back
        binding::stop_scanning();
        binding::stop_skipping_events();
        playerassignment::stop();
    }
}

// The window system's own events (the port asks SDL for them) go to the
// port, in order, and reach neither the UI nor its record, with input enabled
// or held back; what comes after them still does.
TEST_F(EventPump, TheWindowSystemsOwnEventsReachNeitherTheUiNorItsRecord) {
    SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
    for (const bool scanning : {false, true}) {
        SCOPED_TRACE(scanning ? "a scan running" : "input enabled");
        host.queued.clear();
        host.withheld.clear();
        host.window_system.clear();
        if (scanning) binding::start_scanning(0, GameInput::B, 0, InputDevice::Controller);
        SDL_SysWMmsg message{};
        SDL_VERSION(&message.version);
        SDL_Event event{};
        event.type = SDL_SYSWMEVENT;
        event.syswm.msg = &message;
        ASSERT_EQ(SDL_PushEvent(&event), 1);
        push_key(SDL_SCANCODE_H);
        pump();
        EXPECT_EQ(host.queued_of_type(SDL_SYSWMEVENT) + host.withheld_of_type(SDL_SYSWMEVENT), 0u);
        EXPECT_EQ(host.of_type(host.window_system, SDL_SYSWMEVENT), 1u);
        EXPECT_EQ(host.queued_of_type(SDL_KEYDOWN) + host.withheld_of_type(SDL_KEYDOWN), 1u);
        binding::stop_scanning();
        binding::stop_skipping_events();
    }
    SDL_EventState(SDL_SYSWMEVENT, SDL_DISABLE);
}

TEST_F(EventPump, ControllerScanOfATriggerAndCancelByToggleMenu) {
    players::set_single_player_mode(true);
    VirtualPad& pad = plug();
    const int ct = profiles::get_sp_controller_profile_index();
    binding::start_scanning(0, GameInput::A, 1, InputDevice::Controller);
    pad.set_axis(SDL_CONTROLLER_AXIS_TRIGGERLEFT, 10000);  // SDL maps this to about 0.65
    pump();
    EXPECT_FALSE(binding::is_binding());
    EXPECT_EQ(profiles::get_input_binding(ct, GameInput::A, 1), (InputField{4, 5}));
    ASSERT_EQ(host.queued_of_type(SDL_USEREVENT), 1u);
    for (const auto& e : host.queued) {
        if (e.type == SDL_USEREVENT) {
            EXPECT_EQ(e.user.code, SDL_CONTROLLER_AXIS_TRIGGERLEFT);
            EXPECT_EQ(e.user.data1, nullptr);
        }
    }
    pad.set_axis(SDL_CONTROLLER_AXIS_TRIGGERLEFT, -32768);
    pump();

    // A push of the stick up stores the negative direction.
    binding::start_scanning(0, GameInput::Z, 0, InputDevice::Controller);
    pad.set_axis(SDL_CONTROLLER_AXIS_RIGHTY, -30000);
    pump();
    EXPECT_EQ(profiles::get_input_binding(ct, GameInput::Z, 0), (InputField{4, -4}));

    // The profile's Toggle Menu button (Back) cancels without storing.
    binding::start_scanning(0, GameInput::B, 0, InputDevice::Controller);
    pad.set_button(SDL_CONTROLLER_BUTTON_BACK, true);
    pump();
    EXPECT_FALSE(binding::is_binding());
    EXPECT_EQ(profiles::get_input_binding(ct, GameInput::B, 0), (InputField{3, 2}));
}

TEST_F(EventPump, MultiplayerScanListensOnlyToThePlayersOwnPad) {
    VirtualPad& first = plug(1, 1, "First");
    VirtualPad& second = plug(2, 2, "Second");
    const int second_profile = profiles::get_input_profile_for_player(1, InputDevice::Controller);
    ASSERT_GE(second_profile, 0);
    binding::start_scanning(1, GameInput::L, 0, InputDevice::Controller);
    EXPECT_FALSE(binding::is_controller_being_bound(first.instance_id));
    EXPECT_TRUE(binding::is_controller_being_bound(second.instance_id));

    host.queued.clear();
    ASSERT_NO_FATAL_FAILURE(set_and_pump(first, SDL_CONTROLLER_BUTTON_Y, true));
    EXPECT_TRUE(binding::is_binding());
    EXPECT_EQ(host.queued_of_type(SDL_CONTROLLERBUTTONDOWN), 0u);  // a running scan blocks forwarding

    ASSERT_NO_FATAL_FAILURE(set_and_pump(second, SDL_CONTROLLER_BUTTON_X, true));
    EXPECT_FALSE(binding::is_binding());
    EXPECT_EQ(profiles::get_input_binding(second_profile, GameInput::L, 0), (InputField{3, 2}));
}

TEST_F(EventPump, MouseMotionWheelAndDrops) {
    SDL_Event motion{};
    motion.type = SDL_MOUSEMOTION;
    motion.motion.xrel = 3;
    motion.motion.yrel = -2;
    SDL_PushEvent(&motion);
    SDL_Event wheel{};
    wheel.type = SDL_MOUSEWHEEL;
    wheel.wheel.y = 2;
    wheel.wheel.direction = SDL_MOUSEWHEEL_FLIPPED;
    SDL_PushEvent(&wheel);
    pump();
    float dx, dy;
    int steps;
    take_raw_mouse_motion(&dx, &dy, &steps);
    EXPECT_EQ(dx, 3.0f);
    EXPECT_EQ(dy, -2.0f);
    EXPECT_EQ(steps, -2);
    take_raw_mouse_motion(&dx, &dy, &steps);
    EXPECT_EQ(dx, 0.0f);
    EXPECT_EQ(steps, 0);
    EXPECT_EQ(host.queued_of_type(SDL_MOUSEMOTION), 1u);

    // Not counted while the UI captures input.
    host.capturing = true;
    SDL_PushEvent(&motion);
    SDL_PushEvent(&wheel);
    pump();
    take_raw_mouse_motion(&dx, &dy, &steps);
    EXPECT_EQ(dx, 0.0f);
    EXPECT_EQ(steps, 0);

    SDL_Event drop{};
    drop.type = SDL_DROPBEGIN;
    SDL_PushEvent(&drop);
    for (const char* path : {"/tmp/a.zip", "/tmp/b c.zip"}) {
        drop = {};
        drop.type = SDL_DROPFILE;
        drop.drop.file = SDL_strdup(path);
        SDL_PushEvent(&drop);
    }
    drop = {};
    drop.type = SDL_DROPCOMPLETE;
    SDL_PushEvent(&drop);
    pump();
    ASSERT_EQ(host.drops.size(), 1u);
    EXPECT_EQ(host.drops[0], (std::vector<std::filesystem::path>{"/tmp/a.zip", "/tmp/b c.zip"}));
}

TEST_F(EventPump, InteractiveAssignment) {
    VirtualPad& x = plug(1, 1, "X");
    VirtualPad& y = plug(2, 2, "Y");
    players::set_min_number_of_players(1);
    playerassignment::start();
    EXPECT_TRUE(playerassignment::is_blocking_input());
    EXPECT_TRUE(playerassignment::is_player_currently_assigning(0));

    host.queued.clear();
    ASSERT_NO_FATAL_FAILURE(set_and_pump(x, SDL_CONTROLLER_BUTTON_A, true));
    EXPECT_EQ(host.queued_of_type(SDL_CONTROLLERBUTTONDOWN), 0u);  // blocked until enough players joined
    EXPECT_FALSE(playerassignment::is_blocking_input());
    host.now += 5;
    push_key(SDL_SCANCODE_UP);  // arrows never add the keyboard
    pump();
    EXPECT_FALSE(playerassignment::was_keyboard_assigned());
    push_key(SDL_SCANCODE_K);
    pump();
    ASSERT_NO_FATAL_FAILURE(set_and_pump(y, SDL_CONTROLLER_BUTTON_B, true));
    host.now += 100;
    ASSERT_NO_FATAL_FAILURE(set_and_pump(x, SDL_CONTROLLER_BUTTON_A, false));
    ASSERT_NO_FATAL_FAILURE(set_and_pump(x, SDL_CONTROLLER_BUTTON_A, true));  // a second press only refreshes X's slot

    EXPECT_EQ(players::get_player(0, true).game_controller.load(), x.open());
    EXPECT_EQ(players::get_player_input_device(1, true), InputDevice::Keyboard);
    EXPECT_EQ(players::get_player(2, true).game_controller.load(), y.open());
    EXPECT_EQ(playerassignment::get_player_time_since_last_button_press(0), 0);
    EXPECT_EQ(playerassignment::get_player_time_since_last_button_press(1), 100);
    EXPECT_EQ(playerassignment::get_player_time_since_last_button_press(3), 0);

    playerassignment::commit_player_assignment();
    // Confirming closes the modal and refreshes the controls page at once.
    EXPECT_EQ(host.modal_closes, 1);
    EXPECT_EQ(host.page_refreshes, 1);
    EXPECT_EQ(players::get_number_of_assigned_players(), 3u);
    EXPECT_EQ(profiles::get_input_profile_key(profiles::get_input_profile_for_player(1, InputDevice::Keyboard)),
              "keyboard_mp_player_1");
    EXPECT_EQ(profiles::get_input_profile_for_player(2, InputDevice::Controller),
              profiles::get_controller_profile_index_from_sdl_controller(y.open()));

    // The next event is the user's, and closes nothing.
    host.queued.clear();
    push_key(SDL_SCANCODE_K);
    pump();
    EXPECT_EQ(host.modal_closes, 1);
    EXPECT_EQ(host.page_refreshes, 1);
    EXPECT_EQ(host.queued_of_type(SDL_KEYDOWN), 1u);

    // Escape ends an assignment without touching the committed players.
    playerassignment::start();
    push_key(SDL_SCANCODE_ESCAPE);
    pump();
    EXPECT_FALSE(playerassignment::is_active());
    EXPECT_EQ(players::get_number_of_assigned_players(), 3u);
    EXPECT_EQ(host.modal_closes, 1);
}

TEST_F(EventPump, GyroThroughSensorEvents) {
    VirtualPad& pad = plug();
    auto sensor = [&](SDL_SensorType type, float a, float b, float c, uint32_t timestamp) {
        SDL_Event e{};
        e.type = SDL_CONTROLLERSENSORUPDATE;
        e.csensor.timestamp = timestamp;
        e.csensor.which = pad.instance_id;
        e.csensor.sensor = type;
        e.csensor.data[0] = a;
        e.csensor.data[1] = b;
        e.csensor.data[2] = c;
        SDL_PushEvent(&e);
    };
    // Lying flat: the accelerometer reads +1 g on Y.
    sensor(SDL_SENSOR_ACCEL, 0.0f, 9.80665f, 0.0f, 1000);
    sensor(SDL_SENSOR_GYRO, 0.5f, 0.0f, 0.0f, 1010);   // pitch: x only
    sensor(SDL_SENSOR_GYRO, 0.0f, 1.0f, 0.0f, 1020);   // yaw about the vertical axis
    pump();
    EXPECT_NEAR(get_controller_state(pad.instance_id).latest_accelerometer[1], 1.0f, 1e-6f);
    poll_inputs();
    host.gyro_sensitivity = 50.0;
    float x, y;
    get_gyro_deltas(0, &x, &y);
    EXPECT_NEAR(x, 0.5f * 57.29578f * 0.5f, 0.05f);
    EXPECT_NEAR(y, 57.29578f * 0.5f, 0.5f);

    // The next poll interval starts from zero.
    poll_inputs();
    get_gyro_deltas(0, &x, &y);
    EXPECT_EQ(x, 0.0f);
    EXPECT_EQ(y, 0.0f);
}

} // namespace
