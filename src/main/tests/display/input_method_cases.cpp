// The cases of the input-method display test (input_method_display_test.cpp
// plays each in a program of its own): each names the input method and
// window manager it runs under, the keyboard layout, what another program
// holds in the clipboard and how it answers, the steps the user takes, and
// what the program must then say. Most cases come with their control: the
// same keys at a person's pace, or an owner that answers at once.
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "input_method_case.hpp"

namespace input_method_test {
namespace {

using qrv_display_test::InputMethodDaemon;
using qrv_display_test::text_of_size;

const InputMethodSetup latn_post{InputMethodDaemon::ibus, "m17n:t:latn-post"};
const InputMethodSetup passing{InputMethodDaemon::ibus, "xkb:us::eng"};
const InputMethodSetup ibus_hangul{InputMethodDaemon::ibus, "hangul"};
// Its key forwarding off, as the README tells users to set it: in Korean
// mode it otherwise hands every key but a Korean letter back to be typed,
// which SDL drops.
const InputMethodSetup ibus_hangul_passing_keys{InputMethodDaemon::ibus, "hangul", false};
const InputMethodSetup fcitx_hangul{InputMethodDaemon::fcitx5, "hangul"};
// The keyboard alone, with the layout the case sets on the server.
const InputMethodSetup fcitx_us_intl{InputMethodDaemon::fcitx5, "keyboard", true, "us-intl"};
const InputMethodSetup fcitx_de{InputMethodDaemon::fcitx5, "keyboard", true, "de"};
const InputMethodSetup fcitx_us{InputMethodDaemon::fcitx5, "keyboard"};
// ibus sets the layout of its keyboard engine on the server.
const InputMethodSetup ibus_us_intl{InputMethodDaemon::ibus, "xkb:us:intl:eng"};
const InputMethodSetup ibus_de{InputMethodDaemon::ibus, "xkb:de::deu"};
// Reached over the X protocol; it hands the keys back in its starting mode.

// Another program owns the clipboard and answers 150 ms late (a busy
// machine, a large selection), or at once.
qrv_display_test::OwnerSetup owner(const std::string& text, int late_ms) {
    qrv_display_test::OwnerSetup setup;
    setup.text = text;
    setup.answer = late_ms > 0 ? qrv_display_test::Answer::late : qrv_display_test::Answer::at_once;
    setup.delay = std::chrono::milliseconds(late_ms);
    return setup;
}
std::string clipboard_kept(const std::string& text) { return "clipboard [" + shown(text) + "] owner kept"; }
qrv_display_test::OwnerSetup never_answers() {
    return {.text = "NEVER", .answer = qrv_display_test::Answer::never};
}
// A clipboard manager that answers late, and takes over what another
// program copies.
qrv_display_test::OwnerSetup late_manager(const std::string& text, int late_ms) {
    qrv_display_test::OwnerSetup setup = owner(text, late_ms);
    setup.takes_over = true;
    return setup;
}
// `chunks` chunks of `chunk` bytes (INCR), each `pace_ms` after the program
// took the last: as an owner on a slow link sends.
std::string slow_text(int chunks, int chunk) {
    std::string text;
    for (int i = 0; i < chunks * chunk; ++i) text += char('a' + i % 26);
    return text;
}
qrv_display_test::OwnerSetup slow_sender(int chunks, int chunk, int pace_ms) {
    return {.text = slow_text(chunks, chunk), .incr_chunk = size_t(chunk),
            .incr_pace = std::chrono::milliseconds(pace_ms)};
}
constexpr std::chrono::milliseconds one_second{1000}, two_seconds{2000};
const std::string every_key_pasted = "more than 64 1, Label holds one paste a key 1";
// c, d, Control+V, e, f typed into Label, and the quit 0.3 s later.
std::vector<Do> paste_then_quit(Do quit) {
    return {Click(Target::label), Type("cd\x16" "ef"), Pause(300), quit};
}

// Another program owns 12 MiB of text and sends it at once in chunks of 2
// MiB (INCR).
const size_t large_paste_bytes = 12u << 20;
qrv_display_test::OwnerSetup large_owner() {
    qrv_display_test::OwnerSetup setup;
    setup.incr_chunk = 2u << 20;
    return setup;
}
// Control+V in Label, then Escape twice once the paste is in: the first takes
// the keyboard to Back, the second closes the page.
const std::vector<Do> large_paste_then_escape = {Click(Target::label), MarkMemory(), Type("\x16"), Settle(),
                                                 CutNote(),           Type("\x1b"), Settle(),      Type("\x1b"),
                                                 PageClosed(),        PeakMemory()};
const std::string within_the_memory_bound = "peak memory within 1 GiB of the mark";

// Keys typed as a field takes the keyboard, by a click or Tab, type there.
const std::vector<Do> keys_as_a_click_moves_the_keyboard = {ClickNow(Target::label), Type("xyz"), Settle()};
const std::vector<Do> keys_as_tab_moves_the_keyboard = {Click(Target::toggle), KeyNow("S-Tab"), Pause(40),
                                                        Type("xyz"), Settle()};
// Keys typed at once into Label, and a click into Other a moment later.
const std::vector<Do> a_click_after_keys_typed_at_once = {Click(Target::toggle), ClickNow(Target::label),
                                                          Type("abcdexyz"), Pause(60), ClickNow(Target::other),
                                                          Settle()};
// Control+V right after the click into Label, then a letter.
const std::vector<Do> paste_after_a_click = {ClickNow(Target::label), Pause(30), Type("\x16" "c"), Settle()};
// The program's copy, then keys typed into Other as another program takes
// the clipboard over.
const std::vector<Do> copy_taken_over = {Click(Target::label), Type("abc\x01\x03"), Settle(), Click(Target::other),
                                         TakeOverThenType("thequickbrownfox"), Settle()};

// Dead keys of the US international and German layouts, typed ahead of the
// options page: ' e ' a is "éá", ´ e is "é".
const char* const us_intl = "us -variant intl";
const char* const german = "de";
const std::string e_acute = "\xC3\xA9";

// g k s r m f is "한글" under the Korean engines, its last syllable composing.
const std::string hangul_word = "gksrmf";
const std::string han_geul = "\xED\x95\x9C\xEA\xB8\x80";
const std::string a_acute = "\xC3\xA1";
const std::vector<Do> dead_keys_while_busy = {Hold(), KeySyms("Return Tab dead_acute e dead_acute a b"), LetGo(),
                                              PageOpen(), Type("c"), Settle()};
const std::vector<Do> dead_keys_at_once = {KeySyms("Return Tab dead_acute e dead_acute a b c"), Settle()};
const std::vector<Do> german_dead_key_while_busy = {Hold(), KeySyms("Return Tab dead_acute e z"), LetGo(),
                                                    PageOpen(), Type("c"), Settle()};

const std::vector<Do> word_in_label = {Click(Target::label), Type(hangul_word), Settle()};

using qrv_display_test::WindowManager;
constexpr WindowManager fluxbox = WindowManager::fluxbox;

// a, b, the pointer onto Other, a click, the pointer back onto Label, all at
// once; a moment later c, d: Label "ab", Other "cd". The control: the click
// a moment after the letters.
const std::vector<Do> click_in_a_burst = {Click(Target::label), Burst("a b @other click @label"), Pause(300),
                                          Type("cd"), Settle()};
const std::vector<Do> click_after_a_pause = {Click(Target::label), Burst("a b"), Pause(200),
                                             Burst("@other click @label"), Pause(300), Type("cd"), Settle()};
// a, a click into Other, b, a click into Label (at its start), c.
const std::vector<Do> two_clicks_in_a_burst = {Click(Target::label), Burst("a @other click b @label click c"),
                                               Settle()};
const std::vector<Do> two_clicks_at_a_persons_pace = {Click(Target::label), Burst("a"), Pause(200),
                                                      Burst("@other click"), Pause(200), Burst("b"), Pause(200),
                                                      Burst("@label click"), Pause(200), Burst("c"), Settle()};
// a, b and the minimise at once; the window back a moment later, c, d.
const std::vector<Do> letters_then_a_minimise = {Click(Target::label), Burst("a b minimise"), Minimised(), Pause(300),
                                                 Restore(), Type("cd"), Settle()};

// The keys typed while the program is busy, Return and Tab first to open the
// mod's page and reach Label.
std::vector<Do> typed_ahead(const std::string& keys) {
    return {Hold(), KeySyms("Return Tab " + keys), LetGo(), PageOpen(), Settle()};
}

// The US layout with the Compose key on right Alt.
const char* const us_compose = "us -option compose:ralt";
const std::string arrows = [] {
    std::string out;
    for (int i = 0; i < 24; ++i) out += "\xE2\x86\x92";  // 72 bytes
    return out;
}();
const std::string long_compose_file = "<Multi_key> <l> <o> : \"" + arrows + "\"\n";
const std::string c_cedilla = "\xC3\xA7";

INSTANTIATE_TEST_SUITE_P(
    Cases, UnderAnInputMethod,
    ::testing::Values(
        // Outside text fields every letter is a key. Any key but the arrows
        // and Escape assigns the keyboard.
        InputMethodCase{"AssignPlayersTakesALetter", latn_post, Act::assign_players, {}, "P1 keyboard 1"},
        InputMethodCase{"AssignPlayersTakesALetterUnderAWindowManager", latn_post, Act::assign_players, {},
                        "P1 keyboard 1", true},
        InputMethodCase{"AssignPlayersWithAnEngineThatPassesKeys", passing, Act::assign_players, {}, "P1 keyboard 1"},
        InputMethodCase{"AssignPlayersUnderIbusHangul", ibus_hangul, Act::assign_players, {}, "P1 keyboard 1"},
        InputMethodCase{"AssignPlayersUnderFcitxHangul", fcitx_hangul, Act::assign_players, {}, "P1 keyboard 1"},
        InputMethodCase{"AssignPlayersWithNoInputMethod", no_input_method, Act::assign_players, {}, "P1 keyboard 1"},
        InputMethodCase{"AssignPlayersUnderNabi", nabi, Act::assign_players, {}, "P1 keyboard 1"},
        InputMethodCase{"ALetterIsBoundAsThatLetter", latn_post, Act::bind_letter, {}, "bound [A]"},
        InputMethodCase{"ALetterIsBoundWithAnEngineThatPassesKeys", passing, Act::bind_letter, {}, "bound [A]"},
        InputMethodCase{"ALetterIsBoundUnderFcitxHangul", fcitx_hangul, Act::bind_letter, {}, "bound [A]"},
        InputMethodCase{"ALetterIsBoundWithNoInputMethod", no_input_method, Act::bind_letter, {}, "bound [A]"},
        // The game reads keys, never text: text input is off while it runs.
        InputMethodCase{"TheGameReadsALetterHeld", latn_post, Act::game_keys, {}, "text input 0 key a 1"},
        // Under an error box text input is off, and on again once it closed.
        InputMethodCase{"AnErrorBoxOverThePageWithFields", latn_post, Act::box_over_fields, {},
                        "text input under the box 0, after it 1"},

        // Letters typed ahead of the options page (Return on Configure, Tab
        // to Label) type there, while the program is busy or at once.
        InputMethodCase{"LettersTypedWhileTheProgramIsBusy", no_input_method, Act::mods_menu,
                        {Hold(), Type("\n\tab"), LetGo(), PageOpen(), Type("c"), Settle()}, fields("abc", "")},
        InputMethodCase{"LettersTypedWhileTheProgramIsBusyUnderAWindowManager", no_input_method, Act::mods_menu,
                        {Hold(), Type("\n\tab"), LetGo(), PageOpen(), Type("c"), Settle()}, fields("abc", ""), true},
        InputMethodCase{"LettersTypedAtOnceAsThePageOpens", no_input_method, Act::mods_menu,
                        {Type("\n\tab"), Settle()}, fields("ab", "")},
        InputMethodCase{"LettersTypedAtOnceAsThePageOpensUnderAWindowManager", no_input_method, Act::mods_menu,
                        {Type("\n\tab"), Settle()}, fields("ab", ""), true},
        // Read before the page was shown, they are the plain letters of
        // their keys, whatever the input method.
        InputMethodCase{"LettersTypedAheadUnderAnInputMethodAreTheirKeysLetters", latn_post, Act::mods_menu,
                        {Hold(), Type("\n\ta'b"), LetGo(), PageOpen(), Settle()}, fields("a'b", "")},
        InputMethodCase{"LettersTypedWhileTheProgramIsBusyUnderNabi", nabi, Act::mods_menu,
                        {Hold(), Type("\n\tab"), LetGo(), PageOpen(), Type("c"), Settle()}, fields("abc", "")},
        InputMethodCase{"LettersTypedAtOnceAsThePageOpensUnderNabi", nabi, Act::mods_menu, {Type("\n\tab"), Settle()},
                        fields("ab", "")},
        // A dead key typed ahead composes with its letter as on the page,
        // also when text input goes on between the two.
        InputMethodCase{"DeadKeysTypedWhileTheProgramIsBusy", no_input_method, Act::mods_menu, dead_keys_while_busy,
                        fields(e_acute + a_acute + "bc", ""), false, us_intl},
        InputMethodCase{"DeadKeysTypedWhileTheProgramIsBusyUnderAWindowManager", no_input_method, Act::mods_menu,
                        dead_keys_while_busy, fields(e_acute + a_acute + "bc", ""), true, us_intl},
        InputMethodCase{"DeadKeysTypedWhileTheProgramIsBusyUnderIbus", ibus_us_intl, Act::mods_menu, dead_keys_while_busy,
                        fields(e_acute + a_acute + "bc", ""), false, us_intl},
        InputMethodCase{"DeadKeysTypedWhileTheProgramIsBusyUnderFcitx", fcitx_us_intl, Act::mods_menu,
                        dead_keys_while_busy, fields(e_acute + a_acute + "bc", ""), false, us_intl},
        InputMethodCase{"AGermanDeadKeyTypedWhileTheProgramIsBusy", no_input_method, Act::mods_menu,
                        german_dead_key_while_busy, fields(e_acute + "zc", ""), false, german},
        InputMethodCase{"AGermanDeadKeyTypedWhileTheProgramIsBusyUnderAWindowManager", no_input_method, Act::mods_menu,
                        german_dead_key_while_busy, fields(e_acute + "zc", ""), true, german},
        InputMethodCase{"AGermanDeadKeyTypedWhileTheProgramIsBusyUnderIbus", ibus_de, Act::mods_menu,
                        german_dead_key_while_busy, fields(e_acute + "zc", ""), false, german},
        InputMethodCase{"AGermanDeadKeyTypedWhileTheProgramIsBusyUnderFcitx", fcitx_de, Act::mods_menu,
                        german_dead_key_while_busy, fields(e_acute + "zc", ""), false, german},
        InputMethodCase{"DeadKeysTypedAtOnceAsThePageOpens", no_input_method, Act::mods_menu, dead_keys_at_once,
                        fields(e_acute + a_acute + "bc", ""), false, us_intl},
        InputMethodCase{"DeadKeysTypedAtOnceAsThePageOpensUnderAWindowManager", no_input_method, Act::mods_menu,
                        dead_keys_at_once, fields(e_acute + a_acute + "bc", ""), true, us_intl},
        InputMethodCase{"DeadKeysTypedAtOnceAsThePageOpensUnderIbus", ibus_us_intl, Act::mods_menu, dead_keys_at_once,
                        fields(e_acute + a_acute + "bc", ""), false, us_intl},
        InputMethodCase{"DeadKeysTypedAtOnceAsThePageOpensUnderFcitx", fcitx_us_intl, Act::mods_menu,
                        dead_keys_at_once, fields(e_acute + a_acute + "bc", ""), false, us_intl},

        // A composition ends in its field, however the keyboard leaves it.
        InputMethodCase{"ACompositionEndsInItsFieldWhenTheKeyboardMoves", latn_post, Act::fields,
                        {Click(Target::label), Type("a'"), Settle(), Click(Target::other), Type("x"), Settle()},
                        fields(a_acute, "x")},
        InputMethodCase{"ACompositionEndsInItsFieldUnderAWindowManager", latn_post, Act::fields,
                        {Click(Target::label), Type("a'"), Settle(), Click(Target::other), Type("x"), Settle()},
                        fields(a_acute, "x"), true},
        InputMethodCase{"FieldsWithAnEngineThatPassesKeys", passing, Act::fields,
                        {Click(Target::label), Type("a'"), Settle(), Click(Target::other), Type("x"), Settle()},
                        fields("a'", "x")},
        InputMethodCase{"FieldsWithNoInputMethod", no_input_method, Act::fields,
                        {Click(Target::label), Type("a'"), Settle(), Click(Target::other), Type("x"), Settle()},
                        fields("a'", "x")},
        // Clicks with the pointer moving every millisecond: the input
        // method's answer to the reset can come around moves.
        InputMethodCase{"MovingClicksEachEndTheCompositionInItsField", latn_post, Act::fields,
                        Repeat(12, {Click(Target::label), Type("a'"), Settle(), MovingClick(Target::other), Type("x"),
                                    Settle()}),
                        fields(times(12, a_acute), times(12, "x"))},
        InputMethodCase{"AMovingClickOnAToggle", latn_post, Act::fields,
                        {Click(Target::label), Type("a'"), Settle(), MovingClick(Target::toggle), Type("x"), Settle()},
                        fields(a_acute, "")},
        InputMethodCase{"AClickKeepsTheLastSyllableUnderIbus", ibus_hangul_passing_keys, Act::fields,
                        then(word_in_label, {Click(Target::other), Type("1"), Settle()}), fields(han_geul, "1")},
        InputMethodCase{"AClickKeepsTheLastSyllableUnderFcitx", fcitx_hangul, Act::fields,
                        then(word_in_label, {Click(Target::other), Type("1"), Settle()}), fields(han_geul, "1")},
        InputMethodCase{"TabKeepsTheLastSyllableUnderIbus", ibus_hangul_passing_keys, Act::fields,
                        then(word_in_label, {Type("\t"), Settle(), Type("1"), Settle()}), fields(han_geul, "1")},
        InputMethodCase{"TabKeepsTheLastSyllableUnderFcitx", fcitx_hangul, Act::fields,
                        then(word_in_label, {Type("\t"), Settle(), Type("1"), Settle()}), fields(han_geul, "1")},
        InputMethodCase{"BackKeepsTheLastSyllableUnderIbus", ibus_hangul, Act::fields,
                        then(word_in_label, {Click(Target::back)}), fields(han_geul, "")},
        InputMethodCase{"BackKeepsTheLastSyllableUnderFcitx", fcitx_hangul, Act::fields,
                        then(word_in_label, {Click(Target::back)}), fields(han_geul, "")},
        // The first Escape takes the keyboard to Back, the second closes.
        InputMethodCase{"EscapeKeepsTheLastSyllableUnderIbus", ibus_hangul, Act::fields,
                        then(word_in_label, {Type("\x1b"), Settle(), Type("\x1b"), Settle()}), fields(han_geul, "")},
        InputMethodCase{"EscapeKeepsTheLastSyllableUnderFcitx", fcitx_hangul, Act::fields,
                        then(word_in_label, {Type("\x1b"), Settle(), Type("\x1b"), Settle()}), fields(han_geul, "")},
        InputMethodCase{"AnErrorBoxKeepsTheLastSyllableUnderIbus", ibus_hangul, Act::fields,
                        then(word_in_label, {Box(), Settle()}), fields(han_geul, "")},
        InputMethodCase{"AnErrorBoxKeepsTheLastSyllableUnderFcitx", fcitx_hangul, Act::fields,
                        then(word_in_label, {Box(), Settle()}), fields(han_geul, "")},
        // Closed while a syllable composes, the program writes it with the page.
        InputMethodCase{"QuittingKeepsTheLastSyllableUnderIbus", ibus_hangul, Act::fields,
                        then(word_in_label, {CloseWindow()}), fields(han_geul, "")},
        InputMethodCase{"QuittingKeepsTheLastSyllableUnderFcitx", fcitx_hangul, Act::fields,
                        then(word_in_label, {CloseWindow()}), fields(han_geul, "")},

        // A paste of 12 MiB: the window goes on drawing and Escape acting,
        // memory stays within 1 GiB of what the program held, and Label
        // keeps the 32,768 code points it holds and says so.
        InputMethodCase{.name = "ALargePasteKeepsTheWindowDrawingAndEscapeActing", .input_method = no_input_method,
                        .act = Act::fields, .steps = large_paste_then_escape,
                        .said = fields(field_holds(text_of_size(1u << 20)), ""),
                        .clipboard_owner = large_owner(), .clipboard_bytes = large_paste_bytes,
                        .also_said = within_the_memory_bound},
        InputMethodCase{.name = "ALargePasteUnderAWindowManagerAndIbus", .input_method = passing, .act = Act::fields,
                        .steps = large_paste_then_escape,
                        .said = fields(field_holds(text_of_size(1u << 20)), ""), .window_manager = true,
                        .clipboard_owner = large_owner(), .clipboard_bytes = large_paste_bytes,
                        .also_said = within_the_memory_bound},
        // What the full field holds, copied, is what other programs paste.
        InputMethodCase{.name = "ACopyOfAFullFieldIsWhatOtherProgramsPaste", .input_method = no_input_method,
                        .act = Act::fields,
                        .steps = {Click(Target::label), Type("\x16"), CutNote(), Type("\x01\x03"), Settle()},
                        .said = fields(field_holds(text_of_size(1u << 20)), ""),
                        .clipboard_owner = large_owner(),
                        .clipboard_said = "clipboard [" + shown(field_holds(text_of_size(1u << 20))) + "] owner lost",
                        .clipboard_bytes = large_paste_bytes},
        // A value stored longer than the field: the page shows its start and
        // says so; a key typed into the full field changes nothing, and the
        // quit writes the value as it was.
        InputMethodCase{.name = "ALongStoredValueShowsItsStartAndStaysStored", .input_method = no_input_method,
                        .act = Act::fields,
                        .steps = {CutNote(), Click(Target::label), Type("x"), Settle(), CloseWindow()},
                        .said = fields(text_of_size(1u << 20), ""), .label_stored = text_of_size(1u << 20)},

        // Text keeps the order typed: a key the input method passes goes
        // after the commit of the composition it ended.
        InputMethodCase{"LettersTypedAtOnceKeepTheirOrder", latn_post, Act::fields,
                        {Click(Target::label), Type("abcdefghijklmnop"), Settle()},
                        fields("abcdefghijklmnop", "")},
        InputMethodCase{"LettersTypedAtOnceKeepTheirOrderUnderNabi", nabi, Act::fields,
                        {Click(Target::label), Type("abcdefghijklmnop"), Settle()},
                        fields("abcdefghijklmnop", "")},
        InputMethodCase{"AWordThenSpaceKeepTheirOrderUnderIbus", ibus_hangul_passing_keys, Act::fields,
                        then(word_in_label, {Type(" 1"), Settle()}), fields(han_geul + " 1", "")},
        InputMethodCase{"AWordThenSpaceKeepTheirOrderUnderFcitx", fcitx_hangul, Act::fields,
                        then(word_in_label, {Type(" 1"), Settle()}), fields(han_geul + " 1", "")},

        // A click and the pointer's moves read in one pump with the keys
        // before them act where and when they were made: the click where the
        // button went down, the keys after it in the field it chose.
        InputMethodCase{"AClickInABurstActsWhereItWasMade", no_input_method, Act::fields, click_in_a_burst,
                        fields("ab", "cd")},
        InputMethodCase{"AClickInABurstActsWhereItWasMadeUnderAWindowManager", no_input_method, Act::fields,
                        click_in_a_burst, fields("ab", "cd"), true},
        InputMethodCase{.name = "AClickInABurstActsWhereItWasMadeUnderFluxbox", .input_method = no_input_method,
                        .act = Act::fields, .steps = click_in_a_burst, .said = fields("ab", "cd"),
                        .window_manager = true, .manager = fluxbox},
        InputMethodCase{"AClickInABurstActsWhereItWasMadeUnderIbus", passing, Act::fields, click_in_a_burst,
                        fields("ab", "cd")},
        InputMethodCase{"AClickAfterAPauseActsWhereItWasMade", no_input_method, Act::fields,
                        click_after_a_pause, fields("ab", "cd")},
        InputMethodCase{"TwoClicksWithLettersBetweenInABurst", no_input_method, Act::fields, two_clicks_in_a_burst,
                        fields("ca", "b")},
        // (Not under openbox: its grab of the button lets the keys typed
        // after a click overtake it at the server.)
        InputMethodCase{.name = "TwoClicksWithLettersBetweenInABurstUnderFluxbox", .input_method = no_input_method,
                        .act = Act::fields, .steps = two_clicks_in_a_burst, .said = fields("ca", "b"),
                        .window_manager = true, .manager = fluxbox},
        InputMethodCase{"TwoClicksWithLettersBetweenAtAPersonsPace", no_input_method, Act::fields,
                        two_clicks_at_a_persons_pace, fields("ca", "b")},
        InputMethodCase{"AClickThenThePointerAwayInABurst", no_input_method, Act::fields,
                        {Click(Target::label), Burst("a b @other click @away c"), Settle()}, fields("ab", "c")},
        InputMethodCase{"AClickThenThePointerAwayAtAPersonsPace", no_input_method, Act::fields,
                        {Click(Target::label), Burst("a b"), Pause(200), Burst("@other click"), Pause(300),
                         Burst("@away c"), Settle()},
                        fields("ab", "c")},

        // Letters typed just before the window is minimised are made at a
        // window on the screen: they type.
        InputMethodCase{.name = "LettersThenAMinimiseInABurstUnderFluxbox", .input_method = no_input_method,
                        .act = Act::fields, .steps = letters_then_a_minimise, .said = fields("abcd", ""),
                        .window_manager = true, .manager = fluxbox},
        InputMethodCase{"LettersThenAMinimiseInABurstUnderOpenbox", no_input_method, Act::fields,
                        letters_then_a_minimise, fields("abcd", ""), true},
        InputMethodCase{.name = "LettersThenAMinimiseWhileTheProgramIsBusyUnderFluxbox",
                        .input_method = no_input_method, .act = Act::fields,
                        .steps = {Click(Target::label), Hold(), Burst("a b minimise"), Minimised(), LetGo(),
                                  Restore(), Type("cd"), Settle()},
                        .said = fields("abcd", ""), .window_manager = true, .manager = fluxbox},
        InputMethodCase{.name = "LettersThenAMinimiseAfterAPauseUnderFluxbox", .input_method = no_input_method,
                        .act = Act::fields,
                        .steps = {Click(Target::label), Burst("a b"), Pause(300), Burst("minimise"), Minimised(),
                                  Restore(), Type("cd"), Settle()},
                        .said = fields("abcd", ""), .window_manager = true, .manager = fluxbox},

        // A dead key or the Compose key, then BackSpace: the sequence goes,
        // nothing else, in a field shown and typed ahead of the page; BackSpace
        // outside a sequence deletes. So do Escape, Tab and Return: the
        // page stays, the keyboard in Label.
        InputMethodCase{"ADeadKeyThenBackSpaceInAShownField", no_input_method, Act::fields,
                        {Click(Target::label), KeySyms("a b dead_acute BackSpace c"), Settle()}, fields("abc", ""),
                        false, us_intl},
        InputMethodCase{"ADeadKeyThenBackSpaceTypedAhead", no_input_method, Act::mods_menu,
                        typed_ahead("a b dead_acute BackSpace c"), fields("abc", ""), false, us_intl},
        InputMethodCase{"TheComposeKeyThenBackSpaceInAShownField", no_input_method, Act::fields,
                        {Click(Target::label), KeySyms("a b Multi_key apostrophe BackSpace c"), Settle()},
                        fields("abc", ""), false, us_compose},
        InputMethodCase{"TheComposeKeyThenBackSpaceTypedAhead", no_input_method, Act::mods_menu,
                        typed_ahead("a b Multi_key apostrophe BackSpace c"), fields("abc", ""), false,
                        us_compose},
        InputMethodCase{"ADeadKeyThenBackSpaceUnderIbus", ibus_us_intl, Act::fields,
                        {Click(Target::label), KeySyms("a b dead_acute BackSpace c"), Settle()}, fields("abc", ""),
                        false, us_intl},
        InputMethodCase{"ADeadKeyThenEscapeTabAndReturnInAShownField", no_input_method, Act::fields,
                        {Click(Target::label),
                         KeySyms("a dead_acute Escape b dead_acute Tab c dead_acute Return d"), Settle()},
                        fields("abcd", ""), false, us_intl},
        InputMethodCase{"BackSpaceOutsideASequenceDeletes", no_input_method, Act::fields,
                        {Click(Target::label), KeySyms("a b BackSpace c"), Settle()}, fields("ac", ""), false,
                        us_intl},
        InputMethodCase{"BackSpaceOutsideASequenceDeletesTypedAhead", no_input_method, Act::mods_menu,
                        typed_ahead("a b BackSpace c"), fields("ac", ""), false, us_intl},

        // A sequence of the user's own whose text is longer than SDL's 31
        // bytes types whole; keys typed ahead compose as the locale Xlib has
        // does (none installed: C's, where ' c is "ç").
        InputMethodCase{.name = "ALongComposedTextInAShownField", .input_method = no_input_method, .act = Act::fields,
                        .steps = {Click(Target::label), KeySyms("Multi_key l o"), Settle()},
                        .said = fields(arrows, ""), .layout = us_compose, .compose_file = long_compose_file},
        InputMethodCase{.name = "ALongComposedTextTypedAhead", .input_method = no_input_method, .act = Act::mods_menu,
                        .steps = typed_ahead("Multi_key l o"), .said = fields(arrows, ""),
                        .layout = us_compose, .compose_file = long_compose_file},
        InputMethodCase{.name = "ADeadKeyTypedAheadWithNoLocaleInstalled", .input_method = no_input_method,
                        .act = Act::mods_menu, .steps = typed_ahead("dead_acute c"),
                        .said = fields(c_cedilla, ""), .layout = us_intl, .lang = "xx_NOWHERE.UTF-8"},
        InputMethodCase{.name = "ADeadKeyInAShownFieldWithNoLocaleInstalled", .input_method = no_input_method,
                        .act = Act::fields,
                        .steps = {Click(Target::label), KeySyms("dead_acute c"), Settle()},
                        .said = fields(c_cedilla, ""), .layout = us_intl, .lang = "xx_NOWHERE.UTF-8"},

        // Another program's clipboard, answering late: no field taking the
        // keyboard waits for it or reads it, and the program takes it from
        // no one; the keys typed meanwhile type where and as typed.
        InputMethodCase{"KeysTypedAsAClickMovesTheKeyboardWithALateClipboard", no_input_method, Act::fields,
                        keys_as_a_click_moves_the_keyboard, fields("xyz", ""), false, nullptr,
                        owner("PASTE1", 150), clipboard_kept("PASTE1")},
        InputMethodCase{"KeysTypedAsAClickMovesTheKeyboardWithALateClipboardUnderAWindowManager", no_input_method,
                        Act::fields, keys_as_a_click_moves_the_keyboard, fields("xyz", ""), true, nullptr,
                        owner("PASTE1", 150), clipboard_kept("PASTE1")},
        InputMethodCase{"KeysTypedAsAClickMovesTheKeyboardWithALateClipboardUnderIbus", passing, Act::fields,
                        keys_as_a_click_moves_the_keyboard, fields("xyz", ""), false, nullptr,
                        owner("PASTE1", 150), clipboard_kept("PASTE1")},
        InputMethodCase{"KeysTypedAsAClickMovesTheKeyboardWithALateClipboardUnderFcitx", fcitx_us, Act::fields,
                        keys_as_a_click_moves_the_keyboard, fields("xyz", ""), false, nullptr,
                        owner("PASTE1", 150), clipboard_kept("PASTE1")},
        InputMethodCase{"KeysTypedAsAClickMovesTheKeyboardWithALateClipboardUnderNabi", nabi, Act::fields,
                        keys_as_a_click_moves_the_keyboard, fields("xyz", ""), false, nullptr,
                        owner("PASTE1", 150), clipboard_kept("PASTE1")},
        InputMethodCase{"KeysTypedAsAClickMovesTheKeyboardWithAClipboardAnsweringAtOnce", passing, Act::fields,
                        keys_as_a_click_moves_the_keyboard, fields("xyz", ""), false, nullptr,
                        owner("PASTE1", 0), clipboard_kept("PASTE1")},
        InputMethodCase{"KeysTypedAsTabMovesTheKeyboardWithALateClipboard", no_input_method, Act::fields,
                        keys_as_tab_moves_the_keyboard, fields("", "xyz"), false, nullptr, owner("PASTE1", 150),
                        clipboard_kept("PASTE1")},
        InputMethodCase{"KeysTypedAsTabMovesTheKeyboardWithALateClipboardUnderIbus", passing, Act::fields,
                        keys_as_tab_moves_the_keyboard, fields("", "xyz"), false, nullptr, owner("PASTE1", 150),
                        clipboard_kept("PASTE1")},
        InputMethodCase{"AClickAfterKeysTypedAtOnceWithALateClipboard", no_input_method, Act::fields,
                        a_click_after_keys_typed_at_once, fields("abcdexyz", ""), false, nullptr,
                        owner("PASTE1", 150), clipboard_kept("PASTE1")},
        InputMethodCase{"AClickAfterKeysTypedAtOnceWithALateClipboardUnderIbus", passing, Act::fields,
                        a_click_after_keys_typed_at_once, fields("abcdexyz", ""), false, nullptr,
                        owner("PASTE1", 150), clipboard_kept("PASTE1")},
        InputMethodCase{"AClickAfterKeysTypedAtOnceWithALateClipboardUnderFcitx", fcitx_us, Act::fields,
                        a_click_after_keys_typed_at_once, fields("abcdexyz", ""), false, nullptr,
                        owner("PASTE1", 150), clipboard_kept("PASTE1")},
        InputMethodCase{"AClickAfterKeysTypedAtOnceWithALateClipboardUnderNabi", nabi, Act::fields,
                        a_click_after_keys_typed_at_once, fields("abcdexyz", ""), false, nullptr,
                        owner("PASTE1", 150), clipboard_kept("PASTE1")},
        // Under an input method reached over the X protocol, the program
        // goes on while the clipboard's owner is late.
        InputMethodCase{"EscapeAfterAClickWithALateClipboardUnderNabi", nabi, Act::fields,
                        Repeat(3, {ClickNow(Target::label), Type("\x1b"), Pause(40), Type("z"), Settle()}),
                        fields("", ""), false, nullptr, owner("PASTE1", 150), clipboard_kept("PASTE1")},

        // Control+V pastes what the clipboard holds at that key, in its place
        // among the keys typed around it.
        InputMethodCase{"APasteRightAfterAClickWaitsForALateClipboard", no_input_method, Act::fields,
                        paste_after_a_click, fields("PASTE1c", ""), false, nullptr, owner("PASTE1", 150),
                        clipboard_kept("PASTE1")},
        InputMethodCase{"APasteRightAfterAClickWaitsForALateClipboardUnderIbus", passing, Act::fields,
                        paste_after_a_click, fields("PASTE1c", ""), false, nullptr, owner("PASTE1", 150),
                        clipboard_kept("PASTE1")},
        InputMethodCase{"APasteRightAfterAClickWaitsForALateClipboardUnderFcitx", fcitx_us, Act::fields,
                        paste_after_a_click, fields("PASTE1c", ""), false, nullptr, owner("PASTE1", 150),
                        clipboard_kept("PASTE1")},
        InputMethodCase{"APasteRightAfterAClickWaitsForALateClipboardUnderNabi", nabi, Act::fields,
                        paste_after_a_click, fields("PASTE1c", ""), false, nullptr, owner("PASTE1", 150),
                        clipboard_kept("PASTE1")},
        InputMethodCase{"APastePastesWhatAnotherProgramCopiedWhileTheFieldHadTheKeyboard", no_input_method,
                        Act::fields,
                        {Click(Target::label), Type("\x16"), Settle(), CopyElsewhere("NEW"), Type("\x16"), Settle()},
                        fields("OLDNEW", ""), false, nullptr, owner("OLD", 0), clipboard_kept("NEW")},
        InputMethodCase{"APastePastesWhatAnotherProgramCopiedWhileTheWindowHadNotTheKeyboard", no_input_method,
                        Act::fields,
                        {Click(Target::label), Settle(), FocusAway(), CopyElsewhere("NEW"), FocusBack(), Settle(),
                         Type("\x16"), Settle()},
                        fields("NEW", ""), false, nullptr, owner("OLD", 0), clipboard_kept("NEW")},
        InputMethodCase{"APastePastesWhatAnotherProgramCopiedWhileTheWindowHadNotTheKeyboardUnderAWindowManager",
                        passing, Act::fields,
                        {Click(Target::label), Settle(), FocusAway(), CopyElsewhere("NEW"), FocusBack(), Settle(),
                         Type("\x16"), Settle()},
                        fields("NEW", ""), true, nullptr, owner("OLD", 0), clipboard_kept("NEW")},
        // Text copied in the program, taken over by a clipboard manager while
        // keys are typed, stays the clipboard's.
        InputMethodCase{"ACopyTakenOverWhileKeysAreTyped", no_input_method, Act::fields,
                        copy_taken_over, fields("abc", "thequickbrownfox"), false, nullptr, owner("OLD", 0),
                        clipboard_kept("abc")},
        InputMethodCase{"ACopyTakenOverWhileKeysAreTypedUnderIbus", passing, Act::fields,
                        copy_taken_over, fields("abc", "thequickbrownfox"), false, nullptr, owner("OLD", 0),
                        clipboard_kept("abc")},
        InputMethodCase{"ACopyTakenOverWhileKeysAreTypedUnderFcitx", fcitx_us, Act::fields,
                        copy_taken_over, fields("abc", "thequickbrownfox"), false, nullptr, owner("OLD", 0),
                        clipboard_kept("abc")},

        // The input after a paste key waits for it at most the answer time
        // from the key, however the owner splits its answer: one sending
        // chunks each well within it, but the whole text much later, is
        // given up on (the page closes while it still sends) and Escape and
        // Back act. The controls: the same owners sending at once.
        InputMethodCase{.name = "EscapeActsWithinTheAnswerTimeOfAPasteFromASlowSender",
                        .input_method = no_input_method, .act = Act::fields,
                        .steps = {Click(Target::label), Type("ab\x16\x1b\x1b"), PageClosed(), OwnerSentFewer(41)},
                        .said = fields("ab", ""), .clipboard_owner = slow_sender(40, 8, 800),
                        .answer_time = one_second, .late_lines = 1},
        InputMethodCase{.name = "EscapeAfterAPasteFromASenderSendingAtOnce", .input_method = no_input_method,
                        .act = Act::fields,
                        .steps = {Click(Target::label), Type("ab\x16\x1b\x1b"), PageClosed()},
                        .said = fields("ab" + slow_text(40, 8), ""), .clipboard_owner = slow_sender(40, 8, 0),
                        .clipboard_said = clipboard_kept(slow_text(40, 8)), .answer_time = one_second},
        InputMethodCase{.name = "BackActsWithinTheAnswerTimeOfAPasteFromASlowSenderUnderAWindowManager",
                        .input_method = no_input_method, .act = Act::fields,
                        .steps = {Click(Target::label), Type("ab\x16"), Click(Target::back), PageClosed(),
                                  OwnerSentFewer(24)},
                        .said = fields("ab", ""), .window_manager = true,
                        .clipboard_owner = slow_sender(23, 1, 400), .answer_time = one_second,
                        .late_lines = 1},
        InputMethodCase{.name = "BackAfterAPasteFromASenderSendingAtOnceUnderAWindowManager",
                        .input_method = no_input_method, .act = Act::fields,
                        .steps = {Click(Target::label), Type("ab\x16"), Click(Target::back), PageClosed()},
                        .said = fields("ab" + slow_text(23, 1), ""), .window_manager = true,
                        .clipboard_owner = slow_sender(23, 1, 0),
                        .clipboard_said = clipboard_kept(slow_text(23, 1)), .answer_time = one_second},

        // Every quit stores the keys typed before it, a paste under way
        // waited for (or given up) in its place among them.
        InputMethodCase{.name = "ClosingTheWindowWhileAPasteWaitsForAnOwnerThatNeverAnswersKeepsEveryKey",
                        .input_method = no_input_method, .act = Act::fields,
                        .steps = paste_then_quit(CloseWindow()), .said = fields("cdef", ""),
                        .clipboard_owner = never_answers(), .answer_time = one_second, .late_lines = 1},
        InputMethodCase{.name = "ClosingTheWindowWhileAPasteWaitsForALateOwnerKeepsThePasteToo",
                        .input_method = no_input_method, .act = Act::fields,
                        .steps = paste_then_quit(CloseWindow()), .said = fields("cdLATEef", ""),
                        .clipboard_owner = owner("LATE", 900), .answer_time = two_seconds},
        InputMethodCase{.name = "SigtermWhileAPasteWaitsForAnOwnerThatNeverAnswersKeepsEveryKey",
                        .input_method = no_input_method, .act = Act::fields,
                        .steps = paste_then_quit(Sigterm()), .said = fields("cdef", ""),
                        .clipboard_owner = never_answers(), .answer_time = one_second, .late_lines = 1},
        InputMethodCase{.name = "SigtermWhileAPasteWaitsForALateOwnerKeepsThePasteToo",
                        .input_method = no_input_method, .act = Act::fields,
                        .steps = paste_then_quit(Sigterm()), .said = fields("cdLATEef", ""),
                        .clipboard_owner = owner("LATE", 900), .answer_time = two_seconds},
        InputMethodCase{.name = "ClosingTheWindowWhileAPasteWaitsForALateOwnerKeepsThePasteTooUnderIbus",
                        .input_method = passing, .act = Act::fields, .steps = paste_then_quit(CloseWindow()),
                        .said = fields("cdLATEef", ""), .clipboard_owner = owner("LATE", 900),
                        .answer_time = two_seconds},
        InputMethodCase{.name = "SigtermWhileAPasteWaitsForAnOwnerThatNeverAnswersKeepsEveryKeyUnderFcitx",
                        .input_method = fcitx_us, .act = Act::fields, .steps = paste_then_quit(Sigterm()),
                        .said = fields("cdef", ""), .clipboard_owner = never_answers(),
                        .answer_time = one_second, .late_lines = 1},
        InputMethodCase{.name = "ClosingTheWindowAfterAPasteFromAnOwnerAnsweringAtOnce",
                        .input_method = no_input_method, .act = Act::fields,
                        .steps = paste_then_quit(CloseWindow()), .said = fields("cdNOWef", ""),
                        .clipboard_owner = owner("NOW", 0), .answer_time = one_second},
        InputMethodCase{.name = "TheDisplayEndingWhileAPasteWaitsKeepsEveryKey", .input_method = no_input_method,
                        .act = Act::fields, .steps = paste_then_quit(EndDisplay()),
                        .said = fields("cdef", ""), .clipboard_owner = owner("LATE", 900),
                        .answer_time = two_seconds},
        // The keys SDL and the key order still hold as the window closes.
        InputMethodCase{.name = "KeysTypedRightBeforeTheWindowClosesAreKept", .input_method = no_input_method,
                        .act = Act::fields,
                        .steps = {Click(Target::label), Type("cd\x16" "ef"), CloseWindow()},
                        .said = fields("cdNOWef", ""), .clipboard_owner = owner("NOW", 0),
                        .answer_time = one_second},

        // Every paste key pastes, however many wait.
        InputMethodCase{"AHundredPastesWaitingForALateOwnerEachPaste", no_input_method, Act::fields,
                        {Click(Target::label), Type(times(100, "\x16")), Settle()}, fields(times(100, "p"), ""),
                        false, nullptr, owner("p", 900), clipboard_kept("p")},
        InputMethodCase{"AHundredPastesFromAnOwnerAnsweringAtOnceEachPaste", no_input_method, Act::fields,
                        {Click(Target::label), Type(times(100, "\x16")), Settle()}, fields(times(100, "p"), ""),
                        false, nullptr, owner("p", 0), clipboard_kept("p")},
        InputMethodCase{"ControlVHeldUnderAFastAutorepeatWithALateOwnerPastesAtEveryKeyDown", no_input_method,
                        Act::fields, {Click(Target::label), HoldPaste(1700), EachKeyPasted()},
                        every_key_pasted, false, nullptr, owner("p", 900), clipboard_kept("p")},
        InputMethodCase{"ControlVHeldWithAnOwnerAnsweringAtOncePastesAtEveryKeyDown", no_input_method, Act::fields,
                        {Click(Target::label), HoldPaste(1700), EachKeyPasted()}, every_key_pasted, false, nullptr,
                        owner("p", 0), clipboard_kept("p")},

        // The program's own copy, pasted at once (its paste key's read
        // asked the clipboard manager before the copy reached it, or asked
        // the program once it had: the manager takes the copy over only after
        // the key): the paste is the copy, whatever the manager answers and
        // however late, and waits for no answer. With a manager that may take
        // it over before the key, answering in time, the paste is the copy too.
        // Another program that asks for what the program copied and leaves
        // before the answer (its window gone) costs nothing.
        InputMethodCase{"AProgramAskingForACopyAndLeavingBeforeTheAnswer", no_input_method, Act::fields,
                        {Click(Target::label), Type("abc\x01\x03"), Settle(), Hold(), AskAndLeave(), LetGo(),
                         KeySyms("End d"), Settle()},
                        fields("abcd", "")},
        InputMethodCase{.name = "ACopyPastedAtOnceWaitsForNoOtherProgramsAnswer", .input_method = no_input_method,
                        .act = Act::fields,
                        .steps = {Click(Target::label), Type("abc\x01\x03\x16" "d"), Settle()},
                        .said = fields("abcd", ""), .clipboard_owner = late_manager("OLD", 1500),
                        .clipboard_said = clipboard_kept("abc"), .answer_time = one_second,
                        .take_over_after_a_paste_key = true},
        InputMethodCase{.name = "ACopyPastedAtOnceWithAManagerAnswering100msLate", .input_method = no_input_method,
                        .act = Act::fields,
                        .steps = {Click(Target::label), Type("abc\x01\x03\x16" "d"), Settle()},
                        .said = fields("abcd", ""), .clipboard_owner = late_manager("OLD", 100),
                        .clipboard_said = clipboard_kept("abc"), .answer_time = one_second}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace input_method_test
