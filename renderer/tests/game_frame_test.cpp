// Game-frame matching on synthetic workloads: scenes, pairs by id and by
// address key, pairs through draw calls ranked by motion, view-projection
// pairs by position, tile deltas across wraps, look-at deltas, and the
// vertex and texture-coordinate deltas uploaded through a recording device.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "lumir/lumir_buffer_uploader.h"
#include "lumir/lumir_game_frame.h"
#include "lumir/lumir_render_worker.h"
#include "lumir_game_frame_fixture.h"
#include "lumir_recording_device.h"
#include "lumir_test_renderer.h"

namespace {

using Lumir::GameFrame;
using Lumir::Projection;
using Lumir::TransformGroup;
using lumir_test::translation;
using lumir_test::WorkloadBuilder;

// A group with an explicit id and with position, rotation and scale all set to 1. Fields not named
// here, such as vertex and texcoord, keep their defaults until a test sets them.
TransformGroup idGroup(uint32_t id) {
    TransformGroup g;
    g.id = id;
    g.ordering = 0;
    g.position = g.rotation = g.scale = 1;
    return g;
}

// Holds up to three successive game frames over one workload ring. By convention frame i is built
// from ring slot i, so one number names the frame, its slot and its workload map. Slot 23 is kept
// for the empty predecessor of frame 0, so tests must not build into it.
class GameFrameTest : public ::testing::Test {
protected:
    lumir_test::TestRing ring;
    GameFrame frames[3];
    // Results of the latest match, which receives them by reference. Tests that loop over rows
    // read them after the last match of each row, so a value left from an earlier row must not
    // survive that call.
    bool uploaded = false, tilesChanged = false, lookAtsChanged = false;

    // The interpolation switch is a global that outlives a test. It is cleared on both sides, so a
    // test that turns it on cannot change how the next one pairs.
    void SetUp() override { Lumir::qrvInterpActive = false; }
    void TearDown() override { Lumir::qrvInterpActive = false; }

