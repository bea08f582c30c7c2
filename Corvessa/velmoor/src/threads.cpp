// Console threads: creation, start, priorities, the run-token hand-over,
// the thread cleaner and parking at shutdown. See scheduler.hpp.
#include <pthread.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <deque>
#include <string>

#include "scheduler.hpp"
#include "velmoor/error_handling.hpp"
#include "velmoor/guest_memory.hpp"
#include "velmoor/hooks.hpp"
#include "velmoor/host_thread.hpp"
#include "velmoor/message_queues.hpp"
#include "velmoor/os_entry_points.hpp"
#include "velmoor/threads.hpp"

namespace velmoor::sched {

namespace {
// Each console thread runs on its own host thread, but only the holder of the run token executes
// translated code. Creation starts a host thread that blocks on its semaphore; starting it puts it
// on the ready list, and dispatch hands it the token. Blocking, yielding and finishing all give
// the token up and dispatch the next ready thread. Shutdown sets `stopping` and wakes everyone,
// and thread_terminated then unwinds each game thread into finish(). init comes before thread
// creation, and park_all ends the session. This pointer tells the scheduler which game thread is
// calling.
thread_local UltraThreadContext* t_self = nullptr;
} // namespace

// Never destroyed, as the cleaner: a library that ends the process through
// exit() while game threads run would otherwise destroy their joinable
// threads (std::terminate) and the locks they wait on.
Scheduler& scheduler() {
    static auto* s = new Scheduler;
    return *s;
}

UltraThreadContext* self() { return t_self; }

// Keeps the host state and the guest record in step. Adopted threads have record 0 and therefore
// no guest copy to update.
void write_thread_state(Scheduler& s, UltraThreadContext* t, thread_state state) {
    t->state = state;
    if (t->record != 0) {
        zarnet_mem::write_u16(s.rdram, zarnet_sext32(t->record + THREAD_STATE_OFFSET), state);
    }
}

void insert_by_priority(WaitList& list, UltraThreadContext* t) {
    // The strict comparison keeps equals in arrival order: with priorities 20, 10, 10 listed, a
    // new 10 goes last and a new 15 goes between 20 and the first 10.
    auto pos = std::find_if(list.begin(), list.end(), [&](UltraThreadContext* o) { return o->priority < t->priority; });
    list.insert(pos, t);
}

void remove_from(WaitList& list, UltraThreadContext* t) { list.erase(std::remove(list.begin(), list.end(), t), list.end()); }

// Does not look for an existing entry, so the caller must have taken the thread off its former
// list.
void make_ready(Scheduler& s, UltraThreadContext* t) {
    write_thread_state(s, t, OS_STATE_RUNNABLE);
    insert_by_priority(s.ready, t);
}

void dispatch(Scheduler& s) {
    if (s.running != nullptr || s.ready.empty() || s.stopping.load()) {
        return;
    }
    UltraThreadContext* next = s.ready.front();
    s.ready.erase(s.ready.begin());
    s.running = next;
    write_thread_state(s, next, OS_STATE_RUNNING);
    // The semaphore keeps the permit, so the wake-up is not lost if the receiver has not reached
    // its acquire yet.
    next->wake.release();
}

void check_stop(Scheduler& s) {
    if (s.stopping.load() && t_self != nullptr) {
        throw thread_terminated{};
    }
}

void switch_away(Scheduler& s, std::unique_lock<std::mutex>& lock, UltraThreadContext* me) {
    // The token must be free before dispatch, which does nothing while somebody holds it.
    if (s.running == me) {
        s.running = nullptr;
    }
    dispatch(s);
    // Waiting with the mutex held would keep every other thread out of the scheduler, including
    // the one that has to wake this one.
    lock.unlock();
    me->wake.acquire();
    lock.lock();
    check_stop(s);
}

void preempt_if_higher(Scheduler& s, std::unique_lock<std::mutex>& lock) {
    UltraThreadContext* me = t_self;
    if (me == nullptr || s.running != me) {
        dispatch(s);
        return;
    }
    // Another host thread's post can ready a higher thread while the token
    // is on its way back here, so look again after each switch.
    while (!s.ready.empty() && s.ready.front()->priority > me->priority) {
        // The caller goes behind its equals: at priority 10 with 20 and 10 ready, the list becomes
        // 20, 10, caller, so the other 10 also gets its turn before the caller resumes.
        make_ready(s, me);
        switch_away(s, lock, me);
    }
}

void wait_on(Scheduler& s, std::unique_lock<std::mutex>& lock, WaitList& list, const char* what,
             void (*publish)(Scheduler&, uint32_t), uint32_t queue) {
    UltraThreadContext* me = t_self;
    if (me == nullptr) {
        std::fprintf(stderr, "[velmoor] %s would block on a host thread that is not a game thread\n", what);
        VELMOOR_QUICK_EXIT(1);
    }
    // The mutex stays held from here until switch_away releases it, so no waker can see the thread
    // half registered.
    write_thread_state(s, me, OS_STATE_WAITING);
    insert_by_priority(list, me);
    publish(s, queue);
    try {
        switch_away(s, lock, me);
    } catch (const thread_terminated&) {
        // A normal wake-up goes through wake_first, which has already taken the thread off the
        // list. Shutdown only releases the semaphore, so the entry must be removed here before the
        // context goes away.
        remove_from(list, me);
        throw;
    }
}

// Only readies the thread. The token moves when the caller goes on to dispatch or
// preempt_if_higher.
bool wake_first(Scheduler& s, WaitList& list) {
    if (list.empty()) {
        return false;
    }
    UltraThreadContext* t = list.front();
    list.erase(list.begin());
    make_ready(s, t);
    return true;
}

} // namespace velmoor::sched

