// The program side of the input-method display test: the case's program
// run in this process with a watcher thread acting as the user on a display
// connection of its own (XTest), each step waiting for the program's answer
// through a seam (the events its pump saw, the frames its UI drew, the state
// it published), the program then saying what came of it.

#include <SDL.h>
#include <poll.h>
#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <optional>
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
#include "qrv/message_boxes.hpp"
#include "qrv/quit_requests.hpp"
#include "velmoor/error_handling.hpp"
#include "velmoor/game_status.hpp"
#include "zarnet/config.hpp"
#include "zarnet/mod_facade.hpp"
#include "zarnetinput/input_events.hpp"
#include "zarnetinput/input_state.hpp"
#include "zarnetinput/players.hpp"
#include "zarnetinput/profiles.hpp"
#include "zarnetui/file.hpp"
#include "zarnetui/ui_assign_players_modal.hpp"
#include "zarnetui/ui_binding_button.hpp"
#include "zarnetui/ui_config.hpp"
#include "zarnetui/ui_config_option.hpp"
#include "zarnetui/ui_config_page_controls.hpp"
#include "zarnetui/ui_config_page_options_menu.hpp"
#include "zarnetui/ui_document.hpp"
#include "zarnetui/ui_element.hpp"
#include "zarnetui/ui_label.hpp"
#include "zarnetui/ui_mod_menu.hpp"
#include "zarnetui/ui_state.hpp"
#include "zarnetui/ui_text_input.hpp"
#include "zarnetui/ui_toggle.hpp"
#include <zrml/Core.h>
#include <zrml/RmlSDL.h>

// Last: Xlib's macros (None, Bool, Status), which SDL_syswm.h brings too,
// clash with names of ours.
#include <SDL_syswm.h>
#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include "clipboard_owner.hpp"
#include "clipboard_requestor.hpp"
#include "desktop_user.hpp"
#include "held_back_display.hpp"
#include "held_file_system.hpp"
#include "input_method_case.hpp"
#include "input_method_terminal.hpp"

