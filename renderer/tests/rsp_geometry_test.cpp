// The RSP's matrices, camera extensions, vertex loads and triangles, driven
// through its operations over a fake guest memory. Expected matrices and
// positions are worked out by hand from the values written.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "child_process.hpp"
#include "lumir/lumir_math.h"
#include "lumir_test_renderer.h"

using namespace Lumir;
using lumir_test::GuestImage;
using lumir_test::TestRenderer;

namespace {
using Rows = double[4][4];
constexpr Rows Identity = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
constexpr Rows Perspective = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, -1, -1}, {0, 0, -2, 0}};

float4x4 matrixOf(const Rows &values) {
    float4x4 m{};
    for (int r = 0; r < 4; r++) {
        for (int c = 0; c < 4; c++) m[r][c] = float(values[r][c]);
    }
    return m;
}

float4x4 translation(float x, float y, float z) {
    float4x4 m = float4x4::identity();
    m[3] = float4{x, y, z, 1.0f};
    return m;
}

void expectNear(const float4x4 &a, const float4x4 &b, const std::string &what) {
    for (int r = 0; r < 4; r++) {
        for (int c = 0; c < 4; c++) EXPECT_NEAR(a[r][c], b[r][c], 1e-5f) << what << " [" << r << "][" << c << "]";
    }
}

// A renderer with the F3DEX2 flags bound and guest data at fixed places.
struct Geometry : TestRenderer {
    RSP &rsp = *state.rsp;
    const uint32_t projection = rsp.mtxProjectionFlag;
    const uint32_t load = rsp.mtxLoadFlag;
    const uint32_t push = rsp.mtxPushFlag;

    Geometry() = default;
    explicit Geometry(const GBIInstance &instance, size_t memory = 1 << 20) : TestRenderer(instance, memory) {}

    // Writes a console matrix at `address` and loads it.
    void loadMatrix(uint32_t address, const Rows &values, uint32_t parameters) {
        image.writeMatrix(address, values);
        rsp.matrix(address, parameters);
    }
    // Identity model-view and projection.
    void identities() {
        loadMatrix(0x40000, Identity, projection | load);
        loadMatrix(0x40000, Identity, load);
    }
    // Writes `count` vertices (x = i, y = 2i, z = 0) at 0x30000 and loads them.
    void loadVertices(uint32_t count, uint32_t first) {
        for (uint32_t i = 0; i < count; i++) {
            image.writeVertex(0x30000 + 16 * i, int16_t(i), int16_t(2 * i), 0, int16_t(32 * i), 0, {10, 20, 30, 40});
        }
        rsp.setVertex(0x30000, count, first);
    }
    const DrawData &d() { return data(); }
};

struct FakeQueue : QueueConfiguration {
    UserConfiguration::RefreshRate rate = UserConfiguration::RefreshRate::Original;
    UserConfiguration::RefreshRate refreshRate() const override { return rate; }
};

bool rayTracingOn() { return true; }

// Attaches `queue` (or no queue) and the ray tracer's switch to the state.
void attach(Geometry &g, const FakeQueue *queue, bool rayTracing = false) {
    State::External external;
    external.queueConfiguration = queue;
    external.rayTracingActive = rayTracing ? rayTracingOn : nullptr;
    g.state.setup(external);
}
} // namespace

// Matrices and projections.

TEST(RSPMatrices, StacksLoadMultiplyPushAndPop) {
    Geometry g;
    RSP &rsp = g.rsp;
    g.loadMatrix(0x20000, Identity, g.load);
    g.image.writeMatrix(0x20040, {{2, 0, 0, 0}, {0, 2, 0, 0}, {0, 0, 2, 0}, {0, 0, 0, 1}});
    for (int i = 0; i < 40; i++) rsp.matrix(0x20040, g.push | g.load);
    EXPECT_EQ(rsp.modelViewStackSize, 32);
    // A multiply with push on a full stack replaces the top by m x top.
    rsp.matrix(0x20040, g.push);
    EXPECT_EQ(rsp.modelViewStackSize, 32);
    EXPECT_EQ(rsp.modelViewStack[31], matrixOf({{4, 0, 0, 0}, {0, 4, 0, 0}, {0, 0, 4, 0}, {0, 0, 0, 1}}));
    EXPECT_EQ(rsp.modelViewStack[30], matrixOf({{2, 0, 0, 0}, {0, 2, 0, 0}, {0, 0, 2, 0}, {0, 0, 0, 1}}));
    EXPECT_EQ(rsp.modelViewSegmentedAddresses[31], 0x20040u);
    rsp.modelViewProjChanged = false;
    rsp.popMatrix(0);
    EXPECT_FALSE(rsp.modelViewProjChanged);
    rsp.popMatrix(100);
    EXPECT_EQ(rsp.modelViewStackSize, 1);
    EXPECT_TRUE(rsp.modelViewProjChanged);

    // A view-projection product (corner 0.5) is split; the push bit does not
    // push projections.
    const Rows view = {{0, 0, -1, 0}, {0, 1, 0, 0}, {1, 0, 0, 0}, {0, 0, -0.5, 1}};
    const Rows viewProj = {{0, 0, 1, 1}, {0, 1, 0, 0}, {1, 0, 0, 0}, {0, 0, -1.5, 0.5}};
    g.rsp.setSegment(5, 0x20000);
    g.image.writeMatrix(0x20080, viewProj);
    rsp.matrix(0x05000080, g.projection | g.load | g.push);
    EXPECT_EQ(rsp.projectionStackSize, 1);
    EXPECT_EQ(rsp.projectionStack[0], matrixOf(viewProj));
    EXPECT_EQ(rsp.projectionViewStack[0], matrixOf(view));
    EXPECT_EQ(rsp.projectionProjStack[0], matrixOf(Perspective));
    EXPECT_EQ(rsp.projectionSegmentedAddresses[0], 0x05000080u);
    EXPECT_EQ(rsp.projectionPhysicalAddresses[0], 0x20080u);
    EXPECT_TRUE(rsp.projectionChanged);

    // An affine load is all projection.
    g.loadMatrix(0x200C0, {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {5, 6, 7, 1}}, g.projection | g.load);
    EXPECT_EQ(rsp.projectionProjStack[0], translation(5, 6, 7));
    EXPECT_EQ(rsp.projectionViewStack[0], float4x4::identity());
    // Multiplying by an affine matrix changes the view part; by the identity,
    // the projection part (by value, nothing).
    g.loadMatrix(0x20100, {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {1, 1, 1, 1}}, g.projection);
    EXPECT_EQ(rsp.projectionStack[0], translation(6, 7, 8));
    EXPECT_EQ(rsp.projectionViewStack[0], translation(1, 1, 1));
    EXPECT_EQ(rsp.projectionProjStack[0], translation(5, 6, 7));
    g.loadMatrix(0x20140, Identity, g.projection);
    EXPECT_EQ(rsp.projectionViewStack[0], translation(1, 1, 1));
    EXPECT_EQ(rsp.projectionProjStack[0], translation(5, 6, 7));

    rsp.pushProjectionMatrix();
    EXPECT_EQ(rsp.projectionStackSize, 2);
    EXPECT_EQ(rsp.projectionStack[1], translation(6, 7, 8));
    rsp.projectionChanged = false;
    rsp.popProjectionMatrix();
    rsp.popProjectionMatrix();
    EXPECT_EQ(rsp.projectionStackSize, 1);
    EXPECT_TRUE(rsp.projectionChanged);
}

