// Pre-match scene logic (ovl_c): the settings block's draw history (a random
// availability bit number still clear and not drawn lately) and the copy of
// one team of the team list into a holder slot.
#include <array>
#include <numeric>

#include "prematch_calls.hpp"

using namespace game_code::prematch;
using namespace game_code::prematch::logic;

GAME_DECL(800F4668);

namespace {

constexpr uint32_t kHistory = 0x8009C3A1; // 8 bytes, newest first, 0xFF empty
constexpr uint32_t kHistoryLength = 8;
constexpr uint32_t kTeams = 0x8009C2F4;   // 18 teams of two entry indexes
constexpr uint32_t kHolderFirst = 0x8009C39C, kHolderSecond = 0x8009C39E;
constexpr int32_t kBits = 63, kTeamCount = 18;

bool drawn_lately(const uint8_t* rdram, int32_t b) {
    for (uint32_t i = 0; i < kHistoryLength; ++i) {
        if (u8(rdram, kHistory + i) == b) return true;
    }
    return false;
}

} // namespace

// Draws an availability bit number that is clear and not in the history
// (63 random exchanges over 0..62, then the first that fits) and pushes it
// onto the history; 0xFF when none fits.
GAME_FUNC_IN(ovl_c, 80151B94, 0x184) {
    const Saved fr = enter(rdram, ctx, 0x20);
    std::array<int32_t, kBits> a{};
    std::iota(a.begin(), a.end(), 0);
    for (int32_t round = 0; round < kBits; ++round) {
        const uint32_t r1 = draw(rdram, ctx) % kBits;
        const uint32_t r2 = draw(rdram, ctx) % kBits;
        std::swap(a[r1], a[r2]);
    }
    int32_t pick = -1;
    for (int32_t b : a) {
        if (PM_CALL(800F4668, uint32_t(b)) == 0 && !drawn_lately(rdram, b)) {
            pick = b;
            break;
        }
    }
    for (uint32_t i = kHistoryLength - 1; i > 0; --i) put8(rdram, kHistory + i, u8(rdram, kHistory + i - 1));
    put8(rdram, kHistory, uint8_t(pick));
    leave(rdram, ctx, fr);
}

// a0 = holder slot k, a1 = entry index v: the slot gets the first team that
// holds v (team 0 when none does).
GAME_FUNC_IN(ovl_c, 80151D18, 0xB4) {
    const uint32_t k = U32(ctx->r4);
    const uint32_t v = U32(ctx->r5);
    uint32_t team = 0;
    for (int32_t i = 0; i < kTeamCount; ++i) {
        const uint32_t at = kTeams + 2 * uint32_t(i);
        if (u8(rdram, at) == v || u8(rdram, at + 1) == v) {
            team = at;
            break;
        }
    }
    if (team == 0) team = kTeams;
    put8(rdram, kHolderFirst + k, u8(rdram, team));
    put8(rdram, kHolderSecond + k, u8(rdram, team + 1));
}
