// The developer tools' widgets: thin wrappers over Dear ImGui's that, while a
// recorder is installed, note where each item was laid out (its identifier
// path, rectangle and whether it was disabled) and every text line drawn.
// The recorder is what lets a test find and click a tool's controls without a
// screen; in the program none is installed and the wrappers only forward.
//
// Paths join the scopes opened through these wrappers (PushID, child regions,
// popups, combos) and the item's label with "/": "lamp/Rename##preset",
// "New preset name/OK".
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <imgui.h>

namespace Lumir::ui {

enum class ItemKind { Button, Checkbox, Selectable, InputText, Drag, InputScalar, Combo, Header, Slider, Color, Tab };

struct Item {
    std::string path;
    ItemKind kind = ItemKind::Button;
    ImVec2 min, max;
    bool disabled = false;
    ImVec2 center() const { return ImVec2((min.x + max.x) * 0.5f, (min.y + max.y) * 0.5f); }
};

struct TextLine {
    std::string text;
    bool disabled = false; // drawn in the greyed-out style
};

// What one frame drew through the wrappers; cleared by the caller.
struct Recorder {
    std::vector<Item> items;
    std::vector<TextLine> texts;
    std::vector<std::string> scopes;

    void clear();
    // The last item (text line) of that path (text), or null.
    const Item *find(std::string_view path) const;
    const TextLine *findText(std::string_view text) const;
    bool hasText(std::string_view text) const { return findText(text) != nullptr; }
};

// Installs (or, with null, removes) the recorder; display-list thread only.
void setRecorder(Recorder *recorder);
Recorder *recorder();

void PushID(const std::string &id);
void PushID(int id);
void PopID();

bool Button(const char *label);
bool SmallButton(const char *label);
bool Checkbox(const char *label, bool *value);
bool Selectable(const char *label, bool selected, ImGuiSelectableFlags flags = 0);
bool InputText(const char *label, char *buffer, size_t size);
bool DragFloat(const char *label, float *value, float speed, float min, float max, const char *format = "%.3f");
bool DragFloat3(const char *label, float *values, float speed, float min, float max, const char *format = "%.3f");
bool DragFloat4(const char *label, float *values, float speed, float min, float max, const char *format = "%.3f");
bool DragU32(const char *label, uint32_t *value, float speed);
bool DragU64(const char *label, uint64_t *value, float speed);
bool InputU32(const char *label, uint32_t *value, uint32_t step, uint32_t stepFast);
bool SliderFloat(const char *label, float *value, float min, float max, const char *format = "%.3f");
bool SliderU32(const char *label, uint32_t *value, uint32_t min, uint32_t max, const char *format = "%d");
bool SliderInt(const char *label, int32_t *value, int32_t min, int32_t max, const char *format = "%d");
bool InputInt(const char *label, int32_t *value, int32_t step = 1, int32_t stepFast = 100);
bool InputDouble(const char *label, double *value, const char *format = "%.6f");
bool ColorEdit3(const char *label, float *rgb, ImGuiColorEditFlags flags = 0);
bool CollapsingHeader(const char *label, ImGuiTreeNodeFlags flags = 0);
// Recorded as a header; TreePop only after a true TreeNode.
bool TreeNode(const char *label, ImGuiTreeNodeFlags flags = 0);
void TreePop();

// Scopes: each opened one must be closed (End* only after a true Begin* for
// combos and popups, always for children).
bool BeginChild(const char *id, const ImVec2 &size);
void EndChild();
bool BeginCombo(const char *label, const char *preview);
void EndCombo();
bool BeginPopupModal(const char *name);
bool BeginPopup(const char *name);
void EndPopup();
// Tabs: the tab bar and an open tab are scopes of their own ("##tabs/Render").
bool BeginTabBar(const char *id);
void EndTabBar();
bool BeginTabItem(const char *label, ImGuiTabItemFlags flags = 0);
void EndTabItem();

void Text(const char *text);
void TextDisabled(const char *text);
void TextWrapped(const char *text);

} // namespace Lumir::ui
