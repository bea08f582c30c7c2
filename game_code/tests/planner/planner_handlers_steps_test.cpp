// The short step-machine handlers, the facing-dependent handlers with their
// ready test, and the waiting handler with its exit chooser, frame by frame.
#include "planner_handler_fixture.hpp"

// These declarations make each routine callable below as func_ plus its address. 80111E88 and
// 8011113C appear in two roles: one test calls them directly, and another replaces them with
// fake() so that only the handler calling them is under test.
GAME_DECL(8010DF54);
GAME_DECL(8010F68C);
GAME_DECL(8010F740);
GAME_DECL(801114F4);
GAME_DECL(80111794);
GAME_DECL(801118C4);
GAME_DECL(801119A4);
GAME_DECL(80111B74);
GAME_DECL(8010E108);
GAME_DECL(80111C80);
GAME_DECL(80111E88);
GAME_DECL(80110CF4);
GAME_DECL(8011113C);

namespace {

using namespace planner_test;

// The state planted for handlers whose path does not depend on their own state number. No case
// expects 7 as a switch target, so reading 7 back means the handler stayed where it was.
constexpr int32_t kStart = 7;

class StepHandlers : public HandlerTest {
protected:
    // The fakes installed for 80111E88 and 80107498 read these through the captured this at call
    // time, so a test can flip an answer between frames without installing the fake again.
    bool ready = false, side_room = false;

