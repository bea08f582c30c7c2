// The action planner's entry over built match states: pointers and
// measurements, the planned input, the run-again loop, the situation
// reactions, the watchdogs, the stall watch, the selection bits, the noise,
// the clock and histories, the guards against bad states and links, and the
// entry's second entry.
#include <cstring>

#include "game_code/ovl_d_frames.hpp"
#include "planner_fixture.hpp"

// Drives the planner entry func_800FC1D4 on a built match and compares the planner context, the
// globals in guest memory, the input row and the list of state handlers that ran. Most tests
// prepare wrestler records and planner state, make one call or a run of frames, and read the
// results back. The noise, clock and history helpers are also called directly, which means first
// setting the global pointers they work from. The two functions declared for ovl_d are entered
// midway, so their tests must supply the registers and stack frame that the first part would have
// left. Wrestler states and planner states are separate numberings that overlap: 130 appears as
// both.
GAME_DECL_IN(800FC3C4, ovl_d);
GAME_DECL_IN(800FCCC0, ovl_d);
GAME_DECL(800FCB24);
GAME_DECL(800FCBC4);
GAME_DECL(800FCC2C);
GAME_DECL(800FCC98);
GAME_DECL(8010D030);
GAME_DECL(8010D404);

namespace {

using namespace planner_test;

// The tests begin in planner state 5, whose handler in these tests leaves the state alone, so a
// change seen afterwards comes from the entry itself. State 0 must not be the start, because the
// watchdogs and the stall watch signal by switching to it.
class PlannerEntry : public PlannerTest {
protected:
    void SetUp() override {
        PlannerTest::SetUp();
        set_cw(PC::kState, 5);
    }
    // Runs `frames` frames of wrestler 0; returns the frame (1-based) whose
    // entry left state 0 first, or 0.
    int frames_until_state_0(int frames) {
        for (int f = 1; f <= frames; ++f) {
            plan(0);
            if (state() == 0) return f;
        }
        // Frames count from 1, so 0 cannot be mistaken for a switch on the first frame.
        return 0;
    }
};

// The links are crossed on purpose: wrestler 2 is self's partner and has 3 as opponent, while 3 is
// also the partner of self's opponent. Both derived globals must therefore end at wrestler 3's
// record, reached by two different routes.
TEST_F(PlannerEntry, PointsTheGlobalsAndMeasures) {
    Wrestler partner = enter(2, -10.0f, -10.0f), far = enter(3, 50.0f, 50.0f);
    self.set32(W::kPartner, 2);
    partner.set32(W::kOpponent, 3);
    self.setf(W::kBody + 4, 7.0f).set32(W::kBody + 12, 0x1234);
    other.set32(W::kPartner, 3);
    // Set beforehand so that two things show: the entry clears a leftover run-again bit, and that
    // leftover bit alone causes no second run, since only one handler call is expected below.
    self.set_bits16(W::kFlagsB, 0x0001);
    // Ten different values, 0x40 to 0x49, so that two parameter bytes copied to each other's
    // globals would be noticed.
    for (int k = 0; k < 10; ++k) w8(block(0) + P::kParameterBytes[k].block_offset, uint8_t(0x40 + k));
    // The points lie on the axes and self stands at the origin, so each distance is the size of
    // the one nonzero coordinate: (-30, 0) gives 30.
    const float points[4][2] = {{100.0f, 0.0f}, {0.0f, 100.0f}, {-30.0f, 0.0f}, {0.0f, -40.0f}};
    for (uint32_t k = 0; k < 4; ++k) f32(PD::kReferencePoints + 8 * k, points[k][0]), f32(PD::kReferencePoints + 8 * k + 4, points[k][1]);
    // Reach is this answer plus the margin: 30 + 2.5 = 32.5. The margin is stored as a double,
    // unlike the floats around it.
    fake(0x8013FEF0, [](uint8_t*, zarnet_context* c) { c->f0.fl = 30.0f; });
    f64(PD::kReachMargin, 2.5);
    exact_perception();

    call(func_800FC1D4, {0x100}); // only the low byte counts

    EXPECT_EQ(w32(P::kSelf), self.addr());
    EXPECT_EQ(w32(P::kOpponent), other.addr());
    EXPECT_EQ(w32(P::kPartner), partner.addr());
    EXPECT_EQ(w32(P::kPartnersOpponent), far.addr());
    EXPECT_EQ(w32(P::kOpponentsPartner), far.addr());
    EXPECT_EQ(w32(P::kRecordBase), M::kRecords);
    EXPECT_EQ(w32(P::kCurrent), context(0));
    EXPECT_EQ(cw(PC::kGroup), M::kMoveTables);
    EXPECT_EQ(cw(PC::kBlock), P::kBlocks);
    EXPECT_FLOAT_EQ(f32(context() + PC::kDistance), 64.0f);
    EXPECT_FLOAT_EQ(f32(context() + PC::kOffsetZ), 64.0f);
    EXPECT_EQ(cs(PC::kHeading), 0);
    const float expected[4] = {100.0f, 100.0f, 30.0f, 40.0f};
    for (uint32_t k = 0; k < 4; ++k) EXPECT_FLOAT_EQ(f32(context() + PC::kPointDistances + 4 * k), expected[k]) << k;
    EXPECT_EQ(f32(context() + PC::kReach), 32.5f);
    EXPECT_EQ(ch(PC::kSelfQuadrant), 2);     // (0, 0): neither coordinate above 0
    EXPECT_EQ(ch(PC::kOpponentQuadrant), 3); // (0, 64)
    EXPECT_EQ(f32(P::kSelfPosition + 4), 7.0f);
    EXPECT_EQ(w32(P::kSelfPosition + 12), 0x1234u);
    EXPECT_EQ(f32(P::kOpponentPosition + 8), 64.0f);
    for (int k = 0; k < 10; ++k) EXPECT_EQ(w8(P::kParameterBytes[k].global), 0x40 + k) << k;
    EXPECT_EQ(self.u16(W::kFlagsB) & 1, 0) << "the run-again bit is cleared";
    EXPECT_EQ(handled, std::vector<int>{5});
}

// Covers two sources of stale input: values left in the context before the call, and values
// written by an earlier run inside the same call. Neither may reach the input row.
TEST_F(PlannerEntry, PlannedInputIsOnlyWhatTheLastRunWrote) {
    set_ch(PC::kHeld, 0x7777), set_ch(PC::kPressed, 0x1111), set_cb(PC::kStickX, 9), set_cb(PC::kStickY, 9);
    plan(0);
    EXPECT_EQ(w16(input_row(0) + M::Row::kHeld), 0);
    EXPECT_EQ(w16(input_row(0) + M::Row::kPressed), 0);
    EXPECT_EQ(w16(input_row(0) + M::Row::kStickX), 0);
    EXPECT_EQ(w16(input_row(0) + M::Row::kStickY), 0);

    // The handler writes input and then changes state through the real setter, which takes the new
    // state in r4. That makes the planner run again within the same call, so handler 6 follows
    // handler 5.
    on_handler(5, [this](uint8_t* r, zarnet_context* c) {
        w16(context() + PC::kHeld, 0x8000);
        w8(context() + PC::kStickX, uint8_t(-80));
        c->r4 = 6;
        func_8010D404(r, c);
    });
    on_handler(6, [this](uint8_t*, zarnet_context*) {
        // Combines with the old value instead of overwriting it. If the buttons were not cleared
        // between runs, 0x8000 would survive and the row would hold 0xC000 instead of 0x4000.
        w16(context() + PC::kHeld, uint16_t(w16(context() + PC::kHeld) | 0x4000));
        w8(context() + PC::kStickY, 80);
    });
    // The first plan call already recorded a run of handler 5.
    handled.clear();
    plan(0);
    EXPECT_EQ(handled, (std::vector<int>{5, 6}));
    EXPECT_EQ(w16(input_row(0) + M::Row::kHeld), 0x4000) << "the first run's buttons are discarded";
    EXPECT_EQ(w16(input_row(0) + M::Row::kStickX), 0);
    EXPECT_EQ(int16_t(w16(input_row(0) + M::Row::kStickY)), 80);
    EXPECT_EQ(self.u16(W::kFlagsB) & 1, 0);
}

// Each threshold case must switch on frame 151 exactly, so an early or late count fails. The
// planner state is changed at frame 100 in between, so the cases also require the watchdog counts
// to survive a change of planner state.
TEST_F(PlannerEntry, WatchdogsSwitchToState0OnTheThresholdFrame) {
    struct Case {
        const char* name;
        std::function<void(Wrestler&)> build;
        int expected_frame; // 0: never within 400 frames
    };
    const Case cases[] = {
        {"wrestler state 4", [](Wrestler& w) { w.state(4); }, 151},
        {"state 3, +0x5A bits 0x28 clear", [](Wrestler& w) { w.state(3); }, 151},
        {"state 3 with +0x5A bit 0x08", [](Wrestler& w) { w.state(3).set16(W::kFlags5A, 0x08); }, 0},
        {"+0x6A bit 3 and +0x5C bit 4", [](Wrestler& w) { w.set8(W::kControl, 0x08).set16(W::kFlagsA, 0x10); }, 151},
        {"+0x6A bit 3 alone", [](Wrestler& w) { w.set8(W::kControl, 0x08); }, 0},
    };
    exact_perception();
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // Entering the wrestler again drops the flags set by the previous case. The two frame
        // counters live in the planner context, not in the wrestler, and have to be zeroed
        // separately or the next case would switch early.
        self = enter(0, 0.0f, 0.0f);
        k.build(self);
        set_cw(PC::kState, 5), set_ch(PC::kDownFrames, 0), set_cw(PC::kFlagFrames, 0);
        // Keep the stall watch away: a fresh state each 100 frames.
        int switched = 0;
        for (int f = 1; f <= 400 && switched == 0; ++f) {
            // Gives states 6, 7, 8 and 9 at frames 100, 200, 300 and 400. Without this the stall
            // watch would itself switch to state 0 on frame 301, and the two cases that expect no
            // switch would fail.
            if (f % 100 == 0) set_cw(PC::kState, uint32_t(5 + f / 100));
            plan(0);
            if (state() == 0) switched = f;
        }
        EXPECT_EQ(switched, k.expected_frame);
    }
}

