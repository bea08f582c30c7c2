// The screen update against a fake present queue: which VI ticks present,
// the frame-rate factors they push, Present Early, identifiers, the debugger
// pause, VI framebuffers outside guest memory, and the RDRAM dump.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <fstream>
#include <iterator>
#include <vector>

#include <unistd.h>

#include "lumir/lumir_state.h"
#include "temp_folder.hpp"

using namespace Lumir;

namespace {

// Drives State's screen update and full sync on one thread and checks what reaches a fake present
// queue. A tick passes a VI to updateScreen, which fills the queue's write slot and hands it over;
// the fake keeps a copy, so a test can look at earlier presents after their slot is reused. The
// fixture joins guest memory, State, queue and enhancement settings by pointer, so changes a test
// makes after set-up take effect on the next call. Results depend on the order of calls, because
// the last VI, the repeat count, the factor history and the identifiers carry over from tick to
// tick.
constexpr size_t MemoryBytes = 4u << 20;

// Two slots used in turn. Handing one over stores a copy and flips the cursor, so
// previousWriteSlot() is then the slot just presented. A repeat leaves the cursor alone, which is
// why repeated ticks keep stamping the same slot. The waits return at once because no other thread
// consumes the presents.
struct FakePresentQueue : PresentQueueAccess {
    Present slots[2];
    uint32_t cursor = 0;
    std::vector<Present> handedOver;
    int repeats = 0;
    bool view = false;
    std::mutex mutex;
    FramebufferChangePool pool;
    // Runs inside repeatLastPresent(), so a test can change State in the middle of a tick.
    std::function<void()> onRepeat;

    Present &writeSlot() override { return slots[cursor]; }
    Present &previousWriteSlot() override { return slots[cursor ^ 1]; }
    void advanceToNextPresent() override {
        handedOver.push_back(slots[cursor]);
        cursor ^= 1;
    }
    void repeatLastPresent() override {
        repeats++;
        if (onRepeat) onRepeat();
    }
    void waitForPresentId(uint64_t) override {}
    void waitForIdle() override {}
    std::mutex &framebufferMutex() override { return mutex; }
    FramebufferChangePool &changePool() override { return pool; }
    bool rdramView() const override { return view; }
    bool skipFramebufferLookup() const override { return skipLookup; }
    bool skipLookup = false;
};

// 320x240 16-bit picture at 0x100000 (the origin points one row in).
VI shownVI(uint32_t fbAddress = 0x100000) {
    VI vi;
    vi.status = 0x320E;
    vi.width = 320;
    // One row is 320 pixels of 2 bytes, so 640 bytes. Tests name the framebuffer address and the
    // VI carries that address plus 640.
    vi.origin = fbAddress + 640;
    vi.hStart = (108u << 16) | 748u;
    vi.vStart = (37u << 16) | 511u;
    vi.xScale = 0x200;
    vi.yScale = 0x400;
    return vi;
}

struct ScreenUpdate : ::testing::Test {
    // Must stay declared before state, which takes the buffer's pointer and size when it is
    // constructed.
    std::vector<uint8_t> memory = std::vector<uint8_t>(MemoryBytes, 0);
    State state{memory.data(), memory.size()};
    FakePresentQueue queue;
    EnhancementConfiguration enhancement;

