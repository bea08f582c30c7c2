// The sent wrestler (wrestler 0) against its sender (wrestler 1).
#include <cmath>

#include "game_code/ovl_d_frames.hpp"
#include "match_handler_fixture.hpp"

// Steps func_8012E694 for wrestler 0 in state 9, steered by the motion number and flags of its
// sender, wrestler 1. The first step starts the paired motion and branches to sub-state 1, 4 or 6;
// sub-state 1 leads to 2 and from there to state 3, or out to state 11 on a reversal. The last
// test enters the handler's end part directly and compares the result with a full step.
GAME_DECL(8012E694);
GAME_DECL_IN(8012E768, ovl_d);

namespace {

using namespace match_handler_test;
namespace sent_frame = game_code::ovl_d_frames::sent;

class Sent : public HandlerTest {
protected:
    void SetUp() override {
        HandlerTest::SetUp();
        for (uint32_t vram : {0x8013EB40u, 0x8013EBB4u}) capture(vram, 2);
        send();
    }
    void send() {
        reset();
        // The sent wrestler starts the sender's motion plus one: 7193 gives 7194, and later 7195
        // gives 7196. The sender's motion must therefore be set before the step that reads it.
        other.state(10).set16(W::kMotion, 7193);
        me.state(9);
    }
    void step() { frame(func_8012E694); }
    int placements(uint32_t vram) const {
        int n = 0;
        for (const CapturedCall& c : captured) n += c.vram == vram;
        return n;
    }
};

// Own signal bits win over the sender's flag: the row with both 0x8 and 0x02000000 goes to
// sub-state 4, not to 6.
TEST_F(Sent, StartPicksTheBranchAfterThePairedMotion) {
    struct Case {
        const char* name;
        uint16_t signals;
        uint32_t sender_flags;
        int16_t sub;
    } cases[] = {
        {"normal", 0, 0, 1}, {"joint move by bit 2", 0x4, 0, 4}, {"joint move by bit 3", 0x8, 0x02000000, 4},
        {"short variant", 0, 0x02000000, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        send();
        me.set16(W::kProgress, c.signals);
        other.set32(W::kFlags50, c.sender_flags);
        step();
        EXPECT_EQ(started, (std::vector<Started>{{7194, 2}}));
        EXPECT_EQ(me.sub_state(), c.sub);
    }
}

TEST_F(Sent, CarriedThroughBothMotionsThenStateThreeWithAStep) {
    for (int f = 0; f < 3; ++f) step();
    EXPECT_EQ(me.sub_state(), 1);
    other.set16(W::kMotion, 7195); // the sender's carry motion
    step();
    EXPECT_EQ(me.sub_state(), 2);
    for (int f = 0; f < 3; ++f) step();
    EXPECT_EQ(started, (std::vector<Started>{{7194, 2}, {7196, 0}}));
    EXPECT_EQ(me.state(), 3);
    EXPECT_EQ(me.sub_state(), 2);
    EXPECT_EQ(me.s16(0x32), 0);
    EXPECT_NEAR(std::hypot(me.f32(W::kStepX), me.f32(W::kStepZ)), 2.0f, 1e-5f);
    EXPECT_EQ(placements(0x8013EB40), 6);

    // A sender with +0x50 bit 8 carries nothing, but the countdowns still run.
    send();
    other.set32(W::kFlags50, 0x100);
    for (int f = 0; f < 5; ++f) step();
    EXPECT_EQ(placements(0x8013EB40), 0);
    EXPECT_EQ(me.sub_state(), 2);
}

TEST_F(Sent, MotionSevenTwoHundredNeverLeavesForStateThree) {
    me.state(9, 2).set16(W::kMotion, 7200).set16(W::kFramesLeft, 5);
    for (int f = 0; f < 3; ++f) step();
    EXPECT_EQ(me.state(), 9);
    EXPECT_EQ(end_flags, (std::vector<uint32_t>{0x252, 0x252, 0x252}));
    ASSERT_FALSE(captured.empty());
    EXPECT_EQ(captured[0].words[3], game_code::float_to_bits(4.0f));
    EXPECT_EQ(captured[0].words[4], 0xFFFFEu);
}

TEST_F(Sent, ReversalLinksBothAtSubStateThree) {
    // The kFlags5A bits and the quarter are set on wrestler 0 and then looked for on the sender,
    // which shows that the reversal hands them over. Of the own kFlags50 bits, 0x100 alone is
    // left.
    me.state(9, 1).set8(W::kResult, 4).set32(W::kFlags50, 0xFFFF).set16(W::kFlags5A, 0x62).set16(W::kSavedSector, 3);
    other.set32(W::kFlags50, 0x0F00);
    step();
    EXPECT_EQ(started, (std::vector<Started>{{7197, 0}}));
    EXPECT_EQ(me.state(), 11);
    EXPECT_EQ(other.state(), 12);
    EXPECT_EQ(me.sub_state(), 3);
    EXPECT_EQ(other.sub_state(), 3);
    EXPECT_EQ(me.u32(W::kFlags50), 0x100u);
    EXPECT_EQ(other.u16(W::kFlags5A), 0x62);
    EXPECT_EQ(other.s16(W::kSavedSector), 3);
}

TEST_F(Sent, JointMovePlacementByQuarterParity) {
    // With signal 0x8 an odd quarter expects 0xC00 and an even one 0x300; a third value of 0 means
    // that no placement is expected.
    for (auto [signals, quarter, sides] : {std::tuple{0x8, 1, 0xC00u}, {0x8, 2, 0x300u}, {0x4, 1, 0u}}) {
        send();
        me.state(9, 4).set16(W::kProgress, uint16_t(signals)).set16(W::kSavedSector, uint16_t(quarter));
        step();
        EXPECT_EQ(end_flags, (std::vector<uint32_t>{0xA55}));
        if (sides) {
            ASSERT_EQ(placements(0x8013EBB4), 1);
            EXPECT_EQ(captured[0].words[4], sides);
            EXPECT_EQ(captured[0].words[5], 0xFFFFEu);
        } else {
            EXPECT_EQ(placements(0x8013EBB4), 0) << "bit 2 alone places nothing";
        }
    }
}

TEST_F(Sent, TheEndEntryOnTheParentsFrameEqualsTheHandler) {
    for (bool reversal : {false, true}) {
        SCOPED_TRACE(reversal);
        send();
        me.state(9, 1).set8(W::kResult, reversal ? 4 : 0);
        step();
        const auto full = snapshot(M::kRecords, 2 * M::kRecordSize);
        const auto full_started = started;

        send();
        me.state(9, 1).set8(W::kResult, reversal ? 4 : 0);
        const uint32_t block = build_block(0);
        const uint32_t sp_before = U32(ctx.r29);
        // Builds by hand the stack frame that the handler would have opened, with marker values in
        // the slots for r16 and r31. The entry has to close that frame, so the stack pointer and
        // both markers are checked afterwards.
        const uint32_t base = sp_before - sent_frame::kSize;
        w32(base + sent_frame::kS0, 0x4321);
        w32(base + sent_frame::kRa, 0x80001111);
        ctx.r29 = at(base);
        ctx.r16 = at(block);
        arg(0, me.addr());
        run(func_8012E768_ovl_d);
        // The entry runs without frame(), so the countdown's decrement for the step is done by
        // hand; without it the records would differ by one.
        me.set16(W::kFramesLeft, uint16_t(me.s16(W::kFramesLeft) - 1));
        EXPECT_EQ(U32(ctx.r29), sp_before);
        EXPECT_EQ(U32(ctx.r16), 0x4321u);
        EXPECT_EQ(U32(ctx.r31), 0x80001111u);
        EXPECT_EQ(started, full_started);
        EXPECT_EQ(snapshot(M::kRecords, 2 * M::kRecordSize), full);
    }
}

} // namespace
