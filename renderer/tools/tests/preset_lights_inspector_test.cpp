// The lights preset editor: light names, New/Duplicate/Delete, picking a
// light by its sphere in the 3D view, renames, and what the selected light
// draws into the 3D debug lines.
#include <gtest/gtest.h>
#include <imgui.h>

#include <cmath>

#include "dbg3d.h"
#include "editor_support.h"
#include "lumir/lumir_preset_lights_inspector.h"
#include "lumir_tools_testing/ui_driver.h"

namespace {

using Dbg3d::float3;
using Dbg3d::float4;
using Dbg3d::PrimitiveKind;
using editor_test::hostWindow;
using Lumir::PresetLights;
using Lumir::uniqueLightName;
using lumir_testing::UiDriver;

// Trailing digits are counted up at least once, even when the wanted name is free: point_00
// becomes point_01. Leading zeros keep the width until the number outgrows it, so point_09 gives
// point_10 and point_99 gives point_100. A name without digits gets _000 first. Taken results are
// stepped over, as with 99, where 100 and 101 are used and 102 is returned.
TEST(UniqueLightName, CountsUpTrailingNumbersOrAddsOne) {
    struct Case {
        const char *wanted;
        std::vector<std::string> taken;
        const char *expected;
    } cases[] = {
        {"point_00", {}, "point_01"},
        {"point_00", {"point_01"}, "point_02"},
        {"point_09", {}, "point_10"},
        {"point_99", {}, "point_100"},
        {"spot9", {}, "spot10"},
        {"a1", {}, "a2"},
        {"a9", {}, "a10"},
        {"9", {}, "10"},
        {"99", {}, "100"},
        {"99", {"100", "101"}, "102"},
        {"a", {}, "a_000"},
        {"lamp", {"lamp_000"}, "lamp_001"},
        {"lamp_000", {"lamp_000"}, "lamp_001"},
        {"", {}, "_000"},
        {"x", {"x_000", "x_001", "x_002"}, "x_003"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.wanted);
        std::map<std::string, PresetLights::Light> lights;
        // Indexing creates a default light under the name; the rule looks at names, so the values
        // do not matter.
        for (const std::string &name : c.taken) lights[name];
        EXPECT_EQ(uniqueLightName(c.wanted, lights), c.expected);
    }
}

// Sets up a view with known numbers and a preset with two lights, and draws the list and the
// editor of one inspector. The view and the drawn primitives belong to Dbg3d's current state,
// which lies outside the fixture, so it is reset before and after each test.
class LightsEditor : public testing::Test {
protected:
    void SetUp() override {
        // The 3D view looks down -z from z = 1000, 600 pixels high.
        Dbg3d::AppData &view = Dbg3d::current().appData();
        view = {};
        view.viewOrigin = {0, 0, 1000};
        view.viewDirection = {0, 0, -1};
        view.viewportWidth = 800;
        view.viewportHeight = 600;
        view.projScaleY = 1;
        aimAt({5000, 5000, 0}); // at nothing

        // The lamp sits on the view's axis and is red with a strength above 1; the other light is
        // 300 units aside and black. Position and colour each tell them apart.
        library.presets["room"].lights["lamp"].description = light({0, 0, 0}, {2, 0, 0});
        library.presets["room"].lights["other"].description = light({300, 0, 0}, {0, 0, 0});
        // Indexing alone creates the preset, with no lights in it.
        library.presets["empty"];
        body = [this] {
            hostWindow("Lights", ImVec2(0, 0), ImVec2(600, 700), [&] { editor.inspectLibrary(library, {}); });
            hostWindow("Light", ImVec2(600, 0), ImVec2(600, 700), [&] { editor.inspectSelection(library); });
        };
        ui.frame(body, 2);
    }
    void TearDown() override { Dbg3d::current().appData() = {}; }

