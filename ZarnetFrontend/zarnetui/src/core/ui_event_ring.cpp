#include "core/ui_event_ring.hpp"

#include <zrml/RmlSDL.h>

#include <algorithm>
#include <cmath>

namespace zarnetui::detail {

namespace {

using Kind = EventRing::Kind;

// Source families; 0 is "no source" (nothing merges with it).
enum Group : uint32_t {
    KeyGroup = 1,
    MouseButtonGroup,
    ControllerButtonGroup,
    JoystickButtonGroup,
    FingerGroup,
    TouchpadGroup,
    LeftStickGroup,
    MouseMotionGroup,
    MouseWheelGroup,
    ControllerAxisGroup,
    JoystickAxisGroup,
    JoystickBallGroup,
    JoystickHatGroup,
    FingerMotionGroup,
    TouchpadMotionGroup,
    ControllerSensorGroup,
    SensorGroup,
    DeviceRemovedGroup,
    WindowGroup,
    CoveredGroup,
};

// The mark `covered_mark` makes; its address tells it from other user events.
const char covered_mark_tag = 0;
constexpr Sint32 covered_mark_code = 0x636f76;

// Keys, buttons and touches: what the record of presses follows.
bool pressable(const EventRing::Class& cls) {
    return cls.group == KeyGroup || cls.group == MouseButtonGroup || cls.group == ControllerButtonGroup ||
           cls.group == JoystickButtonGroup || cls.group == FingerGroup || cls.group == TouchpadGroup;
}

EventRing::Class make(Kind kind, Group group, int64_t device, int64_t part, int zone = 0) {
    return {kind, group, device, part, zone};
}

// `later` folded into `earlier`: the newest state, relative motion summed.
SDL_Event merged(const SDL_Event& earlier, const SDL_Event& later) {
    SDL_Event out = later;
    switch (later.type) {
    case SDL_MOUSEMOTION:
        out.motion.xrel += earlier.motion.xrel;
        out.motion.yrel += earlier.motion.yrel;
        break;
    case SDL_MOUSEWHEEL:
        out.wheel.x += earlier.wheel.x;
        out.wheel.y += earlier.wheel.y;
        out.wheel.preciseX += earlier.wheel.preciseX;
        out.wheel.preciseY += earlier.wheel.preciseY;
        break;
    case SDL_JOYBALLMOTION:
        out.jball.xrel = Sint16(earlier.jball.xrel + later.jball.xrel);
        out.jball.yrel = Sint16(earlier.jball.yrel + later.jball.yrel);
        break;
    case SDL_FINGERMOTION:
        out.tfinger.dx += earlier.tfinger.dx;
        out.tfinger.dy += earlier.tfinger.dy;
        break;
    default: break;
    }
    return out;
}

}  // namespace

SDL_Event covered_mark() {
    SDL_Event event{};
    event.type = SDL_USEREVENT;
    event.user.code = covered_mark_code;
    event.user.data1 = const_cast<char*>(&covered_mark_tag);
    return event;
}

bool is_covered_mark(const SDL_Event& event) {
    return event.type == SDL_USEREVENT && event.user.code == covered_mark_code && event.user.data1 == &covered_mark_tag;
}

int left_stick_zone(int16_t value) {
    const float v = float(value) / 32768.0f;
    if (std::fabs(v) > 0.5f) return v < 0 ? -2 : 2;
    if (std::fabs(v) < 0.15f) return 0;
    return v < 0 ? -1 : 1;
}

EventRing::Class EventRing::classify(const SDL_Event& e) {
    switch (e.type) {
    case SDL_KEYDOWN:
        return make(e.key.repeat != 0 ? Kind::Repeat : Kind::Press, KeyGroup, 0, e.key.keysym.scancode);
    case SDL_KEYUP: return make(Kind::Release, KeyGroup, 0, e.key.keysym.scancode);
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        return make(e.type == SDL_MOUSEBUTTONDOWN ? Kind::Press : Kind::Release, MouseButtonGroup, e.button.which,
                    e.button.button);
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP:
        return make(e.type == SDL_CONTROLLERBUTTONDOWN ? Kind::Press : Kind::Release, ControllerButtonGroup,
                    e.cbutton.which, e.cbutton.button);
    case SDL_JOYBUTTONDOWN:
    case SDL_JOYBUTTONUP:
        return make(e.type == SDL_JOYBUTTONDOWN ? Kind::Press : Kind::Release, JoystickButtonGroup, e.jbutton.which,
                    e.jbutton.button);
    case SDL_FINGERDOWN:
    case SDL_FINGERUP:
        return make(e.type == SDL_FINGERDOWN ? Kind::Press : Kind::Release, FingerGroup, e.tfinger.touchId,
                    e.tfinger.fingerId);
    case SDL_CONTROLLERTOUCHPADDOWN:
    case SDL_CONTROLLERTOUCHPADUP:
        return make(e.type == SDL_CONTROLLERTOUCHPADDOWN ? Kind::Press : Kind::Release, TouchpadGroup,
                    e.ctouchpad.which, (int64_t(e.ctouchpad.touchpad) << 32) | uint32_t(e.ctouchpad.finger));
    case SDL_CONTROLLERAXISMOTION: {
        if (e.caxis.axis != SDL_CONTROLLER_AXIS_LEFTX && e.caxis.axis != SDL_CONTROLLER_AXIS_LEFTY) {
            return make(Kind::Motion, ControllerAxisGroup, e.caxis.which, e.caxis.axis);
        }
        // The left stick navigates menus: its push and its return to rest
        // are a press and a release.
        const int zone = left_stick_zone(e.caxis.value);
        const Kind kind = zone == 0 ? Kind::Release : (zone == 2 || zone == -2) ? Kind::Press : Kind::Motion;
        return make(kind, LeftStickGroup, e.caxis.which, e.caxis.axis, zone);
    }
    case SDL_MOUSEMOTION: return make(Kind::Motion, MouseMotionGroup, e.motion.which, 0);
    case SDL_MOUSEWHEEL: return make(Kind::Motion, MouseWheelGroup, e.wheel.which, e.wheel.direction);
    case SDL_JOYAXISMOTION: return make(Kind::Motion, JoystickAxisGroup, e.jaxis.which, e.jaxis.axis);
    case SDL_JOYBALLMOTION: return make(Kind::Motion, JoystickBallGroup, e.jball.which, e.jball.ball);
    case SDL_JOYHATMOTION: return make(Kind::Motion, JoystickHatGroup, e.jhat.which, e.jhat.hat);
    case SDL_FINGERMOTION: return make(Kind::Motion, FingerMotionGroup, e.tfinger.touchId, e.tfinger.fingerId);
    case SDL_CONTROLLERTOUCHPADMOTION:
        return make(Kind::Motion, TouchpadMotionGroup, e.ctouchpad.which,
                    (int64_t(e.ctouchpad.touchpad) << 32) | uint32_t(e.ctouchpad.finger));
    case SDL_CONTROLLERSENSORUPDATE:
        return make(Kind::Motion, ControllerSensorGroup, e.csensor.which, e.csensor.sensor);
    case SDL_SENSORUPDATE: return make(Kind::Motion, SensorGroup, e.sensor.which, 0);
    // What ends a hold whose own release may never come counts as a release.
    case SDL_CONTROLLERDEVICEREMOVED: return make(Kind::Release, DeviceRemovedGroup, e.cdevice.which, 0);
    // It ends holds as a focus loss does, so it is never refused.
    case SDL_USEREVENT:
        if (is_covered_mark(e)) return make(Kind::Release, CoveredGroup, 0, 0);
        return {};
    case SDL_WINDOWEVENT:
        if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST || e.window.event == SDL_WINDOWEVENT_HIDDEN ||
            e.window.event == SDL_WINDOWEVENT_MINIMIZED) {
            return make(Kind::Release, WindowGroup, e.window.windowID, e.window.event);
        }
        return {};
    default: return {};
    }
}

