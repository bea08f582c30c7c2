// Pure parts of the lighting add-on's scene capture: slot choice, screen
// rectangles at the near plane, per-mesh words and buffer growth.

#include <gtest/gtest.h>

#include <optional>
#include <tuple>

#include "lumir/lumir_qrv_scene.h"

namespace {

using namespace Lumir::QrvScene;

// The corners are stored as passed, so callers give the smaller one first.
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

    // Slot 0 spans x 1000 to 1100 and misses the scene, while slot 1 equals it, so the match at 1
    // wins over the free slots 2 to 7.
    slots[0] = {true, 5, 10, box(1000, 0, 0, 1100, 100, 100)}; // no overlap
    slots[1] = {true, 6, 10, box(0, 0, 0, 100, 100, 100)};     // same box
    EXPECT_EQ(chooseSlot(slots, scene, 10), 1u);
    // A scene without meshes scores 1 against any slot: a free slot instead.
    EXPECT_EQ(chooseSlot(slots, scene, 0), 2u);

    // IoU just under 0.25 is no match; two equal matches give the lower index.
    slots[1].bounds = box(0, 0, 0, 100, 100, 9);
    // The box now fills 90,000 of the scene's 1,000,000 cubic units, a ratio of 0.09, so slot 1
    // stops matching and the first free slot is given.
    EXPECT_EQ(chooseSlot(slots, scene, 10), 2u);
    slots[1].bounds = box(0, 0, 0, 100, 100, 100);
    slots[3] = {true, 7, 10, box(0, 0, 0, 100, 100, 100)};
    EXPECT_EQ(chooseSlot(slots, scene, 10), 1u);

    // All used and none matching: the slot built longest ago.
    for (uint32_t i = 0; i < 8; i++) slots[i] = {true, 50 - i, 10, box(5000, 0, 0, 5100, 100, 100)};
    // Slots 0 to 5 keep frames 50 down to 45, so 6 and 7 tie as oldest and the lower index wins.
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
    // The false flag marks the triangle as not lit: the scene rectangle grows and the lit one
    // stays empty.
    growScreenRects(straddling, m, viewport, false, scene, lit);
    EXPECT_TRUE(lit.empty());
    // Vertices map to x 100 and 200 at y 50; the crossings at w 0.01 sit at x/w = 0 and 0.505/0.01.
    EXPECT_FLOAT_EQ(scene.minX, 100.0f);
    EXPECT_FLOAT_EQ(scene.minY, 50.0f);
    // The edge from (1, 0, 1) to (0, 0, -1) reaches w = 0.01 after 0.495 of its length, where x is
    // 0.505. That lands at 100 + 5050 = 5150, so the rectangle is not clipped to the 200-wide
    // viewport here.
    EXPECT_NEAR(scene.maxX, 100.0f + 100.0f * 50.5f, 0.5f);

    Rect behindScene, behindLit;
    // The last vertex has a positive w of 0.005 and still counts as behind, because the limit is
    // 0.01 and not zero.
    const float behind[9] = {0, 0, -1, 1, 0, -2, 0, 1, 0.005f};
    growScreenRects(behind, m, viewport, true, behindScene, behindLit);
    EXPECT_TRUE(behindScene.empty());
    EXPECT_TRUE(behindLit.empty());

    // A radius of 0 sets no limit. The triangle reaches x = 1, which is 4 away from x = 5, so 3.9
    // misses and exactly 4.0 is inside.
    EXPECT_TRUE(inRadius(straddling, 500, 500, 0));
    EXPECT_FALSE(inRadius(straddling, 5, 0, 3.9f));
    EXPECT_TRUE(inRadius(straddling, 5, 0, 4.0f));
}

TEST(QrvScene, WordsPackFlagsAndRefuseLargeOffsets) {
    // The three flags take bits 31, 30 and 29 in argument order. That leaves 29 bits for the
    // offset, so 2^29 gives no word instead of spilling into a flag.
    EXPECT_EQ(meshWord(12, true, false, true), std::optional<uint32_t>(0xA000000Cu));
    EXPECT_EQ(meshWord(12, false, true, false), std::optional<uint32_t>(0x4000000Cu));
    EXPECT_EQ(meshWord((1u << 29) - 1, false, false, false), std::optional<uint32_t>(0x1FFFFFFFu));
    EXPECT_EQ(meshWord(1u << 29, false, false, false), std::nullopt);
    // An all-ones number fills the 30 bits below the two flags and leaves bit 30, the second flag,
    // clear.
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
    // Growth adds half of the required size, rounded down, then aligns: 171 + 85 = 256 stays 256,
    // and 1001 + 500 = 1501 becomes 1536. A buffer that is already large enough keeps its size,
    // even one that is no multiple of 256.
    for (const auto &c : cases) {
        EXPECT_EQ(grownSize(c.current, c.required, c.half), c.size) << c.current << " " << c.required;
    }
}

