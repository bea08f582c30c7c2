/*
 * Forwards widget calls to Dear ImGui and, while a recorder is installed, logs what was laid out
 * so that a test can find it by path. Item wrappers run the ImGui call first and record
 * afterwards, because the rectangle and flags are read from ImGui's last item. ID pushes, child
 * windows and open combos, popups and tabs add a scope, and the open scopes joined with '/' form
 * the front of an item's path. All of it hangs on one global pointer, and the paths hold only
 * while Push/Pop and Begin/End calls are paired as ImGui asks.
 */
#include "lumir/lumir_ui.h"

#include <imgui_internal.h>

namespace Lumir::ui {

namespace {

// Not owned: whoever installs a recorder keeps it alive until it is replaced or set to null. Null
// turns recording off.
Recorder *activeRecorder = nullptr;

// Must run right after the widget's ImGui call. Scopes "0" and "1" with the label "Replace" give
// the path "0/1/Replace"; the label is kept whole, with any "##" part.
void record(const char *label, ItemKind kind) {
    if (activeRecorder == nullptr) return;
    Item item;
    for (const std::string &scope : activeRecorder->scopes) {
        item.path += scope;
        item.path += '/';
    }
    item.path += label;
    item.kind = kind;
    item.min = ImGui::GetItemRectMin();
    item.max = ImGui::GetItemRectMax();
    // LastItemData belongs to ImGui's internals, which is why imgui_internal.h is included.
    item.disabled = (GImGui->LastItemData.InFlags & ImGuiItemFlags_Disabled) != 0;
    activeRecorder->items.push_back(std::move(item));
}

void pushScope(std::string scope) {
    if (activeRecorder != nullptr) activeRecorder->scopes.push_back(std::move(scope));
}

void popScope() {
    // The empty check tolerates a recorder that was installed or cleared between a push and its
    // pop.
    if (activeRecorder != nullptr && !activeRecorder->scopes.empty()) activeRecorder->scopes.pop_back();
}

// Takes the widget as a callable so that it runs before record reads its rectangle.
template <typename F> bool recorded(const char *label, ItemKind kind, F widget) {
    const bool result = widget();
    record(label, kind);
    return result;
}

} // namespace

void Recorder::clear() {
    items.clear();
    texts.clear();
    // Leftover scopes would otherwise prefix the paths of the next frame.
    scopes.clear();
}

const Item *Recorder::find(std::string_view path) const {
    // Searching from the end finds the latest item when several share a path. The pointer leads
    // into the vector, so it is good only until the recorder is cleared or grows.
    for (auto it = items.rbegin(); it != items.rend(); ++it) {
        if (it->path == path) return &*it;
    }
    return nullptr;
}

const TextLine *Recorder::findText(std::string_view text) const {
    for (auto it = texts.rbegin(); it != texts.rend(); ++it) {
        if (it->text == text) return &*it;
    }
    return nullptr;
}

void setRecorder(Recorder *recorder) { activeRecorder = recorder; }
Recorder *recorder() { return activeRecorder; }

void PushID(const std::string &id) {
    ImGui::PushID(id.c_str(), id.c_str() + id.size());
    pushScope(id);
}

void PushID(int id) {
    // ImGui hashes the integer while the path holds its decimal text.
    ImGui::PushID(id);
    pushScope(std::to_string(id));
}

void PopID() {
    ImGui::PopID();
    popScope();
}

bool Button(const char *label) {
    return recorded(label, ItemKind::Button, [&] { return ImGui::Button(label); });
}

bool SmallButton(const char *label) {
    return recorded(label, ItemKind::Button, [&] { return ImGui::SmallButton(label); });
}

bool Checkbox(const char *label, bool *value) {
    return recorded(label, ItemKind::Checkbox, [&] { return ImGui::Checkbox(label, value); });
}

bool Selectable(const char *label, bool selected, ImGuiSelectableFlags flags) {
    return recorded(label, ItemKind::Selectable, [&] { return ImGui::Selectable(label, selected, flags); });
}

bool InputText(const char *label, char *buffer, size_t size) {
    return recorded(label, ItemKind::InputText, [&] { return ImGui::InputText(label, buffer, size); });
}

bool DragFloat(const char *label, float *value, float speed, float min, float max, const char *format) {
    return recorded(label, ItemKind::Drag, [&] { return ImGui::DragFloat(label, value, speed, min, max, format); });
}

bool DragFloat3(const char *label, float *values, float speed, float min, float max, const char *format) {
    return recorded(label, ItemKind::Drag, [&] { return ImGui::DragFloat3(label, values, speed, min, max, format); });
}

bool DragFloat4(const char *label, float *values, float speed, float min, float max, const char *format) {
    return recorded(label, ItemKind::Drag, [&] { return ImGui::DragFloat4(label, values, speed, min, max, format); });
}

bool DragU32(const char *label, uint32_t *value, float speed) {
    return recorded(label, ItemKind::Drag, [&] { return ImGui::DragScalar(label, ImGuiDataType_U32, value, speed); });
}

bool DragU64(const char *label, uint64_t *value, float speed) {
    return recorded(label, ItemKind::Drag, [&] { return ImGui::DragScalar(label, ImGuiDataType_U64, value, speed); });
}

bool InputU32(const char *label, uint32_t *value, uint32_t step, uint32_t stepFast) {
    // A non-null step pointer makes ImGui draw the minus and plus buttons, even for a step of 0.
    return recorded(label, ItemKind::InputScalar,
                    [&] { return ImGui::InputScalar(label, ImGuiDataType_U32, value, &step, &stepFast); });
}

bool SliderFloat(const char *label, float *value, float min, float max, const char *format) {
    return recorded(label, ItemKind::Slider, [&] { return ImGui::SliderFloat(label, value, min, max, format); });
}

bool SliderU32(const char *label, uint32_t *value, uint32_t min, uint32_t max, const char *format) {
    return recorded(label, ItemKind::Slider,
                    [&] { return ImGui::SliderScalar(label, ImGuiDataType_U32, value, &min, &max, format); });
}

bool SliderInt(const char *label, int32_t *value, int32_t min, int32_t max, const char *format) {
    return recorded(label, ItemKind::Slider,
                    [&] { return ImGui::SliderScalar(label, ImGuiDataType_S32, value, &min, &max, format); });
}

bool InputInt(const char *label, int32_t *value, int32_t step, int32_t stepFast) {
    return recorded(label, ItemKind::InputScalar, [&] { return ImGui::InputInt(label, value, step, stepFast); });
}

bool InputDouble(const char *label, double *value, const char *format) {
    return recorded(label, ItemKind::InputScalar,
                    [&] { return ImGui::InputDouble(label, value, 0.0, 0.0, format); });
}

bool ColorEdit3(const char *label, float *rgb, ImGuiColorEditFlags flags) {
    return recorded(label, ItemKind::Color, [&] { return ImGui::ColorEdit3(label, rgb, flags | ImGuiColorEditFlags_Float); });
}

bool CollapsingHeader(const char *label, ImGuiTreeNodeFlags flags) {
    return recorded(label, ItemKind::Header, [&] { return ImGui::CollapsingHeader(label, flags); });
}

bool TreeNode(const char *label, ImGuiTreeNodeFlags flags) {
    // An open node adds no recorder scope, so items inside keep the outer path unless the caller
    // pushes an ID as well.
    return recorded(label, ItemKind::Header, [&] { return ImGui::TreeNodeEx(label, flags); });
}

void TreePop() { ImGui::TreePop(); }

bool BeginChild(const char *id, const ImVec2 &size) {
    const bool open = ImGui::BeginChild(id, size);
    // Pushed whatever BeginChild returned, because ImGui wants EndChild in either case and
    // EndChild pops the scope.
    pushScope(id);
    return open;
}

void EndChild() {
    popScope();
    ImGui::EndChild();
}

bool BeginCombo(const char *label, const char *preview) {
    const bool open = ImGui::BeginCombo(label, preview);
    record(label, ItemKind::Combo);
    // Recorded before the scope opens, so a combo is "Shift" and its entries are "Shift/None".
    if (open) pushScope(label);
    return open;
}

void EndCombo() {
    popScope();
    ImGui::EndCombo();
}

bool BeginPopupModal(const char *name) {
    const bool open = ImGui::BeginPopupModal(name, nullptr, ImGuiWindowFlags_AlwaysAutoResize);
    if (open) pushScope(name);
    return open;
}

bool BeginPopup(const char *name) {
    const bool open = ImGui::BeginPopup(name);
    if (open) pushScope(name);
    return open;
}

// Serves both kinds of popup. Call it only after a Begin that returned true, or an outer scope is
// popped instead.
void EndPopup() {
    popScope();
    ImGui::EndPopup();
}

bool BeginTabBar(const char *id) {
    const bool open = ImGui::BeginTabBar(id);
    if (open) pushScope(id);
    return open;
}

void EndTabBar() {
    popScope();
    ImGui::EndTabBar();
}

bool BeginTabItem(const char *label, ImGuiTabItemFlags flags) {
    const bool open = ImGui::BeginTabItem(label, nullptr, flags);
    // Tabs that are not selected are recorded too, so a test can find one and click it.
    record(label, ItemKind::Tab);
    if (open) pushScope(label);
    return open;
}

void EndTabItem() {
    popScope();
    ImGui::EndTabItem();
}

void Text(const char *text) {
    ImGui::TextUnformatted(text);
    // Texts carry no scope path, so equal lines in two panels look the same to a search.
    if (activeRecorder != nullptr) activeRecorder->texts.push_back({text, false});
}

void TextDisabled(const char *text) {
    // The colour is set by hand because ImGui's own TextDisabled would read percent signs in the
    // text as a format.
    ImGui::PushStyleColor(ImGuiCol_Text, ImGui::GetStyle().Colors[ImGuiCol_TextDisabled]);
    ImGui::TextUnformatted(text);
    ImGui::PopStyleColor();
    if (activeRecorder != nullptr) activeRecorder->texts.push_back({text, true});
}

void TextWrapped(const char *text) {
    // A wrap position of 0 stands for the right edge of the window or column.
    ImGui::PushTextWrapPos(0.0f);
    ImGui::TextUnformatted(text);
    ImGui::PopTextWrapPos();
    if (activeRecorder != nullptr) activeRecorder->texts.push_back({text, false});
}

} // namespace Lumir::ui
