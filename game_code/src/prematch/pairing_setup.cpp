// Pre-match scene logic (ovl_c): the pairing set-up by board mode (league,
// two teams, bracket) with its pairing records and button row, the next
// league pairing, the bracket table readers, and the board layouts (league
// table, bracket columns, team columns with the game-mode-6 extras, the
// command row of the current pairing).
#include <algorithm>

#include "prematch_board.hpp"

using namespace game_code::prematch;
using namespace game_code::prematch::board;

GAME_DECL(800F6474);
GAME_DECL(8011A2E0);
GAME_DECL(8011CA24);
GAME_DECL_IN(8011DA70, ovl_c);
GAME_DECL(80168110);
GAME_DECL(801454AC);
GAME_DECL(80145770);
GAME_DECL(80145990);
GAME_DECL(80145BB4);

namespace {

constexpr uint32_t kSettingByte = 0x800B5D3E;
constexpr uint32_t kButtonRows = 0x80170590; // rows of codes 0x82, 0x83, 0x84, 6 bytes apart
constexpr uint32_t kCommandRows = 0x801705A8; // rows of codes 0x86, 0x87
constexpr uint32_t kD1 = 0x80175308, kD2 = 0x80175310, kD3 = 0x80175318, kD4 = 0x80175320, kD5 = 0x80175328;
constexpr uint32_t kD6 = 0x80175330, kD7 = 0x80175338, kD8 = 0x80175340, kD9 = 0x80175348;
constexpr uint32_t kEntry5Controller = 0x800A41C3;
constexpr uint32_t kTeamStyle = 0x8016C3D0;
constexpr int32_t kColumnObjects = 8, kSlotObjects = 16;

void clear_pairing(uint8_t* rdram, int32_t k) {
    put8(rdram, pairing(k) + 3, 0);
    put8(rdram, pairing(k) + 6, 0xFF);
    put8(rdram, pairing(k) + 7, 0xFF);
}

void hide(uint8_t* rdram, uint32_t k) { set_flags(rdram, obj(rdram, k), 1, 0); }
void show(uint8_t* rdram, uint32_t k) { set_flags(rdram, obj(rdram, k), 0, 0xF); }

void place(uint8_t* rdram, uint32_t o, float x, float y) {
    putf(rdram, o + of::kX, x);
    putf(rdram, o + of::kY, y);
}

int32_t pair_index(uint8_t* rdram, zarnet_context* ctx, int32_t a, int32_t b) {
    return PM_CALL(800F6474, uint32_t(a), uint32_t(b));
}
int32_t played(uint8_t* rdram, zarnet_context* ctx, int32_t a, int32_t b) {
    return PM_CALL(8011CA24, uint32_t(a), uint32_t(b));
}

} // namespace

// The board mode by game mode, its pairing records, counters, layout and
// button row. v0 = 8.
GAME_FUNC(ovl_c, 80145CF8, 0x510) {
    const Saved fr = enter(rdram, ctx, 0x28);
    const uint16_t state = u16(rdram, st::kGameState);
    const uint32_t m = state & 0xF;
    const bool league = (m == 4 || (m == 1 && (u8(rdram, kSettingByte) & 0x10))) && !(state & 0x1000);
    if (league) {
        put32(rdram, kBoardMode, 1);
        PM_CALL(801454AC);
        for (int32_t a = 0; a < entrants(rdram) - 1; ++a) {
            for (int32_t b = a + 1; b < entrants(rdram); ++b) {
                const int32_t p = pair_index(rdram, ctx, a, b);
                put8(rdram, pairing(p) + 6, uint8_t(a));
                put8(rdram, pairing(p) + 7, uint8_t(b));
                put8(rdram, pairing(p) + 3, 0);
            }
            put8(rdram, kGroupBytes + uint32_t(a), 0);
        }
        PM_CALL(80168110);
    } else if (m == 6) {
        put32(rdram, kBoardMode, 2);
        PM_CALL(80145990);
        put32(rdram, kRightSize, uint32_t(int32_t(s16(rdram, st::kEntrantCount))));
        put32(rdram, kLeftSize, uint32_t(int32_t(s16(rdram, st::kSecondCount))));
        for (int32_t k = 0; k < 10; ++k) clear_pairing(rdram, k);
    } else {
        put32(rdram, kBoardMode, 0);
        const int32_t n = entrants(rdram);
        if (n < 9) {
            put32(rdram, kLeftSize, uint32_t(n));
            put32(rdram, kRightSize, 0);
        } else {
            const uint32_t h = uint16_t(n);
            put32(rdram, kLeftSize, (h + 1) / 2);
            put32(rdram, kRightSize, h / 2);
        }
        PM_CALL(80145770, 0);
        if (entrants(rdram) <= 1) {
            for (int32_t k = 0; k < kPairingRecords; ++k) clear_pairing(rdram, k);
        } else {
            // A bracket of more than 17 would write past the 16 records.
            const int32_t last = std::min(entrants(rdram) - 2, kPairingRecords - 1);
            for (int32_t k = 0; k <= last; ++k) {
                const uint32_t e = kBracket + 4 * (u8(rdram, kBracketFirst + uint32_t(entrants(rdram))) + uint32_t(k));
                put8(rdram, pairing(k) + 3, 0);
                put8(rdram, pairing(k) + 6, u8(rdram, e));
                put8(rdram, pairing(k) + 7, u8(rdram, e + 1));
            }
            for (int32_t k = entrants(rdram) - 1; k < kPairingRecords; ++k) clear_pairing(rdram, k);
        }
    }
    put32(rdram, kPairingsWord, kPairings);
    put32(rdram, st::kPairFirst, 0xFFFFFFFF);
    put32(rdram, kCurrent, 0xFFFFFFFF);
    put32(rdram, kSeriesShown, 0);
    put32(rdram, kSeriesStep, 0);
    put32(rdram, kSecondPick, 0xFFFFFFFF);
    put32(rdram, kSecondPickSpare, 0xFFFFFFFF);
    put32(rdram, kFirstPick, 0xFFFFFFFF);
    put32(rdram, kFirstPickSpare, 0xFFFFFFFF);
    put32(rdram, kSlide, 0);
    set_cursor(rdram, 20);

    const uint32_t mode = game_mode(rdram);
    const uint32_t row = mode == 6 ? 2 : (mode == 4 || mode == 5) ? 1 : 0;
    put16(rdram, st::kButtonRow, uint16_t(0x82 + row));
    command_row(rdram, kButtonRows + 6 * row);
    if (mode == 6) PM_CALL(80145BB4);
    ctx->r2 = 8;
    leave(rdram, ctx, fr);
}

