// Pre-match panels that look after themselves (ovl_c): the cursor move over
// the templates' neighbour links, the pick groups, the menu input port; the
// option panels 14 and 15, the rule options panel 17 with its dependencies
// and legality test, the row edit routines shared with the tail, and the
// button assignment panel 16.
#include "prematch_logic.hpp"

using namespace game_code::prematch;
using namespace game_code::prematch::logic;
namespace pf = game_code::prematch::state::panel_field;
namespace of = game_code::prematch::state::object_field;

GAME_DECL(800039D4);
GAME_DECL(80015DC0);
GAME_DECL(80032220);
GAME_DECL(800F4668);
GAME_DECL(800F459C);
GAME_DECL(800F461C);
GAME_DECL(800F67F0);
GAME_DECL(800F7834);
GAME_DECL(800F82FC);
GAME_DECL(800F890C);
GAME_DECL(800F8E90);
GAME_DECL(800FA540);
GAME_DECL(8011A2E0);
GAME_DECL(8011A32C);
GAME_DECL(8011E324);
GAME_DECL(8011F164);
GAME_DECL(8011F1A8);
GAME_DECL(801493E0);
GAME_DECL(801494CC);
GAME_DECL(80149A04);
GAME_DECL(80149E40);
GAME_DECL(8014982C);
GAME_DECL(8015FAF0);
GAME_DECL_IN(801577C4, ovl_c);

namespace {

constexpr uint32_t kGroupSizes = 0x8009B0D0; // four bytes
constexpr uint32_t kRecords = 0x800A4184;    // 12 bytes each; +3 controller + 1
constexpr uint32_t kSlotInUse = 0x800906A0;
constexpr uint32_t kPanel9Objects = 0x8017714C;
constexpr uint32_t kTailSelection = 0x80176570;

// Option panels.
constexpr uint32_t kOptionBytes = 0x800A4051; // eight bytes, 0x800A4054 stored inverted
constexpr uint32_t kPanel14 = 0x80177750, kPanel15 = 0x80177888;
constexpr uint32_t kLayouts = 0x80170648;     // five 8-byte records
constexpr uint32_t kKindLimits = 0x8016FCEE;  // halfword at +10 * kind byte

// Rule options.
constexpr uint32_t kWorking = 0x80176130; // S[0 .. 19]
constexpr uint32_t kRuleRecord = 0x800A4A80;
constexpr uint32_t kRuleBytes = 20;
constexpr uint32_t kPanel17 = 0x80177AF8;
constexpr uint32_t kRowRecords = 0x8016FCEC; // 10 bytes by kind byte
constexpr uint32_t kRowLists = 0x8017002C;
constexpr uint32_t kRuleSlot = 0x800A405A;
constexpr uint32_t kListRowsReadOnly = 0x801774EA;
constexpr uint32_t kHistoryRow = 0x800A1B90; // s8
constexpr uint32_t kMatchRecords = 0x800B5D20, kMatchRecordSize = 58;
constexpr uint32_t kKindBytes = 0x8017028C, kKindPresets = 0x8017029C;
constexpr uint32_t kRows = 12, kConfirm = 12, kExtra = 13;
constexpr uint16_t kSkippedRow = 0x6210;

// Row edits.
constexpr uint32_t kEditStartValue = 0x801181C8;
constexpr uint32_t kEnterStyle = 0x80171096, kLeaveStyle = 0x8017109C;
constexpr uint16_t kNarrowRow = 0x510A;

// Button assignments.
constexpr uint32_t kAssignments = 0x800A33C0; // 9 bytes per controller row
constexpr uint32_t kDisplayRecords = 0x80178FD8;
constexpr uint32_t kPanel16Objects = 0x801779D4;
constexpr uint32_t kButtonMasks = 0x80170514;
constexpr uint32_t kMoveButtons = 0x8011928C; // + 2k
constexpr uint32_t kNewButtons = 0x8009B156;  // + 12k
constexpr uint32_t kColumns = 10;

constexpr int32_t kCueValue = 1028;

uint32_t obj(const uint8_t* rdram, uint32_t panel_record, uint32_t j) { return object_at(rdram, panel_record, j); }
uint32_t objects_of(const uint8_t* rdram, uint32_t objects_word, uint32_t j) {
    return u32(rdram, objects_word) + object::kSize * j;
}
void set_flags(uint8_t* rdram, uint32_t o, uint16_t set, uint16_t clear) {
    put16(rdram, o + of::kFlags, uint16_t((u16(rdram, o + of::kFlags) & ~clear) | set));
}
void show(uint8_t* rdram, uint32_t o, bool shown) {
    if (shown) set_flags(rdram, o, 0, 0xF);
    else set_flags(rdram, o, 1, 0);
}
uint16_t game_state(const uint8_t* rdram) { return u16(rdram, st::kGameState); }
uint32_t mode(const uint8_t* rdram) { return game_state(rdram) & 0xF; }

// The port of the slot controller word of the slot in use.
int32_t slot_port(const uint8_t* rdram) {
    const int32_t w = s32(rdram, st::kControllers + 4 * u32(rdram, kSlotInUse));
    return w != 0 ? w - 1 : 0;
}

// Panel 17's row record of row object o.
uint32_t row_record(const uint8_t* rdram, uint32_t o) { return kRowRecords + 10 * (u16(rdram, o + of::kKind) & 0xFF); }
uint32_t row_option(const uint8_t* rdram, uint32_t o) { return u16(rdram, row_record(rdram, o) + 4); }

// The scaled step offset of an object showing value v.
void show_value(uint8_t* rdram, zarnet_context* ctx, uint32_t o, int32_t v) {
    put8(rdram, o + of::kArrival, uint8_t(v));
    put8(rdram, o + of::kStep, uint8_t(v));
    put8(rdram, o + of::kRequested, uint8_t(v));
    args(ctx, o, uint32_t(v));
    GAME_CALL(8011A32C);
    put16(rdram, o + of::kStepOffset, uint16_t(U32(ctx->r2)));
}

bool plain_mode_tests(const uint8_t* rdram) {
    const uint32_t e = mode(rdram);
    return e != 2 && e != 3;
}

// Bit 0x4 of the confirm object by the legality of the working bytes.
void mark_confirm(uint8_t* rdram, zarnet_context* ctx) {
    if (!plain_mode_tests(rdram)) return;
    args(ctx, kWorking);
    GAME_CALL(801493E0);
    const uint32_t confirm = obj(rdram, kPanel17, kConfirm);
    if (int32_t(U32(ctx->r2)) < 0) set_flags(rdram, confirm, 4, 0);
    else set_flags(rdram, confirm, 0, 4);
}

void display_row(uint8_t* rdram, uint32_t k) {
    const uint32_t d = kDisplayRecords + 32 * k;
    put16(rdram, d, 0);
    put16(rdram, d + 2, 16);
    for (uint32_t j = 0; j < 8; ++j) put16(rdram, d + 4 + 2 * j, uint16_t((0x20 + 0x10 * j) | u8(rdram, kAssignments + 9 * k + j)));
}

void play(uint8_t* rdram, zarnet_context* ctx, int32_t cue) {
    args(ctx, uint32_t(int32_t(int16_t(cue))));
    GAME_CALL(80015DC0);
}

} // namespace

