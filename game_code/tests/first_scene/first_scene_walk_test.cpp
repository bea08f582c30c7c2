// Where a first front-end scene figure stands: start places, the path
// walker (entered again through the main segment's stub) and the entrance
// step with its carried-in phases.
#include <cmath>

#include "first_scene_fixture.hpp"
#include "float_math_constants.hpp"

// Runs the game's placement, path-walking and entrance routines against guest memory: a test
// writes table entries and record fields, enters a routine through its register arguments, then
// reads the record back. The three routines work from shared tables and per-figure words: figure
// mode, path word, path step and entrance phase. A figure's words lie four bytes apart and its
// records 788 bytes apart, both indexed from 0. The helpers that enter the walker and the entrance
// step also check that the stack pointer and saved registers come back intact.
GAME_DECL(80123168);
GAME_DECL(80122B20);
GAME_DECL(80123448);
GAME_DECL(800F0A90);

namespace {

using namespace first_scene_test;
namespace fs = game_code::first_scene;

enum : uint32_t {
    // Offsets in a figure's record. Position fields are floats, heading, flags and state are
    // 32-bit words, and frame, length, kind and mode are halfwords. Kind and mode are adjacent, so
    // a 32-bit write to the kind would also overwrite the mode.
    kFlagsWord = 0x000, kX = 0x254, kY = 0x258, kZ = 0x25C, kHeading = 0x260, kFrame = 0x2F4, kLength = 0x2F8,
    kWantedKind = 0x2FC, kMode = 0x2FE, kState = 0x304,
};

constexpr uint32_t kPoints = kData + 0x2000;

struct Point {
    int16_t x, z;
    uint16_t flags;
};

class FigurePlaces : public FirstSceneTest {
protected:
    uint32_t record(uint32_t k) const { return kRecords + 788 * k; }
    // Read as signed because negative kinds such as -5 are expected values.
    int16_t wanted_kind(uint32_t k = 0) const { return int16_t(w16(record(k) + kWantedKind)); }
    int32_t word(uint32_t base, uint32_t k = 0) const { return int32_t(w32(base + 4 * k)); }

