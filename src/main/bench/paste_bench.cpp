// What a large paste costs the program, as a user meets it: the whole
// program (its renderer and UI, no game) on the options page
// of a text mod with the keyboard in Label; another program owns the
// clipboard with a text of 1, 10 or 16 MiB and sends it at once in chunks of
// 256 KiB (INCR); the keys come through XTest: Ctrl+V, then Ctrl+A and
// Backspace once the text is in the field, then Escape twice (the keyboard to
// Back, and the page closed). It reports the longest time between two frames
// from the key until the page closed, when the paste reached the field, how
// long Escape took to close the page, the peak memory above what the program
// held just before the key, and what it still held above that once the field
// was emptied and once the page was closed. A second benchmark closes the
// window (WM_DELETE_WINDOW) some time after the key of a 16 MiB paste and
// reports how long the program then took to end. Each run is a process of
// its own, and so is the clipboard's owner. Not run by CI:
//
//   build/src/main/qrv_paste_bench
//
// needs a display (Xvfb is enough; scripts/test_env.sh sets one up) and
// Vulkan (lavapipe is enough).
#include <benchmark/benchmark.h>

#include <SDL.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "display/clipboard_owner.hpp"
#include "display/program_child.hpp"
#include "program_bench.hpp"
#include "lumir/lumir_render_hooks.h"
#include "qrv/gfx.hpp"
#include "qrv/lumir_context.hpp"
#include "qrv/program_seams.hpp"
#include "qrv/startup.hpp"
#include "startup_fixture.hpp"
#include "velmoor/game_status.hpp"
#include "zarnet/config.hpp"
#include "zarnet/mod_facade.hpp"
#include "zarnet/start.hpp"
#include "zarnetui/ui_config_option.hpp"
#include "zarnetui/ui_document.hpp"
#include "zarnetui/ui_state.hpp"
#include "zarnetui/ui_text_input.hpp"

