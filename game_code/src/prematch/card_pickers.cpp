// Pre-match scene logic (ovl_c): the pickers that fill a schedule card's
// match records: the last league or bracket's winner and loser, a holder
// slot against a weighted opponent or the player, and the player's own
// record, alone or with the second entry; and the copy of that winner and
// loser into the record table for the front end's flow.
#include <array>

#include "schedule_lists.hpp"

using namespace game_code::prematch;
using namespace game_code::prematch::logic;
using namespace game_code::prematch::schedule;

GAME_DECL(8000A270);
GAME_DECL_IN(80151A08, ovl_c);
GAME_DECL_IN(80152910, ovl_c);
GAME_DECL_IN(80152B84, ovl_c);
GAME_DECL_IN(80152C84, ovl_c);
GAME_DECL_IN(80153B7C, ovl_c);

namespace {

constexpr uint32_t kRankingWeights = 0x8017017E; // halfword per 4-byte row, rows 0-4
constexpr uint32_t kTeamWeights = 0x80170232;    // rows 0-3
constexpr uint32_t kMatchRecords = 0x800B5D20, kMatchRecordSize = 58;

// The ids of records k and k + 1 of the record table from team t.
void team_ids(uint8_t* rdram, zarnet_context* ctx, uint32_t t, uint32_t k) {
    for (uint32_t m = 0; m < 2; ++m) {
        const uint32_t x = u8(rdram, kTeams + 2 * t + m);
        put16(rdram, kRecordTable + 12 * (k + m), uint16_t(PM_CALL(8000A270, x)));
    }
}

// Marks entry x and writes its id at `to`.
void place(uint8_t* rdram, zarnet_context* ctx, uint32_t x, uint32_t to) {
    mark(rdram, x);
    put16(rdram, to, uint16_t(PM_CALL(8000A270, x)));
}

void place_team(uint8_t* rdram, zarnet_context* ctx, uint32_t t, uint32_t to) {
    place(rdram, ctx, u8(rdram, kTeams + 2 * t), to);
    place(rdram, ctx, u8(rdram, kTeams + 2 * t + 1), to + 2);
}

} // namespace

// The last league or bracket's winner and loser (or their teams, in team
// play) become the first entries of the record table, with the player's and
// the second entry's variant marks.
GAME_FUNC_IN(ovl_c, 801534FC, 0x174) {
    const Saved fr = enter(rdram, ctx, 0x28);
    uint32_t n = 2;
    if ((u16(rdram, st::kGameState) & 0x20) == 0) {
        put16(rdram, kRecordTable, u16(rdram, kLastWinner));
        put16(rdram, kRecordTable + 12, u16(rdram, kLastLoser));
    } else {
        const uint32_t p = uint32_t(PM_CALL_IN(80151A08, ovl_c, u16(rdram, kLastWinner), 3));
        const uint32_t q = uint32_t(PM_CALL_IN(80151A08, ovl_c, u16(rdram, kLastLoser), 3));
        team_ids(rdram, ctx, p, 0);
        team_ids(rdram, ctx, q, 2);
        n = 4;
    }
    for (uint32_t k = 0; k < n; ++k) {
        const uint16_t id = u16(rdram, kRecordTable + 12 * k);
        uint8_t variant = 0;
        if (id == u16(rdram, kPlayerEntry)) variant = u8(rdram, kPlayerVariant) | 0x10;
        else if (id == u16(rdram, kSecondEntry)) variant = u8(rdram, kSecondVariant) | 0x20;
        put8(rdram, kRecordTable + 12 * k + 2, variant);
    }
    leave(rdram, ctx, fr);
}

// a0 = match record of a status-byte event: the last league or bracket's
// winner and loser, or their teams when the record's bit 0 asks for teams.
GAME_FUNC_IN(ovl_c, 80153670, 0x50C) {
    const uint32_t rec = U32(ctx->r4);
    const Saved fr = enter(rdram, ctx, 0x28);
    if ((u8(rdram, rec + 0x1E) & 1) == 0) {
        place(rdram, ctx, uint32_t(PM_CALL(8000A2B0, u16(rdram, kLastWinner))), rec + 0x12);
        place(rdram, ctx, uint32_t(PM_CALL(8000A2B0, u16(rdram, kLastLoser))), rec + 0x14);
    } else {
        const uint32_t p = uint32_t(PM_CALL_IN(80151A08, ovl_c, u16(rdram, kLastWinner), 3));
        const uint32_t q = uint32_t(PM_CALL_IN(80151A08, ovl_c, u16(rdram, kLastLoser), 3));
        place_team(rdram, ctx, p, rec + 0x12);
        place_team(rdram, ctx, q, rec + 0x16);
    }
    leave(rdram, ctx, fr);
}

