// Displayed frames drawn by the render thread on the software driver: a
// 320x240 16-bit frame of 500 textured rectangles at 1x, handed through the
// workload ring sixty times. Reports the median, 99th percentile and
// maximum time of a displayed frame (recording and GPU waits included) and
// the frames per second at the median, and the median GPU time of a frame's
// submission (between its two timestamps).
//
// Both draw as the application does: specialised pipelines once compiled.
// - BM_DisplayedFrame500Calls: goal at least 60 frames per second.
// - BM_DisplayedFrame50NewDescriptions: every frame brings 50 calls with
//   combiners not seen before, drawn with specialised pipelines where they
//   are compiled; the ubershader covers the rest. Goal: no frame longer
//   than twice the run's median.
// - BM_DisplayedFrame500CallsSeparateDraws: the 500-call frames with every
//   call a draw of its own, to set the merged runs against in the same run.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "lumir/lumir_frame_drawer.h"
#include "lumir_guest_image.h"
#include "lumir_headless.h"
#include "lumir_test_renderer.h"

namespace {

using Lumir::testing::HeadlessFrame;
using Lumir::testing::HeadlessRenderer;
using Lumir::testing::HeadlessRequest;
using lumir_test::rdp::operator+;
namespace rdp = lumir_test::rdp;

constexpr uint32_t Width = 320, Height = 240, Calls = 500, Frames = 60, WarmUp = 2;
constexpr uint32_t Image = 0x100000, Texture = 0x40000, Lists = 0x200000, ListStride = 0x4000;
constexpr uint32_t NoDither = 3u << 6;

// One-cycle combiner fields: colour a and c in the first word, the rest in the second.
constexpr uint32_t combineLow(uint32_t a, uint32_t c) { return a << 5 | c; }
constexpr uint32_t combineHigh(uint32_t b, uint32_t d, uint32_t aa, uint32_t ab, uint32_t ac, uint32_t ad) {
    return b << 24 | aa << 21 | ac << 18 | d << 6 | ab << 3 | ad;
}

HeadlessRenderer *renderer() {
    static std::unique_ptr<HeadlessRenderer> instance = [] {
        std::string error;
        return HeadlessRenderer::create(error);
    }();
    return instance.get();
}

// Display list `index`: clear, a 16x16 texture, then the rectangles; with
// `newCombiners` the first 50 of them get combiners unique to this list.
rdp::Words frameList(uint32_t index, bool newCombiners) {
    rdp::Words list = rdp::colorImage(0, 2, Width, Image) + rdp::scissor(0, 0, 0, Width << 2, Height << 2) +
                      rdp::otherMode(3u << 20 | NoDither, 0) + rdp::fillColor(0x00010001) +
                      rdp::fillRect(0, 0, (Width - 1) << 2, (Height - 1) << 2) + rdp::otherMode(NoDither, 0) +
                      rdp::combine(combineLow(1, 31), combineHigh(15, 4, 7, 7, 7, 1)) +
                      rdp::textureImage(0, 2, 16, Texture) + rdp::tile(7, 0, 2, 4, 0) +
                      rdp::loadTile(7, 0, 0, 15 << 2, 15 << 2) + rdp::tile(0, 0, 2, 4, 0) +
                      rdp::tileSize(0, 0, 0, 15 << 2, 15 << 2);
    for (uint32_t k = 0; k < Calls; k++) {
        if (newCombiners && k < 50) {
            // Texel times one of many constant mixes: a description per list and call.
            const uint32_t n = index * 50 + k;
            const uint32_t a = 1 + n % 7, c = n / 7 % 16, b = n / 112 % 8, d = n / 896 % 8;
            list = list + rdp::primColor(0, 0, 0x10204080u + n) +
                   rdp::combine(combineLow(a, c), combineHigh(b, d, 7, 7, 7, 1));
        }
        const uint32_t x = (k * 37) % (Width - 16), y = (k * 23) % (Height - 16);
        list = list + rdp::texRectList(false, 0, x << 2, y << 2, (x + 16) << 2, (y + 16) << 2, 0, 0, 1 << 10, 1 << 10);
    }
    return list + rdp::Words{0xDF000000u, 0};
}

void runFrames(benchmark::State &state, bool newCombiners, bool mergeDraws = true) {
    HeadlessRenderer *headless = renderer();
    if (headless == nullptr) {
        state.SkipWithError("no Vulkan device");
        return;
    }
    lumir_test::GuestImage guest(4 << 20);
    for (uint32_t i = 0; i < 16 * 16; i++) {
        guest.write16(Texture + 2 * i, uint16_t((i * 2654435761u >> 16) | 1));
    }
    const uint32_t listCount = newCombiners ? Frames : 1;
    for (uint32_t l = 0; l < listCount; l++) {
        const rdp::Words words = frameList(l, newCombiners);
        for (size_t i = 0; i < words.size(); i++) guest.write32(Lists + l * ListStride + uint32_t(4 * i), words[i]);
    }
    HeadlessRequest request;
    request.rdram.resize(guest.size());
    for (size_t a = 0; a < guest.size(); a++) request.rdram[a] = guest.data()[a ^ 3];
    request.list = HeadlessRequest::List::DisplayList;
    request.start = Lists;
    for (uint32_t f = 1; f < Frames; f++) request.followingLists.push_back(Lists + (f % listCount) * ListStride);
    request.framebufferAddress = Image;
    request.width = Width;
    request.height = Height;
    request.bitsPerPixel = 16;
    request.throughRing = true;
    // As the application draws: specialised pipelines once compiled.
    request.specialisedPipelines = true;
    request.mergeDraws = mergeDraws;

    std::vector<double> times, gpu;
    for (auto _ : state) {
        HeadlessFrame frame;
        std::string error;
        if (!headless->render(request, frame, error)) {
            state.SkipWithError(error.c_str());
            return;
        }
        const Lumir::ProfilingTimer &timer = headless->ringDrawer()->frameTimes();
        const std::vector<double> &values = timer.values();
        const std::vector<double> &gpuValues = headless->ringDrawer()->gpuTimes().values();
        double total = 0;
        for (uint32_t f = WarmUp; f < Frames; f++) {
            times.push_back(values[f]);
            gpu.push_back(gpuValues[f]);
            total += values[f];
        }
        state.SetIterationTime(total / 1000.0 / (Frames - WarmUp));
    }
    std::sort(times.begin(), times.end());
    std::sort(gpu.begin(), gpu.end());
    state.counters["gpu_median_ms"] = gpu[gpu.size() / 2];
    const double median = times[times.size() / 2];
    state.counters["median_ms"] = median;
    state.counters["p99_ms"] = times[std::min(times.size() - 1, times.size() * 99 / 100)];
    state.counters["max_ms"] = times.back();
    state.counters["fps_at_median"] = 1000.0 / median;
    state.counters["max_over_median"] = times.back() / median;
}

void BM_DisplayedFrame500Calls(benchmark::State &state) { runFrames(state, false); }
void BM_DisplayedFrame50NewDescriptions(benchmark::State &state) { runFrames(state, true); }
void BM_DisplayedFrame500CallsSeparateDraws(benchmark::State &state) { runFrames(state, false, false); }

} // namespace

BENCHMARK(BM_DisplayedFrame500Calls)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DisplayedFrame50NewDescriptions)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DisplayedFrame500CallsSeparateDraws)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
