// The window mode in the whole program with the renderer, under a window
// manager (openbox on an Xvfb screen of the test's own): F11 pressed one
// press at a time, four presses in a row, held (key repeats), Apply with
// each mode and the window manager's own changes in between. After each, the window's state as the window manager
// keeps it (_NET_WM_STATE), the Graphics page, the committed mode and
// graphics.json agree; the next start opens in the mode last shown. On a
// data folder the program cannot write, a failed Apply leaves the window as
// it is and the next F11 flips it.
//
// One child process per run. Each step acts once the program shows what it
// waits for: the committed mode, then screen updates the graphics thread took
// after it (the renderer has had the configuration), then the X property.
// Nothing waits for a time to pass; the bound on a step only ends a run that
// never gets there.
#include <gtest/gtest.h>

#include <SDL.h>
#include <fcntl.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "../startup_fixture.hpp"
#include "child_process.hpp"
#include "program_child.hpp"
#include "qrv/gfx.hpp"
#include "qrv/launcher.hpp"
#include "qrv/lumir_context.hpp"
#include "qrv/settings_tabs.hpp"
#include "qrv/startup.hpp"
#include "velmoor/game_status.hpp"
#include "zarnet.h"
#include "zarnetui/file.hpp"
#include "zarnetui/ui_config.hpp"
#include "zarnetui/ui_config_graphics.hpp"
#include "zarnetui/ui_config_tabs.hpp"
#include "zarnetui/ui_label.hpp"
#include "zarnetui/ui_launcher.hpp"
#include "zarnetui/ui_prompt.hpp"
#include "zarnetui/ui_state.hpp"
#include <zrml/Core.h>

// Last: Xlib's macros (None, Bool, Status), which SDL_syswm.h brings too,
// clash with names of ours.
#include <SDL_syswm.h>

#include "own_desktop.hpp"

namespace {

namespace fs = std::filesystem;
namespace cfg = zarnetui::config;
namespace gfx_options = cfg::graphics::options;
using qrv_display_test::OwnDesktop;
using qrv_display_test::program_on_path;
using zarnetui::ContextId;
using Clock = std::chrono::steady_clock;

// ---- in the child ------------------------------------------------------------

// Screen updates the graphics thread has finished.
std::atomic<uint64_t> g_updates{0};

class CountingLumirContext : public qrv::LumirContext {
public:
    using LumirContext::LumirContext;
    void update_screen() override {
        LumirContext::update_screen();
        g_updates.fetch_add(1);
    }
};

std::unique_ptr<velmoor::renderer::RendererContext> lumir_factory(uint8_t* rdram,
                                                                  velmoor::renderer::WindowHandle window,
                                                                  velmoor::renderer::PresentationMode mode,
                                                                  bool developer_mode) {
    qrv::LumirContext::Options options;
    options.rdram_size = ZARNET_GUEST_RW_SIZE;
    options.ui = qrv::graphics_tab_services();
    return std::make_unique<CountingLumirContext>(rdram, window, mode, developer_mode, std::move(options));
}

// The window's full-screen state as the window manager has set it, read on
// a connection of the test's own.
class WmState {
public:
    ~WmState() {
        if (x_ != nullptr) XCloseDisplay(x_);
    }
    // 1 full screen, 0 not, -1 not known (no window yet).
    int full_screen() {
        if (x_ == nullptr && !open()) return -1;
        Atom type = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        int full = 0;
        if (XGetWindowProperty(x_, window_, state_, 0, 64, False, XA_ATOM, &type, &format, &count, &after, &data) !=
            Success) {
            return -1;
        }
        const Atom* atoms = reinterpret_cast<const Atom*>(data);
        for (unsigned long i = 0; type == XA_ATOM && i < count; ++i) {
            if (atoms[i] == full_) full = 1;
        }
        if (data != nullptr) XFree(data);
        return full;
    }

    // The window's client area on the screen and the screen's size; empty
    // before the window exists.
    std::optional<SDL_Rect> area() {
        if (x_ == nullptr && !open()) return std::nullopt;
        XWindowAttributes a{};
        int x = 0, y = 0;
        ::Window child = 0;
        if (XGetWindowAttributes(x_, window_, &a) == 0 ||
            XTranslateCoordinates(x_, window_, DefaultRootWindow(x_), 0, 0, &x, &y, &child) == 0) {
            return std::nullopt;
        }
        return SDL_Rect{x, y, a.width, a.height};
    }
    SDL_Rect screen() {
        if (x_ == nullptr && !open()) return {};
        return {0, 0, DisplayWidth(x_, DefaultScreen(x_)), DisplayHeight(x_, DefaultScreen(x_))};
    }
    // The window's top-level ancestor on the screen, inside its X border:
    // the window manager's frame around the window (its title bar at the
    // top), or the window itself without one.
    std::optional<SDL_Rect> frame() {
        if (x_ == nullptr && !open()) return std::nullopt;
        ::Window top = window_;
        for (;;) {
            ::Window root = 0, parent = 0, *children = nullptr;
            unsigned count = 0;
            if (XQueryTree(x_, top, &root, &parent, &children, &count) == 0) return std::nullopt;
            if (children != nullptr) XFree(children);
            if (parent == root || parent == 0) break;
            top = parent;
        }
        XWindowAttributes a{};
        if (XGetWindowAttributes(x_, top, &a) == 0) return std::nullopt;
        return SDL_Rect{a.x + a.border_width, a.y + a.border_width, a.width, a.height};
    }

    // Whether a window manager has the window in a frame of its own.
    bool framed() {
        if (x_ == nullptr && !open()) return false;
        ::Window root = 0, parent = 0, *children = nullptr;
        unsigned count = 0;
        if (XQueryTree(x_, window_, &root, &parent, &children, &count) == 0) return false;
        if (children != nullptr) XFree(children);
        return parent != root && parent != 0;
    }

    // Whether a window manager lists the window among those it manages
    // (_NET_CLIENT_LIST on the root window).
    bool listed() {
        if (x_ == nullptr && !open()) return false;
        Atom type = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        bool found = false;
        if (XGetWindowProperty(x_, DefaultRootWindow(x_), XInternAtom(x_, "_NET_CLIENT_LIST", False), 0, 4096, False,
                               XA_WINDOW, &type, &format, &count, &after, &data) == Success &&
            type == XA_WINDOW) {
            const auto* windows = reinterpret_cast<const ::Window*>(data);
            for (unsigned long i = 0; i < count; ++i) found = found || windows[i] == window_;
        }
        if (data != nullptr) XFree(data);
        return found;
    }

    ::Window id() {
        if (x_ == nullptr) open();
        return window_;
    }

