// The pre-match scene's figure record handler: motion kinds by figure
// mode, the chosen figure's random motions, the stands and the inputs that
// move the view distance.
#include "first_scene/first_scene_fixture.hpp"
#include "float_math_constants.hpp"
#include "game_code/ovl_c_frames.hpp"

// Drives the figure handler func_8012C458 on hand-filled records in guest memory and reads the
// results back from the same records and from a few global words. The fixture supplies records
// that count as loaded and a random routine with a fixed answer. A test then sets the figure mode
// and its own fields before calling the handler, often several times, because positions, counters
// and frames carry over from one call to the next. The last test instead runs a second-half
// routine from a stack frame built by hand and compares it with the whole routine.
GAME_DECL(8012C458);
GAME_DECL(8012BA7C);
GAME_DECL(8012BC00);

namespace {

using namespace first_scene_test;
namespace fs = game_code::first_scene;

enum : uint32_t {
    kBits = 0x252, kX = 0x254, kY = 0x258, kZ = 0x25C, kHeading = 0x260, kLoaded = 0x266, kStateIndex = 0x2E7,
    kKind = 0x2F0, kFrame = 0x2F4, kLength = 0x2F8, kLoading = 0x2FA, kWantedKind = 0x2FC, kMode = 0x2FE,
    kState = 0x304,
};
constexpr uint32_t kChosen = 0x801181B8, kDistance = 0x80118AB0, kPreviousMode = 0x80108FFC;

class PrematchFigures : public FirstSceneTest {
protected:
    // Counts calls of the faked random routine, so a test can tell a motion that was drawn from
    // one that was merely kept.
    int draws = 0;
    int32_t drawn = 6;
    uint32_t record(uint32_t k) const { return kRecords + 788 * k; }
    int16_t wanted_kind(uint32_t k = 0) const { return int16_t(w16(record(k) + kWantedKind)); }

