// Frame pacing with a recording sink and a clock the sink moves: how many
// displayed frames a workload gets, their weights and targets, skips, and
// what the present slots tell the present thread.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "lumir/lumir_common.h"
#include "lumir/lumir_frame_pacing.h"

namespace {

using namespace Lumir;

struct RecordingSink : FrameSink {
    std::vector<DisplayedFrame> frames;
    uint64_t *clock = nullptr;
    uint64_t frameMicros = 0; // how long each frame takes on the fake clock

    void renderFrame(const DisplayedFrame &frame) override {
        frames.push_back(frame);
        if (clock != nullptr) *clock += frameMicros;
    }
};

class FramePacing : public ::testing::Test {
protected:
    void SetUp() override { qrvInterpActive = false; }
    void TearDown() override { qrvInterpActive = false; }

    PacingSwitches switches;
    PresentSlots slots;
    uint64_t micros = 1000;
    RecordingSink sink;

    FramePacer pacer(PacingSwitches s) {
        return FramePacer(slots, s, [this] { return micros; });
    }

    // A workload that may generate frames: the first of a run at an address
    // of its own, with an interpolation target.
    PacingInput generating(uint32_t target, uint32_t rate, uint64_t presentId = 1) {
        PacingInput in;
        in.targetRate = target;
        in.gameRate = rate;
        in.presentId = presentId;
        in.runSerial = presentId;
        in.haveTarget = true;
        in.newRun = true;
        in.singleAddress = true;
        in.targetAddress = 0x100400;
        in.startMicros = micros;
        return in;
    }
};

TEST_F(FramePacing, FramesAndWeightsByRate) {
    struct Row {
        uint32_t target, rate, cap;
        std::vector<float> weights; // curWeight of each frame
        bool generate;
    };
    const Row rows[] = {
        {120, 60, 0, {0.5f, 1.0f}, true},
        {144, 60, 0, {0.41666f, 0.83333f}, true},
        {60, 60, 0, {1.0f}, false},  // the game keeps up with the display
        {0, 30, 0, {1.0f}, false},   // no generation asked for
        {240, 60, 2, {0.75f, 1.0f}, true}, // capped: the oldest backlog is dropped
        {240, 60, 5, {0.25f, 0.5f, 0.75f, 1.0f}, true},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(testing::Message() << row.target << "/" << row.rate << " cap " << row.cap);
        qrvInterpActive = false;
        PresentSlots freshSlots;
        PacingSwitches s;
        s.hfrCap = row.cap;
        s.noSkip = true;
        FramePacer p(freshSlots, s, [this] { return micros; });
        RecordingSink out;
        const PacingResult result = p.renderGameFrame(generating(row.target, row.rate), out);
        EXPECT_EQ(result.generate, row.generate);
        ASSERT_EQ(out.frames.size(), row.weights.size());
        for (size_t i = 0; i < out.frames.size(); i++) {
            EXPECT_NEAR(out.frames[i].curWeight, row.weights[i], 1e-4) << "frame " << i;
            // The first frame goes to the real target, the rest to generated ones.
            EXPECT_EQ(out.frames[i].generatedTarget, int32_t(i) - 1);
        }
        EXPECT_EQ(result.generatedTargets, row.weights.size() - 1);
        EXPECT_EQ(freshSlots.currentSlot().frameCount, row.weights.size());
    }
}

// With priming on, the real frame of a run's first layer asks for the
// generated targets of its game frame to start from the real target.
TEST_F(FramePacing, PrimingOnlyOnTheFirstLayerOfAGeneratingRun) {
    struct Row {
        const char *name;
        bool prime;
        uint32_t target, layer;
        uint32_t primed;
    };
    const Row rows[] = {
        {"first layer, 240/60", true, 240, 1, 3},
        {"first layer, 120/60", true, 120, 1, 1},
        {"second layer", true, 120, 2, 0},
        {"not generating", true, 60, 1, 0},
        {"switched off", false, 120, 1, 0},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        qrvInterpActive = false;
        PresentSlots freshSlots;
        PacingSwitches s;
        s.prime = row.prime;
        s.noSkip = true;
        s.hfrCap = 5;
        FramePacer p(freshSlots, s, [this] { return micros; });
        RecordingSink out;
        PacingInput in = generating(row.target, 60);
        in.layer = row.layer;
        p.renderGameFrame(in, out);
        ASSERT_FALSE(out.frames.empty());
        EXPECT_EQ(out.frames[0].primeTargets, row.primed);
        for (size_t i = 1; i < out.frames.size(); i++) EXPECT_EQ(out.frames[i].primeTargets, 0u);
    }
}

TEST_F(FramePacing, NoGenerationWithoutTargetForRepeatsOrWhenSwitchedOff) {
    struct Row {
        const char *name;
        void (*change)(PacingInput &, PacingSwitches &);
    };
    const Row rows[] = {
        {"no target", [](PacingInput &in, PacingSwitches &) { in.haveTarget = false; }},
        {"repeat", [](PacingInput &in, PacingSwitches &) { in.repeat = true; in.debuggerWeight = 0.25f; }},
        {"switched off", [](PacingInput &, PacingSwitches &s) { s.noInterp = true; }},
        {"not a run of its own", [](PacingInput &in, PacingSwitches &) { in.singleAddress = false; }},
        {"zero rate, nothing known", [](PacingInput &in, PacingSwitches &) { in.gameRate = 0; }},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        qrvInterpActive = false;
        PresentSlots freshSlots;
        PacingSwitches s;
        PacingInput in = generating(120, 30);
        row.change(in, s);
        FramePacer p(freshSlots, s, [this] { return micros; });
        RecordingSink out;
        EXPECT_FALSE(p.renderGameFrame(in, out).generate);
        ASSERT_EQ(out.frames.size(), 1u);
        EXPECT_EQ(out.frames[0].generatedTarget, -1);
        EXPECT_FLOAT_EQ(out.frames[0].curWeight, in.repeat ? 0.25f : 1.0f);
        EXPECT_FLOAT_EQ(out.frames[0].prevWeight, in.repeat ? 0.75f : 0.0f);
        // Matching ran, so frame interpolation is active from now on.
        EXPECT_TRUE(qrvInterpActive.load());
    }
}

TEST_F(FramePacing, RateJumpingToTheTargetIsHeldDownForFortyWorkloads) {
    switches.noSkip = true;
    FramePacer p = pacer(switches);
    uint64_t present = 1;
    EXPECT_EQ(p.renderGameFrame(generating(60, 30, present++), sink).gameRate, 30u);
    for (int i = 0; i < 40; i++) {
        PacingInput in = generating(60, 60, present++);
        in.wasActive = true;
        const PacingResult r = p.renderGameFrame(in, sink);
        ASSERT_EQ(r.gameRate, 30u) << "workload " << i;
        EXPECT_TRUE(r.generate);
    }
    PacingInput in = generating(60, 60, present++);
    in.wasActive = true;
    const PacingResult r = p.renderGameFrame(in, sink);
    EXPECT_EQ(r.gameRate, 60u);
    EXPECT_FALSE(r.generate);
    // A zero rate falls back on the last good one.
    in = generating(60, 0, present++);
    in.wasActive = true;
    EXPECT_EQ(p.renderGameFrame(in, sink).gameRate, 60u);
}

TEST_F(FramePacing, LaterLayersOfARunUseTheFirstLayersRate) {
    switches.noSkip = true;
    FramePacer p = pacer(switches);
    p.renderGameFrame(generating(120, 30, 1), sink);
    PacingInput second = generating(120, 20, 1);
    second.layer = 2;
    second.newRun = false;
    second.wasActive = true;
    EXPECT_EQ(p.renderGameFrame(second, sink).gameRate, 30u);
}

TEST_F(FramePacing, SlowFramesAreSkippedToStayWithinTheGamePeriod) {
    // 30 frames per second shown at 120: four frames in 33 333 us.
    struct Row {
        uint64_t frameMicros;
        std::vector<uint32_t> rendered;
    };
    const Row rows[] = {
        {1000, {0, 1, 2, 3}},
        {10000, {0, 2, 3}}, // frame 1 would start late
        {20000, {0}},       // nothing more fits
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.frameMicros);
        qrvInterpActive = false;
        PresentSlots freshSlots;
        FramePacer p(freshSlots, switches, [this] { return micros; });
        RecordingSink out;
        out.clock = &micros;
        out.frameMicros = row.frameMicros;
        const PacingResult r = p.renderGameFrame(generating(120, 30), out);
        std::vector<uint32_t> rendered;
        for (const DisplayedFrame &f : out.frames) rendered.push_back(f.index);
        EXPECT_EQ(rendered, row.rendered);
        EXPECT_EQ(r.skipped, 4 - row.rendered.size());
        // Skipped frames tell the present thread the slot will not fill.
        EXPECT_EQ(freshSlots.currentSlot().abandoned, r.skipped != 0);
        EXPECT_EQ(freshSlots.currentSlot().published, r.skipped != 0 ? 0u : 3u);
    }
}

