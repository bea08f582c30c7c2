#include <gtest/gtest.h>

#include <cmath>
#include <thread>

#include "lumir/qrv_logic.h"

using namespace Lumir::QrvLogic;

TEST(QrvPacing, FramesPerGameFrame) {
    const uint32_t rows[][4] = {
        // display, game, override, frames
        {60, 60, 0, 2}, {120, 60, 0, 2}, {180, 60, 0, 3}, {240, 60, 0, 4}, {144, 30, 0, 5},
        {90, 60, 0, 2}, {100, 60, 5, 5}, {60, 60, 1, 1},  {0, 60, 0, 2},   {150, 60, 0, 3},
    };
    for (const auto &r : rows) {
        EXPECT_EQ(framesPerGameFrame(r[0], r[1], r[2]), r[3]) << r[0] << "/" << r[1] << " override " << r[2];
    }
}

TEST(QrvPacing, TickSequenceAt240Over60) {
    InterpolationTicks ticks;
    ticks.reset();
    ASSERT_EQ(ticks.beginGameFrame(240, 60, 0), 4u);
    const std::pair<float, float> expected[] = {{0.0f, 0.25f}, {0.25f, 0.5f}, {0.5f, 0.75f}, {0.75f, 1.0f}};
    for (const auto &w : expected) {
        EXPECT_EQ(ticks.advance(240, 60), w);
    }
    EXPECT_EQ(ticks.shownTicks, ticks.gameTicks);
    // The next game frame starts again at weight 0.
    EXPECT_EQ(ticks.beginGameFrame(240, 60, 0), 4u);
    EXPECT_EQ(ticks.advance(240, 60), (std::pair<float, float>{0.0f, 0.25f}));

    // A shown frame past the current game frame clamps to 1.
    InterpolationTicks ahead{240, 240};
    EXPECT_EQ(ahead.advance(240, 60), (std::pair<float, float>{1.0f, 1.0f}));
}

TEST(QrvPacing, BacklogIsCappedAndTheExcessDropped) {
    InterpolationTicks ticks;
    // 180 ticks owed already; the new game frame adds 240: a backlog of 7
    // shown frames against a limit of 4.
    ticks.gameTicks = 180;
    ticks.shownTicks = 0;
    EXPECT_EQ(ticks.beginGameFrame(240, 60, 0), 4u);
    EXPECT_EQ(ticks.shownTicks, 3u * 60u);

    InterpolationTicks capped;
    EXPECT_EQ(capped.beginGameFrame(240, 60, 1), 1u);
    EXPECT_EQ(capped.shownTicks, 3u * 60u);

    InterpolationTicks ahead{0, 500};
    EXPECT_EQ(ahead.beginGameFrame(240, 60, 0), 0u);

    ticks.skip(60, 3);
    EXPECT_EQ(ticks.shownTicks, 6u * 60u);
}

TEST(QrvPacing, EvenPresentTargetsAndSleepDecision) {
    const TimePoint t{std::chrono::seconds(100)};
    EXPECT_EQ(evenPresentTarget(t, 2, 4, 30), t + std::chrono::microseconds(16666));
    EXPECT_EQ(evenPresentTarget(t, 0, 4, 30), t);
    EXPECT_EQ(evenPresentTarget(t, 1, 2, 60), t + std::chrono::microseconds(8333));
    EXPECT_EQ(evenPresentTarget(t, 1, 0, 60), t);

    EXPECT_TRUE(sleepFramePeriodBeforePresent(true, 120, 60, false));
    EXPECT_FALSE(sleepFramePeriodBeforePresent(true, 60, 60, false));
    EXPECT_FALSE(sleepFramePeriodBeforePresent(false, 120, 60, false));
    EXPECT_FALSE(sleepFramePeriodBeforePresent(true, 120, 60, true));
}

