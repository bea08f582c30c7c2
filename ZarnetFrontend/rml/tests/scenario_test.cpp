// End to end: a settings page (radio labels, a slider built of draggable
// parts, a text field and a select) driven only by SDL events through the
// adapter, with the SDL system interface on the dummy video driver.

#include <zrml/Core.h>
#include <zrml/RmlSDL.h>
#include <zrml_testing/EventRecorder.h>
#include <zrml_testing/FixedFontEngine.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

namespace {

using zrml_testing::FunctionListener;
using zrml_testing::Label;
using Lines = std::vector<std::string>;

const char* kPage = R"(
<div id=radio style='display: flex; height: 40px'>
  <label id=off style='width: 100px; tab-index: auto; cursor: pointer'>Off</label>
  <label id=on style='width: 100px; tab-index: auto; cursor: pointer'>On</label>
</div>
<div id=slider style='height: 40px; tab-index: auto'>
  <div id=bar style='width: 200px; height: 40px; drag: drag'>
    <div id=handle style='width: 16px; height: 16px; drag: drag'/>
  </div>
</div>
<input id=name type=text style='width: 200px; height: 24px; tab-index: auto'/>
<select id=quality style='width: 200px; height: 30px; tab-index: auto'>
  <option value=low>Low</option><option value=high>High</option>
</select>
)";

class Scenario : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
  }
  static void TearDownTestSuite() { SDL_Quit(); }

  void SetUp() override {
    window = SDL_CreateWindow("settings", 0, 0, 640, 480, SDL_WINDOW_HIDDEN);
    ASSERT_NE(window, nullptr) << SDL_GetError();
    SDL_StopTextInput();
    system = std::make_unique<RmlSDL::SystemInterface_SDL>(
        window, [this](std::function<void()> task) { posted.push_back(std::move(task)); });
    Rml::SetSystemInterface(system.get());
    Rml::SetFontEngineInterface(&fonts);
    context = Rml::CreateContext("settings", {640, 480});
    document = context->CreateDocument();
    document->SetStyleSheetContainer(Rml::Factory::InstanceStyleSheetString(
        "div, input, select, selectvalue, option { display: block } selectarrow { display: none }", "page.rcss"));
    document->SetInnerRML(kPage);
    document->Show();
    context->Update();
  }
  void TearDown() override {
    Rml::RemoveContext("settings");
    Rml::SetFontEngineInterface(nullptr);
    Rml::SetSystemInterface(nullptr);
    system.reset();
    SDL_DestroyWindow(window);
  }

  void Deliver(const SDL_Event& e) {
    RmlSDL::InputEventHandler(context, window, e);
    context->Update();
    // The main thread runs what the UI posted.
    auto tasks = std::move(posted);
    posted.clear();
    for (auto& t : tasks) t();
  }
  void Move(int x, int y) {
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.x = x;
    e.motion.y = y;
    Deliver(e);
  }
  void Button(Uint32 type) {
    SDL_Event e{};
    e.type = type;
    e.button.button = SDL_BUTTON_LEFT;
    Deliver(e);
  }
  void Click(int x, int y) {
    Move(x, y);
    Button(SDL_MOUSEBUTTONDOWN);
    Button(SDL_MOUSEBUTTONUP);
  }
  void Key(SDL_Keycode key, Uint16 mod = 0) {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.keysym.sym = key;
    e.key.keysym.mod = mod;
    Deliver(e);
    e.type = SDL_KEYUP;
    Deliver(e);
  }
  void Type(const char* text) {
    SDL_Event e{};
    e.type = SDL_TEXTINPUT;
    SDL_strlcpy(e.text.text, text, sizeof(e.text.text));
    Deliver(e);
  }
  Rml::Element* Get(const char* id) { return document->GetElementById(id); }

  SDL_Window* window = nullptr;
  std::vector<std::function<void()>> posted;
  std::unique_ptr<RmlSDL::SystemInterface_SDL> system;
  zrml_testing::FixedFontEngine fonts;
  Rml::Context* context = nullptr;
  Rml::ElementDocument* document = nullptr;
};

