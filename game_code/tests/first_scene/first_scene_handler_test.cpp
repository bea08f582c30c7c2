// The figure record handler of the first front-end scene: the figure mode
// cases, the load and the motion start, the inner entries entered from a
// built frame, the start places, the record refresh and the code block the
// handler runs last.
#include "first_scene_fixture.hpp"

// 80123674 is the whole handler. 80123778, 801239D8 and 80123A60 enter it part-way and rely on the
// stack frame and saved registers that built_frame() lays out. The remaining three are entered
// without such a frame.
GAME_DECL(80123674);
GAME_DECL(801239D8);
GAME_DECL(80123A60);
GAME_DECL(80123778);
GAME_DECL(80123C10);
GAME_DECL(80123E80);
GAME_DECL(8011E424);

namespace {

using namespace first_scene_test;
namespace fs = game_code::first_scene;

// The position fields are floats, the heading, state and started fields are words, and kByte is a
// single byte. The other fields the tests touch are halfwords, so reading one with w32 would mix
// in its neighbour.
enum : uint32_t {
    kBits = 0x252, kX = 0x254, kY = 0x258, kZ = 0x25C, kHeading = 0x260, kEntry = 0x264, kLoaded = 0x266,
    kWanted = 0x268, kFlags = 0x26A, kVariant = 0x26C, kDisplay = 0x26E, kByte = 0x2E4, kValue = 0x2EE,
    kKind = 0x2F0, kAsset = 0x2F2, kFrame = 0x2F4, kRequested = 0x2F6, kLength = 0x2F8, kLoading = 0x2FA,
    kWantedKind = 0x2FC, kMode = 0x2FE, kPrevious = 0x300, kState = 0x304, kStarted = 0x308,
};

constexpr uint32_t kFarWorkArea = 0x80390000;

// Every figure starts with model 7 loaded and its motion running, so a plain handle() call
// exercises the choice of motion without a load. Tests that need a fresh start set the state to
// 128 or the loaded model to 0xFFFF first.
class FigureHandler : public FirstSceneTest {
protected:
    uint32_t record(uint32_t k) const { return kRecords + 788 * k; }
    int16_t wanted_kind(uint32_t k = 0) const { return int16_t(w16(record(k) + kWantedKind)); }
    int32_t word(uint32_t base, uint32_t k = 0) const { return int32_t(w32(base + 4 * k)); }

    void SetUp() override {
        FirstSceneTest::SetUp();
        for (uint32_t k = 0; k < 4; ++k) {
            w16(record(k) + kLoaded, 7); // loaded, motion state running
            w32(record(k) + kState, 4);
            w32(fs::kModelWords + 4 * k, 0xFFFFFFFF); // no placement
        }
        w32(fs::kFarWork, kFarWorkArea);
        // The handler calls this routine last. It is replaced here so that no code block is
        // needed; BlockLoader tests the real one.
        fake(0x8011E424);
        fake(0x8001C37C);
        // Keeps the return address along with the call, since both the handler and the start
        // places reach this routine. The tests use it to tell which call site was taken and that
        // ra held the expected address.
        fake(0x800FCCAC, [this](uint8_t*, zarnet_context* c) { ra_at_slots.push_back(U32(c->r31)); });
    }
    std::vector<uint32_t> ra_at_slots;

