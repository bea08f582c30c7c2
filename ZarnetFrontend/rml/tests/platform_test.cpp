// SDL platform: key, modifier, button and wheel conversion, point-to-pixel
// scaling, the event handler and the SDL system interface (on SDL's dummy
// video driver, with a recording main-thread poster).

#include <zrml/Core.h>
#include <zrml/RmlSDL.h>
#include <zrml_testing/EventRecorder.h>
#include <zrml_testing/FixedFontEngine.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace Rml::Input;
using namespace std::chrono_literals;
using Kind = RmlSDL::InputEvent::Kind;

TEST(SdlKeys, ConvertKeyCoversTheKeysTheUiUses) {
  struct Case {
    SDL_Keycode sdl;
    KeyIdentifier expected;
  };
  const Case cases[] = {
      {SDLK_a, KI_A},           {SDLK_f, KI_F},           {SDLK_z, KI_Z},           {SDLK_0, KI_0},
      {SDLK_9, KI_9},           {SDLK_F1, KI_F1},         {SDLK_F12, KI_F12},       {SDLK_F13, KI_F13},
      {SDLK_F15, KI_F15},       {SDLK_F17, KI_F17},       {SDLK_F24, KI_F24},       {SDLK_RETURN, KI_RETURN},
      {SDLK_KP_ENTER, KI_NUMPADENTER}, {SDLK_ESCAPE, KI_ESCAPE}, {SDLK_BACKSPACE, KI_BACK}, {SDLK_TAB, KI_TAB},
      {SDLK_SPACE, KI_SPACE},   {SDLK_DELETE, KI_DELETE}, {SDLK_INSERT, KI_INSERT}, {SDLK_HOME, KI_HOME},
      {SDLK_END, KI_END},       {SDLK_PAGEUP, KI_PRIOR},  {SDLK_PAGEDOWN, KI_NEXT}, {SDLK_LEFT, KI_LEFT},
      {SDLK_RIGHT, KI_RIGHT},   {SDLK_UP, KI_UP},         {SDLK_DOWN, KI_DOWN},     {SDLK_LSHIFT, KI_LSHIFT},
      {SDLK_RCTRL, KI_RCONTROL}, {SDLK_LALT, KI_LMENU},   {SDLK_RGUI, KI_RMETA},    {SDLK_KP_0, KI_NUMPAD0},
      {SDLK_KP_7, KI_NUMPAD7},  {SDLK_KP_MINUS, KI_SUBTRACT}, {SDLK_COMMA, KI_OEM_COMMA}, {SDLK_SLASH, KI_OEM_2},
      {SDLK_QUOTE, KI_OEM_7},   {SDLK_AUDIOPLAY, KI_UNKNOWN}, {SDLK_UNKNOWN, KI_UNKNOWN},
  };
  for (const Case& c : cases) EXPECT_EQ(RmlSDL::ConvertKey(c.sdl), c.expected) << SDL_GetKeyName(c.sdl);
  // F15..F24 stay consecutive, so KI_F15 + n names the n-th key above F15.
  for (int n = 0; n < 10; ++n) EXPECT_EQ(RmlSDL::ConvertKey(0x4000006A + n), KI_F15 + n);
}

TEST(SdlKeys, ModifiersAndButtonsMap) {
  EXPECT_EQ(RmlSDL::ConvertKeyModifiers(KMOD_NONE), 0);
  EXPECT_EQ(RmlSDL::ConvertKeyModifiers(KMOD_LCTRL | KMOD_RSHIFT), KM_CTRL | KM_SHIFT);
  EXPECT_EQ(RmlSDL::ConvertKeyModifiers(KMOD_RALT | KMOD_LGUI), KM_ALT | KM_META);
  EXPECT_EQ(RmlSDL::ConvertKeyModifiers(KMOD_CAPS | KMOD_NUM | KMOD_SCROLL), KM_CAPSLOCK | KM_NUMLOCK | KM_SCROLLLOCK);
  EXPECT_EQ(RmlSDL::ConvertMouseButton(SDL_BUTTON_LEFT), 0);
  EXPECT_EQ(RmlSDL::ConvertMouseButton(SDL_BUTTON_RIGHT), 1);
  EXPECT_EQ(RmlSDL::ConvertMouseButton(SDL_BUTTON_MIDDLE), 2);
  EXPECT_EQ(RmlSDL::ConvertMouseButton(SDL_BUTTON_X1), -1);
}

