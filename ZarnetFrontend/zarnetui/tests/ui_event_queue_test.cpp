// The UI's event queue while nothing drains it (no frame is drawn while the
// window is hidden, nor when the UI could not start).
#include <gtest/gtest.h>

#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <zrml/RmlSDL.h>

#include "zarnetui/ui_events.hpp"

namespace {

SDL_Event numbered(int n) {
    SDL_Event event{};
    event.type = SDL_USEREVENT;
    event.user.code = n;
    return event;
}

std::vector<int> drain() {
    std::vector<int> codes;
    SDL_Event event;
    while (zarnetui::try_deque_event(event)) codes.push_back(event.user.code);
    return codes;
}

TEST(UiEventQueue, WithoutADrainItKeepsTheLatestEventsInOrderAndStaysBounded) {
    drain();
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        constexpr int queued = 20000;
        for (int n = 0; n < queued; ++n) EXPECT_TRUE(zarnetui::queue_event(numbered(n))) << n;
        EXPECT_EQ(zarnetui::queued_event_count(), 1024u);
        const std::vector<int> codes = drain();
        EXPECT_EQ(zarnetui::queued_event_count(), 0u);
        ASSERT_FALSE(codes.empty());
        EXPECT_EQ(codes.size(), 1024u);
        EXPECT_EQ(codes.back(), queued - 1);
        for (size_t i = 1; i < codes.size(); ++i) ASSERT_EQ(codes[i], codes[i - 1] + 1) << i;
    }
    // Drained, it takes events again.
    EXPECT_TRUE(zarnetui::queue_event(numbered(7)));
    EXPECT_EQ(drain(), std::vector<int>{7});
}

TEST(UiEventQueue, AProducerThreadDroppingOldEventsWhileTheDrawHookDrainsKeepsItsOrder) {
    drain();
    constexpr int queued = 50000;
    std::atomic<bool> done{false};
    std::thread producer([&] {
        for (int n = 0; n < queued; ++n) zarnetui::queue_event(numbered(n));
        done.store(true);
    });
    std::vector<int> codes;
    for (bool last = false; !last;) {
        last = done.load();
        SDL_Event event;
        while (zarnetui::try_deque_event(event)) codes.push_back(event.user.code);
    }
    producer.join();
    ASSERT_FALSE(codes.empty());
    EXPECT_EQ(codes.back(), queued - 1);
    for (size_t i = 1; i < codes.size(); ++i) ASSERT_LT(codes[i - 1], codes[i]) << i;
}

// ---- presses and releases against motion ---------------------------------------------

SDL_Event key(SDL_Scancode scancode, bool down, bool repeat = false) {
    SDL_Event event{};
    event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    event.key.keysym.scancode = scancode;
    event.key.repeat = repeat ? 1 : 0;
    return event;
}

SDL_Event pad_button(int button, bool down, SDL_JoystickID which = 3) {
    SDL_Event event{};
    event.type = down ? SDL_CONTROLLERBUTTONDOWN : SDL_CONTROLLERBUTTONUP;
    event.cbutton.which = which;
    event.cbutton.button = Uint8(button);
    return event;
}

SDL_Event mouse_button(bool down, int x = 0, int y = 0) {
    SDL_Event event{};
    event.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    event.button.button = SDL_BUTTON_LEFT;
    event.button.x = x;
    event.button.y = y;
    return event;
}

SDL_Event axis(int which_axis, float value, SDL_JoystickID which = 3) {
    SDL_Event event{};
    event.type = SDL_CONTROLLERAXISMOTION;
    event.caxis.which = which;
    event.caxis.axis = Uint8(which_axis);
    event.caxis.value = Sint16(value * 32767.0f);
    return event;
}

SDL_Event mouse_motion(int x, int y, int xrel = 1) {
    SDL_Event event{};
    event.type = SDL_MOUSEMOTION;
    event.motion.x = x;
    event.motion.y = y;
    event.motion.xrel = xrel;
    return event;
}

SDL_Event window(SDL_WindowEventID what) {
    SDL_Event event{};
    event.type = SDL_WINDOWEVENT;
    event.window.event = Uint8(what);
    return event;
}

SDL_Event removed(SDL_JoystickID which) {
    SDL_Event event{};
    event.type = SDL_CONTROLLERDEVICEREMOVED;
    event.cdevice.which = which;
    return event;
}

// The motion of a user who moves the mouse, both sticks and the triggers.
SDL_Event motion(int n) {
    switch (n % 5) {
    case 0: return axis(SDL_CONTROLLER_AXIS_RIGHTX, (n % 7) / 7.0f);
    case 1: return axis(SDL_CONTROLLER_AXIS_RIGHTY, -(n % 9) / 9.0f);
    case 2: return mouse_motion(n % 640, n % 480);
    case 3: return axis(SDL_CONTROLLER_AXIS_TRIGGERLEFT, (n % 3) / 3.0f);
    default: return axis(SDL_CONTROLLER_AXIS_LEFTY, 0.2f + (n % 4) / 20.0f);  // between rest and push
    }
}

bool is_motion(const SDL_Event& event) {
    if (event.type == SDL_MOUSEMOTION) return true;
    if (event.type != SDL_CONTROLLERAXISMOTION) return false;
    const bool left = event.caxis.axis == SDL_CONTROLLER_AXIS_LEFTX || event.caxis.axis == SDL_CONTROLLER_AXIS_LEFTY;
    const float v = std::fabs(event.caxis.value / 32768.0f);
    return !left || (v >= 0.15f && v <= 0.5f);
}

std::vector<SDL_Event> drain_events() {
    std::vector<SDL_Event> events;
    SDL_Event event;
    while (zarnetui::try_deque_event(event)) events.push_back(event);
    return events;
}

