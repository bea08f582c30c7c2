#pragma once
// SDL platform: key, button and wheel conversion, window-point to pixel
// scaling, the SDL event handler and the SDL system interface.

#include <zrml/Input.h>
#include <zrml/Interfaces.h>

#include <SDL.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace Rml {
class Context;
}

namespace RmlSDL {

// Letters, digits, F1..F24, arrows, editing and navigation keys, keypad,
// modifiers and punctuation; anything else is KI_UNKNOWN.
Rml::Input::KeyIdentifier ConvertKey(SDL_Keycode key);
// Rml::Input::KeyModifier bits of an SDL modifier state.
int ConvertKeyModifiers(Uint16 sdl_modifiers);
int GetKeyModifierState();
// Left, right, middle → 0, 1, 2; other buttons → -1.
int ConvertMouseButton(Uint8 sdl_button);

// Pixels per window point on each axis (drawable size / window size); 1 when
// unknown. Mouse positions arrive in points, the context is in pixels.
Rml::Vector2f GetPixelScale(SDL_Window* window);

// One SDL event as the context's input.
struct InputEvent {
  enum class Kind {
    MouseMove,
    MouseDown,
    MouseUp,
    MouseWheel,
    MouseLeave,
    KeyDown,
    KeyUp,
    TextInput,
    InputMethodText,
    TextEditing,
    CompositionReset,
    InputMethodSynced,
    KeyboardLost,  // the window lost the keyboard
  };
  Kind kind = Kind::MouseMove;
  Rml::Vector2i position;  // MouseMove: context pixels
  int button = 0;          // MouseDown/MouseUp
  float wheel = 0;         // MouseWheel: steps, positive scrolls down
  Rml::Input::KeyIdentifier key = Rml::Input::KI_UNKNOWN;
  int modifiers = 0;       // KeyDown/KeyUp: from the event; others: current state
  Rml::String text;        // TextInput, InputMethodText; TextEditing: the composition's part
  int start = 0;           // TextEditing: the code point the part starts at
};
// The input an SDL event carries, or nothing for events the UI ignores
// (window size changes among them: the host sets the context's dimensions).
std::optional<InputEvent> TranslateEvent(const SDL_Event& event, Rml::Vector2f pixel_scale);

// Passes an SDL event to the context. Returns true when nothing in the
// context consumed it.
bool InputEventHandler(Rml::Context* context, SDL_Window* window, const SDL_Event& event);

// The user event SystemInterface_SDL::EndComposition pushes once it has
// reset the input method; TranslateEvent makes it a CompositionReset.
SDL_Event CompositionResetEvent();
bool IsCompositionReset(const SDL_Event& event);

// A host that can tell the input method's commits from the text of keys (SDL
// gives both as SDL_TEXTINPUT) marks the commits: the event keeps its text
// and takes a type of its own, which TranslateEvent makes InputMethodText.
void MarkInputMethodText(SDL_Event& text_input);
bool IsInputMethodText(const SDL_Event& event);
// The user event such a host queues once the input method has answered
// everything it was sent; TranslateEvent makes it InputMethodSynced.
SDL_Event InputMethodSyncedEvent();
bool IsInputMethodSynced(const SDL_Event& event);

// Reads of the clipboard for pasting. A read starts as the paste key is
// queued, so it reads the clipboard as it is at that key, and the UI takes
// its answer when it handles the key: nothing waits for the clipboard's
// owner, and a read never changes the clipboard. A read has its answer time
// from its request, however the owner sends its answer: Take gives it up once
// that time is over, whatever the reader's own thread is doing.
class ClipboardReader {
public:
  virtual ~ClipboardReader() = default;
  // Starts a read of the clipboard's text (any thread); its ticket, never 0.
  virtual uint64_t Request() = 0;
  // The text read `ticket` brought once it has ended, handed out once (any
  // thread); nullopt while it goes on, never past its answer time. "" when
  // the clipboard held no text, its owner refused or did not answer in time,
  // or the ticket is unknown. A text is kept until its ticket is taken or
  // forgotten, however many wait.
  virtual std::optional<std::string> Take(uint64_t ticket) = 0;
  // Nothing will take `ticket` (its key was dropped, the UI that held it went
  // away, or its paste needs no read): what is kept for it goes, and a read
  // nothing waits for any more ends without a word (any thread).
  virtual void Forget(uint64_t ticket) = 0;
  // The program itself has just become the clipboard's owner with `text`
  // (the main thread, once the window system has it): a reader that can
  // tell its own clipboard from another program's pastes this text rather
  // than ask itself, which would wait for the main thread.
  virtual void Owned(const std::string& text) {}
};

// What a clipboard reader keeps of its tickets (its reader's lock guards it).
// A read is started for one ticket and may take over the tickets of others
// (reads of the same clipboard); it ends with a text, or with "" once its
// answer time, counted from the request that started it, is over: said once
// on standard error, whoever finds it late, naming its owner when the reader
// told who that is. A ticket's text is kept until the ticket is taken or
// forgotten; texts alike (the same clipboard read again) are held once.
class ClipboardTickets {
public:
  using Clock = std::chrono::steady_clock;

