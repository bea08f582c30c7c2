/*
 * Turns a material preset into JSON and back, and applies it to game calls and to the light a
 * material carries. A preset holds a block of shading parameters plus a mask that says which of
 * them it overrides. Loading fills gaps with defaults, so the mask, not the presence of a key,
 * decides what applyTo copies into a call. The key strings in each read and write pair have to
 * match, since nothing else links them.
 */
#include "lumir/lumir_preset_material.h"

#include "lumir_preset_json.h"

using nlohmann::json;

namespace Lumir::interop {

using namespace PresetJson;

// The mask goes out with the values, and values whose bit is off are written too, so switching an
// attribute off and saving doesn't lose its number.
void to_json(json &j, const ExtraParams &params) {
    j = json::object();
    j["rspLightDiffuseMix"] = params.rspLightDiffuseMix;
    j["ignoreNormalFactor"] = params.ignoreNormalFactor;
    j["uvDetailScale"] = params.uvDetailScale;
    j["reflectionFactor"] = params.reflectionFactor;
    j["reflectionFresnelFactor"] = params.reflectionFresnelFactor;
    j["roughnessFactor"] = params.roughnessFactor;
    j["refractionFactor"] = params.refractionFactor;
    j["shadowCatcherFactor"] = params.shadowCatcherFactor;
    j["specularColor"] = params.specularColor;
    j["specularExponent"] = params.specularExponent;
    j["solidAlphaMultiplier"] = params.solidAlphaMultiplier;
    j["shadowAlphaMultiplier"] = params.shadowAlphaMultiplier;
    j["depthOrderBias"] = params.depthOrderBias;
    j["depthDecalBias"] = params.depthDecalBias;
    j["shadowRayBias"] = params.shadowRayBias;
    j["selfLight"] = params.selfLight;
    j["lightGroupMaskBits"] = params.lightGroupMaskBits;
    j["diffuseColorMix"] = params.diffuseColorMix;
    j["enabledAttributes"] = params.enabledAttributes;
}

// A missing key falls back to a neutral value: 0 for factors and biases, 1 for the alpha
// multipliers, the specular exponent and the specular colour. With enabledAttributes missing, the
// mask is 0 and applyExtraParams copies nothing, whatever else was read.
void from_json(const json &j, ExtraParams &params) {
    // Starts from a fresh struct so that a member without a key below can't keep a value from an
    // earlier load.
    params = ExtraParams{};
    params.rspLightDiffuseMix = readFloat(j, "rspLightDiffuseMix", 0.0f);
    params.ignoreNormalFactor = readFloat(j, "ignoreNormalFactor", 0.0f);
    params.uvDetailScale = readFloat(j, "uvDetailScale", 0.0f);
    params.reflectionFactor = readFloat(j, "reflectionFactor", 0.0f);
    params.reflectionFresnelFactor = readFloat(j, "reflectionFresnelFactor", 0.0f);
    params.roughnessFactor = readFloat(j, "roughnessFactor", 0.0f);
    params.refractionFactor = readFloat(j, "refractionFactor", 0.0f);
    params.shadowCatcherFactor = readFloat(j, "shadowCatcherFactor", 0.0f);
    params.specularColor = readFloat3(j, "specularColor", {1.0f, 1.0f, 1.0f});
    params.specularExponent = readFloat(j, "specularExponent", 1.0f);
    params.solidAlphaMultiplier = readFloat(j, "solidAlphaMultiplier", 1.0f);
    params.shadowAlphaMultiplier = readFloat(j, "shadowAlphaMultiplier", 1.0f);
    params.depthOrderBias = readFloat(j, "depthOrderBias", 0.0f);
    params.depthDecalBias = readFloat(j, "depthDecalBias", 0.0f);
    params.shadowRayBias = readFloat(j, "shadowRayBias", 0.0f);
    params.selfLight = readFloat3(j, "selfLight", {0.0f, 0.0f, 0.0f});
    params.lightGroupMaskBits = readLow32(j, "lightGroupMaskBits", 0);
    params.diffuseColorMix = readFloat4(j, "diffuseColorMix", {0.0f, 0.0f, 0.0f, 0.0f});
    params.enabledAttributes = readLow32(j, "enabledAttributes", 0);
}

} // namespace Lumir::interop