// The presses and releases among the events, as "type:source" strings.
std::vector<std::string> presses_and_releases(const std::vector<SDL_Event>& events) {
    std::vector<std::string> out;
    for (const SDL_Event& e : events) {
        switch (e.type) {
        case SDL_KEYDOWN: out.push_back((e.key.repeat ? "repeat:" : "down:") + std::to_string(e.key.keysym.scancode)); break;
        case SDL_KEYUP: out.push_back("up:" + std::to_string(e.key.keysym.scancode)); break;
        case SDL_CONTROLLERBUTTONDOWN: out.push_back("pad down:" + std::to_string(e.cbutton.button)); break;
        case SDL_CONTROLLERBUTTONUP: out.push_back("pad up:" + std::to_string(e.cbutton.button)); break;
        case SDL_MOUSEBUTTONDOWN: out.push_back("mouse down"); break;
        case SDL_MOUSEBUTTONUP: out.push_back("mouse up"); break;
        case SDL_CONTROLLERAXISMOTION:
            if (!is_motion(e)) out.push_back(std::fabs(e.caxis.value / 32768.0f) > 0.5f ? "stick push" : "stick rest");
            break;
        case SDL_CONTROLLERDEVICEREMOVED: out.push_back("pad removed"); break;
        case SDL_WINDOWEVENT:
            if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) out.push_back("focus lost");
            break;
        default: break;
        }
    }
    return out;
}

struct PressCase {
    const char* name;
    SDL_Event press, release;
    std::vector<std::string> expected;
};

std::vector<PressCase> press_cases() {
    return {
        {"controller button", pad_button(SDL_CONTROLLER_BUTTON_DPAD_DOWN, true),
         pad_button(SDL_CONTROLLER_BUTTON_DPAD_DOWN, false), {"pad down:12", "pad up:12"}},
        {"keyboard key", key(SDL_SCANCODE_DOWN, true), key(SDL_SCANCODE_DOWN, false), {"down:81", "up:81"}},
        {"mouse button", mouse_button(true), mouse_button(false), {"mouse down", "mouse up"}},
        {"left stick", axis(SDL_CONTROLLER_AXIS_LEFTY, 0.8f), axis(SDL_CONTROLLER_AXIS_LEFTY, 0.05f),
         {"stick push", "stick rest"}},
        // What ends a hold whose release may never come is kept as a release.
        {"pad removed", pad_button(SDL_CONTROLLER_BUTTON_DPAD_DOWN, true), removed(3), {"pad down:12", "pad removed"}},
        {"focus lost", pad_button(SDL_CONTROLLER_BUTTON_DPAD_DOWN, true), window(SDL_WINDOWEVENT_FOCUS_LOST),
         {"pad down:12", "focus lost"}},
    };
}

TEST(UiEventQueue, APressAndItsReleaseOutlastAnyAmountOfMotion) {
    for (const PressCase& c : press_cases()) {
        SCOPED_TRACE(c.name);
        drain();
        // Motion merges: thousands of moves of a few sources take a few slots.
        zarnetui::queue_event(c.press);
        for (int n = 0; n < 1500; ++n) zarnetui::queue_event(motion(n));
        zarnetui::queue_event(c.release);
        for (int n = 0; n < 3000; ++n) zarnetui::queue_event(motion(n));
        std::vector<SDL_Event> events = drain_events();
        EXPECT_EQ(presses_and_releases(events), c.expected);
        EXPECT_LE(events.size(), 12u);

        // Motion that cannot merge (something else between each move) is what
        // makes room, oldest first.
        zarnetui::queue_event(c.press);
        zarnetui::queue_event(c.release);
        for (int n = 0; n < 3000; ++n) {
            zarnetui::queue_event(window(SDL_WINDOWEVENT_MOVED));
            zarnetui::queue_event(motion(n));
        }
        events = drain_events();
        EXPECT_EQ(presses_and_releases(events), c.expected);
        EXPECT_EQ(events.size(), 1024u);
        // Motion went first: what is left is window events and the last move.
        EXPECT_EQ(std::count_if(events.begin(), events.end(), is_motion), 1);
        EXPECT_TRUE(is_motion(events.back()));
        // Let go of what a release in name only left held.
        zarnetui::queue_event(pad_button(SDL_CONTROLLER_BUTTON_DPAD_DOWN, false));
        drain();
    }
}

TEST(UiEventQueue, MotionMergesIntoTheNewestOfItsSourceButNeverAcrossAPressOrAnotherZone) {
    drain();
    for (int n = 0; n < 300; ++n) zarnetui::queue_event(mouse_motion(n, 2 * n, 1));
    std::vector<SDL_Event> events = drain_events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].motion.x, 299);
    EXPECT_EQ(events[0].motion.y, 598);
    EXPECT_EQ(events[0].motion.xrel, 300);  // relative motion adds up

    // A click keeps the pointer where it was pressed.
    zarnetui::queue_event(mouse_motion(10, 10));
    zarnetui::queue_event(mouse_button(true));
    zarnetui::queue_event(mouse_motion(50, 50));
    zarnetui::queue_event(mouse_motion(60, 60));
    zarnetui::queue_event(mouse_button(false, 60, 60));
    events = drain_events();
    ASSERT_EQ(events.size(), 4u);
    EXPECT_EQ(events[0].motion.x, 10);
    EXPECT_EQ(events[2].motion.x, 60);

    // The left stick keeps each crossing of its thresholds, each pad its own.
    const std::vector<float> moves = {0.6f, 0.7f, 0.3f, 0.4f, 0.9f, 0.1f, 0.05f, -0.8f};
    for (SDL_JoystickID pad : {3, 4}) {
        for (float v : moves) zarnetui::queue_event(axis(SDL_CONTROLLER_AXIS_LEFTX, v, pad));
    }
    std::vector<Sint16> values[2];
    for (const SDL_Event& e : drain_events()) values[e.caxis.which - 3].push_back(e.caxis.value);
    std::vector<Sint16> expected;
    for (float v : {0.7f, 0.4f, 0.9f, 0.05f, -0.8f}) expected.push_back(axis(0, v).caxis.value);
    EXPECT_EQ(values[0], expected);
    EXPECT_EQ(values[1], expected);
}

