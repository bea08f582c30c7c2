// The order of a pump's events under an input method: SDL's order in, the
// queue's out. While text input is on, the input method's answers to a key
// go before that key's own events, and its commits are marked; while it is
// off a key's plain text follows its key-down.
#include "qrv/key_order.hpp"

#include <gtest/gtest.h>
#include <zrml/RmlSDL.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

using Kind = qrv::KeyOrder::WindowEvent::Kind;

struct Step {
    enum What { start, end, press, release, mark, down, up, text, edit, move, focus, sentinel } what;
    std::string arg;  // press: its plain text; down, up: the key; text, edit: the text
};
Step Start() { return {Step::start, ""}; }
Step End() { return {Step::end, ""}; }
Step Press(std::string plain = "") { return {Step::press, std::move(plain)}; }
Step Release() { return {Step::release, ""}; }
Step Mark() { return {Step::mark, ""}; }
Step Down(std::string key) { return {Step::down, std::move(key)}; }
Step Up(std::string key) { return {Step::up, std::move(key)}; }
Step Text(std::string text) { return {Step::text, std::move(text)}; }
Step Edit(std::string text) { return {Step::edit, std::move(text)}; }
Step Move() { return {Step::move, ""}; }
Step FocusLost() { return {Step::focus, ""}; }
Step Sentinel() { return {Step::sentinel, ""}; }

struct Case {
    const char* name;
    bool text_input;
    std::vector<Step> steps;
    std::vector<std::string> queued;  // what reaches SDL's queue, in order
    int holds;                        // the pumps whose rest was held back
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

SDL_Keycode key_of(const std::string& name) { return name == "Tab" ? SDLK_TAB : SDL_Keycode(name[0]); }

std::string name_of(const SDL_Event& event) {
    if (RmlSDL::IsInputMethodText(event)) return "commit " + std::string(event.text.text);
    if (RmlSDL::IsInputMethodSynced(event)) return "synced";
    switch (event.type) {
    case SDL_KEYDOWN: return "down " + std::string(SDL_GetKeyName(event.key.keysym.sym));
    case SDL_KEYUP: return "up " + std::string(SDL_GetKeyName(event.key.keysym.sym));
    case SDL_TEXTINPUT: return "text " + std::string(event.text.text);
    case SDL_TEXTEDITING: return "edit " + std::string(event.edit.text);
    case SDL_MOUSEMOTION: return "move";
    case SDL_WINDOWEVENT: return "focus lost";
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

    void push(SDL_Event event, const qrv::KeyOrder::WindowEvent& window = {}) {
        if (order->filter(event, window)) events.push_back(event);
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
            event.type = SDL_SYSWMEVENT;
            window.kind = step.what == Step::press ? Kind::key_press
                          : step.what == Step::release ? Kind::key_release
                                                       : Kind::mark;
            window.plain_text = step.arg;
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
            event.type = SDL_WINDOWEVENT;
            event.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
            break;
        case Step::sentinel: event.type = SDL_POLLSENTINEL; break;
        }
        queue.push(event, window);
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
        // Text input off: SDL makes no text, and a key's plain text follows
        // its key-down; none for a key with none (Control held, Return).
        Case{"PlainTextWhileTextInputIsOff",
             false,
             {Start(), Press("a"), Down("a"), Release(), Up("a"), Press("b"), Down("b"), Press(""), Down("Tab"),
              Press("c"), Down("c"), Sentinel(), End()},
             {"down A", "text a", "up A", "down B", "text b", "down Tab", "down C", "text c"},
             0},
        // A press SDL sent no key-down for (a filtered dead key) types nothing.
        Case{"APressWithoutAKeyDown", false, {Start(), Press("a"), Release(), Up("a"), End()}, {"up A"}, 0}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
