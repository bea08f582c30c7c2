// The key order's X side: SDL's event filter, and hooks on SDL's display
// that see every event as it is read. They keep the events read while a
// key's answers are awaited for the next pump, in the order read (an event
// converter that keeps an event from the queue is how Xlib lets a client
// drop or hold events as they are read), and note each key press the server
// sent, before SDL's input context can take it, so that a key typed while
// text input is off, or one that context lets through, types what it would
// with no input method. The hooks also hand other programs' requests for
// the program's copy to the clipboard reader, which answers them (those it
// leaves to SDL get the property ICCCM means when they name none), and tell
// the quit requests when another program destroys the window.
#include "qrv/key_order.hpp"

#include "qrv/clipboard.hpp"
#include "qrv/composed_keys.hpp"
#include "qrv/quit_requests.hpp"
#include "qrv/server_keys.hpp"

#include <SDL.h>
#include <xkbcommon/xkbcommon.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdlib>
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
using ReadCookie = Bool (*)(Display*, XGenericEventCookie*, xEvent*);

// The core event types; extension events other than XInput's pass.
constexpr int first_core_event = KeyPress;
constexpr int last_core_event = MappingNotify;

// What the hold does with each kind of event read while it holds, and so the
// order in which the UI gets that kind:
// - Held, and put back in the order read: every core event of the window,
//   of the root window and of none (keys, buttons, the pointer's motion,
//   crossings, the keyboard's focus, the keymap and its mapping, map, unmap,
//   configure, property changes, exposure, the window manager's client
//   messages), and every event of XInput (its pointer motion and touches
//   selected on the window, its raw events and device changes on the root):
//   they reach the UI in the order the server sent them, behind the input
//   method's answers to the key before them.
// - Passed at once, ahead of the input held: the selection events
//   (SDL_GetClipboardText waits for SelectionNotify while it pumps, another
//   program reading our clipboard for SDL's answer to its SelectionRequest,
//   an X input method's opening for a SelectionNotify), and every event of a
//   window that is neither the window nor a root (an X input method's client
//   messages and properties on Xlib's own window of the connection, which
//   Xlib waits for inside XFilterEvent, Xutf8ResetIC and the like; SDL's
//   clipboard window). SDL makes no event for the UI of any of them.
// - A map or unmap notification of the window: held, and a stand-in of it
//   passed at once, since SDL_ShowWindow (SDL_CreateWindow, SDL_RestoreWindow
//   of a minimised window) waits for the map and SDL_HideWindow for the
//   unmap inside the call (XIfEvent), taking it from the queue. A stand-in
//   names no window it was selected on, so SDL's pump does nothing with one
//   it reads (the filter drops its window event); the notification held
//   reaches the UI in its place. One a wait took is dropped at the next
//   pump, as the wait would have taken it from the queue with no hold.
// - Extension events other than XInput's (XRandR's screen changes, XKB's,
//   XFixes') pass: their converters are the extensions' own.
bool other_window(const XEvent& event);
bool held_kind(const XEvent& event) {
    switch (event.type) {
    case SelectionClear:
    case SelectionRequest:
    case SelectionNotify: return false;
    case GenericEvent: return true;  // XInput's: no window
    default: return !other_window(event);
    }
}

// Key presses read from the server and not yet handled by SDL: more means
// SDL never handled some, and the oldest go.
constexpr size_t max_presses_read = 256;

struct HookedDisplay {
    Display* display = nullptr;
    std::array<ReadEvent, LASTEvent> read{};  // the display's own converters
    int xinput = -1;                          // XInput's major opcode, -1 without it
    ReadCookie read_cookie = nullptr;         // XInput's converter
};

// An event the hold keeps; for a map or unmap notification, the stand-in
// passed for a wait (its serial, 0 for none) and whether SDL's pump read it.
struct Held {
    XEvent event;
    unsigned long stand_in = 0;
    bool stand_in_pumped = false;
};

// A stand-in's serials count down from the top, far from the server's.
constexpr unsigned long first_stand_in = ~0UL;
// XInput has no event type 0: a stand-in for one of its events held.
constexpr int cookie_stand_in = 0;

struct X11Order {
    // The thread that pumps; events other threads push pass as they are.
    std::atomic<std::thread::id> main_thread{};
    Display* display = nullptr;
    ::Window window = 0;
    std::vector<::Window> roots;
    Atom mark = 0;
    std::optional<KeyOrder> order;
    SDL_EventFilter previous = nullptr;
    void* previous_data = nullptr;
    bool filtering = false;
    // Also taken by the hooks, which Xlib calls with the display locked:
    // nothing holds it while calling Xlib.
    std::mutex mutex;
    std::vector<HookedDisplay> hooked;
    bool holding = false;
    std::vector<Held> held;
    unsigned long next_stand_in = first_stand_in;
    std::deque<XKeyEvent> presses_read;  // in the order read
    // Main thread only.
    std::array<SDL_Scancode, 256> scancodes{};
    ComposedKeys& composed = program_composed_keys();
    KeyTexts texts{composed, false};
    bool window_press = false;  // the last event filtered was a key press's window event
    std::optional<XKeyEvent> window_press_read;  // that press as read from the server
    KeyText window_commit;  // that of the commit whose window event is being filtered
};

