// What keys type with no input method: their own text, or a compose
// sequence's, as Xlib's input method makes it from the locale's Compose file.
#include "qrv/composed_keys.hpp"

#include "qrv/key_order.hpp"

#include <gtest/gtest.h>
#include <xkbcommon/xkbcommon-keysyms.h>

#include <cstdlib>
#include <fstream>
#include <locale.h>
#include <unistd.h>
#include <optional>
#include <string>
#include <vector>

namespace {

const char* const compose_file =
    "<dead_acute> <e> : \"\xC3\xA9\" eacute\n"
    "<dead_acute> <a> : \"\xC3\xA1\" aacute\n"
    "<dead_acute> <dead_acute> : \"\xC2\xB4\" acute\n"
    "<Multi_key> <o> <c> : \"\xC2\xA9\" copyright\n"
    // A user's own: 24 characters of three bytes.
    "<Multi_key> <l> <o> : \"\xE2\x86\x92\xE2\x86\x92\xE2\x86\x92\xE2\x86\x92\xE2\x86\x92\xE2\x86\x92"
    "\xE2\x86\x92\xE2\x86\x92\xE2\x86\x92\xE2\x86\x92\xE2\x86\x92\xE2\x86\x92\xE2\x86\x92\xE2\x86\x92"
    "\xE2\x86\x92\xE2\x86\x92\xE2\x86\x92\xE2\x86\x92\xE2\x86\x92\xE2\x86\x92\xE2\x86\x92\xE2\x86\x92"
    "\xE2\x86\x92\xE2\x86\x92\"\n"
    // As a locale of ISO 8859-1 has it (the C locale's file).
    "<dead_acute> <c> : \"\\347\" ccedilla\n";

std::string arrows(int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += "\xE2\x86\x92";
    return out;
}

struct Key {
    uint32_t keysym;
    std::string own;         // what the key types by itself
    std::string typed;       // what it types here
    bool broke_off = false;  // it broke a sequence off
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
        EXPECT_EQ(keys.broke_off(), key.broke_off) << "keysym 0x" << std::hex << key.keysym;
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
        Case{"AKeyNoSequenceHasEndsItAndTypesNothing",
             {dead_acute, {XKB_KEY_b, "b", "", true}, {XKB_KEY_c, "c", "c"}},
             false},
        // So do BackSpace, Escape, Tab and Return: each ends the sequence alone.
        Case{"KeysThatEditBreakASequenceOff",
             {dead_acute, {XKB_KEY_BackSpace, "", "", true}, {XKB_KEY_b, "b", "b"}, {XKB_KEY_Multi_key, "", ""},
              {XKB_KEY_Escape, "", "", true}, dead_acute, {XKB_KEY_Tab, "", "", true}, dead_acute,
              {XKB_KEY_Return, "", "", true}, {XKB_KEY_BackSpace, "", ""}},
             false},
        Case{"ALongTextComesWhole", {{XKB_KEY_Multi_key, "", ""}, {XKB_KEY_l, "l", ""}, {XKB_KEY_o, "o", arrows(24)}},
             false},
        // Text that is not UTF-8 (another character set's): the sequence's key symbol.
        Case{"AnotherCharacterSetsTextTypesItsKeySymbol", {dead_acute, {XKB_KEY_c, "c", "\xC3\xA7"}}, false},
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

// The environment as a test sets it, put back after.
class LocaleEnvironment {
public:
    LocaleEnvironment() {
        for (int i = 0; i < 4; ++i) {
            if (const char* value = std::getenv(names_[i])) saved_[i] = value;
            unsetenv(names_[i]);
        }
    }
    ~LocaleEnvironment() {
        for (int i = 0; i < 4; ++i) {
            if (saved_[i]) {
                setenv(names_[i], saved_[i]->c_str(), 1);
            } else {
                unsetenv(names_[i]);
            }
        }
    }

private:
    const char* names_[4] = {"LC_ALL", "LC_CTYPE", "LANG", "XCOMPOSEFILE"};
    std::optional<std::string> saved_[4];
};

// Xlib has the locale the environment names when it is installed, else the
// program's ("C" here): us intl's ' then c is "ç" in the C locale (Xlib's
// ISO 8859-1 table) and "ć" in the UTF-8 locales'.
TEST(ComposedKeys, TheComposeFileIsThatOfTheLocaleXlibHas) {
    LocaleEnvironment environment;
    const char* home = std::getenv("HOME");
    if (home != nullptr && access((std::string(home) + "/.XCompose").c_str(), R_OK) == 0) {
        GTEST_SKIP() << "the user's own ~/.XCompose comes first";
    }
    struct Setting {
        const char* name;
        const char* value;
        const char* locale;
        const char* typed;
    };
    for (const Setting& setting : {Setting{nullptr, nullptr, "C", "\xC3\xA7"},
                                   Setting{"LANG", "xx_NOWHERE.UTF-8", "C", "\xC3\xA7"},
                                   Setting{"LC_ALL", "C.UTF-8", "C.UTF-8", "\xC4\x87"},
                                   Setting{"LANG", "C.UTF-8", "C.UTF-8", "\xC4\x87"}}) {
        for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) unsetenv(name);
        if (setting.name != nullptr) setenv(setting.name, setting.value, 1);
        const std::string what = setting.name != nullptr ? std::string(setting.name) + "=" + setting.value : "none";
        EXPECT_EQ(qrv::xlib_locale(), setting.locale) << what;
        qrv::ComposedKeys keys;
        keys.press(XKB_KEY_dead_acute, "");
        EXPECT_EQ(keys.press(XKB_KEY_c, "c"), setting.typed) << what;
    }
}

TEST(ComposedKeys, ALocalesComposeFileIsFoundThroughItsAlias) {
    const std::string folder = "/usr/share/X11/locale";
    if (access((folder + "/compose.dir").c_str(), R_OK) != 0) GTEST_SKIP() << "no X locale files";
    EXPECT_EQ(qrv::locale_compose_file("C"), folder + "/iso8859-1/Compose");
    EXPECT_EQ(qrv::locale_compose_file("POSIX"), folder + "/iso8859-1/Compose");
    EXPECT_EQ(qrv::locale_compose_file("en_US.utf8"), folder + "/en_US.UTF-8/Compose");
    EXPECT_EQ(qrv::locale_compose_file("de_DE.UTF-8"), folder + "/en_US.UTF-8/Compose");
    EXPECT_EQ(qrv::locale_compose_file("xx_NOWHERE"), "");
}

// Where Xlib finds no sequences, none composes: XCOMPOSEFILE naming no file,
// an empty one, a folder or garbage (Xlib reads no other file then), a
// locale whose file has none. A dead key let through in a shown field then
// types nothing in SDL's stead (whose text of it is the byte 0xB4), its
// letter itself, as typed ahead.
TEST(ComposedKeys, WithNoSequencesADeadKeyTypesNothingAndItsLetterItself) {
    LocaleEnvironment environment;
    char folder[] = "/tmp/qrv-compose-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string garbage = std::string(folder) + "/garbage", empty = std::string(folder) + "/empty";
    std::ofstream(garbage) << "\x01\xFF garbage <dead_acute <e> :: \"\n<<>> \"\\x\n\xC3(\n";
    std::ofstream{empty};
    struct Setting {
        const char* name;
        const char* value;
    };
    std::vector<Setting> settings = {{"XCOMPOSEFILE", "/nonexistent/XCompose"},
                                     {"XCOMPOSEFILE", empty.c_str()},
                                     {"XCOMPOSEFILE", folder},
                                     {"XCOMPOSEFILE", garbage.c_str()}};
    if (locale_t japanese = newlocale(LC_ALL_MASK, "ja_JP.eucJP", locale_t(0))) {
        freelocale(japanese);
        settings.push_back({"LANG", "ja_JP.eucJP"});
    }
    for (const Setting& setting : settings) {
        for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG", "XCOMPOSEFILE"}) unsetenv(name);
        setenv(setting.name, setting.value, 1);
        const std::string what = std::string(setting.name) + "=" + setting.value;
        for (const bool text_input : {false, true}) {
            qrv::ComposedKeys keys;
            qrv::KeyTexts texts(keys, true);
            const auto how = qrv::KeyTexts::Press::let_through;
            const qrv::KeyText accent = texts.press(XKB_KEY_dead_acute, "", text_input, how);
            const qrv::KeyText letter = texts.press(XKB_KEY_e, "e", text_input, how);
            EXPECT_EQ(accent.text, "") << what;
            EXPECT_FALSE(accent.drop) << what;
            EXPECT_EQ(accent.instead_of_sdl, text_input) << what;
            EXPECT_EQ(letter.text, "e") << what;
            EXPECT_EQ(letter.instead_of_sdl, text_input) << what;
        }
    }
    unlink(garbage.c_str());
    unlink(empty.c_str());
    rmdir(folder);
}

// XCOMPOSEFILE names the user's own file, which Xlib reads instead.
TEST(ComposedKeys, TheUsersOwnFileComesFirst) {
    LocaleEnvironment environment;
    char path[] = "/tmp/qrv-compose-XXXXXX";
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    const std::string text = "<Multi_key> <l> <o> : \"" + arrows(24) + "\"\n";
    ASSERT_EQ(write(fd, text.data(), text.size()), ssize_t(text.size()));
    close(fd);
    setenv("XCOMPOSEFILE", path, 1);
    qrv::ComposedKeys keys;
    keys.press(XKB_KEY_Multi_key, "");
    keys.press(XKB_KEY_l, "l");
    EXPECT_EQ(keys.press(XKB_KEY_o, "o"), arrows(24));
    unlink(path);
}

} // namespace
