// Competitions of several matches after a result: the league, bracket,
// series and ladder sequencers with their board animations (the bracket's
// marker along a path made from scripted board positions), the entries
// inside them, and the series step that picks a sequencer by game mode and
// turns its outcome into the next step.
#include <array>
#include <map>

#include "game_code/ovl_c_frames.hpp"
#include "prematch_panels_fixture.hpp"

// Runs the sequencers call by call and checks what each call leaves in the guest words they share:
// phase, progress, step and current pairing. In phase 1 with progress 0 a sequencer takes the
// pending result and may start an animation, which later calls carry on until it ends and an
// outcome is returned. The entry tests start routines in the middle, with a stack frame and
// registers filled by hand. The step tests replace the sequencers by fakes and look at the calls,
// panels and requests that follow from each outcome.
GAME_DECL(801229CC);
GAME_DECL(80122B94);
GAME_DECL(80122E70);
GAME_DECL(80123180);
GAME_DECL(801230A4);
GAME_DECL(801232E4);
GAME_DECL(801238E8);
GAME_DECL_IN(80123134, ovl_c);
GAME_DECL_IN(80123428, ovl_c);
GAME_DECL_IN(80123660, ovl_c);
GAME_DECL_IN(80123674, ovl_c);
GAME_DECL_IN(801239D8, ovl_c);
GAME_DECL_IN(80123A60, ovl_c);
GAME_DECL_IN(80123C10, ovl_c);
GAME_DECL_IN(80123E80, ovl_c);

namespace {

using namespace prematch_test;
namespace st = game_code::prematch::state;
namespace sb = game_code::ovl_c_frames::series_board;
namespace ss = game_code::ovl_c_frames::series_step;

constexpr uint32_t kModeWord = 0x8009D5F0;
constexpr uint32_t kSlotBound = 0x8009D5F4;
constexpr uint32_t kWinTarget = 0x8009D5F8;
constexpr uint32_t kPhase = 0x8009D600;
constexpr uint32_t kProgress = 0x8009D604;
constexpr uint32_t kStep = 0x8009D608;
constexpr uint32_t kPairing = 0x8009D60C;
constexpr uint32_t kPairings = 0x800A3180;
constexpr uint32_t kRanks = 0x800A43DC;
constexpr uint32_t kMatchData = 0x800A4188;
constexpr uint32_t kBoard = 0x80177014;
constexpr uint32_t kLadder = 0x8017762C;
constexpr uint32_t kShiftY = 0x80174918;
constexpr uint32_t kBoardObjects = 0x80590000;
constexpr uint32_t kLadderObjects = 0x805A0000;
constexpr uint32_t kPositions = 0x805B0000; // 4-byte position records of the ladder objects
constexpr uint32_t kMarker = kBoardObjects + 136;
constexpr uint32_t kCaller = 0x80101234;
constexpr uint32_t kSaved[7] = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77};

class PrematchSeries : public PrematchPanels {
protected:
    std::map<uint32_t, int32_t> results; // v0 of faked routines
    std::array<int16_t, 6> board{};      // the positions 0x8016A0BC writes

    void SetUp() override {
        PrematchPanels::SetUp();
        for (uint32_t a : {0x8011C8CCu, 0x80145278u, 0x80145718u, 0x80146A78u, 0x800F6474u, 0x80168110u,
                           0x801687BCu, 0x801449BCu, 0x80142BF0u, 0x80146208u, 0x801467EC, 0x80158FBCu,
                           0x800F9810u, 0x80157A34u, 0x8015821Cu, 0x800F85ACu, 0x800F8BC0u, 0x800FAF14u,
                           0x801447E8u, 0x80144F20u, 0x801442E4u, 0x80123680u}) {
            fake(a, [this, a](uint8_t*, zarnet_context* c) {
                const auto it = results.find(a);
                c->r2 = guest(uint32_t(it == results.end() ? 0 : it->second));
            });
        }
        fake(0x8016A0BC, [this](uint8_t*, zarnet_context* c) {
            for (uint32_t i = 0; i < 6; ++i) w16(U32(c->r6) + 2 * i, uint16_t(board[i]));
        });
        w32(kBoard, kBoardObjects);
        w32(kLadder, kLadderObjects);
        // Phase 1 with progress 0 is the idle state in which a result is accepted. Tests that jump
        // into an animation set both words, and often the step, themselves.
        w32(kPhase, 1);
        w32(kProgress, 0);
        // The scroll of 5 and the shift of 2.5 are added to the marker's x and y, so path point
        // (85, 20) is stored as (90, 22.5).
        w16(st::kScroll0, 5);
        zarnet_mem::write_f64(rdram, guest(kShiftY), 2.5);
        w16(st::kGameState, 5);
    }
    static uint32_t pairing(uint32_t k) { return kPairings + 8 * k; }
    // The last two bytes of the 8-byte record are signed. In the league and the bracket they are
    // entrant slots; the series sequencer adds wins and losses to them.
    void pair(uint32_t k, int8_t a, int8_t b) {
        w8(pairing(k) + 6, uint8_t(a));
        w8(pairing(k) + 7, uint8_t(b));
    }
    // Reads the pairing word again for each call, because the end of an animation can move it to
    // another record.
    int32_t run_sequencer(TranslatedFunc* f) { return call_low(f, {pairing(w32(kPairing))}); }
    // Calls until the phase is back at 1; the number of calls.
    int animate(TranslatedFunc* f, int32_t* last = nullptr) {
        int n = 0;
        int32_t v = -1;
        // Phase 3 counts as running too. The cap of 100 turns an animation that does not end into
        // a wrong count instead of a hang. If the phase is 1 from the start, nothing is called and
        // last receives -1.
        while (int32_t(w32(kPhase)) != 1 && n < 100) {
            v = run_sequencer(f);
            ++n;
        }
        if (last) *last = v;
        return n;
    }
    float fw(uint32_t a) const { return zarnet_mem::read_f32(rdram, guest(a)); }
    void fw(uint32_t a, float v) { zarnet_mem::write_f32(rdram, guest(a), v); }
};

