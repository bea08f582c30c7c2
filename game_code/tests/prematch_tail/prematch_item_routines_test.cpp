// The pre-match overlay's item page routines through the real trampolines:
// the mark value, the page set-up body, clearing the current item and one
// item record. The fan edition's page builder, record loader and packer,
// the icon rebuild and the game-state mode are fakes.
#include "game_test_kit.hpp"

GAME_DECL(801593C4);
GAME_DECL(80159688);
GAME_DECL(801597F0);
GAME_DECL(8015AD00);
GAME_DECL(8015ACE0);
GAME_DECL(80159584);

namespace {

using namespace game_test;

constexpr uint32_t kBase = 0x80388860;
constexpr uint32_t kTable = kBase - 560;
constexpr uint32_t kIcons = 0x80300000;
constexpr uint32_t kLayouts = 0x80310000;

// The routines are run one by one against item records and eleven icons in test memory. The calls
// they make are recorded by fakes, so a test can check both what was written and which follow-up
// work was requested.
class PrematchItemRoutines : public GameCodeTest {
protected:
    int32_t g = 0;
    void SetUp() override {
        GameCodeTest::SetUp();
        w32(0x80089038, kBase);
        fake(0x8011BB50, [this](uint8_t*, zarnet_context* c) { c->r2 = g; });
        fake(0x80159550);
        fake(0x80159874);
        fake(0x800F8110);
        fake(0x800F8144);
        fake(0x800A00E0);
        w32(0x8017714C, kIcons);
        for (uint32_t k = 0; k < 11; ++k) {
            for (uint32_t i = 0; i < 136; i += 4) w32(icon(k) + i, 0);
            w32(icon(k) + 0x64, kLayouts + 8 * k);
            w16(kLayouts + 8 * k, uint16_t(10 * k));
            // The y values are negative from icon 1 on, so reading the layout halfword as unsigned
            // would give a wrong position: icon 2 must come out at -10, not 65526.
            w16(kLayouts + 8 * k + 2, uint16_t(int16_t(-5 * int32_t(k))));
        }
    }
    static uint32_t icon(uint32_t k) { return kIcons + 136 * k; }
    static uint32_t record(uint32_t id) { return kTable + 148 * id; }
};

TEST_F(PrematchItemRoutines, MarkValue) {
    struct Case {
        const char* name;
        int32_t mode;
        uint16_t status;
        uint32_t flag;
        uint8_t second;
        uint16_t state_bits;
        bool set_up_match, set_up_cut;
        int32_t value;
    };
    // Statuses 2 and 4 are dropped only in modes 5 and 4 respectively. Without the flag, the
    // second-entry byte and state bit 0x20 cancel each other: one alone gives 1, both give 0. With
    // the flag set that comparison is skipped. Mode 11 gives -16 if a set-up record names the
    // item.
    const Case cases[] = {
        {"bit 7 of the status", 0, 0xFF80, 1, 0, 0, false, false, -128},
        {"flag keeps status 6", 0, 6, 1, 0, 0, false, false, 6},
        {"status 2 outside mode 5", 0, 2, 0, 0, 0, false, false, 2},
        {"status 2 in mode 5", 5, 2, 0, 0, 0, false, false, 0},
        {"status 4 in mode 4", 4, 4, 0, 0, 0, false, false, 0},
        {"status 4 elsewhere", 3, 4, 0, 0, 0, false, false, 4},
        {"mode 11 set-up match", 11, 0, 1, 0, 0, true, false, -16},
        {"mode 11 scan stops at a free record", 11, 0, 1, 0, 0, true, true, 0},
        {"second entry only", 0, 0, 0, 1, 0, false, false, 1},
        {"mode bit only", 0, 0, 0, 0, 0x20, false, false, 1},
        {"both", 0, 0, 0, 1, 0x20, false, false, 0},
        {"flag skips the second-entry bit", 0, 0, 1, 1, 0, false, false, 0},
    };
    constexpr uint32_t kId = 5;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        g = c.mode;
        w16(record(kId) + 0x92, c.status);
        w8(record(kId) + 0x8D, c.second);
        w16(0x800A4160, c.state_bits);
        w8(0x800A4AB4, 0xFF);
        // Set-up records 0 and 1 in use; record 1 names the item.
        w16(0x800B5D20 + 0x12, c.set_up_cut ? 0 : 1);
        w8(0x800B5D20, 0xFF);
        w8(0x800B5D21, 9);
        w16(0x800B5D20 + 58 + 0x12, 1);
        w8(0x800B5D20 + 58, 0xFF);
        w8(0x800B5D20 + 59, c.set_up_match ? kId : 9);
        // A free third record ends the scan when no match was found earlier.
        w16(0x800B5D20 + 116 + 0x12, 0);
        for (int i = 16; i < 20; ++i) reg(i, 0x500u + uint32_t(i));
        const uint32_t before = reg(29);
        arg(0, kId);
        arg(1, c.flag);
        ASSERT_TRUE(run(func_801593C4));
        EXPECT_EQ(int32_t(v0()), c.value);
        for (int i = 16; i < 20; ++i) EXPECT_EQ(reg(i), 0x500u + uint32_t(i));
        EXPECT_EQ(reg(29), before);
    }
}