// Never destroyed: Xlib may read events while the process ends.
X11Order& x11() {
    static auto* order = new X11Order;
    return *order;
}

// Called with the mutex held.
bool other_window(const XEvent& event) {
    const X11Order& s = x11();
    const ::Window window = event.xany.window;
    if (window == 0 || window == s.window) return false;
    return std::find(s.roots.begin(), s.roots.end(), window) == s.roots.end();
}

bool is_map_change(const XEvent& event, ::Window window) {
    return (event.type == MapNotify && event.xmap.window == window) ||
           (event.type == UnmapNotify && event.xunmap.window == window);
}

bool is_stand_in(const XEvent& event, ::Window window) {
    // xmap.event and xunmap.event are the first window of the event (xany.window).
    return is_map_change(event, window) && event.xany.window == 0;
}

// Called with the mutex held: `held` (a map change of the window) passes as
// a stand-in, which this makes: the same event naming no window it was
// selected on, its serial one of the port's own (counting down from the
// top) that tells which held event it stands for.
XEvent stand_in_for(Held& held) {
    held.stand_in = x11().next_stand_in--;
    XEvent stand_in = held.event;
    stand_in.xany.window = 0;
    stand_in.xany.serial = held.stand_in;
    return stand_in;
}

// Called with the mutex held: the event waits, and what goes to the queue
// in its place (a map change's stand-in) is made of `event`. False when the
// event goes to the queue as it is.
bool hold(XEvent& event) {
    X11Order& s = x11();
    if (!s.holding || !held_kind(event)) return false;
    Held held{event};
    if (!is_map_change(event, s.window)) {
        s.held.push_back(held);
        return true;
    }
    event = stand_in_for(held);
    s.held.push_back(held);
    return false;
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
    if (event->type == SelectionRequest) {
        XSelectionRequestEvent& request = event->xselectionrequest;
        // Answered on the clipboard reader's connection and thread, with
        // every target ICCCM asks an owner for: SDL never sees it.
        if (answer_selection_request({uint32_t(request.requestor), uint32_t(request.selection),
                                      uint32_t(request.target), uint32_t(request.property),
                                      uint32_t(request.time)})) {
            return False;
        }
        // An obsolete requestor names no property, which means the target's
        // atom (ICCCM): SDL answers into the property named, and None would
        // be refused.
        if (request.property == None) request.property = request.target;
    }
    // Only the server's own: another client may send a DestroyNotify of its
    // making (XSendEvent), and the window is then still there.
    if (event->type == DestroyNotify && !event->xany.send_event && event->xdestroywindow.window == s.window) {
        window_destroyed();
    }
    if (event->type == KeyPress) {
        if (s.presses_read.size() == max_presses_read) s.presses_read.pop_front();
        s.presses_read.push_back(event->xkey);
    }
    return hold(*event) ? False : True;
}

// Xlib queues every XInput event whatever its converter says: one held goes
// on as a stand-in with no data, which SDL reads and does nothing with.
Bool read_cookie(Display* display, XGenericEventCookie* cookie, xEvent* wire) {
    X11Order& s = x11();
    std::lock_guard lock(s.mutex);
    const auto hooked = std::find_if(s.hooked.begin(), s.hooked.end(),
                                     [&](const HookedDisplay& h) { return h.display == display; });
    if (hooked == s.hooked.end() || hooked->read_cookie == nullptr) return False;
    const Bool read = hooked->read_cookie(display, cookie, wire);
    if (!read || display != s.display || !s.holding || cookie->data == nullptr) return read;
    Held held{};
    held.event.xcookie = *cookie;
    s.held.push_back(held);
    cookie->data = nullptr;
    cookie->evtype = cookie_stand_in;
    return read;
}

bool is_cookie_stand_in(const XEvent& event) {
    const X11Order& s = x11();
    if (event.type != GenericEvent) return false;
    for (const HookedDisplay& hooked : s.hooked) {
        if (hooked.display == s.display) {
            return event.xcookie.extension == hooked.xinput && event.xcookie.evtype == cookie_stand_in;
        }
    }
    return false;
}

Bool queued_to_hold(Display*, XEvent* event, XPointer) {
    X11Order& s = x11();
    std::lock_guard lock(s.mutex);
    return held_kind(*event) && !is_stand_in(*event, s.window) && !is_cookie_stand_in(*event) ? True : False;
}

