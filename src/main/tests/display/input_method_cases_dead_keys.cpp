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
#include <vector>

#include "input_method_case.hpp"

namespace input_method_test {
namespace {

using qrv_display_test::InputMethodDaemon;

const InputMethodSetup ibus_us_intl{InputMethodDaemon::ibus, "xkb:us:intl:eng"};
const InputMethodSetup fcitx_us_intl{InputMethodDaemon::fcitx5, "keyboard", true, "us-intl"};

const char* const us_intl = "us -variant intl";

const std::string e_acute = "\xC3\xA9", e_grave = "\xC3\xA8", acute = "\xC2\xB4";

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
};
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
            .said = fields(label), .window_manager = setting.window_manager, .layout = us_intl,
            .compose_file = setting.compose_file, .lang = setting.lang, .pointer_root = setting.pointer_root,
            .compose_path = setting.compose_path, .as_the_reference_types = true};
}
InputMethodCase typed_ahead_case(const char* name, const std::string& label, const Setting& setting) {
    InputMethodCase c = dead_keys(name, no_input_method, typed_ahead(acute_e), label, setting);
    c.act = Act::mods_menu;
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
        typed_ahead_case("ADeadKeyTypedAheadWithTheUsersComposeFileMissing", "ae", compose_file_missing)),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace input_method_test
