// Texture identity costs: the TMEM hash every texture tile of every draw
// pays each frame, for a common paletted tile and for a full 4 KiB tile,
// and one upload batch as the end of a frame waits for it (no GPU: the
// queue, thread hand-over and map entry).
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "lumir/lumir_texture_cache.h"
#include "lumir/lumir_texture_manager.h"

namespace {

std::vector<uint8_t> randomTMEM() {
    std::mt19937 random(5);
    std::vector<uint8_t> tmem(4096);
    for (uint8_t &b : tmem) b = uint8_t(random());
    return tmem;
}

void BM_HashTilePaletted32x32(benchmark::State &state) {
    const auto tmem = randomTMEM();
    Lumir::LoadTile tile;
    tile.fmt = 2;
    tile.siz = 0;
    tile.line = 2;
    for (auto _ : state) {
        benchmark::DoNotOptimize(Lumir::TMEMHasher::hash(tmem.data(), tile, 32, 32, 0x8000, 5));
    }
}
BENCHMARK(BM_HashTilePaletted32x32)->Unit(benchmark::kNanosecond);

void BM_HashTileRGBA16_64x32(benchmark::State &state) {
    const auto tmem = randomTMEM();
    Lumir::LoadTile tile;
    tile.fmt = 0;
    tile.siz = 2;
    tile.line = 16;
    for (auto _ : state) {
        benchmark::DoNotOptimize(Lumir::TMEMHasher::hash(tmem.data(), tile, 64, 32, 0, 5));
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * 4096);
}
BENCHMARK(BM_HashTileRGBA16_64x32)->Unit(benchmark::kNanosecond);

void BM_UploadBatchWithoutGPU(benchmark::State &state) {
    const auto tmem = randomTMEM();
    Lumir::TextureCache cache(nullptr, nullptr, nullptr);
    uint64_t hash = 1;
    uint64_t frame = 0;
    std::vector<uint64_t> evicted;
    for (auto _ : state) {
        for (int i = 0; i < 16; i++) {
            cache.queueGPUUploadTMEM(hash++, frame, tmem.data(), 4096, 32, 32, 0, Lumir::LoadTile{}, true);
        }
        cache.waitForGPUUploads();
        // Keep the map small: every texture goes idle and is freed.
        state.PauseTiming();
        frame += 16;
        cache.evict(frame, evicted);
        cache.incrementLock();
        cache.decrementLock();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_UploadBatchWithoutGPU)->Unit(benchmark::kMicrosecond);

} // namespace
