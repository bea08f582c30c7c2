// Soak: the whole program (window, blank-screen presents on the real swap
// chain, the UI as the program sets it up, audio output, scripted pad) runs a
// toy game for a number of minutes and reports, once a minute, the resident
// memory, the graphics thread's queue depth, the UI's event queue and the
// queued audio. All must stay flat however long it runs: at the end it
// reports the slope of the resident memory after the first minutes, and
// whether the part not backed by files grew by less than 0.5 MiB an hour
// (flat). Not run by CI:
//
//   QRV_SOAK_MINUTES=60 build/src/main/qrv_soak_bench
//
// needs a display (Xvfb is enough; scripts/test_env.sh sets one up) and
// Vulkan (lavapipe is enough). The minutes default to 1.
//
// The run starts as a user's does: the launcher is shown (with the image
// already stored), the start entry is chosen with the keyboard, and the game
// runs under the UI, which draws over every presented frame. The bench ends
// with status 1 when the UI does not start, the launcher is not shown or the
// game is not started from it, or the UI stops drawing.
//
// The toy game does per frame what the game does: waits for the retrace,
// reads the pads through the serial interface, runs an audio task and a
// graphics task (waiting for DP), queues a buffer of samples and swaps the
// framebuffer. Its audio is paced as the game's audio thread paces itself:
// nothing while the audio interface says it is busy, and a frame whose size
// follows the queued length otherwise, so the host audio queue stays bounded
// and what grows is the program's own. Its graphics tasks are not display
// lists, so the blank-screen context stands in for the program's renderer.
#include <benchmark/benchmark.h>

#include <SDL.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "lumir/lumir_render_hooks.h"
#include "program_bench.hpp"
#include "qrv/blank_screen.hpp"
#include "qrv/gfx.hpp"
#include "qrv/program_seams.hpp"
#include "qrv/startup.hpp"
#include "startup_fixture.hpp"
#include "velmoor/game_status.hpp"
#include "velmoor/input.hpp"
#include "velmoor/message_queues.hpp"
#include "velmoor/os_entry_points.hpp"
#include "velmoor/renderer.hpp"
#include "zarnet/overlays.hpp"
#include "zarnet/start.hpp"
#include "zarnetui/file.hpp"
#include "zarnetui/ui_events.hpp"
#include "zarnetui/ui_launcher.hpp"
#include "zarnetui/ui_state.hpp"

