// Screen 10's command routine (ovl_c): a grid of two columns in which a
// cell is picked and then copied or swapped onto a second one. Entry grids
// (mode bit 0) hold the editable entries 0xC01-0xC10 and 0xD01-0xD10, item
// grids the item records 0-15.
//
// The fan edition patched two instructions with trampolines that form the
// item record table's address; the routine's item-grid action and its
// reload command resume after them inside the routine's 232-byte frame and
// release it themselves.
#include "prematch_screen10.hpp"

using namespace game_code::prematch;
using namespace game_code::prematch::screen10;

GAME_DECL(800A0028);
GAME_DECL(800A003C);
GAME_DECL(800F716C);
GAME_DECL(800F51D4);
GAME_DECL(800F8110);
GAME_DECL(800F8144);
GAME_DECL(800FB324);
GAME_DECL(800FB7F0);
GAME_DECL(800FBC9C);
GAME_DECL(8010128C);
GAME_DECL(8011A2E0);
GAME_DECL(8011D958);
GAME_DECL(80032220);
GAME_DECL(801593C4);
GAME_DECL(8015A150);
GAME_DECL(8015A82C);
GAME_DECL(8015AD70);
GAME_DECL(8015B7E8);
GAME_DECL(8015FB70);
GAME_DECL(80166498);
GAME_DECL(80166C34);

