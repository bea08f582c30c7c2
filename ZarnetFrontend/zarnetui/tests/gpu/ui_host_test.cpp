// The whole UI through its hooks on lavapipe: a document drawn over the
// frame, the shown list, the dp ratio, launcher upkeep, and menu navigation
// driven by SDL events through the real input pump.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <zarnetui_testing/ui_test_host.hpp>
#include <zrml/Core.h>
#include <zrml/RmlSDL.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "velmoor/game_status.hpp"
#include "zarnetinput/input_events.hpp"
#include "zarnetinput/input_state.hpp"
#include "zarnetinput/players.hpp"
#include "zarnetinput/profiles.hpp"
#include "zarnetui/file.hpp"
#include "zarnetui/ui_document.hpp"
#include "zarnetui/ui_element.hpp"
#include "zarnetui/ui_events.hpp"
#include "zarnetui/ui_state.hpp"
#include "temp_folder.hpp"

namespace {

using namespace zarnetui;
using zarnetui_testing::UiTestHost;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;

const std::filesystem::path data = ZARNETUI_TEST_DATA;

// Key identifiers of the key-down events a document receives, as names.
class KeyLog : public Rml::EventListener {
public:
    void ProcessEvent(Rml::Event& event) override {
        const int key = event.GetParameter<int>("key_identifier", 0);
        switch (key) {
        case Rml::Input::KI_UP: keys.push_back("Up"); break;
        case Rml::Input::KI_DOWN: keys.push_back("Down"); break;
        case Rml::Input::KI_LEFT: keys.push_back("Left"); break;
        case Rml::Input::KI_RIGHT: keys.push_back("Right"); break;
        case Rml::Input::KI_RETURN: keys.push_back("Return"); break;
        case Rml::Input::KI_ESCAPE: keys.push_back("Escape"); break;
        case Rml::Input::KI_F15: keys.push_back("F15"); break;
        default: keys.push_back(std::to_string(key));
        }
    }
    std::vector<std::string> take() { return std::exchange(keys, {}); }
    std::vector<std::string> keys;
};

class UiHost : public ::testing::Test {
protected:
    void SetUp() override { host = std::make_unique<UiTestHost>(); }
    void TearDown() override {
        if (host) {
            for (const std::string& message : host->validation_messages()) ADD_FAILURE() << "Vulkan: " << message;
        }
        host.reset();
        zarnetinput::players::set_single_player_mode(false);
    }

    // A context of `count` focusable 40 x 20 buttons stacked from the top;
    // the first is the autofocus element. Keys reaching its document are logged.
    ContextId menu(int count, std::vector<Element*>* buttons = nullptr, bool autofocus = true) {
        ContextId id = create_context();
        id.open();
        Document* root = id.get_root_element();
        for (int i = 0; i < count; i++) {
            Element* button = id.create_element<Element>(root, Events(EventType::Focus), "button");
            button->set_position(Position::Absolute);
            button->set_left(10, Unit::Px);
            button->set_top(float(10 + 30 * i), Unit::Px);
            button->set_width(40, Unit::Px);
            button->set_height(20, Unit::Px);
            button->enable_focus();
            button->set_id("b" + std::to_string(i));
            if (i == 0 && autofocus) id.set_autofocus_element(button);
            if (buttons != nullptr) buttons->push_back(button);
        }
        id.get_document()->AddEventListener("keydown", &keys, true);
        id.close();
        return id;
    }

    std::string focused_id() {
        std::lock_guard lock(ui_state_mutex());
        Rml::Element* focus = Rml::GetContext("main")->GetFocusElement();
        return focus == nullptr ? "" : focus->GetId();
    }

    std::unique_ptr<UiTestHost> host;
    KeyLog keys;
};

constexpr int16_t stick(float v) { return int16_t(v * 32767.0f); }

TEST_F(UiHost, DocumentIsDrawnOverTheFrame) {
    UiTestHost::Options options;
    options.width = 320;
    options.height = 180;
    options.background = {0.1f, 0.45f, 0.2f, 1.0f};
    host.reset();  // one host at a time
    host = std::make_unique<UiTestHost>(options);
    host->start();
    ContextId id = create_context(data / "host" / "overlay.rml");
    show_context(id, "");
    host->frames(2);
    const zrml_testing::Image image = host->read_target();
    const zrml_testing::GoldenResult result =
        zrml_testing::CompareWithGolden(image, (data / "goldens" / "host_overlay.png").string());
    EXPECT_TRUE(result.ok) << result.message;
    // The translucent overlay darkens the frame without hiding it.
    const Rml::Colourb corner = image.At(310, 170);
    EXPECT_GT(corner.green, 20);
    EXPECT_LT(corner.green, 0.45 * 255 * 0.5);
}

TEST_F(UiHost, FontsComeFromTheAssetsAndAPrimaryFontIsRequired) {
    register_primary_font("", "");
    try {
        host->start();
        ADD_FAILURE() << "started without a primary font";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "No primary font was registered with zarnetui::register_primary_font");
    }
    EXPECT_FALSE(ui_state_exists());