namespace {

// ---- the toy game --------------------------------------------------------------

constexpr uint32_t kEntry = 0x80000400, kMainThreadEntry = 0x80000500;
constexpr uint32_t kMainThread = 0x80100000, kMainStack = 0x80180000;
constexpr uint32_t kRetraceQueue = 0x80101000, kTaskQueue = 0x80101100, kSiQueue = 0x80101200;
constexpr uint32_t kScratch = 0x80101300, kPifBuffer = 0x80101400;
constexpr uint32_t kGfxTask = 0x80101500, kAudioTask = 0x80101600, kViMode = 0x80101700;
constexpr uint32_t kSamples = 0x80110000, kFramebuffers[2] = {0x80200000, 0x80300000};

// The game's audio frame sizes for 32000 Hz at 60 retraces a second: a frame
// of 552 stereo sample frames, one 184-frame chunk shorter or longer to
// steer the queued length towards a band of 110 frames.
constexpr uint32_t kChunk = 184, kFrame = 552, kBand = 110;

// The next frame's size from the frames still queued, as the game chooses
// it: a correction of one chunk on the first frame after one whose level was
// inside the band.
uint32_t audio_frame_size(uint32_t queued, bool& in_band) {
    const bool was_in_band = in_band;
    in_band = queued >= kBand && queued <= kBand + kChunk;
    if (!was_in_band || in_band) return kFrame;
    return queued > kBand + kChunk ? kFrame - kChunk : kFrame + kChunk;
}

int32_t os(void (*fn)(uint8_t*, zarnet_context*), uint8_t* rdram, zarnet_context* ctx, uint32_t a0 = 0,
           uint32_t a1 = 0, uint32_t a2 = 0, uint32_t a3 = 0) {
    ctx->r4 = zarnet_sext32(a0);
    ctx->r5 = zarnet_sext32(a1);
    ctx->r6 = zarnet_sext32(a2);
    ctx->r7 = zarnet_sext32(a3);
    fn(rdram, ctx);
    return static_cast<int32_t>(ctx->r2);
}

void write_task(uint8_t* rdram, uint32_t task, uint32_t type) {
    for (uint32_t i = 0; i < 64; i += 4) {
        zarnet_mem::write_u32(rdram, zarnet_sext32(task + i), 0);
    }
    zarnet_mem::write_u32(rdram, zarnet_sext32(task), type);
}

// A controller read of the four ports: one request block per channel.
void write_pad_request(uint8_t* rdram) {
    for (uint32_t c = 0; c < 4; ++c) {
        const uint8_t block[8] = {0xFF, 0x01, 0x04, 0x01, 0xFF, 0xFF, 0xFF, 0xFF};
        for (uint32_t i = 0; i < 8; ++i) {
            zarnet_mem::write_u8(rdram, zarnet_sext32(kPifBuffer + 8 * c + i), block[i]);
        }
    }
    zarnet_mem::write_u8(rdram, zarnet_sext32(kPifBuffer + 32), 0xFE);
    zarnet_mem::write_u8(rdram, zarnet_sext32(kPifBuffer + 63), 0x01);
}

void main_thread(uint8_t* rdram, zarnet_context* ctx) {
    os(osCreateMesgQueue_zarnet, rdram, ctx, kRetraceQueue, kRetraceQueue + 0x18, 4);
    os(osCreateMesgQueue_zarnet, rdram, ctx, kTaskQueue, kTaskQueue + 0x18, 8);
    os(osCreateMesgQueue_zarnet, rdram, ctx, kSiQueue, kSiQueue + 0x18, 4);
    os(osViSetEvent_zarnet, rdram, ctx, kRetraceQueue, 1, 1);
    os(osSetEventMesg_zarnet, rdram, ctx, velmoor::events::EVENT_SP, kTaskQueue, 2);
    os(osSetEventMesg_zarnet, rdram, ctx, velmoor::events::EVENT_DP, kTaskQueue, 3);
    os(osSetEventMesg_zarnet, rdram, ctx, velmoor::events::EVENT_SI, kSiQueue, 4);
    zarnet_mem::write_u32(rdram, zarnet_sext32(kViMode + 4), 0x0000311E); // control
    zarnet_mem::write_u32(rdram, zarnet_sext32(kViMode + 8), 320);       // width
    os(osViSetMode_zarnet, rdram, ctx, kViMode);
    os(osAiSetFrequency_zarnet, rdram, ctx, 32000);
    write_task(rdram, kGfxTask, velmoor::M_GFXTASK);
    write_task(rdram, kAudioTask, velmoor::M_AUDTASK);
    bool in_band = false;
    for (uint32_t frame = 0;; ++frame) {
        os(osRecvMesg_zarnet, rdram, ctx, kRetraceQueue, kScratch, 1);
        write_pad_request(rdram);
        os(__osSiRawStartDma_zarnet, rdram, ctx, 1, kPifBuffer);
        os(osRecvMesg_zarnet, rdram, ctx, kSiQueue, kScratch, 1);
        os(__osSiRawStartDma_zarnet, rdram, ctx, 0, kPifBuffer);
        os(osRecvMesg_zarnet, rdram, ctx, kSiQueue, kScratch, 1);
        const bool busy = (static_cast<uint32_t>(os(osAiGetStatus_zarnet, rdram, ctx)) & 0x80000000u) != 0;
        const uint32_t queued = static_cast<uint32_t>(os(osAiGetLength_zarnet, rdram, ctx)) >> 2;
        const uint32_t samples = busy ? 0 : audio_frame_size(queued, in_band);
        if (samples != 0) {
            os(osSpTaskStartGo_zarnet, rdram, ctx, kAudioTask);
            os(osRecvMesg_zarnet, rdram, ctx, kTaskQueue, kScratch, 1); // SP
        }
        os(osSpTaskStartGo_zarnet, rdram, ctx, kGfxTask);
        for (int done = 0; done < 2;) { // SP and DP of the graphics task
            os(osRecvMesg_zarnet, rdram, ctx, kTaskQueue, kScratch, 1);
            done++;
        }
        if (samples != 0) {
            for (uint32_t i = 0; i < samples * 4; i += 4) {
                zarnet_mem::write_u32(rdram, zarnet_sext32(kSamples + i), (frame + i) & 0x00FF00FF);
            }
            os(osAiSetNextBuffer_zarnet, rdram, ctx, kSamples, samples * 4);
        }
        os(osViSwapBuffer_zarnet, rdram, ctx, kFramebuffers[frame & 1]);
    }
}

void toy_entry(uint8_t* rdram, zarnet_context* ctx) {
    ctx->r29 = zarnet_sext32(0x80190000);
    zarnet_mem::write_u32(rdram, ctx->r29 + 16, kMainStack);
    zarnet_mem::write_u32(rdram, ctx->r29 + 20, 10);
    os(osCreateThread_zarnet, rdram, ctx, kMainThread, 1, kMainThreadEntry, 0);
    os(osStartThread_zarnet, rdram, ctx, kMainThread);
}

const FuncEntry kFuncs[] = {{toy_entry, 0, 0x40}, {main_thread, 0x100, 0x40}};
const SectionTableEntry kSections[] = {{0x1000, kEntry, 0x200, kFuncs, 2, nullptr, 0, 0, "soak"}};

zarnet::GameEntry toy_game() {
    zarnet::GameEntry entry = qrv_test::test_game_entry();
    entry.entrypoint = toy_entry;
    return entry;
}

// ---- the UI and the user -------------------------------------------------------

// Frames the context presented, and those the UI drew over.
std::atomic<uint64_t> g_presented{0};
std::atomic<uint64_t> g_ui_drawn{0};
Lumir::RenderHookDraw g_ui_draw = nullptr;

void counting_draw(orvane::RenderCommandList* list, orvane::RenderFramebuffer* framebuffer) {
    g_ui_drawn.fetch_add(1);
    g_ui_draw(list, framebuffer);
}

class CountingContext : public qrv::BlankScreenContext {
public:
    using BlankScreenContext::BlankScreenContext;
    void update_screen() override {
        BlankScreenContext::update_screen();
        g_presented.store(presented_frames());
    }
};

// The blank-screen context under the UI's render hooks (which the start-up
// has set by now), with the UI's draws counted.
std::unique_ptr<velmoor::renderer::RendererContext> counting_factory(uint8_t*, velmoor::renderer::WindowHandle window,
                                                                     velmoor::renderer::PresentationMode, bool) {
    const Lumir::RenderHooks hooks = Lumir::GetRenderHooks();
    g_ui_draw = hooks.draw;
    if (hooks.draw != nullptr) Lumir::SetRenderHooks(hooks.init, counting_draw, hooks.deinit);
    return std::make_unique<CountingContext>(window);
}

// A key pressed and released on the program's window (main thread).
void press(SDL_Keycode key) {
    SDL_Event event{};
    event.type = SDL_KEYDOWN;
    event.key.state = SDL_PRESSED;
    event.key.windowID = SDL_GetWindowID(qrv::window);
    event.key.keysym.sym = key;
    event.key.keysym.scancode = SDL_GetScancodeFromKey(key);
    SDL_PushEvent(&event);
    event.type = SDL_KEYUP;
    event.key.state = SDL_RELEASED;
    SDL_PushEvent(&event);
}

bool launcher_shown() {
    const zarnetui::ContextId launcher = zarnetui::get_launcher_context_id();
    return !launcher.is_null() && zarnetui::is_context_shown(launcher);
}

// The index of the focused entry on the shown launcher; -1 otherwise.
int focused_entry() {
    if (!launcher_shown()) return -1;
    const zarnetui::ContextId launcher = zarnetui::get_launcher_context_id();
    launcher.open();
    zarnetui::Element* focused = launcher.get_focused_element();
    launcher.close();
    const auto& entries = zarnetui::get_launcher_menu()->get_game_options_menu()->get_options();
    const auto at = std::find(entries.begin(), entries.end(), focused);
    return at == entries.end() ? -1 : static_cast<int>(at - entries.begin());
}

// What the user does, one stage after another, from the main thread's frame
// pump: waits for the launcher, gives it the focus (the first key focuses
// the entry under the pointer, if any, else the start entry), brings the
// focus to the start entry, starts the game and plays.
enum class Stage { launcher, focusing, on_start_entry, starting, playing };
Stage g_stage = Stage::launcher;
uint64_t g_stage_presented = 0;
uint64_t g_ui_drawn_at_play = 0;
std::string g_failure; // main thread until the program returns

// A stage that waits longer than this many presented frames fails the run.
constexpr uint64_t kStageFrames = 1200;

void enter(Stage stage) {
    g_stage = stage;
    g_stage_presented = g_presented.load();
}

void drive_user() {
    switch (g_stage) {
    case Stage::launcher:
        if (!launcher_shown() || g_ui_drawn.load() == 0) break;
        press(SDLK_F13);
        enter(Stage::focusing);
        return;
    case Stage::focusing:
        if (const int entry = focused_entry(); entry >= 0) {
            for (int i = entry; i > 0; --i) press(SDLK_UP);
            enter(Stage::on_start_entry);
            return;
        }
        break;
    case Stage::on_start_entry:
        if (focused_entry() != 0) break;
        press(SDLK_RETURN);
        enter(Stage::starting);
        return;
    case Stage::starting:
        if (!velmoor::is_game_started() || launcher_shown()) break;
        g_ui_drawn_at_play = g_ui_drawn.load();
        enter(Stage::playing);
        return;
    case Stage::playing: return;
    }
    if (g_presented.load() - g_stage_presented <= kStageFrames) return;
    static const char* const waits[] = {"the launcher to be shown", "an entry of the launcher to take the focus",
                                        "the focus on the start entry", "the game to start from the launcher"};
    g_failure = g_ui_drawn.load() == 0
                    ? "The UI did not start: it drew none of the first frames (its reason is in the log above)."
                    : std::string("The user's path stopped: waited in vain for ") +
                          waits[static_cast<int>(g_stage)] + ".";
    g_stage = Stage::playing; // nothing more to do
    velmoor::quit();
}

// ---- measuring -------------------------------------------------------------------

double resident_mib() {
    std::ifstream statm("/proc/self/statm");
    uint64_t size = 0, resident = 0;
    statm >> size >> resident;
    return static_cast<double>(resident * static_cast<uint64_t>(::sysconf(_SC_PAGESIZE))) / (1024.0 * 1024.0);
}

// The resident memory that is not backed by a file (the heap, the driver's
// mappings): what a leak grows. File-backed pages (the libraries) come and go
// as the system reclaims them on a busy machine.
double anonymous_mib() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("RssAnon:", 0) == 0) return std::atof(line.c_str() + 8) / 1024.0;
    }
    return 0.0;
}