// Last: Xlib's macros clash with names of ours.
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace {

using Clock = std::chrono::steady_clock;

double seconds_between(Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double>(b - a).count();
}

// ---- in the program's process ----------------------------------------------

// When each frame was presented (the graphics thread).
std::mutex g_frames_mutex;
std::vector<Clock::time_point> g_frames;

// Every presented frame passes the UI's draw hook once.
Lumir::RenderHookDraw g_ui_draw = nullptr;

void timed_draw(orvane::RenderCommandList* list, orvane::RenderFramebuffer* framebuffer) {
    if (g_ui_draw != nullptr) g_ui_draw(list, framebuffer);
    std::lock_guard lock(g_frames_mutex);
    g_frames.push_back(Clock::now());
}

std::unique_ptr<velmoor::renderer::RendererContext> timed_factory(uint8_t* rdram,
                                                                  velmoor::renderer::WindowHandle window,
                                                                  velmoor::renderer::PresentationMode mode,
                                                                  bool developer_mode) {
    const Lumir::RenderHooks hooks = Lumir::GetRenderHooks();
    g_ui_draw = hooks.draw;
    Lumir::SetRenderHooks(hooks.init, timed_draw, hooks.deinit);
    return qrv::create_lumir_context(rdram, window, mode, developer_mode);
}

size_t frames_presented() {
    std::lock_guard lock(g_frames_mutex);
    return g_frames.size();
}

// The longest time between two frames presented from `from` to `to`,
// counting `from` and `to` themselves as the ends.
double longest_gap(Clock::time_point from, Clock::time_point to) {
    std::lock_guard lock(g_frames_mutex);
    double longest = 0;
    Clock::time_point last = from;
    for (const Clock::time_point t : g_frames) {
        if (t <= from || t > to) continue;
        longest = std::max(longest, seconds_between(last, t));
        last = t;
    }
    return std::max(longest, seconds_between(last, to));
}

enum class Step { opening, focusing, pasting, emptying, closing, settling_closed, done };

struct Run {
    bool close_window = false;     // else the whole flow
    double close_after = 0;        // s after the key
    Step step = Step::opening;
    int page_step = 0;
    Display* x = nullptr;
    ::Window game = 0;
    size_t frames_at = 0;          // frames presented when the step began
    long long mark_kib = 0;
    Clock::time_point key, applied, escape, closed, close_sent;
    std::map<std::string, double> figures;
    std::string failure;
};
Run g_run;
void (*g_port_update_gfx)(void*) = nullptr;

std::string stored_label() {
    const zarnet::config::Config* config = zarnet::mods::get_mod_config("textmod");
    if (config == nullptr) return {};
    const zarnet::config::ConfigValueVariant value = config->get_option_value("label");
    const std::string* text = std::get_if<std::string>(&value);
    return text != nullptr ? *text : std::string();
}

void press(KeySym sym, bool down) {
    XTestFakeKeyEvent(g_run.x, XKeysymToKeycode(g_run.x, sym), down ? True : False, CurrentTime);
}
void type(KeySym sym, bool control = false) {
    if (control) press(XK_Control_L, true);
    press(sym, true);
    press(sym, false);
    if (control) press(XK_Control_L, false);
    XFlush(g_run.x);
}

bool frames_since_step(size_t count) { return frames_presented() >= g_run.frames_at + count; }
void next(Step step) {
    g_run.step = step;
    g_run.frames_at = frames_presented();
}

void fail(const char* why) {
    g_run.failure = why;
    velmoor::quit();
}

void driving_update_gfx(void* data) {
    g_port_update_gfx(data);
    Run& r = g_run;
    switch (r.step) {
    case Step::opening: {
        if (frames_presented() < 5) return;
        const zarnetui::ContextId page = qrv_display_test::open_mod_page(r.page_step);
        if (page.is_null()) return;
        SDL_SysWMinfo info;
        SDL_VERSION(&info.version);
        if (!SDL_GetWindowWMInfo(qrv::window, &info)) return fail("no X window");
        r.game = info.info.x11.window;
        r.x = XOpenDisplay(nullptr);
        if (r.x == nullptr) return fail("no display of its own");
        XSetInputFocus(r.x, r.game, RevertToParent, CurrentTime);
        XSync(r.x, False);
        qrv_display_test::in_context(page, [&] {
            auto* label = qrv_display_test::find_below<zarnetui::ConfigOptionString>(page.get_root_element());
            if (label != nullptr) label->get_text_input()->focus();
        });
        next(Step::focusing);
        return;
    }
    case Step::focusing:
        if ((SDL_GetWindowFlags(qrv::window) & SDL_WINDOW_INPUT_FOCUS) == 0 || SDL_IsTextInputActive() != SDL_TRUE ||
            !frames_since_step(30)) {
            return;
        }
        r.mark_kib = qrv_display_test::status_kib("VmRSS");
        std::ofstream("/proc/self/clear_refs") << "5";  // the peak starts again from here
        r.key = Clock::now();
        type(XK_v, true);
        next(Step::pasting);
        return;
    case Step::pasting:
        if (r.close_window) {
            if (seconds_between(r.key, Clock::now()) < r.close_after) return;
            XEvent event{};
            event.xclient.type = ClientMessage;
            event.xclient.window = r.game;
            event.xclient.message_type = XInternAtom(r.x, "WM_PROTOCOLS", False);
            event.xclient.format = 32;
            event.xclient.data.l[0] = long(XInternAtom(r.x, "WM_DELETE_WINDOW", False));
            event.xclient.data.l[1] = CurrentTime;
            XSendEvent(r.x, r.game, False, NoEventMask, &event);
            XFlush(r.x);
            r.close_sent = Clock::now();
            next(Step::done);
            return;
        }
        if (r.applied == Clock::time_point{}) {
            if (stored_label().empty()) return;
            r.applied = Clock::now();
            r.frames_at = frames_presented();
        }
        if (!frames_since_step(30)) return;
        r.figures["peak_MiB"] = double(qrv_display_test::status_kib("VmHWM") - r.mark_kib) / 1024;
        r.figures["held_with_the_text_MiB"] = double(qrv_display_test::status_kib("VmRSS") - r.mark_kib) / 1024;
        type(XK_a, true);
        type(XK_BackSpace);
        next(Step::emptying);
        return;
    case Step::emptying:
        if (!stored_label().empty()) {
            r.frames_at = frames_presented();
            return;
        }
        if (!frames_since_step(30)) return;
        r.figures["held_once_emptied_MiB"] = double(qrv_display_test::status_kib("VmRSS") - r.mark_kib) / 1024;
        r.escape = Clock::now();
        type(XK_Escape);
        type(XK_Escape);
        next(Step::closing);
        return;
    case Step::closing:
        if (!qrv_display_test::mod_page_context().is_null()) return;
        r.closed = Clock::now();
        next(Step::settling_closed);
        return;
    case Step::settling_closed:
        if (!frames_since_step(30)) return;
        r.figures["held_once_closed_MiB"] = double(qrv_display_test::status_kib("VmRSS") - r.mark_kib) / 1024;
        r.figures["longest_frame_gap_ms"] = longest_gap(r.key, r.closed) * 1e3;
        r.figures["key_to_field_ms"] = seconds_between(r.key, r.applied) * 1e3;
        r.figures["escape_to_closed_ms"] = seconds_between(r.escape, r.closed) * 1e3;
        next(Step::done);
        velmoor::quit();
        return;
    case Step::done: return;
    }
}

int start_driving(const zarnet::RuntimeCallbacks& callbacks, const zarnet::StartHooks& hooks) {
    zarnet::RuntimeCallbacks wrapped = callbacks;
    g_port_update_gfx = callbacks.gfx.update_gfx;
    wrapped.gfx.update_gfx = driving_update_gfx;
    return zarnet::start(wrapped, hooks);
}

// The program, in this process (a child): its figures as "figure name value"
// lines on standard output, or "failed why".
void run_program(bool close_window, double close_after) {
    qrv_test::DataFolder data;
    const std::filesystem::path folder = data.folder() / "data";
    std::filesystem::create_directories(folder / "mods");
    qrv_display_test::write_text_mod(folder / "mods");
    setenv("APP_FOLDER_PATH", folder.c_str(), 1);
    unsetenv("QRV_AUTOBOOT");
    setenv("QRV_QUIT_AFTER", "300", 1);  // a stop for a run that never settles
    // A read slowed by a loaded machine still pastes: what is measured is
    // what the paste costs once read.
    qrv::set_paste_answer_time(std::chrono::seconds(60));
    g_run.close_window = close_window;
    g_run.close_after = close_after;
    qrv::ProgramOptions program;
    program.game = qrv_test::test_game_entry();
    program.game.mod_game_id = "qrv-startup-test";
    // The program's own set-up, with its frames timed.
    program.seams = qrv::program_seams();
    program.seams.create_render_context = timed_factory;
    program.message_box = [](const char* text) { std::fprintf(stderr, "message box: %s\n", text); };
    program.start_runtime = start_driving;
    const int status = qrv::run_program(0, nullptr, program);
    const Clock::time_point ended = Clock::now();
    if (status != 0 && g_run.failure.empty()) g_run.failure = "the program ended with an error";
    if (close_window) {
        if (g_run.close_sent == Clock::time_point{}) {
            g_run.failure = "the window was never closed";
        } else {
            g_run.figures["close_to_end_ms"] = seconds_between(g_run.close_sent, ended) * 1e3;
            g_run.figures["label_bytes_stored"] = double(stored_label().size());
        }
    } else if (g_run.failure.empty() && g_run.step != Step::done) {
        g_run.failure = "the page did not close";
    }
    if (!g_run.failure.empty()) std::printf("failed %s\n", g_run.failure.c_str());
    for (const auto& [name, value] : g_run.figures) std::printf("figure %s %f\n", name.c_str(), value);
    std::fflush(stdout);
}

// ---- in the benchmark's process --------------------------------------------

// Runs `body` in a fork of this process (it has one thread) and returns what
// it wrote on standard output; `ended` says whether it exited with status 0.
std::string in_child(const std::function<void()>& body, bool& ended) {
    std::fflush(nullptr);
    int out[2];
    ended = false;
    if (::pipe(out) != 0) return {};
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(out[0]);
        ::dup2(out[1], STDOUT_FILENO);
        body();
        std::fflush(nullptr);
        std::_Exit(0);
    }
    ::close(out[1]);
    std::string text;
    char buffer[4096];
    for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) > 0;) text.append(buffer, size_t(n));
    ::close(out[0]);
    int status = 0;
    ended = pid > 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return text;
}