namespace velmoor::threads {

using namespace velmoor::sched;

namespace {

std::atomic<TranslatedFunc* (*)(int32_t)> g_lookup{nullptr};
std::atomic<void (*)(uint8_t*, uint32_t)> g_start_hook{nullptr};
// Read without a lock by each new host thread, so it must be set before threads are created.
callbacks_t g_callbacks;

// Joins the host threads of console threads whose entry returned, so that a
// long session does not pile up finished threads.
struct Cleaner {
    std::mutex mutex;
    std::condition_variable cv;
    std::deque<std::thread> finished;
    bool quit = false;
    std::thread worker;

    void start() {
        quit = false;
        worker = velmoor::start_host_thread([this] { run(); });
    }
    void run() {
        std::unique_lock lock(mutex);
        for (;;) {
            cv.wait(lock, [&] { return quit || !finished.empty(); });
            // Reached empty only after quit, so handles added before the stop are still joined.
            if (finished.empty()) {
                return;
            }
            std::thread t = std::move(finished.front());
            finished.pop_front();
            // The join can take a while. finish() calls add() with the scheduler mutex held, so
            // keeping this lock during the join could stall the whole scheduler.
            lock.unlock();
            t.join();
            lock.lock();
        }
    }
    void add(std::thread t) {
        std::lock_guard lock(mutex);
        finished.push_back(std::move(t));
        cv.notify_one();
    }
    void stop() {
        {
            std::lock_guard lock(mutex);
            quit = true;
            cv.notify_one();
        }
        if (worker.joinable()) {
            worker.join();
        }
    }
};

Cleaner& cleaner() {
    static auto* c = new Cleaner;
    return *c;
}

void name_host_thread(uint32_t id, uint32_t entry) {
    std::string name;
    if (g_callbacks.get_game_thread_name != nullptr) {
        name = g_callbacks.get_game_thread_name(id, entry);
    }
    if (name.empty()) {
        name = "game T" + std::to_string(id);
    }
    // Linux limits thread names to 15 characters plus the terminator and rejects longer ones
    // instead of cutting them.
    if (name.size() > 15) {
        name.resize(15);
    }
    pthread_setname_np(pthread_self(), name.c_str());
}

// The last act of a game thread: leave every list, pass the token on.
void finish(Scheduler& s, UltraThreadContext* t) {
    std::unique_lock lock(s.mutex);
    remove_from(s.ready, t);
    for (auto* lists : {&s.receivers, &s.senders}) {
        for (auto& [queue, list] : *lists) {
            remove_from(list, t);
        }
    }
    write_thread_state(s, t, OS_STATE_STOPPED);
    t->finished = true;
    // A thread woken by shutdown before it was ever dispatched does not hold the token and must
    // not clear it for the real holder.
    if (s.running == t) {
        s.running = nullptr;
        dispatch(s);
    }
    // A thread cannot join itself, so its handle goes to the cleaner. Adopted threads have no
    // handle and skip this.
    if (t->host.joinable()) {
        cleaner().add(std::move(t->host));
    }
    s.live--;
    s.live_changed.notify_all();
}

void thread_main(Scheduler& s, UltraThreadContext* t) {
    t_self = t;
    name_host_thread(t->id, t->entry);
    // A created thread stays here until it is started and dispatched. Shutdown releases the same
    // semaphore, which is why check_stop comes before anything else is run.
    t->wake.acquire();
    try {
        check_stop(s);
        if (auto hook = g_start_hook.load()) {
            hook(s.rdram, t->id);
        }
        auto lookup = g_lookup.load();
        if (lookup == nullptr) {
            std::fprintf(stderr, "[velmoor] no function lookup installed for thread %u\n", t->id);
            VELMOOR_QUICK_EXIT(1);
        }
        TranslatedFunc* entry = lookup(static_cast<int32_t>(t->entry));
        zarnet_init_context(&t->regs);
        t->regs.r4 = zarnet_sext32(t->arg);
        // By the MIPS calling convention r4 carries the first argument and r29 is the stack
        // pointer.
        t->regs.r29 = zarnet_sext32(t->stack_top);
        entry(s.rdram, &t->regs);
    } catch (const thread_terminated&) {
    }
    // An entry function that returns ends its console thread, as the
    // console's thread clean-up does.
    finish(s, t);
    t_self = nullptr;
}

void pause_self_wait(uint8_t*) { idle_forever(); }

UltraThreadContext* find_thread(Scheduler& s, uint32_t record) {
    auto it = s.by_record.find(record);
    return it == s.by_record.end() ? nullptr : it->second.get();
}

} // namespace

void set_callbacks(const callbacks_t& callbacks) { g_callbacks = callbacks; }
void set_function_lookup(TranslatedFunc* (*lookup)(int32_t)) { g_lookup.store(lookup); }
void set_thread_start_hook(void (*hook)(uint8_t*, uint32_t)) { g_start_hook.store(hook); }

// Call only when no game thread of an earlier session remains: clearing by_record destroys the
// contexts, and destroying a joinable std::thread ends the process.
void init(uint8_t* rdram) {
    Scheduler& s = scheduler();
    {
        std::lock_guard lock(s.mutex);
        s.rdram = rdram;
        s.running = nullptr;
        s.ready.clear();
        s.by_record.clear();
        s.adopted.clear();
        s.receivers.clear();
        s.senders.clear();
        s.live = 0;
        s.stopping.store(false);
    }
    events::reset_events();
    hooks::set_pause_self_wait(pause_self_wait);
    cleaner().start();
}

void request_stop() {
    Scheduler& s = scheduler();
    std::lock_guard lock(s.mutex);
    // Only the first request releases the semaphores; repeated calls change nothing.
    if (s.stopping.exchange(true)) {
        return;
    }
    // This includes threads that were created but never started, since they also count as live.
    // The running thread is not waiting; it notices the stop at its next check_stop.
    for (auto& [record, t] : s.by_record) {
        if (!t->finished) {
            t->wake.release();
        }
    }
    for (auto& t : s.adopted) {
        t->wake.release();
    }
}

bool park_all(int timeout_ms) {
    request_stop();
    Scheduler& s = scheduler();
    bool all_parked;
    {
        std::unique_lock lock(s.mutex);
        // finish() lowers `live` and notifies under this same mutex, so the last exit cannot be
        // missed.
        all_parked = s.live_changed.wait_for(lock, std::chrono::milliseconds(timeout_ms), [&] { return s.live == 0; });
        if (!all_parked) {
            std::fprintf(stderr, "[velmoor] %d game thread(s) did not park within %d ms\n", s.live, timeout_ms);
            // Destroying a joinable std::thread would end the process, so the stuck threads are
            // detached before their entries are dropped.
            for (auto& [record, t] : s.by_record) {
                if (t->host.joinable()) {
                    t->host.detach();
                }
            }
            // Their contexts stay allocated: those threads may still use them.
            for (auto& [record, t] : s.by_record) {
                (void)t.release();
            }
            s.by_record.clear();
            for (auto& t : s.adopted) {
                (void)t.release();
            }
            s.adopted.clear();
        }
    }
    // Joins the created threads that have finished, so their host threads are gone before the
    // contexts are freed below.
    cleaner().stop();
    if (all_parked) {
        std::lock_guard lock(s.mutex);
        s.by_record.clear();
        s.adopted.clear();
        s.ready.clear();
        s.receivers.clear();
        s.senders.clear();
        s.running = nullptr;
        s.rdram = nullptr; // guest memory may be unmapped now: refuse later posts
    }
    return all_parked;
}

bool stop_requested() { return scheduler().stopping.load(); }

int live_thread_count() {
    Scheduler& s = scheduler();
    std::lock_guard lock(s.mutex);
    return s.live;
}

namespace {
void leave_adopted(Scheduler& s, UltraThreadContext* t) {
    // finish() locks the scheduler mutex itself, so it must return before the lock below is taken.
    finish(s, t);
    t_self = nullptr;
    std::lock_guard lock(s.mutex);
    auto it = std::find_if(s.adopted.begin(), s.adopted.end(), [&](auto& p) { return p.get() == t; });
    // park_all may already have cleared the list, because finish() has brought `live` down by
    // then.
    if (it != s.adopted.end()) {
        s.adopted.erase(it);
    }
}
} // namespace

GameThreadScope::GameThreadScope(int32_t priority, uint32_t id) {
    Scheduler& s = scheduler();
    UltraThreadContext* t;
    {
        std::lock_guard lock(s.mutex);
        if (s.stopping.load()) {
            throw thread_terminated{};
        }
        auto owned = std::make_unique<UltraThreadContext>();
        t = owned.get();
        t->id = id;
        t->priority = priority;
        t->started = true;
        s.adopted.push_back(std::move(owned));
        s.live++;
        t_self = t;
        make_ready(s, t);
        // If the token is idle, this can pick the thread just added; its permit then waits for the
        // acquire below.
        dispatch(s);
    }
    t->wake.acquire(); // released by whoever hands this thread the token
    if (s.stopping.load()) {
        // A constructor that throws gets no destructor call, so the registration has to be undone
        // here.
        leave_adopted(s, t);
        throw thread_terminated{};
    }
}

GameThreadScope::~GameThreadScope() {
    if (t_self != nullptr) {
        leave_adopted(scheduler(), t_self);
    }
}

// A host thread that is not a game thread sleeps once and returns, leaving the repetition to its
// caller. A game thread never returns normally: it gives up the token while on no list, so
// dispatch cannot choose it, and shutdown makes switch_away throw.
void idle_forever() {
    Scheduler& s = scheduler();
    UltraThreadContext* me = t_self;
    if (me == nullptr) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        return;
    }
    std::unique_lock lock(s.mutex);
    check_stop(s);
    write_thread_state(s, me, OS_STATE_WAITING);
    for (;;) {
        switch_away(s, lock, me); // only shutdown wakes an idle thread
    }
}

