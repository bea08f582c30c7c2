// Scripted virtual pads: "GORM_INPUT_SCRIPT" and "GORM_INPUT_SCRIPT2".
//
// Each switch names a script file (format in docs/debugging.md) that holds
// the pad state from given VI ticks on. The script drives an SDL virtual game
// controller, so its input takes the same road as a real pad: the event pump,
// the player's controller profile and the console pad state. The SDL inputs
// chosen for each console button are those of the default controller
// bindings, so a script works with a fresh controls file.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qrv::input_script {

// Console pad buttons (the button word's bits).
enum PadButton : uint16_t {
    BUTTON_A = 0x8000,
    BUTTON_B = 0x4000,
    BUTTON_Z = 0x2000,
    BUTTON_START = 0x1000,
    BUTTON_DPAD_UP = 0x0800,
    BUTTON_DPAD_DOWN = 0x0400,
    BUTTON_DPAD_LEFT = 0x0200,
    BUTTON_DPAD_RIGHT = 0x0100,
    BUTTON_L = 0x0020,
    BUTTON_R = 0x0010,
    BUTTON_C_UP = 0x0008,
    BUTTON_C_DOWN = 0x0004,
    BUTTON_C_LEFT = 0x0002,
    BUTTON_C_RIGHT = 0x0001,
};

// One pad state: held buttons and the stick, each axis -1..1 (y up positive).
struct PadState {
    uint16_t buttons = 0;
    float x = 0.0f;
    float y = 0.0f;
    bool operator==(const PadState&) const = default;
};

// From `tick` on (VI ticks from the game start, 1 = the first) the pad holds `state`.
struct ScriptStep {
    uint64_t tick = 0;
    PadState state;
};

struct Script {
    std::vector<ScriptStep> steps; // ticks strictly increasing
};

// Parses a script; on failure sets `error` to "line N: ..." and returns nothing.
std::optional<Script> parse_script(std::string_view text, std::string& error);

// The state the script holds at `tick`: that of the last step at or before
// it, a neutral pad before the first.
PadState state_at(const Script& script, uint64_t tick);

// The SDL game-controller form of a pad state: buttons, and axes as the game
// controller reports them (sticks -32768..32767, triggers 0..32767).
struct SdlPadState {
    bool buttons[SDL_CONTROLLER_BUTTON_MAX] = {};
    int16_t axes[SDL_CONTROLLER_AXIS_MAX] = {};
    bool operator==(const SdlPadState&) const = default;
};
SdlPadState to_sdl(const PadState& state);

// One SDL virtual game controller; detached when destroyed. Needs SDL's
// game-controller subsystem (attach initialises it, reference counted).
class VirtualPad {
public:
    // Null with `error` set when SDL refuses.
    static std::unique_ptr<VirtualPad> attach(const char* name, std::string& error);
    ~VirtualPad();
    VirtualPad(const VirtualPad&) = delete;
    VirtualPad& operator=(const VirtualPad&) = delete;

    // Sets the controller's buttons and axes; SDL reports them at its next
    // joystick update (the event pump). Any thread.
    void set_state(const SdlPadState& state);
    SDL_JoystickID instance_id() const;

private:
    VirtualPad(int device_index, SDL_Joystick* joystick);
    int device_index_;
    SDL_Joystick* joystick_;
};

// A script bound to its pad.
class ScriptPlayer {
public:
    ScriptPlayer(Script script, std::unique_ptr<VirtualPad> pad);
    // Once per VI tick (1, 2, ...); sets the pad when the script's state
    // changes. VI thread.
    void on_vi(uint64_t tick);
    const VirtualPad& pad() const { return *pad_; }

private:
    Script script_;
    std::unique_ptr<VirtualPad> pad_;
    std::optional<PadState> applied_;
};

// Reads GORM_INPUT_SCRIPT and GORM_INPUT_SCRIPT2 (in this order, so the
// first script's pad is attached first) and attaches a pad per valid script.
// A missing file or a malformed script prints a "[gorm64vx]" line and that
// switch stays off. Main thread, at start-up.
std::vector<std::unique_ptr<ScriptPlayer>> start_input_scripts();

} // namespace qrv::input_script
