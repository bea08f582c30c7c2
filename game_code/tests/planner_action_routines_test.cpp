// The action routines run by the dispatcher, as decision tables over built
// match states with scripted chance outcomes, and on the real pool.
#include <bit>
#include <deque>
#include <functional>
#include <map>

#include "planner_fixture.hpp"

// Runs translated planner routines directly on built match states and compares the state number
// they leave, the chances they ask in order and, in many tables, the sub-routines they ran. A row
// usually gets a shared baseline, then its own changes, then a reset of the recordings, and only
// after that the call, so nothing recorded for the previous row counts. Sub-routines are mostly
// replaced by fakes that answer from a map, while helpers such as the heading routine run for
// real. A second fixture builds on the first and adds one table runner that several tests share.
GAME_DECL(800FEAA0);
GAME_DECL(800FF168);
GAME_DECL(801055CC);
GAME_DECL(8010057C);
GAME_DECL(80100BD0);
GAME_DECL(80101334);
GAME_DECL(80101A68);
GAME_DECL(80101CAC);
GAME_DECL(8010232C);
GAME_DECL(80101110);
GAME_DECL(80102970);
GAME_DECL(80102DCC);
GAME_DECL(8010325C);
GAME_DECL(800FD3DC);
GAME_DECL(800FE1DC);
GAME_DECL(800FF798);
GAME_DECL(801000FC);
GAME_DECL(80106B9C);
GAME_DECL(800F9D88);
GAME_DECL(800FE9E4);
GAME_DECL(80107148);
// This routine and the next are not under test here. They are called to work out expected
// directions and headings, so the tables do not hard-code angles that depend on where the
// wrestlers stand.
GAME_DECL(8013F5B0);
GAME_DECL(8013F880);
GAME_DECL(80104F7C);

namespace {

using namespace planner_test;

// Written to the state word before a call, so finding 5 afterwards means that no state was chosen.
// None of the expected states in the tables is 5; a routine that chose 5 itself could not be told
// apart from one that did nothing.
constexpr int32_t kUnchanged = 5;
// Shared by several tests. Some of them declare a local constant for the quadrant address again,
// with the same value, so a change here must be carried over to those copies.
constexpr uint32_t kPrecheck = 0x8010355C, kQuadrantAway = 0x8010ABE4;

// Base fixture for the action routine tests. It adds a scripted source of chance outcomes and a
// reset that prepares the recordings for one call; tables, limits and wrestler fields are left to
// the test itself.
class PlannerActionRoutine : public PlannerTest {
protected:
    // Rows list outcomes only as far as they matter. When a routine asks more chances than were
    // scripted, the extra ones fail, and the comparison of the asked list is what shows that they
    // were asked.
    std::deque<bool> answers; // chance outcomes in order; none left fails
    // Answers for the two fakes of the side number test, read when the fake runs and not when it
    // is installed. Later tests keep their answers in a map keyed by address instead.
    uint32_t precheck_answer = 0, away_answer = 0;

    // GoogleTest runs only the most derived SetUp, so the base one has to be called by hand, and
    // before anything else. A fixture that derives from this one must do the same.
    void SetUp() override {
        PlannerTest::SetUp();
        point_planner_at(0);
    }
    // Chances answered from `answers` in order.
    void scripted() {
        // The chance value passed in is ignored here, so an outcome is tied to its place in the
        // order and not to the number asked. Tables show that chances of 0 and of 1000 or more
        // take no script entry: a row asking 512, 0, 0, 700 with two passes gives them to 512 and
        // 700, and one asking 1000 then 500 with a single failure fails the 500.
        script_chances([this](int32_t) {
            if (answers.empty()) return false;
            const bool a = answers.front();
            answers.pop_front();
            return a;
        });
    }
    // Called after the row's setup, directly before the routine. The state word, the asked chances
    // and the recorded calls then belong to the coming call alone, whatever the setup itself did.
    // A setup that wrote the state word would have its value replaced here.
    void reset(std::initializer_list<bool> outcomes) {
        answers = outcomes;
        asked.clear(), calls.clear();
        set_cw(PC::kState, uint32_t(kUnchanged));
        mark_draws();
    }
    // Context words are written as integers, so the bit pattern of the float has to be kept. For
    // 50.0f this stores 0x42480000; a plain conversion would store the integer 50, which read back
    // as a float is almost zero.
    void perceived(float d) { set_cw(PC::kPerceivedDistance, std::bit_cast<uint32_t>(d)); }
};

// Bit 0x0020: states 6, 36, 42, 66 and 70 by the side numbers, the
// perceived distance, the table chance and the history.
TEST_F(PlannerActionRoutine, SideNumberRoutine) {
    // The scripted chances make every branch reachable on demand. The companion test below leaves
    // the chances on the real pool and can therefore check only what holds for any outcome.
    scripted();
    fake(kPrecheck, [this](uint8_t*, zarnet_context* c) { c->r2 = precheck_answer; });
    fake(kQuadrantAway, [this](uint8_t*, zarnet_context* c) { c->r2 = away_answer; });
    // The boundary between the near and far branches. The rows pin it down from both sides: 99.5
    // takes the near branch and asks 300 first, while exactly 100 is already far and asks P first.
    f64(0x801552E8, 100.0);
    // The index 2 has to match the offset in the next line. The table holds 16-bit entries, so
    // entry 2 lies 4 bytes from the start; with another index the routine would read an entry the
    // test never wrote and the 400 would not show up in the asked list.
    w8(P::kB38, 2);
    w16(0x80152924 + 4, 400); // P by b38

    // One row is the full input of the routine plus its expected result. The sides count as
    // different when other_side is not 0, because the loop always gives the self wrestler side 0.
    // The history starts with the entry at the row's first halfword.
    struct Case {
        const char* name;
        uint32_t rule;
        uint8_t control;
        uint32_t precheck;
        int16_t other_side;
        float perceived;
        uint16_t self_flags;
        uint8_t context_flags;
        uint32_t away;
        std::vector<int16_t> history;
        // This only refers to an array made from the row's braces. That array lives as long as the
        // local cases table, so rows must stay in the table; a copy of a row kept beyond it would
        // refer to an array that is gone.
        std::initializer_list<bool> outcomes;
        int32_t state;
        std::vector<int32_t> asked;
    };
    // Far rows show the order P, then 150 for state 66, then 36 unless 43 is in the history. Near
    // rows ask 300 for state 6, then check the quadrant for 70, then ask 300 again: a pass leads
    // to P, a failure to the 150. With 43 in the history the second 300 and P both run before the
    // 150, so that row asks 300, 300, 400, 150.
    const Case cases[] = {
        {"rule and control bit 3: 36 at once", 0x400, 0x08, 1, 0, 50, 0, 0, 0, {}, {}, 36, {}},
        {"rule alone goes on", 0x400, 0x00, 1, 0, 50, 0, 0, 0, {}, {}, kUnchanged, {}},
        {"pre-check acted", 0, 0x08, 1, 0, 50, 0, 0, 0, {}, {}, kUnchanged, {}},
        // Different side numbers.
        {"sides differ, P passes", 0, 0, 0, 1, 50, 0, 0, 0, {}, {true}, 42, {400}},
        {"sides differ, 37 in history, bit 3", 0, 0x08, 0, 1, 50, 0, 0, 0, {1, 37}, {true}, 36, {400}},
        {"sides differ, P fails, no bit 3", 0, 0, 0, 1, 50, 0, 0, 0, {}, {false}, kUnchanged, {400}},
        // Same side number, not near.
        {"far, P passes", 0, 0, 0, 0, 100, 0, 0, 0, {}, {true}, 42, {400}},
        {"far, P fails, 150 passes", 0, 0, 0, 0, 100, 0, 0, 0, {}, {false, true}, 66, {400, 150}},
        {"far, 43 alone in history ends", 0, 0, 0, 0, 100, 0, 0, 0, {1, 2, 3, 4, 5, 6, 7, 8, 9, 43}, {false, false},
         kUnchanged, {400, 150}},
        {"far, nothing in history: 36", 0, 0, 0, 0, 100, 0, 0, 0, {}, {false, false}, 36, {400, 150}},
        {"far, 36 in history keeps P from 42", 0, 0, 0, 0, 100, 0, 0, 0, {36}, {true, false}, 36, {400, 150}},
        // Same side number, near.
        {"near, 300 passes: 6", 0, 0, 0, 0, 99.5f, 0, 0, 0, {}, {true}, 6, {300}},
        {"near, quadrant away: 70", 0, 0, 0, 0, 50, 0x10, 0x20, 1, {}, {false}, 70, {300}},
        {"near, quadrant not away", 0, 0, 0, 0, 50, 0x10, 0x20, 0, {}, {false, false, true}, 66, {300, 300, 150}},
        {"near, no 0x20 mark", 0, 0, 0, 0, 50, 0x10, 0x00, 1, {}, {false, false, false}, kUnchanged,
         {300, 300, 150}},
        {"near, 43 in history leads to the 150", 0, 0, 0, 0, 50, 0, 0, 0, {43}, {false, true, false, false},
         kUnchanged, {300, 300, 400, 150}},
        {"near, 36 in history: 36", 0, 0, 0, 0, 50, 0, 0, 0, {36}, {false, true, true}, 36, {300, 300, 400}},
        {"near, everything passes: 42", 0, 0, 0, 0, 50, 0, 0, 0, {}, {false, true, true}, 42, {300, 300, 400}},
    };
    // All inputs are written again for each row, including those a row leaves at zero, because the
    // emulated memory keeps its contents from one call to the next.
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        w32(M::kRuleWord, k.rule);
        self.set8(W::kControl, k.control).set16(W::kFlagsA, k.self_flags).set16(W::kSector, 0);
        other.set16(W::kSector, uint16_t(k.other_side));
        precheck_answer = k.precheck;
        away_answer = k.away;
        perceived(k.perceived);
        set_cb(PC::kFlags, k.context_flags);
        // Rows give histories of different lengths. Without the clearing, a 43 or 36 from an
        // earlier, longer row would stay behind the new entries and change the branch taken.
        clear(P::kStateHistory, P::kStateHistoryRow);
        // Entries are 16-bit values two bytes apart. In the row with ten entries the 43 is at
        // index 9 and so at byte 18, which proves that the routine searches at least that far
        // back.
        for (size_t n = 0; n < k.history.size(); ++n) w16(P::kStateHistory + 2 * uint32_t(n), uint16_t(k.history[n]));
        reset(k.outcomes);
        call(func_80100BD0, {});
        EXPECT_EQ(state(), k.state);
        // Compares values and order together. Two paths can end in the same state, as the far and
        // near ways to 36 do, and this list is what tells them apart.
        EXPECT_EQ(asked, k.asked);
    }
}

// On the real pool, everything below real: each chance takes one draw, and
// one seed always ends in the same context.
TEST_F(PlannerActionRoutine, SideNumberRoutineOnThePool) {
    // The chances are not scripted in this test, and the sub-routines are left real. The distance
    // of 50 lies below this limit, so the near branch runs, and the bounds further down are those
    // of that branch.
    f64(0x801552E8, 100.0);
    w8(P::kB38, 0);
    w16(0x80152924, 500);
    perceived(50.0f);
    // Runs the routine once from a given seed and returns a byte copy of the whole context.
    // Comparing the copies catches any difference between two runs, not just one in the state
    // word. It marks the draws again, so the draw count has to be read before the next run.
    auto run_from = [this](uint32_t seed) {
        seed_pool(seed, 7);
        set_cw(PC::kState, uint32_t(kUnchanged));
        mark_draws();
        call(func_80100BD0, {});
        std::vector<uint8_t> out;
        for (uint32_t o = 0; o < P::kContextSize; ++o) out.push_back(w8(context() + o));
        return out;
    };
    // Counts the seeds for which a state was chosen. Without it the test would also pass if the
    // routine drew numbers but never acted.
    int changed = 0;
    for (uint32_t seed : {0x1u, 0x2222u, 0x5A5A5Au, 0x600DF00Du, 0x7FFFFFFFu}) {
        SCOPED_TRACE(seed);
        const std::vector<uint8_t> first = run_from(seed);
        // Taken between the two runs, because the second one restarts the count. The same count is
        // then expected from the repeat, so a run that ends alike but takes a different number of
        // draws still fails.
        const int n = draws_since();
        EXPECT_GE(n, 1);
        // Four is the longest near path: 300, 300, 500 for P, then 150. The shortest is the first
        // 300 passing, which ends in state 6 after a single draw.
        EXPECT_LE(n, 4);
        EXPECT_EQ(run_from(seed), first);
        EXPECT_EQ(draws_since(), n);
        const int32_t s = state();
        // The states the near branch can reach with these inputs. State 70 is missing on purpose:
        // in the scripted table it needs marks on the self wrestler and in the context that are
        // not set here.
        EXPECT_TRUE(s == 6 || s == 42 || s == 36 || s == 66 || s == kUnchanged) << s;
        // 6 takes one draw; every other ending at least three.
        EXPECT_EQ(n == 1, s == 6);
        changed += s != kUnchanged;
    }
    // One seed out of the five that chooses a state is enough; which one it is may change without
    // breaking the test.
    EXPECT_GT(changed, 0);
}