// ---- cursor and pick groups -------------------------------------------------------------

// a0 panel record, a1 buttons: v0 = the selection after one step along the
// templates' link for the first direction pressed (up, down, left, right),
// past objects that cannot be chosen. A chain that does not come back to the
// start is followed for at most the panel's object count.
GAME_FUNC(ovl_c, 8011F1A8, 0x9C) { ctx->r2 = S32(cursor_step(rdram, U32(ctx->r4), U32(ctx->r5))); }

// a0 pick number: v0 = (group << 8) | the group's first index, or the total
// of the four group sizes when the pick lies beyond them.
GAME_FUNC(ovl_c, 8011F164, 0x44) {
    const int32_t p = int32_t(U32(ctx->r4));
    uint32_t start = 0;
    for (uint32_t g = 0; g < 4; ++g) {
        const uint32_t size = u8(rdram, kGroupSizes + g);
        if (g == 0 ? p < int32_t(size) : uint32_t(p) < start + size) {
            ctx->r2 = S32(g << 8 | start);
            return;
        }
        start += size;
    }
    ctx->r2 = S32(start);
}

// The controller whose keys drive the menus on the current panel (5 = all).
GAME_FUNC_IN(ovl_c, 801224C4, 0x270) {
    const Saved fr = enter(rdram, ctx, 0x18);
    const int32_t p = s16(rdram, st::kPanelId);
    int32_t port = 0;
    bool write = true;
    const uint32_t m = mode(rdram);
    const int32_t count = s32(rdram, st::kRecordCount);
    const bool grouped = (game_state(rdram) & 0x100) != 0 && s16(rdram, st::kSecondCount) >= 5;
    switch (p) {
    case 9:
        if (u16(rdram, u32(rdram, kPanel9Objects) + 0x5B2) == 0x800) port = slot_port(rdram);
        else write = false;
        break;
    case 19:
    case 20:
        if (m == 2 || m == 3) {
            int32_t i = count;
            if (grouped) {
                i = 0;
                uint32_t start = 0;
                for (uint32_t g = 0; g < 4; ++g) {
                    const uint32_t size = u8(rdram, kGroupSizes + g);
                    if (g == 0 ? count < int32_t(size) : uint32_t(count) < start + size) {
                        i = int32_t(g);
                        break;
                    }
                    start += size;
                }
            }
            const uint8_t b = u8(rdram, kRecords + 12 * uint32_t(i) + 3);
            port = b != 0 ? b - 1 : 0;
        } else if (m == 4 || m == 5) {
            port = 5;
        } else if (m == 6) {
            port = count >= 5 && u8(rdram, kRecords + 12 * 5 + 3) != 0 ? 1 : 0;
        } else if (m == 7) {
            int32_t s = count;
            if (game_state(rdram) & 0x20) {
                s = count & ~1;
            } else if (grouped) {
                args(ctx, uint32_t(count));
                GAME_CALL(8011F164);
                s = int32_t(U32(ctx->r2) & 0xFF);
            }
            port = s != 0 ? 1 : 0;
        }
        break;
    case 21:
    case 33: port = 5; break;
    case 23: {
        const uint32_t w = u32(rdram, kTailSelection);
        if (w == 0x5114 || w == 0x5115) port = slot_port(rdram);
        else write = false;
        break;
    }
    default: break;
    }
    if (write) put32(rdram, st::kInputPort, uint32_t(port));
    leave(rdram, ctx, fr);
}

