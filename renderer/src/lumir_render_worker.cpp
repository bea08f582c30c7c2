/*
 * Owns a command queue with one list and one fence, and submits what was recorded.
 * RenderWorkerExecution covers one recording: it begins the list when constructed, then ends,
 * submits and waits when destroyed, so the list is free for the next one.
 */
#include "lumir/lumir_render_worker.h"

namespace Lumir {

// Members are declared in creation order, so a throwing creation step
// releases exactly what was made before it.
RenderWorker::RenderWorker(orvane::RenderDevice *device, const std::string &name,
                           orvane::RenderCommandListType type)
    : device(device), name(name) {
    commandQueue = device->createCommandQueue(type);
    commandList = commandQueue->createCommandList();
    commandFence = device->createCommandFence();
}

RenderWorker::~RenderWorker() {
    // Released in reverse order of creation, the queue last because it created the list.
    commandFence.reset();
    commandList.reset();
    commandQueue.reset();
}

void RenderWorker::execute() {
    const orvane::RenderCommandList *lists[] = {commandList.get()};
    commandQueue->executeCommandLists(lists, 1, nullptr, 0, nullptr, 0, commandFence.get());
}

void RenderWorker::wait() { commandQueue->waitForCommandFence(commandFence.get()); }

RenderWorkerExecution::RenderWorkerExecution(RenderWorker *worker) : worker(worker) { worker->commandList->begin(); }

RenderWorkerExecution::~RenderWorkerExecution() {
    worker->commandList->end();
    worker->execute();
    // Blocks the calling thread until the fence signals.
    worker->wait();
}

} // namespace Lumir
