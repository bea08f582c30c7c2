// The "Lighting" window of the developer overlay: the lighting add-on's state
// and detected venue, the light-preset file's presets edited field by field
// (each edit applied at once, written only by "Save"), venues made from the
// current scene, the debug view and the split-screen comparison.
#pragma once

#include <array>

#include "lumir/lumir_framebuffer_renderer.h"
#include "lumir/lumir_qrv_user_switches.h"

namespace Lumir {

// Index = the add-on's debug mode.
extern const std::array<const char *, 10> LightingDebugViewNames;

// Display-list thread, inside an overlay frame. Holds the add-on's preset
// lock from its save hook to the end of the window.
void drawLightingEditor(QrvRaytracer &raytracer);

// The developer window's call, once per overlay frame: the window above when
// the renderer owns the lighting add-on (its `lightingAddOn()`), else nothing.
void drawLightingEditorFor(FramebufferRaytracer *rendererAddOn);

// Forgets the process-wide save-hook state ("QRV_RT_EDITOR_SAVE_AT"): its
// delay, the first drawn frame and whether it saved. For tests.
void resetLightingEditorSaveHook();

} // namespace Lumir
