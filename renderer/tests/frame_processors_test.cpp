// The per-frame processors on hand-made game-frame maps: interpolated world
// matrices with the local/base correction, direct blending and the scale
// guard; aspect widening, the inspector camera and view interpolation of
// projections; adjusted modify words; tile windows and look-ats; and what
// each uploads, on a recording device.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "lumir/lumir_frame_processors.h"
#include "lumir/lumir_render_worker.h"
#include "lumir_game_frame_fixture.h"
#include "lumir_recording_device.h"

namespace {

using Lumir::float4x4;
using Lumir::GameFrame;
using Lumir::RigidBody;
using lumir_test::translation;
using lumir_test::WorkloadBuilder;

// EXPECT_NEAR does not end the test, so a failure names each wrong element by row and column; a
// NaN on either side also counts as a mismatch.
void expectNear(const float4x4 &a, const float4x4 &b, const char *what, float tolerance = 1e-5f) {
    for (int r = 0; r < 4; r++) {
        for (int c = 0; c < 4; c++) EXPECT_NEAR(a[r][c], b[r][c], tolerance) << what << " [" << r << "][" << c << "]";
    }
}

float4x4 scaled(float s) { return Lumir::matrixScale(s); }

// A body that tracked prev -> cur with translation, rotation and scale on.
RigidBody tracked(const float4x4 &prev, const float4x4 &cur, bool decompose = true) {
    RigidBody body;
    body.updateLinear(prev, cur, 1);
    body.updateAngular(prev, cur, 1, 1, 0);
    // The decomposition takes one matrix per call, so the earlier pose goes in first and the later
    // one second. The tests rely on weight 0 landing on prev and weight 1 on cur.
    body.updateDecomposition(prev, decompose);
    body.updateDecomposition(cur, decompose);
    return body;
}

// Shared set-up: a ring of workloads that doubles as the workload queue, two game frames of one
// workload each, and a worker on a recording device. A test fills slots 0 and 1, calls
// formFrames(), then mapOfCurrent() if it wants matches, and runs a processor with params().
class FrameProcessorsTest : public ::testing::Test {
protected:
    lumir_test::TestRing ring;
    GameFrame previous, current;
    lumir_test::RecordingDevice device;
    // Declared after the device whose address it takes: members are destroyed in reverse order, so
    // the worker goes first.
    Lumir::RenderWorker worker{&device, "Workload Graphics", orvane::RenderCommandListType::DIRECT};

    // The flag outlives a test, and some tests switch it on. It is cleared on both sides, and
    // TearDown runs even when an ASSERT ends the test early.
    void SetUp() override { Lumir::qrvInterpActive = false; }
    void TearDown() override { Lumir::qrvInterpActive = false; }

