// Group draws from the schedule's ranking and team lists over the plain
// lists of the fixture (place i holds entry 40 + i, team i entries 80 + 2i
// and 81 + 2i): scripted shuffles, entries already used on the card,
// fall-through to the next group row and its bound, the marks a draw
// leaves, and the place queries.
#include "schedule_fixture.hpp"

GAME_DECL_IN(80151A08, ovl_c);
GAME_DECL_IN(80152530, ovl_c);
GAME_DECL_IN(80152910, ovl_c);
GAME_DECL_IN(80153B7C, ovl_c);

namespace {

using namespace schedule_test;

constexpr uint32_t kRankingDivisions = 0x8017021C, kTeamDivisions = 0x80170278;
constexpr uint32_t kOut = 0x80500000;

class PrematchGroupDraws : public ScheduleTest {
protected:
    void SetUp() override {
        ScheduleTest::SetUp();
        plain_lists();
        for (uint32_t g = 0; g < 16; ++g) group(g, 0, 0);
    }
};

TEST_F(PrematchGroupDraws, DrawTakesTheFirstUnusedEntryOfTheShuffledGroup) {
    struct Case {
        const char* name;
        uint32_t rule;
        std::vector<uint32_t> script;
        std::vector<uint32_t> used_places, used_team_bytes;
        int32_t want;
        int want_draws;
    };
    // Row 2: places 10-13; row 3: places 30-31; row 9: teams 4-6; row 10:
    // team 7.
    const Case cases[] = {
        {"no exchange", 0x20, {}, {}, {}, 50, 8},
        // Round 1 exchanges candidates 0 and 3 (draws taken mod 4).
        {"shuffled", 0x20, {4, 3}, {}, {}, 53, 8},
        {"used place skipped", 0x20, {4, 3}, {13}, {}, 51, 8},
        {"emptied place skipped", 0x2F, {}, {}, {}, 51, 8},
        {"group used up falls through", 0x20, {}, {10, 11, 12, 13}, {}, 70, 12},
        {"team as second * 256 + first", 0x90, {}, {}, {}, 89 << 8 | 88, 6},
        {"team with one used member skipped", 0x90, {}, {}, {9}, 91 << 8 | 90, 6},
        {"teams used up fall through", 0x90, {}, {}, {8, 11, 12}, 95 << 8 | 94, 8},
        {"a row of count 0 ends the search", 0x30, {}, {30, 31}, {}, 0, 4},
    };
    for (const Case& c : cases) {
        group(2, 4, 10);
        group(3, 2, 30);
        group(9, 3, 4);
        group(10, 1, 7);
        plain_lists();
        if (c.rule == 0x2F) w8(kRanking + 10, 0);
        clear_used();
        for (uint32_t p : c.used_places) use_place(p);
        for (uint32_t b : c.used_team_bytes) use_team_byte(b);
        draws_from(c.script);
        EXPECT_EQ(call(func_80152530_ovl_c, {c.rule}), c.want) << c.name;
        EXPECT_EQ(drawn, c.want_draws) << c.name;
    }
}

TEST_F(PrematchGroupDraws, FallThroughStopsAfterSixteenRows) {
    // Every row offers one place, all of them used: the rows are visited
    // once each (one exchange of two draws per row), then the draw gives up.
    for (uint32_t g = 0; g < 16; ++g) group(g, 1, uint8_t(g));
    for (uint32_t p = 0; p < 16; ++p) use_place(p);
    for (uint32_t b = 0; b < 32; ++b) use_team_byte(b);
    draws_from({});
    EXPECT_EQ(call(func_80152530_ovl_c, {0x50}), 0);
    EXPECT_EQ(drawn, 32);

    // Rule 0x70 falls through into the first team row.
    group(8, 1, 17);
    draws_from({});
    EXPECT_EQ(call(func_80152530_ovl_c, {0x70}), 115 << 8 | 114);
    EXPECT_EQ(drawn, 4);
}

TEST_F(PrematchGroupDraws, DrawAndWriteMarksWhatItDrew) {
    group(2, 1, 10);
    group(9, 1, 4);
    // A ranking draw: place 10 (entry 50). Entry 50 also stands in team 3
    // as its second member, whose byte is marked too.
    team(3, 86, 50);
    draws_from({});
    call(func_80152910_ovl_c, {kOut, 0x20, 1});
    EXPECT_EQ(w16(kOut), id_of(50));
    EXPECT_TRUE(place_used(10));
    EXPECT_TRUE(team_byte_used(7));
    EXPECT_FALSE(team_byte_used(6));

    // A team draw writes both ids.
    clear_used();
    call(func_80152910_ovl_c, {kOut, 0x90, 1});
    EXPECT_EQ(w16(kOut), id_of(88));
    EXPECT_EQ(w16(kOut + 2), id_of(89));
    EXPECT_TRUE(team_byte_used(8));
    EXPECT_TRUE(team_byte_used(9));

    // Nothing to draw: id 0, and the first empty byte of each list marked.
    clear_used();
    w8(kRanking + 35, 0);
    team(13, 0, 107);
    call(func_80152910_ovl_c, {kOut, 0x40, 1});
    EXPECT_EQ(w16(kOut), 0);
    EXPECT_TRUE(place_used(35));
    EXPECT_TRUE(team_byte_used(26));
}

TEST_F(PrematchGroupDraws, PlaceQueriesCountDivisionsAndGroupRanges) {
    // Ranking divisions 4, 6, ...; team divisions 3, 5, ...
    const uint8_t ranking_divisions[] = {4, 0, 6, 4, 30, 10};
    for (uint32_t i = 0; i < 6; ++i) w8(kRankingDivisions + i, ranking_divisions[i]);
    const uint8_t team_divisions[] = {3, 0, 5, 3, 10, 8, 0, 0};
    for (uint32_t i = 0; i < 8; ++i) w8(kTeamDivisions + i, team_divisions[i]);
    struct Place {
        uint32_t entry, mode;
        int32_t want;
    };
    const Place places[] = {
        {88, 3, 4},  {89, 1, 0x11}, {80, 1, 0x00}, {82, 1, 0x01}, {86, 1, 0x10},
        {42, 2, 2},  {42, 0, 0x02}, {44, 0, 0x10}, {50, 0, 0x20}, {79, 2, 39},
        {7, 2, 40},  {7, 3, 18},
    };
    for (const Place& p : places) {
        EXPECT_EQ(call(func_80151A08_ovl_c, {id_of(p.entry), p.mode}), p.want) << p.entry << " mode " << p.mode;
    }

    group(3, 5, 10);
    group(9, 3, 16);
    struct Range {
        uint32_t entry, rule;
        int32_t want;
    };
    const Range ranges[] = {
        {50, 0x30, 1}, {54, 0x30, 1}, {55, 0x30, 0}, {49, 0x30, 0}, {7, 0x30, 0},
        {112, 0x90, 1}, {115, 0x90, 1}, {111, 0x90, 0},
        // An entry in neither list stands at team 18, inside 16-18.
        {7, 0x90, 1},
    };
    for (const Range& r : ranges) {
        EXPECT_EQ(call(func_80153B7C_ovl_c, {r.entry, r.rule}), r.want) << r.entry << " rule " << std::hex << r.rule;
    }
}

} // namespace
