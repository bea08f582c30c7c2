// Typing into a mod's text field around clicks and changes of the keyboard's
// focus, the whole program on a desktop of the test's own (a 1600x700 Xvfb
// screen, with openbox, fluxbox or without a window manager). The program
// runs on its launcher in a child process with the mod's options page open;
// a watcher thread in the child, on a display connection of its own, acts as
// the user through XTest, so the X server has the keys and buttons down as a
// user's are: it clicks into the field, types "ab", does what the case does
// (a click into the field, a click that comes with the focus or after
// another took it, clicks or Alt+Tab to another window and back, a key
// pressed as the window gets the keyboard back, held through that, or let go
// while another client grabs the keyboard), types the rest, and the program
// then reads the field and what it stored. Where the program must not pump while
// the X server takes the user's input, the watcher holds its pump (the main
// thread waits in the port's graphics callback) until the server has it all.
// Each step waits for the program's answer through a seam: the events its
// pump saw and the frames its UI drew since.
#include <gtest/gtest.h>

#include <SDL.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "../startup_fixture.hpp"
#include "child_process.hpp"
#include "program_child.hpp"
#include "qrv/gfx.hpp"
#include "qrv/launcher.hpp"
#include "qrv/settings_tabs.hpp"
#include "qrv/startup.hpp"
#include "velmoor/game_status.hpp"
#include "zarnet/config.hpp"
#include "zarnet/mod_facade.hpp"
#include "zarnetui/file.hpp"
#include "zarnetui/ui_config.hpp"
#include "zarnetui/ui_config_option.hpp"
#include "zarnetui/ui_config_page_options_menu.hpp"
#include "zarnetui/ui_document.hpp"
#include "zarnetui/ui_element.hpp"
#include "zarnetui/ui_mod_menu.hpp"
#include "zarnetui/ui_state.hpp"
#include "zarnetui/ui_text_input.hpp"
#include "zarnetui/ui_toggle.hpp"
#include <zrml/Core.h>

// Last: Xlib's macros (None, Bool, Status), which SDL_syswm.h brings too,
// clash with names of ours.
#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>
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

constexpr int screen_width = 1600, screen_height = 700;

// What the user does after typing "ab" at the start of the empty field.
enum class Act {
    click_in_field,          // clicks where the pointer rests (the field's start)
    click_with_focus,        // another window has the keyboard; it comes back with a click there
    clicks_away_and_back,    // clicks another window, then the field's start (window manager)
    alt_tab_away_and_back,   // Alt+Tab to another window and back (window manager)
    press_at_once,           // "c" pressed right after the window gets the keyboard back, held a while
    press_while_stopped,     // the same, pressed once the server has given the window the keyboard
    press_and_let_go_while_stopped,  // "c" pressed and let go before the program pumps
    hold_through,            // "x" held from before the change until after it, then pressed again
    click_after_blur,        // a click on the toggle takes the keyboard; stopped, a click at the field's start and "cd"
    click_with_focus_after_blur,  // as click_after_blur, the click also bringing the keyboard back from another window
    let_go_under_a_grab,     // another client's grab gives the keyboard with "c" down (and "x" held on); "c" let go
    alt_tab_holding_tab,     // Alt+Tab away and back, Tab held until the switch; then Tab and "xy" (window manager)
};

// ---- in the child ------------------------------------------------------------

std::atomic<uint64_t>& g_presented = qrv_display_test::frames_presented;
void (*g_port_update_gfx)(void*) = nullptr;

// The game window (X), and the field and the middle of the toggle after it
// in the window's pixels once they are laid out and have stayed put for
// three frames; whether the field had the keyboard's focus as the last pump
// ended.
std::atomic<unsigned long> g_game_window{0};
std::atomic<int> g_field_left{-1}, g_field_top{-1}, g_field_width{-1}, g_field_height{-1};
std::atomic<int> g_toggle_x{-1}, g_toggle_y{-1};
std::atomic<bool> g_field_focused{false};
int g_step = 0;

