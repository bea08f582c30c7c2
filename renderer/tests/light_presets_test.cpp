/*
 * Takes preset text through parseLightPresets into a LightPresetFile and back through
 * writeLightPresets, whose output must match byte for byte. One shared sample mixes comments,
 * short entries, a repeated hash and out-of-range values, so the reading test and the golden test
 * pin two sides of the same input. Smaller inline texts cover clamping, inheritance from "default"
 * and the messages for rejected input. The last test works without a file and samples the glow
 * flicker functions over time.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "lumir/qrv_logic_light_presets.h"

using namespace Lumir::QrvLogic;

namespace {

// The written text is compared exactly, so a new wording in the writer has to be copied here.
// Because the text starts with // lines, a JSON parser can read it back only with comments
// allowed.
const char *const Header =
    "// Ray tracing light presets, written by the Lumir Lighting editor (QRV_INSPECTOR, F1).\n"
    "// Venues inherit every field they don't set from \"default\". Earlier comments are in the .bak copy.\n";

// The hash FF is listed by both venues in two spellings, "0xFF" and "ff", to show that the prefix
// and the case of the digits make no difference. The block comment and the trailing // comment
// must both be skipped by the reader.
const char *const SampleFile = R"(// Hand-edited.
{
    /* the base rig */
    "debugMode": 2,
    "default": {"center": [0, 460.0, 0.1], "radius": 1e-7, "spread": 123.4567, "color": [1, 0.5, 0]},
    "room": {"count": 20, "anchor": "scene", "shadow": 0.25},
    "venues": [
        {"name": "Ring", "match": ["1a2b", "0xFF"]},
        {"name": "Cage", "match": ["ff"], // shares a hash with the ring
         "lights": [[0, 100, 0], [0, 100, 0, 2, 1, 0, 0]],
         "glows": [[1, 2, 3, 4, 5], [1, 2, 3, 4, 5, 1, 1, 1, 0.5]],
         "litAreas": [[1, 2, 3, 4], [1, 2, 3], [5, 6, -7, 8], [9, 9, 9, 9]],
         "anchor": "scene", "keyColor": [1, 2]}
    ]
}
)";

} // namespace

TEST(LightPresets, EmptyObjectGivesTheBuiltInDefaults) {
    const LightPresetFile file = parseLightPresets("{}");
    EXPECT_FALSE(file.hasDebugMode);
    EXPECT_FALSE(file.hasRoom);
    EXPECT_TRUE(file.venues.empty());
    EXPECT_EQ(file.defaults.name, "default");
    EXPECT_EQ(file.room.name, "room (fallback)");
    EXPECT_EQ(file.defaults.center, (std::array<float, 3>{0, 460, 0}));
    EXPECT_EQ(file.room.radius, 750.0f);
    EXPECT_EQ(file.count, 3u);
    // "default" and "venues" are written even when empty, while "debugMode" and "room" are left
    // out because the file never had them.
    EXPECT_EQ(writeLightPresets(file), std::string(Header) + "{\n    \"default\": {},\n    \"venues\": []\n}\n");
}

