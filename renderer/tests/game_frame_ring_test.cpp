// Choosing the previous game frame and keeping copies of workloads, over
// the real workload ring with workloads that only carry world transforms.
#include <gtest/gtest.h>

#include "lumir/lumir_game_frame_ring.h"
#include "lumir/lumir_workload_queue.h"

namespace {

using namespace Lumir;

class GameFrameRingTest : public ::testing::Test {
protected:
    WorkloadQueue queue;
    GameFrameRing ring;
    RunTracker runs;

    // Fills ring slot `slot` as the first pair at `address` with `transforms`
    // world transforms, then places it and keeps a copy as the render thread
    // does.
    RunStep take(uint32_t slot, uint32_t address, uint32_t transforms, uint64_t presentId, bool interpActive = true) {
        Workload &w = queue.workload(slot);
        w.reset();
        w.addFramebufferPair(address, 0, 2, 320, 0);
        w.fbPairs[0].drawRect = {0, 0, 1280, 960};
        w.drawData.worldTransforms.assign(transforms, float4x4::identity());
        w.presentId = presentId;
        RunStep step = runs.next(w, interpActive);
        w.runSerial = step.runSerial;
        ring.place(queue, slot, step, interpActive);
        ring.keepCopy(queue, slot, step, interpActive);
        return step;
    }
};

TEST_F(GameFrameRingTest, PreviousFrameIsTheSameLayerOfTheRunBefore) {
    // One-layer runs: the frame before.
    take(0, 0xA000, 0, 1);
    take(1, 0xB000, 0, 2);
    EXPECT_EQ(ring.cursor, 2u);
    EXPECT_EQ(ring.previous, 1u);
    // Two-layer runs (A, B, A, B): two frames back.
    take(2, 0xA000, 0, 3);
    take(3, 0xA000, 0, 3);
    take(4, 0xB000, 0, 4);
    take(5, 0xB000, 0, 4);
    EXPECT_EQ(ring.cursor, 6u);
    EXPECT_EQ(ring.previous, 4u);
    EXPECT_EQ(ring.current().workloads, (std::vector<uint32_t>{5}));
}

TEST_F(GameFrameRingTest, RepeatOfTheCurrentWorkloadStaysInItsFrame) {
    take(0, 0xA000, 0, 1);
    const uint32_t cursor = ring.cursor;
    Workload &w = queue.workload(0);
    w.repeat = true;
    RunStep step = runs.next(w, true);
    ring.place(queue, 0, step, true);
    EXPECT_EQ(ring.cursor, cursor);
}

TEST_F(GameFrameRingTest, KeptCopiesStandInForTheirRingSlots) {
    take(0, 0xA000, 10, 1);
    // The copy went to slot 8 and the game frame refers to it now.
    EXPECT_EQ(ring.current().workloads, (std::vector<uint32_t>{8}));
    EXPECT_EQ(queue.workload(8).drawData.worldTransforms.size(), 10u);
    EXPECT_EQ(ring.copyRecords[0].gameFrame, int32_t(ring.cursor));
    EXPECT_EQ(ring.copyRecords[0].worldTransforms, 10u);
    // The ring slot is refilled; the copy keeps what the frame needs.
    queue.workload(0).reset();
    EXPECT_EQ(queue.workload(8).drawData.worldTransforms.size(), 10u);

    // Without interpolation, or without transforms, nothing is kept.
    take(1, 0xB000, 10, 2, false);
    EXPECT_EQ(ring.current().workloads, (std::vector<uint32_t>{1}));
    take(2, 0xC000, 0, 3);
    EXPECT_EQ(ring.current().workloads, (std::vector<uint32_t>{2}));
    EXPECT_EQ(ring.copyCounter, 1u);
}

TEST_F(GameFrameRingTest, SmallFramesMatchTheMostAlikeCopyOfTheRunBefore) {
    take(0, 0xA000, 10, 1);
    const uint32_t aFrame = ring.cursor;
    take(1, 0xA000, 30, 1); // layer 2 of the same run
    const uint32_t bFrame = ring.cursor;
    // Next run: its second layer, with 29 transforms, is like the copy of
    // the run before's second layer; its first, with 11, like the first.
    take(2, 0xB000, 11, 2);
    EXPECT_EQ(ring.previous, aFrame);
    take(3, 0xB000, 29, 2);
    EXPECT_EQ(ring.previous, bFrame);
    // Nothing of the run before within 30 % of 50 transforms: the run rule stands.
    take(4, 0xC000, 50, 3);
    EXPECT_EQ(ring.previous, (ring.cursor + GameFrameRing::FrameCount - 2) % GameFrameRing::FrameCount);
}

TEST_F(GameFrameRingTest, BigFramesMatchTheLastBigFrameOfARecentPresent) {
    take(0, 0xA000, 100, 1);
    const uint32_t big = ring.cursor;
    take(1, 0xB000, 5, 1);
    take(2, 0xB000, 5, 1);
    // Present 2, 110 transforms: within a quarter of 100.
    take(3, 0xA000, 110, 2);
    EXPECT_EQ(ring.previous, big);
    EXPECT_EQ(ring.bigFrame.gameFrame, int32_t(ring.cursor));
    // Present 5 is too far from present 2's big frame.
    const uint32_t lastBig = ring.cursor;
    take(4, 0xB000, 5, 3);
    take(5, 0xA000, 100, 5);
    EXPECT_NE(ring.previous, lastBig);
}

} // namespace
