// The present ring and its thread with a fake GPU output and a workload
// queue whose waits the test holds and releases; every wait is for an
// event the queue reports (a present id, an idle thread, a stalled writer).
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "lumir/lumir_framebuffer_manager.h"
#include "lumir/lumir_present_queue.h"
#include "lumir/lumir_render_target.h"
#include "lumir_temp_folder.h"
#include "lumir_vi_picture.h"

namespace {

using Lumir::FramebufferOperation;
using Lumir::PresentQueue;
using Lumir::RenderTarget;
using Lumir::VI;
using Reason = PresentQueue::Reason;

// A texture that only exists, so that a render target counts as not empty.
struct StubTexture : orvane::RenderTexture {
    orvane::RenderTextureDesc desc;
    // A null view is enough because the fake output only records and hands back target pointers;
    // nothing in it samples the texture.
    std::unique_ptr<orvane::RenderTextureView> createTextureView(const orvane::RenderTextureViewDesc &) override {
        return nullptr;
    }
    void setName(const std::string &) override {}
    const orvane::RenderTextureDesc &getDesc() const override { return desc; }
};

// The texture is what separates a target with contents from an empty one, so a test that needs an
// empty target takes one from here and resets its texture.
std::unique_ptr<RenderTarget> filledTarget(uint32_t address) {
    auto target = std::make_unique<RenderTarget>(address, Lumir::Framebuffer::Color, orvane::RenderMultisampling{},
                                                 false);
    target->texture = std::make_unique<StubTexture>();
    return target;
}

// The overrides run on the present thread and record under `mutex`. Tests read the records without
// that lock, which holds only once settle() has returned and the thread is idle.
struct FakeOutput : PresentQueue::Output {
    struct Drawn {
        uint64_t presentId;
        const RenderTarget *source;
        Reason reason;
        uint32_t frame;
    };
    std::mutex mutex;
    std::vector<Drawn> drawn;
    // Owns the targets. Entries in `drawn` keep raw pointers to them and are compared by identity,
    // so a target must stay in the map until the test has made its checks.
    std::map<uint32_t, std::unique_ptr<RenderTarget>> targets; // by framebuffer address
    std::vector<uint32_t> targetsAsked;
    std::unique_ptr<RenderTarget> scratchTarget = filledTarget(0);
    std::vector<std::vector<uint8_t>> scratchCopies;
    // Indexed as lists[list][index] and not owned; whoever fills them keeps the targets alive
    // while the present thread can still draw.
    std::vector<RenderTarget *> lists[3];
    uint32_t presents = 0;
    uint32_t operationsPerformed = 0;
    Lumir::PresentReadback pixels;
    // Called on the present thread as `scratch` and `drawFrame` begin.
    std::function<void(const char *call)> gate;

    bool upkeep(bool) override { return true; }
    bool isEmpty() override { return false; }
    uint32_t refreshRate() override { return 60; }
    void performOperations(const std::vector<FramebufferOperation> &operations,
                           Lumir::FramebufferChangePool &) override {
        // Operations are only counted, not carried out. The count is enough to tell whether a
        // skipped entry's operations were performed along with those of the drawn one.
        std::lock_guard lock(mutex);
        operationsPerformed += uint32_t(operations.size());
    }
    RenderTarget *target(uint32_t address, uint32_t, uint8_t) override {
        std::lock_guard lock(mutex);
        targetsAsked.push_back(address);
        auto it = targets.find(address);
        return it != targets.end() ? it->second.get() : nullptr;
    }
    void copyLastWrite(Lumir::Framebuffer &, RenderTarget *) override {}
    RenderTarget *scratch(const VI &, const std::vector<uint8_t> &ramCopy) override {
        // The gate runs before `mutex` is taken, so a present thread parked in it does not also
        // hold the fake's lock.
        if (gate) gate("scratch");
        std::lock_guard lock(mutex);
        scratchCopies.push_back(ramCopy);
        return scratchTarget.get();
    }
    bool interpolationTarget(uint32_t list, uint32_t index, RenderTarget *&target) override {
        std::lock_guard lock(mutex);
        // An index past the end reports failure and leaves `target` as it was. With two targets in
        // a list, indexes 0 and 1 succeed and 2 does not.
        if (index >= lists[list].size()) return false;
        target = lists[list][index];
        return true;
    }
    bool drawFrame(const PresentQueue::FrameDraw &draw) override {
        if (gate) gate("draw");
        std::lock_guard lock(mutex);
        drawn.push_back({draw.entry->presentId, draw.source, draw.reason, draw.frameIndex});
        // A readback is filled only when the queue asks for one by passing a pointer; it then gets
        // the picture the test put in `pixels`.
        if (draw.readback != nullptr) *draw.readback = pixels;
        return true;
    }
    bool present() override {
        std::lock_guard lock(mutex);
        presents++;
        return true;
    }
};

// The render thread's side as the present thread waits on it: workloads up
// to `allowed` are finished.
struct GatedWorkloads : Lumir::WorkloadQueueAccess {
    std::mutex mutex;
    std::condition_variable changed;
    // The default lets every workload through, so only tests that call allow() with a lower id
    // hold the present thread.
    uint64_t allowed = UINT64_MAX;
    std::vector<uint64_t> waitedFor;