    // Slot `slot` filled by `fill` as game frame number `frame` (a camera
    // at record 1 and one perspective projection on it are already there).
    void build(uint32_t slot, uint64_t frame, const std::function<void(WorkloadBuilder &)> &fill) {
        // Tests rely on the indices this leaves behind: record 0 is already taken in the
        // view-projection and transform lists, so the camera added here is record 1 and the first
        // transform a test adds is also 1.
        WorkloadBuilder b(ring.workload(slot), frame);
        b.beginProjection(b.addCamera(Lumir::float4x4::identity(), Lumir::float4x4::identity()));
        fill(b);
    }
    // Forms frame i of slot i and matches it with frame i - 1. Frame 0 is
    // matched with an empty frame (slot 23), as the render thread matches
    // every frame it forms: only a matched frame has the id map that the
    // next one pairs against.
    void formAndMatch(uint32_t i, Lumir::BufferUploader *uploader = nullptr, Lumir::RenderWorker *worker = nullptr) {
        frames[i].set(ring, &i, 1);
        if (i > 0) {
            frames[i].match(worker, ring, frames[i - 1], uploader, uploaded, tilesChanged, lookAtsChanged);
            return;
        }
        uint32_t emptySlot = 23;
        ring.workload(emptySlot).begin(1000);
        GameFrame empty;
        empty.set(ring, &emptySlot, 1);
        frames[0].match(worker, ring, empty, nullptr, uploaded, tilesChanged, lookAtsChanged);
    }
    // The maps are indexed by ring slot, not by position within the frame. Index i serves for both
    // only because formAndMatch gives frame i the single slot i.
    const Lumir::GameFrameMap::WorkloadMap &map(uint32_t i) { return frames[i].workloadMaps[i]; }
};

TEST_F(GameFrameTest, SetGroupsProjectionsIntoScenesAndEmptiesTheMaps) {
    const Lumir::float4x4 other = translation(0, 0, -5);
    build(0, 1, [&](WorkloadBuilder &b) {
        ring.workload(0).pointLights.push_back(Lumir::interop::PointLight{});
        b.addCall(0, 0);
        // This is a new record with the same matrices as the camera that build added. Projections
        // 0 and 1 therefore name different records and must still share a scene, which shows that
        // scenes are grouped by matrix values.
        const uint32_t same = b.addCamera(Lumir::float4x4::identity(), Lumir::float4x4::identity());
        const uint32_t moved = b.addCamera(other, Lumir::float4x4::identity());
        b.beginProjection(same);
        b.beginProjection(moved);
        b.beginProjection(same, Projection::Orthographic);
        b.beginProjection(same, Projection::Rectangle);
        b.beginProjection(moved, Projection::Orthographic);
    });
    uint32_t slot = 0;
    // Set by hand so that the check after set proves the flag is cleared and was not just false
    // from the start.
    frames[0].matched = true;
    frames[0].set(ring, &slot, 1);
    EXPECT_FALSE(frames[0].matched);
    ASSERT_EQ(frames[0].perspectiveScenes.size(), 2u);
    EXPECT_EQ(frames[0].perspectiveScenes[0].size(), 2u) << "the same camera shares a scene";
    EXPECT_EQ(frames[0].perspectiveScenes[0][1].projectionIndex, 1u);
    EXPECT_EQ(frames[0].perspectiveScenes[1][0].projectionIndex, 2u);
    EXPECT_EQ(frames[0].orthographicScenes.size(), 2u) << "rectangles are in no scene";
    EXPECT_EQ(frames[0].workloadMaps.size(), Lumir::WorkloadSlots::Count);
    for (const auto &m : frames[0].workloadMaps) EXPECT_FALSE(m.mapped);
    const Lumir::FramebufferPair &pair = ring.workload(0).fbPairs[0];
    // The workload holds one point light. Projections 0 to 2 are perspective, 3 and 5 orthographic
    // and 4 a rectangle, so indices 0 and 2 expect a count of 1 and index 3 expects 0.
    EXPECT_EQ(pair.projections[0].pointLightCount, 1u);
    EXPECT_EQ(pair.projections[2].pointLightCount, 1u);
    EXPECT_EQ(pair.projections[3].pointLightCount, 0u) << "only perspective projections get point lights";
    EXPECT_FALSE(frames[0].isDebuggerCameraEnabled(ring));
    ring.workload(0).debuggerCamera.enabled = true;
    EXPECT_TRUE(frames[0].isDebuggerCameraEnabled(ring));

    // Framebuffer pairs: same pair, then differing depth or colour images.
    Lumir::Workload &w = ring.workload(0);
    // The second pair starts out compatible with the one build made. Each step below then changes
    // one property, so a changed answer can be traced to it.
    w.addFramebufferPair(0x100000, 0, 2, 320, 0x200000);
    using FP = Lumir::GameIndices::FramebufferPair;
    const auto compatible = [&] { return GameFrame::areFramebufferPairsCompatible(ring, FP{0, 0}, FP{0, 1}); };
    EXPECT_TRUE(GameFrame::areFramebufferPairsCompatible(ring, FP{0, 0}, FP{0, 0}));
    EXPECT_TRUE(compatible());
    w.fbPairs[1].depthImage.address = 0x300000;
    EXPECT_TRUE(compatible()) << "depth only counts when both pairs use it";
    // One pair reads depth and the other writes it, so either kind of use is enough to make the
    // differing depth addresses count.
    w.fbPairs[0].depthRead = true;
    w.fbPairs[1].depthWrite = true;
    EXPECT_FALSE(compatible());
    // The depth address goes back to its first value, which leaves the colour image width as the
    // only difference that can fail the next check.
    w.fbPairs[1].depthImage.address = 0x200000;
    w.fbPairs[1].colorImage.width = 640;
    EXPECT_FALSE(compatible());
}

TEST_F(GameFrameTest, EqualIdsPairInOrderAndIdZeroNeverPairs) {
    // The inner lambda copies shift and extra because it runs after this call has returned. With
    // extra 0 the transforms are 1 and 2 for id 7 and 3 for id 0; with extra 1 they are 1 to 3 for
    // id 7 and 4 for id 0.
    const auto fill = [&](float shift, int extra) {
        return [=](WorkloadBuilder &b) {
            const uint32_t seven = b.addGroup(idGroup(7));
            const uint32_t none = b.addGroup(idGroup(0));
            for (int i = 0; i < 2 + extra; i++) b.addTransform(translation(10.0f * i + shift, 0, 0), seven, 0);
            b.addTransform(translation(0, 5, 0), none, 0);
        };
    };
    build(0, 1, fill(0.0f, 0));
    build(1, 2, fill(1.0f, 1));
    build(2, 3, fill(2.0f, 1));
    formAndMatch(0);
    formAndMatch(1);
    const auto &m = map(1);
    ASSERT_TRUE(m.mapped);
    EXPECT_EQ(m.prevWorkloadIndex, 0u);
    // Record 0, three transforms of id 7 and one of id 0 make five.
    ASSERT_EQ(m.transforms.size(), 5u);
    EXPECT_TRUE(m.transforms[1].matched);
    EXPECT_EQ(m.transforms[1].prevIndex, 1u);
    EXPECT_TRUE(m.transforms[1].independent);
    EXPECT_TRUE(m.transforms[2].matched);
    EXPECT_EQ(m.transforms[2].prevIndex, 2u);
    EXPECT_FALSE(m.transforms[3].matched) << "a third id 7 has no counterpart";
    EXPECT_FALSE(m.transforms[4].matched) << "id 0";
    EXPECT_TRUE(m.transforms[4].rigidBody.decomposed) << "id 0 gets a default rigid body";
    EXPECT_TRUE(m.prevTransformsUsed[1] && m.prevTransformsUsed[2]);
    // The previous frame was never matched: nothing carried, one decomposition.
    const Lumir::RigidBody &first = m.transforms[1].rigidBody;
    // A rigid body keeps two decompositions and current selects one of them, so current ^ 1 is the
    // older one. It stays invalid until a body has been carried through a second match.
    EXPECT_FALSE(first.decompositions[first.current ^ 1].valid);

    formAndMatch(2);
    const Lumir::RigidBody &carried = map(2).transforms[1].rigidBody;
    EXPECT_TRUE(carried.decompositions[carried.current ^ 1].valid) << "the body of the matched frame carries over";
    // Transform 1 stands at x = 1 in frame 1 and at x = 2 in frame 2, so weight 0 gives 1 and
    // weight 0.5 gives 1.5. No end position is passed in; both come from the two decompositions
    // the body now holds.
    EXPECT_NEAR(carried.lerp(0.0f, {}, {}, true)[3][0], 1.0f, 1e-5f);
    EXPECT_NEAR(carried.lerp(0.5f, {}, {}, true)[3][0], 1.5f, 1e-5f);
    EXPECT_TRUE(map(2).transforms[3].matched) << "both frames have three";
}

TEST_F(GameFrameTest, AutomaticIdsPairByAddressKeyOnlyWhileInterpolating) {
    // Transform i + 1 gets key i. The first frame has 0x1000 at 1 and 2 and 0x2000 at 3; the
    // second has 0x2000 at 1 and 0x1000 at 2 and 3. Pairing by plain index would therefore give
    // different results from pairing by key.
    const auto fill = [](std::vector<uint32_t> keys) {
        return [=](WorkloadBuilder &b) {
            for (size_t i = 0; i < keys.size(); i++) b.addTransform(translation(float(i), 0, 0), 0, keys[i]);
        };
    };
    for (bool active : {false, true}) {
        SCOPED_TRACE(active ? "interpolating" : "not interpolating");
        Lumir::qrvInterpActive = active;
        build(0, 1, fill({0x1000, 0x1000, 0x2000}));
        build(1, 2, fill({0x2000, 0x1000, 0x1000}));
        formAndMatch(0);
        formAndMatch(1);
        const auto &m = map(1);
        EXPECT_EQ(m.transforms[1].matched, active);
        EXPECT_EQ(m.transforms[2].matched, active);
        EXPECT_EQ(m.transforms[3].matched, active);
        if (active) {
            EXPECT_EQ(m.transforms[1].prevIndex, 3u);
            EXPECT_EQ(m.transforms[2].prevIndex, 1u) << "first occurrence with first";
            EXPECT_EQ(m.transforms[3].prevIndex, 2u);
        }
    }
}

TEST_F(GameFrameTest, CallsWithEqualHashesPairTheirTransformsNearestFirst) {
    // Two objects of one address key swap order between the frames; a third
    // changes its combiner and so its call no longer matches.
    const auto fill = [](float a, float b, uint32_t combiner) {
        // Interpolation is off in this test, so the shared address key pairs nothing by itself and
        // the matches can come only from the draw calls. Each transform gets a call of its own.
        return [=](WorkloadBuilder &w) {
            const uint32_t t1 = w.addTransform(translation(a, 0, 0), 0, 0x3000);
            const uint32_t t2 = w.addTransform(translation(b, 0, 0), 0, 0x3000);
            const uint32_t t3 = w.addTransform(translation(50, 0, 0), 0, 0x4000);
            w.addCall(t1, t1);
            w.addCall(t2, t2);
            w.addCall(t3, t3).callDesc.colorCombiner.L = combiner;
        };
    };
    // The positions go from 0 and 100 to 101 and 1. Pairing in list order would mean moves of 101
    // and 99, while nearest first gives moves of 1 and 1. The third object stays at 50 with the
    // same key, so its combiner alone keeps it apart.
    build(0, 1, fill(0.0f, 100.0f, 1));
    build(1, 2, fill(101.0f, 1.0f, 2));
    formAndMatch(0);
    formAndMatch(1);
    const auto &m = map(1);
    ASSERT_TRUE(m.transforms[1].matched);
    ASSERT_TRUE(m.transforms[2].matched);
    EXPECT_EQ(m.transforms[1].prevIndex, 2u) << "101 continues 100";
    EXPECT_EQ(m.transforms[2].prevIndex, 1u) << "1 continues 0";
    EXPECT_FALSE(m.transforms[3].matched) << "another combiner, another call";

    // The hash covers the combiner, the other mode without its dither
    // fields, the geometry mode, the triangle count and the transforms.
    Lumir::DrawCall call;
    const uint64_t base = GameFrame::hashFromCall(call, 5);
    // 0xF0 sets bits 4 to 7, which the hash must ignore. 0x100 below is the next bit up and must
    // count, so the two values test the upper edge of the masked range.
    call.otherMode.H = 0xF0;
    EXPECT_EQ(GameFrame::hashFromCall(call, 5), base);
    call.otherMode.H = 0x100;
    EXPECT_NE(GameFrame::hashFromCall(call, 5), base);
    // H returns to 0 so that the second argument, 6 against 5, is the only difference from the
    // base hash. Likewise only the triangle count differs in the last check.
    call.otherMode.H = 0;
    EXPECT_NE(GameFrame::hashFromCall(call, 6), base);
    call.triangleCount = 2;
    EXPECT_NE(GameFrame::hashFromCall(call, 5), base);
}

TEST_F(GameFrameTest, ViewProjectionsPairByPositionAndGroup) {
    // An automatic id in the current frame pairs by position whatever the earlier id is. An
    // explicit id has to be equal in both frames, and 0 refuses even when it is equal.
    const struct {
        uint32_t currentId, previousId;
        bool matched;
    } rows[] = {
        {TransformGroup::AutomaticId, 0, true},
        {0, 0, false},
        {42, 42, true},
        {42, 43, false},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(testing::Message() << "ids " << row.currentId << ", " << row.previousId);
        const auto fill = [](uint32_t id, float z) {
            return [=](WorkloadBuilder &b) {
                TransformGroup g = idGroup(id);
                const uint32_t group = b.addGroup(g);
                // Drops the projection that build began on record 1, so the one begun below on
                // record 3 is the only projection of the pair.
                b.pair().projectionCount = 0;
                b.addCamera(translation(0, 0, 0), lumir_test::perspectiveProjection()); // record 2, unused
                b.beginProjection(b.addCamera(translation(0, 0, z), lumir_test::perspectiveProjection(), group));
            };
        };
        build(0, 1, fill(row.previousId, -10.0f));
        build(1, 2, fill(row.currentId, -12.0f));
        formAndMatch(0);
        formAndMatch(1);
        // Record 0, the camera from build, the unused one and the tested one make four, which puts
        // the tested camera at index 3 in both frames.
        ASSERT_EQ(map(1).viewProjections.size(), 4u);
        const auto &vp = map(1).viewProjections[3];
        EXPECT_EQ(vp.matched, row.matched);
        if (row.matched) {
            EXPECT_EQ(vp.prevIndex, 3u);
            // One decomposition so far: blended per component.
            EXPECT_NEAR(vp.rigidBody.lerp(0.5f, translation(0, 0, -10), translation(0, 0, -12), true)[3][2], -11.0f,
                        1e-5f);
        } else {
            EXPECT_TRUE(vp.rigidBody.decomposed) << "an unmatched entry gets a default body";
        }
    }
}

TEST_F(GameFrameTest, OrthographicScenesAndStaleEntries) {
    const auto fill = [](float x, Projection::Type type) {
        return [=](WorkloadBuilder &b) {
            // Replaces the perspective projection from build with one of the requested type on the
            // same camera record, so the two halves of the test differ in projection type only.
            b.pair().projectionCount = 0;
            b.beginProjection(1, type);
            const uint32_t t = b.addTransform(translation(x, 0, 0), 0, 0x3000);
            b.addCall(t, t);
        };
    };
    for (bool active : {false, true}) {
        Lumir::qrvInterpActive = active;
        build(0, 1, fill(0, Projection::Orthographic));
        build(1, 2, fill(1, Projection::Orthographic));
        formAndMatch(0);
        formAndMatch(1);
        // Off: orthographic scenes are not paired (nor automatic ids by key).
        EXPECT_EQ(map(1).transforms[1].matched, active) << (active ? "on" : "off");
    }

    // A pair reset after `set` makes its scene stale: no pairing through calls.
    Lumir::qrvInterpActive = false;
    // Perspective calls pair even with interpolation off, so without the reset below this
    // transform would find its partner. That makes the failed match evidence of the stale scene.
    build(0, 1, fill(0, Projection::Perspective));
    build(1, 2, fill(1, Projection::Perspective));
    formAndMatch(0);
    uint32_t slot = 1;
    frames[1].set(ring, &slot, 1);
    Lumir::FramebufferPair &pair = ring.workload(1).fbPairs[0];
    // The counts and the rectangle are saved and put back around the reset. The pair then looks as
    // full as before, and the match has to notice the reset by something other than an emptied
    // pair.
    const uint32_t projections = pair.projectionCount, calls = pair.gameCallCount;
    const Lumir::FixedRect rect = pair.drawRect;
    pair.reset();
    pair.projectionCount = projections;
    pair.gameCallCount = calls;
    pair.drawRect = rect;
    // Called directly because formAndMatch would run set again and record the scenes afresh, which
    // would hide the staleness under test.
    frames[1].match(nullptr, ring, frames[0], nullptr, uploaded, tilesChanged, lookAtsChanged);
    EXPECT_FALSE(map(1).transforms[1].matched);
    EXPECT_TRUE(map(1).mapped) << "the workload itself is still mapped";
}

TEST_F(GameFrameTest, ExtraWorkloadsOfTheNewerFrameStayUnmapped) {
    build(0, 1, [](WorkloadBuilder &) {});
    build(1, 2, [](WorkloadBuilder &) {});
    build(2, 3, [](WorkloadBuilder &) {});
    uint32_t previous = 0;
    // The newer frame has two workloads and the older one has one. Slot 1 takes the only
    // counterpart, and slot 2 has to stay unmapped with an empty transform list.
    const uint32_t current[2] = {1, 2};
    frames[0].set(ring, &previous, 1);
    frames[1].set(ring, current, 2);
    frames[1].match(nullptr, ring, frames[0], nullptr, uploaded, tilesChanged, lookAtsChanged);
    EXPECT_TRUE(frames[1].matched);
    EXPECT_TRUE(frames[1].workloadMaps[1].mapped);
    EXPECT_FALSE(frames[1].workloadMaps[2].mapped);
    EXPECT_TRUE(frames[1].workloadMaps[2].transforms.empty());
    EXPECT_FALSE(uploaded);
}

TEST_F(GameFrameTest, TileDeltasFollowTheScrollAcrossWraps) {
    // Frames A -> B scroll the upper-left S by 8 quarter texels; C varies.
    const struct {
        const char *name;
        float uls; // in frame C
        uint32_t masks;
        float delta, base;
        bool changed;
    } rows[] = {
        {"steady scroll", 16, 32, 8, 8, true},
        {"jump of one wrap period", 8 + 128, 32, 8, 128, true},
        {"new speed", 20, 32, 12, 12, true},
        {"standing still", 8, 32, 0, 0, false},
        {"no mask", 16, 0, 0, 16, true},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        const auto fill = [&](float uls) {
            // The window is always 124 units wide in S, so both S corners move by the same amount,
            // while the T values stay fixed and must give a delta of 0.
            return [=](WorkloadBuilder &b) {
                const uint32_t t = b.addTransform(translation(0, 0, 0), 0, 0x5000);
                b.addCall(t, t, 1, b.addTile(uls, 4, uls + 124, 128, row.masks), 1);
            };
        };
        // A at 0 and B at 8 give every row the same earlier delta of 8. Three frames are needed
        // because the result for C depends on the delta carried from the match of B.
        build(0, 1, fill(0));
        build(1, 2, fill(8));
        build(2, 3, fill(row.uls));
        formAndMatch(0);
        formAndMatch(1);
        formAndMatch(2);
        const Lumir::GameFrameMap::TileMap &tile = map(2).tiles[0];
        ASSERT_TRUE(tile.matched);
        EXPECT_EQ(tile.delta.x, row.delta);
        EXPECT_EQ(tile.delta.z, row.delta) << "lower-right S moves with it";
        EXPECT_EQ(tile.delta.y, 0.0f);
        // "standing still": B -> C has u = 0, yet the carried delta of 8 fails
        // the wrap test (8 + 8 is not 8), so u wins.
        EXPECT_EQ(tile.base.x, row.base);
        EXPECT_EQ(tilesChanged, row.changed);
        EXPECT_TRUE(map(2).prevTilesUsed[0]);
    }

    // Different tile hashes do not pair while the tile switch is automatic.
    build(0, 1, [](WorkloadBuilder &b) { b.addCall(0, 0, 1, b.addTile(0, 0, 4, 4, 32, 32, 1), 1); });
    // The last addTile argument, 1 against 2, is the tile hash. The calls otherwise agree, so the
    // differing hash is what keeps the shifted tile from pairing.
    build(1, 2, [](WorkloadBuilder &b) { b.addCall(0, 0, 1, b.addTile(8, 0, 12, 4, 32, 32, 2), 1); });
    formAndMatch(0);
    formAndMatch(1);
    EXPECT_FALSE(map(1).tiles[0].matched);
}

TEST_F(GameFrameTest, LookAtsOfMatchingCallsGiveTheirDeltas) {
    // Both bits have to be set for a look-at to be paired. The second pass of the loop sets bit 17
    // alone and expects neither a match nor a change.
    constexpr uint32_t TexGen = (1u << 17) | (1u << 18);
    const auto fill = [&](float x, uint32_t mode) {
        return [=](WorkloadBuilder &b) {
            const uint32_t t = b.addTransform(translation(0, 0, 0), 0, 0x6000, {0, 0, 0});
            // Entry 0 is a zero filler, so the look-at under test is entry 1 and cannot be
            // confused with an index left at 0.
            b.d.lookAts.push_back({{0, 0, 0}, {0, 0, 0}});
            b.d.lookAts.push_back({{x, 1, 0}, {0, x, 1}});
            // The look-at index is stored above the two low bits, so 1 << 2 makes the vertex refer
            // to entry 1.
            b.d.lookAtIndices[0] = 1 << 2;
            b.addCall(t, t, 1, 0, 0, mode, 0);
        };
    };
    for (uint32_t mode : {TexGen, 1u << 17}) {
        build(0, 1, fill(0.25f, mode));
        build(1, 2, fill(1.0f, mode));
        formAndMatch(0);
        formAndMatch(1);
        const auto &lookAt = map(1).lookAts[1];
        EXPECT_EQ(lookAt.matched, mode == TexGen);
        EXPECT_EQ(lookAtsChanged, mode == TexGen);
        if (mode == TexGen) {
            // The x component goes from 0.25 to 1.0, which is 0.75. The second vector carries the
            // same value in y, so mixing up the two vectors or their components would show.
            EXPECT_FLOAT_EQ(lookAt.deltaX.x, 0.75f);
            EXPECT_FLOAT_EQ(lookAt.deltaY.y, 0.75f);
            EXPECT_EQ(lookAt.deltaX.w, 0.0f);
        }
    }
}

// One textured triangle through the interpreter: a perspective camera, an
// object `x` units to the right and its tile window starting at `uls`.
void renderFrame(lumir_test::TestRenderer &r, float x, uint32_t uls) {
    using namespace lumir_test::f3dex2;
    namespace rdp = lumir_test::rdp;
    using lumir_test::rdp::operator+;
    constexpr uint32_t Base = 0x20000;
    // With this projection, clip w is the negated view z. The object matrix below puts the
    // triangle at z = -4, so w is 4 and the triangle lies in front of the camera.
    r.image.writeMatrix(Base + 0x00, {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, -1, -1}, {0, 0, -2, 0}});
    r.image.writeMatrix(Base + 0x40, {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {x, 0, -4, 1}});
    r.image.writeViewport(Base + 0x80, 640, 480, 512, 640, 480, 512);
    for (uint32_t i = 0; i < 3; i++) {
        // The corners are (0,0), (1,0) and (2,1). Only the third is raised, which keeps the
        // triangle from collapsing into a line.
        r.image.writeVertex(Base + 0x100 + 16 * i, int16_t(i), int16_t(i == 2), 0, int16_t(32 * i), 0, {0, 0, 127, 255});
    }
    // The order matters: segment 6 has to be set before the 0x06 addresses can resolve to Base,
    // and the matrices, viewport and texture state have to stand before the vertices are loaded,
    // because loading transforms them. The full sync comes last and closes the workload.
    r.runList(0x10000, rdp::colorImage(0, 2, 320, 0x100000) + rdp::combine(1u << 5, 0) +
                           rdp::tile(0, 0, 2, 8, 0, 0, 5, 0, 5) + rdp::tileSize(0, uls, 0, uls + 124, 124) +
                           segment(6, Base) + matrix(4 | 2, 0x06000000) + matrix(2, 0x06000040) +
                           viewport(0x06000080) + texture(0x8000, 0x8000, true) + vertex(3, 0, 0x06000100) +
                           tri1(0, 1, 2) + rdp::fullSync());
}

