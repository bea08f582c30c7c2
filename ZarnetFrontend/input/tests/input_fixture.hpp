// A fresh input subsystem per test, with a recording host in place of the
// runtime, the settings and the UI, and SDL on its dummy video driver.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "sdl_support.hpp"
#include "zarnetinput/host.hpp"
#include "zarnetinput/input_events.hpp"
#include "zarnetinput/input_state.hpp"
#include "zarnetinput/players.hpp"
#include "zarnetinput/profiles.hpp"

namespace zarnetinput_test {

class FakeHost : public zarnetinput::InputHost {
public:
    int64_t time_since_start() override { return now; }
    bool is_game_started() override { return game_started; }
    void quit() override { ++quit_calls; }
    const uint8_t* keyboard_state(int* num_keys) override {
        *num_keys = static_cast<int>(keys.size());
        return keys.data();
    }
    uint16_t keyboard_mods() override { return mods; }
    double get_joystick_deadzone() override { return deadzone; }
    bool has_rumble_strength_option() override { return rumble_option; }
    double get_rumble_strength() override { return rumble_strength; }
    double get_gyro_sensitivity() override { return gyro_sensitivity; }
    bool has_mouse_sensitivity_option() override { return mouse_option; }
    double get_mouse_sensitivity() override { return mouse_sensitivity; }
    void toggle_fullscreen() override { ++fullscreen_toggles; }
    bool is_context_capturing_input() override { return capturing; }
    void queue_event(const SDL_Event& event) override {
        queued.push_back(event);
        reached.push_back(event);
    }
    // Recorded; answered as a host without a UI answers.
    bool withhold_event(const SDL_Event& event) override {
        withheld.push_back(event);
        reached.push_back(event);
        return InputHost::withhold_event(event);
    }
    bool is_fresh_press(const SDL_Event& event) override {
        return !held_down_since_before && InputHost::is_fresh_press(event);
    }
    void window_system_event(const SDL_Event& event) override { window_system.push_back(event); }
    bool is_window_covered() override { return covered; }
    void open_quit_game_prompt() override { ++quit_prompts; }
    void activate_mouse() override { ++mouse_activations; }
    bool get_cursor_visible() override { return cursor_visible; }
    void process_game_started() override { ++game_started_hooks; }
    void drop_files(const std::vector<std::filesystem::path>& paths) override { drops.push_back(paths); }
    void close_assign_players_modal() override { ++modal_closes; }
    void refresh_controls_page() override { ++page_refreshes; }

    size_t queued_of_type(uint32_t type) const { return of_type(queued, type); }
    // The events of a pad's button of this type the host has had, queued or withheld.
    size_t reached_of_button(uint32_t type, SDL_JoystickID pad, uint8_t button) const {
        size_t n = 0;
        for (const auto& e : reached) {
            n += e.type == type && e.cbutton.which == pad && e.cbutton.button == button;
        }
        return n;
    }
    size_t withheld_of_type(uint32_t type) const { return of_type(withheld, type); }
    static size_t of_type(const std::vector<SDL_Event>& events, uint32_t type) {
        size_t n = 0;
        for (const auto& e : events) {
            n += e.type == type;
        }
        return n;
    }

