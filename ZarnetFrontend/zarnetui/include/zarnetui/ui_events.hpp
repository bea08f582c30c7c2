// The UI's event queue and the focus rules of menu navigation.
//
// The input layer's event pump (main thread) copies the events the UI may
// need into a bounded queue; the draw hook (present thread) drains it once
// per frame, turns controller input into menu keys (arrow keys with repeat,
// the player's menu bindings), handles the settings and debugger shortcuts
// and keeps a focused element under keyboard and controller use.
#pragma once

#include <SDL.h>

#include <cstddef>

namespace Rml {
class Element;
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
// later event of a key or button whose press was dropped (repeats, a press
// SDL reports again, the release) until that release, and a left-stick push
// until that stick has rested after such a push; other releases, motion and
// window events are kept, except that a drag held when the window went away
// stays where it was then: its moves are dropped and its releases put there.
// `covered`: the event came while the window was covered by an error box the
// user had to answer first (the port says when); it is dropped by the same
// rule. The queue lives for the whole process, so events queued before the UI
// exists wait for its first frame.
bool queue_event(const SDL_Event& event, bool covered = false);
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
