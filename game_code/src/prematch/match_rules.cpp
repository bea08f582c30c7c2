// Pre-match scene logic (ovl_c): the participant-slot wrappers, the side
// rule, the pairing result table of a list in which each entrant meets each,
// and the match rules set-up with its shared tail (the words and bytes the
// match overlay reads: category, rules word, rule option flags, table bytes,
// the match setup byte and the finishing byte 0x8009D5E8).
#include "game_code/ovl_c_frames.hpp"
#include "prematch_calls.hpp"

using namespace game_code::prematch::logic;
namespace mrf = game_code::ovl_c_frames::match_rules;

GAME_DECL(80009A7C);
GAME_DECL(80009B10);
GAME_DECL(80032050);
GAME_DECL(800F6474);
GAME_DECL(800FDF20);
GAME_DECL(8011C8CC);
GAME_DECL(8014C3F0);
GAME_DECL(8014C3FC);
GAME_DECL_IN(8011BB50, ovl_c);

namespace {

constexpr uint32_t kPairResults = 0x800A3180; // 8 bytes per pair; +3 the result code
constexpr uint32_t kResultRecords = 0x800A313C; // 12 bytes; record n is the newest
constexpr uint32_t kResultCount = 0x800A33E4;   // s16

// Rules of the next match.
constexpr uint32_t kCategory = 0x800A3140;
constexpr uint32_t kOptionFlags = 0x800A44D8;
constexpr uint32_t kOptions = 0x800A4A80; // the 20-byte rule option record
constexpr uint32_t kStoredFlags = 0x800A35AC;
constexpr uint32_t kKeptOption = 0x800A4057; // 7: a random value 1..6
constexpr uint32_t kSetupOption = 0x800A4059;
constexpr uint32_t kFinishing = 0x8009D5E8;
constexpr uint32_t kTimeRule = 0x800A4050;
constexpr uint32_t kRingByte = 0x8009C1C0;

uint32_t option(const uint8_t* rdram, uint32_t i) { return u8(rdram, kOptions + i); }

// 1 and 2 are one outcome seen from either side.
int32_t other_side(int32_t code) { return code == 1 ? 2 : code == 2 ? 1 : code; }

// 4 for x = y, 0 for a number outside the list, else -1.
int32_t pair_case(const uint8_t* rdram, int32_t x, int32_t y) {
    if (x == y) return 4;
    const int32_t n = s16(rdram, st::kEntrantCount);
    return (x < 0 || y < 0 || x >= n || y >= n) ? 0 : -1;
}

// Side of slot s (unsigned: slot -1 stands beyond every range) for the
// result word w and the game state g.
int32_t side(uint32_t s, uint32_t w, uint32_t g) {
    if (g & 0x20) {
        if (w & 0x200) return s < 2 ? 1 : 2;
        if (w & 0x100) return s - 2 < 2 ? 1 : 2;
        return 3;
    }
    if (w & 1) return s == 0 ? 1 : 2;
    if (w & 2) return s == 1 ? 1 : 2;
    if ((w & 4) && (g & 0xC0)) return s == 2 ? 1 : 2;
    if (!(g & 0x40)) return 3;
    if (w & 8) return s == 3 ? 1 : 2;
    return 3;
}

} // namespace

// ---- participant slots ---------------------------------------------------------------------

// a0 slot: v0 = its participant word.
GAME_FUNC(ovl_c, 8011DBC0, 0x14) { ctx->r2 = S32(u32(rdram, st::kParticipants + 4 * U32(ctx->r4))); }

// a0 slot: v0 = the entry property byte of its participant in its companion word.
GAME_FUNC(ovl_c, 8011DBD4, 0x34) {
    const uint32_t s = U32(ctx->r4);
    args(ctx, u32(rdram, st::kParticipants + 4 * s), u32(rdram, st::kCompanions + 4 * s));
    GAME_TAIL_CALL(80009A7C);
}

// a0 slot: v0 = the entry text of its participant in its companion word.
GAME_FUNC(ovl_c, 8011DC08, 0x34) {
    const uint32_t s = U32(ctx->r4);
    args(ctx, u32(rdram, st::kParticipants + 4 * s), u32(rdram, st::kCompanions + 4 * s));
    GAME_TAIL_CALL(80009B10);
}

// a0 slot: v0 = its controller word.
GAME_FUNC(ovl_c, 8011DC3C, 0x14) { ctx->r2 = S32(u32(rdram, st::kControllers + 4 * U32(ctx->r4))); }