    ScreenUpdate() {
        State::External external;
        external.presentAccess = &queue;
        external.enhancementConfig = &enhancement;
        state.setup(external);
    }
    // Reads the newest entry of the factor history. A tick that pushes nothing leaves the previous
    // tick's factor here.
    uint32_t lastFactor() const { return state.viHistory.factors[state.viHistory.factorIndex]; }
};

// The rows form one sequence, so moving or inserting one changes the counts after it. Two idle
// ticks bring the repeat count to 2, and the CPU write on the next tick pushes 3 and resets the
// count. One idle tick before the new origin gives 2. The blank ticks push nothing, so 2 stays
// until the last row pushes 1. A full copy is 320 * 240 * 2 = 153600 bytes.
TEST_F(ScreenUpdate, TicksPresentOnVIChangesAndCPUWritesAndPushTheirFactors) {
    struct Tick {
        const char *what;
        VI vi;
        uint32_t writeAt; // 0: no write
        bool presents;
        uint32_t repeatCount;
        uint32_t factor; // last pushed factor after the tick
        size_t ramCopyBytes;
    };
    VI hidden = shownVI();
    hidden.status = 0x3200; // blank: no pixel type
    VI eightBit = shownVI();
    eightBit.status = 0x3201;
    const Tick ticks[] = {
        {"first tick: the zero starting VI differs", shownVI(), 0, true, 0, 1, 153600},
        {"same registers, same memory", shownVI(), 0, false, 1, 1, 153600},
        {"again", shownVI(), 0, false, 2, 1, 153600},
        {"CPU write into the picture: factor is the count", shownVI(), 0x100000 + 5000, true, 0, 3, 153600},
        {"write outside the picture", shownVI(), 0x200000, false, 1, 3, 153600},
        {"new origin: factor is count + 1", shownVI(0x180000), 0, true, 0, 2, 153600},
        {"blanked: presents the change, counts nothing", hidden, 0, true, 0, 2, 0},
        {"blank again", hidden, 0, false, 0, 2, 0},
        {"reserved pixel size: no RAM copy", eightBit, 0, true, 0, 1, 0},
    };
    size_t presents = 0;
    for (const Tick &tick : ticks) {
        SCOPED_TRACE(tick.what);
        // XOR with a non-zero value always changes the byte, so the write cannot go unnoticed by
        // leaving memory equal.
        if (tick.writeAt != 0) memory[tick.writeAt] ^= 0x5A;
        state.updateScreen(tick.vi, false);
        if (tick.presents) {
            ASSERT_EQ(queue.handedOver.size(), ++presents);
            const Present &p = queue.handedOver.back();
            EXPECT_EQ(p.vi, tick.vi);
            EXPECT_EQ(p.ramCopy.size(), tick.ramCopyBytes);
            EXPECT_EQ(p.presentId, presents);
            EXPECT_FALSE(p.repeat);
        } else {
            EXPECT_EQ(queue.handedOver.size(), presents);
        }
        EXPECT_EQ(state.viRepeatCount, tick.repeatCount);
        EXPECT_EQ(lastFactor(), tick.factor);
    }
    // The copy is the memory as it was at the tick.
    const Present &written = queue.handedOver[1];
    EXPECT_EQ(written.ramCopy[5000], 0x5A);
}

TEST_F(ScreenUpdate, PresentEarlyLeavesPresentsToTheFullSyncUnlessRDRAMIsViewed) {
    // Set after set-up on purpose: State holds a pointer to this configuration and sees the new
    // mode.
    enhancement.presentation.mode = PresentationMode::PresentEarly;
    state.updateScreen(shownVI(), false);
    EXPECT_TRUE(queue.handedOver.empty());
    EXPECT_EQ(lastFactor(), 1u);
    EXPECT_EQ(state.viHistory.top().vi, shownVI());

    // The full sync's request always presents and leaves the history alone.
    state.updateScreen(shownVI(0x180000), true);
    ASSERT_EQ(queue.handedOver.size(), 1u);
    EXPECT_EQ(queue.handedOver[0].vi, shownVI(0x180000));
    EXPECT_EQ(state.lastVI, shownVI());
    EXPECT_EQ(state.viRepeatCount, 0u);

    queue.view = true;
    // This VI still differs from lastVI, which the full sync's request left at the 0x100000
    // picture, so the tick is a change and the RDRAM view lets it present.
    state.updateScreen(shownVI(0x180000), false);
    EXPECT_EQ(queue.handedOver.size(), 2u);
}

// The end of a frame in "Present Early" mode shows the last pair drawn into
// a framebuffer one of the three VIs of the history scans out.
TEST_F(ScreenUpdate, FullSyncPresentsEarlyTheLastPairAVIShows) {
    struct Pair {
        uint32_t address;
        uint16_t width;
    };
    struct Case {
        const char *what;
        std::vector<Pair> pairs;
        PresentationMode mode;
        bool skipLookup;
        uint32_t presented; // framebuffer address shown, 0: none
    };
    // Every case starts with VIs for 0x100000 and then 0x180000 in the history. In the first, the
    // last pair at 0x300000 is on no VI, so the search falls back to 0x100000. In the second, the
    // later pair at 0x180000 is 256 wide against a VI width of 320, and the matching earlier pair
    // no longer counts.
    const Case cases[] = {
        {"a pair on an older VI of the history", {{0x100000, 320}, {0x300000, 320}},
         PresentationMode::PresentEarly, false, 0x100000},
        {"the later pair of an address alone counts", {{0x180000, 320}, {0x180000, 256}},
         PresentationMode::PresentEarly, false, 0},
        {"no VI scans the pairs out", {{0x300000, 320}}, PresentationMode::PresentEarly, false, 0},
        {"the developer switch stops it", {{0x100000, 320}}, PresentationMode::PresentEarly, true, 0},
        {"console presentation", {{0x100000, 320}}, PresentationMode::Console, false, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> mem(MemoryBytes, 0);
        // A new State for each case keeps history, identifiers and framebuffer pairs from leaking
        // into the next one.
        State s{mem.data(), mem.size()};
        FakePresentQueue presents;
        presents.skipLookup = c.skipLookup;
        EnhancementConfiguration config;
        config.presentation.mode = PresentationMode::PresentEarly;
        State::External external;
        external.presentAccess = &presents;
        external.enhancementConfig = &config;
        s.setup(external);
        s.updateScreen(shownVI(0x100000), false);
        s.updateScreen(shownVI(0x180000), false);
        ASSERT_TRUE(presents.handedOver.empty());
        // Switched only after the two ticks. They ran in Present Early mode and so handed nothing
        // over, which leaves the full sync as the sole source of a present, even in the console
        // case.
        config.presentation.mode = c.mode;
        for (const Pair &pair : c.pairs) {
            Workload &w = s.currentWorkload();
            w.addFramebufferPair(pair.address, 0, 2, pair.width, 0);
            // An empty pair would be reused by the next one.
            w.fbPairs[w.currentFramebufferPairIndex()].endOperations.emplace_back();
        }
        s.fullSync();
        if (c.presented == 0) {
            EXPECT_TRUE(presents.handedOver.empty());
        } else {
            ASSERT_EQ(presents.handedOver.size(), 1u);
            EXPECT_EQ(presents.handedOver[0].vi, shownVI(c.presented));
            EXPECT_EQ(presents.handedOver[0].workloadId, 1u) << "the workload it belongs to is closed first";
        }
    }
}

TEST_F(ScreenUpdate, VIFramebufferOutsideGuestMemoryIsNeitherReadNorPresented) {
    // The picture starts inside memory but runs past its end.
    state.updateScreen(shownVI(MemoryBytes - 1000), false);
    EXPECT_TRUE(queue.handedOver.empty());
    // The change is still counted, so the next good VI is a change too.
    EXPECT_EQ(state.lastVI, shownVI(MemoryBytes - 1000));

    // An inverted vertical span is an empty picture, not a huge one.
    VI inverted = shownVI();
    inverted.vStart = (511u << 16) | 37u;
    // The registers changed, so the tick still presents, but with no bytes copied.
    state.updateScreen(inverted, false);
    ASSERT_EQ(queue.handedOver.size(), 1u);
    EXPECT_TRUE(queue.handedOver[0].ramCopy.empty());
}

TEST_F(ScreenUpdate, IdentifiersPairWorkloadsWithPresentsAndCarryTheDebuggerChoice) {
    Workload w;
    Present p;
    // The counters live in State, not in the objects passed in: the same workload is stamped 1,
    // then 2, and takes present identifier 0 because nothing has been presented yet.
    state.advanceWorkload(w, false);
    state.advanceWorkload(w, true);
    EXPECT_EQ(w.workloadId, 2u);
    EXPECT_EQ(w.presentId, 0u);
    EXPECT_TRUE(w.repeat);

    state.debugger.renderer.framebufferIndex = 3;
    state.debugger.renderer.framebufferAddress = 0x2000;
    state.advancePresent(p, false);
    EXPECT_EQ(p.presentId, 1u);
    EXPECT_EQ(p.workloadId, 2u);
    EXPECT_TRUE(p.debuggerFramebufferSet);
    EXPECT_EQ(p.debuggerFramebufferAddress, 0x2000u);

    // A negative index means no framebuffer is chosen, so the next present must not carry the
    // earlier choice.
    state.debugger.renderer.framebufferIndex = -1;
    state.updateScreen(shownVI(), false);
    ASSERT_EQ(queue.handedOver.size(), 1u);
    // The direct advancePresent call above used identifier 1.
    EXPECT_EQ(queue.handedOver[0].presentId, 2u);
    EXPECT_EQ(queue.handedOver[0].workloadId, 2u);
    EXPECT_FALSE(queue.handedOver[0].debuggerFramebufferSet);
}

TEST_F(ScreenUpdate, DebuggerPauseRepeatsTheLastPresentOncePerTick) {
    state.updateScreen(shownVI(), false);
    state.debugger.paused = true;
    // Each paused tick repeats once and returns, so the game keeps running.
    for (int tick = 1; tick <= 2; tick++) {
        state.updateScreen(shownVI(0x180000), false);
        EXPECT_EQ(queue.repeats, tick);
        EXPECT_EQ(queue.slots[0].presentId, uint64_t(1 + tick)); // the last handed-over slot, stamped again
        EXPECT_TRUE(queue.slots[0].repeat);
        EXPECT_EQ(queue.handedOver.size(), 1u);
    }
    // Resumed during a tick (by the overlay's frame): that tick's repeat is
    // made, then the tick goes on with the new VI.
    queue.onRepeat = [&] { state.debugger.paused = false; };
    // The paused ticks returned before storing this VI, so it still counts as a change.
    // Identifiers run 1 for the first present, 2 and 3 for the paused ticks, 4 for this tick's
    // repeat and 5 for the new present.
    state.updateScreen(shownVI(0x180000), false);
    EXPECT_EQ(queue.repeats, 3);
    ASSERT_EQ(queue.handedOver.size(), 2u);
    EXPECT_EQ(queue.handedOver[1].presentId, 5u);
    EXPECT_FALSE(queue.handedOver[1].repeat);
}

TEST(RDRAMDump, WritesAllOfGuestMemoryAndReportsAFailedOpen) {
    std::vector<uint8_t> memory(MemoryBytes);
    // The shift makes neighbouring 4096-byte blocks differ, so a block written twice or out of
    // place shows up: byte 0 is 0, while byte 4096 is 28672 + 1, which truncates to 1.
    for (size_t i = 0; i < memory.size(); i++) memory[i] = uint8_t(i * 7 + (i >> 12));
    State state(memory.data(), memory.size());
    const zarnet_test::TempFolder folder("rdram-dump");
    const auto path = folder / "rdram.bin";
    ASSERT_TRUE(state.dumpRDRAM(path.c_str()));
    std::ifstream in(path, std::ios::binary);
    const std::vector<uint8_t> back{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    EXPECT_EQ(back, memory);

    // The parent folder does not exist, so the file cannot be created and the dump has to return
    // false.
    EXPECT_FALSE(state.dumpRDRAM("/nonexistent-folder/rdram.bin"));
}

TEST(ExtendedState, WrapPointIsStoredInPixels) {
    std::vector<uint8_t> memory(4096);
    State state(memory.data(), memory.size());
    // The arguments are quarter pixels: -4 / 4 = -1 and 6 / 4 = 1.5, so both the sign and the
    // fraction must survive.
    state.setTexcoordWrapPoint(-4, 6);
    EXPECT_FLOAT_EQ(state.texcoordWrapPoint.x, -1.0f);
    EXPECT_FLOAT_EQ(state.texcoordWrapPoint.y, 1.5f);
}

} // namespace
