// The X server's keys as SDL's scancodes. SDL numbers a key by its place on
// the keyboard; the server's keyboard description names each place the same
// way whatever the layout ("AC01" is where US layouts have A and French ones
// Q), so the names, not the key symbols, say which scancode a key code is.
#pragma once

#include <SDL.h>

#include <array>
#include <string_view>
#include <vector>

struct _XDisplay;

namespace qrv {

// SDL's scancode for the key the server's keyboard description calls `name`
// (its name of up to four characters); SDL_SCANCODE_UNKNOWN for a name that
// names no key SDL numbers by its place (the media keys and the like).
SDL_Scancode scancode_of_key_name(std::string_view name);

// Every key code of `display` (0 to 255) as a scancode by its name; all
// unknown when the server has no keyboard description.
std::array<SDL_Scancode, 256> scancodes_of_key_codes(_XDisplay* display);

// A key the server has down: its key code and its scancode.
struct ServerKey {
    unsigned code;
    SDL_Scancode scancode;
};

// Whether key code `code` (0 to 255) is down in a keymap as the server gives
// it: 32 bytes, a bit per key code, as XQueryKeymap and KeymapNotify have it.
inline bool key_down_in(const char* keys, unsigned code) { return (keys[code / 8] >> (code % 8) & 1) != 0; }

// The keys of such a keymap; those without a scancode left out.
std::vector<ServerKey> keys_down_in(_XDisplay* display, const std::array<char, 32>& keys);

// The keys the server has down on `display` now.
std::vector<ServerKey> keys_down_at_server(_XDisplay* display);

} // namespace qrv
