/*
 * Loads and saves the scene-wide lighting and tone mapping values of a preset as JSON. Both
 * directions let the base class handle its share first and stop if that fails. Reading and writing
 * use the same keys, so a saved preset loads back into the same fields.
 */
#include "lumir/lumir_preset_scene.h"

#include "lumir_preset_json.h"

using nlohmann::json;

namespace Lumir {

using namespace PresetJson;

// If the base part fails, the fields here keep their old values. Otherwise each one is assigned,
// from its key or from a default, so nothing lingers from a previous load. Most defaults are zero
// or black; ambient estimation starts on, with an intensity of 0.03.
bool PresetScene::readJson(const json &j) {
    if (!PresetBase::readJson(j)) return false;
    const float3 black = {0.0f, 0.0f, 0.0f};
    estimateAmbientLight = readBool(j, "estimateAmbientLight", true);
    ambientLightIntensity = readFloat(j, "ambientLightIntensity", 0.03f);
    ambientBaseColor = readFloat3(j, "ambientBaseColor", black);
    ambientNoGIColor = readFloat3(j, "ambientNoGIColor", black);
    eyeLightDiffuseColor = readFloat3(j, "eyeLightDiffuseColor", black);
    eyeLightSpecularColor = readFloat3(j, "eyeLightSpecularColor", black);
    giDiffuseStrength = readFloat(j, "giDiffuseStrength", 0.0f);
    giBackgroundStrength = readFloat(j, "giBackgroundStrength", 0.0f);
    tonemapExposure = readFloat(j, "tonemapExposure", 0.0f);
    tonemapWhite = readFloat(j, "tonemapWhite", 0.0f);
    tonemapBlack = readFloat(j, "tonemapBlack", 0.0f);
    minLuminance = readFloat(j, "minLuminance", 0.0f);
    luminanceRange = readFloat(j, "luminanceRange", 0.0f);
    lumaUpdateTime = readFloat(j, "lumaUpdateTime", 0.0f);
    return true;
}

bool PresetScene::writeJson(json &j) const {
    if (!PresetBase::writeJson(j)) return false;
    j["estimateAmbientLight"] = estimateAmbientLight;
    j["ambientLightIntensity"] = ambientLightIntensity;
    j["ambientBaseColor"] = ambientBaseColor;
    j["ambientNoGIColor"] = ambientNoGIColor;
    j["eyeLightDiffuseColor"] = eyeLightDiffuseColor;
    j["eyeLightSpecularColor"] = eyeLightSpecularColor;
    j["giDiffuseStrength"] = giDiffuseStrength;
    j["giBackgroundStrength"] = giBackgroundStrength;
    j["tonemapExposure"] = tonemapExposure;
    j["tonemapWhite"] = tonemapWhite;
    j["tonemapBlack"] = tonemapBlack;
    j["minLuminance"] = minLuminance;
    j["luminanceRange"] = luminanceRange;
    j["lumaUpdateTime"] = lumaUpdateTime;
    return true;
}

} // namespace Lumir