TEST(RSPMatrices, ProjectionTypeFromTheProjectionPart) {
    struct Case {
        float corner, yScale;
        Projection::Type type;
    } cases[] = {
        {0.0f, 1.0f, Projection::Perspective},    {0.0f, -2.0f, Projection::Perspective},
        {1.0f, 1.0f, Projection::Orthographic},   {0.5f, 1.0f, Projection::Orthographic},
        {NAN, 1.0f, Projection::Orthographic},    {0.0f, 0.0f, Projection::Orthographic},
        {0.0f, 1e-7f, Projection::Orthographic},  {-0.0f, 2e-6f, Projection::Perspective},
    };
    for (const Case &c : cases) {
        Geometry g;
        g.rsp.projectionProjStack[0][3][3] = c.corner;
        g.rsp.projectionProjStack[0][1][1] = c.yScale;
        EXPECT_EQ(g.rsp.projectionType(), c.type) << c.corner << " " << c.yScale;
    }
}

TEST(RSPMatrices, InsertMatrixPatchesHalfWords) {
    // Each element starts as (4 row + column) + 0.25.
    float4x4 base;
    for (int r = 0; r < 4; r++) {
        for (int c = 0; c < 4; c++) base[r][c] = float(4 * r + c) + 0.25f;
    }
    enum Target { ModelView, Projection, ModelViewProj, Ignored };
    struct Case {
        uint32_t where, value;
        Target target;
        int row, column;
        float first, second; // the new [row][column] and [row][column + 1]
    } cases[] = {
        {0x0000, 0x00010000, ModelViewProj, 0, 0, 1.25f, 0.25f},
        {0xFFC0, 0x00020003, Projection, 0, 0, 2.25f, 3.25f},
        {0xFF80, 0xFFFF0005, ModelView, 0, 0, -0.75f, 5.25f},
        {0xFFA0, 0x80000000, ModelView, 0, 0, 0.5f, 1.0f},
        {0x001C, 0x00070008, ModelViewProj, 3, 2, 7.25f, 8.25f},
        {0x0034, 0xC0000000, ModelViewProj, 2, 2, 10.75f, 11.0f},
        {0x0040, 0x12345678, Ignored, 0, 0, 0, 0}, // past the matrices
        // A word at the last column would write past the row.
        {0x0006, 0x12345678, Ignored, 0, 0, 0, 0},
        {0xFFE6, 0x12345678, Ignored, 0, 0, 0, 0},
        {0xFF9E, 0x12345678, Ignored, 0, 0, 0, 0},
    };
    for (const Case &c : cases) {
        Geometry g;
        RSP &rsp = g.rsp;
        rsp.modelViewStack[0] = base;
        rsp.projectionStack[0] = base;
        rsp.modelViewProj = base;
        rsp.inverseProjectionValid = true;
        rsp.insertMatrix(c.where, c.value);
        float4x4 expected = base;
        expected[c.row][c.column] = c.first;
        expected[c.row][c.column + 1] = c.second;
        const std::string name = std::to_string(c.where);
        EXPECT_EQ(rsp.modelViewStack[0], c.target == ModelView ? expected : base) << name;
        EXPECT_EQ(rsp.projectionStack[0], c.target == Projection ? expected : base) << name;
        EXPECT_EQ(rsp.modelViewProj, c.target == ModelViewProj ? expected : base) << name;
        EXPECT_EQ(rsp.modelViewProjInserted, c.target == ModelViewProj) << name;
        EXPECT_EQ(rsp.projectionChanged, c.target == Projection) << name;
        EXPECT_EQ(rsp.inverseProjectionValid, c.target != Projection) << name;
    }

    // Halves of values outside the 15.16 range are taken from the nearest
    // representable value; NaN counts as 0.
    Geometry g;
    g.rsp.modelViewProj[1][0] = 1e12f;
    g.rsp.modelViewProj[1][1] = NAN;
    g.rsp.modelViewProj[2][0] = -1e12f;
    g.rsp.insertMatrix(0x28, 0x80000000); // fraction halves of [1][0] and [1][1]
    g.rsp.insertMatrix(0x10, 0x00050000); // integer halves of [2][0] and [2][1]
    EXPECT_EQ(g.rsp.modelViewProj[1][0], 32767.5f);
    EXPECT_EQ(g.rsp.modelViewProj[1][1], 0.0f);
    EXPECT_EQ(g.rsp.modelViewProj[2][0], 5.0f);
}

TEST(RSPMatrices, TransformAndProjectionRecords) {
    Geometry g;
    DrawData const &d = g.d();
    // A projection of all zeros still makes a record, of three identities.
    g.loadMatrix(0x20000, {{0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}}, g.projection | g.load);
    g.loadMatrix(0x20040, Identity, g.load);
    g.loadVertices(2, 0);
    g.loadVertices(2, 2); // no matrix command between: one transform record
    EXPECT_EQ(d.worldTransforms.size(), 2u);
    EXPECT_EQ(d.worldIndices, (std::vector<uint16_t>{1, 1, 1, 1}));
    ASSERT_EQ(d.viewProjTransforms.size(), 2u);
    EXPECT_EQ(d.viewProjTransforms[1], float4x4::identity());
    EXPECT_EQ(d.viewTransforms[1], float4x4::identity());
    EXPECT_EQ(d.projTransforms[1], float4x4::identity());

    // World x view-projection is the game's model-view x projection whatever
    // the extended float matrices are; the world matrix carries them.
    Geometry h;
    h.loadMatrix(0x20000, Perspective, h.projection | h.load);
    const float extView[4][4] = {{0, 1, 0, 0}, {-1, 0, 0, 0}, {0, 0, 1, 0}, {1, 2, 3, 1}};
    const float extProj[4][4] = {{2, 0, 0, 0}, {0, 2, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
    h.image.writeFloatMatrix(0x20100, extView);
    h.image.writeFloatMatrix(0x20140, extProj);
    h.rsp.setViewMatrixFloat(0x20100);
    h.rsp.setProjectionMatrixFloat(0x20140);
    EXPECT_FALSE(h.rsp.cameraMode);
    const Rows modelView = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0.5, 0.25, -4, 1}};
    h.loadMatrix(0x20040, modelView, h.load);
    h.loadVertices(1, 0);
    const DrawData &e = h.d();
    ASSERT_EQ(e.worldTransforms.size(), 2u);
    ASSERT_EQ(e.viewProjTransforms.size(), 2u);
    const float4x4 mvp = mul(matrixOf(modelView), matrixOf(Perspective));
    expectNear(mul(e.worldTransforms[1], e.viewProjTransforms[1]), mvp, "world x viewProj");
    expectNear(e.worldTransforms[1], mul(matrixOf(modelView), h.rsp.extViewProj), "world");
    EXPECT_EQ(h.rsp.modelViewProj, mvp);

    // A patched model-view-projection matrix: its world matrix is what is
    // left after taking the projection off.
    h.rsp.insertMatrix(0x18, 0x00020000); // integer [3][0] = 2 (it was 0.5)
    h.loadVertices(1, 1);
    ASSERT_EQ(e.worldTransforms.size(), 3u);
    float4x4 patched = mvp;
    patched[3][0] = 2.5f;
    expectNear(mul(e.worldTransforms[2], e.viewProjTransforms[1]), patched, "patched");
    EXPECT_EQ(e.localTransformValid[2], 0);
    EXPECT_EQ(e.transformAddressKeys[2], 0x20040u);
    EXPECT_EQ(e.transformFirstVertices, (std::vector<uint32_t>{0, 0, 1}));
}