TEST(UiEventQueue, KeyRepeatsGiveWayBeforePressesAndAReleaseIsNeverRefused) {
    drain();
    // A key held while nothing drew: its repeats make room, its press and
    // release stay.
    zarnetui::queue_event(key(SDL_SCANCODE_A, true));
    for (int n = 0; n < 3000; ++n) zarnetui::queue_event(key(SDL_SCANCODE_A, true, true));
    zarnetui::queue_event(key(SDL_SCANCODE_A, false));
    std::vector<std::string> seen = presses_and_releases(drain_events());
    ASSERT_EQ(seen.size(), 1024u);
    EXPECT_EQ(seen.front(), "down:4");
    EXPECT_EQ(seen.back(), "up:4");

    // Presses alone past the bound: the oldest press goes, never a release,
    // and no key is left pressed whose release was queued.
    constexpr int keys = 200;
    for (int n = 0; n < 3000; ++n) {
        const auto scancode = SDL_Scancode(SDL_SCANCODE_A + n % keys);
        zarnetui::queue_event(key(scancode, true));
        zarnetui::queue_event(key(scancode, false));
    }
    seen = presses_and_releases(drain_events());
    EXPECT_LE(seen.size(), 1024u);
    std::vector<std::string> last(keys);
    for (const std::string& s : seen) {
        const int scancode = std::stoi(s.substr(s.find(':') + 1));
        last[scancode - SDL_SCANCODE_A] = s.substr(0, s.find(':'));
    }
    for (int k = 0; k < keys; ++k) EXPECT_EQ(last[k], "up") << k;

    // 1024 keys held: a release still gets in, and so does the press of a
    // key after it.
    for (int n = 0; n < 1024; ++n) zarnetui::queue_event(pad_button(n % 21, true, 100 + n / 21));
    zarnetui::queue_event(pad_button(0, false, 100));
    zarnetui::queue_event(key(SDL_SCANCODE_B, true));
    const std::vector<SDL_Event> events = drain_events();
    ASSERT_EQ(events.size(), 1024u);
    EXPECT_EQ(events[events.size() - 2].type, SDL_CONTROLLERBUTTONUP);
    EXPECT_EQ(events.back().type, SDL_KEYDOWN);
    for (int n = 0; n < 1024; ++n) zarnetui::queue_event(pad_button(n % 21, false, 100 + n / 21));
    zarnetui::queue_event(key(SDL_SCANCODE_B, false));
    drain();
}

// ---- presses while the window is away ------------------------------------------------

// What a user does with a pad (background input) while the window is
// minimised: 600 taps of Accept and then of the D-pad, each among 8 moves of
// the sticks, the mouse and the triggers, and the left stick pushed and
// let go; the mouse and the keys, in case they reach a minimised window.
void use_while_away() {
    for (int n = 0; n < 600; ++n) {
        const int button = n < 300 ? SDL_CONTROLLER_BUTTON_A : SDL_CONTROLLER_BUTTON_DPAD_DOWN;
        zarnetui::queue_event(pad_button(button, true));
        for (int k = 0; k < 8; ++k) zarnetui::queue_event(motion(8 * n + k));
        zarnetui::queue_event(pad_button(button, false));
    }
    zarnetui::queue_event(key(SDL_SCANCODE_A, true));
    zarnetui::queue_event(key(SDL_SCANCODE_A, true, true));
    zarnetui::queue_event(key(SDL_SCANCODE_A, false));
    zarnetui::queue_event(mouse_button(true));
    zarnetui::queue_event(mouse_button(false));
    zarnetui::queue_event(axis(SDL_CONTROLLER_AXIS_LEFTX, -0.8f));
    zarnetui::queue_event(axis(SDL_CONTROLLER_AXIS_LEFTX, 0.05f));
    zarnetui::queue_event(axis(SDL_CONTROLLER_AXIS_LEFTY, 0.8f));  // held through the window's return
    zarnetui::queue_event(axis(SDL_CONTROLLER_AXIS_LEFTY, 0.9f));
}

