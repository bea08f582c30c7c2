// The match-list screen's confirm handler and slot erase: what each confirm
// code does to the screen state (mode, focus, button row, queue, sound,
// result), the progress bands, the tail's editor values, the store and
// start of records with the booking of a decided result, and the slot byte
// that names no save slot.
#include <functional>

#include "list_screen_fixture.hpp"

// Builds the screen in emulated memory, sends a confirm code to func_801504B4 or calls the erase
// function func_80150400, and compares the resulting state. The screen works on live headers and
// records, and the save store holds a second copy that is loaded or written by faked calls. Those
// calls are recorded with their arguments, so tests can check what was called and in which order.
// Because a confirm changes the state the next one starts from, loops over cases rebuild it with
// screen() or at least clear the recorded calls before they confirm again.
GAME_DECL(80150400);
GAME_DECL(801504B4);

namespace {

using namespace list_screen_test;

class PrematchListScreen : public ListScreenTest {
protected:
    int32_t confirm(int32_t code) { return call(func_801504B4, {uint32_t(code)}); }
    // Slot s in use in the save store with `present` records, `played` of them played.
    void stored_slot(uint32_t s, uint32_t present, uint32_t played) {
        w8(kStoreHeaders + 34 * s, 1);
        for (uint32_t i = 0; i < 10; ++i) {
            w16(kStoreRecords + 580 * s + 58 * i + 0x12, i < present ? uint16_t(0x200 + i) : 0);
            w8(kStoreRecords + 580 * s + 58 * i + 0x37, i < played ? 1 : 0);
        }
    }
    // Addresses of the recorded calls in the order they were made, for tests where the sequence
    // matters as well as the arguments.
    std::vector<uint32_t> order() const {
        std::vector<uint32_t> out;
        for (const auto& c : calls) out.push_back(c.vram);
        return out;
    }
};

TEST_F(PrematchListScreen, ConfirmCodesMoveTheScreenState) {
    // Stands in the button row beforehand, so a case that expects it proves that the code left the
    // row alone.
    constexpr uint16_t kKept = 0x7777;
    struct Case {
        const char* name;
        int32_t code;
        std::function<void()> given;
        int32_t result;
        uint16_t mode;
        int16_t focus;
        uint16_t buttons;
        // -1 means that no sound was requested.
        int32_t sound;
        int16_t queue;
    };
    const Case cases[] = {
        {"0x636 hands over to the flow", 0x636, [] {}, 0x55, 0, 8, kKept, 0x402, 0},
        {"0x619 opens the slot and saves it", 0x619, [] {}, 0x55, 2, 8, 12, 0x418, 0},
        {"0x510D asks the tail", 0x510D, [] {}, 0x5A, 0, 8, kKept, 0x402, 5},
        {"0x5110", 0x5110, [] {}, 2, 0, 8, kKept, 0x402, 5},
        {"type chosen: back through the queue", -0x5110, [] {}, 0x200, 0, 8, kKept, -1, 5},
        {"0x610 clears the results", 0x610, [] {}, 12, 1, 8, 0x505, 0x402, 4},
        {"0x611", 0x611, [] {}, 12, 0, 8, 12, 0x402, 0},
        {"0x628 raises a flow request", 0x628, [] {}, 12, 0, 8, kKept, -1, 5},
        {"0x637 without records", 0x637, [] {}, 12, 1, 4, 0x104, 0x402, 4},
        {"0x637 with records", 0x637, [this] { records(2); }, 12, 1, 4, 0x505, 0x402, 4},
        {"a used slot opens", 0x6801, [this] { stored_slot(1, 3, 0); }, 12, 2, 10, 0x101, 0x402, 4},
        {"a used slot, all played", 0x6801, [this] { stored_slot(1, 3, 3); }, 12, 2, 10, 0x102, 0x402, 4},
        {"an empty slot keeps the mode", 0x6801, [this] { w16(kMode, 1); }, 12, 1, 0, 0x104, 0x402, 4},
        {"back from the slot row", 0x638, [] {}, 12, 0, 8, 0, 0x403, 4},
        {"back from the list", 0x638, [this] { w16(kMode, 1); }, 12, 0, 0, 0x506, 0x403, 4},
        {"back from an open slot", 0x638, [this] { w16(kMode, 2); }, 12, 0, 8, 0, 0x403, 4},
        {"start the chosen row", 0x61A, [this] { w8(object(4) + 0x4C, 1); }, 17, 0, 8, kKept, 0x402, 5},
        {"start without a row", 0x61B, [this] { w8(object(4) + 0x4C, 0xFF); }, 12, 0, 8, kKept, 0x404, 4},
        {"decide without a row", 0x61C, [this] { w8(object(4) + 0x4C, 0xFF); }, 12, 0, 8, kKept, 0x404, 4},
        {"an unlisted code", 0x612, [] {}, 12, 0, 8, kKept, -1, 5},
        {"the schedule's slot kind", 0x6B01, [] {}, 12, 0, 8, kKept, -1, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        screen();
        // Runs after screen() so that its changes are not overwritten by the default state.
        c.given();
        EXPECT_EQ(confirm(c.code), c.result);
        EXPECT_EQ(w16(kMode), c.mode);
        EXPECT_EQ(int16_t(w16(kFocus)), c.focus);
        if (c.buttons == kKept) EXPECT_EQ(w16(kButtonRow), kKept);
        else expect_buttons(c.buttons);
        EXPECT_EQ(int32_t(w32(kSound)), c.sound);
        EXPECT_EQ(queue(), c.queue);
        // The handler must give back all the stack it took, on every path in the table.
        EXPECT_EQ(U32(ctx.r29), kStackTop);
    }
}

TEST_F(PrematchListScreen, ProgressBandsUseStrictCompares) {
    // The four inner values 10, 20, 30 and 40 divide the bands, and a progress equal to a bound
    // belongs to the band above it: 9 gives 0, 10 gives 2. The first value, 7, and the last, 50,
    // separate nothing here. The result for 0xFFFF shows that progress is compared as unsigned,
    // since -1 would fall into band 0.
    thresholds(2, {7, 10, 20, 30, 40, 50});
    w8(header(1) + 0x1F, 2);
    const std::pair<uint16_t, uint32_t> cases[] = {{0, 0},  {9, 0},  {10, 2}, {19, 2}, {20, 4},
                                                   {30, 6}, {39, 6}, {40, 8}, {0xFFFF, 8}};
    for (const auto& [value, band] : cases) {
        SCOPED_TRACE(value);
        // The confirm is repeated on the same screen, so old calls have to go for the size check
        // below to count this pass alone.
        calls.clear();
        w16(header(1) + 0x1A, value);
        EXPECT_EQ(confirm(0x636), 0x55);
        ASSERT_EQ(calls_to(0x80157A34).size(), 1u);
        EXPECT_EQ(args_of(calls_to(0x80157A34)[0]), (std::vector<uint32_t>{3, 4, 1, band}));
        // The fifth argument travels on the stack in this calling convention, so it is captured
        // apart from the four register arguments.
        EXPECT_EQ(hand_over_stack, 12u) << "the screen's own panel to fall back on";
    }
}

TEST_F(PrematchListScreen, EditorsStartFromTheHeaderValues) {
    // "Not stored" is marked differently in the two fields: 0 in the word at 0x1C, which gives the
    // save's default, and 0xFF in the byte at 0x1E, which gives 0x60. A byte of 0 would therefore
    // not count as missing.
    struct Case {
        int32_t code;
        uint16_t word;
        uint8_t byte;
        uint32_t value;
    };
    const Case cases[] = {
        {0x510E, 0x0222, 0, 0x0222},
        {0x510E, 0, 0, 0x1357}, // none stored: the save's default
        {0x510F, 0, 7, 7},
        {0x510F, 0, 0xFF, 0x60},
        {0x510D, 0x0222, 7, 0xABCD}, // no value handed over
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        screen();
        // A value that no case derives from the header, so the 0x510D case can show that the word
        // was not touched.
        w32(kEditorValue, 0xABCD);
        w16(header(1) + 0x1C, c.word);
        w8(header(1) + 0x1E, c.byte);
        EXPECT_EQ(confirm(c.code), 0x5A);
        EXPECT_EQ(calls_to(0x80160C94).at(0).a0, uint32_t(c.code));
        EXPECT_EQ(editor_value, c.value);
        EXPECT_EQ(w32(kEditorValue), c.value);
    }
}

TEST_F(PrematchListScreen, ChosenTypeStartsTheProgressAndPushesTheFillState) {
    // The first threshold of the chosen type is its starting progress. Byte 0x1F of the header
    // selects type 3, so 0x7777 has to be replaced by 0x0123.
    thresholds(3, {0x0123, 10, 20, 30, 40, 50});
    w8(header(1), 1);
    w16(header(1) + 0x1A, 0x7777);
    w16(header(1) + 0x1C, 5);
    w8(header(1) + 0x1E, 4);
    w8(header(1) + 0x1F, 3);
    EXPECT_EQ(confirm(-0x5110), 0x200);
    EXPECT_EQ(w16(header(1) + 0x1A), 0x0123);
    // The queue entry packs two bytes: 10 in the upper half and 12 in the lower.
    EXPECT_EQ(w16(kQueue + 2 * 4), 0x0A0C) << "a complete header: selection value 10 on panel 12";
    expect_buttons(0x506);
    EXPECT_TRUE(calls_to(0x800F92AC).empty()) << "stored only by a later save";
}

TEST_F(PrematchListScreen, ListResetClearsEveryResultAndSelectsRowZero) {
    records(10, 10);
    // Byte 0x36 sits right before the result byte, so this value catches a reset that writes wider
    // than one byte.
    for (uint32_t i = 0; i < 10; ++i) w8(record(i) + 0x36, 0x44);
    w8(kSelection, 6);
    confirm(0x610);
    for (uint32_t i = 0; i < 10; ++i) {
        EXPECT_EQ(w8(record(i) + 0x37), 0) << i;
        EXPECT_EQ(w8(record(i) + 0x36), 0x44) << i;
        EXPECT_EQ(w16(record(i) + 0x12), 0x100 + i) << i;
    }
    // All ten records are unplayed again, so the first is row 0, and the last row index stays 9
    // because no record was removed.
    EXPECT_EQ(w8(kSelection), 0);
    EXPECT_EQ(row_byte(), 0);
    EXPECT_EQ(last_row(), 9);
}

// The low byte of the window kind is the first visible record, and the row is the selection's
// distance from it. Selection 3 gives top 2 and row 1. Selection 5 would give top 4, but the top
// stops at last - 2 = 3, so the row becomes 2. With no selection (-1) the top is 0 and the row is
// 0xFF.
TEST_F(PrematchListScreen, WindowResetAroundTheSelection) {
    struct Case {
        int8_t sel;
        uint16_t last;
        uint8_t row;
        uint16_t kind;
    };
    const Case cases[] = {{1, 5, 1, 0x6900}, {3, 5, 1, 0x6902}, {5, 5, 2, 0x6903}, {-1, 5, 0xFF, 0x6900}};
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.sel));
        screen();
        w8(kSelection, uint8_t(c.sel));
        w16(object(4) + 0x62, c.last);
        // Row 3 starts no match here: the confirm returns 12 and the window is set up again from
        // the selection.
        w8(object(4) + 0x4C, 3);
        EXPECT_EQ(confirm(0x61B), 12);
        EXPECT_EQ(row_byte(), c.row);
        EXPECT_EQ(window_kind(), c.kind);
        EXPECT_TRUE(calls_to(0x801516A8).empty());
    }
}

