// Contact and heading tests: distance and angle, body contact, turning, the
// glide step and settling, ring edges, side codes, the nearby and contact
// lists, pad directions, sectors, the reaction check, step motions and the
// target switch.
#include <cmath>

#include "match_kit.hpp"

// Runs translated game routines against emulated memory: a test writes wrestler records, tables
// and scratch words, runs one routine through call(), then reads back the return value, the
// records and the scratch output. Helpers from the match kit stand in for the surroundings, such
// as the recorded moves, the captured or faked routines and the counted random draws. Angles are
// in 4096ths of a turn, with 0 along +z and 1024 along +x, and a sector is a quarter turn numbered
// from 0 in that same direction. The expected values sit mostly on both sides of a boundary, so
// changing a comparison from strict to inclusive makes a case fail.
GAME_DECL(800F9320);
GAME_DECL(800F937C);
GAME_DECL(800F9494);
GAME_DECL(800F9538);
GAME_DECL(800F955C);
GAME_DECL(800F9598);
GAME_DECL(800F964C);
GAME_DECL(800F96D0);
GAME_DECL(800F98C4);
GAME_DECL(800F9CA4);
GAME_DECL(800F9D88);
GAME_DECL(800F9DC0);
GAME_DECL(800F9E7C);
GAME_DECL(800FA04C);

