// Movement and pad maps: direction codes, the sector test, the speed lookup,
// the pad-driven movement step, the curved path, the square boundary with
// its mid-routine entries, the button map, the input histories, the press
// counter, the countdowns and the tap tracker.
#include <cmath>

#include "game_code/ovl_d_frames.hpp"
#include "wrestler_kit.hpp"

GAME_DECL(80142D40);
GAME_DECL(80142EE0);
GAME_DECL(80142F20);
GAME_DECL(80142F64);
GAME_DECL(801437E0);
GAME_DECL(80143B00);
GAME_DECL(80143BD0);
GAME_DECL_STATIC(10, 80143CE8);
GAME_DECL(80143D30);
GAME_DECL(80143E38);
GAME_DECL(80143EB0);
GAME_DECL(80143ED8);
GAME_DECL_IN(80144020, ovl_d);
GAME_DECL(80144214);
GAME_DECL(8014426C);
GAME_DECL(80144304);
GAME_DECL(80144340);
GAME_DECL(801443C8);
GAME_DECL(80144414);
GAME_DECL(80130650);

namespace {

using namespace wrestler_test;
namespace BF = game_code::ovl_d_frames::boundary;

class PadMaps : public WrestlerTest {};

// The four-way code takes the first direction held in the order up, right, down, left, so up with
// right gives 0. The eight-way code counts clockwise from up = 1, with 0 for no direction or an
// impossible pair. The diagonal code numbers the corners clockwise from up-right = 0 and is -1 for
// anything else.
TEST_F(PadMaps, DirectionCodes) {
    struct Case {
        uint32_t bits;
        int32_t four, eight, diagonal;
    };
    // 0x0300, 0x0C00 and 0x0F00 hold opposite directions, where only the four-way code still gives
    // an answer. 0x80FF and 0x1900 add buttons outside 0x0F00, which change nothing.
    for (const Case c : {Case{0x0000, -1, 0, -1}, Case{0x0800, 0, 1, -1}, Case{0x0900, 0, 2, 0}, Case{0x0100, 1, 3, -1},
                         Case{0x0500, 1, 4, 1}, Case{0x0400, 2, 5, -1}, Case{0x0600, 2, 6, 2}, Case{0x0200, 3, 7, -1},
                         Case{0x0A00, 0, 8, 3}, Case{0x0300, 1, 0, -1}, Case{0x0C00, 0, 0, -1}, Case{0x0F00, 0, 0, -1},
                         Case{0x80FF, -1, 0, -1}, Case{0x1900, 0, 2, 0}}) {
        EXPECT_EQ(int32_t(call(func_80144304, {c.bits})), c.four) << std::hex << c.bits;
        EXPECT_EQ(int32_t(call(func_80144340, {c.bits})), c.eight) << std::hex << c.bits;
        EXPECT_EQ(int32_t(call(func_801443C8, {c.bits})), c.diagonal) << std::hex << c.bits;
    }
}

TEST_F(PadMaps, SectorRelativeTest) {
    // Two masks per sector: a match with the first gives 1, with the second 2. For sector 2 they
    // are 0x0400 and 0x4000.
    for (uint32_t s = 0; s < 4; ++s) {
        w16(0x80154430 + 2 * s, uint16_t(0x0100 << s));
        w16(0x80154438 + 2 * s, uint16_t(0x1000 << s));
    }
    Wrestler w = enter(0);
    struct Case {
        int16_t sector;
        uint32_t bits, expected;
    };
    // 0x1100 matches both masks of sector 0 and gives 1, so the first mask takes precedence.
    // 0x0100 belongs to sector 0 and means nothing in sector 2.
    for (const Case c : {Case{0, 0x0100, 1}, Case{0, 0x1000, 2}, Case{0, 0x1100, 1}, Case{2, 0x0100, 0},
                         Case{2, 0x0400, 1}, Case{3, 0x8000, 2}, Case{3, 0x0000, 0}}) {
        w.set16(W::kSector, uint16_t(c.sector));
        EXPECT_EQ(call(func_80142EE0, {w.addr(), c.bits}), c.expected) << c.sector << " " << std::hex << c.bits;
    }
}

TEST_F(PadMaps, HeadingToAnAnchorPoint) {
    // Anchor points are pairs of x and z, 8 bytes each; point 2 is put at (100, 0).
    f32(0x80153BF0 + 8 * 2, 100.0f), f32(0x80153BF4 + 8 * 2, 0.0f);
    Wrestler w = enter(0, 0.0f, 0.0f);
    // Headings have 4096 units to a turn with 0 along +z, so a point straight along +x lies at
    // 1024. One unit of slack allows for rounding.
    EXPECT_NEAR(int32_t(call(func_80142F20, {w.addr(), 2})), 1024, 1);
}

// The speed lookup: three threshold lists by size class, pairs by entry.
class Speed : public WrestlerTest {
protected:
    Wrestler w = Wrestler(nullptr, 0);
    int meter_reads = 0;
    void SetUp() override {
        WrestlerTest::SetUp();
        // Class n starts at pair n with its first threshold and goes down one pair for each
        // threshold the meter misses. The last values of classes 1 and 2 belong to pair 0, which
        // needs no test, so 30.0 and 10.0 are never compared.
        f32(0x801543F0, 60.0f), f32(0x801543F4, 30.0f);                        // class 1
        f32(0x801543F8, 70.0f), f32(0x801543FC, 50.0f), f32(0x80154400, 10.0f); // class 2
        f32(0x80154404, 90.0f), f32(0x80154408, 80.0f), f32(0x8015440C, 70.0f); // class 3
        for (uint32_t i = 0; i < 4; ++i) f32(0x80154410 + 8 * i, 1.0f + float(i)), f32(0x80154414 + 8 * i, 10.0f + float(i));
        w = enter(0);
        // Counts the reads and still runs the real function, so the number of thresholds tried can
        // be checked without changing the result.
        fake(0x80130650, [this](uint8_t* r, zarnet_context* c) {
            ++meter_reads;
            func_80130650(r, c);
        });
    }
    void set(uint8_t size_class, float meter) {
        w8(M::kParamRows + M::Param::kSizeClass, size_class);
        w.setf(W::kFactors + 12, meter);
    }
};

TEST_F(Speed, WalksTheThresholdsDownToEntryZero) {
    struct Case {
        uint8_t size_class;
        float meter;
        float a, b;
        int reads;
    };
    // Class 3 at 85.0 misses 90.0 for pair 3 and reaches 80.0 for pair 2, giving (3.0, 12.0) after
    // two reads. At 0.0 it misses all three and ends at pair 0.
    for (const Case c : {Case{1, 99.0f, 2.0f, 11.0f, 1}, Case{1, 40.0f, 1.0f, 10.0f, 1}, Case{2, 60.0f, 2.0f, 11.0f, 2},
                         Case{2, 20.0f, 1.0f, 10.0f, 2}, Case{2, 80.0f, 3.0f, 12.0f, 1}, Case{3, 0.0f, 1.0f, 10.0f, 3},
                         Case{3, 85.0f, 3.0f, 12.0f, 2}, Case{0, 0.0f, 1.0f, 10.0f, 0}, Case{4, 0.0f, 1.0f, 10.0f, 0}}) {
        set(c.size_class, c.meter);
        meter_reads = 0;
        const uint32_t out = 0x80200000;
        // The pair goes to +0 and +8, the x and z places of a vector; the word between them has to
        // stay as it was.
        w32(out + 4, 0xDEADBEEF);
        call(func_80142D40, {w.addr(), out, 0});
        SCOPED_TRACE(testing::Message() << "class " << int(c.size_class) << " meter " << c.meter);
        EXPECT_EQ(f32(out), c.a);
        EXPECT_EQ(f32(out + 8), c.b);
        EXPECT_EQ(w32(out + 4), 0xDEADBEEFu);
        EXPECT_EQ(meter_reads, c.reads) << "the walk stops at entry 0; other classes take pair 0 at once";
        EXPECT_EQ(ctx.f0.fl, c.a);
    }
}

TEST_F(Speed, ModesAndTheHighBit) {
    set(2, 60.0f); // pair (2.0, 11.0)
    struct Case {
        int32_t mode;
        uint16_t flags;
        float a, b, length;
    };
    // Mode 2 doubles both values, modes 3 and 4 turn the first into 1.5 and leave the second, and
    // mode 5 changes only the returned length. Flag 0x10 changes the length but not the pair: 3.0
    // in mode 0 and 12.0 in mode 2, with no effect in modes 1 and 5.
    for (const Case c : {Case{0, 0, 2.0f, 11.0f, 2.0f}, Case{2, 0, 4.0f, 22.0f, 4.0f}, Case{3, 0, 1.5f, 11.0f, 1.5f},
                         Case{4, 0, 1.5f, 11.0f, 1.5f}, Case{5, 0, 2.0f, 11.0f, 8.0f}, Case{0, 0x10, 2.0f, 11.0f, 3.0f},
                         Case{2, 0x10, 4.0f, 22.0f, 12.0f}, Case{5, 0x10, 2.0f, 11.0f, 8.0f},
                         Case{1, 0x10, 2.0f, 11.0f, 2.0f}}) {
        w.set16(W::kFlagsA, c.flags);
        const uint32_t out = 0x80200000;
        EXPECT_EQ(call_float(func_80142D40, {w.addr(), out, uint32_t(c.mode)}), c.length) << c.mode << " " << c.flags;
        EXPECT_EQ(f32(out), c.a);
        EXPECT_EQ(f32(out + 8), c.b);
    }
    // The last case left flag 0x10 set, hence 3.0 and not 2.0.
    EXPECT_EQ(call_float(func_80142D40, {w.addr(), 0, 0}), 3.0f) << "no pair address";
}

// The movement step with scripted placement results.
class Movement : public WrestlerTest {
protected:
    Wrestler r = Wrestler(nullptr, 0), o = Wrestler(nullptr, 1);
    uint32_t block = 0;
    // What the faked contact search returns: -1 for nobody, 1 for the opponent.
    int32_t contact = -1;
    // Returned by the faked placement call; the movement step has to hand it back unchanged.
    uint32_t placement_word = 0x00050002;
    std::vector<std::pair<int32_t, int32_t>> starts; // motion, mode

