// The editor of the lights preset library: the presets with their lights,
// each light also shown as a small sphere in the 3D view that a click picks,
// New/Duplicate/Delete of lights, and the selected light's values with a
// translation gizmo, spot guides and range spheres. The 3D parts go to the
// current 3D debug-line context (dbg3d.h), whose AppData must describe the
// view the host shows; the panels are Dear ImGui's.
#pragma once

#include <map>
#include <string>

#include "lumir/lumir_preset_inspector.h"
#include "lumir/lumir_preset_lights.h"

namespace Lumir {

class PresetLightsLibraryInspector : public PresetLibraryInspector<PresetLights, PresetLightsLibrary> {
public:
    std::string selectedLightName; // within selectedPresetName; empty for none
    // A light was picked by its sphere: the next inspectSelection leaves its
    // gizmo and spot guides out once, so the picking click does not also
    // grab the gizmo.
    bool skipGizmoFrame = false;

    void inspectLibrary(PresetLightsLibrary &library, orvane::RenderWindow window);
    void inspectSelection(PresetLightsLibrary &library);
};

// A name for a new light that is not a key of `lights` and never `wanted`
// itself. A name ending in a digit counts up its trailing number ("point_00"
// gives point_01, "spot9" spot10, "99" 100); any other gets "_000", "_001"...
std::string uniqueLightName(const std::string &wanted, const std::map<std::string, PresetLights::Light> &lights);

} // namespace Lumir
