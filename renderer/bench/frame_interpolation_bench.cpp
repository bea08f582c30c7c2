// Frame interpolation on the render thread, without a GPU:
// - matching two game frames of 500 moving world transforms (100 draw calls
//   of five, four vertices each with position and texture-coordinate
//   deltas written every frame); goal under 1 ms;
// - the per-frame processors (projection, transform, tile, look-at) for
//   2,000 transforms in each of 4 workloads per displayed frame.
// Both report heap allocations per run after warm-up (expected: none).
#include <benchmark/benchmark.h>

#include "counting_allocator.h"
#include "lumir/lumir_frame_processors.h"
#include "lumir_game_frame_fixture.h"

using namespace Lumir;

namespace {

// One workload of `transforms` moving objects at game frame `frame`.
void buildMovingWorkload(Workload &workload, uint64_t frame, uint32_t transforms, uint32_t perCall) {
    lumir_test::WorkloadBuilder b(workload, frame);
    const float step = float(frame);
    TransformGroup group; // automatic id
    group.vertex = 1;
    group.texcoord = 1;
    const uint32_t g = b.addGroup(group);
    b.beginProjection(b.addCamera(lumir_test::translation(0, 0, -50 - step), lumir_test::perspectiveProjection()));
    for (uint32_t t = 0; t < transforms; t++) {
        const float x = float(t % 40) * 3 + step * 0.1f, y = float(t / 40) * 3;
        std::vector<float> positions, texcoords;
        for (int v = 0; v < 4; v++) {
            positions.insert(positions.end(), {x + v, y, step * 0.01f});
            texcoords.insert(texcoords.end(), {float(v) + step, float(v)});
        }
        b.addTransform(lumir_test::turnZ(0.01f * step + 0.1f * float(t), 1.0f, x, y, 0), g,
                       0x100000 + 0x40 * (t / perCall), positions, texcoords);
    }
    b.d.lookAts.push_back({{1, 0, 0}, {0, 1, 0}});
    for (uint32_t first = 1; first + perCall <= transforms + 1; first += perCall) {
        const uint32_t tile = b.addTile(step * 4, 0, step * 4 + 124, 124);
        b.addCall(uint16_t(first), uint16_t(first + perCall - 1), 2, tile, 1, 0, 4 * (first - 1));
    }
    b.w.texcoordWrapPoint = {32, 32};
}

struct MatchedFrames {
    lumir_test::TestRing ring;
    GameFrame older, previous, current;
    std::vector<uint32_t> currentSlots;
    bool uploaded = false, tilesChanged = false, lookAtsChanged = false;

    // Game frames of `slots` workloads each: the older, the previous and the
    // current one, in ring slots 0.., slots.., 2 x slots...
    MatchedFrames(uint32_t slots, uint32_t transforms, uint32_t perCall) {
        qrvInterpActive = true;
        std::vector<uint32_t> indices[3];
        for (uint32_t f = 0; f < 3; f++) {
            for (uint32_t s = 0; s < slots; s++) {
                const uint32_t slot = f * slots + s;
                buildMovingWorkload(ring.workload(slot), f + 1, transforms, perCall);
                indices[f].push_back(slot);
            }
        }
        older.set(ring, indices[0].data(), slots);
        previous.set(ring, indices[1].data(), slots);
        previous.match(nullptr, ring, older, nullptr, uploaded, tilesChanged, lookAtsChanged);
        currentSlots = indices[2];
        matchCurrent();
    }
    ~MatchedFrames() { qrvInterpActive = false; }
    void matchCurrent() {
        current.set(ring, currentSlots.data(), uint32_t(currentSlots.size()));
        current.match(nullptr, ring, previous, nullptr, uploaded, tilesChanged, lookAtsChanged);
    }
};
} // namespace

static void BM_MatchGameFrames(benchmark::State &bench) {
    MatchedFrames frames(1, 500, 5);
    for (int warmUp = 0; warmUp < 3; warmUp++) frames.matchCurrent();
    const auto &map = frames.current.workloadMaps[frames.current.workloads[0]];
    uint32_t matched = 0;
    for (const auto &t : map.transforms) matched += t.matched ? 1 : 0;
    if (matched != 500) {
        bench.SkipWithError("not every transform was paired");
        return;
    }
    const double allocs = lumir_bench::allocationsPerRun([&] { frames.matchCurrent(); }, 10);
    for (auto _ : bench) frames.matchCurrent();
    bench.counters["allocs_per_match"] = allocs;
    bench.counters["transforms"] = double(matched);
}
BENCHMARK(BM_MatchGameFrames)->Unit(benchmark::kMicrosecond);

static void BM_FrameProcessors(benchmark::State &bench) {
    MatchedFrames frames(4, 2000, 8);
    ProjectionProcessor projection;
    TransformProcessor transforms;
    TileProcessor tiles;
    LookAtProcessor lookAts;
    ProjectionProcessor::ProcessParams params;
    params.workloadQueue = &frames.ring;
    params.curFrame = &frames.current;
    params.prevFrame = &frames.previous;
    params.aspectRatioScale = 1.25f;
    uint32_t tick = 0;
    const auto displayedFrame = [&] {
        // Weights of a 240 Hz display over a 60 Hz game.
        params.prevFrameWeight = float(tick % 4) * 0.25f;
        params.curFrameWeight = params.prevFrameWeight + 0.25f;
        tick++;
        projection.process(params);
        transforms.process(params);
        tiles.process(params);
        lookAts.process(params);
    };
    for (int warmUp = 0; warmUp < 4; warmUp++) displayedFrame();
    const double allocs = lumir_bench::allocationsPerRun(displayedFrame, 8);
    for (auto _ : bench) displayedFrame();
    bench.SetItemsProcessed(int64_t(bench.iterations()) * 4 * 2000);
    bench.counters["allocs_per_frame"] = allocs;
}
BENCHMARK(BM_FrameProcessors)->Unit(benchmark::kMicrosecond);