TEST_F(PrematchItemRoutines, PageSetUp) {
    struct Case {
        int32_t a0;
        bool reloaded;
        uint16_t focus;
    };
    // Bit 7 of the argument suppresses the reload, and the rest is the item to focus. -1 has that
    // bit too but still reloads. An item that is not on the page, such as 0x20, gives focus 8.
    const Case cases[] = {
        {-1, true, 8},
        {3, true, 2},
        {0x80 | 3, false, 2},
        {0x80 | 0x20, false, 8}, // not on the page
    };
    w16(0x801705BC, 0x1200);
    w16(0x801705BE, 0x44);
    w16(0x801705C0, 0);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.a0);
        calls.clear();
        // Icon k shows item k + 1, so item 3 must give focus 2; a routine that used the item id as
        // the icon number would fail.
        for (uint32_t k = 0; k < 8; ++k) w16(icon(k) + 0x60, uint16_t(0x7800 + k + 1));
        // A wrong x is planted so that the expected 20 can only come from the layout being applied
        // again.
        f32(icon(2) + 0x40, 99.0f);
        w16(icon(8) + 0x4A, 0xF);
        // The body is entered with a 0x20-byte frame already open, so the test lowers the stack
        // pointer itself and expects the body to release that frame on return.
        const uint32_t frame = reg(29) - 0x20;
        reg(29, frame);
        reg(16, kIcons);
        reg(17, 0x17);
        arg(0, uint32_t(c.a0));
        ASSERT_TRUE(run(func_80159688));
        EXPECT_EQ(v0(), 9u);
        EXPECT_EQ(reg(29), frame + 0x20);
        EXPECT_EQ(reg(17), 0x17u);
        EXPECT_EQ(calls_to(0x800F8110).size(), c.reloaded ? 1u : 0u);
        if (c.reloaded) EXPECT_EQ(calls_to(0x800F8110)[0].a0, kTable);
        EXPECT_EQ(calls_to(0x80159550).size(), 1u);
        EXPECT_EQ(w16(0x8017713C), c.focus);
        EXPECT_EQ(f32(icon(2) + 0x40), 20.0f);
        EXPECT_EQ(f32(icon(2) + 0x44), -10.0f);
        EXPECT_EQ(w16(icon(8) + 0x4A), 0);
        EXPECT_EQ(w16(icon(8) + 0x60), 0x1200);
        EXPECT_EQ(w16(icon(8) + 0x5A), 0x44);
        // The third halfword of the set-up, at 0x801705C0, is 0 here, and icon 9 ends with bit 0
        // set. Icon 10 does as well.
        EXPECT_EQ(w16(icon(9) + 0x4A) & 1, 1);
        EXPECT_EQ(w16(icon(10) + 0x4A) & 1, 1);
    }
}

// The current item's record is cleared through the fan edition; an id
// outside 0-30 (none, -1) clears nothing but still rebuilds the page.
TEST_F(PrematchItemRoutines, ClearCurrentItem) {
    struct Case {
        int32_t item;
        int16_t count_before, count_after;
    };
    // Ids 30 and 31 sit on either side of the limit. The count at 0x80176628 drops by one whether
    // or not a record is cleared, but not below 0, and the new count is also the return value.
    const Case cases[] = {{4, 3, 2}, {30, 0, 0}, {-1, 1, 0}, {31, 2, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.item);
        calls.clear();
        w32(0x800A4AB0, uint32_t(c.item));
        w16(0x80176628, uint16_t(c.count_before));
        // The focus starts at 3 so that the reset to 8 is visible in each case.
        w16(0x8017713C, 3);
        const uint32_t before = reg(29);
        ASSERT_TRUE(run(func_801597F0));
        EXPECT_EQ(int32_t(v0()), c.count_after);
        EXPECT_EQ(int16_t(w16(0x80176628)), c.count_after);
        EXPECT_EQ(reg(29), before);
        const auto cleared = calls_to(0x800A00E0);
        ASSERT_EQ(cleared.size(), c.item >= 0 && c.item <= 30 ? 1u : 0u);
        if (!cleared.empty()) EXPECT_EQ(cleared[0].a0, record(uint32_t(c.item)));
        ASSERT_EQ(calls_to(0x80159874).size(), 1u);
        EXPECT_EQ(calls_to(0x80159874)[0].a0, 13u);
        EXPECT_EQ(calls_to(0x80159550).size(), 1u);
        EXPECT_EQ(calls_to(0x800F8144).size(), 1u);
        EXPECT_EQ(w16(0x8017713C), 8);
    }
}

