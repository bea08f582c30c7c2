// The frame state's work on every VI tick: present requests, RAM uploads of
// the displayed framebuffer and the identifiers that pair workloads with
// presents.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#define XXH_STATIC_LINKING_ONLY
#include <xxhash.h>

#include "lumir/lumir_render_worker.h"
#include "lumir/lumir_state.h"

namespace Lumir {

namespace {

// The environment is read once, at the first call, so setting the variable later has no effect. A
// variable that is set but empty counts as off.
bool presentLogEnabled() {
    static const bool enabled = [] {
        const char *value = std::getenv("QRV_PRESENT_LOG");
        return value != nullptr && *value != '\0';
    }();
    return enabled;
}

void endScreenUpdateTimer(ProfilingTimer &timer) {
    timer.end();
    timer.log();
    timer.reset();
}

} // namespace

// Takes a new workload id but only reads the present counter: with workloadCounter 7 and
// presentCounter 4 the workload gets id 8 and present 4. stampPresent does the reverse, so each
// side names the latest of the other.
void State::advanceWorkload(Workload &w, bool repeat) {
    w.workloadId = ++workloadCounter;
    w.presentId = presentCounter;
    w.debuggerRenderer = debugger.renderer;
    w.debuggerCamera = debugger.camera;
    w.repeat = repeat;
}

void State::stampPresent(Present &present, bool repeat) {
    present.presentId = ++presentCounter;
    present.workloadId = workloadCounter;
    present.repeat = repeat;
    present.debuggerFramebufferAddress = debugger.renderer.framebufferAddress;
    // A negative index means no framebuffer is picked in the debugger; the address above then has
    // no meaning of its own.
    present.debuggerFramebufferSet = debugger.renderer.framebufferIndex >= 0;
}

void State::advancePresent(Present &present, bool repeat) { stampPresent(present, repeat); }

// Sends the last frame through both queues again under new ids. The waits come first, because the
// previous write slots are restamped in place and the queues must be done with them. The workload
// queue may be absent; the present queue may not.
void State::repeatPausedFrame() {
    PresentQueueAccess &presents = *external.presentAccess;
    WorkloadQueueAccess *workloads = external.workloadAccess;
    if (workloads != nullptr) {
        workloads->waitForWorkloadId(workloadCounter);
    }
    presents.waitForPresentId(presentCounter);
    if (workloads != nullptr) {
        workloads->waitForIdle();
    }
    presents.waitForIdle();
    if (workloads != nullptr) {
        advanceWorkload(workloads->previousWriteSlot(), true);
    }
    // Stamped after the workload, so that the present carries the id the repeated workload has
    // just received.
    stampPresent(presents.previousWriteSlot(), true);
    if (workloads != nullptr) {
        workloads->repeatLastWorkload();
    }
    presents.repeatLastPresent();
}

void State::updateScreen(const VI &vi, bool presentEarly) {
    if (external.presentAccess == nullptr) {
        return;
    }
    PresentQueueAccess &queue = *external.presentAccess;
    if (!presentEarly && debugger.paused) {
        // One repeat per tick: the overlay's frame may resume the game, and
        // the game keeps running meanwhile.
        if (external.userConfig != nullptr && external.userConfig->developerMode) {
            inspect();
        }
        repeatPausedFrame();
        // If inspect() resumed the game, this tick goes on as a normal update instead of being
        // lost.
        if (debugger.paused) {
            return;
        }
    }

    Present &present = queue.writeSlot();
    // The slot may hold data from an earlier use, or from a call that filled it without advancing
    // the queue, so both lists start empty.
    present.ramCopy.clear();
    present.fbOperations.clear();
    // When this holds, regular ticks keep the VI history up to date and then return; presents come
    // from the calls with `presentEarly` set.
    const bool skipPresent =
        !queue.rdramView() && enhancementConfig().presentation.mode == PresentationMode::PresentEarly;
    const uint32_t fbAddress = vi.fbAddress();
    const uint2 fbSize = vi.fbSize();
    const uint8_t fbSiz = vi.fbSiz();
    const bool visible = vi.visible();

    bool viChanged = false;
    if (!presentEarly) {
        // Early presents leave lastVI alone, so the next regular tick still sees the change and
        // records it in the history.
        viChanged = !(vi == lastVI);
        lastVI = vi;
        if (viChanged && visible) {
            viChangeTimer.logAndRestart();
            viHistory.pushVI(vi, fbSize.x);
            // The factor is the number of ticks since the last push, this one included: a change
            // at tick 0, repeats at ticks 1 and 2 and a change at tick 3 push 2 + 1 = 3.
            viHistory.pushFactor(viRepeatCount + 1);
            viRepeatCount = 0;
        } else if (visible) {
            viRepeatCount++;
        }
        if (skipPresent) {
            return;
        }
    }

    screenUpdateTimer.start();
    Framebuffer *found = visible ? framebufferManager.find(fbAddress) : nullptr;
    // The counter moves only while logging is on; the first update is logged, then every 60th.
    if (presentLogEnabled() && (screenUpdateCount++ % 60) == 0) {
        fprintf(stderr,
                "[qrv][present] visible=%d fbAddr=0x%X fbFound=%d fbW=%d viW=%d siz=%d/%d serrate=%d origin=0x%X "
                "h=%u..%u v=%u..%u xs=0x%X/0x%X ys=0x%X/0x%X\n",
                int(visible), fbAddress, int(found != nullptr), found != nullptr ? int(found->width) : -1,
                int(fbSize.x), found != nullptr ? int(found->siz) : -1, int(fbSiz), int((vi.status >> 6) & 1),
                vi.origin, (vi.hStart >> 16) & 0x3FF, vi.hStart & 0x3FF, (vi.vStart >> 16) & 0x3FF,
                vi.vStart & 0x3FF, vi.xScale & 0xFFF, (vi.xScale >> 16) & 0xFFF, vi.yScale & 0xFFF,
                (vi.yScale >> 16) & 0xFFF);
    }

    bool ramUploaded = false;
    bool ramChanged = false;
    if (visible) {
        // A framebuffer of another width or pixel size at this address does not match what the VI
        // shows, so it gets no upload.
        Framebuffer *used = (found != nullptr && found->width == fbSize.x && found->siz == fbSiz) ? found : nullptr;
        if (used != nullptr && rdramRangeValid(used->addressStart, used->RAMBytes)) {
            const uint64_t hash = framebufferManager.hashRAM(rdram, *used);
            RenderWorker *worker = external.framebufferGraphicsWorker;
            if (hash != used->RAMHash && worker != nullptr && external.shaderLibrary != nullptr &&
                external.renderTargetManager != nullptr) {
                static thread_local std::vector<uint32_t> discards;
                {
                    // The worker is claimed before the framebuffer mutex, and both are released at
                    // the end of this block, mutex first.
                    RenderWorkerExecution execution(worker);
                    std::lock_guard<std::mutex> lock(queue.framebufferMutex());
                    framebufferManager.uploadRAM(worker, &used, 1, queue.changePool(), rdram, false,
                                                 present.fbOperations, discards, external.shaderLibrary);
                    framebufferManager.performOperations(worker, &queue.changePool(), nullptr, external.shaderLibrary,
                                                         external.textureCache, present.fbOperations,
                                                         *external.renderTargetManager, float2{1.0f, 1.0f}, 0,
                                                         workload->submissionFrame, nullptr);
                }
                discards.clear();
                // The hash is stored only once an upload was really recorded. Otherwise it stays
                // old and the next update tries again.
                if (!present.fbOperations.empty() &&
                    present.fbOperations.front().type == FramebufferOperation::WriteChanges) {
                    used->RAMHash = hash;
                    ramUploaded = true;
                } else {
                    present.fbOperations.clear();
                }
            }
        }
        if (fbSiz == 2 || fbSiz == 3) {
            // Widened to 64 bits before multiplying, so a large VI size cannot wrap and pass the
            // range check. A 320x240 image of size 2 gives 153600 bytes.
            const uint64_t bytes = uint64_t(fbSize.x) * fbSize.y * (fbSiz == 2 ? 2u : 4u);
            if (!rdramRangeValid(fbAddress, bytes)) {
                // The game pointed the VI outside guest memory: nothing to
                // copy, and the present thread must not read it either.
                present.fbOperations.clear();
                endScreenUpdateTimer(screenUpdateTimer);
                return;
            }
            present.ramCopy.resize(bytes);
            if (bytes > 0) {
                std::memcpy(present.ramCopy.data(), rdram + fbAddress, bytes);
            }
            // Only the bytes are hashed, so the same picture at another address does not count as
            // a RAM change.
            const uint64_t hash = XXH3_64bits(present.ramCopy.data(), present.ramCopy.size());
            ramChanged = hash != lastRAMCopyHash;
            lastRAMCopyHash = hash;
        }
    }

    // With nothing new the queue is not advanced, and the next call refills the same slot.
    if (presentEarly || viChanged || ramUploaded || ramChanged) {
        present.vi = vi;
        stampPresent(present, false);
        queue.advanceToNextPresent();
        if (!presentEarly && !viChanged && !ramUploaded) {
            // No + 1 here, unlike on a VI change: this tick was already counted as a repeat above.
            viHistory.pushFactor(viRepeatCount);
            viRepeatCount = 0;
        }
    }
    endScreenUpdateTimer(screenUpdateTimer);
}

bool State::dumpRDRAM(const char *path) const {
    FILE *file = path != nullptr ? std::fopen(path, "wb") : nullptr;
    if (file == nullptr) {
        fprintf(stderr, "[qrv] could not open \"%s\" to dump RDRAM: %s\n", path != nullptr ? path : "",
                std::strerror(errno));
        return false;
    }
    const size_t written = std::fwrite(rdram, 1, rdramSize, file);
    // Buffered bytes may reach the disk only at fclose, so its result decides success as much as
    // the fwrite count does.
    const bool closed = std::fclose(file) == 0;
    if (written != rdramSize || !closed) {
        fprintf(stderr, "[qrv] could not write the RDRAM dump \"%s\"\n", path);
        return false;
    }
    return true;
}

} // namespace Lumir