    void waitForWorkloadId(uint64_t id) override {
        std::unique_lock lock(mutex);
        // The id is recorded and announced before the thread blocks. Otherwise
        // waitUntilWaitingFor() could not see a thread that is about to be held.
        waitedFor.push_back(id);
        changed.notify_all();
        // After allow(0) a wait for workload 1 blocks while a wait for 0 returns at once, and 0 is
        // what write() uses when no workload is given.
        changed.wait(lock, [&] { return id <= allowed; });
    }
    void allow(uint64_t id) {
        std::lock_guard lock(mutex);
        allowed = id;
        changed.notify_all();
    }
    // Looks at the latest wait only. The id must be one at which the thread is being held: once it
    // moves on to another wait, back() changes and this call would not return.
    void waitUntilWaitingFor(uint64_t id) {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return !waitedFor.empty() && waitedFor.back() == id; });
    }
    // No test here expects the present queue to ask for a workload slot, so a call ends the
    // process instead of handing out an invented workload.
    Lumir::Workload &writeSlot() override { std::abort(); }
    uint32_t writeCursor() const override { return 0; }
    void advanceToNextWorkload() override {}
    Lumir::Workload &previousWriteSlot() override { std::abort(); }
    void repeatLastWorkload() override {}
    void waitForIdle() override {}
};

class PresentQueueTest : public ::testing::Test {
protected:
    explicit PresentQueueTest(Lumir::PresentSwitches switches = {}) : queue(switches) {}

    void start() {
        // Replacing the pacing sleep with one that returns at once keeps the tests from running at
        // display speed. It is set before setup() so that it is in place for the first entry.
        queue.setPacingSleep([](Lumir::Timer::TimePoint) {});
        queue.setup({&output, &workloads, &shared, &framebuffers});
    }
    void TearDown() override {
        // The gate opens before stop(), because a present thread still blocked in
        // waitForWorkloadId() could not finish. This also covers a test that fails an assertion
        // while the gate is closed.
        workloads.allow(UINT64_MAX);
        queue.stop();
    }

    // Writes one entry the way the frame state does.
    void write(uint64_t presentId, const VI &vi, uint64_t workloadId = 0, std::vector<FramebufferOperation> ops = {}) {
        Lumir::Present &p = queue.writeSlot();
        // The slot belongs to a ring and is used again on later laps, so it is reset first;
        // otherwise operations or a picture from an earlier entry could remain in it.
        p = {};
        p.vi = vi;
        p.presentId = presentId;
        p.workloadId = workloadId;
        p.fbOperations = std::move(ops);
        // Each byte is the low byte of the present id, which lets a test tell whose copy reached
        // scratch(): entry 2 carries sixteen bytes of value 2.
        p.ramCopy.assign(16, uint8_t(presentId));
        // Advancing hands the entry to the present thread, so all fields must be set before it and
        // `p` must not be touched after. This is also the call that can stall when the ring is
        // full.
        queue.advanceToNextPresent();
    }
    // Waiting for the id shows that the entry is done, and waiting for idle that the thread has
    // nothing left in hand. After both, the fake's records can be read without its lock.
    void settle(uint64_t presentId) {
        queue.waitForPresentId(presentId);
        queue.waitForIdle();
    }
    void setCounters(uint32_t count, uint32_t published, bool abandoned = false) {
        std::lock_guard lock(shared.mutex);
        // The whole slot is replaced, so progress left by an earlier game frame does not carry
        // over. A count of 3 with 2 published means one real frame and two generated ones, both
        // ready.
        shared.currentSlot() = {0, published, count, abandoned};
    }
    Lumir::Framebuffer *track(uint32_t address) {
        // A picture is tracked only when both sides know the address: the manager holds the
        // framebuffer and the output holds its target. The returned pointer stays the manager's.
        Lumir::Framebuffer *fb = framebuffers.get(address, 3, 320, 240);
        output.targets[address] = filledTarget(address);
        return fb;
    }