    // A missing face is logged and the UI goes on.
    register_primary_font("InterVariable.ttf", "Inter");
    register_extra_font("no-such-font.ttf");
    host->start();
    EXPECT_TRUE(ui_state_exists());
    std::lock_guard lock(ui_state_mutex());
    Rml::FontEngineInterface* fonts = Rml::GetFontEngineInterface();
    for (const char* family : {"Inter", "promptfont", "Symbola"}) {
        EXPECT_NE(fonts->GetFontFaceHandle(family, Rml::Style::FontStyle::Normal, Rml::Style::FontWeight::Normal, 16), 0u)
            << family;
    }
}

TEST_F(UiHost, ShowingTwiceAndHidingWhatIsNotShownAreReportedAndTheListFollows) {
    host->start();
    ContextId a = menu(1);
    EXPECT_FALSE(is_any_context_shown());
    show_context(a, "");
    show_context(a, "");
    hide_context(a);  // removes both entries
    EXPECT_FALSE(is_context_shown(a));
    hide_context(a);
    show_context(a, "");
    hide_all_contexts();
    EXPECT_FALSE(is_any_context_shown());
    EXPECT_THAT(host->messages(), ElementsAre("Attemped to show the same context twice",
                                              "Attemped to hide a context that isn't shown"));
}

TEST_F(UiHost, HidingTheTopContextGivesFocusBackToTheOneBelow) {
    host->start();
    std::vector<Element*> below;
    ContextId a = menu(3, &below);
    ContextId b = menu(2);
    ContextId c = menu(1);
    show_context(a, "");
    host->frame();
    EXPECT_EQ(focused_id(), "b0");  // autofocus
    {
        std::lock_guard lock(ui_state_mutex());
        below[2]->focus();
    }
    host->frame();  // the document records its last focused element
    show_context(b, "");
    EXPECT_EQ(focused_id(), "b0");
    hide_context(b);
    EXPECT_EQ(focused_id(), "b2");

    // A context that is not on top goes without moving focus.
    show_context(c, "");
    show_context(b, "");
    hide_context(c);
    EXPECT_EQ(focused_id(), "b0");
    EXPECT_TRUE(is_context_shown(b));
}

TEST_F(UiHost, DpRatioFollowsTheFramebufferHeightOrTheWidthOfANarrowerOne) {
    struct Case {
        int width, height;
        float ratio;
    };
    for (auto [width, height, ratio] : {Case{3840, 2160, 2.0f}, Case{1280, 720, 720.0f / 1080.0f},
                                        Case{1280, 960, 960.0f / 1080.0f}, Case{2560, 1080, 1.0f},
                                        Case{1280, 1024, 1280.0f / 1440.0f}, Case{640, 1280, 640.0f / 1440.0f},
                                        Case{32, 720, 32.0f / 1440.0f}}) {
        EXPECT_FLOAT_EQ(dp_ratio(width, height), ratio) << width << "x" << height;
        UiTestHost::Options options;
        options.width = width;
        options.height = height;
        host.reset();
        host = std::make_unique<UiTestHost>(options);
        host->start();
        show_context(create_context(), "");
        host->frame();
        std::lock_guard lock(ui_state_mutex());
        Rml::Context* context = Rml::GetContext("main");
        EXPECT_FLOAT_EQ(context->GetDensityIndependentPixelRatio(), ratio) << width << "x" << height;
        EXPECT_EQ(context->GetDimensions(), Rml::Vector2i(width, height));
    }
}

ContextId launcher_id;
int launcher_updates = 0;

TEST_F(UiHost, LauncherIsShownBeforeTheGameAndHiddenOnceItRuns) {
    launcher_id = ContextId::null();
    launcher_updates = 0;
    MenuHooks hooks;
    hooks.init_launcher_menu = [] { launcher_id = create_context(); };
    hooks.get_launcher_context_id = [] { return launcher_id; };
    hooks.update_launcher_menu = [] { launcher_updates++; };
    host->start(hooks);
    EXPECT_FALSE(is_context_shown(launcher_id));
    host->frame();
    EXPECT_TRUE(is_context_shown(launcher_id));
    EXPECT_EQ(launcher_updates, 1);

    host->set_game_started(true);
    testing::internal::CaptureStderr();
    host->frame();
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(is_context_shown(launcher_id));
    EXPECT_THAT(log, HasSubstr("[qrv][ui] game started - hiding leftover launcher context\n"));
    EXPECT_EQ(launcher_updates, 1);
}

TEST_F(UiHost, QuittingFromTheLauncherDoesNotSayAGameStarted) {
    launcher_id = ContextId::null();
    MenuHooks hooks;
    hooks.init_launcher_menu = [] { launcher_id = create_context(); };
    hooks.get_launcher_context_id = [] { return launcher_id; };
    host->start(hooks);
    host->frame();
    ASSERT_TRUE(is_context_shown(launcher_id));

    velmoor::quit();
    testing::internal::CaptureStderr();
    host->frame();
    const std::string log = testing::internal::GetCapturedStderr();
    velmoor::reset_game_status();
    EXPECT_THAT(log, Not(HasSubstr("game started")));
}

