#include "qrv/quit_requests.hpp"

#include <SDL.h>
#include <pthread.h>
#include <semaphore.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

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

// Until the frame pump takes it. An atomic, not a volatile sig_atomic_t:
// the handler may run on any thread, not only the pump's.
std::atomic<int> g_termination_signal{0};
static_assert(std::atomic<int>::is_always_lock_free);
// When the first signal since they were caught came (CLOCK_MONOTONIC, in
// nanoseconds; 0: none yet).
std::atomic<int64_t> g_first_signal_at{0};
static_assert(std::atomic<int64_t>::is_always_lock_free);
constexpr int64_t insisting_after_ns = 1'000'000'000;
std::atomic<int64_t> g_signal_clock_offset{0};  // advance_termination_signal_clock
std::array<struct sigaction, termination_signals.size()> g_previous_termination{};
std::array<bool, termination_signals.size()> g_caught{};
struct sigaction g_previous_pipe {};

int64_t signal_clock_now() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return int64_t(now.tv_sec) * 1'000'000'000 + now.tv_nsec + g_signal_clock_offset.load();
}

// CLOCK_MONOTONIC's time `nanoseconds` from now, as the timed waits take it.
timespec monotonic_after(int64_t nanoseconds) {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    const int64_t at = int64_t(now.tv_sec) * 1'000'000'000 + now.tv_nsec + nanoseconds;
    return timespec{time_t(at / 1'000'000'000), long(at % 1'000'000'000)};
}

// The defaults' thread: a second after the first signal it gives SIGINT
// and SIGTERM their default action back. A thread that waits in the kernel
// on a file system that does not answer (a hung network or FUSE mount) is
// woken only by a signal whose action is fatal: one with a handler stays
// pending there, and the next of its kind merges into it, so the handler
// alone could never end such a quit. With the default action the kernel
// ends the whole process as the signal is sent. The handler posts `g_wake`
// at the first signal (sem_post is async-signal-safe), the clock's seam
// and the release post it too.
sem_t g_wake;
sem_t g_clock_moves_seen;                // one post for each move of the clock the thread has seen
sem_t g_defaults_given_back;             // posted as the thread gives them back
std::atomic<int> g_defaults_threads{0};  // started and not yet ended
std::atomic<int> g_clock_moves_asked{0};
std::atomic<bool> g_defaults_thread_stopping{false};
pthread_t g_defaults_thread{};
// The process the thread runs in: a fork's child has no such thread.
std::atomic<pid_t> g_defaults_thread_process{0};
std::mutex g_defaults_thread_mutex;  // its start and stop, and the clock's seam

void give_defaults_back() {
    struct sigaction by_default {};
    by_default.sa_handler = SIG_DFL;
    sigemptyset(&by_default.sa_mask);
    sigset_t came;
    sigemptyset(&came);
    for (size_t i = 0; i < termination_signals.size(); ++i) {
        if (!g_caught[i] || termination_signals[i] == SIGHUP) continue;
        sigaction(termination_signals[i], &by_default, nullptr);
        sigaddset(&came, termination_signals[i]);
    }
    // One still pending (for a thread that waits in the kernel) came within
    // the first second: it is absorbed, as the handler would have absorbed it.
    const timespec no_wait{};
    while (sigtimedwait(&came, nullptr, &no_wait) > 0) {
    }
}

void* run_defaults_thread(void*) {
    bool given_back = false;
    for (;;) {
        // The clock's moves asked so far are seen by this pass.
        const int moves = g_clock_moves_asked.exchange(0);
        const bool stopping = g_defaults_thread_stopping.load();
        const int64_t first = g_first_signal_at.load();
        int64_t left = -1;  // until the defaults go back; -1: no time to wait for
        if (!stopping && first != 0 && !given_back) {
            left = first + insisting_after_ns - signal_clock_now();
            if (left <= 0) {
                give_defaults_back();
                given_back = true;
                sem_post(&g_defaults_given_back);
                left = -1;
            }
        }
        for (int i = 0; i < moves; ++i) sem_post(&g_clock_moves_seen);
        if (stopping) {
            g_defaults_threads.fetch_sub(1);
            return nullptr;
        }
        if (left < 0) {
            sem_wait(&g_wake);
            continue;
        }
        const timespec until = monotonic_after(left);
        sem_clockwait(&g_wake, CLOCK_MONOTONIC, &until);
    }
}

