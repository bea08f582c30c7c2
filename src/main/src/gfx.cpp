#include "qrv/gfx.hpp"

#include <SDL.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "lumir/lumir_application.h"
#include "qrv/clipboard.hpp"
#include "qrv/composed_keys.hpp"
#include "qrv/game.hpp"
#include "qrv/key_order.hpp"
#include "qrv/message_boxes.hpp"
#include "qrv/quit_requests.hpp"
#include "velmoor/error_handling.hpp"
#include "velmoor/game_status.hpp"
#include "zarnetinput/input_events.hpp"
#include "zarnetui/file.hpp"
#include "zarnetui/ui_assign_players_modal.hpp"
#include "velmoor/renderer.hpp"
#include "zarnetui/ui_config_graphics.hpp"
#include "zarnetui/ui_config_page_controls.hpp"
#include "zarnetui/ui_config_tabs.hpp"
#include "zarnetui/ui_events.hpp"
#include "zarnetui/ui_mod_menu.hpp"
#include "zarnetui/ui_prompt.hpp"
#include "zarnetui/ui_state.hpp"
#include "qrv/server_keys.hpp"
#include "x11/xcb_properties.hpp"

// Last: Xlib's macros (None, Bool, Status), which SDL_syswm.h brings too,
// clash with names of ours.
#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace qrv {

SDL_Window* window = nullptr;

namespace {

using Clock = std::chrono::steady_clock;
std::optional<Clock::time_point> g_quit_deadline;

// `sdl_reason`: SDL's error when its start failed (null when it fell back
// to a window-less driver). A display the environment names is named.
[[noreturn]] void no_display(const char* sdl_reason) {
    const std::string reason = sdl_reason != nullptr ? std::string(" (") + sdl_reason + ")" : "";
    if (const std::string named = named_displays(); !named.empty()) {
        std::fprintf(stderr,
                     "%s could not open %s%s.\n"
                     "Check that its display server is running and lets this user connect, or name another.\n",
                     program_name, named.c_str(), reason.c_str());
    } else {
        std::fprintf(stderr,
                     "%s needs a display for its window, but none could be opened (%s).\n"
                     "Start it from a desktop session, or set DISPLAY to a running X server.\n",
                     program_name, sdl_reason != nullptr ? sdl_reason : "no X11 or Wayland display is set");
    }
    velmoor::error_handling::terminate_process(1);
}

void* create_gfx() {
    // Under a window manager that focuses a window on a click, that click is
    // the user's first in the window (on a text field: to type there); SDL
    // drops it unless told otherwise.
    SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
    {
        // SDL opens Xlib's input method here, which reads the Compose files.
        const XlibComposeGuard compose_guard(program_composed_keys());
        if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_GAMECONTROLLER) != 0) {
            no_display(SDL_GetError());
        }
    }
    watch_display();
    // Without a display SDL falls back to its window-less drivers; the game
    // cannot be seen there, so only an explicit SDL_VIDEODRIVER selects them.
    const char* driver = SDL_GetCurrentVideoDriver();
    const char* chosen = std::getenv("SDL_VIDEODRIVER");
    bool windowless = driver != nullptr && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0);
    if (windowless && (chosen == nullptr || *chosen == '\0')) {
        no_display(nullptr);
    }
    return nullptr;
}

bool sdl_usable_area(int& x, int& y, int& width, int& height) {
    SDL_Rect area{};
    if (SDL_GetDisplayUsableBounds(0, &area) != 0 && SDL_GetDisplayBounds(0, &area) != 0) return false;
    x = area.x;
    y = area.y;
    width = area.w;
    height = area.h;
    return true;
}

UsableAreaQuery g_usable_area = sdl_usable_area;

// An X11 window manager announces itself on the root window; without one the
// window gets no frame, and a killed one leaves its announcement naming a
// window that has gone. SDL's own connection is opened with the first
// window, so a short one of our own asks before.
WindowFrame assumed_frame() {
    const char* driver = SDL_GetCurrentVideoDriver();
    if (driver == nullptr || std::strcmp(driver, "x11") != 0) return usual_window_frame;
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    bool managed = true;
    if (xcb_connection_has_error(connection) == 0) {
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
        managed = screen == nullptr || xcb::running_window_manager(connection, screen->root) != XCB_WINDOW_NONE;
    }
    xcb_disconnect(connection);
    return managed ? usual_window_frame : WindowFrame{};
}

FrameEstimateQuery g_frame_estimate = assumed_frame;

