// The per-frame match update as frame timelines: the start, the intro, the
// running match ended by a one-minute time limit, the result pick and the
// presentation waiting for a press, the round change, a match decided
// without play, and two end checks in one frame.
#include "match_flow_fixture.hpp"

GAME_DECL(80127AA0);

namespace {

using namespace match_flow_test;

// Runs func_80127AA0 one frame at a time over prepared game memory, with the routines it calls out
// to replaced by fakes, so that a test can count how long each phase lasts and check what is left
// in memory when it ends.
class MatchUpdate : public FlowTest {
protected:
    std::vector<uint32_t> loops; // a0 of each wrestler loop call
    int frames = 0;

    void SetUp() override {
        FlowTest::SetUp();
        fake(0x8012A86C, [this](uint8_t*, zarnet_context* c) { loops.push_back(U32(c->r4)); });
        // These fakes have no body, yet their calls are still recorded: later tests count
        // 0x8012C36C and 0x8014261C through calls_to.
        for (uint32_t vram : {0x80129F5Cu, 0x80141E2Cu, 0x80150580u, 0x80130D70u, 0x8014261Cu, 0x8012C36Cu}) fake(vram);
        // The rings the line-up gives every record, in use or not.
        for (int i = 0; i < 4; ++i) w32(M::record_of(i) + 0x2F8, kRings + 60 * uint32_t(i));
    }
    void update() {
        ++frames;
        call(func_80127AA0, {});
    }
    // Frames until the phase differs from `phase` (at most `limit`).
    int frames_in(int32_t phase, int limit = 5000) {
        // The frame that changes the phase is counted too, and 0 comes back if the phase already
        // differs. A result equal to `limit` can mean that the phase never ended, so callers
        // compare with an exact smaller number.
        int n = 0;
        while (int32_t(w32(kPhase)) == phase && n < limit) update(), ++n;
        return n;
    }
    int32_t phase() const { return int32_t(w32(kPhase)); }
};

TEST_F(MatchUpdate, OneMinuteMatchRunsFromStartToTheEndOfThePresentation) {
    w8(kTimeLimit, 1);
    w8(kTimeLimits + 1, 1); // one minute
    // The values differ so that each carry-over byte checked at the end can be traced to its
    // field. 0x1AB and 300.7 do not fit in a byte on purpose.
    enter(0).set32(0x2F8, kRings).set16(W::kValue, 0x1AB).setf(W::kFactors, 300.7f).setf(W::kFactors + 4, 2.0f).setf(W::kFactors + 8, 3.0f);
    wrestler(0).setf(W::kFactors + 12, 4.0f).setf(W::kFactors + 16, 5.0f).set8(W::kRecoveryFlags, 0x1).set8(W::kKindIndex, 9);
    wrestler(0).set8(W::kControl, 0); // takes no part: the decision has no sides
    update();
    EXPECT_EQ(phase(), 1);
    EXPECT_EQ(loops, (std::vector<uint32_t>{0, 1}));
    EXPECT_EQ(w32(kRound), 1u);
    EXPECT_EQ(frames_in(1), 31);
    EXPECT_EQ(phase(), 2);
    EXPECT_EQ(w8(kRunByte) & 1, 1);
    ASSERT_EQ(cues9.size(), 1u);
    EXPECT_EQ(cues9[0], (std::pair<int32_t, int32_t>{9, 0}));

    // 30 * 60 = 1800. The frame that reaches the limit is the last one counted, and the clock's
    // first word then reads 1.
    EXPECT_EQ(frames_in(2), 1800) << "30 frames a second for one minute";
    EXPECT_EQ(w32(kMatchClock), 1u);
    EXPECT_EQ(w32(kResultWord), 0x104800u) << "time limit, no side won";
    ASSERT_EQ(result_cues.size(), 1u);
    EXPECT_EQ(phase(), 3);

    update(); // the pick: nobody to present, a normal end
    EXPECT_EQ(int32_t(w32(kPresented)), -1);
    EXPECT_EQ(w8(kEndByte) & 0x40, 0x40);
    EXPECT_EQ(phase(), 4);

    // The presentation: the margin shown at 90, then it waits for a press.
    for (int n = 0; n < 200; ++n) update();
    EXPECT_EQ(calls_to(0x800E8AA4).size(), 1u);
    // 200 updates have run but the counter stands at 91, so it stops just past the margin instead
    // of counting on while it waits.
    EXPECT_EQ(w32(kPhaseCounter), 91u);
    EXPECT_EQ(w8(kEndByte) & 0x80, 0);
    w16(pad(3) + 6, 0x0004); // a C button on a port that drives nobody
    update();
    EXPECT_EQ(w8(kEndByte) & 0x80, 0x80);
    // The end shows only as bit 0x80 of the end byte; the phase itself stays at 4.
    EXPECT_EQ(phase(), 4);
    const uint32_t c = kCarryOver;
    EXPECT_EQ(w8(c + 0), 0xAB);
    // 300.7 is cut to 300, and its low byte is 44. Likewise 0x1AB above leaves 0xAB.
    EXPECT_EQ(w8(c + 1), 300 & 0xFF);
    EXPECT_EQ(w8(c + 2), 3);
    EXPECT_EQ(w8(c + 3), 4);
    // The block does not follow the order of the factors: the one at +4 lands here, after those at
    // +8 and +12.
    EXPECT_EQ(w8(c + 4), 2);
    EXPECT_EQ(w8(c + 5), 5);
    EXPECT_EQ(w8(c + 6), 2);
    EXPECT_EQ(w8(c + 7), 9);
}

TEST_F(MatchUpdate, PresentationHoldEndsByItselfUnderThePresetOptionAndSkipsTheMarginAfterATimeUp) {
    w32(M::kOptionWord, 0x8000);
    w32(kPhase, 3);
    w8(kEndByte, 0x10); // time-up under the preset option
    update();
    // The hold starts at 150, already beyond the 90 at which the margin would be shown, which is
    // why no margin call is expected.
    EXPECT_EQ(w32(kPhaseCounter), 150u);
    int n = 0;
    while ((w8(kEndByte) & 0x80) == 0 && n < 100) update(), ++n;
    // 150 + 31 = 181, so the hold ends on the first count above 180.
    EXPECT_EQ(n, 31);
    EXPECT_TRUE(calls_to(0x800E8AA4).empty());
}

TEST_F(MatchUpdate, NoCarryFlagKeepsTheCarryOverBlock) {
    w32(M::kOptionWord, 0x8000);
    w32(kPhase, 4);
    w32(kNoCarry, 1);
    // One step short of the end: a single update takes the counter to 181 and closes the
    // presentation.
    w32(kPhaseCounter, 180);
    w32(kCarryOver, 0x11223344);
    update();
    EXPECT_EQ(w8(kEndByte) & 0x80, 0x80);
    EXPECT_EQ(w32(kCarryOver), 0x11223344u);
}

TEST_F(MatchUpdate, RoundChangeTakesItsFramesAndPutsTheWrestlersBack) {
    w32(M::kRuleWord, 0x10000);
    w8(kRoundCount, 1);
    w8(kRoundTime, 1);
    // Entry 1 of each table is filled to match the option bytes of 1, giving one-minute rounds.
    w8(kRoundTimes + 1, 1);
    w8(kLastRounds + 1, 2);
    for (uint32_t i = 0; i < 4; ++i) {
        f32(kRoundPositions + 8 * i, 100.0f * float(i + 1));
    }
    std::vector<std::tuple<uint32_t, uint32_t, uint32_t>> inits;
    fake(0x80129C74, [&](uint8_t*, zarnet_context* c) { inits.push_back({U32(c->r4), U32(c->r5), U32(c->r6)}); });
    int fade_outs = 0, fade_ins = 0;
    // The fade-out answers busy twice and done on its third call; the fade-in below is done on its
    // fifth. Those counts reappear in the frame totals of phases 5 and 7.
    fake(0x800F38D4, [&](uint8_t*, zarnet_context* c) { c->r2 = ++fade_outs < 3 ? 1 : 0; });
    fake(0x800F3978, [&](uint8_t*, zarnet_context* c) { c->r2 = ++fade_ins < 5 ? 1 : 0; });
    for (int i = 0; i < 4; ++i) {
        // i ^ 1 pairs 0 with 1 and 2 with 3. Slots 10 to 13 differ from the indices, so the init
        // calls show which of the two was passed.
        enter(i).set32(W::kOpponent, uint32_t(i ^ 1)).set16(W::kSlot, uint16_t(10 + i)).set32(0x2F8, kRings + 60 * uint32_t(i));
    }
    for (uint32_t i = 0; i < 4; ++i) f32(kRoundPositions + 8 * i + 4, -10.0f);

    update();
    EXPECT_EQ(frames_in(1), 31);
    EXPECT_EQ(phase(), 8) << "round rules start with the round start";
    EXPECT_EQ(cues9.back(), (std::pair<int32_t, int32_t>{9, 1}));
    EXPECT_EQ(frames_in(8), 50);
    EXPECT_EQ(frames_in(2), 1800);
    EXPECT_EQ(w8(kEndByte) & 0x0C, 0x0C) << "clocks stopped, next round";
    EXPECT_EQ(frames_in(3), 1);
    EXPECT_EQ(phase(), 5) << "the pick leads straight to the round end";
    // 45 frames of waiting and then the three calls the fade-out needs.
    EXPECT_EQ(frames_in(5), 45 + 3);
    EXPECT_EQ(frames_in(6), 31);
    ASSERT_EQ(inits.size(), 4u);
    for (uint32_t i = 0; i < 4; ++i) {
        EXPECT_EQ(inits[i], std::make_tuple(i, 10 + i, 2u));
        const Wrestler w = wrestler(int(i));
        EXPECT_EQ(w.x(), 100.0f * float(i + 1));
        EXPECT_EQ(w.z(), -10.0f);
        EXPECT_EQ(w.u16(W::kFlagsA), i < 2 ? 0x8 : 0x20);
    }
    // A full turn is 4096 units, so the mask wraps a negative difference and 2048 is half a turn.
    // One unit is allowed for rounding.
    EXPECT_NEAR((wrestler(0).facing() - wrestler(1).facing()) & 4095, 2048, 1) << "they face each other";
    // Clock and run bit are already reset here, before the fade-in, and the run bit returns only
    // when phase 2 begins again.
    EXPECT_EQ(w32(kMatchClock), 0u);
    EXPECT_EQ(w8(kRunByte) & 1, 0);
    EXPECT_EQ(frames_in(7), 5);
    EXPECT_EQ(w32(kRound), 2u);
    EXPECT_EQ(cues9.back(), (std::pair<int32_t, int32_t>{9, 2}));
    EXPECT_EQ(frames_in(8), 50);
    EXPECT_EQ(phase(), 2);
    EXPECT_EQ(w8(kEndByte) & 0x0C, 0);
    EXPECT_EQ(w8(kRunByte) & 1, 1);
}

TEST_F(MatchUpdate, MatchWithoutPlayIsDrawnAtOnce) {
    w32(M::kOptionWord, 0x80000);
    update();
    EXPECT_EQ(phase(), 9);
    update();
    EXPECT_EQ(phase(), 10);
    EXPECT_EQ(w8(kEndByte) & 0x80, 0x80);
    EXPECT_EQ(calls_to(0x8012C36C).size(), 1u);
    for (int n = 0; n < 5; ++n) update();
    EXPECT_EQ(phase(), 10);
    // Phase 10 is entered once and then idles; five more updates must not repeat the call.
    EXPECT_EQ(calls_to(0x8012C36C).size(), 1u);
    EXPECT_EQ(loops, (std::vector<uint32_t>{0, 1})) << "one loop pass in the start phase only";
}

TEST_F(MatchUpdate, TwoEndChecksInOneFrameSkipThePick) {
    w32(kPhase, 2);
    fake(0x8012875C);
    // Both end checks report an end in the same frame, which moves the phase from 2 past the pick
    // in 3 straight to 4.
    fake(0x80128CD4, [](uint8_t*, zarnet_context* c) { c->r2 = 1; });
    fake(0x80128AD8, [](uint8_t*, zarnet_context* c) { c->r2 = 1; });
    std::vector<uint32_t> events;
    fake(0x8012901C, [&](uint8_t*, zarnet_context* c) {
        events.push_back(U32(c->r4));
        c->r2 = 0;
    });
    update();
    EXPECT_EQ(phase(), 4);
    // The event checks answer 0, so all six are asked, in this order.
    EXPECT_EQ(events, (std::vector<uint32_t>{0x8, 0x40, 0x20, 0x10, 0x100, 0x200}));
}

TEST_F(MatchUpdate, ReplayTakesTheRunningFrame) {
    w32(kPhase, 2);
    w32(M::kFlagWord, 0x2);
    update();
    EXPECT_EQ(calls_to(0x8014261C).size(), 1u);
    // A replay replaces the whole running frame: no wrestler loop is called and the clock word
    // stays 0.
    EXPECT_TRUE(loops.empty());
    EXPECT_EQ(w32(kMatchClock + 8), 0u) << "the clock does not run";
}

} // namespace
