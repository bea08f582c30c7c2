// Cost of one VI tick of the screen update: copying and hashing the shown
// framebuffer (320x240 16-bit, 150 KiB, and 32-bit, 300 KiB) and handing
// over a present when the CPU changed it.
#include <benchmark/benchmark.h>

#include <vector>

#include "lumir/lumir_state.h"

using namespace Lumir;

namespace {

struct NullPresentQueue : PresentQueueAccess {
    Present slot;
    std::mutex mutex;
    FramebufferChangePool pool;
    Present &writeSlot() override { return slot; }
    Present &previousWriteSlot() override { return slot; }
    void advanceToNextPresent() override {}
    void repeatLastPresent() override {}
    void waitForPresentId(uint64_t) override {}
    void waitForIdle() override {}
    std::mutex &framebufferMutex() override { return mutex; }
    FramebufferChangePool &changePool() override { return pool; }
    bool rdramView() const override { return false; }
    bool skipFramebufferLookup() const override { return false; }
};

} // namespace

// Argument: 2 for 16-bit, 3 for 32-bit pixels. Every tick changes one byte,
// so every tick copies, hashes and presents.
static void BM_ScreenUpdateTick(benchmark::State &bench) {
    const uint32_t siz = uint32_t(bench.range(0));
    std::vector<uint8_t> memory(8u << 20, 0);
    State state(memory.data(), memory.size());
    NullPresentQueue queue;
    State::External external;
    external.presentAccess = &queue;
    state.setup(external);
    VI vi;
    vi.status = 0x3200 | siz;
    vi.width = 320;
    vi.origin = 0x100000 + 320 * (siz == 3 ? 4 : 2);
    vi.hStart = (108u << 16) | 748u;
    vi.vStart = (37u << 16) | 511u;
    vi.xScale = 0x200;
    vi.yScale = 0x400;
    uint8_t value = 0;
    for (auto _ : bench) {
        memory[0x100000 + 1000] = ++value;
        state.updateScreen(vi, false);
    }
    bench.SetBytesProcessed(int64_t(bench.iterations()) * 320 * 240 * (siz == 3 ? 4 : 2));
}
BENCHMARK(BM_ScreenUpdateTick)->Arg(2)->Arg(3)->Unit(benchmark::kMicrosecond);