namespace {

constexpr uint32_t kFrame = 0xE8, kS0 = 0xC8, kRa = 0xE4; // s0-s6 from +0xC8
// The buffer runs from +0x20 to +0xB4 for 148 bytes, below the saved registers at +0xC8. At most
// 168 bytes fit before a copy would overwrite the saved s0.
constexpr uint32_t kSwapBuffer = 0x20;                     // 148 bytes inside the frame
constexpr int32_t kNoScreen = 512;
constexpr uint32_t kLeaveGrid = 7;
constexpr uint16_t kHoldKind = 1574, kInfoKind = 1576, kSwapKind = 1575;
constexpr uint16_t kSaveButton = 1591, kBackButton = 1588;
constexpr uint32_t kChosenCount = 0x800B62E8;
constexpr uint32_t kItemCursor = 0x8016A584;
constexpr int32_t kPopUp = 1101;

uint32_t command(const zarnet_context* ctx) { return U32(ctx->r21); }
// Object 4's value field holds the index of the button the grid was entered from, so this reads
// that button's object and not the focused grid column. enter_grid stores the index, and its kind
// then decides what a press on a cell does.
uint32_t cursor_object(const uint8_t* rdram) { return object_of(rdram, u16(rdram, object_of(rdram, 4) + of::kValue)); }
uint16_t cursor_kind(const uint8_t* rdram) { return u16(rdram, cursor_object(rdram) + of::kKind); }
int32_t column(const uint8_t* rdram) { return s32(rdram, kColumn); }
int32_t row(const uint8_t* rdram) { return s32(rdram, kRow); }

// Closes the 232-byte frame opened by 8015AD70, also for the two resumed routines, which open none
// of their own. It must run once on each path out. v0 is set last, so the result is computed while
// the frame is still open.
void finish(uint8_t* rdram, zarnet_context* ctx, int32_t result) {
    const uint32_t at = sp(ctx);
    for (uint32_t i = 0; i < 7; ++i) (&ctx->r16)[i] = S32(u32(rdram, at + kS0 + 4 * i));
    ctx->r31 = S32(u32(rdram, at + kRa));
    pop_frame(ctx, kFrame);
    ctx->r2 = result;
}

// The common way out: the return counter drops unless the command was 7.
void exit_10(uint8_t* rdram, zarnet_context* ctx) {
    // The command lives in s5, which finish reloads with the caller's value, so this test has to
    // come before it.
    if (command(ctx) != kLeaveGrid) pop_return(rdram);
    finish(rdram, ctx, 10);
}

// Undoes the hold set up in 8015B310: columns 6 and 7 lose flag 2, the grid kind loses 0x80, and
// grid and marker start their transitions back.
void leave_hold(uint8_t* rdram) {
    const uint32_t grid = object_of(rdram, 8), marker = object_of(rdram, 9);
    set_flags(rdram, object_of(rdram, 6), 0, 2);
    set_flags(rdram, object_of(rdram, 7), 0, 2);
    put16(rdram, grid + of::kKind, uint16_t(u16(rdram, grid + of::kKind) & ~0x80u));
    start_transition(rdram, grid, 5, kPairMode5);
    putf(rdram, marker + of::kY, float(layout_y(rdram, grid)));
    start_transition(rdram, marker, 3, kPairMode1);
    set_flags(rdram, object_of(rdram, 4), 2);
    set_flags(rdram, object_of(rdram, 5), 2);
    put32(rdram, st::kSoundCue, 0x418);
    // kHeld is the held column, 0 or 1, and the columns are objects 6 and 7, so a held 1 puts the
    // focus back on 7. It must be read before the next line clears it.
    put16(rdram, kFocus, uint16_t(s32(rdram, kHeld) + 6));
    put32(rdram, kHeld, 0xFFFFFFFF);
}

// Leaves the grid for the button row, reversing enter_grid: the focus returns to the button index
// kept in object 4's value, and buttons 0-2 lose their low four flag bits. Object 4 becomes the
// save button.
void to_buttons(uint8_t* rdram, zarnet_context* ctx) {
    const uint32_t o4 = object_of(rdram, 4);
    put16(rdram, kFocus, u16(rdram, o4 + of::kValue));
    PM_CALL(80166C34, uint32_t(kPopUp));
    for (uint32_t k = 0; k < 3; ++k) set_flags(rdram, object_of(rdram, k), 0, 0xF);
    for (uint32_t k = 3; k < 8; ++k) set_flags(rdram, object_of(rdram, k), 0, 2);
    const uint32_t grid = object_of(rdram, 8);
    set_flags(rdram, grid, 2);
    PM_CALL(8011A2E0, grid, 2);
    put16(rdram, o4 + of::kKind, kSaveButton);
    put32(rdram, st::kSoundCue, 0x403);
    set_flags(rdram, object_of(rdram, 4), 0, 2);
    set_flags(rdram, object_of(rdram, 5), 0, 2);
}

// Enters the grid from the focused button. The button's index goes into object 4 first, because
// cursor_kind below looks the button up through it.
void enter_grid(uint8_t* rdram, zarnet_context* ctx) {
    const uint16_t f = u16(rdram, kFocus);
    put16(rdram, object_of(rdram, 4) + of::kValue, f);
    for (uint32_t k = 0; k < 3; ++k) set_flags(rdram, object_of(rdram, k), 2);
    put32(rdram, kColumn, 0);
    put32(rdram, kRow, 0);
    put32(rdram, kHeld, 0xFFFFFFFF);
    put32(rdram, kPicked, 0xFFFFFFFF);
    const bool entries = entry_grid(rdram);
    int32_t c = 0, r = 0;
    // Item grids start on the first cell of column 0 for which 801593C4 gives 0, the same test the
    // mover uses to skip cells. If all eight are marked the cursor starts at column 1, row 0,
    // which is not tested itself. The hold button may work on marked cells, so it starts at column
    // 0, row 0.
    if (!entries && cursor_kind(rdram) != kHoldKind) {
        c = 1;
        for (int32_t i = 0; i < 8; ++i) {
            if (PM_CALL(801593C4, uint32_t(i), 1) == 0) {
                c = 0;
                r = i;
                break;
            }
        }
        put32(rdram, kColumn, uint32_t(c));
        put32(rdram, kRow, uint32_t(r));
    }
    put16(rdram, kFocus, uint16_t(c + 6));
    set_flags(rdram, object_of(rdram, 4), 2);
    set_flags(rdram, object_of(rdram, 5), 2);
    const uint32_t grid = object_of(rdram, 8);
    set_flags(rdram, grid, 0, 3);
    if (entries) {
        put16(rdram, grid + of::kKind, 0x3163);
    } else {
        // The cell number is added to a base kind: row 3 of column 0 gives 0x7803 and marker
        // 0x7903, row 0 of column 1 gives 0x7808 and 0x7908.
        put16(rdram, grid + of::kKind, uint16_t(0x7800 + r + 8 * c));
        put16(rdram, object_of(rdram, 9) + of::kKind, uint16_t(0x7900 + r + 8 * c));
    }
    put16(rdram, grid + of::kHomeX, 0);
    if (!entries) put32(rdram, kItemCursor, 0xFFFFFFFF);
}

// Saves what changed to the controller pak or the save image; a pak
// result is shown and the save skipped.
void save(uint8_t* rdram, zarnet_context* ctx) {
    const uint16_t mode = u16(rdram, kMode);
    const bool entries = mode & 1;
    int32_t pak = 0;
    // Column 1 goes to the pak first. A nonzero result also holds back column 0's save below,
    // while an unchanged column 1 leaves pak at 0 and lets it go ahead.
    if (mode & kColumn1Changed) {
        pak = entries ? PM_CALL(800FB7F0, 0) : PM_CALL(800FBC9C, 0);
        put32(rdram, kPakResult, uint32_t(pak));
        if (pak != 0) {
            PM_CALL(800F51D4);
            PM_CALL(8010128C, u32(rdram, kPakResult) | 0x200, 0);
        }
    }
    if (pak == 0) {
        put32(rdram, kPakResult, 0);
        if (mode & kColumn0Changed) {
            if (entries) {
                // The sixteen column 0 entries are each passed to 800F716C before the records are
                // handed on in one call.
                for (uint32_t id = 0xC01; id <= 0xC10; ++id) PM_CALL(800F716C, id);
                PM_CALL(800FB324, u32(rdram, kEntryRecords));
            } else {
                PM_CALL(800F8144);
            }
        }
    }
    // Reached after a pak result too, so the screen is left whether or not anything was saved.
    PM_CALL(80166C34, uint32_t(-kPopUp));
    pop_return(rdram);
    put32(rdram, st::kSoundCue, 0x402);
}

} // namespace