TEST_F(PlannerEntry, StallWatchGivesUpAStateAfter300FramesExceptIn30And116) {
    exact_perception();
    // The first frame in a state notes it with count 0; the count reaches
    // 300 on the 301st.
    EXPECT_EQ(frames_until_state_0(400), 301);
    // The handler of state 0 runs in the same call that gives up the old state, and the watch has
    // already noted state 0 with a fresh count.
    EXPECT_EQ(handled.back(), 0);
    EXPECT_EQ(w16(P::kStallState), 0);
    EXPECT_EQ(w16(P::kStallCount), 0);
    for (int exempt : {30, 116}) {
        set_cw(PC::kState, uint32_t(exempt));
        EXPECT_EQ(frames_until_state_0(400), 0) << exempt;
        // The exemption stops the switch, not the counting. The first of the 400 frames only notes
        // the state with count 0, which leaves 399.
        EXPECT_EQ(int16_t(w16(P::kStallCount)), 399) << "the count keeps growing";
    }
}

// The step tells a real switch from no switch where the state number alone cannot: 32 to 32 ends
// with step 0 because the setter ran, while 34 to 34 keeps step 7 because the reaction left it
// alone.
TEST_F(PlannerEntry, SituationReactionsSwitchByTheSelfCode) {
    struct Case {
        int16_t wrestler_state;
        int32_t from;
        int32_t to;
        int32_t step; // the handler step after the entry
    };
    // The start state's step is 7: setters that switch reset it.
    const Case cases[] = {
        {4, 5, 5, 7},      // code 4: nothing
        {176, 5, 32, 0},   // code 6
        {176, 32, 32, 0},  // switch even to the same state
        {49, 5, 34, 0},    // code 7
        {108, 34, 34, 7},  // code 15, already there: kept
        {24, 5, 34, 0},    // code 21
        {139, 5, 34, 0},   // code 43
        {137, 5, 34, 0},   // code 45
        {84, 5, 28, 0},    // code 13
        {84, 29, 29, 7},   {84, 113, 113, 7}, {84, 114, 114, 7}, {84, 124, 124, 7},
        {84, 125, 125, 7}, {84, 130, 130, 7}, {84, 135, 135, 7},
        {53, 5, 63, 0},    {56, 5, 63, 0},    {54, 5, 63, 0}, // codes 16-18
        {82, 5, 64, 0},    // code 25
        {130, 5, 75, 4},   // code 26: step 4
        {130, 75, 75, 7},  {130, 76, 76, 7},
        {11, 5, 18, 0},    {11, 130, 130, 7}, // code 29
        {114, 5, 79, 0},   {115, 5, 80, 0},   // codes 35, 36
        {91, 5, 31, 0},    // code 38
        {92, 5, 116, 0},   {96, 5, 116, 0},   // codes 39, 40
        {93, 5, 117, 0},   {97, 5, 117, 0},   // codes 41, 42
        {169, 5, 5, 7},    // code 60: nothing
    };
    exact_perception();
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << "wrestler state " << k.wrestler_state << " from " << k.from);
        self.state(k.wrestler_state);
        // Both are set for every row, since the previous row's reaction may have changed them.
        // Step 7 differs from the 0 and 4 that the switches leave.
        set_cw(PC::kState, uint32_t(k.from)), set_cw(PC::kStep, 7);
        handled.clear();
        call(func_800FC1D4, {0});
        EXPECT_EQ(state(), k.to);
        EXPECT_EQ(cs(PC::kStep), k.step);
        // Exactly one handler runs, that of the new state. The reaction therefore comes before the
        // dispatch and does not ask for another run.
        EXPECT_EQ(handled, std::vector<int>{k.to});
    }
}

