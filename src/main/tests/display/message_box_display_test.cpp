// The program's error boxes under a window manager (a desktop of the test's
// own: an 800x600 Xvfb screen and openbox). The whole program runs on its
// launcher in a child process; once it has presented frames it is made to
// show a real box, and a watcher thread in the child, on a display connection
// of its own, acts as the user while the box waits: it raises the game's
// window through the window manager, as a click on it does, and reads where
// the box is and whether it is still above; or it clicks Exit on the game's
// window and presses Return there (the X server takes events sent to a
// window as it takes the user's), closes the box with Return, and clicks
// Exit again once the program has drawn the frames after the box. A box can
// be raised while the window is minimised, and the watcher then restores the
// window as a task bar does. Without a window manager, the watcher types into
// the text field focused on a mod's options page and turns the wheel over
// it while the box is up, then again once the program has read the page
// after the box; or holds BackSpace, a letter or Space there through the
// box (pressed under it, or before it), its repeats and their text going on
// after it; or drags the page's slider, held when the box comes up, on under
// the box. Under the window manager it may also press F11 at the box, which
// has the focus, or at the game before the box, or a letter or Space at the
// box into the focused field (on the server's layout and on another), and
// hold it down (as the X server sees keys) past the box's close. The program
// ends through SIGTERM, that click or that read.
#include <gtest/gtest.h>

#include <SDL.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "../startup_fixture.hpp"
#include "child_process.hpp"
#include "program_child.hpp"
#include "qrv/blank_screen.hpp"
#include "qrv/gfx.hpp"
#include "qrv/launcher.hpp"
#include "qrv/settings_tabs.hpp"
#include "qrv/startup.hpp"
#include "velmoor/error_handling.hpp"
#include "velmoor/game_status.hpp"
#include "velmoor/renderer.hpp"
#include "qrv/message_boxes.hpp"
#include "zarnetui/file.hpp"
#include "zarnet/config.hpp"
#include "zarnet/mod_facade.hpp"
#include "zarnetui/ui_clickable.hpp"
#include "zarnetui/ui_config.hpp"
#include "zarnetui/ui_config_option.hpp"
#include "zarnetui/ui_config_page_options_menu.hpp"
#include "zarnetui/ui_document.hpp"
#include "zarnetui/ui_element.hpp"
#include "zarnetui/ui_launcher.hpp"
#include "zarnetui/ui_mod_menu.hpp"
#include "zarnetui/ui_slider.hpp"
#include "zarnetui/ui_state.hpp"
#include "zarnetui/ui_text_input.hpp"
#include <zrml/Core.h>

// Last: Xlib's macros (None, Bool, Status), which SDL_syswm.h brings too,
// clash with names of ours.
#include <SDL_syswm.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include "desktop_user.hpp"
#include "own_desktop.hpp"
#include "zip_writer.hpp"

