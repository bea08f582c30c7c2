// Console message queues over the guest OSMesgQueue record, external
// messages from host threads, and event registration.
//
// The record (24 bytes, console layout): +0 first waiting receiver, +4 first
// waiting sender (guest thread records, 0 when none), +8 valid count, +12
// first slot, +16 capacity, +20 message array. A capacity <= 0 makes a queue
// that never holds a message, as on the console (the "full" test is
// count >= capacity): non-blocking sends fail, blocking ones wait for ever.
#include <cstdio>

#include "scheduler.hpp"
#include "velmoor/guest_memory.hpp"
#include "velmoor/message_queues.hpp"
#include "velmoor/os_entry_points.hpp"

using namespace velmoor::sched;

namespace {

constexpr uint32_t MQ_RECEIVERS = 0x00;
constexpr uint32_t MQ_SENDERS = 0x04;
constexpr uint32_t MQ_VALID_COUNT = 0x08;
constexpr uint32_t MQ_FIRST = 0x0C;
constexpr uint32_t MQ_CAPACITY = 0x10;
constexpr uint32_t MQ_ARRAY = 0x14;
constexpr uint32_t MQ_RECORD_SIZE = 0x18;

// Guest view of one queue record; every access goes through the scheduler's
// guest memory pointer and happens under its lock.
struct QueueRecord {
    uint8_t* rdram;
    uint32_t addr;

    gpr field(uint32_t offset) const { return zarnet_sext32(addr + offset); }
    int32_t valid_count() const { return zarnet_mem::read_s32(rdram, field(MQ_VALID_COUNT)); }
    int32_t first() const { return zarnet_mem::read_s32(rdram, field(MQ_FIRST)); }
    int32_t capacity() const { return zarnet_mem::read_s32(rdram, field(MQ_CAPACITY)); }
    uint32_t array() const { return zarnet_mem::read_u32(rdram, field(MQ_ARRAY)); }
    void set_valid_count(int32_t v) { zarnet_mem::write_u32(rdram, field(MQ_VALID_COUNT), static_cast<uint32_t>(v)); }
    void set_first(int32_t v) { zarnet_mem::write_u32(rdram, field(MQ_FIRST), static_cast<uint32_t>(v)); }

    bool full() const { return valid_count() >= capacity(); }
    // A record the game corrupted into count > 0 with no slots reads as empty.
    bool empty() const { return valid_count() <= 0 || capacity() <= 0; }

    // Guest address of slot `index` (taken modulo the capacity, so a record
    // the game corrupted still lands inside its own array), or 0 when that
    // slot lies outside guest memory.
    uint32_t slot_address(int64_t index) const {
        int64_t cap = capacity();
        uint32_t slot = static_cast<uint32_t>(((index % cap) + cap) % cap);
        uint32_t a = array() + slot * 4;
        return velmoor::guest_range_valid(a, 4) ? a : 0;
    }
};

bool record_valid(uint32_t queue) { return velmoor::guest_range_valid(queue, MQ_RECORD_SIZE); }

// Keeps the record's two waiting-thread words current.
void publish_waiters(Scheduler& s, uint32_t queue) {
    auto first_record = [](const WaitList& list) { return list.empty() ? 0u : list.front()->record; };
    auto r = s.receivers.find(queue);
    auto w = s.senders.find(queue);
    zarnet_mem::write_u32(s.rdram, zarnet_sext32(queue + MQ_RECEIVERS), r == s.receivers.end() ? 0 : first_record(r->second));
    zarnet_mem::write_u32(s.rdram, zarnet_sext32(queue + MQ_SENDERS), w == s.senders.end() ? 0 : first_record(w->second));
}

// Appends `msg` to a queue known not to be full. False when the slot lies
// outside guest memory.
bool enqueue(Scheduler& s, QueueRecord q, uint32_t msg) {
    uint32_t slot = q.slot_address(static_cast<int64_t>(q.first()) + q.valid_count());
    if (slot == 0) {
        std::fprintf(stderr, "[velmoor] message queue 0x%08X: array 0x%08X lies outside guest memory; message dropped\n",
                     q.addr, q.array());
        return false;
    }
    zarnet_mem::write_u32(s.rdram, zarnet_sext32(slot), msg);
    q.set_valid_count(q.valid_count() + 1);
    if (wake_first(s, s.receivers[q.addr])) {
        publish_waiters(s, q.addr);
    }
    return true;
}

void set_v0(zarnet_context* ctx, int32_t v) { ctx->r2 = static_cast<gpr>(static_cast<int64_t>(v)); }

struct EventRegistration {
    uint32_t queue = 0;
    uint32_t msg = 0;
};

std::mutex g_events_mutex;
EventRegistration g_events[16];

bool event_accepted(int32_t event) {
    using namespace velmoor::events;
    return event == EVENT_SP || event == EVENT_SI || event == EVENT_AI || event == EVENT_DP;
}

} // namespace