TEST_F(UiHost, StickPressesOnceThenRepeatsAfter500AndEvery50Milliseconds) {
    host->start();
    show_context(menu(2), "");
    host->frame();
    keys.take();
    host->controller_axis(SDL_CONTROLLER_AXIS_LEFTY, stick(0.6f));
    host->frame();
    EXPECT_THAT(keys.take(), ElementsAre("Down"));
    host->advance_time_us(499'000);
    host->frame();
    EXPECT_TRUE(keys.take().empty());
    host->advance_time_us(1'000);
    host->frame();
    EXPECT_THAT(keys.take(), ElementsAre("Down"));
    host->advance_time_us(50'000);
    host->controller_axis(SDL_CONTROLLER_AXIS_LEFTY, stick(0.9f));  // further: nothing new
    host->frame();
    EXPECT_THAT(keys.take(), ElementsAre("Down"));
    host->advance_time_us(200'000);  // late: still one repeat per frame
    host->frame();
    EXPECT_THAT(keys.take(), ElementsAre("Down"));
    // 0.3 keeps it held (release is below 0.15), 0.1 lets go.
    host->controller_axis(SDL_CONTROLLER_AXIS_LEFTY, stick(0.3f));
    host->advance_time_us(50'000);
    host->frame();
    EXPECT_THAT(keys.take(), ElementsAre("Down"));
    host->controller_axis(SDL_CONTROLLER_AXIS_LEFTY, stick(0.1f));
    host->advance_time_us(500'000);
    host->frame();
    EXPECT_TRUE(keys.take().empty());
    host->controller_axis(SDL_CONTROLLER_AXIS_LEFTY, stick(-0.7f));
    host->frame();
    EXPECT_THAT(keys.take(), ElementsAre("Up"));
}

// A main-thread wake-up that reaches the UI's queue (posted between the
// loop's removal of wake-ups and the pump) is not the input layer's "axis
// held" marker: the stick's next push still navigates.
TEST_F(UiHost, AMainThreadWakeUpDoesNotHoldAStickAxis) {
    host->start();
    show_context(menu(2), "");
    host->frame();
    keys.take();
    SDL_Event wake{};
    wake.type = zarnetui::file::ui_thread_event_type();
    ASSERT_TRUE(zarnetui::queue_event(wake));
    host->frame();
    host->controller_axis(SDL_CONTROLLER_AXIS_LEFTX, stick(0.8f));
    host->frame();
    EXPECT_THAT(keys.take(), ElementsAre("Right"));
}

TEST_F(UiHost, AStickCapturedForABindingMustRestBeforeItNavigates) {
    host->start();
    show_context(menu(2), "");
    host->frame();
    keys.take();
    // The controls page scans for a binding; the stick pushed right is taken.
    zarnetinput::players::set_single_player_mode(true);
    zarnetinput::binding::start_scanning(0, zarnetinput::GameInput::X_AXIS_POS, 0, zarnetinput::InputDevice::Controller);
    host->controller_axis(SDL_CONTROLLER_AXIS_LEFTX, stick(0.8f));
    host->frame();
    EXPECT_FALSE(zarnetinput::binding::is_binding());
    host->controller_axis(SDL_CONTROLLER_AXIS_LEFTX, stick(0.9f));
    host->frame();
    EXPECT_TRUE(keys.take().empty());
    host->controller_axis(SDL_CONTROLLER_AXIS_LEFTX, stick(0.05f));
    host->controller_axis(SDL_CONTROLLER_AXIS_LEFTX, stick(0.8f));
    host->frame();
    EXPECT_THAT(keys.take(), ElementsAre("Right"));
}

TEST_F(UiHost, ControllerButtonsSendTheirMenuKeys) {
    host->start();
    show_context(menu(2), "");
    host->frame();
    keys.take();
    const int profile = zarnetinput::profiles::get_input_profile_for_player(0, zarnetinput::InputDevice::Controller);
    using zarnetinput::GameInput;
    // Player 1's defaults: A (0) accepts, X (2) goes back; the D-pad has no menu binding.
    struct Case {
        int button;
        std::vector<std::string> keys;
    };
    for (const Case& c : {Case{0, {"Return"}}, Case{2, {"F15"}}, Case{SDL_CONTROLLER_BUTTON_DPAD_UP, {"Up"}},
                          Case{SDL_CONTROLLER_BUTTON_DPAD_RIGHT, {"Right"}}, Case{SDL_CONTROLLER_BUTTON_GUIDE, {}}}) {
        host->controller_button(c.button, true);
        host->controller_button(c.button, false);
        host->frame();
        EXPECT_EQ(keys.take(), c.keys) << "button " << c.button;
    }
    // Only a button binding counts: an axis binding whose id is 11 leaves D-pad up alone.
    zarnetinput::profiles::set_input_binding(profile, GameInput::ACCEPT_MENU, 1, {4, SDL_CONTROLLER_BUTTON_DPAD_UP});
    host->controller_button(SDL_CONTROLLER_BUTTON_DPAD_UP, true);
    host->frame();
    EXPECT_THAT(keys.take(), ElementsAre("Up"));
    // Held, it repeats; released, it stops.
    host->advance_time_us(500'000);
    host->frame();
    EXPECT_THAT(keys.take(), ElementsAre("Up"));
    host->controller_button(SDL_CONTROLLER_BUTTON_DPAD_UP, false);
    host->advance_time_us(500'000);
    host->frame();
    EXPECT_TRUE(keys.take().empty());
}

// Key-up events a document receives, as "<key> up".
class KeyUpLog : public Rml::EventListener {
public:
    explicit KeyUpLog(std::vector<std::string>& keys) : keys(keys) {}
    void ProcessEvent(Rml::Event& event) override {
        const int key = event.GetParameter<int>("key_identifier", 0);
        keys.push_back(key == Rml::Input::KI_DOWN ? "Down up" : std::to_string(key) + " up");
    }
    std::vector<std::string>& keys;
};

// While nothing draws (a minimised window), a release followed by thousands
// of moves still reaches the UI in its place: nothing repeats after it.
TEST_F(UiHost, AReleaseBehindAFloodOfMotionStillEndsTheHold) {
    host->start();
    ContextId id = menu(3);
    KeyUpLog ups(keys.keys);
    id.open();
    id.get_document()->AddEventListener("keyup", &ups, true);
    id.close();
    show_context(id, "");
    host->frame();
    keys.take();
    struct Case {
        const char* name;
        std::function<void(bool)> press;
        std::vector<std::string> once;
    };
    const Case cases[] = {
        {"controller button", [&](bool down) { host->controller_button(SDL_CONTROLLER_BUTTON_DPAD_DOWN, down); },
         {"Down"}},
        {"keyboard key",
         [&](bool down) {
             if (down) return host->key_down(SDLK_DOWN);
             SDL_Event up{};
             up.type = SDL_KEYUP;
             up.key.keysym.sym = SDLK_DOWN;
             up.key.keysym.scancode = SDL_SCANCODE_DOWN;
             host->push(up);
         },
         {"Down", "Down up"}},
    };
    auto flood = [&] {
        for (int n = 0; n < 3000; n++) {
            host->controller_axis(n % 2 ? SDL_CONTROLLER_AXIS_RIGHTX : SDL_CONTROLLER_AXIS_RIGHTY, stick((n % 10) / 10.0f));
        }
        host->pump();  // into the UI's queue, and no frame drawn
    };
    auto settle = [&] {
        for (int i = 0; i < 4; i++) {
            host->advance_time_us(600'000);
            host->frame();
        }
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Pressed while frames were drawn, released while none were.
        c.press(true);
        host->frame();
        c.press(false);
        flood();
        settle();
        EXPECT_EQ(keys.take(), c.once);
        // Pressed and released while none were: once, in order.
        c.press(true);
        c.press(false);
        flood();
        settle();
        EXPECT_EQ(keys.take(), c.once);
    }
    id.open();
    id.get_document()->RemoveEventListener("keyup", &ups, true);
    id.close();
}

// A held controller key stops repeating when its release may never come.
TEST_F(UiHost, AHeldKeyStopsRepeatingWhenItsReleaseCanNoLongerCome) {
    host->start();
    show_context(menu(3), "");
    host->frame();
    keys.take();
    constexpr SDL_JoystickID pad = 5;
    auto window_event = [&](SDL_WindowEventID what) {
        SDL_Event event{};
        event.type = SDL_WINDOWEVENT;
        event.window.event = Uint8(what);
        event.window.windowID = SDL_GetWindowID(host->window());
        host->push(event);
    };
    auto removed = [&](SDL_JoystickID which) {
        SDL_Event event{};
        event.type = SDL_CONTROLLERDEVICEREMOVED;
        event.cdevice.which = which;
        host->push(event);
    };
    struct Case {
        const char* name;
        std::function<void()> then;
        bool repeats;
    };
    const Case cases[] = {
        {"the window loses focus", [&] { window_event(SDL_WINDOWEVENT_FOCUS_LOST); }, false},
        {"the window is hidden", [&] { window_event(SDL_WINDOWEVENT_HIDDEN); }, false},
        {"the window is minimised", [&] { window_event(SDL_WINDOWEVENT_MINIMIZED); }, false},
        {"its controller is removed", [&] { removed(pad); }, false},
        {"another controller is removed", [&] { removed(pad + 1); }, true},
        {"all input is disabled",
         [&] {
             zarnetinput::binding::start_scanning(0, zarnetinput::GameInput::A, 0, zarnetinput::InputDevice::Keyboard);
             host->frame();
             zarnetinput::binding::stop_scanning();
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        host->controller_button(SDL_CONTROLLER_BUTTON_DPAD_DOWN, true, pad);
        host->frame();
        EXPECT_THAT(keys.take(), ElementsAre("Down"));
        c.then();
        host->frame();
        host->advance_time_us(600'000);
        host->frame();
        host->advance_time_us(600'000);
        host->frame();
        EXPECT_EQ(keys.take().size(), c.repeats ? 2u : 0u);
        host->controller_button(SDL_CONTROLLER_BUTTON_DPAD_DOWN, false, pad);
        window_event(SDL_WINDOWEVENT_RESTORED);  // back on screen for the next press
        host->frame();
        keys.take();
    }

    // A removed controller's stick lets go of its axis: another pad's push
    // navigates at once.
    host->controller_axis(SDL_CONTROLLER_AXIS_LEFTY, stick(0.8f), pad);
    host->frame();
    EXPECT_THAT(keys.take(), ElementsAre("Down"));
    removed(pad);
    host->controller_axis(SDL_CONTROLLER_AXIS_LEFTY, stick(0.8f), pad + 1);
    host->frame();
    EXPECT_THAT(keys.take(), ElementsAre("Down"));
}

// Background input hands pad events over while the window is minimised and
// nothing draws; shown again, the UI must not act on a burst of presses the
// user made at a window they could not see.
TEST_F(UiHost, PressesMadeWhileTheWindowIsAwayDoNothingWhenItIsBack) {
    host->start();
    show_context(menu(3), "");
    host->frame();
    keys.take();
    auto window_event = [&](SDL_WindowEventID what) {
        SDL_Event event{};
        event.type = SDL_WINDOWEVENT;
        event.window.event = Uint8(what);
        event.window.windowID = SDL_GetWindowID(host->window());
        host->push(event);
    };
    auto tap = [&](int button) {
        host->controller_button(button, true);
        host->controller_button(button, false);
    };
    auto settle = [&] {
        for (int i = 0; i < 3; i++) {
            host->advance_time_us(600'000);
            host->frame();
        }
    };
    struct Case {
        const char* name;
        SDL_WindowEventID away, back;
    };
    const Case cases[] = {
        {"minimised", SDL_WINDOWEVENT_MINIMIZED, SDL_WINDOWEVENT_RESTORED},
        {"hidden", SDL_WINDOWEVENT_HIDDEN, SDL_WINDOWEVENT_SHOWN},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The stick pushed at the window on screen, let go while it is away.
        host->controller_axis(SDL_CONTROLLER_AXIS_LEFTX, stick(0.8f));
        host->frame();
        EXPECT_THAT(keys.take(), ElementsAre("Right"));
        const std::string focus = focused_id();

        window_event(c.away);
        host->controller_axis(SDL_CONTROLLER_AXIS_LEFTX, stick(0.05f));
        for (int n = 0; n < 200; n++) {
            tap(n % 2 ? SDL_CONTROLLER_BUTTON_A : SDL_CONTROLLER_BUTTON_DPAD_DOWN);
            host->controller_axis(SDL_CONTROLLER_AXIS_RIGHTX, stick((n % 10) / 10.0f));
            host->controller_axis(SDL_CONTROLLER_AXIS_LEFTY, n % 3 ? stick(0.05f) : stick(-0.9f));
        }
        host->key_down(SDLK_DOWN);
        host->controller_axis(SDL_CONTROLLER_AXIS_LEFTY, stick(0.9f));  // still pushed when the window is back
        host->controller_button(SDL_CONTROLLER_BUTTON_DPAD_UP, true);   // still held
        host->pump();  // into the UI's queue; nothing draws
        window_event(c.back);
        settle();
        EXPECT_TRUE(keys.take().empty());
        EXPECT_EQ(focused_id(), focus);

        // Held through the return, they do nothing until let go (the key's
        // repeats neither); then the pad and the key work as before, and the
        // released stick pushes at once.
        host->controller_axis(SDL_CONTROLLER_AXIS_LEFTY, stick(0.95f));
        host->controller_button(SDL_CONTROLLER_BUTTON_DPAD_UP, false);
        host->key_down(SDLK_DOWN, true);
        host->key_down(SDLK_DOWN, true);
        host->key_up(SDLK_DOWN);
        settle();
        EXPECT_TRUE(keys.take().empty());
        host->controller_axis(SDL_CONTROLLER_AXIS_LEFTY, stick(0.05f));
        host->controller_axis(SDL_CONTROLLER_AXIS_LEFTY, stick(0.8f));
        host->controller_axis(SDL_CONTROLLER_AXIS_LEFTX, stick(0.8f));
        host->frame();
        EXPECT_THAT(keys.take(), ElementsAre("Down", "Right"));
        host->controller_axis(SDL_CONTROLLER_AXIS_LEFTY, stick(0.05f));
        host->controller_axis(SDL_CONTROLLER_AXIS_LEFTX, stick(0.05f));
        tap(SDL_CONTROLLER_BUTTON_DPAD_UP);
        host->key_down(SDLK_DOWN);
        host->key_up(SDLK_DOWN);
        host->frame();
        EXPECT_THAT(keys.take(), ElementsAre("Up", "Down"));
    }

    // A press made just before the window went is the user's, at a UI on
    // screen: it counts, once.
    host->controller_button(SDL_CONTROLLER_BUTTON_A, true);
    window_event(SDL_WINDOWEVENT_MINIMIZED);
    host->controller_button(SDL_CONTROLLER_BUTTON_A, false);
    host->pump();
    window_event(SDL_WINDOWEVENT_RESTORED);
    settle();
    EXPECT_THAT(keys.take(), ElementsAre("Return"));
}

// The controls page's binding scan takes a key press from the input layer:
// the key so taken presses nothing in the UI, its repeats and release
// included, until pressed again. The scan takes no repeat (of the Return that
// started it, held on), and a release made during the scan leaves nothing
// held: the same key pressed under a box later does nothing after it.
TEST_F(UiHost, AKeyABindingScanTookPressesNothingInTheUiUntilPressedAgain) {
    host->start();
    show_context(menu(3), "");
    host->frame();
    keys.take();
    const int kb = zarnetinput::profiles::get_sp_keyboard_profile_index();
    auto settle = [&] {
        for (int i = 0; i < 3; i++) {
            host->advance_time_us(600'000);
            host->frame();
        }
    };
    // Return pressed on a binding's button starts the scan (as the page does
    // on that click) and is held on: its repeats bind nothing.
    host->key_down(SDLK_RETURN);
    host->frame();
    EXPECT_THAT(keys.take(), ElementsAre("Return"));
    zarnetinput::binding::start_scanning(0, zarnetinput::GameInput::B, 0, zarnetinput::InputDevice::Keyboard);
    host->key_down(SDLK_RETURN, true);
    host->key_down(SDLK_RETURN, true);
    host->key_up(SDLK_RETURN);
    host->frame();
    EXPECT_TRUE(zarnetinput::binding::is_binding());

    // Down is bound and held on after the scan.
    host->key_down(SDLK_DOWN);
    host->frame();
    EXPECT_FALSE(zarnetinput::binding::is_binding());
    EXPECT_EQ(zarnetinput::profiles::get_input_binding(kb, zarnetinput::GameInput::B, 0),
              (zarnetinput::InputField{1, SDL_SCANCODE_DOWN}));
    for (int n = 0; n < 5; n++) host->key_down(SDLK_DOWN, true);
    host->key_up(SDLK_DOWN);
    settle();
    EXPECT_TRUE(keys.take().empty());
    host->key_down(SDLK_DOWN);
    host->key_down(SDLK_DOWN, true);
    host->key_up(SDLK_DOWN);
    host->frame();
    EXPECT_THAT(keys.take(), ElementsAre("Down", "Down"));

    // Return, released during the scan, pressed under a box and held after it.
    host->set_window_covered(true);
    host->key_down(SDLK_RETURN);
    host->frame();
    host->set_window_covered(false);
    host->key_down(SDLK_RETURN, true);
    host->key_down(SDLK_RETURN, true);
    host->key_up(SDLK_RETURN);
    settle();
    EXPECT_TRUE(keys.take().empty());
}

// F11 pressed while a box covered the window toggles nothing, and neither
// does a press SDL reports of it again before its release (the UI's queue
// decides what a fresh press is, not SDL's repeat flag); let go and pressed
// again, it toggles. The same for Alt+Return's Return held once Alt is let go.
TEST_F(UiHost, F11PressedUnderABoxTogglesNothingUntilPressedAgain) {
    host->start();
    show_context(menu(3), "");
    host->frame();
    keys.take();
    int toggles = 0;
    host->set_toggle_fullscreen([&] { toggles++; });
    host->set_window_covered(true);
    host->key_down(SDLK_F11);
    host->frame();
    host->set_window_covered(false);
    host->key_down(SDLK_F11);
    host->key_down(SDLK_F11, true);
    host->key_up(SDLK_F11);
    host->frame();
    EXPECT_EQ(toggles, 0);
    host->key_down(SDLK_F11);
    host->key_up(SDLK_F11);
    host->frame();
    EXPECT_EQ(toggles, 1);
    keys.take();

    SDL_Event alt_return{};
    alt_return.type = SDL_KEYDOWN;
    alt_return.key.state = SDL_PRESSED;
    alt_return.key.keysym.sym = SDLK_RETURN;
    alt_return.key.keysym.scancode = SDL_SCANCODE_RETURN;
    alt_return.key.keysym.mod = KMOD_LALT;
    host->push(alt_return);
    host->frame();
    EXPECT_EQ(toggles, 2);
    host->key_down(SDLK_RETURN, true);
    host->key_down(SDLK_RETURN, true);
    host->key_up(SDLK_RETURN);
    host->frame();
    EXPECT_TRUE(keys.take().empty());
    host->set_toggle_fullscreen(nullptr);
}

// A pad button, the stick or a key held when an error box comes up stops
// acting there and then, and does not go on after the box (with no window
// manager the window keeps its focus, so nothing else ends the hold): the
// UI's own menu-key repeat stops, and SDL's repeats of the key do nothing.
// Let go and pressed again, each acts as before.
TEST_F(UiHost, AHoldAnErrorBoxInterruptsStopsAndDoesNotResumeAfterIt) {
    host->start();
    show_context(menu(3), "");
    host->frame();
    keys.take();
    struct Case {
        const char* name;
        std::function<void(bool)> hold;
        std::function<void()> repeat;  // what SDL sends while it is held
    };
    const Case cases[] = {
        {"pad button", [&](bool down) { host->controller_button(SDL_CONTROLLER_BUTTON_DPAD_DOWN, down); }, [] {}},
        {"left stick",
         [&](bool down) { host->controller_axis(SDL_CONTROLLER_AXIS_LEFTY, stick(down ? 0.8f : 0.05f)); }, [] {}},
        {"key", [&](bool down) { down ? host->key_down(SDLK_DOWN) : host->key_up(SDLK_DOWN); },
         [&] { host->key_down(SDLK_DOWN, true); }},
    };
    auto held_for = [&](const Case& c, int frames) {
        for (int i = 0; i < frames; i++) {
            host->advance_time_us(300'000);
            c.repeat();
            host->frame();
        }
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.hold(true);
        host->frame();
        EXPECT_THAT(keys.take(), ElementsAre("Down"));
        host->set_window_covered(true);
        held_for(c, 4);
        host->set_window_covered(false);
        held_for(c, 4);
        EXPECT_TRUE(keys.take().empty());
        c.hold(false);
        host->frame();
        c.hold(true);
        host->frame();
        EXPECT_THAT(keys.take(), ElementsAre("Down"));
        held_for(c, 2);
        EXPECT_FALSE(keys.take().empty());
        c.hold(false);
        host->frame();
        keys.take();
    }
}

bool config_opened = false;
ContextId config_id;

TEST_F(UiHost, EscapeOrTheToggleButtonOpensTheSettingsDuringPlay) {
    config_opened = false;
    config_id = ContextId::null();
    MenuHooks hooks;
    hooks.init_config_modal = [] { config_id = create_context(); };
    hooks.get_config_context_id = [] { return config_id; };
    hooks.open_config = [] {
        config_opened = true;
        show_context(config_id, "");
    };
    host->start(hooks);

    host->key_down(SDLK_ESCAPE);
    host->key_up(SDLK_ESCAPE);
    host->frame();
    EXPECT_FALSE(config_opened) << "not before the game runs";

    host->set_game_started(true);
    testing::internal::CaptureStderr();
    host->key_down(SDLK_ESCAPE);
    host->key_up(SDLK_ESCAPE);
    host->key_down(SDLK_ESCAPE);  // the same frame: opened once
    host->key_up(SDLK_ESCAPE);
    host->frame();
    EXPECT_TRUE(config_opened);
    hide_context(config_id);
    config_opened = false;
    host->key_down(SDLK_ESCAPE);
    host->key_up(SDLK_ESCAPE);
    host->frame();
    EXPECT_TRUE(config_opened);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(log.find("[qrv][ui] config menu opened (esc/menu button)\n"),
              log.rfind("[qrv][ui] config menu opened (esc/menu button)\n"));
    EXPECT_NE(log.find("config menu opened"), std::string::npos);

    // While it is shown, Escape is the menu's own.
    config_opened = false;
    host->key_down(SDLK_ESCAPE);
    host->key_up(SDLK_ESCAPE);
    host->frame();
    EXPECT_FALSE(config_opened);
    hide_context(config_id);

    // The toggle button (4 by default) of a controller without a profile is
    // no binding; in single-player mode the single-player profile answers.
    host->controller_button(SDL_CONTROLLER_BUTTON_BACK, true, 42);
    host->controller_button(SDL_CONTROLLER_BUTTON_BACK, false, 42);
    host->frame();
    EXPECT_FALSE(config_opened);
    zarnetinput::players::set_single_player_mode(true);
    host->controller_button(SDL_CONTROLLER_BUTTON_BACK, true, 42);
    host->frame();
    EXPECT_TRUE(config_opened);
    EXPECT_TRUE(host->messages().empty());
}

TEST_F(UiHost, ACapturingContextZeroesThePadState) {
    host->start();
    host->hold_scancode(SDL_SCANCODE_SPACE, true);  // A on the default keyboard
    auto buttons = [] {
        zarnetinput::poll_inputs();
        uint16_t pressed = 0;
        float x = 0, y = 0;
        zarnetinput::profiles::get_n64_input(0, &pressed, &x, &y);
        return pressed;
    };
    EXPECT_EQ(buttons(), 0x8000);
    ContextId id = menu(1);
    show_context(id, "");
    EXPECT_EQ(buttons(), 0);
    id.set_captures_input(false);
    EXPECT_EQ(buttons(), 0x8000);
}

TEST_F(UiHost, MouseJitterKeepsKeyboardModeAndAClickLeavesIt) {
    host->start();
    show_context(menu(2), "");
    host->key_down(SDLK_DOWN);
    host->frame();
    EXPECT_FALSE(get_cursor_visible());
    host->mouse_move(40, 50);  // 64 pixels from where the mouse last was
    host->frame();
    EXPECT_FALSE(get_cursor_visible());
    EXPECT_NE(focused_id(), "");
    host->mouse_button(40, 50, true);
    host->frame();
    EXPECT_TRUE(get_cursor_visible());
    host->mouse_move(300, 170);  // far enough, and in mouse mode anyway
    host->frame();
    EXPECT_TRUE(get_cursor_visible());
    host->controller_button(SDL_CONTROLLER_BUTTON_DPAD_DOWN, true);
    host->frame();
    EXPECT_FALSE(get_cursor_visible());
    EXPECT_TRUE(get_cont_active());
}

// The click that takes the mouse up keeps the focus it gives, after the
// keyboard or a controller alike; a move alone hides the focus they had.
TEST_F(UiHost, AClickLeavesWhatItPressedFocusedWhateverDeviceCameBefore) {
    host->start();
    show_context(menu(3), "");
    const std::function<void()> devices[] = {
        [&] { host->key_down(SDLK_DOWN); },
        [&] { host->controller_button(SDL_CONTROLLER_BUTTON_DPAD_DOWN, true); },
    };
    for (const auto& use_device : devices) {
        use_device();
        host->frame();
        ASSERT_FALSE(get_cursor_visible());
        ASSERT_NE(focused_id(), "");
        host->mouse_move(30, 80);  // over the third button
        host->mouse_button(30, 80, true);
        host->mouse_button(30, 80, false);
        host->frame();
        EXPECT_TRUE(get_cursor_visible());
        EXPECT_EQ(focused_id(), "b2");
        host->controller_button(SDL_CONTROLLER_BUTTON_DPAD_DOWN, false);
    }
    host->key_down(SDLK_UP);
    host->frame();
    ASSERT_EQ(focused_id(), "b1");
    host->mouse_move(300, 170);
    host->frame();
    EXPECT_TRUE(get_cursor_visible());
    EXPECT_NE(focused_id(), "b1");
}

bool background_input = false;

TEST_F(UiHost, TheBackgroundInputSettingBecomesTheJoystickHint) {
    background_input = false;
    MenuHooks hooks;
    hooks.background_input_enabled = [] { return background_input; };
    host->start(hooks);
    SDL_SetHint("SDL_JOYSTICK_ALLOW_BACKGROUND_EVENTS", "1");
    host->frame();  // the first frame sets it whatever it was
    EXPECT_STREQ(SDL_GetHint("SDL_JOYSTICK_ALLOW_BACKGROUND_EVENTS"), "0");
    background_input = true;
    host->frame();
    EXPECT_STREQ(SDL_GetHint("SDL_JOYSTICK_ALLOW_BACKGROUND_EVENTS"), "1");
}

TEST_F(UiHost, TheWindowElementCarriesMouseActiveInMouseMode) {
    host->start();
    ContextId id = menu(1);
    id.open();
    Element* window_element = id.create_element<Element>(id.get_root_element(), 0u, "div");
    window_element->set_id("window");
    id.close();
    show_context(id, "");
    auto mouse_active = [&] {
        std::lock_guard lock(ui_state_mutex());
        return window_element->get_rml_element()->HasAttribute("mouse-active");
    };
    host->frame();
    EXPECT_FALSE(mouse_active());
    host->mouse_button(5, 5, true);
    host->frame();
    EXPECT_TRUE(mouse_active());
    host->key_down(SDLK_DOWN);
    host->frame();
    EXPECT_FALSE(mouse_active());
}

bool debug_mode = false;

TEST_F(UiHost, F8TogglesTheDebuggerOnlyInDebugMode) {
    debug_mode = false;
    MenuHooks hooks;
    hooks.debug_mode_enabled = [] { return debug_mode; };
    host->start(hooks);
    const bool before = Rml::Debugger::IsVisible();
    host->key_down(SDLK_F8);
    host->frame();
    EXPECT_EQ(Rml::Debugger::IsVisible(), before);
    debug_mode = true;
    host->key_down(SDLK_F8);
    host->frame();
    EXPECT_NE(Rml::Debugger::IsVisible(), before);
    Rml::Debugger::SetVisible(before);
}

// The focus step after a key: keep a focusable focus, else the last hovered
// element, else the "autofocus" element, else the first focusable one.
TEST_F(UiHost, AKeyPutsFocusOnSomethingFocusable) {
    host->start();
    struct Case {
        const char* name;
        const char* body;
        const char* expected;
    };
    const Case cases[] = {
        {"autofocus attribute", "<button id='x' style='tab-index: auto'/><button id='y' autofocus style='tab-index: auto'/>", "y"},
        {"first focusable", "<div id='x'/><button id='y' style='tab-index: auto'/><button id='z' style='tab-index: auto'/>", "y"},
        {"nothing focusable", "<div id='x'/>", ""},
    };
    const zarnet_test::TempFolder folder("zarnetui-focus-step");
    for (const Case& c : cases) {
        const std::filesystem::path file = folder / "focus_step.rml";
        {
            std::ofstream out(file);
            out << "<rml><body>" << c.body << "</body></rml>";
            out.close();
            ASSERT_TRUE(out) << "cannot write " << file;
        }
        ContextId id = create_context(file);
        show_context(id, "");
        host->frame();
        {
            std::lock_guard lock(ui_state_mutex());
            if (Rml::Element* focus = Rml::GetContext("main")->GetFocusElement()) focus->Blur();
        }
        host->key_down(SDLK_a);
        host->frame();
        const std::string focus = focused_id();
        EXPECT_EQ(focus == "body" || focus.empty() ? std::string() : focus, c.expected) << c.name;
        hide_context(id);
        destroy_context(id);
    }

    // A focused focusable element keeps its focus; without one the last
    // hovered element gets it.
    std::vector<Element*> buttons;
    ContextId id = menu(3, &buttons, false);
    show_context(id, "");
    host->mouse_move(200, 100);
    host->mouse_move(30, 42);  // over the second button
    host->frame();
    {
        std::lock_guard lock(ui_state_mutex());
        id.get_root_element()->report_hovered_element(buttons[1]);
        if (Rml::Element* focus = Rml::GetContext("main")->GetFocusElement()) focus->Blur();
    }
    host->key_down(SDLK_a);
    host->frame();
    EXPECT_EQ(focused_id(), "b1");
    {
        std::lock_guard lock(ui_state_mutex());
        buttons[2]->focus();
    }
    host->key_down(SDLK_a);
    host->frame();
    EXPECT_EQ(focused_id(), "b2");
}

}  // namespace
