// Display-list walker throughput: commands per second over a long run of
// no-ops and over a synthetic frame of nested calls, with the number of heap
// allocations made while walking (expected: none).
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include <xxhash.h>

#include "counting_allocator.h"
#include "lumir/lumir_interpreter.h"

using namespace Lumir;
using lumir_bench::allocationCount;

namespace {
const GBIInstance BenchF3DEX2{"F3DEX2 bench", GBIUCode::F3DEX2, {0, 0, 0, 0}, false};

struct Frame {
    std::vector<uint8_t> rdram = std::vector<uint8_t>(32u << 20);
    State state{rdram.data(), rdram.size()};
    Interpreter interpreter;
    uint64_t commands = 0;

    static GBIManager manager(std::vector<uint8_t> &ram) {
        for (uint32_t i = 0; i < 0x100; i++) ram[0x10000 + i] = uint8_t(i * 7), ram[0x11000 + i] = uint8_t(i * 13);
        return GBIManager({{0x100, XXH3_64bits(ram.data() + 0x10000, 0x100), {&BenchF3DEX2}}},
                          {{0x100, XXH3_64bits(ram.data() + 0x11000, 0x100), {&BenchF3DEX2}}});
    }
    Frame() : interpreter(manager(rdram)) {
        interpreter.setup(&state);
        interpreter.loadUCodeGBI(0x10000, 0x11000, true);
    }
    uint32_t put(uint32_t address, uint32_t w0, uint32_t w1 = 0) {
        std::memcpy(&rdram[address], &w0, 4);
        std::memcpy(&rdram[address + 4], &w1, 4);
        return address + 8;
    }
};

void walk(benchmark::State &bench, Frame &frame) {
    const uint64_t before = allocationCount();
    for (auto _ : bench) {
        frame.interpreter.processDisplayLists(0x100000);
    }
    bench.SetItemsProcessed(int64_t(bench.iterations() * frame.commands));
    bench.counters["allocs_per_list"] =
        double(allocationCount() - before) / double(bench.iterations() ? bench.iterations() : 1);
}
} // namespace

static void BM_WalkNoOps(benchmark::State &bench) {
    Frame frame;
    uint32_t at = 0x100000;
    const uint32_t count = 1u << 20;
    for (uint32_t i = 0; i < count; i++) at = frame.put(at, 0x00000000); // no-op
    frame.put(at, 0xDF000000);
    frame.commands = count + 1;
    walk(bench, frame);
}
BENCHMARK(BM_WalkNoOps)->Unit(benchmark::kMillisecond);

// 2,000 objects, each a called list of geometry and state commands.
static void BM_WalkSyntheticFrame(benchmark::State &bench) {
    Frame frame;
    uint32_t main = 0x100000;
    uint32_t sub = 0x200000;
    const uint32_t object[] = {0xE7000000, 0xDA380007, 0x01020040, 0x06000204, 0x06080A0C,
                               0x05000204, 0xE3001001, 0xFC121824, 0xD9FFFFFF, 0xD8380002};
    for (uint32_t o = 0; o < 2000; o++) {
        main = frame.put(main, 0xDE000000, sub);
        for (uint32_t k = 0; k < 24; k++) sub = frame.put(sub, object[k % 10], 0x06000000 + k * 16);
        sub = frame.put(sub, 0xDF000000);
        frame.commands += 1 + 24 + 1;
    }
    frame.put(main, 0xDF000000);
    frame.commands += 1;
    walk(bench, frame);
}
BENCHMARK(BM_WalkSyntheticFrame)->Unit(benchmark::kMicrosecond);