// Everything of the kinds held that is already read waits with what is read
// from now on; the mark goes first. XInput's events are taken with their
// data (Xlib keeps it only until the next read), and a map change keeps its
// stand-in in the queue.
void hold_rest_of_pump() {
    X11Order& s = x11();
    std::vector<Held> queued;
    std::vector<XEvent> stand_ins;
    XEvent event;
    while (XCheckIfEvent(s.display, &event, queued_to_hold, nullptr)) {
        if (event.type == GenericEvent) XGetEventData(s.display, &event.xcookie);
        Held held{event};
        if (is_map_change(event, s.window)) {
            std::lock_guard lock(s.mutex);
            stand_ins.push_back(stand_in_for(held));
        }
        queued.push_back(held);
    }
    {
        std::lock_guard lock(s.mutex);
        s.held.insert(s.held.end(), queued.begin(), queued.end());
        s.holding = true;
    }
    for (XEvent& stand_in : stand_ins) XPutBackEvent(s.display, &stand_in);
    XEvent mark{};
    mark.xclient.type = ClientMessage;
    mark.xclient.send_event = True;
    mark.xclient.display = s.display;
    mark.xclient.window = s.window;
    mark.xclient.message_type = s.mark;
    mark.xclient.format = 32;
    XPutBackEvent(s.display, &mark);
}

// SDL's pump read a stand-in (main thread): the notification it stands for
// comes in its place.
void stand_in_pumped(const XEvent& event) {
    X11Order& s = x11();
    std::lock_guard lock(s.mutex);
    for (Held& held : s.held) {
        if (held.stand_in == event.xany.serial) held.stand_in_pumped = true;
    }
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

// Whether SDL's input context is Xlib's own input method, which composes in
// the client (dead keys, the Compose key): SDL 2.26 opens its input method
// with "@im=none" when XMODIFIERS names ibus or fcitx (it reaches those over
// D-Bus), else with XMODIFIERS as it is, and Xlib serves "none", "local" and
// no name itself. Any other name is an input method reached over the X
// protocol (or none at all, when it is not running).
bool sdl_uses_xlib_input_method() {
    const char* modifiers = std::getenv("XMODIFIERS");
    if (modifiers == nullptr) return true;
    const std::string text = modifiers;
    if (text.find("@im=ibus") != std::string::npos || text.find("@im=fcitx") != std::string::npos) return true;
    const size_t at = text.find("@im=");
    if (at == std::string::npos) return true;
    const size_t from = at + 4;
    const std::string name = text.substr(from, text.find('@', from) - from);
    return name.empty() || name == "none" || name == "local";
}

// What a press SDL handles types and does (main thread); `taken`: SDL's
// input context took it (SDL passed on no window event for it).
KeyText typed_by(const XKeyEvent& press, bool taken) {
    KeySym keysym = NoSymbol;
    const std::string text = own_text(press, keysym);
    return x11().texts.press(static_cast<uint32_t>(keysym), text, press.state, SDL_IsTextInputActive() == SDL_TRUE,
                             taken ? KeyTexts::Press::taken : KeyTexts::Press::let_through);
}

// SDL's text for a commit of Xlib's input method (a key press of key code 0
// it puts back as a sequence ends, which SDL makes no key-down of).
KeyText commit_text() {
    SDL_Window* focus = SDL_GetKeyboardFocus();
    return x11().texts.commit(SDL_IsTextInputActive() == SDL_TRUE, focus != nullptr ? SDL_GetWindowID(focus) : 0);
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
        s.window_press_read = press_read(x.xkey);
        // SDL makes no key-down for key code 0: the text goes with this event.
        if (!s.window_press_read && x.xkey.keycode == 0) s.window_commit = commit_text();
    } else if (x.type == KeyRelease) {
        out.kind = KeyOrder::WindowEvent::Kind::key_release;
    } else if (x.type == MappingNotify && x.xmapping.request == MappingKeyboard) {
        s.scancodes = scancodes_of_key_codes(s.display);
    }
    return out;
}

bool order_event(SDL_Event& event) {
    X11Order& s = x11();
    if (event.type == SDL_SYSWMEVENT) {
        const KeyOrder::WindowEvent window = describe(event);
        KeyText commit;
        std::swap(commit, s.window_commit);
        return s.order->filter(event, window, commit);
    }
    KeyText typed;
    if (event.type == SDL_KEYDOWN) {
        if (s.window_press) {
            // What a press let through types is known once its key-down
            // comes: one an input method over D-Bus takes (SDL then makes
            // none) is that input method's, and leaves the port's sequence
            // as it was.
            if (s.window_press_read) typed = typed_by(*s.window_press_read, false);
        } else if (const std::optional<XKeyEvent> taken = press_taken(event.key.keysym.scancode)) {
            typed = typed_by(*taken, true);
        }
    }
    s.window_press = false;
    return s.order->filter(event, {}, typed);
}

