// The button exchange: its leader (wrestler 0) with the window, the top
// buttons, the stick and the pattern of kinds; its receiver (wrestler 1)
// with the answers, the contact flag and the frame events.
#include "planner_exchange_fixture.hpp"

// 8010BC00 steps the leader and 8010C2DC the receiver. 8010C808 is called with the leader's block,
// 8010C8D8 with the receiver's. A test either runs whole steps, with a null for the side that
// stands still, or calls one routine directly with its block.
GAME_DECL(8010BC00);
GAME_DECL(8010C2DC);
GAME_DECL(8010C808);
GAME_DECL(8010C8D8);

namespace {

using namespace planner_exchange_test;

constexpr uint32_t kEvents = 0x80310000; // the frame events of the other's motion
// Held direction bits. A top press records them as kinds 1, 2, 3 and 4 in the order written here;
// 0 is the kind without a direction.
constexpr uint16_t kUp = 0x0800, kRight = 0x0100, kDown = 0x0400, kLeft = 0x0200;

class ButtonExchange : public ExchangeTest {
protected:
    // The motion numbers handed to the faked lookup, in call order, so that a test can tell whose
    // motion was looked up.
    std::vector<int32_t> event_motions;

    void SetUp() override {
        ExchangeTest::SetUp();
        // The masks for kinds 0 to 4 come out as 0x0100, 0x0200, 0x0400, 0x0100 and 0x0200. Kind
        // 2, which the answer tests give to the leader, therefore asks for 0x0400.
        for (uint32_t k = 0; k < 5; ++k) w16(kReplyMasks + 2 * k, uint16_t(0x0100 << (k % 3)));
        // Three distinct values, so that the chance asked for reveals the index used: 201 for no
        // tries yet, 203 for two or more.
        for (uint32_t k = 0; k < 3; ++k) w16(kAnswerChances + 2 * k, uint16_t(201 + k));
        f64(kPatternLimit, 1.0);
        // Base and scale make the top button's chance 0.5 x (1000 / n); the per mille figures
        // expected further down depend on both.
        f64(kTopChanceBase, 1000.0);
        f64(kTopChanceScale, 0.5);
        // Whatever motion is asked for, the answer is the one table at kEvents, so a test writes
        // its pairs there.
        fake(0x800118C0, [this](uint8_t*, zarnet_context* c) {
            event_motions.push_back(int32_t(U32(c->r4)));
            c->r2 = at(kEvents);
        });
    }
    // The leader with its window open (sub-state 2).
    void open_window() {
        motion_frames = 40;
        step(func_8010BC00, nullptr);
        ASSERT_EQ(me.sub_state(), 2);
        // The window's own motion is dropped from the log, so that a test compares only what the
        // press or the stick started.
        started.clear();
    }
};

// The window takes one call more than its length, 61 for 60 and 91 for 90. The bit 0x04 or 0x08
// gives the long one. With the other's variant the motion is 35 higher, 7967 + 35 = 8002.
TEST_F(ButtonExchange, WindowOf60LeavesAfter61CallsAnd90WithTheMeterBits) {
    struct Case {
        uint8_t meter;
        uint16_t variant;
        int calls;
        int32_t window_motion;
    };
    for (const Case& k : {Case{0x00, 0, 61, 7967}, Case{0x04, 0, 91, 7967}, Case{0x08, 1, 91, 8002}}) {
        SCOPED_TRACE(k.calls);
        fresh();
        // Longer than the longest window, so the calls counted here come from the window and not
        // from the end of the motion.
        motion_frames = 200;
        me.set8(W::kMeterFlags, k.meter);
        other.set16(W::kFlagsC, k.variant);
        // Selects entry 30 of group 1 for the other. An entry N has the motions 10N and 10N + 1 in
        // these tests, hence the 301 the leader plays once the window has run out.
        call(func_800FA104, {other.addr(), 1, 30});
        step(func_8010BC00, nullptr);
        EXPECT_EQ(started, (std::vector<Started>{{k.window_motion, 1}}));
        EXPECT_TRUE(me.u8(W::kFlags72) & 0x01);
        // The step that opened the window is not counted. The bound of 200 ends the loop should
        // the window stay open.
        int calls = 0;
        while (me.sub_state() == 2 && calls < 200) step(func_8010BC00, nullptr), ++calls;
        EXPECT_EQ(calls, k.calls);
        EXPECT_EQ(me.sub_state(), 7);
        // 0x2D is the 0x0D of a press with 0x8000 plus 0x20, the bit an answer of the receiver
        // also sets. A window that runs out thus counts as answered.
        EXPECT_EQ(me.u16(W::kProgress), 0x2D);
        // The counted-out window: the other's reply motion, then the end.
        step(func_8010BC00, nullptr);
        EXPECT_EQ(started.back(), (Started{301, 6}));
        step(func_8010BC00, nullptr);
        EXPECT_EQ(ends.back(), (Ended{0, 512}));
    }
}

// 0x8000 keeps the follow-up back even together with 0x4000, though the kind is still stored.
// Otherwise a 0x4000 press plays 7971 + 2 x kind, plus 35 for the other's variant: down is kind 3,
// so 7971 + 6 + 35 = 8012.
TEST_F(ButtonExchange, PressesInTheWindowPickTheFollowUp) {
    struct Case {
        const char* name;
        uint16_t pressed, held, variant;
        int16_t sub;
        std::vector<Started> motions;
        std::vector<uint32_t> entries; // common entries selected
        int kind;
        uint16_t flags;
    };
    const Case cases[] = {
        {"top button with 0x8000: no follow-up", 0xC000, kUp, 0, 7, {}, {}, 1, 0x000D},
        {"0x4000, up", 0x4000, kUp, 0, 4, {{7973, 6}}, {46}, 1, 0x0005},
        {"0x4000, right", 0x4000, kRight, 0, 4, {{7975, 6}}, {47}, 2, 0x0005},
        {"0x4000, no direction", 0x4000, 0, 0, 4, {{7971, 6}}, {45}, 0, 0x0005},
        {"0x4000, down, the other's variant", 0x4000, kDown, 1, 4, {{8012, 6}}, {57}, 3, 0x0005},
        {"chain press", 0x0010, kUp, 0, 3, {{7969, 6}}, {}, 0, 0x0003},
        {"chain press, the other's variant", 0x0010, 0, 1, 3, {{8004, 6}}, {}, 0, 0x0003},
        {"other buttons: the window goes on", 0x0020, kUp, 0, 2, {}, {}, 0, 0x0001},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        fresh();
        other.set16(W::kFlagsC, k.variant);
        open_window();
        set_input(0, k.held, k.pressed);
        step(func_8010BC00, nullptr);
        EXPECT_EQ(me.sub_state(), k.sub);
        EXPECT_EQ(started, k.motions);
        EXPECT_EQ(second_args(0x800FA2D8), k.entries);
        // A selected entry comes with one tally of 0; a chain press or 0x8000 selects nothing and
        // tallies nothing.
        EXPECT_EQ(second_args(0x800FA338), k.entries.empty() ? std::vector<uint32_t>{} : std::vector<uint32_t>{0});
        EXPECT_EQ(me.u8(kKind), k.kind);
        // Bit 0x1 stays from the open window, 0x2 is added by a chain press, 0x4 by a top button
        // and 0x8 by 0x8000.
        EXPECT_EQ(me.u16(W::kProgress), k.flags);
    }
}

// Directions run from up clockwise, 0 to 3, and the longer axis decides: (60, 50) is right, so
// motion 7991 + 1 and kind 2. With the kind one above the direction, stick and held buttons share
// the same kind numbers.
TEST_F(ButtonExchange, StickInTheWindowPicksTheFollowUpByItsFourWayDirection) {
    struct Case {
        int16_t x, y;
        int direction;
    };
    for (const Case& k : {Case{0, 80, 0}, Case{80, 0, 1}, Case{0, -80, 2}, Case{-80, 0, 3}, Case{60, 50, 1}}) {
        fresh();
        open_window();
        set_input(0, 0, 0, k.x, k.y);
        // Besides x and y the row carries this byte as the sign of a push. The 0x0200 it leads to
        // in the progress tells the receiver to answer by the stick.
        w8(input_row(0) + M::Row::kInput, 1);
        step(func_8010BC00, nullptr);
        EXPECT_EQ(me.sub_state(), 4);
        EXPECT_EQ(started, (std::vector<Started>{{7991 + k.direction, 6}})) << k.x << "," << k.y;
        EXPECT_EQ(me.u8(kKind), k.direction + 1);
        EXPECT_EQ(second_args(0x800FA2D8), (std::vector<uint32_t>{53}));
        EXPECT_EQ(me.u16(W::kProgress), 0x0201);
    }
}

// Rounds of the exchange, the receiver stepped after the leader: a top
// press with a direction in each window, the follow-up's kind collected.
struct Rounds {
    const char* name;
    // One direction for each window, in order; their number is also the round count expected at
    // the end.
    std::vector<uint16_t> directions;
    int16_t lead_sub, receive_sub;
    Started lead_last, receive_last;
    uint16_t kinds;
    std::vector<int32_t> chances;
};

// Kind k sets bit k, so up, right, down and left collect 0x02 + 0x04 + 0x08 + 0x10 = 0x1E. That
// leads to sub-states 9 and 8 after one even chance. Ten rounds without the fourth kind lead to 6
// and 5, with the collected kinds at 0 and no chance asked.
TEST_F(ButtonExchange, FourDifferentKindsFinishWithThePatternAndTenRoundsEndTheExchange) {
    const Rounds runs[] = {
        {"four kinds", {kUp, kRight, kDown, kLeft}, 9, 8, {7987, 6}, {7988, 6}, 0x1E, {500}},
        {"three kinds over ten rounds", {kUp, kUp, kRight, kRight, kDown, kDown, kUp, kRight, kDown, kUp}, 6, 5,
         {7985, 6}, {7986, 6}, 0, {}},
    };
    for (const Rounds& run : runs) {
        SCOPED_TRACE(run.name);
        fresh();
        motion_frames = 4;
        w32(M::kRuleWord, 0x110);
        me.set8(W::kControl, 0x08);
        other.set8(W::kControl, 0x08);
        chance_outcomes = {true};
        size_t round = 0;
        for (int f = 0; f < 100 && me.sub_state() != run.lead_sub; ++f) {
            // The press is fed in a step where the leader stands in sub-state 2, and the round is
            // counted at once. A window that stayed open over its press would use up two
            // directions, and the count kept by the leader would no longer match.
            const bool window = me.sub_state() == 2 && round < run.directions.size();
            set_input(0, window ? run.directions[round] : 0, window ? 0x4000 : 0);
            if (window) ++round;
            // The leader goes first, so the receiver sees the press flags in the same frame and
            // can take them back.
            step(func_8010BC00, func_8010C2DC);
        }
        EXPECT_EQ(round, run.directions.size());
        EXPECT_EQ(me.sub_state(), run.lead_sub);
        EXPECT_EQ(other.sub_state(), run.receive_sub);
        EXPECT_EQ(started.back(), run.lead_last);
        // The receiver plays the leader's motion plus one: 7988 to 7987, 7986 to 7985.
        EXPECT_EQ(started_other.back(), run.receive_last);
        EXPECT_EQ(me.u16(kKinds), run.kinds);
        EXPECT_EQ(me.s16(kCount), int16_t(run.directions.size()));
        EXPECT_EQ(chances_asked, run.chances) << "the even chance only once four kinds are in";
        // Every window's press was taken back by the receiver.
        EXPECT_FALSE(me.u16(W::kProgress) & 0x0006);
    }
}

// In state 96 the leader's own 0x10 decides, in state 0 the other's. The marks follow the state
// alone, 0x05 or 0x06, whatever the result. Leaving from state 0 plays the other's motion plus
// one, 1234 + 1 = 1235.
TEST_F(ButtonExchange, ExitTestSetsItsMarksEvenWhenItDoesNotExit) {
    struct Case {
        int16_t state;
        uint16_t own, others, variant;
        uint32_t result;
        int16_t sub;
        std::vector<Started> motions;
        uint8_t marks;
    };
    const Case cases[] = {
        {96, 0x10, 0, 0, 1, 10, {{7989, 6}}, 0x05}, {96, 0x10, 0, 1, 1, 10, {{8004, 6}}, 0x05},
        {96, 0, 0x10, 0, 0, 4, {}, 0x05},           {0, 0, 0x10, 0, 1, 2, {{1235, 6}}, 0x06},
        {0, 0x10, 0, 0, 0, 4, {}, 0x06},
    };
    for (const Case& k : cases) {
        fresh();
        me.state(k.state, 4).set16(W::kProgress, k.own);
        other.set16(W::kProgress, k.others).set16(W::kFlagsC, k.variant).set16(W::kMotion, 1234);
        EXPECT_EQ(call(func_8010C808, {build_block(0)}), k.result);
        EXPECT_EQ(me.sub_state(), k.sub);
        EXPECT_EQ(started, k.motions);
        EXPECT_EQ(me.u8(W::kFlags72), k.marks);
    }
}

// Ten follow-ups and no tries make n = 18, and 500 / 18 is cut down to 27. Eight tries would make
// n = 0 and thirty would make it -22; both count as 1 and give 500.
TEST_F(ButtonExchange, TopButtonAnswerChanceHasADivisorOfAtLeastOne) {
    struct Case {
        int16_t follow_ups, tries;
        int32_t per_mille;
    };
    // 0.5 x (1000 / n), n = follow-ups - tries + 8.
    const Case cases[] = {{0, 0, 62}, {10, 0, 27}, {0, 5, 166}, {0, 6, 250}, {0, 7, 500}, {0, 8, 500}, {0, 30, 500}};
    for (const Case& k : cases) {
        fresh();
        // The leader's 0x8 selects the top button's answer; without it the routine compares the
        // held buttons with the kind's mask.
        me.set16(W::kProgress, 0x8).set16(kCount, uint16_t(k.follow_ups));
        other.set16(kTries, uint16_t(k.tries));
        chance_outcomes = {true};
        EXPECT_EQ(call(func_8010C8D8, {build_block(1)}), 1u);
        EXPECT_EQ(chances_asked, (std::vector<int32_t>{k.per_mille})) << k.tries;
    }
    // The receiver's block bit: no answer, no draw.
    fresh();
    me.set16(W::kProgress, 0x8);
    other.set8(W::kControl, 0x1);
    EXPECT_EQ(call(func_8010C8D8, {build_block(1)}), 0u);
    EXPECT_TRUE(chances_asked.empty());
}

// The held buttons must equal the mask: 0x0C00 contains 0x0400 but fails, and no chance is drawn.
// Once they match the result is 1 either way. The draw only decides the 0x40 on the leader, which
// the receiver's own variant sets even after a failed draw.
TEST_F(ButtonExchange, KindAnswerIsGivenForTheRightButtonsWhateverItsChance) {
    struct Case {
        uint16_t held;
        int16_t tries;
        uint16_t own_variant;
        bool passes;
        uint32_t result;
        std::vector<int32_t> asked;
        bool countered;
    };
    // The leader's kind 2 asks for 0x0400.
    const Case cases[] = {
        {0x0400, 0, 0, false, 1, {201}, false}, {0x0400, 1, 0, true, 1, {202}, true},
        {0x0400, 2, 0, false, 1, {203}, false}, {0x0400, 7, 0, false, 1, {203}, false},
        {0x0400, 0, 1, false, 1, {201}, true},  {0x0C00, 0, 0, true, 0, {}, false},
    };
    for (const Case& k : cases) {
        fresh();
        me.set8(kKind, 2);
        other.set16(kTries, uint16_t(k.tries)).set16(W::kFlagsC, k.own_variant);
        set_input(1, k.held);
        chance_outcomes = {k.passes};
        EXPECT_EQ(call(func_8010C8D8, {build_block(1)}), k.result);
        EXPECT_EQ(chances_asked, k.asked);
        EXPECT_EQ(bool(me.u16(W::kProgress) & 0x40), k.countered);
    }
}

// A 0x20 already on the leader (0x002C) counts as an answer although the draw fails: entry 253 and
// ending 9344 instead of none and 512. The receiver's own variant turns 253 into 255.
TEST_F(ButtonExchange, ReceiverReachesTheEndSubStateAfterATopButtonWithOrWithoutAnAnswer) {
    struct Case {
        bool answers;
        uint16_t leader_flags, own_variant;
        int16_t entry;    // selected for the receiver, 0: none
        uint16_t ending;  // the end routine's flags
    };
    const Case cases[] = {
        {false, 0x000C, 0, 0, 512}, {true, 0x000C, 0, 253, 9344}, {true, 0x000C, 1, 255, 9344},
        {false, 0x002C, 0, 253, 9344},
    };
    for (const Case& k : cases) {
        fresh();
        me.set16(W::kProgress, k.leader_flags).set16(kCount, 0);
        other.state(0, 1).set16(W::kFlagsC, k.own_variant);
        chance_outcomes = {k.answers};
        motion_frames = 1;
        step(nullptr, func_8010C2DC);
        EXPECT_EQ(other.sub_state(), 6);
        EXPECT_EQ(me.u16(W::kProgress) & 0x6, 0) << "the press taken back";
        EXPECT_EQ(chances_asked.size(), 1u) << "the answer is asked first";
        EXPECT_EQ(other.s16(W::kSelected), k.entry);
        EXPECT_EQ(second_args(0x800FA338).size(), k.entry != 0 ? 1u : 0u);
        step(nullptr, func_8010C2DC);
        step(nullptr, func_8010C2DC);
        EXPECT_EQ(ends.back(), (Ended{1, k.ending}));
    }
}

// In the leader's flags 0x0100 is the mark and 0x0200 the stick. A changed stick adds 0x0860, so
// 0x0300 becomes 0x0B60; answering buttons add 0x20 and count a try. On the last frame 0x0080,
// 0x0400 and 0x0020 choose sub-states 5, 8 and 4, and none of them leads back to 0.
TEST_F(ButtonExchange, ReceiverAtTheMarkAnswersTheStickByAChangeAndTheButtonsByTheChance) {
    struct Case {
        const char* name;
        uint16_t leader_flags;
        uint16_t kept, stick;   // the receiver's kept stick flag and the block's
        bool answers;
        int16_t countdown;
        uint16_t flags_after;   // the leader's
        std::vector<uint32_t> tallies;
        int16_t tries, sub;
        bool restarted;
    };
    const Case cases[] = {
        {"stick, changed", 0x0300, 0, 1, false, 5, 0x0B60, {0, 1}, 0, 3, false},
        {"stick, unchanged", 0x0300, 1, 1, false, 5, 0x0300, {}, 0, 3, false},
        {"buttons, answered", 0x0100, 0, 0, true, 5, 0x0120, {0, 1}, 1, 3, false},
        {"buttons, no answer", 0x0100, 0, 0, false, 5, 0x0100, {}, 0, 3, false},
        {"before the mark", 0x0000, 0, 0, true, 5, 0x0000, {}, 0, 3, false},
        {"motion's last frame, last round", 0x0080, 0, 0, false, 1, 0x0080, {}, 0, 5, true},
        {"motion's last frame, pattern", 0x0400, 0, 0, false, 1, 0x0400, {}, 0, 8, true},
        {"motion's last frame, answered", 0x0020, 0, 0, false, 1, 0x0020, {}, 0, 4, true},
        {"motion's last frame, nothing", 0x0000, 0, 0, false, 1, 0x0000, {}, 0, 0, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        fresh();
        me.set16(W::kProgress, k.leader_flags).set8(kKind, 2).set16(W::kMotion, 600);
        // The field that collects the kinds on the leader keeps the last stick flag on the
        // receiver. It is rewritten in each of these cases, so a stick that stays pushed is a
        // change only once.
        other.state(0, 3).set16(kKinds, k.kept).set16(W::kFramesLeft, uint16_t(k.countdown));
        set_input(1, k.answers ? 0x0400 : 0);
        w8(input_row(1) + M::Row::kInput, uint8_t(k.stick));
        call(func_8010C2DC, {build_block(1)});
        EXPECT_EQ(me.u16(W::kProgress), k.flags_after);
        EXPECT_EQ(second_args(0x800FA338), k.tallies);
        EXPECT_EQ(other.s16(kTries), k.tries);
        EXPECT_EQ(other.u16(kKinds), k.stick) << "the stick flag kept";
        EXPECT_EQ(other.sub_state(), k.sub);
        EXPECT_EQ(started_other, (k.restarted ? std::vector<Started>{{601, 6}} : std::vector<Started>{}));
    }
}

// The two masks differ. With the option on, 0x0010 does not mark the leader, but it lies in 0xC03F
// and so still brings the push.
TEST_F(ButtonExchange, ContactMarksTheLeaderUnlessTheOptionAsksForALowButton) {
    struct Case {
        uint32_t placed;
        uint8_t option;
        uint16_t pressed;
        bool marked;
    };
    for (const Case& k : {Case{0, 0, 0, false}, Case{3, 0, 0, true}, Case{3, 1, 0, false}, Case{3, 1, 0x0004, true},
                          Case{3, 1, 0x0010, false}}) {
        fresh();
        other.state(0, 9);
        placed = k.placed;
        w8(kContactOption, k.option);
        set_input(1, 0x1234, k.pressed);
        step(nullptr, func_8010C2DC);
        EXPECT_EQ(bool(me.u16(W::kProgress) & 0x1000), k.marked);
        EXPECT_EQ(other.u32(W::kWordA4), k.placed);
        // The push toward the rope comes with any of the buttons 0xC03F.
        const auto pushes = calls_to(0x80148360);
        EXPECT_EQ(pushes.size(), (k.pressed & 0xC03F) ? 1u : 0u);
        // The push is given the held buttons, 0x1234, not the pressed ones.
        if (!pushes.empty()) EXPECT_EQ(pushes[0].a2, 0x1234u);
    }
}

// A pair is a frame mark and a code. A zero pair is passed over and does not end the scan; the
// count of eight does. The ninth pair, bytes 16 and 17, would match and must go unnoticed.
TEST_F(ButtonExchange, FrameEventsScanExactlyEightPairsAndSkipZeroMarks) {
    struct Case {
        const char* name;
        std::vector<std::pair<uint8_t, uint8_t>> pairs;
        int16_t mark;
        bool flagged;
    };
    const Case cases[] = {
        {"code 2 at the mark", {{5, 2}}, 5, true},
        {"after a zero pair", {{0, 2}, {0, 0}, {5, 2}}, 5, true},
        {"another code", {{5, 1}}, 5, false},
        {"a zero mark never matches", {{0, 2}}, 0, false},
        {"the ninth pair is not read", {{1, 2}, {1, 2}, {1, 2}, {1, 2}, {1, 2}, {1, 2}, {1, 2}, {1, 2}, {5, 2}}, 5, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        fresh();
        // Clears sixteen pairs, so that nothing from an earlier case can match, in or behind the
        // eight.
        for (uint32_t b = 0; b < 32; ++b) w8(kEvents + b, 0);
        for (size_t p = 0; p < k.pairs.size(); ++p) {
            w8(kEvents + 2 * uint32_t(p), k.pairs[p].first);
            w8(kEvents + 2 * uint32_t(p) + 1, k.pairs[p].second);
        }
        me.set16(W::kMotion, 4321);
        // Five frames left keep the motion's end away, which would set the same 0x20. The mark is
        // compared with the receiver's own frame, while the table looked up is that of the
        // leader's motion 4321.
        other.state(0, 8).set16(W::kFrame, uint16_t(k.mark)).set16(W::kFramesLeft, 5);
        call(func_8010C2DC, {build_block(1)});
        EXPECT_EQ(event_motions.back(), 4321);
        EXPECT_EQ(bool(other.u16(W::kFlags68) & 0x20), k.flagged);
    }
    // The end of the motion marks it as well.
    fresh();
    for (uint32_t b = 0; b < 32; ++b) w8(kEvents + b, 0);
    other.state(0, 8).set16(W::kFramesLeft, 1);
    call(func_8010C2DC, {build_block(1)});
    EXPECT_TRUE(other.u16(W::kFlags68) & 0x20);
    EXPECT_EQ(ends.back(), (Ended{1, 512}));
}

} // namespace
