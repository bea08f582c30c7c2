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
#pragma once

#include <SDL.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <mutex>

namespace zarnetui::detail {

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

    void push(const SDL_Event& event);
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

    std::mutex mutex_;
    std::array<Entry, capacity> entries_{};
    size_t first_ = 0, count_ = 0;
    std::array<size_t, 5> kind_counts_{};
};

}  // namespace zarnetui::detail