void EventRing::push(const SDL_Event& pushed, bool covered) {
    std::lock_guard lock(mutex_);
    const Class cls = classify(pushed);
    SDL_Event event = pushed;
    bool queued = !stale_input(event, cls, covered) && !text_of_unseen_key(event);
    if (queued && !merge(event, cls)) {
        queued = count_ < capacity || make_room(cls);
        if (queued) {
            at(count_) = {event, cls};
            count_++;
            kind_counts_[size_t(cls.kind)]++;
        }
    }
    if (!queued && dropped_ != nullptr) dropped_(event);
    follow_key_text(event, queued);
}

// SDL sends the text a key-down types right after that key-down, in the same
// step of its pump (a text event carries no key): the text goes where the
// key-down went. Text after a key's release or a window event, before the
// next key-down, is no key's (an input method's) and passes.
bool EventRing::text_of_unseen_key(const SDL_Event& event) const {
    return text_dropped_ && event.type == SDL_TEXTINPUT;
}

void EventRing::follow_key_text(const SDL_Event& event, bool reaches_ui) {
    if (event.type == SDL_KEYDOWN) text_dropped_ = !reaches_ui;
    if (event.type == SDL_KEYUP || event.type == SDL_WINDOWEVENT) text_dropped_ = false;
}

bool EventRing::pop(SDL_Event& event) {
    std::lock_guard lock(mutex_);
    if (count_ == 0) return false;
    Entry& entry = at(0);
    event = entry.event;
    kind_counts_[size_t(entry.cls.kind)]--;
    first_ = (first_ + 1) % capacity;
    count_--;
    return true;
}

