/*
 * Gives the input subsystem its host: default answers taken from SDL and the steady clock, and an
 * atomic pointer to the InputHost in use, which falls back to a built-in instance when none is
 * set.
 */
#include "zarnetinput/host.hpp"

#include <SDL.h>

#include <atomic>
#include <chrono>

namespace zarnetinput {

namespace {

const auto process_start = std::chrono::steady_clock::now();

InputHost stand_in;
std::atomic<InputHost*> current_host{&stand_in};

} // namespace

int64_t InputHost::time_since_start() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - process_start)
        .count();
}

const uint8_t* InputHost::keyboard_state(int* num_keys) { return SDL_GetKeyboardState(num_keys); }

bool InputHost::withhold_event(const SDL_Event& event) { return is_fresh_press(event); }

bool InputHost::is_fresh_press(const SDL_Event& event) {
    switch (event.type) {
    case SDL_KEYDOWN: return event.key.repeat == 0;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_JOYBUTTONDOWN:
    case SDL_FINGERDOWN:
    case SDL_CONTROLLERTOUCHPADDOWN: return true;
    default: return false;
    }
}

uint16_t InputHost::keyboard_mods() { return static_cast<uint16_t>(SDL_GetModState()); }

// The caller keeps ownership, so a host must outlive its use. Release here pairs with acquire in
// input_host().
void set_input_host(InputHost* host) { current_host.store(host ? host : &stand_in, std::memory_order_release); }

InputHost& input_host() { return *current_host.load(std::memory_order_acquire); }

} // namespace zarnetinput
