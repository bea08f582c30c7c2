// Pastes in the input-method display test (input_method_display_test.cpp
// plays each case in a program of its own): what Control+V pastes when
// reads still wait on a slow owner and the clipboard changes hands, when
// the text is the program's own copy and the program quits at once, when
// the owner answers with something that is not text or with more than the
// reader takes, and what the page says of a field that holds only a part of
// its text. Each comes with its control.
#include <algorithm>
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include <zrml/ElementFormControls.h>

#include "input_method_case.hpp"

namespace input_method_test {
namespace {

using qrv_display_test::text_of_size;

constexpr std::chrono::milliseconds one_second{1000}, two_seconds{2000};

// Another program that owns "OLD" and holds every request until the case
// lets it answer.
qrv_display_test::OwnerSetup holding_owner() {
    return {.text = "OLD", .answer = qrv_display_test::Answer::held};
}

// `waiting` pastes that wait on that owner (eight reads go at once: the
// owner gets at most eight requests), then `change` (the clipboard changes
// hands), then Control+V, read by the program while the others still wait;
// the owner answers once it has got what it waits for, `asked` requests.
std::vector<Do> pastes_then(int waiting, Do change, int asked) {
    return {Click(Target::label), Type(times(waiting, "\x16")), Settle(), OwnerAsked(std::min(waiting, 8)), change,
            Type("\x16"), Settle(), OwnerAsked(asked), OwnerAnswers(), Settle()};
}
// The same at a person's pace: each key a moment after the last.
std::vector<Do> pastes_at_a_pace_then(int waiting, Do change, int asked) {
    std::vector<Do> steps = {Click(Target::label)};
    for (int i = 0; i < waiting; ++i) steps.insert(steps.end(), {Type("\x16"), Pause(300)});
    steps.insert(steps.end(), {Settle(), OwnerAsked(std::min(waiting, 8)), change, Pause(300), Type("\x16"), Settle(),
                               OwnerAsked(asked), OwnerAnswers(), Settle()});
    return steps;
}
// Eight pastes wait on the owner; a second program copies, the first one
// ends, and Control+V: the eight run out of time.
const std::vector<Do> eight_pastes_then_the_owner_goes = {
    Click(Target::label), Type(times(8, "\x16")), Settle(), OwnerAsked(8), AnotherCopies("NEW"), OwnerGoes(),
    Type("\x16"), Settle()};

// Text copied in Label, then Control+V at its end, and the quit at once.
std::vector<Do> own_copy_pasted_then(Do quit) {
    return {Click(Target::label), Type("abc\x01\x03"), Settle(), KeySyms("End"), Type("\x16"), quit};
}
// The same keys reaching the program together, the quit right after them.
std::vector<Do> own_copy_pasted_in_a_burst_then(Do quit) {
    return {Click(Target::label), Type("abc\x01\x03"), Settle(), Hold(), KeySyms("End"), Type("\x16"), LetGo(),
            quit};
}

// Another program owns a large text and sends it at once in chunks of 2 MiB
// (INCR).
qrv_display_test::OwnerSetup large_owner() { return {.incr_chunk = 2u << 20}; }
const size_t sixteen_mib = 16u << 20;

const std::string long_stored = text_of_size(1u << 20);

INSTANTIATE_TEST_SUITE_P(
    Pastes, UnderAnInputMethod,
    ::testing::Values(
        // However many reads wait on a slow owner, Control+V pastes what the
        // clipboard holds at that key: another program's copy, or the same
        // owner's new one, made since. The control: one paste waiting.
        InputMethodCase{.name = "APasteAfterEightWaitingPastesPastesWhatAnotherProgramCopiedSince",
                        .input_method = no_input_method, .act = Act::fields,
                        .steps = pastes_then(8, AnotherCopies("NEW"), 8), .said = fields(times(8, "OLD") + "NEW", ""),
                        .clipboard_owner = holding_owner()},
        InputMethodCase{.name = "APasteAfterTwelveWaitingPastesPastesWhatAnotherProgramCopiedSince",
                        .input_method = no_input_method, .act = Act::fields,
                        .steps = pastes_then(12, AnotherCopies("NEW"), 8),
                        .said = fields(times(12, "OLD") + "NEW", ""), .clipboard_owner = holding_owner()},
        InputMethodCase{.name = "APasteAfterEightWaitingPastesPastesWhatAnotherProgramCopiedSinceUnderIbus",
                        .input_method = ibus, .act = Act::fields, .steps = pastes_then(8, AnotherCopies("NEW"), 8),
                        .said = fields(times(8, "OLD") + "NEW", ""), .clipboard_owner = holding_owner()},
        InputMethodCase{.name = "APasteAfterEightWaitingPastesPastesWhatAnotherProgramCopiedSinceUnderFcitx",
                        .input_method = fcitx, .act = Act::fields, .steps = pastes_then(8, AnotherCopies("NEW"), 8),
                        .said = fields(times(8, "OLD") + "NEW", ""), .clipboard_owner = holding_owner()},
        InputMethodCase{.name = "APasteAfterEightWaitingPastesPastesWhatAnotherProgramCopiedSinceUnderNabi",
                        .input_method = nabi, .act = Act::fields, .steps = pastes_then(8, AnotherCopies("NEW"), 8),
                        .said = fields(times(8, "OLD") + "NEW", ""), .clipboard_owner = holding_owner()},
        InputMethodCase{.name = "APasteAfterEightWaitingPastesPastesWhatAnotherProgramCopiedSinceUnderAWindowManager",
                        .input_method = no_input_method, .act = Act::fields,
                        .steps = pastes_then(8, AnotherCopies("NEW"), 8), .said = fields(times(8, "OLD") + "NEW", ""),
                        .window_manager = true, .clipboard_owner = holding_owner()},
        InputMethodCase{.name = "APasteAfterEightPastesAtAPersonsPacePastesWhatAnotherProgramCopiedSince",
                        .input_method = no_input_method, .act = Act::fields,
                        .steps = pastes_at_a_pace_then(8, AnotherCopies("NEW"), 8),
                        .said = fields(times(8, "OLD") + "NEW", ""), .clipboard_owner = holding_owner()},
        InputMethodCase{.name = "APasteAfterEightWaitingPastesPastesWhatTheirOwnerCopiedAnewSince",
                        .input_method = no_input_method, .act = Act::fields,
                        .steps = pastes_then(8, CopyElsewhere("NEW"), 9), .said = fields(times(8, "OLD") + "NEW", ""),
                        .clipboard_owner = holding_owner()},
        InputMethodCase{.name = "APasteAfterOneWaitingPastePastesWhatAnotherProgramCopiedSince",
                        .input_method = no_input_method, .act = Act::fields,
                        .steps = pastes_then(1, AnotherCopies("NEW"), 1), .said = fields("OLDNEW", ""),
                        .clipboard_owner = holding_owner()},
        // The owner the eight waited on gone, the new copy is pasted all
        // the same, and each line said of the eight names the owner they
        // waited on.
        InputMethodCase{.name = "APasteAfterEightWaitingPastesPastesTheNewCopyWhenTheirOwnerHasGone",
                        .input_method = no_input_method, .act = Act::fields,
                        .steps = eight_pastes_then_the_owner_goes, .said = fields("NEW", ""),
                        .clipboard_owner = holding_owner(), .answer_time = two_seconds, .late_lines = 8,
                        .late_lines_name_owner = true},
        InputMethodCase{.name = "APasteFromAnOwnerThatNeverAnswersNamesItsWindowInTheLineSaid",
                        .input_method = no_input_method, .act = Act::fields,
                        .steps = {Click(Target::label), Type("a\x16" "b"), Settle()}, .said = fields("ab", ""),
                        .clipboard_owner = qrv_display_test::OwnerSetup{.text = "NEVER",
                                                                        .answer = qrv_display_test::Answer::never},
                        .answer_time = one_second, .late_lines = 1, .late_lines_name_owner = true},

        // The program's own copy, pasted right before a quit, is stored with
        // the page: nothing waits for the window's own pump, and nothing is
        // said of a slow owner. The control: the window closed.
        InputMethodCase{.name = "TheOwnCopyPastedRightBeforeSigtermIsStored", .input_method = no_input_method,
                        .act = Act::fields, .steps = own_copy_pasted_then(Sigterm()), .said = fields("abcabc", ""),
                        .answer_time = one_second},
        InputMethodCase{.name = "TheOwnCopyPastedRightBeforeSigintIsStored", .input_method = no_input_method,
                        .act = Act::fields, .steps = own_copy_pasted_then(Sigint()), .said = fields("abcabc", ""),
                        .answer_time = one_second},
        InputMethodCase{.name = "TheOwnCopyPastedRightBeforeTheWindowClosesIsStored",
                        .input_method = no_input_method, .act = Act::fields,
                        .steps = own_copy_pasted_then(CloseWindow()), .said = fields("abcabc", ""),
                        .answer_time = one_second},
        InputMethodCase{.name = "TheOwnCopyPastedInABurstWithSigtermIsStored", .input_method = no_input_method,
                        .act = Act::fields, .steps = own_copy_pasted_in_a_burst_then(Sigterm()),
                        .said = fields("abcabc", ""), .answer_time = one_second},
        InputMethodCase{.name = "TheOwnCopyPastedRightBeforeSigtermIsStoredUnderIbus", .input_method = ibus,
                        .act = Act::fields, .steps = own_copy_pasted_then(Sigterm()), .said = fields("abcabc", ""),
                        .answer_time = one_second},
        InputMethodCase{.name = "TheOwnCopyPastedRightBeforeSigintIsStoredUnderFcitx", .input_method = fcitx,
                        .act = Act::fields, .steps = own_copy_pasted_then(Sigint()), .said = fields("abcabc", ""),
                        .answer_time = one_second},
        InputMethodCase{.name = "TheOwnCopyPastedRightBeforeSigtermIsStoredUnderNabi", .input_method = nabi,
                        .act = Act::fields, .steps = own_copy_pasted_then(Sigterm()), .said = fields("abcabc", ""),
                        .answer_time = one_second},
        InputMethodCase{.name = "TheOwnCopyPastedRightBeforeSigtermIsStoredUnderAWindowManager",
                        .input_method = no_input_method, .act = Act::fields,
                        .steps = own_copy_pasted_then(Sigterm()), .said = fields("abcabc", ""),
                        .window_manager = true, .answer_time = one_second},

        // An answer that is not text pastes nothing; the same bytes sent as
        // text are pasted.
        InputMethodCase{.name = "AnOwnerAnsweringWithAnImagePastesNothing", .input_method = no_input_method,
                        .act = Act::fields, .steps = {Click(Target::label), Type("a\x16" "b"), Settle()},
                        .said = fields("ab", ""),
                        .clipboard_owner = qrv_display_test::OwnerSetup{.text = "picture", .sends_as = "image/png"}},
        InputMethodCase{.name = "AnOwnerAnsweringWithTextPastesIt", .input_method = no_input_method,
                        .act = Act::fields, .steps = {Click(Target::label), Type("a\x16" "b"), Settle()},
                        .said = fields("apictureb", ""),
                        .clipboard_owner = qrv_display_test::OwnerSetup{.text = "picture"}},

        // A paste over 16 MiB keeps its start, as any paste longer than the
        // field, and the page says so; the control: one of 16 MiB.
        InputMethodCase{.name = "APasteOverSixteenMiBKeepsItsStartAndThePageSaysSo",
                        .input_method = no_input_method, .act = Act::fields,
                        .steps = {Click(Target::label), Type("\x16"), CutNote(), Settle()},
                        .said = fields(field_holds(long_stored), ""), .clipboard_owner = large_owner(),
                        .clipboard_bytes = sixteen_mib + (1u << 20)},
        InputMethodCase{.name = "APasteOfSixteenMiBKeepsItsStartAndThePageSaysSo", .input_method = no_input_method,
                        .act = Act::fields, .steps = {Click(Target::label), Type("\x16"), CutNote(), Settle()},
                        .said = fields(field_holds(long_stored), ""), .clipboard_owner = large_owner(),
                        .clipboard_bytes = sixteen_mib},

        // A value stored longer than the field: an edit of what shows stores
        // what the field holds, and the page goes on saying the text was cut
        // while that text is what is left of it; replaced whole, it is not.
        InputMethodCase{.name = "ALongStoredValueEditedKeepsSayingItWasCut", .input_method = no_input_method,
                        .act = Act::fields,
                        .steps = {CutNote(), Click(Target::label), KeySyms("End BackSpace"), TellCutNote(),
                                  CloseWindow()},
                        .said = fields(first_code_points(long_stored, Rml::ElementFormControlInput::kMaxLength - 1),
                                       ""),
                        .also_said = "cut note 1", .label_stored = long_stored},
        InputMethodCase{.name = "ALongStoredValueReplacedWholeNoLongerSaysItWasCut",
                        .input_method = no_input_method, .act = Act::fields,
                        .steps = {CutNote(), Click(Target::label), Type("\x01z"), TellCutNote(), CloseWindow()},
                        .said = fields("z", ""), .also_said = "cut note 0", .label_stored = long_stored}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace input_method_test
