// The window and the main thread's frame pump: the runtime's gfx callbacks.
//
// create_gfx starts SDL's video and game-controller subsystems; without a
// display the program cannot run, so it prints why and ends with status 1.
// create_window opens the resizable Vulkan-capable window, its window
// manager's frame included, inside the display's usable area
// (first_window_placement) and stores it in `qrv::window` before the renderer
// starts. update_gfx runs on the main thread about every millisecond: it runs
// the work posted to the main thread (zarnetui::file::dispatch_on_ui_thread),
// pumps SDL events through the input subsystem, fits the first window to its
// frame once the window manager has told it (fit_first_window_to_frame) and
// ends the program when "QRV_QUIT_AFTER" has run out.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "velmoor/renderer.hpp"
#include "zarnetinput/host.hpp"

struct SDL_Window;

namespace qrv {

inline constexpr int window_width = 1280;
inline constexpr int window_height = 960;
// The window cannot be made smaller: the menus are laid out for this size up.
inline constexpr int window_min_width = 640;
inline constexpr int window_min_height = 480;

// How long a paste waits for the clipboard's owner to hand over its text,
// counted from the paste key (a second unless set before the window opens;
// tests give a slow owner all it takes).
void set_paste_answer_time(std::chrono::milliseconds answer_time);
// As the program quits, before the open menus' values are stored: the input
// made before the quit reaches the UI (zarnetui::apply_queued_input), a paste
// under way waiting what remains of its answer time. With `display_usable`
// (main thread) first what SDL still holds: the input the key order keeps
// for the next pump, and SDL's queue.
void hand_over_input_for_quit(bool display_usable);
// As the window goes (main thread): pastes paste nothing from now on, and the
// clipboard reader's connection and thread end.
void end_clipboard_reads();

// The window manager's frame around the window's client area (title bar and
// borders), in pixels on each side.
struct WindowFrame {
    int top = 0, left = 0, bottom = 0, right = 0;
    bool operator==(const WindowFrame&) const = default;
};

// The frame create_window leaves room for while a window manager has not yet
// said how large its frame is: a usual title bar and thin borders.
inline constexpr WindowFrame usual_window_frame{32, 4, 4, 4};

// Where the first window opens on a display whose usable area (without
// panels and docks) is the rectangle given, in a frame of the size given:
// the default size, scaled down with its aspect ratio kept until it and its
// frame fit, never below the minimum size, the whole centred in the area.
// A window the area cannot hold (a display below the minimum size) opens
// with its frame at the area's top left corner, where its title bar and its
// top stay reachable. The result is the client area (what
// SDL_GetWindowPosition and SDL_GetWindowSize report).
struct WindowPlacement {
    int x, y, width, height;
    bool operator==(const WindowPlacement&) const = default;
};
WindowPlacement first_window_placement(int area_x, int area_y, int area_width, int area_height,
                                       WindowFrame frame = {});

// How create_window opened the first window: the client area it asked for
// (placed for the frame it assumed) and the position it passed to
// SDL_CreateWindow, where the frame's corner goes under a window manager
// that keeps the usual north-west gravity.
struct FirstWindowRequest {
    WindowPlacement asked;
    int requested_x, requested_y;
};

// Once the window's real frame is known: the placement for that frame in
// the usable area given when the window is still as it opened (at the
// requested position, or below and right of it by the frame, where window
// managers put a window of north-west gravity) and is not there yet.
// Nothing when it is, or when the window has been moved or resized since it
// opened (by the user, or by the window manager's own rules), which is then
// left as it is.
std::optional<WindowPlacement> refit_first_window(const FirstWindowRequest& request, int area_x, int area_y,
                                                  int area_width, int area_height, WindowFrame frame,
                                                  WindowPlacement now);

// A window's _NET_FRAME_EXTENTS as read from the X server: the values of a
// property of type CARDINAL and format 32 (none for any other), in the
// property's order left, right, top, bottom. The frame they give when there
// are exactly four and no side is more than a quarter of the usable area's
// width (left, right) or height (top, bottom); nothing otherwise, since any
// client may set the property to anything.
std::optional<WindowFrame> frame_from_extents(const std::vector<uint32_t>& values, int area_width,
                                              int area_height);

// Fits the first window to its frame once a window manager has framed it
// (on X11 its _NET_FRAME_EXTENTS, which may come a while after the window is
// shown, or once a window manager starts): once, through refit_first_window
// in the display's usable area of that moment, and never while the window
// is full-screen, maximised, minimised or hidden (it waits for the window to
// be back in its normal state). On X11 the frame is the property as read
// and checked here (frame_from_extents), while a window manager announces
// itself (_NET_SUPPORTING_WM_CHECK), never what SDL made of it; anything
// else waits for a window manager's. A window seen moved while no window
// manager frames it (by another client, say) is not fitted any more.
// create_window calls it right after showing the window, update_gfx at
// every call; it does nothing once it has fitted the window or found it
// moved. Main thread.
void fit_first_window_to_frame();

// The display query of create_window: the usable area of the display the
// window opens on, false when it is unknown (the default size is centred
// then). Tests replace it; null restores SDL's (SDL_GetDisplayUsableBounds of
// the first display).
using UsableAreaQuery = bool (*)(int& x, int& y, int& width, int& height);
void set_usable_area_query(UsableAreaQuery query);

// The frame create_window assumes before the window exists: none when the
// window system has no window manager (X11 without one that announces
// itself, _NET_SUPPORTING_WM_CHECK), else usual_window_frame. Tests replace
// it; null restores that query.
using FrameEstimateQuery = WindowFrame (*)();
void set_frame_estimate_query(FrameEstimateQuery query);

// The game window; written once on the main thread before the renderer
// starts, read by the UI and the renderer afterwards.
extern SDL_Window* window;

// The window's mode has one owner, the main thread: it sets the window to
// the committed window mode (velmoor's graphics record, which F11,
// Alt+Return and Apply commit) when the window opens, at once on F11 and
// Alt+Return, and in each pump once the committed mode differs from the one
// it last set. It sets, never flips, so requests in any order end in the
// mode last committed; nothing else calls SDL's window-mode functions.
// Whether an X11 window manager offers full screen is read at each set (one
// may start after the program). Under one it sets one mode at a time (the
// next once the window manager shows the last, or has not for five
// seconds), and a mode the window manager sets on its own while the window
// is shown is committed and written as F11's is, so F11 flips from what the
// window shows. Where none offers it, full screen is the window resized and
// moved to cover its display, and windowed puts it back where it was (opened
// in full screen: where a start in a window puts it). Full screen is left
// the way it was entered. Main thread only.
void follow_window_mode();

velmoor::gfx_callbacks_t gfx_callbacks();

// "QRV_QUIT_AFTER": seconds (a decimal number, fractions allowed, 0 or more).
// Nothing for a malformed value.
std::optional<double> parse_quit_after(std::string_view text);

// Arms the quit timer: update_gfx quits the program once `seconds` have passed
// since this call. Main thread.
void arm_quit_timer(double seconds);

// What the input subsystem asks of the runtime (its clock, the game status,
// quitting), of the window (the full-screen toggle: it flips the committed
// window mode and applies it) and of the UI (input capture, the event queue,
// mouse mode and the cursor).
class PortInputHost : public zarnetinput::InputHost {
public:
    int64_t time_since_start() override;
    bool is_game_started() override;
    void quit() override;
    void toggle_fullscreen() override;
    // Closing the window while the game runs: the UI's quit prompt asks first.
    void open_quit_game_prompt() override;
    // Player assignment ended (committed or kept): the modal goes.
    void close_assign_players_modal() override;
    // A finished player assignment: the open Controls page re-renders.
    void refresh_controls_page() override;
    void process_game_started() override;
    void drop_files(const std::vector<std::filesystem::path>& paths) override;
    bool is_context_capturing_input() override;
    // Presses that reached the window while an error box was up are dropped.
    void queue_event(const SDL_Event& event) override;
    bool withhold_event(const SDL_Event& event) override;
    // The X server's key releases of keys withheld as the window got the
    // keyboard, which SDL does not report, reach the UI's record of keys, and
    // so does its key state (KeymapNotify) with such a key up: a window
    // manager's grab that moved the keyboard here took the key's release.
    void window_system_event(const SDL_Event& event) override;
    bool is_fresh_press(const SDL_Event& event) override;
    bool is_window_covered() override;
    void activate_mouse() override;
    bool get_cursor_visible() override;
    // The General settings tab's values (the base defaults before it exists).
    double get_joystick_deadzone() override;
    bool has_rumble_strength_option() override;
    double get_rumble_strength() override;
    double get_gyro_sensitivity() override;
    bool has_mouse_sensitivity_option() override;
    double get_mouse_sensitivity() override;
};

} // namespace qrv
