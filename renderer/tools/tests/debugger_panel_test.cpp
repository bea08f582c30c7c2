// The debugger panel's head on the headless UI driver: pause by button and
// F4, the render limits kept inside the workload, the statistics lines, the
// depth switch's availability, the free camera switch and the workload
// views below them.
#include <gtest/gtest.h>
#include <imgui.h>

#include <string>

#include "lumir/lumir_debugger_panel.h"
#include "lumir/lumir_workload.h"
#include "lumir_tools_testing/ui_driver.h"

namespace {

using namespace Lumir;
using lumir_testing::UiDriver;

// Pair 0 (colour 0x1000, depth 0x2000): a perspective projection of two
// calls (3 and 4 triangles) using transform 0. Pair 1 (colour 0x3000, depth
// 0x4000, synchronised to RDRAM): a rectangle projection of one call.
void fillWorkload(Workload &w) {
    w.fbPairs.resize(2);
    w.fbPairCount = 2;
    // The four addresses all differ, so a test can tell from the address alone which pair is
    // viewed, and whether its colour or its depth.
    for (uint32_t i = 0; i < 2; i++) {
        w.fbPairs[i].colorImage.address = 0x1000 + 0x2000 * i;
        w.fbPairs[i].depthImage.address = 0x2000 + 0x2000 * i;
        w.fbPairs[i].projections.resize(1);
        // The count is a field of its own beside the vector and has to be set too.
        w.fbPairs[i].projectionCount = 1;
    }
    Projection &perspective = w.fbPairs[0].projections[0];
    perspective.type = Projection::Perspective;
    perspective.transformIndex = 0;
    for (uint32_t triangles : {3u, 4u}) {
        GameCall call;
        call.callDesc.triangleCount = triangles;
        perspective.addGameCall(call);
    }
    Projection &rectangle = w.fbPairs[1].projections[0];
    rectangle.type = Projection::Rectangle;
    GameCall fill;
    fill.callDesc.triangleCount = 2;
    rectangle.addGameCall(fill);
    // Entry 0 of both lists belongs to the perspective projection, through its transformIndex.
    w.drawData.viewTransforms = {float4x4::identity()};
    float4x4 projection{};
    projection[0][0] = 1.5f;
    projection[1][1] = 2.0f;
    projection[2][2] = -1.002f;
    // This -1 sets a perspective matrix apart from an orthographic one, which has 0 here.
    projection[2][3] = -1.0f;
    projection[3][2] = -2.002f;
    w.drawData.projTransforms = {projection};
}

class DebuggerPanel : public ::testing::Test {
protected:
    void SetUp() override {
        // The context points at the fixture's members, so a test can change them, or swap the
        // workload for null, between frames.
        context.view = &view;
        context.vi = &vi;
        context.workload = &workload;
    }

    // Reads the members anew in each frame, so what a test changes takes effect in the next one.
    UiDriver::Body body = [this] {
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(900, 700));
        ImGui::Begin("Debugger");
        DrawCallKey key;
        // True at the start of each frame, so a false afterwards shows that the panel wrote it.
        presetRequested = true; // the panel clears it
        inspectDebugger(context, key, presetRequested);
        ImGui::End();
    };
    // The panel's widgets are recorded under its "##debugger" scope, so the button "VI" has the
    // path "##debugger/VI".
    static std::string at(const std::string &label) { return "##debugger/" + label; }

    UiDriver ui;
    DebuggerView view;
    VI vi{};
    Workload workload;
    DebuggerPanelContext context;
    bool presetRequested = false;
};

TEST_F(DebuggerPanel, PausesByButtonAndByF4) {
    ui.frame(body, 2);
    EXPECT_FALSE(presetRequested);
    ui.click(at("Pause (F4)"), body);
    EXPECT_TRUE(view.paused);
    // The label changes with the state, and the path with it, so a test must ask for the new
    // label.
    EXPECT_TRUE(ui.has(at("Resume (F4)")));
    // Press and release fall in separate frames, and the check comes after both: one stroke must
    // flip the flag exactly once.
    ui.key(SDL_SCANCODE_F4, true);
    ui.frame(body);
    ui.key(SDL_SCANCODE_F4, false);
    ui.frame(body);
    EXPECT_FALSE(view.paused);
    EXPECT_TRUE(ui.has(at("Pause (F4)")));
}