// ---- option panels 14 and 15 ------------------------------------------------------------

// Both panels from the stored option bytes, with the offered objects and the
// layout of the panel the options were entered from.
GAME_FUNC(ovl_c, 80148E60, 0x398) {
    const Saved fr = enter(rdram, ctx, 0x28);
    uint32_t options[8];
    for (uint32_t i = 0; i < 5; ++i) options[i] = obj(rdram, kPanel14, i);
    for (uint32_t i = 0; i < 3; ++i) options[5 + i] = obj(rdram, kPanel15, i);
    for (uint32_t i = 0; i < 8; ++i) {
        const uint8_t v = u8(rdram, kOptionBytes + i);
        put8(rdram, options[i] + of::kArrival, uint8_t(i == 3 ? v ^ 1 : v));
    }
    for (uint32_t i = 0; i < 8; ++i) {
        show_value(rdram, ctx, options[i], s8(rdram, options[i] + of::kArrival));
        put16(rdram, options[i] + of::kValue, 0);
        set_flags(rdram, options[i], 0, 0xF);
    }
    args(ctx, 59);
    GAME_CALL(800F4668);
    show(rdram, options[4], U32(ctx->r2) != 0);
    args(ctx, 58);
    GAME_CALL(800F4668);
    const bool long_list = U32(ctx->r2) != 0;
    const uint32_t q2 = options[2];
    put16(rdram, q2 + of::kKind, long_list ? 0x621D : 0x621C);
    put16(rdram, q2 + of::kTemplateWord, long_list ? 0xF4C9 : 0xF4C3);
    const uint32_t w = u16(rdram, kKindLimits + 10 * (u16(rdram, q2 + of::kKind) & 0xFF));
    put16(rdram, q2 + of::kFlags, uint16_t((w - 1) * 256));

    args(ctx, 0);
    GAME_CALL(8011E324);
    uint32_t layout;
    switch (int32_t(U32(ctx->r2))) {
    case 12: layout = 1; break;
    case 8: layout = 2; break;
    case 13: layout = 3; break;
    case 17: layout = 4; break;
    default: layout = 0; break;
    }
    const uint32_t rec = kLayouts + 8 * layout;
    const uint32_t q5 = obj(rdram, kPanel14, 5), q6 = obj(rdram, kPanel14, 6), q7 = obj(rdram, kPanel14, 7);
    const uint32_t q8 = obj(rdram, kPanel14, 8), q9 = obj(rdram, kPanel14, 9);
    if (u16(rdram, rec + 2) != 0) {
        putf(rdram, q5 + of::kY, 30.0f);
        putf(rdram, q6 + of::kY, 45.0f);
        putf(rdram, q7 + of::kY, 60.0f);
        put16(rdram, q7 + of::kKind, u16(rdram, rec + 2));
        put16(rdram, q7 + of::kTemplateWord, u16(rdram, rec));
        show(rdram, q7, true);
    } else {
        putf(rdram, q5 + of::kY, 45.0f);
        putf(rdram, q6 + of::kY, 60.0f);
        show(rdram, q7, false);
    }
    put16(rdram, kPanel14 + pf::kHighlight, 9);
    const uint16_t selector = u16(rdram, rec + 6);
    if (selector == 0x635) {
        put16(rdram, q8 + of::kKind, 0x635);
        put16(rdram, q8 + of::kTemplateWord, u16(rdram, rec + 4));
        putf(rdram, q8 + of::kY, 105.0f);
        show(rdram, q8, true);
    } else if (selector == 0x633) {
        put16(rdram, q8 + of::kKind, 0x634);
        put16(rdram, q8 + of::kTemplateWord, 0);
        putf(rdram, q8 + of::kY, 97.5f);
        show(rdram, q8, true);
        put16(rdram, q9 + of::kKind, 0x633);
        put16(rdram, q9 + of::kTemplateWord, u16(rdram, rec + 4));
        putf(rdram, q9 + of::kY, 75.0f);
        put16(rdram, kPanel14 + pf::kHighlight, 8);
    } else {
        put16(rdram, q8 + of::kKind, 0xFFFF);
        show(rdram, q8, false);
    }
    if (selector != 0x633) {
        put16(rdram, q9 + of::kKind, 0x634);
        put16(rdram, q9 + of::kTemplateWord, 0);
        putf(rdram, q9 + of::kY, 90.0f);
    }
    leave(rdram, ctx, fr);
}