TEST(UiEventQueue, PressesMadeWhileTheWindowIsAwayAreDroppedWithTheirReleasesAndEarlierPressesKeepTheirs) {
    struct Case {
        const char* name;
        SDL_WindowEventID away, back;
    };
    const Case cases[] = {
        {"minimised, restored", SDL_WINDOWEVENT_MINIMIZED, SDL_WINDOWEVENT_RESTORED},
        {"minimised, shown", SDL_WINDOWEVENT_MINIMIZED, SDL_WINDOWEVENT_SHOWN},
        {"hidden, shown", SDL_WINDOWEVENT_HIDDEN, SDL_WINDOWEVENT_SHOWN},
        {"hidden, exposed", SDL_WINDOWEVENT_HIDDEN, SDL_WINDOWEVENT_EXPOSED},
        {"minimised, focused", SDL_WINDOWEVENT_MINIMIZED, SDL_WINDOWEVENT_FOCUS_GAINED},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        drain();
        // Made at the UI on screen: kept.
        zarnetui::queue_event(pad_button(SDL_CONTROLLER_BUTTON_A, true));
        zarnetui::queue_event(window(c.away));
        use_while_away();
        // Other window events change nothing.
        zarnetui::queue_event(window(SDL_WINDOWEVENT_MOVED));
        zarnetui::queue_event(pad_button(SDL_CONTROLLER_BUTTON_B, true));
        zarnetui::queue_event(window(c.back));
        // The stick pushed while away navigates only after it has rested.
        zarnetui::queue_event(axis(SDL_CONTROLLER_AXIS_LEFTY, 0.95f));
        zarnetui::queue_event(axis(SDL_CONTROLLER_AXIS_LEFTY, 0.05f));
        zarnetui::queue_event(axis(SDL_CONTROLLER_AXIS_LEFTY, 0.8f));
        zarnetui::queue_event(pad_button(SDL_CONTROLLER_BUTTON_X, true));
        const std::vector<SDL_Event> events = drain_events();
        const std::vector<std::string> seen = presses_and_releases(events);
        // A, held from before, gets its first release; the taps made while
        // away, the key and the mouse button come to nothing.
        EXPECT_EQ(seen, (std::vector<std::string>{"pad down:0", "pad up:0", "stick rest", "stick rest", "stick push",
                                                  "pad down:2"}));
        EXPECT_LE(events.size(), 40u);
        // B, pressed while away, still held: its release is dropped too.
        zarnetui::queue_event(pad_button(SDL_CONTROLLER_BUTTON_B, false));
        zarnetui::queue_event(pad_button(SDL_CONTROLLER_BUTTON_X, false));
        EXPECT_EQ(presses_and_releases(drain_events()), std::vector<std::string>{"pad up:2"});
    }

    // Covered by an error box (the port marks the events that came then):
    // the same rule, and the stick pushed then must rest too.
    drain();
    for (const SDL_Event& e : {pad_button(SDL_CONTROLLER_BUTTON_A, true), mouse_button(true), key(SDL_SCANCODE_A, true),
                               key(SDL_SCANCODE_A, true, true), axis(SDL_CONTROLLER_AXIS_LEFTX, 0.8f),
                               mouse_button(false), key(SDL_SCANCODE_A, false), window(SDL_WINDOWEVENT_MOVED)}) {
        zarnetui::queue_event(e, true);
    }
    zarnetui::queue_event(axis(SDL_CONTROLLER_AXIS_LEFTX, 0.9f));
    zarnetui::queue_event(pad_button(SDL_CONTROLLER_BUTTON_B, true));
    zarnetui::queue_event(axis(SDL_CONTROLLER_AXIS_LEFTX, 0.05f));
    zarnetui::queue_event(axis(SDL_CONTROLLER_AXIS_LEFTX, 0.8f));
    const std::vector<SDL_Event> covered = drain_events();
    EXPECT_EQ(presses_and_releases(covered), (std::vector<std::string>{"pad down:1", "stick rest", "stick push"}));
    EXPECT_EQ(std::count_if(covered.begin(), covered.end(), [](const SDL_Event& e) { return e.type == SDL_WINDOWEVENT; }),
              1);
    zarnetui::queue_event(pad_button(SDL_CONTROLLER_BUTTON_A, false));
    zarnetui::queue_event(pad_button(SDL_CONTROLLER_BUTTON_B, false));
    zarnetui::queue_event(axis(SDL_CONTROLLER_AXIS_LEFTX, 0.05f));
    EXPECT_EQ(presses_and_releases(drain_events()), (std::vector<std::string>{"pad up:1", "stick rest"}));

    // A removed pad's stick starts afresh: its next push is a press.
    drain();
    zarnetui::queue_event(window(SDL_WINDOWEVENT_MINIMIZED));
    zarnetui::queue_event(axis(SDL_CONTROLLER_AXIS_LEFTX, 0.8f, 7));
    zarnetui::queue_event(window(SDL_WINDOWEVENT_RESTORED));
    zarnetui::queue_event(removed(7));
    zarnetui::queue_event(axis(SDL_CONTROLLER_AXIS_LEFTX, 0.8f, 7));
    EXPECT_EQ(presses_and_releases(drain_events()), (std::vector<std::string>{"pad removed", "stick push"}));
}

// How the window goes and comes back: covered by an error box (the port
// marks the events of that time), or minimised and restored.
struct AwayCase {
    const char* name;
    bool covered;
};
const AwayCase away_cases[] = {{"covered", true}, {"minimised", false}};

// Queues `events` made while the window is away in the way of `c`.
void queue_away(const AwayCase& c, std::initializer_list<SDL_Event> events) {
    if (!c.covered) zarnetui::queue_event(window(SDL_WINDOWEVENT_MINIMIZED));
    for (const SDL_Event& e : events) zarnetui::queue_event(e, c.covered);
    if (!c.covered) zarnetui::queue_event(window(SDL_WINDOWEVENT_RESTORED));
}

