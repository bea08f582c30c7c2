// 3D debug lines: ray-sphere hits, on-screen sizes, the state stacks and the
// translation gizmo driven by a cursor ray.
#include <gtest/gtest.h>

#include <cmath>

#include "dbg3d.h"

namespace {

using Dbg3d::float3;
using Dbg3d::float4;

// The distance runs to the nearer surface point: from z = 10 to a unit sphere at the origin it is
// 10 - 1 = 9. Touching the rim counts as a hit, and an origin inside the sphere gives 0, not the
// way out.
TEST(Dbg3dRaySphere, HitsAndDistances) {
    struct Case {
        const char *what;
        float3 origin, direction, centre;
        float radius;
        bool hit;
        float t;
    } cases[] = {
        {"straight ahead", {0, 0, 10}, {0, 0, -1}, {0, 0, 0}, 1, true, 9},
        {"off to the side", {3, 0, 10}, {0, 0, -1}, {0, 0, 0}, 1, false, 0},
        {"grazing the rim", {1, 0, 10}, {0, 0, -1}, {0, 0, 0}, 1, true, 10},
        {"behind the ray", {0, 0, -10}, {0, 0, -1}, {0, 0, 0}, 1, false, 0},
        {"starting inside", {0, 0.5f, 0}, {1, 0, 0}, {0, 0, 0}, 1, true, 0},
        {"zero radius on the ray", {0, 0, 5}, {0, 0, -1}, {0, 0, 0}, 0, true, 5},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // No case expects -1, so a hit that leaves t unwritten fails below.
        float t = -1;
        EXPECT_EQ(Dbg3d::intersectRaySphere(c.origin, c.direction, c.centre, c.radius, &t), c.hit);
        if (c.hit) EXPECT_NEAR(t, c.t, 1e-4f);
    }
}

TEST(Dbg3dSizes, CoverTheAskedPixels) {
    Dbg3d::Context dbg;
    EXPECT_EQ(dbg.pixelsToWorldSize({0, 0, 0}, 10), 0.0f) << "no viewport yet";
    Dbg3d::AppData &view = dbg.appData();
    view.viewOrigin = {0, 0, 10};
    view.viewportWidth = 800;
    view.viewportHeight = 500;
    view.projScaleY = 2 * std::tan(0.5f); // a field of view of one radian
    // At distance 10 the view shows 20 tan(0.5) world units over 500 pixels.
    EXPECT_NEAR(dbg.pixelsToWorldSize({0, 0, 0}, 500), 20 * std::tan(0.5f), 1e-4f);
    // At distance 5 the height spans 10 tan(0.5) units, and 50 of 500 pixels are a tenth of it,
    // about 0.546.
    EXPECT_NEAR(dbg.pixelsToWorldSize({0, 0, 5}, 50), 0.2f * std::tan(0.5f) * 5, 1e-4f) << "nearer is smaller";
    view.projOrtho = true;
    view.projScaleY = 40; // world units over the whole height
    // 25 of 500 pixels are a twentieth of the 40 units, so 2, although the point is 110 away.
    EXPECT_NEAR(dbg.pixelsToWorldSize({0, 0, -100}, 25), 2.0f, 1e-5f) << "no perspective";
}

// A primitive keeps the states that were current when it was drawn; later pops do not change it.
TEST(Dbg3dStates, ColourAlphaAndSortingReachThePrimitives) {
    Dbg3d::Context dbg;
    dbg.reset();
    dbg.pushColor({1, 0, 0, 0.8f});
    dbg.pushAlpha(0.5f);
    dbg.pushSorting(true);
    // Alphas multiply: 0.8 of the colour times 0.5 gives the 0.4 expected below.
    dbg.drawSphereFilled({1, 2, 3}, 4);
    dbg.popSorting();
    dbg.popAlpha();
    dbg.drawSphere({0, 0, 0}, 2, 64);
    // Applies to a colour passed straight to a draw call as well: the line's alpha of 1 becomes
    // 0.25. It stays in force for the circle, which is drawn after the pops.
    dbg.setAlpha(0.25f);
    dbg.drawLine({0, 0, 0}, {1, 1, 1}, 5, {0.6f, 0.75f, 0.9f, 1});
    dbg.popColor();
    dbg.popColor(); // the last colour stays
    dbg.drawCircle({0, 0, 0}, {0, 1, 0}, 3);
    dbg.endFrame();

    const auto &p = dbg.primitives();
    ASSERT_EQ(p.size(), 4u);
    EXPECT_EQ(p[0].kind, Dbg3d::PrimitiveKind::FilledSphere);
    EXPECT_EQ(p[0].color, (float4{1, 0, 0, 0.4f}));
    EXPECT_TRUE(p[0].sorted);
    EXPECT_EQ(p[0].radius, 4.0f);
    EXPECT_EQ(p[1].color, (float4{1, 0, 0, 0.8f}));
    EXPECT_FALSE(p[1].sorted);
    EXPECT_EQ(p[1].detail, 64);
    EXPECT_EQ(p[2].kind, Dbg3d::PrimitiveKind::Line);
    EXPECT_EQ(p[2].size, 5.0f);
    EXPECT_EQ(p[2].color, (float4{0.6f, 0.75f, 0.9f, 0.25f}));
    EXPECT_EQ(p[3].color, (float4{1, 1, 1, 0.25f}));

    // The new frame drops the four old primitives as well as the alpha of 0.25 that was left set.
    dbg.reset();
    dbg.drawCircle({0, 0, 0}, {0, 1, 0}, 3);
    EXPECT_EQ(dbg.primitives().size(), 1u);
    EXPECT_EQ(dbg.primitives()[0].color, (float4{1, 1, 1, 1})) << "a frame starts from the defaults";
}

// Keeps one context and one position across frames, so a test can play press, move and release in
// order.
class Dbg3dGizmo : public testing::Test {
protected:
    // A view from +z at distance 10: the gizmo's axes are 1.28 long.
    void SetUp() override {
        Dbg3d::AppData &view = dbg.appData();
        view.viewOrigin = {0, 0, 10};
        view.viewDirection = {0, 0, -1};
        view.viewportWidth = 500;
        view.viewportHeight = 500;
        // At distance 10 this shows 10 units over 500 pixels, 0.02 per pixel, so an axis of 1.28
        // is 64 pixels long.
        view.projScaleY = 1;
    }
    // One frame with the cursor ray straight down the z axis through (x, y).
    bool frame(float x, float y, bool down) {
        dbg.appData().cursorRayOrigin = {x, y, 10};
        dbg.appData().cursorRayDirection = {0, 0, -1};
        dbg.appData().mouseLeftDown = down;
        dbg.reset();
        const bool moved = dbg.gizmoTranslation("GizmoPosition", position);
        dbg.endFrame();
        return moved;
    }
    Dbg3d::Context dbg;
    float3 position = {0, 0, 0};
};

TEST_F(Dbg3dGizmo, DragsAlongTheGrabbedAxisOnly) {
    // 0.02 beside the x axis is one pixel off it. Hovering there moves nothing, and the same spot
    // is pressed next.
    EXPECT_FALSE(frame(0.6f, 0.02f, false));
    ASSERT_EQ(dbg.primitives().size(), 3u);
    EXPECT_EQ(dbg.primitives()[0].gizmo, "GizmoPosition");
    EXPECT_NEAR(dbg.primitives()[0].b.x, 1.28f, 1e-5f);

    EXPECT_FALSE(frame(0.6f, 0.02f, true)) << "the press grabs";
    EXPECT_EQ(dbg.activeGizmoAxis(), 0);
    // Movement counts from the grab point: 1.1 - 0.6 = 0.5 along x, while the 0.28 in y is
    // dropped.
    EXPECT_TRUE(frame(1.1f, 0.3f, true));
    EXPECT_NEAR(position.x, 0.5f, 1e-5f);
    EXPECT_EQ(position.y, 0.0f) << "only the x axis moves";
    EXPECT_FALSE(frame(1.1f, 0.3f, true)) << "no change, no report";
    // The frame of the release ends the drag without using its cursor, so the jump to x = 3 leaves
    // 0.5 in place.
    EXPECT_FALSE(frame(3.0f, 0.3f, false)) << "released";
    EXPECT_NEAR(position.x, 0.5f, 1e-5f);
    EXPECT_EQ(dbg.activeGizmoAxis(), -1);
}

TEST_F(Dbg3dGizmo, PressesAwayFromTheAxesOrHeldFromBeforeGrabNothing) {
    // An idle frame comes first so that the next one counts as a fresh press. That press misses,
    // and sliding onto the axis with the button still down is no new press.
    frame(0.6f, 0.6f, false);
    EXPECT_FALSE(frame(0.6f, 0.6f, true)) << "between the axes";
    EXPECT_FALSE(frame(0.6f, 0.02f, true)) << "a held button never grabs";
    EXPECT_EQ(dbg.activeGizmoAxis(), -1);
    frame(0.6f, 0.02f, false);
    frame(0.02f, 0.9f, true);
    EXPECT_EQ(dbg.activeGizmoAxis(), 1);
    // From 0.9 to 0.4 along y is a move of -0.5.
    EXPECT_TRUE(frame(0.02f, 0.4f, true));
    EXPECT_NEAR(position.y, -0.5f, 1e-5f);
}

TEST_F(Dbg3dGizmo, DoesNothingWithoutAView) {
    // With no height there is no pixel scale to size the axes by, so even a press where the x axis
    // would be draws and moves nothing.
    dbg.appData().viewportHeight = 0;
    EXPECT_FALSE(frame(0.6f, 0.02f, false));
    EXPECT_FALSE(frame(0.6f, 0.02f, true));
    EXPECT_TRUE(dbg.primitives().empty());
    EXPECT_EQ(position, (float3{0, 0, 0}));
}

} // namespace
