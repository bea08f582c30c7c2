/*
 * Turns keyboard, controller, mouse and gyro state into per-player digital and analog values, and
 * drives rumble the other way. The add_ functions collect motion and controllers as they arrive,
 * and poll_inputs then publishes a keyboard snapshot, rebuilds the controller list and latches the
 * motion gathered since the last poll. The getters read that state, so motion deltas stay the same
 * between polls, while buttons and axes are asked of SDL on each call. Code that needs both
 * mutexes takes controllers_mutex before deltas_mutex, and new code must keep that order to avoid
 * deadlock.
 */
#include "zarnetinput/input_state.hpp"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "zarnetinput/host.hpp"
#include "zarnetinput/input_events.hpp"
#include "zarnetinput/players.hpp"
#include "zarnetinput/profiles.hpp"

namespace zarnetinput {

namespace {

constexpr uint16_t alt_mods = KMOD_LALT | KMOD_RALT;  // 0x0300
constexpr int max_button = SDL_CONTROLLER_BUTTON_TOUCHPAD;  // 20
constexpr int max_axis_magnitude = 6;

struct InputState {
    // Borrowed from the host and not copied, so the array must stay alive while keys are being
    // read. Null until the first poll, which key_held reports as no key down.
    std::atomic<const uint8_t*> key_states{nullptr};
    std::atomic<int> num_keys{0};
    std::atomic<uint16_t> key_mods{0};

    std::mutex controllers_mutex;
    // Rebuilt by each poll from the records that have an open controller; a controller added
    // between polls joins single-player input at the next one.
    std::vector<SDL_GameController*> cur_controllers;
    std::unordered_map<int, ControllerState> controller_states;

    std::mutex deltas_mutex;
    // Motion moves from pending to latched at each poll. The raw totals run separately and are
    // emptied only when take_raw_mouse_motion reads them or the state is reset.
    std::array<float, 2> latched_mouse_delta{};
    std::array<float, 2> pending_mouse_delta{};
    std::array<float, 2> raw_mouse_delta{};
    int raw_mouse_wheel = 0;

