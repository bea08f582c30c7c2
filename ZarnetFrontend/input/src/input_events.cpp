/*
 * Drains SDL's event queue and routes each event to the binding scan, the UI's queue, the
 * controller records, the player assignment or the host. handle_events polls and hands each event
 * to sdl_event_filter, which returns nonzero to end the pump. Key, axis and button presses are
 * offered to a running scan before the UI. A scan runs from start_scanning to stop_scanning, which
 * also keeps events queued through queue_if_enabled from the UI until the current pump ends.
 * Unknown controllers that arrive in single-player mode wait in a map until
 * purge_deferred_controller_profiles gives them profiles.
 */
#include "zarnetinput/input_events.hpp"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "zarnetinput/host.hpp"
#include "zarnetinput/input_state.hpp"
#include "zarnetinput/players.hpp"

namespace zarnetinput {

namespace {

constexpr float radians_to_degrees = 57.29578f;
constexpr float standard_gravity = 9.80665f;  // m/s² per g
constexpr uint16_t alt_mods = KMOD_LALT | KMOD_RALT;

// What is being rebound, as separate atomics without a lock. start_scanning raises is_scanning
// last and stop_scanning drops it first, so the flag is not up before the target is filled in. The
// idle target is -1 and COUNT.
struct BindingState {
    std::atomic<bool> is_scanning{false};
    std::atomic<bool> skip_events{false};
    std::atomic<int> scan_player{-1};
    std::atomic<GameInput> scan_game_input{GameInput::COUNT};
    std::atomic<int> scan_binding_index{-1};
    std::atomic<InputDevice> scan_device{InputDevice::COUNT};
};

BindingState binding_state;

// Main thread only.
std::vector<std::filesystem::path> drop_state;
// Stays true once a quit has ended the pump, so later handle_events calls poll nothing until
// reset_event_state.
bool pump_exited = false;
bool pump_started = false;

// Filled on the main thread, purged by whoever leaves single-player mode.
std::mutex deferred_mutex;
// Keyed by identity hash, so several pads of one model leave a single entry.
std::unordered_map<uint64_t, ControllerGUID> deferred_controller_profiles;

// Inputs that a scan binds to neither an axis nor a D-pad button.
bool is_menu_bind_restricted(GameInput input) {
    return input == GameInput::TOGGLE_MENU || input == GameInput::ACCEPT_MENU || input == GameInput::APPLY_MENU;
}

// The profile the pressed pad uses, for its Toggle Menu binding.
int profile_of_pressed_controller(SDL_JoystickID which) {
    if (players::is_single_player_mode()) {
        return profiles::get_sp_controller_profile_index();
    }
    return profiles::get_controller_profile_index_from_sdl_controller(get_controller_from_joystick_id(which));
}

bool is_toggle_menu_button(int profile, int button) {
    for (size_t slot = 0; slot < 2; ++slot) {
        InputField field = profiles::get_input_binding(profile, GameInput::TOGGLE_MENU, slot);
        // The empty field is ruled out first, so an unbound slot cannot match a button whose
        // number happens to equal the empty field's id.
        if (field != InputField{} && field.input_id == button) {
            return true;
        }
    }
    return false;
}

// Goes straight to the host's queue, past the flags queue_if_enabled tests, with the axis index as
// the event's code.
void queue_scan_axis_event(int axis) {
    SDL_Event held{};
    held.type = SDL_USEREVENT;
    held.user.code = axis;
    held.user.data1 = nullptr;
    held.user.data2 = nullptr;
    input_host().queue_event(held);
}

void handle_key_down(SDL_Event* event) {
    InputHost& host = input_host();
    // Repeats pass only while a UI context captures input; elsewhere a held key counts once.
    if (!host.is_context_capturing_input() && event->key.repeat != 0) {
        return;
    }
    // While the window is covered a key neither toggles fullscreen nor reaches a scan.
    if (host.is_window_covered()) {
        queue_if_enabled(event);
        return;
    }
    const SDL_Scancode scancode = event->key.keysym.scancode;
    const uint16_t mods = event->key.keysym.mod;
    // A fresh press toggles, by the UI queue's record of what is down: not
    // its repeats (a held key would flip the window and write the mode some
    // thirty times a second), nor a press SDL reports of a key held since the
    // window had no focus or a box covered it.
    const bool toggle_key = scancode == SDL_SCANCODE_F11 || (scancode == SDL_SCANCODE_RETURN && (mods & alt_mods) != 0);
    const bool pressed = toggle_key && host.is_fresh_press(*event);
    if (pressed) {
        host.toggle_fullscreen();
    }
    if (binding::is_binding()) {
        // The scan takes a fresh press only: not the repeats of the key that
        // started it, nor of one held since before. The UI's queue records
        // what it takes, so the key does nothing there until pressed again.
        if (!host.withhold_event(*event)) {
            return;
        }
        // Escape cancels the scan and so cannot be bound by one. During a controller scan other
        // keys are swallowed without effect.
        if (scancode == SDL_SCANCODE_ESCAPE) {
            binding::stop_scanning();
        } else if (binding::get_scanning_device() == InputDevice::Keyboard) {
            binding::set_scanned_input({static_cast<uint32_t>(InputType::Keyboard), static_cast<int32_t>(scancode)});
        }
        return;
    }
    if (should_override_keystate(scancode, mods)) {
        // Alt+Return is the window's: the Return so pressed is the UI's no more
        // than its repeats are, Alt let go first or not.
        host.withhold_event(*event);
    } else {
        queue_if_enabled(event);
    }
}

// Returns true when the event was consumed by a scan (not forwarded).
bool handle_axis_motion(SDL_Event* event) {
    // Needs no is_binding() test: the scan device is COUNT while idle, which makes this check
    // false.
    if (!binding::is_controller_being_bound(event->caxis.which)) {
        return false;
    }
    if (is_menu_bind_restricted(binding::get_scanning_game_input())) {
        return true;
    }
    const int axis = event->caxis.axis;
    // Maps the axis to -1 up to just under 1. A value of 16384 gives exactly 0.5 and is not taken;
    // 16385 is, so drift near the centre binds nothing.
    const float v = event->caxis.value / 32768.0f;
    if (v > 0.5f) {
        queue_scan_axis_event(axis);
        // The sign carries the direction, and one is added because axis 0 has no negative form:
        // axis 1 pushed up the scale is stored as 2, down as -2.
        binding::set_scanned_input({static_cast<uint32_t>(InputType::ControllerAnalog), axis + 1});
    } else if (v < -0.5f) {
        queue_scan_axis_event(axis);
        binding::set_scanned_input({static_cast<uint32_t>(InputType::ControllerAnalog), -(axis + 1)});
    }
    // Smaller movements of the scanned pad are consumed too, so the stick does not move through
    // the menu during a scan.
    return true;
}

bool handle_button_down(SDL_Event* event) {
    if (!binding::is_binding() || !binding::is_controller_being_bound(event->cbutton.which)) {
        return false;
    }
    // A press that is not fresh is still consumed, but binds nothing and leaves the scan running.
    if (!input_host().withhold_event(*event)) {
        return true;
    }
    const int button = event->cbutton.button;
    // The pad's own Toggle Menu button cancels the scan, so it cannot be bound to another input
    // this way.
    if (is_toggle_menu_button(profile_of_pressed_controller(event->cbutton.which), button)) {
        binding::stop_scanning();
    } else if (is_menu_bind_restricted(binding::get_scanning_game_input()) && button >= SDL_CONTROLLER_BUTTON_DPAD_UP &&
               button <= SDL_CONTROLLER_BUTTON_DPAD_RIGHT) {
        // D-pad buttons navigate menus; they cannot open, accept or apply.
    } else {
        binding::set_scanned_input({static_cast<uint32_t>(InputType::ControllerDigital), button});
    }
    return true;
}

void handle_device_added(SDL_Event* event) {
    // For an added device SDL puts a device index in `which`; for a removed one it is the instance
    // id. The controller records use the instance id, hence the lookup through the joystick.
    const int device_index = event->cdevice.which;
    SDL_GameController* controller = SDL_GameControllerOpen(device_index);
    std::printf("Controller added: %d\n", device_index);
    if (controller != nullptr) {
        SDL_Joystick* joystick = SDL_GameControllerGetJoystick(controller);
        std::printf("  Instance ID: %d\n", SDL_JoystickInstanceID(joystick));
        // SDL has no path for some devices (virtual ones among them).
        const char* path = SDL_JoystickPath(joystick);
        std::printf("  Path: %s\n", path != nullptr ? path : "(null)");
        add_controller_state(SDL_JoystickInstanceID(joystick), controller);
        // Both sensors are required because the motion fusion is fed gyro and accelerometer values
        // together.
        if (SDL_GameControllerHasSensor(controller, SDL_SENSOR_GYRO) &&
            SDL_GameControllerHasSensor(controller, SDL_SENSOR_ACCEL)) {
            SDL_GameControllerSetSensorEnabled(controller, SDL_SENSOR_GYRO, SDL_TRUE);
            SDL_GameControllerSetSensorEnabled(controller, SDL_SENSOR_ACCEL, SDL_TRUE);
        }
    }
    ControllerGUID guid = profiles::get_guid_from_sdl_controller(controller);
    if (profiles::get_controller_by_guid(guid) < 0) {
        // Single-player mode reads one shared controller profile, so making a profile for this
        // model can wait until the mode is left.
        if (players::is_single_player_mode()) {
            std::lock_guard lock(deferred_mutex);
            deferred_controller_profiles[guid.hash] = guid;
        } else {
            profiles::add_controller(guid, get_or_create_controller_profile_index(guid));
        }
    }
    players::auto_assign_controller(controller);
}

void handle_device_removed(SDL_Event* event) {
    const SDL_JoystickID id = event->cdevice.which;
    std::printf("Controller removed: %d\n", id);
    // The players are told first, while the instance id can still be turned into its controller;
    // removing the record earlier would lose that link.
    players::handle_controller_removed(get_controller_from_joystick_id(id));
    remove_controller_state(id);
}

void handle_sensor(SDL_Event* event) {
    const auto& sensor = event->csensor;
    if (sensor.sensor == SDL_SENSOR_GYRO) {
        ControllerState& record = get_controller_state(sensor.which);
        // Timestamps are in milliseconds, and the unsigned difference stays right when the counter
        // wraps: from 4294967290 to 5 gives 11 ms, or 0.011 s.
        const float dt = static_cast<float>(static_cast<uint32_t>(sensor.timestamp - record.last_sensor_timestamp)) * 0.001f;
        const auto& a = record.latest_accelerometer;
        // SDL reports the gyro in radians per second, passed on here in degrees. The accelerometer
        // value is the latest one stored by the other branch, already in g.
        record.motion_fusion.process_motion(sensor.data[0] * radians_to_degrees, sensor.data[1] * radians_to_degrees,
                                            sensor.data[2] * radians_to_degrees, a[0], a[1], a[2], dt);
        record.last_sensor_timestamp = sensor.timestamp;

        // Yaw-relaxed projection onto the player's view.
        const GamepadMotion::Vec3 g = record.motion_fusion.calibrated_gyro();
        const GamepadMotion::Vec3 gravity = record.motion_fusion.gravity();
        const float x = g[0];
        // w is the turn rate about gravity, left and right tilt aside. The result is at most 1.41
        // times its size and never more than the gyro's own y-z length, with the sign opposite to
        // w. With gravity (0, -1, 0) and gyro (0, 10, 0), w is -10, m is min(10, 14.1) = 10 and y
        // is 10; with gravity y at -0.5, m drops to 7.05.
        const float w = gravity[1] * g[1] + gravity[2] * g[2];
        const float m = std::min(std::sqrt(g[1] * g[1] + g[2] * g[2]), std::fabs(w) * 1.41f);
        const float y = w > 0.0f ? -m : m;
        add_rotation_deltas(sensor.which, x, y);
    } else if (sensor.sensor == SDL_SENSOR_ACCEL) {
        // Only stored: the next gyro event uses it, so accelerometer events add no rotation
        // themselves.
        ControllerState& record = get_controller_state(sensor.which);
        record.latest_accelerometer = {sensor.data[0] / standard_gravity, sensor.data[1] / standard_gravity,
                                       sensor.data[2] / standard_gravity};
    }
}

// The mouse is captured once the game has started and its input is enabled, provided that mouse
// sensitivity is nonzero or capture was requested. Otherwise the host decides whether the cursor
// shows.
void relative_mouse_mode() {
    InputHost& host = input_host();
    const bool mode = host.is_game_started() && !game_input_disabled() &&
                      ((host.has_mouse_sensitivity_option() && host.get_mouse_sensitivity() != 0.0) ||
                       mouse_capture_requested());
    SDL_ShowCursor(!mode && host.get_cursor_visible() ? 1 : 0);
    SDL_SetRelativeMouseMode(mode ? SDL_TRUE : SDL_FALSE);
}

} // namespace

void handle_events() {
    SDL_Event event;
    // What follows a quit stays in SDL's queue (handle_events_at_quit).
    while (!pump_exited && SDL_PollEvent(&event)) {
        pump_exited = sdl_event_filter(nullptr, &event) != 0;
        // Run after each event, because handling one can change what the mode depends on.
        relative_mouse_mode();
    }
    // Ends the skipping that stop_scanning began, so events polled after the scan ended in this
    // same pump stay away from the UI and the next pump is normal.
    binding::stop_skipping_events();
    if (!pump_started && input_host().is_game_started()) {
        // Set before the call, so the host hears of the game's start once until reset_event_state.
        pump_started = true;
        input_host().process_game_started();
    }
}

size_t handle_events_at_quit() {
    size_t handled = 0;
    SDL_Event event;
    // SDL_PeepEvents takes what is already queued without gathering new events, so the loop ends.
    // A further quit is counted but not handled, which avoids asking the host to quit again.
    while (SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) == 1) {
        if (event.type != SDL_QUIT) sdl_event_filter(nullptr, &event);
        ++handled;
    }
    return handled;
}

