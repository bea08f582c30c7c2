// Pre-match scene logic (ovl_c): the entrant filter on entering the pairing
// stage (marked records packed to the front, then the board or the single
// match), the hand-over of the current pairing's ids to the settings block,
// the board set-up on entering and on returning, and the pairing search.
#include <algorithm>
#include <array>

#include "prematch_board.hpp"

using namespace game_code::prematch;
using namespace game_code::prematch::board;

GAME_DECL(8011C028);
GAME_DECL(8011C1BC);
GAME_DECL_IN(8011DB60, ovl_c);
GAME_DECL(8014AFBC);
GAME_DECL(8014B3C0);
GAME_DECL(8014C81C);
GAME_DECL(80158FBC);
GAME_DECL(80165EE0);
GAME_DECL(80168110);
GAME_DECL(801454AC);
GAME_DECL(80145770);
GAME_DECL(80145990);
GAME_DECL(80145278);
GAME_DECL(80145CF8);
GAME_DECL(80146208);
GAME_DECL(80146340);
GAME_DECL(80146A78);

namespace {

constexpr uint32_t kMarkerRule = 0x800A3FCC;
constexpr uint32_t kHeldId = 0x8009C1C8;
constexpr uint32_t kSideIds = 0x8009C1CC;  // two halfwords
constexpr uint32_t kAbsentMark = 0x8009C1D6; // + 1 with paired records
constexpr uint32_t kFirstParticipant = 0x800A0730, kSecondParticipant = 0x800A0734;
constexpr uint32_t kUnit = 12;
constexpr uint32_t kBoardStyle = 0x8016C448;

// Objects 1..16 after a set-up: choosable picks in a board mode that swaps,
// hidden in a bracket.
void slot_objects(uint8_t* rdram) {
    const bool bracket = board_mode(rdram) == 0;
    for (uint32_t k = 1; k <= 16; ++k) {
        const uint32_t o = obj(rdram, k);
        if (bracket) {
            set_flags(rdram, o, 1, 0);
        } else {
            set_flags(rdram, o, 8, 0);
            put16(rdram, o + of::kKind, uint16_t(kind(rdram, o) & ~0x60u));
        }
    }
}

} // namespace

// a1 = the selection list (marker, record index per entry): the records the
// marker rule keeps, packed to the front of the record table. v0 = 8 when a
// board follows, 18 when the single match is set up.
GAME_FUNC(ovl_c, 80146584, 0x268) {
    const Saved fr = enter(rdram, ctx, 0x150);
    const uint32_t list = U32(ctx->r5);
    // The kept records are gathered apart from the table, which they are
    // read from; the table's 600 bytes bound how many can be kept.
    std::array<uint8_t, kRecordEntries * kUnit> work{};
    const auto copy_in = [rdram, &work](uint32_t at, uint32_t from) {
        for (uint32_t i = 0; i < kUnit; ++i) work[at + i] = u8(rdram, from + i);
    };
    int32_t kept = 0;
    for (int32_t i = 0; i < s16(rdram, st::kEntrantCount); ++i) {
        const int32_t rule = s32(rdram, kMarkerRule);
        const uint8_t marker = u8(rdram, list + 2 * uint32_t(i));
        if (!((rule == -2 && marker == 2) || (rule == -1 && marker == 1))) continue;
        const uint32_t b = u8(rdram, list + 2 * uint32_t(i) + 1);
        if (u16(rdram, st::kGameState) & 0x10) {
            if (uint32_t(kept + 1) * kUnit > work.size()) continue;
            copy_in(uint32_t(kept) * kUnit, kRecordTable + kUnit * b);
        } else {
            if (uint32_t(kept + 1) * 2 * kUnit > work.size()) continue;
            copy_in(uint32_t(kept) * 2 * kUnit, kRecordTable + 2 * kUnit * b);
            copy_in(uint32_t(kept) * 2 * kUnit + kUnit, kRecordTable + kUnit + 2 * kUnit * b);
        }
        ++kept;
    }
    put16(rdram, st::kEntrantCount, uint16_t(kept));
    put16(rdram, st::kGameState, uint16_t(u16(rdram, st::kGameState) | 0x1000));
    for (int32_t k = 0; k < kept; ++k) {
        const uint32_t unit = (u16(rdram, st::kGameState) & 0x10) ? kUnit : 2 * kUnit;
        for (uint32_t i = 0; i < unit; ++i) put8(rdram, kRecordTable + unit * uint32_t(k) + i, work[unit * uint32_t(k) + i]);
    }
    if (kept > 2) {
        PM_CALL(80145CF8);
        PM_CALL(80146340);
        ctx->r2 = 8;
    } else {
        put16(rdram, st::kPairFirst, 0);
        put16(rdram, st::kPairSecond, 1);
        PM_CALL(8014B3C0, 0);
        PM_CALL(8014C81C, 1);
        PM_CALL(8014AFBC, 1);
        ctx->r2 = 18;
    }
    leave(rdram, ctx, fr);
}