SDL_Event Motion(int x, int y) {
  SDL_Event e{};
  e.type = SDL_MOUSEMOTION;
  e.motion.x = x;
  e.motion.y = y;
  return e;
}
SDL_Event Button(Uint32 type, Uint8 button) {
  SDL_Event e{};
  e.type = type;
  e.button.button = button;
  return e;
}
SDL_Event Wheel(int y, Uint32 direction) {
  SDL_Event e{};
  e.type = SDL_MOUSEWHEEL;
  e.wheel.y = y;
  e.wheel.direction = direction;
  return e;
}
SDL_Event Key(Uint32 type, SDL_Keycode key, Uint16 mod) {
  SDL_Event e{};
  e.type = type;
  e.key.keysym.sym = key;
  e.key.keysym.mod = mod;
  return e;
}
SDL_Event Window(Uint8 what) {
  SDL_Event e{};
  e.type = SDL_WINDOWEVENT;
  e.window.event = what;
  return e;
}
SDL_Event Text(const char* text) {
  SDL_Event e{};
  e.type = SDL_TEXTINPUT;
  SDL_strlcpy(e.text.text, text, sizeof(e.text.text));
  return e;
}

TEST(SdlEvents, TranslateScalesPointsToPixelsAndMapsEachKind) {
  // A 640x480-point window with a 1280x960 drawable doubles positions.
  auto move = RmlSDL::TranslateEvent(Motion(100, 37), {2, 2});
  ASSERT_TRUE(move);
  EXPECT_EQ(move->kind, Kind::MouseMove);
  EXPECT_EQ(move->position, (Rml::Vector2i{200, 74}));
  EXPECT_EQ(RmlSDL::TranslateEvent(Motion(3, 5), {1.5f, 1.5f})->position, (Rml::Vector2i{5, 8}));

  auto down = RmlSDL::TranslateEvent(Button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_RIGHT), {1, 1});
  ASSERT_TRUE(down);
  EXPECT_EQ(down->kind, Kind::MouseDown);
  EXPECT_EQ(down->button, 1);
  EXPECT_EQ(RmlSDL::TranslateEvent(Button(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT), {1, 1})->kind, Kind::MouseUp);
  EXPECT_FALSE(RmlSDL::TranslateEvent(Button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_X2), {1, 1}));

  // Wheel up (positive y) scrolls up: a negative step; flipped devices report the other sign.
  EXPECT_EQ(RmlSDL::TranslateEvent(Wheel(1, SDL_MOUSEWHEEL_NORMAL), {1, 1})->wheel, -1.f);
  EXPECT_EQ(RmlSDL::TranslateEvent(Wheel(-2, SDL_MOUSEWHEEL_NORMAL), {1, 1})->wheel, 2.f);
  EXPECT_EQ(RmlSDL::TranslateEvent(Wheel(1, SDL_MOUSEWHEEL_FLIPPED), {1, 1})->wheel, 1.f);
  EXPECT_FALSE(RmlSDL::TranslateEvent(Wheel(0, SDL_MOUSEWHEEL_NORMAL), {1, 1})) << "horizontal only";

  auto key = RmlSDL::TranslateEvent(Key(SDL_KEYDOWN, SDLK_a, KMOD_LCTRL), {1, 1});
  ASSERT_TRUE(key);
  EXPECT_EQ(key->kind, Kind::KeyDown);
  EXPECT_EQ(key->key, KI_A);
  EXPECT_EQ(key->modifiers, KM_CTRL);
  EXPECT_EQ(RmlSDL::TranslateEvent(Key(SDL_KEYUP, SDLK_KP_ENTER, 0), {1, 1})->key, KI_NUMPADENTER);
  EXPECT_EQ(RmlSDL::TranslateEvent(Text("\xC3\xA9t\xC3\xA9"), {1, 1})->text, "\xC3\xA9t\xC3\xA9");
  // A long composition comes in parts, each with the code point it starts at.
  SDL_Event editing{};
  editing.type = SDL_TEXTEDITING;
  SDL_strlcpy(editing.edit.text, "\xC3\xA1", sizeof(editing.edit.text));
  editing.edit.start = 12;
  auto composition = RmlSDL::TranslateEvent(editing, {1, 1});
  ASSERT_TRUE(composition);
  EXPECT_EQ(composition->kind, Kind::TextEditing);
  EXPECT_EQ(composition->text, "\xC3\xA1");
  EXPECT_EQ(composition->start, 12);
  EXPECT_EQ(RmlSDL::TranslateEvent(Window(SDL_WINDOWEVENT_LEAVE), {1, 1})->kind, Kind::MouseLeave);
  EXPECT_EQ(RmlSDL::TranslateEvent(Window(SDL_WINDOWEVENT_FOCUS_LOST), {1, 1})->kind, Kind::KeyboardLost);
  // A commit the host marked keeps its text, a full event's worth of it too.
  SDL_Event commit = Text("\xEA\xB8\x80");
  RmlSDL::MarkInputMethodText(commit);
  EXPECT_NE(commit.type, Uint32(SDL_TEXTINPUT));
  EXPECT_TRUE(RmlSDL::IsInputMethodText(commit));
  EXPECT_FALSE(RmlSDL::IsInputMethodText(Text("a")));
  auto committed = RmlSDL::TranslateEvent(commit, {1, 1});
  ASSERT_TRUE(committed);
  EXPECT_EQ(committed->kind, Kind::InputMethodText);
  EXPECT_EQ(committed->text, "\xEA\xB8\x80");
  const std::string full(sizeof(commit.text.text), 'x');
  std::memcpy(commit.text.text, full.data(), full.size());
  EXPECT_EQ(RmlSDL::TranslateEvent(commit, {1, 1})->text, full) << "no terminator";
  EXPECT_EQ(RmlSDL::TranslateEvent(RmlSDL::InputMethodSyncedEvent(), {1, 1})->kind, Kind::InputMethodSynced);
  EXPECT_FALSE(RmlSDL::IsCompositionReset(RmlSDL::InputMethodSyncedEvent()));
  EXPECT_FALSE(RmlSDL::IsInputMethodSynced(RmlSDL::CompositionResetEvent()));

  // Ignored: size changes (the host sets the context's dimensions) and the rest.
  for (Uint8 what : {Uint8(SDL_WINDOWEVENT_RESIZED), Uint8(SDL_WINDOWEVENT_SIZE_CHANGED), Uint8(SDL_WINDOWEVENT_ENTER)})
    EXPECT_FALSE(RmlSDL::TranslateEvent(Window(what), {1, 1}));
  SDL_Event quit{};
  quit.type = SDL_QUIT;
  EXPECT_FALSE(RmlSDL::TranslateEvent(quit, {1, 1}));
  EXPECT_EQ(RmlSDL::TranslateEvent(RmlSDL::CompositionResetEvent(), {1, 1})->kind, Kind::CompositionReset);
  SDL_Event user = RmlSDL::CompositionResetEvent();
  user.user.data1 = nullptr;  // another user event with the same code
  EXPECT_FALSE(RmlSDL::TranslateEvent(user, {1, 1}));
}

