// What the input subsystem needs from the layers around it: the runtime's
// clock and game status, the settings values, and the UI (whether a menu
// captures input, its event queue, prompts, cursor, drops, the assign-players
// modal and the controls page). The port fills it at start-up; until then a
// stand-in answers as a program without settings or UI would.
//
// Threads: the event pump calls it on the main thread, the pad-state builder
// and poll on game threads, rumble on the VI thread; an implementation must
// allow that (the getters are expected to be cheap reads).
#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

union SDL_Event;

namespace zarnetinput {

class InputHost {
public:
    virtual ~InputHost() = default;

    // --- Runtime ---
    // Runtime time in nanoseconds (steady clock since the runtime started).
    virtual int64_t time_since_start();
    // True once the game-start thread has started the game.
    virtual bool is_game_started() { return false; }
    // Requests shutdown; returns at once.
    virtual void quit() {}

    // --- Keyboard snapshot (SDL's own array by default) ---
    // One byte per scancode, non-zero while held; valid for the process.
    virtual const uint8_t* keyboard_state(int* num_keys);
    virtual uint16_t keyboard_mods();

    // --- Settings ---
    virtual double get_joystick_deadzone() { return 0.0; }  // percent
    virtual bool has_rumble_strength_option() { return false; }
    virtual double get_rumble_strength() { return 0.0; }    // percent, 0..100
    virtual double get_gyro_sensitivity() { return 0.0; }   // percent
    virtual bool has_mouse_sensitivity_option() { return false; }
    virtual double get_mouse_sensitivity() { return 0.0; }  // percent, 0 = off
    virtual void toggle_fullscreen() {}

    // --- UI ---
    // A shown UI context captures input: the game sees no buttons.
    virtual bool is_context_capturing_input() { return false; }
    // Hands a copy of an event to the UI's event queue.
    virtual void queue_event(const SDL_Event& event) {}
    // Tells the UI's queue of an input event it is not handed (a press a
    // binding scan takes, input held back while all input is disabled), so
    // its record of what is down stays true. True when the event is a fresh
    // press by that record (the key or button was up), the only kind a scan
    // takes; without a UI, a press that SDL does not mark as a repeat.
    virtual bool withhold_event(const SDL_Event& event);
    // The same answer without telling the queue anything: F11 and Alt+Return
    // toggle full screen on a fresh press only.
    virtual bool is_fresh_press(const SDL_Event& event);
    // One of the window system's own events (SDL_SYSWMEVENT, which the UI
    // is never handed), in the pump's order; what it points at lasts only
    // for the call.
    virtual void window_system_event(const SDL_Event& event) {}
    // An error box covers the window, or did while the events of this pump
    // came: a key pressed then neither toggles full screen nor is scanned
    // (the UI's queue drops its press, its text and wheel steps as well).
    virtual bool is_window_covered() { return false; }
    virtual void open_quit_game_prompt() {}
    // Switches the UI to mouse input.
    virtual void activate_mouse() {}
    virtual bool get_cursor_visible() { return false; }
    // The UI's once-only hook after the game has started.
    virtual void process_game_started() {}
    // The paths of one completed drag-and-drop.
    virtual void drop_files(const std::vector<std::filesystem::path>& paths) {}
    virtual void close_assign_players_modal() {}
    // Makes the controls page, when it exists, show the new players.
    virtual void refresh_controls_page() {}
};

// Installs `host` (not owned; it must outlive its use). Null restores the
// stand-in. Set at start-up before other threads use the input subsystem.
void set_input_host(InputHost* host);
InputHost& input_host();

} // namespace zarnetinput