    void SetUp() override {
        WrestlerTest::SetUp();
        // Speed pair 0 for every class: toward 4.0, away 2.0.
        f32(0x80154410, 4.0f), f32(0x80154414, 2.0f);
        w8(M::kParamRows, 9);
        // The expected offsets show these factors: 0.5 when two directions are held, 0.25 in mode
        // 1 and 0.75 when pushing the opponent. Up with right in mode 1 gives 4.0 x 0.25 x 0.5 =
        // 0.5 on each axis.
        f64(0x80157AE0, 0.5), f64(0x80157AE8, 0.25), f64(0x80157AF0, 0.75);
        // Word d holds 512 (d - 1): 0 for word 1 and 1024, a quarter turn, for word 3.
        for (uint32_t d = 0; d < 9; ++d) w32(0x80153C6C + 4 * d, uint32_t(int32_t(d) * 512 - 512));
        r = enter(0, 0.0f, 0.0f);
        o = enter(1, 0.0f, 60.0f);
        block = build_block(0);
        record_call(0x8014DF78);
        record_call(0x8013E40C, [this](uint8_t*, zarnet_context* c) { c->r2 = S32(contact); });
        record_call(0x8013EAF8, [this](uint8_t*, zarnet_context* c) { c->r2 = S32(placement_word); });
        // Builds the motion number from the call's arguments, so a test can read them back: 7100
        // means r5 was 1 and r6 was 0.
        fake(0x8014173C, [](uint8_t*, zarnet_context* c) { c->r2 = S32(7000 + 100 * int32_t(U32(c->r5)) + int32_t(U32(c->r6))); });
        fake(0x80140BC0, [this](uint8_t*, zarnet_context* c) { starts.push_back({int32_t(U32(c->r5)), int32_t(U32(c->r6))}); });
    }
    uint32_t step(uint32_t held, int32_t mode = 0) {
        // Emptied on each step, so the lists hold what this one call did.
        moves.clear();
        starts.clear();
        trace.clear();
        return call(func_80142F64, {block, held, uint32_t(mode), 0x12345678});
    }
};

TEST_F(Movement, NoDirectionStandsStill) {
    struct Case {
        const char* name;
        int32_t mode;
        uint16_t flags_a;
        bool within_limit;
        std::vector<std::pair<int32_t, int32_t>> starts;
    };
    // A table row for motion 7000 alone. The case already in motion 7000 falls under it and starts
    // nothing, while 6000 lies outside it.
    w16(0x80157A20, 7000), w16(0x80157A22, 7000), w32(0x80157A24, 0x80200000);
    w8(0x80200000, 5);
    // Mode 0 starts 7100, the faked picker's answer for kind 1. The high stance has its own
    // number, 6808, and mode 1 starts no motion at all.
    for (const Case& c : {Case{"walk ends", 0, 0, false, {{7100, 3}}}, Case{"inside the frame limit", 0, 0, true, {}},
                          Case{"high stance", 0, 0x10, false, {{6808, 2}}}, Case{"slow form", 1, 0, false, {}}}) {
        // Bit 0x0001 is set beside the lean bit to show that only 0x0020 is taken away.
        r.set16(W::kFlagsA, c.flags_a).set16(W::kFlagsC, 0x0021).set16(W::kMotion, c.within_limit ? 7000 : 6000);
        EXPECT_EQ(step(0x8000, c.mode), 0x00050002u) << c.name;
        EXPECT_EQ(starts, c.starts) << c.name;
        EXPECT_TRUE(moves.empty());
        EXPECT_EQ(r.u16(W::kFlagsC), 0x0001) << "the lean bit is cleared";
        ASSERT_EQ(traced(0x8014DF78).size(), 1u);
        // The first three arguments are fixed; the fourth is compared with itself and so left
        // open.
        EXPECT_EQ(traced(0x8014DF78)[0].args, (std::vector<uint32_t>{block, 0, 0, traced(0x8014DF78)[0].args[3]}));
        ASSERT_EQ(traced(0x8013EAF8).size(), 1u);
        EXPECT_EQ(traced(0x8013EAF8)[0].args[1], game_code::float_to_bits(1.0f));
        EXPECT_EQ(traced(0x8013EAF8)[0].args[3], 2u);
    }
}

TEST_F(Movement, WalkingOffsetsByDirection) {
    // The opponent is ahead (+z) and to the right (+x) of the wrestler.
    o.pose_at(60.0f, 60.0f);
    struct Case {
        uint32_t held;
        int32_t mode;
        float x, z;
    };
    // Up and right lead toward the opponent at 4.0, down and left away from it at 2.0. Two
    // directions halve each axis, so up with right gives (2.0, 2.0). Up with down counts as two as
    // well, and down wins: -2.0 x 0.5 = -1.0.
    for (const Case c : {Case{0x0800, 0, 0.0f, 4.0f}, Case{0x0400, 0, 0.0f, -2.0f}, Case{0x0100, 0, 4.0f, 0.0f},
                         Case{0x0200, 0, -2.0f, 0.0f}, Case{0x0900, 0, 2.0f, 2.0f}, Case{0x0600, 0, -1.0f, -1.0f},
                         Case{0x0800, 1, 0.0f, 1.0f}, Case{0x0900, 1, 0.5f, 0.5f}, Case{0x0C00, 0, 0.0f, -1.0f}}) {
        // Back to the origin for each case, since toward and away depend on where the two stand.
        r.pose_at(0.0f, 0.0f).place(0.0f, 0.0f).set16(W::kFlagsC, 0);
        step(c.held, c.mode);
        ASSERT_EQ(moves.size(), 1u) << std::hex << c.held;
        EXPECT_EQ(moves[0].x, c.x) << std::hex << c.held << " mode " << c.mode;
        EXPECT_EQ(moves[0].z, c.z) << std::hex << c.held << " mode " << c.mode;
        EXPECT_EQ(starts.size(), c.mode == 0 ? 1u : 0u);
    }
}

TEST_F(Movement, HighStanceStepsThreeAndPicksTheSideMotion) {
    // With the same masks in every sector, the result does not hang on the opponent's sector:
    // holding left matches, up with right does not.
    for (uint32_t s = 0; s < 4; ++s) w16(0x80154430 + 2 * s, 0x0200), w16(0x80154438 + 2 * s, 0);
    r.set16(W::kFlagsA, 0x0010);
    step(0x0900);
    ASSERT_EQ(moves.size(), 1u);
    // The high stance uses 3.0 per axis whether the step leads toward the opponent or away, in
    // place of the speed pair's 4.0 and 2.0.
    EXPECT_EQ(moves[0].x, 3.0f);
    EXPECT_EQ(moves[0].z, 3.0f) << "not scaled as a diagonal";
    EXPECT_EQ(starts, (std::vector<std::pair<int32_t, int32_t>>{{6808, 2}}));
    step(0x0600);
    EXPECT_EQ(moves[0].x, -3.0f);
    EXPECT_EQ(moves[0].z, -3.0f);
    // Left is held this time, so the sector test matches and motion 6843 takes the place of 6808.
    EXPECT_EQ(starts, (std::vector<std::pair<int32_t, int32_t>>{{6843, 2}}));
}

TEST_F(Movement, LeaningOnTheOpponentAndPushingIt) {
    o.state(53);
    contact = 1;
    // Walking up into an opponent straight ahead, facing it: the lean starts.
    r.facing(0);
    EXPECT_EQ(step(0x0800), 0x00050002u);
    EXPECT_EQ(r.u16(W::kFlagsC) & 0x0020, 0x0020);
    EXPECT_EQ(starts, (std::vector<std::pair<int32_t, int32_t>>{{6862, 3}}));
    // Leaning and still pushing that way: both move by the scaled step.
    step(0x0800);
    // The wrestler's own move comes first, then the opponent's: 4.0 x 0.75 = 3.0. The lean is
    // already running, so no motion is started again.
    ASSERT_EQ(moves.size(), 2u);
    EXPECT_EQ(moves[0].record, r.addr());
    EXPECT_EQ(moves[1].record, o.addr());
    EXPECT_EQ(moves[1].z, 3.0f);
    EXPECT_TRUE(starts.empty());
    // Turning away ends the lean.
    step(0x0100);
    EXPECT_EQ(r.u16(W::kFlagsC) & 0x0020, 0);
    ASSERT_EQ(moves.size(), 1u);
    EXPECT_EQ(starts, (std::vector<std::pair<int32_t, int32_t>>{{7000, 1}}));
    // No lean without contact with the opponent, or with an object in hand.
    for (int variant = 0; variant < 3; ++variant) {
        // Variant 0 is the control case that does lean; 1 has an object in hand and 2 faces 100
        // units off. Flags and places are set again because the earlier steps may have changed
        // them.
        r.pose_at(0.0f, 0.0f).set16(W::kFlagsC, 0).set8(W::kObject, variant == 1 ? 1 : 0).facing(variant == 2 ? 100 : 0);
        o.pose_at(0.0f, 60.0f);
        contact = 1;
        step(0x0800);
        EXPECT_EQ(r.u16(W::kFlagsC) & 0x0020, variant == 0 ? 0x0020 : 0) << variant;
    }
    contact = -1;
    r.set16(W::kFlagsC, 0).set8(W::kObject, 0).facing(0);
    step(0x0800);
    EXPECT_EQ(r.u16(W::kFlagsC) & 0x0020, 0);
    ASSERT_EQ(starts.size(), 1u);
    // Dividing by 100 drops r6 and keeps the kind: 7000 to 7099 is kind 0.
    EXPECT_EQ(starts[0].first / 100, 70) << "the walking motion of kind 0";
}

// The curved path with the uniform quadratic B-spline (E = 1, H = 0.5).
class Path : public WrestlerTest {
protected:
    void SetUp() override {
        WrestlerTest::SetUp();
        f64(0x80157AF8, 0.5), f64(0x80157B00, 1.0), f64(0x80157B08, 4.0), f64(0x80157B10, 1.0), f64(0x80157B18, 0.5);
        for (uint32_t q = 0; q < 19; ++q) f32(0x80154440 + 4 * q, 1.0f);
    }
};

TEST_F(Path, StartsOnTheWrestlerAndEndsOnTheTarget) {
    Wrestler r = enter(0, -100.0f, 0.0f);
    enter(1, 0.0f, 0.0f);
    const uint32_t block = build_block(0);
    const uint32_t target = 0x80200000;
    f32(target, 100.0f), f32(target + 4, 0.0f), f32(target + 8, 0.0f);
    // A last argument of 0 sets the path up and returns the estimate; 1 walks one step along it.
    // The estimate is 4 + 4 / step, so a step of 0.5 would give 12.
    const int32_t estimate = int32_t(call(func_801437E0, {block, target, 0}));
    EXPECT_EQ(r.f32(W::kPathT), 0.0f);
    const float step = r.f32(W::kPathStep);
    EXPECT_GT(step, 0.0f);
    EXPECT_EQ(estimate, int32_t(4.0 + 4.0 / double(step))) << "K + L, K / L the step";
    // The control points mirror the middle one through the start and the target.
    EXPECT_NEAR((r.f32(W::kPathP0) + r.f32(W::kPathP1)) / 2, -100.0f, 1e-3);
    // A uniform quadratic B-spline lies midway between P0 and P1 at t = 0 and midway between P1
    // and P2 at t = 1. These midpoints therefore have to be the start and the target.
    EXPECT_NEAR((r.f32(W::kPathP1 + 8) + r.f32(W::kPathP2 + 8)) / 2, 0.0f, 1e-3);
    // Replaces the computed step with 0.25, which is exact in binary. The parameter runs 0, 0.25,
    // 0.5, 0.75, 1, so the fifth call is the one that reports the end.
    r.set32(W::kPathStep, game_code::float_to_bits(0.25f));
    std::vector<uint32_t> ends;
    for (int i = 0; i < 5; ++i) {
        ends.push_back(call(func_801437E0, {block, target, 1}));
        // The first call places the wrestler at t = 0 and moves the parameter on afterwards; the
        // other order would skip the start point.
        if (i == 0) {
            EXPECT_NEAR(r.x(), -100.0f, 1e-3);
            EXPECT_NEAR(r.z(), 0.0f, 1e-3);
        }
    }
    EXPECT_EQ(ends, (std::vector<uint32_t>{0, 0, 0, 0, 1}));
    EXPECT_NEAR(r.x(), 100.0f, 1e-3);
    EXPECT_NEAR(r.z(), 0.0f, 1e-3);
    EXPECT_EQ(r.f32(W::kPathT), 1.0f);
    r.setf(W::kPathT, 1.5f);
    EXPECT_EQ(call(func_801437E0, {block, target, 1}), 1u);
    EXPECT_EQ(r.f32(W::kPathT), 1.0f) << "a parameter past the end is held at 1.0";
}

// The square boundary's exit point.
class Boundary : public WrestlerTest {
protected:
    const uint32_t point = 0x80200000, out = 0x80200010;
    void SetUp() override {
        WrestlerTest::SetUp();
        // The square's limits, used for both x and z.
        f64(0x80157B20, -230.0), f64(0x80157B28, 230.0);
        for (uint32_t a : {0x80157930u}) f64(a, kToRadians);
    }
    void from(float x, float z) { f32(point, x), f32(point + 4, 0.0f), f32(point + 8, z); }
};

TEST_F(Boundary, ExitPointsAndSectors) {
    struct Case {
        float x, z;
        int32_t heading;
        float qx, qz;
        uint32_t sector;
    };
    // The sector is the side that is hit: 0 at +z, 1 at +x, 2 at -z, 3 at -x. Heading 256 is 22.5
    // degrees, and 230 x tan 22.5 = 95.27. From (200, 0) at 45 degrees the +x side is 30 away, so
    // z is 30 too. Heading -512 runs into a corner, where sector 0 wins.
    for (const Case c : {Case{10.0f, 20.0f, 0, 10.0f, 230.0f, 0}, Case{10.0f, 20.0f, 1024, 230.0f, 20.0f, 1},
                         Case{10.0f, 20.0f, 2048, 10.0f, -230.0f, 2}, Case{10.0f, 20.0f, -2048, 10.0f, -230.0f, 2},
                         Case{10.0f, 20.0f, -1024, -230.0f, 20.0f, 3}, Case{0.0f, 0.0f, 256, 95.27f, 230.0f, 0},
                         Case{0.0f, 0.0f, 1792, 95.27f, -230.0f, 2}, Case{200.0f, 0.0f, 512, 230.0f, 30.0f, 1},
                         Case{0.0f, 0.0f, -512, -230.0f, 230.0f, 0}}) {
        from(c.x, c.z);
        w32(out, 0), w32(out + 8, 0);
        EXPECT_EQ(call(func_80143B00, {point, uint32_t(c.heading), out}), c.sector) << c.heading;
        EXPECT_NEAR(f32(out), c.qx, 1e-2) << c.heading << " from " << c.x;
        EXPECT_NEAR(f32(out + 8), c.qz, 1e-2) << c.heading << " from " << c.x;
    }
    from(0.0f, 0.0f);
    // A mark at the usual result place, which a call with result address 0 must leave alone.
    w32(out, 0x11111111);
    call(func_80143B00, {point, 0, 0});
    EXPECT_EQ(w32(out), 0x11111111u) << "no result address";
}

TEST_F(Boundary, MidEntriesEqualTheParentsRun) {
    const uint32_t base = game_test::kStackTop - BF::kSize;
    // Recreates what the parent has when control reaches a mid-routine entry: its frame pushed,
    // the caller's registers and return address saved there, and point, heading and result address
    // in registers 16 to 18. The saved words all differ, so a register reloaded from the wrong
    // slot shows up.
    auto build_frame = [&](int32_t heading) {
        reset_context();
        push_frame(BF::kSize);
        for (int i = 0; i < BF::kSaved; ++i) frame_word(int(BF::kS0) + 4 * i, 0xB0B0B000u + uint32_t(i));
        frame_word(int(BF::kRa), 0x80654321);
        reg(16, point), reg(17, uint32_t(heading)), reg(18, out);
    };
    // The mid entries run on into the parent's ending, so they must release its frame and reload
    // the saved registers from it, as the parent does.
    auto expect_epilogue = [&] {
        EXPECT_EQ(U32(ctx.r29), game_test::kStackTop);
        for (int i = 0; i < BF::kSaved; ++i) EXPECT_EQ(reg(16 + i), 0xB0B0B000u + uint32_t(i));
        EXPECT_EQ(reg(31), 0x80654321u);
    };
    from(200.0f, 0.0f);
    // A slanted heading, so that the exit point has to be worked out on both axes: (230, 30) in
    // sector 1.
    const uint32_t sector = call(func_80143B00, {point, 512, out});
    const std::vector<uint8_t> parent = snapshot(out, 12);
    // The general case from the parent's frame.
    w32(out, 0), w32(out + 8, 0);
    build_frame(512);
    ASSERT_TRUE(run(func_80143BD0));
    EXPECT_EQ(v0(), sector);
    EXPECT_EQ(snapshot(out, 12), parent);
    expect_epilogue();
    // The ending with the exit point already in the frame.
    w32(out, 0), w32(out + 8, 0);
    build_frame(512);
    // This entry comes after the exit point has been computed, so the frame must hold it already.
    // What is left is the sector and the copy to out.
    for (uint32_t i = 0; i < 12; ++i) w8(base + BF::kExit + i, parent[i]);
    ASSERT_TRUE(run(static_10_80143CE8));
    EXPECT_EQ(v0(), sector);
    EXPECT_EQ(snapshot(out, 12), parent);
    expect_epilogue();
}

TEST_F(PadMaps, ButtonMapByConfigurationRow) {
    // Row 2, at 9 bytes a row. Byte j names the button bound to entry j of the table at
    // 0x80154490: byte 0 is 1, button B, so 0x4000 becomes entry 0, 0x8001.
    const uint32_t row = 0x800A33C0 + 9 * 2;
    const uint8_t names[8] = {1, 0, 8, 3, 9, 5, 6, 7}; // B, A, Z, R, none, C-down, C-left, C-right
    for (uint32_t i = 0; i < 8; ++i) w8(row + i, names[i]);
    w8(row + 8, 2); // the ninth byte is never read
    // The 0x8000 shared by the entries shows that whole entries are merged by OR: A with B gives
    // 0x8002 | 0x8001 = 0x8003.
    for (uint32_t i = 0; i < 9; ++i) w16(0x80154490 + 2 * i, uint16_t(0x0001 << i) | 0x8000);
    struct Case {
        uint16_t in, out;
    };
    // C-up (0x0008) and L (0x0020) are not named in the first eight bytes and get the ninth table
    // entry, 0x8100. Start, the directions and 0x00C0 pass through unchanged.
    for (const Case c : {Case{0x4000, 0x8001}, Case{0x8000, 0x8002}, Case{0x2000, 0x8004}, Case{0x0010, 0x8008},
                         Case{0x0008, 0x8100}, Case{0x0020, 0x8100}, Case{0x1F00, 0x1F00}, Case{0x00C0, 0x00C0},
                         Case{0xC000, 0x8003}, Case{0x0004, 0x8020}, Case{0x0000, 0x0000}}) {
        const uint32_t at = 0x80200000;
        // The halfword is mapped in place: input and result share this address.
        w16(at, c.in);
        call(func_80143D30, {2, at});
        EXPECT_EQ(w16(at), c.out) << std::hex << c.in;
    }
}

// Input histories and their hold and release classification.
class Histories : public WrestlerTest {
protected:
    // Ten held halfwords come first in a row, then ten pressed ones from +0x14, with the newest
    // frame at entry 0.
    uint32_t held(int k, uint32_t j) const { return input_row(k) + 2 * j; }
    uint32_t pressed(int k, uint32_t j) const { return input_row(k) + 0x14 + 2 * j; }
    uint8_t classify(int k) {
        const uint32_t out = M::record_of(k) + 0x6E;
        // No case expects 0xEE, so a 0x00 read back was really written.
        w8(out, 0xEE);
        call(func_80143ED8, {uint32_t(k), out});
        return w8(out);
    }
};

TEST_F(Histories, AdvanceKeepsTenFramesAndThePreviousInput) {
    for (uint32_t j = 0; j < 10; ++j) w16(held(1, j), uint16_t(0x100 + j)), w16(pressed(1, j), uint16_t(0x200 + j));
    set_input(1, 0x8000, 0x0010);
    call(func_80143E38, {1});
    EXPECT_EQ(w16(held(1, 0)), 0x8000);
    EXPECT_EQ(w16(pressed(1, 0)), 0x0010);
    for (uint32_t j = 1; j < 10; ++j) {
        // Each entry moves one place down, and the old entry 9 drops out.
        EXPECT_EQ(w16(held(1, j)), 0x100 + j - 1);
        EXPECT_EQ(w16(pressed(1, j)), 0x200 + j - 1);
    }
    const uint32_t row = input_row(1);
    // The previous input is the old entry 0, 0x0100 held and 0x0200 pressed. Joined with the new
    // 0x8000 and 0x0010 it gives 0x8100 and 0x0210.
    EXPECT_EQ(w16(row + M::Row::kPreviousHeld), 0x0100);
    EXPECT_EQ(w16(row + M::Row::kHeldOrPrevious), 0x8100);
    EXPECT_EQ(w16(row + M::Row::kPressedOrPrevious), 0x0210);
    // Blanks entry 1 of both histories; held entry 2 keeps the 0x101 that the shift put there.
    call(func_80143EB0, {1});
    EXPECT_EQ(w16(held(1, 1)), 0);
    EXPECT_EQ(w16(pressed(1, 1)), 0);
    EXPECT_EQ(w16(held(1, 2)), 0x101);
}

TEST_F(Histories, HoldAndReleaseClassification) {
    struct Case {
        const char* name;
        uint16_t now;
        std::vector<uint16_t> entries; // held entries 0-9
        uint8_t expected;
    };
    const std::vector<uint16_t> a8 = {0x8000, 0x8000, 0x8000, 0x8000, 0x8000, 0x8000, 0x8000, 0x8000, 0, 0};
    const std::vector<uint16_t> ab8 = {0x8000, 0x4000, 0xC000, 0x8000, 0x4000, 0x8000, 0x8000, 0x4000, 0, 0};
    std::vector<uint16_t> gap = a8;
    gap[5] = 0x0800;
    // Result bits: 0x01 held, 0x02 released, 0x04 A, 0x08 B, 0x10 both, 0x20 with a direction. A
    // hold needs A or B in each of entries 0 to 7, though not the same one throughout; entries 8
    // and 9 do not matter for it.
    for (const Case& c : {Case{"A held for eight frames", 0x8000, a8, 0x05},
                          Case{"A and B with A or B in each", 0xC800, ab8, 0x3D},
                          Case{"A and B now", 0xC000, ab8, 0x1D}, Case{"a gap at entry 5", 0x8000, gap, 0x00},
                          Case{"released, nothing before", 0x0800, {0, 0, 0, 0x0100, 0, 0, 0, 0, 0, 0x0200}, 0x02},
                          Case{"released B with a direction", 0x0000, {0x8000, 0, 0, 0x4400, 0, 0, 0, 0, 0x8000, 0}, 0x2A},
                          Case{"released, found at entry 9", 0x3FFF, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0x8000}, 0x06}}) {
        // With neither A nor B held now, the newest earlier entry holding one of them decides.
        // 0x4400 at entry 3 gives 0x02 + 0x08 + 0x20 = 0x2A: the A at entry 8 is older, and the
        // one at entry 0 is passed over. Directions alone leave just 0x02.
        set_input(3, c.now);
        for (uint32_t j = 0; j < 10; ++j) w16(held(3, j), c.entries[j]);
        EXPECT_EQ(classify(3), c.expected) << c.name;
    }
}

