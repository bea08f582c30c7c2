// The game's copies of console-OS internals: the PI handle list and manager,
// the interrupt mask, thread queues, the event send, timers, the retrace
// manager, the video-interface set-up, and the register-level routines that
// must change nothing here.
#include <deque>

#include "game_test_kit.hpp"

GAME_DECL(8002B2E0);
GAME_DECL(8002B570);
GAME_DECL(8002B740);
GAME_DECL(8002BAD4);
GAME_DECL(8002BB54);
GAME_DECL(8002BBC0);
GAME_DECL(800332B0);
GAME_DECL(800332F0);
GAME_DECL(800333D0);
GAME_DECL(80033500);
GAME_DECL(80033554);
GAME_DECL(80033690);
GAME_DECL(80033710);
GAME_DECL(80033B00);
GAME_DECL(80033C78);
GAME_DECL(80033F60);
GAME_DECL(800371C0);
GAME_DECL(80037AEC);
GAME_DECL(80037CE4);
GAME_DECL(80037D2C);
GAME_DECL(80037ED0);
GAME_DECL(80037F10);
GAME_DECL(80037F60);
GAME_DECL(80038030);
GAME_DECL(80038050);
GAME_DECL(800381C0);
GAME_DECL(800385D0);
GAME_DECL(80038620);
GAME_DECL(80038800);
GAME_DECL(80038910);

namespace {

using namespace game_test;

// Holds the address of the list's sentinel, not that of the first timer.
constexpr uint32_t kTimerList = 0x800486C0;
// Holds the low word of the console count from which the first timer's remaining ticks are
// measured. It goes back to 0 when the interrupt finds the list empty.
constexpr uint32_t kTimerBase = 0x800A35B0;
constexpr uint32_t kSentinel = 0x80310000;
constexpr uint32_t kRunQueue = 0x800486A8;

// Combines two ways of testing: real queue and list records laid out by hand in guest memory, and
// scripted queues that let an endless manager loop run for a fixed number of messages.
class OsCopies : public GameCodeTest {
protected:
    // Scripted queues: each receive takes the next message (any queue) and
    // the routine stops when the script runs out; sends are recorded.
    struct QueueEvent {
        char op; // 'r' receive, 's' send
        uint32_t queue;
        uint32_t msg;
        bool operator==(const QueueEvent&) const = default;
    };
    std::deque<uint32_t> script;
    // One log for all queues, so a test can check how receives and sends on different queues
    // interleave.
    std::vector<QueueEvent> queue_log;
    void script_queues() {
        fake_entry(&osRecvMesg_zarnet, [this](uint8_t* r, zarnet_context* c) {
            // The manager threads loop for ever, so the exception is the way out of them. It is
            // thrown before anything is logged, so the receive that ends the run leaves no entry
            // in queue_log.
            if (script.empty()) throw StopRoutine{};
            const uint32_t m = script.front();
            script.pop_front();
            queue_log.push_back({'r', U32(c->r4), m});
            // A caller that only waits for a wake-up passes a null message pointer, and nothing
            // must be written through it.
            if (U32(c->r5) != 0) zarnet_mem::write_u32(r, c->r5, m);
            c->r2 = 0;
        });
        // The send succeeds without touching the queue's memory, so a test may use bare addresses
        // as queues.
        fake_entry(&osSendMesg_zarnet, [this](uint8_t*, zarnet_context* c) {
            queue_log.push_back({'s', U32(c->r4), U32(c->r5)});
            c->r2 = 0;
        });
    }

