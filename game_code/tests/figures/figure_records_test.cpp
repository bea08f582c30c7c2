// The figure record routines: attachment part slots from a kind's tables,
// record clear and build (directly and from a packed field block), and the
// slot's entry id setter.
#include <vector>

#include "game_test_kit.hpp"

GAME_DECL(80018550);
GAME_DECL(80018758);
GAME_DECL(80018878);
GAME_DECL(8001A858);

namespace {

using namespace game_test;

constexpr uint32_t kRecord = 0x80300000, kColours = 0x80300400, kTable = 0x80300500, kIdLists = 0x80300600,
                   kIds = 0x80300700;

class FigureRecords : public GameCodeTest {
protected:
    // Kind 5, choice 2: selectors at table indices 4, 5 (0 = unchanged), 6;
    // file ids at indices 7, 8, 9; id list {0x101, 0x102, 0x103, mask bits 0xF0F0}.
    void kind_tables() {
        w32(0x8004287C + 4 * 5, kTable);
        w32(0x80042914 + 4 * 5, kIdLists);
        w32(kIdLists + 4 * 2, kIds);
        const uint8_t selector_index[] = {4, 5, 6}, file_index[] = {7, 8, 9};
        const uint16_t masks[] = {0x00FF, 0x0F00, 0xF000};
        for (uint32_t j = 0; j < 3; ++j) {
            w8(0x800408B0 + j, selector_index[j]);
            w8(0x800408B4 + j, file_index[j]);
            w16(0x80046BA4 + 2 * j, masks[j]);
        }
        const uint16_t table[] = {0, 0, 0, 0, 0x0321, 0, 0x0654, 40, 50, 0xFFFF};
        for (uint32_t i = 0; i < 10; ++i) w16(kTable + 2 * i, table[i]);
        const uint16_t ids[] = {0x101, 0x102, 0x103, 0xF0F0};
        for (uint32_t i = 0; i < 4; ++i) w16(kIds + 2 * i, ids[i]);
        w8(kColours, 0xA1);
        w8(kColours + 1, 0xB2);
    }
    void fill_record(uint8_t v) {
        for (uint32_t i = 0; i < 624; ++i) w8(kRecord + i, v);
    }
};

TEST_F(FigureRecords, AttachmentSlotsComeFromTheKindTables) {
    kind_tables();
    fill_record(0);
    w16(kRecord + 0x26A, 0x0001);
    call(func_80018758, {kRecord, kColours, 0x302, 0x105}); // choice and kind are bytes
    const struct {
        uint32_t at;
        uint16_t value;
    } halfwords[] = {
        {0xB0, 0x101}, {0xB2, 41}, {0xB4, 40},      // slot 22
        {0xB8, 0},     {0xBA, 0},  {0xBC, 0},       // slot 23: selector 0, unchanged
        {0xC0, 0x103}, {0xC2, 0},  {0xC4, 0xFFFF},  // slot 24: file id -1
        {0x25E, 0x0321}, {0x260, 0}, {0x262, 0x0654},
        {0x26A, 0xF0F1},                            // mask bits of slots 22 and 24 ORed in
        {0x264, 0xA1B2}, {0x266, 0}, {0x268, 0xA1B2},
    };
    for (const auto& h : halfwords) EXPECT_EQ(w16(kRecord + h.at), h.value) << std::hex << "+0x" << h.at;
}

TEST_F(FigureRecords, KindZeroChangesNothing) {
    kind_tables();
    fill_record(0x5C);
    w32(0x8004287C, 0); // would fault if read
    call(func_80018758, {kRecord, kColours, 2, 0x100});
    for (uint32_t i = 0; i < 624; ++i) ASSERT_EQ(w8(kRecord + i), 0x5C) << i;
}

TEST_F(FigureRecords, BuildClearsTheRecordFirst) {
    fill_record(0x77);
    w8(kRecord + 624, 0x77);
    std::vector<uint32_t> seen;
    fake(0x800188AC, [&](uint8_t* rdram, zarnet_context* c) {
        seen = {U32(c->r4), U32(c->r5), zarnet_mem::read_u32(rdram, c->r5), zarnet_mem::read_u32(rdram, c->r5 + 620)};
    });
    call(func_8001A858, {0x80300900, kRecord});
    EXPECT_EQ(seen, (std::vector<uint32_t>{0x80300900, kRecord, 0, 0}));
    EXPECT_EQ(w8(kRecord + 624), 0x77) << "the clear stays inside the record";
}

TEST_F(FigureRecords, BuildFromPackedBlockUnpacksIntoTheFrame) {
    // byte 11 = 1 with the pair (2, 4) packs as bit 131 and 14 above it.
    for (uint32_t i = 0; i < 21; ++i) w8(0x80300A00 + i, 0);
    w8(0x80300A00 + 16, 0xE8);
    w8(0x80300A00, 0x05); // byte 0 = 5
    std::vector<uint8_t> descriptor;
    uint32_t record = 0;
    fake(0x800188AC, [&](uint8_t* rdram, zarnet_context* c) {
        record = U32(c->r5);
        for (uint32_t i = 0; i < 57; ++i) descriptor.push_back(zarnet_mem::read_u8(rdram, c->r4 + i));
    });
    reset_context();
    arg(0, 0x80300A00);
    arg(1, kRecord);
    const uint32_t sp = reg(29), ra = reg(31);
    ASSERT_TRUE(run(func_80018878));
    ASSERT_EQ(descriptor.size(), 57u);
    EXPECT_EQ(record, kRecord);
    EXPECT_EQ(descriptor[0], 5);
    EXPECT_EQ(descriptor[11], 1);
    EXPECT_EQ(descriptor[9], 2);
    EXPECT_EQ(descriptor[18], 4);
    EXPECT_EQ(reg(29), sp);
    EXPECT_EQ(reg(31), ra);
}

TEST_F(FigureRecords, EntryIdSetterTakesTheSlotAsAHalfword) {
    call(func_80018550, {0x10003, 0xABCD1234});
    EXPECT_EQ(w16(0x8007F430 + 6), 0x1234);
}

} // namespace