// The press counter: at most one counted press per three calls.
class PressCounter : public WrestlerTest {
protected:
    Wrestler w = Wrestler(nullptr, 0);
    void SetUp() override {
        WrestlerTest::SetUp();
        w = enter(2);
    }
    // Operation 0 resets, 1 counts a press toward the needed number, 2 adds to a plain total and 3
    // returns that total.
    uint32_t op(uint32_t buttons, int32_t operation) { return call(func_80144020_ovl_d, {w.addr(), buttons, uint32_t(operation)}); }
};

TEST_F(PressCounter, NeededCountByStateAndWord) {
    struct Case {
        const char* name;
        int16_t state;
        int32_t word, value;
        std::vector<uint32_t> counted; // results of the counted presses
    };
    // Result 2 is a counted press with more to come and 1 the press that reaches the needed
    // number. The count then starts again, so state 74's ninth press gives 2. Under word 2 a
    // single press is enough, and the result is 4 for value 16 and 3 for value 15.
    for (const Case& c : {Case{"state 74 needs 8", 74, 0, 0, {2, 2, 2, 2, 2, 2, 2, 1, 2}},
                          Case{"other states need 4", 30, 0, 0, {2, 2, 2, 1}},
                          Case{"word 1", 72, 1, 0, {1, 1}}, Case{"word 0", 78, 0, 0, {2, 1}},
                          Case{"word 2, value 16", 72, 2, 16, {4, 4}}, Case{"word 2, value 15", 72, 2, 15, {3}},
                          Case{"an unnamed word", 72, 7, 0, {2, 2, 2, 1}}}) {
        SCOPED_TRACE(c.name);
        w.state(c.state);
        // Offset 24 belongs to wrestler 2, the one the fixture enters. The word matters in states
        // 72 and 78: word 0 needs 2 presses in state 78 but 4 in state 30.
        w32(0x80175A7C + 24, uint32_t(c.word)), w32(0x80175A80 + 24, uint32_t(c.value));
        EXPECT_EQ(op(0, 0), 0u);
        std::vector<uint32_t> counted;
        for (size_t i = 0; i < c.counted.size(); ++i) {
            counted.push_back(op(0x8000, 1));
            EXPECT_EQ(op(0x8000, 1), 0u) << "ignored after a counted press";
            EXPECT_EQ(op(0x8000, 1), 0u) << "ignored after a counted press";
        }
        EXPECT_EQ(counted, c.counted);
    }
    w.state(30);
    op(0, 0);
    EXPECT_EQ(op(0x0F00, 1), 0u) << "no press of A, B, L or R";
    EXPECT_EQ(op(0x0010, 1), 2u) << "R counts, and the spacing is still open";
}