    void SetUp() override {
        HandlerTest::SetUp();
        button_tables();
        start(kStart);
        // The skill word is itself the odds of the first chance in several handlers, so 640 turns
        // up as the first number in the asked lists. It differs from the fixed odds 500, 750 and
        // 1000, which keeps the two kinds apart.
        set_cw(PC::kSkill, 640);
        chances({});
        draws({});
    }
    // Restarts the machine at a state and step and clears the parameter. A test that needs a
    // remembered state must therefore store it after this call, because a value stored earlier is
    // lost.
    void reset(int32_t st, int32_t step = 0) {
        start(st, step);
        set_ch(PC::kParameter, 0);
    }
};

TEST_F(StepHandlers, PressAThenCloseDecision) {
    // The distance limit is planted here, and the comparison is strict: the "far" row perceives
    // exactly 100 and already takes the far branch, where no chance is asked.
    f64(0x80156318, 100.0);
    struct Case {
        const char* name;
        int32_t t, k48;
        float perceived;
        // The answers are the scripted results of the chances in the order they are asked; the
        // asked list holds the odds expected for those requests. Comparing it catches a chance
        // that is skipped, added or asked out of order, even when the final state happens to
        // agree.
        std::initializer_list<bool> answers;
        int32_t state;
        std::vector<int32_t> asked;
    };
    // In the row ending in 53, opponent code 11 passes the skill chance at 640, then fails the one
    // at 750. With code 8 the skill chance alone settles on 56, so a second request there would
    // fail the test.
    const Case cases[] = {
        {"code 11 waits", 11, 8, 50, {}, kStart, {}},
        {"close, code 8: 56", 1, 8, 50, {true}, 56, {640}},
        {"close, code 11: 24", 1, 11, 50, {true, true}, 24, {640, 750}},
        {"close, code 11: 53", 1, 11, 50, {true, false}, 53, {640, 750}},
        {"close, other code: 0", 1, 3, 50, {true}, 0, {640}},
        {"skill failed: 0", 1, 8, 50, {false}, 0, {640}},
        {"far: 0 without a chance", 1, 8, 100, {}, 0, {}},
        {"other self code: 0", 2, 8, 50, {}, 0, {}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        reset(kStart);
        perceived(k.perceived);
        codes(0, 0);
        // The first frame holds A and moves to step 1 before any decision is taken. The case's
        // answers and codes are set afterwards so that they apply to the deciding frame.
        EXPECT_EQ(frame(func_8010DF54), (Planned{0x8000, 0, 0, kStart, 1}));
        chances(k.answers);
        codes(k.t, k.k48);
        const Planned p = frame(func_8010DF54);
        EXPECT_EQ(p.state, k.state);
        EXPECT_EQ(p.held, 0);
        EXPECT_EQ(asked, k.asked);
    }
}

TEST_F(StepHandlers, HeldRForTheDrawnCount) {
    // Draw 9: 9 AND 12 = 8 frames more, ten calls in all, the last one
    // switching while it still holds R.
    for (int32_t v : {9, 3}) {
        SCOPED_TRACE(v);
        reset(kStart);
        draws({v});
        // Draw 3 has neither bit of the mask 12, so 3 AND 12 is 0 and the run takes its shortest
        // length of two calls. Draw 9 gives 8 + 2 = 10.
        const int calls_in_all = (v & 12) + 2;
        for (int n = 0; n < calls_in_all; ++n) {
            const Planned p = frame(func_8010F68C);
            EXPECT_EQ(p.held, 16);
            EXPECT_EQ(p.state, n + 1 == calls_in_all ? 0 : kStart) << n;
        }
        // The count is drawn once and kept across frames. Drawing again in a later frame would
        // change the length of the run and raise this number.
        EXPECT_EQ(drawn, 1);
    }
}

TEST_F(StepHandlers, ApproachThenPressLeftByState) {
    f32(context() + PC::kReach, 50.0f);
    // The opponent stands at +z: direction 0.
    struct Case {
        const char* name;
        int32_t state;
        bool facing;
        uint16_t selection;
        // A row gives the self code, the opponent code, and the plan expected after that frame:
        // the held buttons, a second button word, the stick, the state and the step.
        std::vector<FrameRow> rows;
    };
    // In the first case the press of C Left leads to step 2, code 58 moves on to step 3, and code
    // 52 keeps it there. The next other code reaches step 4, whose frame holds L and switches to
    // 0. State 11 facing the opponent jumps from step 1 to 4, while without the facing flag it
    // needs code 58 after C Left or gives up.
    const Case cases[] = {
        {"state 10 facing: C Left, waits through 58 and 52, then L",
         10,
         true,
         0,
         {{1, 15, {0, 0, 0, 10, 1}},
          {1, 15, {2, 0, 0, 10, 2}},
          {58, 15, {0, 0, 0, 10, 3}},
          {52, 15, {0, 0, 0, 10, 3}},
          {1, 15, {0, 0, 0, 10, 4}},
          {1, 15, {32, 0, 0, 0, 0}}}},
        {"state 11 facing: straight to L", 11, true, 0, {{1, 15, {0, 0, 0, 11, 1}}, {1, 15, {0, 0, 0, 11, 4}}, {1, 15, {32, 0, 0, 0, 0}}}},
        {"state 11 not facing: C Left; not 58: 0", 11, false, 0,
         {{1, 15, {0, 0, 0, 11, 1}}, {1, 15, {2, 0, 0, 11, 2}}, {1, 15, {0, 0, 0, 0, 0}}}},
        {"state 8 without selection bit 0: 0", 8, false, 0, {{1, 15, {0, 0, 0, 8, 1}}, {1, 15, {0, 0, 0, 0, 0}}}},
        {"state 8 with it: L", 8, false, 1, {{1, 15, {0, 0, 0, 8, 1}}, {1, 15, {0, 0, 0, 8, 4}}}},
        {"opponent not in 15: 0 in any step", 10, true, 0, {{1, 14, {0, 0, 0, 0, 0}}}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        reset(k.state);
        set_ch(PC::kParameter, 9);
        other.set16(W::kFlagsC, k.facing ? 1 : 0);
        set_ch(PC::kSelection, int16_t(k.selection));
        distance(50.0f);
        run_frames(func_8010F740, k.rows);
    }
    // Beyond the reach: the direction button toward the opponent, step kept.
    reset(10);
    // The reach is 50 and counts as inside, since the cases above run at exactly 50; 50.5 is the
    // first distance tested that makes the handler walk instead of advancing its step.
    distance(50.5f);
    run_frames(func_8010F740, {{1, 15, {direction_button(0), 0, 0, 10, 0}}});
    EXPECT_EQ(ch(PC::kParameter), 0);
    // The option word's bit 8 lets state 8 through as selection bit 0 does.
    reset(8, 1);
    // The selection word is still 0 from the last case, so the option word alone has to carry
    // state 8 from step 1 to step 4.
    w32(M::kRuleWord, 0x100);
    run_frames(func_8010F740, {{1, 15, {0, 0, 0, 8, 4}}});
}

TEST_F(StepHandlers, CountedPressesBehindATurnedOpponent) {
    f64(0x801564C0, 100.0), f64(0x801564C8, 80.0);
    other.set32(W::kFacing, 2048); // 2048 apart from the self facing 0
    perceived(70.0f);
    // State 21 with meter bit 2: stick up for the first two of three frames.
    reset(21);
    self.set8(W::kMeterFlags, 0x04);
    run_frames(func_801114F4, {{1, 3, {0, 0, 0, 21, 1}},
                               {1, 3, {0, 0, 0, 21, 2}},
                               {1, 3, {0, 0, 80, 21, 2}},
                               {1, 3, {0, 0, 80, 21, 2}},
                               {1, 3, {0, 0, 0, 21, 2}},
                               {11, 3, {0, 0, 0, 21, 3}}});
    // Four frames ran after the one that reached step 2, so a count starting at 3 ends at -1. It
    // runs past zero instead of stopping there, and a check for exactly zero in later steps would
    // miss it.
    EXPECT_EQ(cs(PC::kTimer), -1);
    // State 20: 15 frames of A; step 3 keeps pressing while the count lasts.
    reset(20);
    self.set8(W::kMeterFlags, 0);
    run_frames(func_801114F4, {{1, 3, {0, 0, 0, 20, 1}}, {1, 3, {0, 0, 0, 20, 2}}, {11, 3, {0x8000, 0, 0, 20, 3}},
                               {11, 3, {0x8000, 0, 0, 20, 3}}, {1, 3, {0, 0, 0, 0, 0}}});
    // Facing only 1792 apart: step 0 stays.
    reset(20);
    // A half turn is 2048, so a full turn is 4096 and 1792 is 157.5 degrees. That is 256 units
    // short of fully turned and too little to leave step 0.
    other.set32(W::kFacing, 1792);
    run_frames(func_801114F4, {{1, 3, {0, 0, 0, 20, 0}}});
    // An opponent leaving code 3 switches to 0, and step 0 still advances
    // to 1 on a turned opponent; step 1 switches even after advancing.
    other.set32(W::kFacing, 2048);
    run_frames(func_801114F4, {{1, 4, {0, 0, 0, 0, 1}}});
    reset(20, 1);
    run_frames(func_801114F4, {{1, 4, {0, 0, 0, 0, 0}}});
    // A full 15 shows that step 1 loaded the count before the opponent's code forced state 0. The
    // order matters: testing the code first would leave the timer without this value.
    EXPECT_EQ(cs(PC::kTimer), 15);
    // Step 1 beyond the distance waits.
    reset(19, 1);
    // 80 equals the smaller planted limit, and step 1 waits there although it advanced at 70, so
    // the distance must be strictly below the limit.
    perceived(80.0f);
    run_frames(func_801114F4, {{1, 3, {0, 0, 0, 19, 1}}});
}

TEST_F(StepHandlers, ShortMachines) {
    f32(context() + PC::kReach, 50.0f);
    distance(40.0f);
    // 80111794: R pressed while early in wrestler state 59.
    reset(kStart);
    self.set16(W::kState, 59);
    self.set16(W::kSubState, 3);
    run_frames(func_80111794, {{0, 15, {0, 0, 0, kStart, 1}}, {0, 15, {16, 0, 0, kStart, 2}}, {0, 15, {16, 0, 0, kStart, 2}}});
    // Substate 3 still gets R and substate 4 does not, which fixes the end of the early window.
    // The step stays at 2, so the handler keeps watching until the wrestler state itself leaves
    // 59.
    self.set16(W::kSubState, 4);
    run_frames(func_80111794, {{0, 15, {0, 0, 0, kStart, 2}}});
    self.set16(W::kState, 58);
    run_frames(func_80111794, {{0, 15, {0, 0, 0, 0, 0}}});
    reset(kStart);
    run_frames(func_80111794, {{0, 14, {0, 0, 0, 0, 0}}});
    // 801118C4 and 80111B74: back to the remembered state after the code;
    // a failed wait clears it first.
    reset(kStart);
    set_ch(PC::kParameter, 42);
    // Code 59 has to be seen before its end counts. Here it appears for two frames and the
    // following code 1 returns to state 42; in the next run code 1 comes directly after the press,
    // so the machine goes to 0 and drops the 42.
    run_frames(func_801118C4, {{0, 0, {16, 0, 0, kStart, 1}}, {59, 0, {0, 0, 0, kStart, 2}}, {59, 0, {0, 0, 0, kStart, 2}},
                               {1, 0, {0, 0, 0, 42, 0}}});
    reset(kStart);
    set_ch(PC::kParameter, 42);
    run_frames(func_801118C4, {{0, 0, {16, 0, 0, kStart, 1}}, {1, 0, {0, 0, 0, 0, 0}}});
    EXPECT_EQ(ch(PC::kParameter), 0);
    reset(kStart);
    set_ch(PC::kParameter, 43);
    // This machine holds B, needs code 9 on the way to step 2, and returns to 43 when that code
    // ends. The later runs break it at both points, with opponent code 14 in step 0 and self code
    // 8 in step 1.
    run_frames(func_80111B74, {{0, 15, {0x4000, 0, 0, kStart, 1}}, {9, 15, {0, 0, 0, kStart, 2}}, {1, 15, {0, 0, 0, 43, 0}}});
    reset(kStart);
    set_ch(PC::kParameter, 43);
    run_frames(func_80111B74, {{0, 14, {0, 0, 0, 0, 0}}});
    EXPECT_EQ(ch(PC::kParameter), 0);
    reset(kStart, 1);
    set_ch(PC::kParameter, 43);
    run_frames(func_80111B74, {{8, 15, {0, 0, 0, 0, 0}}});
    EXPECT_EQ(ch(PC::kParameter), 0);
}

TEST_F(StepHandlers, LeftThenChanceOf24) {
    f64(0x801564D0, 100.0);
    perceived(50.0f);
    struct Case {
        const char* name;
        uint16_t selection;
        int32_t k48;
        std::initializer_list<bool> answers;
        int32_t state;
        std::vector<int32_t> asked;
    };
    // Selection bit 0 changes two things: the second chance drops from 1000 to 500, and a failure
    // leads to 52 instead of 53. The scripted answers let even the request at 1000 fail, which is
    // how the 53 branch is reached.
    const Case cases[] = {
        {"unselected, passed: 24", 0, 11, {true, true}, 24, {640, 1000}},
        {"selected, passed: 24", 0x0001, 11, {true, true}, 24, {640, 500}},
        {"selected, failed: 52", 0x0001, 11, {true, false}, 52, {640, 500}},
        {"unselected, failed: 53", 0, 11, {true, false}, 53, {640, 1000}},
        {"opponent not in 11: 0", 0, 8, {true}, 0, {640}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // Starting at step 1 skips the press of L, so a single frame makes the decision. The press
        // and the wait through code 14 are covered by the run after the loop.
        reset(kStart, 1);
        set_ch(PC::kSelection, int16_t(k.selection));
        chances(k.answers);
        codes(1, k.k48);
        EXPECT_EQ(frame(func_801119A4).state, k.state);
        EXPECT_EQ(asked, k.asked);
    }
    reset(kStart);
    run_frames(func_801119A4, {{1, 11, {32, 0, 0, kStart, 1}}, {14, 11, {0, 0, 0, kStart, 1}}, {2, 11, {0, 0, 0, 0, 0}}});
}

TEST_F(StepHandlers, FacingHandOvers) {
    // Self at the origin, the opponent at +z: heading 0.
    const uint32_t p = block(0);
    struct Case {
        const char* name;
        int32_t k48;
        int32_t facing;
        uint16_t selection;
        uint8_t meter;
        uint32_t word38;
        uint16_t opponent_c;
        bool numbered;
        std::initializer_list<bool> answers;
        int32_t state, step;
        int16_t parameter;
    };
    // A hand-over switches to 111 or 105 and remembers 20, the current state, in the parameter.
    // The row with 0x000C0000 also contains the bit 0x40000 yet moves on, so the handler matches a
    // whole masked field and not that one bit. Facing must be strictly less than 1024, a quarter
    // turn, for code 16 to hand over.
    const Case cases[] = {
        {"16: facing exactly 1024 apart moves on", 16, 1024, 0x0001, 0x04, 0x00010000, 0, false, {}, 20, 1, 9},
        {"16: 1023 apart, half 1: 111 remembering", 16, 1023, 0x0001, 0x04, 0x00010000, 0, false, {}, 111, 0, 20},
        {"16: meter bit 3, mask 0x40000: 111", 16, 1023, 0x0001, 0x0C, 0x00040000, 0, false, {}, 111, 0, 20},
        {"16: meter bit 3, other mask: on", 16, 1023, 0x0001, 0x0C, 0x000C0000, 0, false, {}, 20, 1, 9},
        {"16: selection 0x10 close: 0", 16, 1023, 0x0010, 0, 0, 0, false, {}, 0, 0, 9},
        {"16: selection 0x10 turned: on", 16, 1024, 0x0010, 0, 0, 0, false, {}, 20, 1, 9},
        {"21 with meter bit 2, facing flag: 0x800000 hands over", 21, 0, 0, 0x04, 0x00800000, 1, false, {}, 105, 0, 20},
        {"21 with meter bit 2, no facing flag: 0x1000000", 21, 0, 0, 0x04, 0x01000000, 0, false, {}, 105, 0, 20},
        {"21 with meter bit 2, mismatch: on", 21, 0, 0, 0x04, 0x00800000, 0, false, {}, 20, 1, 9},
        {"21 without: chance 150", 21, 0, 0, 0, 0, 0, false, {true}, 105, 0, 20},
        {"21 with an entry number: on", 21, 0, 0, 0, 0, 0, true, {true}, 20, 1, 9},
        {"other code: on", 3, 0, 0, 0, 0, 0, false, {}, 20, 1, 9},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        reset(20);
        // 9 marks an untouched parameter. It stays 9 when the handler merely advances, and becomes
        // 20 when the handler stores its own state for the way back.
        set_ch(PC::kParameter, 9);
        other.set32(W::kFacing, uint32_t(k.facing));
        set_ch(PC::kSelection, int16_t(k.selection));
        self.set8(W::kMeterFlags, k.meter);
        w32(p + 0x38, k.word38);
        other.set16(W::kFlagsC, k.opponent_c);
        w8(P::kEntryFlags, k.numbered ? 1 : 0);
        chances(k.answers);
        codes(1, k.k48);
        const Planned got = frame(func_8010E108);
        EXPECT_EQ(got.state, k.state);
        EXPECT_EQ(got.step, k.step);
        EXPECT_EQ(ch(PC::kParameter), k.parameter);
    }
    // Steps 1 and 2: A, then by the self wrestler's state; state 1 leaves
    // the next handler at its step 1.
    w8(P::kEntryFlags, 0);
    reset(20, 1);
    set_ch(PC::kParameter, 9);
    self.set16(W::kState, 83);
    run_frames(func_8010E108, {{1, 3, {0x8000, 0, 0, 20, 2}}, {1, 3, {0x8000, 0, 0, 20, 2}}});
    // The 9 set before these frames is gone, so no remembered state is left once the presses of A
    // have begun.
    EXPECT_EQ(ch(PC::kParameter), 0);
    self.set16(W::kState, 1);
    run_frames(func_8010E108, {{1, 3, {0, 0, 0, 1, 1}}});
    reset(20, 2);
    self.set16(W::kState, 2);
    run_frames(func_8010E108, {{1, 3, {0, 0, 0, 0, 0}}});
}

TEST_F(StepHandlers, ReadyTestByFacingCode) {
    // Entry l_k = 10 + k of the table; its source index 100 + l.
    for (uint32_t k = 0; k < 8; ++k) w16(0x80153188 + 2 * k, uint16_t(10 + k));
    for (uint32_t l = 10; l < 18; ++l) w16(M::kSourceIndexes + 2 * l, uint16_t(100 + l));
    // The opponent at +z; the heading word 0.
    set_cw(PC::kHeading, 0);
    struct Case {
        const char* name;
        uint16_t flags_a, flags_c;
        int32_t facing;
        // The code is built from three bits. Bit 0 is the facing flag and bit 2 is bit 10 of the
        // opponent's flag word. Bit 1 means 1024 or more apart without the facing flag, but less
        // than 1024 with it. So the flag with 1023 apart gives 1 + 2 = 3, and with 2048 apart
        // gives 1.
        int k; // the entry code the test must read
    };
    const Case cases[] = {
        {"faces the self wrestler, no flag", 0x200, 0, 0, 0},
        {"turned away", 0x200, 0, 1024, 2},
        {"bit 10", 0x600, 0, 1024, 6},
        {"facing flag, away", 0x200, 1, 2048, 1},
        {"facing flag, 1023 apart", 0x200, 1, 1023, 3},
        {"facing flag, bit 10", 0x600, 1, 0, 7},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        other.set16(W::kFlagsA, k.flags_a), other.set16(W::kFlagsC, k.flags_c), other.set32(W::kFacing, uint32_t(k.facing));
        // Only the expected entry gets the flag, so reading a wrong one returns 0 and fails the
        // case.
        for (int l = 10; l < 18; ++l) flag_entry(0, l, l == 10 + k.k ? 0x200 : 0);
        EXPECT_EQ(call(func_80111E88, {}), 1u);
        flag_entry(0, 10 + k.k, 0);
        EXPECT_EQ(call(func_80111E88, {}), 0u);
        // Without its flag an entry can still be ready through its motion value. Entry 10 + k has
        // source index 110 + k, hence this address; 3322 is enough and 3321 is not. The low value
        // stays behind, so it cannot make a later case pass through the wrong entry.
        w16(M::kMotionBase + 2 * uint32_t(110 + k.k), 3322);
        EXPECT_EQ(call(func_80111E88, {}), 1u);
        w16(M::kMotionBase + 2 * uint32_t(110 + k.k), 3321);
        EXPECT_EQ(call(func_80111E88, {}), 0u);
    }
    // The cases above all have bit 9 set, since 0x600 contains 0x200. With it clear the answer is
    // 0 although every entry of the table is flagged.
    other.set16(W::kFlagsA, 0);
    for (int l = 10; l < 18; ++l) flag_entry(0, l, 0x200);
    EXPECT_EQ(call(func_80111E88, {}), 0u);
}

TEST_F(StepHandlers, ReadyHandOverAndPresses) {
    // The answer goes into r2, the MIPS register for return values. Faking the test here lets the
    // handler's steps be checked without the tables and facing it depends on.
    fake(0x80111E88, [this](uint8_t*, zarnet_context* c) { c->r2 = ready ? 1 : 0; });
    ready = true;
    reset(26);
    run_frames(func_80111C80, {{1, 0, {0, 0, 0, 22, 0}}});
    ready = false;
    reset(26);
    self.set8(W::kMeterFlags, 0x04);
    // An opponent meter of 9 gives 0xC000, A and B together, while 10 gives A alone. The step
    // stays at 1 in both cases until the self code becomes 62.
    set_ch(PC::kOpponentMeter, 9);
    run_frames(func_80111C80, {{1, 0, {0, 0, 0, 26, 1}}, {1, 0, {0xC000, 0, 0, 26, 1}}});
    set_ch(PC::kOpponentMeter, 10);
    run_frames(func_80111C80, {{1, 0, {0x8000, 0, 0, 26, 1}}, {62, 0, {0, 0, 0, 26, 2}}});
    // Step 2 presses R only with bit 5, the mode byte, the count at most 2
    // and the option word's bit 8 clear.
    self.set16(W::kFlagsA, 0x20);
    w8(0x800A4050, 1), w32(0x80175120, 2);
    run_frames(func_80111C80, {{62, 0, {0, 16, 0, 26, 2}}});
    w32(0x80175120, 3);
    run_frames(func_80111C80, {{62, 0, {0, 0, 0, 26, 2}}});
    // The count goes back to 2 so that the option word is the only condition blocking R. The last
    // row then leaves code 62, which ends the machine in state 0.
    w32(0x80175120, 2), w32(M::kRuleWord, 0x100);
    run_frames(func_80111C80, {{62, 0, {0, 0, 0, 26, 2}}, {1, 0, {0, 0, 0, 0, 0}}});
    // Another state never asks the ready test.
    calls.clear();
    reset(27);
    run_frames(func_80111C80, {{2, 0, {0, 0, 0, 27, 1}}, {2, 0, {0, 0, 0, 0, 0}}});
    EXPECT_TRUE(calls_to(0x80111E88).empty());
}

TEST_F(StepHandlers, RunsFromTheHandlerTableThroughTheEntry) {
    // State 5's table word names the R-holding handler: the entry runs it
    // frame by frame and the match flow's copy puts R in the input row for
    // (draw AND 12) + 2 frames, the last one switching to state 0.
    w32(PD::kHandlers + 4 * 5, 0x8010F68C);
    exact_perception();
    reset(5);
    draws({9});
    for (int f = 1; f <= 10; ++f) {
        plan(0);
        EXPECT_EQ(w16(input_row(0) + M::Row::kHeld), 16) << f;
        EXPECT_EQ(state(), f < 10 ? 5 : 0) << f;
    }
    EXPECT_EQ(drawn, 1);
    EXPECT_TRUE(handled.empty());
}

class ExitHandlers : public StepHandlers {
protected:
    // List 0: entries 300 + k -> state 60 + k; list 1: 400 + k -> 80 + k.
    void SetUp() override {
        StepHandlers::SetUp();
        for (uint32_t k = 0; k < 8; ++k) {
            // An entry is a pair of halfwords, the number to match and the state to return. Eight
            // of them fill 32 bytes, and list 1 starts right behind list 0, so an index past 7 in
            // list 0 would read list 1.
            w16(0x80153148 + 4 * k, uint16_t(300 + k)), w16(0x8015314A + 4 * k, uint16_t(60 + k));
            w16(0x80153168 + 4 * k, uint16_t(400 + k)), w16(0x8015316A + 4 * k, uint16_t(80 + k));
        }
        // Rooms from the self position: far side 100, near side 100.
        f64(0x80156498, 100.0), f64(0x801564A0, 100.0);
        // These limits decide how many entries the chooser considers. Room below 50 with the
        // permission bit gives eight, room below 60 gives seven, and a z beyond 10 while
        // unselected gives five; otherwise the cases expect three.
        f64(0x801564A8, 50.0), f64(0x801564B0, 60.0), f64(0x801564B8, 10.0);
    }
    int32_t exit_state(uint32_t list) { return int32_t(call(func_8011113C, {list})); }
};

TEST_F(ExitHandlers, ExitChooserCounts) {
    struct Case {
        const char* name;
        uint16_t selection;
        float sz;        // self z; the opponent 64 further in +z
        uint32_t permissions;
        int32_t number;  // -1: none
        std::initializer_list<bool> answers;
        std::initializer_list<int32_t> draws;
        uint32_t list;
        int32_t state;
    };
    // Direction to the opponent 0 (+z): q = 0, the mirrored room is
    // 100 + self z.
    const Case cases[] = {
        {"unselected, z beyond 10: five, entry 4 matches", 0, 20, 0, 304, {}, {}, 0, 64},
        {"unselected, z at 10: three, entry 4 not reached", 0, 10, 0, 304, {false}, {7}, 0, 61},
        {"selected, room below 60: seven", 1, -41, 0, 306, {}, {}, 0, 66},
        {"selected, room 60: three", 1, -40, 0, 406, {false}, {5}, 1, 82},
        {"permission bits, room below 50: eight", 1, -51, 0x800000, 407, {}, {}, 1, 87},
        {"flagged chance: the draw among flagged", 0, 0, 0, -1, {true}, {3}, 0, 62},
        {"no entry number, chance failed: draw mod n", 0, 0, 0, -1, {false}, {8}, 0, 62},
    };
    // Among the first three entries of list 0 only 302 is flagged. The flagged draw therefore has
    // one candidate, and draw 3 mod 1 lands on it, giving state 62.
    flag_entry(0, 300, 0), flag_entry(0, 302, 0x8000), flag_entry(0, 301, 0);
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        positions(0, k.sz, 0, k.sz + 64.0f);
        set_ch(PC::kSelection, int16_t(k.selection));
        permissions(0, k.permissions);
        // The flag byte decides whether the number is looked at, so the -1 stored by the next line
        // has no effect in the cases without a number.
        w8(P::kEntryFlags, k.number >= 0 ? 1 : 0);
        w32(P::kEntryNumbers, uint32_t(k.number));
        chances(k.answers);
        draws(k.draws);
        EXPECT_EQ(exit_state(k.list), k.state);
    }
}

TEST_F(ExitHandlers, ExitChooserShortcuts) {
    // Meter bit 2: 21 for entry number 102, or without one for the
    // parameter bit.
    self.set8(W::kMeterFlags, 0x04);
    entry_number(102);
    EXPECT_EQ(exit_state(0), 21);
    w8(P::kEntryFlags, 0);
    w32(block(0) + 0x38, 0x100000);
    EXPECT_EQ(exit_state(1), 21);
    self.set8(W::kMeterFlags, 0);
    w32(block(0) + 0x38, 0);
    // 118/119 only for the flagged room case with context bit 6.
    permissions(0, 0x800000);
    set_ch(PC::kSelection, 1);
    // Self z -51 leaves a room of 49, just under the limit of 50, so all eight entries count for
    // the rest of this test.
    positions(0, -51, 0, 13);
    set_cb(PC::kFlags, 0x40);
    // The chance at 850 passes and opens the choice between the two special states; the one at 500
    // then fails and gives 119.
    chances({true, false});
    EXPECT_EQ(exit_state(0), 119);
    EXPECT_EQ(asked, (std::vector<int32_t>{850, 500}));
    // An unmatched entry number falls through to the chances.
    entry_number(999);
    // Failing at 850 skips the special states, and failing at 400 skips the flagged entries, so
    // the plain draw over the whole list remains.
    chances({false, false});
    draws({9});
    EXPECT_EQ(exit_state(0), 61); // 9 mod 8
    EXPECT_EQ(asked, (std::vector<int32_t>{850, 400}));
}

TEST_F(ExitHandlers, WaitingHandler) {
    fake(0x800FCC2C, [](uint8_t*, zarnet_context* c) { c->r2 = 0; });
    // Both answers have bit 8 set and differ only in the low byte. A handler that tested the whole
    // register would take the side room as present in both cases.
    fake(0x80107498, [this](uint8_t*, zarnet_context* c) { c->r2 = side_room ? 0x101 : 0x100; });
    // The fake returns 90 plus its first argument, which arrives in r4. The resulting state, 90 or
    // 91, thus shows which list the handler asked for.
    fake(0x8011113C, [](uint8_t*, zarnet_context* c) { c->r2 = S32(uint32_t(int32_t(90 + int32_t(U32(c->r4))))); });
    f64(0x80156480, 100.0), f64(0x80156488, 100.0), f64(0x80156490, 120.0);
    // Step 0.
    struct Entry {
        int32_t t, k48, state, step;
    };
    // Opponent code 3 with self code 1 advances; opponent code 30 or self code 29 keeps step 0
    // waiting, and the other pairs give up to state 0.
    for (const Entry& e : {Entry{1, 3, kStart, 1}, Entry{1, 30, kStart, 0}, Entry{29, 0, kStart, 0}, Entry{1, 4, 0, 0},
                           Entry{2, 3, 0, 0}}) {
        reset(kStart);
        codes(e.t, e.k48);
        const Planned p = frame(func_80110CF4);
        EXPECT_EQ(p.state, e.state) << e.t << "/" << e.k48;
        EXPECT_EQ(p.step, e.step) << e.t << "/" << e.k48;
    }
    // Step 1: waits while the opponent's bit 5 is clear.
    reset(kStart, 1);
    run_frames(func_80110CF4, {{1, 3, {0, 0, 0, kStart, 1}}});
    // Go: selection bit 0, or bit 15 with the opponent within 112 of a half
    // turn; list 1 with the opponent's bit 6.
    struct Go {
        const char* name;
        uint16_t selection, flags5a;
        int32_t facing;
        int32_t state;
    };
    // The opponent's bit 5 ends the wait in each row, and the selection decides whether an exit is
    // chosen or the machine falls to 0. A distance of 112 from the half turn is still accepted and
    // 113 is not. The last row is turned exactly away but has no selection bit, so facing alone is
    // not enough.
    const Go gos[] = {
        {"bit 0: list 0", 0x0001, 0x20, 0, 90},
        {"bit 0: list 1", 0x0001, 0x60, 0, 91},
        {"bit 15 facing 2048 - 112", 0x8000, 0x20, 2048 - 112, 90},
        {"bit 15 facing 2048 + 112", 0x8000, 0x20, 2048 + 112, 90},
        {"bit 15 facing 2048 - 113", 0x8000, 0x20, 2048 - 113, 0},
        {"neither", 0, 0x20, 2048, 0},
    };
    for (const Go& g : gos) {
        SCOPED_TRACE(g.name);
        reset(kStart, 1);
        set_ch(PC::kSelection, int16_t(g.selection));
        other.set16(W::kFlags5A, g.flags5a);
        other.set32(W::kFacing, uint32_t(g.facing));
        run_frames(func_80110CF4, {{1, 3, {0, 0, 0, g.state, 0}}});
    }
    // Bit 5 of the self record's +0x5C: state 0 at once.
    reset(kStart, 1);
    self.set16(W::kFlagsA, 0x20);
    run_frames(func_80110CF4, {{1, 3, {0, 0, 0, 0, 0}}});
    self.set16(W::kFlagsA, 0);
    // The chance of 127: room 100 + 30 beyond 120 (opponent at +z), level 2.
    other.set16(W::kFlags5A, 0);
    set_ch(PC::kSelection, 1);
    w32(M::kOptionWord, 0x100);
    w32(block(0) + M::Param::kOptions, 0x100000);
    set_cw(PC::kLevel, 2);
    positions(0, -30, 0, 34);
    struct Chance {
        const char* name;
        uint8_t flags;
        int8_t byte18;
        int32_t level;
        std::vector<int32_t> asked;
    };
    const Chance ch127[] = {
        {"context bit 6: 450", 0x40, 0, 2, {450}},
        {"byte 2: 450", 0, 2, 2, {450}},
        {"else 150", 0, 0, 2, {150}},
        {"level 1: no chance", 0, 0, 1, {}},
    };
    for (const Chance& c : ch127) {
        SCOPED_TRACE(c.name);
        reset(kStart, 1);
        set_cb(PC::kFlags, c.flags);
        w8(block(0) + 0x18, uint8_t(c.byte18));
        set_cw(PC::kLevel, uint32_t(c.level));
        chances({true});
        // An empty asked list also stands for the expected outcome: no chance, so the state stays
        // at 7 in step 1. Otherwise the passed chance switches to 127 at step 0.
        run_frames(func_80110CF4, {{1, 3, {0, 0, 0, c.asked.empty() ? kStart : 127, c.asked.empty() ? 1 : 0}}});
        EXPECT_EQ(asked, c.asked);
    }
    // The chance of 101 after the side-room test: 1000 for entry 278, 400
    // when it is flagged, else 200.
    w32(M::kOptionWord, 0);
    permissions(0, 0x80000);
    side_room = true;
    struct Side {
        const char* name;
        int32_t number;
        bool flagged;
        std::vector<int32_t> asked;
    };
    const Side sides[] = {{"entry 278", 278, false, {1000}}, {"flagged", -1, true, {400}}, {"neither", -1, false, {200}}};
    for (const Side& s : sides) {
        SCOPED_TRACE(s.name);
        reset(kStart, 1);
        w8(P::kEntryFlags, s.number >= 0 ? 1 : 0), w32(P::kEntryNumbers, uint32_t(s.number));
        flag_entry(0, 278, s.flagged ? 0x8000 : 0);
        chances({true});
        run_frames(func_80110CF4, {{1, 3, {0, 0, 0, 101, 0}}});
        EXPECT_EQ(asked, s.asked);
    }
    side_room = false;
    reset(kStart, 1);
    // A passing answer is ready, so staying in state 7 proves that the side-room test blocked the
    // request rather than that the chance failed.
    chances({true});
    run_frames(func_80110CF4, {{1, 3, {0, 0, 0, kStart, 1}}});
    EXPECT_TRUE(asked.empty());
}

} // namespace
