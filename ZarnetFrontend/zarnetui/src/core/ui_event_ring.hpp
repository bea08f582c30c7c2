// The bounded queue between the input layer's pump and the draw hook.
//
// Only the draw hook drains it, and no frame is drawn while the window is
// hidden or minimised, nor when the UI could not start, so the queue must
// stay bounded without losing what matters: a press or a release is never
// dropped to make room for motion. Motion (the mouse, sticks and axes,
// touches) merges into the newest queued motion of the same source when only
// motion came after that one; when the queue is full, room is made by
// dropping, in this order, the oldest motion, the oldest key repeat, the
// oldest event of any other kind (window, text, ...), then the oldest press
// (its release, if queued, stays: a release the UI sees without its press
// does nothing). A release is never refused; only a queue holding nothing but
// releases of 1024 different keys and buttons lets its oldest release go. A
// controller's removal and the window losing focus or being hidden count as
// releases: they end holds whose own release may never come.
//
// While the window is minimised or hidden the user cannot see the UI, yet
// pads (background input) and the mouse still send events; a press made then
// is dropped as it arrives, so the UI does not act on a burst of stale
// presses when the window is shown again, and so are typed text (text input
// and editing) and wheel steps, which act as presses do. The releases of
// presses made before still come through. A key, button or touch whose press
// was dropped (or given up for room, or withheld by the input layer) stays
// unseen until it is let go: its repeats, its release and any press before
// that release are dropped too, since the UI never saw it go down (SDL's
// repeats of a key held through the window's return would otherwise act),
// and a left stick pushed while hidden must return to rest before it
// navigates. One the UI holds when the window goes away or a box comes up
// repeats no more until its release, which passes. The text a key-down types
// goes where that key-down goes, so a key that does nothing types nothing
// either (SDL sends the text right after its key-down). A drag held then ends
// where it was: the pointer's moves are dropped until its buttons are let
// go, and those releases, which still pass so that nothing stays held, are
// put at the place the UI last had. The window's state is read from its
// events as they are queued (the input layer hands every window event over,
// whatever its disabled flags say), so an event the full queue gives up
// cannot leave it wrong, and presses queued before the window went away are
// kept: they were made at a UI on screen. An event the caller marks as covered (it reached
// the window while an error box was up) counts as one made while the window
// was away. Whatever the queue lets go of without handing it out (refused as
// it came, given up for room or dropped with a cut hold) is shown to its
// owner's hook first, so what an event carries (a paste key's read) can go
// with it.
#pragma once

#include <SDL.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <utility>
#include <vector>

namespace zarnetui::detail {

// The mark queued when an error box comes up over the window, and the test
// for it among the queue's events.
SDL_Event covered_mark();
bool is_covered_mark(const SDL_Event& event);

// The left stick's zones, as menu navigation reads them: ±2 pushed past 0.5
// (a press), 0 at rest below 0.15 (a release), ±1 in between.
int left_stick_zone(int16_t value);

class EventRing {
public:
    static constexpr size_t capacity = 1024;

    enum class Kind : uint8_t { Motion, Repeat, Press, Release, Other };

    // What an event is to the queue: its kind and the key, button, axis or
    // pointer it comes from (zone: the left stick's, else 0).
    struct Class {
        Kind kind = Kind::Other;
        uint32_t group = 0;
        int64_t device = 0;
        int64_t part = 0;
        int zone = 0;
        bool same_source(const Class& other) const {
            return group != 0 && group == other.group && device == other.device && part == other.part;
        }
    };
    static Class classify(const SDL_Event& event);

    // `dropped`, when given, sees each event the queue lets go of without
    // handing it out (under the queue's lock: it must not use the queue).
    explicit EventRing(void (*dropped)(const SDL_Event&) = nullptr) : dropped_(dropped) {}

    void push(const SDL_Event& event, bool covered = false);
    // An event the input layer keeps from the UI: the record of presses
    // follows it. True for a press of a key or button that was up.
    bool withhold(const SDL_Event& event);
    // True for a press of a key or button that was up by that record.
    bool fresh(const SDL_Event& event);
    // The UI took `event`, a press or repeat it was handed, as one press: if
    // its key or button is still held by the record, its repeats stop there
    // until it is let go, those already queued included.
    void cut_hold(const SDL_Event& event);
    bool pop(SDL_Event& event);
    size_t size();

private:
    struct Entry {
        SDL_Event event;
        Class cls;
    };

    Entry& at(size_t i) { return entries_[(first_ + i) % capacity]; }
    bool merge(const SDL_Event& event, const Class& cls);
    // Frees one slot for `incoming`; false when `incoming` is refused instead.
    bool make_room(const Class& incoming);
    // Index of the oldest entry of `kind`, or `count_` when there is none.
    size_t oldest(Kind kind);
    void erase(size_t i);

    // True when `event` is input to drop: a press, typed text or a wheel
    // step made while the window is away or covered, a later event of a key
    // or button whose press was dropped, a left-stick push whose stick has
    // not rested since one was, or a move of a drag the window's going away
    // held still. Also follows the window's state, those sticks and the
    // pointer, and puts the releases of such a drag where it was held.
    bool stale_input(SDL_Event& event, const Class& cls, bool covered);
    // Text (its composition too) that a key-down the UI did not get brought.
    bool text_of_unseen_key(const SDL_Event& event) const;
    void follow_key_text(const SDL_Event& event, bool reaches_ui);
    bool pointer_held_still(SDL_Event& event);
    bool mouse_button_held() const;
    static std::vector<Class>::iterator find(std::vector<Class>& sources, const Class& cls);
    // Ends the UI's hold of a source (its entry in `presses_passed_`).
    void let_go(std::vector<Class>::iterator held);
    void interrupt_holds();
    void forget_press(size_t i);

    void (*const dropped_)(const SDL_Event&);
    std::mutex mutex_;
    std::array<Entry, capacity> entries_{};
    size_t first_ = 0, count_ = 0;
    std::array<size_t, 5> kind_counts_{};
    bool window_away_ = false;
    // Left sticks (device, axis) pushed while the window was away or covered
    // and not at rest since; a removed controller's entries go with it.
    std::vector<std::pair<int64_t, int64_t>> sticks_pushed_away_;
    // Keys, buttons and touches whose press the UI did not get (dropped so,
    // given up for room, or kept from it by the input layer), and those whose
    // press it got, each until its release; of the latter, those held when
    // the window went away or a box came up, whose repeats no longer pass.
    std::vector<Class> presses_dropped_, presses_passed_, holds_interrupted_;
    // The pointer where the UI last had it, and whether a drag the window's
    // going away interrupted holds it there.
    int pointer_x_ = 0, pointer_y_ = 0;
    bool drag_held_still_ = false;
    // The last key-down did not reach the UI: neither does the text it brings.
    bool text_dropped_ = false;
};

}  // namespace zarnetui::detail