bool EventRing::withhold(const SDL_Event& event) {
    std::lock_guard lock(mutex_);
    const Class cls = classify(event);
    follow_key_text(event, false);
    if (!pressable(cls)) return false;
    const auto dropped = find(presses_dropped_, cls);
    const auto held = find(presses_passed_, cls);
    if (cls.kind == Kind::Release) {
        if (dropped != presses_dropped_.end()) presses_dropped_.erase(dropped);
        if (held != presses_passed_.end()) let_go(held);
        // No release of it comes to put where the drag was held.
        if (!mouse_button_held()) drag_held_still_ = false;
        return false;
    }
    if (dropped != presses_dropped_.end()) return false;
    // Held by the UI: the hold is cut where the UI last saw it, as one the
    // window's going away interrupts.
    if (held != presses_passed_.end()) {
        if (find(holds_interrupted_, cls) == holds_interrupted_.end()) holds_interrupted_.push_back(cls);
        return false;
    }
    presses_dropped_.push_back(cls);
    return cls.kind == Kind::Press;
}

bool EventRing::fresh(const SDL_Event& event) {
    std::lock_guard lock(mutex_);
    const Class cls = classify(event);
    return pressable(cls) && cls.kind == Kind::Press && find(presses_dropped_, cls) == presses_dropped_.end() &&
           find(presses_passed_, cls) == presses_passed_.end();
}

void EventRing::cut_hold(const SDL_Event& event) {
    std::lock_guard lock(mutex_);
    const Class cls = classify(event);
    if (!pressable(cls) || cls.kind == Kind::Release) return;
    if (const auto held = find(presses_passed_, cls);
        held != presses_passed_.end() && find(holds_interrupted_, cls) == holds_interrupted_.end()) {
        holds_interrupted_.push_back(cls);
    }
    // Repeats queued behind the press (a frame that came late) go too.
    for (size_t i = count_; i-- > 0;) {
        if (at(i).cls.kind == Kind::Repeat && at(i).cls.same_source(cls)) erase(i);
    }
}

size_t EventRing::size() {
    std::lock_guard lock(mutex_);
    return count_;
}

