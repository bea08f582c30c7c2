// What the display tests' watchers ask of the X server as the user's side of
// a desktop: the window the window manager has active, asking it for another
// as a pager does, the top-level windows shown, whether a window is shown, a
// window's property, and waiting on the server's events.
#pragma once

#include <poll.h>

#include <vector>

// Last: Xlib's macros (None, Bool, Status) clash with names of ours.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace qrv_display_test {

// _NET_ACTIVE_WINDOW of the root window; 0 when none is set.
inline ::Window active_window(Display* x) {
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    ::Window active = 0;
    if (XGetWindowProperty(x, DefaultRootWindow(x), XInternAtom(x, "_NET_ACTIVE_WINDOW", False), 0, 1, False,
                           XA_WINDOW, &type, &format, &count, &after, &data) == Success &&
        data != nullptr && count == 1) {
        active = *reinterpret_cast<const unsigned long*>(data);
    }
    if (data != nullptr) XFree(data);
    return active;
}

// _NET_ACTIVE_WINDOW as a pager or task bar asks for it on the user's behalf.
inline void activate(Display* x, ::Window window) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(x, "_NET_ACTIVE_WINDOW", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = 2;
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(x, DefaultRootWindow(x), False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
    XFlush(x);
}

// The top-level windows shown on the screen, bottom first (no window of a
// window manager's own over the others).
inline std::vector<::Window> shown_windows(Display* x) {
    std::vector<::Window> shown;
    ::Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    if (XQueryTree(x, DefaultRootWindow(x), &root, &parent, &children, &count) == 0) return shown;
    for (unsigned i = 0; i < count; ++i) {
        XWindowAttributes a{};
        if (XGetWindowAttributes(x, children[i], &a) != 0 && a.map_state == IsViewable && !a.override_redirect) {
            shown.push_back(children[i]);
        }
    }
    if (children != nullptr) XFree(children);
    return shown;
}

inline bool is_viewable(Display* x, ::Window window) {
    XWindowAttributes a{};
    return XGetWindowAttributes(x, window, &a) != 0 && a.map_state == IsViewable;
}

inline bool has_property(Display* x, ::Window window, const char* name) {
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    const bool found = XGetWindowProperty(x, window, XInternAtom(x, name, False), 0, 1, False, AnyPropertyType, &type,
                                          &format, &count, &after, &data) == Success &&
                       count > 0;
    if (data != nullptr) XFree(data);
    return found;
}

// A key event another client sends `window` (the server makes no repeat of
// it); `time` as the event says.
inline void send_key(Display* x, ::Window window, KeySym sym, int type, Time time = CurrentTime) {
    XEvent event{};
    event.xkey.type = type;
    event.xkey.window = window;
    event.xkey.root = DefaultRootWindow(x);
    event.xkey.keycode = XKeysymToKeycode(x, sym);
    event.xkey.time = time;
    event.xkey.same_screen = True;
    XSendEvent(x, window, False, type == KeyPress ? KeyPressMask : KeyReleaseMask, &event);
}

// Takes the connection's events, each handed to `seen`, until `done`; false
// when it never is (the bound only guards against a hang: each round waits
// for an event of the server, or a tenth of a second).
template <typename Done, typename Seen>
bool wait_for_server(Display* x, Done done, Seen seen) {
    for (int round = 0; round < 1200; ++round) {
        if (done()) return true;
        pollfd fd{ConnectionNumber(x), POLLIN, 0};
        if (XPending(x) == 0) ::poll(&fd, 1, 100);
        while (XPending(x) > 0) {
            XEvent event;
            XNextEvent(x, &event);
            seen(event);
        }
    }
    return false;
}

} // namespace qrv_display_test
