// The standings sort of the settings block's ranking and team lists, worked
// out by hand over small divisions, and the next schedule step with its
// qualifying checks. The player's places and the history draw are fakes.
#include <array>

#include "game_test_kit.hpp"

GAME_DECL_IN(80155D68, ovl_c);
GAME_DECL_IN(80157F30, ovl_c);

namespace {

using namespace game_test;

constexpr uint32_t kPlayer = 0x8009C1C8, kStep = 0x8009C1D2, kStatus = 0x8009C1D6;
constexpr uint32_t kRanking = 0x8009C1DB, kSingles = 0x8009C204, kTeams = 0x8009C2F4, kTeamRows = 0x8009C318;
constexpr uint32_t kOwnSingles = 0x8009C384, kOwnTeam = 0x8009C38A, kOwnSum = 0x8009C390;
constexpr uint32_t kSinglesDivisions = 0x8017021C, kTeamDivisions = 0x80170278;
constexpr uint32_t kSinglesExchanges = 0x80170224, kTeamExchanges = 0x80170280;

struct Row {
    uint8_t wins, losses, draws, mark;
    uint16_t share;
};

class PrematchStandingsSort : public GameCodeTest {
protected:
    int32_t place = 4, team_place = 3;
    int history_draws = 0;

    void SetUp() override {
        GameCodeTest::SetUp();
        fake(0x80151A08, [this](uint8_t*, zarnet_context* c) {
            EXPECT_EQ(U32(c->r4), 77u);
            c->r2 = guest(uint32_t(U32(c->r5) == 3 ? team_place : place));
        });
        fake(0x80151B94, [this](uint8_t*, zarnet_context*) { ++history_draws; });
        w16(kPlayer, 77);
    }
    void put_row(uint32_t at, Row r) {
        w8(at, r.wins);
        w8(at + 1, r.losses);
        w8(at + 2, r.draws);
        w8(at + 3, r.mark);
        w16(at + 4, r.share);
    }
    Row get_row(uint32_t at) const { return {w8(at), w8(at + 1), w8(at + 2), w8(at + 3), w16(at + 4)}; }

