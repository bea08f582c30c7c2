// Entry ids and indexes, the pair and index lists, and the group table:
// rebuild from the source records, searches in both directions, member
// reads and edits.
#include "entry_fixture.hpp"

// The ids and indexes used throughout meet in this first pair of routines: 8000A2B0 turns an id
// into an index and 8000A270 turns an index into an id.
GAME_DECL(8000A2B0);
GAME_DECL(8000A270);
GAME_DECL(8000A524);
GAME_DECL(8000A3AC);
GAME_DECL(8000A440);
GAME_DECL(8000A49C);
GAME_DECL(8000A534);
GAME_DECL(8000A564);
// These two search the group table in opposite directions and give group * 256 + position, or -1.
// 8000A178 and 8000A084 give the group and the position as separate results.
GAME_DECL(80009910);
GAME_DECL(8000998C);
GAME_DECL(8000A178);
GAME_DECL(8000A084);
GAME_DECL(80009A04);
GAME_DECL(8000A2FC);
GAME_DECL(8000A354);
GAME_DECL(8000A69C);
GAME_DECL(8000A710);
GAME_DECL(8000A820);

namespace {

using namespace game_test;

// Views of the group table for the tests. A member takes four bytes, its id at +0 and its index at
// +2, and the group's count is stored separately, so a member can be present in memory without
// being counted.
class EntryIdsTest : public EntryTest {
protected:
    static uint32_t group_at(uint32_t g) { return kGroupTable + kGroupSize * g; }
    uint16_t member_id(uint32_t g, uint32_t j) const { return w16(group_at(g) + 4 * j); }
    uint16_t member_index(uint32_t g, uint32_t j) const { return w16(group_at(g) + 4 * j + 2); }
    uint16_t count(uint32_t g) const { return w16(group_at(g) + kGroupCount); }

