/*
 * Draws the editor for draw call presets: a list of rows with the add controls beneath it, and the
 * fields of the selected preset. Both parts meet in selectedPresetName, which the list sets and
 * the field editor looks up afresh on each run. Edits end in library.clearCache(). A new preset
 * starts in promptForNew, which stores a template and raises a flag; the next inspectLibrary opens
 * the name popup.
 */
#include <imgui.h>

#include "lumir/lumir_preset_inspector.h"

namespace Lumir {

void PresetDrawCallLibraryInspector::inspectLibrary(PresetDrawCallLibrary &library, orvane::RenderWindow window,
                                                    TextureCache *textureCache) {
    bool rowChanged = false;
    ui::BeginChild("##drawCallPresets", ImVec2(ImGui::GetWindowWidth(), ImGui::GetWindowHeight() - 64.0f));
    for (auto row = library.presets.begin(); row != library.presets.end(); ++row) {
        ui::PushID(row->first);
        // The |= evaluates its right side in any case, so the widget is drawn even when rowChanged
        // is already true; || would skip it.
        rowChanged |= ui::Checkbox("##enabled", &row->second.enabled);
        ImGui::SameLine();
        if (ui::Selectable(row->first.c_str(), row->first == selectedPresetName, ImGuiSelectableFlags_AllowItemOverlap)) {
            selectedPresetName = row->first;
        }
        // Set by the duplicate list in inspectSelection. The scroll uses the position of the row
        // just drawn, and the flag drops after one use so that the user can scroll away again.
        if (scrollToSelected && row->first == selectedPresetName) {
            ImGui::SetScrollHereY(0.0f);
            scrollToSelected = false;
        }
        rowChanged |= inspectPresetEnd(library, row, window, textureCache);
        ui::PopID();
    }
    ui::EndChild();

    // ImGui derives a popup's id from the id stack, so the popup is opened here, after the row ids
    // and the child window are closed.
    if (promptNewPending) {
        ImGui::OpenPopup(namePopupId);
        selectedPresetName.clear();
        nameBuffer[0] = '\0';
        promptNewPending = false;
    }

    // The template outlives the frame because the name popup stays open over many of them. Its key
    // is reset once inspectBottom returns true; the one clearCache() then covers the row changes
    // too.
    if (inspectBottom(library, window, textureCache, newPresetTemplate)) {
        newPresetTemplate.key = DrawCallKey{};
        library.clearCache();
    } else if (rowChanged) {
        library.clearCache();
    }
}

void PresetDrawCallLibraryInspector::inspectSelection(PresetDrawCallLibrary &library,
                                                      const PresetMaterialLibrary &materialLibrary) {
    if (selectedPresetName.empty()) return;
    const auto selected = library.presets.find(selectedPresetName);
    if (selected == library.presets.end()) return;
    const std::string presetName = selected->first;
    PresetDrawCall &preset = selected->second;
    bool changed = false;
    ui::PushID(presetName);

    struct Comparison {
        const char *label;
        DrawAttribute attribute;
    };
    static constexpr Comparison comparisons[] = {
        {"Texture hashes", DrawAttribute::Texture},
        {"Combine", DrawAttribute::Combine},
        {"Other mode", DrawAttribute::OtherMode},
        {"Geometry mode", DrawAttribute::GeometryMode},
    };
    for (const Comparison &comparison : comparisons) {
        // The enum value is a bit position, not a mask: a value of 3 gives 1 << 3 = 8. The shift
        // is done in 64 bits, so positions above 31 work too.
        const uint64_t bit = uint64_t(1) << uint32_t(comparison.attribute);
        bool on = (preset.mask.attribute & bit) != 0;
        ui::PushID(comparison.label);
        if (ui::Checkbox("##Checkbox", &on)) {
            preset.mask.attribute = on ? (preset.mask.attribute | bit) : (preset.mask.attribute & ~bit);
            changed = true;
        }
        ImGui::SameLine();
        if (on) {
            ui::Text(comparison.label);
        } else {
            ui::TextDisabled(comparison.label);
        }
        ui::PopID();
        // Switching a comparison off hides its fields but leaves their values in the key, so
        // switching it on again brings them back.
        if (!on) continue;

        DrawCallKey &key = preset.key;
        switch (comparison.attribute) {
        case DrawAttribute::Texture:
            ImGui::Indent();
            for (int slot = 0; slot < 2; slot++) {
                ui::PushID(slot);
                changed |= ui::DragU64("Hash", &key.tmemHashes[slot], 1.0f);
                ui::PopID();
            }
            ImGui::Unindent();
            break;
        case DrawAttribute::Combine:
            ImGui::SameLine();
            changed |= ui::DragU32("##colorCombinerL", &key.combineL, 1.0f);
            ImGui::SameLine();
            changed |= ui::DragU32("##colorCombinerH", &key.combineH, 1.0f);
            break;
        case DrawAttribute::OtherMode:
            ImGui::SameLine();
            changed |= ui::DragU32("##otherModeL", &key.otherModeL, 1.0f);
            ImGui::SameLine();
            changed |= ui::DragU32("##otherModeH", &key.otherModeH, 1.0f);
            break;
        case DrawAttribute::GeometryMode:
            ImGui::SameLine();
            changed |= ui::DragU32("##geometryMode", &key.geometryMode, 1.0f);
            break;
        default:
            break;
        }
    }

    // Clearing counts as a change: the material cache would otherwise go on
    // applying the material to the preset's calls.
    changed |= presetNameCombo("Material preset", preset.materialPresetName, materialLibrary.presets);

    bool listed = false;
    // Read after the editors above, so the list follows an edit in the same frame. Only keys are
    // compared: presets with equal keys but different masks are still listed.
    const DrawCallKey key = preset.key;
    for (const auto &[name, other] : library.presets) {
        if (name == presetName || !(other.key == key)) continue;
        if (!listed) {
            ImGui::NewLine();
            ui::Text("Duplicate calls:");
            ImGui::Indent();
            listed = true;
        }
        if (ui::Selectable(name.c_str(), false)) {
            selectedPresetName = name;
            scrollToSelected = true;
            break;
        }
    }
    if (listed) ImGui::Unindent();

    ui::PopID();
    if (changed) library.clearCache();
}

void PresetDrawCallLibraryInspector::promptForNew(const DrawCallKey &key) {
    DrawCallKey &target = newPresetTemplate.key;
    std::copy(std::begin(key.tmemHashes), std::end(key.tmemHashes), std::begin(target.tmemHashes));
    target.combineL = key.combineL;
    target.combineH = key.combineH;
    target.otherModeL = key.otherModeL;
    target.otherModeH = key.otherModeH;
    target.geometryMode = key.geometryMode;
    newPresetTemplate.mask.defaultAll();
    promptNewPending = true;
    // ImGui's window calls need a current context. Without one only the flag is set, and the popup
    // waits for the next inspectLibrary.
    if (ImGui::GetCurrentContext() != nullptr) {
        ImGui::SetWindowCollapsed(windowName, false);
        ImGui::SetWindowFocus(windowName);
    }
}

} // namespace Lumir