TEST_F(GameFrameTest, InterpretedFramesPairTheirCameraCallAndTile) {
    lumir_test::TestRenderer first, second;
    renderFrame(first, 0.0f, 0);
    renderFrame(second, 0.5f, 8);
    // GameFrame reads workloads from ring slots, so the two interpreted ones are copied into slots
    // 0 and 1 before they are matched.
    ring.workload(0).copyForKeeping(first.workload());
    ring.workload(1).copyForKeeping(second.workload());
    // The counter is global and other tests may already have raised it, so only its growth is
    // compared.
    const uint32_t pairsBefore = Lumir::qrvHfrIdPairs.load();
    formAndMatch(0);
    formAndMatch(1);
    ASSERT_EQ(frames[1].perspectiveScenes.size(), 1u);
    const auto &m = map(1);
    ASSERT_TRUE(m.mapped);
    ASSERT_EQ(m.viewProjections.size(), 2u);
    EXPECT_TRUE(m.viewProjections[1].matched) << "the camera, by position with the automatic id";
    EXPECT_EQ(m.viewProjections[1].prevIndex, 1u);
    // The object's transform pairs through its call, but a plain model-view
    // matrix has no camera-independent matrix, so it is not interpolated.
    EXPECT_EQ(Lumir::qrvHfrIdPairs.load(), pairsBefore + 1);
    ASSERT_EQ(m.transforms.size(), 2u);
    EXPECT_FALSE(m.transforms[1].matched);
    ASSERT_EQ(m.tiles.size(), 1u);
    EXPECT_TRUE(m.tiles[0].matched);
    // The tile window moves from 0 to 8 with its width unchanged, so both S corners move by 8 and
    // both T corners by 0.
    EXPECT_EQ(m.tiles[0].delta, (Lumir::float4{8, 0, 8, 0}));
    EXPECT_TRUE(tilesChanged);
}

