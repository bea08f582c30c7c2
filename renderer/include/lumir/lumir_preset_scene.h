// Scene presets: the frame-wide lighting and tone values of a rendered scene
// (ambient light, the light at the eye, global illumination, tone mapping,
// eye adaptation). Every game frame and every framebuffer pair's draw
// parameters carry one.
#pragma once

#include <nlohmann/json.hpp>

#include "lumir/lumir_common.h"
#include "lumir/lumir_preset.h"

namespace Lumir {

// Member values are the constructor's; a file's absent keys read differently
// (see readJson).
class PresetScene : public PresetBase {
public:
    bool estimateAmbientLight = true; // intensity when set, the two ambient colours when clear
    float ambientLightIntensity = 0.03f;
    float3 ambientBaseColor = {0.03f, 0.03f, 0.03f};
    float3 ambientNoGIColor = {0.03f, 0.03f, 0.03f};
    float3 eyeLightDiffuseColor = {0.008f, 0.008f, 0.008f};
    float3 eyeLightSpecularColor = {0.004f, 0.004f, 0.004f};
    float giDiffuseStrength = 1.5f;
    float giBackgroundStrength = 0.5f;
    float tonemapExposure = 0.35f;
    float tonemapWhite = 1.05f;
    float tonemapBlack = 0.0f;
    float minLuminance = 0.3f;
    float luminanceRange = 0.0f;
    float lumaUpdateTime = 1.1f;

    // Every preset is accepted. Absent keys read as 0 (black colours),
    // except "estimateAmbientLight" (true) and "ambientLightIntensity"
    // (0.03); nothing is clamped.
    bool readJson(const nlohmann::json &j) override;
    bool writeJson(nlohmann::json &j) const override;
};

using PresetSceneLibrary = PresetLibrary<PresetScene>;

} // namespace Lumir
