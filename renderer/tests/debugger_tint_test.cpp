// The debugger's per-frame pass: statistics, the viewed pair's address and
// the draw-call tints, and the clamps of its render limits.
#include <gtest/gtest.h>

#include <vector>

#include "lumir/lumir_debugger.h"
#include "lumir/lumir_math.h"
#include "lumir/lumir_workload.h"

namespace {

using namespace Lumir;

// A call in the fixture: where its tiles and world transform are.
struct CallSpec {
    // The first tile and the number of tiles the call uses; with a count of 0 the index means
    // nothing.
    uint32_t tileIndex, tileCount;
    // An index into the workload's transform-to-group list. 0xFFFF marks a call without a
    // transform and must not be used as an index.
    uint16_t minWorldMatrix;
    uint32_t triangles;
};

// Pair 0 (colour 0x100, depth 0x200): a perspective projection of four calls
// and a rectangle projection of one. Pair 1 (colour 0x300, depth 0x400): an
// orthographic projection of two. Tiles 0-4 have native samplers 1, 1, 1,
// 0, 0. Transforms 0, 1, 5 are in the automatic group, 2 in group id 0, 3
// and 4 in group id 7.
void fillWorkload(Workload &w) {
    // The triangle counts 1 to 7 differ from call to call, so a call that is missed or counted
    // twice changes the sum of 28.
    const std::vector<std::vector<std::pair<Projection::Type, std::vector<CallSpec>>>> pairs = {
        {{Projection::Perspective, {{0, 0, 1, 1}, {0, 2, 2, 2}, {2, 2, 3, 3}, {4, 1, 4, 4}}},
         {Projection::Rectangle, {{0, 0, 1, 5}}}},
        {{Projection::Orthographic, {{0, 0, 5, 6}, {0, 0, 0xFFFF, 7}}}}};
    w.fbPairs.resize(pairs.size());
    w.fbPairCount = uint32_t(pairs.size());
    for (uint32_t i = 0; i < pairs.size(); i++) {
        FramebufferPair &pair = w.fbPairs[i];
        // The four addresses all differ, so a viewed address tells both which pair was read and
        // whether colour or depth was chosen.
        pair.colorImage.address = 0x100 + 0x200 * i;
        pair.depthImage.address = 0x200 + 0x200 * i;
        pair.projections.resize(pairs[i].size());
        pair.projectionCount = uint32_t(pairs[i].size());
        for (uint32_t j = 0; j < pairs[i].size(); j++) {
            Projection &projection = pair.projections[j];
            projection.type = pairs[i][j].first;
            for (const CallSpec &spec : pairs[i][j].second) {
                GameCall call;
                call.callDesc.tileIndex = spec.tileIndex;
                call.callDesc.tileCount = spec.tileCount;
                call.callDesc.minWorldMatrix = spec.minWorldMatrix;
                call.callDesc.triangleCount = spec.triangles;
                call.highlightColor = 0xDEADBEEF; // a stale tint the pass must replace
                projection.addGameCall(call);
            }
        }
    }
    DrawData &d = w.drawData;
    d.rdpTiles.assign(5, interop::RDPTile{});
    for (uint32_t t = 0; t < 3; t++) d.rdpTiles[t].nativeSampler = 1;
    // Group 0 stays as constructed and is the automatic one. Group 1 has id 0 and group 2 has id
    // 7, so a group's index and its id are different numbers.
    d.transformGroups.assign(3, TransformGroup{});
    d.transformGroups[1].id = 0;
    d.transformGroups[2].id = 7;
    // Position is the transform and value is the group: transform 2 maps to group 1, transforms 3
    // and 4 to group 2, and the others to group 0.
    d.transformGroupIndices = {0, 0, 1, 2, 2, 0};
}

// Flattens the calls in pair, projection, call order, so position 4 is the rectangle call and
// positions 5 and 6 belong to pair 1. The loops follow the stored counts, not the vector sizes.
std::vector<uint32_t> tints(const Workload &w) {
    std::vector<uint32_t> out;
    for (uint32_t i = 0; i < w.fbPairCount; i++) {
        for (uint32_t j = 0; j < w.fbPairs[i].projectionCount; j++) {
            const Projection &p = w.fbPairs[i].projections[j];
            for (uint32_t k = 0; k < p.gameCallCount; k++) out.push_back(loadHighlightColor(p.gameCalls[k]));
        }
    }
    return out;
}

// Rebuilds the expected colour from a seed. Automatic tints have no red and the others no blue,
// which keeps the two kinds apart. The order of the two draws matters, since each feeds a
// different channel.
uint32_t seeded(uint32_t seed, bool automatic) {
    const float r1 = pseudoRandom(seed);
    const float r2 = pseudoRandom(seed);
    return ColorConverter::RGBA32::toRGBA(automatic ? float4{0.0f, 0.25f * r1, 0.25f + 0.75f * r2, 0.5f}
                                                    : float4{0.25f + 0.75f * r1, 0.25f * r2, 0.0f, 0.5f});
}

TEST(DebuggerTints, TintsByNativeSamplersOrTransformGroupsAndKeepTheHoveredCall) {
    const uint32_t hover = HoverHighlightColor;
    // Automatic calls are seeded with their transform index, 1 and 5 here, while calls in a named
    // group are seeded with the group's id, 7, so that its members share a colour.
    const uint32_t auto1 = seeded(1, true), auto5 = seeded(5, true), group7 = seeded(7, false);
    ASSERT_NE(auto1, auto5);
    struct Case {
        const char *what;
        bool groups, samplers;
        std::vector<uint32_t> expected; // in pair, projection, call order; the third call is hovered
    };
    // For native samplers, call 1 uses tiles 0 and 1, both native, so "all"; call 3 uses tile 4,
    // so "none"; calls without tiles are ignored. For groups, call 1 has group id 0 and is
    // ignored, and the rectangle stays at 0 although its transform index is valid.
    const Case cases[] = {
        {"no tint", false, false, {0, 0, hover, 0, 0, 0, 0}},
        {"native samplers", false, true,
         {NativeSamplerIgnoredColor, NativeSamplerAllColor, hover, NativeSamplerNoneColor, NativeSamplerIgnoredColor,
          NativeSamplerIgnoredColor, NativeSamplerIgnoredColor}},
        {"transform groups: same group, same colour; rectangles and calls without a transform untinted", true,
         false, {auto1, MatrixGroupIgnoredColor, hover, group7, 0, auto5, 0}},
        {"native samplers win", true, true,
         {NativeSamplerIgnoredColor, NativeSamplerAllColor, hover, NativeSamplerNoneColor, NativeSamplerIgnoredColor,
          NativeSamplerIgnoredColor, NativeSamplerIgnoredColor}},
    };
    for (const Case &c : cases) {
        Workload w;
        fillWorkload(w);
        // The hover colour is stored before the pass, so finding it afterwards shows that the pass
        // left the hovered call alone.
        storeHighlightColor(w.fbPairs[0].projections[0].gameCalls[2], hover);
        DebuggerRenderer renderer;
        tintWorkload(w, renderer, c.groups, c.samplers, CallIndices{0, 0, 2});
        EXPECT_EQ(tints(w), c.expected) << c.what;
    }

    // The hovered call is tinted like the others once it is not hovered.
    Workload w;
    fillWorkload(w);
    DebuggerRenderer renderer;
    tintWorkload(w, renderer, false, true, CallIndices{1, 0, 1});
    // Call 2 uses tiles 2 and 3, of which one has a native sampler, hence "any". This case is
    // hidden by the hover colour in the table above.
    EXPECT_EQ(tints(w)[2], NativeSamplerAnyColor);
    // Nothing stored a hover colour for this call, so the stale value remains: the pass skips the
    // hovered call instead of painting it.
    EXPECT_EQ(tints(w)[6], 0xDEADBEEFu);
}

TEST(DebuggerTints, StatisticsAndTheViewedPairsAddress) {
    Workload w;
    fillWorkload(w);
    DebuggerRenderer renderer;
    // An address that neither pair has, so any write to it would be noticed.
    renderer.framebufferAddress = 0x999;
    DebuggerFrameStats stats = tintWorkload(w, renderer, false, false, {});
    EXPECT_EQ(stats.drawCalls, 7u);
    EXPECT_EQ(stats.triangles, 28u);
    EXPECT_EQ(stats.framebufferPairs, 2u);
    EXPECT_EQ(stats.rdramSyncs, 1u) << "only the last pair";
    EXPECT_EQ(renderer.framebufferAddress, 0x999u) << "no pair viewed: the last address stays";

    // The last pair counts as a sync without its flag being set. Flagging pair 0 adds a second
    // one.
    w.fbPairs[0].needsSync = true;
    renderer.framebufferIndex = 1;
    stats = tintWorkload(w, renderer, false, false, {});
    EXPECT_EQ(stats.rdramSyncs, 2u);
    EXPECT_EQ(renderer.framebufferAddress, 0x300u);
    renderer.framebufferDepth = true;
    renderer.framebufferIndex = 0;
    tintWorkload(w, renderer, false, false, {});
    EXPECT_EQ(renderer.framebufferAddress, 0x200u);

    Workload empty;
    // The renderer still views pair 0 from the step above, so the pass also has to cope with a
    // viewed index that has no pair behind it.
    empty.fbPairCount = 0;
    stats = tintWorkload(empty, renderer, true, true, {});
    EXPECT_EQ(stats.drawCalls, 0u);
    EXPECT_EQ(stats.triangles, 0u);
    EXPECT_EQ(stats.framebufferPairs, 0u);
    EXPECT_EQ(stats.rdramSyncs, 0u);
}

TEST(DebuggerTints, RenderLimitsStayInsideTheWorkload) {
    struct Case {
        int32_t framebufferIndex, drawCallIndex;
        uint32_t pairs, calls;
        int32_t expectedFramebuffer, expectedDrawCall;
    };
    // The two limits clamp differently. The framebuffer index stops at pairs - 1, so 3 of 2
    // becomes 1 and no pairs gives -1. The draw-call index may equal the count, so 10 of 7 becomes
    // 7. A value of -1 passes through in both.
    const Case cases[] = {
        {5, 9, 0, 0, -1, 0},   // no pairs: "View Framebuffer" off
        {3, 10, 2, 7, 1, 7},   // past the end: the last pair, every call
        {1, 7, 2, 7, 1, 7},    // the count itself stays (draws everything)
        {-1, -1, 2, 7, -1, -1},
        {0, 3, 2, 7, 0, 3},
    };
    for (const Case &c : cases) {
        DebuggerRenderer renderer;
        renderer.framebufferIndex = c.framebufferIndex;
        renderer.drawCallIndex = c.drawCallIndex;
        clampDebuggerLimits(renderer, c.pairs, c.calls);
        EXPECT_EQ(renderer.framebufferIndex, c.expectedFramebuffer) << c.framebufferIndex << " of " << c.pairs;
        EXPECT_EQ(renderer.drawCallIndex, c.expectedDrawCall) << c.drawCallIndex << " of " << c.calls;
    }
}

} // namespace