// The window is away from its minimise or hide until it is shown, restored,
// exposed or focused again (the one that comes first on a given desktop).
bool EventRing::stale_input(SDL_Event& event, const Class& cls, bool covered) {
    switch (event.type) {
    case SDL_WINDOWEVENT:
        switch (event.window.event) {
        case SDL_WINDOWEVENT_MINIMIZED:
        case SDL_WINDOWEVENT_HIDDEN:
            window_away_ = true;
            interrupt_holds();
            break;
        case SDL_WINDOWEVENT_SHOWN:
        case SDL_WINDOWEVENT_RESTORED:
        case SDL_WINDOWEVENT_EXPOSED:
        case SDL_WINDOWEVENT_FOCUS_GAINED: window_away_ = false; break;
        default: break;
        }
        return false;
    case SDL_USEREVENT:
        if (cls.group == CoveredGroup) interrupt_holds();
        return false;
    case SDL_CONTROLLERDEVICEREMOVED:
        std::erase_if(sticks_pushed_away_, [&](const auto& stick) { return stick.first == cls.device; });
        // Its buttons' releases will not come.
        for (std::vector<Class>* sources : {&presses_dropped_, &presses_passed_, &holds_interrupted_}) {
            std::erase_if(*sources, [&](const Class& source) {
                return source.device == cls.device &&
                       (source.group == ControllerButtonGroup || source.group == JoystickButtonGroup ||
                        source.group == TouchpadGroup);
            });
        }
        return false;
    default: break;
    }
    const bool away = window_away_ || covered;
    if (cls.group == LeftStickGroup) {
        const std::pair<int64_t, int64_t> stick{cls.device, cls.part};
        const auto it = std::find(sticks_pushed_away_.begin(), sticks_pushed_away_.end(), stick);
        const bool pushed_away = it != sticks_pushed_away_.end();
        if (cls.zone == 0 && pushed_away) sticks_pushed_away_.erase(it);
        if (cls.kind != Kind::Press) return false;
        if (away && !pushed_away) sticks_pushed_away_.push_back(stick);
        return away || pushed_away;
    }
    if (away) interrupt_holds();
    // A key, button or touch whose press was dropped stays unseen until it is
    // let go: its repeats and its release go too, and so does a press SDL
    // reports before that release (the UI never saw the key go down). One
    // the UI holds keeps its release, which ends that hold; its repeats stop
    // once the window's going away or a box interrupted it.
    if (pressable(cls) && cls.kind != Kind::Motion) {
        if (const auto dropped = find(presses_dropped_, cls); dropped != presses_dropped_.end()) {
            if (cls.kind == Kind::Release) presses_dropped_.erase(dropped);
            return true;
        }
        const auto held = find(presses_passed_, cls);
        if (cls.kind == Kind::Release) {
            if (held != presses_passed_.end()) let_go(held);
        } else if (held != presses_passed_.end()) {
            if (find(holds_interrupted_, cls) != holds_interrupted_.end()) return true;
        } else if (away) {
            presses_dropped_.push_back(cls);
            return true;
        } else if (cls.kind == Kind::Press) {
            presses_passed_.push_back(cls);
        }
    }
    if (cls.group == MouseMotionGroup || cls.group == MouseButtonGroup) return pointer_held_still(event);
    // What acts: a repeat, typed text (its composition too) and a wheel step,
    // which scrolls; motion only moves the pointer.
    const bool acts = cls.kind == Kind::Repeat || event.type == SDL_TEXTINPUT || event.type == SDL_TEXTEDITING ||
                      RmlSDL::IsInputMethodText(event) || event.type == SDL_MOUSEWHEEL;
    return away && acts;
}

std::vector<EventRing::Class>::iterator EventRing::find(std::vector<Class>& sources, const Class& cls) {
    return std::find_if(sources.begin(), sources.end(), [&](const Class& s) { return s.same_source(cls); });
}

void EventRing::let_go(std::vector<Class>::iterator held) {
    const auto cut = find(holds_interrupted_, *held);
    if (cut != holds_interrupted_.end()) holds_interrupted_.erase(cut);
    presses_passed_.erase(held);
}

// The window went away or a box came up: what the UI holds stops acting
// until it is let go (a drag stays where it was).
void EventRing::interrupt_holds() {
    for (const Class& held : presses_passed_) {
        if (find(holds_interrupted_, held) == holds_interrupted_.end()) holds_interrupted_.push_back(held);
    }
    if (mouse_button_held()) drag_held_still_ = true;
}