// The chosen values back into the option bytes, then saved.
GAME_FUNC(ovl_c, 80148DC0, 0xA0) {
    const Saved fr = enter(rdram, ctx, 0x18);
    for (uint32_t i = 0; i < 8; ++i) {
        const uint32_t o = i < 5 ? obj(rdram, kPanel14, i) : obj(rdram, kPanel15, i - 5);
        const uint8_t v = u8(rdram, o + of::kArrival);
        put8(rdram, kOptionBytes + i, uint8_t(i == 3 ? v ^ 1 : v));
    }
    args(ctx, u8(rdram, obj(rdram, kPanel15, 0) + of::kArrival) == 0 ? 1 : 0);
    GAME_CALL(800039D4);
    GAME_CALL(800F67F0);
    leave(rdram, ctx, fr);
}

// Panel 15 back to its option rows.
GAME_FUNC(ovl_c, 801491F8, 0x50) {
    put16(rdram, kPanel15 + pf::kMoving, 0);
    for (uint32_t i = 0; i < 3; ++i) set_flags(rdram, obj(rdram, kPanel15, i), 0, 0xF);
    set_flags(rdram, obj(rdram, kPanel15, 3), 1, 0);
    put16(rdram, kPanel15 + pf::kHighlight, 0);
    ctx->r2 = 15;
}

// Panel 15 opens its list.
GAME_FUNC(ovl_c, 80149248, 0x98) {
    const Saved fr = enter(rdram, ctx, 0x18);
    put16(rdram, kPanel15 + pf::kMoving, 1);
    GAME_CALL(8015FAF0);
    for (uint32_t i = 0; i < 3; ++i) set_flags(rdram, obj(rdram, kPanel15, i), 1, 0);
    const uint32_t list = obj(rdram, kPanel15, 3);
    set_flags(rdram, list, 0, 0xF);
    put16(rdram, list + of::kValue, 2);
    put16(rdram, list + 0x74, 0);
    put16(rdram, list + 0x76, 0);
    put16(rdram, list + 0x78, 0xFFFF);
    put16(rdram, list + 0x7A, 0xFFFF);
    put16(rdram, kPanel15 + pf::kHighlight, 3);
    leave(rdram, ctx, fr);
    ctx->r2 = 15;
}

// Panel 15's cursor in and out of the list (object 3): v0 = 15 when a
// button was used, else -1.
GAME_FUNC(ovl_c, 801492E0, 0x100) {
    const uint32_t b = u16(rdram, st::kPressed);
    const uint32_t list = obj(rdram, kPanel15, 3);
    bool used = false;
    if (s16(rdram, kPanel15 + pf::kHighlight) == 3) {
        int16_t row = s16(rdram, list + 0x74);
        if (b & 0x800) row = int16_t(row - 1), used = true;
        else if (b & 0x400) row = int16_t(row + 1), used = true;
        else if (b & 0x300) put16(rdram, list + 0x76, uint16_t(u16(rdram, list + 0x76) ^ 1)), used = true;
        put16(rdram, list + 0x74, uint16_t(row));
        if (uint16_t(row) >= 8) {
            put16(rdram, list + 0x74, 0xFFFF);
            put16(rdram, kPanel15 + pf::kHighlight, 4);
        }
    } else if (b & 0xC00) {
        put16(rdram, list + 0x74, (b & 0x800) ? 7 : 0);
        put16(rdram, kPanel15 + pf::kHighlight, 3);
        used = true;
    }
    if (used) put32(rdram, st::kSoundCue, uint32_t(kCueValue));
    ctx->r2 = used ? 15 : -1;
}

// ---- rule options panel 17 --------------------------------------------------------------