int32_t current_thread_id() { return t_self != nullptr ? static_cast<int32_t>(t_self->id) : -1; }

} // namespace velmoor::threads

// ---- console entry points ----------------------------------------------------

using namespace velmoor::sched;

extern "C" void osInitialize_zarnet(uint8_t*, zarnet_context*) {}

extern "C" void osCreateThread_zarnet(uint8_t* rdram, zarnet_context* ctx) {
    uint32_t record = static_cast<uint32_t>(ctx->r4);
    uint32_t id = static_cast<uint32_t>(ctx->r5);
    uint32_t entry = static_cast<uint32_t>(ctx->r6);
    uint32_t arg = static_cast<uint32_t>(ctx->r7);
    // The fifth and sixth arguments sit in the caller's argument area at
    // sp+16 and sp+20.
    const uint32_t stack_args = static_cast<uint32_t>(ctx->r29) + 16;

    Scheduler& s = scheduler();
    std::unique_lock lock(s.mutex);
    check_stop(s);
    if (!velmoor::guest_range_valid(record, THREAD_RECORD_SIZE)) {
        std::fprintf(stderr, "[velmoor] osCreateThread: thread record 0x%08X is outside guest memory; ignored\n", record);
        return;
    }
    // Eight bytes cover both words: the stack top at sp+16 and the priority at sp+20.
    if (!velmoor::guest_range_valid(stack_args, 8)) {
        std::fprintf(stderr,
                     "[velmoor] osCreateThread: the stack arguments at 0x%08X (sp + 16) are outside guest memory; "
                     "ignored\n",
                     stack_args);
        return;
    }
    uint32_t stack_top = zarnet_mem::read_u32(rdram, zarnet_sext32(stack_args));
    int32_t priority = zarnet_mem::read_s32(rdram, zarnet_sext32(stack_args + 4));
    if (s.stopping.load()) {
        return;
    }
    if (UltraThreadContext* old = velmoor::threads::find_thread(s, record)) {
        if (!old->finished) {
            std::fprintf(stderr, "[velmoor] osCreateThread: record 0x%08X already holds a live thread; ignored\n", record);
            return;
        }
        // A finished thread's record may be reused. finish() sets `finished` and moves the host
        // handle out under one lock, so the old context holds no joinable thread here.
        s.by_record.erase(record);
    }
    auto owned = std::make_unique<UltraThreadContext>();
    UltraThreadContext* t = owned.get();
    t->record = record;
    t->id = id;
    t->entry = entry;
    t->arg = arg;
    t->stack_top = stack_top;
    t->priority = priority;
    zarnet_mem::write_u32(rdram, zarnet_sext32(record + THREAD_PRIORITY_OFFSET), static_cast<uint32_t>(priority));
    zarnet_mem::write_u32(rdram, zarnet_sext32(record + THREAD_ID_OFFSET), id);
    write_thread_state(s, t, OS_STATE_STOPPED);
    s.by_record[record] = std::move(owned);
    // Counted before the thread is started, so park_all also waits for threads the game never
    // started.
    s.live++;
    t->host = velmoor::start_host_thread([&s, t] { velmoor::threads::thread_main(s, t); });
}