// Adds a device that records uploads. The member order matters: the worker and the uploader are
// given the device's address, so it has to be constructed before them and destroyed after them.
class GameFrameUploadTest : public GameFrameTest {
protected:
    lumir_test::RecordingDevice device;
    Lumir::RenderWorker worker{&device, "Workload Graphics", orvane::RenderCommandListType::DIRECT};
    Lumir::BufferUploader uploader{&device};

    // The staging bytes of a pair as floats.
    static std::vector<float> staged(const Lumir::BufferPair &pair, size_t count) {
        // The buffer has to hold at least count floats, as nothing here checks it. Callers wait
        // for the uploader first, so the bytes are complete when they are copied.
        std::vector<float> out(count);
        const auto &buffer = static_cast<const lumir_test::RecordingBuffer &>(*pair.uploadBuffer);
        std::memcpy(out.data(), buffer.bytes.data(), count * sizeof(float));
        return out;
    }
    void buildObject(uint32_t slot, uint64_t frame, uint8_t vertex, uint8_t texcoord, std::vector<float> positions,
                     std::vector<float> texcoords, float wrap) {
        build(slot, frame, [&](WorkloadBuilder &b) {
            // The explicit id 9 pairs the object between frames without interpolation or a draw
            // call. Its transform also moves with the frame number, so the vertex deltas are shown
            // to come from the positions alone.
            TransformGroup g = idGroup(9);
            g.vertex = vertex;
            g.texcoord = texcoord;
            b.addTransform(translation(float(frame), 0, 0), b.addGroup(g), 0, positions, texcoords);
            b.w.texcoordWrapPoint = {wrap, wrap};
        });
    }
};