// a0 = holder slot s: v0 = 1 when the schedule's step makes the slot's
// holder meet the player.
GAME_FUNC_IN(ovl_c, 80152B84, 0x100) {
    const int32_t s = int32_t(U32(ctx->r4));
    const Saved fr = enter(rdram, ctx, 0x20);
    const uint32_t t = u8(rdram, kStep);
    int32_t meet = 0;
    if (s == 1) {
        if (t == 21) meet = u8(rdram, kStatus + 4) == 5;
        else if (t == 39)
            meet = PM_CALL_IN(80151A08, ovl_c, u16(rdram, kPlayerEntry), 3) < 5 && u16(rdram, kOwnTeamShare) > 79;
    } else if (s == 0) {
        if (t == 40) meet = u8(rdram, kStatus + 3) == 5;
        else if (t == 43) meet = u8(rdram, kStatus) == 5;
    } else if (t == 14) {
        meet = u16(rdram, kOwnTeamShare) >= 70;
    }
    ctx->r2 = meet;
    leave(rdram, ctx, fr);
}

namespace {

// A weighted draw that never lands on an acceptable row would go on for
// ever; past this many draws it gives up.
constexpr int32_t kWeightedDrawLimit = 10000;

// The row that a draw r (0-99) lands on: the first whose running weight
// sum reaches r, or the row after the last weight.
int32_t weighted_row(const uint8_t* rdram, uint32_t weights, int32_t rows, int32_t r) {
    for (int32_t i = 0; i < rows; ++i) {
        r -= u16(rdram, weights + 4 * uint32_t(i));
        if (r <= 0) return i;
    }
    return rows;
}

// Whether row k can stand against holder slot s.
bool opponent_row(const uint8_t* rdram, int32_t s, int32_t k) {
    if (s == 0) {
        const uint32_t e = u8(rdram, kRanking + uint32_t(k));
        return !used(rdram, e) && e != 0 && e != u8(rdram, kHolders);
    }
    const uint32_t second = u8(rdram, kTeams + 2 * uint32_t(k) + 1);
    if (used(rdram, second) || second == 0) return false;
    const uint32_t e = u8(rdram, kTeams + 2 * uint32_t(k));
    return !used(rdram, e) && e != 0 && e != u8(rdram, kHolders + uint32_t(s));
}

} // namespace

// a0 = holder slot s: v0 = the ranking place (slot 0) or team (others) of
// the holder's opponent, drawn by the weight rows; -1 when no row that a
// draw can land on is acceptable.
GAME_FUNC_IN(ovl_c, 80152C84, 0x33C) {
    const int32_t s = int32_t(U32(ctx->r4));
    const Saved fr = enter(rdram, ctx, 0x20);
    const uint32_t weights = s == 0 ? kRankingWeights : kTeamWeights;
    const int32_t rows = s == 0 ? 5 : 4;
    // Rows no draw of 0..99 reaches are never tried; look before drawing.
    bool any = false;
    for (int32_t r = 0; r < 100 && !any; ++r) any = opponent_row(rdram, s, weighted_row(rdram, weights, rows, r));
    int32_t k = -1;
    for (int32_t tries = 0; any && tries < kWeightedDrawLimit; ++tries) {
        const int32_t row = weighted_row(rdram, weights, rows, int32_t(draw(rdram, ctx) % 100));
        if (opponent_row(rdram, s, row)) {
            k = row;
            break;
        }
    }
    ctx->r2 = k;
    leave(rdram, ctx, fr);
}