namespace velmoor {

bool post_external_message(uint64_t queue_value, uint32_t msg) {
    uint32_t queue = static_cast<uint32_t>(queue_value);
    Scheduler& s = scheduler();
    std::unique_lock lock(s.mutex);
    if (s.rdram == nullptr) {
        return false; // no game is running
    }
    if (!record_valid(queue)) {
        std::fprintf(stderr, "[velmoor] message for queue 0x%08X outside guest memory dropped\n", queue);
        return false;
    }
    QueueRecord q{s.rdram, queue};
    if (q.capacity() <= 0) {
        std::fprintf(stderr, "[velmoor] message for queue 0x%08X, which holds no slot, dropped\n", queue);
        return false;
    }
    if (q.full() || !enqueue(s, q, msg)) {
        return false;
    }
    dispatch(s); // wakes a receiver at once when no game thread runs
    return true;
}

namespace events {

bool post_event(int32_t event) {
    EventRegistration reg;
    {
        std::lock_guard lock(g_events_mutex);
        if (!event_accepted(event)) {
            return false;
        }
        reg = g_events[event];
    }
    if (reg.queue == 0) {
        return false;
    }
    return post_external_message(reg.queue, reg.msg);
}

void reset_events() {
    std::lock_guard lock(g_events_mutex);
    for (auto& e : g_events) {
        e = {};
    }
}

} // namespace events
} // namespace velmoor

// ---- console entry points ----------------------------------------------------

extern "C" void osCreateMesgQueue_zarnet(uint8_t* rdram, zarnet_context* ctx) {
    uint32_t queue = static_cast<uint32_t>(ctx->r4);
    uint32_t array = static_cast<uint32_t>(ctx->r5);
    int32_t capacity = static_cast<int32_t>(ctx->r6);
    if (!record_valid(queue)) {
        std::fprintf(stderr, "[velmoor] osCreateMesgQueue: record 0x%08X is outside guest memory; ignored\n", queue);
        return;
    }
    if (capacity <= 0) {
        std::fprintf(stderr, "[velmoor] osCreateMesgQueue: queue 0x%08X has capacity %d and can hold no message\n", queue,
                     capacity);
    }
    Scheduler& s = scheduler();
    std::lock_guard lock(s.mutex);
    s.receivers.erase(queue);
    s.senders.erase(queue);
    zarnet_mem::write_u32(rdram, zarnet_sext32(queue + MQ_RECEIVERS), 0);
    zarnet_mem::write_u32(rdram, zarnet_sext32(queue + MQ_SENDERS), 0);
    zarnet_mem::write_u32(rdram, zarnet_sext32(queue + MQ_VALID_COUNT), 0);
    zarnet_mem::write_u32(rdram, zarnet_sext32(queue + MQ_FIRST), 0);
    zarnet_mem::write_u32(rdram, zarnet_sext32(queue + MQ_CAPACITY), static_cast<uint32_t>(capacity));
    zarnet_mem::write_u32(rdram, zarnet_sext32(queue + MQ_ARRAY), array);
}