TEST_F(PlannerEntry, OpponentReactionsSwitchTo128And129) {
    exact_perception();
    // Opponent code 46: state 121 with +0x5C bit 4 while the context's flag
    // bit 6 (options 0x400 in both words) is set.
    other.state(121).set16(W::kFlagsA, 0x10);
    // Only the option words are missing here, so staying in state 5 shows that the opponent's
    // state and flag are not enough.
    call(func_800FC1D4, {0});
    EXPECT_EQ(state(), 5);
    w32(M::kOptionWord, 0x400), w32(M::kRuleWord, 0x400);
    call(func_800FC1D4, {0});
    EXPECT_EQ(cs(PC::kOpponentCode), 46);
    EXPECT_EQ(state(), 128);

    // Self state 169, selection bit 0, the opponent in state 52 with +0x58 bit 1.
    w32(M::kOptionWord, 0), w32(M::kRuleWord, 0);
    set_cw(PC::kState, 5);
    // Wrestler state 169 causes no switch of its own, as the last row of the self-code table
    // shows. Flag 0x08 on both sides gives selection bit 0.
    self.state(169).set16(W::kFlagsA, 0x08);
    other.state(52).set16(W::kFlagsA, 0x08);
    call(func_800FC1D4, {0});
    EXPECT_EQ(state(), 5) << "+0x58 bit 1 clear";
    other.set16(W::kStateFlags, 0x02);
    call(func_800FC1D4, {0});
    EXPECT_EQ(state(), 129);
}