    // A timer list around the sentinel, started by the timer service.
    void start_timers() {
        // The sentinel's links are not set here; timer_list relies on the start routine to have
        // set them.
        w32(kTimerList, kSentinel);
        call(func_80033500, {});
    }
    // The 64-bit countdown travels in a2 and a3, high word first, and the 0 fills a1 because the
    // calling convention starts such a pair at an even register. The interval, queue and message
    // follow on the stack. An interval of 0 makes a timer that fires once.
    void arm(uint32_t timer, uint64_t countdown, uint64_t interval = 0, uint32_t queue = 0, uint32_t msg = 0) {
        call(func_800333D0, {timer, 0, uint32_t(countdown >> 32), uint32_t(countdown)},
             {uint32_t(interval >> 32), uint32_t(interval), queue, msg});
    }
    // (timer, remaining) along the list.
    std::vector<std::pair<uint32_t, uint64_t>> timer_list() {
        std::vector<std::pair<uint32_t, uint64_t>> out;
        // The limit of 16 entries ends the walk if a wrong link never leads back to the sentinel.
        for (uint32_t t = w32(kSentinel); t != kSentinel && out.size() < 16; t = w32(t)) {
            // The remaining ticks count from the timer before this one, not from now, so a timer's
            // full delay is the sum of the entries up to it.
            out.push_back({t, (uint64_t(w32(t + 16)) << 32) | w32(t + 20)});
            EXPECT_EQ(w32(w32(t) + 4), t) << "back link";
        }
        return out;
    }
    // Works only after the test has faked 0x80038490, since the values come from the recorded
    // calls. Clear calls first to see just the newest writes.
    std::vector<uint32_t> compare_writes() {
        std::vector<uint32_t> out;
        for (const auto& c : calls_to(0x80038490)) out.push_back(c.a0);
        return out;
    }
};

// ---- PI manager ------------------------------------------------------------------

TEST_F(OsCopies, HandlesArePushedOntoTheListHead) {
    // The first word of a handle links to the next one, so after A and then B are pushed the chain
    // reads B, A, earlier.
    constexpr uint32_t kHead = 0x8004832C, kEarlier = 0x80310100, kA = 0x80310200, kB = 0x80310300;
    w32(kHead, kEarlier);
    EXPECT_EQ(call(func_8002B570, {kA}), 0);
    EXPECT_EQ(call(func_8002B570, {kB}), 0);
    EXPECT_EQ(w32(kHead), kB);
    EXPECT_EQ(w32(kB), kA);
    EXPECT_EQ(w32(kA), kEarlier);
}

TEST_F(OsCopies, TheInterruptMaskKeepsBitsZeroAndTenWhenCleared) {
    constexpr uint32_t kMask = 0x80049990;
    const struct {
        TranslatedFunc* f;
        uint32_t before, bits, after;
    } cases[] = {{func_80037F10, 0xFFFFFFFF, 0x100401, 0xFFEFFFFF},
                 {func_80037F10, 0x00100C01, 0xFFFFFFFF, 0x00000401},
                 {func_80037ED0, 0x00000401, 0x100C01, 0x00100C01},
                 {func_80037ED0, 0x80000000, 0, 0x80000000}};
    // func_80037F10 clears bits and func_80037ED0 sets them. In the first row bits 20, 10 and 0
    // are to be cleared but only bit 20 goes, leaving 0xFFEFFFFF; in the second, clearing
    // everything leaves 0x401.
    for (const auto& c : cases) {
        w32(kMask, c.before);
        call(c.f, {c.bits});
        EXPECT_EQ(w32(kMask), c.after) << std::hex << c.before << " " << c.bits;
    }
}

TEST_F(OsCopies, TheAccessTokenIsCreatedOnFirstUseAndGivenBack) {
    constexpr uint32_t kQueue = 0x800A0718;
    start_console_os();
    call(func_8002BB54, {});
    EXPECT_EQ(w32(0x80048350), 1u);
    EXPECT_EQ(w32(kQueue + 16), 1u) << "one slot";
    EXPECT_EQ(w32(kQueue + 8), 0u) << "token taken";
    // The give-back has to come before the second take, which finds its token in the single slot
    // again: the count goes 0, 1, 0.
    call(func_8002BBC0, {});
    EXPECT_EQ(w32(kQueue + 8), 1u);
    call(func_8002BB54, {});
    EXPECT_EQ(w32(kQueue + 8), 0u);
}

TEST_F(OsCopies, TheManagerThreadServesRequestsUnderTheAccessToken) {
    constexpr uint32_t kManager = 0x80048310, kCommand = 0x80311000, kEvent = 0x80311100, kAccess = 0x80311200;
    constexpr uint32_t kDma = 0x80200000, kHandleDma = 0x80200100;
    constexpr uint32_t kReply = 0x80311300, kHandle = 0x80311400;
    // The manager record starts with an active word, then from offset 8 holds the command, event
    // and access queues and the guest addresses of two transfer functions. Fakes are installed at
    // those two addresses, so the thread reaches them through the record.
    w32(kManager + 0x08, kCommand);
    w32(kManager + 0x0C, kEvent);
    w32(kManager + 0x10, kAccess);
    w32(kManager + 0x14, kDma);
    w32(kManager + 0x18, kHandleDma);
    EXPECT_EQ(call(func_80038030, {}), 0) << "inactive";
    w32(kManager, 1);
    EXPECT_EQ(uint32_t(call(func_80038030, {})), kCommand);

    fake(kDma, [](uint8_t*, zarnet_context* c) { c->r2 = 0; });
    uint32_t handle_dma_size = 0;
    fake(kHandleDma, [&](uint8_t* r, zarnet_context* c) {
        // The fifth argument lies on the caller's stack, past the 16 bytes of home slots for the
        // four register arguments.
        handle_dma_size = zarnet_mem::read_u32(r, c->r29 + 16);
        // A nonzero result makes the manager take the transfer as not started, so it goes on
        // without waiting for the event queue.
        c->r2 = S32(0xFFFFFFFF);
    });
    // Type 10 is answered at once, 11 is a read, 13 is one that the thread passes over, and 16 is
    // a write through the handle.
    auto request = [&](uint32_t at, uint16_t type) {
        w16(at, type);
        w32(at + 0x04, kReply);
        w32(at + 0x08, 0x80100000);
        w32(at + 0x0C, 0x10001000);
        w32(at + 0x10, 0x400);
        w32(at + 0x14, kHandle);
        return at;
    };
    const uint32_t echo = request(0x80312000, 10), read = request(0x80312100, 11), odd = request(0x80312200, 13),
                   handle_write = request(0x80312300, 16);
    script_queues();
    // The messages must stand in the order in which the thread asks for them, whatever the queue.
    // The read uses up three: the request, the token, then the completion event. An extra receive
    // would swallow the next request and show in the log.
    script = {echo, read, 0 /* token */, 0 /* event */, odd, handle_write, 0 /* token */};
    reset_context();
    arg(0, kManager);
    EXPECT_TRUE(run(func_8002B740));
    const std::vector<QueueEvent> expected = {
        {'r', kCommand, echo},   {'s', kReply, echo},  {'r', kCommand, read},       {'r', kAccess, 0},
        {'r', kEvent, 0},        {'s', kReply, read},  {'s', kAccess, 0},           {'r', kCommand, odd},
        {'r', kCommand, handle_write}, {'r', kAccess, 0},
    };
    EXPECT_EQ(queue_log, expected) << "a failed handle transfer neither waits nor replies";
    ASSERT_EQ(calls_to(kDma).size(), 1u);
    const auto dma = calls_to(kDma)[0];
    EXPECT_EQ(dma.a0, 0u) << "read";
    EXPECT_EQ(dma.a1, 0x10001000u);
    EXPECT_EQ(dma.a2, 0x80100000u);
    EXPECT_EQ(dma.a3, 0x400u);
    ASSERT_EQ(calls_to(kHandleDma).size(), 1u);
    EXPECT_EQ(calls_to(kHandleDma)[0].a0, kHandle);
    EXPECT_EQ(calls_to(kHandleDma)[0].a1, 1u) << "write";
    EXPECT_EQ(handle_dma_size, 0x400u);
}

TEST_F(OsCopies, TheManagerThreadsReturnPathsRestoreTheirFrames) {
    const struct {
        TranslatedFunc* thread;
        TranslatedFunc* return_path;
        int saved;
    } cases[] = {{func_8002B740, func_8002BAD4, 6}, {func_80033B00, func_80033C78, 5}};
    for (const auto& c : cases) {
        w32(0x80049A30, 0x80313000); // a video context for the retrace manager
        script_queues();
        // With an empty script the thread stops at its first receive, when its stack frame is set
        // up and its registers are saved.
        script.clear();
        reset_context();
        for (int i = 0; i < 8; ++i) reg(16 + i, 0x1000 + uint32_t(i));
        reg(31, 0x80123450);
        arg(0, 0x80048310);
        EXPECT_TRUE(run(c.thread));
        const uint32_t frame_sp = reg(29);
        EXPECT_LT(frame_sp, kStackTop);
        // Overwriting s0 to s7 and ra shows that the return path takes the values from the frame
        // and not from registers that happened to survive.
        for (int i = 0; i < 8; ++i) reg(16 + i, 0xDEAD);
        reg(31, 0);
        EXPECT_TRUE(run(c.return_path));
        for (int i = 0; i < c.saved; ++i) EXPECT_EQ(reg(16 + i), 0x1000 + uint32_t(i)) << "s" << i;
        EXPECT_EQ(reg(31), 0x80123450u);
        EXPECT_EQ(reg(29), kStackTop);
    }
}

// ---- thread queues and events ----------------------------------------------------------

TEST_F(OsCopies, ThreadQueuesKeepPriorityOrderFirstComeFirstServed) {
    constexpr uint32_t kHead = 0x80314000;
    auto thread = [&](uint32_t at, int32_t priority) {
        w32(at + 4, uint32_t(priority));
        return at;
    };
    const uint32_t t10 = thread(0x80314100, 10), t5 = thread(0x80314200, 5), u5 = thread(0x80314300, 5),
                   t7 = thread(0x80314400, 7), t20 = thread(0x80314500, 20);
    // The order of insertion differs from the order of priority, and u5 comes after t5 with the
    // same priority, so it has to end up behind it.
    for (uint32_t t : {t10, t5, u5, t7, t20}) call(func_80037CE4, {kHead, t});
    std::vector<uint32_t> order;
    for (uint32_t t = w32(kHead); t != 0; t = w32(t)) order.push_back(t);
    EXPECT_EQ(order, (std::vector<uint32_t>{t20, t10, t7, t5, u5}));
    EXPECT_EQ(w32(u5 + 8), kHead) << "the queue it is on";

    // Removing t7 returns the thread that followed it, t5. The second attempt walks the whole
    // queue without finding t7 and returns 0.
    EXPECT_EQ(uint32_t(call(func_800332B0, {kHead, t7})), t5) << "its successor";
    EXPECT_EQ(call(func_800332B0, {kHead, t7}), 0) << "no longer there";
    EXPECT_EQ(uint32_t(call(func_80037D2C, {kHead})), t20);
    EXPECT_EQ(w32(kHead), t10);
}

TEST_F(OsCopies, AnEventFromInterruptLevelQueuesItsMessageAndWakesAReceiver) {
    constexpr uint32_t kQueue = 0x80315000, kArray = 0x80315100, kEntry = 0x800A4428 + 8 * 3;
    const uint32_t waiting = 0x80315200, running = 0x80315300;
    w32(kEntry, kQueue);
    w32(kEntry + 4, 0xABCD);
    w32(kQueue + 8, 1);  // valid
    // With first 1, one valid message and capacity 2, the new message goes to slot (1 + 1) mod 2 =
    // 0, so the wrap-around is tested as well.
    w32(kQueue + 12, 1); // first
    w32(kQueue + 16, 2); // capacity
    w32(kQueue + 20, kArray);
    w32(kQueue, waiting);
    w32(waiting + 4, 9);
    w32(running + 4, 4);
    w32(kRunQueue, running);
    // The argument is the byte offset into a table of 8-byte entries, so event 3 is passed as 24.
    call(func_80037AEC, {8 * 3});
    EXPECT_EQ(w32(kArray), 0xABCDu) << "slot (first + valid) mod capacity";
    EXPECT_EQ(w32(kQueue + 8), 2u);
    EXPECT_EQ(w32(kQueue), 0u) << "receiver taken off the queue";
    EXPECT_EQ(w32(kRunQueue), waiting) << "and runnable ahead of a lower priority";
    EXPECT_EQ(w32(waiting), running);
    w32(kEntry + 4, 0x1111);
    call(func_80037AEC, {8 * 3});
    EXPECT_EQ(w32(kQueue + 8), 2u) << "a full queue drops the event";
    EXPECT_EQ(w32(kArray + 4), 0u);
}

TEST_F(OsCopies, YieldMakesTheRunningThreadRunnable) {
    const uint32_t running = 0x80316000;
    w32(0x800486B0, running);
    // Faked so that control comes back to the test, which then checks that the running thread
    // would have gone to the run queue.
    fake(0x80037BDC);
    call(func_800332F0, {});
    EXPECT_EQ(w16(running + 0x10), 2);
    ASSERT_EQ(calls_to(0x80037BDC).size(), 1u);
    EXPECT_EQ(calls_to(0x80037BDC)[0].a0, kRunQueue);
    EXPECT_EQ(calls_to(0x80037BDC)[0].a1, 2u);
}

// ---- timers ----------------------------------------------------------------------------

TEST_F(OsCopies, TimersDueAtOnceAreOrderedLastArmedFirst) {
    set_console_time_us(0);
    fake(0x80038490);
    start_timers();
    const uint32_t a = 0x80317000, b = 0x80317100, c = 0x80317200;
    arm(a, 100);
    arm(b, 50);
    arm(c, 100);
    // b is due at 50 and the other two at 100, so the stored differences are 50, 50 and 0. c,
    // armed later, goes in front of a and takes over a's difference.
    EXPECT_EQ(timer_list(), (std::vector<std::pair<uint32_t, uint64_t>>{{b, 50}, {c, 50}, {a, 0}}));
    EXPECT_EQ(compare_writes(), (std::vector<uint32_t>{468, 468, 468})) << "short countdowns wait 468 ticks";

    // The delta of a timer inserted behind the others.
    w32(0x80317300 + 16, 0);
    // 130 ticks less the 50 + 50 + 0 already in the list leaves 30, returned as a 64-bit pair with
    // the high word in v0.
    w32(0x80317300 + 20, 130);
    call(func_80033710, {0x80317300});
    EXPECT_EQ(v0(), 0u);
    EXPECT_EQ(v1(), 30u);
}

TEST_F(OsCopies, TheTimerInterruptIsProgrammedAtLeast468TicksAhead) {
    fake(0x80038490);
    const struct {
        uint32_t high, low, ahead;
    } cases[] = {{0, 10, 468}, {0, 0, 468}, {0, 468, 468}, {0, 1000, 1000}, {1, 10, 10}};
    // The minimum applies to the whole 64-bit countdown. In the last row the high word makes it
    // longer than 468, so the low word 10 is added to the count as it stands.
    for (const auto& c : cases) {
        set_console_time_us(2000);
        const uint32_t now = uint32_t(g_console_count);
        calls.clear();
        call(func_80033690, {c.high, c.low});
        EXPECT_EQ(w32(kTimerBase), now);
        EXPECT_EQ(compare_writes(), std::vector<uint32_t>{now + c.ahead}) << c.high << ":" << c.low;
    }
}

TEST_F(OsCopies, TheTimerInterruptFiresTheFirstDueTimerAndRearmsRepeatingOnes) {
    set_console_time_us(0);
    fake(0x80038490);
    start_timers();
    const uint32_t a = 0x80317000, b = 0x80317100;
    arm(a, 10000, 0, 0x80318000, 1);
    arm(b, 5000, 20000, 0x80318000, 2); // repeats
    script_queues();
    // The interrupt comes 1000 ticks after b was due. a keeps its difference of 5000, and b goes
    // back in with its interval of 20000, which is 15000 behind a.
    g_console_count = 6000;
    call(func_80033554, {});
    EXPECT_EQ(queue_log, (std::vector<QueueEvent>{{'s', 0x80318000, 2}}));
    EXPECT_EQ(timer_list(), (std::vector<std::pair<uint32_t, uint64_t>>{{a, 5000}, {b, 15000}}));
    EXPECT_EQ(w32(kTimerBase), 6000u);

    // Measured from the new base of 6000, a's 5000 ticks are up exactly now. It has no interval,
    // so it leaves the list for good.
    g_console_count = 6000 + 5000;
    queue_log.clear();
    call(func_80033554, {});
    EXPECT_EQ(queue_log, (std::vector<QueueEvent>{{'s', 0x80318000, 1}}));
    EXPECT_EQ(timer_list(), (std::vector<std::pair<uint32_t, uint64_t>>{{b, 15000}}));

    // An empty list clears the compare value and the base.
    w32(kSentinel, kSentinel);
    // A list is empty when the sentinel links to itself in both directions.
    w32(kSentinel + 4, kSentinel);
    calls.clear();
    call(func_80033554, {});
    EXPECT_EQ(compare_writes(), std::vector<uint32_t>{0});
    EXPECT_EQ(w32(kTimerBase), 0u);
}

// ---- the retrace manager and the video interface -----------------------------------------

TEST_F(OsCopies, TheRetraceManagerCountsRetracesAndPostsTheContextsMessage) {
    constexpr uint32_t kContext = 0x80319000, kRecord = 0x80319100, kTarget = 0x80319200;
    w32(0x80049A30, kContext);
    // The countdown starts at 2 and goes 1, then 0, which posts the message and reloads 2; the
    // third retrace leaves 1. That is why three retraces give one send.
    w16(kContext + 2, 2); // every second retrace
    w32(kContext + 0x10, kTarget);
    w32(kContext + 0x14, 0x77);
    w32(kRecord + 0x0C, 0x80319300);
    const uint32_t retrace = 0x80319400, timer = 0x80319500, other = 0x80319600;
    w16(retrace, 13);
    w16(timer, 14);
    w16(other, 3);
    fake(0x80033554);
    set_console_time_us(0);
    g_console_count = 100;
    // With the base at 40 and the count at 100, the first retrace adds 60 to the time and moves
    // the base to 100. The count stands still, so later ones add nothing.
    w32(0x800928B0, 40);
    script_queues();
    script = {retrace, retrace, timer, other, retrace};
    reset_context();
    arg(0, kRecord);
    EXPECT_TRUE(run(func_80033B00));
    EXPECT_EQ(w32(0x8009C198), 3u);
    EXPECT_EQ(calls_to(0x80033554).size(), 1u);
    std::vector<QueueEvent> sends;
    for (const auto& e : queue_log) {
        if (e.op == 's') sends.push_back(e);
    }
    EXPECT_EQ(sends, (std::vector<QueueEvent>{{'s', kTarget, 0x77}}));
    EXPECT_EQ(w16(0x8008F380), 1) << "one retrace left until the next message";
    EXPECT_EQ(w32(0x8009D618), 0u);
    EXPECT_EQ(w32(0x8009D61C), 60u) << "time advanced by the ticks since the base";
    EXPECT_EQ(w32(0x800928B0), 100u);
}

TEST_F(OsCopies, TheVideoContextSetUpPicksTheModeOfTheTelevisionType) {
    const struct {
        uint32_t tv;
        uint32_t mode;
    } cases[] = {{0, 0x80049A90}, {1, 0x80049A40}, {2, 0x80049AE0}};
    for (const auto& c : cases) {
        w32(0x80000300, c.tv);
        // A different word in each mode table shows which table the context's control word was
        // copied from.
        w32(c.mode + 4, 0x3000 + c.tv);
        // Covers both 48-byte contexts and stops just short of the two context pointers at
        // 0x80049A30. The ones make sure that a field read as 0 was really cleared.
        for (uint32_t i = 0; i < 96; i += 4) w32(0x800499D0 + i, 0xFFFFFFFF);
        call(func_80038800, {});
        const uint32_t current = 0x800499D0, next = 0x80049A00;
        EXPECT_EQ(uint32_t(call(func_80038910, {})), current);
        EXPECT_EQ(w32(0x80049A34), next);
        EXPECT_EQ(w16(next), 0x20);
        EXPECT_EQ(w16(current), 0);
        for (uint32_t ctx_addr : {current, next}) {
            EXPECT_EQ(w16(ctx_addr + 2), 1);
            EXPECT_EQ(w32(ctx_addr + 4), 0x80000000u);
        }
        EXPECT_EQ(w32(next + 8), c.mode) << "tv " << c.tv;
        EXPECT_EQ(w32(next + 12), 0x3000 + c.tv);
        EXPECT_EQ(w32(current + 8), 0u);
    }
}

TEST_F(OsCopies, RegisterRoutinesLeaveRegistersAndMemoryUnchangedAndSaySoOnce) {
    // Only this test reaches the first six; the video swap is also reached by
    // other tests, so its one message may have gone already.
    const struct {
        TranslatedFunc* f;
        const char* name;
        bool first_here;
    } routines[] = {{func_800385D0, "func_800385D0", true}, {func_80038620, "func_80038620", true},
                    {func_8002B2E0, "func_8002B2E0", true}, {func_80037F60, "func_80037F60", true},
                    {func_80038050, "func_80038050", true}, {func_800381C0, "func_800381C0", true},
                    {func_800371C0, "func_800371C0", true}, {func_80033F60, "func_80033F60", false}};
    for (uint32_t i = 0; i < 0x1000; i += 4) w32(0x80100000 + i, i * 2654435761u);
    // The copy of all guest memory is taken after the pattern is written and before the first
    // routine runs, and compared once at the end.
    const std::vector<uint8_t> before(rdram, rdram + kRdramSize);
    for (const auto& r : routines) {
        reset_context();
        // Each register gets its own address inside the patterned area, so a swapped register or a
        // store through one of them is noticed. Register 0 is left out because it is fixed at
        // zero.
        for (int n = 1; n < 32; ++n) reg(n, 0x80100000 + 4 * uint32_t(n));
        const Registers regs = Registers::of(ctx);
        for (int round = 0; round < 2; ++round) {
            EXPECT_TRUE(run(r.f));
            EXPECT_EQ(regs.diff(Registers::of(ctx)), "") << r.name;
            const bool said = run_stderr().find(std::string(r.name) + " programs console interface registers") !=
                              std::string::npos;
            // The second round must be silent for each routine. The first is checked only where no
            // other test can have used up the message.
            if (round == 1 || r.first_here) EXPECT_EQ(said, round == 0) << r.name << " round " << round;
        }
    }
    EXPECT_TRUE(std::equal(before.begin(), before.end(), rdram));
}

} // namespace