// SDL on the dummy video driver, a hidden window, and a poster that queues
// tasks until the test runs them.
class SdlSystem : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
  }
  static void TearDownTestSuite() { SDL_Quit(); }
  void SetUp() override {
    window = SDL_CreateWindow("ui", 0, 0, 640, 480, SDL_WINDOW_HIDDEN);
    ASSERT_NE(window, nullptr) << SDL_GetError();
    SDL_StopTextInput();
    system = std::make_unique<RmlSDL::SystemInterface_SDL>(window, [this](std::function<void()> task) {
      posted.push_back(std::move(task));
    });
  }
  void TearDown() override {
    Rml::SetSystemInterface(nullptr);
    system.reset();
    SDL_DestroyWindow(window);
  }
  void RunPosted() {
    auto tasks = std::move(posted);
    posted.clear();
    for (auto& t : tasks) t();
  }
  static std::string SdlClipboard() {
    char* text = SDL_GetClipboardText();
    std::string out = text ? text : "";
    SDL_free(text);
    return out;
  }

  SDL_Window* window = nullptr;
  std::vector<std::function<void()>> posted;
  std::unique_ptr<RmlSDL::SystemInterface_SDL> system;
};

TEST_F(SdlSystem, CopiesArePostedAndEachPasteReadsTheClipboardAsItWasAtItsKey) {
  SDL_SetClipboardText("before");
  system->SetClipboardText("copied name");
  EXPECT_EQ(SdlClipboard(), "before") << "SDL is only touched on the main thread";
  ASSERT_EQ(posted.size(), 1u);
  RunPosted();
  EXPECT_EQ(SdlClipboard(), "copied name");

  // A paste key's read is posted as the key is queued; the key waits for it.
  RmlSDL::Clipboard& clipboard = system->GetClipboard();
  SDL_SetClipboardText("from elsewhere");
  const uint64_t first = clipboard.Request();
  SDL_SetClipboardText("later still");
  EXPECT_FALSE(clipboard.Ready(first)) << "the read has not run";
  RunPosted();
  ASSERT_TRUE(clipboard.Ready(first));
  std::string read;
  system->GetClipboardText(read);
  EXPECT_EQ(read, "later still") << "what SDL held when the read ran";

  // Read before the UI's own copy reached SDL, a paste the UI handles after
  // that copy pastes the copy; read after it, what SDL holds then.
  const uint64_t before_copy = clipboard.Request();
  system->SetClipboardText("mine");
  RunPosted();  // the read, then the copy
  ASSERT_TRUE(clipboard.Ready(before_copy));
  system->GetClipboardText(read);
  EXPECT_EQ(read, "mine");
  SDL_SetClipboardText("another program's");
  const uint64_t after_copy = clipboard.Request();
  RunPosted();
  ASSERT_TRUE(clipboard.Ready(after_copy));
  system->GetClipboardText(read);
  EXPECT_EQ(read, "another program's");

  // An answer is handed out once; a forgotten ticket pastes nothing.
  EXPECT_TRUE(clipboard.Ready(after_copy));
  system->GetClipboardText(read);
  EXPECT_EQ(read, "");
}

