// The debugger's draw-call selection: which calls of a workload lie under a
// point of the game image, the calls a view asks the panel to open, and the
// names the views give pairs and projections. No Dear ImGui here; the popup
// and the views that draw these are in the developer tools.
//
// Everything runs on the display-list thread inside the overlay frame. A
// workload can change between frames, so every index a selection holds is
// checked against the workload before it is used.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "lumir/lumir_debugger.h"

namespace Lumir {

struct CommandWarning;
struct GameCall;
struct Workload;

// Lexicographic on (pair, projection, call).
bool operator<(const CallIndices &a, const CallIndices &b);

// What the views point the debugger panel at. A view that wants an item
// shown sets the selection and `jumpToSelection`; the next listing of the
// framebuffer pairs opens the headers on the way to it, once.
struct DebuggerSelection {
    int32_t selectedLoadOperation = -1; // workload-wide load index to open (-1 none)
    int32_t selectedTextureTile = -1;   // workload-wide draw-call tile index to open (-1 none)
    CallIndices selectedCall;
    bool jumpToSelection = false;
    std::vector<CallIndices> popupCalls; // the picked-calls popup's list, front to back

    // Opens `call` with no load operation or tile selected.
    void selectCall(const CallIndices &call);
};

// Pairs and projections of a workload as far as both the counts and the
// lists hold them.
uint32_t debuggerPairCount(const Workload &workload);
uint32_t debuggerProjectionCount(const Workload &workload, uint32_t pairIndex);
uint32_t debuggerCallCount(const Workload &workload, uint32_t pairIndex, uint32_t projectionIndex);
// The call at `call`, or null when an index is out of the workload.
GameCall *debuggerCall(Workload &workload, const CallIndices &call);
const GameCall *debuggerCall(const Workload &workload, const CallIndices &call);

// The calls of `workload` under `point` (native framebuffer pixels, the
// space of the workload's screen positions), front to back, each once at
// its best place. Rectangle calls are hit by their rectangle, keyed so that
// later-drawn ones come first; triangle calls by their first triangle in
// drawing order that covers the point at a depth within [0, 1], keyed by
// that depth. Vertices outside the workload's lists are never hit.
std::vector<CallIndices> pickDrawCalls(const Workload &workload, float2 point);

// Tints the call with HoverHighlightColor; an index out of the workload
// tints nothing.
void highlightDrawCall(Workload &workload, const CallIndices &call);

// "Framebuffers #3".
std::string framebufferPairName(uint32_t pairIndex);
// "Perspective #2": the projection's type name and its index.
std::string projectionName(const Workload &workload, uint32_t pairIndex, uint32_t projectionIndex);

// The call whose load-operation (tile) range holds workload-wide index
// `index`; the last such call when ranges overlap.
std::optional<CallIndices> findCallWithLoadOperation(const Workload &workload, uint32_t index);
std::optional<CallIndices> findCallWithTextureTile(const Workload &workload, uint32_t index);

// Points the selection at what `warning` concerns: its load operation or
// tile (keeping the other selected index) or its call. A load or tile that
// no call covers changes nothing. False when nothing was selected.
bool selectWarning(DebuggerSelection &selection, const Workload &workload, const CommandWarning &warning);

} // namespace Lumir