TEST(QrvTrace, ScaleFollowsQualityLinesDownsamplingAndTheOverride) {
    const struct {
        uint32_t quality, height;
        float downsample;
        std::optional<float> maxLines, scale;
        float expected;
    } cases[] = {
        {1, 1080, 1, {}, {}, 0.5f},    // 1920 x 1080 at quality 1: 960 x 540
        {3, 1080, 1, {}, {}, 1.0f},
        {7, 1080, 1, {}, {}, 1.0f},    // above 3 counts as 3
        {0, 2160, 1, {}, {}, 720.0f / 2160.0f},
        {2, 1080, 4, {}, {}, 0.25f},
        {2, 1080, 1, 540.0f, {}, 0.5f},
        {1, 1080, 1, {}, 0.05f, 0.1f},
        {1, 1080, 1, {}, 3.0f, 1.0f},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "quality " << c.quality << " height " << c.height);
        EXPECT_FLOAT_EQ(traceScale(c.quality, c.height, c.downsample, c.maxLines, c.scale), c.expected);
    }
    EXPECT_EQ(traceSize(1920, 1080, 0.5f), (Size{960, 540}));
    // Halving gives 960.5 x 1.5 and both sides go up. In the next case 4 x 0.1 = 0.4 still yields
    // one pixel, so a tiny target does not collapse to zero.
    EXPECT_EQ(traceSize(1921, 3, 0.5f), (Size{961, 2}));
    EXPECT_EQ(traceSize(4, 4, 0.1f), (Size{1, 1}));
}

TEST(QrvTrace, RectangleScissorAndGroups) {
    const Size trace{960, 540};
    Rect screen;
    screen.grow(100.5f, 50.2f);
    screen.grow(300.2f, 200.9f);
    // In x, 100.5 to 300.2 halves to 50.25 to 150.1, goes outward to 50 and 151, and widens to 47
    // and 154.
    const TraceRect traced = traceRect(screen, 1920, trace, 3);
    EXPECT_EQ(traced, (TraceRect{47, 22, 154, 104})) << "scaled by a half, outward, widened by 3";
    // Groups cover 8 x 8 pixels and round up: 107 / 8 gives 14 and 82 / 8 gives 11.
    EXPECT_EQ(traceGroups(traced), (std::array<uint32_t, 3>{14, 11, 1}));

    Rect whole;
    whole.grow(-50, -50);
    whole.grow(5000, 5000);
    const TraceRect all = traceRect(whole, 1920, trace, 3);
    EXPECT_EQ(all, (TraceRect{0, 0, 960, 540}));
    EXPECT_EQ(traceGroups(all), (std::array<uint32_t, 3>{120, 68, 1}));
    EXPECT_TRUE(traceRect(Rect{}, 1920, trace, 3).empty()) << "nothing lit: nothing traced";

    const auto scissor = compositeScissor(traced, 1920, 1080, trace, false);
    ASSERT_TRUE(scissor);
    EXPECT_EQ(std::make_tuple(scissor->left, scissor->top, scissor->right, scissor->bottom),
              std::make_tuple(96, 46, 306, 206)) << "one trace pixel in from each edge";
    EXPECT_FALSE(compositeScissor(traced, 1920, 1080, trace, true)) << "left half only: no composite in split view";
    const auto right = compositeScissor(TraceRect{400, 0, 700, 540}, 1920, 1080, trace, true);
    ASSERT_TRUE(right);
    // The split keeps the right half, so the left edge 401 * 2 = 802 moves to 960, while the right
    // edge stays (700 - 1) * 2 = 1398.
    EXPECT_EQ(std::make_tuple(right->left, right->right, right->bottom), std::make_tuple(960, 1398, 1078));
    const auto edge = compositeScissor(all, 1920, 1080, trace, false);
    ASSERT_TRUE(edge);
    EXPECT_EQ(std::make_tuple(edge->right, edge->bottom), std::make_tuple(1918, 1078));
}

} // namespace
