// Atoms and window properties read on an XCB connection of our own. A
// window that has gone, or a property of another type, reads as empty.
#pragma once

#include <xcb/xcb.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace qrv::xcb {

inline xcb_atom_t atom(xcb_connection_t* connection, const char* name) {
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
    const xcb_atom_t found = reply != nullptr ? reply->atom : XCB_ATOM_NONE;
    std::free(reply);
    return found;
}

// The property's bytes, at most `longs` 32-bit units of them; any type when
// `type` is XCB_GET_PROPERTY_TYPE_ANY.
inline std::string property_bytes(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t name,
                                  xcb_atom_t type, uint32_t longs) {
    xcb_get_property_reply_t* reply =
        xcb_get_property_reply(connection, xcb_get_property(connection, 0, window, name, type, 0, longs), nullptr);
    std::string value;
    if (reply != nullptr && (type == XCB_GET_PROPERTY_TYPE_ANY || reply->type == type)) {
        value.assign(static_cast<const char*>(xcb_get_property_value(reply)),
                     static_cast<size_t>(xcb_get_property_value_length(reply)));
    }
    std::free(reply);
    return value;
}

// A property of 32-bit values (atoms, windows).
inline std::vector<uint32_t> property_values(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t name,
                                             xcb_atom_t type, uint32_t longs = 1024) {
    xcb_get_property_reply_t* reply =
        xcb_get_property_reply(connection, xcb_get_property(connection, 0, window, name, type, 0, longs), nullptr);
    std::vector<uint32_t> found;
    if (reply != nullptr && reply->type == type && reply->format == 32) {
        const auto* items = static_cast<const uint32_t*>(xcb_get_property_value(reply));
        found.assign(items, items + xcb_get_property_value_length(reply) / 4);
    }
    std::free(reply);
    return found;
}

// Whether `window` is a window manager's check window: one whose own
// _NET_SUPPORTING_WM_CHECK names itself, as a running window manager keeps
// it. A window that has gone (its killed window manager's, which the root
// window's property still names) or another client's reads as none.
inline bool names_itself(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t check) {
    if (window == XCB_WINDOW_NONE) return false;
    const std::vector<uint32_t> named = property_values(connection, window, check, XCB_ATOM_WINDOW, 1);
    return named.size() == 1 && named[0] == window;
}

// The check window of the window manager that runs on the screen of `root`,
// as it announces itself there (_NET_SUPPORTING_WM_CHECK); none without one.
inline xcb_window_t running_window_manager(xcb_connection_t* connection, xcb_window_t root) {
    const xcb_atom_t check = atom(connection, "_NET_SUPPORTING_WM_CHECK");
    const std::vector<uint32_t> named = property_values(connection, root, check, XCB_ATOM_WINDOW, 1);
    return named.size() == 1 && names_itself(connection, named[0], check) ? named[0] : XCB_WINDOW_NONE;
}

}  // namespace qrv::xcb