TEST(QrvPacing, BeamDecisionRows) {
    struct Row {
        uint32_t display;
        bool vsync, interpolating;
        uint32_t interpolated;
        double crtHz, refreshes;
        uint32_t reason;
    } rows[] = {
        {120, true, false, 0, 60.0, 2.0, 0},
        {119, true, false, 0, 60.0, 119.0 / 60.0, 0},
        {117, true, false, 0, 60.0, 1.95, 0},
        {116, true, false, 0, 60.0, 0.0, 2},
        {100, true, false, 0, 60.0, 0.0, 2},
        {240, false, false, 0, 60.0, 0.0, 1},
        {100, false, false, 0, 60.0, 0.0, 1}, // V-Sync is checked first
        {240, true, true, 120, 120.0, 2.0, 0},
        {240, true, true, 60, 60.0, 4.0, 0},
        {200, true, true, 120, 60.0, 200.0 / 60.0, 0},
        {0, true, false, 0, 60.0, 0.0, 2},
    };
    for (const Row &r : rows) {
        const BeamDecision d = decideBeam(r.display, r.vsync, r.interpolating, r.interpolated);
        EXPECT_EQ(d.crtHz, r.crtHz) << r.display;
        EXPECT_DOUBLE_EQ(d.refreshesPerCrt, r.refreshes) << r.display;
        EXPECT_EQ(d.reason, r.reason) << r.display;
    }
}

TEST(QrvPacing, SmallDecisions) {
    EXPECT_TRUE(publishShortRun(3, 3));
    EXPECT_FALSE(publishShortRun(2, 3));
    EXPECT_TRUE(primeGeneratedTargets(true, true, false, 1));
    EXPECT_FALSE(primeGeneratedTargets(true, true, false, 2));
    EXPECT_FALSE(primeGeneratedTargets(true, true, true, 1));
    EXPECT_FALSE(primeGeneratedTargets(false, true, false, 1));
    EXPECT_FALSE(generatedFrame(1.0f));
    EXPECT_FALSE(generatedFrame(0.9999f));
    EXPECT_TRUE(generatedFrame(0.99985f));

    const uint32_t rows[][4] = {{0, 240, 3, 3}, {200, 240, 0, 1}, {241, 240, 1, 2}, {1080, 240, 1, 5},
                                {1080, 240, 2, 10}, {480, 0, 0, 1}};
    for (const auto &r : rows) {
        EXPECT_EQ(windowResolutionMultiplier(r[0], r[1], r[2]), float(r[3])) << r[0] << "/" << r[1] << " x" << r[2];
    }
}

TEST(QrvHdr, PaperWhiteTable) {
    struct Row {
        HdrPicture picture;
        float userNits;
        HdrDisplay display;
        HdrCrt crt;
        float expected;
    } rows[] = {
        {HdrPicture::Brighter, 0, {0, 0, 0}, {}, 200.0f},
        {HdrPicture::Custom, 50, {1000, 0, 200}, {}, 80.0f},
        {HdrPicture::Custom, 4000, {1000, 0, 200}, {}, 1000.0f},
        {HdrPicture::Auto, 0, {1000, 0, 240}, {true, 1.0f, false}, 240.0f},
        {HdrPicture::Auto, 0, {1000, 0, 240}, {true, 0.0f, false}, 240.0f},
        {HdrPicture::Auto, 0, {400, 0, 240}, {true, 0.0f, true}, 160.0f},
        {HdrPicture::Auto, 0, {400, 0, 240}, {false, 0.0f, true}, 240.0f},
        {HdrPicture(9), 0, {400, 0, 240}, {true, 0.0f, true}, 160.0f}, // unknown picture acts as Auto
        {HdrPicture::CrtDetail, 0, {600, 0, 0}, {true, 0.5f, false}, 200.0f},
        {HdrPicture::CrtDetail, 0, {300, 0, 0}, {true, 0.0f, false}, 100.0f},
        {HdrPicture::Balanced, 0, {300, 0, 400}, {true, 0.0f, false}, 200.0f}, // sqrt(100 * 400)
    };
    for (const Row &r : rows) {
        EXPECT_NEAR(hdrPaperWhite(r.picture, r.userNits, r.display, r.crt), r.expected, 0.01f)
            << "picture " << uint32_t(r.picture) << " peak " << r.display.peakNits;
    }
}