// What the pump saw (an event watch, as SDL makes its events) and what it had
// handled by the end of its last pass: focus gains and losses of the window,
// the watcher's marks (moves of the pointer to where it asks), and the gains
// seen as a grab that had the window's keyboard last ended (the X server's
// FocusIn of mode NotifyUngrab, which makes no SDL event): an end counts for
// the gain before it.
std::atomic<uint64_t> g_gains_seen{0}, g_losses_seen{0}, g_marks_seen{0}, g_gains_at_ungrab_seen{0};
std::atomic<uint64_t> g_gains_handled{0}, g_losses_handled{0}, g_marks_handled{0}, g_gains_at_ungrab_handled{0};
std::atomic<int> g_mark_x{-1}, g_mark_y{-1};
// The watcher's requests: the program reads the field and quits; or it ends
// (the watcher could not do its part).
std::atomic<bool> g_read_field{false}, g_give_up{false};

qrv_display_test::PumpHold g_pump_hold;

int watch_events(void*, SDL_Event* event) {
    if (event->type == SDL_WINDOWEVENT && qrv::window != nullptr &&
        event->window.windowID == SDL_GetWindowID(qrv::window)) {
        if (event->window.event == SDL_WINDOWEVENT_FOCUS_GAINED) g_gains_seen.fetch_add(1);
        if (event->window.event == SDL_WINDOWEVENT_FOCUS_LOST) g_losses_seen.fetch_add(1);
    }
    if (event->type == SDL_MOUSEMOTION && event->motion.x == g_mark_x.load() && event->motion.y == g_mark_y.load()) {
        g_marks_seen.fetch_add(1);
    }
    if (event->type == SDL_SYSWMEVENT && event->syswm.msg != nullptr && event->syswm.msg->subsystem == SDL_SYSWM_X11) {
        const XEvent& x = event->syswm.msg->msg.x11.event;
        if (x.type == FocusIn && x.xfocus.mode == NotifyUngrab && x.xfocus.detail != NotifyPointer &&
            x.xfocus.window == g_game_window.load()) {
            g_gains_at_ungrab_seen.store(g_gains_seen.load());
        }
    }
    return 0;
}

template <typename F>
auto on_field(F&& f) {
    const zarnetui::ContextId context = mod_page_context();
    return qrv_display_test::in_context(context, [&] {
        auto* page = find_below<zarnetui::ConfigPageOptionsMenu>(context.get_root_element());
        zarnetui::TextInput* field = find_below<zarnetui::ConfigOptionString>(page)->get_text_input();
        return f(context, field);
    });
}

// The settings on the Mods tab, then the mod's page: true once its field is
// laid out where it stays (main thread, a step each pump).
bool field_laid_out() {
    switch (g_step) {
    case 0:
    case 1:
    case 2: {
        const zarnetui::ContextId context = qrv_display_test::open_mod_page(g_step);
        if (context.is_null()) return false;
        const bool found = qrv_display_test::in_context(context, [&] {
            auto* page = find_below<zarnetui::ConfigPageOptionsMenu>(context.get_root_element());
            return page != nullptr && find_below<zarnetui::ConfigOptionString>(page) != nullptr;
        });
        if (!found) return false;
        const std::array<int, 6> place = on_field([&](zarnetui::ContextId, zarnetui::TextInput* field) {
            Rml::Element* e = field->get_rml_element();
            auto* page = find_below<zarnetui::ConfigPageOptionsMenu>(context.get_root_element());
            Rml::Element* t = find_below<zarnetui::ConfigOptionBool>(page)->get_toggle()->get_rml_element();
            return std::array<int, 6>{int(e->GetAbsoluteLeft()),
                                      int(e->GetAbsoluteTop()),
                                      int(e->GetOffsetWidth()),
                                      int(e->GetOffsetHeight()),
                                      int(t->GetAbsoluteLeft() + t->GetOffsetWidth() / 2),
                                      int(t->GetAbsoluteTop() + t->GetOffsetHeight() / 2)};
        });
        // The page's first layouts move it: the place it keeps over three frames.
        static std::array<int, 6> seen{};
        static uint64_t seen_at = 0;
        if (place != seen || place[2] <= 0) {
            seen = place;
            seen_at = g_presented.load();
            return false;
        }
        if (g_presented.load() < seen_at + 3) return false;
        g_field_left.store(place[0]);
        g_field_top.store(place[1]);
        g_field_width.store(place[2]);
        g_field_height.store(place[3]);
        g_toggle_x.store(place[4]);
        g_toggle_y.store(place[5]);
        g_step = 3;
        return true;
    }
    default: return true;
    }
}

