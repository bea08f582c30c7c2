// Fatal exits and user-facing error messages of the runtime.
#pragma once

namespace velmoor::error_handling {

// Supplied by the port: shows a simple message box to the user.
struct callbacks_t {
    void (*message_box)(const char* text) = nullptr;
};

void set_callbacks(const callbacks_t& callbacks);

// Prints `text` on standard error and passes it to the registered message box.
void message_box(const char* text);

// Runs before every fatal exit (quick_exit, do_break, switch_error, lookup
// misses) so that pending saves reach the disk. The saving thread installs it;
// it must not block for long. Pass nullptr to remove it.
void set_pre_exit_hook(void (*hook)());

// Prints "Exiting with exit status '%i'. Function %s, at file %s:%i\n" on
// standard error and ends the process with `status` at once: no static
// destructors, no exit handlers. Any thread may call it.
[[noreturn]] void quick_exit(const char* file, int line, const char* function, int status = 1);

// Runs the pre-exit hook (once, even if several threads die together), flushes
// the standard streams and ends the process with `status` without running
// destructors. Every fatal path ends here.
[[noreturn]] void terminate_process(int status);

// Test seam: a test whose pre-exit hook leaves the dying call (by a long jump
// back into the test) calls this afterwards, so that the next fatal exit runs
// the hook again instead of waiting to be ended.
void reset_exit_latch();

} // namespace velmoor::error_handling

#define VELMOOR_QUICK_EXIT(status) ::velmoor::error_handling::quick_exit(__FILE__, __LINE__, __func__, (status))
