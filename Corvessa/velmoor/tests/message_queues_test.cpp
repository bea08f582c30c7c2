// Message queues: exact results and record fields, blocking, external
// messages and events, and a stress run; plus the clock and interrupt stubs.
#include <atomic>
#include <semaphore>
#include <thread>

#include "os_fixture.hpp"
#include "velmoor/message_queues.hpp"

namespace {

using namespace os_test;

constexpr uint32_t kQueue = 0x80200000;
constexpr uint32_t kArray = 0x80200100;
constexpr uint32_t kOut = 0x80200200;
constexpr uint32_t kOutside = 0x00001000; // user segment: not guest memory

struct Record {
    uint32_t receivers, senders;
    int32_t count, first, capacity;
    uint32_t array;
    bool operator==(const Record&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Record& r) {
    return os << "{recv " << std::hex << r.receivers << " send " << r.senders << std::dec << " count " << r.count
              << " first " << r.first << " cap " << r.capacity << " array " << std::hex << r.array << "}";
}

Record read_record(uint32_t q) {
    auto w = [&](uint32_t off) { return zarnet_mem::read_u32(g_rdram, zarnet_sext32(q + off)); };
    return {w(0), w(4), (int32_t)w(8), (int32_t)w(12), (int32_t)w(16), w(20)};
}

// One non-blocking step: send `value`, or receive into `out` (0 = discard).
struct Step {
    enum { send, recv } op;
    uint32_t value; // message to send, or the out address for recv
    int32_t v0;
    uint32_t received = 0; // expected message at `value` after a recv
};

struct QueueCase {
    const char* name;
    int32_t capacity;
    std::vector<Step> steps;
    Record after;
    std::vector<uint32_t> array; // expected array words
};

class QueueSteps : public OsTest, public ::testing::WithParamInterface<QueueCase> {};

TEST_P(QueueSteps, GiveExactResultsAndRecordFields) {
    const QueueCase& c = GetParam();
    create_queue(kQueue, kArray, c.capacity);
    EXPECT_EQ(read_record(kQueue), (Record{0, 0, 0, 0, c.capacity, kArray}));
    zarnet_context ctx = make_context(0x80300000);
    for (size_t i = 0; i < c.steps.size(); i++) {
        const Step& s = c.steps[i];
        if (s.op == Step::send) {
            EXPECT_EQ(call(osSendMesg_zarnet, &ctx, kQueue, s.value, 0), s.v0) << "step " << i;
        } else {
            if (s.value != 0 && velmoor::guest_range_valid(s.value, 4)) {
                zarnet_mem::write_u32(g_rdram, zarnet_sext32(s.value), 0xCCCCCCCC);
            }
            EXPECT_EQ(call(osRecvMesg_zarnet, &ctx, kQueue, s.value, 0), s.v0) << "step " << i;
            if (s.value != 0 && s.v0 == 0 && velmoor::guest_range_valid(s.value, 4)) {
                EXPECT_EQ(zarnet_mem::read_u32(g_rdram, zarnet_sext32(s.value)), s.received) << "step " << i;
            }
        }
    }
    EXPECT_EQ(read_record(kQueue), c.after);
    for (size_t i = 0; i < c.array.size(); i++) {
        EXPECT_EQ(zarnet_mem::read_u32(g_rdram, zarnet_sext32(kArray + 4 * i)), c.array[i]) << "slot " << i;
    }
}

using S = Step;
INSTANTIATE_TEST_SUITE_P(
    MessageQueues, QueueSteps,
    ::testing::Values(
        QueueCase{"RecvFromEmptyFails", 2, {{S::recv, kOut, -1}}, {0, 0, 0, 0, 2, kArray}, {}},
        QueueCase{"SendThenRecv", 2, {{S::send, 0x11, 0}, {S::recv, kOut, 0, 0x11}}, {0, 0, 0, 1, 2, kArray}, {0x11}},
        QueueCase{"SendToFullFails",
                  2,
                  {{S::send, 1, 0}, {S::send, 2, 0}, {S::send, 3, -1}},
                  {0, 0, 2, 0, 2, kArray},
                  {1, 2}},
        QueueCase{"RecvWithNullOutDiscards", 2, {{S::send, 7, 0}, {S::recv, 0, 0}, {S::recv, 0, -1}}, {0, 0, 0, 1, 2, kArray}, {}},
        QueueCase{"WrapsAroundInOrder",
                  3,
                  {{S::send, 1, 0},
                   {S::send, 2, 0},
                   {S::send, 3, 0},
                   {S::recv, kOut, 0, 1},
                   {S::recv, kOut, 0, 2},
                   {S::send, 4, 0},
                   {S::send, 5, 0},
                   {S::send, 6, -1},
                   {S::recv, kOut, 0, 3},
                   {S::recv, kOut, 0, 4}},
                  {0, 0, 1, 1, 3, kArray},
                  {4, 5, 3}},
        QueueCase{"CapacityZeroHoldsNothing", 0, {{S::send, 1, -1}, {S::recv, kOut, -1}}, {0, 0, 0, 0, 0, kArray}, {0}},
        QueueCase{"NegativeCapacityHoldsNothing", -3, {{S::send, 1, -1}, {S::recv, kOut, -1}}, {0, 0, 0, 0, -3, kArray}, {0}},
        QueueCase{"OutPointerOutsideGuestMemoryDropsTheMessage",
                  2,
                  {{S::send, 1, 0}, {S::send, 2, 0}, {S::recv, kOutside, 0}, {S::recv, kOut, 0, 2}},
                  {0, 0, 0, 0, 2, kArray},
                  {1, 2}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(OsTest, QueueOutsideGuestMemoryIsRefused) {
    zarnet_context ctx = make_context(0x80300000);
    EXPECT_EQ(call(osSendMesg_zarnet, &ctx, kOutside, 1, 1), -1);
    EXPECT_EQ(call(osRecvMesg_zarnet, &ctx, kOutside, 0, 1), -1);
    EXPECT_FALSE(velmoor::post_external_message(kOutside, 1));
}

constexpr uint32_t kRecord = 0x80210000;
constexpr uint32_t kEntry = 0x80001000;

// A higher-priority receiver blocks; the record names it as the waiting
// receiver; a send wakes it at once and it sees the message.
TEST_F(OsTest, BlockedReceiverIsNamedInTheRecordAndWokenBySend) {
    g_functions[static_cast<int32_t>(kEntry)] = [](uint8_t*, zarnet_context* ctx) {
        log("got " + std::to_string(recv(ctx, kQueue, true)));
    };
    create_queue(kQueue, kArray, 1);
    velmoor::threads::GameThreadScope scope(10, 1);
    zarnet_context ctx = make_context(0x80300000);
    create_thread(&ctx, kRecord, 2, kEntry, 0, 0x80280000, 20);
    call(osStartThread_zarnet, &ctx, kRecord);
    EXPECT_EQ(read_record(kQueue).receivers, kRecord);
    EXPECT_EQ(zarnet_mem::read_u16(g_rdram, zarnet_sext32(kRecord + 0x10)), 8); // waiting
    EXPECT_EQ(send(&ctx, kQueue, 42, true), 0);
    EXPECT_EQ(log_snapshot(), std::vector<std::string>{"got 42"});
    EXPECT_EQ(read_record(kQueue).receivers, 0u);
}

// A blocking sender on a full queue waits until a receive frees a slot.
TEST_F(OsTest, BlockedSenderResumesWhenASlotFrees) {
    g_functions[static_cast<int32_t>(kEntry)] = [](uint8_t*, zarnet_context* ctx) {
        send(ctx, kQueue, 1, true);
        log("sent 1");
        send(ctx, kQueue, 2, true); // full: waits
        log("sent 2");
    };
    create_queue(kQueue, kArray, 1);
    velmoor::threads::GameThreadScope scope(10, 1);
    zarnet_context ctx = make_context(0x80300000);
    create_thread(&ctx, kRecord, 2, kEntry, 0, 0x80280000, 20);
    call(osStartThread_zarnet, &ctx, kRecord);
    EXPECT_EQ(log_snapshot(), std::vector<std::string>{"sent 1"});
    EXPECT_EQ(read_record(kQueue).senders, kRecord);
    EXPECT_EQ(recv(&ctx, kQueue, true), 1); // frees the slot: the sender runs at once
    EXPECT_EQ(log_snapshot(), (std::vector<std::string>{"sent 1", "sent 2"}));
    EXPECT_EQ(recv(&ctx, kQueue, false), 2);
}

std::binary_semaphore g_received_both{0};

// Events: a host thread's post wakes a game thread blocked on the registered
// queue, even when no game thread holds the token; unaccepted event numbers
// register nothing.
TEST_F(OsTest, HostThreadEventWakesBlockedReceiver) {
    g_functions[static_cast<int32_t>(kEntry)] = [](uint8_t*, zarnet_context* ctx) {
        call(osSetEventMesg_zarnet, ctx, velmoor::events::EVENT_SP, kQueue, 667);
        call(osSetEventMesg_zarnet, ctx, 14, kQueue, 669); // pre-NMI: ignored
        call(osSetEventMesg_zarnet, ctx, 3, kQueue, 700);
        for (int i = 0; i < 2; i++) {
            log("got " + std::to_string(recv(ctx, kQueue, true)));
        }
        g_received_both.release();
    };
    create_queue(kQueue, kArray, 4);
    {
        velmoor::threads::GameThreadScope scope(10, 1);
        zarnet_context ctx = make_context(0x80300000);
        create_thread(&ctx, kRecord, 2, kEntry, 0, 0x80280000, 20);
        call(osStartThread_zarnet, &ctx, kRecord);
    }
    // Every game thread now waits; only host threads are left.
    EXPECT_FALSE(velmoor::events::post_event(14));
    EXPECT_FALSE(velmoor::events::post_event(3));
    EXPECT_FALSE(velmoor::events::post_event(velmoor::events::EVENT_DP));
    EXPECT_EQ(read_record(kQueue).count, 0);

    std::thread host([] { EXPECT_TRUE(velmoor::events::post_event(velmoor::events::EVENT_SP)); });
    host.join();
    std::thread host2([] { EXPECT_TRUE(velmoor::post_external_message(zarnet_sext32(kQueue), 5)); });
    host2.join();
    g_received_both.acquire();
    EXPECT_EQ(log_snapshot(), (std::vector<std::string>{"got 667", "got 5"}));
}

// A host thread's post readies a higher receiver while a lower thread holds
// the token. The console would switch to it at once; here the lower thread's
// next receive from that queue must let it run first and take its message,
// or the higher thread would wait for good. The higher thread answers with a
// second message, which the lower one then gets, waiting or not.
TEST_F(OsTest, AReceiverReadiedByAHostPostTakesItsMessageBeforeALowerThread) {
    g_functions[static_cast<int32_t>(kEntry)] = [](uint8_t*, zarnet_context* ctx) {
        log("high got " + std::to_string(recv(ctx, kQueue, true)));
        send(ctx, kQueue, 8, true);
    };
    for (bool block : {false, true}) {
        SCOPED_TRACE(block ? "blocking receive" : "non-blocking receive");
        {
            std::lock_guard lock(g_log_mutex);
            g_log.clear();
        }
        create_queue(kQueue, kArray, 4);
        velmoor::threads::GameThreadScope scope(10, 1);
        zarnet_context ctx = make_context(0x80300000);
        create_thread(&ctx, kRecord, 2, kEntry, 0, 0x80280000, 20);
        call(osStartThread_zarnet, &ctx, kRecord); // runs at once and waits on the queue
        ASSERT_EQ(read_record(kQueue).receivers, kRecord);
        std::thread host([] { EXPECT_TRUE(velmoor::post_external_message(zarnet_sext32(kQueue), 7)); });
        host.join();
        EXPECT_EQ(recv(&ctx, kQueue, block), 8);
        EXPECT_EQ(log_snapshot(), std::vector<std::string>{"high got 7"});
    }
}

// External messages to a full queue are dropped (as the console's interrupt
// path does), never blocking the host thread.
TEST_F(OsTest, ExternalMessageToFullQueueIsDropped) {
    create_queue(kQueue, kArray, 1);
    EXPECT_TRUE(velmoor::post_external_message(kQueue, 1));
    EXPECT_FALSE(velmoor::post_external_message(kQueue, 2));
    zarnet_context ctx = make_context(0x80300000);
    EXPECT_EQ(recv(&ctx, kQueue, false), 1);
    EXPECT_EQ(recv(&ctx, kQueue, false), -1);
}

// The thread that idles in pause_self gives the token away for good.
TEST_F(OsTest, PauseSelfLetsLowerThreadsRun) {
    g_functions[static_cast<int32_t>(kEntry)] = [](uint8_t* rdram, zarnet_context*) {
        log("idle");
        pause_self(rdram);
    };
    create_queue(kQueue, kArray, 1);
    velmoor::threads::GameThreadScope scope(10, 1);
    zarnet_context ctx = make_context(0x80300000);
    create_thread(&ctx, kRecord, 2, kEntry, 0, 0x80280000, 20);
    call(osStartThread_zarnet, &ctx, kRecord);
    log("caller");
    EXPECT_EQ(log_snapshot(), (std::vector<std::string>{"idle", "caller"}));
}

// Two producers and two consumers pass 100,000 messages through a small
// queue; none is lost or duplicated, and each consumer sees every producer's
// messages in order.
constexpr uint32_t kDone = 0x80200400;
constexpr int kPerProducer = 50000;
constexpr uint32_t kEnd = 0xFFFFFFFF;
std::vector<uint32_t> g_consumed[2];

void producer(uint8_t*, zarnet_context* ctx) {
    uint32_t tag = static_cast<uint32_t>(ctx->r4);
    for (uint32_t i = 0; i < kPerProducer; i++) {
        send(ctx, kQueue, (tag << 20) | i, true);
    }
    send(ctx, kQueue, kEnd, true);
}

void consumer(uint8_t*, zarnet_context* ctx) {
    int index = static_cast<int>(ctx->r4);
    for (;;) {
        int64_t msg = recv(ctx, kQueue, true);
        if (msg == kEnd) {
            break;
        }
        g_consumed[index].push_back(static_cast<uint32_t>(msg));
    }
    send(ctx, kDone, 1, true);
}

TEST_F(OsTest, StressFourThreadsLoseNoMessage) {
    g_consumed[0].clear();
    g_consumed[1].clear();
    g_functions[static_cast<int32_t>(0x80001000)] = producer;
    g_functions[static_cast<int32_t>(0x80001100)] = consumer;
    create_queue(kQueue, kArray, 8);
    create_queue(kDone, kDone + 0x20, 4);
    {
        velmoor::threads::GameThreadScope scope(1, 1);
        zarnet_context ctx = make_context(0x80300000);
        // Producers at 10 and 12, consumers at 11 and 9.
        const struct {
            uint32_t entry, arg;
            int32_t pri;
        } threads[] = {{0x80001000, 1, 10}, {0x80001000, 2, 12}, {0x80001100, 0, 11}, {0x80001100, 1, 9}};
        for (uint32_t i = 0; i < 4; i++) {
            create_thread(&ctx, kRecord + 0x200 * i, 10 + i, threads[i].entry, threads[i].arg, 0x80280000 + 0x1000 * i,
                          threads[i].pri);
        }
        for (uint32_t i = 0; i < 4; i++) {
            call(osStartThread_zarnet, &ctx, kRecord + 0x200 * i);
        }
        recv(&ctx, kDone, true);
        recv(&ctx, kDone, true);
    }
    std::vector<bool> seen[3] = {{}, std::vector<bool>(kPerProducer), std::vector<bool>(kPerProducer)};
    size_t total = 0;
    for (auto& list : g_consumed) {
        int64_t last[3] = {-1, -1, -1};
        for (uint32_t m : list) {
            uint32_t tag = m >> 20, seq = m & 0xFFFFF;
            ASSERT_TRUE(tag == 1 || tag == 2) << std::hex << m;
            ASSERT_LT(seq, (uint32_t)kPerProducer);
            EXPECT_FALSE(seen[tag][seq]) << "duplicate " << std::hex << m;
            seen[tag][seq] = true;
            EXPECT_GT((int64_t)seq, last[tag]) << "out of order " << std::hex << m;
            last[tag] = seq;
        }
        total += list.size();
    }
    EXPECT_EQ(total, 2u * kPerProducer);
}

TEST_F(OsTest, InterruptMaskRoutinesLeaveV0Alone) {
    for (auto* fn : {osSetIntMask_zarnet, __osDisableInt_zarnet, __osRestoreInt_zarnet}) {
        zarnet_context ctx = make_context(0x80300000);
        ctx.r2 = 0x1234;
        call(fn, &ctx, 0xFF01);
        EXPECT_EQ(ctx.r2, 0x1234u);
    }
}

TEST(Clock, CountRunsAt46875KilohertzPerSecond) {
    EXPECT_EQ(velmoor::count_from_ns(1'000'000'000), velmoor::COUNT_RATE_HZ);
    // The game's conversion: count * 64 / 3000 microseconds.
    EXPECT_EQ(velmoor::count_from_ns(16'000'000) * 64 / 3000, 16'000u);
}

uint64_t fixed_count() { return 0x0000000123456789ull; }

TEST(Clock, ACountSourceReplacesTheClockUntilCleared) {
    zarnet_context ctx;
    zarnet_init_context(&ctx);
    velmoor::set_console_count_source(fixed_count);
    osGetTime_zarnet(nullptr, &ctx);
    EXPECT_EQ(ctx.r2, 1);
    EXPECT_EQ(ctx.r3, zarnet_sext32(0x23456789));
    osGetCount_zarnet(nullptr, &ctx);
    EXPECT_EQ(ctx.r2, zarnet_sext32(0x23456789));
    velmoor::set_console_count_source(nullptr);
    osGetTime_zarnet(nullptr, &ctx);
    const uint64_t time = (static_cast<uint64_t>(static_cast<uint32_t>(ctx.r2)) << 32) | static_cast<uint32_t>(ctx.r3);
    EXPECT_LE(time, velmoor::count_from_ns(velmoor::time_since_start()));
    EXPECT_NE(time, fixed_count());
}

TEST(Clock, GetTimeAndGetCountReadTheSameClock) {
    zarnet_context ctx;
    zarnet_init_context(&ctx);
    int64_t before = velmoor::time_since_start();
    osGetTime_zarnet(nullptr, &ctx);
    uint64_t time = (static_cast<uint64_t>(static_cast<uint32_t>(ctx.r2)) << 32) | static_cast<uint32_t>(ctx.r3);
    osGetCount_zarnet(nullptr, &ctx);
    int64_t after = velmoor::time_since_start();
    EXPECT_GE(time, velmoor::count_from_ns(before));
    EXPECT_LE(time, velmoor::count_from_ns(after));
    uint32_t count = static_cast<uint32_t>(ctx.r2);
    EXPECT_EQ(ctx.r2, zarnet_sext32(count)); // sign-extended like every 32-bit result
    EXPECT_LE(count - static_cast<uint32_t>(time), static_cast<uint32_t>(velmoor::count_from_ns(after - before) + 1));
}

} // namespace