int sdl_event_filter(void* userdata, SDL_Event* event) {
    InputHost& host = input_host();
    switch (event->type) {
    case SDL_QUIT:
        // Before the game starts a quit takes effect at once and the 1 ends the pump. Later it
        // opens a prompt and the pump goes on.
        if (!host.is_game_started()) {
            host.quit();
            return 1;
        }
        host.open_quit_game_prompt();
        host.activate_mouse();
        break;
    case SDL_KEYDOWN:
        handle_key_down(event);
        break;
    case SDL_MOUSEMOTION:
        if (!game_input_disabled()) {
            add_mouse_deltas(static_cast<float>(event->motion.xrel), static_cast<float>(event->motion.yrel));
        }
        queue_if_enabled(event);
        break;
    case SDL_MOUSEWHEEL:
        // With a flipped wheel direction SDL reports the opposite sign; negating it keeps the
        // deltas in one sense.
        add_mouse_wheel_delta(event->wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -event->wheel.y : event->wheel.y);
        queue_if_enabled(event);
        break;
    case SDL_CONTROLLERAXISMOTION:
        if (!handle_axis_motion(event)) {
            queue_if_enabled(event);
        }
        break;
    case SDL_CONTROLLERBUTTONDOWN:
        if (!handle_button_down(event)) {
            queue_if_enabled(event);
        }
        break;
    case SDL_CONTROLLERBUTTONUP:
        // Releases skip the disabled and skipping flags, so a button the UI saw go down does not
        // stay held there.
        host.queue_event(*event);
        break;
    case SDL_CONTROLLERDEVICEADDED:
        handle_device_added(event);
        break;
    case SDL_CONTROLLERDEVICEREMOVED:
        handle_device_removed(event);
        // Whatever the pad held in the menus no longer gets its release.
        host.queue_event(*event);
        break;
    case SDL_CONTROLLERSENSORUPDATE:
        handle_sensor(event);
        break;
    case SDL_WINDOWEVENT:
        // The UI follows the window's state through these (holds end when it
        // goes, presses made while it is minimised are dropped), whatever the
        // disabled flags say.
        host.queue_event(*event);
        break;
    case SDL_SYSWMEVENT:
        // The window system's own events are the port's: nothing the UI acts
        // on, and what they point at lasts only until the next poll.
        host.window_system_event(*event);
        break;
    case SDL_DROPFILE:
        if (event->drop.file != nullptr) {
            drop_state.emplace_back(event->drop.file);
            // SDL allocated the text, so it is freed here once copied. Clearing the pointer
            // matters because the event still goes to the player assignment below.
            SDL_free(event->drop.file);
            event->drop.file = nullptr;
        }
        break;
    case SDL_DROPBEGIN:
        drop_state.clear();
        break;
    case SDL_DROPCOMPLETE:
        host.drop_files(drop_state);
        break;
    default:
        queue_if_enabled(event);
        break;
    }
    // Sees events a scan consumed as well; just the quit that returned early above does not get
    // here.
    playerassignment::process_sdl_event(event);
    return 0;
}

