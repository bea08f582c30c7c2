#include "qrv/key_order.hpp"

#include "qrv/composed_keys.hpp"

#include <zrml/RmlSDL.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace qrv {

namespace {

// `text` in text events of SDL's size, each ending where a character does
// (as SDL splits a long text).
std::vector<SDL_Event> text_events(const std::string& text, Uint32 window_id) {
    std::vector<SDL_Event> events;
    constexpr size_t room = sizeof(SDL_TextInputEvent::text) - 1;
    size_t from = 0;
    while (from < text.size()) {
        size_t size = std::min(room, text.size() - from);
        // Back to the start of a character, unless a single one is longer than
        // the room (not UTF-8): then it is cut.
        if (from + size < text.size()) {
            size_t cut = size;
            while (cut > 0 && (static_cast<unsigned char>(text[from + cut]) & 0xC0) == 0x80) --cut;
            if (cut > 0) size = cut;
        }
        SDL_Event event{};
        event.type = SDL_TEXTINPUT;
        event.text.windowID = window_id;
        std::memcpy(event.text.text, text.data() + from, size);
        events.push_back(event);
        from += size;
    }
    return events;
}

} // namespace

bool KeyOrder::filter(SDL_Event& event, const WindowEvent& window, const KeyText& typed) {
    if (pushing_) {
        // As SDL queues it: behind the answers with its key-down, when that waits.
        if (phase_ == Phase::key) held_.push_back(event);
        return true;
    }
    // The text of a key-down queued just before goes right behind it.
    push_typed();
    if (dropping_sdl_text_) {
        if (event.type == SDL_TEXTINPUT) return false;
        dropping_sdl_text_ = false;
    }
    // SDL's text of a key-down given another goes (the key's text follows it).
    if (event.type == SDL_KEYDOWN && typed.instead_of_sdl) dropping_sdl_text_ = true;
    // Nor does any key type bytes that are not UTF-8 (SDL's text of a dead
    // key an X input method hands back is the accent's Latin-1 byte).
    if (event.type == SDL_TEXTINPUT && !is_utf8(event.text.text)) return false;
    if (event.type == SDL_KEYDOWN && typed.drop) {
        key_down_held_ = false;
        return false;
    }
    if (phase_ == Phase::answers) {
        if (event.type == SDL_TEXTINPUT || event.type == SDL_TEXTEDITING) {
            answered_ = true;
        } else if (answered_ && event.type != SDL_SYSWMEVENT && event.type != SDL_POLLSENTINEL) {
            // Past the answers: what SDL queues after reading the input
            // method (the window's focus) follows the key. Before them come
            // only the events of X events read after the mark, which pass.
            release_held();
        }
    }
    switch (event.type) {
    case SDL_SYSWMEVENT: {
        const bool kept = on_window_event(window);
        // A commit SDL makes no key-down for: its text follows its X event.
        if (typed.instead_of_sdl && !typed.text.empty()) {
            typed_ = typed.text;
            typed_due_ = true;
            typed_window_ = typed.window;
            dropping_sdl_text_ = true;
        }
        return kept;
    }
    case SDL_KEYDOWN:
        if (!typed.text.empty()) {
            typed_ = typed.text;
            typed_due_ = true;
            typed_window_ = event.key.windowID;
        }
        if (phase_ == Phase::key) {
            held_.push_back(event);
            key_down_held_ = true;
        }
        return true;
    case SDL_TEXTINPUT:
        // SDL sends a key's text right after its key-down; any other text
        // it reads in a pump is the input method's.
        if (phase_ == Phase::key && key_down_held_) {
            key_down_held_ = false;
            held_.push_back(event);
            return true;
        }
        if (in_pump_) RmlSDL::MarkInputMethodText(event);
        return true;
    case SDL_POLLSENTINEL: cycle_ended(); return true;
    default: key_down_held_ = false; return true;
    }
}

bool KeyOrder::on_window_event(const WindowEvent& window) {
    key_down_held_ = false;
    switch (window.kind) {
    case WindowEvent::Kind::mark:
        if (phase_ == Phase::key) {
            phase_ = Phase::answers;
            answered_ = false;
        }
        return false;
    case WindowEvent::Kind::key_press:
    case WindowEvent::Kind::key_release:
        if (hooks_.text_input_on()) {
            sent_keys_ = true;
            if (window.kind == WindowEvent::Kind::key_press && phase_ == Phase::idle) {
                phase_ = Phase::key;
                hooks_.hold_rest_of_pump();
            }
        }
        return true;
    case WindowEvent::Kind::other: return true;
    }
    return true;
}

void KeyOrder::release_held() {
    phase_ = Phase::idle;
    answered_ = false;
    key_down_held_ = false;
    if (held_.empty()) return;
    std::vector<SDL_Event> held;
    held.swap(held_);
    hooks_.move_to_end(held);
}

void KeyOrder::push(const SDL_Event& event) {
    pushing_ = true;
    hooks_.push(event);
    pushing_ = false;
}

void KeyOrder::push_typed() {
    if (!typed_due_) return;
    typed_due_ = false;
    for (const SDL_Event& event : text_events(typed_, typed_window_)) push(event);
}

void KeyOrder::cycle_ended() {
    release_held();
    push_typed();
    if (sent_keys_) {
        sent_keys_ = false;
        push(RmlSDL::InputMethodSyncedEvent());
    }
}

void KeyOrder::pump_ended() {
    cycle_ended();
    in_pump_ = false;
}

// SDL resets its input context as text input goes on or off. While text
// input is on, Xlib's own input method composes in that context, which
// `composed_` follows through the presses it took: a key that breaks a
// sequence off does nothing there (Xlib drops it), though SDL sends its
// key-down. A press the context let through types what it would typed
// ahead: Xlib's own input method lets a key through outside any sequence of
// its table (ours) or, never told it has the keyboard, composes nothing,
// and the port composes in its stead; an X input method lets through the
// keys it leaves to the client.
KeyText KeyTexts::press(uint32_t keysym, const std::string& own_text, uint32_t modifiers, bool text_input_on,
                        Press how) {
    if (text_input_ != int(text_input_on)) {
        composed_.reset();
        text_input_ = int(text_input_on);
    }
    KeyText out;
    if (!text_input_on || how == Press::let_through) {
        out.text = composed_.press(keysym, own_text, modifiers);
        out.drop = composed_.broke_off();
        // SDL makes no text while text input is off.
        out.instead_of_sdl = text_input_on;
        return out;
    }
    if (!xlib_composes_) {
        // An X input method answers for the keys it takes.
        composed_.reset();
        return out;
    }
    commit_ = composed_.press(keysym, own_text, modifiers);
    out.drop = composed_.broke_off();
    return out;
}

KeyText KeyTexts::commit(bool text_input_on, Uint32 window) {
    KeyText out;
    if (text_input_on && xlib_composes_ && commit_.size() >= sizeof(SDL_TextInputEvent::text)) {
        out.text = commit_;
        out.instead_of_sdl = true;
        out.window = window;
    }
    commit_.clear();
    return out;
}

bool KeyTexts::composing_typed_ahead() const { return text_input_ == 0 && composed_.composing(); }

void KeyTexts::restart(bool xlib_composes) {
    composed_.reset();
    xlib_composes_ = xlib_composes;
    text_input_ = -1;
    commit_.clear();
}

} // namespace qrv
