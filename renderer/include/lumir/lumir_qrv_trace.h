// Pure parts of the lighting add-on's trace pass: the tuning values read from
// the preset in force, the quality level and the "QRV_RT_*" variables; the
// light rig handed to the trace program; and the parameter block both are
// packed into.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "lumir/qrv_logic_light_presets.h"

namespace Lumir::QrvTrace {

// Reads one variable; nullopt when it is not set.
using EnvLookup = std::function<std::optional<std::string>(const char *name)>;

struct Tuning {
    std::array<float, 3> key{};     // key-light position
    bool generatedRig = false;      // "QRV_RT_LIGHTS" set: the generated rig even with explicit lights
    uint32_t fills = 0;             // 0..4
    float spread = 0, keyWeight = 0, cullSign = 1;
    float shadow = 0, characterShadow = 0, lightSize = 0, clearance = 0, falloff = 0;
    bool colorSplit = false;
    float sheen = 0, sheenShininess = 1, rim = 0, rimPower = 1;
    bool sheenSplit = false;
    float temporal = 0;
    uint32_t samples = 1, aoSamples = 0;
    float aoRadius = 0, ao = 0, aoRadiusCharacter = 0, aoCharacter = 0, aoGain = 0, aoGainCharacter = 0;
    bool aoSmooth = true, aoSplit = false;
    uint32_t filterRadius = 2, shadowFilterRadius = 1, aoFilterRadius = 3;
    float shadowAlpha = 0, aoAlpha = 0;
    bool denoiseSplit = false, noise = true, noiseSplit = false;
    bool shadowSmooth = true, shadowSmoothCycle = false, shadowSmoothSplit = false;
    float terminatorFade = 0, darkness = 0, darknessEdge = 0;
};

// The values of one trace: the preset's, the quality level's (0..3) and
// the overrides. `origin` is the preset's origin (its anchor in the scene).
Tuning readTuning(const QrvLogic::LightPreset &preset, uint32_t quality, const std::array<float, 3> &origin,
                  const EnvLookup &env);

// Pixels kept around the traced rectangle so the filters see whole kernels.
uint32_t traceMargin(const Tuning &tuning);

struct Light {
    std::array<float, 4> position{}; // x, y, z, weight
    std::array<float, 3> color{};
};
struct Glow {
    std::array<float, 4> position{}; // x, y, z, range
    std::array<float, 3> color{};
    float intensity = 0;
};
struct Rig {
    std::vector<Light> lights;                  // at most 8
    std::vector<Glow> glows;                    // at most 4
    std::vector<std::array<float, 4>> litAreas; // x, z, radius, edge; at most 2
    float floorY = 0;
};
inline constexpr uint32_t MaxLights = 8, MaxFills = 4, MaxGlows = 4, MaxLitAreas = 2;

// `seconds` runs from the process's first trace and drives glow flicker.
Rig buildRig(const QrvLogic::LightPreset &preset, const Tuning &tuning, const std::array<float, 3> &origin,
             double seconds, float floorY);

// The parameter block of the trace and filter programs (1024 bytes at most).
struct Params {
    enum Flag : uint32_t {
        ColorSplit = 1u << 0,
        SheenSplit = 1u << 1,
        AoSmooth = 1u << 2,
        AoSplit = 1u << 3,
        DenoiseSplit = 1u << 4,
        Noise = 1u << 5,
        NoiseSplit = 1u << 6,
        ShadowSmooth = 1u << 7,
        ShadowSmoothSplit = 1u << 8,
        AoOff = 1u << 9,
        HistoryValid = 1u << 10,
    };
    float keyPosition[4];
    float viewport[4];
    uint32_t traceSize[2];
    uint32_t rectOrigin[2];
    uint32_t debugMode, counter, flags, fills;
    float traceRatio, floorY, cullSign, temporal;
    uint32_t lightCount, glowCount, litAreaCount, samples;
    float shadow, characterShadow, spread, keyWeight;
    float lightSize, clearance, falloff, terminatorFade;
    float sheen, sheenShininess, rim, rimPower;
    uint32_t aoSamples, filterRadius, shadowFilterRadius, aoFilterRadius;
    float aoRadius, ao, aoRadiusCharacter, aoCharacter;
    float aoGain, aoGainCharacter, shadowAlpha, aoAlpha;
    float darkness, darknessEdge, padding[2];
    float previousViewProj[16];
    float lights[MaxLights][8];  // x, y, z, weight, r, g, b, -
    float glows[MaxGlows][8];    // x, y, z, range, r, g, b, intensity
    float litAreas[MaxLitAreas][4];
};
static_assert(sizeof(Params) <= 1024);

} // namespace Lumir::QrvTrace
