// List-driven and further paired handlers: the actor/follower protocol
// through +0x2BA, the skip-three branch, the swing round the opponent, the
// struggle's periodic effect and the reacting side's branches.
#include <cmath>

#include "match_handler_fixture.hpp"

GAME_DECL(80145110);
GAME_DECL(80145558);
GAME_DECL(80146CB0);
GAME_DECL(80147414);
GAME_DECL(80147B20);
GAME_DECL(80148360);

namespace {

using namespace match_handler_test;

constexpr uint32_t kFiveLists = 0x801544B0, kThreeLists = 0x801544D8;
constexpr uint32_t kSwingRecords = 0x8016BEC0, kPadHeadings = 0x80153C6C, kStruggleFrames = 0x8016BF00;

class ListPairs : public HandlerTest {
protected:
    void SetUp() override {
        HandlerTest::SetUp();
        fake(0x801437E0, [](uint8_t*, zarnet_context* c) { c->r2 = U32(c->r6) == 1 ? 1 : 0; });
        fake(0x800F9494, [](uint8_t*, zarnet_context* c) { c->r2 = 1; });
        fake(0x8014173C, [](uint8_t*, zarnet_context* c) { c->r2 = at(0x1000 + U32(c->r5)); });
        fake(0x8013070C, [](uint8_t*, zarnet_context* c) { c->r2 = 100; });
        // The follow-up puts the wrestler into state 1.
        fake(0x800FB3D4, [this](uint8_t*, zarnet_context* c) {
            calls.push_back(0x800FB3D4);
            w16(U32(c->r4) + W::kState, 1);
        });
        for (uint32_t vram : {0x8014158Cu, 0x8013EC30u, 0x8013EC74u, 0x800F9074u, 0x8013EB40u, 0x8013EBB4u}) {
            fake(vram, [this, vram](uint8_t*, zarnet_context* c) {
                calls.push_back(vram);
                c->r2 = 0;
            });
        }
        for (uint32_t q = 0; q < 4; ++q) {
            for (uint32_t i = 0; i < 5; ++i) w16(kFiveLists + 10 * q + 2 * i, uint16_t(7100 + 100 * q + 2 * i));
            for (uint32_t i = 0; i < 3; ++i) w16(kThreeLists + 6 * q + 2 * i, uint16_t(7500 + 100 * q + 2 * i));
        }
        motion_frames = 2;
    }
    std::vector<int32_t> motions(const std::vector<Started>& s) const {
        std::vector<int32_t> out;
        for (const Started& x : s) out.push_back(x.motion);
        return out;
    }
    // Frames of the pair, actor first, each stepped while it stays in its
    // state (7 for the actor, 8 for the follower).
    void run_pair(int n) {
        for (int i = 0; i < n && (me.state() == 7 || other.state() == 8); ++i) {
            if (me.state() == 7) call(func_80145110, {build_block(0)});
            if (other.state() == 8) call(func_80145558, {build_block(1)});
            for (Wrestler* w : {&me, &other}) w->set16(W::kFramesLeft, uint16_t(w->s16(W::kFramesLeft) - 1));
        }
    }
};

TEST_F(ListPairs, FollowerStartsTheMotionAfterTheActorsEachStep) {
    // The opponent faces 0 with the actor at -x of it: list 0.
    me.state(7);
    other.state(8);
    set_input(0, 0x10);
    run_pair(20);
    EXPECT_EQ(motions(started), (std::vector<int32_t>{0x1000, 7100, 7102, 7104}));
    EXPECT_EQ(motions(started_other), (std::vector<int32_t>{7101, 7103, 7105}));
    EXPECT_EQ(me.state(), 51) << "without bit 1 the actor ends in state 51";
    EXPECT_EQ(other.state(), 1) << "and the follower through its follow-up";
    EXPECT_EQ(count(0x800FB3D4), 1);
}

TEST_F(ListPairs, ReleasedRSkipsThreeEntries) {
    me.state(7);
    other.state(8);
    run_pair(20);
    EXPECT_EQ(motions(started), (std::vector<int32_t>{0x1000, 7100, 7108}));
    EXPECT_EQ(motions(started_other), (std::vector<int32_t>{7101, 7109}));
    EXPECT_EQ(me.u16(W::kProgress), 0x5);
    EXPECT_EQ(other.state(), 52);
    EXPECT_EQ(other.sub_state(), 1);
}

TEST_F(ListPairs, ThreeEntryListAndTheFollowersMark) {
    // A low opponent: three entries, straight to sub-state 4, bit 3 sends
    // the follower to its sub-state 3; its rule marks bit 1, so the actor
    // skips one entry and ends through its follow-up.
    me.state(7);
    other.state(8).set16(W::kFlagsA, 0x400);
    chance_result = 1;
    set_input(0, 0x10);
    run_pair(20);
    EXPECT_EQ(motions(started), (std::vector<int32_t>{0x1000, 7500, 7504}));
    EXPECT_EQ(me.u16(W::kProgress), 0xB);
    EXPECT_EQ(me.state(), 1) << "the actor ends through its follow-up";
    EXPECT_EQ(other.state(), 51);
    EXPECT_EQ(count(0x800FB3D4), 1);
}

TEST_F(ListPairs, SwingTurnsBothRoundTheOpponent) {
    for (auto [progress, swung] : {std::pair<uint16_t, bool>{0, true}, {0x10, false}}) {
        reset();
        const uint32_t record = kSwingRecords; // wrestler 0
        w32(record + 4, float_to_bits(100.0f));
        w32(record + 12, 0);
        for (uint32_t k = 0; k <= 8; ++k) w32(kPadHeadings + 4 * k, 1024);
        me.state(7, 7).facing(1000).set16(W::kFramesLeft, 9);
        other.facing(0).set16(W::kProgress, progress);
        set_input(0, 0x100);
        moves.clear();
        frame(func_80146CB0);
        if (!swung) {
            EXPECT_EQ(me.facing(), 1000);
            EXPECT_TRUE(moves.empty());
            continue;
        }
        EXPECT_EQ(me.facing(), 986);
        EXPECT_EQ(other.facing(), -14);
        EXPECT_EQ(w32(record + 12), uint32_t(-14));
        ASSERT_EQ(moves.size(), 2u);
        const double a = 986 * kToRadians, b = -14 * kToRadians;
        EXPECT_NEAR(moves[0].x, 2.0 * std::sin(a), 1e-3);
        EXPECT_NEAR(moves[0].z, 2.0 * std::cos(a), 1e-3);
        EXPECT_EQ(moves[1].record, other.addr());
        // Placed 100 from the opponent along the swing heading, then moved.
        EXPECT_NEAR(me.x(), 1.0 + 100.0 * std::sin(b) + 2.0 * std::sin(a), 1e-2);
        EXPECT_NEAR(me.z(), 100.0 * std::cos(b) + 2.0 * std::cos(a), 1e-2);
    }
}

TEST_F(ListPairs, StruggleAppliesTheHoldEveryThirtyFrames) {
    me.state(7, 1).set16(W::kPress, 10);
    other.set32(W::kEntry, 0x80310000);
    w32(0x80310000 + M::Entry::kFlags, 0);
    for (int i = 0; i < 30; ++i) frame(func_80147B20);
    EXPECT_EQ(count(0x801256C4), 0);
    EXPECT_EQ(w32(kStruggleFrames), 30u);
    frame(func_80147B20);
    EXPECT_EQ(count(0x801256C4), 1) << "F above 30";
    EXPECT_EQ(w32(kStruggleFrames), 0u);
    EXPECT_TRUE(me.u16(W::kProgress) & 0x80);
    // Run out with no input byte: the holder is told to let go.
    me.set16(W::kPress, uint16_t(-1));
    frame(func_80147B20);
    EXPECT_TRUE(other.u16(W::kProgress) & 0x2);
}

TEST_F(ListPairs, ReactingSideFollowsTheHoldersMarks) {
    struct Case {
        uint16_t theirs;
        int16_t sub, state, their_state, their_sub;
        int32_t motion;
    };
    for (const Case& c : {Case{0x1, 2, 7, 5, 0, 5001}, Case{0x2, 5, 73, 74, 2, 5000}, Case{0x4, 3, 7, 5, 0, 4001},
                          Case{0x0, 1, 7, 5, 0, 0}}) {
        reset();
        me.state(7, 1);
        other.state(5).set16(W::kProgress, c.theirs).set16(W::kMotion, 4000);
        frame(func_80147414);
        EXPECT_EQ(me.sub_state(), c.sub) << c.theirs;
        EXPECT_EQ(me.state(), c.state);
        EXPECT_EQ(other.state(), c.their_state);
        EXPECT_EQ(other.sub_state(), c.their_sub);
        EXPECT_EQ(started.empty() ? 0 : started[0].motion, c.motion);
        EXPECT_EQ(me.u16(W::kFlagsA) & 0x201, 0x201);
    }
}

// The reacting side waiting in sub-state 4 and the swing in sub-state 7
// start their own motion again when it runs out: the motion number, not the
// frame counter beside it.
TEST_F(ListPairs, WaitingHoldRestartsItsOwnMotion) {
    struct Case {
        const char* name;
        TranslatedFunc* handler;
        int16_t sub;
    };
    for (const Case& c : {Case{"reacting side", func_80147414, 4}, Case{"swing", func_80146CB0, 7}}) {
        reset();
        me.state(7, c.sub).set16(W::kMotion, 4321).set16(W::kFrame, 17).set16(W::kFramesLeft, 0);
        other.set16(W::kProgress, 0);
        set_input(0, 0x2); // the swing's holder keeps its grip
        frame(c.handler);
        EXPECT_EQ(started, (std::vector<Started>{{4321, 1}})) << c.name;
        EXPECT_EQ(me.sub_state(), c.sub) << c.name;
    }
}

TEST_F(ListPairs, PushTowardTheNearerRopeAndTurnTheHold) {
    f64(0x80157EB8, 1.0);
    struct Case {
        float x, z;
        uint16_t held;
        float vx, vz;
        int32_t turn;
    };
    for (const Case& c : {Case{10, 50, 0, 0, 2.5f, 0}, Case{-50, 10, 0, -2.5f, 0, 0}, Case{0, 0, 0x100, 2.5f, 0, 11},
                          Case{10, -50, 0x300, 0, -2.5f, -11}}) {
        reset();
        other.set16(W::kFlagsA, 0x8).place(0.0f, 0.0f);
        me.place(c.x, c.z).setf(W::kFactors, 0.5f).setf(W::kFactors + 4, 0.5f).state(5);
        moves.clear();
        call(func_80148360, {me.addr(), other.addr(), c.held});
        ASSERT_EQ(moves.size(), 2u);
        EXPECT_EQ(moves[0].x, c.vx);
        EXPECT_EQ(moves[0].z, c.vz);
        EXPECT_EQ(me.facing(), c.turn);
        EXPECT_EQ(other.facing(), c.turn);
    }
    reset();
    me.place(10.0f, 0.0f);
    moves.clear();
    call(func_80148360, {me.addr(), other.addr(), 0x100});
    EXPECT_TRUE(moves.empty()) << "only against an opponent in zone 8";
}

} // namespace
