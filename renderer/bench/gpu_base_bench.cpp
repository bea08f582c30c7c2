// GPU start-up and upload costs on the machine's Vulkan device (lavapipe in
// CI): building the shader library's fixed pipelines, and moving a 4 MiB
// frame of draw data through the buffer uploader (staging copy on the
// uploader's thread, then the recorded GPU copy), reported as bytes/s, and
// one batch of texture uploads copied and decoded on the GPU.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "lumir/lumir_buffer_uploader.h"
#include "lumir/lumir_render_worker.h"
#include "lumir/lumir_shader_library.h"
#include "lumir/lumir_texture_cache.h"
#include "orvane/render_interface.h"

namespace {

struct Gpu {
    std::unique_ptr<orvane::RenderInterface> renderInterface = orvane::CreateVulkanInterface();
    std::unique_ptr<orvane::RenderDevice> device =
        renderInterface != nullptr ? renderInterface->createDevice() : nullptr;
};

void BM_ShaderLibrarySetup(benchmark::State &state) {
    Gpu gpu;
    if (gpu.device == nullptr) {
        state.SkipWithError("no Vulkan device");
        return;
    }
    orvane::RenderMultisampling multisampling;
    for (auto _ : state) {
        Lumir::ShaderLibrary library(false, false);
        library.setupCommonShaders(gpu.renderInterface.get(), gpu.device.get());
        library.setupMultisamplingShaders(gpu.renderInterface.get(), gpu.device.get(), multisampling);
        benchmark::DoNotOptimize(library.debug.pipeline.get());
    }
}
BENCHMARK(BM_ShaderLibrarySetup)->Unit(benchmark::kMillisecond)->Iterations(3);

// A frame of draw data split like a workload's: 23 arrays, 4 MiB together.
void BM_UploaderFrame4MiB(benchmark::State &state) {
    Gpu gpu;
    if (gpu.device == nullptr) {
        state.SkipWithError("no Vulkan device");
        return;
    }
    constexpr size_t Arrays = 23, Total = 4u << 20, Each = Total / Arrays / 4 * 4;
    std::vector<std::vector<uint8_t>> sources(Arrays, std::vector<uint8_t>(Each, 0x5A));
    std::vector<Lumir::BufferPair> pairs(Arrays);
    std::vector<Lumir::BufferUploader::Upload> uploads;
    for (size_t i = 0; i < Arrays; i++) {
        uploads.push_back({sources[i].data(), 0, Each / 4, 4, orvane::RenderBufferFlag::STORAGE, {}, &pairs[i]});
    }
    Lumir::RenderWorker worker(gpu.device.get(), "Bench", orvane::RenderCommandListType::DIRECT);
    Lumir::BufferUploader uploader(gpu.device.get());
    for (auto _ : state) {
        uploader.submit(&worker, uploads);
        uploader.wait();
        Lumir::RenderWorkerExecution execution(&worker);
        uploader.commandListBeforeBarriers(&worker);
        uploader.commandListCopyResources(&worker);
        uploader.commandListAfterBarriers(&worker);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(Each * Arrays));
}
BENCHMARK(BM_UploaderFrame4MiB)->Unit(benchmark::kMillisecond)->UseRealTime();

// One texture upload batch as the end of a frame waits for it: 16 tiles of
// 32x32 queued, copied to the GPU and decoded, then entered into the map.
void BM_TextureUploadBatch16(benchmark::State &state) {
    Gpu gpu;
    if (gpu.device == nullptr) {
        state.SkipWithError("no Vulkan device");
        return;
    }
    Lumir::ShaderLibrary library(false, false);
    library.setupCommonShaders(gpu.renderInterface.get(), gpu.device.get());
    Lumir::RenderWorker direct(gpu.device.get(), "Texture Direct", orvane::RenderCommandListType::DIRECT);
    Lumir::RenderWorker copy(gpu.device.get(), "Texture Copy", orvane::RenderCommandListType::COPY);
    Lumir::TextureCache cache(&direct, &copy, &library);
    std::vector<uint8_t> tmem(4096, 0x5A);
    Lumir::LoadTile tile;
    tile.siz = 2;
    tile.line = 8;
    uint64_t hash = 1, frame = 0;
    std::vector<uint64_t> evicted;
    for (auto _ : state) {
        for (int i = 0; i < 16; i++) {
            cache.queueGPUUploadTMEM(hash++, frame, tmem.data(), 4096, 32, 32, 0, tile, true);
        }
        cache.waitForGPUUploads();
        state.PauseTiming();
        frame += 16;
        cache.evict(frame, evicted);
        cache.incrementLock();
        cache.decrementLock();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_TextureUploadBatch16)->Unit(benchmark::kMillisecond)->Iterations(20);

} // namespace
