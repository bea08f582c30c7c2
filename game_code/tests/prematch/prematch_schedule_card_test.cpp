// The card of a schedule step: the row a step's selector chooses and the
// type bytes it gives the records, the order of the fill passes over
// recording pickers (with the player's pass and a picker that finds no
// record), the bracket card, and the participant flags.
#include <vector>

#include "schedule_fixture.hpp"

// Checks, one routine at a time, how the ten 58-byte match records of a schedule step are built.
// 80154E88 turns the step's word into a row of rules, writes the record types and returns the
// row's halfword index. 80154A3C takes such an index, clears the ids and fills the records through
// pickers, pass by pass. 801548CC then reads types and ids to set a flag byte per side. The
// pickers are fakes, so the order of the fill is read from the shared call log, and each test
// writes the table bytes its routine depends on.
GAME_DECL_IN(80154E88, ovl_c);
GAME_DECL_IN(80154A3C, ovl_c);
GAME_DECL_IN(801548CC, ovl_c);

namespace {

using namespace schedule_test;

constexpr uint32_t kCardRows = 0x801702E0, kCardTypes = 0x8017028C, kCardKinds = 0x801702AC;
constexpr uint32_t kHolderSeconds = 0x8009C39E;

class PrematchScheduleCard : public ScheduleTest {
protected:
    void SetUp() override {
        ScheduleTest::SetUp();
        for (uint32_t a = kMatchRecords; a < kMatchRecords + 580; ++a) w8(a, 0);
        // Each type byte shows its own table index, so 0xA5 in a record proves that entry 5 was
        // read.
        for (uint32_t i = 0; i < 16; ++i) w8(kCardTypes + i, uint8_t(0xA0 + i));
    }
    // A row is ten signed halfwords, 20 bytes, one per record. Rules left out become -1, which
    // means the record has no rule.
    void card_row(uint32_t n, std::vector<int16_t> rules) {
        for (uint32_t i = 0; i < 10; ++i) w16(kCardRows + 20 * n + 2 * i, uint16_t(i < rules.size() ? rules[i] : -1));
    }
    // Types left out become 0, which is also a plain type, so only the rule tells an unused record
    // from a plain one.
    void types(std::vector<uint8_t> t) {
        for (uint32_t i = 0; i < 10; ++i) w8(rec(i) + 0x1E, i < t.size() ? t[i] : 0);
    }
    // Sets the type each pass looks for. The list must have ten values, because unlike the other
    // helpers this one does not pad.
    void kinds(std::vector<uint8_t> k) {
        for (uint32_t p = 0; p < 10; ++p) w8(kCardKinds + p, k[p]);
    }
    // Every picker records its call; the player's picker answers `player_record`.
    int32_t player_record = -1;
    // These fakes write nothing into the records, so ids found after a call come from the routine
    // under test. An answer of -1 means the player's picker found no record.
    void recording_pickers() {
        for (uint32_t f : {0x80152FC0u, 0x80153670u, 0x80152910u, 0x801544B0u}) fake(f);
        fake(0x80153C80, [this](uint8_t*, zarnet_context* c) { c->r2 = guest(uint32_t(player_record)); });
    }
};

TEST_F(PrematchScheduleCard, SelectorChoosesTheRowAndItsTypeBytes) {
    struct Case {
        uint32_t word;
        uint32_t row;
    };
    // The top four bits select the row. Values 0 to 7 are the row itself, so 0x3FFF gives 3; from
    // 8 on the rows lie three apart starting at 10, so 0x9000 gives 10 + 3 = 13 and 0xF000 gives
    // 10 + 21 = 31.
    const Case cases[] = {{0x0000, 0}, {0x3FFF, 3}, {0x6000, 6}, {0x7000, 7}, {0x8000, 10}, {0x9000, 13}, {0xF000, 31}};
    for (const Case& c : cases) {
        for (uint32_t n = 0; n < 32; ++n) card_row(n, {int16_t(n), -1});
        // The low four bits of a rule index the type table: 0x12 gives 0xA2, 0x0705 gives 0xA5 and
        // 0x7FFF gives 0xAF. Any negative rule, -2 as well as -1, makes the record empty with type
        // 0.
        card_row(c.row, {0x12, -1, 0x0705, -2, 0x7FFF, 0, 1, 2, 3, 4});
        w32(kScheduleTable + 4 * 9, c.word);
        for (uint32_t i = 0; i < 10; ++i) {
            w8(rec(i) + 0x1E, 0x55);
            w8(rec(i) + 0x37, 0x66);
        }
        // Nonzero marks are planted so that the clearing of both used tables can be seen.
        for (uint32_t i = 0; i < 16; ++i) {
            w8(kUsedTeamBytes + i, 0xFF);
            w8(kUsedPlaces + i, 0xFF);
        }
        // The result counts halfwords, not rows: row 13 returns 130.
        EXPECT_EQ(call(func_80154E88_ovl_c, {9, 1}), int32_t(10 * c.row)) << std::hex << c.word;
        const uint8_t want[10] = {0xA2, 0, 0xA5, 0, 0xAF, 0xA0, 0xA1, 0xA2, 0xA3, 0xA4};
        for (uint32_t i = 0; i < 10; ++i) {
            EXPECT_EQ(w8(rec(i) + 0x1E), want[i]) << std::hex << c.word << " record " << i;
            // An empty record also loses its result code; the others keep it.
            EXPECT_EQ(w8(rec(i) + 0x37), want[i] == 0 ? 0 : 0x66) << std::hex << c.word << " record " << i;
        }
        for (uint32_t i = 0; i < 16; ++i) {
            EXPECT_EQ(w8(kUsedTeamBytes + i), 0);
            EXPECT_EQ(w8(kUsedPlaces + i), 0);
        }
    }
}

TEST_F(PrematchScheduleCard, PassesFillTheRecordsInTheirOrder) {
    recording_pickers();
    // Passes 0-2 holder slots, 3 status events, 5-6 mixed, 7-8 plain.
    kinds({0x20, 0x10, 0x30, 0, 0, 0x80, 0x81, 0x00, 0x01, 0});
    const std::vector<int16_t> rules = {0x21, 0x22, 0x23, 0x24, 0x25, 0x26, 0x27, 0x28, -1, 0x2A};
    card_row(3, rules);
    // Record 8 has no rule; record 9's type fits no pattern and takes the
    // two entries in the last pass.
    types({0x10, 0x20, 0x08, 0x09, 0x80, 0x81, 0x00, 0x01, 0x00, 0x02});
    // Fills the four ids and four flag bytes, so a record the routine failed to clear would show
    // 0xEE.
    for (uint32_t i = 0; i < 10; ++i) {
        for (uint32_t b = 0x12; b < 0x1E; ++b) w8(rec(i) + b, 0xEE);
    }
    w16(kPlayer, id_of(7));
    w16(kSecond, id_of(8));
    // Ranking place 3 is marked used and names entry 7, the player's own. Both writes are needed
    // for the player's picker to be skipped.
    use_place(3);
    w8(kRanking + 3, 7); // the player is on the card already: no player pass
    // Index 30 is row 3 at ten rules a row.
    call(func_80154A3C_ovl_c, {30});
    // The order follows the pass kinds, not the record numbers: pass 0 looks for 0x20, so record 1
    // comes before record 0. Mixed and plain records take two picks, the second at 0x14 for an
    // even type and at 0x16 for an odd one, as with 0x80 and 0x81.
    const std::vector<std::vector<uint32_t>> want = {
        {0x80152FC0, rec(1), 0x22},
        {0x80152FC0, rec(0), 0x21},
        {0x80153670, rec(2), 0x23},
        {0x80153670, rec(3), 0x24},
        {0x80152910, rec(4) + 0x12, 0x50},
        {0x80152910, rec(4) + 0x14, 0x25},
        {0x80152910, rec(5) + 0x12, 0xC0},
        {0x80152910, rec(5) + 0x16, 0x26},
        {0x80152910, rec(6) + 0x12, 0x27},
        {0x80152910, rec(6) + 0x14, 0x27},
        {0x80152910, rec(7) + 0x12, 0x28},
        {0x80152910, rec(7) + 0x16, 0x28},
    };
    std::vector<std::vector<uint32_t>> got;
    for (const auto& c : calls) {
        // The log also holds calls to 0x8000A2B0, which is no picker and has no part in the order.
        if (c.vram != 0x8000A2B0) got.push_back({c.vram, c.a0, c.a1});
    }
    EXPECT_EQ(got, want);
    for (uint32_t i = 0; i < 9; ++i) {
        EXPECT_EQ(w16(rec(i) + 0x12), 0) << "ids cleared, record " << i;
        EXPECT_EQ(w8(rec(i) + 0x1A), 0) << "flags cleared, record " << i;
    }
    // The second entry takes the first id and the player the next one, without a picker call.
    EXPECT_EQ(w16(rec(9) + 0x12), id_of(8));
    EXPECT_EQ(w16(rec(9) + 0x14), id_of(7));
    EXPECT_EQ(w16(rec(8) + 0x14), 0) << "a record without a rule stays empty";
}

TEST_F(PrematchScheduleCard, PlayerPassRunsOnlyForAnEntryNotOnTheCard) {
    recording_pickers();
    // No record has type 0x70, so only pass 7 can fill the three plain records.
    kinds({0x70, 0x70, 0x70, 0, 0, 0x70, 0x70, 0x00, 0x70, 0});
    card_row(0, {0x31, 0x32, 0x33});
    types({0x00, 0x00, 0x00, 0, 0, 0, 0, 0, 0, 0});
    w16(kPlayer, id_of(45));
    plain_lists();
    struct Case {
        const char* name;
        uint32_t used_place; // ranking place marked before (40 = none)
        int32_t answer;
        bool asked;
        std::vector<uint32_t> plain; // records the plain pass 7 fills
    };
    const Case cases[] = {
        {"free entry placed in record 1", 40, 1, true, {0, 2}},
        {"no record fits: all left to the passes", 40, -1, true, {0, 1, 2}},
        {"entry already drawn", 5, 1, false, {0, 1, 2}},
        {"another place drawn", 6, 2, true, {0, 1}},
    };
    // The log and the used marks carry over between cases and must be reset. In the third case the
    // answer 1 has no effect, since the picker is never asked and record 1 is filled as usual.
    for (const Case& c : cases) {
        calls.clear();
        clear_used();
        if (c.used_place < 40) use_place(c.used_place);
        player_record = c.answer;
        call(func_80154A3C_ovl_c, {0});
        const auto asked = calls_to(0x80153C80);
        ASSERT_EQ(asked.size(), c.asked ? 1u : 0u) << c.name;
        if (c.asked) {
            EXPECT_EQ(asked[0].a0, 0u) << c.name << ": nothing filled before";
            EXPECT_EQ(asked[0].a1, kCardRows) << c.name;
        }
        std::vector<uint32_t> plain;
        for (const auto& p : calls_to(0x80152910)) {
            // Offset 0x12 is a record's first id, so a record with two picks is counted once.
            if ((p.a0 - kMatchRecords) % 58 == 0x12) plain.push_back((p.a0 - kMatchRecords) / 58);
        }
        EXPECT_EQ(plain, c.plain) << c.name;
    }
}

TEST_F(PrematchScheduleCard, BracketCardIsDrawnWhole) {
    recording_pickers();
    kinds({0x40, 0x40, 0x40, 0, 0, 0x40, 0x40, 0x40, 0x40, 0});
    card_row(0, {0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10});
    types({0x41, 0x41, 0x41, 0x41, 0x41, 0x41, 0x41, 0x41, 0, 0});
    w16(rec(3) + 0x14, 0x1234);
    w16(kPlayer, id_of(3));
    call(func_80154A3C_ovl_c, {0});
    // One call in the whole log means that neither the player's picker nor any pass picker ran.
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].vram, 0x801544B0u);
    EXPECT_EQ(calls[0].a0, kMatchRecords);
    EXPECT_EQ(calls[0].a1, 0u);
    EXPECT_EQ(w16(rec(3) + 0x14), 0) << "ids cleared before the draw";
}

