// The first front-end scene's spine: set-up, frame step, logic step with the
// power-on counter, fades, the entry flags left behind, the buffer halves,
// and the screen sequencer over a synthetic screen table.
#include "first_scene_fixture.hpp"

namespace {

using namespace first_scene_test;

// Single bits of the 16-bit button mask, which is why the tests write them with 16-bit stores.
constexpr uint32_t kStartButton = 0x1000, kAButton = 0x8000;

class FirstSceneSpine : public FirstSceneTest {};

// Each case ends the scene with a negative exit code and checks what replaces the entry flags. Bit
// 0x10 is decided before bit 0x04: 0x14 gives 0x18, not 0x0A. With 0x20 set, the exit code matters
// too: 0x22 gives 0x2A for -4, 0x0E for -3 and 0 for -1.
TEST_F(FirstSceneSpine, EntryFlagsLeftForTheNextScene) {
    struct Case {
        uint32_t flags;
        // Signed, because a negative code is what ends the scene; it is cast to uint32_t only for
        // the memory write.
        int32_t exit;
        uint32_t next;
    };
    const Case cases[] = {
        {0x22, -4, 0x2A}, {0x22, -3, 0x0E}, {0x22, -1, 0},    {0x20, -2, 0},    {0x10, -1, 0x18},
        {0x14, -1, 0x18}, {0x18, -1, 0},    {0x04, -1, 0x0A}, {0x0C, -5, 0x0A}, {0x00, -1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << "flags 0x" << c.flags << " exit " << std::dec << c.exit);
        w32(fs::kEntryFlags, c.flags);
        w32(fs::kExitCode, uint32_t(c.exit));
        w32(fs::kStateNumber, 40); // the framework's flow routine runs; no sequence
        // A non-zero value beforehand, so that the zero read after the step proves the ending step
        // cleared it.
        w32(fs::kFlashLevel, 77);
        // The step reports -1 for every negative exit code; the code itself only affects the
        // flags.
        EXPECT_EQ(step(), -1);
        EXPECT_EQ(w32(fs::kEntryFlags), c.next);
        EXPECT_EQ(w32(fs::kFlashLevel), 0u);
    }
    // A running scene leaves the flags alone and ages the resource cache.
    w32(fs::kEntryFlags, 0x22);
    // Exit code 0 means the scene goes on, so the step returns 0. The test never clears the call
    // log, so the single cache call below also shows that the ten ending steps above made none.
    w32(fs::kExitCode, 0);
    EXPECT_EQ(step(), 0);
    EXPECT_EQ(w32(fs::kEntryFlags), 0x22u);
    EXPECT_EQ(calls_to(0x800F0FC8).size(), 1u);
}

// Runs the logic step with the first-step byte cleared, so that the branch taken once after
// power-on runs again for each case. A start is counted only with a controller present, no button
// held and a reset type of 0.
TEST_F(FirstSceneSpine, FirstLogicStepAfterPowerOn) {
    struct Case {
        const char* what;
        uint32_t controllers, held, reset;
        uint8_t count_before;
        // Ids treated as already there, which the step must not unlock again.
        std::set<uint32_t> available;
        uint8_t count_after;
        // The state number expected after the step, and the id handed to the unlock call; an
        // unlocked value of 0 means that no such call may happen.
        uint32_t state, unlocked;
    };
    // The cases sit on both sides of the limits at 20 and 40 starts. A count of 19 becomes 20 and
    // unlocks 54. A count of 39 becomes 40 and, with 54 there, unlocks 53, while 38 becomes 39 and
    // unlocks nothing. At 255 the 8-bit count stays put instead of wrapping to 0, which would
    // start the unlocks over.
    const Case cases[] = {
        {"no controller", 0, kStartButton, 0, 19, {}, 19, 87, 0},
        {"START held", 1, kStartButton, 0, 19, {}, 19, 70, 0},
        {"warm start", 1, 0, 1, 19, {}, 19, 0, 0},
        {"19th start", 1, 0, 0, 18, {}, 19, 0, 0},
        {"20th start", 1, 0, 0, 19, {}, 20, 31, 54},
        {"40th start, 54 there", 1, 0, 0, 39, {54}, 40, 31, 53},
        {"39th start, 54 there", 1, 0, 0, 38, {54}, 39, 0, 0},
        {"saturated", 1, 0, 0, 255, {53, 54}, 255, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        calls.clear();
        // Must be zero before each run: the step sets it to 1, and with it set the power-on branch
        // is skipped.
        w8(fs::kFirstStep, 0);
        w32(fs::kControllers, c.controllers);
        w16(fs::kHeldButtons, uint16_t(c.held));
        w32(fs::kResetType, c.reset);
        w8(fs::kPowerOns, c.count_before);
        w32(fs::kStateNumber, 0);
        w32(fs::kEntryFlags, 0);
        available = c.available;
        EXPECT_TRUE(run_entry(func_8011AFF8));
        EXPECT_EQ(w8(fs::kFirstStep), 1);
        EXPECT_EQ(w8(fs::kPowerOns), c.count_after);
        EXPECT_EQ(w32(fs::kStateNumber), c.state);
        // The save image is written for every counted start, including the saturated one whose
        // count does not change.
        const bool counted = c.controllers != 0 && c.held == 0 && c.reset == 0;
        EXPECT_EQ(calls_to(0x800F67F0).size(), counted ? 1u : 0u) << "the save image is written";
        if (c.unlocked != 0) {
            // Asserted rather than expected, because the next line indexes the first call.
            ASSERT_EQ(calls_to(0x800F46A4).size(), 1u);
            EXPECT_EQ(calls_to(0x800F46A4)[0].a0, c.unlocked);
            EXPECT_EQ(w8(0x800A3F90), c.unlocked);
            EXPECT_EQ(w8(0x800A3F91), 0xFF);
            // The same flags as in the first cases of EntryFlagsLeftForTheNextScene, so the exit
            // code of the state entered here decides what the next scene finds.
            EXPECT_EQ(w32(fs::kEntryFlags), 0x22u);
            EXPECT_EQ(w32(0x800A4020), 9u);
            // The new state's routine runs in the same step.
            ASSERT_EQ(calls_to(0x801211A0).size(), 1u);
            EXPECT_EQ(calls_to(0x801211A0)[0].a0, 31u);
        } else {
            EXPECT_TRUE(calls_to(0x800F46A4).empty());
        }
    }
    // Later steps leave the count alone.
    calls.clear();
    // The first-step byte is still 1 from the loop, and the controller, button and reset values
    // still allow counting, so that byte alone keeps this step from counting.
    w32(fs::kStateNumber, 0);
    const uint8_t count = w8(fs::kPowerOns);
    EXPECT_TRUE(run_entry(func_8011AFF8));
    EXPECT_EQ(w8(fs::kPowerOns), count);
    EXPECT_TRUE(calls_to(0x800F67F0).empty());
}

// The cases are the edges of the state ranges: 0 runs no routine, 1 and 36 run the first one, 37
// and 87 the second.
TEST_F(FirstSceneSpine, LogicStepRunsTheStateRoutines) {
    struct Case {
        uint32_t state;
        uint32_t routine; // 0 = none
    };
    for (const Case& c : {Case{0, 0}, Case{1, 0x801211A0}, Case{36, 0x801211A0}, Case{37, 0x80102D14}, Case{87, 0x80102D14}}) {
        SCOPED_TRACE(c.state);
        calls.clear();
        w32(fs::kStateNumber, c.state);
        // Goes from 5 to 6 only when a state routine runs. The frame counter, in contrast,
        // advances in state 0 as well.
        w32(fs::kStateFrames, 5);
        w16(fs::kFrameCounter, 0xFFFF);
        EXPECT_TRUE(run_entry(func_8011AFF8));
        EXPECT_EQ(w16(fs::kFrameCounter), 0u) << "the frame counter wraps";
        EXPECT_EQ(w32(fs::kStateFrames), c.routine != 0 ? 6u : 5u);
        EXPECT_EQ(calls_to(0x801211A0).size(), c.routine == 0x801211A0 ? 1u : 0u);
        EXPECT_EQ(calls_to(0x80102D14).size(), c.routine == 0x80102D14 ? 1u : 0u);
    }
}

// The level moves by 16 a step away from zero and is clamped to 255 either way, but the two signs
// end differently. From -240 the step gives -256, which is clamped to -255 and ends the scene at
// once. From 240 it gives 256, which is clamped to 255, and the scene ends one step later.
TEST_F(FirstSceneSpine, FadeOutEndsAtTheFullLevel) {
    struct Case {
        int32_t from;
        std::vector<int32_t> levels; // after each frame step, the last one ends the scene
    };
    const Case cases[] = {
        {-240, {-255}},          // ends in the step that reaches -255
        {240, {255, 255}},       // ends one step after reaching 255
        {-200, {-216, -232, -248, -255}},
        {-300, {-255, -255}},    // below -255: first clamped, then ends
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.from);
        calls.clear();
        w32(fs::kEntryFlags, 0x10);
        w32(fs::kStateNumber, 40);
        // Exit code 1 marks a fade-out in progress: steps return 0 while the level moves and -1
        // once it is done.
        w32(fs::kExitCode, 1);
        w32(fs::kFadeLevel, uint32_t(c.from));
        for (size_t i = 0; i < c.levels.size(); ++i) {
            const bool last = i + 1 == c.levels.size();
            EXPECT_EQ(step(), last ? -1 : 0) << "step " << i;
            EXPECT_EQ(int32_t(w32(fs::kFadeLevel)), c.levels[i]) << "step " << i;
        }
        // One call for the whole fade, however many steps the case took.
        ASSERT_EQ(calls_to(0x800164FC).size(), 1u);
        EXPECT_EQ(calls_to(0x800164FC)[0].a1, 1u);
        EXPECT_EQ(calls_to(0x800164FC)[0].a2, 80u);
    }
}

// The heap block holds two halves of 0x8000 bytes, and each frame writes the half that the
// previous one did not. This test follows the list cursor and the node links after three frames.
TEST_F(FirstSceneSpine, HalvesAlternateAndEachFrameBuildsTheNodeLists) {
    put_table({Row{.duration = 100}});
    EXPECT_EQ(set_up_and_run(3), 3);
    EXPECT_EQ(w32(fs::kListBuffer), kHeapBlock);
    // Three frames: halves 1, 0, 1.
    EXPECT_EQ(w32(fs::kHalfIndex), 1u);
    // Both halves must start with the same two words, which is why the first node list begins at
    // base + 8 and not at base.
    for (uint32_t half : {0u, 1u}) {
        const uint32_t base = kHeapBlock + 0x8000 * half;
        EXPECT_EQ(w32(base), 0xDF000000u);
        EXPECT_EQ(w32(base + 4), 0u);
    }
    const uint32_t base = kHeapBlock + 0x8000;
    const uint32_t end = w32(fs::kListCursor);
    // The cursor must have moved past the two leading words and must stay inside its half; running
    // over would overwrite the other half or leave the block.
    EXPECT_GT(end, base + 8);
    EXPECT_LT(end, base + 0x8000);
    // Every node's list lies in the half just written, in drawing order.
    const uint32_t node3 = w32(fs::kNode3 + 0x10), node2 = w32(fs::kNode2 + 0x10), node1 = w32(fs::kNode1 + 0x10);
    EXPECT_EQ(node3, base + 8);
    EXPECT_LT(node3, node2);
    EXPECT_LT(node2, node1);
    uint32_t previous = node1;
    // The four panel nodes lie 236 bytes apart, and their lists follow node 1's in index order.
    for (uint32_t k = 0; k < 4; ++k) {
        const uint32_t list = w32(fs::kPanelNodes + 236 * k + 0x10);
        EXPECT_GT(list, previous);
        EXPECT_LT(list, end);
        previous = list;
    }
    // The nodes chain from the root through the panel nodes.
    EXPECT_EQ(w32(fs::kRootNode + 4), fs::kNode1);
    EXPECT_EQ(w32(fs::kNode1 + 8), fs::kNode2);
    EXPECT_EQ(w32(fs::kNode3 + 8), fs::kPanelNodes);
    EXPECT_EQ(w32(fs::kPanelNodes + 3 * 236 + 8), 0u);
    // Offset 0x14 of a node is a pointer, so the float is read through it.
    EXPECT_EQ(f32(w32(fs::kNode3 + 0x14) + 0x24), -32767.0f);
    EXPECT_EQ(f32(w32(fs::kPanelNodes + 0x14) + 0x24), 8192.0f);

    // The closing entry must hand back the block's start, not the address of the half in use.
    EXPECT_TRUE(run_entry(func_80119488));
    ASSERT_EQ(calls_to(0x80000A00).size(), 1u);
    EXPECT_EQ(calls_to(0x80000A00)[0].a0, kHeapBlock);
}

TEST_F(FirstSceneSpine, WithoutABufferTheLogicRunsAndNothingIsDrawnOrFreed) {
    put_table({Row{.duration = 100}});
    // Makes the set-up end without a list buffer. The frame counter and the sequencer must still
    // advance, while the list cursor stays 0 and the nodes keep the list pointers they had.
    allocation_fails = true;
    w16(fs::kFrameCounter, 0);
    EXPECT_EQ(set_up_and_run(2), 2);
    EXPECT_EQ(w16(fs::kFrameCounter), 2u);
    EXPECT_EQ(w32(fs::kRequested), 0u);
    EXPECT_EQ(w32(fs::kEntered), 0u) << "the sequence still runs";
    EXPECT_EQ(w32(fs::kListCursor), 0u);
    EXPECT_EQ(w32(fs::kNode3 + 0x10), 0x801055B0u) << "no node list was built";
    // With no block allocated, the closing entry must skip the free call altogether.
    EXPECT_TRUE(run_entry(func_80119488));
    EXPECT_TRUE(calls_to(0x80000A00).empty());
}

TEST_F(FirstSceneSpine, ReturnEntriesChooseTheirStartAndEnd) {
    // Flags 0x18: no save unpack; no C button and no state: ends at once.
    w32(fs::kEntryFlags, 0x18);
    c_button_state = 0;
    // Five steps are allowed but the scene ends in the first. The flags drop from 0x18 to 0, as in
    // the flag table of the first test.
    EXPECT_EQ(set_up_and_run(5), 1);
    EXPECT_TRUE(calls_to(0x800F6970).empty());
    EXPECT_EQ(w32(fs::kEntryFlags), 0u);
    EXPECT_EQ(w32(fs::kFigureDriverMode), 3u);

    // With a C button the state of the test goes on.
    calls.clear();
    w32(fs::kEntryFlags, 0x18);
    // State 27 lies between 1 and 36, so the first state routine runs once in each of the three
    // steps.
    c_button_state = 27;
    EXPECT_EQ(set_up_and_run(3), 3);
    EXPECT_EQ(w32(fs::kStateNumber), 27u);
    EXPECT_EQ(calls_to(0x801211A0).size(), 3u);

    // A fresh entry with flag 4 starts at the caption rows after the end.
    calls.clear();
    put_table({Row{.duration = 10}, Row{.duration = 10}});
    w32(fs::kEntryFlags, 0x04);
    w32(fs::kStateNumber, 0);
    EXPECT_TRUE(run_entry(func_80119450));
    // Two rows occupy indexes 0 and 1, so the start row is 2, at 2 * 28 bytes into the table.
    EXPECT_EQ(w32(fs::kRequested), 2u);
    EXPECT_EQ(w32(fs::kCurrentRow), fs::kScreenTable + 2 * 28);
    EXPECT_EQ(w32(fs::kSequencerFade), 255u);
    EXPECT_EQ(calls_to(0x800F6970).size(), 1u);
}

TEST_F(FirstSceneSpine, ScreenTableWithoutTerminatorEndsWhereItsDataEnds) {
    // Fills the table with one repeated word up to its end, so that only the bounds check can stop
    // the row count.
    for (uint32_t a = fs::kScreenTable; a < fs::kScreenTableEnd; a += 4) w32(a, 0x01010101);
    w32(fs::kEntryFlags, 0x04);
    EXPECT_TRUE(run_entry(func_80119450));
    // Every row before the end lies wholly inside the table's data.
    const uint32_t rows = w32(fs::kRequested);
    // Together the two checks pin the count to the table size divided by 28, rounded down. A table
    // of 100 bytes, for example, would give 3, since 84 fits and 112 does not.
    EXPECT_LE(fs::kScreenTable + 28 * rows, fs::kScreenTableEnd);
    EXPECT_GT(fs::kScreenTable + 28 * (rows + 1), fs::kScreenTableEnd);
}

TEST_F(FirstSceneSpine, StartAfterTheTitleFadesOut) {
    put_table({Row{.duration = 100}});
    w32(fs::kEntryFlags, 0);
    EXPECT_EQ(set_up_and_run(1), 1);
    // The button is held for one step only. That step sets exit code 1 and still returns 0; the
    // fade then runs on without any input.
    w16(fs::kPressedButtons, kAButton);
    EXPECT_EQ(step(), 0);
    EXPECT_EQ(w32(fs::kExitCode), 1u);
    w16(fs::kPressedButtons, 0);
    // Starts at 1 for the step already made. The limit of 40 keeps the loop finite if the fade
    // never ends; at 16 levels a step, a fade from zero needs about 16 steps.
    int frames = 1;
    while (step() == 0 && frames < 40) ++frames;
    EXPECT_EQ(int32_t(w32(fs::kExitCode)), -1);
    EXPECT_LT(frames, 40);
}

// ---- the sequencer ----------------------------------------------------------------

class Sequencer : public FirstSceneTest {
protected:
    // Enters row n as the sequencer would and sets the clock.
    void enter(uint32_t n, int32_t start, int32_t end, int32_t clock) {
        w32(fs::kCurrentRow, fs::kScreenTable + 28 * n);
        w32(fs::kRequested, n);
        w32(fs::kStartTime, uint32_t(start));
        w32(fs::kEndTime, uint32_t(end));
        w32(fs::kClock, uint32_t(clock));
        w32(fs::kSequencerFade, 0);
        // Gives the step a valid setting record when none is chosen yet, and keeps one that a test
        // has picked.
        if (w32(fs::kSetting) == 0) w32(fs::kSetting, fs::kSettings);
    }
};

// Types 1 to 8 ramp by 256 / length per tick, odd types downwards and even ones upwards. Type 5
// has 64 ticks, so 4 a tick, and 8 ticks give -32. Types 0 and 9 do not ramp, and 0xA jumps
// straight to 255.
TEST_F(Sequencer, FadeOutRampByType) {
    struct Case {
        uint16_t type;
        int32_t ticks_into_ramp; // of a 64-tick ramp window before the end
        int32_t fade, step;
    };
    const Case cases[] = {
        {1, 2, -32, 16}, {1, 4, -64, 16}, {2, 2, 32, 16}, {2, 4, 64, 16},  {5, 8, -32, 4},
        {6, 1, 4, 4},    {7, 1, -32, 32}, {0, 4, 0, 32},  {9, 4, 0, 32},   {0xA, 0, 255, 32},
        {3, -1, 0, 32},  // before the ramp
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << c.type << " ticks " << c.ticks_into_ramp);
        put_table({Row{.flags = c.type, .duration = 100}});
        // Ramp length in ticks for types 1 to 8, in pairs. Other types get 16 here only to place
        // the clock.
        const int32_t lengths[] = {16, 16, 32, 32, 64, 64, 8, 8};
        const int32_t length = c.type >= 1 && c.type <= 8 ? lengths[c.type - 1] : 16;
        enter(0, 0, 200, 200 - length + c.ticks_into_ramp);
        // Preset to 32 so that cases without an active ramp show the step untouched; type 3 before
        // its ramp still reads 32.
        w32(fs::kFadeStep, 32);
        w32(fs::kExitCode, 0);
        w32(fs::kFadeLevel, 0);
        EXPECT_TRUE(run_entry(func_8011A098));
        EXPECT_EQ(int32_t(w32(fs::kSequencerFade)), c.fade);
        EXPECT_EQ(int32_t(w32(fs::kFadeStep)), c.step);
        EXPECT_EQ(int32_t(w32(fs::kFadeLevel)), c.fade);
    }
}