    // Singles: division 1 at places 4-6 (entries 10, 11, 12 with teams 1,
    // 2 and none) and a division running past the list's end at 38; teams:
    // one division at team places 3-5.
    void settings() {
        const std::array<uint8_t, 6> singles_divisions{0, 0, 3, 4, 10, 38};
        for (uint32_t i = 0; i < 6; ++i) w8(kSinglesDivisions + i, singles_divisions[i]);
        const std::array<uint8_t, 8> team_divisions{3, 3, 0, 0, 0, 0, 0, 0};
        for (uint32_t i = 0; i < 8; ++i) w8(kTeamDivisions + i, team_divisions[i]);
        for (uint32_t p = 0; p < 40; ++p) {
            w8(kRanking + p, uint8_t(100 + p));
            put_row(kSingles + 6 * p, {0, 0, 0, uint8_t(p), 0});
        }
        for (uint32_t k = 0; k < 18; ++k) {
            w8(kTeams + 2 * k, uint8_t(150 + k));
            w8(kTeams + 2 * k + 1, uint8_t(170 + k));
            put_row(kTeamRows + 6 * k, {0, 0, 0, uint8_t(0x80 + k), 0});
        }
        // Singles division 1: with their teams' rows the work rows are
        // (3,3,0) 500, (2,4,0) 333 and (2,0,0) 1000 for the teamless entry.
        w8(kRanking + 4, 10);
        w8(kRanking + 5, 11);
        w8(kRanking + 6, 12);
        put_row(kSingles + 6 * 4, {1, 3, 0, 0xA4, 0x1111});
        put_row(kSingles + 6 * 5, {2, 0, 0, 0xA5, 0x2222});
        put_row(kSingles + 6 * 6, {2, 0, 0, 0xA6, 0x3333});
        w8(kTeams + 2 * 1, 10);
        w8(kTeams + 2 * 2 + 1, 11);
        put_row(kTeamRows + 6 * 1, {2, 0, 0, 0x81, 0});
        put_row(kTeamRows + 6 * 2, {0, 4, 0, 0x82, 0});
        // The row after the team rows (the own singles row) would sink the
        // teamless entry if it were read as its team's.
        put_row(kOwnSingles, {0, 9, 0, 0, 0});
        // Places 38 and 39: no team, (0,0,0) against (1,0,0).
        put_row(kSingles + 6 * 39, {1, 0, 0, 39, 0});
        // Team division: the wins pass leaves it, the per-mille pass puts the
        // two 500s in the reverse of their order.
        put_row(kTeamRows + 6 * 3, {5, 0, 0, 0x83, 100});
        put_row(kTeamRows + 6 * 4, {1, 0, 0, 0x84, 500});
        put_row(kTeamRows + 6 * 5, {0, 0, 0, 0x85, 500});
        // Exchanges: places 0 and 1, a pair outside the list, teams 0 and 5.
        const std::array<uint8_t, 5> singles_pairs{0, 1, 45, 2, 0xFF};
        for (uint32_t i = 0; i < 5; ++i) w8(kSinglesExchanges + i, singles_pairs[i]);
        const std::array<uint8_t, 3> team_pairs{0, 5, 0xFF};
        for (uint32_t i = 0; i < 3; ++i) w8(kTeamExchanges + i, team_pairs[i]);
    }
    uint16_t team(uint32_t k) const { return w16(kTeams + 2 * k); }
};

void expect_row(const Row& got, const Row& want, const char* what) {
    EXPECT_EQ(got.wins, want.wins) << what;
    EXPECT_EQ(got.losses, want.losses) << what;
    EXPECT_EQ(got.draws, want.draws) << what;
    EXPECT_EQ(got.mark, want.mark) << what;
    EXPECT_EQ(got.share, want.share) << what;
}

TEST_F(PrematchStandingsSort, SortsEachDivisionWithItsRowsAndTheExchangeTiePattern) {
    settings();
    const uint16_t team_of_3 = team(3), team_of_4 = team(4), team_of_5 = team(5);
    call(func_80155D68_ovl_c, {0});

    // Singles: the losses pass puts the teamless entry first, the
    // per-mille pass keeps that order; whole rows travel with their places.
    EXPECT_EQ(w8(kRanking + 4), 12);
    EXPECT_EQ(w8(kRanking + 5), 10);
    EXPECT_EQ(w8(kRanking + 6), 11);
    expect_row(get_row(kSingles + 6 * 4), {2, 0, 0, 0xA6, 0x3333}, "place 4");
    expect_row(get_row(kSingles + 6 * 5), {1, 3, 0, 0xA4, 0x1111}, "place 5");
    expect_row(get_row(kSingles + 6 * 6), {2, 0, 0, 0xA5, 0x2222}, "place 6");
    // The division past the end is sorted within the list only.
    EXPECT_EQ(w8(kRanking + 38), 139);
    EXPECT_EQ(w8(kRanking + 39), 138);
    EXPECT_EQ(get_row(kSingles + 6 * 38).mark, 39);
    EXPECT_EQ(team(0), (150u << 8) | 170u);
    // Teams: ties of the final pass are left as its exchanges leave them.
    EXPECT_EQ(team(3), team_of_5);
    EXPECT_EQ(team(4), team_of_4);
    EXPECT_EQ(team(5), team_of_3);
    expect_row(get_row(kTeamRows + 6 * 3), {0, 0, 0, 0x85, 500}, "team 3");
    expect_row(get_row(kTeamRows + 6 * 5), {5, 0, 0, 0x83, 100}, "team 5");
    // Nothing else moved.
    EXPECT_EQ(w8(kRanking + 0), 100);
    EXPECT_EQ(w8(kRanking + 1), 101);

    // Own rows from place 4 and team place 3 (byte +3 kept), and their sum.
    expect_row(get_row(kOwnSingles), {2, 0, 0, 0, 0x3333}, "own singles");
    expect_row(get_row(kOwnTeam), {0, 0, 0, 0, 500}, "own team");
    EXPECT_EQ(w8(kOwnSum), 2);
    EXPECT_EQ(w8(kOwnSum + 1), 0);
    EXPECT_EQ(w16(kOwnSum + 4), 1000);
}

TEST_F(PrematchStandingsSort, ExchangeFlagMovesThePairsAfterTheSort) {
    settings();
    const uint16_t team_of_0 = team(0), team_of_3 = team(3);
    call(func_80155D68_ovl_c, {0x8000000});
    EXPECT_EQ(w8(kRanking + 0), 101);
    EXPECT_EQ(w8(kRanking + 1), 100);
    EXPECT_EQ(get_row(kSingles).mark, 1);
    EXPECT_EQ(get_row(kSingles + 6).mark, 0);
    EXPECT_EQ(w8(kRanking + 2), 102); // the pair outside the list is skipped
    EXPECT_EQ(team(0), team_of_3);    // sorted last to place 5, then exchanged
    EXPECT_EQ(team(5), team_of_0);
    expect_row(get_row(kTeamRows), {5, 0, 0, 0x83, 100}, "team 0");
    EXPECT_EQ(get_row(kTeamRows + 6 * 5).mark, 0x80);
}

TEST_F(PrematchStandingsSort, NextStepPassesOverEventsThePlayerMissed) {
    struct Case {
        uint8_t step;
        int32_t team_place, place;
        uint8_t event_status;
        int32_t next;
        uint32_t marked; // 0: none
    };
    const Case cases[] = {
        {18, 4, 0, 0, 20, 0x8009C1DA}, {18, 3, 9, 0, 19, 0},          {25, 6, 0, 0, 28, 0x8009C1D7},
        {25, 5, 0, 0, 26, 0},          {33, 0, 4, 0, 35, 0x8009C1D9}, {33, 9, 3, 0, 34, 0},
        {40, 0, 6, 0, 44, 0x8009C1D6}, {40, 9, 5, 0, 41, 0},          {42, 9, 9, 0, 44, 0},
        {42, 9, 9, 5, 43, 0},          {19, 9, 9, 0, 20, 0},
    };
    for (const Case& c : cases) {
        for (uint32_t a = kStatus; a <= kStatus + 4; ++a) w8(a, 0);
        w8(kStatus, c.event_status);
        w8(kStep, c.step);
        team_place = c.team_place;
        place = c.place;
        history_draws = 0;
        EXPECT_EQ(call(func_80157F30_ovl_c, {}), c.next) << int(c.step);
        EXPECT_EQ(history_draws, 1);
        EXPECT_EQ(w8(kStep), c.step) << "the caller stores the step";
        for (uint32_t a = kStatus; a <= kStatus + 4; ++a) {
            const uint8_t want = a == c.marked ? 1 : a == kStatus ? c.event_status : 0;
            EXPECT_EQ(w8(a), want) << int(c.step) << " status " << std::hex << a;
        }
    }
}

} // namespace
