// The paired struggle: the holder (wrestler 0, state 71) and the held
// wrestler (wrestler 1, state 72).
#include <functional>

#include "match_handler_fixture.hpp"

// Plays the two sides of a hold against each other through their records. The held side works its
// press counter down and posts signal bits in the holder's progress word; the holder turns those
// bits, its own input or the end of its motion into a follow-up motion, which the held side
// answers with the next motion number. Tests either step one side on a prepared record or
// alternate both until they leave.
GAME_DECL(80126C90);
GAME_DECL(8012705C);

namespace {

using namespace match_handler_test;

class Struggle : public HandlerTest {
protected:
    void SetUp() override {
        HandlerTest::SetUp();
        fake(0x8013EC74, [this](uint8_t*, zarnet_context* c) { c->r2 = at(contact ? 1 : 0); });
        fake(0x800FB3D4, [this](uint8_t*, zarnet_context*) { calls.push_back(0x800FB3D4); });
        fake(0x800EF834, [this](uint8_t*, zarnet_context*) { calls.push_back(0x800EF834); });
        hold();
    }
    // Puts both sides in the middle of the hold, past their set-up phase. The counter of 1000
    // keeps the held side from breaking free unless a test lowers it, and contact is cleared
    // because a case before may have set it.
    void hold() {
        reset();
        contact = false;
        me.state(71, 1).set16(W::kMotion, 7000).set16(W::kFramesLeft, 10);
        other.state(72, 1).set16(W::kMotion, 7001).set16(W::kPress, 1000).set32(W::kHolder, 0);
    }
    // Calls the handler directly for wrestler 1 and then counts the frame down itself, so the
    // handler sees the old count during its call.
    void held_frame() {
        call(func_8012705C, {build_block(1)});
        other.set16(W::kFramesLeft, uint16_t(other.s16(W::kFramesLeft) - 1));
    }
    void holder_frame() {
        call(func_80126C90, {build_block(0)});
        me.set16(W::kFramesLeft, uint16_t(me.s16(W::kFramesLeft) - 1));
    }
    bool contact = false;
};

TEST_F(Struggle, HoldCounterFromTheRules) {
    struct Case {
        const char* name;
        // The shared count needs 0x20 together with 0x100 here, and control bit 3 in both records;
        // 0x8 then adds the chance of a bonus.
        uint32_t rules;
        bool both_bit3;
        int32_t duration, chance;
        // A duration of 40 gives 41, and 1041 with the bonus. A duration of 5 gives 6, which is
        // raised to 15; with the bonus it is 1006 and not 1015, because the minimum is applied
        // last.
        int16_t counter;
        bool shared;
    } cases[] = {
        {"plain", 0, true, 40, 1, 15, false},
        {"shared count", 0x120, true, 40, 1, 41, true},
        {"rule 0x20 without 0x100 or +0x5C bit 3", 0x20, true, 40, 1, 15, false},
        {"one wrestler without +0x6A bit 3", 0x120, false, 40, 1, 15, false},
        {"bonus", 0x128, true, 40, 1, 1041, true},
        {"bonus chance fails", 0x128, true, 40, 0, 41, true},
        {"small count raised to 15", 0x120, true, 5, 1, 15, true},
        {"bonus before the raise", 0x128, true, 5, 1, 1006, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        hold();
        // Back to phase 0, so that the set-up runs, and with no motion, so that the 7001 below
        // must come from the holder's 7000.
        other.state(72, 0).set16(W::kMotion, 0);
        w32(M::kRuleWord, c.rules);
        me.set8(W::kControl, 8);
        other.set8(W::kControl, c.both_bit3 ? 8 : 0);
        duration_base = c.duration;
        chance_result = c.chance;
        held_frame();
        EXPECT_EQ(other.s16(W::kPress), c.counter);
        EXPECT_EQ((other.u16(W::kFlagsC) & 0x400) != 0, c.shared);
        EXPECT_EQ(other.s16(0x36), c.shared ? 1 : 0);
        EXPECT_EQ(started_other, (std::vector<Started>{{7001, 1}})) << "the holder's motion + 1";
        EXPECT_EQ(other.sub_state(), 1);
    }
}

TEST_F(Struggle, CounterWorkedDownByFramesAndPresses) {
    // The result is a code and not a plain number of presses: 3 takes 3 and 4 takes 4, yet 2 takes
    // 1, the same as no press.
    for (auto [pressed, per_frame] : {std::pair{0, 1}, {1, 2}, {3, 3}, {4, 4}, {2, 1}}) {
        hold();
        other.set16(W::kPress, 100);
        press_counter_result = pressed;
        held_frame();
        EXPECT_EQ(other.s16(W::kPress), 100 - per_frame) << pressed;
    }
    // Out of count with the stick deflected: held at 0 until it rests.
    hold();
    other.set16(W::kPress, 0);
    w8(input_row(1) + M::Row::kInput, 1);
    held_frame();
    EXPECT_EQ(other.s16(W::kPress), 0);
    EXPECT_EQ(me.u16(W::kProgress), 0);
    w8(input_row(1) + M::Row::kInput, 0);
    held_frame();
    // Bit 0x2 is posted in the holder's record, where the holder's own handler picks it up.
    EXPECT_EQ(me.u16(W::kProgress), 2) << "broke free";
    EXPECT_EQ(count(0x800FA2D8), 1);
    EXPECT_EQ(count(0x801256C4), 1);
    held_frame();
    EXPECT_EQ(count(0x801256C4), 1) << "only once: the holder has a decision";
}

TEST_F(Struggle, StateSeventyEightHurtsEveryThirtyFirstOrSixtyFirstFrame) {
    for (auto [rules, period] : {std::pair{0u, 31}, {0x80000u, 61}}) {
        hold();
        // The longest run here is 122 frames, so at one a frame the counter stays far above 0 and
        // breaking free cannot add a call to the count.
        other.state(78, 1).set16(W::kPress, 1000);
        w32(M::kRuleWord, rules);
        for (int f = 0; f < period - 1; ++f) held_frame();
        EXPECT_EQ(count(0x801256C4), 0);
        held_frame();
        EXPECT_EQ(count(0x801256C4), 1);
        for (int f = 0; f < period; ++f) held_frame();
        EXPECT_EQ(count(0x801256C4), 2) << "the count restarts";
    }
}

TEST_F(Struggle, ContactSignalsOnlyWithTheRuleAndPostsTheCue) {
    struct Case {
        const char* name;
        uint32_t rules;
        uint16_t flags5c;
        bool bit3;
        uint16_t signals;
        // The cue needs the contact signal, control bit 3 in both records and rule 0x10000 clear.
        int cues;
    } cases[] = {
        {"rule 0x2", 0x2, 0, false, 4, 0},
        {"rule 0x2 with the cue", 0x2, 0, true, 4, 1},
        {"cue held back by 0x10000", 0x10002, 0, true, 4, 0},
        {"no rule", 0, 0, true, 0, 0},
        {"+0x5C bit 5", 0x2, 0x20, true, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        hold();
        // Must follow hold(), which sets contact back to false.
        contact = true;
        w32(M::kRuleWord, c.rules);
        other.set16(W::kFlagsA, c.flags5c);
        me.set8(W::kControl, c.bit3 ? 8 : 0), other.set8(W::kControl, c.bit3 ? 8 : 0);
        held_frame();
        EXPECT_EQ(me.u16(W::kProgress), c.signals);
        EXPECT_EQ(count(0x800EF834), c.cues);
    }
}

TEST_F(Struggle, HolderDecisions) {
    struct Case {
        const char* name;
        uint16_t signals;
        std::function<void()> set;
        // Frames left in the holder's motion. R, the input lock, breaking free and signal 0x10 act
        // with 10 left; contact and the forced decision wait for 0.
        int16_t countdown;
        // The holder's motion 7000 plus the offset of the decision: 2, 4 when forced, 6 for signal
        // 0x10.
        int32_t motion; // 0: no follow-up yet
        // 0x80 marks the first frame as done and 0x20 the follow-up as begun, so R gives 0x80 +
        // 0x20 + 0x01 = 0xA1. A decision by R also posts 0x40 to the partner, while a forced one
        // clears it there.
        uint16_t signals_after, partner_signals;
    } cases[] = {
        {"first frame ignores R", 0x00, [&] { set_input(0, 0, 0x10); }, 10, 0, 0x80, 0},
        {"R decides", 0x80, [&] { set_input(0, 0, 0x10); }, 10, 7002, 0xA1, 0x40},
        {"the input lock decides", 0x80, [&] { w8(kEndByte, 0x08); }, 10, 7002, 0xA1, 0x40},
        {"broke free: at once", 0x82, [] {}, 10, 7002, 0xA2, 0},
        {"offset 6 at once", 0x90, [] {}, 10, 7006, 0xB0, 0},
        {"contact waits for the motion", 0x84, [] {}, 10, 0, 0x84, 0},
        {"contact at the motion's end", 0x84, [] {}, 0, 7002, 0xA4, 0},
        {"forced decision waits", 0x80, [&] { other.set16(W::kFlags68, 1).set16(W::kProgress, 0x40); }, 10, 0, 0x88, 0},
        {"forced decision at the end", 0x80, [&] { other.set16(W::kFlags68, 1); }, 0, 7004, 0xA8, 0},
        {"no decision at the end", 0x80, [] {}, 0, 0, 0x80, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        hold();
        me.set16(W::kProgress, c.signals).set16(W::kFramesLeft, uint16_t(c.countdown));
        // Runs after hold() and the lines above, so a case can overwrite what they put in place.
        c.set();
        call(func_80126C90, {build_block(0)});
        if (c.motion) {
            EXPECT_EQ(started, (std::vector<Started>{{c.motion, 6}}));
            EXPECT_EQ(me.sub_state(), 2);
        } else {
            EXPECT_TRUE(started.empty());
            EXPECT_EQ(me.sub_state(), 1);
        }
        EXPECT_EQ(me.u16(W::kProgress), c.signals_after);
        EXPECT_EQ(other.u16(W::kProgress), c.partner_signals);
    }
}

TEST_F(Struggle, BothPlayTheFollowUpAndLeave) {
    // Holder decides by R in its second frame; the held side follows with
    // the holder's motion + 1 and both leave through state 51.
    set_input(0, 0, 0x10);
    int frames = 0;
    // The limit of 30 makes a pair that never leaves fail the state checks instead of looping
    // forever.
    while ((me.state() != 51 || other.state() != 51) && frames < 30) {
        // The holder steps first, so the held side works on the holder's record as this same frame
        // left it.
        holder_frame();
        held_frame();
        ++frames;
    }
    EXPECT_EQ(me.state(), 51);
    EXPECT_EQ(other.state(), 51);
    EXPECT_EQ(started, (std::vector<Started>{{7002, 6}}));
    EXPECT_EQ(started_other, (std::vector<Started>{{7003, 6}}));
    EXPECT_TRUE(other.u16(W::kFlagsC) & 0x10);
    EXPECT_EQ(count(0x800FB3D4), 0);
}

} // namespace
