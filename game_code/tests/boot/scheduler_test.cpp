// The frame scheduler. Its creation and client list on a logging fake of the
// console OS; its three threads on the runtime's real threads and queues, with
// a scripted signal processor: the test is the lowest-priority game thread,
// so after each of its sends every scheduler thread has run until it waits
// again, and each step of a script is checked where it stands.
#include <gtest/gtest-spi.h>

#include <map>
#include <mutex>
#include <string>

#include "game_code/boot_layout.hpp"
#include "game_test_kit.hpp"
#include "velmoor/os_entry_points.hpp"
#include "velmoor/threads.hpp"

// Checks the frame scheduler in two ways. SchedulerSetUp replaces the OS entry points, so creation
// runs without starting a thread and leaves a log of its calls. SchedulerThreads lets the real
// threads run and plays the hardware: it sends the SP, DP, retrace and pre-NMI messages itself,
// while fakes note each task start, yield and screen change. After every message a test looks at
// the noted events, the replies and the scheduler's own words in guest memory. There the scheduler
// must be created inside a game thread scope, before anything is sent.
GAME_DECL(80000BF0);
GAME_DECL(80000E98);
GAME_DECL(80000F10);
GAME_DECL(800005F0);

namespace {

using namespace game_test;
using namespace game_code::boot;

constexpr uint32_t kReplies = 0x80210000; // reply queue of the test's tasks
constexpr uint32_t kTasks = 0x80220000;   // task records, 0x100 apart

// ---- creation and clients, without threads ------------------------------------------

class SchedulerSetUp : public GameCodeTest {
protected:
    // One line for each logged call: its name and first three arguments in hex, in call order.
    std::vector<std::string> log;

