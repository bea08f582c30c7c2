// The debugger's draw-call picking on a synthetic workload, the names it
// gives pairs and projections, and the jump targets of warnings.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "lumir/lumir_debugger_picking.h"
#include "lumir/lumir_workload.h"

namespace {

using namespace Lumir;

// One triangle of a call: its three screen vertices (x, y, depth).
using Triangle = std::vector<float3>;

struct CallSpec {
    std::vector<Triangle> triangles; // viewport and raw-triangle projections
    FixedRect rect;                  // rectangle projections
};

// Appends a projection of `type` whose calls have the given triangles, with
// their vertices in the workload's screen positions (viewport projections)
// or raw triangle vertices (others).
void addProjection(Workload &w, uint32_t pairIndex, Projection::Type type, const std::vector<CallSpec> &calls) {
    // A fresh workload keeps one reset pair in its list.
    if (w.fbPairs.size() <= pairIndex) w.fbPairs.resize(pairIndex + 1);
    w.fbPairCount = std::max(w.fbPairCount, pairIndex + 1);
    FramebufferPair &pair = w.fbPairs[pairIndex];
    pair.projections.resize(pair.projectionCount + 1);
    Projection &projection = pair.projections[pair.projectionCount++];
    projection.type = type;
    DrawData &d = w.drawData;
    for (const CallSpec &spec : calls) {
        GameCall call;
        call.callDesc.rect = spec.rect;
        call.callDesc.triangleCount = uint32_t(spec.triangles.size());
        call.faceIndicesStart = uint32_t(d.faceIndices.size());
        call.rectIndexStart = uint32_t(d.triPosFloats.size() / 4);
        for (const Triangle &t : spec.triangles) {
            for (const float3 &v : t) {
                if (projection.usesViewport()) {
                    d.faceIndices.push_back(uint32_t(d.screenPositions.size()));
                    d.screenPositions.push_back(v);
                } else {
                    d.triPosFloats.insert(d.triPosFloats.end(), {v.x, v.y, v.z, 1.0f});
                }
            }
        }
        projection.addGameCall(call);
    }
}

// A triangle over (0, 0)-(100, 100) at constant depth z, and one beside it.
Triangle covering(float z) { return {{0, 0, z}, {100, 0, z}, {0, 100, z}}; }
Triangle elsewhere(float z) { return {{200, 200, z}, {300, 200, z}, {200, 300, z}}; }

TEST(DebuggerPicking, OrdersHitsFrontToBackAcrossRectanglesAndTriangles) {
    Workload w;
    // Nine calls: running indices 0-4 (perspective), 5-7 (rectangles), 8 (raw).
    addProjection(w, 0, Projection::Perspective,
                  {
                      {{covering(0.5f)}, {}},
                      // The first triangle is behind the far plane; the
                      // second is the call's hit, the third is not looked at.
                      {{covering(1.5f), covering(0.2f), covering(0.05f)}, {}},
                      {{covering(-0.1f)}, {}},         // in front of the near plane
                      {{elsewhere(0.3f)}, {}},         // beside the point
                      {{}, FixedRect(0, 0, 400, 400)}, // no triangles: never a hit
                  });
    addProjection(w, 0, Projection::Rectangle,
                  {
                      {{}, FixedRect(0, 0, 200, 200)},   // key 1 - 5/9
                      {{}, FixedRect(40, 40, 41, 41)},   // key 1 - 6/9; (10.2, 10.2) rounds to (41, 41)
                      {{}, FixedRect(42, 42, 400, 400)}, // just misses
                  });
    addProjection(w, 1, Projection::Triangle, {{{covering(0.7f)}, {}}});
    const std::vector<CallIndices> expected = {{0, 0, 1}, {0, 1, 1}, {0, 1, 0}, {0, 0, 0}, {1, 0, 0}};
    EXPECT_EQ(pickDrawCalls(w, float2{10.2f, 10.2f}), expected);
    EXPECT_TRUE(pickDrawCalls(w, float2{150.0f, 50.0f}).empty());
}

TEST(DebuggerPicking, SkipsTrianglesOutsideTheWorkloadsLists) {
    Workload w;
    addProjection(w, 0, Projection::Perspective, {{{covering(0.5f)}, {}}, {{covering(0.4f)}, {}}});
    addProjection(w, 0, Projection::Orthographic, {{{covering(0.3f)}, {}}});
    // The first call points past the face indices, the second at a vertex
    // past the screen positions; the third still counts.
    GameCall &first = w.fbPairs[0].projections[0].gameCalls[0];
    first.faceIndicesStart = uint32_t(w.drawData.faceIndices.size());
    w.drawData.faceIndices[3] = 999;
    EXPECT_EQ(pickDrawCalls(w, float2{10, 10}), (std::vector<CallIndices>{{0, 1, 0}}));

    // Counts beyond the lists are not walked either.
    w.fbPairs[0].projectionCount = 5;
    w.fbPairCount = 3;
    EXPECT_EQ(pickDrawCalls(w, float2{10, 10}), (std::vector<CallIndices>{{0, 1, 0}}));
}

TEST(DebuggerPicking, HighlightsOnlyCallsThatExist) {
    Workload w;
    addProjection(w, 0, Projection::Rectangle, {{{}, {}}, {{}, {}}});
    highlightDrawCall(w, CallIndices{0, 0, 1});
    highlightDrawCall(w, CallIndices{0, 0, 2});
    highlightDrawCall(w, CallIndices{0, 1, 0});
    highlightDrawCall(w, CallIndices{1, 0, 0});
    EXPECT_EQ(loadHighlightColor(w.fbPairs[0].projections[0].gameCalls[0]), 0u);
    EXPECT_EQ(loadHighlightColor(w.fbPairs[0].projections[0].gameCalls[1]), HoverHighlightColor);
}

TEST(DebuggerPicking, CallIndicesOrderAndNames) {
    EXPECT_TRUE((CallIndices{0, 5, 5} < CallIndices{1, 0, 0}));
    EXPECT_TRUE((CallIndices{1, 0, 9} < CallIndices{1, 1, 0}));
    EXPECT_TRUE((CallIndices{1, 1, 0} < CallIndices{1, 1, 1}));
    EXPECT_FALSE((CallIndices{1, 1, 1} < CallIndices{1, 1, 1}));
    EXPECT_TRUE((CallIndices{0, 0, 1} < CallIndices{0, 0, 0x80000000u})) << "unsigned";

    Workload w;
    for (Projection::Type type : {Projection::Perspective, Projection::Orthographic, Projection::Rectangle,
                                  Projection::Triangle, Projection::None}) {
        addProjection(w, 0, type, {});
    }
    EXPECT_EQ(framebufferPairName(12), "Framebuffers #12");
    const char *expected[] = {"Perspective #0", "Orthographic #1", "Rectangle #2", "Triangle #3", "Unknown #4"};
    for (uint32_t j = 0; j < 5; j++) EXPECT_EQ(projectionName(w, 0, j), expected[j]);
}

TEST(DebuggerPicking, WarningsSelectTheCallTheyConcern) {
    Workload w;
    addProjection(w, 0, Projection::Rectangle, {{{}, {}}, {{}, {}}});
    addProjection(w, 1, Projection::Rectangle, {{{}, {}}});
    // Loads: call (0,0,0) has 0-2, (0,0,1) has 2-4 (overlapping at 2), (1,0,0) none.
    // Tiles: (0,0,1) has 5-6, (1,0,0) has 7.
    DrawCall &a = w.fbPairs[0].projections[0].gameCalls[0].callDesc;
    DrawCall &b = w.fbPairs[0].projections[0].gameCalls[1].callDesc;
    DrawCall &c = w.fbPairs[1].projections[0].gameCalls[0].callDesc;
    a.loadIndex = 0, a.loadCount = 3;
    b.loadIndex = 2, b.loadCount = 3;
    c.loadIndex = 9, c.loadCount = 0;
    b.tileIndex = 5, b.tileCount = 2;
    c.tileIndex = 7, c.tileCount = 1;

    const auto warning = [](uint32_t type, uint32_t i0, uint32_t i1 = 0, uint32_t i2 = 0) {
        CommandWarning warning;
        warning.type = type;
        warning.indices[0] = i0, warning.indices[1] = i1, warning.indices[2] = i2;
        return warning;
    };
    struct Row {
        const char *what;
        CommandWarning warning;
        bool jumps;
        CallIndices call;
        int32_t load, tile; // the selection starts at load 100, tile 200
    } rows[] = {
        {"load in one call", warning(CommandWarning::Load, 1), true, {0, 0, 0}, 1, 200},
        {"load in two calls: the last", warning(CommandWarning::Load, 2), true, {0, 0, 1}, 2, 200},
        {"load past every range", warning(CommandWarning::Load, 9), false, {7, 7, 7}, 100, 200},
        {"tile", warning(CommandWarning::Tile, 7), true, {1, 0, 0}, 100, 7},
        {"tile no call has", warning(CommandWarning::Tile, 4), false, {7, 7, 7}, 100, 200},
        {"call", warning(CommandWarning::Call, 0, 0, 1), true, {0, 0, 1}, -1, -1},
        {"unknown type", warning(0, 1), false, {7, 7, 7}, 100, 200},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        DebuggerSelection selection;
        selection.selectedCall = {7, 7, 7};
        selection.selectedLoadOperation = 100;
        selection.selectedTextureTile = 200;
        EXPECT_EQ(selectWarning(selection, w, row.warning), row.jumps);
        EXPECT_EQ(selection.jumpToSelection, row.jumps);
        EXPECT_EQ(selection.selectedCall, row.call);
        EXPECT_EQ(selection.selectedLoadOperation, row.load);
        EXPECT_EQ(selection.selectedTextureTile, row.tile);
    }
}

} // namespace
