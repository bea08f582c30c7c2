// The renderer's user-settings stores that the settings menu fills from
// start-up on: the ray-tracing switch, the CRT settings version and the HDR
// output's paper white and environment override.

#include <gtest/gtest.h>

#include <cstdlib>

#include "lumir/lumir_crt_filter_settings.h"
#include "lumir/lumir_hdr_output.h"
#include "lumir/lumir_qrv_user_switches.h"

namespace {

TEST(UserSwitches, RaytracerQualityIsCapped) {
    Lumir::QrvRaytracer::setUserSettings(true, 9);
    EXPECT_TRUE(Lumir::QrvRaytracer::userEnabled());
    EXPECT_EQ(Lumir::QrvRaytracer::userQuality(), 3u);
    // The quality is stored even while the switch is off, so 1 replaces the capped 3 from before.
    Lumir::QrvRaytracer::setUserSettings(false, 1);
    EXPECT_FALSE(Lumir::QrvRaytracer::userEnabled());
    EXPECT_EQ(Lumir::QrvRaytracer::userQuality(), 1u);
    EXPECT_FALSE(Lumir::QrvRaytracer::supported());
}

TEST(UserSwitches, CrtSettingsVersionMovesWithEverySet) {
    // The counter belongs to the process and other code may have moved it already, so the check is
    // relative to its present value.
    const uint64_t before = Lumir::CrtFilter::userSettingsVersion();
    Lumir::CrtFilter::setUserSettings({true, "oru-rgb", 1, {{"TNTC", 1.0f}}, false});
    // Identical settings still advance the version: it counts calls, not changes.
    Lumir::CrtFilter::setUserSettings({true, "oru-rgb", 1, {{"TNTC", 1.0f}}, false});
    EXPECT_EQ(Lumir::CrtFilter::userSettingsVersion(), before + 2);
    EXPECT_EQ(Lumir::CrtFilter::userSettings().preset, "oru-rgb");
}

TEST(UserSwitches, HdrPaperWhiteFollowsSettingsAndEnvironmentOverride) {
    ::unsetenv("QRV_HDR_PAPER");
    // The HDR state is global to the process, so the test first puts it into a known state.
    Lumir::HdrOutput::setActive(false, {});
    Lumir::HdrOutput::setUserSettings({true, Lumir::QrvLogic::HdrPicture::Custom, 300.0f});
    EXPECT_FLOAT_EQ(Lumir::HdrOutput::paperWhiteNits(), 300.0f);
    // The scale is paper white over 80 nits: 300 / 80 = 3.75.
    EXPECT_FLOAT_EQ(Lumir::HdrOutput::sdrScale(), 300.0f / 80.0f);
    Lumir::HdrOutput::setUserSettings({true, Lumir::QrvLogic::HdrPicture::Custom, 300.3f});
    EXPECT_FLOAT_EQ(Lumir::HdrOutput::paperWhiteNits(), 300.0f);  // within half a nit: kept

    Lumir::HdrOutput::setActive(true, {true, 900.0f, 500.0f, 240.0f});
    const Lumir::HdrOutput::Status status = Lumir::HdrOutput::status();
    EXPECT_TRUE(status.active);
    EXPECT_FLOAT_EQ(status.peakNits, 900.0f);
    EXPECT_FLOAT_EQ(status.fullFrameNits, 500.0f);

    struct Case {
        const char* env;
        bool enabled;
        bool display_hdr;
    };
    // The stored setting is enabled in all four rows, so only "0" changes what userSettings()
    // reports. "force" goes further and makes queryDisplay report an HDR display even for a null
    // argument. Nothing is set again between the rows, so the variable has to take effect when the
    // values are queried.
    const Case cases[] = {{nullptr, true, false}, {"0", false, false}, {"1", true, false}, {"force", true, true}};
    for (const Case& c : cases) {
        if (c.env) ::setenv("QRV_HDR", c.env, 1);
        else ::unsetenv("QRV_HDR");
        EXPECT_EQ(Lumir::HdrOutput::userSettings().enabled, c.enabled) << (c.env ? c.env : "unset");
        EXPECT_EQ(Lumir::HdrOutput::queryDisplay(nullptr).hdrEnabled, c.display_hdr) << (c.env ? c.env : "unset");
    }
    ::unsetenv("QRV_HDR");
    // Puts the shared state back so that later tests do not inherit an active HDR output.
    Lumir::HdrOutput::setActive(false, {});
    Lumir::HdrOutput::setUserSettings({});
}

TEST(UserSwitches, HdrPaperOverrideIsClampedAndTheSwapChainFormatFollowsActivation) {
    const Lumir::HdrOutput::Settings custom200{false, Lumir::QrvLogic::HdrPicture::Custom, 200.0f};
    const struct {
        const char *paper;
        // The override is held to 80..1000 nits: 50 rises to 80 and 5000 drops to 1000. Text that
        // is no number ends at the lower bound, not at the 200 from the settings. The row without
        // a variable has to stay last, because the checks after the loop start from its 200 nits.
        float nits;
    } rows[] = {{"50", 80.0f}, {"5000", 1000.0f}, {"450", 450.0f}, {"lots", 80.0f}, {nullptr, 200.0f}};
    for (const auto &row : rows) {
        if (row.paper != nullptr) ::setenv("QRV_HDR_PAPER", row.paper, 1);
        else ::unsetenv("QRV_HDR_PAPER");
        // The settings are applied again after each change of the variable, so that the override
        // is taken into account.
        Lumir::HdrOutput::setUserSettings(custom200);
        EXPECT_FLOAT_EQ(Lumir::HdrOutput::paperWhiteNits(), row.nits) << (row.paper ? row.paper : "unset");
    }
    // 200 / 80, from the last row.
    EXPECT_FLOAT_EQ(Lumir::HdrOutput::sdrScale(), 2.5f);

    EXPECT_EQ(Lumir::HdrOutput::swapChainFormat(), orvane::RenderFormat::B8G8R8A8_UNORM);
    ::testing::internal::CaptureStderr();
    // Capturing began before this call, so activation itself has to stay silent too. The 200 nits
    // given here match the current paper white.
    Lumir::HdrOutput::setActive(true, {true, 1000.0f, 600.0f, 200.0f});
    EXPECT_EQ(Lumir::HdrOutput::swapChainFormat(), orvane::RenderFormat::R16G16B16A16_FLOAT);
    // Less than half a nit apart: not applied, nothing printed.
    ::setenv("QRV_HDR_PAPER", "200.4", 1);
    Lumir::HdrOutput::setUserSettings(custom200);
    EXPECT_FLOAT_EQ(Lumir::HdrOutput::paperWhiteNits(), 200.0f);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    ::unsetenv("QRV_HDR_PAPER");
    Lumir::HdrOutput::setActive(false, {});
    EXPECT_EQ(Lumir::HdrOutput::swapChainFormat(), orvane::RenderFormat::B8G8R8A8_UNORM);
}

}  // namespace