    void SetUp() override {
        GameCodeTest::SetUp();
        auto logged = [this](const char* name) {
            return [this, name](uint8_t*, zarnet_context* c) {
                char line[96];
                std::snprintf(line, sizeof line, "%s %X %X %X", name, U32(c->r4), U32(c->r5), U32(c->r6));
                log.push_back(line);
            };
        };
        fake_entry(&osCreateMesgQueue_zarnet, logged("queue"));
        fake_entry(&osSetEventMesg_zarnet, logged("event"));
        fake_entry(&osViSetEvent_zarnet, logged("retrace"));
        fake_entry(&osViSetMode_zarnet, logged("mode"));
        // These do nothing and leave no line. With thread creation and start among them, no
        // scheduler thread runs alongside the test.
        for (TranslatedFunc* quiet : {&osCreateViManager_zarnet, &osViBlack_zarnet, &osCreateThread_zarnet,
                                      &osStartThread_zarnet, &osSetIntMask_zarnet, &osSendMesg_zarnet}) {
            fake_entry(quiet, [](uint8_t*, zarnet_context*) {});
        }
    }
    // The field count is the fifth argument, so it travels on the stack.
    void create(uint32_t tv, uint32_t fields, uint32_t mode = 2) {
        w32(kTvType, tv);
        call(func_80000BF0, {kScheduler, kSchedulerStack, 120, mode}, {fields});
    }
};

// The delays fit half the TV's field rate divided by the field count, less 5. PAL (0) with 2
// fields gives 25 / 2 = 12, less 5 = 7; the other types start from 30. Only the low byte of the
// count matters: 0x103 acts as 3, giving 30 / 3 - 5 = 5. With 10 fields PAL gives 2 - 5 = -3, kept
// as 0xFFFD.
TEST_F(SchedulerSetUp, ResetDelayFollowsTvTypeAndFieldCount) {
    const struct {
        uint32_t tv, fields;
        uint16_t delay;
    } cases[] = {{0, 1, 20}, {1, 1, 25}, {2, 1, 25}, {0, 2, 7}, {1, 2, 10}, {1, 0x103, 5}, {0, 10, 0xFFFD}};
    for (const auto& c : cases) {
        // 3 is the state of a finished reset, so creation has to put it back to 0.
        w16(kResetState, 3);
        create(c.tv, c.fields);
        EXPECT_EQ(w16(kResetDelay), c.delay) << "TV " << c.tv << " fields " << c.fields;
        EXPECT_EQ(w16(kResetState), 0);
        EXPECT_EQ(w16(kScheduler + kRetraceRecord), kClientRetrace);
        EXPECT_EQ(w16(kScheduler + kPreNmiRecord), kClientPreNmi);
        EXPECT_EQ(w32(kSchedulerAddress), kScheduler);
    }
}

// The delay is found by dividing by the field count, and a divisor of 0 ends in a break
// instruction.
TEST_F(SchedulerSetUp, AFieldCountOfZeroBreaks) {
    // A break is reported as a test failure, so this passes only if exactly one non-fatal failure
    // with this text appears. The zero goes to stack offset 16, the place of a fifth argument.
    EXPECT_NONFATAL_FAILURE(
        {
            w32(kTvType, 1);
            reset_context();
            arg(0, kScheduler);
            arg(3, 2);
            stack_word(16, 0);
            EXPECT_FALSE(run(func_80000BF0));
        },
        "Encountered break at original vram 0x80000BF0");
}

// Each queue line gives the queue, its buffer 0x18 bytes later, right behind the queue record, and
// room for 8 messages. Retrace and pre-NMI (event E) share the first queue and are told apart by
// their messages, 29A and 29D. SP (event 4) and DP (event 9) each have their own.
TEST_F(SchedulerSetUp, QueuesEventsAndModeInOrder) {
    create(1, 1, 30);
    const std::vector<std::string> expected = {
        "queue 8004BE40 8004BE58 8", "queue 800520C8 800520E0 8", "queue 80052090 800520A8 8",
        "queue 80052100 80052118 8", "queue 80052138 80052150 8", "queue 800521A8 800521C0 8",
        "queue 80052170 80052188 8", "mode 80049050 0 0",         "retrace 8004BE40 29A 1",
        "event E 8004BE40 29D",      "event 4 80052100 29B",      "event 9 80052138 29C",
    };
    EXPECT_EQ(log, expected);
}

TEST_F(SchedulerSetUp, ClientsAreAddedAtTheHeadAndRemovedWherever) {
    constexpr uint32_t a = 0x80230000, b = 0x80230010, c = 0x80230020;
    // The list starts empty. The reset state is 0 because a client added during a reset is also
    // sent the pre-NMI message.
    w32(kScheduler + kClientList, 0);
    w16(kResetState, 0);
    for (uint32_t client : {a, b, c}) call(func_80000E98, {kScheduler, client, client + 0x100});
    // A client's first word links to the next one and its second holds its queue; 0 ends the list.
    auto list = [this] {
        std::vector<uint32_t> out;
        for (uint32_t x = w32(kScheduler + kClientList); x != 0; x = w32(x)) out.push_back(x);
        return out;
    };
    EXPECT_EQ(list(), (std::vector<uint32_t>{c, b, a}));
    EXPECT_EQ(w32(b + 4), b + 0x100);
    // The removals cover the middle, a client that is not in the list, the head, and the last one
    // left.
    call(func_80000F10, {kScheduler, b});
    EXPECT_EQ(list(), (std::vector<uint32_t>{c, a}));
    call(func_80000F10, {kScheduler, 0x80230030});
    EXPECT_EQ(list(), (std::vector<uint32_t>{c, a}));
    call(func_800005F0, {c}); // the game's own scheduler
    EXPECT_EQ(list(), (std::vector<uint32_t>{a}));
    call(func_800005F0, {a});
    EXPECT_TRUE(list().empty());
}

// ---- the threads on the runtime --------------------------------------------------------

class SchedulerThreads : public GameCodeTest {
protected:
    // The fakes note events from the scheduler's threads while the test reads them from its own,
    // so both go through this lock.
    std::mutex mutex;
    std::vector<std::string> events;
    // Task starts pass only the address of the console task, and this turns it back into a
    // readable name.
    std::map<uint32_t, std::string> names; // console task address -> name
    // Answered for both the current and the next framebuffer.
    uint32_t shown_framebuffer = 0;
    // What the OS says when asked whether the stopped graphics task yielded: 0 means it ended, 1
    // that it can be resumed.
    uint32_t yielded = 0;
    // The registers of the test's own game thread, kept from call to call, including its stack
    // pointer.
    zarnet_context test{};