// With every signal blocked: the handlers run on the program's threads,
// and sigtimedwait takes what waits for them.
void start_defaults_thread() {
    std::lock_guard lock(g_defaults_thread_mutex);
    sem_init(&g_wake, 0, 0);
    sem_init(&g_clock_moves_seen, 0, 0);
    sem_init(&g_defaults_given_back, 0, 0);
    g_clock_moves_asked.store(0);
    g_defaults_thread_stopping.store(false);
    sigset_t all, previous;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &previous);
    g_defaults_threads.fetch_add(1);
    const bool started = pthread_create(&g_defaults_thread, nullptr, run_defaults_thread, nullptr) == 0;
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    if (!started) {
        g_defaults_threads.fetch_sub(1);
        std::fprintf(stderr, "[gorm64vx] No thread could be started for the termination signals: a SIGINT or "
                     "SIGTERM cannot end a quit that waits on a file system.\n");
        return;
    }
    pthread_setname_np(g_defaults_thread, "signal defaults");
    g_defaults_thread_process.store(getpid());
}

void stop_defaults_thread() {
    std::lock_guard lock(g_defaults_thread_mutex);
    // A fork's child has only the memory of its parent's thread.
    if (g_defaults_thread_process.exchange(0) != getpid()) return;
    g_defaults_thread_stopping.store(true);
    sem_post(&g_wake);
    pthread_join(g_defaults_thread, nullptr);
    sem_destroy(&g_wake);
    sem_destroy(&g_clock_moves_seen);
    sem_destroy(&g_defaults_given_back);
}

