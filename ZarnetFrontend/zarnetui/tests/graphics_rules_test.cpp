// The Graphics tab's pure rules: preset contents and matching under the
// machine's limits, the framerate choice and its stored form, the downsample
// multiplier.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "zarnetui/ui_graphics_rules.hpp"

namespace {

using namespace zarnetui::config::presets;
using velmoor::renderer::RefreshRate;
using velmoor::renderer::Resolution;

// Pins what settings_for returns for a preset under given limits. Settings is filled by position,
// so a reordered field would silently change the meaning of every row: the second value is the
// refresh rate, the third MSAA, the sixth and seventh ray tracing and its quality.
TEST(GraphicsPresets, SettingsFollowTheLimits) {
    struct Case {
        // A plain integer rather than Preset, so the table can also pass an id such as 17 that
        // belongs to no preset.
        uint32_t preset;
        Limits limits;
        // Empty for Custom and for unknown ids, since neither has settings of its own to apply.
        std::optional<Settings> expected;
    };
    // Limits read as interpolation rate, display rate, MSAA cap. Max asks for refresh 1, the
    // doubled rate, but falls back to 2 when a known display cannot reach it. At R = 60 the target
    // is 120 and 118 still passes while 117 does not; a display rate of 0 means unknown and does
    // not hold Max back. An interpolation rate of 0 forces refresh 0 even on a 144 display. MSAA
    // follows the cap down to 0 but stays at 2 when the cap is 3.
    const Case cases[] = {
        {Authentic, {60, 0, 2}, Settings{0, 0, 0, 1, 0, 0, 1, 0, 0}},
        {Enhanced, {60, 0, 2}, Settings{1, 2, 2, 0, 0, 0, 1, 0, 0}},
        {EnhancedRayTracing, {60, 0, 2}, Settings{1, 2, 2, 0, 0, 1, 1, 0, 0}},
        {Max, {60, 0, 2}, Settings{1, 1, 2, 0, 0, 1, 3, 1, 0}},
        // A known display too slow for the doubled rate keeps Max at R.
        {Max, {60, 60, 2}, Settings{1, 2, 2, 0, 0, 1, 3, 1, 0}},
        {Max, {60, 117, 2}, Settings{1, 2, 2, 0, 0, 1, 3, 1, 0}},
        {Max, {60, 118, 2}, Settings{1, 1, 2, 0, 0, 1, 3, 1, 0}},
        {Max, {0, 144, 2}, Settings{1, 0, 2, 0, 0, 1, 3, 1, 0}},
        {Enhanced, {0, 144, 2}, Settings{1, 0, 2, 0, 0, 0, 1, 0, 0}},
        {Enhanced, {60, 0, 0}, Settings{1, 2, 0, 0, 0, 0, 1, 0, 0}},
        {Max, {60, 0, 3}, Settings{1, 1, 2, 0, 0, 1, 3, 1, 0}},
        {Custom, {60, 0, 2}, std::nullopt},
        {17, {60, 0, 2}, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(settings_for(c.preset, c.limits), c.expected)
            << label(c.preset) << " limits " << c.limits.interpolation_rate << "/" << c.limits.display_rate << "/"
            << c.limits.max_msaa;
    }
}

// Runs the reverse direction, from settings back to a preset. Fields that have no effect in the
// current state must not turn a preset into Custom, while a difference that does take effect must.
TEST(GraphicsPresets, MatchingTable) {
    const Settings enhanced{1, 2, 2, 0, 0, 0, 1, 0, 0};
    // Takes the settings by value, so each row edits its own copy and the shared enhanced baseline
    // stays intact for later rows.
    auto with = [](Settings s, auto change) {
        change(s);
        return s;
    };
    struct Case {
        const char* what;
        Settings settings;
        Limits limits;
        Preset expected;
    };
    // MSAA is compared after applying the cap: with a cap of 2, level 3 counts as 2 and matches,
    // level 1 falls short, and with a cap of 0 the level no longer matters.
    const Case cases[] = {
        {"each preset's own settings", *settings_for(Authentic, {60, 0, 2}), {60, 0, 2}, Authentic},
        {"enhanced", enhanced, {60, 0, 2}, Enhanced},
        {"enhanced rt", *settings_for(EnhancedRayTracing, {60, 0, 2}), {60, 0, 2}, EnhancedRayTracing},
        {"max", *settings_for(Max, {60, 0, 2}), {60, 0, 2}, Max},
        {"MSAA 8X counts as the cap", with(enhanced, [](Settings& s) { s.msaa = 3; }), {60, 0, 2}, Enhanced},
        {"MSAA 2X is below the cap", with(enhanced, [](Settings& s) { s.msaa = 1; }), {60, 0, 2}, Custom},
        {"without multisampling any level matches", with(enhanced, [](Settings& s) { s.msaa = 1; }), {60, 0, 0},
         Enhanced},
        {"RT on at Ultra with HDR off",
         with(enhanced,
              [](Settings& s) {
                  // Quality 3 rules out Enhanced RT, which uses 1, and HDR being off rules out
                  // Max, so no preset is left.
                  s.ray_tracing = 1;
                  s.ray_tracing_quality = 3;
              }),
         {60, 0, 2},
         Custom},
        {"Authentic needs Composite", with(*settings_for(Authentic, {60, 0, 2}), [](Settings& s) { s.crt_signal = 3; }),
         {60, 0, 2}, Custom},
        {"signal ignored with the filter off", with(enhanced, [](Settings& s) { s.crt_signal = 3; }), {60, 0, 2},
         Enhanced},
        {"quality ignored with RT off", with(enhanced, [](Settings& s) { s.ray_tracing_quality = 0; }), {60, 0, 2},
         Enhanced},
        {"picture ignored with HDR off", with(enhanced, [](Settings& s) { s.hdr_picture = 4; }), {60, 0, 2}, Enhanced},
        {"Max needs the Auto picture", with(*settings_for(Max, {60, 0, 2}), [](Settings& s) { s.hdr_picture = 1; }),
         {60, 0, 2}, Custom},
        {"refresh compared with interpolation on", with(enhanced, [](Settings& s) { s.refresh_rate = 1; }),
         {60, 0, 2}, Custom},
        {"refresh ignored with interpolation off", with(enhanced, [](Settings& s) { s.refresh_rate = 1; }),
         {0, 0, 2}, Enhanced},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(matching_preset(c.settings, c.limits), c.expected) << c.what;
    }
    // Custom is only the fallback result of matching_preset; asking whether settings match it
    // directly is false, as it is for an unknown id.
    EXPECT_FALSE(matches(Custom, enhanced, {60, 0, 2}));
    EXPECT_FALSE(matches(9, enhanced, {60, 0, 2}));
}

// Index 5 lies past the last preset and must still yield a usable label, the same text as Custom.
TEST(GraphicsPresets, Labels) {
    const char* expected[] = {"Authentic", "Enhanced", "Enhanced RT", "Max", "Custom", "Custom"};
    for (uint32_t p = 0; p < 6; ++p) EXPECT_STREQ(label(p), expected[p]);
}

// Display becomes Manual at twice R (72 gives 144) and Manual becomes Manual at R, overwriting the
// old number. Original leaves the manual value alone, and so does R = 0, which turns either smooth
// choice into Original.
TEST(Framerate, ApplyChoice) {
    struct Case {
        RefreshRate rate;
        int manual;
        unsigned r;
        RefreshRate expected_rate;
        int expected_manual;
    };
    const Case cases[] = {
        {RefreshRate::Display, 33, 60, RefreshRate::Manual, 120},
        {RefreshRate::Manual, 45, 60, RefreshRate::Manual, 60},
        {RefreshRate::Original, 45, 60, RefreshRate::Original, 45},
        {RefreshRate::Manual, 45, 0, RefreshRate::Original, 45},
        {RefreshRate::Display, 45, 0, RefreshRate::Original, 45},
        {RefreshRate::Display, 45, 72, RefreshRate::Manual, 144},
    };
    for (const Case& c : cases) {
        // apply_choice changes both arguments in place, so it works on copies and the const row
        // keeps the inputs for the failure message.
        RefreshRate rate = c.rate;
        int manual = c.manual;
        zarnetui::framerate::apply_choice(rate, manual, c.r);
        EXPECT_EQ(rate, c.expected_rate) << static_cast<int>(c.rate) << " at " << c.r;
        EXPECT_EQ(manual, c.expected_manual) << static_cast<int>(c.rate) << " at " << c.r;
    }
}

// The result is an option value: 0 original, 2 for R, 1 for twice R. Anything unrecognised falls
// back to 0 instead of throwing.
TEST(Framerate, ParseSavedOption) {
    using nlohmann::json;
    struct Case {
        json saved;
        unsigned r;
        unsigned expected;
    };
    // Names are case-sensitive. Numbers lose their fraction, so 2.9 reads as 2, but a stored 1
    // gives 0: the doubled rate is accepted only by its name. 1e300 covers a number too large for
    // an integer, and R = 0 discards even valid choices.
    const Case cases[] = {
        {"Manual", 60, 2},   {2, 60, 2},         {2.0, 60, 2},        {2.9, 60, 2},   {"Smooth2x", 60, 1},
        {"smooth2x", 60, 0}, {"manual", 60, 0},  {"Display", 60, 0},  {1, 60, 0},     {nullptr, 60, 0},
        {true, 60, 0},       {json::object(), 60, 0}, {1e300, 60, 0}, {-2, 60, 0},    {"Manual", 0, 0},
        {"Smooth2x", 0, 0},  {2, 0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(zarnetui::framerate::parse_saved_option(c.saved, c.r), c.expected) << c.saved.dump() << " R " << c.r;
    }
}

TEST(Framerate, SmoothChoicesAndText) {
    const auto options = zarnetui::config::smooth_rate_options(60);
    // An ASSERT, because the indexing below would run out of bounds on a shorter list.
    ASSERT_EQ(options.size(), 3u);
    EXPECT_EQ(options[0].value, 0u);
    EXPECT_EQ(options[0].name, "30 (Original)");
    // The list is ordered by framerate, not by value, so 2 comes before 1. Look options up by
    // value, not by index.
    EXPECT_EQ(options[1].value, 2u);
    EXPECT_EQ(options[1].key, "Manual");
    EXPECT_EQ(options[1].name, "60 (Smooth)");
    EXPECT_EQ(options[2].value, 1u);
    EXPECT_EQ(options[2].key, "Smooth2x");
    EXPECT_EQ(options[2].name, "120 (Experimental)");
    const std::string text = zarnetui::config::get_framerate_text(144);
    // Searching backwards from position 0 can only match at the start, which makes this a prefix
    // check.
    EXPECT_EQ(text.rfind("Sets the game's output framerate.", 0), 0u);
    EXPECT_NE(text.find("Detected display refresh rate: 144hz</zarnet-color>"), std::string::npos);
}

TEST(GraphicsRules, DownsampleMultiplierAndMsaa) {
    struct Case {
        Resolution resolution;
        int ds, ss, expected;
    };
    // Auto takes its multiplier from ss and ignores ds (4 and 2 give 2); the other resolutions do
    // the opposite (4 and 2 give 4). A chosen value of 0 becomes 1, so the result can serve as a
    // factor.
    const Case cases[] = {
        {Resolution::Auto, 4, 0, 1},       {Resolution::Auto, 4, 2, 2},       {Resolution::Original, 4, 2, 4},
        {Resolution::Original2x, 0, 2, 1}, {Resolution::Original2x, 2, 0, 2}, {Resolution::Original, 3, 0, 3},
        {Resolution::Original, 1, 0, 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(zarnetui::graphics_rules::downsample_multiplier(c.resolution, c.ds, c.ss), c.expected)
            << static_cast<int>(c.resolution) << " " << c.ds << " " << c.ss;
    }
    using velmoor::renderer::Antialiasing;
    // The second argument is the highest supported level, and that level itself is included.
    EXPECT_TRUE(zarnetui::graphics_rules::msaa_level_supported(Antialiasing::MSAA2X, Antialiasing::MSAA2X));
    EXPECT_FALSE(zarnetui::graphics_rules::msaa_level_supported(Antialiasing::MSAA4X, Antialiasing::MSAA2X));
}

}  // namespace