namespace input_method_test {
namespace {

namespace fs = std::filesystem;
using qrv_display_test::find_below;
using qrv_display_test::mod_page_context;
using qrv_display_test::text_of_size;
using zarnetinput::GameInput;

// ---- in the child ------------------------------------------------------------

std::atomic<uint64_t>& g_presented = qrv_display_test::frames_presented;
void (*g_port_update_gfx)(void*) = nullptr;
Act g_act = Act::fields;

// The game window (X); the places the watcher clicks, in the window's
// pixels, once laid out and unmoved for three frames (the start of Label's
// and Other's fields, the middle of Back and of the toggle, the end of
// Label's field, the list's thumb, the description column, the row space
// below Label's end, the top of the description's scroll bar; for the other
// acts the middle of the button, and on the Mods tab the page's places once
// it has been open: g_places); what the program holds as the last pump ended.
std::atomic<unsigned long> g_game_window{0};
std::array<std::atomic<int>, 20> g_targets{};
std::atomic<bool> g_places{false};
std::atomic<uint64_t> g_passes{0};  // the main thread's passes ended
std::atomic<bool> g_ready{false}, g_modal_open{false}, g_binding{false}, g_text_input{false}, g_page_open{false};
std::atomic<bool> g_cut_note{false};  // shown below Label
std::atomic<bool> g_label_in_view{false};  // Label's box inside the option list's client area
std::mutex g_stored_mutex;
std::string g_stored_label, g_stored_other;  // the mod's stored Label and Other
int g_step = 0;
qrv_display_test::PumpHold g_pump_hold;
qrv_display_test::PumpHold g_quit_hold;  // the quit's pass, once taken

// The pump's focus gains and the watcher's marks (moves of the pointer to
// where it asks), as the event watch saw them and as handled by the end of a
// pass; the watcher's requests: the program says what it holds and quits,
// or ends (the watcher could not do its part).
std::atomic<uint64_t> g_gains_seen{0}, g_marks_seen{0}, g_gains_handled{0}, g_marks_handled{0};
std::atomic<uint64_t> g_presses_seen{0};  // button presses the pump read
std::atomic<uint64_t> g_key_downs_seen{0};
std::atomic<uint64_t> g_paste_keys_seen{0};  // Control+V's key-downs, repeats included
pid_t g_x_server = -1;
qrv_display_test::HeldBackDisplay* g_held_back = nullptr;  // the case's display in front of the server
qrv_display_test::HeldFileSystem* g_file_system = nullptr;  // the case's file system under the page's folder
std::atomic<int> g_mark_x{-1}, g_mark_y{-1};
std::atomic<bool> g_report{false}, g_give_up{false};
// The error box: asked for by the watcher, shown by a thread of its own;
// whether text input was on in a pass that began and ended under it, and in
// the last pass with no box.
std::atomic<bool> g_box_wanted{false}, g_box_shown{false}, g_box_closed{false};
std::atomic<int> g_text_input_under_box{-1};
std::thread g_box_thread;

int watch_events(void*, SDL_Event* event) {
    if (event->type == SDL_WINDOWEVENT && qrv::window != nullptr &&
        event->window.windowID == SDL_GetWindowID(qrv::window) &&
        event->window.event == SDL_WINDOWEVENT_FOCUS_GAINED) {
        g_gains_seen.fetch_add(1);
    }
    if (event->type == SDL_MOUSEBUTTONDOWN) g_presses_seen.fetch_add(1);
    if (event->type == SDL_KEYDOWN) g_key_downs_seen.fetch_add(1);
    if (RmlSDL::IsPasteKey(*event)) g_paste_keys_seen.fetch_add(1);
    // While the game runs the mouse moves it (relatively): any move marks.
    if (event->type == SDL_MOUSEMOTION && (g_act == Act::game_keys || (event->motion.x == g_mark_x.load() &&
                                                                       event->motion.y == g_mark_y.load()))) {
        g_marks_seen.fetch_add(1);
    }
    return 0;
}

std::string stored(const char* option) {
    return std::get<std::string>(zarnet::mods::get_mod_config("textmod")->get_option_value(option));
}

std::array<int, 2> centre_of(Rml::Element* e) {
    return {int(e->GetAbsoluteLeft() + e->GetOffsetWidth() / 2), int(e->GetAbsoluteTop() + e->GetOffsetHeight() / 2)};
}

// True once `place` has stayed the same for three frames (its first value
// above 0: laid out).
template <size_t N>
bool settled_at(const std::array<int, N>& place) {
    static std::array<int, N> seen{};
    static uint64_t seen_at = 0;
    if (place != seen || place[0] <= 0) {
        seen = place;
        seen_at = g_presented.load();
        return false;
    }
    if (g_presented.load() < seen_at + 3) return false;
    for (size_t i = 0; i < N; ++i) g_targets[i].store(place[i]);
    return true;
}

// The scrolling list that holds `e` (the nearest ancestor with a vertical
// scroll bar), or null.
Rml::Element* scrolling_list_of(Rml::Element* e) {
    for (Rml::Element* p = e->GetParentNode(); p != nullptr; p = p->GetParentNode()) {
        if (p->GetScrollbarSize().x > 0) return p;
    }
    return nullptr;
}

// Whether `e`'s border box lies inside the client area of the list that
// holds it (a page whose list does not scroll: yes).
bool inside_its_list(Rml::Element* e) {
    Rml::Element* list = scrolling_list_of(e);
    if (list == nullptr) return true;
    const float top = list->GetAbsoluteTop() + list->GetClientTop();
    const float bottom = top + list->GetClientHeight();
    return e->GetAbsoluteTop() >= top - 0.5f && e->GetAbsoluteTop() + e->GetOffsetHeight() <= bottom + 0.5f;
}

// The places of the options page's fields, Back and the toggle (main
// thread, its context open); zeros until there are two fields.
std::array<int, 20> fields_page_places(zarnetui::ContextId context) {
    std::array<int, 20> out{};
    auto* page = find_below<zarnetui::ConfigPageOptionsMenu>(context.get_root_element());
    zarnetui::Modal* modal = zarnetui::get_mod_config_modal();
    if (page == nullptr || modal == nullptr) return out;
    std::vector<zarnetui::ConfigOptionString*> options;
    std::function<void(zarnetui::Element*)> collect = [&](zarnetui::Element* e) {
        if (auto* o = dynamic_cast<zarnetui::ConfigOptionString*>(e)) options.push_back(o);
        for (zarnetui::Element* c : e->get_children()) collect(c);
    };
    collect(page);
    auto* back = find_below<zarnetui::Button>(modal->get_header());
    auto* flag = find_below<zarnetui::ConfigOptionBool>(page);
    if (options.size() != 2 || back == nullptr || flag == nullptr) return out;
    // The fields at their starts, a click there puts the caret first.
    for (size_t i = 0; i < 2; ++i) {
        Rml::Element* e = options[i]->get_text_input()->get_rml_element();
        out[i * 2] = int(e->GetAbsoluteLeft()) + 2;
        out[i * 2 + 1] = int(e->GetAbsoluteTop() + e->GetOffsetHeight() / 2);
    }
    const std::array<int, 2> b = centre_of(back->get_rml_element());
    const std::array<int, 2> t = centre_of(flag->get_toggle()->get_rml_element());
    out[4] = b[0];
    out[5] = b[1];
    out[6] = t[0];
    out[7] = t[1];
    out[8] = 5;
    out[9] = 5;
    Rml::Element* label = options[0]->get_text_input()->get_rml_element();
    out[10] = int(label->GetAbsoluteLeft() + label->GetOffsetWidth()) - 6;
    out[11] = out[1];
    // The thumb as the list opens (at its top): its track is the list's
    // client height, the thumb its share of the extent, at least the bar's
    // thickness.
    if (Rml::Element* list = scrolling_list_of(label)) {
        const float bar = list->GetScrollbarSize().x, track = list->GetClientHeight();
        const float thumb = std::min(track, std::max(track * track / list->GetScrollHeight(), bar));
        out[12] = int(list->GetAbsoluteLeft() + list->GetClientLeft() + list->GetClientWidth() + bar / 2);
        out[13] = int(list->GetAbsoluteTop() + list->GetClientTop() + thumb / 2);
    }
    zarnetui::Element* description = page->get_description_element();
    if (description != nullptr && description->get_rml_element()->GetParentNode() != nullptr) {
        const std::array<int, 2> d = centre_of(description->get_rml_element()->GetParentNode());
        out[14] = d[0];
        out[15] = d[1];
    }
    // Between Label's field and Other's, below Label's end.
    Rml::Element* other = options[1]->get_text_input()->get_rml_element();
    out[16] = out[10];
    out[17] = int((label->GetAbsoluteTop() + label->GetOffsetHeight() + other->GetAbsoluteTop()) / 2);
    // The description panel's top right corner, half a scroll bar (12 dp)
    // in: on its thumb while it scrolls and shows its top.
    if (zarnetui::DescriptionPanel* panel = page->get_description_panel()) {
        Rml::Element* e = panel->get_rml_element();
        const float half_bar = 6.0f * e->GetDensityIndependentPixelRatio();
        out[18] = int(e->GetAbsoluteLeft() + e->GetOffsetWidth() - half_bar);
        out[19] = int(e->GetAbsoluteTop() + half_bar);
    }
    return out;
}

// The page the case acts on, opened a step each pump (main thread); true
// once its targets are laid out where they stay.
bool page_ready() {
    switch (g_act) {
    case Act::game_keys: return velmoor::is_game_started() && g_presented.load() >= 5;
    case Act::fields:
    case Act::box_over_fields: {
        const zarnetui::ContextId context = qrv_display_test::open_mod_page(g_step);
        if (context.is_null()) return false;
        return settled_at(qrv_display_test::in_context(context, [&] { return fields_page_places(context); }));
    }
    case Act::mods_menu: {
        if (g_step == 0) {
            zarnetui::config::set_tab(zarnetui::config::mods::id);
            zarnetui::config::open();
            g_step = 1;
            return false;
        }
        const bool listed = qrv_display_test::in_settings([] {
            zarnetui::ModMenu* menu = zarnetui::get_mod_menu();
            return menu != nullptr && menu->get_selected_index() == 0;
        });
        if (!listed) return false;
        // The keyboard on Configure, as Escape from the mod's page leaves it.
        qrv_display_test::in_settings([] { zarnetui::focus_mod_configure_button(); });
        return settled_at(std::array<int, 1>{int(g_presented.load() > 5)});
    }
    case Act::assign_players:
    case Act::bind_letter: {
        if (g_step == 0) {
            if (g_act == Act::bind_letter) {
                // P1 plays on the keyboard.
                zarnetinput::playerassignment::start();
                zarnetinput::playerassignment::add_keyboard_player();
                zarnetinput::playerassignment::commit_player_assignment();
            }
            zarnetui::config::set_tab(zarnetui::config::controls::id);
            zarnetui::config::open();
            g_step = 1;
            return false;
        }
        const std::array<int, 2> place = qrv_display_test::in_settings([] {
            zarnetui::ConfigPageControls* page = zarnetui::get_controls_page();
            if (page == nullptr) return std::array<int, 2>{};
            if (g_act == Act::assign_players) {
                zarnetui::Button* button = page->get_assign_players_button();
                return button != nullptr ? centre_of(button->get_rml_element()) : std::array<int, 2>{};
            }
            if (!page->is_editing_profile()) {
                page->on_edit_player_profile(0);
                return std::array<int, 2>{};
            }
            for (zarnetui::GameInputRow* row : page->get_rows()) {
                if (row->get_input() == GameInput::A) {
                    return centre_of(row->get_binding_buttons()[1]->get_rml_element());
                }
            }
            return std::array<int, 2>{};
        });
        return settled_at(place);
    }
    }
    return false;
}

// What the watcher waits for, as the last pass left it (main thread).
void publish() {
    g_text_input.store(SDL_IsTextInputActive() == SDL_TRUE);
    // The graphics thread's UI changes the pages (a modal closed) under the
    // UI's lock: they are read under it.
    std::unique_lock ui(zarnetui::ui_state_mutex());
    const zarnetui::ContextId page = mod_page_context();
    g_page_open.store(!page.is_null());
    g_cut_note.store(!page.is_null() && qrv_display_test::in_context(page, [&] {
        auto* label = find_below<zarnetui::ConfigOptionString>(page.get_root_element());
        return label != nullptr && label->get_cut_note()->get_rml_element()->IsVisible();
    }));
    g_label_in_view.store(!page.is_null() && qrv_display_test::in_context(page, [&] {
        auto* label = find_below<zarnetui::ConfigOptionString>(page.get_root_element());
        return label != nullptr && inside_its_list(label->get_text_input()->get_rml_element());
    }));
    if (g_act == Act::mods_menu && !page.is_null() && !g_places.load()) {
        g_places.store(settled_at(qrv_display_test::in_context(page, [&] { return fields_page_places(page); })));
    }
    g_modal_open.store(zarnetui::AssignPlayersModal::is_modal_open());
    g_binding.store(zarnetinput::binding::is_binding());
    ui.unlock();
    if (g_act == Act::fields || g_act == Act::mods_menu || g_act == Act::box_over_fields) {
        std::lock_guard lock(g_stored_mutex);
        g_stored_label = stored("label");
        g_stored_other = stored("other");
    }
}

void report() {
    switch (g_act) {
    case Act::assign_players:
        std::printf("P1 keyboard %d\n", int(zarnetinput::players::get_player(0, true).uses_keyboard.load()));
        break;
    case Act::bind_letter: {
        const int profile = zarnetui::get_controls_page()->get_current_profile_index();
        const zarnetinput::InputField field = zarnetinput::profiles::get_input_binding(profile, GameInput::A, 1);
        const bool key = field.input_type == uint32_t(zarnetinput::InputType::Keyboard);
        std::printf("bound [%s]\n", key ? SDL_GetScancodeName(SDL_Scancode(field.input_id)) : "no key");
        break;
    }
    case Act::game_keys: {
        zarnetinput::poll_inputs();
        const zarnetinput::InputField a{uint32_t(zarnetinput::InputType::Keyboard), SDL_SCANCODE_A};
        std::printf("text input %d key a %d\n", int(SDL_IsTextInputActive() == SDL_TRUE),
                    int(zarnetinput::get_input_digital(0, a)));
        break;
    }
    case Act::fields:
    case Act::mods_menu:
        std::printf("label [%s] other [%s]\n", shown(stored("label")).c_str(), shown(stored("other")).c_str());
        break;
    case Act::box_over_fields:
        std::printf("text input under the box %d, after it %d\n", g_text_input_under_box.load(),
                    int(SDL_IsTextInputActive() == SDL_TRUE));
        break;
    }
    std::fflush(stdout);
}

void acting_update_gfx(void* data) {
    g_pump_hold.park_if_held();
    static bool watching = false;
    if (!watching && qrv::window != nullptr) {
        SDL_AddEventWatch(watch_events, nullptr);
        watching = true;
    }
    // What the watch saw before this pass is handled once it ends.
    const uint64_t gains = g_gains_seen.load(), marks = g_marks_seen.load();
    const bool box_before = qrv::error_box_tally().up > 0;
    g_port_update_gfx(data);
    if (velmoor::is_quitting()) g_quit_hold.park_if_held();
    g_gains_handled.store(gains);
    g_marks_handled.store(marks);
    if (g_box_wanted.exchange(false)) {
        g_box_thread = std::thread([] {
            velmoor::error_handling::message_box("A test error, over a page with text fields.");
        });
    }
    if (box_before && qrv::error_box_tally().up > 0) {
        g_text_input_under_box.store(int(SDL_IsTextInputActive() == SDL_TRUE));
        g_box_shown.store(true);
    }
    if (g_box_shown.load() && !box_before && qrv::error_box_tally().up == 0) g_box_closed.store(true);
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
    if (!g_ready.load()) {
        if (!page_ready()) return;
        g_ready.store(true);
    }
    publish();
    g_passes.fetch_add(1);
    if (g_report.exchange(false)) {
        report();
        velmoor::quit();
    }
}

int start_acting(const zarnet::RuntimeCallbacks& callbacks, const zarnet::StartHooks& hooks) {
    zarnet::RuntimeCallbacks wrapped = callbacks;
    g_port_update_gfx = callbacks.gfx.update_gfx;
    wrapped.gfx.update_gfx = acting_update_gfx;
    return zarnet::start(wrapped, hooks);
}

// The user, on a connection of its own.
class Watcher {
public:
    // `tell_clipboard`: says at the end what the clipboard holds for other
    // programs, and whether `owner` kept it.
    // `pointer_root`: with no window manager, the focus PointerRoot and the
    // pointer kept over the window, rather than the focus on the window.
    Watcher(const std::string& display, Act act, bool window_manager, std::vector<Do> steps, std::string said,
            qrv_display_test::ClipboardOwner* owner, bool tell_clipboard, bool pointer_root)
        : x_(XOpenDisplay(display.c_str())), display_(display), act_(act), window_manager_(window_manager),
          steps_(std::move(steps)), said_(std::move(said)), owner_(owner), tell_clipboard_(tell_clipboard),
          pointer_root_(pointer_root && !window_manager) {
        if (x_ == nullptr) return;
        root_ = DefaultRootWindow(x_);
        XSelectInput(x_, root_, PropertyChangeMask);
        // No key repeats of a key held while the program takes its time.
        XAutoRepeatOff(x_);
    }
    ~Watcher() {
        if (x_ != nullptr) XCloseDisplay(x_);
    }