// The first signal asks for the quit. The ordinary ways out send pairs: a
// closed terminal's shell passes its SIGHUP on to its job and the kernel
// sends another as the shell exits, a service's stop sends SIGTERM then
// SIGHUP. So a signal in the first second after the first one is absorbed,
// and so is every later SIGHUP (terminals repeat it): the quit stores what
// the user typed. A SIGINT or SIGTERM a second or more after the first is
// a user insisting on a quit that hangs: by then the defaults' thread has
// given them their default action back; one that reaches the handler all
// the same (that thread late) ends the process at once too, with that
// signal's default (raised again as the handler returns, whichever thread
// took it). A box up would keep the thread that waits on it from quitting:
// it is closed.
void on_termination_signal(int signal) {
    const int saved_errno = errno;
    const int64_t at = std::max<int64_t>(signal_clock_now(), 1);
    int64_t first = 0;
    if (g_first_signal_at.compare_exchange_strong(first, at)) {
        g_termination_signal.store(signal);
        if (g_defaults_thread_process.load() == getpid()) sem_post(&g_wake);
        close_error_boxes();
    } else if (signal != SIGHUP && at - first >= insisting_after_ns) {
        struct sigaction by_default {};
        by_default.sa_handler = SIG_DFL;
        sigemptyset(&by_default.sa_mask);
        sigaction(signal, &by_default, nullptr);
        raise(signal);
    }
    errno = saved_errno;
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

// The thread ending the program where it cannot go on as a quit does.
std::atomic<std::thread::id> g_ending{};
std::atomic<bool> g_window_destroyed{false};

// What the menus keep as the program ends this way (zarnetui::config::close_for_quit,
// after the input queued before, and read from SDL when the display can
// still be used). The UI may hold its lock while it waits for the display
// (a lost one, or a window gone under the renderer): it is given a moment,
// then the menus are left as they are.
void keep_open_menus(bool display_usable) {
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
    hand_over_input_for_quit(display_usable);
    zarnetui::config::close_for_quit();
    ui.unlock();
}

// Ends the program keeping what an orderly quit keeps, without the teardown
// the display or the window is no longer there for: the open menus, the mod
// list and the mods' options of the last moment, the saves (the pre-exit
// hook), status 1. Whoever comes second waits to be ended, unless it is the
// thread already ending the program (the display lost as the input is
// handed over): what is kept by then stays.
[[noreturn]] void end_program(bool display_usable) {
    std::thread::id none{};
    if (!g_ending.compare_exchange_strong(none, std::this_thread::get_id())) {
        if (none != std::this_thread::get_id()) {
            for (;;) pause();
        }
        zarnet::mods::stop_mod_saver();
        velmoor::error_handling::terminate_process(1);
    }
    velmoor::quit();
    keep_open_menus(display_usable);
    zarnet::mods::stop_mod_saver();
    velmoor::error_handling::terminate_process(1);
}

// Xlib calls this on whichever thread met the broken connection, with the
// display locked for that thread, and would end the process through exit()
// once it returns, whose destructors meet threads that still run. Nothing
// may use Xlib on that connection any more (a request can even crash), so
// the program ends from here; every other thread that reaches for the
// display waits meanwhile.
int on_display_io_error(Display* display) {
    if (const std::thread::id ending = g_ending.load();
        ending == std::thread::id{} || ending == std::this_thread::get_id()) {
        std::fprintf(stderr, "[gorm64vx] The display \"%s\" was lost (its server ended or the connection broke); "
                     "quitting.\n", DisplayString(display));
    }
    end_program(false);
}

// The kinds of error said so far (code, request, minor code): a window gone
// under the program is refused at every call made on it.
std::mutex g_errors_mutex;
std::vector<std::array<int, 3>> g_errors_said;
constexpr size_t max_errors_said = 64;

bool first_of_its_kind(const XErrorEvent& error) {
    const std::array<int, 3> kind{error.error_code, error.request_code, error.minor_code};
    std::lock_guard lock(g_errors_mutex);
    if (g_errors_said.size() >= max_errors_said) return false;
    for (const std::array<int, 3>& said : g_errors_said) {
        if (said == kind) return false;
    }
    g_errors_said.push_back(kind);
    return true;
}

// The request's name as Xlib's error database has it ("X_ChangeProperty",
// "XkbSelectEvents"), else its numbers.
std::string request_name(Display* display, const XErrorEvent& error) {
    char name[256] = {};
    if (error.request_code < 128) {
        const std::string number = std::to_string(error.request_code);
        XGetErrorDatabaseText(display, "XRequest", number.c_str(), "", name, sizeof name);
        return name[0] != '\0' ? name : "core request " + number;
    }
    for (_XExtension* extension = display->ext_procs; extension != nullptr; extension = extension->next) {
        if (extension->codes.major_opcode != error.request_code || extension->name == nullptr) continue;
        const std::string key = std::string(extension->name) + "." + std::to_string(error.minor_code);
        XGetErrorDatabaseText(display, "XRequest", key.c_str(), "", name, sizeof name);
        return name[0] != '\0' ? name : std::string(extension->name) + " request " + std::to_string(error.minor_code);
    }
    return "request " + std::to_string(error.request_code) + "." + std::to_string(error.minor_code);
}

// The error's name as Xlib knows it ("BadAtom (invalid Atom parameter)"); an
// extension's Xlib has no text for by the extension's name and its number
// there.
std::string error_name(Display* display, const XErrorEvent& error) {
    char text[256] = {};
    XGetErrorText(display, error.error_code, text, sizeof text);
    const std::string number = std::to_string(error.error_code);
    if (text != number) return text;
    const _XExtension* owner = nullptr;
    for (const _XExtension* extension = display->ext_procs; extension != nullptr; extension = extension->next) {
        const int first = extension->codes.first_error;
        if (first > 0 && first <= error.error_code && extension->name != nullptr &&
            (owner == nullptr || first > owner->codes.first_error)) {
            owner = extension;
        }
    }
    if (owner == nullptr) return "error " + number;
    const std::string offset = std::to_string(error.error_code - owner->codes.first_error);
    const std::string key = std::string(owner->name) + "." + offset;
    XGetErrorDatabaseText(display, "XProtoError", key.c_str(), "", text, sizeof text);
    return text[0] != '\0' ? text : std::string(owner->name) + " error " + offset;
}

// Xlib's default handler (which SDL's ends in) turns any error into the
// program's end through exit(), from whatever call met it, so no error goes
// there: the server refusing a request changes nothing but that request.
// Errors come from other programs' doings too: another program's request
// for the clipboard the program owns, answered as SDL pumps (a window gone
// before the answer, a property it names that SDL cannot write), the window
// destroyed by another program (every later call on it, XInput's included;
// the program ends through its DestroyNotify), an input method's. An error
// about a window of another client is none of ours and goes unsaid; any
// other is said once for its kind.
int on_display_error(Display* display, XErrorEvent* error) {
    const bool ours = (error->resourceid & ~display->resource_mask) == display->resource_base;
    if (error->error_code == BadWindow && !ours) return 0;
    if (!first_of_its_kind(*error)) return 0;
    std::fprintf(stderr, "[gorm64vx] The X server refused a request: %s in %s (resource 0x%lx); going on. "
                 "Errors of this kind are not said again.\n",
                 error_name(display, *error).c_str(), request_name(display, *error).c_str(), error->resourceid);
    return 0;
}

}  // namespace