TEST_F(PressCounter, TotalsAndUnknownOperations) {
    op(0, 0);
    // Only one call lies between the two counted presses, so operation 2 does not have the
    // two-call wait of operation 1. The 2 returned here is the code for a counted press, while
    // operation 3's 2 is the total of L and B.
    EXPECT_EQ(op(0x0020, 2), 2u);
    EXPECT_EQ(op(0x0100, 2), 0u);
    EXPECT_EQ(op(0x4000, 2), 2u);
    EXPECT_EQ(op(0, 3), 2u);
    // Operations outside 0 to 3 return 0 and leave the total alone, even with A pressed.
    EXPECT_EQ(op(0x8000, 4), 0u);
    EXPECT_EQ(op(0x8000, -1), 0u);
    EXPECT_EQ(op(0, 3), 2u);
}

TEST_F(PressCounter, Countdowns) {
    w.state(74).set16(W::kPress, 2);
    op(0, 0);
    std::vector<uint32_t> ends;
    // From 2 the countdown goes 1, 0, -1, -2 and reports its end only below 0.
    for (int i = 0; i < 4; ++i) ends.push_back(call(func_80144214, {w.addr(), 0}));
    EXPECT_EQ(ends, (std::vector<uint32_t>{0, 0, 1, 1}));
    EXPECT_EQ(w.s16(W::kPress), -2);
    // The needed count reached: one more down.
    w.state(72).set16(W::kPress, 5);
    w32(0x80175A7C + 24, 1);
    op(0, 0);
    // Word 1 needs a single press, so this A reaches the number: one down for the call and one
    // more for the press, 5 to 3.
    call(func_80144214, {w.addr(), 0x8000});
    EXPECT_EQ(w.s16(W::kPress), 3);
    // With the refund: a 750 chance gives one back.
    w.state(30).set16(W::kPress, 1);
    op(0, 0);
    // A pool of zeros grants the refund, so 1 - 1 + 1 stays 1; a pool of 999s does not, and the
    // count reaches 0. Unlike func_80144214, this countdown reports its end at 0 already.
    fill_pool(0);
    EXPECT_EQ(call(func_8014426C, {w.addr(), 0, 0}), 0u);
    EXPECT_EQ(w.s16(W::kPress), 1);
    fill_pool(999);
    EXPECT_EQ(call(func_8014426C, {w.addr(), 0, 0}), 1u);
    EXPECT_EQ(w.s16(W::kPress), 0);
    w.set16(W::kPress, 0);
    // With a last argument of 1, a count of 0 neither drops further nor reports an end.
    EXPECT_EQ(call(func_8014426C, {w.addr(), 0, 1}), 0u);
    EXPECT_EQ(w.s16(W::kPress), 0) << "kept at 0";
}