TEST_F(PrematchItemRoutines, ClearRecordAndOptionAnswer) {
    // Two records are filled so that the first byte of record 21 can show that clearing stops
    // after 148 bytes.
    for (uint32_t i = 0; i < 148 * 2; ++i) w8(record(20) + i, 0x5A);
    w16(0x8017727A, 0);
    arg(0, 20);
    ASSERT_TRUE(run(func_8015AD00));
    EXPECT_EQ(v0(), 0u);
    EXPECT_EQ(w16(0x8017727A), 32);
    for (uint32_t i = 0; i < 148; ++i) ASSERT_EQ(w8(record(20) + i), 0) << i;
    EXPECT_EQ(w8(record(21)), 0x5A);
    arg(0, 3);
    ASSERT_TRUE(run(func_8015AD00));
    // The halfword is not reset between the two calls, so 32 from the first is still part of the
    // 96 after the second.
    EXPECT_EQ(w16(0x8017727A), 96);

    w32(0x8009B150, 0x80320000);
    // Only a byte of exactly 1 answers -1; 0, 2 and 0xFF all give 512, so this is not a test for
    // nonzero.
    for (const auto& [byte, answer] : {std::pair{1, -1}, {0, 512}, {2, 512}, {0xFF, 512}}) {
        w8(0x80320002, uint8_t(byte));
        ASSERT_TRUE(run(func_8015ACE0));
        EXPECT_EQ(int32_t(v0()), answer);
    }
}

// The replaced page builder's loop, entered at its head with the first
// item: icons for the records in use, then the empty icon and blanks.
TEST_F(PrematchItemRoutines, ReplacedPageLoop) {
    fake(0x801593C4, [](uint8_t*, zarnet_context* c) { c->r2 = U32(c->r4) == 3 ? 2 : 0; });
    // Records 1, 3, 4 and 8 are in use, but the loop covers items 0-7 only, so record 8 must not
    // get an icon.
    for (int32_t id = 0; id < 9; ++id) w8(record(id) + 0x78, id == 1 || id == 3 || id == 4 || id == 8 ? 1 : 0);
    for (uint32_t k = 0; k < 8; ++k) {
        w16(icon(k) + 0x4A, 0x00F4);
        w16(icon(k) + 0x62, 5);
    }
    // Entering at the loop head means the test supplies the loop's registers: r16 points at the
    // flags of icon 0, not at its start, r17 is the item id and r18 counts the icons made. They
    // end at 8 items and 3 icons.
    reg(16, icon(0) + 0x4A);
    reg(17, 0);
    reg(18, 0);
    reg(20, 0);
    ASSERT_TRUE(run(func_80159584));
    const uint16_t kinds[] = {0x7801, 0x7803, 0x7804, 0x78FF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF};
    // Bit 2 follows the mark: any leftover is cleared for unmarked items, 0xF4 to 0xF0, and the
    // fake's value 2 still yields bit 2 for item 3. Blank icons keep their old flags and gain bit
    // 0, 0xF4 to 0xF5.
    const uint16_t flags[] = {0x00F0, 0x00F4, 0x00F0, 0x00F0, 0x00F5, 0x00F5, 0x00F5, 0x00F5};
    for (uint32_t k = 0; k < 8; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(w16(icon(k) + 0x60), kinds[k]);
        EXPECT_EQ(w16(icon(k) + 0x4A), flags[k]);
        EXPECT_EQ(w16(icon(k) + 0x62), k < 4 ? 0 : 5);
    }
    EXPECT_EQ(reg(18), 3u);
    EXPECT_EQ(reg(17), 8u);
}

} // namespace
