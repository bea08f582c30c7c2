/*
 * Combines a player's controller and keyboard bindings into one button mask and one stick position
 * per call. Each input has two binding slots in a profile; the pair is handed to the input state
 * queries, and the results of the two devices are merged, buttons by OR and axes by sum. While
 * game input is disabled, the outputs are zero.
 */
#include <algorithm>
#include <array>

#include "zarnetinput/input_state.hpp"
#include "zarnetinput/players.hpp"
#include "zarnetinput/profiles.hpp"

namespace zarnetinput::profiles {

namespace {

struct ButtonBit {
    GameInput input;
    uint16_t mask;
};

// Console controller button bits, in the order they are evaluated.
constexpr std::array<ButtonBit, 14> button_bits = {{
    {GameInput::A, 0x8000},
    {GameInput::B, 0x4000},
    {GameInput::Z, 0x2000},
    {GameInput::L, 0x0020},
    {GameInput::R, 0x0010},
    {GameInput::START, 0x1000},
    {GameInput::C_UP, 0x0008},
    {GameInput::C_DOWN, 0x0004},
    {GameInput::C_LEFT, 0x0002},
    {GameInput::C_RIGHT, 0x0001},
    {GameInput::DPAD_UP, 0x0800},
    {GameInput::DPAD_DOWN, 0x0400},
    {GameInput::DPAD_LEFT, 0x0200},
    {GameInput::DPAD_RIGHT, 0x0100},
}};

std::array<InputField, 2> bindings_of(int profile, GameInput input) {
    return {get_input_binding(profile, input, 0), get_input_binding(profile, input, 1)};
}

float analog(int player, int profile, GameInput input) {
    auto fields = bindings_of(profile, input);
    return get_input_analog(player, fields);
}

uint16_t buttons_of(int player, int profile) {
    uint16_t mask = 0;
    for (const ButtonBit& bit : button_bits) {
        auto fields = bindings_of(profile, bit.input);
        if (get_input_digital(player, fields)) {
            mask |= bit.mask;
        }
    }
    return mask;
}

} // namespace

bool get_n64_input(int player, uint16_t* buttons, float* x, float* y) {
    uint16_t mask = 0;
    float out_x = 0.0f;
    float out_y = 0.0f;
    if (!game_input_disabled()) {
        int controller_profile;
        int keyboard_profile;
        // In single-player mode the profiles do not depend on the player number, which still goes
        // to the input queries. Otherwise each player has its own pair, and a negative index means
        // no profile for that device.
        if (players::is_single_player_mode()) {
            controller_profile = get_sp_controller_profile_index();
            keyboard_profile = get_sp_keyboard_profile_index();
        } else {
            controller_profile = get_input_profile_for_player(player, InputDevice::Controller);
            keyboard_profile = get_input_profile_for_player(player, InputDevice::Keyboard);
        }
        const bool has_controller = controller_profile >= 0;
        const bool has_keyboard = keyboard_profile >= 0;

        if (has_controller) {
            mask |= buttons_of(player, controller_profile);
        }
        if (has_keyboard) {
            mask |= buttons_of(player, keyboard_profile);
        }

        float stick_x = 0.0f;
        float stick_y = 0.0f;
        if (has_controller) {
            stick_x = analog(player, controller_profile, GameInput::X_AXIS_POS) -
                      analog(player, controller_profile, GameInput::X_AXIS_NEG);
            stick_y = analog(player, controller_profile, GameInput::Y_AXIS_POS) -
                      analog(player, controller_profile, GameInput::Y_AXIS_NEG);
        }
        // Runs on the controller's stick alone, before the keyboard is added, so key deflection is
        // not altered by the deadzone.
        apply_joystick_deadzone(stick_x, stick_y, &out_x, &out_y);

        if (has_keyboard) {
            // Opposite directions cancel out. The sum can leave the range: 0.8 from the stick plus
            // 1.0 from the keyboard gives 1.8, which the clamp below cuts to 1.0.
            out_x += analog(player, keyboard_profile, GameInput::X_AXIS_POS) -
                     analog(player, keyboard_profile, GameInput::X_AXIS_NEG);
            out_y += analog(player, keyboard_profile, GameInput::Y_AXIS_POS) -
                     analog(player, keyboard_profile, GameInput::Y_AXIS_NEG);
        }
    }
    *buttons = mask;
    *x = std::clamp(out_x, -1.0f, 1.0f);
    *y = std::clamp(out_y, -1.0f, 1.0f);
    // True even when input is disabled or the player has no profile; the caller sees that only as
    // zero outputs.
    return true;
}

} // namespace zarnetinput::profiles
