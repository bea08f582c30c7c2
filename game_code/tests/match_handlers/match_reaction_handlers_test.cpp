// Hit and fall reaction handlers: the posture dispatcher's motion and
// next-state tables, the struck wrestler's contact window, the hit-chance
// rows of repeated hits and the landing of a fall.
#include "paired_handler_fixture.hpp"

// Puts six wrestler-state handlers through single frames with a linked pair, me and other, and
// reads back what they leave in both records. Most tests walk a table of cases: reset_pair clears
// the ground, the case's fields go in, then step runs the handler through a frame, or call enters
// it once on a block built for wrestler 0. Started motions, drawn chances and calls by address are
// recorded by the fixture, so the checks cover what a handler asked for as well as what it stored.
// One chance test puts the real draw, func_801408D8, behind the handler.
GAME_DECL(800F4F2C);
GAME_DECL(800F57EC);
GAME_DECL(800F597C);
GAME_DECL(800F71E4);
GAME_DECL(800F7EDC);
GAME_DECL(800F88BC);
GAME_DECL(801408D8);

namespace {

using namespace paired_handler_test;

// Both tables hold 16-bit values in game memory. kFollowUps has one entry per posture code;
// kChanceRows has rows of four bytes, with the amount limit first and the chance two bytes after
// it.
constexpr uint32_t kFollowUps = 0x801542D8, kChanceRows = 0x80152408;

class HitReactions : public PairedTest {
protected:
    void SetUp() override {
        PairedTest::SetUp();
        // Entry c holds 8000 + c, so the started motion names the entry that was read: posture 25
        // gives 8025 and posture 30 gives 8030. reset_pair has to leave this table alone, because
        // the cases call it first and still expect these numbers.
        for (uint32_t c = 0; c < 64; ++c) w16(kFollowUps + 2 * c, uint16_t(8000 + c));
    }
};

// The first step copies the end byte into the posture and starts the motion; the second moves to
// the next state. Posture 3 has no motion and so leaves within the first step, which is why motion
// 0 in a row skips the second one.
TEST_F(HitReactions, PostureCodeChoosesTheMotionThenTheNextStateOneFrameLater) {
    struct Case {
        uint8_t posture, object;
        uint16_t zone, state_flags, side_flags;
        int32_t motion, mode; // 0: no motion
        int16_t state, sub;
        uint16_t side_after;
    } cases[] = {
        {0, 0x1, 0, 0, 0, 0x1001, 1, 1, 0, 0},          // reaction of kind 1
        {1, 0, 0x10, 0, 0, 6808, 0, 1, 0, 0},           // on the side: facing and edge
        {0, 0, 0, 0x200, 0, 7826, 1, 83, 5, 0},         // 7871, state 83 at sub-state 5
        {2, 0, 0, 0, 0x10, 7570, 1, 82, 2, 0},          // bit 4 cleared on the way out
        {2, 0, 0, 0, 0, 7570, 1, 81, 2, 0},
        {3, 0, 0, 0, 0, 0, 0, 54, 0, 0},                // leaves at once
        {4, 0, 0x10, 0, 0, 7865, 0, 53, 0, 0},
        {4, 0, 0, 0, 0, 7826, 1, 53, 0, 0},
        {9, 0, 0, 0, 0, 7387, 1, 10, 3, 0},
        {12, 0, 0, 0, 0, 0x1005, 1, 169, 0, 0},
        {25, 0, 0, 0, 0x10, 8025, 1, 82, 0, 1},         // follow-up, side from the code
        {30, 0, 0, 0, 0x1, 8030, 1, 81, 0, 0},
        {5, 0, 0, 0, 0, 7826, 1, 1, 0, 0},
        {13, 0, 0, 0, 0, 7826, 1, 1, 0, 0},
        {48, 0, 0, 0, 0, 7826, 1, 1, 0, 0},
        {0xFF, 0, 0, 0, 0, 7826, 1, 1, 0, 0},           // -1: the last row
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "posture " << int(c.posture));
        reset_pair();
        motion_frames = 20;
        me.state(200).set8(W::kEndByte, c.posture).set8(W::kObject, c.object);
        me.set16(W::kFlagsA, c.zone).set16(W::kFlagsC, c.side_flags);
        // The nines make a write visible. State 82 reached from posture 2 sets the phase to 60,
        // from posture 25 it leaves the 9, and state 10 must zero both this field and +0x88.
        me.set16(W::kPhase, 9).set16(0x88, 9);
        step(func_800F597C);
        EXPECT_EQ(me.u8(W::kPosture), c.posture);
        if (c.motion != 0) {
            EXPECT_EQ(started, (std::vector<Started>{{c.motion, c.mode}}));
            EXPECT_EQ(me.state(), 200) << "the next state waits a frame";
            // The flags go in only after the motion has started, yet 0x200 still turns the outcome
            // into state 83 with motion 7871. The bit is therefore read on the way out and not
            // when the first motion is picked.
            me.set16(W::kStateFlags, c.state_flags);
            step(func_800F597C);
        } else {
            EXPECT_TRUE(started.empty());
        }
        EXPECT_EQ(me.state(), c.state);
        EXPECT_EQ(me.sub_state(), c.sub);
        // 0x11 keeps the side bit and bit 4. Posture 25 enters with 0x10 and ends with 0x1, so bit
        // 4 is dropped and the side is set; posture 30 enters with 0x1 and ends with 0.
        EXPECT_EQ(me.u16(W::kFlagsC) & 0x11, c.side_after);
        EXPECT_TRUE(me.u16(W::kFlagsB) & 0x1) << "re-step";
        if (c.state == 83) EXPECT_EQ(started.back(), (Started{7871, 3}));
        if (c.state == 82) EXPECT_EQ(me.s16(W::kPhase), c.posture == 2 ? 60 : 9);
        if (c.state == 10) EXPECT_EQ(me.s16(W::kPhase) | me.s16(0x88), 0);
        EXPECT_EQ(count(0x8014F9D8), c.zone ? 1 : 0);
        if (c.posture == 12) EXPECT_TRUE(other.u16(W::kFlagsD) & 0x200);
    }
}