// However many paste keys wait, each gets the text its read brought.
TEST_F(SdlSystem, EveryPasteKeyGetsItsReadsTextHoweverManyWait) {
  RmlSDL::Clipboard& clipboard = system->GetClipboard();
  std::vector<uint64_t> tickets;
  for (int i = 0; i < 200; ++i) {
    SDL_SetClipboardText(("text " + std::to_string(i)).c_str());
    tickets.push_back(clipboard.Request());
    RunPosted();
  }
  std::string read;
  for (size_t i = 0; i < tickets.size(); ++i) {
    ASSERT_TRUE(clipboard.Ready(tickets[i])) << i;
    system->GetClipboardText(read);
    EXPECT_EQ(read, "text " + std::to_string(i));
  }
}

// A read the main thread has not run within its answer time is given up, said
// once; the UI's own copy, when the read was asked for before it reached SDL,
// waits for no read at all and says nothing.
TEST_F(SdlSystem, APasteWaitsNoLongerThanItsAnswerTimeAndNotAtAllForTheUIsOwnCopy) {
  auto clipboard = std::make_shared<RmlSDL::Clipboard>(
      RmlSDL::MakeSDLClipboardReader([this](std::function<void()> task) { posted.push_back(std::move(task)); }, 0ms),
      [this](std::function<void()> task) { posted.push_back(std::move(task)); });
  SDL_SetClipboardText("not read in time");
  testing::internal::CaptureStderr();
  const uint64_t late = clipboard->Request();
  ASSERT_TRUE(clipboard->Ready(late)) << "its time is over";
  EXPECT_EQ(clipboard->Pasted(), "");
  RunPosted();
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "[clipboard] The clipboard's owner did not answer within 0 ms; nothing was pasted.\n");

  auto patient = std::make_shared<RmlSDL::Clipboard>(
      RmlSDL::MakeSDLClipboardReader([this](std::function<void()> task) { posted.push_back(std::move(task)); }, 1h),
      [this](std::function<void()> task) { posted.push_back(std::move(task)); });
  testing::internal::CaptureStderr();
  const uint64_t before_copy = patient->Request();
  patient->Copy("copied");
  ASSERT_TRUE(patient->Ready(before_copy)) << "the copy is the paste: no read to wait for";
  EXPECT_EQ(patient->Pasted(), "copied");
  RunPosted();  // the read, which nothing waits for any more, then the copy
  EXPECT_EQ(SdlClipboard(), "copied");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

// The reader hears of each copy as the program's own once SDL holds it (on
// the main thread), so a paste that finds the program the owner can paste
// it without asking; not before.
TEST_F(SdlSystem, TheReaderIsToldOfEachCopyOnceSDLHoldsIt) {
  struct Reader : RmlSDL::ClipboardReader {
    uint64_t Request() override { return ++last; }
    std::optional<std::string> Take(uint64_t) override { return std::string(); }
    void Forget(uint64_t) override {}
    void Owned(const std::string& text) override { told.push_back(text + " / SDL holds " + SdlClipboard()); }
    uint64_t last = 0;
    std::vector<std::string> told;
  };
  auto reader = std::make_shared<Reader>();
  RmlSDL::Clipboard clipboard(reader, [this](std::function<void()> task) { posted.push_back(std::move(task)); });
  clipboard.Copy("first");
  clipboard.Copy("second");
  EXPECT_TRUE(reader->told.empty()) << "SDL has neither yet";
  RunPosted();
  EXPECT_EQ(reader->told, (std::vector<std::string>{"first / SDL holds first", "second / SDL holds second"}));
}

