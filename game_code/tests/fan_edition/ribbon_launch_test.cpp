// The ribbon effect's launch: the ribbons of one launch from a scripted seed
// (worked out by hand from the generator's draws), the fallback direction
// for a participant at the centre, the limits of 20 / 40 ribbons and of the
// node table, the switch to combined drawing at the third launch, and the
// frame step launching at a participant that reaches state 226.
#include "game_test_kit.hpp"

GAME_DECL(801BB3A0);
GAME_DECL(801BBCFC);

namespace {

using namespace game_test;

constexpr uint32_t kO = 0x80500000, kA = 0x80540000, kRecord = 0x80520000;
constexpr uint32_t kNodeCount = 0x80056362, kNodeTable = 0x80055A00;

class RibbonLaunch : public GameCodeTest {
protected:
    // A block set up before with buffer kA, generator seed 7 and the colour
    // table 0x80C0FF00 | i.
    void SetUp() override {
        GameCodeTest::SetUp();
        w32(kO + 0x1400, 0x58554C54);
        w32(kO + 0x1404, 7);
        w32(kO + 0x1420, kA);
        for (uint32_t i = 0; i < 8; ++i) w32(kO + 0x10D4 + 4 * i, 0x80C0FF00 | i);
    }
    void participant(float x, float y, float z) {
        f32(kRecord + 0x254, x);
        f32(kRecord + 0x258, y);
        f32(kRecord + 0x25C, z);
    }
    bool launch() {
        reg(23, kO);
        arg(0, kRecord);
        return run(func_801BBCFC);
    }
    std::vector<int32_t> ribbon(uint32_t i) const {
        std::vector<int32_t> words;
        for (uint32_t w = 0; w < 16; ++w) words.push_back(int32_t(w32(kO + 0x1700 + 64 * i + 4 * w)));
        return words;
    }
    uint32_t count() const { return w32(kO + 0x1410); }
};

constexpr int32_t kColour1 = int32_t(0x80C0FF01), kColour5 = int32_t(0x80C0FF05), kThreeQuarters = int32_t(0x6090BEFF);

// A participant at x = 300 (the position float is mirrored), y = 50, z = 0:
// ribbons start `ahead` units further out on x and land `behind` units short
// of the participant. Ribbon 0 draws ahead 858, line -161, width 30 (the
// even ribbon goes right of the line, across -131), start y 357, behind 219;
// ribbon 1 is the odd one (width 50 to the left of line -127).
TEST_F(RibbonLaunch, TenRibbonsInFrontOfTheParticipant) {
    participant(-300.0f, 50.0f, 0.0f);
    w16(kNodeCount, 7);
    ASSERT_TRUE(launch());
    EXPECT_EQ(int32_t(w32(kO + 0x1428)), 300);
    EXPECT_EQ(w32(kO + 0x142C), 0u);
    EXPECT_EQ(count(), 10u);
    EXPECT_EQ(w32(kO + 0x1434), 1u);
    //                       start           end            arc  fl  dl  cnt  half    colours                 phases 330/225
    EXPECT_EQ(ribbon(0), (std::vector<int32_t>{1158, 357, -131, 81, 51, 71, 276, 59, 38, 0, 0, -4, kColour1,
                                               kThreeQuarters, 197, 222}));
    EXPECT_EQ(ribbon(1), (std::vector<int32_t>{1066, 421, -177, 102, 51, -18, 249, 36, 17, 0, 0, -4, kColour5,
                                               kThreeQuarters, 196, 224}));
    // Every ribbon lands behind the participant and enters the inner square
    // after the outer one.
    for (uint32_t i = 0; i < 10; ++i) {
        const std::vector<int32_t> r = ribbon(i);
        EXPECT_GE(r[0], 950) << i;
        EXPECT_LE(r[3], 180) << i;
        EXPECT_EQ(r[4], 51) << i;
        EXPECT_LT(r[14], r[15]) << i;
        EXPECT_LE(r[6], 700 + 79) << i;
    }
    // Four engine objects per ribbon, registered after the 7 nodes there.
    EXPECT_EQ(w16(kNodeCount), 47);
    for (uint32_t k = 0; k < 40; ++k) {
        EXPECT_EQ(w32(kNodeTable + 4 * (7 + k)), kA + 184 * k) << k;
        EXPECT_EQ(w32(kA + 184 * k), 1u) << k;
        EXPECT_EQ(w32(kA + 184 * k + 0x34), kO + 0x16C0) << k;
    }
}

// Within 40 units of the centre the direction comes from the main segment's
// matrix (here straight towards -z); a zero direction launches nothing.
TEST_F(RibbonLaunch, FallbackDirectionAtTheCentre) {
    participant(-10.0f, 0.0f, 5.0f);
    f32(0x80056F80, 0.0f);
    f32(0x80056FA0, -2.0f);
    ASSERT_TRUE(launch());
    EXPECT_EQ(ribbon(0), (std::vector<int32_t>{-121, 357, -853, 81, 1, 224, 260, 59, 38, 0, -4, 0, kColour1,
                                               kThreeQuarters, 125, 150}));
    EXPECT_EQ(ribbon(1), (std::vector<int32_t>{-167, 421, -761, -8, 1, 203, 234, 36, 17, 0, -4, 0, kColour5,
                                               kThreeQuarters, 115, 143}));

    f32(0x80056FA0, 0.0f);
    w32(kO + 0x1404, 7);
    participant(-20.0f, 0.0f, 0.0f);
    ASSERT_TRUE(launch());
    EXPECT_EQ(count(), 10u) << "no direction, no ribbons";
    EXPECT_EQ(w32(kO + 0x1434), 1u) << "and no launch counted";
    EXPECT_EQ(w32(kO + 0x1428), 20u);
    EXPECT_EQ(w32(kO + 0x1404), 7u) << "no draws";
}

// Launch after launch: 20 ribbons as objects of their own, then combined
// drawing with every second ribbon dropped, up to 40.
TEST_F(RibbonLaunch, LimitsAndTheSwitchToCombinedDrawing) {
    participant(-300.0f, 50.0f, 0.0f);
    struct Step {
        uint32_t count;
        uint16_t nodes;
        uint32_t hidden_below; // odd ribbons below this are dropped
    };
    const Step steps[] = {{10, 40, 0}, {20, 80, 0}, {30, 81, 20}, {40, 81, 30}, {40, 81, 40}};
    for (size_t s = 0; s < std::size(steps); ++s) {
        ASSERT_TRUE(launch());
        EXPECT_EQ(count(), steps[s].count) << s;
        EXPECT_EQ(w16(kNodeCount), steps[s].nodes) << s;
        EXPECT_EQ(w32(kO + 0x1430), s >= 2 ? 1u : 0u) << s;
        for (uint32_t i = 0; i < 40; ++i)
            EXPECT_EQ(w8(kO + 0x1510 + i), (i & 1) && i < steps[s].hidden_below ? 1 : 0) << s << " " << i;
    }
    EXPECT_EQ(w32(kO + 0x1434), 5u);
    // The separate objects were retired; the combined one is node 80.
    for (uint32_t k = 0; k < 80; ++k) EXPECT_EQ(w32(kA + 184 * k), 2u) << k;
    EXPECT_EQ(w32(kNodeTable + 4 * 80), kA + 0x3980);
    EXPECT_EQ(w32(kA + 0x3980), 1u);
    EXPECT_EQ(w32(kA + 0x3980 + 0x34), kO + 0x16C0);
    // Ribbons of the combined launches got no objects of their own: the
    // vertex area after the objects is untouched.
    EXPECT_EQ(w32(kA + 184 * 81), 0u);
}

// A full node table stops a launch before the next ribbon; without a
// claimed buffer nothing is launched.
TEST_F(RibbonLaunch, NodeTableAndBufferLimits) {
    participant(-300.0f, 50.0f, 0.0f);
    w16(kNodeCount, 550);
    ASSERT_TRUE(launch());
    EXPECT_EQ(count(), 1u);
    EXPECT_EQ(w16(kNodeCount), 554);

    w32(kO + 0x1410, 0);
    w32(kO + 0x1434, 0);
    w32(kO + 0x1420, 0);
    w16(kNodeCount, 0);
    ASSERT_TRUE(launch());
    EXPECT_EQ(count(), 0u);
    EXPECT_EQ(w16(kNodeCount), 0);
    EXPECT_EQ(w32(kO + 0x1434), 0u);
}

// The frame step in the front end's mode -11 launches once at a participant
// in state 226, skips empty records, and draws the new ribbons as their
// delays run out.
TEST_F(RibbonLaunch, FrameStepLaunchesOncePerParticipant) {
    constexpr uint32_t kRecords = 0x80530000;
    w32(0x80118AA0, uint32_t(-11));
    w32(0x80118EA4, kRecords);
    for (uint32_t i = 0; i < 4; ++i) {
        const uint32_t r = kRecords + 788 * i;
        w16(r + 0x264, i == 0 ? 0xFFFF : 3);
        w16(r + 0x2FC, i == 1 ? 100 : 226);
        f32(r + 0x254, i == 2 ? -300.0f : 0.0f);
        f32(r + 0x25C, i == 3 ? 300.0f : 0.0f);
    }
    for (uint32_t frame = 1; frame <= 60; ++frame) {
        w32(0x8009C198, frame);
        arg(0, kO);
        ASSERT_TRUE(run(func_801BB3A0)) << frame;
        if (frame == 1) {
            EXPECT_EQ(count(), 20u) << "participants 2 and 3";
            EXPECT_EQ(w32(kO + 0x1414), 0x00000101u) << "launched bytes of participants 2 and 3";
            EXPECT_EQ(int32_t(w32(kO + 0x1700)), 1158) << "participant 2's first ribbon, out along x";
            EXPECT_GE(int32_t(w32(kO + 0x1700 + 64 * 10 + 8)), 950) << "participant 3's, out along z";
        }
    }
    EXPECT_EQ(count(), 20u) << "no second launch";
    // Every ribbon has flown for 60 frames less its delay; all were drawn.
    for (uint32_t i = 0; i < 20; ++i) EXPECT_EQ(w32(kO + 0x1700 + 64 * i + 0x24), 60u) << i;
    EXPECT_EQ(w32(kA + 0x8F38 + 56 * 79), 0xDE000000u) << "the last part's list";
}

} // namespace
