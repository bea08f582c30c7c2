/*
 * Connects the UI library to SDL. An SDL event goes through InputEventHandler, which has
 * TranslateEvent turn it into a neutral input event and then calls the matching method of the
 * context. Clipboard access, cursor changes and text input control run as tasks handed to a
 * poster, meant for the main thread; without a poster they run at once on the calling thread.
 * Those tasks hold shared state instead of pointers to their owners, so they may run after the
 * owner is gone. A paste takes two steps: Request gives a ticket, and Ready is polled with it
 * until the text is there. The debugger functions at the end only keep a visibility flag.
 */
#include <zrml/Core.h>
#include <zrml/RmlSDL.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <map>
#include <mutex>
#include <utility>

namespace RmlSDL {

using namespace Rml::Input;

namespace {
// The marks' user events: their codes and the address of this tag tell them
// from other user events.
const char mark_tag = 0;
// The two codes must differ: both marks have the same event type and the same tag address.
constexpr Sint32 composition_reset_code = 0x696d65;
constexpr Sint32 input_method_synced_code = 0x696d73;

// The const_cast only satisfies the type of data1. The tag is compared by address and never
// written through this pointer.
SDL_Event Mark(Sint32 code) {
  SDL_Event event{};
  event.type = SDL_USEREVENT;
  event.user.code = code;
  event.user.data1 = const_cast<char*>(&mark_tag);
  return event;
}

// The type is checked first because the user fields mean something only in a user event.
bool IsMark(const SDL_Event& event, Sint32 code) {
  return event.type == SDL_USEREVENT && event.user.code == code && event.user.data1 == &mark_tag;
}

// Registered once: an event type of the program's own, laid out as
// SDL_TextInputEvent. Never SDL_USEREVENT itself, which the marks and other
// unregistered user events share.
Uint32 InputMethodTextType() {
  // A function-local static is initialised once even when several threads arrive together, so one
  // type serves the whole run.
  static const Uint32 type = [] {
    const Uint32 first = SDL_RegisterEvents(1);
    // SDL hands out types from SDL_USEREVENT upward, so the first registration in a program gets
    // that very value. A second call then takes the next one. When none are left SDL returns
    // Uint32(-1), which the callers test for.
    return first == SDL_USEREVENT ? SDL_RegisterEvents(1) : first;
  }();
  return type;
}
}  // namespace

SDL_Event CompositionResetEvent() { return Mark(composition_reset_code); }

bool IsCompositionReset(const SDL_Event& event) { return IsMark(event, composition_reset_code); }

// Changes the type in place and leaves the text where it is, so IsInputMethodText can later tell
// it from typed text. If no type could be registered, the event stays an ordinary SDL_TEXTINPUT.
void MarkInputMethodText(SDL_Event& text_input) {
  if (text_input.type == SDL_TEXTINPUT && InputMethodTextType() != Uint32(-1)) text_input.type = InputMethodTextType();
}

bool IsInputMethodText(const SDL_Event& event) {
  const Uint32 type = InputMethodTextType();
  return type != Uint32(-1) && event.type == type;
}

SDL_Event InputMethodSyncedEvent() { return Mark(input_method_synced_code); }

bool IsInputMethodSynced(const SDL_Event& event) { return IsMark(event, input_method_synced_code); }

// The range tests rely on consecutive values in both enumerations: SDLK_c is SDLK_a + 2 and gives
// KI_A + 2. F1 to F12 and F13 to F24 are separate because SDL does not number them in one run.
KeyIdentifier ConvertKey(SDL_Keycode key) {
  if (key >= SDLK_a && key <= SDLK_z) return KeyIdentifier(KI_A + (key - SDLK_a));
  if (key >= SDLK_0 && key <= SDLK_9) return KeyIdentifier(KI_0 + (key - SDLK_0));
  if (key >= SDLK_F1 && key <= SDLK_F12) return KeyIdentifier(KI_F1 + (key - SDLK_F1));
  if (key >= SDLK_F13 && key <= SDLK_F24) return KeyIdentifier(KI_F13 + (key - SDLK_F13));
  if (key >= SDLK_KP_1 && key <= SDLK_KP_9) return KeyIdentifier(KI_NUMPAD1 + (key - SDLK_KP_1));
  switch (key) {
    case SDLK_SPACE: return KI_SPACE;
    case SDLK_RETURN: return KI_RETURN;
    case SDLK_KP_ENTER: return KI_NUMPADENTER;
    case SDLK_ESCAPE: return KI_ESCAPE;
    case SDLK_BACKSPACE: return KI_BACK;
    case SDLK_TAB: return KI_TAB;
    case SDLK_DELETE: return KI_DELETE;
    case SDLK_INSERT: return KI_INSERT;
    case SDLK_HOME: return KI_HOME;
    case SDLK_END: return KI_END;
    case SDLK_PAGEUP: return KI_PRIOR;
    case SDLK_PAGEDOWN: return KI_NEXT;
    case SDLK_LEFT: return KI_LEFT;
    case SDLK_RIGHT: return KI_RIGHT;
    case SDLK_UP: return KI_UP;
    case SDLK_DOWN: return KI_DOWN;
    case SDLK_CLEAR: return KI_CLEAR;
    case SDLK_PAUSE: return KI_PAUSE;
    case SDLK_CAPSLOCK: return KI_CAPITAL;
    case SDLK_NUMLOCKCLEAR: return KI_NUMLOCK;
    case SDLK_SCROLLLOCK: return KI_SCROLL;
    case SDLK_PRINTSCREEN: return KI_SNAPSHOT;
    case SDLK_HELP: return KI_HELP;
    case SDLK_APPLICATION: return KI_APPS;
    case SDLK_SELECT: return KI_SELECT;
    case SDLK_EXECUTE: return KI_EXECUTE;
    case SDLK_LSHIFT: return KI_LSHIFT;
    case SDLK_RSHIFT: return KI_RSHIFT;
    case SDLK_LCTRL: return KI_LCONTROL;
    case SDLK_RCTRL: return KI_RCONTROL;
    case SDLK_LALT: return KI_LMENU;
    case SDLK_RALT: return KI_RMENU;
    case SDLK_LGUI: return KI_LMETA;
    case SDLK_RGUI: return KI_RMETA;
    // Not part of the keypad range above, because SDL numbers keypad 0 after keypad 9.
    case SDLK_KP_0: return KI_NUMPAD0;
    case SDLK_KP_MULTIPLY: return KI_MULTIPLY;
    case SDLK_KP_PLUS: return KI_ADD;
    case SDLK_KP_MINUS: return KI_SUBTRACT;
    case SDLK_KP_PERIOD: return KI_DECIMAL;
    case SDLK_KP_DIVIDE: return KI_DIVIDE;
    case SDLK_SEMICOLON: return KI_OEM_1;
    case SDLK_EQUALS: return KI_OEM_PLUS;
    case SDLK_COMMA: return KI_OEM_COMMA;
    case SDLK_MINUS: return KI_OEM_MINUS;
    case SDLK_PERIOD: return KI_OEM_PERIOD;
    case SDLK_SLASH: return KI_OEM_2;
    case SDLK_BACKQUOTE: return KI_OEM_3;
    case SDLK_LEFTBRACKET: return KI_OEM_4;
    case SDLK_BACKSLASH: return KI_OEM_5;
    case SDLK_RIGHTBRACKET: return KI_OEM_6;
    case SDLK_QUOTE: return KI_OEM_7;
    // A key without a mapping is still reported, as KI_UNKNOWN; TranslateEvent does not drop it.
    default: return KI_UNKNOWN;
  }
}

// SDL's combined masks cover the left and right key, so either one sets the flag.
int ConvertKeyModifiers(Uint16 m) {
  int out = 0;
  if (m & KMOD_CTRL) out |= KM_CTRL;
  if (m & KMOD_SHIFT) out |= KM_SHIFT;
  if (m & KMOD_ALT) out |= KM_ALT;
  if (m & KMOD_GUI) out |= KM_META;
  if (m & KMOD_CAPS) out |= KM_CAPSLOCK;
  if (m & KMOD_NUM) out |= KM_NUMLOCK;
  if (m & KMOD_SCROLL) out |= KM_SCROLLLOCK;
  return out;
}

// Used for mouse events, which carry no modifiers of their own in SDL.
int GetKeyModifierState() { return ConvertKeyModifiers(Uint16(SDL_GetModState())); }

bool IsPasteKey(const SDL_Event& event) {
  if (event.type != SDL_KEYDOWN || ConvertKey(event.key.keysym.sym) != KI_V) return false;
  const Uint16 mod = event.key.keysym.mod;
  // Either Ctrl or the GUI key will do, and Shift makes no difference. Alt rules the key out,
  // which also excludes AltGr where the platform reports it as Ctrl plus Alt.
  return (mod & (KMOD_CTRL | KMOD_GUI)) != 0 && (mod & KMOD_ALT) == 0;
}

// SDL numbers the middle button 2 and the right one 3, while here right is 1 and middle is 2.
// Other buttons give -1, and TranslateEvent drops their events.
int ConvertMouseButton(Uint8 sdl_button) {
  switch (sdl_button) {
    case SDL_BUTTON_LEFT: return 0;
    case SDL_BUTTON_RIGHT: return 1;
    case SDL_BUTTON_MIDDLE: return 2;
    default: return -1;
  }
}

// Pixels per window unit on each axis: a window of 800 by 600 units with 1600 by 1200 pixels gives
// {2, 2}. The fallback of {1, 1} for a missing or zero-sized window matters because
// ActivateKeyboard divides by the result.
Rml::Vector2f GetPixelScale(SDL_Window* window) {
  if (!window) return {1, 1};
  int w = 0, h = 0, pw = 0, ph = 0;
  SDL_GetWindowSize(window, &w, &h);
  SDL_GetWindowSizeInPixels(window, &pw, &ph);
  if (w <= 0 || h <= 0 || pw <= 0 || ph <= 0) return {1, 1};
  return {float(pw) / float(w), float(ph) / float(h)};
}

// Returns nothing for events the UI has no use for. The scale affects mouse motion alone.
std::optional<InputEvent> TranslateEvent(const SDL_Event& event, Rml::Vector2f scale) {
  InputEvent out;
  switch (event.type) {
    case SDL_MOUSEMOTION:
      out.kind = InputEvent::Kind::MouseMove;
      // SDL reports window units and the result is in pixels. At a scale of 1.5, x = 101 becomes
      // 151.5 and lround makes it 152.
      out.position = {int(std::lround(float(event.motion.x) * scale.x)),
                      int(std::lround(float(event.motion.y) * scale.y))};
      out.modifiers = GetKeyModifierState();
      return out;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
      out.button = ConvertMouseButton(event.button.button);
      if (out.button < 0) return std::nullopt;
      out.kind = event.type == SDL_MOUSEBUTTONDOWN ? InputEvent::Kind::MouseDown : InputEvent::Kind::MouseUp;
      out.modifiers = GetKeyModifierState();
      return out;
    case SDL_MOUSEWHEEL: {
      float y = float(event.wheel.y);
      // A flipped wheel reports reversed values, so negating them restores the usual direction.
      if (event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) y = -y;
      // Purely horizontal scrolling ends here.
      if (y == 0) return std::nullopt;
      out.kind = InputEvent::Kind::MouseWheel;
      // SDL counts rolling away from the user as positive and the output has the opposite sign: y
      // = 1 becomes -1.
      out.wheel = -y;
      out.modifiers = GetKeyModifierState();
      return out;
    }
    case SDL_KEYDOWN:
    case SDL_KEYUP:
      out.kind = event.type == SDL_KEYDOWN ? InputEvent::Kind::KeyDown : InputEvent::Kind::KeyUp;
      out.key = ConvertKey(event.key.keysym.sym);
      // Taken from the event and not from the current state, which may have changed while the
      // event was queued.
      out.modifiers = ConvertKeyModifiers(event.key.keysym.mod);
      return out;
    case SDL_TEXTINPUT:
      out.kind = InputEvent::Kind::TextInput;
      out.text = event.text.text;
      return out;
    case SDL_TEXTEDITING:
      out.kind = InputEvent::Kind::TextEditing;
      out.text = event.edit.text;
      out.start = event.edit.start;
      return out;
    case SDL_WINDOWEVENT:
      if (event.window.event == SDL_WINDOWEVENT_LEAVE) {
        out.kind = InputEvent::Kind::MouseLeave;
      } else if (event.window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
        out.kind = InputEvent::Kind::KeyboardLost;
      } else {
        return std::nullopt;
      }
      return out;
    default:
      // These tests sit under default because the registered text type is known only at run time
      // and cannot be a case label. The two marks share SDL_USEREVENT and need their code and tag
      // checked.
      if (IsCompositionReset(event)) {
        out.kind = InputEvent::Kind::CompositionReset;
        return out;
      }
      if (IsInputMethodSynced(event)) {
        out.kind = InputEvent::Kind::InputMethodSynced;
        return out;
      }
      if (IsInputMethodText(event)) {
        out.kind = InputEvent::Kind::InputMethodText;
        // The length is bounded by the array, so a payload without a terminator is not read past
        // its end.
        out.text = Rml::String(event.text.text, strnlen(event.text.text, sizeof event.text.text));
        return out;
      }
      return std::nullopt;
  }
}

// Returns the context's own answer where the call gives one. It returns true for a null context,
// for an event that was not translated and for the calls that report nothing.
bool InputEventHandler(Rml::Context* context, SDL_Window* window, const SDL_Event& event) {
  if (!context) return true;
  std::optional<InputEvent> input = TranslateEvent(event, GetPixelScale(window));
  if (!input) return true;
  switch (input->kind) {
    case InputEvent::Kind::KeyDown: return context->ProcessKeyDown(input->key, input->modifiers);
    case InputEvent::Kind::KeyUp: return context->ProcessKeyUp(input->key, input->modifiers);
    case InputEvent::Kind::TextInput: return context->ProcessTextInput(input->text);
    case InputEvent::Kind::InputMethodText: return context->ProcessInputMethodText(input->text);
    case InputEvent::Kind::TextEditing: context->ProcessTextEditing(input->text, input->start); return true;
    case InputEvent::Kind::CompositionReset: context->ProcessCompositionReset(); return true;
    case InputEvent::Kind::InputMethodSynced: context->ProcessInputMethodSynced(); return true;
    // Losing the window's keyboard focus ends a composition in progress.
    case InputEvent::Kind::KeyboardLost: context->EndComposition(); return true;
    case InputEvent::Kind::MouseMove:
      return context->ProcessMouseMove(input->position.x, input->position.y, input->modifiers);
    case InputEvent::Kind::MouseDown: return context->ProcessMouseButtonDown(input->button, input->modifiers);
    case InputEvent::Kind::MouseUp: return context->ProcessMouseButtonUp(input->button, input->modifiers);
    case InputEvent::Kind::MouseWheel: return context->ProcessMouseWheel({0, input->wheel}, input->modifiers);
    case InputEvent::Kind::MouseLeave: context->ProcessMouseLeave(); return true;
  }
  return true;
}

// ---- Clipboard ----------------------------------------------------------------

struct Clipboard::Copied {
  // Guards has, text, reached and generation. last_ticket is atomic and is raised without the
  // lock.
  std::mutex mutex;
  // The UI's last copy; `reached` the last ticket asked for before SDL
  // had it (none yet: SDL has it not).
  bool has = false;
  std::string text;
  std::optional<uint64_t> reached;
  // Counts copies, so that a posted task can tell whether its copy is still the latest.
  uint64_t generation = 0;
  // Highest ticket handed out so far; Copy's task stores it in reached.
  std::atomic<uint64_t> last_ticket{0};
};

Clipboard::Clipboard(std::shared_ptr<ClipboardReader> reader, Poster post_to_main)
    : reader_(std::move(reader)), post_(std::move(post_to_main)), copied_(std::make_shared<Copied>()) {
  if (!post_) post_ = [](std::function<void()> task) { task(); };
}

void Clipboard::SetReader(std::shared_ptr<ClipboardReader> reader) {
  std::lock_guard lock(reader_mutex_);
  reader_ = std::move(reader);
}

// Hands out a shared pointer, so a caller keeps the reader alive even if SetReader replaces it
// meanwhile, and the lock is not held while the reader works.
std::shared_ptr<ClipboardReader> Clipboard::reader() const {
  std::lock_guard lock(reader_mutex_);
  return reader_;
}

uint64_t Clipboard::Request() {
  const uint64_t ticket = reader()->Request();
  uint64_t last = copied_->last_ticket.load();
  // Raises last_ticket to the maximum without a lock. A failed exchange reloads last: with ticket
  // 7 and last 5, if another thread stores 8 first, last becomes 8 and the loop ends without
  // lowering it.
  while (ticket > last && !copied_->last_ticket.compare_exchange_weak(last, ticket)) {
  }
  return ticket;
}

// False means the read is still pending and should be asked about again; true means pasted_ has
// been set. The UI's own copy is considered before the reader's answer.
bool Clipboard::Ready(uint64_t ticket) {
  bool copy_newer = false;
  {
    std::lock_guard lock(copied_->mutex);
    // A read asked for before the copy reached SDL does not know of it: the
    // copy is the paste, whatever the read brings and however long it takes.
    copy_newer = copied_->has && (!copied_->reached || ticket <= *copied_->reached);
    // If ticket 3 was the latest when the copy reached SDL, reached is 3: tickets up to 3 get this
    // text, while ticket 4 takes what its own read brings.
    if (copy_newer) pasted_ = copied_->text;
  }
  if (copy_newer) {
    // The read's answer is no longer wanted, so its ticket is given up.
    reader()->Forget(ticket);
    return true;
  }
  std::optional<std::string> read = reader()->Take(ticket);
  // An empty optional means no answer yet. An empty string is an answer and completes the paste.
  if (!read) return false;
  pasted_ = std::move(*read);
  return true;
}

void Clipboard::Forget(uint64_t ticket) { reader()->Forget(ticket); }

// Keeps the text here first, so a paste can use it at once, and leaves telling SDL to a posted
// task. Clearing reached makes each ticket count as older than the copy until that task has run.
void Clipboard::Copy(const std::string& text) {
  uint64_t generation = 0;
  {
    std::lock_guard lock(copied_->mutex);
    copied_->has = true;
    copied_->text = text;
    copied_->reached.reset();
    generation = ++copied_->generation;
  }
  // Posted after the lock is released, because the task takes the same mutex and a poster that
  // runs tasks at once would deadlock. The captures own what the task needs, so it does not depend
  // on this object.
  post_([copied = copied_, reader = reader(), text, generation] {
    // SDL returns 0 on success; the reader is told of ownership only then.
    if (SDL_SetClipboardText(text.c_str()) == 0) reader->Owned(text);
    std::lock_guard lock(copied->mutex);
    // If copies A and B are both queued, A's task finds generation 2 instead of 1 and leaves
    // reached empty, so B stays the paste until its own task runs.
    if (copied->generation == generation) copied->reached = copied->last_ticket.load();
  });
}

namespace {

// Reads are posted to the main thread, each a call of SDL's.
class SDLClipboardReader : public ClipboardReader {
public:
  SDLClipboardReader(Clipboard::Poster post, std::chrono::milliseconds answer_time)
      : post_(std::move(post)), answer_time_(answer_time), state_(std::make_shared<State>()) {}