// SDL's X11 connection of the window; null off X11.
Display* window_display() {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (window == nullptr || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return nullptr;
    return info.info.x11.display;
}

// The window on X11 and a connection of our own to its display, opened
// with the window on the main thread, which alone uses it: every connect
// reads the X authority file through libXau, whose lookup is not
// thread-safe, and the renderer's threads connect as they start. None off
// X11.
struct X11Window {
    struct Disconnect {
        void operator()(xcb_connection_t* connection) const { xcb_disconnect(connection); }
    };
    std::unique_ptr<xcb_connection_t, Disconnect> connection;
    xcb_window_t id = XCB_WINDOW_NONE;
};
X11Window g_x11;

// Where the X server has the window: its client area's origin on the
// screen and within the window manager's frame around it (the title bar's
// height, say), and whether it has such a frame. On a connection of our own,
// where a window that has gone is an empty reply; nothing then, and off X11.
struct ServerPlace {
    SDL_Point client{0, 0};
    SDL_Point in_frame{0, 0};
    bool framed = false;
};

std::optional<ServerPlace> server_place() {
    if (g_x11.id == XCB_WINDOW_NONE) return std::nullopt;
    std::optional<ServerPlace> place;
    xcb_connection_t* connection = g_x11.connection.get();
    if (xcb_connection_has_error(connection) == 0) {
        xcb_window_t top = g_x11.id, root = XCB_WINDOW_NONE;
        bool known = true;
        for (;;) {
            xcb_query_tree_reply_t* tree = xcb_query_tree_reply(connection, xcb_query_tree(connection, top), nullptr);
            if (tree == nullptr) {
                known = false;
                break;
            }
            root = tree->root;
            const bool at_root = tree->parent == tree->root || tree->parent == XCB_WINDOW_NONE;
            if (!at_root) top = tree->parent;
            std::free(tree);
            if (at_root) break;
        }
        const auto origin_in = [&](xcb_window_t of) -> std::optional<SDL_Point> {
            xcb_translate_coordinates_reply_t* at = xcb_translate_coordinates_reply(
                connection, xcb_translate_coordinates(connection, g_x11.id, of, 0, 0), nullptr);
            std::optional<SDL_Point> point;
            if (at != nullptr) point = SDL_Point{at->dst_x, at->dst_y};
            std::free(at);
            return point;
        };
        if (known) {
            const std::optional<SDL_Point> client = origin_in(root);
            const std::optional<SDL_Point> in_frame = top != g_x11.id ? origin_in(top) : SDL_Point{0, 0};
            if (client && in_frame) place = ServerPlace{*client, *in_frame, top != g_x11.id};
        }
    }
    return place;
}

// Resizes the window and moves its frame's corner (the window's own without
// a window manager) to x, y, where a window manager of the usual north-west
// gravity puts it. SDL_SetWindowPosition takes its idea of the frame off
// the position it is given (what it read of _NET_FRAME_EXTENTS): it is given
// that frame's offset more, so the frame SDL knows, or does not know (twm
// sets none), never moves the window. A frame no window manager would draw
// (any client may set the property, and SDL reads it whatever its format)
// is not worked with: the window is configured on SDL's connection itself,
// and SDL reads where it went from the server's answer.
void configure_window(int x, int y, int width, int height) {
    WindowFrame known;
    SDL_Rect bounds{};
    const int display = SDL_GetWindowDisplayIndex(window);
    const bool sane =
        SDL_GetWindowBordersSize(window, &known.top, &known.left, &known.bottom, &known.right) == 0 &&
        SDL_GetDisplayBounds(display < 0 ? 0 : display, &bounds) == 0 &&
        frame_from_extents({static_cast<uint32_t>(known.left), static_cast<uint32_t>(known.right),
                            static_cast<uint32_t>(known.top), static_cast<uint32_t>(known.bottom)},
                           bounds.w, bounds.h)
            .has_value();
    Display* x_display = window_display();
    if (sane || x_display == nullptr) {
        SDL_SetWindowSize(window, width, height);
        SDL_SetWindowPosition(window, x + known.left, y + known.top);
        return;
    }
    XMoveResizeWindow(x_display, static_cast<::Window>(g_x11.id), x, y, static_cast<unsigned>(width),
                      static_cast<unsigned>(height));
    XFlush(x_display);
}

// A window manager's frame around the window: its _NET_FRAME_EXTENTS,
// checked (four 32-bit CARDINALs of sane sizes for an area of the size
// given), while a window manager runs (its check window names itself),
// since any client may set the property.
std::optional<WindowFrame> window_manager_frame(int area_width, int area_height) {
    if (g_x11.id == XCB_WINDOW_NONE) return std::nullopt;
    std::optional<WindowFrame> frame;
    xcb_connection_t* connection = g_x11.connection.get();
    const xcb_screen_t* screen = xcb_connection_has_error(connection) == 0
                                     ? xcb_setup_roots_iterator(xcb_get_setup(connection)).data
                                     : nullptr;
    if (screen != nullptr && xcb::running_window_manager(connection, screen->root) != XCB_WINDOW_NONE) {
        // One value more than the property may hold, so a longer one shows.
        const std::vector<uint32_t> extents = xcb::property_values(
            connection, g_x11.id, xcb::atom(connection, "_NET_FRAME_EXTENTS"), XCB_ATOM_CARDINAL, 5);
        frame = frame_from_extents(extents, area_width, area_height);
    }
    return frame;
}

// What the window manager shows of the game window (whether it is full
// screen, _NET_WM_STATE) and which window manager runs, read on the window's
// connection of our own and again after each change: SDL keeps its
// full-screen flag as last set, also once the window manager has changed
// the mode on its own (a key binding of its own, another client's request),
// and a window manager may start, end or be replaced while the program
// runs. One runs while the check window the root window names
// (_NET_SUPPORTING_WM_CHECK) names itself the same way: a killed one leaves
// the root's property naming a window that has gone, and any client may
// set it. An XCB connection, so a display that has gone only ends the view,
// never the program.
class WindowManagerView {
public:
    // Null off X11, or without a connection. On the window's connection
    // of our own (g_x11), which outlives the view.
    static std::unique_ptr<WindowManagerView> open() {
        if (g_x11.id == XCB_WINDOW_NONE || xcb_connection_has_error(g_x11.connection.get()) != 0) return nullptr;
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(g_x11.connection.get())).data;
        if (screen == nullptr) return nullptr;
        return std::unique_ptr<WindowManagerView>(
            new WindowManagerView(g_x11.connection.get(), g_x11.id, screen->root));
    }
    WindowManagerView(const WindowManagerView&) = delete;
    WindowManagerView& operator=(const WindowManagerView&) = delete;

    struct Changes {
        // Another window manager runs, or none: one came, ended or replaced
        // the last, or the one there no longer offers full screen.
        bool manager = false;
        bool reparented = false;  // the window went into a frame, or out of one
    };

    // Takes the events of its connection.
    Changes take_events() {
        bool state = false, manager = false, destroyed = false;
        Changes changes;
        while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
            switch (event->response_type & 0x7f) {
            case XCB_PROPERTY_NOTIFY: {
                const auto* notify = reinterpret_cast<xcb_property_notify_event_t*>(event);
                if (notify->window == window_) {
                    state = state || notify->atom == state_;
                } else if (notify->window == root_) {
                    manager = manager || notify->atom == check_ || notify->atom == supported_;
                } else if (notify->window == candidate_) {
                    manager = manager || notify->atom == check_;
                }
                break;
            }
            case XCB_DESTROY_NOTIFY:
                if (reinterpret_cast<xcb_destroy_notify_event_t*>(event)->window == candidate_) {
                    manager = destroyed = true;
                    candidate_ = XCB_WINDOW_NONE;
                }
                break;
            case XCB_REPARENT_NOTIFY:
                changes.reparented =
                    changes.reparented || reinterpret_cast<xcb_reparent_notify_event_t*>(event)->window == window_;
                break;
            default:  // errors of requests about a check window that had gone among them
                break;
            }
            std::free(event);
        }
        if (state) read_state();
        if (manager) {
            const xcb_window_t was = manager_;
            const bool offered = offers_;
            read_manager();
            // A check window that went: the one that comes next may be
            // given the same number.
            changes.manager = destroyed || manager_ != was || offers_ != offered;
        }
        return changes;
    }

    bool full_screen() const { return full_; }
    // The running window manager's check window; none without one.
    xcb_window_t manager() const { return manager_; }
    bool offers_full_screen() const { return offers_; }

    // Asks the window manager for the mode, as SDL does (SDL asks only for a
    // mode its flag does not hold).
    void ask(bool full) {
        xcb_client_message_event_t event{};
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 32;
        event.window = window_;
        event.type = state_;
        event.data.data32[0] = full ? 1 : 0;  // add, remove
        event.data.data32[1] = full_atom_;
        event.data.data32[3] = 1;  // from an application
        xcb_send_event(connection_, 0, root_, XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                       reinterpret_cast<const char*>(&event));
        xcb_flush(connection_);
    }

    // While no window manager runs, the window's state is the client's own
    // to set (EWMH): one that starts takes the window in the mode it says.
    void show(bool full) {
        std::vector<uint32_t> atoms = values(window_, state_, XCB_ATOM_ATOM);
        atoms.erase(std::remove(atoms.begin(), atoms.end(), full_atom_), atoms.end());
        if (full) atoms.push_back(full_atom_);
        xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, window_, state_, XCB_ATOM_ATOM, 32,
                            static_cast<uint32_t>(atoms.size()), atoms.data());
        xcb_flush(connection_);
        full_ = full;
    }