TEST(LightPresets, ReadsTheSampleFile) {
    const LightPresetFile file = parseLightPresets(SampleFile);
    EXPECT_TRUE(file.hasDebugMode);
    EXPECT_EQ(file.debugMode, 2u);
    // The sample gives "default" only a "color"; the key and fill colours follow it.
    EXPECT_EQ(file.defaults.keyColor, (Color3{1, 0.5f, 0}));
    EXPECT_EQ(file.defaults.fillColor, (Color3{1, 0.5f, 0}));
    // The sample asks for 20, which is lowered to the limit of 8.
    EXPECT_EQ(file.count, 8u);
    // "anchor" has no effect inside "room", although the same key and value in Cage set the flag.
    EXPECT_FALSE(file.room.anchorScene);
    EXPECT_EQ(file.room.shadow, 0.25f);
    EXPECT_EQ(file.room.spread, 123.4567f); // inherited from "default"
    ASSERT_EQ(file.venues.size(), 2u);

    const LightPreset &ring = file.venues[0], &cage = file.venues[1];
    EXPECT_EQ(ring.match, (std::vector<uint64_t>{0x1A2B, 0xFF}));
    // A hash claimed by two venues is unique to neither. FF stays in both match lists but leaves
    // Ring with only 1A2B here, and Cage with nothing.
    EXPECT_EQ(ring.uniqueMatch, (std::vector<uint64_t>{0x1A2B}));
    EXPECT_TRUE(cage.uniqueMatch.empty());
    // present marks the fields a venue set itself. Ring gives only a name and hashes, so no bit is
    // set even though the values below were filled in from "default".
    EXPECT_EQ(ring.present, 0u);
    EXPECT_EQ(ring.radius, 1e-7f);
    EXPECT_EQ(ring.color, (Color3{1, 0.5f, 0}));

    // Short colours are ignored: the key colour stays the inherited one.
    EXPECT_EQ(cage.keyColor, (Color3{1, 0.5f, 0}));
    ASSERT_EQ(cage.lights.size(), 2u);
    // Three numbers are a position, and the missing fourth becomes 1. Seven numbers add a colour
    // at the end, which is what the parallel lightOwnColor list records.
    EXPECT_EQ(cage.lights[0], (std::array<float, 4>{0, 100, 0, 1}));
    EXPECT_EQ(cage.lightOwnColor, (std::vector<uint8_t>{0, 1}));
    EXPECT_EQ(presetLightColor(cage, 0), (Color3{1, 0.5f, 0}));
    EXPECT_EQ(presetLightColor(cage, 1), (Color3{1, 0, 0}));
    // An index past the end falls back to the venue's colour instead of reading beyond the list.
    EXPECT_EQ(presetLightColor(cage, 9), cage.color);
    // A glow without a colour is white; unlike a light, it does not take the venue's orange.
    EXPECT_EQ(presetGlowColor(cage, 0), WhiteLight);
    EXPECT_EQ(presetGlowFlicker(cage, 1), 0.5f);
    EXPECT_EQ(presetGlowColor(cage, 9), WhiteLight);
    EXPECT_EQ(presetGlowFlicker(cage, 9), 0.0f);
    // The three-number area is skipped without an error, whereas a light or glow that is too short
    // rejects the whole file. The -7 is raised to 0.
    EXPECT_EQ(cage.litAreas, (std::vector<std::array<float, 4>>{{1, 2, 3, 4}, {5, 6, 0, 8}}));
    EXPECT_TRUE(cage.anchorScene);
}

TEST(LightPresets, GoldenWrittenFile) {
    // Keys come out in the writer's own order, not the sample's: "radius" follows "spread" here.
    // Cage's "keyColor" is written with the inherited value, since the key was given even though
    // its two numbers were ignored. Hashes are padded to 16 digits, and 123.4567 is cut to
    // 123.457. That loss happens on the first write only, so a second pass gives the same text.
    const std::string expected = std::string(Header) + R"({
    "debugMode": 2,
    "default": {
        "center": [
            0,
            460,
            0.1
        ],
        "color": [
            1,
            0.5,
            0
        ],
        "keyColor": [
            1,
            0.5,
            0
        ],
        "fillColor": [
            1,
            0.5,
            0
        ],
        "spread": 123.457,
        "radius": 1e-07
    },
    "room": {
        "shadow": 0.25,
        "maxExtent": 3000,
        "count": 8,
        "height": 0.85
    },
    "venues": [
        {
            "name": "Ring",
            "match": [
                "0000000000001A2B",
                "00000000000000FF"
            ]
        },
        {
            "name": "Cage",
            "match": [
                "00000000000000FF"
            ],
            "keyColor": [
                1,
                0.5,
                0
            ],
            "lights": [
                [
                    0,
                    100,
                    0,
                    1
                ],
                [
                    0,
                    100,
                    0,
                    2,
                    1,
                    0,
                    0
                ]
            ],
            "litAreas": [
                [
                    1,
                    2,
                    3,
                    4
                ],
                [
                    5,
                    6,
                    0,
                    8
                ]
            ],
            "glows": [
                [
                    1,
                    2,
                    3,
                    4,
                    5
                ],
                [
                    1,
                    2,
                    3,
                    4,
                    5,
                    1,
                    1,
                    1,
                    0.5
                ]
            ],
            "anchor": "scene"
        }
    ]
}
)";
    const LightPresetFile file = parseLightPresets(SampleFile);
    const std::string written = writeLightPresets(file);
    EXPECT_EQ(written, expected);
    // Reading the written file back writes the same text.
    EXPECT_EQ(writeLightPresets(parseLightPresets(written)), written);
}

TEST(LightPresets, NumberFormat) {
    // Values keep six significant digits, so 123.4567f becomes 123.457, and 0.1f does not show its
    // float error. Negative zero loses its sign.
    const struct {
        float value;
        const char *text;
    } rows[] = {{0.1f, "0.1"}, {1e-7f, "1e-07"}, {2.5f, "2.5"}, {3.0f, "3"}, {123.4567f, "123.457"},
                {-0.0f, "0"},  {460.0f, "460"}, {1e20f, "1e+20"}, {-12.5f, "-12.5"}};
    for (const auto &r : rows) {
        LightPresetFile file;
        // Only the value is assigned, with no bit set in present, and it must still reach the text
        // of "default".
        file.defaults.radius = r.value;
        // The last argument lets the parser skip the header's comment lines; without it the parse
        // would throw.
        const auto root = nlohmann::ordered_json::parse(writeLightPresets(file), nullptr, true, true);
        EXPECT_EQ(root["default"]["radius"].dump(), r.text) << r.value;
    }
    EXPECT_EQ(formatTextureHash(0x1A2B), "0000000000001A2B");
    EXPECT_EQ(formatTextureHash(~uint64_t(0)), "FFFFFFFFFFFFFFFF");
}

