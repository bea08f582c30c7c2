// The match-list screen's records and the live set-up: a set-up stored into
// the selected record and started from it again, leaving the list for the
// set-up panels, the outcome booked with the slot's progress, and the flow
// request's setup byte. The routines the screen hands over to are fakes.
#include <vector>

#include "prematch_match_list_fixture.hpp"

// Two of the routines mirror each other: func_80151840 packs the live set-up into the selected
// 58-byte record, and func_801516A8 unpacks a record into the live state. func_8014FE88 books an
// outcome into the record's result block and the slot's header, then hands over to the unlock
// pass, and func_8015031C fills in a flow request. SetUp replaces the routines they call with
// fakes that log their addresses in order, so the tests can check sequence as well as arguments. A
// second call within a test needs both order and calls cleared first.
GAME_DECL(8014FE88);
GAME_DECL(8015031C);
GAME_DECL_IN(80151840, ovl_c);
GAME_DECL_IN(801516A8, ovl_c);

namespace {

using namespace match_list_test;

constexpr uint32_t kRecordTable = 0x800A4184, kOptions = 0x800A4A80, kSelectionWord = 0x800A4AB0;
constexpr uint32_t kQueueCount = 0x80176628, kQueueSaved = 0x80176474;
constexpr uint32_t kStateTable = 0x80170670, kMatchSetup = 0x800B5D14;
constexpr uint32_t kPercentIndex = 0x801763FC, kPercentages = 0x80170A94;
constexpr uint32_t kPlaceWords = 0x8009FCF8, kRosterIds = 0x800B5CC0, kRosterVariants = 0x800A3FA0;
// A marker that the result fake writes, so a test can tell a finish kind left alone from one
// replaced afterwards.
constexpr uint16_t kFinishWritten = 0x0BAD;

using Args = std::vector<uint32_t>;
// Copies the first n register arguments; n must not be above 4, as there are four to copy from.
Args args_of(const RecordedCall& c, size_t n) {
    const uint32_t all[] = {c.a0, c.a1, c.a2, c.a3};
    return Args(all, all + n);
}

class PrematchMatchRecords : public MatchListTest {
protected:
    int32_t unlock_result = 0;
    // The fifth argument of the unlock pass, which does not fit in a register and is taken from
    // the stack.
    uint32_t unlock_stack_word = 0;
    std::vector<uint32_t> order;

    void SetUp() override {
        MatchListTest::SetUp();
        for (uint32_t f : {0x800F9564u, 0x800F92ACu, 0x8014F858u, 0x8014FA6Cu, 0x8014FCB4u, 0x80166C34u, 0x8011D958u,
                           0x8014A818u, 0x80149C04u, 0x8014B3C0u, 0x8014C81Cu, 0x8011BB8Cu}) {
            // These fakes log the call and leave the result register alone, so they suit routines
            // whose result is not checked here.
            fake(f, [this, f](uint8_t*, zarnet_context*) { order.push_back(f); });
        }
        fake(0x80157A34, [this](uint8_t* r, zarnet_context* c) {
            order.push_back(0x80157A34);
            // Under the MIPS o32 convention the first 16 bytes above the stack pointer are
            // reserved for the four register arguments, so the fifth is at sp + 16.
            unlock_stack_word = zarnet_mem::read_u32(r, c->r29 + 16);
            c->r2 = unlock_result;
        });
        // The result block: the code as given, a finish kind of its own.
        fake(0x8011C8CC, [this](uint8_t* r, zarnet_context* c) {
            order.push_back(0x8011C8CC);
            // The block starts at record + 0x34, so these two writes land at record + 0x37 and
            // record + 0x38, where the winner test reads them.
            zarnet_mem::write_u8(r, c->r4 + 3, uint8_t(U32(c->r5)));
            zarnet_mem::write_u16(r, c->r4 + 4, kFinishWritten);
        });
        // Ten records of 58 bytes make 580, and the next loop clears three headers of 34 bytes.
        for (uint32_t i = 0; i < 580; ++i) w8(kRecords + i, 0);
        for (uint32_t i = 0; i < 3 * 34; ++i) w8(kHeaders + i, 0);
        for (uint32_t i = 0; i < 3 * 6; i += 2) w16(kButtonRows + 5 * 6 + i, 0);
        // Button row 5 gets kinds for its first and third button. The middle one stays 0 from the
        // loop above, which is what the greyed-button check needs.
        w16(kButtonRows + 5 * 6, 0x6A10);
        w16(kButtonRows + 5 * 6 + 4, 0x6A12);
    }

