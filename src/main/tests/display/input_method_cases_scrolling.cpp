// The input-method display test's cases of the option list's scrolling
// around typing, on a mod whose list scrolls (a 1024x768 window): a press on
// the list's scroll bar (its thumb dragged or clicked) leaves the keyboard in
// the field that had it, wherever the pointer came from, so the letters typed
// after it go there; a field typed into while scrolled out of sight comes
// back into view; and a quick click on Back (press and release read in one
// frame) leaves the keyboard on Configure, as a held one does. Each comes with
// its control: the pointer from far away, a click on empty page space (which
// takes the keyboard from the field), the field in sight, the click held.
#include <optional>
#include <string>
#include <vector>

#include "input_method_case.hpp"

namespace input_method_test {
namespace {

using qrv_display_test::WindowManager;

InputMethodCase on_a_long_list(const char* name, std::optional<InputMethodSetup> input_method,
                               std::optional<WindowManager> manager, Act act, std::vector<Do> steps,
                               std::string said, std::string also_said = "") {
    InputMethodCase c{.name = name, .input_method = input_method, .act = act, .steps = std::move(steps),
                      .said = std::move(said), .also_said = std::move(also_said)};
    c.window_manager = manager.has_value();
    if (manager) c.manager = *manager;
    c.long_list = true;
    return c;
}

// Label clicked near its right end (the list's thumb some 75 px away),
// then a, b.
const std::vector<Do> ab_in_label = {Click(Target::label_end), Type("ab"), Settle(), Pause(300)};
// Label reached by Tab from Back, the pointer resting on the thumb, then a, b.
const std::vector<Do> ab_by_tab_on_the_thumb = {Burst("@thumb"), Settle(), Type("\t"), Settle(), Type("ab"),
                                                Settle(), Pause(300)};
// c, d, then Escape: the page closes and stores what it holds.
const std::vector<Do> cd_then_escape = {Type("cd"), Pause(300), Type("\x1b"), Settle()};

// At a person's pace: the pointer to the thumb (unless it rests there), the
// button pressed, the thumb dragged 80 px down (Label goes out of sight),
// let go; or only clicked.
// From Label the move is short of the 100 px by which the UI takes the
// mouse up: it does so at the press.
const std::vector<Do> to_the_thumb = {MoveTo(Target::thumb), Pause(300)};
const std::vector<Do> near_to_the_thumb = {MoveTo(Target::thumb, 100), Pause(300)};
const std::vector<Do> drag = {Burst("press"), Pause(300), MoveBy(0, 80), Pause(300), Burst("release"),
                              ScrolledOut(), Pause(300)};
const std::vector<Do> click = {Burst("click"), Pause(300)};

const std::vector<Do> drag_near = then(then(then(ab_in_label, near_to_the_thumb), drag), cd_then_escape);
const std::vector<Do> click_near = then(then(then(ab_in_label, near_to_the_thumb), click), cd_then_escape);
// In bursts, as a busy program reads them: a b; the pointer to the thumb,
// pressed, dragged and let go, all read in one frame; c d.
const std::vector<Do> drag_in_a_burst = {Click(Target::label_end), Burst("a b"), Settle(), Hold(),
                                         Burst("@thumb press +0,80 release"), LetGo(), Settle(), Burst("c d"),
                                         Settle(), Type("\x1b"), Settle()};
const std::vector<Do> drag_by_tab = then(then(ab_by_tab_on_the_thumb, drag), cd_then_escape);
// The controls: the pointer taken far away first (the mouse is taken up
// there, before the press); a click on empty page space instead.
const std::vector<Do> drag_from_far =
    then(then(then(then(ab_in_label, {MoveTo(Target::away), Pause(300)}), to_the_thumb), drag), cd_then_escape);
const std::vector<Do> click_on_empty_space =
    then(then(ab_in_label, {MoveTo(Target::empty), Pause(300)}), then(click, cd_then_escape));

// Label by Tab, a, b, five wheel steps over the list (Label out of sight),
// c, d: whether Label is in sight again; the control without the wheel.
const std::vector<Do> typed_after_the_wheel =
    then(ab_by_tab_on_the_thumb, {Burst("wheel wheel wheel wheel wheel"), ScrolledOut(), Pause(300), Type("cd"),
                                  TellLabelInView(), Type("\x1b"), Settle()});
const std::vector<Do> typed_without_the_wheel =
    then(ab_by_tab_on_the_thumb, {Type("cd"), TellLabelInView(), Type("\x1b"), Settle()});

// From the keyboard on Configure: the page opened once and closed (the
// watcher learns where Back is), opened again with Return, Back clicked
// while the program is busy (press and release read in one frame) or held
// until the program has drawn, then Return: the page opens again.
const std::vector<Do> learn_the_page = {Type("\n"), Places(), Type("\x1b"), PageClosed(), Settle(),
                                        Type("\n"), PageOpen(), Settle()};
const std::vector<Do> after_back = {PageClosed(), Settle(), Type("\n"), TellPageOpen(), Type("\x1b"),
                                    PageClosed(), Settle()};
const std::vector<Do> quick_click_on_back = then(then(learn_the_page, {Hold(), Burst("@back click"), LetGo()}),
                                                 after_back);
const std::vector<Do> held_click_on_back =
    then(then(learn_the_page, {Burst("@back press"), Settle(), Burst("release")}), after_back);

const std::string abcd = fields("abcd", "");

INSTANTIATE_TEST_SUITE_P(
    ScrollBar, UnderAnInputMethod,
    ::testing::Values(
        // The thumb dragged, the pointer come from the field near it.
        on_a_long_list("ADragOfTheThumbLeavesTheKeyboardInTheField", no_input_method, no_window_manager,
                       Act::fields, drag_near, abcd),
        on_a_long_list("ADragOfTheThumbLeavesTheKeyboardInTheFieldUnderAWindowManager", no_input_method,
                       WindowManager::openbox, Act::fields, drag_near, abcd),
        on_a_long_list("ADragOfTheThumbLeavesTheKeyboardInTheFieldUnderIbus", ibus, no_window_manager, Act::fields,
                       drag_near, abcd),
        on_a_long_list("ADragOfTheThumbLeavesTheKeyboardInTheFieldUnderIbusAndAWindowManager", ibus,
                       WindowManager::openbox, Act::fields, drag_near, abcd),
        on_a_long_list("ADragOfTheThumbLeavesTheKeyboardInTheFieldInABurst", no_input_method, no_window_manager,
                       Act::fields, drag_in_a_burst, abcd),
        on_a_long_list("ADragOfTheThumbLeavesTheKeyboardInTheFieldInABurstUnderIbus", ibus, no_window_manager,
                       Act::fields, drag_in_a_burst, abcd),
        // Only clicked.
        on_a_long_list("AClickOnTheThumbLeavesTheKeyboardInTheField", no_input_method, no_window_manager,
                       Act::fields, click_near, abcd),
        on_a_long_list("AClickOnTheThumbLeavesTheKeyboardInTheFieldUnderAWindowManager", no_input_method,
                       WindowManager::openbox, Act::fields, click_near, abcd),
        on_a_long_list("AClickOnTheThumbLeavesTheKeyboardInTheFieldUnderIbus", ibus, no_window_manager,
                       Act::fields, click_near, abcd),
        // Label reached by Tab, the pointer resting on the thumb.
        on_a_long_list("ADragOfTheThumbUnderThePointerLeavesTheKeyboardInAFieldReachedByTab", no_input_method,
                       no_window_manager, Act::fields, drag_by_tab, abcd),
        on_a_long_list("ADragOfTheThumbUnderThePointerLeavesTheKeyboardInAFieldReachedByTabUnderOpenbox",
                       no_input_method, WindowManager::openbox, Act::fields, drag_by_tab, abcd),
        on_a_long_list("ADragOfTheThumbUnderThePointerLeavesTheKeyboardInAFieldReachedByTabUnderMetacity",
                       no_input_method, WindowManager::metacity, Act::fields, drag_by_tab, abcd),
        on_a_long_list("ADragOfTheThumbUnderThePointerLeavesTheKeyboardInAFieldReachedByTabUnderIbus", ibus,
                       no_window_manager, Act::fields, drag_by_tab, abcd),
        // The controls.
        on_a_long_list("ADragOfTheThumbWithThePointerFromFarAway", no_input_method, no_window_manager, Act::fields,
                       drag_from_far, abcd),
        on_a_long_list("ADragOfTheThumbWithThePointerFromFarAwayUnderAWindowManager", no_input_method,
                       WindowManager::openbox, Act::fields, drag_from_far, abcd),
        on_a_long_list("AClickOnEmptyPageSpaceTakesTheKeyboardFromTheField", no_input_method, no_window_manager,
                       Act::fields, click_on_empty_space, fields("ab", "")),
        on_a_long_list("AClickOnEmptyPageSpaceTakesTheKeyboardFromTheFieldUnderAWindowManager", no_input_method,
                       WindowManager::openbox, Act::fields, click_on_empty_space, fields("ab", "")),

        // A field scrolled out of sight by the wheel comes back as it is
        // typed in; the control: the field in sight stays there.
        on_a_long_list("TypingIntoAFieldScrolledOutOfSightBringsItBack", no_input_method, no_window_manager,
                       Act::fields, typed_after_the_wheel, abcd, "label in view 1"),
        on_a_long_list("TypingIntoAFieldScrolledOutOfSightBringsItBackUnderIbus", ibus, no_window_manager,
                       Act::fields, typed_after_the_wheel, abcd, "label in view 1"),
        on_a_long_list("TypingIntoAFieldInSightKeepsItThere", no_input_method, no_window_manager, Act::fields,
                       typed_without_the_wheel, abcd, "label in view 1"),

        // Back clicked quickly or held, then Return on Configure.
        on_a_long_list("AQuickClickOnBackLeavesTheKeyboardOnConfigure", no_input_method, no_window_manager,
                       Act::mods_menu, quick_click_on_back, fields("", ""), "page open 1"),
        on_a_long_list("AQuickClickOnBackLeavesTheKeyboardOnConfigureUnderAWindowManager", no_input_method,
                       WindowManager::openbox, Act::mods_menu, quick_click_on_back, fields("", ""), "page open 1"),
        on_a_long_list("AHeldClickOnBackLeavesTheKeyboardOnConfigure", no_input_method, no_window_manager,
                       Act::mods_menu, held_click_on_back, fields("", ""), "page open 1")),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace input_method_test