TEST_F(PrematchSeries, LeagueBooksThePairAndAnimatesSixteenCalls) {
    w16(st::kEntrantCount, 6);
    w32(kPairing, 2);
    pair(2, 5, 2);
    w32(st::kMatchResult, 1);
    // The answer 9 differs from the current pairing 2, so the booked address shows that it comes
    // from this routine and not from the record passed in.
    results[0x800F6474] = 9;
    EXPECT_EQ(run_sequencer(func_801229CC), -1);
    const auto booked = calls_to(0x8011C8CC);
    ASSERT_EQ(booked.size(), 1u);
    EXPECT_EQ(booked[0].a0, pairing(9));
    EXPECT_EQ(booked[0].a1, 2u) << "b < a: the first entrant's win is the pair's second";
    EXPECT_EQ(calls_to(0x800F6474).at(0).a0, 5u);
    EXPECT_EQ(w32(kPhase), 2u);

    results[0x80145278] = 4;
    // Bits above the low 16 are set on purpose: they must not count. The state is 5 here, and with
    // a low half of 1 the same situation returns 1 in the table below.
    results[0x801687BC] = 0x10000; // low halfword 0
    int32_t v = 0;
    EXPECT_EQ(animate(func_801229CC, &v), 16);
    EXPECT_EQ(v, -1) << "no league table change";
    EXPECT_EQ(w32(kPairing), 4u);
    EXPECT_EQ(w32(kProgress), 0u);

    struct Case {
        uint16_t state;
        int32_t next, refresh, v;
    };
    // A negative next pairing decides first: the outcome is 0 and the pairing word keeps 2, even
    // with a refresh. Given a next pairing and a refresh, mode 5 returns 1 but mode 1 returns -1.
    // One call is enough for each case, since 250 + 7 = 257 is past the end of the animation.
    for (const Case& c : {Case{5, 4, 1, 1}, Case{5, -1, 1, 0}, Case{1, 4, 1, -1}, Case{1, -1, 0, 0}}) {
        w32(kPhase, 2);
        w32(kProgress, 250);
        w32(kStep, 7);
        w32(kPairing, 2);
        w16(st::kGameState, c.state);
        results[0x80145278] = c.next;
        results[0x801687BC] = c.refresh;
        EXPECT_EQ(run_sequencer(func_801229CC), c.v) << c.state << " " << c.next;
        EXPECT_EQ(int32_t(w32(kPairing)), c.next < 0 ? 2 : c.next);
    }

    // No result (4): stored as nothing, and no animation starts.
    calls.clear();
    w32(st::kMatchResult, 4);
    EXPECT_EQ(run_sequencer(func_801229CC), -1);
    EXPECT_EQ(w32(kPhase), 1u);
    EXPECT_EQ(calls_to(0x8011C8CC).at(0).a1, 0u);
    // An entrant outside the league books nothing.
    calls.clear();
    // With six entrants the slots run from 0 to 5, so 6 is the first one outside.
    pair(2, 6, 1);
    w32(st::kMatchResult, 2);
    run_sequencer(func_801229CC);
    EXPECT_TRUE(calls_to(0x8011C8CC).empty());
    EXPECT_EQ(w32(kPhase), 2u) << "the animation runs all the same";
}

TEST_F(PrematchSeries, BracketFinalAfterThirteenCalls) {
    w16(st::kEntrantCount, 8);
    // With eight entrants the last match is pairing 6, and its winner and loser go to the record
    // after it, number 7. That record starts with -1 in both bytes so that the stores can be seen.
    w32(kPairing, 6);
    pair(6, 3, 5);
    pair(7, -1, -1);
    w32(kSlotBound, 4);
    w32(st::kMatchResult, 2);
    EXPECT_EQ(run_sequencer(func_801232E4), -1);
    EXPECT_EQ(calls_to(0x8011C8CC).at(0).a1, 2u);
    // The halfword is 0x1300 plus the winner's slot, and 0x80 more from the slot bound up: slot 5
    // with bound 4 gives 0x1385, while slot 1 further down gives 0x1301.
    EXPECT_EQ(w16(kMarker + 0x60), 0x1385u) << "slot 5 is in the board's second half";
    EXPECT_EQ(int16_t(w16(st::kPairFirst)), -1);
    results[0x80145718] = 0;
    int32_t v = 0;
    EXPECT_EQ(animate(func_801232E4, &v), 13);
    EXPECT_EQ(v, 5) << "the winner's slot";
    EXPECT_EQ(int8_t(w8(pairing(7) + 6)), 5);
    EXPECT_EQ(int8_t(w8(pairing(7) + 7)), 3);
    EXPECT_EQ(w32(kPairing), 7u);
    EXPECT_EQ(w16(st::kPairFirst), 5u);
    EXPECT_EQ(w16(st::kPairSecond), 3u);
    EXPECT_EQ(w16(kMarker + 0x4A) & 1, 1) << "hidden once the animation ends";

    // A middle pairing sends the winner on to its next record's second slot.
    w32(kPairing, 2);
    pair(2, 1, 6);
    w32(st::kMatchResult, 1);
    w32(kPhase, 1);
    run_sequencer(func_801232E4);
    EXPECT_EQ(w16(kMarker + 0x60), 0x1301u);
    // The answer holds the next record in its low bits and the choice of slot in bit 0x80: 0x85
    // sends winner 1 to the second byte of record 5. The 0 used for the final above means that no
    // match follows, so the winner's slot is returned instead of -1.
    results[0x80145718] = 0x85;
    EXPECT_EQ(animate(func_801232E4, &v), 13);
    EXPECT_EQ(v, -1);
    EXPECT_EQ(int8_t(w8(pairing(5) + 7)), 1);
    EXPECT_EQ(calls_to(0x80146A78).at(0).a0, 2u);

    // Both counted: booked as 0, no animation.
    calls.clear();
    // Result 3 is treated differently by the two sequencers: the bracket books it as 0, while the
    // series one books it as 3 and adds to both counts.
    w32(st::kMatchResult, 3);
    run_sequencer(func_801232E4);
    EXPECT_EQ(calls_to(0x8011C8CC).at(0).a1, 0u);
    EXPECT_EQ(w32(kPhase), 1u);

    // A final beyond the 16 pairing records is not written.
    w16(st::kEntrantCount, 20);
    w32(kPhase, 2);
    // 255 + 1 = 256 ends the animation in this one call. With 20 entrants the outcome would go to
    // record 19, whose pattern must stay, yet the winner is still returned and published as the
    // first of the pair.
    w32(kProgress, 255);
    w32(kStep, 1);
    w32(st::kMatchResult, 1);
    results[0x80145718] = 0;
    w32(pairing(19), 0xA5A5A5A5);
    EXPECT_EQ(run_sequencer(func_801232E4), 1);
    EXPECT_EQ(w32(pairing(19)), 0xA5A5A5A5u);
    EXPECT_EQ(w16(st::kPairFirst), 1u);
}