// A stand-in the hold passed for a wait, read by SDL's pump: nothing of it
// goes on.
bool is_pumped_stand_in(const SDL_Event& event) {
    if (event.type != SDL_SYSWMEVENT || event.syswm.msg == nullptr || event.syswm.msg->subsystem != SDL_SYSWM_X11) {
        return false;
    }
    X11Order& s = x11();
    const XEvent& x = event.syswm.msg->msg.x11.event;
    if (is_stand_in(x, s.window)) {
        stand_in_pumped(x);
        return true;
    }
    if (x.type != GenericEvent) return false;
    std::lock_guard lock(s.mutex);
    return is_cookie_stand_in(x);
}

int filter(void*, SDL_Event* event) {
    X11Order& s = x11();
    if (is_pumped_stand_in(*event)) return 0;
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
    // XInput's events as SDL selects them (its motion and touches on the
    // window, raw events on the root), once SDL has set XInput up.
    int xinput = -1, first_event = 0, first_error = 0;
    if (XQueryExtension(display, "XInputExtension", &xinput, &first_event, &first_error)) {
        hooked.xinput = xinput;
        hooked.read_cookie = XESetWireToEventCookie(display, xinput, read_cookie);
        if (hooked.read_cookie == nullptr) {
            XESetWireToEventCookie(display, xinput, nullptr);
            hooked.xinput = -1;
        }
    }
    std::vector<::Window> roots;
    for (int screen = 0; screen < ScreenCount(display); ++screen) roots.push_back(RootWindow(display, screen));
    {
        std::lock_guard lock(s.mutex);
        auto known = std::find_if(s.hooked.begin(), s.hooked.end(),
                                  [&](const HookedDisplay& h) { return h.display == display; });
        // Set again on a display already hooked, Xlib gave back the hooks.
        if (known == s.hooked.end()) {
            s.hooked.push_back(hooked);
        } else {
            if (hooked.read[KeyPress] != read_event) known->read = hooked.read;
            if (hooked.read_cookie != read_cookie) {
                known->xinput = hooked.xinput;
                known->read_cookie = hooked.read_cookie;
            }
        }
        s.holding = false;
        for (Held& held : s.held) {
            if (held.event.type == GenericEvent) XFree(held.event.xcookie.data);
        }
        s.held.clear();
        s.presses_read.clear();
        s.display = display;
        s.window = info.info.x11.window;
        s.roots = roots;
    }
    s.scancodes = scancodes_of_key_codes(display);
    s.texts.restart(sdl_uses_xlib_input_method());
    s.window_press = false;
    s.main_thread.store(std::this_thread::get_id(), std::memory_order_relaxed);
    s.mark = mark;
    // The order reads the X events SDL passes on: a stand-in SDL's pump read
    // is known by its window event.
    SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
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

// What was held goes back to the head of Xlib's queue, in the order read,
// before whatever passed meanwhile and is still queued. A stand-in still
// queued goes; a notification whose stand-in neither SDL's pump read nor is
// still queued was taken by a wait, and goes with it.
void before_pump() {
    X11Order& s = x11();
    if (!s.order) return;
    std::vector<Held> held;
    {
        std::lock_guard lock(s.mutex);
        held.swap(s.held);
        s.holding = false;
    }
    for (Held& h : held) {
        if (h.stand_in == 0 || h.stand_in_pumped) continue;
        XEvent stand_in;
        const auto same = [](Display*, XEvent* e, XPointer serial) -> Bool {
            return is_stand_in(*e, x11().window) && e->xany.serial == *reinterpret_cast<unsigned long*>(serial);
        };
        if (!XCheckIfEvent(s.display, &stand_in, same, reinterpret_cast<XPointer>(&h.stand_in))) {
            h.event.type = 0;  // taken by a wait
        }
    }
    for (auto it = held.rbegin(); it != held.rend(); ++it) {
        if (it->event.type == 0) continue;
        XPutBackEvent(s.display, &it->event);
        // Put back, a claimed event's data is copied.
        if (it->event.type == GenericEvent) XFree(it->event.xcookie.data);
    }
    s.order->pump_started();
}

// The input held stays held until the next pump: SDL calls made in between
// (and the waits inside them) must not read it before what was held.
void after_pump() {
    X11Order& s = x11();
    if (!s.order) return;
    s.order->pump_ended();
}

void read_all_the_server_sent() {
    X11Order& s = x11();
    if (s.order) XSync(s.display, False);
}

bool composing_typed_ahead() {
    X11Order& s = x11();
    return s.order && s.texts.composing_typed_ahead();
}

} // namespace qrv