    // An entry is 12 bytes, with a signed id at 0 and its variant at 2; the other bytes are left
    // as they are.
    void set_entry(uint32_t k, int16_t id, uint8_t variant) {
        w16(kRecordTable + 12 * k, uint16_t(id));
        w8(kRecordTable + 12 * k + 2, variant);
    }
};

TEST_F(PrematchMatchRecords, StoresTheSetUpIntoTheSelectedRecord) {
    for (uint32_t i = 0; i < 20; ++i) w8(kOptions + i, uint8_t(0x40 + i));
    set_entry(0, 0x123, 2);
    set_entry(1, 0x456, 0);
    // The variant 7 is there to show that it is dropped together with the negative id: both are
    // stored as 0.
    set_entry(2, -1, 7);
    set_entry(3, 0x7FFF, 1);
    w8(kSelectionByte, 3);
    // The record keeps one byte of this word, so 0x105 is expected back as 0x05, with 0xFF in byte
    // 0 marking that a selection exists.
    w32(kSelectionWord, 0x00000105);
    w16(kGameState, 0x0080);
    w16(object(4) + 0x74, 0xFFFF);
    // The saved count and the current one differ on purpose: the expected 5 comes from 6 - 1, not
    // from 40 - 1.
    w16(kQueueSaved, 6);
    w16(kQueueCount, 40);
    // Offset 0x1F + 20 = 0x33 is the first byte behind the copied options, so a copy one byte too
    // long would overwrite the 0x77.
    w8(record(3) + 0x1F + 20, 0x77);

    EXPECT_EQ(call(func_80151840_ovl_c, {}), 12);
    const uint32_t r = record(3);
    for (uint32_t i = 0; i < 20; ++i) EXPECT_EQ(w8(r + 0x1F + i), 0x40 + i) << i;
    EXPECT_EQ(w8(r + 0x33), 0x77) << "the copy is 20 bytes";
    EXPECT_EQ(w16(r + 0x12), 0x123);
    EXPECT_EQ(w16(r + 0x14), 0x456);
    EXPECT_EQ(w16(r + 0x16), 0) << "a negative id leaves the place empty";
    EXPECT_EQ(w16(r + 0x18), 0x7FFF);
    EXPECT_EQ((Args{w8(r + 0x1A), w8(r + 0x1B), w8(r + 0x1C), w8(r + 0x1D)}), (Args{2, 0, 0, 1}));
    EXPECT_EQ(w8(r + 0), 0xFF);
    EXPECT_EQ(w8(r + 1), 0x05);
    EXPECT_EQ(w8(r + 0x1E), 3);
    for (uint32_t i = 0; i < 58; ++i) {
        // Bytes 0 and 1 and the span 0x12 to 0x33 were checked above; the rest of the record must
        // still be 0 from SetUp.
        if (i < 2 || (i >= 0x12 && i < 0x34)) continue;
        EXPECT_EQ(w8(r + i), 0) << "untouched byte " << i;
    }
    EXPECT_EQ(w8(record(2) + 0x12), 0);
    EXPECT_EQ(w8(record(4) + 0), 0);

    ASSERT_EQ(calls_to(0x8014FA6C).size(), 1u);
    EXPECT_EQ(int32_t(calls_to(0x8014FA6C)[0].a0), -1);
    EXPECT_EQ(w16(kButtonRow), 0x505);
    EXPECT_EQ(w16(object(10) + kKind), 0x6A10);
    EXPECT_EQ(w16(object(11) + kFlags) & 2, 2) << "a button without a kind is greyed";
    EXPECT_EQ(w16(object(12) + kKind), 0x6A12);
    ASSERT_EQ(calls_to(0x80166C34).size(), 1u);
    EXPECT_EQ(int32_t(calls_to(0x80166C34)[0].a0), -1108);
    EXPECT_EQ(w16(kQueueCount), 5) << "the saved count less one";
}

TEST_F(PrematchMatchRecords, RecordTypeAndSelectionMarkFromTheState) {
    struct Case {
        uint16_t state;
        int32_t selection;
        uint8_t first_before, first_after, type;
    };
    // The rows fix an order among the state bits: 0x10 wins over 0x20 (0x0030 gives type 0), and
    // 0x20 wins over 0x80 (0x00A0 gives type 1). Without a selection a first byte of 0xFF is
    // cleared to 0 while other values, such as 7 or 0x12, stay; with one it becomes 0xFF.
    const Case cases[] = {
        {0x0010, -1, 0xFF, 0, 0},  {0x0030, -1, 7, 7, 0},    {0x0020, -1, 0xFF, 0, 1},
        {0x00A0, 2, 0, 0xFF, 1},   {0x0080, -1, 0, 0, 3},    {0x0040, -1, 0xFF, 0, 2},
        {0x000B, -1, 0x12, 0x12, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state);
        // Row 9 is the last of the ten records, the upper edge of the valid range.
        w8(kSelectionByte, 9);
        w8(record(9), c.first_before);
        w8(record(9) + 1, 0x33);
        w32(kSelectionWord, uint32_t(c.selection));
        w16(kGameState, c.state);
        call(func_80151840_ovl_c, {});
        EXPECT_EQ(w8(record(9)), c.first_after);
        EXPECT_EQ(w8(record(9) + 1), c.selection >= 0 ? c.selection : 0x33);
        EXPECT_EQ(w8(record(9) + 0x1E), c.type);
    }
}

TEST_F(PrematchMatchRecords, StoringWithoutASelectedRowWritesNoRecord) {
    set_entry(0, 0x123, 2);
    // 0xFF means nothing is selected and 10 is the first index past the table; both must skip the
    // record but still change the screen.
    for (uint8_t sel : {uint8_t(0xFF), uint8_t(10)}) {
        order.clear();
        w8(kSelectionByte, sel);
        std::vector<uint8_t> before;
        // The snapshot reaches 64 bytes in front of the table and two records beyond it, so it
        // covers the place where a record 10 would lie.
        for (uint32_t a = kRecords - 64; a < kRecords + 58 * 12; ++a) before.push_back(w8(a));
        EXPECT_EQ(call(func_80151840_ovl_c, {}), 12);
        for (uint32_t a = kRecords - 64, i = 0; a < kRecords + 58 * 12; ++a, ++i) {
            ASSERT_EQ(w8(a), before[i]) << std::hex << a;
        }
        EXPECT_EQ(w16(kButtonRow), 0x505) << "the screen still moves on";
        EXPECT_EQ(order, (std::vector<uint32_t>{0x8014FA6C, 0x80166C34}));
    }
}

TEST_F(PrematchMatchRecords, StartsTheMatchOfARecordWithASlotOpen) {
    const uint32_t r = record(6);
    // 0xFF in byte 0 makes byte 1 the selection index, so 0x2A is expected in the selection word.
    w8(r, 0xFF);
    w8(r + 1, 0x2A);
    w8(r + 0x1E, 0x0A);
    // Types 0x0A here and 2 further down both read table entry 2. The new state is that entry with
    // 11 in its low bits: 0x0470 gives 0x047B.
    w16(kStateTable + 2 * 2, 0x0470);
    for (uint32_t k = 0; k < 4; ++k) {
        w16(r + 0x12 + 2 * k, uint16_t(0x8100 + k));
        w8(r + 0x1A + k, uint8_t(0x10 + k));
    }
    w8(kSlotByte, 2);
    // The open slot's type byte is what ends up in the match set-up byte.
    w8(header(2) + 0x1F, 4);
    w16(kMode, 2);
    EXPECT_EQ(call(func_801516A8_ovl_c, {6}), 17);
    EXPECT_EQ(w32(kSelectionWord), 0x2Au);
    EXPECT_EQ(w16(kGameState), 0x047B);
    EXPECT_EQ(w8(kMatchSetup), 4);
    EXPECT_TRUE(calls_to(0x8011D958).empty()) << "type 0x0A is not the 25-place event";
    EXPECT_EQ(order, (std::vector<uint32_t>{0x80149C04, 0x8014B3C0, 0x8014C81C}));
    EXPECT_EQ(calls_to(0x8014B3C0)[0].a0, 1u);
    EXPECT_EQ(calls_to(0x8014C81C)[0].a0, 1u);

    // The 25-place event puts its four participants into the record table.
    order.clear();
    calls.clear();
    // Any first byte other than 0xFF should mean no selection; 0x7F tests this with a value that
    // is not 0.
    w8(r, 0x7F);
    w8(r + 0x1E, 2);
    // These words, and the two after them, start with values other than the expected 40 and 0, so
    // the event's own initialisation is visible.
    for (uint32_t a : {0x800A4170u, 0x800A4172u}) w16(a, 3);
    w32(0x8003ED44, 7);
    w32(0x8009B0D0, 0xFFFFFFFF);
    EXPECT_EQ(call(func_801516A8_ovl_c, {6}), 17);
    EXPECT_EQ(w32(kSelectionWord), 0xFFFFFFFFu) << "no selection index in the record";
    EXPECT_EQ(w16(kGameState), 0x047B);
    EXPECT_EQ(w16(0x800A4170), 40);
    EXPECT_EQ(w16(0x800A4172), 40);
    EXPECT_EQ(w32(0x8003ED44), 40u);
    EXPECT_EQ(w32(0x8009B0D0), 0u);
    const auto placed = calls_to(0x8011D958);
    ASSERT_EQ(placed.size(), 4u);
    for (uint32_t k = 0; k < 4; ++k) EXPECT_EQ(args_of(placed[k], 3), (Args{k, 0x8100 + k, 0x10 + k})) << k;
    EXPECT_EQ(order.back(), 0x8014C81Cu);
    EXPECT_EQ(calls_to(0x8014A818).size(), 1u);
}

// A 25-place set-up stored and started again gives the record table back
// its first four entries (an empty one as id 0) and the selection index's
// low byte.
TEST_F(PrematchMatchRecords, StoredSetUpStartsAgainAsItWasChosen) {
    set_entry(0, 0x0101, 1);
    set_entry(1, 0x0D02, 0);
    set_entry(2, 0x0233, 3);
    set_entry(3, -1, 5);
    w8(kSelectionByte, 2);
    // One byte of the index survives the trip through the record: 0x312 is stored as 0x12 and
    // comes back as 0x12.
    w32(kSelectionWord, 0x312);
    w16(kGameState, 0x000B);
    w16(kStateTable + 2 * 2, 0x0400);
    call(func_80151840_ovl_c, {});

    // The live state is wiped between the two calls, so what is read afterwards must have come out
    // of the record.
    w16(kGameState, 0);
    w32(kSelectionWord, 0xFFFFFFFF);
    w16(kMode, 2);
    calls.clear();
    EXPECT_EQ(call(func_801516A8_ovl_c, {2}), 17);
    EXPECT_EQ(w32(kSelectionWord), 0x12u);
    EXPECT_EQ(w16(kGameState), 0x040B);
    const auto placed = calls_to(0x8011D958);
    ASSERT_EQ(placed.size(), 4u);
    // The last entry went in as id -1 with variant 5 and comes back as id 0 with variant 0.
    const Args expected[] = {{0, 0x0101, 1}, {1, 0x0D02, 0}, {2, 0x0233, 3}, {3, 0, 0}};
    for (uint32_t k = 0; k < 4; ++k) EXPECT_EQ(args_of(placed[k], 3), expected[k]) << k;
}

TEST_F(PrematchMatchRecords, LeavesForTheSetUpPanelsWithoutAnOpenSlot) {
    // The record claims a selection, yet -1 is expected below: without an open slot the record is
    // not unpacked and the set-up byte keeps its 0x55.
    w8(record(1), 0xFF);
    w16(kMode, 1);
    w16(kGameState, 0x0201);
    w16(kQueueCount, 9);
    w32(kSelectionWord, 4);
    w8(kMatchSetup, 0x55);
    EXPECT_EQ(call(func_801516A8_ovl_c, {1}), 4);
    EXPECT_EQ(w16(kGameState), 11);
    EXPECT_EQ(w16(kQueueSaved), 9);
    EXPECT_EQ(w32(kSelectionWord), 0xFFFFFFFFu);
    EXPECT_EQ(w8(kMatchSetup), 0x55);
    EXPECT_EQ(order, (std::vector<uint32_t>{0x8011BB8C}));
}

// The slot's progress after an outcome: percentage k of the maximum m,
// truncated toward zero, within 1..m.
TEST_F(PrematchMatchRecords, OutcomeMovesTheSlotProgress) {
    struct Case {
        int32_t index;
        int8_t k;
        uint16_t progress, maximum, after;
    };
    // In the first row 20 percent of 150 is 30, so 100 becomes 130; in the second 140 + 30 = 170
    // is cut to 150. In the row with -100 percent, 5 - 150 = -145 is 65391 as an unsigned 16-bit
    // number, which is above the maximum and so also gives 150.
    const Case cases[] = {
        {2, 20, 100, 150, 130},
        {2, 20, 140, 150, 150},
        {0, -1, 10, 150, 9},   // -150 / 100 is -1
        {0, -1, 1, 150, 1},    // a sum of 0 stays 1
        {1, 0, 500, 150, 150}, // above a lowered maximum
        {1, -100, 5, 150, 150}, // below 0 the 16-bit sum is above the maximum
        {-1, 50, 77, 150, 77}, // no percentage
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.progress << " k " << int(c.k));
        order.clear();
        calls.clear();
        w8(kSlotByte, 1);
        w8(header(1) + 0x1F, 3);
        w16(header(1) + 0x1A, c.progress);
        // The header's type byte, 3, selects a 12-byte threshold entry, whose last halfword is the
        // maximum.
        w16(kThresholds + 12 * 3 + 0x0A, c.maximum);
        w32(kPercentIndex, uint32_t(c.index));
        // Index -1 means that there is no percentage, so there is no table byte to write for that
        // row.
        if (c.index >= 0) w8(kPercentages + uint32_t(c.index), uint8_t(c.k));
        w8(kSelectionByte, 0);
        unlock_result = 21;
        EXPECT_EQ(call(func_8014FE88, {3}), 21);
        EXPECT_EQ(w16(header(1) + 0x1A), c.after);
    }
}

