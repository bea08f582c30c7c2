// Pre-match scene logic (ovl_c): the standings sort of the ranking and team
// lists, division by division, with the exchanges between divisions at the
// end of a phase, and the next schedule step with its qualifying checks.
#include <algorithm>

#include "prematch_calls.hpp"

using namespace game_code::prematch;
using namespace game_code::prematch::logic;

GAME_DECL(80032220);
GAME_DECL(800F9720);
GAME_DECL_IN(80151A08, ovl_c);
GAME_DECL_IN(80151B94, ovl_c);

namespace {

constexpr uint32_t kPlayerEntry = 0x8009C1C8;
constexpr uint32_t kScheduleStep = 0x8009C1D2;
constexpr uint32_t kRanking = 0x8009C1DB, kSingles = 0x8009C204;
constexpr uint32_t kTeams = 0x8009C2F4, kTeamRows = 0x8009C318;
constexpr uint32_t kOwnSingles = 0x8009C384, kOwnTeam = 0x8009C38A;
constexpr uint32_t kRowSize = 6;
constexpr int32_t kPlaces = 40, kTeamCount = 18;

// Division tables: 2-byte entries (size, first place); exchange lists: place
// pairs ended by 0xFF.
constexpr uint32_t kSinglesDivisions = 0x8017021C, kTeamDivisions = 0x80170278;
constexpr uint32_t kSinglesExchanges = 0x80170224, kTeamExchanges = 0x80170280;

struct List {
    bool teams;
    uint32_t rows;
    int32_t places;
    uint32_t divisions;
    uint32_t division_count;
    uint32_t exchanges;
};
constexpr List kSinglesList{false, kSingles, kPlaces, kSinglesDivisions, 3, kSinglesExchanges};
constexpr List kTeamList{true, kTeamRows, kTeamCount, kTeamDivisions, 4, kTeamExchanges};

// The frame: outgoing words, one work row per place, the copy buffer, ra.
constexpr uint32_t kWorkRows = 16, kBuffer = kWorkRows + kRowSize * kPlaces, kFrame = kBuffer + 8 + 8;

uint32_t row(const List& l, int32_t p) { return l.rows + kRowSize * uint32_t(p); }

// Places a and b exchange their list bytes and their standings rows.
void exchange_places(uint8_t* rdram, zarnet_context* ctx, const List& l, uint32_t buffer, int32_t a, int32_t b) {
    if (l.teams) {
        const uint16_t t = u16(rdram, kTeams + 2 * uint32_t(a));
        put16(rdram, kTeams + 2 * uint32_t(a), u16(rdram, kTeams + 2 * uint32_t(b)));
        put16(rdram, kTeams + 2 * uint32_t(b), t);
    } else {
        const uint8_t t = u8(rdram, kRanking + uint32_t(a));
        put8(rdram, kRanking + uint32_t(a), u8(rdram, kRanking + uint32_t(b)));
        put8(rdram, kRanking + uint32_t(b), t);
    }
    PM_CALL(80032220, row(l, a), buffer, kRowSize);
    PM_CALL(80032220, row(l, b), row(l, a), kRowSize);
    PM_CALL(80032220, buffer, row(l, b), kRowSize);
}

// The team standings row of entry e: its first team's, or none (-1) for an
// entry that belongs to no team.
int32_t team_of(const uint8_t* rdram, uint8_t e) {
    for (int32_t k = 0; k < kTeamCount; ++k) {
        if (u8(rdram, kTeams + 2 * uint32_t(k)) == e || u8(rdram, kTeams + 2 * uint32_t(k) + 1) == e) return k;
    }
    return -1;
}

// Whether work row j beats work row i by key `key`.
bool better(const uint8_t* rdram, uint32_t j, uint32_t i, int32_t key) {
    switch (key) {
    case 0: return u8(rdram, j) > u8(rdram, i);
    case 1: return u8(rdram, j + 2) > u8(rdram, i + 2);
    case 2: return u8(rdram, j + 1) < u8(rdram, i + 1);
    default: return u16(rdram, j + 4) > u16(rdram, i + 4);
    }
}

void sort_division(uint8_t* rdram, zarnet_context* ctx, const List& l, uint32_t sp, int32_t s, int32_t f) {
    // Divisions reaching past the list are cut to it: the work rows live on
    // the stack and the rows past the list belong to other data.
    if (f < 0 || f >= l.places) return;
    s = std::min(s, l.places - f);
    const uint32_t work = sp + kWorkRows;
    for (int32_t m = 0; m < s; ++m) {
        const uint32_t w = work + kRowSize * uint32_t(m), from = row(l, f + m);
        if (l.teams) {
            for (uint32_t b = 0; b < 3; ++b) put8(rdram, w + b, u8(rdram, from + b));
            put16(rdram, w + 4, u16(rdram, from + 4));
            continue;
        }
        const int32_t k = team_of(rdram, u8(rdram, kRanking + uint32_t(f + m)));
        for (uint32_t b = 0; b < 3; ++b) {
            const uint8_t team = k >= 0 ? u8(rdram, kTeamRows + kRowSize * uint32_t(k) + b) : 0;
            put8(rdram, w + b, uint8_t(u8(rdram, from + b) + team));
        }
        PM_CALL(800F9720, w);
    }
    for (int32_t key = 0; key < 4; ++key) {
        for (int32_t i = s - 2; i >= 0; --i) {
            for (int32_t j = s - 1; j > i; --j) {
                const uint32_t wi = work + kRowSize * uint32_t(i), wj = work + kRowSize * uint32_t(j);
                if (!better(rdram, wj, wi, key)) continue;
                exchange_places(rdram, ctx, l, sp + kBuffer, f + i, f + j);
                for (uint32_t b = 0; b < kRowSize; ++b) {
                    const uint8_t t = u8(rdram, wi + b);
                    put8(rdram, wi + b, u8(rdram, wj + b));
                    put8(rdram, wj + b, t);
                }
            }
        }
    }
}

void sort_list(uint8_t* rdram, zarnet_context* ctx, const List& l, uint32_t sp, bool exchange) {
    for (uint32_t d = 0; d < l.division_count; ++d) {
        sort_division(rdram, ctx, l, sp, u8(rdram, l.divisions + 2 * d), u8(rdram, l.divisions + 2 * d + 1));
    }
    if (!exchange) return;
    for (uint32_t at = l.exchanges; u8(rdram, at) != 0xFF; at += 2) {
        const int32_t a = u8(rdram, at), b = u8(rdram, at + 1);
        if (a < l.places && b < l.places) exchange_places(rdram, ctx, l, sp + kBuffer, a, b);
    }
}

// The own row `to` from standings row q of the list (bytes +0..+2 and the
// per-mille); q may be the list's end, the place of an entry it lacks.
void own_row(uint8_t* rdram, const List& l, int32_t q, uint32_t to) {
    if (q < 0 || q > l.places) return;
    const uint32_t from = row(l, q);
    for (uint32_t b = 0; b < 3; ++b) put8(rdram, to + b, u8(rdram, from + b));
    put16(rdram, to + 4, u16(rdram, from + 4));
}

} // namespace