TEST_F(Scenario, SettingsRowsDrivenBySdlEvents) {
  Lines events;
  Lines focus_path;
  std::string radio_value;
  float slider_value = -1;

  // What the widget layer would do: radio labels check on click, the slider
  // follows the pointer over its bar, the page records values and focus.
  FunctionListener radio([&](Rml::Event& e) {
    for (const char* id : {"off", "on"}) Get(id)->SetPseudoClass("checked", e.GetCurrentElement() == Get(id));
    radio_value = e.GetCurrentElement()->GetId();
  });
  Get("off")->AddEventListener("click", &radio);
  Get("on")->AddEventListener("click", &radio);
  FunctionListener pointer([&](Rml::Event& e) {
    Rml::Element* bar = Get("bar");
    const float t = (e.GetParameter<float>("mouse_x", 0) - bar->GetAbsoluteLeft()) / bar->GetClientWidth();
    slider_value = std::clamp(t, 0.f, 1.f) * 100.f;
    Get("slider")->Focus();
  });
  Get("bar")->AddEventListener("mousedown", &pointer);
  Get("bar")->AddEventListener("drag", &pointer);
  FunctionListener recorder([&](Rml::Event& e) {
    std::string line = e.GetType() + " " + Label(e.GetTargetElement());
    if (e.GetId() == Rml::EventId::Change) line += " " + e.GetParameter<std::string>("value", "?");
    events.push_back(line);
  });
  for (const char* type : {"change", "click", "dragstart", "dragend"}) document->AddEventListener(type, &recorder);
  FunctionListener focus([&](Rml::Event& e) { focus_path.push_back(Label(e.GetTargetElement())); });
  document->AddEventListener("focus", &focus, true);
  bool shortcut = false;  // a page-level "f" shortcut that typing must not trigger
  FunctionListener shortcuts([&](Rml::Event& e) {
    if (e.GetParameter<int>("key_identifier", 0) == Rml::Input::KI_F) shortcut = true;
  });
  document->AddEventListener("keydown", &shortcuts);

  // Radio: hovering the second label shows the pointer cursor, a click checks it.
  Click(150, 20);
  EXPECT_EQ(radio_value, "on");
  EXPECT_TRUE(Get("on")->IsPseudoClassSet("checked"));
  EXPECT_FALSE(Get("off")->IsPseudoClassSet("checked"));

  // Slider: press at a quarter of the bar, drag past its right end, release.
  Move(50, 60);
  Button(SDL_MOUSEBUTTONDOWN);
  EXPECT_FLOAT_EQ(slider_value, 25.f);
  Move(51, 60);  // jitter
  Move(150, 61);
  EXPECT_FLOAT_EQ(slider_value, 75.f);
  Move(400, 300);
  EXPECT_FLOAT_EQ(slider_value, 100.f);
  Button(SDL_MOUSEBUTTONUP);

  // Text field: text before it has the focus goes nowhere; a click focuses
  // it and typing edits it. SDL's text input is the host's to keep on, which
  // the field's focus does not change.
  Type("q");
  Click(20, 90);
  EXPECT_FALSE(SDL_IsTextInputActive());
  Type("Ze");
  Type("d");
  Key(SDLK_f);  // its text would arrive as text input; the key itself goes nowhere
  Key(SDLK_BACKSPACE);
  Key(SDLK_a, KMOD_LCTRL);
  Key(SDLK_c, KMOD_LCTRL);
  EXPECT_FALSE(shortcut);
  auto* name = dynamic_cast<Rml::ElementFormControlInput*>(Get("name"));
  ASSERT_NE(name, nullptr);
  EXPECT_EQ(name->GetValue(), "Ze");
  char* clipboard = SDL_GetClipboardText();
  EXPECT_STREQ(clipboard, "Ze") << "Ctrl+C reached SDL's clipboard through the main thread";
  SDL_free(clipboard);

  // Tab to the select; Return opens it, Down twice and Return choose the second option.
  Key(SDLK_TAB);
  auto* quality = dynamic_cast<Rml::ElementFormControlSelect*>(Get("quality"));
  ASSERT_NE(quality, nullptr);
  EXPECT_EQ(context->GetFocusElement(), quality);
  Type("x");
  EXPECT_EQ(name->GetValue(), "Ze") << "text after the field lost the focus";
  Key(SDLK_RETURN);
  EXPECT_TRUE(quality->IsSelectBoxVisible());
  EXPECT_TRUE(quality->GetValueElement()->IsPseudoClassSet("checked"));
  Key(SDLK_DOWN);
  Key(SDLK_DOWN);
  Key(SDLK_KP_ENTER);
  EXPECT_FALSE(quality->IsSelectBoxVisible());
  EXPECT_EQ(quality->GetValue(), "high");
  EXPECT_EQ(quality->GetAttribute<std::string>("value", ""), "high");
  EXPECT_EQ(context->GetFocusElement(), quality);

  EXPECT_EQ(events, (Lines{"click on", "dragstart bar", "dragend bar", "click name", "change name Ze", "change name Zed", "change name Ze", "click quality",
                           "change quality high"}));
  // Entering ancestors get focus too, outermost first; going back up to the select sends it none.
  EXPECT_EQ(focus_path,
            (Lines{"radio", "on", "slider", "name", "quality", "selectbox", "option", "option"}));

  // The listeners above live in this scope: the page goes first.
  Rml::RemoveContext("settings");
}

}  // namespace
