/*
 * Turns text scripts of timed pad inputs into the state of virtual SDL game controllers.
 * start_input_scripts reads up to two files named by environment variables, parses each into steps
 * of rising tick and joins it with a virtual pad in a player. When on_vi is called, the player
 * looks up the step in force, translates it to SDL's buttons and axes, and writes it to the pad if
 * it has changed. A slot that fails is reported on stderr and skipped, and the other still runs.
 */
#include "qrv/input_script.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>

#include "qrv/debug_switches.hpp"
#include "text.hpp"

namespace qrv::input_script {

namespace {

struct ButtonName {
    const char* name;
    uint16_t bit;
};

// Names must be upper case, since parse_script upper-cases a word before comparing it with them.
constexpr ButtonName k_button_names[] = {
    {"A", BUTTON_A},       {"B", BUTTON_B},      {"Z", BUTTON_Z},        {"START", BUTTON_START},
    {"DU", BUTTON_DPAD_UP}, {"DD", BUTTON_DPAD_DOWN}, {"DL", BUTTON_DPAD_LEFT}, {"DR", BUTTON_DPAD_RIGHT},
    {"L", BUTTON_L},       {"R", BUTTON_R},      {"CU", BUTTON_C_UP},    {"CD", BUTTON_C_DOWN},
    {"CL", BUTTON_C_LEFT}, {"CR", BUTTON_C_RIGHT},
};

// strtof needs a terminated string, hence the copy. The end check refuses trailing characters such
// as "0.5z", and the range test is written negated so that NaN, which compares false with
// everything, is refused too.
std::optional<float> parse_axis(std::string_view text) {
    std::string copy(text);
    char* end = nullptr;
    float value = std::strtof(copy.c_str(), &end);
    if (copy.empty() || end != copy.c_str() + copy.size() || !(value >= -1.0f && value <= 1.0f)) {
        return std::nullopt;
    }
    return value;
}

// Splits on spaces, then on tabs, and drops the empty pieces that runs of separators leave. The
// words are views into the line's text and must not outlive it.
std::vector<std::string_view> words_of(std::string_view line) {
    std::vector<std::string_view> words;
    for (std::string_view word : split(line, ' ')) {
        for (std::string_view piece : split(word, '\t')) {
            if (!piece.empty()) {
                words.push_back(piece);
            }
        }
    }
    return words;
}

// Axis value in SDL's range for -1..1.
int16_t sdl_axis(float value) { return static_cast<int16_t>(std::lround(value * 32767.0f)); }

} // namespace

// On failure the result is empty and error holds the reason; parsing stops at the first bad line.
// Blank and comment lines still count towards the line number reported.
std::optional<Script> parse_script(std::string_view text, std::string& error) {
    Script script;
    int line_number = 0;
    for (std::string_view line : split(text, '\n')) {
        ++line_number;
        if (std::size_t hash = line.find('#'); hash != std::string_view::npos) {
            line = line.substr(0, hash);
        }
        std::vector<std::string_view> words = words_of(trim(line));
        if (words.empty()) {
            continue;
        }
        auto fail = [&](const std::string& what) {
            error = "line " + std::to_string(line_number) + ": " + what;
            return std::nullopt;
        };
        auto tick = debug::parse_number(words[0]);
        if (!tick || *tick == 0) {
            return fail("'" + std::string(words[0]) + "' is not a VI tick (a whole number of 1 or more)");
        }
        // Ticks must strictly rise, because state_at stops at the first step past the tick it is
        // asked for. A repeated tick is refused as well.
        if (!script.steps.empty() && *tick <= script.steps.back().tick) {
            return fail("tick " + std::to_string(*tick) + " does not follow tick " +
                        std::to_string(script.steps.back().tick));
        }
        // Every step starts from a fresh state and inherits nothing from the one before. After "10
        // A X=0.5", a line "20 B" releases A and recentres the stick, and a bare "30" lets go of
        // everything.
        ScriptStep step{*tick, {}};
        for (std::size_t i = 1; i < words.size(); ++i) {
            std::string word(words[i]);
            // Input names work in either case; errors quote the word as it was written. The cast
            // to unsigned char matters because toupper is undefined for negative values.
            for (char& c : word) {
                c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            }
            // A bare "X=" is too short for this branch and ends as an unknown input below.
            if (word.size() > 2 && (word[0] == 'X' || word[0] == 'Y') && word[1] == '=') {
                auto value = parse_axis(std::string_view(word).substr(2));
                if (!value) {
                    return fail("'" + std::string(words[i]) + "': a stick axis takes a number from -1 to 1");
                }
                (word[0] == 'X' ? step.state.x : step.state.y) = *value;
                continue;
            }
            bool known = false;
            for (const ButtonName& button : k_button_names) {
                if (word == button.name) {
                    step.state.buttons |= button.bit;
                    known = true;
                }
            }
            if (!known) {
                return fail("unknown input '" + std::string(words[i]) +
                            "' (buttons A B Z START L R CU CD CL CR DU DD DL DR, stick X=<-1..1> Y=<-1..1>)");
            }
        }
        script.steps.push_back(step);
    }
    if (script.steps.empty()) {
        error = "the script holds no steps";
        return std::nullopt;
    }
    return script;
}

// With steps at 10 and 20, tick 9 gives the default state, 10 to 19 the first step and 20 onwards
// the second, since the last step stays in force without end.
PadState state_at(const Script& script, uint64_t tick) {
    PadState state;
    for (const ScriptStep& step : script.steps) {
        if (step.tick > tick) {
            break;
        }
        state = step.state;
    }
    return state;
}

SdlPadState to_sdl(const PadState& state) {
    SdlPadState out;
    auto held = [&](uint16_t bit) { return (state.buttons & bit) != 0; };
    out.buttons[SDL_CONTROLLER_BUTTON_A] = held(BUTTON_A);
    out.buttons[SDL_CONTROLLER_BUTTON_X] = held(BUTTON_B);
    out.buttons[SDL_CONTROLLER_BUTTON_START] = held(BUTTON_START);
    out.buttons[SDL_CONTROLLER_BUTTON_LEFTSHOULDER] = held(BUTTON_L);
    out.buttons[SDL_CONTROLLER_BUTTON_DPAD_UP] = held(BUTTON_DPAD_UP);
    out.buttons[SDL_CONTROLLER_BUTTON_DPAD_DOWN] = held(BUTTON_DPAD_DOWN);
    out.buttons[SDL_CONTROLLER_BUTTON_DPAD_LEFT] = held(BUTTON_DPAD_LEFT);
    out.buttons[SDL_CONTROLLER_BUTTON_DPAD_RIGHT] = held(BUTTON_DPAD_RIGHT);
    // C buttons as buttons rather than the right stick, so opposite C buttons
    // can be held together.
    out.buttons[SDL_CONTROLLER_BUTTON_RIGHTSTICK] = held(BUTTON_C_UP);
    out.buttons[SDL_CONTROLLER_BUTTON_RIGHTSHOULDER] = held(BUTTON_C_DOWN);
    out.buttons[SDL_CONTROLLER_BUTTON_Y] = held(BUTTON_C_LEFT);
    out.buttons[SDL_CONTROLLER_BUTTON_B] = held(BUTTON_C_RIGHT);
    // Triggers are given here on the controller scale, 0 to 32767; set_state stretches them to the
    // raw range.
    out.axes[SDL_CONTROLLER_AXIS_TRIGGERLEFT] = held(BUTTON_Z) ? 32767 : 0;
    out.axes[SDL_CONTROLLER_AXIS_TRIGGERRIGHT] = held(BUTTON_R) ? 32767 : 0;
    out.axes[SDL_CONTROLLER_AXIS_LEFTX] = sdl_axis(state.x);
    out.axes[SDL_CONTROLLER_AXIS_LEFTY] = sdl_axis(-state.y); // SDL's y grows downwards
    return out;
}

// The successful SDL_InitSubSystem is counted by SDL, so every later failure path must give it
// back, as the destructor does for a pad that was returned.
std::unique_ptr<VirtualPad> VirtualPad::attach(const char* name, std::string& error) {
    if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0) {
        error = std::string("SDL's game controllers are unavailable: ") + SDL_GetError();
        return nullptr;
    }
    SDL_VirtualJoystickDesc desc{};
    desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
    // Sizing the pad by the controller enumerations lets set_state use their values directly as
    // raw button and axis numbers.
    desc.naxes = SDL_CONTROLLER_AXIS_MAX;
    desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
    desc.name = name;
    int device_index = SDL_JoystickAttachVirtualEx(&desc);
    if (device_index < 0) {
        error = std::string("SDL refused the virtual pad: ") + SDL_GetError();
        SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
        return nullptr;
    }
    SDL_Joystick* joystick = SDL_JoystickOpen(device_index);
    if (joystick == nullptr) {
        error = std::string("SDL could not open the virtual pad: ") + SDL_GetError();
        SDL_JoystickDetachVirtual(device_index);
        SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
        return nullptr;
    }
    // From here the destructor does the cleanup, so no later exit may close or detach by hand.
    std::unique_ptr<VirtualPad> pad(new VirtualPad(device_index, joystick));
    // A fresh virtual axis rests at 0, which a trigger reports as half pressed.
    pad->set_state({});
    return pad;
}

