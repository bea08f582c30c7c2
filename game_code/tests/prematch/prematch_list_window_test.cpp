// The match-list screen's window over the ten match records: how many rows
// are selectable, which row a request selects and where the three-row
// window stands; the button row after a selection, the return point that
// tells how far a slot header is filled in, and the two first showings of
// the screen.
#include "list_screen_fixture.hpp"

// Each test fills the slot headers and match records in game memory, calls one list routine and
// reads back its return value and what it wrote. The record count and the mode give the last
// selectable row, the request picks a row within that limit, and the picked row decides where the
// window stands. In the table tests screen() runs before a case writes its own values, so no case
// builds on the one before.
GAME_DECL(8014FA6C);
GAME_DECL(8014FB80);
GAME_DECL(8014FCB4);
GAME_DECL(801500EC);
GAME_DECL_IN(80151B10, ovl_c);

namespace {

using namespace list_screen_test;

using PrematchListWindow = ListScreenTest;

// Request -1 asks for the last row, -2 for the first unplayed one, and a number from 0 up names
// the row itself. In mode 2 the last row is the record count less one; in modes 0 and 1 the empty
// row after the records counts too, up to row 9. Three records thus end at row 2 in mode 2 and at
// row 3 otherwise.
TEST_F(PrematchListWindow, CountsRowsSelectsAndPlacesTheWindow) {
    struct Case {
        const char* name;
        uint32_t present, played;
        uint16_t mode;
        int32_t request;
        uint16_t last;
        int32_t sel;
        uint8_t row;
        uint16_t kind;
    };
    const Case cases[] = {
        {"ten present, mode 0: last row 9", 10, 0, 0, -1, 9, 9, 2, 0x6907},
        {"ten present, mode 1", 10, 0, 1, -1, 9, 9, 2, 0x6907},
        {"ten present, mode 2", 10, 0, 2, -1, 9, 9, 2, 0x6907},
        {"three present, mode 0: the empty fourth row is selectable", 3, 0, 0, -1, 3, 3, 2, 0x6901},
        {"three present, mode 1", 3, 0, 1, -1, 3, 3, 2, 0x6901},
        {"three present, mode 2: only what the slot holds", 3, 0, 2, -1, 2, 2, 2, 0x6900},
        {"none present, mode 2: last row -1", 0, 0, 2, -1, 0xFFFF, -1, 0xFF, 0x6900},
        {"none present, mode 0", 0, 0, 0, -1, 0, 0, 0, 0x6900},
        {"row 1 sits in the window from row 0", 6, 0, 0, 1, 6, 1, 1, 0x6900},
        {"a middle row is centred", 8, 0, 0, 4, 8, 4, 1, 0x6903},
        {"the row before the last is centred", 8, 0, 0, 7, 8, 7, 1, 0x6906},
        {"first unplayed", 6, 2, 2, -2, 5, 2, 1, 0x6901},
        {"first unplayed is row 0", 6, 0, 2, -2, 5, 0, 0, 0x6900},
        {"all played up to the last: the last", 4, 4, 2, -2, 3, 3, 2, 0x6901},
        {"played rows up to the empty row after them", 4, 4, 0, -2, 4, 4, 2, 0x6902},
        {"open slot without records: row 0 unplayed", 0, 0, 2, -2, 0xFFFF, 0, 0, 0x6900},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        screen();
        records(c.present, c.played);
        w16(kMode, c.mode);
        EXPECT_EQ(call(func_8014FA6C, {uint32_t(c.request)}), c.sel);
        EXPECT_EQ(last_row(), c.last);
        // The selection is stored as a byte, so -1 reads back as 0xFF; the casts compare both
        // sides as signed.
        EXPECT_EQ(int8_t(w8(kSelection)), int8_t(c.sel));
        EXPECT_EQ(row_byte(), c.row);
        // The kind is 0x6900 plus the window's top row, which is the selection less its place in
        // the window: row 4 at place 1 gives 0x6903, row 9 at place 2 gives 0x6907.
        EXPECT_EQ(window_kind(), c.kind);
    }
}

TEST_F(PrematchListWindow, FirstUnplayedSearchStaysInTheTable) {
    // An open slot whose rows all carry a result but whose first id is 0:
    // the rows past the table are never read as records.
    records(0);
    for (uint32_t i = 0; i < 10; ++i) w8(record(i) + 0x37, 1);
    // Row 10 lies one past the table and looks unplayed, so a search that ran on would return 10
    // instead of -1.
    w8(record(10) + 0x37, 0);
    w16(kMode, 2);
    EXPECT_EQ(call(func_8014FA6C, {uint32_t(-2)}), -1);
    EXPECT_EQ(row_byte(), 0xFF);
}

// With every row played nothing is selected here (0xFF), whereas request -2 above falls back to
// the last row. Otherwise the first unplayed record's first byte decides: 0xFF gives row 14, 0
// gives row 12.
TEST_F(PrematchListWindow, ButtonRowFollowsTheFirstUnplayedRecord) {
    struct Case {
        const char* name;
        uint32_t present, played;
        uint8_t marker;
        uint16_t buttons;
        int16_t focus;
        uint8_t sel;
        bool dimmed;
    };
    const Case cases[] = {
        {"every row played, the marker not looked at", 3, 3, 0xFF, 11, 10, 0xFF, true},
        {"a record carrying a selection index", 3, 1, 0xFF, 14, 10, 1, false},
        {"a plain record", 3, 1, 0x00, 12, 8, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        screen();
        w16(kMode, 2);
        records(c.present, c.played);
        for (uint32_t i = 0; i < 10; ++i) w8(record(i), c.marker);
        // Cleared first, so that bit 0x0008 can only come from the call.
        w16(object(4) + 0x4A, 0);
        call(func_8014FCB4, {});
        expect_buttons(c.buttons);
        EXPECT_EQ(int16_t(w16(kFocus)), c.focus);
        EXPECT_EQ(w8(kSelection), c.sel);
        EXPECT_EQ(row_byte(), c.dimmed ? 0xFF : 1);
        EXPECT_EQ(flags(4) & 0x0008, c.dimmed ? 0x0008 : 0);
        // The routine must hand the stack pointer back as it found it.
        EXPECT_EQ(U32(ctx.r29), kStackTop);
    }
}

// Each of the first four cases leaves one header field short and fills the rest, so the value
// tells which field stopped it. The entry holds the value above a low byte of 12: 2 gives 0x020C,
// and a complete header gives 0x0A0C.
TEST_F(PrematchListWindow, ReturnPointTellsHowFarTheHeaderIsFilledIn) {
    struct Case {
        const char* name;
        uint8_t in_use;
        uint16_t word;
        uint8_t byte, type;
        uint32_t value;
    };
    const Case cases[] = {
        {"slot unused", 0, 5, 3, 1, 0},
        {"no stored word", 1, 0, 3, 1, 1},
        {"no stored byte", 1, 5, 0xFF, 1, 2},
        {"type beyond the table", 1, 5, 3, 5, 3},
        {"complete", 1, 5, 3, 4, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        screen();
        w16(kFocus, 9);
        w16(object(9) + 0x4A, 0x00F7);
        w8(header(1), c.in_use);
        w16(header(1) + 0x1C, c.word);
        w8(header(1) + 0x1E, c.byte);
        w8(header(1) + 0x1F, c.type);
        const uint32_t entry = c.value << 8 | 12;
        EXPECT_EQ(uint32_t(call(func_801500EC, {})), entry);
        EXPECT_EQ(flags(9), 0x00F0) << "the focused object's low flag bits cleared";
        // Queue step first (5 -> 4), then the append at place 4.
        EXPECT_EQ(queue(), 5);
        EXPECT_EQ(w16(kQueue + 2 * 4), entry);
        // Only a complete header brings up button row 0x506.
        EXPECT_EQ(w16(kButtonRow), c.value == 10 ? 0x506 : 0x7777);
        if (c.value == 10) expect_buttons(0x506);
    }
}

TEST_F(PrematchListWindow, ShownFromTheFrontEndWithEverySlotReloaded) {
    w8(kSlotByte, 2);
    w16(kMode, 2);
    w8(kSelection, 5);
    for (uint32_t s = 0; s < 3; ++s) w8(kStoreHeaders + 34 * s, uint8_t(0x10 + s));
    w16(kStoreRecords + 580 * 2 + 0x12, 0x345); // slot 2's first record
    EXPECT_EQ(call(func_8014FB80, {}), 12);
    for (uint32_t s = 0; s < 3; ++s) EXPECT_EQ(w8(header(s)), 0x10 + s) << "header " << s;
    std::vector<uint32_t> loaded;
    // Packs slot number and target address into one word: slot 1 goes to 0x80176400 + 34, which
    // reads 0x01176422.
    for (const auto& l : calls_to(0x800F9564)) loaded.push_back(l.a0 << 24 | (l.a1 & 0xFFFFFF));
    EXPECT_EQ(loaded, (std::vector<uint32_t>{0x00176400, 0x01176422, 0x02176444}));
    EXPECT_EQ(w16(record(0) + 0x12), 0) << "the list is cleared after the loads";
    EXPECT_EQ(w8(kSlotByte), 0);
    EXPECT_EQ(w16(kMode), 0);
    // An empty list in mode 0 still offers row 0.
    EXPECT_EQ(last_row(), 0);
    EXPECT_EQ(w8(kSelection), 0);
    for (uint32_t k = 0; k < 7; ++k) EXPECT_EQ(flags(k) & 1, 1) << k;
    for (uint32_t k = 7; k < 10; ++k) EXPECT_EQ(flags(k) & 1, 0) << k;
    ASSERT_EQ(calls_to(0x8014F858).size(), 1u);
    EXPECT_EQ(args_of(calls_to(0x8014F858)[0]), (std::vector<uint32_t>{0xFFFFFFFF, 0xFFFFFFFF, 0, 0}));
    expect_buttons(0);
    EXPECT_EQ(w16(kFocus), 7);
}

TEST_F(PrematchListWindow, ShownForTheScheduleAfterTheSettingsLoad) {
    w8(kSlotByte, 2);
    w16(kMode, 1);
    records(4);
    EXPECT_EQ(call(func_80151B10_ovl_c, {}), 0x33);
    EXPECT_EQ(w8(kSlotByte), 0);
    EXPECT_EQ(w16(kMode), 0);
    EXPECT_EQ(last_row(), 4) << "the schedule's card stays; its empty row is the last";
    EXPECT_EQ(w8(kSelection), 4);
    std::vector<uint32_t> order;
    for (const auto& c : calls) order.push_back(c.vram);
    // Comparing the whole call log checks the order and also that no slot is loaded again, since
    // 0x800F9564 is absent.
    EXPECT_EQ(order, (std::vector<uint32_t>{0x800F9CEC, 0x8014F858, 0x80158318}));
    EXPECT_EQ(calls_to(0x800F9CEC)[0].a0, 0u);
    EXPECT_EQ(calls_to(0x80158318)[0].a0, 0x6B00u);
    for (uint32_t k = 0; k < 7; ++k) EXPECT_EQ(flags(k) & 1, 1) << k;
    EXPECT_EQ(w16(kButtonRow), 0x7777) << "the schedule offers its own buttons";
}

} // namespace