extern "C" void osSendMesg_zarnet(uint8_t* rdram, zarnet_context* ctx) {
    uint32_t queue = static_cast<uint32_t>(ctx->r4);
    uint32_t msg = static_cast<uint32_t>(ctx->r5);
    bool block = static_cast<int32_t>(ctx->r6) != 0;
    Scheduler& s = scheduler();
    std::unique_lock lock(s.mutex);
    check_stop(s);
    if (!record_valid(queue)) {
        std::fprintf(stderr, "[velmoor] osSendMesg: queue 0x%08X is outside guest memory\n", queue);
        set_v0(ctx, -1);
        return;
    }
    QueueRecord q{rdram, queue};
    while (q.full()) {
        if (!block) {
            set_v0(ctx, -1);
            return;
        }
        WaitList& waiting = s.senders[queue];
        wait_on(s, lock, waiting, "osSendMesg_zarnet", publish_waiters, queue);
    }
    if (!enqueue(s, q, msg)) {
        set_v0(ctx, -1);
        return;
    }
    set_v0(ctx, 0);
    preempt_if_higher(s, lock);
}

extern "C" void osRecvMesg_zarnet(uint8_t* rdram, zarnet_context* ctx) {
    uint32_t queue = static_cast<uint32_t>(ctx->r4);
    uint32_t out = static_cast<uint32_t>(ctx->r5);
    bool block = static_cast<int32_t>(ctx->r6) != 0;
    Scheduler& s = scheduler();
    std::unique_lock lock(s.mutex);
    check_stop(s);
    if (!record_valid(queue)) {
        std::fprintf(stderr, "[velmoor] osRecvMesg: queue 0x%08X is outside guest memory\n", queue);
        set_v0(ctx, -1);
        return;
    }
    QueueRecord q{rdram, queue};
    for (;;) {
        // A host thread's post readies a waiting receiver but cannot switch
        // to it, as the console's interrupt would have. Until it has run, the
        // message it was woken for is still queued: a lower thread that
        // looked now would take it and leave the higher one waiting for good.
        preempt_if_higher(s, lock);
        if (!q.empty()) {
            break;
        }
        if (!block) {
            set_v0(ctx, -1);
            return;
        }
        WaitList& waiting = s.receivers[queue];
        wait_on(s, lock, waiting, "osRecvMesg_zarnet", publish_waiters, queue);
    }
    uint32_t slot = q.slot_address(q.first());
    uint32_t msg = slot != 0 ? zarnet_mem::read_u32(rdram, zarnet_sext32(slot)) : 0;
    q.set_first(static_cast<int32_t>((static_cast<int64_t>(q.first()) + 1) % q.capacity()));
    q.set_valid_count(q.valid_count() - 1);
    if (out != 0) {
        if (velmoor::guest_range_valid(out, 4)) {
            zarnet_mem::write_u32(rdram, zarnet_sext32(out), msg);
        } else {
            // Taken all the same: leaving it queued would spin a blocking
            // receiver for ever.
            std::fprintf(stderr, "[velmoor] osRecvMesg: message address 0x%08X is outside guest memory; message dropped\n",
                         out);
        }
    }
    if (wake_first(s, s.senders[queue])) {
        publish_waiters(s, queue);
    }
    set_v0(ctx, 0);
    preempt_if_higher(s, lock);
}

extern "C" void osSetEventMesg_zarnet(uint8_t*, zarnet_context* ctx) {
    int32_t event = static_cast<int32_t>(ctx->r4);
    if (!event_accepted(event)) {
        return;
    }
    std::lock_guard lock(g_events_mutex);
    g_events[event] = {static_cast<uint32_t>(ctx->r5), static_cast<uint32_t>(ctx->r6)};
}
