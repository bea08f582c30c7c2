/*
 * Gathers light records from the renderer state and condenses them into one estimated sun and one
 * ambient colour. Directional records that share a direction are merged into a single entry,
 * ambient records go into a running sum, and the two estimate functions only read these totals.
 * The totals build up until reset() clears them, so a record processed twice counts twice.
 */
#include "lumir/lumir_light_manager.h"

#include <bit>
#include <cmath>

#include "lumir/lumir_state.h"

namespace Lumir {

namespace {

// Records are held as host-order words, so guest byte A sits at A ^ 3.
uint8_t recordU8(const uint8_t *record, uint32_t offset) { return record[offset ^ 3]; }
int8_t recordS8(const uint8_t *record, uint32_t offset) { return int8_t(record[offset ^ 3]); }

const uint8_t *lightRecord(const State *state, uint8_t index) {
    // A missing state or an index past the light table gives null, which both process functions
    // treat as nothing to add.
    if (state == nullptr || state->rsp == nullptr || index >= RSP::LightRecordCount) return nullptr;
    return state->rsp->lights[index];
}

interop::float3 recordColor(const uint8_t *record) {
    return interop::float3{float(recordU8(record, 0)), float(recordU8(record, 1)), float(recordU8(record, 2))} / 255.0f;
}

} // namespace

void LightManager::reset() {
    directionalLights.clear();
    ambientSum = {};
    ambientCount = 0;
}

void LightManager::processLight(const State *state, uint8_t index, bool skipPointLights) {
    if (const uint8_t *record = lightRecord(state, index)) addDirectionalRecord(record, skipPointLights);
}

void LightManager::processAmbientLight(const State *state, uint8_t index) {
    if (const uint8_t *record = lightRecord(state, index)) addAmbientRecord(record);
}

void LightManager::addDirectionalRecord(const uint8_t *record, bool skipPointLights) {
    // A nonzero byte 3 marks a point light. When such lights are not skipped, bytes 8 to 10 are
    // still read as a direction.
    if (skipPointLights && recordU8(record, 3) != 0) return;
    const interop::float3 c = recordColor(record);
    const interop::float4 d{float(recordS8(record, 8)) / 127.0f, float(recordS8(record, 9)) / 127.0f,
                            float(recordS8(record, 10)) / 127.0f, 0.0f};
    // The squared length of the colour is its weight, so bright lights dominate a merged entry.
    // White (1, 1, 1) with weight 3 and red (1, 0, 0) with weight 1 in one direction sum to (4, 3,
    // 3) over 4, which gives (1, 0.75, 0.75).
    const float intensity = c.x * c.x + c.y * c.y + c.z * c.z;
    const interop::float4 contribution{c.x * intensity, c.y * intensity, c.z * intensity, 0.0f};
    for (Directional &entry : directionalLights) {
        // Exact comparison is enough because equal record bytes divide to equal floats.
        if (entry.direction.x == d.x && entry.direction.y == d.y && entry.direction.z == d.z) {
            entry.weightedColor = entry.weightedColor + contribution;
            entry.weight += intensity;
            return;
        }
    }
    directionalLights.push_back(Directional{d, contribution, intensity});
}

void LightManager::addAmbientRecord(const uint8_t *record) {
    const interop::float3 c = recordColor(record);
    ambientSum = ambientSum + interop::float4{c.x, c.y, c.z, 0.0f};
    ambientCount++;
}

interop::PointLight LightManager::estimatedSunLight(float intensity, float distance) const {
    const Directional *chosen = nullptr;
    float maximum = 0.0f;
    for (const Directional &entry : directionalLights) {
        // Starting at zero with a strict test keeps black lights from being chosen, so the
        // division by weight below is never by zero. On a tie the earliest entry wins.
        if (entry.weight > maximum) {
            maximum = entry.weight;
            chosen = &entry;
        }
    }
    interop::float3 s{0.5f, 1.0f, 0.0f};
    interop::float3 k{0.8f, 0.7f, 0.6f};
    if (chosen != nullptr) {
        s = interop::float3{chosen->direction.x, chosen->direction.y, chosen->direction.z};
        k = interop::float3{chosen->weightedColor.x, chosen->weightedColor.y, chosen->weightedColor.z} / chosen->weight;
    }
    const float length = std::sqrt(s.x * s.x + s.y * s.y + s.z * s.z);
    // A lit entry whose direction is zero has no position to aim from: the
    // sun then stands straight above.
    const interop::float3 unit = length > 0.0f ? s / length : interop::float3{0.0f, 1.0f, 0.0f};

    interop::PointLight light{};
    light.position = unit * distance;
    light.direction = s;
    light.diffuseColor = k * intensity;
    light.attenuationRadius = std::bit_cast<float>(0x51BA43B7u);
    light.pointRadius = distance * 0.01f;
    light.spotFalloffCosine = 1.0f;
    light.spotMaxCosine = 1.0f;
    light.specularColor = k * intensity * 0.5f;
    light.shadowOffset = 0.0f;
    light.attenuationExponent = 1.0f;
    light.flickerIntensity = 0.0f;
    light.groupBits = 1;
    return light;
}

interop::float3 LightManager::estimatedAmbientLight(float scale) const {
    // Without any ambient record the average would divide by zero. Black records still count and
    // pull the average down.
    if (ambientCount == 0) return interop::float3{0.0f, 0.0f, 0.0f};
    return interop::float3{ambientSum.x, ambientSum.y, ambientSum.z} / float(ambientCount) * scale;
}

} // namespace Lumir