extern "C" void osStartThread_zarnet(uint8_t* rdram, zarnet_context* ctx) {
    uint32_t record = static_cast<uint32_t>(ctx->r4);
    Scheduler& s = scheduler();
    std::unique_lock lock(s.mutex);
    check_stop(s);
    UltraThreadContext* t = velmoor::threads::find_thread(s, record);
    if (t == nullptr) {
        std::fprintf(stderr, "[velmoor] osStartThread: no thread was created at 0x%08X; ignored\n", record);
        return;
    }
    if (t->started || t->finished) {
        return;
    }
    t->started = true;
    make_ready(s, t);
    // A caller of priority 10 that starts a thread of priority 12 yields at once; a new thread of
    // priority 10 has to wait its turn.
    preempt_if_higher(s, lock);
}

extern "C" void osSetThreadPri_zarnet(uint8_t* rdram, zarnet_context* ctx) {
    uint32_t record = static_cast<uint32_t>(ctx->r4);
    int32_t priority = static_cast<int32_t>(ctx->r5);
    Scheduler& s = scheduler();
    std::unique_lock lock(s.mutex);
    check_stop(s);
    // Record 0 means the calling thread. On a host thread that is not a game thread this gives
    // null, which is reported below.
    UltraThreadContext* t = record == 0 ? self() : velmoor::threads::find_thread(s, record);
    if (t == nullptr) {
        std::fprintf(stderr, "[velmoor] osSetThreadPri: no thread at 0x%08X; ignored\n", record);
        return;
    }
    t->priority = priority;
    if (t->record != 0) {
        zarnet_mem::write_u32(rdram, zarnet_sext32(t->record + THREAD_PRIORITY_OFFSET), static_cast<uint32_t>(priority));
    }
    // The ready list is sorted only on insertion, so a ready thread has to be put in again, behind
    // those that already have its new priority.
    if (t->state == OS_STATE_RUNNABLE) {
        remove_from(s.ready, t);
        insert_by_priority(s.ready, t);
    }
    // Lowering one's own priority can cost the token: going from 10 to 5 with an 8 ready makes the
    // caller yield here.
    preempt_if_higher(s, lock);
}
