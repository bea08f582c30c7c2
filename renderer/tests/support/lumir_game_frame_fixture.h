// Synthetic workloads for game-frame matching and the per-frame processors:
// a ring of workload slots and a builder that appends cameras, world
// transforms with their vertices, tiles, look-ats and draw calls the way the
// interpreter records them (index 0 of each transform list is the default
// entry every workload starts with).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "lumir/lumir_game_frame.h"
#include "lumir/lumir_math.h"
#include "lumir/lumir_workload.h"

namespace lumir_test {

using Lumir::float4x4;

struct TestRing : Lumir::WorkloadSlots {
    std::vector<std::unique_ptr<Lumir::Workload>> slots;
    TestRing() {
        for (uint32_t i = 0; i < Count; i++) slots.push_back(std::make_unique<Lumir::Workload>());
    }
    Lumir::Workload &workload(uint32_t slot) override { return *slots.at(slot); }
};

inline float4x4 translation(float x, float y, float z) { return Lumir::matrixTranslation({x, y, z}); }

// Rows of a turn of `radians` about z, scaled by s, then moved to (x, y, z).
inline float4x4 turnZ(float radians, float s, float x, float y, float z) {
    float4x4 m = float4x4::identity();
    const float c = std::cos(radians) * s, n = std::sin(radians) * s;
    m[0] = {c, n, 0, 0};
    m[1] = {-n, c, 0, 0};
    m[2] = {0, 0, s, 0};
    m[3] = {x, y, z, 1};
    return m;
}

inline float4x4 perspectiveProjection() {
    float4x4 p{};
    p[0][0] = 1.5f;
    p[1][1] = 2.0f;
    p[2][2] = -1.0f;
    p[2][3] = -1.0f;
    p[3][2] = -2.0f;
    return p;
}

class WorkloadBuilder {
public:
    // A workload begun at `frame` with one 320x240 pair drawing over all of it.
    WorkloadBuilder(Lumir::Workload &workload, uint64_t frame) : w(workload), d(workload.drawData) {
        w.begin(frame);
        w.addFramebufferPair(0x100000, 0, 2, 320, 0x200000);
        pair().drawRect = Lumir::FixedRect(0, 0, 320 * 4, 240 * 4);
    }

    Lumir::FramebufferPair &pair() { return w.fbPairs[w.fbPairCount - 1]; }

    uint32_t addGroup(const Lumir::TransformGroup &group) {
        d.transformGroups.push_back(group);
        return uint32_t(d.transformGroups.size() - 1);
    }

    // A projection record (view and projection) with a 320x240 viewport; its index.
    uint32_t addCamera(const float4x4 &view, const float4x4 &proj, uint32_t group = 0) {
        d.viewTransforms.push_back(view);
        d.projTransforms.push_back(proj);
        d.viewProjTransforms.push_back(hlsl::mul(view, proj));
        d.projectionGroupIndices.push_back(group);
        d.viewports.push_back({{160.0f, 120.0f, 511.0f}, {160.0f, 120.0f, 511.0f}});
        for (int16_t ratio : {-1, -1, 1, 1}) d.viewportClipRatios.push_back(ratio);
        d.viewportOrigins.push_back(0x800);
        return uint32_t(d.viewTransforms.size() - 1);
    }

    // Opens a projection of the pair on record `t`.
    Lumir::Projection &beginProjection(uint32_t t, Lumir::Projection::Type type = Lumir::Projection::Perspective) {
        pair().changeProjection(t, type);
        return pair().projections[pair().projectionCount - 1];
    }

    // A world transform owning `positions.size() / 3` new vertices; with
    // `independent` its camera-independent matrix is `world` itself.
    uint32_t addTransform(const float4x4 &world, uint32_t group, uint32_t addressKey,
                          const std::vector<float> &positions = {}, const std::vector<float> &texcoords = {},
                          bool independent = true) {
        const uint32_t t = uint32_t(d.worldTransforms.size());
        d.worldTransforms.push_back(world);
        d.localTransforms.push_back(world);
        d.baseTransforms.push_back(float4x4::identity());
        d.localTransformValid.push_back(independent ? 1 : 0);
        d.transformGroupIndices.push_back(group);
        d.transformAddresses.push_back(addressKey);
        d.transformAddressKeys.push_back(addressKey);
        d.transformFirstVertices.push_back(uint32_t(d.worldIndices.size()));
        const size_t vertices = positions.size() / 3;
        for (size_t v = 0; v < vertices; v++) {
            d.worldIndices.push_back(uint16_t(t));
            d.vertexViewportIndices.push_back(0);
            d.lookAtIndices.push_back(0);
            for (int c = 0; c < 3; c++) {
                d.posFloats.push_back(positions[3 * v + c]);
                d.velFloats.push_back(0.0f);
            }
            for (int c = 0; c < 2; c++) {
                d.tcFloats.push_back(2 * v + c < texcoords.size() ? texcoords[2 * v + c] : 0.0f);
                d.tcVelFloats.push_back(0.0f);
            }
        }
        return t;
    }

    // One RDP tile (with its call tile); its index.
    uint32_t addTile(float uls, float ult, float lrs, float lrt, uint32_t masks = 32, uint32_t maskt = 32,
                     uint64_t hash = 0x1234) {
        Lumir::interop::RDPTile tile{};
        tile.siz = 2;
        tile.stride = 64;
        tile.masks = masks;
        tile.maskt = maskt;
        tile.shifts = tile.shiftt = 1.0f;
        tile.uls = uls;
        tile.ult = ult;
        tile.lrs = lrs;
        tile.lrt = lrt;
        d.rdpTiles.push_back(tile);
        Lumir::DrawCallTile callTile;
        callTile.tmemHashOrID = hash;
        d.callTiles.push_back(callTile);
        return uint32_t(d.rdpTiles.size() - 1);
    }

    // A draw call over world transforms [minT, maxT] with `tileCount` tiles
    // from `tileIndex`, into the last projection; its first face index names
    // `faceVertex`.
    Lumir::GameCall &addCall(uint16_t minT, uint16_t maxT, uint32_t triangles = 1, uint32_t tileIndex = 0,
                             uint32_t tileCount = 0, uint32_t geometryMode = 0, uint32_t faceVertex = 0) {
        Lumir::GameCall call;
        call.callDesc.minWorldMatrix = minT;
        call.callDesc.maxWorldMatrix = maxT;
        call.callDesc.triangleCount = triangles;
        call.callDesc.tileIndex = tileIndex;
        call.callDesc.tileCount = tileCount;
        call.callDesc.geometryMode = geometryMode;
        call.callDesc.scissor = Lumir::FixedRect(0, 0, 320 * 4, 240 * 4);
        call.faceIndicesStart = uint32_t(d.faceIndices.size());
        for (int i = 0; i < 3; i++) d.faceIndices.push_back(faceVertex);
        pair().addGameCall(call);
        Lumir::Projection &p = pair().projections[pair().projectionCount - 1];
        return p.gameCalls[p.gameCallCount - 1];
    }

    Lumir::Workload &w;
    Lumir::DrawData &d;
};

} // namespace lumir_test