// The first case meets every condition, and most later ones break a single condition or sit just
// at its limit. Each list holds one state, so the result names the list used whatever number is
// drawn.
TEST_F(PlannerEntry, OwnStateReactionsPickFromTheRoomLists) {
    state_list(PD::kRoomLists[0], {{-1, 41, 0}});
    state_list(PD::kRoomLists[1], {{-1, 40, 0}});
    exact_perception();
    struct Case {
        const char* name;
        std::function<void()> build;
        int32_t expected;
    };
    // Fills the first n entries of wrestler 1's row. A row is 16 halfwords, so the opponent's
    // begins 32 bytes in.
    auto history = [this](int16_t s, int n) {
        for (uint32_t k = 0; k < uint32_t(n); ++k) w16(P::kWrestlerHistory + 32 + 2 * k, uint16_t(s));
    };
    const Case cases[] = {
        {"all hold", [] {}, 40},
        {"b39 = 2 takes the other list", [this] { w8(block(0) + 0x27, 2); }, 41},
        {"level 6", [this] { set_cw(PC::kLevel, 6); }, 0},
        {"opponent is the partner", [this] { self.set32(W::kPartner, 1); }, 0},
        {"no selection bit of 0x8413", [this] { other.set16(W::kFlagsA, 0x40); }, 0}, // 0x0008
        {"values differ by 100", [this] { self.set16(W::kValue, 51), other.set16(W::kValue, 151); }, 0},
        {"values differ by 99", [this] { self.set16(W::kValue, 51), other.set16(W::kValue, 150); }, 40},
        {"own value 50", [this] { self.set16(W::kValue, 50); }, 0},
        {"opponent's value 30", [this] { other.set16(W::kValue, 30); }, 0},
        {"opponent's meter 90", [this] { other.set16(W::kMeter, 90); }, 0},
        {"three 27s among the opponent's last 16", [&] { history(27, 3); }, 0},
        {"two 28s", [&] { history(28, 2); }, 40},
        {"three 28s", [&] { history(28, 3); }, 0},
        {"a state chosen already", [this] { set_cw(PC::kState, 9); }, 9},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // Rebuilds both wrestlers and clears two history rows and the parameter block, so that
        // nothing from one case carries into the next. The case's own change must come after this
        // baseline, or it would be overwritten.
        self = enter(0, 0.0f, 0.0f);
        other = enter(1, 0.0f, 64.0f);
        self.state(27).set16(W::kValue, 80).set16(W::kFlagsA, 0x08);
        other.set16(W::kValue, 60).set16(W::kMeter, 50).set16(W::kFlagsA, 0x08);
        clear(P::kWrestlerHistory, 64);
        clear(block(0), 60);
        set_cw(PC::kState, 0), set_cw(PC::kLevel, 2);
        k.build();
        mark_draws();
        call(func_800FC1D4, {0});
        EXPECT_EQ(state(), k.expected);
        // One number is drawn only when a list is picked from; a condition that fails costs no
        // draw. The perception draws do not appear in this count, which is why exact_perception is
        // needed here.
        EXPECT_EQ(draws_since(), k.expected == 40 || k.expected == 41 ? 1 : 0);
    }

    // Wrestler state 49 (code 7, which then switches to 34): +0x6A bit 0
    // stops the reaction; rule bit 16 picks from a list (one draw); else the
    // opponent's +0x5C bit 9 makes the opponent code 15.
    self = enter(0, 0.0f, 0.0f);
    other = enter(1, 0.0f, 64.0f);
    self.state(49);
    other.set16(W::kFlagsA, 0x200);
    struct Case49 {
        uint8_t control;
        uint32_t rule_word;
        int32_t opponent_code;
        int draws;
    };
    // All three cases end in state 34, because the switch for code 7 replaces whatever was picked
    // before. The opponent code and the number of draws are the only traces of which branch ran.
    for (const Case49& k : {Case49{0, 0, 15, 0}, Case49{0x01, 0, 0, 0}, Case49{0, 0x10000, 0, 1}}) {
        self.set8(W::kControl, k.control);
        w32(M::kRuleWord, k.rule_word);
        set_cw(PC::kState, 0);
        mark_draws();
        call(func_800FC1D4, {0});
        EXPECT_EQ(cs(PC::kOpponentCode), k.opponent_code);
        EXPECT_EQ(draws_since(), k.draws);
        EXPECT_EQ(state(), 34);
    }
}