TEST_F(PrematchListScreen, DecidedRecordMarksThePlayedMatch) {
    records(3);
    w8(kSelection, 2);
    // The row is the position inside the window, while the selection is the record's index. The
    // call below must receive the index 2, not the row 1.
    w8(object(4) + 0x4C, 1);
    // Turns 0x61C away from the simulated path of the next test: the handler returns 18 instead of
    // 0x55 and the record gets no result.
    decided = 1;
    w32(0x800980A0, 0x11);
    for (uint32_t j = 0; j < 4; ++j) w32(0x800A24B0 + 4 * j, 0x100 + j);
    w16(0x80177C34, 0x5555);
    EXPECT_EQ(confirm(0x61C), 18);
    EXPECT_EQ(order(), (std::vector<uint32_t>{0x801516A8, 0x8014CD98, 0x8014EAD8}));
    EXPECT_EQ(calls_to(0x801516A8)[0].a0, 2u);
    EXPECT_EQ(calls_to(0x8014CD98)[0].a0, 0u);
    // 0x80000 is added to the word, and the bits of 0x11 that were already set must survive.
    EXPECT_EQ(w32(0x800980A0), 0x80011u);
    for (uint32_t j = 0; j < 4; ++j) EXPECT_EQ(w32(0x800A24B0 + 4 * j), 0u) << "every slot controller, " << j;
    EXPECT_EQ(w16(0x80177C34), 0);
    EXPECT_EQ(w8(record(2) + 0x37), 0) << "nothing booked";
    EXPECT_EQ(int32_t(w32(kSound)), 0x402);
    EXPECT_EQ(queue(), 5);
}