// The candidates' place is posted; SDL's text input is the host's, whichever
// state it is in, and the field taking the keyboard reads no clipboard.
TEST_F(SdlSystem, KeyboardActivationIsPostedAndLeavesTextInputAndTheClipboardAlone) {
  SDL_SetClipboardText("paste me");
  system->ActivateKeyboard({120, 40}, 24);
  EXPECT_EQ(posted.size(), 1u) << "the candidates' place";
  RunPosted();
  EXPECT_FALSE(SDL_IsTextInputActive());

  SDL_StartTextInput();
  system->ActivateKeyboard({130, 40}, 24);
  EXPECT_EQ(posted.size(), 1u);
  RunPosted();
  system->DeactivateKeyboard();
  EXPECT_TRUE(posted.empty());
  EXPECT_TRUE(SDL_IsTextInputActive());
}

// Ending a composition resets the input method by stopping SDL's text input
// and starting it again (only when it is on: off, it was reset as it
// stopped), on the main thread, then queues the mark the context waits for.
TEST_F(SdlSystem, EndingACompositionResetsTheInputMethodAndQueuesTheResetsMark) {
  auto marks = [] {
    SDL_PumpEvents();
    SDL_Event events[8];
    const int n = SDL_PeepEvents(events, 8, SDL_GETEVENT, SDL_USEREVENT, SDL_USEREVENT);
    int found = 0;
    for (int i = 0; i < n; ++i) found += RmlSDL::IsCompositionReset(events[i]);
    return found;
  };
  marks();
  for (const bool on : {true, false}) {
    SCOPED_TRACE(on ? "text input on" : "text input off");
    if (on) SDL_StartTextInput();
    else SDL_StopTextInput();
    system->EndComposition();
    EXPECT_EQ(marks(), 0) << "nothing before the main thread runs it";
    ASSERT_EQ(posted.size(), 1u);
    RunPosted();
    EXPECT_EQ(SDL_IsTextInputActive() == SDL_TRUE, on);
    EXPECT_EQ(marks(), 1);
  }
}

TEST_F(SdlSystem, CursorChangesArePostedOnlyWhenTheNameChanges) {
  system->SetMouseCursor("");  // already the default
  EXPECT_TRUE(posted.empty());
  system->SetMouseCursor("pointer");
  system->SetMouseCursor("pointer");
  EXPECT_EQ(posted.size(), 1u);
  system->SetMouseCursor("");
  EXPECT_EQ(posted.size(), 2u);
  RunPosted();  // the dummy driver has no cursors: the tasks must cope
}

TEST_F(SdlSystem, ClockPixelScaleAndInlinePosting) {
  const double t0 = system->GetElapsedTime();
  EXPECT_GE(t0, 0.0);
  EXPECT_GE(system->GetElapsedTime(), t0);
  EXPECT_EQ(RmlSDL::GetPixelScale(window), (Rml::Vector2f{1, 1}));
  EXPECT_EQ(RmlSDL::GetPixelScale(nullptr), (Rml::Vector2f{1, 1}));
  // Without a poster the calls run at once (single-threaded hosts).
  RmlSDL::SystemInterface_SDL inline_system(window, nullptr);
  inline_system.SetClipboardText("inline");
  EXPECT_EQ(SdlClipboard(), "inline");
}

