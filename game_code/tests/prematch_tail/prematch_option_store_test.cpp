// Storing screens 28 and 29's option values into the value block and
// screen 28's point values into the preset rows; synthetic option rows and
// objects, the packer and the picker's choice are fakes.
#include "game_test_kit.hpp"

GAME_DECL(801652C4);
GAME_DECL(80165DDC);

namespace {

using namespace game_test;

constexpr uint32_t kBlock = 0x80300000, kList = 0x80301000, kObjects28 = 0x80302000, kObjects29 = 0x80304000;
constexpr uint32_t kEdited = 0x80306000;
constexpr uint32_t kPresets = 0x8011940A, kPoints = 0x801181C8;

// The store routines turn an option kind into a block index through the table at 0x8016FCEC, then
// write the object's value byte there. The fixture supplies that table, the block and the objects
// of both screens, so a test can predict each written halfword.
class PrematchOptionStore : public GameCodeTest {
protected:
    int32_t second_picker = 0;
    void SetUp() override {
        GameCodeTest::SetUp();
        w32(0x80176630, kBlock);
        w32(0x80170040, kList);
        w32(0x80178874, kObjects28);
        w32(0x801789AC, kObjects29);
        w32(0x80118EB4, kEdited);
        // Option kind 0x0n0k stores into block halfword 2k; kind 0x0n31 names index 60.
        for (uint32_t k = 0; k < 0x40; ++k) w16(0x8016FCEC + 10 * k + 4, uint16_t(k == 0x31 ? 60 : 2 * k));
        // The fill reaches past index 60, so a store through kind 0x0131 would be seen.
        for (uint32_t i = 0; i < 64; ++i) w16(kBlock + 2 * i, 0xEEEE);
        fake(0x800FE33C);
        fake(0x800FFEA0, [this](uint8_t*, zarnet_context* c) { c->r2 = second_picker; });
    }
};

TEST_F(PrematchOptionStore, Screen28Options) {
    // The low byte of a kind selects the table entry, whatever the high byte: 0x0203 in row 2
    // leads to index 6, and its value 0xF2 is stored as 0xFFF2. Rows with 0xFFFF are passed over.
    const uint16_t kinds[18] = {0x0101, 0xFFFF, 0x0203, 0x0131, 0x0104, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF,
                                0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF};
    for (uint32_t k = 0; k < 18; ++k) {
        w16(kList + 2 * k, kinds[k]);
        w8(kObjects28 + 136 * k + 0x4E, uint8_t(0xF0 + k));
    }
    w16(kBlock + 0x1E, 0x1234);
    for (uint32_t i = 0; i < 15; ++i) w16(kPresets + 2 * i, uint16_t(0x300 + i));
    const uint32_t before = reg(29);
    EXPECT_EQ(call(func_801652C4, {0}), 0);
    EXPECT_EQ(reg(29), before);
    EXPECT_EQ(w16(kBlock + 2 * 2), 0xFFF0) << "sign-extended value byte";
    EXPECT_EQ(w16(kBlock + 2 * 6), 0xFFF2);
    EXPECT_EQ(w16(kBlock + 2 * 8), 0xFFF4);
    EXPECT_EQ(w16(kBlock + 2 * 60), 0xEEEE) << "an index past the block is not written";
    // The halfword at +0x1E is copied to the one after it.
    EXPECT_EQ(w16(kBlock + 0x20), 0x1234);
    // Only 14 of the 15 preset halfwords are compared: two rows of five and a last row of four,
    // placed from +0x2A on.
    for (uint32_t i = 0; i < 14; ++i) EXPECT_EQ(w16(kBlock + 0x2A + 2 * i), 0x300 + i) << i;
    ASSERT_EQ(calls_to(0x800FE33C).size(), 1u);
    EXPECT_EQ(calls_to(0x800FE33C)[0].a0, kBlock);
    EXPECT_EQ(calls_to(0x800FE33C)[0].a1, kEdited + 173);
}

TEST_F(PrematchOptionStore, Screen28PointValuesIntoPresetRows) {
    struct Case {
        uint32_t code;
        std::vector<uint16_t> rows; // the 15 preset halfwords afterwards
    };
    const std::vector<uint16_t> start = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14};
    // Each code overwrites one row and leaves the others: 1079 starts at halfword 0, 1080 at 5 and
    // 1081 at 10. The last row has room for four, so 35 follows 33 and halfword 14 stays as it
    // was.
    const Case cases[] = {
        {1079, {31, 32, 33, 34, 35, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14}},
        {1080, {0, 1, 2, 3, 4, 31, 32, 33, 34, 35, 10, 11, 12, 13, 14}},
        {1081, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 31, 32, 33, 35, 14}}, // the fourth value is not kept
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        for (uint32_t i = 0; i < 15; ++i) w16(kPresets + 2 * i, start[i]);
        for (uint32_t i = 0; i < 5; ++i) w16(kPoints + 2 * i, uint16_t(31 + i));
        const uint32_t before = reg(29);
        EXPECT_EQ(call(func_801652C4, {c.code}), 0);
        EXPECT_EQ(reg(29), before);
        std::vector<uint16_t> rows;
        for (uint32_t i = 0; i < 15; ++i) rows.push_back(w16(kPresets + 2 * i));
        EXPECT_EQ(rows, c.rows);
        // Storing points does not call the packer, unlike storing the options.
        EXPECT_TRUE(calls_to(0x800FE33C).empty());
    }
}

TEST_F(PrematchOptionStore, Screen29OptionsAndPicker) {
    for (int32_t second : {0, 1}) {
        SCOPED_TRACE(second);
        second_picker = second;
        calls.clear();
        for (uint32_t k = 0; k < 12; ++k) {
            // Object 2 holds the picker, whose value is the halfword at +0x62 and not the byte at
            // +0x4E; object 3 has the index that must not be stored.
            w16(kObjects29 + 136 * k + 0x60, uint16_t(k == 2 ? 0x623A : k == 3 ? 0x0131 : 0x0100 + k));
            w8(kObjects29 + 136 * k + 0x4E, uint8_t(k));
        }
        w16(kObjects29 + 136 * 2 + 0x62, 0x77);
        // Both targets start with a value that is neither 0 nor 0x77, so the test sees that one is
        // written and the other is cleared. The picker's answer decides which: 0 stores at +0x50,
        // 1 at +0x56.
        w16(kBlock + 0x50, 0x5555);
        w16(kBlock + 0x56, 0x5555);
        call(func_80165DDC, {});
        EXPECT_EQ(calls_to(0x800FFEA0).at(0).a0, 0x77u);
        EXPECT_EQ(w16(kBlock + 0x50), second ? 0 : 0x77);
        EXPECT_EQ(w16(kBlock + 0x56), second ? 0x77 : 0);
        EXPECT_EQ(w16(kBlock + 2 * 2), 1) << "option 1 stores into halfword 2";
        EXPECT_EQ(w16(kBlock + 2 * 60), 0xEEEE);
        EXPECT_EQ(calls_to(0x800FE33C).size(), 1u);
    }
}

} // namespace