std::string stored_label() {
    const zarnet::config::ConfigValueVariant value = zarnet::mods::get_mod_config("textmod")->get_option_value("label");
    return std::get<std::string>(value);
}

void acting_update_gfx(void* data) {
    g_pump_hold.park_if_held();
    static bool watching = false;
    if (!watching && qrv::window != nullptr) {
        SDL_AddEventWatch(watch_events, nullptr);
        watching = true;
    }
    // What the watch saw before this pass is handled once it ends.
    const uint64_t gains = g_gains_seen.load(), losses = g_losses_seen.load(), marks = g_marks_seen.load();
    const uint64_t gains_at_ungrab = g_gains_at_ungrab_seen.load();
    g_port_update_gfx(data);
    g_gains_handled.store(gains);
    g_losses_handled.store(losses);
    g_gains_at_ungrab_handled.store(gains_at_ungrab);
    g_marks_handled.store(marks);
    if (g_give_up.load()) {
        velmoor::quit();
        return;
    }
    if (g_presented.load() < 5) return;
    if (g_game_window.load() == 0) {
        SDL_SysWMinfo info;
        SDL_VERSION(&info.version);
        if (!SDL_GetWindowWMInfo(qrv::window, &info)) return;
        g_game_window.store(info.info.x11.window);
    }
    if (!field_laid_out()) return;
    g_field_focused.store(on_field([](zarnetui::ContextId context, zarnetui::TextInput* field) {
        return context.get_focused_element() == field;
    }));
    if (g_read_field.exchange(false)) {
        const auto [text, focused] = on_field([](zarnetui::ContextId context, zarnetui::TextInput* field) {
            return std::pair<std::string, bool>(field->get_text(), context.get_focused_element() == field);
        });
        std::printf("field [%s] stored [%s] focused %d\n", text.c_str(), stored_label().c_str(), int(focused));
        std::fflush(stdout);
        velmoor::quit();
    }
}

int start_acting(const zarnet::RuntimeCallbacks& callbacks, const zarnet::StartHooks& hooks) {
    zarnet::RuntimeCallbacks wrapped = callbacks;
    g_port_update_gfx = callbacks.gfx.update_gfx;
    wrapped.gfx.update_gfx = acting_update_gfx;
    return zarnet::start(wrapped, hooks);
}

// The user, on a connection of its own. The other window is made (and, under
// the window manager, mapped first) before the program starts, so the game's
// window is the one the window manager gives the keyboard as it opens.
class Watcher {
public:
    Watcher(const std::string& display, Act act, bool window_manager)
        : x_(XOpenDisplay(display.c_str())), act_(act), window_manager_(window_manager) {
        if (x_ == nullptr) return;
        root_ = DefaultRootWindow(x_);
        XSelectInput(x_, root_, PropertyChangeMask | SubstructureNotifyMask);
        // No key repeats the server would make of a key held while the
        // program takes its time: what a held key types is the press's.
        XAutoRepeatOff(x_);
        other_ = XCreateSimpleWindow(x_, root_, 0, 0, 200, 150, 0, 0, 0xffffff);
        XSizeHints hints{};
        hints.flags = USPosition;
        XSetWMNormalHints(x_, other_, &hints);
        XStoreName(x_, other_, "other");
        XSelectInput(x_, other_, FocusChangeMask);
        XMapWindow(x_, other_);
        XSync(x_, False);
        // Managed before the game's window opens.
        if (window_manager_ && !wait_for([&] { return has_property(other_, "WM_STATE"); })) {
            failure_ = "watcher: the window manager did not take the other window";
        }
    }
    ~Watcher() {
        if (x_ != nullptr) XCloseDisplay(x_);
    }