TEST_F(PrematchMatchRecords, OutcomeIsBookedSavedAndHandedToTheUnlockPass) {
    // Objects 0 to 6 start with bits 0x2 and 0x4 set. All but the list, object 4, must gain bit
    // 0x1, and the list must lose its whole low nibble.
    for (uint32_t k : {0u, 1u, 2u, 3u, 4u, 5u, 6u}) w16(object(k) + kFlags, 0x00A6);
    w8(kSlotByte, 2);
    w8(kSelectionByte, 4);
    w32(kPercentIndex, 0xFFFFFFFF);
    unlock_result = 0x15;
    EXPECT_EQ(call(func_8014FE88, {1}), 0x15);
    EXPECT_EQ(w16(kMode), 2);
    for (uint32_t k : {0u, 1u, 2u, 3u, 5u, 6u}) EXPECT_EQ(w16(object(k) + kFlags), 0x00A7) << k;
    EXPECT_EQ(w16(object(4) + kFlags), 0x00A0);
    EXPECT_EQ(int16_t(w16(kFocus)), 10);
    // The order matters as much as the arguments: the result block is filled before 0x800F92AC
    // gets the slot and its header, and the unlock pass runs after that.
    EXPECT_EQ(order, (std::vector<uint32_t>{0x800F9564, 0x8014F858, 0x8011C8CC, 0x800F92AC, 0x80157A34, 0x8014FCB4}));
    EXPECT_EQ(args_of(calls_to(0x800F9564)[0], 2), (Args{2, header(2)}));
    EXPECT_EQ(args_of(calls_to(0x8014F858)[0], 2), (Args{2, 0xFFFFFFFF}));
    EXPECT_EQ(args_of(calls_to(0x8011C8CC)[0], 2), (Args{record(4) + 0x34, 1}));
    EXPECT_EQ(args_of(calls_to(0x800F92AC)[0], 2), (Args{2, header(2)}));
    EXPECT_EQ(args_of(calls_to(0x80157A34)[0], 4), (Args{0, 9, 12, 0}));
    EXPECT_EQ(unlock_stack_word, 12u);

    // Without an outcome the slot is only shown again.
    order.clear();
    calls.clear();
    // The unlock fake would still return 0x15, so 12 shows that outcome 0 skips both the booking
    // and the unlock pass.
    EXPECT_EQ(call(func_8014FE88, {0}), 12);
    EXPECT_EQ(order, (std::vector<uint32_t>{0x800F9564, 0x8014F858, 0x8014FCB4}));
}

