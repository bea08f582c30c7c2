// What the idle launcher costs: the whole program (the renderer, the UI with
// the launcher, no game) stands still for some seconds on a visible window,
// then as long again with its window unmapped, as a minimised window is. For
// each phase it reports the frames presented per second, the process's CPU
// seconds per second and the display's refresh rate. Not run by CI:
//
//   build/src/main/qrv_idle_bench
//
// needs a display (Xvfb is enough; scripts/test_env.sh sets one up) and
// Vulkan (lavapipe is enough). "QRV_IDLE_SECONDS" sets the length of each
// phase (10 by default).
#include <benchmark/benchmark.h>

#include <SDL.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "lumir/lumir_render_hooks.h"
#include "qrv/gfx.hpp"
#include "qrv/lumir_context.hpp"
#include "qrv/program_seams.hpp"
#include "qrv/startup.hpp"
#include "program_bench.hpp"
#include "startup_fixture.hpp"
#include "velmoor/game_status.hpp"
#include "zarnet/start.hpp"
#include "zarnetui/ui_launcher.hpp"
#include "zarnetui/ui_state.hpp"

namespace {

using Clock = std::chrono::steady_clock;

// Every presented frame passes the UI's draw hook once.
std::atomic<uint64_t> g_presented{0};
// The draw hook that counting_draw replaced and forwards to; it stays null if none was registered.
Lumir::RenderHookDraw g_ui_draw = nullptr;
std::atomic<uint32_t> g_refresh_rate{0};

void counting_draw(orvane::RenderCommandList* list, orvane::RenderFramebuffer* framebuffer) {
    g_presented.fetch_add(1);
    if (g_ui_draw != nullptr) g_ui_draw(list, framebuffer);
}

velmoor::renderer::RendererContext* g_context = nullptr;

// Puts counting_draw between the renderer and the draw hook registered at the time of the call;
// init and deinit pass through unchanged. The old hook has to be saved before SetRenderHooks
// replaces it. A second call without newly registered hooks would save counting_draw as its own
// target and recurse without end.
std::unique_ptr<velmoor::renderer::RendererContext> counting_factory(uint8_t* rdram,
                                                                     velmoor::renderer::WindowHandle window,
                                                                     velmoor::renderer::PresentationMode mode,
                                                                     bool developer_mode) {
    const Lumir::RenderHooks hooks = Lumir::GetRenderHooks();
    g_ui_draw = hooks.draw;
    Lumir::SetRenderHooks(hooks.init, counting_draw, hooks.deinit);
    auto context = qrv::create_lumir_context(rdram, window, mode, developer_mode);
    // Only borrowed: the caller gets the ownership, so the pointer is good just as long as the
    // context lives.
    g_context = context.get();
    return context;
}

double cpu_seconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// CPU seconds of each thread of the process, by thread id.
struct ThreadTime {
    std::string name;
    double seconds = 0.0;
};
// Linux lists one directory per live thread here. A thread that ends between the listing and the
// read gives no line and is left out. The times come in clock ticks, so at 100 ticks a second they
// move in steps of 0.01 s.
std::map<int, ThreadTime> thread_times() {
    std::map<int, ThreadTime> times;
    const double tick = static_cast<double>(sysconf(_SC_CLK_TCK));
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        if (!std::getline(stat, line)) continue;
        // pid (comm) state ... utime stime: fields 14 and 15, after the name.
        const size_t open = line.find('('), close = line.rfind(')');
        if (open == std::string::npos || close == std::string::npos) continue;
        // A thread's name may itself hold spaces or parentheses, so the last ')' ends it: in "7
        // (a) b) S 1" the name is "a) b". Skipping ") " leaves the stream at field 3, the state,
        // which is why the count below starts at 3.
        std::istringstream rest(line.substr(close + 2));
        std::string field;
        double utime = 0, stime = 0;
        for (int i = 3; i <= 15 && rest >> field; ++i) {
            if (i == 14) utime = std::atof(field.c_str());
            if (i == 15) stime = std::atof(field.c_str());
        }
        times[std::atoi(entry.path().filename().c_str())] = {line.substr(open + 1, close - open - 1),
                                                             (utime + stime) / tick};
    }
    return times;
}

