// Live state of every input device: the keyboard snapshot, the opened game
// controllers (one record each, motion fusion included), mouse motion and
// wheel, the suppression flags that mods set, and each player's rumble.
//
// Threads: the main thread feeds events in (input_events), game threads poll
// and query, the VI thread drives rumble. `controllers_mutex` guards the
// controller list and the record map and is taken before `deltas_mutex`,
// which guards every pending/latched delta and the raw mouse values.
//
// Player numbers are 0..127; a number outside that range (mods pass them)
// reads as nothing pressed, 0 or (0, 0), and a rumble request for it is
// ignored.
#pragma once

#include <SDL.h>

#include <array>
#include <cstdint>
#include <span>

#include "zarnetinput/input_types.hpp"
#include "zarnetinput/motion_fusion.hpp"

namespace zarnetinput {

struct ControllerState {
    SDL_GameController* game_controller = nullptr;  // null in a record made by a lookup alone
    // Written on the main thread only (sensor events).
    std::array<float, 3> latest_accelerometer{};  // g
    GamepadMotion motion_fusion;
    uint32_t last_sensor_timestamp = 0;  // ms, SDL event time of the last gyro update
    // Guarded by deltas_mutex. Player-space rotation, degrees per second summed.
    std::array<float, 2> latched_rotation_delta{};
    std::array<float, 2> pending_rotation_delta{};
    // Rumble failed once: no more rumble until unplugged (VI thread).
    bool rumble_unsupported = false;
};

// The runtime's input poll, before each controller read of the game: takes
// the keyboard snapshot, rebuilds the controller list and latches the motion
// since the previous poll.
void poll_inputs();

// The runtime's rumble request (game thread) and the once-per-VI update.
void set_rumble(int player, bool on);
void update_rumble();

// Pressed/deflected queries. Axis fields count from 0.5 as pressed.
bool get_input_digital(int player, const InputField& field);
bool get_input_digital(int player, std::span<const InputField> fields);  // any pressed
float get_input_analog(int player, const InputField& field);              // 0..1
float get_input_analog(int player, std::span<const InputField> fields);   // sum clamped to 0..1
// Right stick with the dead zone, ignoring right-stick suppression (up < 0).
void get_right_analog(int player, float* x, float* y);
// The configured dead zone on each axis on its own.
void apply_joystick_deadzone(float x, float y, float* out_x, float* out_y);
// Latched gyro rotation × gyro sensitivity.
void get_gyro_deltas(int player, float* x, float* y);
// Latched mouse motion × mouse sensitivity.
void get_mouse_deltas(float* x, float* y);
// Unscaled motion and wheel steps since the last call; resets them.
void take_raw_mouse_motion(float* dx, float* dy, int* wheel);

// Mod switches (atomic; any thread).
void set_keyboard_suppressed(bool suppressed);
void set_right_analog_suppressed(bool suppressed);
void set_mouse_capture_requested(bool requested);
bool mouse_capture_requested();

// A shown UI context captures input.
bool game_input_disabled();
// Player assignment blocks input or a binding scan runs.
bool all_input_disabled();
// Return (40) with either Alt key held: the full-screen shortcut, never a key.
bool should_override_keystate(SDL_Scancode scancode, uint16_t mods);

// Controller records, keyed by SDL joystick instance id.
SDL_GameController* get_controller_from_joystick_id(int id);
// Inserts a default record when the id has none. The reference stays valid
// until the main thread removes that controller.
ControllerState& get_controller_state(int id);
// Records `controller` under its own joystick instance id (`id` is not used
// for the key, matching what SDL reports for the opened pad).
void add_controller_state(int id, SDL_GameController* controller);
void remove_controller_state(int id);
void add_rotation_deltas(int id, float x, float y);
void add_mouse_deltas(float dx, float dy);
void add_mouse_wheel_delta(int steps);

// Forgets all device state and flags. Only while no other thread uses the
// input subsystem (tests).
void reset_input_state();

} // namespace zarnetinput
