// SDL with the dummy video driver and virtual game controllers, so tests need
// no display and no real pad.
#pragma once

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdint>

namespace zarnetinput_test {

// Initialises SDL once for the test process.
inline void ensure_sdl() {
    static bool ready = [] {
        SDL_SetHint(SDL_HINT_VIDEODRIVER, "dummy");
        SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
        return SDL_Init(SDL_INIT_VIDEO | SDL_INIT_GAMECONTROLLER | SDL_INIT_EVENTS | SDL_INIT_SENSOR) == 0;
    }();
    ASSERT_TRUE(ready) << SDL_GetError();
}

// Device index of a joystick instance (indices shift as pads come and go).
inline int device_index_of(SDL_JoystickID instance_id) {
    for (int i = 0; i < SDL_NumJoysticks(); ++i) {
        if (SDL_JoystickGetDeviceInstanceID(i) == instance_id) {
            return i;
        }
    }
    return -1;
}

// Rumble calls seen by a virtual pad.
struct RumbleLog {
    int calls = 0;
    uint16_t last_low = 0;
    uint16_t last_high = 0;
    int result = 0;  // what the pad answers
};

// One attached virtual controller, detached on destruction. `device_index`
// is what SDL reports in SDL_CONTROLLERDEVICEADDED.
class VirtualPad {
public:
    explicit VirtualPad(uint16_t vendor = 45, uint16_t product = 7, const char* name = "Test Pad") {
        SDL_VirtualJoystickDesc desc{};
        desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
        desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
        desc.naxes = SDL_CONTROLLER_AXIS_MAX;
        desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
        desc.vendor_id = vendor;
        desc.product_id = product;
        desc.name = name;
        desc.userdata = &rumble;
        desc.Rumble = [](void* userdata, Uint16 low, Uint16 high) -> int {
            auto* log = static_cast<RumbleLog*>(userdata);
            ++log->calls;
            log->last_low = low;
            log->last_high = high;
            return log->result;
        };
        device_index = SDL_JoystickAttachVirtualEx(&desc);
        instance_id = SDL_JoystickGetDeviceInstanceID(device_index);
    }
    ~VirtualPad() {
        if (controller_) {
            SDL_GameControllerClose(controller_);
        }
        SDL_JoystickDetachVirtual(device_index_of(instance_id));
    }
    VirtualPad(const VirtualPad&) = delete;
    VirtualPad& operator=(const VirtualPad&) = delete;

    // A handle of the test's own (SDL counts opens).
    SDL_GameController* open() {
        if (!controller_) {
            controller_ = SDL_GameControllerOpen(device_index_of(instance_id));
        }
        return controller_;
    }
    SDL_Joystick* joystick() { return SDL_GameControllerGetJoystick(open()); }

    void set_button(SDL_GameControllerButton button, bool down) {
        SDL_JoystickSetVirtualButton(joystick(), button, down ? 1 : 0);
        SDL_GameControllerUpdate();
    }
    void set_axis(SDL_GameControllerAxis axis, int16_t value) {
        SDL_JoystickSetVirtualAxis(joystick(), axis, value);
        SDL_GameControllerUpdate();
    }

    RumbleLog rumble;
    int device_index = -1;
    SDL_JoystickID instance_id = -1;

private:
    SDL_GameController* controller_ = nullptr;
};

} // namespace zarnetinput_test