TEST_F(FramePacing, PresentSlotsPublishDeferAndAbandon) {
    switches.noSkip = true;
    FramePacer p = pacer(switches);
    // A single-layer run publishes its generated frames at once.
    p.renderGameFrame(generating(120, 60, 1), sink);
    EXPECT_EQ(slots.current, 1u);
    EXPECT_EQ(slots.currentSlot().published, 1u);
    EXPECT_EQ(slots.realComplete[1], 1u);

    // The run before had three layers: the first layer of the next run waits
    // for the rest before its frames are published.
    PacingInput first = generating(120, 60, 2);
    first.wasActive = true;
    first.lastRunLength = 3;
    p.renderGameFrame(first, sink);
    EXPECT_EQ(slots.current, 0u);
    EXPECT_EQ(slots.currentSlot().published, 0u);
    EXPECT_FALSE(slots.currentSlot().abandoned);

    // A new present arrives before the run's other layers: the deferred
    // frames are abandoned, since the run ended short.
    PacingInput next = generating(120, 60, 3);
    next.wasActive = true;
    p.renderGameFrame(next, sink);
    EXPECT_TRUE(slots.slots[0].abandoned);
    EXPECT_EQ(slots.current, 1u);
}

TEST_F(FramePacing, DeferredFramesArePublishedWhenTheRunWasLongEnough) {
    switches.noSkip = true;
    FramePacer p = pacer(switches);
    // Runs were one layer long lately, once two: the first layer waits.
    PacingInput layer = generating(120, 60, 1);
    layer.lastRunLength = 1;
    layer.longestRecentRun = 2;
    p.renderGameFrame(layer, sink);
    EXPECT_EQ(slots.slots[1].published, 0u);
    // A new present that does not generate ends the run; it was as long as
    // the last one, so its frames are published after all.
    PacingInput other = generating(0, 60, 2);
    p.renderGameFrame(other, sink);
    EXPECT_EQ(slots.slots[1].published, 1u);
    EXPECT_FALSE(slots.slots[1].abandoned);
    EXPECT_EQ(slots.realComplete[1], 1u);
    EXPECT_EQ(slots.current, 0u);
}