    std::array<float, player_slot_count> rumble_levels{};  // VI thread only
    std::array<std::atomic<bool>, player_slot_count> rumble_on{};
};

InputState state;

std::atomic<bool> keyboard_suppressed{false};
std::atomic<bool> mouse_capture{false};
std::atomic<bool> right_analog_suppressed{false};

bool player_in_range(int player) { return player >= 0 && player < player_slot_count; }

// The controllers that count for `player`: every one in single-player mode,
// else the player's committed slot. Caller holds controllers_mutex.
template <typename F>
void for_each_counted_controller(int player, F&& f) {
    if (players::is_single_player_mode()) {
        for (SDL_GameController* c : state.cur_controllers) {
            f(c);
        }
    } else if (player_in_range(player)) {
        if (SDL_GameController* c = players::get_player(player, false).game_controller.load()) {
            f(c);
        }
    }
}

bool controller_button_state(int player, int button) {
    if (button < 0 || button > max_button) {
        return false;
    }
    std::lock_guard lock(state.controllers_mutex);
    bool pressed = false;
    for_each_counted_controller(player, [&](SDL_GameController* c) {
        pressed = pressed || SDL_GameControllerGetButton(c, static_cast<SDL_GameControllerButton>(button)) != 0;
    });
    return pressed;
}

float controller_axis_state(int player, int id, bool honour_suppression) {
    // Widened to 64 bits first, because the absolute value of the smallest int does not fit in an
    // int.
    int64_t magnitude = std::llabs(static_cast<int64_t>(id));
    if (magnitude < 1 || magnitude > max_axis_magnitude) {
        return 0.0f;
    }
    auto axis = static_cast<SDL_GameControllerAxis>(magnitude - 1);
    // Suppression covers codes 3 and 4 in both directions. get_right_analog passes false for
    // honour_suppression, so it still sees the stick while bound inputs read zero.
    bool suppressed = honour_suppression && right_analog_suppressed.load() &&
                      (axis == SDL_CONTROLLER_AXIS_RIGHTX || axis == SDL_CONTROLLER_AXIS_RIGHTY);
    std::lock_guard lock(state.controllers_mutex);
    float kept = 0.0f;
    for_each_counted_controller(player, [&](SDL_GameController* c) {
        // Each code reads one half of an axis as 0 to 1. A raw -16384 becomes -0.5, so code -4
        // gives 0.5 and code +4 is clamped to 0. With several controllers the largest value wins.
        float v = SDL_GameControllerGetAxis(c, axis) / 32768.0f;
        if (id < 0) {
            v = -v;
        }
        if (suppressed) {
            v = 0.0f;
        }
        v = std::clamp(v, 0.0f, 1.0f);
        if (v > kept) {
            kept = v;
        }
    });
    return kept;
}

bool key_held(int scancode) {
    if (keyboard_suppressed.load()) {
        return false;
    }
    // The acquire pairs with the release in poll_inputs: whoever sees the new pointer also sees
    // the key count stored before it, so the bounds check below matches the array.
    const uint8_t* keys = state.key_states.load(std::memory_order_acquire);
    if (keys == nullptr || scancode < 0 || scancode >= state.num_keys.load()) {
        return false;
    }
    if (should_override_keystate(static_cast<SDL_Scancode>(scancode), state.key_mods.load())) {
        return false;
    }
    return keys[scancode] != 0;
}

// Rescales what lies outside the dead zone so output starts at zero instead of jumping. With dz
// 0.2, an input of 0.6 gives 0.4 / 0.8 = 0.5, and -0.6 gives -0.5.
float deadzone_axis(float v, float dz) {
    if (std::fabs(v) < dz) {
        return 0.0f;
    }
    return v > 0.0f ? (v - dz) / (1.0f - dz) : (v + dz) / (1.0f - dz);
}

} // namespace

void poll_inputs() {
    int num_keys = 0;
    const uint8_t* keys = input_host().keyboard_state(&num_keys);
    state.num_keys.store(num_keys);
    state.key_mods.store(input_host().keyboard_mods());
    // Stored last so that the count and modifiers are visible before the pointer is.
    state.key_states.store(keys, std::memory_order_release);

    std::lock_guard controllers_lock(state.controllers_mutex);
    state.cur_controllers.clear();
    for (auto& [id, record] : state.controller_states) {
        if (record.game_controller != nullptr) {
            state.cur_controllers.push_back(record.game_controller);
        }
    }
    std::lock_guard deltas_lock(state.deltas_mutex);
    for (auto& [id, record] : state.controller_states) {
        // Latch then clear, so each bit of motion belongs to exactly one poll.
        record.latched_rotation_delta = record.pending_rotation_delta;
        record.pending_rotation_delta = {};
    }
    state.latched_mouse_delta = state.pending_mouse_delta;
    state.pending_mouse_delta = {};
}

void set_rumble(int player, bool on) {
    if (player_in_range(player)) {
        state.rumble_on[static_cast<size_t>(player)].store(on);
    }
}

// Advances each active player's rumble by one step per call, so the speed of the fade follows the
// call rate. set_rumble only records the request; the motors change here.
void update_rumble() {
    InputHost& host = input_host();
    if (!host.has_rumble_strength_option()) {
        return;
    }
    // In single-player mode slot 0 alone sets the level, and for_each_counted_controller sends it
    // to all listed controllers.
    uint64_t n = players::is_single_player_mode()
                     ? 1
                     : std::min<uint64_t>(players::get_number_of_assigned_players(), player_slot_count);
    if (n == 0) {
        return;
    }
    const double strength = host.get_rumble_strength() * 65535.0 / 100.0;
    for (uint64_t p = 0; p < n; ++p) {
        float& level = state.rumble_levels[p];
        if (state.rumble_on[p].load()) {
            // From rest the level climbs 0.17, 0.34 and so on, reaching the cap of 1 on the sixth
            // step.
            level = std::min(level + 0.17f, 1.0f);
        } else {
            // The subtraction brings the level to exactly zero, which multiplying alone would only
            // approach. From 1 it falls to 0.91, then about 0.827.
            level = std::max(level * 0.92f - 0.01f, 0.0f);
        }
        // Smoothstep curve: gentle near both ends and unchanged in the middle, so 0.5 stays 0.5
        // while 0.17 drops to about 0.08.
        const float shaped = level * level * (3.0f - 2.0f * level);
        const double scaled = strength * shaped;
        // Out-of-range strengths from the settings must not overflow the motor value.
        const auto value = static_cast<uint16_t>(std::clamp(scaled, 0.0, 65535.0));

        std::lock_guard lock(state.controllers_mutex);
        auto send = [&](SDL_GameController* controller) {
            SDL_Joystick* joystick = SDL_GameControllerGetJoystick(controller);
            ControllerState& record = state.controller_states[SDL_JoystickInstanceID(joystick)];
            // Each call replaces the previous effect, so a value of 0 stops the motor despite the
            // long duration. After one failure the record is marked and later calls skip that
            // controller.
            if (!record.rumble_unsupported && SDL_JoystickRumble(joystick, 0, value, 1000000) != 0) {
                record.rumble_unsupported = true;
            }
        };
        for_each_counted_controller(static_cast<int>(p), send);
    }
}

bool get_input_digital(int player, const InputField& field) {
    switch (static_cast<InputType>(field.input_type)) {
    case InputType::ControllerAnalog:
        return controller_axis_state(player, field.input_id, true) >= 0.5f;
    case InputType::ControllerDigital:
        return controller_button_state(player, field.input_id);
    case InputType::Keyboard:
        return key_held(field.input_id);
    default:
        return false;
    }
}

bool get_input_digital(int player, std::span<const InputField> fields) {
    bool any = false;
    for (const InputField& field : fields) {
        // The call stands left of the || so that each field is read even after one is found
        // pressed.
        any = get_input_digital(player, field) || any;
    }
    return any;
}

float get_input_analog(int player, const InputField& field) {
    switch (static_cast<InputType>(field.input_type)) {
    case InputType::ControllerAnalog:
        return controller_axis_state(player, field.input_id, true);
    case InputType::ControllerDigital:
        return controller_button_state(player, field.input_id) ? 1.0f : 0.0f;
    case InputType::Keyboard:
        return key_held(field.input_id) ? 1.0f : 0.0f;
    default:
        return 0.0f;
    }
}

float get_input_analog(int player, std::span<const InputField> fields) {
    float sum = 0.0f;
    for (const InputField& field : fields) {
        sum += get_input_analog(player, field);
    }
    // Alternatives add up but cannot exceed full deflection: a held key (1.0) plus a stick at 0.4
    // gives 1.0.
    return std::clamp(sum, 0.0f, 1.0f);
}

void apply_joystick_deadzone(float x, float y, float* out_x, float* out_y) {
    // The host gives the dead zone as a percentage, so 20 becomes 0.2. It is applied to each axis
    // on its own, not to the stick's distance from centre.
    const auto dz = static_cast<float>(input_host().get_joystick_deadzone() / 100.0);
    *out_x = deadzone_axis(x, dz);
    *out_y = deadzone_axis(y, dz);
}

void get_right_analog(int player, float* x, float* y) {
    // Each code yields only its own half, so the difference restores a signed value from -1 to 1.
    // If one counted controller pushes right 0.8 and another left 0.5, the result is 0.3.
    float rx = controller_axis_state(player, +3, false) - controller_axis_state(player, -3, false);
    float ry = controller_axis_state(player, +4, false) - controller_axis_state(player, -4, false);
    apply_joystick_deadzone(rx, ry, x, y);
}

// Reading does not consume the latched rotation, so repeated calls between polls agree.
// Single-player mode sums all controllers; otherwise only the player's own counts, and a player
// without one gets zero.
void get_gyro_deltas(int player, float* x, float* y) {
    const auto s = static_cast<float>(input_host().get_gyro_sensitivity() / 100.0);
    std::array<float, 2> sum{};
    {
        std::lock_guard controllers_lock(state.controllers_mutex);
        std::lock_guard deltas_lock(state.deltas_mutex);
        if (players::is_single_player_mode()) {
            for (const auto& [id, record] : state.controller_states) {
                sum[0] += record.latched_rotation_delta[0];
                sum[1] += record.latched_rotation_delta[1];
            }
        } else if (player_in_range(player)) {
            if (SDL_GameController* c = players::get_player(player, false).game_controller.load()) {
                const ControllerState& record =
                    state.controller_states[SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(c))];
                sum = record.latched_rotation_delta;
            }
        }
    }
    *x = sum[0] * s;
    *y = sum[1] * s;
}

