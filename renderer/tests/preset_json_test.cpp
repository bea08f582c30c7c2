// JSON forms of the preset kinds: vectors, the base, point lights, material
// parameters and scene values, with their defaults and their type errors.
#include <gtest/gtest.h>

#include <cfloat>
#include <cstddef>
#include <cstring>
#include <string>

#include "lumir/lumir_preset.h"
#include "lumir/lumir_preset_lights.h"
#include "lumir/lumir_preset_material.h"
#include "lumir/lumir_preset_scene.h"

using namespace Lumir;
using nlohmann::json;

namespace {

// The JSON library's error id of what f throws, or 0 when it returns.
template <typename F> int errorId(F &&f) {
    // Exceptions of other types pass through and fail the calling test, so a plain error number
    // can only come from the JSON library. The callable's own result is dropped; callers that need
    // it store it through a captured reference.
    try {
        f();
    } catch (const json::exception &e) {
        return e.id;
    }
    // The library numbers its errors from 101 upwards, so 0 is free to mean that nothing was
    // thrown.
    return 0;
}

// Compares representations, not values: -0.0f and 0.0f are equal under == but differ here. Padding
// would be compared too, so T has to be trivially copyable and made of fields that fill it.
template <typename T> bool sameBytes(const T &a, const T &b) { return std::memcmp(&a, &b, sizeof(T)) == 0; }

// Through text, as a library file carries it.
json throughText(const json &j) { return json::parse(j.dump(4)); }

} // namespace

TEST(PresetVectors, ReadTakesLeadingElementsAndRejectsOtherTypes) {
    EXPECT_EQ(json::parse("[1, 2, 3, 4]").get<float3>(), (float3{1, 2, 3}));
    // The array mixes the number kinds of the parser: a signed integer, an unsigned one, a double.
    // 18446744073709551615 is 2^64 - 1, which no float holds, so it rounds up to 2^64.
    EXPECT_EQ(json::parse("[-1, 18446744073709551615, 0.5, 9]").get<float4>(), (float4{-1, 18446744073709551616.0f, 0.5f, 9}));

    // The column components picks the vector type to read, 3 for float3 and 4 for float4, and
    // error is the expected result of errorId, with 0 for a successful read.
    struct Row {
        const char *text;
        int components;
        int error;
    } rows[] = {
        {"[1, 2, 3]", 4, 401},       // element 3 missing
        {"[1, 2]", 3, 401},
        {"[]", 3, 401},
        {"\"1 2 3\"", 3, 304},       // not an array
        {"{\"x\": 1}", 3, 304},
        {"null", 4, 304},
        {"[1, \"2\", 3]", 3, 302},   // element not a number
        {"[1, true, 3]", 3, 302},    // booleans are not numbers either
        {"[1, null, 3, 4]", 4, 302},
        {"[1, 2, 3, \"w\"]", 3, 0},  // elements past the vector are not read
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.text);
        // Parsed outside the lambda, so that a mistake in the row's text throws here and is not
        // counted as the conversion error under test.
        const json j = json::parse(row.text);
        // Both branches are cast to void because the operands of ?: would otherwise have the
        // unrelated types float3 and float4.
        EXPECT_EQ(errorId([&] { row.components == 3 ? (void)j.get<float3>() : (void)j.get<float4>(); }), row.error);
    }
}

TEST(PresetVectors, WrittenAsDoublesOfTheSameValueAndReadBackBitForBit) {
    // Values that a decimal detour damages easily: a fraction without an exact binary form, a
    // signed zero, and both ends of the positive float range.
    const float4 v = {0.1f, -0.0f, 1e-45f /* smallest denormal */, FLT_MAX};
    const json j = v;
    // 0.1f widened to double is 0.10000000149011612, and the digits written are those of that
    // double. 1.0 keeps its ".0", which makes the parser read it as a floating-point number again.
    EXPECT_EQ(json(float3{0.1f, 1.0f, -2.5f}).dump(), "[0.10000000149011612,1.0,-2.5]");
    const float4 back = throughText(j).get<float4>();
    // Every float has an exact double, so narrowing the parsed double gives the same float. The
    // bytes are compared because == would accept 0.0f in place of -0.0f.
    EXPECT_TRUE(sameBytes(back, v));
}

