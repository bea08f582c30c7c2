// The renderer's unit of GPU submission: one command queue of one kind, the
// one command list recorded on it and the fence that tells when the last
// submission finished.
//
// A worker holds no lock and never double-buffers: its owner records,
// submits and waits before recording into the same list again, so one fence
// serves every submission. A worker belongs to one thread at a time; owners
// that hand a worker between threads order those uses themselves.
#pragma once

#include <memory>
#include <string>

#include "orvane/render_interface.h"

namespace Lumir {

class RenderWorker {
public:
    orvane::RenderDevice *device = nullptr; // creator of the queue and fence; not owned
    std::string name;                       // for identification only
    std::unique_ptr<orvane::RenderCommandQueue> commandQueue;
    std::unique_ptr<orvane::RenderCommandList> commandList;
    std::unique_ptr<orvane::RenderCommandFence> commandFence;

    RenderWorker(orvane::RenderDevice *device, const std::string &name, orvane::RenderCommandListType type);
    // Members go fence, list, queue: the reverse of their creation.
    ~RenderWorker();
    RenderWorker(const RenderWorker &) = delete;
    RenderWorker &operator=(const RenderWorker &) = delete;

    // Submits the list alone, signalling the fence; returns at once. Neither
    // begins nor ends the list.
    void execute();
    // Blocks until the last submission has completed; at once when it has.
    void wait();
};

// Brackets one recording: begins the worker's list now; on leaving the
// scope ends it, submits it and waits for it.
class RenderWorkerExecution {
public:
    explicit RenderWorkerExecution(RenderWorker *worker);
    ~RenderWorkerExecution();
    RenderWorkerExecution(const RenderWorkerExecution &) = delete;
    RenderWorkerExecution &operator=(const RenderWorkerExecution &) = delete;

private:
    RenderWorker *worker;
};

} // namespace Lumir