    FakeOutput output;
    GatedWorkloads workloads;
    Lumir::PresentSlots shared;
    Lumir::FramebufferManager framebuffers;
    // Declared last and therefore destroyed first, while the output, workloads, slots and
    // framebuffers whose addresses setup() received still exist.
    PresentQueue queue;
};

TEST_F(PresentQueueTest, FullRingHoldsTheWriterUntilTheThreadReleasesAnEntry) {
    std::mutex stallMutex;
    std::condition_variable stallChanged;
    bool stalled = false;
    queue.setWriterStallObserver([&] {
        std::lock_guard lock(stallMutex);
        stalled = true;
        stallChanged.notify_all();
    });
    workloads.allow(0);
    start();
    // With the gate closed at 0, entry 1 is held and 2 to 7 queue up behind it. These seven writes
    // must return without a stall.
    for (uint64_t id = 1; id <= 7; id++) write(id, VI{}, id);
    workloads.waitUntilWaitingFor(1);
    {
        // The writes ran on this thread and have all returned, so a stall among them would already
        // be visible in the flag.
        std::lock_guard lock(stallMutex);
        EXPECT_FALSE(stalled);
    }
    // The eighth would reach the entry the thread still holds.
    std::thread writer([&] { write(8, VI{}, 8); });
    {
        std::unique_lock lock(stallMutex);
        stallChanged.wait(lock, [&] { return stalled; });
    }
    // A stalled writer must have changed nothing: the held entry is not released and no id is
    // published. The gate has to open before join(), since the writer cannot finish until entry 1
    // is let go.
    EXPECT_EQ(queue.releaseCursor(), 0u);
    EXPECT_EQ(queue.presentedId(), 0u);
    workloads.allow(UINT64_MAX);
    writer.join();
    settle(8);
    EXPECT_EQ(queue.presentedId(), 8u);
}

TEST_F(PresentQueueTest, WaitingEntriesAreSkippedToTheNewestButPublishTheirIdsAndChanges) {
    workloads.allow(0);
    start();
    write(1, VI{}, 1);
    workloads.waitUntilWaitingFor(1);
    // Entries 2 and 3 wait behind 1; each carries two changes.
    FramebufferOperation op;
    op.type = FramebufferOperation::WriteChanges;
    std::vector<uint64_t> changeIds;
    for (uint64_t id = 2; id <= 4; id++) {
        std::vector<FramebufferOperation> ops;
        for (int i = 0; i < 2; i++) {
            // The pool is shared with the present thread, so a change is taken under the
            // framebuffer lock. The lock ends with each pass and is not held when write() is
            // called, which may block.
            std::lock_guard lock(queue.framebufferMutex());
            Lumir::FramebufferChange &change =
                queue.changePool().use(nullptr, Lumir::FramebufferChange::Color, 0, 0, false);
            // The operation refers to its change by id, not by pointer; the same id is used at the
            // end to look the change up in the pool.
            op.writeChanges.id = change.id;
            changeIds.push_back(change.id);
            ops.push_back(op);
        }
        write(id, VI{}, id, ops);
    }
    // Set while entry 1 is still held, so the thread cannot run ahead of it. None of the frames is
    // published, so `presented` can reach 3 only by giving the game frame up.
    setCounters(3, 0);
    workloads.allow(UINT64_MAX);
    settle(4);

    std::vector<uint64_t> drawnIds;
    for (const auto &d : output.drawn) drawnIds.push_back(d.presentId);
    // Entry 1 had already been taken when the others arrived, so it is drawn; of 2, 3 and 4 only
    // the newest is. The skipped ones still wait for their workloads, as the next check shows.
    EXPECT_EQ(drawnIds, (std::vector<uint64_t>{1, 4}));
    EXPECT_EQ(workloads.waitedFor, (std::vector<uint64_t>{1, 2, 3, 4}));
    EXPECT_EQ(queue.presentedId(), 4u);
    EXPECT_EQ(output.operationsPerformed, 2u); // only the drawn entry's
    // Skipped entries still give the game frame up, and every change of
    // every entry goes back to the pool.
    EXPECT_EQ(shared.currentSlot().presented, 3u);
    std::lock_guard lock(queue.framebufferMutex());
    for (uint64_t id : changeIds) EXPECT_FALSE(queue.changePool().get(id)->used) << "change " << id;
}

