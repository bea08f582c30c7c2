// The render thread's per-workload settings from the user configuration,
// the window and the display.
#include <gtest/gtest.h>

#include "lumir/lumir_workload_configuration.h"

namespace {

using Lumir::UserConfiguration;
using Lumir::WorkloadConfiguration;

TEST(WorkloadConfiguration, AspectRatioAndExtendedWidening) {
    using AR = UserConfiguration::AspectRatio;
    struct Row {
        AR aspect;
        double aspectTarget;
        AR ext;
        double extTarget;
        uint32_t width, height;
        float target, extPercentage;
    };
    const Row rows[] = {
        {AR::Original, 2.0, AR::Original, 2.0, 1920, 1080, 4.0f / 3.0f, 0.0f},
        {AR::Expand, 2.0, AR::Expand, 2.0, 1920, 1080, 16.0f / 9.0f, 1.0f},
        {AR::Expand, 2.0, AR::Original, 2.0, 1000, 1000, 4.0f / 3.0f, 0.0f}, // never narrower than 4:3
        {AR::Expand, 2.0, AR::Original, 2.0, 0, 0, 4.0f / 3.0f, 0.0f},       // window unknown
        {AR::Manual, 2.0, AR::Manual, 16.0 / 9.0, 1920, 1080, 2.0f, (16.0f / 9.0f - 4.0f / 3.0f) / (2.0f - 4.0f / 3.0f)},
        {AR::Manual, 16.0 / 9.0, AR::Manual, 2.0, 1920, 1080, 16.0f / 9.0f, 1.0f}, // at most all of it
        {AR::Original, 2.0, AR::Manual, 2.0, 1920, 1080, 4.0f / 3.0f, 0.0f},         // nothing widened
    };
    for (const Row &row : rows) {
        UserConfiguration user;
        user.aspectRatio = row.aspect;
        user.aspectTarget = row.aspectTarget;
        user.extAspectRatio = row.ext;
        user.extAspectTarget = row.extTarget;
        user.resolution = UserConfiguration::Resolution::Original;
        WorkloadConfiguration config;
        config.update(user, {row.width, row.height}, 60, {320, 240});
        SCOPED_TRACE(testing::Message() << int(row.aspect) << " " << row.width << "x" << row.height);
        EXPECT_FLOAT_EQ(config.aspectRatioSource, 4.0f / 3.0f);
        EXPECT_NEAR(config.aspectRatioTarget, row.target, 1e-5);
        EXPECT_NEAR(config.aspectRatioScale, row.target * 3.0f / 4.0f, 1e-5);
        EXPECT_NEAR(config.extAspectPercentage, row.extPercentage, 1e-5);
        EXPECT_NEAR(config.resolutionScale.x, config.aspectRatioScale, 1e-5);
        EXPECT_FLOAT_EQ(config.resolutionScale.y, 1.0f);
    }
}

TEST(WorkloadConfiguration, ResolutionAndTargetRate) {
    using R = UserConfiguration::Resolution;
    using RR = UserConfiguration::RefreshRate;
    struct Row {
        R resolution;
        double manual;
        int32_t downsample;
        uint32_t windowHeight, viHeight;
        RR rate;
        int32_t rateTarget;
        uint32_t displayRate;
        float multiplier;
        uint32_t targetRate;
    };
    const Row rows[] = {
        {R::Original, 3.0, 1, 1080, 240, RR::Original, 120, 144, 1.0f, 0},
        {R::Manual, 3.0, 1, 1080, 240, RR::Display, 120, 144, 3.0f, 144},
        {R::WindowIntegerScale, 3.0, 1, 1080, 240, RR::Manual, 120, 144, 5.0f, 120},
        {R::WindowIntegerScale, 3.0, 2, 1080, 240, RR::Manual, 240, 144, 10.0f, 144}, // limited by the display
        {R::WindowIntegerScale, 3.0, 1, 960, 0, RR::Manual, 240, 0, 4.0f, 240},        // VI height unknown: 240
        {R::WindowIntegerScale, 3.0, 1, 960, 20, RR::Display, 60, 0, 16.0f, 0},        // at least 60 lines
    };
    for (const Row &row : rows) {
        UserConfiguration user;
        user.resolution = row.resolution;
        user.resolutionMultiplier = row.manual;
        user.downsampleMultiplier = row.downsample;
        user.refreshRate = row.rate;
        user.refreshRateTarget = row.rateTarget;
        WorkloadConfiguration config;
        config.update(user, {1280, row.windowHeight}, row.displayRate, {320, row.viHeight});
        SCOPED_TRACE(testing::Message() << int(row.resolution) << " " << row.windowHeight << " " << int(row.rate));
        EXPECT_FLOAT_EQ(config.resolutionScale.y, row.multiplier);
        EXPECT_EQ(config.downsampleMultiplier, uint32_t(row.downsample));
        EXPECT_EQ(config.targetRate, row.targetRate);
    }
}

} // namespace
