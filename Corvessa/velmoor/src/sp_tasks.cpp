// Signal-processor tasks and the SP-task thread.
#include "velmoor/sp_tasks.hpp"

#include <cstdio>

#include "gfx_routes.hpp"
#include "velmoor/guest_memory.hpp"
#include "velmoor/host_thread.hpp"
#include "velmoor/message_queues.hpp"
#include "velmoor/os_entry_points.hpp"

namespace velmoor::sp {

// Audio tasks run here on a host thread of their own, while graphics tasks are routed to the
// graphics thread. The constructor publishes the object in routes::sp_tasks; osSpTaskStartGo finds
// it there and pushes the task address, and run() takes addresses in order, calls the microcode
// and posts the SP event. The route lock guards the published pointer, mutex_ the queue and the
// stop flag.
SpTaskThread::SpTaskThread(uint8_t* rdram, const zarnet::rsp::callbacks_t& callbacks)
    : rdram_(rdram), callbacks_(callbacks), thread_(start_host_thread([this] { run(); })) {
    std::unique_lock route(routes::mutex);
    routes::sp_tasks = this;
}

// Clearing the route first waits out a push in progress, which holds the lock shared, and prevents
// later ones. Only then is the worker told to stop.
SpTaskThread::~SpTaskThread() {
    {
        std::unique_lock route(routes::mutex);
        routes::sp_tasks = nullptr;
    }
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
        cv_.notify_all();
    }
    thread_.join();
}

void SpTaskThread::push(uint32_t task) {
    std::lock_guard lock(mutex_);
    tasks_.push_back(task);
    cv_.notify_all();
}

void SpTaskThread::run() {
    if (callbacks_.init != nullptr) {
        callbacks_.init();
    }
    bool reported = false;
    for (;;) {
        uint32_t task_addr;
        {
            std::unique_lock lock(mutex_);
            cv_.wait(lock, [&] { return stop_ || !tasks_.empty(); });
            // Empty after the wait means stop was requested. Tasks queued before the stop are
            // still run first.
            if (tasks_.empty()) {
                return;
            }
            task_addr = tasks_.front();
            tasks_.pop_front();
        }
        const auto* task = reinterpret_cast<const OSTask*>(rdram_ + zarnet_guest_offset(zarnet_sext32(task_addr)));
        zarnet::rsp::ucode_func_t* ucode =
            callbacks_.get_rsp_microcode != nullptr ? callbacks_.get_rsp_microcode(task) : nullptr;
        if (ucode == nullptr) {
            if (!reported) {
                std::fprintf(stderr, "[velmoor] no microcode for the audio task at 0x%08X; completing it unrun\n",
                             task_addr);
                reported = true;
            }
        } else if (!ucode(rdram_, task)) {
            std::fprintf(stderr, "[velmoor] the audio task at 0x%08X could not run\n", task_addr);
        }
        // Posted even when the task did not run, so a game thread waiting for its completion is
        // not left blocked.
        events::post_event(events::EVENT_SP);
    }
}

} // namespace velmoor::sp

using namespace velmoor;

extern "C" void osSpTaskLoad_zarnet(uint8_t*, zarnet_context*) {}

extern "C" void osSpTaskStartGo_zarnet(uint8_t* rdram, zarnet_context* ctx) {
    uint32_t task = static_cast<uint32_t>(ctx->r4);
    if (!guest_range_valid(task, sizeof(OSTask))) {
        std::fprintf(stderr, "[velmoor] osSpTaskStartGo: task record 0x%08X is outside guest memory; ignored\n", task);
        return;
    }
    uint32_t type = zarnet_mem::read_u32(rdram, zarnet_sext32(task));
    if (type == M_GFXTASK) {
        // When the task is not taken, both completion events are posted here in its place.
        if (!routes::to_graphics(renderer::GraphicsThread::GfxTask{task})) {
            events::post_event(events::EVENT_SP);
            events::post_event(events::EVENT_DP);
        }
        return;
    }
    if (type == M_AUDTASK) {
        // Held shared across the push, so the destructor cannot get past its first step meanwhile.
        std::shared_lock route(routes::mutex);
        if (routes::sp_tasks != nullptr) {
            routes::sp_tasks->push(task);
            return;
        }
    } else {
        std::fprintf(stderr, "[velmoor] osSpTaskStartGo: task 0x%08X has unknown type %u; completed unrun\n", task, type);
    }
    events::post_event(events::EVENT_SP);
}

extern "C" void osSpTaskYield_zarnet(uint8_t*, zarnet_context*) {}

extern "C" void osSpTaskYielded_zarnet(uint8_t*, zarnet_context* ctx) { ctx->r2 = 0; }