TEST_F(FramePacing, TheLastLayerOfARunPublishes) {
    switches.noSkip = true;
    FramePacer p = pacer(switches);
    PacingInput first = generating(120, 60, 1);
    first.lastRunLength = 2;
    p.renderGameFrame(first, sink);
    EXPECT_EQ(slots.currentSlot().published, 0u);
    PacingInput second = generating(120, 60, 1);
    second.layer = 2;
    second.newRun = false;
    second.wasActive = true;
    second.lastRunLength = 2;
    p.renderGameFrame(second, sink);
    EXPECT_EQ(slots.current, 1u); // same present: same slot
    EXPECT_EQ(slots.currentSlot().published, 1u);
    // Nothing is left pending for the next present to flush.
    p.renderGameFrame(generating(120, 60, 2), sink);
    EXPECT_FALSE(slots.slots[1].abandoned);
}

TEST(PacingSwitches, CapFromText) {
    struct Row {
        const char *text;
        uint32_t cap;
    };
    const Row rows[] = {{nullptr, 0}, {"1", 2}, {"2", 2}, {"3", 3}, {"5", 5}, {"x", 2}, {"-4", 2}};
    for (const Row &row : rows) {
        EXPECT_EQ(PacingSwitches::capFromText(row.text), row.cap) << (row.text ? row.text : "unset");
    }
}