// The ids of the current pairing into the settings block as the match of
// the pairing stage begins. v0 = 32.
GAME_FUNC(ovl_c, 801467EC, 0x124) {
    const Saved fr = enter(rdram, ctx, 0x20);
    PM_CALL(80158FBC, 0xFFFFFFFF);
    int32_t first, second;
    if (entrants(rdram) == 2) {
        // With two entrants the sides are the first two participants.
        first = s32(rdram, kFirstParticipant);
        second = s32(rdram, kSecondParticipant);
    } else {
        int32_t i = s16(rdram, st::kPairFirst), j = s16(rdram, st::kPairSecond);
        if (pairs(rdram)) i *= 2, j *= 2;
        first = PM_CALL_IN(8011DB60, ovl_c, uint32_t(i));
        second = PM_CALL_IN(8011DB60, ovl_c, uint32_t(j));
    }
    if (u16(rdram, kSideIds) != 0) {
        put16(rdram, kSideIds + 2, uint16_t(first));
    } else {
        put16(rdram, kSideIds, uint16_t(first));
        put16(rdram, kSideIds + 2, uint16_t(second));
    }
    const uint16_t state = u16(rdram, st::kGameState);
    put16(rdram, st::kGameState, uint16_t(state & ~0x1000u));
    const uint16_t held = u16(rdram, kHeldId);
    if (u16(rdram, kSideIds) != held && held != u16(rdram, kSideIds + 2)) {
        put8(rdram, kAbsentMark + ((state & 0x20) ? 1 : 0), 3);
    }
    ctx->r2 = S32(PM_CALL(80165EE0, 41));
    leave(rdram, ctx, fr);
}

// The board on entering the pairing stage. v0 = 8.
GAME_FUNC(ovl_c, 80146340, 0x244) {
    const Saved fr = enter(rdram, ctx, 0x28);
    put32(rdram, st::kFieldSize, 0);
    const uint32_t mode = board_mode(rdram);
    if (mode == 2) {
        put16(rdram, st::kPairSecond, 5);
        put32(rdram, kCurrent, 0);
        put16(rdram, st::kPairFirst, 0);
        put8(rdram, pairing(0) + 6, 0);
        put8(rdram, pairing(0) + 7, 5);
        set_flags(rdram, obj(rdram, 15), 1, 0);
        set_flags(rdram, obj(rdram, 16), 1, 0);
        for (uint32_t k : {20u, 22u}) {
            const uint32_t o = obj(rdram, k);
            const uint32_t t = u32(rdram, o + of::kTemplate);
            put32(rdram, o + of::kStyle, kBoardStyle);
            putf(rdram, o + of::kX, float(s16(rdram, t)));
            putf(rdram, o + of::kY, float(s16(rdram, t + 2)));
        }
    } else if (mode == 1) {
        const int32_t k = PM_CALL(80145278);
        put32(rdram, kCurrent, uint32_t(k));
        // No pairing left: no entrants shown.
        show_pairing(rdram, k);
        PM_CALL(80168110);
    } else {
        PM_CALL(80145770, 1);
        PM_CALL(80146A78, 2);
    }
    put16(rdram, obj(rdram, 0) + of::kValue, 0);
    slot_objects(rdram);
    set_cursor(rdram, 20);
    PM_CALL(80146208);
    put32(rdram, kSeriesShown, 1);
    if (mode == 0) {
        while (PM_CALL(8011C028, uint32_t(int32_t(s8(rdram, obj(rdram, 0) + of::kRequested)))) != 0) {
        }
    } else if (mode == 1) {
        while (PM_CALL(8011C1BC) != 0) {
        }
    }
    ctx->r2 = 8;
    leave(rdram, ctx, fr);
}