// a0 slot: v0 = its side, 1 or 2, or 3 when the match has no sides.
GAME_FUNC(ovl_c, 8011DC50, 0xFC) {
    ctx->r2 = S32(side(U32(ctx->r4), u32(rdram, st::kResultWord), u16(rdram, st::kGameState)));
}

// ---- pairing results -----------------------------------------------------------------------

// a0 result block, a1 result code: the block from the newest result record.
GAME_FUNC(ovl_c, 8011C8CC, 0x144) {
    const Saved fr = enter(rdram, ctx, 0x20);
    const uint32_t p = U32(ctx->r4);
    put8(rdram, p + 3, uint8_t(U32(ctx->r5)));
    const uint32_t e = kResultRecords + 12 * uint32_t(int32_t(s16(rdram, kResultCount)));
    put8(rdram, p + 0, u8(rdram, e + 1));
    put8(rdram, p + 1, u8(rdram, e + 3));
    put8(rdram, p + 2, u8(rdram, e + 5));
    const int32_t item = PM_CALL(800FDF20, uint32_t(int32_t(s16(rdram, e + 6))));
    put16(rdram, p + 4, uint16_t(item != 0 ? item : 240 + result_bit(rdram, u32(rdram, st::kResultWord))));
    leave(rdram, ctx, fr);
}

// a0 pair index: v0 = its result code.
GAME_FUNC(ovl_c, 8011CA10, 0x14) { ctx->r2 = S32(int32_t(s8(rdram, kPairResults + 3 + 8 * U32(ctx->r4)))); }

// a0 x, a1 y: v0 = the result of x against y (4 for x = y, 0 outside the list).
GAME_FUNC(ovl_c, 8011CA24, 0x100) {
    const int32_t x = int32_t(U32(ctx->r4)), y = int32_t(U32(ctx->r5));
    const int32_t fixed = pair_case(rdram, x, y);
    if (fixed >= 0) {
        ctx->r2 = S32(fixed);
        return;
    }
    const Saved fr = enter(rdram, ctx, 0x18);
    const int32_t k = PM_CALL(800F6474, uint32_t(x), uint32_t(y));
    const int32_t code = s8(rdram, kPairResults + 3 + 8 * uint32_t(k));
    leave(rdram, ctx, fr);
    ctx->r2 = S32(x < y ? other_side(code) : code);
}

// a0 x, a1 y, a2 result code: records x against y; v0 = the code stored,
// 4 for x = y, 0 outside the list.
GAME_FUNC(ovl_c, 8011CB24, 0xC8) {
    const int32_t x = int32_t(U32(ctx->r4)), y = int32_t(U32(ctx->r5));
    const int32_t fixed = pair_case(rdram, x, y);
    if (fixed >= 0) {
        ctx->r2 = S32(fixed);
        return;
    }
    const int32_t code = y < x ? other_side(int32_t(U32(ctx->r6))) : int32_t(U32(ctx->r6));
    const Saved fr = enter(rdram, ctx, 0x18);
    const int32_t k = PM_CALL(800F6474, uint32_t(x), uint32_t(y));
    PM_CALL(8011C8CC, kPairResults + 8 * uint32_t(k), uint32_t(code));
    leave(rdram, ctx, fr);
    ctx->r2 = S32(code);
}

// ---- rules of the next match ---------------------------------------------------------------

