// The paired placement handlers: the holder with the six-step glide of its
// partner, and the side placement with its ready flag.
#include "planner_exchange_fixture.hpp"

GAME_DECL(8010B698);
GAME_DECL(8010B750);
GAME_DECL(8010B8D0);
GAME_DECL(8010BB2C);

namespace {

using namespace planner_exchange_test;

int32_t wrap12(int32_t a) { return ((a + 2048) % 4096 + 4096) % 4096 - 2048; }

class PairedPlacement : public ExchangeTest {
protected:
    std::vector<std::pair<float, float>> path_points;
    int path_steps = 0, arrive_after = 0;

    void SetUp() override {
        ExchangeTest::SetUp();
        fake(0x8014173C, [](uint8_t*, zarnet_context* c) { c->r2 = at(7000); });
        fake(0x801437E0, [this](uint8_t*, zarnet_context* c) {
            if (U32(c->r6) == 0) {
                path_points.push_back({f32(U32(c->r5)), f32(U32(c->r5) + 8)});
                return;
            }
            c->r2 = at(++path_steps > arrive_after ? 1 : 0);
        });
        for (uint32_t k = 0; k < 4; ++k) w16(kSideMotions + 2 * k, uint16_t(7100 + k));
    }
    // Mask words (sp+16) and margins of the placement calls.
    std::vector<std::pair<float, uint32_t>> holds() const {
        std::vector<std::pair<float, uint32_t>> out;
        for (const CapturedCall& c : captured) {
            if (c.vram == 0x8013EB40) out.push_back({game_code::bits_to_float(c.words[3]), c.words[4]});
        }
        return out;
    }
};

TEST_F(PairedPlacement, GlideRunsSixStepsToThePointBesideTheHolderAndThePlacementKeepsRunning) {
    struct Case {
        uint32_t flags; // the holder's +0x50
        int32_t motion;
        float x, z;     // the point, the holder at the origin facing 0
        int32_t turn_to;
    };
    for (const Case& k : {Case{0, 7965, -5.0f, 63.5f, -2048}, Case{0x80, 8000, 5.0f, 73.5f, 0}}) {
        SCOPED_TRACE(k.motion);
        fresh();
        capture(0x8013EB40, 1);
        motion_frames = 20;
        me.set32(W::kFlags50, k.flags).place(0.0f, 0.0f).facing(0);
        other.place(40.0f, 10.0f).pose_at(40.0f, 10.0f).facing(100);
        moves.clear();
        for (int f = 0; f < 9; ++f) step(func_8010B698, func_8010B750);
        EXPECT_EQ(started, (std::vector<Started>{{k.motion, 2}}));
        EXPECT_EQ(started_other, (std::vector<Started>{{k.motion + 1, 2}}));
        // The move onto the body point (none here), then the glide.
        const auto glide = moves_of(other.addr());
        ASSERT_EQ(glide.size(), 7u);
        EXPECT_EQ(glide[0].x, 0.0f);
        for (const Move& m : std::vector<Move>(glide.begin() + 1, glide.end())) {
            EXPECT_NEAR(m.x, (k.x - 40.0f) / 6.0f, 1e-4f);
            EXPECT_NEAR(m.z, (k.z - 10.0f) / 6.0f, 1e-4f);
        }
        EXPECT_NEAR(other.body_x(), k.x, 1e-3f);
        EXPECT_NEAR(other.body_z(), k.z, 1e-3f);
        // A sixth of the turn each step: the remainder is never made up.
        const int32_t d = wrap12(k.turn_to - 100);
        EXPECT_EQ(other.facing(), 100 + 6 * (d / 6));
        EXPECT_EQ(other.s16(W::kPhase), 9);
        EXPECT_EQ(me.s16(W::kPhase), 9);
        // Both place themselves against the other on every frame.
        EXPECT_EQ(holds(), (std::vector<std::pair<float, uint32_t>>(18, {6.0f, 0x0008F1FE})));
        EXPECT_EQ(ends, (std::vector<Ended>(9, {0, 0x400})));
    }
}

TEST_F(PairedPlacement, SidePlacementByTheHeadingAndTheOthersSideBit) {
    struct Case {
        int32_t heading_offset; // the other's heading minus the block's heading
        uint16_t side_bit;
        int16_t side;
        float x, z;
        int32_t target;         // the turn target, the other facing 0
    };
    const Case cases[] = {
        {0, 0, 1, 90.0f, -5.0f, -1024}, {100, 0, 1, 90.0f, -5.0f, -1024}, {-100, 0, 0, -90.0f, -5.0f, 1024},
        {0, 1, 3, 90.0f, 5.0f, -1024},  {-1, 1, 2, -90.0f, 5.0f, 1024},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.heading_offset);
        fresh();
        path_points.clear();
        me.state(0, 1).place(0.0f, -50.0f).pose_at(0.0f, -50.0f);
        other.place(0.0f, 0.0f).pose_at(0.0f, 0.0f).set16(W::kFlagsC, k.side_bit);
        const uint32_t b = build_block(0);
        other.facing(wrap12(int32_t(w32(b + M::Block::kHeading)) + k.heading_offset));
        const int32_t heading = other.facing();
        build_block(0);
        arrive_after = 100;
        call(func_8010B8D0, {M::kBlock});
        EXPECT_EQ(me.s16(kCount), k.side);
        ASSERT_EQ(path_points.size(), 1u);
        // The offset turned by the other's heading.
        const double r = heading * 2.0 * M_PI / 4096.0;
        EXPECT_NEAR(path_points[0].first, k.x * std::cos(r) + k.z * std::sin(r), 1e-3);
        EXPECT_NEAR(path_points[0].second, k.z * std::cos(r) - k.x * std::sin(r), 1e-3);
        EXPECT_EQ(me.s32(kTarget), wrap12(heading + k.target));
        EXPECT_EQ(me.sub_state(), 2) << "and on into sub-state 2";
    }
}