private:
    WindowManagerView(xcb_connection_t* connection, xcb_window_t window, xcb_window_t root)
        : connection_(connection), window_(window), root_(root) {
        state_ = atom("_NET_WM_STATE");
        full_atom_ = atom("_NET_WM_STATE_FULLSCREEN");
        check_ = atom("_NET_SUPPORTING_WM_CHECK");
        supported_ = atom("_NET_SUPPORTED");
        // Watched before they are read, so no change after a read is missed.
        const uint32_t window_mask = XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_STRUCTURE_NOTIFY;
        xcb_change_window_attributes(connection_, window_, XCB_CW_EVENT_MASK, &window_mask);
        const uint32_t root_mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
        xcb_change_window_attributes(connection_, root_, XCB_CW_EVENT_MASK, &root_mask);
        read_state();
        read_manager();
    }

    xcb_atom_t atom(const char* name) { return xcb::atom(connection_, name); }

    void read_state() {
        const std::vector<uint32_t> state = values(window_, state_, XCB_ATOM_ATOM);
        full_ = std::find(state.begin(), state.end(), full_atom_) != state.end();
    }

    void read_manager() {
        const std::vector<uint32_t> named = values(root_, check_, XCB_ATOM_WINDOW, 1);
        const xcb_window_t candidate = named.size() == 1 ? named[0] : XCB_WINDOW_NONE;
        if (candidate != candidate_ && candidate != XCB_WINDOW_NONE && candidate != window_ && candidate != root_) {
            // Watched before its own property is read: its end, or a change
            // of the property, is seen afterwards.
            const uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_PROPERTY_CHANGE;
            xcb_change_window_attributes(connection_, candidate, XCB_CW_EVENT_MASK, &mask);
        }
        candidate_ = candidate;
        manager_ = xcb::names_itself(connection_, candidate, check_) ? candidate : XCB_WINDOW_NONE;
        offers_ = false;
        if (manager_ != XCB_WINDOW_NONE) {
            const std::vector<uint32_t> offered = values(root_, supported_, XCB_ATOM_ATOM);
            offers_ = std::find(offered.begin(), offered.end(), full_atom_) != offered.end();
        }
    }

    std::vector<uint32_t> values(xcb_window_t of, xcb_atom_t property, xcb_atom_t type, uint32_t longs = 1024) {
        return xcb::property_values(connection_, of, property, type, longs);
    }

    xcb_connection_t* connection_;
    xcb_window_t window_, root_;
    xcb_atom_t state_ = XCB_ATOM_NONE, full_atom_ = XCB_ATOM_NONE, check_ = XCB_ATOM_NONE,
               supported_ = XCB_ATOM_NONE;
    xcb_window_t candidate_ = XCB_WINDOW_NONE;  // the window the root's property names
    xcb_window_t manager_ = XCB_WINDOW_NONE;
    bool offers_ = false;
    bool full_ = false;
};

// The window mode the owner last set the window to; empty before the first
// window opens.
std::optional<bool> g_mode_set;
// A connection to ask whether a window manager offers full screen, and to
// watch what it shows; null off X11.
std::unique_ptr<WindowManagerView> g_window_manager;
// The mode is the window manager's to show: the last set, or its coming
// since, asked one that offers full screen.
bool g_asked_window_manager = false;
// A mode set that the window manager has not shown yet. One at a time: a
// state it shows then is its answer to that set, never to an older one, so
// a state that differs once it has answered is its own change. A window
// manager that never answers is given up on after a while.
bool g_mode_asked = false;
Clock::time_point g_asked_at;
constexpr auto answer_bound = std::chrono::seconds(5);

bool committed_full_screen() {
    return velmoor::renderer::get_graphics_config().wm_option == velmoor::renderer::WindowMode::Fullscreen;
}

// The windowed window: its size and where its frame's corner goes (a window
// manager of the usual north-west gravity puts it where the window is asked
// to go). Taken as the window opens and as it goes from a window to full
// screen, never from a window in full screen: a window manager that takes
// the window over in full screen (one started, or one replacing another)
// knows no other place of it, and with none the window goes back itself.
struct WindowedPlace {
    int width = 0, height = 0, request_x = 0, request_y = 0;
};
WindowedPlace g_windowed;
// The window covers its display itself: nobody puts it in full screen.
bool g_filling = false;
// The window manager that took the window from its windowed place into full
// screen, and so puts it back there; none when it came to full screen
// otherwise (covering the screen itself, taken over in full screen).
xcb_window_t g_full_from = XCB_WINDOW_NONE;
// Once the window manager shows the window windowed, it is put at its
// windowed place.
bool g_place_on_answer = false;

bool sdl_full_screen() { return (SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN) != 0; }

void note_windowed_place() {
    ServerPlace place;
    SDL_GetWindowPosition(window, &place.client.x, &place.client.y);
    if (const std::optional<ServerPlace> read = server_place()) place = *read;
    SDL_GetWindowSize(window, &g_windowed.width, &g_windowed.height);
    g_windowed.request_x = place.client.x - place.in_frame.x;
    g_windowed.request_y = place.client.y - place.in_frame.y;
}

void to_windowed_place() {
    configure_window(g_windowed.request_x, g_windowed.request_y, g_windowed.width, g_windowed.height);
}