void queue_if_enabled(SDL_Event* event) {
    if (!all_input_disabled() && !binding::should_skip_events()) {
        input_host().queue_event(*event);
    } else {
        // The host is still told of a press the UI does not receive, so that a later repeat of the
        // held key is not mistaken for a new press.
        input_host().withhold_event(*event);
    }
}

void purge_deferred_controller_profiles() {
    std::unordered_map<uint64_t, ControllerGUID> deferred;
    {
        std::lock_guard lock(deferred_mutex);
        // The map is emptied under the lock and worked through outside it, so the mutex is not
        // held during the profile calls and no entry is handled twice.
        deferred.swap(deferred_controller_profiles);
    }
    for (const auto& [hash, guid] : deferred) {
        profiles::add_controller(guid, get_or_create_controller_profile_index(guid));
    }
}

int get_or_create_controller_profile_index(const ControllerGUID& guid) {
    const std::string key = profiles::get_string_from_controller_guid(guid);
    int index = profiles::get_input_profile_by_key(key);
    // Defaults are given only to a profile made here; one that exists, loaded from the file for
    // example, keeps its bindings.
    if (index < 0) {
        index = profiles::add_input_profile(key, "Controller", InputDevice::Controller, false);
        profiles::reset_profile_bindings(index, InputDevice::Controller);
    }
    return index;
}