TEST_F(PairedPlacement, ReadyFlagWaitsForThePathAndTheTurnAndTheOtherFollows) {
    me.state(0, 0).place(0.0f, -50.0f).pose_at(0.0f, -50.0f).facing(0);
    other.place(0.0f, 0.0f).pose_at(0.0f, 0.0f).facing(0);
    arrive_after = 2;
    int frames = 0;
    while (other.sub_state() < 2 && frames < 40) {
        step(func_8010B8D0, func_8010BB2C);
        ++frames;
        if (me.sub_state() < 3) EXPECT_EQ(other.sub_state(), 1) << "waiting for the ready flag";
    }
    ASSERT_EQ(me.sub_state(), 3);
    ASSERT_EQ(other.sub_state(), 2);
    // The block's heading lies ahead of the other: the +90 side, code 1. The
    // turn of 1024 at 56 a frame takes 19 frames, after the path's three.
    const int16_t side = me.s16(kCount);
    EXPECT_EQ(side, 1);
    EXPECT_EQ(frames, 1 + 19);
    EXPECT_EQ(me.facing(), -1024);
    EXPECT_EQ(started, (std::vector<Started>{{7000, 3}, {7100 + side, 2}}));
    EXPECT_EQ(started_other, (std::vector<Started>{{7100 + side + 1, 6}}));
    EXPECT_EQ(me.u16(W::kProgress), 0x1);
    EXPECT_EQ(other.u16(W::kFlagsA) & 0x201, 0x201);
    EXPECT_EQ(me.u16(W::kFlagsA) & 0x1, 0x1);
    EXPECT_TRUE(me.u16(W::kFlagsC) & 0x100);
    EXPECT_EQ(called(0x8014158C), 1u);
    EXPECT_EQ(called(0x8013EC30), size_t(frames - 1));
    // Then both keep to each other; the end routine runs for the placed one.
    capture(0x8013EB40, 1);
    step(func_8010B8D0, func_8010BB2C);
    EXPECT_EQ(holds(), (std::vector<std::pair<float, uint32_t>>(2, {4.0f, 0x000FFFFE})));
    EXPECT_EQ(ends.back(), (Ended{0, 0x400}));
}

TEST_F(PairedPlacement, SubStatesPastTheLastDoNothing) {
    const std::pair<TranslatedFunc*, int> handlers[] = {
        {func_8010B698, 2}, {func_8010B750, 2}, {func_8010B8D0, 4}, {func_8010BB2C, 3}};
    for (auto [handler, sub] : handlers) {
        fresh();
        me.state(0, int16_t(sub));
        const auto before = snapshot(M::kRecords, 2 * M::kRecordSize);
        call(handler, {build_block(0)});
        const auto after = snapshot(M::kRecords, 2 * M::kRecordSize);
        EXPECT_TRUE(started.empty() && ends.empty() && GameCodeTest::calls.empty()) << sub;
        size_t differing = 0;
        for (size_t i = 0; i < before.size(); ++i) differing += before[i] != after[i];
        // The waiting side marks +0x5C on every call.
        EXPECT_LE(differing, handler == func_8010BB2C ? 2u : 0u) << sub;
    }
}

} // namespace