// The tap tracker.
class Taps : public WrestlerTest {
protected:
    Wrestler w = Wrestler(nullptr, 0);
    std::vector<uint32_t> rules;
    uint32_t rule_result = 1;
    void SetUp() override {
        WrestlerTest::SetUp();
        w = enter(1);
        // Takes the place of the rule check: notes the rule number asked for in r6 and answers
        // with rule_result, which the tracker returns.
        fake(0x80126050, [this](uint8_t*, zarnet_context* c) {
            EXPECT_EQ(U32(c->r4), M::record_of(1));
            EXPECT_EQ(U32(c->r5), 0u);
            rules.push_back(U32(c->r6));
            c->r2 = rule_result;
        });
    }
    uint32_t tap(uint32_t held, uint32_t pressed, int32_t which) {
        return call(func_80144414, {w.addr(), held, pressed, uint32_t(which)});
    }
    // One halfword per wrestler; +2 is wrestler 1, the one entered.
    uint16_t bits() const { return w16(0x8016BEB8 + 2); }
    uint16_t hold() const { return w16(0x8016BEB0 + 2); }
};

TEST_F(Taps, RecordingTapsAndHolds) {
    struct Case {
        const char* name;
        int16_t state, sub;
        uint32_t held, pressed;
        uint16_t bits, hold;
    };
    // Bit 0x01 marks a press in this frame; 0x04, 0x08 and 0x10 are A, R and L. The others tell
    // the situation: 0x100 state 54, 0x80 state 56, 0x40 and 0x20 state 53 with sub-state 0 and 1.
    // The hold count starts only if the pressed button is also held: R pressed with L held leaves
    // it at 0.
    for (const Case c : {Case{"R in state 54", 54, 0, 0x0010, 0x0010, 0x0109, 1},
                         Case{"L in state 56", 56, 0, 0x0020, 0x0020, 0x0091, 1},
                         Case{"A in state 53, sub-state 1", 53, 1, 0x8000, 0x8000, 0x0025, 1},
                         Case{"A in state 53", 53, 0, 0x8000, 0x8000, 0x0045, 1},
                         Case{"R over L", 30, 0, 0x0030, 0x0030, 0x0009, 1},
                         Case{"pressed but let go", 30, 0, 0x0000, 0x8000, 0x0001, 0},
                         Case{"held another one", 30, 0, 0x0020, 0x0010, 0x0009, 0}}) {
        w16(0x8016BEB0 + 2, 0), w16(0x8016BEB8 + 2, 0);
        w.state(c.state, c.sub);
        EXPECT_EQ(tap(c.held, c.pressed, 1), 0u);
        EXPECT_EQ(bits(), c.bits) << c.name;
        EXPECT_EQ(hold(), c.hold) << c.name;
    }
    // Holding on counts frames; case 0 takes the frame's mark away.
    w.state(30);
    tap(0x0010, 0x0010, 1);
    tap(0x0010, 0, 1);
    tap(0x0010, 0, 1);
    EXPECT_EQ(hold(), 3);
    EXPECT_EQ(tap(0, 0, 0), 0u);
    // Only the mark 0x01 goes; the record of R stays.
    EXPECT_EQ(bits(), 0x0008);
}