    // False when it could not do its part (said on standard output).
    bool run() {
        if (x_ == nullptr) return say("watcher: no display");
        if (failure_ != nullptr) return say(failure_);
        if (!wait_for([] { return g_field_width.load() > 0; })) return say("watcher: the field was not laid out");
        game_ = g_game_window.load();
        ::Window child = 0;
        XTranslateCoordinates(x_, game_, root_, 0, 0, &game_x_, &game_y_, &child);
        const int left = g_field_left.load(), middle = g_field_top.load() + g_field_height.load() / 2;
        start_ = {left + 2, middle};
        // The window has the keyboard: the window manager gave it when it
        // opened (it is asked again, as a pager asks), or it is given here.
        if (window_manager_) {
            activate(game_);
            if (!wait_for([&] { return active_window() == game_; })) return say("watcher: the game did not get the focus");
        } else {
            XSetInputFocus(x_, game_, RevertToParent, CurrentTime);
            XSync(x_, False);
        }
        if (!wait_for([] { return g_gains_handled.load() > 0; })) return say("watcher: the game never had the keyboard");
        // The field clicked into, with the mouse in use, and "ab" typed.
        move_on_screen(screen_width - 20, screen_height - 20);
        move_to(start_[0], start_[1]);
        if (!settle()) return false;
        click();
        if (!settle()) return false;
        type("ab");
        if (!settle()) return false;
        if (!act()) return false;
        if (!settle()) return false;
        g_read_field.store(true);
        return true;
    }

private:
    bool act() {
        switch (act_) {
        case Act::click_in_field:
            click();
            if (!settle()) return false;
            type("cd");
            return true;
        case Act::click_with_focus:
            if (!away_by_focus()) return false;
            return while_stopped([&] {
                XSetInputFocus(x_, game_, RevertToParent, CurrentTime);
                click();
            }) && type_after_gain("cd");
        case Act::clicks_away_and_back: {
            int x = 0, y = 0;
            ::Window child = 0;
            XTranslateCoordinates(x_, other_, root_, 100, 75, &x, &y, &child);
            move_on_screen(x, y);
            click();
            if (!wait_for([&] { return active_window() == other_; })) return say("watcher: the click did not go away");
            gains_before_ = g_gains_seen.load();
            move_to(start_[0], start_[1]);
            click();
            if (!wait_for([&] { return active_window() == game_; })) return say("watcher: the click did not come back");
            return type_after_gain("cd");
        }
        case Act::alt_tab_away_and_back:
            for (const ::Window to : {other_, game_}) {
                gains_before_ = g_gains_seen.load();
                // Alt let go once the window manager has the keyboard (it
                // shows its list of windows then), which ends the switch.
                // Tab let go sooner would end the grab its press gave the
                // window manager, which would then wait for Alt's release in
                // vain. The last switch's list, if read only now, was hidden
                // again: only a list still shown counts.
                popups_.clear();
                key(XK_Alt_L, true);
                key(XK_Tab, true);
                XSync(x_, False);
                if (!wait_for([&] { return !popups_.empty(); })) return say("watcher: Alt+Tab showed no list");
                key(XK_Tab, false);
                key(XK_Alt_L, false);
                XSync(x_, False);
                if (!wait_for([&] { return active_window() == to; })) return say("watcher: Alt+Tab did not switch");
            }
            return type_after_gain("cd");
        case Act::press_at_once:
            if (!away_by_focus()) return false;
            if (!while_stopped([&] {
                    XSetInputFocus(x_, game_, RevertToParent, CurrentTime);
                    key(XK_c, true);
                })) {
                return false;
            }
            return let_go_after_gain(XK_c) && type("d");
        case Act::press_while_stopped:
            if (!away_by_focus()) return false;
            if (!while_stopped([&] {
                    XSetInputFocus(x_, game_, RevertToParent, CurrentTime);
                    XSync(x_, False);
                    key(XK_c, true);
                })) {
                return false;
            }
            return let_go_after_gain(XK_c) && type("d");
        case Act::press_and_let_go_while_stopped:
            if (!away_by_focus()) return false;
            return while_stopped([&] {
                XSetInputFocus(x_, game_, RevertToParent, CurrentTime);
                XSync(x_, False);
                key(XK_c, true);
                key(XK_c, false);
            }) && type_after_gain("d");
        case Act::hold_through:
            if (!away_by_focus()) return false;
            key(XK_x, true);
            XSync(x_, False);
            if (!while_stopped([&] { XSetInputFocus(x_, game_, RevertToParent, CurrentTime); })) return false;
            return let_go_after_gain(XK_x) && type("cdx");
        case Act::click_after_blur:
        case Act::click_with_focus_after_blur: {
            // The field's text input ends with its focus; the click back and
            // the letters reach the program in one pump.
            move_to(g_toggle_x.load(), g_toggle_y.load());
            click();
            if (!settle()) return false;
            if (g_field_focused.load()) return say("watcher: the click on the toggle left the field the keyboard");
            const bool with_focus = act_ == Act::click_with_focus_after_blur;
            if (with_focus && !away_by_focus()) return false;
            return while_stopped([&] {
                if (with_focus) XSetInputFocus(x_, game_, RevertToParent, CurrentTime);
                move_to(start_[0], start_[1]);
                click();
                type("cd");
            });
        }
        case Act::let_go_under_a_grab: {
            // As a window manager's key binding does: the keyboard grabbed
            // (by this client, on the other window), the game's window given
            // the keyboard while "c" and "x" are down, "c" let go under the
            // grab (its release goes to the grab), the grab ended. "x" stays
            // down: a press of it the server sends meanwhile (as its repeat
            // would) types nothing.
            if (!away_by_focus()) return false;
            key(XK_x, true);
            if (XGrabKeyboard(x_, other_, False, GrabModeAsync, GrabModeAsync, CurrentTime) != GrabSuccess) {
                return say("watcher: the keyboard could not be grabbed");
            }
            key(XK_c, true);
            gains_before_ = g_gains_seen.load();
            XSetInputFocus(x_, game_, RevertToParent, CurrentTime);
            XSync(x_, False);
            if (!gain_handled()) return false;
            key(XK_c, false);
            XUngrabKeyboard(x_, CurrentTime);
            sent_key(XK_x, KeyPress);
            key(XK_x, false);
            return type("cd");
        }
        case Act::alt_tab_holding_tab:
            // This window manager moves the keyboard as Tab goes down, under
            // its grab, and has Tab's release, and then Alt's. The next key
            // comes once that grab has ended: as the watcher sees it on the
            // other window, as the program has seen it on the game's (the
            // keymap then has Tab up). The window being left sees the end of
            // a grab too, as the switch begins (the window manager takes the
            // keyboard again under a grab of its own): only an end after the
            // window got the keyboard counts.
            for (const ::Window to : {other_, game_}) {
                gains_before_ = g_gains_seen.load();
                const uint64_t other_gains = other_gains_;
                key(XK_Alt_L, true);
                key(XK_Tab, true);
                XSync(x_, False);
                if (!wait_for([&] { return active_window() == to; })) return say("watcher: Alt+Tab did not switch");
                key(XK_Tab, false);
                key(XK_Alt_L, false);
                XSync(x_, False);
                if (to == other_ && !wait_for([&] { return other_gains_at_ungrab_ > other_gains; })) {
                    return say("watcher: the window manager's grab did not end");
                }
                if (to == game_ && !wait_for([&] { return g_gains_at_ungrab_handled.load() > gains_before_; })) {
                    return say("watcher: the program did not see the window manager's grab end");
                }
            }
            if (!gain_handled()) return false;
            return type("\t") && type("xy");
        }
        return false;
    }