// The match category word, the match rules word, the rule option flags and
// the table bytes from the game state and the rule option record; ends in
// the shared tail with a1 = the mode and v1 = mode ^ 1.
GAME_FUNC(ovl_c, 8014BE08, 0x5E8) {
    const uint32_t at = push_frame(ctx, mrf::kSize);
    put32(rdram, at + mrf::kRa, U32(ctx->r31));
    GAME_CALL_IN(8011BB50, ovl_c);
    const uint32_t m = U32(ctx->r2);
    const uint32_t g = u16(rdram, st::kGameState);
    const int32_t entrants = s16(rdram, st::kEntrantCount);
    uint32_t flags = 0, rules;
    if (g & 0x40) {
        put32(rdram, kCategory, 3);
        rules = 0x400;
    } else if (g & 0x80) {
        put32(rdram, kCategory, 2);
        rules = 0x10000;
    } else if (g & 0x20) {
        put32(rdram, kCategory, 1);
        rules = 0x2C0;
        put8(rdram, 0x800B62CA, u8(rdram, 0x80170744 + option(rdram, 0xD)));
        if (option(rdram, 0xD) == 7) flags = 0x40;
    } else {
        put32(rdram, kCategory, 0);
        rules = 0x120;
        if (option(rdram, 0) == 1) {
            flags = option(rdram, 0x13) == 0 ? 0x30000 : 0x10000;
            put8(rdram, 0x800A1B91, u8(rdram, 0x80170758 + option(rdram, 0x2)));
            put8(rdram, 0x8009FDC4, u8(rdram, 0x80170764 + option(rdram, 0x12)));
            put8(rdram, 0x800B5D15, u8(rdram, 0x80170770 + option(rdram, 0xE)));
            put8(rdram, 0x800A2430, u8(rdram, 0x80170778 + option(rdram, 0x10)));
            put8(rdram, 0x800A4048, u8(rdram, 0x80170780 + option(rdram, 0xF)));
            put8(rdram, 0x8009D5C0, u8(rdram, 0x80170788 + option(rdram, 0x11)));
        } else if (option(rdram, 0xC) == 0) {
            flags = 0x200;
        }
    }
    if (m == 7 && !(u32(rdram, kStoredFlags) & 0x40) && entrants == 2) rules |= 0x2000;
    if (m == 1) rules |= (g & 0x40) ? 0x1800 : 0x1000;
    if (g & 0x3000) rules |= 0x2000;
    for (uint32_t j = 0; j < 4; ++j) {
        if (int32_t(u32(rdram, st::kControllers + 4 * j)) <= 0) rules |= 1u << j;
    }
    put32(rdram, st::kRulesWord, rules);

    constexpr struct {
        uint32_t byte, flag;
    } kCleared[] = {{4, 0x20}, {6, 0x01}, {7, 0x02}, {5, 0x10}, {8, 0x08}, {0xA, 0x2000}, {0xB, 0x4000}};
    for (const auto& c : kCleared) {
        if (option(rdram, c.byte) == 0) flags |= c.flag;
    }
    if (option(rdram, 9) == 0) flags |= 0x800;
    else if (option(rdram, 9) == 1) flags |= 0x1800;

    const uint32_t v = option(rdram, 3);
    bool clear_time = false;
    if (g & 0x40) {
        if (option(rdram, 0xC) == 0) flags |= 0x8000;
        put8(rdram, kRingByte, 0);
        if (v == 0) flags |= 0x400;
        else if (v == 1) flags |= 0x100;
        else clear_time = true;
        if (v <= 1) put8(rdram, kTimeRule, 0);
    } else {
        put8(rdram, kRingByte, u8(rdram, 0x80170724 + option(rdram, 1)));
        if ((m == 7 && (rules & 0x2000)) || ((g & 0x1000) && entrants == 2)) {
            put8(rdram, kTimeRule, 0);
            flags |= 0x4000;
        } else if (v == 0) {
            put8(rdram, kTimeRule, 1);
        } else if (v == 1) {
            put8(rdram, kTimeRule, 2);
        } else if (v == 2) {
            put8(rdram, kTimeRule, 0);
            flags |= 4;
        } else if (v == 3) {
            put8(rdram, kTimeRule, 0);
            flags |= 0x100;
        } else {
            clear_time = true;
        }
    }
    put32(rdram, kOptionFlags, flags);
    ctx->r5 = S32(m);
    ctx->r3 = S32(m ^ 1);
    if (clear_time) GAME_TAIL_CALL(8014C3F0);
    GAME_TAIL_CALL(8014C3FC);
}

// The shared tail's first entry: clears byte 0x800A4050 first.
GAME_FUNC(ovl_c, 8014C3F0, 0xC) {
    put8(rdram, kTimeRule, 0);
    GAME_TAIL_CALL(8014C3FC);
}

// The shared tail (a1 = mode): the match setup byte from the menu's byte
// outside modes 1 and 11, and the finishing byte (7 draws 1..6); releases
// the set-up's frame.
GAME_FUNC(ovl_c, 8014C3FC, 0xA4) {
    const uint32_t m = U32(ctx->r5);
    if (m != 1 && m != 11) put8(rdram, st::kMatchSetup, u8(rdram, kSetupOption));
    const uint32_t v = u8(rdram, kKeptOption);
    if (v == 7) {
        GAME_CALL(80032050);
        put8(rdram, kFinishing, uint8_t(1 + int32_t(U32(ctx->r2)) % 6));
    } else {
        put8(rdram, kFinishing, uint8_t(v));
    }
    ctx->r31 = S32(u32(rdram, sp(ctx) + mrf::kRa));
    pop_frame(ctx, mrf::kSize);
}
