// The pre-match participant table from the entrant records (direct, side
// and single forms with the seeded group fill), and the roster: the 40 places by form (field, single layout, four
// slots), the data records asked for, the partner slots from designated
// partners and from scripted related-entry lists and draws, and the levels.
#include <map>
#include <set>

#include "prematch_panels_fixture.hpp"

GAME_DECL(8014A818);
GAME_DECL(8014BCC8);
GAME_DECL(8014CA04);
GAME_DECL(8014CD98);

namespace {

using namespace prematch_test;
namespace st = game_code::prematch::state;

constexpr uint32_t kFlags = 0x800A44D8;
constexpr uint32_t kLevelChoice = 0x800A4051;
constexpr uint32_t kLevelMap = 0x8017071C;
constexpr uint32_t kLevelRows = 0x8017017C;
constexpr uint32_t kRowKeys = 0x8009C1DB;
constexpr uint32_t kChallengeRow = 0x80170F7C + 4 * 5;

class PrematchRoster : public PrematchPanels {
protected:
    std::map<std::pair<int32_t, uint32_t>, int32_t> lists; // (id, list) -> entry index
    std::set<int32_t> locked;
    std::vector<uint32_t> draws;
    uint32_t draw_fill = 0; // the value of every draw past the script
    size_t drawn = 0;
    std::vector<std::array<uint32_t, 3>> records; // (id, variant, record address) asked for
    std::vector<std::pair<int32_t, uint32_t>> queries;
    uint32_t challenge_row = kChallengeRow;

