// Four schedule steps run through the schedule screen's confirm handler over
// synthetic tables, with the game's own generator from a fixed seed: each
// card is built and filled by the real pickers, its matches are started and
// their simulated outcomes booked into the holder slot, the status bytes and
// the standings, the divisions are sorted and the schedule advances, and
// the unlock pass makes an entry available by its condition script. Only the
// screen's look, the participant table, the match simulation, the saves and
// the tail's flow routines are fakes.
#include <algorithm>
#include <deque>
#include <set>
#include <vector>

#include "schedule_fixture.hpp"

GAME_DECL_IN(80158318, ovl_c);

namespace {

using namespace schedule_test;

constexpr uint32_t kObjects = 0x80300000, kTemplates = 0x80302000, kCaptions = 0x80310000;
constexpr uint32_t kFailScript = 0x80330000, kStepScript = 0x80330010;
constexpr uint32_t kSchedule = 0x80105A80;
constexpr uint32_t kCardRows = 0x801702E0, kCardTypes = 0x8017028C, kCardKinds = 0x801702AC;
constexpr uint32_t kGameStates = 0x80170670, kRuleBytes = 0x801702D8, kSetupBytes = 0x80105B44;
constexpr uint32_t kButtonRows = 0x80170524, kButtonRow = 0x80179064, kFocus = 0x801774E4;
constexpr uint32_t kSelection = 0x800A1B90, kPanelId = 0x8003ED34, kSetupByte = 0x800B5D14;
constexpr uint32_t kStepBefore = 0x8009C1D3, kCardReady = 0x8009C1D4;
constexpr uint32_t kOwnSingles = 0x8009C384, kOwnTeam = 0x8009C38A, kHolderSeconds = 0x8009C39E;
constexpr uint32_t kEntrants = 0x800A4170, kUnlockedList = 0x800A3F90;
constexpr uint32_t kRequestArg1 = 0x800A4020, kRequestArg2 = 0x8009D5D0, kRequestArg3 = 0x800A3FCC;
constexpr uint32_t kScreen = 12, kAnnouncement = 0x20, kBoard = 8, kUnlockBit = 7;

// The schedule: step 1 single matches with the player alone, step 2 a team
// match for the player and the second entry, step 3 the 25-place event,
// step 4 a bracket. Bits 12-15 card, 16-17 the player's side, 18-19 setup.
constexpr uint32_t kWords[] = {0, 0x50000, 0xA1000, 0x2052000, 0x3000};

class PrematchScheduleRun : public ScheduleTest {
protected:
    std::deque<int32_t> outcomes;

    void SetUp() override {
        ScheduleTest::SetUp();
        scripted = false;
        w32(kSeedWord, 0x2468ACE1);
        for (uint32_t a = kMatchRecords; a < kMatchRecords + 580; ++a) w8(a, 0);
        for (uint32_t f : {0x800F9810u, 0x800F67F0u, 0x800F9CECu, 0x80145CF8u, 0x8014982Cu, 0x8014B3C0u, 0x8014C81Cu,
                           0x8014AFBCu, 0x8014CD98u, 0x8014F748u, 0x8014F858u, 0x80166C34u})
            fake(f);
        fake(0x80146340, [](uint8_t*, zarnet_context* c) { c->r2 = kBoard; });
        fake(0x8014EAD8, [](uint8_t*, zarnet_context* c) { c->r2 = 0; });
        fake(0x8014E994, [this](uint8_t*, zarnet_context* c) {
            c->r2 = outcomes.empty() ? 0 : outcomes.front();
        });
        fake(0x800FDF20, [](uint8_t*, zarnet_context* c) { c->r2 = 0x33; });
        fake(0x80165EE0, [](uint8_t*, zarnet_context* c) { c->r2 = kAnnouncement; });
        settings();
        tables();
        screen();
    }

    // Plain lists; the player (45, ranking place 5) and the second entry (46)
    // are team 0; holder slots: entry 40, teams 1 and 2.
    void settings() {
        plain_lists();
        team(0, 45, 46);
        w16(kPlayer, id_of(45));
        w16(kSecond, id_of(46));
        w8(kPlayerVariant, 2);
        w8(kSecondVariant, 1);
        w8(kStep, 1);
        w8(kHolders, 40);
        w8(kHolders + 1, 82);
        w8(kHolderSeconds + 1, 83);
        w8(kHolders + 2, 84);
        w8(kHolderSeconds + 2, 85);
        for (uint32_t i = 0; i < 8; ++i) w8(kHistory + i, 0xFF);
    }