TEST_F(Sequencer, ScreensAdvanceEndOrStay) {
    // Row 0 lasts 3 frames at the clock rate of 2 ticks a frame; row 1
    // never ends; row 2 ends the scene.
    put_table({Row{.duration = 3}, Row{.duration = 0}, Row{.flags = 0x40, .duration = 2}});
    // Each call judges the clock and then advances it by 2, so the four calls see 0, 2, 4 and 6.
    // At 4 the next row is announced, and at 6, the end time, it is requested.
    enter(0, 0, 6, 0);
    w32(fs::kEntered, 0);
    w32(fs::kPreloaded, 0);
    std::vector<uint32_t> requested, preloaded;
    for (int i = 0; i < 4; ++i) {
        EXPECT_TRUE(run_entry(func_8011A098));
        requested.push_back(w32(fs::kRequested));
        preloaded.push_back(w32(fs::kPreloaded));
    }
    EXPECT_EQ(requested, (std::vector<uint32_t>{0, 0, 0, 1}));
    EXPECT_EQ(preloaded, (std::vector<uint32_t>{0, 0, 1, 2})) << "announced one clock step before the end";

    // Duration 0: no end, no fade-out, however long.
    calls.clear();
    put_table({Row{.flags = 1, .duration = 0}});
    // The clock starts at the end time, so the row would end at once if the end time alone
    // decided; duration 0 must override it. Type 1 is set so that a wrong ramp would show in the
    // fade.
    enter(0, 0, 0, 0);
    w32(fs::kPreloaded, 0);
    for (int i = 0; i < 300; ++i) EXPECT_TRUE(run_entry(func_8011A098));
    EXPECT_EQ(w32(fs::kRequested), 0u);
    EXPECT_EQ(w32(fs::kPreloaded), 0u);
    EXPECT_EQ(w32(fs::kSequencerFade), 0u);

    // Flag 0x40: the scene ends with -1 instead of the next row.
    put_table({Row{.flags = 0x40, .duration = 2}});
    // The clock already stands at the end, so a single call has to decide between the next row and
    // ending the scene.
    enter(0, 0, 4, 4);
    w32(fs::kExitCode, 0);
    EXPECT_TRUE(run_entry(func_8011A098));
    EXPECT_EQ(int32_t(w32(fs::kExitCode)), -1);
    EXPECT_EQ(w32(fs::kRequested), 0u);
}

