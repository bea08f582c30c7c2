/*
 * Pins down the two steps a stored configuration goes through: ConfigurationJSON::read turns text
 * into fields, and validate() then pulls values outside their range back to usable ones. A read
 * that succeeds can still leave a value that validate() has to repair, so some cases run both
 * steps in that order. A failed read leaves plain defaults and prints a message to stderr. Writing
 * is checked by its layout and by reading the text back.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include "child_process.hpp"
#include "lumir/lumir_user_configuration.h"

using namespace Lumir;
using UC = UserConfiguration;

namespace {
// Returns the configuration even when the read fails, so a caller can check what a failed read
// leaves behind; the read's own result goes out through ok when a pointer is given.
UC readText(const std::string &text, bool *ok = nullptr) {
    UC c;
    c.developerMode = true; // proves the reader replaces, not merges
    std::istringstream in(text);
    const bool result = ConfigurationJSON::read(c, in);
    if (ok != nullptr) *ok = result;
    return c;
}
} // namespace

TEST(UserConfiguration, DefaultsAndQueries) {
    const UC c;
    EXPECT_EQ(c.graphicsAPI, UC::GraphicsAPI::Automatic);
    // This is 16/9 rounded to float and widened to double. The comparison is exact, so a default
    // computed as 16.0 / 9.0 in double would not match.
    EXPECT_EQ(c.aspectTarget, 1.7777777910232544);
    EXPECT_EQ(c.refreshRateTarget, 60);
    EXPECT_EQ(c.msaaSampleCount(), 1u);

    // Inside the range the count is 1 << value, so 3 gives 8. Values on either side of it, -1 and
    // 4, count as one sample instead of shifting further.
    const std::pair<int32_t, uint32_t> samples[] = {{-1, 1}, {0, 1}, {1, 2}, {2, 4}, {3, 8}, {4, 1}};
    for (auto [value, count] : samples) {
        EXPECT_EQ(UC::msaaSampleCount(UC::Antialiasing(value)), count) << value;
    }
    EXPECT_EQ(UC::resolveGraphicsAPI(UC::GraphicsAPI::Automatic), UC::GraphicsAPI::Vulkan);
    EXPECT_EQ(UC::resolveGraphicsAPI(UC::GraphicsAPI::Metal), UC::GraphicsAPI::Metal);
    EXPECT_FALSE(UC::isGraphicsAPISupported(UC::GraphicsAPI::D3D12));
    EXPECT_TRUE(UC::isGraphicsAPISupported(UC::GraphicsAPI::Vulkan));
}

TEST(UserConfiguration, ValidateClampsEveryField) {
    // The lambdas capture nothing, which is what lets them convert to the plain function pointers
    // stored here.
    struct Case {
        const char *name;
        void (*set)(UC &);
        bool (*check)(const UC &);
    } cases[] = {
        {"D3D12 becomes Automatic", [](UC &c) { c.graphicsAPI = UC::GraphicsAPI::D3D12; },
         [](const UC &c) { return c.graphicsAPI == UC::GraphicsAPI::Automatic; }},
        {"negative API", [](UC &c) { c.graphicsAPI = UC::GraphicsAPI(-4); },
         [](const UC &c) { return c.graphicsAPI == UC::GraphicsAPI::Automatic; }},
        {"API above range", [](UC &c) { c.graphicsAPI = UC::GraphicsAPI(9); },
         [](const UC &c) { return c.graphicsAPI == UC::GraphicsAPI::Automatic; }},
        {"Vulkan kept", [](UC &c) { c.graphicsAPI = UC::GraphicsAPI::Vulkan; },
         [](const UC &c) { return c.graphicsAPI == UC::GraphicsAPI::Vulkan; }},
        {"downsample 0", [](UC &c) { c.downsampleMultiplier = 0; }, [](const UC &c) { return c.downsampleMultiplier == 1; }},
        {"downsample 40", [](UC &c) { c.downsampleMultiplier = 40; }, [](const UC &c) { return c.downsampleMultiplier == 32; }},
        {"refresh 5", [](UC &c) { c.refreshRateTarget = 5; }, [](const UC &c) { return c.refreshRateTarget == 10; }},
        {"refresh 5000", [](UC &c) { c.refreshRateTarget = 5000; }, [](const UC &c) { return c.refreshRateTarget == 1000; }},
        {"multiplier -1", [](UC &c) { c.resolutionMultiplier = -1.0; }, [](const UC &c) { return c.resolutionMultiplier == 0.0; }},
        {"multiplier 64", [](UC &c) { c.resolutionMultiplier = 64.0; }, [](const UC &c) { return c.resolutionMultiplier == 32.0; }},
        {"multiplier NaN", [](UC &c) { c.resolutionMultiplier = NAN; }, [](const UC &c) { return c.resolutionMultiplier == 2.0; }},
        {"aspect 0.05", [](UC &c) { c.aspectTarget = 0.05; }, [](const UC &c) { return c.aspectTarget == 0.10000000149011612; }},
        {"ext aspect 500", [](UC &c) { c.extAspectTarget = 500.0; }, [](const UC &c) { return c.extAspectTarget == 100.0; }},
        {"buffering 7", [](UC &c) { c.displayBuffering = 7; }, [](const UC &c) { return c.displayBuffering == 1; }},
        {"buffering -3", [](UC &c) { c.displayBuffering = -3; }, [](const UC &c) { return c.displayBuffering == 0; }},
        {"antialiasing 4", [](UC &c) { c.antialiasing = UC::Antialiasing(4); },
         [](const UC &c) { return c.antialiasing == UC::Antialiasing::MSAA8X; }},
        {"color format 3", [](UC &c) { c.internalColorFormat = UC::InternalColorFormat(3); },
         [](const UC &c) { return c.internalColorFormat == UC::InternalColorFormat::Automatic; }},
        {"refresh rate 3", [](UC &c) { c.refreshRate = UC::RefreshRate(3); },
         [](const UC &c) { return c.refreshRate == UC::RefreshRate::Manual; }},
        {"aspect ratio -1", [](UC &c) { c.aspectRatio = UC::AspectRatio(-1); },
         [](const UC &c) { return c.aspectRatio == UC::AspectRatio::Original; }},
        {"filtering 7", [](UC &c) { c.filtering = UC::Filtering(7); },
         [](const UC &c) { return c.filtering == UC::Filtering::AntiAliasedPixelScaling; }},
    };
    // Each case starts from a fresh configuration, so one bad field is repaired at a time. Numbers
    // move to the nearer bound (downsample 0 to 1, 40 to 32), but the graphics API goes to
    // Automatic from both sides, for -4 as for 9. NaN has no nearer bound and becomes 2.0. The
    // lower aspect bound is 0.1 as a float widened to double, so a check against the double 0.1
    // would fail.
    for (const Case &c : cases) {
        UC config;
        c.set(config);
        config.validate();
        EXPECT_TRUE(c.check(config)) << c.name;
    }
    // The defaults have to pass through validate() unchanged; a default outside its own range
    // would make an untouched configuration differ from UC().
    UC defaults;
    defaults.validate();
    EXPECT_EQ(defaults, UC());
}

TEST(ConfigurationJSON, RoundTripWritesSortedIndentedText) {
    UC c;
    c.graphicsAPI = UC::GraphicsAPI::Vulkan;
    c.resolution = UC::Resolution::Manual;
    c.displayBuffering = 1;
    c.antialiasing = UC::Antialiasing::MSAA4X;
    c.resolutionMultiplier = 3.5;
    c.downsampleMultiplier = 2;
    c.filtering = UC::Filtering::Linear;
    c.aspectRatio = UC::AspectRatio::Manual;
    // 2.3333 has no exact binary form, so the text needs enough digits for the value read back to
    // compare equal below.
    c.aspectTarget = 2.3333;
    c.extAspectRatio = UC::AspectRatio::Expand;
    c.extAspectTarget = 1.25;
    c.upscale2D = UC::Upscale2D::All;
    c.threePointFiltering = false;
    c.refreshRate = UC::RefreshRate::Manual;
    c.refreshRateTarget = 144;
    c.internalColorFormat = UC::InternalColorFormat::High;
    c.hardwareResolve = UC::HardwareResolve::Disabled;
    c.idleWorkActive = false;
    c.developerMode = true;

    std::ostringstream out;
    ASSERT_TRUE(ConfigurationJSON::write(c, out));
    const std::string text = out.str();
    // rfind with start position 0 can match only at the beginning, so this is a starts-with check.
    // It fixes the four-space indent and antialiasing as the first key.
    EXPECT_EQ(text.rfind("{\n    \"configuration\": {\n        \"antialiasing\": \"MSAA4X\",\n", 0), 0u);
    EXPECT_EQ(text.back(), '\n');
    EXPECT_NE(text.find("\"graphicsAPI\": \"Vulkan\""), std::string::npos);
    EXPECT_NE(text.find("\"refreshRateTarget\": 144"), std::string::npos);
    // Keys come out in alphabetical order, not in the order in which the fields were assigned
    // above.
    EXPECT_LT(text.find("\"developerMode\""), text.find("\"graphicsAPI\""));
    EXPECT_LT(text.find("\"refreshRateTarget\""), text.find("\"upscale2D\""));

    bool ok = false;
    EXPECT_EQ(readText(text, &ok), c);
    EXPECT_TRUE(ok);

    // An enum value without a name is still written, as "Nearest". validate() would turn the same
    // 7 into AntiAliasedPixelScaling, so saving before validating stores a different filter than
    // saving after it.
    UC odd;
    odd.filtering = UC::Filtering(7);
    std::ostringstream oddOut;
    ConfigurationJSON::write(odd, oddOut);
    EXPECT_NE(oddOut.str().find("\"filtering\": \"Nearest\""), std::string::npos);
}

TEST(ConfigurationJSON, MissingKeysAndUnknownTextsFallBack) {
    bool ok = false;
    EXPECT_EQ(readText("{}", &ok), UC());
    EXPECT_TRUE(ok);
    EXPECT_EQ(readText(R"({"other": 1})", &ok), UC());
    EXPECT_TRUE(ok);

    // An unknown name, and even a number in place of a name, counts as a successful read and
    // yields D3D12, the same as asking for it by name. validate() then turns it into Automatic, so
    // the fallback needs both steps.
    for (const char *text : {R"({"configuration": {"graphicsAPI": "D3D12"}})",
                             R"({"configuration": {"graphicsAPI": "OpenGL"}})",
                             R"({"configuration": {"graphicsAPI": 5}})"}) {
        UC c = readText(text, &ok);
        EXPECT_TRUE(ok);
        EXPECT_EQ(c.graphicsAPI, UC::GraphicsAPI::D3D12) << text;
        // readText set this to true before reading, and the text has no such key, so false shows
        // that absent keys get their defaults.
        EXPECT_FALSE(c.developerMode);
        c.validate();
        EXPECT_EQ(c.graphicsAPI, UC::GraphicsAPI::Automatic);
    }

    // Numbers out of range do not fail the read; after validate() they sit at the bounds, 1000 for
    // the large one and 1 for -7.
    UC partial = readText(R"({"configuration": {"refreshRateTarget": 5000000000, "downsampleMultiplier": -7}})", &ok);
    EXPECT_TRUE(ok);
    partial.validate();
    EXPECT_EQ(partial.refreshRateTarget, 1000); // saturated, not wrapped
    EXPECT_EQ(partial.downsampleMultiplier, 1);
}

TEST(ConfigurationJSON, WrongTypesResetEverythingAndReport) {
    // In the first text a valid 90 comes before the wrong type and must not survive: a failure
    // gives back all defaults, not the fields read so far. A number is no substitute for a boolean
    // either, unlike the number given for an enum name above.
    const char *texts[] = {
        R"({"configuration": {"refreshRateTarget": 90, "resolutionMultiplier": "two"}})",
        R"({"configuration": {"developerMode": 1}})",
        R"({"configuration": [1, 2]})",
        R"([1, 2])",
        R"({"configuration": {"refreshRateTarget": 90,)",
    };
    for (const char *text : texts) {
        // The child's stderr is collected for the message check. The body answers through its exit
        // status, since an expectation that failed in a child process would not be counted in this
        // one.
        const auto child = zarnet_test::run_in_child([&] {
            bool ok = true;
            const UC c = readText(text, &ok);
            if (ok || !(c == UC())) _exit(1);
        });
        EXPECT_TRUE(child.exited);
        EXPECT_EQ(child.exit_status, 0) << text;
        EXPECT_EQ(child.err.rfind("JSON parsing error: ", 0), 0u) << child.err;
        EXPECT_EQ(child.err.back(), '\n');
    }
}
