// A new schedule's settings block: the defaults on first use, what is
// cleared and kept, the history draw, and how the ranking list, the team
// list and the holder slots are rearranged so that the player's entry (index
// 5) and the second entry (index 6, or 21) are present and one team. The
// schedule handler is a fake.
#include <map>

#include "schedule_fixture.hpp"

GAME_DECL_IN(80151DCC, ovl_c);

namespace {

using namespace schedule_test;

constexpr uint32_t kDefaultRanking = 0x8017017C, kDefaultTeams = 0x80170230, kDefaultHolders = 0x80170284;
constexpr uint32_t kScreenMode = 0x801774EA, kSlotByte = 0x800A4AB4;
constexpr uint8_t x0 = 5, x1 = 6;

class PrematchSettingsSeeding : public ScheduleTest {
protected:
    std::vector<uint32_t> handler_codes;

    void SetUp() override {
        ScheduleTest::SetUp();
        fake(0x80158318, [this](uint8_t*, zarnet_context* c) {
            handler_codes.push_back(U32(c->r4));
            EXPECT_EQ(w8(kStep), 1);
            EXPECT_EQ(w16(kScreenMode), 1);
            c->r2 = 0x12;
        });
        plain_lists();
        entries(x0, x1);
        w16(kPlayer, 0x999); // a block in use: no defaults
    }
    void entries(uint8_t a, uint8_t b) {
        w16(kRecords, id_of(a));
        w8(kRecords + 2, 2);
        w16(kRecords + 12, id_of(b));
        w8(kRecords + 14, 1);
    }
    void lock(uint32_t x, uint32_t bit) { locked[x] = bit; }
    int32_t seed() {
        handler_codes.clear();
        return call(func_80151DCC_ovl_c, {});
    }
};

TEST_F(PrematchSettingsSeeding, FirstUseTakesTheDefaultsThenClearsTheScheduleAndDrawsTheHistory) {
    w16(kPlayer, 0);
    for (uint32_t i = 0; i < 40; ++i) w8(kDefaultRanking + 4 * i, uint8_t(40 + i));
    for (uint32_t i = 0; i < 18; ++i) {
        w8(kDefaultTeams + 4 * i, uint8_t(80 + 2 * i));
        w8(kDefaultTeams + 4 * i + 1, uint8_t(81 + 2 * i));
    }
    for (uint32_t i = 0; i < 5; ++i) w8(kDefaultHolders + i, uint8_t(100 + i));
    for (uint32_t a = kRanking; a < 0x8009C3A1; ++a) w8(a, 0xEE);
    for (uint32_t a : {kWinner, kLoser}) w16(a, 0x1234);
    for (uint32_t a = 0x8009C1D2; a <= 0x8009C1DA; ++a) w8(a, 7);
    for (uint32_t i = 0; i < 8; ++i) w8(kHistory + i, 0x11);
    w8(kSlotByte, 2);
    // Every availability bit is set but 40: the draw can only pick 40.
    for (uint32_t i = 0; i < 9; ++i) w8(kAvailability + i, 0xFF);
    w8(kAvailability + 5, 0xFE);
    scripted = false;
    w32(kSeedWord, 12345);

    EXPECT_EQ(seed(), 0x12);
    EXPECT_EQ(handler_codes, std::vector<uint32_t>{0x6B02});
    EXPECT_EQ(drawn, 126);
    uint32_t s = 12345;
    for (int i = 0; i < 126; ++i) s = next_seed(s);
    EXPECT_EQ(w32(kSeedWord), s);
    EXPECT_EQ(w8(kHistory), 40);
    for (uint32_t i = 1; i < 8; ++i) EXPECT_EQ(w8(kHistory + i), 0xFF) << i;

    EXPECT_EQ(w16(kPlayer), id_of(x0));
    EXPECT_EQ(w16(kSecond), id_of(x1));
    EXPECT_EQ(w16(kWinner), 0);
    EXPECT_EQ(w16(kLoser), 0);
    EXPECT_EQ(w8(kPlayerVariant), 2);
    EXPECT_EQ(w8(kSecondVariant), 1);
    EXPECT_EQ(w8(kStep), 1);
    EXPECT_EQ(w8(0x8009C1D3), 7) << "the step before the last advance is kept";
    EXPECT_EQ(w8(0x8009C1D4), 0);
    EXPECT_EQ(w8(0x8009C1D5), 7) << "the card row offset is kept";
    for (uint32_t i = 0; i < 5; ++i) EXPECT_EQ(w8(kStatus + i), 0) << i;
    for (uint32_t a = kSingles; a < kSingles + 240; ++a) ASSERT_EQ(w8(a), 0) << std::hex << a;
    for (uint32_t a = kTeamRows; a < kTeamRows + 108; ++a) ASSERT_EQ(w8(a), 0) << std::hex << a;
    for (uint32_t a = kOwnRows; a < kOwnRows + 18; ++a) ASSERT_EQ(w8(a), 0) << std::hex << a;
    for (uint32_t a = kHolderCounters; a < kHolderCounters + 6; ++a) ASSERT_EQ(w8(a), 0) << std::hex << a;
    for (uint32_t i = 0; i < 40; ++i) {
        const uint8_t want = i == 18 ? x1 : i == 19 ? x0 : uint8_t(40 + i);
        EXPECT_EQ(w8(kRanking + i), want) << "place " << i;
    }
    for (uint32_t i = 0; i < 18; ++i) {
        const std::pair<uint8_t, uint8_t> want =
            i == 9 ? std::pair<uint8_t, uint8_t>{x0, x1} : std::pair<uint8_t, uint8_t>{80 + 2 * i, 81 + 2 * i};
        EXPECT_EQ(team(i), want) << "team " << i;
    }
    for (uint32_t i = 0; i < 5; ++i) EXPECT_EQ(w8(kHolders + i), 100 + i);
    EXPECT_EQ(w16(kScreenMode), 1);

    // Now in use: other defaults are not read again, and the lists, which
    // already hold both entries, stay as they are.
    for (uint32_t i = 0; i < 40; ++i) w8(kDefaultRanking + 4 * i, 1);
    for (uint32_t i = 0; i < 5; ++i) w8(kDefaultHolders + i, 1);
    w8(kSlotByte, 0);
    EXPECT_EQ(seed(), 0x12);
    EXPECT_EQ(handler_codes, std::vector<uint32_t>{0x6B00});
    EXPECT_EQ(w8(kRanking + 0), 40);
    EXPECT_EQ(w8(kRanking + 19), x0);
    EXPECT_EQ(team(9), std::make_pair(x0, x1));
    EXPECT_EQ(w8(kHolders), 100);
}

TEST_F(PrematchSettingsSeeding, RankingKeepsTheTopTwentyAndMakesRoomForBothEntries) {
    struct Case {
        const char* name;
        std::map<uint32_t, uint8_t> put;  // place -> entry before
        std::map<uint32_t, uint8_t> want; // places that differ from the plain list after
        bool locks = false;
    };
    const Case cases[] = {
        {"both missing", {}, {{18, x1}, {19, x0}}},
        {"player present", {{3, x0}}, {{3, x0}, {19, x1}}},
        {"second present", {{7, x1}}, {{7, x1}, {19, x0}}},
        {"second at place 19 is pushed out", {{19, x1}}, {{19, x0}}},
        {"both present", {{0, x1}, {12, x0}}, {{0, x1}, {12, x0}}},
        {"below place 20 they are removed", {{25, x1}, {30, x0}}, {{18, x1}, {19, x0}, {25, 0}, {30, 0}}},
        // Entries 61 and 62 need bits 3 and 4; only 4 is set. Entry 41
        // stands in the top twenty, which is not checked.
        {"unavailable below place 20", {}, {{18, x1}, {19, x0}, {21, 0}}, true},
    };
    make_available(4);
    for (const Case& c : cases) {
        locked.clear();
        if (c.locks) {
            lock(61, 3);
            lock(62, 4);
            lock(41, 3);
        }
        plain_lists();
        for (auto [p, v] : c.put) w8(kRanking + p, v);
        seed();
        for (uint32_t i = 0; i < 40; ++i) {
            const auto it = c.want.find(i);
            const uint8_t want = it != c.want.end() ? it->second : uint8_t(40 + i);
            EXPECT_EQ(w8(kRanking + i), want) << c.name << ", place " << i;
        }
    }
}

TEST_F(PrematchSettingsSeeding, TeamListMakesTheEntriesOneTeamAndRepairsWhatTheyLeave) {
    using Team = std::pair<uint8_t, uint8_t>;
    struct Case {
        const char* name;
        uint8_t second;
        std::map<uint32_t, Team> put;  // team -> members before
        std::map<uint32_t, Team> want; // teams that differ from the plain list after
    };
    const Case cases[] = {
        {"in two teams, player's first", x1, {{2, {x0, 84}}, {5, {90, x1}}}, {{2, {x0, x1}}, {5, {84, 90}}}},
        {"in two teams, second's first", x1, {{1, {x1, 82}}, {4, {88, x0}}}, {{1, {82, 88}}, {4, {x0, x1}}}},
        {"player alone", x1, {{4, {x0, 89}}}, {{4, {x0, x1}}, {9, {89, 21}}}},
        {"second entry 21 alone", 21, {{3, {86, 21}}}, {{3, {86, 26}}, {9, {x0, 21}}}},
        {"only team 9 holds the player", x1, {{9, {98, x0}}}, {{9, {x0, x1}}}},
        {"already a team", x1, {{6, {x1, x0}}}, {{6, {x0, x1}}}},
        {"in no team", x1, {}, {{9, {x0, x1}}}},
        {"a third team starts over",
         x1,
         {{0, {x0, 81}}, {1, {82, x1}}, {2, {x0, 85}}},
         {{0, {x0, x1}}, {1, {81, 82}}, {2, {x0, x1}}, {9, {85, 21}}}},
        // Teams 10-17: stand-ins 21 and 26 in turn for a lone entry, the
        // pair replaced whole, and a team with an entry that cannot be
        // chosen (120) emptied without taking a turn.
        {"lower teams",
         x1,
         {{11, {x0, 103}}, {12, {x0, 120}}, {13, {106, x1}}, {15, {x1, x0}}, {16, {112, 120}}},
         {{9, {x0, x1}}, {11, {21, 103}}, {12, {0, 0}}, {13, {106, 26}}, {15, {21, 26}}, {16, {0, 0}}}},
    };
    lock(120, 9);
    for (const Case& c : cases) {
        plain_lists();
        entries(x0, c.second);
        for (auto [i, t] : c.put) team(i, t.first, t.second);
        seed();
        for (uint32_t i = 0; i < 18; ++i) {
            const auto it = c.want.find(i);
            const Team want = it != c.want.end() ? it->second : Team{80 + 2 * i, 81 + 2 * i};
            EXPECT_EQ(team(i), want) << c.name << ", team " << i;
        }
    }
}

TEST_F(PrematchSettingsSeeding, HolderSlotsHoldingOneEntryGetAWholeTeamAgain) {
    using Team = std::pair<uint8_t, uint8_t>;
    struct Case {
        Team before, after;
    };
    // No team holds either entry, so team 9 becomes (5, 6); teams 2 and 4
    // are (84, 85) and (88, 89).
    const Case cases[] = {
        {{x0, x1}, {x0, x1}},  {{x1, x0}, {x0, x1}}, {{x0, 90}, {x0, x1}}, {{84, x1}, {84, 85}},
        {{x1, 88}, {88, 89}},  {{84, 85}, {84, 85}}, {{90, 91}, {90, 91}},
    };
    for (const Case& c : cases) {
        plain_lists();
        w8(kHolders, x0);
        for (uint32_t k = 1; k <= 2; ++k) {
            w8(kHolders + k, c.before.first);
            w8(kHolders + 2 + k, c.before.second);
        }
        seed();
        for (uint32_t k = 1; k <= 2; ++k) {
            EXPECT_EQ(Team(w8(kHolders + k), w8(kHolders + 2 + k)), c.after)
                << int(c.before.first) << "," << int(c.before.second) << " slot " << k;
        }
        EXPECT_EQ(w8(kHolders), x0) << "slot 0 is left alone";
    }
}

} // namespace
