// Lights seen by the draw calls of one projection, and the sun estimated from
// them for the lighting extras, which work with point lights only.
#pragma once

#include <cstdint>
#include <vector>

#include "lumir/lumir_interop.h"

namespace Lumir {

struct State;

class LightManager {
public:
    // One distinct light direction and the lights that shared it.
    struct Directional {
        interop::float4 direction{};     // signed bytes / 127, w = 0
        interop::float4 weightedColor{}; // sum of colour x intensity
        float weight = 0.0f;             // sum of intensities
    };

    std::vector<Directional> directionalLights; // in order of first appearance
    interop::float4 ambientSum{};
    int32_t ambientCount = 0;

    // Keeps the list's storage.
    void reset();
    // Light record `index` of the state's RSP as a directional light; a
    // point light is skipped when `skipPointLights`. Indexes past the records
    // are ignored.
    void processLight(const State *state, uint8_t index, bool skipPointLights);
    void processDirLight(const State *state, uint8_t index) { processLight(state, index, false); }
    void processAmbientLight(const State *state, uint8_t index);

    // Contributions read from a raw 16-byte record in guest word order.
    void addDirectionalRecord(const uint8_t *record, bool skipPointLights);
    void addAmbientRecord(const uint8_t *record);

    // The most used direction weighted by brightness, as a far point light.
    // Without any lit direction a warm light from above and to the side.
    interop::PointLight estimatedSunLight(float intensity, float distance) const;
    // Mean ambient colour times `scale`; zero when no ambient light was seen.
    interop::float3 estimatedAmbientLight(float scale) const;
};

} // namespace Lumir
