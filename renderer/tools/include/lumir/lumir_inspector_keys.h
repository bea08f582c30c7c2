// Keys of the developer overlay by SDL scancode. Dear ImGui's own key names
// have no function keys and do not tell left modifiers from right ones; the
// overlay's input keeps every key by its scancode, so tools read those here.
// Only inside an inspector frame.
#pragma once

#include <SDL_scancode.h>

#include <imgui.h>

namespace Lumir::InspectorKeys {

inline bool isDown(SDL_Scancode scancode) {
    return scancode >= 0 && scancode < SDL_Scancode(IM_ARRAYSIZE(ImGuiIO::KeysDown)) && ImGui::GetIO().KeysDown[scancode];
}

// Pressed in this frame; with `repeat`, also the repeats of a held key.
inline bool isPressed(SDL_Scancode scancode, bool repeat = false) {
    return scancode >= 0 && scancode < SDL_Scancode(IM_ARRAYSIZE(ImGuiIO::KeysDown)) && ImGui::IsKeyPressed(scancode, repeat);
}

inline bool leftCtrlDown() { return isDown(SDL_SCANCODE_LCTRL); }
inline bool leftAltDown() { return isDown(SDL_SCANCODE_LALT); }

} // namespace Lumir::InspectorKeys
