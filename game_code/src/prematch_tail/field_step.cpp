// Field editor step of the pre-match tail (ovl_c), screen 23: the cursor
// over the selection grid and the side menu, character pages, writing,
// inserting and deleting characters, the parts of dates and numbers, and
// the side menu's commit and cancel.
//
// The walk over disabled side-menu rows stops after six steps, so a menu
// with every row disabled keeps its row instead of looping.
#include "prematch_field_editor.hpp"

using namespace game_code::prematch;
using namespace game_code::prematch::logic;
using namespace game_code::prematch::field_editor;
namespace of = game_code::prematch::state::object_field;

GAME_DECL(80006B80);
GAME_DECL(80006BEC);
GAME_DECL(80006C18);
GAME_DECL(800094BC);
GAME_DECL(800F8110);
GAME_DECL(801279F8);
GAME_DECL(80127A94);
GAME_DECL(801449BC);
GAME_DECL(80159874);
GAME_DECL(8015BFC0);
GAME_DECL(8015C65C);
GAME_DECL(8015C89C);
GAME_DECL(8015CAEC);
GAME_DECL(8015CC98);
GAME_DECL(8015CDE8);
GAME_DECL(8015D400);

namespace {

// Bit layout of the console's controller word. The four directions are tested against st::kPressed
// and the other buttons against st::kFrameInput, so a mask has to be paired with the right word.
constexpr uint16_t kUp = 0x0800, kDown = 0x0400, kLeft = 0x0200, kRight = 0x0100;
constexpr uint16_t kA = 0x8000, kB = 0x4000, kStart = 0x1000, kL = 0x0020, kR = 0x0010;
constexpr uint16_t kCUp = 0x0008, kCDown = 0x0004, kCLeft = 0x0002, kCRight = 0x0001;
constexpr int32_t kMoved = 0x409, kWritten = 0x408, kEdited = 0x403, kPage = 0x414, kScrolled = 0x404, kToMenu = 0x401;
constexpr uint32_t kLargeIndex = 0x80170B7C;
constexpr uint32_t kBlank = 0x801710A6;
constexpr uint32_t kFocusPair = 0x801710A0;
constexpr uint32_t kRowName = 0x80179127, kRowRepeat = 0x80179126, kRowNameSize = 13;
// Text pages come in two runs, 0x7C00-0x7C02 and the 46 kinds 0x7C80-0x7CAD, told apart by bit
// 0x80. Neither run has bit 0x40 set, which is how picker() separates text pages from date and
// number grids.
constexpr uint16_t kFirstPage = 0x7C00, kLastSmall = 0x7C02, kFirstLarge = 0x7C80, kLastLarge = 0x7CAD;
constexpr int32_t kNoScreen = 512;

void sound(uint8_t* rdram, int32_t s) { put32(rdram, st::kSoundCue, uint32_t(s)); }
int32_t column(const uint8_t* rdram) { return s32(rdram, kCursorColumn); }
int32_t row(const uint8_t* rdram) { return s32(rdram, kCursorRow); }
void set_column(uint8_t* rdram, int32_t c) { put32(rdram, kCursorColumn, uint32_t(c)); }
void set_row(uint8_t* rdram, int32_t r) { put32(rdram, kCursorRow, uint32_t(r)); }
int32_t part(const uint8_t* rdram) { return s32(rdram, kPart); }
void set_part(uint8_t* rdram, int32_t p) { put32(rdram, kPart, uint32_t(p)); }
uint32_t mode(const uint8_t* rdram) { return u16(rdram, kEditMode); }
int32_t columns(const uint8_t* rdram) { return s32(rdram, kColumns); }
int32_t rows(const uint8_t* rdram) { return s32(rdram, kRows); }
uint16_t kind(const uint8_t* rdram) { return u16(rdram, grid(rdram) + of::kKind); }
void set_kind(uint8_t* rdram, uint32_t k) { put16(rdram, grid(rdram) + of::kKind, uint16_t(k)); }
int32_t scroll(const uint8_t* rdram) { return s16(rdram, grid(rdram) + of::kValue); }
void set_scroll(uint8_t* rdram, int32_t s) { put16(rdram, grid(rdram) + of::kValue, uint16_t(s)); }
// For the day grid this halfword holds the month's length, stored there by 8015C728 when the grid
// is prepared. It is meaningful only while day_part() holds.
int32_t days(const uint8_t* rdram) { return s16(rdram, grid(rdram) + of::kHomeX); }
bool picker(const uint8_t* rdram) { return (kind(rdram) & 0x40) != 0; }
bool large(const uint8_t* rdram) { return (kind(rdram) & 0x80) != 0; }
bool day_part(const uint8_t* rdram) { return mode(rdram) == kDateMode && part(rdram) == 2; }
// Any of the low four flag bits rules a row out, so hidden rows (bit 1) and disabled rows (bit 4)
// are both passed over by the cursor.
bool enabled(const uint8_t* rdram, int32_t r) { return (u16(rdram, object_of(rdram, uint32_t(r)) + of::kFlags) & 0xF) == 0; }
uint32_t text_at(const uint8_t* rdram, uint32_t p) { return u8(rdram, kWorking + p); }

void menu_from_grid(uint8_t* rdram, int32_t s) {
    to_side_menu(rdram);
    sound(rdram, s);
}

// Next enabled row from r in steps of d (wrapping 0-5), at most six steps;
// r when none is.
int32_t enabled_row(const uint8_t* rdram, int32_t r, int32_t d, bool include_start) {
    // Adding 6 before the remainder keeps a step of -1 from going negative: from row 0, (0 - 1 +
    // 6) % 6 gives 5.
    int32_t n = include_start ? r : (r + d + 6) % 6;
    for (int32_t i = 0; i < 6; ++i) {
        if (enabled(rdram, n)) return n;
        n = (n + d + 6) % 6;
    }
    return r;
}

// The page of a large page's row under the cursor.
void rederive_large(uint8_t* rdram, zarnet_context* ctx) {
    // Large pages share one long scrolling list, so after moving through it the stored kind may no
    // longer match the cursor's row. The lookup's result counts from 1, hence the base 0x7C7F: a
    // result of 1 gives 0x7C80.
    if (large(rdram)) set_kind(rdram, 0x7C7F + uint32_t(PM_CALL(80127A94, uint32_t(scroll(rdram) + row(rdram)))));
}

void new_page(uint8_t* rdram, uint32_t k) {
    set_kind(rdram, k);
    // Only large pages send the cursor home. Between the small pages it stays on the same cell, as
    // they share one 15 by 6 layout.
    if (k & 0x80) {
        set_row(rdram, 0);
        set_column(rdram, 0);
    }
    set_scroll(rdram, 0);
}

// Mode 2's part flip: whole part on its cell, tenths on the last row.
void flip_number(uint8_t* rdram) {
    const int32_t p = part(rdram) == 0 ? 1 : 0;
    set_part(rdram, p);
    if (p == 0) {
        const int32_t whole = s32(rdram, kWhole);
        // Inverse of 8015CAEC, which stores 6 * row + column: a whole part of 17 puts the cursor
        // at column 5, row 2.
        set_column(rdram, whole % 6);
        set_row(rdram, whole / 6);
    } else {
        set_row(rdram, 5);
        set_column(rdram, s32(rdram, kTenths) / 10);
    }
}

void press_up(uint8_t* rdram) {
    int32_t r = row(rdram);
    const uint32_t m = mode(rdram);
    if (m == 3 && r == 3) r = 1;
    else if (m == kNumberMode && r == 5) r = 3;
    else r -= 1;
    if (r < 0) {
        // With more than six rows the window scrolls one row while the cursor stays on the top
        // line. At scroll 0 it wraps to the end: 20 year rows give scroll 14 and row 5, which is
        // list row 19. Shorter grids just wrap to their last row.
        if (rows(rdram) >= 7) {
            if (scroll(rdram) > 0) {
                set_scroll(rdram, scroll(rdram) - 1);
                r = 0;
            } else {
                set_scroll(rdram, rows(rdram) - 6);
                r = 5;
            }
        } else {
            r = rows(rdram) - 1;
        }
    }
    set_row(rdram, r);
    sound(rdram, kMoved);
}

void press_down(uint8_t* rdram) {
    int32_t r = row(rdram);
    const uint32_t m = mode(rdram);
    if (m == 3 && r == 1) r = 3;
    else if (m == kNumberMode && r == 3) r = 5;
    else r += 1;
    // If the row below has no day in this column, the cursor slides to the last day's column. With
    // 30 days, going down from column 5, row 3 would reach day 34, so the column becomes 29 % 7 =
    // 1, which is day 30.
    if (day_part(rdram) && r <= 5 && column(rdram) + 7 * r + 1 > days(rdram)) set_column(rdram, (days(rdram) - 1) % 7);
    const int32_t n = rows(rdram);
    if (n <= 5) {
        if (r >= n) r = 0;
    } else if (r > 5) {
        // The list scrolls only until its last six rows are in view; one more step down returns to
        // the top. A grid of exactly six rows skips the scrolling and wraps at once.
        if (n > 6 && scroll(rdram) < n - 6) {
            set_scroll(rdram, scroll(rdram) + 1);
            r = 5;
        } else {
            set_scroll(rdram, 0);
            r = 0;
        }
    }
    set_row(rdram, r);
    sound(rdram, kMoved);
}

void press_left(uint8_t* rdram) {
    int32_t c = column(rdram) - 1;
    // The column one past the grid's last is the way out: 8015D8C4 sees column == columns after
    // the button and moves the cursor to the side menu. Stepping right from the last column lands
    // on the same value.
    if (c < 0) c = columns(rdram);
    else if (day_part(rdram) && c + 7 * row(rdram) + 1 > days(rdram)) c = (days(rdram) - 1) % 7;
    set_column(rdram, c);
    sound(rdram, kMoved);
}

void press_right(uint8_t* rdram) {
    int32_t c = column(rdram) + 1;
    if (c > columns(rdram)) c = 0;
    else if (day_part(rdram) && c < columns(rdram) && c + 7 * row(rdram) + 1 > days(rdram)) c = 0;
    set_column(rdram, c);
    sound(rdram, kMoved);
}

// B in text mode: the character at the cursor goes, or at the end the one
// before it.
void delete_character(uint8_t* rdram, zarnet_context* ctx) {
    if (text_at(rdram, 0) != 0) {
        PM_CALL(800094BC, kWorking, 52);
        const uint32_t p = uint32_t(part(rdram));
        if (text_at(rdram, p) != 0) {
            const uint32_t n = uint32_t(PM_CALL(80006C18, kWorking + p));
            // The tail moves down by the character's own length in bytes, and the cursor offset
            // stays, now on the following character. The std::min keeps the unsigned count from
            // wrapping if the offset were ever beyond the buffer.
            copy_text(rdram, kWorking + p, kWorking + p + n, kTextSize - std::min(kTextSize, p));
        } else {
            const uint32_t q = uint32_t(PM_CALL(80006BEC, kWorking, p));
            // Characters take one or two bytes, so two zeros clear the removed one whichever it
            // was and end the text at its start.
            put8(rdram, kWorking + q, 0);
            put8(rdram, kWorking + q + 1, 0);
            set_part(rdram, int32_t(q));
        }
    }
    sound(rdram, kEdited);
}

// C-right in text mode: a blank goes in at the cursor when the text still
// fits the field's width with it.
void insert_blank(uint8_t* rdram, zarnet_context* ctx) {
    PM_CALL(800094BC, kWorking, 52);
    const uint32_t cap = capacity(rdram, ctx);
    const uint32_t p = uint32_t(part(rdram));
    if (p + 1 >= cap) return;
    // Runs from the top down so that no byte is overwritten before it has been moved. With a
    // capacity of 10 and the cursor at 3, bytes 8 to 3 go to 9 to 4, leaving byte 3 for the blank.
    for (uint32_t i = cap - 1; i > p; --i) put8(rdram, kWorking + i, u8(rdram, kWorking + i - 1));
    put8(rdram, kWorking + p, u8(rdram, kBlank));
    if (PM_CALL(80006B80, kWorking, cap) != 0) {
        sound(rdram, kWritten);
        // The cursor steps over the blank only when text follows it; otherwise it stays on the
        // blank, ready to be overwritten by 8015CC98.
        if (text_at(rdram, p + 1) != 0) set_part(rdram, int32_t(p + 1));
    } else {
        // Too wide with the blank, so the tail is shifted back over it. The count ends the read
        // exactly at the end of the kTextSize buffer.
        copy_text(rdram, kWorking + p, kWorking + p + 1, kTextSize - 1 - p);
    }
}

void grid_button(uint8_t* rdram, zarnet_context* ctx) {
    const uint16_t d = u16(rdram, st::kPressed);
    const uint16_t b = u16(rdram, st::kFrameInput);
    const uint32_t m = mode(rdram);
    // One action per frame, the first match winning: directions come before A, and A before the
    // other buttons.
    if (d & kUp) {
        press_up(rdram);
    } else if (d & kDown) {
        press_down(rdram);
    } else if (d & kLeft) {
        press_left(rdram);
    } else if (d & kRight) {
        press_right(rdram);
    } else if (b & kA) {
        if (m == kNumberMode) GAME_CALL(8015CAEC);
        else if (m == kDateMode) GAME_CALL(8015C89C);
        else GAME_CALL(8015CC98);
        sound(rdram, kWritten);
    } else if (b & kB) {
        if (picker(rdram)) menu_from_grid(rdram, kToMenu);
        else if (m == kTextMode) delete_character(rdram, ctx);
    } else if (b & kCRight) {
        if (picker(rdram)) menu_from_grid(rdram, kToMenu);
        else if (m == kTextMode) insert_blank(rdram, ctx);
    } else if (b & (kR | kL)) {
        const bool forward = (b & kR) != 0;
        if (m == kDateMode) {
            // Adding 2 modulo 3 steps back without going negative: part 0 goes to 2. 8015C65C must
            // follow, since it swaps in the new part's grid and puts the cursor on that part's
            // current value.
            set_part(rdram, forward ? (part(rdram) + 1) % 3 : (part(rdram) + 2) % 3);
            GAME_CALL(8015C65C);
            sound(rdram, kPage);
        } else if (m == kNumberMode) {
            flip_number(rdram);
            sound(rdram, kPage);
        } else if (m == kTextMode) {
            const uint32_t p = uint32_t(part(rdram));
            if (forward && text_at(rdram, p) != 0) {
                // The cursor is a byte offset, so it advances by the length of the character under
                // it. It stops at the text's end and never reaches the capacity.
                const uint32_t q = p + uint32_t(PM_CALL(80006C18, kWorking + p));
                if (q < capacity(rdram, ctx)) {
                    set_part(rdram, int32_t(q));
                    sound(rdram, kEdited);
                }
            } else if (!forward && p > 0) {
                set_part(rdram, PM_CALL(80006BEC, kWorking, p));
                sound(rdram, kEdited);
            }
        }
    } else if (b & (kCDown | kCUp)) {
        const bool next = (b & kCDown) != 0;
        // Must come before the kind is read below, so that next and previous count from the page
        // the cursor has scrolled to, not from the one last opened.
        rederive_large(rdram, ctx);
        if (picker(rdram)) {
            set_scroll(rdram, next ? std::min(scroll(rdram) + 6, rows(rdram) - 6) : std::max(scroll(rdram) - 6, 0));
            sound(rdram, kScrolled);
        } else {
            const uint16_t k = kind(rdram);
            uint32_t n;
            // The pages form one ring: 0x7C02 is followed by 0x7C80 and 0x7CAD by 0x7C00. The
            // previous-page line below closes the same ring backwards.
            if (next) n = k >= kLastLarge ? kFirstPage : (!(k & 0x80) && k >= kLastSmall) ? kFirstLarge : k + 1u;
            else n = k <= kFirstPage ? kLastLarge : k == kFirstLarge ? kLastSmall : k - 1u;
            new_page(rdram, n);
            sound(rdram, kPage);
        }
    } else if (b & kCLeft) {
        if (picker(rdram)) {
            menu_from_grid(rdram, kScrolled);
        } else if (large(rdram)) {
            int32_t s = PM_CALL(80127A94, uint32_t(scroll(rdram) + row(rdram))) - 1;
            // From a large page back to its cell on the first small page, laid out as blocks of
            // five columns by six rows, 30 cells each. Cells 36 and 38 are skipped: index 36
            // becomes 37, at column 2 + 5 = 7 and row 7 % 6 = 1, while 37 becomes 39 and later
            // ones also move by two.
            if (s > 36) s += 2;
            else if (s == 36) s += 1;
            set_kind(rdram, kFirstPage);
            set_column(rdram, s % 5 + 5 * (s / 30));
            set_row(rdram, (s / 5) % 6);
            set_scroll(rdram, 0);
            sound(rdram, kPage);
        } else if (kind(rdram) != kLastSmall) {
            // One byte per cell, 15 to a row, naming the large page the cell leads to; bit 0x80
            // marks a cell without one. An entry of 5 opens 0x7C85, and 8015D8C4 then notices the
            // changed kind and scrolls the list to that page.
            const uint8_t i = u8(rdram, kLargeIndex + uint32_t(column(rdram) + 15 * row(rdram)));
            if (!(i & 0x80)) {
                set_kind(rdram, kFirstLarge | i);
                set_column(rdram, 0);
                set_row(rdram, 0);
                sound(rdram, kPage);
            }
        }
    } else if (b & kStart) {
        menu_from_grid(rdram, kToMenu);
    }
}

// The result of the side menu's cancel (row 4).
int32_t cancel(uint8_t* rdram, zarnet_context* ctx) {
    const uint32_t id = u32(rdram, kFieldId);
    int32_t result = kNoScreen;
    if (id == 0x5115) {
        PM_CALL(800F8110, 512);
        for (uint32_t i = 0; i < kRowNameSize; ++i) put8(rdram, kRowName + i, 0);
        put8(rdram, kRowRepeat, 0);
        result = PM_CALL(80159874, 12);
    } else if (id == 0x5116 || id == 0x5117) {
        const int16_t n = s16(rdram, st::kQueueCount);
        if (n > 0) put16(rdram, st::kQueueCount, uint16_t(n - 1));
        result = PM_CALL(801449BC, 0);
    }
    sound(rdram, kEdited);
    return result;
}

} // namespace

