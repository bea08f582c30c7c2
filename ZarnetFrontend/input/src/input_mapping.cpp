/*
 * Holds the built-in keyboard and controller bindings, each input owning a list of alternative
 * fields, and hands them out by reference. The two setters replace entries through set_default,
 * while the getter picks a table by device and looks up the input. Overrides must come first: the
 * first lookup sets default_mappings_used, nothing here clears it, and from then on both setters
 * throw.
 */
#include "zarnetinput/input_mapping.hpp"

#include <atomic>
#include <stdexcept>
#include <unordered_map>

namespace zarnetinput {

namespace {

using Mappings = std::unordered_map<GameInput, std::vector<InputField>>;

// The first number is the input_type tag that the input reader casts to InputType; the second is
// an SDL scancode.
constexpr InputField key(int scancode) { return {1, scancode}; }
constexpr InputField button(int index) { return {3, index}; }
// Axis codes are the SDL axis index plus one, with the sign choosing the direction, since index 0
// could not carry a sign. So -2 is SDL axis 1 pushed negative, the left stick pushed up.
constexpr InputField axis(int code) { return {4, code}; }

Mappings default_n64_mappings_keyboard = {
    {GameInput::Y_AXIS_POS, {key(26)}},      // W
    {GameInput::Y_AXIS_NEG, {key(22)}},      // S
    {GameInput::X_AXIS_NEG, {key(4)}},       // A
    {GameInput::X_AXIS_POS, {key(7)}},       // D
    {GameInput::A, {key(44)}},               // Space
    {GameInput::B, {key(225)}},              // Left Shift
    {GameInput::Z, {key(20)}},               // Q
    {GameInput::L, {key(8)}},                // E
    {GameInput::R, {key(21)}},               // R
    {GameInput::START, {key(40)}},           // Return
    {GameInput::C_UP, {key(82)}},            // Up arrow
    {GameInput::C_DOWN, {key(81)}},          // Down arrow
    {GameInput::C_LEFT, {key(80)}},          // Left arrow
    {GameInput::C_RIGHT, {key(79)}},         // Right arrow
    {GameInput::DPAD_UP, {key(12)}},         // I
    {GameInput::DPAD_DOWN, {key(14)}},       // K
    {GameInput::DPAD_LEFT, {key(13)}},       // J
    {GameInput::DPAD_RIGHT, {key(15)}},      // L
    {GameInput::TOGGLE_MENU, {key(41)}},     // Escape
    {GameInput::ACCEPT_MENU, {key(40)}},     // Return
    {GameInput::BACK_MENU, {key(106)}},      // F15, synthesised by the UI for Back
    {GameInput::APPLY_MENU, {key(9)}},       // F
    {GameInput::TAB_LEFT_MENU, {key(107)}},  // F16
    {GameInput::TAB_RIGHT_MENU, {key(108)}}, // F17
};

// Where two fields are listed, either one triggers the input: C_UP answers to axis(-4) and to
// button 8.
Mappings default_n64_mappings_controller = {
    {GameInput::Y_AXIS_POS, {axis(-2)}},
    {GameInput::Y_AXIS_NEG, {axis(+2)}},
    {GameInput::X_AXIS_NEG, {axis(-1)}},
    {GameInput::X_AXIS_POS, {axis(+1)}},
    {GameInput::A, {button(0)}},
    {GameInput::B, {button(2)}},
    {GameInput::Z, {axis(+5)}},
    {GameInput::L, {button(9)}},
    {GameInput::R, {axis(+6)}},
    {GameInput::START, {button(6)}},
    {GameInput::C_UP, {axis(-4), button(8)}},
    {GameInput::C_DOWN, {axis(+4), button(10)}},
    {GameInput::C_LEFT, {axis(-3), button(3)}},
    {GameInput::C_RIGHT, {axis(+3), button(1)}},
    {GameInput::DPAD_UP, {button(11)}},
    {GameInput::DPAD_DOWN, {button(12)}},
    {GameInput::DPAD_LEFT, {button(13)}},
    {GameInput::DPAD_RIGHT, {button(14)}},
    {GameInput::TOGGLE_MENU, {button(4)}},
    {GameInput::ACCEPT_MENU, {button(0)}},
    {GameInput::BACK_MENU, {button(2)}},
    {GameInput::APPLY_MENU, {button(3), button(6)}},
    {GameInput::TAB_LEFT_MENU, {button(9)}},
    {GameInput::TAB_RIGHT_MENU, {button(10)}},
};

// Lookups return a reference, so the no-binding result needs an object that outlives the call.
const std::vector<InputField> empty_mapping;

std::atomic<bool> default_mappings_used{false};

void set_default(Mappings& table, GameInput input, const std::vector<InputField>& fields) {
    if (default_mappings_used.load(std::memory_order_acquire)) {
        throw std::runtime_error("Cannot set default mapping after it has been used.");
    }
    // Replaces the whole list for the input rather than adding to it; an empty list leaves the
    // input unbound.
    table[input] = fields;
}

} // namespace

const std::vector<InputField>& get_default_mapping_for_input(InputDevice device, GameInput input) {
    // Set before the table is chosen, so even a lookup that finds nothing locks the defaults.
    // Callers may hold a reference into a table, and a later override would change the list under
    // them.
    default_mappings_used.store(true, std::memory_order_release);
    const Mappings* table = nullptr;
    if (device == InputDevice::Keyboard) {
        table = &default_n64_mappings_keyboard;
    } else if (device == InputDevice::Controller) {
        table = &default_n64_mappings_controller;
    } else {
        return empty_mapping;
    }
    auto it = table->find(input);
    return it == table->end() ? empty_mapping : it->second;
}

void set_default_mapping_for_controller(GameInput input, const std::vector<InputField>& fields) {
    set_default(default_n64_mappings_controller, input, fields);
}

void set_default_mapping_for_keyboard(GameInput input, const std::vector<InputField>& fields) {
    set_default(default_n64_mappings_keyboard, input, fields);
}

} // namespace zarnetinput
