// The input-method display test's cases of the pointer around typing: a
// text field that has the keyboard keeps it whatever the pointer does (a
// move of any size, the window moved under a still pointer as a window
// manager makes it fill the screen), however it got the keyboard (a click,
// Tab), until a click elsewhere takes it; and what is typed after a click
// into a field goes into that field however many of the events reach the UI
// together. Each comes with its control: the pointer still, or moved a
// little within the field; the same keys with the program running.
#include <optional>
#include <string>
#include <vector>

#include "input_method_case.hpp"

namespace input_method_test {
namespace {

using qrv_display_test::WindowManager;

InputMethodCase under(const char* name, std::optional<InputMethodSetup> input_method,
                      std::optional<WindowManager> manager, Act act, std::vector<Do> steps, std::string said) {
    InputMethodCase c{.name = name, .input_method = input_method, .act = act, .steps = std::move(steps),
                      .said = std::move(said)};
    c.window_manager = manager.has_value();
    if (manager) c.manager = *manager;
    return c;
}

// Label clicked, or reached by Tab from Back (the pointer on the window, in
// its corner, where it came to rest before the page had the keyboard).
const std::vector<Do> clicked = {Click(Target::label)};
const std::vector<Do> by_tab = {Burst("@away"), Settle(), Type("\t"), Settle()};
// a, b, the pointer moved by (dx, dy), c, d and Escape (the keyboard to
// Back), each a moment after the one before.
std::vector<Do> letters_around_a_move(const std::vector<Do>& to_label, int dx, int dy) {
    return then(to_label, {Type("ab"), Settle(), Pause(300), MoveBy(dx, dy), Pause(300), Type("cd"), Pause(300),
                           Type("\x1b"), Settle()});
}
std::vector<Do> letters_with_the_pointer_still(const std::vector<Do>& to_label) {
    return then(to_label, {Type("ab"), Settle(), Pause(300), Type("cd"), Pause(300), Type("\x1b"), Settle()});
}

// Label by Tab, the pointer moved away (or not), a b, Other clicked, c d,
// Label clicked past its text, e f: at a person's pace, or the letters and
// clicks in one burst.
std::vector<Do> two_clicks_at_a_persons_pace(bool moved) {
    std::vector<Do> steps = by_tab;
    if (moved) steps = then(steps, {Pause(300), MoveBy(150, 0)});
    return then(steps, {Pause(300), Burst("a b"), Pause(300), Burst("@other click"), Pause(300), Burst("c d"),
                        Pause(300), Burst("@label_end click"), Pause(300), Burst("e f"), Settle()});
}
std::vector<Do> two_clicks_in_a_burst(bool moved) {
    std::vector<Do> steps = by_tab;
    if (moved) steps = then(steps, {MoveBy(150, 0)});
    return then(steps, {Burst("a b @other click c d @label_end click e f"), Settle()});
}

// Label by Tab with the pointer off the window and never moved; a, b, F11
// (full screen: the window comes under the pointer), c, d. The UI takes F11
// before the program reads what the window manager did.
const std::vector<Do> full_screen_between_letters = {KeyNow("Tab"), KeyNow("a"), KeyNow("b"), KeyNow("F11"),
                                                     Hold(), FilledScreen(), LetGo(), Pumped(), Type("cd")};
const std::vector<Do> letters_without_full_screen = {KeyNow("Tab"), KeyNow("a"), KeyNow("b"), Pause(300),
                                                     Type("cd")};

// From the keyboard on Configure: the page opened once and closed with
// Escape (the watcher learns where its fields are), then Return (the page
// again), Tab (Label), a, b, a click past Label's text and e, while the
// program is busy, or as it runs; the control without the click.
const std::vector<Do> learn_the_page = {Type("\n"), Places(), Type("\x1b"), PageClosed(), Settle()};
const std::vector<Do> a_click_among_keys_while_busy =
    then(learn_the_page, {Hold(), Burst("Return Tab a b @label_end click e"), LetGo(), PageOpen(), Settle()});
const std::vector<Do> a_click_among_keys_as_the_program_runs =
    then(learn_the_page, {Type("\n"), PageOpen(), Settle(), Type("\tab"), Settle(), Burst("@label_end click"),
                          Settle(), Type("e"), Settle()});
const std::vector<Do> keys_without_a_click_while_busy =
    then(learn_the_page, {Hold(), Burst("Return Tab a b e"), LetGo(), PageOpen(), Settle()});

INSTANTIATE_TEST_SUITE_P(
    Pointer, UnderAnInputMethod,
    ::testing::Values(
        // A field clicked into keeps the keyboard as the pointer moves
        // 150 px away; the controls: the pointer still, or moved 40 px
        // within the field.
        under("AClickedFieldKeepsTheKeyboardAsThePointerMovesAway", no_input_method, no_window_manager,
              Act::fields, letters_around_a_move(clicked, 150, 0), fields("abcd", "")),
        under("AClickedFieldKeepsTheKeyboardAsThePointerMovesAwayUnderAWindowManager", no_input_method,
              WindowManager::openbox, Act::fields, letters_around_a_move(clicked, 150, 0), fields("abcd", "")),
        under("AClickedFieldKeepsTheKeyboardAsThePointerMovesAwayUnderIbus", ibus, no_window_manager, Act::fields,
              letters_around_a_move(clicked, 150, 0), fields("abcd", "")),
        under("AClickedFieldKeepsTheKeyboardAsThePointerMovesAwayUnderFcitx", fcitx, no_window_manager,
              Act::fields, letters_around_a_move(clicked, 150, 0), fields("abcd", "")),
        under("AClickedFieldKeepsTheKeyboardAsThePointerMovesAwayUnderNabi", nabi, no_window_manager, Act::fields,
              letters_around_a_move(clicked, 150, 0), fields("abcd", "")),
        under("AClickedFieldKeepsTheKeyboardAsThePointerMovesDownAwayUnderIbusAndAWindowManager", ibus,
              WindowManager::openbox, Act::fields, letters_around_a_move(clicked, 0, 150), fields("abcd", "")),
        under("AClickedFieldWithThePointerStill", no_input_method, no_window_manager, Act::fields,
              letters_with_the_pointer_still(clicked), fields("abcd", "")),
        under("AClickedFieldAsThePointerMovesWithinIt", no_input_method, no_window_manager, Act::fields,
              letters_around_a_move(clicked, 40, 0), fields("abcd", "")),
        under("AClickedFieldAsThePointerMovesWithinItUnderAWindowManager", no_input_method, WindowManager::openbox,
              Act::fields, letters_around_a_move(clicked, 40, 0), fields("abcd", "")),

        // The same with the field reached by Tab.
        under("AFieldReachedByTabKeepsTheKeyboardAsThePointerMovesAway", no_input_method, no_window_manager,
              Act::fields, letters_around_a_move(by_tab, 150, 0), fields("abcd", "")),
        under("AFieldReachedByTabKeepsTheKeyboardAsThePointerMovesAwayUnderAWindowManager", no_input_method,
              WindowManager::openbox, Act::fields, letters_around_a_move(by_tab, 150, 0), fields("abcd", "")),
        under("AFieldReachedByTabKeepsTheKeyboardAsThePointerMovesAwayUnderIbus", ibus, no_window_manager,
              Act::fields, letters_around_a_move(by_tab, 150, 0), fields("abcd", "")),
        under("AFieldReachedByTabKeepsTheKeyboardAsThePointerMovesAwayUnderFcitx", fcitx, no_window_manager,
              Act::fields, letters_around_a_move(by_tab, 150, 0), fields("abcd", "")),
        under("AFieldReachedByTabKeepsTheKeyboardAsThePointerMovesAwayUnderNabi", nabi, no_window_manager,
              Act::fields, letters_around_a_move(by_tab, 150, 0), fields("abcd", "")),
        under("AFieldReachedByTabWithThePointerStill", no_input_method, no_window_manager, Act::fields,
              letters_with_the_pointer_still(by_tab), fields("abcd", "")),
        under("AFieldReachedByTabAsThePointerMoves40px", no_input_method, no_window_manager, Act::fields,
              letters_around_a_move(by_tab, 40, 0), fields("abcd", "")),

        // Each field keeps what was typed while it had the keyboard, from
        // Tab on, across two clicks. (In a burst not under openbox: its
        // grab of the button lets the keys typed after a click overtake it.)
        under("AFieldReachedByTabThenThePointerMovedThenTwoClicksAtAPersonsPace", no_input_method,
              no_window_manager, Act::fields, two_clicks_at_a_persons_pace(true), fields("abef", "cd")),
        under("AFieldReachedByTabThenThePointerMovedThenTwoClicksAtAPersonsPaceUnderAWindowManager",
              no_input_method, WindowManager::openbox, Act::fields, two_clicks_at_a_persons_pace(true),
              fields("abef", "cd")),
        under("AFieldReachedByTabThenThePointerMovedThenTwoClicksAtAPersonsPaceUnderIbus", ibus, no_window_manager,
              Act::fields, two_clicks_at_a_persons_pace(true), fields("abef", "cd")),
        under("AFieldReachedByTabThenThePointerMovedThenTwoClicksInABurst", no_input_method, no_window_manager,
              Act::fields, two_clicks_in_a_burst(true), fields("abef", "cd")),
        under("AFieldReachedByTabThenThePointerMovedThenTwoClicksInABurstUnderFluxbox", no_input_method,
              WindowManager::fluxbox, Act::fields, two_clicks_in_a_burst(true), fields("abef", "cd")),
        under("AFieldReachedByTabThenTwoClicksAtAPersonsPace", no_input_method, no_window_manager, Act::fields,
              two_clicks_at_a_persons_pace(false), fields("abef", "cd")),
        under("AFieldReachedByTabThenTwoClicksInABurst", no_input_method, no_window_manager, Act::fields,
              two_clicks_in_a_burst(false), fields("abef", "cd")),

        // The window made to fill the screen comes under the still pointer:
        // the field keeps the keyboard. The control: no F11.
        under("FullScreenBetweenLettersInAFieldReachedByTabUnderMetacity", no_input_method,
              WindowManager::metacity, Act::fields, full_screen_between_letters, fields("abcd", "")),
        under("FullScreenBetweenLettersInAFieldReachedByTabUnderOpenbox", no_input_method, WindowManager::openbox,
              Act::fields, full_screen_between_letters, fields("abcd", "")),
        under("LettersInAFieldReachedByTabUnderMetacity", no_input_method, WindowManager::metacity, Act::fields,
              letters_without_full_screen, fields("abcd", "")),

        // A click into the field among keys that reach the UI together, the
        // page they open built in the same pass.
        under("AClickAmongKeysTypedWhileTheProgramIsBusy", no_input_method, no_window_manager, Act::mods_menu,
              a_click_among_keys_while_busy, fields("abe", "")),
        under("AClickAmongKeysTypedWhileTheProgramIsBusyUnderFluxbox", no_input_method, WindowManager::fluxbox,
              Act::mods_menu, a_click_among_keys_while_busy, fields("abe", "")),
        under("AClickAmongKeysTypedWhileTheProgramIsBusyUnderIbus", ibus, no_window_manager, Act::mods_menu,
              a_click_among_keys_while_busy, fields("abe", "")),
        under("AClickAmongKeysTypedAsTheProgramRuns", no_input_method, no_window_manager, Act::mods_menu,
              a_click_among_keys_as_the_program_runs, fields("abe", "")),
        under("KeysWithoutAClickTypedWhileTheProgramIsBusy", no_input_method, no_window_manager, Act::mods_menu,
              keys_without_a_click_while_busy, fields("abe", ""))),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace input_method_test