    void SetUp() override {
        FirstSceneTest::SetUp();
        seed_float_math_constants(rdram);
        fake(0x8001C37C);
        fake(0x800FCCAC);
        fake(0x80032050, [this](uint8_t*, zarnet_context* c) {
            ++draws;
            c->r2 = zarnet_sext32(uint32_t(drawn));
        });
        // A record holding model 7 matches the default model argument of handle(). The model words
        // start at -1, which is no model, so a test that needs a figure to be placed has to set
        // its word first.
        for (uint32_t k = 0; k < 4; ++k) {
            w16(record(k) + kLoaded, 7);
            w32(record(k) + kState, 4);
            w32(fs::kModelWords + 4 * k, 0xFFFFFFFF);
        }
        f64(0x80175010, 1.0);
    }
    void handle(uint32_t k, uint32_t model = 7) {
        // The stack check after the call catches a path through the handler that leaves its frame
        // open, whatever else the test looks at.
        call(func_8012C458, {k, model, 0x18});
        EXPECT_EQ(reg(29), kStackTop);
    }
    void set_mode(int32_t w) {
        // Current and previous mode are written together, so the handler meets a mode that is
        // already running and not a change of mode.
        w32(fs::kFigureMode, uint32_t(w));
        w32(kPreviousMode, uint32_t(w));
    }
};

TEST_F(PrematchFigures, LineUpModesPickTheStandingMotion) {
    w8(0x80108FD0 + 2, 5);
    w8(0x80108FD0 + 3, 0xFF);
    w8(0x80108FD0 + 4, 3);
    struct Case {
        int32_t mode;
        int8_t index;
        int16_t kind;
    };
    // In mode -20 the byte at 0x80108FD0 + index picks the motion: 5 gives 7780, 3 gives 7785 and
    // the empty value 0xFF gives 7791. Modes -16 and -14 give 7791 even though index 2 still holds
    // 5.
    for (const Case& c : {Case{-20, 2, 7780}, Case{-20, 3, 7791}, Case{-20, 4, 7785}, Case{-16, 2, 7791},
                          Case{-14, 2, 7791}}) {
        set_mode(c.mode);
        w8(record(1) + kStateIndex, uint8_t(c.index));
        w32(fs::kEntrancePhases + 4, 5);
        w32(0x801193D8, 0x35);
        w16(record(1) + kMode, 2);
        handle(1);
        EXPECT_EQ(wanted_kind(1), c.kind) << c.mode << " " << int(c.index);
        EXPECT_EQ(int16_t(w16(record(1) + kKind)), c.kind);
        EXPECT_EQ(w32(fs::kEntrancePhases + 4), 0u);
        EXPECT_EQ(w32(0x801193D8), 0u);
        EXPECT_EQ(w16(record(1) + kMode), 0);
    }
}

TEST_F(PrematchFigures, TheChosenFiguresEighthMotionEndDrawsOnceAndTheNinthResets) {
    set_mode(-2);
    w32(kChosen, 1);
    w16(record(1) + kWantedKind, 226);
    w16(record(1) + kKind, 226);
    std::vector<int16_t> kinds;
    for (int i = 0; i < 9; ++i) {
        // Frame equal to length means the motion has just ended, so each round counts one end.
        // Both are rewritten because the handler may have started another motion in the round
        // before.
        w16(record(1) + kLength, 30);
        w16(record(1) + kFrame, 30);
        handle(1);
        kinds.push_back(wanted_kind(1));
    }
    EXPECT_EQ(draws, 1);
    EXPECT_EQ(kinds, (std::vector<int16_t>{-1, -1, -1, -1, -1, -1, -1, 229, -1}));
    EXPECT_EQ(w32(fs::kEntrancePhases + 4), 0u);
    EXPECT_EQ(calls_to(0x800FC72C).size(), 2u); // back to its walking position

    // Remainders of negative draws keep motion 226; the others are -1, and a
    // set flag bit after motion 226 takes -8.
    drawn = -7;
    // Seven ends already counted make the next call the eighth, the one that draws, without
    // running the first seven again.
    w32(fs::kEntrancePhases + 4, 7);
    w16(record(1) + kFrame, 30);
    w16(record(1) + kLength, 30);
    handle(1);
    EXPECT_EQ(wanted_kind(1), 226);
    w16(record(1) + kBits, 1);
    w16(record(1) + kFrame, 40);
    handle(1);
    EXPECT_EQ(wanted_kind(1), -8);
    handle(2);
    EXPECT_EQ(wanted_kind(2), -1);
}

TEST_F(PrematchFigures, TwoFigureStandFollowsTheViewDistance) {
    set_mode(-14);
    w32(kChosen, 9);
    w32(kDistance, 128);
    for (uint32_t k = 0; k < 2; ++k) {
        w32(fs::kModelWords + 4 * k, 3);
        // The update hook below writes the 1 back each time. Otherwise the load could finish and
        // the figure might walk to its place instead of being put there.
        w16(record(k) + kLoading, 1); // still loading: stands at the target at once
    }
    record_update = [this](uint32_t k) { w16(record(k) + kLoading, 1); };
    handle(1);
    handle(0);
    EXPECT_EQ(f32(record(1) + kX), -35.0f);
    EXPECT_EQ(f32(record(1) + kY), 73.0f);
    EXPECT_EQ(f32(record(1) + kZ), -200.0f);
    EXPECT_EQ(f32(record(0) + kX), 35.0f);
}

TEST_F(PrematchFigures, DistanceInputBeyondFourMovesTheViewWithinItsRange) {
    set_mode(-14);
    w32(kChosen, 0);
    w32(fs::kModelWords, 3);
    struct Case {
        int8_t input;
        uint32_t before, after;
    };
    // The new distance is the old one minus the input, held to 0 to 128. 100 - 5 is 95, 100 + 100
    // stops at 128 and 100 - 120 stops at 0. Inputs of 4 either way are ignored.
    for (const Case& c : {Case{4, 100, 100}, Case{-4, 100, 100}, Case{5, 100, 95}, Case{-100, 100, 128},
                          Case{120, 100, 0}}) {
        w32(kDistance, c.before);
        w8(0x8011928B, uint8_t(c.input));
        handle(0);
        EXPECT_EQ(w32(kDistance), c.after) << int(c.input);
    }
}

TEST_F(PrematchFigures, OthersWalkToTheirMarkAndTurnBy128) {
    set_mode(-2);
    w32(kChosen, 0);
    w32(fs::kModelWords + 4, 3);
    // The heading starts 200 short of 0x900. One turn of 128 leaves 72, and the second call lands
    // on 0x900 without passing it. Only z is off its mark, so the whole step of 30 shows there:
    // -412 becomes -442, and the later calls stop at -512.
    w32(record(1) + kHeading, 0x900 - 200);
    f32(record(1) + kX, 48.0f);
    f32(record(1) + kY, 80.0f);
    f32(record(1) + kZ, -412.0f);
    handle(1);
    EXPECT_EQ(w32(record(1) + kHeading), 0x900u - 72);
    EXPECT_NEAR(f32(record(1) + kZ), -442.0f, 0.001f);
    handle(1);
    EXPECT_EQ(w32(record(1) + kHeading), 0x900u);
    for (int i = 0; i < 3; ++i) handle(1);
    EXPECT_EQ(f32(record(1) + kZ), -512.0f);
}

TEST_F(PrematchFigures, LoadsWithinTheFrameOnlyWhenAsked) {
    set_mode(-13);
    int updates = 0;
    record_update = [&](uint32_t k) {
        ++updates;
        const uint16_t left = w16(record(k) + kLoading);
        if (left) w16(record(k) + kLoading, uint16_t(left - 1));
    };
    w16(record(2) + kLoading, 3);
    handle(2);
    EXPECT_EQ(updates, 1);
    // The first call took the load count from 3 to 2 with one update. With the wait word set, the
    // next call repeats the update until the count is 0, which adds two and makes three in all.
    w32(fs::kWaitForLoads, 1);
    handle(2);
    EXPECT_EQ(updates, 3);
    EXPECT_EQ(w16(record(2) + kLoading), 0);
}

TEST_F(PrematchFigures, StandsPlaceEachFigureAndTakeItsMotion) {
    set_mode(-7);
    w32(0x801190D8, 2); // the stand set
    // Stand set 2 and figure 1 meet at entry 3 of both tables. A stand is four halfwords: x, y, z
    // and heading. The coordinates are signed, which the -30 checks.
    const uint32_t stand = 0x8016B2A0 + 8 * 3, kind = 0x8016B2E8 + 2 * 3;
    w16(stand, 10);
    w16(stand + 2, 20);
    w16(stand + 4, uint16_t(-30));
    w16(stand + 6, 0x123);
    w16(kind, 8040);
    w32(fs::kModelWords + 4, 7);
    w32(fs::kPathWords + 4, 2);
    handle(1);
    EXPECT_FLOAT_EQ(f32(record(1) + kX), 10.0f);
    EXPECT_FLOAT_EQ(f32(record(1) + kY), 20.0f);
    EXPECT_FLOAT_EQ(f32(record(1) + kZ), -30.0f);
    EXPECT_EQ(w32(record(1) + kHeading), 0x123u);
    EXPECT_EQ(wanted_kind(1), 8040);
    EXPECT_EQ(w16(record(1) + kMode), 0);
    // The same motion keeps its frame unless the path word is 0 or has bit 2.
    for (auto [path, frame] : {std::pair{1u, 12}, {2u, 0}, {0u, 0}, {5u, 12}}) {
        // The test is on the mask value 2: path 5 is 4 + 1, lacks it, and keeps frame 12.
        w32(fs::kPathWords + 4, path);
        w16(record(1) + kFrame, 12);
        w16(record(1) + kLength, 100);
        handle(1);
        EXPECT_EQ(int16_t(w16(record(1) + kFrame)), frame) << path;
    }
    // A figure without a model stays where it is.
    w32(fs::kModelWords + 8, 0xFFFFFFFF);
    f32(record(2) + kX, 77.0f);
    handle(2, uint32_t(-1));
    EXPECT_FLOAT_EQ(f32(record(2) + kX), 77.0f);
}

// Mode -12's second half, entered from the frame its first half builds
// (as the fan edition's far code does), leaves the record as the whole run.
TEST_F(PrematchFigures, PairedSequenceSecondHalfFromItsFrameEqualsTheWholeRun) {
    namespace pf = game_code::ovl_c_frames::pair_sequence;
    fake(0x8012B830);
    fake(0x8012B690);
    w32(0x80118A70, 300); // base kinds
    w32(0x80118A74, 400);
    struct Case {
        uint32_t k;
        int32_t counter;
        uint32_t step;
        int16_t kind;        // wanted afterwards
        uint16_t mode;
        int32_t counter_after;
        size_t restarts;     // calls of func_8012B830
    };
    const Case cases[] = {
        {0, 0, 1, 400, 1, 0, 0},     // step 1: the second base kind
        {1, 0, 0, 301, 0, 0, 0},     // step 0: the first base kind by figure
        {1, 2, 0, 55, 0, 1, 1},      // counting down restarts step 0's motion
        {0, 0, 2, 402, 1, 0, 0},
    };
    for (const Case& c : cases) {
        const uint32_t r = record(c.k);
        // Run before both entries so that they start from equal memory. Record 0 gets its frame
        // and length as well, since a row for figure 1 would otherwise find there what an earlier
        // row left.
        auto prepare = [&] {
            w32(fs::kEntrancePhases + 4 * c.k, uint32_t(c.counter));
            w32(0x801193D8, c.step);
            w16(r + kWantedKind, 55);
            w16(r + kMode, 9);
            w16(r + kFrame, 5);
            w16(r + kLength, 30);
            w16(record(0) + kFrame, 5);
            w16(record(0) + kLength, 30);
            calls.clear();
        };
        prepare();
        call(func_8012BA7C, {c.k});
        EXPECT_EQ(reg(29), kStackTop);
        EXPECT_EQ(wanted_kind(c.k), c.kind) << c.k << " " << c.step;
        // A row that keeps motion 55 only restarts it, so the mode in that row is not compared.
        if (c.kind != 55) EXPECT_EQ(w16(r + kMode), c.mode);
        EXPECT_EQ(int32_t(w32(fs::kEntrancePhases + 4 * c.k)), c.counter_after);
        EXPECT_EQ(calls_to(0x8012B830).size(), c.restarts);

        prepare();
        reset_context();
        push_frame(pf::kSize);
        // The saved-register slots get marker values different from the live registers. When the
        // second half returns, s0 to s3 must hold the markers, which proves that it closed the
        // frame it was entered in.
        for (uint32_t i = 0; i < 4; ++i) frame_word(int(pf::kS0 + 4 * i), 0x5A000010 + i);
        frame_word(pf::kRa, 0x80121234);
        reg(16, c.k);
        reg(17, r);
        reg(18, c.step);
        reg(19, 55);
        ASSERT_TRUE(run(func_8012BC00));
        EXPECT_EQ(wanted_kind(c.k), c.kind) << "entry " << c.k << " " << c.step;
        if (c.kind != 55) EXPECT_EQ(w16(r + kMode), c.mode);
        EXPECT_EQ(int32_t(w32(fs::kEntrancePhases + 4 * c.k)), c.counter_after);
        EXPECT_EQ(calls_to(0x8012B830).size(), c.restarts);
        EXPECT_EQ(reg(29), kStackTop);
        for (int i = 0; i < 4; ++i) EXPECT_EQ(reg(16 + i), 0x5A000010u + uint32_t(i));
        EXPECT_EQ(reg(31), 0x80121234u);
    }
}

} // namespace