    void tables() {
        for (uint32_t s = 0; s < 45; ++s) w32(kSchedule + 4 * s, s < std::size(kWords) ? kWords[s] : 0);
        const uint8_t types[] = {0x00, 0x10, 0x02, 0x40, 0x01};
        for (uint32_t i = 0; i < 16; ++i) w8(kCardTypes + i, i < std::size(types) ? types[i] : 0);
        const uint8_t kinds[] = {0x10, 0x20, 0x30, 0, 0, 0x80, 0x81, 0x00, 0x01, 0};
        for (uint32_t p = 0; p < 10; ++p) w8(kCardKinds + p, kinds[p]);
        const std::vector<std::vector<int16_t>> rows = {
            {0x0000, 0x0020, 0x0101},         // player's match, a plain one, holder slot 0
            {0x0094, 0x0030},                 // the two entries as a team, a plain one
            {0x0002},                         // the 25-place event
            {3, 3, 3, 3, 3, 3, 3, 3},         // the bracket
        };
        for (uint32_t n = 0; n < rows.size(); ++n) {
            for (uint32_t i = 0; i < 10; ++i)
                w16(kCardRows + 20 * n + 2 * i, uint16_t(i < rows[n].size() ? rows[n][i] : -1));
        }
        // Draw groups: ranking places 0-9, 10-19, 20-29, 30-39; teams 4-7.
        for (uint32_t g = 0; g < 16; ++g) group(g, 0, 0);
        group(0, 10, 0);
        group(1, 10, 10);
        group(2, 10, 20);
        group(3, 10, 30);
        group(9, 4, 4);
        // The holder's opponent: always ranking place 1.
        const uint16_t weights[] = {0, 100, 0, 0, 0};
        for (uint32_t i = 0; i < 5; ++i) w16(0x8017017E + 4 * i, weights[i]);
        const uint8_t ranking_divisions[] = {10, 0, 10, 10, 20, 20};
        for (uint32_t i = 0; i < 6; ++i) w8(0x8017021C + i, ranking_divisions[i]);
        const uint8_t team_divisions[] = {4, 0, 4, 4, 5, 8, 5, 13};
        for (uint32_t i = 0; i < 8; ++i) w8(0x80170278 + i, team_divisions[i]);
        w8(0x80170224, 0xFF);
        w8(0x80170280, 0xFF);
        for (uint32_t k = 0; k < 8; ++k) {
            w16(kGameStates + 2 * k, k == 1 ? 0x20 : k == 2 ? 0x40 : 0);
            w8(kRuleBytes + k, uint8_t(0x90 + k));
        }
        for (uint32_t k = 0; k < 4; ++k) w8(kSetupBytes + k, uint8_t(0xC0 + k));
        // Line-up: ranking places from 19 up into places 1-4 and 6-19; the
        // shuffled lower half into 20-23.
        uint32_t at = 0x80170160;
        for (uint8_t p = 1; p < 20; ++p) {
            if (p != 5) w8(at++, p);
        }
        w8(at, 0);
        for (uint32_t k = 0; k < 4; ++k) w8(0x80170174 + k, uint8_t(20 + k));
        // Condition scripts: every bit fails but one, earned when the
        // schedule advances from step 1.
        for (uint32_t b = 0; b < 63; ++b) w32(0x80170E80 + 4 * b, b == kUnlockBit ? kStepScript : kFailScript);
        w8(kFailScript, 0xFF);
        const uint8_t script[] = {3, 2, 4, 1, 0};
        for (uint32_t i = 0; i < 5; ++i) w8(kStepScript + i, script[i]);
        for (uint32_t i = 0; i < 4; ++i) w8(0x80170F7C + i, 0); // no challenges
    }

    void screen() {
        w32(0x801774F4, kObjects);
        for (uint32_t k = 0; k < 13; ++k) {
            for (uint32_t i = 0; i < 136; i += 4) w32(object(k) + i, 0);
            w32(object(k) + 0x64, kTemplates + 8 * k);
            w16(kTemplates + 8 * k + 2, uint16_t(100 + k));
        }
        w32(0x80178C1C, kCaptions);
        for (uint32_t n = 0; n < 16; ++n) {
            for (uint32_t k = 0; k < 3; ++k) w16(kButtonRows + 6 * n + 2 * k, uint16_t(0x7000 + 16 * n + k));
        }
        w16(kPanelId, kScreen);
    }