void reset_event_state() {
    binding::stop_scanning();
    // Has to follow stop_scanning, which turns skipping on.
    binding::stop_skipping_events();
    drop_state.clear();
    pump_exited = false;
    pump_started = false;
    std::lock_guard lock(deferred_mutex);
    deferred_controller_profiles.clear();
}

namespace binding {

void start_scanning(int player, GameInput input, int binding_index, InputDevice device) {
    binding_state.scan_player.store(player);
    binding_state.scan_game_input.store(input);
    binding_state.scan_binding_index.store(binding_index);
    binding_state.scan_device.store(device);
    binding_state.skip_events.store(false);
    binding_state.is_scanning.store(true);
}

void stop_scanning() {
    binding_state.is_scanning.store(false);
    binding_state.scan_player.store(-1);
    binding_state.scan_game_input.store(GameInput::COUNT);
    binding_state.scan_binding_index.store(-1);
    binding_state.scan_device.store(InputDevice::COUNT);
    // The rest of the current pump is kept from the UI, so input that arrives along with the press
    // that ended the scan does not act on the menu.
    binding_state.skip_events.store(true);
}

void set_scanned_input(InputField field) {
    // Player, device, input and slot must be read before stop_scanning resets them. A player
    // without a profile gives -1, which the store ignores.
    const int profile =
        profiles::get_input_profile_for_player(binding_state.scan_player.load(), binding_state.scan_device.load());
    const GameInput input = binding_state.scan_game_input.load();
    const int slot = binding_state.scan_binding_index.load();
    // An idle or malformed scan target stores nothing.
    if (input < GameInput::COUNT && slot >= 0) {
        profiles::set_input_binding(profile, input, static_cast<size_t>(slot), field);
    }
    stop_scanning();
}

bool is_binding() { return binding_state.is_scanning.load(); }

InputDevice get_scanning_device() { return binding_state.scan_device.load(); }

GameInput get_scanning_game_input() { return binding_state.scan_game_input.load(); }

bool is_controller_being_bound(int joystick_id) {
    if (binding_state.scan_device.load() != InputDevice::Controller) {
        return false;
    }
    // With one player any pad may answer the scan; otherwise it must be the pad held by the player
    // being bound, and a player without one matches nothing.
    if (players::is_single_player_mode()) {
        return true;
    }
    SDL_GameController* controller = players::get_player(binding_state.scan_player.load(), false).game_controller.load();
    return controller != nullptr && SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(controller)) == joystick_id;
}

bool should_skip_events() { return binding_state.skip_events.load(); }

void stop_skipping_events() { binding_state.skip_events.store(false); }

} // namespace binding
} // namespace zarnetinput
