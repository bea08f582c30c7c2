/*
 * Follows a scripted input along its way to the game: text is parsed into steps, a step becomes an
 * SDL pad state, a virtual pad presents that state to SDL, and the default controller bindings
 * turn it back into the console's button word. Each stage is tested alone first, then all of them
 * together. Tests that need the whole input system or set environment variables run in a child
 * process, which keeps their changes out of the other tests, and report through its output.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "child_process.hpp"
#include "qrv/input_script.hpp"
#include "zarnetinput/input_events.hpp"
#include "zarnetinput/input_mapping.hpp"
#include "zarnetinput/input_state.hpp"
#include "zarnetinput/players.hpp"
#include "zarnetinput/profiles.hpp"
#include "temp_folder.hpp"

namespace {

using namespace qrv::input_script;
using zarnetinput::GameInput;

TEST(InputScript, ParsesStepsWithButtonsStickAndComments) {
    std::string error;
    // Covers what the parser accepts: comments on their own line or after a step, leading tabs,
    // names in either case and inputs in any order. A tick with no inputs, like 62, is a step that
    // releases everything. The four steps together name all 14 buttons.
    auto script = parse_script("# title screen\n"
                               "60 start\n"
                               "\t62\n"
                               "120 A cu X=1 y=-0.5   # run\n"
                               "121 Z R L CD CL CR DU DD DL DR B\n",
                               error);
    ASSERT_TRUE(script.has_value()) << error;
    ASSERT_EQ(script->steps.size(), 4u);
    EXPECT_EQ(script->steps[0].tick, 60u);
    EXPECT_EQ(script->steps[0].state, (PadState{BUTTON_START, 0, 0}));
    EXPECT_EQ(script->steps[1].state, PadState{});
    EXPECT_EQ(script->steps[2].state, (PadState{BUTTON_A | BUTTON_C_UP, 1.0f, -0.5f}));
    EXPECT_EQ(script->steps[3].state.buttons,
              BUTTON_Z | BUTTON_R | BUTTON_L | BUTTON_C_DOWN | BUTTON_C_LEFT | BUTTON_C_RIGHT | BUTTON_DPAD_UP |
                  BUTTON_DPAD_DOWN | BUTTON_DPAD_LEFT | BUTTON_DPAD_RIGHT | BUTTON_B);

    // Before the first step the pad is neutral; each step holds until the next.
    EXPECT_EQ(state_at(*script, 59), PadState{});
    EXPECT_EQ(state_at(*script, 60).buttons, BUTTON_START);
    EXPECT_EQ(state_at(*script, 61).buttons, BUTTON_START);
    // The empty step at 62 still holds at 100, as the next one starts at 120. The last step has no
    // successor and holds for good.
    EXPECT_EQ(state_at(*script, 100), PadState{});
    EXPECT_EQ(state_at(*script, 5000).buttons, script->steps[3].state.buttons);
}

TEST(InputScript, MalformedScriptsNameTheLineAndTheFault) {
    struct Case {
        const char* text;
        const char* error;
    };
    // Ticks start at 1 and must strictly increase, so a repeated tick is refused like an earlier
    // one. NaN needs a case of its own because it compares false with both ends of the range from
    // -1 to 1.
    const Case cases[] = {
        {"10 A\n5 B\n", "line 2: tick 5 does not follow tick 10"},
        {"10 A\n10 B\n", "line 2: tick 10 does not follow tick 10"},
        {"0 A\n", "line 1: '0' is not a VI tick"},
        {"A 10\n", "line 1: 'A' is not a VI tick"},
        {"# nothing\n\n", "the script holds no steps"},
        {"10 A\n20 JUMP\n", "line 2: unknown input 'JUMP'"},
        {"10 X=1.5\n", "line 1: 'X=1.5': a stick axis takes a number from -1 to 1"},
        {"10 Y=down\n", "line 1: 'Y=down'"},
        {"10 X=nan\n", "line 1: 'X=nan'"},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_FALSE(parse_script(c.text, error).has_value()) << c.text;
        // A substring is enough, so a case may give only the beginning of its message.
        EXPECT_NE(error.find(c.error), std::string::npos) << c.text << " gave: " << error;
    }
}

// Whether an SDL controller input of a default binding is active in `state`.
bool binding_active(const SdlPadState& state, const zarnetinput::InputField& field) {
    // For type 3 the id is an index into the buttons.
    if (field.input_type == 3) {
        return state.buttons[field.input_id];
    }
    if (field.input_type == 4) {
        // For type 4 the id is the axis plus one, and its sign is the direction, which lets axis 0
        // have both. An id of -2 means axis 1 pushed to the negative side.
        int axis = std::abs(field.input_id) - 1;
        int value = state.axes[axis];
        // The comparison is strict: an axis at exactly 16384 or -16384, about half way, does not
        // count as pressed.
        return field.input_id > 0 ? value > 16384 : value < -16384;
    }
    return false;
}

// The way back from to_sdl: a console button is held if at least one of its default bindings is
// active in `state`.
uint16_t buttons_through_default_bindings(const SdlPadState& state) {
    const std::pair<GameInput, uint16_t> buttons[] = {
        {GameInput::A, BUTTON_A},
        {GameInput::B, BUTTON_B},
        {GameInput::Z, BUTTON_Z},
        {GameInput::START, BUTTON_START},
        {GameInput::L, BUTTON_L},
        {GameInput::R, BUTTON_R},
        {GameInput::C_UP, BUTTON_C_UP},
        {GameInput::C_DOWN, BUTTON_C_DOWN},
        {GameInput::C_LEFT, BUTTON_C_LEFT},
        {GameInput::C_RIGHT, BUTTON_C_RIGHT},
        {GameInput::DPAD_UP, BUTTON_DPAD_UP},
        {GameInput::DPAD_DOWN, BUTTON_DPAD_DOWN},
        {GameInput::DPAD_LEFT, BUTTON_DPAD_LEFT},
        {GameInput::DPAD_RIGHT, BUTTON_DPAD_RIGHT},
    };
    uint16_t held = 0;
    for (auto [input, bit] : buttons) {
        for (const auto& field : zarnetinput::get_default_mapping_for_input(zarnetinput::InputDevice::Controller, input)) {
            if (binding_active(state, field)) {
                held |= bit;
            }
        }
    }
    return held;
}

TEST(InputScript, EachButtonReachesExactlyItsConsoleButtonThroughTheDefaultBindings) {
    for (int bit = 0; bit < 16; ++bit) {
        uint16_t button = static_cast<uint16_t>(1u << bit);
        // 0x00C0 covers bits 6 and 7. Without them a full word is 0xFFFF - 0x00C0 = 0xFF3F, the
        // value tested after the loop with all buttons held at once.
        if ((button & 0x00C0) != 0) {
            continue; // the two unused bits of the button word
        }
        // Equality of the whole word catches a binding that is missing as well as one that sets a
        // second button.
        EXPECT_EQ(buttons_through_default_bindings(to_sdl({button, 0, 0})), button) << std::hex << button;
    }
    EXPECT_EQ(buttons_through_default_bindings(to_sdl({0xFF3F, 0, 0})), 0xFF3F);

    // The stick: up and right are positive on the console, SDL's y grows downwards.
    SdlPadState stick = to_sdl({0, 1.0f, 1.0f});
    EXPECT_EQ(stick.axes[SDL_CONTROLLER_AXIS_LEFTX], 32767);
    EXPECT_EQ(stick.axes[SDL_CONTROLLER_AXIS_LEFTY], -32767);
    // Half of 32767 is 16383.5, so -16384 shows that the value is rounded; a plain cast would give
    // -16383.
    EXPECT_EQ(to_sdl({0, -0.5f, 0}).axes[SDL_CONTROLLER_AXIS_LEFTX], -16384);
}

// SDL in this process only, with no display.
class VirtualPadTest : public testing::Test {
protected:
    void SetUp() override {
        // Without this hint SDL drops joystick input while no window of the process has the focus,
        // and here there is no window.
        SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
        ASSERT_EQ(SDL_Init(SDL_INIT_GAMECONTROLLER), 0) << SDL_GetError();
    }
    void TearDown() override { SDL_Quit(); }
};

TEST_F(VirtualPadTest, AScriptDrivesTheControllerStateItNames) {
    std::string error;
    auto script = parse_script("2 A Z X=-1\n4 START Y=1\n", error);
    ASSERT_TRUE(script.has_value()) << error;
    auto pad = VirtualPad::attach("Input script 1", error);
    ASSERT_NE(pad, nullptr) << error;
    // Taken now because the pad is moved into the player on the next line.
    SDL_JoystickID id = pad->instance_id();
    ScriptPlayer player(std::move(*script), std::move(pad));

    SDL_GameController* controller = nullptr;
    // Other controllers may be connected, so the pad is looked up by its instance id and not taken
    // to be at index 0.
    for (int i = 0; i < SDL_NumJoysticks(); ++i) {
        if (SDL_JoystickGetDeviceInstanceID(i) == id) {
            ASSERT_TRUE(SDL_IsGameController(i));
            controller = SDL_GameControllerOpen(i);
        }
    }
    ASSERT_NE(controller, nullptr) << SDL_GetError();

    auto read_at = [&](uint64_t tick) {
        // The player sets the virtual pad first, then the update makes SDL take the new state
        // over; read without it, the controller would still show the old one.
        player.on_vi(tick);
        SDL_GameControllerUpdate();
        SdlPadState seen;
        for (int b = 0; b < SDL_CONTROLLER_BUTTON_MAX; ++b) {
            seen.buttons[b] = SDL_GameControllerGetButton(controller, static_cast<SDL_GameControllerButton>(b)) != 0;
        }
        for (int a = 0; a < SDL_CONTROLLER_AXIS_MAX; ++a) {
            seen.axes[a] = SDL_GameControllerGetAxis(controller, static_cast<SDL_GameControllerAxis>(a));
        }
        return seen;
    };
    EXPECT_EQ(read_at(1), SdlPadState{});
    SdlPadState at2 = read_at(2);
    EXPECT_EQ(at2, to_sdl({BUTTON_A | BUTTON_Z, -1.0f, 0}));
    EXPECT_EQ(buttons_through_default_bindings(at2), BUTTON_A | BUTTON_Z);
    // Tick 3 has no step of its own, so the state of tick 2 stays.
    EXPECT_EQ(read_at(3), at2);
    // A step replaces the one before it and adds nothing to it: A, Z and the stick's X are back at
    // rest at tick 4.
    SdlPadState at4 = read_at(4);
    EXPECT_EQ(buttons_through_default_bindings(at4), BUTTON_START);
    EXPECT_EQ(at4.axes[SDL_CONTROLLER_AXIS_LEFTX], 0);
    EXPECT_EQ(at4.axes[SDL_CONTROLLER_AXIS_LEFTY], -32767);
    // Closed while SDL is still up. The player goes at the end of the body, which is also before
    // TearDown quits SDL.
    SDL_GameControllerClose(controller);
}

// The whole road: script, virtual pad, SDL, the event pump, the default
// controller profile and the console pad state of player 1.
TEST(InputScriptEndToEnd, TheConsolePadStateIsTheScriptedOne) {
    auto result = zarnet_test::run_in_child([] {
        // The dummy driver lets SDL's video start without a display.
        SDL_SetHint(SDL_HINT_VIDEODRIVER, "dummy");
        SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
        if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_GAMECONTROLLER | SDL_INIT_EVENTS) != 0) {
            std::printf("SDL: %s", SDL_GetError());
            return;
        }
        zarnetinput::profiles::initialize_input_bindings();
        // Puts the profile back to the default bindings, which the expected button words rest on.
        zarnetinput::profiles::reset_profile_bindings(zarnetinput::profiles::get_sp_controller_profile_index(),
                                                      zarnetinput::InputDevice::Controller);
        zarnetinput::players::set_single_player_mode(true);
        std::string error;
        auto script = parse_script("1\n2 A START CU X=1 Y=1\n3 Z R CD\n", error);
        auto pad = VirtualPad::attach("Input script 1", error);
        if (!script || !pad) {
            std::printf("set-up: %s", error.c_str());
            return;
        }
        ScriptPlayer player(std::move(*script), std::move(pad));
        for (uint64_t tick = 1; tick <= 3; ++tick) {
            // One tick in the order the data travels: the script sets the pad, the pump takes
            // SDL's events, the poll samples the inputs, and only then is the console state read.
            player.on_vi(tick);
            zarnetinput::handle_events();
            zarnetinput::poll_inputs();
            uint16_t buttons = 0;
            float x = 0, y = 0;
            bool ok = zarnetinput::profiles::get_n64_input(0, &buttons, &x, &y);
            std::printf("%d:%04X:%.2f:%.2f ", ok, buttons, x, y);
        }
    });
    // The pump prints its own lines about the new controller first.
    const std::string states = result.out.substr(result.out.rfind('\n') + 1);
    // 9008 is A (8000), START (1000) and C up (0008); 2014 is Z (2000), R (0010) and C down
    // (0004), with the stick back at 0. If the output has no line break, rfind gives npos, and
    // npos + 1 is 0, so the whole text is compared.
    EXPECT_EQ(states, "1:0000:0.00:0.00 1:9008:1.00:1.00 1:2014:0.00:0.00 ") << result.out << result.err;
}

TEST(InputScriptSwitches, UnreadableOrMalformedScriptsAreReportedAndAttachNothing) {
    const zarnet_test::TempFolder folder("qrv-input-script");
    const std::string bad_script = (folder / "bad_script.txt").string();
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // child reads it.
    std::ofstream(bad_script) << "10 A\n20 HOP\n";
    auto result = zarnet_test::run_in_child([&] {
        SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
        SDL_Init(SDL_INIT_GAMECONTROLLER);
        // Counted beforehand so that joysticks already connected to the machine do not change the
        // result.
        int before = SDL_NumJoysticks();
        ::setenv("GORM_INPUT_SCRIPT", "/nonexistent/script.txt", 1);
        ::setenv("GORM_INPUT_SCRIPT2", bad_script.c_str(), 1);
        auto players = start_input_scripts();
        std::printf("%zu %d", players.size(), SDL_NumJoysticks() - before);
    });
    EXPECT_EQ(result.out, "0 0");
    EXPECT_NE(result.err.find("[gorm64vx] GORM_INPUT_SCRIPT ignored: cannot read the script /nonexistent/script.txt."),
              std::string::npos)
        << result.err;
    // The parser's own message, with its line number, comes after the script's path. The
    // unreadable first script does not keep the second from being tried and reported.
    EXPECT_NE(result.err.find("[gorm64vx] GORM_INPUT_SCRIPT2 ignored: " + bad_script + ": line 2: unknown input 'HOP'"),
              std::string::npos)
        << result.err;
}

TEST(InputScriptSwitches, ValidScriptsAttachOnePadEach) {
    const zarnet_test::TempFolder folder("qrv-input-script");
    const std::string script = (folder / "good_script.txt").string();
    std::ofstream(script) << "1 A\n";
    auto result = zarnet_test::run_in_child([&] {
        SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
        SDL_Init(SDL_INIT_GAMECONTROLLER);
        int before = SDL_NumJoysticks();
        ::setenv("GORM_INPUT_SCRIPT", script.c_str(), 1);
        ::setenv("GORM_INPUT_SCRIPT2", script.c_str(), 1);
        // Kept in a variable so that the players still exist when the joysticks are counted.
        auto players = start_input_scripts();
        // The last index is the newest pad, so the name shows that the second variable's script
        // was attached after the first's, under its own number.
        std::printf("%zu %d %s", players.size(), SDL_NumJoysticks() - before,
                    SDL_JoystickNameForIndex(SDL_NumJoysticks() - 1));
    });
    EXPECT_EQ(result.out, "2 2 Input script 2") << result.err;
}

} // namespace