    // False when it could not do its part (said on standard output).
    bool run() {
        if (x_ == nullptr) return say("watcher: no display");
        if (!wait_for([] { return g_ready.load(); })) return say("watcher: the page was not laid out");
        game_ = g_game_window.load();
        ::Window child = 0;
        XTranslateCoordinates(x_, game_, root_, 0, 0, &game_x_, &game_y_, &child);
        if (window_manager_) {
            activate(game_);
            if (!wait_for([&] { return active_window() == game_; })) return say("watcher: the game did not get the focus");
        } else if (pointer_root_) {
            // The keyboard goes where the pointer is; SDL takes no focus from that.
            XSetInputFocus(x_, PointerRoot, RevertToPointerRoot, CurrentTime);
            XSync(x_, False);
        } else {
            XSetInputFocus(x_, game_, RevertToParent, CurrentTime);
            XSync(x_, False);
        }
        if (!pointer_root_ && !wait_for([] { return g_gains_handled.load() > 0; })) {
            return say("watcher: the game never had the keyboard");
        }
        // Off the window; on the Mods tab in its corner, where a move of a
        // few pixels is no use of the mouse the UI takes up (the keyboard
        // stays on Configure) but is read all the same. With the focus
        // PointerRoot the pointer stays over the window, in its corner.
        if (act_ == Act::mods_menu || pointer_root_) {
            move_to(5, 5);
        } else {
            move_on_screen(DisplayWidth(x_, DefaultScreen(x_)) - 20, DisplayHeight(x_, DefaultScreen(x_)) - 20);
        }
        if (!act()) return false;
        if (owner_ != nullptr && tell_clipboard_) {
            // What every other program reads now, and whether the owner kept it.
            const std::optional<std::string> text = qrv_display_test::read_clipboard(display_);
            std::printf("clipboard [%s] owner %s\n", text ? shown(*text).c_str() : "(none)",
                        owner_->owns() ? "kept" : "lost");
            std::fflush(stdout);
        }
        // A window destroyed ends the program at its next frame pump: the
        // report's quit before that would end it in order instead. A closed
        // terminal's signals come when they come.
        if (!ends_with(steps_, {Do::destroy_window, Do::hang_up})) g_report.store(true);
        return true;
    }

private:
    bool act() {
        switch (act_) {
        case Act::assign_players:
            if (!click_at(g_targets[0].load(), g_targets[1].load())) return false;
            if (!wait_for([] { return g_modal_open.load(); })) return say("watcher: Assign players did not open");
            if (!settle()) return false;
            type("a");
            // Nothing more comes when the key never arrived: the report tells.
            return settle();
        case Act::bind_letter:
            if (!click_at(g_targets[0].load(), g_targets[1].load())) return false;
            if (!wait_for([] { return g_binding.load(); })) return say("watcher: the binding button started no capture");
            if (!settle()) return false;
            type("a");
            return settle();
        case Act::game_keys:
            move_to(100, 100);  // over the window, where moves reach the program
            if (!settle()) return false;
            key(XK_a, true);
            XSync(x_, False);
            return settle();
        case Act::box_over_fields:
            if (!click_at(g_targets[0].load(), g_targets[1].load())) return false;
            if (!box()) return false;
            // The first pass after the box still counts as under it.
            return settle() && settle();
        case Act::fields:
        case Act::mods_menu: {
            if (act_ == Act::fields && !g_text_input.load()) {
                return say("watcher: text input was off on the page with the fields");
            }
            for (const Do& step : steps_) {
                if (!run(step)) return false;
            }
            if (quits(steps_)) return true;
            // The input method's answers to a reset come when they come:
            // waited for, and the report says what there was when they did
            // not come.
            if (said_.find('[') == std::string::npos) return true;
            const std::array<std::string, 2> expected = fields_of(said_);
            wait_for([&] {
                std::lock_guard lock(g_stored_mutex);
                return shown(g_stored_label) == expected[0] && shown(g_stored_other) == expected[1];
            });
            return true;
        }
        }
        return false;
    }