// a0 = exchange flag: sorts the ranking list and the team list by their
// standings, division by division; with the flag the exchange lists then
// move places between divisions. The own rows follow the player's places.
GAME_FUNC_IN(ovl_c, 80155D68, 0x69C) {
    const bool exchange = U32(ctx->r4) != 0;
    const Saved fr = enter(rdram, ctx, kFrame);
    sort_list(rdram, ctx, kSinglesList, fr.sp, exchange);
    sort_list(rdram, ctx, kTeamList, fr.sp, exchange);
    const uint32_t player = u16(rdram, kPlayerEntry);
    own_row(rdram, kSinglesList, PM_CALL_IN(80151A08, ovl_c, player, 2), kOwnSingles);
    own_row(rdram, kTeamList, PM_CALL_IN(80151A08, ovl_c, player, 3), kOwnTeam);
    PM_CALL(800F9720, 0);
    leave(rdram, ctx, fr);
}

// v0 = the schedule step after the current one; a special event the
// player's places do not qualify for is passed over and its status byte
// marked.
GAME_FUNC_IN(ovl_c, 80157F30, 0x10C) {
    const Saved fr = enter(rdram, ctx, 0x20);
    int32_t n = int32_t(u8(rdram, kScheduleStep)) + 1;
    const uint32_t player = u16(rdram, kPlayerEntry);
    const int32_t team_place = PM_CALL_IN(80151A08, ovl_c, player, 3);
    const int32_t place = PM_CALL_IN(80151A08, ovl_c, player, 2);
    const auto pass = [rdram, &n](uint32_t status, int32_t to) {
        put8(rdram, status, 1);
        n = to;
    };
    if (n == 19 && team_place >= 4) pass(0x8009C1DA, 20);
    else if (n == 26 && team_place >= 6) pass(0x8009C1D7, 28);
    else if (n == 34 && place >= 4) pass(0x8009C1D9, 35);
    else if (n == 41 && place >= 6) pass(0x8009C1D6, 44);
    else if (n == 43 && u8(rdram, 0x8009C1D6) != 5) n = 44;
    PM_CALL_IN(80151B94, ovl_c);
    ctx->r2 = n;
    leave(rdram, ctx, fr);
}
