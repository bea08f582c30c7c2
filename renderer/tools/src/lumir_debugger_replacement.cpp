// The debugger's texture-replacement controls: a texture's hash, "Replace"
// with a file of the loaded pack, and the pack entry's shift and operation.
#include <imgui.h>

#include <system_error>

#include "lumir/lumir_debugger_text.h"
#include "lumir/lumir_debugger_views.h"
#include "lumir/lumir_file_dialog.h"
#include "lumir/lumir_ui.h"

namespace Lumir {

namespace {

// These names serve as popup identifiers: OpenPopup and the matching messagePopup call must use
// the same string, or the message never appears.
constexpr const char *ReplaceError = "Replace error";
constexpr const char *ReplaceOutdated = "Replace outdated";
constexpr const char *ReplaceDirectoryOnly = "Replace directory only";
constexpr const char *EditOnlyDirectory =
    "Properties can only be edited when loading a texture pack as a single directory.";
// Databases up to this hash version cannot take manual replacements.
constexpr uint32_t OutdatedHashVersion = 4;

// The checks run from the pack to the file, so the file dialog opens only when the pack can take a
// replacement. Each refusal opens a popup that drawTextureReplacementControls draws later in the
// same frame, while a cancelled dialog ends silently.
void replace(DebuggerTexturePacks *packs, uint64_t hash, ReplacementShift shift) {
    if (packs == nullptr || !packs->replacementsEditable()) {
        ImGui::OpenPopup(ReplaceDirectoryOnly);
        return;
    }
    // The bound is inclusive: version 4 is refused and version 5 goes on to the file dialog.
    if (packs->databaseHashVersion() <= OutdatedHashVersion) {
        ImGui::OpenPopup(ReplaceOutdated);
        return;
    }
    const std::filesystem::path chosen = FileDialog::getOpenFilename({{"Image Files", "dds,png"}});
    if (chosen.empty()) return;
    const std::string relative = replacementPathInPack(packs->packDirectory(), chosen);
    if (relative.empty()) {
        ImGui::OpenPopup(ReplaceError);
        return;
    }
    packs->addReplacement(hash, relative, shift);
}

// Called every frame for each message; it does nothing until the popup of that name has been
// opened. EndPopup is reached only when BeginPopupModal returned true.
void messagePopup(const char *name, const char *message, const char *close) {
    if (!ui::BeginPopupModal(name)) return;
    ui::Text(message);
    if (ui::Button(close)) ImGui::CloseCurrentPopup();
    ui::EndPopup();
}

// A combo over the names of an enumeration; true with `value` changed.
template <typename E, size_t N> bool enumCombo(const char *label, E &value, const char *const (&names)[N]) {
    const uint32_t current = uint32_t(value);
    bool changed = false;
    // A value beyond the table shows an empty preview instead of reading past the names.
    if (ui::BeginCombo(label, current < N ? names[current] : "")) {
        for (uint32_t i = 0; i < N; i++) {
            // Picking the entry that is already current is not reported as a change, so the
            // caller's setter does not run for it.
            if (ui::Selectable(names[i], i == current) && i != current) {
                value = E(i);
                changed = true;
            }
        }
        ui::EndCombo();
    }
    return changed;
}

void drawEntry(DebuggerTexturePacks &packs, uint64_t hash) {
    const std::optional<DebuggerTexturePacks::Replacement> entry = packs.findReplacement(hash);
    if (!entry || entry->relativePath.empty()) return;
    // enumCombo casts the enumeration value to an index and back, so these tables must follow the
    // numeric order of their enumerations, starting at 0.
    static const char *const shifts[] = {"None", "Half", "Auto"};
    static const char *const operations[] = {"Preload", "Stream", "Stall", "Auto"};
    const bool editable = packs.replacementsEditable();
    ImGui::BeginDisabled(!editable);
    ui::Text(("Replacement: " + entry->relativePath).c_str());
    // The combos edit local copies of the entry. A change reaches the pack only through its
    // setters, which are called just when enumCombo reports one.
    ReplacementShift shift = entry->shift;
    if (enumCombo("Shift", shift, shifts)) packs.setReplacementShift(hash, shift);
    ReplacementOperation operation = entry->operation;
    if (enumCombo("Operation", operation, operations)) packs.setReplacementOperation(hash, operation);
    ImGui::EndDisabled();
    if (!editable) ui::Text(EditOnlyDirectory);
}

} // namespace

void drawTextureReplacementControls(DebuggerViewContext &context, uint64_t hash, ReplacementShift defaultShift) {
    // The hash is padded to 16 lower-case digits, so 0x1A2B becomes 0000000000001a2b. The
    // clipboard gets this text without the 0x prefix shown on screen.
    const std::string hex = formatString("%016llx", (unsigned long long)hash);
    ui::Text(("Hash: 0x" + hex).c_str());
    ImGui::SameLine();
    if (ui::Button("Replace")) replace(context.texturePacks, hash, defaultShift);
    ImGui::SameLine();
    if (ui::Button("Copy hash")) ImGui::SetClipboardText(hex.c_str());

    // ImGui resolves popup names against the current ID stack, so these calls must stay in the
    // same ID scope as the OpenPopup calls in replace().
    messagePopup(ReplaceError, "The texture must be relative to the current texture pack's directory.",
                 "Close##replaceError");
    messagePopup(ReplaceOutdated,
                 "The texture database must be upgraded before being able to do manual replacements (use the texture "
                 "hasher tool).",
                 "Close##replaceOutdated");
    messagePopup(ReplaceDirectoryOnly,
                 "Textures can only be replaced when loading a texture pack as a single directory.",
                 "Close##replaceDirectoryOnly");
    if (context.texturePacks != nullptr) drawEntry(*context.texturePacks, hash);
}

// Returns the file's path below the pack with forward slashes, or an empty string if it is
// refused. With the pack at /packs/a, /packs/a/ui/x.png gives ui/x.png, while /packs/b/x.png gives
// ../b/x.png and is refused.
std::string replacementPathInPack(const std::filesystem::path &packDirectory, const std::filesystem::path &chosen) {
    std::error_code error;
    // lexically_relative compares path text only, so both sides are first made canonical;
    // otherwise links or dot segments could make a file seem inside or outside the folder wrongly.
    // The error_code overloads report failures without throwing.
    const std::filesystem::path directory = std::filesystem::weakly_canonical(packDirectory, error);
    if (error || directory.empty()) return {};
    const std::filesystem::path file = std::filesystem::weakly_canonical(chosen, error);
    if (error) return {};
    const std::filesystem::path relative = file.lexically_relative(directory);
    // Empty: another root; "." is the folder itself; ".." climbs out.
    if (relative.empty() || relative.is_absolute() || relative == "." || *relative.begin() == "..") return {};
    return relative.generic_string();
}

} // namespace Lumir
