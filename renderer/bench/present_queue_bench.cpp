// The present thread without a GPU (an output that only notes the time):
// - the lateness of generated presents against their even targets over a
//   60 Hz game frame of four frames, paced by the thread's own sleep and
//   yield, without v-sync; goal within +-1 ms;
// - the CPU time of one present: the ring hand-over, the image choice and
//   the publication of its id, round trip from the writer.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <vector>

#include "lumir/lumir_framebuffer_manager.h"
#include "lumir/lumir_present_queue.h"
#include "lumir/lumir_render_target.h"
#include "lumir/qrv_logic.h"
#include "lumir_vi_picture.h"

using namespace Lumir;

namespace {

struct TimingOutput : PresentQueue::Output {
    std::mutex mutex;
    std::vector<Timer::TimePoint> frames; // when each frame of the entry was drawn
    RenderTarget generated{0, Framebuffer::Color, orvane::RenderMultisampling{}, false};

    bool upkeep(bool) override { return true; }
    bool isEmpty() override { return false; }
    uint32_t refreshRate() override { return 240; }
    void performOperations(const std::vector<FramebufferOperation> &, FramebufferChangePool &) override {}
    RenderTarget *target(uint32_t, uint32_t, uint8_t) override { return nullptr; }
    void copyLastWrite(Framebuffer &, RenderTarget *) override {}
    RenderTarget *scratch(const VI &, const std::vector<uint8_t> &) override { return nullptr; }
    bool interpolationTarget(uint32_t, uint32_t, RenderTarget *&target) override {
        target = &generated;
        return true;
    }
    bool drawFrame(const PresentQueue::FrameDraw &) override {
        std::lock_guard lock(mutex);
        frames.push_back(Timer::current());
        return true;
    }
    bool present() override { return true; }
};

struct Rig {
    TimingOutput output;
    PresentSlots shared;
    FramebufferManager framebuffers;
    PresentQueue queue;
    uint64_t id = 0;

    explicit Rig(PresentSwitches switches) : queue(switches) { queue.setup({&output, nullptr, &shared, &framebuffers}); }
    void present(const VI &vi) {
        Present &p = queue.writeSlot();
        p.vi = vi;
        p.presentId = ++id;
        queue.advanceToNextPresent();
        queue.waitForPresentId(id);
        queue.waitForIdle();
    }
};

void BM_GeneratedPresentLateness(benchmark::State &bench) {
    PresentSwitches switches;
    switches.hfrPace = true;
    Rig rig(switches);
    constexpr uint32_t Frames = 4, GameRate = 60;
    const VI vi = lumir_test::pictureVI(320, 240, 0x200000);
    Framebuffer *fb = rig.framebuffers.get(0x200000, 3, 320, 240);
    {
        std::lock_guard lock(rig.shared.configurationMutex);
        rig.shared.presentCandidates = {fb->addressStart};
    }
    rig.present(vi); // puts the VI into the history: from now on the candidate is interpolated
    double worst = 0.0, sum = 0.0;
    uint64_t samples = 0, withinGoal = 0;
    for (auto _ : bench) {
        {
            std::lock_guard lock(rig.shared.mutex);
            rig.shared.gameRate = GameRate;
            rig.shared.currentSlot() = {0, Frames - 1, Frames, false};
        }
        rig.output.frames.clear();
        rig.present(vi);
        const std::vector<Timer::TimePoint> &t = rig.output.frames;
        for (uint32_t j = 1; j < t.size(); j++) {
            const Timer::TimePoint target = QrvLogic::evenPresentTarget(t[0], int32_t(j), int32_t(Frames), GameRate);
            const double late = std::chrono::duration<double, std::milli>(t[j] - target).count();
            worst = std::max(worst, std::fabs(late));
            sum += late;
            samples++;
            if (std::fabs(late) <= 1.0) withinGoal++;
        }
    }
    bench.counters["worst_lateness_ms"] = worst;
    bench.counters["mean_lateness_ms"] = samples != 0 ? sum / double(samples) : 0.0;
    bench.counters["within_1ms"] = samples != 0 ? double(withinGoal) / double(samples) : 0.0;
    bench.counters["generated_per_game_frame"] = double(Frames - 1);
}
BENCHMARK(BM_GeneratedPresentLateness)->Iterations(60)->Unit(benchmark::kMillisecond);

void BM_OnePresent(benchmark::State &bench) {
    Rig rig(PresentSwitches{});
    const VI vi = lumir_test::pictureVI(320, 240, 0x100000); // untracked: the RDRAM-copy path
    for (auto _ : bench) rig.present(vi);
    bench.counters["presents"] = benchmark::Counter(double(bench.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_OnePresent)->Unit(benchmark::kMicrosecond);

} // namespace
