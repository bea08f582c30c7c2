// The vocabulary of the input subsystem: the 24 bindable game inputs, one
// binding of a game input to a key, button or axis, the two device kinds, and
// the texts the controls page shows for them.
//
// The tables are built by static initialisation and are read-only afterwards
// except through the three setters, which nothing in this program calls (a
// port may, during start-up).
#pragma once

#include <cstdint>
#include <string>

namespace zarnetinput {

// A bindable game input. COUNT (24) doubles as "no input": the idle binding
// scan and a menu action without a binding use it.
enum class GameInput : uint32_t {
    Y_AXIS_POS = 0,  // analog stick up
    Y_AXIS_NEG,
    X_AXIS_NEG,
    X_AXIS_POS,
    A,
    B,
    Z,
    L,
    R,
    START,
    C_UP,
    C_DOWN,
    C_LEFT,
    C_RIGHT,
    DPAD_UP,
    DPAD_DOWN,
    DPAD_LEFT,
    DPAD_RIGHT,
    TOGGLE_MENU,
    ACCEPT_MENU,
    BACK_MENU,
    APPLY_MENU,
    TAB_LEFT_MENU,
    TAB_RIGHT_MENU,
    COUNT,
};

inline constexpr size_t num_game_inputs = static_cast<size_t>(GameInput::COUNT);

// COUNT (2) means "no device"; it is never stored in a profile.
enum class InputDevice : uint32_t {
    Controller = 0,
    Keyboard = 1,
    COUNT = 2,
};

// Binding kinds of InputField::input_type. The value 2 is never produced and
// every reader treats it as unrecognised.
enum class InputType : uint32_t {
    None = 0,
    Keyboard = 1,        // input_id: SDL scancode
    ControllerDigital = 3,  // input_id: SDL game-controller button, 0..20
    ControllerAnalog = 4,   // input_id: ±(SDL axis + 1); negative = negative direction
};

// One binding. {0, 0} is the empty binding. For an axis, +1 is left stick X
// to the right, −2 left stick Y upwards, +5/+6 the left/right trigger.
struct InputField {
    uint32_t input_type = 0;
    int32_t input_id = 0;

    // The glyph text the UI draws with the prompt icon font: "" for an empty
    // binding, "UNKNOWN" for anything without a glyph.
    std::string to_string() const;

    bool operator==(const InputField&) const = default;
};

// Texts of the controls page. The getters and name/description setters throw
// std::out_of_range for an input of 24 or more.
const std::string& get_game_input_name(GameInput input);
void set_game_input_name(GameInput input, const std::string& text);
const std::string& get_game_input_description(GameInput input);
void set_game_input_description(GameInput input, const std::string& text);
// The enum name, also the key of the input's bindings in "controls.json".
const std::string& get_game_input_enum_name(GameInput input);

// A disabled input has no row on the controls page. No range check: any value
// not in the set is enabled.
bool get_game_input_disabled(GameInput input);
void set_game_input_disabled(GameInput input, bool disabled);

// False exactly for TOGGLE_MENU and ACCEPT_MENU, which must keep a binding.
bool get_game_input_clearable(GameInput input);
// True for the six menu inputs TOGGLE_MENU..TAB_RIGHT_MENU.
bool get_game_input_is_menu(GameInput input);

extern const std::string unknown_device_input;  // "UNKNOWN"

} // namespace zarnetinput
