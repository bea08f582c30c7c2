// Every heap allocation of the benchmark process is counted, so benchmarks
// can report how many a steady-state frame makes.
#pragma once

#include <cstdint>

namespace lumir_bench {

uint64_t allocationCount();

} // namespace lumir_bench