TEST(QrvHdr, MaskAndAdvice) {
    const HdrMaskResult m = hdrMask(200, 1000, 0.5f, false);
    EXPECT_FLOAT_EQ(m.maskStrength, 1.0f);
    EXPECT_NEAR(m.gain, 2.0f, 1e-5f);
    EXPECT_EQ(m.beamHeadroom, 1.0f);

    // Not enough headroom: the strength stays at the preset's.
    const HdrMaskResult tight = hdrMask(1000, 1000, 0.3f, false);
    EXPECT_FLOAT_EQ(tight.maskStrength, 0.3f);
    EXPECT_FLOAT_EQ(tight.gain, 1.0f);
    // With the beam the headroom is shared: sqrt(5) for the mask, r/gain left.
    const HdrMaskResult beam = hdrMask(200, 1000, 0.0f, true);
    EXPECT_NEAR(beam.maskStrength, (1.0f - 1.0f / std::sqrt(5.0f)) / 0.6666667f, 1e-5f);
    EXPECT_NEAR(beam.beamHeadroom, 5.0f / beam.gain, 1e-4f);

    const HdrDisplay display{1000, 400, 200};
    EXPECT_EQ(hdrAdvice(500, display, HdrCrt{true, 0.0f, false}), 1u); // before the mask check
    EXPECT_EQ(hdrAdvice(900, HdrDisplay{1000, 0, 200}, HdrCrt{true, 0.3f, false}), 2u);
    EXPECT_EQ(hdrAdvice(100, HdrDisplay{1000, 0, 200}, HdrCrt{true, 0.5f, false}), 3u);
    EXPECT_EQ(hdrAdvice(100, HdrDisplay{1000, 0, 200}, HdrCrt{false, 0.5f, false}), 3u);
    EXPECT_EQ(hdrAdvice(200, HdrDisplay{1000, 0, 200}, HdrCrt{true, 0.5f, false}), 0u);
}

TEST(QrvHud, AnchorsGroupTouchingBoxes) {
    // Span 0..1000: centre 500, tolerance 25, centre band 80.
    const std::vector<HudBox> boxes = {
        {10, 10, 100, 40},   // far left
        {110, 10, 200, 40},  // touches the first within tolerance
        {450, 10, 560, 40},  // straddles the centre
        {410, 300, 450, 320}, // left of centre but middle within 8 % of the span
        {900, 900, 990, 990}, // far right
        {300, 600, 400, 700}, // alone, left, outside the band
    };
    const std::vector<HudAnchor> expected = {HudAnchor::Left, HudAnchor::Left, HudAnchor::None,
                                             HudAnchor::None, HudAnchor::Right, HudAnchor::Left};
    EXPECT_EQ(hudAnchors(boxes, 0, 1000), expected);

    // A chain that reaches across the centre makes the whole group stay put.
    std::vector<HudBox> chain = {{10, 10, 200, 40}, {210, 10, 400, 40}, {410, 10, 600, 40}};
    EXPECT_EQ(hudAnchors(chain, 0, 1000), std::vector<HudAnchor>(3, HudAnchor::None));

    EXPECT_EQ(hudAnchors(std::vector<HudBox>(513, HudBox{0, 0, 1, 1}), 0, 1000),
              std::vector<HudAnchor>(513, HudAnchor::None));
    EXPECT_EQ(hudAnchors(boxes, 500, 500), std::vector<HudAnchor>(boxes.size(), HudAnchor::None));
}

