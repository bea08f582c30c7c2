// The end of a match: the result record (result word, entry 0, margin,
// summary, entrants) and the tallies wrapping at 256, end events and the
// decision, the drawn result of a match decided without play (kind rules,
// finishing-move cascade, clock rules, heap failure, buckets), and the slot
// queries.
#include <deque>
#include <functional>
#include <map>

#include "game_code/ovl_d_frames.hpp"
#include "match_flow_fixture.hpp"

// Checks how a match ends, from the lowest layer up. func_8012B1F8 takes a winner list, a loser
// list and a code and writes the result; func_8012901C and func_801295E0 find the sides from event
// bits or from values and scores, and func_8012C36C draws them by chance. The results they post
// reach result_cues through the fixture's fake, which is how most tests read the outcome. Chances
// and draws are scripted, so the order in which the code asks for them is part of what is tested.
GAME_DECL(8012B1F8);
// A second entry into the result code that starts part way through, with its inputs in registers
// and a stack frame already in place.
GAME_DECL_IN(8012B278, ovl_d);
GAME_DECL(8012B8C8);
GAME_DECL(8012901C);
GAME_DECL(801295E0);
GAME_DECL(8012C36C);
GAME_DECL(8012C75C);
GAME_DECL(8012C9AC);
GAME_DECL(8012CC2C);
GAME_DECL(801284C8);
GAME_DECL(80128580);
GAME_DECL(80128660);
GAME_DECL(801286C0);
GAME_DECL(80128708);

namespace {

using namespace match_flow_test;
namespace result_frame = game_code::ovl_d_frames::result;

// Lists of slot numbers, ended by -1 when shorter than their room: two words for the winners and
// three for the losers, with 16 bytes set aside for each.
constexpr uint32_t kWinners = 0x80340000, kLosers = 0x80340010;

// Replaces both random sources with scripts, so that a test decides each outcome and can also
// check which chances were asked.
class MatchResults : public FlowTest {
protected:
    // Scripted chances (per-mille value -> answers, then false) and draws
    // (then 0); every chance asked is noted.
    std::map<int32_t, std::deque<bool>> chances;
    std::deque<int32_t> draws;
    // Kept in the order of the calls, which lets a test prove that a chance was skipped and not
    // merely answered with false.
    std::vector<int32_t> asked;

