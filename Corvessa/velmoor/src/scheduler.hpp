// The one-at-a-time scheduler shared by threads.cpp and message_queues.cpp.
//
// Terms: the run token is the right to execute translated code; `running`
// holds it (null when every game thread waits). The ready list holds threads
// that may run, highest console priority first, first come first served among
// equals (a thread that yields goes behind the threads of its own priority).
// Handing the token over releases the receiver's semaphore; the giver then
// waits on its own. All state below is guarded by `mutex`; guest records of
// threads and queues are only written under it.
//
// Invariants: a thread is in at most one of {running, ready list, one waiting
// list}; the token never moves while `stopping` is set, so a stopping game
// thread cannot start translated code again.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <semaphore>
#include <thread>
#include <unordered_map>
#include <vector>

#include "zarnet.h"

namespace velmoor::sched {

// Console thread states as the OSThread_t record holds them.
enum thread_state : uint16_t {
    OS_STATE_STOPPED = 1,
    OS_STATE_RUNNABLE = 2,
    OS_STATE_RUNNING = 4,
    OS_STATE_WAITING = 8,
};

// OSThread_t fields the runtime keeps current (the game never reads them).
constexpr uint32_t THREAD_PRIORITY_OFFSET = 0x04;
constexpr uint32_t THREAD_STATE_OFFSET = 0x10;
constexpr uint32_t THREAD_ID_OFFSET = 0x14;
constexpr uint32_t THREAD_RECORD_SIZE = 432;

// Host side of one console thread.
struct UltraThreadContext {
    uint32_t record = 0; // guest OSThread_t; 0 for an adopted host thread
    uint32_t id = 0;
    uint32_t entry = 0;
    uint32_t arg = 0;
    uint32_t stack_top = 0;
    int32_t priority = 0;
    thread_state state = OS_STATE_STOPPED;
    bool started = false;
    bool finished = false;
    std::counting_semaphore<64> wake{0};
    std::thread host; // empty for adopted threads
    zarnet_context regs{};
};

using WaitList = std::vector<UltraThreadContext*>;

struct Scheduler {
    std::mutex mutex;
    uint8_t* rdram = nullptr;
    UltraThreadContext* running = nullptr;
    WaitList ready;
    std::unordered_map<uint32_t, std::unique_ptr<UltraThreadContext>> by_record;
    std::vector<std::unique_ptr<UltraThreadContext>> adopted;
    // Threads blocked on a queue, by queue address, highest priority first.
    std::unordered_map<uint32_t, WaitList> receivers;
    std::unordered_map<uint32_t, WaitList> senders;
    std::atomic<bool> stopping{false};
    int live = 0;
    std::condition_variable live_changed;
};

Scheduler& scheduler();

// The UltraThreadContext of the calling host thread, null when it is not a
// game thread.
UltraThreadContext* self();

// ---- everything below requires `mutex` held ----

void write_thread_state(Scheduler& s, UltraThreadContext* t, thread_state state);

// Inserts `t` behind every thread of priority >= its own.
void insert_by_priority(WaitList& list, UltraThreadContext* t);
void remove_from(WaitList& list, UltraThreadContext* t);

// Puts `t` on the ready list.
void make_ready(Scheduler& s, UltraThreadContext* t);

// Gives the token to the first ready thread when nobody holds it.
void dispatch(Scheduler& s);

// The caller (holding the token) has already put itself on the ready list or
// a waiting list; passes the token on and waits until it comes back. Throws
// thread_terminated when woken for shutdown.
void switch_away(Scheduler& s, std::unique_lock<std::mutex>& lock, UltraThreadContext* me);

// Yields for as long as the first ready thread's priority is above the
// caller's.
// On a host thread that is not a game thread it only dispatches an idle token.
void preempt_if_higher(Scheduler& s, std::unique_lock<std::mutex>& lock);

// Blocks the calling game thread on `list` (the waiting list of the queue at
// `queue`) until another thread wakes it; `publish` runs once the caller is
// on the list. Ends the program when called on a host thread that is not a
// game thread: such a thread may not wait for guests.
void wait_on(Scheduler& s, std::unique_lock<std::mutex>& lock, WaitList& list, const char* what,
             void (*publish)(Scheduler&, uint32_t), uint32_t queue);

// Moves the first thread of `list` to the ready list; false when empty.
bool wake_first(Scheduler& s, WaitList& list);

// Throws thread_terminated when shutdown was requested and the caller is a
// game thread.
void check_stop(Scheduler& s);

} // namespace velmoor::sched
