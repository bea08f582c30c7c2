// Signal-processor tasks: osSpTaskStartGo_zarnet hands graphics tasks to the
// graphics thread and audio tasks to the SP-task thread, which runs the
// port's audio microcode on them and then posts the SP completion event.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>

#include "velmoor/renderer.hpp"

namespace zarnet::rsp {

// Runs one audio task against guest memory; false when it could not run.
using ucode_func_t = bool(uint8_t* rdram, const velmoor::OSTask* task);

// Supplied by the port: the microcode choice.
struct callbacks_t {
    void (*init)() = nullptr;
    // The microcode for `task`, or null when there is none for it.
    ucode_func_t* (*get_rsp_microcode)(const velmoor::OSTask* task) = nullptr;
};

} // namespace zarnet::rsp

namespace velmoor::sp {

// The SP-task thread. The constructor starts it (and runs the callbacks'
// init there); the destructor finishes the queued tasks and joins it.
class SpTaskThread {
public:
    SpTaskThread(uint8_t* rdram, const zarnet::rsp::callbacks_t& callbacks);
    ~SpTaskThread();
    SpTaskThread(const SpTaskThread&) = delete;
    SpTaskThread& operator=(const SpTaskThread&) = delete;

    void push(uint32_t task);

private:
    void run();

    uint8_t* rdram_;
    zarnet::rsp::callbacks_t callbacks_;
    std::mutex mutex_;
    std::condition_variable cv_;
    std::deque<uint32_t> tasks_;
    bool stop_ = false;
    std::thread thread_; // last
};

} // namespace velmoor::sp