namespace {

namespace fs = std::filesystem;
using qrv_display_test::find_below;
using qrv_display_test::mod_page_context;
using qrv_display_test::OwnDesktop;
using qrv_display_test::program_on_path;

constexpr int screen_width = 800, screen_height = 600;

// ---- in the child ------------------------------------------------------------

std::atomic<uint64_t>& g_presented = qrv_display_test::frames_presented;
using qrv_display_test::counting_factory;

// What the user does while the box is up.
enum class Act {
    raise_game,      // raises the game's window, reads the stacking, SIGTERM
    click_exit,      // clicks Exit and presses Return on the game's window
    restore_window,  // restores the minimised window, then as click_exit
    type_in_field,   // types into a focused field and turns the wheel, closes the box; again after it
    hold_key,        // holds BackSpace in a focused field through the box; a key after it
    drag_slider,     // drags a slider held when the box came up, lets go under the box; a key after it
    hold_f11,        // presses F11 at the box and holds it past its close; F11 again after
    hold_f11_through,  // presses F11 at the game, holds it through the box; F11 again after
    hold_letter,     // as hold_key with a key that types (a letter, Space)
    hold_letter_through,  // types the key at the field, holds it through the box; as hold_letter after
    hold_letter_at_box,   // as hold_f11 with a key that types, into the focused field; it and a letter after
};

// The mod page's acts: a focused field (a slider for drag_slider).
bool on_mod_page(Act act) {
    return act == Act::type_in_field || act == Act::hold_key || act == Act::drag_slider || act == Act::hold_letter ||
           act == Act::hold_letter_through || act == Act::hold_letter_at_box;
}

// The key the hold_letter acts hold (its symbol on the layout in use).
KeySym g_key = 0;

// What asks for the box, on the main thread once frames were presented and,
// for a full-screen case, the window manager has made the window full screen
// or, for a minimised one, the window is minimised.
void (*g_ask)() = nullptr;
bool g_full_screen = false;
bool g_minimise = false;
bool g_with_window_manager = true;
std::atomic<bool> g_full_screen_seen{false};
std::atomic<unsigned long> g_game_window{0};
// The middle of the launcher's Exit entry, in the window.
std::atomic<int> g_exit_x{-1}, g_exit_y{-1};
// Set once the box has closed, the pump after it has handed its events over
// and the UI has drawn three frames since.
std::atomic<bool> g_settled{false};
uint64_t g_closed_before_ask = 0, g_presented_after_box = 0;
bool g_asked = false;
void (*g_port_update_gfx)(void*) = nullptr;
Act g_act = Act::raise_game;

// ---- a mod's options page with its text field focused (type_in_field) ----

// Where the pointer goes over the page's list, in the window; set once the
// field is focused and the box may come.
std::atomic<int> g_list_x{-1}, g_list_y{-1};
// The slider's bar (drag_slider), in the window: its left end, width and
// middle; set once the page is laid out.
std::atomic<int> g_bar_left{-1}, g_bar_width{-1}, g_bar_y{-1};
double g_slider_before = 0.0, g_slider_after_box = 0.0;
// Set once what the input made while the box was up did has been read, and
// (drag_slider) once the key after it has stepped the slider.
std::atomic<bool> g_checked{false}, g_stepped{false}, g_field_ready{false};
int g_field_step = 0;
std::string g_text_before;
float g_scroll_before = 0.0f;

// The page's text field and list, read with its context open.
struct FieldState {
    std::string text;
    float scroll = 0.0f;
    bool focused = false;
};

FieldState field_state() {
    const zarnetui::ContextId context = mod_page_context();
    return qrv_display_test::in_context(context, [&] {
        FieldState state;
        auto* page = find_below<zarnetui::ConfigPageOptionsMenu>(context.get_root_element());
        auto* row = find_below<zarnetui::ConfigOptionString>(page);
        state.text = row->get_text_input()->get_text();
        state.scroll = page->get_option_elements().front()->get_rml_element()->GetParentNode()->GetScrollTop();
        state.focused = context.get_focused_element() == row->get_text_input();
        return state;
    });
}

std::string stored_label() {
    const zarnet::config::ConfigValueVariant value = zarnet::mods::get_mod_config("textmod")->get_option_value("label");
    return std::get<std::string>(value);
}

// Runs `f` on the page's slider, with the page's context open.
template <typename F>
auto on_slider(F&& f) {
    const zarnetui::ContextId context = mod_page_context();
    return qrv_display_test::in_context(context, [&] {
        auto* page = find_below<zarnetui::ConfigPageOptionsMenu>(context.get_root_element());
        return f(find_below<zarnetui::ConfigOptionNumber>(page)->get_slider());
    });
}

double slider_value() {
    return on_slider([](zarnetui::Slider* slider) { return slider->get_value(); });
}

double stored_amount() {
    return std::get<double>(zarnet::mods::get_mod_config("textmod")->get_option_value("amount"));
}

// The settings on the Mods tab, then the mod's page, its text field focused:
// true once it is (main thread, a step each pump).
bool field_focused() {
    switch (g_field_step) {
    case 0:
    case 1:
    case 2: {
        const zarnetui::ContextId context = qrv_display_test::open_mod_page(g_field_step);
        if (context.is_null()) return false;
        const bool laid_out = qrv_display_test::in_context(context, [&] {
            auto* page = find_below<zarnetui::ConfigPageOptionsMenu>(context.get_root_element());
            if (page == nullptr || page->get_option_elements().size() < 2) return false;
            Rml::Element* row = page->get_option_elements()[1]->get_rml_element();
            if (row->GetOffsetHeight() <= 0) return false;
            if (g_act == Act::drag_slider) {
                zarnetui::Slider* slider = find_below<zarnetui::ConfigOptionNumber>(page)->get_slider();
                g_slider_before = slider->get_value();
                zarnetui::Clickable* bar = slider->get_bar();
                Rml::Element* e = bar->get_rml_element();
                const std::array<int, 3> place{int(bar->get_absolute_left()), int(bar->get_client_width()),
                                               int(e->GetAbsoluteTop() + e->GetOffsetHeight() / 2)};
                // The page's first layouts move it: the place it keeps over
                // three frames.
                static std::array<int, 3> seen{};
                static uint64_t seen_at = 0;
                if (place != seen || place[1] <= 0) {
                    seen = place;
                    seen_at = g_presented.load();
                    return false;
                }
                if (g_presented.load() < seen_at + 3) return false;
                g_bar_left.store(place[0]);
                g_bar_width.store(place[1]);
                g_bar_y.store(place[2]);
                return true;
            }
            find_below<zarnetui::ConfigOptionString>(page)->get_text_input()->focus();
            // Over the second row.
            g_list_x.store(int(row->GetAbsoluteLeft() + row->GetOffsetWidth() / 2));
            g_list_y.store(int(row->GetAbsoluteTop() + row->GetOffsetHeight() / 2));
            return true;
        });
        if (laid_out) g_field_step = 3;
        return false;
    }
    default: {
        if (g_act == Act::drag_slider) {
            // The watcher's press has set the slider; its button stays down.
            const double value = slider_value();
            if (value == g_slider_before) return false;
            std::printf("pressed: slider %g stored %g\n", value, stored_amount());
            return true;
        }
        const FieldState state = field_state();
        if (!state.focused) return false;
        if (g_act == Act::hold_letter_through) {
            // The watcher types its key once the field has the focus.
            g_field_ready.store(true);
            if (state.text == "before") return false;
        }
        g_text_before = state.text;
        g_scroll_before = state.scroll;
        std::printf("field before: %s stored %s\n", state.text.c_str(), stored_label().c_str());
        return true;
    }
    }
}

// Once the box has closed and the frames after it are drawn: what the input
// made while it was up did; then, once the same input made without a box has
// acted, that, and the program quits.
void read_field_after_box() {
    const FieldState state = field_state();
    if (!g_checked.load()) {
        std::printf("after the box: field %s stored %s scrolled %d\n", state.text.c_str(), stored_label().c_str(),
                    int(state.scroll != g_scroll_before));
        std::fflush(stdout);
        g_checked.store(true);
        return;
    }
    if (state.text == g_text_before || state.scroll == g_scroll_before) return;
    std::printf("without a box: field changed %d stored the same %d scrolled 1\n", int(state.text != g_text_before),
                int(stored_label() == state.text));
    std::fflush(stdout);
    velmoor::quit();
}

// As read_field_after_box for a key held through the box: once the key
// pressed after it has typed its letter, the field and what it stores.
void read_held_key_after_box() {
    const FieldState state = field_state();
    if (!g_checked.load()) {
        std::printf("after the box: field %s stored %s\n", state.text.c_str(), stored_label().c_str());
        std::fflush(stdout);
        g_checked.store(true);
        return;
    }
    if (state.text.empty() || state.text.back() != 'z') return;
    std::printf("then: field %s stored %s\n", state.text.c_str(), stored_label().c_str());
    std::fflush(stdout);
    velmoor::quit();
}

// As read_field_after_box for the slider: once the key pressed after the box
// (after a move of the pointer) has stepped it, the slider and what it stores;
// then once a click on it has set it, the same. The slider is focused for
// that key first (the pointer's first move over the page, in the frame of
// the press, took the focus the press gave it).
void read_slider_after_box() {
    const double value = slider_value();
    if (!g_checked.load()) {
        g_slider_after_box = value;
        std::printf("after the box: slider %g stored %g\n", value, stored_amount());
        std::fflush(stdout);
        on_slider([](zarnetui::Slider* slider) { slider->focus(); });
        g_checked.store(true);
        return;
    }
    if (value == g_slider_after_box) return;
    std::printf("%s: slider %g stored %g\n", g_stepped.load() ? "clicked" : "then", value, stored_amount());
    std::fflush(stdout);
    g_slider_after_box = value;
    if (g_stepped.load()) velmoor::quit();
    g_stepped.store(true);
}
// hold_f11: whether the window lost its focus (to the box) and got it back
// since, as the pump's events say; F11's presses the pump saw after the box
// (hold_letter_at_box: those of any key).
std::atomic<bool> g_focus_lost{false}, g_focus_back{false};
std::atomic<int> g_f11_downs{0}, g_key_ups{0};
std::string g_f11_seen;
// The watcher's moves of the pointer to 7,7 and to 9,9 have come (main thread).
bool g_moved_to_7 = false, g_moved_to_9 = false;

int watch_focus_and_f11(void*, SDL_Event* event) {
    if (event->type == SDL_WINDOWEVENT && event->window.event == SDL_WINDOWEVENT_FOCUS_LOST) g_focus_lost.store(true);
    if (event->type == SDL_WINDOWEVENT && event->window.event == SDL_WINDOWEVENT_FOCUS_GAINED && g_focus_lost.load()) {
        g_focus_back.store(true);
    }
    if (event->type == SDL_KEYDOWN && g_focus_back.load() &&
        (event->key.keysym.scancode == SDL_SCANCODE_F11 || g_act == Act::hold_letter_at_box)) {
        g_f11_seen += event->key.repeat != 0 ? " repeat" : " press";
        g_f11_downs.fetch_add(1);
    }
    if (event->type == SDL_KEYUP && g_focus_back.load()) {
        g_key_ups.fetch_add(1);
    }
    // Read from the events, not SDL's pointer state, which the crossing
    // events of a change of the window's mode move on.
    if (event->type == SDL_MOUSEMOTION) {
        g_moved_to_7 |= event->motion.x == 7 && event->motion.y == 7;
        g_moved_to_9 |= event->motion.x == 9 && event->motion.y == 9;
    }
    return 0;
}

bool full_screen_committed() {
    return velmoor::renderer::get_graphics_config().wm_option == velmoor::renderer::WindowMode::Fullscreen;
}

// As read_field_after_box for F11 held past the box: once the pointer's move
// the watcher sent after F11's repeats and release is read, the window mode
// committed; then, once its move after a fresh press of F11 is, the same.
void read_mode_after_f11() {
    if (!g_checked.load()) {
        if (!g_moved_to_7) return;
        std::printf("after the held F11: full screen %d (seen:%s)\n", int(full_screen_committed()), g_f11_seen.c_str());
        std::fflush(stdout);
        g_checked.store(true);
        return;
    }
    if (!g_moved_to_9) return;
    std::printf("pressed again: full screen %d\n", int(full_screen_committed()));
    std::fflush(stdout);
    velmoor::quit();
}

std::thread g_reporter;  // the other thread's report

// The launcher's Exit entry, once laid out.
bool find_exit() {
    const zarnetui::ContextId launcher = zarnetui::get_launcher_context_id();
    if (launcher.is_null() || !zarnetui::is_context_shown(launcher)) return false;
    launcher.open();
    bool found = false;
    for (zarnetui::GameOption* option : zarnetui::get_launcher_menu()->get_game_options_menu()->get_options()) {
        if (option->get_title() != "Exit") continue;
        Rml::Element* e = option->get_rml_element();
        if (e->GetOffsetWidth() <= 0) break;
        g_exit_x.store(int(e->GetAbsoluteLeft() + e->GetOffsetWidth() / 2));
        g_exit_y.store(int(e->GetAbsoluteTop() + e->GetOffsetHeight() / 2));
        found = true;
    }
    launcher.close();
    return found;
}

void acting_update_gfx(void* data) {
    g_port_update_gfx(data);
    if (g_asked) {
        // A box on the main thread returns inside the port's pump, which then
        // hands the window's events of that time to the UI.
        if (g_presented_after_box == 0 && qrv::error_box_tally().closed > g_closed_before_ask) {
            g_presented_after_box = g_presented.load();
        }
        if (g_presented_after_box != 0 && g_presented.load() >= g_presented_after_box + 3) g_settled.store(true);
        if (g_settled.load()) {
            if (g_act == Act::type_in_field) read_field_after_box();
            if (g_act == Act::hold_key || g_act == Act::hold_letter || g_act == Act::hold_letter_through ||
                g_act == Act::hold_letter_at_box) {
                read_held_key_after_box();
            }
            if (g_act == Act::drag_slider) read_slider_after_box();
            if (g_act == Act::hold_f11 || g_act == Act::hold_f11_through) read_mode_after_f11();
        }
        return;
    }
    if (g_ask == nullptr || g_presented.load() < 5) return;
    if (g_game_window.load() == 0) {
        if (!find_exit()) return;
        if (g_act == Act::hold_f11 || g_act == Act::hold_f11_through || g_act == Act::hold_letter_at_box) {
            SDL_AddEventWatch(watch_focus_and_f11, nullptr);
        }
        SDL_SysWMinfo info;
        SDL_VERSION(&info.version);
        if (!SDL_GetWindowWMInfo(qrv::window, &info)) return;
        g_game_window.store(info.info.x11.window);
        if (g_full_screen) SDL_SetWindowFullscreen(qrv::window, SDL_WINDOW_FULLSCREEN_DESKTOP);
        if (g_minimise) SDL_MinimizeWindow(qrv::window);
    }
    if (g_full_screen && !g_full_screen_seen.load()) return;
    // The pump that saw the window minimised has told the boxes so.
    if (g_minimise && (SDL_GetWindowFlags(qrv::window) & SDL_WINDOW_MINIMIZED) == 0) return;
    if (on_mod_page(g_act) && !field_focused()) return;
    // The watcher's F11, held on, has made the window full screen.
    if (g_act == Act::hold_f11_through && !full_screen_committed()) return;
    // What the box's time brings is counted from here.
    g_focus_lost.store(false);
    g_focus_back.store(false);
    g_f11_downs.store(0);
    g_key_ups.store(0);
    g_f11_seen.clear();
    g_asked = true;
    g_closed_before_ask = qrv::error_box_tally().closed;
    g_ask();
}

int start_acting(const zarnet::RuntimeCallbacks& callbacks, const zarnet::StartHooks& hooks) {
    zarnet::RuntimeCallbacks wrapped = callbacks;
    g_port_update_gfx = callbacks.gfx.update_gfx;
    wrapped.gfx.update_gfx = acting_update_gfx;
    return zarnet::start(wrapped, hooks);
}

// "Open Mods Folder", with an opener that fails: the box comes on the main thread.
void open_mods_folder() { zarnetui::ModMenu::open_mods_folder(); }

// The other thread's box, held as it comes back out of SDL until the
// program's end waits for it (or, were there no such wait, has ended).
std::mutex g_moments_mutex;
std::condition_variable g_moment;
bool g_end_waits = false, g_program_returned = false;
int g_back_before_the_end = -1;

void hold_the_reporters_box(qrv::ErrorBoxMoment moment) {
    std::unique_lock lock(g_moments_mutex);
    if (moment == qrv::ErrorBoxMoment::end_waits) {
        g_end_waits = true;
        g_moment.notify_all();
        return;
    }
    if (std::this_thread::get_id() != g_reporter.get_id()) return;
    g_moment.wait(lock, [] { return g_end_waits || g_program_returned; });
    g_back_before_the_end = g_program_returned ? 0 : 1;
}

// An error a loaded mod reports on a thread of its own.
void report_on_another_thread() {
    qrv::set_error_box_observer(hold_the_reporters_box);
    std::lock_guard lock(g_moments_mutex);  // g_reporter is set before its box can return
    g_reporter = std::thread([] {
        velmoor::error_handling::message_box("Encountered an error with loaded mods: a test error from a thread of "
                                             "the game's own, long enough to be wrapped in the box.");
    });
}

// The watcher: the user, on a connection of its own.
class Watcher {
public:
    Watcher(const std::string& display, Act act) : x_(XOpenDisplay(display.c_str())), act_(act) {}
    ~Watcher() {
        if (x_ != nullptr) XCloseDisplay(x_);
    }

