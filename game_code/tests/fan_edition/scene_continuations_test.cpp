// The colour-scaling switch and the two continuation blocks that jump on
// into the scene overlays.
#include <string>

#include "game_test_kit.hpp"

GAME_DECL(80014FC8);
GAME_DECL(80015014);
GAME_DECL(80015D14);

namespace {

using namespace game_test;

constexpr uint32_t kHeaders = 0x80310000, kRecord = 0x80320000;

// The fakes stand in for the places where the blocks jump on, so a test sees which way control
// went by reading the string the fake left behind.
class SceneContinuations : public GameCodeTest {
protected:
    std::string reached;
    void SetUp() override {
        GameCodeTest::SetUp();
        fake(0x801239D8, [this](uint8_t*, zarnet_context*) { reached = "held"; });
        fake(0x80123A60, [this](uint8_t*, zarnet_context*) { reached = "on"; });
        // Register r4 is read as signed, so 0xFFFFFFFF is recorded as "scene -1".
        fake(0x8011EB80, [this](uint8_t*, zarnet_context* c) { reached = "scene " + std::to_string(int32_t(U32(c->r4))); });
    }
    // Header entry of motion file `file`: its length in halfword +2.
    void motion_length(uint32_t file, uint16_t length) { w16(kHeaders + 4 * (file - 6800) + 2, length); }
};

TEST_F(SceneContinuations, ColourScalingSwitch) {
    // Only the low halfword of a0 decides: 0x10000 stores 1 just as 0 does.
    const struct {
        uint32_t a0;
        uint16_t stored;
    } cases[] = {{0, 1}, {0x10000, 1}, {1, 0}, {0xFFFF, 0}};
    for (const auto& c : cases) {
        // Seeding 7, which is neither outcome, makes a missing store fail the check.
        w16(0x8003FDB0, 7);
        EXPECT_EQ(call(func_80015D14, {c.a0}), 1);
        EXPECT_EQ(w16(0x8003FDB0), c.stored) << c.a0;
    }
}

// (v1, s3, t1) -> the motion read, where it continues, v1 and the record's halfwords.
TEST_F(SceneContinuations, MotionBlockHoldsEarlyFramesInsideTheMotion) {
    w32(0x800707C0, kHeaders);
    motion_length(12629, 100);
    motion_length(12615, 50);
    motion_length(12640, 72);
    // s3 = 1 selects file 12640 whatever v1 is; otherwise v1 picks 12629 or 12615. A frame below
    // the motion's length turns v1 into 130, and it is held only if it is also below 72. With
    // length 100, frame 71 is held, 72 goes on with v1 = 130, and 100 goes on with v1 unchanged.
    const struct {
        uint32_t v1, s3, t1;
        uint32_t file;
        const char* reached;
        uint32_t v1_after;
        bool holds;
    } cases[] = {
        {0, 0, 10, 12629, "held", 130, true},  {0, 0, 71, 12629, "held", 130, true},
        {0, 0, 72, 12629, "on", 130, false},   {0, 0, 100, 12629, "on", 0, false},
        {1, 0, 49, 12615, "held", 130, true},  {1, 0, 50, 12615, "on", 1, false},
        {1, 1, 71, 12640, "held", 130, true},  {0, 1, 72, 12640, "on", 0, false},
        {0, 0, 0xFFFFFFFF, 12629, "held", 130, true}, // a signed frame
    };
    for (const auto& c : cases) {
        // The fixture lives through all rows, so an old result must not carry over.
        reached.clear();
        w16(kRecord + 0x2FE, 0);
        w16(kRecord + 0x2F4, 0);
        reset_context();
        reg(2, 12629);
        reg(3, c.v1);
        reg(19, c.s3);
        reg(9, c.t1);
        reg(18, kRecord);
        ASSERT_TRUE(run(func_80014FC8));
        EXPECT_EQ(reached, c.reached) << c.v1 << " " << c.s3 << " " << c.t1;
        EXPECT_EQ(v0(), c.file);
        EXPECT_EQ(v1(), c.v1_after);
        EXPECT_EQ(w16(kRecord + 0x2FE), c.holds ? 130 : 0);
        // The frame is stored as a halfword, so 0xFFFFFFFF reads back as 0xFFFF.
        EXPECT_EQ(w16(kRecord + 0x2F4), c.holds ? uint16_t(c.t1) : 0);
    }
}

TEST_F(SceneContinuations, SetupBlockPicksTheSceneValue) {
    const uint32_t values[] = {8, 9, 6, 8, 9, 9, 9};
    for (uint32_t m = 0; m < 7; ++m) {
        // The last pass tests byte 0xFF instead of 6.
        w8(0x800B5D14, uint8_t(m == 6 ? 0xFF : m));
        w32(0x80119178, 0);
        reached.clear();
        call(func_80015014, {5});
        EXPECT_EQ(w32(0x80119178), values[m]) << m;
        // The argument passed in was 5, so the -1 comes from the block itself.
        EXPECT_EQ(reached, "scene -1");
    }
}

} // namespace