TEST(RSPMatrices, TransformGroups) {
    Geometry g;
    g.identities();
    TransformGroup group;
    group.id = 77;
    group.position = 1;
    group.editable = 1;
    g.rsp.matrixId(group, true, false, false, false);
    TransformGroup fixed = group;
    fixed.id = 78;
    fixed.editable = 0;
    g.rsp.matrixId(fixed, true, true, false, false);
    EXPECT_EQ(g.rsp.modelViewGroupCount, 2u);
    EXPECT_EQ(g.rsp.projectionGroupCount, 2u);
    g.loadVertices(1, 0);
    const DrawData &d = g.d();
    // Default group, then the model-view's (with the transform record), then
    // the projection's (with the projection record after it).
    ASSERT_EQ(d.transformGroups.size(), 3u);
    EXPECT_EQ(d.transformGroups[1].id, 77u);
    EXPECT_EQ(d.transformGroups[2].id, 78u);
    EXPECT_EQ(d.transformGroupIndices, (std::vector<uint32_t>{0, 1}));
    EXPECT_EQ(d.projectionGroupIndices, (std::vector<uint32_t>{0, 2}));

    // Editing by address: only editable groups change, their id stays, the
    // editable switch itself is among what changes.
    TransformGroup edit;
    edit.id = 0x40000; // the matrices' address
    edit.position = 0;
    edit.rotation = 1;
    edit.editable = 0;
    g.rsp.matrixId(edit, false, false, true, true);
    g.rsp.matrixId(edit, false, true, true, true);
    EXPECT_EQ(d.transformGroups[1].id, 77u);
    EXPECT_EQ(d.transformGroups[1].position, 0);
    EXPECT_EQ(d.transformGroups[1].rotation, 1);
    EXPECT_EQ(d.transformGroups[1].editable, 0);
    EXPECT_EQ(d.transformGroups[2].position, 1); // not editable
    EXPECT_EQ(d.transformGroups[0].position, 2); // the default group

    g.rsp.modelViewGroupsChanged = false;
    g.rsp.popMatrixId(0, false);
    EXPECT_FALSE(g.rsp.modelViewGroupsChanged);
    g.rsp.popMatrixId(3, false);
    EXPECT_EQ(g.rsp.modelViewGroupCount, 1u);
    EXPECT_TRUE(g.rsp.modelViewGroupsChanged);
    EXPECT_EQ(g.rsp.projectionGroupCount, 2u);
}

// Camera extensions.

TEST(RSPCamera, FloatMatricesTakeTheCameraPathOnlyWhenAsked) {
    enum Outcome { Extended, Dropped, Camera };
    struct Case {
        const char *name;
        bool queue;
        UserConfiguration::RefreshRate rate;
        bool rayTracing;
        bool projectionLoaded;
        Outcome outcome;
    } cases[] = {
        {"no queue, projection", false, UserConfiguration::RefreshRate::Original, false, true, Extended},
        {"no queue, no projection", false, UserConfiguration::RefreshRate::Original, false, false, Dropped},
        {"original, projection", true, UserConfiguration::RefreshRate::Original, false, true, Extended},
        {"original, no projection", true, UserConfiguration::RefreshRate::Original, false, false, Dropped},
        {"display rate, no projection", true, UserConfiguration::RefreshRate::Display, false, false, Camera},
        {"manual rate, projection", true, UserConfiguration::RefreshRate::Manual, false, true, Extended},
        {"ray tracing, no projection", false, UserConfiguration::RefreshRate::Original, true, false, Camera},
    };
    const float view[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, -9, 1}};
    for (const Case &c : cases) {
        Geometry g;
        FakeQueue queue;
        queue.rate = c.rate;
        attach(g, c.queue ? &queue : nullptr, c.rayTracing);
        if (c.projectionLoaded) g.loadMatrix(0x20000, Perspective, g.projection | g.load);
        const float4x4 before = g.rsp.projectionStack[0];
        g.image.writeFloatMatrix(0x20100, view);
        g.rsp.setViewMatrixFloat(0x20100);
        EXPECT_EQ(g.rsp.extViewFloat, c.outcome == Extended ? translation(0, 0, -9) : float4x4::identity()) << c.name;
        EXPECT_EQ(g.rsp.cameraMode, c.outcome == Camera) << c.name;
        EXPECT_EQ(g.rsp.projectionStack[0], c.outcome == Camera ? translation(0, 0, -9) : before) << c.name;
    }

    // The camera switch is looked up at every camera command; ray tracing
    // still takes the path.
    const auto child = zarnet_test::run_in_child([&] {
        setenv("QRV_HFR_NOCAMERA", "1", 1);
        FakeQueue queue;
        queue.rate = UserConfiguration::RefreshRate::Display;
        for (int run = 0; run < 3; run++) {
            // Switch set: dropped, then taken with ray tracing; then unset.
            if (run == 2) unsetenv("QRV_HFR_NOCAMERA");
            Geometry g;
            attach(g, &queue, run == 1);
            g.image.writeFloatMatrix(0x20100, view);
            g.rsp.setViewMatrixFloat(0x20100);
            if (g.rsp.cameraMode != (run != 0)) std::_Exit(1 + run);
        }
    });
    EXPECT_EQ(child.exit_status, 0);
}

