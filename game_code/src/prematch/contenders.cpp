// Pre-match scene logic (ovl_c): the contender table of the modes that run
// over several matches. The selection word chooses which contenders go
// into the record table; the record table is copied back; a finished
// bracket gives its contenders new group bytes from a placement table.
#include <algorithm>

#include "prematch_calls.hpp"

using namespace game_code::prematch;
using namespace game_code::prematch::logic;

// Carries a field of contenders from match to match. func_80144420 picks contenders by their group
// byte, lists their numbers in kOrder and leaves the number picked as the entrant count;
// func_801447E8 later turns the outcome into new group bytes, which the next selection filters on.
// It reads the selection word, entrant count, pair halves and order left by the set-up, so these
// must hold until the result is in. func_801441F8 works the other way, refreshing contender ids
// and variants from the records.
GAME_DECL(8000A270);
GAME_DECL(8011D958);
GAME_DECL(8011D9B4);

namespace {

constexpr uint32_t kContenders = 0x800A3438; // 24 bytes: +0 id, +2 second id, +4/+5 variants
constexpr uint32_t kContenderSize = 24;
constexpr uint32_t kSelectionWord = 0x800A35AC;
constexpr uint32_t kGroups = 0x800A43DC;     // + m
constexpr uint32_t kOrder = 0x800A43EC;      // + k
constexpr uint32_t kPlacements = 0x801700E8; // + 4w: placement table pointer
constexpr uint32_t kPairings = 0x800A3180;   // 8 bytes: +3 result, +6/+7 positions
constexpr uint32_t kRecords = 0x800A4184;
// The 16 group bytes end exactly where kOrder begins (0x800A43DC + 16 = 0x800A43EC), so a group
// index of 16 would overwrite the first order byte.
constexpr int32_t kMaxContenders = 16;

// A count read from its halfword, cut to the 16 contenders of the table.
int32_t capped(const uint8_t* rdram, uint32_t halfword) { return std::min<int32_t>(s16(rdram, halfword), kMaxContenders); }

uint32_t contender(uint32_t m) { return kContenders + kContenderSize * m; }

// Falls back to a plain pair: selection 0x40 makes the next func_80144420 set two entrants and
// stop, and both pair halves become -1. Contenders in groups 11 to 13 move to 14; other groups
// keep their byte.
void reset(uint8_t* rdram) {
    put32(rdram, kSelectionWord, 0x40);
    put16(rdram, st::kEntrantCount, 2);
    put16(rdram, st::kPairFirst, 0xFFFF);
    put16(rdram, st::kPairSecond, 0xFFFF);
    for (int32_t m = 0; m < capped(rdram, st::kSecondCount); ++m) {
        const uint8_t g = u8(rdram, kGroups + uint32_t(m));
        if (g >= 11 && g <= 13) put8(rdram, kGroups + uint32_t(m), 14);
    }
}

void write_entry(uint8_t* rdram, zarnet_context* ctx, uint32_t r, uint32_t id, uint32_t variant) {
    PM_CALL(8011D9B4, r, id, variant);
}

} // namespace

