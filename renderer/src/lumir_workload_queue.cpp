/*
 * Passes workloads from a producer to a render thread through a ring of slots, while a second
 * thread runs idle work. The producer publishes a slot by advancing writeCursor_; the render
 * thread follows with threadCursor and then moves barrierCursor_, which holds the producer back.
 * Every condition wait also ends once threadsRunning is false, so stop can wake and join both
 * threads.
 */
#include "lumir/lumir_workload_queue.h"

#include <cassert>

#include "lumir/lumir_common.h"

namespace Lumir {

WorkloadQueue::WorkloadQueue() {
    for (auto &w : workloads) w = std::make_unique<Workload>();
    reset();
}

WorkloadQueue::~WorkloadQueue() { stop(); }

void WorkloadQueue::reset() {
    for (auto &w : workloads) w->reset();
    std::lock_guard lock(cursorMutex);
    threadCursor = 0;
    writeCursor_ = 0;
    // The barrier marks the last released slot, here the one just behind slot 0. In a ring of 4
    // the producer can reach slot 2, then waits at 3 until slot 0 is released.
    barrierCursor_ = RingSize - 1;
    std::lock_guard idLock(idMutex);
    processedWorkloadId_ = 0;
}

void WorkloadQueue::start(Renderer *r) {
    assert(!threadsRunning.load() && r != nullptr);
    renderer = r;
    // Set before the threads start, as their loops would otherwise exit at once.
    threadsRunning = true;
    renderThread = std::thread([this] { renderThreadLoop(); });
    idleThread = std::thread([this] { idleThreadLoop(); });
}

void WorkloadQueue::stop() {
    // The exchange lets only the first call continue, so the destructor may follow an explicit
    // stop.
    if (!threadsRunning.exchange(false)) return;
    // Each notify happens under its mutex so that a thread about to wait
    // cannot miss that the queue stopped.
    {
        std::lock_guard lock(cursorMutex);
        cursorCondition.notify_all();
        barrierCondition.notify_all();
    }
    {
        std::lock_guard lock(idleMutex);
        idleCondition.notify_all();
    }
    {
        std::lock_guard lock(idMutex);
        idCondition.notify_all();
    }
    if (renderThread.joinable()) renderThread.join();
    if (idleThread.joinable()) idleThread.join();
}

Workload &WorkloadQueue::workload(uint32_t slot) { return *workloads[slot < Count ? slot : 0]; }

uint32_t WorkloadQueue::writeCursor() const {
    std::lock_guard lock(cursorMutex);
    return writeCursor_;
}

// Takes no lock, because repeatLastWorkload calls it with cursorMutex already held.
uint32_t WorkloadQueue::previousWriteCursor() const {
    return writeCursor_ == 0 ? RingSize - 1 : writeCursor_ - 1;
}

void WorkloadQueue::advanceToNextWorkload() {
    {
        std::unique_lock lock(cursorMutex);
        const uint32_t next = (writeCursor_ + 1) % RingSize;
        // The barrier slot may be rendered again by a repeat: wait until the
        // render thread releases it, asleep rather than polling the lock.
        if (barrierCursor_ == next && threadsRunning.load()) {
            // Runs with cursorMutex held, so the observer must not call queue methods that lock
            // it.
            if (producerStallObserver) producerStallObserver();
            barrierCondition.wait(lock, [&] { return barrierCursor_ != next || !threadsRunning.load(); });
        }
        writeCursor_ = next;
    }
    cursorCondition.notify_all();
}

void WorkloadQueue::repeatLastWorkload() {
    {
        std::lock_guard lock(cursorMutex);
        // Stepping back one slot makes the cursors differ again, which wakes the render thread.
        // The slot needs its repeat flag set, or the barrier would advance twice for it.
        threadCursor = previousWriteCursor();
    }
    cursorCondition.notify_all();
}

// Also returns when the queue stops, so a return does not prove that the id was reached.
void WorkloadQueue::waitForWorkloadId(uint64_t workloadId) {
    std::unique_lock lock(idMutex);
    idCondition.wait(lock, [&] { return processedWorkloadId_ >= workloadId || !threadsRunning.load(); });
}

void WorkloadQueue::waitForIdle() {
    // Waits only for the workload being rendered now; slots still queued are not covered.
    std::lock_guard lock(busyMutex);
}

void WorkloadQueue::setIdleActive(bool active) {
    {
        std::lock_guard lock(idleMutex);
        idleActive = active;
    }
    idleCondition.notify_all();
}

void WorkloadQueue::threadAdvanceWorkloadId(uint64_t workloadId) {
    {
        std::lock_guard lock(idMutex);
        processedWorkloadId_ = workloadId;
    }
    idCondition.notify_all();
}

void WorkloadQueue::threadAdvanceBarrier() {
    {
        std::lock_guard lock(cursorMutex);
        barrierCursor_ = (barrierCursor_ + 1) % RingSize;
    }
    barrierCondition.notify_all();
}

uint32_t WorkloadQueue::barrierCursor() const {
    std::lock_guard lock(cursorMutex);
    return barrierCursor_;
}

uint64_t WorkloadQueue::processedWorkloadId() const {
    std::lock_guard lock(idMutex);
    return processedWorkloadId_;
}

void WorkloadQueue::setProducerStallObserver(std::function<void()> observer) {
    std::lock_guard lock(cursorMutex);
    producerStallObserver = std::move(observer);
}

void WorkloadQueue::renderThreadLoop() {
    Thread::setCurrentThreadName("Lumir Workload");
    while (threadsRunning.load()) {
        uint32_t slot = 0;
        {
            std::unique_lock lock(cursorMutex);
            cursorCondition.wait(lock, [&] { return writeCursor_ != threadCursor || !threadsRunning.load(); });
            if (!threadsRunning.load()) break;
            slot = threadCursor;
            threadCursor = (threadCursor + 1) % RingSize;
        }
        // Taken after cursorMutex is released, so the producer can publish more slots during
        // rendering.
        std::lock_guard busy(busyMutex);
        if (!renderer->renderWorkload(*this, slot)) break;
        // A repeated slot is still the barrier: releasing it again would
        // hand the producer a slot the render thread has not finished.
        if (!workloads[slot]->repeat) threadAdvanceBarrier();
    }
}

void WorkloadQueue::idleThreadLoop() {
    Thread::setCurrentThreadName("Lumir Idle");
    while (threadsRunning.load()) {
        {
            std::unique_lock lock(idleMutex);
            idleCondition.wait(lock, [&] { return idleActive || !threadsRunning.load(); });
        }
        if (!threadsRunning.load()) break;
        // Skips the round if the worker is in use, rather than queueing up behind it. The sleep
        // below keeps the loop from spinning.
        if (workerMutex_.try_lock()) {
            renderer->idleDispatch();
            workerMutex_.unlock();
        }
        Thread::sleepMilliseconds(1);
    }
}

} // namespace Lumir
