// Pre-match scene logic (ovl_c): the random line-ups of the schedule's big
// cards. The 25-place event takes its places from the ranking list, four of
// them shuffled from its lower half, and keeps the last place for a locked
// entry; the 8-entrant bracket seeds the top of the ranking or team list and
// draws the rest from the lower places, and later copies its entrants into
// the record table.
#include <array>
#include <numeric>

#include "schedule_card.hpp"

using namespace game_code::prematch::card;

GAME_DECL(8000A270);
GAME_DECL_IN(8011D980, ovl_c);

namespace {

constexpr uint32_t kLineUpSlots = 0x80170160; // 0-terminated line-up places, filled from place 19 upwards
constexpr uint32_t kRandomPlaces = 0x80170174; // four line-up places for shuffled lower places
constexpr int32_t kLineUp = 25, kLockedPlace = 24;
constexpr uint32_t kLockedEntry = 0xB01;
constexpr int32_t kLowerHalf = 20, kLowerTeams = 10;
constexpr int32_t kBracket = 8;

// The line-up lives in a frame array of 25 words in the original, indexed
// by table bytes and never cleared: here it starts empty (id 0) and a byte
// past it names no place.
using LineUp = std::array<uint32_t, kLineUp>;
void put_place(LineUp& l, uint32_t place, uint32_t id) {
    if (place < l.size()) l[place] = id;
}

uint32_t id_of(uint8_t* rdram, zarnet_context* ctx, uint32_t x) { return uint32_t(PM_CALL(8000A270, x)); }

// n rounds of two draws, each exchanging the two drawn positions.
template <typename T, size_t N>
void shuffle(uint8_t* rdram, zarnet_context* ctx, std::array<T, N>& a, uint32_t n) {
    for (uint32_t round = 0; round < n; ++round) {
        const uint32_t i = draw(rdram, ctx) % n;
        const uint32_t j = draw(rdram, ctx) % n;
        std::swap(a[i], a[j]);
    }
}

uint8_t variant_of(const uint8_t* rdram, uint32_t id) {
    if (id == u16(rdram, kPlayerEntry)) return u8(rdram, kPlayerVariant);
    if (id == u16(rdram, kSecondEntry)) return u8(rdram, kSecondVariant);
    return 0;
}

// The first byte of a bracket candidate: ranking place c, or team c's first.
uint8_t candidate_byte(const uint8_t* rdram, bool team, int32_t c) {
    return u8(rdram, team ? kTeams + 2 * uint32_t(c) : kRanking + uint32_t(c));
}

// Bracket record r gets ranking place c, or team c's two entries.
void seat(uint8_t* rdram, zarnet_context* ctx, bool team, uint32_t r, int32_t c) {
    if (team) {
        put16(rdram, r + 0x12, uint16_t(id_of(rdram, ctx, u8(rdram, kTeams + 2 * uint32_t(c)))));
        put16(rdram, r + 0x14, uint16_t(id_of(rdram, ctx, u8(rdram, kTeams + 2 * uint32_t(c) + 1))));
    } else {
        put16(rdram, r + 0x12, uint16_t(id_of(rdram, ctx, u8(rdram, kRanking + uint32_t(c)))));
    }
}

void draw_bracket(uint8_t* rdram, zarnet_context* ctx, uint32_t base, bool team, int32_t seeded) {
    const int32_t n = team ? kTeamCount - kLowerTeams : kPlaces - kLowerHalf;
    std::array<int32_t, kPlaces - kLowerHalf> candidates{};
    std::iota(candidates.begin(), candidates.begin() + n, team ? kLowerTeams : kLowerHalf);
    shuffle(rdram, ctx, candidates, uint32_t(n));
    for (int32_t k = 0; k < seeded; ++k) seat(rdram, ctx, team, base + kRecordSize * uint32_t(k), k);
    int32_t next = 0;
    for (int32_t k = seeded; k < kBracket; ++k) {
        while (next < n && candidate_byte(rdram, team, candidates[size_t(next)]) == 0) ++next;
        // Too few filled places: the remaining records stay as they are.
        if (next == n) return;
        seat(rdram, ctx, team, base + kRecordSize * uint32_t(k), candidates[size_t(next++)]);
    }
}

} // namespace

