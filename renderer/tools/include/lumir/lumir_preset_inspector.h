// Editors of the preset libraries, drawn inside the developer overlay's frame.
//
// PresetLibraryInspector holds what every preset kind's editor shares: the
// Rename and Delete controls at the end of a preset's row, and below the list
// "New preset", "Load library", "Save library" with the popup that names a new
// preset or renames one. Each kind's editor derives from it and adds its list
// and the editor of the selected preset. The editors change their library in
// place; a file changes only through "Save library".
//
// "Load library" replaces the library with the file's presets only when the
// whole file was read; a missing or malformed file leaves the library as it
// was (the message goes to standard error).
//
// Display-list thread only, inside an inspector frame; nothing locks. The file
// dialogs block that thread while they are open.
#pragma once

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include <imgui.h>

#include "lumir/lumir_file_dialog.h"
#include "lumir/lumir_preset.h"
#include "lumir/lumir_preset_draw_call.h"
#include "lumir/lumir_preset_material.h"
#include "lumir/lumir_ui.h"
#include "orvane/render_interface_types.h"

namespace Lumir {

class TextureCache;

// A combo whose items are "Clear" (empties `name`) and the names of
// `presets`; true when an item was chosen, "Clear" included.
template <typename Map> bool presetNameCombo(const char *label, std::string &name, const Map &presets) {
    bool chosen = false;
    if (ui::BeginCombo(label, name.c_str())) {
        if (ui::Selectable("Clear", false)) {
            name.clear();
            chosen = true;
        }
        for (const auto &entry : presets) {
            const bool current = entry.first == name;
            if (ui::Selectable(entry.first.c_str(), current)) {
                name = entry.first;
                chosen = true;
            }
            if (current) ImGui::SetItemDefaultFocus();
        }
        ui::EndCombo();
    }
    return chosen;
}

template <typename T, typename L> class PresetLibraryInspector {
public:
    using Row = typename std::map<std::string, T>::iterator;
    static constexpr size_t NameCapacity = 256;

    char namePopupId[32] = "New preset name";
    char deletePopupId[32] = "Delete preset";
    std::string selectedPresetName;  // empty for none
    std::string presetToDelete;      // removed at the next inspectBottom
    char nameBuffer[NameCapacity + 1] = {};
    bool renamePending = false;      // the bottom controls open the name popup
    std::string libraryPath;         // the last dialog's answer

    // The end of one list row, for the preset `row` points at; true when its
    // Rename button was pressed or its deletion confirmed.
    bool inspectPresetEnd(L &library, Row row, orvane::RenderWindow window, TextureCache *textureCache) {
        bool result = false;
        ImGui::SameLine(ImGui::GetWindowWidth() - 130.0f);
        if (ui::Button("Rename##preset")) {
            renamePending = true;
            selectedPresetName = row->first;
            setNameBuffer(row->first);
            result = true;
        }
        ImGui::SameLine();
        if (ui::Button("Delete##preset")) ImGui::OpenPopup(deletePopupId);
        if (ui::BeginPopupModal(deletePopupId)) {
            ui::Text("Are you sure you want to delete this preset?");
            if (ui::Button("OK##deletePopup")) {
                ImGui::CloseCurrentPopup();
                presetToDelete = row->first;
                result = true;
            }
            ImGui::SameLine();
            if (ui::Button("Cancel##deletePopup")) ImGui::CloseCurrentPopup();
            ui::EndPopup();
        }
        return result;
    }

    // The controls below the list and the name popup; `newPreset` is what
    // "New preset" inserts. True when the library changed.
    bool inspectBottom(L &library, orvane::RenderWindow window, TextureCache *textureCache, const T &newPreset) {
        bool changed = false;
        if (!presetToDelete.empty()) {
            library.presets.erase(presetToDelete);
            if (selectedPresetName == presetToDelete) selectedPresetName.clear();
            presetToDelete.clear();
            changed = true;
        }

        ImGui::NewLine();
        const bool newPressed = ui::Button("New preset");
        ImGui::SameLine();
        const bool loadPressed = ui::Button("Load library");
        ImGui::SameLine();
        const bool savePressed = ui::Button("Save library");

        if (newPressed) {
            ImGui::OpenPopup(namePopupId);
            selectedPresetName.clear();
            nameBuffer[0] = '\0';
        }
        if (renamePending) {
            ImGui::OpenPopup(namePopupId);
            renamePending = false;
        }
        if (loadPressed) {
            libraryPath = FileDialog::getOpenFilename(jsonFilter()).string();
            if (!libraryPath.empty()) {
                // Read into a scratch library first: a bad file must not
                // cost the presets held now.
                PresetLibrary<T> loaded;
                if (loaded.load(libraryPath)) {
                    library.presets = std::move(loaded.presets);
                    changed = true;
                }
            }
        }
        if (savePressed) {
            libraryPath = FileDialog::getSaveFilename(jsonFilter()).string();
            if (!libraryPath.empty()) {
                library.save(libraryPath);
                changed = true;
            }
        }

        if (ui::BeginPopupModal(namePopupId)) {
            ui::InputText("##newPresetName", nameBuffer, sizeof(nameBuffer));
            const std::string name = nameBuffer;
            const bool isNew = name != selectedPresetName;
            const bool taken = isNew && library.presets.count(name) != 0;
            ImGui::BeginDisabled(name.empty() || taken);
            if (ui::Button("OK")) {
                if (isNew && !selectedPresetName.empty()) {
                    auto node = library.presets.extract(selectedPresetName);
                    if (node) {
                        node.key() = name;
                        library.presets.insert(std::move(node));
                        selectedPresetName = name;
                        changed = true;
                    }
                } else if (selectedPresetName.empty()) {
                    library.presets.emplace(name, newPreset);
                    changed = true;
                }
                ImGui::CloseCurrentPopup();
            }
            ImGui::EndDisabled();
            ImGui::SameLine();
            if (ui::Button("Cancel")) ImGui::CloseCurrentPopup();
            if (name.empty()) {
                ui::Text("Please enter a valid name.");
            } else if (taken) {
                ui::Text("That name is already being used.");
            }
            ui::EndPopup();
        }
        return changed;
    }

protected:
    void setNameBuffer(const std::string &name) {
        const size_t length = std::min(name.size(), NameCapacity);
        std::memcpy(nameBuffer, name.data(), length);
        nameBuffer[length] = '\0';
    }

    static std::vector<FileFilter> jsonFilter() { return {{"JSON", "json"}}; }
};

class PresetDrawCallLibraryInspector : public PresetLibraryInspector<PresetDrawCall, PresetDrawCallLibrary> {
public:
    char windowName[32] = "Draw call library";
    PresetDrawCall newPresetTemplate; // enabled, all-zero key and mask, no material
    bool promptNewPending = false;
    bool scrollToSelected = false;

    // The list of draw-call presets and the shared controls.
    void inspectLibrary(PresetDrawCallLibrary &library, orvane::RenderWindow window, TextureCache *textureCache);
    // The editor of the selected preset: its comparisons, material and the
    // presets with the same key.
    void inspectSelection(PresetDrawCallLibrary &library, const PresetMaterialLibrary &materialLibrary);
    // Prepares a new preset for the key, every comparison on, and brings the
    // editor's window forward; the next inspectLibrary opens the name popup.
    void promptForNew(const DrawCallKey &key);
};

} // namespace Lumir
