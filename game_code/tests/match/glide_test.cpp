// The glide: target point, facing and frame count by the mover's state, the
// per-frame step and turn, the limits of states 17 and 19, a frame count of
// 0, states without a case, and the glide step.
#include <cmath>
#include <functional>

#include "wrestler_kit.hpp"

// 80145840 works out the step, turn and frame count and stores them in the mover's record;
// 80146C28 then uses them up, one frame per call.
GAME_DECL(80145840);
GAME_DECL(80146C28);

namespace {

using namespace wrestler_test;

// Angles as the overlay wraps them: sums into signed 12 bits, differences
// once into -2048..+2048.
int32_t wrap12(int32_t a) { return (a & 0x800) ? int32_t(uint32_t(a) | 0xFFFFF000u) : int32_t(uint32_t(a) & 0x7FFu); }
// One correction is enough for two angles already in 12-bit range: 1500 - (-1500) = 3000 becomes
// -1096. A difference of exactly 2048 or -2048 keeps its sign, which decides the way of a half
// turn.
int32_t difference(int32_t a, int32_t b) {
    const int32_t d = a - b;
    return d > 2048 ? d - 4096 : d < -2048 ? d + 4096 : d;
}

// Facing table k (1-4) holds 100 k + sector; anchor point i is (10 i, -20 i).
int32_t table(int k, int i) { return 100 * k + i; }

struct Point {
    float x, z;
};

class Glide : public WrestlerTest {
protected:
    // Mover and other wrestler. Both are placeholders until reset_records() enters them.
    Wrestler m = Wrestler(nullptr, 0), o = Wrestler(nullptr, 1);

    void SetUp() override {
        WrestlerTest::SetUp();
        for (uint32_t k = 1; k <= 4; ++k) {
            // The tables lie 16 bytes apart with one word per sector. Distinct values let an
            // expected facing name its source: 203 can come only from table 2, sector 3.
            for (uint32_t i = 0; i < 4; ++i) w32(0x80153C10 + 16 * (k - 1) + 4 * i, uint32_t(table(int(k), int(i))));
        }
        for (uint32_t i = 0; i < 4; ++i) f32(0x80153BF0 + 8 * i, 10.0f * float(i)), f32(0x80153BF4 + 8 * i, -20.0f * float(i));
        // Limits used by states 17 and 19: -100 and 100 for x, -90 and 90 for z. They differ so
        // that a value such as 95 is past the z limit but would be within the x limit.
        f64(0x80157E50, -100.0), f64(0x80157E58, 100.0), f64(0x80157E60, -90.0), f64(0x80157E68, 90.0);
        reset_records();
    }
    // The mover at (0, 0) facing 0 with its body point there; the other at
    // (50, 100) facing 1000, its body point at (60, 110).
    void reset_records() {
        m = enter(0, 0.0f, 0.0f);
        o = enter(1, 50.0f, 100.0f);
        o.pose_at(60.0f, 110.0f).facing(1000);
        // The four sectors are all different, so the table entry that gets used tells which one
        // was read: 1 is the mover's saved sector, 2 the other's saved one, 3 the other's current
        // one.
        m.set16(W::kSavedSector, 1).set16(W::kSector, 0);
        o.set16(W::kSavedSector, 2).set16(W::kSector, 3);
        m.set32(W::kEntry, 0x80210000);
        o.set32(W::kEntry, 0x80210020);
        // Clears both entries, 0x20 bytes each, so that a code or side byte written by one case
        // does not steer the next.
        for (uint32_t a = 0x80210000; a < 0x80210040; a += 4) w32(a, 0);
    }
    // Turns the offset (bx, bz) by angle r and adds it to a. At r = 0 the offset is added as it
    // is; after a quarter turn bz runs along +x and bx along -z.
    static Point around(Point a, float bx, float bz, int32_t r) {
        const float radians = float(double(r) * kToRadians);
        const float c = std::cos(radians), s = std::sin(radians);
        return {a.x + (bx * c + bz * s), a.z + (bz * c - bx * s)};
    }
    Point pos(const Wrestler& w) const { return {w.x(), w.z()}; }
    // The body point lies (10, 10) away from the other wrestler's position, so a case that
    // measures from the wrong one of the two fails.
    Point pt(const Wrestler& w) const { return {w.body_x(), w.body_z()}; }
    // The opposite facing, wrapped again: 1000 + 2048 = 3048 has bit 11 set and becomes -1048.
    static int32_t turned(int32_t a) { return wrap12(a + 2048); }