// v0 = the pair index of the next league pairing to play: first one of the
// position that has played least, else the first unplayed pair; -1 when
// every pairing is played.
GAME_FUNC(ovl_c, 80145278, 0x234) {
    const Saved fr = enter(rdram, ctx, 0xA8);
    int32_t cnt[kPairingRecords] = {}, idx[kPairingRecords] = {};
    // The two arrays hold 16 positions, as many as a board shows.
    const auto n = [rdram] { return std::min<int32_t>(entrants(rdram), kPairingRecords); };
    for (int32_t a = 0; a < n(); ++a) {
        idx[a] = a;
        for (int32_t b = 0; b < n(); ++b) cnt[a] += played(rdram, ctx, a, b) != 0;
    }
    if (n() > 1) {
        for (int32_t i = 0; i < n() - 1; ++i) {
            for (int32_t j = i + 1; j < n(); ++j) {
                if (cnt[i] > cnt[j]) {
                    std::swap(cnt[i], cnt[j]);
                    std::swap(idx[i], idx[j]);
                }
            }
        }
    }
    int32_t result = -1;
    if (n() > 0) {
        for (int32_t i = 1; i < n() && result < 0; ++i) {
            if (played(rdram, ctx, idx[0], idx[i]) == 0) result = pair_index(rdram, ctx, idx[0], idx[i]);
        }
        for (int32_t a = 0; a < n() && result < 0; ++a) {
            for (int32_t b = 0; b < n() && result < 0; ++b) {
                if (played(rdram, ctx, a, b) == 0) result = pair_index(rdram, ctx, a, b);
            }
        }
    }
    ctx->r2 = S32(result);
    leave(rdram, ctx, fr);
}

// a0 pairing k: v0 = byte +2 of its bracket entry.
GAME_FUNC(ovl_c, 80145718, 0x2C) {
    const uint32_t e = u8(rdram, kBracketFirst + uint32_t(entrants(rdram))) + U32(ctx->r4);
    ctx->r2 = S32(u8(rdram, kBracket + 4 * e + 2));
}

// a0 pairing k: v0 = byte +3 of its bracket entry.
GAME_FUNC(ovl_c, 80145744, 0x2C) {
    const uint32_t e = u8(rdram, kBracketFirst + uint32_t(entrants(rdram))) + U32(ctx->r4);
    ctx->r2 = S32(u8(rdram, kBracket + 4 * e + 3));
}