// a0 flag: the rule option record from the preset or saved slot of the game
// mode (the flag picks the history row's preset in mode 1 and the built-in
// list row in mode 11).
GAME_FUNC(ovl_c, 8014982C, 0x1D8) {
    const uint32_t flag = U32(ctx->r4);
    const Saved fr = enter(rdram, ctx, 0x20);
    const uint16_t f = game_state(rdram);
    const uint32_t e = f & 0xF;
    const auto preset = [&](uint32_t n) {
        args(ctx, n);
        GAME_CALL(800F459C);
    };
    const int32_t row = s8(rdram, kHistoryRow);
    const uint32_t history = kMatchRecords + uint32_t(int32_t(kMatchRecordSize) * row);
    if (f & 0x2000) {
        GAME_CALL_IN(801577C4, ovl_c);
        // No challenge record: the default choice byte, as the level step
        // does, rather than a read near address 0.
        const uint32_t p = U32(ctx->r2);
        preset((u8(rdram, p != 0 ? p + 3 : kOptionBytes) & 0xF) | 0x10);
    } else {
        switch (e) {
        case 1:
            if (flag != 0) {
                const uint8_t kind = u8(rdram, history + 0x1E);
                uint32_t i = 0;
                while (i < 14 && u8(rdram, kKindBytes + i) != kind) ++i;
                preset(u8(rdram, kKindPresets + i));
            }
            break;
        case 4: GAME_CALL(800F82FC); break;
        case 5: GAME_CALL(800F890C); break;
        case 7:
            args(ctx, f & 0x20);
            GAME_CALL(800FA540);
            break;
        default:
            if (e == 11 && flag == 0) {
                args(ctx, history + 0x1F, kRuleRecord, kRuleBytes);
                GAME_CALL(80032220);
            } else if (f & 0x40) {
                preset(26);
            } else if (f & 0x20) {
                preset(25);
            } else if (u8(rdram, kRuleSlot) == 1) {
                preset(23);
                preset(24);
            } else {
                preset(24);
                preset(23);
            }
            break;
        }
        if ((e == 1 || e == 4) && (f & 0x1000)) {
            put8(rdram, kRuleRecord + 1, 12);
            put8(rdram, kRuleRecord + 3, 4);
        }
    }
    leave(rdram, ctx, fr);
}

// a0 nonzero: also the rows' alpha back to full. The rows of the list the
// game state and option 0 choose, from the working bytes; v0 = the count.
GAME_FUNC(ovl_c, 80149A04, 0x200) {
    const uint32_t reset_alpha = U32(ctx->r4);
    const Saved fr = enter(rdram, ctx, 0x30);
    const uint16_t f = game_state(rdram);
    uint32_t list, length;
    if (f & 0x40) list = 3, length = 9;
    else if (f & 0x20) list = 2, length = 11;
    else if (f & 0x80) list = 4, length = 10;
    else list = u8(rdram, kWorking) != 0 ? 1 : 0, length = 12;
    const bool skip = s32(rdram, st::kSelection) < 0 || (f & 0x2000) != 0;
    const uint32_t kinds = u32(rdram, kRowLists + 4 * list);
    uint32_t n = 0;
    for (uint32_t i = 0; i < length && n < kRows; ++i) {
        const uint16_t kind = u16(rdram, kinds + 2 * i);
        if (skip && kind == kSkippedRow) continue;
        const uint32_t o = obj(rdram, kPanel17, n++);
        put16(rdram, o + of::kKind, kind);
        const uint32_t rec = row_record(rdram, o);
        put16(rdram, o + of::kFlags, uint16_t((u16(rdram, rec + 2) - 1) * 256));
        put16(rdram, o + of::kValue, 0);
        put16(rdram, o + of::kTemplateWord, u16(rdram, rec + 6));
        show_value(rdram, ctx, o, s8(rdram, kWorking + u16(rdram, rec + 4)));
        if (reset_alpha != 0) put8(rdram, o + of::kAlpha, 255);
    }
    for (uint32_t j = n; j < kRows; ++j) {
        const uint32_t o = obj(rdram, kPanel17, j);
        put16(rdram, o + of::kKind, 0xFFFF);
        set_flags(rdram, o, 1, 0);
    }
    leave(rdram, ctx, fr);
    ctx->r2 = S32(n);
}

// Panel 17 opens: the record loaded and copied into the working bytes, the
// rows built and made read-only or not by the game mode, the confirm object
// greyed out (and the cursor moved off it) while the rules are not allowed.
GAME_FUNC(ovl_c, 80149C04, 0x230) {
    const Saved fr = enter(rdram, ctx, 0x28);
    args(ctx, 0);
    GAME_CALL(8014982C);
    for (uint32_t k = 0; k < kRuleBytes; ++k) put8(rdram, kWorking + k, u8(rdram, kRuleRecord + k));
    args(ctx, 0);
    GAME_CALL(80149A04);
    const uint32_t rows = U32(ctx->r2);
    put16(rdram, kPanel17 + pf::kMoving, uint16_t(rows));
    put16(rdram, obj(rdram, kPanel17, kConfirm) + of::kValue, 0);
    put16(rdram, obj(rdram, kPanel17, kExtra) + of::kValue, 0);
    const uint32_t e = mode(rdram);
    uint32_t edit = 0;
    const auto newest = [&] {
        args(ctx, 0);
        GAME_CALL(8011E324);
        return int32_t(U32(ctx->r2));
    };
    if (e == 1) edit = 1;
    else if (e == 7) edit = newest() == 14 ? 4 : 0;
    else if ((game_state(rdram) & 0x2000) || newest() == 14) edit = 1;
    else if (e == 11) edit = u16(rdram, kListRowsReadOnly) == 2 ? 3 : 0;
    else if (e == 2 || e == 3) edit = 2;
    show(rdram, obj(rdram, kPanel17, kExtra), (edit & 2) != 0);
    for (uint32_t j = 0; j < uint16_t(rows) && j < kRows; ++j) {
        const uint32_t o = obj(rdram, kPanel17, j);
        show_value(rdram, ctx, o, s8(rdram, o + of::kArrival));
        set_flags(rdram, o, uint16_t((edit & 1) << 3), 0x8);
    }
    put16(rdram, kPanel17 + pf::kHighlight, kConfirm);
    const uint32_t confirm = obj(rdram, kPanel17, kConfirm);
    if (plain_mode_tests(rdram)) {
        args(ctx, kWorking);
        GAME_CALL(801493E0);
        if (int32_t(U32(ctx->r2)) < 0) {
            set_flags(rdram, confirm, 4, 0);
            args(ctx, kPanel17, 0x400);
            GAME_CALL(8011F1A8);
            put16(rdram, kPanel17 + pf::kHighlight, uint16_t(U32(ctx->r2)));
        } else {
            set_flags(rdram, confirm, 0, 4);
        }
    } else {
        set_flags(rdram, confirm, 0, 4);
    }
    leave(rdram, ctx, fr);
}

