// The random line-ups of the schedule over the plain lists of the fixture
// (ranking place i holds entry 40 + i, team i entries 80 + 2i and 81 + 2i)
// with scripted draws: the 25-place line-up with its passed-over places,
// shuffled lower half and locked place, data that names too few places,
// and the 8-entrant bracket's draw and copy.
#include <vector>

#include "schedule_fixture.hpp"

// Runs two game functions on emulated memory: a test writes ids and tables at fixed game
// addresses, scripts the draws, calls the function, then reads back the roster, the match records
// and the draw count. func_80154184_ovl_c builds the 25-place roster, while func_801544B0_ovl_c
// fills eight bracket records or, with a second argument of 1, copies them to another table. Both
// work from the ranking and player ids that SetUp puts in place, so a test changes just the bytes
// its case needs. The sentinel 0xEEEE tells a place that was cleared from one that was left alone.
GAME_DECL_IN(80154184, ovl_c);
GAME_DECL_IN(801544B0, ovl_c);

namespace {

using namespace schedule_test;

constexpr uint32_t kSlotTable = 0x80170160, kRandomPlaces = 0x80170174;
constexpr uint32_t kRosterIds = 0x800B5CC0, kRosterVariants = 0x800A3FA0;
constexpr uint32_t kParticipants = 0x800A0730, kCompanions = 0x800A35B8, kControllers = 0x800A24B0;
constexpr uint32_t kEventStatus = 0x8009C1D8;
constexpr uint16_t kLocked = 0xB01;

class PrematchLineUps : public ScheduleTest {
protected:
    // The fake lookup reads this at call time, so a test can change it between calls. While false,
    // the locked id gives index 0, the same answer as an unknown id.
    bool locked_registered = false;