// The outcome, 1 to 4, picks one of the place entries, and that entry's value w indexes the
// roster. For w = 5 the finish is the roster id 0x300 + 5 = 0x0305 and the code is the variant
// 0x30 + 5 plus 1, so 0x36. This replaces the pairing result when the record type is 2, the
// outcome is in range and w lies between 0 and 39; otherwise 0x77 and 0x1234 stay.
TEST_F(PrematchListScreen, SimulatedResultIsBookedSavedAndHandedOver) {
    constexpr uint32_t kPlaces = 0x8009FCF8, kRosterIds = 0x800B5CC0, kRosterVariants = 0x800A3FA0;
    struct Case {
        const char* name;
        uint8_t type;
        int32_t e, w;
        uint8_t code;
        uint16_t finish;
    };
    const Case cases[] = {
        {"elimination record: the winner's place", 2, 2, 5, 0x35 + 1, 0x0305},
        {"elimination record, last place", 2, 4, 39, 0x57 + 1, 0x0327},
        {"outcome 5 keeps the pairing result", 2, 5, 5, 0x77, 0x1234},
        {"other record types keep it", 0, 2, 5, 0x77, 0x1234},
        {"outcome 0 names no elimination record", 2, 0, 5, 0x77, 0x1234},
        {"outcome 6 names none either", 2, 6, 5, 0x77, 0x1234},
        {"a place beyond the roster", 2, 1, 40, 0x77, 0x1234},
        {"a negative place", 2, 3, -1, 0x77, 0x1234},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        screen();
        records(4);
        w8(kSelection, 1);
        w8(object(4) + 0x4C, 1);
        w8(record(1) + 0x1E, c.type);
        w16(kPanelId, 21);
        // One entry more than the 40 valid places, so a limit that is off by one would book the
        // plausible id 0x0328 instead of keeping 0x1234.
        for (uint32_t j = 0; j < 41; ++j) {
            w16(kRosterIds + 2 * j, uint16_t(0x300 + j));
            w8(kRosterVariants + j, uint8_t(0x30 + j));
        }
        for (uint32_t k = 0; k < 5; ++k) w32(kPlaces + 28 * k, 0);
        // The other participants hold place 7, so reading the wrong entry would give 0x0307. The
        // fifth entry holds 0, which would show up as 0x0300 if outcome 5 were looked up.
        for (uint32_t k = 0; k < 4; ++k) w32(kPlaces + 28 * k, 7);
        if (c.e >= 1 && c.e <= 4) w32(kPlaces + 28 * uint32_t(c.e - 1), uint32_t(c.w));
        outcome = c.e;
        EXPECT_EQ(confirm(0x61C), 0x55);
        // The pairing call gets the address of the result block inside the record. The code at
        // 0x37 and the finish at 0x38 are bytes 3 and 4 of that block.
        EXPECT_EQ(calls_to(0x8011C8CC).at(0).a0, record(1) + 0x34);
        EXPECT_EQ(int32_t(calls_to(0x8011C8CC).at(0).a1), c.e);
        EXPECT_EQ(w8(record(1) + 0x37), c.code);
        EXPECT_EQ(w16(record(1) + 0x38), c.finish);
        // Saved with the booked record, then handed to the flow on the current panel.
        ASSERT_EQ(calls_to(0x800F92AC).size(), 1u);
        // Slot 1, record 1 of the store. Finding the final code here proves that booking comes
        // before saving; the other order would store the old result.
        EXPECT_EQ(w8(kStoreRecords + 580 + 58 + 0x37), c.code);
        EXPECT_EQ(args_of(calls_to(0x80157A34).at(0)), (std::vector<uint32_t>{0, 9, 21, 0}));
        EXPECT_EQ(hand_over_stack, 12u);
        // Then the first unplayed row is selected again.
        EXPECT_EQ(w8(kSelection), 0);
        expect_buttons(12);
        EXPECT_EQ(queue(), 0);
        EXPECT_EQ(int32_t(w32(kSound)), 0x402);
    }
}

