// What the render thread does with one workload taken from the ring: place
// it among runs and game frames, match it against the previous game frame,
// pace its displayed frames and hand each to the drawer, then keep a copy
// for later matching. Drawing a displayed frame on the GPU, waiting for the
// present queue and choosing the interpolation target are the drawer's and
// the hooks' business.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>

#include "lumir/lumir_frame_pacing.h"
#include "lumir/lumir_game_frame_ring.h"
#include "lumir/lumir_render_target_manager.h"
#include "lumir/lumir_workload_configuration.h"
#include "lumir/lumir_workload_queue.h"

namespace Lumir {

class BufferUploader;
class RenderWorker;

class WorkloadRenderer final : public WorkloadQueue::Renderer {
public:
    // One displayed frame to draw.
    struct DrawRequest {
        uint32_t slot = 0; // ring slot of the workload
        GameFrame *current = nullptr;
        GameFrame *previous = nullptr;
        DisplayedFrame frame;
        uint32_t targetAddress = 0; // interpolation target, when `haveTarget`
        int32_t targetPairIndex = -1; // -1: the key of an earlier workload of the run
        RenderTargetKey targetKey;    // the target's colour key, when `haveTarget`
        bool haveTarget = false;
        const WorkloadConfiguration *config = nullptr; // refreshed before the workload
        bool matchUploaderUsed = false;
        bool tilesMatched = false;
        bool lookAtsMatched = false;
    };
    struct Drawer {
        virtual ~Drawer() = default;
        virtual void draw(WorkloadQueue &queue, const DrawRequest &request) = 0;
        virtual void idleDispatch() {}
    };
    struct Hooks {
        // Returns once the present the workload belongs to may be drawn for
        // (or the queue stops).
        std::function<void(uint64_t presentId)> waitForPresentId;
        // Refreshes the settings the workload is drawn with; without it the
        // defaults stay.
        std::function<void(const Workload &, WorkloadConfiguration &)> configure;
        // Runs after the workload was drawn (a configuration change counts
        // as applied).
        std::function<void()> afterWorkload;
        // The display rate to generate frames for; 0 = none. Without it the
        // configuration's target rate is used.
        std::function<uint32_t()> targetRate;
        // The interpolation target of a workload: its colour address and
        // pair; false when it has none.
        std::function<bool(const Workload &, uint32_t &address, int32_t &pairIndex)> chooseTarget;
        RenderWorker *worker = nullptr;
        BufferUploader *matchUploader = nullptr;
    };

    WorkloadRenderer(Drawer &drawer, PresentSlots &slots, Hooks hooks, PacingSwitches switches = PacingSwitches::get(),
                     FramePacer::Clock clock = {});

    bool renderWorkload(WorkloadQueue &queue, uint32_t slot) override;
    void idleDispatch() override { drawer.idleDispatch(); }

    // The trace switches, read once: "QRV_TRACE" (set means on) and
    // "QRV_HFR_FBTRACE" ("first,count" of presents to trace the target
    // choice for; first -1 is off).
    struct TraceSwitches {
        bool trace = false;
        int32_t fbFirst = -1;
        int32_t fbCount = 0;
        static TraceSwitches parse(const char *trace, const char *fbTrace);
        static const TraceSwitches &get();
    };
    // The workload trace: raw triangles, draw-data sums and one line per pair.
    static void traceWorkload(std::FILE *out, const Workload &workload, int32_t counter);
    // The interpolation target chosen for a workload and its pairs.
    static void traceTargetChoice(std::FILE *out, const Workload &workload, int32_t present, uint32_t counter,
                                  uint32_t targetAddress, int32_t pairIndex);

    // Render-thread state, for observation between workloads.
    const GameFrameRing &gameFrames() const { return frames; }
    const PacingResult &lastPacing() const { return pacing; }
    const WorkloadConfiguration &configuration() const { return config; }

private:
    Drawer &drawer;
    Hooks hooks;
    FramePacer pacer;
    RunTracker runs;
    GameFrameRing frames;
    PacingResult pacing;
    WorkloadConfiguration config;
    // The interpolation target of the last workload that had one.
    RenderTargetKey lastTargetKey;
    bool lastTargetValid = false;
    uint32_t workloadCounter = 0;
};

} // namespace Lumir
