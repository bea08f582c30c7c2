// Booking a schedule match's outcome: the standings of both sides, the
// holder slots with their counters, the special-event status bytes, the
// 25-place event, the pairings of a finished league or bracket, and the
// "won by the player" test. Entry id 0x100 + i has entry index i; the
// ranking place of an entry is scripted per id (an unlisted entry gets the
// list's end, as the game's look-up gives it). The per-mille helper is the
// front end's own.
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "game_test_kit.hpp"

GAME_DECL_IN(801551DC, ovl_c);
GAME_DECL_IN(801553D0, ovl_c);
GAME_DECL_IN(80155710, ovl_c);
GAME_DECL_IN(8015821C, ovl_c);

namespace {

using namespace game_test;

constexpr uint32_t kGameState = 0x800A4160, kEntrantCount = 0x800A4170;
constexpr uint32_t kParticipants = 0x800A0730, kRecordTable = 0x800A4184;
constexpr uint32_t kPlayerId = 0x8009C1C8, kWinnerId = 0x8009C1CC, kLoserId = 0x8009C1CE;
constexpr uint32_t kStatus = 0x8009C1D6;
constexpr uint32_t kSingles = 0x8009C204, kTeamList = 0x8009C2F4, kTeamRows = 0x8009C318;
constexpr uint32_t kOwnSingles = 0x8009C384, kOwnTeam = 0x8009C38A, kOwnSum = 0x8009C390;
constexpr uint32_t kGains = 0x8009C396, kHolders = 0x8009C39C;
constexpr uint32_t kRecords = 0x800B5D20, kSelection = 0x800A1B90;
constexpr uint32_t kPlaceWords = 0x8009FCF8, kRosterIds = 0x800B5CC0, kRosterVariants = 0x800A3FA0;
constexpr uint32_t kPairings = 0x800A3180, kModeWord = 0x8009D5F0;
constexpr uint16_t kPlayer = 0x105; // entry index 5

struct Row {
    uint8_t wins, losses, draws;
    uint16_t share;
    bool operator==(const Row&) const = default;
};

void PrintTo(const Row& r, std::ostream* os) {
    *os << "{" << int(r.wins) << "," << int(r.losses) << "," << int(r.draws) << " " << r.share << "}";
}

class PrematchResultStep : public GameCodeTest {
protected:
    std::map<uint32_t, int32_t> singles_place, team_place;
    uint16_t finish = 0x30; // what the result block's writer gives as the finish kind

    void SetUp() override {
        GameCodeTest::SetUp();
        fake(0x8000A2B0, [](uint8_t*, zarnet_context* c) {
            const uint32_t id = U32(c->r4) & 0xFFFF;
            c->r2 = id > 0x100 && id < 0x180 ? int32_t(id - 0x100) : 0;
        });
        fake(0x80151A08, [this](uint8_t*, zarnet_context* c) {
            const bool teams = U32(c->r5) == 3;
            const auto& places = teams ? team_place : singles_place;
            const auto it = places.find(U32(c->r4));
            c->r2 = it != places.end() ? it->second : teams ? 18 : 40;
        });
        fake(0x8011C8CC, [this](uint8_t*, zarnet_context* c) {
            w8(U32(c->r4) + 3, uint8_t(U32(c->r5)));
            w16(U32(c->r4) + 4, finish);
        });
        w16(kPlayerId, kPlayer);
        w8(kSelection, 2);
    }

