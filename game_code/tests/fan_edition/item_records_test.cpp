// The fan edition's item records and item save block: unpack refuses a
// damaged block whole, pack refuses an invalid current row without writing,
// the two agree on the layout, and the ovl_a queries and save routines that
// they replaced answer from the records.
#include "far_items_fixture.hpp"

GAME_DECL(803863F0); // pack
GAME_DECL(80386620); // unpack
GAME_DECL(80386A80); // clear a record
GAME_DECL(80386AB0); // ovl_a's func_800F8110
GAME_DECL(80386B10); // ovl_a's func_800F8144
GAME_DECL(80386B70); // ovl_a's func_800F7A14
GAME_DECL(80386C90); // ovl_a's func_800F7B88
GAME_DECL(80386C1C); // a fragment of func_80386B70

namespace {

using namespace game_test;

class ItemRecords : public FarItemsTest {
protected:
    // Distinct bytes in every default record and every table record, so a
    // copy from the wrong place or a write where none belongs shows.
    void fill_records() {
        for (uint32_t k = 0; k < kItemCount; ++k) {
            for (uint32_t i = 0; i < kItemRecordSize; ++i) w8(default_record(k) + i, uint8_t(0x40 + k + 3 * i));
            w16(default_record(k) + kItemRowCount, 0);
            w8(default_record(k) + kItemSecondEntryFlag, 0);
        }
        for (uint32_t id = 0; id < 31; ++id) {
            for (uint32_t i = 0; i < kItemRecordSize; ++i) w8(record(id) + i, uint8_t(0x90 + id + 5 * i));
            set_rows(id, 0);
        }
    }
    int32_t unpack() { return call(func_80386620, {kBlock, kItemTable, kDefaultItems}); }
    int32_t pack() { return call(func_803863F0, {kItemTable, kBlock}); }
};

TEST_F(ItemRecords, ABlockOfZerosInstallsTheDefaults) {
    fill_records();
    for (uint32_t i = 0; i < kItemSaveBlockSize; ++i) w8(kBlock + i, 0);
    EXPECT_EQ(unpack(), 0);
    for (uint32_t k = 0; k < kItemCount; ++k) {
        EXPECT_EQ(bytes(record(item_id_of_index(k)), kItemRecordSize), bytes(default_record(k), kItemRecordSize))
            << "item index " << k;
    }
    // The ids that hold no item keep their bytes.
    for (uint32_t id = 8; id < 16; ++id) EXPECT_EQ(w8(record(id) + 1), uint8_t(0x90 + id + 5)) << id;
}

// A damaged block is refused as a whole: the table keeps every byte.
TEST_F(ItemRecords, UnpackRefusesADamagedBlockAndLeavesTheTable) {
    struct Damage {
        const char* what;
        uint32_t offset;
        uint32_t word;
    } damages[] = {
        {"entry count 22", 4, 0x00160018},
        {"entry size 25", 4, 0x00170019},
        {"word +0x0C", 0xC, 1},
        {"first pad word", 0x238, 1},
        {"last pad word", 0x35C, 0x100},
    };
    fill_records();
    for (const auto& d : damages) {
        write_block({entry({5, 0, 1})});
        w32(kBlock + d.offset, d.word);
        const auto before = item_area();
        EXPECT_EQ(unpack(), -1) << d.what;
        EXPECT_EQ(item_area(), before) << d.what;
    }
    write_block({entry({5, 0, 1})});
    w32(kBlock + 8, checksum() + 1);
    const auto before = item_area();
    EXPECT_EQ(unpack(), -1) << "checksum";
    EXPECT_EQ(item_area(), before);
}

// Entry rows are judged with the default record's second-entry flag, and an
// invalid one anywhere refuses the whole block.
TEST_F(ItemRecords, UnpackRefusesAnInvalidEntryRow) {
    fill_records();
    for (const auto& bad : kBadRows) {
        for (uint32_t k : {0u, 22u}) {
            w8(default_record(k) + kItemSecondEntryFlag, bad.second_flag ? 1 : 0);
            // The table's own flag says the opposite; it is not the judge.
            w8(record(item_id_of_index(k)) + kItemSecondEntryFlag, bad.second_flag ? 0 : 1);
            std::vector<std::vector<uint8_t>> entries(23, entry({}));
            entries[3] = entry({9, 0, 2});
            entries[k] = entry(bad.row);
            write_block(entries);
            const auto before = item_area();
            EXPECT_EQ(unpack(), -1) << bad.what << ", item index " << k;
            EXPECT_EQ(item_area(), before) << bad.what;
            w8(default_record(k) + kItemSecondEntryFlag, 0);
        }
    }
}

TEST_F(ItemRecords, UnpackMakesEachEntryRowZeroOfItsRecord) {
    fill_records();
    w8(default_record(9) + kItemSecondEntryFlag, 1);
    w16(default_record(9) + kItemRowCount + 2, 0x1234); // status halfword
    std::vector<std::vector<uint8_t>> entries(23, entry({}));
    entries[0] = entry({7, 0, 3, 0, 0x7F, 0xAA, 0xBB}, {1, 2, 3, 4});
    entries[9] = entry({12, 127, 0, 3}, {9, 8, 7, 6});
    entries[22] = entry({}, {5, 5, 5, 5});
    write_block(entries);
    ASSERT_EQ(unpack(), 1);

    EXPECT_EQ(bytes(record(0), 20), std::vector<uint8_t>(entries[0].begin(), entries[0].begin() + 20));
    EXPECT_EQ(bytes(record(0) + 0x89, 4), (std::vector<uint8_t>{1, 2, 3, 4}));
    EXPECT_EQ(w16(record(0) + kItemRowCount), 1);
    // Item index 9 is item id 17; rows 1-5 and the other fields are its defaults'.
    EXPECT_EQ(bytes(record(17), 20), std::vector<uint8_t>(entries[9].begin(), entries[9].begin() + 20));
    EXPECT_EQ(bytes(record(17) + 20, 100), bytes(default_record(9) + 20, 100));
    EXPECT_EQ(bytes(record(17) + 0x78, 0x11), bytes(default_record(9) + 0x78, 0x11));
    EXPECT_EQ(w16(record(17) + kItemRowCount + 2), 0x1234);
    // An empty row gives row count 0 but still its four bytes.
    EXPECT_EQ(w16(record(30) + kItemRowCount), 0);
    EXPECT_EQ(bytes(record(30) + 0x89, 4), (std::vector<uint8_t>{5, 5, 5, 5}));
    EXPECT_EQ(bytes(record(30), 20), std::vector<uint8_t>(20, 0));
}

// Pack writes the header, each record's current row and its four bytes, and
// a checksum over the 552 entry bytes; unused parts of the block are zero.
TEST_F(ItemRecords, PackWritesCurrentRowsAndTheChecksum) {
    fill_records();
    for (uint32_t i = 0; i < kItemSaveBlockSize; ++i) w8(kBlock + i, 0xEE);
    struct {
        uint32_t id;
        uint16_t count;
        uint32_t packed_row; // which row lands in the block
    } rows[] = {{1, 1, 0}, {7, 6, 5}, {16, 9, 5}, {30, 3, 2}, {20, 0, 99}};
    for (const auto& c : rows) {
        set_rows(c.id, c.count);
        for (uint32_t r = 0; r < 6; ++r) set_row(c.id, r, {uint8_t(10 * r + 1), 0, uint8_t(r % 4)});
    }
    ASSERT_EQ(pack(), 1);
    EXPECT_EQ(w32(kBlock), 0x54433031u);
    EXPECT_EQ(w32(kBlock + 4), 0x00170018u);
    EXPECT_EQ(w32(kBlock + 0xC), 0u);
    for (uint32_t a = kBlock + 0x238; a < kBlock + kItemSaveBlockSize; a += 4) ASSERT_EQ(w32(a), 0u);
    for (const auto& c : rows) {
        const uint32_t k = c.id < 8 ? c.id : c.id - 8;
        const uint32_t e = kBlock + 0x10 + 24 * k;
        if (c.count == 0) {
            EXPECT_EQ(bytes(e, 20), std::vector<uint8_t>(20, 0)) << c.id;
        } else {
            EXPECT_EQ(bytes(e, 20), bytes(record(c.id) + 20 * c.packed_row, 20)) << c.id;
        }
        EXPECT_EQ(bytes(e + 20, 4), bytes(record(c.id) + 0x89, 4)) << c.id;
    }
    EXPECT_EQ(w32(kBlock + 8), checksum());
}

TEST_F(ItemRecords, PackOfRecordsWithoutRowsChecksumsTheFourBytesAlone) {
    fill_records();
    ASSERT_EQ(pack(), 1);
    uint32_t expected = 0;
    for (uint32_t k = 0; k < kItemCount; ++k) {
        EXPECT_EQ(bytes(kBlock + 0x10 + 24 * k, 20), std::vector<uint8_t>(20, 0));
        for (uint32_t i = 0; i < 4; ++i) expected += (24 * k + 20 + i + 1) * w8(record(item_id_of_index(k)) + 0x89 + i);
    }
    EXPECT_EQ(w32(kBlock + 8), expected);
    EXPECT_EQ(unpack(), 1);
    for (uint32_t k = 0; k < kItemCount; ++k) EXPECT_EQ(w16(record(item_id_of_index(k)) + kItemRowCount), 0) << k;
}

// The first record whose current row is invalid refuses the pack; the block
// keeps every byte. Rows other than the current one are not checked.
TEST_F(ItemRecords, PackRefusesAnInvalidCurrentRowAndWritesNothing) {
    for (const auto& bad : kBadRows) {
        fill_records();
        set_rows(3, 1);
        set_row(3, 0, {4, 0, 1});
        set_rows(25, 8, bad.second_flag);
        set_row(25, 5, bad.row);
        set_row(25, 0, {200, 0, 9}); // not current
        for (uint32_t i = 0; i < kItemSaveBlockSize; ++i) w8(kBlock + i, uint8_t(i * 7));
        const auto before = bytes(kBlock, kItemSaveBlockSize);
        EXPECT_EQ(pack(), -1) << bad.what;
        EXPECT_EQ(bytes(kBlock, kItemSaveBlockSize), before) << bad.what;
        set_rows(25, 0);
        EXPECT_EQ(pack(), 1) << bad.what << " in a record without rows";
    }
}

TEST_F(ItemRecords, PackThenUnpackMakesTheCurrentRowRowZero) {
    fill_records();
    set_rows(2, 4, true);
    set_row(2, 3, {17, 33, 2, 3, 0x11, 0x22, 0x33});
    set_rows(29, 9);
    set_row(29, 5, {100, 0, 0});
    for (uint32_t i = 0; i < 4; ++i) w8(record(29) + 0x89 + i, uint8_t(0xC0 + i));
    const auto row2 = bytes(record(2) + 60, 20);
    const auto row29 = bytes(record(29) + 100, 20);
    ASSERT_EQ(pack(), 1);
    fill_records(); // the table is overwritten before the load
    w8(default_record(2) + kItemSecondEntryFlag, 1);
    ASSERT_EQ(unpack(), 1);
    EXPECT_EQ(bytes(record(2), 20), row2);
    EXPECT_EQ(w16(record(2) + kItemRowCount), 1);
    EXPECT_EQ(bytes(record(29), 20), row29);
    EXPECT_EQ(bytes(record(29) + 0x89, 4), (std::vector<uint8_t>{0xC0, 0xC1, 0xC2, 0xC3}));
    EXPECT_EQ(w16(record(29) + kItemRowCount), 1);
}

// func_800F7A14's replacement: the result byte when the current row names the
// entry with the value asked (-1: any), as first entry or, for items with a
// second entry, as second.
TEST_F(ItemRecords, EntryQueryMatchesTheCurrentRow) {
    fake_entry_index();
    indexes = {{0x1005, 5}, {0x1006, 6}, {0x1007, 7}};
    fill_records();
    w8(record(18) + kItemResult, 21);
    w8(record(19) + kItemResult, 4);
    set_rows(18, 2);
    set_row(18, 0, {7, 0, 2}); // not current
    set_row(18, 1, {5, 0, 2});
    set_rows(19, 1, true);
    set_row(19, 0, {6, 5, 1, 3});
    struct {
        uint32_t entry_id;
        int32_t value;
        uint32_t item;
        int32_t v0;
    } rows[] = {
        {0x1005, 2, 18, 21},  {0x1005, 1, 18, -1}, {0x1005, -1, 18, 21}, {0x1007, 2, 18, -1},
        {0x1006, 1, 19, 4},   {0x1005, 3, 19, 4},  {0x1005, 1, 19, -1},  {0x1005, -1, 19, 4},
        {0x1005, 2, 20, -1},  {0x1005, 2, 8, -1},  {0x1005, 2, 15, -1},  {0x1005, 2, 31, -1},
        {0x1005, 2, 0xFFFFFFFF, -1},
    };
    for (const auto& c : rows) {
        EXPECT_EQ(call(func_80386B70, {c.entry_id, uint32_t(c.value), c.item}), c.v0)
            << std::hex << c.entry_id << " value " << std::dec << c.value << " item " << c.item;
        EXPECT_EQ(reg(29), kStackTop);
    }
    // Without the second-entry flag the second index is never looked at.
    set_rows(19, 1, false);
    EXPECT_EQ(call(func_80386B70, {0x1005, uint32_t(-1), 19}), -1);
    // s0, s1 and ra come back from the routine's frame.
    reset_context();
    reg(16, 0x11111111);
    reg(17, 0x22222222);
    reg(31, 0x80123456);
    arg(0, 0x1006);
    arg(1, 1);
    arg(2, 19);
    set_rows(19, 1, true);
    ASSERT_TRUE(run(func_80386B70));
    EXPECT_EQ(v0(), 4u);
    EXPECT_EQ(reg(16), 0x11111111u);
    EXPECT_EQ(reg(17), 0x22222222u);
    EXPECT_EQ(reg(31), 0x80123456u);
}

TEST_F(ItemRecords, ResultQueryAnswersForEveryId) {
    fill_records();
    w8(0x80108CB4, 0x31);
    w8(0x80108CB5, 0x32);
    w8(0x80108CB6, 0x33);
    for (uint32_t id = 0; id < 31; ++id) w8(record(id) + kItemResult, uint8_t(id + 100));
    for (uint32_t id = 0; id < 40; ++id) {
        int32_t expected = -1;
        if (id >= 8 && id <= 10) expected = int32_t(0x31 + id - 8);
        if (valid_item_id(id)) expected = int32_t(id + 100);
        EXPECT_EQ(call(func_80386C90, {id}), expected) << "id " << id;
    }
    EXPECT_EQ(call(func_80386C90, {0xFFFFFFFF}), -1);
}

TEST_F(ItemRecords, ClearingARecordKeepsItsFieldsBetweenRowsAndCount) {
    fill_records();
    const auto middle = bytes(record(4) + 0x78, 0x18);
    const auto after = bytes(record(5), 8);
    EXPECT_EQ(call(func_80386A80, {record(4)}), 1);
    EXPECT_EQ(bytes(record(4), 0x78), std::vector<uint8_t>(0x78, 0));
    EXPECT_EQ(bytes(record(4) + 0x78, 0x18), middle);
    EXPECT_EQ(w32(record(4) + 0x90), 0u);
    EXPECT_EQ(bytes(record(5), 8), after);
}

// func_800F8110: the block at save image + 0x6ED0 into the table (entry 21)
// over the defaults (entry 30); the unpack result becomes the save status.
TEST_F(ItemRecords, LoadRoutineStoresTheUnpackResult) {
    fill_records();
    struct {
        bool damage;
        bool magic;
        int32_t status;
    } rows[] = {{false, true, 1}, {false, false, 0}, {true, true, -1}};
    for (const auto& c : rows) {
        write_block({entry({3, 0, 1})});
        if (!c.magic) w32(kBlock, 0);
        if (c.damage) w32(kBlock + 8, 0);
        w32(kPageBlock + 4, 0x77);
        reset_context();
        reg(31, 0x800F0000);
        ASSERT_TRUE(run(func_80386AB0));
        EXPECT_EQ(v0(), 0u);
        EXPECT_EQ(int32_t(w32(kPageBlock + 4)), c.status);
        EXPECT_EQ(reg(29), kStackTop);
        EXPECT_EQ(reg(31), 0x800F0000u);
    }
}

// func_800F8144: a refused pack ends the save (v0 = -1, status -1) and leaves
// the block; a good one goes on in ovl_a's save body with the 24-byte frame
// (ra at +0x10) in place.
TEST_F(ItemRecords, SaveRoutineGoesOnWithItsFrameOnlyAfterAGoodPack) {
    std::vector<uint32_t> body_sp, body_ra;
    fake(0x800F8164, [&](uint8_t* r, zarnet_context* c) {
        body_sp.push_back(U32(c->r29));
        body_ra.push_back(zarnet_mem::read_u32(r, c->r29 + 0x10));
        c->r2 = guest(0x55);
    });
    fill_records();
    set_rows(6, 1);
    set_row(6, 0, {130, 0, 0});
    w32(kBlock, 0x12345678);
    reg(31, 0x800F9000);
    ASSERT_TRUE(run(func_80386B10));
    EXPECT_EQ(int32_t(v0()), -1);
    EXPECT_EQ(int32_t(w32(kPageBlock + 4)), -1);
    EXPECT_EQ(w32(kBlock), 0x12345678u);
    EXPECT_TRUE(body_sp.empty());
    EXPECT_EQ(reg(29), kStackTop);
    EXPECT_EQ(reg(31), 0x800F9000u);

    set_row(6, 0, {13, 0, 0});
    w32(kPageBlock + 4, 0x77);
    reset_context();
    reg(31, 0x800F9000);
    ASSERT_TRUE(run(func_80386B10));
    ASSERT_EQ(body_sp.size(), 1u);
    EXPECT_EQ(body_sp[0], kStackTop - 24);
    EXPECT_EQ(body_ra[0], 0x800F9000u);
    EXPECT_EQ(w32(kBlock), 0x54433031u);
    EXPECT_EQ(w8(kBlock + 0x10 + 24 * 6 + 2), 13);
    EXPECT_EQ(w32(kPageBlock + 4), 0x77u);
}

// A fragment entered on its own continues with the registers it finds: the
// second-entry test of the query, with the frame and registers the query's
// start would have left.
TEST_F(ItemRecords, AFragmentContinuesFromTheRegistersItFinds) {
    fill_records();
    w8(record(24) + kItemResult, 9);
    set_rows(24, 1, true);
    set_row(24, 0, {3, 8, 0, 0});
    const uint32_t frame = push_frame(32);
    frame_word(0x18, 0x80001234); // ra
    reg(16, 24);                  // s0 item
    reg(17, 0xFFFFFFFF);          // s1 any value
    reg(8, 8);                    // t0 entry index
    reg(9, record(24));           // t1 record
    reg(11, record(24));          // t3 current row
    ASSERT_TRUE(run(func_80386C1C));
    EXPECT_EQ(v0(), 9u);
    EXPECT_EQ(reg(29), frame + 32);
    EXPECT_EQ(reg(31), 0x80001234u);
}

} // namespace
