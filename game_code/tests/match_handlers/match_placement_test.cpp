// The opponent-relative placement: its set-up by the status bits, the ten
// steps with their confinement and the final snap to the opponent's saved
// point.
#include "match_handler_fixture.hpp"

GAME_DECL(8013DBE8);
GAME_DECL(8013DDAC);

namespace {

using namespace match_flow_test;
using namespace match_handler_test;

constexpr uint32_t kOffset = 0x28C, kFinalHeading = 0x298, kSteps = 0x88;

class Placements : public HandlerTest {
protected:
    std::vector<CapturedCall> confinements;

    void SetUp() override {
        HandlerTest::SetUp();
        fake(0x8013EBF4, [this](uint8_t*, zarnet_context* c) {
            confinements.push_back({0x8013EBF4, {U32(c->r4), U32(c->r5), U32(c->r6), U32(c->r7),
                                                 w32(U32(c->r29) + 16), w32(U32(c->r29) + 20)}});
        });
    }
    // R (wrestler 0) with its body point at (bx, bz) and its position
    // apart from it; P (wrestler 1) with its body point at (100, 50), its
    // saved point at (90, 40) and heading `p_heading`.
    void arrange(uint32_t status, int32_t r_heading, int32_t p_heading, float bx = 10.0f, float bz = -20.0f) {
        reset();
        confinements.clear();
        me.set32(W::kFlags50, status).facing(r_heading).pose_at(bx, bz).place(bx - 3.0f, bz + 4.0f);
        other.facing(p_heading).pose_at(100.0f, 50.0f);
        other.point_at(kOffset, 90.0f, 0.0f, 40.0f).set32(kFinalHeading, 77);
    }
};

TEST_F(Placements, SetUpByStatusBits) {
    struct Row {
        const char* name;
        uint32_t status;
        float x, z;
        int32_t final_heading;
    };
    const Row rows[] = {
        {"front, left", 0x1000, 50.0f, 80.0f, 2389 - 4096},
        {"front, right", 0x9000, -50.0f, 80.0f, 1707},
        {"behind, right", 0x2000, -50.0f, -80.0f, 341},
        {"behind, left", 0xA000, 50.0f, -80.0f, -341},
        {"facing", 0x4000, 0.0f, 80.0f, -2048},
        {"back to back", 0x4080, 0.0f, -80.0f, 0},
        {"0x4000 replaces 0x1000", 0x5000, 0.0f, 80.0f, -2048},
        {"0x2000 replaces 0x1000", 0x3000, -50.0f, -80.0f, 341},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        arrange(row.status, 0, 0);
        me.set16(kSteps, 9);
        call(func_8013DBE8, {build_block(0)});
        EXPECT_EQ(me.f32(kOffset), row.x);
        EXPECT_EQ(me.f32(kOffset + 8), row.z);
        EXPECT_EQ(me.s32(kFinalHeading), row.final_heading);
        // P faces 0: the target is P's body point plus the offset as it stands.
        EXPECT_NEAR(me.f32(W::kStepX), (100.0f + row.x - 10.0f) / 10.0f, 1e-3f);
        EXPECT_NEAR(me.f32(W::kStepZ), (50.0f + row.z + 20.0f) / 10.0f, 1e-3f);
        EXPECT_EQ(me.s32(W::kTurn), row.final_heading / 10);
        EXPECT_EQ(me.s16(kSteps), 0);
        // The position moved onto body point 1.
        EXPECT_FLOAT_EQ(me.x(), 10.0f);
        EXPECT_FLOAT_EQ(me.z(), -20.0f);
    }
}

TEST_F(Placements, StatusWithoutPlacementBitsWritesNoOffsetAndTurnsByNothing) {
    arrange(0x8080, 300, 1000);
    me.setf(kOffset, 7.0f).setf(kOffset + 8, -9.0f);
    call(func_8013DBE8, {build_block(0)});
    EXPECT_EQ(me.f32(kOffset), 7.0f);
    EXPECT_EQ(me.f32(kOffset + 8), -9.0f);
    EXPECT_EQ(me.s32(kFinalHeading), 1000);
    EXPECT_EQ(me.s32(W::kTurn), 70);
}

TEST_F(Placements, TenStepsThenTheFinalSnap) {
    struct Row {
        int32_t r_heading, turn, heading_after_steps;
    };
    // Back to back with P facing 0: R's final heading is 0.
    const Row rows[] = {{15, -1, 5}, {-15, 1, -5}, {9, 0, 9}, {1000, -100, 0}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.r_heading);
        arrange(0x4080, row.r_heading, 0);
        const uint32_t block = build_block(0);
        call(func_8013DBE8, {block});
        EXPECT_EQ(me.s32(W::kTurn), row.turn);
        const float step_x = me.f32(W::kStepX), step_z = me.f32(W::kStepZ);
        moves.clear();
        for (int i = 0; i < 10; ++i) EXPECT_EQ(call(func_8013DDAC, {block}), 0u) << i;
        EXPECT_EQ(me.facing(), row.heading_after_steps);
        ASSERT_EQ(moves_of(me.addr()).size(), 10u);
        EXPECT_EQ(moves_of(me.addr())[9].x, step_x);
        EXPECT_EQ(moves_of(me.addr())[9].z, step_z);
        ASSERT_EQ(confinements.size(), 10u);
        EXPECT_EQ(confinements[0].words, (std::vector<uint32_t>{me.addr(), me.addr(), M::kNoRecord, float_to_bits(4.0f),
                                                                other.addr(kOffset), 0xFFFFE}));
        // P turns before the last call: the spot follows its heading now.
        other.facing(1024);
        const float body_x = me.body_x();
        EXPECT_EQ(call(func_8013DDAC, {block}), 1u);
        EXPECT_EQ(me.facing(), 0);
        // Offset (0, -80) turned by a quarter turn from the saved point (90, 40).
        EXPECT_NEAR(me.x(), 90.0f - 80.0f, 1e-3f);
        EXPECT_NEAR(me.z(), 40.0f, 1e-3f);
        EXPECT_EQ(me.body_x(), body_x) << "the body points stay";
        EXPECT_EQ(confinements.size(), 10u);
    }
}

} // namespace