    int64_t now = 1'000'000;
    bool game_started = false;
    int quit_calls = 0;
    std::array<uint8_t, SDL_NUM_SCANCODES> keys{};
    uint16_t mods = 0;
    double deadzone = 0.0;
    bool rumble_option = true;
    double rumble_strength = 100.0;
    double gyro_sensitivity = 100.0;
    bool mouse_option = false;
    double mouse_sensitivity = 100.0;
    int fullscreen_toggles = 0;
    bool capturing = false;
    bool covered = false;
    bool held_down_since_before = false;  // what the UI's record says of every key
    std::vector<SDL_Event> queued, withheld, window_system;
    std::vector<SDL_Event> reached;  // queued and withheld, in the filter's order, never cleared by a test
    int quit_prompts = 0;
    int mouse_activations = 0;
    bool cursor_visible = true;
    int game_started_hooks = 0;
    std::vector<std::vector<std::filesystem::path>> drops;
    int modal_closes = 0;
    int page_refreshes = 0;
};

class InputTest : public ::testing::Test {
protected:
    void SetUp() override {
        ensure_sdl();
        reset_all();
        zarnetinput::set_input_host(&host);
        zarnetinput::profiles::initialize_input_bindings();
        zarnetinput::profiles::reset_profile_bindings(zarnetinput::profiles::get_sp_keyboard_profile_index(),
                                                      zarnetinput::InputDevice::Keyboard);
        zarnetinput::profiles::reset_profile_bindings(zarnetinput::profiles::get_sp_controller_profile_index(),
                                                      zarnetinput::InputDevice::Controller);
    }
    void TearDown() override {
        pads.clear();
        SDL_PumpEvents();
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
        reset_all();
        zarnetinput::set_input_host(nullptr);
    }

    static void reset_all() {
        SDL_PumpEvents();
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
        zarnetinput::reset_event_state();
        zarnetinput::reset_input_state();
        zarnetinput::players::reset_player_state();
        zarnetinput::profiles::reset_profile_state();
    }

    // Runs the pump and returns what it printed.
    std::string pump() {
        ::testing::internal::CaptureStdout();
        zarnetinput::handle_events();
        return ::testing::internal::GetCapturedStdout();
    }

    // Attaches a virtual pad and pumps its arrival through the filter.
    VirtualPad& plug(uint16_t vendor = 45, uint16_t product = 7, const char* name = "Test Pad") {
        pads.push_back(std::make_unique<VirtualPad>(vendor, product, name));
        last_output = pump();
        return *pads.back();
    }
    void unplug(VirtualPad& pad) {
        for (auto it = pads.begin(); it != pads.end(); ++it) {
            if (it->get() == &pad) {
                pads.erase(it);
                break;
            }
        }
        last_output = pump();
    }

    // Presses (or lets go of) a pad's button and pumps until the filter has
    // handed SDL's event of it to the host: what follows in the test then
    // acts on a pad state the filter has taken, however many pumps SDL needs
    // to read the pad. The bound only ends a wait for an event that never
    // comes, and says which.
    void set_and_pump(VirtualPad& pad, SDL_GameControllerButton button, bool down) {
        const uint32_t type = down ? SDL_CONTROLLERBUTTONDOWN : SDL_CONTROLLERBUTTONUP;
        const uint8_t id = static_cast<uint8_t>(button);
        const size_t before = host.reached_of_button(type, pad.instance_id, id);
        pad.set_button(button, down);
        for (int pumps = 0; pumps < 100 && host.reached_of_button(type, pad.instance_id, id) == before; ++pumps) {
            pump();
        }
        ASSERT_GT(host.reached_of_button(type, pad.instance_id, id), before)
            << "the " << (down ? "press" : "release") << " of button " << int(id) << " of pad " << pad.instance_id
            << " never reached the host in 100 pumps";
    }

    static void push_key(SDL_Scancode scancode, uint16_t mods = 0, bool repeat = false) {
        SDL_Event e{};
        e.type = SDL_KEYDOWN;
        e.key.keysym.scancode = scancode;
        e.key.keysym.mod = mods;
        e.key.repeat = repeat ? 1 : 0;
        SDL_PushEvent(&e);
    }
    static void push_key_up(SDL_Scancode scancode) {
        SDL_Event e{};
        e.type = SDL_KEYUP;
        e.key.keysym.scancode = scancode;
        SDL_PushEvent(&e);
    }

    FakeHost host;
    std::vector<std::unique_ptr<VirtualPad>> pads;
    std::string last_output;
};

} // namespace zarnetinput_test