  // A ticket with a read of its own that must end `answer_time` after `now`;
  // the read's id is this ticket.
  uint64_t StartRead(Clock::time_point now, std::chrono::milliseconds answer_time);
  // The tickets waiting for `read` wait for `into` instead, and with its
  // time; `read` is no longer under way. False (nothing changed) unless
  // both are under way and not the same.
  bool Merge(uint64_t read, uint64_t into);
  // How the line said when `read` runs out of time names its owner (the
  // reader's words for it, say "X window 0x1e00001").
  void NameOwner(uint64_t read, std::string owner);
  // A ticket whose text is known at once.
  uint64_t Answered(std::string text);

  // The reads under way, oldest first.
  std::vector<uint64_t> Reads() const;
  bool UnderWay(uint64_t read) const;
  // When `read` (one under way) runs out of time.
  Clock::time_point Deadline(uint64_t read) const;

  // `read` ended with `text`: the tickets waiting for it get it. False when
  // none waited (the read was not under way).
  bool EndRead(uint64_t read, std::string text);
  // Ends with "" every read whose time is over by `now`, one line each; true
  // when any did.
  bool EndLateReads(Clock::time_point now);
  // As ClipboardReader::Take; a read whose time is over by `now` ends here as
  // EndLateReads ends it.
  std::optional<std::string> Take(uint64_t ticket, Clock::time_point now);
  // As ClipboardReader::Forget.
  void Forget(uint64_t ticket);
  // True once Take hands out a text for `ticket` (or "" for one unknown).
  bool Ended(uint64_t ticket) const;
  // Tickets kept, and texts held for them, for tests.
  size_t Kept() const { return tickets_.size(); }
  size_t TextsHeld() const;

private:
  struct Ticket {
    uint64_t read = 0;                  // 0: answered at once
    std::shared_ptr<std::string> text;  // null while its read goes on
  };
  struct Read {
    Clock::time_point deadline;
    std::chrono::milliseconds answer_time{};
    std::vector<uint64_t> tickets;  // those waiting
    std::string owner;              // as the late line names it; "" unknown
  };
  std::shared_ptr<std::string> Hold(std::string text);
  void EndLate(std::map<uint64_t, Read>::iterator read);

  uint64_t last_ = 0;
  std::map<uint64_t, Ticket> tickets_;
  std::map<uint64_t, Read> reads_;
  std::vector<std::weak_ptr<std::string>> texts_;
};

// The key a text field pastes with: V with Control or the command key, no Alt.
bool IsPasteKey(const SDL_Event& event);

// The clipboard as the UI's pastes see it. Each paste key's read starts as
// the key is queued (Request) and the UI handles the key once its read has
// ended (Ready), so the paste goes in the key's place among the keys typed
// around it. What the UI copied itself before it handled a paste key is what
// that key pastes when the key's read started before the copy reached the
// window system: such a key waits for no read. Once the copy is there the
// reader is told (ClipboardReader::Owned), so a later key's read that finds
// the program still the owner waits for nobody either.
class Clipboard {
public:
  using Poster = std::function<void(std::function<void()>)>;

