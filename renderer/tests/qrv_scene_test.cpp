// Pure parts of the lighting add-on's scene capture: slot choice, screen
// rectangles at the near plane, per-mesh words and buffer growth.

#include <gtest/gtest.h>

#include "lumir/lumir_qrv_scene.h"

namespace {

using namespace Lumir::QrvScene;

Box box(float x0, float y0, float z0, float x1, float y1, float z1) {
    Box b;
    b.min = {x0, y0, z0};
    b.max = {x1, y1, z1};
    return b;
}

TEST(QrvScene, ChooseSlotPrefersOverlapThenFreeThenOldest) {
    std::array<SlotInfo, 8> slots{};
    const Box scene = box(0, 0, 0, 100, 100, 100);
    EXPECT_EQ(chooseSlot(slots, scene, 10), 0u); // all free

    slots[0] = {true, 5, 10, box(1000, 0, 0, 1100, 100, 100)}; // no overlap
    slots[1] = {true, 6, 10, box(0, 0, 0, 100, 100, 100)};     // same box
    EXPECT_EQ(chooseSlot(slots, scene, 10), 1u);
    // A scene without meshes scores 1 against any slot: a free slot instead.
    EXPECT_EQ(chooseSlot(slots, scene, 0), 2u);

    // IoU just under 0.25 is no match; two equal matches give the lower index.
    slots[1].bounds = box(0, 0, 0, 100, 100, 9);
    EXPECT_EQ(chooseSlot(slots, scene, 10), 2u);
    slots[1].bounds = box(0, 0, 0, 100, 100, 100);
    slots[3] = {true, 7, 10, box(0, 0, 0, 100, 100, 100)};
    EXPECT_EQ(chooseSlot(slots, scene, 10), 1u);

    // All used and none matching: the slot built longest ago.
    for (uint32_t i = 0; i < 8; i++) slots[i] = {true, 50 - i, 10, box(5000, 0, 0, 5100, 100, 100)};
    slots[6].builtAtFrame = 3;
    slots[7].builtAtFrame = 3;
    EXPECT_EQ(chooseSlot(slots, scene, 10), 6u);
}

TEST(QrvScene, NearPlaneCrossingsBoundTheRectangles) {
    // Identity view-projection with w = z: points with z <= 0.01 lie behind.
    Matrix m{};
    m[0] = 1;
    m[5] = 1;
    m[11] = 1;
    const orvane::RenderViewport viewport{0, 0, 200, 100};
    Rect scene, lit;
    // One vertex behind: its two edges cross at w = 0.01.
    const float straddling[9] = {0.0f, 0.0f, 1.0f, 1.0f, 0.0f, 1.0f, 0.0f, 0.0f, -1.0f};
    growScreenRects(straddling, m, viewport, false, scene, lit);
    EXPECT_TRUE(lit.empty());
    // Vertices map to x 100 and 200 at y 50; the crossings at w 0.01 sit at x/w = 0 and 0.505/0.01.
    EXPECT_FLOAT_EQ(scene.minX, 100.0f);
    EXPECT_FLOAT_EQ(scene.minY, 50.0f);
    EXPECT_NEAR(scene.maxX, 100.0f + 100.0f * 50.5f, 0.5f);

    Rect behindScene, behindLit;
    const float behind[9] = {0, 0, -1, 1, 0, -2, 0, 1, 0.005f};
    growScreenRects(behind, m, viewport, true, behindScene, behindLit);
    EXPECT_TRUE(behindScene.empty());
    EXPECT_TRUE(behindLit.empty());

    EXPECT_TRUE(inRadius(straddling, 500, 500, 0));
    EXPECT_FALSE(inRadius(straddling, 5, 0, 3.9f));
    EXPECT_TRUE(inRadius(straddling, 5, 0, 4.0f));
}

TEST(QrvScene, WordsPackFlagsAndRefuseLargeOffsets) {
    EXPECT_EQ(meshWord(12, true, false, true), std::optional<uint32_t>(0xA000000Cu));
    EXPECT_EQ(meshWord(12, false, true, false), std::optional<uint32_t>(0x4000000Cu));
    EXPECT_EQ(meshWord((1u << 29) - 1, false, false, false), std::optional<uint32_t>(0x1FFFFFFFu));
    EXPECT_EQ(meshWord(1u << 29, false, false, false), std::nullopt);
    EXPECT_EQ(materialWord(true, false, 0xFFFFFFFFu), 0xBFFFFFFFu);
    EXPECT_EQ(materialWord(false, true, 7), 0x40000007u);
}

TEST(QrvScene, BuffersGrowByHalfAgainAlignedTo256) {
    const struct {
        uint64_t current, required;
        bool half;
        uint64_t size;
    } cases[] = {
        {0, 1000, true, 1536}, {0, 1000, false, 1024}, {2000, 1000, true, 2000}, {1000, 1001, true, 1536},
        {0, 0, true, 0},       {0, 171, true, 256},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(grownSize(c.current, c.required, c.half), c.size) << c.current << " " << c.required;
    }
}

} // namespace
