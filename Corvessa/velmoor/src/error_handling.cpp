#include "velmoor/error_handling.hpp"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace velmoor::error_handling {

namespace {
std::atomic<void (*)(const char*)> g_message_box{nullptr};
std::atomic<void (*)()> g_pre_exit_hook{nullptr};
std::atomic_flag g_exiting = ATOMIC_FLAG_INIT;
} // namespace

void set_callbacks(const callbacks_t& callbacks) { g_message_box.store(callbacks.message_box); }

void message_box(const char* text) {
    std::fprintf(stderr, "%s\n", text);
    if (auto cb = g_message_box.load()) {
        cb(text);
    }
}

void set_pre_exit_hook(void (*hook)()) { g_pre_exit_hook.store(hook); }

void terminate_process(int status) {
    // Only the first fatal caller flushes saves; a second thread dying at the
    // same moment must not run the hook again, so it waits to be ended.
    if (!g_exiting.test_and_set()) {
        if (auto hook = g_pre_exit_hook.load()) {
            hook();
        }
        std::fflush(stdout);
        std::fflush(stderr);
        std::_Exit(status);
    }
    for (;;) {
        std::this_thread::sleep_for(std::chrono::seconds(1));
    }
}

void reset_exit_latch() { g_exiting.clear(); }

void quick_exit(const char* file, int line, const char* function, int status) {
    std::fprintf(stderr, "Exiting with exit status '%i'. Function %s, at file %s:%i\n", status, function, file, line);
    terminate_process(status);
}

} // namespace velmoor::error_handling