TEST_F(DebuggerPanel, AWorkloadWithoutPairsClampsTheLimitsAndCountsNothing) {
    // Both values lie past the end. The pair index drops to the last pair, count - 1 = -1 here,
    // while the call index drops to the count itself, 0.
    view.renderer.framebufferIndex = 3;
    view.renderer.drawCallIndex = 9;
    ui.frame(body, 2);
    EXPECT_EQ(view.renderer.framebufferIndex, -1);
    EXPECT_EQ(view.renderer.drawCallIndex, 0); // at most the call count, which draws everything
    EXPECT_TRUE(ui.item(at("View Depth Buffer")).disabled);
    for (const char *line : {"Draw calls: 0", "Triangles: 0", "Framebuffer Pairs: 0", "RDRAM Synchronizations: 0"}) {
        EXPECT_TRUE(ui.hasText(line)) << line;
    }
    // The camera switch only enables: nothing to seed it from.
    ui.click(at("Free Camera Enabled"), body);
    EXPECT_TRUE(view.camera.enabled);
    EXPECT_EQ(view.camera.projMatrix, float4x4{});
}

TEST_F(DebuggerPanel, CountsTheWorkloadAndFollowsTheViewedPair) {
    fillWorkload(workload);
    // Past the end of two pairs, so it becomes 1, and the viewed address is that pair's colour
    // image, 0x3000. The depth switch then moves it to 0x4000.
    view.renderer.framebufferIndex = 5;
    ui.frame(body, 2);
    EXPECT_EQ(view.renderer.framebufferIndex, 1);
    EXPECT_EQ(view.renderer.framebufferAddress, 0x3000u);
    EXPECT_FALSE(ui.item(at("View Depth Buffer")).disabled);
    ui.click(at("View Depth Buffer"), body);
    EXPECT_TRUE(view.renderer.framebufferDepth);
    EXPECT_EQ(view.renderer.framebufferAddress, 0x4000u);
    // Calls are 2 + 1 = 3 and triangles 3 + 4 + 2 = 9, summed over both pairs.
    for (const char *line : {"Draw calls: 3", "Triangles: 9", "Framebuffer Pairs: 2", "RDRAM Synchronizations: 1"}) {
        EXPECT_TRUE(ui.hasText(line)) << line;
    }
    // Cut to 3, the number of calls, and not to the last index, 2: a limit equal to the count
    // draws everything.
    view.renderer.drawCallIndex = 7;
    ui.frame(body);
    EXPECT_EQ(view.renderer.drawCallIndex, 3);

    // Native-sampler tints reach the calls (the hovered first call excepted).
    ui.click(at("View Native Samplers"), body);
    EXPECT_EQ(loadHighlightColor(workload.fbPairs[0].projections[0].gameCalls[0]), 0u);
    EXPECT_EQ(loadHighlightColor(workload.fbPairs[0].projections[0].gameCalls[1]), NativeSamplerIgnoredColor);
    EXPECT_EQ(loadHighlightColor(workload.fbPairs[1].projections[0].gameCalls[0]), NativeSamplerIgnoredColor);
}

TEST_F(DebuggerPanel, TheFreeCameraSwitchSeedsFromThePerspectiveProjection) {
    fillWorkload(workload);
    ui.frame(body, 2);
    // Pair 0 holds the only perspective projection, so its matrix is the one expected in the
    // camera.
    ui.click(at("Free Camera Enabled"), body);
    EXPECT_TRUE(view.camera.enabled);
    EXPECT_EQ(view.camera.projMatrix, workload.drawData.projTransforms[0]);
    // Off keeps the matrices.
    ui.click(at("Free Camera Enabled"), body);
    EXPECT_FALSE(view.camera.enabled);
    EXPECT_EQ(view.camera.projMatrix, workload.drawData.projTransforms[0]);
}

TEST_F(DebuggerPanel, TheWorkloadViewsFollowAndOpenAtAJump) {
    // Starts with a jump waiting and no workload, the case in which no view is drawn that could
    // use the jump up.
    context.workload = nullptr;
    view.selection.selectCall({0, 0, 1});
    ui.frame(body);
    EXPECT_FALSE(ui.has(at("VI"))) << "no workload, no views";
    EXPECT_FALSE(view.selection.jumpToSelection) << "the panel ends the jump even without a workload";

    context.workload = &workload;
    fillWorkload(workload);
    // Selected again because the first frame ended the earlier jump. The numbers are pair,
    // projection and call, so this is the second perspective call.
    view.selection.selectCall({0, 0, 1});
    ui.frame(body);
    EXPECT_TRUE(ui.has(at("VI")));
    EXPECT_TRUE(ui.has(at("0/0/1/Create draw call mod")));
    // The sibling call stays closed, so its button is not laid out and cannot be found.
    EXPECT_FALSE(ui.has(at("0/0/0/Create draw call mod")));
    EXPECT_FALSE(view.selection.jumpToSelection);
}

} // namespace