    // False when it could not do its part (said on standard output).
    bool run() {
        if (x_ == nullptr) return say("watcher: no display");
        root_ = DefaultRootWindow(x_);
        XSelectInput(x_, root_, PropertyChangeMask);
        if (act_ == Act::hold_key || act_ == Act::drag_slider || act_ == Act::hold_letter ||
            act_ == Act::hold_letter_through || act_ == Act::hold_letter_at_box) {
            // The pointer (at the screen's middle) out of the box's way: a box
            // coming and going over it makes the window's pointer leave and
            // enter, and SDL then reads the keyboard's state from the server,
            // where a key sent as these are is never down; and its entering
            // the window again would make the mouse the input in use, which
            // takes the field's focus away.
            XWarpPointer(x_, None, root_, 0, 0, 0, 0, 5, 5);
            XSync(x_, False);
        }
        stacking_ = atom("_NET_CLIENT_LIST_STACKING");
        if (!wait_for([] { return g_game_window.load() != 0; })) return say("watcher: no game window");
        if (g_full_screen) {
            XSelectInput(x_, g_game_window.load(), PropertyChangeMask);
            if (!wait_for([&] { return full_screen(g_game_window.load()); })) {
                return say("watcher: the window did not become full screen");
            }
            g_full_screen_seen.store(true);
        }
        if (act_ == Act::hold_f11_through) {
            // F11 pressed at the game's window and held: once it has made the
            // window full screen, the program asks for the box.
            if (!wait_for([&] { return active_window() == g_game_window.load(); })) {
                return say("watcher: the game's window did not get the focus");
            }
            XTestFakeKeyEvent(x_, XKeysymToKeycode(x_, XK_F11), True, CurrentTime);
            XSync(x_, False);
        }
        if (act_ == Act::hold_letter_through) {
            // The key pressed at the focused field and held: once it has typed,
            // the program asks for the box.
            if (!wait_for([] { return g_field_ready.load(); })) return say("watcher: the field was not focused");
            key_event(g_game_window.load(), g_key, KeyPress);
            XSync(x_, False);
        }
        if (act_ == Act::drag_slider) {
            // The slider pressed at 52 and held: the program then asks for the box.
            if (!wait_for([] { return g_bar_y.load() >= 0; })) return say("watcher: the slider was not laid out");
            move(g_game_window.load(), bar_x(52), g_bar_y.load());
            button(g_game_window.load(), bar_x(52), g_bar_y.load(), Button1, ButtonPress);
            XSync(x_, False);
        }
        // The box: the client that is not the game's window (without a window
        // manager, the window shown beside it).
        ::Window box = 0;
        if (!wait_for([&] {
                const std::vector<::Window> clients = g_with_window_manager ? stacked_clients() : shown_windows();
                const unsigned long game = g_game_window.load();
                if (game == 0 || clients.size() < 2) return false;
                for (::Window w : clients) {
                    if (w != game) box = w;
                }
                return box != 0;
            })) {
            return say("watcher: no box came up");
        }
        const ::Window game = g_game_window.load();
        if (act_ == Act::type_in_field) return type_through(game, box);
        if (act_ == Act::hold_key) return hold_through(game, box, XK_BackSpace);
        if (act_ == Act::hold_letter || act_ == Act::hold_letter_through) return hold_through(game, box, g_key);
        if (act_ == Act::drag_slider) return drag_through(game, box);
        if (act_ == Act::hold_f11 || act_ == Act::hold_f11_through) return hold_at_box(game, box, XK_F11);
        if (act_ == Act::hold_letter_at_box) return hold_at_box(game, box, g_key);
        if (act_ != Act::raise_game) return click_through(game, box);
        // The user brings the game's window to the front (a click on it does
        // the same through the window manager), and the window manager has
        // acted on it once it answers a later request.
        activate(game);
        if (!window_manager_answered()) return say("watcher: the window manager did not answer");
        const std::vector<::Window> clients = stacked_clients();
        int box_at = -1, game_at = -1;
        for (size_t i = 0; i < clients.size(); ++i) {
            if (clients[i] == box) box_at = int(i);
            if (clients[i] == game) game_at = int(i);
        }
        ::Window parent = 0;
        XGetTransientForHint(x_, box, &parent);
        const SDL_Rect r = outer_rectangle(box);
        std::printf("box above game %d\n", box_at > game_at && game_at >= 0);
        std::printf("box transient for game %d\n", parent == game);
        std::printf("box inside screen %d (%d,%d %dx%d)\n",
                    r.x >= 0 && r.y >= 0 && r.x + r.w <= screen_width && r.y + r.h <= screen_height, r.x, r.y, r.w,
                    r.h);
        std::fflush(stdout);
        ::kill(::getpid(), SIGTERM);
        return true;
    }

private:
    // Clicks and a key on the game's window while the box is up (restored
    // first when minimised), the box closed with Return, and once the program
    // has drawn what came after the box, Exit clicked again: that one quits.
    bool click_through(::Window game, ::Window box) {
        if (act_ == Act::restore_window) {
            ::Window parent = 0;
            std::printf("box transient while minimised %d\n", XGetTransientForHint(x_, box, &parent) != 0);
            // As a task bar restores it.
            activate(game);
            XSelectInput(x_, box, PropertyChangeMask);
            const bool above = wait_for([&] {
                const std::vector<::Window> clients = stacked_clients();
                const auto box_at = std::find(clients.begin(), clients.end(), box);
                const auto game_at = std::find(clients.begin(), clients.end(), game);
                ::Window transient_for = 0;
                return XGetTransientForHint(x_, box, &transient_for) != 0 && transient_for == game &&
                       game_at != clients.end() && box_at > game_at && active_window() == box;
            });
            std::printf("restored: box above game, transient for it and active %d\n", above);
        }
        const int x = g_exit_x.load(), y = g_exit_y.load();
        for (int i = 0; i < 2; ++i) click(game, x, y);
        key(game, XK_Return);
        XSync(x_, False);
        // The box is the user's: Return on it, as on its OK button.
        key(box, XK_Return);
        XSync(x_, False);
        // (Or the program quits: what the clicks must not do.)
        if (!wait_for([] { return g_settled.load() || velmoor::is_quitting(); })) {
            return say("watcher: the program drew nothing after the box");
        }
        std::printf("quitting after the box %d\n", velmoor::is_quitting());
        std::fflush(stdout);
        click(game, x, y);
        XSync(x_, False);
        return true;
    }

