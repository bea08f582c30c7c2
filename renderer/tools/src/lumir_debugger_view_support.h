// Pieces shared by the debugger's view files: printing prepared lines,
// header opening along a jump, and the per-call views the projection view
// draws.
#pragma once

#include <imgui.h>

#include <string>

#include "lumir/lumir_debugger_text.h"
#include "lumir/lumir_debugger_views.h"

namespace Lumir {

struct FramebufferPair;
struct GameCall;

namespace debugger_view {

void text(const std::string &line);
// Each line indented by its level.
void lines(const DebuggerLines &lines);
// The four rows of `m`, indented.
void matrixRows(const float4x4 &m);
// While a jump is under way the next header or node is opened exactly
// when it lies on the path to the selection.
inline void forceNextOpen(bool jumping, bool open) {
    if (jumping) ImGui::SetNextItemOpen(open, ImGuiCond_Always);
}
// Tints calls [first, first + count) of a projection, as far as they exist.
void highlightCalls(Workload &workload, uint32_t pairIndex, uint32_t projectionIndex, uint32_t first, uint32_t count);

// The open draw call `call`: geometry, matrices, loads and tiles, then its
// render state and dumps. `jumping` forces its load and tile nodes.
void drawCallContents(DebuggerViewContext &context, const CallIndices &call, bool jumping);
// The call's render state: combiner, other modes, geometry mode, colours,
// and the shader dump buttons.
void drawCallRenderState(const GameCall &call, const FramebufferPair &pair);

} // namespace debugger_view

} // namespace Lumir
