// The running match's clock and counts: the three-count with its cues and
// sounds and the near-count when it is broken, the clocks' limits without a
// time limit, the late-match chance, a round end held by a wrestler, and the
// second count's ticks down to the decision.
#include <deque>
#include <map>

#include "match_flow_fixture.hpp"

// Steps the count and clock routines one frame per call and checks when their cues, sounds and
// decisions come. The fixture replaces the chance roll and the count's cue with recorders, and the
// tests read other calls back through calls_to. Clocks are three words, minutes, seconds and
// frames, at 30 frames a second. The three-count and the second count exclude each other through
// shared words: the wrestler being counted, with -1 for none, and the second count's current
// number.
GAME_DECL(8012875C);
GAME_DECL(80128CD4);
GAME_DECL(80128AD8);

namespace {

using namespace match_flow_test;

class MatchClock : public FlowTest {
protected:
    // Answers queued for each chance value. A roll with nothing queued fails, so a test queues
    // just the passes it wants.
    std::map<int32_t, std::deque<bool>> chances;
    std::vector<int32_t> asked;
    int frame = 0;
    std::vector<std::pair<int, uint32_t>> count_cues; // frame, step shown

    void SetUp() override {
        FlowTest::SetUp();
        fake(0x801408D8, [this](uint8_t*, zarnet_context* c) {
            const int32_t v = int32_t(U32(c->r4));
            // Every roll is noted before it is answered, so the tests can check how often and with
            // what chance the clock asked.
            asked.push_back(v);
            auto& q = chances[v];
            bool answer = false;
            if (!q.empty()) answer = q.front(), q.pop_front();
            c->r2 = answer ? 1 : 0;
        });
        fake(0x800EE7E8, [this](uint8_t*, zarnet_context* c) { count_cues.push_back({frame, U32(c->r4)}); });
        // Gives each of the four records its own 60-byte ring block, so that none shares a
        // position with another.
        for (int i = 0; i < 4; ++i) w32(M::record_of(i) + kRing, kRings + 60 * uint32_t(i));
        // Entry n holds 100 + n, so steps 1 to 3 are heard as 101 to 103 and a wrong index would
        // show in the number.
        for (uint32_t n = 0; n < 4; ++n) w16(kCountSounds + 2 * n, uint16_t(100 + n));
    }
    void three_count() {
        // Advances before the call, so a cue raised by the first call after a reset belongs to
        // frame 1.
        ++frame;
        call(func_8012875C, {});
    }
    // Pairs of first and second argument: the counted wrestler and the sound number.
    std::vector<std::pair<uint32_t, uint32_t>> sounds() const {
        std::vector<std::pair<uint32_t, uint32_t>> out;
        for (const auto& c : calls_to(0x8001606C)) out.push_back({c.a0, c.a1});
        return out;
    }
};

// A step lasts 30 frames, or 60 under rule bit 0x80000, giving cues at 30, 60 and 90 or at 60, 120
// and 180. The sounds play while the counted wrestler's value is below 50, and the cues come
// either way.
TEST_F(MatchClock, ThreeCountStepsWithCuesAndSoundsToTheEventBit) {
    struct Case {
        uint32_t mode;
        int16_t value;
        int frames_per_step;
        bool sounds;
    };
    const Case cases[] = {{0x0, 49, 30, true}, {0x80000, 10, 60, true}, {0x0, 50, 30, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        calls.clear(), count_cues.clear(), frame = 0;
        w32(M::kRuleWord, c.mode);
        // Flag 0x400 is what makes the routine choose this wrestler for the count.
        enter(1).set16(W::kFlagsC, 0x400).set16(W::kValue, uint16_t(c.value));
        three_count(); // picks the counted wrestler, nothing else
        EXPECT_EQ(w32(kCounted), 1u);
        // The picking call does not count as a frame of the first step, so numbering restarts
        // after it.
        frame = 0;
        while (int32_t(w32(kCounted)) != -1 && frame < 1000) three_count();
        const int n = c.frames_per_step;
        EXPECT_EQ(count_cues, (std::vector<std::pair<int, uint32_t>>{{n, 1}, {2 * n, 2}, {3 * n, 3}}));
        using Sounds = std::vector<std::pair<uint32_t, uint32_t>>;
        const Sounds expected = c.sounds ? Sounds{{1, 101}, {1, 102}, {1, 103}} : Sounds{};
        EXPECT_EQ(sounds(), expected);
        // The finished count leaves event bit 0x8 on the wrestler and clears its clock and the
        // shown number.
        EXPECT_EQ(wrestler(1).u16(W::kFlags68), 0x8);
        EXPECT_EQ(w32(count_clock(1) + 4), 0u);
        EXPECT_EQ(w32(kCountValue), 0u);
    }
}

// Breaking the count plays the near-count from 20 frames into the second step, or from 45 when
// steps last 60. A value of 60 still gives the near-count, but without its sounds.
TEST_F(MatchClock, BrokenThreeCountPlaysTheNearCountOnlyLateInTheSecondStep) {
    struct Case {
        uint32_t mode;
        int frames_into_two;
        int16_t value;
        bool near;
    };
    const Case cases[] = {{0x0, 19, 0, false},     {0x0, 20, 0, true},   {0x80000, 44, 0, false},
                          {0x80000, 45, 0, true},  {0x0, 25, 60, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.frames_into_two);
        calls.clear();
        w32(M::kRuleWord, c.mode);
        enter(2).set16(W::kFlagsC, 0x400).set16(W::kValue, uint16_t(c.value));
        three_count();
        const int per_step = c.mode ? 60 : 30;
        // The extra call above picked the wrestler, so these calls cover two whole steps plus the
        // tested remainder: 60 + 20 = 80 for the first case that is near.
        for (int f = 0; f < 2 * per_step + c.frames_into_two; ++f) three_count();
        // Dropping the flag is what breaks the count, and the next call notices it.
        wrestler(2).set16(W::kFlagsC, 0);
        three_count();
        EXPECT_EQ(int32_t(w32(kCounted)), -1);
        EXPECT_EQ(calls_to(0x800EE774).size(), 1u);
        EXPECT_EQ(calls_to(0x800EF898).size(), c.near ? 1u : 0u);
        // Steps 1 and 2 have each played one sound by now. A near-count adds two more, the last of
        // them 226.
        const size_t count_sounds = c.value < 50 ? 2 : 0;
        const size_t near_sounds = c.near && c.value < 50 ? 2 : 0;
        EXPECT_EQ(sounds().size(), count_sounds + near_sounds);
        if (near_sounds) EXPECT_EQ(sounds().back(), (std::pair<uint32_t, uint32_t>{2, 226}));
        // A broken count must not raise the event bit that a finished one leaves.
        EXPECT_EQ(wrestler(2).u16(W::kFlags68), 0);
    }
}

// Setting 1 selects a start value of 5. A count of 4 means the second count has begun, so no
// wrestler is picked. Back at 5 it is idle and the pick goes through.
TEST_F(MatchClock, ThreeCountWaitsWhileTheSecondCountRuns) {
    w8(kSecondCountSetting, 1);
    w8(kSecondCountStarts + 1, 5);
    w32(kSecondCount, 4);
    enter(0).set16(W::kFlagsC, 0x400);
    three_count();
    EXPECT_EQ(int32_t(w32(kCounted)), -1);
    w32(kSecondCount, 5);
    three_count();
    EXPECT_EQ(w32(kCounted), 0u);
}

// One frame carries 999:59 into 1000:00, where the match clock stops, while the elapsed clock
// wraps from 59:59 to 0:00.
TEST_F(MatchClock, ClocksWithoutATimeLimitStopAndWrap) {
    w32(kMatchClock, 999), w32(kMatchClock + 4, 59), w32(kMatchClock + 8, 29);
    w32(kElapsedClock, 59), w32(kElapsedClock + 4, 59), w32(kElapsedClock + 8, 29);
    EXPECT_EQ(call(func_80128CD4, {}), 0u);
    EXPECT_EQ(w32(kMatchClock), 1000u);
    EXPECT_EQ(w32(kMatchClock + 4), 0u);
    EXPECT_EQ(w32(kElapsedClock), 0u);
    // 1830 frames are 61 seconds, which the elapsed clock shows as 1:01.
    for (int f = 0; f < 30 * 61; ++f) call(func_80128CD4, {});
    EXPECT_EQ(w32(kMatchClock), 1000u) << "never past 1000 minutes";
    EXPECT_EQ(w32(kMatchClock + 4), 0u);
    EXPECT_EQ(w32(kElapsedClock), 1u);
    EXPECT_EQ(w32(kElapsedClock + 4), 1u);
    const auto shown = calls_to(0x800EE37C);
    EXPECT_EQ(shown.back().a0, 1u) << "the elapsed clock is shown";
    EXPECT_EQ(shown.back().a1, 1u);
}

// From minute 10 under rule bit 0x200 the clock rolls 500 per mille once a second, so 90 frames
// ask three times. Option 0x1000 allows a single roll of 250.
TEST_F(MatchClock, LateMatchChanceEverySecondOrOnceUnderItsOption) {
    w32(M::kRuleWord, 0x200);
    w8(kTimeLimit, 1), w8(kTimeLimits + 1, 99);
    w32(kMatchClock, 10);
    for (int f = 0; f < 90; ++f) call(func_80128CD4, {});
    EXPECT_EQ(asked, (std::vector<int32_t>{500, 500, 500}));
    EXPECT_EQ(w16(kLateMatch), 0);
    // One queued pass is enough for the one roll in the next 30 frames, and it sets both bits of
    // 0x30.
    chances[500] = {true};
    for (int f = 0; f < 30; ++f) call(func_80128CD4, {});
    EXPECT_EQ(w16(kLateMatch), 0x30);

    asked.clear();
    w16(kLateMatch, 0);
    w32(M::kOptionWord, 0x1000);
    for (int f = 0; f < 120; ++f) call(func_80128CD4, {});
    EXPECT_EQ(asked, (std::vector<int32_t>{250}));
    // The roll failed, yet 0x100 is set. It marks the single chance as used, which is why four
    // seconds brought one roll.
    EXPECT_EQ(w16(kLateMatch), 0x100);

    // Nine minutes or less: no chance.
    asked.clear();
    w32(M::kOptionWord, 0), w32(kMatchClock, 9), w32(kMatchClock + 4, 0);
    for (int f = 0; f < 60; ++f) call(func_80128CD4, {});
    EXPECT_TRUE(asked.empty());
}

// One frame before the one-minute round ends, wrestler 0 is in state 49, sub-state 4. Under
// 0x10000 that delays the end, while 0x30000 ends the round at once.
TEST_F(MatchClock, RoundEndWaitsForAWrestlerInTheHoldingState) {
    for (uint32_t mode : {0x10000u, 0x30000u}) {
        SCOPED_TRACE(mode);
        w32(M::kRuleWord, mode);
        w8(kRoundTime, 1), w8(kRoundTimes + 1, 1), w8(kRoundCount, 1), w8(kLastRounds + 1, 3);
        w32(kRound, 1), w8(kEndByte, 0);
        w32(kMatchClock, 0), w32(kMatchClock + 4, 59), w32(kMatchClock + 8, 29);
        enter(0).state(49, 4).set32(kRing, kRings);
        enter(1).set32(kRing, kRings + 60);
        const bool held = mode == 0x10000;
        EXPECT_EQ(call(func_80128CD4, {}), held ? 0u : 1u);
        EXPECT_EQ(w8(kEndByte) & 0x4, 0x4) << "the clocks stop";
        if (!held) {
            EXPECT_EQ(w8(kEndByte) & 0x8, 0x8);
            continue;
        }
        // While the end is held the call keeps returning 0 and the frame word does not move.
        for (int f = 0; f < 10; ++f) EXPECT_EQ(call(func_80128CD4, {}), 0u);
        EXPECT_EQ(w32(kMatchClock + 8), 0u) << "frozen";
        // Leaving sub-state 4 is enough to release the hold, even within state 49.
        wrestler(0).state(49, 3);
        EXPECT_EQ(call(func_80128CD4, {}), 1u);
        EXPECT_EQ(w8(kEndByte) & 0x8, 0x8) << "next round";
    }
}

TEST_F(MatchClock, SecondCountTicksDownToTheDecision) {
    w8(kSecondCountSetting, 1);
    w8(kSecondCountStarts + 1, 7);
    // Without a qualifying wrestler the count is set to the start value its setting selects, here
    // 7.
    call(func_80128AD8, {}); // nobody at the edge: the count is reset
    EXPECT_EQ(w32(kSecondCount), 7u);
    EXPECT_EQ(calls_to(0x800EEE7C).size(), 1u);
    // Control bit 0x8 with area bit 0x20 makes wrestler 3 the one being counted, so the count now
    // runs.
    enter(3).set8(W::kControl, 0x8).set16(W::kFlagsA, 0x20);
    fake(0x800FB8A8, [](uint8_t*, zarnet_context* c) { c->r2 = 0; });
    std::vector<uint32_t> decisions;
    // Returning 1 makes the count itself return 1, which ends the loop below. The frame limit
    // there stops a count that never decides.
    fake(0x801295E0, [&](uint8_t*, zarnet_context* c) {
        decisions.push_back(U32(c->r4));
        c->r2 = 1;
    });
    int f = 0;
    uint32_t result = 0;
    std::vector<std::pair<int, uint32_t>> ticks;
    while (result == 0 && f < 2000) {
        ++f;
        // Compares the number before and after each call, so a tick is logged with the frame in
        // which it happened.
        const uint32_t before = w32(kSecondCount);
        result = call(func_80128AD8, {});
        if (w32(kSecondCount) != before) ticks.push_back({f, w32(kSecondCount)});
    }
    // Every 2 seconds from 7 and 6, every 3 from 5 to 3, every 4 from 2 and 1.
    EXPECT_EQ(ticks, (std::vector<std::pair<int, uint32_t>>{
                         {60, 6}, {120, 5}, {210, 4}, {300, 3}, {390, 2}, {510, 1}, {630, 0}}));
    EXPECT_EQ(result, 1u);
    EXPECT_EQ(decisions, (std::vector<uint32_t>{0x10000}));
    // The cues count up from 1 to 7 while the stored number falls from 7 to 0.
    const auto cues = calls_to(0x800EEF44);
    ASSERT_EQ(cues.size(), 7u);
    EXPECT_EQ(cues.front().a0, 1u);
    EXPECT_EQ(cues.back().a0, 7u);
    EXPECT_EQ(calls_to(0x80015DC0).size(), 1u);

    // A start value of 0 asks at once; a running three-count holds it.
    w8(kSecondCountStarts + 1, 0);
    w32(kSecondCount, 0);
    w32(kCounted, 1);
    EXPECT_EQ(call(func_80128AD8, {}), 0u);
    // With no wrestler counted the decision is asked for. The total of two shows that the held
    // call before it did not ask.
    w32(kCounted, 0xFFFFFFFFu);
    EXPECT_EQ(call(func_80128AD8, {}), 1u);
    EXPECT_EQ(decisions.size(), 2u);
}

} // namespace