    void SetUp() override {
        GameCodeTest::SetUp();
        start_console_os();
        velmoor::threads::set_function_lookup(get_function);
        load_section(game_code::Section::main_1050);
        fake_entry(&osSpTaskStartGo_zarnet, [this](uint8_t*, zarnet_context* c) {
            note("start " + names[U32(c->r4)]);
        });
        fake_entry(&osSpTaskYield_zarnet, [this](uint8_t*, zarnet_context*) { note("yield"); });
        fake_entry(&osSpTaskYielded_zarnet, [this](uint8_t*, zarnet_context* c) { c->r2 = yielded; });
        fake_entry(&osViSwapBuffer_zarnet, [this](uint8_t*, zarnet_context* c) { note("swap " + hex(U32(c->r4))); });
        fake_entry(&osViBlack_zarnet, [this](uint8_t*, zarnet_context* c) { note("black " + hex(U32(c->r4))); });
        fake_entry(&osViSetYScale_zarnet, [this](uint8_t*, zarnet_context* c) {
            // to_string writes six decimals, and five characters are kept, so 0.8333 becomes
            // 0.833, cut and not rounded.
            note("yscale " + std::to_string(c->f12.fl).substr(0, 5));
        });
        auto framebuffer = [this](uint8_t*, zarnet_context* c) { c->r2 = zarnet_sext32(shown_framebuffer); };
        fake_entry(&osViGetCurrentFramebuffer_zarnet, framebuffer);
        fake_entry(&osViGetNextFramebuffer_zarnet, framebuffer);
        for (TranslatedFunc* quiet : {&osCreateViManager_zarnet, &osViSetMode_zarnet, &osViSetEvent_zarnet}) {
            fake_entry(quiet, [](uint8_t*, zarnet_context*) {});
        }
        fake(0x800371A0, [this](uint8_t*, zarnet_context*) { note("reset path"); });
        zarnet_init_context(&test);
        test.r29 = guest(0x807F0000);
    }

    static std::string hex(uint32_t v) {
        char text[16];
        std::snprintf(text, sizeof text, "%X", v);
        return text;
    }
    void note(std::string line) {
        std::lock_guard lock(mutex);
        events.push_back(std::move(line));
    }
    // Hands over the events and empties the list, so each check sees only what happened since the
    // one before.
    std::vector<std::string> taken_events() {
        std::lock_guard lock(mutex);
        return std::exchange(events, {});
    }

    // A console entry point called by the test's game thread.
    int32_t os(TranslatedFunc* f, uint32_t a0, uint32_t a1 = 0, uint32_t a2 = 0) {
        test.r4 = guest(a0);
        test.r5 = guest(a1);
        test.r6 = guest(a2);
        f(rdram, &test);
        return int32_t(U32(test.r2));
    }
    // Flag 1 lets the send block on a full queue. The assertion ends only this helper, not the
    // test that called it.
    void send(uint32_t queue, uint32_t msg) { ASSERT_EQ(os(osSendMesg_zarnet, queue, msg, 1), 0); }
    // Everything waiting in `queue`, taken without blocking.
    std::vector<uint32_t> drain(uint32_t queue) {
        std::vector<uint32_t> out;
        // The message lands in the test's own guest stack, above the argument area that calls may
        // use.
        const uint32_t slot = U32(test.r29) + 0x20;
        while (os(osRecvMesg_zarnet, queue, slot, 0) == 0) out.push_back(w32(slot));
        return out;
    }