  // `post_to_main` runs a task on the thread that owns the window.
  Clipboard(std::shared_ptr<ClipboardReader> reader, Poster post_to_main);
  // Reads from now on go to `reader` (any thread).
  void SetReader(std::shared_ptr<ClipboardReader> reader);
  // A paste key is queued (any thread): its read starts; its ticket.
  uint64_t Request();
  // The UI's thread, at the paste key of `ticket`: false while its read
  // goes on; once true, Pasted() is that key's text.
  bool Ready(uint64_t ticket);
  // Nothing will handle the paste key of `ticket` (any thread).
  void Forget(uint64_t ticket);
  const std::string& Pasted() const { return pasted_; }
  // The UI's thread: text the UI copied, handed to SDL on the main thread,
  // and then to the reader as the program's own.
  void Copy(const std::string& text);

private:
  struct Copied;
  std::shared_ptr<ClipboardReader> reader() const;

  mutable std::mutex reader_mutex_;
  std::shared_ptr<ClipboardReader> reader_;
  Poster post_;
  std::shared_ptr<Copied> copied_;
  std::string pasted_;
};

// Reads through SDL_GetClipboardText on the main thread, for window systems
// where SDL's read does not wait for the owner inside SDL's event pump (off
// X11); a read the main thread has not run within `answer_time` is given up.
std::shared_ptr<ClipboardReader> MakeSDLClipboardReader(
    Clipboard::Poster post_to_main, std::chrono::milliseconds answer_time = std::chrono::seconds(1));

// System interface over SDL for a UI that runs off the main thread: every SDL
// call (cursor, text input placement, clipboard) is handed to `post_to_main`,
// which runs it on the thread that owns the window. A paste reads the text
// its key's read brought (Clipboard). Whether SDL's text input is on is the
// host's: started by a posted task as a field took the focus, it would miss
// the text of keys pumped with the click that focused it, so a field's focus
// never starts or stops it, and text that reaches no field goes nowhere.
class SystemInterface_SDL : public Rml::SystemInterface {
public:
  using Poster = std::function<void(std::function<void()>)>;

  // `clipboard`: the pastes' clipboard; by default one reading through SDL.
  SystemInterface_SDL(SDL_Window* window, Poster post_to_main, std::shared_ptr<Clipboard> clipboard = nullptr);
  ~SystemInterface_SDL() override;

  double GetElapsedTime() override;
  // "" is the default arrow; CSS names map to SDL's system cursors.
  void SetMouseCursor(const Rml::String& cursor_name) override;
  void SetClipboardText(const Rml::String& text) override;
  // The text of the paste key being handled (Clipboard::Ready).
  void GetClipboardText(Rml::String& text) override;
  // Places an input method's candidates at the caret (context pixels).
  void ActivateKeyboard(Rml::Vector2f caret_position, float line_height) override;
  // Resets the input method (SDL's text input stopped and started again
  // when it is on; stopping it resets it), then pushes
  // CompositionResetEvent, which reaches the context after the input of the
  // pumps before the reset (posted).
  void EndComposition() override;
  Clipboard& GetClipboard() { return *clipboard_; }

private:
  struct Shared;
  SDL_Window* window_;
  Poster post_;
  std::shared_ptr<Shared> shared_;
  std::shared_ptr<Clipboard> clipboard_;
  Uint64 start_counter_;
  Rml::String cursor_ = "";
};

}  // namespace RmlSDL

namespace Rml::Debugger {
// There is no visual debugger: these keep a visibility flag and log once.
bool Initialise(Context* context);
void Shutdown();
void SetVisible(bool visible);
bool IsVisible();
}  // namespace Rml::Debugger