    void SetUp() override {
        ScheduleTest::SetUp();
        // The locked entry has index 125 when registered.
        fake(0x8000A2B0, [this](uint8_t*, zarnet_context* c) {
            // Ordinary ids run from 0x101 to 0x182 and map to 1 to 130, so 0 is free to mean "not
            // found".
            const uint32_t id = U32(c->r4);
            c->r2 = id == kLocked ? (locked_registered ? 125 : 0) : id > 0x100 && id <= 0x182 ? id - 0x100 : 0;
        });
        plain_lists();
        for (uint32_t a = kMatchRecords; a < kMatchRecords + 580; ++a) w8(a, 0);
        // Entry 57 stands at ranking place 17 and entry 55 at place 15. Both also occur in the
        // ranking walk, which therefore has to skip them or they would appear twice.
        w16(kPlayer, id_of(57));
        w16(kSecond, id_of(55));
        w8(kPlayerVariant, 2);
        w8(kSecondVariant, 1);
        // Roster places in the order they are filled from ranking place 19 downward. 0 and 5 are
        // left out because the player and the second entry go there: place 19 (entry 59) goes to
        // roster place 1, place 18 to 2, place 16 to 3.
        slots({1, 2, 3, 4, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19});
        // Roster places for the first four entries of the shuffled lower half, in that order.
        random_places({23, 20, 22, 21});
        // Reaches past the 25 places, so a write beyond the line-up shows up as a lost sentinel.
        for (uint32_t i = 0; i < 40; ++i) w16(kRosterIds + 2 * i, 0xEEEE);
    }
    void slots(std::vector<uint8_t> s) {
        for (uint32_t i = 0; i < s.size(); ++i) w8(kSlotTable + i, s[i]);
        // The table ends at a zero byte, so a short list is not continued by the bytes of a longer
        // one written earlier.
        w8(kSlotTable + uint32_t(s.size()), 0);
    }
    void random_places(std::vector<uint8_t> p) {
        for (uint32_t i = 0; i < 4; ++i) w8(kRandomPlaces + i, p[i]);
    }
    std::vector<uint16_t> roster(uint32_t n) const {
        std::vector<uint16_t> out;
        for (uint32_t i = 0; i < n; ++i) out.push_back(w16(kRosterIds + 2 * i));
        return out;
    }
    static std::vector<uint16_t> ids(std::vector<uint32_t> entries) {
        std::vector<uint16_t> out;
        for (uint32_t e : entries) out.push_back(e == kLocked ? kLocked : id_of(e));
        return out;
    }
};

TEST_F(PrematchLineUps, EventLineUpFromTheRankingWithShuffledLowerPlaces) {
    w8(kRanking + 25, 0);
    w8(kRanking + 30, 0);
    // 18 filled lower places: the first round exchanges the first and the
    // fourth, every other round draws 0 and exchanges nothing.
    draws_from({0, 3});
    w8(kEventStatus, 0);
    EXPECT_EQ(call(func_80154184_ovl_c, {rec(2), 1}), 3);
    // Two draws for each of the 18 filled places. The exchange turns 60, 61, 62, 63 into 63, 61,
    // 62, 60, and the random places 23, 20, 22, 21 then give roster places 20 to 23 the entries
    // 61, 60, 62, 63.
    EXPECT_EQ(drawn, 36);
    // Places 17 (the player's) and 15 (the second entry's) are passed over.
    EXPECT_EQ(roster(25), ids({57, 59, 58, 56, 54, 55, 53, 52, 51, 50, 49, 48, 47, 46, 45, 44, 43, 42, 41, 40,
                               61, 60, 62, 63, kLocked}));
    for (uint32_t i = 0; i < 25; ++i) {
        EXPECT_EQ(w8(kRosterVariants + i), i == 0 ? 2 : i == 5 ? 1 : 0) << i;
    }
    // The first four roster places are also the participants of the match, written as words to the
    // global tables and as halfwords to the record. Place 0 is the player, so the variant 2 and
    // controller 1 appear there, and the record byte is 0x10 + 2.
    for (uint32_t i = 0; i < 4; ++i) {
        EXPECT_EQ(w32(kParticipants + 4 * i), w16(kRosterIds + 2 * i)) << i;
        EXPECT_EQ(w16(rec(2) + 0x12 + 2 * i), w16(kRosterIds + 2 * i)) << i;
        EXPECT_EQ(w32(kCompanions + 4 * i), i == 0 ? 2u : 0u) << i;
        EXPECT_EQ(w8(rec(2) + 0x1A + i), i == 0 ? 0x12 : 0) << i;
        EXPECT_EQ(w32(kControllers + 4 * i), i == 0 ? 1u : 0u) << i;
    }
    EXPECT_EQ(w8(kEventStatus), 3);

    // Without the mark the status byte stays; the generator's own numbers
    // give the same draw count.
    w8(kEventStatus, 0);
    scripted = false;
    drawn = 0;
    w32(kSeedWord, 1);
    call(func_80154184_ovl_c, {rec(2), 0});
    EXPECT_EQ(drawn, 36);
    // Stepping the seed 36 times by hand proves that the function takes its numbers from the
    // shared seed word and draws no more often than counted.
    uint32_t seed = 1;
    for (int i = 0; i < 36; ++i) seed = next_seed(seed);
    EXPECT_EQ(w32(kSeedWord), seed);
    EXPECT_EQ(w8(kEventStatus), 0);
}

TEST_F(PrematchLineUps, LockedPlaceIsEmptyWhileTheEntryCanBeChosen) {
    struct Case {
        const char* name;
        bool registered, locked, available;
        uint16_t place24;
    };
    const Case cases[] = {
        {"unknown entry", false, false, false, kLocked},
        {"registered, not locked", true, false, false, 0},
        {"locked, not available", true, true, false, kLocked},
        {"locked and available", true, true, true, 0},
    };
    for (const Case& c : cases) {
        locked_registered = c.registered;
        // The map outlives a pass of the loop, so an earlier case's lock has to be removed first.
        locked.clear();
        // The lock names availability flag 12, which matches the byte set below: 12 / 8 is byte 1,
        // and bit 12 % 8 = 4 is 0x10.
        if (c.locked) locked[kLocked - 0x100] = 12;
        w8(kAvailability + 1, c.available ? 0x10 : 0);
        draws_from({});
        call(func_80154184_ovl_c, {rec(0), 0});
        EXPECT_EQ(w16(kRosterIds + 48), c.place24) << c.name;
    }
}

TEST_F(PrematchLineUps, DataNamingTooFewPlacesLeavesThemEmpty) {
    // A slot byte past the line-up uses up place 14 but writes nothing;
    // place 4 is named by no table; only two lower places are filled.
    slots({1, 2, 3, 30, 6});
    // The two filled places, 22 and 31, go to roster places 7 and 8. Nothing is left for 9, and 40
    // lies past the line-up.
    random_places({7, 8, 9, 40});
    for (uint32_t p = 20; p < 40; ++p) w8(kRanking + p, p == 22 || p == 31 ? uint8_t(40 + p) : 0);
    draws_from({});
    call(func_80154184_ovl_c, {rec(0), 0});
    EXPECT_EQ(drawn, 4);
    // The walk gives 59, 58 and 56 to places 1 to 3, loses 54 to slot byte 30, and gives 53 to
    // place 6. Unnamed places read 0 rather than 0xEEEE, so the roster is cleared before it is
    // filled.
    EXPECT_EQ(roster(25), ids({57, 59, 58, 56, 0, 55, 53, 62, 71, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                               kLocked}));
    EXPECT_EQ(w16(kRosterIds + 50), 0xEEEE) << "nothing past the line-up";
}

TEST_F(PrematchLineUps, BracketSeedsTheTopAndDrawsFilledLowerPlaces) {
    struct Case {
        const char* name;
        uint8_t type;
        std::vector<uint32_t> draws;
        std::vector<uint32_t> empty; // places (singles) or teams emptied
        // Two draws per lower place, empty ones included: 2 * 20 for singles and 2 * 8 for teams
        // 10 to 17. The 25-place line-up differs, as it counts filled places alone.
        int want_draws;
        std::vector<std::vector<uint32_t>> entries; // per record
    };
    const Case cases[] = {
        // Shuffle: places 20 and 25 exchange; place 21 is empty.
        {"singles 4 + 4", 0x40, {0, 5}, {21}, 40, {{40}, {41}, {42}, {43}, {65}, {62}, {63}, {64}}},
        {"singles 6 + 2", 0x50, {0, 5}, {21}, 40, {{40}, {41}, {42}, {43}, {44}, {45}, {65}, {62}}},
        // Teams 10 and 17 exchange; team 17 is empty.
        {"teams 4 + 4", 0x41, {0, 7}, {17}, 16,
         {{80, 81}, {82, 83}, {84, 85}, {86, 87}, {102, 103}, {104, 105}, {106, 107}, {108, 109}}},
        {"teams 6 + 2", 0x51, {0, 7}, {17}, 16,
         {{80, 81}, {82, 83}, {84, 85}, {86, 87}, {88, 89}, {90, 91}, {102, 103}, {104, 105}}},
    };
    for (const Case& c : cases) {
        // Restores the places that the previous case emptied.
        plain_lists();
        for (uint32_t e : c.empty) {
            // Bit 0 of the type selects teams. In "singles 4 + 4" the order after the exchange is
            // 25, 21, 22, 23, 24, and skipping the empty 21 leaves 65, 62, 63, 64 for records 4 to
            // 7.
            if (c.type & 1) team(e, 0, 0);
            else w8(kRanking + e, 0);
        }
        w8(rec(0) + 0x1E, c.type);
        draws_from(c.draws);
        EXPECT_EQ(call(func_801544B0_ovl_c, {kMatchRecords, 0}), 8) << c.name;
        EXPECT_EQ(drawn, c.want_draws) << c.name;
        for (uint32_t k = 0; k < 8; ++k) {
            for (uint32_t m = 0; m < c.entries[k].size(); ++m) {
                EXPECT_EQ(w16(rec(k) + 0x12 + 2 * m), id_of(c.entries[k][m])) << c.name << " record " << k;
            }
        }
    }
}

TEST_F(PrematchLineUps, BracketWithTooFewFilledPlacesLeavesTheLastRecords) {
    for (uint32_t p = 20; p < 40; ++p) w8(kRanking + p, p == 24 || p == 33 ? uint8_t(40 + p) : 0);
    w8(rec(0) + 0x1E, 0x40);
    // Unlike the roster, records that get no entrant keep their old id, and the return value is
    // still 8.
    for (uint32_t k = 0; k < 8; ++k) w16(rec(k) + 0x12, 0xEEEE);
    draws_from({});
    EXPECT_EQ(call(func_801544B0_ovl_c, {kMatchRecords, 0}), 8);
    EXPECT_EQ(w16(rec(4) + 0x12), id_of(64));
    EXPECT_EQ(w16(rec(5) + 0x12), id_of(73));
    EXPECT_EQ(w16(rec(6) + 0x12), 0xEEEE);
    EXPECT_EQ(w16(rec(7) + 0x12), 0xEEEE);
}

TEST_F(PrematchLineUps, BracketCopyFillsTheRecordTable) {
    // Entry 42 is the first id of record 2, which is why the flag at byte 3 is expected for k == 2
    // alone.
    w16(kPlayer, id_of(42));
    for (uint32_t k = 0; k < 8; ++k) {
        w16(rec(k) + 0x12, id_of(40 + k));
        w16(rec(k) + 0x14, id_of(60 + k));
        w8(rec(k) + 0x1A, uint8_t(0x10 + k));
        w8(rec(k) + 0x1B, uint8_t(0x20 + k));
    }
    for (uint8_t type : {uint8_t(0x40), uint8_t(0x41)}) {
        for (uint32_t a = kRecords; a < kRecords + 12 * 20; ++a) w8(a, 0xEE);
        w8(rec(0) + 0x1E, type);
        draws_from({});
        EXPECT_EQ(call(func_801544B0_ovl_c, {kMatchRecords, 1}), 8);
        EXPECT_EQ(drawn, 0);
        const bool team = type & 1;
        for (uint32_t k = 0; k < 8; ++k) {
            // Table entries are 12 bytes long. Singles fill them one after another, while a team
            // takes two neighbours, so record 3 starts at entry 3 or at entry 6.
            const uint32_t e = kRecords + 12 * (team ? 2 * k : k);
            EXPECT_EQ(w16(e), id_of(40 + k)) << int(type) << " record " << k;
            EXPECT_EQ(w8(e + 2), 0x10 + k) << int(type) << " record " << k;
            EXPECT_EQ(w8(e + 3), k == 2 ? 1 : 0) << int(type) << " record " << k;
            if (!team) continue;
            EXPECT_EQ(w16(e + 12), id_of(60 + k)) << " record " << k;
            EXPECT_EQ(w8(e + 14), 0x20 + k) << " record " << k;
            EXPECT_EQ(w8(e + 15), 0) << " record " << k;
        }
        // Eight singles fill entries 0 to 7, so entry 8 must keep the fill pattern.
        if (!team) EXPECT_EQ(w16(kRecords + 12 * 8), 0xEEEE);
    }
}

} // namespace
