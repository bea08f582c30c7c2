/*
 * Turns a light preset, a quality level and environment overrides into the numbers a trace runs
 * with. readTuning comes first and resolves each setting to its override or its default; buildRig
 * then combines that Tuning with the preset to place lights, glows and lit areas in world space,
 * and traceMargin derives the border from the filter radii. Nothing is kept between calls, so the
 * caller passes in the origin and the time.
 */
#include "lumir/lumir_qrv_trace.h"

#include <algorithm>
#include <cstdlib>

#include "lumir/qrv_logic_raytrace.h"

namespace Lumir::QrvTrace {

namespace {

// Holds only a reference to the lookup, so it must not outlive it. An empty lookup makes every
// setting use its fallback.
struct Reader {
    const EnvLookup &env;

    std::optional<double> number(const char *name) const {
        const std::optional<std::string> text = env ? env(name) : std::nullopt;
        if (!text) return std::nullopt;
        // Text that is not a number reads as 0, so a variable set to "abc" overrides the fallback
        // with 0 instead of being ignored.
        return std::atof(text->c_str());
    }
    float value(const char *name, float fallback) const {
        const std::optional<double> read = number(name);
        return read ? float(*read) : fallback;
    }
    bool flag(const char *name, bool fallback) const {
        const std::optional<double> read = number(name);
        return read ? *read != 0.0 : fallback;
    }
    // Whole numbers; negative values become `negative`.
    uint32_t count(const char *name, uint32_t fallback, uint32_t low, uint32_t high, uint32_t negative) const {
        const std::optional<double> read = number(name);
        if (!read) return std::clamp(fallback, low, high);
        const double whole = *read;
        // Written as a negated test so that NaN takes this path as well.
        if (!(whole >= 0.0)) return negative;
        // Clamping happens in double before the cast, so a huge value becomes `high` instead of
        // overflowing. Fractions are cut off: 2.7 gives 2.
        return uint32_t(std::clamp(whole, double(low), double(high)));
    }
};

} // namespace

Tuning readTuning(const QrvLogic::LightPreset &preset, uint32_t quality, const std::array<float, 3> &origin,
                  const EnvLookup &env) {
    const Reader read{env};
    const QrvLogic::RtPreset level = QrvLogic::rtPreset(std::min<uint32_t>(quality, 3));
    const QrvLogic::AoSettings ao = QrvLogic::aoSettings(std::min<uint32_t>(quality, 3));
    const QrvLogic::DenoiseSettings denoise = QrvLogic::denoiseSettings();
    const QrvLogic::SheenSettings sheen = QrvLogic::sheenSettings();
    Tuning t;
    // An override is an absolute world coordinate, while the preset's centre is relative to the
    // origin. With origin x 100 and centre x 20 the key sits at 120, but an override of 5 puts it
    // at 5.
    t.key = {read.value("QRV_RT_LIGHT_X", origin[0] + preset.center[0]),
             read.value("QRV_RT_LIGHT_Y", origin[1] + preset.center[1]),
             read.value("QRV_RT_LIGHT_Z", origin[2] + preset.center[2])};
    t.shadow = read.value("QRV_RT_SHADOW", preset.shadow);
    t.spread = read.value("QRV_RT_LIGHT_SPREAD", preset.spread);
    // Being set is enough, even to 0: buildRig then ignores the preset's own light list and
    // generates a key light with fills.
    t.generatedRig = read.number("QRV_RT_LIGHTS").has_value();
    t.fills = read.count("QRV_RT_LIGHTS", preset.fills, 0, MaxFills, MaxFills);
    t.cullSign = read.value("QRV_RT_CULL_SIGN", 1.0f);
    t.keyWeight = read.value("QRV_RT_KEY_WEIGHT", preset.keyWeight);
    t.characterShadow = read.value("QRV_RT_SHADOW_CHAR", preset.characterShadow);
    t.lightSize = read.value("QRV_RT_LIGHT_SIZE", preset.size);
    t.clearance = std::max(0.0f, preset.clearance);
    // With the floor as first argument, std::max also turns a NaN override into 0.
    t.falloff = std::max(0.0f, read.value("QRV_RT_FALLOFF", preset.falloff));
    t.colorSplit = read.flag("QRV_RT_COLOR_SPLIT", false);
    t.sheen = std::max(0.0f, read.value("QRV_RT_SHEEN", sheen.sheen));
    t.sheenShininess = std::max(1.0f, read.value("QRV_RT_SHEEN_SHININESS", sheen.sheenShininess));
    t.rim = std::max(0.0f, read.value("QRV_RT_RIM", sheen.rim));
    t.rimPower = std::max(1.0f, read.value("QRV_RT_RIM_POWER", sheen.rimPower));
    t.sheenSplit = read.flag("QRV_RT_SHEEN_SPLIT", false);
    t.temporal = read.value("QRV_RT_TEMPORAL", 0.1f);
    // At least one shadow ray; no AO rays is a valid choice.
    t.samples = read.count("QRV_RT_SAMPLES", level.samples, 1, UINT32_MAX, 1);
    t.aoSamples = read.count("QRV_RT_AO_SAMPLES", ao.samples, 0, UINT32_MAX, 0);
    t.aoRadius = read.value("QRV_RT_AO_RADIUS", ao.radius);
    t.ao = read.value("QRV_RT_AO", ao.strength);
    t.aoRadiusCharacter = read.value("QRV_RT_AO_RADIUS_CHAR", ao.characterRadius);
    t.aoCharacter = read.value("QRV_RT_AO_CHAR", ao.characterStrength);
    t.aoSmooth = read.flag("QRV_RT_AO_SMOOTH", true);
    t.aoGain = std::max(0.0f, read.value("QRV_RT_AO_GAIN", ao.gain));
    t.aoSplit = read.flag("QRV_RT_AO_SPLIT", false);
    t.filterRadius = read.count("QRV_RT_FILTER_RADIUS", 2, 1, 4, 1);
    t.shadowFilterRadius = read.count("QRV_RT_SHADOW_FILTER_RADIUS", denoise.shadowFilterRadius, 1, 4, 1);
    t.aoFilterRadius = read.count("QRV_RT_AO_FILTER_RADIUS", denoise.aoFilterRadius, 1, 4, 1);
    t.shadowAlpha = std::clamp(read.value("QRV_RT_SHADOW_ALPHA", denoise.shadowAlpha), 0.01f, 1.0f);
    t.aoAlpha = std::clamp(read.value("QRV_RT_AO_ALPHA", denoise.aoAlpha), 0.01f, 1.0f);
    t.denoiseSplit = read.flag("QRV_RT_DENOISE_SPLIT", false);
    t.aoGainCharacter = std::max(0.0f, read.value("QRV_RT_AO_GAIN_CHAR", ao.characterGain));
    t.noise = read.flag("QRV_RT_NOISE", true);
    t.noiseSplit = read.flag("QRV_RT_NOISE_SPLIT", false);
    t.shadowSmooth = read.flag("QRV_RT_SHADOW_SMOOTH", true);
    t.shadowSmoothCycle = read.flag("QRV_RT_SHADOW_SMOOTH_CYCLE", false);
    t.shadowSmoothSplit = read.flag("QRV_RT_SHADOW_SMOOTH_SPLIT", false);
    t.terminatorFade = std::clamp(read.value("QRV_RT_TERMINATOR_FADE", 0.2f), 0.0f, 1.0f);
    t.darkness = std::clamp(read.value("QRV_RT_DARKNESS", preset.outsideDarkness), 0.0f, 1.0f);
    t.darknessEdge = std::max(0.0f, read.value("QRV_RT_DARKNESS_EDGE", preset.outsideEdge));
    return t;
}

uint32_t traceMargin(const Tuning &t) {
    // One pixel more than the widest filter reaches, and at least 3. Radii of 2, 1 and 4 give 5,
    // which is also the most a Tuning from readTuning can produce.
    return std::max({3u, t.filterRadius + 1, t.shadowFilterRadius + 1, t.aoFilterRadius + 1});
}

Rig buildRig(const QrvLogic::LightPreset &preset, const Tuning &t, const std::array<float, 3> &origin, double seconds,
             float floorY) {
    Rig rig;
    if (!preset.lights.empty() && !t.generatedRig) {
        const size_t count = std::min<size_t>(preset.lights.size(), MaxLights);
        float sum = 0.0f;
        for (const std::array<float, 4> &light : preset.lights) sum += light[3];
        // Keeps the division below defined when every light has zero intensity. Two lights of 1
        // and 3 get weights 0.25 and 0.75.
        sum = std::max(1e-6f, sum);
        for (size_t i = 0; i < count; i++) {
            const std::array<float, 4> &light = preset.lights[i];
            const QrvLogic::Color3 color = QrvLogic::presetLightColor(preset, i);
            rig.lights.push_back({{light[0] + origin[0], light[1] + origin[1], light[2] + origin[2], light[3] / sum},
                                  QrvLogic::normalizedLightColor(color[0], color[1], color[2])});
        }
    } else {
        // Limits the count again because it indexes offsets, which has MaxFills entries, and t
        // need not come from readTuning.
        const uint32_t fills = std::min(t.fills, MaxFills);
        const auto keyColor = QrvLogic::normalizedLightColor(preset.keyColor[0], preset.keyColor[1], preset.keyColor[2]);
        // The key takes the full weight when there are no fills. Otherwise the fills share what it
        // leaves: a keyWeight of 0.6 with four fills gives each 0.1, so the weights still add up
        // to 1.
        rig.lights.push_back({{t.key[0], t.key[1], t.key[2], fills == 0 ? 1.0f : t.keyWeight}, keyColor});
        const auto fillColor =
            QrvLogic::normalizedLightColor(preset.fillColor[0], preset.fillColor[1], preset.fillColor[2]);
        static constexpr float offsets[MaxFills][2] = {{-1, -1}, {1, -1}, {-1, 1}, {1, 1}};
        for (uint32_t i = 0; i < fills; i++) {
            rig.lights.push_back({{t.key[0] + t.spread * offsets[i][0], t.key[1], t.key[2] + t.spread * offsets[i][1],
                                   (1.0f - t.keyWeight) / float(fills)},
                                  fillColor});
        }
    }
    const size_t glows = std::min<size_t>(preset.glows.size(), MaxGlows);
    for (size_t i = 0; i < glows; i++) {
        const std::array<float, 5> &glow = preset.glows[i];
        const QrvLogic::Color3 color = QrvLogic::presetGlowColor(preset, i);
        // The seed depends on the index (17, 7936, ...), so the glows do not all pass the same
        // one.
        const float flicker =
            QrvLogic::glowFlickerScale(seconds, uint32_t(7919 * i + 17), QrvLogic::presetGlowFlicker(preset, i));
        rig.glows.push_back({{glow[0] + origin[0], glow[1] + origin[1], glow[2] + origin[2], std::max(1.0f, glow[4])},
                             {std::max(0.0f, color[0]), std::max(0.0f, color[1]), std::max(0.0f, color[2])},
                             glow[3] * flicker});
    }
    const size_t areas = std::min<size_t>(preset.litAreas.size(), MaxLitAreas);
    for (size_t i = 0; i < areas; i++) {
        const std::array<float, 4> &area = preset.litAreas[i];
        // The second value is a z coordinate and therefore takes origin[2]. The last two are
        // passed on without the origin.
        rig.litAreas.push_back({area[0] + origin[0], area[1] + origin[2], area[2], area[3]});
    }
    rig.floorY = floorY;
    return rig;
}

} // namespace Lumir::QrvTrace