// The window runs from kPoseFrame to kLastActive with both ends included: with 3 and 5, frames 3
// and 5 set state flag 1 while 2 and 6 do not. A catch also needs the other wrestler in state 3 at
// sub-state 2, so the last two rows open the window without catching.
TEST_F(HitReactions, ContactWindowCatchesOnlyAWrestlerInState3AtSubState2) {
    struct Case {
        int16_t frame;
        int16_t state, sub;
        bool in_window, caught;
    } cases[] = {
        {2, 3, 2, false, false}, {3, 3, 2, true, true}, {5, 3, 2, true, true}, {6, 3, 2, false, false},
        {4, 3, 1, true, false},  {4, 4, 2, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "frame " << c.frame << " state " << c.state << "/" << c.sub);
        reset_pair();
        me.state(210, 1).set8(W::kPoseFrame, 3).set8(W::kLastActive, 5).set16(W::kFrame, uint16_t(c.frame));
        me.set16(W::kFramesLeft, 10);
        // Both links start at 3, an index that is neither wrestler here, so the zeros checked
        // after a catch must have been written by the handler.
        other.state(c.state, c.sub).set32(W::kOpponent, 3).set32(W::kHolder, 3);
        touched = 1;
        call(func_800F4F2C, {build_block(0)});
        EXPECT_EQ((me.u16(W::kStateFlags) & 1) != 0, c.in_window);
        EXPECT_EQ(other.state() == 30, c.caught);
        EXPECT_EQ(me.sub_state(), c.caught ? 2 : 1);
        if (c.caught) EXPECT_EQ(other.s32(W::kOpponent) | other.s32(W::kHolder), 0) << "held by wrestler 0";
        EXPECT_EQ(count(0x8013E40C), c.frame > 5 ? 1 : 0) << "contact kept only after the window";
        EXPECT_EQ(end_flags, (std::vector<uint32_t>{0}));
    }
    // The start: 7122 with a held pad direction under hit flag 0x400000.
    for (auto [hits, held, motion] : {std::tuple{0x400000u, 0x0100, 7122}, {0x400000u, 0x8000, 7121},
                                      {0x100000u, 0, 7122}, {0u, 0x0F00, 7121}}) {
        reset_pair();
        // Under 0x400000 the held 0x0100 gives 7122 but the button bit 0x8000 does not. 0x100000
        // gives 7122 with nothing held, and without either flag even all four directions, 0x0F00,
        // leave 7121.
        w32(M::kParamRows + M::Param::kOptions, hits);
        set_input(0, uint16_t(held));
        me.state(210);
        step(func_800F4F2C);
        EXPECT_EQ(started, (std::vector<Started>{{motion, 3}}));
    }
}

