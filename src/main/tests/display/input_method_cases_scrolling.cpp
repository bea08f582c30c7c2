// The input-method display test's cases of the option list's scrolling
// around typing, on a mod whose list scrolls (a 1024x768 window): a press on
// the list's scroll bar (its thumb dragged or clicked) leaves the keyboard in
// the field that had it, wherever the pointer came from, so the letters typed
// after it go there; a field typed into while scrolled out of sight comes
// back into view; and a quick click on Back (press and release read in one
// frame) leaves the keyboard on Configure, as a held one does. A click of a
// button that moves no focus (middle, right, back) on the thumb or on the row
// space beside the field leaves the keyboard in the field too, wherever the
// pointer came from, and so does a press on the scroll bar of the panel
// that scrolls a long description. Each comes with its control: the pointer
// from far away, a click on empty page space (which takes the keyboard from
// the field), the field in sight, the click held, a middle click on the field
// itself, no description to scroll.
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

// After a b in Label, a click of `button` ("middle", "right", "back") at a
// person's pace on the thumb or on the row space below Label's end: from
// Label, short of the 100 px by which the UI takes the mouse up (it does so
// at the press), or with the pointer taken far away first (at the move).
std::vector<Do> clicked_near(Target where, const char* button) {
    return then(then(ab_in_label, {MoveTo(where, 100), Pause(300), Burst(button), Pause(300)}), cd_then_escape);
}
std::vector<Do> clicked_from_far(Target where, const char* button) {
    return then(then(ab_in_label, {MoveTo(Target::away), Pause(300), MoveTo(where), Pause(300), Burst(button),
                                   Pause(300)}),
                cd_then_escape);
}
// In bursts, as a busy program reads them: a b; the pointer moved there and
// the button clicked, read in one frame; c d.
std::vector<Do> clicked_in_a_burst(const char* where, const char* button) {
    return {Click(Target::label_end), Burst("a b"), Settle(), Hold(), Burst(std::string(where) + " " + button),
            LetGo(), Settle(), Burst("c d"), Settle(), Type("\x1b"), Settle()};
}
// The controls: a left click on the row space, which takes the keyboard from
// the field as a click on empty page space does; a middle click on Label
// itself, the pointer resting where the click into it left it.
const std::vector<Do> left_click_beside = then(then(ab_in_label, {MoveTo(Target::gap, 100), Pause(300)}),
                                               then(click, cd_then_escape));
const std::vector<Do> middle_click_on_the_field = then(then(ab_in_label, {Burst("middle"), Pause(300)}),
                                                       cd_then_escape);

// Label described in 40 lines (its description panel scrolls while Label
// has the keyboard), or not at all (the control: the same place is then
// empty page space).
InputMethodCase described(const char* name, std::optional<WindowManager> manager, bool long_description,
                          std::vector<Do> steps, std::string said) {
    InputMethodCase c{.name = name, .input_method = no_input_method, .act = Act::fields, .steps = std::move(steps),
                      .said = std::move(said)};
    c.window_manager = manager.has_value();
    if (manager) c.manager = *manager;
    c.long_description = long_description;
    return c;
}
// After a b in Label, the description panel's thumb dragged 80 px down, or
// clicked, the pointer come from Label (far: the UI takes the mouse up at
// the move).
const std::vector<Do> description_dragged =
    then(then(ab_in_label, {MoveTo(Target::description_thumb), Pause(300), Burst("press"), Pause(300),
                            MoveBy(0, 80), Pause(300), Burst("release"), Pause(300)}),
         cd_then_escape);
const std::vector<Do> description_clicked =
    then(then(then(ab_in_label, {MoveTo(Target::description_thumb), Pause(300)}), click), cd_then_escape);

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

