// Pre-match scene logic (ovl_c): the contender grid of panel 13. Up to 16
// contender objects laid out in two columns or at their templates' places
// by group, three button objects, the two picks with the partners the
// group range forbids dimmed, and the confirmation that sends two
// contenders to the match rules or more to the pairing board.
#include <algorithm>

#include "prematch_calls.hpp"

using namespace game_code::prematch;
using namespace game_code::prematch::logic;
namespace of = game_code::prematch::state::object_field;

GAME_DECL(800FAB28);
GAME_DECL(800FAF14);
GAME_DECL(8011BB8C);
GAME_DECL(8011F1A8);
GAME_DECL(801442E4);
GAME_DECL(80144420);
GAME_DECL(80144920);
GAME_DECL(80144E30);
GAME_DECL(80144F20);
GAME_DECL(80145CF8);
GAME_DECL(80146340);
GAME_DECL(8014BE08);
GAME_DECL(80160C94);
GAME_DECL(80166C34);

namespace {

constexpr uint32_t kGrid = 0x80177618;             // panel 13's record
constexpr uint32_t kCursor = kGrid + 0x04;         // s16
constexpr uint32_t kPickStage = kGrid + 0x0A;      // s16: 0 before the first pick, 1 after
constexpr uint32_t kSelectionWord = 0x800A35AC;
constexpr uint32_t kGroups = 0x800A43DC;           // + m
constexpr uint32_t kPreselected = 0x801764DC;      // s32
constexpr uint32_t kFreshColumn = 0x801752F8;      // double
constexpr uint32_t kGroupedColumn = 0x80175300;    // double
constexpr uint32_t kButtonTable = 0x80170634;      // 2 halfwords per entry: kinds of objects 17, 18
constexpr uint32_t kGroupRanges = 0x80170140;      // 2 bytes per group: lowest, highest partner group
constexpr uint32_t kMotionPreset = 0x8017109C;     // offset, speed
constexpr uint32_t kGridStyle = 0x8016C424;
constexpr uint32_t kPanel31Objects = 0x80178C1C;
constexpr uint32_t kConfirm = 16;
constexpr int32_t kContenderObjects = 16;
constexpr int32_t kPick = 0x450, kConfirmCode = 0x451;

uint32_t obj(const uint8_t* rdram, uint32_t i) { return object_at(rdram, kGrid, i); }
uint32_t title(const uint8_t* rdram) { return u32(rdram, kPanel31Objects) + object::kSize * 9; }

// A contender count from its halfword, cut to the 16 objects and group
// bytes of the grid.
int32_t capped(const uint8_t* rdram, uint32_t halfword) { return std::min<int32_t>(s16(rdram, halfword), kContenderObjects); }

void set_flags(uint8_t* rdram, uint32_t o, uint16_t set, uint16_t clear) {
    put16(rdram, o + of::kFlags, uint16_t((u16(rdram, o + of::kFlags) & ~clear) | set));
}

uint32_t template_style(const uint8_t* rdram, uint32_t o) {
    return st::kStyles + 12 * u8(rdram, u32(rdram, o + of::kTemplate) + 0x0E);
}
int16_t template_y(const uint8_t* rdram, uint32_t o) { return s16(rdram, u32(rdram, o + of::kTemplate) + 2); }

// Objects 17 and 18 from button table entry j: a kind shows the object, 0
// hides it.
void buttons(uint8_t* rdram, uint32_t j) {
    for (uint32_t k = 0; k < 2; ++k) {
        const uint32_t o = obj(rdram, 17 + k);
        const uint16_t kind = u16(rdram, kButtonTable + 4 * j + 2 * k);
        put16(rdram, o + of::kKind, kind != 0 ? kind : 0xFFFF);
        if (kind != 0) set_flags(rdram, o, 0, 0xF);
        else set_flags(rdram, o, 1, 0);
    }
}

// Object i in column i & 1 of the two-column grid, rows of 14 from -14.
void place_in_columns(uint8_t* rdram, uint32_t o, uint32_t i, uint32_t column) {
    putf(rdram, o + of::kY, float(14 * (int32_t(i >> 1) - 1)));
    put32(rdram, o + of::kStyle, kGridStyle);
    putf(rdram, o + of::kX, float(f64(rdram, column) * ((i & 1) ? 1.0 : -1.0)));
}

} // namespace

