/*
 * Pins the ray-tracing decision and table functions by calling them with fixed inputs, with no
 * device or file involved. Most tests compare single results at a limit and just past it. The two
 * darkening trackers carry state from call to call, so their tests replay frames in order and the
 * sequence of lines is part of the check. Expected values are worked out by hand or by a second
 * calculation in the test.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "lumir/qrv_logic_raytrace.h"

using namespace Lumir::QrvLogic;

// Limits sit between neighbouring rows. A caster seen 2 frames ago is fresh, one seen 3 ago is
// not, and one numbered ahead of the current frame is refused as well. A trace is rendered again
// when tracing is not enabled, when nothing is reusable, or once the frame count reaches 3.
TEST(QrvRaytrace, TraceScheduling) {
    EXPECT_TRUE(shadowCasterFresh(10, 8));
    EXPECT_FALSE(shadowCasterFresh(10, 7));
    EXPECT_FALSE(shadowCasterFresh(7, 10));

    EXPECT_EQ(traceArea(true, 0.0f), 2u);
    EXPECT_EQ(traceArea(false, -1.0f), 2u);
    EXPECT_EQ(traceArea(true, 0.5f), 0u);
    EXPECT_EQ(traceArea(false, 0.5f), 1u);

    const struct {
        bool enabled, reusable;
        uint32_t frames;
        bool render;
    } rows[] = {{true, true, 2, false}, {true, true, 3, true}, {false, true, 0, true}, {true, false, 0, true}};
    for (const auto &r : rows) {
        EXPECT_EQ(traceRender(r.enabled, r.reusable, r.frames), r.render) << r.enabled << r.reusable << r.frames;
    }

    EXPECT_TRUE(reusableTrace(true, 5, 5, true, true));
    EXPECT_FALSE(reusableTrace(false, 5, 5, true, true));
    EXPECT_FALSE(reusableTrace(true, 5, 6, true, true));
    EXPECT_FALSE(reusableTrace(true, 5, 5, true, false));
}

TEST(QrvRaytrace, PassSignatureIsFnv1aOfWideValues) {
    // FNV-1a of eight zero bytes, computed byte by byte.
    uint64_t zeros = 0xcbf29ce484222325ull;
    // FNV-1a xors each byte in before multiplying. Xor with zero changes nothing, so eight zero
    // bytes leave eight multiplications. Those bytes are the count 0 written as 64 bits.
    for (int i = 0; i < 8; i++) zeros *= 0x100000001b3ull;
    EXPECT_EQ(passSignature(nullptr, 0), zeros);
    // The literal pins the result apart from the loop above, so a mistake shared by both
    // calculations would still show.
    EXPECT_EQ(passSignature(nullptr, 0), 0xa8c7f832281a39c5ull);

    // One value 0x01020304: count bytes 01 00 .. 00, then 04 03 02 01 00 00 00 00.
    const uint32_t one = 0x01020304;
    uint64_t expected = 0xcbf29ce484222325ull;
    // Count and value are each widened to eight bytes, low byte first, which makes 16 bytes for a
    // single 32-bit value.
    for (uint8_t b : {1, 0, 0, 0, 0, 0, 0, 0, 4, 3, 2, 1, 0, 0, 0, 0}) {
        expected ^= b;
        expected *= 0x100000001b3ull;
    }
    EXPECT_EQ(passSignature(&one, 1), expected);

    const uint32_t ab[] = {1, 2}, ba[] = {2, 1};
    EXPECT_NE(passSignature(ab, 2), passSignature(ba, 2));
    // The count goes into the hash, and so does the extra value, so a list and its own prefix
    // differ.
    EXPECT_NE(passSignature(ab, 1), passSignature(ab, 2));
}

TEST(QrvRaytrace, QualityTables) {
    // Preset 0 aims at 720 lines: 720 / 2160 is about 0.333. With a last argument of 4 the result
    // is 0.25, not 0.333 / 4 = 0.083, and a height of 0 gives 0.5 instead of a division by zero.
    EXPECT_NEAR(rtTraceScale(rtPreset(0), 2160, 1.0f), 720.0f / 2160.0f, 1e-6);
    EXPECT_FLOAT_EQ(rtTraceScale(rtPreset(0), 2160, 4.0f), 0.25f);
    EXPECT_FLOAT_EQ(rtTraceScale(rtPreset(0), 0, 1.0f), 0.5f);
    EXPECT_FLOAT_EQ(rtTraceScale(rtPreset(1), 1080, 1.0f), 0.5f);
    EXPECT_FLOAT_EQ(rtTraceScale(rtPreset(2), 4320, 1.0f), 1.0f);
    EXPECT_FLOAT_EQ(rtTraceScale(rtPreset(2), 4320, 1.5f), 1.0f);
    EXPECT_EQ(rtPreset(3).samples, 4u);
    // Numbers past the last preset behave like preset 3, so an out-of-range quality is harmless to
    // look up.
    EXPECT_EQ(rtPreset(99).samples, 4u);
    EXPECT_EQ(rtPreset(99).countB, 8u);

    EXPECT_EQ(aoSettings(7), aoSettings(3));
    EXPECT_EQ(aoSettings(3).samples, 8u);
    // A sample count of 0, or look 3 with whatever count is tried here, falls back to level 0.
    // Looks 1 and 2 keep their level's settings and replace the sample count alone.
    EXPECT_EQ(aoLookSettings(1, 0), aoSettings(0));
    EXPECT_EQ(aoLookSettings(3, 8), aoSettings(0));
    AoSettings look1 = aoSettings(1);
    look1.samples = 6;
    EXPECT_EQ(aoLookSettings(1, 6), look1);
    AoSettings look2 = aoSettings(2);
    look2.samples = 16;
    EXPECT_EQ(aoLookSettings(2, 16), look2);

    // 2500 lies in the third span of 1000 and is on, 1500 lies in the second and is off. A period
    // of 0 means constantly on.
    EXPECT_TRUE(aoCycleOn(2500, 1000));
    EXPECT_FALSE(aoCycleOn(1500, 1000));
    EXPECT_TRUE(aoCycleOn(123456, 0));

    EXPECT_EQ(denoiseSettings().aoFilterRadius, 3u);
    EXPECT_FLOAT_EQ(sheenSettings().rim, 0.55f);
}

// The results fit division by Rec. 709 luminance with a cap of 2. Green 0.5 has luminance 0.3576,
// and 0.5 / 0.3576 = 1.3982. Pure red would give 1 / 0.2126 = 4.7 and is capped. Negative channels
// become 0 before the luminance is taken, and a colour that is almost black turns into white.
TEST(QrvRaytrace, NormalizedLightColor) {
    const struct {
        float in[3];
        float out[3];
    } rows[] = {
        {{0, 0, 0}, {1, 1, 1}},
        {{1, 1, 1}, {1, 1, 1}},
        {{1, 0, 0}, {2, 0, 0}},
        {{-1, 0.5f, 0}, {0, 1.3982f, 0}},
        {{0, 0, 0.00001f}, {1, 1, 1}},
    };
    for (const auto &r : rows) {
        const auto c = normalizedLightColor(r.in[0], r.in[1], r.in[2]);
        for (int i = 0; i < 3; i++) EXPECT_NEAR(c[size_t(i)], r.out[i], 1e-4) << r.in[0] << "," << r.in[1] << "," << r.in[2];
    }
}

TEST(QrvRaytrace, BlueNoiseTileRanks) {
    EXPECT_TRUE(blueNoiseTile(0).empty());
    // A side that is not a power of two yields a tile of zeros at the requested size, not an empty
    // one.
    EXPECT_EQ(blueNoiseTile(3), std::vector<float>(9, 0.0f));
    EXPECT_EQ(blueNoiseTile(1), std::vector<float>{0.5f});

    for (uint32_t n : {2u, 4u, 16u}) {
        std::vector<float> tile = blueNoiseTile(n);
        ASSERT_EQ(tile.size(), size_t(n) * n);
        std::sort(tile.begin(), tile.end());
        // Sorted, the tile must hold every rank once: for side 2 that is 0.125, 0.375, 0.625 and
        // 0.875. Exact comparison works because the divisor is a power of two.
        for (size_t k = 0; k < tile.size(); k++) EXPECT_EQ(tile[k], (float(k) + 0.5f) / float(n * n)) << n << " rank " << k;
    }

    const std::vector<float> a = blueNoiseTile(64), b = blueNoiseTile(64);
    EXPECT_EQ(a, b);
    std::vector<float> sorted = a;
    std::sort(sorted.begin(), sorted.end());
    for (size_t k = 0; k < sorted.size(); k++) ASSERT_EQ(sorted[k], (float(k) + 0.5f) / 4096.0f) << k;
    // Blue noise spreads low thresholds: no two of the 64 lowest ranks touch.
    std::vector<size_t> low;
    for (size_t p = 0; p < a.size(); p++) {
        if (a[p] < 64.0f / 4096.0f) low.push_back(p);
    }
    ASSERT_EQ(low.size(), 64u);
    for (size_t i = 0; i < low.size(); i++) {
        for (size_t j = i + 1; j < low.size(); j++) {
            // The distance wraps round the tile edge, since the tile repeats: columns 0 and 63
            // differ by 63, and 64 - 63 = 1 makes them neighbours.
            const int dx = std::abs(int(low[i] % 64) - int(low[j] % 64)), dy = std::abs(int(low[i] / 64) - int(low[j] / 64));
            EXPECT_FALSE(std::min(dx, 64 - dx) <= 1 && std::min(dy, 64 - dy) <= 1) << low[i] << " " << low[j];
        }
    }
}

TEST(QrvRaytrace, OutsideDarkness) {
    EXPECT_EQ(darknessRamp(100, 200, 50), 0.0f);
    EXPECT_EQ(darknessRamp(300, 200, 0), 1.0f);
    // 225 is 25 past the edge at 200, half of the 50 wide ramp. The factor below is 1 - ramp *
    // strength, with strength capped at 1: strength 2 at half ramp gives 0.5, not 0.
    EXPECT_FLOAT_EQ(darknessRamp(225, 200, 50), 0.5f);
    EXPECT_EQ(outsideDarknessFactor(300, 200, 50, 0), 1.0f);
    EXPECT_FLOAT_EQ(outsideDarknessFactor(300, 200, 50, 0.8f), 0.2f);
    EXPECT_FLOAT_EQ(outsideDarknessFactor(225, 200, 50, 2.0f), 0.5f);
    EXPECT_FLOAT_EQ(outsideDarknessFactor(300, 200, 0, 0.5f), 0.5f);

    const std::vector<std::array<float, 4>> none;
    const std::vector<std::array<float, 4>> areas = {{1000, 0, 50, 0}, {0, 1000, 50, 100}, {-1000, 0, 50, 0}};
    EXPECT_EQ(outsideDarknessAt(5000, 5000, 0, 0, 100, 10, 0.0f, none), 1.0f);
    EXPECT_FLOAT_EQ(outsideDarknessAt(5000, 5000, 0, 0, 100, 10, 0.75f, none), 0.25f);
    EXPECT_EQ(outsideDarknessAt(1010, 0, 0, 0, 100, 10, 0.75f, areas), 1.0f);        // inside area 0
    // The point is 100 from the centre of area 1, so 50 past its radius of 50 and halfway along
    // its ramp of 100. The main circle alone would give full darkness, so the lighter answer wins.
    EXPECT_FLOAT_EQ(outsideDarknessAt(0, 1100, 0, 0, 100, 10, 1.0f, areas), 0.5f);   // area 1's own ramp
    EXPECT_FLOAT_EQ(outsideDarknessAt(-1000, 0, 0, 0, 100, 10, 1.0f, areas), 0.0f);  // a third area is ignored
    EXPECT_FLOAT_EQ(outsideDarknessAt(50, 0, 0, 0, 100, 10, 1.0f, areas), 1.0f);     // within the edge

    EXPECT_EQ(missFloorDistance({0, 10, 0}, {0, 1, 0}, 0, 0, 0), 1e9f);
    EXPECT_EQ(missFloorDistance({0, 10, 0}, {0, -0.00001f, 0}, 0, 0, 0), 1e9f);
    EXPECT_EQ(missFloorDistance({0, -10, 0}, {0, -1, 0}, 0, 0, 0), 1e9f); // floor above
    EXPECT_FLOAT_EQ(missFloorDistance({0, 10, 0}, {1, -1, 0}, 0, 0, 0), 10.0f);
    // The ray falls 10 in ten steps and lands at (30, 0, 40). The result is the distance along the
    // floor from the given centre, 50, and not the ray length of about 51.
    EXPECT_FLOAT_EQ(missFloorDistance({0, 10, 0}, {3, -1, 4}, 0, 0, 0), 50.0f);
}

TEST(QrvRaytrace, MissDarkeningPerTarget) {
    // Each target is darkened at most once a frame, by a pass large enough against that target's
    // remembered peak. The addresses of a and b serve as the keys.
    MissDarkening d;
    int a = 0, b = 0;
    EXPECT_TRUE(d.darkenThisPass(&a, 1, 100));
    EXPECT_FALSE(d.darkenThisPass(&a, 1, 90));
    EXPECT_FALSE(d.darkenThisPass(&a, 1, 50));
    EXPECT_TRUE(d.darkenThisPass(&b, 1, 5)); // targets are independent
    // Peak 98 after decay: 50 is too small, 100 is darkened.
    EXPECT_FALSE(d.darkenThisPass(&a, 2, 50));
    EXPECT_TRUE(d.darkenThisPass(&a, 2, 100));
    EXPECT_FALSE(d.darkenThisPass(&a, 2, 100));
    EXPECT_FLOAT_EQ(d.targets[&a].peak, 100.0f);
}

TEST(QrvRaytrace, MissDarkeningByPassTakesOverAfterFifteenFrames) {
    // Each frame: the chosen pass 1 traces 100 entries, pass 2 `rival`.
    // Frames are closed by the next frame's first call.
    MissDarkeningPass d;
    uint64_t frame = 0;
    const auto play = [&](uint64_t rival) {
        const bool darkened = d.darkenThisPass(frame, 1, 100);
        EXPECT_FALSE(d.darkenThisPass(frame, 2, rival));
        frame++;
        return darkened;
    };
    EXPECT_FALSE(play(50)); // nothing chosen yet; pass 1 leads
    // Pass 2 now traces exactly 25 % more than pass 1, the smallest lead that counts as a win.
    EXPECT_TRUE(play(125)); // frame 0 closed: pass 1 chosen
    EXPECT_EQ(d.chosen, 1u);
    for (uint32_t closed = 1; closed < 15; closed++) {
        EXPECT_TRUE(play(125));
        EXPECT_EQ(d.streak, closed);
        EXPECT_EQ(d.chosen, 1u);
    }
    EXPECT_FALSE(d.darkenThisPass(frame, 1, 100)); // closes the 15th win
    EXPECT_EQ(d.chosen, 2u);
    EXPECT_EQ(d.streak, 0u);

    // A win by less than 25 % breaks the streak.
    MissDarkeningPass e;
    frame = 0;
    // The play lambda holds d by reference, so a fresh state has to be assigned into d, and the
    // frame number restarts with it.
    d = e;
    play(50);
    for (int i = 0; i < 10; i++) play(130);
    play(120);
    // This call closes the frame played with 120, so the streak of ten wins ends here and not one
    // line earlier.
    play(130);
    EXPECT_EQ(d.streak, 0u);
    EXPECT_EQ(d.challenger, MissDarkeningPass::None);
    play(130);
    EXPECT_EQ(d.streak, 1u);
    EXPECT_EQ(d.challenger, 2u);

    // A chosen pass unseen in a frame is replaced at its end.
    d.darkenThisPass(frame, 7, 1);
    // Closes the frame by hand, without waiting for the next frame's first call. Pass 7 takes over
    // at once, with no run of 15 wins, because pass 1 was not seen.
    d.finishFrame();
    EXPECT_EQ(d.chosen, 7u);
}
