// Lights presets: named sets of named point lights placed in the game's
// world. Every enabled preset adds its enabled lights to each frame
// unchanged; a material preset can also attach the enabled lights of a preset
// it names to the draw calls it applies to (lumir_preset_material.h).
#pragma once

#include <map>
#include <string>

#include <nlohmann/json.hpp>

#include "lumir/lumir_interop.h"
#include "lumir/lumir_preset.h"

namespace Lumir::interop {

// An object of the twelve fields under their own names, vectors as arrays.
// Reading takes the default of each absent field: position (0, 0, 0),
// direction (0, -10, 0), diffuse (1, 1, 1), attenuation radius 500, point
// radius 5, both spot cosines 1, specular (0.5, 0.5, 0.5), shadow offset 5,
// attenuation exponent 1, flicker 0, group bits 1.
void to_json(nlohmann::json &j, const PointLight &light);
void from_json(const nlohmann::json &j, PointLight &light);

} // namespace Lumir::interop

namespace Lumir {

class PresetLights : public PresetBase {
public:
    struct Light {
        interop::PointLight description{};
        bool enabled = true; // a disabled light stays in the preset but reaches no frame
    };

    // By name in byte order; names are unique and never empty.
    std::map<std::string, Light> lights;

    // Object with "enabled" and "lights" (an array of {"name", "description",
    // "enabled"}). A preset without "lights" is refused (false); elements
    // with an empty name are skipped, the last element of a name wins. An
    // element without "name" raises the JSON library's out-of-range error.
    bool readJson(const nlohmann::json &j) override;
    bool writeJson(nlohmann::json &j) const override;
};

using PresetLightsLibrary = PresetLibrary<PresetLights>;

// Calls sink(const interop::PointLight &) for each enabled light of each
// enabled preset, in name order: the lights a frame receives from the library.
template <typename Sink> void forEachFrameLight(const PresetLightsLibrary &library, Sink &&sink) {
    for (const auto &[presetName, preset] : library.presets) {
        if (!preset.enabled) continue;
        for (const auto &[lightName, light] : preset.lights) {
            if (light.enabled) sink(light.description);
        }
    }
}

} // namespace Lumir