TEST(RSPCamera, CameraModeAndScreenSpace) {
    Geometry g;
    FakeQueue queue;
    queue.rate = UserConfiguration::RefreshRate::Display;
    attach(g, &queue);
    RSP &rsp = g.rsp;

    // The game's projection entry (view identity, projection and combination
    // zero) is saved; the first camera command loads one part over identities.
    g.loadMatrix(0x20000, {{0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}}, g.projection | g.load);
    const float view[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, -9, 1}};
    const float proj[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, -1, -1}, {0, 0, -2, 0}};
    g.image.writeFloatMatrix(0x20100, view);
    g.image.writeFloatMatrix(0x20140, proj);
    rsp.projectionChanged = false;
    rsp.setViewMatrixFloat(0x20100);
    EXPECT_TRUE(rsp.cameraMode);
    EXPECT_EQ(rsp.projectionStack[0], translation(0, 0, -9));
    EXPECT_EQ(rsp.projectionProjStack[0], float4x4::identity());
    EXPECT_EQ(rsp.cameraSavedView, float4x4::identity());
    EXPECT_EQ(rsp.cameraSavedProjection, float4x4{});
    EXPECT_EQ(rsp.projectionPhysicalAddresses[0], 0x20000u); // views keep the address
    EXPECT_TRUE(rsp.projectionChanged);
    rsp.setProjectionMatrixFloat(0x20140);
    const float4x4 camera = mul(translation(0, 0, -9), matrixOf(Perspective));
    EXPECT_EQ(rsp.projectionStack[0], camera);
    EXPECT_EQ(rsp.projectionPhysicalAddresses[0], 0x20140u);
    EXPECT_EQ(rsp.extViewFloat, float4x4::identity());

    // An affine forced matrix is 2D drawing: the projection saved when camera
    // mode started comes back; a perspective one restores the camera.
    const uint32_t forcedBefore = qrvHfrForced.load(), pureBefore = qrvHfrPure.load();
    g.image.writeMatrix(0x20200, {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {3, 4, 0, 1}});
    g.image.writeMatrix(0x20240, Perspective);
    rsp.forceMatrix(0x20200);
    EXPECT_TRUE(rsp.screenSpace);
    EXPECT_EQ(rsp.projectionStack[0], float4x4{});
    EXPECT_EQ(rsp.projectionViewStack[0], float4x4::identity());
    EXPECT_EQ(rsp.modelViewProj, translation(3, 4, 0));
    EXPECT_TRUE(rsp.modelViewProjInserted);
    EXPECT_FALSE(rsp.forcedActive);
    EXPECT_EQ(qrvHfrForced.load(), forcedBefore); // screen space: not counted
    rsp.forceMatrix(0x20240);
    EXPECT_FALSE(rsp.screenSpace);
    EXPECT_EQ(rsp.projectionStack[0], camera);
    EXPECT_EQ(qrvHfrForced.load(), forcedBefore + 1);
    EXPECT_EQ(qrvHfrPure.load(), pureBefore); // no camera-independent matrix asked for
    EXPECT_FALSE(rsp.forcedActive);

    // A camera command while in screen space leaves it first.
    rsp.forceMatrix(0x20200);
    rsp.setViewMatrixFloat(0x20100);
    EXPECT_FALSE(rsp.screenSpace);
    EXPECT_EQ(rsp.projectionStack[0], camera);

    // Camera mode lasts until the next reset.
    rsp.reset();
    EXPECT_FALSE(rsp.cameraMode);
}

TEST(RSPCamera, ForcedMatricesGetCameraIndependentRecords) {
    const auto child = zarnet_test::run_in_child([] {
        setenv("QRV_HFR_HOOKLESS", "1", 1);
        Geometry g(lumir_test::TestF3DEX2, 2 << 20);
        FakeQueue queue;
        queue.rate = UserConfiguration::RefreshRate::Display;
        attach(g, &queue);
        RSP &rsp = g.rsp;
        const float proj[4][4] = {{2, 0, 0, 0}, {0, 2, 0, 0}, {0, 0, -1, -1}, {0, 0, -2, 0}};
        g.image.writeFloatMatrix(0x20100, proj);
        rsp.setProjectionMatrixFloat(0x20100);
        // The forced matrix is world (translation 1, 2, -5) x projection.
        const float4x4 world = translation(1, 2, -5);
        const float4x4 forced = mul(world, matrixOf({{2, 0, 0, 0}, {0, 2, 0, 0}, {0, 0, -1, -1}, {0, 0, -2, 0}}));
        Rows rows;
        for (int r = 0; r < 4; r++) {
            for (int c = 0; c < 4; c++) rows[r][c] = forced[r][c];
        }
        const uint32_t pureBefore = qrvHfrPure.load();
        g.image.writeMatrix(0x123440, rows);
        g.image.writeMatrix(0x123480, rows);
        rsp.forceMatrix(0x123440);
        if (!rsp.forcedActive || rsp.forcedKey != 0x80123440u) std::_Exit(1);
        if (matrixDifference(rsp.forcedWorld, world) > 1e-5f) std::_Exit(2);
        if (qrvHfrPure.load() != pureBefore + 1) std::_Exit(3);
        g.loadVertices(1, 0);
        const DrawData &d = g.d();
        if (d.localTransformValid.back() != 1 || d.transformAddressKeys.back() != 0x80123440u) std::_Exit(4);
        if (matrixDifference(d.localTransforms.back(), world) > 1e-5f) std::_Exit(5);
        if (!(d.baseTransforms.back() == rsp.projectionStack[0])) std::_Exit(6);
        AddressMultimap map = d.addressMap;
        if (map.count(0x80123440u) != 1) std::_Exit(7);
        // The neighbouring buffer 64 bytes on is the same slot.
        rsp.forceMatrix(0x123480);
        if (rsp.forcedKey != 0x80123440u) std::_Exit(8);
        // A zero projection gives no camera-independent matrix.
        rsp.projectionStack[0] = float4x4{};
        rsp.forceMatrix(0x123440);
        if (rsp.forcedActive || qrvHfrPure.load() != pureBefore + 2) std::_Exit(9);
    });
    EXPECT_EQ(child.exit_status, 0) << child.out << child.err;
}