TEST_F(Sequencer, FirstStepEntersRowZeroAndTheScreenSetUpRuns) {
    Row r;
    r.flags = 0x0800 | 0x0200 | 0x0020 | 0x3000;
    r.duration = 50;
    r.view = 7;
    r.panel_set = 2;
    r.setting = 1;
    put_table({r});
    // Page style 3 for setting 1. Settings take 8 bytes each, hence the kSettings + 8 expected
    // below.
    put_setting(1, 3, 0);
    w32(fs::kEntryFlags, 0);
    EXPECT_TRUE(run_entry(func_80119450));
    EXPECT_EQ(step(), 0);
    EXPECT_EQ(w32(fs::kEntered), 0u);
    // 50 frames at two ticks each, counted from a start time of 0.
    EXPECT_EQ(w32(fs::kEndTime), 100u);
    EXPECT_EQ(w32(fs::kPanelSet), 2u);
    EXPECT_EQ(w32(fs::kBandOverlay), 767u);
    EXPECT_EQ(w32(fs::kFlashLevel), 160u);
    EXPECT_EQ(int32_t(w32(fs::kFlashInset)), -8);
    EXPECT_EQ(w32(fs::kWaitForLoads), 1u);
    EXPECT_EQ(w32(fs::kPageStyle), 3u);
    EXPECT_EQ(w32(fs::kSetting), fs::kSettings + 8);
    ASSERT_EQ(calls_to(0x800F3800).size(), 1u);
    EXPECT_EQ(calls_to(0x800F3800)[0].a1, 7u);
    EXPECT_EQ(calls_to(0x8001F6AC).size(), 4u);
    EXPECT_EQ(int32_t(w32(fs::kFigureMode)), -6);
    // Page style 3 lights the figures from (500, -500) at level 96.
    ASSERT_FALSE(spied_calls(0x800FC94C).empty());
    const Spied& light = spied_calls(0x800FC94C).back();
    EXPECT_EQ(int32_t(light.a[2]), 500);
    EXPECT_EQ(int32_t(light.a[3]), -500);
    // Arguments after the first four travel on the stack in the MIPS calling convention, so they
    // are recorded apart from the registers.
    EXPECT_EQ(light.stack, (std::vector<int32_t>{255, 96}));
    // Colour nibble 3, as the alternate triple on entry and by the row's
    // action.
    const auto colours = calls_to(0x800F0430);
    ASSERT_EQ(colours.size(), 2u);
    for (const auto& c : colours) {
        // The plain triple for the same nibble, checked in RowActions, has 32 and 128 in the first
        // and third place; the alternate one has 256 - 32 and -128.
        EXPECT_EQ(c.a0, uint32_t(256 - 32));
        EXPECT_EQ(int32_t(c.a1), -64);
        EXPECT_EQ(int32_t(c.a2), -128);
    }
}

