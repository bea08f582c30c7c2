// The material and scene preset editors: attribute bits and their values,
// the attached lights preset, what counts as a change, and the scene's
// ambient switch.
#include <gtest/gtest.h>
#include <imgui.h>

#include "editor_support.h"
#include "lumir/lumir_preset_material_inspector.h"
#include "lumir_tools_testing/ui_driver.h"

namespace {

using editor_test::hostWindow;
using Lumir::PresetMaterial;
using lumir_testing::UiDriver;
namespace Attribute = Lumir::MaterialAttribute;

// Draws the material list and the editor of the selected material, and keeps what inspectSelection
// returned in each frame. One click can take several frames, so a test asks afterwards whether any
// of them reported a change.
class MaterialEditor : public testing::Test {
protected:
    void SetUp() override {
        PresetMaterial &metal = library.presets["metal"];
        metal.description.depthDecalBias = 7;
        metal.description.roughnessFactor = 0.25f;
        metal.description.rspLightDiffuseMix = 0.5f;
        // Three known attributes plus bit 12. The light mix and bit 12 have no row in the editor,
        // which lets a test see whether an edit drops bits that it does not show.
        metal.description.enabledAttributes =
            Attribute::DepthDecalBias | Attribute::RoughnessFactor | Attribute::RSPLightDiffuseMix | (1u << 12);
        library.presets["wood"];
        lights.presets["lamps"];
        lights.presets["torches"];
        // Selected directly, so the tests start with the editor filled and without a click in the
        // list.
        editor.selectedPresetName = "metal";
        body = [this] {
            hostWindow("Materials", ImVec2(0, 0), ImVec2(500, 400), [&] { editor.inspectLibrary(library, {}); });
            hostWindow("Material", ImVec2(500, 0), ImVec2(900, 800), [&] {
                const bool changed = editor.inspectSelection(library, lights);
                results.push_back(changed);
            });
        };
        ui.frame(body, 2);
        // Drops the results of the opening frames, so each test starts counting from its own first
        // action.
        results.clear();
    }

    PresetMaterial &metal() { return library.presets.at("metal"); }
    // Whether any frame since the last call reported a change.
    bool reportedChange() {
        bool any = false;
        for (bool r : results) any |= r;
        // Emptying the list makes each call cover just the frames since the one before; without it
        // an old change would be reported again.
        results.clear();
        return any;
    }