// Bit 0x0004: table chances A and B by b38, scaled by both meter flags,
// the situation switch, the list picks, state 43 and the closing choice.
TEST_F(PlannerActionRoutine, TableChanceRoutine) {
    // Addresses of sub-routines that are replaced by fakes, so this table tests only when they are
    // reached and what follows from their answer. The routine's own arithmetic on the chances is
    // left real.
    constexpr uint32_t kSituationPosition = 0x80106A04, kParameterTest = 0x801052C0, kPickA = 0x8010A0DC,
                       kPickB = 0x8010A2F0, kPosition = 0x80105950, kList = 0x8010D4B8;
    // Return values of the fakes by address. An address without an entry answers 0, since looking
    // it up creates a zero, and in these tables 0 means that the sub-routine declined. The fakes
    // hold a reference to this local map, so they may only run while the test body does.
    std::map<uint32_t, uint32_t> answer;
    for (uint32_t v : {kPrecheck, kSituationPosition, kParameterTest, kPickA, kPickB, kPosition, kList}) {
        fake(v, [&answer, v](uint8_t*, zarnet_context* c) { c->r2 = answer[v]; });
    }
    scripted();
    // These bytes choose entries in the chance tables written below. With b38 at 1 the routine
    // reads the second halfword, hence the + 2 on the addresses; the entries written without an
    // offset are read through an index of 0.
    w8(P::kB38, 1), w8(P::kB36, 0), w8(P::kB39, 0);
    w16(0x801527D8 + 2, 100); // A
    w16(0x801527CC + 2, 400); // B
    w16(0x801527C8 + 2, 50);  // count limits by mode byte
    w16(0x801527D4 + 2, 80);
    w16(0x801527E4, 600); // state 54
    w16(0x801527EC, 700); // state 59
    // The two scale factors and the distance limit. One meter flag halves the chances: 200 becomes
    // 100 and 100 becomes 50. With both flags, 0.5 and 0.25 are applied together: 200 becomes 25,
    // and 100 becomes 12.5, which is asked as 12.
    f64(0x801551D8, 0.5), f64(0x801551E0, 0.25), f64(0x80155210, 100.0);
    Wrestler w2(rdram, 2), w3(rdram, 3);

    // Unlike the side number table, a row here states only what differs from the baseline. The
    // setup runs after the baseline is written and may use the local wrestlers and the answer map,
    // which it captures by reference.
    struct Case {
        const char* name;
        std::function<void()> setup;
        std::initializer_list<bool> outcomes;
        int32_t state;
        std::vector<int32_t> asked;
        std::vector<uint32_t> ran;
    };
    const uint32_t list = kList, pick_a = kPickA, pick_b = kPickB, position = kPosition;
    // In the plain case B is asked at half its table value, 400 giving 200, while situation 15
    // asks it in full. The parameter test, named R in some rows, adds 200 before the halving: (400
    // + 200) / 2 = 300, or 600 unhalved. A is asked only when the B step did not end the routine.
    // The closing chance of 700 chooses between state 59 and the list.
    const Case cases[] = {
        {"rule bit 2: 59", [&] { w32(M::kRuleWord, 0x04); }, {true}, 59, {700}, {}},
        {"rule bit 2, meter bit 1: the list", [&] { w32(M::kRuleWord, 0x04), self.set8(W::kMeterFlags, 0x02); },
         {true}, kUnchanged, {700}, {list}},
        {"unflagged, no partner bits: 43", [&] { self.set8(W::kControl, 0); }, {}, 43, {}, {}},
        {"unflagged, partner bit: 51", [&] { self.set8(W::kControl, 0).set8(W::kPartnerCopy, 2); }, {true}, 51,
         {500}, {}},
        {"unflagged, partner bit: 35", [&] { self.set8(W::kControl, 0).set8(W::kPartnerCopy, 1); }, {false}, 35,
         {500}, {}},
        {"opponent flagged alone goes on", [&] { self.set8(W::kControl, 0), other.set8(W::kControl, 0x08); },
         {true, true, true}, kUnchanged, {512, 200, 300, 100, 700}, {position, pick_b, list}},
        {"three others marked: 43",
         [&] {
             w32(M::kOptionWord, 0x200);
             for (Wrestler* w : {&other, &w2, &w3}) w->set16(W::kFlagsA, 0x20);
         },
         {}, 43, {}, {}},
        {"three marked, 37 in history goes on",
         [&] {
             w32(M::kOptionWord, 0x200);
             for (Wrestler* w : {&other, &w2, &w3}) w->set16(W::kFlagsA, 0x20);
             w16(P::kStateHistory + 6, 37);
         },
         {false, true}, 59, {512, 700}, {}},
        {"two marked goes on",
         [&] {
             w32(M::kOptionWord, 0x200);
             for (Wrestler* w : {&other, &w3}) w->set16(W::kFlagsA, 0x20);
         },
         {false, true}, 59, {512, 700}, {}},
        {"skill fails: closing", [] {}, {false, false}, kUnchanged, {512, 700}, {list}},
        {"B and 300 pass, position switched", [&] { answer[position] = 1; }, {true, true, true}, kUnchanged,
         {512, 200, 300}, {position}},
        {"B passes, 300 fails, list pick", [&] { answer[pick_b] = 1; }, {true, true, false}, kUnchanged,
         {512, 200, 300}, {pick_b}},
        {"B fails, A passes: 43", [] {}, {true, false, true}, 43, {512, 200, 100}, {}},
        {"A passes with 36 in history", [&] { w16(P::kStateHistory, 36); }, {true, false, true, true}, 59,
         {512, 200, 100, 700}, {}},
        {"rule bit 8 adds 150 to A", [&] { w32(M::kRuleWord, 0x100); }, {true, false, true}, 43, {512, 200, 250}, {}},
        {"parameter test adds 200 to B", [&] { answer[kParameterTest] = 1; }, {true, false, true}, 43,
         {512, 300, 100}, {}},
        {"own meter bit 2 halves", [&] { self.set8(W::kMeterFlags, 0x04); }, {true, false, true}, 43, {512, 100, 50},
         {}},
        {"both meter bits", [&] { self.set8(W::kMeterFlags, 0x04), other.set8(W::kMeterFlags, 0x04); },
         {true, false, true}, 43, {512, 25, 12}, {}},
        {"situation 43 handled", [&] { set_cw(PC::kOpponentCode, 43), answer[kSituationPosition] = 1; }, {},
         kUnchanged, {}, {}},
        {"situation 11: 54", [&] { set_cw(PC::kOpponentCode, 11); }, {true, true}, 54, {512, 600}, {}},
        {"situation 11 too far: chances 0", [&] { set_cw(PC::kOpponentCode, 11), perceived(100.0f); },
         {true, true}, 59, {512, 0, 0, 700}, {}},
        {"situation 11, another's opponent", [&] { set_cw(PC::kOpponentCode, 11), other.set32(W::kOpponent, 2); },
         {true, true}, 59, {512, 0, 0, 700}, {}},
        {"situation 15 picks list A", [&] { set_cw(PC::kOpponentCode, 15), answer[pick_a] = 1; }, {true, true},
         kUnchanged, {512, 400}, {pick_a}},
        {"situation 15 with R, B unhalved after",
         [&] { set_cw(PC::kOpponentCode, 15), answer[kParameterTest] = 1; }, {true, true, true, false}, kUnchanged,
         {512, 600, 600, 300, 100, 700}, {pick_a, pick_b, list}},
        {"situation 16 with R", [&] { set_cw(PC::kOpponentCode, 16), answer[kParameterTest] = 1, answer[pick_b] = 1; },
         {true, true}, kUnchanged, {512, 700}, {pick_b}},
        {"situation 20 without R", [&] { set_cw(PC::kOpponentCode, 20), answer[pick_b] = 1; }, {true, true},
         kUnchanged, {512, 400}, {pick_b}},
        {"situation 17 halves A", [&] { set_cw(PC::kOpponentCode, 17), answer[kParameterTest] = 1; },
         {true, false, true}, 43, {512, 300, 50}, {}},
        {"situation 18 halves A", [&] { set_cw(PC::kOpponentCode, 18); }, {true, false, true}, 43, {512, 200, 50},
         {}},
        {"mode 1 at the limit: A = 0", [&] { w8(P::kModeByte, 1), w32(P::kCount, 50); }, {true, false, true}, 59,
         {512, 200, 0, 700}, {}},
        {"mode 1 past the limit", [&] { w8(P::kModeByte, 1), w32(P::kCount, 51); }, {true, false, true}, 43,
         {512, 200, 100}, {}},
        {"mode 2 at its limit", [&] { w8(P::kModeByte, 2), w32(P::kCount, 80); }, {true, false, true}, 59,
         {512, 200, 0, 700}, {}},
        {"mode 2 past it", [&] { w8(P::kModeByte, 2), w32(P::kCount, 81); }, {true, false, true}, 43,
         {512, 200, 100}, {}},
        {"mode 3 ignores the count", [&] { w8(P::kModeByte, 3), w32(P::kCount, 0); }, {true, false, true}, 43,
         {512, 200, 100}, {}},
    };
    // The baseline below is a flagged self wrestler whose opponent faces him, skill 512, a
    // distance of 50 and no rule or option bits. Any field that a row touches must be restored
    // here, or the row would also change the ones after it.
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // Emptying the map makes all fakes decline again. It has to happen before the setup, which
        // fills in the answers a row needs.
        answer.clear();
        w32(M::kRuleWord, 0), w32(M::kOptionWord, 0), w8(P::kModeByte, 0), w32(P::kCount, 0);
        for (Wrestler* w : {&self, &other, &w2, &w3}) {
            w->set8(W::kControl, 0).set8(W::kMeterFlags, 0).set8(W::kPartnerCopy, 0).set16(W::kFlagsA, 0);
        }
        // Overrides the zero from the loop above for the self wrestler alone. The rows named
        // unflagged clear it again in their setup to reach states 43, 51 and 35.
        self.set8(W::kControl, 0x08);
        // Index 0 is the self wrestler, so by default the opponent is after him. In situation 11 a
        // different index turns both chances to 0, which the row with opponent 2 checks.
        other.set32(W::kOpponent, 0);
        clear(P::kStateHistory, P::kStateHistoryRow);
        set_cw(PC::kOpponentCode, 0), set_cw(PC::kSkill, 512);
        perceived(50.0f);
        // Setup comes after the whole baseline and before the reset. Earlier, its changes would be
        // overwritten; later, anything it caused to be recorded would count as part of the call.
        k.setup();
        reset(k.outcomes);
        call(func_800FEAA0, {});
        EXPECT_EQ(state(), k.state);
        EXPECT_EQ(asked, k.asked);
        std::vector<uint32_t> ran;
        for (const RecordedCall& c : calls) {
            // Only the two picks, the position choice and the list are kept. The pre-checks, the
            // situation 43 step and the parameter test are faked too but left out, so a row that
            // one of them ended still shows an empty list.
            if (c.vram == kPickA || c.vram == kPickB || c.vram == kPosition || c.vram == kList) ran.push_back(c.vram);
            // The arguments are checked whenever the call happens, in whichever row, so the rows
            // themselves only need to name the sub-routine.
            if (c.vram == kPickA || c.vram == kPickB) EXPECT_EQ(c.a0, 0u);
            if (c.vram == kPosition) EXPECT_EQ(c.a0, 2u);
            if (c.vram == kList) EXPECT_EQ(c.a0, 0x801527B8u);
        }
        EXPECT_EQ(ran, k.ran);
    }
}

