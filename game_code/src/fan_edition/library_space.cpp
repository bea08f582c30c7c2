// The fan edition's routines in the main segment's unused library space
// (section main_1050): the text-code table lookup, the entry-record fix-up,
// the deferred heap release, halfword substitutions for ovl_c, stubs that
// enter the far code at W + a constant, and the object-slot record rewrites
// that the resident builder chain enters in place of a call or a table load.
//
// A stub that jumps to W + a constant reads W (the word at 0x800559F0) at the
// time of the jump and goes through the function lookup without setting ra,
// so the far routine returns to whoever called the stub's entrant.
#include <cfenv>

#include "game_code/fan_edition.hpp"
#include "game_code/game_functions.h"
#include "game_code/slot_layout.hpp"
#include "guest.hpp"

GAME_DECL(80000A00); // heap free
GAME_DECL(80018E70); // resident builder chain (func_800188AC ... func_8001A830)
GAME_DECL(80018F58);
GAME_DECL(800190B8);
GAME_DECL(80019248);
GAME_DECL(80019440);
GAME_DECL(8001A830);
GAME_DECL(8001BABC); // list-size steps
GAME_DECL(8001BBA8);
GAME_DECL(8001BC54);
GAME_DECL(80031300);
GAME_DECL(80031580);
GAME_DECL(80031824);
GAME_DECL(80031878);
GAME_DECL(800318D0);
GAME_DECL(80031C74);
GAME_DECL(80031E68);
GAME_DECL_STATIC(1, 800314E4);

namespace {

using namespace game_code::guest;
namespace slots = game_code::slots;

// W + offset, with W read now.
inline uint32_t far_address(const uint8_t* rdram, int32_t offset) {
    return u32(rdram, game_code::fan::kWorkAreaPointer) + uint32_t(offset);
}

#define FAR_JUMP(offset)                                                                                     \
    ctx->r25 = S32(far_address(rdram, (offset)));                                                            \
    GAME_TAIL_LOOKUP(ctx->r25)

constexpr uint32_t kTextCodeTable = 0x8002C050;
constexpr uint32_t kSubstituteHalfwords = 0x80030CBC;
constexpr uint32_t kSubstitutedHalfword = 0x8016B15E;
constexpr uint32_t kFrontEndMode = 0x80118AA0;

// The slot value word of slot record `record` (0x80119118 + 4k), or 0 when
// the record is none of the four.
uint32_t slot_value_word(uint32_t record) {
    for (uint32_t k = 0; k < slots::kSlots; ++k) {
        if (record == slots::kFigureRecord.at(k)) return 0x80119118 + 4 * k;
    }
    return 0;
}

// The slot's value; a negative one in front-end mode -10 is replaced by the
// alternate word 0x78 bytes lower.
int32_t slot_value(const uint8_t* rdram, uint32_t word) {
    int32_t v = s32(rdram, word);
    if (v < 0 && s32(rdram, kFrontEndMode) == -10) v = s32(rdram, word - 0x78);
    return v;
}

// Front-end modes -11 to -1 other than -2.
bool special_mode(const uint8_t* rdram) {
    const int32_t mode = s32(rdram, kFrontEndMode);
    return mode >= -11 && mode <= -1 && mode != -2;
}

// static_1_800314E4 in an 8-byte frame that saves ra; its result is left in at.
int32_t special_mode_result(uint8_t* rdram, zarnet_context* ctx) {
    const uint32_t frame = push_frame(ctx, 8);
    put32(rdram, frame + 4, U32(ctx->r31));
    GAME_CALL_STATIC(1, 800314E4);
    ctx->r31 = S32(u32(rdram, frame + 4));
    pop_frame(ctx, 8);
    return int32_t(U32(ctx->r1));
}

// Calls func_80031300 in an 8-byte frame that saves ra; the word of table
// `special` + at when at is not 0, else of table `plain` + v0.
uint32_t offset_table_word(uint8_t* rdram, zarnet_context* ctx, uint32_t special, uint32_t plain) {
    const uint32_t frame = push_frame(ctx, 8);
    put32(rdram, frame + 4, U32(ctx->r31));
    GAME_CALL(80031300);
    ctx->r31 = S32(u32(rdram, frame + 4));
    pop_frame(ctx, 8);
    const uint32_t at = U32(ctx->r1);
    return at != 0 ? u32(rdram, special + at) : u32(rdram, plain + U32(ctx->r2));
}

// The part-id groups +0xB0/+0xB8 (1964 and 1965 with halfwords `b`, `c`, 0),
// the doubleword +0xC0, the halfwords +0x25E..+0x262 and words +0x264/+0x268
// that two of the rewrites set alike; at = 5391.
void set_part_groups(uint8_t* rdram, zarnet_context* ctx, uint32_t record, uint16_t b, uint16_t c) {
    put16(rdram, record + 0xB0, 1964);
    put16(rdram, record + 0xB2, b);
    put16(rdram, record + 0xB4, c);
    put16(rdram, record + 0xB6, 0);
    put16(rdram, record + 0xB8, 1965);
    put16(rdram, record + 0xBA, b);
    put16(rdram, record + 0xBC, c);
    put16(rdram, record + 0xBE, 0);
    put32(rdram, record + 0xC0, 0);
    put32(rdram, record + 0xC4, 0);
    put16(rdram, record + 0x25E, 39396);
    put16(rdram, record + 0x260, 39396);
    put16(rdram, record + 0x262, 0);
    put32(rdram, record + 0x264, 0);
    put32(rdram, record + 0x268, 0);
    ctx->r1 = S32(5391);
}

} // namespace