    void SetUp() override {
        FirstSceneTest::SetUp();
        // A full turn is 4096 heading units, so 1024 is a quarter turn and 64 units are 5.625
        // degrees.
        f64(0x8012C000, 360.0 / 4096);
        f32(0x80048660, float(M_PI / 180));
        seed_float_math_constants(rdram);
    }
    void put_path(uint32_t p, std::initializer_list<Point> points) {
        // Path blocks are 0x100 bytes apart and a point takes 8 bytes, so a path of more than 32
        // points would run into the next block. The last two bytes of a point are left as they
        // were.
        uint32_t a = kPoints + 0x100 * p;
        w32(fs::kPathTable + 4 * p, a);
        for (const Point& q : points) {
            w16(a, uint16_t(q.x));
            w16(a + 2, uint16_t(q.z));
            w16(a + 4, q.flags);
            a += 8;
        }
    }
    // One walker frame for figure n; v0. Checks sp and s0-s7 come back.
    int32_t walk(uint32_t n) {
        reset_context();
        // Each saved register gets its own value, so one restored from another's stack slot fails
        // as surely as one not restored.
        for (int r = 16; r <= 23; ++r) reg(r, 0x5A000000u + uint32_t(r));
        arg(0, n);
        EXPECT_TRUE(run(func_80122B20));
        EXPECT_EQ(reg(29), kStackTop);
        for (int r = 16; r <= 23; ++r) EXPECT_EQ(reg(r), 0x5A000000u + uint32_t(r)) << "s" << r - 16;
        return int32_t(v0());
    }
    void entrance(uint32_t n) {
        reset_context();
        reg(16, 0x5A000010);
        reg(17, 0x5A000011);
        arg(0, n);
        arg(1, record(n));
        // A fatal assertion returns from this helper only; the calling test still goes on to its
        // own checks.
        ASSERT_TRUE(run(func_80123448));
        EXPECT_EQ(reg(29), kStackTop);
        EXPECT_EQ(reg(16), 0x5A000010u);
        EXPECT_EQ(reg(17), 0x5A000011u);
        EXPECT_EQ(reg(31), kReturnAddress);
    }
    // Expected headings come from the game's own direction routine, so the tests check which
    // offset is used, not the angle formula.
    uint32_t heading_of(int32_t dx, int32_t dz) { return uint32_t(call(func_800F0A90, {uint32_t(dx), uint32_t(dz)})); }
};

// The ring test is strict at 300: in mode -5 the place (299, -299) gives y 90, while x = 300 gives
// y 0. Mode -3 leaves y at 0 even in the centre, and modes -12 and -2 do not place the figure.
TEST_F(FigurePlaces, StartPlacesLiftFiguresInsideTheRing) {
    struct Case {
        int32_t mode;
        int16_t x, z;
        bool placed;
        float y;
    };
    const Case cases[] = {
        {-5, 299, -299, true, 90.0f}, {-5, 300, 0, true, 0.0f}, {-3, 0, 0, true, 0.0f},
        {-12, 0, 0, false, 0.0f},     {-2, 0, 0, false, 0.0f},
    };
    for (const auto& c : cases) {
        w16(fs::kPlaceTable + 8 * 3, uint16_t(c.x));
        w16(fs::kPlaceTable + 8 * 3 + 2, uint16_t(c.z));
        w16(fs::kPlaceTable + 8 * 3 + 4, 0x345);
        // Figure 1 is sent to place 3, the 8-byte entry filled just above.
        w32(fs::kStartPlaces + 4, 3);
        w32(fs::kModelWords + 4, 5);
        w32(fs::kFigureMode, uint32_t(c.mode));
        // The value -1 matches no place in the table, so it shows whether the routine wrote the
        // position.
        f32(record(1) + kX, -1.0f);
        f32(record(1) + kY, -1.0f);
        call(func_80123168, {1});
        EXPECT_EQ(f32(record(1) + kX), c.placed ? float(c.x) : -1.0f) << c.mode << " " << c.x;
        EXPECT_EQ(f32(record(1) + kY), c.placed ? c.y : -1.0f) << c.mode << " " << c.x;
        if (c.placed) EXPECT_EQ(w32(record(1) + kHeading), 0x345u);
    }
    // No model: nothing.
    w32(fs::kModelWords + 4, 0xFFFFFFFF);
    w32(fs::kFigureMode, uint32_t(-5));
    call(func_80123168, {1});
    EXPECT_EQ(f32(record(1) + kX), -1.0f);
}

// Path word 0x104 leads to path 4, so the low byte selects the path, while the height service
// receives the whole word. Going from (100, 50) to (100, 150) gives the offset (0, 100) for the
// heading, and the step moves from 0 to 1 in the same frame.
TEST_F(FigurePlaces, TheFirstStepStandsOnThePathAndFacesTheNextPoint) {
    put_path(4, {{100, 50, 0x13 | 0x300}, {100, 150, 0}});
    w32(fs::kPathWords, 0x104);
    w32(fs::kPathSteps, 0);
    w32(fs::kFigureMode, uint32_t(-10));
    EXPECT_EQ(walk(0), 0);
    EXPECT_EQ(f32(record(0) + kX), 100.0f);
    EXPECT_EQ(f32(record(0) + kZ), 50.0f);
    EXPECT_EQ(f32(record(0) + kY), -400.0f);
    EXPECT_EQ(w32(fs::kPathSteps), 1u);
    EXPECT_EQ(w32(record(0) + kHeading), heading_of(0, 100));
    EXPECT_EQ(calls_to(0x800FC478).size(), 1u); // height from the ground in mode -10
    EXPECT_EQ(calls_to(0x800FC478)[0].a1, 0x104u);

    // No path: nothing.
    w32(fs::kPathWords, 0xFFFFFFFF);
    // An x that is on no path point proves the walker left the record alone.
    f32(record(0) + kX, 7.0f);
    EXPECT_EQ(walk(0), 0);
    EXPECT_EQ(f32(record(0) + kX), 7.0f);
}

// With step 1 the target is x = 10. Kind 0 covers 4 units and stays on step 1; kind 6899 covers
// all 10, so it arrives and the step becomes 2. The walker returns the distance moved.
TEST_F(FigurePlaces, WalkingStepsBySpeedAndArrives) {
    put_path(0, {{0, 0, 0}, {10, 0, 0}, {50, 0, 0}});
    w32(fs::kPathWords, 0);
    w32(fs::kFigureMode, uint32_t(-4));
    w32(fs::kEntrancePhases, 0);
    const uint32_t east = heading_of(10, 0);
    struct Case {
        int16_t wanted;
        int32_t step;
        uint32_t path_step;
    };
    for (const Case& c : {Case{0, 4, 1}, Case{6899, 10, 2}}) {
        // Position, heading and step are put back for each case, since the walker changes them in
        // place.
        w32(fs::kPathSteps, 1);
        f32(record(0) + kX, 0.0f);
        f32(record(0) + kY, 0.0f);
        f32(record(0) + kZ, 0.0f);
        w32(record(0) + kHeading, east);
        w16(record(0) + kWantedKind, uint16_t(c.wanted));
        EXPECT_EQ(walk(0), c.step);
        EXPECT_NEAR(f32(record(0) + kX), float(c.step), 0.01f);
        EXPECT_NEAR(f32(record(0) + kZ), 0.0f, 0.01f);
        EXPECT_EQ(w32(fs::kPathSteps), c.path_step);
    }
}

// Both points coincide with the figure, so there is no distance to cover and the walker returns 0
// in each case. Only the phase decides whether the step advances.
TEST_F(FigurePlaces, ArrivalWaitsForTheEntrancePhase) {
    put_path(0, {{0, 0, 0}, {0, 0, 0x13}});
    w32(fs::kPathWords, 0);
    w32(fs::kFigureMode, uint32_t(-4));
    struct Case {
        int32_t phase, phase_after;
        uint32_t path_step;
    };
    // Wait value 12: below 9 the phase jumps to 9; 9-11 wait; from 12 on the
    // path goes on; -3 and -2 do not walk.
    for (const Case& c : {Case{0, 9, 1}, Case{10, 10, 1}, Case{12, 12, 2}, Case{-2, -2, 1}}) {
        w32(fs::kPathSteps, 1);
        f32(record(0) + kX, 0.0f);
        f32(record(0) + kY, -400.0f);
        f32(record(0) + kZ, 0.0f);
        w32(fs::kEntrancePhases, uint32_t(c.phase));
        EXPECT_EQ(walk(0), 0);
        EXPECT_EQ(word(fs::kEntrancePhases), c.phase_after) << c.phase;
        EXPECT_EQ(w32(fs::kPathSteps), c.path_step) << c.phase;
    }
}

TEST_F(FigurePlaces, HeadingTurnsBySixtyFourTowardTheTarget) {
    // The target heading is fixed at 0xF00 whatever the position, which leaves the turning rate as
    // the only thing that varies.
    fake(0x800F0A90, [](uint8_t*, zarnet_context* c) { c->r2 = zarnet_sext32(0xF00); });
    fake(0x80030A80, [](uint8_t*, zarnet_context* c) { c->r2 = zarnet_sext32(100); });
    fake(0x80031C90);
    fake(0x800345E0);
    put_path(0, {{0, 0, 0}, {500, 500, 0}});
    w32(fs::kPathWords, 0);
    w32(fs::kPathSteps, 1);
    w32(fs::kFigureMode, uint32_t(-10));
    w32(record(0) + kHeading, 0x100);
    std::vector<uint32_t> seen;
    for (int i = 0; i < 9; ++i) {
        walk(0);
        seen.push_back(w32(record(0) + kHeading));
    }
    // From 0x100 the shorter way to 0xF00 is down through zero: 0x200 units, or eight turns of 64.
    // The value wraps from 0x000 to 0xFC0, and the ninth frame holds the target without
    // overshooting.
    EXPECT_EQ(seen, (std::vector<uint32_t>{0x0C0, 0x080, 0x040, 0x000, 0xFC0, 0xF80, 0xF40, 0xF00, 0xF00}));
}

TEST_F(FigurePlaces, EntrancePhaseStep) {
    struct Case {
        uint32_t n;
        int32_t phase;
        uint32_t path;
        int16_t kind;
        int32_t phase_after;
        uint32_t path_after;
    };
    // A kind still at 100 means the step asked for no motion. The three phase 9 rows differ only
    // in the path word: 0x100 leads to phase 15 with path 0xD00, 0x2000 to phase 11, and 0 to
    // phase 10.
    const Case cases[] = {
        {0, 1, 0, 100, 4, 0},       {1, 5, 0, 100, 8, 0},        {0, 2, 0, 8032, 2, 0},
        {1, 12, 0, 8031, 12, 0},    {0, 16, 0, 8032, 16, 0},     {0, 13, 0, -5, 13, 0},
        {0, 9, 0x100, -5, 15, 0xD00}, {0, 9, 0x2000, 8210, 11, 0x2000}, {0, 9, 0, 7474, 10, 0},
    };
    for (const auto& c : cases) {
        w16(record(c.n) + kWantedKind, 100);
        w32(fs::kEntrancePhases + 4 * c.n, uint32_t(c.phase));
        w32(fs::kPathWords + 4 * c.n, c.path);
        entrance(c.n);
        EXPECT_EQ(wanted_kind(c.n), c.kind) << c.phase;
        EXPECT_EQ(word(fs::kEntrancePhases, c.n), c.phase_after) << c.phase;
        EXPECT_EQ(w32(fs::kPathWords + 4 * c.n), c.path_after) << c.phase;
        EXPECT_EQ(w16(record(c.n) + kMode), 2);
    }
}

// Heading 0x800 is half a turn, so the figure moves down z by 2 a call: 129 becomes 127. The next
// call finds it near enough and starts motion 227.
TEST_F(FigurePlaces, PhaseElevenWalksToTheMiddleThenTakesItsPlace) {
    fake(0x800F3424);
    w32(fs::kEntrancePhases, 11);
    w16(record(0) + kWantedKind, 8032);
    w32(record(0) + kHeading, 0x800);
    f32(record(0) + kZ, 129.0f);
    entrance(0);
    EXPECT_EQ(f32(record(0) + kZ), 127.0f);
    EXPECT_EQ(w16(record(0) + kMode), 0);
    entrance(0);
    EXPECT_EQ(wanted_kind(), 227);
    EXPECT_EQ(w16(record(0) + kMode), 2);

    // Motion 227 ends: the figure snaps and goes on along its next path.
    w16(record(0) + kLength, 20);
    // A frame equal to the length already counts as the end of the motion.
    w16(record(0) + kFrame, 20);
    w32(record(0) + kState, 4);
    // The two bytes form the next path word, the first as the high byte: 0x21 and 0x07 give
    // 0x2107.
    w8(0x801190CA, 0x21);
    w8(0x801190D3, 0x07);
    entrance(0);
    ASSERT_EQ(calls_to(0x800FC72C).size(), 1u);
    EXPECT_EQ(calls_to(0x800FC72C)[0].a2, 1u);
    EXPECT_EQ(word(fs::kEntrancePhases), 13);
    EXPECT_EQ(w32(fs::kPathWords), 0x2107u);
    EXPECT_EQ(w32(fs::kPathSteps), 1u);
    EXPECT_EQ(wanted_kind(), -5);

    // Another motion ends: the view cue and motion 8032.
    w32(fs::kEntrancePhases, 11);
    // Frame and length still read 20 of 20, so this motion also counts as ended.
    w16(record(0) + kWantedKind, 7476);
    entrance(0);
    ASSERT_EQ(calls_to(0x800F3424).size(), 1u);
    EXPECT_EQ(calls_to(0x800F3424)[0].a0, 2u);
    EXPECT_EQ(wanted_kind(), 8032);
}

// Flag 0x400 changes what phase 9 with path 0x2000 does: the phase still becomes 11, but the
// figure is also turned a quarter, lifted to y 90 and given motion 6899 instead of 8210.
TEST_F(FigurePlaces, CarriedInFiguresClimbOverTheRopes) {
    w32(record(1) + kFlagsWord, 0x400);
    w32(fs::kEntrancePhases + 4, 9);
    w32(fs::kPathWords + 4, 0x2000);
    w32(record(1) + kHeading, 0);
    entrance(1);
    EXPECT_EQ(word(fs::kEntrancePhases, 1), 11);
    EXPECT_EQ(w32(record(1) + kHeading), 1024u);
    EXPECT_EQ(f32(record(1) + kY), 90.0f);
    EXPECT_EQ(wanted_kind(1), 6899);
    EXPECT_EQ(w16(record(1) + kMode), 132); // through the main segment's stub

    // Heading 1024: x is the moving axis, z is held at the apron.
    f32(record(1) + kX, 170.0f);
    entrance(1);
    EXPECT_EQ(f32(record(1) + kZ), -264.0f);
    EXPECT_EQ(f32(record(1) + kX), 174.0f);
    EXPECT_EQ(wanted_kind(1), 6899);
    entrance(1);
    EXPECT_EQ(f32(record(1) + kX), 178.0f);
    EXPECT_EQ(wanted_kind(1), 7394);
    EXPECT_EQ(w32(record(1) + kHeading), 0u);
}

// A carried-in figure whose motion is not the carried one leaves the step
// with the record as the step left it, without the main segment's hook
// continuation (it would read through 4 x n as an address).
TEST_F(FigurePlaces, ARunningClimbLeavesTheStepUnchanged) {
    spy(0x80019440, 0);
    w32(record(1) + kFlagsWord, 0x400);
    w32(fs::kEntrancePhases + 4, 10);
    w16(record(1) + kWantedKind, 7474);
    // Frame 10 of 40 keeps the motion running, so the step must change neither kind, phase nor
    // position.
    w16(record(1) + kLength, 40);
    w16(record(1) + kFrame, 10);
    f32(record(1) + kX, 33.0f);
    entrance(1);
    EXPECT_TRUE(spied_calls(0x80019440).empty());
    EXPECT_EQ(wanted_kind(1), 7474);
    EXPECT_EQ(word(fs::kEntrancePhases, 1), 10);
    EXPECT_EQ(f32(record(1) + kX), 33.0f);
    EXPECT_EQ(w16(record(1) + kMode), 2);

    // Once it ends the figure takes motion 7475 in phase 11.
    w16(record(1) + kFrame, 41);
    entrance(1);
    EXPECT_EQ(wanted_kind(1), 7475);
    EXPECT_EQ(word(fs::kEntrancePhases, 1), 11);
    EXPECT_TRUE(spied_calls(0x80019440).empty());
}

} // namespace
