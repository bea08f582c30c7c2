/*
 * Turns X key codes into SDL scancodes through the names the server's keyboard description gives
 * its keys, and lists which keys a 32-byte key bitmap shows as down. keys_down_at_server fetches
 * the bitmap and hands it to keys_down_in, which builds the code-to-scancode table and filters the
 * bitmap with it. The table is not kept between calls, so a changed keyboard description is taken
 * up at the next call, at the cost of asking the server again.
 */
#include "qrv/server_keys.hpp"

#include <cstring>
#include <utility>

// Last: Xlib's macros clash with names of ours.
#include <X11/XKBlib.h>
#include <X11/Xlib.h>

namespace qrv {

namespace {

// The names of the keyboard descriptions X servers ship (the evdev and
// older key code sets name these places alike), with aliases some of them
// use as the key's own name. F21 to F24 are left out: SDL gives them no
// scancode, and so no events.
constexpr std::pair<std::string_view, SDL_Scancode> key_names[] = {
    {"ESC", SDL_SCANCODE_ESCAPE},      {"FK01", SDL_SCANCODE_F1},         {"FK02", SDL_SCANCODE_F2},
    {"FK03", SDL_SCANCODE_F3},         {"FK04", SDL_SCANCODE_F4},         {"FK05", SDL_SCANCODE_F5},
    {"FK06", SDL_SCANCODE_F6},         {"FK07", SDL_SCANCODE_F7},         {"FK08", SDL_SCANCODE_F8},
    {"FK09", SDL_SCANCODE_F9},         {"FK10", SDL_SCANCODE_F10},        {"FK11", SDL_SCANCODE_F11},
    {"FK12", SDL_SCANCODE_F12},        {"FK13", SDL_SCANCODE_F13},        {"FK14", SDL_SCANCODE_F14},
    {"FK15", SDL_SCANCODE_F15},        {"FK16", SDL_SCANCODE_F16},        {"FK17", SDL_SCANCODE_F17},
    {"FK18", SDL_SCANCODE_F18},        {"FK19", SDL_SCANCODE_F19},        {"FK20", SDL_SCANCODE_F20},
    {"TLDE", SDL_SCANCODE_GRAVE},      {"AE01", SDL_SCANCODE_1},
    {"AE02", SDL_SCANCODE_2},          {"AE03", SDL_SCANCODE_3},          {"AE04", SDL_SCANCODE_4},
    {"AE05", SDL_SCANCODE_5},          {"AE06", SDL_SCANCODE_6},          {"AE07", SDL_SCANCODE_7},
    {"AE08", SDL_SCANCODE_8},          {"AE09", SDL_SCANCODE_9},          {"AE10", SDL_SCANCODE_0},
    {"AE11", SDL_SCANCODE_MINUS},      {"AE12", SDL_SCANCODE_EQUALS},     {"BKSP", SDL_SCANCODE_BACKSPACE},
    {"TAB", SDL_SCANCODE_TAB},         {"AD01", SDL_SCANCODE_Q},          {"AD02", SDL_SCANCODE_W},
    {"AD03", SDL_SCANCODE_E},          {"AD04", SDL_SCANCODE_R},          {"AD05", SDL_SCANCODE_T},
    {"AD06", SDL_SCANCODE_Y},          {"AD07", SDL_SCANCODE_U},          {"AD08", SDL_SCANCODE_I},
    {"AD09", SDL_SCANCODE_O},          {"AD10", SDL_SCANCODE_P},          {"AD11", SDL_SCANCODE_LEFTBRACKET},
    {"AD12", SDL_SCANCODE_RIGHTBRACKET}, {"BKSL", SDL_SCANCODE_BACKSLASH}, {"AC12", SDL_SCANCODE_BACKSLASH},
    {"RTRN", SDL_SCANCODE_RETURN},     {"CAPS", SDL_SCANCODE_CAPSLOCK},   {"AC01", SDL_SCANCODE_A},
    {"AC02", SDL_SCANCODE_S},          {"AC03", SDL_SCANCODE_D},          {"AC04", SDL_SCANCODE_F},
    {"AC05", SDL_SCANCODE_G},          {"AC06", SDL_SCANCODE_H},          {"AC07", SDL_SCANCODE_J},
    {"AC08", SDL_SCANCODE_K},          {"AC09", SDL_SCANCODE_L},          {"AC10", SDL_SCANCODE_SEMICOLON},
    {"AC11", SDL_SCANCODE_APOSTROPHE}, {"LFSH", SDL_SCANCODE_LSHIFT},     {"LSGT", SDL_SCANCODE_NONUSBACKSLASH},
    {"AB01", SDL_SCANCODE_Z},          {"AB02", SDL_SCANCODE_X},          {"AB03", SDL_SCANCODE_C},
    {"AB04", SDL_SCANCODE_V},          {"AB05", SDL_SCANCODE_B},          {"AB06", SDL_SCANCODE_N},
    {"AB07", SDL_SCANCODE_M},          {"AB08", SDL_SCANCODE_COMMA},      {"AB09", SDL_SCANCODE_PERIOD},
    {"AB10", SDL_SCANCODE_SLASH},      {"RTSH", SDL_SCANCODE_RSHIFT},     {"LCTL", SDL_SCANCODE_LCTRL},
    {"LWIN", SDL_SCANCODE_LGUI},       {"LALT", SDL_SCANCODE_LALT},       {"SPCE", SDL_SCANCODE_SPACE},
    {"RALT", SDL_SCANCODE_RALT},       {"RWIN", SDL_SCANCODE_RGUI},       {"COMP", SDL_SCANCODE_APPLICATION},
    {"MENU", SDL_SCANCODE_APPLICATION}, {"RCTL", SDL_SCANCODE_RCTRL},     {"PRSC", SDL_SCANCODE_PRINTSCREEN},
    {"SCLK", SDL_SCANCODE_SCROLLLOCK}, {"PAUS", SDL_SCANCODE_PAUSE},      {"INS", SDL_SCANCODE_INSERT},
    {"HOME", SDL_SCANCODE_HOME},       {"PGUP", SDL_SCANCODE_PAGEUP},     {"DELE", SDL_SCANCODE_DELETE},
    {"END", SDL_SCANCODE_END},         {"PGDN", SDL_SCANCODE_PAGEDOWN},   {"UP", SDL_SCANCODE_UP},
    {"LEFT", SDL_SCANCODE_LEFT},       {"DOWN", SDL_SCANCODE_DOWN},       {"RGHT", SDL_SCANCODE_RIGHT},
    {"NMLK", SDL_SCANCODE_NUMLOCKCLEAR}, {"KPDV", SDL_SCANCODE_KP_DIVIDE}, {"KPMU", SDL_SCANCODE_KP_MULTIPLY},
    {"KPSU", SDL_SCANCODE_KP_MINUS},   {"KP7", SDL_SCANCODE_KP_7},        {"KP8", SDL_SCANCODE_KP_8},
    {"KP9", SDL_SCANCODE_KP_9},        {"KPAD", SDL_SCANCODE_KP_PLUS},    {"KP4", SDL_SCANCODE_KP_4},
    {"KP5", SDL_SCANCODE_KP_5},        {"KP6", SDL_SCANCODE_KP_6},        {"KP1", SDL_SCANCODE_KP_1},
    {"KP2", SDL_SCANCODE_KP_2},        {"KP3", SDL_SCANCODE_KP_3},        {"KPEN", SDL_SCANCODE_KP_ENTER},
    {"KP0", SDL_SCANCODE_KP_0},        {"KPDL", SDL_SCANCODE_KP_PERIOD},  {"KPEQ", SDL_SCANCODE_KP_EQUALS},
    {"AB11", SDL_SCANCODE_INTERNATIONAL1}, {"HKTG", SDL_SCANCODE_INTERNATIONAL2},
    {"AE13", SDL_SCANCODE_INTERNATIONAL3}, {"HENK", SDL_SCANCODE_INTERNATIONAL4},
    {"MUHE", SDL_SCANCODE_INTERNATIONAL5}, {"HNGL", SDL_SCANCODE_LANG1},  {"HJCV", SDL_SCANCODE_LANG2},
    {"KATA", SDL_SCANCODE_LANG3},      {"HIRA", SDL_SCANCODE_LANG4},
};

} // namespace

// Compares whole names, length included, so "KP1" cannot match a longer name that starts alike.
// Two names may share a scancode ("BKSL" and "AC12" both give backslash). A name not listed, the
// empty one included, gives SDL_SCANCODE_UNKNOWN.
SDL_Scancode scancode_of_key_name(std::string_view name) {
    for (const auto& [known, scancode] : key_names) {
        if (known == name) return scancode;
    }
    return SDL_SCANCODE_UNKNOWN;
}

std::array<SDL_Scancode, 256> scancodes_of_key_codes(Display* display) {
    // Zeroed, and 0 is SDL_SCANCODE_UNKNOWN: codes outside the server's range, and the whole table
    // when a request below fails, read as unknown.
    std::array<SDL_Scancode, 256> scancodes{};
    // The mask 0 asks for no part of the map: the call is made for the description it allocates,
    // with its key code range, which XkbGetNames then fills in.
    XkbDescPtr keyboard = XkbGetMap(display, 0, XkbUseCoreKbd);
    if (keyboard == nullptr) return scancodes;
    if (XkbGetNames(display, XkbKeyNamesMask, keyboard) == Success && keyboard->names != nullptr &&
        keyboard->names->keys != nullptr) {
        // The counter is an int because max_key_code may be 255, where an 8-bit one would wrap to
        // 0 and go on.
        for (int code = keyboard->min_key_code; code <= keyboard->max_key_code && code < 256; ++code) {
            const char* name = keyboard->names->keys[code].name;  // not terminated when four long
            // "AE01" fills its four bytes with no terminator, so the length is cut at
            // XkbKeyNameLength; "UP" ends at its null after two.
            scancodes[code] = scancode_of_key_name({name, strnlen(name, XkbKeyNameLength)});
        }
    }
    // Reached whether or not the names came; True frees all parts of the description, the names
    // too.
    XkbFreeKeyboard(keyboard, 0, True);
    return scancodes;
}

// Gives the keys in rising key code order. Two codes that share a scancode, such as "COMP" and
// "MENU", both appear when down, so a scancode may occur twice.
std::vector<ServerKey> keys_down_in(Display* display, const std::array<char, 32>& keys) {
    std::vector<ServerKey> down;
    // Built once before the loop, as it takes requests to the server.
    const std::array<SDL_Scancode, 256> scancodes = scancodes_of_key_codes(display);
    for (unsigned code = 0; code < 256; ++code) {
        if (key_down_in(keys.data(), code) && scancodes[code] != SDL_SCANCODE_UNKNOWN) {
            down.push_back({code, scancodes[code]});
        }
    }
    return down;
}

// Reads the state the server has now, whatever key events still wait in the queue. The bitmap has
// one bit per key code, lowest bit first: code 38 is bit 6 of byte 4 (38 = 4 * 8 + 6).
std::vector<ServerKey> keys_down_at_server(Display* display) {
    std::array<char, 32> keys{};
    XQueryKeymap(display, keys.data());
    return keys_down_in(display, keys);
}

} // namespace qrv
