/*
 * Edits light presets both as a list in the window and as shapes in the 3D view. inspectLibrary
 * draws the presets and, under an open header, a pickable sphere per light; a click on a row or a
 * sphere stores the preset and light names. inspectSelection looks those two names up again on
 * each run, edits that light in place and draws its gizmo, cones and range spheres. Colour and
 * sorting are stacks in the shared Dbg3d context, so each push needs its pop.
 */
#include "lumir/lumir_preset_lights_inspector.h"

#include <imgui.h>

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "dbg3d.h"

namespace Lumir {

namespace {

// The hue at full strength; a black colour (no hue) shows as white.
float3 normalizedColor(const float3 &color) {
    const float length = hlsl::length(color);
    // Below this length the division would give huge or undefined values. Otherwise {3, 4, 0} has
    // length 5 and becomes {0.6, 0.8, 0}.
    if (length < 1e-6f) return {1, 1, 1};
    return color / length;
}

// One step of a decimal count at the end of `name`, carrying leftwards; a
// carry that runs past the digits puts a "1" in front of them.
void incrementTrailingNumber(std::string &name) {
    // After the loop, i stands just behind the last character that is not a 9. For lamp_199 both
    // nines become 0 and the 1 before them turns into 2, giving lamp_200.
    size_t i = name.size();
    while (i > 0 && name[i - 1] == '9') {
        name[i - 1] = '0';
        i--;
    }
    if (i > 0 && name[i - 1] >= '0' && name[i - 1] <= '8') {
        name[i - 1]++;
    } else {
        // No digit is left to raise: point_99 has become point_00 with i just behind the
        // underscore, so the result is point_100.
        name.insert(i, "1");
    }
}

// The light starts 150 units from the view origin, against viewDirection. Both spot cosines are 1,
// for which inspectSelection draws neither the direction line nor the cones.
interop::PointLight newLight(const Dbg3d::AppData &view) {
    interop::PointLight light{};
    light.position = view.viewOrigin - view.viewDirection * 150.0f;
    light.direction = {0, -1, 0};
    light.diffuseColor = {1, 1, 1};
    light.attenuationRadius = 500;
    light.pointRadius = 15;
    light.spotFalloffCosine = 1;
    light.spotMaxCosine = 1;
    light.specularColor = {0.5f, 0.5f, 0.5f};
    light.shadowOffset = 5;
    light.attenuationExponent = 1;
    light.flickerIntensity = 0;
    light.groupBits = 1;
    return light;
}

// Shows a cone as 20 circles along the light's direction, from its position out to 0.15 * 19 =
// 2.85 direction lengths. The cosine must be negative: -0.5 gives acos(0.5) = 60 degrees and a
// spread of about 1.73, whereas 0.5 would give negative radii.
void drawCone(Dbg3d::Context &dbg, const interop::PointLight &light, float cosine, const float4 &color) {
    const float axisLength = hlsl::length(light.direction);
    // A zero direction cannot be normalized, so a fixed normal is used; the circles then all have
    // radius 0.
    const float3 normal = axisLength > 0.0f ? light.direction / axisLength : float3{0, -1, 0};
    const float spread = std::tan(std::acos(-cosine));
    dbg.pushColor(color);
    for (int i = 0; i < 20; i++) {
        const float step = 0.15f * float(i);
        dbg.drawCircle(light.position + light.direction * step, normal, step * axisLength * spread);
    }
    dbg.popColor();
}

} // namespace

// A name ending in a digit counts on from there and is never returned as it is: lamp_07 gives
// lamp_08, or lamp_09 if that is taken. Other names get a suffix, so lamp is first tried as
// lamp_000.
std::string uniqueLightName(const std::string &wanted, const std::map<std::string, PresetLights::Light> &lights) {
    if (!wanted.empty() && wanted.back() >= '0' && wanted.back() <= '9') {
        std::string name = wanted;
        do {
            incrementTrailingNumber(name);
        } while (lights.count(name) != 0);
        return name;
    }
    for (unsigned n = 0;; n++) {
        char number[16];
        std::snprintf(number, sizeof(number), "%03u", n);
        std::string name = wanted + "_" + number;
        if (lights.count(name) == 0) return name;
    }
}

void PresetLightsLibraryInspector::inspectLibrary(PresetLightsLibrary &library, orvane::RenderWindow window) {
    Dbg3d::Context &dbg = Dbg3d::current();
    const Dbg3d::AppData &view = dbg.appData();
    dbg.pushSorting(true);
    ui::BeginChild("##lightPresets", ImVec2(0.0f, -64.0f));
    for (auto row = library.presets.begin(); row != library.presets.end(); ++row) {
        const std::string &presetName = row->first;
        PresetLights &preset = row->second;
        ui::PushID(presetName);
        ui::Checkbox("##enabled", &preset.enabled);
        ImGui::SameLine();
        const bool open = ui::CollapsingHeader(presetName.c_str(), ImGuiTreeNodeFlags_AllowItemOverlap);
        inspectPresetEnd(library, row, window, nullptr);
        if (open) {
            ImGui::Indent();
            for (auto &[lightName, light] : preset.lights) {
                const interop::PointLight &description = light.description;
                // The sphere keeps a constant size on screen, 1% of the viewport height: 10.8
                // pixels at a height of 1080. The same radius serves for picking.
                const float radius = dbg.pixelsToWorldSize(description.position, 0.01f * view.viewportHeight);
                const bool hit = radius > 0.0f && Dbg3d::intersectRaySphere(view.cursorRayOrigin, view.cursorRayDirection,
                                                                             description.position, radius);
                if (hit) {
                    dbg.setAlpha(1.0f);
                    // With several spheres under the cursor each one assigns the selection, so the
                    // last one drawn wins. skipGizmoFrame makes the next inspectSelection leave
                    // the gizmo out, so the click that picked the light does not also act on it.
                    if (ImGui::IsMouseClicked(ImGuiMouseButton_Left)) {
                        selectedPresetName = presetName;
                        selectedLightName = lightName;
                        skipGizmoFrame = true;
                    }
                } else {
                    dbg.setAlpha(0.5f);
                }
                const float3 color = normalizedColor(description.diffuseColor);
                dbg.pushColor({color.x, color.y, color.z, 1.0f});
                dbg.drawSphereFilled(description.position, radius);
                dbg.popColor();
                dbg.setAlpha(1.0f);

                ui::PushID(lightName);
                ui::Checkbox("##enabled", &light.enabled);
                ImGui::SameLine();
                const bool selected = selectedPresetName == presetName && selectedLightName == lightName;
                if (ui::Selectable(lightName.c_str(), selected, ImGuiSelectableFlags_AllowDoubleClick)) {
                    selectedPresetName = presetName;
                    selectedLightName = lightName;
                }
                ui::PopID();
            }

            // The buttons come after the loop over preset.lights, so adding or erasing a light
            // cannot disturb its iterator. The first light of an empty preset is point_01, as the
            // count moves on before the first test.
            if (ui::Button("New##light")) {
                const std::string name = uniqueLightName("point_00", preset.lights);
                preset.lights[name] = PresetLights::Light{newLight(view), true};
                selectedPresetName = presetName;
                selectedLightName = name;
            }
            // Evaluated after New, which changes the selection, so a light added in this frame
            // already counts.
            const bool hasSelection = selectedPresetName == presetName && preset.lights.count(selectedLightName) != 0;
            ImGui::SameLine();
            ImGui::BeginDisabled(!hasSelection);
            if (ui::Button("Duplicate##light") && hasSelection) {
                const PresetLights::Light copy = preset.lights.at(selectedLightName);
                const std::string name = uniqueLightName(selectedLightName, preset.lights);
                preset.lights[name] = copy;
                selectedLightName = name;
            }
            ImGui::SameLine();
            if (ui::Button("Delete##light") && hasSelection) {
                preset.lights.erase(selectedLightName);
                selectedPresetName.clear();
                selectedLightName.clear();
            }
            ImGui::EndDisabled();
            ImGui::Unindent();
        }
        ui::PopID();
    }
    ui::EndChild();
    dbg.popSorting();
    inspectBottom(library, window, nullptr, PresetLights{});
}

void PresetLightsLibraryInspector::inspectSelection(PresetLightsLibrary &library) {
    if (selectedPresetName.empty() || selectedLightName.empty()) return;
    const auto preset = library.presets.find(selectedPresetName);
    if (preset == library.presets.end()) return;
    auto &lights = preset->second.lights;
    auto light = lights.find(selectedLightName);
    if (light == lights.end()) return;

    // Only an edit renames: a name longer than the field (possible from a
    // file) is shown cut but kept.
    char nameBuffer[256];
    const size_t length = std::min(selectedLightName.size(), sizeof(nameBuffer) - 1);
    std::memcpy(nameBuffer, selectedLightName.data(), length);
    nameBuffer[length] = '\0';
    // This field sits outside the id scope below, which contains the light's name: each accepted
    // keystroke renames the light, and an id that changed with it would end the typing.
    if (ui::InputText("Name", nameBuffer, sizeof(nameBuffer))) {
        const std::string text = nameBuffer;
        if (text != selectedLightName) {
            if (lights.count(text) != 0) {
                ui::Text("That name is already being used.");
            } else if (text.empty()) {
                ui::Text("Please enter a valid name.");
            } else {
                // Moving the map node gives it a new key without copying the light. The old
                // iterator is invalid after extract(), so it is taken again from insert(), which
                // succeeds because the name was found free above.
                auto node = lights.extract(light);
                node.key() = text;
                light = lights.insert(std::move(node)).position;
                selectedLightName = text;
            }
        }
    }

    ui::PushID(selectedPresetName + "_" + selectedLightName);
    interop::PointLight &d = light->second.description;
    ui::DragFloat3("Position", &d.position.x, 1.0f, 0.0f, 0.0f);
    ui::DragFloat3("Direction", &d.direction.x, 1.0f, 0.0f, 0.0f);
    ui::DragFloat3("Diffuse color", &d.diffuseColor.x, 0.01f, 0.0f, 0.0f);
    ui::DragFloat("Attenuation radius", &d.attenuationRadius, 1.0f, 0.0f, FLT_MAX);
    ui::DragFloat("Point radius", &d.pointRadius, 1.0f, 0.0f, FLT_MAX);
    ui::DragFloat("Spot maximum cosine", &d.spotMaxCosine, 0.005f, -1.0f, 1.0f);
    ui::DragFloat("Spot falloff cosine", &d.spotFalloffCosine, 0.005f, -1.0f, d.spotMaxCosine);
    ui::DragFloat3("Specular color", &d.specularColor.x, 0.01f, 0.0f, 0.0f);
    ui::DragFloat("Shadow offset", &d.shadowOffset, 1.0f, 0.0f, FLT_MAX);
    ui::DragFloat("Attenuation exponent", &d.attenuationExponent, 0.01f, 0.0f, 256.0f);
    ui::DragFloat("Flicker intensity", &d.flickerIntensity, 0.01f, 0.0f, 1.0f);
    ui::InputU32("Group bits", &d.groupBits, 1, 100);
    // The drag limit acts only while the falloff itself is dragged. Lowering the maximum from 1 to
    // 0.5 with the falloff at 0.8 needs this line to bring the falloff down to 0.5.
    d.spotFalloffCosine = std::min(d.spotFalloffCosine, d.spotMaxCosine);

    Dbg3d::Context &dbg = Dbg3d::current();
    if (skipGizmoFrame) {
        skipGizmoFrame = false;
    } else {
        dbg.setAlpha(1.0f);
        dbg.gizmoTranslation("GizmoPosition", d.position);
        if (d.spotFalloffCosine < 1.0f || d.spotMaxCosine < 1.0f) {
            const float3 tip = d.position + d.direction;
            dbg.drawLine(d.position, tip, 5.0f, {0.6f, 0.75f, 0.9f, 1.0f});
            dbg.pushColor({0.9f, 0.75f, 0.6f, 1.0f});
            dbg.drawSphereFilled(tip, dbg.pixelsToWorldSize(tip, 0.01f * dbg.appData().viewportHeight));
            dbg.popColor();
        }
        // drawCone needs a negative cosine, so a limit from 0 upwards gets no cone.
        if (d.spotMaxCosine < 0.0f) drawCone(dbg, d, d.spotMaxCosine, {1.0f, 0.6f, 0.6f, 1.0f});
        if (d.spotFalloffCosine < 0.0f) drawCone(dbg, d, d.spotFalloffCosine, {0.6f, 1.0f, 0.6f, 1.0f});
    }

    const float3 color = normalizedColor(d.diffuseColor);
    const struct {
        float radius;
        float alpha;
    } ranges[] = {{d.attenuationRadius, 1.0f}, {d.pointRadius, 0.75f}, {d.shadowOffset, 0.5f}};
    for (const auto &range : ranges) {
        dbg.pushColor({color.x, color.y, color.z, range.alpha});
        dbg.drawSphere(d.position, range.radius, 64);
        dbg.popColor();
    }
    ui::PopID();
}

} // namespace Lumir