// a0 = match record of a holder slot (type bits 4-5 = slot + 1): the holder
// against a drawn opponent, or against the player when the player is not
// the holder and the schedule asks for that meeting.
GAME_FUNC_IN(ovl_c, 80152FC0, 0x53C) {
    const uint32_t rec = U32(ctx->r4);
    const Saved fr = enter(rdram, ctx, 0x28);
    const int32_t s = int32_t((u8(rdram, rec + 0x1E) >> 4) & 3) - 1;
    const uint32_t holder = kHolders + uint32_t(s);
    const uint32_t player = u16(rdram, kPlayerEntry);
    int32_t k;
    if (uint32_t(PM_CALL(8000A270, u8(rdram, holder))) == player || PM_CALL_IN(80152B84, ovl_c, uint32_t(s)) == 0)
        k = PM_CALL_IN(80152C84, ovl_c, uint32_t(s));
    else
        k = PM_CALL_IN(80151A08, ovl_c, player, s == 0 ? 2 : 3);
    if (s == 0) {
        place(rdram, ctx, u8(rdram, holder), rec + 0x12);
        if (k >= 0) place(rdram, ctx, u8(rdram, kRanking + uint32_t(k)), rec + 0x14);
    } else {
        place(rdram, ctx, u8(rdram, holder), rec + 0x12);
        place(rdram, ctx, u8(rdram, kHolderSeconds + uint32_t(s)), rec + 0x14);
        if (k >= 0) place_team(rdram, ctx, uint32_t(k), rec + 0x16);
    }
    leave(rdram, ctx, fr);
}

// a0 = records already filled (bit per record), a1 = the card row's ten
// pick rules: v0 = the record that gets the player's entry (with the second
// entry on the same side when the step puts them together) and a drawn
// opponent; -1 when no record fits.
GAME_FUNC_IN(ovl_c, 80153C80, 0x504) {
    const uint32_t done = U32(ctx->r4), rules = U32(ctx->r5);
    const Saved fr = enter(rdram, ctx, 0x30);
    const uint32_t x0 = uint32_t(PM_CALL(8000A2B0, u16(rdram, kPlayerEntry)));
    const uint32_t x1 = uint32_t(PM_CALL(8000A2B0, u16(rdram, kSecondEntry)));
    const uint32_t side = (u32(rdram, kScheduleTable + 4 * uint32_t(u8(rdram, kStep))) >> 16) & 3;
    const bool together = side == 1 ? false : side == 2 ? true : (draw(rdram, ctx) & 1) == 0;
    std::array<int32_t, 10> order{0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    for (int32_t round = 0; round < 10; ++round) {
        const uint32_t r1 = draw(rdram, ctx) % 10;
        const uint32_t r2 = draw(rdram, ctx) % 10;
        std::swap(order[r1], order[r2]);
    }
    const auto rec = [](int32_t e) { return kMatchRecords + kMatchRecordSize * uint32_t(e); };
    int32_t chosen = -1;
    for (int32_t pass = 0; pass < 2 && chosen < 0; ++pass) {
        for (int32_t e : order) {
            const int16_t rule = s16(rdram, rules + 2 * uint32_t(e));
            const uint8_t type = u8(rdram, rec(e) + 0x1E);
            if (rule < 0 || ((done >> e) & 1) || (type & 0x78) != 0) continue;
            if (pass == 0 && PM_CALL_IN(80153B7C, ovl_c, x0, uint32_t(int32_t(rule))) == 0) continue;
            if (((type & 3) == 1) == together) {
                chosen = e;
                break;
            }
        }
    }
    if (chosen >= 0) {
        const uint32_t r = rec(chosen);
        const uint8_t type = u8(rdram, r + 0x1E);
        const uint32_t rule = uint32_t(int32_t(s16(rdram, rules + 2 * uint32_t(chosen))));
        place(rdram, ctx, x0, r + 0x12);
        if (together) {
            place(rdram, ctx, x1, r + 0x14);
            PM_CALL_IN(80152910, ovl_c, r + 0x16, (type & 0x80) ? 0xC0 : rule);
        } else {
            PM_CALL_IN(80152910, ovl_c, r + 0x14, (type & 0x80) ? 0x50 : rule);
        }
    }
    ctx->r2 = chosen;
    leave(rdram, ctx, fr);
}
