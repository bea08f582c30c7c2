// What keys type with no input method: their own text, or a compose
// sequence's, as Xlib's input method makes it from the locale's Compose file.
#include "qrv/composed_keys.hpp"

#include "qrv/key_order.hpp"

#include <gtest/gtest.h>
#include <xkbcommon/xkbcommon-keysyms.h>
#include <xkbcommon/xkbcommon.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <locale.h>
#include <sys/stat.h>
#include <unistd.h>
#include <optional>
#include <string>
#include <vector>

#include "temp_folder.hpp"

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
    "\xE2\x86\x92\xE2\x86\x92\"\n";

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
        for (int i = 0; i < 6; ++i) {
            if (const char* value = std::getenv(names_[i])) saved_[i] = value;
            // HOME stays: the user's own ~/.XCompose is looked for there.
            if (std::string(names_[i]) != "HOME") unsetenv(names_[i]);
        }
    }
    ~LocaleEnvironment() {
        for (int i = 0; i < 6; ++i) {
            if (saved_[i]) {
                setenv(names_[i], saved_[i]->c_str(), 1);
            } else {
                unsetenv(names_[i]);
            }
        }
    }

private:
    const char* names_[6] = {"LC_ALL", "LC_CTYPE", "LANG", "XCOMPOSEFILE", "XLOCALEDIR", "HOME"};
    std::optional<std::string> saved_[6];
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

// Every spelling the C library accepts finds the Compose file Xlib's input
// method reads, or none where Xlib opens no input method or has no file
// (as an X client of Xlib's input method shows).
TEST(ComposedKeys, ALocalesComposeFileIsFoundThroughItsAliasHoweverItIsSpelled) {
    const std::string folder = "/usr/share/X11/locale";
    if (access((folder + "/compose.dir").c_str(), R_OK) != 0) GTEST_SKIP() << "no X locale files";
    const std::string utf8 = folder + "/en_US.UTF-8/Compose", latin1 = folder + "/iso8859-1/Compose",
                      latin9 = folder + "/iso8859-15/Compose", japanese = folder + "/ja/Compose";
    const std::pair<const char*, std::string> names[] = {
        {"C", latin1}, {"POSIX", latin1}, {"en_US.utf8", utf8}, {"de_DE.UTF-8", utf8}, {"de_DE.utf8", utf8},
        // The codeset lower-cased and without '-'.
        {"de_DE.UTF8", utf8}, {"en_US.UTF8", utf8}, {"en_US.utf-8", utf8}, {"C.UTF8", utf8},
        {"de_DE.Utf-8", utf8}, {"de_DE.U-T-F-8", utf8}, {"de_DE.ISO88591", latin1}, {"de_DE.iso-8859-1", latin1},
        {"ja_JP.EUCJP", japanese}, {"ja_JP.UJIS", japanese}, {"de_DE@euro", latin9},
        {"de_DE.ISO-8859-15@euro", latin9},
        // Nothing else is made of the name: no locale of Xlib's, so no input method.
        {"de_DE.UTF_8", ""}, {"de_DE.UTF.8", ""}, {"de_DE.ISO885915@euro", ""}, {"sr_RS.UTF8@latin", ""},
        // A locale of Xlib's with no Compose file.
        {"sr_RS@latin", ""}, {"xx_NOWHERE", ""}};
    for (const auto& [name, file] : names) EXPECT_EQ(qrv::locale_compose_file(name), file) << name;
}