TEST_F(PresentQueueTest, InvisibleAndUntrackedPicturesStillPresent) {
    start();
    write(1, VI{}); // nothing visible: black
    // Settling after each write keeps one entry in the ring at a time. Written together, the
    // earlier ones could be skipped in favour of the newest and there would be fewer than four
    // draws.
    settle(1);
    write(2, lumir_test::pictureVI(320, 240, 0x100000)); // visible, not tracked: from the RDRAM copy
    settle(2);
    track(0x200000);
    write(3, lumir_test::pictureVI(320, 240, 0x200000));
    settle(3);
    queue.setSkipFramebufferLookup(true);
    write(4, lumir_test::pictureVI(320, 240, 0x200000)); // the developer switch: RDRAM even when tracked
    settle(4);

    ASSERT_EQ(output.drawn.size(), 4u);
    const struct {
        Reason reason;
        const RenderTarget *source;
    } expected[] = {{Reason::NotVisible, nullptr},
                    {Reason::Scratch, output.scratchTarget.get()},
                    {Reason::Shown, output.targets[0x200000].get()},
                    {Reason::Scratch, output.scratchTarget.get()}};
    for (size_t i = 0; i < 4; i++) {
        EXPECT_EQ(output.drawn[i].reason, expected[i].reason) << "entry " << i + 1;
        EXPECT_EQ(output.drawn[i].source, expected[i].source) << "entry " << i + 1;
    }
    // Entries 2 and 4 take the scratch path. The first copy holds sixteen bytes of value 2, so it
    // came from entry 2 itself and not from another slot.
    ASSERT_EQ(output.scratchCopies.size(), 2u);
    EXPECT_EQ(output.scratchCopies[0], std::vector<uint8_t>(16, 2));
    EXPECT_EQ(output.presents, 4u);
}

TEST_F(PresentQueueTest, TrackedTargetWithoutContentsIsABlackFrame) {
    track(0x200000);
    // The target still exists and is found, but it has no texture. That case has its own reason
    // and a null source, and does not fall back to the RDRAM copy.
    output.targets[0x200000]->texture.reset();
    start();
    write(1, lumir_test::pictureVI(320, 240, 0x200000));
    settle(1);
    ASSERT_EQ(output.drawn.size(), 1u);
    EXPECT_EQ(output.drawn[0].reason, Reason::EmptyTarget);
    EXPECT_EQ(output.drawn[0].source, nullptr);
}

// A game frame of three frames: the real one and two generated ones.
class GeneratedFrames : public PresentQueueTest {
protected:
    void SetUp() override {
        Lumir::Framebuffer *fb = track(0x200000);
        {
            // The candidates belong to the configuration, which the present thread also reads, so
            // they are changed under its lock even though the thread is not running yet.
            std::lock_guard lock(shared.configurationMutex);
            shared.presentCandidates = {fb->addressStart};
        }
        // Addresses 1 and 2 only make the targets distinct. Their order in list 0 is the order in
        // which the generated frames are expected on screen.
        generated[0] = filledTarget(1);
        generated[1] = filledTarget(2);
        output.lists[0] = {generated[0].get(), generated[1].get()};
        start();
        // The first showing puts the VI into the history; from the second
        // on the candidate matches it and is interpolated.
        write(1, lumir_test::pictureVI(320, 240, 0x200000));
        settle(1);
        // Drops the draw made by the warm-up entry so that each test counts from zero. The thread
        // is idle here, so no lock is needed.
        output.drawn.clear();
    }
    // These go before the base class's queue is destroyed, so the raw pointers in the list depend
    // on TearDown() having stopped the thread first.
    std::unique_ptr<RenderTarget> generated[2];
};

