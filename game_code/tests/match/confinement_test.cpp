// Area confinement of a wrestler's body over a synthetic area table: the
// measured body, the row chosen by the area bits and the side, the flags per
// row kind, the push with its side mask, divisor and companions, and the
// wrappers with the probe and the state rule lookup.
#include <cmath>

#include "match_kit.hpp"

GAME_DECL(8013EDB4);
GAME_DECL(8013EA60);
GAME_DECL(8013EAF8);
GAME_DECL(8013EB40);
GAME_DECL(8013EB78);
GAME_DECL(8013EBB4);
GAME_DECL(8013EBF4);
GAME_DECL(8013EC30);
GAME_DECL(8013EC74);

namespace {

using namespace match_test;

constexpr uint16_t kRow0 = 0x08, kPointArea = 0x10, kSideArea = 0x20;
constexpr uint32_t kAllPoints = 0xFFFFE;
constexpr uint32_t kPoints = 0x80200000, kPoint = 0x80200040;

class Confinement : public MatchTest {
protected:
    Wrestler w = Wrestler(nullptr, 0);

    void SetUp() override {
        MatchTest::SetUp();
        // Row r keeps x and z within +-(100 + r): the push tells the row.
        for (uint32_t r = 0; r < 16; ++r) {
            const float e = 100.0f + float(r);
            const uint32_t at = M::Data::kAreaTable + 16 * r;
            f32(at, e), f32(at + 4, e), f32(at + 8, -e), f32(at + 12, -e);
        }
        f64(M::Data::kBoxLow, -10.0);
        f64(M::Data::kBoxHigh, 10.0);
        f64(M::Data::kExtentFactor, 0.5);
        f64(M::Data::kArea13Threshold, -50.0);
        w = enter(0);
        enter(1, 500.0f, 500.0f);
        enter(2, -500.0f, 500.0f);
    }
    // Places the whole body at (x, z).
    void at(float x, float z) { w.place(x, z).pose_at(x, z); }
    uint32_t confine(uint32_t divisor_bits, uint32_t sides, uint32_t point_mask, uint32_t apply, uint32_t second = 0,
                     uint32_t third = 0, uint32_t follow = 0, uint32_t points = 0, uint32_t point = 0) {
        moves.clear();
        return call(func_8013EDB4, {w.addr(), second, third, divisor_bits},
                    {follow, points, point, sides, point_mask, apply});
    }
    uint32_t measure(uint32_t point_mask) { return confine(float_to_bits(1.0f), 0, point_mask, 0); }
    static uint32_t div(float d) { return float_to_bits(d); }
};

TEST_F(Confinement, BoxModeMeasuresTheChosenPoints) {
    w.set16(W::kFlagsA, kRow0);
    at(95.0f, 0.0f);
    EXPECT_EQ(measure(0), 0u) << "point 1 alone is inside";
    EXPECT_EQ(measure(0x2), 0x0100u) << "widened by +-10: half size 10";
    // Points 2-19 widen the box only where they lie outside it.
    w.joint(7, 99.0f, 0.0f, -150.0f);
    EXPECT_EQ(measure(1u << 7), 0x0400u) << "z from -150 to 0: centre -75, half 75";
    EXPECT_EQ(measure(1u << 8), 0u) << "point 8 is not in the mask's choice";
    // Wider than its area: both x flags, and the later push stands.
    w.joint(2, -150.0f, 0.0f, 0.0f).joint(3, 150.0f, 0.0f, 0.0f);
    EXPECT_EQ(confine(div(1.0f), 0, 0xC, 1), 0x0300u);
    ASSERT_EQ(moves.size(), 1u);
    EXPECT_EQ(moves[0].x, (100.0f - 150.0f) - 0.0f);
}

TEST_F(Confinement, PushesAShareOfTheOvershootOnTheAllowedSides) {
    w.set16(W::kFlagsA, kRow0);
    struct Case {
        float x, z;
        uint32_t sides;
        float divisor;
        uint32_t flags;
        float move_x, move_z;
    };
    for (const Case c : {
             Case{150.0f, 0.0f, 0, 2.0f, 0x0100, -25.0f, 0.0f},
             Case{-120.0f, 0.0f, 0, 4.0f, 0x0200, 5.0f, 0.0f},
             Case{0.0f, 130.0f, 0, 1.0f, 0x0800, 0.0f, -30.0f},
             Case{0.0f, -110.0f, 0, 2.0f, 0x0400, 0.0f, 5.0f},
             Case{150.0f, 150.0f, 0x0F00, 2.0f, 0x0900, -25.0f, -25.0f},
             Case{150.0f, 150.0f, 0x0C00, 2.0f, 0x0900, 0.0f, -25.0f}, // no x bits: x stays
             Case{150.0f, 150.0f, 0x0100, 2.0f, 0x0900, -25.0f, 0.0f},
             Case{150.0f, 150.0f, 0x10000, 2.0f, 0x0900, -25.0f, -25.0f}, // low halfword 0: all
         }) {
        at(c.x, c.z);
        EXPECT_EQ(confine(div(c.divisor), c.sides, 0, 1), c.flags) << c.x << ", " << c.z;
        ASSERT_EQ(moves.size(), 1u);
        EXPECT_EQ(moves[0].routine, 0x80142C74u);
        EXPECT_EQ(moves[0].x, c.move_x) << c.x << ", " << c.z << " sides " << c.sides;
        EXPECT_EQ(moves[0].y, 0.0f);
        EXPECT_EQ(moves[0].z, c.move_z) << c.x << ", " << c.z << " sides " << c.sides;
    }
    // Measuring only gives the same flags and moves nothing.
    at(150.0f, 150.0f);
    EXPECT_EQ(confine(div(2.0f), 0, 0, 0), 0x0900u);
    EXPECT_TRUE(moves.empty());
}

TEST_F(Confinement, ADivisorThatCannotPushMovesNothing) {
    w.set16(W::kFlagsA, kRow0);
    at(150.0f, 0.0f);
    for (float d : {0.0f, -0.0f, INFINITY, NAN}) {
        EXPECT_EQ(confine(div(d), 0, 0, 1, enter(1).addr()), 0x0100u) << d;
        EXPECT_TRUE(moves.empty()) << d;
        EXPECT_EQ(w.x(), 150.0f);
    }
}

TEST_F(Confinement, CompanionsAndPointsMoveAlongWhileTheMotionAllows) {
    w.set16(W::kFlagsA, kRow0);
    const Wrestler second = wrestler(1), third = wrestler(2);
    w.set8(W::kFollowLimit, 5);
    for (int16_t frame : {4, 5, 6}) {
        at(150.0f, 0.0f);
        w.set16(W::kFrame, uint16_t(frame));
        for (uint32_t i = 0; i < 3; ++i) f32(kPoints + 16 * i, 1.0f), f32(kPoints + 16 * i + 8, 2.0f);
        f32(kPoint, 3.0f), f32(kPoint + 8, 4.0f);
        confine(div(2.0f), 0, 0, 1, second.addr(), third.addr(), w.addr(W::kMotionBlock), kPoints, kPoint);
        const bool follow = frame <= 5;
        EXPECT_EQ(moves_of(w.addr()).size(), 1u);
        EXPECT_EQ(moves_of(second.addr()).size(), follow ? 1u : 0u) << frame;
        EXPECT_EQ(moves_of(third.addr()).size(), follow ? 1u : 0u) << frame;
        for (uint32_t i = 0; i < 3; ++i) {
            EXPECT_EQ(f32(kPoints + 16 * i), -24.0f);
            EXPECT_EQ(f32(kPoints + 16 * i + 8), 2.0f);
        }
        EXPECT_EQ(f32(kPoint), -22.0f);
    }
    // Without a follow-limit block the companions always move.
    w.set16(W::kFrame, 100);
    at(150.0f, 0.0f);
    confine(div(2.0f), 0, 0, 1, second.addr());
    EXPECT_EQ(moves_of(second.addr()).size(), 1u);
}

TEST_F(Confinement, PointModeTakesThePlacementOrMixesItWithPointOne) {
    // Row 7 + sector of body point 1 (1 here, along +x): limit 108.
    w.set16(W::kFlagsA, kPointArea | 0x40);
    w.place(120.0f, 0.0f).body(0.0f, 0.0f).joint(1, 50.0f, 0.0f, 0.0f);
    // Body point 1 at x 50: sector 1.
    EXPECT_EQ(measure(kAllPoints), 0x0100u) << "the placement 120 exceeds 108";
    w.set16(W::kFlagsC, 0x0800);
    struct Case {
        int16_t selector;
        float px, pz, bx, bz;
        uint32_t flags;
    };
    // Point 1 at (200, 150) stays in sector 1: row 8 again.
    for (const Case c : {Case{1, 50.0f, 0.0f, 200.0f, 150.0f, 0x0800},  // x from the placement, z from point 1
                         Case{3, 50.0f, 0.0f, 200.0f, 150.0f, 0x0800},
                         Case{0, 50.0f, 0.0f, 200.0f, 150.0f, 0x0100},  // x from point 1, z from the placement
                         Case{2, 50.0f, 0.0f, 200.0f, 150.0f, 0x0100},
                         Case{9, 50.0f, 0.0f, 200.0f, 150.0f, 0x0900}}) { // point 1 for both
        w.set16(W::kSector, uint16_t(c.selector)).place(c.px, c.pz).joint(1, c.bx, 0.0f, c.bz);
        EXPECT_EQ(measure(0), c.flags) << "selector " << c.selector;
    }
}

TEST_F(Confinement, SideAreasReportInTheHighHalfWithTheirMasks) {
    w.set16(W::kFlagsA, kSideArea);
    // Rows 3-6: masks for the sides each row may push.
    w32(M::Data::kAreaSideMasks + 4 * 3, 0x0800); // sector 0
    w32(M::Data::kAreaSideMasks + 4 * 4, 0x0100); // sector 1
    w32(M::Data::kAreaSideMasks + 4 * 5, 0x0400); // sector 2
    w32(M::Data::kAreaSideMasks + 4 * 6, 0x0200); // sector 3
    // Along +x (sector 1, row 4, limit 104): the row's own side.
    at(150.0f, 0.0f);
    EXPECT_EQ(measure(0), 0x00000100u);
    // The z side is not in the mask: reported shifted.
    at(110.0f, 106.0f);
    w.joint(1, 110.0f, 0.0f, 106.0f);
    EXPECT_EQ(measure(0), 0x08000100u) << "x in the mask, z reported high";
}

TEST_F(Confinement, SideAreaRepeatsOnceWithTheCentresSide) {
    w.set16(W::kFlagsA, kSideArea);
    w32(M::Data::kAreaSideMasks + 4 * 4, 0x0300);
    w32(M::Data::kAreaSideMasks + 4 * 6, 0x0100);
    // Point 1 in sector 1 (row 4) but the box centre in sector 3 (row 6).
    at(150.0f, 0.0f);
    w.joint(2, -450.0f, 0.0f, 0.0f);
    // x from -450 to 150: centre -150, half 300: both x flags (0x300).
    // Row 4: 0x300 & 0x300 -> other bits (none) high; centre in sector 3:
    // repeated with row 6: 0x300 & 0x100 -> 0x200 high, and row 6's mask.
    EXPECT_EQ(measure(0x4), 0x02000000u | 0x0100u);
}

TEST_F(Confinement, DefaultAreaAndTheSplitRows) {
    // No area bits: row 13 (limit 113), flags high, 0x0401 with the z minimum.
    at(0.0f, -120.0f);
    EXPECT_EQ(measure(0), 0x04000401u);
    at(120.0f, -40.0f);
    EXPECT_EQ(measure(0), 0x01000000u) << "z -40 is not below the threshold -50";
    at(120.0f, -60.0f);
    EXPECT_EQ(measure(0), 0x01040000u) << "an x side below the threshold";

    // Side area in sector 0 with setup byte 4: rows 14 (x < 0) and 15.
    w.set16(W::kFlagsA, kSideArea);
    w8(M::kSetupByte, 4);
    at(-5.0f, 120.0f); // row 14, limit 114: z max
    EXPECT_EQ(measure(0), 0x08000000u);
    at(5.0f, 120.0f);
    EXPECT_EQ(measure(0), 0x08000000u);
    // Row 15 adds 0x0002 to an x minimum, row 14 0x0008 to an x maximum.
    w.place(0.0f, 0.0f).pose_at(0.0f, 200.0f);
    w.joint(2, -150.0f, 0.0f, 200.0f).joint(3, 140.0f, 0.0f, 200.0f); // centre x -5: row 14
    EXPECT_EQ(measure(0xC), 0x0B080000u) << "both x sides and z max; 0x0008 with the x max";
    w.joint(2, -150.0f, 0.0f, 200.0f).joint(3, 150.0f, 0.0f, 200.0f); // centre x 0: row 15
    EXPECT_EQ(measure(0xC), 0x0B020000u) << "0x0002 with the x min";
    // A z minimum: in sector 0 reported low, elsewhere the side row decides.
    w32(M::Data::kAreaSideMasks + 4 * 5, 0x0800);
    w.pose_at(-5.0f, 120.0f);
    w.joint(2, -5.0f, 0.0f, -200.0f).joint(3, -5.0f, 0.0f, 400.0f); // centre z 100: sector 0
    EXPECT_EQ(measure(0xC), 0x08000400u);
    w.joint(2, -5.0f, 0.0f, -400.0f); // centre z -140: sector 2, row 5
    EXPECT_EQ(measure(0x4), 0x04000800u);
}

TEST_F(Confinement, ProbeMeasuresAHypotheticalMoveAndMovesBack) {
    w.set16(W::kFlagsA, kRow0);
    at(80.0f, 8.0f);
    f32(kPoint, 40.0f), f32(kPoint + 4, 1000.0f), f32(kPoint + 8, -4.0f);
    EXPECT_EQ(call(func_8013EA60, {w.addr(), 0, kPoint}), 0x0100u);
    ASSERT_EQ(moves.size(), 2u);
    EXPECT_EQ(moves[0].routine, 0x80142BE0u);
    EXPECT_EQ(moves[0].x, 40.0f);
    EXPECT_EQ(moves[1].x, -40.0f);
    EXPECT_EQ(moves[1].z, 4.0f);
    EXPECT_EQ(w.x(), 80.0f);
    EXPECT_EQ(w.z(), 8.0f);
}

TEST_F(Confinement, WrappersPassTheirArguments) {
    capture(0x8013EDB4, 6, [](uint8_t*, zarnet_context* c) { c->r2 = 0x1234; });
    const uint32_t r = w.addr(), b = 0x80160000, c3 = 0x80170000, d = div(6.0f);
    struct Case {
        TranslatedFunc* f;
        std::vector<uint32_t> args, stack;
        std::vector<uint32_t> expected; // a0-a3, then stack +16..+36
    };
    const Case cases[] = {
        {func_8013EAF8, {r, d, 0x10300, kAllPoints}, {}, {r, 0, 0, d, 0, 0, 0, 0x10300, kAllPoints, 1}},
        {func_8013EB40, {r, b, c3, d}, {kAllPoints}, {r, b, c3, d, 0, 0, 0, 0, kAllPoints, 1}},
        {func_8013EB78, {r, b, c3, d}, {0xC00, 2}, {r, b, c3, d, 0, 0, 0, 0xC00, 2, 1}},
        {func_8013EBB4, {r, b, 0, d}, {0x300, kAllPoints}, {r, b, 0, d, r + 0x2C8, 0, 0, 0x300, kAllPoints, 1}},
        {func_8013EBF4, {r, b, c3, d}, {kPoint, 46}, {r, b, c3, d, 0, 0, kPoint, 0, 46, 1}},
        {func_8013EC30, {r, b, d, kPoints}, {kAllPoints}, {r, b, 0, d, 0, kPoints, 0, 0, kAllPoints, 1}},
    };
    for (const Case& c : cases) {
        captured.clear();
        reset_context();
        int i = 0;
        for (uint32_t a : c.args) arg(i++, a);
        int offset = 16;
        for (uint32_t s : c.stack) stack_word(offset, s), offset += 4;
        run(c.f);
        EXPECT_EQ(v0(), 0x1234u);
        ASSERT_EQ(captured.size(), 1u);
        EXPECT_EQ(captured[0].words, c.expected);
    }
}

TEST_F(Confinement, StateRuleRowsChooseDivisorAndCompanions) {
    capture(0x8013EDB4, 6);
    struct Row {
        int16_t key, second_state, third_state;
        float carried_divisor;
        uint32_t point_mask;
        float divisor;
    };
    const Row rows[] = {{40, 41, 42, 6.0f, 0x2, 2.0f}, {50, 51, -2, 8.0f, kAllPoints, 4.0f}, {-1, 0, 0, 0, 0, 0}};
    for (uint32_t n = 0; n < 3; ++n) {
        const uint32_t at = M::Data::kAreaRules + 20 * n;
        w16(at, uint16_t(rows[n].key)), w16(at + 2, uint16_t(rows[n].second_state)), w16(at + 4, uint16_t(rows[n].third_state));
        f32(at + 8, rows[n].carried_divisor), w32(at + 12, rows[n].point_mask), f32(at + 16, rows[n].divisor);
    }
    Wrestler second = wrestler(1), third = wrestler(2);
    struct Case {
        int16_t state, second_state, third_state;
        bool with_third;
        uint32_t expected_second, expected_third, divisor, follow, point_mask;
    };
    const uint32_t block = w.addr(W::kMotionBlock);
    for (const Case c : {
             Case{40, 41, 0, true, second.addr(), 0, div(6.0f), block, 0x2},
             Case{40, 0, 42, true, 0, third.addr(), div(6.0f), block, 0x2},
             Case{40, 0, 42, false, 0, 0, div(2.0f), 0, 0x2},
             Case{40, 0, 0, true, 0, 0, div(2.0f), 0, 0x2},
             Case{50, 51, 0, true, second.addr(), 0, div(8.0f), block, kAllPoints},
         }) {
        captured.clear();
        w.state(c.state);
        second.state(c.second_state);
        third.state(c.third_state);
        call(func_8013EC74, {w.addr(), second.addr(), c.with_third ? third.addr() : 0, 0x0C00});
        ASSERT_EQ(captured.size(), 1u) << c.state;
        const std::vector<uint32_t> expected{w.addr(), c.expected_second, c.expected_third, c.divisor,
                                             c.follow, 0, 0, 0x0C00, c.point_mask, 1};
        EXPECT_EQ(captured[0].words, expected) << c.state << " " << c.second_state << " " << c.third_state;
    }
    // A state without a row: 0, nothing called.
    captured.clear();
    w.state(60);
    EXPECT_EQ(call(func_8013EC74, {w.addr(), second.addr(), 0, 0}), 0u);
    EXPECT_TRUE(captured.empty());
}

TEST_F(Confinement, StateRuleWalkStopsAfter64Rows) {
    capture(0x8013EDB4, 6);
    for (uint32_t n = 0; n < 64; ++n) w16(M::Data::kAreaRules + 20 * n, 7);
    w16(M::Data::kAreaRules + 20 * 64, 9); // row 65: never read
    w.state(9);
    EXPECT_EQ(call(func_8013EC74, {w.addr(), wrestler(1).addr(), 0, 0}), 0u);
    EXPECT_TRUE(captured.empty());
    w.state(7);
    call(func_8013EC74, {w.addr(), wrestler(1).addr(), 0, 0});
    EXPECT_EQ(captured.size(), 1u);
}

} // namespace