// X's locale folders of the test's own, "a" and "b", listed as Xlib reads
// them: each file's lines of the form "first: second" alone, the folders in
// order, the first that has a line deciding.
TEST(ComposedKeys, XsLocaleFoldersAreReadInOrderAsXlibReadsThem) {
    zarnet_test::TempFolder root("qrv-x-locale");
    const auto write = [&](const std::string& name, const std::string& text) {
        std::filesystem::create_directories((root / name).parent_path());
        std::ofstream(root / name) << text;
    };
    const std::string a = (root / "a").string(), b = (root / "b").string();
    write("a/locale.alias", "de_DE.utf8\t\tqq_OLD.UTF-8\nde_DE.utf_8:\tqq_QQ.UTF-8\nqq_AL.UTF-8:\tde_DE.utf_8\n"
                            "qq_XX.UTF-8: qq_QQ.UTF-8 more\n");
    write("a/locale.dir", "b.dir/XLC_LOCALE:\tqq_QQ.UTF-8\nb.dir/XLC_LOCALE:\tqq_BB.UTF-8\n"
                          "b.dir/XLC_LOCALE:\tqq_OLD.UTF-8\n");
    write("a/compose.dir", "mine/Compose\t\tqq_QQ.UTF-8\n#gone/Compose:\tqq_QQ.UTF-8\n");
    write("b/locale.alias", "de_DE.UTF_8:\tqq_BB.UTF-8\n");
    write("b/compose.dir", "theirs/Compose:\tqq_QQ.UTF-8\n/elsewhere/Compose:qq_BB.UTF-8\n"
                           "theirs/Compose:\tqq_OLD.UTF-8\n");
    struct Looked {
        const char* locale;
        std::string path;
        std::string file;
    };
    const std::string in_b = b + "/theirs/Compose";
    for (const Looked& looked : {
             // a's alias of the name normalised comes before b's of the name as given.
             Looked{"de_DE.UTF_8", a + ":" + b, in_b},
             Looked{"de_DE.UTF_8", b + ":" + a, "/elsewhere/Compose"},
             // An alias is not looked up again; a line of the older form, one
             // with more than two fields and a comment count for nothing.
             Looked{"qq_AL.UTF-8", a + ":" + b, ""}, Looked{"de_DE.utf8", a + ":" + b, ""},
             Looked{"qq_XX.UTF-8", a + ":" + b, ""},
             // No locale.dir of any folder has it: Xlib opens no input method.
             Looked{"de_DE.UTF_8", b, ""},
             // An empty folder is one; the 65th is not read.
             Looked{"de_DE.UTF_8", a + ":" + std::string(62, ':') + b, in_b},
             Looked{"de_DE.UTF_8", a + ":" + std::string(63, ':') + b, ""}}) {
        EXPECT_EQ(qrv::locale_compose_file(looked.locale, looked.path), looked.file)
            << looked.locale << " in " << looked.path;
    }
}

