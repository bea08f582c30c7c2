// The key order's X side: SDL's event filter, and a hook on SDL's display
// that sees every event as it is read. It keeps the input read while a key's
// answers are awaited for the next pump (an event converter that keeps an
// event from the queue is how Xlib lets a client drop or hold events as they
// are read), and notes each key press the server sent, before SDL's input
// context can take it, so that a key typed while text input is off types
// what it would with no input method.
#include "qrv/key_order.hpp"

#include "qrv/composed_keys.hpp"
#include "qrv/server_keys.hpp"

#include <SDL.h>
#include <xkbcommon/xkbcommon.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

// Last: Xlib's macros (None, Bool, Status, min, max) clash with names of
// ours and the standard library's.
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/Xlibint.h>
#undef min
#undef max

namespace qrv {

namespace {

using ReadEvent = Bool (*)(Display*, XEvent*, xEvent*);

// The core event types; extension events (XInput's among them) pass.
constexpr int first_core_event = KeyPress;
constexpr int last_core_event = MappingNotify;

// The input a hold keeps back: keys, buttons, the pointer, crossings and the
// keyboard's focus (KeyPress to KeymapNotify). Nothing waits for these inside
// a call; SDL, Xlib and input methods wait for the rest (selections, map and
// property notifications, an input method's client messages).
bool is_input(int type) { return type >= KeyPress && type <= KeymapNotify; }

// Key presses read from the server and not yet handled by SDL: more means
// SDL never handled some, and the oldest go.
constexpr size_t max_presses_read = 256;

struct HookedDisplay {
    Display* display = nullptr;
    std::array<ReadEvent, LASTEvent> read{};  // the display's own converters
};

struct X11Order {
    // The thread that pumps; events other threads push pass as they are.
    std::atomic<std::thread::id> main_thread{};
    Display* display = nullptr;
    ::Window window = 0;
    Atom mark = 0;
    std::optional<KeyOrder> order;
    SDL_EventFilter previous = nullptr;
    void* previous_data = nullptr;
    bool filtering = false;
    // Also taken by the hook, which Xlib calls with the display locked:
    // nothing holds it while calling Xlib.
    std::mutex mutex;
    std::vector<HookedDisplay> hooked;
    bool holding = false;
    std::vector<XEvent> held;
    std::deque<XKeyEvent> presses_read;  // in the order read
    // Main thread only.
    std::array<SDL_Scancode, 256> scancodes{};
    ComposedKeys composed;
    bool window_press = false;  // the last event filtered was a key press's window event
    std::string window_press_text;
};

// Never destroyed: Xlib may read events while the process ends.
X11Order& x11() {
    static auto* order = new X11Order;
    return *order;
}

Bool read_event(Display* display, XEvent* event, xEvent* wire) {
    const int type = wire->u.u.type & 0x7f;
    X11Order& s = x11();
    ReadEvent read = _XWireToEvent;
    std::lock_guard lock(s.mutex);
    for (const HookedDisplay& hooked : s.hooked) {
        if (hooked.display == display && hooked.read[type] != nullptr) read = hooked.read[type];
    }
    if (!read(display, event, wire)) return False;
    if (display != s.display) return True;
    if (event->type == KeyPress) {
        if (s.presses_read.size() == max_presses_read) s.presses_read.pop_front();
        s.presses_read.push_back(event->xkey);
    }
    if (!s.holding || !is_input(event->type)) return True;
    s.held.push_back(*event);
    return False;
}

Bool queued_input(Display*, XEvent* event, XPointer) { return is_input(event->type) ? True : False; }

// The input already read waits with that read from now on; the mark goes
// first. XInput's events (whose data Xlib keeps only until the next read)
// and everything that is not input stay in the queue.
void hold_rest_of_pump() {
    X11Order& s = x11();
    std::vector<XEvent> queued;
    XEvent event;
    while (XCheckIfEvent(s.display, &event, queued_input, nullptr)) {
        queued.push_back(event);
    }
    {
        std::lock_guard lock(s.mutex);
        s.held.insert(s.held.end(), queued.begin(), queued.end());
        s.holding = true;
    }
    XEvent mark{};
    mark.xclient.type = ClientMessage;
    mark.xclient.send_event = True;
    mark.xclient.display = s.display;
    mark.xclient.window = s.window;
    mark.xclient.message_type = s.mark;
    mark.xclient.format = 32;
    XPutBackEvent(s.display, &mark);
}

// What a key types by itself, as SDL would make it with no input method:
// nothing with Control held or for a control character. `keysym` is the
// key's symbol under the layout and modifiers.
std::string own_text(XKeyEvent key, KeySym& keysym) {
    char bytes[32];
    keysym = NoSymbol;
    const int count = XLookupString(&key, bytes, sizeof bytes, &keysym, nullptr);
    if (count == 1 && (static_cast<unsigned char>(bytes[0]) < 0x20 || bytes[0] == 0x7f)) return {};
    char utf8[8] = {};
    const int size = xkb_keysym_to_utf8(static_cast<xkb_keysym_t>(keysym), utf8, sizeof utf8);
    if (size <= 1) return {};
    const auto first = static_cast<unsigned char>(utf8[0]);
    if (first < 0x20 || first == 0x7f) return {};
    return std::string(utf8, static_cast<size_t>(size - 1));
}

bool same_press(const XKeyEvent& a, const XKeyEvent& b) {
    return a.serial == b.serial && a.time == b.time && a.keycode == b.keycode && a.state == b.state &&
           a.window == b.window && a.send_event == b.send_event;
}

// What a press SDL handles types while text input is off (main thread); with
// text input on the input method composes, so a sequence begun ahead ends.
std::string typed_by(const XKeyEvent& press) {
    X11Order& s = x11();
    if (SDL_IsTextInputActive() == SDL_TRUE) {
        s.composed.reset();
        return {};
    }
    KeySym keysym = NoSymbol;
    const std::string text = own_text(press, keysym);
    return s.composed.press(static_cast<uint32_t>(keysym), text);
}

// A press whose window event SDL passes on: the press read from the server,
// with those read before it that SDL handled with no window event; none for
// one an input method put back (a key it hands back, a commit).
std::optional<XKeyEvent> press_read(const XKeyEvent& press) {
    X11Order& s = x11();
    std::lock_guard lock(s.mutex);
    const auto found = std::find_if(s.presses_read.begin(), s.presses_read.end(),
                                    [&](const XKeyEvent& read) { return same_press(read, press); });
    if (found == s.presses_read.end()) return std::nullopt;
    const XKeyEvent read = *found;
    s.presses_read.erase(s.presses_read.begin(), found + 1);
    return read;
}

// A key-down with no window event before it: SDL's input context took the
// press (a dead key, a letter of a compose sequence, one sent to an X input
// method), and SDL handles presses in the order read, so it is the oldest
// press read when that has the key-down's scancode. Anything else (keys SDL
// finds down as the window gets the keyboard) had no press.
std::optional<XKeyEvent> press_taken(SDL_Scancode scancode) {
    X11Order& s = x11();
    std::lock_guard lock(s.mutex);
    if (s.presses_read.empty() || scancode == SDL_SCANCODE_UNKNOWN) return std::nullopt;
    const XKeyEvent oldest = s.presses_read.front();
    if (s.scancodes[oldest.keycode & 0xff] != scancode) return std::nullopt;
    s.presses_read.pop_front();
    return oldest;
}

KeyOrder::WindowEvent describe(const SDL_Event& event) {
    KeyOrder::WindowEvent out;
    X11Order& s = x11();
    s.window_press = false;
    const SDL_SysWMmsg* msg = event.syswm.msg;
    if (msg == nullptr || msg->subsystem != SDL_SYSWM_X11) return out;
    const XEvent& x = msg->msg.x11.event;
    if (x.type == ClientMessage && x.xclient.message_type == s.mark && x.xclient.window == s.window) {
        out.kind = KeyOrder::WindowEvent::Kind::mark;
    } else if (x.type == KeyPress) {
        out.kind = KeyOrder::WindowEvent::Kind::key_press;
        s.window_press = true;
        const std::optional<XKeyEvent> read = press_read(x.xkey);
        s.window_press_text = read ? typed_by(*read) : std::string();
    } else if (x.type == KeyRelease) {
        out.kind = KeyOrder::WindowEvent::Kind::key_release;
    } else if (x.type == MappingNotify && x.xmapping.request == MappingKeyboard) {
        s.scancodes = scancodes_of_key_codes(s.display);
    }
    return out;
}

bool order_event(SDL_Event& event) {
    X11Order& s = x11();
    if (event.type == SDL_SYSWMEVENT) return s.order->filter(event, describe(event));
    std::string typed;
    if (event.type == SDL_KEYDOWN) {
        if (s.window_press) {
            typed = s.window_press_text;
        } else if (const std::optional<XKeyEvent> taken = press_taken(event.key.keysym.scancode)) {
            typed = typed_by(*taken);
        }
    }
    s.window_press = false;
    return s.order->filter(event, {}, typed);
}

int filter(void*, SDL_Event* event) {
    X11Order& s = x11();
    if (std::this_thread::get_id() == s.main_thread.load(std::memory_order_relaxed) && s.order &&
        !order_event(*event)) {
        return 0;
    }
    return s.previous != nullptr ? s.previous(s.previous_data, event) : 1;
}

// SDL's queue, taken out whole. A window-system event's message lasts only
// until SDL's next look at its queue: it is kept with the copy. A poll
// sentinel SDL has queued is dropped, and SDL counts it gone.
struct Queued {
    std::vector<SDL_Event> events;
    std::deque<SDL_SysWMmsg> messages;
};

Queued take_queue() {
    Queued queued;
    SDL_Event events[64];
    int count = 0;
    while ((count = SDL_PeepEvents(events, 64, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT)) > 0) {
        for (int i = 0; i < count; ++i) {
            SDL_Event& event = events[i];
            if (event.type == SDL_SYSWMEVENT && event.syswm.msg != nullptr) {
                queued.messages.push_back(*event.syswm.msg);
                event.syswm.msg = &queued.messages.back();
            }
            queued.events.push_back(event);
        }
    }
    return queued;
}

// Back in SDL's queue (which copies the messages), past the filter and the
// event watches, which have seen them.
void put_back(Queued& queued) {
    for (SDL_Event& event : queued.events) SDL_PeepEvents(&event, 1, SDL_ADDEVENT, 0, 0);
}

bool same_event(const SDL_Event& a, const SDL_Event& b) {
    if (a.type != b.type || a.common.timestamp != b.common.timestamp) return false;
    switch (a.type) {
    case SDL_KEYDOWN:
        return a.key.windowID == b.key.windowID && a.key.keysym.scancode == b.key.keysym.scancode &&
               a.key.keysym.sym == b.key.keysym.sym && a.key.keysym.mod == b.key.keysym.mod &&
               a.key.repeat == b.key.repeat;
    case SDL_TEXTINPUT:
        return a.text.windowID == b.text.windowID &&
               std::memcmp(a.text.text, b.text.text, sizeof a.text.text) == 0;
    default: return false;
    }
}

void move_to_end(const std::vector<SDL_Event>& moved) {
    Queued queued = take_queue();
    std::vector<SDL_Event> tail;
    auto from = queued.events.begin();
    for (const SDL_Event& event : moved) {
        const auto found = std::find_if(from, queued.events.end(), [&](const SDL_Event& e) { return same_event(e, event); });
        if (found == queued.events.end()) continue;
        tail.push_back(*found);
        from = queued.events.erase(found);
    }
    queued.events.insert(queued.events.end(), tail.begin(), tail.end());
    put_back(queued);
}

// SDL drops every queued event as a filter is set: those queued keep their
// place (a pad's arrival, the window's first events).
void set_filter_keeping_queue() {
    Queued queued = take_queue();
    X11Order& s = x11();
    SDL_EventFilter current = nullptr;
    void* current_data = nullptr;
    if (SDL_GetEventFilter(&current, &current_data) == SDL_TRUE && current != filter) {
        s.previous = current;
        s.previous_data = current_data;
    }
    SDL_SetEventFilter(filter, nullptr);
    put_back(queued);
}

} // namespace

void order_keys(SDL_Window* window) {
    X11Order& s = x11();
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (window == nullptr || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) {
        s.order.reset();
        return;
    }
    Display* display = info.info.x11.display;
    const Atom mark = XInternAtom(display, "_QRV_INPUT_METHOD_ANSWERS", False);
    HookedDisplay hooked{display, {}};
    for (int type = first_core_event; type <= last_core_event; ++type) {
        hooked.read[type] = XESetWireToEvent(display, type, read_event);
    }
    {
        std::lock_guard lock(s.mutex);
        auto known = std::find_if(s.hooked.begin(), s.hooked.end(),
                                  [&](const HookedDisplay& h) { return h.display == display; });
        // Set again on a display already hooked, Xlib gave back the hook.
        if (known == s.hooked.end()) {
            s.hooked.push_back(hooked);
        } else if (hooked.read[KeyPress] != read_event) {
            *known = hooked;
        }
        s.holding = false;
        s.held.clear();
        s.presses_read.clear();
        s.display = display;
    }
    s.scancodes = scancodes_of_key_codes(display);
    s.composed.reset();
    s.window_press = false;
    s.main_thread.store(std::this_thread::get_id(), std::memory_order_relaxed);
    s.window = info.info.x11.window;
    s.mark = mark;
    if (!s.order) {
        s.order.emplace(KeyOrder::Hooks{
            [] { return SDL_IsTextInputActive() == SDL_TRUE; },
            hold_rest_of_pump,
            [](const SDL_Event& event) {
                SDL_Event copy = event;
                SDL_PushEvent(&copy);
            },
            move_to_end,
        });
    }
    if (!s.filtering) {
        s.filtering = true;
        set_filter_keeping_queue();
    }
}

void before_pump() {
    X11Order& s = x11();
    if (!s.order) return;
    std::vector<XEvent> held;
    {
        std::lock_guard lock(s.mutex);
        held.swap(s.held);
        s.holding = false;
    }
    for (auto it = held.rbegin(); it != held.rend(); ++it) XPutBackEvent(s.display, &*it);
    s.order->pump_started();
}

// The input held stays held until the next pump: SDL calls made in between
// (and the waits inside them) must not read it before what was held.
void after_pump() {
    X11Order& s = x11();
    if (!s.order) return;
    s.order->pump_ended();
}

bool composing_typed_ahead() {
    X11Order& s = x11();
    return s.order && s.composed.composing();
}

} // namespace qrv