// ---- text codes, entry records, heap release (0x8002C560 ...) --------------------

// Text codes 0xFE00-0xFE43 and 0xFFE0-0xFFEC are 16-byte entries of the table
// at 0x8002C050; any other code goes on to ovl_a's own text lookup after its
// first two instructions (sp lowered by 24, a1 = the code).
GAME_FUNC(main_1050, 8002C560, 0x48) {
    const uint32_t code = U32(ctx->r4);
    if (code - 0xFE00 < 68) {
        ctx->r2 = S32(kTextCodeTable + 16 * (code - 0xFE00 + 13));
        return;
    }
    if (code - 0xFFE0 < 13) {
        ctx->r2 = S32(kTextCodeTable + 16 * (code - 0xFFE0));
        return;
    }
    ctx->r29 = S32(sp(ctx) - 24);
    ctx->r5 = ctx->r4;
    GAME_TAIL_LOOKUP(0x800E9EF0);
}

// End of the entry-record lookup (v0 = record, v1 = index): a record of the
// entry-record block whose byte +10 equals the low five bits of its own
// entry's byte +4 (32 or more) takes that byte. v0 is kept.
GAME_FUNC(main_1050, 8002C5A8, 0x60) {
    const uint32_t block = u32(rdram, 0x8003FD90);
    if (block == 0) return;
    const uint32_t record = U32(ctx->r2);
    const uint32_t index = U32(ctx->r3);
    const uint32_t offset = record - block;
    if (offset >= 115 * 192) return;
    if (offset != 192 * index) return;
    const uint8_t c = u8(rdram, u32(rdram, 0x8003FAB0 + 4 * index) + 4);
    if (c >= 32 && (c & 31) == u8(rdram, record + 10)) put8(rdram, record + 10, c);
}

// Deferred heap release: frees the block set aside last time, sets aside the
// pending one, and clears the halfword 0x80056360.
GAME_STATIC_FUNC(main_1050, 1, 8002C610, 0x220) {
    const uint32_t now = u32(rdram, 0x8002C60C);
    put32(rdram, 0x8002C60C, u32(rdram, 0x8002C608));
    put32(rdram, 0x8002C608, 0);
    if (now != 0) {
        const uint32_t frame = push_frame(ctx, 24);
        put32(rdram, frame + 16, U32(ctx->r31));
        ctx->r4 = S32(now);
        GAME_CALL(80000A00);
        ctx->r31 = S32(u32(rdram, frame + 16));
        pop_frame(ctx, 24);
    }
    put16(rdram, 0x80056360, 0);
}

// ---- halfword substitutions and far stubs (0x80030C5C ...) -----------------------

// a0 = the halfword at s0, or the substitute one for 0x8016B15E.
GAME_FUNC(main_1050, 80030C5C, 0x20) {
    const uint32_t at = U32(ctx->r16);
    ctx->r4 = u16(rdram, at == kSubstitutedHalfword ? kSubstituteHalfwords : at);
}