namespace {

using namespace match_test;

// Scratch addresses for output. The longest list filled here is 48 bytes, well short of the 0x100
// between kList and kBlockAt.
constexpr uint32_t kOut = 0x80200000, kList = 0x80200100, kBlockAt = 0x80200200;

class ContactTests : public MatchTest {
protected:
    // Registers and memory words read back unsigned; the signed view is needed for the -1 that
    // ends a list and for negative angles.
    int32_t s(uint32_t v) const { return int32_t(v); }
};

// From (10, 10) to (10, -30) the offset is (0, -40), straight along -z, so the angle is half a
// turn, 2048, and the distance 40. The angle is stored as an integer word and the distance as a
// float, each through its own pointer.
TEST_F(ContactTests, DistanceAndAngleBetweenBodyPoints) {
    const Wrestler a = enter(0, 10.0f, 10.0f), b = enter(1, 10.0f, -30.0f);
    w32(kOut, 0), w32(kOut + 4, 0);
    call(func_800F9320, {a.addr(), b.addr(), kOut, kOut + 4});
    EXPECT_EQ(s(w32(kOut)), 2048);
    EXPECT_EQ(f32(kOut + 4), 40.0f);
    // Either output may be left out.
    call(func_800F9320, {a.addr(), b.addr(), 0, 0});
}

TEST_F(ContactTests, BodyContactIsStrictlyWithinReach) {
    Wrestler a = enter(0), b = enter(1);
    b.facing(0);
    struct Case {
        float z;
        uint32_t contact;
    };
    // B's body circle has radius 33 and the reach is 100, so contact ends at exactly 133: 132.9
    // touches and 133 does not. The angle runs from A to B, hence 0 for positive z and 2048 for
    // negative z.
    for (const Case c : {Case{133.0f, 0}, Case{132.9f, 1}, Case{-132.9f, 1}, Case{-133.0f, 0}}) {
        b.place(0.0f, c.z).pose_at(0.0f, c.z);
        a.place(0.0f, 0.0f).pose_at(0.0f, 0.0f);
        // A junk value first, because the angle has to be written even when the answer is no
        // contact.
        w32(kOut, 0x12345);
        EXPECT_EQ(call(func_800F937C, {a.addr(), b.addr(), float_to_bits(100.0f), kOut}, {0}), c.contact) << c.z;
        EXPECT_EQ(s(w32(kOut)), c.z > 0 ? 0 : 2048);
    }
    // Mode 1 measures B's own ellipse: half-length 29.7, its centre 29.7
    // ahead of B's points, toward A.
    f64(M::Data::kEllipseMinimum, 1.0);
    // With facing 0, B looks along +z toward A at the origin. Its ellipse centre therefore lies at
    // -150 + 29.7 = -120.3, within the 129.7 that half-length and reach add up to, although the
    // circle of mode 0 falls 17 short at the same spot.
    b.place(0.0f, -150.0f).pose_at(0.0f, -150.0f);
    EXPECT_EQ(call(func_800F937C, {a.addr(), b.addr(), float_to_bits(100.0f), 0}, {0}), 0u) << "circle: 33 + 100 < 150";
    EXPECT_EQ(call(func_800F937C, {a.addr(), b.addr(), float_to_bits(100.0f), 0}, {1}), 1u)
        << "ellipse: 29.7 + 100 > 120.3";
}

TEST_F(ContactTests, TurningTowardATarget) {
    Wrestler w = enter(0);
    struct Case {
        int32_t facing, target, limit;
        uint32_t bits;
        uint32_t reached;
        int32_t after;
    };
    // A turn counts as reached only when the remaining angle is below the limit before the step.
    // From 2000 to -2000 the raw difference -4000 wraps to 96, so the facing lands on the target
    // in one call. From 2000 to -1500 it wraps to 596, so one step of 341 gives 2341, stored as
    // -1755. On arrival the target is stored as given, which is why 4106 is not reduced to 10.
    for (const Case c : {Case{0, 113, 113, 0x200, 0, 113},   // |d| equal to the limit: one full turn
                         Case{113, 113, 113, 0x200, 1, 113}, // then reached
                         Case{0, -500, 341, 0x200, 0, -341},
                         Case{2000, -2000, 341, 0, 1, -2000},
                         Case{2000, -1500, 341, 0, 0, -1755}, // wraps to 12 bits
                         Case{10, 4106, 5, 0x10200, 1, 4106}}) {
        // Bit 0 is set beforehand so that the check can tell adding the arrival bits from
        // overwriting the halfword. Only the low half of the argument is added: 0x10200
        // contributes 0x0200.
        w.facing(c.facing).set16(W::kFlagsC, 0x0001);
        EXPECT_EQ(call(func_800F9494, {w.addr(), uint32_t(c.target), uint32_t(c.limit), c.bits}), c.reached)
            << c.facing << " -> " << c.target;
        EXPECT_EQ(w.facing(), c.after);
        EXPECT_EQ(w.u16(W::kFlagsC), c.reached != 0 ? uint16_t(0x0001 | (c.bits & 0xFFFF)) : 0x0001);
    }
}

TEST_F(ContactTests, GlideStepSettleAndRingEdge) {
    Wrestler w = enter(0, 10.0f, 20.0f);
    f32(kOut, 70.0f), f32(kOut + 8, -40.0f);
    w.setf(W::kStepX + 4, 99.0f);
    // Splits the way to the target into six equal steps: (70 - 10) / 6 = 10 and (-40 - 20) / 6 =
    // -10. The word between x and z holds 99 to show that no vertical step is stored.
    call(func_800F9538, {w.addr(), kOut, 6});
    EXPECT_EQ(w.f32(W::kStepX), 10.0f);
    EXPECT_EQ(w.f32(W::kStepZ), -10.0f);
    EXPECT_EQ(w.f32(W::kStepX + 4), 99.0f);

    // Settling brings the placement onto the body point. It goes through the move routine instead
    // of writing the coordinates directly, so exactly one recorded move is expected.
    w.place(0.0f, 0.0f).body(5.0f, -7.0f);
    call(func_800F955C, {w.addr()});
    ASSERT_EQ(moves.size(), 1u);
    EXPECT_EQ(moves[0].routine, 0x80142BE0u);
    EXPECT_EQ(w.x(), 5.0f);
    EXPECT_EQ(w.z(), -7.0f);

    struct Case {
        int16_t sector;
        float x, z;
    };
    w.body(12.0f, -34.0f);
    // The sector picks which coordinate is replaced by the edge at 265 and with which sign; the
    // other one keeps the body's value. Sectors outside 0 to 3 copy the body point unchanged, and
    // the height word of the output is left alone in every case.
    for (const Case c : {Case{0, 12.0f, 265.0f}, Case{1, 265.0f, -34.0f}, Case{2, 12.0f, -265.0f}, Case{3, -265.0f, -34.0f},
                         Case{4, 12.0f, -34.0f}, Case{-1, 12.0f, -34.0f}}) {
        w.set16(W::kSector, uint16_t(c.sector));
        f32(kOut + 4, 99.0f);
        call(func_800F9598, {w.addr(), kOut});
        EXPECT_EQ(f32(kOut), c.x) << c.sector;
        EXPECT_EQ(f32(kOut + 8), c.z) << c.sector;
        EXPECT_EQ(f32(kOut + 4), 99.0f);
    }
}

TEST_F(ContactTests, SideCodes) {
    Wrestler w = enter(0);
    struct Case {
        int32_t d; // facing - angle
        int32_t code;
    };
    // The front quarter is open at both ends (-511 to 511), while both side quarters include 512
    // and 1536, so the back begins at 1537. Passing 1000 - d also makes the difference wrap: for d
    // = -1537 the angle is 2537, beyond half a turn.
    for (const Case c : {Case{0, 0}, Case{511, 0}, Case{-511, 0}, Case{512, 3}, Case{-512, 1}, Case{1536, 3},
                         Case{-1536, 1}, Case{1537, 2}, Case{-1537, 2}, Case{2048, 2}}) {
        w.facing(1000).set16(W::kFlagsC, 0);
        EXPECT_EQ(s(call(func_800F964C, {w.addr(), uint32_t(1000 - c.d)})), c.code) << c.d;
        // Bit 0 of the flags turns the result half way round: xor 2 swaps front with back and 1
        // with 3.
        w.set16(W::kFlagsC, 0x0001);
        EXPECT_EQ(s(call(func_800F964C, {w.addr(), uint32_t(1000 - c.d)})), c.code ^ 2) << c.d << " mirrored";
    }
}

TEST_F(ContactTests, NearbyListsOtherWrestlersNearestFirst) {
    const Wrestler a = enter(0);
    enter(1, 0.0f, 80.0f).set16(W::kFlagsB, 0x0004);
    enter(2, 30.0f, 0.0f);
    enter(3, -50.0f, 0.0f).set16(W::kFlagsB, 0x0002);
    // An entry is 12 bytes: record number, angle, distance. The fill covers four entries, the most
    // needed for three others plus the end mark, so a -1 found later must have been written by the
    // routine.
    for (uint32_t i = 0; i < 48; i += 4) w32(kList + i, 0xEEEEEEEE);
    call(func_800F96D0, {a.addr(), a.addr(W::kBody), kList, 0});
    const int32_t order[4] = {2, 3, 1, -1};
    const float distance[3] = {30.0f, 50.0f, 80.0f};
    for (uint32_t i = 0; i < 4; ++i) {
        EXPECT_EQ(s(w32(kList + 12 * i)), order[i]) << i;
        if (i < 3) EXPECT_EQ(f32(kList + 12 * i + 8), distance[i]);
    }
    EXPECT_EQ(s(w32(kList + 4)), 1024);
    EXPECT_EQ(s(w32(kList + 16)), -1024);
    // A mask keeps those with a bit of it in +0x5E; bit 6 of +0x60 and records
    // out of use never count.
    call(func_800F96D0, {a.addr(), a.addr(W::kBody), kList, 0x0006});
    // Wrestler 2 is nearest but has neither mask bit, so the list starts with 3 at distance 50 and
    // then 1 at 80.
    EXPECT_EQ(s(w32(kList)), 3);
    EXPECT_EQ(s(w32(kList + 12)), 1);
    EXPECT_EQ(s(w32(kList + 24)), -1);
    wrestler(3).set16(W::kFlagsC, 0x0040);
    leave(1);
    call(func_800F96D0, {a.addr(), a.addr(W::kBody), kList, 0});
    EXPECT_EQ(s(w32(kList)), 2);
    EXPECT_EQ(s(w32(kList + 12)), -1);
}

TEST_F(ContactTests, NearbyListKeepsRecordOrderForEqualDistances) {
    const Wrestler a = enter(1, 0.0f, 0.0f);
    // All three stand 60 away, so only the tie rule decides: a later record must not be put before
    // an equal earlier one. The searching wrestler is record 1 here, which shows that its own
    // record is skipped in the middle of the walk as well.
    enter(0, 0.0f, 60.0f), enter(2, 60.0f, 0.0f), enter(3, 0.0f, -60.0f);
    call(func_800F96D0, {a.addr(), a.addr(W::kBody), kList, 0});
    EXPECT_EQ(s(w32(kList)), 0);
    EXPECT_EQ(s(w32(kList + 12)), 2);
    EXPECT_EQ(s(w32(kList + 24)), 3);
}

TEST_F(ContactTests, ContactBlockTakesTheWrestlersThatCanTouch) {
    Wrestler a = enter(0);
    a.set16(W::kFlagsA, 0x0010).facing(300).set32(W::kBody + 12, 0xD4D4D4D4);
    struct Other {
        int k;
        float x, z;
        uint16_t area;
    };
    // Wrestler 3 is the nearest at 20 but shares no area with A, so it must be missing from the
    // block while 2 and 1 follow in order of distance. Facings of 100 times the record number let
    // the copied heading tell whose shape an entry holds.
    for (const Other o : {Other{1, 0.0f, 90.0f, 0x0040},   // a bit 4 with w bit 6
                          Other{2, 40.0f, 0.0f, 0x0010},   // shared height bits
                          Other{3, 0.0f, -20.0f, 0x0008}}) // nothing shared
        enter(o.k, o.x, o.z).set16(W::kFlagsA, o.area).facing(100 * o.k);
    for (uint32_t i = 0; i < M::Contact::kSize; i += 4) w32(kBlockAt + i, 0xEEEEEEEE);
    call(func_800F98C4, {a.addr(), kBlockAt});
    // A shape holds its two radii around a zero word, then the heading at +12 and the centre at
    // +16. The word at +28 is the fourth of the body vector, so the centre is copied as four whole
    // words rather than three coordinates.
    const uint32_t own = kBlockAt + M::Contact::kOwnShape;
    EXPECT_EQ(f32(own), 33.0f);
    EXPECT_EQ(w32(own + 4), 0u);
    EXPECT_EQ(f32(own + 8), 33.0f);
    EXPECT_EQ(s(w32(own + 12)), 300);
    EXPECT_EQ(w32(own + 28), 0xD4D4D4D4u);
    // Entries begin at the start of the block with record, angle and distance, and a shape of the
    // same layout as A's own follows at +12. Entries beyond the last match read -1.
    auto entry = [](uint32_t n) { return kBlockAt + M::Contact::kEntrySize * n; };
    EXPECT_EQ(s(w32(entry(0))), 2);
    EXPECT_EQ(f32(entry(0) + 8), 40.0f);
    EXPECT_EQ(s(w32(entry(0) + 4)), 1024);
    EXPECT_EQ(s(w32(entry(0) + 12 + 12)), 200) << "its circle's heading";
    EXPECT_EQ(f32(entry(0) + 12 + 16), 40.0f) << "its centre";
    EXPECT_EQ(s(w32(entry(1))), 1);
    EXPECT_EQ(f32(entry(1) + 8), 90.0f);
    EXPECT_EQ(s(w32(entry(2))), -1);
    EXPECT_EQ(s(w32(entry(3))), -1);
    // 0x100 on either side always allows contact.
    wrestler(3).set16(W::kFlagsA, 0x0108);
    call(func_800F98C4, {a.addr(), kBlockAt});
    EXPECT_EQ(s(w32(entry(0))), 3);
    EXPECT_EQ(s(w32(entry(3))), -1);
}

TEST_F(ContactTests, PadDirections) {
    Wrestler w = enter(0);
    // Facing table: the heading of each diagonal (up-right, down-right,
    // down-left, up-left).
    for (int32_t h = 0; h < 4; ++h) w32(M::Data::kFacingTable + 4 * uint32_t(h), uint32_t(512 + 1024 * h));
    struct Case {
        uint32_t bits;
        int32_t facing;
        int16_t sector;
        int32_t code;
    };
    // A single direction maps straight to its code. A diagonal lies between two codes, and d, the
    // table heading minus the facing, picks one: -512 to 1536 gives the diagonal's own index,
    // anything else the next code. The halfword has to match a direction exactly, so 0x0300 and
    // 0x8100 fall back to the sector even though both contain 0x0100.
    for (const Case c : {Case{0x0100, 0, 0, 1}, Case{0x0200, 0, 0, 3}, Case{0x0400, 0, 0, 2}, Case{0x0800, 0, 0, 0},
                         Case{0x10800, 0, 0, 0},   // only the low halfword
                         Case{0x0900, 0, 0, 0},    // d = 512
                         Case{0x0900, 1024, 0, 0}, // d = -512
                         Case{0x0900, 1025, 0, 1}, // d = -513
                         Case{0x0900, -1024, 0, 0},// d = 1536
                         Case{0x0900, -1025, 0, 1},// d = 1537
                         Case{0x0A00, 0, 0, 3},    // diagonal 3: d = 3584 wraps to -512
                         Case{0x0000, 0, 2, 2},    // no direction: the wrestler's sector
                         Case{0x0300, 0, 3, 3}, Case{0x8100, 0, 2, 2}}) {
        w.facing(c.facing).set16(W::kSector, uint16_t(c.sector));
        EXPECT_EQ(s(call(func_800F9CA4, {w.addr(), c.bits})), c.code) << std::hex << c.bits << std::dec << " " << c.facing;
    }
}

TEST_F(ContactTests, SectorsFromAnglesWithTheDividendInV1) {
    struct Case {
        int32_t angle, sector;
    };
    int32_t scripted = 0;
    // Replaces the angle routine, so that exact boundary angles, and one outside its usual range,
    // reach the sector arithmetic. The fake reads the variable by reference, which lets each case
    // change the answer without registering it again.
    fake(0x8013F6E0, [&scripted](uint8_t*, zarnet_context* c) { c->r2 = S32(scripted); });
    // The sector is (angle + 4608) / 1024, modulo 4; 4608 is a full turn plus half a sector. So
    // -513 gives 4095 / 1024 = 3 while -512 gives 4, which is 0. For -4609 the dividend is -1, and
    // the result 0 shows a division that truncates toward zero; an arithmetic shift would end in
    // sector 3.
    for (const Case c : {Case{-512, 0}, Case{511, 0}, Case{512, 1}, Case{-513, 3}, Case{2047, 2}, Case{-2048, 2},
                         Case{-4609, 0}}) {
        scripted = c.angle;
        EXPECT_EQ(s(call(func_800F9D88, {kOut})), c.sector) << c.angle;
        EXPECT_EQ(s(v1()), c.angle + 4608);
    }
}

TEST_F(ContactTests, SectorOfARealPoint) {
    struct Case {
        float x, z;
        int32_t sector;
    };
    // Uses the real angle routine. (80, 100) and (-100, 80) lie off the axes but on either side of
    // a diagonal, where the larger coordinate decides the sector.
    for (const Case c : {Case{0.0f, 100.0f, 0}, Case{100.0f, 0.0f, 1}, Case{0.0f, -100.0f, 2}, Case{-100.0f, 0.0f, 3},
                         Case{80.0f, 100.0f, 0}, Case{-100.0f, 80.0f, 3}}) {
        f32(kOut, c.x), f32(kOut + 8, c.z);
        EXPECT_EQ(s(call(func_800F9D88, {kOut})), c.sector) << c.x << ", " << c.z;
    }
}

TEST_F(ContactTests, ReactionCheck) {
    seed_pool(3, 0);
    count_draws();
    struct Case {
        uint16_t a, b;
        int16_t pool;
        uint32_t v0;
        bool staggers;
        int draws;
    };
    // Without a common bit in 0x28 the answer is just B's bit 0. With one, B's bits 0x200 and
    // 0x400 decide, and a random draw is made only when 0x200 stands alone and bit 0 is clear. The
    // pool value 300 still staggers and 301 does not.
    for (const Case c : {Case{0x0010, 0x0011, 0, 0x0001, false, 0},     // no shared 0x28 bits: b bit 0
                         Case{0x0008, 0x0209, 0, 0x0200, false, 0},     // b bit 0 set: b & 0x200
                         Case{0x0020, 0x0420, 0, 0x0400, false, 0},
                         Case{0x0028, 0x0628, 0, 0x0400, false, 0},     // 0x600: no draw
                         Case{0x0008, 0x0208, 300, 4, true, 1},
                         Case{0x0008, 0x0208, 301, 0, false, 1}}) {
        const Wrestler a = enter(0);
        Wrestler b = enter(1);
        Wrestler(rdram, 0).set16(W::kFlagsA, c.a);
        b.set16(W::kFlagsA, c.b).state(7, 2);
        fill_pool(c.pool);
        // The whole record of A is compared afterwards, since a stagger may change B only.
        const auto a_before = snapshot(a.addr(), M::kRecordSize);
        const int before = draws();
        EXPECT_EQ(call(func_800F9DC0, {a.addr(), b.addr()}), c.v0) << std::hex << c.a << " " << c.b;
        EXPECT_EQ(draws() - before, c.draws);
        EXPECT_EQ(b.state(), c.staggers ? 52 : 7);
        EXPECT_EQ(b.sub_state(), c.staggers ? 4 : 2);
        if (c.staggers) EXPECT_EQ(b.u16(W::kFlagsB) & 0x0011, 0x0011);
        EXPECT_EQ(snapshot(a.addr(), M::kRecordSize), a_before);
    }
}

TEST_F(ContactTests, StepMotionsMoveAlongTheSavedSector) {
    // Table A holds 1 to 6 and table B 10 to 60, so the length of a move names both the table and
    // the entry: 20 can only be entry 1 of B.
    for (uint32_t i = 0; i < 6; ++i) {
        f32(M::Data::kStepTableA + 4 * i, float(i + 1));
        f32(M::Data::kStepTableB + 4 * i, float(10 * (i + 1)));
    }
    Wrestler w = enter(0);
    struct Case {
        int16_t motion, frame, sector;
        float x, z;
        bool moves;
    };
    // Motions 7105 and 7107 read table A, 7106 and 7108 table B, with the frame as index. The
    // saved sector gives the direction: +z, +x, -z, -x for 0 to 3. An unlisted motion or sector
    // must make no move call at all, not a move by zero.
    for (const Case c : {Case{7105, 0, 0, 0.0f, 1.0f, true}, Case{7107, 2, 1, 3.0f, 0.0f, true},
                         Case{7106, 1, 2, 0.0f, -20.0f, true}, Case{7108, 5, 3, -60.0f, 0.0f, true},
                         Case{7105, 9, 0, 0.0f, 6.0f, true}, // past the table: its last entry
                         Case{7109, 0, 0, 0.0f, 0.0f, false}, Case{7105, 0, 4, 0.0f, 0.0f, false}}) {
        moves.clear();
        w.set16(W::kMotion, uint16_t(c.motion)).set16(W::kFrame, uint16_t(c.frame)).set16(W::kSavedSector, uint16_t(c.sector));
        call(func_800F9E7C, {w.addr()});
        ASSERT_EQ(moves.size(), c.moves ? 1u : 0u) << c.motion << " sector " << c.sector;
        if (!c.moves) continue;
        EXPECT_EQ(moves[0].routine, 0x80142BE0u);
        EXPECT_EQ(moves[0].x, c.x);
        EXPECT_EQ(moves[0].z, c.z);
    }
}

TEST_F(ContactTests, TargetSwitchChoosesTheNearestOther) {
    capture(0x800EF3B4, 0);
    Wrestler a = enter(0);
    a.set32(W::kPartner, 2).set32(W::kOpponent, 1);
    // The partner at 10 and the present opponent at 30 are both nearer than wrestler 3 at 200.
    // Choosing 3 shows that those two are passed over, so a switch leads to someone new.
    enter(1, 0.0f, 30.0f), enter(2, 0.0f, 10.0f), enter(3, 0.0f, 200.0f);
    EXPECT_EQ(call(func_800FA04C, {a.addr(), 2}), 0u) << "bit 0 clear";
    EXPECT_EQ(a.s32(W::kOpponent), 1);
    EXPECT_EQ(call(func_800FA04C, {a.addr(), 1}), 1u);
    EXPECT_EQ(a.s32(W::kOpponent), 3);
    ASSERT_EQ(captured.size(), 1u);
    EXPECT_EQ(captured[0].words, (std::vector<uint32_t>{0, 3, 0, 0}));
    // Only the partner and the opponent left: no change.
    leave(3);
    // The opponent is set back to 1 because the earlier switch left it at 3, who is now out of
    // use.
    a.set32(W::kOpponent, 1);
    captured.clear();
    EXPECT_EQ(call(func_800FA04C, {a.addr(), 1}), 0u);
    EXPECT_EQ(a.s32(W::kOpponent), 1);
    EXPECT_TRUE(captured.empty());
}

} // namespace
