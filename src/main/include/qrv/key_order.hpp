// Keys and the input method's answers in the order they were typed.
//
// While SDL's text input is on, SDL (2.26, X11) hands each key it reads to
// the input method (IBus or Fcitx over D-Bus) and waits for the answer
// whether the key is the input method's; but it reads what the input method
// sent meanwhile (its commits, its composition's changes) only once all the
// X events of the pump are handled. A key the input method passes on comes
// with its text before the commit of the composition that key ended ("a",
// "b" under an engine that holds "a" for an accent stores "ba"), and the
// answers to several keys read in one pump come together after all of them.
// So while text input is on, one key press goes to the input method a pump:
// the X events the server sends after it (the window's input and state,
// XInput's too) wait for the next of the port's pumps, whichever SDL call
// reads them meanwhile, and come then in the server's order (an X event of
// the port's own marks where the input method's answers begin); the key's
// own events are moved behind those answers in SDL's queue (the filter and
// SDL's event watches see every event once, in SDL's order). Only what a
// wait inside an SDL, Xlib or input method call needs passes at once
// (selections, other windows' events, a stand-in of the window's map and
// unmap notifications): each kind and its order are listed at the hook in
// x11/key_order_x11.cpp.
// The input method's commits are marked as such
// (RmlSDL::MarkInputMethodText), and a pump in which keys went to the input
// method ends with RmlSDL::InputMethodSyncedEvent: it answers a key only once
// it has answered everything sent before it (a reset among them).
//
// While text input is off SDL makes no text: a key read before the UI has
// shown the page with the field it reaches (typed ahead, or while the
// program was busy) would type nothing there. Such a key's text is then what
// it types with no input method, dead keys and the locale's compose
// sequences included (ComposedKeys), which the port adds after its key-down.
// A key that breaks a compose sequence off does only that, as in Xlib's
// input method, typed ahead or in a shown field (where SDL sends a key-down
// for each key its input context took): its key-down is dropped.
//
// While text input is on, a key SDL's input context lets through gets SDL's
// own text, which Xlib looks up in the program's locale: for a dead key that
// is the accent's Latin-1 byte (´ is 0xB4, not UTF-8) or an ASCII stand-in
// (` ^ ~). A key is let through outside a sequence, or when the input
// context was never told it has the keyboard (the X focus PointerRoot, as a
// bare X server starts) and composes nothing. Such a key types what it would
// typed ahead instead (KeyTexts), the sequence composed in the input
// context's stead, once its key-down comes: a key an input method over
// D-Bus takes after that (SDL then makes no key-down) is the input method's,
// and leaves the port's sequence as it was. No text that is not UTF-8
// reaches the UI at all (SDL's text of a dead key an X input method hands
// back is its Latin-1 byte).
#pragma once

#include <SDL.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace qrv {

// What a key-down's press types and does, beside SDL's own handling.
struct KeyText {
    // Queued right after the key-down (what the press types with no input
    // method; "" for none); split over several text events where SDL's 31
    // bytes do not hold it, at the boundaries of characters.
    std::string text;
    // The key broke a compose sequence off: as in an X client's input
    // context, it did only that, so its key-down is dropped.
    bool drop = false;
    // SDL's own text of the key press is dropped, `text` comes instead:
    // given with its key-down, or with the press's window event (a commit
    // of SDL's input context, which has no key-down) for the window `window`.
    bool instead_of_sdl = false;
    Uint32 window = 0;
};

class ComposedKeys;

// What each key press SDL handles types and does beside SDL's own handling
// (main thread), following the compose state of SDL's input context with
// `composed`, over the same Compose file.
class KeyTexts {
public:
    // How SDL's input context had the press.
    enum class Press {
        let_through,  // not filtered: SDL looks its text up itself
        taken,        // filtered (a dead key, a letter of a sequence, one sent to an X input method)
    };

    // `xlib_composes`: SDL's input context is Xlib's own input method,
    // which composes in the client as `composed` does.
    KeyTexts(ComposedKeys& composed, bool xlib_composes) : composed_(composed), xlib_composes_(xlib_composes) {}

