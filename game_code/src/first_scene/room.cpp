// The room check of the first front-end scene's display-list halves.
#include <cstdio>

#include "game_code/first_scene.hpp"
#include "guest.hpp"

namespace game_code::first_scene {

namespace {

bool g_full = false;
bool g_reported = false;

} // namespace

bool list_room(const uint8_t* rdram, uint32_t at, uint32_t bytes) {
    const uint32_t buffer = guest::u32(rdram, kListBuffer);
    if (buffer == 0) return true;
    const uint32_t half = buffer + kHalfBytes * (guest::u32(rdram, kHalfIndex) & 1);
    // Positions past the end of the half (where an overrun would go) count
    // as the frame's.
    if (at - half >= 2 * kHalfBytes) return true;
    if (!g_full && uint64_t(at) + bytes <= uint64_t(half) + kHalfBytes - kClosingReserve) return true;
    g_full = true;
    if (!g_reported) {
        g_reported = true;
        std::fprintf(stderr,
                     "[gorm64vx] The first front-end scene's display list is full; the rest of the frame is left "
                     "out (list at 0x%08X)\n",
                     at);
    }
    return false;
}

void begin_frame() { g_full = false; }

void reset_list_room() {
    g_full = false;
    g_reported = false;
}

} // namespace game_code::first_scene
