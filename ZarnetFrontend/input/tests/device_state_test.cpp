/*
 * Checks what the input code reports about devices: analog and digital field reads, the keyboard
 * snapshot, rumble, mouse deltas and the console pad word. Tests set raw state on virtual pads or
 * on the fixture's `host`, call `poll_inputs()` where the value is latched, then read through the
 * public getters. Keyboard keys and mouse motion show up after a poll, while suppression and UI
 * capture act at the moment of the read. Single-player mode matters to most pad tests, because it
 * decides whether a read looks at the connected pads or at the one assigned to the player.
 */
#include <gtest/gtest.h>

#include "input_fixture.hpp"

using namespace zarnetinput;
using zarnetinput_test::InputTest;
using zarnetinput_test::VirtualPad;

namespace {

class DeviceState : public InputTest {
protected:
    // Plugs a pad, commits it as the only player (or keeps single-player).
    VirtualPad& plug_and_poll(uint16_t vendor = 45, uint16_t product = 7, const char* name = "Pad") {
        VirtualPad& pad = plug(vendor, product, name);
        poll_inputs();
        return pad;
    }
    // Changes the host's key array and nothing else; the getters see the change after the next
    // `poll_inputs()`.
    void hold(SDL_Scancode scancode, bool held = true) { host.keys[scancode] = held ? 1 : 0; }
};

// Values inside the zone give 0 and the rest is rescaled to start from 0 at its edge: with 25 %,
// 0.5 becomes (0.5 - 0.25) / 0.75 = 1/3. The edge itself, 0.25, still counts as inside, and full
// deflection stays exactly 1. Passing `-in` as y checks that the sign survives and that the axes
// are scaled separately.
TEST_F(DeviceState, DeadzonePerAxis) {
    host.deadzone = 25.0;
    const std::pair<float, float> cases[] = {{0.2f, 0.0f}, {0.25f, 0.0f}, {0.5f, 1.0f / 3.0f}, {-1.0f, -1.0f},
                                             {-0.5f, -1.0f / 3.0f}, {0.0f, 0.0f}, {1.0f, 1.0f}};
    for (auto [in, expected] : cases) {
        float x, y;
        apply_joystick_deadzone(in, -in, &x, &y);
        EXPECT_NEAR(x, expected, 1e-6f) << in;
        EXPECT_NEAR(y, -expected, 1e-6f) << in;
    }
}

TEST_F(DeviceState, AxisDirectionsTriggersAndButtons) {
    players::set_single_player_mode(true);
    VirtualPad& pad = plug_and_poll();
    pad.set_axis(SDL_CONTROLLER_AXIS_LEFTY, -32768);  // fully up
    pad.set_axis(SDL_CONTROLLER_AXIS_TRIGGERLEFT, 20000);
    pad.set_button(SDL_CONTROLLER_BUTTON_X, true);

    // An axis field holds the SDL axis number plus one, with the sign as direction, since axis 0
    // could carry no sign. LEFTY is axis 1, so down is +2 and up is -2; the direction not pushed
    // reads 0 rather than a negative value.
    EXPECT_EQ(get_input_analog(0, InputField{4, +2}), 0.0f);
    EXPECT_FALSE(get_input_digital(0, InputField{4, +2}));
    EXPECT_EQ(get_input_analog(0, InputField{4, -2}), 1.0f);
    EXPECT_TRUE(get_input_digital(0, InputField{4, -2}));
    // SDL maps the virtual trigger's raw range onto 0..32767.
    EXPECT_NEAR(get_input_analog(0, InputField{4, +5}), 26383.0f / 32768.0f, 1e-6f);
    EXPECT_EQ(get_input_analog(0, InputField{4, -5}), 0.0f);
    EXPECT_TRUE(get_input_digital(0, InputField{3, SDL_CONTROLLER_BUTTON_X}));
    EXPECT_EQ(get_input_analog(0, InputField{3, SDL_CONTROLLER_BUTTON_X}), 1.0f);
    EXPECT_FALSE(get_input_digital(0, InputField{3, SDL_CONTROLLER_BUTTON_A}));
    // Out-of-range ids and types without a pad reading must give "not pressed" instead of indexing
    // past SDL's tables: button 21 is one past the last, axis 7 would be SDL axis 6, also one
    // past, and axis 0 names no axis.
    for (InputField odd : {InputField{3, 21}, InputField{3, -1}, InputField{4, 7}, InputField{4, 0}, InputField{2, 0},
                           InputField{0, 0}}) {
        EXPECT_FALSE(get_input_digital(0, odd)) << odd.input_type << "/" << odd.input_id;
        EXPECT_EQ(get_input_analog(0, odd), 0.0f);
    }
    // The list forms: OR and a clamped sum.
    const InputField both[] = {{4, +5}, {3, SDL_CONTROLLER_BUTTON_X}};
    // The trigger's 0.805 plus the button's 1.0 would be 1.805, so the clamp is what gives 1.
    EXPECT_EQ(get_input_analog(0, both), 1.0f);
    const InputField none[] = {{4, +6}, {3, SDL_CONTROLLER_BUTTON_A}};
    EXPECT_FALSE(get_input_digital(0, none));
}

TEST_F(DeviceState, SinglePlayerModeReadsEveryPad) {
    players::set_single_player_mode(true);
    VirtualPad& a = plug(1, 1, "A");
    VirtualPad& b = plug(2, 2, "B");
    poll_inputs();
    a.set_axis(SDL_CONTROLLER_AXIS_LEFTX, 8192);
    b.set_axis(SDL_CONTROLLER_AXIS_LEFTX, 16384);
    b.set_button(SDL_CONTROLLER_BUTTON_START, true);
    // Player 3 has no pad of its own, yet both pads are read. The result is 0.5, the stronger
    // push, not the 0.75 that adding 0.25 and 0.5 would give.
    EXPECT_EQ(get_input_analog(3, InputField{4, +1}), 0.5f);
    EXPECT_TRUE(get_input_digital(3, InputField{3, SDL_CONTROLLER_BUTTON_START}));

    // Outside single-player mode only the player's own pad counts.
    players::set_single_player_mode(false);
    EXPECT_EQ(players::get_player(0, false).game_controller.load(), nullptr);
    pump();  // B's Start press happened before the assignment
    playerassignment::start();
    // This press is what joins pad A as player 0; the commit below then makes the assignment
    // current.
    a.set_button(SDL_CONTROLLER_BUTTON_A, true);
    pump();
    playerassignment::commit_player_assignment();
    EXPECT_EQ(get_input_analog(0, InputField{4, +1}), 0.25f);
    EXPECT_FALSE(get_input_digital(0, InputField{3, SDL_CONTROLLER_BUTTON_START}));
    EXPECT_FALSE(get_input_digital(1, InputField{3, SDL_CONTROLLER_BUTTON_START}));  // no pad in slot 1
}

TEST_F(DeviceState, KeyboardSnapshot) {
    hold(SDL_SCANCODE_W);
    EXPECT_FALSE(get_input_digital(0, InputField{1, SDL_SCANCODE_W}));  // before the first poll
    poll_inputs();
    EXPECT_TRUE(get_input_digital(7, InputField{1, SDL_SCANCODE_W}));  // any player sees the keyboard
    EXPECT_EQ(get_input_analog(0, InputField{1, SDL_SCANCODE_W}), 1.0f);
    // One below and one past the scancode range: both must read as released.
    EXPECT_FALSE(get_input_digital(0, InputField{1, -1}));
    EXPECT_FALSE(get_input_digital(0, InputField{1, SDL_NUM_SCANCODES}));

    hold(SDL_SCANCODE_RETURN);
    host.mods = KMOD_RALT;
    poll_inputs();
    EXPECT_FALSE(get_input_digital(0, InputField{1, SDL_SCANCODE_RETURN}));  // Alt+Return is never a key
    host.mods = 0;
    poll_inputs();
    EXPECT_TRUE(get_input_digital(0, InputField{1, SDL_SCANCODE_RETURN}));

    set_keyboard_suppressed(true);
    // W is still held and no poll follows the call, so suppression applies at the read and leaves
    // the snapshot alone.
    EXPECT_FALSE(get_input_digital(0, InputField{1, SDL_SCANCODE_W}));
    set_keyboard_suppressed(false);
}

// Suppression hides the right stick from bound fields but not from `get_right_analog`, which still
// returns the real position. The positive end is compared with a tolerance because 32767 / 32768
// falls just short of 1, while -32768 gives exactly -1.
TEST_F(DeviceState, RightStickSuppression) {
    players::set_single_player_mode(true);
    VirtualPad& pad = plug_and_poll();
    pad.set_axis(SDL_CONTROLLER_AXIS_RIGHTX, 32767);
    pad.set_axis(SDL_CONTROLLER_AXIS_RIGHTY, -32768);
    set_right_analog_suppressed(true);
    EXPECT_EQ(get_input_analog(0, InputField{4, +3}), 0.0f);
    float x, y;
    get_right_analog(0, &x, &y);
    EXPECT_NEAR(x, 1.0f, 1e-4f);
    EXPECT_EQ(y, -1.0f);
    set_right_analog_suppressed(false);
    EXPECT_NEAR(get_input_analog(0, InputField{4, +3}), 1.0f, 1e-4f);
}

TEST_F(DeviceState, PlayerNumbersFromModsAreRangeChecked) {
    // Single-player mode reads pads whatever the player number, so it has to be off for the number
    // to matter.
    players::set_single_player_mode(false);
    VirtualPad& pad = plug_and_poll();
    pad.set_axis(SDL_CONTROLLER_AXIS_RIGHTX, 32767);
    for (int bad : {-1, 128, 100000}) {
        // Starting from 9 shows that the getters write zeros for a bad player instead of leaving
        // the outputs untouched.
        float x = 9, y = 9;
        get_right_analog(bad, &x, &y);
        EXPECT_EQ(x, 0.0f);
        get_gyro_deltas(bad, &x, &y);
        EXPECT_EQ(y, 0.0f);
        EXPECT_FALSE(get_input_digital(bad, InputField{4, +3}));
        // Nothing to compare here: the call just has to return without touching a player slot that
        // does not exist.
        set_rumble(bad, true);
        uint16_t buttons = 1;
        EXPECT_TRUE(profiles::get_n64_input(bad, &buttons, &x, &y));
        EXPECT_EQ(buttons, 0);
    }
}

TEST_F(DeviceState, RumbleRampThroughTheVirtualMotor) {
    players::set_single_player_mode(true);
    VirtualPad& pad = plug_and_poll();
    set_rumble(0, true);
    std::vector<uint16_t> sent;
    for (int tick = 0; tick < 6; ++tick) {
        update_rumble();
        sent.push_back(pad.rumble.last_high);
    }
    EXPECT_EQ(sent.front(), 5037);
    EXPECT_EQ(sent.back(), 65535);
    EXPECT_EQ(pad.rumble.last_low, 0);
    EXPECT_LT(sent[4], 65535);  // full level first on the sixth tick

    // Switching rumble off fades the motor over later updates rather than stopping it at once. The
    // count includes the update that sends the zero, and the limit of 100 keeps a level that never
    // fades from hanging the test.
    set_rumble(0, false);
    int ticks = 0;
    do {
        update_rumble();
        ++ticks;
    } while (pad.rumble.last_high != 0 && ticks < 100);
    EXPECT_EQ(ticks, 27);

    // Half strength halves the motor value.
    host.rumble_strength = 50.0;
    set_rumble(0, true);
    for (int tick = 0; tick < 6; ++tick) {
        update_rumble();
    }
    // 65535 * 0.5 is 32767.5, cut to 32767.
    EXPECT_EQ(pad.rumble.last_high, 32767);

    // Without the option nothing is sent at all.
    host.rumble_option = false;
    // The motor is at full level here, so a fade would be due; the unchanged call count shows that
    // the option blocks even that.
    int calls = pad.rumble.calls;
    set_rumble(0, false);
    update_rumble();
    EXPECT_EQ(pad.rumble.calls, calls);
}

// After SDL reports -1 the second update makes no call, although rumble is still requested.
TEST_F(DeviceState, AFailedRumbleStopsFurtherCalls) {
    players::set_single_player_mode(true);
    VirtualPad& pad = plug_and_poll();
    pad.rumble.result = -1;
    set_rumble(0, true);
    update_rumble();
    update_rumble();
    EXPECT_EQ(pad.rumble.calls, 1);
}

TEST_F(DeviceState, MouseDeltasAreLatchedPerPoll) {
    host.mouse_sensitivity = 200.0;
    add_mouse_deltas(2.0f, -1.0f);
    add_mouse_deltas(1.0f, 0.0f);
    float x, y;
    get_mouse_deltas(&x, &y);
    EXPECT_EQ(x, 0.0f);
    poll_inputs();
    get_mouse_deltas(&x, &y);
    // Deltas add up between polls and are then scaled by the sensitivity in percent: (2 + 1) * 2 =
    // 6 and (-1 + 0) * 2 = -2. The poll also empties the sum, so the next one latches 0.
    EXPECT_EQ(x, 6.0f);
    EXPECT_EQ(y, -2.0f);
    poll_inputs();
    get_mouse_deltas(&x, &y);
    EXPECT_EQ(x, 0.0f);
}

// --- Console pad state ---

class PadState : public DeviceState {
protected:
    // The starting values differ from an idle pad, so an output that `get_n64_input` fails to
    // write shows up in the checks.
    struct Pad {
        uint16_t buttons = 0xFFFF;
        float x = 9.0f, y = 9.0f;
    };
    Pad read(int player) {
        Pad p;
        EXPECT_TRUE(profiles::get_n64_input(player, &p.buttons, &p.x, &p.y));
        return p;
    }
};

TEST_F(PadState, EachInputSetsItsBit) {
    players::set_single_player_mode(true);
    const int kb = profiles::get_sp_keyboard_profile_index();
    const std::pair<GameInput, uint16_t> bits[] = {
        {GameInput::A, 0x8000},      {GameInput::B, 0x4000},         {GameInput::Z, 0x2000},
        {GameInput::START, 0x1000},  {GameInput::DPAD_UP, 0x0800},   {GameInput::DPAD_DOWN, 0x0400},
        {GameInput::DPAD_LEFT, 0x0200}, {GameInput::DPAD_RIGHT, 0x0100}, {GameInput::L, 0x0020},
        {GameInput::R, 0x0010},      {GameInput::C_UP, 0x0008},      {GameInput::C_DOWN, 0x0004},
        {GameInput::C_LEFT, 0x0002}, {GameInput::C_RIGHT, 0x0001},   {GameInput::TOGGLE_MENU, 0},
        {GameInput::ACCEPT_MENU, 0}, {GameInput::TAB_RIGHT_MENU, 0},
    };
    for (auto [input, mask] : bits) {
        // One unused key per row, bound in slot 1 so slot 0's default stays.
        for (size_t i = 0; i < num_game_inputs; ++i) {
            // Clears slot 1 across the profile, or the previous row's input would still answer to
            // the same key and add its bit to the mask.
            profiles::set_input_binding(kb, static_cast<GameInput>(i), 1, {});
        }
        profiles::set_input_binding(kb, input, 1, {1, SDL_SCANCODE_KP_5});
        host.keys = {};
        hold(SDL_SCANCODE_KP_5);
        poll_inputs();
        Pad p = read(0);
        // The menu inputs have mask 0: they are bound and pressed like the others but must leave
        // the console's button word empty.
        EXPECT_EQ(p.buttons, mask) << get_game_input_enum_name(input);
        EXPECT_EQ(p.x, 0.0f);
        EXPECT_EQ(p.y, 0.0f);
    }
}

TEST_F(PadState, SticksFromControllerAndKeyboard) {
    players::set_single_player_mode(true);
    host.deadzone = 20.0;
    VirtualPad& pad = plug_and_poll();

    // Keyboard alone: exactly −1, no dead-zone scaling.
    hold(SDL_SCANCODE_A);
    poll_inputs();
    Pad p = read(0);
    EXPECT_EQ(p.x, -1.0f);
    EXPECT_EQ(p.y, 0.0f);

    // Half right on the stick (0.375 after the dead zone) plus D: clamped to 1.
    hold(SDL_SCANCODE_A, false);
    hold(SDL_SCANCODE_D);
    pad.set_axis(SDL_CONTROLLER_AXIS_LEFTX, 16384);
    poll_inputs();
    p = read(0);
    // (0.5 - 0.2) / 0.8 = 0.375 from the stick plus 1 from the key is 1.375 before the clamp.
    EXPECT_EQ(p.x, 1.0f);

    // Opposite keys cancel; the stick keeps its dead-zone value.
    hold(SDL_SCANCODE_A);
    poll_inputs();
    EXPECT_NEAR(read(0).x, 0.375f, 1e-6f);

    // Up is positive Y.
    host.keys = {};
    pad.set_axis(SDL_CONTROLLER_AXIS_LEFTX, 0);
    // SDL reports up as negative Y, so the value is negated on its way to the console pad.
    pad.set_axis(SDL_CONTROLLER_AXIS_LEFTY, -32768);
    poll_inputs();
    EXPECT_EQ(read(0).y, 1.0f);
    EXPECT_EQ(read(2).y, 1.0f);  // every port sees the single-player profiles
}

TEST_F(PadState, ProfilesPerPlayerAndWithheldInput) {
    // Player 0: keyboard profile with A in slot 1; controller profile with A on button X in slot 0.
    const int kb = profiles::add_input_profile("k", "K", InputDevice::Keyboard, false);
    const int ct = profiles::add_input_profile("c", "C", InputDevice::Controller, false);
    profiles::set_input_binding(kb, GameInput::A, 1, {1, SDL_SCANCODE_J});
    profiles::set_input_binding(ct, GameInput::A, 0, {3, SDL_CONTROLLER_BUTTON_X});
    // J now drives two inputs of the profile; the exact compare with 0x8000 below shows that the
    // menu one adds no bit.
    profiles::set_input_binding(kb, GameInput::TOGGLE_MENU, 0, {1, SDL_SCANCODE_J});
    profiles::set_input_profile_for_player(0, kb, InputDevice::Keyboard);
    profiles::set_input_profile_for_player(0, ct, InputDevice::Controller);
    VirtualPad& pad = plug_and_poll();
    ASSERT_EQ(players::get_player(0, false).game_controller.load(), pad.open());
    // Plugging the pad auto-assigned it to player 0 and gave that player the pad model's own
    // profile, so the test's profile has to be set again.
    profiles::set_input_profile_for_player(0, ct, InputDevice::Controller);

    hold(SDL_SCANCODE_J);
    poll_inputs();
    EXPECT_EQ(read(0).buttons, 0x8000);
    hold(SDL_SCANCODE_J, false);
    pad.set_button(SDL_CONTROLLER_BUTTON_X, true);
    poll_inputs();
    EXPECT_EQ(read(0).buttons, 0x8000);

    // No profiles at all: nothing, a centred stick.
    Pad none = read(5);
    EXPECT_EQ(none.buttons, 0);
    EXPECT_EQ(none.x, 0.0f);
    EXPECT_EQ(none.y, 0.0f);

    // While a UI context captures input the game sees nothing.
    host.capturing = true;
    // Button X is still held and there is no poll in between, so the zeros come from the capture
    // check at the read. The call still returns true, as `read` expects.
    Pad withheld = read(0);
    EXPECT_EQ(withheld.buttons, 0);
    EXPECT_EQ(withheld.x, 0.0f);
    EXPECT_EQ(withheld.y, 0.0f);
}

} // namespace