TEST_F(GeneratedFrames, AllFramesShownWhenTheyArrive) {
    setCounters(3, 2);
    write(2, lumir_test::pictureVI(320, 240, 0x200000));
    settle(2);
    ASSERT_EQ(output.drawn.size(), 3u);
    EXPECT_EQ(output.drawn[0].source, output.targets[0x200000].get());
    EXPECT_EQ(output.drawn[1].source, generated[0].get());
    EXPECT_EQ(output.drawn[2].source, generated[1].get());
    // The counter ends at the 2 frames that were published. Where a game frame is cut short, the
    // tests below expect the full count of 3 instead.
    EXPECT_EQ(shared.currentSlot().presented, 2u);
}

TEST_F(GeneratedFrames, AFrameThatNeverArrivesEndsTheGameFrameAfterTheWait) {
    // The timeout counter is global and other tests may have raised it, so only the difference is
    // checked. Two frames are missing but one timeout is expected: the first ends the whole game
    // frame.
    const uint32_t timeoutsBefore = Lumir::qrvHfrTimeouts.load();
    setCounters(3, 0);
    write(2, lumir_test::pictureVI(320, 240, 0x200000));
    settle(2);
    ASSERT_EQ(output.drawn.size(), 1u); // the real frame only
    EXPECT_EQ(shared.currentSlot().presented, 3u);
    EXPECT_EQ(Lumir::qrvHfrTimeouts.load(), timeoutsBefore + 1);
}

TEST_F(GeneratedFrames, AnAbandonedGameFrameEndsWithoutWaiting) {
    const uint32_t timeoutsBefore = Lumir::qrvHfrTimeouts.load();
    // One of the two generated frames is published, so the real frame and that one are drawn. The
    // abandoned flag replaces the wait for the last one, and the timeout counter stays put.
    setCounters(3, 1, true);
    write(2, lumir_test::pictureVI(320, 240, 0x200000));
    settle(2);
    EXPECT_EQ(output.drawn.size(), 2u);
    EXPECT_EQ(shared.currentSlot().presented, 3u);
    EXPECT_EQ(Lumir::qrvHfrTimeouts.load(), timeoutsBefore);
}

// Holds the present thread inside an output call until the test has looked
// at the locks.
struct CallGate {
    std::mutex mutex;
    std::condition_variable changed;
    std::string call;
    bool inside = false;

    // Runs on the present thread, which keeps whatever locks the queue took before the call. It
    // stays here until at() clears `inside`, so every call that reaches an installed gate needs a
    // matching at().
    void pass(const char *name) {
        std::unique_lock lock(mutex);
        call = name;
        inside = true;
        changed.notify_all();
        changed.wait(lock, [&] { return !inside; });
    }
    template <typename Look> void at(const std::string &name, Look look) {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return inside && call == name; });
        // The look runs while the other thread is parked, so what it sees of the locks cannot
        // change under it. Clearing `inside` afterwards stops a second at() with the same name
        // from matching the same call.
        look();
        inside = false;
        changed.notify_all();
    }
};

// Must be called from a thread that does not own the mutex, since try_lock() on one's own
// std::mutex is undefined. A lock gained by the attempt is given back at once.
bool heldElsewhere(std::mutex &mutex) {
    if (!mutex.try_lock()) return true;
    mutex.unlock();
    return false;
}

// What the present thread holds while it touches targets: the target lock
// through every draw, the generated frames' included, and while a scratch
// picture's target is looked up and made also the framebuffer lock, which
// guards the target map. The render thread makes, changes and destroys
// targets only under them, so none changes or goes under a draw.
TEST_F(GeneratedFrames, TargetsAreLookedUpAndDrawnUnderTheirLocks) {
    CallGate gate;
    output.gate = [&](const char *call) { gate.pass(call); };
    const auto expectHeld = [&](bool framebufferLock, const std::string &what) {
        EXPECT_TRUE(heldElsewhere(shared.targetMutex)) << what;
        // Compared for equality, so a draw also fails the test if it holds the framebuffer lock,
        // not only a scratch lookup that lacks it.
        EXPECT_EQ(heldElsewhere(queue.framebufferMutex()), framebufferLock) << what;
    };
    // An untracked framebuffer: the picture comes from the entry's RDRAM copy.
    write(2, lumir_test::pictureVI(320, 240, 0x300000));
    gate.at("scratch", [&] { expectHeld(true, "scratch picture"); });
    gate.at("draw", [&] { expectHeld(false, "scratch frame"); });
    settle(2);

    setCounters(3, 2);
    write(3, lumir_test::pictureVI(320, 240, 0x200000));
    // One pass for the real frame and one for each generated frame. With fewer passes the present
    // thread would stay parked and settle() would not return.
    for (int frame = 0; frame < 3; frame++) {
        gate.at("draw", [&] { expectHeld(false, "frame " + std::to_string(frame)); });
    }
    settle(3);
    // The gate refers to a local of this test, so it is removed before the local goes. The thread
    // is idle after settle(), so nothing is calling it.
    output.gate = nullptr;
    ASSERT_EQ(output.drawn.size(), 4u);
    EXPECT_EQ(output.drawn[2].source, generated[0].get());
    EXPECT_EQ(output.drawn[3].source, generated[1].get());
}