    uint32_t object(uint32_t k) const { return kObjects + 136 * k; }
    uint32_t entry(uint32_t at) const { return w16(at) - 0x100u; }
    int32_t confirm(uint32_t code) {
        drawn = 0;
        return call(func_80158318_ovl_c, {code});
    }
    // The simulated outcome of the next match; v0 of its result step.
    int32_t book(int32_t outcome) {
        outcomes = {outcome};
        return confirm(0x61C);
    }
    std::vector<uint8_t> row(uint32_t table, uint32_t i) const {
        const uint32_t r = table + 6 * i;
        return {w8(r), w8(r + 1), w8(r + 2)};
    }
    int32_t place_of(uint32_t e) const {
        for (uint32_t p = 0; p < 40; ++p) {
            if (w8(kRanking + p) == e) return int32_t(p);
        }
        return -1;
    }
    void expect_whole_ranking() const {
        std::set<uint32_t> entries;
        for (uint32_t p = 0; p < 40; ++p) entries.insert(w8(kRanking + p));
        EXPECT_EQ(entries.size(), 40u) << "the ranking is still a permutation";
    }
};

TEST_F(PrematchScheduleRun, FourStepsFromCardToAdvance) {
    // ---- step 1: the player alone, a plain match and holder slot 0 ----
    EXPECT_EQ(confirm(0x637), int32_t(kScreen));
    // Holder opponent (one draw), the player's record (20 shuffle draws and
    // 20 for the opponent's group), the plain record (two groups of 10).
    EXPECT_EQ(drawn, 1 + 20 + 20 + 40);
    EXPECT_EQ(w8(kCardReady), 1);
    EXPECT_EQ(w8(rec(0) + 0x1E), 0x00);
    EXPECT_EQ(w8(rec(2) + 0x1E), 0x10);
    EXPECT_EQ(w8(rec(3) + 0x1E), 0x00);
    EXPECT_EQ(entry(rec(0) + 0x12), 45u) << "the player's group holds place 5";
    const uint32_t opponent = entry(rec(0) + 0x14);
    EXPECT_TRUE(opponent >= 42 && opponent <= 49 && opponent != 45) << opponent;
    const uint32_t a = entry(rec(1) + 0x12), b = entry(rec(1) + 0x14);
    EXPECT_TRUE(a >= 60 && a < 70 && b >= 60 && b < 70 && a != b) << a << " " << b;
    EXPECT_EQ(entry(rec(2) + 0x12), 40u);
    EXPECT_EQ(entry(rec(2) + 0x14), 41u);
    EXPECT_EQ(w8(rec(0) + 0x1A), 0x12);
    EXPECT_EQ(w8(rec(2) + 0x1A), 0x40);
    EXPECT_EQ(w16(kButtonRow), 0xE) << "the player's match first";
    EXPECT_EQ(w16(kFocus), 10);

    // Starting the player's match: its game state, two entrants, the
    // player's controller and the step's setup byte.
    EXPECT_EQ(confirm(0x61A), 0x11);
    EXPECT_EQ(w16(kGameState), 0x0001);
    EXPECT_EQ(int16_t(w16(kEntrants)), 2);
    EXPECT_EQ(w32(0x800A24B0), 1u);
    EXPECT_EQ(w32(0x800A24B4), 0u);
    EXPECT_EQ(w8(kSetupByte), 0xC1);

    // The three results: the player wins, a draw, the holder loses.
    EXPECT_EQ(book(1), int32_t(kScreen));
    EXPECT_EQ(w8(rec(0) + 0x37), 1);
    EXPECT_EQ(w8(kSelection), 1) << "on to the next unplayed match";
    EXPECT_EQ(w16(kButtonRow), 0xD);
    EXPECT_EQ(book(3), int32_t(kScreen));
    EXPECT_EQ(book(2), int32_t(kScreen));
    EXPECT_EQ(w8(kHolders), 41) << "the holder's opponent took the slot";
    EXPECT_EQ(w16(kButtonRow), 0xF);
    EXPECT_EQ(w8(kSelection), 0xFF);
    EXPECT_EQ(row(kSingles, 5), (std::vector<uint8_t>{1, 0, 0}));
    EXPECT_EQ(row(kSingles, 0), (std::vector<uint8_t>{0, 1, 0}));
    EXPECT_EQ(row(kSingles, 1), (std::vector<uint8_t>{1, 0, 0}));
    EXPECT_EQ(row(kSingles, a - 40), (std::vector<uint8_t>{0, 0, 1}));
    EXPECT_EQ(row(kOwnSingles, 0), (std::vector<uint8_t>{1, 0, 0}));

    // Advance: the divisions are sorted, the step moves on with the draw
    // history's 126 draws, and the condition script of the step earns its
    // entry, announced through the flow.
    EXPECT_EQ(confirm(0x612), int32_t(kAnnouncement));
    EXPECT_EQ(drawn, 126);
    EXPECT_EQ(w8(kStep), 2);
    EXPECT_EQ(w8(kStepBefore), 1);
    EXPECT_EQ(w8(kCardReady), 0);
    expect_whole_ranking();
    EXPECT_LT(place_of(45), 2) << "the two winners head division 0";
    EXPECT_LT(place_of(41), 2);
    EXPECT_EQ(w16(kOwnSingles + 4), 1000);
    EXPECT_NE(w8(kAvailability) & (1u << kUnlockBit), 0);
    EXPECT_EQ(w8(kUnlockedList), kUnlockBit);
    EXPECT_EQ(w8(kUnlockedList + 1), 0xFF);
    EXPECT_EQ(w32(kRequestArg1), 9u);
    EXPECT_EQ(w32(kRequestArg2), kScreen);
    EXPECT_EQ(w16(kButtonRow), 0x207);

    // ---- step 2: the player and the second entry as one team ----
    EXPECT_EQ(confirm(0x637), int32_t(kScreen));
    EXPECT_EQ(drawn, 20 + 8 + 40);
    EXPECT_EQ(w8(rec(0) + 0x1E), 0x01);
    EXPECT_EQ(entry(rec(0) + 0x12), 45u);
    EXPECT_EQ(entry(rec(0) + 0x14), 46u);
    const uint32_t rival = entry(rec(0) + 0x16);
    EXPECT_TRUE(rival >= 88 && rival <= 94 && rival % 2 == 0) << rival;
    EXPECT_EQ(entry(rec(0) + 0x18), rival + 1);
    EXPECT_EQ(w8(rec(0) + 0x1A), 0x12);
    EXPECT_EQ(w8(rec(0) + 0x1B), 0x21) << "a team match keeps the second entry's mark";
    EXPECT_EQ(book(1), int32_t(kScreen));
    EXPECT_EQ(w16(kGameState), 0x0021);
    EXPECT_EQ(row(kTeamRows, 0), (std::vector<uint8_t>{1, 0, 0}));
    EXPECT_EQ(row(kTeamRows, (rival - 80) / 2), (std::vector<uint8_t>{0, 1, 0}));
    EXPECT_EQ(row(kOwnTeam, 0), (std::vector<uint8_t>{1, 0, 0}));
    EXPECT_EQ(book(2), int32_t(kScreen));
    EXPECT_EQ(w8(kSelection), 0xFF);
    // Into step 3, whose word asks for the unlock pass with the step.
    EXPECT_EQ(confirm(0x612), int32_t(kAnnouncement));
    EXPECT_EQ(w8(kStep), 3);
    EXPECT_EQ(w32(kRequestArg1), 5u);
    EXPECT_EQ(w32(kRequestArg3), 3u);
    EXPECT_EQ(w8(kUnlockedList), 0xFF) << "nothing new";

    // ---- step 3: the 25-place event ----
    EXPECT_EQ(confirm(0x637), int32_t(kScreen));
    // The player's record search and opponent, then the line-up's shuffle
    // of the 20 filled lower places.
    EXPECT_EQ(drawn, 20 + 20 + 40);
    EXPECT_EQ(w16(kButtonRow), 0xE);
    EXPECT_EQ(book(1), int32_t(kAnnouncement)) << "the player won the event";
    EXPECT_EQ(drawn, 40) << "the start draws the line-up again";
    EXPECT_EQ(int16_t(w16(kEntrants)), 25) << "the locked entry is not available";
    EXPECT_EQ(w16(0x800B5CF0), 0xB01);
    EXPECT_EQ(w16(0x800B5CC0), id_of(45));
    EXPECT_EQ(w16(0x800B5CCA), id_of(46));
    EXPECT_EQ(w16(kRecords), id_of(45)) << "record-table entry 0 is the player's";
    EXPECT_EQ(w8(kStatus + 2), 5);
    EXPECT_EQ(w16(rec(0) + 0x38), id_of(45));
    EXPECT_EQ(w8(rec(0) + 0x37), 0x0B);
    EXPECT_EQ(w8(kSetupByte), 0xC1);
    EXPECT_EQ(confirm(0x612), -1) << "nothing to announce: the screen stays";
    EXPECT_EQ(w8(kStep), 4);

    // ---- step 4: the bracket ----
    const uint32_t seeds[4] = {w8(kRanking), w8(kRanking + 1), w8(kRanking + 2), w8(kRanking + 3)};
    EXPECT_EQ(confirm(0x637), int32_t(kBoard));
    EXPECT_EQ(drawn, 40);
    EXPECT_EQ(int16_t(w16(kEntrants)), 8);
    std::set<uint32_t> entrants;
    for (uint32_t k = 0; k < 8; ++k) {
        const uint32_t e = entry(kRecords + 12 * k);
        EXPECT_EQ(e, entry(rec(k) + 0x12)) << k;
        if (k < 4) EXPECT_EQ(e, seeds[k]) << k;
        else EXPECT_GE(place_of(e), 20) << k;
        entrants.insert(e);
    }
    EXPECT_EQ(entrants.size(), 8u);
    EXPECT_EQ(w8(kSetupByte), 0xC0);
}

} // namespace
