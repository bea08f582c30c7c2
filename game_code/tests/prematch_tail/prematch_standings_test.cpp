// All-play-all standings over small tournaments worked out by hand: points,
// the clinch and elimination masks, the standings word, the ranking list and
// the what-if masks of one pending match. The pair index and the result of a
// pair seen from one side are fakes over the test's pair records.
#include "game_test_kit.hpp"

GAME_DECL(80168110);
GAME_DECL(801681EC);
GAME_DECL(8016871C);
GAME_DECL(801687BC);
GAME_DECL(80168A4C);
GAME_DECL(80168A90);
GAME_DECL(80168BD4);

namespace {

using namespace game_test;

constexpr uint32_t kEntryCount = 0x800A4170, kPairResults = 0x800A3180, kPoints = 0x800A43DC;
constexpr uint32_t kTable = 0x80500000, kRanking = 0x80501000;

int32_t pair_of(int32_t i, int32_t j) {
    if (i == j) return -1;
    const int32_t lo = std::min(i, j), hi = std::max(i, j);
    return hi * (hi - 1) / 2 + lo;
}

class PrematchStandings : public GameCodeTest {
protected:
    void SetUp() override {
        GameCodeTest::SetUp();
        fake(0x800F6474, [](uint8_t*, zarnet_context* c) {
            c->r2 = pair_of(int32_t(U32(c->r4)), int32_t(U32(c->r5)));
        });
        // The result of x against y: 1 when y won, 2 when x won.
        fake(0x8011CA24, [this](uint8_t*, zarnet_context* c) {
            const int32_t x = int32_t(U32(c->r4)), y = int32_t(U32(c->r5));
            if (x == y) {
                c->r2 = 4;
                return;
            }
            const uint8_t code = w8(kPairResults + 8 * uint32_t(pair_of(x, y)) + 3);
            if (code == 0 || code == 3) {
                c->r2 = code;
                return;
            }
            const int32_t winner = code == 1 ? std::min(x, y) : std::max(x, y);
            c->r2 = winner == y ? 1 : 2;
        });
    }
    void entries(int32_t n) { w16(kEntryCount, uint16_t(n)); }
    void win(int32_t winner, int32_t loser) {
        w8(kPairResults + 8 * uint32_t(pair_of(winner, loser)) + 3, winner < loser ? 1 : 2);
    }
    void draw(int32_t i, int32_t j) { w8(kPairResults + 8 * uint32_t(pair_of(i, j)) + 3, 3); }
    // The recorded results as a result table at kTable.
    void table() {
        for (uint32_t p = 0; p < 120; ++p) w16(kTable + 2 * p, w8(kPairResults + 8 * p + 3));
    }
    uint32_t test_mask(uint32_t mode) {
        table();
        arg(0, kTable);
        arg(1, mode);
        EXPECT_TRUE(run(func_801681EC));
        return v0();
    }
    uint32_t standings() {
        EXPECT_TRUE(run(func_801687BC));
        return v0();
    }
    std::vector<std::pair<int, int>> ranking(int32_t n) {
        arg(0, kRanking);
        EXPECT_TRUE(run(func_80168A90));
        std::vector<std::pair<int, int>> out;
        for (int32_t h = 0; h < n; ++h) out.emplace_back(w8(kRanking + 2 * h), w8(kRanking + 2 * h + 1));
        return out;
    }
    void points(std::initializer_list<int> p) {
        uint32_t i = 0;
        for (int v : p) w8(kPoints + i++, uint8_t(v));
    }
};

using Ranking = std::vector<std::pair<int, int>>;

TEST_F(PrematchStandings, TwoEntriesNothingPlayed) {
    entries(2);
    EXPECT_EQ(test_mask(0), 0u);
    EXPECT_EQ(test_mask(1), 0u);
    EXPECT_EQ(standings(), 0u);
    ASSERT_TRUE(run(func_8016871C));
    EXPECT_EQ(v0(), 1u);
}

// Entry 0 has beaten 1 and 2; 1 against 2 is still to play. Entry 0 is
// sure of first place with 4 points; 1 and 2 reach at most 2.
TEST_F(PrematchStandings, ThreeEntriesOneLeader) {
    entries(3);
    win(0, 1);
    win(0, 2);
    EXPECT_EQ(test_mask(0), 0x1u);
    EXPECT_EQ(test_mask(1), 0x6u);
    // The clinch mask low, its complement over entries 0-3 high.
    EXPECT_EQ(standings(), 0x000E0001u);
    arg(0, 1);
    arg(1, 2);
    ASSERT_TRUE(run(func_80168BD4));
    EXPECT_EQ(v0(), 0x06010601u);
    arg(0, 0);
    arg(1, 2);
    ASSERT_TRUE(run(func_80168BD4));
    EXPECT_EQ(v0(), 0u) << "a played match changes nothing";
}

// Only 0 against 1 is played, which 0 won. If 0 also beats 2 it is sure of
// first place and both others are out; if 2 wins, nobody is sure or out.
TEST_F(PrematchStandings, WhatIfOfAPendingMatch) {
    entries(3);
    win(0, 1);
    arg(0, 0);
    arg(1, 2);
    ASSERT_TRUE(run(func_80168BD4));
    EXPECT_EQ(v0(), 0x00000601u);
    // Nobody is sure yet, and nobody is out: the high half stays empty.
    EXPECT_EQ(test_mask(0), 0u);
    EXPECT_EQ(test_mask(1), 0u);
    EXPECT_EQ(standings(), 0u);
}

// A finished tournament with points 4, 4, 2, 2.
TEST_F(PrematchStandings, FinishedTournament) {
    entries(4);
    win(0, 2);
    win(0, 3);
    win(1, 0);
    win(1, 2);
    win(2, 3);
    win(3, 1);
    ASSERT_TRUE(run(func_80168110));
    for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(w8(kPoints + i), i < 2 ? 4 : 2) << i;
    ASSERT_TRUE(run(func_8016871C));
    EXPECT_EQ(v0(), 0u);
    EXPECT_EQ(standings(), 0x000C0003u);
    EXPECT_EQ(ranking(4), (Ranking{{1, 0}, {1, 1}, {3, 2}, {3, 3}}));
}

// Draws give each side a point; an unplayed match gives nothing.
TEST_F(PrematchStandings, RecountWithDraws) {
    entries(3);
    for (uint32_t i = 0; i < 3; ++i) w8(kPoints + i, 0x55);
    draw(0, 1);
    win(2, 0);
    ASSERT_TRUE(run(func_80168110));
    EXPECT_EQ(w8(kPoints + 0), 1);
    EXPECT_EQ(w8(kPoints + 1), 1);
    EXPECT_EQ(w8(kPoints + 2), 2);
}

// Sorting moves entries past each other; ranks stay shared among equals.
TEST_F(PrematchStandings, RankingAndStandingsOrder) {
    entries(5);
    for (int32_t i = 0; i < 5; ++i)
        for (int32_t j = i + 1; j < 5; ++j) draw(i, j);
    points({2, 5, 5, 0, 3});
    EXPECT_EQ(ranking(5), (Ranking{{1, 1}, {1, 2}, {3, 4}, {4, 0}, {5, 3}}));
    EXPECT_EQ(standings(), 0x00100006u);
    points({3, 3, 3, 3, 3});
    EXPECT_EQ(standings(), 0x0000001Fu) << "all level: no runners-up";
}

TEST_F(PrematchStandings, SetBitsAmongEntries) {
    struct Case {
        int32_t n;
        uint32_t mask, count;
    };
    for (const Case& k : {Case{5, 0xFF, 5}, Case{0, 0xFF, 0}, Case{-1, 0xFF, 0}, Case{8, 0x155, 4},
                          Case{40, 0xFFFFFFFF, 32}}) {
        entries(k.n);
        arg(0, k.mask);
        ASSERT_TRUE(run(func_80168A4C));
        EXPECT_EQ(v0(), k.count) << "n " << k.n;
    }
}

// With more than sixteen entries the tables still hold only 120 pairs: 17
// entries are evaluated as 16 and nothing beyond the routine's own frame is
// written.
TEST_F(PrematchStandings, SeventeenEntriesActAsSixteen) {
    // Entry 0 beats everyone; the rest is unplayed but for entry 15's wins.
    for (int32_t j = 1; j < 17; ++j) win(0, j);
    for (int32_t j = 1; j < 15; ++j) win(15, j);
    entries(16);
    const uint32_t clinch16 = test_mask(0), out16 = test_mask(1), word16 = standings();
    EXPECT_EQ(clinch16, 0x01u);
    EXPECT_EQ(out16, 0xFEu);
    entries(17);
    const uint32_t top = reg(29);
    for (uint32_t i = 0; i < 64; ++i) w32(top + 4 * i, 0xC0DE0000 + i);
    EXPECT_EQ(test_mask(0), clinch16);
    EXPECT_EQ(test_mask(1), out16);
    EXPECT_EQ(standings(), word16);
    EXPECT_EQ(reg(29), top);
    for (uint32_t i = 0; i < 64; ++i) EXPECT_EQ(w32(top + 4 * i), 0xC0DE0000 + i) << i;
}

} // namespace