    // Another window gets the keyboard (no window manager); true once the
    // program has seen the window lose it.
    bool away_by_focus() {
        const uint64_t losses = g_losses_seen.load();
        XSetInputFocus(x_, other_, RevertToParent, CurrentTime);
        XSync(x_, False);
        if (!wait_for([&] { return g_losses_handled.load() > losses; })) return say("watcher: the game kept the keyboard");
        return true;
    }

    // `input` sent and taken by the X server while the program does not
    // pump, then the pump let go.
    template <typename F>
    bool while_stopped(F&& input) {
        gains_before_ = g_gains_seen.load();
        if (!g_pump_hold.hold()) return say("watcher: the pump was not held");
        input();
        XSync(x_, False);
        g_pump_hold.let_go();
        return true;
    }

    bool gain_handled() {
        if (!wait_for([&] { return g_gains_handled.load() > gains_before_; })) {
            return say("watcher: the program did not see the window get the keyboard");
        }
        return true;
    }

    bool type_after_gain(const char* letters) { return gain_handled() && type(letters); }

    bool let_go_after_gain(KeySym held) {
        if (!gain_handled()) return false;
        key(held, false);
        XSync(x_, False);
        return true;
    }

    // Once the program has pumped what the server had sent it until now and
    // its UI has drawn three frames since: a move of the pointer by a pixel
    // (within the field) marks it.
    bool settle() {
        const int x = pointer_[0] == start_[0] + 1 && pointer_[1] == start_[1] ? start_[0] : start_[0] + 1;
        const int y = start_[1];
        const uint64_t marks = g_marks_seen.load();
        g_mark_x.store(x);
        g_mark_y.store(y);
        move_to(x, y);
        if (!wait_for([&] { return g_marks_handled.load() > marks; })) return say("watcher: the program did not pump");
        const uint64_t drawn = g_presented.load();
        if (!wait_for([&] { return g_presented.load() >= drawn + 3; })) return say("watcher: the program drew nothing");
        return true;
    }

