// Pre-match scene logic (ovl_c): the settings block of a new schedule (the
// default lists on first use, the cleared schedule state and standings, and
// the player's entry and second entry made one team present in both lists),
// and the group draws from the ranking and team lists with their place
// queries.
#include <array>

#include "schedule_lists.hpp"

using namespace game_code::prematch;
using namespace game_code::prematch::logic;
using namespace game_code::prematch::schedule;

GAME_DECL(8000A270);
GAME_DECL(80032540);
GAME_DECL_IN(80151B94, ovl_c);
GAME_DECL_IN(80151D18, ovl_c);
GAME_DECL_IN(80158318, ovl_c);

namespace {

constexpr uint32_t kDefaultRanking = 0x8017017C; // 40 rows of 4 bytes: +0 entry index
constexpr uint32_t kDefaultTeams = 0x80170230;   // 18 rows of 4 bytes: +0, +1 members
constexpr uint32_t kDefaultHolders = 0x80170284; // 5 bytes
constexpr uint32_t kHistory = 0x8009C3A1;        // 8 bytes
constexpr uint32_t kScreenMode = 0x801774EA;
constexpr uint32_t kSlotByte = 0x800A4AB4;
constexpr uint32_t kFirstStand = 21, kSecondStand = 26; // entries that fill a broken team

// The entry of index x can be chosen.
bool available(uint8_t* rdram, zarnet_context* ctx, uint32_t x) {
    return selectable_entry(rdram, ctx, uint32_t(PM_CALL(8000A270, x)));
}

// The first 20 places keep their order and make room for the two entries
// at the end; the rest lose the two entries and whatever cannot be chosen.
void seed_ranking(uint8_t* rdram, zarnet_context* ctx, uint32_t x0, uint32_t x1) {
    std::array<uint8_t, kPlaces> w{};
    bool has0 = false, has1 = false;
    for (int32_t i = 0; i < 20; ++i) {
        w[i] = u8(rdram, kRanking + uint32_t(i));
        has0 = has0 || w[i] == x0;
        has1 = has1 || w[i] == x1;
    }
    if (!has0) {
        w[19] = uint8_t(x0);
        if (!has1) w[18] = uint8_t(x1);
    } else if (!has1) {
        w[19] = uint8_t(x1);
    }
    for (int32_t i = 20; i < kPlaces; ++i) {
        const uint8_t v = u8(rdram, kRanking + uint32_t(i));
        w[i] = v == x0 || v == x1 || !available(rdram, ctx, v) ? 0 : v;
    }
    for (int32_t i = 0; i < kPlaces; ++i) put8(rdram, kRanking + uint32_t(i), w[i]);
}

struct Team {
    uint8_t first, second;
};

// Teams 0-9 end with (x0, x1) as one team; partners the two entries leave
// behind team up with each other, or with a stand-in entry at team 9.
void seed_upper_teams(std::array<Team, kTeamCount>& t, uint32_t x0, uint32_t x1) {
    int32_t held = -1; // the remembered team P
    bool held_x0 = false;
    uint8_t partner = 0;
    bool any = false;
    const Team pair{uint8_t(x0), uint8_t(x1)};
    for (int32_t i = 0; i < 10; ++i) {
        const Team c = t[i];
        if ((c.first == x0 && c.second == x1) || (c.first == x1 && c.second == x0)) {
            t[i] = pair;
            any = true;
            continue;
        }
        const bool first_is = c.first == x0 || c.first == x1;
        if (!first_is && c.second != x0 && c.second != x1) continue;
        any = true;
        const uint8_t member = first_is ? c.first : c.second;
        const uint8_t other = first_is ? c.second : c.first;
        if (held < 0) {
            held = i;
            held_x0 = member == x0;
            partner = other;
            continue;
        }
        if (held_x0) {
            t[held] = pair;
            t[i] = {partner, other};
        } else {
            t[i] = pair;
            t[held] = {partner, other};
        }
        held = -1;
    }
    if (held >= 0) {
        const uint8_t stand = uint8_t(x0 == kFirstStand || x1 == kFirstStand ? kSecondStand : kFirstStand);
        if (held_x0) {
            t[9] = {partner, stand};
            t[held] = pair;
        } else {
            t[held] = {partner, stand};
            t[9] = pair;
        }
    } else if (!any) {
        t[9] = pair;
    }
}

// Teams 10-17 lose the two entries and whoever cannot be chosen.
void seed_lower_teams(uint8_t* rdram, zarnet_context* ctx, std::array<Team, kTeamCount>& t, uint32_t x0,
                      uint32_t x1) {
    bool second_stand = false;
    for (int32_t i = 10; i < kTeamCount; ++i) {
        Team& c = t[i];
        if (!available(rdram, ctx, c.first) || !available(rdram, ctx, c.second)) {
            c = {0, 0};
            continue;
        }
        if ((c.first == x0 && c.second == x1) || (c.first == x1 && c.second == x0)) {
            c = {kFirstStand, kSecondStand};
            continue;
        }
        uint8_t* slot = c.first == x0 || c.first == x1 ? &c.first : c.second == x0 || c.second == x1 ? &c.second : nullptr;
        if (slot == nullptr) continue;
        *slot = uint8_t(second_stand ? kSecondStand : kFirstStand);
        second_stand = !second_stand;
    }
}

void seed_teams(uint8_t* rdram, zarnet_context* ctx, uint32_t x0, uint32_t x1) {
    std::array<Team, kTeamCount> t{};
    for (int32_t i = 0; i < kTeamCount; ++i) t[i] = {u8(rdram, kTeams + 2 * uint32_t(i)), u8(rdram, kTeams + 2 * uint32_t(i) + 1)};
    seed_upper_teams(t, x0, x1);
    seed_lower_teams(rdram, ctx, t, x0, x1);
    for (int32_t i = 0; i < kTeamCount; ++i) {
        put8(rdram, kTeams + 2 * uint32_t(i), t[i].first);
        put8(rdram, kTeams + 2 * uint32_t(i) + 1, t[i].second);
    }
}

// Holder slots 1 and 2 that hold one of the two entries get a whole team
// again.
void seed_holders(uint8_t* rdram, zarnet_context* ctx, uint32_t x0, uint32_t x1) {
    for (uint32_t k = 1; k <= 2; ++k) {
        const uint32_t p = u8(rdram, kHolders + k), q = u8(rdram, kHolderSeconds + k);
        if (p == x0 && q == x1) continue;
        if (p == x0 || q == x0) PM_CALL_IN(80151D18, ovl_c, k, x0);
        else if (q == x1) PM_CALL_IN(80151D18, ovl_c, k, p);
        else if (p == x1) PM_CALL_IN(80151D18, ovl_c, k, q);
    }
}

} // namespace