// Bit 0x0040: the direction split, the situation switch with its
// parameter bit, the geometry choice and the history ending.
TEST_F(PlannerActionRoutine, DirectionRoutine) {
    // The geometry routine is a fake in this test and gets its own table further down. Here it
    // only matters that a non-zero answer ends the routine and that zero lets it go on to chance
    // A.
    constexpr uint32_t kSituationPosition = 0x80106A04, kParameterTest = 0x801052C0, kGeometry = 0x801055CC,
                       kPosition75 = 0x80105338, kQuadrant = 0x8010ABE4, kGate = 0x80149450, kList = 0x8010D4B8;
    std::map<uint32_t, uint32_t> answer;
    for (uint32_t v : {kPrecheck, kSituationPosition, kParameterTest, kGeometry, kPosition75, kQuadrant, kGate, kList}) {
        fake(v, [&answer, v](uint8_t*, zarnet_context* c) { c->r2 = answer[v]; });
    }
    scripted();
    // b38 at 1 again selects the second halfword of the A and B tables, and b39 at 0 the first
    // entry of the table for state 59.
    w8(P::kB38, 1), w8(P::kB39, 0);
    w16(0x8015280C + 2, 100); // A
    w16(0x80152800 + 2, 400); // B
    w16(0x80152818, 700);     // state 59

    struct Case {
        const char* name;
        std::function<void()> setup;
        std::initializer_list<bool> outcomes;
        int32_t state;
        std::vector<int32_t> asked;
        std::vector<uint32_t> ran;
    };
    // Most rows start with equal directions and ask skill 512, half of B as 200, then 500 to
    // choose between the geometry and position 75, then A as 100. Situation 15 asks B in full,
    // 400, or 600 with R. Situation 17 leaves the 200 alone and halves A to 50. When everything
    // fails, a flagged self wrestler ends in 36, or in 115 if 42 or 43 is in the history.
    const Case cases[] = {
        {"rule bit 10, flagged: 36", [&] { w32(M::kRuleWord, 0x400); }, {}, 36, {}, {}},
        {"rule bit 2: closing", [&] { w32(M::kRuleWord, 0x04); }, {true}, 59, {700}, {}},
        {"mark 5, partner gate: 42", [&] { set_cb(PC::kFlags, 0x20), answer[kGate] = 1; }, {}, 42, {}, {kGate}},
        {"mark 5, opponent flagged, quadrant: 70",
         [&] { set_cb(PC::kFlags, 0x20), other.set8(W::kControl, 0x08), answer[kGate] = 1, answer[kQuadrant] = 1; },
         {}, 70, {}, {}},
        {"situation 43 handled", [&] { set_cw(PC::kOpponentCode, 43), answer[kSituationPosition] = 1; }, {},
         kUnchanged, {}, {}},
        {"late in the count: 36", [&] { w8(P::kModeByte, 1), w32(P::kCount, 4); }, {}, 36, {}, {}},
        {"count 5 goes on", [&] { w8(P::kModeByte, 1), w32(P::kCount, 5); }, {false}, 36, {512}, {}},
        {"late, but option bit 10", [&] { w8(P::kModeByte, 1), w32(P::kCount, 0), w32(M::kOptionWord, 0x400); },
         {false}, 36, {512}, {}},
        {"skill fails, unflagged: nothing", [&] { self.set8(W::kControl, 0); }, {false}, kUnchanged, {512}, {}},
        {"skill fails, 43 in history: 115", [&] { w16(P::kStateHistory + 18, 43); }, {false}, 115, {512}, {}},
        {"directions differ, A: 42", [&] { set_ch(PC::kOpponentSector, 1); }, {true, true}, 42, {512, 100}, {}},
        {"directions differ, gate: 36",
         [&] {
             self.set8(W::kControl, 0), other.set8(W::kControl, 0x08);
             set_ch(PC::kOpponentSector, 1), set_cb(PC::kFlags, 0x20), answer[kGate] = 1;
         },
         {true, false}, 36, {512, 100}, {kGate}},
        {"directions differ, situation 20 skips 59",
         [&] { set_ch(PC::kOpponentSector, 1), set_cw(PC::kOpponentCode, 20), self.set8(W::kControl, 0); },
         {true, false}, kUnchanged, {512, 100}, {}},
        {"B and 500: geometry", [&] { answer[kGeometry] = 1; }, {true, true, true}, kUnchanged, {512, 200, 500},
         {kGeometry}},
        {"geometry declines: A", [] {}, {true, true, true, true}, 42, {512, 200, 500, 100}, {kGeometry}},
        {"500 fails, bit 7: position 75", [&] { permissions(0, 0x80), answer[kPosition75] = 1; },
         {true, true, false}, kUnchanged, {512, 200, 500}, {kPosition75}},
        {"situation 15 wants bit 8", [&] { permissions(0, 0x80), set_cw(PC::kOpponentCode, 15); },
         {true, true, false, true}, 42, {512, 400, 500, 100}, {}},
        {"situation 15 with bit 8", [&] { permissions(0, 0x100), set_cw(PC::kOpponentCode, 15), answer[kParameterTest] = 1; },
         {true, true, false, true}, 42, {512, 600, 500, 100}, {kPosition75}},
        {"situation 20: 59", [&] { set_cw(PC::kOpponentCode, 20); }, {true, true}, 59, {512, 700}, {}},
        {"situation 20, meter bit 2", [&] { set_cw(PC::kOpponentCode, 20), self.set8(W::kMeterFlags, 0x04); },
         {true, true, false, false}, 36, {512, 700, 400, 100}, {}},
        {"situation 17 halves", [&] { set_cw(PC::kOpponentCode, 17); }, {true, false, false}, 36, {512, 200, 50}, {}},
        {"B fails, A with 37 in history", [&] { w16(P::kStateHistory, 37); }, {true, false, true}, 36,
         {512, 200, 100}, {}},
        {"everything fails, 42 in history: 115", [&] { w16(P::kStateHistory, 42); }, {true, false, false}, 115,
         {512, 200, 100}, {}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        answer.clear();
        w32(M::kRuleWord, 0), w32(M::kOptionWord, 0), w8(P::kModeByte, 0), w32(P::kCount, 0);
        self.set8(W::kControl, 0x08).set8(W::kMeterFlags, 0);
        other.set8(W::kControl, 0);
        // Position 75 is reached only by rows that grant a permission bit. Bit 7 does it in the
        // plain case, while situation 15 needs bit 8 and ignores bit 7, so the bits must start
        // clear.
        permissions(0, 0);
        clear(P::kStateHistory, P::kStateHistoryRow);
        set_cw(PC::kOpponentCode, 0), set_cw(PC::kSkill, 512), set_cb(PC::kFlags, 0);
        // Both directions equal is the normal case; rows for the split set the opponent's to 1.
        // That branch skips B altogether, which is why its asked list goes from 512 straight to
        // 100.
        set_ch(PC::kSelfSector, 0), set_ch(PC::kOpponentSector, 0);
        k.setup();
        reset(k.outcomes);
        call(func_800FF168, {});
        EXPECT_EQ(state(), k.state);
        EXPECT_EQ(asked, k.asked);
        std::vector<uint32_t> ran;
        for (const RecordedCall& c : calls) {
            // The quadrant check and the list are faked as well but not kept, so the row ending in
            // 70 expects an empty list although the quadrant answer decided it. What it does prove
            // is that the gate was not asked for a flagged opponent.
            if (c.vram == kGeometry || c.vram == kPosition75 || c.vram == kGate) ran.push_back(c.vram);
        }
        EXPECT_EQ(ran, k.ran);
    }
}

// The geometry choice of states 97 and 99 along the self wrestler's
// four-way direction.
TEST_F(PlannerActionRoutine, GeometryChoice) {
    // Depth limit for the third float of the opponent's position. The guard checks at the end of
    // the test go past it with 1000.5 and expect a refusal.
    f64(0x801556C8, 1000.0);
    // Limits for situations 15, 16 and 20, called the pair in the row names: far above 200, near
    // below 50, with 0.5 and 0.25 as the shares of the gap that H has to exceed in the far and
    // middle ranges.
    f64(0x801556D0, 200.0), f64(0x801556D8, 0.5), f64(0x801556E0, 50.0), f64(0x801556E8, 30.0);
    f64(0x801556F0, 0.25);
    // Limits for the other situations: far above 300, near below 60, then the offsets allowed in
    // the near test and in the last test.
    f64(0x801556F8, 300.0), f64(0x80155700, 60.0), f64(0x80155708, 20.0), f64(0x80155710, 10.0);
    // self_along is placed on the axis that belongs to the direction, while other_x and other_y
    // are the opponent's first two floats as written. The permission bits decide which of the two
    // states may be chosen at all: bit 16 for 99 and bit 15 for 97.
    struct Case {
        const char* name;
        int32_t code;
        int16_t sector;
        float self_along, other_x, other_y;
        int16_t h;
        uint32_t bits;
        uint32_t result;
        int32_t state;
    };
    // In the first row the gap is 5 - (-245) = 250, which is far, and H of 126 exceeds half of it,
    // 125, so 99 is chosen. With H at exactly 125 the comparison fails and only the last test can
    // still give 97: an offset of 5 passes its limit of 10, an offset of 10 does not. In the
    // middle range a gap of 100 needs H above 25, so 26 passes and 25 does not.
    const Case cases[] = {
        {"pair far, H over half: 99", 15, 0, -245, 5, 100, 126, 0x10000, 1, 99},
        {"pair far, H at half, then the last test", 15, 0, -245, 5, 100, 125, 0x18000, 1, 97},
        {"pair far, last test misses", 15, 0, -245, 10, 100, 125, 0x18000, 0, kUnchanged},
        {"pair near: 97 by the x", 16, 0, -15, 25, 100, 0, 0x8000, 1, 97},
        {"pair near without bit 15", 16, 0, -15, 25, 100, 100, 0x0000, 0, kUnchanged},
        {"pair between, H short", 20, 0, -95, 5, 100, 25, 0x8000, 0, kUnchanged},
        {"pair between, H long", 20, 0, -95, 5, 100, 26, 0x8000, 1, 97},
        {"other far: 99", 0, 0, -345, 5, 100, 0, 0x10000, 1, 99},
        {"other far without bit 16: last test", 0, 0, -345, 5, 100, 0, 0x8000, 1, 97},
        {"other near without bit 15", 0, 0, -25, 15, 0, 0, 0x10000, 0, kUnchanged},
        {"other near, bit 15: 97", 0, 0, -25, 15, 100, 0, 0x8000, 1, 97},
        {"other between, second float", 0, 0, -100, 100, 5, 0, 0x8000, 1, 97},
        {"other between, neither", 0, 0, -100, 100, 10, 0, 0x8000, 0, kUnchanged},
        {"direction 1 measures the second floats", 0, 1, -345, 5, 0, 0, 0x10000, 1, 99},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        point_planner_at(0);
        // Directions 1 and 3 are measured along the second float of a position, 0 and 2 along the
        // first, so the byte offset follows from the lowest bit.
        const uint32_t along = (k.sector & 1) ? 4 : 0;
        // Clears the three floats of both position copies. The depth has to be 0 for the depth
        // limit not to interfere with the rows.
        for (uint32_t o = 0; o < 12; o += 4) w32(P::kSelfPosition + o, 0), w32(P::kOpponentPosition + o, 0);
        f32(P::kSelfPosition + along, k.self_along);
        f32(P::kOpponentPosition, k.other_x), f32(P::kOpponentPosition + 4, k.other_y);
        // Replaces the opponent's second float so that the gap along this axis is 345 whatever the
        // row gives. For the row with direction 1 that puts him at 0 with the self wrestler at
        // -345: above 300, so state 99 follows.
        if (along) f32(P::kOpponentPosition + 4, k.self_along + 345.0f);
        set_cw(PC::kOpponentCode, uint32_t(k.code));
        // Both directions are set to the same value because the routine refuses when they differ,
        // which the last check of the guards covers.
        set_ch(PC::kSelfSector, k.sector), set_ch(PC::kOpponentSector, k.sector);
        set_ch(PC::kOpponentExtra, k.h);
        permissions(0, k.bits);
        set_cw(PC::kState, uint32_t(kUnchanged));
        EXPECT_EQ(call(func_801055CC, {}), k.result);
        EXPECT_EQ(state(), k.state);
    }
    // The guards: a flagged self late in the count, the opponent too deep,
    // different directions.
    permissions(0, 0x10000);
    // The setup of the row that gave 99 by a gap of 350, without a count so far. The guards are
    // changed one after another on top of it, and no line restores them in between, so their order
    // matters.
    set_cw(PC::kOpponentCode, 0);
    set_ch(PC::kSelfSector, 0), set_ch(PC::kOpponentSector, 0);
    f32(P::kSelfPosition, -345.0f), f32(P::kOpponentPosition, 5.0f);
    self.set8(W::kControl, 0x08);
    // With a flagged self wrestler and mode 1, a count of 3 refuses and 4 is accepted. The second
    // call also proves that the rest of this setup is acceptable, so the zeros that follow come
    // from the value changed after it.
    w8(P::kModeByte, 1), w32(P::kCount, 3);
    EXPECT_EQ(call(func_801055CC, {}), 0u);
    w32(P::kCount, 4);
    EXPECT_EQ(call(func_801055CC, {}), 1u);
    f32(P::kOpponentPosition + 8, 1000.5f);
    EXPECT_EQ(call(func_801055CC, {}), 0u);
    f32(P::kOpponentPosition + 8, 1000.0f);
    set_ch(PC::kOpponentSector, 2);
    EXPECT_EQ(call(func_801055CC, {}), 0u);
}

// The timing check: counted matches by the limit distance D, uncounted
// ones by the clock against the reference time.
TEST_F(PlannerActionRoutine, TimingCheck) {
    scripted();
    w8(P::kB38, 1);
    // Limits for modes 1 and 2. D is the count minus the limit plus 1: for mode 1 a count of 24
    // gives 5, which is too far away, and 23 gives 4. For mode 2 the same two values come from 44
    // and 43.
    w16(0x801527C8 + 2, 20), w16(0x801527D4 + 2, 40);
    // Depth limits for modes 1 and 2. At exactly 100 the wrestler is not yet deep, and the 500 is
    // asked to choose between 36 and 37; above the limit 37 follows without that question.
    f64(0x80155680, 100.0), f64(0x80155688, 200.0);
    w8(0x801529A4 + 3, 1), w8(0x801529A4 + 4, 20); // reference 1:20
    w8(0x801529B4 + 3, 2), w8(0x801529B4 + 4, 0);  // with rule bit 8: 2:00
    struct Case {
        const char* name;
        std::function<void()> setup;
        uint8_t mode;
        int32_t count;
        float z;
        std::initializer_list<bool> outcomes;
        uint32_t result;
        int32_t state;
        std::vector<int32_t> asked;
    };
    // Writes the two clock bytes used by the uncounted rows. The first counts 60 of the second, as
    // the expected chances show: a clock of 2:00 against a reference of 1:20 is 40 past it.
    const auto clock = [this](int8_t units, int8_t halves) {
        w8(P::kClock, uint8_t(units)), w8(P::kClock + 1, uint8_t(halves));
    };
    // In counted modes the first chance is 1000 / D in whole numbers: 250 for 4, 333 for 3, 1000
    // for 1. In mode 0 it is 50 * (x + 10), with x the clock minus the reference: -9 gives 50, 0
    // gives 500, 40 gives 2500, and -10 or less asks nothing. Chances of 1000 and more pass
    // without a script entry, so the late row scripts only the failing 500.
    const Case cases[] = {
        {"unflagged", [&] { self.set8(W::kControl, 0); }, 1, 2, 0, {}, 0, kUnchanged, {}},
        {"without flag 0x20", [&] { self.set16(W::kFlagsA, 0x10); }, 1, 2, 0, {}, 0, kUnchanged, {}},
        {"+0x68 bit 0", [&] { self.set16(W::kFlags68, 1); }, 1, 2, 0, {}, 0, kUnchanged, {}},
        {"mode 1, D = 5", [] {}, 1, 24, 0, {}, 0, kUnchanged, {}},
        {"mode 1, D = 4", [] {}, 1, 23, 0, {true, true}, 1, 36, {250, 500}},
        {"mode 1, D = 3 fails", [] {}, 1, 22, 0, {false}, 0, kUnchanged, {333}},
        {"mode 1, D = 1, deep", [] {}, 1, 20, 100.5f, {true}, 1, 37, {1000}},
        {"mode 1, D below 1 counts as 1", [] {}, 1, 10, 100.0f, {false}, 1, 37, {1000, 500}},
        {"mode 1, count 2: 37 without a chance", [] {}, 1, 2, 0, {}, 1, 37, {}},
        {"mode 2, D = 4", [] {}, 2, 43, 150.0f, {true, true}, 1, 36, {250, 500}},
        {"mode 2, deep", [] {}, 2, 40, 200.5f, {true}, 1, 37, {1000}},
        {"mode 2, D = 5", [] {}, 2, 44, 0, {}, 0, kUnchanged, {}},
        {"mode 0, x = -9", [&] { clock(1, 11); }, 0, 0, 0, {true, true}, 1, 36, {50, 500}},
        {"mode 0, x = -9 fails", [&] { clock(1, 11); }, 0, 0, 0, {false}, 0, kUnchanged, {50}},
        {"mode 0, x = -10", [&] { clock(1, 10); }, 0, 0, 0, {}, 0, kUnchanged, {}},
        {"mode 0, a unit early", [&] { clock(0, 59); }, 0, 0, 0, {}, 0, kUnchanged, {}},
        {"mode 0, late", [&] { clock(2, 0); }, 0, 0, 0, {false}, 1, 37, {2500, 500}},
        {"mode 0, bit 0x0400", [&] { clock(1, 20), set_ch(PC::kSelection, 0x0400); }, 0, 0, 0, {true}, 1, 36,
         {500, 1000}},
        {"mode 0, bit 0x0400 and meter bit 2",
         [&] { clock(2, 0), set_ch(PC::kSelection, 0x0400), self.set8(W::kMeterFlags, 0x04); }, 0, 0, 0, {}, 0,
         kUnchanged, {}},
        {"mode 0, meter bit 2 alone", [&] { clock(1, 20), self.set8(W::kMeterFlags, 0x04); }, 0, 0, 0,
         {true, true}, 1, 36, {500, 500}},
        {"mode 0, rule bit 8 table", [&] { clock(1, 50), w32(M::kRuleWord, 0x100); }, 0, 0, 0, {}, 0, kUnchanged,
         {}},
        {"mode 3", [] {}, 3, 0, 0, {}, 0, kUnchanged, {}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // These values meet the conditions for the check to run at all: control bit 3 and flag
        // 0x20 set, +0x68 bit 0 clear. The first three rows break one of them at a time and expect
        // 0 with nothing asked.
        self.set8(W::kControl, 0x08).set16(W::kFlagsA, 0x20).set16(W::kFlags68, 0).set8(W::kMeterFlags, 0);
        w32(M::kRuleWord, 0);
        set_ch(PC::kSelection, 0);
        clock(0, 0);
        k.setup();
        // Mode and count come from the row's own fields and are written after the setup, so a
        // setup that wrote them would have no effect. The depth in the next line works the same
        // way.
        w8(P::kModeByte, k.mode), w32(P::kCount, uint32_t(k.count));
        f32(P::kSelfPosition + 8, k.z);
        reset(k.outcomes);
        EXPECT_EQ(call(func_80104F7C, {}), k.result);
        EXPECT_EQ(state(), k.state);
        EXPECT_EQ(asked, k.asked);
    }
}

// Bits 0x0100/0x0200: the timing check and pre-checks first, then the
// near and far branches.
TEST_F(PlannerActionRoutine, NearAndFarRoutine) {
    // The close-range choice is a fake here and has its own test at the end. The timing check is
    // not faked: it runs for real at the start of the routine.
    constexpr uint32_t kCloseRange = 0x80106B9C, kGate = 0x80149450, kList = 0x8010D4B8;
    std::map<uint32_t, uint32_t> answer;
    for (uint32_t v : {kPrecheck, kCloseRange, kGate, kList}) {
        fake(v, [&answer, v](uint8_t*, zarnet_context* c) { c->r2 = answer[v]; });
    }
    scripted();
    w8(P::kB38, 1), w8(P::kB34, 0), w8(P::kB37, 0), w8(P::kB39, 0);
    w16(0x801528D0 + 2, 300), w16(0x801528DC + 2, 400), w16(0x801528E8 + 2, 600);
    w16(0x801528F4, 700), w16(0x80152900, 800), w16(0x8015290C, 900);
    // This byte selects the factor that scales the chance of state 112. With 2 the third float is
    // read, at offset 8, and 0.5 turns the table value 300 into the 150 seen in the far rows.
    w8(block(0) + 6, 2);
    f32(0x80152914 + 8, 0.5f); // factor: 112 at 150
    // Near means below 100 and far above 200. At exactly 200 the routine does not choose 13 for a
    // marked opponent but asks the 150 for state 112 instead.
    f64(0x801552D8, 100.0), f64(0x801552E0, 200.0);
    // The far and near branches end in different lists, so the address passed to the list routine
    // tells which branch gave up. A failed skill chance uses the first one even at a near
    // distance.
    constexpr uint32_t far_list = 0x801528A4, near_list = 0x801528C4;

    // The last field mixes two kinds of value: for the list routine the address of the list it was
    // given, for the close-range choice the address of the routine itself.
    struct Case {
        const char* name;
        std::function<void()> setup;
        std::initializer_list<bool> outcomes;
        int32_t state;
        std::vector<int32_t> asked;
        std::vector<uint32_t> ran; // lists (by address), close-range choice
    };
    // The near chance is built from the table value 400: 400 * 1.5 = 600 in the plain case, 800 in
    // situation 15 and 200 when the opponent has bit 0. In the far branch +0x68 bit 0, or mark 5
    // with a closed gate, turns the chance of 112 into 0; it is still asked and takes no script
    // entry.
    const Case cases[] = {
        {"timing check switched", [&] { self.set8(W::kControl, 0x08).set16(W::kFlagsA, 0x20), w8(P::kModeByte, 1); },
         {}, 37, {}, {}},
        {"pre-checks acted", [&] { answer[kPrecheck] = 1; }, {}, kUnchanged, {}, {}},
        {"opponent on the other side", [&] { self.set8(W::kControl, 0x01), other.set8(W::kControl, 0x02).set8(W::kSwitch, 0x02); },
         {}, 37, {}, {}},
        {"situation 26: close-range choice", [&] { set_cw(PC::kOpponentCode, 26); }, {}, kUnchanged, {},
         {kCloseRange}},
        {"situation 27", [&] { set_cw(PC::kOpponentCode, 27); }, {}, kUnchanged, {}, {kCloseRange}},
        {"skill fails", [] {}, {false}, kUnchanged, {512}, {far_list}},
        {"flagged, holding, b38 = 3, opponent bit 3",
         [&] { self.set8(W::kControl, 0x08).set8(W::kObject, 1), other.set16(W::kFlagsA, 0x08), w8(P::kB38, 3); },
         {true}, 37, {512}, {}},
        {"flagged, meter bit 1", [&] { self.set8(W::kControl, 0x08).set8(W::kMeterFlags, 0x02); }, {true, true}, 36,
         {512, 500}, {}},
        // Near.
        {"near, opponent bit 3: 1", [&] { other.set16(W::kFlagsA, 0x08); }, {true, true}, 1, {512, 600}, {}},
        {"near, bit 3, holding", [&] { other.set16(W::kFlagsA, 0x08), self.set8(W::kObject, 1); }, {true, true},
         kUnchanged, {512, 600}, {}},
        {"near, neither bit 3 nor 4: nothing", [] {}, {true, true}, kUnchanged, {512, 600}, {}},
        {"near, bit 4, hit: 6", [&] { other.set16(W::kFlagsA, 0x10); }, {true, true, true}, 6, {512, 600, 800}, {}},
        {"near, bit 4, hit, situation 16: 12", [&] { other.set16(W::kFlagsA, 0x10), set_cw(PC::kOpponentCode, 16); },
         {true, true, true}, 12, {512, 600, 800}, {}},
        {"near, bit 4, no hit: 1", [&] { other.set16(W::kFlagsA, 0x10); }, {true, true, false}, 1, {512, 600, 800},
         {}},
        {"near, opponent bit 0: half chance", [&] { other.set16(W::kFlagsA, 0x11); }, {true, true, false}, 37,
         {512, 200, 500}, {}},
        {"near, situation 15: double chance", [&] { set_cw(PC::kOpponentCode, 15); }, {true, false}, kUnchanged,
         {512, 800}, {near_list}},
        {"near, situation 20 after the near chance", [&] { set_cw(PC::kOpponentCode, 20); }, {true, false, true, true},
         36, {512, 600, 800, 500}, {}},
        {"near, situation 8 facing: 56", [&] { set_cw(PC::kOpponentCode, 8); }, {true, false, true}, 56,
         {512, 600, 700}, {}},
        {"near, situation 8 facing: 57", [&] { set_cw(PC::kOpponentCode, 8); }, {true, false, false}, 57,
         {512, 600, 700}, {}},
        {"near, situation 8 facing another", [&] { set_cw(PC::kOpponentCode, 8), other.set32(W::kOpponent, 2); },
         {true, false}, kUnchanged, {512, 600}, {near_list}},
        // Far.
        {"far, opponent bit 4: 13", [&] { perceived(250.0f), other.set16(W::kFlagsA, 0x10); }, {true, true}, 13,
         {512, 700}, {}},
        {"far, at the limit", [&] { perceived(200.0f), other.set16(W::kFlagsA, 0x10); }, {true, true}, 112,
         {512, 150}, {}},
        {"far, directions differ", [&] { perceived(250.0f), other.set16(W::kFlagsA, 0x10), set_ch(PC::kOpponentSector, 2); },
         {true, true}, 112, {512, 150}, {}},
        {"far, opponent bit 2", [&] { perceived(250.0f), other.set16(W::kFlagsA, 0x14); }, {true, false, true, true},
         36, {512, 150, 400, 500}, {}},
        {"far, +0x68 bit 0: no 112", [&] { perceived(250.0f), self.set16(W::kFlags68, 1); }, {true, false, true},
         48, {512, 0, 400, 900}, {}},
        {"far, mark 5, gate closed", [&] { perceived(250.0f), set_cb(PC::kFlags, 0x20); }, {true, false}, kUnchanged,
         {512, 0, 400, 900}, {far_list}},
        {"far, mark 5, gate open", [&] { perceived(250.0f), set_cb(PC::kFlags, 0x20), answer[kGate] = 1; },
         {true, true}, 112, {512, 150}, {}},
        {"far, holding: list", [&] { perceived(250.0f), self.set8(W::kObject, 1); }, {true, false}, kUnchanged,
         {512, 400}, {far_list}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        answer.clear();
        // b38 is restored because one row sets it to 3. Mode 0 and the cleared flags also keep the
        // real timing check from acting; the first row sets control bit 3, flag 0x20 and mode 1,
        // and with a count of 0 gets 37 without any chance.
        w8(P::kB38, 1), w8(P::kModeByte, 0), w32(P::kCount, 0);
        self.set8(W::kControl, 0).set16(W::kFlagsA, 0).set16(W::kFlags68, 0).set8(W::kMeterFlags, 0).set8(W::kObject, 0);
        other.set8(W::kControl, 0).set8(W::kSwitch, 0).set16(W::kFlagsA, 0).set32(W::kOpponent, 0);
        set_cw(PC::kOpponentCode, 0), set_cw(PC::kSkill, 512), set_cb(PC::kFlags, 0);
        set_ch(PC::kSelfSector, 0), set_ch(PC::kOpponentSector, 0);
        // Rows start near. Those for the far branch move the distance to 250, or to 200 for the
        // limit itself.
        perceived(50.0f);
        k.setup();
        reset(k.outcomes);
        call(func_8010057C, {});
        EXPECT_EQ(state(), k.state);
        EXPECT_EQ(asked, k.asked);
        std::vector<uint32_t> ran;
        for (const RecordedCall& c : calls) {
            if (c.vram == kList) ran.push_back(c.a0);
            if (c.vram == kCloseRange) ran.push_back(c.vram);
        }
        EXPECT_EQ(ran, k.ran);
    }
}

// Bit 0x0008 (setup 4): chances A and Z, the bonus code from the
// parameter block, the near and far branches, 59 and the closing 44.
TEST_F(PlannerActionRoutine, BonusRoutine) {
    // Position 75 and the close-range choice are kept in the recorded list, while the pre-checks
    // and the parameter test are only faked. The parameter test shows up through the 200 it adds
    // to A in the rows with R.
    constexpr uint32_t kParameterTest = 0x801052C0, kPosition75 = 0x80105338, kCloseRange = 0x80106B9C,
                       kList = 0x8010D4B8;
    std::map<uint32_t, uint32_t> answer;
    for (uint32_t v : {kPrecheck, kParameterTest, kPosition75, kCloseRange, kList}) {
        fake(v, [&answer, v](uint8_t*, zarnet_context* c) { c->r2 = answer[v]; });
    }
    scripted();
    w8(P::kB38, 1), w8(P::kB37, 0), w8(P::kB34, 0), w8(P::kB39, 0);
    w16(0x80152944 + 2, 300), w16(0x80152950 + 2, 400); // A, Z
    w16(0x80152590, 600), w16(0x8015259C, 700), w16(0x801525B0, 800);
    // The meter flag factors. The own flag alone halves A and Z to 150 and 200. With both flags
    // 300 * 0.5 * 0.25 is 37.5, asked as 37, and 400 gives 50.
    f64(0x801552F8, 0.5), f64(0x80155300, 0.25), f64(0x80155308, 0.5);
    f64(0x80155378, 60.0), f64(0x80155380, 70.0), f64(0x80155388, 100.0);
    f64(0x80155390, 100.0), f64(0x80155398, 200.0), f64(0x801553A0, -50.0);
    constexpr uint32_t default_list = 0x8015257C, holding_list = 0x80152930;
    // Sets the halfword of the parameter block that replaces the permission bits when the self
    // wrestler has meter bit 2. In the row with permission 0x20 and halfword 0x2000, state 47
    // follows from the halfword, and position 75 is not tried.
    const auto extra = [this](uint16_t bits) { w16(block(0) + M::Param::kExtraBits, bits); };
    // Writes 27 into the opponent's history, the second row of the table, at every third halfword:
    // three repeats go to bytes 0, 6 and 12. The gaps show that the entries are counted and need
    // not be adjacent. Z stays 400 for two, becomes 600 for three and 800 for four.
    const auto repeats = [this](int n) {
        for (int k = 0; k < n; ++k) w16(P::kWrestlerHistory + P::kWrestlerHistoryRow + 2 * uint32_t(3 * k), 27);
    };

    struct Case {
        const char* name;
        std::function<void()> setup;
        std::initializer_list<bool> outcomes;
        int32_t state;
        std::vector<int32_t> asked;
        std::vector<uint32_t> ran; // lists by address, the sub-routines
    };
    // A is asked after the skill chance, and only its pass reads the bonus code. Code 1 tries
    // position 75 and goes on if that declines; 2 gives 47; 3 asks 500 first, tries position 75 on
    // a pass and otherwise gives 47. Permission bits 5 and 17 stand for 1 and 2 in the plain case,
    // bits 6 and 18 in situation 15. An opponent at depth 100 blocks 47, and the routine goes on
    // to Z.
    const Case cases[] = {
        {"plain: 44", [] {}, {true, false, true}, 44, {512, 300, 400}, {}},
        {"pre-checks acted", [&] { answer[kPrecheck] = 1; }, {}, kUnchanged, {}, {}},
        {"skill fails", [] {}, {false}, kUnchanged, {512}, {default_list}},
        {"skill fails before situation 26", [&] { set_cw(PC::kOpponentCode, 26); }, {false}, kUnchanged, {512},
         {default_list}},
        {"situation 27", [&] { set_cw(PC::kOpponentCode, 27); }, {true}, kUnchanged, {512}, {kCloseRange}},
        {"situation 2 in reach: 7", [&] { set_cw(PC::kOpponentCode, 2), perceived(50.0f); }, {true}, 7, {512}, {}},
        {"situation 8 in reach, opponent holding",
         [&] { set_cw(PC::kOpponentCode, 8), perceived(50.0f), other.set8(W::kObject, 1); }, {true}, kUnchanged,
         {512}, {holding_list}},
        {"situation 2 out of reach: no bonus",
         [&] { set_cw(PC::kOpponentCode, 2), perceived(80.0f), permissions(0, 0x20); }, {true, true, false, false},
         kUnchanged, {512, 300, 600, 400}, {default_list}},
        {"situation 11 in reach: 24", [&] { set_cw(PC::kOpponentCode, 11), perceived(50.0f); }, {true}, 24, {512}, {}},
        {"situation 11 facing another", [&] { set_cw(PC::kOpponentCode, 11), perceived(50.0f), other.set32(W::kOpponent, 2); },
         {true, false, true, false}, 1, {512, 300, 600, 700}, {}},
        {"rule bit 8: Z + 100", [&] { w32(M::kRuleWord, 0x100); }, {true, false, true}, 44, {512, 300, 500}, {}},
        {"own meter bit 2", [&] { self.set8(W::kMeterFlags, 0x04); }, {true, false, true}, 44, {512, 150, 200}, {}},
        {"both meter bits", [&] { self.set8(W::kMeterFlags, 0x04), other.set8(W::kMeterFlags, 0x04); },
         {true, false, true}, 44, {512, 37, 50}, {}},
        {"27 twice in the opponent's history", [&] { repeats(2); }, {true, false, true}, 44, {512, 300, 400}, {}},
        {"27 three times", [&] { repeats(3); }, {true, false, true}, 44, {512, 300, 600}, {}},
        {"27 four times", [&] { repeats(4); }, {true, false, true}, 44, {512, 300, 800}, {}},
        {"bonus 1 acts", [&] { permissions(0, 0x20), answer[kPosition75] = 1; }, {true, true}, kUnchanged, {512, 300},
         {kPosition75}},
        {"bonus 1 declines, goes on", [&] { permissions(0, 0x20); }, {true, true, true}, 44, {512, 300, 400},
         {kPosition75}},
        {"bonus 2: 47", [&] { permissions(0, 0x20000); }, {true, true}, 47, {512, 300}, {}},
        {"bonus 3 acts", [&] { permissions(0, 0x20020), answer[kPosition75] = 1; }, {true, true, true}, kUnchanged,
         {512, 300, 500}, {kPosition75}},
        {"bonus 3, 500 fails: 47", [&] { permissions(0, 0x20020), answer[kPosition75] = 1; }, {true, true, false}, 47,
         {512, 300, 500}, {}},
        {"bonus 3 declined: 47", [&] { permissions(0, 0x20020); }, {true, true, true}, 47, {512, 300, 500},
         {kPosition75}},
        {"bonus 2, opponent deep", [&] { permissions(0, 0x20000), f32(P::kOpponentPosition + 8, 100.0f); },
         {true, true, true}, 44, {512, 300, 400}, {}},
        {"own bit 2 takes the halfword: 2", [&] { self.set8(W::kMeterFlags, 0x04), extra(0x2000), permissions(0, 0x20); },
         {true, true}, 47, {512, 150}, {}},
        {"own bit 2, bit 11: 1", [&] { self.set8(W::kMeterFlags, 0x04), extra(0x0800); }, {true, true, true}, 44,
         {512, 150, 200}, {kPosition75}},
        {"situation 15, bit 6", [&] { set_cw(PC::kOpponentCode, 15), permissions(0, 0x40); }, {true, true, true}, 44,
         {512, 300, 400}, {kPosition75}},
        {"situation 15, bit 5 is not its bit", [&] { set_cw(PC::kOpponentCode, 15), permissions(0, 0x20); },
         {true, true, true}, 44, {512, 300, 400}, {}},
        {"situation 15, bit 18, R", [&] { set_cw(PC::kOpponentCode, 15), permissions(0, 0x40000), answer[kParameterTest] = 1; },
         {true, true}, 47, {512, 500}, {}},
        {"situation 15, own bit 2, bit 12", [&] { set_cw(PC::kOpponentCode, 15), self.set8(W::kMeterFlags, 0x04), extra(0x1000); },
         {true, true, true}, 44, {512, 150, 200}, {kPosition75}},
        {"situation 16 with R", [&] { set_cw(PC::kOpponentCode, 16), answer[kParameterTest] = 1; }, {true, false, true},
         44, {512, 500, 400}, {}},
        {"situation 17 with R", [&] { set_cw(PC::kOpponentCode, 17), answer[kParameterTest] = 1; }, {true, false, true},
         44, {512, 300, 400}, {}},
        // The near branch.
        {"near, first fails", [&] { perceived(50.0f); }, {true, false, false, true}, 44, {512, 300, 600, 400}, {}},
        {"near: 12", [&] { perceived(50.0f); }, {true, false, true, true, true}, 12, {512, 300, 600, 700, 200}, {}},
        {"near: 6", [&] { perceived(50.0f); }, {true, false, true, true, false}, 6, {512, 300, 600, 700, 200}, {}},
        {"near, situation 16", [&] { perceived(50.0f), set_cw(PC::kOpponentCode, 16); }, {true, false, true, true, true},
         12, {512, 300, 600, 700, 850}, {}},
        {"near, situation 18", [&] { perceived(50.0f), set_cw(PC::kOpponentCode, 18); }, {true, false, true, true, true},
         12, {512, 300, 600, 700, 600}, {}},
        {"near, opponent bit 2", [&] { perceived(50.0f), other.set16(W::kFlagsA, 0x04); }, {true, false, true, true, true},
         44, {512, 300, 600, 700, 400}, {}},
        {"near, second fails: 1", [&] { perceived(50.0f); }, {true, false, true, false}, 1, {512, 300, 600, 700}, {}},
        {"near, second fails, opponent bit 1", [&] { perceived(50.0f), other.set16(W::kFlagsA, 0x02); },
         {true, false, true, false, false}, kUnchanged, {512, 300, 600, 700, 400}, {default_list}},
        {"near, opponent bit 0: no near branch", [&] { perceived(50.0f), other.set16(W::kFlagsA, 0x01); },
         {true, false, true}, 44, {512, 300, 400}, {}},
        {"near, situation 15: no near branch", [&] { perceived(50.0f), set_cw(PC::kOpponentCode, 15); },
         {true, false, true}, 44, {512, 300, 400}, {}},
        {"far: 13", [&] { perceived(250.0f), other.set32(W::kWordA4, 0x400); }, {true, false, true}, 13,
         {512, 300, 300}, {}},
        {"far without +0xA4 bit 10", [&] { perceived(250.0f); }, {true, false, true}, 44, {512, 300, 400}, {}},
        {"far, opponent bit 2", [&] { perceived(250.0f), other.set32(W::kWordA4, 0x400).set16(W::kFlagsA, 0x04); },
         {true, false, true}, 44, {512, 300, 400}, {}},
        // The closing.
        {"near the self side: 59", [&] { f32(P::kSelfPosition + 8, -60.0f); }, {true, false, true}, 59,
         {512, 300, 800}, {}},
        {"near the self side, holding", [&] { f32(P::kSelfPosition + 8, -60.0f), self.set8(W::kObject, 1); },
         {true, false, true}, 44, {512, 300, 400}, {}},
        {"38 planned lately", [&] { w16(P::kStateHistory + 8, 38); }, {true, false, true}, kUnchanged, {512, 300, 400},
         {default_list}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        answer.clear();
        w32(M::kRuleWord, 0);
        self.set8(W::kMeterFlags, 0).set8(W::kObject, 0);
        other.set8(W::kMeterFlags, 0).set8(W::kObject, 0).set16(W::kFlagsA, 0).set32(W::kOpponent, 0).set32(W::kWordA4, 0);
        // Both sources of the bonus code are cleared, since rows write either of them and the own
        // meter flag decides which one counts.
        permissions(0, 0), extra(0);
        clear(P::kStateHistory, P::kStateHistoryRow);
        // Only the second row is cleared, the one the repeats are written to. Without it the 27s
        // of the row with four would raise Z in all rows after it.
        clear(P::kWrestlerHistory + P::kWrestlerHistoryRow, P::kWrestlerHistoryRow);
        f32(P::kSelfPosition + 8, 0.0f), f32(P::kOpponentPosition + 8, 0.0f);
        set_cw(PC::kOpponentCode, 0), set_cw(PC::kSkill, 512);
        // A distance of 150 lies between the near limit of 100 and the far limit of 200, so
        // neither branch runs and the plain row goes from A straight to Z. Rows for those branches
        // move it to 50 or 250.
        perceived(150.0f);
        k.setup();
        reset(k.outcomes);
        call(func_80101334, {});
        EXPECT_EQ(state(), k.state);
        EXPECT_EQ(asked, k.asked);
        std::vector<uint32_t> ran;
        for (const RecordedCall& c : calls) {
            if (c.vram == kList) ran.push_back(c.a0);
            if (c.vram == kPosition75 || c.vram == kCloseRange) ran.push_back(c.vram);
        }
        EXPECT_EQ(ran, k.ran);
    }
}

// The three routines of match setup 4 for bits 0x0080, 0x0800 and 0x1000.
class PlannerSetupFourRoutines : public PlannerActionRoutine {
protected:
    // Sub-routines that are faked for all tests of this fixture. Several of them, among them the
    // timing check, the close-range choice and the fallback, are tested for real elsewhere with
    // the base fixture.
    static constexpr uint32_t kTiming = 0x80104F7C, kPartnerBranch = 0x801000FC, kCloseRange = 0x80106B9C,
                              kKindSwitch = 0x80108FB4, kEntryPick = 0x8010A034, kQuadrantAway = 0x8010ABE4,
                              kQualifies = 0x80148610, kGate = 0x80149450, kList = 0x8010D4B8,
                              kFirstTail = 0x800FE1DC, kClosing = 0x800FDB50, kFallback = 0x80107148;
    static constexpr uint32_t kDefaultList = 0x8015257C;
    // A member and not a local as in the tests above, because the fakes are installed in SetUp and
    // still have to find it during the test body.
    std::map<uint32_t, uint32_t> answer;

    struct Case {
        const char* name;
        std::function<void()> setup;
        std::initializer_list<bool> outcomes;
        int32_t state;
        std::vector<int32_t> asked;
        std::vector<uint32_t> ran; // lists by address and the sub-routines that acted or were asked
    };

    // The parent's SetUp has to run first, since it points the planner at its wrestler. A test may
    // install further fakes or write more table values afterwards; the table runner does not undo
    // them.
    void SetUp() override {
        PlannerActionRoutine::SetUp();
        for (uint32_t v : {kPrecheck, kTiming, kPartnerBranch, kCloseRange, kKindSwitch, kEntryPick, kQuadrantAway,
                           kQualifies, kGate, kList, kFirstTail, kClosing, kFallback}) {
            fake(v, [this, v](uint8_t*, zarnet_context* c) { c->r2 = answer[v]; });
        }
        scripted();
        // The indices match the offsets below: b35 at 1 selects 650, the chance seen in situation
        // 8, and b36 at 2 selects 750, the one in situation 11. The others are 0 and read the
        // first entry of their tables.
        w8(P::kB37, 0), w8(P::kB34, 0), w8(P::kB35, 1), w8(P::kB36, 2), w8(P::kB39, 0);
        w16(0x80152590, 600), w16(0x8015259C, 700), w16(0x801525A8 + 2, 650), w16(0x801525A8 + 4, 750);
        w16(0x801525B0, 800), w16(0x8015295C + 2, 300), w16(0x80152968 + 2, 350);
        w8(block(0) + 6, 2);
        // The factor picked by the byte 2 written in the line above. It halves the table chance of
        // state 112, so 300 is asked as 150 in the rows with different directions of the second
        // test.
        f32(0x801525B8 + 8, 0.5f);
        f64(0x801553A8, 100.0);
        f64(0x801553E8, 100.0), f64(0x801553F0, 200.0), f64(0x801553F8, 100.0);
        f64(0x80155450, 100.0), f64(0x80155458, 100.0);
        f64(0x801554B0, 100.0), f64(0x801554B8, 100.0), f64(0x801554C0, 50.0), f64(0x801554C8, 100.0);
        f64(0x801554D0, 50.0), f64(0x801554D8, 200.0), f64(0x801554E0, 30.0);
        // Record 3 stands in as the opponent's partner, which the partner rows need. The table
        // runner resets its flags and side before each row, but not its place or this link.
        enter(3, 300.0f, 300.0f);
        w32(P::kOpponentsPartner, M::record_of(3));
    }
    // The self position copy at the origin, the opponent's 40 ahead.
    void place_copies() {
        for (uint32_t o = 0; o < 12; o += 4) w32(P::kSelfPosition + o, 0), w32(P::kOpponentPosition + o, 0);
        f32(P::kOpponentPosition + 8, 40.0f);
    }
    // Runs a table against one routine. The distance is a parameter because the routines differ in
    // what counts as their plain case: some tests start at 50 and others at 150. Rows can still
    // change it in their setup.
    void run_table(TranslatedFunc* routine, const Case* cases, size_t n, float perceived_distance) {
        Wrestler q(rdram, 3);
        for (size_t at = 0; at < n; ++at) {
            const Case& k = cases[at];
            SCOPED_TRACE(k.name);
            answer.clear();
            // Rows change b38 and the rule word, so both are written again here. The option word,
            // the permission bits and the extra halfword are not, and keep what the last row
            // wrote.
            w32(M::kRuleWord, 0), w8(P::kB38, 1);
            self.set16(W::kIndex, 0).set8(W::kControl, 0).set8(W::kMeterFlags, 0).set8(W::kObject, 0);
            self.set16(W::kFlags68, 0);
            other.set8(W::kControl, 0).set8(W::kSwitch, 0).set8(W::kObject, 0).set16(W::kFlagsA, 0).set8(W::kMeterFlags, 0);
            other.set32(W::kOpponent, 0).set32(W::kWordA4, 0);
            q.set16(W::kFlagsA, 0).set16(W::kSector, 0);
            clear(P::kStateHistory, P::kStateHistoryRow);
            place_copies();
            set_cw(PC::kOpponentCode, 0), set_cw(PC::kSkill, 512), set_cb(PC::kFlags, 0);
            set_ch(PC::kSelfSector, 0), set_ch(PC::kOpponentSector, 0), set_ch(PC::kSelfQuadrant, 0);
            perceived(perceived_distance);
            // Has to follow all of the lines above, because a setup states only the difference
            // from them, and it often builds on them, such as the copies placed a few lines
            // earlier.
            k.setup();
            reset(k.outcomes);
            call(routine, {});
            EXPECT_EQ(state(), k.state);
            EXPECT_EQ(asked, k.asked);
            std::vector<uint32_t> ran;
            for (const RecordedCall& c : calls) {
                if (c.vram == kList) ran.push_back(c.a0);
                // The kind switch is checked for its argument wherever it runs, so no row has to
                // carry it.
                if (c.vram == kKindSwitch) EXPECT_EQ(c.a0, 2u);
                // The pre-checks, the timing check, the qualification and the gate are missing
                // from this condition. A row that ends in one of them expects an empty list and
                // proves its point by asking nothing and leaving the state alone.
                if (c.vram == kPartnerBranch || c.vram == kCloseRange || c.vram == kKindSwitch ||
                    c.vram == kEntryPick || c.vram == kQuadrantAway || c.vram == kFirstTail || c.vram == kClosing ||
                    c.vram == kFallback) {
                    ran.push_back(c.vram);
                }
            }
            EXPECT_EQ(ran, k.ran);
        }
    }
};

TEST_F(PlannerSetupFourRoutines, DirectionAndDistanceRoutine) {
    // Meets all conditions of the partner branch: mark 5, index 2, a flagged opponent, and a
    // partner with bit 4 and +0x82 bit 1. Rows then break one of them, such as the index or the
    // +0x82 bit, and expect the ordinary path with its skill chance.
    const auto partner_case = [this] {
        set_cb(PC::kFlags, 0x20), self.set16(W::kIndex, 2);
        other.set8(W::kControl, 0x08);
        Wrestler(rdram, 3).set16(W::kFlagsA, 0x10).set16(W::kSector, 0x02);
    };
    // The split by direction comes before the skill chance: those rows ask either nothing or only
    // the 800. With equal directions the skill is asked first, and a distance of exactly 100
    // already counts as too far, giving 133 even in situation 17. Situations 8 and 11 ask 350 and
    // give 36 only to a flagged wrestler whose chance passes, otherwise 7.
    const Case cases[] = {
        {"rule bit 10, flagged: 36", [&] { w32(M::kRuleWord, 0x400), self.set8(W::kControl, 0x08); }, {}, 36, {}, {}},
        {"pre-checks acted", [&] { answer[kPrecheck] = 1; }, {}, kUnchanged, {}, {}},
        {"partner side away: 70", [&] { partner_case(), answer[kQuadrantAway] = 1; }, {}, 70, {}, {kQuadrantAway}},
        {"partner side not away: nothing", [&] { partner_case(); }, {}, kUnchanged, {}, {kQuadrantAway}},
        {"partner side, qualifies for the checks", [&] { partner_case(), answer[kQualifies] = 1; }, {true, true}, 6,
         {512, 600}, {}},
        {"partner side, index 1", [&] { partner_case(), self.set16(W::kIndex, 1); }, {true, true}, 6, {512, 600}, {}},
        {"partner side, partner's +0x82 bit 1 clear",
         [&] { partner_case(), Wrestler(rdram, 3).set16(W::kSector, 0x01); }, {true, true}, 6, {512, 600}, {}},
        {"skill fails: nothing", [] {}, {false}, kUnchanged, {512}, {}},
        {"at the limit: 133", [&] { perceived(100.0f), set_cw(PC::kOpponentCode, 17); }, {true}, 133, {512}, {}},
        {"situation 8, flagged: 36", [&] { set_cw(PC::kOpponentCode, 8), self.set8(W::kControl, 0x08); },
         {true, true}, 36, {512, 350}, {}},
        {"situation 8, unflagged: 7", [&] { set_cw(PC::kOpponentCode, 8); }, {true, true}, 7, {512, 350}, {}},
        {"situation 11, chance fails: 7", [&] { set_cw(PC::kOpponentCode, 11), self.set8(W::kControl, 0x08); },
         {true, false}, 7, {512, 350}, {}},
        {"situation 20: 133", [&] { set_cw(PC::kOpponentCode, 20); }, {true}, 133, {512}, {}},
        {"situation 18: 6", [&] { set_cw(PC::kOpponentCode, 18); }, {true}, 6, {512}, {}},
        {"other situation: 133", [] {}, {true, false}, 133, {512, 600}, {}},
        {"directions differ, mark 5: nothing", [&] { set_ch(PC::kOpponentSector, 1), set_cb(PC::kFlags, 0x20); }, {},
         kUnchanged, {}, {}},
        {"directions differ, holding: 36", [&] { set_ch(PC::kOpponentSector, 1), self.set8(W::kObject, 1); }, {}, 36,
         {}, {}},
        {"directions differ: 59", [&] { set_ch(PC::kOpponentSector, 1); }, {true}, 59, {800}, {}},
        {"directions differ: 36", [&] { set_ch(PC::kOpponentSector, 1); }, {false}, 36, {800}, {}},
    };
    run_table(func_80101A68, cases, std::size(cases), 50.0f);
}

TEST_F(PlannerSetupFourRoutines, FortyOneRoutine) {
    // The timing check, the pre-checks and the direction split all come before the skill chance.
    // In the near path 600 and 700 lead to 6, or to 12 when holding in situation 16. Past 200,
    // state 13 needs the wrestler to be holding and a mask bit of the opponent that depends on the
    // quadrant: 0x01000000 for quadrant 0 and 0x02000000 for 3. Quadrant 1 accepts neither, even
    // with both bits set.
    const Case cases[] = {
        {"timing check acted", [&] { answer[kTiming] = 1; }, {}, kUnchanged, {}, {}},
        {"pre-checks acted", [&] { answer[kPrecheck] = 1; }, {}, kUnchanged, {}, {}},
        {"opponent of the other side: 37",
         [&] { self.set8(W::kControl, 1), other.set8(W::kControl, 2).set8(W::kSwitch, 2); }, {}, 37, {}, {}},
        {"holding, b38 3, opponent bit 3: 41",
         [&] { self.set8(W::kObject, 1), w8(P::kB38, 3), other.set16(W::kFlagsA, 0x08); }, {}, 41, {}, {}},
        {"meter bit 1: 40", [&] { self.set8(W::kMeterFlags, 0x02); }, {true}, 40, {500}, {}},
        {"directions differ, holding: 36", [&] { set_ch(PC::kOpponentSector, 2), self.set8(W::kObject, 1); }, {}, 36,
         {}, {}},
        {"directions differ: 112", [&] { set_ch(PC::kOpponentSector, 2); }, {true}, 112, {150}, {}},
        {"directions differ: 59", [&] { set_ch(PC::kOpponentSector, 2); }, {false, true}, 59, {150, 800}, {}},
        {"directions differ: 36", [&] { set_ch(PC::kOpponentSector, 2); }, {false, false}, 36, {150, 800}, {}},
        {"directions differ, +0x68 bit 0", [&] { set_ch(PC::kOpponentSector, 2), self.set16(W::kFlags68, 1); },
         {true}, 59, {0, 800}, {}},
        {"directions differ, gate refuses", [&] { set_ch(PC::kOpponentSector, 2), set_cb(PC::kFlags, 0x20); }, {true},
         59, {0, 800}, {}},
        {"directions differ, gate allows",
         [&] { set_ch(PC::kOpponentSector, 2), set_cb(PC::kFlags, 0x20), answer[kGate] = 1; }, {true}, 112, {150}, {}},
        {"skill fails", [] {}, {false}, kUnchanged, {512}, {kDefaultList}},
        {"near: 6", [] {}, {true, true, true}, 6, {512, 600, 700}, {}},
        {"near, holding, situation 16: 12", [&] { self.set8(W::kObject, 1), set_cw(PC::kOpponentCode, 16); },
         {true, true, true}, 12, {512, 600, 700}, {}},
        {"near, situation 16 not holding: 6", [&] { set_cw(PC::kOpponentCode, 16); }, {true, true, true}, 6,
         {512, 600, 700}, {}},
        {"near, opponent bit 2: the code's choice", [&] { other.set16(W::kFlagsA, 0x04); },
         {true, true, true, true, true}, 40, {512, 600, 700, 200, 500}, {}},
        {"past the limit, not holding", [&] { perceived(250.0f); }, {true, true, true, false}, kUnchanged,
         {512, 600, 700, 200}, {kDefaultList}},
        {"past the limit, holding, quadrant 3: 13",
         [&] { perceived(250.0f), self.set8(W::kObject, 1), set_ch(PC::kSelfQuadrant, 3), other.set32(W::kWordA4, 0x02000000); },
         {true, true, true}, 13, {512, 600, 700}, {}},
        {"quadrant 0 takes the other bit",
         [&] { perceived(250.0f), self.set8(W::kObject, 1), other.set32(W::kWordA4, 0x02000000); },
         {true, true, true, false}, kUnchanged, {512, 600, 700, 200}, {kDefaultList}},
        {"quadrant 0: 13",
         [&] { perceived(250.0f), self.set8(W::kObject, 1), other.set32(W::kWordA4, 0x01000000); },
         {true, true, true}, 13, {512, 600, 700}, {}},
        {"quadrant 1 has no mask",
         [&] { perceived(250.0f), self.set8(W::kObject, 1), set_ch(PC::kSelfQuadrant, 1), other.set32(W::kWordA4, 0x03000000); },
         {true, true, true, false}, kUnchanged, {512, 600, 700, 200}, {kDefaultList}},
        {"second fails: 1", [] {}, {true, true, false}, 1, {512, 600, 700}, {}},
        {"second fails, opponent bit 1", [&] { other.set16(W::kFlagsA, 0x02); }, {true, true, false, false},
         kUnchanged, {512, 600, 700, 200}, {kDefaultList}},
        {"situation 8: 56", [&] { set_cw(PC::kOpponentCode, 8); }, {true, false, true}, 56, {512, 600, 600}, {}},
        {"situation 8, opponent holding", [&] { set_cw(PC::kOpponentCode, 8), other.set8(W::kObject, 1); },
         {true, false}, kUnchanged, {512, 600}, {kDefaultList}},
        {"situation 15: 41", [&] { set_cw(PC::kOpponentCode, 15); }, {true, false}, 41, {512, 500}, {}},
        {"situation 15, +0x68 bit 0: 1", [&] { set_cw(PC::kOpponentCode, 15), self.set16(W::kFlags68, 1); }, {true}, 1,
         {512}, {}},
        {"situation 15, +0x68 bit 0, far: nothing",
         [&] { set_cw(PC::kOpponentCode, 15), self.set16(W::kFlags68, 1), perceived(100.0f); }, {true}, kUnchanged,
         {512}, {}},
        {"situation 20, +0x68 bit 0, opponent bit 1",
         [&] { set_cw(PC::kOpponentCode, 20), self.set16(W::kFlags68, 1), other.set16(W::kFlagsA, 0x03); }, {true},
         kUnchanged, {512}, {}},
        {"situation 27", [&] { set_cw(PC::kOpponentCode, 27); }, {true, false}, kUnchanged, {512, 600}, {kCloseRange}},
    };
    run_table(func_80101CAC, cases, std::size(cases), 50.0f);
}

TEST_F(PlannerSetupFourRoutines, ThirtyNineRoutine) {
    // +0x68 bit 0 gives 45 before anything else is looked at. After the skill chance, situations 8
    // and 11 need a distance below 100, and situation 15 calls the kind switch only for an
    // opponent deeper than 50. Otherwise 500 is asked, or 1000 in situation 16, which passes
    // without a script entry. If it fails, 350 and 800 are tried for 112 and 59, unless the
    // wrestler is holding.
    const Case cases[] = {
        {"+0x68 bit 0: 45", [&] { self.set16(W::kFlags68, 1); }, {}, 45, {}, {}},
        {"pre-checks acted", [&] { answer[kPrecheck] = 1; }, {}, kUnchanged, {}, {}},
        {"mark 5: the partner branch", [&] { set_cb(PC::kFlags, 0x20); }, {}, kUnchanged, {}, {kPartnerBranch}},
        {"opponent of the other side: 39",
         [&] { self.set8(W::kControl, 1), other.set8(W::kControl, 2).set8(W::kSwitch, 2); }, {}, 39, {}, {}},
        {"skill fails", [] {}, {false}, kUnchanged, {512}, {kDefaultList}},
        {"flagged, holding, b38 3: 39", [&] { self.set8(W::kControl, 8).set8(W::kObject, 1), w8(P::kB38, 3); }, {true},
         39, {512}, {}},
        {"flagged, meter bit 1: 39", [&] { self.set8(W::kControl, 8).set8(W::kMeterFlags, 2); }, {true}, 39, {512}, {}},
        {"meter bit 1 unflagged goes on", [&] { self.set8(W::kMeterFlags, 2); }, {true, false, false, false},
         kUnchanged, {512, 500, 350, 800}, {kDefaultList}},
        {"situation 8 in reach: 7", [&] { set_cw(PC::kOpponentCode, 8), perceived(50.0f); }, {true, true}, 7,
         {512, 650}, {}},
        {"situation 8 in reach, fails", [&] { set_cw(PC::kOpponentCode, 8), perceived(50.0f); }, {true, false},
         kUnchanged, {512, 650}, {kDefaultList}},
        {"situation 8 out of reach", [&] { set_cw(PC::kOpponentCode, 8), perceived(100.0f); }, {true}, kUnchanged,
         {512}, {kDefaultList}},
        {"situation 11 in reach: 24", [&] { set_cw(PC::kOpponentCode, 11), perceived(50.0f); }, {true, true}, 24,
         {512, 750}, {}},
        {"situation 11 facing another", [&] { set_cw(PC::kOpponentCode, 11), perceived(50.0f), other.set32(W::kOpponent, 2); },
         {true}, kUnchanged, {512}, {kDefaultList}},
        {"situation 15 deep, switched", [&] { set_cw(PC::kOpponentCode, 15), f32(P::kOpponentPosition + 8, 60.0f), answer[kKindSwitch] = 1; },
         {true}, kUnchanged, {512}, {kKindSwitch}},
        {"situation 15 deep, declined: 39", [&] { set_cw(PC::kOpponentCode, 15), f32(P::kOpponentPosition + 8, 60.0f); },
         {true}, 39, {512}, {kKindSwitch}},
        {"situation 15 shallow: 39", [&] { set_cw(PC::kOpponentCode, 15), f32(P::kOpponentPosition + 8, 50.0f); },
         {true}, 39, {512}, {}},
        {"situation 26", [&] { set_cw(PC::kOpponentCode, 26); }, {true}, kUnchanged, {512}, {kCloseRange}},
        {"situation 16, near: 12", [&] { set_cw(PC::kOpponentCode, 16), perceived(50.0f); }, {true, true, true}, 12,
         {512, 1000, 600, 700}, {}},
        {"near: 6", [&] { perceived(50.0f); }, {true, true, true, true}, 6, {512, 500, 600, 700}, {}},
        {"near, opponent bit 2: 1", [&] { perceived(50.0f), other.set16(W::kFlagsA, 0x04); }, {true, true, true, true},
         1, {512, 500, 600, 700}, {}},
        {"near, second fails, opponent bit 1: on to 39", [&] { perceived(50.0f), other.set16(W::kFlagsA, 0x02); },
         {true, true, true, false}, 39, {512, 500, 600, 700}, {}},
        {"c fails: 112", [] {}, {true, false, true}, 112, {512, 500, 350}, {}},
        {"c fails: 59", [] {}, {true, false, false, true}, 59, {512, 500, 350, 800}, {}},
        {"c fails, holding", [&] { self.set8(W::kObject, 1); }, {true, false}, kUnchanged, {512, 500}, {kDefaultList}},
        {"far, deep opponent, entry pick acted", [&] { f32(P::kOpponentPosition + 8, 60.0f), answer[kEntryPick] = 1; },
         {true, true}, kUnchanged, {512, 500}, {kEntryPick}},
        {"far, centred opponent: 13",
         [&] { perceived(250.0f), f32(P::kOpponentPosition, -20.0f), other.set32(W::kWordA4, 0x800); }, {true, true}, 13,
         {512, 500}, {}},
        {"far, opponent off centre: 39",
         [&] { perceived(250.0f), f32(P::kOpponentPosition, -30.0f), other.set32(W::kWordA4, 0x800); }, {true, true},
         39, {512, 500}, {}},
        {"far, 44 planned lately: closing chances", [&] { w16(P::kStateHistory + 2, 44); }, {true, true, true}, 112,
         {512, 500, 350}, {}},
    };
    // Starting at 150 keeps the plain rows clear of both the near and the far branch, so the rows
    // about the 500 failing are not mixed with either.
    run_table(func_8010232C, cases, std::size(cases), 150.0f);
}

TEST_F(PlannerSetupFourRoutines, ThirtyNineOrOneHundredTwelveRoutine) {
    w16(0x80152974 + 2, 600); // s = 300 by the factor
    f64(0x801554E8, 50.0), f64(0x801554F0, 70.0), f64(0x801554F8, 100.0), f64(0x80155500, 200.0);
    // Only the mark and the index are needed for this routine's partner branch. A flagged opponent
    // and a marked partner, which the first test of this fixture sets up, are left out.
    const auto partner = [this] { set_cb(PC::kFlags, 0x20), self.set16(W::kIndex, 2); };
    // A partner case that declines goes on to the skill chance. In the same direction the far
    // branch uses halved chances: 112 is asked at 150 where different directions ask 300, and 59
    // at 400 where they ask 800. The opponent's bit 2 turns a near success into state 1, and bit 1
    // sends a near failure to the list.
    const Case cases[] = {
        {"+0x68 bit 0: 45", [&] { self.set16(W::kFlags68, 1); }, {}, 45, {}, {}},
        {"pre-checks acted", [&] { answer[kPrecheck] = 1; }, {}, kUnchanged, {}, {}},
        {"partner case, self deep: 134", [&] { partner(), f32(P::kSelfPosition + 8, 60.0f); }, {}, 134, {}, {}},
        {"partner case: 70", [&] { partner(), answer[kQuadrantAway] = 1; }, {}, 70, {}, {kQuadrantAway}},
        {"partner case declined goes on", [&] { partner(); }, {false}, kUnchanged, {512}, {kQuadrantAway, kDefaultList}},
        {"partner case, qualifies", [&] { partner(), answer[kQualifies] = 1; }, {false}, kUnchanged, {512},
         {kDefaultList}},
        {"skill fails", [] {}, {false}, kUnchanged, {512}, {kDefaultList}},
        {"directions differ, holding: 39", [&] { set_ch(PC::kOpponentSector, 1), self.set8(W::kObject, 1); }, {true},
         39, {512}, {}},
        {"directions differ: 112", [&] { set_ch(PC::kOpponentSector, 1); }, {true, true}, 112, {512, 300}, {}},
        {"directions differ: 59", [&] { set_ch(PC::kOpponentSector, 1); }, {true, false, true}, 59, {512, 300, 800},
         {}},
        {"directions differ: 39", [&] { set_ch(PC::kOpponentSector, 1); }, {true, false, false}, 39, {512, 300, 800},
         {}},
        {"situation 8 in reach: 7", [&] { set_cw(PC::kOpponentCode, 8), perceived(50.0f); }, {true, true}, 7,
         {512, 650}, {}},
        {"situation 8, fails: near branch", [&] { set_cw(PC::kOpponentCode, 8), perceived(50.0f); },
         {true, false, true, false}, 1, {512, 650, 600, 700}, {}},
        {"situation 26", [&] { set_cw(PC::kOpponentCode, 26); }, {true}, kUnchanged, {512}, {kCloseRange}},
        {"near: 12", [&] { perceived(50.0f); }, {true, true, true, true}, 12, {512, 600, 700, 500}, {}},
        {"near: 6", [&] { perceived(50.0f); }, {true, true, true, false}, 6, {512, 600, 700, 500}, {}},
        {"near, opponent bit 2: 1", [&] { perceived(50.0f), other.set16(W::kFlagsA, 0x04); }, {true, true, true}, 1,
         {512, 600, 700}, {}},
        {"near, opponent bit 1: list", [&] { perceived(50.0f), other.set16(W::kFlagsA, 0x02); }, {true, true, false},
         kUnchanged, {512, 600, 700}, {kDefaultList}},
        {"middle distance: list", [] {}, {true}, kUnchanged, {512}, {kDefaultList}},
        {"far: 13", [&] { perceived(250.0f); }, {true, true, true}, 13, {512, 600, 700}, {}},
        {"far: halved 112", [&] { perceived(250.0f); }, {true, false, true}, 112, {512, 600, 150}, {}},
        {"far: halved 59", [&] { perceived(250.0f); }, {true, true, false, false, true}, 59,
         {512, 600, 700, 150, 400}, {}},
        {"far, holding: list", [&] { perceived(250.0f), self.set8(W::kObject, 1); }, {true, false}, kUnchanged,
         {512, 600}, {kDefaultList}},
    };
    run_table(func_80102970, cases, std::size(cases), 150.0f);
}

TEST_F(PlannerSetupFourRoutines, ThirtyEightOrFortyFiveRoutine) {
    // The value 200 for the early 45 is asked before the skill chance. Rule bit 8 raises it by 150
    // to 350, both meter bits cut it to 200 * 0.5 * 0.25 = 25, and holding makes it 1000, which
    // passes without a script entry.
    w16(0x8015298C + 2, 200), w16(0x80152980 + 2, 500); // early 45; s = 250
    f64(0x80155508, 0.5), f64(0x80155510, 0.25);
    f64(0x80155518, 70.0), f64(0x80155520, 60.0), f64(0x80155528, 100.0), f64(0x80155530, 50.0);
    // The early 45 would otherwise be the first chance in nearly all rows and take the first
    // outcome of their scripts. Since this writes the whole rule word, a row that also needs
    // another rule bit has to set both in one write.
    const auto quiet = [this] { w32(M::kRuleWord, 0x04); }; // no early 45
    // After the early 45 the order is pre-checks, skill, direction split, situation. A failure in
    // situation 8 or in the close branch ends in 98 and not in the list. In the far branch the
    // chances are halved, 250 to 125 and 800 to 400, and a holding wrestler goes to the list
    // without being asked either of them.
    const Case cases[] = {
        {"+0x68 bit 0: 45", [&] { self.set16(W::kFlags68, 1); }, {}, 45, {}, {}},
        {"early 45", [] {}, {true}, 45, {200}, {}},
        {"early 45 with rule bit 8", [&] { w32(M::kRuleWord, 0x100); }, {true}, 45, {350}, {}},
        {"early 45, both meter bits", [&] { self.set8(W::kMeterFlags, 4), other.set8(W::kMeterFlags, 4); }, {true}, 45,
         {25}, {}},
        {"early 45, holding: always", [&] { self.set8(W::kObject, 1); }, {}, 45, {1000}, {}},
        {"rule bit 10 skips it", [&] { w32(M::kRuleWord, 0x400), self.set8(W::kObject, 1); }, {false}, kUnchanged,
         {512}, {kDefaultList}},
        {"pre-checks acted", [&] { quiet(), answer[kPrecheck] = 1; }, {}, kUnchanged, {}, {}},
        {"directions differ, holding: 38", [&] { quiet(), set_ch(PC::kOpponentSector, 3), self.set8(W::kObject, 1); },
         {true}, 38, {512}, {}},
        {"directions differ: 112", [&] { quiet(), set_ch(PC::kOpponentSector, 3); }, {true, true}, 112, {512, 250}, {}},
        {"directions differ: 38", [&] { quiet(), set_ch(PC::kOpponentSector, 3); }, {true, false, false}, 38,
         {512, 250, 800}, {}},
        {"situation 8: 7", [&] { quiet(), set_cw(PC::kOpponentCode, 8); }, {true, true}, 7, {512, 650}, {}},
        {"situation 8, holding, b38 3: 54",
         [&] { quiet(), set_cw(PC::kOpponentCode, 8), self.set8(W::kObject, 1), w8(P::kB38, 3); }, {true, true}, 54,
         {512, 650}, {}},
        {"situation 8 fails: 98", [&] { quiet(), set_cw(PC::kOpponentCode, 8); }, {true, false}, 98, {512, 650}, {}},
        {"situation 11 in reach: 54", [&] { quiet(), set_cw(PC::kOpponentCode, 11); }, {true}, 54, {512}, {}},
        {"close: 6", [&] { quiet(), perceived(40.0f); }, {true, true, true}, 6, {512, 600, 700}, {}},
        {"close, second fails: 98", [&] { quiet(), perceived(40.0f); }, {true, true, false}, 98, {512, 600, 700}, {}},
        {"near, opponent bit 2: list", [&] { quiet(), other.set16(W::kFlagsA, 0x04); }, {true}, kUnchanged, {512},
         {kDefaultList}},
        {"far: halved 112", [&] { quiet(), perceived(150.0f); }, {true, true}, 112, {512, 125}, {}},
        {"far: list", [&] { quiet(), perceived(150.0f); }, {true, false, false}, kUnchanged, {512, 125, 400},
         {kDefaultList}},
        {"far, holding: list", [&] { quiet(), perceived(150.0f), self.set8(W::kObject, 1); }, {true}, kUnchanged,
         {512}, {kDefaultList}},
    };
    run_table(func_80102DCC, cases, std::size(cases), 50.0f);
}

TEST_F(PlannerSetupFourRoutines, ThirtyNineOrHandOverRoutine) {
    w16(0x80152998 + 2, 300);
    f64(0x80155538, 50.0);
    // Here the flagged opponent and the marked partner are part of the setup again. When the
    // quadrant check declines, the routine ends without asking a chance, unlike the test before
    // last, where the same answer lets it go on.
    const auto partner = [this] {
        set_cb(PC::kFlags, 0x20), self.set16(W::kIndex, 2);
        other.set8(W::kControl, 0x08);
        Wrestler(rdram, 3).set16(W::kFlagsA, 0x10).set16(W::kSector, 0x02);
    };
    // The heading from the opponent toward the self wrestler.
    constexpr uint32_t kScratch = 0x80410000;
    // The positions have to be in place before the heading is taken from them. In a fresh test
    // they would otherwise still be those of the fixture, not the ones the runner uses for its
    // rows.
    place_copies();
    call(func_8013F880, {P::kOpponentPosition, P::kSelfPosition, kScratch});
    // The heading routine writes its result to the memory passed as its third argument; the angle
    // used here is read from offset 12 of it.
    const int32_t toward = int32_t(w32(kScratch + 12));
    // Makes the opponent hold something and turn by off units from the exact heading toward the
    // self wrestler, in situation 2. A row that wants another situation has to set it after this
    // call, as the one for situation 3 does.
    const auto facing = [this, toward](int32_t off) {
        other.set8(W::kObject, 1).set32(W::kFacing, uint32_t(toward + off));
        set_cw(PC::kOpponentCode, 2);
    };
    // The chance of 39 comes first and is skipped by the own meter flag or a 44 in the history.
    // Then comes a facing opponent, where 169 to either side still counts and 170 does not, then
    // the first routine's tail if the opponent has meter bit 2, then the fallback and last the
    // closing. A sub-routine that acts ends the chain, so the recorded list stops at it.
    const Case cases[] = {
        {"+0x68 bit 0: 45", [&] { self.set16(W::kFlags68, 1); }, {}, 45, {}, {}},
        {"pre-checks acted", [&] { answer[kPrecheck] = 1; }, {}, kUnchanged, {}, {}},
        {"partner case, self deep: 134", [&] { partner(), f32(P::kSelfPosition + 8, 60.0f); }, {}, 134, {}, {}},
        {"partner case: 70", [&] { partner(), answer[kQuadrantAway] = 1; }, {}, 70, {}, {kQuadrantAway}},
        {"partner case declined ends", [&] { partner(); }, {}, kUnchanged, {}, {kQuadrantAway}},
        {"partner case, opponent faces the self", [&] { partner(), other.set32(W::kOpponent, 2); }, {false},
         kUnchanged, {300}, {kFallback, kClosing}},
        {"39", [] {}, {true}, 39, {300}, {}},
        {"39 halved for situation 16", [&] { set_cw(PC::kOpponentCode, 16); }, {true}, 39, {150}, {}},
        {"39 full for situation 17", [&] { set_cw(PC::kOpponentCode, 17); }, {true}, 39, {300}, {}},
        {"own meter bit 2: no 39", [&] { self.set8(W::kMeterFlags, 4); }, {}, kUnchanged, {}, {kFallback, kClosing}},
        {"44 planned lately: no 39", [&] { w16(P::kStateHistory + 18, 44); }, {}, kUnchanged, {},
         {kFallback, kClosing}},
        {"faced: 106", [&] { facing(169); }, {false, true}, 106, {300, 512}, {}},
        {"faced, skill fails: list", [&] { facing(-169); }, {false, false}, kUnchanged, {300, 512}, {0x801527A4}},
        {"170 off is not faced", [&] { facing(170); }, {false}, kUnchanged, {300}, {kFallback, kClosing}},
        {"faced, situation 3", [&] { facing(0), set_cw(PC::kOpponentCode, 3); }, {false}, kUnchanged, {300},
         {kFallback, kClosing}},
        {"opponent meter bit 2: first routine's tail acted",
         [&] { other.set8(W::kMeterFlags, 4), answer[kFirstTail] = 1; }, {false}, kUnchanged, {300}, {kFirstTail}},
        {"first routine's tail declined",
         [&] { other.set8(W::kMeterFlags, 4); }, {false}, kUnchanged, {300}, {kFirstTail, kFallback, kClosing}},
        {"fallback acted", [&] { answer[kFallback] = 1; }, {false}, kUnchanged, {300}, {kFallback}},
    };
    run_table(func_8010325C, cases, std::size(cases), 50.0f);
}

// The fallback: halved chances in the same direction, full ones otherwise,
// 51 for two marked wrestlers facing across.
TEST_F(PlannerActionRoutine, Fallback) {
    constexpr uint32_t kList = 0x8010D4B8;
    fake(kList);
    scripted();
    w8(P::kB38, 1), w8(P::kB39, 0);
    // The four chances: 112, the pair 36/37, state 50 and state 48. The first is scaled by the
    // factor set two lines below, so 400 gives 200, and in the same direction it is halved once
    // more to 100.
    w16(0x80152C54 + 2, 400), w16(0x80152C60 + 2, 600), w16(0x80152C6C + 2, 700), w16(0x80152C78, 300);
    w8(block(0) + 6, 2);
    f32(0x80152C80 + 8, 0.5f); // 112 at 200
    // The distance has to exceed 100 when the directions differ and 200 when they are the same.
    // The rows at exactly 100 and 200 ask the skill chance and then return 0.
    f64(0x80155818, 100.0), f64(0x80155820, 200.0);
    // g and h are the directions of the self wrestler and the opponent. marked refers to the self
    // wrestler only; the opponent is marked in all rows, so it alone decides whether both are.
    struct Case {
        const char* name;
        int16_t g, h;
        float d;
        bool holding, marked;
        std::initializer_list<bool> outcomes;
        uint32_t result;
        int32_t state;
        std::vector<int32_t> asked;
    };
    // In the same direction 48 and the pair are halved too, to 150 and 300, while the 700 for
    // state 50 is not. A holding wrestler skips 112 and 48 and starts with the pair. State 51
    // needs both marks and directions that differ by exactly 2: with 2 and 0 it is chosen, with 1
    // and 0 the normal path follows.
    const Case cases[] = {
        {"skill fails", 0, 0, 250, false, false, {false}, 0, kUnchanged, {512}},
        {"same direction, not far", 0, 0, 200, false, false, {true}, 0, kUnchanged, {512}},
        {"same: 112", 0, 0, 250, false, false, {true, true}, 1, 112, {512, 100}},
        {"same: 48", 0, 0, 250, false, false, {true, false, true}, 1, 48, {512, 100, 150}},
        {"same: 36", 0, 0, 250, false, false, {true, false, false, true, true}, 1, 36, {512, 100, 150, 300, 500}},
        {"same: 37", 0, 0, 250, false, false, {true, false, false, true, false}, 1, 37, {512, 100, 150, 300, 500}},
        {"same: 50 unhalved", 0, 0, 250, false, false, {true, false, false, false, true}, 1, 50,
         {512, 100, 150, 300, 700}},
        {"same: list", 0, 0, 250, false, false, {true, false, false, false, false}, 1, kUnchanged,
         {512, 100, 150, 300, 700}},
        {"same, holding", 0, 0, 250, true, false, {true, false, true}, 1, 50, {512, 300, 700}},
        {"differ, not far", 1, 0, 100, false, false, {true}, 0, kUnchanged, {512}},
        {"differ: 112 full", 1, 0, 150, false, false, {true, true}, 1, 112, {512, 200}},
        {"differ: 48 full", 1, 0, 150, false, false, {true, false, true}, 1, 48, {512, 200, 300}},
        {"differ: pair full", 1, 0, 150, true, false, {true, true, true}, 1, 36, {512, 600, 500}},
        {"opposite, both marked: 51", 2, 0, 150, false, true, {true}, 1, 51, {512}},
        {"across but not opposite", 1, 0, 150, false, true, {true, true}, 1, 112, {512, 200}},
        {"opposite, one marked", 3, 1, 150, false, false, {true, true}, 1, 112, {512, 200}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        set_ch(PC::kSelfSector, k.g), set_ch(PC::kOpponentSector, k.h);
        perceived(k.d);
        self.set8(W::kObject, k.holding ? 1 : 0).set16(W::kFlags68, k.marked ? 1 : 0);
        other.set16(W::kFlags68, 1);
        set_cw(PC::kSkill, 512);
        reset(k.outcomes);
        EXPECT_EQ(call(func_80107148, {}), k.result);
        EXPECT_EQ(state(), k.state);
        EXPECT_EQ(asked, k.asked);
        const bool listed = !calls_to(kList).empty();
        // Ties the three results together: the list is called exactly when the routine reports
        // that it acted and yet left the state alone. A return of 0 must leave the choice to the
        // caller, with no list run.
        EXPECT_EQ(listed, k.result == 1 && k.state == kUnchanged);
    }
}

// Bit 0x0400: partner checks, the held direction in wrestler state 138,
// the timing and interference checks, 106 before a facing opponent, then
// the hand-over in its fixed order.
TEST_F(PlannerActionRoutine, HandOverRoutine) {
    constexpr uint32_t kApplies = 0x80104148, kPartner = 0x801042A4, kOpponentCheck = 0x80104B3C,
                       kTiming = 0x80104F7C, kInterference = 0x801035DC, kOpponentsPartner = 0x80103B98,
                       kFirstTail = 0x800FE1DC, kFallback = 0x80107148, kClosing = 0x800FDB50, kList = 0x8010D4B8;
    // Used both to install the fakes and to filter the recorded calls, so a sub-routine added here
    // is faked and also appears in the expected lists of all rows that reach it.
    const uint32_t subs[] = {kApplies, kPartner,   kOpponentCheck, kTiming, kInterference, kOpponentsPartner,
                             kFirstTail, kFallback, kClosing,       kList};
    std::map<uint32_t, uint32_t> answer;
    for (uint32_t v : subs) fake(v, [&answer, v](uint8_t*, zarnet_context* c) { c->r2 = answer[v]; });
    scripted();
    f64(0x801552F0, 200.0);
    // Fills the direction table with values that carry their own index. When the held direction is
    // read back as 0x103, entry 3 was used, so the check proves which entry was taken and not just
    // that something was written.
    for (uint32_t v = 0; v < 8; ++v) w16(0x80153C90 + 2 * v, uint16_t(0x100 + v));
    // Reference points at the four corners.
    const float corners[4][2] = {{300, 300}, {-300, 300}, {-300, -300}, {300, -300}};
    for (uint32_t q = 0; q < 4; ++q) f32(PD::kReferencePoints + 8 * q, corners[q][0]), f32(PD::kReferencePoints + 8 * q + 4, corners[q][1]);
    constexpr uint32_t kScratch = 0x80410000;
    // Uses the positions the fixture set up, since the rows of this test do not move anyone. The
    // rows turn the opponent relative to this heading.
    call(func_8013F880, {P::kOpponentPosition, P::kSelfPosition, kScratch});
    const int32_t toward = int32_t(w32(kScratch + 12));

    struct Case {
        const char* name;
        std::function<void()> setup;
        std::initializer_list<bool> outcomes;
        int32_t state;
        std::vector<int32_t> asked;
        std::vector<uint32_t> ran;
    };
    // The expected lists spell out the fixed order of the hand-over. The partner check follows
    // only if the first check applies, and the opponent check also needs option bit 16. An
    // opponent facing the self wrestler ends the chain with 106 or the list; one facing away lets
    // it go on to the fallback and the closing.
    const Case cases[] = {
        {"partner checks acted", [&] { answer[kApplies] = 1, answer[kPartner] = 1; }, {}, kUnchanged, {},
         {kApplies, kPartner}},
        {"partner check declined, option bit 16: opponent check acted",
         [&] { answer[kApplies] = 1, w32(M::kOptionWord, 0x10000), answer[kOpponentCheck] = 1; }, {}, kUnchanged, {},
         {kApplies, kPartner, kOpponentCheck}},
        {"timing check acted", [&] { answer[kTiming] = 1; }, {}, kUnchanged, {}, {kApplies, kTiming}},
        {"interference acted", [&] { answer[kInterference] = 1; }, {}, kUnchanged, {},
         {kApplies, kTiming, kInterference}},
        {"opponent's partner acted", [&] { answer[kOpponentsPartner] = 1; }, {}, kUnchanged, {},
         {kApplies, kTiming, kInterference, kOpponentsPartner}},
        {"faced: 106",
         [&] { other.set8(W::kObject, 1).set32(W::kFacing, uint32_t(toward - 100)), set_cw(PC::kOpponentCode, 2); },
         {true}, 106, {512}, {kApplies, kTiming, kInterference, kOpponentsPartner}},
        {"faced, skill fails: list",
         [&] { other.set8(W::kObject, 1).set32(W::kFacing, uint32_t(toward + 100)), set_cw(PC::kOpponentCode, 2); },
         {false}, kUnchanged, {512}, {kApplies, kTiming, kInterference, kOpponentsPartner, kList}},
        {"facing away", [&] { other.set8(W::kObject, 1).set32(W::kFacing, uint32_t(toward + 2048)), set_cw(PC::kOpponentCode, 2); },
         {}, kUnchanged, {}, {kApplies, kTiming, kInterference, kOpponentsPartner, kFallback, kClosing}},
        {"opponent meter bit 2, the first routine's tail acted",
         [&] { other.set8(W::kMeterFlags, 4), answer[kFirstTail] = 1; }, {}, kUnchanged, {},
         {kApplies, kTiming, kInterference, kOpponentsPartner, kFirstTail}},
        {"fallback acted", [&] { answer[kFallback] = 1; }, {}, kUnchanged, {},
         {kApplies, kTiming, kInterference, kOpponentsPartner, kFallback}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        answer.clear();
        w32(M::kOptionWord, 0);
        other.set8(W::kObject, 0).set8(W::kMeterFlags, 0).set32(W::kFacing, 0);
        set_cw(PC::kOpponentCode, 0), set_cw(PC::kSkill, 512);
        k.setup();
        reset(k.outcomes);
        call(func_80101110, {});
        EXPECT_EQ(state(), k.state);
        EXPECT_EQ(asked, k.asked);
        std::vector<uint32_t> ran;
        // Goes through the calls in the order they were made, so the result also proves the
        // sequence and not just which sub-routines ran.
        for (const RecordedCall& c : calls) {
            for (uint32_t v : subs) {
                if (c.vram == v) ran.push_back(v);
            }
        }
        EXPECT_EQ(ran, k.ran);
    }

    // Wrestler state 138: only the held direction toward the quadrant's
    // point, and only beyond the limit.
    self.state(138);
    for (int16_t q = 0; q < 4; ++q) {
        SCOPED_TRACE(q);
        set_ch(PC::kSelfQuadrant, q);
        // Set apart from the area that received the heading, so the two uses of the scratch memory
        // do not overlap.
        const uint32_t point = kScratch + 0x40;
        // The direction routine takes a point whose ground coordinates are the first and third
        // floats, while the reference points are stored as pairs. The corner's second number
        // therefore goes to offset 8.
        f32(point, corners[q][0]), f32(point + 8, corners[q][1]);
        const uint32_t v = call(func_8013F5B0, {P::kSelfPosition, point});
        // One distance at the limit and one just above it. At 200.0 the held direction must stay
        // as it was, at 200.5 it must be replaced.
        for (float d : {200.0f, 200.5f}) {
            f32(context() + PC::kPointDistances + 4 * uint32_t(q), d);
            // A marker that none of the table values can equal, since those run from 0x100 to
            // 0x107. If it is still there afterwards, nothing was written.
            set_ch(PC::kHeld, int16_t(0x7777));
            answer.clear();
            reset({});
            call(func_80101110, {});
            EXPECT_EQ(uint16_t(ch(PC::kHeld)), d > 200.0f ? uint16_t(0x100 + v) : 0x7777);
            EXPECT_EQ(state(), kUnchanged);
            std::vector<uint32_t> ran;
            for (const RecordedCall& c : calls) ran.push_back(c.vram);
            // All recorded calls are compared, not a filtered selection. Only the first check may
            // have run, at either distance: the state 138 path has to come before the rest of the
            // hand-over.
            EXPECT_EQ(ran, (std::vector<uint32_t>{kApplies}));
        }
    }
}

// The first routine's shared tails: 112 / 36-37 across directions with
// bit 0x0400, 51/55 for a free self wrestler; 106 before a facing opponent.
TEST_F(PlannerActionRoutine, FirstRoutineTails) {
    fake(0x8010D4B8);
    scripted();
    w8(P::kB38, 1), w8(P::kB37, 0);
    w16(0x80152724 + 2, 400), w16(0x80152730 + 2, 600), w16(0x80152718, 700);
    w8(block(0) + 6, 1);
    // The second float, chosen by the byte 1 in the line above. It turns the table value 400 into
    // the 200 asked for state 112.
    f32(0x8015273C + 4, 0.5f); // 112 at 200
    f64(0x80155190, 100.0);
    struct Case {
        const char* name;
        std::function<void()> setup;
        std::initializer_list<bool> outcomes;
        uint32_t result;
        int32_t state;
        std::vector<int32_t> asked;
    };
    // Meets the three conditions of the branch across directions: selection bit 0x0400, different
    // directions and a distance above 100. Rows that test a missing condition call this first and
    // then take one back, so the order inside their setup matters.
    const auto across = [this] { set_ch(PC::kSelection, 0x0400), set_ch(PC::kOpponentSector, 1), perceived(150.0f); };
    // Without the branch across directions, 700 and then 250 choose between 51 and 55, and either
    // control bit 0 or 1 prevents both. The two history rows mark the edge of the search: a 43 at
    // byte 8, the fifth entry, blocks 36/37, while a 42 at byte 10, the sixth, is no longer seen.
    const Case cases[] = {
        {"skill fails", [] {}, {false}, 0, kUnchanged, {512}},
        {"51", [] {}, {true, true, true}, 1, 51, {512, 700, 250}},
        {"55", [] {}, {true, true, false}, 1, 55, {512, 700, 250}},
        {"chance fails", [] {}, {true, false}, 0, kUnchanged, {512, 700}},
        {"control bit 0: nothing", [&] { self.set8(W::kControl, 1); }, {true}, 0, kUnchanged, {512}},
        {"control bit 1: nothing", [&] { self.set8(W::kControl, 2); }, {true}, 0, kUnchanged, {512}},
        {"across: 112", [&] { across(); }, {true, true}, 1, 112, {512, 200}},
        {"across, holding: 36", [&] { across(), self.set8(W::kObject, 1); }, {true, true, true}, 1, 36,
         {512, 600, 500}},
        {"across: 37", [&] { across(); }, {true, false, true, false}, 1, 37, {512, 200, 600, 500}},
        {"across, 43 fifth newest", [&] { across(), w16(P::kStateHistory + 8, 43); }, {true, false, true, true, true}, 1,
         51, {512, 200, 600, 700, 250}},
        {"across, 42 sixth newest", [&] { across(), w16(P::kStateHistory + 10, 42); }, {true, false, true, true}, 1,
         36, {512, 200, 600, 500}},
        {"across without bit 0x0400", [&] { across(), set_ch(PC::kSelection, 0x0001); }, {true, true, true}, 1, 51,
         {512, 700, 250}},
        {"across, not far", [&] { across(), perceived(100.0f); }, {true, true, true}, 1, 51, {512, 700, 250}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        self.set8(W::kControl, 0).set8(W::kObject, 0);
        set_ch(PC::kSelection, 0), set_ch(PC::kSelfSector, 0), set_ch(PC::kOpponentSector, 0);
        perceived(50.0f);
        set_cw(PC::kSkill, 512);
        clear(P::kStateHistory, P::kStateHistoryRow);
        k.setup();
        reset(k.outcomes);
        EXPECT_EQ(call(func_800FE1DC, {}), k.result);
        EXPECT_EQ(state(), k.state);
        EXPECT_EQ(asked, k.asked);
    }

    // 106 before a facing opponent holding something in situation 2.
    constexpr uint32_t kScratch = 0x80410000;
    call(func_8013F880, {P::kOpponentPosition, P::kSelfPosition, kScratch});
    const int32_t toward = int32_t(w32(kScratch + 12));
    // A smaller row type for the second tail, which depends only on the angle, on what the
    // opponent holds and on the situation. listed is the number of times the list is expected to
    // run.
    struct Facing {
        int32_t off;
        uint8_t holding;
        int32_t code;
        std::initializer_list<bool> outcomes;
        uint32_t result;
        int32_t state;
        size_t listed;
    };
    // The limit is tested on both sides: 169 either way is faced, 170 is not. A faced opponent
    // gives a return of 1 even if the skill chance fails, because the list is run instead of
    // choosing 106. The last two rows keep a perfect angle but take away the held object or the
    // situation.
    for (const Facing& k : {Facing{169, 1, 2, {true}, 1, 106, 0}, Facing{-169, 1, 2, {false}, 1, kUnchanged, 1},
                            Facing{170, 1, 2, {}, 0, kUnchanged, 0}, Facing{-170, 1, 2, {}, 0, kUnchanged, 0},
                            Facing{0, 0, 2, {}, 0, kUnchanged, 0}, Facing{0, 1, 3, {}, 0, kUnchanged, 0}}) {
        SCOPED_TRACE(k.off);
        other.set8(W::kObject, k.holding).set32(W::kFacing, uint32_t(toward + k.off));
        set_cw(PC::kOpponentCode, uint32_t(k.code));
        reset(k.outcomes);
        EXPECT_EQ(call(func_800FE9E4, {}), k.result);
        EXPECT_EQ(state(), k.state);
        EXPECT_EQ(calls_to(0x8010D4B8).size(), k.listed);
    }
}

// Bits 0x0001/0x0002: the early 13/43 of the second pair, the situation
// hand-offs, 45's distances, the scan of wrestlers in state 83, then the
// hand-over.
TEST_F(PlannerActionRoutine, FirstRoutine) {
    constexpr uint32_t kOwnTest = 0x8010AA38, kCloseRange = 0x80106B9C, kSituation21 = 0x801064B0,
                       kSituation43 = 0x80106A04, kChoice13 = 0x800FE854, kFacing = 0x800FE9E4, kPress = 0x801040D0,
                       kEntryChooser = 0x80106D68, kTail = 0x800FE1DC, kClosing = 0x800FDB50;
    // The sub-routines whose calls make up the expected lists. The pre-checks are faked separately
    // below, so they do not appear in these lists although the routine runs them first.
    const uint32_t subs[] = {kOwnTest, kCloseRange, kSituation21, kSituation43, kChoice13,
                             kFacing,  kPress,      kEntryChooser, kTail,       kClosing};
    std::map<uint32_t, uint32_t> answer;
    for (uint32_t v : subs) fake(v, [&answer, v](uint8_t*, zarnet_context* c) { c->r2 = answer[v]; });
    fake(kPrecheck, [&answer](uint8_t*, zarnet_context* c) { c->r2 = answer[kPrecheck]; });
    scripted();
    w8(P::kB38, 1), w8(P::kB37, 0);
    w16(0x801526A0 + 2, 600), w16(0x80152694, 700);
    const double limits[8] = {100, 200, 300, 50, 150, 100, 100, 100};
    // Eight limits stored one after another, 8 bytes apart. The rows show the use of the first
    // five: 100 and 200 for the second pair, 300 and 50 for situation 45, and 150 for the second
    // pair with meter bit 2.
    for (uint32_t n = 0; n < 8; ++n) f64(0x80155068 + 8 * n, limits[n]);
    // Two more wrestlers for the scan. Record 3 is placed at 50 from the origin on one axis, so a
    // wrestler who is after him can be used in the row for someone close.
    Wrestler w2 = enter(2, 0.0f, 300.0f), w3 = enter(3, 0.0f, 50.0f);
    // Puts a wrestler into the condition the scan looks for: state 83, +0x50 bit 2 and a flag in
    // common with the self wrestler, whose baseline is 0x08. The second argument is the record he
    // is after: 1 is the planner's opponent and gives state 1, while 3 leads to the press.
    const auto in_83 = [](Wrestler& w, int32_t opponent) {
        w.state(83).set32(W::kFlags50, 0x04).set16(W::kFlagsA, 0x48).set32(W::kOpponent, uint32_t(opponent));
    };
    // What remains when no early branch acts: own test, facing check, entry chooser, closing. Rows
    // that expect this list prove that their condition did not trigger anything.
    const std::vector<uint32_t> hand_over = {kOwnTest, kFacing, kEntryChooser, kClosing};
    struct Case {
        const char* name;
        std::function<void()> setup;
        std::initializer_list<bool> outcomes;
        int32_t state;
        std::vector<int32_t> asked;
        std::vector<uint32_t> ran;
    };
    // With the baseline distance of 120 the second pair asks 200 and 600 for state 43; a 37 in the
    // history turns that into 13 beyond 200. Situation 45 splits at 300 and 50, with 58 in
    // between. In the scan, the press is asked at half the skill, 256, but at the full 512 in
    // situation 16. Option bit 8 or 9 limits the scan to one record, found by index or as the
    // partner.
    const Case cases[] = {
        {"pre-checks acted", [&] { answer[kPrecheck] = 1; }, {}, kUnchanged, {}, {}},
        {"own test: 71", [&] { answer[kOwnTest] = 1; }, {}, 71, {}, {kOwnTest}},
        {"plain: hand-over", [] {}, {}, kUnchanged, {}, hand_over},
        {"second pair, mark 6, far: 13", [&] { set_ch(PC::kSelection, 2), set_cb(PC::kFlags, 0x40); }, {}, 13, {},
         {kOwnTest}},
        {"first pair ignores mark 6", [&] { set_cb(PC::kFlags, 0x40); }, {}, kUnchanged, {}, hand_over},
        {"second pair: 43", [&] { set_ch(PC::kSelection, 2); }, {true, true}, 43, {200, 600}, {kOwnTest}},
        {"second pair, 37 planned, far: 13", [&] { set_ch(PC::kSelection, 2), w16(P::kStateHistory + 18, 37), perceived(250.0f); },
         {true, true}, 13, {200, 600}, {kOwnTest}},
        {"second pair, table fails, near", [&] { set_ch(PC::kSelection, 2); }, {true, false}, kUnchanged, {200, 600},
         hand_over},
        {"second pair, rule bit 10", [&] { set_ch(PC::kSelection, 2), w32(M::kRuleWord, 0x400); }, {}, kUnchanged, {},
         hand_over},
        {"situation 27", [&] { set_cw(PC::kOpponentCode, 27); }, {}, kUnchanged, {}, {kOwnTest, kCloseRange}},
        {"situation 31", [&] { set_cw(PC::kOpponentCode, 31); }, {}, kUnchanged, {}, {kOwnTest, kSituation21}},
        {"situation 43 acted", [&] { set_cw(PC::kOpponentCode, 43), answer[kSituation43] = 1; }, {}, kUnchanged, {},
         {kOwnTest, kSituation43}},
        {"situation 45 far", [&] { set_cw(PC::kOpponentCode, 45), perceived(350.0f); }, {}, kUnchanged, {},
         {kOwnTest, kChoice13}},
        {"situation 45 close: 12", [&] { set_cw(PC::kOpponentCode, 45), perceived(40.0f); }, {true}, 12, {700},
         {kOwnTest}},
        {"situation 45 close: 1", [&] { set_cw(PC::kOpponentCode, 45), perceived(40.0f); }, {false}, 1, {700},
         {kOwnTest}},
        {"situation 45 between: 58", [&] { set_cw(PC::kOpponentCode, 45); }, {}, 58, {}, {kOwnTest}},
        {"second pair, meter bit 2: 2", [&] { set_ch(PC::kSelection, 2), w32(M::kRuleWord, 4), self.set8(W::kMeterFlags, 4); },
         {}, 2, {}, {kOwnTest}},
        {"second pair, meter bit 2, far: 58",
         [&] { set_ch(PC::kSelection, 2), w32(M::kRuleWord, 4), self.set8(W::kMeterFlags, 4), perceived(160.0f); }, {},
         58, {}, {kOwnTest}},
        {"facing opponent handled", [&] { answer[kFacing] = 1; }, {}, kUnchanged, {}, {kOwnTest, kFacing}},
        {"scan: another after the same opponent: 1", [&] { in_83(w2, 1); }, {}, 1, {}, {kOwnTest, kFacing}},
        {"scan: same opponent, no shared flag", [&] { in_83(w2, 1), self.set16(W::kFlagsA, 0x01); }, {}, kUnchanged,
         {}, hand_over},
        {"scan: after someone close: press", [&] { in_83(w2, 3); }, {true}, kUnchanged, {256},
         {kOwnTest, kFacing, kPress}},
        {"scan: press, full chance for situation 16", [&] { in_83(w2, 3), set_cw(PC::kOpponentCode, 16); }, {true},
         kUnchanged, {512}, {kOwnTest, kFacing, kPress}},
        {"scan: kept out", [&] { in_83(w2, 1), permissions(0, 0), w32(block(0) + 0x30, 4); }, {}, kUnchanged, {},
         hand_over},
        {"scan: the other kept out", [&] { in_83(w2, 1), w32(block(2) + 0x30, 4); }, {}, kUnchanged, {}, hand_over},
        {"scan: not in 83", [&] { in_83(w2, 1), w2.state(82); }, {}, kUnchanged, {}, hand_over},
        {"one record by index: 1", [&] { in_83(w2, 1), w32(M::kOptionWord, 0x100); }, {}, 1, {}, {kOwnTest, kFacing}},
        {"one record needs bit 3", [&] { in_83(w2, 1), w2.set16(W::kFlagsA, 0x40), w32(M::kOptionWord, 0x100); }, {},
         kUnchanged, {}, hand_over},
        {"one record: the partner, here the self record", [&] { in_83(self, 1), w32(M::kOptionWord, 0x200); }, {}, 1,
         {}, {kOwnTest, kFacing}},
        {"tail acted", [&] { other.set8(W::kMeterFlags, 4), answer[kTail] = 1; }, {}, kUnchanged, {},
         {kOwnTest, kFacing, kEntryChooser, kTail}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        answer.clear();
        w32(M::kRuleWord, 0), w32(M::kOptionWord, 0);
        self.state(1).set8(W::kMeterFlags, 0).set16(W::kFlagsA, 0x08).set32(W::kFlags50, 0);
        other.set8(W::kMeterFlags, 0).set16(W::kFlagsA, 0x08);
        for (Wrestler* w : {&w2, &w3}) w->state(1).set32(W::kFlags50, 0).set16(W::kFlagsA, 0x08).set32(W::kOpponent, 0);
        // A 4 in this word of a parameter block keeps the wrestler out of the scan, and rows set
        // it for the self wrestler or for record 2. All four blocks are cleared because more than
        // one row writes there.
        for (int r = 0; r < 4; ++r) w32(block(r) + 0x30, 0);
        clear(P::kStateHistory, P::kStateHistoryRow);
        set_ch(PC::kSelection, 1), set_cb(PC::kFlags, 0), set_cw(PC::kOpponentCode, 0), set_cw(PC::kSkill, 512);
        // Chosen to lie between the limits: above 100, below 150 and 200. The rows for close and
        // far cases move it to 40, 160, 250 or 350.
        perceived(120.0f);
        k.setup();
        reset(k.outcomes);
        call(func_800FD3DC, {});
        EXPECT_EQ(state(), k.state);
        EXPECT_EQ(asked, k.asked);
        std::vector<uint32_t> ran;
        for (const RecordedCall& c : calls) {
            for (uint32_t v : subs) {
                if (c.vram == v) ran.push_back(v);
            }
            // The argument of this choice is checked on the spot; the expected lists hold
            // addresses alone.
            if (c.vram == kChoice13) EXPECT_EQ(c.a0, 1u);
        }
        EXPECT_EQ(ran, k.ran);
    }
}

// Bit 0x0010: its own pre-check order, the situation switch, the ability
// step and the closing steps.
TEST_F(PlannerSetupFourRoutines, AbilityRoutine) {
    constexpr uint32_t kInterference = 0x801035DC, kOpponentsPartner = 0x80103B98, kSituation43 = 0x80106A04,
                       kApplies = 0x80104148, kPartnerCheck = 0x801042A4, kOpponentCheck = 0x80104B3C,
                       kParameterTest = 0x801052C0, kPosition75 = 0x80105338;
    // Added on top of the fakes from SetUp and answered from the same map. The runner does not
    // record these addresses, so a row in which position 75 acted still expects an empty list, and
    // it is the unchanged state and the asked chances that show where it stopped.
    for (uint32_t v : {kInterference, kOpponentsPartner, kSituation43, kApplies, kPartnerCheck, kOpponentCheck,
                       kParameterTest, kPosition75}) {
        fake(v, [this, v](uint8_t*, zarnet_context* c) { c->r2 = answer[v]; });
    }
    w16(0x80152860, 800), w16(0x80152854, 600);
    f64(0x80155298, 70.0), f64(0x801552A0, 200.0), f64(0x801552A8, 100.0);
    // Set once for the whole table, since the runner does not touch this field and no row changes
    // it.
    set_ch(PC::kSelfMeter, 30);
    const auto extra = [this](uint16_t bits) { w16(block(0) + M::Param::kExtraBits, bits); };
    // The runner leaves the permission bits, the extra halfword, the option word and the
    // opponent's extra value as a row wrote them, so they stay in force for later rows; moving a
    // row can change what another one tests. The ability step takes permission bit 17 for state 77
    // and bit 5 for position 75, and with both it asks 500 first. In situation 16 with R an extra
    // value of 61 gives 59, while 60 does not reach that branch.
    const Case cases[] = {
        {"rule bit 10, flagged: 36", [&] { w32(M::kRuleWord, 0x400), self.set8(W::kControl, 8); }, {}, 36, {}, {}},
        {"interference acted", [&] { answer[kInterference] = 1; }, {}, kUnchanged, {}, {}},
        {"situation 43 handled", [&] { set_cw(PC::kOpponentCode, 43), answer[kSituation43] = 1; }, {}, kUnchanged, {},
         {}},
        {"mark 5: the partner branch", [&] { set_cb(PC::kFlags, 0x20); }, {}, kUnchanged, {}, {kPartnerBranch}},
        {"situation 27 before any chance", [&] { set_cw(PC::kOpponentCode, 27); }, {}, kUnchanged, {}, {kCloseRange}},
        {"situation 2 facing: 36", [&] { set_cw(PC::kOpponentCode, 2); }, {true, true}, 36, {512, 450}, {}},
        {"situation 11 facing: 7", [&] { set_cw(PC::kOpponentCode, 11); }, {true, false}, 7, {512, 450}, {}},
        {"situation 8 facing another: C = 0", [&] { set_cw(PC::kOpponentCode, 8), other.set32(W::kOpponent, 2); },
         {true, true, true, true}, kUnchanged, {512, 512, 0, 600, 300}, {0x80152820}},
        {"situation 16 with R: 59",
         [&] { set_cw(PC::kOpponentCode, 16), set_ch(PC::kOpponentExtra, 61), answer[kParameterTest] = 1; },
         {true, true}, 59, {512, 800}, {}},
        {"situation 16, extra 60", [&] { set_cw(PC::kOpponentCode, 16), set_ch(PC::kOpponentExtra, 60); },
         {true, true, true, true, true, false}, kUnchanged, {512, 512, 512, 300, 600, 300}, {0x80152834}},
        {"situation 17 near: list", [&] { set_cw(PC::kOpponentCode, 17); }, {true}, kUnchanged, {512}, {0x80152820}},
        {"b38 2: 42", [&] { w8(P::kB38, 2); }, {true}, 42, {200}, {}},
        {"far: 59", [&] { perceived(250.0f); }, {true}, 59, {800}, {}},
        {"far, 59 lately: C 300", [&] { perceived(250.0f), w16(P::kStateHistory + 8, 59), permissions(0, 0x20000); },
         {true, true, true, true}, 77, {800, 512, 512, 300}, {}},
        {"ability: state bit: 77", [&] { permissions(0, 0x20000); }, {true, true, true}, 77, {512, 512, 200}, {}},
        {"ability: try bit acted", [&] { permissions(0, 0x20), answer[kPosition75] = 1; }, {true, true, true},
         kUnchanged, {512, 512, 200}, {}},
        {"ability: both bits, 500 fails: 77", [&] { permissions(0, 0x20020); }, {true, true, true, false}, 77,
         {512, 512, 200, 500}, {}},
        {"ability: both bits, 500 passes, position declines",
         [&] { permissions(0, 0x20020); }, {true, true, true, true, false}, kUnchanged,
         {512, 512, 200, 500, 600, 512}, {}},
        {"situation 15, meter bit 2: position", [&] {
             set_cw(PC::kOpponentCode, 15), self.set8(W::kMeterFlags, 4), extra(0x1000), answer[kPosition75] = 1;
         }, {true, true, true}, kUnchanged, {512, 512, 300}, {}},
        {"situation 15, meter bit 2, flagged: 36",
         [&] { set_cw(PC::kOpponentCode, 15), self.set8(W::kMeterFlags, 4).set8(W::kControl, 8); }, {true, true, false},
         36, {512, 512, 300}, {}},
        {"situation 15: bit 6 ability", [&] { set_cw(PC::kOpponentCode, 15), permissions(0, 0x40040), answer[kPosition75] = 1; },
         {true, true, true, true, true}, kUnchanged, {512, 512, 512, 300, 500}, {}},
        {"situation 16, meter bit 2, bit 10: 2", [&] { set_cw(PC::kOpponentCode, 16), self.set8(W::kMeterFlags, 4), extra(0x400); },
         {true, true, false}, 2, {512, 512, 300}, {}},
        {"meter bit 2: halfword ability", [&] { self.set8(W::kMeterFlags, 4), extra(0x2000); }, {true, true}, 77,
         {512, 200}, {}},
        {"skill fails: the other side's wrestler: 36",
         [&] { w32(M::kOptionWord, 0x100), other.set8(W::kControl, 2).set8(W::kSwitch, 2); }, {false, false},
         36, {512, 512}, {}},
        {"skill fails, option bit 8, nobody", [&] { w32(M::kOptionWord, 0x100); }, {false, false}, kUnchanged,
         {512, 512}, {}},
    };
    run_table(func_800FF798, cases, std::size(cases), 50.0f);
}

// The branch of context mark 5.
TEST_F(PlannerActionRoutine, MarkFiveBranch) {
    constexpr uint32_t kGate = 0x80149450, kQuadrantAway = 0x8010ABE4, kList = 0x8010D4B8;
    std::map<uint32_t, uint32_t> answer;
    for (uint32_t v : {kGate, kQuadrantAway, kList}) fake(v, [&answer, v](uint8_t*, zarnet_context* c) { c->r2 = answer[v]; });
    scripted();
    // All indices are 0, so the chances below are written to the first entry of their tables and
    // need no offset.
    w8(P::kB39, 0), w8(P::kB35, 0), w8(P::kB36, 0), w8(P::kB37, 0), w8(P::kB34, 0);
    w16(0x80152874, 800), w16(0x80152884, 650), w16(0x8015287C, 750), w16(0x8015288C, 600), w16(0x80152898, 700);
    f64(0x801552B0, 50.0), f64(0x801552B8, 100.0), f64(0x801552C0, 200.0), f64(0x801552C8, 150.0), f64(0x801552D0, 80.0);
    Wrestler w2 = enter(2, 0.0f, -500.0f), w3 = enter(3, 500.0f, 500.0f);
    // The direction in which the opponent stands, taken from the real routine. The rows compare
    // the self wrestler's direction with it, or with the value that has its lowest bit flipped,
    // and so do not depend on the fixture's positions.
    const int32_t sector = int32_t(call(func_800F9D88, {other.addr() + W::kBody}));
    // Record 2 at 30 from the self wrestler, facing it.
    constexpr uint32_t kScratch = 0x80410000;
    // Moves a wrestler next to the self wrestler in state 3 and turns him toward him, off by a
    // given amount. The heading can be taken only after the move. An offset of 283 still counts as
    // facing and 284 does not.
    const auto facing_self = [&](Wrestler& w, float x, float z, int32_t off) {
        w.pose_at(x, z).state(3);
        call(func_8013F880, {w.addr() + W::kBody, P::kSelfPosition, kScratch});
        w.set32(W::kFacing, w32(kScratch + 12) + uint32_t(off));
    };
    struct Case {
        const char* name;
        std::function<void()> setup;
        std::initializer_list<bool> outcomes;
        int32_t state;
        std::vector<int32_t> asked;
    };
    // An open gate settles the matter by flags and directions, without any chance. If it is
    // closed, a wrestler down nearby gives 7 at 800, or at half that, 400, when he is the partner;
    // then the quadrant check gives 70. The last row has a perceived distance of 50 but a distance
    // of 80, which shows that both have to be small for the near branch.
    const Case cases[] = {
        {"gate, target bit 3, both own bits: 39", [&] { answer[kGate] = 1, other.set16(W::kFlagsA, 0x08), self.set16(W::kFlagsA, 0x50); },
         {}, 39, {}},
        {"gate, target bit 3, own bit 4: 36", [&] { answer[kGate] = 1, other.set16(W::kFlagsA, 0x08), self.set16(W::kFlagsA, 0x10); },
         {}, 36, {}},
        {"gate, target bit 3, no own bits", [&] { answer[kGate] = 1, other.set16(W::kFlagsA, 0x08); }, {}, kUnchanged, {}},
        {"gate, target without bit 5", [&] { answer[kGate] = 1; }, {}, kUnchanged, {}},
        {"gate, target in the own direction: 42",
         [&] { answer[kGate] = 1, other.set16(W::kFlagsA, 0x20), set_ch(PC::kSelfSector, int16_t(sector)); }, {}, 42, {}},
        {"gate, target elsewhere: 36",
         [&] { answer[kGate] = 1, other.set16(W::kFlagsA, 0x20), set_ch(PC::kSelfSector, int16_t(sector ^ 1)); }, {}, 36,
         {}},
        {"gate, flagged opponent: its partner is the target",
         [&] {
             answer[kGate] = 1, other.set8(W::kControl, 8).set16(W::kFlagsA, 0x08), w3.set16(W::kFlagsA, 0x20);
             w32(P::kOpponentsPartner, w3.addr()), set_ch(PC::kSelfSector, 4), self.set16(W::kFlagsA, 0x40);
         },
         {}, 36, {}},
        {"index 2, own bit 6, deep: 134",
         [&] { self.set16(W::kIndex, 2).set16(W::kFlagsA, 0x40), f32(P::kSelfPosition + 8, 60.0f); }, {}, 134, {}},
        {"a wrestler down nearby facing: 7", [&] { facing_self(w2, 0.0f, 30.0f, 283); }, {true, true}, 7, {512, 800}},
        {"the partner down nearby: 7 at 400",
         [&] { facing_self(w2, 0.0f, 30.0f, 0), w32(P::kPartner, w2.addr()); }, {true, true}, 7, {512, 400}},
        {"facing 284 away", [&] { facing_self(w2, 0.0f, 30.0f, 284); }, {true, false}, kUnchanged, {512, 512}},
        {"quadrant away: 70", [&] { answer[kQuadrantAway] = 1; }, {false}, 70, {512}},
        {"situation 20: 59", [&] { set_cw(PC::kOpponentCode, 20); }, {false, true}, 59, {512, 800}},
        {"far: list", [&] { perceived(250.0f); }, {false, false}, kUnchanged, {512, 800}},
        {"between: nothing", [&] { perceived(150.0f); }, {false}, kUnchanged, {512}},
        {"situation 8: 7", [&] { set_cw(PC::kOpponentCode, 8); }, {false, true, true}, 7, {512, 512, 650}},
        {"situation 11: 7", [&] { set_cw(PC::kOpponentCode, 11); }, {false, true, true}, 7, {512, 512, 750}},
        {"near: 6", [] {}, {false, true, true, true}, 6, {512, 512, 600, 700}},
        {"near, opponent bit 2", [&] { other.set16(W::kFlagsA, 0x04); }, {false, true, true, true}, kUnchanged,
         {512, 512, 600, 700}},
        {"near: 1", [] {}, {false, true, true, false}, 1, {512, 512, 600, 700}},
        {"near but the distance itself is not", [&] { set_cw(PC::kDistance, std::bit_cast<uint32_t>(80.0f)); },
         {false, true}, kUnchanged, {512, 512}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        answer.clear();
        // Done for each row, because rows overwrite the self position copy and the partner links,
        // and no other line in this loop puts them back.
        point_planner_at(0);
        self.set16(W::kIndex, 0).set16(W::kFlagsA, 0);
        other.set8(W::kControl, 0).set16(W::kFlagsA, 0);
        // Takes record 2 out of reach and out of state 3 again. Otherwise the rows after those for
        // a wrestler down nearby would also find him and end in 7.
        w2.state(1).pose_at(0.0f, -500.0f), w3.set16(W::kFlagsA, 0);
        set_cw(PC::kOpponentCode, 0), set_cw(PC::kSkill, 512), set_ch(PC::kSelfSector, 0);
        // Kept apart from the perceived distance in the next line. Both are 50 by default, and a
        // single row changes this one alone.
        set_cw(PC::kDistance, std::bit_cast<uint32_t>(50.0f));
        perceived(50.0f);
        k.setup();
        reset(k.outcomes);
        call(func_801000FC, {});
        EXPECT_EQ(state(), k.state);
        EXPECT_EQ(asked, k.asked);
    }
}

// The close-range choice.
TEST_F(PlannerActionRoutine, CloseRangeChoice) {
    scripted();
    w8(P::kB39, 0), w8(P::kB35, 0);
    w16(0x80152C0C, 800), w16(0x80152C14, 600);
    // The first limit decides the far case, where 800 chooses between 59 and 65. The second is the
    // distance of the opponent to his reference point, with 99 still near it and 100 not.
    f64(0x801557F0, 200.0), f64(0x801557F8, 100.0);
    struct Case {
        const char* name;
        std::function<void()> setup;
        std::initializer_list<bool> outcomes;
        int32_t state;
        std::vector<int32_t> asked;
    };
    // An opponent who is after someone else ends the routine before the skill chance. For an
    // opponent in state 10 the saved side picks the point distance: side 2 reads offset 8, the
    // third of four floats. Near the point gives 67; otherwise sub-state 3 gives 68. A wrestler
    // kept out of the scan gets 96 instead, with nothing more asked.
    const Case cases[] = {
        {"opponent after another", [&] { other.set32(W::kOpponent, 2); }, {}, kUnchanged, {}},
        {"skill fails: 65", [] {}, {false}, 65, {512}},
        {"far: 59", [&] { perceived(250.0f); }, {true, true}, 59, {512, 800}},
        {"far: 65", [&] { perceived(250.0f); }, {true, false}, 65, {512, 800}},
        {"own bit 4: 66", [&] { self.set16(W::kFlagsA, 0x18); }, {true}, 66, {512}},
        {"control bit 0: 55", [&] { self.set8(W::kControl, 1); }, {true, true}, 55, {512, 512}},
        {"control bit 0: 96", [&] { self.set8(W::kControl, 1); }, {true, false}, 96, {512, 512}},
        {"opponent in 10 near its point: 67",
         [&] { other.state(10).set16(W::kSavedSector, 2), self.set16(W::kFlagsA, 0x08), f32(context() + PC::kPointDistances + 8, 99.0f); },
         {true}, 67, {512}},
        {"opponent in 10, sub-state 3: 68",
         [&] { other.state(10, 3).set16(W::kSavedSector, 2), self.set16(W::kFlagsA, 0x08), f32(context() + PC::kPointDistances + 8, 100.0f); },
         {true}, 68, {512}},
        {"opponent in 10, kept out of the scan: 96",
         [&] { other.state(10, 3), self.set16(W::kFlagsA, 0x08), w32(block(0) + 0x30, 4); }, {true}, 96, {512}},
        {"opponent in 10 with +0x76 bit 3", [&] { other.state(10).set8(W::kFlags76, 0x08); }, {true, true}, 57,
         {512, 600}},
        {"opponent elsewhere: 96", [] {}, {true, false}, 96, {512, 600}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        other.set32(W::kOpponent, 0).state(1).set8(W::kFlags76, 0).set16(W::kSavedSector, 0);
        self.set16(W::kFlagsA, 0).set8(W::kControl, 0);
        w32(block(0) + 0x30, 0);
        // Places the opponent far from all four points, so that a row has to bring a distance down
        // by itself to reach the branch for 67.
        for (uint32_t q = 0; q < 4; ++q) f32(context() + PC::kPointDistances + 4 * q, 500.0f);
        set_cw(PC::kSkill, 512);
        perceived(50.0f);
        k.setup();
        reset(k.outcomes);
        call(func_80106B9C, {});
        EXPECT_EQ(state(), k.state);
        EXPECT_EQ(asked, k.asked);
    }
}

} // namespace