    // Moves the pointer to a place in the game's window (its pixels).
    void move_to(int x, int y) {
        move_on_screen(x + game_x_, y + game_y_);
        pointer_ = {x, y};
    }

    void move_on_screen(int x, int y) {
        XTestFakeMotionEvent(x_, -1, x, y, CurrentTime);
        XSync(x_, False);
        pointer_ = {x - game_x_, y - game_y_};
    }

    void click() {
        XTestFakeButtonEvent(x_, 1, True, CurrentTime);
        XTestFakeButtonEvent(x_, 1, False, CurrentTime);
        XSync(x_, False);
    }

    void key(KeySym sym, bool down) { XTestFakeKeyEvent(x_, XKeysymToKeycode(x_, sym), down ? True : False, CurrentTime); }

    // A key event sent to the game's window: what the server sends of a key
    // held down as its autorepeat (the server makes none here).
    void sent_key(KeySym sym, int type) { qrv_display_test::send_key(x_, game_, sym, type); }

    bool type(const char* letters) {
        for (const char* c = letters; *c != '\0'; ++c) {
            const KeySym sym = *c == '\t' ? XK_Tab : XStringToKeysym(std::string(1, *c).c_str());
            key(sym, true);
            key(sym, false);
        }
        XSync(x_, False);
        return true;
    }

    bool has_property(::Window window, const char* name) const {
        return qrv_display_test::has_property(x_, window, name);
    }

    ::Window active_window() const { return qrv_display_test::active_window(x_); }
    void activate(::Window window) { qrv_display_test::activate(x_, window); }