// A snapshot of running totals; each figure is the difference of two of them. A default one has
// the clock's zero time, which the warming phase takes as not yet started.
struct Mark {
    Clock::time_point when;
    double cpu = 0.0;
    uint64_t presented = 0;
    std::map<int, ThreadTime> threads;
};

// The members are filled in order, so the walk over /proc comes after the clock readings: its cost
// falls into the phase that a mark opens and outside the one it closes.
Mark mark() { return {Clock::now(), cpu_seconds(), g_presented.load(), thread_times()}; }

// The threads that took the most CPU between two marks, as a line.
std::string busiest_threads(const Mark& a, const Mark& b) {
    const double seconds = std::chrono::duration<double>(b.when - a.when).count();
    std::vector<std::pair<double, std::string>> used;
    for (const auto& [id, t] : b.threads) {
        const auto before = a.threads.find(id);
        // A thread born after the first mark counts from zero, and one that ended before the
        // second is missing. Going from 1.5 s to 2.5 s over a 10 s phase gives 0.100.
        const double spent = t.seconds - (before != a.threads.end() ? before->second.seconds : 0.0);
        if (spent > 0) used.emplace_back(spent / seconds, t.name);
    }
    // Sorting through reverse iterators puts the largest share first.
    std::sort(used.rbegin(), used.rend());
    std::string text;
    for (size_t i = 0; i < used.size() && i < 6; ++i) {
        char part[96];
        std::snprintf(part, sizeof part, "%s%s %.3f", i == 0 ? "" : ", ", used[i].second.c_str(), used[i].first);
        text += part;
    }
    return text;
}

struct PhaseFigures {
    double frames_per_second = 0.0;
    double cpu_per_second = 0.0;
};

// 600 frames and 0.5 CPU seconds over 10 s give 60 and 0.05. The CPU figure can pass 1 when
// several threads run at once.
PhaseFigures between(const Mark& a, const Mark& b) {
    const double seconds = std::chrono::duration<double>(b.when - a.when).count();
    if (seconds <= 0.0) return {};
    return {static_cast<double>(b.presented - a.presented) / seconds, (b.cpu - a.cpu) / seconds};
}

// The phases, driven from the main thread's frame pump: settle on a shown
// launcher, measure visible, unmap the window, settle, measure hidden, quit.
enum class Phase { warming, visible, hiding, hidden, done };
// This state is never reset, so a process can measure one run only. g_start serves both as the
// timer of the current phase and as the base of its figures.
Phase g_phase = Phase::warming;
Mark g_start;
PhaseFigures g_visible, g_hidden;
std::string g_visible_threads, g_hidden_threads;
bool g_hidden_flag_seen = false;
double g_seconds = 10.0;
constexpr auto kSettle = std::chrono::seconds(2);

void (*g_port_update_gfx)(void*) = nullptr;

bool launcher_shown() {
    const zarnetui::ContextId launcher = zarnetui::get_launcher_context_id();
    return !launcher.is_null() && zarnetui::is_context_shown(launcher);
}

// Runs the program's own update first, then moves on by at most one phase per call. A phase ends
// at the first call past its length, so it may run slightly over; the figures divide by the time
// really elapsed.
void measuring_update_gfx(void* data) {
    g_port_update_gfx(data);
    const auto elapsed = [] { return Clock::now() - g_start.when; };
    const auto phase_length = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(g_seconds));
    switch (g_phase) {
    case Phase::warming:
        if (g_start.when == Clock::time_point{}) g_start = mark();
        // The two seconds run from the first call, not from when the launcher appears; all three
        // conditions must hold in the same call.
        if (!launcher_shown() || g_presented.load() < 30 || elapsed() < kSettle) return;
        g_start = mark();
        g_phase = Phase::visible;
        return;
    case Phase::visible:
        if (elapsed() < phase_length) return;
        {
            const Mark end = mark();
            g_visible = between(g_start, end);
            g_visible_threads = busiest_threads(g_start, end);
        }
        // Read before the window is hidden, while the display still shows it.
        if (g_context != nullptr) g_refresh_rate.store(g_context->get_display_framerate());
        SDL_HideWindow(qrv::window);
        g_start = mark();
        g_phase = Phase::hiding;
        return;
    case Phase::hiding:
        if (elapsed() < kSettle) return;
        g_hidden_flag_seen = (SDL_GetWindowFlags(qrv::window) & SDL_WINDOW_SHOWN) == 0;
        // A fresh mark keeps the work of unmapping and settling out of the hidden figures.
        g_start = mark();
        g_phase = Phase::hidden;
        return;
    case Phase::hidden:
        if (elapsed() < phase_length) return;
        {
            const Mark end = mark();
            g_hidden = between(g_start, end);
            g_hidden_threads = busiest_threads(g_start, end);
        }
        // Set before the quit, so any later call only runs the program's update.
        g_phase = Phase::done;
        velmoor::quit();
        return;
    case Phase::done: return;
    }
}

