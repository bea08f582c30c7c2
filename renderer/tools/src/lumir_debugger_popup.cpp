// Right-click picking: the popup that lists the draw calls under the cursor,
// tints the hovered one and opens the debugger at the chosen one.
#include <imgui.h>

#include "lumir/lumir_debugger_views.h"
#include "lumir/lumir_ui.h"
#include "lumir/lumir_workload.h"

namespace Lumir {

void debuggerRightClick(DebuggerSelection &selection, const Workload &workload, float2 point) {
    std::vector<CallIndices> calls = pickDrawCalls(workload, point);
    if (calls.empty()) return;
    selection.popupCalls = std::move(calls);
    ImGui::OpenPopup(PickedCallsPopup);
}

bool debuggerCheckPopup(DebuggerSelection &selection, CallIndices &hoveredCall, Workload &workload) {
    hoveredCall = CallIndices{};
    if (!ui::BeginPopup(PickedCallsPopup)) {
        selection.popupCalls.clear();
        return selection.jumpToSelection;
    }
    for (const CallIndices &c : selection.popupCalls) {
        // The workload may have changed since the click.
        if (debuggerCall(workload, c) == nullptr) continue;
        const std::string label = framebufferPairName(c.framebufferPairIndex) + " - " +
                                  projectionName(workload, c.framebufferPairIndex, c.projectionIndex) + " - Call #" +
                                  std::to_string(c.drawCallIndex);
        const bool chosen = ui::Selectable(label.c_str(), false);
        if (ImGui::IsItemHovered()) {
            highlightDrawCall(workload, c);
            hoveredCall = c;
        }
        if (chosen) {
            selection.selectCall(c);
            ImGui::CloseCurrentPopup();
            break;
        }
    }
    ui::EndPopup();
    return selection.jumpToSelection;
}

} // namespace Lumir