// a0 = (the halfword at t5) + s3, or substitute halfword s3 for 0x8016B15E.
GAME_FUNC(main_1050, 80030C7C, 0x2C) {
    const uint32_t at = U32(ctx->r13);
    const uint32_t index = U32(ctx->r19);
    if (at == kSubstitutedHalfword) {
        ctx->r4 = u16(rdram, kSubstituteHalfwords + 2 * index);
    } else {
        ctx->r4 = S32(u16(rdram, at) + index);
    }
}

// ovl_c text drawing goes on at 0x8012B278 with v0 = 9.
GAME_FUNC(main_1050, 80030CA8, 0x14) {
    ctx->r2 = 9;
    GAME_TAIL_LOOKUP(0x8012B278);
}

// Far-code entries: the participant blend loop, the vertex transform step and
// the builder chain's far step.
GAME_FUNC(main_1050, 80030D0C, 0x1C) { FAR_JUMP(0x1D6A0); }
GAME_FUNC(main_1050, 80030D28, 0x1C) { FAR_JUMP(0x1D830); }
GAME_FUNC(main_1050, 80030D44, 0x1C) { FAR_JUMP(0x1C010); }

// End of the far participant loop: restores what its 96-byte frame saved
// (f0, f2 ... f18, v0, v1, a0-a3, ra and the rounding mode of the float
// control word), releases it and goes on in the far slot pass with t0 =
// 0x800A3680 and t1 = its halfword.
GAME_FUNC(main_1050, 80030D60, 0xD0) {
    static constexpr int kHostModes[4] = {FE_TONEAREST, FE_TOWARDZERO, FE_UPWARD, FE_DOWNWARD};
    const uint32_t frame = sp(ctx);
    fpr* f = zarnet_fpr_slots(ctx);
    for (uint32_t i = 0; i < 10; ++i) f[2 * i].u32l = u32(rdram, frame + 4 * i);
    ctx->r2 = S32(u32(rdram, frame + 0x28));
    ctx->r3 = S32(u32(rdram, frame + 0x2C));
    ctx->r4 = S32(u32(rdram, frame + 0x30));
    ctx->r5 = S32(u32(rdram, frame + 0x34));
    ctx->r6 = S32(u32(rdram, frame + 0x38));
    ctx->r7 = S32(u32(rdram, frame + 0x3C));
    ctx->r31 = S32(u32(rdram, frame + 0x40));
    std::fesetround(kHostModes[u32(rdram, frame + 0x44) & 3]);
    pop_frame(ctx, 96);
    constexpr uint32_t kPartGroups = slots::kFigureRecord.base + 0xB0;
    ctx->r8 = S32(kPartGroups);
    ctx->r9 = u16(rdram, kPartGroups);
    FAR_JUMP(-0x334C);
}

// ---- object-slot record rewrites (0x80031300 ...) ----------------------------------

// at = the special table offset for slot record s1 when v0 is 36: 200 for
// slot value 7, 196 for 9 or 268, 188 for 259 or 260, else 0. t0-t3 are kept.
GAME_FUNC(main_1050, 80031300, 0xF4) {
    uint32_t at = 0;
    if (U32(ctx->r2) == 36) {
        if (const uint32_t word = slot_value_word(U32(ctx->r17))) {
            switch (slot_value(rdram, word)) {
            case 7: at = 200; break;
            case 9:
            case 268: at = 196; break;
            case 259:
            case 260: at = 188; break;
            default: break;
            }
        }
    }
    ctx->r1 = S32(at);
}

// Builder offset words: the special table at the slot's offset, else the
// plain table at v0 (result in v1, or v0 for the next two).
GAME_STATIC_FUNC(main_1050, 1, 800313F4, 0x40) {
    ctx->r3 = S32(offset_table_word(rdram, ctx, 0x8004438C, 0x80045140));
}

GAME_STATIC_FUNC(main_1050, 1, 80031434, 0x40) {
    ctx->r2 = S32(offset_table_word(rdram, ctx, 0x80044BAC, 0x800451C0));
}

GAME_STATIC_FUNC(main_1050, 1, 80031474, 0x70) {
    ctx->r2 = S32(offset_table_word(rdram, ctx, 0x8004438C, 0x80045140));
}

// at = the slot value of record s1 (or -1 for another record) when the
// builder that called the entrant returns to 0x800FD190 (its saved ra at
// sp + 0x2D8); otherwise -1. t0-t3 are kept.
GAME_STATIC_FUNC(main_1050, 1, 800314E4, 0x9C) {
    int32_t at = -1;
    if (u32(rdram, sp(ctx) + 0x2D8) == 0x800FD190) {
        if (const uint32_t word = slot_value_word(U32(ctx->r17))) at = slot_value(rdram, word);
    }
    ctx->r1 = S32(uint32_t(at));
}

