// The window and the main thread's frame pump: the runtime's gfx callbacks.
//
// create_gfx starts SDL's video and game-controller subsystems; without a
// display the program cannot run, so it prints why and ends with status 1.
// create_window opens the resizable Vulkan-capable window inside the display's
// usable area (first_window_placement) and stores it in `qrv::window` before
// the renderer starts. update_gfx runs on the main
// thread about every millisecond: it runs the work posted to the main thread
// (zarnetui::file::dispatch_on_ui_thread), pumps SDL events through the input
// subsystem and ends the program when "QRV_QUIT_AFTER" has run out.
#pragma once

#include <chrono>
#include <optional>
#include <string_view>

#include "velmoor/renderer.hpp"
#include "zarnetinput/host.hpp"

struct SDL_Window;

namespace qrv {

inline constexpr int window_width = 1280;
inline constexpr int window_height = 960;
// The window cannot be made smaller: the menus are laid out for this size up.
inline constexpr int window_min_width = 640;
inline constexpr int window_min_height = 480;

// Where the first window opens on a display whose usable area (without
// panels and docks) is the rectangle given: the default size, scaled down
// with its aspect ratio kept until it fits, never below the minimum size,
// centred in the area. A window the area cannot hold (a display below the
// minimum size) opens at the area's top left corner, where its title bar and
// its top stay reachable.
struct WindowPlacement {
    int x, y, width, height;
};
WindowPlacement first_window_placement(int area_x, int area_y, int area_width, int area_height);

// The display query of create_window: the usable area of the display the
// window opens on, false when it is unknown (the default size is centred
// then). Tests replace it; null restores SDL's (SDL_GetDisplayUsableBounds of
// the first display).
using UsableAreaQuery = bool (*)(int& x, int& y, int& width, int& height);
void set_usable_area_query(UsableAreaQuery query);

// The game window; written once on the main thread before the renderer
// starts, read by the UI and the renderer afterwards.
extern SDL_Window* window;

velmoor::gfx_callbacks_t gfx_callbacks();

// "QRV_QUIT_AFTER": seconds (a decimal number, fractions allowed, 0 or more).
// Nothing for a malformed value.
std::optional<double> parse_quit_after(std::string_view text);

// Arms the quit timer: update_gfx quits the program once `seconds` have passed
// since this call. Main thread.
void arm_quit_timer(double seconds);

// What the input subsystem asks of the runtime (its clock, the game status,
// quitting), of the window (the full-screen toggle) and of the UI (input
// capture, the event queue, mouse mode and the cursor).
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
    void queue_event(const SDL_Event& event) override;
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