    // Both cosines at 1 describe a point light, and the three lengths 500, 15 and 5 differ so that
    // the range spheres can be told apart.
    static Lumir::interop::PointLight light(float3 position, float3 diffuse) {
        Lumir::interop::PointLight l{};
        l.position = position;
        l.direction = {0, -1, 0};
        l.diffuseColor = diffuse;
        l.attenuationRadius = 500;
        l.pointRadius = 15;
        l.spotFalloffCosine = 1;
        l.spotMaxCosine = 1;
        l.shadowOffset = 5;
        return l;
    }
    // Points the cursor ray from the view at a world point.
    static void aimAt(float3 target) {
        Dbg3d::AppData &view = Dbg3d::current().appData();
        view.cursorRayOrigin = view.viewOrigin;
        // The difference is scaled to length 1, so a nearby and a distant target give the same
        // kind of ray.
        view.cursorRayDirection = hlsl::normalize(target - view.viewOrigin);
    }
    // Clicks the preset's own entry, whose label repeats the row's name. Opening it brings up its
    // lights and their spheres.
    void open(const std::string &preset) { ui.click("##lightPresets/" + preset + "/" + preset, body); }
    std::vector<std::string> lightNames(const std::string &preset) const {
        std::vector<std::string> names;
        for (const auto &[name, l] : library.presets.at(preset).lights) names.push_back(name);
        return names;
    }
    // Leaves out what belongs to a gizmo, so the counts in the tests cover the light's own shapes.
    // The order of drawing is kept, and the tests index into it.
    std::vector<Dbg3d::Primitive> primitivesOf(PrimitiveKind kind) const {
        std::vector<Dbg3d::Primitive> found;
        for (const Dbg3d::Primitive &p : Dbg3d::current().primitives()) {
            if (p.kind == kind && p.gizmo.empty()) found.push_back(p);
        }
        return found;
    }
    size_t gizmoLines() const {
        size_t count = 0;
        // The comparison adds 1 for a match and 0 otherwise.
        for (const Dbg3d::Primitive &p : Dbg3d::current().primitives()) count += p.gizmo == "GizmoPosition";
        return count;
    }