    // Runs the set-up and checks step, turn and frames for the target c,
    // facing h and count n (turn within `slack` for headings measured by an
    // arc tangent).
    void expect_glide(const char* name, Point c, int32_t h, int32_t n, int slack = 0, uint32_t flags = 0) {
        SCOPED_TRACE(name);
        // Taken before the call, because steps and turn are measured from where the mover stands
        // and faces when the glide is set up.
        const float x0 = m.x(), z0 = m.z();
        const int32_t facing = m.facing();
        call(func_80145840, {m.addr(), o.addr(), flags});
        EXPECT_EQ(m.s16(W::kPhase), n);
        EXPECT_NEAR(m.f32(W::kStepX), (c.x - x0) / float(n), 2e-3);
        EXPECT_NEAR(m.f32(W::kStepZ), (c.z - z0) / float(n), 2e-3);
        // Integer division, so the remainder is lost: from facing 0 to -1048 in 12 frames gives
        // -87 a frame. The turns alone may therefore end slightly short of the target facing.
        EXPECT_NEAR(m.s32(W::kTurn), difference(h, facing) / n, slack);
    }
    void expect_no_glide(const char* name) {
        SCOPED_TRACE(name);
        // Nonzero leftovers in the four fields: the zeros below must have been written by the call
        // and cannot come from a fresh record.
        m.setf(W::kStepX, 5.0f).setf(W::kStepZ, 6.0f).set32(W::kTurn, 7).set16(W::kPhase, 8);
        call(func_80145840, {m.addr(), o.addr(), 0});
        EXPECT_EQ(m.f32(W::kStepX), 0.0f);
        EXPECT_EQ(m.f32(W::kStepZ), 0.0f);
        EXPECT_EQ(m.s32(W::kTurn), 0);
        EXPECT_EQ(m.s16(W::kPhase), 0);
    }
};

TEST_F(Glide, PlacesBesideTheOtherWrestler) {
    // Anchor point 1, picked by the mover's saved sector, which reset_records() sets to 1.
    const Point p1{10.0f, -20.0f};
    struct Case {
        const char* name;
        int16_t state;
        std::function<void()> prep;
        // Target and facing are functions so that they are worked out per case, after the records
        // have been reset and prep has run.
        std::function<Point()> target;
        std::function<int32_t()> facing;
        int32_t n;
    };
    // The first five rows stand off from the anchor point, the others from the other wrestler. For
    // state 61 that is 40 units ahead of (50, 100) at facing 1000, about (89.97, 101.47), so the
    // steps over 12 frames are about 7.50 and 8.46. The state 91 rows read a code from the mover's
    // entry, and the side rows of state 163 a byte from the other's.
    const std::vector<Case> cases = {
        {"10", 10, [] {}, [&] { return around(p1, 0, 73.539101f, table(4, 1)); }, [] { return table(3, 1); }, 8},
        {"125", 125, [] {}, [&] { return around(p1, 0, 73.539101f, table(4, 1)); }, [] { return table(3, 1); }, 7},
        {"145", 145, [] {}, [&] { return around(p1, 0, 91.923882f, table(4, 1)); }, [] { return table(3, 1); }, 10},
        {"28", 28, [&] { w32(0x80210000 + 0x1C, 0x08); }, [&] { return around(p1, 0, 73.539101f, table(4, 1)); },
         [] { return table(4, 1); }, 8},
        {"28 plain", 28, [&] { w32(0x80210000 + 0x1C, 0x20); }, [&] { return around(p1, 0, 73.539101f, table(4, 1)); },
         [] { return table(3, 1); }, 8},
        {"61 in front", 61, [] {}, [&] { return around(pos(o), 0, 40, 1000); }, [] { return turned(1000); }, 12},
        {"63 behind", 63, [&] { o.set16(W::kFlagsC, 1); }, [&] { return around(pos(o), 0, 40, turned(1000)); },
         [] { return 1000; }, 12},
        {"67", 67, [] {}, [&] { return around(pos(o), 0, 40, 1000); }, [] { return turned(1000); }, 12},
        {"110", 110, [] {}, [&] { return around(pos(o), 0, 100, 1000); }, [] { return turned(1000); }, 6},
        {"111", 111, [] {}, [&] { return around(pt(o), 0, 100, 1000); }, [] { return turned(1000); }, 6},
        {"90", 90, [] {}, [&] { return around(pt(o), 0, 130, 1000); }, [] { return turned(1000); }, 6},
        {"101", 101, [] {}, [&] { return around(pt(o), 0, 80, 1000); }, [] { return turned(1000); }, 6},
        {"91 tag code", 91, [&] { w16(0x80210000 + 4, 190), m.setf(W::kReach, 44.0f); },
         [&] { return around(pt(o), 0, 44, 1000); }, [] { return turned(1000); }, 6},
        {"91 code 72", 91, [&] { w16(0x80210000 + 4, 72); }, [&] { return around(pt(o), 0, 73.5f, 1000); },
         [] { return turned(1000); }, 6},
        {"91 code 73", 91, [&] { w16(0x80210000 + 4, 73); }, [&] { return around(pt(o), 0, 53.5f, 1000); },
         [] { return turned(1000); }, 6},
        {"163 side 1", 163, [&] { w8(0x80210020 + 0x17, 1); }, [&] { return around(pos(o), 33, 52, 1000); },
         [] { return turned(1000); }, 6},
        {"163 side 2, facing kept", 163, [&] { w8(0x80210020 + 0x17, 2), o.set32(W::kFlags50, 0x80); },
         [&] { return around(pos(o), -33, 52, 1000); }, [] { return 1000; }, 6},
        {"163 entry 104", 163, [&] { o.set16(W::kSelected, 104); }, [&] { return around(pos(o), 0, 100, 1000); },
         [] { return turned(1000); }, 6},
        {"163", 163, [] {}, [&] { return around(pos(o), 0, 70, 1000); }, [] { return turned(1000); }, 6},
        {"150 late", 150, [&] { m.state(150, 2); }, [&] { return around(pt(o), 0, 80, table(4, 2)); },
         [] { return table(3, 2); }, 8},
        {"150 early", 150, [&] { m.state(150, 1); }, [&] { return around(pt(o), 0, 80, table(2, 3)); },
         [] { return table(1, 3); }, 8},
    };
    for (const Case& c : cases) {
        reset_records();
        // The state is set before prep runs, because the two rows for state 150 set it again with
        // a sub-state.
        m.state(c.state);
        c.prep();
        expect_glide(c.name, c.target(), c.facing(), c.n);
    }
}

TEST_F(Glide, EdgesCornersAndWalls) {
    struct Case {
        const char* name;
        int16_t state;
        uint32_t saved;
        std::function<void()> prep;
        Point target;
        int32_t facing, n;
    };
    // Stand for a coordinate that the glide leaves alone: the mover starts at (0, 0), so a target
    // with mx or mz expects a step of 0 on that axis.
    const float mx = 0.0f, mz = 0.0f;
    // In the first row sector 1 gives a step of 230.85 / 6 = 38.475 in x and a turn of 401 / 6 =
    // 66. A facing of 2048 is a positive half turn from 0, so state 170 turns 2048 / 14 = 146 a
    // frame. Saved sector 0x2001 still reads table entry 1, but the extra bit changes the target
    // of state 147.
    const std::vector<Case> cases = {
        {"146 corner", 146, 1, [] {}, {230.85f, -230.85f}, table(4, 1), 6},
        {"146 corner, bit", 146, 3, [&] { o.set32(W::kFlags50, 0x80); }, {-229.15f, 229.15f}, table(3, 3), 6},
        {"170", 170, 1, [] {}, {-170.0f, 265.0f}, 2048, 14},
        {"170 right", 170, 1, [&] { m.set16(W::kFlagsC, 4); }, {170.0f, 265.0f}, 2048, 14},
        {"175 near", 175, 1, [&] { m.set16(W::kFlagsA, 0x0008); }, {60.0f, 193.25f}, 0, 8},
        {"175 far", 175, 1, [] {}, {mx, 266.75f}, 2048, 8},
        {"176 near", 176, 1, [&] { m.set16(W::kFlagsA, 0x0008); }, {50.0f, 193.25f}, 0, 8},
        {"128 edge", 128, 1, [&] { m.set16(W::kFlagsA, 0x0040).set16(W::kSector, 2); }, {mx, -265.0f}, table(2, 2), 6},
        {"128", 128, 1, [] {}, {mx, 195.0f}, 0, 6},
        {"120 bit 0, sector 1", 120, 1, [&] { m.set16(W::kStateFlags, 1); }, {-205.0f, mz}, table(1, 1), 7},
        {"120 bit 0", 120, 2, [&] { m.set16(W::kStateFlags, 1); }, {205.0f, mz}, table(1, 2), 7},
        {"120 bit 6", 120, 1, [&] { m.set16(W::kFlagsA, 0x0040); }, {mx, 285.0f}, 2048, 7},
        {"120 edge", 120, 3, [] {}, {-335.0f, mz}, table(2, 3), 7},
        {"157 inverted edge", 157, 1, [] {}, {-335.0f, mz}, table(1, 1), 6},
        {"147 marker", 147, 0x2001, [] {}, {85.0f, mz}, table(1, 1), 6},
        {"147 edge", 147, 0, [] {}, {mx, 473.0f}, table(1, 0), 6},
        {"147 bit 0", 147, 3, [&] { m.set16(W::kStateFlags, 1); }, {-85.0f, mz}, table(1, 3), 6},
        {"137 bit 4", 137, 1, [&] { o.set16(W::kStateFlags, 0x10); }, {50.0f, 193.5f}, table(2, 3), 6},
        {"137 bit 3", 137, 1, [&] { o.set16(W::kStateFlags, 0x08); }, {mx, 266.5f}, table(1, 0), 6},
        {"136", 136, 1, [] {}, {60.0f, 193.5f}, table(1, 3), 6},
        {"136 bit 4", 136, 1, [&] { m.set16(W::kStateFlags, 0x10); }, {mx, 266.5f}, table(2, 0), 6},
        {"124 edge", 124, 0, [] {}, {mx, 180.0f}, table(1, 0), 7},
        {"124 bit 6", 124, 0, [&] { m.set16(W::kFlagsA, 0x0040); }, {mx, 280.0f}, 2048, 7},
        {"156", 156, 2, [] {}, {mx, -150.0f}, table(1, 2), 6},
        {"123", 123, 1, [] {}, {183.0f, mz}, table(1, 1), 7},
        {"119 edge", 119, 3, [] {}, {-173.0f, mz}, table(1, 3), 7},
        {"119 bit 6", 119, 1, [&] { m.set16(W::kFlagsA, 0x0040); }, {100.0f, mz}, table(1, 1), 7},
        {"119 bit 6, other side", 119, 2, [&] { m.set16(W::kFlagsA, 0x0040); }, {-100.0f, mz}, table(1, 2), 7},
        {"121 edge", 121, 0, [] {}, {mx, 174.0f}, table(2, 0), 6},
        {"121 bit 6, 4C bit", 121, 0, [&] { m.set16(W::kFlagsA, 0x0040).set32(W::kFlags4C, 0x800000); }, {mx, 286.0f},
         table(1, 0), 6},
    };
    for (const Case& c : cases) {
        reset_records();
        m.state(c.state).set16(W::kSavedSector, uint16_t(c.saved));
        c.prep();
        expect_glide(c.name, c.target, c.facing, c.n);
    }
    // 137 without bits 3/4: in front of the other wrestler, facing its way.
    reset_records();
    m.state(137);
    expect_glide("137", around(pos(o), 0, 73, 1000), 1000, 6);
}

TEST_F(Glide, HeadingsMeasuredBetweenPoints) {
    reset_records();
    m.state(114);
    // The x distance goes first, since angle 0 points along +z. From (0, 0) to the body point at
    // (60, 110) this gives 325; state 114 turns that way and does not move.
    const int32_t toward = int32_t(std::atan2(60.0, 110.0) * kToAngle);
    expect_glide("114", {0.0f, 0.0f}, toward, 6, 1);
    reset_records();
    m.state(115);
    // The direction from the other wrestler's position to the mover, -1745. The target lies 100
    // units along it, near (5.28, 10.56), and the mover ends up facing back at 303.
    const int32_t from_other = int32_t(std::atan2(-50.0, -100.0) * kToAngle);
    expect_glide("115", around(pos(o), 0, 100, from_other), wrap12(from_other + 2048), 6, 1);
}

// Bit 0x200 turns on the x limit and 0x400 the z limit; 0x100 and 0x800 pick the high side. The x
// limit works in saved sectors 0 and 2, the z limit in 1 and 3, and sector 4 has neither. A point
// past its limit is sent to 125 on that side, so z = -95 moves outward to -125.
TEST_F(Glide, LimitsOfStates17And19) {
    struct Case {
        const char* name;
        uint32_t saved, flags;
        float bx, bz;
        Point target;
    };
    for (const Case c : {Case{"no flags", 0, 0, -150.0f, 0.0f, {-150.0f, 0.0f}},
                         Case{"x low", 0, 0x200, -150.0f, 0.0f, {-125.0f, 0.0f}},
                         Case{"x low, not below", 2, 0x200, -100.0f, 0.0f, {-100.0f, 0.0f}},
                         Case{"x high", 2, 0x300, 150.0f, 0.0f, {125.0f, 0.0f}},
                         Case{"z low", 1, 0x400, 0.0f, -95.0f, {0.0f, -125.0f}},
                         Case{"z high", 3, 0xF00, 0.0f, 95.0f, {0.0f, 125.0f}},
                         Case{"z flags in an x sector", 0, 0xC00, 0.0f, 95.0f, {0.0f, 95.0f}},
                         Case{"another sector", 4, 0xF00, 150.0f, 95.0f, {150.0f, 95.0f}}}) {
        for (int16_t state : {17, 19}) {
            reset_records();
            m.place(c.bx, c.bz).pose_at(c.bx, c.bz).facing(300);
            // These two states take their frame count from this byte of the record instead of a
            // fixed number.
            m.state(state).set16(W::kSavedSector, uint16_t(c.saved)).set8(W::kFrameCount, 5);
            call(func_80145840, {m.addr(), o.addr(), c.flags});
            SCOPED_TRACE(testing::Message() << c.name << ", state " << state);
            EXPECT_EQ(m.s16(W::kPhase), 5);
            // Exact comparison works because these distances divide evenly: from -150 to -125 is
            // 25, or 5 a frame.
            EXPECT_EQ(m.f32(W::kStepX), (c.target.x - c.bx) / 5.0f);
            EXPECT_EQ(m.f32(W::kStepZ), (c.target.z - c.bz) / 5.0f);
            EXPECT_EQ(m.s32(W::kTurn), 0) << "the facing is kept";
        }
    }
}

TEST_F(Glide, ZeroFramesGlideInOneAndUnknownStatesNotAtAll) {
    reset_records();
    m.state(17).set8(W::kFrameCount, 0).facing(0);
    m.set16(W::kSavedSector, 0);
    call(func_80145840, {m.addr(), o.addr(), 0x200});
    EXPECT_EQ(m.s16(W::kPhase), 1) << "a count of 0 glides in one frame";
    EXPECT_EQ(m.s32(W::kTurn), 0);
    // Includes a negative state and 177, one past the highest state that glides in these tests, to
    // check both ends of the choice by state.
    for (const int16_t state : {0, 5, 11, 177, -1}) {
        reset_records();
        m.state(state);
        expect_no_glide("a state without a case");
    }
    reset_records();
    m.state(91);
    // Code 90 is neither 72, 73 nor a tag code such as 190, so state 91 has no distance to use and
    // must clear the glide.
    w16(0x80210000 + 4, 90);
    expect_no_glide("91 with a code outside the ranges");
    reset_records();
    m.state(163);
    w8(0x80210020 + 0x17, 3);
    expect_no_glide("163 with side 3");
    reset_records();
    m.state(146).set16(W::kSavedSector, 4);
    expect_no_glide("146 in sector 4");
}

TEST_F(Glide, TurnTruncatesTowardZero) {
    for (const int32_t d : {-7, 7, -2048, 2047}) {
        reset_records();
        // Places the facing so that the turn needed is d. For 2047 the facing wraps to 1001, and
        // the raw difference of -2049 has to be wrapped back to 2047.
        m.state(110).facing(wrap12(turned(1000) - d));
        call(func_80145840, {m.addr(), o.addr(), 0});
        // C++ division also truncates: -7 / 6 is -1, where rounding down would give -2.
        EXPECT_EQ(m.s32(W::kTurn), d / 6) << d;
    }
}

TEST_F(Glide, StepMovesUntilNoFrameIsLeft) {
    reset_records();
    Wrestler carried = enter(2, 5.0f, 5.0f);
    m.state(110).facing(wrap12(turned(1000) - 600)); // a turn of 100 a frame
    call(func_80145840, {m.addr(), o.addr(), 0});
    // Forgets the moves recorded so far, so that the counts below cover just the glide steps.
    moves.clear();
    const float sx = m.f32(W::kStepX), sz = m.f32(W::kStepZ);
    std::vector<uint32_t> ends;
    // Six frames for state 110: the call that uses up the last one returns 1, those before it
    // return 0.
    for (int i = 0; i < 6; ++i) ends.push_back(call(func_80146C28, {m.addr(), carried.addr()}));
    EXPECT_EQ(ends, (std::vector<uint32_t>{0, 0, 0, 0, 0, 1}));
    EXPECT_EQ(m.facing(), turned(1000));
    EXPECT_EQ(moves_of(m.addr()).size(), 6u);
    EXPECT_EQ(moves_of(carried.addr()).size(), 6u);
    // The carried wrestler gets the mover's own step, not a path to the target, so it keeps its
    // distance from the mover.
    EXPECT_EQ(moves_of(carried.addr())[0].x, sx);
    EXPECT_EQ(moves_of(carried.addr())[0].z, sz);
    EXPECT_NEAR(m.x(), around(pos(o), 0, 100, 1000).x, 1e-2);
    moves.clear();
    // A call after the end still reports 1 and lowers the count from 0 to -1, but neither moves
    // nor turns the wrestler.
    EXPECT_EQ(call(func_80146C28, {m.addr(), 0}), 1u) << "frames left 0";
    EXPECT_TRUE(moves.empty());
    EXPECT_EQ(m.s16(W::kPhase), -1);
    EXPECT_EQ(m.facing(), turned(1000));
}

} // namespace