// XLOCALEDIR's folders come before the system's, the list cut at 255 bytes.
TEST(ComposedKeys, XLOCALEDIRIsReadAsXlibReadsIt) {
    LocaleEnvironment environment;
    const std::string system = "/usr/share/X11/locale";
    EXPECT_EQ(qrv::x_locale_path(), system);
    setenv("XLOCALEDIR", "", 1);
    EXPECT_EQ(qrv::x_locale_path(), system);
    setenv("XLOCALEDIR", "/a:/b", 1);
    EXPECT_EQ(qrv::x_locale_path(), "/a:/b:" + system);
    const std::string long_name = "/" + std::string(250, 'x');
    setenv("XLOCALEDIR", long_name.c_str(), 1);
    EXPECT_EQ(qrv::x_locale_path(), (long_name + ":" + system).substr(0, 255));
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
            const qrv::KeyText accent = texts.press(XKB_KEY_dead_acute, "", 0, text_input, how);
            const qrv::KeyText letter = texts.press(XKB_KEY_e, "e", 0, text_input, how);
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

// XCOMPOSEFILE names the user's own file, which Xlib reads instead (in the
// locale's character set: UTF-8 here).
TEST(ComposedKeys, TheUsersOwnFileComesFirst) {
    LocaleEnvironment environment;
    setenv("LANG", "C.UTF-8", 1);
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

// What `names` (key symbols' names, space-separated) type one after another;
// a key of one character types it by itself, any other nothing. Before a
// name, "S-" holds Shift, "L-" has Caps Lock on, "C-" holds Control (the
// key then types nothing by itself), "A-" Alt (Mod1), "N-" has NumLock on
// (Mod2), "W-" holds a logo key (Mod4), "G-" AltGr (Mod5); the name is the
// key symbol the key has so.
std::string typed(qrv::ComposedKeys& keys, const std::string& names) {
    constexpr std::pair<char, uint32_t> held[] = {{'S', 1u << 0}, {'L', 1u << 1}, {'C', 1u << 2}, {'A', 1u << 3},
                                                  {'N', 1u << 4}, {'W', 1u << 6}, {'G', 1u << 7}};
    std::string out;
    size_t from = 0;
    while (from < names.size()) {
        const size_t space = std::min(names.find(' ', from), names.size());
        std::string name = names.substr(from, space - from);
        uint32_t modifiers = 0;
        for (bool more = true; more && name.size() > 2 && name[1] == '-';) {
            more = false;
            for (const auto& [letter, mask] : held) {
                if (name[0] != letter) continue;
                modifiers |= mask;
                name.erase(0, 2);
                more = true;
                break;
            }
        }
        const xkb_keysym_t keysym = xkb_keysym_from_name(name.c_str(), XKB_KEYSYM_NO_FLAGS);
        EXPECT_NE(keysym, XKB_KEY_NoSymbol) << name;
        const bool types_itself = name.size() == 1 && (modifiers & (1u << 2)) == 0;
        out += keys.press(keysym, types_itself ? name : "", modifiers);
        from = space + 1;
    }
    return out;
}

// Compose files in a folder of their own: the user's ("main"), the files it
// includes, and X's locale folder ("x"), where C.UTF-8's Compose file is
// x/utf8/Compose and C's x/latin1/Compose. "@" in a text stands for the folder,
// which is also the home folder (%H).
class ComposeFolder {
public:
    ComposeFolder() : folder_("qrv-compose") {
        write("x/locale.alias", "C.UTF-8:\t\txx_XX.UTF-8\n");
        write("x/compose.dir", "utf8/Compose:\t\txx_XX.UTF-8\nlatin1/Compose:\t\tC\n");
        write("x/locale.dir", "utf8/XLC_LOCALE:\t\txx_XX.UTF-8\nlatin1/XLC_LOCALE:\t\tC\n");
    }
    void write(const std::string& name, const std::string& text) const {
        const std::filesystem::path path = folder_ / name;
        std::filesystem::create_directories(path.parent_path());
        std::string out = text;
        for (size_t at = out.find('@'); at != std::string::npos; at = out.find('@', at + 1)) {
            out.replace(at, 1, folder_.path().string());
        }
        std::ofstream(path, std::ios::binary) << out;
    }
    std::string path(const std::string& name) const { return (folder_ / name).string(); }
    qrv::ComposeSource source(const std::string& locale, const std::string& main = "main") const {
        return {.path = path(main), .locale = locale, .home = folder_.path().string(),
                .x_locale_path = path("x")};
    }

private:
    zarnet_test::TempFolder folder_;
};

struct FilesCase {
    const char* name;
    const char* locale;
    std::vector<std::pair<std::string, std::string>> files;
    std::string keys;
    std::string typed;
};

void PrintTo(const FilesCase& c, std::ostream* os) { *os << c.name; }

class ComposeFilesTable : public ::testing::TestWithParam<FilesCase> {};

// The sequences read as Xlib's own input method reads the same files in the
// same locale (what each case types is what an X client of it types).
TEST_P(ComposeFilesTable, KeysTypeWhatXlibMakesOfTheFiles) {
    ComposeFolder folder;
    for (const auto& [name, text] : GetParam().files) folder.write(name, text);
    qrv::ComposedKeys keys(folder.source(GetParam().locale));
    EXPECT_EQ(typed(keys, GetParam().keys), GetParam().typed);
}

const std::string utf8_locale_file = "<dead_acute> <k> : \"\xE1\xB8\xB1\" U1E31\n"
                                     "<dead_acute> <e> : \"\xC3\xA9\" eacute\n"
                                     "<dead_acute> <a> : \"\xC3\xA1\" aacute\n";
// ISO 8859-1, as the C locale's file is.
const std::string latin1_locale_file = "<dead_acute> <e> : \"\xE9\" eacute\n"
                                       "<dead_grave> <a> : \"\xE0\" agrave\n"
                                       "<dead_acute> <c> : \"\\347\" ccedilla\n";
const std::string good_lines = "<dead_acute> <e> : \"\xE1\xBA\xBC\"\n<dead_grave> <a> : \"\xC7\x8D\"\n";
// Each is bad to Xlib, which skips it alone.
const std::string bad_lines = "<dead_acute> <nosuchkey> : \"1\"\n"
                              "Hyper <dead_acute> <a> : \"2\"\n"
                              "<dead_acute> <a> : \"3\n"
                              "<dead_acute> <a> : \"4\" aacute junk\n"
                              "<dead_acute> <a> \"5\"\n"
                              "<dead_acute> <a> :\n"
                              "<dead_acute> <a> : \"\\x\"\n"
                              "<dead_acute> <a> <b> <c> <d> <e> <f> <g> <h> <i> : \"10 keys\"\n"
                              "<dead_acute> <a> : \"9\"\r\n"
                              "<dead_acute <a> : \"10\"\n"
                              "\x01\xFF\xFE <<>> :: \"\n"
                              "include \"@/nowhere\" <dead_acute> <a> : \"12\"\n"
                              "<dead_acute> <a> : \"13\" nosuchkey\n"
                              "<dead_acute> <a> : \"14\" : \n<dead_acute> <a> : nosuchkey\n"
                              "~ <dead_acute> <a> : \"16\"\n";

INSTANTIATE_TEST_SUITE_P(
    Files, ComposeFilesTable,
    ::testing::Values(
        // A user's line replaces the included one whole: a key symbol alone
        // types its own character, not the included string.
        FilesCase{"AUsersLineReplacesAnIncludedOneWhole", "C.UTF-8",
                  {{"x/utf8/Compose", utf8_locale_file},
                   {"main", "include \"%L\"\n<dead_acute> <k> : eacute\n<dead_acute> <e> : \"X\"\n"}},
                  "a dead_acute k dead_acute e dead_acute a b", "a\xC3\xA9X\xC3\xA1" "b"},
        FilesCase{"ALaterLineReplacesAnEarlierOneWhole", "C.UTF-8",
                  {{"main", "<dead_acute> <e> : \"1\" U1E31\n<dead_acute> <e> : eacute\n"
                            "<dead_acute> <a> : aacute\n<dead_acute> <a> : \"2\"\n"}},
                  "dead_acute e dead_acute a", "\xC3\xA9" "2"},
        // Every file's strings are in the locale's character set.
        FilesCase{"IncludedFilesAreReadInTheLocalesCharacterSet", "C",
                  {{"x/latin1/Compose", latin1_locale_file},
                   {"main", "include \"%L\"\n<dead_acute> <q> : \"Q\"\n<dead_acute> <y> : \"\xFD\"\n"}},
                  "a dead_acute e dead_grave a dead_acute q dead_acute c dead_acute y b",
                  "a\xC3\xA9\xC3\xA0Q\xC3\xA7\xC3\xBD" "b"},
        FilesCase{"ABadLineCostsThatLineAlone", "C.UTF-8", {{"main", bad_lines + good_lines + bad_lines}},
                  "a dead_acute e dead_grave a b", "a\xE1\xBA\xBC\xC7\x8D" "b"},
        // A sequence that goes on from another's end takes its place, in
        // either order: the shorter one is a step of the longer.
        FilesCase{"ALongerSequenceTakesTheShortersPlace", "C.UTF-8",
                  {{"main", "<dead_acute> <e> : \"x\"\n<dead_acute> <e> <f> : \"y\"\n"
                            "<dead_grave> <a> <b> : \"z\"\n<dead_grave> <a> : \"w\"\n"
                            "<dead_grave> <n> : \"v\"\n<dead_grave> : \"u\"\n"}},
                  "dead_acute e b dead_acute e f dead_grave a b dead_grave n", "yzv"},
        FilesCase{"ASequenceOfOneKey", "C.UTF-8", {{"main", "<dead_acute> : \"z\"\n"}}, "a dead_acute e", "aze"},
        // %H the home folder, %S X's locale folder, %% a "%", any other
        // "%" with the letter after it dropped; what follows an include on
        // its line is read as a line.
        FilesCase{"IncludesNameTheirFilesAsXlibDoes", "C.UTF-8",
                  {{"one", "<dead_acute> <a> : \"1\"\n"},
                   {"x/two", "<dead_acute> <e> : \"2\"\n"},
                   {"th%ree", "<dead_acute> <i> : \"3\"\n"},
                   {"four", "<dead_acute> <o> : \"4\"\n"},
                   {"main", "include \"%H/one\"\ninclude \"%S/two\"\ninclude \"@/th%%ree\"\ninclude \"@/f%qour\"\n"
                            "include \"%H/one\" <dead_acute> <u> : \"5\"\n<dead_acute> include \"@/x/two\"\n"}},
                  "dead_acute a dead_acute e dead_acute i dead_acute o dead_acute u", "12345"},
        // An include that fails makes its line bad; so does a folder or a
        // device (Xlib reads /dev/zero without end).
        FilesCase{"AnIncludeThatFailsCostsItsLine", "C.UTF-8",
                  {{"main", "include \"@/nowhere\" <dead_acute> <a> : \"1\"\ninclude \"@/x\"\ninclude \"/dev/zero\"\n"
                            "include\ninclude <dead_acute> <e> : \"2\"\n<dead_acute> <o> : \"3\"\n"}},
                  "dead_acute a dead_acute e dead_acute o", "3"},
        // Files that include each other are read again and again, to
        // Xlib's depth: the innermost (depth 100) is main.
        FilesCase{"FilesThatIncludeEachOther", "C.UTF-8",
                  {{"main", "<dead_acute> <e> : \"1\"\ninclude \"%H/other\"\n<dead_acute> <a> : \"2\"\n"},
                   {"other", "<dead_acute> <e> : \"3\"\n<dead_acute> <i> : \"5\"\ninclude \"%H/main\"\n"
                             "<dead_acute> <i> : \"6\"\n<dead_acute> <o> : \"4\"\n"}},
                  "dead_acute e dead_acute a dead_acute o dead_acute i", "1246"},
        // Texts as Xlib keeps them: up to a NUL, what converts, and a key
        // symbol alone only where the locale's character set has its
        // character; a string that is not UTF-8 in a UTF-8 locale types
        // nothing (no field takes it from Xlib either).
        FilesCase{"TextsAreWhatXlibKeeps", "C",
                  {{"main", "<dead_acute> <a> : \"q\\000r\"\n<dead_acute> <e> : EuroSign\n"
                            "<dead_acute> <i> : iacute\n<dead_acute> <o> : \"\" oacute\n"
                            "<dead_acute> <u> : KP_1\n"}},
                  "dead_acute a dead_acute e dead_acute i dead_acute o dead_acute u b", "q\xC3\xAD" "b"},
        FilesCase{"AStringNotInTheLocalesCharacterSetTypesNothing", "C.UTF-8",
                  {{"main", "<dead_acute> <e> : \"\xE9\" eacute\n<dead_acute> <a> : \"\xC3\xA1\"\n"}},
                  "a dead_acute e dead_acute a b", "a\xC3\xA1" "b"},
        // Keys with modifiers are keys of their own, the newest first:
        // with none held, ~Shift <dead_acute> is behind None <dead_acute>,
        // which has no o after it.
        FilesCase{"KeysWithModifiersAreKeysOfTheirOwn", "C.UTF-8",
                  {{"main", "Shift <dead_acute> <e> : \"1\"\n!Ctrl <dead_acute> <a> : \"2\"\n"
                            "~Shift <dead_acute> <o> : \"3\"\nNone <dead_acute> <i> : \"4\"\n"
                            "! <dead_grave> <a> : \"5\"\n"}},
                  "dead_acute o dead_acute i dead_grave a dead_acute e", "45"},
        // A key that needs Shift held ends no sequence without it: Caps
        // Lock's E breaks the sequence off, Shift's ends it.
        FilesCase{"AKeyWithAModifierHeldEndsNoSequence", "C.UTF-8",
                  {{"main", "<dead_acute> : \"1\"\n<dead_acute> Shift <E> : \"2\"\n<dead_grave> <a> : \"3\"\n"}},
                  "a dead_acute L-E dead_grave a dead_acute S-E", "a32"},
        // The locale's sequence goes on with B, a user's line with Shift
        // held ends there: Shift+B types the user's text and b after it
        // is a key of its own; B without Shift (Caps Lock's) goes on.
        FilesCase{"AUsersLineWithShiftEndsWhereTheLocalesGoesOn", "C.UTF-8",
                  {{"x/utf8/Compose", "<Multi_key> <B> <period> : \"\xE1\xB8\x82\"\n<Multi_key> <B> <b> : \"X\"\n"},
                   {"main", "include \"%L\"\n<Multi_key> Shift <B> : \"shiftB\"\n"}},
                  "a Multi_key S-B b Multi_key L-B period", "ashiftBb\xE1\xB8\x82"},
        // Lines that differ in the modifiers held are ways of their own,
        // whichever comes first.
        FilesCase{"LinesThatDifferInTheModifiersHeldGoTheirOwnWays", "C.UTF-8",
                  {{"main", "Ctrl <dead_acute> <b> : \"1\"\n~Ctrl <dead_acute> <c> : \"2\"\n"
                            "~Ctrl <dead_grave> <c> : \"3\"\nCtrl <dead_grave> <b> : \"4\"\n"}},
                  "x dead_acute c y C-dead_acute b y C-dead_acute c y dead_acute b y dead_grave c C-dead_grave b",
                  "x2y1yyy34"},
        // None and ! look at Shift, Lock, Control and Alt (Mod1) alone:
        // NumLock, a logo key and AltGr may be held. Alt and Meta are
        // Mod1, Lock and Caps Lock.
        FilesCase{"NoneAndExactlyLookAtShiftLockControlAndAlt", "C.UTF-8",
                  {{"main", "None <F1> <0> : \"N\"\n! <1> <0> : \"E\"\n! Shift <exclam> <0> : \"X\"\n"
                            "Alt <6> <0> : \"A\"\nMeta <5> <0> : \"M\"\nLock <2> <0> : \"L\"\n"
                            "Caps <3> <0> : \"C\"\n~Lock <4> <0> : \"T\"\n"}},
                  "F1 0 N-F1 0 W-F1 0 G-F1 0 L-F1 0 C-F1 0 A-F1 0 N-1 0 S-exclam 0 N-S-exclam 0 C-S-exclam 0 "
                  "A-6 0 A-5 0 L-2 0 L-3 0 4 0 L-4 0",
                  "NNNN000EXX0AMLCT40"},
        // The newest way on from a node with a key symbol is tried first, and
        // a line that goes the way of an older node leaves it where it was.
        FilesCase{"TheNewestWayOnIsTriedFirst", "C.UTF-8",
                  {{"main", "<F1> <0> : \"1\"\nCtrl <F1> <1> : \"2\"\n"
                            "Ctrl <F2> <1> : \"3\"\n<F2> <0> : \"4\"\nCtrl <F2> <2> : \"5\"\n"}},
                  "x C-F1 1 y C-F1 0 y F1 0 y F1 1 y C-F2 1 y C-F2 2 y C-F2 0 y",
                  "x2yy1yyyy4y"},
        // A backslash before the line's end joins the lines; escapes.
        FilesCase{"LinesAndStringsAsXlibReadsThem", "C.UTF-8",
                  {{"main", "<dead_acute> \\\n<e> : \"x\\\n\" # a comment\n"
                            "\t<dead_acute><a>:\"\\x41\\x4g\\101\\q\\\"\\\\\"   \n"}},
                  "dead_acute e dead_acute a", "xA\x04gAq\"\\"}),
    [](const auto& info) { return std::string(info.param.name); });

// A long text: at most Xlib's 255 bytes, of whole characters.
TEST(ComposedKeys, ATextIsCutAtXlibsLengthBetweenCharacters) {
    ComposeFolder folder;
    folder.write("main", "<dead_acute> <e> : \"" + arrows(100) + "\"\n<dead_acute> <a> : \"" +
                             std::string(300, 'x') + "\"\n");
    qrv::ComposedKeys keys(folder.source("C.UTF-8"));
    EXPECT_EQ(typed(keys, "dead_acute e"), arrows(85));
    EXPECT_EQ(typed(keys, "dead_acute a"), std::string(255, 'x'));
}

// A key symbol alone types what Xlib converts to the locale's code sets
// (what an X client of Xlib's input method types for each): eucJP's first
// code set is ISO 8859-1's left half, and Xlib takes é ° ¥ for that set's
// (its right half) and types nothing, where iconv would give JIS X 0208's
// or 0212's; JIS X 0212 (ā, 丂) is no code set of Xlib's eucJP, and JIS X
// 0201's ‾ is of its left half, which Xlib's eucJP lacks. A string's text
// ends at a character of a code set the locale lacks.
TEST(ComposedKeys, AKeySymbolAloneTypesWhatXlibConvertsToTheLocalesCodeSets) {
    const std::string system = "/usr/share/X11/locale";
    if (access((system + "/locale.dir").c_str(), R_OK) != 0) GTEST_SKIP() << "no X locale files";
    struct Result {
        const char* locale;
        const char* result;  // a line's result
        const char* typed;
    };
    const char* const euc = "ja_JP.eucJP";
    const char* const latin1 = "de_DE.ISO-8859-1";
    const Result results[] = {
        {euc, "eacute", ""}, {euc, "degree", ""}, {euc, "yen", ""}, {euc, "U00B0", ""}, {euc, "overline", ""},
        {euc, "amacron", ""}, {euc, "U4E02", ""}, {euc, "EuroSign", ""},
        {euc, "Greek_alpha", "\xCE\xB1"}, {euc, "kana_A", "\xE3\x82\xA2"}, {euc, "UFF71", "\xEF\xBD\xB1"},
        {euc, "U65E5", "\xE6\x97\xA5"}, {euc, "UFFE3", "\xEF\xBF\xA3"}, {euc, "backslash", "\\"},
        {euc, "\"a\\217\\253\\261b\"", "a"}, {euc, "\"a\\241\\353b\"", "a\xC2\xB0" "b"},
        {euc, "\"a\\216\\261b\"", "a\xEF\xBD\xB1" "b"},
        // The controls: a locale whose code sets are ISO 8859-1's halves, and a UTF-8 one.
        {latin1, "eacute", "\xC3\xA9"}, {latin1, "yen", "\xC2\xA5"}, {latin1, "Greek_alpha", ""},
        {"C.UTF-8", "U4E02", "\xE4\xB8\x82"}, {"C.UTF-8", "eacute", "\xC3\xA9"}};
    zarnet_test::TempFolder folder("qrv-compose");
    for (const Result& result : results) {
        locale_t installed = newlocale(LC_ALL_MASK, result.locale, locale_t(0));
        if (installed == locale_t(0)) {
            ADD_FAILURE() << "needs the locale " << result.locale << " (scripts/setup.sh generates it)";
            continue;
        }
        freelocale(installed);
        const std::string path = (folder / "main").string();
        std::ofstream(path, std::ios::binary) << "<Multi_key> <a> : " << result.result << "\n";
        qrv::ComposedKeys keys(qrv::ComposeSource{.path = path, .locale = result.locale, .x_locale_path = system});
        EXPECT_EQ(typed(keys, "Multi_key a"), result.typed) << result.locale << ": " << result.result;
    }
}

// Files Xlib's own input method would never finish reading, to be kept from
// it: a pipe, a device other than the null one, a file that includes
// itself twice (2^100 reads), one of those included. The null device and a
// folder read as empty, as Xlib reads them, and the rest of the include's
// line is read; a file that includes itself once is read 100 times.
TEST(ComposedKeys, FilesXlibWouldNeverFinishAreToBeKeptFromIt) {
    ComposeFolder folder;
    ASSERT_EQ(mkfifo(folder.path("pipe").c_str(), 0600), 0);
    folder.write("self", "<dead_acute> <a> : \"2\"\ninclude \"%H/self\"\ninclude \"%H/self\"\n");
    folder.write("zero", "<dead_acute> <a> : \"2\"\ninclude \"/dev/zero\"\n");
    folder.write("a pipe included", "include \"%H/pipe\"\n<dead_acute> <a> : \"2\"\n");
    folder.write("once", "<dead_acute> <o> : \"3\"\ninclude \"%H/once\"\n");
    folder.write("good", "include \"/dev/null\" <dead_acute> <a> : \"1\"\ninclude \"%H/x\" <dead_acute> <e> : \"2\"\n"
                         "include \"%H/once\"\n");
    for (const auto& [name, kept] : {std::pair{"pipe", true}, std::pair{"self", true}, std::pair{"zero", true},
                                     std::pair{"a pipe included", true}, std::pair{"good", false}}) {
        qrv::ComposedKeys keys(folder.source("C.UTF-8", name));
        EXPECT_EQ(keys.reading().kept_from_xlib, kept) << name;
    }
    qrv::ComposedKeys good(folder.source("C.UTF-8", "good"));
    EXPECT_EQ(typed(good, "dead_acute a dead_acute e dead_acute o"), "123");
}

// The program's own table: files kept from Xlib give no sequences (Xlib,
// given none, composes nothing either), which stderr says once; while the
// guard lives (SDL opening Xlib's input method) XCOMPOSEFILE names no
// file, and after it is as it was. A good file reaches Xlib as it is.
TEST(ComposedKeys, FilesKeptFromXlibComposeNothingAndXlibIsGivenNone) {
    LocaleEnvironment environment;
    setenv("LANG", "C.UTF-8", 1);
    zarnet_test::TempFolder root("qrv-compose");
    const std::filesystem::path pipe = root / "pipe", good = root / "good", plain = root / "plain",
                                looping = root / "looping";
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    std::ofstream(good) << "<dead_acute> <e> : \"\xC3\xA9\"\n";
    std::filesystem::create_directories(plain);
    std::filesystem::create_directories(looping);
    std::ofstream(looping / ".XCompose") << "<dead_acute> <e> : \"\xC3\xA9\"\ninclude \"%H/.XCompose\"\n"
                                            "include \"%H/.XCompose\"\n";
    struct Setting {
        const char* name;
        std::string value;
        bool kept;
    };
    for (const Setting& setting : {Setting{"XCOMPOSEFILE", pipe.string(), true},
                                   Setting{"XCOMPOSEFILE", "/dev/zero", true},
                                   Setting{"HOME", looping.string(), true},
                                   Setting{"XCOMPOSEFILE", good.string(), false}}) {
        unsetenv("XCOMPOSEFILE");
        setenv("HOME", plain.c_str(), 1);
        setenv(setting.name, setting.value.c_str(), 1);
        const std::string what = std::string(setting.name) + "=" + setting.value;
        const auto named = []() -> std::string {
            const char* value = std::getenv("XCOMPOSEFILE");
            return value != nullptr ? "[" + std::string(value) + "]" : "unset";
        };
        const std::string before = named();
        ::testing::internal::CaptureStderr();
        qrv::ComposedKeys keys;
        {
            const qrv::XlibComposeGuard guard(keys);
            EXPECT_EQ(named(), setting.kept ? "[]" : before) << what;
        }
        EXPECT_EQ(named(), before) << what;
        EXPECT_EQ(typed(keys, "a dead_acute e"), setting.kept ? "ae" : "a\xC3\xA9") << what;
        const std::string err = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), setting.kept ? 1 : 0) << what << ": " << err;
        EXPECT_EQ(err.find("kept from") != std::string::npos, setting.kept) << what << ": " << err;
    }
}

