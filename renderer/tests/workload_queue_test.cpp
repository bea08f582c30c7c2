// The workload ring and its two threads, driven by a fake renderer whose
// rendering the test holds and releases; every wait is for an event the
// queue reports.
#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "lumir/lumir_workload_queue.h"
#include "lumir/lumir_workload_renderer.h"

namespace {

using Lumir::WorkloadQueue;

// Records the slots it renders; rendering waits while `held` is set.
struct FakeRenderer : WorkloadQueue::Renderer {
    // Guards the fields below, which the queue's threads and the test thread share. It is separate
    // from the queue's own locking.
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<uint32_t> rendered;
    bool held = false;
    // True while renderWorkload is waiting, which lets a test know that the render thread has
    // really taken a slot.
    bool inside = false;
    uint32_t idleDispatches = 0;

    // Runs on the render thread. The slot is recorded before its id is reported, so a test that
    // has waited for the id finds the entry in rendered.
    bool renderWorkload(WorkloadQueue &queue, uint32_t slot) override {
        std::unique_lock lock(mutex);
        inside = true;
        changed.notify_all();
        // A stop makes the condition true but does not signal this variable, so a held renderer
        // still needs hold(false) to wake it.
        changed.wait(lock, [&] { return !held || !queue.running(); });
        inside = false;
        rendered.push_back(slot);
        // Released first, so that the queue wakes its waiters without this mutex being held.
        lock.unlock();
        queue.threadAdvanceWorkloadId(queue.workload(slot).workloadId);
        return queue.running();
    }
    void idleDispatch() override {
        std::lock_guard lock(mutex);
        idleDispatches++;
        changed.notify_all();
    }
    void hold(bool on) {
        std::lock_guard lock(mutex);
        held = on;
        changed.notify_all();
    }
    // The predicate runs with the mutex held, so it may read the fields directly but must not call
    // hold. It is looked at again only after a notification, which comes with entering
    // renderWorkload, an idle dispatch or hold, not with a new entry in rendered.
    template <typename P> void waitFor(P predicate) {
        std::unique_lock lock(mutex);
        changed.wait(lock, predicate);
    }
};

// Closes the slot being filled as workload `id`.
void produce(WorkloadQueue &queue, uint64_t id) {
    queue.writeSlot().begin(id);
    queue.writeSlot().workloadId = id;
    queue.advanceToNextWorkload();
}

TEST(WorkloadQueue, StartsEmptyWithTheBarrierBehindSlotZero) {
    WorkloadQueue queue;
    EXPECT_EQ(queue.writeCursor(), 0u);
    // The ring has eight slots, so the one before slot 0 is slot 7.
    EXPECT_EQ(queue.previousWriteCursor(), 7u);
    EXPECT_EQ(queue.barrierCursor(), 7u);
    EXPECT_EQ(queue.processedWorkloadId(), 0u);
}

TEST(WorkloadQueue, StalledRenderThreadStopsTheProducerBeforeSlotSeven) {
    WorkloadQueue queue;
    FakeRenderer renderer;
    renderer.hold(true);
    std::mutex stallMutex;
    std::condition_variable stallChanged;
    uint32_t stalls = 0;
    // Set before the threads start and the producer runs, so the first stall cannot be missed.
    queue.setProducerStallObserver([&] {
        std::lock_guard lock(stallMutex);
        stalls++;
        stallChanged.notify_all();
    });
    queue.start(&renderer);

    // The seventh call blocks, so producing needs its own thread while the test looks at the
    // stalled state.
    std::thread producer([&] {
        for (uint64_t id = 1; id <= 7; id++) produce(queue, id);
    });
    {
        std::unique_lock lock(stallMutex);
        stallChanged.wait(lock, [&] { return stalls == 1; });
    }
    // Slots 0-5 are handed over; slot 6 cannot be, since the slot after it
    // is the barrier the render thread still holds.
    EXPECT_EQ(queue.writeCursor(), 6u);
    // The producer can stall before the render thread has entered the renderer, so this waits for
    // that as well.
    renderer.waitFor([&] { return renderer.inside; });
    EXPECT_TRUE(renderer.rendered.empty());

    renderer.hold(false);
    producer.join();
    EXPECT_EQ(queue.writeCursor(), 7u);
    queue.waitForWorkloadId(7);
    // The id is reported from inside renderWorkload, so reaching it does not yet mean that the
    // thread is done with the slot. The barrier and the list are read only after the queue is
    // idle.
    queue.waitForIdle();
    EXPECT_EQ(renderer.rendered, (std::vector<uint32_t>{0, 1, 2, 3, 4, 5, 6}));
    // The barrier has followed the last rendered slot. Once it left slot 7, the producer could
    // move there, which is why the cursor above reached 7.
    EXPECT_EQ(queue.barrierCursor(), 6u);
    EXPECT_EQ(stalls, 1u);
}

TEST(WorkloadQueue, RepeatRendersTheLastSlotAgainAndKeepsTheBarrier) {
    WorkloadQueue queue;
    FakeRenderer renderer;
    queue.start(&renderer);
    produce(queue, 1);
    produce(queue, 2);
    queue.waitForWorkloadId(2);
    // The queue must be idle before the last slot is changed in place, since the render thread
    // would otherwise still be reading it.
    queue.waitForIdle();
    EXPECT_EQ(queue.barrierCursor(), 1u);

    Lumir::Workload &last = queue.previousWriteSlot();
    // A new id is needed, because id 2 has already been reached and waiting for it would return
    // before the repeat was rendered.
    last.workloadId = 3;
    last.repeat = true;
    queue.repeatLastWorkload();
    queue.waitForWorkloadId(3);
    queue.waitForIdle();
    EXPECT_EQ(renderer.rendered, (std::vector<uint32_t>{0, 1, 1}));
    EXPECT_EQ(queue.barrierCursor(), 1u);

    // The ring goes on from where the producer is.
    produce(queue, 4);
    queue.waitForWorkloadId(4);
    queue.waitForIdle();
    EXPECT_EQ(renderer.rendered.back(), 2u);
    EXPECT_EQ(queue.barrierCursor(), 2u);
}

TEST(WorkloadQueue, StoppingReleasesEveryWaiter) {
    WorkloadQueue queue;
    FakeRenderer renderer;
    renderer.hold(true);
    queue.start(&renderer);
    // Six workloads fit without blocking, so they can be produced on this thread; the seventh,
    // further down, is the one that stalls.
    for (uint64_t id = 1; id <= 6; id++) produce(queue, id);
    renderer.waitFor([&] { return renderer.inside; });

    std::mutex stallMutex;
    std::condition_variable stallChanged;
    bool stalled = false;
    queue.setProducerStallObserver([&] {
        std::lock_guard lock(stallMutex);
        stalled = true;
        stallChanged.notify_all();
    });
    std::thread producer([&] { produce(queue, 7); });
    // No workload with id 100 is ever produced, so only the stop can release this waiter.
    std::thread idWaiter([&] { queue.waitForWorkloadId(100); });
    {
        std::unique_lock lock(stallMutex);
        stallChanged.wait(lock, [&] { return stalled; });
    }
    // The held renderer only lets go once told; the stop itself must not
    // depend on it for the waiters.
    std::thread stopper([&] { queue.stop(); });
    // Joined while the renderer is still held, which proves that the stop wakes waiters without
    // the current render finishing. Releasing the renderer first would hide a stop that depends on
    // it.
    idWaiter.join();
    renderer.hold(false);
    stopper.join();
    producer.join();
    EXPECT_FALSE(queue.running());
    // Once stopped, waiting for any id returns at once.
    queue.waitForWorkloadId(1000);
}

TEST(WorkloadQueue, IdleThreadDispatchesOnlyOnRequest) {
    WorkloadQueue queue;
    FakeRenderer renderer;
    queue.start(&renderer);
    produce(queue, 1);
    queue.waitForWorkloadId(1);
    queue.waitForIdle();
    {
        // The idle thread writes this counter under the same mutex.
        std::lock_guard lock(renderer.mutex);
        EXPECT_EQ(renderer.idleDispatches, 0u);
    }
    queue.setIdleActive(true);
    // Waiting for two dispatches shows that a single request keeps the idle thread working until
    // it is switched off.
    renderer.waitFor([&] { return renderer.idleDispatches >= 2; });
    queue.setIdleActive(false);
    queue.stop();
}

// The render thread over the real ring with the real pacing: a drawer
// records what each displayed frame was asked to draw.
struct RecordingDrawer : Lumir::WorkloadRenderer::Drawer {
    struct Draw {
        uint32_t slot;
        float curWeight;
        int32_t generatedTarget;
        // The frame pointers are kept only to compare identity between draws and are never
        // followed.
        const Lumir::GameFrame *previous;
        const Lumir::GameFrame *current;
    };
    std::vector<Draw> draws; // read only after waitForIdle
    void draw(WorkloadQueue &, const Lumir::WorkloadRenderer::DrawRequest &r) override {
        draws.push_back({r.slot, r.frame.curWeight, r.frame.generatedTarget, r.previous, r.current});
    }
};

TEST(WorkloadRendererThread, GameFramesAtSixtyShownAtOneHundredTwenty) {
    // This flag is global. Clearing it first means that the later check can pass only if the
    // renderer set it, and clearing it again at the end keeps it from reaching other tests.
    Lumir::qrvInterpActive = false;
    WorkloadQueue queue;
    RecordingDrawer drawer;
    Lumir::PresentSlots slots;
    Lumir::WorkloadRenderer::Hooks hooks;
    // Showing 120 frames for a game running at 60 means two draws for each workload, so three
    // workloads give six draws at weights 0.5 and 1.
    hooks.targetRate = [] { return 120u; };
    hooks.chooseTarget = [](const Lumir::Workload &w, uint32_t &address, int32_t &pair) {
        address = w.fbPairs[0].colorImage.address;
        pair = 0;
        return true;
    };
    Lumir::PacingSwitches switches;
    switches.noSkip = true; // the real clock must not decide what is drawn
    Lumir::WorkloadRenderer renderer(drawer, slots, hooks, switches);
    queue.start(&renderer);
    for (uint64_t id = 1; id <= 3; id++) {
        Lumir::Workload &w = queue.writeSlot();
        w.begin(id);
        w.workloadId = id;
        w.presentId = id;
        w.gameRate = 60;
        w.addFramebufferPair(0x100000, 0, 2, 320, 0);
        w.fbPairs[0].drawRect = {0, 0, 1280, 960};
        queue.advanceToNextWorkload();
    }
    queue.waitForWorkloadId(3);
    queue.waitForIdle();
    queue.stop();

    ASSERT_EQ(drawer.draws.size(), 6u);
    for (size_t i = 0; i < drawer.draws.size(); i++) {
        SCOPED_TRACE(i);
        // Two draws share a slot: draws 0 and 1 come from slot 0, draws 2 and 3 from slot 1.
        EXPECT_EQ(drawer.draws[i].slot, i / 2);
        EXPECT_FLOAT_EQ(drawer.draws[i].curWeight, i % 2 == 0 ? 0.5f : 1.0f);
        // The real target first, then the generated one.
        EXPECT_EQ(drawer.draws[i].generatedTarget, i % 2 == 0 ? -1 : 0);
    }
    // Each game frame interpolates from the one before.
    EXPECT_EQ(drawer.draws[2].previous, drawer.draws[0].current);
    EXPECT_EQ(drawer.draws[4].previous, drawer.draws[2].current);
    EXPECT_TRUE(Lumir::qrvInterpActive.load());
    EXPECT_EQ(slots.currentSlot().frameCount, 2u);
    EXPECT_EQ(slots.currentSlot().published, 1u);
    Lumir::qrvInterpActive = false;
}

TEST(WorkloadTraces, SwitchesAreReadOnceFromTheEnvironment) {
    using Switches = Lumir::WorkloadRenderer::TraceSwitches;
    struct Row {
        const char *trace, *fbTrace;
        bool on;
        int32_t first, count;
    };
    // The frame trace text is a first frame and an optional count: "7" gives a first of 7 and a
    // count of 0, and text that is not a number gives -1 and 0, the same as unset.
    const Row rows[] = {
        {nullptr, nullptr, false, -1, 0}, {"", "3,5", true, 3, 5}, {nullptr, "7", false, 7, 0},
        {"1", "x", true, -1, 0},
    };
    for (const Row &row : rows) {
        const Switches s = Switches::parse(row.trace, row.fbTrace);
        EXPECT_EQ(s.trace, row.on);
        EXPECT_EQ(s.fbFirst, row.first) << (row.fbTrace ? row.fbTrace : "unset");
        EXPECT_EQ(s.fbCount, row.count);
    }
    // The threadsafe style runs the test program afresh for the child, so the switches are read
    // there for the first time, after setenv, and the parent's environment stays as it was.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            setenv("QRV_TRACE", "", 1);
            setenv("QRV_HFR_FBTRACE", "10,2", 1);
            const Switches &s = Switches::get();
            std::exit(s.trace && s.fbFirst == 10 && s.fbCount == 2 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

// The workload trace and the target-choice trace name the pairs as they are.
TEST(WorkloadTraces, LinesDescribeTheWorkloadAndItsPairs) {
    Lumir::Workload w;
    // The sums in the trace add absolute values, so the negative entries count as positive: these
    // give 36 and not 32, and the positions below give 1.5 + 2 = 3.5. Four floats make one vertex,
    // hence a count of 2.
    w.drawData.triPosFloats = {1, -2, 3, 4, 5, 6, 7, 8};
    w.drawData.posFloats = {-1.5f, 2.0f};
    w.addFramebufferPair(0x100000, 0, 2, 320, 0x200000);
    w.fbPairs[0].gameCallCount = 3;
    w.fbPairs[0].drawRect = Lumir::FixedRect(0, 4, 1280, 960);
    w.runSerial = 9;
    char *buffer = nullptr;
    size_t size = 0;
    // The buffer pointer and size are valid only once the stream is flushed or closed, so the text
    // is built after fclose. The memory belongs to the caller, who frees it.
    std::FILE *out = open_memstream(&buffer, &size);
    Lumir::WorkloadRenderer::traceWorkload(out, w, 61);
    // The present and workload numbers come from the arguments, while the run number 9 is read
    // from the workload.
    Lumir::WorkloadRenderer::traceTargetChoice(out, w, 12, 61, 0x100000, 0);
    std::fclose(out);
    const std::string text(buffer, size);
    std::free(buffer);
    EXPECT_NE(text.find("[qrv][rawtris] count=2 sum=36.0 v0=(1.0,-2.0,3.0,4.0) v1=(5.0,6.0,7.0,8.0)\n"), std::string::npos)
        << text;
    EXPECT_NE(text.find("[qrv][workload#61] fbPairs=1 posFloats=2 posSum=3.5 rdpParams=0 rdpSum=0x0\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("[qrv]   fbPair[0]: color=0x100000 w=320 fmt=0 siz=2 depth=0x200000 calls=3 projs=0 "
                        "clearDepthOnly=0 fillRectOnly=1 drawRect=(0,4)-(1280,960)\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("[qrv hfr fb] present 12 workload 61 run 9 pairs 1 target 0x100000 pair 0\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("[qrv hfr fb]   pair 0 color 0x100000 depth 0x200000 calls 3 fillOnly 1 candidate"),
              std::string::npos)
        << text;
}

} // namespace
