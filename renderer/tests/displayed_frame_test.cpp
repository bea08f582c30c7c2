// The debugger's pair and call limits and the tall-image scale of a
// displayed frame.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "lumir/lumir_displayed_frame.h"
#include "lumir/lumir_frame_drawer.h"
#include "lumir/lumir_framebuffer_manager.h"

namespace {

using namespace Lumir::DisplayedFrameRules;

TEST(DisplayedFrameRules, CallsPerPairUnderTheViewedDrawCall) {
    struct Row {
        int32_t viewDrawCall;
        std::vector<uint32_t> counts, expected;
    };
    const Row rows[] = {
        {4, {3, 5, 4}, {3, 2, 0}},
        {-1, {3, 5, 4}, {3, 5, 4}},
        {0, {0, 2}, {0, 1}},      // an empty pair uses nothing up
        {2, {3, 5}, {3, 0}},      // the limit ends exactly at a pair's end
        {100, {3, 5}, {3, 5}},
    };
    for (const Row &row : rows) {
        uint32_t total = 0;
        for (uint32_t c : row.counts) total += c;
        EXPECT_EQ(pairMaxCalls(row.counts, callLimit(row.viewDrawCall, total)), row.expected) << row.viewDrawCall;
    }
}

TEST(DisplayedFrameRules, PairsUnderTheViewedFramebuffer) {
    EXPECT_EQ(pairLimit(-1, 3), 3u);
    EXPECT_EQ(pairLimit(0, 3), 1u);
    EXPECT_EQ(pairLimit(2, 3), 3u);
    EXPECT_EQ(pairLimit(7, 3), 3u); // never past the workload's pairs
    EXPECT_EQ(pairLimit(0, 0), 0u);
}

TEST(DisplayedFrameRules, TallImagesAreDrawnAtHalfScale) {
    struct Row {
        uint32_t imageHeight, viHeight;
        float scaleX, scaleY;
        uint32_t downsample;
        float outX, outY;
        uint32_t outDownsample;
    };
    const Row rows[] = {
        {480, 240, 4.0f, 3.0f, 1, 2.0f, 1.5f, 1},  // as tall as two pictures
        {359, 240, 4.0f, 3.0f, 1, 4.0f, 3.0f, 1},  // below one and a half
        {360, 0, 2.0f, 2.0f, 4, 1.0f, 1.0f, 2},    // unknown VI height: 240
        {480, 240, 3.0f, 1.5f, 2, 3.0f, 1.5f, 2},  // scale already below 2
        {480, 240, 1.5f, 2.0f, 3, 1.0f, 1.0f, 1},  // kept at least 1
        {480, 240, 4.0f, 4.0f, 2, 2.0f, 2.0f, 1},
    };
    for (const Row &row : rows) {
        const TallImage out = tallImage(row.imageHeight, row.viHeight, {row.scaleX, row.scaleY}, row.downsample);
        EXPECT_FLOAT_EQ(out.scale.x, row.outX) << row.imageHeight << " " << row.scaleY;
        EXPECT_FLOAT_EQ(out.scale.y, row.outY) << row.imageHeight << " " << row.scaleY;
        EXPECT_EQ(out.downsampleMultiplier, row.outDownsample) << row.imageHeight << " " << row.scaleY;
    }
}

// Pair preparation: the scale a pair is drawn at, its framebuffer records
// and targets, and the key of the GPU framebuffer it draws into.
TEST(DisplayedFrameRules, PairPreparation) {
    constexpr uint32_t Color = 0x100000, Depth = 0x200000;
    struct Row {
        const char *name;
        uint32_t rows;      // bottom of the draw rectangle
        bool depthOnly;     // the pair only clears the next pair's depth image
        bool depthTest;
        float scale;
        uint32_t downsample;
        float outScale;
        uint32_t outDownsample, targetWidth, targetHeight;
    };
    const Row table[] = {
        {"tall at 2x", 480, false, false, 2.0f, 1, 1.0f, 1, 320, 480},
        {"tall at 3x", 480, false, false, 3.0f, 4, 1.5f, 2, 480, 720},
        {"below the tall threshold", 359, false, false, 2.0f, 1, 2.0f, 1, 640, 718},
        {"depth tested", 200, false, true, 1.0f, 1, 1.0f, 1, 320, 200},
        {"clear depth only", 200, true, false, 1.0f, 1, 1.0f, 1, 320, 200},
    };
    for (const Row &row : table) {
        SCOPED_TRACE(row.name);
        Lumir::Workload w;
        w.viFbSize = {320, 240};
        w.addFramebufferPair(Color, 0, 2, 320, Depth);
        Lumir::FramebufferPair &pair = w.fbPairs[0];
        pair.drawRect = Lumir::FixedRect(0, 0, 320 << 2, int32_t(row.rows) << 2);
        pair.depthRead = row.depthTest;
        pair.flags = row.depthOnly ? 1 : 0;
        Lumir::WorkloadConfiguration config;
        config.resolutionScale = {row.scale, row.scale};
        config.downsampleMultiplier = row.downsample;
        Lumir::FramebufferManager framebuffers;
        Lumir::RenderTargetManager targets;
        Lumir::FrameDrawer::PreparedPair p;
        ASSERT_TRUE(Lumir::FrameDrawer::preparePair(w, 0, config, framebuffers, targets, nullptr, 0, p));
        EXPECT_FLOAT_EQ(p.scale.y, row.outScale);
        EXPECT_EQ(p.fbWidth, 320u);
        EXPECT_EQ(p.fbHeight, row.rows);
        EXPECT_EQ(p.targetWidth, row.targetWidth);
        EXPECT_EQ(p.targetHeight, row.targetHeight);
        EXPECT_EQ(p.resizeWidth, row.targetWidth);
        Lumir::RenderTarget *drawn = row.depthOnly ? p.depthTarget : p.colorTarget;
        ASSERT_NE(drawn, nullptr);
        EXPECT_FLOAT_EQ(drawn->resolutionScale.y, row.outScale);
        EXPECT_EQ(drawn->downsampleMultiplier, row.outDownsample);
        if (row.depthOnly) {
            // The depth image lives at the pair's colour address.
            EXPECT_EQ(p.colorFb, nullptr);
            EXPECT_EQ(p.colorTarget, nullptr);
            ASSERT_NE(p.depthFb, nullptr);
            EXPECT_EQ(p.depthFb->addressStart, Color);
            EXPECT_TRUE(p.depthFb->usedAsDepth);
            EXPECT_TRUE(p.fbKey.colorTargetKey.isEmpty());
            EXPECT_EQ(p.fbKey.depthTargetKey.address, Color);
        } else {
            ASSERT_NE(p.colorFb, nullptr);
            EXPECT_EQ(p.colorFb->addressStart, Color);
            EXPECT_EQ(p.fbKey.colorTargetKey.address, Color);
            EXPECT_EQ(p.depthFb != nullptr, row.depthTest);
            EXPECT_EQ(p.depthTarget != nullptr, row.depthTest);
            if (row.depthTest) EXPECT_EQ(p.fbKey.depthTargetKey.address, Depth);
        }
        EXPECT_EQ(p.fbKey.overrideId, 0u);
    }
}

// A generated frame's target stands in for the interpolation target's key:
// the pair draws into it under a framebuffer key of its own. A pair that
// draws nothing is not prepared.
TEST(DisplayedFrameRules, PairPreparationOfAnOverriddenTargetAndAnEmptyPair) {
    Lumir::Workload w;
    w.addFramebufferPair(0x100000, 0, 2, 320, 0x200000);
    w.fbPairs[0].drawRect = Lumir::FixedRect(0, 0, 320 << 2, 240 << 2);
    w.fbPairs[0].gameCallCount = 1; // keeps the pair from being reused
    w.addFramebufferPair(0x300000, 0, 2, 320, 0x200000);
    ASSERT_EQ(w.fbPairCount, 2u);
    Lumir::FramebufferManager framebuffers;
    Lumir::RenderTargetManager targets;
    Lumir::RenderTarget generated(0x100000, Lumir::Framebuffer::Color, {}, false);
    const Lumir::RenderTargetKey key{0x100000, 320, 2, Lumir::Framebuffer::Color};
    Lumir::FrameDrawer::PreparedPair p;
    const Lumir::WorkloadConfiguration config;
    {
        Lumir::RenderTargetManager view(targets, key, &generated);
        ASSERT_TRUE(Lumir::FrameDrawer::preparePair(w, 0, config, framebuffers, view, &generated, 65, p));
        EXPECT_EQ(p.colorTarget, &generated);
        EXPECT_EQ(p.fbKey.overrideId, 65u);
    }
    ASSERT_TRUE(Lumir::FrameDrawer::preparePair(w, 0, config, framebuffers, targets, &generated, 65, p));
    EXPECT_NE(p.colorTarget, &generated);
    EXPECT_EQ(p.fbKey.overrideId, 0u);
    EXPECT_FALSE(Lumir::FrameDrawer::preparePair(w, 1, config, framebuffers, targets, nullptr, 0, p));
}

// GPU times of workloads summed per present: the first workload of a
// present only opens its frame, and a frame line is due at the 150th
// change of present.
TEST(DisplayedFrameRules, GpuTimeLogSumsWorkloadsPerPresent) {
    Lumir::GpuTimeLog log;
    Lumir::GpuTimeLog::Line line;
    uint32_t frameLines = 0, workloadLines = 0;
    uint64_t present = 1;
    // 150 presents of two workloads, one of 40 ms in every third present.
    for (uint32_t frame = 0; frame < 151; frame++, present++) {
        for (uint32_t k = 0; k < 2; k++) {
            const double ms = (frame % 3 == 0 && k == 0) ? 40.0 : 1.0;
            line = log.add(present, ms);
            if (line.frames) {
                frameLines++;
                EXPECT_EQ(frame, 150u) << "the 150th frame closes when the 151st present starts";
                EXPECT_EQ(line.maxWorkloadsPerFrame, 2u);
                EXPECT_EQ(line.framesOver33, 50u);
                EXPECT_DOUBLE_EQ(line.frameMax, 41.0);
                EXPECT_DOUBLE_EQ(line.frameAverage, (50 * 41.0 + 100 * 2.0) / 150.0);
            }
            workloadLines += line.workloads;
        }
    }
    EXPECT_EQ(frameLines, 1u);
    EXPECT_EQ(workloadLines, 1u); // 302 workloads
}

// The interpolation target: the last pair that drew into a framebuffer the
// present side shows interpolated; with draws required, fill-only pairs do
// not count.
TEST(DisplayedFrameRules, InterpolationTargetIsTheLastShownPairThatDrew) {
    Lumir::Workload w;
    const auto pair = [&](uint32_t address, uint32_t calls, bool fillOnly, bool drew) {
        w.addFramebufferPair(address, 0, 2, 320, 0x300000);
        Lumir::FramebufferPair &p = w.fbPairs[w.fbPairCount - 1];
        p.gameCallCount = calls;
        p.fillOnly = fillOnly;
        if (drew) p.drawRect = Lumir::FixedRect(0, 0, 1280, 960);
    };
    pair(0x100000, 5, false, true); // 0: the game's picture
    pair(0x200000, 2, false, true); // 1: an off-screen image
    pair(0x100000, 1, true, true);  // 2: a fill of the picture
    pair(0x100000, 2, false, false); // 3: drew nothing
    Lumir::FramebufferManager framebuffers;
    framebuffers.get(0x100000, 2, 320, 240)->interpolated = true;
    framebuffers.get(0x200000, 2, 320, 240);
    struct Row {
        bool requireDraws;
        int32_t pair;
    };
    for (const Row &row : {Row{false, 2}, Row{true, -1}}) {
        uint32_t address = 0;
        int32_t index = -1;
        std::vector<uint32_t> candidates;
        const bool chosen =
            Lumir::FrameDrawer::chooseTarget(w, framebuffers, row.requireDraws, &candidates, address, index);
        EXPECT_EQ(chosen, row.pair >= 0) << row.requireDraws;
        EXPECT_EQ(index, row.pair);
        if (chosen) EXPECT_EQ(address, 0x100000u);
        // Each colour address once, newest first.
        EXPECT_EQ(candidates, (std::vector<uint32_t>{0x100000, 0x200000}));
    }
}

// Multisampling is forced to one sample, so only the override is taken in
// practice; the resolve route of multisampled targets is kept and checked here.
TEST(DisplayedFrameRules, GeneratedFrameRoutes) {
    struct Row {
        uint32_t samples;
        bool generated;
        int32_t pair, targetPair;
        bool override, resolve;
    };
    const Row rows[] = {
        {1, true, 0, 0, true, false},   {4, true, 0, 0, false, true},  {4, true, 1, 0, false, false},
        {4, true, 0, -1, false, false}, {1, false, 0, 0, false, false}, {4, false, 0, 0, false, false},
    };
    for (const Row &row : rows) {
        const auto route = Lumir::FrameDrawer::generatedRoute(row.samples, row.generated, row.pair, row.targetPair);
        EXPECT_EQ(route.override, row.override) << row.samples << " " << row.pair << " " << row.targetPair;
        EXPECT_EQ(route.resolve, row.resolve) << row.samples << " " << row.pair << " " << row.targetPair;
    }
}

TEST(DisplayedFrameRules, DiagnosticSwitchesAreReadOnceFromTheEnvironment) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct Row {
        const char *name;
        bool (*check)(const Lumir::FrameDrawer::Switches &);
    };
    const Row rows[] = {
        {"QRV_GPU_LOG", [](const Lumir::FrameDrawer::Switches &s) { return s.gpuLog && !s.presentLog; }},
        {"QRV_PRESENT_LOG", [](const Lumir::FrameDrawer::Switches &s) { return s.presentLog && !s.presentLum; }},
        {"QRV_PRESENT_LUM", [](const Lumir::FrameDrawer::Switches &s) { return s.presentLum && !s.gpuLog; }},
    };
    for (const Row &row : rows) {
        EXPECT_EXIT(
            {
                for (const char *n : {"QRV_GPU_LOG", "QRV_PRESENT_LOG", "QRV_PRESENT_LUM"}) unsetenv(n);
                setenv(row.name, "0", 1);
                std::exit(row.check(Lumir::FrameDrawer::Switches::get()) ? 0 : 1);
            },
            ::testing::ExitedWithCode(0), "")
            << row.name;
    }
}

} // namespace
