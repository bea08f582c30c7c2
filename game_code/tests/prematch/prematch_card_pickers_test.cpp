// The pickers that fill a schedule card's match records, over the plain
// lists of the fixture (place i holds entry 40 + i, team i entries 80 + 2i
// and 81 + 2i) with scripted draws: the last winner and loser, the holder
// conditions, the weighted opponent draw and its bound, the holder record,
// and the player's own record with its shuffled search.
#include <map>
#include <set>

#include "schedule_fixture.hpp"

// Each test writes the guest tables, calls one picker of the overlay and reads back the record
// table, a card record or the return value. Chance is taken out by draws_from, which scripts the
// numbers the code will draw, and drawn tells how many were taken, so a test also notices a draw
// too many. The used marks on places and team bytes are state shared between calls: a marked
// candidate is refused, and a picker marks what it places. Lists, holders, marks and script
// therefore have to be renewed before a case makes its call.
GAME_DECL_IN(801534FC, ovl_c);
GAME_DECL_IN(80153670, ovl_c);
GAME_DECL_IN(80152B84, ovl_c);
GAME_DECL_IN(80152C84, ovl_c);
GAME_DECL_IN(80152FC0, ovl_c);
GAME_DECL_IN(80153C80, ovl_c);

namespace {

using namespace schedule_test;

// Both tables have 4-byte rows with a 16-bit weight at the start of the row.
constexpr uint32_t kRankingWeights = 0x8017017E, kTeamWeights = 0x80170232;
// Second members of the team holders, indexed by slot number; slot 0 holds a single entry and gets
// no second.
constexpr uint32_t kHolderSeconds = 0x8009C39E;
constexpr uint32_t kRules = 0x80510000;

class PrematchCardPickers : public ScheduleTest {
protected:
    void SetUp() override {
        ScheduleTest::SetUp();
        plain_lists();
        // An id the code leaves unwritten must read as 0, which several expected id lists depend
        // on.
        for (uint32_t a = kMatchRecords; a < kMatchRecords + 580; ++a) w8(a, 0);
        // These add up to 90, not 100, so draws above 90 fall through to place 5, the row after
        // the last weight.
        const uint16_t ranking_weights[] = {10, 20, 30, 20, 10};
        for (uint32_t i = 0; i < 5; ++i) w16(kRankingWeights + 4 * i, ranking_weights[i]);
        // Four rows of 25 use up the whole 100, which leaves no draw for a fifth team.
        for (uint32_t i = 0; i < 4; ++i) w16(kTeamWeights + 4 * i, 25);
    }
    // Sets the current holders by entry number: a single entry for slot 0, a pair of team members
    // for slots 1 and 2. A 0 stands for a slot the case does not care about.
    void holders(uint8_t slot0, std::pair<uint8_t, uint8_t> slot1, std::pair<uint8_t, uint8_t> slot2) {
        w8(kHolders, slot0);
        w8(kHolders + 1, slot1.first);
        w8(kHolderSeconds + 1, slot1.second);
        w8(kHolders + 2, slot2.first);
        w8(kHolderSeconds + 2, slot2.second);
    }
    // Reads n ids of the card record at r. They lie side by side from offset 0x12, so four of them
    // end just before 0x1A.
    std::vector<uint16_t> ids(uint32_t r, uint32_t n) const {
        std::vector<uint16_t> out;
        for (uint32_t j = 0; j < n; ++j) out.push_back(w16(r + 0x12 + 2 * j));
        return out;
    }
};

// The call takes no arguments: it finds winner, loser, player and second entry in their global
// words and fills the table from its first record, with two records for singles and four for
// teams.
TEST_F(PrematchCardPickers, LastWinnerAndLoserOpenTheRecordTable) {
    struct Case {
        const char* name;
        uint16_t game_state, player, second;
        std::vector<uint16_t> want_ids;
        // The high digit tells whose entry it is, 1 for the player and 2 for the second entry, and
        // the low digit is that one's variant: player variant 2 gives 0x12, second variant 1 gives
        // 0x21. Other entries get 0. If player and second are the same entry, the player's value
        // wins.
        std::vector<uint8_t> want_variants;
    };
    const Case cases[] = {
        {"singles", 0, id_of(50), id_of(5), {id_of(50), id_of(5)}, {0x12, 0x21}},
        {"second entry same as the player", 0, id_of(5), id_of(5), {id_of(50), id_of(5)}, {0, 0x12}},
        // Winner 84 is in team 2, loser 89 in team 4.
        {"teams", 0x20, id_of(85), id_of(7), {id_of(84), id_of(85), id_of(88), id_of(89)}, {0, 0x12, 0, 0}},
    };
    for (const Case& c : cases) {
        // The filler goes into one record more than the longest result, so a write past the
        // expected end shows up as a changed 0xEE.
        for (uint32_t k = 0; k < 5; ++k) {
            w16(kRecords + 12 * k, 0xEEEE);
            w8(kRecords + 12 * k + 2, 0xEE);
        }
        w16(kGameState, c.game_state);
        // In the team case winner and loser are one member each, so their partners 85 and 88 can
        // reach the table only through the team list.
        w16(kWinner, c.game_state ? id_of(84) : id_of(50));
        w16(kLoser, c.game_state ? id_of(89) : id_of(5));
        w16(kPlayer, c.player);
        w16(kSecond, c.second);
        w8(kPlayerVariant, 2);
        w8(kSecondVariant, 1);
        call(func_801534FC_ovl_c, {});
        for (uint32_t k = 0; k < 5; ++k) {
            const bool set = k < c.want_ids.size();
            EXPECT_EQ(w16(kRecords + 12 * k), set ? c.want_ids[k] : 0xEEEE) << c.name << " entry " << k;
            EXPECT_EQ(w8(kRecords + 12 * k + 2), set ? c.want_variants[k] : 0xEE) << c.name << " entry " << k;
        }
    }
}

TEST_F(PrematchCardPickers, StatusEventRecordTakesTheWinnerAndLoserAndMarksThem) {
    w16(kWinner, id_of(50));
    w16(kLoser, id_of(84));
    // With type 0x08 both ids are stored as they stand, even though 84 has a partner, and the last
    // two ids stay 0.
    w8(rec(2) + 0x1E, 0x08);
    call(func_80153670_ovl_c, {rec(2), 0x20});
    EXPECT_EQ(ids(rec(2), 4), (std::vector<uint16_t>{id_of(50), id_of(84), 0, 0}));
    EXPECT_TRUE(place_used(10));
    EXPECT_TRUE(team_byte_used(4)) << "84 is team 2's first member";

    // Without this the marks of the first call would still be set when the second call's marks are
    // checked.
    clear_used();
    w16(kWinner, id_of(81));
    w16(kLoser, id_of(89));
    // The lowest bit of the type widens each id to its whole team, first member in front: 81
    // becomes 80 and 81, 89 becomes 88 and 89.
    w8(rec(3) + 0x1E, 0x09);
    call(func_80153670_ovl_c, {rec(3), 0x20});
    EXPECT_EQ(ids(rec(3), 4), (std::vector<uint16_t>{id_of(80), id_of(81), id_of(88), id_of(89)}));
    // A member's byte is its entry number minus 80, so teams 0 and 4 own bytes 0, 1, 8 and 9.
    for (uint32_t b : {0u, 1u, 8u, 9u}) EXPECT_TRUE(team_byte_used(b)) << b;
    EXPECT_FALSE(team_byte_used(2));
}

// The answer depends on slot and step together: a step that counts for one slot is refused for
// another, as step 21 is for slot 0 and step 39 for slot 2.
TEST_F(PrematchCardPickers, HolderMeetsThePlayerOnlyAtItsSteps) {
    struct Case {
        int32_t slot;
        uint8_t step;
        uint32_t status_byte;
        uint8_t status;
        // The team the player is put into. At step 39 team 4 passes and team 5 fails even with a
        // share of 999, so the team's index is a condition of its own.
        uint32_t player_team;
        // Tested on both sides of its limits: 80 passes and 79 fails for slot 1 at step 39, 70
        // passes and 69 fails for slot 2 at step 14.
        uint16_t share;
        int32_t want;
    };
    const Case cases[] = {
        {1, 21, 4, 5, 0, 0, 1},   {1, 21, 4, 4, 0, 0, 0},    {1, 39, 0, 0, 4, 80, 1},  {1, 39, 0, 0, 4, 79, 0},
        {1, 39, 0, 0, 5, 999, 0}, {1, 14, 0, 0, 0, 999, 0},  {0, 40, 3, 5, 0, 0, 1},   {0, 43, 0, 5, 0, 0, 1},
        {0, 43, 0, 3, 0, 0, 0},   {0, 21, 4, 5, 0, 0, 0},    {2, 14, 0, 0, 0, 70, 1},  {2, 14, 0, 0, 0, 69, 0},
        {2, 39, 0, 0, 0, 999, 0}, {-1, 14, 0, 0, 0, 70, 1},
    };
    for (const Case& c : cases) {
        // Takes the player out of the team the previous case put him into.
        plain_lists();
        team(c.player_team, 5, 120);
        w16(kPlayer, id_of(5));
        for (uint32_t i = 0; i < 5; ++i) w8(kStatus + i, 0);
        w8(kStatus + c.status_byte, c.status);
        w8(kStep, c.step);
        w16(kOwnTeamShare, c.share);
        EXPECT_EQ(call(func_80152B84_ovl_c, {uint32_t(c.slot)}), c.want)
            << "slot " << c.slot << " step " << int(c.step) << " team " << c.player_team << " share " << c.share;
    }
}

// A draw lands on the first row whose running total reaches it: with 10, 20, 30 in front, 10 gives
// row 0, 11 gives row 1 and 61 gives row 3. A row that is used or belongs to the holder costs a
// draw and is tried again.
TEST_F(PrematchCardPickers, WeightedOpponentRedrawsUntilARowFits) {
    struct Case {
        const char* name;
        int32_t slot;
        uint8_t holder0, holder1;
        std::vector<uint32_t> script;
        std::vector<uint32_t> used_places, used_team_bytes;
        int32_t want;
        // Counts refused draws too. It is 0 where the result is -1, because the search for a
        // reachable row comes before the first draw.
        int want_draws;
    };
    // Ranking weights 10, 20, 30, 20, 10 (a draw above 90 lands on place
    // 5); team weights 25 each (row 4 is never reached).
    const Case cases[] = {
        {"first row", 0, 60, 0, {10}, {}, {}, 0, 1},
        {"second row", 0, 60, 0, {11}, {}, {}, 1, 1},
        {"past the weights", 0, 60, 0, {195}, {}, {}, 5, 1},
        {"used place drawn again", 0, 60, 0, {0, 30}, {0}, {}, 1, 2},
        {"holder's place drawn again", 0, 40, 0, {0, 0, 61}, {}, {}, 3, 3},
        {"team row", 1, 60, 0, {30}, {}, {}, 1, 1},
        {"team with a used second member drawn again", 2, 60, 0, {30, 99}, {}, {3}, 3, 2},
        {"team led by the slot's holder drawn again", 1, 60, 82, {26, 0}, {}, {}, 0, 2},
        // The mended bound: nothing a draw can reach fits, so no draw.
        {"no place fits", 0, 60, 0, {}, {0, 1, 2, 3, 4, 5}, {}, -1, 0},
        {"no team fits", 1, 60, 0, {}, {}, {1, 3, 5, 7}, -1, 0},
    };
    for (const Case& c : cases) {
        plain_lists();
        holders(c.holder0, {c.holder1, 0}, {0, 0});
        clear_used();
        for (uint32_t p : c.used_places) use_place(p);
        for (uint32_t b : c.used_team_bytes) use_team_byte(b);
        draws_from(c.script);
        EXPECT_EQ(call(func_80152C84_ovl_c, {uint32_t(c.slot)}), c.want) << c.name;
        EXPECT_EQ(drawn, c.want_draws) << c.name;
    }

    // Rows whose weights leave no draw to land on them do not count: place
    // 5 fits, but weights summing to 100 never reach it.
    w16(kRankingWeights + 16, 20);
    clear_used();
    for (uint32_t p = 0; p < 5; ++p) use_place(p);
    draws_from({});
    EXPECT_EQ(call(func_80152C84_ovl_c, {0}), -1);
    EXPECT_EQ(drawn, 0);
}

// The type byte selects the holder slot, 0x10 for slot 0 and 0x20 for slot 1. The holder's ids go
// in first, then the player's side if the step allows that meeting, otherwise a drawn opponent.
TEST_F(PrematchCardPickers, HolderRecordMeetsADrawnOpponentOrThePlayer) {
    struct Case {
        const char* name;
        uint8_t type;
        uint16_t player;
        uint8_t step;
        uint32_t status_byte;
        std::vector<uint32_t> script;
        std::vector<uint32_t> used_places;
        // A holder who is the player himself is not matched with himself: the step would allow the
        // meeting, but a draw of 11 puts place 1, entry 41, opposite him. With no opponent left
        // the holder stays and the other ids are 0.
        std::vector<uint16_t> want;
        int want_draws;
    };
    // Holders: slot 0 entry 60, slot 1 team (98, 99), slot 2 team (100, 101).
    const Case cases[] = {
        {"slot 0 drawn", 0x10, id_of(5), 5, 0, {0}, {}, {id_of(60), id_of(40), 0, 0}, 1},
        {"slot 1 drawn", 0x20, id_of(5), 5, 0, {30}, {}, {id_of(98), id_of(99), id_of(82), id_of(83)}, 1},
        {"slot 0 meets the player", 0x10, id_of(45), 40, 3, {}, {}, {id_of(60), id_of(45), 0, 0}, 0},
        {"slot 1 meets the player's team", 0x20, id_of(86), 21, 4, {}, {}, {id_of(98), id_of(99), id_of(86), id_of(87)}, 0},
        {"the holder is the player", 0x10, id_of(60), 40, 3, {11}, {}, {id_of(60), id_of(41), 0, 0}, 1},
        {"no opponent fits", 0x10, id_of(5), 5, 0, {}, {0, 1, 2, 3, 4, 5}, {id_of(60), 0, 0, 0}, 0},
    };
    for (const Case& c : cases) {
        plain_lists();
        team(9, 98, 99);
        team(10, 100, 101);
        holders(60, {98, 99}, {100, 101});
        for (uint32_t i = 0; i < 5; ++i) w8(kStatus + i, 0);
        w8(kStatus + c.status_byte, 5);
        w8(kStep, c.step);
        w16(kPlayer, c.player);
        clear_used();
        for (uint32_t p : c.used_places) use_place(p);
        // Clears the four ids, which the case before has filled.
        for (uint32_t a = rec(1) + 0x12; a < rec(1) + 0x1A; ++a) w8(a, 0);
        w8(rec(1) + 0x1E, c.type);
        draws_from(c.script);
        call(func_80152FC0_ovl_c, {rec(1), 0x30});
        EXPECT_EQ(ids(rec(1), 4), c.want) << c.name;
        EXPECT_EQ(drawn, c.want_draws) << c.name;
        EXPECT_TRUE(place_used(20) || c.type != 0x10) << c.name << ": the holder is marked";
    }
}

// The ten records are shuffled with 20 draws and then searched in order. A first pass wants the
// record's rule to suit the player's group, a second pass drops that demand.
TEST_F(PrematchCardPickers, PlayerRecordIsTheFirstFittingRecordOfAShuffledOrder) {
    struct Case {
        const char* name;
        // Comes from the high half of the schedule word: 1 keeps player and second entry apart, 2
        // puts them on one side. For 0 and 3 an extra draw decides, even for together, which makes
        // 21 draws.
        uint32_t side;
        std::vector<uint32_t> script;
        std::map<uint32_t, uint8_t> types;
        // Bit e excludes record e in both passes.
        uint32_t done;
        std::set<uint32_t> in_group;
        int32_t want;
        uint32_t want_to;   // offset the opponent's draw writes to
        uint32_t want_rule; // rule handed to it
        int want_draws;
    };
    const std::set<uint32_t> all{0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    // In the first row records 0 to 4 each fall to a different test: empty rule 0xFFFF, done bit,
    // type 0x10, type 0x01 while apart, and rule outside the group. Record 5 is the first to pass.
    const Case cases[] = {
        {"alone", 1, {}, {{2, 0x10}, {3, 0x01}}, 1u << 1, {2, 3, 5, 6, 7, 8, 9}, 5, 0x14, 0x25, 20},
        {"together takes a later class-1 record", 2, {}, {{7, 0x01}}, 0, all, 7, 0x16, 0x27, 20},
        {"shuffled", 1, {9, 0}, {}, 0, all, 9, 0x14, 0x29, 20},
        {"second pass ignores the group", 1, {}, {}, 1u << 0, {}, 1, 0x14, 0x21, 20},
        {"fixed rule alone", 1, {}, {{1, 0x80}}, 0, {1}, 1, 0x14, 0x50, 20},
        {"fixed rule together", 2, {}, {{1, 0x81}}, 0, {1}, 1, 0x16, 0xC0, 20},
        {"even draw puts them together", 0, {4}, {{6, 0x01}}, 0, all, 6, 0x16, 0x26, 21},
        {"odd draw keeps them apart", 3, {5}, {{6, 0x01}}, 0, all, 0, 0x14, 0x20, 21},
        {"nothing fits", 2, {}, {}, 0, all, -1, 0, 0, 20},
    };
    std::set<uint32_t> in_group;
    std::vector<std::pair<uint32_t, uint32_t>> drawn_into;
    // Answers the group question by record, since the rules are numbered 0x20 + e, and checks that
    // the player's entry is the one asked about.
    fake(0x80153B7C, [&in_group](uint8_t*, zarnet_context* c) {
        EXPECT_EQ(U32(c->r4), 5u);
        c->r2 = in_group.count(U32(c->r5) - 0x20) ? 1 : 0;
    });
    // Notes target and rule but writes no id, which is why the opponent's ids stay 0 below.
    fake(0x80152910, [&drawn_into](uint8_t*, zarnet_context* c) { drawn_into.push_back({U32(c->r4), U32(c->r5)}); });
    w16(kPlayer, id_of(5));
    w16(kSecond, id_of(6));
    w8(kStep, 3);
    for (const Case& c : cases) {
        for (uint32_t a = kMatchRecords; a < kMatchRecords + 580; ++a) w8(a, 0);
        for (uint32_t e = 0; e < 10; ++e) {
            w16(kRules + 2 * e, uint16_t(0x20 + e));
            w8(rec(e) + 0x1E, c.types.count(e) ? c.types.at(e) : 0);
        }
        w16(kRules, c.name == std::string("alone") ? 0xFFFF : 0x20);
        w32(kScheduleTable + 4 * 3, c.side << 16 | 0x1234);
        in_group = c.in_group;
        drawn_into.clear();
        draws_from(c.script);
        EXPECT_EQ(call(func_80153C80_ovl_c, {c.done, kRules}), c.want) << c.name;
        EXPECT_EQ(drawn, c.want_draws) << c.name;
        if (c.want < 0) {
            EXPECT_TRUE(drawn_into.empty()) << c.name;
            for (uint32_t e = 0; e < 10; ++e) EXPECT_EQ(ids(rec(e), 4), std::vector<uint16_t>(4, 0)) << c.name;
            continue;
        }
        // The opponent goes right behind the player's side: at 0x14 after one id, at 0x16 after
        // two.
        const uint32_t r = rec(uint32_t(c.want));
        const bool together = c.want_to == 0x16;
        EXPECT_EQ(ids(r, 2), (std::vector<uint16_t>{id_of(5), uint16_t(together ? id_of(6) : 0)})) << c.name;
        ASSERT_EQ(drawn_into.size(), 1u) << c.name;
        EXPECT_EQ(drawn_into[0], std::make_pair(r + c.want_to, c.want_rule)) << c.name;
    }
}

} // namespace