void catch_termination_signals() {
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    stop_defaults_thread();
    g_first_signal_at.store(0);
    struct sigaction action {};
    action.sa_handler = on_termination_signal;
    sigemptyset(&action.sa_mask);
    for (const int signal : termination_signals) sigaddset(&action.sa_mask, signal);
    action.sa_flags = SA_RESTART;
    for (size_t i = 0; i < termination_signals.size(); ++i) {
        sigaction(termination_signals[i], nullptr, &g_previous_termination[i]);
        // Started with one ignored (SIGHUP under nohup, SIGINT in the
        // background of a shell without job control), the program is not
        // to be ended by it: it stays ignored.
        g_caught[i] = g_previous_termination[i].sa_handler != SIG_IGN;
        if (g_caught[i]) sigaction(termination_signals[i], &action, nullptr);
    }
    start_defaults_thread();
    struct sigaction pipe_action {};
    pipe_action.sa_handler = on_broken_pipe;
    sigemptyset(&pipe_action.sa_mask);
    pipe_action.sa_flags = SA_RESTART;
    sigaction(SIGPIPE, &pipe_action, &g_previous_pipe);
}

void release_termination_signals() {
    stop_defaults_thread();
    for (size_t i = 0; i < termination_signals.size(); ++i) {
        if (g_caught[i]) sigaction(termination_signals[i], &g_previous_termination[i], nullptr);
        g_caught[i] = false;
    }
    sigaction(SIGPIPE, &g_previous_pipe, nullptr);
    g_termination_signal.store(0);
    g_first_signal_at.store(0);
    g_signal_clock_offset.store(0);
}

void advance_termination_signal_clock(long long nanoseconds) {
    std::lock_guard lock(g_defaults_thread_mutex);
    g_signal_clock_offset.fetch_add(nanoseconds);
    if (g_defaults_thread_process.load() != getpid()) return;
    // Once the defaults' thread has looked at the clock moved on.
    g_clock_moves_asked.fetch_add(1);
    sem_post(&g_wake);
    while (sem_wait(&g_clock_moves_seen) != 0 && errno == EINTR) {
    }
}

bool wait_for_termination_defaults(int bound_ms) {
    const timespec until = monotonic_after(int64_t(bound_ms) * 1'000'000);
    for (;;) {
        if (sem_clockwait(&g_defaults_given_back, CLOCK_MONOTONIC, &until) == 0) return true;
        if (errno != EINTR) return false;
    }
}

int termination_signal_threads() { return g_defaults_threads.load(); }

void watch_display() {
    XSetIOErrorHandler(on_display_io_error);
    XSetErrorHandler(on_display_error);
    // The last window's end (the program's own, as it ended) is not this one's.
    g_window_destroyed.store(false);
}

void window_destroyed() { g_window_destroyed.store(true); }

void keep_input_and_open_menus() {
    hand_over_input_for_quit(true);
    zarnetui::config::close_for_quit();
}

void quit_on_requests() {
    if (g_window_destroyed.load()) {
        std::fprintf(stderr, "[gorm64vx] Another program destroyed the window; quitting.\n");
        end_program(true);
    }
    if (const int signal = g_termination_signal.exchange(0); signal != 0) {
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