// Record kind 1947 (a1): s3 = 25.
GAME_STATIC_FUNC(main_1050, 1, 80031660, 0x30) {
    if (U32(ctx->r5) == 1947) ctx->r19 = 25;
    ctx->r2 = S32(0x80040000 + U32(ctx->r19));
}

// Kind index step: kind v0 goes on as 4 x v0 (v0 = 0 ends the kinds); in the
// special case 2564 slot 119 becomes kind 1944.
GAME_FUNC(main_1050, 80031580, 0x88) {
    const int32_t mode = s32(rdram, kFrontEndMode);
    if (mode == -2) {
        ctx->r1 = 9;
    } else if (special_mode(rdram) && special_mode_result(rdram, ctx) == 2564) {
        if (U32(ctx->r20) == 119) {
            const uint32_t record = U32(ctx->r17);
            put16(rdram, record + 0x158, 1944);
            put16(rdram, record + 0x15A, 0);
        }
        GAME_TAIL_CALL(80019248);
    }
    if (U32(ctx->r2) == 0) {
        GAME_TAIL_CALL(80019248);
    }
    ctx->r2 = S32(4 * U32(ctx->r2));
    GAME_TAIL_CALL(800190B8);
}

// Record kind 1944: its second part ids; the builder's epilogue follows with
// ra from the builder's frame.
GAME_FUNC(main_1050, 80031608, 0x58) {
    const uint32_t record = U32(ctx->r17);
    if (u16(rdram, record + 0x158) != 1944) {
        GAME_TAIL_CALL(800318D0);
    }
    put16(rdram, record + 0x234, 1947);
    put16(rdram, record + 0x236, 1946);
    put16(rdram, record + 0x238, 1973);
    put16(rdram, record + 0x23A, 1972);
    put8(rdram, record + 0x24D, 0);
    put16(rdram, record + 0x23C, 1949);
    put16(rdram, record + 0x23E, 1948);
    put16(rdram, record + 0x228, 0);
    put16(rdram, record + 0x22A, 0);
    ctx->r31 = S32(u32(rdram, sp(ctx) + 0x284));
    GAME_TAIL_CALL(8001A830);
}

// Selection byte of ovl_b's builder: record part 6899 takes 132.
GAME_FUNC(main_1050, 800317C0, 0x1C) {
    const uint32_t record = U32(ctx->r17);
    if (u16(rdram, record + 0x2FC) == 6899) {
        ctx->r3 = 132;
        put16(rdram, record + 0x2FE, 132);
        GAME_TAIL_LOOKUP(0x80123660);
    }
    ctx->r3 = u8(rdram, U32(ctx->r16));
    GAME_TAIL_CALL(80019440);
}

// List-size steps: the selection byte at s0, or the signed size byte of list
// v0 (0x6B98 on) for a slot record s1.
GAME_FUNC(main_1050, 800317DC, 0x18) {
    if (U32(ctx->r16) != 0) {
        ctx->r3 = u8(rdram, U32(ctx->r16));
        GAME_TAIL_CALL(80019440);
    }
    ctx->r2 = S32(int32_t(s8(rdram, U32(ctx->r2) + 0x6B98)));
    GAME_TAIL_CALL(8001BABC);
}

GAME_FUNC(main_1050, 800317F4, 0x18) {
    if (U32(ctx->r17) == 0) {
        GAME_TAIL_CALL(8001BC54);
    }
    ctx->r2 = S32(int32_t(s8(rdram, U32(ctx->r2) + 0x6B98)));
    GAME_TAIL_CALL(8001BABC);
}

GAME_FUNC(main_1050, 8003180C, 0x18) {
    if (U32(ctx->r17) == 0) {
        GAME_TAIL_CALL(8001BC54);
    }
    ctx->r2 = S32(int32_t(s8(rdram, U32(ctx->r2) + 0x6B98)));
    GAME_TAIL_CALL(8001BBA8);
}

