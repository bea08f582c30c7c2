// Field editor lookups and pickers of the pre-match tail (ovl_c): the text
// source of a field id (one branch reaches the fan edition's item records
// through a trampoline), the field descriptor bytes, the grid sizes by the
// grid object's kind, and the date and number pickers that fill a value
// part by part from the cell under the cursor.
//
// The pickers' continuations are entered by jumps from the routine before
// them with its frame built (s0 column, s1 row, s2 the grid object); each
// restores that frame and returns to the first routine's caller.
#include "prematch/prematch_calls.hpp"
#include "prematch_field_editor.hpp"

using namespace game_code::prematch;
using namespace game_code::prematch::logic;
using namespace game_code::prematch::field_editor;
namespace of = game_code::prematch::state::object_field;

GAME_DECL(800094BC);
GAME_DECL(80032540);
GAME_DECL(800A0050);
GAME_DECL(800EA1B4);
GAME_DECL(800EA394);
GAME_DECL(800F6ADC);
GAME_DECL(8015BFC0);
GAME_DECL(8015C65C);
GAME_DECL(8015C728);
GAME_DECL(8015C81C);
GAME_DECL(8015C938);
GAME_DECL(8015C970);

namespace {

constexpr uint32_t kDaysTable = 0x80170A14;

// The pickers' frame: s0-s2 and ra.
constexpr uint32_t kFrame = 0x28, kSaved = 0x10, kRa = 0x1C;

int32_t days_in(const uint8_t* rdram, int32_t month, int32_t year) {
    if (month < 1 || month > 12) return 31;
    if (month == 2) return (year % 4 == 0 && (year % 100 != 0 || year % 400 == 0)) ? 29 : 28;
    return u8(rdram, kDaysTable + uint32_t(month - 1));
}

void open_frame(uint8_t* rdram, zarnet_context* ctx) {
    const uint32_t at = push_frame(ctx, kFrame);
    for (uint32_t i = 0; i < 3; ++i) put32(rdram, at + kSaved + 4 * i, U32((&ctx->r16)[i]));
    put32(rdram, at + kRa, U32(ctx->r31));
}
void close_frame(uint8_t* rdram, zarnet_context* ctx) {
    const uint32_t at = sp(ctx);
    for (uint32_t i = 0; i < 3; ++i) (&ctx->r16)[i] = S32(u32(rdram, at + kSaved + 4 * i));
    ctx->r31 = S32(u32(rdram, at + kRa));
    pop_frame(ctx, kFrame);
}

// The working text rebuilt from the packed value by `format`.
void reformat(uint8_t* rdram, zarnet_context* ctx, TranslatedFunc* format, uint32_t vram, uint32_t packed) {
    PM_CALL(800094BC, kWorking, 52);
    PM_CALL(80032540, kWorking, 25);
    call_routine(rdram, ctx, format, vram, kWorking, packed, 1);
}

} // namespace

// ---- text sources and descriptors --------------------------------------------------------------

// v0 = v1 = the address of field a0's stored text, 0 for none.
GAME_FUNC(ovl_c, 8015BE18, 0xA4) {
    const uint32_t id = U32(ctx->r4);
    const auto f = enter(rdram, ctx, 0x18);
    uint32_t p = 0;
    switch (int32_t(id) - 0x5102) {
    case 0:
    case 12:
    case 13:
    case 18: p = 0x80118E18; break;
    case 1:
    case 19: p = 0x80118E3A; break;
    case 8: {
        const uint32_t o = u32(rdram, 0x8017789C) + object::kSize * 3;
        const int32_t r = s16(rdram, o + of::kHomeX), c = s16(rdram, o + of::kHomeY);
        p = u32(rdram, 0x80119398 + 4 * uint32_t(2 * r + c));
        break;
    }
    case 9: p = u32(rdram, st::kGroupRecord) + 0x22; break;
    case 10: p = uint32_t(PM_CALL(800F6ADC, uint32_t(int32_t(s16(rdram, 0x801768B4))))); break;
    case 11: p = 0x80176400 + 34 * uint32_t(int32_t(s8(rdram, 0x800A4AB4))); break;
    case 16: p = 0x800B5D20 + 58 * uint32_t(int32_t(s8(rdram, 0x800A1B90))); break;
    case 17: // the current item's text; none without an item
        if (const int32_t n = s32(rdram, st::kSelection); n < 0 || n > 30) break;
        ctx->r2 = S32(u32(rdram, st::kSelection));
        ctx->r3 = S32(U32(ctx->r2) * 37);
        GAME_TAIL_CALL(800A0050);
    case 20: p = 0x800A3410; break;
    case 21: p = 0x800A342A + 24 * u32(rdram, 0x801764DC); break;
    default: break;
    }
    leave(rdram, ctx, f);
    ctx->r2 = S32(p);
    ctx->r3 = S32(p);
}

