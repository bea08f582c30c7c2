// The workload ring between the frame state and the render thread.
//
// Eight ring slots carry closed workloads from the graphics thread to the
// render thread "Lumir Workload"; sixteen more slots hold kept copies that
// later game frames are matched against (only the render thread writes
// them). Three cursors describe the ring: the producer fills `writeCursor`,
// the render thread takes `threadCursor` next, and `barrierCursor` is the
// slot it finished last. That slot stays untouched because a repeat renders
// it again, so the producer runs at most seven slots ahead.
//
// A second thread, "Lumir Idle", dispatches a tiny compute job while the
// user asks the GPU to stay awake. What a workload's rendering and the idle
// dispatch do on the GPU is the `Renderer`'s business, so the thread rules
// are exercised with fakes.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "lumir/lumir_game_frame.h"
#include "lumir/lumir_present.h"
#include "lumir/lumir_workload.h"

namespace Lumir {

class WorkloadQueue final : public WorkloadSlots, public WorkloadQueueAccess {
public:
    static constexpr uint32_t RingSize = 8;
    static constexpr uint32_t KeptCopyCount = Count - RingSize;

    // The work of the two threads.
    struct Renderer {
        virtual ~Renderer() = default;
        // Renders the workload of `slot` (its displayed frames), calling
        // `threadAdvanceWorkloadId` once the first one is drawn. False when
        // the queue stopped meanwhile and the thread should leave.
        virtual bool renderWorkload(WorkloadQueue &queue, uint32_t slot) = 0;
        // One idle dispatch, run while the worker mutex is held.
        virtual void idleDispatch() = 0;
    };

    WorkloadQueue();
    ~WorkloadQueue() override;
    WorkloadQueue(const WorkloadQueue &) = delete;
    WorkloadQueue &operator=(const WorkloadQueue &) = delete;

    // Empties every workload and puts the cursors back to their start
    // (write 0, thread 0, barrier 7). Only while no thread runs.
    void reset();
    // Starts "Lumir Workload" and "Lumir Idle" on `renderer`.
    void start(Renderer *renderer);
    // Stops and joins both threads; waiters of `waitForWorkloadId` and a
    // producer waiting for a free slot return. Also run by the destructor.
    void stop();
    bool running() const { return threadsRunning.load(); }

    Workload &workload(uint32_t slot) override;
    using WorkloadSlots::workload;

    // The frame state's side.
    Workload &writeSlot() override { return workload(writeCursor()); }
    uint32_t writeCursor() const override;
    void advanceToNextWorkload() override;
    Workload &previousWriteSlot() override { return workload(previousWriteCursor()); }
    void repeatLastWorkload() override;
    void waitForWorkloadId(uint64_t workloadId) override;
    void waitForIdle() override;
    // The slot handed over last (7 before the first hand-over). Read
    // without the lock: only the producer's thread changes `writeCursor`.
    uint32_t previousWriteCursor() const;

    // The user's request to keep the GPU awake.
    void setIdleActive(bool active);
    // Held while a displayed frame uses the worker; the idle thread only
    // tries it.
    std::mutex &workerMutex() { return workerMutex_; }

    // Render-thread side, for the renderer.
    void threadAdvanceWorkloadId(uint64_t workloadId);

    // Observations.
    uint32_t barrierCursor() const;
    uint64_t processedWorkloadId() const;
    // Called (with the cursor lock held) each time the producer finds the
    // ring full and starts to wait.
    void setProducerStallObserver(std::function<void()> observer);

private:
    void renderThreadLoop();
    void idleThreadLoop();
    void threadAdvanceBarrier();

    std::unique_ptr<Workload> workloads[Count];
    Renderer *renderer = nullptr;

    mutable std::mutex cursorMutex;
    std::condition_variable cursorCondition;  // wakes the render thread
    std::condition_variable barrierCondition; // wakes a producer waiting for a free slot
    uint32_t threadCursor = 0;
    uint32_t writeCursor_ = 0;
    uint32_t barrierCursor_ = RingSize - 1;
    std::function<void()> producerStallObserver;

    mutable std::mutex idMutex;
    std::condition_variable idCondition;
    uint64_t processedWorkloadId_ = 0;

    std::mutex idleMutex;
    std::condition_variable idleCondition;
    bool idleActive = false;

    std::mutex workerMutex_;
    std::mutex busyMutex;
    std::atomic<bool> threadsRunning{false};
    std::thread renderThread;
    std::thread idleThread;
};

} // namespace Lumir