    UiDriver ui{ImVec2(1200, 800)};
    Lumir::PresetLightsLibrary library;
    Lumir::PresetLightsLibraryInspector editor;
    UiDriver::Body body;
};

TEST_F(LightsEditor, NewDuplicateAndDeleteLights) {
    open("empty");
    const std::string prefix = "##lightPresets/empty/";
    // Nothing is selected yet, so there is no light to copy or remove.
    EXPECT_TRUE(ui.item(prefix + "Duplicate##light").disabled);
    EXPECT_TRUE(ui.item(prefix + "Delete##light").disabled);

    ui.click(prefix + "New##light", body);
    // The second New finds point_01 taken and goes on to point_02, which also becomes the
    // selection.
    ui.click(prefix + "New##light", body);
    EXPECT_EQ(lightNames("empty"), (std::vector<std::string>{"point_01", "point_02"}));
    EXPECT_EQ(editor.selectedPresetName, "empty");
    EXPECT_EQ(editor.selectedLightName, "point_02");
    const auto &made = library.presets.at("empty").lights.at("point_02");
    EXPECT_TRUE(made.enabled);
    // The view looks down -z, so behind it means a larger z: 1000 + 150 = 1150.
    EXPECT_EQ(made.description.position, (float3{0, 0, 1150})) << "150 behind the view's origin";
    EXPECT_EQ(made.description.direction, (float3{0, -1, 0}));
    EXPECT_EQ(made.description.pointRadius, 15.0f);
    EXPECT_EQ(made.description.specularColor, (float3{0.5f, 0.5f, 0.5f}));
    EXPECT_EQ(made.description.groupBits, 1u);

    ui.click(prefix + "point_01/point_01", body);
    EXPECT_FALSE(ui.item(prefix + "Delete##light").disabled);
    // Delete works on the selected light, and afterwards both the preset name and the light name
    // of the selection are empty.
    ui.click(prefix + "Delete##light", body);
    EXPECT_EQ(lightNames("empty"), (std::vector<std::string>{"point_02"}));
    EXPECT_EQ(editor.selectedPresetName, "");
    EXPECT_EQ(editor.selectedLightName, "");
    ui.click(prefix + "New##light", body);
    EXPECT_EQ(lightNames("empty"), (std::vector<std::string>{"point_01", "point_02"})) << "the freed name again";

    open("room");
    ui.click("##lightPresets/room/lamp/lamp", body);
    EXPECT_TRUE(ui.item(prefix + "Duplicate##light").disabled) << "the selection is in another preset";
    // New lights start enabled, so the flag is switched off by hand to make a copied value differ
    // from a default one.
    library.presets.at("room").lights.at("lamp").enabled = false;
    ui.click("##lightPresets/room/Duplicate##light", body);
    // Duplicate selects what it made, so this click copies lamp_000 and counts its number up to
    // lamp_001.
    ui.click("##lightPresets/room/Duplicate##light", body);
    EXPECT_EQ(lightNames("room"), (std::vector<std::string>{"lamp", "lamp_000", "lamp_001", "other"}));
    EXPECT_EQ(editor.selectedLightName, "lamp_001");
    const auto &copy = library.presets.at("room").lights.at("lamp_000");
    EXPECT_FALSE(copy.enabled) << "values and the enabled flag are copied";
    EXPECT_EQ(copy.description.diffuseColor, (float3{2, 0, 0}));
}

TEST_F(LightsEditor, ASpherePickSelectsTheLightAndSkipsTheGizmoOnce) {
    open("room");
    const auto spheres = primitivesOf(PrimitiveKind::FilledSphere);
    // An open preset draws one filled sphere for each of its lights, here lamp and then other.
    ASSERT_EQ(spheres.size(), 2u);
    // 1% of the view's height at distance 1000: 6 pixels, 10 world units.
    EXPECT_NEAR(spheres[0].radius, 10.0f, 1e-3f);
    // The colour is divided by its largest part, so strength does not wash it out: (2, 0, 0) / 2 =
    // (1, 0, 0). Black has no part to divide by and needs its own case.
    EXPECT_EQ(spheres[0].color, (float4{1, 0, 0, 0.5f})) << "(2, 0, 0) shows pure red; missed: half alpha";
    EXPECT_EQ(spheres[1].color, (float4{1, 1, 1, 0.5f})) << "black has no hue and shows white";
    EXPECT_TRUE(spheres[0].sorted);

    // The ray crosses the plane z = 0 at a distance of 5 from the lamp's centre, since 4 and 3 are
    // the legs of a 3-4-5 triangle, and the sphere's radius there is 10.
    aimAt({4, 3, 0}); // inside the lamp's sphere
    // Both windows end at y = 700 and the display is 800 high, so 750 is on the screen but below
    // them. Over a window, the click would belong to the widgets.
    ui.moveMouse(ImVec2(1000, 750)); // over no window
    ui.frame(body);
    EXPECT_EQ(primitivesOf(PrimitiveKind::FilledSphere)[0].color.w, 1.0f) << "hovered: full alpha";
    EXPECT_EQ(editor.selectedLightName, "") << "hovering alone picks nothing";
    ui.mouseButton(SDL_BUTTON_LEFT, true);
    ui.frame(body);
    EXPECT_EQ(editor.selectedPresetName, "room");
    EXPECT_EQ(editor.selectedLightName, "lamp");
    EXPECT_TRUE(ui.has("Name")) << "the editor shows at once";
    EXPECT_EQ(gizmoLines(), 0u) << "but without its gizmo in the picking frame";
    // After the release the next frame draws the gizmo again, with three lines, and the flag that
    // held it back is off.
    ui.mouseButton(SDL_BUTTON_LEFT, false);
    ui.frame(body);
    EXPECT_EQ(gizmoLines(), 3u);
    EXPECT_FALSE(editor.skipGizmoFrame);
}

TEST_F(LightsEditor, RenamesRefuseUsedAndEmptyNames) {
    open("room");
    ui.click("##lightPresets/room/lamp/lamp", body);
    // Copied by value, because the entry under the old name is gone after the rename.
    const Lumir::interop::PointLight before = library.presets.at("room").lights.at("lamp").description;

    ui.typeInto("Name", "other", body);
    EXPECT_TRUE(ui.hasText("That name is already being used."));
    // One more frame without typing: the message has to come from the text in the field and not
    // just from the moment of the edit.
    ui.frame(body);
    EXPECT_TRUE(ui.hasText("That name is already being used.")) << "while the field holds it";
    EXPECT_EQ(lightNames("room"), (std::vector<std::string>{"lamp", "other"}));

    ui.typeInto("Name", "", body);
    EXPECT_TRUE(ui.hasText("Please enter a valid name."));
    EXPECT_EQ(lightNames("room"), (std::vector<std::string>{"lamp", "other"}));

    // This field has no OK button; a valid name is applied as it is typed in, and the selection
    // follows it.
    ui.typeInto("Name", "key", body);
    EXPECT_EQ(lightNames("room"), (std::vector<std::string>{"key", "other"}));
    EXPECT_EQ(editor.selectedLightName, "key");
    // Comparing the bytes covers all fields of the light at once, so a field lost in the move is
    // caught without naming it.
    EXPECT_EQ(std::memcmp(&library.presets.at("room").lights.at("key").description, &before, sizeof(before)), 0);
}

TEST_F(LightsEditor, ALongNameIsShownCutButKept) {
    const std::string longName(300, 'n');
    library.presets["room"].lights[longName].description = light({0, 0, 0}, {1, 1, 1});
    editor.selectedPresetName = "room";
    editor.selectedLightName = longName;
    // The field can show just part of the 300 characters. Several frames without an edit must not
    // write that shorter text back as the light's name.
    ui.frame(body, 3);
    EXPECT_EQ(library.presets.at("room").lights.count(longName), 1u);
    EXPECT_EQ(editor.selectedLightName, longName);
}

TEST_F(LightsEditor, SpotGuidesConesAndRangeSpheres) {
    editor.selectedPresetName = "room";
    editor.selectedLightName = "lamp";
    Lumir::interop::PointLight &lamp = library.presets.at("room").lights.at("lamp").description;
    lamp.position = {10, 20, 30};
    // Length 2 on purpose: the guide line uses the direction as it is, while the rings need it at
    // length 1 for their normal.
    lamp.direction = {0, -2, 0};

    // The falloff cosine may not exceed the maximum cosine, so -0.5 and 0 become -0.5 and -0.5. A
    // line appears once the light is a spot, and a cone for each cosine below zero after that
    // limit: 0.5 and 0.25 give none, 0.5 and -0.5 give one, -0.5 and -0.5 give two.
    struct Case {
        const char *what;
        float maxCosine, falloffCosine;
        float falloffAfter;
        size_t lines, cones;
    } cases[] = {
        {"a point light", 1, 1, 1, 0, 0},
        {"a narrow spot", 0.5f, 0.25f, 0.25f, 1, 0},
        {"the maximum pulls the falloff down", -0.5f, 0, -0.5f, 1, 2},
        {"only the falloff opens wide", 0.5f, -0.5f, -0.5f, 1, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The reference points into the library, so the editor reads these values in the next
        // frame and writes the limited falloff back to the same place.
        lamp.spotMaxCosine = c.maxCosine;
        lamp.spotFalloffCosine = c.falloffCosine;
        ui.frame(body);
        EXPECT_EQ(lamp.spotFalloffCosine, c.falloffAfter) << "clamped in the same frame";
        const auto lines = primitivesOf(PrimitiveKind::Line);
        ASSERT_EQ(lines.size(), c.lines);
        if (c.lines == 1) {
            EXPECT_EQ(lines[0].a, (float3{10, 20, 30}));
            // The tip is position plus direction without scaling: 20 - 2 = 18.
            EXPECT_EQ(lines[0].b, (float3{10, 18, 30}));
            EXPECT_EQ(lines[0].size, 5.0f);
            EXPECT_EQ(lines[0].color, (float4{0.6f, 0.75f, 0.9f, 1}));
        }
        const auto circles = primitivesOf(PrimitiveKind::Circle);
        // Each cone is made of 20 rings. With two cones, the second one therefore starts at index
        // 20.
        ASSERT_EQ(circles.size(), 20 * c.cones);
        if (c.cones == 2) {
            // Cosine -0.5: 60 degrees from the axis; ring i sits 0.15 i along
            // the direction.
            EXPECT_EQ(circles[0].color, (float4{1, 0.6f, 0.6f, 1}));
            EXPECT_EQ(circles[20].color, (float4{0.6f, 1, 0.6f, 1}));
            // Ring 3 lies 3 x 0.15 = 0.45 of the way along a direction of length 2, which is 0.9
            // below the light.
            EXPECT_EQ(circles[3].a, (float3{10, 20 - 0.9f, 30}));
            // The radius is the depth times the tangent of 60 degrees: 0.9 x 1.732, about 1.56.
            EXPECT_NEAR(circles[3].radius, 0.45f * 2 * std::sqrt(3.0f), 1e-4f);
            EXPECT_EQ(circles[3].b, (float3{0, -1, 0}));
        }
        // The tip's sphere for spots (the preset is closed: no light spheres).
        EXPECT_EQ(primitivesOf(PrimitiveKind::FilledSphere).size(), c.lines);
        // The spheres come in the order attenuation radius, point radius, shadow offset, with
        // falling alpha so that they can be told apart. They are drawn for point lights and spots
        // alike.
        const auto ranges = primitivesOf(PrimitiveKind::WireSphere);
        ASSERT_EQ(ranges.size(), 3u);
        EXPECT_EQ(ranges[0].radius, 500.0f);
        EXPECT_EQ(ranges[1].radius, 15.0f);
        EXPECT_EQ(ranges[2].radius, 5.0f);
        EXPECT_EQ(ranges[0].color, (float4{1, 0, 0, 1}));
        EXPECT_EQ(ranges[1].color.w, 0.75f);
        EXPECT_EQ(ranges[2].color.w, 0.5f);
        EXPECT_EQ(ranges[0].detail, 64);
        EXPECT_EQ(gizmoLines(), 3u);
    }
}

// A selection is kept as names and not as a pointer, so it can outlive its light. The editor has
// to look it up in each frame and draw nothing when the lookup fails.
TEST_F(LightsEditor, NothingIsDrawnForAVanishedSelection) {
    editor.selectedPresetName = "room";
    editor.selectedLightName = "gone";
    ui.frame(body);
    EXPECT_FALSE(ui.has("Name"));
    EXPECT_TRUE(primitivesOf(PrimitiveKind::WireSphere).empty());
}

} // namespace
