// The figure selector list sizes: the fixed counts, and the three lists that
// collapse to one entry when the selected part record holds an id.
#include "game_test_kit.hpp"

GAME_DECL(8001C230);
GAME_DECL(8001C238);
GAME_DECL(8001C240);
GAME_DECL(8001C248);
GAME_DECL(8001C250);
GAME_DECL(8001C284);
GAME_DECL(8001C2C8);
GAME_DECL(8001C2D0);
GAME_DECL(8001C2D8);
GAME_DECL(8001C2E0);
GAME_DECL(8001C2E8);
GAME_DECL(8001C2F0);
GAME_DECL(8001C2F8);
GAME_DECL(8001C300);
GAME_DECL(8001C308);
GAME_DECL(8001C310);
GAME_DECL(8001C33C);
GAME_DECL(8001C344);
GAME_DECL(8001C34C);
GAME_DECL(8001C354);
GAME_DECL(8001C35C);
GAME_DECL(8001C364);
GAME_DECL(8001C36C);
GAME_DECL(8001C374);
GAME_DECL(800FD680); // the front end's list-size dispatcher

namespace {

using namespace game_test;

constexpr uint32_t kPartRecords = 0x80044160, kAltPartRecords = 0x80046008;
constexpr uint32_t kRecord = 0x80300000;

class FigureListSizes : public GameCodeTest {
protected:
    // Points table entry `index` (a signed selector) at a record with the two ids.
    void part(uint32_t table, int32_t index, uint16_t first_id, uint16_t second_id) {
        const uint32_t record = kRecord + 0x40 * uint32_t(index & 0xFF);
        w32(table + uint32_t(index) * 4, record);
        w16(record + 2, first_id);
        w16(record + 4, second_id);
    }
};

TEST_F(FigureListSizes, FixedCountsTouchNothingButV0) {
    const struct {
        TranslatedFunc* getter;
        int32_t count;
    } cases[] = {
        {func_8001C230, 4},  {func_8001C238, 8},  {func_8001C240, 9},  {func_8001C248, 121}, {func_8001C2C8, 8},
        {func_8001C2D0, 4},  {func_8001C2D8, 14}, {func_8001C2E0, 16}, {func_8001C2E8, 52},  {func_8001C2F0, 16},
        {func_8001C2F8, 5},  {func_8001C300, 110}, {func_8001C308, 16}, {func_8001C33C, 32}, {func_8001C344, 32},
        {func_8001C34C, 32}, {func_8001C354, 3},  {func_8001C35C, 22}, {func_8001C364, 4},   {func_8001C36C, 5},
        {func_8001C374, 12},
    };
    for (const auto& c : cases) {
        reset_context();
        for (int r = 1; r < 28; ++r) reg(r, 0x1000u * uint32_t(r) + 7);
        const Registers before = Registers::of(ctx);
        ASSERT_TRUE(run(c.getter));
        EXPECT_EQ(int32_t(v0()), c.count);
        reg(2, 0x1000u * 2 + 7);
        EXPECT_EQ(before.diff(Registers::of(ctx)), "") << "count " << c.count;
    }
}

// The part-record lists: (a0, selector register, first id, second id) -> count.
TEST_F(FigureListSizes, PartRecordListsCollapseWhenTheRecordHoldsAnId) {
    const struct {
        TranslatedFunc* getter;
        uint32_t table;
        int selector_reg;
        uint32_t a0, selector;
        uint16_t first_id, second_id;
        int32_t count;
    } cases[] = {
        {func_8001C250, kPartRecords, 5, 0, 3, 0, 0, 52},
        {func_8001C250, kPartRecords, 5, 9, 3, 7, 0, 1},
        {func_8001C250, kPartRecords, 5, 0, 3, 0, 7, 1},
        {func_8001C250, kPartRecords, 5, 0, 0x1FF, 0, 0, 52}, // low byte 0xFF: the word before the table
        {func_8001C284, kPartRecords, 5, 0, 4, 0, 0, 32},
        {func_8001C284, kPartRecords, 5, 6, 4, 0, 0, 29},
        {func_8001C284, kPartRecords, 5, 0x100, 4, 0, 0, 32}, // only a0's low byte counts
        {func_8001C284, kPartRecords, 5, 0, 4, 1, 0, 1},
        {func_8001C284, kPartRecords, 5, 6, 4, 0, 1, 1},
        {func_8001C284, kPartRecords, 5, 6, 0x80, 0, 1, 1}, // 0x80 indexes 128 words back
        {func_8001C310, kAltPartRecords, 6, 0, 5, 0, 0, 110},
        {func_8001C310, kAltPartRecords, 6, 0, 5, 0, 2, 1},
        {func_8001C310, kAltPartRecords, 6, 0, 5, 2, 0, 110}, // the first id is never read
        {func_8001C310, kAltPartRecords, 6, 0, 0xFE, 0, 2, 1},
    };
    for (const auto& c : cases) {
        const int32_t index = int8_t(c.selector & 0xFF);
        part(c.table, index, c.first_id, c.second_id);
        reset_context();
        reg(4, c.a0);
        reg(c.selector_reg, c.selector);
        ASSERT_TRUE(run(c.getter));
        EXPECT_EQ(int32_t(v0()), c.count) << "a0 " << c.a0 << " selector " << c.selector << " ids " << c.first_id
                                          << "/" << c.second_id;
    }
}

// The front end's list-size dispatcher over the real getters: every kind's
// count, with the three lists that their part records can collapse. The
// selection byte at 0x80118CB1 picks the part record of kinds 3 and 4, the
// one at 0x80118CBF (here -2, before the table) that of kind 16, and kind 4's
// other byte (0x8011915B) chooses between 32 and 29.
TEST_F(FigureListSizes, FrontEndDispatcherAnswersThroughTheGetters) {
    const int32_t fixed[26] = {9, 121, 16, 0, 0, 7, 8, 14, 4, 4, 16, 16, 52, 5, 110, 16, 0, 32, 32, 32, 3, 22, 4, 5, 12, 12};
    const struct {
        uint16_t first_id, second_id; // of the part record for kinds 3 and 4
        uint8_t kind4_byte;
        uint16_t alt_second_id; // of the part record for kind 16
        int32_t kind3, kind4, kind16;
    } cases[] = {
        {0, 0, 0, 0, 52, 32, 110},
        {0, 0, 0x40, 0, 52, 29, 110},
        {5, 0, 0, 0, 1, 1, 110},
        {0, 5, 1, 3, 1, 1, 1},
    };
    w8(0x80118CB1, 7);
    w8(0x80118CBF, 0xFE);
    for (const auto& c : cases) {
        part(kPartRecords, 7, c.first_id, c.second_id);
        part(kAltPartRecords, -2, 0, c.alt_second_id);
        w8(0x8011915B, c.kind4_byte);
        for (uint32_t kind = 0; kind < 26; ++kind) {
            int32_t expected = fixed[kind];
            if (kind == 3) expected = c.kind3;
            if (kind == 4) expected = c.kind4;
            if (kind == 16) expected = c.kind16;
            EXPECT_EQ(call(func_800FD680, {kind}), expected) << "kind " << kind << " ids " << c.first_id << "/"
                                                              << c.second_id << " byte " << int(c.kind4_byte);
        }
    }
}

} // namespace
