// Raster pipelines on the machine's Vulkan device (lavapipe in CI): how long
// the ubershader's eight pipelines take to be ready, how many specialised
// pipelines two compilation threads build per second, and whether recording
// a frame's draws ever waits while compilations run (each draw looks up its
// pipeline and takes the ubershader when none exists yet; the longest
// lookup is reported).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "lumir/lumir_raster_shader_cache.h"
#include "lumir/lumir_shader_library.h"
#include "orvane/render_interface.h"

namespace {

// Members are initialised in declaration order: the device initialiser reads renderInterface, so
// the interface must stay above it. Destruction runs backwards, library first and interface last.
// Without an interface the device is null too, so callers need only test device before touching
// library.
struct Gpu {
    std::unique_ptr<orvane::RenderInterface> renderInterface = orvane::CreateVulkanInterface();
    std::unique_ptr<orvane::RenderDevice> device =
        renderInterface != nullptr ? renderInterface->createDevice() : nullptr;
    std::unique_ptr<Lumir::ShaderLibrary> library;
    Gpu() {
        if (device == nullptr) return;
        library = std::make_unique<Lumir::ShaderLibrary>(false, false);
        library->setupCommonShaders(renderInterface.get(), device.get());
    }
};

// A description no earlier one shares: the combiner words count up.
Lumir::ShaderDescription description(uint32_t n) {
    Lumir::ShaderDescription d;
    // The second word alone keeps descriptions distinct, since XOR with n never maps two values to
    // the same result. The shift drops all but the low 12 bits of n from the first word. For n = 1
    // the words are 0xFC021824 and 0xFF33FFFE.
    d.colorCombiner = {0xFC121824u ^ (n << 20), 0xFF33FFFFu ^ n};
    // The two low bits of n cycle through four mode combinations, so n = 3 sets all of these bits
    // and n = 4 none.
    d.otherMode = {(n & 1) ? (1u << 30) | (1u << 14) : 0u, (n & 2) ? 1u << 20 : 0u};
    d.flags = 1u << 3;
    return d;
}

void BM_UbershaderReady(benchmark::State &state) {
    Gpu gpu;
    if (gpu.device == nullptr) {
        state.SkipWithError("no Vulkan device");
        return;
    }
    // hardware_concurrency may return 0 when the count is unknown, hence the floor of one.
    const uint32_t threads =
        Lumir::RasterShaderCache::uberThreadCount(std::max(1u, std::thread::hardware_concurrency()));
    for (auto _ : state) {
        // Built inside the loop so that every iteration creates the pipelines again; destroying
        // the object is timed as well.
        Lumir::RasterShaderUber uber(gpu.device.get(), orvane::RenderShaderFormat::SPIRV, {}, gpu.library.get(),
                                     threads);
        uber.waitForPipelineCreation();
        benchmark::DoNotOptimize(uber.getPipeline(true, true, true));
    }
    state.counters["threads"] = threads;
}
// The work happens on other threads, so wall time is measured instead of this thread's CPU time.
BENCHMARK(BM_UbershaderReady)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

void BM_SpecialisedCompilesTwoThreads(benchmark::State &state) {
    Gpu gpu;
    if (gpu.device == nullptr) {
        state.SkipWithError("no Vulkan device");
        return;
    }
    Lumir::RasterShaderCache cache(2, 1);
    cache.setup(gpu.device.get(), orvane::RenderShaderFormat::SPIRV, gpu.library.get(), {});
    // Ubershader creation must be over before timing starts, or it would compete with the
    // specialised compilations for the processor.
    cache.getGPUShaderUber()->waitForPipelineCreation();
    constexpr uint32_t Batch = 16;
    // Both counters run on across iterations, because shaderCount is compared with the total
    // submitted so far: 16, then 32, then 48.
    uint32_t next = 0, compiled = 0;
    for (auto _ : state) {
        for (uint32_t i = 0; i < Batch; i++) cache.submit(description(next++));
        compiled += Batch;
        while (cache.shaderCount() < compiled) std::this_thread::yield();
    }
    state.SetItemsProcessed(int64_t(compiled));
}
BENCHMARK(BM_SpecialisedCompilesTwoThreads)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_RecordingWhileCompiling(benchmark::State &state) {
    Gpu gpu;
    if (gpu.device == nullptr) {
        state.SkipWithError("no Vulkan device");
        return;
    }
    Lumir::RasterShaderCache cache(2, 1);
    cache.setup(gpu.device.get(), orvane::RenderShaderFormat::SPIRV, gpu.library.get(), {});
    Lumir::RasterShaderUber *uber = cache.getGPUShaderUber();
    // The draw loop takes fallback pipelines without waiting, so they have to exist by now.
    uber->waitForPipelineCreation();
    constexpr uint32_t Draws = 200;
    uint32_t base = 1u << 16;
    double longest = 0;
    int64_t fallbacks = 0, draws = 0;
    for (auto _ : state) {
        // The whole batch is queued first, so the lookups below run while the compilation threads
        // are busy.
        for (uint32_t i = 0; i < Draws; i++) cache.submit(description(base + i));
        for (uint32_t i = 0; i < Draws; i++) {
            const auto start = std::chrono::steady_clock::now();
            const Lumir::RasterShader *shader = cache.getGPUShader(description(base + i));
            const orvane::RenderPipeline *pipeline =
                shader != nullptr ? shader->pipeline.get() : uber->getPipeline(false, false, false);
            benchmark::DoNotOptimize(pipeline);
            longest = std::max(longest, std::chrono::duration<double, std::micro>(
                                            std::chrono::steady_clock::now() - start)
                                            .count());
            fallbacks += shader == nullptr;
            draws++;
        }
        // Left-over compilations finish off the clock, and base moves on by 200 so the next
        // iteration's lookups don't find pipelines from this one.
        state.PauseTiming();
        cache.waitForAll();
        base += Draws;
        state.ResumeTiming();
    }
    state.counters["longestLookupUs"] = longest;
    // A share between 0 and 1: 150 fallbacks in 600 draws give 0.25.
    state.counters["ubershaderDraws"] = double(fallbacks) / double(std::max<int64_t>(draws, 1));
}
BENCHMARK(BM_RecordingWhileCompiling)->Unit(benchmark::kMicrosecond)->Iterations(3)->UseRealTime();

} // namespace
