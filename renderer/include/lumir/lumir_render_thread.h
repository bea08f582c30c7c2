// The render side as the application sets it up: the workload ring with
// its render and idle threads, the GPU drawer of displayed frames and the
// per-workload configuration from the shared settings, wired together.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "lumir/lumir_frame_drawer.h"
#include "lumir/lumir_render_settings.h"
#include "lumir/lumir_workload_queue.h"
#include "lumir/lumir_workload_renderer.h"

namespace Lumir {

class RenderThread {
public:
    struct Setup {
        FrameDrawer::External drawer;
        PresentSlots *slots = nullptr; // required
        // Shared configuration; without it the defaults stay and targets
        // are never rebuilt.
        RenderSettings *settings = nullptr;
        // Returns once the workload's present may be drawn for.
        std::function<void(uint64_t presentId)> waitForPresentId;
        // Replace the configuration's target rate and the choice of the
        // interpolation target (by default the last early-present candidate
        // the present side shows interpolated; the candidates go to the
        // present side through `slots->presentCandidates`).
        std::function<uint32_t()> targetRate;
        std::function<bool(const Workload &, uint32_t &address, int32_t &pairIndex)> chooseTarget;
        PacingSwitches switches = PacingSwitches::get();
    };

    // Builds everything and starts "Lumir Workload" and "Lumir Idle".
    explicit RenderThread(const Setup &setup);
    // Stops and joins both threads before anything is destroyed.
    ~RenderThread();
    RenderThread(const RenderThread &) = delete;
    RenderThread &operator=(const RenderThread &) = delete;

    WorkloadQueue &queue() { return workloadQueue; }
    FrameDrawer &drawer() { return *frameDrawer; }
    WorkloadRenderer &renderer() { return *workloadRenderer; }

private:
    std::unique_ptr<FrameDrawer> frameDrawer;
    std::unique_ptr<RenderConfigurator> configurator;
    std::unique_ptr<WorkloadRenderer> workloadRenderer;
    std::vector<uint32_t> candidates; // the render thread's scratch
    WorkloadQueue workloadQueue;
};

} // namespace Lumir