// The grid of the contender table: v0 = 13.
GAME_FUNC(ovl_c, 801449BC, 0x474) {
    const uint32_t f = u32(rdram, kSelectionWord);
    const int32_t sel = s32(rdram, kPreselected);
    uint32_t i = 0;
    if (f != 0) {
        // By group, then by number; contenders of group 16 and above are not
        // shown, and the grid stops at its 16th object.
        for (uint32_t j = 0; j < 16 && i < kContenderObjects; ++j) {
            for (int32_t m = 0; m < capped(rdram, st::kSecondCount) && i < kContenderObjects; ++m) {
                if (u8(rdram, kGroups + uint32_t(m)) != j) continue;
                const uint32_t o = obj(rdram, i);
                put16(rdram, o + of::kKind, uint16_t(0x6700 + m));
                set_flags(rdram, o, 0, 0xF);
                if (f & 0x40) {
                    int32_t y = template_y(rdram, o);
                    if (f & 0x80) y -= i == 0 ? 7 : i >= 11 ? 21 : 14;
                    putf(rdram, o + of::kX, float(s16(rdram, u32(rdram, o + of::kTemplate))));
                    putf(rdram, o + of::kY, float(y));
                    put32(rdram, o + of::kStyle, template_style(rdram, o));
                } else {
                    place_in_columns(rdram, o, i, kGroupedColumn);
                }
                ++i;
            }
        }
    } else {
        int32_t j = 0;
        for (; j < capped(rdram, st::kEntrantCount); ++j) {
            const uint32_t o = obj(rdram, uint32_t(j));
            set_flags(rdram, o, j != sel ? 8 : 0, 0xF);
            put16(rdram, o + of::kKind, uint16_t(0x6700 + j));
            place_in_columns(rdram, o, uint32_t(j), kFreshColumn);
        }
        i = uint32_t(j);
    }
    for (uint32_t k = i; k < kContenderObjects; ++k) set_flags(rdram, obj(rdram, k), 1, 0);

    const uint32_t confirm = obj(rdram, kConfirm);
    uint32_t entry;
    if (f & 0x80) {
        putf(rdram, confirm + of::kY, float(template_y(rdram, confirm) - 14));
        set_flags(rdram, confirm, 8, 0);
        entry = 1;
    } else {
        putf(rdram, confirm + of::kY, float(template_y(rdram, confirm)));
        if (f == 1) {
            set_flags(rdram, confirm, 0, 8);
            entry = 3;
        } else if (f & 0x10) {
            set_flags(rdram, confirm, 8, 0);
            entry = 4;
        } else {
            set_flags(rdram, confirm, 0, 8);
            entry = 0;
        }
    }
    buttons(rdram, entry);

    int32_t cursor;
    if (f != 0) {
        cursor = (f & 0x90) || f == 1 ? 17 : (f & 0x40) ? 1 : 16;
    } else {
        for (int32_t m = 0; m < capped(rdram, st::kSecondCount); ++m) put8(rdram, kGroups + uint32_t(m), 15);
        cursor = sel < capped(rdram, st::kEntrantCount) ? sel : 16;
    }
    put16(rdram, kCursor, uint16_t(cursor));
    put16(rdram, kPickStage, 0);
    ctx->r2 = 13;
}

// a0 = button selector: bit 7 of its low byte undims the confirm button,
// the rest is the button table entry. v0 = 0.
GAME_FUNC(ovl_c, 80144920, 0x9C) {
    const uint32_t a0 = U32(ctx->r4);
    const uint32_t confirm = obj(rdram, kConfirm);
    if (a0 & 0x80) set_flags(rdram, confirm, 0, 8);
    else set_flags(rdram, confirm, 8, 0);
    buttons(rdram, a0 & 0x7F);
    ctx->r2 = 0;
}

// The grid's objects back to their own style and the start motion; the
// default buttons. v0 = 0.
GAME_FUNC(ovl_c, 80144E30, 0xF0) {
    for (uint32_t k = 0; k <= kConfirm; ++k) {
        const uint32_t o = obj(rdram, k);
        put16(rdram, o + of::kBounce, uint16_t(int16_t(s8(rdram, kMotionPreset))));
        put16(rdram, o + of::kFlags, uint16_t((u16(rdram, o + of::kFlags) | 0x50) & ~0xA0u));
        put8(rdram, o + of::kBounceSpeed, u8(rdram, kMotionPreset + 1));
        put32(rdram, o + of::kStyle, template_style(rdram, o));
    }
    set_flags(rdram, obj(rdram, kConfirm), 0, 8);
    buttons(rdram, 0);
    ctx->r2 = 0;
}

// a0 = the first pick's group: the contenders it may not meet dimmed and
// v0 = the cursor moved off a dimmed object; a0 < 0 undims them all and
// v0 = the cursor as it is.
GAME_FUNC(ovl_c, 80144F20, 0x114) {
    const Saved fr = enter(rdram, ctx, 0x20);
    const int32_t g = int32_t(U32(ctx->r4));
    int32_t result;
    if (g < 0) {
        for (int32_t k = 0; k < capped(rdram, st::kSecondCount); ++k) set_flags(rdram, obj(rdram, uint32_t(k)), 0, 8);
        result = s16(rdram, kCursor);
    } else {
        const uint8_t low = u8(rdram, kGroupRanges + 2 * uint32_t(g));
        const uint8_t high = u8(rdram, kGroupRanges + 2 * uint32_t(g) + 1);
        for (int32_t k = 0; k < capped(rdram, st::kSecondCount); ++k) {
            const uint32_t o = obj(rdram, uint32_t(k));
            const uint8_t group = u8(rdram, kGroups + (u16(rdram, o + of::kKind) & 0xF));
            const bool dim = group == uint32_t(g) || group > high || group < low;
            if (dim) set_flags(rdram, o, 8, 0);
            else set_flags(rdram, o, 0, 8);
        }
        result = PM_CALL(8011F1A8, kGrid, 0x400);
    }
    leave(rdram, ctx, fr);
    ctx->r2 = S32(uint32_t(result));
}

