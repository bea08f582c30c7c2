// The match-list screen's per-frame list input: the selection moved in the
// list, the list left at its ends unless a slot is open, the window scrolled
// from the button row, the list entered from the button row, and the sound
// each move asks for.
#include "prematch_match_list_fixture.hpp"

// Each test hands rows of starting and expected state to run_case, which resets the guest screen,
// writes the row into guest memory, calls the input routine once and compares what it returned and
// left behind. The tests are split by where the focus starts: 4 is the list, 10 to 12 are the
// button row, and 7 is a slot. The selected record and the first row of a three-row window are
// kept apart, and the row on screen is their difference. The last test builds its state by hand,
// for the cases in which the routine leaves early.
GAME_DECL(8015137C);

namespace {

using namespace match_list_test;

constexpr uint16_t kUp = 0x800, kDown = 0x400;
constexpr uint8_t kNone = 0xFF;

// Rows are filled by position, so the order of the fields matters. last is the index of the last
// record, not a count, and start is the first record the window shows.
struct Case {
    const char* what;
    uint16_t mode;
    int16_t focus;
    uint8_t selection, start, row;
    uint16_t last, pressed, state;
    // Expected:
    int32_t result;
    uint8_t selection_after;
    int16_t focus_after;
    uint8_t row_after;
    uint16_t kind_after;
    int32_t sound;
};

class PrematchMatchListInput : public MatchListTest {
protected:
    void run_case(const Case& c) {
        SCOPED_TRACE(c.what);
        reset_screen();
        const uint32_t list = object(4);
        w16(kMode, c.mode);
        w16(kFocus, uint16_t(c.focus));
        w8(kSelectionByte, c.selection);
        // The window's start is held in the object's kind: start 3 is written as 0x6903, and
        // kind_after is read the same way.
        w16(list + kKind, uint16_t(0x6900 + c.start));
        w8(list + kRow, c.row);
        w16(list + kLast, c.last);
        w16(kPressed, c.pressed);
        w16(kGameState, c.state);
        EXPECT_EQ(call(func_8015137C, {}), c.result);
        EXPECT_EQ(w8(kSelectionByte), c.selection_after);
        EXPECT_EQ(int16_t(w16(kFocus)), c.focus_after);
        EXPECT_EQ(w8(list + kRow), c.row_after);
        EXPECT_EQ(w16(list + kKind), c.kind_after);
        EXPECT_EQ(int32_t(w32(kSoundCue)), c.sound);
    }
};

TEST_F(PrematchMatchListInput, MovesTheSelectionInTheList) {
    // With selection 3 in a window starting at 1, down gives 4, which is past rows 1 to 3, so the
    // start becomes 2 and the row stays 2.
    const Case cases[] = {
        {"up on row 0 in mode 1 leaves the list", 1, 4, 0, 0, 0, 3, kUp, 11, 12, kNone, 10, kNone, 0x6900, 0x401},
        {"up on row 0 with a slot open stays", 2, 4, 0, 0, 0, 3, kUp, 11, 12, 0, 4, 0, 0x6900, -1},
        {"down past the last row with a slot open stays", 2, 4, 5, 3, 2, 5, kDown, 11, 12, 5, 4, 2, 0x6903, -1},
        {"down past the last row in mode 1 leaves", 1, 4, 5, 3, 2, 5, kDown, 11, 12, kNone, 10, kNone, 0x6903, 0x401},
        {"down below the window scrolls it", 2, 4, 3, 1, 2, 6, kDown, 11, 12, 4, 4, 2, 0x6902, 0x409},
        {"up above the window starts it there", 2, 4, 2, 2, 0, 6, kUp, 11, 12, 1, 4, 0, 0x6901, 0x409},
        {"down inside the window", 1, 4, 0, 0, 0, 4, kDown, 11, 12, 1, 4, 1, 0x6900, 0x409},
        {"no key still places the row", 1, 4, 2, 1, 0, 4, 0, 11, -1, 2, 4, 1, 0x6901, -1},
        {"down from no selection", 1, 4, kNone, 0, kNone, 4, kDown, 11, 12, 0, 4, 0, 0x6900, 0x409},
        {"up wins over down", 2, 4, 2, 1, 1, 6, kUp | kDown, 11, 12, 1, 4, 0, 0x6901, 0x409},
    };
    for (const Case& c : cases) run_case(c);
}

TEST_F(PrematchMatchListInput, ScrollsTheWindowOfAnOpenSlotFromTheButtonRow) {
    // The last legal start is last - 2, so 7 gives 5. With nothing selected the row byte wraps:
    // 0xFF - 3 is 0xFC and 0xFF - 5 is 0xFA.
    const Case cases[] = {
        {"at most three rows never scroll", 2, 10, kNone, 0, kNone, 2, kDown, 11, 12, kNone, 10, kNone, 0x6900, -1},
        {"down scrolls one row", 2, 10, kNone, 2, kNone, 7, kDown, 11, 12, kNone, 10, 0xFC, 0x6903, 0x409},
        {"down at the end stays", 2, 11, kNone, 5, kNone, 7, kDown, 11, 12, kNone, 11, 0xFA, 0x6905, -1},
        {"up at the top stays", 2, 12, 1, 0, 1, 7, kUp, 11, 12, 1, 12, 1, 0x6900, -1},
        {"up scrolls and the row follows the selection", 2, 10, 4, 3, 1, 7, kUp, 11, 12, 4, 10, 2, 0x6902, 0x409},
        {"no key re-clamps a window past the end", 2, 10, kNone, 6, kNone, 7, 0, 11, -1, kNone, 10, 0xFA, 0x6905,
         0x409},
    };
    for (const Case& c : cases) run_case(c);
}

TEST_F(PrematchMatchListInput, EntersTheListFromTheButtonRow) {
    // Entering from below puts the window at last - 2, here 4 - 2 = 2; with last 1 it stays at 0.
    const Case cases[] = {
        {"up enters at the last row", 1, 10, kNone, 0, kNone, 4, kUp, 11, 12, 4, 4, 2, 0x6902, 0x409},
        {"down enters at row 0", 0x1, 11, kNone, 3, kNone, 4, kDown, 0x20B, 12, 0, 4, 0, 0x6900, 0x409},
        {"one record: up enters at row 1", 1, 12, kNone, 0, kNone, 1, kUp, 11, 12, 1, 4, 1, 0x6900, 0x409},
        {"the schedule enters by its own handler", 1, 10, kNone, 0, kNone, 4, kDown, 0x21, -1, kNone, 10, kNone,
         0x6900, -1},
        {"no key", 1, 10, kNone, 0, kNone, 4, 0, 11, -1, kNone, 10, kNone, 0x6900, -1},
        {"a slot focused takes no list input", 1, 7, 2, 0, 2, 4, kDown, 11, -1, 2, 7, 2, 0x6900, -1},
    };
    for (const Case& c : cases) run_case(c);
}

TEST_F(PrematchMatchListInput, IgnoresInputWhileMovingOrWithoutAList) {
    reset_screen();
    w16(object(0) + kOffset, 3);
    w16(kMode, 1);
    w16(kFocus, 4);
    w16(kPressed, kDown);
    EXPECT_EQ(call(func_8015137C, {}), 12) << "busy while the decorations move";
    EXPECT_EQ(w8(kSelectionByte), 0);
    EXPECT_EQ(int32_t(w32(kSoundCue)), -1);

    // The decoration has to be at rest again, or the busy result 12 would come back before the
    // mode is looked at.
    w16(object(0) + kOffset, 0);
    w16(kMode, 0);
    EXPECT_EQ(call(func_8015137C, {}), -1) << "slot choice has no list";
    EXPECT_EQ(w8(kSelectionByte), 0);
    EXPECT_EQ(int32_t(w32(kSoundCue)), -1);
}

} // namespace
