// Console threads: hand-over by priority, mutual exclusion of game threads,
// parking at shutdown, a process ended through exit() while they run.
#include <pthread.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "child_process.hpp"
#include "os_fixture.hpp"
#include "velmoor/message_queues.hpp"

namespace {

using namespace os_test;

constexpr uint32_t kQueue = 0x80200000;
constexpr uint32_t kQueueArray = 0x80200100;
constexpr uint32_t kChildRecord = 0x80210000;
constexpr uint32_t kChildEntry = 0x80001000;
constexpr uint32_t kChildStack = 0x80280000;

// Child: logs, then reports to kQueue and returns (ending its thread).
void child_logs_and_reports(uint8_t*, zarnet_context* ctx) {
    log("child");
    send(ctx, kQueue, 1, true);
}

struct OrderCase {
    const char* name;
    int32_t child_priority;
    // What the caller (priority 10) does after starting the child.
    enum { block, lower_self, raise_child } action;
    std::vector<std::string> expected;
};

class HandOver : public OsTest, public ::testing::WithParamInterface<OrderCase> {};

TEST_P(HandOver, FollowsConsolePriorityOrder) {
    const OrderCase& c = GetParam();
    g_functions[static_cast<int32_t>(kChildEntry)] = child_logs_and_reports;
    create_queue(kQueue, kQueueArray, 4);
    {
        velmoor::threads::GameThreadScope scope(10, 1);
        zarnet_context ctx = make_context(0x80300000);
        log("caller:start");
        create_thread(&ctx, kChildRecord, 7, kChildEntry, 0, kChildStack, c.child_priority);
        call(osStartThread_zarnet, &ctx, kChildRecord);
        log("caller:after-start");
        if (c.action == OrderCase::lower_self) {
            call(osSetThreadPri_zarnet, &ctx, 0, 1);
            log("caller:after-setpri");
        } else if (c.action == OrderCase::raise_child) {
            call(osSetThreadPri_zarnet, &ctx, kChildRecord, 20);
            log("caller:after-setpri");
        }
        EXPECT_EQ(recv(&ctx, kQueue, true), 1);
        log("caller:done");
    }
    EXPECT_EQ(log_snapshot(), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Threads, HandOver,
    ::testing::Values(
        OrderCase{"HigherStartedRunsAtOnce", 20, OrderCase::block, {"caller:start", "child", "caller:after-start", "caller:done"}},
        OrderCase{"LowerWaitsUntilCallerBlocks", 5, OrderCase::block,
                  {"caller:start", "caller:after-start", "child", "caller:done"}},
        OrderCase{"EqualWaitsUntilCallerBlocks", 10, OrderCase::block,
                  {"caller:start", "caller:after-start", "child", "caller:done"}},
        OrderCase{"LoweringSelfYields", 5, OrderCase::lower_self,
                  {"caller:start", "caller:after-start", "child", "caller:after-setpri", "caller:done"}},
        OrderCase{"RaisingOtherAboveSelfRunsIt", 5, OrderCase::raise_child,
                  {"caller:start", "caller:after-start", "child", "caller:after-setpri", "caller:done"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(OsTest, ThreadRecordAndRegistersFollowTheCreateCall) {
    static uint64_t seen_a0, seen_sp;
    g_functions[static_cast<int32_t>(kChildEntry)] = [](uint8_t* rdram, zarnet_context* ctx) {
        seen_a0 = ctx->r4;
        seen_sp = ctx->r29;
        send(ctx, kQueue, 1, true);
    };
    create_queue(kQueue, kQueueArray, 4);
    velmoor::threads::GameThreadScope scope(10, 1);
    zarnet_context ctx = make_context(0x80300000);
    create_thread(&ctx, kChildRecord, 7, kChildEntry, 0x80123456, kChildStack, 50);
    // Console layout: priority +4, state +0x10 (1 stopped), id +0x14.
    EXPECT_EQ(zarnet_mem::read_s32(g_rdram, zarnet_sext32(kChildRecord + 4)), 50);
    EXPECT_EQ(zarnet_mem::read_u16(g_rdram, zarnet_sext32(kChildRecord + 0x10)), 1);
    EXPECT_EQ(zarnet_mem::read_u32(g_rdram, zarnet_sext32(kChildRecord + 0x14)), 7u);
    call(osStartThread_zarnet, &ctx, kChildRecord);
    EXPECT_EQ(recv(&ctx, kQueue, true), 1);
    EXPECT_EQ(seen_a0, zarnet_sext32(0x80123456));
    EXPECT_EQ(seen_sp, zarnet_sext32(kChildStack));
    // The entry returned: the console thread is stopped again.
    EXPECT_EQ(zarnet_mem::read_u16(g_rdram, zarnet_sext32(kChildRecord + 0x10)), 1);
}

TEST_F(OsTest, CreateRefusesARecordOrStackArgumentsOutsideGuestMemory) {
    struct Case {
        const char* name;
        uint32_t record;
        uint32_t sp; // the caller's stack pointer; its arguments sit at sp+16 and sp+20
        const char* notice;
    } cases[] = {
        {"record above guest memory", 0xA0000000, 0x80300000, "thread record 0xA0000000 is outside guest memory"},
        {"arguments just above guest memory", kChildRecord, 0x9FFFFFF0, "0xA0000000 (sp + 16) are outside"},
        {"arguments straddling the end", kChildRecord, 0x9FFFFFEC, "0x9FFFFFFC (sp + 16) are outside"},
        {"sp wrapping past 2^32", kChildRecord, 0xFFFFFFF8, "0x00000008 (sp + 16) are outside"},
    };
    velmoor::threads::GameThreadScope scope(10, 1);
    const int live = velmoor::threads::live_thread_count();
    for (const Case& c : cases) {
        zarnet_context ctx = make_context(0x80300000);
        ctx.r29 = zarnet_sext32(c.sp);
        ::testing::internal::CaptureStderr();
        call(osCreateThread_zarnet, &ctx, c.record, 7, kChildEntry, 0);
        std::string err = ::testing::internal::GetCapturedStderr();
        EXPECT_NE(err.find(c.notice), std::string::npos) << c.name << ": " << err;
        EXPECT_EQ(velmoor::threads::live_thread_count(), live) << c.name;
    }
    // The last eight bytes of guest memory are a valid argument area.
    zarnet_mem::write_u32(g_rdram, zarnet_sext32(0x9FFFFFF8), kChildStack);
    zarnet_mem::write_u32(g_rdram, zarnet_sext32(0x9FFFFFFC), 33);
    zarnet_context ctx = make_context(0x80300000);
    ctx.r29 = zarnet_sext32(0x9FFFFFE8);
    call(osCreateThread_zarnet, &ctx, kChildRecord, 7, kChildEntry, 0);
    EXPECT_EQ(velmoor::threads::live_thread_count(), live + 1);
    EXPECT_EQ(zarnet_mem::read_s32(g_rdram, zarnet_sext32(kChildRecord + 4)), 33);
}

TEST_F(OsTest, HostThreadIsNamedByThePort) {
    velmoor::threads::set_callbacks({.get_game_thread_name = [](uint32_t id, uint32_t entry) {
        return "T" + std::to_string(id) + "@" + std::to_string(entry & 0xFFFF) + "-and-a-long-tail";
    }});
    g_functions[static_cast<int32_t>(kChildEntry)] = [](uint8_t*, zarnet_context* ctx) {
        char name[32] = {};
        pthread_getname_np(pthread_self(), name, sizeof name);
        log(name);
        send(ctx, kQueue, 1, true);
    };
    create_queue(kQueue, kQueueArray, 4);
    {
        velmoor::threads::GameThreadScope scope(10, 1);
        zarnet_context ctx = make_context(0x80300000);
        create_thread(&ctx, kChildRecord, 7, kChildEntry, 0, kChildStack, 20);
        call(osStartThread_zarnet, &ctx, kChildRecord);
        recv(&ctx, kQueue, true);
    }
    velmoor::threads::set_callbacks({});
    // Cut to the 15 characters a host thread name holds.
    EXPECT_EQ(log_snapshot(), std::vector<std::string>{"T7@4096-and-a-l"});
}

// Four threads of different priorities bounce a token through their queues
// while a host thread keeps waking them with external messages; no two may
// ever be inside translated code together.
std::atomic<int> g_inside{0};
std::atomic<int> g_max_inside{0};
// Waits on kQueue, logs what it got, reports on the queue after it.
void waiter_logs_message(uint8_t*, zarnet_context* ctx) {
    const uint32_t arg = static_cast<uint32_t>(ctx->r4);
    const int64_t msg = recv(ctx, kQueue, true);
    log("waiter " + std::to_string(arg) + " got " + std::to_string(msg));
    send(ctx, kQueue + 0x40, 1, true);
}

// The game gives two of its threads id 3 (the frame thread and the audio
// thread): threads are told apart by their records, never by id. Of two
// threads waiting on one queue the higher-priority one takes a message, even
// when it began waiting later (the game's audio-task and graphics-task
// threads share the SP queue this way).
TEST_F(OsTest, ThreadsMayShareAnIdAndTheHigherWaiterTakesTheMessage) {
    g_functions[static_cast<int32_t>(kChildEntry)] = waiter_logs_message;
    create_queue(kQueue, kQueueArray, 4);
    create_queue(kQueue + 0x40, kQueue + 0x60, 4);
    {
        velmoor::threads::GameThreadScope scope(5, 1);
        zarnet_context ctx = make_context(0x80300000);
        create_thread(&ctx, kChildRecord, 3, kChildEntry, 1, kChildStack, 10);
        call(osStartThread_zarnet, &ctx, kChildRecord);
        create_thread(&ctx, kChildRecord + 0x200, 3, kChildEntry, 2, kChildStack + 0x1000, 20);
        call(osStartThread_zarnet, &ctx, kChildRecord + 0x200);
        send(&ctx, kQueue, 7, true);
        send(&ctx, kQueue, 8, true);
        EXPECT_EQ(recv(&ctx, kQueue + 0x40, true), 1);
        EXPECT_EQ(recv(&ctx, kQueue + 0x40, true), 1);
    }
    EXPECT_EQ(log_snapshot(), (std::vector<std::string>{"waiter 2 got 7", "waiter 1 got 8"}));
}

std::atomic<int> g_rounds{0};
constexpr int kWorkers = 4;
constexpr int kRounds = 2000;

void enter() {
    int now = ++g_inside;
    int prev = g_max_inside.load();
    while (now > prev && !g_max_inside.compare_exchange_weak(prev, now)) {
    }
    // Give a wrongly running second thread the chance to overlap.
    for (int i = 0; i < 50; i++) {
        std::atomic_signal_fence(std::memory_order_seq_cst);
    }
    std::this_thread::yield();
}
void leave() { --g_inside; }

uint32_t worker_queue(int i) { return kQueue + 0x40 * static_cast<uint32_t>(i); }

// Every console call may hand the token over, so a worker counts itself
// outside translated code around each one.
int64_t counted_recv(zarnet_context* ctx, uint32_t queue) {
    leave();
    int64_t msg = recv(ctx, queue, true);
    enter();
    return msg;
}
void counted_send(zarnet_context* ctx, uint32_t queue, uint32_t msg) {
    leave();
    send(ctx, queue, msg, true);
    enter();
}

void worker(uint8_t*, zarnet_context* ctx) {
    int index = static_cast<int>(ctx->r4);
    enter();
    for (;;) {
        int64_t msg = counted_recv(ctx, worker_queue(index));
        if (msg == 0xDEAD) {
            break;
        }
        if (msg == 1) { // the token: pass it on
            if (++g_rounds >= kRounds) {
                for (int i = 0; i < kWorkers; i++) {
                    if (i != index) {
                        counted_send(ctx, worker_queue(i), 0xDEAD);
                    }
                }
                break;
            }
            counted_send(ctx, worker_queue((index + 1) % kWorkers), 1);
        }
    }
    leave();
    send(ctx, kQueue + 0x400, 1, true);
}

TEST_F(OsTest, NeverTwoGameThreadsRunAtOnce) {
    g_inside = 0;
    g_max_inside = 0;
    g_rounds = 0;
    g_functions[static_cast<int32_t>(kChildEntry)] = worker;
    for (int i = 0; i < kWorkers; i++) {
        create_queue(worker_queue(i), worker_queue(i) + 0x18, 8);
    }
    create_queue(kQueue + 0x400, kQueue + 0x500, 8);

    std::atomic<bool> stop_noise{false};
    std::thread noise([&] {
        // Host-side messages (like retraces) that wake the workers at random.
        uint32_t i = 0;
        while (!stop_noise.load()) {
            velmoor::post_external_message(worker_queue(static_cast<int>(i++ % kWorkers)), 2);
            std::this_thread::sleep_for(std::chrono::microseconds(50));
        }
    });

    {
        velmoor::threads::GameThreadScope scope(0, 1);
        zarnet_context ctx = make_context(0x80300000);
        for (int i = 0; i < kWorkers; i++) {
            uint32_t record = kChildRecord + 0x200 * static_cast<uint32_t>(i);
            create_thread(&ctx, record, 10 + i, kChildEntry, i, kChildStack + 0x1000 * i, 10 + 5 * i);
            call(osStartThread_zarnet, &ctx, record);
        }
        send(&ctx, worker_queue(0), 1, true);
        for (int i = 0; i < kWorkers; i++) {
            recv(&ctx, kQueue + 0x400, true);
        }
    }
    stop_noise = true;
    noise.join();
    EXPECT_EQ(g_max_inside.load(), 1);
    EXPECT_GE(g_rounds.load(), kRounds);
}

// Threads blocked on a queue, idling in pause_self, ready but never given
// the token, and created but never started all unwind at shutdown.
TEST_F(OsTest, ShutdownParksEveryKindOfWaitingThread) {
    static std::atomic<int> unwound{0};
    unwound = 0;
    struct Guard {
        ~Guard() { ++unwound; }
    };
    g_functions[static_cast<int32_t>(0x80001000)] = [](uint8_t*, zarnet_context* ctx) {
        Guard g;
        recv(ctx, kQueue, true);
    };
    g_functions[static_cast<int32_t>(0x80001100)] = [](uint8_t* rdram, zarnet_context*) {
        Guard g;
        pause_self(rdram);
    };
    g_functions[static_cast<int32_t>(0x80001200)] = [](uint8_t*, zarnet_context*) {
        Guard g;
        for (;;) {
            zarnet_context c = make_context(0x80380000);
            recv(&c, kQueue + 0x100, true);
        }
    };
    create_queue(kQueue, kQueueArray, 4);
    create_queue(kQueue + 0x100, kQueueArray + 0x100, 4);
    {
        // Below the threads it starts, so each runs and blocks at once.
        velmoor::threads::GameThreadScope scope(1, 1);
        zarnet_context ctx = make_context(0x80300000);
        create_thread(&ctx, kChildRecord, 2, 0x80001000, 0, kChildStack, 20);
        create_thread(&ctx, kChildRecord + 0x200, 3, 0x80001100, 0, kChildStack + 0x1000, 20);
        create_thread(&ctx, kChildRecord + 0x400, 4, 0x80001200, 0, kChildStack + 0x2000, 20);
        create_thread(&ctx, kChildRecord + 0x600, 5, 0x80001000, 0, kChildStack + 0x3000, 20);
        for (uint32_t r : {kChildRecord, kChildRecord + 0x200, kChildRecord + 0x400}) {
            call(osStartThread_zarnet, &ctx, r);
        }
    }
    EXPECT_EQ(velmoor::threads::live_thread_count(), 4); // all blocked, none ended
    EXPECT_TRUE(velmoor::threads::park_all(2000));
    EXPECT_EQ(unwound.load(), 3);
    EXPECT_EQ(velmoor::threads::live_thread_count(), 0);
}

// A library that ends the process through exit() (as Xlib's default error
// handlers do) while a game thread waits and the thread cleaner runs: the
// statics' destructors must meet no joinable thread (std::terminate, an
// abort) and no lock a thread waits on.
TEST(ThreadsAtExit, ExitWhileGameThreadsRunEndsWithItsStatus) {
    const zarnet_test::ChildResult result = zarnet_test::run_in_child([] {
        velmoor::GuestMemory memory;
        if (!memory.valid()) {
            std::printf("%s\n", memory.error());
            return;
        }
        g_rdram = memory.base();
        g_functions[static_cast<int32_t>(kChildEntry)] = [](uint8_t*, zarnet_context* ctx) {
            recv(ctx, kQueue, true);
        };
        velmoor::threads::set_function_lookup(lookup);
        velmoor::threads::init(g_rdram);
        {
            zarnet_context ctx = make_context(0x80300000);
            call(osCreateMesgQueue_zarnet, &ctx, kQueue, kQueueArray, 4);
        }
        {
            // Below the child, which runs and blocks at once.
            velmoor::threads::GameThreadScope scope(1, 1);
            zarnet_context ctx = make_context(0x80300000);
            create_thread(&ctx, kChildRecord, 2, kChildEntry, 0, kChildStack, 20);
            call(osStartThread_zarnet, &ctx, kChildRecord);
        }
        std::printf("game threads %d\n", velmoor::threads::live_thread_count());
        std::fflush(stdout);
        std::exit(7);
    });
    ASSERT_TRUE(result.exited) << "signal " << result.signal << "\n" << result.out << result.err;
    EXPECT_EQ(result.exit_status, 7) << result.out << result.err;
    EXPECT_EQ(result.out, "game threads 1\n");
}

} // namespace