TEST_F(PresentQueueTest, SkipBufferingShowsACandidateMatchingARecentVI) {
    const struct {
        Lumir::PresentationMode mode;
        uint32_t shown;
    } rows[] = {{Lumir::PresentationMode::Console, 0x200000}, {Lumir::PresentationMode::SkipBuffering, 0x100000}};
    track(0x100000);
    track(0x200000);
    track(0x300000);
    {
        std::lock_guard lock(shared.configurationMutex);
        // 0x300000 never was shown by a VI: never a match.
        shared.presentCandidates = {0x300000, 0x100000};
    }
    setCounters(1, 0); // a matching candidate is shown for the frames of its game frame
    start();
    // This showing puts 0x100000 into the history, without which it could not match in the second
    // row.
    write(1, lumir_test::pictureVI(320, 240, 0x100000));
    settle(1);
    uint64_t id = 1;
    for (const auto &row : rows) {
        {
            std::lock_guard lock(shared.configurationMutex);
            shared.configuration.presentationMode = row.mode;
        }
        output.drawn.clear();
        // Both rows name the same picture, so the mode alone decides what is drawn: Console shows
        // 0x200000 itself, SkipBuffering the candidate 0x100000.
        write(++id, lumir_test::pictureVI(320, 240, 0x200000));
        settle(id);
        ASSERT_EQ(output.drawn.size(), 1u);
        EXPECT_EQ(output.drawn[0].source, output.targets[row.shown].get()) << "mode " << int(row.mode);
    }
    // The history holds what the VI named, not the candidate shown.
    EXPECT_EQ(queue.viHistory().top().vi.fbAddress(), 0x200000u);
}

