// Console threads on host threads.
//
// Every console thread the game creates runs on a host thread of its own, but
// only the thread holding the run token executes translated code. The token
// moves only at the console's scheduling points (starting a thread, changing a
// priority, blocking on a message queue, idling in pause_self, an entry
// function returning), always to the first thread of the ready list, which is
// ordered by console priority, first come first served among equals. Host
// threads that are not game threads (VI, audio, SI, the graphics thread)
// never take the token; they reach game threads only by posting messages
// (velmoor/message_queues.hpp).
//
// Shutdown: request_stop() makes every game thread unwind with
// `velmoor::thread_terminated` at its next scheduling point (blocked threads at
// once); park_all() waits for them.
#pragma once

#include <cstdint>
#include <string>

#include "zarnet.h"

namespace velmoor {

// Unwinds a game thread's host thread when its console thread is destroyed at
// shutdown. Translated code never catches it.
struct thread_terminated {};

namespace threads {

// Supplied by the port.
struct callbacks_t {
    // Host thread name for console thread `id` whose entry is at console
    // address `entry` (shown by debuggers; at most 15 characters are kept).
    // Null: "game T<id>".
    std::string (*get_game_thread_name)(uint32_t id, uint32_t entry) = nullptr;
};

void set_callbacks(const callbacks_t& callbacks);

// Resolves a console address to its translated function (the runtime's
// get_function). Threads look their entry up through it when they first run.
void set_function_lookup(TranslatedFunc* (*lookup)(int32_t vram));

// Called on a game thread's host thread before its entry function runs (the
// game's per-thread callback). May be null.
void set_thread_start_hook(void (*hook)(uint8_t* rdram, uint32_t id));

// Starts the scheduler over guest memory `rdram` (the host address of console
// address 0x80000000), installs the real pause_self wait and the thread
// cleaner. Any thread.
void init(uint8_t* rdram);

// Makes every game thread unwind with thread_terminated: blocked ones at once,
// the running one at its next console call. Game threads created afterwards
// never run. Any thread; idempotent.
void request_stop();

// Waits up to `timeout_ms` for every game thread to unwind, then joins them
// and the cleaner. Returns true when all parked; then the scheduler is empty
// and init() may be called again. Threads that did not park are left running
// (detached) and guest memory must stay mapped.
bool park_all(int timeout_ms = 2000);

// True once request_stop() was called (until the next init()).
bool stop_requested();

// Number of game threads whose host thread has not finished.
int live_thread_count();

// Makes the calling host thread a game thread of console priority `priority`
// for the lifetime of the object (the game-start thread runs the game's entry
// point inside one; tests run their game-side code inside one). The
// constructor waits for the run token like any other ready thread; the
// destructor gives it up. Throws thread_terminated when stopping.
class GameThreadScope {
public:
    explicit GameThreadScope(int32_t priority, uint32_t id = 0);
    ~GameThreadScope();
    GameThreadScope(const GameThreadScope&) = delete;
    GameThreadScope& operator=(const GameThreadScope&) = delete;
};

// The calling game thread gives up the run token for good and waits until
// shutdown, when it unwinds with thread_terminated (pause_self's wait).
// On a host thread that is not a game thread it sleeps briefly and returns.
void idle_forever();

// Console id of the calling game thread, -1 on other host threads.
int32_t current_thread_id();

} // namespace threads
} // namespace velmoor