TEST_F(PrematchListScreen, ListFocusRaisesTheSlotAndBringsTheListHome) {
    // Starting from set bits shows which ones the code clears: 0xFE becomes 0x1C, with the style
    // in the upper four bits replaced and bit 1 removed. Bit 1 is the one the back steps set when
    // they dim an object.
    w16(object(8) + 0x4A, 0x00FE);
    w16(object(4) + 0x4A, 0x00FF);
    f32(object(4) + 0x40, 1.0f);
    confirm(0x637);
    EXPECT_EQ(f32(object(8) + 0x44), -40.0f);
    EXPECT_EQ(int16_t(w16(object(8) + 0x48)), -6);
    EXPECT_EQ(w8(object(8) + 0x4F), 3);
    EXPECT_EQ(flags(8), 0x001C) << "style A(1), bit 1 cleared";
    EXPECT_EQ(order(), (std::vector<uint32_t>{0x8011A2E0, 0x80150234}));
    EXPECT_EQ(args_of(calls_to(0x8011A2E0)[0]), (std::vector<uint32_t>{object(8), 0, 0, 0}));
    EXPECT_EQ(args_of(calls_to(0x80150234)[0]), (std::vector<uint32_t>{object(8), 1, 0, 0}));
    EXPECT_EQ(flags(4), 0x00F0);
    // The list was moved to 1.0 above, so 104 shows that its horizontal position is restored, not
    // just kept.
    EXPECT_EQ(f32(object(4) + 0x40), 104.0f);
    EXPECT_EQ(f32(object(4) + 0x44), 204.0f);
}