// The picked contenders into the record table: v0 = 19 for a pair (its
// match rules built), the pairing board's step for three or more, the
// current panel otherwise.
GAME_FUNC(ovl_c, 801442E4, 0x13C) {
    const Saved fr = enter(rdram, ctx, 0x20);
    const int32_t panel = s16(rdram, st::kPanelId);
    PM_CALL(80144420);
    const int32_t c = s16(rdram, st::kEntrantCount);
    const uint32_t f = u32(rdram, kSelectionWord);
    int32_t result = panel;
    if (c == 2 && (f & 0x80)) {
        PM_CALL(80144920, 4);
    } else if (c == 2) {
        PM_CALL(8014BE08);
        put32(rdram, st::kRulesWord, u32(rdram, st::kRulesWord) & ~0x80000u);
        PM_CALL(8011BB8C);
        const bool paired = (u16(rdram, st::kGameState) & 0x20) != 0;
        const uint32_t t = title(rdram);
        put16(rdram, t + of::kValue, paired ? 10 : 9);
        put16(rdram, st::kPicksNeeded, paired ? 4 : 2);
        set_flags(rdram, t, 0, 0xF);
        result = 19;
    } else if (c >= 3) {
        const int32_t r = PM_CALL(80145CF8);
        if (u32(rdram, kSelectionWord) & 0x80) {
            PM_CALL(800FAB28, u16(rdram, st::kGameState) & 0x20u);
            result = PM_CALL(80146340);
        } else {
            PM_CALL(800FAF14, u16(rdram, st::kGameState) & 0x20u);
            result = r;
        }
    }
    leave(rdram, ctx, fr);
    ctx->r2 = S32(uint32_t(result));
}

// Panel 13's commands: a0 = 0x450 pick, 0x451 confirm button, -0x450
// back. v0 = the next step, the current panel when nothing else.
GAME_FUNC(ovl_c, 80145034, 0x244) {
    const Saved fr = enter(rdram, ctx, 0x20);
    const int32_t code = int32_t(U32(ctx->r4));
    const int32_t panel = s16(rdram, st::kPanelId);
    const uint32_t o = obj(rdram, uint32_t(int32_t(s16(rdram, kCursor))));
    const uint32_t f = u32(rdram, kSelectionWord);
    int32_t result = panel;
    if (code == kPick) {
        if (f == 0) {
            result = PM_CALL(80160C94, 0x5117);
        } else if (s16(rdram, kPickStage) == 0) {
            put16(rdram, kPickStage, 1);
            const uint32_t m = u16(rdram, o + of::kKind) & 0xF;
            put16(rdram, st::kPairFirst, uint16_t(m));
            put16(rdram, kCursor, uint16_t(PM_CALL(80144F20, u8(rdram, kGroups + m))));
            result = 13;
        } else {
            put16(rdram, st::kPairSecond, uint16_t(u16(rdram, o + of::kKind) & 0xF));
            result = PM_CALL(801442E4);
        }
    } else if (code == kConfirmCode) {
        const uint16_t kind = u16(rdram, o + of::kKind);
        if (kind == 0x638) {
            result = 0x200;
        } else if (f == 1) {
            result = 17;
        } else if (!(f & 0x80)) {
            result = PM_CALL(801442E4);
        } else if (kind == 0x611) {
            if (f & 0x40) {
                // Pick again from the start of the stored order.
                put32(rdram, kSelectionWord, f & ~0x80u);
                PM_CALL(80144E30);
                PM_CALL(80144F20, uint32_t(-1));
                put16(rdram, kCursor, 1);
                put16(rdram, kPickStage, 0);
                put16(rdram, st::kPairFirst, 0xFFFF);
                put16(rdram, st::kPairSecond, 0xFFFF);
            } else {
                result = PM_CALL(801442E4);
                put32(rdram, kSelectionWord, u32(rdram, kSelectionWord) & ~0x80u);
            }
            put16(rdram, st::kQueueCount, 0);
        } else if (kind == 0x610) {
            put16(rdram, st::kEntrantCount, 16);
            pop_return(rdram);
            PM_CALL(80166C34, uint32_t(-1030));
            put32(rdram, st::kSoundCue, 0x402);
            result = 2;
        }
    } else if (code == -kPick) {
        put16(rdram, st::kPairFirst, 0xFFFF);
        put16(rdram, kPickStage, 0);
        PM_CALL(80144F20, uint32_t(-1));
    }
    leave(rdram, ctx, fr);
    ctx->r2 = S32(uint32_t(result));
}
