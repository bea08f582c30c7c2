// The key order's hold of the input read after a key press that went to the
// input method, on an X server of the test's own: SDL calls that wait inside
// for an X event (showing or hiding the window waits for its map or unmap
// notification, another program reading the clipboard the program owns waits
// for its answer) return while input is held, and the keys held come after,
// in the order typed, whichever call read them; the notifications those
// waits took are not handed to SDL again afterwards.
#include <gtest/gtest.h>

#include <SDL.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>

#include "child_process.hpp"
#include "clipboard_owner.hpp"
#include "qrv/key_order.hpp"

// Last: Xlib's macros (None, Bool, Status), which SDL_syswm.h brings too,
// clash with names of ours.
#include <SDL_syswm.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include "own_desktop.hpp"
#include "xlib_client.hpp"

namespace {

using qrv_display_test::OwnDesktop;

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

// What a call that waits on the X server does when it never returns: the
// child says which and ends (only a failing case gets here).
class Watchdog {
public:
    explicit Watchdog(const char* what) : what_(what) {
        thread_ = std::thread([this] {
            for (int round = 0; round < 600 && !done_.load(); ++round) ::poll(nullptr, 0, 100);
            if (done_.load()) return;
            std::printf("%s never returned\n", what_);
            std::fflush(stdout);
            ::_exit(3);
        });
    }
    ~Watchdog() {
        done_.store(true);
        thread_.join();
    }

private:
    const char* what_;
    std::atomic<bool> done_{false};
    std::thread thread_;
};

// Until SDL's X connection has something to read or `woken` is signalled;
// the bound is for a pump that must run with nothing new read (input held).
void wait_for_x(int connection, int woken, int bound_ms) {
    pollfd fds[2] = {{connection, POLLIN, 0}, {woken, POLLIN, 0}};
    ::poll(fds, woken >= 0 ? 2 : 1, bound_ms);
}

void type(Display* x, const char* letters) {
    for (const char* c = letters; *c != '\0'; ++c) {
        const KeyCode code = XKeysymToKeycode(x, XStringToKeysym(std::string(1, *c).c_str()));
        XTestFakeKeyEvent(x, code, True, CurrentTime);
        XTestFakeKeyEvent(x, code, False, CurrentTime);
    }
    XSync(x, False);
}

// In the child: SDL's window with the keyboard and text input on; "a" then
// "bc" typed; while the pump that took "a" holds the input after it, SDL
// hides and shows the window, and another program reads the clipboard the
// window owns. Then "d", and what the pumps typed.
void wait_inside_a_held_pump(const std::string& display) {
    setenv("DISPLAY", display.c_str(), 1);
    unsetenv("XMODIFIERS");
    unsetenv("SDL_IM_MODULE");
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
    SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
    qrv::order_keys(window);
    const ::Window own = info.info.x11.window;
    const int connection = ConnectionNumber(info.info.x11.display);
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
    SDL_SetClipboardText("the program's copy");
    SDL_StartTextInput();
    type(x, "a");
    type(x, "bc");

    std::string typed;
    bool waited = false;
    int minimised = 0;
    auto take = [&](const SDL_Event& event) {
        if (event.type == SDL_TEXTINPUT) typed += event.text.text;
        // The unmap SDL_HideWindow waited for, read again, would be taken for a minimise.
        if (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_MINIMIZED) ++minimised;
        if (event.type != SDL_KEYDOWN || waited) return;
        waited = true;
        {
            Watchdog watchdog("SDL_HideWindow or SDL_ShowWindow");
            SDL_HideWindow(window);
            SDL_ShowWindow(window);
        }
        // The reader waits for the answer SDL gives as it pumps: here,
        // inside the held pump, as its request comes.
        std::optional<std::string> read;
        std::atomic<bool> read_ended{false};
        const int ended = ::eventfd(0, EFD_CLOEXEC);
        std::thread reader([&] {
            read = qrv_display_test::read_clipboard(display, std::chrono::seconds(30));
            read_ended.store(true);
            const uint64_t one = 1;
            [[maybe_unused]] const ssize_t written = ::write(ended, &one, sizeof one);
        });
        {
            Watchdog watchdog("SDL_PumpEvents, while another program read the clipboard,");
            while (!read_ended.load()) {
                SDL_PumpEvents();
                wait_for_x(connection, ended, 1000);
            }
        }
        reader.join();
        ::close(ended);
        std::printf("read by another program [%s]\n", read ? read->c_str() : "(nothing)");
    };
    for (int pump = 0; pump < 300 && typed.size() < 4; ++pump) {
        if (pump == 1) type(x, "d");
        qrv::before_pump();
        SDL_Event event;
        while (SDL_PollEvent(&event)) take(event);
        qrv::after_pump();
        wait_for_x(connection, -1, 100);
    }
    std::printf("typed [%s]\n", typed.c_str());
    std::printf("minimised %d\n", minimised);
    XCloseDisplay(x);
    SDL_DestroyWindow(window);
    SDL_Quit();
}

TEST(KeyOrderHold, SDLsWaitsInsideAHeldPumpReturnAndTheHeldKeysComeInOrder) {
    OwnDesktop desktop(640, 480, 0);
    ASSERT_FALSE(desktop.display().empty()) << "Xvfb did not start";
    const auto result = zarnet_test::run_in_child([&] { wait_inside_a_held_pump(desktop.display()); });
    ASSERT_TRUE(result.exited) << "signal " << result.signal << "\n" << result.out << result.err;
    EXPECT_EQ(result.exit_status, 0) << result.out << result.err;
    EXPECT_NE(result.out.find("read by another program [the program's copy]\n"), std::string::npos)
        << result.out << result.err;
    EXPECT_NE(result.out.find("typed [abcd]\n"), std::string::npos) << result.out << result.err;
    EXPECT_NE(result.out.find("minimised 0\n"), std::string::npos) << result.out << result.err;
}

// What the X client of Xlib's own input method (xlib_client.hpp) types for
// keys under a layout: the reference for the program's fields, whose display
// cases type the same keys.
struct XlibCase {
    const char* name;
    const char* layout;  // setxkbmap's words
    const char* keys;
    const char* typed;
};

void PrintTo(const XlibCase& c, std::ostream* os) { *os << c.name; }

class XlibsOwnInputMethod : public ::testing::TestWithParam<XlibCase> {};

// A key that breaks a compose sequence off ends it and does nothing else:
// BackSpace deletes nothing, Escape, Tab and Return reach no one. Outside a
// sequence BackSpace deletes. The locale is the machine's as the test runs
// (C where none is set).
TEST_P(XlibsOwnInputMethod, AKeyThatBreaksASequenceOffDoesOnlyThat) {
    const XlibCase& c = GetParam();
    for (const char* program : {"Xvfb", "setxkbmap"}) {
        if (!qrv_display_test::program_on_path(program)) GTEST_SKIP() << "needs " << program;
    }
    OwnDesktop desktop(640, 480, 0);
    ASSERT_FALSE(desktop.display().empty()) << "Xvfb did not start";
    const std::string command = "setxkbmap -display " + desktop.display() + " " + c.layout;
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    const auto result =
        zarnet_test::run_in_child([&] { qrv_display_test::type_into_an_xlib_client(desktop.display(), c.keys); });
    ASSERT_TRUE(result.exited) << "signal " << result.signal << "\n" << result.out << result.err;
    EXPECT_NE(result.out.find("typed [" + std::string(c.typed) + "]\n"), std::string::npos) << result.out << result.err;
}

INSTANTIATE_TEST_SUITE_P(
    Keys, XlibsOwnInputMethod,
    ::testing::Values(XlibCase{"ADeadKeyThenBackSpace", "us -variant intl", "a b dead_acute BackSpace c", "abc"},
                      XlibCase{"TheComposeKeyThenBackSpace", "us -option compose:ralt",
                               "a b Multi_key apostrophe BackSpace c", "abc"},
                      XlibCase{"ADeadKeyThenEscapeTabAndReturn", "us -variant intl",
                               "a dead_acute Escape b dead_acute Tab c dead_acute Return d", "abcd"},
                      XlibCase{"BackSpaceOutsideASequence", "us -variant intl", "a b BackSpace c", "ac"},
                      XlibCase{"EscapeOutsideASequence", "us -variant intl", "a Escape b", "a[Escape]b"}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