// A 25-place event's record takes the winner's roster id and variant + 1;
// outcome 5, other record types and winners without a roster place keep the
// result block as it was written.
TEST_F(PrematchMatchRecords, WinnerOfATwentyFivePlaceEvent) {
    struct Case {
        uint8_t type;
        int32_t e, place;
        uint16_t finish;
        uint8_t code;
    };
    // Roster place j holds variant j + 3, and the stored code is one higher: place 39 gives 39 + 3
    // + 1 = 43 with id 0x8100 + 39 = 0x8127. In rows that keep the block, the code is the outcome
    // itself. Places 40 and -1 lie just outside the roster's 0 to 39.
    const Case cases[] = {
        {2, 1, 0, 0x8100, 4},
        {2, 4, 39, 0x8127, 43},
        {2, 3, 17, 0x8111, 21},
        {2, 5, 17, kFinishWritten, 5},
        {3, 2, 17, kFinishWritten, 2},
        {2, 2, 40, kFinishWritten, 2},
        {2, 2, -1, kFinishWritten, 2},
        {2, 6, 3, kFinishWritten, 6},
    };
    // One entry more than the roster holds is filled, so that place 40, if it were used, would
    // give a recognisable id.
    for (uint32_t j = 0; j < 41; ++j) {
        w16(kRosterIds + 2 * j, uint16_t(0x8100 + j));
        w8(kRosterVariants + j, uint8_t(j + 3));
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << int(c.type) << " e " << c.e << " place " << c.place);
        w8(kSlotByte, 0);
        w8(kSelectionByte, 7);
        w8(record(7) + 0x1E, c.type);
        // The other participants get 0xEEEE, which is no roster place, so reading the wrong
        // participant's word would not give the expected id.
        for (uint32_t k = 0; k < 6; ++k) w32(kPlaceWords + 28 * k, 0xEEEE);
        if (c.e >= 1 && c.e <= 6) w32(kPlaceWords + 28 * uint32_t(c.e - 1), uint32_t(c.place));
        call(func_8014FE88, {uint32_t(c.e)});
        EXPECT_EQ(w16(record(7) + 0x38), c.finish);
        EXPECT_EQ(w8(record(7) + 0x37), c.code);
    }
}