TEST_F(PrematchListScreen, SlotKindChoosesTheSlot) {
    // A used slot 2 opens its list under its slot object.
    stored_slot(2, 5, 1);
    // The slot objects are 7, 8 and 9 for slots 0, 1 and 2, so the focus has to agree with the
    // slot being chosen.
    w16(kFocus, 9);
    w16(object(4) + 0x4A, 0x00FF);
    w8(object(4) + 0x56, 0x10);
    EXPECT_EQ(confirm(0x6802), 12);
    EXPECT_EQ(w8(kSlotByte), 2);
    EXPECT_EQ(w8(header(2)), 1) << "loaded from the save";
    // 0x204 is the stored id of record 4; a live record made by records() would read 0x104.
    EXPECT_EQ(w16(record(4) + 0x12), 0x204);
    ASSERT_EQ(calls_to(0x8014F858).size(), 1u);
    EXPECT_EQ(args_of(calls_to(0x8014F858)[0]), (std::vector<uint32_t>{2, 1, 0, 0}));
    // Opening a slot selects nothing yet, so both row and selection are 0xFF although five records
    // are present.
    EXPECT_EQ(row_byte(), 0xFF);
    EXPECT_EQ(w8(kSelection), 0xFF);
    EXPECT_EQ(last_row(), 4);
    EXPECT_EQ(w8(object(4) + 0x56), 0xFF);
    EXPECT_EQ(flags(4), 0x0050) << "style B(5) with the low bits cleared";
    EXPECT_EQ(int16_t(w16(object(4) + 0x48)), 9);
    EXPECT_EQ(w8(object(4) + 0x4F), 4);
    // The list takes its height from the slot it opens under: 209 for object 9 here, and 208 for
    // object 8 in the back step below.
    EXPECT_EQ(f32(object(4) + 0x44), 209.0f);

    // An empty slot dims all three slot objects.
    screen();
    w16(kFocus, 7);
    // The handler reads the slot from the focused object's kind, so the kind must name slot 0
    // here.
    w16(object(7) + 0x60, 0x6800);
    EXPECT_EQ(confirm(0x6800), 12);
    EXPECT_EQ(args_of(calls_to(0x80150234).at(0)), (std::vector<uint32_t>{object(7), 0, 0, 0}));
    ASSERT_EQ(calls_to(0x8011A2E0).size(), 3u);
    for (uint32_t k = 0; k < 3; ++k) {
        EXPECT_EQ(args_of(calls_to(0x8011A2E0)[k]), (std::vector<uint32_t>{object(7 + k), 1, 0, 0}));
        EXPECT_EQ(flags(7 + k), 0x000E) << k;
    }
}