    // The key of a key symbol's name (S- with Shift, C- with Control),
    // pressed and let go.
    bool key_sym(std::string name) {
        std::vector<KeySym> held;
        while (name.size() > 2 && name[1] == '-' && (name[0] == 'S' || name[0] == 'C')) {
            held.push_back(name[0] == 'S' ? XK_Shift_L : XK_Control_L);
            name.erase(0, 2);
        }
        const KeySym sym = XStringToKeysym(name.c_str());
        if (sym == NoSymbol || XKeysymToKeycode(x_, sym) == 0) {
            return say("watcher: the layout has no key for a symbol the case types");
        }
        for (const KeySym modifier : held) key(modifier, true);
        key(sym, true);
        key(sym, false);
        for (auto modifier = held.rbegin(); modifier != held.rend(); ++modifier) key(*modifier, false);
        return true;
    }

    static std::vector<std::string> words(const std::string& text) {
        std::vector<std::string> out;
        size_t from = 0;
        while (from < text.size()) {
            const size_t space = std::min(text.find(' ', from), text.size());
            if (space > from) out.push_back(text.substr(from, space - from));
            from = space + 1;
        }
        return out;
    }

    bool key_syms(const std::string& names) {
        for (const std::string& name : words(names)) {
            if (!key_sym(name)) return false;
        }
        XSync(x_, False);
        return true;
    }

    bool ask_and_leave() {
        using namespace qrv_display_test::clipboard_detail;
        int screen = 0;
        xcb_connection_t* c = xcb_connect(display_.c_str(), &screen);
        bool owned = false;
        if (xcb_connection_has_error(c) == 0) {
            const xcb_atom_t clipboard = atom(c, "CLIPBOARD");
            xcb_get_selection_owner_reply_t* owner =
                xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, clipboard), nullptr);
            owned = owner != nullptr && owner->owner != XCB_NONE;
            std::free(owner);
            const xcb_window_t window = input_only_window(c, root_of(c, screen), 0);
            xcb_convert_selection(c, window, clipboard, atom(c, "UTF8_STRING"), atom(c, "QRV_TEST_CLIPBOARD"),
                                  XCB_CURRENT_TIME);
            xcb_destroy_window(c, window);
            // The server has handled both: the request waits for the program.
            std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
        }
        xcb_disconnect(c);
        return owned || say("watcher: the program did not own the clipboard");
    }

    // Another program's request for the clipboard the program owns, as
    // `target`, into `property` (None: the obsolete form, which means the
    // target's atom); says what it got: the text, whether the targets name
    // UTF8_STRING (and then whether they name MULTIPLE and TIMESTAMP),
    // whether a time is the server's of the program's taking of the
    // clipboard, or a refusal.
    bool ask_for_copy(const std::string& target, bool name_property) {
        qrv_display_test::Requestor& other = requestor();
        const xcb_window_t owner = other.connected() ? other.owner() : XCB_NONE;
        if (owner == XCB_NONE) return say("watcher: the program did not own the clipboard");
        const std::optional<qrv_display_test::Got> got = other.ask(target, name_property);
        if (!got) return say("watcher: the program did not answer the other program's request");
        std::printf("the other program got %s\n", described(other, takings_, owner, target, *got).c_str());
        if (target == "TARGETS") {
            std::printf("the targets name %s\n", naming(other, *got, {"MULTIPLE", "TIMESTAMP"}).c_str());
        }
        std::fflush(stdout);
        return true;
    }

    // One other program for all the requests: a program that ended leaves
    // its windows' numbers to the next, and an answer to one of its windows
    // gone would reach that one's.
    qrv_display_test::Requestor& requestor() {
        if (!requestor_) requestor_.emplace(display_);
        return *requestor_;
    }

    // The same for several targets in one request (MULTIPLE).
    bool ask_for_several(const std::string& targets) {
        qrv_display_test::Requestor& other = requestor();
        const xcb_window_t owner = other.connected() ? other.owner() : XCB_NONE;
        if (owner == XCB_NONE) return say("watcher: the program did not own the clipboard");
        const std::vector<std::string> asked = words(targets);
        const std::optional<std::vector<qrv_display_test::Got>> got = other.ask_multiple(asked);
        if (!got) return say("watcher: the program did not answer the other program's request");
        std::string said;
        for (size_t i = 0; i < asked.size(); ++i) {
            said += (i == 0 ? "" : ", ") + asked[i] + " " + described(other, takings_, owner, asked[i], (*got)[i]);
        }
        std::printf("the other program got for MULTIPLE: %s\n", said.c_str());
        std::fflush(stdout);
        return true;
    }