TEST_F(GameFrameUploadTest, MovedVerticesAndTexcoordsGetDeltasAndAreUploaded) {
    for (float wrap : {32.0f, 0.0f}) {
        SCOPED_TRACE(testing::Message() << "wrap " << wrap);
        buildObject(0, 1, 1, 1, {0, 0, 0, 1, 0, 0}, {1, 2, 3, 4}, wrap);
        // With a wrap point of 32 the raw steps 29 and -31 pass the half period of 16 and fold to
        // 29 - 32 = -3 and -31 + 32 = 1. The steps 0.5 and 0 are small enough to stay as they are.
        buildObject(1, 2, 1, 1, {0.5f, 0, 0, 1.5f, 0, 0}, {30, 2.5f, 3, -27}, wrap);
        formAndMatch(0);
        formAndMatch(1, &uploader, &worker);
        ASSERT_TRUE(uploaded);
        uploader.wait();
        const Lumir::DrawData &d = ring.workload(1).drawData;
        EXPECT_EQ(d.velFloats, (std::vector<float>{0.5f, 0, 0, 0.5f, 0, 0}));
        // Deltas beyond half the wrap point fold back by whole periods; a
        // zero wrap point folds nothing.
        const std::vector<float> tc = wrap > 0 ? std::vector<float>{-3, 0.5f, 0, 1} : std::vector<float>{29, 0.5f, 0, -31};
        EXPECT_EQ(d.tcVelFloats, tc);
        const Lumir::DrawBuffers &b = ring.workload(1).drawBuffers;
        // Two vertices have three position components and two texture coordinates each, hence 6
        // and 4 floats.
        EXPECT_EQ(staged(b.velBuffer, 6), d.velFloats);
        EXPECT_EQ(staged(b.tcVelBuffer, 4), d.tcVelFloats);
        const auto &gpu = static_cast<const lumir_test::RecordingBuffer &>(*b.velBuffer.gpuBuffer);
        EXPECT_EQ(gpu.viewFormats, std::vector<orvane::RenderFormat>{orvane::RenderFormat::R32_FLOAT});
    }
}

