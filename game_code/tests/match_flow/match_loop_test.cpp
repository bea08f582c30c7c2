// The wrestler loop and the step of one wrestler: the pass order with lead
// words and re-steps, the state history, the pad-driven bytes, pad and
// planner input with the toggle between them, the stick threshold, the cap
// on re-steps within a frame and the motion flags; the wrestler record's
// set-up by mode and the hit-history rings.
#include <map>

#include "match_flow_fixture.hpp"

// Runs the wrestler code on emulated memory at three depths. MatchLoop replaces the step at
// 0x8012AC30 with a recorder, so the tests see just which wrestler func_8012A86C steps and when.
// MatchStep calls that step for real, with its state handler and its planner replaced by hooks a
// test can script. MatchRecord calls the set-up function and the ring functions on records
// directly. Memory carries over from one call to the next within a test, so table-driven cases
// write their inputs again before they call.
GAME_DECL(8012A86C);
GAME_DECL(8012AC30);
GAME_DECL(80129C74);
GAME_DECL(80125510);
GAME_DECL(80125568);
GAME_DECL(801255E0);
GAME_DECL(80125630);

namespace {

using namespace match_flow_test;

// Isolates the pass order: the faked step does no work on a wrestler except to note its index and
// keep the two flag bits the loop reads.
class MatchLoop : public FlowTest {
protected:
    // Wrestler indexes in the order the loop stepped them; a re-step shows up as a repeated index.
    std::vector<int> steps;
    std::map<int, int> restep_times; // wrestler -> re-steps it asks for

