#include "qrv/key_order.hpp"

#include <zrml/RmlSDL.h>

#include <algorithm>
#include <cstring>

namespace qrv {

namespace {

SDL_Event text_event(const std::string& text, Uint32 window_id) {
    SDL_Event event{};
    event.type = SDL_TEXTINPUT;
    event.text.windowID = window_id;
    const size_t size = std::min(text.size(), sizeof event.text.text - 1);
    std::memcpy(event.text.text, text.data(), size);
    return event;
}

} // namespace

bool KeyOrder::filter(SDL_Event& event, const WindowEvent& window, const std::string& typed) {
    if (pushing_) return true;
    // The text of a key-down queued just before goes right behind it.
    push_typed();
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
    case SDL_SYSWMEVENT: return on_window_event(window);
    case SDL_KEYDOWN:
        if (phase_ == Phase::key) {
            held_.push_back(event);
            key_down_held_ = true;
            return true;
        }
        if (!typed.empty()) {
            typed_ = typed;
            typed_due_ = true;
            typed_window_ = event.key.windowID;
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
    push(text_event(typed_, typed_window_));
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

} // namespace qrv
