// The attack hit search: candidates by mode, the opponent first, the zone
// pretests and the planar radius tests; and the area throw.
#include "match_handler_fixture.hpp"

// Runs the attack search, its candidate collector and the area throw on a staged scene. The
// attacker stands inside its active frame window, and the other wrestlers wait out of reach until
// a test poses one near the origin. A search mode decides which flag bits and states qualify a
// wrestler, and whether zones, distances or heights are compared; the answer is a wrestler index
// or -1. The real distance routine runs behind a counter, so tests can check how much work a
// search did as well as what it returned.
GAME_DECL(80133D2C);
GAME_DECL(80134850);
GAME_DECL(80134AA0);
GAME_DECL(8013FB14);

namespace {

using namespace match_flow_test;
using namespace match_handler_test;

constexpr uint32_t kRadii = 0x801758E0;
// Holds one list address per attack point id, four bytes apart. A list is a run of point id bytes
// closed by 0xFF.
constexpr uint32_t kPointLists = 0x80153A28;
constexpr uint32_t kMove = 0x80400000;  // the attacker's move entry
constexpr uint32_t kLists = 0x80400100; // attack point lists

class HitSearch : public HandlerTest {
protected:
    Wrestler third{rdram, 2};
    int distance_tests = 0;

    void SetUp() override {
        HandlerTest::SetUp();
        // The wrapper counts and then calls the real routine, so hits are still decided by real
        // distances.
        fake(0x8013FB14, [this](uint8_t* rd, zarnet_context* c) {
            ++distance_tests;
            func_8013FB14(rd, c);
        });
        for (uint32_t k = 0; k < 4 * 25; ++k) f32(kRadii + 4 * k, 10.0f);
        third = enter(2, 500.0f, 500.0f);
        // Frame 5 lies within the window 0 to 10 held in the bytes at +0x2D0 and +0x2D1. Both ends
        // belong to it.
        me.set32(W::kEntry, kMove).set16(W::kFrame, 5).set8(0x2D0, 0).set8(0x2D1, 10);
        me.set16(W::kFlagsA, 0x08);
        for (Wrestler* w : {&other, &third}) w->set16(W::kFlagsA, 0x208).set16(0x5E, 0x08);
        // Both targets start hundreds of units away, so a radius test can only hit a wrestler the
        // test has moved in.
        other.place(500.0f, -500.0f).pose_at(500.0f, -500.0f);
        attack_points(3, 0, 0);
    }
    void attack_points(uint8_t a, uint8_t b, uint8_t c) {
        w8(kMove + 0x0D, a), w8(kMove + 0x0E, b), w8(kMove + 0x0F, c);
    }
    // The result is read as signed because -1 means that nothing was hit.
    int32_t search(int32_t mode) {
        call(func_80133D2C, {me.addr(), uint32_t(mode)});
        return int32_t(U32(ctx.r2));
    }
    std::vector<int32_t> candidates(int32_t mode) {
        // Every call reuses this list, so an entry the collector failed to overwrite would show
        // the previous call's value instead of -1.
        const uint32_t list = 0x80400200;
        call(func_80134850, {me.addr(), uint32_t(mode), list});
        std::vector<int32_t> v;
        for (uint32_t k = 0; k < 4; ++k) v.push_back(int32_t(w32(list + 4 * k)));
        return v;
    }
};

TEST_F(HitSearch, OutsideTheActiveWindowNothingIsLookedAt) {
    other.pose_at(0.0f, 0.0f);
    for (int16_t f : {-1, 11}) {
        me.set16(W::kFrame, f);
        distance_tests = 0;
        EXPECT_EQ(search(4), -1);
        EXPECT_EQ(distance_tests, 0);
    }
    me.set16(W::kFrame, 10);
    EXPECT_EQ(search(4), 1) << "the last active frame counts";
}

TEST_F(HitSearch, OpponentComesFirstAndStateQualifies) {
    // Wrestler 2 leads the list although 1 has the lower index, because the opponent link goes
    // first.
    me.set32(W::kOpponent, 2);
    EXPECT_EQ(candidates(4), (std::vector<int32_t>{2, 1, -1, -1}));
    EXPECT_EQ(search(4), 2) << "mode 4 takes the first without a distance test";
    other.set16(W::kFlagsA, 0x0001);
    EXPECT_EQ(candidates(4), (std::vector<int32_t>{2, -1, -1, -1})) << "a forbidden bit";
    // State 9 qualifies wrestler 1 for mode 3 in spite of bit 0x0001, while wrestler 2 drops out
    // there because it still carries 0x200.
    other.state(9);
    EXPECT_EQ(candidates(3), (std::vector<int32_t>{1, -1, -1, -1}))
        << "mode 3's state admits it anyway; 0x200 is forbidden there";
    // Slot 0xFFFF takes wrestler 2 out of the match, even though the attacker's opponent link
    // still names it.
    third.set16(W::kSlot, 0xFFFF);
    EXPECT_EQ(candidates(4), (std::vector<int32_t>{-1, -1, -1, -1}));
    EXPECT_EQ(candidates(26), (std::vector<int32_t>{-1, -1, -1, -1})) << "no mode beyond the table";
    // Mode 0 collects but never reports a hit.
    other.set16(W::kFlagsA, 0x08).state(0);
    other.pose_at(0.0f, 0.0f);
    EXPECT_EQ(search(0), -1);
}

TEST_F(HitSearch, PlanarRadiusTestIsInclusive) {
    // Attack point 3 at the origin: radii 10 + 10 reach a body point 20 away.
    const struct {
        float x, y;
        int32_t mode, hit;
    } cases[] = {
        {20.0f, 0.0f, 1, 1}, {20.01f, 0.0f, 1, -1}, {0.0f, 900.0f, 1, 1},
        {20.0f, 0.0f, 6, 1}, {20.01f, 0.0f, 6, -1}, {0.0f, 900.0f, 6, 1},
        {0.0f, 19.0f, 5, 1}, {0.0f, 21.0f, 5, -1}, // only these modes compare heights
    };
    w32(kPointLists + 4 * 3, kLists);
    w8(kLists, 3), w8(kLists + 1, 0xFF);
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << ", " << c.y << " mode " << c.mode);
        // The height is the third argument of pose_at. Each mode gets flags that qualify the
        // target in it, so only the distance decides the row.
        other.pose_at(c.x, 0.0f, c.y).set16(W::kFlagsA, c.mode == 6 ? 0x208 : 0x08);
        EXPECT_EQ(search(c.mode), c.hit);
    }
}