// After the trampoline: v0 = the record table + 120, v1 = 37 * the item.
GAME_FUNC(ovl_c, 8015BEBC, 0xA4) {
    ctx->r2 = S32(U32(ctx->r2) + 4 * U32(ctx->r3));
    ctx->r3 = ctx->r2;
    leave(rdram, ctx, {sp(ctx), 0x18});
}

namespace {
void descriptor_byte(uint8_t* rdram, zarnet_context* ctx, uint32_t b) {
    ctx->r4 = S32((U32(ctx->r4) & 0x7F) * 4);
    ctx->r2 = u8(rdram, kDescriptors + U32(ctx->r4) + b);
}
} // namespace

GAME_FUNC(ovl_c, 8015BF60, 0x18) { descriptor_byte(rdram, ctx, 0); }
// The field's capacity.
GAME_FUNC(ovl_c, 8015BF78, 0x18) { descriptor_byte(rdram, ctx, 1); }
// The field's flags.
GAME_FUNC(ovl_c, 8015BF90, 0x18) { descriptor_byte(rdram, ctx, 2); }
GAME_FUNC(ovl_c, 8015BFA8, 0x18) { descriptor_byte(rdram, ctx, 3); }

// Grid sizes from the kind of grid object a0; v0 = the rows.
GAME_FUNC(ovl_c, 8015BFC0, 0xF4) {
    const uint32_t o = U32(ctx->r4);
    const uint8_t k = u8(rdram, o + of::kKind + 1);
    uint32_t columns = 15, rows = 6;
    if (k & 0x80) {
        rows = 269;
    } else if (k == 0x40) {
        columns = 5, rows = 20;
    } else if (k == 0x44) {
        columns = 6, rows = 2;
    } else if (k == 0x45) {
        columns = 7;
        rows = uint32_t((int32_t(s16(rdram, o + of::kHomeX)) + 6) / 7);
        ctx->r3 = S32(rows);
    } else if (k == 0x48) {
        columns = 6, rows = 6;
    } else if (k == 0x49) {
        columns = 3, rows = 5;
    }
    put32(rdram, kColumns, columns);
    put32(rdram, kRows, rows);
    ctx->r2 = S32(rows);
}

// ---- preparing a part --------------------------------------------------------------------------

// The grid of the current part, the cursor on the current value.
GAME_FUNC(ovl_c, 8015C65C, 0xCC) {
    open_frame(rdram, ctx);
    const uint32_t g = grid(rdram);
    ctx->r18 = S32(g);
    const int32_t part = s32(rdram, kPart);
    if (part == 1) {
        put16(rdram, g + of::kKind, 0x7C44);
        put16(rdram, g + of::kValue, 0);
        const int32_t e = s32(rdram, kMonth) - 1;
        ctx->r16 = S32(uint32_t(e - 6 * (e / 6)));
        ctx->r17 = S32(uint32_t(e / 6));
        GAME_TAIL_CALL(8015C81C);
    }
    if (part == 0) {
        put16(rdram, g + of::kKind, 0x7C40);
        put16(rdram, g + of::kValue, 0);
        const int32_t e = s32(rdram, kYear) - 1950;
        ctx->r16 = S32(uint32_t(e % 5));
        ctx->r17 = S32(uint32_t(e / 5));
        GAME_TAIL_CALL(8015C81C);
    }
    ctx->r2 = 0x7C45;
    GAME_TAIL_CALL(8015C728);
}

// The day grid: v0 = its kind; the month's days into +0x74.
GAME_FUNC(ovl_c, 8015C728, 0xF4) {
    const uint32_t g = U32(ctx->r18);
    put16(rdram, g + of::kKind, uint16_t(U32(ctx->r2)));
    put16(rdram, g + of::kHomeX, uint16_t(days_in(rdram, s32(rdram, kMonth), s32(rdram, kYear))));
    const int32_t e = s32(rdram, kDay) - 1;
    ctx->r16 = S32(uint32_t(e % 7));
    ctx->r17 = S32(uint32_t(e / 7));
    GAME_TAIL_CALL(8015C81C);
}