    // Text typed into the focused field and a wheel step over the page's
    // list, at the game's window while the box is up; the box closed with
    // Return; once the program has read the field, the same without a box
    // (the program then quits).
    bool type_through(::Window game, ::Window box) {
        type_and_turn(game, "typed");
        key(box, XK_Return);
        XSync(x_, False);
        if (!wait_for([] { return g_checked.load() || velmoor::is_quitting(); })) {
            return say("watcher: the program did not read the field after the box");
        }
        type_and_turn(game, "ok");
        return true;
    }

    // `held` (BackSpace, a letter, Space) pressed at the game's window while
    // the box is up (or before it, for hold_letter_through) and held: SDL
    // takes each further press as a repeat, with its text when the key types.
    // The box closed with Return; once the program has drawn what came after
    // it, 32 more repeats (the X server's autorepeat for a second and a
    // half), the release, the key pressed again and "z" typed (the program
    // then quits).
    bool hold_through(::Window game, ::Window box, KeySym held) {
        for (int i = 0; i < 3; ++i) key_event(game, held, KeyPress);
        XSync(x_, False);
        key(box, XK_Return);
        XSync(x_, False);
        if (!wait_for([] { return g_checked.load() || velmoor::is_quitting(); })) {
            return say("watcher: the program did not read the field after the box");
        }
        for (int i = 0; i < 32; ++i) key_event(game, held, KeyPress);
        key_event(game, held, KeyRelease);
        key_event(game, held, KeyPress);
        key_event(game, held, KeyRelease);
        key_event(game, XK_z, KeyPress);
        key_event(game, XK_z, KeyRelease);
        XSync(x_, False);
        return true;
    }

