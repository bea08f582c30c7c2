// The UI as the program runs it, for tests: a Vulkan render interface on
// lavapipe with the validation layer, an offscreen target standing for the
// swap chain, a hidden SDL window, and the real hooks run frame by frame.
// User input is pushed as SDL events and goes through the real input pump
// (the input layer's event filter, then the UI's event queue, then the draw
// hook). Pixels are read back for golden images (zrml_testing's
// CompareWithGolden, rewritten with ZRML_UPDATE_GOLDENS=1).
//
// One host at a time. The host owns the process-wide seams while it lives:
// renderer services (its own hook store), the input host (fake clock and
// game status; the quit prompt, the assign-players modal's close and the
// controls page's refresh go to the UI as in the port), the UI's clock, the
// window and the message-box presenter (messages are recorded), and restores
// them when it goes.
#pragma once

#include <SDL.h>
#include <zrml_testing/SoftwareRenderInterface.h>

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "orvane/render_interface.h"
#include "zarnetui/ui_state.hpp"

namespace zarnetui_testing {

class UiTestHost {
public:
    struct Options {
        int width = 320;
        int height = 180;
        orvane::RenderFormat format = orvane::RenderFormat::B8G8R8A8_UNORM;
        // What the game's picture would be under the UI.
        orvane::RenderColor background{0.0f, 0.0f, 0.0f, 1.0f};
        // Registered as the primary font ("" registers none).
        std::string primary_font = "InterVariable.ttf";
        std::string primary_family = "Inter";
    };

    UiTestHost();
    explicit UiTestHost(const Options& options);
    ~UiTestHost();
    UiTestHost(const UiTestHost&) = delete;
    UiTestHost& operator=(const UiTestHost&) = delete;

    // Hands the hooks to the host's hook store and runs the init hook.
    void start(const zarnetui::MenuHooks& hooks = {});
    // Runs the deinit hook (the destructor does too).
    void stop();
    // Main thread's share of a frame: work posted to the main thread, then
    // every pending SDL event through the input pump.
    void pump();
    // One presented frame: pump, then the draw hook over the cleared target.
    void frame();
    void frames(int count);
    // Records `draw` between clearing the target and presenting it, runs it
    // and waits (what frame does with the draw hook).
    void render(const std::function<void(orvane::RenderCommandList*, orvane::RenderFramebuffer*)>& draw);

    // Input, pushed into SDL's queue (delivered by the next pump or frame).
    // `repeat`: as SDL marks the presses of a key held down.
    void key_down(SDL_Keycode key, bool repeat = false);
    void key_up(SDL_Keycode key);
    void mouse_move(int x, int y);
    // `button`: SDL's number (SDL_BUTTON_LEFT, _MIDDLE, _RIGHT, _X1, _X2).
    void mouse_button(int x, int y, bool down, Uint8 button = SDL_BUTTON_LEFT);
    // One wheel step per unit of `steps`; positive scrolls down (toward the user).
    void mouse_wheel(int steps);
    void controller_button(int button, bool down, SDL_JoystickID which = 0);
    void controller_axis(int axis, int16_t value, SDL_JoystickID which = 0);
    void push(SDL_Event event);
    // The keyboard as the input layer reads it (SDL_PushEvent does not change
    // SDL's key array): holds or releases a scancode.
    void hold_scancode(SDL_Scancode scancode, bool held);
    // The present thread at its quickest: while on, a frame is drawn the
    // moment the pump hands an event to the UI, before the rest of the input
    // layer's filter (player assignment) sees that event. Makes that ordering,
    // which the program's two threads fall into now and then, deterministic.
    void set_frame_after_each_queued_event(bool on);

    // What F11 and Alt+Return do once the input pump takes them (the port
    // flips the committed window mode); nothing until set.
    void set_toggle_fullscreen(std::function<void()> toggle);

    // As the port does while an error box is up: the box's mark queued as it
    // comes, and the pump's events marked covered until this is turned off.
    void set_window_covered(bool covered);

    // The fake clocks: the UI's key-repeat clock and the runtime's, in
    // microseconds; start at 1 s.
    void advance_time_us(int64_t microseconds);
    void set_game_started(bool started);

    // The target as RGBA rows, top to bottom (8-bit formats).
    zrml_testing::Image read_target();
    // The target's texels as stored, rows packed.
    std::vector<uint8_t> read_target_bytes();
    // Texts of message boxes shown so far, and validation messages of the GPU.
    std::vector<std::string> messages();
    std::vector<std::string> validation_messages();

    orvane::RenderInterface* render_interface();
    orvane::RenderDevice* device();
    SDL_Window* window();
    int width() const;
    int height() const;

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace zarnetui_testing