// a0 the 20 option bytes: v0 = -1 when the combination is not allowed.
GAME_FUNC(ovl_c, 801493E0, 0xEC) {
    const uint32_t p = U32(ctx->r4);
    const auto b = [&](uint32_t k) { return u8(rdram, p + k); };
    const uint16_t f = game_state(rdram);
    bool refused = false;
    if ((f & 0x10) && b(0) == 1) {
        refused = b(2) == 7 && b(5) == 1 && b(9) != 1 && b(14) == 4 && b(16) == 4;
    } else if (b(4) == 1 && b(5) == 1 && b(6) == 1 && b(9) != 1) {
        refused = (f & 0x40) ? b(3) != 0 : b(1) == 12 && b(3) >= 2;
    }
    ctx->r2 = refused ? -1 : 0;
}

// a0 the option just changed: the options that depend on it follow.
GAME_FUNC(ovl_c, 80149E40, 0x3A8) {
    const int32_t s = int32_t(U32(ctx->r4));
    const auto S = [&](uint32_t k) { return u8(rdram, kWorking + k); };
    const auto set = [&](uint32_t k, uint8_t v) { put8(rdram, kWorking + k, v); };
    const auto raise = [&](uint32_t k) {
        if (S(k) == 0) set(k, 1);
    };
    const auto reset_if = [&](uint32_t k, uint8_t v) {
        if (S(k) == v) set(k, 0);
    };
    const auto rule4 = [&] {
        if (S(4) == 1 && S(5) == 1 && S(6) == 1) raise(8);
    };
    const auto rule15 = [&] {
        if (S(15) < 3 || S(16) < 3 || S(17) < 3) reset_if(14, 4);
    };
    switch (s) {
    case 1:
        if (S(1) == 12) raise(11);
        break;
    case 2:
        if (S(2) == 7) raise(11), set(18, 9);
        break;
    case 3:
        if (S(3) >= 2) raise(10);
        break;
    case 4:
    case 6: rule4(); break;
    case 5:
        if (S(5) == 1 && S(16) == 4) raise(8);
        rule4();
        break;
    case 8:
        if (S(8) == 0) {
            if (S(0) == 1) {
                if (S(5) == 1 && S(16) == 4) set(5, 0);
            } else if (S(4) == 1 && S(5) == 1 && S(6) == 1) {
                set(4, 0);
            }
        }
        break;
    case 10:
        if (S(10) == 0 && S(3) >= 2) set(3, 0);
        break;
    case 11:
        if (S(11) == 0) reset_if(1, 12), reset_if(2, 7);
        break;
    case 14:
        if (S(14) == 4) {
            for (uint32_t k : {15u, 16u, 17u}) {
                if (S(k) < 3) set(k, 3);
            }
        }
        break;
    case 15:
    case 17: rule15(); break;
    case 16:
        if (S(16) == 4 && S(5) == 1) raise(8);
        rule15();
        break;
    case 18:
        if (S(18) == 9) raise(19);
        else reset_if(2, 7);
        break;
    case 19:
        if (S(19) == 0) reset_if(18, 9);
        break;
    default: break;
    }
}

