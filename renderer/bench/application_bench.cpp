// The renderer's start: the application's set-up on a window, from nothing
// to the first frame on the screen, then its end. Needs a display and a
// Vulkan device (Xvfb and lavapipe are enough); each run's set-up time is
// also printed by the application ("[lumirsetup] set-up done in ...").
#include <benchmark/benchmark.h>

#include <SDL.h>

#include <chrono>
#include <vector>

#include "lumir/lumir_application.h"
#include "lumir/lumir_present_queue.h"

namespace {

void BM_ApplicationSetupToFirstPresent(benchmark::State &state) {
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        state.SkipWithError("no display");
        return;
    }
    SDL_Window *window = SDL_CreateWindow("setup bench", 0, 0, 1280, 960, SDL_WINDOW_VULKAN);
    if (window == nullptr) {
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        state.SkipWithError("no window");
        return;
    }
    std::vector<uint8_t> rdram(8 << 20);
    uint32_t vi[14] = {};
    Lumir::Application::Core core;
    core.window = window;
    core.RDRAM = rdram.data();
    core.RDRAMSize = rdram.size();
    for (int i = 0; i < 14; i++) core.VI_REGS[i] = &vi[i];
    Lumir::ApplicationConfiguration configuration;
    configuration.detectDataPath = false;
    double endMs = 0;
    for (auto _ : state) {
        Lumir::Application application(core, configuration);
        if (application.setup(0) != Lumir::Application::SetupResult::Success) {
            state.SkipWithError("set-up failed");
            break;
        }
        application.updateScreen(); // no picture yet: a black frame
        application.presentQueue->waitForPresentId(1);
        state.PauseTiming();
        const auto before = std::chrono::steady_clock::now();
        application.end();
        endMs += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - before).count();
        state.ResumeTiming();
    }
    state.counters["end_ms"] = benchmark::Counter(endMs / double(state.iterations()));
    SDL_DestroyWindow(window);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}
BENCHMARK(BM_ApplicationSetupToFirstPresent)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