// a0 = match record of the 25-place event, a1 nonzero to mark the event as
// entered: builds its line-up into the roster and the record's first four
// participants, the player's entry at place 0 and the second entry at
// place 5. v0 = 3.
GAME_FUNC_IN(ovl_c, 80154184, 0x32C) {
    const uint32_t r = U32(ctx->r4);
    const bool enter_event = U32(ctx->r5) != 0;
    const Saved fr = enter(rdram, ctx, 0x28);
    const uint32_t player = u16(rdram, kPlayerEntry), second = u16(rdram, kSecondEntry);
    LineUp line{};
    line[0] = player;
    line[5] = second;
    const uint32_t x = uint32_t(PM_CALL(8000A2B0, player)), y = uint32_t(PM_CALL(8000A2B0, second));
    // The slot table goes on while it has bytes; the ranking walks up from
    // place 19 one place per step, past the player's and the second entry's.
    int32_t q = kLowerHalf - 1;
    for (uint32_t slot = kLineUpSlots; u8(rdram, slot) != 0; --q) {
        const uint32_t e = u8(rdram, kRanking + uint32_t(q));
        if (e == x || e == y) continue;
        put_place(line, u8(rdram, slot), id_of(rdram, ctx, e));
        ++slot;
    }
    // Lower places left empty are no candidates; with fewer than four the
    // places they would fill stay empty.
    std::array<uint32_t, kPlaces - kLowerHalf> lower{};
    uint32_t c = 0;
    for (int32_t p = kLowerHalf; p < kPlaces; ++p) {
        const uint32_t e = u8(rdram, kRanking + uint32_t(p));
        if (e != 0) lower[c++] = id_of(rdram, ctx, e);
    }
    if (c >= 1) shuffle(rdram, ctx, lower, c);
    for (uint32_t k = 0; k < 4; ++k) put_place(line, u8(rdram, kRandomPlaces + k), lower[k]);
    line[kLockedPlace] = selectable_entry(rdram, ctx, kLockedEntry) ? 0 : kLockedEntry;
    for (uint32_t i = 0; i < uint32_t(kLineUp); ++i) {
        put16(rdram, st::kRosterIds + 2 * i, uint16_t(line[i]));
        const uint8_t v = variant_of(rdram, line[i]);
        put8(rdram, st::kRosterVariants + i, v);
        if (i >= 4) continue;
        const uint16_t id = u16(rdram, st::kRosterIds + 2 * i);
        put32(rdram, st::kParticipants + 4 * i, uint32_t(int32_t(int16_t(id))));
        put16(rdram, r + kRecordIds + 2 * i, id);
        put32(rdram, st::kCompanions + 4 * i, v);
        put8(rdram, r + kRecordFlags + i, v);
        put32(rdram, st::kControllers + 4 * i, 0);
    }
    put8(rdram, r + kRecordFlags, uint8_t(u8(rdram, r + kRecordFlags) | 0x10));
    put32(rdram, st::kControllers, 1);
    if (enter_event) put8(rdram, kEventStatus, 3);
    ctx->r2 = 3;
    leave(rdram, ctx, fr);
}

// a0 = the card's first match record, a1 = 0 to draw the bracket's eight
// entrants into the records (four seeded and four drawn, or six and two
// with type bit 0x10), nonzero to copy them into the record table. v0 = 8.
GAME_FUNC_IN(ovl_c, 801544B0, 0x41C) {
    const uint32_t base = U32(ctx->r4);
    const bool copy = U32(ctx->r5) != 0;
    const Saved fr = enter(rdram, ctx, 0x28);
    const uint8_t t = u8(rdram, base + kRecordType);
    const bool team = (t & 1) != 0;
    if (!copy) {
        draw_bracket(rdram, ctx, base, team, (t & 0x10) ? 6 : 4);
    } else {
        const uint16_t player = u16(rdram, kPlayerEntry);
        for (uint32_t k = 0; k < uint32_t(kBracket); ++k) {
            const uint32_t r = base + kRecordSize * k;
            const uint16_t id = u16(rdram, r + 0x12);
            const uint32_t first = team ? 2 * k : k;
            PM_CALL_IN(8011D980, ovl_c, first, uint32_t(int32_t(int16_t(id))), u8(rdram, r + kRecordFlags),
                       id == player ? 1 : 0);
            if (team)
                PM_CALL_IN(8011D980, ovl_c, first + 1, uint32_t(int32_t(s16(rdram, r + 0x14))),
                           u8(rdram, r + kRecordFlags + 1), 0);
        }
    }
    ctx->r2 = kBracket;
    leave(rdram, ctx, fr);
}