  // Returns the ticket without waiting for the text, unless the poster runs tasks at once. The
  // lock covers StartRead only, since the posted task locks the same mutex.
  uint64_t Request() override {
    uint64_t ticket = 0;
    {
      std::lock_guard lock(state_->mutex);
      ticket = state_->tickets.StartRead(ClipboardTickets::Clock::now(), answer_time_);
    }
    post_([state = state_, ticket] {
      {
        std::lock_guard lock(state->mutex);
        if (!state->tickets.UnderWay(ticket)) return;  // given up, or nothing waits for it
      }
      // Called without the lock, because fetching the text may wait on another program and Take
      // and Forget must not be held up by that.
      char* text = SDL_GetClipboardText();
      std::lock_guard lock(state->mutex);
      // A null result is recorded as empty text, so the ticket still gets an answer.
      state->tickets.EndRead(ticket, text != nullptr ? text : "");
      // The string was allocated by SDL and has to go back through SDL_free, which accepts null.
      SDL_free(text);
    });
    return ticket;
  }

  std::optional<std::string> Take(uint64_t ticket) override {
    std::lock_guard lock(state_->mutex);
    return state_->tickets.Take(ticket, ClipboardTickets::Clock::now());
  }

  void Forget(uint64_t ticket) override {
    std::lock_guard lock(state_->mutex);
    state_->tickets.Forget(ticket);
  }

private:
  // Shared with the posted reads, which may outlive the reader.
  struct State {
    // Callers and the posted reads both reach the tickets, so each use takes this lock.
    std::mutex mutex;
    ClipboardTickets tickets;
  };
  Clipboard::Poster post_;
  const std::chrono::milliseconds answer_time_;
  std::shared_ptr<State> state_;
};

}  // namespace

std::shared_ptr<ClipboardReader> MakeSDLClipboardReader(Clipboard::Poster post_to_main,
                                                        std::chrono::milliseconds answer_time) {
  if (!post_to_main) post_to_main = [](std::function<void()> task) { task(); };
  return std::make_shared<SDLClipboardReader>(std::move(post_to_main), answer_time);
}

// ---- System interface ------------------------------------------------------

struct SystemInterface_SDL::Shared {
  // Main thread only.
  std::map<SDL_SystemCursor, SDL_Cursor*> cursors;
  // Runs when the last owner lets go, be it the interface or a cursor task still queued. A null
  // entry marks a cursor that could not be created.
  ~Shared() {
    for (auto& [id, cursor] : cursors)
      if (cursor) SDL_FreeCursor(cursor);
  }
};

namespace {
SDL_SystemCursor CursorFor(const Rml::String& name) {
  static const std::map<Rml::String, SDL_SystemCursor> table = {
      {"pointer", SDL_SYSTEM_CURSOR_HAND},    {"text", SDL_SYSTEM_CURSOR_IBEAM},
      {"move", SDL_SYSTEM_CURSOR_SIZEALL},    {"crosshair", SDL_SYSTEM_CURSOR_CROSSHAIR},
      {"wait", SDL_SYSTEM_CURSOR_WAIT},       {"progress", SDL_SYSTEM_CURSOR_WAITARROW},
      {"not-allowed", SDL_SYSTEM_CURSOR_NO},  {"ew-resize", SDL_SYSTEM_CURSOR_SIZEWE},
      {"ns-resize", SDL_SYSTEM_CURSOR_SIZENS}, {"nwse-resize", SDL_SYSTEM_CURSOR_SIZENWSE},
      {"nesw-resize", SDL_SYSTEM_CURSOR_SIZENESW},
  };
  // Names not in the table, the empty one included, give the arrow.
  auto it = table.find(name);
  return it == table.end() ? SDL_SYSTEM_CURSOR_ARROW : it->second;
}
}  // namespace

SystemInterface_SDL::SystemInterface_SDL(SDL_Window* window, Poster post_to_main, std::shared_ptr<Clipboard> clipboard)
    : window_(window), post_(std::move(post_to_main)), shared_(std::make_shared<Shared>()),
      clipboard_(std::move(clipboard)), start_counter_(SDL_GetPerformanceCounter()) {
  // Must come before the clipboard is made, because the default clipboard and its reader are both
  // given this poster.
  if (!post_) post_ = [](std::function<void()> task) { task(); };
  if (!clipboard_) clipboard_ = std::make_shared<Clipboard>(MakeSDLClipboardReader(post_), post_);
}

SystemInterface_SDL::~SystemInterface_SDL() = default;

double SystemInterface_SDL::GetElapsedTime() {
  // The counters are subtracted as integers before the conversion to double, which keeps precision
  // when the counter itself is large. The result is in seconds since construction.
  return double(SDL_GetPerformanceCounter() - start_counter_) / double(SDL_GetPerformanceFrequency());
}

void SystemInterface_SDL::SetMouseCursor(const Rml::String& cursor_name) {
  // A repeated name posts nothing, so calling this every frame costs little.
  if (cursor_name == cursor_) return;
  cursor_ = cursor_name;
  const SDL_SystemCursor id = CursorFor(cursor_name);
  post_([shared = shared_, id] {
    // Each cursor is created at first use and then kept, since SDL must not lose a cursor that is
    // in use. A failed creation is remembered as null and not tried again; the current cursor then
    // stays.
    auto [it, inserted] = shared->cursors.try_emplace(id, nullptr);
    if (inserted) it->second = SDL_CreateSystemCursor(id);
    if (it->second) SDL_SetCursor(it->second);
  });
}

void SystemInterface_SDL::SetClipboardText(const Rml::String& text) { clipboard_->Copy(text); }

// Starts no read: the text is what Pasted() gives at this moment, so a fresh paste has to go
// through Request and Ready first.
void SystemInterface_SDL::GetClipboardText(Rml::String& text) { text = clipboard_->Pasted(); }

void SystemInterface_SDL::ActivateKeyboard(Rml::Vector2f caret, float line_height) {
  const Rml::Vector2f scale = GetPixelScale(window_);
  // Goes from pixels back to window units, the reverse of the mouse conversion. At a scale of 2, a
  // caret at (300, 120) with line height 25 gives x 150, y 60 and height 13, as 12.5 is rounded
  // up. The height is at least 1.
  SDL_Rect rect{int(caret.x / scale.x), int(caret.y / scale.y), 1, std::max(1, int(std::ceil(line_height / scale.y)))};
  post_([rect]() mutable { SDL_SetTextInputRect(&rect); });
}

void SystemInterface_SDL::EndComposition() {
  post_([] {
    // Stopping resets the input method; while it is stopped SDL reads none of
    // the input method's answers, so they come once it is on again.
    if (SDL_IsTextInputActive()) {
      // Done only when text input is already active, so that ending a composition never switches
      // it on.
      SDL_StopTextInput();
      SDL_StartTextInput();
    }
    SDL_Event reset = CompositionResetEvent();
    // Pushed even when text input was off. The mark joins the end of the queue, so events already
    // waiting are handled before InputEventHandler passes the reset to the context.
    SDL_PushEvent(&reset);
  });
}

}  // namespace RmlSDL

namespace Rml::Debugger {

namespace {
// Only remembered for IsVisible; nothing is drawn from it.
bool visible = false;
bool told = false;
// Logs the notice at the first Initialise or the first request to show, whichever comes first.
void TellOnce() {
  if (told) return;
  told = true;
  Log::Message(Log::LT_INFO, "The visual UI debugger is not available in this build");
}
}  // namespace

// Reports success, so a caller that checks the result carries on without a debugger.
bool Initialise(Context*) {
  TellOnce();
  return true;
}
// Leaves told as it is, so initialising again does not repeat the notice.
void Shutdown() { visible = false; }
void SetVisible(bool v) {
  if (v) TellOnce();
  visible = v;
}
bool IsVisible() { return visible; }

}  // namespace Rml::Debugger