TEST_F(PrematchListScreen, BackStepsRestoreTheSlotRow) {
    // From the slot row: the slot objects shown again and the slot reloaded.
    for (uint32_t k = 7; k < 10; ++k) w16(object(k) + 0x4A, 0x000E);
    stored_slot(1, 2, 0);
    confirm(0x638);
    for (uint32_t k = 7; k < 10; ++k) EXPECT_EQ(flags(k), 0x000C) << k;
    // The reload comes last, after the three slot objects are shown and the focused one is
    // updated.
    EXPECT_EQ(order(), (std::vector<uint32_t>{0x8011A2E0, 0x8011A2E0, 0x8011A2E0, 0x80150234, 0x800F9564}));
    EXPECT_EQ(args_of(calls_to(0x80150234)[0]), (std::vector<uint32_t>{object(8), 1, 0, 0}));
    EXPECT_EQ(w8(header(1)), 1);

    // From the list: the slot object and the list dimmed.
    screen();
    w16(kMode, 1);
    // Starting from 0 makes the expected 0x0002 the one bit that dimming adds.
    w16(object(8) + 0x4A, 0);
    w16(object(4) + 0x4A, 0);
    confirm(0x638);
    EXPECT_EQ(order(), (std::vector<uint32_t>{0x8014F748, 0x80150234}));
    EXPECT_EQ(args_of(calls_to(0x8014F748)[0]), (std::vector<uint32_t>{object(8), 1, 0, 0}));
    EXPECT_EQ(args_of(calls_to(0x80150234)[0]), (std::vector<uint32_t>{object(8), 0, 0, 0}));
    EXPECT_EQ(flags(8), 0x0002);
    EXPECT_EQ(flags(4), 0x0002);

    // From an open slot: the list slides back under the slot object.
    screen();
    w16(kMode, 2);
    w16(object(4) + 0x4A, 0x00FF);
    confirm(0x638);
    // The second argument is 0 for closing the list and 1 for opening it, as in the slot choice
    // above.
    EXPECT_EQ(args_of(calls_to(0x8014F858).at(0)), (std::vector<uint32_t>{1, 0, 0, 0}));
    EXPECT_EQ(f32(object(4) + 0x44), 208.0f);
    EXPECT_EQ(flags(4), 0x003F) << "style A(3), other bits kept";
    EXPECT_EQ(int16_t(w16(object(4) + 0x48)), -6);
}

