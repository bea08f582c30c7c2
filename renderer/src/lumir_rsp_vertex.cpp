// RSP vertex loads.
//
// The renderer does not light or texture vertices on the CPU. A load
// appends every vertex, stamped with the indices of the matrices, lights,
// fog and look-at vectors in force, to the per-vertex arrays of the current
// workload; the GPU vertex pass does the rest. The CPU computes only what
// the walk itself needs: clip and screen positions for triangle bounds,
// back-face tests and the depth and w branches.
//
// Light, fog and look-at records are written only when their change flag is
// set, so one light set serves every load until lights or the extended
// matrices change. Slots map to global vertex indices (positions in the
// arrays) until a later load of the slot or a reset.
#include <cmath>
#include <cstring>

#include "lumir/lumir_interpreter.h"
#include "lumir/lumir_state.h"
#include "lumir_rsp_diagnostics.h"

namespace Lumir {

namespace {
// Geometry-mode bits the vertex path reads, the same in every family.
constexpr uint32_t GeometryFog = 0x10000;
constexpr uint32_t GeometryLighting = 0x20000;
constexpr uint32_t GeometryTextureGen = 0x40000;
constexpr uint32_t GeometryTextureGenLinear = 0x80000;
constexpr uint32_t GeometryPointLighting = 0x400000;

// Fields of a record held as host-order guest words; the record starts at a
// 4-byte aligned guest offset.
int16_t recordS16(const uint8_t *record, uint32_t offset) {
    int16_t value;
    std::memcpy(&value, record + (offset ^ 2), 2);
    return value;
}
uint8_t recordU8(const uint8_t *record, uint32_t offset) { return record[offset ^ 3]; }
int8_t recordS8(const uint8_t *record, uint32_t offset) { return int8_t(record[offset ^ 3]); }
void recordWrite16(uint8_t *record, uint32_t offset, int16_t value) { std::memcpy(record + (offset ^ 2), &value, 2); }
void recordWrite8(uint8_t *record, uint32_t offset, uint8_t value) { record[offset ^ 3] = value; }

} // namespace

uint32_t RSP::vertexCount() const { return uint32_t(state->currentWorkload().drawData.worldIndices.size()); }

const uint8_t *RSP::vertexLoadSource(uint32_t address, uint32_t count, uint32_t first, uint32_t stride,
                                     const uint8_t *(&segments)[2]) {
    if (first > 255 || uint64_t(first) + count > VertexSlotCount) {
        return nullptr;
    }
    if (!state->roomForVertices(count) || !roomForRecords(true)) {
        return nullptr;
    }
    const uint8_t *records = state->guestRange(address, uint64_t(stride) * count, "vertex");
    if (records == nullptr) {
        return nullptr;
    }
    for (uint32_t i = 0; i < 2; i++) {
        segments[i] = nullptr;
        if (!vertexSegmentEnabled[i]) continue;
        // The load's first vertex is vertex k of the segment; a load before
        // the segment's base has no vertex there.
        const int64_t k = (int64_t(address) - int64_t(fromSegmentedMasked(vertexSegmentBase[i]))) / stride;
        const uint64_t start = k < 0 ? UINT64_MAX : fromSegmentedMasked(vertexSegmentAddress[i]) + 12 * uint64_t(k);
        segments[i] = state->guestRange(start, 12 * uint64_t(count), "vertex segment");
        if (segments[i] == nullptr) return nullptr;
    }
    return records;
}

void RSP::setVertex(uint32_t address, uint32_t count, uint32_t first) {
    const uint32_t a = fromSegmentedMasked(address);
    const uint8_t *segments[2];
    const uint8_t *source = vertexLoadSource(a, count, first, 16, segments);
    if (source == nullptr) {
        return;
    }
    if (diagnostics != nullptr) {
        diagnostics->vertexLoad(a, count, first, source, modelViewProj);
    }
    std::memcpy(rawVertices[first], source, 16 * size_t(count));
    setVertexCommon<true, 16u>(first, first + count, segments);
}

void RSP::setVertexPD(uint32_t address, uint32_t count, uint32_t first) {
    const uint8_t *segments[2];
    const uint8_t *source = vertexLoadSource(fromSegmentedMaskedPD(address), count, first, 12, segments);
    if (source == nullptr) {
        return;
    }
    // Each colour is a word of the colour table at a byte offset of its own.
    for (uint32_t i = 0; i < count; i++) {
        const uint64_t colorAddress = uint64_t(pdVertexColorBase) + recordU8(source + 12 * i, 7);
        if (state->guestRange(colorAddress, 4, "vertex") == nullptr) {
            return;
        }
    }
    for (uint32_t i = 0; i < count; i++) {
        const uint8_t *in = source + 12 * size_t(i);
        uint8_t *slot = rawVertices[first + i];
        for (uint32_t offset : {0u, 2u, 4u, 8u, 10u}) recordWrite16(slot, offset, recordS16(in, offset));
        const uint32_t colorAddress = pdVertexColorBase + recordU8(in, 7);
        for (uint32_t b = 0; b < 4; b++) recordWrite8(slot, 12 + b, state->rdram[(colorAddress + b) ^ 3]);
    }
    setVertexCommon<true, 12u>(first, first + count, segments);
}

void RSP::setVertexEXV1(uint32_t address, uint32_t count, uint32_t first) {
    const uint8_t *segments[2];
    const uint8_t *source = vertexLoadSource(fromSegmentedMasked(address), count, first, 24, segments);
    if (source == nullptr) {
        return;
    }
    DrawData &data = state->currentWorkload().drawData;
    for (uint32_t i = 0; i < count; i++) {
        const uint8_t *in = source + 24 * size_t(i);
        // The second position is where the vertex was a game frame earlier.
        for (uint32_t axis = 0; axis < 3; axis++) {
            data.velFloats.push_back(float(recordS16(in, 2 * axis)) - float(recordS16(in, 16 + 2 * axis)));
        }
        data.tcVelFloats.push_back(0.0f);
        data.tcVelFloats.push_back(0.0f);
        std::memcpy(rawVertices[first + i], in, 16);
    }
    setVertexCommon<false, 24u>(first, first + count, segments);
}

template <bool appendZeroDeltas, uint32_t stride>
void RSP::setVertexCommon(uint32_t first, uint32_t end, const uint8_t *const *segments) {
    constexpr uint32_t path = stride == 16 ? 0 : (stride == 12 ? 1 : 2);
    writeTransformRecord(path);

    DrawData &data = state->currentWorkload().drawData;
    const uint32_t mode = geometryMode();

    if ((mode & GeometryLighting) != 0) {
        if (lightsChanged) {
            const GBI *gbi = state->interpreter != nullptr ? state->interpreter->currentGBI() : nullptr;
            const bool pointLights = (mode & GeometryPointLighting) != 0 && gbi != nullptr && gbi->pointLighting;
            lightRecordIndex = uint32_t(data.lights.size());
            lightRecordCount = lightCount + 1;
            // Directional lights first; the last record is the ambient light.
            for (uint32_t i = 0; i <= lightCount; i++) {
                const uint8_t *record = lights[i];
                interop::RSPLight light{};
                light.col = float3{float(recordU8(record, 0)), float(recordU8(record, 1)), float(recordU8(record, 2))} / 255.0f;
                light.colc = float3{float(recordU8(record, 4)), float(recordU8(record, 5)), float(recordU8(record, 6))} / 255.0f;
                const uint8_t kc = recordU8(record, 3);
                if (pointLights && kc != 0) {
                    light.posDir = float3{float(recordS16(record, 8)), float(recordS16(record, 10)), float(recordS16(record, 12))};
                    light.kc = kc;
                    light.kl = recordU8(record, 7);
                    light.kq = recordU8(record, 14);
                } else {
                    // Not normalised: the vertex pass normalises.
                    const float3 direction{float(recordS8(record, 8)), float(recordS8(record, 9)), float(recordS8(record, 10))};
                    light.posDir = mul(direction, extViewProj3x3);
                }
                data.lights.push_back(light);
            }
            state->updateDrawStatusAttribute(DrawAttribute::Lights);
            lightsChanged = false;
        }
        currentLightIndex = uint16_t(lightRecordIndex);
        currentLightCount = uint8_t(lightRecordCount);
    } else {
        currentLightIndex = 0;
        currentLightCount = 0;
    }

    if ((mode & GeometryFog) != 0) {
        if (fogChanged) {
            fogRecordIndex = uint32_t(data.fogs.size());
            data.fogs.push_back(interop::RSPFog{fogMultiplier, fogOffset});
            fogChanged = false;
        }
        currentFogIndex = uint16_t(fogRecordIndex + 1);
    } else {
        currentFogIndex = 0;
    }

    const bool textureGen = (mode & GeometryLighting) != 0 && (mode & GeometryTextureGen) != 0;
    if (textureGen) {
        if (lookAtChanged) {
            lookAtRecordIndex = uint32_t(data.lookAts.size());
            data.lookAts.push_back(interop::RSPLookAt{mul(lookAtX, extViewProj3x3), mul(lookAtY, extViewProj3x3)});
            lookAtChanged = false;
        }
        currentLookAtWord = uint16_t(1u | ((mode & GeometryTextureGenLinear) != 0 ? 2u : 0u) | (lookAtRecordIndex << 2));
    } else {
        currentLookAtWord = 0;
    }

    const uint32_t firstGlobal = uint32_t(data.worldIndices.size());
    for (uint32_t i = first; i < end; i++) {
        const uint8_t *vertex = rawVertices[i];
        const uint32_t g = uint32_t(data.worldIndices.size());
        data.posFloats.push_back(float(recordS16(vertex, 0)));
        data.posFloats.push_back(float(recordS16(vertex, 2)));
        data.posFloats.push_back(float(recordS16(vertex, 4)));
        for (uint32_t b = 12; b < 16; b++) data.colBytes.push_back(recordU8(vertex, b));
        data.vertexViewportIndices.push_back(currentProjectionIndex);
        data.worldIndices.push_back(currentTransformIndex);
        data.fogIndices.push_back(currentFogIndex);
        data.lightIndices.push_back(currentLightIndex);
        data.lightCounts.push_back(currentLightCount);
        data.lookAtIndices.push_back(currentLookAtWord);
        vertexSlots[i] = g;
        vertexSlotUsed.reset(i);
        if constexpr (appendZeroDeltas) {
            data.velFloats.insert(data.velFloats.end(), {0.0f, 0.0f, 0.0f});
            data.tcVelFloats.insert(data.tcVelFloats.end(), {0.0f, 0.0f});
        }
    }
    const uint32_t count = end - first;

    // Extended vertex segments replace positions or deltas by host floats.
    if (segments[0] != nullptr) {
        std::memcpy(&data.posFloats[3 * size_t(firstGlobal)], segments[0], 12 * size_t(count));
    }
    if (segments[1] != nullptr) {
        std::memcpy(&data.velFloats[3 * size_t(firstGlobal)], segments[1], 12 * size_t(count));
    }

    // No clipping and no guard against w = 0: such positions are kept as
    // they are and the triangle path leaves them out of its bounds.
    const interop::RSPViewport &viewport = viewportStack[viewportStackSize - 1];
    for (uint32_t g = firstGlobal; g < firstGlobal + count; g++) {
        const float *p = &data.posFloats[3 * size_t(g)];
        const float4 clip = mul(float4{p[0], p[1], p[2], 1.0f}, modelViewProj);
        data.clipPositions.push_back(clip);
        data.screenPositions.push_back(float3{clip.x / clip.w * viewport.scale.x + viewport.translate.x,
                                              -clip.y / clip.w * viewport.scale.y + viewport.translate.y,
                                              clip.z / clip.w * viewport.scale.z + viewport.translate.z});
    }

    for (uint32_t i = first; i < end; i++) {
        if (textureGen) {
            // The vertex pass generates the coordinates; it needs the scale.
            data.tcFloats.push_back(float(textureScaleS));
            data.tcFloats.push_back(float(textureScaleT));
        } else {
            const uint8_t *vertex = rawVertices[i];
            data.tcFloats.push_back(float(textureScaleS) * float(recordS16(vertex, 8)) * 0x1p-21f);
            data.tcFloats.push_back(float(textureScaleT) * float(recordS16(vertex, 10)) * 0x1p-21f);
        }
    }
}

void RSP::modifyVertex(uint32_t slot, uint32_t where, uint32_t value) {
    if (slot >= VertexSlotCount) {
        return;
    }
    DrawData &data = state->currentWorkload().drawData;
    uint32_t g = vertexSlots[slot];
    // A slot loaded before the workload changed names no vertex of this one.
    if (g >= data.worldIndices.size()) {
        return;
    }
    if (vertexSlotUsed.test(slot)) {
        // Triangles already recorded keep the vertex they were drawn with.
        const auto copy = [g](auto &list, size_t width) {
            for (size_t k = 0; k < width; k++) {
                const auto element = list[width * g + k];
                list.push_back(element);
            }
        };
        copy(data.posFloats, 3);
        copy(data.velFloats, 3);
        copy(data.colBytes, 4);
        copy(data.tcFloats, 2);
        copy(data.tcVelFloats, 2);
        copy(data.vertexViewportIndices, 1);
        copy(data.worldIndices, 1);
        copy(data.fogIndices, 1);
        copy(data.lightIndices, 1);
        copy(data.lightCounts, 1);
        copy(data.lookAtIndices, 1);
        copy(data.clipPositions, 1);
        copy(data.screenPositions, 1);
        g = uint32_t(data.worldIndices.size() - 1);
        vertexSlots[slot] = g;
        vertexSlotUsed.reset(slot);
    }

    switch (where) {
    case 16: // colour: final, no lighting or fog
        for (uint32_t b = 0; b < 4; b++) data.colBytes[4 * size_t(g) + b] = uint8_t(value >> (24 - 8 * b));
        data.fogIndices[g] = 0;
        data.lightIndices[g] = 0;
        data.lightCounts[g] = 0;
        break;
    case 20: // texture coordinates, 10.5
        data.tcFloats[2 * size_t(g)] = float(int16_t(value >> 16)) / 32.0f;
        data.tcFloats[2 * size_t(g) + 1] = float(int16_t(value & 0xFFFF)) / 32.0f;
        data.lookAtIndices[g] = 0;
        break;
    case 24: // screen x and y, 13.2
        data.modifyWords.push_back(2 * g);
        data.modifyWords.push_back(value);
        data.screenPositions[g].x = float(int16_t(value >> 16)) / 4.0f;
        data.screenPositions[g].y = float(int16_t(value & 0xFFFF)) / 4.0f;
        break;
    case 28: // screen z, 16.16
        data.modifyWords.push_back(2 * g + 1);
        data.modifyWords.push_back(value);
        data.screenPositions[g].z = float(value) / 65536.0f;
        break;
    default:
        break;
    }
}

} // namespace Lumir