// The league table: header objects placed by the entrant count, one row of
// 14 per entrant, the rest hidden.
GAME_FUNC(ovl_c, 801454AC, 0x26C) {
    const int32_t n = entrants(rdram);
    const uint32_t o17 = obj(rdram, 17), o18 = obj(rdram, 18), o19 = obj(rdram, 19), o0 = obj(rdram, 0);
    set_flags(rdram, o17, 0, 0xF);
    set_flags(rdram, o18, 0, 0xF);
    const int32_t g = n < 8 ? 7 * (8 - n) : 0;
    putf(rdram, o17 + of::kX, n < 8 ? float(f64(rdram, kD1) + 14 * n) : 82.0f);
    put16(rdram, o0 + of::kKind, 0x1000);
    put16(rdram, o0 + of::kValue, 0);
    place(rdram, o0, 26.0f, float(g + f64(rdram, kD2)));
    put16(rdram, o17 + of::kValue, 0);
    put16(rdram, o18 + of::kValue, 0);
    putf(rdram, o18 + of::kX, -30.0f);
    putf(rdram, o17 + of::kY, float(g + f64(rdram, kD3)));
    putf(rdram, o18 + of::kY, float(g + f64(rdram, kD3)));
    if (n <= 8) {
        set_flags(rdram, o19, 1, 0);
    } else {
        put16(rdram, o19 + of::kKind, 0x0C00);
        set_flags(rdram, o19, 0, 0xF);
        putf(rdram, o19 + of::kX, float(f32(rdram, o17 + of::kX) + f64(rdram, kD4)));
        put16(rdram, o19 + of::kValue, uint16_t(n << 8 | 8));
    }
    // Entrants beyond the 16 rows would land on the header and command
    // objects.
    const int32_t rows = std::min(n, kSlotObjects);
    const uint8_t step = (u16(rdram, st::kGameState) & 0x20) ? 2 : 0;
    for (int32_t k = 0; k < rows; ++k) {
        const uint32_t o = obj(rdram, uint32_t(k + 1));
        put16(rdram, o + of::kKind, uint16_t((0x1300 + k) | 0x60));
        put16(rdram, o + of::kTemplateWord, 0xF47B);
        putf(rdram, o + of::kX, -78.0f);
        set_flags(rdram, o, 0, 0xF);
        putf(rdram, o + of::kY, float(g + 14 * k + f64(rdram, kD5)));
        put8(rdram, o + of::kRequested, step);
        put16(rdram, o + of::kValue, k >= 8 ? 1 : 0);
    }
    for (int32_t k = std::max(rows, 0) + 1; k <= kSlotObjects; ++k) {
        put16(rdram, obj(rdram, uint32_t(k)) + of::kKind, 0);
        hide(rdram, uint32_t(k));
    }
    put32(rdram, st::kScroll0, 0);
    put32(rdram, st::kScrollSpeed0, 0);
}

// a0 = 0 on the first showing (shift 360): the two bracket columns of L
// and R entrants. v0 = -1.
GAME_FUNC(ovl_c, 80145770, 0x220) {
    if (U32(ctx->r4) == 0) put16(rdram, st::kScroll0, 360);
    put16(rdram, st::kScroll1, 0);
    const uint32_t o0 = obj(rdram, 0);
    put16(rdram, o0 + of::kKind, 0x1200);
    put8(rdram, o0 + of::kRequested, 0);
    put16(rdram, o0 + of::kValue, 1);
    place(rdram, o0, float(s16(rdram, st::kScroll0)), 24.0f);
    for (uint32_t k = 17; k <= 19; ++k) hide(rdram, k);
    const bool seven = game_mode(rdram) == 7;
    const uint8_t v = uint8_t(((u16(rdram, st::kGameState) & 0x20) ? 2 : 0) | (seven ? 1 : 0));
    int32_t placed = 0;
    for (int32_t c = 0; c < 2; ++c) {
        const uint32_t count_word = c == 0 ? kLeftSize : kRightSize;
        int32_t j = 0;
        // A column holds 8 objects; a larger count would spill into the next.
        for (; j < std::min(s32(rdram, count_word), kColumnObjects); ++j) {
            const uint32_t o = obj(rdram, uint32_t(1 + kColumnObjects * c + j));
            uint16_t k = uint16_t(0x1300 + 128 * c + placed);
            if (!seven) k |= 0x60;
            put16(rdram, o + of::kKind, k);
            put16(rdram, o + of::kTemplateWord, 0xF47C);
            set_flags(rdram, o, 0, 0xF);
            putf(rdram, o + of::kX, float(s16(rdram, u32(rdram, o + of::kTemplate)) + s16(rdram, st::kScroll0)));
            putf(rdram, o + of::kY, float(8 * (8 - s32(rdram, count_word)) - 32 + 16 * j));
            put8(rdram, o + of::kRequested, v);
            ++placed;
        }
        for (j = std::max(j, 0); j < kColumnObjects; ++j) {
            const uint32_t o = obj(rdram, uint32_t(1 + kColumnObjects * c + j));
            put16(rdram, o + of::kKind, 0);
            set_flags(rdram, o, 1, 0);
        }
    }
    put16(rdram, st::kPairFirst, 0);
    put16(rdram, st::kPairSecond, 0xFFFF);
    ctx->r2 = -1;
}

