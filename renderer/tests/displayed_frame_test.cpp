// The debugger's pair and call limits and the tall-image scale of a
// displayed frame.
#include <gtest/gtest.h>

#include <vector>

#include "lumir/lumir_displayed_frame.h"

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

} // namespace
