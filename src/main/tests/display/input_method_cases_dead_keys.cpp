// Dead keys that Xlib lets through to a shown field: with the X focus
// PointerRoot (a bare X server's, the pointer over the window) SDL's input
// context is not told it has the keyboard and composes nothing, and a locale
// or a Compose file of the user's with no dead keys (XCOMPOSEFILE naming
// nothing, an empty file, a folder or garbage) has no sequence to take them
// into. SDL's own text of such a key is not UTF-8 (´ is the byte 0xB4) or
// not what the key types (` ^ ~). A key Xlib lets through types what an X
// client of Xlib's own input method types in the same setting, the
// reference each case runs first, and what the key types typed ahead of
// the page. The controls: the focus given to the window, and a window
// manager, where SDL's input context composes.
#include <algorithm>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "input_method_case.hpp"

namespace input_method_test {
namespace {

using qrv_display_test::InputMethodDaemon;

const InputMethodSetup ibus_us_intl{InputMethodDaemon::ibus, "xkb:us:intl:eng"};
const InputMethodSetup fcitx_us_intl{InputMethodDaemon::fcitx5, "keyboard", true, "us-intl"};

const char* const us_intl = "us -variant intl";

const std::string e_acute = "\xC3\xA9", e_grave = "\xC3\xA8", acute = "\xC2\xB4", a_acute = "\xC3\xA1";

std::string fields(const std::string& label) { return "label [" + label + "] other []"; }

// Keys (key symbols' names) typed into Label all at once, or one at a time
// with a pause after each, as a person types.
std::vector<Do> in_one_burst(const std::string& keys) { return {Click(Target::label), KeySyms(keys), Settle()}; }
std::vector<Do> at_a_persons_pace(const std::string& keys) {
    std::vector<Do> steps = {Click(Target::label)};
    size_t from = 0;
    while (from < keys.size()) {
        const size_t space = std::min(keys.find(' ', from), keys.size());
        steps.push_back(KeySyms(keys.substr(from, space - from)));
        steps.push_back(Pause(200));
        from = space + 1;
    }
    steps.push_back(Settle());
    return steps;
}
// Typed while the program is busy, Return and Tab first to open the mod's
// page and reach Label.
std::vector<Do> typed_ahead(const std::string& keys) {
    return {Hold(), KeySyms("Return Tab " + keys), LetGo(), PageOpen(), Settle()};
}

const std::string acute_e = "a dead_acute e";

// Where the keys are typed: how the window has the keyboard (the focus
// PointerRoot, or given by the test or by openbox), the locale, the user's
// Compose file (XCOMPOSEFILE naming a path as it is, or a file of this text).
struct Setting {
    bool pointer_root = false;
    bool window_manager = false;
    const char* lang = nullptr;
    std::string compose_path = "";
    std::string compose_file = "";
    const char* layout = us_intl;
    // HOME a folder of the test's, with this .XCompose when given.
    bool home = false;
    std::string home_compose_file = "";
    std::vector<std::string> pipes = {};
    std::vector<std::pair<std::string, std::string>> x_locale_files = {};
};
Setting with_the_pointer_root(Setting setting) {
    setting.pointer_root = true;
    return setting;
}
const Setting pointer_root{.pointer_root = true}, focus_given{}, openbox{.window_manager = true};
// A locale of another character set whose Compose file has no sequences.
const char* const japanese_euc = "ja_JP.eucJP";
const Setting japanese{.lang = japanese_euc}, japanese_under_openbox{.window_manager = true, .lang = japanese_euc},
    japanese_pointer_root{.pointer_root = true, .lang = japanese_euc};
const std::string missing_file = "/nonexistent/XCompose";
const Setting compose_file_missing{.compose_path = missing_file},
    compose_file_missing_under_openbox{.window_manager = true, .compose_path = missing_file},
    compose_file_empty{.compose_path = "/dev/null"}, compose_file_a_folder{.compose_path = "/usr/share/X11/locale"},
    compose_file_garbage{.compose_file = "\x01\xFF garbage <dead_acute <e> :: \"\n<<>> \"\\x\n\xC3(\n"};

// Label holds `label` after `steps`, as the reference types the same keys
// in the same setting.
InputMethodCase dead_keys(const char* name, std::optional<InputMethodSetup> input_method, std::vector<Do> steps,
                          const std::string& label, const Setting& setting) {
    return {.name = name, .input_method = std::move(input_method), .act = Act::fields, .steps = std::move(steps),
            .said = fields(label), .window_manager = setting.window_manager, .layout = setting.layout,
            .compose_file = setting.compose_file, .lang = setting.lang, .pointer_root = setting.pointer_root,
            .compose_path = setting.compose_path, .home = setting.home, .home_compose_file = setting.home_compose_file,
            .pipes = setting.pipes, .x_locale_files = setting.x_locale_files, .as_the_reference_types = true};
}
InputMethodCase typed_ahead_steps(const char* name, std::vector<Do> steps, const std::string& label,
                                  const Setting& setting) {
    InputMethodCase c = dead_keys(name, no_input_method, std::move(steps), label, setting);
    c.act = Act::mods_menu;
    return c;
}
InputMethodCase typed_ahead_case(const char* name, const std::string& keys, const std::string& label,
                                 const Setting& setting) {
    return typed_ahead_steps(name, typed_ahead(keys), label, setting);
}
InputMethodCase typed_ahead_case(const char* name, const std::string& label, const Setting& setting) {
    return typed_ahead_case(name, acute_e, label, setting);
}
// Label holds `label` after `steps` under an input method over D-Bus, as a
// client of that input method of its own types the keys (with an input
// context never told it has the keyboard, as SDL's with the focus
// PointerRoot): Xlib's own input method is not the reference there.
InputMethodCase as_the_input_method_types(const char* name, const InputMethodSetup& input_method,
                                          std::vector<Do> steps, const std::string& label) {
    InputMethodCase c = dead_keys(name, input_method, std::move(steps), label, pointer_root);
    c.as_the_reference_types = false;
    return c;
}

// Compose files that Xlib reads otherwise than libxkbcommon: a user's line
// that gives a sequence of the locale's file a key symbol alone (Xlib takes
// the line whole, so ' k types "é"), a locale of ISO 8859-1 whose file the
// user's includes (every file's strings are in the locale's character set),
// and a file with more bad lines than libxkbcommon bears (Xlib skips each
// alone). Keys typed ahead and with the focus PointerRoot are composed by
// the port, those with the focus given by SDL's input context: all three
// type what Xlib types.
const std::string over_the_locales_line = "a dead_acute k dead_acute e b";
const Setting a_users_line_over_the_locales{.lang = "C.UTF-8",
                                            .compose_file = "include \"%L\"\n<dead_acute> <k> : eacute\n"
                                                            "<dead_acute> <e> : \"X\"\n"},
    a_users_line_over_the_locales_pointer_root{.pointer_root = true, .lang = "C.UTF-8",
                                               .compose_file = a_users_line_over_the_locales.compose_file};
const std::string in_latin1 = "a dead_acute e dead_grave a dead_acute q b";
const Setting a_latin1_locale{.lang = "de_DE.ISO-8859-1",
                              .compose_file = "include \"%L\"\n<dead_acute> <q> : \"Q\"\n"},
    a_latin1_locale_pointer_root{.pointer_root = true, .lang = "de_DE.ISO-8859-1",
                                 .compose_file = a_latin1_locale.compose_file};
const std::string past_bad_lines = "a dead_acute e dead_grave a b";
// Each bad to Xlib, which skips it alone, and to libxkbcommon, which
// refuses a file past ten.
const std::string thirteen_bad_lines = "<dead_acute> <nosuchkey> : \"1\"\nHyper <dead_acute> <a> : \"2\"\n"
                                       "<dead_acute> <a> : \"3\n<dead_acute> <a> : \"4\" aacute junk\n"
                                       "<dead_acute> <a> \"5\"\n<dead_acute> <a> : \"6\" : \n"
                                       "<dead_acute <a> : \"7\"\n<<>> :: \"\n"
                                       "include \"/nonexistent/XCompose\" <dead_acute> <a> : \"9\"\n"
                                       "<dead_acute> <a> : \"10\" nosuchkey\n<dead_acute> <a> : nosuchkey\n"
                                       "<dead_acute> <a> <b> <c> <d> <e> <f> <g> <h> <i> <j> <k> : \"12\"\n"
                                       "~ <dead_acute> <a> : \"13\"\n";
const Setting bad_lines{.lang = "C.UTF-8",
                        .compose_file = thirteen_bad_lines + "<dead_acute> <e> : \"\xE1\xBA\xBC\"\n" +
                                        "<dead_grave> <a> : \"\xC7\x8D\"\n"},
    bad_lines_pointer_root{.pointer_root = true, .lang = "C.UTF-8", .compose_file = bad_lines.compose_file};
const std::string a_grave = "\xC3\xA0", e_tilde = "\xE1\xBA\xBC", a_caron = "\xC7\x8D";

// Locales spelled as the C library takes them but locale.alias does not
// list them, which Xlib tries again with the codeset lower-cased and
// without '-'; the control, de_DE.utf8, is listed as it is.
const std::string acute_e_b = "a dead_acute e b";
const Setting de_DE_UTF8{.lang = "de_DE.UTF8"}, en_US_UTF8{.lang = "en_US.UTF8"}, en_US_utf_8{.lang = "en_US.utf-8"},
    C_UTF8{.lang = "C.UTF8"}, de_DE_utf8{.lang = "de_DE.utf8"};
// The locale's sequences reached through a user's include of "%L" there.
const std::string with_the_locales = "a dead_acute e dead_acute q b";
const std::string the_locales_and_Q = "include \"%L\"\n<dead_acute> <q> : \"Q\"\n";
const Setting de_DE_UTF8_included{.lang = "de_DE.UTF8", .compose_file = the_locales_and_Q},
    de_DE_utf8_included{.lang = "de_DE.utf8", .compose_file = the_locales_and_Q};

// A user's ~/.XCompose over the locale's with lines that need modifiers:
// Shift+B ends the user's sequence where the locale's goes on (Ḃ with a
// period); Control+e ends the user's, and "!" and "~Shift" ones are left
// for the locale's by Shift held.
const char* const us_intl_compose = "us -variant intl -option compose:ralt";
const std::string the_locales_copyright = "a Multi_key S-O S-C b";
// b comes a moment after Shift+B, the same key: SDL takes a press of the
// key its input context just took, made at the same time of the server's,
// for a copy of that press and makes no key-down of it (only a program
// types a key twice within a millisecond).
std::vector<Do> shift_b_then_b(std::vector<Do> before, std::vector<Do> after) {
    std::vector<Do> steps = std::move(before);
    steps.insert(steps.end(), {KeySyms("a Multi_key S-B"), Pause(50), KeySyms("b")});
    steps.insert(steps.end(), after.begin(), after.end());
    return steps;
}
const std::vector<Do> shift_b_typed_ahead = shift_b_then_b({Hold(), KeySyms("Return Tab")},
                                                           {LetGo(), PageOpen(), Settle()}),
                      shift_b_in_the_field = shift_b_then_b({Click(Target::label)}, {Settle()});
const Setting a_shift_line{.lang = "en_US.UTF-8", .layout = us_intl_compose, .home = true,
                           .home_compose_file = "include \"%L\"\n<Multi_key> Shift <B> : \"shiftB\"\n"};
const std::string control_e_and_shifted = "a Multi_key C-e Multi_key S-E equal Multi_key S-O S-C b";
const Setting control_and_exact_lines{
    .lang = "en_US.UTF-8", .layout = us_intl_compose, .home = true,
    .home_compose_file = "include \"%L\"\n<Multi_key> Ctrl <e> : \"ctrlE\"\n<Multi_key> ! <E> : \"bareE\"\n"
                         "<Multi_key> ~Shift <O> <C> : \"notShift\"\n"};
const std::string shift_b_typed = "ashiftBb", control_e_typed = "actrlE\xE2\x82\xAC\xC2\xA9" "b",
                  copyright_typed = "a\xC2\xA9" "b";

// X's locale folders of XLOCALEDIR (one not there, then one of the test's,
// whose compose.dir gives en_US.UTF-8 a file of its own) before the
// system's.
const std::string with_its_own = "a dead_acute e dead_acute a b";
const Setting an_x_locale_folder{
    .lang = "en_US.UTF-8",
    .x_locale_files = {{"compose.dir", "mine/Compose:\t\ten_US.UTF-8\n"},
                       {"mine/Compose", "include \"/usr/share/X11/locale/en_US.UTF-8/Compose\"\n"
                                        "<dead_acute> <e> : \"X\"\n"}}};

// A key symbol alone in eucJP: Xlib converts é to nothing (it takes it for
// ISO 8859-1's, whose right half eucJP lacks) and α to JIS X 0208's.
const std::string keysyms_alone = "a dead_acute e dead_acute a b";
const Setting keysyms_in_japanese{.lang = japanese_euc,
                                  .compose_file = "include \"%L\"\n<dead_acute> <e> : eacute\n"
                                                  "<dead_acute> <a> : Greek_alpha\n"};
const std::string alpha = "\xCE\xB1";

// Compose files Xlib's own input method would never finish reading, named
// by XCOMPOSEFILE or there as ~/.XCompose: a pipe, /dev/zero, a file that
// includes itself twice. Xlib would hang the start in SDL's opening of its
// input method; the port keeps them from it, and the program starts with
// no compose sequences, saying so once. Xlib cannot be the reference.
const Setting a_pipe_named{.compose_path = "@/pipe", .pipes = {"pipe"}},
    zero_named{.compose_path = "/dev/zero"},
    a_loop_named{.compose_file = "<dead_acute> <e> : \"X\"\ninclude \"@/XCompose\"\ninclude \"@/XCompose\"\n"},
    a_pipe_at_home{.home = true, .pipes = {"home/.XCompose"}},
    a_loop_at_home{.home = true, .home_compose_file = "<dead_acute> <e> : \"X\"\ninclude \"%H/.XCompose\"\n"
                                                      "include \"%H/.XCompose\"\n"};
// The control: a good file at home composes.
const Setting a_good_file_at_home{.lang = "C.UTF-8", .home = true, .home_compose_file = the_locales_and_Q};
InputMethodCase kept_from_xlib(InputMethodCase c) {
    c.as_the_reference_types = false;
    c.keys_line = "kept from";
    return c;
}

INSTANTIATE_TEST_SUITE_P(
    DeadKeys, UnderAnInputMethod,
    ::testing::Values(
        // The focus PointerRoot: SDL's input context composes nothing, the
        // port composes as it would.
        dead_keys("ADeadKeyWithThePointerRootFocus", no_input_method, in_one_burst(acute_e), "a" + e_acute,
                  pointer_root),
        dead_keys("ADeadKeyWithThePointerRootFocusAtAPersonsPace", no_input_method, at_a_persons_pace(acute_e),
                  "a" + e_acute, pointer_root),
        dead_keys("ADeadKeyTwiceWithThePointerRootFocus", no_input_method, in_one_burst("a dead_acute dead_acute b"),
                  "a" + acute + "b", pointer_root),
        dead_keys("ADeadKeyTwiceWithThePointerRootFocusAtAPersonsPace", no_input_method,
                  at_a_persons_pace("a dead_acute dead_acute b"), "a" + acute + "b", pointer_root),
        // SDL's text of ` is "`", which is UTF-8 but not what the key types.
        dead_keys("ADeadGraveWithThePointerRootFocus", no_input_method, in_one_burst("a dead_grave e"),
                  "a" + e_grave, pointer_root),
        dead_keys("ADeadKeyThenBackSpaceWithThePointerRootFocus", no_input_method,
                  in_one_burst("a b dead_acute BackSpace c"), "abc", pointer_root),
        dead_keys("ADeadKeyWithThePointerRootFocusUnderIbus", ibus_us_intl, in_one_burst(acute_e), "a" + e_acute,
                  pointer_root),
        dead_keys("ADeadKeyWithThePointerRootFocusAtAPersonsPaceUnderIbus", ibus_us_intl,
                  at_a_persons_pace(acute_e), "a" + e_acute, pointer_root),
        dead_keys("ADeadKeyWithThePointerRootFocusUnderFcitx", fcitx_us_intl, in_one_burst(acute_e), "a" + e_acute,
                  pointer_root),
        dead_keys("ADeadKeyWithThePointerRootFocusAtAPersonsPaceUnderFcitx", fcitx_us_intl,
                  at_a_persons_pace(acute_e), "a" + e_acute, pointer_root),
        dead_keys("ADeadKeyWithThePointerRootFocusUnderNabi", nabi, in_one_burst(acute_e), "a" + e_acute,
                  pointer_root),
        dead_keys("ADeadKeyWithThePointerRootFocusAtAPersonsPaceUnderNabi", nabi, at_a_persons_pace(acute_e),
                  "a" + e_acute, pointer_root),
        // The controls: the focus given to the window, by the test or by a
        // window manager.
        dead_keys("ADeadKeyWithTheFocusGiven", no_input_method, in_one_burst(acute_e), "a" + e_acute, focus_given),
        dead_keys("ADeadKeyWithTheFocusGivenAtAPersonsPace", no_input_method, at_a_persons_pace(acute_e),
                  "a" + e_acute, focus_given),
        dead_keys("ADeadKeyUnderAWindowManager", no_input_method, in_one_burst(acute_e), "a" + e_acute, openbox),

        // A locale whose Compose file has no dead keys: the dead key types
        // nothing, its letter itself.
        dead_keys("ADeadKeyInALocaleWithoutDeadKeys", no_input_method, in_one_burst(acute_e), "ae", japanese),
        dead_keys("ADeadKeyInALocaleWithoutDeadKeysAtAPersonsPace", no_input_method, at_a_persons_pace(acute_e),
                  "ae", japanese),
        dead_keys("ADeadKeyInALocaleWithoutDeadKeysUnderAWindowManager", no_input_method, in_one_burst(acute_e),
                  "ae", japanese_under_openbox),
        dead_keys("ADeadKeyInALocaleWithoutDeadKeysWithThePointerRootFocus", no_input_method, in_one_burst(acute_e),
                  "ae", japanese_pointer_root),
        // SDL's text of ´ there is "´": UTF-8, but not what the key types.
        dead_keys("ADeadKeyInALocaleWithoutDeadKeysUnderNabi", nabi, in_one_burst(acute_e), "ae", japanese),
        typed_ahead_case("ADeadKeyTypedAheadInALocaleWithoutDeadKeys", "ae", japanese),

        // XCOMPOSEFILE naming no Compose file: no sequences at all.
        dead_keys("ADeadKeyWithTheUsersComposeFileMissing", no_input_method, in_one_burst(acute_e), "ae",
                  compose_file_missing),
        dead_keys("ADeadKeyWithTheUsersComposeFileMissingAtAPersonsPace", no_input_method, at_a_persons_pace(acute_e),
                  "ae", compose_file_missing),
        dead_keys("ADeadKeyWithTheUsersComposeFileMissingUnderAWindowManager", no_input_method,
                  in_one_burst(acute_e), "ae", compose_file_missing_under_openbox),
        dead_keys("ADeadKeyWithTheUsersComposeFileMissingUnderNabi", nabi, in_one_burst(acute_e), "ae",
                  compose_file_missing),
        dead_keys("ADeadKeyWithTheUsersComposeFileEmpty", no_input_method, in_one_burst(acute_e), "ae",
                  compose_file_empty),
        dead_keys("ADeadKeyWithTheUsersComposeFileAFolder", no_input_method, in_one_burst(acute_e), "ae",
                  compose_file_a_folder),
        dead_keys("ADeadKeyWithTheUsersComposeFileGarbage", no_input_method, in_one_burst(acute_e), "ae",
                  compose_file_garbage),
        typed_ahead_case("ADeadKeyTypedAheadWithTheUsersComposeFileMissing", "ae", compose_file_missing),
        // Compose files Xlib reads otherwise than libxkbcommon: typed
        // ahead and with the focus PointerRoot the port composes; the
        // controls, with the focus given, are SDL's input context's.
        typed_ahead_case("AUsersLineOverTheLocalesTypedAhead", over_the_locales_line, "a" + e_acute + "Xb",
                         a_users_line_over_the_locales),
        dead_keys("AUsersLineOverTheLocalesWithThePointerRootFocus", no_input_method,
                  in_one_burst(over_the_locales_line), "a" + e_acute + "Xb",
                  a_users_line_over_the_locales_pointer_root),
        dead_keys("AUsersLineOverTheLocalesWithTheFocusGiven", no_input_method, in_one_burst(over_the_locales_line),
                  "a" + e_acute + "Xb", a_users_line_over_the_locales),
        typed_ahead_case("ALatin1LocalesComposeFileTypedAhead", in_latin1, "a" + e_acute + a_grave + "Qb",
                         a_latin1_locale),
        dead_keys("ALatin1LocalesComposeFileWithThePointerRootFocus", no_input_method, in_one_burst(in_latin1),
                  "a" + e_acute + a_grave + "Qb", a_latin1_locale_pointer_root),
        dead_keys("ALatin1LocalesComposeFileWithTheFocusGiven", no_input_method, in_one_burst(in_latin1),
                  "a" + e_acute + a_grave + "Qb", a_latin1_locale),
        typed_ahead_case("AComposeFileWithBadLinesTypedAhead", past_bad_lines, "a" + e_tilde + a_caron + "b",
                         bad_lines),
        dead_keys("AComposeFileWithBadLinesWithThePointerRootFocus", no_input_method, in_one_burst(past_bad_lines),
                  "a" + e_tilde + a_caron + "b", bad_lines_pointer_root),
        dead_keys("AComposeFileWithBadLinesWithTheFocusGiven", no_input_method, in_one_burst(past_bad_lines),
                  "a" + e_tilde + a_caron + "b", bad_lines),

        // Locales spelled otherwise than locale.alias lists them: typed
        // ahead and with the focus PointerRoot the port composes, with the
        // focus given SDL's input context.
        typed_ahead_case("ALocaleSpelledDeDEUTF8TypedAhead", acute_e_b, "a" + e_acute + "b", de_DE_UTF8),
        dead_keys("ALocaleSpelledDeDEUTF8WithThePointerRootFocus", no_input_method, in_one_burst(acute_e_b),
                  "a" + e_acute + "b", with_the_pointer_root(de_DE_UTF8)),
        dead_keys("ALocaleSpelledDeDEUTF8WithTheFocusGiven", no_input_method, in_one_burst(acute_e_b),
                  "a" + e_acute + "b", de_DE_UTF8),
        typed_ahead_case("ALocaleSpelledEnUSUTF8TypedAhead", acute_e_b, "a" + e_acute + "b", en_US_UTF8),
        dead_keys("ALocaleSpelledEnUSUTF8WithThePointerRootFocus", no_input_method, in_one_burst(acute_e_b),
                  "a" + e_acute + "b", with_the_pointer_root(en_US_UTF8)),
        dead_keys("ALocaleSpelledEnUSUTF8WithTheFocusGiven", no_input_method, in_one_burst(acute_e_b),
                  "a" + e_acute + "b", en_US_UTF8),
        typed_ahead_case("ALocaleSpelledEnUSLowerUtfDash8TypedAhead", acute_e_b, "a" + e_acute + "b", en_US_utf_8),
        dead_keys("ALocaleSpelledEnUSLowerUtfDash8WithThePointerRootFocus", no_input_method, in_one_burst(acute_e_b),
                  "a" + e_acute + "b", with_the_pointer_root(en_US_utf_8)),
        dead_keys("ALocaleSpelledEnUSLowerUtfDash8WithTheFocusGiven", no_input_method, in_one_burst(acute_e_b),
                  "a" + e_acute + "b", en_US_utf_8),
        typed_ahead_case("ALocaleSpelledCUTF8TypedAhead", acute_e_b, "a" + e_acute + "b", C_UTF8),
        dead_keys("ALocaleSpelledCUTF8WithThePointerRootFocus", no_input_method, in_one_burst(acute_e_b),
                  "a" + e_acute + "b", with_the_pointer_root(C_UTF8)),
        dead_keys("ALocaleSpelledCUTF8WithTheFocusGiven", no_input_method, in_one_burst(acute_e_b),
                  "a" + e_acute + "b", C_UTF8),
        typed_ahead_case("ALocaleSpelledAsItsAliasTypedAhead", acute_e_b, "a" + e_acute + "b", de_DE_utf8),
        dead_keys("ALocaleSpelledAsItsAliasWithThePointerRootFocus", no_input_method, in_one_burst(acute_e_b),
                  "a" + e_acute + "b", with_the_pointer_root(de_DE_utf8)),
        dead_keys("ALocaleSpelledAsItsAliasWithTheFocusGiven", no_input_method, in_one_burst(acute_e_b),
                  "a" + e_acute + "b", de_DE_utf8),
        typed_ahead_case("ALocaleSpelledOtherwiseIncludedTypedAhead", with_the_locales, "a" + e_acute + "Qb",
                         de_DE_UTF8_included),
        dead_keys("ALocaleSpelledOtherwiseIncludedWithThePointerRootFocus", no_input_method,
                  in_one_burst(with_the_locales), "a" + e_acute + "Qb", with_the_pointer_root(de_DE_UTF8_included)),
        dead_keys("ALocaleSpelledOtherwiseIncludedWithTheFocusGiven", no_input_method, in_one_burst(with_the_locales),
                  "a" + e_acute + "Qb", de_DE_UTF8_included),
        typed_ahead_case("ALocaleSpelledAsItsAliasIncludedTypedAhead", with_the_locales, "a" + e_acute + "Qb",
                         de_DE_utf8_included),

        // A user's lines with modifiers, the controls a sequence of the
        // locale's in the same setting.
        typed_ahead_steps("AUsersLineWithShiftTypedAhead", shift_b_typed_ahead, shift_b_typed, a_shift_line),
        dead_keys("AUsersLineWithShiftWithThePointerRootFocus", no_input_method, shift_b_in_the_field, shift_b_typed,
                  with_the_pointer_root(a_shift_line)),
        dead_keys("AUsersLineWithShiftWithTheFocusGiven", no_input_method, shift_b_in_the_field, shift_b_typed,
                  a_shift_line),
        typed_ahead_case("TheLocalesLineBesideAUsersWithShiftTypedAhead", the_locales_copyright, copyright_typed,
                         a_shift_line),
        dead_keys("TheLocalesLineBesideAUsersWithShiftWithTheFocusGiven", no_input_method,
                  in_one_burst(the_locales_copyright), copyright_typed, a_shift_line),
        typed_ahead_case("AUsersLinesWithControlAndExactlyTypedAhead", control_e_and_shifted, control_e_typed,
                         control_and_exact_lines),
        dead_keys("AUsersLinesWithControlAndExactlyWithThePointerRootFocus", no_input_method,
                  in_one_burst(control_e_and_shifted), control_e_typed, with_the_pointer_root(control_and_exact_lines)),
        dead_keys("AUsersLinesWithControlAndExactlyWithTheFocusGiven", no_input_method,
                  in_one_burst(control_e_and_shifted), control_e_typed, control_and_exact_lines),

        // XLOCALEDIR's folders come before the system's.
        typed_ahead_case("AnXLocaleFolderOfTheUsersTypedAhead", with_its_own, "aX" + a_acute + "b",
                         an_x_locale_folder),
        dead_keys("AnXLocaleFolderOfTheUsersWithThePointerRootFocus", no_input_method, in_one_burst(with_its_own),
                  "aX" + a_acute + "b", with_the_pointer_root(an_x_locale_folder)),
        dead_keys("AnXLocaleFolderOfTheUsersWithTheFocusGiven", no_input_method, in_one_burst(with_its_own),
                  "aX" + a_acute + "b", an_x_locale_folder),

        // Key symbols alone in eucJP.
        typed_ahead_case("KeySymbolsAloneInALocaleOfAnotherCharacterSetTypedAhead", keysyms_alone, "a" + alpha + "b",
                         keysyms_in_japanese),
        dead_keys("KeySymbolsAloneInALocaleOfAnotherCharacterSetWithThePointerRootFocus", no_input_method,
                  in_one_burst(keysyms_alone), "a" + alpha + "b", with_the_pointer_root(keysyms_in_japanese)),
        dead_keys("KeySymbolsAloneInALocaleOfAnotherCharacterSetWithTheFocusGiven", no_input_method,
                  in_one_burst(keysyms_alone), "a" + alpha + "b", keysyms_in_japanese),

        // Compose files Xlib would never finish reading: the program starts
        // and composes nothing; the control, a good file at home, composes.
        kept_from_xlib(dead_keys("APipeNamedAsTheUsersComposeFile", no_input_method, in_one_burst(acute_e), "ae",
                                 a_pipe_named)),
        kept_from_xlib(typed_ahead_case("APipeNamedAsTheUsersComposeFileTypedAhead", "ae", a_pipe_named)),
        kept_from_xlib(dead_keys("DevZeroNamedAsTheUsersComposeFile", no_input_method, in_one_burst(acute_e), "ae",
                                 zero_named)),
        kept_from_xlib(dead_keys("AUsersComposeFileThatIncludesItselfTwice", no_input_method, in_one_burst(acute_e),
                                 "ae", a_loop_named)),
        kept_from_xlib(dead_keys("APipeAsTheUsersComposeFileAtHome", no_input_method, in_one_burst(acute_e), "ae",
                                 a_pipe_at_home)),
        kept_from_xlib(dead_keys("AComposeFileAtHomeThatIncludesItselfTwice", no_input_method, in_one_burst(acute_e),
                                 "ae", a_loop_at_home)),
        kept_from_xlib(typed_ahead_case("AComposeFileAtHomeThatIncludesItselfTwiceTypedAhead", "ae", a_loop_at_home)),
        dead_keys("AGoodComposeFileAtHome", no_input_method, in_one_burst(with_the_locales), "a" + e_acute + "Qb",
                  a_good_file_at_home),

        // With the focus PointerRoot, an input method over D-Bus composes a
        // dead key itself, and a key that ends the sequence is what the
        // input method makes of it: fcitx5 commits the accent and passes the
        // key on (x, Left), ibus commits the accent with x, and with Left
        // alone, which it keeps.
        as_the_input_method_types("ADeadKeyThenAKeyWithoutASequenceWithThePointerRootFocusUnderFcitx", fcitx_us_intl,
                                  in_one_burst("a dead_acute x c"), "a" + acute + "xc"),
        as_the_input_method_types("ADeadKeyThenLeftWithThePointerRootFocusUnderFcitx", fcitx_us_intl,
                                  in_one_burst("c dead_acute Left d"), "cd" + acute),
        as_the_input_method_types("ADeadKeyThenLeftWithThePointerRootFocusAtAPersonsPaceUnderFcitx", fcitx_us_intl,
                                  at_a_persons_pace("c dead_acute Left d"), "cd" + acute),
        as_the_input_method_types("ADeadKeyThenAKeyWithoutASequenceWithThePointerRootFocusUnderIbus", ibus_us_intl,
                                  in_one_burst("a dead_acute x c"), "a" + acute + "xc"),
        as_the_input_method_types("ADeadKeyThenLeftWithThePointerRootFocusUnderIbus", ibus_us_intl,
                                  in_one_burst("c dead_acute Left d"), "c" + acute + "d")),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace input_method_test
