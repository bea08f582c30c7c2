// The display-list debugger's panel: pause, render limits, tints, frame
// statistics and the free camera switch, then the workload's views.
#include "lumir/lumir_debugger_panel.h"

#include <imgui.h>

#include <cstdio>

#include "lumir/lumir_debugger_picking.h"
#include "lumir/lumir_debugger_views.h"
#include "lumir/lumir_inspector_keys.h"
#include "lumir/lumir_ui.h"
#include "lumir/lumir_workload.h"

namespace Lumir {

namespace {

// The format goes straight to snprintf with one value, so it must hold exactly one conversion that
// fits a uint32_t, such as %u. Text past 95 characters is cut off.
void textf(const char *format, uint32_t value) {
    char line[96];
    std::snprintf(line, sizeof(line), format, value);
    ui::Text(line);
}

// The workload's closed pairs and calls, as the sliders offer them.
void countWorkload(const Workload *workload, uint32_t &pairs, uint32_t &calls) {
    // Both counts are cleared before the null test, so a missing workload yields 0 and 0 instead
    // of leaving the caller's values in place.
    pairs = 0;
    calls = 0;
    if (workload == nullptr) return;
    pairs = debuggerPairCount(*workload);
    for (uint32_t i = 0; i < pairs; i++) {
        const uint32_t projections = debuggerProjectionCount(*workload, i);
        // The total runs across every pair and projection: one pair with projections of 3 and 2
        // calls plus another with 4 gives 9.
        for (uint32_t j = 0; j < projections; j++) calls += debuggerCallCount(*workload, i, j);
    }
}

} // namespace

void inspectDebugger(DebuggerPanelContext &context, DrawCallKey &newPresetKey, bool &newPresetRequested) {
    newPresetRequested = false;
    DebuggerView &view = *context.view;
    DebuggerRenderer &renderer = view.renderer;
    Workload *workload = context.workload;

    ui::BeginChild("##debugger", ImVec2(0, 0));
    const bool pressed = ui::Button(view.paused ? "Resume (F4)" : "Pause (F4)");
    // The button and the key are joined by an or, so using both in one frame still toggles the
    // pause once.
    if (pressed || InspectorKeys::isPressed(SDL_SCANCODE_F4, true)) view.paused = !view.paused;

    uint32_t pairCount = 0, callCount = 0;
    countWorkload(workload, pairCount, callCount);
    // With three pairs the slider runs from -1 to 2. At -1 no pair is chosen, which is why the
    // depth checkbox below is disabled for negative values.
    ui::SliderInt("View Framebuffer", &renderer.framebufferIndex, -1, int32_t(pairCount) - 1, "%d");
    // The index lives on in the view between frames while the counts are taken anew, so the limits
    // are applied before the next lines read the index.
    clampDebuggerLimits(renderer, pairCount, callCount);
    ImGui::SameLine();
    ImGui::BeginDisabled(renderer.framebufferIndex < 0);
    ui::Checkbox("View Depth Buffer", &renderer.framebufferDepth);
    ImGui::EndDisabled();
    ui::SliderInt("View Draw Call", &renderer.drawCallIndex, -1, int32_t(callCount), "%d");
    clampDebuggerLimits(renderer, pairCount, callCount);
    ui::SliderFloat("Interpolation Weight", &renderer.interpolationWeight, 0.0f, 1.0f, "%.3f");
    ui::Checkbox("View Transform Groups", &view.viewTransformGroups);
    ui::Checkbox("View Native Samplers", &view.viewNativeSamplers);
    ImGui::NewLine();

    DebuggerFrameStats stats;
    if (workload != nullptr) {
        stats = tintWorkload(*workload, renderer, view.viewTransformGroups, view.viewNativeSamplers, view.hoveredCall);
    }
    ui::Text("Frame stats");
    textf("Draw calls: %u", stats.drawCalls);
    textf("Triangles: %u", stats.triangles);
    textf("Framebuffer Pairs: %u", stats.framebufferPairs);
    textf("RDRAM Synchronizations: %u", stats.rdramSyncs);
    ImGui::NewLine();

    const bool wasEnabled = view.camera.enabled;
    // Comparing with the state before the checkbox confines the camera set-up to the frame in
    // which it goes from off to on; clearing the box does not run it.
    if (ui::Checkbox("Free Camera Enabled", &view.camera.enabled) && view.camera.enabled && !wasEnabled &&
        workload != nullptr) {
        switchOnFreeCamera(view.camera, *workload);
    }

    if (workload != nullptr && context.vi != nullptr) {
        DebuggerViewContext views{*context.vi,          *workload,
                                  view.selection,       context.framebufferManager,
                                  context.textureCache, context.texturePacks,
                                  &newPresetKey,        &newPresetRequested};
        drawDebuggerWorkloadViews(views);
    }
    ui::EndChild();
    // The workload views clear this flag themselves, but they are skipped without a workload or
    // VI. Clearing it here as well keeps a jump from staying pending into a later frame.
    view.selection.jumpToSelection = false;
}

} // namespace Lumir