// On X11 with nobody to put the window in full screen (no window manager,
// or one that offers no _NET_WM_STATE_FULLSCREEN), SDL's request goes
// unanswered: the window keeps its size while SDL reports the display's.
// There the window covers its display itself: moved and resized to the
// display's bounds with its client area at the display's corner (a frame's
// title bar goes above the screen), and raised; windowed again, it goes back
// to its windowed place. SDL's full-screen flag is off (a window manager
// that ended may have left it on), so what SDL reports is the window. The
// window's state says the mode, so a window manager that starts takes it
// in that mode: one that framed a window covering the screen would put the
// frame's bottom off the screen.
void show_mode_itself(bool full) {
    if (sdl_full_screen()) SDL_SetWindowFullscreen(window, 0);
    g_filling = full;
    if (full) {
        SDL_Rect bounds{};
        const int display = SDL_GetWindowDisplayIndex(window);
        if (SDL_GetDisplayBounds(display < 0 ? 0 : display, &bounds) == 0) {
            ServerPlace place;
            if (const std::optional<ServerPlace> read = server_place()) place = *read;
            configure_window(bounds.x - place.in_frame.x, bounds.y - place.in_frame.y, bounds.w, bounds.h);
            SDL_RaiseWindow(window);
        }
    } else {
        to_windowed_place();
    }
    g_window_manager->show(full);
}