INSTANTIATE_TEST_SUITE_P(
    PressesThatMoveNoFocus, UnderAnInputMethod,
    ::testing::Values(
        // On the thumb, from near.
        on_a_long_list("AMiddleClickOnTheThumbLeavesTheKeyboardInTheField", no_input_method, no_window_manager,
                       Act::fields, clicked_near(Target::thumb, "middle"), abcd),
        on_a_long_list("AMiddleClickOnTheThumbLeavesTheKeyboardInTheFieldUnderOpenbox", no_input_method,
                       WindowManager::openbox, Act::fields, clicked_near(Target::thumb, "middle"), abcd),
        on_a_long_list("AMiddleClickOnTheThumbLeavesTheKeyboardInTheFieldUnderMetacity", no_input_method,
                       WindowManager::metacity, Act::fields, clicked_near(Target::thumb, "middle"), abcd),
        on_a_long_list("ARightClickOnTheThumbLeavesTheKeyboardInTheField", no_input_method, no_window_manager,
                       Act::fields, clicked_near(Target::thumb, "right"), abcd),
        on_a_long_list("ARightClickOnTheThumbLeavesTheKeyboardInTheFieldUnderFluxbox", no_input_method,
                       WindowManager::fluxbox, Act::fields, clicked_near(Target::thumb, "right"), abcd),
        on_a_long_list("AMiddleClickOnTheThumbLeavesTheKeyboardInTheFieldUnderIbus", ibus, no_window_manager,
                       Act::fields, clicked_near(Target::thumb, "middle"), abcd),
        // On the row space beside the field, from near.
        on_a_long_list("AMiddleClickBesideTheFieldLeavesTheKeyboardInIt", no_input_method, no_window_manager,
                       Act::fields, clicked_near(Target::gap, "middle"), abcd),
        on_a_long_list("AMiddleClickBesideTheFieldLeavesTheKeyboardInItUnderOpenbox", no_input_method,
                       WindowManager::openbox, Act::fields, clicked_near(Target::gap, "middle"), abcd),
        on_a_long_list("ARightClickBesideTheFieldLeavesTheKeyboardInIt", no_input_method, no_window_manager,
                       Act::fields, clicked_near(Target::gap, "right"), abcd),
        on_a_long_list("ARightClickBesideTheFieldLeavesTheKeyboardInItUnderFluxbox", no_input_method,
                       WindowManager::fluxbox, Act::fields, clicked_near(Target::gap, "right"), abcd),
        on_a_long_list("ABackButtonClickBesideTheFieldLeavesTheKeyboardInIt", no_input_method, no_window_manager,
                       Act::fields, clicked_near(Target::gap, "back"), abcd),
        // In a burst.
        on_a_long_list("AMiddleClickOnTheThumbInABurstLeavesTheKeyboardInTheField", no_input_method,
                       no_window_manager, Act::fields, clicked_in_a_burst("@thumb", "middle"), abcd),
        on_a_long_list("ARightClickBesideTheFieldInABurstLeavesTheKeyboardInIt", no_input_method, no_window_manager,
                       Act::fields, clicked_in_a_burst("@gap", "right"), abcd),
        on_a_long_list("ARightClickBesideTheFieldInABurstLeavesTheKeyboardInItUnderOpenbox", no_input_method,
                       WindowManager::openbox, Act::fields, clicked_in_a_burst("@gap", "right"), abcd),
        // From far: the mouse taken up before the click.
        on_a_long_list("AMiddleClickOnTheThumbWithThePointerFromFarAway", no_input_method, no_window_manager,
                       Act::fields, clicked_from_far(Target::thumb, "middle"), abcd),
        on_a_long_list("ARightClickBesideTheFieldWithThePointerFromFarAwayUnderOpenbox", no_input_method,
                       WindowManager::openbox, Act::fields, clicked_from_far(Target::gap, "right"), abcd),
        // The controls.
        on_a_long_list("ALeftClickBesideTheFieldTakesTheKeyboardFromIt", no_input_method, no_window_manager,
                       Act::fields, left_click_beside, fields("ab", "")),
        on_a_long_list("ALeftClickBesideTheFieldTakesTheKeyboardFromItUnderOpenbox", no_input_method,
                       WindowManager::openbox, Act::fields, left_click_beside, fields("ab", "")),
        on_a_long_list("AMiddleClickOnTheFieldItselfTypesOn", no_input_method, no_window_manager, Act::fields,
                       middle_click_on_the_field, abcd)),
    [](const auto& info) { return std::string(info.param.name); });

// The scroll bar of the description panel, which scrolls a long
// description, is a scroll bar like the list's: a press on it leaves the
// keyboard in the field.
INSTANTIATE_TEST_SUITE_P(
    DescriptionScrollBar, UnderAnInputMethod,
    ::testing::Values(
        described("ADragOfTheDescriptionsThumbLeavesTheKeyboardInTheField", no_window_manager, true,
                  description_dragged, abcd),
        described("ADragOfTheDescriptionsThumbLeavesTheKeyboardInTheFieldUnderOpenbox", WindowManager::openbox,
                  true, description_dragged, abcd),
        described("AClickOnTheDescriptionsThumbLeavesTheKeyboardInTheField", no_window_manager, true,
                  description_clicked, abcd),
        // The control: no description, nothing to scroll, the place empty.
        described("AClickWhereAShortDescriptionLeavesEmptySpaceTakesTheKeyboard", no_window_manager, false,
                  description_clicked, fields("ab", ""))),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace input_method_test
