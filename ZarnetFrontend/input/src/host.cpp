#include "zarnetinput/host.hpp"

#include <atomic>
#include <chrono>

namespace zarnetinput {

namespace {

const auto process_start = std::chrono::steady_clock::now();

InputHost stand_in;
std::atomic<InputHost*> current_host{&stand_in};

} // namespace

int64_t InputHost::time_since_start() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - process_start)
        .count();
}

void set_input_host(InputHost* host) { current_host.store(host ? host : &stand_in, std::memory_order_release); }

InputHost& input_host() { return *current_host.load(std::memory_order_acquire); }

} // namespace zarnetinput