    static bool say(const char* text) {
        std::printf("%s\n", text);
        std::fflush(stdout);
        return false;
    }

    template <typename Done>
    bool wait_for(Done done) {
        return qrv_display_test::wait_for_server(x_, done, [&](const XEvent& event) {
            // The window manager's list of windows (or any window of its own
            // over the others) shown, and not hidden since.
            if (event.type == MapNotify && event.xmap.override_redirect) popups_.push_back(event.xmap.window);
            if (event.type == UnmapNotify) std::erase(popups_, event.xunmap.window);
            // The other window's gains of the keyboard, and those counted as
            // a grab that had it last ended (as the program counts the game's).
            if (event.type == FocusIn && event.xfocus.window == other_ && event.xfocus.detail != NotifyPointer &&
                event.xfocus.detail != NotifyInferior) {
                if (event.xfocus.mode == NotifyUngrab) {
                    other_gains_at_ungrab_ = other_gains_;
                } else if (event.xfocus.mode != NotifyGrab) {
                    ++other_gains_;
                }
            }
        });
    }

    Display* x_ = nullptr;
    Act act_;
    bool window_manager_;
    ::Window root_ = 0, other_ = 0, game_ = 0;
    int game_x_ = 0, game_y_ = 0;
    std::array<int, 2> start_{}, pointer_{-1, -1};
    std::vector<::Window> popups_;
    uint64_t gains_before_ = 0;
    uint64_t other_gains_ = 0, other_gains_at_ungrab_ = 0;
    const char* failure_ = nullptr;  // what the constructor waited for in vain
};

void run_typing_program(const fs::path& data, const std::string& display, Act act, bool window_manager) {
    setenv("APP_FOLDER_PATH", data.c_str(), 1);
    setenv("DISPLAY", display.c_str(), 1);
    unsetenv("QRV_AUTOBOOT");
    unsetenv("QRV_QUIT_AFTER");
    Watcher watcher(display, act, window_manager);
    std::thread user([&] {
        if (!watcher.run()) g_give_up.store(true);
    });
    qrv::ProgramOptions options;
    options.game = qrv_test::test_game_entry();
    options.game.mod_game_id = "qrv-startup-test";
    options.seams.init_file_dialogs = zarnetui::file::init_file_dialogs;
    options.seams.quit_file_dialogs = zarnetui::file::quit_file_dialogs;
    options.seams.register_fonts = [] { zarnetui::register_primary_font("InterVariable.ttf", "Inter"); };
    options.seams.create_settings_tabs = qrv::create_settings_tabs;
    options.seams.register_launcher = qrv::register_launcher;
    options.seams.create_render_context = qrv_display_test::counting_factory;
    options.start_runtime = start_acting;
    const int status = qrv::run_program(0, nullptr, options);
    std::printf("status %d\n", status);
    user.join();
}

// ---- in the test ---------------------------------------------------------------

struct TypingCase {
    const char* name;
    Act act;
    bool window_manager;
    const char* stored;  // "ab" typed at the start, then what the case does
    bool focused = true;  // the field has the keyboard at the end
    qrv_display_test::WindowManager manager = qrv_display_test::WindowManager::openbox;
};

void PrintTo(const TypingCase& c, std::ostream* os) { *os << c.name; }

class TypingAroundAChangeOfFocus : public ::testing::TestWithParam<TypingCase> {};