// The side menu while the cursor column is 15; a0 = the result when
// nothing is committed or cancelled.
GAME_FUNC(ovl_c, 8015D400, 0x4C4) {
    int32_t result = int32_t(U32(ctx->r4));
    const auto f = enter(rdram, ctx, 0x20);
    const int32_t c = row(rdram);
    // Takes the row as it stood on entry, so a move made below reaches kFocusRow on the next
    // frame.
    put16(rdram, kFocusRow, uint16_t(c));
    const uint16_t d = u16(rdram, st::kPressed);
    const uint16_t b = u16(rdram, st::kFrameInput);
    if (d & (kUp | kDown)) {
        set_row(rdram, enabled_row(rdram, c, (d & kUp) ? -1 : 1, false));
        sound(rdram, kToMenu);
    } else if (d & (kLeft | kRight)) {
        // Grid and menu form a ring: left enters the grid at its last column, right at its first.
        // The row is still a menu row here, and 8015D8C4 fits it to the grid afterwards.
        set_column(rdram, (d & kLeft) ? columns(rdram) - 1 : 0);
        sound(rdram, kMoved);
    } else if (b & kA) {
        if (c == 5) {
            result = PM_CALL(8015CDE8, uint32_t(result));
        } else if (c == 4) {
            result = cancel(rdram, ctx);
        } else {
            if (c <= 2) {
                if (mode(rdram) != kTextMode) {
                    set_part(rdram, c);
                    // The cursor remains in the menu, because 8015C81C leaves it alone while its
                    // column is kSideMenu; only the grid changes.
                    GAME_CALL(8015C65C);
                } else {
                    set_kind(rdram, kFirstPage + uint32_t(c));
                }
            } else {
                set_kind(rdram, kFirstLarge);
            }
            sound(rdram, kPage);
        }
    } else if (b & (kB | kStart)) {
        const bool back = (b & kB) != 0;
        const int32_t own = back ? 4 : 5, other = back ? 5 : 4;
        // B belongs to row 4 and Start to row 5: the first press moves the cursor there and a
        // press on that row acts. If the row is out of use the cursor goes to the other one, so
        // Start on an empty text, with row 5 disabled, leads to row 4.
        if (c == own) {
            result = back ? cancel(rdram, ctx) : PM_CALL(8015CDE8, uint32_t(result));
        } else if (enabled(rdram, own) || enabled(rdram, other)) {
            set_row(rdram, enabled(rdram, own) ? own : other);
            sound(rdram, kMoved);
        }
    }
    if (column(rdram) >= columns(rdram) && column(rdram) < int32_t(kSideMenu)) set_column(rdram, columns(rdram));
    leave(rdram, ctx, f);
    ctx->r2 = result;
}