// The picks of a new schedule are complete: reset the settings block for it
// and hand the slot's confirmation to the schedule handler.
GAME_FUNC_IN(ovl_c, 80151DCC, 0x764) {
    const Saved fr = enter(rdram, ctx, 0x28);
    if (u16(rdram, kPlayerEntry) == 0) {
        for (uint32_t i = 0; i < uint32_t(kPlaces); ++i) put8(rdram, kRanking + i, u8(rdram, kDefaultRanking + 4 * i));
        for (uint32_t i = 0; i < uint32_t(kTeamCount); ++i) {
            put8(rdram, kTeams + 2 * i, u8(rdram, kDefaultTeams + 4 * i));
            put8(rdram, kTeams + 2 * i + 1, u8(rdram, kDefaultTeams + 4 * i + 1));
        }
        for (uint32_t i = 0; i < 5; ++i) put8(rdram, kHolders + i, u8(rdram, kDefaultHolders + i));
    }
    put8(rdram, kStep, 0);
    put8(rdram, 0x8009C1D4, 0);
    for (uint32_t i = 0; i < 5; ++i) put8(rdram, kStatus + i, 0);
    for (uint32_t i = 0; i < 4; ++i) put16(rdram, kPlayerEntry + 2 * i, 0);
    for (uint32_t i = 0; i < 8; ++i) put8(rdram, kHistory + i, 0xFF);
    PM_CALL_IN(80151B94, ovl_c);
    PM_CALL(80032540, 0x8009C384, 18);
    PM_CALL(80032540, 0x8009C396, 6);
    PM_CALL(80032540, 0x8009C204, 240);
    PM_CALL(80032540, 0x8009C318, 108);
    const uint16_t id0 = u16(rdram, kRecordTable), id1 = u16(rdram, kRecordTable + 12);
    put16(rdram, kPlayerEntry, id0);
    put16(rdram, kSecondEntry, id1);
    put8(rdram, kPlayerVariant, u8(rdram, kRecordTable + 2));
    put8(rdram, kSecondVariant, u8(rdram, kRecordTable + 14));
    const uint32_t x0 = uint32_t(PM_CALL(8000A2B0, id0));
    const uint32_t x1 = uint32_t(PM_CALL(8000A2B0, id1));
    seed_ranking(rdram, ctx, x0, x1);
    seed_teams(rdram, ctx, x0, x1);
    seed_holders(rdram, ctx, x0, x1);
    put16(rdram, kScreenMode, 1);
    put8(rdram, kStep, 1);
    ctx->r2 = PM_CALL_IN(80158318, ovl_c, uint32_t(0x6B00 + s8(rdram, kSlotByte)));
    leave(rdram, ctx, fr);
}