TEST_F(HitSearch, ZonePretestRejectsOtherZones) {
    // The target stands within every radius, so a miss can only come from the zone bits. The bits
    // need not be equal: 0x08 against 0x40 hits in mode 1 but not in mode 6.
    other.pose_at(0.0f, 0.0f);
    const struct {
        uint16_t attacker, hittable;
        int32_t mode, hit;
    } cases[] = {
        {0x08, 0x40, 1, 1},  {0x08, 0x40, 6, -1}, {0x20, 0x08, 1, -1},
        {0x10, 0x20, 1, 1},  {0x10, 0x20, 6, 1},  {0x10, 0x40, 3, -1},
    };
    w32(kPointLists + 4 * 3, kLists);
    w8(kLists, 3), w8(kLists + 1, 0xFF);
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.attacker << "/" << c.hittable << " mode " << std::dec << c.mode);
        me.set16(W::kFlagsA, c.attacker);
        other.set16(0x5E, c.hittable).set16(W::kFlagsA, c.mode == 6 ? 0x208 : 0x08);
        EXPECT_EQ(search(c.mode), c.hit);
    }
}

TEST_F(HitSearch, BadPointIdsAndUnendedListsStayInBounds) {
    // With wrestler 2 absent, every counted distance test belongs to wrestler 1.
    third.set16(W::kSlot, 0xFFFF);
    other.pose_at(100.0f, 0.0f); // near enough for the first test, out of every radius
    attack_points(0, 20, 2);
    w32(kPointLists + 4 * 2, kLists);
    for (uint32_t i = 0; i < 64; ++i) w8(kLists + i, 4); // no end mark
    distance_tests = 0;
    EXPECT_EQ(search(6), -1);
    EXPECT_EQ(distance_tests, 1 + 19 * 2) << "the near test, then two per listed point, nineteen at most";
    distance_tests = 0;
    other.set16(W::kFlagsA, 0x08);
    EXPECT_EQ(search(1), -1);
    EXPECT_EQ(distance_tests, 1 + 4) << "ids 0 and 20 skipped";
}

TEST_F(HitSearch, ModeTwoReturnsTheCandidatesSecondHalfword) {
    other.set16(W::kFlagsA, 0x208).set16(0x02, 1).set16(0x5E, 0x08);
    third.set16(0x02, 7).set16(0x5E, 0x08);
    me.set32(W::kOpponent, 1);
    EXPECT_EQ(search(2), 1);
    // Mode 2 wants a candidate whose +0x02 equals the attacker's opponent index, here 1. Wrestler
    // 1 now holds 3 and drops out, while wrestler 2 holds 1 and supplies the answer.
    other.set16(0x02, 3);
    third.set16(0x02, 1);
    EXPECT_EQ(search(2), 1) << "wrestler 2 names the opponent and answers with its +0x02";
    third.set16(0x5E, 0x10);
    EXPECT_EQ(search(2), -1) << "no shared zone bit of 0x68";
}

TEST_F(HitSearch, AreaThrowPutsNearbyZoneWrestlersDown) {
    other.set16(W::kFlagsA, 0x10).pose_at(66.0f, 0.0f);
    // At distance 10 this wrestler is well within reach, so only its 0x20 bit can spare it.
    third.set16(W::kFlagsA, 0x30).pose_at(10.0f, 0.0f);
    Wrestler fourth = enter(3, 67.0f, 0.0f);
    fourth.set16(W::kFlagsA, 0x10);
    // 0x20 is the zone mask to leave out, and 0x5 is merged with 0x80000 into the victim's flag
    // word, giving 0x80005.
    call(func_80134AA0, {me.addr(), 0x20, 0x5});
    EXPECT_EQ(other.state(), 0x79);
    EXPECT_EQ(other.u32(W::kFlags4C), 0x80005u);
    EXPECT_EQ(other.s32(W::kHolder), 0);
    EXPECT_NE(third.state(), 0x79) << "an excluded zone bit";
    EXPECT_NE(fourth.state(), 0x79) << "beyond 66";
}

} // namespace
