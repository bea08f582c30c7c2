// An X client of Xlib's own input method, the reference for what the
// program's fields type: its window is an entry that BackSpace deletes in
// and that writes the name of any other key that types nothing but reaches
// it unfiltered ("[Escape]"). It reads the locale and the Compose file from
// the environment as any Xlib client does, so it is run in a process of its
// own with the setting it is to type in.
#pragma once

#include <algorithm>
#include <clocale>
#include <cstdio>
#include <optional>
#include <string>

// Last: Xlib's macros (None, Bool, Status) clash with names of ours.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace qrv_display_test {

// How the client's window has the keyboard.
enum class ClientFocus {
    given,         // the X focus on the window
    pointer_root,  // the X focus PointerRoot (a bare X server's), the pointer over the window
};

// Types `keys` (key symbols' names, space-separated) into the client on
// `display` and prints "typed [<text>]" (or why it could not).
inline void type_into_an_xlib_client(const std::string& display, const std::string& keys,
                                     ClientFocus focus = ClientFocus::given) {
    std::setlocale(LC_ALL, "");
    XSetLocaleModifiers("@im=none");
    Display* x = XOpenDisplay(display.c_str());
    Display* user = XOpenDisplay(display.c_str());
    if (x == nullptr || user == nullptr) {
        std::printf("no display\n");
        return;
    }
    const ::Window window = XCreateSimpleWindow(x, DefaultRootWindow(x), 0, 0, 200, 50, 0, 0, 0);
    XIM im = XOpenIM(x, nullptr, nullptr, nullptr);
    XIC ic = im != nullptr ? XCreateIC(im, XNInputStyle, XIMPreeditNothing | XIMStatusNothing, XNClientWindow, window,
                                       XNFocusWindow, window, nullptr)
                           : nullptr;
    if (ic == nullptr) {
        std::printf("no input context\n");
        return;
    }
    long filtered = 0;
    XGetICValues(ic, XNFilterEvents, &filtered, nullptr);
    XSelectInput(x, window, KeyPressMask | KeyReleaseMask | StructureNotifyMask | filtered);
    XMapWindow(x, window);
    XEvent event;
    do XNextEvent(x, &event);
    while (event.type != MapNotify);
    if (focus == ClientFocus::pointer_root) {
        int left = 0, top = 0;
        ::Window child = 0;
        XTranslateCoordinates(x, window, DefaultRootWindow(x), 0, 0, &left, &top, &child);
        XTestFakeMotionEvent(user, -1, left + 100, top + 25, CurrentTime);
        XSync(user, False);
        XSetInputFocus(x, PointerRoot, RevertToPointerRoot, CurrentTime);
    } else {
        XSetInputFocus(x, window, RevertToParent, CurrentTime);
    }
    // The client composes wherever the keyboard reaches its window.
    XSetICFocus(ic);
    XSync(x, False);
    // The keys, then F12 to say they are all sent; "S-" before a name holds
    // Shift for it, "C-" Control.
    std::string names = keys + " F12";
    for (size_t from = 0; from < names.size();) {
        const size_t space = std::min(names.find(' ', from), names.size());
        std::string name = names.substr(from, space - from);
        from = space + 1;
        std::string held;
        while (name.size() > 2 && name[1] == '-' && (name[0] == 'S' || name[0] == 'C')) {
            held += name[0];
            name.erase(0, 2);
        }
        const KeyCode code = XKeysymToKeycode(user, XStringToKeysym(name.c_str()));
        if (code == 0) {
            std::printf("no key for %s\n", name.c_str());
            return;
        }
        for (const char modifier : held) {
            XTestFakeKeyEvent(user, XKeysymToKeycode(user, modifier == 'S' ? XK_Shift_L : XK_Control_L), True,
                              CurrentTime);
        }
        XTestFakeKeyEvent(user, code, True, CurrentTime);
        XTestFakeKeyEvent(user, code, False, CurrentTime);
        for (auto modifier = held.rbegin(); modifier != held.rend(); ++modifier) {
            XTestFakeKeyEvent(user, XKeysymToKeycode(user, *modifier == 'S' ? XK_Shift_L : XK_Control_L), False,
                              CurrentTime);
        }
    }
    XSync(user, False);
    std::string text;
    for (;;) {
        XNextEvent(x, &event);
        if (XFilterEvent(&event, None) || event.type != KeyPress) continue;
        char bytes[64] = {};
        KeySym keysym = NoSymbol;
        Status status = 0;
        const int size = Xutf8LookupString(ic, &event.xkey, bytes, sizeof bytes - 1, &keysym, &status);
        if (keysym == XK_F12) break;
        if (keysym == XK_BackSpace) {
            while (!text.empty() && (static_cast<unsigned char>(text.back()) & 0xC0) == 0x80) text.pop_back();
            if (!text.empty()) text.pop_back();
        } else if ((status == XLookupChars || status == XLookupBoth) && size > 0 &&
                   static_cast<unsigned char>(bytes[0]) >= 0x20 && bytes[0] != 0x7f) {
            text.append(bytes, size_t(size));
        } else if (keysym != NoSymbol && !IsModifierKey(keysym)) {
            text += "[" + std::string(XKeysymToString(keysym)) + "]";
        }
    }
    std::printf("typed [%s]\n", text.c_str());
    XDestroyIC(ic);
    XCloseIM(im);
    XCloseDisplay(user);
    XCloseDisplay(x);
}

// What the client typed, as it printed it; none when it said nothing of it.
inline std::optional<std::string> typed_by_the_client(const std::string& out) {
    const std::string opening = "typed [";
    const size_t from = out.find(opening);
    const size_t to = from == std::string::npos ? from : out.rfind("]\n");
    if (from == std::string::npos || to == std::string::npos || to < from + opening.size()) return std::nullopt;
    return out.substr(from + opening.size(), to - from - opening.size());
}

// The text as a field holds it: without the names the client writes of keys
// that typed nothing.
inline std::string without_key_names(const std::string& typed) {
    std::string out;
    for (size_t i = 0; i < typed.size(); ++i) {
        const size_t close = typed[i] == '[' ? typed.find(']', i) : std::string::npos;
        if (close != std::string::npos) {
            i = close;
            continue;
        }
        out += typed[i];
    }
    return out;
}

} // namespace qrv_display_test
