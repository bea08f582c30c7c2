// The SPIR-V respecialiser on the raster pixel module: time per specialised
// copy, and heap allocations per copy once the thread's working lists and
// the output buffer have grown (expected: none).
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "counting_allocator.h"
#include "lumir_shaders/embedded_programs.h"
#include "vantrel/vantrel_optimizer.h"

namespace {

void BM_RespecialiseRasterPixelModule(benchmark::State &bench) {
    const lumir_shaders::EmbeddedProgram *program = lumir_shaders::findEmbeddedProgram("RasterPSSpecConstant");
    vantrel::Shader shader;
    if (program == nullptr || !shader.parse(program->spirv, program->spirvSize)) {
        bench.SkipWithError("the raster pixel module does not parse");
        return;
    }
    // A fixed set of descriptions, cycled, so that runs differ as they do in
    // the compilation threads.
    std::mt19937 random(0x5EED);
    std::vector<std::vector<vantrel::SpecConstant>> descriptions(64);
    for (std::vector<vantrel::SpecConstant> &constants : descriptions) {
        for (uint32_t id = 0; id < 5; id++) constants.push_back({id, {uint32_t(random())}});
    }
    std::vector<uint8_t> output;
    size_t next = 0;
    const auto runOnce = [&] {
        const std::vector<vantrel::SpecConstant> &constants = descriptions[next++ % descriptions.size()];
        return vantrel::Optimizer::run(shader, constants.data(), uint32_t(constants.size()), output,
                                       vantrel::Options{true});
    };
    for (size_t i = 0; i < descriptions.size(); i++) runOnce(); // warm-up: the buffers grow here

    const double allocations = lumir_bench::allocationsPerRun(runOnce, 256);
    for (auto _ : bench) {
        benchmark::DoNotOptimize(runOnce());
    }
    bench.counters["allocs_per_run"] = allocations;
    bench.counters["module_words"] = double(shader.spirvWordCount);
}

} // namespace

BENCHMARK(BM_RespecialiseRasterPixelModule)->Unit(benchmark::kMicrosecond);