// The expected bit is 1 << (4 * s + t), with s the self flag's place and t the opponent's. Self
// 0x20 (s = 2) against 0x10 (t = 1) gives 1 << 9 = 0x0200.
TEST_F(PlannerEntry, SelectionBitsTakeOnePairOfFlags) {
    struct Case {
        uint16_t self_flags, other_flags, expected;
    };
    std::vector<Case> cases;
    const uint16_t bits[4] = {0x08, 0x10, 0x20, 0x40};
    for (int s = 0; s < 4; ++s) {
        for (int t = 0; t < 4; ++t) {
            // The opponent side tests only three flags. Column 3 means that none of them is set,
            // so 0x01 stands in for 0x40 here.
            cases.push_back({bits[s], t < 3 ? bits[t] : uint16_t(0x01), uint16_t(1u << (4 * s + t))});
        }
    }
    cases.push_back({0x01, 0x08, 0});      // none of the four self bits
    cases.push_back({0x18, 0x30, 0x0002}); // the first bit tested wins on both sides
    // Self 0x60 counts as 0x20 (s = 2) and opponent 0x48 as 0x08 (t = 0), which gives 1 << 8.
    cases.push_back({0x60, 0x48, 0x0100});
    exact_perception();
    for (const Case& k : cases) {
        self.set16(W::kFlagsA, k.self_flags);
        other.set16(W::kFlagsA, k.other_flags);
        call(func_800FC1D4, {0});
        EXPECT_EQ(w16(context() + PC::kSelection), k.expected) << std::hex << k.self_flags << " " << k.other_flags;
    }
}

TEST_F(PlannerEntry, FlagBitsAreRebuiltEachCall) {
    struct Case {
        uint32_t own_options, other_options;
        uint8_t meter_flags, control;
        uint32_t option_word, rule_word;
        uint8_t expected;
    };
    // Bit 0x10 needs the own option 0x2000 together with either the opponent's 0x2000 or meter
    // flag 0x04. Bit 0x20 needs option 0x200 and is stopped by rule bit 0x40 or control bit 0x08.
    // Bit 0x40 needs 0x400 in both words. The last row meets all three: 0x10 + 0x20 + 0x40 = 0x70.
    const Case cases[] = {
        {0x2000, 0x2000, 0, 0, 0, 0, 0x10},
        {0x2000, 0, 0x04, 0, 0, 0, 0x10},
        {0x2000, 0, 0, 0, 0, 0, 0x00},
        {0, 0x2000, 0x04, 0, 0, 0, 0x00},
        {0, 0, 0, 0, 0x200, 0, 0x20},
        {0, 0, 0, 0, 0x200, 0x40, 0x00},
        {0, 0, 0, 0x08, 0x200, 0, 0x00},
        {0, 0, 0, 0, 0x400, 0x400, 0x40},
        {0, 0, 0, 0, 0x400, 0, 0x00},
        {0x2000, 0x2000, 0, 0, 0x600, 0x400, 0x70},
    };
    exact_perception();
    for (const Case& k : cases) {
        w32(block(0) + M::Param::kOptions, k.own_options);
        w32(block(1) + M::Param::kOptions, k.other_options);
        self.set8(W::kMeterFlags, k.meter_flags).set8(W::kControl, k.control);
        w32(M::kOptionWord, k.option_word), w32(M::kRuleWord, k.rule_word);
        // Starts with all three rebuilt bits set, so a row that expects 0 proves they are cleared.
        // The low four bits must come through unchanged, hence the 0x0F in the comparison.
        set_cb(PC::kFlags, 0x7F);
        call(func_800FC1D4, {0});
        EXPECT_EQ(cb(PC::kFlags), 0x0F | k.expected) << "case " << (&k - cases);
    }
}

