// Pre-match scene logic (ovl_c): booking the outcome of a schedule match
// into its match record, the holder slots, the special-event status bytes
// and the win/loss/draw standings of both sides; the standings of every
// played pairing after a league or bracket; and whether the player has won
// the event of a match record.
#include "prematch_match_list.hpp"
#include "prematch_settings.hpp"

using namespace game_code::prematch::logic;
using namespace game_code::prematch::settings;
namespace ml = game_code::prematch::match_list;

GAME_DECL(800F6474);
GAME_DECL(800F9720);
GAME_DECL_IN(80151A08, ovl_c);
GAME_DECL_IN(801551DC, ovl_c);
GAME_DECL_IN(801553D0, ovl_c);

namespace {

constexpr uint32_t kPairings = 0x800A3180;   // 8 bytes each
constexpr uint32_t kModeWord = 0x8009D5F0;   // 1 league, else bracket
constexpr int32_t kRankingPlaces = 40, kTeamPlaces = 18;
constexpr uint8_t kCounterCap = 49;
constexpr uint16_t kNoChangeFinish = 0xF6;

bool team_match(const uint8_t* rdram) { return (u16(rdram, st::kGameState) & 0x20) != 0; }

// The roster place that outcome code `code` names in the 25-place event (0
// is the player's), or -1 when the code names none or the word is no place.
int32_t named_place(const uint8_t* rdram, int32_t code) {
    if (code < 1 || code > 4) return -1;
    const int32_t w = s32(rdram, ml::kPlaceWords + ml::kPlaceStride * uint32_t(code - 1));
    return w >= 0 && w < ml::kRosterPlaces ? w : -1;
}

// The entry id of record-table side s (a team's first entry in a team match).
uint16_t side_id(const uint8_t* rdram, int32_t s) {
    const int32_t e = team_match(rdram) ? 2 * s : s;
    return u16(rdram, kRecordTable + 12 * uint32_t(e));
}
uint8_t side_flags(const uint8_t* rdram, int32_t s) {
    const int32_t e = team_match(rdram) ? 2 * s : s;
    return u8(rdram, kRecordTable + 2 + 12 * uint32_t(e));
}

uint32_t counter_of(int32_t c) { return c == 1 ? 0 : c == 2 ? 1 : 2; }

// Raises one counter of a standings row (never past the cap) and refreshes
// its per-mille share.
void book_counter(uint8_t* rdram, zarnet_context* ctx, uint32_t row, uint32_t counter) {
    const uint8_t n = u8(rdram, row + counter);
    if (n < kCounterCap) put8(rdram, row + counter, uint8_t(n + 1));
    PM_CALL(800F9720, row);
}

} // namespace

// a0 = match record (or an image with its offsets), a1 = outcome code: books
// a win, loss or draw for both sides into their standings rows, and into
// the player's own row for a side flagged as the player's. v0 = 1 when such
// a side took part.
GAME_FUNC_IN(ovl_c, 801551DC, 0x1F4) {
    const Saved fr = enter(rdram, ctx, 0x28);
    const uint32_t rec = U32(ctx->r4);
    const int32_t code = int32_t(U32(ctx->r5));
    const bool teams = team_match(rdram);
    const uint32_t table = teams ? kTeamRows : kSingles, own = teams ? kOwnTeam : kOwnSingles;
    const int32_t places = teams ? kTeamPlaces : kRankingPlaces;
    const uint32_t side_b = teams ? 2 : 1, mode = teams ? 3 : 2;
    static bool reported = false;
    int32_t result = 0;
    for (uint32_t j : {0u, side_b}) {
        const int32_t c = j == 0 ? code : code == 1 ? 2 : code == 3 ? 3 : 1;
        const uint32_t id = u16(rdram, rec + 0x12 + 2 * j);
        const int32_t place = PM_CALL_IN(80151A08, ovl_c, id, mode);
        // An entry in no list gets the list's end as its place; that row is
        // other data (the team list, the own row), so the side books nothing.
        if (place < 0 || place >= places) {
            report_once(reported, "booked nothing for an entry outside the standings, id", int32_t(id));
            continue;
        }
        book_counter(rdram, ctx, table + 6 * uint32_t(place), counter_of(c));
        if (u8(rdram, rec + 0x1A + j) & 0x10) {
            book_counter(rdram, ctx, own, counter_of(c));
            result = 1;
        }
    }
    leave(rdram, ctx, fr);
    ctx->r2 = result;
}