TEST_F(Sequencer, RowActions) {
    // Action 74 plays sound 1040 once per screen.
    put_table({Row{.action = 74, .duration = 100}, Row{.action = 74, .duration = 100}});
    put_setting(0, 0, 0);
    w32(fs::kSetting, fs::kSettings);
    enter(0, 0, 200, 0);
    // Equal to the requested row, so the steps below stay on this screen and do not enter it
    // again.
    w32(fs::kEntered, 0);
    w32(fs::kPreloaded, 0);
    for (int i = 0; i < 5; ++i) {
        reset_context();
        arg(0, 0);
        EXPECT_TRUE(run(func_8011AB64));
    }
    ASSERT_EQ(calls_to(0x80015DC0).size(), 1u);
    EXPECT_EQ(calls_to(0x80015DC0)[0].a0, 1040u);
    // Requests row 1 while row 0 is still the entered one, with the end time already reached.
    // Entering the new screen re-arms the sound, so five more steps add exactly one call.
    w32(fs::kRequested, 1);
    w32(fs::kEndTime, w32(fs::kClock));
    for (int i = 0; i < 5; ++i) {
        reset_context();
        arg(0, 0);
        EXPECT_TRUE(run(func_8011AB64));
    }
    EXPECT_EQ(calls_to(0x80015DC0).size(), 2u);

    // Colour nibble 0xF: no ambient colour call.
    calls.clear();
    put_table({Row{.action = 5, .flags = 0xF000, .duration = 100}});
    // Clock 10 is frame 5 of the screen, and action 5 leaves that frame number in the panel frame.
    enter(0, 0, 200, 10);
    EXPECT_TRUE(run_entry(func_80119C80));
    EXPECT_TRUE(calls_to(0x800F0430).empty());
    EXPECT_EQ(w32(fs::kPanelFrame), 5u);

    // Action 72 passes the plain triple; with parameter 0 it starts the
    // white-out once when the screen is about to end.
    calls.clear();
    put_table({Row{.action = 72, .flags = 0x3000, .duration = 100}});
    // With the end at 200, clock 196 is two frames early and must not trigger; 198, one frame
    // before the end, must.
    enter(0, 0, 200, 196);
    // Cleared by hand because the white-out fires only while this word is 0. The second run at
    // clock 198 checks that it does not fire twice.
    w32(fs::kOneShot, 0);
    EXPECT_TRUE(run_entry(func_80119C80));
    EXPECT_TRUE(calls_to(0x800EF588).empty());
    w32(fs::kClock, 198);
    EXPECT_TRUE(run_entry(func_80119C80));
    EXPECT_TRUE(run_entry(func_80119C80));
    ASSERT_EQ(calls_to(0x800EF588).size(), 1u);
    EXPECT_EQ(calls_to(0x800EF588)[0].a0, 12u);
    const auto white = calls_to(0x800F0430);
    // Three runs give four calls: the first run's plain triple comes first, and the white-out's
    // own call follows at index 1.
    ASSERT_EQ(white.size(), 4u);
    EXPECT_EQ(white[0].a0, 32u);
    EXPECT_EQ(white[0].a2, 128u);
    EXPECT_EQ(int32_t(white[1].a0), -255);
    EXPECT_EQ(white[1].a3, 2u);

    // Action 69 fades the bands: 767 -> 751 ... then gone below 512.
    put_table({Row{.action = 69, .duration = 100}});
    enter(0, 0, 200, 0);
    w32(fs::kBandOverlay, 767);
    std::vector<uint32_t> bands;
    // Each run takes off 16, so run i leaves 767 - 16 * (i + 1). Index 14 gives 527; the next
    // value would be 511, below 512, and becomes 0, where it stays.
    for (int i = 0; i < 17; ++i) {
        EXPECT_TRUE(run_entry(func_80119C80));
        bands.push_back(w32(fs::kBandOverlay));
    }
    EXPECT_EQ(bands[0], 751u);
    EXPECT_EQ(bands[14], 527u);
    EXPECT_EQ(bands[15], 0u);
    EXPECT_EQ(bands[16], 0u);

    // Action 10 with parameter 2 starts the view transition after 9 frames.
    calls.clear();
    put_table({Row{.action = 10, .param = 2, .duration = 100, .view = 4}});
    // Clock 18 is frame 9, which is not yet enough; clock 20 is frame 10 and starts the
    // transition.
    enter(0, 0, 200, 18);
    EXPECT_TRUE(run_entry(func_80119C80));
    EXPECT_TRUE(calls_to(0x800F3594).empty());
    w32(fs::kClock, 20);
    EXPECT_TRUE(run_entry(func_80119C80));
    ASSERT_EQ(calls_to(0x800F3594).size(), 1u);
    EXPECT_EQ(calls_to(0x800F3594)[0].a1, 4u);
}

