// The VI clock: 600 ticks at the normal speed must take 10 s within 1 %.
// Reported as the measured time of one run and the tick rate.
#include <benchmark/benchmark.h>

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "velmoor/vi.hpp"

namespace {

constexpr uint64_t kTicks = 600;
std::mutex g_mutex;
std::condition_variable g_done;

void on_screen_update(const velmoor::ViRegisters&) {
    if (velmoor::vi::tick_count() >= kTicks) {
        // Taking the mutex keeps the notification from falling between the waiter's test of the
        // count and its sleep.
        std::lock_guard lock(g_mutex);
        g_done.notify_all();
    }
}

void BM_ViSixHundredTicks(benchmark::State& state) {
    for (auto _ : state) {
        velmoor::vi::reset();
        velmoor::vi::set_screen_update_handler(on_screen_update);
        auto start = std::chrono::steady_clock::now();
        std::chrono::steady_clock::time_point end;
        {
            velmoor::vi::ViThread thread;
            // Declared after thread, so it unlocks first and a handler waiting for g_mutex can
            // finish while the thread is destroyed.
            std::unique_lock lock(g_mutex);
            g_done.wait(lock, [] { return velmoor::vi::tick_count() >= kTicks; });
            // Read before the block ends, so destroying the thread is not timed.
            end = std::chrono::steady_clock::now();
        }
        double seconds = std::chrono::duration<double>(end - start).count();
        state.SetIterationTime(seconds);
        state.counters["ticks_per_s"] = static_cast<double>(kTicks) / seconds;
        // A run of 10.05 s gives 0.5 here and about 59.7 ticks per second.
        state.counters["error_pct"] = (seconds - 10.0) / 10.0 * 100.0;
    }
    velmoor::vi::set_screen_update_handler(nullptr);
}
BENCHMARK(BM_ViSixHundredTicks)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