// A key pressed while the window is away and held as it comes back: SDL's
// repeats, and a press it may report again before the release, reach the
// queue once the window is back. The UI never saw the key go down, so none of
// them may act: nothing of it passes until a press after its release. The
// same for mouse and pad buttons; a press made at the window on screen keeps
// its repeats and release.
TEST(UiEventQueue, AKeyOrButtonWhosePressWasDroppedDoesNothingUntilItIsPressedAgain) {
    struct Source {
        const char* name;
        SDL_Event press, release;
        // What comes while it is held: SDL's repeat of a key; motion of the
        // others, which do not repeat.
        SDL_Event repeat;
        const char* down;  // what presses_and_releases calls its press
        const char* up;
        const char* repeated;  // its repeat, if any
    };
    const Source sources[] = {
        {"key", key(SDL_SCANCODE_BACKSPACE, true), key(SDL_SCANCODE_BACKSPACE, false),
         key(SDL_SCANCODE_BACKSPACE, true, true), "down:42", "up:42", "repeat:42"},
        {"mouse button", mouse_button(true), mouse_button(false), mouse_motion(3, 3), "mouse down", "mouse up",
         nullptr},
        {"pad button", pad_button(SDL_CONTROLLER_BUTTON_DPAD_UP, true),
         pad_button(SDL_CONTROLLER_BUTTON_DPAD_UP, false), axis(SDL_CONTROLLER_AXIS_RIGHTX, 0.5f), "pad down:11",
         "pad up:11", nullptr},
    };
    for (const AwayCase& c : away_cases) {
        for (const Source& source : sources) {
            SCOPED_TRACE(std::string(c.name) + ", " + source.name);
            drain();
            queue_away(c, {source.press, source.repeat, source.repeat});
            for (int n = 0; n < 30; ++n) zarnetui::queue_event(source.repeat);
            zarnetui::queue_event(source.press);  // as SDL may report it again
            zarnetui::queue_event(source.repeat);
            zarnetui::queue_event(key(SDL_SCANCODE_Z, true));  // another key acts meanwhile
            zarnetui::queue_event(key(SDL_SCANCODE_Z, false));
            zarnetui::queue_event(source.release);
            EXPECT_EQ(presses_and_releases(drain_events()), (std::vector<std::string>{"down:29", "up:29"}));

            // Pressed again once let go, it acts.
            zarnetui::queue_event(source.press);
            zarnetui::queue_event(source.release);
            EXPECT_EQ(presses_and_releases(drain_events()), (std::vector<std::string>{source.down, source.up}));

            // Let go while still away, and pressed again there: still nothing.
            queue_away(c, {source.press, source.release, source.press});
            zarnetui::queue_event(source.repeat);
            zarnetui::queue_event(source.release);
            EXPECT_TRUE(presses_and_releases(drain_events()).empty());

            // Pressed at the window on screen and held through: the UI saw it
            // go down and gets its release, which ends the hold; its repeats
            // after the window is back act no more than those while it was
            // away, as the window's going away cut the hold.
            zarnetui::queue_event(source.press);
            queue_away(c, {source.repeat, source.press});
            zarnetui::queue_event(source.repeat);
            zarnetui::queue_event(source.press);
            zarnetui::queue_event(source.release);
            EXPECT_EQ(presses_and_releases(drain_events()), (std::vector<std::string>{source.down, source.up}));

            // Held at a window that stays, it repeats as before.
            std::vector<std::string> expected{source.down};
            if (source.repeated != nullptr) expected.push_back(source.repeated);
            expected.push_back(source.up);
            zarnetui::queue_event(source.press);
            zarnetui::queue_event(source.repeat);
            zarnetui::queue_event(source.release);
            EXPECT_EQ(presses_and_releases(drain_events()), expected);
        }
    }

    // A removed pad's dropped presses are forgotten with it.
    drain();
    queue_away(away_cases[0], {pad_button(SDL_CONTROLLER_BUTTON_A, true, 8)});
    zarnetui::queue_event(removed(8));
    zarnetui::queue_event(pad_button(SDL_CONTROLLER_BUTTON_A, true, 8));
    zarnetui::queue_event(pad_button(SDL_CONTROLLER_BUTTON_A, false, 8));
    EXPECT_EQ(presses_and_releases(drain_events()),
              (std::vector<std::string>{"pad removed", "pad down:0", "pad up:0"}));
}

// The pointer's moves and the mouse buttons, as "move x,y", "down x,y", "up x,y".
std::vector<std::string> pointer(const std::vector<SDL_Event>& events) {
    std::vector<std::string> out;
    for (const SDL_Event& e : events) {
        if (e.type == SDL_MOUSEMOTION) {
            out.push_back("move " + std::to_string(e.motion.x) + "," + std::to_string(e.motion.y));
        }
        if (e.type == SDL_MOUSEBUTTONDOWN || e.type == SDL_MOUSEBUTTONUP) {
            out.push_back((e.type == SDL_MOUSEBUTTONDOWN ? "down " : "up ") + std::to_string(e.button.x) + "," +
                          std::to_string(e.button.y));
        }
    }
    return out;
}

// A slider dragged when a box comes up (or the window goes) stays where it
// was then: the pointer's moves while the drag is held are dropped, and its
// release, which still ends the drag, comes where the pointer last was for
// the UI. Without a button held, the moves pass (the hover follows).
TEST(UiEventQueue, ADragTheWindowsGoingAwayInterruptsEndsWhereItWasThen) {
    for (const AwayCase& c : away_cases) {
        SCOPED_TRACE(c.name);
        drain();
        zarnetui::queue_event(mouse_motion(10, 5));
        zarnetui::queue_event(mouse_button(true, 10, 5));
        zarnetui::queue_event(mouse_motion(52, 5));
        queue_away(c, {mouse_motion(80, 5), mouse_motion(96, 5), mouse_button(false, 96, 5), mouse_motion(30, 40)});
        EXPECT_EQ(pointer(drain_events()), (std::vector<std::string>{"move 10,5", "down 10,5", "move 52,5", "up 52,5",
                                                                     "move 30,40"}));

        // Still held once the window is back: the drag stays until let go.
        zarnetui::queue_event(mouse_button(true, 30, 40));
        queue_away(c, {mouse_motion(70, 40)});
        zarnetui::queue_event(mouse_motion(75, 40));
        zarnetui::queue_event(mouse_button(false, 75, 40));
        zarnetui::queue_event(mouse_motion(76, 41));
        EXPECT_EQ(pointer(drain_events()), (std::vector<std::string>{"down 30,40", "up 30,40", "move 76,41"}));

        // Not interrupted, it moves as the pointer does.
        zarnetui::queue_event(mouse_button(true, 76, 41));
        zarnetui::queue_event(mouse_motion(90, 41));
        zarnetui::queue_event(mouse_button(false, 90, 41));
        EXPECT_EQ(pointer(drain_events()), (std::vector<std::string>{"down 76,41", "move 90,41", "up 90,41"}));
    }
}