bool EventRing::mouse_button_held() const {
    return std::any_of(presses_passed_.begin(), presses_passed_.end(),
                       [](const Class& source) { return source.group == MouseButtonGroup; });
}

// A drag held when the window went away or a box came up ends where it was
// then: the pointer's moves are dropped until its buttons are let go, and the
// releases (which must come, or the drag would stick) and any press meanwhile
// are put at the place the UI last had.
bool EventRing::pointer_held_still(SDL_Event& event) {
    if (event.type == SDL_MOUSEMOTION) {
        if (drag_held_still_) return true;
        pointer_x_ = event.motion.x;
        pointer_y_ = event.motion.y;
        return false;
    }
    if (drag_held_still_) {
        event.button.x = pointer_x_;
        event.button.y = pointer_y_;
        if (!mouse_button_held()) drag_held_still_ = false;
    } else {
        pointer_x_ = event.button.x;
        pointer_y_ = event.button.y;
    }
    return false;
}

// Motion, a release, or the left stick in the zone it was already in, folds
// into the newest queued event of its source when nothing but motion came
// after that one, so nothing moves across a press, a release or another event.
bool EventRing::merge(const SDL_Event& event, const Class& cls) {
    const bool mergeable = cls.group != 0 && (cls.kind == Kind::Motion || cls.kind == Kind::Release ||
                                              cls.group == LeftStickGroup);
    if (!mergeable) return false;
    for (size_t i = count_; i-- > 0;) {
        Entry& entry = at(i);
        if (entry.cls.same_source(cls)) {
            if (entry.cls.kind != cls.kind || entry.cls.zone != cls.zone) return false;
            entry.event = merged(entry.event, event);
            return true;
        }
        if (entry.cls.kind != Kind::Motion) return false;
    }
    return false;
}

bool EventRing::make_room(const Class& incoming) {
    for (const Kind kind : {Kind::Motion, Kind::Repeat, Kind::Other, Kind::Press}) {
        if (kind_counts_[size_t(kind)] == 0) continue;
        const size_t i = oldest(kind);
        if (kind == Kind::Press) forget_press(i);
        erase(i);
        return true;
    }
    // Nothing but releases: only a release gets in, first in place of one
    // that a later release of the same source repeats (only releases lie
    // between them, so the UI would see the same), else of the oldest.
    if (incoming.kind != Kind::Release) return false;
    for (size_t i = 0; i < count_; i++) {
        for (size_t j = i + 1; j < count_; j++) {
            if (at(j).cls.same_source(at(i).cls)) {
                erase(i);
                return true;
            }
        }
        if (at(i).cls.same_source(incoming)) {
            erase(i);
            return true;
        }
    }
    erase(0);
    return true;
}

// The press at `i` is given up: a key or button still down without it is one
// whose press the UI never sees (no repeat or release of it reaches it; none
// is queued, as repeats make room first).
void EventRing::forget_press(size_t i) {
    const Class cls = at(i).cls;
    if (!pressable(cls)) return;
    for (size_t j = i + 1; j < count_; j++) {
        if (at(j).cls.same_source(cls) && at(j).cls.kind == Kind::Release) return;
    }
    const auto held = find(presses_passed_, cls);
    if (held == presses_passed_.end()) return;
    let_go(held);
    presses_dropped_.push_back(cls);
    if (!mouse_button_held()) drag_held_still_ = false;
}

size_t EventRing::oldest(Kind kind) {
    for (size_t i = 0; i < count_; i++) {
        if (at(i).cls.kind == kind) return i;
    }
    return count_;
}

void EventRing::erase(size_t i) {
    if (dropped_ != nullptr) dropped_(at(i).event);
    kind_counts_[size_t(at(i).cls.kind)]--;
    // Moves whichever side of `i` is shorter.
    if (i < count_ / 2) {
        for (size_t j = i; j > 0; j--) at(j) = at(j - 1);
        first_ = (first_ + 1) % capacity;
    } else {
        for (size_t j = i; j + 1 < count_; j++) at(j) = at(j + 1);
    }
    count_--;
}

}  // namespace zarnetui::detail
