// Lighting inputs: the blue-noise tile built once when the lighting pass is
// created (goal: well under a second) and the venue selector's per-frame
// update (goal: microseconds).
#include <benchmark/benchmark.h>

#include <vector>

#include "lumir/qrv_logic_light_presets.h"
#include "lumir/qrv_logic_raytrace.h"

using namespace Lumir::QrvLogic;

static void BM_BlueNoiseTile64(benchmark::State &state) {
    for (auto _ : state) benchmark::DoNotOptimize(blueNoiseTile(64));
}
BENCHMARK(BM_BlueNoiseTile64)->Unit(benchmark::kMillisecond)->Iterations(3);

// Twelve venues of fifteen hashes; each frame draws about 120 world textures,
// the venue's own among them, at 60 frames per second.
static void BM_VenueSelectorUpdate(benchmark::State &state) {
    std::vector<LightPreset> venues(12);
    for (uint64_t v = 0; v < venues.size(); v++) {
        for (uint64_t i = 0; i < 15; i++) venues[v].match.push_back(0x1000 * (v + 1) + i);
    }
    computeUniqueMatches(venues);
    std::vector<std::vector<uint64_t>> frames(8);
    for (uint64_t f = 0; f < frames.size(); f++) {
        for (uint64_t i = 0; i < 15; i++) frames[f].push_back(0x3000 + i);
        for (uint64_t i = 0; i < 105; i++) frames[f].push_back(0x9000000 + 37 * i + f);
    }
    VenueSelector selector;
    double now = 0.0;
    size_t frame = 0;
    for (auto _ : state) {
        now += 1.0 / 60.0;
        benchmark::DoNotOptimize(selector.update(venues, frames[frame++ % frames.size()], now));
    }
    state.counters["window"] = double(selector.window.size());
}
BENCHMARK(BM_VenueSelectorUpdate)->Unit(benchmark::kMicrosecond);