void get_mouse_deltas(float* x, float* y) {
    const auto s = static_cast<float>(input_host().get_mouse_sensitivity() / 100.0);
    std::lock_guard lock(state.deltas_mutex);
    *x = state.latched_mouse_delta[0] * s;
    *y = state.latched_mouse_delta[1] * s;
}

// Hands over the totals since the previous call and zeroes them under the same lock, so no motion
// is lost or counted twice. A second reader would get only what the first left behind.
void take_raw_mouse_motion(float* dx, float* dy, int* wheel) {
    std::lock_guard lock(state.deltas_mutex);
    *dx = state.raw_mouse_delta[0];
    *dy = state.raw_mouse_delta[1];
    *wheel = state.raw_mouse_wheel;
    state.raw_mouse_delta = {};
    state.raw_mouse_wheel = 0;
}

void set_keyboard_suppressed(bool suppressed) { keyboard_suppressed.store(suppressed); }

void set_right_analog_suppressed(bool suppressed) { right_analog_suppressed.store(suppressed); }

void set_mouse_capture_requested(bool requested) { mouse_capture.store(requested); }

bool mouse_capture_requested() { return mouse_capture.load(); }

bool game_input_disabled() { return input_host().is_context_capturing_input(); }

// Only reports the condition; the get_input functions above do not consult it, so callers have to.
bool all_input_disabled() { return playerassignment::is_blocking_input() || binding::is_binding(); }

