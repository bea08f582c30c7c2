// Pre-match scene logic (ovl_c): matches that are not chosen or not played.
// The idle timer's random match takes a line-up from the overlay's data;
// a match decided without being played gets a drawn result word, time and
// figures (with the elimination draw of the 0x40 category); the result word
// turns back into an outcome code; and a decided match is recorded as the
// newest match record and in the saved result counters.
#include <algorithm>
#include <array>
#include <cstdio>

#include "prematch_calls.hpp"

using namespace game_code::prematch;
using namespace game_code::prematch::logic;

GAME_DECL(80000898);
GAME_DECL(80000A00);
GAME_DECL(8000A014);
GAME_DECL(8000A270);
GAME_DECL(80032220);
GAME_DECL(800F459C);
GAME_DECL(800FB190);
GAME_DECL(800FB324);
GAME_DECL(8011C8CC);
GAME_DECL(8014BE08);
GAME_DECL(8014CD98);
GAME_DECL(8014D030);
GAME_DECL(8014E474);

namespace {

// ---- random match -----------------------------------------------------------------------

constexpr uint32_t kGroupStarts = 0x80171084; // + k: first line-up of group k
constexpr uint32_t kGroupCounts = 0x80171085; // + k: its number of line-ups
constexpr uint32_t kLineUps = 0x80170FC0;     // 5 bytes: members of slots 0..3, layout/preset | setup << 4
constexpr uint32_t kLineUpSize = 5;
constexpr uint32_t kGroups = 6;
constexpr uint32_t kMaxCandidates = 24;
constexpr uint8_t kSlotSetting[8] = {100, 50, 50, 50, 50, 50, 0, 0};
constexpr uint32_t kRandomRule = 0x8009D5E8;

// ---- simulated result -------------------------------------------------------------------

constexpr uint32_t kOptionFlags = 0x800A44D8;
constexpr uint32_t kTimeChoice = 0x8009C1C0;   // also selects the longer winner draw
constexpr uint32_t kSecondChoice = 0x800A4050; // the same
constexpr uint32_t kAltTimeChoice = 0x800A1B91;
constexpr uint32_t kKindByte = 0x800B5D15;
constexpr uint32_t kKindRows = 0x8017078C;    // 9 result kinds, in order of preference
constexpr uint32_t kAltKindRow = 0x80170798;  // the same under option flag 0x10000
constexpr uint32_t kMinutes = 0x80170734;     // + signed time choice
constexpr uint32_t kAltMinutes = 0x8017074C;  // + signed alternative choice
constexpr uint32_t kRecordIndex = 0x800A33E4; // s16: 1-based result record
constexpr uint32_t kResultRecord = 0x800A3148; // 12 bytes: +2 minutes, +4 seconds, +6 0xFFFF, +8 result
constexpr uint32_t kShownMinutes = 0x8009C1A2, kShownSeconds = 0x8009C1A3;
constexpr uint32_t kFigureBytes = 0x8009C1A4;  // + j: 0..254
constexpr uint32_t kFigureSixty = 0x8009C1A8;  // + 2j: 0..59
constexpr uint32_t kFigureTenA = 0x8009C1B0;   // + 2j: 0..9
constexpr uint32_t kFigureTenB = 0x8009C1B8;   // + 2j: 0..9

// The elimination draw over the four slots.
constexpr uint32_t kStartNumbers = 0x8017544C; // 4 words, then 4 words of side flags
constexpr uint32_t kEliminations = 0x8009FCE0; // 28 bytes per slot
constexpr uint32_t kEliminationSize = 28;
constexpr uint32_t kGroupSizes = 0x8009B0D0;   // 4 bytes

// ---- result recording ----------------------------------------------------------------------

constexpr uint32_t kMatchRecords = 0x800B5D20; // 58 bytes each; 25 kept here
constexpr uint32_t kMatchRecordSize = 58;
constexpr uint32_t kKeptRecords = 25;
constexpr uint32_t kCounterBytes = 1150;       // 115 records of 10 bytes
constexpr uint32_t kCounterRecords = 115;

int32_t remainder_of(uint32_t d, int32_t n) { return int32_t(d) % n; }

void report_once(bool& done, const char* what) {
    if (done) return;
    done = true;
    std::fprintf(stderr, "[gorm64vx] The pre-match scene %s\n", what);
}

} // namespace