// The two team columns: team A's positions 0.. on objects 1.., team B's
// positions 5.. on objects 6.., rows repeating every five positions.
GAME_FUNC(ovl_c, 80145990, 0x224) {
    const Saved fr = enter(rdram, ctx, 0x38);
    put16(rdram, st::kScroll1, 0);
    put16(rdram, st::kScroll0, 0);
    for (uint32_t k = 17; k <= 19; ++k) hide(rdram, k);
    const uint32_t o0 = obj(rdram, 0);
    put16(rdram, o0 + of::kKind, 0x1100);
    place(rdram, o0, 0.0f, 0.0f);
    for (int32_t t = 0; t < 2; ++t) {
        const int32_t first = 5 * t;
        const int32_t size = t == 0 ? s16(rdram, st::kEntrantCount) : s16(rdram, st::kSecondCount);
        const int32_t end = t == 0 ? 5 : kSlotObjects; // last object index of the team's run
        // Positions past object 16 would land on the command objects.
        const int32_t stop = std::min(first + std::max(size, 0), kSlotObjects);
        int32_t i = first;
        for (; i < stop; ++i) {
            const uint32_t o = obj(rdram, uint32_t(i + 1));
            set_flags(rdram, o, 0, 0xF);
            put16(rdram, o + of::kTemplateWord, 0);
            put16(rdram, o + of::kSize, 0x400);
            PM_CALL(8011A2E0, o, 0);
            put16(rdram, o + of::kKind, uint16_t(0x1320 + i + (t == 1 ? 0x80 : 0)));
            const double x = (3 * t - f64(rdram, kD6)) * f64(rdram, kD7);
            const double y = ((i % 5) - f64(rdram, kD8)) * f64(rdram, kD9);
            place(rdram, o, float(x), float(y));
        }
        for (int32_t k = i + 1; k <= end; ++k) {
            put16(rdram, obj(rdram, uint32_t(k)) + of::kKind, 0);
            hide(rdram, uint32_t(k));
        }
    }
    leave(rdram, ctx, fr);
}

// Game mode 6: with a controlled fifth entry the chooser of both sides and
// the pairing of entries 10 and 11; otherwise the two side buttons placed.
GAME_FUNC(ovl_c, 80145BB4, 0x144) {
    if (u8(rdram, kEntry5Controller) != 0) {
        const uint32_t o17 = obj(rdram, 17);
        put16(rdram, o17 + of::kKind, 0xFFFF);
        put16(rdram, o17 + 0x76, 5);
        put16(rdram, o17 + 0x74, 5);
        put16(rdram, o17 + 0x7A, 0xFFFF);
        put16(rdram, o17 + 0x78, 0xFFFF);
        set_flags(rdram, o17, 0, 0xF);
        put32(rdram, st::kPairFirst, 0x000A000B);
        set_cursor(rdram, 17);
        const uint32_t o15 = obj(rdram, 15), o16 = obj(rdram, 16);
        put16(rdram, o15 + of::kKind, 0x137A);
        place(rdram, o15, -78.0f, 105.0f);
        put16(rdram, o16 + of::kKind, 0x137B);
        place(rdram, o16, 78.0f, 105.0f);
        show(rdram, 15);
        show(rdram, 16);
        hide(rdram, 20);
        hide(rdram, 22);
    } else {
        const uint32_t o20 = obj(rdram, 20), o22 = obj(rdram, 22);
        put32(rdram, o20 + of::kStyle, kTeamStyle);
        place(rdram, o20, -78.0f, 105.0f);
        place(rdram, o22, 78.0f, 105.0f);
        put32(rdram, o22 + of::kStyle, kTeamStyle);
        set_flags(rdram, o22, 0xC, 0);
    }
}

// The command row of the current pairing: row 0x87 in game mode 7 or when
// either entry has a controller, else 0x86. v0 = 20 after 0x87, 0 after
// 0x86.
GAME_FUNC(ovl_c, 80146208, 0x138) {
    const Saved fr = enter(rdram, ctx, 0x20);
    bool controlled = true;
    if (game_mode(rdram) != 7) {
        const int32_t s = PM_CALL_IN(8011DA70, ovl_c, uint32_t(int32_t(s16(rdram, st::kPairFirst)))) +
                          PM_CALL_IN(8011DA70, ovl_c, uint32_t(int32_t(s16(rdram, st::kPairSecond))));
        controlled = s != 0;
    }
    put16(rdram, st::kButtonRow, controlled ? 0x87 : 0x86);
    command_row(rdram, kCommandRows + (controlled ? 6 : 0));
    set_cursor(rdram, 20);
    ctx->r2 = controlled ? 20 : 0;
    leave(rdram, ctx, fr);
}