// One frame of the editor; v0 = the next screen (23 to stay).
GAME_FUNC(ovl_c, 8015D8C4, 0x678) {
    const auto f = enter(rdram, ctx, 0x20);
    const uint8_t kind_before = uint8_t(kind(rdram));
    const int16_t focus_before = s16(rdram, kFocusRow);
    int32_t result = 23;
    if (column(rdram) == int32_t(kSideMenu)) {
        result = PM_CALL(8015D400, 23);
        // True when the cursor has just left the menu. Menu rows run to 5 but a grid may be
        // shorter: row 5 becomes row 1 on the two-row month grid. The number grid's empty row 4
        // becomes row 3.
        if (column(rdram) < columns(rdram)) {
            if (row(rdram) >= rows(rdram)) set_row(rdram, rows(rdram) - 1);
            if (mode(rdram) == kNumberMode && row(rdram) == 4) set_row(rdram, 3);
        }
    } else {
        // Outside the menu's rows 0-5, so no menu row holds the focus while the cursor is in the
        // grid.
        put16(rdram, kFocusRow, 8);
        grid_button(rdram, ctx);
        if (column(rdram) == columns(rdram)) {
            set_column(rdram, kSideMenu);
            int32_t r = row(rdram);
            if (r < 0) r = 5;
            else if (r > 5) r = 0;
            set_row(rdram, enabled_row(rdram, r, 1, true));
        } else if (mode(rdram) == kNumberMode) {
            // The part follows the cursor's row, so moving onto the tenths is enough to select
            // them before 8015CAEC reads the part.
            set_part(rdram, row(rdram) == 5 ? 1 : 0);
        }
    }
    if (uint8_t(kind(rdram)) != kind_before) {
        const int32_t n = PM_CALL(8015BFC0, grid(rdram));
        if (large(rdram)) {
            const int32_t s = PM_CALL(801279F8, kind(rdram) & 0x7Fu);
            set_scroll(rdram, s);
            // The window cannot start beyond the last six rows, so the rest is made up by the
            // cursor row. Of 269 rows, a page starting at 265 gives scroll 263 and cursor row 2.
            if (s >= n - 6) {
                set_row(rdram, s - n + 6);
                set_scroll(rdram, n - 6);
            }
        }
    }
    const int16_t focus = s16(rdram, kFocusRow);
    // Written only on the frame the focus changes, so the newly focused object's bounce values are
    // set once and not reset every frame.
    if (focus != focus_before) {
        const uint32_t o = object_of(rdram, uint32_t(int32_t(focus)));
        put16(rdram, o + of::kBounce, uint16_t(int16_t(s8(rdram, kFocusPair))));
        put16(rdram, o + of::kFlags, uint16_t((u16(rdram, o + of::kFlags) & ~0xF0u) | 0x90));
        put8(rdram, o + of::kBounceSpeed, u8(rdram, kFocusPair + 1));
    }
    if (mode(rdram) == kTextMode) {
        const uint32_t row5 = object_of(rdram, 5);
        const bool empty = text_at(rdram, 0) == 0;
        const uint16_t flags = u16(rdram, row5 + of::kFlags);
        if (u32(rdram, kFieldId) == 0x5112) {
            put16(rdram, row5 + of::kFlags, uint16_t(flags & ~4u));
            put16(rdram, row5 + of::kKind, uint16_t(0x672 + (empty ? 1 : 0)));
        } else {
            // Repeated each frame because any edit can empty or refill the text. With bit 4 set,
            // enabled() rejects row 5, which keeps the cursor from moving onto the commit row
            // while there is no text. Field 0x5112 keeps the row in use and changes its kind
            // instead.
            put16(rdram, row5 + of::kFlags, uint16_t(empty ? flags | 4 : flags & ~4u));
            if (empty && s16(rdram, kFocusRow) == 5) put16(rdram, kFocusRow, 4);
        }
    }
    leave(rdram, ctx, f);
    ctx->r2 = result;
}