    // Slot 0 is the previous game frame, slot 1 the current one; both maps
    // start unmapped.
    void formFrames() {
        const uint32_t zero = 0, one = 1;
        previous.set(ring, &zero, 1);
        current.set(ring, &one, 1);
    }
    // Workload maps are indexed by ring slot, not by position in the frame, so the current frame's
    // only workload is at 1. The lists are sized from the draw data, so elements have to be added
    // before this call; an entry left alone counts as unmatched.
    Lumir::GameFrameMap::WorkloadMap &mapOfCurrent() {
        auto &map = current.workloadMaps[1];
        map.mapped = true;
        map.prevWorkloadIndex = 0;
        map.transforms.resize(ring.workload(1).drawData.worldTransforms.size());
        map.viewProjections.resize(ring.workload(1).drawData.viewProjTransforms.size());
        map.tiles.resize(ring.workload(1).drawData.rdpTiles.size());
        map.lookAts.resize(ring.workload(1).drawData.lookAts.size());
        return map;
    }
    // Weights run from 0, the previous game frame, to 1, the current one. `cur` places the frame
    // being displayed and `prev` the one displayed before it: 0.5 and 0.25 mean halfway now and a
    // quarter of the way last time. A null prevFrame means there is nothing to interpolate from.
    Lumir::FrameProcessParams params(float cur, float prev, bool withPrevious = true) {
        Lumir::FrameProcessParams p;
        p.worker = &worker;
        p.workloadQueue = &ring;
        p.curFrame = &current;
        p.prevFrame = withPrevious ? &previous : nullptr;
        p.curFrameWeight = cur;
        p.prevFrameWeight = prev;
        return p;
    }
    Lumir::DrawData &data() { return ring.workload(1).drawData; }
};

// A workload already holds a default transform at index 0, so the two added here get 1 and 2, and
// three results are expected.
TEST_F(FrameProcessorsTest, TransformsInterpolateOnlyWhenMatched) {
    WorkloadBuilder a(ring.workload(0), 1), b(ring.workload(1), 2);
    a.addTransform(translation(0, 0, 0), 0, 0);
    a.addTransform(translation(0, 7, 0), 0, 0);
    b.addTransform(translation(10, 0, 0), 0, 0); // matched with 1
    b.addTransform(translation(0, 9, 0), 0, 0);  // unmatched
    formFrames();
    auto &map = mapOfCurrent();
    // After the body come the index in the previous workload and three flags: matched, interpolate
    // the local matrix, and blend the world matrices directly. Entry 2 is left at its default.
    map.transforms[1] = {tracked(translation(0, 0, 0), translation(10, 0, 0)), 1, true, false, false};

    Lumir::TransformProcessor processor;
    const struct {
        float cur, prev, x, prevX;
    } weights[] = {{1.0f, 0.0f, 10.0f, 0.0f}, {0.5f, 0.25f, 5.0f, 2.5f}};
    for (const auto &w : weights) {
        // process() runs here before setup(), which is called only ahead of the first upload().
        processor.process(params(w.cur, w.prev));
        const Lumir::DrawData &d = data();
        ASSERT_EQ(d.lerpWorldTransforms.size(), 3u);
        expectNear(d.lerpWorldTransforms[1], translation(w.x, 0, 0), "displayed");
        expectNear(d.prevWorldTransforms[1], translation(w.prevX, 0, 0), "previously displayed");
        // The normal matrix follows the displayed matrix, not the game's: at weight 0.5 it is the
        // transposed inverse of a move by 5, although the game's matrix moves by 10.
        expectNear(d.invTWorldTransforms[1], hlsl::transpose(translation(-w.x, 0, 0)), "inverse transpose");
        expectNear(d.lerpWorldTransforms[2], translation(0, 9, 0), "unmatched, displayed");
        expectNear(d.prevWorldTransforms[2], translation(0, 9, 0), "unmatched, previous");
    }

    // A workload whose map is not mapped keeps the game's matrices.
    map.mapped = false;
    processor.process(params(0.5f, 0.25f));
    // Both lists fall back to the current matrix at x = 10, not to the previous one at 0, so the
    // object shows no motion.
    expectNear(data().lerpWorldTransforms[1], translation(10, 0, 0), "unmapped");
    expectNear(data().prevWorldTransforms[1], translation(10, 0, 0), "unmapped");

    // Without a previous frame only the normal matrices are written and the
    // game's matrices are uploaded in place of the other two.
    processor.setup(&worker);
    processor.process(params(1, 0, false));
    EXPECT_TRUE(data().lerpWorldTransforms.empty());
    EXPECT_TRUE(data().prevWorldTransforms.empty());
    EXPECT_EQ(data().invTWorldTransforms.size(), 3u);
    processor.upload(params(1, 0, false));
    processor.uploader()->wait();
    const auto &uploads = processor.uploads();
    ASSERT_EQ(uploads.size(), 3u);
    Lumir::DrawBuffers &buffers = ring.workload(1).drawBuffers;
    const Lumir::BufferPair *pairs[3] = {&buffers.worldTransformsBuffer, &buffers.prevWorldTransformsBuffer,
                                         &buffers.invTWorldTransformsBuffer};
    const void *sources[3] = {data().worldTransforms.data(), data().worldTransforms.data(),
                              data().invTWorldTransforms.data()};
    for (int i = 0; i < 3; i++) {
        EXPECT_EQ(uploads[i].bufferPair, pairs[i]);
        EXPECT_EQ(uploads[i].data, sources[i]);
        EXPECT_EQ(uploads[i].end, 3u);
        EXPECT_EQ(uploads[i].stride, 64u);
        EXPECT_EQ(uploads[i].bufferFlags, orvane::RenderBufferFlag::STORAGE);
    }
}

TEST_F(FrameProcessorsTest, LocalMatricesAreInterpolatedOnTheirBaseAndCorrectedOntoTheGamesMatrix) {
    // world = local x base x E, with E a translation of 5 in y the base
    // pair does not explain: weight 1 must land exactly on the world matrix.
    const float4x4 base = scaled(2.0f);
    const float4x4 e = translation(0, 5, 0);
    WorkloadBuilder a(ring.workload(0), 1), b(ring.workload(1), 2);
    for (auto [builder, x] : {std::pair{&a, 0.0f}, std::pair{&b, 10.0f}}) {
        // Vectors are rows, so the product applies from left to right: local, base, then E. For b,
        // x = 10 is doubled to 20 and y becomes 5.
        const uint32_t t = builder->addTransform(hlsl::mul(hlsl::mul(translation(x, 0, 0), base), e), 0, 0);
        builder->d.localTransforms[t] = translation(x, 0, 0);
        builder->d.baseTransforms[t] = base;
    }
    formFrames();
    auto &map = mapOfCurrent();
    // The body tracks the local matrices, 0 to 10 in x, not the world matrices, 0 to 20. The
    // second flag tells the processor to put the base back on.
    map.transforms[1] = {tracked(translation(0, 0, 0), translation(10, 0, 0)), 1, true, true, false};

    Lumir::TransformProcessor processor;
    // The scale is 2 in both frames, so the scale guard has nothing to replace and the results
    // must agree with the flag on or off.
    for (bool active : {false, true}) {
        Lumir::qrvInterpActive = active;
        processor.process(params(0.5f, 0.0f));
        float4x4 half = scaled(2.0f);
        half[3] = {10, 5, 0, 1}; // (5, 0, 0) moved by the base's scale, then E
        float4x4 start = scaled(2.0f);
        start[3] = {0, 5, 0, 1};
        expectNear(data().lerpWorldTransforms[1], half, "weight 0.5");
        expectNear(data().prevWorldTransforms[1], start, "weight 0");
        // At weight 1 the local matrix times the base moves by (20, 0, 0); the correction supplies
        // the missing 5 in y.
        processor.process(params(1.0f, 0.0f));
        expectNear(data().lerpWorldTransforms[1], data().worldTransforms[1], "weight 1");
    }

    // A singular base makes the correction non-finite: it is dropped, and the
    // normal matrix of the result is not finite either.
    Lumir::qrvInterpActive = false;
    data().baseTransforms[1] = scaled(0.0f);
    processor.process(params(0.5f, 0.0f));
    const float4x4 &flat = data().lerpWorldTransforms[1];
    // Halfway, the local x of 5 is multiplied by 0. The exact comparison also rejects NaN, so a
    // correction that was not dropped would fail here.
    EXPECT_EQ(flat[0][0], 0.0f);
    EXPECT_EQ(flat[3][0], 0.0f) << "local x base, uncorrected";
    EXPECT_FALSE(std::isfinite(data().invTWorldTransforms[1][0][0]));
}

TEST_F(FrameProcessorsTest, DirectBlendAndTheScaleGuard) {
    WorkloadBuilder a(ring.workload(0), 1), b(ring.workload(1), 2);
    a.addTransform(scaled(1.0f), 0, 0);
    b.addTransform(scaled(3.0f), 0, 0);
    formFrames();
    auto &map = mapOfCurrent();
    Lumir::TransformProcessor processor;

    // Blending the world matrices element by element.
    RigidBody still; // nothing switched on
    // This body has decomposition off and has seen only the current matrix, so the result has to
    // come from the two world matrices: 1 + 0.25 x (3 - 1) = 1.5.
    still.updateDecomposition(scaled(3.0f), false);
    map.transforms[1] = {still, 1, true, false, true};
    processor.process(params(0.25f, 0.0f));
    expectNear(data().lerpWorldTransforms[1], hlsl::mul(scaled(1.5f), translation(0, 0, 0)), "direct blend");
    EXPECT_NEAR(data().lerpWorldTransforms[1][3][3], 1.0f, 1e-6f);

    // Interpolated scales more than twice away from the game's are replaced,
    // for both frames, while frame generation runs.
    map.transforms[1] = {tracked(scaled(1.0f), scaled(3.0f)), 1, true, false, false};
    // The scale runs from 1 to 3. At 0.8 it is 2.6, within a factor of 2 of the game's 3, and
    // stays. At 0.1 it is 1.2, and 3 / 1.2 = 2.5 is too far, so the game's matrix is used. With
    // the flag off the same 1.2 is kept.
    const struct {
        bool active;
        float weight;
        float expectedScale;
    } rows[] = {{true, 0.8f, 2.6f}, {true, 0.1f, 3.0f}, {false, 0.1f, 1.2f}};
    for (const auto &row : rows) {
        Lumir::qrvInterpActive = row.active;
        processor.process(params(row.weight, 0.0f));
        EXPECT_NEAR(data().lerpWorldTransforms[1][0][0], row.expectedScale, 1e-5f)
            << (row.active ? "generating" : "not generating") << " at " << row.weight;
        // The displayed matrix decides for both. In the first row the previous scale of 1 is three
        // times away from the game's and is still kept, because the displayed 2.6 passed; in the
        // second row both become 3.
        const float prevScale = row.expectedScale == 3.0f ? 3.0f : 1.0f;
        EXPECT_NEAR(data().prevWorldTransforms[1][0][0], prevScale, 1e-5f);
    }
}

TEST_F(FrameProcessorsTest, TransformUploadsOfAWorkloadWithoutTransformsAreEmptyButCreated) {
    WorkloadBuilder a(ring.workload(0), 1), b(ring.workload(1), 2);
    formFrames();
    mapOfCurrent();
    // Removes the default entry too, leaving no matrices at all while the map keeps the one entry
    // it was sized with.
    data().worldTransforms.clear();
    Lumir::TransformProcessor processor;
    processor.setup(&worker);
    processor.process(params(1, 0));
    processor.upload(params(1, 0));
    processor.uploader()->wait();
    ASSERT_EQ(processor.uploads().size(), 3u);
    const Lumir::DrawBuffers &buffers = ring.workload(1).drawBuffers;
    for (const Lumir::BufferPair *pair : {&buffers.worldTransformsBuffer, &buffers.prevWorldTransformsBuffer,
                                          &buffers.invTWorldTransformsBuffer}) {
        // Allocated although there is no element to hold, so all three buffers exist for binding.
        EXPECT_EQ(pair->allocatedSize, 256u);
    }
}

class ProjectionProcessorTest : public FrameProcessorsTest {
protected:
    Lumir::ProjectionProcessor processor;
    uint32_t camera = 0;

