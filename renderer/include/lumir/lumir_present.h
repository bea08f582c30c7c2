// One entry of the present ring and what the frame state asks of the
// present and workload queues. The queues implement these interfaces; the
// frame state never sees more of them, so tests drive it with fakes.
#pragma once

#include <cstdint>
#include <mutex>
#include <vector>

#include "lumir/lumir_debugger.h"
#include "lumir/lumir_debugger_picking.h"
#include "lumir/lumir_framebuffer.h"
#include "lumir/lumir_framebuffer_pair.h"
#include "lumir/lumir_vi.h"

namespace Lumir {

struct Workload;

struct Present {
    VI vi;
    // The VI framebuffer as RDRAM held it at the tick (16- and 32-bit only).
    std::vector<uint8_t> ramCopy;
    // Operations the present thread performs again on its own worker.
    std::vector<FramebufferOperation> fbOperations;
    uint32_t debuggerFramebufferAddress = 0;
    bool debuggerFramebufferSet = false;
    bool repeat = false;
    uint64_t presentId = 0;
    uint64_t workloadId = 0;
};

// The present queue as the graphics thread reaches it.
struct PresentQueueAccess {
    virtual ~PresentQueueAccess() = default;
    // The slot filled next, and the one handed over last.
    virtual Present &writeSlot() = 0;
    virtual Present &previousWriteSlot() = 0;
    virtual void advanceToNextPresent() = 0;
    virtual void repeatLastPresent() = 0;
    virtual void waitForPresentId(uint64_t presentId) = 0;
    virtual void waitForIdle() = 0;
    // Guards framebuffer state the present thread reads.
    virtual std::mutex &framebufferMutex() = 0;
    virtual FramebufferChangePool &changePool() = 0;
    // The developer switch that shows the VI framebuffer straight from RDRAM.
    virtual bool rdramView() const = 0;
    // The developer switch that stops the end of a frame from presenting early.
    virtual bool skipFramebufferLookup() const = 0;
};

// The workload queue as the frame state reaches it: the end of a frame
// hands the slot being filled over and fills the next; the debugger pause
// repeats the last one.
struct WorkloadQueueAccess {
    virtual ~WorkloadQueueAccess() = default;
    virtual Workload &writeSlot() = 0;
    virtual uint32_t writeCursor() const = 0;
    // Hands the slot being filled to the render thread; waits while the
    // ring is full.
    virtual void advanceToNextWorkload() = 0;
    virtual Workload &previousWriteSlot() = 0;
    virtual void repeatLastWorkload() = 0;
    virtual void waitForWorkloadId(uint64_t workloadId) = 0;
    virtual void waitForIdle() = 0;
};

// What the developer debugger holds that workloads and presents copy.
struct DebuggerView {
    bool paused = false;
    DebuggerRenderer renderer;
    DebuggerCamera camera;
    bool viewTransformGroups = false; // tint calls by transform group
    bool viewNativeSamplers = false;  // tint calls by native-sampler use
    CallIndices hoveredCall;          // keeps the picked-calls popup's highlight
    DebuggerSelection selection;      // what the views and the popup point the panel at
};

} // namespace Lumir
