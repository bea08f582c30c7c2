// Pre-match scene logic (ovl_c): the match-list screen's list window,
// selection and button row kept in step with the match records and the
// current slot header, and the two ways the screen is first shown.
#include "match_list_screen.hpp"

using namespace game_code::prematch::match_list;

GAME_DECL(80032540);
GAME_DECL(800F9564);
GAME_DECL(800F9CEC);
GAME_DECL(8011E2BC);
GAME_DECL(8014F858);
GAME_DECL(8014FA6C);
GAME_DECL_IN(80158318, ovl_c);

namespace {

// The first row from 0 to `last` whose record is unplayed, else `last`.
// The rows are compared as unsigned halfwords, so an empty open slot (last
// -1) would walk far past the table; the walk stops at the tenth record.
int32_t first_unplayed(const uint8_t* rdram, int32_t last) {
    const int32_t end = std::min<int32_t>(uint16_t(last), kListRecords - 1);
    for (int32_t i = 0; i <= end; ++i) {
        if (u8(rdram, record(i) + kRecordCode) == 0) return i;
    }
    return last;
}

// The screen's state of a first showing: slot 0, row 0, nothing open.
void first_showing(uint8_t* rdram) {
    put8(rdram, kSelectionByte, 0);
    put8(rdram, kSlotByte, 0);
    set_mode(rdram, 0);
}

// The list rebuilt, objects 0-6 hidden and the slot objects back in their
// home layout.
void show_slot_row(uint8_t* rdram, zarnet_context* ctx) {
    PM_CALL(8014FA6C, uint32_t(-1));
    for (uint32_t k = 0; k < 7; ++k) set_flags(rdram, screen_object(rdram, k), 0x0001);
    PM_CALL(8014F858, uint32_t(-1), uint32_t(-1));
}

} // namespace

// a0 = row to select (-1 the last row, -2 the first unplayed row): counts
// the present records, stores the last selectable row and places the
// window. v0 = the selected row.
GAME_FUNC(ovl_c, 8014FA6C, 0x114) {
    const int32_t a0 = S32(ctx->r4);
    int32_t last = 0;
    while (last < kListRecords && u16(rdram, record(last) + kRecordIds) != 0) ++last;
    // In modes 0 and 1 the empty row after the present ones takes a new
    // set-up; an open slot (mode 2) lists only what it holds.
    if (last == kListRecords || mode(rdram) == 2) --last;
    put16(rdram, list_object(rdram) + kLastRow, uint16_t(last));
    const int32_t sel = a0 == -1 ? last : a0 == -2 ? first_unplayed(rdram, last) : a0;
    put8(rdram, kSelectionByte, uint8_t(sel));
    place_window(rdram, sel, last);
    ctx->r2 = S32(uint32_t(sel));
}

// Selects the first unplayed row and offers the button row that fits it.
GAME_FUNC(ovl_c, 8014FCB4, 0x1D4) {
    const Saved fr = enter(rdram, ctx, 0x20);
    const int32_t s = PM_CALL(8014FA6C, uint32_t(-2));
    const uint32_t at = record(s);
    const uint32_t list = list_object(rdram);
    if (u8(rdram, at + kRecordCode) != 0) {
        // Every row up to s is played.
        apply_button_row(rdram, 11);
        put8(rdram, list + kWindowRow, 0xFF);
        put8(rdram, kSelectionByte, 0xFF);
        set_flags(rdram, list, 0x0008);
        set_focus(rdram, 10);
    } else if (u8(rdram, at + kRecordMarker) == 0xFF) {
        apply_button_row(rdram, 14);
        set_focus(rdram, 10);
    } else {
        apply_button_row(rdram, 12);
    }
    leave(rdram, ctx, fr);
}

// Pushes a return point to panel 12 whose selection value tells how far the
// current slot header is filled in (10 when complete). v0 = the append's.
GAME_FUNC(ovl_c, 801500EC, 0x148) {
    const Saved fr = enter(rdram, ctx, 0x20);
    set_flags(rdram, screen_object(rdram, uint32_t(int32_t(s16(rdram, kFocus)))), 0, 0x000F);
    const uint32_t h = header(slot(rdram));
    uint32_t c;
    if (u8(rdram, h + kHeaderInUse) == 0) c = 0;
    else if (u16(rdram, h + kHeaderWord) == 0) c = 1;
    else if (u8(rdram, h + kHeaderByte) == 0xFF) c = 2;
    else if (u8(rdram, h + kHeaderType) > 4) c = 3;
    else {
        apply_button_row(rdram, 0x506);
        c = 10;
    }
    pop_return(rdram);
    ctx->r2 = S32(uint32_t(PM_CALL(8011E2BC, 12, c)));
    leave(rdram, ctx, fr);
}

// The screen shown from the front end: every slot header reloaded, an empty
// list, the slot row focused. v0 = 12.
GAME_FUNC(ovl_c, 8014FB80, 0x134) {
    const Saved fr = enter(rdram, ctx, 0x20);
    first_showing(rdram);
    for (int32_t s = 0; s < kSlots; ++s) PM_CALL(800F9564, uint32_t(s), header(s));
    PM_CALL(80032540, kRecords, kListBytes);
    show_slot_row(rdram, ctx);
    apply_button_row(rdram, 0);
    set_focus(rdram, 7);
    ctx->r2 = 12;
    leave(rdram, ctx, fr);
}

// The screen shown for the schedule once the settings block is loaded;
// v0 = the schedule confirm handler's answer to the first slot.
GAME_FUNC_IN(ovl_c, 80151B10, 0x84) {
    const Saved fr = enter(rdram, ctx, 0x20);
    first_showing(rdram);
    PM_CALL(800F9CEC, 0);
    show_slot_row(rdram, ctx);
    ctx->r2 = S32(uint32_t(PM_CALL_IN(80158318, ovl_c, 0x6B00)));
    leave(rdram, ctx, fr);
}