// The contenders the selection word chooses, into the record table.
GAME_FUNC(ovl_c, 80144420, 0x3C8) {
    const Saved fr = enter(rdram, ctx, 0x30);
    const uint32_t f = u32(rdram, kSelectionWord);
    const uint32_t s = f & 0x7F;
    const auto n = [rdram] { return capped(rdram, st::kSecondCount); };
    if (s == 0x40) {
        put16(rdram, st::kEntrantCount, 2);
    } else if (s == 0) {
        for (int32_t m = 0; m < capped(rdram, st::kEntrantCount); ++m) {
            put8(rdram, kGroups + uint32_t(m), 15);
            put8(rdram, kOrder + uint32_t(m), uint8_t(m));
        }
        int32_t r = capped(rdram, st::kEntrantCount);
        // State bit 0x20 gives each contender two records, so the capped 16 can fill 32.
        if (u16(rdram, st::kGameState) & 0x20) r *= 2;
        for (int32_t k = 0; k < r; ++k) {
            const int32_t id = PM_CALL(8000A270, 1);
            PM_CALL(8011D958, uint32_t(k), uint32_t(id), 0);
        }
    } else if (s == 0x11 || s == 0x13 || s == 0x15) {
        const uint8_t g = s == 0x11 ? 2 : s == 0x13 ? 6 : 10;
        put16(rdram, st::kPairSecond, 0xFFFF);
        bool paired = false;
        if (n() > 0) {
            put16(rdram, st::kPairFirst, 0xFFFF);
            // Stops at the second match, so the pair is the two lowest contender numbers in the
            // group. With selection 0x13 and groups 6, 1, 6, 6 the halves become 0 and 2.
            for (int32_t m = 0; m < n() && !paired; ++m) {
                if (u8(rdram, kGroups + uint32_t(m)) != g) continue;
                if (s16(rdram, st::kPairFirst) < 0) {
                    put16(rdram, st::kPairFirst, uint16_t(m));
                } else {
                    put16(rdram, st::kPairSecond, uint16_t(m));
                    put16(rdram, st::kEntrantCount, 2);
                    paired = true;
                }
            }
        }
        if (!paired) reset(rdram);
    } else {
        // -1 switches the group filter off: any other selection value reaching this branch takes
        // every contender up to the count.
        const int32_t g = s == 0x12 ? 4 : s == 0x14 ? 8 : -1;
        uint32_t k = 0;
        for (int32_t m = 0; m < n(); ++m) {
            if (g >= 0 && u8(rdram, kGroups + uint32_t(m)) != uint32_t(g)) continue;
            // With bit 0x80 the stored order is replayed instead of rewritten. The group test
            // still runs on m and so decides how many records are filled, but kOrder decides who
            // fills them: if contenders 1 and 3 match and the order holds 3, 1, record 0 gets
            // contender 3.
            uint32_t e = uint32_t(m);
            if (f & 0x80) e = u8(rdram, kOrder + k);
            else put8(rdram, kOrder + k, uint8_t(m));
            const uint32_t c = contender(e);
            if (u16(rdram, st::kGameState) & 0x20) {
                write_entry(rdram, ctx, 2 * k, u16(rdram, c), u8(rdram, c + 4));
                write_entry(rdram, ctx, 2 * k + 1, u16(rdram, c + 2), u8(rdram, c + 5));
            } else {
                write_entry(rdram, ctx, k, u16(rdram, c), u8(rdram, c + 4));
            }
            ++k;
        }
        if (k == 0) {
            reset(rdram);
        } else {
            // func_801447E8 settles a count of 2 through the pair halves and not through kOrder,
            // so they have to be set here too.
            if (k == 2) {
                put16(rdram, st::kPairFirst, u8(rdram, kOrder));
                put16(rdram, st::kPairSecond, u8(rdram, kOrder + 1));
            }
            put16(rdram, st::kEntrantCount, uint16_t(k));
        }
    }
    leave(rdram, ctx, fr);
}

// The record table back into the contender records.
GAME_FUNC(ovl_c, 801441F8, 0xEC) {
    // Contender m is matched to record m (or 2m and 2m + 1) by number, without a look at kOrder.
    for (int32_t m = 0; m < capped(rdram, st::kSecondCount); ++m) {
        const uint32_t c = contender(uint32_t(m));
        if (u16(rdram, st::kGameState) & 0x20) {
            const uint32_t a = kRecords + 12 * uint32_t(2 * m), b = a + 12;
            put16(rdram, c, u16(rdram, a));
            put8(rdram, c + 4, u8(rdram, a + 2));
            put16(rdram, c + 2, u16(rdram, b));
            put8(rdram, c + 5, u8(rdram, b + 2));
        } else {
            const uint32_t a = kRecords + 12 * uint32_t(m);
            put16(rdram, c, u16(rdram, a));
            put8(rdram, c + 4, u8(rdram, a + 2));
            // A single contender has no second half, so an id and variant left from a two-record
            // mode are cleared.
            put8(rdram, c + 5, 0);
            put16(rdram, c + 2, 0);
        }
    }
}

// a0 = the winner: the group bytes of a finished pair or bracket from the
// selection's placement table.
GAME_FUNC(ovl_c, 801447E8, 0x130) {
    const uint32_t table = u32(rdram, kPlacements + 4 * u32(rdram, kSelectionWord));
    const int32_t winner = int32_t(U32(ctx->r4));
    const int32_t n = capped(rdram, st::kEntrantCount);
    // Sign extension keeps a half of 0xFFFF negative, which the test in `set` depends on.
    const uint32_t first = uint32_t(s16(rdram, st::kPairFirst)), second = uint32_t(s16(rdram, st::kPairSecond));
    if (n == 2) {
        const bool first_won = winner == s16(rdram, st::kPairFirst);
        // A pair half of -1 (none) names no contender.
        const auto set = [rdram](uint32_t m, uint8_t g) {
            if (int32_t(m) >= 0) put8(rdram, kGroups + m, g);
        };
        set(first_won ? first : second, u8(rdram, table));
        set(first_won ? second : first, u8(rdram, table + 1));
        return;
    }
    // Here the winner is a position in kOrder, while for a pair it is compared with a contender
    // number.
    put8(rdram, kGroups + u8(rdram, kOrder + uint32_t(winner)), u8(rdram, table));
    // Pairings are walked from last to first, each giving one position the next placement byte.
    // For n = 4, pairing 2 takes table byte 1, pairing 1 byte 2 and pairing 0 byte 3; with the
    // winner's byte 0 that makes n bytes.
    for (int32_t j = n - 2; j >= 0; --j) {
        const uint32_t pairing = kPairings + 8 * uint32_t(j);
        const uint8_t p = s8(rdram, pairing + 3) == 1 ? u8(rdram, pairing + 7) : u8(rdram, pairing + 6);
        put8(rdram, kGroups + u8(rdram, kOrder + p), u8(rdram, table + uint32_t(n - 1 - j)));
    }
}
