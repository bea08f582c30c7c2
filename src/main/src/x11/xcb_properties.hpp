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

}  // namespace qrv::xcb