    // The slider held at 52 since before the box: dragged on to 96 and let
    // go there, at the game's window, while the box is up; the box closed
    // with Return; once the program has read the slider, the pointer moved
    // over it without a button and the right arrow key pressed; once that has
    // stepped it, a click at 30 (the program then quits).
    bool drag_through(::Window game, ::Window box) {
        const int y = g_bar_y.load();
        for (int value : {75, 96}) move(game, bar_x(value), y, Button1Mask);
        button(game, bar_x(96), y, Button1, ButtonRelease);
        XSync(x_, False);
        key(box, XK_Return);
        XSync(x_, False);
        if (!wait_for([] { return g_checked.load() || velmoor::is_quitting(); })) {
            return say("watcher: the program did not read the slider after the box");
        }
        move(game, bar_x(20), y);
        key(game, XK_Right);
        XSync(x_, False);
        if (!wait_for([] { return g_stepped.load() || velmoor::is_quitting(); })) {
            return say("watcher: the key after the box did not step the slider");
        }
        click(game, bar_x(30), y);
        XSync(x_, False);
        return true;
    }

    // `held` (F11, or a key that types) pressed at the box, which the window
    // manager has given the focus (F11 also at the game before it), and held
    // down through its close (Return on it): once the game's window
    // has the focus back and the program has drawn what came after the box,
    // the X server's repeats of the key reach the window, then its release
    // (once the program has seen three of them) and a move of the pointer to
    // 7,7; once the program has read the mode,
    // F11 pressed and released and a move to 9,9 (the program then quits); a
    // key that types is pressed again at once, then "z".
    // XTest makes the key down as the server sees it, as a user's is.
    bool hold_at_box(::Window game, ::Window box, KeySym held) {
        if (!wait_for([&] { return active_window() == box; })) return say("watcher: the box did not get the focus");
        const KeyCode code = XKeysymToKeycode(x_, held);
        if (act_ != Act::hold_f11_through) XTestFakeKeyEvent(x_, code, True, CurrentTime);
        XSync(x_, False);
        key(box, XK_Return);
        XSync(x_, False);
        if (!wait_for([] { return (g_settled.load() && g_focus_back.load()) || velmoor::is_quitting(); })) {
            XTestFakeKeyEvent(x_, code, False, CurrentTime);
            XSync(x_, False);
            const ::Window active = active_window();
            return say("watcher: the game's window did not get the focus back after the box",
                       std::string(", focus lost ") + (g_focus_lost.load() ? "1" : "0") + ", active window " +
                           (active == box ? "the box" : active == game ? "the game's" : "another"));
        }
        // The server repeats a key held down (after its delay) at the window
        // that has the focus.
        const bool repeated = wait_for([] { return g_f11_downs.load() >= 3 || velmoor::is_quitting(); });
        XTestFakeKeyEvent(x_, code, False, CurrentTime);
        XSync(x_, False);
        if (!repeated) return say("watcher: the X server did not repeat the held key at the game's window");
        if (act_ == Act::hold_letter_at_box) {
            // Once the program has its release (SDL takes a release and a
            // press of a key at one moment for the server's repeat), the key
            // pressed again, then "z" (the program then quits).
            if (!wait_for([] { return g_key_ups.load() >= 1 || velmoor::is_quitting(); })) {
                return say("watcher: the program did not see the held key's release");
            }
            for (const KeyCode pressed : {code, XKeysymToKeycode(x_, XK_z)}) {
                XTestFakeKeyEvent(x_, pressed, True, CurrentTime);
                XTestFakeKeyEvent(x_, pressed, False, CurrentTime);
            }
            XSync(x_, False);
            return true;
        }
        move(game, 7, 7);
        XSync(x_, False);
        if (!wait_for([] { return g_checked.load() || velmoor::is_quitting(); })) {
            return say("watcher: the program did not read the mode after F11's release");
        }
        XTestFakeKeyEvent(x_, code, True, CurrentTime);
        XTestFakeKeyEvent(x_, code, False, CurrentTime);
        XSync(x_, False);
        move(game, 9, 9);
        XSync(x_, False);
        return true;
    }

    // Where `value` (of 0 to 100) lies on the slider's bar.
    static int bar_x(int value) { return int(std::lround(g_bar_left.load() + g_bar_width.load() * value / 100.0)); }

    void type_and_turn(::Window game, const char* letters) {
        const int x = g_list_x.load(), y = g_list_y.load();
        move(game, x, y);
        for (const char* c = letters; *c != '\0'; ++c) key(game, XStringToKeysym(std::string(1, *c).c_str()));
        press(game, x, y, Button5);  // the wheel turned down one step
        XSync(x_, False);
    }

    void move(::Window window, int x, int y, unsigned state = 0) {
        XEvent event{};
        event.xmotion.type = MotionNotify;
        event.xmotion.window = window;
        event.xmotion.root = root_;
        event.xmotion.x = x;
        event.xmotion.y = y;
        event.xmotion.state = state;
        event.xmotion.same_screen = True;
        XSendEvent(x_, window, False, PointerMotionMask, &event);
    }