// Carries out command a0 on screen 10; v0 the next screen (10, 512, or the
// entry edit screen).
GAME_FUNC(ovl_c, 8015AD70, 0x1C0) {
    const uint32_t at = push_frame(ctx, kFrame);
    for (uint32_t i = 0; i < 7; ++i) put32(rdram, at + kS0 + 4 * i, U32((&ctx->r16)[i]));
    put32(rdram, at + kRa, U32(ctx->r31));
    ctx->r17 = S32(u32(rdram, kObjects));
    ctx->r20 = S32(kScreen10);
    // s5 keeps the command for exit_10, since a0 is reused by the calls below. The item-grid
    // action resumes behind a tail call and still reads it from there.
    ctx->r21 = ctx->r4;
    ctx->r22 = 10;
    const uint32_t cmd = command(ctx);
    const uint16_t mode = u16(rdram, kMode);
    const bool entries = mode & 1;

    if (cmd >= 1579 && cmd <= 1582) {
        PM_CALL(80166C34, uint32_t(-kPopUp));
        // Command 1579 asks for no sort pass and 1582 for all three. Each pass sorts the whole
        // list again, so the last one run decides the order: 1581 ends sorted by the second key.
        const int32_t n = PM_CALL(8015A150, cmd - 1579);
        const uint32_t grid = object_of(rdram, 8);
        put16(rdram, grid + of::kValue, uint16_t(n));
        put16(rdram, grid + of::kKind, 0x3300);
        put16(rdram, grid + of::kHomeX, 0);
        put16(rdram, grid + of::kHomeY, uint16_t(n - 8));
        return exit_10(rdram, ctx);
    }
    switch (cmd) {
    case 5: {
        const uint16_t kind = cursor_kind(rdram);
        if (!entries) {
            // The resumed routine 8015B310 takes column, row and kind from v0, a3 and a2. There is
            // no finish here, because that routine closes the frame.
            ctx->r2 = S32(uint32_t(column(rdram)));
            ctx->r7 = S32(uint32_t(row(rdram)));
            ctx->r6 = kind;
            GAME_TAIL_CALL(800A003C);
        }
        // Entry cells are 16 * column + row: column 1, row 3 is cell 19, which the copy routine
        // turns into entry 0xD04.
        const uint32_t cell = uint32_t(16 * column(rdram) + row(rdram));
        if (kind == kHoldKind) {
            const uint32_t id = 0xC01 + uint32_t(row(rdram)) + (column(rdram) != 0 ? 0x100 : 0);
            // The old count is the new entry's index. It is raised afterwards, hence the count - 1
            // passed to 8015FB70, whose result is the next screen.
            PM_CALL(8011D958, u32(rdram, kChosenCount), id, 0);
            put32(rdram, st::kGroupEditMode, 4);
            put32(rdram, kChosenCount, u32(rdram, kChosenCount) + 1);
            PM_CALL(80166498, 0x417);
            put32(rdram, st::kSoundCue, 0x418);
            return finish(rdram, ctx, PM_CALL(8015FB70, u32(rdram, kChosenCount) - 1));
        }
        // The first press picks the source. kPicked is set before the mover runs, because the
        // mover steps over the picked cell and so carries the cursor down to another one.
        if (s32(rdram, kPicked) < 0) {
            put32(rdram, kPicked, cell);
            PM_CALL(8015B7E8, 0x400);
        } else {
            PM_CALL(8015A82C, u32(rdram, kPicked), cell, kind);
            put32(rdram, kPicked, 0xFFFFFFFF);
        }
        put32(rdram, st::kSoundCue, 0x402);
        return exit_10(rdram, ctx);
    }
    case 6:
    case 7: {
        const int32_t picked = s32(rdram, kPicked);
        // Each press goes back one level: a picked cell is dropped first, then a hold is ended,
        // and then the grid is left for the buttons.
        if (picked >= 0) {
            const uint32_t e = mode & 1;
            // Splits the cell number again, with 16 rows for entries and 8 for items: entry cell
            // 19 and item cell 11 both give column 1, row 3.
            put32(rdram, kColumn, uint32_t(picked >> (3 + e)));
            put32(rdram, kRow, uint32_t(picked) & (7 + 8 * e));
            put32(rdram, kPicked, 0xFFFFFFFF);
            put32(rdram, st::kSoundCue, 0x403);
        } else if (s32(rdram, kHeld) >= 0) {
            leave_hold(rdram);
        } else {
            to_buttons(rdram, ctx);
        }
        return exit_10(rdram, ctx);
    }
    case kBackButton:
        PM_CALL(80166C34, uint32_t(-kPopUp));
        if ((mode & 0xF) == 0) {
            // The nested call opens its own frame and does not drop the return counter, as its
            // command is 7. Its finish restores s5 to this command, so the exit below drops the
            // counter once.
            PM_CALL(8015AD70, kLeaveGrid);
            return exit_10(rdram, ctx);
        }
        pop_return(rdram);
        put32(rdram, st::kSoundCue, 0x403);
        return finish(rdram, ctx, kNoScreen);
    case kSaveButton:
        save(rdram, ctx);
        return finish(rdram, ctx, kNoScreen);
    case 1592:
        // The frame stays open for 8015AF30, which closes it and returns 512.
        GAME_TAIL_CALL(800A0028);
    default:
        enter_grid(rdram, ctx);
        return exit_10(rdram, ctx);
    }
}