TEST(PresetBase, EnabledIsABooleanThatDefaultsToFalse) {
    // The column enabled is the state after the call. In the failing rows it is true, the value
    // the constructor set, which shows that a throwing read has not touched the member.
    struct Row {
        const char *text;
        int error;
        bool enabled;
    } rows[] = {
        {"{}", 0, false},
        {"{\"enabled\": true}", 0, true},
        {"{\"enabled\": false, \"other\": 1}", 0, false},
        {"{\"enabled\": \"yes\"}", 302, true},
        {"{\"enabled\": 1}", 302, true},
        {"[]", 306, true},
        {"null", 306, true},
        {"\"enabled\"", 306, true},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.text);
        PresetBase preset;
        EXPECT_TRUE(preset.enabled); // presets start enabled
        bool result = false;
        // The assignment to result happens only if readJson returns, so after a throw it still
        // holds false and is not checked.
        EXPECT_EQ(errorId([&] { result = preset.readJson(json::parse(row.text)); }), row.error);
        if (row.error == 0) EXPECT_TRUE(result);
        EXPECT_EQ(preset.enabled, row.enabled);
    }

    PresetBase preset;
    // Reading the empty object first turns enabled to false. The text expected below thus differs
    // from a fresh preset and shows that the member's current value is written.
    preset.readJson(json::object());
    json written;
    EXPECT_TRUE(preset.writeJson(written));
    EXPECT_EQ(written, json::parse("{\"enabled\": false}"));
}

TEST(PresetLights, PointLightDefaultsAndRoundTrip) {
    // An empty object lacks every key, so each field checked below shows the default of the JSON
    // reader.
    const auto light = json::object().get<interop::PointLight>();
    EXPECT_EQ(light.position, (float3{0, 0, 0}));
    EXPECT_EQ(light.direction, (float3{0, -10, 0}));
    EXPECT_EQ(light.diffuseColor, (float3{1, 1, 1}));
    EXPECT_EQ(light.attenuationRadius, 500.0f);
    EXPECT_EQ(light.pointRadius, 5.0f);
    EXPECT_EQ(light.spotFalloffCosine, 1.0f);
    EXPECT_EQ(light.spotMaxCosine, 1.0f);
    EXPECT_EQ(light.specularColor, (float3{0.5f, 0.5f, 0.5f}));
    EXPECT_EQ(light.shadowOffset, 5.0f);
    EXPECT_EQ(light.attenuationExponent, 1.0f);
    EXPECT_EQ(light.flickerIntensity, 0.0f);
    EXPECT_EQ(light.groupBits, 1u);

    // No two numbers here are equal, so two fields swapped on the way out or in would show up in
    // the byte comparison. The group bits are all ones, which a signed 32-bit reading would turn
    // negative.
    const interop::PointLight odd = {{0.1f, -2, 3}, {4, 5, 6}, {0.7f, 0.8f, 0.9f}, 10.5f, 11, 0.25f, 0.75f,
                                     {1.5f, 2.5f, 3.5f}, 14, 15, 0.3f, 0xFFFFFFFFu};
    const json written = odd;
    EXPECT_EQ(written.size(), 12u);
    EXPECT_TRUE(sameBytes(throughText(written).get<interop::PointLight>(), odd));

    // Group bits keep the low 32 bits of the number read.
    EXPECT_EQ(json::parse("{\"groupBits\": 4294967301}").get<interop::PointLight>().groupBits, 5u);
    // One wrong field fails the whole light: the error of a scalar, and below that of a nested
    // vector, comes out of the conversion instead of being replaced by a default.
    EXPECT_EQ(errorId([] { (void)json::parse("{\"attenuationRadius\": \"far\"}").get<interop::PointLight>(); }), 302);
    EXPECT_EQ(errorId([] { (void)json::parse("{\"position\": [1, 2]}").get<interop::PointLight>(); }), 401);
}

