// TMEM costs: replaying one load that fills the whole TMEM (what the end of
// a frame pays per load), replaying loads whose units mostly write over each
// other, and the tile-copy check every textured draw makes against a TMEM
// holding framebuffer regions.
#include <benchmark/benchmark.h>

#include <vector>

#include "lumir/lumir_state.h"

namespace {

// A tile load of `rows` rows of `width` 16-bit texels from `address`, the
// rows `line` TMEM lines apart from line `tmem` on.
Lumir::LoadOperation tileLoad(uint32_t address, uint16_t width, uint16_t rows, uint16_t line, uint16_t tmem = 0) {
    Lumir::LoadOperation operation;
    operation.type = Lumir::LoadOperation::Tile;
    operation.texture = Lumir::LoadTexture{address, 0, 2, width};
    operation.tile.siz = 2;
    operation.tile.line = line;
    operation.tile.tmem = tmem;
    operation.tile.lrs = uint16_t((width - 1) << 2);
    operation.tile.lrt = uint16_t((rows - 1) << 2);
    return operation;
}

void BM_ReplayFullTmemLoad(benchmark::State &state) {
    std::vector<uint8_t> rdram(1u << 20, 0x5A);
    Lumir::State renderer(rdram.data(), rdram.size());
    // 64 rows of 32 16-bit texels: 4 KiB, every row of it written.
    const Lumir::LoadOperation operation = tileLoad(0x10000, 32, 64, 8);
    for (auto _ : state) {
        renderer.rdp->replayLoadOperation(operation);
        benchmark::DoNotOptimize(renderer.rdp->tmem);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * 4096);
}
BENCHMARK(BM_ReplayFullTmemLoad)->Unit(benchmark::kNanosecond);

// 1024 rows of 33 units a line apart: each row writes over all but one
// unit of the next, as a list that loads a tall image with a short line
// pitch leaves it. Of the last 512 rows only each one's first unit stays.
void BM_ReplayOverlappingRows(benchmark::State &state) {
    std::vector<uint8_t> rdram(1u << 20, 0x5A);
    Lumir::State renderer(rdram.data(), rdram.size());
    const Lumir::LoadOperation operation = tileLoad(0x10000, 132, 1024, 1);
    for (auto _ : state) {
        renderer.rdp->replayLoadOperation(operation);
        benchmark::DoNotOptimize(renderer.rdp->tmem);
    }
}
BENCHMARK(BM_ReplayOverlappingRows)->Unit(benchmark::kMicrosecond);

// 200 loads of 8 rows of 16 texels between two draws, all on the first 64
// lines of TMEM: most of their units are written over by later ones.
void BM_ReplayLoadsOnTheSameLines(benchmark::State &state) {
    std::vector<uint8_t> rdram(1u << 20, 0x5A);
    Lumir::State renderer(rdram.data(), rdram.size());
    std::vector<Lumir::LoadOperation> operations;
    for (uint32_t i = 0; i < 200; i++) operations.push_back(tileLoad(0x10000 + 0x400 * i, 16, 8, 4, uint16_t((i * 8) % 32)));
    for (auto _ : state) {
        renderer.rdp->replayLoadOperations(operations.data(), operations.size());
        benchmark::DoNotOptimize(renderer.rdp->tmem);
    }
}
BENCHMARK(BM_ReplayLoadsOnTheSameLines)->Unit(benchmark::kMicrosecond);

void BM_CheckTileCopyTmem(benchmark::State &state) {
    Lumir::FramebufferManager manager;
    // Sixteen regions of 32 words, as a frame of small framebuffer loads leaves them.
    for (uint32_t i = 0; i < 16; i++) {
        manager.insertRegionsTMEM(0x100000, i * 32, 32, 511, false, true, nullptr);
        Lumir::FramebufferTile &tile = manager.regionsTMEM.back().tile;
        tile.siz = 2;
        tile.right = 64;
        tile.bottom = 4;
        tile.lineWidth = 64;
        manager.regionsTMEM.back().tileCopyId = i + 1;
    }
    uint32_t address = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(manager.checkTileCopyTMEM(address, 64, 2, 0, 0));
        address = (address + 37) & 511;
    }
}
BENCHMARK(BM_CheckTileCopyTmem)->Unit(benchmark::kNanosecond);

} // namespace