    // Group g holds the entries of the given ROM slots, counted.
    void set_group(uint32_t g, std::vector<uint32_t> slots) {
        // Writes only the listed members, so whatever lay behind them stays. A group has room for
        // eight, so pass no more than eight slots. The slot number serves as index because the
        // fixture's record k stores index k.
        for (uint32_t j = 0; j < slots.size(); ++j) {
            w16(group_at(g) + 4 * j, uint16_t(id_of(slots[j])));
            w16(group_at(g) + 4 * j + 2, uint16_t(slots[j]));
        }
        w16(group_at(g) + kGroupCount, uint16_t(slots.size()));
    }
};

// Needs call_wide: cut to 32 bits, 0x100000105 would look like 0x105 and give index 5. Extra ids
// are converted by subtraction, 0xD01 - 0xC8E = 115, while other ids must match a record. Index 0
// stands both for slot 0 and for an id that was not found.
TEST_F(EntryIdsTest, IdToIndexComparesTheWholeRegister) {
    // An id with bit 15 set is needed to tell sign extension from zero extension; the fixture's
    // own ids are all below 0x8000.
    w16(record_at(40) + RomEntry::kId, 0x8005);
    struct Row {
        const char* what;
        gpr id;
        int64_t index;
    } rows[] = {
        {"a ROM entry's id", 0x105, 5},
        {"the last ROM entry", 0xC10, 114},
        {"an id no record carries", 0x777, 0},
        {"slot 0's id", 0, 0},
        {"the first extra id", 0xD01, 115},
        {"the last extra id", 0xD10, 130},
        {"class 0xD00 is not range-checked", 0xD11, 131},
        {"nor are the bits above it", 0x1D05, 0x1D05 - 0xC8E},
        {"an id with bit 32 set finds no record", gpr(0x100000105), 0},
        {"a sign-extended id finds no record", gpr(int64_t(int16_t(0x8005))), 0},
        {"the zero-extended id is found", 0x8005, 40},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(call_wide(func_8000A2B0, row.id), row.index) << row.what;
    }
}

// The way back is range-checked: index 131 gives 0, although id 0xD11 converts to 131.
TEST_F(EntryIdsTest, IndexToId) {
    struct Row {
        gpr index;
        int64_t id;
    } rows[] = {{0, 0}, {1, 0x101}, {98, 0x162}, {99, 0xC01}, {114, 0xC10},
                {115, 0xD01}, {130, 0xD10}, {131, 0}, {gpr(-1), 0}};
    for (const Row& row : rows) EXPECT_EQ(call_wide(func_8000A270, row.index), row.id) << row.index;
    EXPECT_EQ(call(func_8000A2B0, {uint32_t(call(func_8000A270, {115}))}), 115);
}

TEST_F(EntryIdsTest, OnlyClassC00IsNotAnEntryOfItsOwn) {
    // The class is bits 8-11 alone, so 0x1C05 and 0xFC00 count as class 0xC00 despite their higher
    // bits.
    for (uint32_t id : {0x0C05u, 0x1C05u, 0xFC00u, 0x0CFFu}) EXPECT_EQ(call(func_8000A524, {id}), 0) << std::hex << id;
    for (uint32_t id : {0x0005u, 0x0D01u, 0x0B05u, 0x0E00u}) EXPECT_EQ(call(func_8000A524, {id}), 1) << std::hex << id;
}

TEST_F(EntryIdsTest, PairsAndTheIndexList) {
    // Pairs are (index, value), ended by index 0. Value 1 belongs to 3, 5 and 9: 3 goes in the low
    // byte, and 9 replaces 5 in the high byte. If reading went on past the terminator, 12 would
    // replace 9.
    put_bytes(kPairTable, {3, 1, 5, 1, 6, 2, 9, 1, 0, 7, 12, 1});
    put_bytes(kIndexList, {7, 3, 9, 3, 0, 12});
    // Value lookups: the first match low, the last of the others high.
    EXPECT_EQ(call(func_8000A440, {1}), 0x0903);
    // A single match leaves the high byte 0.
    EXPECT_EQ(call(func_8000A440, {2}), 0x0006);
    EXPECT_EQ(call(func_8000A440, {7}), 0) << "pairs after the terminator are not read";
    // Index lookups by id.
    EXPECT_EQ(call(func_8000A3AC, {id_of(5)}), 2);
    EXPECT_EQ(call(func_8000A3AC, {id_of(6)}), 3);
    EXPECT_EQ(call(func_8000A3AC, {id_of(4)}), 0);
    EXPECT_EQ(call(func_8000A3AC, {0x777}), 0) << "an unknown id has index 0, which no pair names";
    // Positions count from one, so 9, third in the list, gives 3.
    EXPECT_EQ(call(func_8000A49C, {id_of(9)}), 3);
    EXPECT_EQ(call(func_8000A49C, {id_of(3)}), 2) << "the first position counts";
    EXPECT_EQ(call(func_8000A49C, {id_of(12)}), 0) << "the list ends at its first zero";
}

TEST_F(EntryIdsTest, RebuildCopiesNamesOfEmptyGroupsAndAllEightMembers) {
    place_string_table();
    const uint32_t sources = kScratch;
    for (uint32_t g = 0; g < kGroups; ++g) {
        const uint32_t indexes = sources + 8 * g;
        w32(kGroupSources + 8 * g, indexes);
        w32(kGroupSources + 8 * g + 4, 200 + g);
        // The formula gives 1 to 114, never 0, so only group 1 begins with a zero byte and counts
        // as empty.
        for (uint32_t i = 0; i < 8; ++i) w8(indexes + i, uint8_t(g == 1 ? 0 : (7 * g + i) % 114 + 1));
    }
    // Group 2 names three members; the rest of its bytes are 0 and copy slot 0.
    put_bytes(sources + 16, {4, 0, 7, 0, 0, 0, 0, 0});
    // Slot 0 gets nonzero values so that a copied slot 0 differs from a cleared member. Index 0x42
    // also shows that the index is read from the record, not taken from the slot number.
    w16(record_at(0) + RomEntry::kId, 0x0099);
    w16(record_at(0) + RomEntry::kMemberIndex, 0x0042);
    // Leftovers of an earlier table are cleared.
    w16(group_at(1) + 6, 0x1234);

    call(func_8000A564, {});
    for (uint32_t g = 0; g < kGroups; ++g) EXPECT_EQ(read_string(group_at(g) + kGroupName), string_of(200 + g)) << g;
    EXPECT_EQ(count(1), 0);
    EXPECT_EQ(member_id(1, 0), 0);
    EXPECT_EQ(w16(group_at(1) + 6), 0);
    EXPECT_EQ(count(0), 8);
    EXPECT_EQ(member_id(0, 7), id_of(8));
    EXPECT_EQ(member_index(0, 7), 8);
    EXPECT_EQ(count(2), 8);
    EXPECT_EQ(member_id(2, 0), id_of(4));
    EXPECT_EQ(member_id(2, 1), 0x0099);
    EXPECT_EQ(member_index(2, 1), 0x0042);
    EXPECT_EQ(member_id(2, 2), id_of(7));
    EXPECT_EQ(member_id(16, 7), id_of(6)) << "(7 * 16 + 7) % 114 + 1";

    // Without a loaded string table the names stay empty instead of being
    // read through address 0.
    w32(kStringTable, 0);
    call(func_8000A564, {});
    EXPECT_EQ(read_string(group_at(3) + kGroupName), "");
    EXPECT_EQ(member_id(3, 0), id_of(22));
    // The copy of one string does the same.
    w8(kScratch + 0x100, 'x');
    call(func_8000A534, {kScratch + 0x100, 5});
    EXPECT_EQ(read_string(kScratch + 0x100), "x");
    place_string_table();
    call(func_8000A534, {kScratch + 0x100, 5});
    EXPECT_EQ(read_string(kScratch + 0x100), "S5");
}

TEST_F(EntryIdsTest, SearchesByDirection) {
    // Entry 5 is in groups 3 and 9 at different positions, so each search direction has its own
    // answer: 3 * 256 + 1 = 769 upwards and 9 * 256 + 0 = 2304 downwards.
    set_group(0, {1, 2});
    set_group(3, {10, 5, 11});
    set_group(9, {5});
    set_group(12, {});
    w16(group_at(12) + 0, uint16_t(id_of(20))); // beyond the count: not searched
    set_group(14, {30, 31, 20});
    const uint32_t five = id_of(5);
    EXPECT_EQ(call(func_80009910, {five}), 3 * 256 + 1) << "lower group first";
    EXPECT_EQ(call(func_8000998C, {five}), 9 * 256 + 0) << "higher group first";
    EXPECT_EQ(call(func_80009910, {id_of(20)}), 14 * 256 + 2);
    EXPECT_EQ(call_wide(func_80009910, 0x777), -1) << "-1 sign-extended";
    EXPECT_EQ(call_wide(func_8000998C, 0x777), -1);

    // Bit 12 asks for id & 0xFFF from group 16 down.
    struct Row {
        uint32_t a0;
        int32_t group, position;
    } rows[] = {{five, 3, 1}, {0x1000 | five, 9, 0}, {id_of(31), 14, 1}, {0x1000 | id_of(31), 14, 1},
                {0x777, 255, 255}, {0x1000 | 0x777, 255, 255}};
    // Both routines must settle on the same group, or the position would belong to another one.
    // For 0x1000 | five that is group 9, position 0. An absent id gives 255 from both.
    for (const Row& row : rows) {
        EXPECT_EQ(call(func_8000A178, {row.a0}), row.group) << std::hex << row.a0;
        EXPECT_EQ(call(func_8000A084, {row.a0}), row.position) << std::hex << row.a0;
    }

    // Index searches: group 0 and nowhere both give 0.
    EXPECT_EQ(call(func_80009A04, {2}), 0);
    EXPECT_EQ(call(func_80009A04, {77}), 0);
    EXPECT_EQ(call(func_80009A04, {11}), 3);
    EXPECT_EQ(call(func_80009A04, {20}), 14) << "group 12's uncounted member is skipped";
}

TEST_F(EntryIdsTest, MemberReadsGiveDefaultsOutsideTheCount) {
    set_group(4, {6, 7, 8});
    // The defaults are read from memory, and the two differ, so a mix-up of id and index would
    // show. Their top bits are set, so the 64-bit comparison also requires zero extension.
    w16(kMissingMemberId, 0xAAAA);
    w16(kMissingMemberIndex, 0xBBBB);
    struct Row {
        gpr group, position;
        int64_t id, index;
    } rows[] = {
        {4, 0, id_of(6), 6},     {4, 2, id_of(8), 8},         {4, 3, 0xAAAA, 0xBBBB},
        {4, gpr(-1), 0xAAAA, 0xBBBB}, {17, 0, 0xAAAA, 0xBBBB}, {gpr(-4), 0, 0xAAAA, 0xBBBB},
        {5, 0, 0xAAAA, 0xBBBB},
    };
    // Position 3 equals the count and is already outside; group 17 is one past the last group, and
    // group 5 has no counted members.
    for (const Row& row : rows) {
        EXPECT_EQ(call_wide(func_8000A2FC, row.group, row.position), row.id) << row.group << "," << row.position;
        EXPECT_EQ(call_wide(func_8000A354, row.group, row.position), row.index) << row.group << "," << row.position;
    }
}

TEST_F(EntryIdsTest, EditsSetPackAndRename) {
    // Setting a member looks its index up and leaves the count alone.
    call(func_8000A69C, {6, 5, id_of(33)});
    EXPECT_EQ(member_id(6, 5), id_of(33));
    EXPECT_EQ(member_index(6, 5), 33);
    call(func_8000A69C, {6, 6, 0xD03});
    EXPECT_EQ(member_index(6, 6), 117);
    EXPECT_EQ(count(6), 0);

    // Packing: (0, 7, 0, 9, 0, 0, 0, 4) -> (7, 9, 4, 0, ...), count 3.
    const uint16_t ids[8] = {0, 7, 0, 9, 0, 0, 0, 4};
    for (uint32_t j = 0; j < 8; ++j) {
        w16(group_at(8) + 4 * j, ids[j]);
        // Index 100 + id is deliberately not what a lookup would give, so finding 107 beside id 7
        // shows that packing moves each index together with its id.
        w16(group_at(8) + 4 * j + 2, uint16_t(ids[j] ? 100 + ids[j] : 0));
    }
    // Id 0 marks a free place. The kept members stay in order, and the count, not set beforehand,
    // comes from the packing.
    call(func_8000A710, {8});
    const uint16_t packed[8] = {7, 9, 4, 0, 0, 0, 0, 0};
    for (uint32_t j = 0; j < 8; ++j) {
        EXPECT_EQ(member_id(8, j), packed[j]) << j;
        EXPECT_EQ(member_index(8, j), packed[j] ? 100 + packed[j] : 0) << j;
    }
    EXPECT_EQ(count(8), 3);

    // Renaming copies 20 bytes and no more.
    for (uint32_t i = 0; i < 22; ++i) w8(group_at(2) + kGroupName + i, 0xEE);
    // Exactly 20 characters, so the terminator is byte 21 and is not copied. The stored name then
    // has no ending zero, which is why it is read back with a limit of 20.
    put_string(kScratch, "A NEW NAME FOR GROUP");
    call(func_8000A820, {2, kScratch});
    EXPECT_EQ(read_string(group_at(2) + kGroupName, 20), "A NEW NAME FOR GROUP");
    EXPECT_EQ(w8(group_at(2) + kGroupName + 20), 0xEE);
}

} // namespace