TEST_F(PrematchScheduleCard, ParticipantFlagsMarkThePlayerTheSecondEntryAndHolders) {
    fake(0x80154184);
    w16(kPlayer, id_of(10));
    w16(kSecond, id_of(11));
    w8(kPlayerVariant, 2);
    w8(kSecondVariant, 3);
    // Holder slot 0 is entry 20; slot 1 entries 21 and 22; slot 2 23 and 24.
    w8(kHolders, 20);
    w8(kHolders + 1, 21);
    w8(kHolderSeconds + 1, 22);
    w8(kHolders + 2, 23);
    w8(kHolderSeconds + 2, 24);
    struct Case {
        uint8_t type;
        std::vector<uint32_t> entries;
        std::vector<uint8_t> flags;
    };
    // The player's flag is 0x10 plus the variant, here 0x12. The second entry gets its variant
    // alone in even types and 0x20 more in odd ones, so 0x03 or 0x23. A holder gets 0x40 only in
    // its own slot, the type's high digit less one: type 0x10 marks entry 20 but not 21.
    const Case cases[] = {
        {0x00, {10, 11, 30, 31}, {0x12, 0x03, 0, 0}},
        {0x01, {10, 11, 30, 31}, {0x12, 0x23, 0, 0}},
        {0x10, {20, 10, 21, 22}, {0x40, 0x12, 0, 0}},
        // Slot 1 (holder slot 1 + 1 = 2) matches its first and its second entry.
        {0x21, {21, 22, 11, 20}, {0x40, 0x40, 0x23, 0}},
        {0x31, {23, 24, 21, 22}, {0x40, 0x40, 0, 0}},
        {0x08, {10, 10, 11, 11}, {0x12, 0x12, 0x03, 0x03}},
    };
    // All ten records start as type 0x02; the six cases then overwrite the first six, which leaves
    // records 6 to 9 for the line-up calls.
    for (uint32_t i = 0; i < 10; ++i) w8(rec(i) + 0x1E, 0x02);
    for (uint32_t i = 0; i < std::size(cases); ++i) {
        w8(rec(i) + 0x1E, cases[i].type);
        for (uint32_t j = 0; j < 4; ++j) w16(rec(i) + 0x12 + 2 * j, id_of(cases[i].entries[j]));
    }
    call(func_801548CC_ovl_c, {0});
    for (uint32_t i = 0; i < std::size(cases); ++i) {
        for (uint32_t j = 0; j < 4; ++j) {
            EXPECT_EQ(w8(rec(i) + 0x1A + j), cases[i].flags[j]) << "record " << i << " side " << j;
        }
    }
    // The rest are 25-place events: each gets its line-up instead.
    const auto line_ups = calls_to(0x80154184);
    ASSERT_EQ(line_ups.size(), 10 - std::size(cases));
    for (uint32_t k = 0; k < line_ups.size(); ++k) {
        EXPECT_EQ(line_ups[k].a0, rec(uint32_t(std::size(cases)) + k));
        EXPECT_EQ(line_ups[k].a1, 0u);
    }
}

} // namespace