TEST(RSPCamera, DiagnosticSwitches) {
    struct Case {
        const char *variable;
        void (*scenario)();
        std::string expected;
    } cases[] = {
        {"QRV2K_MTXLOG",
         [] {
             Geometry g;
             g.image.writeMatrix(0x20000, {{2, 0, 0, 0}, {0, 3, 0, 0}, {0, 0, 4, 0}, {5, 6, 7, 1}});
             for (int i = 0; i < 18; i++) g.rsp.matrix(0x20000, g.load);
             g.rsp.forceMatrix(0x20000);
         },
         ""},
        {"QRV2K_VTXLOG",
         [] {
             Geometry g;
             g.identities();
             for (int16_t x : {1, 1, 2, 3}) {
                 g.image.writeVertex(0x30000, x, 5, 6, 0, 0, {0, 0, 0, 0});
                 g.rsp.setVertex(0x30000, 1, 3);
             }
         },
         "[qrv2k][vtx] addr=0x00030000 n=1 dst=3 xyz0=(2,5,6) chg=1 mvpt=(0.0,0.0,0.0) mvpd=(1.000,1.000,1.000)\n"
         "[qrv2k][vtx] addr=0x00030000 n=1 dst=3 xyz0=(3,5,6) chg=2 mvpt=(0.0,0.0,0.0) mvpd=(1.000,1.000,1.000)\n"},
        {"QRV_TRACE",
         [] {
             Geometry g;
             g.identities();
             g.loadVertices(3, 0);
             for (int i = 0; i < 2002; i++) g.rsp.drawIndexedTri(0, 1, 2);
         },
         "[qrv][tri] total tris so far: 1\n[qrv][tri] total tris so far: 2001\n"},
    };
    std::string matrixLog;
    for (int n = 1; n <= 16; n++) {
        matrixLog += "[qrv2k][mtx] addr=0x00020000 p=02 t=(5.0,6.0,7.0) d=(2.00,3.00,4.00) n=" + std::to_string(n) + "\n";
    }
    matrixLog += "[qrv2k][fmtx] addr=0x00020000 t=(5.0,6.0,7.0) d=(2.000,3.000,4.000) n=1\n";
    cases[0].expected = matrixLog;
    for (const Case &c : cases) {
        const auto child = zarnet_test::run_in_child([&] {
            setenv(c.variable, "1", 1);
            c.scenario();
        });
        EXPECT_EQ(child.exit_status, 0) << c.variable;
        EXPECT_EQ(child.err, lumir_test::TestMatchedLine + c.expected) << c.variable;
    }
}

// Vertices.

TEST(RSPVertices, FourVerticesLandOnKnownPixels) {
    Geometry g;
    // Orthographic 1/128 scale; viewport 320 x 240 centred on (175, 125).
    g.loadMatrix(0x20000, {{1.0 / 128, 0, 0, 0}, {0, 1.0 / 128, 0, 0}, {0, 0, 1.0 / 128, 0}, {0, 0, 0, 1}},
                 g.projection | g.load);
    g.loadMatrix(0x20040, Identity, g.load);
    g.image.writeViewport(0x20080, 640, 480, 512, 700, 500, 512);
    g.rsp.setViewport(0x20080);
    const int16_t corners[4][2] = {{-128, -64}, {128, -64}, {-128, 64}, {128, 64}};
    for (uint32_t i = 0; i < 4; i++) {
        g.image.writeVertex(0x30000 + 16 * i, corners[i][0], corners[i][1], 64, 0, 0, {0, 0, 0, 0});
    }
    g.rsp.setVertex(0x30000, 4, 0);
    EXPECT_EQ(g.d().screenPositions, (std::vector<float3>{{15, 185, 0.75f}, {335, 185, 0.75f}, {15, 65, 0.75f},
                                                         {335, 65, 0.75f}}));
    EXPECT_EQ(g.d().clipPositions[3], (float4{1, 0.5f, 0.5f, 1}));
    EXPECT_EQ(g.d().vertexViewportIndices, std::vector<uint16_t>(4, 1));
    EXPECT_EQ(g.d().viewports[1].translate, (float3{175, 125, 0.5f}));
}

TEST(RSPVertices, LoadsMustFitTheSlots) {
    Geometry g;
    g.identities();
    g.loadVertices(6, 250);
    EXPECT_EQ(g.rsp.vertexCount(), 6u);
    for (uint32_t i = 0; i < 6; i++) EXPECT_EQ(g.rsp.vertexSlots[250 + i], i);
    const size_t transforms = g.d().worldTransforms.size();
    g.rsp.modelViewProjChanged = true;
    for (uint32_t first : {251u, 256u}) {
        g.loadVertices(6, first);
        EXPECT_EQ(g.rsp.vertexCount(), 6u) << first;
        EXPECT_EQ(g.d().worldTransforms.size(), transforms) << first;
    }
    g.loadVertices(7, 250);
    g.rsp.setVertexPD(0x30000, 7, 250);
    g.rsp.setVertexEXV1(0x30000, 7, 250);
    EXPECT_EQ(g.rsp.vertexCount(), 6u);
}