TEST_F(SdlSystem, KeyAndTextEventsReachTheContext) {
  Rml::Context* context = Rml::CreateContext("sdl", {640, 480});
  ASSERT_NE(context, nullptr);
  std::vector<std::string> seen;
  zrml_testing::FunctionListener listener([&](Rml::Event& e) {
    seen.push_back(e.GetType() + ":" + std::to_string(e.GetParameter<int>("key_identifier", -1)) + ":" +
                   e.GetParameter<std::string>("text", ""));
  });
  context->GetRootElement()->AddEventListener("keydown", &listener);
  context->GetRootElement()->AddEventListener("keyup", &listener);
  context->GetRootElement()->AddEventListener("textinput", &listener);
  RmlSDL::InputEventHandler(context, window, Key(SDL_KEYDOWN, SDLK_F17, 0));
  RmlSDL::InputEventHandler(context, window, Key(SDL_KEYUP, SDLK_RETURN, 0));
  RmlSDL::InputEventHandler(context, window, Text("f"));
  RmlSDL::InputEventHandler(context, window, Window(SDL_WINDOWEVENT_RESIZED));
  EXPECT_EQ(seen, (std::vector<std::string>{"keydown:" + std::to_string(KI_F17) + ":",
                                            "keyup:" + std::to_string(KI_RETURN) + ":", "textinput:-1:f"}));
  context->GetRootElement()->RemoveEventListener("keydown", &listener);
  context->GetRootElement()->RemoveEventListener("keyup", &listener);
  context->GetRootElement()->RemoveEventListener("textinput", &listener);
  Rml::RemoveContext("sdl");
}

TEST_F(SdlSystem, MouseEventsReachTheElementUnderThePointerAndTheCursorFollowsIt) {
  zrml_testing::FixedFontEngine fonts;
  Rml::SetFontEngineInterface(&fonts);
  Rml::SetSystemInterface(system.get());
  Rml::Context* context = Rml::CreateContext("sdl_mouse", {640, 480});
  Rml::ElementDocument* document = context->CreateDocument();
  document->SetStyleSheetContainer(Rml::Factory::InstanceStyleSheetString("div { display: block }", "sdl.rcss"));
  document->SetInnerRML("<div id=btn style='width: 100px; height: 50px; cursor: pointer'/>");
  document->Show();
  context->Update();
  Rml::Element* btn = document->GetElementById("btn");
  ASSERT_NE(btn, nullptr);
  std::vector<std::string> seen;
  zrml_testing::FunctionListener listener([&](Rml::Event& e) {
    std::string line = e.GetType();
    if (e.GetType() == "mousescroll") line += " " + std::to_string(e.GetParameter<float>("wheel_delta_y", 0));
    if (e.GetType() == "mousedown") line += " " + std::to_string(e.GetParameter<int>("button", -1));
    seen.push_back(line);
  });
  for (const char* type : {"mouseover", "mousedown", "click", "mousescroll", "mouseout"})
    btn->AddEventListener(type, &listener);

  RmlSDL::InputEventHandler(context, window, Motion(20, 10));
  EXPECT_EQ(context->GetHoverElement(), btn);
  EXPECT_EQ(posted.size(), 1u) << "the pointer cursor, posted";
  RmlSDL::InputEventHandler(context, window, Button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT));
  RmlSDL::InputEventHandler(context, window, Button(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT));
  RmlSDL::InputEventHandler(context, window, Wheel(1, SDL_MOUSEWHEEL_NORMAL));
  RmlSDL::InputEventHandler(context, window, Window(SDL_WINDOWEVENT_LEAVE));
  EXPECT_EQ(context->GetHoverElement(), nullptr);
  EXPECT_EQ(posted.size(), 2u) << "back to the arrow after leaving";
  EXPECT_EQ(seen, (std::vector<std::string>{"mouseover", "mousedown 0", "click", "mousescroll -1.000000", "mouseout"}));
  RunPosted();

  for (const char* type : {"mouseover", "mousedown", "click", "mousescroll", "mouseout"})
    btn->RemoveEventListener(type, &listener);
  Rml::RemoveContext("sdl_mouse");
  Rml::SetFontEngineInterface(nullptr);
}

TEST(Debugger, IsAStubThatKeepsItsFlagAndSaysOnceThatThereIsNoOverlay) {
  struct Log : Rml::SystemInterface {
    bool LogMessage(Rml::Log::Type, const Rml::String& m) override {
      messages.push_back(m);
      return true;
    }
    std::vector<std::string> messages;
  } log;
  Rml::SetSystemInterface(&log);
  EXPECT_TRUE(Rml::Debugger::Initialise(nullptr));
  Rml::Debugger::SetVisible(true);
  EXPECT_TRUE(Rml::Debugger::IsVisible());
  Rml::Debugger::SetVisible(false);
  EXPECT_FALSE(Rml::Debugger::IsVisible());
  Rml::Debugger::Shutdown();
  Rml::SetSystemInterface(nullptr);
  EXPECT_EQ(log.messages.size(), 1u);
}

}  // namespace