TEST_F(PrematchMatchRecords, OutcomeOutsideTheSlotsOrRowsWritesNoHeaderOrRecord) {
    // Every header byte gets its own value, and the percentage below is a valid one, so a skipped
    // progress update is due to the slot byte alone.
    for (uint32_t i = 0; i < 3 * 34; ++i) w8(kHeaders + i, uint8_t(i));
    w32(kPercentIndex, 0);
    w8(kPercentages, 50);
    for (uint8_t s : {uint8_t(3), uint8_t(0xFF)}) {
        order.clear();
        calls.clear();
        w8(kSlotByte, s);
        w8(kSelectionByte, 0xFF);
        std::vector<uint8_t> before;
        for (uint32_t a = kHeaders - 64; a < kHeaders + 3 * 34 + 64; ++a) before.push_back(w8(a));
        std::vector<uint8_t> records;
        for (uint32_t a = kRecords - 64; a < kRecords + 58 * 10; ++a) records.push_back(w8(a));
        unlock_result = 12;
        EXPECT_EQ(call(func_8014FE88, {2}), 12);
        for (uint32_t a = kHeaders - 64, i = 0; a < kHeaders + 3 * 34 + 64; ++a, ++i) ASSERT_EQ(w8(a), before[i]);
        for (uint32_t a = kRecords - 64, i = 0; a < kRecords + 58 * 10; ++a, ++i) ASSERT_EQ(w8(a), records[i]);
        // The two calls that take a header and the one that writes a result block are missing; the
        // layout, the unlock pass and the last step still run.
        EXPECT_EQ(order, (std::vector<uint32_t>{0x8014F858, 0x80157A34, 0x8014FCB4}));
        // The slot byte is passed on sign-extended: 0xFF arrives as -1, while 3 stays 3.
        EXPECT_EQ(int32_t(calls_to(0x8014F858)[0].a0), int8_t(s));
    }
}