TEST_P(TypingAroundAChangeOfFocus, EveryKeyPressedAfterItTypesWhereTheCaretIs) {
    const TypingCase& c = GetParam();
    if (!program_on_path("Xvfb")) GTEST_SKIP() << "needs Xvfb (scripts/setup.sh installs it)";
    const char* manager = qrv_display_test::program_of(c.manager);
    if (c.window_manager && !program_on_path(manager)) {
        GTEST_SKIP() << "needs " << manager << " (scripts/setup.sh installs it)";
    }
    OwnDesktop desktop(screen_width, screen_height, 0, c.act == Act::alt_tab_away_and_back);
    ASSERT_FALSE(desktop.display().empty()) << "Xvfb did not start";
    if (c.window_manager) ASSERT_TRUE(desktop.start_window_manager(c.manager)) << desktop.failure();
    qrv_test::DataFolder data;
    const fs::path folder = data.folder() / "data";
    fs::create_directories(folder / "mods");
    const nlohmann::json options = nlohmann::json::array(
        {{{"id", "label"}, {"name", "Label"}, {"type", "String"}, {"default", ""}},
         {{"id", "flag"}, {"name", "Flag"}, {"type", "Bool"}, {"default", false}}});
    const nlohmann::json manifest = {{"game_id", "qrv-startup-test"}, {"id", "textmod"}, {"display_name", "Text Mod"},
                                     {"version", "1.0.0"}, {"authors", {"someone"}},
                                     {"minimum_zarnet_version", "0.1.0"}, {"config_schema", {{"options", options}}}};
    zarnet_test::ZipWriter().add("mod.json", manifest.dump()).write(folder / "mods" / "textmod.nzm");

    const auto result = zarnet_test::run_in_child(
        [&] { run_typing_program(folder, desktop.display(), c.act, c.window_manager); });
    ASSERT_TRUE(result.exited) << "signal " << result.signal << "\n" << result.out << result.err;
    EXPECT_EQ(result.exit_status, 0) << result.out << result.err;
    EXPECT_NE(result.out.find("status 0\n"), std::string::npos) << result.out << result.err;
    const std::string expected =
        std::string("field [") + c.stored + "] stored [" + c.stored + "] focused " + (c.focused ? "1" : "0") + "\n";
    EXPECT_NE(result.out.find(expected), std::string::npos) << "expected " << expected << result.out << result.err;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TypingAroundAChangeOfFocus,
    ::testing::Values(
        // The click moves the caret to the start.
        TypingCase{"AClickIntoTheFieldBeingTypedIn", Act::click_in_field, false, "cdab"},
        TypingCase{"AClickThatComesWithTheKeyboard", Act::click_with_focus, false, "cdab"},
        TypingCase{"ClicksAwayAndBackUnderAWindowManager", Act::clicks_away_and_back, true, "cdab"},
        TypingCase{"AltTabAwayAndBackUnderAWindowManager", Act::alt_tab_away_and_back, true, "abcd"},
        TypingCase{"ALetterPressedAtOnceAsTheWindowGetsTheKeyboard", Act::press_at_once, false, "abcd"},
        TypingCase{"ALetterPressedWhileTheProgramIsStopped", Act::press_while_stopped, false, "abcd"},
        TypingCase{"ALetterPressedAndLetGoWhileTheProgramIsStopped", Act::press_and_let_go_while_stopped, false,
                   "abcd"},
        // Held through the change it types nothing, pressed again it does.
        TypingCase{"ALetterHeldThroughTheChangeTypesOnlyWhenPressedAgain", Act::hold_through, false, "abcdx"},
        // The letters sent with the click that gives the field the keyboard
        // type, though the field's text input had ended with its focus.
        TypingCase{"LettersSentWithTheClickThatFocusesTheField", Act::click_after_blur, false, "cdab"},
        TypingCase{"LettersSentWithTheClickThatBringsTheKeyboardToTheField", Act::click_with_focus_after_blur, false,
                   "cdab"},
        // A key let go while another client's grab has the keyboard types at
        // its next press; one held on through the grab's end does not.
        TypingCase{"ALetterLetGoUnderAGrabTypesWhenPressedAgain", Act::let_go_under_a_grab, false, "abcd"},
        // Tab, down as the window manager gave the window the keyboard and
        // let go under its grab, moves the focus at its next press.
        TypingCase{"AltTabWithTabHeldUnderAWindowManagerThatSwitchesAsTabGoesDown", Act::alt_tab_holding_tab, true,
                   "ab", false, qrv_display_test::WindowManager::fluxbox}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