// Another program owning the clipboard with `text`, in a process of its own,
// until destroyed.
class OwnerProcess {
public:
    explicit OwnerProcess(const std::string& text) {
        int ready[2], stop[2];
        if (::pipe(ready) != 0 || ::pipe(stop) != 0) return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(ready[0]);
            ::close(stop[1]);
            qrv_display_test::OwnerSetup setup;
            setup.text = text;
            setup.incr_chunk = 256 << 10;
            qrv_display_test::ClipboardOwner owner(std::getenv("DISPLAY"), setup);
            const char answer = owner.failure().empty() ? 1 : 0;
            [[maybe_unused]] const ssize_t written = ::write(ready[1], &answer, 1);
            char byte;
            [[maybe_unused]] const ssize_t got = ::read(stop[0], &byte, 1);  // until the parent's end closes
            std::_Exit(0);
        }
        ::close(ready[1]);
        ::close(stop[0]);
        stop_ = stop[1];
        char answer = 0;
        ok_ = ::read(ready[0], &answer, 1) == 1 && answer == 1;
        ::close(ready[0]);
    }
    ~OwnerProcess() {
        if (stop_ >= 0) ::close(stop_);
        if (pid_ > 0) ::waitpid(pid_, nullptr, 0);
    }
    bool ok() const { return ok_; }

