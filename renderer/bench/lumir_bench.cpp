// Renderer benchmarks: deadline accuracy of the precise sleep and the cost of
// converting console matrices.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <vector>

#include "lumir/lumir_common.h"

using namespace Lumir;

// Lateness of preciseSleepUntil over 200 deadlines 1-16 ms ahead. Reported as
// counters: median and p99 lateness in microseconds.
static void BM_PreciseSleepLateness(benchmark::State &state) {
    // The fixed seed gives the same sequence of delays in every run.
    std::mt19937 rng(42);
    std::uniform_int_distribution<int> ahead(1000, 16000);
    std::vector<double> lateness;
    for (auto _ : state) {
        lateness.clear();
        for (int i = 0; i < 200; i++) {
            const auto deadline = Timer::current() + std::chrono::microseconds(ahead(rng));
            Timer::preciseSleepUntil(deadline);
            const auto woke = Timer::current();
            // Positive when the sleep overran, negative if it returned before the deadline.
            lateness.push_back(std::chrono::duration<double, std::micro>(woke - deadline).count());
        }
    }
    std::sort(lateness.begin(), lateness.end());
    // Indices into the 200 sorted samples: 100 for the median and 200 x 99 / 100 = 198 for p99,
    // next to the maximum at 199.
    state.counters["median_us"] = lateness[lateness.size() / 2];
    state.counters["p99_us"] = lateness[lateness.size() * 99 / 100];
    state.counters["max_us"] = lateness.back();
}
// One iteration already holds 200 sleeps, about 1.7 s in all at an average of 8.5 ms. More would
// add nothing to the counters, since each iteration clears the samples.
BENCHMARK(BM_PreciseSleepLateness)->Iterations(1)->Unit(benchmark::kMillisecond);

static void BM_FixedMatrixToMatrix4x4(benchmark::State &state) {
    std::mt19937 rng(7);
    std::vector<FixedMatrix> matrices(256);
    for (FixedMatrix &m : matrices) {
        for (int i = 0; i < 16; i++) {
            m.integer[i] = int16_t(rng());
            m.fraction[i] = uint16_t(rng());
        }
    }
    size_t i = 0;
    for (auto _ : state) {
        // The mask wraps the index over the 256 matrices, so it needs a power-of-two count: after
        // 255 comes 0 again.
        float4x4 out = matrices[i++ & 255].toMatrix4x4();
        benchmark::DoNotOptimize(out);
    }
}
BENCHMARK(BM_FixedMatrixToMatrix4x4);
