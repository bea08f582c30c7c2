// What the benchmarks of the whole program share: a run that cannot measure
// what it is for says why and ends the process with status 1 (a skipped
// benchmark alone ends it with 0), and the process ends as the program's
// does, without static destructors (the program's threads may still hold
// objects).
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>

namespace qrv_bench {

inline bool g_failed = false;

// Marks the benchmark as failed with `why` (also on standard error, where the
// program's own log is).
inline void fail(benchmark::State& state, const char* why) {
    std::fprintf(stderr, "[bench] failed: %s\n", why);
    state.SkipWithError(why);
    g_failed = true;
}

[[noreturn]] inline void run_and_exit(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(g_failed ? 1 : 0);
}

} // namespace qrv_bench
