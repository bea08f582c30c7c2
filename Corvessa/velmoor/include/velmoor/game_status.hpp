// Whether the game has been asked to start, is running or is quitting, and
// the quit request. Any thread may call every function here.
#pragma once

#include <cstdint>

namespace velmoor {

enum class GameStatus : int32_t {
    not_started,     // waiting for the launcher (or autoboot)
    start_requested, // zarnet::start_game was called
    running,         // the entry point was entered
    quitting,        // quit() was called
};

GameStatus game_status();

// True once the status left not_started (quitting included).
bool is_game_started();

// True once quit() was called.
bool is_quitting();

// not_started -> start_requested, waking wait_for_game_start. Returns false
// when the status was not not_started.
bool request_game_start();

// start_requested -> not_started (the start failed; back to the launcher).
void cancel_game_start();

// start_requested -> running.
void set_game_running();

// Blocks until the status leaves not_started and returns the new status
// (start_requested, or quitting when quit() came first).
GameStatus wait_for_game_start();

// Sets the quitting flag, moves any status to quitting, wakes the waiter and
// runs the quit hook. Returns at once.
void quit();

// Blocks until quit() was called.
void wait_for_quit();

// Runs inside quit() (the runtime core forgets the current game there).
void set_quit_hook(void (*hook)());

// Back to not_started (tests, and a later start after a full shutdown).
void reset_game_status();

// Nanoseconds of the steady clock since the runtime started.
int64_t time_since_start();

} // namespace velmoor