// Includes within includes: as deep as Xlib reads (100), no further.
TEST(ComposedKeys, IncludesAreReadAsDeepAsXlibReadsThem) {
    ComposeFolder folder;
    for (int i = 0; i <= 120; ++i) {
        std::string text = "include \"%H/f" + std::to_string(i + 1) + "\"\n";
        if (i == 100) text += "<dead_acute> <e> : \"D\"\n";
        if (i == 101) text += "<dead_acute> <a> : \"A\"\n";
        folder.write("f" + std::to_string(i), text);
    }
    qrv::ComposedKeys keys(folder.source("C.UTF-8", "f0"));
    EXPECT_EQ(typed(keys, "dead_acute e dead_acute a"), "D");
}

// Hostile files cost bounded memory and time: a huge one is read up to a
// bound, includes that double at each level stop at it (Xlib would read
// 2^100 files), garbage is bad lines.
TEST(ComposedKeys, HostileFilesAreReadWithinBounds) {
    ComposeFolder folder;
    std::string huge = "<dead_acute> <e> : \"1\"\n";
    for (int i = 0; huge.size() < (size_t(6) << 20); ++i) {
        huge += "<Multi_key> <U" + std::to_string(10000 + i % 50000) + "> <a> <b> <c> : \"" + std::string(40, 'y') +
                "\"\n";
    }
    folder.write("huge", huge);
    for (int i = 0; i < 40; ++i) {
        const std::string next = "include \"%H/d" + std::to_string(i + 1) + "\"\n";
        folder.write("d" + std::to_string(i), next + "<dead_acute> <a> : \"2\"\n" + next);
    }
    folder.write("d40", std::string(200000, 'z') + "\n");
    folder.write("self", "<dead_acute> <a> : \"2\"\ninclude \"%H/self\"\ninclude \"%H/self\"\n");
    std::string garbage;
    for (uint32_t i = 0; i < (1u << 20); ++i) garbage += char(i * 7919u % 251u);
    folder.write("garbage", garbage + "\n<dead_acute> <o> : \"3\"\n");
    for (const char* name : {"huge", "d0", "self", "garbage"}) {
        qrv::ComposedKeys keys(folder.source("C.UTF-8", name));
        const qrv::ComposeReading& reading = keys.reading();
        EXPECT_LE(reading.bytes_read, size_t(4) << 20) << name;
        EXPECT_GT(reading.sequences, 0u) << name;
        EXPECT_EQ(reading.cut_short, std::string(name) != "garbage") << name;
    }
    qrv::ComposedKeys huge_keys(folder.source("C.UTF-8", "huge")), doubling(folder.source("C.UTF-8", "d0")),
        garbage_keys(folder.source("C.UTF-8", "garbage"));
    EXPECT_EQ(typed(huge_keys, "dead_acute e"), "1");
    EXPECT_EQ(typed(doubling, "dead_acute a"), "2");
    EXPECT_EQ(typed(garbage_keys, "dead_acute o"), "3");
}

// The program says there are no sequences only where there are none.
TEST(ComposedKeys, NoSequencesIsSaidOnlyWhereThereAreNone) {
    ComposeFolder folder;
    folder.write("bad", bad_lines + bad_lines);
    folder.write("good", bad_lines + good_lines);
    const std::string note = "[keys] No compose sequences for the locale";
    for (const auto& [name, said] : {std::pair{"bad", true}, std::pair{"good", false}}) {
        ::testing::internal::CaptureStderr();
        qrv::ComposedKeys keys(folder.source("C.UTF-8", name));
        keys.press(XKB_KEY_dead_acute, "");
        const std::string err = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(err.find(note) != std::string::npos, said) << name << ": " << err;
    }
}

} // namespace
