// Pre-match scene logic (ovl_c): the participant table and the roster lists
// from the entrant records at the front of the record table. Four entrants
// go straight into the slots; sides give each slot its side's first record;
// a larger field without sides draws the entrants beyond the fourth from the
// entry-id groups in turn.
#include <vector>

#include "prematch_calls.hpp"

using namespace game_code::prematch;
using namespace game_code::prematch::logic;

GAME_DECL(8000A2FC);
GAME_DECL(8000A49C);
GAME_DECL(80032050);
GAME_DECL(8014D030);

namespace {

constexpr uint32_t kRecords = 0x800A4184; // 12 bytes: +0 id, +2 variant, +3 slot byte
constexpr uint32_t kSideSizes = 0x8009B0D0;
constexpr uint32_t kGroupCounts = 0x800A4530; // + 56g: member count
constexpr uint32_t kGroups = 17;
constexpr int32_t kPlaces = 40;

uint32_t record(uint32_t k) { return kRecords + 12 * k; }

void set_slot(uint8_t* rdram, uint32_t s, uint32_t from, uint32_t variant_from, uint8_t mask) {
    put32(rdram, st::kParticipants + 4 * s, uint32_t(int32_t(s16(rdram, record(from)))));
    put32(rdram, st::kCompanions + 4 * s, u8(rdram, record(from) + 2) & mask);
    put32(rdram, st::kControllers + 4 * s, u8(rdram, record(variant_from) + 3));
}

void set_place(uint8_t* rdram, uint32_t t, uint32_t k) {
    put16(rdram, st::kRosterIds + 2 * t, u16(rdram, record(k)));
    put8(rdram, st::kRosterVariants + t, u8(rdram, record(k) + 2));
}

bool among_places(const uint8_t* rdram, uint16_t id, uint32_t n) {
    for (uint32_t i = 0; i < n; ++i) {
        if (u16(rdram, st::kRosterIds + 2 * i) == id) return true;
    }
    return false;
}

// Places 4..n-1 drawn from the groups, one visit per group in turn, at most
// one entrant per visit. A whole pass without a pick means the groups have
// nothing left to give: the remaining places stay empty.
void fill_from_groups(uint8_t* rdram, zarnet_context* ctx, uint32_t n) {
    uint32_t t = 4, g = 0, barren = 0;
    std::vector<uint16_t> candidates;
    while (t < n && barren < kGroups) {
        candidates.clear();
        for (int32_t j = 0; j < s16(rdram, kGroupCounts + st::kGroupSize * g); ++j) {
            const int32_t id = PM_CALL(8000A2FC, g, uint32_t(j));
            if (PM_CALL(8014D030, uint32_t(id)) == 0 || PM_CALL(8000A49C, uint32_t(id)) != 0) continue;
            if (among_places(rdram, uint16_t(id), 4)) continue;
            candidates.push_back(uint16_t(id));
        }
        const uint32_t m = uint32_t(candidates.size());
        for (uint32_t k = 0; k < m; ++k) {
            const uint32_t i1 = draw(rdram, ctx) % m;
            const uint32_t i2 = draw(rdram, ctx) % m;
            std::swap(candidates[i1], candidates[i2]);
        }
        bool taken = false;
        for (const uint16_t id : candidates) {
            if (among_places(rdram, id, t)) continue;
            put16(rdram, st::kRosterIds + 2 * t, id);
            put8(rdram, st::kRosterVariants + t, uint8_t(draw(rdram, ctx) % 2));
            ++t;
            taken = true;
            break;
        }
        barren = taken ? 0 : barren + 1;
        g = (g + 1) % kGroups;
    }
    for (; t < n; ++t) {
        put16(rdram, st::kRosterIds + 2 * t, 0x00FF);
        put8(rdram, st::kRosterVariants + t, 0xFF);
    }
}

} // namespace

// v0 = 0. The entrant count is cut to the roster's 40 places: more would
// write past the lists onto the match setup byte.
GAME_FUNC(ovl_c, 8014A818, 0x4C4) {
    const Saved fr = enter(rdram, ctx, 0x30);
    const int32_t count = s16(rdram, st::kSecondCount);
    const uint32_t n = uint32_t(std::clamp(count, 0, kPlaces));
    if (count != 4 && (u16(rdram, st::kGameState) & 0x100)) {
        for (uint32_t t = 0; t < n; ++t) set_place(rdram, t, t);
        const uint32_t r1 = u8(rdram, kSideSizes);
        const uint32_t r2 = r1 + u8(rdram, kSideSizes + 1);
        const uint32_t starts[4] = {0, r1, r2, r2 + u8(rdram, kSideSizes + 2)};
        for (uint32_t s = 0; s < 4; ++s) set_slot(rdram, s, starts[s], s, 3);
    } else {
        for (uint32_t s = 0; s < 4; ++s) {
            set_slot(rdram, s, s, s, 0xFF);
            set_place(rdram, s, s);
        }
        if (count != 4 && n > 4) fill_from_groups(rdram, ctx, n);
    }
    leave(rdram, ctx, fr);
    ctx->r2 = 0;
}