    // The current workload: one perspective projection on a camera of the
    // given aspect byte, with draws over `scissorWidth` of 320 pixels.
    void buildCurrent(uint8_t aspect, int32_t scissorWidth, uint16_t origin = 0x800) {
        WorkloadBuilder a(ring.workload(0), 1);
        WorkloadBuilder b(ring.workload(1), 2);
        Lumir::TransformGroup group;
        // The aspect byte as these tests use it: 0 decides automatically, 1 never widens, 2 always
        // widens.
        group.aspect = aspect;
        camera = b.addCamera(translation(0, 0, -5), lumir_test::perspectiveProjection(), b.addGroup(group));
        b.d.viewportOrigins[camera] = origin;
        b.beginProjection(camera);
        // Rectangles are in quarter pixels, so a width of 320 is stored as 1280. The call gets its
        // scissor after it was added, so the projection's union, which the processor goes by, is
        // written by hand as well.
        b.addCall(0, 0).callDesc.scissor = Lumir::FixedRect(0, 0, scissorWidth * 4, 240 * 4);
        b.pair().projections[0].scissorUnion = Lumir::FixedRect(0, 0, scissorWidth * 4, 240 * 4);
        formFrames();
    }
    Lumir::ProjectionProcessor::ProcessParams projectionParams(float aspectRatioScale, bool withPrevious = false,
                                                               float cur = 1, float prev = 0) {
        Lumir::ProjectionProcessor::ProcessParams p;
        static_cast<Lumir::FrameProcessParams &>(p) = params(cur, prev, withPrevious);
        p.aspectRatioScale = aspectRatioScale;
        return p;
    }
};

TEST_F(ProjectionProcessorTest, AspectWideningPerProjection) {
    // A widened projection gets the factor 1 / aspectRatioScale, here 1 / 1.25 = 0.8; the others
    // keep 1. In the automatic rows a 160-pixel scissor or an origin other than 0x800 prevents
    // widening. The fixed modes ignore the width: 2 widens even the half screen, and 1 leaves the
    // full one alone.
    const struct {
        const char *name;
        uint8_t aspect;
        int32_t scissorWidth;
        uint16_t origin;
        float aspectRatioScale, factor;
    } rows[] = {
        {"automatic, full width", 0, 320, 0x800, 1.25f, 0.8f},
        {"automatic, split screen", 0, 160, 0x800, 1.25f, 1.0f},
        {"automatic, viewport with an origin", 0, 320, 0, 1.25f, 1.0f},
        {"automatic, the game's own aspect", 0, 320, 0x800, 1.0f, 1.0f},
        {"always", 2, 160, 0x800, 1.25f, 0.8f},
        {"never", 1, 320, 0x800, 1.25f, 1.0f},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        buildCurrent(row.aspect, row.scissorWidth, row.origin);
        processor.process(projectionParams(row.aspectRatioScale));
        const Lumir::DrawData &d = data();
        EXPECT_FLOAT_EQ(d.projectionScaleX[camera], row.factor);
        // Column 0 of the projection (only [0][0] is non-zero) scales; the
        // view-projection follows: row 3 of view x projection is (0, 0, 3, 5).
        EXPECT_FLOAT_EQ(d.modProjTransforms[camera][0][0], 1.5f * row.factor);
        EXPECT_FLOAT_EQ(d.modViewProjTransforms[camera][0][0], 1.5f * row.factor);
        EXPECT_EQ(d.modViewProjTransforms[camera][3], (Lumir::float4{0, 0, 3, 5}));
        EXPECT_EQ(d.prevProjTransforms[camera], d.modProjTransforms[camera]) << "no source: no motion";
        EXPECT_EQ(d.prevViewProjTransforms[camera], d.modViewProjTransforms[camera]);
        EXPECT_EQ(d.projectionScaleX[0], 1.0f);
    }

    // A projection that drew nothing is skipped: the game's matrices stay.
    buildCurrent(2, 320);
    // The call itself stays: the null union is what marks the projection as not drawn. Aspect 2
    // would otherwise give 0.8 here.
    ring.workload(1).fbPairs[0].projections[0].scissorUnion.reset();
    processor.process(projectionParams(1.25f));
    EXPECT_EQ(data().projectionScaleX[camera], 1.0f);
    EXPECT_EQ(data().modProjTransforms[camera], data().projTransforms[camera]);
}

TEST_F(ProjectionProcessorTest, MatchedCamerasInterpolateUnlessTheInspectorCameraIsOn) {
    buildCurrent(1, 320);
    Lumir::DrawData &p = ring.workload(0).drawData;
    // This camera is added to slot 0 after buildCurrent() has formed the frames, so they are
    // formed again below.
    const uint32_t prevCamera = WorkloadBuilder(ring.workload(0), 1).addCamera(translation(0, 0, -3), float4x4{});
    p.projTransforms[prevCamera][0][0] = 1.0f;
    formFrames();
    auto &map = mapOfCurrent();
    map.viewProjections[camera] = {tracked(translation(0, 0, -3), translation(0, 0, -5)), prevCamera, true};

    processor.process(projectionParams(1.0f, true, 0.5f, 0.25f));
    const Lumir::DrawData &d = data();
    // View z goes from -3 to -5, so 0.5 gives -4 and 0.25 gives -3.5; the projection's [0][0] goes
    // from 1 to 1.5, giving 1.25 and 1.125. The view-projection must be the product of the two
    // blended matrices, which differs from a blend of the products.
    EXPECT_NEAR(d.modViewTransforms[camera][3][2], -4.0f, 1e-5f);
    EXPECT_NEAR(d.prevViewTransforms[camera][3][2], -3.5f, 1e-5f);
    EXPECT_NEAR(d.modProjTransforms[camera][0][0], 1.25f, 1e-6f) << "projections blend with the body moving";
    EXPECT_NEAR(d.prevProjTransforms[camera][0][0], 1.125f, 1e-6f);
    expectNear(d.modViewProjTransforms[camera], hlsl::mul(d.modViewTransforms[camera], d.modProjTransforms[camera]),
               "displayed view-projection");

    // The inspector's camera replaces the perspective projections of its
    // scene and stops interpolation of every projection of the workload.
    Lumir::DebuggerCamera &inspector = ring.workload(1).debuggerCamera;
    inspector.enabled = true;
    inspector.viewMatrix = translation(1, 2, 3);
    inspector.projMatrix = scaled(0.5f);
    // The projection belongs to scene 0. With the inspector on scene 1 it keeps its own camera,
    // yet the previous view is also at z = -5 instead of -3.5, because interpolation is off for it
    // too.
    for (uint32_t scene : {0u, 1u}) {
        inspector.sceneIndex = scene;
        processor.process(projectionParams(1.0f, true, 0.5f, 0.25f));
        const float4x4 expectedView = scene == 0 ? translation(1, 2, 3) : translation(0, 0, -5);
        expectNear(d.modViewTransforms[camera], expectedView, "inspector view");
        expectNear(d.prevViewTransforms[camera], expectedView, "not interpolated");
    }
}

TEST_F(ProjectionProcessorTest, ModifiedScreenPositionsFollowTheirViewportsFactor) {
    buildCurrent(0, 320);
    Lumir::DrawData &d = data();
    d.vertexViewportIndices = {uint16_t(camera), 0};
    // x is in the upper 16 bits, in quarter pixels; the lower half, 0x1234 here, has to come
    // through unchanged.
    const uint32_t x320 = (320u * 4) << 16 | 0x1234;
    // The words are pairs of key and value. An even key is twice the vertex index, so 2 means
    // vertex 1 and 8 means vertex 4, which is past the end of the two-entry viewport list. Such a
    // pair is copied as it is, since it has no viewport to take a factor from.
    d.modifyWords = {0, x320,   // vertex 0, its camera's factor: moved
                     1, x320,   // odd key: not a screen position
                     2, x320,   // vertex 1 on viewport 0, factor 1
                     8, x320};  // vertex 4 does not exist
    const struct {
        float aspectRatioScale;
        std::vector<uint32_t> words;
        bool changed;
    } rows[] = {
        // x' = (320 - 160) x 0.8 + 160 = 288 pixels
        {1.25f, {0, (288u * 4) << 16 | 0x1234, 1, x320, 2, x320, 8, x320}, true},
        {1.0f, {0, x320, 1, x320, 2, x320, 8, x320}, false},
    };
    for (const auto &row : rows) {
        processor.setup(&worker);
        processor.process(projectionParams(row.aspectRatioScale));
        // The adjusted list is a full copy even when no word moved. The changed flag decides
        // whether it is uploaded after the view-projections.
        EXPECT_EQ(d.modifyWordsAspect, row.words);
        EXPECT_EQ(d.modifyWordsAspectChanged, row.changed);
        processor.upload(projectionParams(row.aspectRatioScale));
        processor.uploader()->wait();
        ASSERT_EQ(processor.uploads().size(), row.changed ? 2u : 1u);
        EXPECT_EQ(processor.uploads()[0].bufferPair, &ring.workload(1).drawBuffers.viewProjTransformsBuffer);
        EXPECT_EQ(processor.uploads()[0].data, d.modViewProjTransforms.data());
        if (row.changed) {
            const auto &words = processor.uploads()[1];
            EXPECT_EQ(words.bufferPair, &ring.workload(1).drawBuffers.modifyWordsAspectBuffer);
            EXPECT_EQ(words.stride, 4u);
            EXPECT_EQ(words.end, 8u);
            EXPECT_EQ(words.formats.count, 1u);
            EXPECT_EQ(words.formats.values[0], orvane::RenderFormat::R32_UINT);
        }
    }
    // Widening by 2 pushes x past the 16-bit range: clamped to it.
    const struct {
        // In quarter pixels the centre is 640 and the factor is 1 / 0.5 = 2: (1000 - 640) x 2 +
        // 640 = 1360 fits, while 20000 gives 39360 and -20000 gives -40640. Without the clamp both
        // would wrap to the opposite sign.
        int16_t x, widened;
    } clamps[] = {{20000, 32767}, {-20000, -32768}, {1000, 1360}};
    for (const auto &c : clamps) {
        d.modifyWords = {0, uint32_t(uint16_t(c.x)) << 16 | 7};
        processor.process(projectionParams(0.5f));
        EXPECT_EQ(d.modifyWordsAspect[1], uint32_t(uint16_t(c.widened)) << 16 | 7) << c.x;
    }
}

TEST_F(FrameProcessorsTest, TileWindowsAndLookAtsMoveBackByTheirDeltas) {
    WorkloadBuilder a(ring.workload(0), 1), b(ring.workload(1), 2);
    // Unlike transforms, tiles and look-ats have no default entry, so the first one added has
    // index 0.
    b.addTile(16, 4, 140, 128);
    b.addTile(32, 0, 64, 64);
    b.d.lookAts.push_back({{1, 0, 0}, {0, 1, 0}});
    b.d.lookAts.push_back({{0, 0, 1}, {0, 1, 0}});
    formFrames();

    Lumir::TileProcessor tiles;
    Lumir::LookAtProcessor lookAts;
    tiles.setup(&worker);
    lookAts.setup(&worker);
    // No previous frame: nothing written, nothing uploaded.
    tiles.process(params(0.25f, 0, false));
    lookAts.process(params(0.25f, 0, false));
    tiles.upload(params(0.25f, 0, false));
    lookAts.upload(params(0.25f, 0, false));
    EXPECT_TRUE(data().lerpRdpTiles.empty());
    EXPECT_TRUE(data().lerpLookAts.empty());
    EXPECT_TRUE(tiles.uploads().empty());
    EXPECT_TRUE(lookAts.uploads().empty());

    auto &map = mapOfCurrent();
    // The entry starts with the movement since the previous frame, in the order uls, ult, lrs,
    // lrt. Both s edges carry the same 8, so the window slides without changing its size.
    map.tiles[0] = {{8, 0, 8, 0}, {}, true};
    map.lookAts[0] = {{1, -1, 0, 0}, {0, 0.5f, 0, 0}, true};
    tiles.process(params(0.25f, 0));
    lookAts.process(params(0.25f, 0));
    const Lumir::DrawData &d = data();
    EXPECT_EQ(d.lerpRdpTiles[0].uls, 10.0f) << "16 - 0.75 x 8";
    EXPECT_EQ(d.lerpRdpTiles[0].ult, 4.0f);
    EXPECT_EQ(d.lerpRdpTiles[0].lrs, 134.0f);
    EXPECT_EQ(d.lerpRdpTiles[1].uls, 32.0f) << "unmatched";
    // The result is current - (1 - weight) x delta: (1, 0, 0) - 0.75 x (1, -1, 0) = (0.25, 0.75,
    // 0), and y is 1 - 0.75 x 0.5 = 0.625. The vectors are not normalised again. These numbers are
    // exact in binary, so EXPECT_EQ is enough.
    EXPECT_EQ(d.lerpLookAts[0].x, (Lumir::float3{0.25f, 0.75f, 0}));
    EXPECT_EQ(d.lerpLookAts[0].y, (Lumir::float3{0, 0.625f, 0}));
    EXPECT_EQ(d.lerpLookAts[1].x, (Lumir::float3{0, 0, 1})) << "unmatched";

    tiles.upload(params(0.25f, 0));
    lookAts.upload(params(0.25f, 0));
    tiles.uploader()->wait();
    lookAts.uploader()->wait();
    ASSERT_EQ(tiles.uploads().size(), 1u);
    EXPECT_EQ(tiles.uploads()[0].bufferPair, &ring.workload(1).drawBuffers.rdpTilesBuffer);
    EXPECT_EQ(tiles.uploads()[0].stride, 64u);
    EXPECT_EQ(tiles.uploads()[0].end, 2u);
    ASSERT_EQ(lookAts.uploads().size(), 1u);
    EXPECT_EQ(lookAts.uploads()[0].bufferPair, &ring.workload(1).drawBuffers.lookAtsBuffer);
    EXPECT_EQ(lookAts.uploads()[0].stride, 24u);
}

} // namespace
