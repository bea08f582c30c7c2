/*
 * Applies shared settings to the workload configuration, then rebuilds targets or switches idle
 * work through callbacks. validate later marks a change as applied.
 */
#include "lumir/lumir_render_settings.h"

#include <chrono>

namespace Lumir {

// Waits up to 34 ms for the current slot's presents to catch up. On timeout it lowers published to
// presented, so other waiters are released, and returns true.
bool RenderConfigurator::settleCurrentSlot(PresentSlots &slots) {
    std::unique_lock lock(slots.mutex);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(34);
    const bool shown = slots.condition.wait_until(lock, deadline, [&] {
        const PresentSlot &slot = slots.currentSlot();
        return slot.presented >= slot.published;
    });
    if (shown) return false;
    PresentSlot &slot = slots.currentSlot();
    slot.published = slot.presented;
    slot.abandoned = true;
    lock.unlock();
    slots.condition.notify_all();
    return true;
}

void RenderConfigurator::update(uint2 viFbSize, WorkloadConfiguration &config) {
    bool rebuild = false, changed = false, idleActive = false;
    {
        // Flags are taken and cleared under the lock, while the wait and callbacks run after it is
        // released, so they may lock settings themselves.
        std::lock_guard lock(settings.mutex);
        const bool resized = settings.swapChainResized;
        settings.swapChainResized = false;
        config.update(settings.user, settings.swapChainSize, settings.displayRate, viFbSize);
        config.postBlendNoise = settings.emulator.dither.postBlendNoise;
        config.postBlendNoiseNegative = settings.emulator.dither.postBlendNoiseNegative;
        settings.resolutionScale = config.resolutionScale;
        settings.targetRate = config.targetRate;
        rebuild = resized || settings.rebuildTargets;
        settings.rebuildTargets = false;
        // Only read here: until validate clears it, each update calls setIdleActive again.
        changed = settings.configurationChanged;
        idleActive = settings.user.idleWorkActive;
    }
    if (rebuild) {
        settleCurrentSlot(slots);
        if (actions.rebuildTargets) actions.rebuildTargets();
    }
    if (changed && actions.setIdleActive) actions.setIdleActive(idleActive);
}

void RenderConfigurator::validate() {
    std::lock_guard lock(settings.mutex);
    if (settings.configurationChanged) {
        settings.configurationChanged = false;
        settings.configurationApplied = true;
    }
}

} // namespace Lumir