TEST_F(PrematchListScreen, EraseClearsTheCurrentSlotOnly) {
    // Fills the three headers alike, so a change to a neighbour of slot 1 is visible byte by byte.
    for (uint32_t i = 0; i < 3 * 34; ++i) w8(kHeaders + i, 0x5A);
    records(6, 2);
    w16(kMode, 2);
    EXPECT_EQ(call(func_80150400, {}), 0x418);
    for (uint32_t i = 0; i < 34; ++i) {
        // An erased header is not all zero: 0xFF in byte 0x1E is the value the editor treats as
        // not stored, while 0 would be taken as a real setting.
        const uint8_t want = i == 0x1E || i == 0x1F ? 0xFF : 0;
        EXPECT_EQ(w8(header(1) + i), want) << i;
        EXPECT_EQ(w8(kStoreHeaders + 34 + i), want) << "saved " << i;
        EXPECT_EQ(w8(header(0) + i), 0x5A) << i;
        EXPECT_EQ(w8(header(2) + i), 0x5A) << i;
    }
    for (uint32_t i = 0; i < 10; ++i) EXPECT_EQ(w16(record(i) + 0x12), 0) << i;
    ASSERT_EQ(calls_to(0x800F92AC).size(), 1u);
    // The save gets the slot number and the address of the live header, so the header has to be
    // cleared before the call for the store to match.
    EXPECT_EQ(args_of(calls_to(0x800F92AC)[0]), (std::vector<uint32_t>{1, header(1), 0, 0}));
    // The back step of the open slot ran, then the screen is on the slot row.
    EXPECT_EQ(args_of(calls_to(0x8014F858).at(0)), (std::vector<uint32_t>{1, 0, 0, 0}));
    EXPECT_EQ(w16(kMode), 0);
    EXPECT_EQ(w16(kFocus), 8);
    EXPECT_EQ(int32_t(w32(kSound)), 0x418);
    EXPECT_EQ(w8(kSelection), 0);
}

TEST_F(PrematchListScreen, SlotByteOutsideTheSaveSlotsWritesNoHeader) {
    const std::vector<int8_t> bad{3, -1, 100};
    for (int8_t s : bad) {
        SCOPED_TRACE(int(s));
        screen();
        // The bytes a header of that slot would take.
        const uint32_t at = header(uint32_t(int32_t(s)));
        for (uint32_t i = 0; i < 34; ++i) w8(at + i, 0x5A);
        // Makes the bytes look like a used header with type 0, so the handler cannot skip the
        // writes merely because the slot seems empty.
        w8(at, 1);
        w8(at + 0x1F, 0);
        w8(kSlotByte, uint8_t(s));
        records(3);
        EXPECT_EQ(call(func_80150400, {}), 0x418);
        // Erase still clears the records on screen, because these belong to the list and not to a
        // numbered slot.
        EXPECT_EQ(w16(record(0) + 0x12), 0) << "the list itself is cleared";
        EXPECT_EQ(confirm(0x619), 0x55);
        EXPECT_EQ(confirm(-0x5110), 0x200);
        EXPECT_EQ(confirm(0x638), 12);
        // Bytes 0 and 0x1F were given other values above, so they are left out of the pattern
        // check.
        for (uint32_t i = 1; i < 34; ++i) {
            if (i != 0x1F) EXPECT_EQ(w8(at + i), 0x5A) << i;
        }
        // No calls are cleared between the erase and the three confirms, so this covers all four
        // steps: none may save or load under a slot number outside 0 to 2.
        EXPECT_TRUE(calls_to(0x800F92AC).empty());
        EXPECT_TRUE(calls_to(0x800F9564).empty());
    }
    // A slot object whose kind names no save slot opens nothing.
    screen();
    w16(kFocus, 9);
    // The confirm code says slot 2 and the object's kind says 0x82. The slot byte ends as 0x82, or
    // -126 signed, so the kind decides; using the code would have opened the stored slot 2.
    w16(object(9) + 0x60, 0x6882);
    stored_slot(2, 3, 0);
    EXPECT_EQ(confirm(0x6802), 12);
    EXPECT_EQ(int8_t(w8(kSlotByte)), -126);
    EXPECT_TRUE(calls_to(0x800F9564).empty());
    EXPECT_EQ(w16(kMode), 0);
    EXPECT_EQ(w16(kFocus), 0);
    expect_buttons(0x104);
}

} // namespace