    bool ask_badly(const std::string& how) {
        using qrv_display_test::BadMultiple;
        qrv_display_test::Requestor& other = requestor();
        if (!other.connected() || other.owner() == XCB_NONE) {
            return say("watcher: the program did not own the clipboard");
        }
        if (how == "leaving") {
            std::printf("the other program's MULTIPLE from a window gone %s\n",
                        described(other.leave_after_asking()).c_str());
            std::fflush(stdout);
            return true;
        }
        const BadMultiple bad = how == "no list" ? BadMultiple::no_list
                                : how == "bytes" ? BadMultiple::list_of_bytes
                                                 : BadMultiple::huge_list;
        const std::optional<bool> refused = other.ask_badly(bad);
        if (!refused) return say("watcher: the program did not answer the other program's request");
        std::printf("the other program's MULTIPLE (%s) got %s\n", how.c_str(), *refused ? "a refusal" : "an answer");
        std::fflush(stdout);
        return true;
    }

    // Sent with nothing waited for in between: the server has it all before
    // the program reads any of it, as when the program is busy for a moment.
    bool burst(const std::string& what) {
        for (const std::string& word : words(what)) {
            int dx = 0, dy = 0;
            const auto place = [&]() -> std::optional<Target> {
                if (word == "@label") return Target::label;
                if (word == "@other") return Target::other;
                if (word == "@away") return Target::away;
                if (word == "@label_end") return Target::label_end;
                if (word == "@back") return Target::back;
                if (word == "@thumb") return Target::thumb;
                if (word == "@empty") return Target::empty;
                if (word == "@gap") return Target::gap;
                if (word == "@description_thumb") return Target::description_thumb;
                return std::nullopt;
            }();
            if (place) {
                const int index = static_cast<int>(*place) * 2;
                XTestFakeMotionEvent(x_, -1, g_targets[index].load() + game_x_, g_targets[index + 1].load() + game_y_,
                                     CurrentTime);
                pointer_ = {g_targets[index].load(), g_targets[index + 1].load()};
            } else if (std::sscanf(word.c_str(), "+%d,%d", &dx, &dy) == 2) {
                pointer_ = {pointer_[0] + dx, pointer_[1] + dy};
                XTestFakeMotionEvent(x_, -1, pointer_[0] + game_x_, pointer_[1] + game_y_, CurrentTime);
            } else if (word == "click") {
                XTestFakeButtonEvent(x_, 1, True, CurrentTime);
                XTestFakeButtonEvent(x_, 1, False, CurrentTime);
            } else if (word == "press" || word == "release") {
                XTestFakeButtonEvent(x_, 1, word == "press" ? True : False, CurrentTime);
            } else if (word == "middle" || word == "right" || word == "back") {
                const unsigned int button = word == "middle" ? 2 : word == "right" ? 3 : 8;
                XTestFakeButtonEvent(x_, button, True, CurrentTime);
                XTestFakeButtonEvent(x_, button, False, CurrentTime);
            } else if (word == "wheel") {
                XTestFakeButtonEvent(x_, 5, True, CurrentTime);
                XTestFakeButtonEvent(x_, 5, False, CurrentTime);
            } else if (word == "minimise") {
                XIconifyWindow(x_, game_, DefaultScreen(x_));
            } else if (!key_sym(word)) {
                return false;
            }
        }
        XSync(x_, False);
        return true;
    }