// Kind s6 9 in the special case 2564 becomes kind 0.
GAME_FUNC(main_1050, 80031824, 0x54) {
    ctx->r1 = 9;
    if (U32(ctx->r22) == 9 && special_mode(rdram) && special_mode_result(rdram, ctx) == 2564) {
        ctx->r22 = 0;
        ctx->r2 = 0;
        GAME_TAIL_CALL(80018E70);
    }
    ctx->r2 = S32(U32(ctx->r22) << 16);
    if ((U32(ctx->r22) & 0xFFFF) < 29) {
        GAME_TAIL_CALL(80018E70);
    }
    GAME_TAIL_CALL(80018F58);
}

// Record kind 1966: its last part ids; then the far rewrites.
GAME_FUNC(main_1050, 800318D0, 0x40) {
    const uint32_t record = U32(ctx->r17);
    if (u16(rdram, record + 0x158) == 1966) {
        put16(rdram, record + 0x23C, 5833);
        put16(rdram, record + 0x23E, 5832);
    }
    FAR_JUMP(0x1BA28);
}

// Slots 5 and 8 (s4) in the special case 1794 start at kind 0.
GAME_FUNC(main_1050, 80031AC0, 0x68) {
    const int32_t mode = s32(rdram, kFrontEndMode);
    if (mode == -2) {
        ctx->r1 = 9;
    } else if (special_mode(rdram) && special_mode_result(rdram, ctx) == 1794) {
        const uint32_t slot = U32(ctx->r20);
        if (slot == 5 || slot == 8) ctx->r22 = 0;
    }
    GAME_TAIL_CALL(80031824);
}

// Special-mode rewrites of slots 5 and 8 (s4) in the case 1794; other cases
// go on by kind or to the far rewrites.
GAME_FUNC(main_1050, 80031B28, 0xD8) {
    const int32_t mode = s32(rdram, kFrontEndMode);
    if (mode == -2) {
        ctx->r1 = 9;
        GAME_TAIL_CALL(80031580);
    }
    if (!special_mode(rdram)) {
        GAME_TAIL_CALL(80031580);
    }
    if (special_mode_result(rdram, ctx) != 1794) {
        GAME_TAIL_CALL(80031E68);
    }
    const uint32_t record = U32(ctx->r17);
    const uint32_t slot = U32(ctx->r20);
    if (slot == 5) {
        put16(rdram, record + 0x158, 1954);
        put16(rdram, record + 0x154, 1956);
        put16(rdram, record + 0x156, 0);
        put16(rdram, record + 0x15A, 0);
        GAME_TAIL_CALL(80019248);
    }
    if (slot == 8) {
        const uint32_t source = u32(rdram, 0x80040F78 + 4 * U32(ctx->r19));
        put16(rdram, record + 0x10, u16(rdram, source + 2));
        put16(rdram, record + 0x18, u16(rdram, source + 4));
        put16(rdram, record + 0x158, 1950);
        put16(rdram, record + 0x154, 1952);
        put16(rdram, record + 0x156, 0);
        put16(rdram, record + 0x15A, 0);
        GAME_TAIL_CALL(80019248);
    }
    ctx->r1 = S32(slot - 8);
    GAME_TAIL_CALL(80031580);
}

// A slot object whose record carries the part groups 1964/1965: re-links its
// three nodes when they still stand as the game built them. sp is lowered by
// 16 for t0-t3, released by the far routine reached either way.
GAME_FUNC(main_1050, 80031C00, 0x74) {
    const uint32_t frame = push_frame(ctx, 16);
    put32(rdram, frame + 0, U32(ctx->r8));
    put32(rdram, frame + 4, U32(ctx->r9));
    put32(rdram, frame + 8, U32(ctx->r10));
    put32(rdram, frame + 12, U32(ctx->r11));
    const uint32_t offset = U32(ctx->r4) - slots::kPartNodes.base;
    if (offset % slots::kPartNodes.stride == 0 && offset / slots::kPartNodes.stride < slots::kSlots) {
        const uint32_t record = slots::kFigureRecord.at(offset / slots::kPartNodes.stride);
        if (u16(rdram, record + 0xB0) == 1964 && u16(rdram, record + 0xB8) == 1965) {
            GAME_TAIL_CALL(80031878);
        }
    }
    FAR_JUMP(-0x4EC);
}