// After the trampoline: a0 = the item record table. Reloads the records,
// rebuilds the item page and leaves the screen.
GAME_FUNC(ovl_c, 8015AF30, 0x58) {
    PM_CALL(800F8110, U32(ctx->r4));
    // The looked-up routine takes its argument from the registers, so a0 is set by hand, after the
    // reload has used it.
    args(ctx, 0);
    LOOKUP_FUNC(int32_t(0x80159550))(rdram, ctx);
    PM_CALL(80166C34, uint32_t(-kPopUp));
    pop_return(rdram);
    put32(rdram, st::kSoundCue, 1027);
    finish(rdram, ctx, kNoScreen);
}

// After the trampoline: a0 = the item record table, v0 = column, a3 = row,
// a2 = the cursor object's kind. The item grid's action on cell c.
GAME_FUNC(ovl_c, 8015B310, 0x4D8) {
    const uint32_t table = U32(ctx->r4);
    const uint16_t kind = uint16_t(U32(ctx->r6));
    // Item cells are row + 8 * column: row 2 of column 1 is cell 10. A nonzero byte at +0x78 of
    // its record means the cell is in use.
    const uint32_t c = U32(ctx->r7) + 8 * U32(ctx->r2);
    const uint32_t record = table + kItemRecordSize * c;
    const int32_t picked = s32(rdram, kPicked);
    const bool in_use = u8(rdram, record + 0x78) != 0;
    if (kind == kInfoKind) {
        if (in_use) PM_CALL(8010128C, 0x40A, c);
    } else if (kind == kHoldKind) {
        if (in_use) {
            // The focus is 6 or 7 here, so this stores column 0 or 1. It must precede the move of
            // the focus to object 4 below.
            put32(rdram, kHeld, uint32_t(s16(rdram, kFocus) - 6));
            set_flags(rdram, object_of(rdram, 6), 2);
            set_flags(rdram, object_of(rdram, 7), 2);
            const uint32_t grid = object_of(rdram, 8), marker = object_of(rdram, 9);
            // Cell kinds run from 0x7800 to 0x780F, so bit 0x80 is free to mark the hold: 0x7803
            // becomes 0x7883.
            put16(rdram, grid + of::kKind, uint16_t(u16(rdram, grid + of::kKind) | 0x80));
            putf(rdram, grid + of::kY, float(layout_y(rdram, grid) + 7));
            start_transition(rdram, grid, 1, kPairMode1);
            set_flags(rdram, marker, 0, 0xF);
            put8(rdram, marker + of::kAlpha, 0xFF);
            start_transition(rdram, marker, 5, kPairMode5);
            putf(rdram, marker + of::kY, float(layout_y(rdram, grid)));
            const uint32_t o4 = object_of(rdram, 4);
            set_flags(rdram, o4, 0, 2);
            put16(rdram, o4 + of::kKind, kBackButton);
            put16(rdram, kFocus, 4);
        }
    } else if (picked >= 0) {
        const uint32_t source = table + kItemRecordSize * uint32_t(picked);
        if (kind == kSwapKind) {
            const uint32_t buffer = sp(ctx) + kSwapBuffer;
            // The target is kept in the frame buffer before the source overwrites it, and then
            // goes to the source's place.
            PM_CALL(80032220, record, buffer, kItemRecordSize);
            PM_CALL(80032220, source, record, kItemRecordSize);
            PM_CALL(80032220, buffer, source, kItemRecordSize);
            // A swap changes both cells, a plain copy the target alone. Swapping 3 with 10 marks
            // both columns, copying 3 onto 10 just column 1.
            mark_changed(rdram, picked < 8);
        } else {
            PM_CALL(80032220, source, record, kItemRecordSize);
        }
        mark_changed(rdram, c < 8);
        put32(rdram, kPicked, 0xFFFFFFFF);
    } else {
        put32(rdram, kPicked, c);
        PM_CALL(8015B7E8, 0x400);
    }
    put32(rdram, st::kSoundCue, 0x418);
    exit_10(rdram, ctx);
}
