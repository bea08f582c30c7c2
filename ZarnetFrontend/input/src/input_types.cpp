/*
 * Turns stored bindings into short display strings and keeps the per-action tables of names,
 * descriptions and enum names. A binding's type picks the lookup: keyboard ids go through a hash
 * map built once at start-up, controller ids index fixed glyph arrays, and whatever has no entry
 * yields the shared unknown text. The text tables are indexed by the numeric value of GameInput,
 * so their order must match that enum. Names and descriptions can be replaced at run time without
 * a lock, while the set of disabled inputs is guarded by a mutex.
 */
#include "zarnetinput/input_types.hpp"

#include <array>
#include <cstdlib>
#include <mutex>
#include <unordered_map>
#include <unordered_set>

namespace zarnetinput {

const std::string unknown_device_input = "UNKNOWN";

namespace {

// Entries are replaced in place, so a reference from get_game_input_name shows the new text
// afterwards. Writes must not overlap reads on another thread.
std::array<std::string, num_game_inputs> game_input_names = {
    "Up", "Down", "Left", "Right", "A", "B", "Z", "L", "R", "Start", "C Up", "C Down",
    "C Left", "C Right", "D-Pad Up", "D-Pad Down", "D-Pad Left", "D-Pad Right",
    "Toggle Menu", "Accept (Menu)", "Back (Menu)", "Apply (Menu)", "Tab Left (Menu)",
    "Tab Right (Menu)",
};

// The 18 empty entries keep the six menu texts at indices 18 to 23, in step with the names above.
std::array<std::string, num_game_inputs> game_input_descriptions = {
    "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "",
    "Open or close this configuration menu from in game.",
    "In the zarnet interface, performs the action for the currently highlighted item. Like "
    "pressing a button, or toggling a switch.",
    "In the zarnet interface, returns to the header or backs out to a previous menu.",
    "In the zarnet interface, if changes are made to a configuration that requires applying "
    "your settings, this will apply the current changes.",
    "In the zarnet interface, switches the active tab to the one on the left of the current "
    "tab.",
    "In the zarnet interface, switches the active tab to the one on the right of the current "
    "tab.",
};

const std::array<std::string, num_game_inputs> game_input_enum_names = {
    "Y_AXIS_POS", "Y_AXIS_NEG", "X_AXIS_NEG", "X_AXIS_POS", "A", "B", "Z", "L", "R", "START",
    "C_UP", "C_DOWN", "C_LEFT", "C_RIGHT", "DPAD_UP", "DPAD_DOWN", "DPAD_LEFT", "DPAD_RIGHT",
    "TOGGLE_MENU", "ACCEPT_MENU", "BACK_MENU", "APPLY_MENU", "TAB_LEFT_MENU", "TAB_RIGHT_MENU",
};

std::unordered_set<GameInput> disabled_game_inputs;
std::mutex disabled_mutex;

// The first byte carries the length marker and the top bits, each later byte six more bits: 0x2460
// becomes E2 91 A0. No range check is made, so the caller must pass a valid code point.
std::string utf8(char32_t cp) {
    std::string s;
    if (cp < 0x80) {
        s += static_cast<char>(cp);
    } else if (cp < 0x800) {
        s += static_cast<char>(0xC0 | (cp >> 6));
        s += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        s += static_cast<char>(0xE0 | (cp >> 12));
        s += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        s += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        s += static_cast<char>(0xF0 | (cp >> 18));
        s += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        s += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        s += static_cast<char>(0x80 | (cp & 0x3F));
    }
    return s;
}

std::unordered_map<int, std::string> build_scancode_codepoints() {
    std::unordered_map<int, std::string> m;
    for (int sc = 4; sc <= 29; ++sc) {  // A..Z: fullwidth capitals
        m[sc] = utf8(0xFF21 + (sc - 4));
    }
    for (int sc = 30; sc <= 38; ++sc) {  // 1..9: fullwidth digits
        m[sc] = utf8(0xFF11 + (sc - 30));
    }
    // The 0 key follows 9 in scancode order, but its glyph precedes the one for 1, so the loop
    // above cannot cover it.
    m[39] = utf8(0xFF10);
    for (int sc = 58; sc <= 69; ++sc) {  // F1..F12: circled numbers
        m[sc] = utf8(0x2460 + (sc - 58));
    }
    for (int sc = 104; sc <= 115; ++sc) {  // F13..F24: plain text
        m[sc] = "F" + std::to_string(13 + (sc - 104));
    }
    const std::pair<int, char32_t> others[] = {
        {79, 0x23F5}, {80, 0x23F4}, {81, 0x23F7}, {82, 0x23F6},  // arrows
        {40, 0x242E}, {41, 0x242F}, {42, 0x242D}, {43, 0x242B}, {44, 0x243A}, {57, 0x242C},
        {70, 0x2430}, {71, 0x2431}, {72, 0x2432}, {73, 0x2434}, {74, 0x2435}, {75, 0x2436},
        {76, 0x2437}, {77, 0x2438}, {78, 0x2439}, {83, 0x2433},
    };
    for (auto [sc, cp] : others) {
        m[sc] = utf8(cp);
    }
    // Both shift keys share one glyph; the letter in front tells them apart.
    m[225] = "L" + utf8(0x2429);  // left shift
    m[229] = "R" + utf8(0x2429);  // right shift
    return m;
}

// Filled during static initialisation and only read afterwards, so lookups need no lock.
const std::unordered_map<int, std::string> scancode_codepoints = build_scancode_codepoints();

// SDL game-controller button index → glyph.
constexpr char32_t button_glyphs[21] = {
    0x21A7, 0x21A6, 0x21A4, 0x21A5, 0x21FA, 0x21F9, 0x21FB, 0x21BA, 0x21BB, 0x2198, 0x2199,
    0x219F, 0x21A1, 0x219E, 0x21A0, 0x21E5, 0x2276, 0x2277, 0x2278, 0x2279, 0x21E7,
};

// |axis id| 1..6 → {positive direction, negative direction}.
constexpr char32_t axis_glyphs[6][2] = {
    {0x21C0, 0x21BC}, {0x21C2, 0x21BE}, {0x21C1, 0x21BD},
    {0x21C3, 0x21BF}, {0x2196, 0x21DC}, {0x2197, 0x21DD},
};

size_t index_of(GameInput input) { return static_cast<size_t>(input); }

} // namespace

std::string InputField::to_string() const {
    switch (static_cast<InputType>(input_type)) {
    case InputType::None:
        return "";
    case InputType::Keyboard: {
        auto it = scancode_codepoints.find(input_id);
        return it == scancode_codepoints.end() ? unknown_device_input : it->second;
    }
    case InputType::ControllerDigital:
        // The glyph array has 21 entries, so 20 is the last valid index.
        if (input_id < 0 || input_id > 20) {
            return unknown_device_input;
        }
        return utf8(button_glyphs[input_id]);
    case InputType::ControllerAnalog: {
        // 64-bit magnitude so that INT32_MIN cannot overflow.
        int64_t magnitude = std::llabs(static_cast<int64_t>(input_id));
        if (magnitude < 1 || magnitude > 6) {
            return unknown_device_input;
        }
        // Ids count from 1 and the sign gives the direction: -2 has magnitude 2, so it reads row
        // 1, column 1, which is 0x21BE. Zero has no direction and was rejected above.
        return utf8(axis_glyphs[magnitude - 1][input_id > 0 ? 0 : 1]);
    }
    }
    // Reached when the stored type matches no case, since the cast accepts any number.
    return unknown_device_input;
}

// The at() call throws std::out_of_range for a value past the last input; the other table
// accessors below do the same.
const std::string& get_game_input_name(GameInput input) { return game_input_names.at(index_of(input)); }

void set_game_input_name(GameInput input, const std::string& text) {
    game_input_names.at(index_of(input)) = text;
}

const std::string& get_game_input_description(GameInput input) {
    return game_input_descriptions.at(index_of(input));
}

void set_game_input_description(GameInput input, const std::string& text) {
    game_input_descriptions.at(index_of(input)) = text;
}

const std::string& get_game_input_enum_name(GameInput input) {
    return game_input_enum_names.at(index_of(input));
}

bool get_game_input_disabled(GameInput input) {
    std::lock_guard lock(disabled_mutex);
    return disabled_game_inputs.contains(input);
}

void set_game_input_disabled(GameInput input, bool disabled) {
    std::lock_guard lock(disabled_mutex);
    if (disabled) {
        disabled_game_inputs.insert(input);
    } else {
        disabled_game_inputs.erase(input);
    }
}

// Neither clear_input_binding nor clear_all_mappings asks this, so a caller that must keep these
// two inputs bound has to check first.
bool get_game_input_clearable(GameInput input) {
    return input != GameInput::TOGGLE_MENU && input != GameInput::ACCEPT_MENU;
}

// Relies on the menu inputs being contiguous in the enum, with TOGGLE_MENU first and
// TAB_RIGHT_MENU last.
bool get_game_input_is_menu(GameInput input) {
    return input >= GameInput::TOGGLE_MENU && input <= GameInput::TAB_RIGHT_MENU;
}

} // namespace zarnetinput
