// The pre-match contender table: the selection rules that fill the record
// table (pairs by group, groups, stored order, fresh start, reset), the copy
// back, and the group bytes a finished pair or bracket hands out.
#include "prematch_panels_fixture.hpp"

// Runs three game routines against emulated memory and checks the bytes they leave there. The
// set-up gives 20 contenders distinct ids, so the id in a record tells which contender and which
// half it came from. 80144420 goes from contenders, groups and order to records, 801441F8 goes
// from records back to contenders, and 801447E8 writes group bytes only. Memory persists between
// calls within a test, so a repeated run has to rewrite its inputs and markers first.
GAME_DECL(801441F8);
GAME_DECL(80144420);
GAME_DECL(801447E8);

namespace {

using namespace prematch_test;
namespace st = game_code::prematch::state;

constexpr uint32_t kContenders = 0x800A3438;
constexpr uint32_t kSelection = 0x800A35AC;
constexpr uint32_t kGroups = 0x800A43DC;
constexpr uint32_t kOrder = 0x800A43EC;
// Fifty records of 12 bytes end exactly at kGroups, so a fill loop longer than 50 would overwrite
// the group bytes.
constexpr uint32_t kRecords = 0x800A4184;

class PrematchContenders : public PrematchPanels {
protected:
    void SetUp() override {
        PrematchPanels::SetUp();
        // Contenders 0 to 2 hold ids 100 to 102 and 200 to 202, so 0x77 in their records can't be
        // a copy.
        fake(0x8000A270, [](uint8_t*, zarnet_context* c) { c->r2 = 0x77; });
        // Contender m: ids 100 + m and 200 + m, variants m and m + 1.
        for (uint32_t m = 0; m < 20; ++m) {
            w16(kContenders + 24 * m, uint16_t(100 + m));
            w16(kContenders + 24 * m + 2, uint16_t(200 + m));
            w8(kContenders + 24 * m + 4, uint8_t(m));
            w8(kContenders + 24 * m + 5, uint8_t(m + 1));
        }
        // 0xFFFF marks a record as unwritten; the tests look for it just past the last expected
        // entry.
        for (uint32_t r = 0; r < 50; ++r) w16(kRecords + 12 * r, 0xFFFF);
    }
    void groups(std::vector<uint8_t> g) {
        for (uint32_t m = 0; m < g.size(); ++m) w8(kGroups + m, g[m]);
    }
    uint16_t id(uint32_t r) const { return w16(kRecords + 12 * r); }
};

TEST_F(PrematchContenders, SelectionRules) {
    struct Case {
        const char* name;
        uint32_t word;
        uint16_t state;
        int16_t n;
        std::vector<uint8_t> groups;
        // An empty list skips the id checks; it doesn't claim that no record is written.
        std::vector<uint16_t> ids; // record table entries written, in order
        // The pair indexes are preset to 9, so an expected 9 means the routine left them alone.
        int16_t count, first, second;
        uint32_t word_after;
    };
    // In the pair case, groups 6, 1, 6, 6 match contenders 0, 2 and 3; the first two give the pair
    // 0 and 2. With state 0x20 each contender fills two records, so two contenders give four ids
    // while the count stays 2.
    const Case cases[] = {
        {"0x13 with one contender in group 6 resets", 0x13, 0, 4, {6, 12, 2, 13}, {}, 2, -1, -1, 0x40},
        {"0x13 pairs the first two of group 6", 0x13, 0, 4, {6, 1, 6, 6}, {}, 2, 0, 2, 0x13},
        {"0x12 takes group 4", 0x12, 0, 5, {4, 1, 4, 4, 0}, {100, 102, 103}, 3, 9, 9, 0x12},
        {"0x12 paired records", 0x12, 0x20, 3, {4, 1, 4}, {100, 200, 102, 202}, 2, 0, 2, 0x12},
        {"no rule takes everyone", 0x05, 0, 3, {1, 2, 3}, {100, 101, 102}, 3, 9, 9, 0x05},
        {"20 contenders capped at 16", 0x05, 0, 20, {}, {}, 16, 9, 9, 0x05},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        w32(kSelection, c.word);
        w16(st::kGameState, c.state);
        w16(st::kSecondCount, uint16_t(c.n));
        w16(st::kPairFirst, 9);
        w16(st::kPairSecond, 9);
        // Groups take 16 bytes, so these 20 also zero the first four places of the order list.
        for (uint32_t m = 0; m < 20; ++m) w8(kGroups + m, 0);
        groups(c.groups);
        for (uint32_t r = 0; r < 50; ++r) w16(kRecords + 12 * r, 0xFFFF);
        // With 20 contenders, an order list written without the cap would overwrite this marker.
        w8(kOrder + 16, 0x5A);
        call_low(func_80144420, {});
        for (uint32_t r = 0; r < c.ids.size(); ++r) EXPECT_EQ(id(r), c.ids[r]) << r;
        if (!c.ids.empty()) EXPECT_EQ(id(uint32_t(c.ids.size())), 0xFFFFu);
        EXPECT_EQ(h16(st::kEntrantCount), c.count);
        EXPECT_EQ(h16(st::kPairFirst), c.first);
        EXPECT_EQ(h16(st::kPairSecond), c.second);
        EXPECT_EQ(w32(kSelection), c.word_after);
        EXPECT_EQ(w8(kOrder + 16), 0x5Au) << "the byte after the 16-place order list";
        // The reset turns groups 12 and 13 into 14 and leaves 2 as it was.
        if (c.word_after == 0x40) {
            EXPECT_EQ(w8(kGroups + 1), 14u);
            EXPECT_EQ(w8(kGroups + 2), 2u);
            EXPECT_EQ(w8(kGroups + 3), 14u);
        }
        if (c.n == 20) EXPECT_EQ(id(15), 115u);
    }
}

TEST_F(PrematchContenders, StoredOrderIsReadAndFreshStartFills) {
    w32(kSelection, 0x92);
    w16(st::kGameState, 0);
    w16(st::kSecondCount, 4);
    groups({4, 4, 4, 1});
    // Places 0 to 2 name contenders 7, 6 and 5, which this test puts in no group, so ids 107, 106
    // and 105 can only come from the list.
    for (uint32_t k = 0; k < 3; ++k) w8(kOrder + k, uint8_t(7 - k));
    call_low(func_80144420, {});
    EXPECT_EQ(id(0), 107u);
    EXPECT_EQ(id(1), 106u);
    EXPECT_EQ(id(2), 105u);
    EXPECT_EQ(w8(kOrder), 7u) << "the order list is read";

    w32(kSelection, 0);
    w16(st::kGameState, 0x20);
    // Three entrants with two records each give six ids, so record 6 must stay unwritten.
    w16(st::kEntrantCount, 3);
    call_low(func_80144420, {});
    for (uint32_t m = 0; m < 3; ++m) {
        EXPECT_EQ(w8(kGroups + m), 15u);
        EXPECT_EQ(w8(kOrder + m), m);
    }
    for (uint32_t r = 0; r < 6; ++r) EXPECT_EQ(id(r), 0x77u) << r;
    EXPECT_EQ(id(6), 0xFFFFu);
}

TEST_F(PrematchContenders, CopyBackAndPlacements) {
    w16(st::kSecondCount, 2);
    for (uint32_t r = 0; r < 4; ++r) {
        w16(kRecords + 12 * r, uint16_t(300 + r));
        w8(kRecords + 12 * r + 2, uint8_t(0x30 + r));
    }
    w16(st::kGameState, 0);
    call_low(func_801441F8, {});
    EXPECT_EQ(w16(kContenders + 24), 301u);
    EXPECT_EQ(w8(kContenders + 24 + 4), 0x31u);
    // The set-up stored 201 and 2 in this second half, so the zeros show that the copy clears it.
    EXPECT_EQ(w16(kContenders + 24 + 2), 0u);
    EXPECT_EQ(w8(kContenders + 24 + 5), 0u);
    // Contender m now takes records 2m and 2m + 1, so contender 1 gets 302 and 303.
    w16(st::kGameState, 0x20);
    call_low(func_801441F8, {});
    EXPECT_EQ(w16(kContenders + 24), 302u);
    EXPECT_EQ(w16(kContenders + 24 + 2), 303u);
    EXPECT_EQ(w8(kContenders + 24 + 5), 0x33u);

    // Placement table of selection 3: 21, 22, 23, 24.
    w32(kSelection, 3);
    // The selection indexes a table of 4-byte pointers, hence offset 12 for selection 3.
    w32(0x801700E8 + 12, 0x80530000);
    for (uint32_t i = 0; i < 4; ++i) w8(0x80530000 + i, uint8_t(21 + i));
    // Bracket of 4: order list 8, 9, 10, 11; pairing records 0..2.
    w16(st::kEntrantCount, 4);
    for (uint32_t k = 0; k < 4; ++k) w8(kOrder + k, uint8_t(8 + k));
    const uint8_t pairings[3][3] = {{1, 0, 1}, {0, 0, 3}, {1, 0, 2}}; // result, +6, +7
    for (uint32_t j = 0; j < 3; ++j) {
        w8(0x800A3180 + 8 * j + 3, pairings[j][0]);
        w8(0x800A3180 + 8 * j + 6, pairings[j][1]);
        w8(0x800A3180 + 8 * j + 7, pairings[j][2]);
    }
    // The argument is a position in the order list: position 3 holds contender 11, which gets the
    // first placement byte.
    call_low(func_801447E8, {3});
    // The last pairing first: T[1], T[2], T[3] in turn.
    EXPECT_EQ(w8(kGroups + 11), 21u) << "the winner's position";
    EXPECT_EQ(w8(kGroups + 10), 22u) << "pairing 2: result 1 takes +7 = position 2";
    EXPECT_EQ(w8(kGroups + 8), 23u) << "pairing 1: result 0 takes +6 = position 0";
    EXPECT_EQ(w8(kGroups + 9), 24u) << "pairing 0: +7 = position 1";

    // A pair: the winner and the other half.
    w16(st::kEntrantCount, 2);
    w16(st::kPairFirst, 3);
    w16(st::kPairSecond, 5);
    // With two entrants the argument is matched with the pair indexes themselves, so 5 is a
    // contender, not a position.
    call_low(func_801447E8, {5});
    EXPECT_EQ(w8(kGroups + 5), 21u);
    EXPECT_EQ(w8(kGroups + 3), 22u);
}

} // namespace