    // Figure n's handler with model m and display flags d; checks that sp
    // and the callee-saved registers come back.
    void handle(uint32_t n, uint32_t m = 7, uint32_t d = 0x18) {
        reset_context();
        // Each of s0 to s7 gets its own value, so a register restored from the wrong stack word is
        // noticed as well as one not restored at all.
        for (int r = 16; r <= 23; ++r) reg(r, 0x5A000000u + uint32_t(r));
        arg(0, n);
        arg(1, m);
        arg(2, d);
        // A failed ASSERT leaves only this helper; the calling test goes on with its own checks.
        ASSERT_TRUE(run(func_80123674));
        EXPECT_EQ(reg(29), kStackTop);
        for (int r = 16; r <= 23; ++r) EXPECT_EQ(reg(r), 0x5A000000u + uint32_t(r)) << "s" << r - 16;
        EXPECT_EQ(reg(31), kReturnAddress);
    }
    // A motion counts as ended when its frame has reached its length: 30 of 30 for ended, 12 of 30
    // for still running.
    void ended(uint32_t k, bool yes) {
        w16(record(k) + kLength, 30);
        w16(record(k) + kFrame, yes ? 30 : 12);
    }
    // The handler's registers and frame as its start builds them, for the
    // inner entries.
    void built_frame(uint32_t n, uint32_t m, uint32_t d, uint32_t s0) {
        reset_context();
        // The frame is 0x30 bytes, with ra at 0x28 and s0 to s4 from 0x14 up. An inner entry
        // returns through these words, so afterwards s0 must be 0x5A000010 and s4 0x5A000014.
        push_frame(0x30);
        frame_word(0x28, kReturnAddress);
        for (int i = 0; i < 5; ++i) frame_word(0x14 + 4 * i, 0x5A000010u + uint32_t(i));
        // The live registers differ from the saved ones: s0 is the caller's choice, s1 the display
        // flags, s2 the record address, s3 the figure number and s4 the model.
        reg(16, s0);
        reg(17, d);
        reg(18, record(n));
        reg(19, n);
        reg(20, m);
    }
};

struct WordCase {
    int32_t word;
    bool ended;
    int16_t kind;       // wanted motion kind afterwards
    int32_t word_after;
    int snaps;          // calls of the snap to the walking position
};

// The mode is stored negated, as -13. Word -1 starts motion 226 and becomes -2; when that motion
// ends, the word becomes -3 with kind -9 and one snap. 0 and -3 give kind -5, and a positive word
// such as 9984 is itself the kind.
TEST_F(FigureHandler, ModeThirteenSequencesTheMotionWord) {
    const WordCase cases[] = {
        {-1, false, 226, -2, 0}, {-2, false, 226, -2, 0}, {-2, true, -9, -3, 1},
        {0, true, -5, 0, 0},     {-3, false, -5, -3, 0},  {9984, false, 9984, 9984, 0},
    };
    w32(fs::kFigureMode, uint32_t(-13));
    for (const auto& c : cases) {
        calls.clear();
        w16(record(1) + kWantedKind, 226);
        w16(record(1) + kMode, 0);
        ended(1, c.ended);
        w32(fs::kMotionWords + 4, uint32_t(c.word));
        handle(1);
        EXPECT_EQ(wanted_kind(1), c.kind) << c.word;
        EXPECT_EQ(int16_t(w16(record(1) + kKind)), c.kind) << c.word; // the motion change
        EXPECT_EQ(word(fs::kMotionWords, 1), c.word_after) << c.word;
        EXPECT_EQ(calls_to(0x800FC72C).size(), size_t(c.snaps)) << c.word;
        // The frame that snaps leaves the mode field at 0, while the other cases set it to 2.
        EXPECT_EQ(w16(record(1) + kMode), c.snaps ? 0 : 2) << c.word;
    }
}

struct PhaseCase {
    int32_t phase;
    bool ended;
    uint16_t bits;
    int16_t kind;
    int32_t phase_after;
};

// Phase 4 starts motion 226 and moves to 5. When phase 5 ends, the record's bits decide: 0 gives
// kind 225 and phase 7, 1 gives kind -8 and phase 6. Phase 6 ends with kind -9 and phase 7.
TEST_F(FigureHandler, ModeElevenRunsTheEntrancePhases) {
    const PhaseCase cases[] = {
        {4, false, 0, 226, 5}, {5, false, 0, 100, 5}, {5, true, 0, 225, 7}, {5, true, 1, -8, 6},
        {6, false, 0, 100, 6}, {6, true, 0, -9, 7},   {-10, false, 0, -5, -10}, {0, false, 0, 225, 0},
    };
    w32(fs::kFigureMode, uint32_t(-11));
    for (const auto& c : cases) {
        // 100 is a marker that no phase chooses, so finding it afterwards means the handler left
        // the wanted kind alone.
        w16(record(0) + kWantedKind, 100);
        w16(record(0) + kBits, c.bits);
        ended(0, c.ended);
        w32(fs::kEntrancePhases, uint32_t(c.phase));
        handle(0);
        EXPECT_EQ(wanted_kind(), c.kind) << c.phase;
        EXPECT_EQ(word(fs::kEntrancePhases), c.phase_after) << c.phase;
    }
}

// A figure whose phase equals the awaited one gets its own kind, 8031 for figure 1 and 8032 for
// figure 2.
TEST_F(FigureHandler, ModeFourWaitsForTheNamedPhase) {
    w32(fs::kFigureMode, uint32_t(-4));
    w32(fs::kAwaitedPhase, 3);
    for (uint32_t n : {1u, 2u}) {
        w32(fs::kEntrancePhases + 4 * n, 3);
        w16(record(n) + kWantedKind, 100);
        handle(n);
    }
    EXPECT_EQ(wanted_kind(1), 8031);
    EXPECT_EQ(wanted_kind(2), 8032);
    EXPECT_EQ(w32(record(1) + kState), 0u); // modes -4 and -3 keep state 0

    // Figure 1 is still in phase 3 while 8 is awaited, so its kind stays at the marker 100. Phase
    // 7 then gives -5 although it is not the awaited one either.
    w32(fs::kAwaitedPhase, 8);
    w16(record(1) + kWantedKind, 100);
    handle(1);
    EXPECT_EQ(wanted_kind(1), 100);
    w32(fs::kEntrancePhases + 4, 7);
    handle(1);
    EXPECT_EQ(wanted_kind(1), -5);
}

TEST_F(FigureHandler, ModeFourPhaseSixHandsTheRegistersToTheFarRoutine) {
    uint32_t s0 = 0, s3 = 0;
    // The far routine is found relative to the pointer in kFarWork, 0x33C0 bytes below it. It
    // receives the address of the figure's phase word in s0 and the figure number in s3.
    fake(kFarWorkArea - 0x33C0, [&](uint8_t*, zarnet_context* c) {
        s0 = U32(c->r16);
        s3 = U32(c->r19);
        // 801239D8 takes the motion kind from v0 and finishes the handler, including the return of
        // the stack frame that handle() checks.
        c->r2 = zarnet_sext32(8039);
        func_801239D8(rdram, c); // back into the handler, as the far code does
    });
    w32(fs::kFigureMode, uint32_t(-4));
    w32(fs::kEntrancePhases + 4, 6);
    handle(1);
    EXPECT_EQ(s3, 1u);
    EXPECT_EQ(s0, fs::kEntrancePhases + 4);
    EXPECT_EQ(wanted_kind(1), 8039);
}

TEST_F(FigureHandler, TheFirstLoadedFrameStartsTheMotion) {
    w32(fs::kFigureMode, uint32_t(-5));
    w32(fs::kMotionWords + 4, 9984);
    w16(record(1) + kLoaded, 0xFFFF);
    // 0x0350 has 3 from bit 8 up and 10 in bits 3 to 7. The calls checked below expect one less of
    // each: 2 for the slots and 9 for the motion state.
    w16(record(1) + kFlags, 0x0350); // value 3 for the slots, motion state 9
    int updates = 0;
    record_update = [&](uint32_t k) {
        EXPECT_EQ(k, 1u);
        ++updates;
        // The record loads over three updates.
        const uint16_t left = w16(record(1) + kLoading);
        // The first update sets the count to 2, the second lowers it to 1 and the third to 0,
        // which marks model 7 as loaded. The handler therefore has to call the update three times
        // within one frame.
        if (left == 0 && updates == 1) w16(record(1) + kLoading, 2);
        else if (left > 0) w16(record(1) + kLoading, uint16_t(left - 1));
        if (w16(record(1) + kLoading) == 0) w16(record(1) + kLoaded, 7);
    };
    // A negative model leaves the record idle.
    handle(1, 0xFFFFFFFF);
    EXPECT_EQ(w32(record(1) + kState), 128u);
    EXPECT_TRUE(calls_to(0x80021D94).empty());

    // The script begins its load when the count of updates is 1, so the count has to restart
    // before the run that should load.
    updates = 0;
    calls.clear();
    handle(1, 7, 0x1A);
    EXPECT_EQ(updates, 3);
    EXPECT_EQ(w16(record(1) + kWanted), 7);
    EXPECT_EQ(w16(record(1) + kDisplay), 0x1A);
    EXPECT_EQ(int16_t(w16(record(1) + kKind)), 9984);
    EXPECT_EQ(w16(record(1) + kAsset), motion_asset);
    EXPECT_EQ(w16(record(1) + kLength), motion_length);
    EXPECT_EQ(w32(record(1) + kStarted), 1u);
    EXPECT_EQ(w32(record(1) + kState), 4u);
    ASSERT_EQ(calls_to(0x8001C37C).size(), 1u);
    EXPECT_EQ(calls_to(0x8001C37C)[0].a1, 0x80118F90u + 64);
    ASSERT_EQ(calls_to(0x800FCCAC).size(), 1u);
    EXPECT_EQ(calls_to(0x800FCCAC)[0].a1, 2u);
    EXPECT_EQ(ra_at_slots, std::vector<uint32_t>{0x80123B00});
    ASSERT_EQ(calls_to(0x800123FC).size(), 1u);
    EXPECT_EQ(calls_to(0x800123FC)[0].a1, motion_asset);
    ASSERT_EQ(calls_to(0x80021D94).size(), 1u);
    EXPECT_EQ(calls_to(0x80021D94)[0].a2, 9u);
    EXPECT_EQ(calls_to(0x8011E424).size(), 1u); // the handler's last call

    // Later frames only set the motion state.
    calls.clear();
    handle(1, 7, 0x1A);
    EXPECT_TRUE(calls_to(0x800FCCAC).empty());
    EXPECT_EQ(calls_to(0x80021D94).size(), 1u);
}

TEST_F(FigureHandler, PairedFiguresStartAtTheFirstFiguresFrame) {
    w32(fs::kFigureMode, uint32_t(-12));
    w16(record(0) + kFrame, 17);
    // State 128 makes figure 1 a new start, which is when it takes over figure 0's frame, 17, in
    // place of its own.
    w32(record(1) + kState, 128);
    // Here bits 3 to 7 are all set, and the motion state comes from a table instead: the record's
    // byte at 0x2E7 is 2, and entry 2 of the table holds 5.
    w16(record(1) + kFlags, 0x0F8);
    w8(record(1) + 0x2E7, 2);
    w8(0x80108FD0 + 2, 5);
    handle(1);
    EXPECT_EQ(w16(record(1) + kFrame), 17);
    EXPECT_EQ(w16(record(1) + kRequested), 17);
    EXPECT_EQ(calls_to(0x80021D94).at(0).a2, 5u); // state from the byte table
}

TEST_F(FigureHandler, ARecordThatNeverLoadsDoesNotHoldTheFrame) {
    w32(fs::kFigureMode, uint32_t(-5));
    // The count stays at 1 because this update never lowers it. The handler must stop after 4096
    // updates, report the record on stderr and return normally.
    w16(record(0) + kLoading, 1);
    int updates = 0;
    record_update = [&](uint32_t) { ++updates; };
    handle(0);
    EXPECT_EQ(updates, 4096);
    EXPECT_NE(run_stderr().find("still loading"), std::string::npos);
}

// Each inner entry, entered from the frame the handler builds, leaves the
// record and the registers as the whole handler does.
TEST_F(FigureHandler, InnerEntriesFromABuiltFrameEqualTheWholeRun) {
    // The whole handler runs first to give the reference: in mode -9 figure 2 takes its kind from
    // its motion word, 8040.
    w32(fs::kFigureMode, uint32_t(-9));
    w32(fs::kMotionWords + 8, 8040);
    handle(2);
    const int16_t whole = wanted_kind(2);
    const uint16_t mode = w16(record(2) + kMode);

    // Both results are cleared, since values left by the whole run would let an entry that does
    // nothing pass.
    w16(record(2) + kWantedKind, 0);
    w16(record(2) + kMode, 0);
    built_frame(2, 7, 0x18, 0);
    ASSERT_TRUE(run(func_80123A60));
    EXPECT_EQ(wanted_kind(2), whole);
    EXPECT_EQ(w16(record(2) + kMode), mode);
    EXPECT_EQ(reg(29), kStackTop);
    EXPECT_EQ(reg(16), 0x5A000010u);
    EXPECT_EQ(reg(20), 0x5A000014u);

    built_frame(2, 7, 0x18, 0);
    // This entry lies after the choice of the kind, so the test supplies the kind in v0 itself.
    reg(2, 8040);
    w16(record(2) + kWantedKind, 0);
    ASSERT_TRUE(run(func_801239D8));
    EXPECT_EQ(wanted_kind(2), whole);
    EXPECT_EQ(reg(29), kStackTop);
}

TEST_F(FigureHandler, TheChosenMotionEndsWithTheWalkingPositionAndTheNextPhase) {
    // 80123778 takes the chosen kind in v0 and the address of the phase word in s0. Kind 226 is
    // already playing and has ended, so the figure snaps to its walking position, gets kind -9,
    // and its phase goes from 6 to 7.
    w32(fs::kFigureMode, uint32_t(-4));
    w32(fs::kEntrancePhases, 6);
    w16(record(0) + kWantedKind, 226);
    ended(0, true);
    built_frame(0, 7, 0x18, fs::kEntrancePhases);
    reg(2, 226);
    ASSERT_TRUE(run(func_80123778));
    EXPECT_EQ(wanted_kind(), -9);
    EXPECT_EQ(word(fs::kEntrancePhases), 7);
    EXPECT_EQ(calls_to(0x800FC72C).size(), 1u);

    built_frame(0, 7, 0x18, fs::kEntrancePhases);
    // Kind 12899 is kept as the wanted motion and has a side effect: the word at 0x8009C198 is
    // copied to 0x80047B50 and the halfword at 0x80047B4E becomes 1.
    reg(2, 12899);
    w32(0x8009C198, 0x1234);
    ASSERT_TRUE(run(func_80123778));
    EXPECT_EQ(wanted_kind(), 12899);
    EXPECT_EQ(w32(0x80047B50), 0x1234u);
    EXPECT_EQ(w16(0x80047B4E), 1);
    EXPECT_EQ(reg(29), kStackTop);
}

TEST_F(FigureHandler, StartPlacesPlaceTheRemainingFigures) {
    // Each place is x, z and heading, in entries 8 bytes apart. 299 and 300 lie on either side of
    // a limit: the figure at (299, -299) is set at height 90, the one at x = 300 at height 0.
    const int16_t places[][3] = {{0, 0, 0}, {299, -299, 0x400}, {300, 0, 0x800}};
    for (uint32_t m = 0; m < 3; ++m)
        for (uint32_t i = 0; i < 3; ++i) w16(fs::kPlaceTable + 8 * m + 2 * i, uint16_t(places[m][i]));
    w32(fs::kPlacedModels + 8, 5);
    w32(fs::kPlacedModels + 12, 6);
    w32(fs::kStartPlaces + 8, 1);
    w32(fs::kStartPlaces + 12, 2);
    w32(fs::kMotionWords + 8, 0x12340019);
    // Figure 2 is idle and so gets a full start, while figure 3 keeps state 4 from SetUp and is
    // only placed. The 77 in figure 1 is a marker that must survive a call starting at figure 2.
    w32(record(2) + kState, 128);
    w32(record(1) + kState, 77);

    // The argument is the first figure to place. The last one is 3, so 4 leaves nothing to do.
    call(func_80123C10, {4});
    EXPECT_TRUE(calls_to(0x800FCE68).empty());

    call(func_80123C10, {2});
    EXPECT_EQ(reg(29), kStackTop);
    EXPECT_EQ(w32(record(1) + kState), 77u); // figure 1 untouched
    EXPECT_EQ(w16(record(2) + kWanted), 5);
    EXPECT_EQ(int16_t(w16(record(2) + kKind)), -5);
    EXPECT_EQ(w16(record(2) + kDisplay), 0x19);
    EXPECT_EQ(f32(record(2) + kX), 299.0f);
    EXPECT_EQ(f32(record(2) + kZ), -299.0f);
    EXPECT_EQ(f32(record(2) + kY), 90.0f);
    EXPECT_EQ(w32(record(2) + kHeading), 0x400u);
    EXPECT_EQ(f32(record(3) + kY), 0.0f);
    EXPECT_EQ(w32(record(3) + kHeading), 0x800u);
    EXPECT_EQ(w32(record(2) + kStarted), 1u);
    EXPECT_EQ(w32(record(2) + kState), 4u);
    EXPECT_EQ(w32(record(3) + kState), 4u);
    EXPECT_EQ(ra_at_slots, std::vector<uint32_t>{0x80123E24}); // only figure 2 was new

    // A placed model of -1 means no figure, and the record goes back to the idle state 128.
    w32(fs::kPlacedModels + 12, 0xFFFFFFFF);
    call(func_80123C10, {3});
    EXPECT_EQ(w32(record(3) + kState), 128u);
}

TEST_F(FigureHandler, RefreshTakesTheEntryValues) {
    // The result shows both arguments and their order: entry 12 and variant 3 give 1203, where
    // swapped arguments would give 312.
    fake(0x8000ACB4, [](uint8_t*, zarnet_context* c) { c->r2 = zarnet_sext32(U32(c->r4) * 100 + U32(c->r5)); });
    fake(0x800FDC04);
    fake(0x80009D50, [](uint8_t*, zarnet_context* c) { c->r2 = zarnet_sext32(U32(c->r4) + 1000); });
    w16(record(1) + kEntry, 12);
    w16(record(1) + kVariant, 3);
    w8(record(1) + kByte, 9);
    w16(record(1) + kFlags, 4);
    call(func_80123E80, {record(1)});
    EXPECT_EQ(calls_to(0x800FDC04).at(0).a0, 1203u);
    EXPECT_EQ(calls_to(0x800FDC04).at(0).a1, record(1) + 0x2AE);
    EXPECT_EQ(w16(record(1) + kValue), 1012);
    // With bit 4 set in the record's flags the refresh keeps the byte at 9; once the flags are 0
    // the same call clears it.
    EXPECT_EQ(w8(record(1) + kByte), 9);
    w16(record(1) + kFlags, 0);
    call(func_80123E80, {record(1)});
    EXPECT_EQ(w8(record(1) + kByte), 0);
}

TEST_F(FigureHandler, SavedRecordPagesHoldOrStepTheFigures) {
    struct Held {
        uint32_t a0, t1, v1, v0;
    };
    std::vector<Held> held;
    // The main segment's stub: frame 30 lies within the motion.
    fake(0x80014FC8, [&](uint8_t*, zarnet_context* c) {
        // The registers are copied before v0 is overwritten with the kind, because v0 is also one
        // of the values the handler passes in.
        held.push_back({U32(c->r4), U32(c->r9), U32(c->r3), U32(c->r2)});
        c->r2 = zarnet_sext32(12615);
        func_801239D8(rdram, c);
    });
    w32(fs::kFigureMode, uint32_t(-3));
    w32(0x801157F8, 47);
    w32(0x8012C458, 1); // current slot
    w32(fs::kMotionWords, 8049);
    w32(fs::kMotionWords + 4, 226);
    struct Case {
        uint32_t n, heading;
        int32_t length, view, clock;
        int16_t kind;
        float z;
        size_t held;
    };
    const Case cases[] = {
        {0, 0x100, 500, 1, 0, 8049, 0.0f, 0},    // turned: the motion word
        {0, 0, 500, 1, 0, 12615, 0.0f, 1},       // held at a frame of the record's motion
        {0, 0, 2000, 2, 0, 12615, 0.0f, 1},      // view step 2 holds on long pages too
        {0, 0, 500, 0, 0, 12584, 0.0f, 0},       // figure 0 plays the record's motion
        {1, 0, 500, 0, 0, 226, 0.0f, 0},         // the others their motion word
        {0, 0, 2000, 1, 1900, 8032, 20.0f, 0},   // near the end of a long page: steps forward
        {0, 0, 2000, 1, 1880, 8049, 0.0f, 0},
    };
    // The records are shared by all cases, so z returns to 0 each time and a result of 20 is the
    // step of a single call. On a page of length 2000 that step is taken at clock 1900 but not at
    // 1880.
    for (const auto& c : cases) {
        held.clear();
        w32(record(c.n) + kHeading, c.heading);
        f32(record(c.n) + kZ, 0.0f);
        w32(0x801190D8, uint32_t(c.length));
        w32(0x8012C460, uint32_t(c.view));
        w32(0x8012C448, uint32_t(c.clock));
        handle(c.n);
        EXPECT_EQ(wanted_kind(c.n), c.kind) << c.length << " " << c.view << " " << c.clock;
        EXPECT_EQ(f32(record(c.n) + kZ), c.z) << c.clock;
        EXPECT_EQ(w16(record(c.n) + kMode), 2);
        ASSERT_EQ(held.size(), c.held);
        if (c.held) {
            EXPECT_EQ(held[0].a0, 20u);
            // The division is in whole numbers: 47 * 9 is 423, and 423 / 20 gives 21.
            EXPECT_EQ(held[0].t1, 47u * 9 / 20);
            EXPECT_EQ(held[0].v1, 1u);
            EXPECT_EQ(held[0].v0, 12629u);
        }
    }
}

// The read routine is replaced by a recorder that copies nothing, so a function placed at the heap
// block's address stands for the code that would have been loaded there.
class BlockLoader : public FirstSceneTest {
protected:
    int block_calls = 0;
    uint32_t block_a0 = 0;
    void SetUp() override {
        FirstSceneTest::SetUp();
        w16(0x80003CDA, 0x0134);
        w16(0x80003CDE, 0xB914);
        fake(0x80000660);
        fake(0x80030300);
        fake(kHeapBlock, [this](uint8_t*, zarnet_context* c) {
            ++block_calls;
            block_a0 = U32(c->r4);
            c->r2 = zarnet_sext32(0xDEAD);
        });
    }
};

TEST_F(BlockLoader, ReadsTheBlockOnceAndCallsItEveryTime) {
    reset_context();
    // The block returns 0xDEAD in v0, but the loader has to give back the v0 it was entered with,
    // 0x77.
    reg(2, 0x77);
    ASSERT_TRUE(run(func_8011E424));
    EXPECT_EQ(v0(), 0x77u);
    EXPECT_EQ(reg(29), kStackTop);
    ASSERT_EQ(calls_to(0x80000660).size(), 1u);
    EXPECT_EQ(calls_to(0x80000660)[0].a0, 0x02F1A9D4u);
    EXPECT_EQ(calls_to(0x80000660)[0].a1, kHeapBlock);
    EXPECT_EQ(calls_to(0x80000660)[0].a2, 4352u);
    EXPECT_EQ(calls_to(0x80000898).at(0).a0, 8448u);
    EXPECT_EQ(w32(0x8002C608), kHeapBlock);
    // 4352 bytes are read into an allocation of 8448. Offset 0x1400, or 5120, lies past the bytes
    // read but inside the allocation, and has to be zero.
    EXPECT_EQ(w32(kHeapBlock + 0x1400), 0u);
    EXPECT_EQ(block_calls, 1);
    EXPECT_EQ(block_a0, kHeapBlock);

    // The address kept at 0x8002C608 serves the second call, so the counts of reads and
    // allocations stay at 1 while the block runs again.
    reset_context();
    ASSERT_TRUE(run(func_8011E424));
    EXPECT_EQ(calls_to(0x80000660).size(), 1u);
    EXPECT_EQ(calls_to(0x80000898).size(), 1u);
    EXPECT_EQ(block_calls, 2);
}

TEST_F(BlockLoader, AFailedAllocationCallsNothing) {
    // The allocator now answers 0. The loader must neither read to that address nor call it, and
    // the kept address stays 0.
    allocation_fails = true;
    reset_context();
    ASSERT_TRUE(run(func_8011E424));
    EXPECT_TRUE(calls_to(0x80000660).empty());
    EXPECT_EQ(block_calls, 0);
    EXPECT_EQ(w32(0x8002C608), 0u);
}

} // namespace