private:
    pid_t pid_ = -1;
    int stop_ = -1;
    bool ok_ = false;
};

// Every code point from U+00A0 to U+FFFD but the surrogates, over and over:
// a glyph of its own each, the fonts' worst case.
std::string every_code_point(size_t bytes) {
    std::string text;
    text.reserve(bytes + 4);
    for (char32_t cp = 0xA0; text.size() + 3 <= bytes; cp = cp >= 0xFFFD ? 0xA0 : cp + 1) {
        if (cp >= 0xD800 && cp <= 0xDFFF) continue;
        if (cp < 0x800) {
            text += char(0xC0 | cp >> 6);
        } else {
            text += char(0xE0 | cp >> 12);
            text += char(0x80 | (cp >> 6 & 0x3F));
        }
        text += char(0x80 | (cp & 0x3F));
    }
    return text;
}

void measure(benchmark::State& state, const std::string& text, bool close_window, double close_after) {
    if (std::getenv("DISPLAY") == nullptr) return qrv_bench::fail(state, "no display (scripts/test_env.sh)");
    for (auto _ : state) {
        OwnerProcess owner(text);
        if (!owner.ok()) return qrv_bench::fail(state, "the clipboard's owner did not start");
        bool ended = false;
        const std::string out = in_child([&] { run_program(close_window, close_after); }, ended);
        std::istringstream lines(out);
        std::string line;
        bool measured = false;
        while (std::getline(lines, line)) {
            if (line.rfind("failed ", 0) == 0) return qrv_bench::fail(state, line.c_str());
            std::istringstream words(line);
            std::string word, name;
            double value = 0;
            if (words >> word >> name >> value && word == "figure") {
                state.counters[name] = value;
                measured = true;
            }
        }
        if (!ended || !measured) {
            std::fputs(out.c_str(), stderr);
            return qrv_bench::fail(state, "the program's run did not end as it should");
        }
    }
}

// range(0): MiB; range(1): 1 every code point, else words.
void BM_LargePaste(benchmark::State& state) {
    const size_t bytes = size_t(state.range(0)) << 20;
    measure(state, state.range(1) == 1 ? every_code_point(bytes) : qrv_display_test::text_of_size(bytes), false, 0);
}
BENCHMARK(BM_LargePaste)
    ->Args({1, 0})
    ->Args({10, 0})
    ->Args({16, 0})
    ->Args({16, 1})
    ->ArgNames({"MiB", "every_code_point"})
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

// range(0): ms from the key to the window's close.
void BM_CloseTheWindowDuringALargePaste(benchmark::State& state) {
    measure(state, qrv_display_test::text_of_size(16u << 20), true, double(state.range(0)) / 1000);
}
BENCHMARK(BM_CloseTheWindowDuringALargePaste)
    ->Arg(300)
    ->Arg(1500)
    ->ArgNames({"close_after_ms"})
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

} // namespace

int main(int argc, char** argv) { qrv_bench::run_and_exit(argc, argv); }