    bool run(const Do& step) {
        const int index = static_cast<int>(step.target) * 2;
        switch (step.what) {
        case Do::click: return click_at(g_targets[index].load(), g_targets[index + 1].load());
        case Do::click_now: {
            const uint64_t presses = g_presses_seen.load();
            move_to(g_targets[index].load(), g_targets[index + 1].load());
            XTestFakeButtonEvent(x_, 1, True, CurrentTime);
            XTestFakeButtonEvent(x_, 1, False, CurrentTime);
            XSync(x_, False);
            return wait_for([&] { return g_presses_seen.load() > presses; }) ||
                   say("watcher: the program did not read the click");
        }
        case Do::key_syms: return key_syms(step.keys);
        case Do::burst: return burst(step.keys);
        case Do::minimised:
            // The window itself unmapped, not only its frame: its unmap notification is sent.
            return wait_for([&] {
                       XWindowAttributes attributes;
                       return XGetWindowAttributes(x_, game_, &attributes) != 0 &&
                              attributes.map_state == IsUnmapped;
                   }) ||
                   say("watcher: the window manager did not take the window off the screen");
        case Do::restore: {
            const uint64_t gains = g_gains_seen.load();
            activate(game_);
            return wait_for([&] { return g_gains_handled.load() > gains; }) ||
                   say("watcher: the window did not come back with the keyboard");
        }
        case Do::key_now: {
            const uint64_t key_downs = g_key_downs_seen.load();
            return key_syms(step.keys) && (wait_for([&] { return g_key_downs_seen.load() > key_downs; }) ||
                                           say("watcher: the program did not read the key"));
        }
        case Do::pause: ::poll(nullptr, 0, std::stoi(step.keys)); return true;
        case Do::copy_elsewhere:
            return (owner_ != nullptr && owner_->set_text(step.keys)) || say("watcher: the other program did not copy");
        case Do::take_over_then_type: {
            if (owner_ == nullptr || !owner_->take_over()) {
                return say("watcher: the other program could not take the clipboard over");
            }
            for (const char c : step.keys) {
                type(std::string(1, c));
                ::poll(nullptr, 0, 2);
            }
            return true;
        }
        case Do::focus_away: {
            if (other_ == 0) {
                other_ = XCreateSimpleWindow(x_, root_, 0, DisplayHeight(x_, DefaultScreen(x_)) - 120, 100, 100, 0, 0, 0);
                XSelectInput(x_, other_, StructureNotifyMask);
                XMapRaised(x_, other_);
                XSync(x_, False);
                if (!wait_for([&] { return qrv_display_test::is_viewable(x_, other_); })) {
                    return say("watcher: the other program's window was not shown");
                }
            }
            give_keyboard(other_);
            if (window_manager_ && !wait_for([&] { return active_window() == other_; })) {
                return say("watcher: the other program's window did not get the focus");
            }
            return settle();
        }
        case Do::focus_back: {
            const uint64_t gains = g_gains_seen.load();
            give_keyboard(game_);
            return wait_for([&] { return g_gains_handled.load() > gains; }) ||
                   say("watcher: the game did not get the keyboard back");
        }
        case Do::moving_click: return moving_click_at(g_targets[index].load(), g_targets[index + 1].load());
        case Do::type: type(step.keys); return true;
        case Do::settle: return settle();
        case Do::hold: return g_pump_hold.hold() || say("watcher: the pump was not held");
        case Do::let_go: g_pump_hold.let_go(); return true;
        case Do::page_open:
            return wait_for([] { return g_page_open.load() && g_text_input.load(); }) ||
                   say("watcher: the options page did not open with text input on");
        case Do::page_closed:
            return wait_for([] { return !g_page_open.load(); }) || say("watcher: the options page did not close");
        case Do::cut_note:
            return wait_for([] { return g_cut_note.load(); }) ||
                   say("watcher: the page did not say that Label holds only a part of its text");
        case Do::mark_memory:
            memory_mark_kib_ = qrv_display_test::status_kib("VmRSS");
            // The peak starts again from here.
            return bool(std::ofstream("/proc/self/clear_refs") << "5") || say("watcher: the peak could not be reset");
        case Do::peak_memory: {
            const long long over = qrv_display_test::status_kib("VmHWM") - memory_mark_kib_;
            std::fprintf(stderr, "[test] peak memory %lld MiB over the mark\n", over / 1024);
            if (over <= 1024 * 1024) {
                std::printf("peak memory within 1 GiB of the mark\n");
            } else {
                std::printf("peak memory %lld MiB over the mark\n", over / 1024);
            }
            std::fflush(stdout);
            return true;
        }
        case Do::box: return box();
        case Do::close_window:
            send_about_game(game_, NoEventMask, "WM_PROTOCOLS", long(XInternAtom(x_, "WM_DELETE_WINDOW", False)),
                            CurrentTime);
            return true;
        case Do::sigterm: ::kill(::getpid(), SIGTERM); return true;
        case Do::server_holds_back:
            if (g_held_back == nullptr) return say("watcher: the case has no display in front of the server");
            g_held_back->hold();
            return true;
        case Do::end_display: ::kill(g_x_server, SIGKILL); return true;
        case Do::owner_sent_fewer:
            return (owner_ != nullptr && owner_->chunks_sent() < size_t(std::stoi(step.keys))) ||
                   say("watcher: the input after the paste waited for the other program's whole transfer");
        case Do::ask_and_leave: return ask_and_leave();
        case Do::sighup: ::kill(::getpid(), SIGHUP); return true;
        case Do::signals:
            // Each to this thread, which takes it as the call returns: none
            // merges with the next of its kind still waiting.
            for (const std::string& name : words(step.keys)) {
                ::pthread_kill(::pthread_self(), name == "TERM" ? SIGTERM : name == "INT" ? SIGINT : SIGHUP);
            }
            return true;
        case Do::destroy_window:
            XDestroyWindow(x_, game_);
            XSync(x_, False);
            return true;
        case Do::net_close_window:
            // A pager's or task bar's request (source 2).
            send_about_game(root_, SubstructureRedirectMask | SubstructureNotifyMask, "_NET_CLOSE_WINDOW", CurrentTime,
                            2);
            return true;
        case Do::kill_client:
            XKillClient(x_, game_);
            XSync(x_, False);
            return true;
        case Do::ask_for_copy: return ask_for_copy(step.keys, true);
        case Do::ask_naming_no_property: return ask_for_copy(step.keys, false);
        case Do::ask_for_several: return ask_for_several(step.keys);
        case Do::ask_badly: return ask_badly(step.keys);
        case Do::hold_paste: {
            unsigned int delay = 0, interval = 0;
            XkbGetAutoRepeatRate(x_, XkbUseCoreKbd, &delay, &interval);
            XkbSetAutoRepeatRate(x_, XkbUseCoreKbd, 100, 10);
            XAutoRepeatOn(x_);
            key(XK_Control_L, true);
            key(XK_v, true);
            XSync(x_, False);
            ::poll(nullptr, 0, std::stoi(step.keys));
            key(XK_v, false);
            key(XK_Control_L, false);
            XAutoRepeatOff(x_);
            XkbSetAutoRepeatRate(x_, XkbUseCoreKbd, delay, interval);
            XSync(x_, False);
            return true;
        }
        case Do::each_key_pasted: {
            // Once the program has read the release, it has read every key-down.
            if (!settle()) return false;
            const uint64_t keys = g_paste_keys_seen.load();
            const std::string expected(keys, 'p');
            wait_for([&] {
                std::lock_guard lock(g_stored_mutex);
                return g_stored_label == expected;
            });
            std::lock_guard lock(g_stored_mutex);
            std::printf("paste keys read %d, more than 64 %d, Label holds one paste a key %d\n", int(keys),
                        int(keys > 64), int(g_stored_label == expected));
            return true;
        }
        case Do::sigint: ::kill(::getpid(), SIGINT); return true;
        case Do::another_copies:
            another_.emplace(display_, qrv_display_test::OwnerSetup{.text = step.keys});
            return another_->failure().empty() || say("watcher: the second program did not copy");
        case Do::owner_goes:
            if (owner_ == nullptr) return say("watcher: the case has no clipboard owner to end");
            owner_->leave();
            return true;
        case Do::owner_asked:
            return (owner_ != nullptr && owner_->wait_for_requests(size_t(std::stoi(step.keys)))) ||
                   say("watcher: the clipboard's owner did not get the requests the case waits for");
        case Do::owner_answers:
            return (owner_ != nullptr && owner_->answer()) || say("watcher: the clipboard's owner did not answer");
        case Do::tell_cut_note:
            if (!settle()) return false;
            std::printf("cut note %d\n", int(g_cut_note.load()));
            std::fflush(stdout);
            return true;
        case Do::move_by: {
            int dx = 0, dy = 0;
            std::sscanf(step.keys.c_str(), "%d %d", &dx, &dy);
            return moved_and_read(pointer_[0] + dx, pointer_[1] + dy);
        }
        case Do::places:
            return wait_for([] { return g_places.load(); }) ||
                   say("watcher: the options page was not laid out where it stays");
        case Do::filled_screen: return filled_screen();
        case Do::pumped: return pumped();
        case Do::hang_the_quit: g_quit_hold.arm(); return true;
        case Do::quit_hung:
            return g_quit_hold.parked() || say("watcher: the program did not take the quit, or did not hang in it");
        case Do::let_the_quit_go: g_quit_hold.let_go(); return true;
        case Do::a_second_on: qrv::advance_termination_signal_clock(1'000'000'000); return true;
        case Do::hang_up:
            std::printf("%s%d\n", hang_up_line, int(::getpid()));
            std::fflush(stdout);
            return true;
        case Do::send_destroy_notify: {
            XEvent event{};
            event.xdestroywindow.type = DestroyNotify;
            event.xdestroywindow.event = game_;
            event.xdestroywindow.window = game_;
            XSendEvent(x_, game_, False, StructureNotifyMask, &event);
            XSync(x_, False);
            return true;
        }
        case Do::move_to: {
            if (g_targets[index].load() <= 0) return say("watcher: the page has no such place");
            const int dx = g_targets[index].load() - pointer_[0], dy = g_targets[index + 1].load() - pointer_[1];
            const double distance = std::sqrt(double(dx * dx + dy * dy));
            std::fprintf(stderr, "[test] the pointer moves %.0f px\n", distance);
            if (!step.keys.empty() && distance >= std::stod(step.keys)) {
                return say("watcher: the pointer came from farther away than the case means");
            }
            return moved_and_read(g_targets[index].load(), g_targets[index + 1].load());
        }
        case Do::scrolled_out:
            return wait_for([] { return !g_label_in_view.load(); }) ||
                   say("watcher: the option list did not scroll Label out of sight");
        case Do::tell_label_in_view:
            if (!settle()) return false;
            std::printf("label in view %d\n", int(g_label_in_view.load()));
            std::fflush(stdout);
            return true;
        case Do::tell_page_open:
            if (!settle()) return false;
            std::printf("page open %d\n", int(g_page_open.load()));
            std::fflush(stdout);
            return true;
        case Do::hold_file_system:
            if (g_file_system == nullptr) return say("watcher: the case has no file system of its own");
            g_file_system->hold();
            return true;
        case Do::store_waits:
            // The quit's store is the main thread's.
            return (g_file_system != nullptr && qrv_display_test::waits_on_a_file_system(::getpid())) ||
                   say("watcher: the quit's store did not come to wait on the held file system");
        case Do::file_system_answers:
            if (g_file_system == nullptr) return say("watcher: the case has no file system of its own");
            g_file_system->let_go();
            return true;
        case Do::file_system_full:
            if (g_file_system == nullptr) return say("watcher: the case has no file system of its own");
            g_file_system->fill();
            return true;
        case Do::control_c:
            if (!::isatty(STDOUT_FILENO)) return say("watcher: Control+C needs the program on a terminal");
            std::printf("%s%d\n", control_c_line, int(::getpid()));
            std::fflush(stdout);
            return true;
        case Do::sigkill: ::kill(::getpid(), SIGKILL); return true;
        }
        return false;
    }

    // A client message about the game's window, of `type` with two words, to `to`.
    void send_about_game(::Window to, long mask, const char* type, long first, long second) {
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = game_;
        event.xclient.message_type = XInternAtom(x_, type, False);
        event.xclient.format = 32;
        event.xclient.data.l[0] = first;
        event.xclient.data.l[1] = second;
        XSendEvent(x_, to, False, mask, &event);
        XSync(x_, False);
    }

    // The window covers the screen from its corner, the pointer where it
    // was on the screen; once the UI has drawn since.
    bool filled_screen() {
        const auto fills = [&] {
            XWindowAttributes a{};
            int x = -1, y = -1;
            ::Window child = 0;
            return XGetWindowAttributes(x_, game_, &a) != 0 && a.width == DisplayWidth(x_, DefaultScreen(x_)) &&
                   a.height == DisplayHeight(x_, DefaultScreen(x_)) && XTranslateCoordinates(x_, game_, root_, 0, 0, &x, &y, &child) &&
                   x == 0 && y == 0;
        };
        if (!wait_for(fills)) return say("watcher: the window manager did not make the window fill the screen");
        const std::array<int, 2> on_screen{pointer_[0] + game_x_, pointer_[1] + game_y_};
        game_x_ = game_y_ = 0;
        pointer_ = on_screen;
        return drawn();
    }

    bool pumped() {
        const uint64_t passes = g_passes.load();
        return (wait_for([&] { return g_passes.load() >= passes + 2; }) || say("watcher: the program did not pump")) &&
               drawn();
    }

    bool drawn() {
        const uint64_t frames = g_presented.load();
        return wait_for([&] { return g_presented.load() >= frames + 3; }) || say("watcher: the program drew nothing");
    }

    bool click_at(int x, int y) {
        move_to(x, y);
        if (!settle()) return false;
        XTestFakeButtonEvent(x_, 1, True, CurrentTime);
        XTestFakeButtonEvent(x_, 1, False, CurrentTime);
        XSync(x_, False);
        return settle();
    }

    // The pointer comes to the place a pixel a millisecond, is pressed and
    // let go there, and goes on moving within a pixel of it for a while.
    bool moving_click_at(int x, int y) {
        for (int dx = -30; dx < 0; ++dx) move_now(x + dx, y);
        XTestFakeButtonEvent(x_, 1, True, CurrentTime);
        for (int i = 0; i < 3; ++i) move_now(x + (i % 2), y);
        XTestFakeButtonEvent(x_, 1, False, CurrentTime);
        for (int i = 0; i < 80; ++i) move_now(x + (i % 2), y);
        return settle();
    }

    void move_now(int x, int y) {
        move_to(x, y);
        ::poll(nullptr, 0, 1);
    }

    // An error box from another thread over the page, closed with Return on it.
    bool box() {
        g_box_shown.store(false);
        g_box_closed.store(false);
        g_box_wanted.store(true);
        if (!wait_for([] { return g_box_shown.load(); })) return say("watcher: no box came up");
        // The box: the window shown beside the game's.
        ::Window box = 0;
        if (!wait_for([&] {
                for (::Window w : qrv_display_test::shown_windows(x_)) {
                    if (w != game_) box = w;
                }
                return box != 0;
            })) {
            return say("watcher: the box's window was not shown");
        }
        for (int type : {KeyPress, KeyRelease}) qrv_display_test::send_key(x_, box, XK_Return, type);
        XSync(x_, False);
        if (!wait_for([] { return g_box_closed.load(); })) return say("watcher: the box did not close");
        if (!window_manager_) {
            XSetInputFocus(x_, game_, RevertToParent, CurrentTime);
            XSync(x_, False);
        }
        return true;
    }

    // Once the program has pumped what the server had sent it until now and
    // its UI has drawn three frames since: a move of the pointer by a pixel
    // marks it.
    bool settle() { return moved_and_read(pointer_[0] + (nudge_ = -nudge_), pointer_[1]); }

    // The pointer moved to (x, y) in the window; once the program has pumped
    // the move and its UI has drawn three frames since.
    bool moved_and_read(int x, int y) {
        const uint64_t marks = g_marks_seen.load();
        g_mark_x.store(x);
        g_mark_y.store(y);
        move_to(x, y);
        if (!wait_for([&] { return g_marks_handled.load() > marks; })) return say("watcher: the program did not pump");
        const uint64_t drawn = g_presented.load();
        if (!wait_for([&] { return g_presented.load() >= drawn + 3; })) return say("watcher: the program drew nothing");
        return true;
    }

    void move_to(int x, int y) {
        move_on_screen(x + game_x_, y + game_y_);
        pointer_ = {x, y};
    }

    void move_on_screen(int x, int y) {
        XTestFakeMotionEvent(x_, -1, x, y, CurrentTime);
        XSync(x_, False);
        pointer_ = {x - game_x_, y - game_y_};
    }

    void key(KeySym sym, bool down) { XTestFakeKeyEvent(x_, XKeysymToKeycode(x_, sym), down ? True : False, CurrentTime); }

    void type(const std::string& keys) {
        for (const char c : keys) {
            if (c == '\x01' || c == '\x03' || c == '\x16') {
                key(XK_Control_L, true);
                const KeySym letter = c == '\x01' ? XK_a : c == '\x03' ? XK_c : XK_v;
                key(letter, true);
                key(letter, false);
                key(XK_Control_L, false);
                continue;
            }
            const KeySym sym = c == '\'' ? XK_apostrophe
                               : c == ' ' ? XK_space
                               : c == '\t' ? XK_Tab
                               : c == '\n' ? XK_Return
                               : c == '\x1b' ? XK_Escape
                                             : XStringToKeysym(std::string(1, c).c_str());
            key(sym, true);
            key(sym, false);
        }
        XSync(x_, False);
    }

    ::Window active_window() const { return qrv_display_test::active_window(x_); }
    void activate(::Window window) { qrv_display_test::activate(x_, window); }
    // As a user does: through the window manager when there is one.
    void give_keyboard(::Window window) {
        if (window_manager_) return activate(window);
        XSetInputFocus(x_, window, RevertToParent, CurrentTime);
        XSync(x_, False);
    }

    static bool say(const char* text) {
        std::printf("%s\n", text);
        std::fflush(stdout);
        return false;
    }

    template <typename Done>
    bool wait_for(Done done) {
        return qrv_display_test::wait_for_server(x_, done, [](const XEvent&) {});
    }

    Display* x_ = nullptr;
    std::string display_;
    Act act_;
    bool window_manager_;
    std::vector<Do> steps_;
    std::string said_;
    qrv_display_test::ClipboardOwner* owner_;
    bool tell_clipboard_;
    bool pointer_root_;
    std::optional<qrv_display_test::ClipboardOwner> another_;  // a second program's copy
    // From the start, before the program can copy: the times it took the clipboard.
    qrv_display_test::ClipboardTakings takings_{display_};
    std::optional<qrv_display_test::Requestor> requestor_;
    ::Window root_ = 0, game_ = 0, other_ = 0;
    int game_x_ = 0, game_y_ = 0;
    std::array<int, 2> pointer_{-1, -1};
    int nudge_ = 1;
    long long memory_mark_kib_ = 0;
};

}  // namespace