// a0 = winner and loser (bits 0-2, 4-6; bit 3 none): after a league or a
// bracket, names its winner and loser and books the standings of every
// played pairing. v0 = 1 when a booked pairing had the player's entry.
GAME_FUNC_IN(ovl_c, 801553D0, 0x340) {
    const Saved fr = enter(rdram, ctx, 0x60);
    const uint32_t image = fr.sp + 0x18;
    const uint32_t f = U32(ctx->r4);
    const bool teams = team_match(rdram);
    const int32_t n = s16(rdram, st::kEntrantCount);
    bool name = true;
    int32_t w = int32_t(f & 7), l = int32_t((f >> 4) & 7);
    enum { kNone, kLeague, kBracket } pairs = kNone;
    if (u16(rdram, st::kGameState) & 0x1000) {
        pairs = kNone;
    } else if (s32(rdram, kModeWord) == 1) {
        pairs = kLeague;
        name = (f & 8) == 0;
    } else {
        pairs = kBracket;
        const uint32_t final = kPairings + 8 * uint32_t(n - 2);
        const bool first_won = s8(rdram, final + 3) == 1;
        w = s8(rdram, final + (first_won ? 6 : 7));
        l = s8(rdram, final + (first_won ? 7 : 6));
        name = w >= 0;
    }
    if (name) {
        put16(rdram, kWinnerId, side_id(rdram, w));
        put16(rdram, kLoserId, side_id(rdram, l));
    }
    int32_t result = 0;
    const auto book = [&](int32_t p) {
        const uint32_t at = kPairings + 8 * uint32_t(p);
        const int32_t outcome = s8(rdram, at + 3);
        if (outcome == 0) return;
        const int32_t a = s8(rdram, at + 6), b = s8(rdram, at + 7);
        const uint32_t second = teams ? 2 : 1;
        put16(rdram, image + 0x12, side_id(rdram, a));
        put8(rdram, image + 0x1A, side_flags(rdram, a));
        put16(rdram, image + 0x12 + 2 * second, side_id(rdram, b));
        put8(rdram, image + 0x1A + second, side_flags(rdram, b));
        result |= PM_CALL_IN(801551DC, ovl_c, image, uint32_t(outcome));
    };
    if (pairs == kLeague) {
        for (int32_t i = 0; i < n - 1; ++i) {
            for (int32_t j = i + 1; j < n; ++j) book(PM_CALL(800F6474, uint32_t(i), uint32_t(j)));
        }
    } else if (pairs == kBracket) {
        for (int32_t p = 0; p < n - 1; ++p) book(p);
    }
    leave(rdram, ctx, fr);
    ctx->r2 = result;
}

