// What keys type with no input method: their own text, or a compose
// sequence's, as Xlib's input method makes it from the locale's Compose file.
#include "qrv/composed_keys.hpp"

#include <gtest/gtest.h>
#include <xkbcommon/xkbcommon-keysyms.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace {

const char* const compose_file =
    "<dead_acute> <e> : \"\xC3\xA9\" eacute\n"
    "<dead_acute> <a> : \"\xC3\xA1\" aacute\n"
    "<dead_acute> <dead_acute> : \"\xC2\xB4\" acute\n"
    "<Multi_key> <o> <c> : \"\xC2\xA9\" copyright\n";

struct Key {
    uint32_t keysym;
    std::string own;    // what the key types by itself
    std::string typed;  // what it types here
};

struct Case {
    const char* name;
    std::vector<Key> keys;
    bool composing_after;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class ComposedKeysTable : public ::testing::TestWithParam<Case> {};

TEST_P(ComposedKeysTable, EachKeyTypesWhatXlibsInputMethodMakesOfIt) {
    qrv::ComposedKeys keys(compose_file);
    for (const Key& key : GetParam().keys) {
        EXPECT_EQ(keys.press(key.keysym, key.own), key.typed) << "keysym 0x" << std::hex << key.keysym;
    }
    EXPECT_EQ(keys.composing(), GetParam().composing_after);
}

const Key dead_acute{XKB_KEY_dead_acute, "", ""};

INSTANTIATE_TEST_SUITE_P(
    Sequences, ComposedKeysTable,
    ::testing::Values(
        Case{"KeysOutsideASequenceTypeTheirOwnText", {{XKB_KEY_b, "b", "b"}, {XKB_KEY_Return, "", ""}}, false},
        Case{"ADeadKeyThenItsLetter", {dead_acute, {XKB_KEY_e, "e", "\xC3\xA9"}, {XKB_KEY_z, "z", "z"}}, false},
        Case{"ADeadKeyWaitsForItsLetter", {{XKB_KEY_a, "a", "a"}, dead_acute}, true},
        // Shift for a capital or a symbol does not end a sequence.
        Case{"ModifiersLeaveASequenceAsItIs",
             {dead_acute, {XKB_KEY_Shift_L, "", ""}, {XKB_KEY_a, "a", "\xC3\xA1"}},
             false},
        // The key that breaks a sequence off types nothing, as with Xlib.
        Case{"AKeyNoSequenceHasEndsItAndTypesNothing", {dead_acute, {XKB_KEY_b, "b", ""}, {XKB_KEY_c, "c", "c"}},
             false},
        Case{"TheComposeKey",
             {{XKB_KEY_Multi_key, "", ""}, {XKB_KEY_o, "o", ""}, {XKB_KEY_c, "c", "\xC2\xA9"}},
             false},
        Case{"ADeadKeyTwiceTypesItsAccent",
             {dead_acute, {XKB_KEY_dead_acute, "", "\xC2\xB4"}, {XKB_KEY_e, "e", "e"}},
             false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ComposedKeys, ResetForgetsASequenceUnderWay) {
    qrv::ComposedKeys keys(compose_file);
    keys.press(XKB_KEY_dead_acute, "");
    ASSERT_TRUE(keys.composing());
    keys.reset();
    EXPECT_FALSE(keys.composing());
    EXPECT_EQ(keys.press(XKB_KEY_e, "e"), "e");
}

// The user's locale picks the Compose file; one the files do not know
// composes as "C" does, and so does none at all.
TEST(ComposedKeys, TheLocalesComposeFileIsRead) {
    std::optional<std::string> saved[3];
    const char* names[3] = {"LC_ALL", "LC_CTYPE", "LANG"};
    for (int i = 0; i < 3; ++i) {
        if (const char* value = std::getenv(names[i])) saved[i] = value;
    }
    for (const char* locale : {"de_DE.UTF-8", "xx_NOWHERE.UTF-8", ""}) {
        for (const char* name : names) unsetenv(name);
        if (*locale != '\0') setenv("LANG", locale, 1);
        qrv::ComposedKeys keys;
        keys.press(XKB_KEY_dead_acute, "");
        EXPECT_EQ(keys.press(XKB_KEY_e, "e"), "\xC3\xA9") << "locale \"" << locale << "\"";
    }
    for (int i = 0; i < 3; ++i) {
        if (saved[i]) {
            setenv(names[i], saved[i]->c_str(), 1);
        } else {
            unsetenv(names[i]);
        }
    }
}

} // namespace
