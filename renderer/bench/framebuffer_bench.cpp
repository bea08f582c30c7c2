// Framebuffer tracking costs: checking two 320x240 16-bit framebuffers for
// CPU writes (the hashes every first display list pays; the goal is well
// under 0.1 ms), and the latency of one RAM upload that compares with the
// previous one on the GPU (record, submit, wait, read the count back).
#include <benchmark/benchmark.h>

#include <vector>

#include "lumir/lumir_framebuffer_manager.h"
#include "lumir/lumir_render_worker.h"
#include "lumir/lumir_shader_library.h"
#include "orvane/render_interface.h"

namespace {

void BM_CheckRAMTwoFramebuffers(benchmark::State &state) {
    std::vector<uint8_t> rdram(4u << 20, 0x5A);
    Lumir::FramebufferManager manager;
    manager.rdramSize = rdram.size();
    for (uint32_t address : {0x100000u, 0x200000u}) {
        Lumir::Framebuffer *fb = manager.get(address, 2, 320, 240);
        fb->RAMBytes = fb->imageRowBytes(320) * 240;
    }
    manager.hashTracking(rdram.data());
    std::vector<Lumir::Framebuffer *> changed;
    changed.reserve(2);
    for (auto _ : state) {
        manager.checkRAM(rdram.data(), changed, true);
        benchmark::DoNotOptimize(changed.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * 2 * 320 * 240 * 2);
}
BENCHMARK(BM_CheckRAMTwoFramebuffers)->Unit(benchmark::kMicrosecond);

void BM_CopyFromRAMRoundTrip(benchmark::State &state) {
    auto renderInterface = orvane::CreateVulkanInterface();
    auto device = renderInterface != nullptr ? renderInterface->createDevice() : nullptr;
    if (device == nullptr) {
        state.SkipWithError("no Vulkan device");
        return;
    }
    {
        Lumir::ShaderLibrary library(false, false);
        library.setupCommonShaders(renderInterface.get(), device.get());
        library.setupMultisamplingShaders(renderInterface.get(), device.get(), {});
        Lumir::RenderWorker worker(device.get(), "Bench", orvane::RenderCommandListType::DIRECT);
        std::vector<uint8_t> rdram(320 * 240 * 2, 0x11);
        Lumir::Framebuffer fb;
        fb.siz = 2;
        fb.width = 320;
        fb.height = 240;
        Lumir::FramebufferChangePool pool;
        uint8_t value = 0;
        for (auto _ : state) {
            // Two uploads a frame: the first sets the history, the second
            // (a few changed words) is the measured comparison.
            state.PauseTiming();
            fb.nativeTarget.resetBufferHistory();
            pool.reset();
            {
                Lumir::RenderWorkerExecution execution(&worker);
                Lumir::FramebufferChange &change = pool.use(&worker, Lumir::FramebufferChange::Color, 320, 240, false);
                fb.copyRAMToNativeAndChanges(&worker, change, {rdram.data(), rdram.size()}, 0, 240, 0, false, &library);
            }
            rdram[1000] = ++value;
            state.ResumeTiming();
            worker.commandList->begin();
            Lumir::FramebufferChange &change = pool.use(&worker, Lumir::FramebufferChange::Color, 320, 240, false);
            benchmark::DoNotOptimize(
                fb.copyRAMToNativeAndChanges(&worker, change, {rdram.data(), rdram.size()}, 0, 240, 0, false, &library));
            state.PauseTiming();
            worker.commandList->end(); // begun again by the comparison; nothing left to run
            state.ResumeTiming();
        }
    }
}
BENCHMARK(BM_CopyFromRAMRoundTrip)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