// Calls the panel step directly with a frame number. In set 1, frames 59 and 60 lie on both sides
// of the point where all panels appear and the past-title word is set, while 182 and 214 catch the
// fade-out under way and finished. Set 4 has alpha 30 and y -30 at frame 30.
TEST_F(Sequencer, PanelSetStep) {
    struct Case {
        int32_t set, frame;
        std::vector<int32_t> alpha;
        int32_t y;
        bool past_title;
    };
    const Case cases[] = {
        {1, 59, {255, 0, 0, 0}, 0, false},
        {1, 60, {255, 255, 255, 255}, 0, true},
        {1, 182, {248, 248, 248, 248}, 0, true},
        {1, 214, {0, 0, 0, 0}, 0, true},
        {4, 30, {30, 30, 30, 30}, -30, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "set " << c.set << " frame " << c.frame);
        // A panel set takes 32 bytes: four words, one per panel, then from offset 0x10 four 16-bit
        // thresholds. The frame limit used at the end of this test is at offset 0x1A.
        const uint32_t set = fs::kPanelSets + 32 * uint32_t(c.set);
        for (uint32_t k = 0; k < 4; ++k) {
            w32(set + 4 * k, kData + 16 * k);
            w16(set + 0x10 + 2 * k, uint16_t(k < 2 ? 5 : 0));
        }
        w32(fs::kPanelSet, uint32_t(c.set));
        w32(fs::kPastTitle, 0);
        // With the word at 0, panels 0 and 1 are under their threshold of 5 and get mode 2. Panels
        // 2 and 3 have threshold 0, and 0 is not below 0, so they get mode 1.
        w32(fs::kThresholdWord, 0);
        reset_context();
        arg(0, uint32_t(c.frame));
        EXPECT_TRUE(run(func_80119F14));
        for (uint32_t k = 0; k < 4; ++k) {
            const uint32_t n = fs::kPanelNodes + 236 * k;
            EXPECT_EQ(int16_t(w16(n + 0xE6)), c.alpha[k]) << "panel " << k;
            EXPECT_EQ(int16_t(w16(n + 0xE2)), c.y);
            EXPECT_EQ(w32(n + 0xDC), kData + 16 * k);
            EXPECT_EQ(w16(n + 0xE8) & 3, k < 2 ? 2u : 1u) << "behind while under the threshold";
        }
        EXPECT_EQ(w32(fs::kPastTitle), c.past_title ? 1u : 0u);
    }
    // A frame limit of 10 with the panel frame at 25: the step gets 10.
    put_table({Row{.duration = 100}});
    // Clock 50 is frame 25, matching the panel frame set below, so the 10 read back can only come
    // from the limit.
    enter(0, 0, 200, 50);
    w32(fs::kPanelSet, 5);
    w16(fs::kPanelSets + 32 * 5 + 0x1A, 10);
    w32(fs::kPanelFrame, 25);
    w32(fs::kSetting, fs::kSettings);
    EXPECT_TRUE(run_entry(func_8011A508));
    EXPECT_EQ(w32(fs::kPanelFrame), 10u);
}