// A box coming up (the port queues its mark from the box's thread, before
// any event of the box's time) cuts what the UI holds there and then, even
// when nothing reaches the window while the box is up: a key's repeats after
// it do nothing until the key is let go and pressed again, its release
// still ends the hold, and a drag stays where it was.
TEST(UiEventQueue, AHoldTheBoxInterruptsDoesNothingAfterItUntilPressedAgain) {
    drain();
    zarnetui::queue_event(key(SDL_SCANCODE_BACKSPACE, true));
    zarnetui::queue_window_covered();
    for (int n = 0; n < 3; ++n) zarnetui::queue_event(key(SDL_SCANCODE_BACKSPACE, true, true));
    zarnetui::queue_event(key(SDL_SCANCODE_BACKSPACE, false));
    zarnetui::queue_event(key(SDL_SCANCODE_BACKSPACE, true));
    zarnetui::queue_event(key(SDL_SCANCODE_BACKSPACE, true, true));
    zarnetui::queue_event(key(SDL_SCANCODE_BACKSPACE, false));
    std::vector<SDL_Event> events = drain_events();
    EXPECT_EQ(presses_and_releases(events),
              (std::vector<std::string>{"down:42", "up:42", "down:42", "repeat:42", "up:42"}));
    // The mark itself reaches the UI, between the press and the release.
    ASSERT_EQ(events.size(), 6u);
    EXPECT_EQ(events[1].type, SDL_USEREVENT);

    // A slider held when the box came: its moves are the box's time.
    zarnetui::queue_event(mouse_motion(10, 5));
    zarnetui::queue_event(mouse_button(true, 10, 5));
    zarnetui::queue_window_covered();
    zarnetui::queue_event(mouse_motion(96, 5));
    zarnetui::queue_event(mouse_button(false, 96, 5));
    zarnetui::queue_event(mouse_motion(30, 30));
    EXPECT_EQ(pointer(drain_events()), (std::vector<std::string>{"move 10,5", "down 10,5", "up 10,5", "move 30,30"}));
}

// What the input layer keeps from the UI (a press or a repeat a binding scan
// takes, input it holds back while a scan disables all input) still moves
// the queue's record: a key or button pressed so presses nothing in the UI,
// its repeats and release included, until pressed again after its release;
// a release held back leaves nothing held, so a later press made under a box
// is dropped with its repeats and the pointer's moves are not held still.
TEST(UiEventQueue, WhatTheInputLayerWithholdsKeepsTheRecordOfPressesTrue) {
    struct Source {
        const char* name;
        SDL_Event press, release, repeat;
        const char* down;
        const char* up;
    };
    const Source sources[] = {
        {"key", key(SDL_SCANCODE_RETURN, true), key(SDL_SCANCODE_RETURN, false), key(SDL_SCANCODE_RETURN, true, true),
         "down:40", "up:40"},
        {"mouse button", mouse_button(true), mouse_button(false), mouse_motion(3, 3), "mouse down", "mouse up"},
        {"pad button", pad_button(SDL_CONTROLLER_BUTTON_A, true), pad_button(SDL_CONTROLLER_BUTTON_A, false),
         axis(SDL_CONTROLLER_AXIS_RIGHTX, 0.5f), "pad down:0", "pad up:0"},
    };
    for (const Source& source : sources) {
        SCOPED_TRACE(source.name);
        drain();
        // Taken by a scan: a fresh press. What SDL sends of it afterwards
        // passes nothing, a press it reports again neither.
        EXPECT_TRUE(zarnetui::withhold_event(source.press));
        EXPECT_FALSE(zarnetui::withhold_event(source.press));
        zarnetui::queue_event(source.repeat);
        zarnetui::queue_event(source.press);
        zarnetui::queue_event(source.release);
        zarnetui::queue_event(source.press);
        zarnetui::queue_event(source.release);
        EXPECT_EQ(presses_and_releases(drain_events()), (std::vector<std::string>{source.down, source.up}));

        // Pressed at the UI (it starts the scan) and held: what the scan is
        // offered of it then is no fresh press, and cuts the hold.
        zarnetui::queue_event(source.press);
        EXPECT_FALSE(zarnetui::withhold_event(source.repeat.type == SDL_KEYDOWN ? source.repeat : source.press));
        zarnetui::queue_event(source.repeat);
        zarnetui::queue_event(source.release);
        EXPECT_EQ(presses_and_releases(drain_events()), (std::vector<std::string>{source.down, source.up}));

        // Pressed at the UI, released during the scan: nothing stays held.
        zarnetui::queue_event(source.press);
        zarnetui::withhold_event(source.release);
        zarnetui::queue_window_covered();
        zarnetui::queue_event(source.press, true);
        zarnetui::queue_event(source.repeat, true);
        zarnetui::queue_event(source.repeat);
        zarnetui::queue_event(source.release);
        std::vector<SDL_Event> events = drain_events();
        EXPECT_EQ(presses_and_releases(events), (std::vector<std::string>{source.down}));
        EXPECT_TRUE(zarnetui::withhold_event(source.press));
        zarnetui::withhold_event(source.release);
        if (source.repeat.type == SDL_MOUSEMOTION) {
            // The hover follows the pointer under the box: no drag is held.
            EXPECT_EQ(pointer(events), (std::vector<std::string>{"down 0,0", "move 3,3"}));
        }
    }
}