    void SetUp() override {
        FlowTest::SetUp();
        // Looking up a value that was not scripted creates an empty queue, and an empty queue
        // answers false. A test therefore lists just the chances that should succeed, with a
        // leading false for each earlier question of the same value.
        fake(0x801408D8, [this](uint8_t*, zarnet_context* c) {
            const int32_t v = int32_t(U32(c->r4));
            asked.push_back(v);
            auto& q = chances[v];
            bool answer = false;
            if (!q.empty()) answer = q.front(), q.pop_front();
            c->r2 = answer ? 1 : 0;
        });
        // The number is sign-extended into the 64-bit register, the form in which a 32-bit result
        // is returned.
        fake(0x8014088C, [this](uint8_t*, zarnet_context* c) {
            int32_t v = 0;
            if (!draws.empty()) v = draws.front(), draws.pop_front();
            c->r2 = S32(uint32_t(v));
        });
        fake(0x80142340);
    }
    // Writes both lists into memory and passes their addresses, then the code and a flag.
    void record(std::initializer_list<int32_t> a, std::initializer_list<int32_t> b, uint32_t code, uint32_t flag) {
        list(kWinners, a);
        list(kLosers, b);
        call(func_8012B1F8, {kWinners, kLosers, code, flag});
    }
    // Slot k in use and taking part with value v.
    Wrestler take_part(int k, int16_t v) { return enter(k).set16(W::kValue, uint16_t(v)).set8(W::kControl, 0x8); }
};

TEST_F(MatchResults, ResultRecordFillsEntryZeroTheWordTheMarginTheSummaryAndTheEntrants) {
    // Option 0x400 turns on the entrant queue, which the last part of this test depends on.
    w32(M::kOptionWord, 0x400);
    w32(M::kRuleWord, 0x10000);
    // The upper half is filled too, to show that the record takes the low part: 7 in the table and
    // in the summary.
    w32(kRound, 0x00050007);
    w32(kMatchClock, 3), w32(kMatchClock + 4, 25);
    // An old count of 5 must not matter: this entry point starts over at entry 0 and leaves the
    // count at 1.
    w16(kResultCount, 5);
    f64(kMarginFactor, 1.5);
    // One entrant is left, number 4, for two losers. Its id is the halfword at 2 * 4 and its
    // rating the byte at 4.
    w32(kQueueNext, 4), w32(kQueueCount, 5);
    w16(kEntrantIds + 8, 0x0099), w8(kEntrantRatings + 4, 2);
    const int16_t values[] = {100, 40, 60, 10};
    for (int k = 0; k < 4; ++k) take_part(k, values[k]).set16(W::kFlags68, 0x4);
    wrestler(1).set16(W::kHoldSource, 0x1234);
    wrestler(2).set8(W::kRecoveryFlags, 0x2);
    w32(kRecoveryBits + 8, 0x40000000);

    record({0, 2}, {1, 3, -1}, 0x102000, 1);
    // The code, winners 0 and 2 as 0x1 and 0x4, losers 1 and 3 as 0x20 and 0x80, and the bit that
    // winner 2 brings in through its recovery flag.
    const uint32_t word = 0x102000 | 0x1 | 0x4 | 0x20 | 0x80 | 0x40000000;
    EXPECT_EQ(w32(kResultWord), word);
    EXPECT_EQ(w16(kResultTable + 0), 7);
    EXPECT_EQ(w16(kResultTable + 2), 3);
    EXPECT_EQ(w16(kResultTable + 4), 25);
    EXPECT_EQ(w16(kResultTable + 6), 0x1234) << "the first loser's finishing move";
    EXPECT_EQ(w32(kResultTable + 8), word & ~0x40000000u) << "the entry is written before the final bits";
    EXPECT_EQ(w16(kResultCount), 1);
    EXPECT_EQ(w32(kFirstWinner), 0u);
    // The winners average (100 + 60) / 2 = 80 and the losers (40 + 10) / 2 = 25; 55 * 1.5 = 82.5
    // is cut to 82.
    EXPECT_EQ(w32(kMargin), uint32_t((80 - 25) * 1.5));
    EXPECT_EQ(w8(kSummary), 7);
    EXPECT_EQ(w8(kSummary + 2), 3);
    EXPECT_EQ(w8(kSummary + 3), 25);
    for (int k = 0; k < 4; ++k) EXPECT_EQ(w8(kSummary + 4 + uint32_t(k)), uint8_t(values[k]));
    EXPECT_EQ(result_cues, (std::vector<uint32_t>{word}));
    EXPECT_EQ(wrestler(0).u16(W::kFlags68), 0x4);
    EXPECT_EQ(wrestler(2).u16(W::kFlags68), 0x4);
    // A loser gets the mark 0x1 and loses 0x4, while a winner keeps 0x4.
    EXPECT_EQ(wrestler(1).u16(W::kFlags68), 0x1);
    EXPECT_EQ(wrestler(3).u16(W::kFlags68), 0x1);
    // Loser 1 takes the queue's next entrant; loser 3 finds the queue empty.
    EXPECT_EQ(wrestler(1).u8(W::kControl), 0x8);
    EXPECT_EQ(wrestler(1).u8(W::kSwitch), 0x1);
    EXPECT_EQ(wrestler(1).u8(0x7D), 4);
    EXPECT_EQ(wrestler(1).u16(W::kEntrySlot), 0x99);
    EXPECT_EQ(w16(kRatings + 2), 2);
    // The tally remembers the entrant's number as well, next to the id and rating handed to the
    // slot.
    EXPECT_EQ(w32(tally(1) + 0x18), 4u);
    EXPECT_EQ(w32(kQueueNext), 5u);
    // With no replacement left, bit 0x8 is gone and the wrestler no longer takes part.
    EXPECT_EQ(wrestler(3).u8(W::kControl), 0);
    EXPECT_EQ(wrestler(3).u16(W::kEntrySlot), 0);
}

// With both lists empty there is no average to take, so the margin is 0, and no loser to supply a
// finishing move, so that field is 0xFFFF. Bit 0x4 goes from both wrestlers while 0x1 on wrestler
// 0 stays.
TEST_F(MatchResults, ResultWithoutWinnerOrLoserOnlyClearsTheWinningMarks) {
    w16(kResultCount, 3);
    take_part(0, 10).set16(W::kFlags68, 0x5);
    take_part(1, 90).set16(W::kFlags68, 0x4);
    record({-1, -1}, {-1, -1, -1}, 0x110800, 0);
    EXPECT_EQ(w32(kResultWord), 0x110800u);
    EXPECT_EQ(w32(kMargin), 0u);
    EXPECT_EQ(w16(kResultTable + 6), 0xFFFF);
    EXPECT_EQ(wrestler(0).u16(W::kFlags68), 0x1);
    EXPECT_EQ(wrestler(1).u16(W::kFlags68), 0x0);
    EXPECT_EQ(w16(kResultCount), 1);
}

TEST_F(MatchResults, ResultWordExtras) {
    struct Case {
        uint32_t option, code;
        uint8_t winner_control, switch0, switch1;
        uint32_t extra;
    };
    // Code 0x800000 brings 0x8000. Option 0x200 brings 0x100 if the winner has control bit 0x10
    // and 0x200 if not. Option 0x100 brings 0x600000 when both have switch bit 0x8. Option 0xC00
    // adds nothing to the word but hands the loser to the planner.
    const Case cases[] = {
        {0x0, 0x800000, 0x8, 0, 0, 0x8000},
        {0x200, 0x1000, 0x18, 0, 0, 0x100},
        {0x200, 0x1000, 0x08, 0, 0, 0x200},
        {0x100, 0x1000, 0x08, 0x8, 0x8, 0x600000},
        {0xC00, 0x1000, 0x08, 0, 0, 0x0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.option);
        w32(M::kOptionWord, c.option);
        // take_part writes the control byte afresh, so the planner bit set by one case cannot
        // reach the next.
        take_part(0, 0).set8(W::kControl, c.winner_control).set8(W::kSwitch, c.switch0);
        take_part(1, 0).set8(W::kSwitch, c.switch1).set16(W::kHoldSource, 7);
        record({0, -1}, {1, -1, -1}, c.code, 0);
        EXPECT_EQ(w32(kResultWord), c.code | 0x1 | 0x20 | c.extra);
        // The loser's move 7 is recorded for code 0x1000; for 0x800000 the field stays 0xFFFF
        // although the wrestler has one.
        EXPECT_EQ(w16(kResultTable + 6), c.code == 0x1000 ? 7 : 0xFFFF);
        EXPECT_EQ(wrestler(1).u8(W::kControl) & 0x4, c.option == 0xC00 ? 0x4 : 0) << "losers become planner-driven";
    }
}

// The wrestler's run goes up to, but not including, the number in 0x7E. The first loss moves it
// from 2 to 3, and because 4 is the end, 3 is marked as the last with 0x4. The second loss finds
// no record left and takes the wrestler out.
TEST_F(MatchResults, RunRulesMarkTheLastRecordOfTheRun) {
    w32(M::kOptionWord, 0x40400);
    take_part(1, 0).set8(0x7D, 2).set8(0x7E, 4);
    w16(kEntrantIds + 6, 0x33);
    record({0, -1}, {1, -1, -1}, 0x1000, 0);
    EXPECT_EQ(wrestler(1).u8(0x7D), 3);
    EXPECT_EQ(wrestler(1).u16(W::kEntrySlot), 0x33);
    EXPECT_EQ(wrestler(1).u8(W::kSwitch), 0x5) << "replaced, and the run's last record";
    record({0, -1}, {1, -1, -1}, 0x1000, 0);
    EXPECT_EQ(wrestler(1).u8(W::kControl) & 0x8, 0) << "the run is over";
}

// Entering here uses the current count instead of starting over: with count 2, the finishing move
// goes to entry 2, 24 bytes into the table, and the count becomes 3. The first halfword of the
// table still receives the value passed in register 2.
TEST_F(MatchResults, MidEntryWritesTheFinishingMoveAtTheCountedEntry) {
    take_part(0, 50);
    take_part(1, 20).set16(W::kHoldSource, 0x4321);
    list(kWinners, {0, -1});
    list(kLosers, {1, -1, -1});
    w16(kResultCount, 2);
    w16(kResultTable + 24 + 6, 0);
    reset_context();
    const uint32_t caller_sp = U32(ctx.r29);
    // The code entered here returns through the frame that the skipped opening would have made, so
    // the test builds that frame itself, with recognisable saved registers and a return address.
    push_frame(result_frame::kSize);
    for (int k = 0; k < result_frame::kSaved; ++k) frame_word(int(result_frame::kS0) + 4 * k, uint32_t(0x500 + k));
    frame_word(int(result_frame::kRa), 0x80403000);
    // The values the skipped part would have left behind: both lists and the code in registers 16
    // to 18, and in register 2 the number that goes into the table.
    reg(16, kWinners), reg(17, kLosers), reg(18, 0x2000), reg(2, 9);
    ASSERT_TRUE(run(func_8012B278_ovl_d));
    EXPECT_EQ(w16(kResultTable + 24 + 6), 0x4321);
    EXPECT_EQ(w16(kResultTable + 0), 9);
    EXPECT_EQ(w16(kResultCount), 3);
    EXPECT_EQ(w32(kResultWord), 0x2000u | 0x1 | 0x20);
    // Stack pointer, saved registers and return address must come back from the frame, which
    // proves that the exit matches the layout built above.
    EXPECT_EQ(U32(ctx.r29), caller_sp);
    EXPECT_EQ(reg(16), 0x500u);
    EXPECT_EQ(reg(19), 0x503u);
    EXPECT_EQ(reg(31), 0x80403000u);
}

TEST_F(MatchResults, TalliesCountByControlAndKindAndWrapAt256) {
    w32(M::kOptionWord, 0x400);
    for (int k = 0; k < 4; ++k) take_part(k, 0);
    // Starting at 0xFF makes a single count show as 0 and a double count as 1, while an untouched
    // byte remains 0xFF.
    for (uint32_t o = 0; o < 4 * 28; ++o) w8(kTallies + o, 0xFF);
    list(kWinners, {0, -1});
    list(kLosers, {1, 2, -1});
    call(func_8012B8C8, {kWinners, kLosers, 0x2000});
    EXPECT_EQ(w8(tally(0) + 0x16), 0) << "a pad win, wrapped";
    EXPECT_EQ(w8(tally(0) + 0x0C), 1) << "two losers of kind 0x2000";
    // Hits the wrap on the first loser and ends at 1 on the second, so the kind is counted once
    // per loser.
    EXPECT_EQ(w8(tally(0) + 0x04 + 1), 0);
    EXPECT_EQ(w8(tally(0) + 0x04 + 2), 0);
    // Slot 3 was not among the losers, so its place in the winner's per-opponent bytes is
    // untouched.
    EXPECT_EQ(w8(tally(0) + 0x04 + 3), 0xFF);
    EXPECT_EQ(w8(tally(1) + 0x17), 0);
    EXPECT_EQ(w8(tally(2) + 0x17), 0);

    // A planner-driven winner that is out, kind 0x10000, a planner loser.
    for (uint32_t o = 0; o < 4 * 28; ++o) w8(kTallies + o, 0);
    // Control 0xC is taking part (0x8) plus planner-driven (0x4), and flag 0x1 says that the
    // wrestler is already out.
    wrestler(3).set8(W::kControl, 0xC).set16(W::kFlags68, 0x1);
    wrestler(1).set8(W::kControl, 0xC);
    list(kWinners, {3, -1});
    list(kLosers, {1, -1, -1});
    call(func_8012B8C8, {kWinners, kLosers, 0x10000});
    EXPECT_EQ(w8(tally(3) + 0x02), 0) << "no win while out";
    // The kind and control counters still move for a winner that is out; the win and the
    // per-opponent byte do not.
    EXPECT_EQ(w8(tally(3) + 0x13), 1);
    EXPECT_EQ(w8(tally(3) + 0x15), 1);
    EXPECT_EQ(w8(tally(3) + 0x08 + 1), 0);
    EXPECT_EQ(w8(tally(1) + 0x03), 1);

    // Outside the queue rules, or without a winner, nothing is counted.
    const auto before = snapshot(kTallies, 4 * 28);
    list(kWinners, {-1, -1});
    call(func_8012B8C8, {kWinners, kLosers, 0x2000});
    w32(M::kOptionWord, 0);
    list(kWinners, {0, -1});
    call(func_8012B8C8, {kWinners, kLosers, 0x2000});
    EXPECT_EQ(snapshot(kTallies, 4 * 28), before);
}

// ---- end events and the decision --------------------------------------------------------

TEST_F(MatchResults, CommonEventsAreRecordedForEveryFlaggedWrestlerUntilAFinalResult) {
    for (int k = 0; k < 4; ++k) take_part(k, 0);
    // The holder of a flagged wrestler is credited as the winner, so this gives winner 0 and loser
    // 1, and the next line gives winner 2 and loser 3.
    wrestler(1).set16(W::kFlags68, 0x8).set32(W::kHolder, 0);
    wrestler(3).set16(W::kFlags68, 0x8 | 0x40).set32(W::kHolder, 2);
    // A return of 0 means that the match goes on; both events are recorded in the same call.
    EXPECT_EQ(call(func_8012901C, {0x8}), 0u);
    ASSERT_EQ(result_cues.size(), 2u);
    EXPECT_EQ(result_cues[0], 0x2000u | 0x1 | 0x20);
    EXPECT_EQ(result_cues[1], 0x2000u | 0x4 | 0x80);
    // Just the bit that was asked about is used up, so the pending 0x40 can still be handled by
    // its own call.
    EXPECT_EQ(wrestler(3).u16(W::kFlags68) & 0x48, 0x40);
    EXPECT_EQ(wrestler(3).u16(0x64), 0x48) << "the copy from before the bit was taken";

    // Under paired slots the first one ends the match.
    result_cues.clear();
    w32(M::kOptionWord, 0x100);
    wrestler(1).set16(W::kFlags68, 0x40);
    wrestler(2).set16(W::kFlags68, 0x40).set32(W::kHolder, 3);
    // The holder of wrestler 1 is still 0 from the first half. This time the result is final: 1 is
    // returned and 0x100000 is added to the kind.
    EXPECT_EQ(call(func_8012901C, {0x40}), 1u);
    ASSERT_EQ(result_cues.size(), 1u);
    // The mask removes the slot bits, leaving the kind 0x8000 and the final bit.
    EXPECT_EQ(result_cues[0] & 0x1FF000, 0x108000u);
    ASSERT_EQ(calls_to(0x80142340).size(), 1u);
    EXPECT_EQ(calls_to(0x80142340)[0].a1, 1u);
    EXPECT_EQ(wrestler(2).u16(W::kFlags68) & 0x40, 0x40) << "the scan stopped";
}

TEST_F(MatchResults, ImmediateEventEndsTheMatchForTheFirstFlaggedWrestler) {
    for (int k = 0; k < 4; ++k) take_part(k, 0);
    EXPECT_EQ(call(func_8012901C, {0x100}), 0u);
    wrestler(1).set16(W::kFlags68, 0x100);
    wrestler(2).set16(W::kFlags68, 0x100);
    EXPECT_EQ(call(func_8012901C, {0x100}), 1u);
    // The flagged wrestler appears as a winner, 1 << 1, and there are no loser bits. Wrestler 2
    // keeps its flag because the first match ends the search.
    EXPECT_EQ(result_cues, (std::vector<uint32_t>{0x100400u | 0x2}));
    EXPECT_EQ(wrestler(2).u16(W::kFlags68), 0x100);
}

TEST_F(MatchResults, EliminationWaitsWhileAWrestlerBlocksIt) {
    w32(M::kOptionWord, 0x100);
    take_part(0, 0).set16(W::kFlags68, 0x10).set32(W::kHolder, 1);
    take_part(1, 0).set16(W::kFlagsA, 0x20); // at the edge, not replaced, not in 167
    // The event is put off and not dropped: the bit on wrestler 0 survives, so the same call
    // succeeds once wrestler 1 has reached state 167.
    EXPECT_EQ(call(func_8012901C, {0x10}), 0u);
    EXPECT_TRUE(result_cues.empty());
    EXPECT_EQ(wrestler(0).u16(W::kFlags68), 0x10);
    wrestler(1).state(167);
    EXPECT_EQ(call(func_8012901C, {0x10}), 1u);
    EXPECT_EQ(calls_to(0x80015DC0).size(), 1u) << "sound effect 1";
}

TEST_F(MatchResults, DecisionSides) {
    // Paired slots with one wrestler taking part: it alone is on side 1.
    w32(M::kOptionWord, 0x900);
    take_part(2, 30);
    EXPECT_EQ(call(func_801295E0, {0x4000}), 1u);
    // Slot 2 wins, 1 << 2, and no loser bit is set since nobody stands on the other side.
    EXPECT_EQ(result_cues.back(), 0x104400u | 0x4);

    // Two sides with equal values and scores: a 500 per mille chance.
    for (bool second : {false, true}) {
        result_cues.clear();
        w32(M::kOptionWord, 0xA00);
        // Gives the two sides different mark masks, while everything the decision weighs is made
        // equal: value 30 on both and score 5 on both.
        w32(kMarkMasks + 0, 0x200), w32(kMarkMasks + 4, 0);
        take_part(0, 30), take_part(1, 30);
        // Wrestler 2 took part in the case above and would upset the even sides.
        leave(2);
        w16(kScores, 5), w16(kScores + 2, 5);
        asked.clear();
        chances[500] = {second};
        EXPECT_EQ(call(func_801295E0, {0x4000}), 1u);
        EXPECT_EQ(asked, (std::vector<int32_t>{500}));
        // A false answer gives the match to slot 0 and a true one to slot 1; the low byte holds
        // the winner and loser bits alone.
        EXPECT_EQ(result_cues.back() & 0xFF, second ? 0x2u | 0x10 : 0x1u | 0x20);
    }

    // A taking-part wrestler at the edge that was replaced withholds it.
    result_cues.clear();
    w32(M::kOptionWord, 0x400);
    take_part(0, 0).set16(W::kFlagsA, 0x20).set8(W::kSwitch, 0x1);
    // The decision is withheld with 0, so no result may be posted.
    EXPECT_EQ(call(func_801295E0, {0x10000}), 0u);
    EXPECT_TRUE(result_cues.empty());
    // Any other code: 1 without a record.
    w32(M::kOptionWord, 0);
    EXPECT_EQ(call(func_801295E0, {0x8000}), 1u);
    EXPECT_TRUE(result_cues.empty());
}

// ---- the drawn result ------------------------------------------------------------------------

class DrawnResult : public MatchResults {
protected:
    // Addresses in the order they were given back, which shows both leaks and the order of
    // release.
    std::vector<uint32_t> freed;
    // Handed out one per allocation. A drawn result takes two, so tests that draw repeatedly
    // refill this; a 0 in the queue, or an empty queue, stands for a failed allocation.
    std::deque<uint32_t> blocks = {0x80330000, 0x80331000};
    static constexpr uint32_t kMoveList = 0x80332000;