    uint32_t record(uint32_t i = 2) const { return kRecords + 58 * i; }
    Row row(uint32_t at) const { return {w8(at), w8(at + 1), w8(at + 2), w16(at + 4)}; }
    void put_row(uint32_t at, Row r) {
        w8(at, r.wins);
        w8(at + 1, r.losses);
        w8(at + 2, r.draws);
        w16(at + 4, r.share);
    }
    // Singles record between a (side A) and b, flags of both sides.
    void singles(uint8_t type, uint16_t a, uint16_t b, uint8_t flags_a = 0, uint8_t flags_b = 0) {
        w8(record() + 0x1E, type);
        w16(record() + 0x12, a);
        w16(record() + 0x14, b);
        w8(record() + 0x1A, flags_a);
        w8(record() + 0x1B, flags_b);
    }
    int32_t book(int32_t code) { return call(func_80155710_ovl_c, {uint32_t(code)}); }
};

TEST_F(PrematchResultStep, BothSidesBookedByOutcome) {
    struct Case {
        int32_t code;
        Row a, b;
    };
    // Side A books the code itself, side B its mirror: 1 <-> 2, 3 stays,
    // anything else is a win for B.
    const std::vector<Case> cases = {
        {1, {1, 0, 0, 1000}, {0, 1, 0, 0}},
        {2, {0, 1, 0, 0}, {1, 0, 0, 1000}},
        {3, {0, 0, 1, 0}, {0, 0, 1, 0}},
        {4, {0, 0, 1, 0}, {1, 0, 0, 1000}},
        {5, {0, 0, 1, 0}, {1, 0, 0, 1000}},
    };
    singles_place = {{0x107, 3}, {0x109, 12}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        put_row(kSingles + 6 * 3, {0, 0, 0, 77});
        put_row(kSingles + 6 * 12, {0, 0, 0, 77});
        singles(0, 0x107, 0x109);
        EXPECT_EQ(book(c.code), 0);
        EXPECT_EQ(w8(record() + 0x37), c.code) << "result block written";
        EXPECT_EQ(row(kSingles + 6 * 3), c.a);
        EXPECT_EQ(row(kSingles + 6 * 12), c.b);
    }
}

TEST_F(PrematchResultStep, OwnRowCapAndSums) {
    singles_place = {{0x105, 0}, {0x109, 1}};
    put_row(kSingles, {48, 2, 0, 0});
    put_row(kSingles + 6, {49, 1, 0, 0});
    put_row(kOwnSingles, {49, 3, 0, 0});
    put_row(kOwnTeam, {4, 4, 2, 0});
    // The player (flag 0x10) wins twice: the second win stops at 49; the
    // loser's wins were already at the cap and stay, its losses count.
    singles(0, kPlayer, 0x109, 0x10, 0);
    book(1);
    book(1);
    EXPECT_EQ(row(kSingles), (Row{49, 2, 0, 960}));
    EXPECT_EQ(row(kSingles + 6), (Row{49, 3, 0, 942}));
    EXPECT_EQ(row(kOwnSingles), (Row{49, 3, 0, 942})) << "share refreshed at the cap";
    EXPECT_EQ(row(kOwnSum), (Row{53, 7, 2, 854})) << "sum of both own rows";

    // The per-side result says whether a flagged side took part.
    EXPECT_EQ(call(func_801551DC_ovl_c, {record(), 2}), 1);
    w8(record() + 0x1A, 0);
    EXPECT_EQ(call(func_801551DC_ovl_c, {record(), 2}), 0);
}

TEST_F(PrematchResultStep, EntryInNoListBooksNothing) {
    // Singles: an unlisted entry would land on row 40, the team list.
    singles_place = {{0x107, 3}};
    for (uint32_t i = 0; i < 36; ++i) w8(kTeamList + i, uint8_t(i + 1));
    singles(0, 0x107, 0x150, 0, 0x10);
    book(1);
    for (uint32_t i = 0; i < 36; ++i) EXPECT_EQ(w8(kTeamList + i), i + 1) << "team list byte " << i;
    EXPECT_EQ(row(kSingles + 6 * 3), (Row{1, 0, 0, 1000})) << "the listed side is booked";
    EXPECT_EQ(row(kOwnSingles), (Row{0, 0, 0, 0})) << "the unlisted side books no own row either";

    // Teams: row 18 would be the own singles row.
    w16(kGameState, 0x20);
    team_place = {{0x150, 18}, {0x107, 2}};
    put_row(kOwnSingles, {1, 2, 3, 4});
    w16(record() + 0x12, 0x150);
    w16(record() + 0x16, 0x107);
    w8(record() + 0x1C, 0x10);
    book(1);
    EXPECT_EQ(row(kOwnSingles), (Row{1, 2, 3, 4}));
    EXPECT_EQ(row(kTeamRows + 12), (Row{0, 1, 0, 0})) << "side B of a team match at +0x16";
    EXPECT_EQ(row(kOwnTeam), (Row{0, 1, 0, 0}));
}

TEST_F(PrematchResultStep, HolderSlotChangesOnlyOnAWonChallenge) {
    struct Case {
        const char* what;
        uint8_t type;
        int32_t code;
        uint16_t finish;
        uint8_t holder;                       // before, of the slot the type names
        uint8_t first, second;                // after
        uint8_t gains, keeps;                 // counters of the slot, which start at 3 and 4
    };
    // Slot 0 takes side B's entry (+0x14); slots 1 and 2 take the team at
    // +0x16/+0x18. The player is index 5, the challengers 7 and 8.
    const std::vector<Case> cases = {
        {"slot 0 won by the challenger", 0x10, 2, 0x30, 5, 7, 0, 3, 0},
        {"slot 0 kept by the player", 0x10, 1, 0x30, 5, 5, 0, 3, 5},
        {"finish 0xF6 keeps the holder", 0x10, 2, 0xF6, 5, 5, 0, 3, 5},
        {"player gains slot 1", 0x20, 2, 0x30, 9, 5, 8, 4, 0},
        {"slot 2 between others", 0x30, 2, 0x30, 9, 7, 8, 3, 4},
        {"draw keeps slot 2", 0x30, 3, 0x30, 9, 9, 0, 3, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const uint32_t s = (c.type >> 4) - 1;
        for (uint32_t i = 0; i < 5; ++i) w8(kHolders + i, 0);
        w8(kHolders + s, c.holder);
        w8(kGains + 2 * s, 3);
        w8(kGains + 2 * s + 1, 4);
        w32(kParticipants, 0x105);
        finish = c.finish;
        singles(c.type, 0x105, s == 0 ? 0x107 : 0x105);
        w16(record() + 0x16, s == 0 ? 0 : 0x105);
        w16(record() + 0x18, 0x108);
        if (s == 2) {
            w16(record() + 0x16, 0x107);
        }
        EXPECT_EQ(book(c.code), c.type);
        EXPECT_EQ(w8(kHolders + s), c.first);
        if (s != 0) EXPECT_EQ(w8(kHolders + 2 + s), c.second);
        EXPECT_EQ(w8(kGains + 2 * s), c.gains);
        EXPECT_EQ(w8(kGains + 2 * s + 1), c.keeps);
        EXPECT_EQ(w32(kParticipants), 0xFFFFFFFFu) << "participant 0 cleared whatever the outcome";
    }
}

TEST_F(PrematchResultStep, SpecialEventStatus) {
    struct Case {
        const char* what;
        uint8_t type;
        bool team;
        int32_t code;
        uint32_t p0, other;
        uint8_t expected;
    };
    const std::vector<Case> cases = {
        {"player wins as participant 1", 0x08, false, 2, 0x107, kPlayer, 5},
        {"player loses as participant 0", 0x09, false, 2, kPlayer, 0x107, 4},
        {"player wins as participant 0", 0x08, false, 1, kPlayer, 0x107, 5},
        {"team: participant 2 is the other side", 0x09, true, 2, 0x107, kPlayer, 5},
        {"player not in it", 0x08, false, 2, 0x107, 0x108, 9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        w8(kStatus, 9);
        w8(kStatus + 1, 9);
        w16(kGameState, c.team ? 0x20 : 0);
        w32(kParticipants, c.p0);
        w32(kParticipants + 4, c.team ? 0x199 : c.other);
        w32(kParticipants + 8, c.team ? c.other : 0x199);
        singles(c.type, 0x150, 0x151);
        book(c.code);
        EXPECT_EQ(w8(kStatus + (c.type & 1)), c.expected);
    }
}

TEST_F(PrematchResultStep, TwentyFivePlaceEvent) {
    for (uint32_t v = 0; v < 40; ++v) {
        w16(kRosterIds + 2 * v, uint16_t(0x200 + v));
        w8(kRosterVariants + v, uint8_t(v & 3));
    }
    struct Case {
        const char* what;
        int32_t code;
        int32_t place; // the place word of code - 1
        uint8_t status, result;
        uint16_t finish;
    };
    const std::vector<Case> cases = {
        {"the player's place", 1, 0, 5, 0x09, 0x200},
        {"another place", 3, 7, 3, 0x04, 0x207},
        {"code 5 keeps the block", 5, 0, 3, 0x05, 0x30},
        {"no place: the block as written", 2, 45, 3, 0x02, 0x30},
        {"negative place", 2, -1, 3, 0x02, 0x30},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        w8(kStatus + 2, 0);
        if (c.code <= 4) w32(kPlaceWords + 28 * uint32_t(c.code - 1), uint32_t(c.place));
        singles(2, 0x150, 0x151);
        book(c.code);
        EXPECT_EQ(w8(kStatus + 2), c.status);
        EXPECT_EQ(w8(record() + 0x37), c.result);
        EXPECT_EQ(w16(record() + 0x38), c.finish);
    }
    // Any code beyond the four places names no one: not the player's win.
    w8(kStatus + 2, 0);
    singles(2, 0x150, 0x151);
    book(9);
    EXPECT_EQ(w8(kStatus + 2), 3);
}

// A selection byte outside 0-9 names no record: nothing that the record
// would give is booked (its result, the standings and own rows, the holder
// slots with their counters and participant word, the status bytes), whatever
// the bytes where the console would read it hold. A finished league's or
// bracket's pairings do not come from the record and are still booked.
TEST_F(PrematchResultStep, SelectionOutsideTheListBooksNothingFromARecord) {
    struct Case {
        const char* what;
        uint8_t type;
        int32_t code;
    };
    const Case cases[] = {
        {"standings with the player's own row", 0x00, 1},
        {"holder slot 0 won by the challenger", 0x10, 2},
        {"holder slot 2", 0x30, 2},
        {"special-event status", 0x08, 2},
        {"25-place event", 0x02, 1},
        {"finished league's card status", 0x41, 0x80 | 0x21},
    };
    int pairing_calls = 0;
    fake(0x801553D0, [&](uint8_t*, zarnet_context* c) {
        ++pairing_calls;
        c->r2 = 0;
    });
    singles_place = {{0x105, 0}, {0x107, 3}};
    w32(kPlaceWords, 0);
    for (int8_t sel : {int8_t(10), int8_t(-1), int8_t(127)}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + ", selection " + std::to_string(sel));
            w8(kSelection, uint8_t(sel));
            const uint32_t at = kRecords + 58 * uint32_t(int32_t(sel));
            w8(at + 0x1E, c.type);
            w16(at + 0x12, kPlayer);
            w16(at + 0x14, 0x107);
            w16(at + 0x16, 0x107);
            w16(at + 0x18, 0x108);
            w8(at + 0x1A, 0x10);
            w8(at + 0x37, 0);
            w16(at + 0x38, 0x30);
            w32(kParticipants, kPlayer);
            w32(kParticipants + 4, 0x107);
            for (uint32_t a = 0x8009C1D0; a < 0x8009C3A8; ++a) w8(a, uint8_t(a * 7));
            std::vector<uint8_t> before;
            for (uint32_t a = 0x8009C1D0; a < 0x8009C3A8; ++a) before.push_back(uint8_t(w8(a)));
            const int calls = pairing_calls;

            EXPECT_EQ(book(c.code), c.type) << "v0 is the byte the console reads";
            std::vector<uint8_t> after;
            for (uint32_t a = 0x8009C1D0; a < 0x8009C3A8; ++a) after.push_back(uint8_t(w8(a)));
            EXPECT_EQ(after, before) << "status, standings, own rows, holder slots and counters";
            EXPECT_EQ(w8(at + 0x37), 0) << "no result written";
            EXPECT_EQ(w32(kParticipants), kPlayer) << "the holder path's participant reset";
            EXPECT_EQ(pairing_calls - calls, (c.code & 0x80) ? 1 : 0);
        }
    }
}

TEST_F(PrematchResultStep, OnlyFlagBitsSkipTheRecord) {
    singles(0x41, 0x107, 0x109);
    w8(record() + 0x37, 0);
    EXPECT_EQ(book(0x41), 0x41);
    EXPECT_EQ(w8(record() + 0x37), 0) << "bit 0x40 books nothing";

    // Bit 0x80 on a league card: the pairings, then the card's status byte.
    w32(kModeWord, 1);
    w16(kGameState, 0x1000);
    w32(kParticipants, kPlayer);
    EXPECT_EQ(book(0x80 | 0x21), 0x41);
    EXPECT_EQ(w8(kStatus + 4), 5);
    w32(kParticipants, 0x107);
    book(0x80 | 0x21);
    EXPECT_EQ(w8(kStatus + 4), 3);
    EXPECT_EQ(w8(record() + 0x37), 0);
}

class PrematchPairingBooking : public PrematchResultStep {
protected:
    // Record-table sides: entry s has id 0x110 + s; entry 3 is the player's.
    void SetUp() override {
        PrematchResultStep::SetUp();
        for (uint32_t e = 0; e < 8; ++e) {
            w16(kRecordTable + 12 * e, uint16_t(0x110 + e));
            w8(kRecordTable + 12 * e + 2, e == 3 ? 0x10 : 0);
            singles_place[0x110 + e] = int32_t(e);
            team_place[0x110 + e] = int32_t(e);
        }
        w16(kWinnerId, 0xAAAA);
        w16(kLoserId, 0xBBBB);
    }
    void pairing(uint32_t p, int8_t outcome, int8_t a, int8_t b) {
        w8(kPairings + 8 * p + 3, uint8_t(outcome));
        w8(kPairings + 8 * p + 6, uint8_t(a));
        w8(kPairings + 8 * p + 7, uint8_t(b));
    }
    Row side(uint32_t s) const { return row(kSingles + 6 * s); }
};

TEST_F(PrematchPairingBooking, BracketNamesItsFinal) {
    w32(kModeWord, 0);
    w16(kEntrantCount, 4);
    pairing(0, 1, 0, 1);
    pairing(1, 2, 2, 3);
    pairing(2, 2, 0, 3); // the final: side at +7 won
    EXPECT_EQ(call(func_801553D0_ovl_c, {0x77}), 1) << "the player's pairings were booked";
    EXPECT_EQ(w16(kWinnerId), 0x113);
    EXPECT_EQ(w16(kLoserId), 0x110);
    EXPECT_EQ(side(0), (Row{1, 1, 0, 500}));
    EXPECT_EQ(side(1), (Row{0, 1, 0, 0}));
    EXPECT_EQ(side(3), (Row{2, 0, 0, 1000}));
    EXPECT_EQ(row(kOwnSingles), (Row{2, 0, 0, 1000}));
}

TEST_F(PrematchPairingBooking, UnplayedFinalNamesNoOne) {
    w32(kModeWord, 0);
    w16(kEntrantCount, 3);
    pairing(0, 1, 0, 1);
    pairing(1, 0, 0, -1);
    EXPECT_EQ(call(func_801553D0_ovl_c, {0x77}), 0);
    EXPECT_EQ(w16(kWinnerId), 0xAAAA);
    EXPECT_EQ(w16(kLoserId), 0xBBBB);
    EXPECT_EQ(side(0), (Row{1, 0, 0, 1000}));
}

TEST_F(PrematchPairingBooking, LeagueMeetsEveryPair) {
    w32(kModeWord, 1);
    w16(kEntrantCount, 3);
    // Pair (i, j) is pairing record i + j - 1 here: (0,1) 0, (0,2) 1, (1,2) 2.
    fake(0x800F6474, [](uint8_t*, zarnet_context* c) { c->r2 = int32_t(U32(c->r4) + U32(c->r5)) - 1; });
    pairing(0, 1, 0, 1);
    pairing(1, 3, 0, 2);
    pairing(2, 0, 1, 2);
    call(func_801553D0_ovl_c, {0x08});
    EXPECT_EQ(w16(kWinnerId), 0xAAAA) << "bit 3: no winner named";
    EXPECT_EQ(side(0), (Row{1, 0, 1, 500}));
    EXPECT_EQ(side(1), (Row{0, 1, 0, 0}));
    EXPECT_EQ(side(2), (Row{0, 0, 1, 0}));
    const auto pairs = calls_to(0x800F6474);
    ASSERT_EQ(pairs.size(), 3u);
    EXPECT_EQ(pairs[2].a0, 1u);
    EXPECT_EQ(pairs[2].a1, 2u);

    call(func_801553D0_ovl_c, {0x21});
    EXPECT_EQ(w16(kWinnerId), 0x111);
    EXPECT_EQ(w16(kLoserId), 0x112);
}

TEST_F(PrematchPairingBooking, TeamSidesAndSeriesOfOne) {
    // A team league: side s is record entry 2s.
    w16(kGameState, 0x20);
    w32(kModeWord, 1);
    w16(kEntrantCount, 2);
    fake(0x800F6474, [](uint8_t*, zarnet_context* c) { c->r2 = 0; });
    pairing(0, 2, 0, 1);
    EXPECT_EQ(call(func_801553D0_ovl_c, {0x10}), 0);
    EXPECT_EQ(w16(kWinnerId), 0x110);
    EXPECT_EQ(w16(kLoserId), 0x112);
    EXPECT_EQ(row(kTeamRows), (Row{0, 1, 0, 0}));
    EXPECT_EQ(row(kTeamRows + 12), (Row{1, 0, 0, 1000})) << "entry 2's place";

    // With state bit 0x1000 the ids come from f alone and nothing is booked.
    w16(kGameState, 0x1000);
    EXPECT_EQ(call(func_801553D0_ovl_c, {0x3A}), 0);
    EXPECT_EQ(w16(kWinnerId), 0x112);
    EXPECT_EQ(w16(kLoserId), 0x113);
    EXPECT_EQ(side(2), (Row{0, 0, 0, 0}));
}

TEST_F(PrematchResultStep, WonByThePlayer) {
    struct Case {
        const char* what;
        uint8_t type;
        std::function<void()> setup;
        bool won;
    };
    const auto none = [] {};
    const std::vector<Case> cases = {
        {"25-place event won", 0x02, [&] { w8(kStatus + 2, 5); }, true},
        {"25-place event lost", 0x06, [&] { w8(kStatus + 2, 3); }, false},
        {"status event 1", 0x09, [&] { w8(kStatus + 1, 5); }, true},
        {"status event 0 lost", 0x08, [&] { w8(kStatus, 4); w8(kStatus + 1, 5); }, false},
        {"league card", 0x41, [&] { w8(kStatus + 4, 5); }, true},
        {"league card lost", 0x40, [&] { w8(kStatus + 3, 3); }, false},
        {"holder slot 2 held", 0x30, [&] { w8(kHolders + 2, 5); }, true},
        {"holder slot 1 held by another", 0x20, [&] { w8(kHolders + 1, 6); }, false},
        {"holder bits on a league card", 0x70, [&] { w8(kHolders + 2, 5); w8(kStatus + 3, 0); }, false},
        {"plain match", 0x00, none, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (uint32_t i = 0; i < 5; ++i) w8(kStatus + i, 0);
        for (uint32_t i = 0; i < 3; ++i) w8(kHolders + i, 0);
        c.setup();
        EXPECT_EQ(call(func_8015821C_ovl_c, {c.type}), c.won ? c.type : 0);
    }
}

} // namespace
