// The video interface: VI state, the register words, the retrace message and
// the VI thread. See velmoor/vi.hpp.
#include "velmoor/vi.hpp"

#include <cstdio>
#include <cstring>

#include "velmoor/guest_memory.hpp"
#include "velmoor/host_thread.hpp"
#include "velmoor/message_queues.hpp"
#include "velmoor/os_entry_points.hpp"
#include "velmoor/renderer.hpp"

namespace velmoor {

namespace {

// The console's 80-byte VI mode record: a type byte, the common registers,
// then two field register sets.
struct ViMode {
    // The order of these words is the record's own order, because read_mode copies the record over
    // the struct in one block. Moving or adding a member would shift every value after it.
    uint32_t ctrl, width, burst, v_sync, h_sync, leap, h_start, x_scale, v_current;
    struct Field {
        uint32_t origin, y_scale, v_start, v_burst, v_intr;
    } fields[2];
};
// One word for the type byte and its padding plus 19 register words: 4 + 19 * 4 = 80.
constexpr uint32_t VI_MODE_RECORD_SIZE = 80;

// Does no range check of its own: the caller must have checked all VI_MODE_RECORD_SIZE bytes at
// addr.
ViMode read_mode(uint8_t* rdram, uint32_t addr) {
    ViMode m{};
    uint32_t words[19];
    for (uint32_t i = 0; i < 19; i++) {
        // The extra 4 skips the word with the type byte. The last read, i = 18, is at addr + 76
        // and ends exactly at the record's 80 bytes.
        words[i] = zarnet_mem::read_u32(rdram, zarnet_sext32(addr + 4 + 4 * i));
    }
    static_assert(sizeof(ViMode) == sizeof(words));
    std::memcpy(&m, words, sizeof m);
    return m;
}

// Control-word bits that the special features switch.
constexpr uint32_t VI_CTRL_GAMMA_DITHER_ON = 0x0004;
constexpr uint32_t VI_CTRL_GAMMA_ON = 0x0008;
constexpr uint32_t VI_CTRL_DIVOT_ON = 0x0010;
constexpr uint32_t VI_CTRL_SERRATE_ON = 0x0040;
constexpr uint32_t VI_CTRL_ANTIALIAS_MASK = 0x0300;
constexpr uint32_t VI_CTRL_DITHER_FILTER_ON = 0x10000;

// Feature bits of osViSetSpecialFeatures.
constexpr uint32_t OS_VI_GAMMA_ON = 0x01;
constexpr uint32_t OS_VI_GAMMA_OFF = 0x02;
constexpr uint32_t OS_VI_GAMMA_DITHER_ON = 0x04;
constexpr uint32_t OS_VI_GAMMA_DITHER_OFF = 0x08;
constexpr uint32_t OS_VI_DIVOT_ON = 0x10;
constexpr uint32_t OS_VI_DIVOT_OFF = 0x20;
constexpr uint32_t OS_VI_DITHER_FILTER_ON = 0x40;
constexpr uint32_t OS_VI_DITHER_FILTER_OFF = 0x80;

struct ViState {
    ViMode mode{};
    bool has_mode = false;
    uint32_t control = 0;
    uint32_t framebuffer = 0;
    bool black = false;
};

// A queue of 0 means nothing is registered. ticks counts the retraces since the last message and
// count is how many make up one message.
struct RetraceEvent {
    uint32_t queue = 0;
    uint32_t msg = 0;
    uint32_t count = 1;
    uint32_t ticks = 0;
};

// Guarded by the events mutex: the two VI states and the retrace
// registration.
std::mutex g_events_mutex;
// The entry points write only g_next; tick() copies it here. All changes made between two ticks
// therefore take effect together at the next one.
ViState g_current;
ViState g_next;
RetraceEvent g_retrace;

// Read by the renderer on its own threads through pointers to the words, so
// each word is stored, and must be loaded, atomically (relaxed: a screen
// update gets its own copy of a tick's registers).
ViRegisters g_vi_regs{};
renderer::RcpRegisters g_rcp_regs;
std::atomic<uint64_t> g_ticks{0};
std::atomic<double> g_speed{1.0};
std::atomic<void (*)(const ViRegisters&)> g_screen_update{nullptr};
std::atomic<void (*)()> g_vi_callback{nullptr};

// Pure function of its arguments, but s is one of the shared states, so the caller holds the
// events mutex.
ViRegisters build_registers(const ViState& s, uint64_t tick) {
    ViRegisters r{};
    if (!s.has_mode) {
        return r; // pixel type 0: blank
    }
    // A serrated (interlaced) mode alternates the two field sets by tick: tick 6 uses fields[0],
    // tick 7 uses fields[1]. Other modes stay on fields[0].
    int field = (s.control & VI_CTRL_SERRATE_ON) ? static_cast<int>(tick & 1) : 0;
    const ViMode::Field& f = s.mode.fields[field];
    r[VI_STATUS] = s.control;
    // The mask turns a KSEG0 or KSEG1 address into a physical one before the field's offset is
    // added: 0x80200000 with an origin of 0x280 gives 0x00200280.
    r[VI_ORIGIN] = (s.framebuffer & 0x1FFFFFFF) + f.origin;
    r[VI_WIDTH] = s.mode.width;
    r[VI_V_INTR] = f.v_intr;
    r[VI_V_CURRENT] = static_cast<uint32_t>(field);
    r[VI_BURST] = s.mode.burst;
    r[VI_V_SYNC] = s.mode.v_sync;
    r[VI_H_SYNC] = s.mode.h_sync;
    r[VI_LEAP] = s.mode.leap;
    // Black only zeroes the horizontal start. The mode and framebuffer are kept, so the picture
    // returns on the first tick after black is cleared.
    r[VI_H_START] = s.black ? 0 : s.mode.h_start;
    r[VI_V_START] = f.v_start;
    r[VI_V_BURST] = f.v_burst;
    r[VI_X_SCALE] = s.mode.x_scale;
    r[VI_Y_SCALE] = f.y_scale;
    return r;
}

// Results go back sign-extended, as a 32-bit load leaves them in a 64-bit register: 0x80200000
// becomes 0xFFFFFFFF80200000.
void set_v0(zarnet_context* ctx, uint32_t v) { ctx->r2 = zarnet_sext32(v); }

void publish_registers(const ViRegisters& regs) {
    for (size_t i = 0; i < regs.size(); ++i) __atomic_store_n(&g_vi_regs[i], regs[i], __ATOMIC_RELAXED);
}

} // namespace

namespace events {
void set_callbacks(const callbacks_t& callbacks) { g_vi_callback.store(callbacks.vi_callback); }
} // namespace events

namespace renderer {
const uint32_t* get_vi_regs() { return g_vi_regs.data(); }
RcpRegisters* get_rcp_regs() { return &g_rcp_regs; }
} // namespace renderer

namespace vi {

// The speed multiplier, the screen update handler and the VI callback survive a reset; the retrace
// registration does not, so no message is posted until osViSetEvent is called again.
void reset() {
    std::lock_guard lock(g_events_mutex);
    g_current = {};
    g_next = {};
    g_retrace = {};
    publish_registers({});
    g_ticks.store(0);
}

// One retrace. State is latched and published under the lock, and everything that calls out of
// this code comes after it is released, so a handler may call the entry points without deadlocking
// on g_events_mutex.
void tick() {
    uint64_t n = g_ticks.load();
    RetraceEvent post{};
    ViRegisters regs;
    {
        std::lock_guard lock(g_events_mutex);
        // A copy, so g_next keeps its values and a setting lasts until it is changed.
        g_current = g_next;
        regs = build_registers(g_current, n);
        publish_registers(regs);
        // The count advances only while a queue is registered. With count 2 the first tick leaves
        // ticks at 1 and the second posts and starts again from 0.
        if (g_retrace.queue != 0 && ++g_retrace.ticks >= g_retrace.count) {
            g_retrace.ticks = 0;
            post = g_retrace;
        }
    }
    // Stored before the message goes out, so a thread woken by it already sees this tick in
    // tick_count().
    g_ticks.store(n + 1);
    if (post.queue != 0) {
        post_external_message(post.queue, post.msg);
    }
    events::post_event(events::EVENT_AI);
    // Loaded once into a local, so the pointer tested is the pointer called even if another thread
    // replaces the handler in between.
    if (auto handler = g_screen_update.load()) {
        handler(regs);
    }
    if (auto callback = g_vi_callback.load()) {
        callback();
    }
}

void set_screen_update_handler(void (*handler)(const ViRegisters&)) { g_screen_update.store(handler); }

uint64_t tick_count() { return g_ticks.load(); }

bool set_speed_multiplier(double multiplier) {
    // Written as a negated range so that NaN, which fails every comparison, is refused too. Zero
    // would make the period in ViThread::run infinite.
    if (!(multiplier > 0.0 && multiplier <= 1000.0)) {
        std::fprintf(stderr, "[velmoor] VI speed multiplier %g refused (allowed: above 0, at most 1000)\n", multiplier);
        return false;
    }
    g_speed.store(multiplier);
    return true;
}

double speed_multiplier() { return g_speed.load(); }

// The thread may enter run() before this constructor returns, so the members run() uses have to be
// declared before thread_.
ViThread::ViThread() : thread_(start_host_thread([this] { run(); })) {}

ViThread::~ViThread() {
    {
        // Setting the flag under the mutex keeps the wake-up from falling between the waiter's
        // test of stop_ and its going to sleep.
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

// Ticks on absolute deadlines (start + n periods), so sleeping late never
// accumulates into drift; a change of the multiplier restarts the count.
void ViThread::run() {
    using clock = std::chrono::steady_clock;
    auto base = clock::now();
    double speed = speed_multiplier();
    uint64_t n = 0;
    std::unique_lock lock(mutex_);
    while (!stop_) {
        // Looked at once per round, so a new multiplier takes effect only after the wait in
        // progress ends. At 0.01 that wait can be about 1.67 seconds.
        double now_speed = speed_multiplier();
        if (now_speed != speed) {
            speed = now_speed;
            base = clock::now();
            n = 0;
        }
        auto period = std::chrono::duration<double>(1.0 / (60.0 * speed));
        // At speed 1 the deadlines are about 16.7, 33.3 and 50 ms after base. After a stall the
        // overdue deadlines have already passed, so the missed ticks run back to back until the
        // count catches up.
        auto deadline = base + std::chrono::duration_cast<clock::duration>(period * static_cast<double>(n + 1));
        if (wake_.wait_until(lock, deadline, [&] { return stop_; })) {
            break;
        }
        n++;
        // Released during the tick so that the destructor can set stop_ while handlers run; the
        // loop condition sees it after relocking.
        lock.unlock();
        tick();
        lock.lock();
    }
}

} // namespace vi
} // namespace velmoor

// ---- console entry points ----------------------------------------------------

using namespace velmoor;

extern "C" void osCreateViManager_zarnet(uint8_t*, zarnet_context*) {}

extern "C" void osViSetMode_zarnet(uint8_t* rdram, zarnet_context* ctx) {
    uint32_t addr = static_cast<uint32_t>(ctx->r4);
    if (!guest_range_valid(addr, VI_MODE_RECORD_SIZE)) {
        std::fprintf(stderr, "[velmoor] osViSetMode: mode record 0x%08X is outside guest memory; ignored\n", addr);
        return;
    }
    ViMode mode = read_mode(rdram, addr);
    std::lock_guard lock(g_events_mutex);
    g_next.mode = mode;
    g_next.has_mode = true;
    // A new mode replaces the whole control word, dropping earlier special features. The
    // framebuffer and the black flag are kept.
    g_next.control = mode.ctrl;
}

extern "C" void osViBlack_zarnet(uint8_t*, zarnet_context* ctx) {
    std::lock_guard lock(g_events_mutex);
    // Only the low byte of the argument counts: 0x100 means not black.
    g_next.black = static_cast<uint8_t>(ctx->r4) != 0;
}

// Bits for features that are not named leave them unchanged. If both bits of a pair are given, off
// wins because it is tested second: 0x03 turns gamma off.
extern "C" void osViSetSpecialFeatures_zarnet(uint8_t*, zarnet_context* ctx) {
    uint32_t f = static_cast<uint32_t>(ctx->r4);
    std::lock_guard lock(g_events_mutex);
    uint32_t& c = g_next.control;
    if (f & OS_VI_GAMMA_ON) c |= VI_CTRL_GAMMA_ON;
    if (f & OS_VI_GAMMA_OFF) c &= ~VI_CTRL_GAMMA_ON;
    if (f & OS_VI_GAMMA_DITHER_ON) c |= VI_CTRL_GAMMA_DITHER_ON;
    if (f & OS_VI_GAMMA_DITHER_OFF) c &= ~VI_CTRL_GAMMA_DITHER_ON;
    if (f & OS_VI_DIVOT_ON) c |= VI_CTRL_DIVOT_ON;
    if (f & OS_VI_DIVOT_OFF) c &= ~VI_CTRL_DIVOT_ON;
    // The dither filter and the antialias bits are switched against each other. With a mode ctrl
    // of 0x0200, on gives 0x10000 and off brings back 0x0200.
    if (f & OS_VI_DITHER_FILTER_ON) {
        c |= VI_CTRL_DITHER_FILTER_ON;
        c &= ~VI_CTRL_ANTIALIAS_MASK;
    }
    if (f & OS_VI_DITHER_FILTER_OFF) {
        c &= ~VI_CTRL_DITHER_FILTER_ON;
        c |= g_next.mode.ctrl & VI_CTRL_ANTIALIAS_MASK;
    }
}

extern "C" void osViSetYScale_zarnet(uint8_t*, zarnet_context*) {}

// There is one registration, so a second call replaces the first, and a queue of 0 stops the
// messages. Clearing ticks puts the first message a full count of retraces away.
extern "C" void osViSetEvent_zarnet(uint8_t*, zarnet_context* ctx) {
    uint32_t count = static_cast<uint32_t>(ctx->r6);
    std::lock_guard lock(g_events_mutex);
    g_retrace.queue = static_cast<uint32_t>(ctx->r4);
    g_retrace.msg = static_cast<uint32_t>(ctx->r5);
    g_retrace.count = count == 0 ? 1 : count;
    g_retrace.ticks = 0;
}

extern "C" void osViSwapBuffer_zarnet(uint8_t*, zarnet_context* ctx) {
    std::lock_guard lock(g_events_mutex);
    g_next.framebuffer = static_cast<uint32_t>(ctx->r4);
}

extern "C" void osViGetCurrentFramebuffer_zarnet(uint8_t*, zarnet_context* ctx) {
    std::lock_guard lock(g_events_mutex);
    // After osViSwapBuffer this still returns the old buffer until the next tick, while
    // osViGetNextFramebuffer returns the new one at once.
    set_v0(ctx, g_current.framebuffer);
}

extern "C" void osViGetNextFramebuffer_zarnet(uint8_t*, zarnet_context* ctx) {
    std::lock_guard lock(g_events_mutex);
    set_v0(ctx, g_next.framebuffer);
}
