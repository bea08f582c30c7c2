// The debugger's free camera: mouse steering, the direct controls, and
// seeding from a workload's projections.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "lumir/lumir_debugger.h"
#include "lumir/lumir_math.h"
#include "lumir/lumir_workload.h"

namespace {

using Lumir::CameraController;
using Lumir::CameraMouse;
using Lumir::DebuggerCamera;
using Lumir::Projection;
using Lumir::Workload;
using hlsl::float3;
using hlsl::float4;
using hlsl::float4x4;
using hlsl::int2;

// Every cell is checked on its own, so a failure names its row and column and the remaining cells
// are still compared. A NaN in either matrix fails as well, because its difference is not within
// any tolerance.
void expectNear(const float4x4 &a, const float4x4 &b, const std::string &what, float tolerance = 1e-4f) {
    for (int r = 0; r < 4; r++) {
        for (int c = 0; c < 4; c++) {
            EXPECT_NEAR(a[r][c], b[r][c], tolerance) << what << " [" << r << "][" << c << "]";
        }
    }
}

// The two view matrices stay each other's inverse and finite.
void expectConsistent(const DebuggerCamera &camera, const std::string &what) {
    // This check names NaN as the cause; without it the product below would fail too, but as a
    // list of cell errors.
    EXPECT_FALSE(Lumir::matrixIsNaN(camera.viewMatrix)) << what;
    // The camera stores both matrices, so an operation that updates one and not the other shows up
    // as a product that differs from the identity.
    expectNear(hlsl::mul(camera.viewMatrix, camera.invViewMatrix), float4x4::identity(), what + ": view x inverse");
}

// With row vectors the offset sits in row 3 of the result, the row the expectations below talk
// about.
float4x4 translation(float x, float y, float z) { return Lumir::matrixTranslation(float3{x, y, z}); }

// A row-vector perspective projection (p[2][3] = -1).
float4x4 perspective(float fov, float nearPlane, float farPlane) {
    // Cells not assigned below stay zero, including p[3][3], so w comes from -z alone. A point at
    // z = -near then lands at depth -1 and one at z = -far at +1. For near 4 and far 500, p[2][2]
    // = 504 / -496 = -1.0161 and p[3][2] = 4000 / -496 = -8.0645.
    float4x4 p{};
    const float f = 1.0f / std::tan(fov / 2.0f);
    p[0][0] = f;
    p[1][1] = f;
    p[2][2] = (farPlane + nearPlane) / (nearPlane - farPlane);
    p[2][3] = -1.0f;
    p[3][2] = 2.0f * farPlane * nearPlane / (nearPlane - farPlane);
    return p;
}

TEST(DebuggerCamera, StartsWithIdentityViewsAndDefaultPlanes) {
    const DebuggerCamera camera;
    EXPECT_FALSE(camera.enabled);
    EXPECT_EQ(camera.sceneIndex, 0u);
    EXPECT_EQ(camera.viewMatrix, float4x4::identity());
    EXPECT_EQ(camera.invViewMatrix, float4x4::identity());
    // The projection starts as all zeros, not as an identity, which is how the later tests
    // recognise a camera that was not seeded.
    EXPECT_EQ(camera.projMatrix, float4x4{});
    EXPECT_EQ(camera.nearPlane, 1.0f);
    EXPECT_EQ(camera.farPlane, 1000.0f);
    EXPECT_EQ(camera.fovRadians, 0.75f);
}

// One mouse frame from a cursor at (0, 0) over a 640 x 480 display, with the
// default planes: a whole-display drag moves (1000 - 1) / 5 = 199.8 units.
TEST(DebuggerCamera, MouseSteeringTable) {
    // The four flags are, in order: pointer over an overlay window, button held, Left Ctrl held,
    // Left Alt held.
    const CameraMouse pan{false, true, false, false};
    const CameraMouse ctrl{false, true, true, false};
    const CameraMouse both{false, true, true, true};
    const CameraMouse released{false, false, true, true};
    const CameraMouse overWindow{true, true, false, false};
    struct Case {
        const char *what;
        bool enabled;
        CameraMouse mouse;
        int2 cursor;
        int2 display;
        float3 viewTranslation; // row 3 of the view matrix afterwards
    };
    // The drag is taken as a fraction of the display and multiplied by 199.8. The Ctrl row adds
    // both fractions: 320 / 640 + 240 / 480 = 1, so the full 199.8 goes to Z. The zero-display
    // rows expect no motion at all, even where the other axis has a valid size, so a division by
    // zero cannot reach the matrices.
    const Case cases[] = {
        {"drag across the width pans along X", true, pan, {640, 0}, {640, 480}, {199.8f, 0, 0}},
        {"drag down pans with a negative Y offset", true, pan, {0, 480}, {640, 480}, {0, -199.8f, 0}},
        {"Left Ctrl dollies by both axes", true, ctrl, {320, 240}, {640, 480}, {0, 0, 199.8f}},
        {"Left Ctrl beats Left Alt", true, both, {640, 0}, {640, 480}, {0, 0, 199.8f}},
        {"button released", true, released, {640, 0}, {640, 480}, {0, 0, 0}},
        {"pointer over an overlay window", true, overWindow, {640, 0}, {640, 480}, {0, 0, 0}},
        {"camera disabled", false, pan, {640, 0}, {640, 480}, {0, 0, 0}},
        {"zero display width", true, pan, {640, 0}, {0, 480}, {0, 0, 0}},
        {"zero display height", true, ctrl, {640, 10}, {640, 0}, {0, 0, 0}},
    };
    for (const Case &c : cases) {
        DebuggerCamera camera;
        camera.enabled = c.enabled;
        // A new controller per row keeps the remembered cursor of one row out of the next one's
        // drag distance.
        CameraController controller;
        controller.moveCursor(camera, c.cursor, c.display, c.mouse);
        expectNear(camera.viewMatrix, translation(c.viewTranslation.x, c.viewTranslation.y, c.viewTranslation.z),
                   c.what);
        expectConsistent(camera, c.what);
        // This holds for the disabled, released and zero-display rows too. If those frames skipped
        // the update, the next real drag would start from an old position and the camera would
        // jump.
        EXPECT_EQ(controller.prevCursorPos, c.cursor) << c.what << ": the cursor is always remembered";
    }

    // Motion made without the button does not count in the next drag.
    DebuggerCamera camera;
    camera.enabled = true;
    CameraController controller;
    // The button is up, so nothing moves, but 320 becomes the start of the next drag. The
    // following move then covers 320 of 640 pixels, 0.5 x 199.8 = 99.9; with the old start of 0 it
    // would be 199.8.
    controller.moveCursor(camera, {320, 0}, {640, 480}, released);
    controller.moveCursor(camera, {640, 0}, {640, 480}, pan);
    expectNear(camera.viewMatrix, translation(99.9f, 0, 0), "half-width drag after a released move");
}

TEST(DebuggerCamera, AltTurnsAboutWorldYAndCameraX) {
    // Before any seeding: the identity inverse turns cleanly.
    DebuggerCamera camera;
    camera.enabled = true;
    CameraController controller;
    controller.moveCursor(camera, {64, 0}, {640, 480}, CameraMouse{false, true, false, true});
    expectConsistent(camera, "yaw from the start");
    const float yaw = 0.5f; // 5 x 64 / 640
    // The rows of the inverse view are the camera's axes in world space, with its position in row
    // 3. A yaw of 0.5 therefore changes rows 0 and 2 and leaves the Y row and the position as they
    // were.
    expectNear(camera.invViewMatrix,
               float4x4{{{std::cos(yaw), 0, std::sin(yaw), 0}, {0, 1, 0, 0}, {-std::sin(yaw), 0, std::cos(yaw), 0},
                         {0, 0, 0, 1}}},
               "yaw");

    // The position stays; the pitch turns about the camera's own X axis.
    DebuggerCamera placed;
    // From (0, 0, 10) towards the origin the camera looks down -Z, so its axes match the world's
    // and the pitch can be read directly from the matrix cells.
    CameraController::lookAtPerspective(placed, {0, 0, 10}, {0, 0, 0});
    CameraController::rotatePerspective(placed, 0.0f, 0.25f);
    expectConsistent(placed, "pitch");
    // Compared without a tolerance: a turn has to carry the position over unchanged, or repeated
    // turns would let the camera drift.
    EXPECT_EQ(placed.invViewMatrix[3], (float4{0, 0, 10, 1}));
    EXPECT_NEAR(placed.invViewMatrix[0][0], 1.0f, 1e-6f) << "right axis unchanged by a pitch";
    EXPECT_NEAR(placed.invViewMatrix[1][1], std::cos(0.25f), 1e-6f);
    EXPECT_NEAR(placed.invViewMatrix[1][2], -std::sin(0.25f), 1e-6f);
}

TEST(DebuggerCamera, LookAtAndMove) {
    DebuggerCamera camera;
    // The eye and target share the same height and lie 10 units apart along X, so in camera space
    // the target must come out at (0, 0, -10).
    CameraController::lookAtPerspective(camera, {10, 2, 0}, {0, 2, 0});
    expectConsistent(camera, "look along -X");
    const float4 eye = hlsl::mul(float4{10, 2, 0, 1}, camera.viewMatrix);
    const float4 target = hlsl::mul(float4{0, 2, 0, 1}, camera.viewMatrix);
    EXPECT_NEAR(hlsl::length(eye.xyz()), 0.0f, 1e-5f) << "the eye is the camera's origin";
    EXPECT_NEAR(target.x, 0.0f, 1e-5f);
    EXPECT_NEAR(target.y, 0.0f, 1e-5f);
    EXPECT_NEAR(target.z, -10.0f, 1e-5f) << "the target lies down -Z";

    // Offsets are in camera space and ignore `enabled`.
    CameraController::movePerspective(camera, {0, 0, 3});
    expectConsistent(camera, "move");
    EXPECT_NEAR(hlsl::mul(float4{0, 2, 0, 1}, camera.viewMatrix).z, -7.0f, 1e-5f);
}

TEST(DebuggerCamera, SingularResultsKeepThePreviousMatrices) {
    DebuggerCamera camera;
    // Starting from a placed camera rather than a default one lets the test tell "kept the
    // previous matrices" from "reset to identity".
    CameraController::lookAtPerspective(camera, {0, 0, 5}, {0, 0, 0});
    const DebuggerCamera before = camera;
    struct Case {
        const char *what;
        void (*change)(DebuggerCamera &);
    };
    // An eye on its target gives no direction, and a straight-down view is parallel to the Y axis,
    // so neither yields a full set of camera axes. The not-finite inputs would put NaN into the
    // matrices.
    const Case cases[] = {
        {"eye on the target", [](DebuggerCamera &c) { CameraController::lookAtPerspective(c, {1, 1, 1}, {1, 1, 1}); }},
        {"looking straight down",
         [](DebuggerCamera &c) { CameraController::lookAtPerspective(c, {0, 5, 0}, {0, 0, 0}); }},
        {"not-finite offset", [](DebuggerCamera &c) { CameraController::movePerspective(c, {NAN, 0, 0}); }},
        {"not-finite turn", [](DebuggerCamera &c) { CameraController::rotatePerspective(c, INFINITY, 0); }},
    };
    for (const Case &c : cases) {
        DebuggerCamera changed = camera;
        c.change(changed);
        // Both matrices are compared exactly, because a rejected change that had already written
        // one of them would leave the pair out of step.
        EXPECT_EQ(changed.viewMatrix, before.viewMatrix) << c.what;
        EXPECT_EQ(changed.invViewMatrix, before.invViewMatrix) << c.what;
    }

    // A zero inverse (as a hand-filled record might hold) is never inverted.
    DebuggerCamera zero;
    // The view stays an identity while its inverse is all zeros, so the two disagree on purpose.
    // Turning a zero matrix gives nothing invertible, and neither matrix may change.
    zero.invViewMatrix = float4x4{};
    CameraController::rotatePerspective(zero, 0.5f, 0.5f);
    EXPECT_EQ(zero.viewMatrix, float4x4::identity());
    EXPECT_EQ(zero.invViewMatrix, float4x4{});
}

// Three pairs: orthographic then perspective (transform 1); rectangles only;
// perspective (transform 2) then perspective (transform 3).
void fillSeedingWorkload(Workload &w) {
    const std::vector<std::vector<std::pair<Projection::Type, uint32_t>>> pairs = {
        {{Projection::Orthographic, 0}, {Projection::Perspective, 1}},
        {{Projection::Rectangle, 0}},
        {{Projection::Perspective, 2}, {Projection::Perspective, 3}}};
    w.fbPairs.resize(pairs.size());
    // The count is kept apart from the vector's size, and a later test lowers only the count to
    // make pairs disappear.
    w.fbPairCount = uint32_t(pairs.size());
    for (size_t i = 0; i < pairs.size(); i++) {
        w.fbPairs[i].projections.resize(pairs[i].size());
        w.fbPairs[i].projectionCount = uint32_t(pairs[i].size());
        for (size_t j = 0; j < pairs[i].size(); j++) {
            w.fbPairs[i].projections[j].type = pairs[i][j].first;
            w.fbPairs[i].projections[j].transformIndex = pairs[i][j].second;
        }
    }
    // Clearing first makes list index t match the transform pushed in step t, which the transform
    // indices above rely on.
    w.drawData.viewTransforms.clear();
    w.drawData.projTransforms.clear();
    // Each transform differs in X offset, field of view and near plane, so a test can tell which
    // one was used. Transform 2 has X = 2, field of view 0.7 and near plane 4.
    for (int t = 0; t < 4; t++) {
        w.drawData.viewTransforms.push_back(translation(float(t), 0, -10));
        w.drawData.projTransforms.push_back(perspective(0.5f + 0.1f * float(t), 2.0f + float(t), 500.0f));
    }
}

TEST(DebuggerCamera, SwitchingOnSeedsFromTheLastPairWithAPerspective) {
    Workload w;
    fillSeedingWorkload(w);
    DebuggerCamera camera;
    // A non-zero start value makes the reset to scene 0 visible.
    camera.sceneIndex = 5;
    Lumir::switchOnFreeCamera(camera, w);
    EXPECT_TRUE(camera.enabled);
    EXPECT_EQ(camera.sceneIndex, 0u);
    // The search runs from the last pair but takes the first perspective inside it, hence
    // transform 2. Choosing the first pair would give X = 1, and the last projection X = 3.
    EXPECT_EQ(camera.viewMatrix, translation(2, 0, -10)) << "pair 2's first perspective, not its second";
    expectConsistent(camera, "seeded");
    EXPECT_EQ(camera.projMatrix, w.drawData.projTransforms[2]);
    EXPECT_NEAR(camera.nearPlane, 4.0f, 1e-3f);
    // The far plane has to be recovered from the matrix, where it depends on p[2][2] + 1, about
    // -0.016 here. Rounding in so small a number is magnified, so the tolerance is much wider than
    // for the near plane.
    EXPECT_NEAR(camera.farPlane, 500.0f, 0.5f);
    EXPECT_NEAR(camera.fovRadians, 0.7f, 1e-5f);

    // No perspective projection, or no pairs at all: only `enabled` changes.
    Workload flat;
    fillSeedingWorkload(flat);
    for (auto &pair : flat.fbPairs) {
        for (auto &projection : pair.projections) projection.type = Projection::Rectangle;
    }
    Workload empty;
    fillSeedingWorkload(empty);
    // The three pairs stay in the vector, perspectives included; only the count says there are
    // none.
    empty.fbPairCount = 0;
    for (const Workload *unseeded : {&flat, &empty}) {
        DebuggerCamera fresh;
        Lumir::switchOnFreeCamera(fresh, *unseeded);
        EXPECT_TRUE(fresh.enabled);
        EXPECT_EQ(fresh.viewMatrix, float4x4::identity());
        EXPECT_EQ(fresh.projMatrix, float4x4{});
        EXPECT_EQ(fresh.farPlane, 1000.0f);
    }

    // Indices outside the workload leave the camera alone; a singular game
    // view keeps the previous views but still takes the projection.
    DebuggerCamera untouched;
    // Pairs run from 0 to 2, so pair 3 does not exist; in the next call pair 1 exists but has a
    // single projection, so index 1 is past its end.
    Lumir::enableFreeCamera(untouched, w, 3, 0);
    Lumir::enableFreeCamera(untouched, w, 1, 1);
    EXPECT_FALSE(untouched.enabled);
    Workload singular;
    fillSeedingWorkload(singular);
    // Transform 1 belongs to pair 0's second projection, the one enabled below. An all-zero view
    // has no inverse, so it cannot fill the pair of view matrices.
    singular.drawData.viewTransforms[1] = float4x4{};
    DebuggerCamera kept;
    Lumir::enableFreeCamera(kept, singular, 0, 1);
    EXPECT_TRUE(kept.enabled);
    EXPECT_EQ(kept.viewMatrix, float4x4::identity());
    EXPECT_EQ(kept.invViewMatrix, float4x4::identity());
    EXPECT_EQ(kept.projMatrix, singular.drawData.projTransforms[1]);
}

} // namespace
