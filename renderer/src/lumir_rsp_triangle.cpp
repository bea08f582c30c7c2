// RSP triangles, the extended vertex depth test and the depth and w
// branches.
//
// A triangle names three loaded slots. It becomes three global vertex
// indices in the workload's face list, keeps the draw call being assembled
// current (projection, texture state, draw-state changes), and grows the
// screen areas of the framebuffer pair that it may touch, which decide later
// what is written back to guest memory.
#include <cmath>
#include <cstdio>

#include "lumir/lumir_state.h"

namespace Lumir {

void RSP::drawIndexedTri(uint32_t a, uint32_t b, uint32_t c, bool raw) {
    if (state->rdp->trace && triangleTraceCount++ % 2000 == 0) {
        fprintf(stderr, "[qrv][tri] total tris so far: %d\n", int(triangleTraceCount));
    }
    const uint32_t mode = geometryMode();
    if ((mode & cullBothMask) == cullBothMask) {
        return;
    }
    // Slots keep their indices across a workload change (a full sync in the
    // middle of a task); such a slot, or one never loaded into an empty
    // workload, names no vertex of the current workload.
    const uint32_t vertices = vertexCount();
    for (uint32_t index : {a, b, c}) {
        if (raw ? index >= vertices : (index >= VertexSlotCount || vertexSlots[index] >= vertices)) {
            return;
        }
    }
    if (!roomForRecords(false) || !state->roomForTriangles(1)) {
        return;
    }

    state->rdp->checkFramebufferPair();
    const Projection::Type type = projectionType();
    if (!state->currentFramebufferPair().inProjection(currentProjectionIndex, type)) {
        state->flush();
        addCurrentProjection(type);
    }

    DrawCall &call = state->drawCall;
    if (call.textureOn != textureOn || call.textureTile != textureTile || call.textureLevels != textureLevels) {
        call.textureOn = textureOn;
        call.textureTile = textureTile;
        call.textureLevels = textureLevels;
        state->updateDrawStatusAttribute(DrawAttribute::Texture);
    }
    if (state->checkDrawState()) {
        state->loadDrawState();
    }

    if ((mode & cullBothMask) == cullFrontMask) {
        std::swap(a, c);
    }
    uint32_t indices[3] = {a, b, c};
    if (!raw) {
        for (uint32_t &index : indices) {
            vertexSlotUsed.set(index);
            index = vertexSlots[index];
        }
    }

    DrawData &data = state->currentWorkload().drawData;
    float points[3 * 2];
    for (uint32_t i = 0; i < 3; i++) {
        const uint32_t g = indices[i];
        state->rdp->updateCallTexcoords(data.tcFloats[2 * size_t(g)], data.tcFloats[2 * size_t(g) + 1]);
        data.faceIndices.push_back(g);
        const uint16_t world = data.worldIndices[g];
        call.minWorldMatrix = std::min(call.minWorldMatrix, world);
        call.maxWorldMatrix = std::max(call.maxWorldMatrix, world);
        points[2 * i] = data.screenPositions[g].x;
        points[2 * i + 1] = data.screenPositions[g].y;
    }

    bool visible = (mode & cullBothMask) == 0;
    if (!visible) {
        // Not a back or front face of the enabled kind (NaN positions fail).
        const float ax = points[2] - points[0], ay = points[3] - points[1];
        const float bx = points[4] - points[0], by = points[5] - points[1];
        visible = ay * bx - by * ax >= 0.0f;
    }
    if (visible) {
        state->rdp->growPairAreasByPoints(state->currentFramebufferPair(), points, 3, 2);
    }
    call.triangleCount++;
}

void RSP::vertexTestZ(uint32_t slot) {
    if (slot >= VertexSlotCount) {
        return;
    }
    vertexTestMode = 1;
    vertexTestIndex = vertexSlots[slot];
    state->updateDrawStatusAttribute(DrawAttribute::Extended);
    drawIndexedTri(slot, slot, slot, false);
    vertexTestMode = 0;
    state->updateDrawStatusAttribute(DrawAttribute::Extended);
}

void RSP::endVertexTestZ() {
    vertexTestMode = 2;
    state->updateDrawStatusAttribute(DrawAttribute::Extended);
    drawIndexedTri(vertexTestIndex, vertexTestIndex, vertexTestIndex, true);
    vertexTestMode = 0;
    state->updateDrawStatusAttribute(DrawAttribute::Extended);
}

void RSP::branchTo(uint32_t address, DisplayList **cursor) {
    *cursor = reinterpret_cast<DisplayList *>(state->fromRDRAM(fromSegmentedMasked(address))) - 1;
}

void RSP::branchZ(uint32_t address, uint32_t slot, uint32_t zValue, DisplayList **cursor) {
    bool taken = state->enhancementConfig().f3dex.forceBranch || forceBranchFlag;
    if (!taken && slot < VertexSlotCount && vertexSlots[slot] < vertexCount()) {
        const float z = state->currentWorkload().drawData.screenPositions[vertexSlots[slot]].z;
        taken = float(zValue) * 0x1p-16f > z * 1024.0f;
    }
    if (taken) {
        branchTo(address, cursor);
    }
}

void RSP::branchW(uint32_t address, uint32_t slot, uint32_t wValue, DisplayList **cursor) {
    bool taken = state->enhancementConfig().f3dex.forceBranch || forceBranchFlag;
    if (!taken && slot < VertexSlotCount && vertexSlots[slot] < vertexCount()) {
        taken = float(wValue) > state->currentWorkload().drawData.clipPositions[vertexSlots[slot]].w;
    }
    if (taken) {
        branchTo(address, cursor);
    }
}

} // namespace Lumir