// a0 = the group number (0..5; anything else is group 0): a match between
// the members of the first of the group's line-ups, in drawn order, whose
// members can all be chosen, every slot computer-controlled. v0 = the group.
GAME_FUNC(ovl_c, 8014C4A0, 0x378) {
    const Saved fr = enter(rdram, ctx, 0x98);
    const uint32_t k = U32(ctx->r4) < kGroups ? U32(ctx->r4) : 0;
    // The list of line-up numbers lives in the console's frame and holds 24;
    // a group of none has no line-up to take.
    const uint32_t n = std::min<uint32_t>(u8(rdram, kGroupCounts + k), kMaxCandidates);
    if (n == 0) {
        static bool reported = false;
        report_once(reported, "found no line-up in its random match group");
        leave(rdram, ctx, fr);
        ctx->r2 = S32(k);
        return;
    }
    std::array<uint32_t, kMaxCandidates> list{};
    for (uint32_t i = 0; i < n; ++i) list[i] = (u8(rdram, kGroupStarts + k) + i) & 0xFF;
    for (uint32_t i = 0; i < n; ++i) {
        const uint32_t a = draw(rdram, ctx) % n;
        const uint32_t b = draw(rdram, ctx) % n;
        std::swap(list[a], list[b]);
    }
    uint32_t p = 0;
    for (; p < n; ++p) {
        const uint32_t row = kLineUps + kLineUpSize * list[p];
        bool all = true;
        for (uint32_t j = 0; j < 4 && all; ++j) {
            const uint8_t member = u8(rdram, row + j);
            if (member == 0) break;
            all = PM_CALL(8014D030, uint32_t(PM_CALL(8000A270, member))) != 0;
        }
        if (all) break;
    }
    const uint32_t row = kLineUps + kLineUpSize * list[std::min(p, n - 1)];
    for (uint32_t j = 0; j < 4; ++j) {
        const uint8_t member = u8(rdram, row + j);
        put32(rdram, st::kParticipants + 4 * j, member != 0 ? uint32_t(PM_CALL(8000A270, member)) : 0xFFFFFFFF);
        put32(rdram, st::kCompanions + 4 * j, 0);
        put32(rdram, st::kControllers + 4 * j, 0);
        if (member == 0) continue;
        for (uint32_t i = 0; i < 8; ++i) put8(rdram, st::kSlotSettings + 8 * j + i, kSlotSetting[i]);
        // Indexed by the chosen position, as the console does; the roster
        // fill below rewrites every level anyway.
        const uint16_t level = uint16_t(2 + draw(rdram, ctx) % 3);
        if (p <= 3) put16(rdram, st::kSlotLevels + 2 * p, level);
    }
    const uint8_t v = u8(rdram, row + 4);
    put16(rdram, st::kGameState, (v & 0xF) == 1 ? 0x20 : 0x10);
    PM_CALL(800F459C, (v & 0xFu) | 0x10);
    PM_CALL(8014BE08);
    PM_CALL(8014CD98, 0);
    put8(rdram, st::kMatchSetup, uint8_t(v >> 4));
    put8(rdram, kRandomRule, uint8_t(1 + draw(rdram, ctx) % 6));
    leave(rdram, ctx, fr);
    ctx->r2 = S32(k);
}