    // A press of `keysym` in the X state `modifiers` whose own text (with no
    // input method) is `own_text`, read while text input was
    // `text_input_on`. Text input off:
    // that text through the compose sequences, queued after its key-down.
    // On, a press let through types the same in SDL's stead; one taken only
    // moves the sequence on, its commit coming from SDL's input context. A
    // key that breaks a sequence off is dropped.
    KeyText press(uint32_t keysym, const std::string& own_text, uint32_t modifiers, bool text_input_on, Press how);
    // SDL's text for a commit of Xlib's input method, which SDL reads into
    // 32 bytes: a longer one types nothing there and one of 32 bytes is not
    // ended. Such a text is given in SDL's stead, for the window `window`.
    KeyText commit(bool text_input_on, Uint32 window);
    // A sequence begun while text input was off is under way.
    bool composing_typed_ahead() const;
    // As SDL's input context is made anew (SDL's window opened).
    void restart(bool xlib_composes);

private:
    ComposedKeys& composed_;
    bool xlib_composes_;
    int text_input_ = -1;  // text input as the last press found it (-1: no press yet)
    std::string commit_;   // the text the last sequence made in SDL's input context, until its commit
};

// The order of one pump's events (main thread), as SDL's event filter sees
// them. Its window-system side is given as hooks, so the order is tested
// without one.
class KeyOrder {
public:
    // What an X event SDL passes on (SDL_SYSWMEVENT) is to the order.
    struct WindowEvent {
        enum class Kind { other, key_press, key_release, mark };
        Kind kind = Kind::other;
    };

    struct Hooks {
        // SDL's text input is on: SDL hands keys to the input method.
        std::function<bool()> text_input_on;
        // The X events after the one being handled wait for the next pump;
        // SDL reads the mark (Kind::mark) next.
        std::function<void()> hold_rest_of_pump;
        // Queues a new event as SDL does (the filter passes it on), before
        // the one being filtered.
        std::function<void(const SDL_Event&)> push;
        // Moves these events, queued earlier in the pump, to the end of
        // SDL's queue (the one being filtered comes after them).
        std::function<void(const std::vector<SDL_Event>&)> move_to_end;
    };

    explicit KeyOrder(Hooks hooks) : hooks_(std::move(hooks)) {}

    // Around an SDL call that pumps events.
    void pump_started() { in_pump_ = true; }
    void pump_ended();
    // SDL's event filter (the pumping thread): false drops the event.
    // `window` describes an SDL_SYSWMEVENT; `typed` what a key-down's press
    // (or a commit's window event) types and does beside SDL.
    bool filter(SDL_Event& event, const WindowEvent& window, const KeyText& typed = {});

private:
    enum class Phase {
        idle,
        key,      // a key press went to the input method: its events wait
        answers,  // past the mark: what comes is the input method's
    };

    bool on_window_event(const WindowEvent& window);
    // SDL's poll ends its pump here: the key's events follow the answers.
    void cycle_ended();
    void release_held();
    void push(const SDL_Event& event);
    void push_typed();

    Hooks hooks_;
    bool in_pump_ = false;
    bool pushing_ = false;
    Phase phase_ = Phase::idle;
    std::vector<SDL_Event> held_;  // the key's events, queued: moved behind the answers
    bool key_down_held_ = false;   // the last event held is a key-down: its text may follow
    bool sent_keys_ = false;      // keys went to the input method this pump
    bool answered_ = false;       // past the mark, the input method's answers have come
    // The text of the key-down just queued, pushed behind it.
    std::string typed_;
    bool typed_due_ = false;
    Uint32 typed_window_ = 0;
    bool dropping_sdl_text_ = false;  // SDL's text of that key-down goes, `typed_` comes instead
};

// On the X11 display of `window` (main thread, as it opens; nothing off
// X11): the order above, through SDL's event filter (chained to one set
// before) and a hook on the display's reading of events.
void order_keys(SDL_Window* window);
// Around each SDL call that pumps events (main thread): the input held back
// from the last pump comes first.
void before_pump();
void after_pump();
// A round trip with the X server (main thread): every event it sent the
// program before it took this request is read by the return (the hooks hold
// it as they hold what a pump reads). A pump reads only what has reached the
// program: the server writes to a client whose requests it has yet to handle
// only once it has handled them, so events it made before a quit may still
// be on their way when a pump brings nothing.
void read_all_the_server_sent();
// A key typed while text input was off began a compose sequence (a dead key)
// that is not yet over (main thread): text input waits for its end, since
// SDL's input context starts afresh as text input goes on.
bool composing_typed_ahead();

} // namespace qrv