VirtualPad::VirtualPad(int device_index, SDL_Joystick* joystick) : device_index_(device_index), joystick_(joystick) {}

VirtualPad::~VirtualPad() {
    // Device indices shift as pads come and go; find ours by instance id.
    SDL_JoystickID id = SDL_JoystickInstanceID(joystick_);
    // The id has to be read before this call, as the handle is no longer usable after it.
    SDL_JoystickClose(joystick_);
    for (int i = 0; i < SDL_NumJoysticks(); ++i) {
        if (SDL_JoystickGetDeviceInstanceID(i) == id) {
            SDL_JoystickDetachVirtual(i);
            break;
        }
    }
    SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
}

// Writes every button and axis, so whatever the state leaves out is released.
void VirtualPad::set_state(const SdlPadState& state) {
    for (int b = 0; b < SDL_CONTROLLER_BUTTON_MAX; ++b) {
        SDL_JoystickSetVirtualButton(joystick_, b, state.buttons[b] ? SDL_PRESSED : SDL_RELEASED);
    }
    for (int a = 0; a < SDL_CONTROLLER_AXIS_MAX; ++a) {
        int value = state.axes[a];
        // Multiplying before dividing keeps the precision: 0 gives -32768, 16384 gives 0 and 32767
        // gives 32767. The clamp holds the product to at most 2147385345, which fits a 32-bit int.
        if (a == SDL_CONTROLLER_AXIS_TRIGGERLEFT || a == SDL_CONTROLLER_AXIS_TRIGGERRIGHT) {
            // SDL reports a trigger's full raw range -32768..32767 as 0..32767.
            value = std::clamp(value, 0, 32767) * 65535 / 32767 - 32768;
        }
        SDL_JoystickSetVirtualAxis(joystick_, a, static_cast<Sint16>(value));
    }
}