// a0 = outcome code: books it for the selected match record. Bit 0x80 (a
// league or bracket finished) books its pairings instead, bit 0x40 nothing.
// v0 = the record's type byte.
GAME_FUNC_IN(ovl_c, 80155710, 0x3BC) {
    const Saved fr = enter(rdram, ctx, 0x28);
    const int32_t code = int32_t(U32(ctx->r4));
    const int32_t sel = ml::selection(rdram);
    const uint32_t rec = ml::record(sel);
    const uint8_t t = u8(rdram, rec + 0x1E);
    const int32_t player = u16(rdram, kPlayerId);
    // The selection comes from saved data: outside the ten records it names
    // no record. Nothing that the record would give is booked then (the
    // record, holder slots, status bytes, standings); a finished league's or
    // bracket's pairings do not come from it and are still booked.
    const bool listed = ml::record_valid(sel);
    static bool reported = false;
    if (!listed && (code & 0x40) == 0) {
        report_once(reported, "booked nothing from a record for a selection outside the list", sel);
    }

    if (code & 0x40) {
        // Nothing to book.
    } else if (code & 0x80) {
        if (PM_CALL_IN(801553D0, ovl_c, uint32_t(code & 0x3F)) != 0) PM_CALL(800F9720, 0);
        if (listed && (t & 0x78) == 0x40) {
            put8(rdram, kStatus + 3 + (t & 1), s32(rdram, st::kParticipants) == player ? 5 : 3);
        }
    } else if (listed) {
        ml::book_outcome(rdram, ctx, rec, code);
        const int32_t x = PM_CALL(8000A2B0, uint32_t(player));
        if ((t & 0x08) == 0 && (t & 0x30) != 0) {
            const uint32_t s = ((t & 0x30u) >> 4) - 1;
            const int32_t old = u8(rdram, kHolderFirst + s);
            put32(rdram, st::kParticipants, 0xFFFFFFFF);
            if (u16(rdram, rec + 0x38) != kNoChangeFinish && code == 2) {
                if (s == 0) {
                    put8(rdram, kHolderFirst, uint8_t(PM_CALL(8000A2B0, u16(rdram, rec + 0x14))));
                } else {
                    put8(rdram, kHolderFirst + s, uint8_t(PM_CALL(8000A2B0, u16(rdram, rec + 0x16))));
                    put8(rdram, kHolderSecond + s, uint8_t(PM_CALL(8000A2B0, u16(rdram, rec + 0x18))));
                }
            }
            const int32_t now = u8(rdram, kHolderFirst + s);
            const uint32_t gains = kGains + 2 * s, keeps = kKeeps + 2 * s;
            if (old == x && now == x) {
                put8(rdram, keeps, uint8_t(u8(rdram, keeps) + 1));
            } else if (old == x) {
                put8(rdram, keeps, 0);
            } else if (now == x) {
                put8(rdram, gains, uint8_t(u8(rdram, gains) + 1));
                put8(rdram, keeps, 0);
            }
        }
        if (t & 0x08) {
            const int32_t first = s32(rdram, st::kParticipants);
            const int32_t other = s32(rdram, st::kParticipants + (team_match(rdram) ? 8 : 4));
            const int32_t winner = code == 2 ? other : first, loser = code == 2 ? first : other;
            const uint32_t status = kStatus + (t & 1);
            if (winner == player) put8(rdram, status, 5);
            else if (loser == player) put8(rdram, status, 4);
        }
        if (code != 0) {
            if ((t & 3) == 2) {
                if (code == 5 || named_place(rdram, code) != 0) {
                    put8(rdram, kStatus + 2, 3);
                } else {
                    put8(rdram, kStatus + 2, 5);
                    put8(rdram, rec + 0x37, uint8_t(u8(rdram, rec + 0x37) | 0x08));
                }
            } else if (PM_CALL_IN(801551DC, ovl_c, rec, uint32_t(code)) != 0) {
                PM_CALL(800F9720, 0);
            }
        }
    }
    leave(rdram, ctx, fr);
    ctx->r2 = t;
}

// a0 = type byte t of a match record: v0 = t when the player has won the
// record's event (the 25-place event, a special event, a league or
// bracket, or holding the record's holder slot), else 0.
GAME_FUNC_IN(ovl_c, 8015821C, 0xFC) {
    const Saved fr = enter(rdram, ctx, 0x20);
    const uint32_t a0 = U32(ctx->r4), t = a0 & 0xFF;
    const int32_t x = PM_CALL(8000A2B0, u16(rdram, kPlayerId));
    bool won = false;
    if ((t & 3) == 2) won = u8(rdram, kStatus + 2) == 5;
    else if (t & 0x08) won = u8(rdram, kStatus + (t & 1)) == 5;
    else if ((t & 0x50) == 0x40) won = u8(rdram, kStatus + 3 + (t & 1)) == 5;
    else if ((t & 0x40) == 0 && (t & 0x30) != 0) won = x == u8(rdram, kHolderFirst - 1 + ((t & 0x30) >> 4));
    leave(rdram, ctx, fr);
    ctx->r2 = won ? S32(a0) : 0;
}