// The elimination draw for a field of (word 0x8003ED44) entrants: slots
// eliminate each other until every entrant has had its turn; the slot
// still holding an entrant number below the field size wins.
GAME_FUNC(ovl_c, 8014E474, 0x520) {
    const Saved fr = enter(rdram, ctx, 0x40);
    std::array<int32_t, 8> w{};
    for (uint32_t i = 0; i < 8; ++i) w[i] = s32(rdram, kStartNumbers + 4 * i);
    for (uint32_t j = 0; j < 4; ++j) {
        if (u32(rdram, st::kControllers + 4 * j) == 0) w[4 + j] = 1;
    }
    for (uint32_t i = 0; i < 4 * kEliminationSize; ++i) put8(rdram, kEliminations + i, 0);
    const int32_t c = s32(rdram, st::kFieldSize);
    const auto rec = [](uint32_t j) { return kEliminations + kEliminationSize * j; };
    const auto bump = [rdram](uint32_t a) { put8(rdram, a, uint8_t(u8(rdram, a) + 1)); };
    const auto open = [&] { return std::any_of(w.begin(), w.begin() + 4, [c](int32_t e) { return e < c; }); };
    uint32_t a = 0, b = 3;
    // The console draws until some slot holds a number below c; with none
    // left it would draw for ever, so the draw ends there.
    for (int32_t s = 4; s <= c + 2 && open(); ++s) {
        do a = (a + draw(rdram, ctx)) & 3;
        while (w[a] >= c);
        do b = (b + draw(rdram, ctx)) & 3;
        while (b == a);
        const bool b_side = w[4 + b] != 0;
        bump(rec(b) + (b_side ? 8 : 4) + a);
        if (b_side) {
            put8(rdram, rec(b) + 1, 1);
            bump(rec(b) + 2);
            bump(w[b] >= c ? rec(b) + 0x15 : rec(b) + 0x10 + draw(rdram, ctx) % 4);
        } else {
            put8(rdram, rec(b) + 0, 1);
            bump(rec(b) + 0x16);
            bump(w[b] >= c ? rec(b) + 0x14 : rec(b) + 0x0C + draw(rdram, ctx) % 4);
        }
        if (w[4 + a] != 0) {
            put8(rdram, rec(a) + 1, 1);
            bump(rec(a) + 3);
        } else {
            put8(rdram, rec(a) + 0, 1);
            bump(rec(a) + 0x17);
        }
        if ((draw(rdram, ctx) & 3) == 0) w[4 + a] ^= 1;
        w[a] = s;
    }
    int32_t sum = 0;
    for (uint32_t i = 0; i < 4; ++i) {
        sum += u8(rdram, kGroupSizes + i);
        put32(rdram, rec(i) + 0x18, uint32_t(u8(rdram, kGroupSizes) != 0 ? sum - 1 : c - 4 + int32_t(i)));
    }
    for (uint32_t i = 0; i < 4; ++i) {
        if (w[i] < c) put32(rdram, st::kResultWord, 1u << i);
    }
    leave(rdram, ctx, fr);
}