// Each frame: the first row whose chosen value left the working bytes goes
// in (with its dependants and a rebuild unless it is being edited); then the
// confirm object's legality mark.
GAME_FUNC(ovl_c, 8014A234, 0x114) {
    const Saved fr = enter(rdram, ctx, 0x20);
    const uint32_t rows = std::min<uint32_t>(u16(rdram, kPanel17 + pf::kMoving), kRows);
    for (uint32_t j = 0; j < rows; ++j) {
        const uint32_t o = obj(rdram, kPanel17, j);
        const uint32_t s = row_option(rdram, o);
        const int8_t v = s8(rdram, o + of::kArrival);
        if (v == s8(rdram, kWorking + s)) continue;
        put8(rdram, kWorking + s, uint8_t(v));
        if (u16(rdram, o + of::kValue) == 0) {
            args(ctx, s);
            GAME_CALL(80149E40);
            args(ctx, uint32_t(-1));
            GAME_CALL(80149A04);
            put16(rdram, kPanel17 + pf::kMoving, uint16_t(U32(ctx->r2)));
        }
        break;
    }
    mark_confirm(rdram, ctx);
    leave(rdram, ctx, fr);
}

// The row under the cursor: an ended edit goes into the working bytes with
// its dependants; then its edit state toggles.
GAME_FUNC(ovl_c, 8014A348, 0xF4) {
    const Saved fr = enter(rdram, ctx, 0x20);
    const uint32_t o = obj(rdram, kPanel17, uint32_t(s16(rdram, kPanel17 + pf::kHighlight)));
    if (u16(rdram, o + of::kValue) != 0) {
        const uint32_t s = row_option(rdram, o);
        put8(rdram, kWorking + s, u8(rdram, o + of::kArrival));
        args(ctx, s);
        GAME_CALL(80149E40);
        args(ctx, 0);
        GAME_CALL(80149A04);
        put16(rdram, o + of::kValue, 1);
    }
    args(ctx, 17);
    GAME_CALL(801494CC);
    mark_confirm(rdram, ctx);
    leave(rdram, ctx, fr);
}

// a0 save flag: the working bytes into the rule option record; with the
// flag also into the saved slot of the game state, and saved.
GAME_FUNC(ovl_c, 8014A43C, 0x9C) {
    const uint32_t save = U32(ctx->r4);
    const Saved fr = enter(rdram, ctx, 0x18);
    for (uint32_t k = 0; k < kRuleBytes; ++k) put8(rdram, kRuleRecord + k, u8(rdram, kWorking + k));
    if (save != 0) {
        const uint16_t f = game_state(rdram);
        uint32_t slot;
        if (f & 0x40) slot = 3;
        else if (f & 0x20) slot = 2;
        else {
            slot = u8(rdram, kWorking) != 0 ? 1 : 0;
            put8(rdram, kRuleSlot, uint8_t(slot));
        }
        args(ctx, slot);
        GAME_CALL(800F7834);
    }
    leave(rdram, ctx, fr);
}

// ---- row edits ----------------------------------------------------------------------------

// a0 panel id: the row under the cursor enters or leaves its edit state;
// the panel's other rows are marked while one is edited.
GAME_FUNC(ovl_c, 801494CC, 0x220) {
    const uint32_t p = U32(ctx->r4);
    const uint32_t r = st::panel(p);
    const int32_t cursor = s16(rdram, r + pf::kHighlight);
    const uint32_t o = obj(rdram, r, uint32_t(cursor));
    uint32_t n;
    switch (p) {
    case 14: n = 10; break;
    case 15: n = 5; break;
    case 17: n = 14; break;
    case 25: n = u16(rdram, o + of::kKind) == kNarrowRow ? 9 : 11; break;
    case 28: n = 23; break;
    default: return;
    }
    const Saved fr = enter(rdram, ctx, 0x28);
    if (u16(rdram, o + of::kValue) != 0) {
        put16(rdram, o + of::kValue, 2);
        put16(rdram, o + of::kBounce, uint16_t(int16_t(s8(rdram, kLeaveStyle))));
        put16(rdram, o + of::kFlags, uint16_t((u16(rdram, o + of::kFlags) & 0xFF0F) | 0x50));
        put8(rdram, o + of::kBounceSpeed, u8(rdram, kLeaveStyle + 1));
        args(ctx, o, 0);
        GAME_CALL(8011A2E0);
        for (uint32_t j = 0; j < n; ++j) set_flags(rdram, obj(rdram, r, j), 0, 2);
    } else {
        put16(rdram, kEditStartValue, uint16_t(int16_t(s8(rdram, o + of::kRequested))));
        put16(rdram, o + of::kValue, 1);
        putf(rdram, o + of::kY, -36.0f);
        if (!(p == 25 && u16(rdram, o + of::kKind) == kNarrowRow)) {
            put16(rdram, o + of::kSize, 0x500);
            putf(rdram, o + of::kX, -48.0f);
        }
        put16(rdram, o + of::kBounce, uint16_t(int16_t(s8(rdram, kEnterStyle))));
        put16(rdram, o + of::kFlags, uint16_t((u16(rdram, o + of::kFlags) & 0xFF0F) | 0x10));
        put8(rdram, o + of::kBounceSpeed, u8(rdram, kEnterStyle + 1));
        args(ctx, o, uint32_t(-2));
        GAME_CALL(8011A2E0);
        for (uint32_t j = 0; j < n; ++j) {
            if (int32_t(j) == cursor) continue;
            const uint32_t x = obj(rdram, r, j);
            set_flags(rdram, x, 2, 0);
            args(ctx, x, 0);
            GAME_CALL(8011A2E0);
        }
    }
    leave(rdram, ctx, fr);
}