// The re-link, all or nothing: A = a0 + 0xDC, B = a0 + 0x294, C = a0 + 0x13C4.
GAME_FUNC(main_1050, 80031878, 0x58) {
    const uint32_t object = U32(ctx->r4);
    const uint32_t a = object + 0xDC;
    const uint32_t b = object + 0x294;
    const uint32_t c = object + 0x13C4;
    if (u32(rdram, a + 4) == c && u32(rdram, b + 4) == 0 && u32(rdram, c) == a && u32(rdram, c - 0xDC) == a) {
        put32(rdram, a + 4, 0);
        put32(rdram, b + 4, c);
        put32(rdram, c, b);
        put32(rdram, c - 0xDC, b);
    }
    GAME_TAIL_CALL(80031C74);
}

// On to the far re-parenting, and to the far slot rewrites.
GAME_FUNC(main_1050, 80031C74, 0x1C) { FAR_JUMP(-0x4EC); }

GAME_FUNC(main_1050, 80031E68, 0x20) { FAR_JUMP(0x1B9A0); }

// Rewrites by code (at), slot index s3 and kind s6 entered from the far code.
GAME_FUNC(main_1050, 80031E88, 0xE8) {
    const uint32_t record = U32(ctx->r17);
    const uint32_t code = U32(ctx->r1);
    const uint32_t slot = U32(ctx->r19);
    const uint32_t kind = U32(ctx->r22);
    if (code == 0 || code == 1029 || code == 1031) {
        if (kind != 13) {
            ctx->r1 = S32(4 * slot);
            GAME_TAIL_CALL(80031580);
        }
        const uint16_t f = code == 0 ? 1546 : 5796;
        const uint32_t source = u32(rdram, 0x80042CD0 + 4 * slot);
        put16(rdram, record + 0x10, u16(rdram, source + 2));
        put16(rdram, record + 0x18, u16(rdram, source + 4));
        put32(rdram, record + 0x154, 0);
        put16(rdram, record + 0x158, f);
        put16(rdram, record + 0x15A, 0);
        set_part_groups(rdram, ctx, record, 1963, f);
        GAME_TAIL_CALL(80019248);
    }
    if (code == 515) {
        if (kind != 7) {
            ctx->r1 = S32(4 * slot);
            GAME_TAIL_CALL(80031580);
        }
        const uint32_t source = u32(rdram, u32(rdram, 0x8004515C) + 4 * slot);
        put16(rdram, record + 0x58, u16(rdram, source + 0x10));
        put16(rdram, record + 0x60, u16(rdram, source + 0x12));
        put16(rdram, record + 0x80, u16(rdram, source + 0x1A));
        put16(rdram, record + 0x98, u16(rdram, source + 0x20));
        put8(rdram, record + 0x248, uint8_t(u8(rdram, record + 0x248) | 0x10));
        put16(rdram, record + 0x158, 1966);
        for (uint32_t field : {0x170u, 0x174u, 0x184u, 0x190u}) {
            put16(rdram, record + field, 5826);
            put16(rdram, record + field + 2, 0);
        }
        put16(rdram, record + 0x154, 1968);
        put16(rdram, record + 0x156, 0);
        put16(rdram, record + 0x15A, 0);
        ctx->r1 = 1968;
        GAME_TAIL_CALL(80019248);
    }
    ctx->r1 = S32(kind - 7);
    GAME_TAIL_CALL(80031580);
}

// Part groups 1964/1965 with v0 and v1; for v1 = 5391 the four bytes
// +0x264..+0x267 take byte s2 + 7.
GAME_FUNC(main_1050, 80031F70, 0x78) {
    const uint32_t record = U32(ctx->r17);
    set_part_groups(rdram, ctx, record, uint16_t(U32(ctx->r2)), uint16_t(U32(ctx->r3)));
    if (U32(ctx->r3) == 5391) {
        const uint8_t b = u8(rdram, U32(ctx->r18) + 7);
        for (uint32_t i = 0; i < 4; ++i) put8(rdram, record + 0x264 + i, b);
    }
    GAME_TAIL_CALL(80019248);
}

// t7 = the kind of the record at t1 by its halfwords +0, +8, +16: 3 for
// (2929, 2930, 2931), 2 for (1964, 1965, 0), else 0.
GAME_FUNC(main_1050, 80031FE8, 0x68) {
    const uint32_t record = U32(ctx->r9);
    const uint16_t a = u16(rdram, record), b = u16(rdram, record + 8), c = u16(rdram, record + 16);
    uint32_t kind = 0;
    if (a == 2929 && b == 2930 && c == 2931) kind = 3;
    if (a == 1964 && b == 1965 && c == 0) kind = 2;
    ctx->r15 = kind;
}