    // Asks the window manager to change the mode itself, as a pager or a
    // key binding of the window manager's own does.
    void ask(bool full) {
        if (x_ == nullptr && !open()) return;
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = window_;
        event.xclient.message_type = state_;
        event.xclient.format = 32;
        event.xclient.data.l[0] = full ? 1 : 0;  // add, remove
        event.xclient.data.l[1] = static_cast<long>(full_);
        event.xclient.data.l[3] = 2;  // from a pager: the user's doing
        XSendEvent(x_, DefaultRootWindow(x_), False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
        XFlush(x_);
    }

private:
    bool open() {
        if (qrv::window == nullptr) return false;
        SDL_SysWMinfo info;
        SDL_VERSION(&info.version);
        if (!SDL_GetWindowWMInfo(qrv::window, &info) || info.subsystem != SDL_SYSWM_X11) return false;
        x_ = XOpenDisplay(nullptr);
        if (x_ == nullptr) return false;
        window_ = info.info.x11.window;
        state_ = XInternAtom(x_, "_NET_WM_STATE", False);
        full_ = XInternAtom(x_, "_NET_WM_STATE_FULLSCREEN", False);
        return true;
    }

    Display* x_ = nullptr;
    ::Window window_ = 0;
    Atom state_ = 0, full_ = 0;
};

WmState* g_wm = nullptr;

struct Step {
    std::string name;
    std::function<bool()> ready;
    std::function<void()> act;
};

// Only bounds a step that never gets what it waits for (a loaded machine
// compiling the renderer's pipelines on the CPU takes a while).
constexpr auto step_bound = std::chrono::minutes(3);

std::vector<Step> g_script;
size_t g_next = 0;
Clock::time_point g_step_start;
std::string g_stuck = "none";
std::function<std::string()> g_stuck_detail;  // what the report adds to a step that never got there
std::vector<std::string> g_lines;  // the report, main thread only
fs::path g_data;
int g_inotify = -1;
uint64_t g_updates_at_commit = 0;

void (*g_port_update_gfx)(void*) = nullptr;

void drive_script() {
    if (g_next >= g_script.size()) return;
    Step& step = g_script[g_next];
    if (step.ready()) {
        step.act();
        g_next++;
        g_step_start = Clock::now();
    } else if (Clock::now() - g_step_start > step_bound) {
        g_stuck = step.name;
        if (g_stuck_detail) g_lines.push_back("stuck with " + g_stuck_detail());
        g_next = g_script.size();
        velmoor::quit();
    }
}

void scripted_update_gfx(void* data) {
    g_port_update_gfx(data);
    drive_script();
}

int start_scripted(const zarnet::RuntimeCallbacks& callbacks, const zarnet::StartHooks& hooks) {
    zarnet::RuntimeCallbacks wrapped = callbacks;
    g_port_update_gfx = callbacks.gfx.update_gfx;
    wrapped.gfx.update_gfx = scripted_update_gfx;
    return zarnet::start(wrapped, hooks);
}

void push_key(Uint32 type, SDL_Scancode scancode, Uint8 repeat) {
    SDL_Event event{};
    event.type = type;
    event.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
    event.key.repeat = repeat;
    event.key.windowID = SDL_GetWindowID(qrv::window);
    event.key.keysym.scancode = scancode;
    event.key.keysym.sym = SDL_GetKeyFromScancode(scancode);
    SDL_PushEvent(&event);
}

void press_f11() {
    push_key(SDL_KEYDOWN, SDL_SCANCODE_F11, 0);
    push_key(SDL_KEYUP, SDL_SCANCODE_F11, 0);
}

// A held key: its press, the repeats the window system sends while it is
// held (about 35 in two seconds), its release.
void hold_f11() {
    push_key(SDL_KEYDOWN, SDL_SCANCODE_F11, 0);
    for (int i = 0; i < 35; i++) push_key(SDL_KEYDOWN, SDL_SCANCODE_F11, 1);
    push_key(SDL_KEYUP, SDL_SCANCODE_F11, 0);
}

bool shown(ContextId context) { return !context.is_null() && zarnetui::is_context_shown(context); }

bool launcher_shown() { return shown(zarnetui::get_launcher_context_id()); }

int modal_tab() {
    const ContextId config = cfg::get_config_context_id();
    if (!shown(config)) return -1;
    config.open();
    const int tab = cfg::get_config_modal()->get_current_tab();
    config.close();
    return tab;
}

using qrv_display_test::in_settings;

zarnet::config::Config& graphics() { return cfg::get_config(cfg::graphics::id); }

uint32_t committed_mode() { return std::get<uint32_t>(graphics().get_option_value(gfx_options::wm_option)); }

// What the page shows: the option's value there, applied or not.
uint32_t page_mode() { return std::get<uint32_t>(graphics().get_temp_option_value(gfx_options::wm_option)); }

int file_mode() {
    std::ifstream in(g_data / "graphics.json");
    const nlohmann::json j = in ? nlohmann::json::parse(in, nullptr, false) : nlohmann::json();
    const std::string mode = j.is_object() ? j.value(gfx_options::wm_option, "") : "";
    return mode == "Fullscreen" ? 1 : mode == "Windowed" ? 0 : -1;
}

// Writes of graphics.json seen since the last call (it is written to a
// temporary file and renamed over the old one).
int graphics_file_writes() {
    int writes = 0;
    alignas(inotify_event) char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(g_inotify, buffer, sizeof buffer);
        if (n <= 0) break;
        for (ssize_t at = 0; at < n;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            if (event->len > 0 && std::string(event->name) == "graphics.json") writes++;
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
    }
    return writes;
}

void report(const std::string& what) {
    g_lines.push_back(what + ": window " + std::to_string(g_wm->full_screen()) + " page " +
                      std::to_string(page_mode()) + " committed " + std::to_string(committed_mode()) + " file " +
                      std::to_string(file_mode()));
}

Step on(std::string name, std::function<bool()> ready, std::function<void()> act) {
    return {std::move(name), std::move(ready), std::move(act)};
}

// `act`, then the wait until everything shows `mode`: committed, taken by
// the renderer (two screen updates finished after the commit: the second
// was queued behind the configuration), and set by the window manager.
std::vector<Step> act_and_settle(const std::string& what, std::function<void()> act, uint32_t mode) {
    return {on(what, [] { return true; }, std::move(act)),
            on(what + ": committed", [mode] { return committed_mode() == mode; },
               [] { g_updates_at_commit = g_updates.load(); }),
            on(what + ": taken by the renderer", [] { return g_updates.load() >= g_updates_at_commit + 2; }, [] {}),
            on(what + ": shown by the window", [mode] { return g_wm->full_screen() == int(mode); },
               [what] { report(what); })};
}

// The window manager changes the mode on its own: once the window shows
// it, the committed mode, the page and the file follow.
std::vector<Step> window_manager_sets(const std::string& what, uint32_t mode) {
    return {on(what, [] { return true; }, [mode] { g_wm->ask(mode == 1); }),
            on(what + ": shown by the window", [mode] { return g_wm->full_screen() == int(mode); }, [] {}),
            on(what + ": committed", [mode] { return committed_mode() == mode; }, [what] { report(what); })};
}

void apply_mode(uint32_t mode) {
    in_settings([mode] {
        graphics().set_option_value(gfx_options::wm_option, mode);
        cfg::save_config_or_report(graphics());
    });
}

std::vector<Step> settings_on_graphics() {
    return {on("launcher shown", launcher_shown,
               [] {
                   cfg::set_tab(cfg::graphics::id);
                   cfg::open();
               }),
            on("modal on Graphics", [] { return modal_tab() == 1; }, [] {})};
}

void append(std::vector<Step>& script, std::vector<Step> more) {
    script.insert(script.end(), more.begin(), more.end());
}

// The first run, from a window: six single presses (Fullscreen, Windowed,
// ... ending Windowed), Apply Fullscreen, four presses in a row (back where
// they began), one press more, Apply Windowed, F11 and Apply Windowed at
// once, presses around the window manager's own changes, a held F11 (once:
// Fullscreen).
std::vector<Step> first_run() {
    std::vector<Step> script = settings_on_graphics();
    append(script, {on("at start", [] { return g_wm->full_screen() == 0; }, [] { report("at start"); })});
    for (int i = 1; i <= 6; i++) {
        append(script, act_and_settle("press " + std::to_string(i), press_f11, i % 2));
    }
    append(script, act_and_settle("Apply Fullscreen", [] { apply_mode(1); }, 1));
    append(script, act_and_settle("four presses", [] { for (int i = 0; i < 4; i++) press_f11(); }, 1));
    // One more press after them: a late flip left by the four would show here.
    append(script, act_and_settle("press after the four", press_f11, 0));
    append(script, act_and_settle("Apply Windowed", [] { apply_mode(0); }, 0));
    // Both before the graphics thread takes either: it sees no change of mode.
    append(script, act_and_settle(
                       "F11 and Apply Windowed at once",
                       [] {
                           qrv::PortInputHost().toggle_fullscreen();
                           apply_mode(0);
                       },
                       0));
    // The window manager takes the window out of full screen and puts it
    // back: each next press flips from what the window shows.
    append(script, act_and_settle("press before the window manager", press_f11, 1));
    append(script, window_manager_sets("the window manager leaves full screen", 0));
    append(script, act_and_settle("press after it left", press_f11, 1));
    append(script, act_and_settle("press back", press_f11, 0));
    append(script, window_manager_sets("the window manager enters full screen", 1));
    append(script, act_and_settle("press after it entered", press_f11, 0));
    append(script, act_and_settle(
                       "held",
                       [] {
                           graphics_file_writes();  // only the hold's from here
                           hold_f11();
                       },
                       1));
    append(script, {on("writes counted", [] { return true; },
                       [] {
                           g_lines.push_back("held: graphics.json written " +
                                             std::to_string(graphics_file_writes()) + " times");
                           velmoor::quit();
                       })});
    return script;
}

// The next start: the window opens in the mode last shown.
std::vector<Step> next_run() {
    std::vector<Step> script = settings_on_graphics();
    append(script, {on("shown at start", [] { return g_wm->full_screen() == 1; },
                       [] {
                           report("next start");
                           velmoor::quit();
                       })});
    return script;
}

// ---- where no window manager offers full screen

std::optional<SDL_Rect> g_opened;  // the window's area as it opened

bool operator==(const SDL_Rect& a, const SDL_Rect& b) { return a.x == b.x && a.y == b.y && a.w == b.w && a.h == b.h; }

std::string rect_text(const SDL_Rect& r) {
    return std::to_string(r.x) + "," + std::to_string(r.y) + " " + std::to_string(r.w) + "x" + std::to_string(r.h);
}

// The window's area as the X server has it: "screen" when it covers the
// screen, "as opened" when it is where it opened.
std::string area_text() {
    const std::optional<SDL_Rect> area = g_wm->area();
    if (!area) return "unknown";
    if (*area == g_wm->screen()) return "screen";
    if (g_opened && *area == *g_opened) return "as opened";
    return rect_text(*area);
}

// Where SDL says the window is.
SDL_Rect sdl_area() {
    SDL_Rect r{};
    SDL_GetWindowPosition(qrv::window, &r.x, &r.y);
    SDL_GetWindowSize(qrv::window, &r.w, &r.h);
    return r;
}

// The window covers the screen (full) or is back where it opened, and SDL
// reports it there.
bool area_shows(uint32_t mode) {
    const std::optional<SDL_Rect> area = g_wm->area();
    if (!area || (mode == 0 && !g_opened)) return false;
    return *area == (mode == 1 ? g_wm->screen() : *g_opened) && sdl_area() == *area;
}

void report_area(const std::string& what) {
    g_lines.push_back(what + ": window " + area_text() + " page " + std::to_string(page_mode()) + " committed " +
                      std::to_string(committed_mode()) + " file " + std::to_string(file_mode()));
}

std::string stuck_area() { return "window " + area_text() + " sdl " + rect_text(sdl_area()); }

std::vector<Step> act_and_fill(const std::string& what, std::function<void()> act, uint32_t mode) {
    return {on(what, [] { return true; }, std::move(act)),
            on(what + ": committed", [mode] { return committed_mode() == mode; },
               [] { g_updates_at_commit = g_updates.load(); }),
            on(what + ": taken by the renderer", [] { return g_updates.load() >= g_updates_at_commit + 2; }, [] {}),
            on(what + ": shown by the window and SDL", [mode] { return area_shows(mode); },
               [what] { report_area(what); })};
}

// From a window: five presses, each covering the screen or putting the
// window back where it opened; the last leaves Fullscreen stored.
std::vector<Step> fill_run() {
    std::vector<Step> script = settings_on_graphics();
    append(script, {on("at start", [] { return g_wm->area().has_value(); },
                       [] {
                           g_opened = g_wm->area();
                           report_area("at start");
                       })});
    for (int i = 1; i <= 5; i++) append(script, act_and_fill("press " + std::to_string(i), press_f11, i % 2));
    append(script, {on("done", [] { return true; }, [] { velmoor::quit(); })});
    return script;
}

// The next start, with Fullscreen stored: the window opens covering the
// screen.
std::vector<Step> filled_next_run() {
    std::vector<Step> script = settings_on_graphics();
    append(script, {on("shown at start", [] { return area_shows(1); },
                       [] {
                           report_area("next start");
                           velmoor::quit();
                       })});
    return script;
}

// A start with Windowed stored (a fresh data folder): where the window
// opens, for the parent to hand to the next start ("opened: " and the area),
// then one press, which leaves Fullscreen stored.
std::vector<Step> windowed_start_run() {
    std::vector<Step> script = settings_on_graphics();
    append(script, {on("at start", [] { return g_wm->area().has_value() && g_wm->frame().has_value(); },
                       [] {
                           g_opened = g_wm->area();
                           g_lines.push_back("opened: " + rect_text(*g_opened));
                           const SDL_Rect frame = *g_wm->frame();
                           g_lines.push_back(std::string("title bar ") +
                                             (frame.x >= 0 && frame.y >= 0 ? "on" : "off") + " the screen");
                       })});
    append(script, act_and_fill("press", press_f11, 1));
    append(script, {on("done", [] { return true; }, [] { velmoor::quit(); })});
    return script;
}

// The next start, Fullscreen stored: the window opens covering the screen,
// and F11 puts it where the windowed start opened (g_opened, set by the
// parent), its title bar on the screen.
std::vector<Step> full_screen_start_run() {
    std::vector<Step> script = settings_on_graphics();
    append(script, {on("shown at start", [] { return area_shows(1); }, [] { report_area("next start"); })});
    append(script, act_and_fill("F11", press_f11, 0));
    append(script, {on("done", [] { return g_wm->frame().has_value(); },
                       [] {
                           const SDL_Rect frame = *g_wm->frame();
                           g_lines.push_back(std::string("F11: title bar ") +
                                             (frame.x >= 0 && frame.y >= 0 ? "on" : "off") + " the screen");
                           velmoor::quit();
                       })});
    return script;
}

// ---- a window manager that comes after the program

qrv_display_test::OwnDesktop* g_desktop = nullptr;  // the child's copy of the test's desktop

// The window as large as it fits with the frame SDL reports, where it fits:
// placed by the window manager and fitted by the program (first window).
bool framed_and_fitted() {
    qrv::WindowFrame f;
    SDL_GetWindowBordersSize(qrv::window, &f.top, &f.left, &f.bottom, &f.right);
    SDL_Rect usable{};
    if (f == qrv::WindowFrame{} || SDL_GetDisplayUsableBounds(0, &usable) != 0) return false;
    const qrv::WindowPlacement p = qrv::first_window_placement(usable.x, usable.y, usable.w, usable.h, f);
    const std::optional<SDL_Rect> area = g_wm->area();
    return area && *area == SDL_Rect{p.x, p.y, p.width, p.height} && sdl_area() == *area;
}

std::string stuck_state() {
    return "window manager's full screen " + std::to_string(g_wm->full_screen()) + " window " + area_text() +
           " sdl " + rect_text(sdl_area());
}

// `act`, then the wait until the window manager shows `mode` and the window
// covers the screen (full) or is back at its place (g_opened).
std::vector<Step> act_and_ask(const std::string& what, std::function<void()> act, uint32_t mode) {
    return {on(what, [] { return true; }, std::move(act)),
            on(what + ": committed", [mode] { return committed_mode() == mode; },
               [] { g_updates_at_commit = g_updates.load(); }),
            on(what + ": taken by the renderer", [] { return g_updates.load() >= g_updates_at_commit + 2; }, [] {}),
            on(what + ": shown by the window manager and the window",
               [mode] { return g_wm->full_screen() == int(mode) && area_shows(mode); },
               [what] { report_area(what); })};
}

// With `start_late`, openbox is started once the window is up (on the
// child's own connection to the desktop); then, once openbox has framed it
// and the program has fitted it, two presses.
std::vector<Step> window_manager_run(bool start_late) {
    std::vector<Step> script;
    append(script, {on("at start", [] { return g_wm->area().has_value(); },
                       [start_late] {
                           if (!start_late) return;
                           g_desktop->take_own_connection();
                           if (!g_desktop->start_window_manager()) {
                               g_lines.push_back("openbox: " + g_desktop->failure());
                           }
                       }),
                    on("framed and fitted", framed_and_fitted,
                       [] {
                           g_opened = g_wm->area();
                           report_area("fitted");
                       })});
    append(script, act_and_ask("press 1", press_f11, 1));
    append(script, act_and_ask("press 2", press_f11, 0));
    append(script, {on("done", [] { return true; }, [] { velmoor::quit(); })});
    return script;
}

// ---- window managers that end, are replaced or come while the window is
// in full screen

// Whether a window manager has the window in a frame of its own (metacity
// takes a window in full screen out of its frame).
bool framed() { return g_wm->framed(); }

void report_state(const std::string& what) {
    g_lines.push_back(what + ": window " + area_text() + " state " + std::to_string(g_wm->full_screen()) + " page " +
                      std::to_string(page_mode()) + " committed " + std::to_string(committed_mode()) + " file " +
                      std::to_string(file_mode()));
}

// `act`, then the wait until the window covers the screen (full) or is at
// g_opened, SDL says so, and its state (_NET_WM_STATE) says the mode.
std::vector<Step> act_and_show(const std::string& what, std::function<void()> act, uint32_t mode) {
    return {on(what, [] { return true; }, std::move(act)),
            on(what + ": committed", [mode] { return committed_mode() == mode; },
               [] { g_updates_at_commit = g_updates.load(); }),
            on(what + ": taken by the renderer", [] { return g_updates.load() >= g_updates_at_commit + 2; }, [] {}),
            on(what + ": shown by the window, its state and SDL",
               [mode] { return g_wm->full_screen() == int(mode) && area_shows(mode); },
               [what] { report_state(what); })};
}

// Under a window manager, framed and fitted; with `in_full_screen`, F11 has
// it put the window in full screen; then it is ended with `signal`. The
// window then shows the mode by itself, and F11 and the Graphics page still
// set it: windowed, the window is at its place (g_opened: where its client
// area is as it ends in a window; where its frame's corner was when it ends
// in full screen, since no window manager frames the window now).
std::vector<Step> ended_run(int signal, bool in_full_screen) {
    std::vector<Step> script = settings_on_graphics();
    append(script, {on("framed and fitted", [] { return framed() && framed_and_fitted(); },
                       [in_full_screen] {
                           const SDL_Rect frame = *g_wm->frame();
                           const SDL_Rect area = *g_wm->area();
                           g_opened = in_full_screen ? SDL_Rect{frame.x, frame.y, area.w, area.h} : area;
                       })});
    const uint32_t full = in_full_screen ? 1 : 0;
    if (in_full_screen) append(script, act_and_show("F11", press_f11, 1));
    append(script, {on("the window manager ends", [] { return true; },
                       [signal] {
                           g_desktop->take_own_connection();
                           if (!g_desktop->end_window_manager(signal)) {
                               g_lines.push_back("ending it: " + g_desktop->failure());
                           }
                       }),
                    on("after it ended: shows the mode", [full] { return !framed() && area_shows(full); },
                       [] { report_state("after it ended"); })});
    append(script, act_and_show("F11 after it ended", press_f11, 1 - full));
    append(script, act_and_show("F11 again", press_f11, full));
    append(script, act_and_show("Apply the other mode", [full] { apply_mode(1 - full); }, 1 - full));
    append(script, act_and_show("Apply back", [full] { apply_mode(full); }, full));
    append(script, {on("done", [] { return true; }, [] { velmoor::quit(); })});
    return script;
}

// Under a window manager, framed and fitted (g_opened); F11 has it put the
// window in full screen; with `replace`, another of its kind takes its
// place (and the window, in full screen); F11 then puts the window back at
// its place.
std::vector<Step> replaced_run(qrv_display_test::WindowManager manager, bool replace) {
    std::vector<Step> script = settings_on_graphics();
    append(script, {on("framed and fitted", [] { return framed() && framed_and_fitted(); },
                       [] { g_opened = g_wm->area(); })});
    append(script, act_and_show("F11", press_f11, 1));
    if (replace) {
        append(script, {on("replaced", [] { return true; },
                           [manager] {
                               g_desktop->take_own_connection();
                               if (!g_desktop->replace_window_manager(manager, g_wm->id())) {
                                   g_lines.push_back("replacing it: " + g_desktop->failure());
                               }
                           }),
                        on("taken over", [] { return g_wm->full_screen() == 1 && area_shows(1); },
                           [] { report_state("taken over"); })});
    }
    append(script, act_and_show("F11 back", press_f11, 0));
    append(script, {on("done", [] { return true; }, [] { velmoor::quit(); })});
    return script;
}

// The window's frame (the window itself, unframed) inside the screen.
bool frame_inside() {
    const std::optional<SDL_Rect> frame = g_wm->frame();
    const SDL_Rect screen = g_wm->screen();
    return frame && frame->x >= 0 && frame->y >= 0 && frame->x + frame->w <= screen.w &&
           frame->y + frame->h <= screen.h;
}

// With no window manager, F11 has the window cover the screen; then
// `manager` starts and takes it: it keeps covering the screen, with no
// frame below it (twm's title bar goes above the screen). F11 puts it back
// in a window, framed inside the screen.
std::vector<Step> covering_run(qrv_display_test::WindowManager manager) {
    std::vector<Step> script = settings_on_graphics();
    append(script, {on("at start", [] { return g_wm->area().has_value(); }, [] { g_opened = g_wm->area(); })});
    append(script, act_and_fill("F11", press_f11, 1));
    append(script, {on("the window manager starts", [] { return true; },
                       [manager] {
                           g_desktop->take_own_connection();
                           if (!g_desktop->start_window_manager(manager)) {
                               g_lines.push_back("starting it: " + g_desktop->failure());
                           }
                       }),
                    on("taken by it",
                       [] {
                           const std::optional<SDL_Rect> frame = g_wm->frame();
                           return (framed() || g_wm->listed()) && area_shows(1) && frame &&
                                  frame->y + frame->h <= g_wm->screen().h;
                       },
                       [] { report_state("taken by it"); })});
    append(script, {on("F11 back", [] { return true; }, press_f11),
                    on("F11 back: committed", [] { return committed_mode() == 0; },
                       [] { g_updates_at_commit = g_updates.load(); }),
                    on("F11 back: taken by the renderer", [] { return g_updates.load() >= g_updates_at_commit + 2; },
                       [] {}),
                    on("F11 back: in a frame inside the screen",
                       [] {
                           const std::optional<SDL_Rect> area = g_wm->area();
                           return g_wm->full_screen() == 0 && (framed() || g_wm->listed()) && frame_inside() && area &&
                                  area->w < g_wm->screen().w && sdl_area() == *area;
                       },
                       [] {
                           g_lines.push_back("F11 back: framed inside the screen state " +
                                             std::to_string(g_wm->full_screen()) + " page " +
                                             std::to_string(page_mode()) + " committed " +
                                             std::to_string(committed_mode()) + " file " +
                                             std::to_string(file_mode()));
                       }),
                    on("done", [] { return true; }, [] { velmoor::quit(); })});
    return script;
}

// What the prompt shows, the data folder written as "<data>"; "none" when
// no prompt is open. Its texts reach the page at the UI's next update.
std::string prompt_text() {
    if (!zarnetui::is_prompt_open()) return "none";
    const zarnetui::PromptParts p = zarnetui::get_prompt_parts();
    std::string text = qrv_display_test::in_context(p.context, [&] {
        return p.header->get_rml_element()->GetInnerRML() + " | " + p.content->get_rml_element()->GetInnerRML();
    });
    const std::string data = g_data.string();
    for (size_t at; (at = text.find(data)) != std::string::npos;) text.replace(at, data.size(), "<data>");
    return text;
}

std::string g_told;  // the prompt's text last reported

// A step once the prompt shows a text other than the last one reported.
Step told(const std::string& what) {
    return on(what + ": told",
              [] {
                  const std::string text = prompt_text();
                  return text != "none" && text != " | " && text != g_told;
              },
              [what] {
                  g_told = prompt_text();
                  g_lines.push_back(what + ": prompt " + g_told);
              });
}

// A data folder the program cannot write: Apply Fullscreen fails, and once
// the renderer has taken what it would have been given, neither the window
// nor SDL's flag for it is full screen; the page still shows the choice
// unapplied. F11 then flips the mode the window shows, Windowed.
std::vector<Step> failed_apply_run() {
    std::vector<Step> script = settings_on_graphics();
    append(script, {on("at start", [] { return g_wm->full_screen() == 0; }, [] { report("at start"); }),
                    on("Apply Fullscreen", [] { return true; },
                       [] {
                           g_updates_at_commit = g_updates.load();
                           apply_mode(1);
                       }),
                    told("Apply Fullscreen"),
                    on("Apply Fullscreen: taken by the renderer",
                       [] { return g_updates.load() >= g_updates_at_commit + 2; },
                       [] {
                           const bool sdl_full = (SDL_GetWindowFlags(qrv::window) & SDL_WINDOW_FULLSCREEN) != 0;
                           report("Apply Fullscreen");
                           g_lines.back() += " sdl " + std::to_string(int(sdl_full));
                           zarnetui::close_prompt();
                       })});
    append(script, act_and_settle("F11", press_f11, 1));
    append(script, {told("F11"), on("done", [] { return true; }, [] { velmoor::quit(); })});
    return script;
}

void run_program(const fs::path& data, const std::string& display, std::vector<Step> script,
                 std::function<std::string()> stuck_detail = {}) {
    g_stuck_detail = std::move(stuck_detail);
    setenv("DISPLAY", display.c_str(), 1);
    setenv("APP_FOLDER_PATH", data.c_str(), 1);
    unsetenv("QRV_AUTOBOOT");
    unsetenv("QRV_QUIT_AFTER");
    g_data = data;
    g_inotify = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    inotify_add_watch(g_inotify, data.c_str(), IN_MOVED_TO | IN_CLOSE_WRITE);
    WmState wm;
    g_wm = &wm;
    g_script = std::move(script);
    g_step_start = Clock::now();
    std::vector<std::string> boxes;
    qrv::ProgramOptions options;
    options.game = qrv_test::test_game_entry();
    options.game.mod_game_id = "qrv-startup-test";
    options.seams.init_file_dialogs = zarnetui::file::init_file_dialogs;
    options.seams.quit_file_dialogs = zarnetui::file::quit_file_dialogs;
    options.seams.register_fonts = [] { zarnetui::register_primary_font("InterVariable.ttf", "Inter"); };
    options.seams.create_settings_tabs = qrv::create_settings_tabs;
    options.seams.register_launcher = qrv::register_launcher;
    options.seams.create_render_context = lumir_factory;
    options.start_runtime = start_scripted;
    static std::vector<std::string>* s_boxes = &boxes;
    options.message_box = [](const char* text) { s_boxes->emplace_back(text); };
    const int status = qrv::run_program(0, nullptr, options);
    std::printf("| status %d stuck %s\n", status, g_stuck.c_str());
    for (const std::string& line : g_lines) std::printf("| %s\n", line.c_str());
    for (const std::string& box : boxes) std::printf("| box: %s\n", box.c_str());
    g_wm = nullptr;
}

// ---- in the test ---------------------------------------------------------------

// The report's lines (the program prints lines of its own too).
std::string report_of(const std::string& out) {
    std::string lines;
    size_t start = 0;
    while (start < out.size()) {
        size_t end = out.find('\n', start);
        if (end == std::string::npos) end = out.size();
        if (out.compare(start, 2, "| ") == 0) lines += out.substr(start + 2, end - start - 2) + "\n";
        start = end + 1;
    }
    return lines;
}

std::string agreeing(const std::string& what, int mode) {
    const std::string m = std::to_string(mode);
    return what + ": window " + m + " page " + m + " committed " + m + " file " + m + "\n";
}

TEST(WindowModeUnderAWindowManager, PressesHoldsAndApplyKeepWindowPageAndFileTogetherAndTheNextStartTakesIt) {
    if (!program_on_path("Xvfb") || !program_on_path("openbox")) {
        GTEST_SKIP() << "needs Xvfb and openbox (scripts/setup.sh installs them)";
    }
    OwnDesktop desktop(1366, 768, 0);
    ASSERT_FALSE(desktop.display().empty()) << "Xvfb did not start";
    ASSERT_TRUE(desktop.start_window_manager()) << desktop.failure();
    qrv_test::DataFolder data;

    const auto first = zarnet_test::run_in_child([&] { run_program(data.folder(), desktop.display(), first_run()); });
    ASSERT_TRUE(first.exited) << "signal " << first.signal << "\n" << first.err;
    std::string expected = "status 0 stuck none\n" + agreeing("at start", 0);
    for (int i = 1; i <= 6; i++) expected += agreeing("press " + std::to_string(i), i % 2);
    expected += agreeing("Apply Fullscreen", 1) + agreeing("four presses", 1) + agreeing("press after the four", 0) +
                agreeing("Apply Windowed", 0) + agreeing("F11 and Apply Windowed at once", 0) +
                agreeing("press before the window manager", 1) + agreeing("the window manager leaves full screen", 0) +
                agreeing("press after it left", 1) + agreeing("press back", 0) +
                agreeing("the window manager enters full screen", 1) + agreeing("press after it entered", 0) +
                agreeing("held", 1) + "held: graphics.json written 1 times\n";
    EXPECT_EQ(report_of(first.out), expected) << first.err;

    const auto next = zarnet_test::run_in_child([&] { run_program(data.folder(), desktop.display(), next_run()); });
    ASSERT_TRUE(next.exited) << "signal " << next.signal << "\n" << next.err;
    EXPECT_EQ(report_of(next.out), "status 0 stuck none\n" + agreeing("next start", 1)) << next.err;
}

// As an ordinary user on a data folder that user cannot write (root's,
// when the test runs as root): a failed Apply puts nothing into use, and
// the next F11 flips the mode the window shows.
TEST(WindowModeUnderAWindowManager, AnApplyThatCannotBeWrittenLeavesTheWindowAndTheNextF11FlipsIt) {
    if (!program_on_path("Xvfb") || !program_on_path("openbox")) {
        GTEST_SKIP() << "needs Xvfb and openbox (scripts/setup.sh installs them)";
    }
    OwnDesktop desktop(1366, 768, 0);
    ASSERT_FALSE(desktop.display().empty()) << "Xvfb did not start";
    ASSERT_TRUE(desktop.start_window_manager()) << desktop.failure();
    qrv_test::DataFolder data;
    const fs::path folder = data.folder() / "data";
    fs::create_directories(folder);
    std::ofstream(folder / "graphics.json") << R"({"wm_option": "Windowed"})";
    fs::permissions(data.folder(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                       fs::perms::others_read | fs::perms::others_exec);
    // Root's folder is read-only to the ordinary user; anyone else's is made so.
    fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);

    const auto run = zarnet_test::run_as_ordinary_user([&] {
        run_program(folder, desktop.display(), failed_apply_run());
        return std::string();
    });
    fs::permissions(folder, fs::perms::owner_all);
    ASSERT_TRUE(run.exited) << "signal " << run.signal << "\n" << run.err;
    const std::string unsaved =
        "Settings Not Saved | Couldn't write &quot;<data>/graphics.json&quot;: Permission denied. ";
    EXPECT_EQ(report_of(run.out), "status 0 stuck none\n" + agreeing("at start", 0) + "Apply Fullscreen: prompt " +
                                      unsaved + "The changes stay unapplied.\n" +
                                      "Apply Fullscreen: window 0 page 1 committed 0 file 0 sdl 0\n" +
                                      "F11: window 1 page 1 committed 1 file 0\n" + "F11: prompt " + unsaved +
                                      "The window mode is used until the game closes but will not be remembered.\n")
        << run.err;
}

// Where nobody answers SDL's request for full screen (no window manager on
// the X server, or twm, which offers none), F11 makes the window cover the
// screen itself and puts it back where it was; what is committed, shown on
// the page and written is what the window shows, and SDL reports the window
// where it is. Stored Fullscreen opens covering the screen. So also where
// a window manager that was killed left its announcement on the root window
// (naming a check window that has gone), and where the root window names a
// window of another client's that does not name itself as a window
// manager's check window does.
enum class Leftover { none, twm, killed_openbox, killed_metacity, check_of_another_client };

struct NoFullScreenCase {
    const char* name;
    Leftover desktop;
};

// The root window names a window of the test's own, as a window manager's
// announcement does, full screen among what it offers.
void announce_another_clients_window(Display* x) {
    const ::Window root = DefaultRootWindow(x);
    const ::Window other = XCreateSimpleWindow(x, root, -100, -100, 1, 1, 0, 0, 0);
    XChangeProperty(x, root, XInternAtom(x, "_NET_SUPPORTING_WM_CHECK", False), XA_WINDOW, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&other), 1);
    const Atom offered[] = {XInternAtom(x, "_NET_WM_STATE", False), XInternAtom(x, "_NET_WM_STATE_FULLSCREEN", False)};
    XChangeProperty(x, root, XInternAtom(x, "_NET_SUPPORTED", False), XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(offered), 2);
    XSync(x, False);
}

class WindowModeWithoutAWindowManagersFullScreen : public ::testing::TestWithParam<NoFullScreenCase> {};

TEST_P(WindowModeWithoutAWindowManagersFullScreen, F11CoversTheScreenAndTheNextStartTakesIt) {
    const NoFullScreenCase c = GetParam();
    using qrv_display_test::WindowManager;
    const std::optional<WindowManager> manager =
        c.desktop == Leftover::twm               ? std::optional(WindowManager::twm)
        : c.desktop == Leftover::killed_openbox  ? std::optional(WindowManager::openbox)
        : c.desktop == Leftover::killed_metacity ? std::optional(WindowManager::metacity)
                                                 : std::nullopt;
    if (!program_on_path("Xvfb") || (manager && !program_on_path(qrv_display_test::program_of(*manager)))) {
        GTEST_SKIP() << "needs Xvfb, twm, openbox and metacity (scripts/setup.sh installs them)";
    }
    OwnDesktop desktop(1366, 768, 0);
    ASSERT_FALSE(desktop.display().empty()) << "Xvfb did not start";
    if (manager) ASSERT_TRUE(desktop.start_window_manager(*manager)) << desktop.failure();
    if (manager && *manager != WindowManager::twm) ASSERT_TRUE(desktop.end_window_manager(SIGKILL)) << desktop.failure();
    if (c.desktop == Leftover::check_of_another_client) announce_another_clients_window(desktop.connection());
    qrv_test::DataFolder data;

    const auto first =
        zarnet_test::run_in_child([&] { run_program(data.folder(), desktop.display(), fill_run(), stuck_area); });
    ASSERT_TRUE(first.exited) << "signal " << first.signal << "\n" << first.err;
    EXPECT_EQ(report_of(first.out), "status 0 stuck none\n"
                                    "at start: window as opened page 0 committed 0 file 0\n"
                                    "press 1: window screen page 1 committed 1 file 1\n"
                                    "press 2: window as opened page 0 committed 0 file 0\n"
                                    "press 3: window screen page 1 committed 1 file 1\n"
                                    "press 4: window as opened page 0 committed 0 file 0\n"
                                    "press 5: window screen page 1 committed 1 file 1\n")
        << first.err;

    const auto next = zarnet_test::run_in_child(
        [&] { run_program(data.folder(), desktop.display(), filled_next_run(), stuck_area); });
    ASSERT_TRUE(next.exited) << "signal " << next.signal << "\n" << next.err;
    EXPECT_EQ(report_of(next.out), "status 0 stuck none\nnext start: window screen page 1 committed 1 file 1\n")
        << next.err;
}

INSTANTIATE_TEST_SUITE_P(Desktops, WindowModeWithoutAWindowManagersFullScreen,
                         ::testing::Values(NoFullScreenCase{"no_window_manager", Leftover::none},
                                           NoFullScreenCase{"twm", Leftover::twm},
                                           NoFullScreenCase{"killed_openbox", Leftover::killed_openbox},
                                           NoFullScreenCase{"killed_metacity", Leftover::killed_metacity},
                                           NoFullScreenCase{"check_of_another_client",
                                                            Leftover::check_of_another_client}),
                         [](const auto& info) { return std::string(info.param.name); });

// Started in full screen (stored), F11 puts the window where a start in a
// window opens it: under twm, whose frame SDL does not know, with its title
// bar on the screen. At three display sizes; without a window manager (no
// frame) as the control.
struct StoredFullScreenCase {
    const char* name;
    bool twm;
    int width, height;
};

class WindowModeStartedInFullScreen : public ::testing::TestWithParam<StoredFullScreenCase> {};

TEST_P(WindowModeStartedInFullScreen, F11PutsTheWindowWhereAStartInAWindowOpensIt) {
    const StoredFullScreenCase c = GetParam();
    if (!program_on_path("Xvfb") || (c.twm && !program_on_path("twm"))) {
        GTEST_SKIP() << "needs Xvfb and twm (scripts/setup.sh installs them)";
    }
    OwnDesktop desktop(c.width, c.height, 0);
    ASSERT_FALSE(desktop.display().empty()) << "Xvfb did not start";
    if (c.twm) {
        ASSERT_TRUE(desktop.start_window_manager(qrv_display_test::WindowManager::twm)) << desktop.failure();
    }
    qrv_test::DataFolder data;

    const auto windowed = zarnet_test::run_in_child(
        [&] { run_program(data.folder(), desktop.display(), windowed_start_run(), stuck_area); });
    ASSERT_TRUE(windowed.exited) << "signal " << windowed.signal << "\n" << windowed.err;
    const std::string report = report_of(windowed.out);
    SDL_Rect opened{};
    const size_t at = report.find("opened: ");
    ASSERT_NE(at, std::string::npos) << report << windowed.err;
    ASSERT_EQ(std::sscanf(report.c_str() + at, "opened: %d,%d %dx%d", &opened.x, &opened.y, &opened.w, &opened.h), 4)
        << report;
    EXPECT_EQ(report, "status 0 stuck none\nopened: " + rect_text(opened) +
                          "\ntitle bar on the screen\npress: window screen page 1 committed 1 file 1\n")
        << windowed.err;

    g_opened = opened;  // the next start's child takes it over
    const auto full = zarnet_test::run_in_child(
        [&] { run_program(data.folder(), desktop.display(), full_screen_start_run(), stuck_area); });
    g_opened.reset();
    ASSERT_TRUE(full.exited) << "signal " << full.signal << "\n" << full.err;
    EXPECT_EQ(report_of(full.out), "status 0 stuck none\n"
                                   "next start: window screen page 1 committed 1 file 1\n"
                                   "F11: window as opened page 0 committed 0 file 0\n"
                                   "F11: title bar on the screen\n")
        << full.err;
}

INSTANTIATE_TEST_SUITE_P(Desktops, WindowModeStartedInFullScreen,
                         ::testing::Values(StoredFullScreenCase{"no_window_manager", false, 1366, 768},
                                           StoredFullScreenCase{"twm_1024x600", true, 1024, 600},
                                           StoredFullScreenCase{"twm_1366x768", true, 1366, 768},
                                           StoredFullScreenCase{"twm_1920x1080", true, 1920, 1080}),
                         [](const auto& info) { return std::string(info.param.name); });

// openbox started after the program: F11 asks it for full screen
// (_NET_WM_STATE_FULLSCREEN, as under a window manager there from the
// start, the control) and the next F11 puts the window back at its place.
struct LateWindowManagerCase {
    const char* name;
    bool start_late;
};

class WindowModeUnderAWindowManagerThatComesLater : public ::testing::TestWithParam<LateWindowManagerCase> {};

TEST_P(WindowModeUnderAWindowManagerThatComesLater, F11AsksItForFullScreenAndTheWindowComesBackToItsPlace) {
    const LateWindowManagerCase c = GetParam();
    if (!program_on_path("Xvfb") || !program_on_path("openbox")) {
        GTEST_SKIP() << "needs Xvfb and openbox (scripts/setup.sh installs them)";
    }
    OwnDesktop desktop(1366, 768, 0);
    ASSERT_FALSE(desktop.display().empty()) << "Xvfb did not start";
    if (!c.start_late) ASSERT_TRUE(desktop.start_window_manager()) << desktop.failure();
    qrv_test::DataFolder data;

    const auto run = zarnet_test::run_in_child([&] {
        g_desktop = &desktop;
        run_program(data.folder(), desktop.display(), window_manager_run(c.start_late), stuck_state);
    });
    ASSERT_TRUE(run.exited) << "signal " << run.signal << "\n" << run.err;
    EXPECT_EQ(report_of(run.out), "status 0 stuck none\n"
                                  "fitted: window as opened page 0 committed 0 file 0\n"
                                  "press 1: window screen page 1 committed 1 file 1\n"
                                  "press 2: window as opened page 0 committed 0 file 0\n")
        << run.err;
}

INSTANTIATE_TEST_SUITE_P(Desktops, WindowModeUnderAWindowManagerThatComesLater,
                         ::testing::Values(LateWindowManagerCase{"there_from_the_start", false},
                                           LateWindowManagerCase{"started_after_the_program", true}),
                         [](const auto& info) { return std::string(info.param.name); });

// The program's run of `script` on a desktop of its own under `manager`,
// with room for the window as it opens and for every window manager's frame
// around it, so none makes it smaller before it is fitted. A desktop that
// cannot be had is a run that did not exit, its err saying why.
zarnet_test::ChildResult run_under(qrv_display_test::WindowManager manager, std::vector<Step> script) {
    OwnDesktop desktop(1920, 1080, 0);
    zarnet_test::ChildResult failed;
    if (desktop.display().empty()) {
        failed.err = "Xvfb did not start";
        return failed;
    }
    if (!desktop.start_window_manager(manager)) {
        failed.err = desktop.failure();
        return failed;
    }
    qrv_test::DataFolder data;
    return zarnet_test::run_in_child([&] {
        g_desktop = &desktop;
        run_program(data.folder(), desktop.display(), std::move(script), stuck_state);
    });
}

// A window manager that ends while the window is in its full screen: by
// itself (SIGTERM, as it ends when told to: metacity takes its announcement
// off the root window, fluxbox leaves it, openbox puts the window back in a
// window as it goes) or killed (SIGKILL: its announcement is left naming a
// window that has gone). The window then covers the screen by itself, and
// F11 and Apply set the mode as where no window manager ever ran. Killed
// while the window is in a window, it leaves the window where it is (the
// control; openbox ending by itself would put the window's corner where its
// frame's was).
struct EndedCase {
    const char* name;
    qrv_display_test::WindowManager manager;
    int signal;
    bool in_full_screen = true;
};

class WindowModeUnderAWindowManagerThatEnds : public ::testing::TestWithParam<EndedCase> {};

TEST_P(WindowModeUnderAWindowManagerThatEnds, F11AndApplySetTheModeAfterIt) {
    const EndedCase c = GetParam();
    if (!program_on_path("Xvfb") || !program_on_path(qrv_display_test::program_of(c.manager))) {
        GTEST_SKIP() << "needs Xvfb and " << qrv_display_test::program_of(c.manager)
                     << " (scripts/setup.sh installs them)";
    }
    const zarnet_test::ChildResult run = run_under(c.manager, ended_run(c.signal, c.in_full_screen));
    ASSERT_TRUE(run.exited) << "signal " << run.signal << "\n" << run.err;
    const std::string full = "window screen state 1 page 1 committed 1 file 1\n";
    const std::string windowed = "window as opened state 0 page 0 committed 0 file 0\n";
    const std::string& before = c.in_full_screen ? full : windowed;
    const std::string& other = c.in_full_screen ? windowed : full;
    EXPECT_EQ(report_of(run.out), "status 0 stuck none\n" + (c.in_full_screen ? "F11: " + full : "") +
                                      "after it ended: " + before + "F11 after it ended: " + other +
                                      "F11 again: " + before + "Apply the other mode: " + other +
                                      "Apply back: " + before)
        << run.err;
}

INSTANTIATE_TEST_SUITE_P(
    Desktops, WindowModeUnderAWindowManagerThatEnds,
    ::testing::Values(EndedCase{"metacity_ends", qrv_display_test::WindowManager::metacity, SIGTERM},
                      EndedCase{"metacity_killed", qrv_display_test::WindowManager::metacity, SIGKILL},
                      EndedCase{"fluxbox_ends", qrv_display_test::WindowManager::fluxbox, SIGTERM},
                      EndedCase{"fluxbox_killed", qrv_display_test::WindowManager::fluxbox, SIGKILL},
                      EndedCase{"openbox_ends", qrv_display_test::WindowManager::openbox, SIGTERM},
                      EndedCase{"openbox_killed", qrv_display_test::WindowManager::openbox, SIGKILL},
                      EndedCase{"metacity_killed_in_a_window", qrv_display_test::WindowManager::metacity, SIGKILL,
                                false},
                      EndedCase{"openbox_killed_in_a_window", qrv_display_test::WindowManager::openbox, SIGKILL,
                                false}),
    [](const auto& info) { return std::string(info.param.name); });

// Another window manager of the kind replaces the one that put the window
// in full screen (--replace) and takes the window in full screen: F11 puts
// the window back where it was before, as the one that stays there does
// (the control). Left to itself, metacity's replacement puts the window at
// the screen's size under its title bar; openbox's puts it where the last
// left it as it ended.
struct ReplacedCase {
    const char* name;
    qrv_display_test::WindowManager manager;
    bool replace;
};

class WindowModeUnderAWindowManagerReplacedInFullScreen : public ::testing::TestWithParam<ReplacedCase> {};

TEST_P(WindowModeUnderAWindowManagerReplacedInFullScreen, F11PutsTheWindowBackAtItsPlace) {
    const ReplacedCase c = GetParam();
    if (!program_on_path("Xvfb") || !program_on_path(qrv_display_test::program_of(c.manager))) {
        GTEST_SKIP() << "needs Xvfb and " << qrv_display_test::program_of(c.manager)
                     << " (scripts/setup.sh installs them)";
    }
    const zarnet_test::ChildResult run = run_under(c.manager, replaced_run(c.manager, c.replace));
    ASSERT_TRUE(run.exited) << "signal " << run.signal << "\n" << run.err;
    EXPECT_EQ(report_of(run.out),
              std::string("status 0 stuck none\n"
                          "F11: window screen state 1 page 1 committed 1 file 1\n") +
                  (c.replace ? "taken over: window screen state 1 page 1 committed 1 file 1\n" : "") +
                  "F11 back: window as opened state 0 page 0 committed 0 file 0\n")
        << run.err;
}

INSTANTIATE_TEST_SUITE_P(
    Desktops, WindowModeUnderAWindowManagerReplacedInFullScreen,
    ::testing::Values(ReplacedCase{"metacity_stays", qrv_display_test::WindowManager::metacity, false},
                      ReplacedCase{"metacity_replaced", qrv_display_test::WindowManager::metacity, true},
                      ReplacedCase{"openbox_stays", qrv_display_test::WindowManager::openbox, false},
                      ReplacedCase{"openbox_replaced", qrv_display_test::WindowManager::openbox, true}),
    [](const auto& info) { return std::string(info.param.name); });

// A window manager that starts while the window covers the screen with none
// there takes it covering the screen: in its full screen (openbox, metacity,
// fluxbox), or framed with the title bar above the screen (twm, which
// offers no full screen), never framed below it. F11 then puts it in a
// window inside the screen. (Started while the window is in a window: see
// WindowModeUnderAWindowManagerThatComesLater.)
struct ComingCase {
    const char* name;
    qrv_display_test::WindowManager manager;
};

class WindowModeCoveringTheScreenWhenAWindowManagerStarts : public ::testing::TestWithParam<ComingCase> {};

TEST_P(WindowModeCoveringTheScreenWhenAWindowManagerStarts, ItTakesTheWindowCoveringTheScreenAndF11PutsItInAWindow) {
    const ComingCase c = GetParam();
    if (!program_on_path("Xvfb") || !program_on_path(qrv_display_test::program_of(c.manager))) {
        GTEST_SKIP() << "needs Xvfb and " << qrv_display_test::program_of(c.manager)
                     << " (scripts/setup.sh installs them)";
    }
    // Large enough for the window opened without a frame to keep room
    // for twm's, which no fit takes into account.
    OwnDesktop desktop(1920, 1080, 0);
    ASSERT_FALSE(desktop.display().empty()) << "Xvfb did not start";
    qrv_test::DataFolder data;

    const auto run = zarnet_test::run_in_child([&] {
        g_desktop = &desktop;
        run_program(data.folder(), desktop.display(), covering_run(c.manager), stuck_state);
    });
    ASSERT_TRUE(run.exited) << "signal " << run.signal << "\n" << run.err;
    EXPECT_EQ(report_of(run.out), "status 0 stuck none\n"
                                  "F11: window screen page 1 committed 1 file 1\n"
                                  "taken by it: window screen state 1 page 1 committed 1 file 1\n"
                                  "F11 back: framed inside the screen state 0 page 0 committed 0 file 0\n")
        << run.err;
}

INSTANTIATE_TEST_SUITE_P(Desktops, WindowModeCoveringTheScreenWhenAWindowManagerStarts,
                         ::testing::Values(ComingCase{"openbox", qrv_display_test::WindowManager::openbox},
                                           ComingCase{"metacity", qrv_display_test::WindowManager::metacity},
                                           ComingCase{"fluxbox", qrv_display_test::WindowManager::fluxbox},
                                           ComingCase{"twm", qrv_display_test::WindowManager::twm}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