TEST_F(GameFrameUploadTest, UnchangedGeometryWritesNothingAndTheTexcoordSwitchChoosesReuploads) {
    // Vertex deltas are switched on in every row, so only the texcoord switch and the movement
    // vary. In the first two rows the coordinates go from 1 to 2 and still expect a delta of 0,
    // because the switch is off or the positions moved. The last row expects an upload although
    // every delta is 0.
    const struct {
        const char *name;
        uint8_t texcoord;
        float secondX;  // x of the first vertex in the second frame
        float secondTc; // every texture coordinate of the second frame (the first has 1)
        bool uploaded;
        float tcVel; // every written texture-coordinate delta
    } rows[] = {
        {"nothing moved, texcoords off", 0, 0.0f, 2.0f, false, 0.0f},
        {"texcoords follow positions, which moved: not recomputed", 2, 0.5f, 2.0f, true, 0.0f},
        {"texcoords follow positions, which stayed: recomputed", 2, 0.0f, 2.0f, true, 1.0f},
        {"texcoords always, unchanged: nothing written, still re-sent", 1, 0.0f, 1.0f, true, 0.0f},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        buildObject(0, 1, 1, row.texcoord, {0, 0, 0, 1, 0, 0}, {1, 1, 1, 1}, 32);
        buildObject(1, 2, 1, row.texcoord, {row.secondX, 0, 0, 1, 0, 0}, std::vector<float>(4, row.secondTc), 32);
        formAndMatch(0);
        formAndMatch(1, &uploader, &worker);
        uploader.wait();
        EXPECT_EQ(uploaded, row.uploaded);
        const Lumir::DrawData &d = ring.workload(1).drawData;
        // The list has four entries even when nothing was computed, so skipped coordinates read as
        // zeros and not as an empty list.
        EXPECT_EQ(d.tcVelFloats, std::vector<float>(4, row.tcVel));
        // The first vertex starts at x = 0, so its delta equals its x in the second frame.
        EXPECT_EQ(d.velFloats[0], row.secondX);
    }
}

} // namespace