// Each switch is read from the environment of a child process of its own.
TEST(PacingSwitches, ReadFromTheEnvironment) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct Row {
        const char *name;
        const char *value;
        bool (*check)(const PacingSwitches &);
    };
    const Row rows[] = {
        {"QRV_HFR_CAP", "1", [](const PacingSwitches &s) { return s.hfrCap == 2; }},
        {"QRV_HFR_CAP", "5", [](const PacingSwitches &s) { return s.hfrCap == 5; }},
        {"QRV_HFR_CAP", "x", [](const PacingSwitches &s) { return s.hfrCap == 2; }},
        {"QRV_NO_INTERP", "1", [](const PacingSwitches &s) { return s.noInterp && s.hfrCap == 0; }},
        {"QRV_HFR_NOSKIP", "1", [](const PacingSwitches &s) { return s.noSkip && !s.noInterp; }},
        {"QRV_HFR_SYNC", "1", [](const PacingSwitches &s) { return s.sync && !s.noSkip; }},
        {"QRV_RUN_LOG", "1", [](const PacingSwitches &s) { return s.runLog && !s.sync; }},
        {"QRV_HFR_PRIME", "", [](const PacingSwitches &s) { return s.prime && !s.runLog; }},
    };
    for (const Row &row : rows) {
        EXPECT_EXIT(
            {
                for (const char *n : {"QRV_HFR_CAP", "QRV_NO_INTERP", "QRV_HFR_NOSKIP", "QRV_HFR_SYNC", "QRV_RUN_LOG",
                                      "QRV_HFR_PRIME"})
                    unsetenv(n);
                setenv(row.name, row.value, 1);
                std::exit(row.check(PacingSwitches::get()) ? 0 : 1);
            },
            ::testing::ExitedWithCode(0), "")
            << row.name << "=" << row.value;
    }
}

} // namespace

namespace {

// A workload whose first pair draws at `address`; `drawn` gives it a
// non-empty draw rectangle.
void fillWorkload(Lumir::Workload &w, uint32_t address, bool drawn) {
    w.reset();
    if (address == 0) return;
    w.addFramebufferPair(address, 0, 2, 320, 0);
    if (drawn) w.fbPairs[0].drawRect = {0, 0, 320 * 4, 240 * 4};
}

TEST(RunTracker, RunsFollowTheFirstPairsColourImage) {
    struct Row {
        uint32_t address; // 0: no pairs
        bool drawn;
        bool interpActive;
        bool newRun;
        uint32_t layer;
        uint64_t serial;
        bool singleAddress;
        uint32_t lastRunLength, longestRecentRun;
    };
    const Row rows[] = {
        {0xA000, true, false, true, 1, 1, true, 0, 0},
        {0xA000, true, false, false, 2, 1, true, 0, 0},
        {0xB000, true, false, true, 1, 2, true, 2, 2},
        {0xA000, true, true, true, 1, 3, false, 1, 2}, // A had a run of two layers
        {0xA000, false, true, false, 2, 3, false, 1, 2},
        {0, false, true, false, 3, 3, false, 1, 2},      // drew nothing: continues A
        {0xC000, false, false, true, 1, 4, true, 3, 3},  // empty pairs count only while interpolating
    };
    Lumir::RunTracker tracker;
    Lumir::Workload w;
    int n = 0;
    for (const Row &row : rows) {
        SCOPED_TRACE(n++);
        fillWorkload(w, row.address, row.drawn);
        const Lumir::RunStep step = tracker.next(w, row.interpActive);
        EXPECT_EQ(step.newRun, row.newRun);
        EXPECT_EQ(step.layer, row.layer);
        EXPECT_EQ(step.runSerial, row.serial);
        EXPECT_EQ(step.singleAddress, row.singleAddress);
        EXPECT_EQ(step.lastRunLength, row.lastRunLength);
        EXPECT_EQ(step.longestRecentRun, row.longestRecentRun);
        EXPECT_EQ(step.wasActive, row.interpActive);
    }
}

} // namespace