namespace Lumir {

// Copies from m into t just those members whose bit is set in m's mask, leaving the rest of t as
// it was. The mask of t isn't touched, so t doesn't record which members were overridden. A new
// attribute needs a line here as well as one in to_json and from_json.
void applyExtraParams(const interop::ExtraParams &m, interop::ExtraParams &t) {
    namespace A = MaterialAttribute;
    const uint32_t bits = m.enabledAttributes;
    if (bits & A::RSPLightDiffuseMix) t.rspLightDiffuseMix = m.rspLightDiffuseMix;
    if (bits & A::IgnoreNormalFactor) t.ignoreNormalFactor = m.ignoreNormalFactor;
    if (bits & A::UVDetailScale) t.uvDetailScale = m.uvDetailScale;
    if (bits & A::ReflectionFactor) t.reflectionFactor = m.reflectionFactor;
    if (bits & A::ReflectionFresnelFactor) t.reflectionFresnelFactor = m.reflectionFresnelFactor;
    if (bits & A::RoughnessFactor) t.roughnessFactor = m.roughnessFactor;
    if (bits & A::RefractionFactor) t.refractionFactor = m.refractionFactor;
    if (bits & A::ShadowCatcherFactor) t.shadowCatcherFactor = m.shadowCatcherFactor;
    if (bits & A::SpecularColor) t.specularColor = m.specularColor;
    if (bits & A::SpecularExponent) t.specularExponent = m.specularExponent;
    if (bits & A::SolidAlphaMultiplier) t.solidAlphaMultiplier = m.solidAlphaMultiplier;
    if (bits & A::ShadowAlphaMultiplier) t.shadowAlphaMultiplier = m.shadowAlphaMultiplier;
    if (bits & A::DepthOrderBias) t.depthOrderBias = m.depthOrderBias;
    if (bits & A::DepthDecalBias) t.depthDecalBias = m.depthDecalBias;
    if (bits & A::ShadowRayBias) t.shadowRayBias = m.shadowRayBias;
    if (bits & A::SelfLight) t.selfLight = m.selfLight;
    if (bits & A::LightGroupMaskBits) t.lightGroupMaskBits = m.lightGroupMaskBits;
    if (bits & A::DiffuseColorMix) t.diffuseColorMix = m.diffuseColorMix;
}

// The description object is required and the other keys are optional. When it is missing the
// method returns false after the base part has already been read, so a caller can be left with a
// partly updated preset.
bool PresetMaterial::readJson(const json &j) {
    if (!PresetBase::readJson(j)) return false;
    const auto it = j.find("description");
    if (it == j.end()) return false;
    // get finds the from_json overload above through the type's namespace, which is why that
    // overload lives in Lumir::interop.
    description = it->get<interop::ExtraParams>();
    lightPresetName = PresetJson::readString(j, "lightPresetName", "");
    lightPrimColorTint = PresetJson::readFloat(j, "lightPrimColorTint", 0.0f);
    lightPrimAlphaAttenuation = PresetJson::readFloat(j, "lightPrimAlphaAttenuation", 0.0f);
    lightEnvColorTint = PresetJson::readFloat(j, "lightEnvColorTint", 0.0f);
    lightEnvAlphaAttenuation = PresetJson::readFloat(j, "lightEnvAlphaAttenuation", 0.0f);
    lightScale = PresetJson::readFloat(j, "lightScale", 1.0f);
    interpolationEnabled = PresetJson::readBool(j, "interpolationEnabled", true);
    return true;
}

bool PresetMaterial::writeJson(json &j) const {
    if (!PresetBase::writeJson(j)) return false;
    j["description"] = description;
    j["lightPresetName"] = lightPresetName;
    j["lightPrimColorTint"] = lightPrimColorTint;
    j["lightPrimAlphaAttenuation"] = lightPrimAlphaAttenuation;
    j["lightEnvColorTint"] = lightEnvColorTint;
    j["lightEnvAlphaAttenuation"] = lightEnvAlphaAttenuation;
    j["lightScale"] = lightScale;
    j["interpolationEnabled"] = interpolationEnabled;
    return true;
}

// Overrides the call's parameters through the mask, but sets the interpolation flag
// unconditionally.
void PresetMaterial::applyTo(GameCall &call) const {
    applyExtraParams(description, call.callDesc.extraParams);
    call.interpolationEnabled = interpolationEnabled;
}

// Works on a copy, so the preset's light stays reusable for the next model. Position and radius
// are both multiplied by lightScale before the model's translation is added, which keeps the
// offset and the reach in proportion: offset 10, scale 2 and model at 100 give 120.
interop::PointLight PresetMaterial::attachedLight(const interop::PointLight &light, const float3 &modelTranslation,
                                                  const float4 &primColor, const float4 &envColor) const {
    interop::PointLight out = light;
    out.position = light.position * lightScale + modelTranslation;
    out.attenuationRadius = light.attenuationRadius * lightScale;
    const auto tint = [&out](float factor, const float4 &color) {
        for (int c = 0; c < 3; c++) {
            // Blends between no tint and the full colour: factor 0 gives 1, factor 1 gives the
            // colour itself. For factor 0.5 and channel 0.2 the scale is 1 + 0.5 * (0.2 - 1) =
            // 0.6.
            const float scale = 1.0f + factor * (color[c] - 1.0f);
            out.diffuseColor[c] *= scale;
            out.specularColor[c] *= scale;
        }
    };
    if (lightPrimColorTint > 0.0f) tint(lightPrimColorTint, primColor);
    // The same blend, driven by alpha and applied to the radius: factor 0.25 with alpha 0.4 gives
    // 0.85, so a radius of 100 shrinks to 85. The primitive and environment steps multiply, so
    // both can act on one light.
    if (lightPrimAlphaAttenuation > 0.0f) out.attenuationRadius *= 1.0f + lightPrimAlphaAttenuation * (primColor.w - 1.0f);
    if (lightEnvColorTint > 0.0f) tint(lightEnvColorTint, envColor);
    if (lightEnvAlphaAttenuation > 0.0f) out.attenuationRadius *= 1.0f + lightEnvAlphaAttenuation * (envColor.w - 1.0f);
    return out;
}

} // namespace Lumir