TEST_F(Sequencer, MusicVariantIsASignedRemainderOfOneDraw) {
    int draws = 0;
    int32_t drawn = 0;
    // Replaces the draw with a chosen value and counts the calls. Both variables are captured by
    // reference, so the loop can change the next result; r2 is the MIPS register for return
    // values.
    fake(0x80032050, [&](uint8_t*, zarnet_context* c) {
        ++draws;
        c->r2 = guest(uint32_t(drawn));
    });
    // The remainder keeps the sign of the draw: -7 gives -3, 9 gives 1 and -4 gives 0. Masking
    // with 3 would turn -7 into 1.
    for (int32_t r : {-7, 9, -4}) {
        SCOPED_TRACE(r);
        calls.clear();
        draws = 0;
        drawn = r;
        put_table({Row{.duration = 100, .setting = 2}});
        put_setting(2, 0, 0x8000);
        w32(fs::kMusicState, 0);
        // Differs from the requested row 0, so the step enters that row and takes up its setting.
        w32(fs::kEntered, 0xFFFFFFFF);
        w32(fs::kRequested, 0);
        reset_context();
        arg(0, 0);
        EXPECT_TRUE(run(func_8011AB64));
        EXPECT_EQ(draws, 1);
        EXPECT_EQ(int32_t(w32(fs::kMusicVariant)), r % 4);
        // State 1 means requested but not started. The start happens one step later, moves the
        // state to 2 and must reuse the stored variant, not draw again.
        EXPECT_EQ(w32(fs::kMusicState), 1u);
        // The next step starts the requested music with the variant.
        reset_context();
        arg(0, 0);
        EXPECT_TRUE(run(func_8011AB64));
        ASSERT_EQ(calls_to(0x8001D5A4).size(), 1u);
        EXPECT_EQ(int32_t(calls_to(0x8001D5A4)[0].a0), r % 4);
        EXPECT_EQ(w32(fs::kMusicState), 2u);
    }
}

