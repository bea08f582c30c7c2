/*
 * Renders one queued workload per call: it waits for the present, sorts the workload into a run,
 * settles which framebuffer is the target, matches the frame against the previous one and then
 * hands control to the pacer. The pacer draws through a local sink, which completes one shared
 * draw request for each displayed frame and passes it to the drawer. Run history, frame storage,
 * the workload counter, the last target and the last pacing result live on between calls, so the
 * order of steps matters: the run comes before frame placement, and the copy is kept after
 * drawing. The trace functions only print, switched on by environment variables.
 */
#include "lumir/lumir_workload_renderer.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "lumir/lumir_common.h"

namespace Lumir {

namespace {

// Adds magnitudes so that mirrored coordinates don't cancel: -3 and 3 give 6. count is an upper
// limit, so a shorter list is summed whole and an empty one gives 0.
double absoluteSum(const std::vector<float> &values, size_t count) {
    double sum = 0;
    for (size_t i = 0; i < std::min(count, values.size()); i++) sum += std::fabs(values[i]);
    return sum;
}

// Reads past the end as 0, which lets traceWorkload print two full vertices from a list of fewer
// than eight floats.
float valueAt(const std::vector<float> &values, size_t i) { return i < values.size() ? values[i] : 0.0f; }

} // namespace

WorkloadRenderer::TraceSwitches WorkloadRenderer::TraceSwitches::parse(const char *trace, const char *fbTrace) {
    TraceSwitches s;
    // Presence alone turns the trace on; even the value "0" does.
    s.trace = trace != nullptr;
    if (fbTrace != nullptr) {
        int first = -1, count = 0;
        // "120,5" selects presents 120 to 124. With "120" alone the count stays 0 and the window
        // is empty; text that doesn't start with a number leaves the defaults.
        if (std::sscanf(fbTrace, "%d,%d", &first, &count) >= 1) {
            s.fbFirst = first;
            s.fbCount = count;
        }
    }
    return s;
}

const WorkloadRenderer::TraceSwitches &WorkloadRenderer::TraceSwitches::get() {
    // Initialised once, on the first call, so later changes to the environment have no effect.
    static const TraceSwitches switches = parse(std::getenv("QRV_TRACE"), std::getenv("QRV_HFR_FBTRACE"));
    return switches;
}

void WorkloadRenderer::traceWorkload(std::FILE *out, const Workload &w, int32_t counter) {
    const DrawData &d = w.drawData;
    const std::vector<float> &tri = d.triPosFloats;
    std::fprintf(out, "[qrv][rawtris] count=%zu sum=%.1f v0=(%.1f,%.1f,%.1f,%.1f) v1=(%.1f,%.1f,%.1f,%.1f)\n",
                 tri.size() / 4, absoluteSum(tri, 256), valueAt(tri, 0), valueAt(tri, 1), valueAt(tri, 2),
                 valueAt(tri, 3), valueAt(tri, 4), valueAt(tri, 5), valueAt(tri, 6), valueAt(tri, 7));
    uint32_t rdpSum = 0;
    // Only the first 512 raw bytes enter the checksum, so a difference further back doesn't show
    // in it. An empty list gives 0 bytes and the pointer is not read.
    const size_t rdpBytes = std::min<size_t>(512, d.rdpParams.size() * sizeof(interop::RDPParams));
    const auto *bytes = reinterpret_cast<const uint8_t *>(d.rdpParams.data());
    for (size_t i = 0; i < rdpBytes; i++) rdpSum += bytes[i];
    std::fprintf(out, "[qrv][workload#%d] fbPairs=%d posFloats=%zu posSum=%.1f rdpParams=%zu rdpSum=0x%X\n", counter,
                 int(w.fbPairCount), d.posFloats.size(), absoluteSum(d.posFloats, 256), d.rdpParams.size(), rdpSum);
    // The smaller of the two bounds the loop, so a count above the vector's size can't index past
    // its end.
    const uint32_t pairs = std::min<uint32_t>(w.fbPairCount, uint32_t(w.fbPairs.size()));
    for (uint32_t i = 0; i < pairs; i++) {
        const FramebufferPair &p = w.fbPairs[i];
        std::fprintf(out,
                     "[qrv]   fbPair[%u]: color=0x%X w=%d fmt=%d siz=%d depth=0x%X calls=%u projs=%u clearDepthOnly=%d "
                     "fillRectOnly=%d drawRect=(%d,%d)-(%d,%d)\n",
                     i, p.colorImage.address, int(p.colorImage.width), int(p.colorImage.fmt), int(p.colorImage.siz),
                     p.depthImage.address, p.gameCallCount, p.projectionCount, int(p.flags & 1), int(p.fillOnly),
                     p.drawRect.ulx, p.drawRect.uly, p.drawRect.lrx, p.drawRect.lry);
    }
}

// Prints the chosen target followed by each pair with its own candidate test, so the choice can be
// compared with the alternatives. Target 0 with pair -1 is what renderWorkload passes when there
// is no target.
void WorkloadRenderer::traceTargetChoice(std::FILE *out, const Workload &w, int32_t present, uint32_t counter,
                                         uint32_t targetAddress, int32_t pairIndex) {
    const uint32_t pairs = std::min<uint32_t>(w.fbPairCount, uint32_t(w.fbPairs.size()));
    std::fprintf(out, "[qrv hfr fb] present %d workload %u run %llu pairs %u target 0x%X pair %d\n", present, counter,
                 (unsigned long long)w.runSerial, pairs, targetAddress, pairIndex);
    for (uint32_t i = 0; i < pairs; i++) {
        const FramebufferPair &p = w.fbPairs[i];
        std::fprintf(out,
                     "[qrv hfr fb]   pair %u color 0x%X depth 0x%X calls %u fillOnly %d candidate %d drawRect %s "
                     "projections %u\n",
                     i, p.colorImage.address, p.depthImage.address, p.gameCallCount, int(p.fillOnly),
                     int(p.earlyPresentCandidate()), p.drawRect.isEmpty() ? "empty" : "set", p.projectionCount);
    }
}

WorkloadRenderer::WorkloadRenderer(Drawer &d, PresentSlots &slots, Hooks h, PacingSwitches switches,
                                   FramePacer::Clock clock)
    : drawer(d), hooks(std::move(h)), pacer(slots, switches, std::move(clock)) {}

bool WorkloadRenderer::renderWorkload(WorkloadQueue &queue, uint32_t slot) {
    Workload &workload = queue.workload(slot);
    if (hooks.waitForPresentId) hooks.waitForPresentId(workload.presentId);
    // Checked straight after the wait, before the counter, run history or frames change, so a
    // stopped queue leaves them as they were.
    if (!queue.running()) return false;
    // Taken after the wait, so time spent blocked there is not counted as part of this frame.
    const uint64_t start = pacer.now();
    if (hooks.configure) hooks.configure(workload, config);
    const TraceSwitches &traces = TraceSwitches::get();
    const uint32_t counter = workloadCounter++;
    if (traces.trace && counter % 61 == 0) traceWorkload(stderr, workload, int32_t(counter));
    // Read after configure, which receives config, so the fallback uses the settings for this
    // workload. A rate of 0 skips matching and leaves the workload's game rate alone.
    const uint32_t targetRate = hooks.targetRate ? hooks.targetRate() : config.targetRate;

    // Loaded once for both calls below, so the run and the frame placement agree even if the flag
    // changes in between.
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
        // An index of -1 or past the end leaves width and pixel size at 0 in the key.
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
        // No pair of this workload drew the target. lastTargetKey stays unchanged, so several
        // empty workloads in a row can carry it on.
        request.targetPairIndex = -1;
    }