TEST(RSPVertices, LightFogAndLookAtRecords) {
    Geometry g;
    RSP &rsp = g.rsp;
    g.identities();
    g.image.writeLight(0x20000, {255, 0, 51}, {10, -20, 30});
    g.image.writeLight(0x20010, {1, 2, 3}, {0, 0, 0});
    rsp.setLightCount(1);
    rsp.setLight(0, 0x20000);
    rsp.setLight(1, 0x20010);

    // Lighting off: no light set even though lights are there.
    g.loadVertices(1, 0);
    EXPECT_EQ(g.d().lightIndices.back(), 0);
    EXPECT_EQ(g.d().lightCounts.back(), 0);
    EXPECT_TRUE(g.d().lights.empty());

    // Lighting on: one set serves both loads, a colour change makes another.
    rsp.setGeometryMode(0x20000);
    g.loadVertices(1, 0);
    g.loadVertices(1, 1);
    rsp.setLightColor(1, 0x04050600);
    g.loadVertices(1, 2);
    const DrawData &d = g.d();
    ASSERT_EQ(d.lights.size(), 4u);
    EXPECT_EQ(d.lightIndices, (std::vector<uint16_t>{0, 0, 0, 2}));
    EXPECT_EQ(d.lightCounts, (std::vector<uint8_t>{0, 2, 2, 2}));
    EXPECT_EQ(d.lights[0].col, (float3{1.0f, 0.0f, 0.2f}));
    EXPECT_EQ(d.lights[0].posDir, (float3{10, -20, 30}));
    EXPECT_EQ(d.lights[0].kc, 0u);
    EXPECT_EQ(d.lights[3].col, (float3{4.0f / 255, 5.0f / 255, 6.0f / 255}));
    EXPECT_TRUE(g.state.drawStatus.isChanged(DrawAttribute::Lights));

    // Fog: the record index + 1, 0 when off.
    rsp.setFog(300, -40);
    rsp.setGeometryMode(0x10000);
    g.loadVertices(1, 3);
    rsp.clearGeometryMode(0x10000);
    g.loadVertices(1, 4);
    ASSERT_EQ(d.fogs.size(), 1u);
    EXPECT_EQ(d.fogs[0].mul, 300.0f);
    EXPECT_EQ(d.fogs[0].offset, -40.0f);
    EXPECT_EQ(d.fogIndices.back(), 0);
    EXPECT_EQ(d.fogIndices[d.fogIndices.size() - 2], 1);

    // Texture generation: the scale instead of coordinates, the look-at
    // word with the record index, directions turned by the extended
    // view-projection (here a quarter turn about z).
    const float turn[4][4] = {{0, 1, 0, 0}, {-1, 0, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
    g.image.writeFloatMatrix(0x20100, turn);
    setExtendedMatrixFloat(rsp, 0x20100, rsp.extViewFloat, rsp.extViewInverse);
    rsp.setLookAtVectors(float3{1, 0, 0}, float3{0, 1, 0});
    rsp.setTexture(0, 0, 1, 0x1234, 0x5678);
    rsp.setGeometryMode(0x40000 | 0x80000);
    g.loadVertices(1, 5);
    ASSERT_EQ(d.lookAts.size(), 1u);
    EXPECT_EQ(d.lookAts[0].x, (float3{0, 1, 0}));
    EXPECT_EQ(d.lookAts[0].y, (float3{-1, 0, 0}));
    EXPECT_EQ(d.lookAtIndices.back(), 1 | 2 | 0 << 2);
    EXPECT_EQ(std::vector<float>(d.tcFloats.end() - 2, d.tcFloats.end()), (std::vector<float>{0x1234, 0x5678}));
    // The extended matrix also made a new light set, directions turned.
    EXPECT_EQ(d.lights.back().posDir, (float3{0, 0, 0}));
    EXPECT_EQ(d.lights[d.lights.size() - 2].posDir, (float3{20, 10, 30}));
    rsp.clearGeometryMode(0x80000);
    rsp.lookAtChanged = true;
    g.loadVertices(1, 6);
    EXPECT_EQ(d.lookAtIndices.back(), 1 | 1 << 2);

    // Without generation, coordinates are scaled 10.5 values: 0x8000 x 1.0.
    rsp.clearGeometryMode(0x40000);
    rsp.setTexture(0, 0, 1, 0x8000, 0x8000);
    g.loadVertices(2, 7); // s = 0 and 32
    EXPECT_EQ(std::vector<float>(d.tcFloats.end() - 4, d.tcFloats.end()), (std::vector<float>{0, 0, 0.5f, 0}));
}

TEST(RSPVertices, PointLightsNeedTheMicrocodeAndTheModeBit) {
    const GBIInstance pointLighting{"F3DEX2 point", GBIUCode::F3DEX2, {0, 0, 0, 0}, true};
    for (bool microcode : {false, true}) {
        Geometry g(microcode ? pointLighting : lumir_test::TestF3DEX2);
        g.identities();
        // kc 2, kl 3, position (100, -200, 300), kq 4.
        g.image.writeConsoleBytes(0x20000, {9, 8, 7, 2, 9, 8, 7, 3});
        g.image.write16(0x20008, 100);
        g.image.write16(0x2000A, uint16_t(-200));
        g.image.write16(0x2000C, 300);
        g.image.write8(0x2000E, 4);
        g.rsp.setLightCount(1);
        g.rsp.setLight(0, 0x20000);
        g.rsp.setGeometryMode(0x20000 | 0x400000);
        g.loadVertices(1, 0);
        const interop::RSPLight &light = g.d().lights[0];
        if (microcode) {
            EXPECT_EQ(light.posDir, (float3{100, -200, 300}));
            EXPECT_EQ(light.kc, 2u);
            EXPECT_EQ(light.kl, 3u);
            EXPECT_EQ(light.kq, 4u);
        } else {
            // Read as a direction: the signed bytes at 8, 9, 10.
            EXPECT_EQ(light.posDir, (float3{0, 100, -1}));
            EXPECT_EQ(light.kc, 0u);
        }
    }
}

TEST(RSPVertices, VertexFormats) {
    Geometry g;
    g.identities();
    // 12-byte vertices take their colour from the colour table by byte offset.
    g.image.writeConsoleBytes(0x21000, {0, 0, 0, 0, 0, 0, 0, 0, 0xA1, 0xA2, 0xA3, 0xA4, 0xB1, 0xB2});
    g.rsp.setVertexColorPD(0x21000);
    for (uint32_t i = 0; i < 2; i++) {
        const uint32_t at = 0x30000 + 12 * i;
        g.image.write16(at, uint16_t(5 + i));
        g.image.write16(at + 2, 6);
        g.image.write16(at + 4, 7);
        g.image.write8(at + 7, uint8_t(8 + 2 * i)); // colour offsets 8 and 10
        g.image.write16(at + 8, 32);
        g.image.write16(at + 10, 64);
    }
    g.rsp.setTexture(0, 0, 1, 0xFFFF, 0xFFFF);
    g.rsp.setVertexPD(0x30000, 2, 4);
    const DrawData &d = g.d();
    EXPECT_EQ(d.posFloats, (std::vector<float>{5, 6, 7, 6, 6, 7}));
    EXPECT_EQ(d.colBytes, (std::vector<uint8_t>{0xA1, 0xA2, 0xA3, 0xA4, 0xA3, 0xA4, 0xB1, 0xB2}));
    EXPECT_NEAR(d.tcFloats[0], 1.0f, 1e-4f);
    EXPECT_NEAR(d.tcFloats[1], 2.0f, 1e-4f);

    // 24-byte vertices carry the previous position: the delta.
    const uint32_t at = 0x30100;
    g.image.writeVertex(at, 10, 20, 30, 0, 0, {1, 2, 3, 4});
    g.image.write16(at + 16, 7);
    g.image.write16(at + 18, 20);
    g.image.write16(at + 20, 40);
    g.image.writeVertex(at + 24, 1, 1, 1, 0, 0, {1, 2, 3, 4});
    g.image.write16(at + 40, 1);
    g.image.write16(at + 42, 1);
    g.image.write16(at + 44, 1);
    g.rsp.setVertexEXV1(at, 2, 0);
    EXPECT_EQ(std::vector<float>(d.velFloats.end() - 6, d.velFloats.end()), (std::vector<float>{3, 0, -10, 0, 0, 0}));
    EXPECT_EQ(d.tcVelFloats.size(), 8u);
    EXPECT_EQ(d.worldIndices.size(), 4u);
    EXPECT_EQ(std::vector<float>(d.posFloats.end() - 6, d.posFloats.end()), (std::vector<float>{10, 20, 30, 1, 1, 1}));
}

TEST(RSPVertices, VertexSegmentsAndGuestBounds) {
    Geometry g;
    g.identities();
    // Segment 0: float positions of the vertices whose 16-byte records start
    // at 0x30000; segment 1: their deltas.
    const float positions[6] = {1.5f, 2.5f, 3.5f, 4.5f, 5.5f, 6.5f};
    const float deltas[6] = {0.25f, 0, 0, 0, 0.5f, 0};
    for (int i = 0; i < 6; i++) {
        g.image.write32(0x40100 + 4 * i, std::bit_cast<uint32_t>(positions[i]));
        g.image.write32(0x40200 + 4 * i, std::bit_cast<uint32_t>(deltas[i]));
    }
    // The records start at vertex 2 of the segments.
    g.rsp.setVertexSegmentV1(true, 0, 0x40100 - 24, 0x30000 - 32);
    g.rsp.setVertexSegmentV1(true, 1, 0x40200 - 24, 0x30000 - 32);
    g.loadVertices(2, 0);
    const DrawData &d = g.d();
    EXPECT_EQ(d.posFloats, std::vector<float>(positions, positions + 6));
    EXPECT_EQ(d.velFloats, std::vector<float>(deltas, deltas + 6));
    EXPECT_EQ(d.clipPositions[1], (float4{4.5f, 5.5f, 6.5f, 1}));

    // A load before the segment's base, one whose floats lie past guest
    // memory and one whose records do: each is skipped whole, each kind of
    // fault reported once.
    testing::internal::CaptureStderr();
    g.rsp.setVertexSegmentV1(true, 0, 0x40100, 0x30010);
    g.loadVertices(1, 0);
    g.rsp.setVertexSegmentV1(true, 0, 0xFFFFF0, 0x30000);
    g.loadVertices(1, 0);
    g.rsp.setVertexSegmentV1(false, 0, 0, 0);
    g.rsp.setVertexSegmentV1(false, 1, 0, 0);
    g.rsp.setVertex(0xFFFFF8, 2, 0);
    g.rsp.setVertex(0xFFFFF8, 2, 0);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(g.rsp.vertexCount(), 2u);
    EXPECT_EQ(err,
              "[qrv][gbi] vertex segment command reads outside guest memory (offset 0xFFFFFFFFFFFFFFFF, 12 bytes); "
              "skipped\n"
              "[qrv][gbi] vertex command reads outside guest memory (offset 0xFFFFF8, 32 bytes); skipped\n");
}

TEST(RSPVertices, ModifyVertexCopiesUsedVertices) {
    Geometry g;
    g.identities();
    g.loadVertices(3, 0);
    RSP &rsp = g.rsp;
    const DrawData &d = g.d();
    // Unused slot: changed in place.
    rsp.modifyVertex(2, 16, 0x11223344);
    EXPECT_EQ(rsp.vertexCount(), 3u);
    EXPECT_EQ(std::vector<uint8_t>(d.colBytes.begin() + 8, d.colBytes.end()),
              (std::vector<uint8_t>{0x11, 0x22, 0x33, 0x44}));

    // A slot a triangle used: the vertex is copied, the triangle keeps the
    // old one, later triangles get the copy.
    rsp.drawIndexedTri(0, 1, 2);
    rsp.modifyVertex(1, 24, uint32_t(uint16_t(-40)) << 16 | 80);
    EXPECT_EQ(rsp.vertexCount(), 4u);
    EXPECT_EQ(rsp.vertexSlots[1], 3u);
    EXPECT_FALSE(rsp.vertexSlotUsed.test(1));
    EXPECT_EQ(d.screenPositions[3].x, -10.0f);
    EXPECT_EQ(d.screenPositions[3].y, 20.0f);
    EXPECT_EQ(d.screenPositions[3].z, d.screenPositions[1].z);
    EXPECT_EQ(d.posFloats[9], d.posFloats[3]);
    EXPECT_EQ(d.worldIndices[3], d.worldIndices[1]);
    EXPECT_EQ(d.modifyWords, (std::vector<uint32_t>{6, uint32_t(uint16_t(-40)) << 16 | 80}));
    rsp.drawIndexedTri(0, 1, 2);
    EXPECT_EQ(d.faceIndices, (std::vector<uint32_t>{0, 1, 2, 0, 3, 2}));

    // The other offsets: texture coordinates (10.5) clear the look-at word,
    // depth appends the odd key, the colour clears lighting and fog.
    rsp.modifyVertex(0, 20, 0x0040FFE0); // slot 0 is used: copied to 4
    EXPECT_EQ(rsp.vertexSlots[0], 4u);
    EXPECT_EQ(d.tcFloats[8], 2.0f);
    EXPECT_EQ(d.tcFloats[9], -1.0f);
    rsp.modifyVertex(0, 28, 0x00018000);
    EXPECT_EQ(d.screenPositions[4].z, 1.5f);
    EXPECT_EQ(std::vector<uint32_t>(d.modifyWords.end() - 2, d.modifyWords.end()), (std::vector<uint32_t>{9, 0x18000}));
    // Any other offset still copies a used vertex.
    rsp.drawIndexedTri(0, 1, 2);
    rsp.modifyVertex(2, 8, 0);
    EXPECT_EQ(rsp.vertexCount(), 6u);
    rsp.modifyVertex(256, 16, 0);
    EXPECT_EQ(rsp.vertexCount(), 6u);
}

// Triangles.

TEST(RSPTriangles, CullingWindingAndDrawnAreas) {
    // Screen positions: slot 0 (0, 0), slot 1 (40, 0), slot 2 (0, 40) pixels,
    // drawn clockwise on screen; slot 3 far right at (400, 0).
    struct Case {
        const char *name;
        uint32_t cullBits;  // F3DEX2: 0x200 front, 0x400 back
        uint32_t otherModeLow;
        FixedRect scissor;
        uint32_t a, b, c;
        std::vector<uint32_t> faces;
        uint32_t triangles;
        FixedRect color, depth, scissorUnion;
    } cases[] = {
        {"both culled", 0x600, 0x20, FixedRect(0, 0, 1280, 960), 0, 1, 2, {}, 0, FixedRect(), FixedRect(), FixedRect()},
        {"no culling", 0, 0x20, FixedRect(0, 0, 1280, 960), 0, 1, 2, {0, 1, 2}, 1, FixedRect(0, 0, 160, 160),
         FixedRect(0, 0, 160, 160), FixedRect(0, 0, 1280, 960)},
        {"front culled: exchanged", 0x200, 0x20, FixedRect(0, 0, 1280, 960), 0, 1, 2, {2, 1, 0}, 1,
         FixedRect(0, 0, 160, 160), FixedRect(0, 0, 160, 160), FixedRect(0, 0, 1280, 960)},
        {"front culled, front face", 0x200, 0x20, FixedRect(0, 0, 1280, 960), 0, 2, 1, {1, 2, 0}, 1, FixedRect(),
         FixedRect(), FixedRect()},
        {"back culled, front face", 0x400, 0x20, FixedRect(0, 0, 1280, 960), 0, 2, 1, {0, 2, 1}, 1,
         FixedRect(0, 0, 160, 160), FixedRect(0, 0, 160, 160), FixedRect(0, 0, 1280, 960)},
        {"back culled, back face", 0x400, 0x20, FixedRect(0, 0, 1280, 960), 0, 1, 2, {0, 1, 2}, 1, FixedRect(),
         FixedRect(), FixedRect()},
        {"no depth update", 0, 0, FixedRect(0, 0, 1280, 960), 0, 1, 2, {0, 1, 2}, 1, FixedRect(0, 0, 160, 160),
         FixedRect(), FixedRect(0, 0, 1280, 960)},
        {"outside the scissor", 0, 0x20, FixedRect(800, 0, 1280, 960), 0, 1, 2, {0, 1, 2}, 1, FixedRect(),
         FixedRect(), FixedRect(800, 0, 1280, 960)},
        {"clipped by the scissor", 0, 0x20, FixedRect(0, 0, 1280, 960), 0, 3, 2, {0, 3, 2}, 1,
         FixedRect(0, 0, 1280, 160), FixedRect(0, 0, 1280, 160), FixedRect(0, 0, 1280, 960)},
    };
    for (const Case &c : cases) {
        Geometry g;
        // Projection flips y so that guest y runs down the screen.
        g.loadMatrix(0x20000, {{1, 0, 0, 0}, {0, -1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}, g.projection | g.load);
        g.loadMatrix(0x20040, Identity, g.load);
        g.image.writeViewport(0x20080, 4, 4, 512, 0, 0, 512);
        g.rsp.setViewport(0x20080);
        const int16_t xy[4][2] = {{0, 0}, {40, 0}, {0, 40}, {400, 0}};
        for (uint32_t i = 0; i < 4; i++) g.image.writeVertex(0x30000 + 16 * i, xy[i][0], xy[i][1], 0, 0, 0, {0, 0, 0, 0});
        g.rsp.setVertex(0x30000, 4, 0);
        ASSERT_EQ(g.d().screenPositions[2], (float3{0, 40, 0.5f}));
        g.rsp.setGeometryMode(c.cullBits);
        g.state.rdp->setOtherMode(0, c.otherModeLow);
        g.state.rdp->setScissor(0, c.scissor.ulx, c.scissor.uly, c.scissor.lrx, c.scissor.lry);
        g.rsp.drawIndexedTri(c.a, c.b, c.c);
        EXPECT_EQ(g.d().faceIndices, c.faces) << c.name;
        EXPECT_EQ(g.state.drawCall.triangleCount, c.triangles) << c.name;
        const FramebufferPair &pair = g.state.currentFramebufferPair();
        EXPECT_EQ(pair.drawColorRect, c.color) << c.name;
        EXPECT_EQ(pair.drawDepthRect, c.depth) << c.name;
        EXPECT_EQ(pair.drawRect, c.scissorUnion) << c.name;
    }
}

TEST(RSPTriangles, NonFiniteAndFarPositionsStayBounded) {
    Geometry g;
    g.loadMatrix(0x20000, Identity, g.projection | g.load);
    g.loadMatrix(0x20040, Identity, g.load);
    g.image.writeViewport(0x20080, 4, 4, 512, 0, 0, 512);
    g.rsp.setViewport(0x20080);
    // Slots 0-2 under identity; slot 3 with w = 0 (infinite); slot 4 with a
    // tiny w (far past the int32 range in quarter pixels).
    // Guest y runs up the screen: -10 is screen row 10.
    for (uint32_t i = 0; i < 3; i++) g.image.writeVertex(0x30000 + 16 * i, int16_t(10 * i), -10, 0, 0, 0, {0, 0, 0, 0});
    g.rsp.setVertex(0x30000, 3, 0);
    g.loadMatrix(0x20100, {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 0}}, g.load);
    g.rsp.setVertex(0x30010, 1, 3);
    EXPECT_FALSE(std::isfinite(g.d().screenPositions[3].x));
    g.loadMatrix(0x20140, {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1.0 / 65536}}, g.load);
    g.image.writeVertex(0x30040, 30000, 30000, 0, 0, 0, {0, 0, 0, 0});
    g.rsp.setVertex(0x30040, 1, 4);
    EXPECT_GT(g.d().screenPositions[4].x, 1e9f);

    g.state.rdp->setOtherMode(0, 0x20);
    g.rsp.drawIndexedTri(0, 1, 3);
    const FramebufferPair &pair = g.state.currentFramebufferPair();
    EXPECT_EQ(pair.drawColorRect, FixedRect(0, 40, 40, 40)); // slots 0 and 1 only
    g.rsp.drawIndexedTri(0, 2, 4);
    EXPECT_EQ(pair.drawColorRect, FixedRect(0, 0, 8192, 40)); // held by the scissor
    EXPECT_EQ(g.state.drawCall.triangleCount, 2u);
}

TEST(RSPTriangles, StaleSlotsNameNoVertex) {
    Geometry g;
    g.identities();
    g.loadVertices(3, 0);
    g.rsp.drawIndexedTri(0, 1, 2);
    EXPECT_EQ(g.d().faceIndices.size(), 3u);
    // A full sync in the middle of a task hands the workload on; the slots
    // still hold indices into the old one.
    g.state.fullSync();
    g.state.currentWorkload().begin(2);
    g.rsp.drawIndexedTri(0, 1, 2);
    g.rsp.modifyVertex(1, 16, 0x11223344);
    g.rsp.vertexTestZ(0);
    g.rsp.endVertexTestZ();
    const DrawData &d = g.d();
    EXPECT_TRUE(d.faceIndices.empty());
    EXPECT_TRUE(d.colBytes.empty());
    EXPECT_EQ(g.state.drawCall.triangleCount, 0u);
    EXPECT_EQ(g.state.currentWorkload().fbPairCount, 0u);
    // Once loaded again, the slots draw.
    g.rsp.modelViewProjChanged = true;
    g.loadVertices(2, 0);
    g.rsp.drawIndexedTri(0, 1, 2); // slot 2 is still stale
    EXPECT_TRUE(d.faceIndices.empty());
    g.rsp.drawIndexedTri(0, 1, 1);
    EXPECT_EQ(d.faceIndices, (std::vector<uint32_t>{0, 1, 1}));
}

TEST(RSPTriangles, VertexDepthTest) {
    Geometry g;
    g.identities();
    g.loadVertices(3, 0);
    g.rsp.drawIndexedTri(0, 1, 2);
    g.rsp.vertexTestZ(2);
    EXPECT_EQ(g.rsp.vertexTestMode, 0);
    EXPECT_EQ(g.rsp.vertexTestIndex, 2u);
    g.rsp.drawIndexedTri(0, 1, 2);
    g.rsp.endVertexTestZ();
    g.state.flush();
    EXPECT_EQ(g.d().faceIndices, (std::vector<uint32_t>{0, 1, 2, 2, 2, 2, 0, 1, 2, 2, 2, 2}));
    // The test triangle and the end triangle open calls of their own.
    const Projection &projection = g.state.currentFramebufferPair().projections[0];
    ASSERT_EQ(projection.gameCallCount, 4u);
    const uint8_t modes[4] = {0, 1, 0, 2};
    for (uint32_t i = 0; i < 4; i++) EXPECT_EQ(projection.gameCalls[i].callDesc.vertexTestZMode, modes[i]) << i;
    EXPECT_EQ(projection.gameCalls[1].callDesc.vertexTestZIndex, 2u);
    EXPECT_EQ(g.workload().testZIndexCount, 3u);
}