TEST_F(Sequencer, CaptionRowsWriteTheirTexts) {
    constexpr uint32_t kItems = 0x8012B000; // in the section's data
    put_table({Row{.duration = 10}});
    Row caption;
    caption.action = 0x85;
    caption.duration = 100;
    caption.slots[0] = 1;
    // Written separately because caption rows lie beyond the rows that put_table lays down.
    put_row(2, caption);
    // The lists are found through a table of 4-byte pointers indexed by the row's action.
    w32(fs::kCaptionLists + 4 * 0x85, kItems);
    // An item takes 4 bytes: a 16-bit id and two single bytes, the second of which reaches the
    // text call as its third argument. An id of 0 closes the list.
    w16(kItems, 0xF100);
    w8(kItems + 2, 1);
    w8(kItems + 3, 7);
    w16(kItems + 4, 0xF101);
    w8(kItems + 6, 0);
    w8(kItems + 7, 9);
    w16(kItems + 8, 0);
    enter(2, 0, 200, 10);
    EXPECT_TRUE(run_entry(func_8011B4D0));
    EXPECT_EQ(int32_t(w32(fs::kSequencerFade)), -255);
    EXPECT_EQ(w32(fs::kBandOverlay), 767u);
    const auto& texts = spied_calls(0x800E9B68);
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[0].a[0], 0xF100u);
    EXPECT_EQ(texts[0].a[1], 240u);
    EXPECT_EQ(texts[0].a[2], 7u);
    EXPECT_EQ(texts[0].a[3], 0x30u);
    EXPECT_EQ(texts[1].a[3], 0x8030u);
    EXPECT_EQ(texts[1].stack[0], 3074);

    // A list without its 0 id stops where the section's data ends.
    constexpr uint32_t kLast = fs::kDataEnd - 8;
    w32(fs::kCaptionLists + 4 * 0x85, kLast);
    // The guest is big-endian, so the upper half of the word is the id 0xF100 and the two bytes
    // after it are 0.
    w32(kLast, 0xF1000000);
    w32(kLast + 4, 0xF1010000);
    // Drops the texts of the first run, so that the count of 2 belongs to the second list alone.
    spied.clear();
    EXPECT_TRUE(run_entry(func_8011B4D0));
    EXPECT_EQ(spied_calls(0x800E9B68).size(), 2u);
}

} // namespace