// A press given up to make room (nothing drew for a long while) while its
// key is still down is one the UI never saw: its repeats and release do
// nothing, and the key's next press acts.
TEST(UiEventQueue, AKeyWhosePressWasGivenUpForRoomDoesNothingUntilPressedAgain) {
    drain();
    zarnetui::queue_event(key(SDL_SCANCODE_DOWN, true));
    for (int n = 0; n < 1100; ++n) zarnetui::queue_event(pad_button(n % 21, true, 200 + n / 21));
    zarnetui::queue_event(key(SDL_SCANCODE_DOWN, true, true));
    zarnetui::queue_event(key(SDL_SCANCODE_DOWN, false));
    std::vector<std::string> seen = presses_and_releases(drain_events());
    EXPECT_EQ(std::count_if(seen.begin(), seen.end(), [](const std::string& s) { return s.ends_with(":81"); }), 0);
    zarnetui::queue_event(key(SDL_SCANCODE_DOWN, true));
    zarnetui::queue_event(key(SDL_SCANCODE_DOWN, true, true));
    zarnetui::queue_event(key(SDL_SCANCODE_DOWN, false));
    EXPECT_EQ(presses_and_releases(drain_events()), (std::vector<std::string>{"down:81", "repeat:81", "up:81"}));
    for (int n = 0; n < 1100; ++n) zarnetui::queue_event(pad_button(n % 21, false, 200 + n / 21));
    drain();
}

// A reader that says which tickets were let go.
class ForgettingClipboard : public RmlSDL::ClipboardReader {
public:
    uint64_t Request() override { return ++last_; }
    std::optional<std::string> Take(uint64_t) override { return std::string(); }
    void Forget(uint64_t ticket) override { forgotten.push_back(ticket); }
    std::vector<uint64_t> forgotten;

private:
    uint64_t last_ = 0;
};

// A paste key the queue drops (made while the window was covered or away, or
// given up for room) lets its read go: nothing will take its text; one the UI
// takes keeps it.
TEST(UiEventQueue, APasteKeyTheQueueDropsLetsItsReadGo) {
    drain();
    auto clipboard = std::make_shared<ForgettingClipboard>();
    zarnetui::set_clipboard_reader(clipboard);
    struct Restore {
        ~Restore() { zarnetui::set_clipboard_reader(RmlSDL::MakeSDLClipboardReader(nullptr)); }
    } restore;
    SDL_Event paste = key(SDL_SCANCODE_V, true);
    paste.key.keysym.sym = SDLK_v;
    paste.key.keysym.mod = KMOD_LCTRL;
    const SDL_Event paste_up = key(SDL_SCANCODE_V, false);

    zarnetui::queue_event(paste, true);
    zarnetui::queue_event(paste_up);
    EXPECT_EQ(clipboard->forgotten, std::vector<uint64_t>{1}) << "covered";
    zarnetui::queue_event(window(SDL_WINDOWEVENT_MINIMIZED));
    zarnetui::queue_event(paste);
    zarnetui::queue_event(paste_up);
    zarnetui::queue_event(window(SDL_WINDOWEVENT_RESTORED));
    EXPECT_EQ(clipboard->forgotten, (std::vector<uint64_t>{1, 2})) << "minimised";
    drain();
    zarnetui::queue_event(paste);
    for (int n = 0; n < 1100; ++n) zarnetui::queue_event(pad_button(n % 21, true, 200 + n / 21));
    EXPECT_EQ(clipboard->forgotten, (std::vector<uint64_t>{1, 2, 3})) << "given up for room";
    drain();
    for (int n = 0; n < 1100; ++n) zarnetui::queue_event(pad_button(n % 21, false, 200 + n / 21));
    zarnetui::queue_event(paste_up);
    drain();
    zarnetui::queue_event(paste);
    zarnetui::queue_event(paste_up);
    const std::vector<SDL_Event> taken = drain_events();
    ASSERT_FALSE(taken.empty());
    EXPECT_EQ(taken.front().key.keysym.unused, 4u) << "its ticket rides in it";
    EXPECT_EQ(clipboard->forgotten, (std::vector<uint64_t>{1, 2, 3})) << "taken by the UI";
}

SDL_Event text(Uint32 type, const char* what) {
    SDL_Event event{};
    event.type = type;
    std::snprintf(type == SDL_TEXTINPUT ? event.text.text : event.edit.text, sizeof event.text.text, "%s", what);
    return event;
}

SDL_Event wheel(int steps) {
    SDL_Event event{};
    event.type = SDL_MOUSEWHEEL;
    event.wheel.y = steps;
    return event;
}

// What reaches the UI of text typed, text composed and wheel steps, in order,
// with the pointer's moves ("move").
std::vector<std::string> typed_and_turned(const std::vector<SDL_Event>& events) {
    std::vector<std::string> out;
    for (const SDL_Event& e : events) {
        if (e.type == SDL_TEXTINPUT) out.push_back(std::string("text ") + e.text.text);
        if (e.type == SDL_TEXTEDITING) out.push_back(std::string("editing ") + e.edit.text);
        if (e.type == SDL_MOUSEWHEEL) out.push_back("wheel " + std::to_string(e.wheel.y));
        if (e.type == SDL_MOUSEMOTION) out.push_back("move");
    }
    return out;
}

