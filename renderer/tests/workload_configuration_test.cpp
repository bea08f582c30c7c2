// The render thread's per-workload settings from the user configuration,
// the window and the display.
#include <gtest/gtest.h>

#include "lumir/lumir_render_settings.h"
#include "lumir/lumir_workload_configuration.h"

namespace {

using Lumir::UserConfiguration;
using Lumir::WorkloadConfiguration;

// The extended percentage is the share of the widening beyond 4:3 that extended content may use:
// the extended aspect less 4:3, over the target less 4:3. For a target of 2 and an extended aspect
// of 16:9 that is 0.444 / 0.667, about 0.667.
TEST(WorkloadConfiguration, AspectRatioAndExtendedWidening) {
    using AR = UserConfiguration::AspectRatio;
    struct Row {
        AR aspect;
        double aspectTarget;
        AR ext;
        double extTarget;
        // The window size matters only to the Expand rows, which take their aspect from it:
        // 1920x1080 gives 16:9. A size of 0x0 must not lead to a division by zero and falls back
        // to 4:3.
        uint32_t width, height;
        // When the target stays at 4:3 the divisor of the percentage would be zero, so the result
        // is fixed at 0.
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
        // Keeps the vertical scale at 1, so the horizontal scale shows the aspect widening alone.
        user.resolution = UserConfiguration::Resolution::Original;
        WorkloadConfiguration config;
        config.update(user, {row.width, row.height}, 60, {320, 240});
        SCOPED_TRACE(testing::Message() << int(row.aspect) << " " << row.width << "x" << row.height);
        EXPECT_FLOAT_EQ(config.aspectRatioSource, 4.0f / 3.0f);
        EXPECT_NEAR(config.aspectRatioTarget, row.target, 1e-5);
        // The scale is the target relative to the 4:3 source: 16:9 gives 4/3 and a target of 2
        // gives 1.5.
        EXPECT_NEAR(config.aspectRatioScale, row.target * 3.0f / 4.0f, 1e-5);
        EXPECT_NEAR(config.extAspectPercentage, row.extPercentage, 1e-5);
        EXPECT_NEAR(config.resolutionScale.x, config.aspectRatioScale, 1e-5);
        EXPECT_FLOAT_EQ(config.resolutionScale.y, 1.0f);
    }
}

// With integer scaling the window height is divided by the VI height and a fraction goes up to a
// whole number: 1080 / 240 = 4.5 becomes 5. The downsample factor then multiplies it, so a factor
// of 2 gives 10.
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
        // Zero stands for an unknown display rate: a manual target of 240 is then not limited, and
        // following the display gives 0, the same result as the original rate.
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
        // The VI height is the divisor of the integer scale, so an unknown 0 counts as 240 and a
        // tiny 20 is raised to 60, giving 960 / 60 = 16.
        config.update(user, {1280, row.windowHeight}, row.displayRate, {320, row.viHeight});
        SCOPED_TRACE(testing::Message() << int(row.resolution) << " " << row.windowHeight << " " << int(row.rate));
        EXPECT_FLOAT_EQ(config.resolutionScale.y, row.multiplier);
        EXPECT_EQ(config.downsampleMultiplier, uint32_t(row.downsample));
        EXPECT_EQ(config.targetRate, row.targetRate);
    }
}

// Before each workload the render thread refreshes its configuration from
// the shared settings and writes the scale and rate back; a resize or a
// rebuild request first settles the present slot (frames the present side
// never showed are given up) and then drops the targets; a changed
// configuration reaches the idle thread and is acknowledged afterwards.
TEST(RenderConfigurator, RefreshRebuildAndAcknowledge) {
    struct Row {
        const char *name;
        bool resized, rebuild, changed;
        // A slot has unshown frames when published is ahead of presented. Only then is there
        // something to give up before the targets are dropped.
        uint32_t presented, published;
        bool rebuilt, abandoned, idleSet;
    };
    const Row rows[] = {
        {"nothing changed", false, false, false, 1, 2, false, false, false},
        {"resized, a frame unshown", true, false, false, 1, 2, true, true, false},
        {"rebuild asked, all shown", false, true, false, 2, 2, true, false, false},
        {"configuration changed", false, false, true, 0, 0, false, false, true},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        Lumir::RenderSettings settings;
        settings.user.refreshRate = UserConfiguration::RefreshRate::Display;
        settings.user.resolution = UserConfiguration::Resolution::Manual;
        settings.user.resolutionMultiplier = 2;
        // The opposite of the starting value of the local idle flag below, so the callback must
        // both run and pass this setting on.
        settings.user.idleWorkActive = false;
        settings.emulator.dither.postBlendNoise = false;
        settings.displayRate = 144;
        settings.swapChainSize = {1280, 960};
        // The two requests are separate inputs with the same outcome, and update clears both once
        // it has dealt with them.
        settings.swapChainResized = row.resized;
        settings.rebuildTargets = row.rebuild;
        settings.configurationChanged = row.changed;
        Lumir::PresentSlots slots;
        slots.currentSlot().presented = row.presented;
        slots.currentSlot().published = row.published;
        // Calls are counted rather than flagged, so that a second rebuild or a second message to
        // the idle thread in one update would fail the test.
        uint32_t rebuilt = 0, idleCalls = 0;
        bool idle = true;
        Lumir::RenderConfigurator configurator(settings, slots,
                                               {[&] { rebuilt++; }, [&](bool active) { idleCalls++, idle = active; }});
        WorkloadConfiguration config;
        configurator.update({320, 240}, config);
        EXPECT_EQ(config.targetRate, 144u);
        EXPECT_FALSE(config.postBlendNoise);
        // The rate and the scale are written back to the shared settings, where other threads can
        // read what was really chosen, here the display's 144 and the manual 2.
        EXPECT_EQ(settings.targetRate, 144u);
        EXPECT_FLOAT_EQ(settings.resolutionScale.y, 2.0f);
        EXPECT_EQ(rebuilt, row.rebuilt ? 1u : 0u);
        EXPECT_FALSE(settings.swapChainResized);
        EXPECT_FALSE(settings.rebuildTargets);
        EXPECT_EQ(slots.currentSlot().abandoned, row.abandoned);
        // Giving up pulls the published count back to what was shown, from 2 to 1 in the resized
        // row, so nobody goes on waiting for the missing frame.
        if (row.abandoned) EXPECT_EQ(slots.currentSlot().published, row.presented);
        EXPECT_EQ(idleCalls, row.idleSet ? 1u : 0u);
        if (row.idleSet) EXPECT_FALSE(idle);
        // Acknowledging is a separate step after update, so whoever asked for the change does not
        // see it as applied before the render thread has taken it in.
        configurator.validate();
        EXPECT_FALSE(settings.configurationChanged);
        // The applied mark follows a real change only; in the other rows validate leaves it false.
        EXPECT_EQ(settings.configurationApplied, row.changed);
    }
}

// The user's developer switch reaches the render thread's configuration,
// from which its framebuffer renderer takes it before every workload.
TEST(RenderConfigurator, DeveloperModeFollowsTheUsersSwitch) {
    for (bool on : {true, false}) {
        Lumir::RenderSettings settings;
        settings.user.developerMode = on;
        Lumir::PresentSlots slots;
        Lumir::RenderConfigurator configurator(settings, slots, {});
        WorkloadConfiguration config;
        // Starts from the opposite value, so the check passes only if update writes the switch in
        // both directions.
        config.developerMode = !on;
        configurator.update({320, 240}, config);
        EXPECT_EQ(config.developerMode, on);
    }
}

} // namespace