// ---- the section's functions ---------------------------------------------------------

GAME_DECL(80119B28);
GAME_DECL(8011A370);
GAME_DECL(8011A794);
GAME_DECL(8011A904);
GAME_DECL(8011A914);
GAME_DECL(8011AD88);
GAME_DECL(8011AFD4);
GAME_DECL(8011B5D0);
GAME_DECL(801194A4);
GAME_DECL(80123ED8);
GAME_DECL(8011CAE4);
GAME_DECL(8011CAE8);
GAME_DECL(8011B880);
GAME_DECL(8011BB50);
GAME_DECL(8011BF6C);

namespace {

// Built on the general game code fixture, since this test only loads sections and looks up
// addresses, without scene state.
class FirstSceneSection : public game_test::GameCodeTest {};

TEST_F(FirstSceneSection, EveryEntryResolvesWhileTheSectionIsResident) {
    const std::pair<uint32_t, TranslatedFunc*> entries[] = {
        {0x80119450, func_80119450}, {0x8011946C, func_8011946C}, {0x80119488, func_80119488},
        {0x8011AD88, func_8011AD88}, {0x8011B1F8, func_8011B1F8}, {0x8011AFD4, func_8011AFD4},
        {0x8011AFF8, func_8011AFF8}, {0x8011B5D0, func_8011B5D0}, {0x8011AB64, func_8011AB64},
        {0x8011A794, func_8011A794}, {0x8011A904, func_8011A904}, {0x8011A914, func_8011A914},
        {0x8011A098, func_8011A098}, {0x80119C80, func_80119C80}, {0x80119B28, func_80119B28},
        {0x80119F14, func_80119F14}, {0x8011A508, func_8011A508}, {0x8011A370, func_8011A370},
        {0x8011B4D0, func_8011B4D0}, {0x8011A5AC, func_8011A5AC}, {0x801197A8, func_801197A8},
        {0x801194A4, func_801194A4}, {0x80123ED8, func_80123ED8}, {0x80123FA4, func_80123FA4},
        {0x8011CE98, func_8011CE98}, {0x8011CC24, func_8011CC24}, {0x8011C8AC, func_8011C8AC},
        {0x8011CA58, func_8011CA58}, {0x8011CAE4, func_8011CAE4}, {0x8011CAE8, func_8011CAE8},
        {0x8011D080, func_8011D080}, {0x8011C3DC, func_8011C3DC}, {0x8011B880, func_8011B880},
        {0x8011BB50, func_8011BB50}, {0x8011BF6C, func_8011BF6C}, {0x8011B78C, func_8011B78C},
    };
    // Lookups depend on which section is resident, so it must be loaded before the loop.
    load_section(game_code::Section::ovl_b);
    for (const auto& [vram, func] : entries) {
        // Guest addresses are looked up as signed 32-bit values, so those from 0x80000000 upwards
        // become negative.
        EXPECT_EQ(zarnet::overlays::find_function(int32_t(vram)), func) << std::hex << vram;
    }
    // The pre-match overlay at the same base replaces them.
    load_section(game_code::Section::ovl_c);
    // Only inequality is checked: the other overlay may have a function of its own at this address
    // or none at all.
    EXPECT_NE(zarnet::overlays::find_function(int32_t(0x8011BB50)), &func_8011BB50);
    EXPECT_NE(zarnet::overlays::find_function(int32_t(0x80119450)), &func_80119450);
}

} // namespace