// The drawn result of a match that is not played: result word, kind, time,
// figures, the partner check and (category 0x40) the elimination draw.
// v0 = -1 when a controller-driven participant is in it (never in mode 7).
GAME_FUNC(ovl_c, 8014EAD8, 0x6D4) {
    const Saved fr = enter(rdram, ctx, 0x58);
    const uint16_t g = u16(rdram, st::kGameState);
    const uint32_t flags = u32(rdram, kOptionFlags);
    const bool either = u8(rdram, kTimeChoice) != 0 || u8(rdram, kSecondChoice) != 0;
    uint32_t res = 0;
    if (g & 0xC0) {
        const uint32_t r = draw(rdram, ctx) % 4;
        res = 1u << r;
        if (g & 0x80) {
            if (r == 3) {
                res = 0x0F;
            } else {
                const bool odd = draw(rdram, ctx) & 1;
                constexpr uint32_t kRefined[3][2] = {{0x41, 0x21}, {0x42, 0x12}, {0x24, 0x14}};
                res = kRefined[r][odd];
            }
        }
    } else {
        const uint32_t n = either ? 11 : 8;
        int32_t a = 0, b = 0, c = 0;
        for (int i = 0; i < 7; ++i) {
            const uint32_t x = draw(rdram, ctx) % n;
            ++(x < 4 ? a : x < 8 ? b : c);
        }
        res = a >= b && a >= c ? 0x201 : b >= a && b >= c ? 0x102 : 0x800;
    }
    if (res == 0x800) {
        if (u32(rdram, st::kRulesWord) & 0x20000) {
            res = 0x4800;
        } else {
            const bool first = u8(rdram, kTimeChoice) != 0, second = u8(rdram, kSecondChoice) != 0;
            if (draw(rdram, ctx) % 8 < 4) res |= first ? 0x4000 : second ? 0x20000 : 0;
            else res |= second ? 0x20000 : first ? 0x4000 : 0;
        }
    } else {
        const bool f = flags & 0x10000;
        std::array<uint8_t, 10> list{};
        for (uint32_t i = 0; i < 9; ++i) list[i] = u8(rdram, (f ? kAltKindRow : kKindRows) + i);
        list[9] = 5;
        for (int i = 0; i < 9; ++i) {
            const uint32_t x = draw(rdram, ctx) % 9;
            const uint32_t y = draw(rdram, ctx) % 9;
            std::swap(list[x], list[y]);
        }
        for (uint8_t kind : list) {
            if (kind == 0) {
                if ((flags & 0x4000) && u8(rdram, f ? kAltTimeChoice : kTimeChoice) != 0) { res |= 0x400; break; }
            } else if (kind == 1) {
                if (flags & 0x10) { res |= 0x1000; break; }
            } else if (kind == 2) {
                if ((flags & 0x1001) || (f && u8(rdram, kKindByte) != 0)) { res |= 0x8000; break; }
            } else if (kind == 3) {
                if (!f && ((flags & 0x400) || u8(rdram, kSecondChoice) != 0)) { res |= 0x10000; break; }
            } else if (kind == 4) {
                if ((flags & 0x10020) == 0x20) { res |= 0x2000; break; }
            } else {
                res = 0x800;
                break;
            }
        }
    }
    put32(rdram, st::kResultWord, res);

    const bool alt = u32(rdram, kOptionFlags) & 0x10000;
    const int32_t t = alt ? u8(rdram, kAltMinutes + uint32_t(int32_t(s8(rdram, kAltTimeChoice))))
                          : u8(rdram, kMinutes + uint32_t(int32_t(s8(rdram, kTimeChoice))));
    const int32_t k = s16(rdram, kRecordIndex);
    put16(rdram, kResultRecord + uint32_t(12 * (k - 1)), alt ? 1 : 0);
    int32_t s;
    if (res & 0x4400) {
        s = 60 * t;
    } else if (60 * t - 60 == 0) {
        s = 60; // the console divides by the empty range here
    } else {
        s = 60 + remainder_of(draw(rdram, ctx), 60 * t - 60);
    }
    put16(rdram, kRecordIndex, 1);
    put16(rdram, kResultRecord + 6, 0xFFFF);
    put32(rdram, kResultRecord + 8, res);
    put8(rdram, kShownMinutes, uint8_t(s / 60));
    put16(rdram, kResultRecord + 2, uint16_t(s / 60));
    put8(rdram, kShownSeconds, uint8_t(s % 60));
    put16(rdram, kResultRecord + 4, uint16_t(s % 60));
    for (uint32_t j = 0; j < 4; ++j) {
        put8(rdram, kFigureBytes + j, uint8_t(draw(rdram, ctx) % 255));
        put16(rdram, kFigureSixty + 2 * j, uint16_t(draw(rdram, ctx) % 60));
        put16(rdram, kFigureTenA + 2 * j, uint16_t(draw(rdram, ctx) % 10));
        put16(rdram, kFigureTenB + 2 * j, uint16_t(draw(rdram, ctx) % 10));
    }
    if (flags & 0x200) {
        const auto partner_of = [&](uint32_t j) {
            return uint32_t(PM_CALL(8000A270, uint32_t(PM_CALL(8000A014, u32(rdram, st::kParticipants + 4 * j), 0x22))));
        };
        const uint32_t p2 = u32(rdram, st::kParticipants + 8);
        if (p2 != 0 && p2 != partner_of(0)) put32(rdram, st::kResultWord, u32(rdram, st::kResultWord) | 0x400000);
        const uint32_t p3 = u32(rdram, st::kParticipants + 12);
        if (p3 != 0 && p3 != partner_of(1)) put32(rdram, st::kResultWord, u32(rdram, st::kResultWord) | 0x200000);
    }
    if (g & 0x40) PM_CALL(8014E474);
    int32_t v = 0;
    if ((g & 0xF) != 7) {
        for (uint32_t j = 0; j < 4; ++j) {
            if (s32(rdram, st::kParticipants + 4 * j) > 0 && s32(rdram, st::kControllers + 4 * j) > 0) {
                v = -1;
                break;
            }
        }
    }
    leave(rdram, ctx, fr);
    ctx->r2 = S32(v);
}

