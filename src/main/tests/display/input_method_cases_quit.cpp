// The input-method display test's cases of what other programs do to the
// program and of the ways it ends: another program's request for the
// clipboard the program owns, in the obsolete form that names no property,
// for its time, for several targets at once and made badly, is answered
// (or refused) and the program goes on; the window destroyed by another
// program ends the program as a lost display does, the page's letters
// stored, and a DestroyNotify another program makes up ends nothing; SIGHUP
// ends it as SIGTERM does; the terminal it runs on closed, and the pairs of
// signals a terminal or a service's stop sends, let the quit store the page,
// and only a SIGINT or SIGTERM a second after the first ends the process at
// once, also while the store waits on a file system that does not answer; a
// store that fails on a full file system ends the program with status 1.
// Each with its control: the request naming a property, the window closed
// through the window manager or the connection dropped, one signal alone,
// SIGKILL, a file system with room.
#include <csignal>
#include <optional>
#include <string>
#include <vector>

#include "input_method_case.hpp"

namespace input_method_test {
namespace {

// "ab" copied (the program owns the clipboard), another program's request,
// then "c" at the end of Label.
std::vector<Do> copy_then_asked(Do ask) {
    return {Click(Target::label), Type("ab\x01\x03"), Settle(), ask, KeySyms("End c"), Settle()};
}

// Letters into Label, read, then the way the program ends.
std::vector<Do> letters_then(Do end) { return {Click(Target::label), Type("cdef"), Settle(), end}; }
std::vector<Do> letters_then(std::vector<Do> end) {
    std::vector<Do> steps = letters_then(end.front());
    steps.insert(steps.end(), end.begin() + 1, end.end());
    return steps;
}

INSTANTIATE_TEST_SUITE_P(
    Quit, UnderAnInputMethod,
    ::testing::Values(
        // An obsolete requestor's None property is the target's atom: the
        // text (or the targets) goes there, and the program goes on.
        InputMethodCase{.name = "ARequestForTheCopyNamingNoPropertyIsAnswered", .input_method = no_input_method,
                        .act = Act::fields, .steps = copy_then_asked(AskNamingNoProperty("UTF8_STRING")),
                        .said = fields("abc", ""), .also_said = "the other program got [ab]"},
        InputMethodCase{.name = "ARequestForTheCopysTargetsNamingNoPropertyIsAnswered",
                        .input_method = no_input_method, .act = Act::fields,
                        .steps = copy_then_asked(AskNamingNoProperty("TARGETS")), .said = fields("abc", ""),
                        .also_said = "the other program got targets with UTF8_STRING"},
        InputMethodCase{.name = "ARequestForTheCopyIsAnswered", .input_method = no_input_method, .act = Act::fields,
                        .steps = copy_then_asked(AskForCopy("UTF8_STRING")), .said = fields("abc", ""),
                        .also_said = "the other program got [ab]"},
        InputMethodCase{.name = "ARequestForTheCopysTargetsIsAnswered", .input_method = no_input_method,
                        .act = Act::fields, .steps = copy_then_asked(AskForCopy("TARGETS")),
                        .said = fields("abc", ""), .also_said = "the other program got targets with UTF8_STRING"},
        // What ICCCM asks every owner to answer: the time it took the
        // clipboard, several targets in one request, and the targets naming
        // both. Requests made badly are refused and the program goes on.
        InputMethodCase{.name = "ARequestForTheCopysTimestampIsAnsweredWithTheTimeTheProgramTookTheClipboard",
                        .input_method = no_input_method, .act = Act::fields,
                        .steps = copy_then_asked(AskForCopy("TIMESTAMP")), .said = fields("abc", ""),
                        .also_said = "the other program got the time the program took the clipboard"},
        InputMethodCase{.name = "TheCopysTargetsNameMultipleAndTimestamp", .input_method = no_input_method,
                        .act = Act::fields, .steps = copy_then_asked(AskForCopy("TARGETS")),
                        .said = fields("abc", ""), .also_said = "the targets name MULTIPLE 1 TIMESTAMP 1"},
        InputMethodCase{.name = "ARequestForSeveralTargetsOfTheCopyAnswersEachInItsPlace",
                        .input_method = no_input_method, .act = Act::fields,
                        .steps = copy_then_asked(AskForSeveral("UTF8_STRING image/png TIMESTAMP TARGETS")),
                        .said = fields("abc", ""),
                        .also_said = "the other program got for MULTIPLE: UTF8_STRING [ab], image/png a refusal, "
                                     "TIMESTAMP the time the program took the clipboard, TARGETS targets with "
                                     "UTF8_STRING"},
        InputMethodCase{.name = "RequestsForSeveralTargetsMadeBadlyAreRefusedAndTheProgramGoesOn",
                        .input_method = no_input_method, .act = Act::fields,
                        .steps = {Click(Target::label), Type("ab\x01\x03"), Settle(), AskBadly("no list"),
                                  AskBadly("bytes"), AskBadly("huge"), AskBadly("leaving"),
                                  AskForCopy("UTF8_STRING"), KeySyms("End c"), Settle()},
                        .said = fields("abc", ""),
                        .also_said = "the other program's MULTIPLE (no list) got a refusal\n"
                                     "the other program's MULTIPLE (bytes) got a refusal\n"
                                     "the other program's MULTIPLE (huge) got a refusal\n"
                                     "the other program's MULTIPLE from a window gone went nowhere, and the "
                                     "request after it was answered\n"
                                     "the other program got [ab]"},
        InputMethodCase{.name = "ARequestForTheCopyAsLatin1AndAsCompoundTextIsAnswered",
                        .input_method = no_input_method, .act = Act::fields,
                        .steps = copy_then_asked(AskForSeveral("STRING COMPOUND_TEXT")),
                        .said = fields("abc", ""),
                        .also_said = "the other program got for MULTIPLE: STRING [ab], COMPOUND_TEXT [ab]"},

        // The window destroyed by another program: every letter stored,
        // status 1, as a lost display. The controls: the window closed
        // through its close button or the window manager ends in order; the
        // connection dropped ends as a lost display.
        InputMethodCase{.name = "AnotherProgramDestroyingTheWindowEndsTheProgramWithThePageStored",
                        .input_method = no_input_method, .act = Act::fields,
                        .steps = letters_then(DestroyWindow()), .said = fields("cdef", "")},
        InputMethodCase{.name = "AnotherProgramDestroyingTheWindowEndsTheProgramWithThePageStoredUnderAWindowManager",
                        .input_method = no_input_method, .act = Act::fields,
                        .steps = letters_then(DestroyWindow()), .said = fields("cdef", ""),
                        .window_manager = true},
        InputMethodCase{.name = "LettersTypedRightBeforeAnotherProgramDestroysTheWindowAreStored",
                        .input_method = no_input_method, .act = Act::fields,
                        .steps = {Click(Target::label), Type("cdef"), DestroyWindow()},
                        .said = fields("cdef", "")},
        InputMethodCase{.name = "AnotherProgramDestroyingTheWindowUnderIbusEndsTheProgramWithThePageStored",
                        .input_method = ibus, .act = Act::fields, .steps = letters_then(DestroyWindow()),
                        .said = fields("cdef", "")},
        InputMethodCase{.name = "TheWindowClosedAfterLettersStoresThem", .input_method = no_input_method,
                        .act = Act::fields, .steps = letters_then(CloseWindow()), .said = fields("cdef", "")},
        InputMethodCase{.name = "TheWindowClosedThroughTheWindowManagerAfterLettersStoresThem",
                        .input_method = no_input_method, .act = Act::fields,
                        .steps = letters_then(NetCloseWindow()), .said = fields("cdef", ""),
                        .window_manager = true},
        InputMethodCase{.name = "TheConnectionDroppedAfterLettersStoresThem", .input_method = no_input_method,
                        .act = Act::fields, .steps = letters_then(KillClient()), .said = fields("cdef", "")},
        // Only the server says the window is gone: a DestroyNotify another
        // program sends ends nothing, and the letters after it are stored as
        // the window is closed.
        InputMethodCase{.name = "ADestroyNotifyAnotherProgramSendsEndsNothing", .input_method = no_input_method,
                        .act = Act::fields,
                        .steps = letters_then({SendDestroyNotify(), Settle(), Type("gh"), Settle(), CloseWindow()}),
                        .said = fields("cdefgh", "")},

        // SIGHUP ends the program as SIGTERM does, every letter stored.
        InputMethodCase{.name = "SighupAfterLettersStoresThem", .input_method = no_input_method,
                        .act = Act::fields, .steps = letters_then(Sighup()), .said = fields("cdef", "")},
        InputMethodCase{.name = "SighupAfterLettersStoresThemUnderIbus", .input_method = ibus,
                        .act = Act::fields, .steps = letters_then(Sighup()), .said = fields("cdef", "")},
        InputMethodCase{.name = "SighupAfterLettersStoresThemUnderFcitx", .input_method = fcitx,
                        .act = Act::fields, .steps = letters_then(Sighup()), .said = fields("cdef", "")},
        InputMethodCase{.name = "SigtermAfterLettersStoresThem", .input_method = no_input_method,
                        .act = Act::fields, .steps = letters_then(Sigterm()), .said = fields("cdef", "")},
        // Letters the server has made but still holds back for the program
        // (as a loaded server does, writing to a client whose requests it
        // has yet to handle) as SIGTERM comes are stored all the same. The
        // control: the letters read before it (above).
        InputMethodCase{.name = "LettersTheServerStillHoldsBackAtSigtermAreStored", .input_method = no_input_method,
                        .act = Act::fields,
                        .steps = {Click(Target::label), Type("cd"), Settle(), ServerHoldsBack(), Type("ef"),
                                  Sigterm()},
                        .said = fields("cdef", ""), .server_holds_back = true},

        // The program as a foreground command of an interactive shell on a
        // terminal, the terminal closed: the shell passes its SIGHUP on and
        // the kernel sends another as the shell exits; every round stores
        // the letters. The control: one SIGHUP on a terminal left open.
        InputMethodCase{.name = "ClosingTheTerminalAfterLettersStoresThem", .input_method = no_input_method,
                        .act = Act::fields, .steps = letters_then(HangUp()), .said = fields("cdef", ""),
                        .terminal_rounds = 10},
        InputMethodCase{.name = "OneSighupOnATerminalLeftOpenStoresTheLetters", .input_method = no_input_method,
                        .act = Act::fields, .steps = letters_then(Sighup()), .said = fields("cdef", ""),
                        .terminal_rounds = 1},
        // Two signals back to back, as a service's stop (SIGTERM, SIGHUP) or
        // a closed terminal sends them, or a user's kill and Control+C: the
        // quit stores the letters. The controls: one signal, above.
        InputMethodCase{.name = "SigtermThenSighupBackToBackStoreTheLetters", .input_method = no_input_method,
                        .act = Act::fields, .steps = letters_then(Signals("TERM HUP")), .said = fields("cdef", "")},
        InputMethodCase{.name = "TwoSighupsBackToBackStoreTheLetters", .input_method = no_input_method,
                        .act = Act::fields, .steps = letters_then(Signals("HUP HUP")), .said = fields("cdef", "")},
        InputMethodCase{.name = "SigtermThenSigintBackToBackStoreTheLetters", .input_method = no_input_method,
                        .act = Act::fields, .steps = letters_then(Signals("TERM INT")), .said = fields("cdef", "")},
        // A second signal while the quit is under way (held there): a SIGHUP
        // does nothing, right after the first or a second later.
        InputMethodCase{.name = "ASecondSighupDuringTheQuitDoesNothing", .input_method = no_input_method,
                        .act = Act::fields,
                        .steps = letters_then({HangTheQuit(), Sighup(), QuitHung(), Sighup(), LetTheQuitGo()}),
                        .said = fields("cdef", "")},
        InputMethodCase{.name = "ASighupASecondAfterASigtermDoesNothing", .input_method = no_input_method,
                        .act = Act::fields,
                        .steps = letters_then({HangTheQuit(), Sigterm(), QuitHung(), ASecondOn(), Sighup(),
                                               LetTheQuitGo()}),
                        .said = fields("cdef", "")},
        // A user insisting on a quit that hangs: a SIGINT a second or more
        // after the first signal ends the process at once.
        InputMethodCase{.name = "ASigintASecondAfterASigtermEndsTheProcessAtOnce", .input_method = no_input_method,
                        .act = Act::fields,
                        .steps = letters_then({HangTheQuit(), Sigterm(), QuitHung(), ASecondOn(), Sigint()}),
                        .ends_by_signal = SIGINT},
        // The same while the quit's store waits in the kernel on a file system
        // that does not answer (held, as a hung network mount), where only a
        // fatal signal wakes the thread: a second Control+C on the terminal,
        // or a second SIGTERM, a second after the first ends the process at
        // once. The controls: SIGKILL ends it (the wait can be broken), and a
        // SIGHUP a second on does nothing, the store going on once the file
        // system answers.
        InputMethodCase{.name = "ASecondControlCASecondAfterTheFirstEndsAQuitWaitingOnAFileSystem",
                        .input_method = no_input_method, .act = Act::fields,
                        .steps = letters_then({HoldTheFileSystem(), ControlC(), StoreWaits(), ASecondOn(), ControlC()}),
                        .said = fields("", ""), .ends_by_signal = SIGINT, .terminal_rounds = 1, .file_system = true},
        InputMethodCase{.name = "SigkillEndsAQuitWaitingOnAFileSystemAfterAControlC", .input_method = no_input_method,
                        .act = Act::fields,
                        .steps = letters_then({HoldTheFileSystem(), ControlC(), StoreWaits(), ASecondOn(), Sigkill()}),
                        .said = fields("", ""), .ends_by_signal = SIGKILL, .terminal_rounds = 1, .file_system = true},
        InputMethodCase{.name = "ASecondSigtermASecondAfterTheFirstEndsAQuitWaitingOnAFileSystem",
                        .input_method = no_input_method, .act = Act::fields,
                        .steps = letters_then({HoldTheFileSystem(), Sigterm(), StoreWaits(), ASecondOn(), Sigterm()}),
                        .ends_by_signal = SIGTERM, .file_system = true},
        InputMethodCase{.name = "SigkillEndsAQuitWaitingOnAFileSystemAfterASigterm", .input_method = no_input_method,
                        .act = Act::fields,
                        .steps = letters_then({HoldTheFileSystem(), Sigterm(), StoreWaits(), ASecondOn(), Sigkill()}),
                        .ends_by_signal = SIGKILL, .file_system = true},
        InputMethodCase{.name = "ASighupASecondAfterASigtermWhileTheStoreWaitsDoesNothing",
                        .input_method = no_input_method, .act = Act::fields,
                        .steps = letters_then({HoldTheFileSystem(), Sigterm(), StoreWaits(), ASecondOn(), Sighup(),
                                               FileSystemAnswers()}),
                        .said = fields("cdef", ""), .file_system = true},
        // A quit whose store fails (the file system full) says so and ends
        // with status 1, the page not stored. The control: the same file
        // system with room stores it, status 0.
        InputMethodCase{.name = "AQuitWhoseStoreFailsOnAFullFileSystemEndsWithStatus1",
                        .input_method = no_input_method, .act = Act::fields,
                        .steps = letters_then({FileSystemFull(), Sigterm()}), .said = fields("", ""),
                        .file_system = true, .exit_status = 1,
                        .err_said = "[qrv][ui] The options of mod textmod could not be written to"},
        InputMethodCase{.name = "SigtermAfterLettersStoresThemOnAFileSystemOfTheTestsOwn",
                        .input_method = no_input_method, .act = Act::fields, .steps = letters_then(Sigterm()),
                        .said = fields("cdef", ""), .file_system = true}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace input_method_test