TEST_F(PlannerEntry, PerceivedValuesComeFromTheNoiseInOrder) {
    struct Noise {
        float x, rate;
    };
    std::vector<Noise> seen;
    // Records each request and answers x + 0.75. The fraction shows how a result is stored:
    // halfword fields drop it (11.75 becomes 11), float fields keep it (64.75).
    fake(0x8010DC6C, [&seen](uint8_t*, zarnet_context* c) {
        seen.push_back({c->f12.fl, c->f14.fl});
        c->f0.fl = c->f12.fl + 0.75f;
    });
    // Every input has its own number, so the recorded sequence shows which field was read at each
    // place.
    self.set16(W::kValue, 11).set16(W::kMeter, 13);
    other.set16(W::kValue, 21).set16(W::kMeter, 23).set16(W::kPress, 31);
    for (uint32_t k = 0; k < 5; ++k) self.setf(W::kFactors + 4 * k, 40.0f + float(k));
    for (int16_t o : {24, 52, 53, 55, 49, 1}) {
        SCOPED_TRACE(o);
        other.state(o, 9); // phases that give these states no situation reaction
        seen.clear();
        call(func_800FC1D4, {0});
        // The order matters because each value normally takes its own random number; swapping two
        // requests would give them each other's draws. It runs self value, opponent value, both
        // meters, distance, then the five factors.
        std::vector<Noise> expected = {{11, 0.1f}, {21, 0.3f}, {13, 0.1f}, {23, 0.2f}, {64, 0.2f}};
        for (int k = 0; k < 5; ++k) expected.push_back({40.0f + float(k), 0.1f});
        const bool extra = o != 49 && o != 1;
        if (extra) expected.push_back({31, 0.3f});
        ASSERT_EQ(seen.size(), expected.size());
        for (size_t k = 0; k < seen.size(); ++k) {
            EXPECT_EQ(seen[k].x, expected[k].x) << k;
            EXPECT_EQ(seen[k].rate, expected[k].rate) << k;
        }
        EXPECT_EQ(ch(PC::kSelfValue), 11);
        EXPECT_EQ(ch(PC::kOpponentValue), 21);
        EXPECT_EQ(ch(PC::kSelfMeter), 13);
        EXPECT_EQ(ch(PC::kOpponentMeter), 23);
        EXPECT_EQ(f32(context() + PC::kPerceivedDistance), 64.75f);
        EXPECT_EQ(f32(context() + PC::kSelfFactors + 16), 44.75f);
        // Only four opponent states pass the press value through the noise. State 49 gives a fixed
        // 60 and state 1 gives 0, both without a request.
        EXPECT_EQ(ch(PC::kOpponentExtra), extra ? 31 : o == 49 ? 60 : 0);
    }
}

// Leaves the real noise in place: one draw for each of the ten perceived values and an eleventh
// for the press value. A change in this count would shift the random numbers of everything drawn
// later.
TEST_F(PlannerEntry, TheEntryDrawsTenNumbersOrElevenForFourOpponentStates) {
    for (int16_t o : {24, 52, 53, 55, 49, 1, 0}) {
        other.state(o, 9);
        mark_draws();
        call(func_800FC1D4, {0});
        const bool extra = o == 24 || o == 52 || o == 53 || o == 55;
        EXPECT_EQ(draws_since(), extra ? 11 : 10) << o;
    }
}

// The result is x + spread * (draw / 1024 - 0.5), where spread is x * (0.5625 - skill / 1024) and
// at most x * rate. For x = 100, skill 512 and draw 0 this is 100 - 6.25 / 2 = 96.875.
TEST_F(PlannerEntry, NoiseSpreadsAroundTheValueBySkill) {
    struct Case {
        float x, rate;
        int32_t skill;
        int16_t draw;
        float expected;
    };
    // K = 1/1024, C2 = 0.5625, C3 = 0.5: skill 512 gives a spread of x/16,
    // skill 0 one of 0.5625 x, capped at x * rate.
    const Case cases[] = {
        {100.0f, 0.1f, 512, 768, 101.5625f}, // 100 + 6.25 (768/1024 - 1/2)
        {100.0f, 0.1f, 512, 512, 100.0f},
        {100.0f, 0.1f, 512, 0, 96.875f},
        {64.0f, 0.2f, 512, 999, 65.90234375f},
        {100.0f, 0.1f, 0, 768, 102.5f},      // spread capped at 10
        {0.0f, 0.3f, 512, 999, 0.0f},
        {-8.0f, 0.1f, 512, 100, 0.0f},       // never below 0
    };
    for (const Case& k : cases) {
        set_cw(PC::kSkill, uint32_t(k.skill));
        // The noise function is run without the entry, so the pointer to the current context,
        // where the skill is kept, has to be set by hand.
        w32(P::kCurrent, context(0));
        fill_pool(k.draw);
        mark_draws();
        // The two float arguments travel in f12 and f14 and the answer returns in f0, so they are
        // placed in the registers directly.
        ctx.f12.fl = k.x, ctx.f14.fl = k.rate;
        run(func_8010DC6C);
        EXPECT_EQ(ctx.f0.fl, k.expected) << k.x << " " << k.draw;
        EXPECT_EQ(draws_since(), 1);
    }
}