    void SetUp() override {
        PrematchPanels::SetUp();
        fake(0x8000B748, [this](uint8_t*, zarnet_context* c) {
            records.push_back({U32(c->r4), U32(c->r5), U32(c->r6)});
            w8(U32(c->r6), uint8_t(U32(c->r4))); // a tag in the record (records are byte-aligned)
            w8(U32(c->r6) + 1, 0x5A);
        });
        fake(0x8000A014, [this](uint8_t*, zarnet_context* c) {
            const std::pair<int32_t, uint32_t> key{int32_t(U32(c->r4)), U32(c->r5)};
            queries.push_back(key);
            const auto it = lists.find(key);
            c->r2 = guest(uint32_t(it == lists.end() ? 0 : it->second));
        });
        // Entry index k is entry id 100 + k; index 0 names none.
        fake(0x8000A270, [](uint8_t*, zarnet_context* c) {
            const uint32_t k = U32(c->r4);
            c->r2 = guest(k == 0 ? 0 : 100 + k);
        });
        fake(0x8000A2B0, [](uint8_t*, zarnet_context* c) { c->r2 = guest(U32(c->r4) - 100); });
        fake(0x8014D030, [this](uint8_t*, zarnet_context* c) {
            c->r2 = guest(locked.count(int32_t(U32(c->r4))) ? 0 : 0xFFFFFFFF);
        });
        fake(0x80032050, [this](uint8_t*, zarnet_context* c) {
            c->r2 = guest(drawn < draws.size() ? draws[drawn] : draw_fill);
            ++drawn;
        });
        fake(0x801577C4, [this](uint8_t*, zarnet_context* c) { c->r2 = guest(challenge_row); });
        for (uint32_t l = 0; l < 16; ++l) w8(kLevelMap + l, uint8_t(0xA0 + l));
        w8(kLevelChoice, 1);
        reset();
    }
    // The roster before each run: place i holds id 200 + i, variant i and a
    // record full of 0xAA; nothing recorded.
    void reset() {
        lists.clear();
        locked.clear();
        draws.clear();
        drawn = 0;
        records.clear();
        queries.clear();
        for (uint32_t i = 0; i < 40; ++i) {
            w16(st::kRosterIds + 2 * i, uint16_t(200 + i));
            w8(st::kRosterVariants + i, uint8_t(i));
        }
        for (uint32_t a = st::kRosterRecords; a < st::kRosterRecords + 40 * 305; a += 4) w32(a, 0xAAAAAAAA);
    }
    void participants(std::array<int32_t, 4> ids, std::array<uint32_t, 4> variants = {}) {
        for (uint32_t j = 0; j < 4; ++j) {
            w32(st::kParticipants + 4 * j, uint32_t(ids[j]));
            w32(st::kCompanions + 4 * j, variants[j]);
        }
    }
    uint16_t id(uint32_t i) const { return w16(st::kRosterIds + 2 * i); }
    uint8_t variant(uint32_t i) const { return w8(st::kRosterVariants + i); }
    int32_t participant(uint32_t j) const { return int32_t(w32(st::kParticipants + 4 * j)); }
    static uint32_t record_at(uint32_t i) { return st::kRosterRecords + 305 * i; }
    bool empty(uint32_t i) const { return id(i) == 0x00FF && variant(i) == 0xFF; }
};

TEST_F(PrematchRoster, PlacesByForm) {
    struct Case {
        const char* name;
        uint16_t state;
        int32_t field;
        std::array<int32_t, 4> ids;
        std::vector<std::array<uint32_t, 2>> kept; // places 0.. : id, variant (0xFF00 none = empty)
        uint32_t first_empty;
    };
    const Case cases[] = {
        {"field of 3", 0x0040, 3, {1, 2, 3, 4}, {{200, 0}, {201, 1}, {202, 2}}, 3},
        {"field of 0", 0x0040, 0, {1, 2, 3, 4}, {}, 0},
        {"field of 45 stays within 40 places", 0x0042, 45, {1, 2, 3, 4}, {}, 40},
        {"field below 0", 0x0040, -3, {1, 2, 3, 4}, {}, 0},
        {"mode-1 single layout keeps places 2, 3", 0x0011, 0, {7, 8, 9, 10}, {{7, 4}, {8, 5}, {202, 2}, {203, 3}}, 4},
        {"four slots", 0x0002, 0, {7, 0, -1, 9}, {{7, 4}, {0xFF, 0xFF}, {0xFF, 0xFF}, {9, 7}}, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reset();
        w16(st::kGameState, c.state);
        w32(st::kFieldSize, uint32_t(c.field));
        participants(c.ids, {4, 5, 6, 7});
        call_low(func_8014CD98, {0});
        for (uint32_t i = 0; i < c.kept.size(); ++i) {
            EXPECT_EQ(id(i), c.kept[i][0]) << i;
            EXPECT_EQ(variant(i), c.kept[i][1]) << i;
        }
        for (uint32_t i = c.first_empty; i < 40; ++i) EXPECT_TRUE(empty(i)) << i;
        for (const auto& r : records) {
            EXPECT_LT(r[2], record_at(40)) << "no record past place 39";
            EXPECT_EQ((r[2] - st::kRosterRecords) % 305, 0u);
        }
        // Every record is cleared first; those asked for carry the tag.
        std::set<uint32_t> asked;
        for (const auto& r : records) asked.insert(r[2]);
        for (uint32_t i = 0; i < 40; ++i) {
            EXPECT_EQ(w8(record_at(i) + 1), asked.count(record_at(i)) ? 0x5A : 0) << i;
            EXPECT_EQ(w8(record_at(i) + 304), 0u) << i;
        }
        if (c.state == 0x0011) {
            EXPECT_EQ(participant(2), -1);
            EXPECT_EQ(participant(3), -1);
            EXPECT_TRUE(queries.empty()) << "no partner in mode 1";
            EXPECT_EQ(records.size(), 2u);
        }
        if (c.field == 45) EXPECT_EQ(records.size(), 40u);
        if (c.ids[1] == 0) EXPECT_EQ(records.size(), 2u);
    }
}

TEST_F(PrematchRoster, DesignatedPartnersSkipLockedAndTakenEntries) {
    // Participant 10's designated partner is index 50 (id 150); 20's is
    // index 10 (id 110, locked). Without rule flag 0x200 slot 3 stays empty.
    lists[{10, 34}] = 50;
    lists[{20, 34}] = 10;
    locked = {110};
    w32(kFlags, 0);
    w16(st::kGameState, 0x0012);
    participants({10, 20, 5, 6}, {1, 2, 0, 0});
    call_low(func_8014CD98, {0});
    EXPECT_EQ(id(2), 150);
    EXPECT_EQ(variant(2), 3);
    EXPECT_EQ(participant(2), 150);
    EXPECT_EQ(w32(st::kCompanions + 8), 3u);
    EXPECT_EQ(id(3), 0);
    EXPECT_EQ(variant(3), 0);
    EXPECT_EQ(participant(3), -1);
    EXPECT_EQ(drawn, 0u);
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[2], (std::array<uint32_t, 3>{150, 3, record_at(2)}));
}

TEST_F(PrematchRoster, PartnerDrawsInOrderWithExactCount) {
    struct Case {
        const char* name;
        std::map<std::pair<int32_t, uint32_t>, int32_t> lists;
        std::vector<uint32_t> draws;
        std::vector<std::pair<int32_t, uint32_t>> queries; // beyond the two designated ones
        size_t drawn;
        uint16_t slot2, slot3;
    };
    const Case cases[] = {
        // Slot 2 uses participant 20's lists: 31 offers locked 110, then 32
        // offers 130. Slot 3 uses participant 10's: 33 offers participant 20
        // itself (index -80 -> id 20), then a random index 1 + 242 % 98 = 47.
        {"lists then random",
         {{{20, 31}, 10}, {{20, 32}, 30}, {{10, 33}, -80}},
         {10, 40, 85, 90, 242},
         {{20, 31}, {20, 32}, {10, 33}},
         5, 130, 147},
        // 50 <= r < 80 starts at list 32; once 31..33 are tried every
        // attempt is random.
        {"tried lists fall through to random",
         {{{20, 32}, 10}, {{20, 33}, 10}, {{20, 31}, 10}, {{10, 31}, 60}},
         {60, 60, 10, 99, 10 + 98 * 3, 5},
         {{20, 32}, {20, 33}, {20, 31}, {10, 31}},
         6, 111, 160},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reset();
        lists = c.lists;
        draws = c.draws;
        locked = {110};
        w32(kFlags, 0x200);
        participants({10, 20, -1, -1});
        call_low(func_8014CA04, {});
        const std::vector<std::pair<int32_t, uint32_t>> designated = {{10, 34}, {20, 34}};
        ASSERT_GE(queries.size(), 2u);
        EXPECT_EQ(std::vector(queries.begin(), queries.begin() + 2), designated);
        EXPECT_EQ(std::vector(queries.begin() + 2, queries.end()), c.queries);
        EXPECT_EQ(drawn, c.drawn);
        EXPECT_EQ(id(2), c.slot2);
        EXPECT_EQ(id(3), c.slot3);
        EXPECT_EQ(participant(2), c.slot2);
        EXPECT_EQ(participant(3), c.slot3);
        EXPECT_EQ(variant(2), 0);
        EXPECT_EQ(w32(st::kCompanions + 12), 0u);
    }
}

TEST_F(PrematchRoster, PartnerDrawGivesUpWhenNothingCanBeTaken) {
    // Every list and every random index names locked id 110.
    for (uint32_t l = 31; l <= 33; ++l) {
        lists[{10, l}] = 10;
        lists[{20, l}] = 10;
    }
    draw_fill = 90 * 98 + 9; // r = 29 (list 31 first), random index 10
    locked = {110};
    w32(kFlags, 0x200);
    participants({10, 20, -1, -1});
    call_low(func_8014CA04, {});
    EXPECT_EQ(id(2), 0);
    EXPECT_EQ(id(3), 0);
    EXPECT_EQ(participant(2), -1);
    EXPECT_EQ(participant(3), -1);
    // 256 attempts per slot: three list attempts of one draw, the rest two.
    EXPECT_EQ(drawn, 2u * (3 + 2 * 253));
    EXPECT_EQ(records.size(), 0u);
}

TEST_F(PrematchRoster, LevelsByChallengeRowOwnRowOrDefault) {
    // Rows 0..19 take keys from the settings block, later rows their own.
    for (uint32_t q = 0; q < 39; ++q) {
        w8(kLevelRows + 4 * q, uint8_t(q < 20 ? 0xEE : 60 + q));
        w8(kLevelRows + 4 * q + 1, uint8_t(q % 7));
    }
    for (uint32_t q = 0; q < 20; ++q) w8(kRowKeys + q, uint8_t(30 + q));
    w8(kChallengeRow + 3, 0x5F);
    struct Case {
        const char* name;
        uint16_t state;
        uint32_t row;
        std::vector<std::pair<uint16_t, uint32_t>> places; // roster id -> level choice
    };
    const Case cases[] = {
        {"challenge row", 0x2003, kChallengeRow, {{130, 5}, {255, 5}}},
        {"challenge entry without a row", 0x2003, 0, {{130, 1}, {255, 1}}},
        // Key 33 is row 3's (block key), key 85 row 25's own; 0xEE in rows
        // 0..19 is never compared; 99 matches nothing.
        {"mode 1 rows", 0x0001, kChallengeRow, {{133, 3}, {185, 4}, {100 + 0xEE, 2}, {199, 2}}},
        {"default choice", 0x0002, kChallengeRow, {{133, 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        w16(st::kGameState, c.state);
        challenge_row = c.row;
        for (uint32_t i = 0; i < 40; ++i) w16(st::kRosterIds + 2 * i, c.places[i % c.places.size()].first);
        call_low(func_8014BCC8, {});
        for (uint32_t i = 0; i < 40; ++i) {
            const uint8_t want = uint8_t(0xA0 + c.places[i % c.places.size()].second);
            EXPECT_EQ(w8(st::kRosterLevels + i), want) << i;
            if (i < 4) EXPECT_EQ(w16(st::kSlotLevels + 2 * i), want) << i;
        }
    }
}

// ---- participant table from the entrant records ----------------------------

constexpr uint32_t kRecords = 0x800A4184;
constexpr uint32_t kSideSizes = 0x8009B0D0;
constexpr uint32_t kGroupCounts = 0x800A4530;

class PrematchEntrants : public PrematchRoster {
protected:
    std::map<std::pair<uint32_t, uint32_t>, int32_t> members; // (group, j) -> id
    std::set<int32_t> excluded;

    void SetUp() override {
        PrematchRoster::SetUp();
        fake(0x8000A2FC, [this](uint8_t*, zarnet_context* c) {
            const auto it = members.find({U32(c->r4), U32(c->r5)});
            c->r2 = guest(uint32_t(it == members.end() ? 0 : it->second));
        });
        fake(0x8000A49C, [this](uint8_t*, zarnet_context* c) { c->r2 = guest(uint32_t(excluded.count(int32_t(U32(c->r4))))); });
        for (uint32_t k = 0; k < 8; ++k) {
            w16(kRecords + 12 * k, uint16_t(10 + k));
            w8(kRecords + 12 * k + 2, uint8_t(0x14 + k));
            w8(kRecords + 12 * k + 3, uint8_t(k + 1));
        }
        for (uint32_t g = 0; g < 17; ++g) w16(kGroupCounts + 56 * g, 0);
    }
    void group(uint32_t g, std::vector<int32_t> ids) {
        w16(kGroupCounts + 56 * g, uint16_t(ids.size()));
        for (uint32_t j = 0; j < ids.size(); ++j) members[{g, j}] = ids[j];
    }
    void entrants(int16_t n, uint16_t state) {
        w16(st::kSecondCount, uint16_t(n));
        w16(st::kGameState, state);
    }
};

TEST_F(PrematchEntrants, DirectSideAndShortSingleForms) {
    struct Case {
        const char* name;
        int16_t n;
        uint16_t state;
        std::array<uint32_t, 4> from; // record of each slot's id and variant
        uint8_t mask;
        uint32_t places;
    };
    const Case cases[] = {
        {"four entrants take the direct form", 4, 0x0100, {0, 1, 2, 3}, 0xFF, 4},
        {"sides 2, 1, 1", 5, 0x0100, {0, 2, 3, 4}, 3, 5},
        {"single form of 2 still copies four", 2, 0x0000, {0, 1, 2, 3}, 0xFF, 4},
    };
    w8(kSideSizes, 2);
    w8(kSideSizes + 1, 1);
    w8(kSideSizes + 2, 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reset();
        entrants(c.n, c.state);
        EXPECT_EQ(call_low(func_8014A818, {}), 0);
        for (uint32_t s = 0; s < 4; ++s) {
            EXPECT_EQ(participant(s), int32_t(10 + c.from[s])) << s;
            EXPECT_EQ(w32(st::kCompanions + 4 * s), (0x14u + c.from[s]) & c.mask) << s;
            EXPECT_EQ(w32(st::kControllers + 4 * s), s + 1) << "slot byte from record s";
        }
        for (uint32_t t = 0; t < c.places; ++t) {
            EXPECT_EQ(id(t), 10 + t) << t;
            EXPECT_EQ(variant(t), 0x14 + t) << t;
        }
        EXPECT_EQ(id(c.places), 200 + c.places) << "later places untouched";
        EXPECT_EQ(drawn, 0u);
    }
}

TEST_F(PrematchEntrants, SeededGroupFillTakesOnePerGroupVisit) {
    entrants(7, 0x0002);
    // Group 0: 11 is a participant, 50 locked, 51 excluded: it offers 53.
    // Group 1: nothing. Group 2: 53 (taken by then) and 60.
    group(0, {11, 50, 51, 53});
    group(2, {53, 60});
    locked = {50};
    excluded = {51};
    // Group 0: one swap (5 % 1, 6 % 1), take 53 with variant 7 % 2. Group 2:
    // swaps (0, 1) then (1, 1) give [60, 53]; take 60 with variant 4 % 2.
    // Then a whole pass of 17 visits takes nothing (groups 0 and 2 still
    // shuffle: 2 + 4 draws) and place 6 stays empty.
    draws = {5, 6, 7, 0, 1, 1, 1, 4};
    call_low(func_8014A818, {});
    EXPECT_EQ(id(4), 53);
    EXPECT_EQ(variant(4), 1);
    EXPECT_EQ(id(5), 60);
    EXPECT_EQ(variant(5), 0);
    EXPECT_EQ(id(6), 0x00FF);
    EXPECT_EQ(variant(6), 0xFF);
    EXPECT_EQ(id(7), 207) << "places past N untouched";
    EXPECT_EQ(drawn, 14u);
}

TEST_F(PrematchEntrants, FillEndsWithinTheRosterWhenAskedForMore) {
    entrants(45, 0x0002);
    for (uint32_t g = 0; g < 17; ++g) group(g, {int32_t(100 + 2 * g), int32_t(101 + 2 * g)});
    w8(st::kMatchSetup, 0x5A);
    call_low(func_8014A818, {});
    std::set<uint16_t> seen;
    for (uint32_t t = 4; t < 38; ++t) {
        EXPECT_GE(id(t), 100) << t;
        EXPECT_TRUE(seen.insert(id(t)).second) << "drawn twice: " << id(t);
    }
    for (uint32_t t = 38; t < 40; ++t) EXPECT_TRUE(empty(t)) << t;
    EXPECT_EQ(w8(st::kMatchSetup), 0x5A);
}

} // namespace