    void button(::Window window, int x, int y, unsigned which, int type) {
        XEvent event{};
        event.xbutton.type = type;
        event.xbutton.window = window;
        event.xbutton.root = root_;
        event.xbutton.x = x;
        event.xbutton.y = y;
        event.xbutton.button = which;
        event.xbutton.state = type == ButtonRelease ? (Button1Mask << (which - Button1)) : 0;
        event.xbutton.same_screen = True;
        XSendEvent(x_, window, False, type == ButtonPress ? ButtonPressMask : ButtonReleaseMask, &event);
    }

    void press(::Window window, int x, int y, unsigned which) {
        for (int type : {ButtonPress, ButtonRelease}) button(window, x, y, which, type);
    }

    void click(::Window window, int x, int y) {
        move(window, x, y);
        press(window, x, y, Button1);
    }

    // The top-level windows shown on the screen, bottom first.
    std::vector<::Window> shown_windows() const { return qrv_display_test::shown_windows(x_); }

    void key(::Window window, KeySym sym) {
        for (int type : {KeyPress, KeyRelease}) key_event(window, sym, type);
    }

    // One key event, timed apart from the one before: SDL takes a release
    // and a press of the same key at one moment for the server's repeat.
    void key_event(::Window window, KeySym sym, int type) {
        qrv_display_test::send_key(x_, window, sym, type, key_time_ += 100);
    }

    ::Window active_window() const { return qrv_display_test::active_window(x_); }

    Atom atom(const char* name) const { return XInternAtom(x_, name, False); }

    // A wait that ran out, with where the program was then.
    static bool say(const char* text, const std::string& more = "") {
        const qrv::ErrorBoxTally boxes = qrv::error_box_tally();
        std::printf("%s (boxes up %llu, closed %llu, frames presented %llu, settled %d, read %d%s)\n", text,
                    static_cast<unsigned long long>(boxes.up), static_cast<unsigned long long>(boxes.closed),
                    static_cast<unsigned long long>(g_presented.load()), int(g_settled.load()), int(g_checked.load()),
                    more.c_str());
        std::fflush(stdout);
        return false;
    }

    template <typename Done>
    bool wait_for(Done done) {
        return qrv_display_test::wait_for_server(x_, done, [](const XEvent&) {});
    }

    std::vector<::Window> stacked_clients() const {
        Atom type = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        std::vector<::Window> clients;
        if (XGetWindowProperty(x_, root_, stacking_, 0, 1024, False, XA_WINDOW, &type, &format, &count, &after,
                               &data) == Success &&
            data != nullptr && format == 32) {
            const auto* ids = reinterpret_cast<const unsigned long*>(data);
            clients.assign(ids, ids + count);
        }
        if (data != nullptr) XFree(data);
        return clients;
    }

    bool full_screen(::Window window) const {
        Atom type = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        bool found = false;
        if (XGetWindowProperty(x_, window, atom("_NET_WM_STATE"), 0, 64, False, XA_ATOM, &type, &format, &count,
                               &after, &data) == Success &&
            data != nullptr && format == 32) {
            const auto* atoms = reinterpret_cast<const Atom*>(data);
            for (unsigned long i = 0; i < count; ++i) found |= atoms[i] == atom("_NET_WM_STATE_FULLSCREEN");
        }
        if (data != nullptr) XFree(data);
        return found;
    }

    void activate(::Window window) { qrv_display_test::activate(x_, window); }