// The amount taken so far, 500, is looked up in the rows in order. Limits 100 and 499 are too low,
// 500 is the first to reach it, so chance 250 is drawn and the later row of 600 is not considered.
TEST_F(HitReactions, HitChanceRowsWithoutAFittingRowDrawNothing) {
    struct Case {
        const char* name;
        std::vector<std::pair<int16_t, int16_t>> rows;
        bool opens;
        std::vector<int32_t> asked;
    } cases[] = {
        {"first row reaching the amount", {{100, 900}, {499, 800}, {500, 250}, {600, 10}}, true, {250}},
        {"chance fails", {{500, 0}}, false, {0}},
        {"no row within the limit", {}, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reset_pair();
        // The filler limit of 100 lies below the amount of 500, so an unset row can't fit. Its
        // chance of 999 would show up in chances_asked if such a row were drawn all the same.
        for (uint32_t i = 0; i < 40; ++i) w16(kChanceRows + 4 * i, 100), w16(kChanceRows + 4 * i + 2, 999);
        w16(kChanceRows + 4 * 32, 30000); // a 33rd row is never read
        for (size_t i = 0; i < c.rows.size(); ++i) {
            w16(kChanceRows + 4 * uint32_t(i), uint16_t(c.rows[i].first));
            w16(kChanceRows + 4 * uint32_t(i) + 2, uint16_t(c.rows[i].second));
        }
        chance_outcomes = {c.opens};
        other.state(106);
        me.state(220, 1).set16(W::kFlagsA, 0x400).set8(W::kByte7A, 2).set16(W::kHalf80, 500).set32(W::kHolder, 1);
        me.place(0.0f, 0.0f).pose_at(0.0f, 0.0f).facing(2048);
        other.place(0.0f, 100.0f).pose_at(0.0f, 100.0f);
        step(func_800F71E4);
        EXPECT_EQ(chances_asked, c.asked);
        EXPECT_EQ((me.u16(W::kStateFlags) & 1) != 0, c.opens);
        // Only a successful draw keeps the running amount and the hit count; a failed draw and a
        // missing row both clear them, so the next series starts from zero.
        EXPECT_EQ(me.s16(W::kHalf80), c.opens ? 500 : 0);
        EXPECT_EQ(me.u8(W::kByte7A), c.opens ? 2 : 0);
        // Facing away from the heading to O (2048 apart): the second motion.
        EXPECT_EQ(started, (std::vector<Started>{{(c.opens ? 7617 : 7603) + 1, 6}}));
    }
    // Past four hits no row is read.
    reset_pair();
    other.state(106);
    // An amount of 1 is under the limit of 100 the loop left in the rows, so a row would fit. Only
    // the count of 5 keeps the chance from being asked.
    me.state(220, 1).set16(W::kFlagsA, 0x400).set8(W::kByte7A, 5).set16(W::kHalf80, 1).set32(W::kHolder, 1);
    step(func_800F71E4);
    EXPECT_TRUE(chances_asked.empty());
    // Each hit's end: state 52 at sub-state 1, 15 off the press countdown.
    me.set16(W::kPress, 20).set16(W::kFramesLeft, 0);
    step(func_800F71E4);
    EXPECT_EQ(me.state(), 52);
    EXPECT_EQ(me.sub_state(), 1);
    EXPECT_EQ(me.s16(W::kPress), 5);
    ASSERT_EQ(calls_to(0x80135B60).size(), 1u);
    EXPECT_EQ(calls_to(0x80135B60)[0].words, (std::vector<uint32_t>{other.addr(), other.addr(), me.addr(), 1}));
}

TEST_F(HitReactions, HitChanceIsDrawnFromTheMatchPool) {
    for (auto [value, opens] : {std::pair{int16_t(250), true}, {int16_t(251), false}}) {
        reset_pair();
        // The address is routed to the real function here, so the answer comes from the pool and
        // not from chance_outcomes. With every pool entry equal it doesn't matter which is taken:
        // 250 against chance 250 passes and 251 fails, so the bound is included.
        fake(0x801408D8, [](uint8_t* r, zarnet_context* c) { func_801408D8(r, c); });
        fill_pool(value);
        w16(kChanceRows, 600), w16(kChanceRows + 2, 250);
        other.state(106);
        me.state(220, 1).set16(W::kFlagsA, 0x400).set8(W::kByte7A, 1).set16(W::kHalf80, 500).set32(W::kHolder, 1);
        step(func_800F71E4);
        EXPECT_EQ((me.u16(W::kStateFlags) & 1) != 0, opens) << value;
    }
}

TEST_F(HitReactions, RepeatedHitsAddUpTheAmountTaken) {
    me.state(220).set32(W::kHolder, 1).set16(W::kHalf80, 30).set8(W::kByte7A, 1);
    // The new hit is worth 12, added to the 30 already taken: 42, with the count going from 1 to
    // 2.
    hit_amount = 12;
    step(func_800F71E4);
    EXPECT_EQ(me.s16(W::kHalf80), 42);
    EXPECT_EQ(me.u8(W::kByte7A), 2);
    EXPECT_EQ(me.sub_state(), 1);
    ASSERT_EQ(calls_to(0x801256C4).size(), 1u);
    EXPECT_EQ(calls_to(0x801256C4)[0].words[2], me.addr());
    // Without the guard bit: 8163/8164 by side, the amount dropped.
    me.set16(W::kFlagsC, 1);
    step(func_800F71E4);
    EXPECT_EQ(started, (std::vector<Started>{{8164, 6}}));
    EXPECT_EQ(me.s16(W::kHalf80), 0);
}

TEST_F(HitReactions, FallLandingAndFramedReactions) {
    // The landing by +0x66: bit 2, bit 3 (the follow-up, then 7918 + side),
    // else by +0x60 bit 1.
    struct Landing {
        uint16_t how, side_flags;
        std::vector<Started> motions;
    } landings[] = {
        {0x4, 0, {{7917, 3}}},
        {0x8, 0x1, {{8021, 1}, {7919, 6}}},
        {0, 0x2, {{7917, 3}}},
        {0, 0, {{7916, 3}}},
    };
    for (const Landing& l : landings) {
        reset_pair();
        motion_frames = 20;
        me.state(230).set16(0x66, l.how).set16(W::kFlagsC, l.side_flags).set8(W::kPosture, 21);
        step(func_800F57EC);
        step(func_800F57EC);
        // Two steps are enough for each landing. With bit 3 both motions start within them: the
        // follow-up entry of posture 21, 8021, and then 7918 plus side 1, 7919.
        EXPECT_EQ(started, l.motions) << l.how;
        EXPECT_EQ(me.sub_state(), 2);
        EXPECT_EQ(count(0x80014594), 1);
    }
    // The landing sound two frames before the end, the marks on the last.
    reset_pair();
    me.state(230, 2).set16(0x66, 0x100).set8(W::kFrameCount, 10).set16(W::kFrame, 7).set16(W::kFramesLeft, 2);
    step(func_800F57EC);
    EXPECT_EQ(count(0x80015DC0), 0);
    step(func_800F57EC);
    EXPECT_EQ(count(0x80015DC0), 1);
    EXPECT_EQ(me.u16(W::kFlags68) & 0xC0, 0xC0);

    // Reaction by the low hit flags; none defined without them.
    for (auto [hits, motion] : {std::pair{0x7u, 6961}, {0x3u, 6960}, {0x1u, 6959}, {0x0u, 0}}) {
        // 0x7, 0x3 and 0x1 all contain bit 0, so a handler that looked at that bit first would
        // give 6959 for each of them. With no flag set the sub-state still moves on to 1.
        reset_pair();
        w32(M::kParamRows + M::Param::kOptions, hits);
        me.state(240).set16(W::kMotion, 1234);
        step(func_800F7EDC);
        if (motion != 0) {
            EXPECT_EQ(started, (std::vector<Started>{{motion, 3}}));
        } else {
            EXPECT_TRUE(started.empty());
            EXPECT_EQ(me.s16(W::kMotion), 1234) << "the running motion goes on";
        }
        EXPECT_EQ(me.sub_state(), 1);
    }

    // Contact margin 8.0 against a wrestler with +0x5C bit 9 only from frame 14.
    for (auto [flags, frame, margins] : {std::tuple{0x200, 13, 0}, {0x200, 14, 1}, {0, 3, 1}}) {
        reset_pair();
        std::vector<float> seen;
        // The margin arrives as raw float bits in the second argument register. The fake is set
        // again in each round because it writes into that round's own seen.
        fake(0x8013E40C, [&](uint8_t*, zarnet_context* c) { seen.push_back(bits_to_float(U32(c->r5))); });
        touched = 1;
        other.set16(W::kFlagsA, uint16_t(flags));
        me.state(250, 1).set16(W::kFrame, uint16_t(frame)).set16(W::kFramesLeft, 5);
        call(func_800F88BC, {build_block(0)});
        ASSERT_EQ(int(seen.size()), margins);
        if (margins) EXPECT_EQ(seen[0], flags ? 8.0f : 4.0f);
    }
}

// The countdown grows by the length of the new motion, 30 + 25 = 55. State flag 0x2 on the
// wrestler acted on leaves it at 30, and a link of -1 must touch no record at all.
TEST_F(HitReactions, PressCountdownOfTheWrestlerActedOnRisesByTheMotionLength) {
    struct Case {
        int32_t acts_on;
        uint16_t its_state_flags;
        int16_t press_after;
    } cases[] = {{1, 0, 30 + 25}, {1, 0x2, 30}, {-1, 0, 30}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.acts_on);
        reset_pair();
        other.set16(W::kPress, 30).set16(W::kStateFlags, c.its_state_flags);
        me.state(250).set32(W::kActsOn, uint32_t(c.acts_on)).set8(W::kFrameCount, 25).set32(W::kTurn, 777);
        // This range is where a record of index -1 would lie. Comparing it before and after
        // catches a write that no check on the two real records would see.
        const auto before = snapshot(M::kNoRecord, M::kRecordSize);
        step(func_800F88BC);
        EXPECT_EQ(other.s16(W::kPress), c.press_after);
        EXPECT_EQ(me.facing(), 777);
        EXPECT_EQ(snapshot(M::kNoRecord, M::kRecordSize), before) << "nothing written through a link of -1";
    }
}

} // namespace