    // The present counter of the trace is the workload's present.
    const int64_t present = int64_t(workload.presentId);
    // Widened to 64 bits before adding, since a first present near the 32-bit maximum would
    // overflow.
    if (traces.fbFirst >= 0 && present >= traces.fbFirst && present < int64_t(traces.fbFirst) + traces.fbCount) {
        traceTargetChoice(stderr, workload, int32_t(present), counter, request.haveTarget ? request.targetAddress : 0,
                          request.haveTarget ? request.targetPairIndex : -1);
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

    // Holds references to locals of this call, so the pacer must not keep the sink after
    // renderGameFrame returns.
    struct Sink : FrameSink {
        WorkloadRenderer &self;
        WorkloadQueue &queue;
        DrawRequest &request;
        uint64_t workloadId;
        Sink(WorkloadRenderer &s, WorkloadQueue &q, DrawRequest &r, uint64_t id)
            : self(s), queue(q), request(r), workloadId(id) {}
        void renderFrame(const DisplayedFrame &frame) override {
            // The request is reused: target and match results stay as set above, and only the
            // frame and the two frame pointers are refreshed for each draw.
            request.frame = frame;
            request.current = &self.frames.current();
            request.previous = &self.frames.previousFrame();
            self.drawer.draw(queue, request);
            // Waiters need the workload drawn once, not its generated frames.
            if (frame.index == 0) queue.threadAdvanceWorkloadId(workloadId);
        }
    } sink(*this, queue, request, workload.workloadId);
    pacing = pacer.renderGameFrame(input, sink);
    // The pacer received the workload's rate as input; its result is written back only while a
    // target rate is set.
    if (targetRate != 0) workload.gameRate = pacing.gameRate;

    // The flag is loaded again because it may have changed while the frames were drawn.
    frames.keepCopy(queue, slot, run, qrvInterpActive.load());
    if (hooks.afterWorkload) hooks.afterWorkload();
    return queue.running();
}

} // namespace Lumir