TEST(LightPresets, RoomValuesAreBroughtIntoRange) {
    // Counts are held between 1 and 8, and a fraction is cut off rather than rounded: 2.9 gives 2.
    const struct {
        const char *text;
        uint32_t count;
    } rows[] = {{R"({"room": {"count": 0}})", 1}, {R"({"room": {"count": 20}})", 8}, {R"({"room": {"count": 5}})", 5},
                {R"({"room": {"count": 2.9}})", 2}};
    for (const auto &r : rows) EXPECT_EQ(parseLightPresets(r.text).count, r.count) << r.text;

    // Clamping also applies to the ninth number of a glow, its flicker amount: 7 becomes 1.
    const LightPresetFile clamped = parseLightPresets(
        R"({"default": {"outsideDarkness": 3, "outsideEdge": -5, "glows": [[0, 0, 0, 1, 1, 1, 1, 1, 7]]}})");
    EXPECT_EQ(clamped.defaults.outsideDarkness, 1.0f);
    EXPECT_EQ(clamped.defaults.outsideEdge, 0.0f);
    EXPECT_EQ(clamped.defaults.glowFlicker, (std::vector<float>{1.0f}));
}

TEST(LightPresets, VenuesInheritFromDefault) {
    LightPresetFile file = parseLightPresets(R"({
        "default": {"radius": 900, "color": [0, 1, 0], "lights": [[1, 2, 3]], "shadow": 0.5},
        "venues": [
            {"name": "Bare", "match": ["1"]},
            {"name": "Tinted", "color": [1, 0, 0]},
            {"name": "Own", "radius": 100, "keyColor": [0, 0, 1], "lights": []}
        ]})");
    // After editing "default", the editor passes the change on.
    file.defaults.shadow = 0.9f;
    file.defaults.present |= KeyShadow;
    // Until now the default's fill colour followed its green "color". Once it has its own, venues
    // without a colour must get grey, while Tinted keeps red for key and fill because its own
    // "color" comes first.
    file.defaults.fillColor = {0.2f, 0.2f, 0.2f};
    file.defaults.present |= KeyFillColor;
    // Only glows grows, not the lists that run parallel to it. After inheritDefault each venue's
    // glowFlicker must still be as long as its glows.
    file.defaults.glows.push_back({1, 1, 1, 1, 1});
    inheritDefault(file);

    const Color3 green{0, 1, 0}, red{1, 0, 0}, blue{0, 0, 1}, grey{0.2f, 0.2f, 0.2f};
    const struct {
        size_t venue;
        float radius, shadow;
        Color3 color, keyColor, fillColor;
        // Own gives an empty "lights" array. That counts as set, so it ends with 0 lights instead
        // of inheriting one.
        size_t lights, glows;
    } rows[] = {
        {0, 900, 0.9f, green, green, grey, 1, 1},
        {1, 900, 0.9f, red, red, red, 1, 1},
        {2, 100, 0.9f, green, blue, grey, 0, 1},
    };
    for (const auto &r : rows) {
        const LightPreset &v = file.venues[r.venue];
        EXPECT_EQ(v.radius, r.radius) << v.name;
        EXPECT_EQ(v.shadow, r.shadow) << v.name;
        EXPECT_EQ(v.color, r.color) << v.name;
        EXPECT_EQ(v.keyColor, r.keyColor) << v.name;
        EXPECT_EQ(v.fillColor, r.fillColor) << v.name;
        EXPECT_EQ(v.lights.size(), r.lights) << v.name;
        EXPECT_EQ(v.lightColors.size(), r.lights) << v.name;
        EXPECT_EQ(v.glows.size(), r.glows) << v.name;
        EXPECT_EQ(v.glowFlicker.size(), r.glows) << v.name;
    }
    // An inherited light without a colour of its own takes the venue's.
    EXPECT_EQ(presetLightColor(file.venues[1], 0), red);

    // A venue writes back only what it set.
    const auto root = nlohmann::ordered_json::parse(writeLightPresets(file), nullptr, true, true);
    // Bare now holds a radius of 900 and one light, but none of the inherited values are written,
    // so later changes to "default" can still reach it.
    EXPECT_EQ(root["venues"][0].dump(), R"({"name":"Bare","match":["0000000000000001"]})");
    EXPECT_EQ(root["venues"][1].dump(), R"({"name":"Tinted","color":[1,0,0]})");
}

