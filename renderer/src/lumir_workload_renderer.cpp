#include "lumir/lumir_workload_renderer.h"

#include "lumir/lumir_common.h"

namespace Lumir {

WorkloadRenderer::WorkloadRenderer(Drawer &d, PresentSlots &slots, Hooks h, PacingSwitches switches,
                                   FramePacer::Clock clock)
    : drawer(d), hooks(std::move(h)), pacer(slots, switches, std::move(clock)) {}

bool WorkloadRenderer::renderWorkload(WorkloadQueue &queue, uint32_t slot) {
    Workload &workload = queue.workload(slot);
    if (hooks.waitForPresentId) hooks.waitForPresentId(workload.presentId);
    if (!queue.running()) return false;
    const uint64_t start = pacer.now();
    if (hooks.configure) hooks.configure(workload, config);
    const uint32_t targetRate = hooks.targetRate ? hooks.targetRate() : config.targetRate;

    const bool active = qrvInterpActive.load();
    const RunStep run = runs.next(workload, active);
    workload.runSerial = run.runSerial;
    frames.place(queue, slot, run, active);

    DrawRequest request;
    request.slot = slot;
    request.config = &config;
    if (hooks.chooseTarget) {
        request.haveTarget = hooks.chooseTarget(workload, request.targetAddress, request.targetPairIndex);
    }
    if (request.haveTarget) {
        request.targetKey = {request.targetAddress, 0, 0, Framebuffer::Color};
        if (request.targetPairIndex >= 0 && uint32_t(request.targetPairIndex) < workload.fbPairs.size()) {
            const FramebufferPair &pair = workload.fbPairs[uint32_t(request.targetPairIndex)];
            request.targetKey.width = pair.colorImage.width;
            request.targetKey.pixelSize = pair.colorImage.siz;
        }
        lastTargetKey = request.targetKey;
        lastTargetValid = true;
    } else if (run.empty && lastTargetValid && lastTargetKey.address == run.address) {
        // A workload that drew nothing continues its run's target.
        request.haveTarget = true;
        request.targetKey = lastTargetKey;
        request.targetAddress = lastTargetKey.address;
        request.targetPairIndex = -1;
    }

    if (targetRate != 0) {
        frames.current().match(hooks.worker, queue, frames.previousFrame(), hooks.matchUploader,
                               request.matchUploaderUsed, request.tilesMatched, request.lookAtsMatched);
    }

    PacingInput input;
    input.targetRate = targetRate;
    input.gameRate = workload.gameRate;
    input.presentId = workload.presentId;
    input.runSerial = run.runSerial;
    input.layer = run.layer;
    input.lastRunLength = run.lastRunLength;
    input.longestRecentRun = run.longestRecentRun;
    input.targetAddress = request.targetAddress;
    input.haveTarget = request.haveTarget;
    input.repeat = workload.repeat;
    input.newRun = run.newRun;
    input.singleAddress = run.singleAddress;
    input.wasActive = run.wasActive;
    input.debuggerWeight = workload.debuggerRenderer.interpolationWeight;
    input.startMicros = start;

    struct Sink : FrameSink {
        WorkloadRenderer &self;
        WorkloadQueue &queue;
        DrawRequest &request;
        uint64_t workloadId;
        Sink(WorkloadRenderer &s, WorkloadQueue &q, DrawRequest &r, uint64_t id)
            : self(s), queue(q), request(r), workloadId(id) {}
        void renderFrame(const DisplayedFrame &frame) override {
            request.frame = frame;
            request.current = &self.frames.current();
            request.previous = &self.frames.previousFrame();
            self.drawer.draw(queue, request);
            // Waiters need the workload drawn once, not its generated frames.
            if (frame.index == 0) queue.threadAdvanceWorkloadId(workloadId);
        }
    } sink(*this, queue, request, workload.workloadId);
    pacing = pacer.renderGameFrame(input, sink);
    if (targetRate != 0) workload.gameRate = pacing.gameRate;

    frames.keepCopy(queue, slot, run, qrvInterpActive.load());
    return queue.running();
}

} // namespace Lumir
