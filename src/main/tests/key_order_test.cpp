// The order of a pump's events under an input method: SDL's order in, the
// queue's out. While text input is on, the input method's answers to a key
// go before that key's own events, and its commits are marked; while it is
// off the text a key types follows its key-down.
#include "qrv/key_order.hpp"

#include "qrv/composed_keys.hpp"

#include <gtest/gtest.h>
#include <xkbcommon/xkbcommon-keysyms.h>
#include <zrml/RmlSDL.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

using Kind = qrv::KeyOrder::WindowEvent::Kind;

struct Step {
    enum What { start, end, press, release, mark, other, down, up, text, edit, move, focus, shown, sentinel } what;
    std::string arg;     // down, up: the key; text, edit: the text
    qrv::KeyText typed;  // down: what its press types and does beside SDL
};
Step Start() { return {Step::start, "", {}}; }
Step End() { return {Step::end, "", {}}; }
Step Press() { return {Step::press, "", {}}; }
Step Release() { return {Step::release, "", {}}; }
Step Mark() { return {Step::mark, "", {}}; }
Step OtherXEvent() { return {Step::other, "", {}}; }
Step Down(std::string key, std::string typed = "") { return {Step::down, std::move(key), {std::move(typed)}}; }
// The key broke a compose sequence off.
Step BrokeOff(std::string key) { return {Step::down, std::move(key), {"", true, false}}; }
// A key SDL's input context let through while text input is on: `typed`
// in place of SDL's own text; one that broke the port's sequence off.
Step LetThrough(std::string key, std::string typed) { return {Step::down, std::move(key), {std::move(typed), false, true}}; }
Step LetThroughBrokeOff(std::string key) { return {Step::down, std::move(key), {"", true, true}}; }
// A commit of SDL's input context whose text SDL cannot carry: `text` instead.
Step CommitPress(std::string text) { return {Step::press, "", {std::move(text), false, true}}; }
Step Up(std::string key) { return {Step::up, std::move(key), {}}; }
Step Text(std::string text) { return {Step::text, std::move(text), {}}; }
Step Edit(std::string text) { return {Step::edit, std::move(text), {}}; }
Step Move() { return {Step::move, "", {}}; }
Step FocusLost() { return {Step::focus, "", {}}; }
Step WindowShown() { return {Step::shown, "", {}}; }
Step Sentinel() { return {Step::sentinel, "", {}}; }

struct Case {
    const char* name;
    bool text_input;
    std::vector<Step> steps;
    std::vector<std::string> queued;  // what reaches SDL's queue, in order
    int holds;                        // the pumps whose rest was held back
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

SDL_Keycode key_of(const std::string& name) {
    if (name.empty()) return SDLK_UNKNOWN;
    if (name == "Tab") return SDLK_TAB;
    if (name == "BackSpace") return SDLK_BACKSPACE;
    if (name == "Escape") return SDLK_ESCAPE;
    return SDL_Keycode(name[0]);
}

std::string name_of(const SDL_Event& event) {
    if (RmlSDL::IsInputMethodText(event)) return "commit " + std::string(event.text.text);
    if (RmlSDL::IsInputMethodSynced(event)) return "synced";
    switch (event.type) {
    case SDL_KEYDOWN: return "down " + std::string(SDL_GetKeyName(event.key.keysym.sym));
    case SDL_KEYUP: return "up " + std::string(SDL_GetKeyName(event.key.keysym.sym));
    case SDL_TEXTINPUT: return "text " + std::string(event.text.text);
    case SDL_TEXTEDITING: return "edit " + std::string(event.edit.text);
    case SDL_MOUSEMOTION: return "move";
    case SDL_WINDOWEVENT: return event.window.event == SDL_WINDOWEVENT_FOCUS_LOST ? "focus lost" : "shown";
    case SDL_SYSWMEVENT: return "x";
    case SDL_POLLSENTINEL: return "sentinel";
    default: return "?";
    }
}

class KeyOrderTable : public ::testing::TestWithParam<Case> {};

// SDL's queue as the filter shapes it: an event is queued once the filter
// keeps it; a new one the order pushes is filtered first, as SDL does.
struct Queue {
    std::vector<SDL_Event> events;
    int holds = 0;
    qrv::KeyOrder* order = nullptr;

