// The UI's event queue and the focus rules of menu navigation.
//
// The input layer's event pump (main thread) copies the events the UI may
// need into a bounded queue; the draw hook (present thread) drains it once
// per frame, turns controller input into menu keys (arrow keys with repeat,
// the player's menu bindings), handles the settings and debugger shortcuts
// and keeps a focused element under keyboard and controller use.
#pragma once

#include <SDL.h>

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>

namespace Rml {
class Element;
}
namespace RmlSDL {
class ClipboardReader;
}

namespace zarnetui {

// Appends a copy of the event (any thread; always true). The queue holds
// 1024 events and never drops a press or a release to make room: motion
// (mouse, sticks, touches) merges into the newest queued motion of its source
// when only motion came after it, and when the queue is full (nothing drew a
// frame for a while) the oldest motion makes room, then the oldest key
// repeat, the oldest other event, the oldest press (its release stays). A
// press, typed text (text input and editing) or a wheel step made while the
// window is minimised or hidden (from its minimise or hide event until it is
// shown, restored, exposed or focused again) is dropped, and so is every
// later event of a key or button whose press the UI did not get (dropped so,
// given up for room, or withheld below) until its release (repeats, a press
// SDL reports again, the release), and a left-stick push until that stick
// has rested after such a push. A key or button the UI holds when the window
// goes away or a box comes up repeats no more until let go; its release, other
// releases, motion and window events are kept, except that a drag held then
// stays where it was: its moves are dropped and its releases put there.
// The text (input or editing) that follows a key-down, as SDL sends it, goes
// with that key-down: dropped, or withheld below, it types nothing either.
// `covered`: the event came while the window was covered by an error box the
// user had to answer first (the port says when); it is dropped by the same
// rule. The queue lives for the whole process, so events queued before the UI
// exists wait for its first frame.
// A paste key (Control+V) starts its clipboard read as it is queued; the UI
// handles it, and what comes after it, once the read has ended (within the
// reader's answer time from the key). One the queue drops lets its read go.
bool queue_event(const SDL_Event& event, bool covered = false);
// Quitting (any thread, before the open menus' values are stored): the input
// queued for the UI reaches it now, as the frames would hand it over, so what
// was typed before the quit is on the page when it is stored. A paste key
// waits for its read for what remains of its answer time, and at most
// `bound` in all (past it, the paste is given up); `while_waiting` runs
// between looks (the main thread's posted work, which a read through SDL
// needs). Nothing happens without a UI.
void apply_queued_input(std::chrono::milliseconds bound, const std::function<void()>& while_waiting);
// Where pastes read the clipboard (main thread, before the first paste); by
// default through SDL on the main thread.
void set_clipboard_reader(std::shared_ptr<RmlSDL::ClipboardReader> reader);
// An event the input layer keeps from the UI (a press or repeat a binding
// scan takes, input it holds back while all input is disabled): the queue's
// record of what is down follows it, so the key or button so pressed does
// nothing in the UI until let go and pressed again, and a release withheld
// leaves nothing held. True when it is a press of a key or button that was up
// by that record (a fresh press, which a scan may take); false for a repeat,
// a press SDL reports again and anything else.
bool withhold_event(const SDL_Event& event);
// Whether `event` is a fresh press by that record, as `withhold_event` would
// answer, without changing anything: what a full-screen key toggles on.
bool is_fresh_press(const SDL_Event& event);
// Any thread, as an error box the user must answer first comes up over the
// window: queues the mark that ends, in order with the input, what the UI
// holds (the menu-key repeat of a pad button or the stick, a key's repeats,
// a drag) until it is let go and pressed again.
void queue_window_covered();
// Takes the oldest event (first in first out).
bool try_deque_event(SDL_Event& event);
// The events waiting for the next frame (any thread).
size_t queued_event_count();

}  // namespace zarnetui

// The focus rules of the engine's tab navigation.
namespace ZarnetRml {

enum class CanFocus { Yes, No, NoAndNoChildren };

// NoAndNoChildren when the element is not visible itself or its focus is
// none; Yes when its tab-index is auto; otherwise No.
CanFocus CanFocusElement(Rml::Element* element);
// The next (or previous) focusable element of the element's document in
// tree order, wrapping around; the document itself when it is focusable;
// null when nothing is.
Rml::Element* FindNextTabElement(Rml::Element* from, bool forward);

}  // namespace ZarnetRml
