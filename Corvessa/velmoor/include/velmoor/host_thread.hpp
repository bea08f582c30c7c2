// Host threads the runtime starts. Each carries its own alternate signal
// stack, so a fatal-signal handler installed with SA_ONSTACK (the port's
// crash handler) still runs when that thread overflows its own stack: an
// alternate stack belongs to one thread, and a thread without one dies
// silently on a stack overflow.
#pragma once

#include <thread>
#include <utility>

namespace velmoor {

// Gives the calling thread an alternate signal stack for the rest of its life
// (released when the thread ends). A second call on the same thread does
// nothing. Any thread, the main thread included.
void install_signal_stack();

// True when the calling thread runs with an alternate signal stack installed
// by install_signal_stack.
bool has_signal_stack();

// A std::thread that installs its signal stack, then runs `body`. Every
// thread the runtime creates starts through this.
template <class Body>
std::thread start_host_thread(Body&& body) {
    return std::thread([body = std::forward<Body>(body)]() mutable {
        install_signal_stack();
        body();
    });
}

} // namespace velmoor