    // Creates the scheduler from the test's thread; its threads run up to
    // their first waits.
    void create(uint32_t tv = 1) {
        // The function is called directly with the test's registers, because creation has to
        // happen on the test's game thread. The word at stack offset 16 is the field count, 1.
        w32(kTvType, tv);
        os(osCreateMesgQueue_zarnet, kReplies, kReplies + 0x18, 8);
        w32(U32(test.r29) + 16, 1);
        test.r4 = guest(kScheduler);
        test.r5 = guest(kSchedulerStack);
        test.r6 = guest(120);
        test.r7 = guest(2);
        func_80000BF0(rdram, &test);
        taken_events(); // the creation's blanking
    }

    // Task k: 1 graphics, 2 audio; its reply message is its number.
    uint32_t task(uint32_t k, const std::string& name, uint32_t type, uint32_t flags = 0, uint32_t fb = kFramebuffer0) {
        const uint32_t t = kTasks + 0x100 * k;
        w32(t + kTaskFlags, flags);
        w32(t + kTaskFramebuffer, fb);
        w32(t + kTaskConsoleTask, type);
        w32(t + kTaskReplyQueue, kReplies);
        w32(t + kTaskReplyMessage, k);
        names[t + kTaskConsoleTask] = name;
        return t;
    }

    // The word at offset 8 of a message queue is the number of messages waiting in it.
    uint32_t sp_messages() const { return w32(kSpQueue + 8); }
};

using Events = std::vector<std::string>;
using Replies = std::vector<uint32_t>;

// An audio task arriving while a graphics task runs: the graphics task is
// asked to yield; both threads then wait on the SP queue, and the audio-task
// thread, of higher priority, must take the first message though it started
// waiting later. The graphics task ended rather than yielded, so its end is
// passed on through the SP queue.
TEST_F(SchedulerThreads, AudioArrivingDuringGraphicsRunsFirstAndRepostsTheEnd) {
    velmoor::threads::GameThreadScope scope(1, 99);
    create();
    const uint32_t g = task(1, "G1", 1, kTaskSwap);
    const uint32_t a = task(2, "A1", 2);

    send(kGraphicsQueue, g);
    EXPECT_EQ(taken_events(), Events{"start G1"});
    send(kAudioQueue, a);
    EXPECT_EQ(taken_events(), Events{"yield"});
    send(kSpQueue, kSpMessage); // the graphics task's end
    EXPECT_EQ(taken_events(), Events{"start A1"});
    EXPECT_EQ(w32(kRunningAudio), a);
    send(kSpQueue, kSpMessage); // the audio task's end
    EXPECT_TRUE(taken_events().empty());
    EXPECT_EQ(drain(kReplies), Replies{2});
    // Only two SP messages were sent, and the audio thread took both. The graphics thread can know
    // of its end only through the one passed on.
    EXPECT_EQ(w32(kRunningGraphics), 0u) << "the graphics thread saw its end";
    // The graphics task is answered after both its SP and its DP message; until here only the
    // audio reply had come.
    send(kDpQueue, kDpMessage);
    EXPECT_EQ(taken_events(), Events{"swap " + hex(kFramebuffer0)});
    EXPECT_EQ(drain(kReplies), Replies{1});
    // A message left over would later be taken for the end of another task.
    EXPECT_EQ(sp_messages(), 0u);
    EXPECT_EQ(w32(kRunningAudio) | w32(kWaitingGraphics), 0u);
}

TEST_F(SchedulerThreads, AYieldedGraphicsTaskIsStartedAgainAfterTheAudioTask) {
    velmoor::threads::GameThreadScope scope(1, 99);
    create();
    // The graphics task now really yields. Passing on an SP message would be wrong here, as the
    // graphics thread would read it as the end of a task that has only been started again.
    yielded = 1;
    task(1, "G1", 1, kTaskSwap);
    send(kGraphicsQueue, kTasks + 0x100);
    send(kAudioQueue, task(2, "A1", 2));
    send(kSpQueue, kSpMessage); // yielded
    send(kSpQueue, kSpMessage); // audio done
    EXPECT_EQ(taken_events(), (Events{"start G1", "yield", "start A1", "start G1"}));
    EXPECT_EQ(drain(kReplies), Replies{2});
    EXPECT_EQ(sp_messages(), 0u) << "nothing reposted";
    send(kSpQueue, kSpMessage);
    send(kDpQueue, kDpMessage);
    EXPECT_EQ(drain(kReplies), Replies{1});
}

// A graphics task arriving while an audio task runs waits for it; the audio
// task alone puts one message on the SP queue.
TEST_F(SchedulerThreads, GraphicsArrivingDuringAudioWaitsForIt) {
    velmoor::threads::GameThreadScope scope(1, 99);
    create();
    send(kAudioQueue, task(2, "A1", 2));
    EXPECT_EQ(taken_events(), Events{"start A1"});
    const uint32_t g = task(1, "G1", 1);
    send(kGraphicsQueue, g);
    EXPECT_TRUE(taken_events().empty());
    EXPECT_EQ(w32(kWaitingGraphics), g);
    // This one message ends the audio task and lets the graphics task start.
    send(kSpQueue, kSpMessage);
    EXPECT_EQ(taken_events(), Events{"start G1"});
    EXPECT_EQ(drain(kReplies), Replies{2});
    EXPECT_EQ(w32(kWaitingGraphics), 0u);
    EXPECT_EQ(sp_messages(), 0u);
    send(kSpQueue, kSpMessage);
    send(kDpQueue, kDpMessage);
    EXPECT_TRUE(taken_events().empty()) << "no swap without flag 0x40";
    EXPECT_EQ(drain(kReplies), Replies{1});
}

// The mark kFirstSwap is set by hand after creation. The first round must set the vertical scale
// on PAL only, unblank, then swap; the second must only swap.
TEST_F(SchedulerThreads, TheFirstSwapUnblanksTheScreenOnce) {
    const struct {
        uint32_t tv;
        Events first;
    } cases[] = {{0, {"yscale 0.833", "black 0", "swap 8038F800"}}, {1, {"black 0", "swap 8038F800"}}};
    for (const auto& c : cases) {
        {
            velmoor::threads::GameThreadScope scope(1, 99);
            create(c.tv);
            w32(kFirstSwap, 1);
            for (int round = 0; round < 2; ++round) {
                send(kGraphicsQueue, task(1, "G1", 1, kChunkLast));
                send(kSpQueue, kSpMessage);
                send(kDpQueue, kDpMessage);
                auto got = taken_events();
                // Stops here if nothing was noted, since erasing the first of no events is
                // undefined.
                ASSERT_FALSE(got.empty());
                got.erase(got.begin()); // the start
                EXPECT_EQ(got, round == 0 ? c.first : Events{"swap 8038F800"}) << "TV " << c.tv << " round " << round;
                EXPECT_EQ(drain(kReplies), Replies{1});
            }
            EXPECT_EQ(w32(kFirstSwap), 0u);
        }
        // The scope has closed by now. The old scheduler's threads are parked and the OS is
        // started afresh, so the next TV type gets a scheduler of its own.
        ASSERT_TRUE(velmoor::threads::park_all(2000));
        start_console_os();
    }
}

TEST_F(SchedulerThreads, AGraphicsTaskWaitsWhileItsFramebufferIsShown) {
    velmoor::threads::GameThreadScope scope(1, 99);
    create();
    shown_framebuffer = kFramebuffer0;
    send(kGraphicsQueue, task(1, "G1", 1, 0, kFramebuffer0));
    EXPECT_TRUE(taken_events().empty());
    // A retrace makes the waiting task look at the shown framebuffer again; it starts on the first
    // one that finds another buffer there.
    send(kScheduler + kInterruptQueue, kRetraceMessage); // still shown
    EXPECT_TRUE(taken_events().empty());
    shown_framebuffer = kFramebuffer1;
    send(kScheduler + kInterruptQueue, kRetraceMessage);
    EXPECT_EQ(taken_events(), Events{"start G1"});
}

// Retraces go to every client, newest first; a pre-NMI too, and a client
// added after it hears of it at once. After the delay's retraces the reset
// is done: the screen stays black and tasks are answered without running.
TEST_F(SchedulerThreads, ClientsHearRetracesNewestFirstAndThePreNmi) {
    constexpr uint32_t kClientA = 0x80240000, kClientB = 0x80240010, kClientC = 0x80240020;
    constexpr uint32_t kQueueA = 0x80241000, kQueueB = 0x80241100, kQueueC = 0x80241200;
    velmoor::threads::GameThreadScope scope(1, 99);
    std::vector<uint32_t> sent_to;
    // Sends to the three client queues are noted in order and then carried out, because the
    // messages are read back later.
    fake_entry(&osSendMesg_zarnet, [&](uint8_t* r, zarnet_context* c) {
        const uint32_t q = U32(c->r4);
        if (q == kQueueA || q == kQueueB || q == kQueueC) sent_to.push_back(q);
        osSendMesg_zarnet(r, c);
    });
    create();
    for (uint32_t q : {kQueueA, kQueueB, kQueueC}) os(osCreateMesgQueue_zarnet, q, q + 0x18, 8);
    test.r4 = guest(kScheduler);
    for (auto [client, queue] : {std::pair{kClientA, kQueueA}, std::pair{kClientB, kQueueB}}) {
        test.r4 = guest(kScheduler);
        test.r5 = guest(client);
        test.r6 = guest(queue);
        func_80000E98(rdram, &test);
    }
    send(kScheduler + kInterruptQueue, kRetraceMessage);
    EXPECT_EQ(sent_to, (std::vector<uint32_t>{kQueueB, kQueueA}));
    EXPECT_EQ(w32(kScheduler + kRetraceCounter), 1u);
    EXPECT_EQ(drain(kQueueA), Replies{kScheduler + kRetraceRecord});

    send(kScheduler + kInterruptQueue, kPreNmiMessage);
    EXPECT_EQ(w16(kResetState), 1);
    // This queue was not drained after the retrace, so it holds both messages in the order they
    // came.
    EXPECT_EQ(drain(kQueueB), (Replies{kScheduler + kRetraceRecord, kScheduler + kPreNmiRecord}));
    test.r4 = guest(kScheduler);
    test.r5 = guest(kClientC);
    test.r6 = guest(kQueueC);
    func_80000E98(rdram, &test);
    // Nothing was sent between adding this client and the check, so the message comes from the
    // adding itself.
    EXPECT_EQ(drain(kQueueC), Replies{kScheduler + kPreNmiRecord});

    taken_events();
    // With one field on NTSC the delay is 30 - 5 = 25. State 1 lasts through 25 retraces and the
    // 26th ends it. The client queues hold 8 messages and are no longer drained, so a full one
    // must not hold the scheduler up.
    for (int i = 0; i < 25; ++i) send(kScheduler + kInterruptQueue, kRetraceMessage);
    EXPECT_EQ(w16(kResetState), 1) << "25 retraces of delay on NTSC";
    send(kScheduler + kInterruptQueue, kRetraceMessage);
    EXPECT_EQ(w16(kResetState), 3);
    // Nothing was taken during the 25 retraces, so this also shows that they caused no screen
    // change.
    EXPECT_EQ(taken_events(), (Events{"reset path", "yscale 1.000", "black 1"}));
    send(kScheduler + kInterruptQueue, kRetraceMessage);
    EXPECT_EQ(taken_events(), (Events{"reset path", "yscale 1.000", "black 1"})) << "repeated every retrace";

    const uint32_t g = task(1, "G1", 1, kTaskSwap);
    // No SP or DP message follows; both replies have to come from the sends alone.
    send(kGraphicsQueue, g);
    send(kAudioQueue, task(2, "A1", 2));
    EXPECT_TRUE(taken_events().empty());
    EXPECT_EQ(drain(kReplies), (Replies{g, 2})) << "graphics answered with the task, audio with its message";
}

} // namespace
