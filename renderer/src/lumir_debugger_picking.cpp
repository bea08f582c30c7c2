// The debugger's draw-call selection: picking under a point, the names of
// pairs and projections, and the jump targets of warnings.
#include <algorithm>
#include <cmath>
#include <set>
#include <utility>

#include "lumir/lumir_debugger_picking.h"
#include "lumir/lumir_math.h"
#include "lumir/lumir_workload.h"

namespace Lumir {

namespace {

// Walks every call of the workload in drawing order: fn(indices, projection, call).
template <typename W, typename F> void forEachCall(W &workload, F &&fn) {
    // The counts come from the clamped helpers below, so the indexing here stays inside the
    // vectors.
    const uint32_t pairCount = debuggerPairCount(workload);
    for (uint32_t i = 0; i < pairCount; i++) {
        const uint32_t projectionCount = debuggerProjectionCount(workload, i);
        for (uint32_t j = 0; j < projectionCount; j++) {
            auto &projection = workload.fbPairs[i].projections[j];
            const uint32_t callCount = debuggerCallCount(workload, i, j);
            for (uint32_t k = 0; k < callCount; k++) fn(CallIndices{i, j, k}, projection, projection.gameCalls[k]);
        }
    }
}

// A triangle's three vertices as x, y and depth, or false when a vertex lies
// outside the workload's lists.
bool triangleVertices(const DrawData &d, const Projection &projection, const GameCall &call, uint32_t t,
                      float3 (&v)[3]) {
    // Projections with a viewport go through faceIndices into screenPositions; the others read
    // triPosFloats directly, four floats a vertex. For faceIndicesStart 30, t 2 and n 1 the face
    // index is 30 + 6 + 1 = 37.
    for (uint32_t n = 0; n < 3; n++) {
        if (projection.usesViewport()) {
            const size_t face = size_t(call.faceIndicesStart) + 3 * size_t(t) + n;
            if (face >= d.faceIndices.size() || d.faceIndices[face] >= d.screenPositions.size()) return false;
            v[n] = d.screenPositions[d.faceIndices[face]];
        } else {
            const size_t vertex = size_t(call.rectIndexStart) + 3 * size_t(t) + n;
            // Tests the last of the vertex's four floats, so the three read below are in range
            // too.
            if (4 * vertex + 3 >= d.triPosFloats.size()) return false;
            const float *p = &d.triPosFloats[4 * vertex];
            v[n] = float3{p[0], p[1], p[2]};
        }
    }
    return true;
}

// The depth at which the call's first covering triangle lies under `point`.
std::optional<float> triangleHitDepth(const DrawData &d, const Projection &projection, const GameCall &call,
                                      float2 point) {
    for (uint32_t t = 0; t < call.callDesc.triangleCount; t++) {
        float3 v[3];
        // One vertex outside the lists ends the search for the whole call, not just for this
        // triangle.
        if (!triangleVertices(d, projection, call, t, v)) return std::nullopt;
        const float2 uv =
            barycentricCoordinates(point, float2{v[0].x, v[0].y}, float2{v[1].x, v[1].y}, float2{v[2].x, v[2].y});
        // A degenerate triangle gives NaN weights, which fail these tests.
        if (!(uv.x >= 0.0f && uv.y >= 0.0f && uv.x + uv.y <= 1.0f)) continue;
        // uv.x weighs the second vertex and uv.y the third: depths 0.2, 0.6 and 0.4 at uv (0.5,
        // 0.25) give 0.2 + 0.2 + 0.05 = 0.45.
        const float z = v[0].z + uv.x * (v[1].z - v[0].z) + uv.y * (v[2].z - v[0].z);
        // A depth outside 0 to 1 does not end the search; a later triangle may still give the hit.
        if (z >= 0.0f && z <= 1.0f) return z;
    }
    return std::nullopt;
}

// The last call whose range [first, first + count) of a workload-wide list
// holds `index`.
std::optional<CallIndices> findCallWithIndex(const Workload &workload, uint32_t index, uint32_t DrawCall::*first,
                                             uint32_t DrawCall::*count) {
    std::optional<CallIndices> found;
    forEachCall(workload, [&](const CallIndices &c, const Projection &, const GameCall &call) {
        const DrawCall &d = call.callDesc;
        // The sum is taken in 64 bits so that it can't wrap. First 10 and count 3 hold 10 to 12,
        // and a count of 0 holds nothing.
        if (index >= d.*first && uint64_t(index) < uint64_t(d.*first) + d.*count) found = c;
    });
    return found;
}

} // namespace

// Orders by pair, then projection, then call, which is drawing order; the std::set in
// pickDrawCalls needs it.
bool operator<(const CallIndices &a, const CallIndices &b) {
    return std::tie(a.framebufferPairIndex, a.projectionIndex, a.drawCallIndex) <
           std::tie(b.framebufferPairIndex, b.projectionIndex, b.drawCallIndex);
}

// Choosing a call this way clears both the load and the tile selection, unlike the jumps to a load
// or tile in selectWarning.
void DebuggerSelection::selectCall(const CallIndices &call) {
    selectedCall = call;
    selectedLoadOperation = -1;
    selectedTextureTile = -1;
    jumpToSelection = true;
}

// The stored count and the vector's size can differ, so the smaller one is the limit.
uint32_t debuggerPairCount(const Workload &workload) {
    return std::min<uint32_t>(workload.fbPairCount, uint32_t(workload.fbPairs.size()));
}

// Returns 0 for a pair out of range, so callers may pass an unchecked index; debuggerCallCount
// builds on this.
uint32_t debuggerProjectionCount(const Workload &workload, uint32_t pairIndex) {
    if (pairIndex >= debuggerPairCount(workload)) return 0;
    const FramebufferPair &pair = workload.fbPairs[pairIndex];
    return std::min<uint32_t>(pair.projectionCount, uint32_t(pair.projections.size()));
}

uint32_t debuggerCallCount(const Workload &workload, uint32_t pairIndex, uint32_t projectionIndex) {
    if (projectionIndex >= debuggerProjectionCount(workload, pairIndex)) return 0;
    const Projection &projection = workload.fbPairs[pairIndex].projections[projectionIndex];
    return std::min<uint32_t>(projection.gameCallCount, uint32_t(projection.gameCalls.size()));
}

// One test covers all three indices, as a bad pair or projection makes the call count 0. The
// pointer leads into the workload's own lists, so it must not outlive them.
const GameCall *debuggerCall(const Workload &workload, const CallIndices &c) {
    if (c.drawCallIndex >= debuggerCallCount(workload, c.framebufferPairIndex, c.projectionIndex)) return nullptr;
    return &workload.fbPairs[c.framebufferPairIndex].projections[c.projectionIndex].gameCalls[c.drawCallIndex];
}

// The static_cast picks the const overload, without which this would call itself forever; casting
// const away is sound because the workload came in as non-const.
GameCall *debuggerCall(Workload &workload, const CallIndices &c) {
    return const_cast<GameCall *>(debuggerCall(static_cast<const Workload &>(workload), c));
}

std::vector<CallIndices> pickDrawCalls(const Workload &workload, float2 point) {
    // Rectangles are tested in quarter units: 10.3 becomes 41.2 and rounds to 41.
    const int32_t qx = int32_t(lroundf(4.0f * point.x));
    const int32_t qy = int32_t(lroundf(4.0f * point.y));
    uint32_t total = 0;
    forEachCall(workload, [&](const CallIndices &, const Projection &, const GameCall &) { total++; });

    // Rectangles are keyed by drawing order on the same 0 to 1 scale as
    // the depths, the last drawn nearest.
    std::vector<std::pair<float, CallIndices>> hits;
    uint32_t running = 0;
    forEachCall(workload, [&](const CallIndices &c, const Projection &projection, const GameCall &call) {
        // `total` can't be 0 here, as this runs only for calls that were counted. With four calls
        // the first gets key 1.0 and the last 0.25.
        if (projection.type == Projection::Rectangle) {
            if (call.callDesc.rect.contains(qx, qy)) {
                hits.emplace_back(1.0f - float(running) / float(total), c);
            }
        } else if (call.callDesc.triangleCount > 0) {
            if (std::optional<float> z = triangleHitDepth(workload.drawData, projection, call, point)) {
                hits.emplace_back(*z, c);
            }
        }
        // Advances for every call, hit or not, so a key reflects the place in the whole workload.
        running++;
    });

    // Nearest first; being stable, the sort leaves calls with equal keys in drawing order.
    std::stable_sort(hits.begin(), hits.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    std::vector<CallIndices> calls;
    std::set<CallIndices> listed;
    for (const auto &[key, c] : hits) {
        if (listed.insert(c).second) calls.push_back(c);
    }
    return calls;
}

void highlightDrawCall(Workload &workload, const CallIndices &c) {
    if (GameCall *call = debuggerCall(workload, c)) storeHighlightColor(*call, HoverHighlightColor);
}

std::string framebufferPairName(uint32_t pairIndex) { return "Framebuffers #" + std::to_string(pairIndex); }

std::string projectionName(const Workload &workload, uint32_t pairIndex, uint32_t projectionIndex) {
    // A projection out of range is named with the None type rather than read.
    const uint32_t type = projectionIndex < debuggerProjectionCount(workload, pairIndex)
                              ? uint32_t(workload.fbPairs[pairIndex].projections[projectionIndex].type)
                              : uint32_t(Projection::None);
    return std::string(Projection::typeName(type)) + " #" + std::to_string(projectionIndex);
}

std::optional<CallIndices> findCallWithLoadOperation(const Workload &workload, uint32_t index) {
    return findCallWithIndex(workload, index, &DrawCall::loadIndex, &DrawCall::loadCount);
}

std::optional<CallIndices> findCallWithTextureTile(const Workload &workload, uint32_t index) {
    return findCallWithIndex(workload, index, &DrawCall::tileIndex, &DrawCall::tileCount);
}

// Returns false and leaves the selection as it was when no call holds the index or the type is not
// handled.
bool selectWarning(DebuggerSelection &selection, const Workload &workload, const CommandWarning &warning) {
    // A load or tile selects its call and itself, keeping the other index.
    const auto select = [&](std::optional<CallIndices> call, int32_t &selectedIndex) {
        if (!call) return false;
        selectedIndex = int32_t(warning.indices[0]);
        selection.selectedCall = *call;
        selection.jumpToSelection = true;
        return true;
    };
    switch (warning.type) {
    case CommandWarning::Load:
        return select(findCallWithLoadOperation(workload, warning.indices[0]), selection.selectedLoadOperation);
    case CommandWarning::Tile:
        return select(findCallWithTextureTile(workload, warning.indices[0]), selection.selectedTextureTile);
    case CommandWarning::Call:
        // All three indices name the call here, whereas a load or tile has its list index in
        // indices[0].
        selection.selectCall(CallIndices{warning.indices[0], warning.indices[1], warning.indices[2]});
        return true;
    default:
        return false;
    }
}

} // namespace Lumir
