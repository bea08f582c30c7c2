// The editors of the material and scene preset libraries: a list of the
// presets with the shared controls, and the editor of the selected preset.
#pragma once

#include "lumir/lumir_preset_inspector.h"
#include "lumir/lumir_preset_lights.h"
#include "lumir/lumir_preset_material.h"
#include "lumir/lumir_preset_scene.h"

namespace Lumir {

class PresetMaterialLibraryInspector : public PresetLibraryInspector<PresetMaterial, PresetMaterialLibrary> {
public:
    void inspectLibrary(PresetMaterialLibrary &library, orvane::RenderWindow window);
    // True in a frame where a value of the selected preset changed (false
    // when nothing is selected); a holder of copies of the preset (the
    // draw-call library's material cache) refreshes its copy then. The
    // lights library only lends the names of its presets.
    bool inspectSelection(PresetMaterialLibrary &library, const PresetLightsLibrary &lightsLibrary);
};

class PresetSceneLibraryInspector : public PresetLibraryInspector<PresetScene, PresetSceneLibrary> {
public:
    void inspectLibrary(PresetSceneLibrary &library, orvane::RenderWindow window);
    void inspectSelection(PresetSceneLibrary &library);
};

} // namespace Lumir
