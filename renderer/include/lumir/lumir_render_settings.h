// The settings the application shares with the render thread, and the
// render thread's refresh of its per-workload configuration from them.
//
// Before each workload the render thread recomputes the workload
// configuration from the user's settings, the swap chain's size and the
// display's rate, writes the resolution scale and target rate back, and,
// after a swap-chain resize or a request to rebuild targets, first lets the
// present side finish (or abandon) the current present slot and then drops
// every render target. A changed configuration also carries the user's
// "keep the GPU awake" switch to the idle thread. After the workload the
// change is acknowledged.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>

#include "lumir/lumir_frame_pacing.h"
#include "lumir/lumir_user_configuration.h"
#include "lumir/lumir_workload_configuration.h"

namespace Lumir {

struct RenderSettings {
    std::mutex mutex; // guards everything below
    UserConfiguration user;
    EmulatorConfiguration emulator;
    uint2 swapChainSize{};    // 0 while unknown
    uint32_t displayRate = 0; // 0 while unknown
    bool swapChainResized = false;
    bool rebuildTargets = false;
    bool configurationChanged = false;
    bool configurationApplied = false;
    // Written back by the render thread.
    float2 resolutionScale{1.0f, 1.0f};
    uint32_t targetRate = 0;
};

class RenderConfigurator {
public:
    struct Actions {
        // Drops every render target, cached framebuffer, tile copy and
        // generated target; run once the present slot is settled.
        std::function<void()> rebuildTargets;
        // Carries the user's idle-work switch to the idle thread.
        std::function<void(bool)> setIdleActive;
    };

    RenderConfigurator(RenderSettings &settings, PresentSlots &slots, Actions actions)
        : settings(settings), slots(slots), actions(std::move(actions)) {}

    // Before a workload: the configuration for its VI size.
    void update(uint2 viFbSize, WorkloadConfiguration &config);
    // After a workload: a pending change counts as applied.
    void validate();

    // Waits up to 34 ms for the present side to show every frame published
    // into the current slot; frames still unshown then are given up and the
    // slot is marked abandoned. True when the slot had to be abandoned.
    static bool settleCurrentSlot(PresentSlots &slots);

private:
    RenderSettings &settings;
    PresentSlots &slots;
    Actions actions;
};

} // namespace Lumir