// Two different outcomes: a bad planner state is reported on stderr and replaced by state 0, whose
// handler still runs; a bad index or link ends the call before any handler or draw.
TEST_F(PlannerEntry, BadStatesAndLinksAreRefused) {
    exact_perception();
    set_cw(PC::kState, 200);
    call(func_800FC1D4, {0});
    EXPECT_NE(run_stderr().find("[gorm64vx]"), std::string::npos);
    EXPECT_EQ(handled, std::vector<int>{0});
    EXPECT_EQ(state(), 0);
    EXPECT_EQ(cb(PC::kFlags) & 3, 1);

    struct Case {
        const char* name;
        uint32_t a0;
        std::function<void()> build;
    };
    const Case cases[] = {
        {"opponent index 7", 0, [this] { self.set32(W::kOpponent, 7); }},
        {"partner index -1", 0, [this] { self.set32(W::kPartner, 0xFFFFFFFFu); }},
        {"opponent's partner 4", 0, [this] { other.set32(W::kPartner, 4); }},
        {"own index not the wrestler's", 0, [this] { self.set16(W::kIndex, 1); }},
        {"wrestler -1", 0xFF, [] {}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        self = enter(0, 0.0f, 0.0f);
        other = enter(1, 0.0f, 64.0f);
        // Nonzero input is planted so that clearing it can be seen: a refused call must still
        // leave neutral input, not the buttons of an earlier frame.
        set_cw(PC::kState, 5), set_ch(PC::kHeld, 0x20), set_cb(PC::kStickY, 3);
        self.set_bits16(W::kFlagsB, 1);
        k.build();
        handled.clear();
        mark_draws();
        call(func_800FC1D4, {k.a0});
        EXPECT_TRUE(handled.empty());
        EXPECT_EQ(draws_since(), 0);
        // Argument 0xFF names no wrestler, so context 0 and its input are not expected to be
        // touched.
        if (k.a0 == 0) {
            EXPECT_EQ(ch(PC::kHeld), 0);
            EXPECT_EQ(cb(PC::kStickY), 0);
            EXPECT_EQ(self.u16(W::kFlagsB) & 1, 0) << "no run-again loop on a refused call";
        }
    }
}

// Each wrestler has three clock bytes, so wrestler 1's start at offset 3. The last counts to 30
// and carries into the middle one, which carries into the first at 60: 30 * 60 = 1800 ticks. The
// argument chooses the row, but the flags that run or reset the clock are read from the record
// kSelf points to.
TEST_F(PlannerEntry, ClockCountsFramesHalfMinutesAndLongUnits) {
    w32(P::kSelf, self.addr());
    self.set16(W::kFlagsA, 0x20);
    auto clock = [this] { return std::array<int, 3>{w8(P::kClock + 3), w8(P::kClock + 4), w8(P::kClock + 5)}; };
    auto tick = [this](int n) {
        for (int k = 0; k < n; ++k) call(func_800FCB24, {1});
    };
    tick(29);
    EXPECT_EQ(clock(), (std::array<int, 3>{0, 0, 29}));
    tick(1);
    EXPECT_EQ(clock(), (std::array<int, 3>{0, 1, 0}));
    tick(1800 - 30);
    EXPECT_EQ(clock(), (std::array<int, 3>{1, 0, 0}));
    EXPECT_EQ(w8(P::kClock + 2), 0) << "another wrestler's clock stays";
    // Bit 0 at +0x68 resets the clock even while flag 0x20 is still set.
    self.set16(W::kFlags68, 1);
    tick(1);
    EXPECT_EQ(clock(), (std::array<int, 3>{0, 0, 0}));
    self.set16(W::kFlags68, 0).set16(W::kFlagsA, 0);
    // A nonzero byte is planted because the clock is already at zero; without it a reset could not
    // be told from a clock that merely stands still.
    w8(P::kClock + 5, 7);
    tick(1);
    EXPECT_EQ(clock(), (std::array<int, 3>{0, 0, 0}));
}

TEST_F(PlannerEntry, HistoryPushesNeitherZeroNorRepeats) {
    w32(P::kCurrent, context(0));
    w32(P::kSelf, self.addr());
    // Eleven states are pushed into a row of ten, so the 5 drops off the end. The 7 after the
    // second 0 is not pushed: the zero was never stored, so 7 is still the newest entry.
    for (int32_t s : {0, 5, 5, 7, 0, 7, 9, 1, 2, 3, 4, 6, 8, 10, 11}) {
        set_cw(PC::kState, uint32_t(s));
        call(func_800FCBC4, {0});
    }
    const int16_t expected[10] = {11, 10, 8, 6, 4, 3, 2, 1, 9, 7};
    for (uint32_t k = 0; k < 10; ++k) EXPECT_EQ(int16_t(w16(P::kStateHistory + 2 * k)), expected[k]) << k;
    EXPECT_EQ(w16(P::kStateHistory + 20), 0) << "the next row stays";

    struct Query {
        int32_t state, n;
        uint32_t expected;
    };
    // State 7 is the tenth and oldest entry: found with n = 10, missed with n = 9. A count of zero
    // or below finds nothing, and the dropped 5 is gone.
    const Query queries[] = {{11, 1, 1}, {10, 1, 0}, {7, 10, 1}, {7, 9, 0}, {7, 11, 1}, {11, 0, 0}, {11, -1, 0}, {5, 10, 0}};
    for (const Query& q : queries) EXPECT_EQ(call(func_800FCC2C, {uint32_t(q.state), uint32_t(q.n)}), q.expected) << q.state << " " << q.n;
}

TEST_F(PlannerEntry, WrestlerHistoryCountsAtMost16Entries) {
    // Puts 27 at positions 0, 3, 6, 9, 12 and 15, which makes six of them and ten 5s.
    for (uint32_t k = 0; k < 16; ++k) w16(P::kWrestlerHistory + 32 + 2 * k, uint16_t(k % 3 == 0 ? 27 : 5));
    // Guards the limit: a count of 20 that ran past the row would include this entry and answer 7.
    w16(P::kWrestlerHistory + 64, 27); // wrestler 2's first entry
    struct Case {
        uint32_t state, n, mode, expected;
    };
    // A count of 4 sees positions 0 to 3 and finds two. A nonzero mode gives 0 here, and 0x10000 +
    // 27 matches 27 because only the low halfword is compared.
    const Case cases[] = {{27, 16, 0, 6}, {27, 20, 0, 6}, {27, 4, 0, 2}, {27, 0, 0, 0}, {27, uint32_t(-3), 0, 0},
                          {27, 16, 1, 0}, {0x10000 + 27, 16, 0, 6}, {5, 16, 0, 10}};
    for (const Case& k : cases) {
        EXPECT_EQ(call(func_800FCC98, {1, k.state, k.n, k.mode}), k.expected) << k.state << " " << k.n << " " << k.mode;
    }

    // The loop's second entry, from position 4 with the first four counted,
    // on the lowered sp, finishes as the whole count.
    const uint32_t top = U32(ctx.r29);
    // The second entry expects the frame already open and closes it itself, which the final
    // comparison of sp with the saved value checks.
    push_frame(game_code::ovl_d_frames::history_count::kSize);
    // Register 8 holds the count so far, 2 for positions 0 and 3, and register 9 the next
    // position. Positions 6, 9, 12 and 15 add four more, giving 6.
    reg(8, 2), reg(9, 4);
    arg(0, 1), arg(1, 27), arg(2, 20), arg(3, 0);
    run(func_800FCCC0_ovl_d);
    EXPECT_EQ(v0(), 6u);
    EXPECT_EQ(U32(ctx.r29), top);
}

// Runs the entry once whole and once from its middle, then compares all 8 MB of guest memory, the
// handlers run, sp and ra. Anything the second entry failed to take from the saved memory or
// registers would show as a difference.
TEST_F(PlannerEntry, SecondEntryFinishesAsTheWholeEntry) {
    constexpr uint32_t kWords = 0x800000 / 4;
    auto keep = [this](std::vector<uint32_t>& out) {
        out.resize(kWords);
        for (uint32_t k = 0; k < kWords; ++k) out[k] = w32(0x80000000u + 4 * k);
    };
    // Run 1: the whole entry, keeping guest memory and registers where the
    // self record is about to be classified.
    std::vector<uint32_t> at_entry, after_whole;
    zarnet_context ctx_at_entry{};
    bool kept = false;
    fake(0x8010D030, [&](uint8_t* r, zarnet_context* c) {
        // Only the first call is the point where the second entry begins. The copy is taken before
        // the real function runs, and the flag also stops run 2, which still passes through this
        // fake, from replacing it.
        if (!kept) {
            kept = true;
            keep(at_entry);
            ctx_at_entry = *c;
        }
        func_8010D030(r, c);
    });
    other.state(52, 1).set16(W::kFlagsA, 0x20);
    self.set16(W::kFlagsA, 0x28);
    call(func_800FC1D4, {0});
    ASSERT_TRUE(kept);
    keep(after_whole);
    const std::vector<int> handled_whole = handled;
    const uint32_t sp_whole = U32(ctx.r29), ra_whole = U32(ctx.r31);

    // Run 2: the same memory and registers, entered at the second entry.
    for (uint32_t k = 0; k < kWords; ++k) w32(0x80000000u + 4 * k, at_entry[k]);
    ctx = ctx_at_entry;
    // Confirms that the snapshot was taken at the intended place: r2 holds the context and r4 the
    // self record.
    EXPECT_EQ(U32(ctx.r2), context(0));
    EXPECT_EQ(U32(ctx.r4), self.addr());
    handled.clear();
    run(func_800FC3C4_ovl_d);
    EXPECT_EQ(handled, handled_whole);
    EXPECT_EQ(U32(ctx.r29), sp_whole);
    EXPECT_EQ(U32(ctx.r31), ra_whole);
    std::vector<uint32_t> after_second;
    keep(after_second);
    size_t differing = 0;
    // Counts the differing words and checks the total once, instead of making about two million
    // separate expectations.
    for (uint32_t k = 0; k < kWords; ++k) differing += after_second[k] != after_whole[k] ? 1 : 0;
    EXPECT_EQ(differing, 0u);
}

} // namespace
