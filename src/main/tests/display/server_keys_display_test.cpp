// The scancode the program takes a key the X server has down for (by the
// name the server's keyboard description gives its place), against the one
// SDL gives that key's own events: every key code the program names, pressed
// through XTest at a window of SDL's on an X server of the test's own, with
// the server's layout and with another one.
#include <gtest/gtest.h>

#include <SDL.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "child_process.hpp"
#include "qrv/server_keys.hpp"

// Last: Xlib's macros (None, Bool, Status), which SDL_syswm.h brings too,
// clash with names of ours.
#include <SDL_syswm.h>
#include <X11/extensions/XTest.h>

#include "own_desktop.hpp"

namespace {

using qrv_display_test::OwnDesktop;
using qrv_display_test::program_on_path;

// Takes SDL's events until `done` says so; false when none came for a long
// while (the bound only guards against a hang: each wait ends at an event).
template <typename Done>
bool pump_until(Done done) {
    for (int round = 0; round < 100; ++round) {
        SDL_Event event;
        while (SDL_WaitEventTimeout(&event, 100) != 0) {
            if (done(event)) return true;
        }
    }
    return false;
}

// In the child: SDL's window with the keyboard focus, then each key code
// pressed and released, and a move of the pointer to a place of that key's
// own after it, which ends what SDL reports of the key. One line per named
// key whose scancodes differ and per key that types but has no name, then
// "checked <named keys>".
void press_every_named_key(const std::string& display) {
    setenv("DISPLAY", display.c_str(), 1);
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        std::printf("no SDL video: %s\n", SDL_GetError());
        return;
    }
    SDL_Window* window = SDL_CreateWindow("keys", 0, 0, 300, 120, SDL_WINDOW_SHOWN);
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    Display* x = XOpenDisplay(display.c_str());
    if (window == nullptr || !SDL_GetWindowWMInfo(window, &info) || x == nullptr) {
        std::printf("no window\n");
        return;
    }
    const ::Window own = info.info.x11.window;
    if (!pump_until([](const SDL_Event& e) {
            return e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_EXPOSED;
        })) {
        std::printf("SDL never reported its window shown\n");
        return;
    }
    XSetInputFocus(x, own, RevertToParent, CurrentTime);
    XSync(x, False);
    if (!pump_until([](const SDL_Event& e) {
            return e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_FOCUS_GAINED;
        })) {
        std::printf("SDL never reported its window getting the keyboard\n");
        return;
    }
    const std::array<SDL_Scancode, 256> named = qrv::scancodes_of_key_codes(x);
    int checked = 0;
    for (int code = 8; code < 256; ++code) {
        const int mark_x = 10 + code % 128, mark_y = 10 + (code / 128) * 50;
        XTestFakeKeyEvent(x, unsigned(code), True, CurrentTime);
        XTestFakeKeyEvent(x, unsigned(code), False, CurrentTime);
        XWarpPointer(x, 0, own, 0, 0, 0, 0, mark_x, mark_y);
        XSync(x, False);
        SDL_Scancode seen = SDL_SCANCODE_UNKNOWN;
        const bool marked = pump_until([&](const SDL_Event& e) {
            if (e.type == SDL_KEYDOWN && seen == SDL_SCANCODE_UNKNOWN) seen = e.key.keysym.scancode;
            return e.type == SDL_MOUSEMOTION && e.motion.x == mark_x && e.motion.y == mark_y;
        });
        if (!marked) {
            std::printf("key code %d: SDL never reported the pointer's move after it\n", code);
            return;
        }
        // A key the program does not name must be one that types nothing
        // (media keys and the like, which SDL numbers by their symbols).
        const bool unnamed_typing_key = named[code] == SDL_SCANCODE_UNKNOWN && seen != SDL_SCANCODE_UNKNOWN &&
                                        seen < SDL_SCANCODE_CAPSLOCK;
        if ((named[code] != SDL_SCANCODE_UNKNOWN && seen != named[code]) || unnamed_typing_key) {
            std::printf("key code %d: ours %s, SDL's %s\n", code,
                        named[code] == SDL_SCANCODE_UNKNOWN ? "none" : SDL_GetScancodeName(named[code]),
                        seen == SDL_SCANCODE_UNKNOWN ? "none" : SDL_GetScancodeName(seen));
        }
        if (named[code] != SDL_SCANCODE_UNKNOWN) ++checked;
    }
    std::printf("checked %d\n", checked);
    XCloseDisplay(x);
    SDL_DestroyWindow(window);
    SDL_Quit();
}

TEST(ServerKeys, EachNamedKeyIsTheScancodeSdlGivesItsEventsWhateverTheLayout) {
    if (!program_on_path("Xvfb")) GTEST_SKIP() << "needs Xvfb (scripts/setup.sh installs it)";
    if (!program_on_path("setxkbmap")) GTEST_SKIP() << "needs setxkbmap (scripts/setup.sh installs it)";
    for (const char* layout : {"", "fr", "de", "ru"}) {
        SCOPED_TRACE(*layout == '\0' ? "the server's layout" : layout);
        OwnDesktop desktop(640, 480, 0);
        ASSERT_FALSE(desktop.display().empty()) << "Xvfb did not start";
        if (*layout != '\0') {
            const std::string command = "setxkbmap -display " + desktop.display() + " " + layout;
            ASSERT_EQ(std::system(command.c_str()), 0) << command;
        }
        const auto result = zarnet_test::run_in_child([&] { press_every_named_key(desktop.display()); });
        ASSERT_TRUE(result.exited) << "signal " << result.signal << "\n" << result.err;
        // The keys of a full keyboard: function keys, the main block, the
        // keypad and the editing keys.
        const size_t at = result.out.find("checked ");
        ASSERT_NE(at, std::string::npos) << result.out << result.err;
        EXPECT_GE(std::atoi(result.out.c_str() + at + 8), 110) << result.out;
        EXPECT_EQ(result.out.substr(0, at), "") << result.out;
    }
}

} // namespace