TEST(PresetLights, PresetObjectNeedsLightsAndKeepsTheLastLightOfAName) {
    PresetLights missing;
    // A missing "lights" key is reported by the return value, not by an exception, so callers have
    // to check the result.
    EXPECT_FALSE(missing.readJson(json::parse("{\"enabled\": true}")));

    PresetLights empty;
    // An empty array is enough for the object to be accepted, and the absent "enabled" then reads
    // as false although the constructor starts with true.
    ASSERT_TRUE(empty.readJson(json::parse("{\"lights\": []}")));
    EXPECT_FALSE(empty.enabled);
    EXPECT_TRUE(empty.lights.empty());

    PresetLights preset;
    ASSERT_TRUE(preset.readJson(json::parse(R"({
        "enabled": true,
        "lights": [
            {"name": "lamp", "description": {"pointRadius": 1}, "enabled": true},
            {"name": "", "description": {"pointRadius": 2}, "enabled": true},
            {"name": "lamp", "description": {"pointRadius": 3}},
            {"name": "Lamp", "enabled": true}
        ]})")));
    // Four elements leave two lights. The one with the empty name is dropped, the second "lamp"
    // replaces the first, and "Lamp" is a separate name because case counts.
    ASSERT_EQ(preset.lights.size(), 2u);
    EXPECT_EQ(preset.lights.at("lamp").description.pointRadius, 3.0f);
    // The later "lamp" replaces the earlier one as a whole. It has no "enabled", so it gets the
    // default false and does not inherit true from the first.
    EXPECT_FALSE(preset.lights.at("lamp").enabled);
    EXPECT_EQ(preset.lights.at("Lamp").description.pointRadius, 5.0f); // default light
    EXPECT_TRUE(preset.lights.at("Lamp").enabled);

    // A light element without a name is malformed, not skipped.
    PresetLights unnamed;
    EXPECT_EQ(errorId([&] { unnamed.readJson(json::parse(R"({"lights": [{"enabled": true}]})")); }), 403);
    EXPECT_EQ(errorId([&] { unnamed.readJson(json::parse(R"({"lights": {"a": {}}})")); }), 302);

    // A preset without lights is written with an empty array and reads back.
    json written;
    // The empty array has to be written, because readJson returns false for an object without
    // "lights".
    ASSERT_TRUE(PresetLights().writeJson(written));
    EXPECT_EQ(written, json::parse(R"({"enabled": true, "lights": []})"));
    json withLight;
    ASSERT_TRUE(preset.writeJson(withLight));
    // Lights come out in byte order of their names, and 'L' (0x4C) sorts before 'l' (0x6C).
    EXPECT_EQ(withLight["lights"][0]["name"], "Lamp");
    EXPECT_EQ(withLight["lights"][1].size(), 3u); // name, description, enabled
}

TEST(PresetMaterial, ConstructorAndJsonDefaultsDiffer) {
    const PresetMaterial created;
    const interop::ExtraParams zero{};
    // A constructed material has every parameter at zero, whereas the JSON reader below puts 1
    // into some of them. Code that builds a preset by hand does not get the reader's defaults.
    EXPECT_TRUE(sameBytes(created.description, zero));
    EXPECT_TRUE(created.enabled);
    EXPECT_EQ(created.lightScale, 1.0f);
    EXPECT_TRUE(created.interpolationEnabled);

    PresetMaterial read;
    ASSERT_TRUE(read.readJson(json::parse(R"({"description": {}})")));
    EXPECT_FALSE(read.enabled);
    // Starts from zero and sets the fields whose JSON default is not zero. The byte comparison
    // then also proves that all the others read as zero.
    interop::ExtraParams expected{};
    expected.specularColor = {1, 1, 1};
    expected.specularExponent = 1;
    expected.solidAlphaMultiplier = 1;
    expected.shadowAlphaMultiplier = 1;
    EXPECT_TRUE(sameBytes(read.description, expected));
    EXPECT_EQ(read.lightPresetName, "");
    EXPECT_EQ(read.lightScale, 1.0f);
    EXPECT_TRUE(read.interpolationEnabled);

    // Without "description" the entry is refused and nothing else is read.
    PresetMaterial refused;
    EXPECT_FALSE(refused.readJson(json::parse(R"({"enabled": true, "lightScale": 4})")));
    EXPECT_EQ(refused.lightScale, 1.0f);
}

TEST(PresetMaterial, ExtraParamsRoundTripKeepsUnknownMaskBits) {
    interop::ExtraParams params{};
    // Writes 0.1, 0.2, 0.3 and so on over the struct in steps of four bytes, so each float gets
    // its own value without being named, and a field added later is covered too. This relies on
    // the struct being made of four-byte parts.
    for (size_t i = 0; i < sizeof(params) / 4; i++) {
        const float value = 0.1f * float(i + 1);
        std::memcpy(reinterpret_cast<char *>(&params) + 4 * i, &value, 4);
    }
    // A read leaves this field at zero, so any other value would make the byte comparison fail.
    params.reserved = 0; // never stored
    params.lightGroupMaskBits = 0xDEADBEEFu;
    params.enabledAttributes = 0x80001000u; // bit 12 and bit 31 belong to no field

    PresetMaterial material;
    material.description = params;
    material.lightPresetName = "lamps";
    material.lightPrimAlphaAttenuation = 0.1f;
    material.interpolationEnabled = false;
    json written;
    ASSERT_TRUE(material.writeJson(written));
    EXPECT_EQ(written["description"].size(), 19u); // every field but the reserved one, mask or not
    EXPECT_FALSE(written["description"].contains("reserved"));

    PresetMaterial back;
    // Goes through text so that the number formatting and parsing are tested as well, not just the
    // copy into a JSON tree.
    ASSERT_TRUE(back.readJson(throughText(written)));
    EXPECT_TRUE(sameBytes(back.description, params));
    EXPECT_EQ(back.lightPresetName, "lamps");
    EXPECT_EQ(back.lightPrimAlphaAttenuation, 0.1f);
    EXPECT_FALSE(back.interpolationEnabled);

    // The mask is read as a signed number and kept in its low 32 bits.
    EXPECT_EQ(json::parse(R"({"enabledAttributes": -1})").get<interop::ExtraParams>().enabledAttributes, 0xFFFFFFFFu);
    EXPECT_EQ(errorId([] { (void)json::parse(R"({"diffuseColorMix": [1, 2, 3]})").get<interop::ExtraParams>(); }),
              401);
}

TEST(PresetScene, ConstructorAndJsonDefaultsTable) {
    const PresetScene created;
    PresetScene read;
    // Unlike lights and materials, a scene has no key it insists on, so the empty object is
    // accepted.
    ASSERT_TRUE(read.readJson(json::object()));
    EXPECT_TRUE(created.enabled);
    EXPECT_FALSE(read.enabled);
    EXPECT_TRUE(created.estimateAmbientLight);
    EXPECT_TRUE(read.estimateAmbientLight);

    const float3 black = {0, 0, 0};
    struct Vector {
        const char *name;
        // A pointer to member lets one table drive the checks of the constructor, of the JSON
        // defaults and of the round trip, so a new field needs one new row.
        float3 PresetScene::*field;
        float3 constructed;
    } vectors[] = {
        {"ambientBaseColor", &PresetScene::ambientBaseColor, {0.03f, 0.03f, 0.03f}},
        {"ambientNoGIColor", &PresetScene::ambientNoGIColor, {0.03f, 0.03f, 0.03f}},
        {"eyeLightDiffuseColor", &PresetScene::eyeLightDiffuseColor, {0.008f, 0.008f, 0.008f}},
        {"eyeLightSpecularColor", &PresetScene::eyeLightSpecularColor, {0.004f, 0.004f, 0.004f}},
    };
    for (const Vector &row : vectors) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(created.*row.field, row.constructed);
        EXPECT_EQ(read.*row.field, black);
    }
    struct Scalar {
        const char *name;
        float PresetScene::*field;
        float constructed;
        // Kept apart from the constructed value because the two sets of defaults differ:
        // tonemapExposure is 0.35 when constructed and 0 when absent from JSON, while
        // ambientLightIntensity is 0.03 in both.
        float fromJson;
    } scalars[] = {
        {"ambientLightIntensity", &PresetScene::ambientLightIntensity, 0.03f, 0.03f},
        {"giDiffuseStrength", &PresetScene::giDiffuseStrength, 1.5f, 0},
        {"giBackgroundStrength", &PresetScene::giBackgroundStrength, 0.5f, 0},
        {"tonemapExposure", &PresetScene::tonemapExposure, 0.35f, 0},
        {"tonemapWhite", &PresetScene::tonemapWhite, 1.05f, 0},
        {"tonemapBlack", &PresetScene::tonemapBlack, 0, 0},
        {"minLuminance", &PresetScene::minLuminance, 0.3f, 0},
        {"luminanceRange", &PresetScene::luminanceRange, 0, 0},
        {"lumaUpdateTime", &PresetScene::lumaUpdateTime, 1.1f, 0},
    };
    for (const Scalar &row : scalars) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(created.*row.field, row.constructed);
        EXPECT_EQ(read.*row.field, row.fromJson);
    }

    // Each key is read under its own name and written back unchanged.
    PresetScene odd;
    odd.estimateAmbientLight = false;
    // Runs on through both tables so that every component differs: the four vectors take 0.1 to
    // 11.1 and the scalars 12.1 to 20.1. A value stored under a neighbour's key is then noticed.
    float value = 0.1f;
    for (const Vector &row : vectors) {
        odd.*row.field = {value, value + 1, value + 2};
        value += 3;
    }
    for (const Scalar &row : scalars) {
        odd.*row.field = value;
        value += 1;
    }
    json written;
    ASSERT_TRUE(odd.writeJson(written));
    EXPECT_EQ(written.size(), 15u); // "enabled" and fourteen values
    PresetScene back;
    ASSERT_TRUE(back.readJson(throughText(written)));
    EXPECT_FALSE(back.estimateAmbientLight);
    for (const Vector &row : vectors) EXPECT_EQ(back.*row.field, odd.*row.field) << row.name;
    for (const Scalar &row : scalars) {
        EXPECT_EQ(back.*row.field, odd.*row.field) << row.name;
        // Looks at the key itself, since a writer and a reader that both used the same wrong key
        // would still pass the round trip.
        EXPECT_EQ(written[row.name], double(odd.*row.field)) << row.name;
    }
    EXPECT_EQ(errorId([] { PresetScene().readJson(json::parse(R"({"ambientBaseColor": "red"})")); }), 304);
}