// Through SDL, whose flag then holds the mode; when it holds it already
// but the window shows the other (a window manager that came takes over a
// window SDL put in full screen under the last), on our connection.
void ask_window_manager(bool full) {
    g_asked_window_manager = true;
    g_mode_asked = true;
    g_asked_at = Clock::now();
    if (sdl_full_screen() != full) {
        SDL_SetWindowFullscreen(window, full ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
    } else if (g_window_manager->full_screen() != full) {
        g_window_manager->ask(full);
    }
}

// SDL skips a mode its window already has, so a set never flips. Whether a
// window manager offers full screen is known at each set, since one may have
// started, ended or been replaced since the window opened.
void set_window_mode(bool full) {
    const bool opening = !g_mode_set;
    WindowManagerView* view = g_window_manager.get();
    if (view == nullptr) {  // off X11: the window system does as SDL asks
        g_mode_set = full;
        SDL_SetWindowFullscreen(window, full ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
        return;
    }
    const bool windowed_now = !g_filling && !sdl_full_screen() && !view->full_screen();
    if (full && !opening && windowed_now) note_windowed_place();
    g_mode_set = full;
    g_mode_asked = false;
    g_place_on_answer = false;
    if (view->offers_full_screen()) {
        if (full) {
            g_full_from = windowed_now ? view->manager() : XCB_WINDOW_NONE;
        } else {
            g_place_on_answer = g_full_from != view->manager();
        }
        ask_window_manager(full);
        return;
    }
    g_asked_window_manager = false;
    if (full ? g_filling : windowed_now) return;  // shows the mode already
    show_mode_itself(full);
}

// Committed and written as a graphics setting; without a Graphics tab
// (tools and tests without one) in the record alone.
void commit_window_mode(bool full) {
    try {
        zarnetui::config::graphics::commit_window_mode(full ? 1u : 0u);
    } catch (const std::runtime_error&) {
        using velmoor::renderer::WindowMode;
        velmoor::renderer::GraphicsConfig config = velmoor::renderer::get_graphics_config();
        config.wm_option = full ? WindowMode::Fullscreen : WindowMode::Windowed;
        velmoor::renderer::set_graphics_config(config);
    }
}

bool window_hidden();

// A window manager came, ended or replaced the last. One that offers full
// screen takes the window in the mode its state says (kept so while none
// ran) and is asked for the mode set all the same, should it have the
// window already; it knows no windowed place of it. When the one asked
// ends, the window shows what that one left (openbox puts a window in full
// screen back in a window as it ends, metacity and fluxbox leave it
// covering the screen) and from then on shows the mode itself; a window
// it left in a window stays where it is.
void follow_manager_change(WindowManagerView& view) {
    g_full_from = XCB_WINDOW_NONE;
    g_mode_asked = false;
    g_place_on_answer = false;
    if (view.offers_full_screen()) {
        g_filling = false;
        ask_window_manager(*g_mode_set);
        return;
    }
    if (!g_asked_window_manager) return;
    g_asked_window_manager = false;
    if (*g_mode_set || sdl_full_screen() || view.full_screen()) show_mode_itself(*g_mode_set);
}

// The window manager changed the mode on its own: the window shows the
// other mode, so SDL is told it (it would skip a set of the mode it holds)
// and that mode is committed, so the page, the file and the next F11 start
// from what the window shows. Nothing is taken from a hidden or minimised
// window, whose state the window manager may drop, nor while the mode is
// not the window manager's (none offering full screen runs). A window that
// covers the screen itself is fitted again once a window manager that
// offers no full screen (twm) frames it, or gives it back.
void follow_window_manager() {
    if (g_window_manager == nullptr || !g_mode_set) return;
    WindowManagerView& view = *g_window_manager;
    const WindowManagerView::Changes changes = view.take_events();
    if (changes.manager) follow_manager_change(view);
    if (changes.reparented && g_filling) show_mode_itself(true);
    if (!g_asked_window_manager || window_hidden()) return;
    const bool shown = view.full_screen();
    if (g_mode_asked) {
        if (shown != *g_mode_set && Clock::now() - g_asked_at < answer_bound) return;
        g_mode_asked = false;
        if (g_place_on_answer && !shown && !*g_mode_set) to_windowed_place();
        g_place_on_answer = false;
    }
    if (shown == *g_mode_set) return;
    if (shown) g_full_from = view.manager();  // it took the window from where it was
    g_mode_set = shown;
    SDL_SetWindowFullscreen(window, shown ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
    commit_window_mode(shown);
}

// The first window until it has been fitted to its real frame (or found
// moved): empty afterwards, and for a window opened without a known area.
std::optional<FirstWindowRequest> g_first_window;
// What the fit last saw of it: where SDL had it, and the frame SDL reported.
WindowPlacement g_first_window_seen{};
WindowFrame g_first_window_reported{};

// The keys the X server had down as the window got the keyboard. The server
// sends that state with each focus change (a KeymapNotify right after the
// FocusIn); read when the program handles the change instead, the state
// would also hold keys pressed since, whose presses are still to come. An
// event watch reads the X events behind SDL's as its pump makes them, and
// keeps, for each focus gain SDL reported from a FocusIn, the keymap that
// followed; they are taken in the pump's order. Watch: the pumping (main)
// thread, under SDL's lock of its watches; the mutex also guards the reader.
struct FocusKeymap {
    Uint32 timestamp = 0;  // SDL's focus-gained event's
    bool awaited = false;  // its FocusIn's keymap may still come
    bool known = false;
    std::array<char, 32> keys{};
};
std::mutex g_focus_keymaps_mutex;
std::deque<FocusKeymap> g_focus_keymaps;
bool g_after_focus_in = false;  // the last X event was a FocusIn of the window
unsigned long g_x_window = 0;
Uint32 g_window_id = 0;

int watch_focus_keymaps(void*, SDL_Event* event) {
    if (event->type == SDL_SYSWMEVENT) {
        const SDL_SysWMmsg* msg = event->syswm.msg;
        if (msg == nullptr || msg->subsystem != SDL_SYSWM_X11) return 0;
        const XEvent& x = msg->msg.x11.event;
        std::lock_guard lock(g_focus_keymaps_mutex);
        if (!g_focus_keymaps.empty() && g_focus_keymaps.back().awaited) {
            // KeymapNotify comes right after the FocusIn, or not at all.
            FocusKeymap& last = g_focus_keymaps.back();
            last.awaited = false;
            if (x.type == KeymapNotify) {
                last.known = true;
                std::memcpy(last.keys.data(), x.xkeymap.key_vector, last.keys.size());
                last.keys[0] = 0;  // key codes 0 to 7 do not exist; Xlib leaves the byte unset
            }
        }
        g_after_focus_in = x.type == FocusIn && x.xfocus.window == g_x_window;
        return 0;
    }
    if (event->type == SDL_WINDOWEVENT && event->window.event == SDL_WINDOWEVENT_FOCUS_GAINED &&
        event->window.windowID == g_window_id) {
        std::lock_guard lock(g_focus_keymaps_mutex);
        // Gains the pump never handles (the process ending first) are few.
        if (g_focus_keymaps.size() >= 16) g_focus_keymaps.pop_front();
        g_focus_keymaps.push_back({event->window.timestamp, g_after_focus_in, false, {}});
        g_after_focus_in = false;
    }
    return 0;
}

// X11 only: SDL passes the X events on (SDL_SYSWMEVENT) once asked to; the
// input layer hands none of them to the UI.
void watch_focus_changes() {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return;
    {
        std::lock_guard lock(g_focus_keymaps_mutex);
        g_focus_keymaps.clear();
        g_after_focus_in = false;
        g_x_window = info.info.x11.window;
        g_window_id = SDL_GetWindowID(window);
    }
    SDL_DelEventWatch(watch_focus_keymaps, nullptr);
    SDL_AddEventWatch(watch_focus_keymaps, nullptr);
    SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
}

// The keys down as the window got the keyboard for `gained` (SDL's focus
// event, taken from its queue): from the keymap the X server sent with the
// change; the server's keys now should that keymap not have been read (none
// off X11). Main thread: SDL's own connection, which it reads there.
std::vector<ServerKey> keys_down_at_focus_gain(const SDL_Event& gained) {
    Display* display = window_display();
    if (display == nullptr) return {};
    std::optional<FocusKeymap> keymap;
    {
        std::lock_guard lock(g_focus_keymaps_mutex);
        // Those of gains before it were never handled.
        while (!g_focus_keymaps.empty() && g_focus_keymaps.front().timestamp != gained.window.timestamp &&
               SDL_TICKS_PASSED(gained.window.timestamp, g_focus_keymaps.front().timestamp)) {
            g_focus_keymaps.pop_front();
        }
        if (!g_focus_keymaps.empty() && g_focus_keymaps.front().timestamp == gained.window.timestamp) {
            keymap = g_focus_keymaps.front();
            g_focus_keymaps.pop_front();
        }
    }
    if (!keymap || !keymap->known) return qrv::keys_down_at_server(display);
    return qrv::keys_down_in(display, keymap->keys);
}

// The keys withheld as the window last got the keyboard whose release the
// UI's record has not had (main thread). SDL takes no key but a modifier
// that is down at the change for down, so a key let go before the server
// repeats it brings SDL no release, and the record would go on taking its
// next press for one made before that release: the server's release of it is
// handed over instead, or its key state with the key up when the release went
// to another client's grab. A press of it SDL reports (the server's repeat)
// makes it SDL's again, whose release then comes.
std::vector<ServerKey> g_withheld_at_focus;

SDL_Event key_event(Uint32 type, SDL_Scancode scancode) {
    SDL_Event key{};
    key.type = type;
    key.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
    key.key.keysym.scancode = scancode;
    key.key.keysym.sym = SDL_GetKeyFromScancode(scancode);
    return key;
}

// Error boxes closed as the last pump began. A box on the main thread holds
// the pump back, so the window's input of that time arrives in the first pump
// after it; a box on another thread lets the pump go on. Either way the input
// that comes while a box is up, or in the first pump after its close, reached
// a window the user could not use: its presses do nothing (main thread).
uint64_t g_boxes_closed_seen = 0;

std::chrono::milliseconds g_paste_answer_time{1000};
bool g_clipboard_read = false;

// Where the clipboard cannot be read: pastes paste nothing.
class NoClipboard : public RmlSDL::ClipboardReader {
public:
    uint64_t Request() override { return ++last_; }
    std::optional<std::string> Take(uint64_t) override { return std::string(); }
    void Forget(uint64_t) override {}

private:
    std::atomic<uint64_t> last_{0};
};

// On X, pastes read the clipboard on a connection of their own: SDL's read
// waits for the owner inside SDL's event pump, reading input out of turn,
// and takes the clipboard from a slow owner, emptying it for every program.
// The window tells the reader SDL's connection, whose clipboard is the UI's
// own copy.
void read_clipboard_on_own_connection(SDL_Window* window) {
    if (g_clipboard_read) return;
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return;
    ClipboardReadLimits limits;
    limits.answer_time = g_paste_answer_time;
    std::shared_ptr<RmlSDL::ClipboardReader> reader = open_x11_clipboard_reader(
        XDisplayString(info.info.x11.display), limits, static_cast<uint32_t>(info.info.x11.window));
    if (!reader) reader = std::make_shared<NoClipboard>();
    zarnetui::set_clipboard_reader(std::move(reader));
    g_clipboard_read = true;
}

velmoor::renderer::WindowHandle create_window(void*) {
    constexpr Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
    WindowPlacement place{static_cast<int>(SDL_WINDOWPOS_CENTERED), static_cast<int>(SDL_WINDOWPOS_CENTERED),
                          window_width, window_height};
    int request_x = place.x, request_y = place.y;
    g_first_window.reset();
    if (int x = 0, y = 0, w = 0, h = 0; g_usable_area(x, y, w, h)) {
        const WindowFrame frame = g_frame_estimate();
        place = first_window_placement(x, y, w, h, frame);
        // Window managers put the frame's corner where the window is asked
        // to open (north-west gravity, the default).
        request_x = place.x - frame.left;
        request_y = place.y - frame.top;
        g_first_window = FirstWindowRequest{place, request_x, request_y};
    }
    window = SDL_CreateWindow(program_name, request_x, request_y, place.width, place.height, flags | SDL_WINDOW_VULKAN);
    if (window == nullptr) {
        // No Vulkan loader: the window still opens and the renderer reports
        // that the graphics API is missing.
        std::fprintf(stderr, "[gorm64vx] A Vulkan window could not be created (%s).\n", SDL_GetError());
        window = SDL_CreateWindow(program_name, request_x, request_y, place.width, place.height, flags);
    }
    if (window == nullptr) {
        std::fprintf(stderr, "%s could not open its window (%s).\n", program_name, SDL_GetError());
        velmoor::error_handling::terminate_process(1);
    }
    SDL_SetWindowMinimumSize(window, window_min_width, window_min_height);
    // SDL turns text input on as video starts; it goes on where a text field
    // is shown (follow_text_input).
    SDL_StopTextInput();
    watch_focus_changes();
    order_keys(window);
    read_clipboard_on_own_connection(window);
    g_withheld_at_focus.clear();
    g_window_manager.reset();
    g_x11 = {};
    if (Display* display = window_display(); display != nullptr) {
        SDL_SysWMinfo info;
        SDL_VERSION(&info.version);
        SDL_GetWindowWMInfo(window, &info);
        g_x11.connection.reset(xcb_connect(XDisplayString(display), nullptr));
        g_x11.id = static_cast<xcb_window_t>(info.info.x11.window);
    }
    g_window_manager = WindowManagerView::open();
    // Where a start in a window leaves it, should it open in full screen:
    // as created (SDL's position is the one it asked for, also when it
    // centred the window itself).
    g_windowed = {place.width, place.height, request_x, request_y};
    if (!g_first_window) SDL_GetWindowPosition(window, &g_windowed.request_x, &g_windowed.request_y);
    g_filling = false;
    g_full_from = XCB_WINDOW_NONE;
    g_place_on_answer = false;
    g_first_window_seen = {request_x, request_y, place.width, place.height};
    g_first_window_reported = {};
    // Opens in the stored mode (the settings are loaded before the window).
    g_mode_set.reset();
    g_mode_asked = false;
    g_asked_window_manager = false;
    follow_window_mode();
    // Most window managers have set the frame by the time the window is
    // mapped, which SDL_CreateWindow waits for.
    fit_first_window_to_frame();
    zarnetui::set_window(window);
    set_box_parent(window);
    g_boxes_closed_seen = error_box_tally().closed;
    return {window, nullptr};
}


bool window_hidden() {
    return window != nullptr && (SDL_GetWindowFlags(window) & (SDL_WINDOW_HIDDEN | SDL_WINDOW_MINIMIZED)) != 0;
}

bool window_covered() {
    const ErrorBoxTally boxes = error_box_tally();
    return boxes.up > 0 || boxes.closed != g_boxes_closed_seen;
}

// While SDL's text input is on it hands every key to the input method first,
// and one that composes keeps letters, which then never arrive as keys: it is
// on only while a text field can take the keyboard (the UI's page on top
// holds one, or the developer overlay with its fields is open), never under
// an error box. The UI says so as it shows the page, so text input is on
// before the click into the field, and the keys pumped with it, are read;
// a key's text is made as the pump reads the key. A dead key typed ahead
// keeps it off until its letter has come, which it composes with.
void follow_text_input() {
    const bool wanted =
        (zarnetui::text_field_shown() || Lumir::DeveloperOverlay::anyShown()) && !window_covered();
    if (wanted == (SDL_IsTextInputActive() == SDL_TRUE)) return;
    if (wanted && composing_typed_ahead()) return;
    if (wanted) {
        SDL_StartTextInput();
    } else {
        SDL_StopTextInput();
    }
}

// The input layer's pass over SDL's events, in the order the keys were typed.
void pump_events() {
    before_pump();
    zarnetinput::handle_events();
    after_pump();
}

void update_gfx(void*) {
    // A hidden or minimised window draws nothing and gets few events: wait
    // for one (posted work wakes the wait too) instead of polling a thousand
    // times a second. Quitting is seen within the wait's bound.
    if (window_hidden()) {
        before_pump();
        SDL_WaitEventTimeout(nullptr, 16);
        after_pump();
    }
    // Work posted to the main thread (dialog callbacks, message boxes): its
    // wake-up events are taken out before the input pump sees the rest.
    const Uint32 posted = zarnetui::file::ui_thread_event_type();
    if (posted != static_cast<Uint32>(-1)) SDL_FlushEvent(posted);
    zarnetui::file::run_ui_thread_work();
    follow_text_input();
    const uint64_t boxes_closed = error_box_tally().closed;
    pump_events();
    // A box closed since the last pump: SDL ends a poll at a mark it left in
    // its queue when it last read the window system (the wait above leaves
    // one), so the window's events of the box's time may come only after
    // it. A second pass reads them while they still count as covered.
    if (boxes_closed != g_boxes_closed_seen) pump_events();
    g_boxes_closed_seen = boxes_closed;
    set_box_parent_usable(!window_hidden());
    follow_window_mode();
    fit_first_window_to_frame();
    if (g_quit_deadline && Clock::now() >= *g_quit_deadline) {
        g_quit_deadline.reset();
        std::fprintf(stderr, "[gorm64vx] QRV_QUIT_AFTER: time is up, quitting.\n");
        velmoor::quit();
    }
    quit_on_requests();
}

} // namespace

void set_paste_answer_time(std::chrono::milliseconds answer_time) { g_paste_answer_time = answer_time; }

void hand_over_input_for_quit(bool display_usable) {
    if (display_usable && window != nullptr) {
        // The input the server made before the quit, all of it read: a pump
        // that brings nothing does not say the server sent nothing more.
        read_all_the_server_sent();
        // The key order keeps the input read after a key that went to the
        // input method for the next pump, and lets one such key go a pump:
        // pumps follow until one brings nothing (bounded, should input keep
        // coming). SDL's queue goes to the UI as the frames' pump hands it
        // over, the posted work's wake-ups aside.
        const Uint32 posted = zarnetui::file::ui_thread_event_type();
        for (int pass = 0; pass < 256; ++pass) {
            before_pump();
            SDL_PumpEvents();
            after_pump();
            if (posted != static_cast<Uint32>(-1)) SDL_FlushEvent(posted);
            if (zarnetinput::handle_events_at_quit() == 0) break;
        }
    }
    // Reads through SDL run as the main thread's posted work; on a lost
    // display nothing may touch it.
    std::function<void()> while_waiting;
    if (display_usable) while_waiting = [] { zarnetui::file::run_ui_thread_work(); };
    zarnetui::apply_queued_input(g_paste_answer_time, while_waiting);
}

void end_clipboard_reads() {
    if (!g_clipboard_read) return;
    zarnetui::set_clipboard_reader(std::make_shared<NoClipboard>());
    g_clipboard_read = false;
}

WindowPlacement first_window_placement(int area_x, int area_y, int area_width, int area_height, WindowFrame frame) {
    WindowPlacement place{0, 0, window_width, window_height};
    // The room the client area has once the frame is around it.
    const int64_t w = std::max<int64_t>(int64_t{area_width} - frame.left - frame.right, 0);
    const int64_t h = std::max<int64_t>(int64_t{area_height} - frame.top - frame.bottom, 0);
    if (w < window_width || h < window_height) {
        // Whole pixels, rounded down, so the window never outgrows the area.
        if (w * window_height <= h * window_width) {
            place.width = static_cast<int>(w);
            place.height = static_cast<int>(w * window_height / window_width);
        } else {
            place.width = static_cast<int>(h * window_width / window_height);
            place.height = static_cast<int>(h);
        }
    }
    place.width = std::max(place.width, window_min_width);
    place.height = std::max(place.height, window_min_height);
    place.x = area_x + frame.left + static_cast<int>(std::max<int64_t>(0, (w - place.width) / 2));
    place.y = area_y + frame.top + static_cast<int>(std::max<int64_t>(0, (h - place.height) / 2));
    return place;
}

void follow_window_mode() {
    if (window == nullptr) return;
    follow_window_manager();
    if (g_mode_asked) return;  // the next set once the window manager has shown this one
    const bool full = committed_full_screen();
    if (g_mode_set != full) set_window_mode(full);
}

void set_usable_area_query(UsableAreaQuery query) { g_usable_area = query != nullptr ? query : sdl_usable_area; }

void set_frame_estimate_query(FrameEstimateQuery query) {
    g_frame_estimate = query != nullptr ? query : assumed_frame;
}

std::optional<WindowPlacement> refit_first_window(const FirstWindowRequest& request, int area_x, int area_y,
                                                  int area_width, int area_height, WindowFrame frame,
                                                  WindowPlacement now) {
    const bool as_opened = now.width == request.asked.width && now.height == request.asked.height &&
                           ((now.x == request.requested_x && now.y == request.requested_y) ||
                            (now.x == request.requested_x + frame.left && now.y == request.requested_y + frame.top));
    if (!as_opened) return std::nullopt;
    const WindowPlacement fit = first_window_placement(area_x, area_y, area_width, area_height, frame);
    if (fit == now) return std::nullopt;
    return fit;
}

void fit_first_window_to_frame() {
    if (!g_first_window || window == nullptr) return;
    constexpr Uint32 not_normal = SDL_WINDOW_FULLSCREEN | SDL_WINDOW_FULLSCREEN_DESKTOP | SDL_WINDOW_MAXIMIZED |
                                  SDL_WINDOW_MINIMIZED | SDL_WINDOW_HIDDEN;
    if ((SDL_GetWindowFlags(window) & not_normal) != 0 || g_filling) return;
    const FirstWindowRequest request = *g_first_window;
    WindowPlacement now{};
    SDL_GetWindowPosition(window, &now.x, &now.y);
    SDL_GetWindowSize(window, &now.width, &now.height);
    if (now != g_first_window_seen) {
        g_first_window_seen = now;
        // Moved with no window manager's frame around it (by another client,
        // say): that is the window's place now, which no frame claimed
        // later undoes.
        if (now.x != request.requested_x || now.y != request.requested_y) {
            const std::optional<ServerPlace> place = server_place();
            if (place && !place->framed) {
                g_first_window.reset();
                return;
            }
        }
    }
    WindowFrame reported;
    if (SDL_GetWindowBordersSize(window, &reported.top, &reported.left, &reported.bottom, &reported.right) != 0) {
        g_first_window.reset();  // the window system cannot tell (nothing to wait for)
        return;
    }
    // No frame yet, or no window manager; or the one looked at already.
    if (reported == WindowFrame{} || reported == g_first_window_reported) return;
    g_first_window_reported = reported;
    // The area of this moment: a window manager that has just started may
    // have reserved room for its panels meanwhile.
    int x = 0, y = 0, w = 0, h = 0;
    if (!g_usable_area(x, y, w, h)) {
        g_first_window.reset();
        return;
    }
    // SDL reads _NET_FRAME_EXTENTS as a window manager would set it, whoever
    // set it and in whatever format; on X11 the frame is our own reading of
    // it, and only a window manager's. Anything else leaves the window as
    // it is and waits for a window manager's frame.
    WindowFrame frame = reported;
    if (g_x11.id != XCB_WINDOW_NONE) {
        const std::optional<WindowFrame> checked = window_manager_frame(w, h);
        if (!checked || *checked == WindowFrame{}) return;
        frame = *checked;
    }
    g_first_window.reset();
    const std::optional<WindowPlacement> fit = refit_first_window(request, x, y, w, h, frame, now);
    if (!fit) return;
    configure_window(fit->x - frame.left, fit->y - frame.top, fit->width, fit->height);
}

std::optional<WindowFrame> frame_from_extents(const std::vector<uint32_t>& values, int area_width,
                                              int area_height) {
    if (values.size() != 4) return std::nullopt;
    // A side of more than a quarter of the area is no frame of a window meant
    // to be used inside it.
    const auto sane = [](uint32_t side, int room) { return room > 0 && side <= static_cast<uint32_t>(room) / 4; };
    if (!sane(values[0], area_width) || !sane(values[1], area_width) || !sane(values[2], area_height) ||
        !sane(values[3], area_height)) {
        return std::nullopt;
    }
    // The property's order is left, right, top, bottom.
    return WindowFrame{static_cast<int>(values[2]), static_cast<int>(values[0]), static_cast<int>(values[3]),
                       static_cast<int>(values[1])};
}

velmoor::gfx_callbacks_t gfx_callbacks() {
    velmoor::gfx_callbacks_t callbacks;
    callbacks.create_gfx = create_gfx;
    callbacks.create_window = create_window;
    callbacks.update_gfx = update_gfx;
    return callbacks;
}

std::optional<double> parse_quit_after(std::string_view text) {
    std::string copy(text);
    if (copy.empty() || copy.find_first_not_of("0123456789.") != std::string::npos) {
        return std::nullopt;
    }
    char* end = nullptr;
    double seconds = std::strtod(copy.c_str(), &end);
    if (end != copy.c_str() + copy.size() || !std::isfinite(seconds)) {
        return std::nullopt;
    }
    return seconds;
}

void arm_quit_timer(double seconds) {
    g_quit_deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
}

int64_t PortInputHost::time_since_start() { return velmoor::time_since_start(); }

bool PortInputHost::is_game_started() { return velmoor::is_game_started(); }

void PortInputHost::quit() { velmoor::quit(); }

void PortInputHost::open_quit_game_prompt() {
    // Closed from the task bar while minimised: the prompt must be seen.
    if (window_hidden() && zarnetui::prompt_exists()) {
        SDL_ShowWindow(window);
        SDL_RestoreWindow(window);
    }
    zarnetui::open_quit_game_prompt();
}

void PortInputHost::close_assign_players_modal() { zarnetui::AssignPlayersModal::close(); }

void PortInputHost::refresh_controls_page() { zarnetui::refresh_controls_page(); }

void PortInputHost::process_game_started() { zarnetui::process_game_started(); }

void PortInputHost::drop_files(const std::vector<std::filesystem::path>& paths) { zarnetui::drop_files(paths); }

bool PortInputHost::is_context_capturing_input() { return zarnetui::is_context_capturing_input(); }

void PortInputHost::queue_event(const SDL_Event& event) {
    if (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_FOCUS_GAINED) {
        // Down since another window (an error box) had the keys: the UI never
        // saw them go down, and SDL takes the server's next repeat of one for
        // a press. Every key down as the window got the keyboard, by its place
        // (whatever the layout): each one acts, and types, only once pressed
        // again. A key pressed after the change is the user's next press.
        // Those withheld the last time were let go while away, or are down
        // again now.
        for (const ServerKey& key : g_withheld_at_focus) zarnetui::withhold_event(key_event(SDL_KEYUP, key.scancode));
        g_withheld_at_focus = keys_down_at_focus_gain(event);
        for (const ServerKey& key : g_withheld_at_focus) zarnetui::withhold_event(key_event(SDL_KEYDOWN, key.scancode));
    }
    zarnetui::queue_event(event, window_covered());
}

void PortInputHost::window_system_event(const SDL_Event& event) {
    if (g_withheld_at_focus.empty() || event.syswm.msg == nullptr || event.syswm.msg->subsystem != SDL_SYSWM_X11) {
        return;
    }
    const XEvent& x = event.syswm.msg->msg.x11.event;
    if (x.type == KeymapNotify) {
        // The server's key state, sent after every FocusIn and EnterNotify:
        // also when a window manager's grab ends (a FocusIn of mode
        // NotifyUngrab, which SDL ignores). A key of a shortcut that moved
        // the keyboard here was down as the window got it and its release
        // went to the grab: it is up now, so its next press types and acts.
        std::erase_if(g_withheld_at_focus, [&](const ServerKey& key) {
            const bool down = key_down_in(x.xkeymap.key_vector, key.code);
            if (!down) zarnetui::withhold_event(key_event(SDL_KEYUP, key.scancode));
            return !down;
        });
        return;
    }
    if (x.type != KeyPress && x.type != KeyRelease) return;
    const auto key = std::find_if(g_withheld_at_focus.begin(), g_withheld_at_focus.end(),
                                  [&](const ServerKey& k) { return k.code == x.xkey.keycode; });
    if (key == g_withheld_at_focus.end()) return;
    if (x.type == KeyRelease) zarnetui::withhold_event(key_event(SDL_KEYUP, key->scancode));
    g_withheld_at_focus.erase(key);
}

bool PortInputHost::withhold_event(const SDL_Event& event) { return zarnetui::withhold_event(event); }

bool PortInputHost::is_fresh_press(const SDL_Event& event) { return zarnetui::is_fresh_press(event); }

bool PortInputHost::is_window_covered() { return window_covered(); }

void PortInputHost::activate_mouse() { zarnetui::activate_mouse(); }

bool PortInputHost::get_cursor_visible() { return zarnetui::get_cursor_visible(); }

namespace {

// The input layer asks before the settings exist in tests and tools that run
// without the tabs: their absence reads as the base default.
template <typename T, typename F>
T general_or(T fallback, F getter) {
    try {
        return getter();
    } catch (const std::runtime_error&) {
        return fallback;
    }
}

} // namespace

double PortInputHost::get_joystick_deadzone() {
    return general_or(InputHost::get_joystick_deadzone(), zarnetui::config::general::get_joystick_deadzone);
}

bool PortInputHost::has_rumble_strength_option() {
    return general_or(false, zarnetui::config::general::has_rumble_strength_option);
}

double PortInputHost::get_rumble_strength() {
    return general_or(InputHost::get_rumble_strength(), zarnetui::config::general::get_rumble_strength);
}

double PortInputHost::get_gyro_sensitivity() {
    return general_or(InputHost::get_gyro_sensitivity(), [] {
        namespace general = zarnetui::config::general;
        return general::has_gyro_sensitivity_option() ? general::get_gyro_sensitivity() : 0.0;
    });
}

bool PortInputHost::has_mouse_sensitivity_option() {
    return general_or(false, zarnetui::config::general::has_mouse_sensitivity_option);
}

double PortInputHost::get_mouse_sensitivity() {
    return general_or(InputHost::get_mouse_sensitivity(), [] {
        namespace general = zarnetui::config::general;
        return general::has_mouse_sensitivity_option() ? general::get_mouse_sensitivity() : 0.0;
    });
}

void PortInputHost::toggle_fullscreen() {
    // From what the window shows: a change the window manager made on its
    // own is committed first.
    follow_window_manager();
    try {
        // The window mode is a graphics setting: flipped, committed and written.
        zarnetui::config::graphics::toggle_fullscreen();
    } catch (const std::runtime_error&) {
        commit_window_mode(!committed_full_screen());
    }
    follow_window_mode();
}

} // namespace qrv