int start_measuring(const zarnet::RuntimeCallbacks& callbacks, const zarnet::StartHooks& hooks) {
    zarnet::RuntimeCallbacks wrapped = callbacks;
    // Must be saved before the runtime starts, since measuring_update_gfx calls it without a null
    // check.
    g_port_update_gfx = callbacks.gfx.update_gfx;
    wrapped.gfx.update_gfx = measuring_update_gfx;
    return zarnet::start(wrapped, hooks);
}

void BM_IdleLauncher(benchmark::State& state) {
    // Text that is no number reads as 0, so it keeps the default just as zero or a negative value
    // does.
    if (const char* text = std::getenv("QRV_IDLE_SECONDS"); text != nullptr && std::atof(text) > 0.0) {
        g_seconds = std::atof(text);
    }
    for (auto _ : state) {
        qrv_test::DataFolder data;
        setenv("APP_FOLDER_PATH", data.path().c_str(), 1);
        unsetenv("QRV_AUTOBOOT");
        // A stop for a run that never settles.
        setenv("QRV_QUIT_AFTER", std::to_string(static_cast<int>(2 * g_seconds) + 60).c_str(), 1);
        qrv::ProgramOptions options;
        options.game = qrv_test::test_game_entry();
        // The program's own set-up, with its renderer counted.
        options.seams = qrv::program_seams();
        // Has to follow the assignment of the seams, which would overwrite it.
        options.seams.create_render_context = counting_factory;
        options.message_box = [](const char* text) { std::fprintf(stderr, "message box: %s\n", text); };
        options.start_runtime = start_measuring;
        const int status = qrv::run_program(0, nullptr, options);
        if (status != 0) qrv_bench::fail(state, "the program ended with an error");
        // Only the end of the hidden phase sets done; any earlier exit leaves figures missing, so
        // no counters are reported.
        if (g_phase != Phase::done) {
            qrv_bench::fail(state, "the launcher never settled");
            return;
        }
        if (!g_hidden_flag_seen) qrv_bench::fail(state, "the window did not report itself hidden");
        state.counters["visible_frames_per_s"] = g_visible.frames_per_second;
        state.counters["visible_cpu_s_per_s"] = g_visible.cpu_per_second;
        state.counters["hidden_frames_per_s"] = g_hidden.frames_per_second;
        state.counters["hidden_cpu_s_per_s"] = g_hidden.cpu_per_second;
        state.counters["refresh_rate_hz"] = g_refresh_rate.load();
        std::fprintf(stderr,
                     "[idle] visible: %.1f frames/s, %.3f CPU s/s; hidden: %.1f frames/s, %.3f CPU s/s; display "
                     "refresh %u Hz\n",
                     g_visible.frames_per_second, g_visible.cpu_per_second, g_hidden.frames_per_second,
                     g_hidden.cpu_per_second, g_refresh_rate.load());
        std::fprintf(stderr, "[idle] busiest threads (CPU s/s) visible: %s\n[idle] hidden: %s\n",
                     g_visible_threads.c_str(), g_hidden_threads.c_str());
    }
}
// One iteration, because g_phase stays at done and a second run would measure nothing.
BENCHMARK(BM_IdleLauncher)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

} // namespace

int main(int argc, char** argv) { qrv_bench::run_and_exit(argc, argv); }