TEST(PresentQueueDiagnostics, LuminanceCsvAndFrameDumpsCountTheirPresents) {
    LumirTest::TempFolder folder("lumir-present-lum");
    // The statement runs in a child process, so its chdir() does not move the other tests. The
    // files it leaves in the folder are checked by the parent, and a failed chdir() exits with 2,
    // which fails the expectation.
    EXPECT_EXIT(
        {
            if (chdir(folder.path.c_str()) != 0) std::_Exit(2);
            Lumir::PresentSwitches switches;
            switches.lum = true;
            FakeOutput output;
            output.pixels.width = 16;
            output.pixels.height = 8;
            output.pixels.bytes.assign(16 * 8 * 4, 0x40);
            Lumir::PresentSlots shared;
            Lumir::FramebufferManager framebuffers;
            PresentQueue queue(switches);
            queue.setup({&output, nullptr, &shared, &framebuffers});
            for (uint64_t id = 1; id <= 1510; id++) {
                Lumir::Present &p = queue.writeSlot();
                p = {};
                p.presentId = id;
                queue.advanceToNextPresent();
                // Waiting for each id keeps the writer one entry ahead at most. If entries were
                // skipped, the number of presents would fall behind the ids and the frame numbers
                // below would not fit.
                queue.waitForPresentId(id);
            }
            queue.waitForIdle();
            queue.stop();
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(0), "");

    std::ifstream csv(folder.path / "qrv_present_lum.csv");
    std::vector<std::string> lines;
    for (std::string line; std::getline(csv, line);) lines.push_back(line);
    // One line for each present from 240 to 1500 inclusive, which makes 1261. The run goes on to
    // 1510, so the upper end is tested too.
    ASSERT_EQ(lines.size(), 1500u - 240u + 1u);
    EXPECT_EQ(lines.front().substr(0, 4), "240,");
    EXPECT_EQ(lines.back().substr(0, 5), "1500,");
    // Every byte of the picture is 0x40, which is 64, so the luminance is 64.00 whatever the
    // channel weights, as long as they add up to one.
    EXPECT_NE(lines.front().find(",64.00"), std::string::npos) << lines.front();
    std::vector<std::string> dumps;
    for (const auto &e : std::filesystem::directory_iterator(folder.path)) {
        const std::string name = e.path().filename().string();
        // The CSV shares the name prefix, so the extension is checked as well. Directory order is
        // unspecified, hence the sort; the zero-padded numbers make it numeric.
        if (name.rfind("qrv_present_", 0) == 0 && e.path().extension() == ".bmp") dumps.push_back(name);
    }
    std::sort(dumps.begin(), dumps.end());
    ASSERT_EQ(dumps.size(), 13u);
    EXPECT_EQ(dumps.front(), "qrv_present_0600.bmp");
    EXPECT_EQ(dumps.back(), "qrv_present_0612.bmp");
    EXPECT_EQ(std::filesystem::file_size(folder.path / dumps.front()), 54u + 16 * 8 * 4);
}

TEST(PresentReadbackConversion, HalfFloatPixelsBecomeSdrBytesAndNits) {
    // Half floats: 0 = 0x0000, 0.5 = 0x3800, 1.0 = 0x3C00, 2.5 = 0x4100.
    const struct {
        uint16_t r, g, b;
        float sdrScale;
        uint8_t bgr[3];
        // Nits are 80 times the linear value and do not depend on sdrScale, while the bytes do:
        // 1.0 / 2.5 = 0.4, which the sRGB curve turns into 170.
        double nits;
    } rows[] = {
        {0x4100, 0x4100, 0x4100, 2.5f, {255, 255, 255}, 200.0}, // paper white stays white
        {0x3C00, 0x0000, 0x0000, 2.5f, {0, 0, 170}, 0.2126 * 80},
        {0x3800, 0x3800, 0x3800, 1.0f, {188, 188, 188}, 40.0},
        {0x0000, 0x0000, 0x0000, 2.5f, {0, 0, 0}, 0.0},
    };
    for (const auto &row : rows) {
        Lumir::PresentReadback readback;
        readback.width = 1;
        readback.height = 1;
        readback.halfFloat = true;
        const uint16_t halves[4] = {row.r, row.g, row.b, 0x3C00};
        readback.bytes.resize(8);
        std::memcpy(readback.bytes.data(), halves, 8);
        std::vector<uint8_t> bgra;
        double mean = 0, max = 0;
        Lumir::hdrReadbackToBgra(readback, row.sdrScale, bgra, mean, max);
        ASSERT_EQ(bgra.size(), 4u);
        EXPECT_EQ(bgra[0], row.bgr[0]);
        EXPECT_EQ(bgra[1], row.bgr[1]);
        EXPECT_EQ(bgra[2], row.bgr[2]);
        EXPECT_EQ(bgra[3], 255);
        // With a single pixel the mean and the maximum are the same value, so both are checked
        // against one column.
        EXPECT_NEAR(mean, row.nits, 0.01);
        EXPECT_NEAR(max, row.nits, 0.01);
    }
}

TEST(PresentBmp, HeaderDescribesATopDownThirtyTwoBitImage) {
    const std::vector<uint8_t> pixels(3 * 2 * 4, 7);
    const std::vector<uint8_t> bmp = Lumir::encodeBmp(pixels.data(), 3, 2);
    ASSERT_EQ(bmp.size(), 54u + 24u);
    // Joins four bytes, lowest first, as BMP stores its numbers. The height is read this way too
    // and then cast back to a signed value.
    const auto u32 = [&](size_t at) { return uint32_t(bmp[at] | bmp[at + 1] << 8 | bmp[at + 2] << 16 | bmp[at + 3] << 24); };
    EXPECT_EQ(bmp[0], 'B');
    EXPECT_EQ(bmp[1], 'M');
    // 78 is the 54 header bytes plus 24 of pixels: 3 x 2 pixels of 4 bytes. A row of 12 bytes is
    // already a multiple of four, so no padding is added.
    EXPECT_EQ(u32(2), 78u);
    EXPECT_EQ(u32(10), 54u);
    EXPECT_EQ(u32(14), 40u);
    EXPECT_EQ(u32(18), 3u);
    // A negative height marks the top row as stored first, so the pixels can follow the header in
    // the order they were given.
    EXPECT_EQ(int32_t(u32(22)), -2);
    EXPECT_EQ(bmp[28], 32);
    EXPECT_EQ(u32(34), 24u);
    EXPECT_EQ(bmp[54], 7);
}

} // namespace