int play(const InputMethodCase& c, const Stage& stage) {
    const fs::path folder = stage.root / "data";
    const fs::path image = stage.root / "test.z64";
    // No input method of the test's own: none of the machine's either.
    for (const char* name : {"XMODIFIERS", "SDL_IM_MODULE", "IBUS_ADDRESS"}) unsetenv(name);
    if (stage.input_method_env) {
        for (const std::string& setting : *stage.input_method_env) {
            const size_t equals = setting.find('=');
            setenv(setting.substr(0, equals).c_str(), setting.substr(equals + 1).c_str(), 1);
        }
    } else {
        setenv("DISPLAY", stage.display.c_str(), 1);
    }
    std::optional<qrv_display_test::HeldBackDisplay> held_back;
    if (c.server_holds_back) {
        held_back.emplace(stage.display);
        if (held_back->name().empty()) {
            std::printf("no display could be made in front of the server\n");
            return 1;
        }
        setenv("DISPLAY", held_back->name().c_str(), 1);
        g_held_back = &*held_back;
    }
    std::optional<qrv_display_test::HeldFileSystem> file_system;
    if (c.file_system) {
        fs::create_directories(folder / "mod_config");
        file_system.emplace(folder / "mod_config");
        if (!file_system->failure().empty()) {
            std::printf("no file system of the test's own: %s\n", file_system->failure().c_str());
            return 1;
        }
        g_file_system = &*file_system;
    }
    setenv("APP_FOLDER_PATH", folder.c_str(), 1);
    unsetenv("QRV_QUIT_AFTER");
    set_keyboard_setting(c, stage.root);
    if (c.act == Act::game_keys) {
        setenv("QRV_AUTOBOOT", image.c_str(), 1);
    } else {
        unsetenv("QRV_AUTOBOOT");
    }
    g_act = c.act;
    g_x_server = stage.server;
    if (c.long_list) {
        qrv::set_usable_area_query([](int& x, int& y, int& width, int& height) {
            x = y = 0;
            width = 1024;
            height = 768;
            return true;
        });
    }
    qrv::set_paste_answer_time(c.answer_time);
    std::optional<qrv_display_test::ClipboardOwner> owner;
    if (c.clipboard_owner) {
        qrv_display_test::OwnerSetup setup = *c.clipboard_owner;
        if (c.clipboard_bytes > 0) setup.text = text_of_size(c.clipboard_bytes);
        if (c.take_over_after_a_paste_key) setup.take_over_once = [] { return g_paste_keys_seen.load() > 0; };
        owner.emplace(stage.display, std::move(setup));
        if (!owner->failure().empty()) {
            std::printf("the other program: %s\n", owner->failure().c_str());
            return 1;
        }
        std::printf("the other program's window 0x%x\n", unsigned(owner->window()));
    }
    Watcher watcher(stage.display, c.act, c.window_manager, c.steps, c.said, owner ? &*owner : nullptr,
                    !c.clipboard_said.empty() || c.clipboard_bytes > 0, c.pointer_root);
    std::thread user([&] {
        if (!watcher.run()) {
            // A program that never laid its page out may be stuck in its
            // start (in Xlib, reading a Compose file): it ends here.
            if (!g_ready.load()) {
                std::fflush(stdout);
                ::_exit(1);
            }
            g_give_up.store(true);
            g_pump_hold.let_go();
        } else if (c.ends_by_signal != 0 && file_system) {
            // The last step's signal was to end the process at once. Still
            // here, it ends with a status of its own, which no signal gives,
            // rather than waiting for the file system for ever (letting it
            // answer would let a signal that waited through it end the
            // process after all).
            ::poll(nullptr, 0, 20000);
            std::printf("the program outlived the last signal by 20 s\n");
            std::fflush(stdout);
            std::_Exit(3);
        }
        // A quit the steps left held goes on (a signal that should have
        // ended the process did not).
        g_quit_hold.let_go();
    });
    qrv::ProgramOptions program;
    program.game = qrv_test::test_game_entry();
    program.game.mod_game_id = "qrv-startup-test";
    program.seams.init_file_dialogs = zarnetui::file::init_file_dialogs;
    program.seams.quit_file_dialogs = zarnetui::file::quit_file_dialogs;
    program.seams.register_fonts = [] { zarnetui::register_primary_font("InterVariable.ttf", "Inter"); };
    program.seams.create_settings_tabs = qrv::create_settings_tabs;
    program.seams.register_launcher = qrv::register_launcher;
    program.seams.create_render_context = qrv_display_test::counting_factory;
    program.start_runtime = start_acting;
    // Once the quit has stored the page (a minute on, should it store
    // nothing), what the display still holds goes on, so the program ends
    // as with any server: its renderer waits for answers among it.
    std::thread letting_go;
    if (held_back) {
        letting_go = std::thread([&] {
            const fs::path page = folder / "mod_config" / "textmod.json";
            for (int round = 0; round < 6000 && !fs::exists(page); ++round) ::poll(nullptr, 0, 10);
            held_back->let_go();
        });
    }
    const int status = qrv::run_program(0, nullptr, program);
    std::printf("status %d\n", status);
    user.join();
    if (letting_go.joinable()) letting_go.join();
    // What the quit wrote of the page.
    if (quits(c.steps)) std::printf("%s\n", page_stored(folder).c_str());
    if (g_box_thread.joinable()) g_box_thread.join();
    return status;
}

}  // namespace input_method_test
