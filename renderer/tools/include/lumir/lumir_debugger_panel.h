// The display-list debugger's panel, drawn in the "Debugger" tab of the game
// editor: pause, the render limits, the tints, the frame statistics and the
// free camera switch, then the views of the inspected workload.
#pragma once

#include "lumir/lumir_debugger.h"
#include "lumir/lumir_draw_call_key.h"
#include "lumir/lumir_present.h"
#include "lumir/lumir_vi.h"

namespace Lumir {

class DebuggerTexturePacks;
class FramebufferManager;
class TextureCache;
struct Workload;

struct DebuggerPanelContext {
    DebuggerView *view = nullptr;
    const VI *vi = nullptr;
    Workload *workload = nullptr; // the workload the last full sync closed; null before any
    FramebufferManager *framebufferManager = nullptr;
    TextureCache *textureCache = nullptr;
    // The replacement controls' pack operations; null: no editable pack.
    DebuggerTexturePacks *texturePacks = nullptr;
};

// Draws the panel into the current window (display-list thread, inside an
// overlay frame). F4 toggles the pause like the button, key repeat included.
// `newPresetRequested` is cleared on entry and set, with `newPresetKey`,
// when the panel asks for a draw-call preset of a call.
void inspectDebugger(DebuggerPanelContext &context, DrawCallKey &newPresetKey, bool &newPresetRequested);

} // namespace Lumir