TEST(LightPresets, BadFilesAreRejectedWithAMessage) {
    // Entries and nameless venues are counted from 1 in messages, so the second light is "entry 2"
    // and the second venue without a name is "venue 2". A count of 1e30 is refused because it
    // doesn't fit the integer type, whereas 20 fits and is merely clamped.
    const struct {
        const char *text;
        const char *message;
    } rows[] = {
        {R"({"default": {"center": [1, 2]}})", R"("center" of "default" has 2 numbers; at least 3 are needed)"},
        {R"({"venues": [{"name": "Cage", "lights": [[1, 2, 3], [1, 2]]}]})",
         R"("lights" entry 2 of "Cage" has 2 numbers; at least 3 are needed)"},
        {R"({"venues": [{}, {"glows": [[1, 2, 3, 4]]}]})", R"("glows" entry 1 of "venue 2" has 4 numbers)"},
        {R"({"room": {"lights": [5]}})", "type must be array, but is number"},
        {R"({"default": {"radius": "big"}})", "type must be number, but is string"},
        {R"({"default": {"fills": true}})", "type must be number, but is boolean"},
        {R"({"default": {"center": [1, "2", 3]}})", "type must be number, but is string"},
        {R"({"venues": [{"match": [12]}]})", "type must be string, but is number"},
        {R"({"venues": {"name": "x"}})", "type must be array, but is object"},
        {R"({"venues": [7]})", "type must be object, but is number"},
        {R"({"default": {"name": 3}})", "type must be string, but is number"},
        {R"({"room": {"count": 1e30}})", "number out of range of a 32-bit integer"},
        {R"({"default": {"radius": 1e39}})", "number out of range of a 32-bit float: 1e+39"},
        {R"([1, 2])", "type must be object, but is array"},
        {R"({"default": )", "parse error"},
        {"{\"default\": {}} trailing", "parse error"},
    };
    for (const auto &r : rows) {
        try {
            parseLightPresets(r.text);
            ADD_FAILURE() << "accepted: " << r.text;
        } catch (const nlohmann::json::exception &e) {
            // Only part of the message is compared, because the JSON library puts its own prefix
            // in front. An exception of another type would not be caught here and would fail the
            // test.
            EXPECT_NE(std::string(e.what()).find(r.message), std::string::npos) << e.what();
        }
    }
}

TEST(LightPresets, WritingRefusesInvalidUtf8Names) {
    LightPresetFile file;
    file.venues.push_back(LightPreset{});
    file.venues[0].name = "bad \xC3";
    EXPECT_THROW(writeLightPresets(file), nlohmann::json::type_error);
    file.venues[0].name = "Arène";
    EXPECT_NE(writeLightPresets(file).find("\"Arène\""), std::string::npos);
}

TEST(LightPresets, GlowFlicker) {
    uint32_t flickering = 0, periods = 0, darkSamples = 0;
    for (uint32_t seed = 0; seed < 300; seed++) {
        // Times before zero behave like time zero.
        EXPECT_EQ(glowFlicker(-5.0, seed), glowFlicker(0.0, seed));
        EXPECT_EQ(glowFlickerScale(-1.0, seed, 0.0f), 1.0f);
        for (uint32_t period = 0; period < 4; period++) {
            periods++;
            bool dark = false;
            for (int step = 0; step < 200; step++) {
                // 200 steps of 0.01 s run from 0 to 1.99 s, which covers one two-second period
                // without touching the next.
                const double t = 2.0 * period + step * 0.01;
                const float lit = glowFlicker(t, seed);
                ASSERT_TRUE(lit == 0.0f || lit == 1.0f);
                EXPECT_EQ(glowFlickerScale(t, seed, 0.0f), 1.0f);
                // The amount is how much light a dark moment takes away: 0.4 leaves 0.6, and 0
                // leaves full light.
                EXPECT_FLOAT_EQ(glowFlickerScale(t, seed, 0.4f), lit == 0.0f ? 0.6f : 1.0f);
                if (lit == 0.0f) {
                    dark = true;
                    darkSamples++;
                }
            }
            flickering += dark ? 1 : 0;
        }
    }
    // About a third of the periods blink, each for at most three 0.07 s gaps.
    EXPECT_GT(flickering, periods / 5);
    // 300 seeds with 4 periods each make 1200 periods, so between 240 and 600 of them may blink.
    EXPECT_LT(flickering, periods / 2);
    // Samples 0.01 s apart can hit a 0.07 s gap at most 8 times, which allows 24 dark samples in a
    // blinking period.
    EXPECT_LE(darkSamples, flickering * 3 * 8);
}