    void SetUp() override {
        MatchResults::SetUp();
        // 1168 bytes are room for 292 words. The address is returned sign-extended, as registers
        // hold 32-bit values.
        fake(0x80000898, [this](uint8_t*, zarnet_context* c) {
            EXPECT_EQ(U32(c->r4), 1168u);
            uint32_t b = 0;
            if (!blocks.empty()) b = blocks.front(), blocks.pop_front();
            c->r2 = S32(b);
        });
        fake(0x80000A00, [this](uint8_t*, zarnet_context* c) { freed.push_back(U32(c->r4)); });
        take_part(0, 0);
        take_part(1, 0);
        w16(kRatings + 0, 4), w16(kRatings + 2, 0); // slot 0 wins, slot 1 loses
        // The code finds the move list through this pointer. A key of 0xFFFF ends the list, so it
        // starts out empty.
        w32(0x8003D924, kMoveList);
        w16(kMoveList, 0xFFFF);
    }
    // Move key `key` of slot 0 with move value v and entry flags f.
    void move(uint32_t row, uint16_t key, uint16_t v, uint32_t flags) {
        // A row is 10 bytes and the end mark is written behind it each time, so rows have to be
        // added in ascending order or the later ones are cut off.
        w16(kMoveList + 10 * row, key);
        w16(kMoveList + 10 * (row + 1), 0xFFFF);
        w16(M::kSourceIndexes + 2 * uint32_t(key), v);
        w32(M::kMoveTables + 32 * uint32_t(key) + 0x1C, flags);
    }
    void draw_result() { call(func_8012C36C, {}); }
    // Slot 1 loses in these tests, and the finishing move is stored on the loser.
    int16_t finisher() { return wrestler(1).s16(W::kHoldSource); }
};

TEST_F(DrawnResult, KindFollowsTheRules) {
    struct Case {
        const char* name;
        uint32_t mode, profile;
        std::map<int32_t, std::deque<bool>> answers;
        uint32_t kind;
        std::vector<int32_t> asked;
    };
    // The first two chances of 50 belong to the rating shift, one per slot, and 300 to the clock.
    // Between them each allowed kind is asked for in turn: 50 for 0x10000, 100 for 0x8000 or 400
    // with profile bit 0x4, 400 for 0x1000, 500 for 0x2000. A lone 0x10000, 0x8000 or 0x1000 is
    // taken without asking, and 0x2000 is what remains when nothing succeeds.
    const Case cases[] = {
        {"only 0x10000", 0x400, 0, {}, 0x10000, {50, 50, 300}},
        {"only 0x8000", 0x1, 0, {}, 0x8000, {50, 50, 300}},
        {"only 0x1000", 0x10, 0, {}, 0x1000, {50, 50, 300}},
        {"only 0x2000", 0x20, 0, {}, 0x2000, {50, 50, 500, 300}},
        {"0x1000 or 0x2000", 0x30, 0, {}, 0x2000, {50, 50, 400, 500, 300}},
        {"0x1000 by chance", 0x30, 0, {{400, {true}}}, 0x1000, {50, 50, 400, 300}},
        {"all, none by chance", 0x431, 0, {}, 0x2000, {50, 50, 50, 100, 400, 500, 300}},
        {"all, 0x8000 by a raised chance", 0x431, 0x4, {{400, {true}}}, 0x8000, {50, 50, 50, 400, 300}},
        {"0x10000 by chance", 0x431, 0, {{50, {false, false, true}}}, 0x10000, {50, 50, 50, 300}},
        {"none allowed", 0x20, 0x4000, {}, 0x2000, {50, 50, 500, 300}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        w32(M::kRuleWord, c.mode);
        w32(M::kParamRows + 0x30, c.profile);
        chances = c.answers;
        asked.clear(), result_cues.clear();
        // The previous case has used up both blocks.
        blocks = {0x80330000, 0x80331000};
        take_part(0, 0), take_part(1, 0);
        draw_result();
        ASSERT_EQ(result_cues.size(), 1u);
        // Slot 0 as winner gives 0x1 and slot 1 as loser 0x20; the bits 0x1100000 come with each
        // drawn result here.
        EXPECT_EQ(result_cues[0], c.kind | 0x1100000u | 0x1 | 0x20);
        EXPECT_EQ(asked, c.asked);
        EXPECT_EQ(finisher(), -1) << "no candidates";
    }
}

TEST_F(DrawnResult, FinishingMoveCascade) {
    w32(M::kRuleWord, 0x10); // kind 0x1000
    // Makes key 10 the signature move of the winner; the row added for it below is therefore the
    // first preference.
    w16(M::kParamRows + 0x1C, 10);
    move(0, 72, 0x555, 0x80);   // a key left out
    move(1, 10, 0x111, 0x80);   // signature
    move(2, 70, 0x222, 0x80);   // listed key
    move(3, 12, 0x333, 0x8080); // flagged entry
    move(4, 14, 0, 0x80);       // the wrestler lacks it
    move(5, 15, 0x666, 0x200);  // not a finishing move of this kind
    move(6, 13, 0x444, 0x80);   // plain
    struct Case {
        std::map<int32_t, std::deque<bool>> answers;
        int32_t pick_draw;
        int16_t move;
    };
    // Chance 600 takes the signature move, the first 500 the listed key and the second 500 the
    // flagged entry. If all fail, the third draw picks from the whole list: 3 gives the fourth
    // candidate, 0x444, and 2 gives the third.
    const Case cases[] = {
        {{{600, {true}}}, 0, 0x111},
        {{{500, {true}}}, 0, 0x222},
        {{{500, {false, true}}}, 0, 0x333},
        {{}, 3, 0x444},
        {{}, 2, 0x333},
    };
    for (const Case& c : cases) {
        chances = c.answers;
        // Two draws are spent before the move is chosen, so the one that matters is the third.
        draws = {0, 0, c.pick_draw};
        blocks = {0x80330000, 0x80331000};
        freed.clear();
        take_part(0, 0), take_part(1, 0);
        draw_result();
        EXPECT_EQ(finisher(), c.move);
        // The blocks go back in the reverse order of their allocation.
        EXPECT_EQ(freed, (std::vector<uint32_t>{0x80331000, 0x80330000}));
    }
    // The candidate list: value, then the flags.
    EXPECT_EQ(w32(0x80330000), 0x90000111u);
    EXPECT_EQ(w32(0x80330004), 0x50000222u);
    EXPECT_EQ(w32(0x80330008), 0x30000333u);
    EXPECT_EQ(w32(0x8033000C), 0x10000444u);
    EXPECT_EQ(w32(0x80330010), 0xFFFFFFFFu);
}

TEST_F(DrawnResult, HeapFailureDrawsWithoutAFinishingMove) {
    w32(M::kRuleWord, 0x10); // kind 0x1000, which would pick a move
    move(0, 13, 0x444, 0x80);
    struct Case {
        std::deque<uint32_t> blocks;
        std::vector<uint32_t> freed;
    };
    // When one allocation fails, the other block must still be freed, and a null address must not
    // be passed to the free function.
    const Case cases[] = {
        {{0x80330000, 0}, {0x80330000}},
        {{0, 0x80331000}, {0x80331000}},
        {{0, 0}, {}},
    };
    bool first = true;
    for (const Case& c : cases) {
        blocks = c.blocks;
        freed.clear(), result_cues.clear(), asked.clear();
        // An old finishing move of 5 is planted, so the -1 below shows that it was cleared and not
        // merely left unset.
        take_part(0, 0), take_part(1, 0).set16(W::kHoldSource, 5);
        draw_result();
        // The message is checked after the first case alone because it is not repeated for later
        // failures.
        if (first) EXPECT_NE(run_stderr().find("[gorm64vx]"), std::string::npos) << "said once";
        first = false;
        EXPECT_EQ(freed, c.freed);
        EXPECT_EQ(finisher(), -1);
        ASSERT_EQ(result_cues.size(), 1u) << "still recorded";
        EXPECT_EQ(asked.back(), 300) << "the clock still advances";
    }
}

TEST_F(DrawnResult, ClockRules) {
    // The factor lies just above 0.01 so that cutting to whole seconds cannot lose one to
    // rounding.
    f64(kDrawnTimeFactor, 0.0100001); // with a draw of 0: the time left, whole
    // The limit and round bytes used below are indexes into these tables: limit 1 is 5 minutes,
    // limit 2 is 10, round time 1 is 3 minutes and round count 1 is 2 rounds.
    w8(kTimeLimits + 1, 5), w8(kTimeLimits + 2, 10);
    w8(kRoundTimes + 1, 3), w8(kLastRounds + 1, 2);
    struct Case {
        const char* name;
        uint32_t mode, code;
        uint8_t limit, round_time, round_count;
        int32_t m, s;
        bool doubled;
        int32_t m_after, s_after, round_after;
        uint32_t code_after;
    };
    // With the whole time left, the clock stops one second before the limit: 2:10 of 5:00 becomes
    // 4:59, and 1:30 in the first of two 3-minute rounds becomes 2:59 in round 2. Mode bit 0x8
    // gives the short form and puts 0x20000000 into the code.
    const Case cases[] = {
        {"time left", 0x0, 0x2000, 1, 0, 0, 2, 10, false, 4, 59, 1, 0x2000},
        {"short", 0x8, 0x1000, 2, 0, 0, 0, 0, false, 3, 0, 1, 0x20001000},
        {"short, doubled", 0x8, 0x1000, 2, 0, 0, 0, 0, true, 6, 0, 1, 0x20001000},
        {"rounds", 0x10000, 0x2000, 0, 1, 1, 1, 30, false, 2, 59, 2, 0x2000},
        {"round ends at 0:00", 0x10008, 0x1000, 0, 1, 1, 1, 30, false, 0, 1, 2, 0x20001000},
        {"kind 0x8000 early in a round", 0x10008, 0x8000, 0, 1, 1, 1, 35, false, 0, 15, 2, 0x20008000},
        {"round time only", 0x10000, 0x2000, 0, 1, 0, 1, 30, false, 2, 59, 1, 0x2000},
        // A round of 0 minutes passes no rounds (the count-down would never end).
        {"rounds of 0 minutes", 0x10000, 0x2000, 0, 2, 1, 3, 0, false, 0, -1, 1, 0x2000},
    };
    const uint32_t code_at = 0x80340020;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        w32(M::kRuleWord, c.mode);
        w8(kTimeLimit, c.limit), w8(kRoundTime, c.round_time), w8(kRoundCount, c.round_count);
        w32(kMatchClock, uint32_t(c.m)), w32(kMatchClock + 4, uint32_t(c.s));
        w32(kRound, 1);
        w32(code_at, c.code);
        chances[300] = {c.doubled};
        // The code is passed by address and changed in place, next to the clock and the round.
        call(func_8012CC2C, {code_at});
        EXPECT_EQ(int32_t(w32(kMatchClock)), c.m_after);
        EXPECT_EQ(int32_t(w32(kMatchClock + 4)), c.s_after);
        EXPECT_EQ(int32_t(w32(kRound)), c.round_after);
        EXPECT_EQ(w32(code_at), c.code_after);
    }
}

TEST_F(DrawnResult, CandidatesStayWithinTheirHeapBlock) {
    w32(M::kRuleWord, 0x10); // kind 0x1000
    uint32_t row = 0;
    // 348 keys are more than the 292 words a block holds. Each move value equals its key, so a
    // stored candidate tells which row it came from.
    for (uint16_t key = 200; key < 548; ++key) move(row++, key, key, 0x80);
    ASSERT_GT(row, 292u);
    // A marker directly behind the first block; one candidate too many would overwrite it.
    w32(0x80330000 + 1168, 0xA5A5A5A5);
    draws = {0, 0, 1000};
    draw_result();
    EXPECT_EQ(w32(0x80330000 + 1168), 0xA5A5A5A5u);
    EXPECT_EQ(w32(0x80330000 + 1164), 0x10000000u | (200 + 291 + 3)) << "the 292nd candidate (three keys left out)";
    // A draw of 1000 is larger than the list, so the pick must be brought into range before it is
    // used as an index.
    EXPECT_GE(finisher(), 200);
    EXPECT_LT(finisher(), 548);
}

TEST_F(DrawnResult, BucketsClampRatingsAndFallBackToSlotsZeroAndOne) {
    const uint32_t buckets = 0x80340100;
    w16(kRatings + 0, 9), w16(kRatings + 2, uint16_t(-3));
    // A bucket is 20 bytes, four slot words and a count at +16. Rating 9 is held to bucket 4 and
    // -3 to bucket 0. The return value counts filled buckets: 2 here, and 1 further down where
    // both slots share bucket 0.
    EXPECT_EQ(call(func_8012C9AC, {buckets}), 2u);
    EXPECT_EQ(w32(buckets + 20 * 4 + 0), 0u);
    EXPECT_EQ(w32(buckets + 20 * 4 + 16), 1u);
    EXPECT_EQ(w32(buckets + 0), 1u);
    EXPECT_EQ(w32(buckets + 16), 1u);
    // A shift by the draw: 2 + (7 mod 10) - 5 = 4.
    w16(kRatings + 0, 2);
    // A single true answer shifts the first slot asked; slot 1 gets false and stays in bucket 0.
    chances[50] = {true};
    draws = {7};
    call(func_8012C9AC, {buckets});
    EXPECT_EQ(w32(buckets + 20 * 4 + 16), 1u);
    // Fewer than two taking part: slots 0 and 1 in bucket 0.
    wrestler(1).set16(W::kFlags68, 0x1);
    leave(0);
    // One slot has left and the other is out, yet the caller still gets two slots to choose a
    // winner and a loser from.
    EXPECT_EQ(call(func_8012C9AC, {buckets}), 1u);
    EXPECT_EQ(w32(buckets + 0), 0u);
    EXPECT_EQ(w32(buckets + 4), 1u);
    EXPECT_EQ(w32(buckets + 16), 2u);
    for (uint32_t k = 1; k < 5; ++k) EXPECT_EQ(w32(buckets + 20 * k + 16), 0u);
}

TEST_F(DrawnResult, SidesAndTheEntrantQueue) {
    // Two sides: the winner's partner is r ^ 1, the losers r ^ 2 and r ^ 3.
    w32(M::kOptionWord, 0x200);
    take_part(2, 0), take_part(3, 0);
    // Slot 2 has the highest rating and is drawn, so r = 2: partner 2 ^ 1 = 3, losers 2 ^ 2 = 0
    // and 2 ^ 3 = 1.
    w16(kRatings + 4, 4), w16(kRatings + 0, 1);
    call(func_8012C75C, {kWinners, kLosers});
    EXPECT_EQ(w32(kWinners), 2u);
    EXPECT_EQ(w32(kWinners + 4), 3u);
    EXPECT_EQ(w32(kLosers), 0u);
    EXPECT_EQ(w32(kLosers + 4), 1u);
    EXPECT_EQ(int32_t(w32(kLosers + 8)), -1);

    // The queue is used up: a waiting slot first, then the lowest-rated.
    w32(M::kOptionWord, 0x400);
    // Two entrants remain, 4 and 5, with ids 0x44 and 0x45 and ratings 4 and 0.
    w32(kQueueNext, 4), w32(kQueueCount, 6);
    for (uint32_t k = 0; k < 6; ++k) w16(kEntrantIds + 2 * k, uint16_t(0x40 + k)), w8(kEntrantRatings + k, uint8_t(k % 5));
    wrestler(3).set16(W::kFlags68, 0x1);
    w16(kRatings + 0, 4), w16(kRatings + 2, 3), w16(kRatings + 4, 2);
    call(func_8012C75C, {kWinners, kLosers});
    EXPECT_EQ(w32(kQueueNext), 6u);
    // Entrant 4 takes slot 3, which was out, so the mark is cleared and the slot is back in the
    // match.
    EXPECT_EQ(wrestler(3).u16(W::kFlags68), 0);
    EXPECT_EQ(wrestler(3).u16(W::kEntrySlot), 0x44);
    EXPECT_EQ(w16(kRatings + 6), 4);
    EXPECT_EQ(w32(tally(3) + 0x18), 4u);
    EXPECT_EQ(wrestler(2).u16(W::kEntrySlot), 0x45) << "the lowest rating makes way";
    // Slot 2 had rating 2 against 4, 3 and the newly placed 4, so entrant 5 takes it and brings
    // its own rating of 0.
    EXPECT_EQ(w16(kRatings + 4), 0);
}

// ---- slot queries ---------------------------------------------------------------------------

TEST_F(MatchResults, SlotQueries) {
    EXPECT_EQ(call(func_801284C8, {}), 0u);
    take_part(0, 0).set8(W::kFlags72, 0x2);
    take_part(1, 0).set8(W::kControl, 0x0);
    take_part(2, 0).set8(W::kExcluded, 0x1).set8(0x5D, 0x20);
    take_part(3, 0).set8(0x5D, 0x20).set8(W::kControl, 0xC);
    // The last term is 0x40 shifted by the slot number, here slot 2.
    EXPECT_EQ(call(func_801284C8, {}), 0x1u | 0x8 | 0x10 | 0x20 | (0x40u << 2));
    // One bit per slot, 1 << slot: slot 1 has no 0x8 in its control byte and slot 3 has the
    // planner bit, which leaves 0 and 2.
    EXPECT_EQ(call(func_80128660, {}), 0x1u | 0x4) << "planner-driven 3 left out; 2 waits but takes part";
    wrestler(3).set32(W::kCounter, 17);
    EXPECT_EQ(call(func_801286C0, {3}), 17u);
    leave(3);
    // An empty slot answers -1 and not the 17 still in its record.
    EXPECT_EQ(int32_t(call(func_801286C0, {3})), -1);

    // Weakness: state 76 reads the part the partner's move targets.
    const uint32_t entry = 0x80340200;
    // The target part is 2, so the factor read is the one at kFactors + 8. The move entry hangs on
    // wrestler 1 and is reached through the opponent word of wrestler 0.
    w8(entry + 0x0C, 2);
    f64(0x80157040, 10.0);
    wrestler(1).set32(W::kEntry, entry);
    take_part(0, 0).state(76).set32(W::kOpponent, 1).setf(W::kFactors + 8, 9.5f);
    // The comparison is strict: 9.5 is below the limit of 10 and counts as weak, 10 itself does
    // not.
    EXPECT_EQ(call(func_80128580, {0}), 1u);
    wrestler(0).setf(W::kFactors + 8, 10.0f);
    EXPECT_EQ(call(func_80128580, {0}), 0u);
    int32_t condition = 24;
    // In other states the answer comes from this call, weak below 25. The fake holds `condition`
    // by reference, so changing the variable later is enough for the second check.
    fake(0x8013070C, [&](uint8_t*, zarnet_context* c) { c->r2 = S32(uint32_t(condition)); });
    wrestler(0).state(5);
    EXPECT_EQ(call(func_80128580, {0}), 1u);
    condition = 25;
    EXPECT_EQ(call(func_80128580, {0}), 0u);
}

TEST_F(MatchResults, EndWithoutResult) {
    take_part(0, 0).set16(W::kFlags68, 0x4);
    // Posts a final word without winner or loser bits, sets kNoCarry and removes the winning mark
    // 0x4, so nobody keeps a win from a match ended this way.
    EXPECT_EQ(call(func_80128708, {}), 1u);
    EXPECT_EQ(result_cues, (std::vector<uint32_t>{0x100800u}));
    EXPECT_EQ(w32(kNoCarry), 1u);
    EXPECT_EQ(wrestler(0).u16(W::kFlags68), 0);
}

} // namespace