// Return held with either Alt key counts as not pressed in key_held, so the combination does not
// also trigger inputs bound to Return.
bool should_override_keystate(SDL_Scancode scancode, uint16_t mods) {
    return scancode == SDL_SCANCODE_RETURN && (mods & alt_mods) != 0;
}

SDL_GameController* get_controller_from_joystick_id(int id) {
    std::lock_guard lock(state.controllers_mutex);
    auto it = state.controller_states.find(id);
    return it == state.controller_states.end() ? nullptr : it->second.game_controller;
}

// Creates an empty record when the id is unknown. The reference survives later insertions, but not
// removal of that record or a reset.
ControllerState& get_controller_state(int id) {
    std::lock_guard lock(state.controllers_mutex);
    return state.controller_states[id];
}

void add_controller_state(int id, SDL_GameController* controller) {
    SDL_JoystickID own_id = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(controller));
    std::lock_guard lock(state.controllers_mutex);
    // Keyed by the instance id read from the controller itself, the same key that rumble and gyro
    // look up. An existing record keeps its other fields.
    state.controller_states[own_id].game_controller = controller;
}

// Drops the record without closing the SDL controller; an unknown id is ignored.
void remove_controller_state(int id) {
    std::lock_guard lock(state.controllers_mutex);
    state.controller_states.erase(id);
}

void add_rotation_deltas(int id, float x, float y) {
    std::lock_guard controllers_lock(state.controllers_mutex);
    std::lock_guard deltas_lock(state.deltas_mutex);
    ControllerState& record = state.controller_states[id];
    record.pending_rotation_delta[0] += x;
    record.pending_rotation_delta[1] += y;
}

void add_mouse_deltas(float dx, float dy) {
    std::lock_guard lock(state.deltas_mutex);
    // Feeds both consumers: the pending pair is latched by the next poll, while the raw pair waits
    // for take_raw_mouse_motion.
    state.pending_mouse_delta[0] += dx;
    state.pending_mouse_delta[1] += dy;
    state.raw_mouse_delta[0] += dx;
    state.raw_mouse_delta[1] += dy;
}

void add_mouse_wheel_delta(int steps) {
    // Wheel steps are dropped, not deferred, while a UI context captures input, so they do not
    // reach the game when it closes.
    if (game_input_disabled()) {
        return;
    }
    std::lock_guard lock(state.deltas_mutex);
    state.raw_mouse_wheel += steps;
}

// Returns everything here to its starting values, with both mutexes held so no reader of the
// guarded data sees it half cleared. Controllers are forgotten, not closed, and must be added
// again.
void reset_input_state() {
    std::lock_guard controllers_lock(state.controllers_mutex);
    std::lock_guard deltas_lock(state.deltas_mutex);
    state.key_states.store(nullptr);
    state.num_keys.store(0);
    state.key_mods.store(0);
    state.cur_controllers.clear();
    state.controller_states.clear();
    state.latched_mouse_delta = {};
    state.pending_mouse_delta = {};
    state.raw_mouse_delta = {};
    state.raw_mouse_wheel = 0;
    state.rumble_levels = {};
    for (auto& on : state.rumble_on) {
        on.store(false);
    }
    keyboard_suppressed.store(false);
    mouse_capture.store(false);
    right_analog_suppressed.store(false);
}

} // namespace zarnetinput
