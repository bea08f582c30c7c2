// A texture pack of 2,000 streamed PNG replacements (64x64) loaded on the
// software driver while the render thread draws frames through the workload
// ring on the same device. The stream threads ("Lumir Stream", as many as
// the application starts on this machine) read, decode and upload the files
// on their own copy workers, and the texture cache's upload thread enters
// them batch by batch.
//
// Reports the stream threads' average load time per file (the measure the
// inspector shows), the time until all 2,000 were in the texture map, and the
// displayed frames drawn meanwhile: median, maximum and maximum over median,
// next to the same frames drawn just before without streaming (the machine's
// own spread). Goal: frames never wait on stream work, the longest at most
// twice the median.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <stb/stb_image_write.h>
#include <unistd.h>

#include "lumir/lumir_application.h"
#include "lumir/lumir_frame_drawer.h"
#include "lumir/lumir_render_worker.h"
#include "lumir/lumir_shader_library.h"
#include "lumir/lumir_texture_cache.h"
#include "lumir_guest_image.h"
#include "lumir_headless.h"
#include "lumir_test_renderer.h"

namespace {

using Lumir::testing::HeadlessFrame;
using Lumir::testing::HeadlessRenderer;
using Lumir::testing::HeadlessRequest;
using lumir_test::rdp::operator+;
namespace rdp = lumir_test::rdp;

constexpr uint32_t Files = 2000, Side = 64, Width = 320, Height = 240, Rectangles = 200;
constexpr uint32_t Image = 0x100000, TextureAddress = 0x40000, List = 0x200000;

// The pack's folder, written once per process and removed at exit.
struct PackFolder {
    std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("lumir-streaming-bench-" + std::to_string(::getpid()));
    PackFolder() {
        std::filesystem::create_directories(path);
        std::vector<uint8_t> pixels(Side * Side * 4);
        for (uint32_t f = 0; f < Files; f++) {
            for (size_t i = 0; i < pixels.size(); i++) pixels[i] = uint8_t(i * 7 + f * 13);
            const std::string file = (path / (std::to_string(f) + ".png")).string();
            stbi_write_png(file.c_str(), Side, Side, 4, pixels.data(), Side * 4);
        }
    }
    ~PackFolder() { std::filesystem::remove_all(path); }
};

// Clear, then textured rectangles from one 16x16 texture.
HeadlessRequest frameRequest(lumir_test::GuestImage &guest) {
    for (uint32_t i = 0; i < 16 * 16; i++) guest.write16(TextureAddress + 2 * i, uint16_t(i * 97 | 1));
    rdp::Words list = rdp::colorImage(0, 2, Width, Image) + rdp::scissor(0, 0, 0, Width << 2, Height << 2) +
                      rdp::otherMode(3u << 20, 0) + rdp::fillColor(0x00010001) +
                      rdp::fillRect(0, 0, (Width - 1) << 2, (Height - 1) << 2) + rdp::otherMode(0, 0) +
                      rdp::combine(1 << 5 | 31, 15u << 24 | 7u << 21 | 7u << 18 | 4u << 6 | 7u << 3 | 1) +
                      rdp::textureImage(0, 2, 16, TextureAddress) + rdp::tile(7, 0, 2, 4, 0) +
                      rdp::loadTile(7, 0, 0, 15 << 2, 15 << 2) + rdp::tile(0, 0, 2, 4, 0) +
                      rdp::tileSize(0, 0, 0, 15 << 2, 15 << 2);
    for (uint32_t k = 0; k < Rectangles; k++) {
        const uint32_t x = (k * 41) % (Width - 16), y = (k * 29) % (Height - 16);
        list = list + rdp::texRectList(false, 0, x << 2, y << 2, (x + 16) << 2, (y + 16) << 2, 0, 0, 1 << 10, 1 << 10);
    }
    list = list + rdp::Words{0xDF000000u, 0};
    for (size_t i = 0; i < list.size(); i++) guest.write32(List + uint32_t(4 * i), list[i]);

    HeadlessRequest request;
    request.rdram.resize(guest.size());
    for (size_t a = 0; a < guest.size(); a++) request.rdram[a] = guest.data()[a ^ 3];
    request.list = HeadlessRequest::List::DisplayList;
    request.start = List;
    request.followingLists.assign(59, List);
    request.framebufferAddress = Image;
    request.width = Width;
    request.height = Height;
    request.throughRing = true;
    request.specialisedPipelines = true;
    return request;
}

void BM_Stream2000PNGsWhileDrawing(benchmark::State &state) {
    std::string error;
    std::unique_ptr<HeadlessRenderer> headless = HeadlessRenderer::create(error);
    if (headless == nullptr) {
        state.SkipWithError(("no Vulkan device: " + error).c_str());
        return;
    }
    static PackFolder pack;
    lumir_test::GuestImage guest(4 << 20);
    const HeadlessRequest request = frameRequest(guest);
    HeadlessFrame frame;
    // Pipelines compiled and targets made before anything is measured.
    if (!headless->render(request, frame, error)) {
        state.SkipWithError(error.c_str());
        return;
    }

    // The displayed frames of one render, the ring's set-up frames left out.
    const auto appendFrames = [&](std::vector<double> &frames) {
        const std::vector<double> &values = headless->ringDrawer()->frameTimes().values();
        for (size_t f = 2; f < std::min<size_t>(values.size(), 60); f++) frames.push_back(values[f]);
    };
    std::vector<double> baseline;
    for (int r = 0; r < 4; r++) {
        if (!headless->render(request, frame, error)) {
            state.SkipWithError(error.c_str());
            return;
        }
        appendFrames(baseline);
    }

    const uint32_t streamThreads =
        Lumir::Application::computeSizes(std::max(std::thread::hardware_concurrency(), 1u), 0).textureThreads;
    std::vector<double> frames;
    double loadMilliseconds = 0;
    uint64_t averageLoad = 0;
    size_t loaded = 0;
    for (auto _ : state) {
        // The interface only answers which program format the device takes.
        const std::unique_ptr<orvane::RenderInterface> vulkan = orvane::CreateVulkanInterface();
        Lumir::ShaderLibrary library(false, false);
        library.setupCommonShaders(vulkan.get(), headless->device());
        Lumir::RenderWorker direct(headless->device(), "Stream Bench Direct", orvane::RenderCommandListType::DIRECT);
        Lumir::RenderWorker copy(headless->device(), "Stream Bench Copy", orvane::RenderCommandListType::COPY);
        Lumir::TextureCache cache(&direct, &copy, &library, streamThreads);
        cache.setReplacementPoolMaxSize(uint64_t(1) << 30);
        {
            std::lock_guard lock(cache.textureMapMutex);
            Lumir::ReplacementMap &map = cache.textureMap.replacementMap;
            map.fileSystems.push_back(std::make_unique<Lumir::FileSystemDirectory>(pack.path));
            map.resolvedPathMaps.emplace_back();
            map.resolvedHashVersions.push_back(5);
            map.hashVersionsInUse.push_back(5);
            map.streamedPathSets.emplace_back();
            map.streamWaitingMaps.emplace_back();
            for (uint64_t f = 0; f < Files; f++) {
                map.resolvedPathMaps[0][f + 1] = Lumir::ReplacementResolvedPath{
                    0, f + 1, std::to_string(f) + ".png", Lumir::ReplacementOperation::Stream};
            }
        }

        std::atomic<bool> done{false};
        Lumir::ElapsedTimer timer;
        std::thread waiter([&] {
            cache.waitForReplacementsIdle();
            loadMilliseconds = timer.elapsedMilliseconds();
            done = true;
        });
        for (uint64_t f = 0; f < Files; f++) {
            cache.queueGPUUploadTMEM(f + 1, 1, nullptr, 0, 16, 16, 0, Lumir::LoadTile{}, false);
        }
        while (!done) {
            if (!headless->render(request, frame, error)) {
                waiter.join();
                state.SkipWithError(error.c_str());
                return;
            }
            appendFrames(frames);
        }
        waiter.join();
        state.SetIterationTime(loadMilliseconds / 1000.0);
        averageLoad = cache.getAverageStreamLoadTime();
        std::lock_guard lock(cache.textureMapMutex);
        loaded = cache.textureMap.replacementMap.loadedTextureMap.size();
    }
    if (frames.empty() || baseline.empty()) {
        state.SkipWithError("no frame was drawn");
        return;
    }
    std::sort(frames.begin(), frames.end());
    std::sort(baseline.begin(), baseline.end());
    const double median = frames[frames.size() / 2];
    const double baselineMedian = baseline[baseline.size() / 2];
    state.counters["baseline_median_ms"] = baselineMedian;
    state.counters["baseline_max_over_median"] = baseline.back() / baselineMedian;
    state.counters["stream_threads"] = streamThreads;
    state.counters["files_loaded"] = double(loaded);
    state.counters["avg_stream_load_us"] = double(averageLoad);
    state.counters["all_loaded_ms"] = loadMilliseconds;
    state.counters["frames"] = double(frames.size());
    state.counters["median_frame_ms"] = median;
    state.counters["max_frame_ms"] = frames.back();
    state.counters["max_over_median"] = frames.back() / median;
}

} // namespace

BENCHMARK(BM_Stream2000PNGsWhileDrawing)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