    void push(SDL_Event event, const qrv::KeyOrder::WindowEvent& window = {}, const qrv::KeyText& typed = {}) {
        if (order->filter(event, window, typed)) events.push_back(event);
    }
    void move_to_end(const std::vector<SDL_Event>& moved) {
        std::vector<SDL_Event> tail;
        for (const SDL_Event& m : moved) {
            const auto found = std::find_if(events.begin(), events.end(),
                                            [&](const SDL_Event& e) { return std::memcmp(&e, &m, sizeof e) == 0; });
            ASSERT_NE(found, events.end()) << "moved an event that was never queued: " << name_of(m);
            tail.push_back(*found);
            events.erase(found);
        }
        events.insert(events.end(), tail.begin(), tail.end());
    }
};

TEST_P(KeyOrderTable, TheInputMethodsAnswersComeBeforeTheKeyThatCausedThem) {
    const Case& c = GetParam();
    Queue queue;
    qrv::KeyOrder order({[&] { return c.text_input; }, [&] { ++queue.holds; },
                         [&](const SDL_Event& event) { queue.push(event); },
                         [&](const std::vector<SDL_Event>& moved) { queue.move_to_end(moved); }});
    queue.order = &order;
    Uint32 now = 0;
    for (const Step& step : c.steps) {
        SDL_Event event{};
        event.common.timestamp = ++now;
        qrv::KeyOrder::WindowEvent window;
        switch (step.what) {
        case Step::start: order.pump_started(); continue;
        case Step::end: order.pump_ended(); continue;
        case Step::press:
        case Step::release:
        case Step::mark:
        case Step::other:
            event.type = SDL_SYSWMEVENT;
            window.kind = step.what == Step::press     ? Kind::key_press
                          : step.what == Step::release ? Kind::key_release
                          : step.what == Step::mark    ? Kind::mark
                                                       : Kind::other;
            break;
        case Step::down:
        case Step::up:
            event.type = step.what == Step::down ? SDL_KEYDOWN : SDL_KEYUP;
            event.key.keysym.sym = key_of(step.arg);
            break;
        case Step::text:
        case Step::edit:
            event.type = step.what == Step::text ? SDL_TEXTINPUT : SDL_TEXTEDITING;
            SDL_strlcpy(event.text.text, step.arg.c_str(), sizeof event.text.text);
            break;
        case Step::move: event.type = SDL_MOUSEMOTION; break;
        case Step::focus:
        case Step::shown:
            event.type = SDL_WINDOWEVENT;
            event.window.event = step.what == Step::focus ? SDL_WINDOWEVENT_FOCUS_LOST : SDL_WINDOWEVENT_SHOWN;
            break;
        case Step::sentinel: event.type = SDL_POLLSENTINEL; break;
        }
        queue.push(event, window, step.typed);
    }
    std::vector<std::string> queued;
    for (const SDL_Event& event : queue.events) {
        const std::string name = name_of(event);
        if (name != "x" && name != "sentinel") queued.push_back(name);
    }
    EXPECT_EQ(queued, c.queued);
    EXPECT_EQ(queue.holds, c.holds);
}

const std::string geul = "\xEA\xB8\x80";
// 20 characters of two bytes: SDL's 31 bytes of text hold 15 of them.
const std::string long_text = [] {
    std::string text;
    for (int i = 0; i < 20; ++i) text += "\xC3\xA9";
    return text;
}();
const std::string first_part = long_text.substr(0, 30), second_part = long_text.substr(30);

INSTANTIATE_TEST_SUITE_P(
    Orders, KeyOrderTable,
    ::testing::Values(
        // "a" is held for an accent; "b" passes, and the input method commits
        // "a" as it does: SDL reads that commit after "b"'s text.
        Case{"AKeysTextBeforeTheCommitItCaused",
             true,
             {Start(), Press(), Down("b"), Text("b"), Mark(), Edit(""), Edit("a"), Edit(""), Text("a"), Edit(""),
              Sentinel(), End()},
             {"edit ", "edit a", "edit ", "commit a", "edit ", "down B", "text b", "synced"},
             1},
        // Tab types nothing: the commit right after its key-down is no text of it.
        Case{"ACommitRightAfterAKeyThatTypesNothing",
             true,
             {Start(), Press(), Down("Tab"), Mark(), Text(geul), Edit(""), Sentinel(), End()},
             {"commit " + geul, "edit ", "down Tab", "synced"},
             1},
        Case{"AKeyTheInputMethodTakes",
             true,
             {Start(), Release(), Up("a"), Press(), Mark(), Edit("a"), Sentinel(), End()},
             {"up A", "edit a", "synced"},
             1},
        // What else the pump brings after the answers (the window's focus)
        // comes after the key, so does the pump's end without SDL's sentinel.
        Case{"OtherEventsAfterTheAnswers",
             true,
             {Start(), Move(), Press(), Down(" "), Text(" "), Mark(), Text(geul), FocusLost(), End()},
             {"move", "commit " + geul, "down Space", "text  ", "focus lost", "synced"},
             1},
        Case{"ThePumpsEndWithoutSDLsSentinel",
             true,
             {Start(), Press(), Down("b"), Text("b"), Mark(), Text("a"), End()},
             {"commit a", "down B", "text b", "synced"},
             1},
        // Without the mark (nothing held back), the key still follows all
        // the pump's answers.
        Case{"NoMark",
             true,
             {Start(), Press(), Down("b"), Text("b"), Edit(""), Text("a"), Sentinel(), End()},
             {"edit ", "commit a", "down B", "text b", "synced"},
             1},
        // A pump with no key: what the input method sends (a reset's answer)
        // is its own, and it has not been asked anything.
        Case{"AnswersWithoutAKey",
             true,
             {Start(), Move(), Edit(""), Text("\xC3\xA1"), Sentinel(), End()},
             {"move", "edit ", "commit \xC3\xA1"},
             0},
        Case{"AReleaseAsksTheInputMethodToo", true, {Start(), Release(), Up("a"), Sentinel(), End()},
             {"up A", "synced"}, 0},
        // Text the program queues itself, outside a pump, is left as it is.
        Case{"TextOutsideAPump", true, {Text("x")}, {"text x"}, 0},
        // X events read after the mark (the window shown) come before the
        // input method's answers: the key waits for those.
        Case{"WindowEventsBeforeTheAnswers",
             true,
             {Start(), Press(), Down("b"), Text("b"), Mark(), OtherXEvent(), WindowShown(), Text("a"), Sentinel(), End()},
             {"shown", "commit a", "down B", "text b", "synced"},
             1},
        // Text input off: SDL makes no text, and what a key types follows its
        // key-down, with the key's window event before it or none (a dead
        // key's letter, which SDL's input context took); nothing for a key
        // that types nothing (Control held, Return, the dead key itself).
        Case{"TypedTextWhileTextInputIsOff",
             false,
             {Start(), Press(), Down("a", "a"), Release(), Up("a"), Down("'"), Down("e", "\xC3\xA9"), Press(),
              Down("Tab"), Press(), Down("c", "c"), Sentinel(), End()},
             {"down A", "text a", "up A", "down '", "down E", "text \xC3\xA9", "down Tab", "down C", "text c"},
             0},
        // A key that breaks a sequence off (BackSpace, Escape after a dead
        // key) does nothing but that: its key-down goes, its release passes.
        Case{"AKeyThatBreaksASequenceOffTypedAhead",
             false,
             {Start(), Down("'"), BrokeOff("BackSpace"), Release(), Up("BackSpace"), Press(), Down("c", "c"),
              Sentinel(), End()},
             {"down '", "up Backspace", "down C", "text c"},
             0},
        Case{"AKeyThatBreaksASequenceOffInAShownField",
             true,
             {Start(), Down("'"), BrokeOff("Escape"), Sentinel(), End()},
             {"down '"},
             0},
        // A sequence's long text typed ahead comes whole, in parts that end
        // where characters do.
        Case{"ALongTextTypedAhead",
             false,
             {Start(), Down("'"), Down("e", long_text), Press(), Down("c", "c"), Sentinel(), End()},
             {"down '", "down E", "text " + first_part, "text " + second_part, "down C", "text c"},
             0},
        // In a shown field SDL's text of a commit too long for it (none, or
        // cut) gives way to the whole text, which goes with its X event.
        Case{"ALongCommitInAShownField",
             true,
             {Start(), CommitPress(long_text), Text("cut"), Mark(), Sentinel(), End()},
             {"text " + first_part, "text " + second_part, "synced"},
             1},
        // Keys SDL's input context let through in a shown field: SDL's text
        // of each (a dead key's Latin-1 byte, a letter) gives way to the
        // port's, behind the key-down and the input method's answers; a
        // key that types nothing drops SDL's text all the same.
        Case{"KeysLetThroughInAShownFieldTypeThePortsText",
             true,
             {Start(), Press(), LetThrough("'", ""), Text("´"), Mark(), Sentinel(), End(), Start(), Press(),
              LetThrough("e", "Ã©"), Text("e"), Mark(), Text("x"), Sentinel(), End()},
             {"down '", "synced", "commit x", "down E", "text Ã©", "synced"},
             2},
        // One that broke the port's sequence off goes with SDL's text of it.
        Case{"AKeyLetThroughThatBreaksASequenceOff",
             true,
             {Start(), Press(), LetThroughBrokeOff("q"), Text("q"), Mark(), Sentinel(), End(), Start(), Press(),
              LetThrough("c", "c"), Text("c"), Mark(), Sentinel(), End()},
             {"synced", "down C", "text c", "synced"},
             2},
        // No text that is not UTF-8 comes through, whoever made it: a key an
        // X input method handed back (SDL's text of a dead key is its
        // accent's Latin-1 byte), an overlong form, a surrogate; the rest of
        // the pump's text stands.
        Case{"TextThatIsNotUTF8Goes",
             true,
             {Start(), Press(), Mark(), OtherXEvent(), Text("\xB4"), Text("\xC0\xAF"), Text("\xC3\xA9"),
              Sentinel(), End(), Start(), Press(), Down("a"), Text("\xED\xA0\x80"), Mark(), Sentinel(), End()},
             {"commit \xC3\xA9", "synced", "down A", "synced"},
             2}),
    [](const auto& info) { return std::string(info.param.name); });

// What each press types beside SDL, in each state of text input and of
// SDL's input context: typed ahead, let through in a shown field, taken
// there (a sequence composing in SDL's input context, its commit SDL's
// unless too long for it).
struct Typed {
    enum What { press, commit } what = press;
    uint32_t keysym = 0;
    std::string own;  // what the key types by itself
    bool text_input = true;
    qrv::KeyTexts::Press how = qrv::KeyTexts::Press::let_through;
    qrv::KeyText typed;  // text, drop, instead of SDL's
    uint32_t modifiers = 0;  // the X state it was pressed in
};
const auto let_through = qrv::KeyTexts::Press::let_through;
const auto taken = qrv::KeyTexts::Press::taken;
Typed Ahead(uint32_t keysym, std::string own, std::string typed, bool drop = false) {
    return {Typed::press, keysym, std::move(own), false, let_through, {std::move(typed), drop, false}};
}
Typed Through(uint32_t keysym, std::string own, std::string typed, bool drop = false) {
    return {Typed::press, keysym, std::move(own), true, let_through, {std::move(typed), drop, true}};
}
Typed Taken(uint32_t keysym, std::string own, bool drop = false) {
    return {Typed::press, keysym, std::move(own), true, taken, {"", drop, false}};
}
// The commit of SDL's input context: the text given in SDL's stead, if any.
Typed Commit(std::string instead = "") {
    const bool given = !instead.empty();
    return {Typed::commit, 0, "", true, let_through, {std::move(instead), false, given}};
}

struct TextsCase {
    const char* name;
    bool xlib_composes;  // SDL's input context is Xlib's own input method, else an X input method's
    std::vector<Typed> presses;
    bool composing_typed_ahead;
};

void PrintTo(const TextsCase& c, std::ostream* os) { *os << c.name; }

class KeyTextsTable : public ::testing::TestWithParam<TextsCase> {};

// The last two as a locale's line and a user's after it: Shift+B (the key
// symbol B) ends the user's sequence, though the locale's goes on with B.
const std::string compose_file = "<dead_acute> <e> : \"\xC3\xA9\" eacute\n"
                                 "<dead_acute> <dead_acute> : \"\xC2\xB4\" acute\n"
                                 "<Multi_key> <l> <o> : \"" + long_text + "\"\n"
                                 "<Multi_key> <B> <period> : \"\xE1\xB8\x82\"\n"
                                 "<Multi_key> Shift <B> : \"shiftB\"\n";
constexpr uint32_t shift_held = 1u << 0;  // X's ShiftMask
Typed Shifted(Typed press) {
    press.modifiers = shift_held;
    return press;
}

TEST_P(KeyTextsTable, EachPressTypesWhatXlibsInputMethodWouldInThatState) {
    qrv::ComposedKeys composed(compose_file);
    qrv::KeyTexts texts(composed, GetParam().xlib_composes);
    constexpr Uint32 window = 7;
    int step = 0;
    for (const Typed& press : GetParam().presses) {
        const qrv::KeyText typed = press.what == Typed::commit
                                       ? texts.commit(press.text_input, window)
                                       : texts.press(press.keysym, press.own, press.modifiers, press.text_input,
                                                     press.how);
        const std::string at = "press " + std::to_string(++step);
        EXPECT_EQ(typed.text, press.typed.text) << at;
        EXPECT_EQ(typed.drop, press.typed.drop) << at;
        EXPECT_EQ(typed.instead_of_sdl, press.typed.instead_of_sdl) << at;
        if (press.what == Typed::commit && typed.instead_of_sdl) EXPECT_EQ(typed.window, window) << at;
    }
    EXPECT_EQ(texts.composing_typed_ahead(), GetParam().composing_typed_ahead);
}

const uint32_t dead_acute = XKB_KEY_dead_acute;

INSTANTIATE_TEST_SUITE_P(
    States, KeyTextsTable,
    ::testing::Values(
        TextsCase{"TypedAheadADeadKeyWaitsForItsLetter",
                  true,
                  {Ahead(XKB_KEY_a, "a", "a"), Ahead(dead_acute, "", "")},
                  true},
        TextsCase{"TypedAheadADeadKeyComposesWithItsLetter",
                  true,
                  {Ahead(dead_acute, "", ""), Ahead(XKB_KEY_e, "e", "\xC3\xA9"),
                   Ahead(dead_acute, "", ""), Ahead(XKB_KEY_BackSpace, "", "", true)},
                  false},
        // Let through in a shown field, every key types the port's text in
        // SDL's stead: a dead key nothing, its letter the sequence's text.
        TextsCase{"LetThroughADeadKeyComposesInTheInputContextsStead",
                  true,
                  {Through(XKB_KEY_a, "a", "a"), Through(dead_acute, "", ""), Through(XKB_KEY_e, "e", "\xC3\xA9"),
                   Through(dead_acute, "", ""), Through(XKB_KEY_dead_acute, "", "\xC2\xB4"),
                   Through(XKB_KEY_b, "b", "b")},
                  false},
        TextsCase{"LetThroughAModifierLeavesTheSequence",
                  true,
                  {Through(dead_acute, "", ""), Through(XKB_KEY_Shift_L, "", ""), Through(XKB_KEY_e, "e", "\xC3\xA9")},
                  false},
        // The key that breaks the sequence off is dropped, with SDL's text of it.
        TextsCase{"LetThroughAKeyThatBreaksASequenceOff",
                  true,
                  {Through(dead_acute, "", ""), Through(XKB_KEY_q, "q", "", true), Through(XKB_KEY_c, "c", "c"),
                   Through(dead_acute, "", ""), Through(XKB_KEY_Escape, "", "", true)},
                  false},
        // Taken by SDL's input context: the sequence goes on there, and its
        // commit is SDL's, but for one longer than SDL's 31 bytes.
        TextsCase{"TakenASequenceCommitsInTheInputContext",
                  true,
                  {Taken(dead_acute, ""), Taken(XKB_KEY_e, "e"), Commit(), Taken(XKB_KEY_Multi_key, ""),
                   Taken(XKB_KEY_l, "l"), Taken(XKB_KEY_o, "o"), Commit(long_text), Commit()},
                  false},
        TextsCase{"TakenAKeyThatBreaksASequenceOff",
                  true,
                  {Taken(dead_acute, ""), Taken(XKB_KEY_BackSpace, "", true), Through(XKB_KEY_e, "e", "e")},
                  false},
        // SDL's input context starts afresh as text input goes on or off.
        TextsCase{"TextInputGoingOnEndsASequenceTypedAhead",
                  true,
                  {Ahead(dead_acute, "", ""), Through(XKB_KEY_e, "e", "e"), Through(dead_acute, "", ""),
                   Ahead(XKB_KEY_e, "e", "e")},
                  false},
        TextsCase{"ASequenceBegunInAShownFieldIsNotTypedAhead", true, {Through(dead_acute, "", "")}, false},
        // A key with a modifier held takes the way on its line has for it,
        // in each state: the sequence ends there, and the key after it is
        // a key of its own (none that breaks a sequence off).
        TextsCase{"AKeyWithShiftEndsTheSequenceOfALineWithShift",
                  true,
                  {Ahead(XKB_KEY_a, "a", "a"), Ahead(XKB_KEY_Multi_key, "", ""),
                   Shifted(Ahead(XKB_KEY_B, "B", "shiftB")), Ahead(XKB_KEY_b, "b", "b"),
                   Through(XKB_KEY_Multi_key, "", ""), Shifted(Through(XKB_KEY_B, "B", "shiftB")),
                   Through(XKB_KEY_b, "b", "b"), Taken(XKB_KEY_Multi_key, ""), Shifted(Taken(XKB_KEY_B, "B")),
                   Commit(), Through(XKB_KEY_b, "b", "b")},
                  false},
        // The same key symbol with no Shift held (Caps Lock's B) goes on
        // with the locale's sequence.
        TextsCase{"TheSameKeySymbolWithoutTheModifierGoesOnWithAnother",
                  true,
                  {Ahead(XKB_KEY_Multi_key, "", ""), Ahead(XKB_KEY_B, "B", ""),
                   Ahead(XKB_KEY_period, ".", "\xE1\xB8\x82"), Through(XKB_KEY_Multi_key, "", ""),
                   Through(XKB_KEY_B, "B", ""), Through(XKB_KEY_b, "b", "", true)},
                  false},
        // An X input method answers for the keys it takes; those it lets
        // through type as with none.
        TextsCase{"UnderAnXInputMethod",
                  false,
                  {Taken(XKB_KEY_g, "g"), Through(dead_acute, "", ""), Through(XKB_KEY_e, "e", "\xC3\xA9"),
                   Taken(XKB_KEY_Multi_key, ""), Taken(XKB_KEY_l, "l"), Taken(XKB_KEY_o, "o"), Commit()},
                  false}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
