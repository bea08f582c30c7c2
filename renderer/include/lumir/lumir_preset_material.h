// Material presets: chosen overrides of a draw call's material parameters
// (interop::ExtraParams), its frame-interpolation switch, and lights of a
// lights preset attached to the call. A draw-call preset names the material
// that applies to the calls it matches (lumir_preset_draw_call.h).
#pragma once

#include <string>

#include <nlohmann/json.hpp>

#include "lumir/lumir_interop.h"
#include "lumir/lumir_preset.h"
#include "lumir/lumir_preset_lights.h"
#include "lumir/lumir_projection.h"

namespace Lumir::interop {

// An object of the 19 stored fields (the reserved second field is neither
// written nor read). Absent fields read as: specularColor (1, 1, 1),
// specularExponent 1, both alpha multipliers 1, everything else 0.
void to_json(nlohmann::json &j, const ExtraParams &params);
void from_json(const nlohmann::json &j, ExtraParams &params);

} // namespace Lumir::interop

namespace Lumir {

// Bit of each overridable ExtraParams field in enabledAttributes. Bit 12 and
// the bits above 18 name no field and pass through files unchanged.
namespace MaterialAttribute {
constexpr uint32_t IgnoreNormalFactor = 1u << 0;
constexpr uint32_t UVDetailScale = 1u << 1;
constexpr uint32_t ReflectionFactor = 1u << 2;
constexpr uint32_t ReflectionFresnelFactor = 1u << 3;
constexpr uint32_t RoughnessFactor = 1u << 4;
constexpr uint32_t RefractionFactor = 1u << 5;
constexpr uint32_t ShadowCatcherFactor = 1u << 6;
constexpr uint32_t SpecularColor = 1u << 7;
constexpr uint32_t SpecularExponent = 1u << 8;
constexpr uint32_t SolidAlphaMultiplier = 1u << 9;
constexpr uint32_t ShadowAlphaMultiplier = 1u << 10;
constexpr uint32_t DepthOrderBias = 1u << 11;
constexpr uint32_t ShadowRayBias = 1u << 13;
constexpr uint32_t SelfLight = 1u << 14;
constexpr uint32_t LightGroupMaskBits = 1u << 15;
constexpr uint32_t DiffuseColorMix = 1u << 16;
constexpr uint32_t RSPLightDiffuseMix = 1u << 17;
constexpr uint32_t DepthDecalBias = 1u << 18;
} // namespace MaterialAttribute

// Copies into target each field whose bit is set in material.enabledAttributes;
// the other fields (and target's own reserved word and mask) keep their values.
void applyExtraParams(const interop::ExtraParams &material, interop::ExtraParams &target);

class PresetMaterial : public PresetBase {
public:
    interop::ExtraParams description{}; // all zero when created, not the JSON defaults
    std::string lightPresetName;        // lights preset attached to the calls; empty for none
    float lightPrimColorTint = 0.0f;
    float lightPrimAlphaAttenuation = 0.0f;
    float lightEnvColorTint = 0.0f;
    float lightEnvAlphaAttenuation = 0.0f;
    float lightScale = 1.0f;
    bool interpolationEnabled = true;

    // A preset without "description" is refused (false) and nothing else is
    // read. Every key is written whatever the mask says.
    bool readJson(const nlohmann::json &j) override;
    bool writeJson(nlohmann::json &j) const override;

    // The overrides of description.enabledAttributes and the interpolation
    // switch, applied to a call whose extra parameters hold the frame's
    // defaults (or an earlier material's overrides).
    void applyTo(GameCall &call) const;

    // The copy of an attached light that reaches the frame: position scaled
    // by lightScale and moved by the call's model translation (the matrix's
    // row 3), radius scaled, colours tinted by the call's primitive and
    // environment colours and the radius attenuated by their alphas (each
    // only when its factor is above 0; colour channels are 0..1).
    interop::PointLight attachedLight(const interop::PointLight &light, const float3 &modelTranslation,
                                      const float4 &primColor, const float4 &envColor) const;

    // Calls sink(const interop::PointLight &) with the attached copy of each
    // enabled light of the lights preset named by lightPresetName. The lights
    // preset's own enabled flag is not consulted: a disabled preset still
    // lends its lights to materials.
    template <typename Sink>
    void forEachAttachedLight(const PresetLightsLibrary &lights, const GameCall &call, const float3 &modelTranslation,
                              Sink &&sink) const {
        if (lightPresetName.empty()) return;
        const auto it = lights.presets.find(lightPresetName);
        if (it == lights.presets.end()) return;
        for (const auto &[name, light] : it->second.lights) {
            if (!light.enabled) continue;
            sink(attachedLight(light.description, modelTranslation, call.callDesc.primColor,
                               call.callDesc.envColor));
        }
    }
};

using PresetMaterialLibrary = PresetLibrary<PresetMaterial>;

} // namespace Lumir