TEST_F(PrematchSeries, BracketMarkerAlongItsPath) {
    w16(st::kEntrantCount, 8);
    w32(kPairing, 1);
    // Without a win for the first entrant the path starts at the fourth board value, not at the
    // second, which is why the second is 0 in the table.
    w32(st::kMatchResult, 0);
    struct Case {
        const char* name;
        std::array<int16_t, 6> board; // a, y if first won, b, y otherwise, x1, y1
        int32_t progress;
        float x, y;
        bool hidden;
    };
    // The marker covers the x distance first and then the y distance, by progress * (|dx| + |dy|)
    // / 256 cut to a whole number. From (10, 20) to (110, 70) the length is 150: progress 128
    // gives 75, so x is 85 and y still 20; 255 gives 149, which is all 100 of x and 49 of y.
    // Backwards, 100 gives 58 and x is 110 - 58 = 52. In the truncation case 3 * 100 / 256 gives
    // 1.
    const Case cases[] = {
        {"nothing runs", {10, 0, 10, 20, 110, 70}, 0, 0, 0, true},
        {"halfway: along x", {10, 0, 10, 20, 110, 70}, 128, 85 + 5, 20 + 2.5f, false},
        {"near the end: along y", {10, 0, 10, 20, 110, 70}, 255, 110 + 5, 69 + 2.5f, false},
        {"backwards along x", {110, 0, 110, 70, 10, 20}, 100, 52 + 5, 70 + 2.5f, false},
        {"progress share truncated", {0, 0, 0, 0, 0, 100}, 3, 0 + 5, 1 + 2.5f, false},
        {"a path of one point", {40, 0, 40, 30, 40, 30}, 128, 40 + 5, 30 + 2.5f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        board = c.board;
        w16(kMarker + 0x4A, 0x00F0);
        fw(kMarker + 0x40, 0);
        fw(kMarker + 0x44, 0);
        w32(kPhase, 1);
        w32(kProgress, uint32_t(c.progress));
        run_sequencer(func_801232E4);
        // Bit 0 hides the marker and the bits of 0xF0 must be kept. At progress 0 it is hidden; at
        // any other progress tried here it stays visible and its coordinates are written.
        EXPECT_EQ(w16(kMarker + 0x4A), c.hidden ? 0x00F1u : 0x00F0u);
        if (c.hidden) continue;
        EXPECT_EQ(w8(kMarker + 0x56), 0xFFu);
        EXPECT_EQ(fw(kMarker + 0x40), c.x);
        EXPECT_EQ(fw(kMarker + 0x44), c.y);
    }
}

TEST_F(PrematchSeries, PathRecordFromBoardPositions) {
    struct Case {
        int16_t n;
        int32_t k, result;
        std::array<int16_t, 6> board;
        std::array<int16_t, 4> path;
        uint32_t a1;
        int32_t v;
    };
    // The start x comes from board values 0 and 2: the smaller if neither is negative (6 and 2
    // give 2), otherwise the larger (-3 and -7 give -3, -3 and 4 give 4). The start y is value 1
    // and the return value 1 if the first entrant won; otherwise value 3 and 0, also for result 4.
    // The last match of 12 entrants differs: its path runs from values 4 and 5 to (0, 24), and the
    // position is asked for pairing 8 or 9 depending on the winner.
    const Case cases[] = {
        {8, 2, 1, {5, 7, 5, 9, 30, 40}, {5, 7, 30, 40}, 2, 1},
        {8, 2, 2, {-3, 7, -7, 9, 30, 40}, {-3, 9, 30, 40}, 2, 0},
        {8, 2, 2, {-3, 7, 4, 9, 30, 40}, {4, 9, 30, 40}, 2, 0},
        {8, 2, 1, {0, 7, -2, 9, 30, 40}, {0, 7, 30, 40}, 2, 1},
        {8, 2, 1, {6, 7, 2, 9, 30, 40}, {2, 7, 30, 40}, 2, 1},
        {8, 2, 4, {2, 7, 6, 9, 30, 40}, {2, 9, 30, 40}, 2, 0},
        {12, 10, 1, {0, 0, 0, 0, 30, 40}, {30, 40, 0, 24}, 8, 1},
        {12, 10, 2, {0, 0, 0, 0, 30, 40}, {30, 40, 0, 24}, 9, 0},
        {8, 6, 1, {1, 2, 3, 4, 5, 6}, {1, 2, 5, 6}, 6, 1},
    };
    const uint32_t path = 0x805C0000;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "n " << c.n << " k " << c.k << " r " << c.result);
        w16(st::kEntrantCount, uint16_t(c.n));
        w32(kPairing, uint32_t(c.k));
        w32(st::kMatchResult, uint32_t(c.result));
        board = c.board;
        calls.clear();
        EXPECT_EQ(call_low(func_80123180, {path}), c.v);
        for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(int16_t(w16(path + 2 * i)), c.path[i]) << i;
        const auto asked = calls_to(0x8016A0BC);
        ASSERT_EQ(asked.size(), 1u);
        EXPECT_EQ(asked[0].a0, kModeWord);
        EXPECT_EQ(asked[0].a1, c.a1);
    }
}