// Grid sizes, then the cursor at column s0, row s1, scrolling past row 5.
GAME_FUNC(ovl_c, 8015C81C, 0x80) {
    const uint32_t g = U32(ctx->r18);
    const int32_t column = int32_t(U32(ctx->r16));
    int32_t row = int32_t(U32(ctx->r17));
    const int32_t rows = PM_CALL(8015BFC0, g);
    if (s32(rdram, kCursorColumn) == int32_t(kSideMenu)) {
        ctx->r2 = row < 6 ? 1 : 0;
    } else {
        put32(rdram, kCursorColumn, uint32_t(column));
        if (row > 5) {
            const int32_t scroll = std::min(row, rows - 6);
            put16(rdram, g + of::kValue, uint16_t(scroll));
            row -= scroll;
        }
        put32(rdram, kCursorRow, uint32_t(row));
    }
    close_frame(rdram, ctx);
}

// ---- date cell chosen --------------------------------------------------------------------------

GAME_FUNC(ovl_c, 8015C89C, 0x9C) {
    open_frame(rdram, ctx);
    const uint32_t g = grid(rdram);
    const int32_t c = s32(rdram, kCursorColumn), r = s32(rdram, kCursorRow);
    const int32_t part = s32(rdram, kPart);
    if (part == 2) {
        ctx->r5 = S32(g);
        GAME_TAIL_CALL(8015C938);
    }
    if (part == 1) put32(rdram, kMonth, uint32_t(c + 6 * r + 1));
    else put32(rdram, kYear, uint32_t(1950 + 5 * (s16(rdram, g + of::kValue) + r) + c));
    GAME_TAIL_CALL(8015C970);
}

// A day on grid a1; a cell past the month's end does nothing.
GAME_FUNC(ovl_c, 8015C938, 0x38) {
    const int32_t day = s32(rdram, kCursorColumn) + 7 * s32(rdram, kCursorRow) + 1;
    if (day > s16(rdram, U32(ctx->r5) + of::kHomeX)) {
        close_frame(rdram, ctx);
        return;
    }
    put32(rdram, kDay, uint32_t(day));
    GAME_TAIL_CALL(8015C970);
}

// The day held within the month, the date packed and shown, the next part.
GAME_FUNC(ovl_c, 8015C970, 0x17C) {
    const int32_t year = s32(rdram, kYear), month = s32(rdram, kMonth);
    const int32_t days = days_in(rdram, month, year);
    if (s32(rdram, kDay) > days) put32(rdram, kDay, uint32_t(days));
    const uint32_t packed = (uint32_t(s32(rdram, kDay)) + 512 * uint32_t(year) + 32 * uint32_t(month) - 15360) & 0xFFFF;
    put32(rdram, kPacked, packed);
    reformat(rdram, ctx, func_800EA1B4, 0x800EA1B4, packed);
    const int32_t part = s32(rdram, kPart);
    if (part == 2) {
        to_side_menu(rdram);
    } else {
        put32(rdram, kPart, uint32_t(part + 1));
        GAME_CALL(8015C65C);
    }
    close_frame(rdram, ctx);
}

// ---- number cell chosen ------------------------------------------------------------------------

GAME_FUNC(ovl_c, 8015CAEC, 0x1AC) {
    const auto f = enter(rdram, ctx, 0x18);
    const int32_t c = s32(rdram, kCursorColumn), r = s32(rdram, kCursorRow);
    const int32_t part = s32(rdram, kPart);
    if (part == 1) put32(rdram, kTenths, uint32_t(10 * c));
    else if (part == 0) put32(rdram, kWhole, uint32_t(6 * r + c));
    const int32_t tenths = s32(rdram, kTenths);
    const uint32_t packed = uint8_t(s32(rdram, kWhole) * 8 + tenths / 10);
    put32(rdram, kPacked, packed);
    reformat(rdram, ctx, func_800EA394, 0x800EA394, packed);
    if (part == 1) {
        to_side_menu(rdram);
    } else {
        put32(rdram, kPart, 1);
        put32(rdram, kCursorRow, 5);
        put32(rdram, kCursorColumn, uint32_t(tenths / 10));
    }
    leave(rdram, ctx, f);
}
