// Contact separation: overlaps measured from the contact block, pushes
// nearest first by mode and side mask, the probe, the wrappers, the gated
// push, and the fixed-point proximity query.
#include <cmath>

#include "match_kit.hpp"

// Runs the contact separation routines against wrestlers placed in emulated memory and checks what
// they return and which moves they make. The first fixture gives two bodies a combined reach of
// 66, so the expected pushes follow from plain distances: 40 apart overlaps by 26. The tests of
// the main routine run it for real, while those of its callers replace it with a recorder and
// compare argument words. The last fixture stands apart and tests a search over four points. Since
// pushes and flags stay in the records, tests with several cases put the wrestler back or rewrite
// its fields before each one.
GAME_DECL(8013E7AC);
GAME_DECL(8013E35C);
GAME_DECL(8013E40C);
GAME_DECL(8013E434);
GAME_DECL(8013E460);
GAME_DECL(8013E490);
GAME_DECL(8013E4C0);
GAME_DECL(8013E4E8);
GAME_DECL(8013E56C);
GAME_DECL(8013E660);
GAME_DECL(8013E200);

namespace {

using namespace match_test;

constexpr uint16_t kHeight1 = 0x08;
// Scratch address for a vector of three floats: x at +0, y at +4, z at +8.
constexpr uint32_t kOffset = 0x80200000;

class Separation : public MatchTest {
protected:
    // A placeholder without memory behind it until SetUp assigns the real record, so nothing may
    // use it earlier.
    Wrestler a = Wrestler(nullptr, 0);
    void SetUp() override {
        MatchTest::SetUp();
        // The routines read these constants from game memory as doubles, so each test has to have
        // them written before its first call. The expected overlaps below depend on them; the
        // extra reach of 10, for example, is the gap between 23 and 33 in the extra reach test.
        f64(M::Data::kNoOverlap, -1.0);
        f64(M::Data::kExtraReach, 10.0);
        f64(M::Data::kEllipseLength, 0.25);
        f64(M::Data::kEllipseMinimum, 1.0);
        f64(M::Data::kEllipseBase, 0.5);
        a = body_at(0, 0.0f, 0.0f);
    }
    // A wrestler of height class 1 (all may touch) with its body at (x, z).
    Wrestler body_at(int k, float x, float z) {
        Wrestler w = enter(k, x, z);
        w.set16(W::kFlagsA, kHeight1);
        return w;
    }
    // Clears the recorded moves first, so that afterwards they belong to this call alone. The mode
    // is the fifth argument and goes in the second list, after the four register arguments. The
    // result is the index of the nearest overlapping wrestler, or -1 for none.
    int32_t separate(uint32_t divisor, uint32_t sides, int32_t left_out, int32_t mode) {
        moves.clear();
        return int32_t(call(func_8013E7AC, {a.addr(), divisor, sides, uint32_t(left_out)}, {uint32_t(mode)}));
    }
    // The divisor travels as the bit pattern of a float in an integer argument, so a plain cast to
    // integer would pass a different number.
    static uint32_t div(float d) { return float_to_bits(d); }
};

TEST_F(Separation, QueryReportsTheNearestOverlapAndMovesNothing) {
    body_at(1, 0.0f, 50.0f);   // overlap 16
    body_at(2, 40.0f, 0.0f);   // overlap 26, nearer
    body_at(3, 0.0f, -200.0f); // far
    // Mode 0 only asks. The overlaps are 66 - 50 = 16 and 66 - 40 = 26, so the deeper one,
    // wrestler 2, is the answer although wrestler 1 has the lower index.
    EXPECT_EQ(separate(div(4.0f), 0, -1, 0), 2);
    EXPECT_TRUE(moves.empty());
    leave(1), leave(2);
    EXPECT_EQ(separate(div(4.0f), 0, -1, 0), -1);
}

TEST_F(Separation, PushesEveryOverlapNearestFirst) {
    body_at(1, 0.0f, 50.0f); // straight ahead: pushed straight back
    body_at(2, 40.0f, 0.0f); // to the side: pushed directly away
    // Each overlap is divided by the divisor to give its own push: 26 / 2 = 13 along -x for
    // wrestler 2, then 16 / 2 = 8 along -z for wrestler 1. The order of the moves is therefore by
    // overlap, not by index.
    EXPECT_EQ(separate(div(2.0f), 0, -1, 1), 2);
    ASSERT_EQ(moves.size(), 2u);
    EXPECT_NEAR(moves[0].x, -13.0f, 1e-3);
    EXPECT_NEAR(moves[0].z, 0.0f, 1e-3);
    EXPECT_NEAR(moves[1].x, 0.0f, 1e-3);
    EXPECT_NEAR(moves[1].z, -8.0f, 1e-3);
    EXPECT_EQ(moves[0].y, 0.0f);
    // The one left out is neither pushed against nor reported.
    a = body_at(0, 0.0f, 0.0f);
    EXPECT_EQ(separate(div(2.0f), 0, 2, 1), 1);
    ASSERT_EQ(moves.size(), 1u);
    EXPECT_NEAR(moves[0].z, -8.0f, 1e-3);
}

TEST_F(Separation, SideMasksLetThePushMoveOneAxis) {
    // The heading has to lie beyond 511 units of the facing. Any closer and the push would go
    // straight back, leaving x at 0 whatever the mask says. Here the distance is about 39.05 and
    // the overlap 26.95, which splits into about -20.7 in x and -17.3 in z.
    body_at(1, 30.0f, 25.0f); // heading about 571: pushed away along -x and -z
    struct Case {
        uint32_t sides;
        bool x, z;
    };
    // Bits 0x0300 keep only the x part of the push and 0x0C00 only the z part. Neither 0 nor a bit
    // above the low halfword restricts anything.
    for (const Case c : {Case{0x0300, true, false}, Case{0x0C00, false, true}, Case{0, true, true}, Case{0x10000, true, true}}) {
        a = body_at(0, 0.0f, 0.0f);
        separate(div(1.0f), c.sides, -1, 1);
        ASSERT_EQ(moves.size(), 1u);
        EXPECT_EQ(moves[0].x != 0.0f, c.x) << std::hex << c.sides;
        EXPECT_EQ(moves[0].z != 0.0f, c.z) << std::hex << c.sides;
        if (c.x) EXPECT_LT(moves[0].x, -10.0f);
    }
}

TEST_F(Separation, TheBaseAngleByMode) {
    // Holds for every case, because each puts the other body 40 away: 66 - 40 = 26. With a divisor
    // of 1 the push has this full length, and only its direction varies.
    const float overlap = 26.0f;
    struct Case {
        float ox, oz;       // the other's body point
        int32_t facing;     // own facing
        int32_t mode;
        uint8_t other_control;
        int32_t direction;  // of the push
    };
    const float r = 40.0f;
    // Angles run 4096 to the turn, with 0 along +z and 1024 along +x, hence sine for x and cosine
    // for z. The parameter hides the fixture's wrestler of the same name.
    auto at_angle = [r](int32_t a) { return std::pair<float, float>{r * float(std::sin(a * kToRadians)), r * float(std::cos(a * kToRadians))}; };
    const auto [x400, z400] = at_angle(400);
    const auto [x600, z600] = at_angle(600);
    // Adding 2048 turns a direction by half a circle. With the other at heading 1024, a facing of
    // 513 is 511 off and gives 513 + 2048 = 2561, straight back, while 512 is 512 off and gives
    // 1024 + 2048 = 3072, directly away. Mode 2 takes a further 512 off that, giving 2560, so the
    // push has equal parts in -x and -z.
    for (const Case c : {
             Case{x400, z400, 0, 1, 0, 2048},          // within 511 of the facing: straight back
             Case{x600, z600, 0, 1, 0, 600 + 2048},    // beyond: directly away
             Case{40.0f, 0.0f, 1024, 1, 0, -1024},     // straight ahead of a turned wrestler
             Case{40.0f, 0.0f, 513, 1, 0, 513 + 2048},   // 511 off the facing: straight back
             Case{40.0f, 0.0f, 512, 1, 0, 1024 + 2048},  // 512 off: directly away
             Case{40.0f, 0.0f, 0, 2, 0, 1024 - 512 + 2048}, // mode 2: turned by 512
             Case{40.0f, 0.0f, 0, 2, 0x08, 1024 + 2048},    // unless the other has +0x6A bit 3
         }) {
        a = body_at(0, 0.0f, 0.0f);
        a.facing(c.facing);
        body_at(1, c.ox, c.oz).set8(W::kControl, c.other_control);
        separate(div(1.0f), 0, -1, c.mode);
        ASSERT_EQ(moves.size(), 1u);
        // One angle unit at a length of 26 is about 0.04, so the tolerance accepts a direction
        // rounded to a neighbouring unit but not one two units off.
        EXPECT_NEAR(moves[0].x, overlap * std::sin(c.direction * kToRadians), 0.05) << c.direction;
        EXPECT_NEAR(moves[0].z, overlap * std::cos(c.direction * kToRadians), 0.05) << c.direction;
    }
}

TEST_F(Separation, ADivisorThatCannotPushStillReports) {
    body_at(2, 40.0f, 0.0f);
    // An overlap of 26 over these divisors gives infinity, zero or NaN, none of which may reach
    // the wrestler as a move. The return value does not depend on the division, so callers still
    // learn whom they touch.
    for (float d : {0.0f, INFINITY, NAN}) {
        EXPECT_EQ(separate(div(d), 0, -1, 1), 2) << d;
        EXPECT_TRUE(moves.empty()) << d;
    }
}

TEST_F(Separation, ExtraReachForBodiesOfTheirOwn) {
    // The other's body ellipse: all its points at (0, 10), half-length 29.7,
    // centre (0, 39.7); without extra reach the overlap is 33 + 29.7 - 39.7.
    struct Case {
        uint16_t area, flags_c;
        uint8_t end_byte;
        float overlap;
    };
    // The reach grows by 10, from 23 to 33, for flag 0x2000 with end byte 30, or for area bit
    // 0x0200 by itself. End byte 10 does not earn it, and neither does 0x2000 when 0x4000 is set
    // beside it.
    for (const Case c : {Case{kHeight1, 0x2000, 30, 33.0f}, Case{kHeight1, 0x2000, 10, 23.0f},
                         Case{kHeight1, 0x6000, 30, 23.0f}, Case{kHeight1 | 0x0200, 0, 0, 33.0f}}) {
        a = body_at(0, 0.0f, 0.0f);
        body_at(1, 0.0f, 10.0f).set16(W::kFlagsA, c.area).set16(W::kFlagsC, c.flags_c).set8(W::kEndByte, c.end_byte);
        separate(div(1.0f), 0, -1, 1);
        ASSERT_EQ(moves.size(), 1u);
        EXPECT_NEAR(moves[0].z, -c.overlap, 1e-3) << std::hex << c.area << " " << c.flags_c << " " << int(c.end_byte);
    }
}

TEST_F(Separation, ProbeLooksAfterAHypotheticalMove) {
    body_at(1, 0.0f, 150.0f);
    f32(kOffset, 0.0f), f32(kOffset + 4, 7.0f), f32(kOffset + 8, 100.0f);
    // From the starting place the distance of 150 is out of reach. Shifted by 100 in z it is 50,
    // an overlap of 16, so wrestler 1 is found. The probe really moves the wrestler and then moves
    // it back, which is why two moves are recorded and both the position and the body point end at
    // 0.
    EXPECT_EQ(int32_t(call(func_8013E35C, {a.addr(), kOffset, uint32_t(-1)})), 1);
    ASSERT_EQ(moves.size(), 2u);
    EXPECT_EQ(moves[0].z, 100.0f);
    EXPECT_EQ(moves[1].z, -100.0f);
    EXPECT_EQ(a.z(), 0.0f);
    EXPECT_EQ(a.body_z(), 0.0f);
    EXPECT_EQ(int32_t(call(func_8013E35C, {a.addr(), kOffset, 1})), -1) << "left out";
    // A null offset address means the wrestler is measured where it stands, 150 away.
    EXPECT_EQ(int32_t(call(func_8013E35C, {a.addr(), 0, uint32_t(-1)})), -1) << "no move";
}

TEST_F(Separation, WrappersPassTheirArguments) {
    // The recorder takes the four register arguments and one stack word, the mode. Its result of 3
    // must come back unchanged from each wrapper.
    capture(0x8013E7AC, 1, [](uint8_t*, zarnet_context* c) { c->r2 = 3; });
    const uint32_t r = a.addr(), d = div(6.0f);
    struct Case {
        TranslatedFunc* f;
        std::vector<uint32_t> args, expected; // a0-a3, mode
    };
    // The wrappers take the divisor last, whereas the routine itself wants it second, so each has
    // to reorder its arguments. 0xFFFFFFFF is -1, nobody left out.
    const Case cases[] = {
        {func_8013E40C, {r, d}, {r, d, 0, 0xFFFFFFFF, 1}},
        {func_8013E434, {r, 2, d}, {r, d, 0, 2, 1}},
        {func_8013E460, {r, 0xC00, d}, {r, d, 0xC00, 0xFFFFFFFF, 1}},
        {func_8013E490, {r, 0x300, 1, d}, {r, d, 0x300, 1, 1}},
        {func_8013E4C0, {r, d}, {r, d, 0, 0xFFFFFFFF, 2}},
    };
    for (const Case& c : cases) {
        captured.clear();
        reset_context();
        int i = 0;
        for (uint32_t v : c.args) arg(i++, v);
        run(c.f);
        EXPECT_EQ(v0(), 3u);
        ASSERT_EQ(captured.size(), 1u);
        EXPECT_EQ(captured[0].words, c.expected);
    }
}

TEST_F(Separation, DivisorByTheMotion) {
    capture(0x8013E7AC, 1);
    struct Case {
        int16_t frame;
        uint8_t last_active, end_byte;
        float divisor;
        bool contact_bits;
    };
    // Up to the last active frame the divisor is 2, and from the next frame on it is 4. Only in
    // that later part are the bits 0x6000 set, and only for end byte 2 or 18 to 47; the cases 17,
    // 18, 47 and 48 pin both edges.
    for (const Case c : {Case{3, 3, 2, 2.0f, false}, Case{4, 3, 1, 4.0f, false}, Case{4, 3, 2, 4.0f, true},
                         Case{4, 3, 17, 4.0f, false}, Case{4, 3, 18, 4.0f, true}, Case{4, 3, 47, 4.0f, true},
                         Case{4, 3, 48, 4.0f, false}}) {
        captured.clear();
        a.set16(W::kFrame, uint16_t(c.frame)).set8(W::kLastActive, c.last_active).set8(W::kEndByte, c.end_byte);
        // Written afresh for each case so that bits set by the one before cannot carry over. The 1
        // shows that other flags survive: 0x0001 becomes 0x6001.
        a.set16(W::kFlagsC, 0x0001);
        call(func_8013E4E8, {a.addr()});
        ASSERT_EQ(captured.size(), 1u);
        EXPECT_EQ(captured[0].words, (std::vector<uint32_t>{a.addr(), div(c.divisor), 0, 0xFFFFFFFF, 1}));
        EXPECT_EQ(a.u16(W::kFlagsC), c.contact_bits ? 0x6001 : 0x0001) << int(c.end_byte);
    }
}

class GatedPush : public Separation {
protected:
    Wrestler opponent = Wrestler(nullptr, 1);
    uint32_t block = 0;
    void SetUp() override {
        Separation::SetUp();
        opponent = body_at(1, 0.0f, 300.0f);
        opponent.state(21);
        // Frame 9 is well past the follow limit of 4, so by default nothing holds the push back.
        // Tests that need the limit lower the frame themselves.
        a.state(20).set8(W::kFollowLimit, 4).set16(W::kFrame, 9);
        block = build_block(0);
        // Row n holds the divisor 2 * (n + 1), giving 2, 4, 6 and 8, so the captured divisor
        // reveals which row was read.
        for (uint32_t row = 0; row < 4; ++row) f32(M::Data::kContactDivisors + 4 * row, float(row + 1) * 2.0f);
        capture(0x8013E7AC, 1, [](uint8_t*, zarnet_context* c) { c->r2 = 5; });
    }
    uint32_t push(int32_t opponent_state, int32_t row, uint32_t mask) {
        captured.clear();
        return call(func_8013E56C, {block, uint32_t(opponent_state), uint32_t(row), mask});
    }
};

TEST_F(GatedPush, SubStateBitsGateThePush) {
    struct Case {
        int16_t sub;
        uint32_t mask;
        bool pushes;
    };
    // The push needs bit (sub-state & 31) in the mask. Sub-state 16 therefore fails against
    // 0xFFFF, and 0x10004 passes for sub-state 2 through its bit 2. A negative sub-state counts as
    // 0: -3 & 31 would be 29, which mask 0x0001 lacks.
    for (const Case c : {Case{0, 0x0001, true}, Case{0, 0x0002, false}, Case{-3, 0x0001, true}, Case{1, 0x0002, true},
                         Case{5, 0x0020, true}, Case{5, 0x0010, false},
                         Case{37, 0x0020, true}, // 1 << (37 & 31)
                         Case{16, 0xFFFF, false}, Case{2, 0x10004, true}}) {
        a.set16(W::kSubState, uint16_t(c.sub));
        const uint32_t v = push(-1, 3, c.mask);
        EXPECT_EQ(captured.size(), c.pushes ? 1u : 0u) << c.sub << " mask " << c.mask;
        EXPECT_EQ(v, c.pushes ? 5u : 0u);
    }
    // The loop's last case pushed, so its capture is still here to be examined; a last case
    // without a push would leave nothing to check.
    ASSERT_EQ(captured.size(), 1u);
    EXPECT_EQ(captured[0].words, (std::vector<uint32_t>{a.addr(), float_to_bits(8.0f), 0, 0xFFFFFFFF, 1}));
}

TEST_F(GatedPush, AnOpponentInTheNamedStateMarksInsteadOfPushing) {
    a.set16(W::kFrame, 4).set16(W::kFlagsC, 0x0001);
    // Frame 4 equals the follow limit and still counts as within it. The result is the new flag
    // word, 0x0001 | 0x2000, rather than the 5 a push would return.
    EXPECT_EQ(push(21, 3, 1), 0x2001u);
    EXPECT_TRUE(captured.empty());
    EXPECT_EQ(a.u16(W::kFlagsC), 0x2001);
    // One frame past the follow limit it pushes; a motion ending in 20..47
    // marks too; no divisor row gives -4.
    a.set16(W::kFrame, 5).set16(W::kFlagsC, 0x0001).set8(W::kEndByte, 30);
    EXPECT_EQ(push(21, -1, 1), 0xFFFFFFFCu);
    EXPECT_TRUE(captured.empty());
    EXPECT_EQ(a.u16(W::kFlagsC), 0x2001);
    a.set16(W::kFlagsC, 0x0001).set8(W::kEndByte, 19);
    EXPECT_EQ(push(22, 1, 1), 5u);
    EXPECT_EQ(a.u16(W::kFlagsC), 0x0001);
    ASSERT_EQ(captured.size(), 1u);
    EXPECT_EQ(captured[0].words[1], float_to_bits(4.0f));
}

TEST_F(GatedPush, PerStateTableGivesTheParameters) {
    capture(0x8013E56C, 0, [](uint8_t*, zarnet_context* c) { c->r2 = 9; });
    struct Case {
        uint16_t word;
        int32_t opponent_state, row;
        uint32_t mask;
    };
    // The low 12 bits are the mask. Bits 0x1000 and 0x2000 pick row 1 or 3, and 0x4000 and 0x8000
    // pick opponent state 21 or 19; the lower bit of a pair wins when both are set, and neither
    // gives -1. So 0x5024 yields state 21, row 1 and mask 0x024.
    for (const Case c : {Case{0x4000 | 0x1000 | 0x024, 21, 1, 0x024}, Case{0x8000 | 0x2000 | 0x003, 19, 3, 0x003},
                         Case{0xC000 | 0x3000, 21, 1, 0}, Case{0x0FFF, -1, -1, 0xFFF}}) {
        captured.clear();
        // Table entries are two bytes each, indexed by the wrestler's own state, which the fixture
        // set to 20.
        w16(M::Data::kContactStates + 2 * 20, c.word);
        EXPECT_EQ(call(func_8013E660, {block}), 9u);
        ASSERT_EQ(captured.size(), 1u);
        EXPECT_EQ(captured[0].words,
                  (std::vector<uint32_t>{block, uint32_t(c.opponent_state), uint32_t(c.row), c.mask}))
            << std::hex << c.word;
    }
    captured.clear();
    a.set16(W::kFlagsD, 0x0200);
    // With this bit set the routine stops before the table lookup and returns the tested bit
    // itself.
    EXPECT_EQ(call(func_8013E660, {block}), 0x0200u);
    EXPECT_TRUE(captured.empty());
}

class FixedPoints : public MatchTest {
protected:
    void SetUp() override {
        MatchTest::SetUp();
        // Stored as x, z pairs of 8 bytes each. Their order matters, since the search stops at the
        // first match and does not look for the nearest.
        const float points[4][2] = {{100.0f, 100.0f}, {-100.0f, 100.0f}, {0.0f, 0.0f}, {50.0f, 0.0f}};
        for (uint32_t i = 0; i < 4; ++i) f32(M::Data::kFixedPoints + 8 * i, points[i][0]), f32(M::Data::kFixedPoints + 8 * i + 4, points[i][1]);
    }
};

TEST_F(FixedPoints, TheFirstPointWithinReach) {
    const Wrestler w = enter(0, 100.0f, 150.0f);
    struct Case {
        float x, z;
        uint32_t reach_case;
        int32_t found;
    };
    // The distances bracket each reach. Case 0 takes in 40 but not 50, case 1 takes in 50 but not
    // 67, case 2 takes in 67 but not 80, and case 3 takes in 90. From (-30, 60), point 2 is 67.1
    // away and point 1 is 80.6, so the widest reach answers 1, the lower number, though point 2 is
    // nearer. Case 4 has no reach and finds nothing.
    for (const Case c : {Case{10.0f, 0.0f, 0, 2}, // points 2 and 3 both within: the lower number
                         Case{50.0f, 50.0f, 0, -1}, Case{50.0f, 50.0f, 1, 3}, Case{-30.0f, 60.0f, 2, 2},
                         Case{-30.0f, 60.0f, 3, 1}, Case{-30.0f, 60.0f, 1, -1}, Case{100.0f, 190.0f, 3, 0},
                         Case{10.0f, 0.0f, 4, -1}}) {
        f32(kOffset, c.x), f32(kOffset + 8, c.z);
        EXPECT_EQ(int32_t(call(func_8013E200, {w.addr(), kOffset, c.reach_case})), c.found) << c.x << ", " << c.z;
    }
    // Without a point, the wrestler's body point (100, 150): point 0 at 50.
    EXPECT_EQ(int32_t(call(func_8013E200, {w.addr(), 0, 1})), 0);
    EXPECT_EQ(int32_t(call(func_8013E200, {w.addr(), 0, 0})), -1);
}

} // namespace