// a0 row object being edited: its value steps with the pad (wrapping; rows
// of nine values or more page by 8 sideways). v0 = -1 when the committed
// value changed, else 0.
GAME_FUNC(ovl_c, 801496EC, 0x140) {
    const uint32_t o = U32(ctx->r4);
    ctx->r2 = 0;
    if (s16(rdram, o + of::kBounce) != 0) return;
    const int32_t n = u16(rdram, row_record(rdram, o) + 2);
    const uint32_t b = u16(rdram, st::kPressed);
    int32_t v = s8(rdram, o + of::kRequested);
    if (b & 0x828) {
        v = int8_t(v - 1);
        if (v < 0) v = int8_t(n - 1);
    } else if (b & 0x414) {
        v = int8_t(v + 1);
        if (v >= n) v = 0;
    } else if (n >= 9) {
        if ((b & 0x200) && v >= 8) v -= 8;
        else if ((b & 0x100) && v < 8) v = std::min(v + 8, n - 1);
    }
    put8(rdram, o + of::kRequested, uint8_t(v));
    if (s8(rdram, o + of::kArrival) != s8(rdram, o + of::kRequested)) {
        put32(rdram, st::kSoundCue, uint32_t(kCueValue));
        put8(rdram, o + of::kArrival, u8(rdram, o + of::kRequested));
        ctx->r2 = -1;
    }
}

// ---- button assignment panel 16 -----------------------------------------------------------

// The four rows' column cursors on "done" and their display records.
GAME_FUNC(ovl_c, 8014A4D8, 0x84) {
    for (uint32_t k = 0; k < 4; ++k) {
        put16(rdram, objects_of(rdram, kPanel16Objects, k) + of::kValue, 1);
        display_row(rdram, k);
    }
}

// One frame of the panel: every controller moves along its own row and
// assigns buttons; the panel saves and closes (v0 = 512) once every row
// rests on "done" and one controller confirms, else v0 = the panel id.
GAME_FUNC(ovl_c, 8014A55C, 0x2BC) {
    const Saved fr = enter(rdram, ctx, 0x38);
    int32_t left = 4;
    const int32_t connected = s32(rdram, st::kConnected);
    for (uint32_t k = 0; k < 4; ++k) {
        const uint32_t o = objects_of(rdram, kPanel16Objects, k);
        int32_t c = s16(rdram, o + of::kValue);
        if (int32_t(k) >= connected) {
            put16(rdram, o + of::kValue, 1);
            --left;
            continue;
        }
        const uint32_t moves = u16(rdram, kMoveButtons + 2 * k), q = u16(rdram, kNewButtons + 12 * k);
        const uint32_t row = kAssignments + 9 * k;
        int32_t cue = -1;
        if (moves & 0x0800) {
            c = c - 1 < 0 ? int32_t(kColumns) - 1 : c - 1;
        } else if (moves & 0x0400) {
            c = c + 1 >= int32_t(kColumns) ? 0 : c + 1;
        } else if (q & 0x1000) {
            if (c == 1) left -= 2;
            else c = 1;
        } else if (c == 1) {
            left -= (q & 0xD000) ? 2 : 1;
        } else if (c == 0) {
            if (q & 0x4000) {
                c = 1;
            } else if (q & 0x8000) {
                args(ctx, k);
                GAME_CALL(800F461C);
                cue = 1027;
            }
        } else if (c >= 2 && c < int32_t(kColumns)) {
            for (uint32_t m = 0; m < 8; ++m) {
                if ((u16(rdram, kButtonMasks + 2 * m) & q) == 0) continue;
                const uint32_t j = uint32_t(c - 2);
                const uint8_t old = u8(rdram, row + j);
                for (uint32_t i = 0; i < 8; ++i) {
                    if (i != j && u8(rdram, row + i) == m) put8(rdram, row + i, old);
                }
                put8(rdram, row + j, uint8_t(m));
                cue = 1032;
                break;
            }
        }
        if (c != s16(rdram, o + of::kValue)) {
            put16(rdram, o + of::kValue, uint16_t(c));
            cue = 1025;
        }
        display_row(rdram, k);
        if (cue >= 0) play(rdram, ctx, cue);
    }
    int32_t result = s16(rdram, st::kPanelId);
    if (left < 0) {
        play(rdram, ctx, 1048);
        for (uint32_t k = 0; k < 4; ++k) {
            args(ctx, kAssignments + 9 * k, k);
            GAME_CALL(800F8E90);
        }
        GAME_CALL(800F67F0);
        result = 512;
    }
    leave(rdram, ctx, fr);
    ctx->r2 = S32(result);
}