SDL_JoystickID VirtualPad::instance_id() const { return SDL_JoystickInstanceID(joystick_); }

ScriptPlayer::ScriptPlayer(Script script, std::unique_ptr<VirtualPad> pad)
    : script_(std::move(script)), pad_(std::move(pad)) {}

// The state is worked out afresh from the tick, so skipped or repeated ticks do no harm. applied_
// starts empty, which makes the first call write to the pad even if nothing is held.
void ScriptPlayer::on_vi(uint64_t tick) {
    PadState state = state_at(script_, tick);
    if (!applied_ || *applied_ != state) {
        pad_->set_state(to_sdl(state));
        applied_ = state;
    }
}

// A player's place in the result is not its slot number: if only the second script loads, it is at
// index 0.
std::vector<std::unique_ptr<ScriptPlayer>> start_input_scripts() {
    std::vector<std::unique_ptr<ScriptPlayer>> players;
    const char* switches[] = {"GORM_INPUT_SCRIPT", "GORM_INPUT_SCRIPT2"};
    const char* pad_names[] = {"Input script 1", "Input script 2"};
    for (int i = 0; i < 2; ++i) {
        const char* path = std::getenv(switches[i]);
        if (path == nullptr || *path == '\0') {
            continue;
        }
        std::ifstream file(path, std::ios::binary);
        if (!file.is_open()) {
            std::fprintf(stderr, "[gorm64vx] %s ignored: cannot read the script %s.\n", switches[i], path);
            continue;
        }
        std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        std::string error;
        auto script = parse_script(text, error);
        if (!script) {
            std::fprintf(stderr, "[gorm64vx] %s ignored: %s: %s.\n", switches[i], path, error.c_str());
            continue;
        }
        // Attached only once the script has parsed, so a bad script never leaves an idle pad
        // connected.
        auto pad = VirtualPad::attach(pad_names[i], error);
        if (!pad) {
            std::fprintf(stderr, "[gorm64vx] %s ignored: %s.\n", switches[i], error.c_str());
            continue;
        }
        players.push_back(std::make_unique<ScriptPlayer>(std::move(*script), std::move(pad)));
    }
    return players;
}

} // namespace qrv::input_script