TEST_F(PrematchMatchRecords, FlowRequestTakesTheSetupByteFromScheduleOrSlot) {
    for (uint32_t i = 0; i < 4; ++i) w8(0x80105B44 + i, uint8_t(0xC0 + i));
    w8(0x8009C1D2, 7);
    w32(0x80105A80 + 4 * 7, 0x00080000 | 0x00300000); // bits 18-19 = 2, bit 20 set
    w8(kSlotByte, 1);
    w8(header(1) + 0x1F, 3);
    struct Case {
        uint16_t state;
        uint8_t setup;
    };
    // Low state digit 1 takes the schedule's byte, 0xC0 + 2, and 11 takes the slot's type 3; state
    // 4 leaves the 0x77 that was set before the call.
    for (const Case& c : {Case{0x0301, 0xC2}, Case{0x000B, 3}, Case{0x0004, 0x77}}) {
        SCOPED_TRACE(c.state);
        calls.clear();
        w16(kGameState, c.state);
        w8(kMatchSetup, 0x77);
        // Set to a value other than 0 so that clearing it can be seen.
        w32(0x800980A0, 0x1234);
        EXPECT_EQ(call(func_8015031C, {0x11, 0x22, 0xFFFFFFFE}), 32);
        EXPECT_EQ(w8(kMatchSetup), c.setup);
        EXPECT_EQ(w32(0x800980A0), 0u);
        EXPECT_EQ((Args{w32(0x800A4020), w32(0x8009D5D0), w32(0x800A3FCC)}), (Args{0x11, 0x22, 0xFFFFFFFE}));
        ASSERT_EQ(calls_to(0x80166C34).size(), 1u);
        EXPECT_EQ(int32_t(calls_to(0x80166C34)[0].a0), -1);
    }
}

} // namespace
