// Every heap allocation of the benchmark process is counted, so benchmarks
// can report how many a steady-state frame makes.
#pragma once

#include <cstdint>

namespace lumir_bench {

uint64_t allocationCount();

// Heap allocations per call of `run`, averaged over `runs` calls of their
// own (a benchmark's timing loop allocates too).
template <typename Run> double allocationsPerRun(Run &&run, int runs) {
    const uint64_t before = allocationCount();
    for (int i = 0; i < runs; i++) run();
    return double(allocationCount() - before) / runs;
}

} // namespace lumir_bench