    void SetUp() override {
        FlowTest::SetUp();
        // Callees that do not matter to the order become empty fakes. Two of them, 0x80141E40 and
        // 0x800F9320, are faked again with a body by the tests that need one.
        for (uint32_t vram : {0x80141248u, 0x80150738u, 0x80150B6Cu, 0x80140D18u, 0x80141E40u, 0x800F9320u, 0x800F9494u}) {
            fake(vram);
        }
        // Keeps the step's side of the bargain with the loop: bit 0x2 says the wrestler was
        // stepped, bit 0x1 asks for another step. The request is dropped on entry and raised again
        // while restep_times has some left, so a count of 1 gives two steps in all.
        fake(0x8012AC30, [this](uint8_t*, zarnet_context* c) {
            const int i = int(U32(c->r4));
            steps.push_back(i);
            Wrestler w = wrestler(i);
            uint16_t b = uint16_t((w.u16(W::kFlagsB) | 0x2) & ~0x1);
            if (restep_times[i] > 0) --restep_times[i], b |= 0x1;
            w.set16(W::kFlagsB, b);
        });
        // The four slots are all filled, so an index missing from `steps` means the loop passed it
        // over and not that the slot was empty.
        for (int i = 0; i < 4; ++i) enter(i);
    }
    // Mode 1 runs a frame; the tests pass 0 for the reset and 2 for a mode the loop ignores.
    void loop(uint32_t mode = 1) { call(func_8012A86C, {mode}); }
    // Each wrestler has a row of 16 halfwords, 32 bytes, with the newest state first; wrestler 1
    // starts at offset 32.
    std::vector<int16_t> history(int i) const {
        std::vector<int16_t> out;
        for (uint32_t k = 0; k < 16; ++k) out.push_back(int16_t(w16(kStateHistory + 32 * uint32_t(i) + 2 * k)));
        return out;
    }
};

TEST_F(MatchLoop, LeadersFirstWithThoseTheyLeadThenTheRestThenReSteps) {
    // With rotation 1 the wrestlers are looked at in the order 1, 2, 3, 0.
    w32(kRotation, 1);
    // Bit 0x4 makes wrestler 2 a leader, and its two held words name whom it leads: wrestler 0,
    // and nobody for 0xFFFFFFFF.
    wrestler(2).set16(W::kFlagsB, 0x4).set32(W::kHeld1, 0).set32(W::kHeld2, 0xFFFFFFFFu);
    wrestler(0).set16(W::kFlagsB, 0x4).set32(W::kHeld1, 2); // already stepped by then
    restep_times[3] = 1;
    loop();
    // Wrestler 2 leads and brings 0 with it; 0 is a leader too, but it and the 2 it names are
    // already done. Then 1 and 3 follow in rotation order, and 3 comes once more for its single
    // request.
    EXPECT_EQ(steps, (std::vector<int>{2, 0, 1, 3, 3}));
    EXPECT_EQ(w32(kRotation), 2u);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(wrestler(i).u16(W::kFlagsB) & 0x2, 0x2);

    // Next frame: rotation 2, bits 1 and 4 cleared first.
    steps.clear();
    // These writes also take the lead bit 0x4 away from both, so the second frame is plain
    // rotation order. Wrestlers 1 and 3 still carry bit 0x2 from the first frame and would be
    // skipped if the loop did not clear it.
    wrestler(0).set16(W::kFlagsB, 0x10);
    wrestler(2).set16(W::kFlagsB, 0);
    loop();
    EXPECT_EQ(steps, (std::vector<int>{2, 3, 0, 1}));
    EXPECT_EQ(wrestler(0).u16(W::kFlagsB) & 0x10, 0);
    EXPECT_EQ(w32(kRotation), 3u);
}

// A state is pushed when it differs from the last or was entered again. The six frames leave three
// entries: the first 5, the re-entered 5 and the 7. State 51 is left out even though it is flagged
// as re-entered.
TEST_F(MatchLoop, StateHistoryKeepsChangesAndReEntriesButNotStatesOneAndFiftyOne) {
    // (state, re-entered) per frame for wrestler 1.
    const std::pair<int16_t, bool> frames[] = {{5, false}, {5, false}, {5, true}, {1, false}, {51, true}, {7, false}};
    for (auto [state, again] : frames) {
        wrestler(1).state(state);
        // The re-entry bit 0x10 has to be raised from inside the frame, because the loop clears it
        // at the start and a value set before loop() would be lost. `again` is copied into the
        // fake, so the last frame's false stays in force for the twenty loops further down.
        fake(0x80141E40, [&, again = again](uint8_t*, zarnet_context*) {
            if (again) wrestler(1).set_bits16(W::kFlagsB, 0x10);
        });
        loop();
    }
    EXPECT_EQ(history(1), (std::vector<int16_t>{7, 5, 5, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    // States 100 to 119 are pushed one per frame; with 16 places, 119 is in front and 104 is the
    // last one left.
    for (int k = 0; k < 20; ++k) wrestler(1).state(int16_t(100 + k)), loop();
    EXPECT_EQ(history(1).front(), 119);
    EXPECT_EQ(history(1).back(), 104) << "sixteen kept, the oldest lost";
    // A rotation other than 0 is set first, so that the 0 found afterwards must come from the mode
    // 0 call.
    w32(kRotation, 3);
    loop(0);
    EXPECT_EQ(history(1), std::vector<int16_t>(16, 0));
    EXPECT_EQ(w32(kRotation), 0u);
}

TEST_F(MatchLoop, PadDrivenBytesAndTurnsTowardThePartner) {
    // Control bit 0x4 marks wrestler 1 as planner-driven, which is why its byte is the one
    // expected to be 0.
    wrestler(1).set8(W::kControl, 0x4);
    wrestler(3).set16(W::kFlagsC, 0x200).set32(W::kOpponent, 0);
    // The third argument is an output pointer: the fake writes 1234 there, and the turn call below
    // must receive that number as its second argument.
    fake(0x800F9320, [](uint8_t* r, zarnet_context* c) { zarnet_mem::write_u32(r, c->r6, 1234); });
    loop();
    for (int i = 0; i < 4; ++i) EXPECT_EQ(w8(kPadDriven + uint32_t(i)), i == 1 ? 0 : 1);
    const auto turns = calls_to(0x800F9494);
    ASSERT_EQ(turns.size(), 1u);
    EXPECT_EQ(turns[0].a0, M::record_of(3));
    EXPECT_EQ(turns[0].a1, 1234u);
    EXPECT_EQ(turns[0].a2, 341u);
    // The angle is asked for toward the record of wrestler 0, which is the opponent set for
    // wrestler 3.
    EXPECT_EQ(calls_to(0x800F9320)[0].a1, M::record_of(0));
}

TEST_F(MatchLoop, OtherModesDoNothing) {
    // Unlike mode 0, which puts the rotation back to 0, an unknown mode must leave the 2 alone.
    w32(kRotation, 2);
    loop(2);
    EXPECT_TRUE(steps.empty());
    EXPECT_EQ(w32(kRotation), 2u);
}

// ---- the step of one wrestler --------------------------------------------------------

class MatchStep : public FlowTest {
protected:
    // Count the calls of the two fakes, so that a test can tell how often the step repeated each
    // part.
    int state_steps = 0, planner_runs = 0;
    // Run inside the fakes after the call is counted; an empty function is skipped. They get the
    // wrestler by reference and can raise the request bit 0x1 on it.
    std::function<void(Wrestler&)> on_state_step, on_planner;

    void SetUp() override {
        FlowTest::SetUp();
        fake(0x80143D30); // buttons kept as they are
        fake(0x80143E38);
        fake(0x801413FC);
        // The request bit is cleared before the hook runs, so after a state step it is set only if
        // the hook asked for another one.
        fake(0x800F3A00, [this](uint8_t*, zarnet_context* c) {
            ++state_steps;
            Wrestler w = wrestler(int(U32(c->r4)));
            w.set16(W::kFlagsB, uint16_t(w.u16(W::kFlagsB) & ~0x1));
            if (on_state_step) on_state_step(w);
        });
        fake(0x800FC1D4, [this](uint8_t*, zarnet_context* c) {
            ++planner_runs;
            Wrestler w = wrestler(int(U32(c->r4)));
            if (on_planner) on_planner(w);
        });
        enter(2);
        // Slot and port differ on purpose: a step that used the wrestler index as port number
        // would read the wrong pad. Offset 8 is the third 4-byte entry.
        w32(kPadNumbers + 8, 1); // wrestler 2 on port 1
    }
    // Fills port 1 the way the step reads it: held and newly pressed buttons as halfwords at +4
    // and +6, the stick as signed bytes at +0x0A and +0x0B.
    void press(uint16_t held, uint16_t pressed, int8_t x = 0, int8_t y = 0) {
        w16(pad(1) + 4, held);
        w16(pad(1) + 6, pressed);
        w8(pad(1) + 0x0A, uint8_t(x));
        w8(pad(1) + 0x0B, uint8_t(y));
    }
    void step() { call(func_8012AC30, {2}); }
    uint32_t row() const { return input_row(2); }
};

// An axis counts as deflected from 41 upward in either direction. The axes are judged one by one:
// (-40, 40) is farther from the centre than (41, 0) but still gives 0. The value -128 is included
// because its magnitude does not fit a signed byte.
TEST_F(MatchStep, PadInputAndTheStrictStickThreshold) {
    const std::tuple<int8_t, int8_t, uint8_t> sticks[] = {{40, 0, 0}, {41, 0, 1}, {0, -41, 1}, {-40, 40, 0}, {-128, 0, 1}};
    for (auto [x, y, deflected] : sticks) {
        press(0x8001, 0x0001, x, y);
        step();
        EXPECT_EQ(w16(row() + M::Row::kHeld), 0x8001);
        EXPECT_EQ(w16(row() + M::Row::kPressed), 0x0001);
        // The pad holds the stick as bytes and the row as halfwords, so negative values must be
        // sign-extended; -41 has to arrive as 0xFFD7 and not as 0x00D7.
        EXPECT_EQ(int16_t(w16(row() + M::Row::kStickX)), x);
        EXPECT_EQ(int16_t(w16(row() + M::Row::kStickY)), y);
        EXPECT_EQ(w8(row() + M::Row::kInput), deflected) << int(x) << "," << int(y);
    }
    // This is the stepped mark that the recorder in MatchLoop imitates.
    EXPECT_EQ(wrestler(2).u16(W::kFlagsB) & 0x2, 0x2);
}

TEST_F(MatchStep, PresetOptionGivesAPadDrivenWrestlerNoNewInput) {
    w32(M::kOptionWord, 0x8000);
    w16(row() + M::Row::kHeld, 0x1234);
    // Z together with a C button and a far stick would normally toggle the control and fill the
    // row, so an unchanged row and control show that the option blocks both. The state step still
    // runs.
    press(0x2001, 0x2000, 100, 0);
    step();
    EXPECT_EQ(w16(row() + M::Row::kHeld), 0x1234);
    EXPECT_EQ(wrestler(2).u8(W::kControl) & 0x4, 0) << "no toggle";
    EXPECT_EQ(state_steps, 1);
}

TEST_F(MatchStep, ZWithACButtonTogglesBetweenPadAndPlannerWhereTheRulesAllow) {
    struct Case {
        uint32_t option;
        uint8_t control;
        bool allowed;
    };
    // Options 0x10000 and 0x200 forbid the toggle. Option 0x100 forbids it unless control bit 0x1
    // is set. Options 0x400 and 0x800 each allow it alone but forbid it together.
    const Case cases[] = {
        {0x0, 0x0, true},    {0x10000, 0x0, false}, {0x200, 0x0, false}, {0x100, 0x0, false},
        {0x100, 0x1, true},  {0x400, 0x0, true},    {0xC00, 0x0, false}, {0x800, 0x0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.option);
        w32(M::kOptionWord, c.option);
        wrestler(2).set8(W::kControl, c.control);
        // 77 is a marker in the first word of the wrestler's 152-byte action context. Going over
        // to the planner must reset it to 0, and a refused toggle must leave it.
        w32(kActionContexts + 2 * 152, 77);
        // One halfword write clears both toggle counters, bytes 0 and 1 of the tally.
        w16(tally(2), 0);
        press(0x0002, 0x2000);
        step();
        EXPECT_EQ(wrestler(2).u8(W::kControl), uint8_t(c.control | (c.allowed ? 0x4 : 0)));
        EXPECT_EQ(w32(kActionContexts + 2 * 152), c.allowed ? 0u : 77u);
        // Under option 0x400 the way to the planner is counted in byte 1 and the way back to the
        // pad in byte 0.
        EXPECT_EQ(w8(tally(2) + 1), c.allowed && (c.option & 0x400) ? 1 : 0);
        // And back to the pad.
        press(0x0002, 0x2000);
        // The pad is still watched for the toggle while the planner drives. Where the toggle is
        // refused, this second press changes nothing either.
        step();
        EXPECT_EQ(wrestler(2).u8(W::kControl), c.control);
        EXPECT_EQ(w8(tally(2)), c.allowed && (c.option & 0x400) ? 1 : 0);
    }
    press(0x0000, 0x2000); // Z alone
    w32(M::kOptionWord, 0);
    // Option 0 permits the toggle, so the missing C button is the reason that nothing happens.
    step();
    EXPECT_EQ(wrestler(2).u8(W::kControl) & 0x4, 0);
}

TEST_F(MatchStep, PlannerInputReplacesThePads) {
    wrestler(2).set8(W::kControl, 0x4);
    const uint32_t plan = kActionContexts + 2 * 152;
    // The planner leaves its result in the action context: held and pressed buttons at +0x0C and
    // +0x0E, the stick bytes at +0x12 and +0x13. The pad holds other values, so the row shows
    // which source was used.
    on_planner = [&](Wrestler&) {
        w16(plan + 0x0C, 0x4000), w16(plan + 0x0E, 0x0400);
        w8(plan + 0x12, uint8_t(-50)), w8(plan + 0x13, 3);
    };
    press(0x8000, 0x8000, 10, 10);
    step();
    EXPECT_EQ(planner_runs, 1);
    EXPECT_EQ(w16(row() + M::Row::kHeld), 0x4000);
    EXPECT_EQ(w16(row() + M::Row::kPressed), 0x0400);
    EXPECT_EQ(int16_t(w16(row() + M::Row::kStickX)), -50);
    EXPECT_EQ(int16_t(w16(row() + M::Row::kStickY)), 3);
    // The threshold applies to planner input as well: -50 is beyond 40.
    EXPECT_EQ(w8(row() + M::Row::kInput), 1);
}

TEST_F(MatchStep, EndlessReStepsAreCutAtSixteenRepeats) {
    wrestler(2).set8(W::kControl, 0x4);
    // Both hooks ask again at every call, which without a cap would keep the step from returning.
    on_planner = [](Wrestler& w) { w.set_bits16(W::kFlagsB, 0x1); };
    on_state_step = [](Wrestler& w) { w.set_bits16(W::kFlagsB, 0x1); };
    step();
    // The first run plus 16 repeats makes 17. The planner and the state step are capped
    // separately, so each count reaches 17.
    EXPECT_EQ(planner_runs, 17);
    EXPECT_EQ(state_steps, 17);
    EXPECT_EQ(wrestler(2).u16(W::kFlagsB) & 0x1, 0) << "the request waits for the next frame";
    EXPECT_NE(run_stderr().find("[gorm64vx] Wrestler 2 asked for its action planner again"), std::string::npos);
    EXPECT_NE(run_stderr().find("[gorm64vx] Wrestler 2 asked for its state step again"), std::string::npos);

    // A handler that asks a few times is taken at its word.
    int asks = 3;
    state_steps = 0;
    wrestler(2).set8(W::kControl, 0);
    // The hook sees 3, 2, 1 and then 0, so three calls ask again and the fourth does not: four
    // state steps, well below the cap.
    on_state_step = [&](Wrestler& w) {
        if (asks-- > 0) w.set_bits16(W::kFlagsB, 0x1);
    };
    step();
    EXPECT_EQ(state_steps, 4);
}

// Bit 0x1 is set in frames 3 to 5, both ends included. Frame 8 sets 0x200 and calls 0x801413FC,
// except for motion 7826. Past the last frame 0x200 is set without the call and an earlier 0x1
// stays; with 0x200 already there, a frame inside the window no longer sets 0x1.
TEST_F(MatchStep, MotionWindowAndEndFlags) {
    struct Case {
        int16_t frame, motion;
        uint16_t flags_before;
        uint16_t flags_after;
        bool ended_call;
    };
    // Window frames 3-5, last frame 8.
    const Case cases[] = {
        {0, 1, 0x0, 0x0, false},   {2, 1, 0x0, 0x0, false},   {3, 1, 0x0, 0x1, false},   {5, 1, 0x0, 0x1, false},
        {6, 1, 0x0, 0x0, false},   {8, 1, 0x0, 0x200, true},  {8, 7826, 0x0, 0x0, false}, {9, 1, 0x1, 0x201, false},
        {4, 1, 0x200, 0x200, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.frame);
        // The call list is emptied per case so that calls_to counts this step alone.
        calls.clear();
        wrestler(2).set16(W::kFrame, uint16_t(c.frame)).set16(W::kMotion, uint16_t(c.motion)).set16(W::kFlagsA, c.flags_before);
        wrestler(2).set8(0x2D6, 3).set8(0x2D7, 5).set8(0x2DC, 8);
        step();
        EXPECT_EQ(wrestler(2).u16(W::kFlagsA), c.flags_after);
        EXPECT_EQ(calls_to(0x801413FC).size(), c.ended_call ? 1u : 0u);
    }
    // Frame 0 counts as frame 1.
    wrestler(2).set16(W::kFrame, 0).set16(W::kFlagsA, 0).set8(0x2D6, 1).set8(0x2D7, 1);
    step();
    EXPECT_EQ(wrestler(2).u16(W::kFlagsA), 0x1);
}

// Neither the state handler runs nor is the stepped bit set, so the slot is left as if the step
// had not been called.
TEST_F(MatchStep, EmptySlotIsNotStepped) {
    leave(2);
    step();
    EXPECT_EQ(state_steps, 0);
    EXPECT_EQ(wrestler(2).u16(W::kFlagsB) & 0x2, 0);
}

// ---- record set-up and rings -------------------------------------------------------------

class MatchRecord : public FlowTest {
protected:
    void SetUp() override {
        FlowTest::SetUp();
        for (uint32_t vram : {0x800FBFA0u, 0x800FA2FCu, 0x801308E0u, 0x801309F4u, 0x801306C0u}) fake(vram);
    }
};

// Mode 0 loads the carried-over bytes, mode 1 sets full defaults but keeps the state, and mode 2
// keeps value, factors, control and kind but resets the state.
TEST_F(MatchRecord, InitialisesByMode) {
    const uint32_t c = kCarryOver + 8 * 1;
    // Byte 0 is the value, 1 to 5 are the factors and 7 is the kind. Distinct numbers expose the
    // factor order: bytes 1, 4, 2, 3, 5. The 200 would turn negative if it were read as a signed
    // byte.
    const uint8_t carry[8] = {200, 1, 2, 3, 4, 5, 0, 6};
    for (uint32_t k = 0; k < 8; ++k) w8(c + k, carry[k]);
    struct Case {
        uint32_t mode;
        int16_t value, state;
        float factors[5];
        uint8_t control, kind;
        bool services;
    };
    const Case cases[] = {
        {0, 200, 0, {1, 4, 2, 3, 5}, 0xFF, 6, true},
        {1, 255, 9, {50, 50, 50, 50, 50}, 0x1C, 0, true},
        {2, 77, 0, {9, 9, 9, 9, 9}, 0xFF, 44, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.mode);
        calls.clear();
        Wrestler w = enter(1);
        // Every field starts with a value that none of the resets produces, so a kept field can be
        // told from a rewritten one.
        w.state(9, 3).set16(W::kValue, 77).set16(W::kCeiling, 77).set8(W::kControl, 0xFF).set8(W::kKindIndex, 44);
        w.set8(W::kRecoveryFlags, 0x3).set32(W::kParamRow, 0x1111).set16(W::kFlagsA, 0xFFFF).set16(W::kFlags68, 0xFFFF);
        for (uint32_t p = 0; p < 5; ++p) w.setf(W::kFactors + 4 * p, 9.0f);
        w.set32(0x2F4, 17);
        call(func_80129C74, {1, 33, k.mode});
        EXPECT_EQ(w.s16(W::kIndex), 1);
        EXPECT_EQ(w.s16(W::kSlot), 33);
        EXPECT_EQ(w.state(), k.state);
        EXPECT_EQ(w.s16(W::kValue), k.value);
        EXPECT_EQ(w.s16(W::kCeiling), k.value);
        for (uint32_t p = 0; p < 5; ++p) EXPECT_EQ(w.f32(W::kFactors + 4 * p), k.factors[p]) << p;
        EXPECT_EQ(w.u8(W::kControl), k.control);
        EXPECT_EQ(w.u8(W::kKindIndex), k.kind);
        EXPECT_EQ(w.u8(W::kRecoveryFlags), k.mode == 2 ? 0x3 : 0);
        EXPECT_EQ(w.u32(W::kParamRow), k.mode == 2 ? 0x1111u : 0x8009C3B0u + 60);
        EXPECT_EQ(w.u16(W::kFlagsA), 0);
        EXPECT_EQ(w.u16(W::kFlags68), 0);
        EXPECT_EQ(w.s16(W::kHoldSource), -1);
        EXPECT_EQ(w.f32(W::kPosY), 90.0f);
        EXPECT_EQ(w.s32(W::kCounter), -1);
        EXPECT_EQ(w.u32(0x2F4), 0u);
        // A ring takes 60 bytes, 30 pairs of two, so wrestler 1 starts at 60.
        EXPECT_EQ(w.u32(0x2F8), kRings + 60);
        EXPECT_EQ(calls_to(0x800FBFA0).size(), k.services ? 1u : 0u);
        EXPECT_EQ(calls_to(0x800FA2FC).size(), k.services ? 1u : 0u);
        EXPECT_EQ(calls_to(0x801306C0).size(), 1u);
    }
}

TEST_F(MatchRecord, CounterWordUnderRoundRules) {
    w32(M::kRuleWord, 0x10000);
    w8(0x800B5D15, 2);
    // The byte 2 set above picks the third halfword of the table, hence offset 4; -7 checks that
    // it is sign-extended into the counter word.
    w16(0x801537E4 + 4, uint16_t(-7));
    Wrestler w = enter(0);
    call(func_80129C74, {0, 0, 0});
    EXPECT_EQ(w.s32(W::kCounter), -7);
    w.set32(W::kCounter, 5);
    call(func_80129C74, {0, 0, 2});
    EXPECT_EQ(w.s32(W::kCounter), 5) << "a round change keeps it";
}

TEST_F(MatchRecord, HitHistoryRingsWrapAtThirtyAndAverageTheWholeRing) {
    // The advance call takes no record, so all four are given their rings first.
    for (int i = 0; i < 4; ++i) call(func_80125510, {enter(i).addr()});
    const Wrestler w = wrestler(2);
    EXPECT_EQ(w.u32(0x2F8), kRings + 120);
    // The arguments are record, amount and mode. A hit adds 1 to the pair's count byte and the
    // amount to its sum byte, so these two leave count 2 and sum 300 - 256 = 44.
    call(func_801255E0, {w.addr(), 200, 0});
    call(func_801255E0, {w.addr(), 100, 0});
    call(func_801255E0, {w.addr(), 0, 0}); // no amount
    call(func_801255E0, {w.addr(), 9, 1}); // another mode
    EXPECT_EQ(w8(kRings + 120), 2);
    EXPECT_EQ(w8(kRings + 121), (200 + 100) & 0xFF) << "the sum byte wraps";
    // Moves on to the last pair, index 29; the next advance has to come back to 0.
    for (int n = 0; n < 29; ++n) call(func_80125568, {});
    EXPECT_EQ(w.u32(0x2F4), 29u);
    call(func_801255E0, {w.addr(), 10, 0});
    call(func_80125568, {});
    EXPECT_EQ(w.u32(0x2F4), 0u) << "30 pairs";
    EXPECT_EQ(w8(kRings + 120), 0) << "the pair it comes back to starts empty";
    call(func_801255E0, {w.addr(), 20, 0});
    const uint32_t out = 0x80320000;
    // The pair from the start was emptied on the wrap, so the hits of 10 in pair 29 and 20 in pair
    // 0 are what is left to average.
    call(func_80125630, {w.addr(), out, out + 4});
    EXPECT_EQ(w32(out), 2u);
    EXPECT_EQ(w32(out + 4), 15u) << "(10 + 20) / 2 over the whole ring";
    // A ring with no counts averages to 0 whatever its sums hold.
    for (uint32_t k = 0; k < 30; ++k) w8(kRings + 2 * k, 0), w8(kRings + 2 * k + 1, 9);
    // A count of 0 must not be used as a divisor, so stale sums of 9 give 0.
    call(func_80125630, {M::record_of(0), out, out + 4});
    EXPECT_EQ(w32(out), 0u);
    EXPECT_EQ(w32(out + 4), 0u);
}

} // namespace