TEST(QrvHud, ShiftSqueezeAndCoverage) {
    EXPECT_FLOAT_EQ(hudShiftNdc(HudAnchor::Left, 0.75f, 0.5f), -0.125f);
    EXPECT_FLOAT_EQ(hudShiftNdc(HudAnchor::Right, 0.75f, 2.0f), 0.25f);
    EXPECT_EQ(hudShiftNdc(HudAnchor::Right, 0.999f, 1.0f), 0.0f);
    EXPECT_EQ(hudShiftNdc(HudAnchor::None, 0.75f, 1.0f), 0.0f);
    EXPECT_EQ(hudShiftNdc(HudAnchor::Left, 0.75f, 0.0f), 0.0f);
    EXPECT_FALSE(hudPlacementActive(0.0f, 1.0f));
    EXPECT_TRUE(hudPlacementActive(0.5f, 0.1f));

    const auto pack = [](int16_t x, uint16_t y) { return (uint32_t(uint16_t(x)) << 16) | y; };
    EXPECT_EQ(modifiedScreenXYForAspect(0xDEADBEEF, 160.0f, 1.0f), 0xDEADBEEFu);
    // x = 100 px, centre 160, scale 0.5: 130 px = 520 quarter pixels.
    EXPECT_EQ(modifiedScreenXYForAspect(pack(400, 77), 160.0f, 0.5f), pack(520, 77));
    // x = -10 px: (-170 * 0.75 + 160) * 4 = 130 exactly; halves round away from zero.
    EXPECT_EQ(modifiedScreenXYForAspect(pack(-40, 5), 160.0f, 0.75f), pack(130, 5));
    EXPECT_EQ(modifiedScreenXYForAspect(pack(2, 0), 0.0f, 0.25f), pack(1, 0)); // 0.5 -> 1
    EXPECT_EQ(modifiedScreenXYForAspect(pack(-2, 0), 0.0f, 0.25f), pack(-1, 0));
    EXPECT_EQ(modifiedScreenXYForAspect(pack(30000, 9), 0.0f, 4.0f), pack(32767, 9));
    EXPECT_EQ(modifiedScreenXYForAspect(pack(-30000, 9), 0.0f, 4.0f), pack(-32768, 9));

    EXPECT_TRUE(framebufferPassCoversScreen(320, 240, 640, 480));
    EXPECT_FALSE(framebufferPassCoversScreen(320, 240, 0, 480));
    EXPECT_FALSE(framebufferPassCoversScreen(-320, 240, 640, 480));
    EXPECT_TRUE(framebufferPassCoversScreen(640, 960, 640, 480));
    EXPECT_FALSE(framebufferPassCoversScreen(320, 480, 640, 480));
}

TEST(QrvHud, MatrixSlotIdentity) {
    MatrixSlotIdentity identity(64);
    const std::pair<uint32_t, uint32_t> sequence[] = {
        {0x1000, 0x1000}, {0x1040, 0x1000}, {0x0FC0, 0x1000}, {0x1080, 0x1000}, {0x2000, 0x2000}, {0x1040, 0x1000},
    };
    for (auto [slot, canonical] : sequence) {
        EXPECT_EQ(identity.canonical(slot), canonical) << std::hex << slot;
    }
    // Wrapping arithmetic at the ends of the address space.
    MatrixSlotIdentity wrap(64);
    EXPECT_EQ(wrap.canonical(0xFFFFFFE0u), 0xFFFFFFE0u);
    EXPECT_EQ(wrap.canonical(0x20u), 0xFFFFFFE0u);

    MatrixSlotIdentity off(0);
    EXPECT_EQ(off.canonical(0x1000), 0x1000u);
    EXPECT_EQ(off.canonical(0x1040), 0x1040u);

    EXPECT_EQ(slotStrideFromText(nullptr), 64u);
    EXPECT_EQ(slotStrideFromText("0"), 0u);
    EXPECT_EQ(slotStrideFromText("banana"), 0u);
    EXPECT_EQ(slotStrideFromText("0x80"), 128u);
    EXPECT_EQ(slotStrideFromText("010"), 8u);

    // Concurrent callers agree on one identity per slot pair.
    MatrixSlotIdentity shared(64);
    uint32_t seen[4] = {};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; t++) {
        threads.emplace_back([&, t] {
            for (uint32_t i = 0; i < 1000; i++) shared.canonical(0x10000 + 64 * (i % 2) + 0x1000 * (i / 2));
            seen[t] = shared.canonical(0x10040);
        });
    }
    for (auto &th : threads) th.join();
    for (uint32_t s : seen) EXPECT_EQ(s, seen[0]);
}