// v0 = the outcome code of the result word for the game state's category:
// the winning slot (1-based), the winner and runner-up of a three-way
// match, or 1/2/3 for side one, side two, neither.
GAME_FUNC(ovl_c, 8014E994, 0x144) {
    const uint32_t w = u32(rdram, st::kResultWord);
    int32_t v;
    switch (w == 0 ? -1 : u16(rdram, st::kGameState) & 0xF0) {
    case -1:
        v = 0;
        break;
    case 0x40:
        v = w & 1 ? 1 : w & 2 ? 2 : w & 4 ? 3 : w & 8 ? 4 : 5;
        break;
    case 0x10:
        v = w & 1 ? 1 : w & 2 ? 2 : 3;
        break;
    case 0x80:
        v = w & 1 ? 1 : w & 2 ? 2 : w & 4 ? 3 : 15;
        v |= w & 0x10 ? 4 : w & 0x20 ? 8 : w & 0x40 ? 12 : 0;
        break;
    default:
        v = w & 0x200 ? 1 : w & 0x100 ? 2 : 3;
        break;
    }
    ctx->r2 = S32(v);
}

// a0 = the outcome code: the decided match becomes match record 0 (the
// older ones move down, the 25th falls off) and every participant's saved
// win, loss and draw counters are credited.
GAME_FUNC(ovl_c, 8014E0F4, 0x380) {
    const Saved fr = enter(rdram, ctx, 0x48);
    const uint32_t code = U32(ctx->r4);
    const uint32_t buffer = uint32_t(PM_CALL(80000898, kCounterBytes));
    if (buffer != 0) {
        PM_CALL(800FB190, buffer);
    } else {
        static bool reported = false;
        report_once(reported, "could not read the result counters; the match is recorded without them");
    }
    for (int32_t i = int32_t(kKeptRecords) - 2; i >= 0; --i) {
        const uint32_t from = kMatchRecords + kMatchRecordSize * uint32_t(i);
        PM_CALL(80032220, from, from + kMatchRecordSize, kMatchRecordSize);
    }
    enum Credit : uint8_t { W, L, D };
    const uint16_t g = u16(rdram, st::kGameState);
    std::array<Credit, 4> credit{};
    uint32_t n;
    uint8_t type;
    if (g & 0x20) {
        n = 4, type = 1;
        credit = code == 1 ? std::array{W, W, L, L} : code == 3 ? std::array{D, D, D, D} : std::array{L, L, W, W};
    } else if (g & 0x80) {
        n = 3, type = 3;
        constexpr std::array<Credit, 4> kThree[4] = {{D, D, D, D}, {W, L, L, D}, {L, W, L, D}, {L, L, W, D}};
        credit = kThree[code & 3];
    } else {
        n = 2, type = 0;
        credit = code == 1 ? std::array{W, L, D, D} : code == 3 ? std::array{D, D, D, D} : std::array{L, W, D, D};
    }
    put8(rdram, kMatchRecords + 0x1E, type);
    for (uint32_t i = 0; i < n; ++i) {
        const uint32_t id = u32(rdram, st::kParticipants + 4 * i);
        put16(rdram, kMatchRecords + 0x12 + 2 * i, uint16_t(id));
        put8(rdram, kMatchRecords + 0x1A + i, uint8_t(u32(rdram, st::kCompanions + 4 * i)));
        const uint32_t k = uint32_t(PM_CALL(8000A2B0, id));
        if (buffer == 0) continue;
        // Any id of the 0xDxx range maps to an index beyond the 115 counter
        // records; the console wrote past the buffer there.
        if (k >= kCounterRecords) {
            static bool reported = false;
            report_once(reported, "has no result counters for an entry index beyond its 115 records");
            continue;
        }
        const uint32_t at = buffer + 10 * k;
        put16(rdram, at + 2 * credit[i], uint16_t(s16(rdram, at + 2 * credit[i]) + 1));
        for (uint32_t c = 0; c < 3; ++c) {
            if (s16(rdram, at + 2 * c) > 99) put16(rdram, at + 2 * c, 99);
        }
        const int32_t wins = s16(rdram, at);
        const uint16_t total = uint16_t(wins + s16(rdram, at + 2) + s16(rdram, at + 4));
        put16(rdram, at + 6, total);
        put16(rdram, at + 8, uint16_t(total != 0 ? wins * 100 / int32_t(total) : 0));
    }
    PM_CALL(8011C8CC, kMatchRecords + 0x34, code);
    if (buffer != 0) {
        PM_CALL(800FB324, buffer);
        PM_CALL(80000A00, buffer);
    }
    leave(rdram, ctx, fr);
}
