// The room check of the pre-match frame's display list and vertex area.
#include <cstdio>

#include "game_code/prematch.hpp"
#include "guest.hpp"

namespace game_code::prematch {

namespace {

// The frame that ran out of room: its halves and the positions at which it
// did. Nothing advances after that, so a later request of the same frame
// comes at these positions again; a new frame starts lower or in the other
// half.
struct FullFrame {
    bool set = false;
    uint32_t list_half = 0, pool_half = 0;
    uint32_t at = 0, pool = 0;
};

FullFrame g_full;
bool g_reported = false;

} // namespace

bool frame_room(const uint8_t* rdram, uint32_t at, uint32_t bytes, uint32_t vertices) {
    const uint32_t parity = guest::u32(rdram, kParity) & 1;
    const uint32_t list_base = guest::u32(rdram, kListBase);
    const uint32_t pool_base = guest::u32(rdram, kPoolBase);
    const uint32_t list_half = list_base + kListHalf * parity;
    const uint32_t pool_half = pool_base + kPoolHalf * parity;
    const uint32_t pool = guest::u32(rdram, kPool);
    // Positions past the end of the half (where an overrun would go) count
    // as the frame's.
    const bool list_ours = list_base != 0 && at - list_half < 2 * kListHalf;
    const bool pool_ours = pool_base != 0 && pool - pool_half < 2 * kPoolHalf;
    if (!list_ours && !pool_ours) return true;

    if (g_full.set) {
        if (g_full.list_half == list_half && g_full.pool_half == pool_half && at >= g_full.at &&
            pool >= g_full.pool) {
            return false;
        }
        g_full = {};
    }
    bool fits = true;
    if (list_ours && uint64_t(at) + bytes > uint64_t(list_half) + kListHalf - kClosingReserve) fits = false;
    if (vertices != 0 && pool_ours && uint64_t(pool) + uint64_t(vertices) * kVertexSize > uint64_t(pool_half) + kPoolHalf) {
        fits = false;
    }
    if (fits) return true;
    g_full = {true, list_half, pool_half, at, pool};
    if (!g_reported) {
        g_reported = true;
        std::fprintf(stderr,
                     "[gorm64vx] The pre-match scene's display list or vertex area is full; the rest of the frame "
                     "is left out (list at 0x%08X, vertices at 0x%08X)\n",
                     at, pool);
    }
    return false;
}

void reset_frame_room() {
    g_full = {};
    g_reported = false;
}

} // namespace game_code::prematch
