// The game status machine and the quit request.
#include "velmoor/game_status.hpp"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace velmoor {

namespace {

// Every change of status or quit flag happens under this mutex, so a waiter cannot miss one
// between its test and its sleep. The values are atomic so that the plain queries need no lock.
std::mutex g_mutex;
std::condition_variable g_changed;
std::atomic<GameStatus> g_status{GameStatus::not_started};
std::atomic<bool> g_quitting{false};
std::atomic<void (*)()> g_quit_hook{nullptr};
// Taken during static initialisation, so time_since_start counts from program start and not from
// the start of the game.
const std::chrono::steady_clock::time_point g_start = std::chrono::steady_clock::now();

} // namespace

GameStatus game_status() { return g_status.load(); }

bool is_game_started() { return g_status.load() != GameStatus::not_started; }

bool is_quitting() { return g_quitting.load(); }

bool request_game_start() {
    std::lock_guard lock(g_mutex);
    // Refuses a second request, and also a start after quit until reset_game_status has run.
    if (g_status.load() != GameStatus::not_started) {
        return false;
    }
    g_status.store(GameStatus::start_requested);
    g_changed.notify_all();
    return true;
}

void cancel_game_start() {
    std::lock_guard lock(g_mutex);
    // Withdraws only a request that has not become running yet. A waiter that already returned
    // from wait_for_game_start is not told.
    if (g_status.load() == GameStatus::start_requested) {
        g_status.store(GameStatus::not_started);
    }
}

void set_game_running() {
    std::lock_guard lock(g_mutex);
    // A quit that arrived since the request stays in force, because quitting is not overwritten.
    if (g_status.load() == GameStatus::start_requested) {
        g_status.store(GameStatus::running);
    }
}

GameStatus wait_for_game_start() {
    std::unique_lock lock(g_mutex);
    // Quitting also ends this wait, so the caller must look at the returned status before starting
    // anything.
    g_changed.wait(lock, [] { return g_status.load() != GameStatus::not_started; });
    return g_status.load();
}

void wait_for_quit() {
    std::unique_lock lock(g_mutex);
    g_changed.wait(lock, [] { return g_quitting.load(); });
}

void quit() {
    {
        std::lock_guard lock(g_mutex);
        g_quitting.store(true);
        g_status.store(GameStatus::quitting);
        g_changed.notify_all();
    }
    // Called after the mutex is released, so the hook may use the functions that lock it. It runs
    // again on each call of quit.
    if (auto hook = g_quit_hook.load()) {
        hook();
    }
}

void set_quit_hook(void (*hook)()) { g_quit_hook.store(hook); }

void reset_game_status() {
    std::lock_guard lock(g_mutex);
    g_status.store(GameStatus::not_started);
    g_quitting.store(false);
}

int64_t time_since_start() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - g_start).count();
}

} // namespace velmoor