// a0 = entry id, a1 = mode bits (1 team list, 2 absolute place): v0 = the
// entry's team or ranking place, or its division * 16 + place within it.
// An entry in no list stands at the list's end.
GAME_FUNC_IN(ovl_c, 80151A08, 0x108) {
    const uint32_t mode = U32(ctx->r5);
    const Saved fr = enter(rdram, ctx, 0x20);
    const uint32_t v = uint32_t(PM_CALL(8000A2B0, U32(ctx->r4)));
    const bool teams = (mode & 1) != 0;
    const uint32_t divisions = teams ? kTeamDivisions : kRankingDivisions;
    const int32_t n = teams ? kTeamCount : kPlaces;
    int32_t i = 0, d = 0, j = 0;
    for (; i < n; ++i, ++j) {
        if (j >= int32_t(u8(rdram, divisions + 2 * uint32_t(d)))) {
            ++d;
            j = 0;
        }
        const bool here = teams ? u8(rdram, kTeams + 2 * uint32_t(i)) == v || u8(rdram, kTeams + 2 * uint32_t(i) + 1) == v
                                : u8(rdram, kRanking + uint32_t(i)) == v;
        if (here) break;
    }
    ctx->r2 = (mode & 2) ? i : d * 16 + j;
    leave(rdram, ctx, fr);
}

namespace {

// The rows of a fall-through are the draw group table's sixteen; a table
// without a row of count 0 would send the draw round them for ever.
constexpr int32_t kGroupRowLimit = 16;
// Candidates live in a fixed frame array in the original: counts above it
// are cut to it.
constexpr uint32_t kCandidateLimit = 40;

} // namespace

// a0 = pick rule: v0 = an unused entry index from the rule's group, or a
// team as second * 256 + first, drawn at random; a group with nothing left
// falls through to the next row; 0 when none is found.
GAME_FUNC_IN(ovl_c, 80152530, 0x3E0) {
    uint32_t rule = U32(ctx->r4);
    const Saved fr = enter(rdram, ctx, 0x70);
    int32_t result = 0;
    for (int32_t rows = 0; rows < kGroupRowLimit; ++rows, rule += 16) {
        const uint32_t g = group_row(rule);
        const uint32_t count = std::min<uint32_t>(u8(rdram, kGroupRows + 2 * g), kCandidateLimit);
        if (count == 0) break;
        const uint32_t start = u8(rdram, kGroupRows + 2 * g + 1);
        const bool teams = team_rule(rule);
        std::array<uint32_t, kCandidateLimit> c{};
        for (uint32_t i = 0; i < count; ++i) c[i] = teams ? 2 * i : i;
        const uint32_t base = teams ? kTeams + 2 * start : kRanking + start;
        for (uint32_t round = 0; round < count; ++round) {
            const uint32_t r1 = draw(rdram, ctx) % count;
            const uint32_t r2 = draw(rdram, ctx) % count;
            std::swap(c[r1], c[r2]);
        }
        for (uint32_t i = 0; i < count && result == 0; ++i) {
            const uint32_t e = base + c[i];
            if (!teams) {
                const uint32_t v = u8(rdram, e);
                if (v != 0 && !used(rdram, v)) result = int32_t(v);
                continue;
            }
            const uint32_t a = u8(rdram, e + 1), b = u8(rdram, e);
            if (a != 0 && !used(rdram, a) && b != 0 && !used(rdram, b)) result = int32_t(a << 8 | b);
        }
        if (result != 0) break;
    }
    ctx->r2 = result;
    leave(rdram, ctx, fr);
}

// a0 = where the drawn ids go (one halfword, or two for a team), a1 = pick
// rule: draws from the rule's group, marks what it drew and writes the ids.
GAME_FUNC_IN(ovl_c, 80152910, 0x274) {
    const uint32_t to = U32(ctx->r4), rule = U32(ctx->r5);
    const Saved fr = enter(rdram, ctx, 0x28);
    const uint32_t r = uint32_t(PM_CALL_IN(80152530, ovl_c, rule));
    if (!team_rule(rule)) {
        mark(rdram, r);
        put16(rdram, to, uint16_t(PM_CALL(8000A270, r)));
    } else {
        const uint32_t first = r & 0xFF, second = (r >> 8) & 0xFF;
        mark(rdram, first);
        put16(rdram, to, uint16_t(PM_CALL(8000A270, first)));
        mark(rdram, second);
        put16(rdram, to + 2, uint16_t(PM_CALL(8000A270, second)));
    }
    leave(rdram, ctx, fr);
}

// a0 = entry index v, a1 = pick rule: v0 = 1 when v's team or ranking place
// lies in the rule's draw group.
GAME_FUNC_IN(ovl_c, 80153B7C, 0x104) {
    const uint32_t v = U32(ctx->r4), rule = U32(ctx->r5);
    int32_t pos = 0;
    if (team_rule(rule)) {
        while (pos < kTeamCount && u8(rdram, kTeams + 2 * uint32_t(pos)) != v &&
               u8(rdram, kTeams + 2 * uint32_t(pos) + 1) != v)
            ++pos;
    } else {
        while (pos < kPlaces && u8(rdram, kRanking + uint32_t(pos)) != v) ++pos;
    }
    const uint32_t g = group_row(rule);
    const int32_t count = u8(rdram, kGroupRows + 2 * g), start = u8(rdram, kGroupRows + 2 * g + 1);
    ctx->r2 = start <= pos && pos < start + count ? 1 : 0;
}
