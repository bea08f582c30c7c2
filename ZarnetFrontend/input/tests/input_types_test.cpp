/*
 * Pins down the lookup tables behind input bindings: the text for a bound field, the names and
 * flags of the game inputs, and the default bindings per device. The cases are plain TESTs without
 * a fixture, calling free functions and comparing the results with literal values, so a change to
 * a table must be matched here. Out-of-range arguments get as much attention as good ones, because
 * the functions answer them differently: some throw, others return a neutral value. The only state
 * changed here is one disabled flag, which its test puts back.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <set>
#include <stdexcept>
#include <string>

#include "zarnetinput/input_mapping.hpp"
#include "zarnetinput/input_types.hpp"

using namespace zarnetinput;

namespace {

struct GlyphCase {
    InputField field;
    const char* text;
};

TEST(InputFieldText, GlyphsAndUnknowns) {
    // The rows sit on the edges of each range. Type 0 gives empty text, while an unhandled type
    // such as 2 or 5 gives UNKNOWN. For type 4 the sign of the id matters: 1 and -1 have different
    // glyphs, 0 has none, and the range ends at 6 either way. INT32_MIN is there because its
    // negation does not fit in 32 bits, so a lookup that simply negates the id would overflow.
    const GlyphCase cases[] = {
        {{0, 0}, ""},
        {{1, 4}, "\xEF\xBC\xA1"},            // A → U+FF21
        {{1, 29}, "\xEF\xBC\xBA"},           // Z → U+FF3A
        {{1, 30}, "\xEF\xBC\x91"},           // 1 → U+FF11
        {{1, 39}, "\xEF\xBC\x90"},           // 0 → U+FF10
        {{1, 58}, "\xE2\x91\xA0"},           // F1 → U+2460
        {{1, 69}, "\xE2\x91\xAB"},           // F12 → U+246B
        {{1, 104}, "F13"},
        {{1, 115}, "F24"},
        {{1, 83}, "\xE2\x90\xB3"},           // NUMLOCKCLEAR → U+2433
        {{1, 82}, "\xE2\x8F\xB6"},           // UP → U+23F6
        {{1, 225}, "L\xE2\x90\xA9"},         // LSHIFT
        {{1, 229}, "R\xE2\x90\xA9"},         // RSHIFT
        {{1, 224}, "UNKNOWN"},               // left control
        {{1, -1}, "UNKNOWN"},
        {{3, 0}, "\xE2\x86\xA7"},            // A button → U+21A7
        {{3, 20}, "\xE2\x87\xA7"},           // touchpad → U+21E7
        {{3, 21}, "UNKNOWN"},
        {{3, -1}, "UNKNOWN"},
        {{4, 1}, "\xE2\x87\x80"},            // U+21C0
        {{4, -1}, "\xE2\x86\xBC"},           // U+21BC
        {{4, 6}, "\xE2\x86\x97"},            // U+2197
        {{4, -6}, "\xE2\x87\x9D"},           // U+21DD
        {{4, 0}, "UNKNOWN"},
        {{4, 7}, "UNKNOWN"},
        {{4, -7}, "UNKNOWN"},
        {{4, INT32_MIN}, "UNKNOWN"},
        {{2, 0}, "UNKNOWN"},
        {{5, 1}, "UNKNOWN"},
    };
    for (const auto& c : cases) {
        // The streamed type and id identify the failing row, since all rows share this one
        // assertion.
        EXPECT_EQ(c.field.to_string(), c.text) << "type " << c.field.input_type << " id " << c.field.input_id;
    }
}

TEST(InputFieldText, EveryLetterAndDigitHasItsOwnGlyph) {
    std::set<std::string> seen;
    // SDL scancodes 4 to 29 are A to Z and 30 to 39 are 1 to 9 then 0, so 36 different texts are
    // expected.
    for (int sc = 4; sc <= 39; ++sc) {
        std::string text = InputField{1, sc}.to_string();
        // Needed beside the duplicate check: a single UNKNOWN would still be inserted as a new
        // text and pass.
        EXPECT_NE(text, "UNKNOWN") << sc;
        EXPECT_TRUE(seen.insert(text).second) << "duplicate glyph for scancode " << sc;
    }
}

TEST(GameInputTables, NamesFlagsAndRange) {
    EXPECT_EQ(get_game_input_name(GameInput::Y_AXIS_POS), "Up");
    EXPECT_EQ(get_game_input_name(GameInput::DPAD_RIGHT), "D-Pad Right");
    EXPECT_EQ(get_game_input_name(GameInput::TAB_RIGHT_MENU), "Tab Right (Menu)");
    EXPECT_EQ(get_game_input_enum_name(GameInput::C_LEFT), "C_LEFT");
    EXPECT_EQ(get_game_input_enum_name(GameInput::TAB_LEFT_MENU), "TAB_LEFT_MENU");
    EXPECT_EQ(get_game_input_description(GameInput::A), "");
    EXPECT_EQ(get_game_input_description(GameInput::TOGGLE_MENU),
              "Open or close this configuration menu from in game.");

    // Runs one past the last input, 23. At 24 the two flag getters must still answer, with not
    // menu and clearable, whereas the description lookup is clamped to 23 to stay inside its
    // table.
    for (uint32_t i = 0; i <= 24; ++i) {
        auto input = static_cast<GameInput>(i);
        EXPECT_EQ(get_game_input_is_menu(input), i >= 18 && i <= 23) << i;
        EXPECT_EQ(get_game_input_clearable(input), i != 18 && i != 19) << i;
        EXPECT_EQ(get_game_input_description(static_cast<GameInput>(std::min(i, 23u))).empty(),
                  std::min(i, 23u) < 18)
            << i;
    }
    EXPECT_THROW(get_game_input_name(GameInput::COUNT), std::out_of_range);
    EXPECT_THROW(get_game_input_description(GameInput::COUNT), std::out_of_range);
    EXPECT_THROW(get_game_input_enum_name(GameInput::COUNT), std::out_of_range);
    EXPECT_THROW(set_game_input_name(GameInput::COUNT, "x"), std::out_of_range);
}

TEST(GameInputTables, DisabledSetAcceptsAnyValue) {
    EXPECT_FALSE(get_game_input_disabled(GameInput::Z));
    set_game_input_disabled(GameInput::Z, true);
    EXPECT_TRUE(get_game_input_disabled(GameInput::Z));
    // 99 names no input, yet the query must return false instead of throwing as the name getters
    // do.
    EXPECT_FALSE(get_game_input_disabled(static_cast<GameInput>(99)));
    // The flag lives outside the test, so leaving it set would leak into later tests in the same
    // process.
    set_game_input_disabled(GameInput::Z, false);
    EXPECT_FALSE(get_game_input_disabled(GameInput::Z));
}

struct DefaultCase {
    InputDevice device;
    GameInput input;
    // Compared as a whole vector, so the order of the bindings counts as well as their number.
    std::vector<InputField> expected;
};

TEST(DefaultBindings, TableRows) {
    const DefaultCase cases[] = {
        {InputDevice::Keyboard, GameInput::APPLY_MENU, {{1, 9}}},
        {InputDevice::Controller, GameInput::APPLY_MENU, {{3, 3}, {3, 6}}},
        {InputDevice::Keyboard, GameInput::Y_AXIS_POS, {{1, 26}}},
        {InputDevice::Controller, GameInput::Y_AXIS_POS, {{4, -2}}},
        {InputDevice::Controller, GameInput::Z, {{4, 5}}},
        {InputDevice::Controller, GameInput::R, {{4, 6}}},
        {InputDevice::Controller, GameInput::C_UP, {{4, -4}, {3, 8}}},
        {InputDevice::Controller, GameInput::C_RIGHT, {{4, 3}, {3, 1}}},
        {InputDevice::Keyboard, GameInput::B, {{1, 225}}},
        {InputDevice::Keyboard, GameInput::BACK_MENU, {{1, 106}}},
        {InputDevice::Keyboard, GameInput::TAB_RIGHT_MENU, {{1, 108}}},
        {InputDevice::Controller, GameInput::TOGGLE_MENU, {{3, 4}}},
        {InputDevice::COUNT, GameInput::A, {}},
        {InputDevice::Keyboard, GameInput::COUNT, {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(get_default_mapping_for_input(c.device, c.input), c.expected)
            << "device " << static_cast<int>(c.device) << " input " << static_cast<int>(c.input);
    }
    // Keyboard defaults hold exactly one binding per input. Controller defaults may hold more, as
    // APPLY_MENU does with two, so there only emptiness is ruled out.
    for (size_t i = 0; i < num_game_inputs; ++i) {
        EXPECT_EQ(get_default_mapping_for_input(InputDevice::Keyboard, static_cast<GameInput>(i)).size(), 1u) << i;
        EXPECT_FALSE(get_default_mapping_for_input(InputDevice::Controller, static_cast<GameInput>(i)).empty()) << i;
    }
}

} // namespace
