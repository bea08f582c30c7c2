/*
 * Builds the editors for material and scene presets. Each inspectLibrary draws the shared list and
 * the controls below it, and the list stores a name in selectedPresetName; inspectSelection then
 * finds that name in the library and edits the preset in place. The material's attributes and
 * light factors come from two constant tables, whose rows are turned into a label, a widget and a
 * write to the right field. Material edits are reported through the return value, while scene
 * edits go into the preset without a report.
 */
#include "lumir/lumir_preset_material_inspector.h"

#include <imgui.h>

#include <cfloat>
#include <cstddef>

namespace Lumir {

namespace {

// The list both editors share: a row per preset with its enabled box, its
// selectable name and the Rename and Delete controls.
template <typename Inspector, typename Library>
void inspectPresetList(Inspector &inspector, Library &library, const char *childId, orvane::RenderWindow window) {
    // A negative height means the space that is left less 64 pixels, which keeps room for
    // inspectBottom below the list.
    ui::BeginChild(childId, ImVec2(0.0f, -64.0f));
    for (auto row = library.presets.begin(); row != library.presets.end(); ++row) {
        ui::PushID(row->first);
        ui::Checkbox("##enabled", &row->second.enabled);
        ImGui::SameLine();
        if (ui::Selectable(row->first.c_str(), row->first == inspector.selectedPresetName,
                           ImGuiSelectableFlags_AllowItemOverlap)) {
            inspector.selectedPresetName = row->first;
        }
        inspector.inspectPresetEnd(library, row, window, nullptr);
        ui::PopID();
    }
    ui::EndChild();
}

// Says what lies at a row's offset: one, three or four floats for the Drag kinds, one uint32_t for
// Bits. inspectSelection casts on the strength of this alone, so a wrong kind would misread the
// field or touch its neighbours.
enum class Widget { Drag, Drag3, Drag4, Bits };

// Ties one flag of enabledAttributes to the field it governs and the widget that edits it. The
// label also serves as the row's ImGui id, so it must be unique in the table.
struct AttributeRow {
    const char *label;
    // A ready mask, not a bit position; it is combined with enabledAttributes without a shift.
    uint32_t bit;
    Widget widget;
    // Bits ignores these three, so its row holds zeros.
    float speed, min, max;
    size_t offset; // of the field in interop::ExtraParams
};

#define LUMIR_FIELD(name) offsetof(interop::ExtraParams, name)

// Rows appear in this order. Another attribute can be shown by adding a row, provided its field
// fits one of the Widget kinds.
const AttributeRow attributeRows[] = {
    {"Ignore normal factor", MaterialAttribute::IgnoreNormalFactor, Widget::Drag, 1, 0, 1, LUMIR_FIELD(ignoreNormalFactor)},
    {"UV detail scale", MaterialAttribute::UVDetailScale, Widget::Drag, 0.01f, -50, 50, LUMIR_FIELD(uvDetailScale)},
    {"Reflection factor", MaterialAttribute::ReflectionFactor, Widget::Drag, 0.01f, 0, 1, LUMIR_FIELD(reflectionFactor)},
    {"Reflection fresnel factor", MaterialAttribute::ReflectionFresnelFactor, Widget::Drag, 0.01f, 0, 1,
     LUMIR_FIELD(reflectionFresnelFactor)},
    {"Roughness factor", MaterialAttribute::RoughnessFactor, Widget::Drag, 0.001f, 0, 1, LUMIR_FIELD(roughnessFactor)},
    {"Refraction factor", MaterialAttribute::RefractionFactor, Widget::Drag, 0.01f, 0, 2, LUMIR_FIELD(refractionFactor)},
    {"Shadow catcher factor", MaterialAttribute::ShadowCatcherFactor, Widget::Drag, 0.01f, 0, 1,
     LUMIR_FIELD(shadowCatcherFactor)},
    {"Specular color", MaterialAttribute::SpecularColor, Widget::Drag3, 0.01f, 0, 100, LUMIR_FIELD(specularColor)},
    {"Specular exponent", MaterialAttribute::SpecularExponent, Widget::Drag, 0.1f, 0, 1000, LUMIR_FIELD(specularExponent)},
    {"Solid alpha multiplier", MaterialAttribute::SolidAlphaMultiplier, Widget::Drag, 0.01f, 0, 10,
     LUMIR_FIELD(solidAlphaMultiplier)},
    {"Shadow alpha multiplier", MaterialAttribute::ShadowAlphaMultiplier, Widget::Drag, 0.01f, 0, 10,
     LUMIR_FIELD(shadowAlphaMultiplier)},
    {"Depth order bias", MaterialAttribute::DepthOrderBias, Widget::Drag, 0.01f, -10000, 10000, LUMIR_FIELD(depthOrderBias)},
    {"Depth decal bias", MaterialAttribute::DepthDecalBias, Widget::Drag, 0.01f, 0, 1000, LUMIR_FIELD(depthDecalBias)},
    {"Shadow ray bias", MaterialAttribute::ShadowRayBias, Widget::Drag, 1, 0, 1000, LUMIR_FIELD(shadowRayBias)},
    {"Self light", MaterialAttribute::SelfLight, Widget::Drag3, 0.01f, 0, 10, LUMIR_FIELD(selfLight)},
    {"Diffuse color mix", MaterialAttribute::DiffuseColorMix, Widget::Drag4, 0.01f, 0, 1, LUMIR_FIELD(diffuseColorMix)},
    {"Light group mask bits", MaterialAttribute::LightGroupMaskBits, Widget::Bits, 0, 0, 0,
     LUMIR_FIELD(lightGroupMaskBits)},
};

#undef LUMIR_FIELD

// One light factor of the material. The member pointer lets the compiler check that the field is a
// float, which the byte offsets above cannot do. There is no min because inspectSelection passes 0
// for each row.
struct LightRow {
    const char *label;
    // The widget's ImGui id. These rows are drawn without a PushID of their own, so each needs a
    // different one.
    const char *drag;
    float PresetMaterial::*field;
    float speed, max;
};

const LightRow lightRows[] = {
    {"Light scale", "##lightScale", &PresetMaterial::lightScale, 0.5f, FLT_MAX},
    {"Light prim color tint", "##lightPrimColorTint", &PresetMaterial::lightPrimColorTint, 0.01f, 1},
    {"Light prim alpha attenuation", "##lightPrimAlphaAttenuation", &PresetMaterial::lightPrimAlphaAttenuation, 0.01f, 1},
    {"Light env color tint", "##lightEnvColorTint", &PresetMaterial::lightEnvColorTint, 0.01f, 1},
    {"Light env alpha attenuation", "##lightEnvAlphaAttenuation", &PresetMaterial::lightEnvAlphaAttenuation, 0.01f, 1},
};

} // namespace

void PresetMaterialLibraryInspector::inspectLibrary(PresetMaterialLibrary &library, orvane::RenderWindow window) {
    inspectPresetList(*this, library, "##materialPresets", window);
    inspectBottom(library, window, nullptr, PresetMaterial{});
}

// Returns true if a widget changed the preset in this call, and false when nothing is selected or
// the name is no longer in the library. No cache is cleared here; acting on the result is left to
// the caller.
bool PresetMaterialLibraryInspector::inspectSelection(PresetMaterialLibrary &library,
                                                      const PresetLightsLibrary &lightsLibrary) {
    const auto selected = library.presets.find(selectedPresetName);
    if (selectedPresetName.empty() || selected == library.presets.end()) return false;
    PresetMaterial &preset = selected->second;
    interop::ExtraParams &params = preset.description;
    bool changed = false;
    ui::PushID(selectedPresetName);

    for (const AttributeRow &row : attributeRows) {
        ui::PushID(row.label);
        bool on = (params.enabledAttributes & row.bit) != 0;
        if (ui::Checkbox("##bit", &on)) {
            // With flags 0101 and bit 0100, unticking gives 0001 and ticking again 0101. The
            // field's own value is untouched, so it returns with the flag.
            params.enabledAttributes = on ? (params.enabledAttributes | row.bit) : (params.enabledAttributes & ~row.bit);
            changed = true;
        }
        ImGui::SameLine();
        if (on) {
            ui::Text(row.label);
        } else {
            ui::TextDisabled(row.label);
        }
        if (on) {
            ImGui::SameLine();
            // The offset counts bytes, so it has to be added to a byte pointer; added to the
            // struct pointer it would step in whole structs.
            void *field = reinterpret_cast<uint8_t *>(&params) + row.offset;
            switch (row.widget) {
            case Widget::Drag:
                changed |= ui::DragFloat("##value", static_cast<float *>(field), row.speed, row.min, row.max);
                break;
            case Widget::Drag3:
                changed |= ui::DragFloat3("##value", static_cast<float *>(field), row.speed, row.min, row.max);
                break;
            case Widget::Drag4:
                changed |= ui::DragFloat4("##value", static_cast<float *>(field), row.speed, row.min, row.max);
                break;
            case Widget::Bits:
                changed |= ui::InputU32("##value", static_cast<uint32_t *>(field), 1, 100);
                break;
            }
        }
        ui::PopID();
    }

    ImGui::NewLine();
    changed |= presetNameCombo("Light preset", preset.lightPresetName, lightsLibrary.presets);

    // Tested after the combo, so the light factors appear or vanish with the choice. Their values
    // stay in the preset while hidden.
    if (!preset.lightPresetName.empty()) {
        for (const LightRow &row : lightRows) {
            ui::Text(row.label);
            ImGui::SameLine();
            // The .* operator binds more loosely than the dot, so this reads preset.*(row.field).
            changed |= ui::DragFloat(row.drag, &(preset.*row.field), row.speed, 0.0f, row.max);
        }
    }

    ui::Text("Interpolation");
    ImGui::SameLine();
    changed |= ui::Checkbox("##enabled", &preset.interpolationEnabled);

    ui::PopID();
    return changed;
}

void PresetSceneLibraryInspector::inspectLibrary(PresetSceneLibrary &library, orvane::RenderWindow window) {
    inspectPresetList(*this, library, "##scenePresets", window);
    inspectBottom(library, window, nullptr, PresetScene{});
}

void PresetSceneLibraryInspector::inspectSelection(PresetSceneLibrary &library) {
    const auto selected = library.presets.find(selectedPresetName);
    if (selectedPresetName.empty() || selected == library.presets.end()) return;
    PresetScene &scene = selected->second;
    ui::PushID(selectedPresetName);
    ui::Checkbox("Estimate Ambient", &scene.estimateAmbientLight);
    // Ticked shows one intensity, unticked two colours. The values of the hidden side are kept, so
    // switching back restores them.
    if (scene.estimateAmbientLight) {
        ui::DragFloat("Ambient Intensity", &scene.ambientLightIntensity, 0.01f, 0.0f, FLT_MAX);
    } else {
        ui::DragFloat3("Ambient Base Color", &scene.ambientBaseColor.x, 0.01f, 0.0f, 100.0f);
        ui::DragFloat3("Ambient No GI Color", &scene.ambientNoGIColor.x, 0.01f, 0.0f, 100.0f);
    }
    ui::DragFloat3("Eye Light Diffuse Color", &scene.eyeLightDiffuseColor.x, 0.01f, 0.0f, 100.0f);
    ui::DragFloat3("Eye Light Specular Color", &scene.eyeLightSpecularColor.x, 0.01f, 0.0f, 100.0f);
    ui::DragFloat("GI Diffuse Strength", &scene.giDiffuseStrength, 0.01f, 0.0f, 100.0f);
    ui::DragFloat("GI Background Strength", &scene.giBackgroundStrength, 0.01f, 0.0f, 100.0f);
    ui::DragFloat("Exposure", &scene.tonemapExposure, 0.01f, 0.0f, 20.0f);
    ui::DragFloat("White Point", &scene.tonemapWhite, 0.01f, 0.0f, 10.0f);
    ui::DragFloat("Black Level", &scene.tonemapBlack, 0.01f, 0.0f, 10.0f);
    // Minimum and range accept negative values, from -20 to 20, unlike the other scene values,
    // whose lower limit is 0.
    ui::DragFloat("Eye Adaption Minimum", &scene.minLuminance, 0.01f, -20.0f, 20.0f);
    ui::DragFloat("Eye Adaption Range", &scene.luminanceRange, 0.01f, -20.0f, 20.0f);
    ui::DragFloat("Eye Adaption Update Time", &scene.lumaUpdateTime, 0.01f, 0.0f, 4.0f);
    ui::PopID();
}

} // namespace Lumir