// Text typed, composed and wheel steps act as presses do: made while the
// window is away or covered by an error box they are dropped, the pointer's
// moves still pass (the hover follows the pointer); made at the window
// again they arrive.
TEST(UiEventQueue, TextAndWheelStepsMadeWhileTheWindowIsAwayOrCoveredAreDropped) {
    struct Case {
        const char* name;
        std::vector<SDL_Event> before;  // how the window goes
        bool covered;
        std::vector<SDL_Event> after;  // how it comes back
    };
    const Case cases[] = {
        {"minimised", {window(SDL_WINDOWEVENT_MINIMIZED)}, false, {window(SDL_WINDOWEVENT_RESTORED)}},
        {"hidden", {window(SDL_WINDOWEVENT_HIDDEN)}, false, {window(SDL_WINDOWEVENT_SHOWN)}},
        {"covered", {}, true, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        drain();
        zarnetui::queue_event(text(SDL_TEXTINPUT, "a"));
        for (const SDL_Event& e : c.before) zarnetui::queue_event(e);
        for (const SDL_Event& e : {text(SDL_TEXTEDITING, "b"), text(SDL_TEXTINPUT, "TYPED"), mouse_motion(5, 5),
                                   wheel(1), wheel(-3)}) {
            zarnetui::queue_event(e, c.covered);
        }
        for (const SDL_Event& e : c.after) zarnetui::queue_event(e);
        zarnetui::queue_event(wheel(2));
        zarnetui::queue_event(text(SDL_TEXTEDITING, "c"));
        zarnetui::queue_event(text(SDL_TEXTINPUT, "d"));
        EXPECT_EQ(typed_and_turned(drain_events()),
                  (std::vector<std::string>{"text a", "move", "wheel 2", "editing c", "text d"}));
    }
}


// A key and the text SDL sends right after each of its key-downs (a
// repeat's too), as the X server's autorepeat brings them.
void type_key(SDL_Scancode scancode, const char* letter, bool repeat, bool covered = false) {
    zarnetui::queue_event(key(scancode, true, repeat), covered);
    zarnetui::queue_event(text(SDL_TEXTINPUT, letter), covered);
}

// The keys and the text that reach the UI, in order.
std::vector<std::string> keys_and_text(const std::vector<SDL_Event>& events) {
    std::vector<std::string> out;
    for (const SDL_Event& e : events) {
        const std::vector<std::string> key_event = presses_and_releases({e});
        out.insert(out.end(), key_event.begin(), key_event.end());
        if (e.type == SDL_TEXTINPUT) out.push_back(std::string("text ") + e.text.text);
        if (e.type == SDL_TEXTEDITING) out.push_back(std::string("editing ") + e.edit.text);
    }
    return out;
}

// A text event names no key: the queue ties it to the key-down SDL sent just
// before it. A key whose press was dropped (made under a box), whose hold a
// box cut, or that the input layer withheld (down when the window got the
// keyboard back) types nothing with its repeats, or with a press SDL reports
// before its release, until pressed again; a key pressed meanwhile types,
// and so does text no key brought (an input method's, after a release).
TEST(UiEventQueue, TheTextOfAKeyThatDoesNothingTypesNothingUntilItIsPressedAgain) {
    const SDL_Scancode a = SDL_SCANCODE_A, space = SDL_SCANCODE_SPACE, b = SDL_SCANCODE_B;
    struct Case {
        const char* name;
        void (*begin)();  // how the key comes to do nothing: `a` is down after it
    };
    const Case cases[] = {
        {"pressed under a box",
         [] {
             zarnetui::queue_window_covered();
             type_key(SDL_SCANCODE_A, "a", false, true);
             type_key(SDL_SCANCODE_A, "a", true, true);
         }},
        {"held through a box",
         [] {
             type_key(SDL_SCANCODE_A, "a", false);
             zarnetui::queue_window_covered();
         }},
        {"down when the window got the keyboard back",
         [] {
             zarnetui::withhold_event(key(SDL_SCANCODE_A, true));
             zarnetui::queue_event(window(SDL_WINDOWEVENT_FOCUS_GAINED));
         }},
        {"minimised and restored",
         [] {
             zarnetui::queue_event(window(SDL_WINDOWEVENT_MINIMIZED));
             type_key(SDL_SCANCODE_A, "a", false);
             zarnetui::queue_event(window(SDL_WINDOWEVENT_RESTORED));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        drain();
        c.begin();
        const std::vector<std::string> before = keys_and_text(drain_events());
        // SDL's repeats, a press it reports before the release (its record
        // of the key went with the focus), a key typed meanwhile.
        for (int n = 0; n < 32; ++n) type_key(a, "a", true);
        type_key(a, "a", false);
        type_key(b, "b", false);
        type_key(a, "a", true);
        zarnetui::queue_event(key(b, false));
        type_key(a, "a", true);
        zarnetui::queue_event(key(a, false));
        // Text no key brought, then the key pressed again.
        zarnetui::queue_event(text(SDL_TEXTEDITING, "c"));
        zarnetui::queue_event(text(SDL_TEXTINPUT, "d"));
        type_key(a, "a", false);
        type_key(a, "a", true);
        zarnetui::queue_event(key(a, false));
        // Held through the box, the UI saw it go down: its release ends that.
        const bool held = std::string(c.name) == "held through a box";
        std::vector<std::string> expected{"down:5", "text b", "up:5"};
        if (held) expected.push_back("up:4");
        for (const char* seen : {"editing c", "text d", "down:4", "text a", "repeat:4", "text a", "up:4"}) {
            expected.push_back(seen);
        }
        EXPECT_EQ(keys_and_text(drain_events()), expected);
        EXPECT_EQ(before, held ? (std::vector<std::string>{"down:4", "text a"}) : std::vector<std::string>{});
    }

    // Space under a box, as the letter: none of its 21 spaces arrive.
    drain();
    zarnetui::queue_window_covered();
    type_key(space, " ", false, true);
    for (int n = 0; n < 21; ++n) type_key(space, " ", true);
    zarnetui::queue_event(key(space, false));
    EXPECT_TRUE(keys_and_text(drain_events()).empty());

    // Typed at a window no box came over: every key-down and its text.
    type_key(a, "a", false);
    type_key(a, "a", true);
    zarnetui::queue_event(key(a, false));
    EXPECT_EQ(keys_and_text(drain_events()),
              (std::vector<std::string>{"down:4", "text a", "repeat:4", "text a", "up:4"}));
}

} // namespace
