#include "qrv/quit_requests.hpp"

#include <SDL.h>
#include <signal.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "qrv/gfx.hpp"
#include "qrv/message_boxes.hpp"
#include "velmoor/error_handling.hpp"
#include "velmoor/game_status.hpp"
#include "zarnet/mod_facade.hpp"
#include "zarnetui/ui_config.hpp"
#include "zarnetui/ui_state.hpp"

// Last: Xlib's macros (None, Bool, Status, min, max) clash with names of ours.
#include <X11/Xlib.h>
#include <X11/Xlibint.h>
#undef min
#undef max

namespace qrv {

namespace {

constexpr std::array<int, 3> termination_signals = {SIGTERM, SIGINT, SIGHUP};

volatile std::sig_atomic_t g_termination_signal = 0;  // until the frame pump takes it
std::atomic<int> g_signals_taken{0};                  // since the signals were caught
static_assert(std::atomic<int>::is_always_lock_free);
std::array<struct sigaction, termination_signals.size()> g_previous_termination{};
std::array<bool, termination_signals.size()> g_caught{};
struct sigaction g_previous_pipe {};

// The first signal asks for the quit and gives the kinds caught their
// default back, so a second one of any kind ends the process, should the
// quit hang; one that reaches the handler before that (on another thread) is
// raised again with its default, which ends the process as the handler
// returns. A box up would keep the thread that waits on it from quitting: it
// is closed.
void on_termination_signal(int signal) {
    struct sigaction by_default {};
    by_default.sa_handler = SIG_DFL;
    sigemptyset(&by_default.sa_mask);
    if (g_signals_taken.fetch_add(1) > 0) {
        sigaction(signal, &by_default, nullptr);
        raise(signal);
        return;
    }
    for (size_t i = 0; i < termination_signals.size(); ++i) {
        if (g_caught[i]) sigaction(termination_signals[i], &by_default, nullptr);
    }
    g_termination_signal = signal;
    close_error_boxes();
}

const char* signal_name(int signal) {
    switch (signal) {
    case SIGINT: return "SIGINT";
    case SIGHUP: return "SIGHUP";
    default: return "SIGTERM";
    }
}

// A write to a broken connection (the display's) then fails with EPIPE,
// which its library reports, instead of ending the process. A handler, not
// SIG_IGN: programs the port starts get the default back.
void on_broken_pipe(int) {}

std::atomic_flag g_display_lost = ATOMIC_FLAG_INIT;

// What the menus keep when the display is lost (zarnetui::config::close_for_quit,
// after the input queued before). The UI may hold its lock while it waits for
// the display this thread holds: it is given a moment, then the menus are
// left as they are.
void keep_open_menus() {
    zarnetui::UiMutex& ui = zarnetui::ui_state_mutex();
    bool held = ui.try_lock();
    for (int i = 0; i < 200 && !held; i++) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        held = ui.try_lock();
    }
    if (!held) {
        std::fprintf(stderr, "[gorm64vx] The interface did not answer; changes in an open menu are not saved.\n");
        return;
    }
    hand_over_input_for_quit(false);
    zarnetui::config::close_for_quit();
    ui.unlock();
}

// Xlib calls this on whichever thread met the broken connection, with the
// display locked for that thread, and would end the process through exit()
// once it returns, whose destructors meet threads that still run. Nothing
// may use Xlib on that connection any more (a request can even crash), so
// the program ends from here, keeping what an orderly quit keeps; every
// other thread that reaches for the display waits meanwhile.
int on_display_io_error(Display* display) {
    if (g_display_lost.test_and_set()) {
        // Another connection broke at the same moment: the first one ends the process.
        for (;;) {
            pause();
        }
    }
    std::fprintf(stderr, "[gorm64vx] The display \"%s\" was lost (its server ended or the connection broke); "
                 "quitting.\n", DisplayString(display));
    velmoor::quit();
    keep_open_menus();
    // The mod list and the mods' options of the last moment.
    zarnet::mods::stop_mod_saver();
    // Flushes the saves through the pre-exit hook.
    velmoor::error_handling::terminate_process(1);
}

XErrorHandler g_previous_error_handler = nullptr;

// SDL answers another program's request for a clipboard the program owns by
// writing the text to that program's window and telling it so: a program
// that left before the answer (a clipboard manager giving up, xclip's
// timeout) takes its window with it, and the server refuses both requests
// (BadWindow), which Xlib's default handler (behind SDL's) turns into the
// program's end. An error about a window of another client is none of ours
// and changes nothing here; every other error goes where it went.
int on_display_error(Display* display, XErrorEvent* error) {
    const bool ours = (error->resourceid & ~display->resource_mask) == display->resource_base;
    if (error->error_code == BadWindow && !ours) return 0;
    return g_previous_error_handler != nullptr ? g_previous_error_handler(display, error) : 0;
}

}  // namespace

void catch_termination_signals() {
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    g_signals_taken.store(0);
    struct sigaction action {};
    action.sa_handler = on_termination_signal;
    sigemptyset(&action.sa_mask);
    for (const int signal : termination_signals) sigaddset(&action.sa_mask, signal);
    action.sa_flags = SA_RESTART;
    for (size_t i = 0; i < termination_signals.size(); ++i) {
        sigaction(termination_signals[i], nullptr, &g_previous_termination[i]);
        // Started with SIGHUP ignored (nohup), the program outlives its terminal.
        g_caught[i] = termination_signals[i] != SIGHUP || g_previous_termination[i].sa_handler != SIG_IGN;
        if (g_caught[i]) sigaction(termination_signals[i], &action, nullptr);
    }
    struct sigaction pipe_action {};
    pipe_action.sa_handler = on_broken_pipe;
    sigemptyset(&pipe_action.sa_mask);
    pipe_action.sa_flags = SA_RESTART;
    sigaction(SIGPIPE, &pipe_action, &g_previous_pipe);
}

void release_termination_signals() {
    for (size_t i = 0; i < termination_signals.size(); ++i) {
        if (g_caught[i]) sigaction(termination_signals[i], &g_previous_termination[i], nullptr);
        g_caught[i] = false;
    }
    sigaction(SIGPIPE, &g_previous_pipe, nullptr);
    g_termination_signal = 0;
    g_signals_taken.store(0);
}

void watch_display() {
    XSetIOErrorHandler(on_display_io_error);
    const XErrorHandler previous = XSetErrorHandler(on_display_error);
    if (previous != on_display_error) g_previous_error_handler = previous;
}

void keep_input_and_open_menus() {
    hand_over_input_for_quit(true);
    zarnetui::config::close_for_quit();
}

void quit_on_requests() {
    if (const int signal = g_termination_signal; signal != 0) {
        g_termination_signal = 0;
        std::fprintf(stderr, "[gorm64vx] %s received, quitting.\n", signal_name(signal));
        velmoor::quit();
    }
}

std::string named_displays() {
    std::string named;
    for (const char* variable : {"DISPLAY", "WAYLAND_DISPLAY"}) {
        const char* value = std::getenv(variable);
        if (value == nullptr || *value == '\0') continue;
        if (!named.empty()) named += " or ";
        named += std::string("the display \"") + value + "\" that " + variable + " names";
    }
    return named;
}

}  // namespace qrv