    // The window manager takes its requests in order: once it has set the
    // frame extents a window of ours asked for after the activation, it has
    // done all the activation does.
    bool window_manager_answered() {
        XSetWindowAttributes attributes{};
        attributes.event_mask = PropertyChangeMask;
        const ::Window probe =
            XCreateWindow(x_, root_, 0, 0, 10, 10, 0, CopyFromParent, InputOutput, CopyFromParent, CWEventMask,
                          &attributes);
        const Atom extents = atom("_NET_FRAME_EXTENTS");
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = probe;
        event.xclient.message_type = atom("_NET_REQUEST_FRAME_EXTENTS");
        event.xclient.format = 32;
        XSendEvent(x_, root_, False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
        XFlush(x_);
        bool answered = false;
        for (int round = 0; round < 1200 && !answered; ++round) {
            pollfd fd{ConnectionNumber(x_), POLLIN, 0};
            if (XPending(x_) == 0) ::poll(&fd, 1, 100);
            while (XPending(x_) > 0) {
                XNextEvent(x_, &event);
                if (event.type == PropertyNotify && event.xproperty.window == probe &&
                    event.xproperty.atom == extents) {
                    answered = true;
                }
            }
        }
        XDestroyWindow(x_, probe);
        return answered;
    }

    // The box's frame as the X server has it (see OwnDesktop::outer_rectangle).
    SDL_Rect outer_rectangle(::Window window) const {
        for (;;) {
            ::Window root = 0, parent = 0, *children = nullptr;
            unsigned count = 0;
            if (XQueryTree(x_, window, &root, &parent, &children, &count) == 0) break;
            if (children != nullptr) XFree(children);
            if (parent == root || parent == 0) break;
            window = parent;
        }
        XWindowAttributes a{};
        XGetWindowAttributes(x_, window, &a);
        return {a.x, a.y, a.width + 2 * a.border_width, a.height + 2 * a.border_width};
    }

    Display* x_ = nullptr;
    Act act_;
    Time key_time_ = 1000;
    ::Window root_ = 0;
    Atom stacking_ = 0;
};

// The program ended (after the watcher's SIGTERM), or the bound that guards
// against a program the signal does not end has passed.
std::mutex g_end_mutex;
std::condition_variable g_end_seen;
bool g_ended = false;

void run_box_program(const fs::path& data, const fs::path& programs, const std::string& display, void (*ask)(),
                     bool full_screen, Act act, bool window_manager, KeySym key) {
    setenv("APP_FOLDER_PATH", data.c_str(), 1);
    setenv("DISPLAY", display.c_str(), 1);
    const char* path = std::getenv("PATH");
    setenv("PATH", (programs.string() + ":" + (path != nullptr ? path : "")).c_str(), 1);
    unsetenv("QRV_AUTOBOOT");
    unsetenv("QRV_QUIT_AFTER");
    g_ask = ask;
    g_full_screen = full_screen;
    g_minimise = act == Act::restore_window;
    g_act = act;
    g_key = key;
    g_with_window_manager = window_manager;
    // A group of its own: a program that does not end is killed with the
    // boxes' children, which would otherwise outlive it and hold its output.
    ::setpgid(0, 0);
    std::thread watcher([display, act] {
        const bool acted = Watcher(display, act).run();
        std::unique_lock lock(g_end_mutex);
        if (!acted || !g_end_seen.wait_for(lock, std::chrono::seconds(60), [] { return g_ended; })) {
            if (acted) std::printf("SIGTERM did not end the program\n");
            std::fflush(stdout);
            ::kill(-::getpid(), SIGKILL);
        }
    });
    qrv::ProgramOptions options;
    options.game = qrv_test::test_game_entry();
    options.game.mod_game_id = "qrv-startup-test";
    options.seams.init_file_dialogs = zarnetui::file::init_file_dialogs;
    options.seams.quit_file_dialogs = zarnetui::file::quit_file_dialogs;
    options.seams.register_fonts = [] { zarnetui::register_primary_font("InterVariable.ttf", "Inter"); };
    options.seams.create_settings_tabs = qrv::create_settings_tabs;
    options.seams.register_launcher = qrv::register_launcher;
    options.seams.create_render_context = counting_factory;
    options.start_runtime = start_acting;
    // No message_box option: the program's own boxes.
    const int status = qrv::run_program(0, nullptr, options);
    {
        std::lock_guard lock(g_moments_mutex);
        g_program_returned = true;
    }
    g_moment.notify_all();
    if (g_reporter.joinable()) {
        g_reporter.join();
        std::printf("the other thread's box came back before the program ended %d\n", g_back_before_the_end);
    }
    qrv::set_error_box_observer(nullptr);
    std::printf("status %d\n", status);
    {
        std::lock_guard lock(g_end_mutex);
        g_ended = true;
    }
    g_end_seen.notify_all();
    watcher.join();
}

// ---- in the test ---------------------------------------------------------------

struct BoxCase {
    const char* name;
    void (*ask)();
    bool full_screen;
    Act act;
    bool window_manager = true;
    KeySym key = 0;                // the key the hold_letter acts hold
    const char* layout = nullptr;  // the keyboard layout set first (setxkbmap); null: the server's own
};

void PrintTo(const BoxCase& c, std::ostream* os) { *os << c.name; }

class ErrorBoxUnderAWindowManager : public ::testing::TestWithParam<BoxCase> {};

TEST_P(ErrorBoxUnderAWindowManager, StaysAboveTheGameTakesTheInputMeantForItAndEndsWithTheProgram) {
    if (!program_on_path("Xvfb") || !program_on_path("openbox")) {
        GTEST_SKIP() << "needs Xvfb and openbox (scripts/setup.sh installs them)";
    }
    const BoxCase& c = GetParam();
    OwnDesktop desktop(screen_width, screen_height, 0);
    ASSERT_FALSE(desktop.display().empty()) << "Xvfb did not start";
    if (c.window_manager) ASSERT_TRUE(desktop.start_window_manager()) << desktop.failure();
    qrv_test::DataFolder data;
    // A folder opener that finds no program for folders.
    const fs::path programs = data.folder() / "programs";
    fs::create_directories(programs);
    std::ofstream(programs / "xdg-open") << "#!/bin/sh\nexit 3\n";
    fs::permissions(programs / "xdg-open", fs::perms::owner_all);
    const fs::path folder = data.folder() / "data";
    fs::create_directories(folder);
    if (c.layout != nullptr) {
        if (!program_on_path("setxkbmap")) GTEST_SKIP() << "needs setxkbmap (scripts/setup.sh installs it)";
        const std::string command = "setxkbmap -display " + desktop.display() + " " + c.layout;
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
    }
    if (on_mod_page(c.act)) {
        // A mod whose page has a text field first and more rows than fit;
        // for the drag, a slider from 0 to 100 after it.
        nlohmann::json options = nlohmann::json::array({{{"id", "label"}, {"name", "Label"}, {"type", "String"},
                                                        {"default", "before"}}});
        if (c.act == Act::drag_slider) {
            options.push_back({{"id", "amount"}, {"name", "Amount"}, {"type", "Number"}, {"min", 0}, {"max", 100},
                               {"step", 1}, {"precision", 0}, {"default", 10}});
        }
        for (int i = 1; i <= 24; ++i) {
            options.push_back({{"id", "flag" + std::to_string(i)}, {"name", "Flag " + std::to_string(i)},
                               {"type", "Bool"}, {"default", false}});
        }
        const nlohmann::json manifest = {{"game_id", "qrv-startup-test"}, {"id", "textmod"},
                                         {"display_name", "Text Mod"}, {"version", "1.0.0"},
                                         {"authors", {"someone"}}, {"minimum_zarnet_version", "0.1.0"},
                                         {"config_schema", {{"options", options}}}};
        fs::create_directories(folder / "mods");
        zarnet_test::ZipWriter().add("mod.json", manifest.dump()).write(folder / "mods" / "textmod.nzm");
    }

    const auto result = zarnet_test::run_in_child(
        [&] {
            run_box_program(folder, programs, desktop.display(), c.ask, c.full_screen, c.act, c.window_manager, c.key);
        });
    ASSERT_TRUE(result.exited) << "signal " << result.signal << "\n" << result.out << result.err;
    EXPECT_EQ(result.exit_status, 0) << result.out << result.err;
    EXPECT_NE(result.out.find("status 0\n"), std::string::npos) << result.out << result.err;
    if (c.act == Act::type_in_field) {
        // Text typed and the wheel turned while the box was up did nothing
        // once it closed; the same without a box went in.
        EXPECT_NE(result.out.find("field before: before stored before\n"), std::string::npos)
            << result.out << result.err;
        EXPECT_NE(result.out.find("after the box: field before stored before scrolled 0\n"), std::string::npos)
            << result.out << result.err;
        EXPECT_NE(result.out.find("without a box: field changed 1 stored the same 1 scrolled 1\n"), std::string::npos)
            << result.out << result.err;
    } else if (c.act == Act::hold_key) {
        // BackSpace held through the box deleted nothing, its repeats after
        // the box included; pressed again after its release it deleted one
        // letter, and the letter typed then went in.
        EXPECT_NE(result.out.find("after the box: field before stored before\n"), std::string::npos)
            << result.out << result.err;
        EXPECT_NE(result.out.find("then: field beforz stored beforz\n"), std::string::npos) << result.out << result.err;
    } else if (c.act == Act::hold_letter || c.act == Act::hold_letter_through) {
        // The key, pressed under the box or held through it, typed nothing
        // more, nor did its repeats after the box (the X server's, with their
        // text); pressed again after its release it typed, and so did "z".
        const std::string typed = c.key == XK_space ? " " : "a";
        const std::string before = c.act == Act::hold_letter_through ? "before" + typed : "before";
        if (c.act == Act::hold_letter_through) {
            EXPECT_NE(result.out.find("field before: " + before + " stored " + before + "\n"), std::string::npos)
                << result.out << result.err;
        }
        EXPECT_NE(result.out.find("after the box: field " + before + " stored " + before + "\n"), std::string::npos)
            << result.out << result.err;
        const std::string then = before + typed + "z";
        EXPECT_NE(result.out.find("then: field " + then + " stored " + then + "\n"), std::string::npos)
            << result.out << result.err;
    } else if (c.act == Act::hold_letter_at_box) {
        // Held at the box and past it, the key typed nothing with the
        // server's repeats once the game's window had the keyboard back,
        // whatever the layout; pressed again after its release it typed, and
        // so did "z".
        const std::string then = "before" + std::string(c.key == XK_space ? " " : "a") + "z";
        EXPECT_NE(result.out.find("then: field " + then + " stored " + then + "\n"), std::string::npos)
            << result.out << result.err;
    } else if (c.act == Act::drag_slider) {
        // The drag ended where it was when the box came up; the pointer's
        // move after the box dragged nothing, the key stepped the slider and
        // a click set it where the pointer was.
        EXPECT_NE(result.out.find("pressed: slider 52 stored 52\n"), std::string::npos) << result.out << result.err;
        EXPECT_NE(result.out.find("after the box: slider 52 stored 52\n"), std::string::npos)
            << result.out << result.err;
        EXPECT_NE(result.out.find("then: slider 53 stored 53\nclicked: slider 30 stored 30\n"), std::string::npos)
            << result.out << result.err;
    } else if (c.act == Act::hold_f11 || c.act == Act::hold_f11_through) {
        // F11 pressed at the box and held past it toggled nothing once the
        // box had closed, and F11 pressed before the box toggled only then;
        // pressed again after its release, it did.
        const bool before = c.act == Act::hold_f11_through;
        EXPECT_NE(result.out.find("after the held F11: full screen " + std::to_string(int(before)) + " "),
                  std::string::npos)
            << result.out << result.err;
        EXPECT_NE(result.out.find("pressed again: full screen " + std::to_string(int(!before)) + "\n"),
                  std::string::npos)
            << result.out << result.err;
    } else if (c.act == Act::raise_game) {
        EXPECT_NE(result.out.find("box above game 1\n"), std::string::npos) << result.out << result.err;
        EXPECT_NE(result.out.find("box transient for game 1\n"), std::string::npos) << result.out;
        EXPECT_NE(result.out.find("box inside screen 1 "), std::string::npos) << result.out;
        EXPECT_NE(result.err.find("[gorm64vx] SIGTERM received, quitting.\n"), std::string::npos) << result.err;
    } else {
        // The clicks on Exit and the Return made while the box was up did
        // nothing once it closed; the click after it quit the program.
        EXPECT_NE(result.out.find("quitting after the box 0\n"), std::string::npos) << result.out << result.err;
        EXPECT_EQ(result.err.find("SIGTERM"), std::string::npos) << result.err;
    }
    if (c.act == Act::restore_window) {
        // Raised while the window was minimised: no parent then (a window
        // manager may hide a minimised window's transients with it), above
        // the window and taking the input once it is back.
        EXPECT_NE(result.out.find("box transient while minimised 0\n"), std::string::npos) << result.out;
        EXPECT_NE(result.out.find("restored: box above game, transient for it and active 1\n"), std::string::npos)
            << result.out << result.err;
    }
    if (c.act != Act::type_in_field && on_mod_page(c.act)) {
        // What the quit wrote of the page.
        std::ifstream stored(folder / "mod_config" / "textmod.json");
        const nlohmann::json values = nlohmann::json::parse(stored, nullptr, false);
        ASSERT_TRUE(values.is_object()) << result.out << result.err;
        ASSERT_TRUE(values.contains("storage") && values["storage"].is_object()) << values.dump();
        if (c.act == Act::hold_key) EXPECT_EQ(values["storage"].value("label", ""), "beforz") << values.dump();
        if (c.act == Act::drag_slider) EXPECT_EQ(values["storage"].value("amount", 0.0), 30.0) << values.dump();
        const std::string typed = c.key == XK_space ? " " : "a";
        if (c.act == Act::hold_letter) EXPECT_EQ(values["storage"].value("label", ""), "before" + typed + "z");
        if (c.act == Act::hold_letter_through) {
            EXPECT_EQ(values["storage"].value("label", ""), "before" + typed + typed + "z");
        }
        if (c.act == Act::hold_letter_at_box) EXPECT_EQ(values["storage"].value("label", ""), "before" + typed + "z");
    }
    if (c.ask == report_on_another_thread) {
        // The program's end waited for it before the window and SDL went.
        EXPECT_NE(result.out.find("the other thread's box came back before the program ended 1\n"),
                  std::string::npos)
            << result.out << result.err;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Boxes, ErrorBoxUnderAWindowManager,
    ::testing::Values(BoxCase{"FolderOpenerFailsOnTheMainThread", open_mods_folder, false, Act::raise_game},
                      BoxCase{"FolderOpenerFailsOverTheFullScreenGame", open_mods_folder, true, Act::raise_game},
                      BoxCase{"ModErrorOnAnotherThread", report_on_another_thread, false, Act::raise_game},
                      BoxCase{"ClicksOnTheGameWhileTheBoxIsUpDoNothing", open_mods_folder, false, Act::click_exit},
                      BoxCase{"RaisedWhileMinimisedComesAboveOnRestore", open_mods_folder, false,
                              Act::restore_window},
                      BoxCase{"TextTypedAndTheWheelTurnedWithoutAWindowManagerDoNothing", open_mods_folder, false,
                              Act::type_in_field, false},
                      BoxCase{"AKeyHeldThroughTheBoxDoesNothingUntilPressedAgain", open_mods_folder, false,
                              Act::hold_key, false},
                      BoxCase{"ADragEndedUnderTheBoxEndsWhereItWasWhenTheBoxCameUp", open_mods_folder, false,
                              Act::drag_slider, false},
                      BoxCase{"F11PressedAtTheBoxAndHeldPastItTogglesNothing", open_mods_folder, false,
                              Act::hold_f11},
                      BoxCase{"F11HeldThroughTheBoxTogglesOnlyAtItsPress", open_mods_folder, false,
                              Act::hold_f11_through},
                      BoxCase{"ALetterPressedUnderTheBoxTypesNothingUntilPressedAgain", open_mods_folder, false,
                              Act::hold_letter, false, XK_a},
                      BoxCase{"SpacePressedUnderTheBoxTypesNothingUntilPressedAgain", open_mods_folder, false,
                              Act::hold_letter, false, XK_space},
                      BoxCase{"ALetterHeldThroughTheBoxTypesNothingMoreUntilPressedAgain", open_mods_folder, false,
                              Act::hold_letter_through, false, XK_a},
                      BoxCase{"ALetterPressedAtTheBoxAndHeldPastItTypesNothing", open_mods_folder, false,
                              Act::hold_letter_at_box, true, XK_a},
                      BoxCase{"SpacePressedAtTheBoxAndHeldPastItTypesNothing", open_mods_folder, false,
                              Act::hold_letter_at_box, true, XK_space},
                      BoxCase{"ALetterPressedAtTheBoxAndHeldPastItTypesNothingOnAnotherLayout", open_mods_folder,
                              false, Act::hold_letter_at_box, true, XK_a, "fr"}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
