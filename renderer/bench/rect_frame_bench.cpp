// A steady-state frame of 2,000 rectangles through a raw rasteriser list:
// texture rectangles, each with its own primitive colour, and fill
// rectangles, each with its own fill colour, so every one is a draw call
// that loads draw state and tiles. Reports calls per second and the heap
// allocations per frame after warm-up (expected: none). A second benchmark
// times only the end of a 500-call frame (no GPU attached, so no waits).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <vector>

#include "counting_allocator.h"
#include "lumir/lumir_interpreter.h"

using namespace Lumir;

namespace {
struct RectangleFrame {
    static constexpr uint32_t ListAddress = 0x100000;
    uint32_t rectangles;

    std::vector<uint8_t> rdram = std::vector<uint8_t>(8u << 20);
    State state{rdram.data(), rdram.size()};
    Interpreter interpreter;
    uint32_t end = ListAddress;
    uint64_t frame = 0;

    void put(uint32_t w0, uint32_t w1) {
        std::memcpy(&rdram[end], &w0, 4);
        std::memcpy(&rdram[end + 4], &w1, 4);
        end += 8;
    }

    // `endWithFullSync` false leaves the frame open for the caller to close.
    explicit RectangleFrame(uint32_t rectangles = 2000, bool endWithFullSync = true) : rectangles(rectangles) {
        interpreter.setup(&state);
        state.rdp->setGBI(interpreter.manager().getGBIForRDP());
        put(0xFF100000 | 319, 0x200000);           // 16-bit colour image, 320 wide
        put(0xED000000, 1280 << 12 | 960);         // scissor
        put(0xFC000000, 0);                        // combiner reading texel 0 below
        put(0xF5100000 | 8 << 9, 0);               // tile 0: 16-bit, 8 words a row
        put(0xF2000000, 124 << 12 | 124);          // 32 x 32 texels
        for (uint32_t i = 0; i < rectangles / 2; i++) {
            const uint32_t x = (i * 8) % 1200, y = (i * 4) % 900;
            put(0xEF000000, 0);                    // one cycle
            put(0xFC000000, 1u << 5);
            put(0xFA000000, 0xFF000000 | i);       // primitive colour
            put(0xE4000000 | (x + 64) << 12 | (y + 64), x << 12 | y);
            put(0, 1u << 26 | 1u << 10);           // s, t 0; dsdx, dtdy 1.0
            put(0xEF300000, 0);                    // fill
            put(0xF7000000, i * 0x00010001u);      // fill colour
            put(0xF6000000 | (x + 32) << 12 | (y + 32), x << 12 | y);
        }
        if (endWithFullSync) put(0xE9000000, 0);
    }

    void run() {
        state.currentWorkload().begin(++frame);
        interpreter.processRDPLists(ListAddress, end);
    }
};
} // namespace

static void BM_RectangleFrame(benchmark::State &bench) {
    RectangleFrame frame;
    for (int warmUp = 0; warmUp < 3; warmUp++) frame.run();
    if (frame.state.currentWorkload().drawCallCount != frame.rectangles) {
        bench.SkipWithError("the frame did not make one call per rectangle");
        return;
    }
    const double allocsPerFrame = lumir_bench::allocationsPerRun([&] { frame.run(); }, 10);
    for (auto _ : bench) {
        frame.run();
    }
    bench.SetItemsProcessed(int64_t(bench.iterations() * frame.rectangles));
    bench.counters["calls_per_s"] =
        benchmark::Counter(double(bench.iterations()) * frame.rectangles, benchmark::Counter::kIsRate);
    bench.counters["allocs_per_frame"] = allocsPerFrame;
}
BENCHMARK(BM_RectangleFrame)->Unit(benchmark::kMicrosecond);

// The end of a 500-call frame alone: parameters, render flags, tile checks,
// TMEM hashes of every tile, materials and the hand-over. Goal: about 1 ms.
static void BM_FullSync500Calls(benchmark::State &bench) {
    RectangleFrame frame(500, false);
    for (int warmUp = 0; warmUp < 3; warmUp++) {
        frame.run();
        frame.state.fullSync();
    }
    for (auto _ : bench) {
        frame.run();
        const auto start = std::chrono::steady_clock::now();
        frame.state.fullSync();
        const auto end = std::chrono::steady_clock::now();
        bench.SetIterationTime(std::chrono::duration<double>(end - start).count());
    }
    if (frame.state.currentWorkload().drawData.renderParams.size() != frame.rectangles) {
        bench.SkipWithError("the frame did not get one parameter record per call");
    }
}
BENCHMARK(BM_FullSync500Calls)->UseManualTime()->Unit(benchmark::kMicrosecond);