    UiDriver ui{ImVec2(1400, 800)};
    Lumir::PresetMaterialLibrary library;
    Lumir::PresetLightsLibrary lights;
    Lumir::PresetMaterialLibraryInspector editor;
    std::vector<bool> results;
    UiDriver::Body body;
};

TEST_F(MaterialEditor, AttributeBitsHideTheirValuesWithoutLosingThem) {
    EXPECT_TRUE(ui.has("metal/Depth decal bias/##value"));
    EXPECT_FALSE(ui.recorded().findText("Depth decal bias")->disabled);
    EXPECT_FALSE(ui.has("metal/Shadow ray bias/##value"));
    EXPECT_TRUE(ui.recorded().findText("Shadow ray bias")->disabled);

    // Switching the bit off hides the value but leaves the 7 stored, so switching it back on below
    // brings the same value up again.
    ui.click("metal/Depth decal bias/##bit", body);
    EXPECT_TRUE(reportedChange());
    EXPECT_EQ(metal().description.enabledAttributes & Attribute::DepthDecalBias, 0u);
    EXPECT_FALSE(ui.has("metal/Depth decal bias/##value"));
    EXPECT_EQ(metal().description.depthDecalBias, 7.0f);

    ui.click("metal/Depth decal bias/##bit", body);
    EXPECT_NE(metal().description.enabledAttributes & Attribute::DepthDecalBias, 0u);
    EXPECT_TRUE(ui.has("metal/Depth decal bias/##value"));
    EXPECT_EQ(metal().description.depthDecalBias, 7.0f);

    ui.click("metal/Self light/##bit", body);
    ui.click("metal/Light group mask bits/##bit", body);
    EXPECT_TRUE(ui.has("metal/Self light/##value"));
    EXPECT_TRUE(ui.has("metal/Light group mask bits/##value"));
    // Bits with no row (the RSP light mix, bit 12) pass through every edit.
    EXPECT_EQ(metal().description.enabledAttributes,
              Attribute::DepthDecalBias | Attribute::RoughnessFactor | Attribute::RSPLightDiffuseMix | (1u << 12) |
                  Attribute::SelfLight | Attribute::LightGroupMaskBits);
    EXPECT_EQ(metal().description.rspLightDiffuseMix, 0.5f);
}

TEST_F(MaterialEditor, OnlyEditsOfTheSelectionCountAsChanges) {
    ui.frame(body, 3);
    EXPECT_FALSE(reportedChange()) << "showing is no change";
    // This box belongs to the list window. Its edit changes wood, but inspectSelection did not
    // make it and therefore must not report it.
    ui.click("##materialPresets/wood/##enabled", body);
    EXPECT_FALSE(library.presets.at("wood").enabled);
    EXPECT_FALSE(reportedChange()) << "the list's boxes are not the selection's values";

    ui.drag("metal/Roughness factor/##value", 60, body);
    EXPECT_GT(metal().description.roughnessFactor, 0.25f);
    EXPECT_TRUE(reportedChange());
    // The results of the drag were emptied by the check above, so this one idle frame is judged
    // alone.
    ui.frame(body);
    EXPECT_FALSE(reportedChange()) << "only in the frames of the edit";

    ui.click("metal/##enabled", body);
    EXPECT_FALSE(metal().interpolationEnabled);
    EXPECT_TRUE(reportedChange());
}

TEST_F(MaterialEditor, TheLightPresetShowsItsRowsAndClearAlwaysCounts) {
    // With no lights preset attached, the rows that scale and tint its light are not shown.
    EXPECT_FALSE(ui.has("metal/##lightScale"));
    ui.click("metal/Light preset", body);
    EXPECT_TRUE(ui.has("metal/Light preset/Clear"));
    EXPECT_TRUE(ui.has("metal/Light preset/lamps"));
    EXPECT_TRUE(ui.has("metal/Light preset/torches"));
    ui.click("metal/Light preset/torches", body);
    EXPECT_EQ(metal().lightPresetName, "torches");
    EXPECT_TRUE(reportedChange());
    for (const char *row : {"##lightScale", "##lightPrimColorTint", "##lightPrimAlphaAttenuation", "##lightEnvColorTint",
                            "##lightEnvAlphaAttenuation"}) {
        EXPECT_TRUE(ui.has(std::string("metal/") + row)) << row;
    }

    ui.click("metal/Light preset", body);
    ui.click("metal/Light preset/Clear", body);
    EXPECT_EQ(metal().lightPresetName, "");
    EXPECT_TRUE(reportedChange());
    EXPECT_FALSE(ui.has("metal/##lightScale"));
    // The name is empty by now, so nothing differs after this Clear. It still has to report a
    // change, which means the result cannot come from comparing the old and new names.
    ui.click("metal/Light preset", body);
    ui.click("metal/Light preset/Clear", body);
    EXPECT_TRUE(reportedChange()) << "even when already empty";

    // Clear does not depend on the library's contents, so a name can still be removed when there
    // is no lights preset left to choose.
    lights.presets.clear();
    ui.click("metal/Light preset", body);
    EXPECT_TRUE(ui.has("metal/Light preset/Clear"));
    EXPECT_FALSE(ui.has("metal/Light preset/lamps"));
}

TEST_F(MaterialEditor, NothingSelectedDrawsNothingAndReportsNothing) {
    // An empty name and a name without a preset take the same way out: no widgets and a false
    // result. The click on wood below then shows that the editor recovers with the next valid
    // selection.
    for (const char *selected : {"", "gone"}) {
        SCOPED_TRACE(selected);
        editor.selectedPresetName = selected;
        ui.frame(body);
        EXPECT_FALSE(ui.has("metal/Light preset"));
        EXPECT_FALSE(reportedChange());
    }
    ui.click("##materialPresets/wood/wood", body);
    EXPECT_EQ(editor.selectedPresetName, "wood");
    EXPECT_TRUE(ui.has("wood/Light preset"));
}

// Estimate Ambient decides which ambient rows are shown: the intensity while it is on, the two
// colours while it is off. The remaining rows stay out of this switch.
TEST(SceneEditor, EstimateAmbientSwapsIntensityForTheColours) {
    UiDriver ui(ImVec2(1400, 800));
    Lumir::PresetSceneLibrary library;
    // Three different parts, so the last check notices a colour that was reset or had its parts
    // swapped.
    library.presets["dusk"].ambientBaseColor = {0.2f, 0.3f, 0.4f};
    Lumir::PresetSceneLibraryInspector editor;
    editor.selectedPresetName = "dusk";
    // Captures the locals by reference, so they have to be declared before it and live as long as
    // frames are run.
    const UiDriver::Body body = [&] {
        hostWindow("Scenes", ImVec2(0, 0), ImVec2(500, 400), [&] { editor.inspectLibrary(library, {}); });
        hostWindow("Scene", ImVec2(500, 0), ImVec2(800, 600), [&] { editor.inspectSelection(library); });
    };
    ui.frame(body, 2);
    EXPECT_TRUE(ui.has("dusk/Ambient Intensity"));
    EXPECT_FALSE(ui.has("dusk/Ambient Base Color"));
    for (const char *label : {"Eye Light Diffuse Color", "Exposure", "White Point", "Eye Adaption Update Time"}) {
        EXPECT_TRUE(ui.has(std::string("dusk/") + label)) << label;
    }

    ui.click("dusk/Estimate Ambient", body);
    EXPECT_FALSE(library.presets.at("dusk").estimateAmbientLight);
    EXPECT_FALSE(ui.has("dusk/Ambient Intensity"));
    EXPECT_TRUE(ui.has("dusk/Ambient Base Color"));
    EXPECT_TRUE(ui.has("dusk/Ambient No GI Color"));
    ui.drag("dusk/Exposure", 50, body);
    EXPECT_GT(library.presets.at("dusk").tonemapExposure, 0.35f);
    // Switching the estimate back on hides the colours again, but the stored base colour must come
    // through both clicks unchanged.
    ui.click("dusk/Estimate Ambient", body);
    EXPECT_EQ(library.presets.at("dusk").ambientBaseColor, (hlsl::float3{0.2f, 0.3f, 0.4f}));
}

} // namespace
