// Rules and tuning tables of the ray-traced lighting pass: when a trace may be
// reused, the signature of a pass, quality levels with their ambient
// occlusion, denoise and sheen settings, light-colour normalisation, the
// blue-noise dither tile, darkening outside a venue's lit area and which pass
// of a frame darkens the rays that miss. Pure functions apart from the two
// miss-darkening records, which their owner keeps on one thread.
#pragma once

#include <array>
#include <cstdint>
#include <unordered_map>
#include <vector>

namespace Lumir::QrvLogic {

// Trace scheduling. Frame numbers are the lighting pass's own counter.
bool shadowCasterFresh(uint64_t now, uint64_t lastSeen);
// 2 when scale <= 0, else 0 with the flag set and 1 without.
uint32_t traceArea(bool flag, float scale);
bool traceRender(bool enabled, bool reusable, uint32_t framesSinceTrace);
bool reusableTrace(bool havePrevious, uint64_t previousSignature, uint64_t signature, bool flagA, bool flagB);
// FNV-1a over the count and each value, all as little-endian 64-bit numbers.
uint64_t passSignature(const uint32_t *values, uint32_t count);

struct RtPreset {
    float traceScale;
    float maxTraceLines; // 0: no cap
    uint32_t samples;
    uint32_t countA;
    uint32_t countB;
};

struct AoSettings {
    uint32_t samples;
    float strength;
    float characterStrength;
    float radius;
    float characterRadius;
    float gain;
    float characterGain;
    bool operator==(const AoSettings &) const = default;
};

struct DenoiseSettings {
    uint32_t shadowFilterRadius;
    uint32_t aoFilterRadius;
    float shadowAlpha;
    float aoAlpha;
};

struct SheenSettings {
    float sheen;
    float sheenShininess;
    float rim;
    float rimPower;
};

// Levels above 3 use level 3.
RtPreset rtPreset(uint32_t level);
// The caller clamps the result to [0.1, 1].
float rtTraceScale(const RtPreset &preset, uint32_t targetHeight, float multiplier);
AoSettings aoSettings(uint32_t level);
// Look 1 or 2 with a non-zero sample count; anything else is level 0 (off).
AoSettings aoLookSettings(uint32_t look, uint32_t samples);
bool aoCycleOn(uint64_t timeMs, uint64_t periodMs);
DenoiseSettings denoiseSettings();
SheenSettings sheenSettings();

// Unit Rec. 709 luminance, hue kept, no channel above 2; black gives white.
std::array<float, 3> normalizedLightColor(float r, float g, float b);

// Void-and-cluster rank tile of n x n thresholds (k + 0.5) / n^2, row-major.
// Empty for 0 and above 4096; zeros when n is not a power of two.
std::vector<float> blueNoiseTile(uint32_t n);

// Darkening beyond a venue's receiver radius. 1 = untouched.
float darknessRamp(float distance, float edge, float ramp);
float outsideDarknessFactor(float distance, float edge, float ramp, float darkness);
// litAreas: (x, z, radius, ramp); only the first two count.
float outsideDarknessAt(float x, float z, float centerX, float centerZ, float edge, float ramp, float darkness,
                        const std::vector<std::array<float, 4>> &litAreas);
// Horizontal distance from (x, z) to where the ray meets the floor plane;
// 1e9 when it never does.
float missFloorDistance(const std::array<float, 3> &origin, const std::array<float, 3> &direction, float floorY, float x,
                        float z);

// Picks per render target and frame the one pass whose rays that miss are
// darkened: the first pass near the target's decaying peak size.
struct MissDarkening {
    struct Target {
        uint64_t frame = ~uint64_t(0);
        bool darkened = false;
        float peak = 0.0f;
    };
    std::unordered_map<const void *, Target> targets;

    bool darkenThisPass(const void *target, uint64_t frame, uint64_t count);
};

// Picks the pass (by number) that darkens misses; a challenger takes over
// only after beating the chosen pass by 25 % at 15 frame ends in a row.
struct MissDarkeningPass {
    static constexpr uint32_t None = ~uint32_t(0);
    uint64_t frame = ~uint64_t(0);
    uint32_t chosen = None;
    uint32_t best = None;
    uint64_t bestCount = 0;
    uint64_t chosenCount = 0;
    uint32_t streak = 0;
    uint32_t challenger = None;

    bool darkenThisPass(uint64_t frame, uint32_t pass, uint64_t count);
    // Closes the current frame; use this or the next frame's first call.
    void finishFrame();

private:
    void resetChallenge();
};

} // namespace Lumir::QrvLogic