// The stereo sample frames still queued on the host, as the audio interface
// tells the game.
uint32_t audio_frames_queued() {
    zarnet_context ctx;
    zarnet_init_context(&ctx);
    osAiGetLength_zarnet(nullptr, &ctx);
    return static_cast<uint32_t>(ctx.r2) / 4;
}

// One moment of the run.
struct Point {
    double seconds;
    double resident_mib;
    double anonymous_mib;
    size_t ui_events;      // waiting in the UI's event queue
    uint32_t audio_frames; // queued on the host
};

// The end of one minute: its last point, the extremes of its points and the
// graphics queue.
struct Sample {
    Point at;
    size_t ui_events_peak;
    uint32_t audio_low, audio_high;
    uint64_t presented, ui_drawn; // in that minute
    velmoor::renderer::GraphicsQueueStats queue;
};

constexpr int kPointsPerMinute = 6;

// Takes a point every ten seconds and a full sample at the end of every
// minute until the program quits.
class Sampler {
public:
    explicit Sampler(int minutes) : thread_([this, minutes] { run(minutes); }) {}
    ~Sampler() {
        {
            std::lock_guard lock(mutex_);
            stop_ = true;
        }
        wake_.notify_all();
        thread_.join();
    }
    std::vector<Sample> samples() {
        std::lock_guard lock(mutex_);
        return samples_;
    }
    std::vector<Point> points() {
        std::lock_guard lock(mutex_);
        return points_;
    }

private:
    void run(int minutes) {
        const auto start = std::chrono::steady_clock::now();
        const auto step = std::chrono::seconds(60 / kPointsPerMinute);
        uint64_t presented = 0, ui_drawn = 0;
        std::unique_lock lock(mutex_);
        for (int k = 1; k <= minutes * kPointsPerMinute; ++k) {
            if (wake_.wait_until(lock, start + k * step, [&] { return stop_; })) {
                return;
            }
            points_.push_back({std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(),
                               resident_mib(), anonymous_mib(), zarnetui::queued_event_count(),
                               audio_frames_queued()});
            if (k % kPointsPerMinute != 0) continue;
            Sample sample{points_.back(), 0, points_.back().audio_frames, 0, 0, 0, {}};
            for (size_t i = points_.size() - kPointsPerMinute; i < points_.size(); ++i) {
                sample.ui_events_peak = std::max(sample.ui_events_peak, points_[i].ui_events);
                sample.audio_low = std::min(sample.audio_low, points_[i].audio_frames);
                sample.audio_high = std::max(sample.audio_high, points_[i].audio_frames);
            }
            sample.presented = g_presented.load() - presented;
            sample.ui_drawn = g_ui_drawn.load() - ui_drawn;
            presented += sample.presented;
            ui_drawn += sample.ui_drawn;
            sample.queue = velmoor::renderer::graphics_queue_stats();
            samples_.push_back(sample);
            std::fprintf(stderr,
                         "[soak] minute %d: resident %.1f MiB (%.1f MiB not file-backed); %llu frames presented, "
                         "%llu drawn by the UI; UI event queue %zu (peak %zu); graphics queue depth %zu (peak %zu), "
                         "presents replaced %llu, skipped %llu; audio queued %u frames (%u to %u)\n",
                         k / kPointsPerMinute, sample.at.resident_mib, sample.at.anonymous_mib,
                         static_cast<unsigned long long>(sample.presented),
                         static_cast<unsigned long long>(sample.ui_drawn), sample.at.ui_events, sample.ui_events_peak,
                         sample.queue.depth, sample.queue.peak,
                         static_cast<unsigned long long>(sample.queue.replaced_screen_updates),
                         static_cast<unsigned long long>(sample.queue.skipped_screen_updates),
                         sample.at.audio_frames, sample.audio_low, sample.audio_high);
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    bool stop_ = false;
    std::vector<Sample> samples_;
    std::vector<Point> points_;
    std::thread thread_; // last
};

// Memory counts as flat when it grows by less than this once warmed up.
constexpr double kFlatMiBPerHour = 0.5;

// The least-squares slope in MiB an hour of one measure of the points after
// the warm-up (a quarter of the run, three minutes at most); 0 with fewer
// than two points.
double slope(const std::vector<Point>& points, double Point::*measure, double warm_up_seconds, size_t& used) {
    double n = 0, st = 0, sm = 0, stt = 0, stm = 0;
    for (const Point& p : points) {
        if (p.seconds < warm_up_seconds) continue;
        const double hours = p.seconds / 3600.0;
        n += 1;
        st += hours;
        sm += p.*measure;
        stt += hours * hours;
        stm += hours * (p.*measure);
    }
    used = static_cast<size_t>(n);
    const double d = n * stt - st * st;
    return n >= 2 && d > 0 ? (n * stm - st * sm) / d : 0.0;
}

// The runtime's start with the port's frame pump wrapped: the user acts from
// it, and the moment the quit is first seen on the main thread is known
// (shutdown lasts from there to the runtime's return).
void (*g_port_update_gfx)(void*) = nullptr;
std::chrono::steady_clock::time_point g_quit_seen;

void user_update_gfx(void* data) {
    g_port_update_gfx(data);
    if (!velmoor::is_quitting()) drive_user();
    if (velmoor::is_quitting() && g_quit_seen == std::chrono::steady_clock::time_point{}) {
        g_quit_seen = std::chrono::steady_clock::now();
    }
}

int start_with_user(const zarnet::RuntimeCallbacks& callbacks, const zarnet::StartHooks& hooks) {
    zarnet::RuntimeCallbacks wrapped = callbacks;
    g_port_update_gfx = callbacks.gfx.update_gfx;
    wrapped.gfx.update_gfx = user_update_gfx;
    return zarnet::start(wrapped, hooks);
}

int soak_minutes() {
    const char* text = std::getenv("QRV_SOAK_MINUTES");
    const int minutes = text != nullptr ? std::atoi(text) : 1;
    return std::max(minutes, 1);
}

// A pad that presses A, B and START in turn and sweeps the stick, for the
// whole run (from the game's start).
std::string input_script(int minutes) {
    std::string text;
    const char* inputs[] = {"A", "B X=1", "START", "Z Y=-0.5", "CU CD", ""};
    const uint64_t ticks = static_cast<uint64_t>(minutes + 1) * 60 * 60;
    for (uint64_t tick = 30, i = 0; tick < ticks; tick += 15, ++i) {
        text += std::to_string(tick) + " " + inputs[i % std::size(inputs)] + "\n";
    }
    return text;
}

void BM_SoakToyGame(benchmark::State& state) {
    const int minutes = soak_minutes();
    for (auto _ : state) {
        // Without its assets the UI starts bare (no fonts, no style sheet),
        // which is not the UI a user runs.
        if (const auto font = zarnetui::file::get_asset_path(qrv::primary_font_file); !std::filesystem::exists(font)) {
            const std::string why = "The UI's assets are not beside the bench (no " + font.string() + ").";
            qrv_bench::fail(state, why.c_str());
            return;
        }
        const zarnet::GameEntry game = toy_game();
        qrv_test::DataFolder data;
        // Stored as a load from the launcher stores it, so the launcher offers to start the game.
        data.write_test_image((std::string(game.game_id.begin(), game.game_id.end()) + ".z64").c_str());
        const auto script = data.folder() / "pad.txt";
        std::ofstream(script) << input_script(minutes);
        setenv("APP_FOLDER_PATH", data.path().c_str(), 1);
        unsetenv("QRV_AUTOBOOT");
        // A few seconds past the last sample.
        setenv("QRV_QUIT_AFTER", std::to_string(minutes * 60 + 5).c_str(), 1);
        setenv("GORM_INPUT_SCRIPT", script.c_str(), 1);
        qrv::ProgramOptions options;
        options.game = game;
        // The program's own set-up (file dialogs, font, settings, launcher, ...)
        // with the blank-screen context for the renderer.
        options.seams = qrv::program_seams();
        options.seams.create_render_context = counting_factory;
        options.register_sections = [] { zarnet::overlays::register_overlays(kSections, std::size(kSections)); };
        options.message_box = [](const char* text) { std::fprintf(stderr, "message box: %s\n", text); };
        options.start_runtime = start_with_user;
        std::vector<Sample> samples;
        std::vector<Point> points;
        std::chrono::steady_clock::time_point ended;
        int status = 0;
        {
            Sampler sampler(minutes);
            status = qrv::run_program(0, nullptr, options);
            ended = std::chrono::steady_clock::now();
            samples = sampler.samples();
            points = sampler.points();
        }
        if (!g_failure.empty()) {
            qrv_bench::fail(state, g_failure.c_str());
            return;
        }
        if (status != 0) {
            qrv_bench::fail(state, "The program ended with an error.");
            return;
        }
        if (g_stage != Stage::playing) {
            qrv_bench::fail(state, "The run ended before the game was started from the launcher.");
            return;
        }
        if (samples.empty()) {
            qrv_bench::fail(state, "No sample was taken.");
            return;
        }
        double low = samples.front().at.resident_mib, high = low;
        size_t peak = 0, ui_events_peak = 0;
        uint32_t audio_low = samples.front().audio_low, audio_high = 0;
        for (const Sample& s : samples) {
            low = std::min(low, s.at.resident_mib);
            high = std::max(high, s.at.resident_mib);
            peak = std::max(peak, s.queue.peak);
            ui_events_peak = std::max(ui_events_peak, s.ui_events_peak);
            audio_low = std::min(audio_low, s.audio_low);
            audio_high = std::max(audio_high, s.audio_high);
        }
        // Every minute of play is drawn under the UI: a minute with frames
        // but none drawn by it means the UI stopped.
        for (size_t m = 0; m < samples.size(); ++m) {
            if (samples[m].presented != 0 && samples[m].ui_drawn == 0) {
                const std::string why = "The UI drew no frame in minute " + std::to_string(m + 1) + ".";
                qrv_bench::fail(state, why.c_str());
                return;
            }
        }
        const uint64_t ui_drawn_in_play = g_ui_drawn.load() - g_ui_drawn_at_play;
        const double warm_up = std::min(180.0, minutes * 60.0 / 4);
        size_t used = 0;
        const double resident_slope = slope(points, &Point::resident_mib, warm_up, used);
        const double anonymous_slope = slope(points, &Point::anonymous_mib, warm_up, used);
        const bool flat = anonymous_slope < kFlatMiBPerHour;
        std::fprintf(stderr,
                     "[soak] after the first %.0f s, over %zu points: resident memory %+.2f MiB an hour, of it not "
                     "file-backed %+.2f MiB an hour (%.1f MiB at the first minute, %.1f at the last): %s (flat means "
                     "under %.1f MiB an hour); %llu frames drawn by the UI in play; UI event queue peak %zu; audio "
                     "queued %u to %u frames\n",
                     warm_up, used, resident_slope, anonymous_slope, samples.front().at.anonymous_mib,
                     samples.back().at.anonymous_mib, flat ? "flat" : "GROWING", kFlatMiBPerHour,
                     static_cast<unsigned long long>(ui_drawn_in_play), ui_events_peak, audio_low, audio_high);
        state.counters["resident_slope_MiB_per_hour"] = resident_slope;
        state.counters["anonymous_slope_MiB_per_hour"] = anonymous_slope;
        state.counters["memory_flat"] = flat ? 1.0 : 0.0;
        state.counters["minutes"] = static_cast<double>(samples.size());
        state.counters["resident_first_MiB"] = samples.front().at.resident_mib;
        state.counters["resident_last_MiB"] = samples.back().at.resident_mib;
        state.counters["resident_spread_MiB"] = high - low;
        state.counters["anonymous_first_MiB"] = samples.front().at.anonymous_mib;
        state.counters["anonymous_last_MiB"] = samples.back().at.anonymous_mib;
        state.counters["ui_frames_drawn_in_play"] = static_cast<double>(ui_drawn_in_play);
        state.counters["ui_event_queue_peak"] = static_cast<double>(ui_events_peak);
        state.counters["ui_event_queue_last"] = static_cast<double>(samples.back().at.ui_events);
        state.counters["queue_depth_last"] = static_cast<double>(samples.back().queue.depth);
        state.counters["queue_peak"] = static_cast<double>(peak);
        state.counters["audio_frames_queued_low"] = static_cast<double>(audio_low);
        state.counters["audio_frames_queued_peak"] = static_cast<double>(audio_high);
        state.counters["queue_capacity"] = static_cast<double>(velmoor::renderer::GraphicsThread::QueueCapacity);
        state.counters["shutdown_s"] = std::chrono::duration<double>(ended - g_quit_seen).count();
    }
}
BENCHMARK(BM_SoakToyGame)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

} // namespace

int main(int argc, char** argv) { qrv_bench::run_and_exit(argc, argv); }