TEST_F(PrematchSeries, SeriesToAWinTargetOfThree) {
    w32(kWinTarget, 3);
    w32(kSlotBound, 0); // loss limit 5
    for (uint32_t i = 0; i < 16; ++i) {
        w8(st::kSlotSettings + i, uint8_t(0x40 + i));
    }
    struct Case {
        const char* name;
        int8_t a, b;
        int32_t result, v;
        int8_t a2, b2;
    };
    // Result 2 adds to the first count, 1 to the second and 3 to both, and the sums go to record
    // 1. Three in the first count gives outcome 1, five in the second gives 0, both at once give
    // 2, and -1 means that the series goes on.
    const Case cases[] = {
        {"third win", 2, 4, 2, 1, 3, 4},
        {"third win and fifth loss at once", 2, 4, 3, 2, 3, 5},
        {"fifth loss", 2, 4, 1, 0, 2, 5},
        {"goes on", 1, 2, 2, -1, 2, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        w32(kPairing, 0);
        pair(0, c.a, c.b);
        pair(1, 0, 0);
        w32(st::kMatchResult, uint32_t(c.result));
        w32(kPhase, 1);
        calls.clear();
        EXPECT_EQ(run_sequencer(func_80122B94), -1);
        EXPECT_EQ(calls_to(0x8011C8CC).at(0).a1, uint32_t(c.result));
        // The two bytes also serve as indexes into the match data, whose entries are 12 bytes
        // apart: settings 0 to 7 go to entry a and 8 to 15 to entry b.
        for (uint32_t i = 0; i < 8; ++i) {
            EXPECT_EQ(w8(kMatchData + 12 * uint32_t(c.a) + i), 0x40 + i);
            EXPECT_EQ(w8(kMatchData + 12 * uint32_t(c.b) + i), 0x48 + i);
        }
        int32_t v = 0;
        int n = 0;
        // animate() does not fit here: when the series goes on, the phase passes from 2 to 3 and
        // not to 1, so both animations would be counted as one. This loop stops at that change,
        // and it keeps passing record 0 although the pairing word moves to 1.
        do {
            v = call_low(func_80122B94, {pairing(0)});
            ++n;
        } while (v == -1 && int32_t(w32(kPhase)) == 2 && n < 100);
        EXPECT_EQ(n, 16);
        EXPECT_EQ(v, c.v);
        EXPECT_EQ(int8_t(w8(pairing(1) + 6)), c.a2);
        EXPECT_EQ(int8_t(w8(pairing(1) + 7)), c.b2);
        if (c.v == -1) {
            EXPECT_EQ(w32(kPhase), 3u);
            EXPECT_EQ(w32(kPairing), 1u);
            EXPECT_EQ(animate(func_80122B94), 16) << "the second animation";
        }
    }

    // An entrant slot outside the record table gets no match data.
    w32(kPairing, 0);
    pair(0, -1, 50);
    w32(kPhase, 1);
    w32(kProgress, 0);
    w32(st::kMatchResult, 1);
    // Entry -1 would lie 12 bytes before the match data and entry 50 would lie 600 bytes after its
    // start. Both words must stay as they are, while the animation starts all the same.
    const uint32_t before = w32(kMatchData - 12), after = w32(kMatchData + 12 * 50);
    run_sequencer(func_80122B94);
    EXPECT_EQ(w32(kMatchData - 12), before);
    EXPECT_EQ(w32(kMatchData + 12 * 50), after);
    EXPECT_EQ(w32(kPhase), 2u);
}

// Adds a ladder of eight entrants. Each 136-byte object holds its place at +0x61 and, at +0x64, a
// pointer to a position record of two halfwords. The positions are x = 10 * i and y = -i, so a
// coordinate found later tells whose position it was.
class PrematchLadder : public PrematchSeries {
protected:
    static constexpr uint32_t kCount = 8;

    void SetUp() override {
        PrematchSeries::SetUp();
        w16(st::kSecondCount, kCount);
        for (uint32_t i = 0; i < kCount; ++i) {
            const uint32_t o = object(i);
            for (uint32_t b = 0; b < 136; b += 4) w32(o + b, 0);
            w8(o + 0x61, uint8_t(i));
            w32(o + 0x64, kPositions + 4 * i);
            w16(kPositions + 4 * i, uint16_t(10 * i));
            w16(kPositions + 4 * i + 2, uint16_t(-int16_t(i)));
        }
        // The new layout swaps the places of entrants 0 and 2.
        fake(0x801449BC, [this](uint8_t*, zarnet_context*) {
            // The routine has to note who holds which place before this call, because afterwards
            // the old places are gone. Object 0 now has place 2, which entrant 2 held, and so it
            // must move to x = 20.
            w8(object(0) + 0x61, 2);
            w8(object(2) + 0x61, 0);
        });
    }
    static uint32_t object(uint32_t i) { return kLadderObjects + 136 * i; }
    void ranks(std::array<uint8_t, kCount> r) {
        for (uint32_t i = 0; i < kCount; ++i) w8(kRanks + i, r[i]);
    }
    std::array<uint8_t, kCount> ranks() const {
        std::array<uint8_t, kCount> r{};
        for (uint32_t i = 0; i < kCount; ++i) r[i] = uint8_t(w8(kRanks + i));
        return r;
    }
};

TEST_F(PrematchLadder, WinnerTakesTheRankAndEveryoneBetweenMovesDown) {
    struct Case {
        const char* name;
        int16_t first, second;
        int32_t result;
        std::array<uint8_t, kCount> before, after;
    };
    // The winner gets the loser's rank, and everyone from that rank up to the winner's old one
    // moves down by one. When rank 7 beats rank 3, ranks 3, 4, 5 and 6 become 4, 5, 6 and 7, while
    // 8, 10 and 14 stay. The limit holds for the loser alone: its 10 becomes 14 instead of 11,
    // while another entrant may go from 10 to 11.
    const Case cases[] = {
        {"7 beats 3", 2, 0, 1, {3, 5, 7, 10, 14, 4, 6, 8}, {3 + 1, 6, 3, 10, 14, 5, 7, 8}},
        {"the second entrant wins", 0, 2, 2, {3, 5, 7, 10, 14, 4, 6, 8}, {4, 6, 3, 10, 14, 5, 7, 8}},
        {"a loser past 10 leaves the ladder", 1, 0, 1, {10, 12, 11, 14, 9, 2, 3, 4}, {14, 10, 12, 14, 9, 2, 3, 4}},
        {"others pass 10 freely", 1, 4, 1, {10, 12, 11, 14, 9, 2, 3, 4}, {11, 9, 12, 14, 10, 2, 3, 4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ranks(c.before);
        w16(st::kPairFirst, uint16_t(c.first));
        w16(st::kPairSecond, uint16_t(c.second));
        w32(st::kMatchResult, uint32_t(c.result));
        w32(kPhase, 1);
        w32(kProgress, 0);
        // The fake swapped two places in the case before, so the place bytes are put back to one
        // place per entrant in order.
        for (uint32_t i = 0; i < kCount; ++i) w8(object(i) + 0x61, uint8_t(i));
        EXPECT_EQ(run_sequencer(func_80122E70), 0);
        EXPECT_EQ(ranks(), c.after);
        EXPECT_EQ(w32(kPhase), 3u);
        EXPECT_EQ(w32(kProgress), 1u);
    }
    // Placement: each object goes where the entrant that had its new place stood.
    EXPECT_EQ(fw(object(0) + 0x40), 20.0f);
    EXPECT_EQ(fw(object(0) + 0x44), -2.0f);
    EXPECT_EQ(fw(object(2) + 0x40), 0.0f);
    EXPECT_EQ(fw(object(5) + 0x40), 50.0f);
    const auto lit = calls_to(0x80142BF0);
    // The log is not cleared between the four cases, so it holds 4 * 8 = 32 calls, one per object
    // and run.
    ASSERT_EQ(lit.size(), 4 * kCount);
    EXPECT_EQ(lit[0].a0, object(0));
    EXPECT_EQ(lit[0].a1, 5u);
    EXPECT_EQ(lit[0].a2, 0x50u);
    EXPECT_EQ(lit[0].a3, 0xA0u);
    EXPECT_EQ(animate(func_80122E70), 16);

    struct Still {
        const char* name;
        int16_t first, second;
        int32_t result, progress;
    };
    // Each of these keeps ranks and phase unchanged: a result of 4, a progress that is not 0, a
    // winner whose rank 3 is already ahead of the loser's 7, and a winner slot of -1.
    for (const Still& c : {Still{"no result", 2, 0, 4, 0}, Still{"animating", 2, 0, 1, 5},
                           Still{"the better one won", 0, 2, 1, 0}, Still{"no winner slot", -1, 0, 1, 0}}) {
        SCOPED_TRACE(c.name);
        ranks({3, 5, 7, 10, 14, 4, 6, 8});
        w16(st::kPairFirst, uint16_t(c.first));
        w16(st::kPairSecond, uint16_t(c.second));
        w32(st::kMatchResult, uint32_t(c.result));
        w32(kPhase, 1);
        w32(kProgress, uint32_t(c.progress));
        EXPECT_EQ(run_sequencer(func_80122E70), 0);
        EXPECT_EQ(ranks(), (std::array<uint8_t, kCount>{3, 5, 7, 10, 14, 4, 6, 8}));
        EXPECT_EQ(w32(kPhase), 1u);
    }
}

TEST_F(PrematchLadder, PositionsOutsideTheMapAreSkipped) {
    ranks({3, 5, 7, 10, 14, 4, 6, 8});
    // Place 200 is beyond the 16-byte place map. Object 6 is therefore neither moved nor passed to
    // 0x80142BF0, a message goes to stderr, and the other seven objects are handled as usual.
    w8(object(6) + 0x61, 200);
    w16(st::kPairFirst, 2);
    w16(st::kPairSecond, 0);
    w32(st::kMatchResult, 1);
    fw(object(6) + 0x40, 123.0f);
    EXPECT_EQ(run_sequencer(func_80122E70), 0);
    EXPECT_EQ(fw(object(6) + 0x40), 123.0f) << "its place is unknown: it stays";
    EXPECT_EQ(calls_to(0x80142BF0).size(), kCount - 1);
    EXPECT_NE(run_stderr().find("ladder position"), std::string::npos);
}

// ---- entries inside the sequencers ---------------------------------------------------------------

class PrematchSeriesEntries : public PrematchLadder {
protected:
    // Builds the frame as the start of the routine would leave it, with marked values for s0 to s6
    // and the return address, and returns its address. The ra register holds a different address,
    // so an entry that returns without loading ra from the frame fails in restored().
    uint32_t board_frame() {
        reset_context();
        ctx.r31 = guest(0x80999999);
        const uint32_t at = push_frame(sb::kSize);
        for (uint32_t i = 0; i < 7; ++i) frame_word(int(sb::kS0 + 4 * i), kSaved[i]);
        frame_word(int(sb::kRa), kCaller);
        return at;
    }
    // s0 .. s`last` and (with `ra`) the return address from the frame; the
    // stack closed.
    void restored(uint32_t last = 6, bool ra = true) {
        EXPECT_EQ(U32(ctx.r29), game_test::kStackTop);
        if (ra) EXPECT_EQ(U32(ctx.r31), kCaller);
        for (uint32_t i = 0; i <= last; ++i) EXPECT_EQ(reg(16 + int(i)), kSaved[i]) << "s" << i;
    }
};

TEST_F(PrematchSeriesEntries, LadderPlacementLoopEntries) {
    // The whole routine as the reference.
    ranks({3, 5, 7, 10, 14, 4, 6, 8});
    w16(st::kPairFirst, 2);
    w16(st::kPairSecond, 0);
    w32(st::kMatchResult, 1);
    run_sequencer(func_80122E70);
    std::vector<float> full;
    for (uint32_t i = 0; i < kCount; ++i) full.push_back(fw(object(i) + 0x40));

    // From the loop head at entrant 3 with the map the routine made: the
    // objects before it keep what they had.
    for (uint32_t i = 0; i < kCount; ++i) fw(object(i) + 0x40, -1.0f);
    w32(kPhase, 1);
    const uint32_t at = board_frame();
    const uint32_t map = at + sb::kLocal;
    // The map leads from a place to its entrant, with 0xFF where nobody stands. Entrants 3 to 7
    // map to themselves, as in the full run, so their x must come out the same, while objects 0 to
    // 2 keep the -1 written above.
    for (uint32_t i = 0; i < 16; ++i) w8(map + i, uint8_t(i < kCount ? i : 0xFF));
    w8(map + 0, 2);
    w8(map + 2, 0);
    w8(object(0) + 0x61, 0);
    w8(object(2) + 0x61, 2);
    // These registers are the whole state of the loop: s0 the current object, s1 its index, s2 the
    // map and s3 the first object.
    reg(16, object(3)), reg(17, 3), reg(18, map), reg(19, kLadderObjects);
    ASSERT_TRUE(run(func_801230A4));
    EXPECT_EQ(v0(), 0u);
    restored();
    for (uint32_t i = 0; i < kCount; ++i) EXPECT_EQ(fw(object(i) + 0x40), i < 3 ? -1.0f : full[i]) << i;
    EXPECT_EQ(w32(kPhase), 3u);

    // The loop test: with the next index below the count, on from there;
    // at the count, the routine ends.
    for (uint32_t i = 0; i < kCount; ++i) fw(object(i) + 0x40, -1.0f);
    board_frame();
    for (uint32_t i = 0; i < 16; ++i) w8(map + i, uint8_t(i < kCount ? i : 0xFF));
    // At the loop test s1 is already the next index, while s0 still points to the object just
    // done. The entry has to move s0 on itself: object 7 gets placed and object 6 keeps its -1. v0
    // carries the count that the index is compared with.
    reg(16, object(6)), reg(17, 7), reg(18, map), reg(19, kLadderObjects), reg(2, kCount);
    ASSERT_TRUE(run(func_80123134_ovl_c));
    restored();
    EXPECT_EQ(fw(object(7) + 0x40), full[7]);
    EXPECT_EQ(fw(object(6) + 0x40), -1.0f);
    w32(kPhase, 1);
    board_frame();
    // Index 8 has reached the count 8, so the entry goes straight to the end of the routine, which
    // sets phase 3 and progress 1 as after a full run.
    reg(16, object(7)), reg(17, kCount), reg(18, map), reg(19, kLadderObjects), reg(2, kCount);
    ASSERT_TRUE(run(func_80123134_ovl_c));
    restored();
    EXPECT_EQ(w32(kPhase), 3u);
    EXPECT_EQ(w32(kProgress), 1u);
}

TEST_F(PrematchSeriesEntries, BracketFinalStoreAndEpilogues) {
    w16(st::kEntrantCount, 8);
    w32(kProgress, 128);
    board = {10, 0, 10, 20, 110, 70};
    const uint32_t at = board_frame();
    const uint32_t path = at + sb::kLocal;
    const int16_t points[4] = {10, 20, 110, 70};
    for (uint32_t i = 0; i < 4; ++i) w16(path + 2 * i, uint16_t(points[i]));
    // s1 is the winner's slot and s2 the loser's, so record 7 gets 6 and 1, and 6 is returned. s3
    // points to the path just written into the frame; halfway along it x is 85, and the scroll of
    // 5 makes it the 90 checked below.
    reg(16, kMarker), reg(17, 6), reg(18, 1), reg(19, path);
    ASSERT_TRUE(run(func_80123428_ovl_c));
    EXPECT_EQ(v0(), 6u);
    restored();
    EXPECT_EQ(w8(pairing(7) + 6), 6u);
    EXPECT_EQ(w8(pairing(7) + 7), 1u);
    EXPECT_EQ(w16(st::kPairFirst), 6u);
    EXPECT_EQ(w32(kPairing), 7u);
    EXPECT_EQ(w32(kPhase), 1u);
    EXPECT_EQ(fw(kMarker + 0x40), 90.0f);

    board_frame();
    reg(2, 0xFFFFFFFF), reg(22, 0xABC), reg(31, 0xDEF);
    ASSERT_TRUE(run(func_80123660_ovl_c));
    EXPECT_EQ(int32_t(v0()), -1);
    restored(5, false);
    EXPECT_EQ(reg(22), 0xABCu) << "s6 and ra were restored before";
    EXPECT_EQ(reg(31), 0xDEFu);

    board_frame();
    // At this entry only s0 is still to be loaded: s1 keeps 0x999 instead of taking 0x22 from the
    // frame, and the value in v0 is passed on.
    reg(2, 4), reg(17, 0x999), reg(31, 0xDEF);
    ASSERT_TRUE(run(func_80123674_ovl_c));
    EXPECT_EQ(v0(), 4u);
    restored(0, false);
    EXPECT_EQ(reg(17), 0x999u);
}

// ---- series step ---------------------------------------------------------------------------------

class PrematchSeriesStep : public PrematchSeries {
protected:
    void SetUp() override {
        PrematchSeries::SetUp();
        for (uint32_t a : {0x801229CCu, 0x801232E4u, 0x80122B94u, 0x80122E70u}) {
            fake(a, [this, a](uint8_t*, zarnet_context* c) {
                const auto it = results.find(a);
                // A sequencer without a scripted outcome answers -1, meaning that the competition
                // goes on. The 0 that the base class uses would count as a decision for slot 0.
                c->r2 = guest(uint32_t(it == results.end() ? -1 : it->second));
            });
        }
        w32(kPairing, 3);
        pair(3, 4, 6);
        w32(st::kMatchResult, 1);
        w16(st::kPanelId, 8);
        w32(st::kSelection, uint32_t(-1));
        w32(0x80178C1C, 0x805D0000); // panel 31's objects
    }
    // Returns the first of the four sequencers found in the log, or 0 if none ran.
    uint32_t sequencer() const {
        for (const auto& c : calls) {
            for (uint32_t a : {0x801229CCu, 0x801232E4u, 0x80122B94u, 0x80122E70u}) {
                if (c.vram == a) return a;
            }
        }
        return 0;
    }
    // Clears the log, so that it covers this one call, and runs the step on the low stack with
    // marked s0 to s2. The routine must hand back these registers, the stack pointer and ra
    // unchanged.
    void step() {
        calls.clear();
        reset_context();
        ctx.r29 = guest(kLowStack);
        ctx.r31 = guest(kCaller);
        for (uint32_t i = 0; i < 3; ++i) reg(16 + int(i), kSaved[i]);
        ASSERT_TRUE(run(func_801238E8));
        EXPECT_EQ(U32(ctx.r29), kLowStack);
        EXPECT_EQ(U32(ctx.r31), kCaller);
        for (uint32_t i = 0; i < 3; ++i) EXPECT_EQ(reg(16 + int(i)), kSaved[i]);
    }
};

TEST_F(PrematchSeriesStep, SequencerByModeAndTheWait) {
    struct Case {
        const char* name;
        uint16_t state;
        uint32_t board, setup, selection_low;
        int16_t entrants;
        uint32_t sequencer;
    };
    // The board word tells the league (1) from the bracket in modes 1 and 4, but mode 5 runs the
    // bracket sequencer even with a 1. Mode 1 runs a sequencer only with bit 0x40 in the setup
    // byte. In mode 7 the same bit of the selection byte picks the ladder, and two entrants mean
    // no sequencer.
    const Case cases[] = {
        {"mode 1 without its flag", 1, 1, 0, 0, 4, 0},
        {"mode 1 league", 1, 1, 0x40, 0, 4, 0x801229CC},
        {"mode 1 bracket", 1, 0, 0x40, 0, 4, 0x801232E4},
        {"mode 4 league", 4, 1, 0, 0, 4, 0x801229CC},
        {"mode 4 bracket", 4, 2, 0, 0, 4, 0x801232E4},
        {"mode 4 pairing stage: nothing at all", 0x1004, 1, 0, 0, 2, 0},
        {"mode 5", 5, 1, 0, 0, 4, 0x801232E4},
        {"mode 6", 6, 0, 0, 0, 4, 0x80122B94},
        {"mode 7 ladder", 7, 0, 0, 0x40, 4, 0x80122E70},
        {"mode 7 bracket", 7, 0, 0, 0, 4, 0x801232E4},
        {"mode 7 pair", 7, 0, 0, 0, 2, 0},
        {"mode 0", 0, 0, 0x40, 0x40, 4, 0},
        {"mode 3", 3, 0, 0x40, 0x40, 4, 0},
        {"mode 9", 9, 0, 0x40, 0x40, 4, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        w16(st::kGameState, c.state);
        w32(kModeWord, c.board);
        w8(0x800B5D3E, uint8_t(c.setup));
        // This is the low byte of the big-endian word at 0x800A35AC, which later tests write as a
        // whole.
        w8(0x800A35AF, uint8_t(c.selection_low));
        w16(st::kEntrantCount, uint16_t(c.entrants));
        // While the board animates the step waits with the result pending.
        w32(kProgress, 7);
        w32(st::kMatchResult, 1);
        step();
        EXPECT_EQ(sequencer(), c.sequencer);
        // The two exceptions clear the result in the first step although the progress is 7. The
        // other cases wait even when no sequencer is picked, as modes 0, 3 and 9 show.
        const bool waits = c.state != 0x1004 && !(c.state == 7 && c.entrants == 2);
        EXPECT_EQ(w32(st::kMatchResult), waits ? 1u : 0u);
        w32(kProgress, 0);
        step();
        EXPECT_EQ(w32(st::kMatchResult), 0u) << "booked";
    }
}

TEST_F(PrematchSeriesStep, OutcomesByMode) {
    struct Case {
        const char* name;
        uint16_t state;
        uint32_t board;
        int32_t outcome, selection;
        std::vector<uint32_t> called; // in order, among the routines below
        uint32_t request, arg1, arg2, arg3;
        int16_t panel;
    };
    const std::initializer_list<uint32_t> watched = {0x801467EC, 0x80146208, 0x800F9810, 0x80123680, 0x80158FBC,
                                                     0x8015821C, 0x80157A34, 0x800F85AC, 0x800F8BC0, 0x801449BC,
                                                     0x800FAF14};
    // A decided league in modes 1 and 5 raises flow request 0x25 and leaves the panel at 8, while
    // the other decisions of modes 1, 5, 6 and 7 take the panel from a routine's answer. In the
    // requests arg3 is the outcome. In mode 5 arg2 is 1 with selection -1 and 9 with selection 0,
    // so 0 counts as a selection.
    const Case cases[] = {
        {"mode 1 next pairing", 1, 0, -1, -1, {0x80146208, 0x800F9810}, 0, 0, 0, 0, 8},
        {"mode 1 pairing stage", 0x1001, 0, 3, -1, {0x801467EC}, 0, 0, 0, 0, 21},
        {"mode 1 league decided: only the flow request", 1, 1, 3, -1, {}, 0x25, 3 | 2, 0, 3, 8},
        {"mode 1 bracket decided", 1, 0, 3, -1, {0x80123680, 0x80158FBC, 0x800F9810, 0x8015821C, 0x80157A34}, 0, 0,
         0, 3, 12},
        {"mode 4 goes on", 4, 0, -1, -1, {0x800F85AC, 0x80146208}, 0, 0, 0, 0, 8},
        {"mode 5 goes on", 5, 0, -1, -1, {0x800F8BC0, 0x80146208}, 0, 0, 0, 0, 8},
        {"mode 6 goes on", 6, 0, -1, -1, {0x80146208}, 0, 0, 0, 0, 8},
        {"mode 5 league decided", 5, 1, 2, -1, {}, 0x25, 2, 1, 2, 8},
        {"mode 5 league decided with a selection", 5, 1, 2, 0, {}, 0x25, 2, 9, 2, 8},
        {"mode 6 teams decided", 6, 2, 1, -1, {0x80157A34}, 0, 0, 0, 1, 12},
        {"mode 5 bracket decided", 5, 0, 1, -1, {0x80123680, 0x80157A34}, 0, 0, 0, 1, 12},
        {"mode 7 goes on", 7, 0, -1, -1, {0x80146208, 0x800FAF14}, 0, 0, 0, 0, 8},
        {"mode 7 decided", 7, 0, 1, -1, {0x801449BC, 0x800FAF14}, 0, 0, 0, 0, 30},
        {"mode 2", 2, 0, 1, -1, {}, 0, 0, 0, 0, 8},
    };
    // The answers differ so that the panel shows whose was stored last: a decided bracket in mode
    // 1 ends with 12 from 0x80157A34, not with 11 from 0x80158FBC.
    results[0x801467EC] = 21;
    results[0x80158FBC] = 11;
    results[0x8015821C] = 1;
    results[0x80157A34] = 12;
    results[0x801449BC] = 30;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        w16(st::kGameState, c.state);
        w32(kModeWord, c.board);
        w8(0x800B5D3E, 0x40);
        w8(0x800A35AF, 0);
        w16(st::kEntrantCount, (c.state & 0x1000) ? 2 : 4);
        w32(st::kSelection, uint32_t(c.selection));
        w32(0x800A35AC, 0);
        for (uint32_t a : {0x801229CCu, 0x801232E4u, 0x80122B94u}) results[a] = c.outcome;
        for (uint32_t w : {st::kFlowRequest, st::kRequestArg1, st::kRequestArg2, st::kRequestArg3}) w32(w, 0);
        w16(st::kPanelId, 8);
        w32(kProgress, 0);
        w32(st::kMatchResult, 1);
        step();
        EXPECT_EQ(order(watched), c.called);
        EXPECT_EQ(w32(st::kFlowRequest), c.request);
        EXPECT_EQ(w32(st::kRequestArg1), c.arg1);
        EXPECT_EQ(w32(st::kRequestArg2), c.arg2);
        EXPECT_EQ(w32(st::kRequestArg3), c.arg3);
        EXPECT_EQ(int16_t(w16(st::kPanelId)), c.panel);
        // When the competition goes on, the step publishes the slots of the current pairing, here
        // record 3 with 4 and 6.
        if (c.outcome < 0 && c.state != 0x1001 && c.state != 2) {
            EXPECT_EQ(w16(st::kPairFirst), 4u);
            EXPECT_EQ(w16(st::kPairSecond), 6u);
        }
    }
    // The tail's flow routine gets the panel of the moment as its stack word.
    w16(st::kGameState, 5);
    w32(kModeWord, 0);
    results[0x801232E4] = 2;
    w32(st::kSelection, 1);
    w16(st::kPanelId, 8);
    w32(st::kMatchResult, 1);
    w32(0x800906A0, 5);
    fake(0x80157A34, [this](uint8_t*, zarnet_context* c) {
        EXPECT_EQ(U32(c->r4), 3u);
        EXPECT_EQ(U32(c->r6), 9u);
        // In the MIPS o32 convention the fifth argument lies 16 bytes above the stack pointer,
        // after the room for the four register arguments. It has to be the old panel 8, taken
        // before the answer 13 replaces it.
        EXPECT_EQ(zarnet_mem::read_u32(rdram, c->r29 + 16), 8u);
        c->r2 = 13;
    });
    step();
    EXPECT_EQ(w16(st::kPanelId), 13u);
    EXPECT_EQ(w32(0x800906A0), 0u);
}

TEST_F(PrematchSeriesStep, ModeSevenCounter) {
    const uint32_t panel31 = 0x805D0000;
    w32(0x80178C1C, panel31);
    // The bracket runs (no ladder bit in the selection word's low byte) and
    // decides for entrant 0.
    w16(st::kGameState, 0x27);
    results[0x801232E4] = 0;
    w16(st::kSecondCount, 5);
    for (uint32_t i = 0; i < 5; ++i) w8(kRanks + i, uint8_t(10 + i));
    struct Case {
        int16_t entrants;
        uint32_t word_after;
        size_t passes, resets;
    };
    // With one entrant the word goes from 0x13 to 0x40 in three passes and one reset; with two it
    // stops at 0x14 after a single pass. Bit 0x40 is the one that makes mode 7 pick the ladder
    // sequencer, and it is also the argument of 0x801449BC, which therefore gets 0x40 in the first
    // case and 0 in the second.
    for (const Case& c : {Case{1, 0x40, 3, 1}, Case{2, 0x14, 1, 0}}) {
        SCOPED_TRACE(c.entrants);
        w32(0x800A35AC, 0x13);
        w16(st::kEntrantCount, uint16_t(c.entrants));
        w16(st::kPairFirst, 0);
        w16(panel31 + 0x512, 0);
        w32(st::kMatchResult, 1);
        step();
        EXPECT_EQ(w32(0x800A35AC), c.word_after);
        EXPECT_EQ(calls_to(0x801442E4).size(), c.passes);
        EXPECT_EQ(calls_to(0x80144F20).size(), c.resets);
        EXPECT_EQ(calls_to(0x801447E8).at(0).a0, 0u);
        EXPECT_EQ(w16(panel31 + 0x512), 1u);
        EXPECT_EQ(int16_t(w16(st::kPairFirst)), -1);
        EXPECT_EQ(calls_to(0x801449BC).at(0).a0, c.word_after & 0x40);
        // The game state 0x27 without its mode number 7 leaves 0x20.
        EXPECT_EQ(calls_to(0x800FAF14).at(0).a0, 0x20u);
    }
    // The ranks went in as 10 to 14. Rank 10 stays, and 11, 12 and 13 become 14, the same value
    // that the ladder gives to a loser past 10.
    const std::array<uint8_t, 5> after = {10, 14, 14, 14, 14};
    for (uint32_t i = 0; i < 5; ++i) EXPECT_EQ(w8(kRanks + i), after[i]) << i;
}

TEST_F(PrematchSeriesStep, EntriesRunTheRestInTheStepsFrame) {
    results[0x801449BC] = 30;
    struct Entry {
        const char* name;
        TranslatedFunc* f;
        std::vector<std::pair<int, uint32_t>> regs;
        uint16_t state;
        uint32_t selection;
        std::vector<uint32_t> called;
        uint16_t first, second;
    };
    // The registers hold what the code before each entry would have left there. At the mode test
    // s0 is the outcome, so -1 publishes slots 4 and 6. The counter loop needs the address of its
    // word in s0 and makes one pass from 0x30. The last entry stores v0 as the second slot only,
    // so the first keeps 0x5555.
    const Entry entries[] = {
        {"mode 7 pair, first slot", func_801239D8_ovl_c, {{2, 1}, {3, 0x80170000}}, 7, 0, {0x801449BC, 0x800FAF14}, 0xFFFF,
         0xFFFF},
        {"from the mode test, going on", func_80123A60_ovl_c, {{3, 5}, {16, 0xFFFFFFFF}}, 5, 0, {0x800F8BC0, 0x80146208}, 4,
         6},
        {"the counter loop", func_80123C10_ovl_c, {{16, 0x800A35AC}}, 7, 0x30, {0x801442E4, 0x801449BC, 0x800FAF14}, 0xFFFF,
         0xFFFF},
        {"mode 1's last store", func_80123E80_ovl_c, {{2, 9}}, 1, 0, {0x80146208, 0x800F9810}, 0x5555, 9},
    };
    const std::initializer_list<uint32_t> watched = {0x80146208, 0x800F9810, 0x800F8BC0, 0x801442E4, 0x801449BC,
                                                     0x800FAF14};
    for (const Entry& e : entries) {
        SCOPED_TRACE(e.name);
        w16(st::kGameState, e.state);
        w16(st::kEntrantCount, 3);
        w16(st::kPairFirst, 0x5555);
        w16(st::kPairSecond, 0x5555);
        w32(0x800A35AC, e.selection);
        // A full step would wait at this progress and keep the result pending. The entries lie
        // behind that test, so the result is cleared all the same.
        w32(kProgress, 9);
        w32(st::kMatchResult, 1);
        calls.clear();
        reset_context();
        ctx.r31 = guest(0x80999999);
        push_frame(ss::kSize);
        for (uint32_t i = 0; i < 3; ++i) frame_word(int(ss::kS0 + 4 * i), kSaved[i]);
        frame_word(int(ss::kRa), kCaller);
        for (const auto& [r, v] : e.regs) reg(r, v);
        ASSERT_TRUE(run(e.f));
        EXPECT_EQ(U32(ctx.r29), game_test::kStackTop);
        EXPECT_EQ(U32(ctx.r31), kCaller);
        for (uint32_t i = 0; i < 3; ++i) EXPECT_EQ(reg(16 + int(i)), kSaved[i]);
        EXPECT_EQ(order(watched), e.called);
        EXPECT_EQ(w32(st::kMatchResult), 0u);
        EXPECT_EQ(w16(st::kPairFirst), e.first);
        EXPECT_EQ(w16(st::kPairSecond), e.second);
    }
}

} // namespace