TEST_F(Taps, QuickTapsApplyTheStatesRule) {
    struct Case {
        const char* name;
        int which;
        uint16_t bits, hold;
        uint8_t control;
        int32_t rule; // 0: no rule asked
        uint32_t v0;
    };
    // Cases 2, 3 and 4 ask about R, L and A. A tap needs the frame mark, its own button's bit, a
    // hold of at most 2, a clear control bit and a recorded state bit. That last bit picks the
    // rule: 0x100 gives 18, 0x80 gives 17, 0x40 gives 16 and 0x20 gives 15.
    for (const Case c : {Case{"R in state 54", 2, 0x0109, 1, 0, 18, 1}, Case{"L in state 56", 3, 0x0091, 2, 0, 17, 1},
                         Case{"A, sub-state 0", 4, 0x0045, 0, 0, 16, 1}, Case{"A, sub-state 1", 4, 0x0025, 0, 0, 15, 1},
                         Case{"held too long", 2, 0x0109, 3, 0, 0, 0}, Case{"another button", 3, 0x0109, 0, 0, 0, 0},
                         Case{"not this frame", 2, 0x0108, 0, 0, 0, 0}, Case{"control bit", 2, 0x0109, 0, 1, 0, 0},
                         Case{"no state kind", 2, 0x0009, 0, 0, 0, 0}, Case{"case 5", 5, 0x0109, 0, 0, 0, 0}}) {
        rules.clear();
        w16(0x8016BEB8 + 2, c.bits), w16(0x8016BEB0 + 2, c.hold);
        w.set8(W::kControl, c.control);
        EXPECT_EQ(tap(0, 0, c.which), c.v0) << c.name;
        // A tap that fails these conditions must not even ask for a rule, so the list has to stay
        // empty.
        EXPECT_EQ(rules, c.rule == 0 ? std::vector<uint32_t>{} : std::vector<uint32_t>{uint32_t(c.rule)}) << c.name;
    }
    rule_result = 0;
    w16(0x8016BEB8 + 2, 0x0109), w16(0x8016BEB0 + 2, 0), w.set8(W::kControl, 0);
    EXPECT_EQ(tap(0, 0, 2), 0u) << "the rule does not apply";
}

} // namespace