// The board on returning to it. v0 = 8.
GAME_FUNC(ovl_c, 80146910, 0x168) {
    const Saved fr = enter(rdram, ctx, 0x20);
    const uint32_t mode = board_mode(rdram);
    if (mode == 1) {
        PM_CALL(801454AC);
        PM_CALL(80168110);
    } else if (mode == 2) {
        PM_CALL(80145990);
    } else {
        PM_CALL(80145770, 0);
        put8(rdram, obj(rdram, 0) + of::kRequested, bracket_value(rdram, s32(rdram, kCurrent)));
        put16(rdram, obj(rdram, 0) + of::kValue, 0);
    }
    slot_objects(rdram);
    show_pairing(rdram, s32(rdram, kCurrent));
    set_cursor(rdram, 20);
    PM_CALL(80146208);
    ctx->r2 = 8;
    leave(rdram, ctx, fr);
}

// a0 = search direction (0 none, 2 first playable from the start, > 0
// next, < 0 previous): the pairing found becomes current. v0 = 0 for a0 =
// 0, else the found pairing's kind by the first group: -1 both in it, 1
// both outside, 0 one each.
GAME_FUNC(ovl_c, 80146A78, 0x1D8) {
    const int32_t a0 = int32_t(U32(ctx->r4));
    const int32_t n = entrants(rdram), last = n - 2;
    if (a0 == 2) put32(rdram, kCurrent, 0xFFFFFFFF);
    const int32_t cur = s32(rdram, kCurrent);
    if (a0 == 0) {
        ctx->r2 = 0;
        return;
    }
    const auto known = [rdram](int32_t k) { return s8(rdram, pairing(k) + 6) >= 0 && s8(rdram, pairing(k) + 7) >= 0; };
    // The walk meets the current index again after n - 2 steps; from -1 (or
    // an index past the last) it never would, so n - 1 steps bound it.
    int32_t found = cur;
    bool hit = false;
    if (a0 > 0) {
        int32_t e = cur + 1 > last ? 0 : cur + 1;
        for (int32_t steps = 0; e != cur && steps < n - 1; ++steps) {
            if (known(e) && (a0 != 2 || u8(rdram, pairing(e) + 3) == 0)) {
                found = e, hit = true;
                break;
            }
            e = e + 1 > last ? 0 : e + 1;
        }
    } else {
        int32_t g = cur - 1 < 0 ? last : cur - 1;
        for (int32_t steps = 0; g != cur && steps < n - 1; ++steps) {
            if (known(g)) {
                found = g, hit = true;
                break;
            }
            g = g - 1 < 0 ? last : g - 1;
        }
    }
    put32(rdram, kCurrent, uint32_t(found));
    if (a0 == 2 && hit) {
        show_pairing(rdram, found);
        put8(rdram, obj(rdram, 0) + of::kRequested, bracket_value(rdram, found));
    }
    const int32_t s1 = s8(rdram, pairing(found) + 6), s2 = s8(rdram, pairing(found) + 7);
    const int32_t b = s32(rdram, kLeftSize);
    ctx->r2 = S32(s1 < b && s2 < b ? -1 : s1 >= b && s2 >= b ? 1 : 0);
}
