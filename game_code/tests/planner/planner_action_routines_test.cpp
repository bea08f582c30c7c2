// The action routines of bits 0x0004, 0x0008, 0x0020, 0x0040, 0x0100 and
// 0x0200 with the timing check and the geometry choice, as decision tables
// over built match states with scripted chance outcomes, and on the real
// pool.
#include <functional>
#include <map>

#include "planner_routines_fixture.hpp"

// The tests call these routines directly and read back the state each one leaves in the planner
// context. Where a test installs fakes for routines further down, their answers come from the
// case. Every loop writes all the inputs that its cases change again before each call, so the
// order of the rows does not matter; a new row that touches another input needs a default for it
// in the loop.
GAME_DECL(800FEAA0);
GAME_DECL(800FF168);
GAME_DECL(801055CC);
GAME_DECL(8010057C);
GAME_DECL(80100BD0);
GAME_DECL(80101334);
GAME_DECL(80104F7C);

namespace {

using namespace planner_test;

// Bit 0x0020: states 6, 36, 42, 66 and 70 by the side numbers, the
// perceived distance, the table chance and the history.
TEST_F(PlannerActionRoutine, SideNumberRoutine) {
    scripted();
    // Both fakes read the fixture's members at the time of the call, so a case sets their answers
    // by plain assignment.
    fake(kPrecheck, [this](uint8_t*, zarnet_context* c) { c->r2 = precheck_answer; });
    fake(kQuadrantAway, [this](uint8_t*, zarnet_context* c) { c->r2 = away_answer; });
    // The border between near and far. The rows have 100 as far and 99.5 as near, so a distance
    // equal to the limit is not near.
    f64(0x801552E8, 100.0);
    w8(P::kB38, 2);
    // The table holds halfwords picked by b38, so index 2 lies four bytes in. The 400 is what the
    // rows expect to see asked as P.
    w16(0x80152924 + 4, 400); // P by b38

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
        // Results for the chances, used up in the order the routine asks. A chance asked after the
        // list has run out fails.
        std::initializer_list<bool> outcomes;
        int32_t state;
        // The chance values in the order asked. They separate paths with the same ending: 36 is
        // reached here with no chance at all, after 400 alone, and after 400 and 150.
        std::vector<int32_t> asked;
    };
    // The near rows follow one path. If the first 300 passes, the state is 6. If it fails, the row
    // with the 0x20 mark and the quadrant away gives 70, and losing either of the two leads on to
    // a second 300. When that one fails, the 150 for 66 comes next; when it passes, P is asked,
    // which gives 42, or 36 if 36 is already in the history.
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
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        w32(M::kRuleWord, k.rule);
        self.set8(W::kControl, k.control).set16(W::kFlagsA, k.self_flags).set16(W::kSector, 0);
        other.set16(W::kSector, uint16_t(k.other_side));
        precheck_answer = k.precheck;
        away_answer = k.away;
        perceived(k.perceived);
        set_cb(PC::kFlags, k.context_flags);
        // Without this, entries of a longer history would remain behind a shorter one, and a
        // single 36, 37 or 43 among them is enough to change the ending.
        clear(P::kStateHistory, P::kStateHistoryRow);
        for (size_t n = 0; n < k.history.size(); ++n) w16(P::kStateHistory + 2 * uint32_t(n), uint16_t(k.history[n]));
        reset(k.outcomes);
        call(func_80100BD0, {});
        EXPECT_EQ(state(), k.state);
        EXPECT_EQ(asked, k.asked);
    }
}

// On the real pool, everything below real: each chance takes one draw, and
// one seed always ends in the same context.
TEST_F(PlannerActionRoutine, SideNumberRoutineOnThePool) {
    f64(0x801552E8, 100.0);
    w8(P::kB38, 0);
    w16(0x80152924, 500);
    perceived(50.0f);
    // Returns every byte of the context and not only the state, so that two runs from one seed are
    // compared in full. The state is put back first because the ending of the run before could
    // pass for a result of this one.
    auto run_from = [this](uint32_t seed) {
        seed_pool(seed, 7);
        set_cw(PC::kState, uint32_t(kUnchanged));
        // Marked after the seeding and just before the call, so that the count covers the
        // routine's own draws.
        mark_draws();
        call(func_80100BD0, {});
        std::vector<uint8_t> out;
        for (uint32_t o = 0; o < P::kContextSize; ++o) out.push_back(w8(context() + o));
        return out;
    };
    int changed = 0;
    for (uint32_t seed : {0x1u, 0x2222u, 0x5A5A5Au, 0x600DF00Du, 0x7FFFFFFFu}) {
        SCOPED_TRACE(seed);
        const std::vector<uint8_t> first = run_from(seed);
        // Has to be read before the second run, which marks the draws anew.
        const int n = draws_since();
        // Distance 50 takes the near path. Its shortest form ends at 6 after the first 300; its
        // longest asks 300, 300, P and 150, which makes four draws.
        EXPECT_GE(n, 1);
        EXPECT_LE(n, 4);
        EXPECT_EQ(run_from(seed), first);
        EXPECT_EQ(draws_since(), n);
        const int32_t s = state();
        EXPECT_TRUE(s == 6 || s == 42 || s == 36 || s == 66 || s == kUnchanged) << s;
        // 6 takes one draw; every other ending at least three.
        EXPECT_EQ(n == 1, s == 6);
        changed += s != kUnchanged;
    }
    // If no seed changed the state, the checks above would also hold for a routine that draws and
    // then gives up.
    EXPECT_GT(changed, 0);
}

// Bit 0x0004: table chances A and B by b38, scaled by both meter flags,
// the situation switch, the list picks, state 43 and the closing choice.
TEST_F(PlannerActionRoutine, TableChanceRoutine) {
    constexpr uint32_t kSituationPosition = 0x80106A04, kParameterTest = 0x801052C0, kPickA = 0x8010A0DC,
                       kPickB = 0x8010A2F0, kPosition = 0x80105950, kList = 0x8010D4B8;
    // Reading an address that is not in the map yields 0, so each fake declines until a case sets
    // its answer, and clearing the map makes them all decline again. The fakes hold the map by
    // reference and the address by value, since the loop variable is gone when they run.
    std::map<uint32_t, uint32_t> answer;
    for (uint32_t v : {kPrecheck, kSituationPosition, kParameterTest, kPickA, kPickB, kPosition, kList}) {
        fake(v, [&answer, v](uint8_t*, zarnet_context* c) { c->r2 = answer[v]; });
    }
    scripted();
    w8(P::kB38, 1), w8(P::kB36, 0), w8(P::kB39, 0);
    w16(0x801527D8 + 2, 100); // A
    // The plain rows ask B as 200, not 400: outside situations such as 15 and 20 the routine
    // halves it. The 200 from the parameter test is added before that, so (400 + 200) / 2 = 300,
    // while situation 15 asks the full 600.
    w16(0x801527CC + 2, 400); // B
    // In mode 1 a count of 50 still turns A into 0, and 51 leaves it at 100. Mode 2 does the same
    // around 80, and mode 3 does not look at the count.
    w16(0x801527C8 + 2, 50);  // count limits by mode byte
    w16(0x801527D4 + 2, 80);
    w16(0x801527E4, 600); // state 54
    w16(0x801527EC, 700); // state 59
    // The self wrestler's meter bit 2 takes both chances by 0.5, and the opponent's bit on top of
    // it by 0.25, with the fraction cut off: B goes 200, 100, 25 and A goes 100, 50, 12 (from
    // 12.5). The third number is the reach of situation 11, for which a distance of 100 is already
    // too far.
    f64(0x801551D8, 0.5), f64(0x801551E0, 0.25), f64(0x80155210, 100.0);
    Wrestler w2(rdram, 2), w3(rdram, 3);

    struct Case {
        const char* name;
        std::function<void()> setup;
        std::initializer_list<bool> outcomes;
        int32_t state;
        std::vector<int32_t> asked;
        // Addresses of the fakes that ran, in order. Of the seven, the two pickers, the position
        // and the list are compared; the others show through the state and the chances.
        std::vector<uint32_t> ran;
    };
    const uint32_t list = kList, pick_a = kPickA, pick_b = kPickB, position = kPosition;
    // The row with the opponent flagged alone walks the longest path: 512, 200 and 300 pass, the
    // position and picker B both decline, then 100 and 700 find no outcome left and fail, and the
    // list closes. A chance of 0 fails without using up an outcome, so in the rows that ask 512,
    // 200, 0 and 700 the third outcome belongs to the 700 and gives 59.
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
             // With this option bit, three other wrestlers carrying 0x20 lead to 43 before even
             // the skill chance is asked.
             w32(M::kOptionWord, 0x200);
             for (Wrestler* w : {&other, &w2, &w3}) w->set16(W::kFlagsA, 0x20);
         },
         {}, 43, {}, {}},
        {"three marked, 37 in history goes on",
         [&] {
             w32(M::kOptionWord, 0x200);
             for (Wrestler* w : {&other, &w2, &w3}) w->set16(W::kFlagsA, 0x20);
             // Offset 6 is the fourth halfword, so the search has to look beyond the start of the
             // history. The rest matches the row before, which makes this 37 the one thing that
             // keeps 43 away.
             w16(P::kStateHistory + 6, 37);
         },
         {false, true}, 59, {512, 700}, {}},
        {"two marked goes on",
         [&] {
             w32(M::kOptionWord, 0x200);
             // Leaves w2 unmarked: two marks are one short, and the routine goes on to the skill
             // chance.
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
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        answer.clear();
        w32(M::kRuleWord, 0), w32(M::kOptionWord, 0), w8(P::kModeByte, 0), w32(P::kCount, 0);
        for (Wrestler* w : {&self, &other, &w2, &w3}) {
            w->set8(W::kControl, 0).set8(W::kMeterFlags, 0).set8(W::kPartnerCopy, 0).set16(W::kFlagsA, 0);
        }
        // Flagged is the default because an unflagged self facing an unflagged opponent ends at
        // 43, 51 or 35 before the table chances. It has to follow the loop above, which clears the
        // control byte of all four.
        self.set8(W::kControl, 0x08);
        // The opponent's own opponent is the self wrestler unless a case says otherwise. Situation
        // 11 depends on it: with 2 here, both chances become 0 and only the closing 700 is left.
        other.set32(W::kOpponent, 0);
        clear(P::kStateHistory, P::kStateHistoryRow);
        set_cw(PC::kOpponentCode, 0), set_cw(PC::kSkill, 512);
        perceived(50.0f);
        // Runs after all the defaults, which would otherwise overwrite what the case sets.
        k.setup();
        reset(k.outcomes);
        call(func_800FEAA0, {});
        EXPECT_EQ(state(), k.state);
        EXPECT_EQ(asked, k.asked);
        std::vector<uint32_t> ran;
        for (const RecordedCall& c : calls) {
            if (c.vram == kPickA || c.vram == kPickB || c.vram == kPosition || c.vram == kList) ran.push_back(c.vram);
            // The list of addresses would not show a wrong argument, so the first argument of each
            // compared call is checked on its own.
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
    constexpr uint32_t kSituationPosition = 0x80106A04, kParameterTest = 0x801052C0, kGeometry = 0x801055CC,
                       kPosition75 = 0x80105338, kQuadrant = 0x8010ABE4, kGate = 0x80149450, kList = 0x8010D4B8;
    // Works as in the table chance test: an answer that is not set is 0, and the routine goes on
    // past that fake.
    std::map<uint32_t, uint32_t> answer;
    for (uint32_t v : {kPrecheck, kSituationPosition, kParameterTest, kGeometry, kPosition75, kQuadrant, kGate, kList}) {
        fake(v, [&answer, v](uint8_t*, zarnet_context* c) { c->r2 = answer[v]; });
    }
    scripted();
    w8(P::kB38, 1), w8(P::kB39, 0);
    w16(0x8015280C + 2, 100); // A
    // Here too the plain rows ask half of B, 200. Situation 15 asks the whole 400, or 600 with the
    // 200 of the parameter test, and situation 20 asks 400 after its try for state 59 has failed.
    w16(0x80152800 + 2, 400); // B
    w16(0x80152818, 700);     // state 59

    struct Case {
        const char* name;
        std::function<void()> setup;
        std::initializer_list<bool> outcomes;
        int32_t state;
        // Needed because so many paths end at 36. Count 4 in mode 1 gives it without a chance,
        // while count 5, or option bit 10 with count 0, gets as far as the skill chance, fails it,
        // and ends at 36 only because the self wrestler is flagged.
        std::vector<int32_t> asked;
        std::vector<uint32_t> ran;
    };
    // Once B passes, a 500 chance splits the path: passing asks the geometry choice, failing tries
    // position 75 if the permission bit allows it, which is 0x80, or 0x100 in situation 15. If the
    // one asked declines, A follows with 100 and gives 42, or 36 when 37 is in the history. When
    // everything fails, a flagged self ends at 36, and at 115 if 42 or 43 was planned before.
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
             // The flagged opponent keeps the earlier mark 5 exit from asking the gate, since the
             // quadrant decides there and answers 0. The unflagged self rules out the usual 36 at
             // the end, so this 36 can come only from the gate asked after A has failed.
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
        permissions(0, 0);
        clear(P::kStateHistory, P::kStateHistoryRow);
        set_cw(PC::kOpponentCode, 0), set_cw(PC::kSkill, 512), set_cb(PC::kFlags, 0);
        // Equal directions are the default because differing ones skip B and go straight to A.
        set_ch(PC::kSelfSector, 0), set_ch(PC::kOpponentSector, 0);
        k.setup();
        reset(k.outcomes);
        call(func_800FF168, {});
        EXPECT_EQ(state(), k.state);
        EXPECT_EQ(asked, k.asked);
        std::vector<uint32_t> ran;
        for (const RecordedCall& c : calls) {
            // An empty list says something as well: with the opponent flagged, 70 has to come from
            // the quadrant without the gate being asked, although both would answer 1.
            if (c.vram == kGeometry || c.vram == kPosition75 || c.vram == kGate) ran.push_back(c.vram);
        }
        EXPECT_EQ(ran, k.ran);
    }
}

// The geometry choice of states 97 and 99 along the self wrestler's
// four-way direction.
TEST_F(PlannerActionRoutine, GeometryChoice) {
    // Largest third float of the opponent that the choice accepts; the guards at the end of the
    // test go past it with 1000.5.
    f64(0x801556C8, 1000.0);
    // For situations 15, 16 and 20. A distance over 200 is far and needs H above half of it: from
    // -245 to 5 is 250, so 126 gives 99 and 125 does not. A distance under 50 is near, and 97 then
    // depends on the x: 25 lies under the 30.
    f64(0x801556D0, 200.0), f64(0x801556D8, 0.5), f64(0x801556E0, 50.0), f64(0x801556E8, 30.0);
    // Between the near and far limits H has to exceed a quarter of the distance: from -95 to 5 is
    // 100, so 26 gives 97 and 25 declines.
    f64(0x801556F0, 0.25);
    // For the other situations, where over 300 is far (the rows use 350) and under 60 is near,
    // with the x of 15 under the 20. The 10 belongs to the last test, shared with the first group:
    // one of the opponent's first two floats has to be below it, so 5 passes and 10 misses.
    f64(0x801556F8, 300.0), f64(0x80155700, 60.0), f64(0x80155708, 20.0), f64(0x80155710, 10.0);
    struct Case {
        const char* name;
        int32_t code;
        int16_t sector;
        float self_along, other_x, other_y;
        int16_t h;
        // Bit 16 permits 99 and bit 15 permits 97. A far row without bit 16 drops to the last
        // test, and a near row without bit 15 declines.
        uint32_t bits;
        uint32_t result;
        int32_t state;
    };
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
        // Odd directions run along the second float and even ones along the first, so self_along
        // is written at offset 4 or 0.
        const uint32_t along = (k.sector & 1) ? 4 : 0;
        // Clears all three floats of both positions, which also keeps the third one inside the
        // depth guard while the rows are tested.
        for (uint32_t o = 0; o < 12; o += 4) w32(P::kSelfPosition + o, 0), w32(P::kOpponentPosition + o, 0);
        f32(P::kSelfPosition + along, k.self_along);
        f32(P::kOpponentPosition, k.other_x), f32(P::kOpponentPosition + 4, k.other_y);
        // Puts the opponent 345 ahead along the second float, beyond the far limit of 300. The
        // first floats are only 5 apart, so measuring along the wrong one would take the near path
        // and miss the 99.
        if (along) f32(P::kOpponentPosition + 4, k.self_along + 345.0f);
        set_cw(PC::kOpponentCode, uint32_t(k.code));
        set_ch(PC::kSelfSector, k.sector), set_ch(PC::kOpponentSector, k.sector);
        set_ch(PC::kOpponentExtra, k.h);
        permissions(0, k.bits);
        // This loop has no reset call, so the state is put back by hand; a 97 or 99 from the row
        // before would otherwise hide a routine that writes nothing.
        set_cw(PC::kState, uint32_t(kUnchanged));
        EXPECT_EQ(call(func_801055CC, {}), k.result);
        EXPECT_EQ(state(), k.state);
    }
    // The guards: a flagged self late in the count, the opponent too deep,
    // different directions.
    permissions(0, 0x10000);
    set_cw(PC::kOpponentCode, 0);
    set_ch(PC::kSelfSector, 0), set_ch(PC::kOpponentSector, 0);
    // A distance of 350 with bit 16 set is the far row that gives 99, so each 0 below has to come
    // from the guard being tried and not from the geometry.
    f32(P::kSelfPosition, -345.0f), f32(P::kOpponentPosition, 5.0f);
    self.set8(W::kControl, 0x08);
    // For a flagged self in mode 1 the choice declines while the count is below 4: 3 returns 0 and
    // 4 returns 1.
    w8(P::kModeByte, 1), w32(P::kCount, 3);
    EXPECT_EQ(call(func_801055CC, {}), 0u);
    w32(P::kCount, 4);
    EXPECT_EQ(call(func_801055CC, {}), 1u);
    f32(P::kOpponentPosition + 8, 1000.5f);
    EXPECT_EQ(call(func_801055CC, {}), 0u);
    // Brings the depth back to the limit before the direction changes, so that one guard at a time
    // is broken.
    f32(P::kOpponentPosition + 8, 1000.0f);
    set_ch(PC::kOpponentSector, 2);
    EXPECT_EQ(call(func_801055CC, {}), 0u);
}

// The timing check: counted matches by the limit distance D, uncounted
// ones by the clock against the reference time.
TEST_F(PlannerActionRoutine, TimingCheck) {
    scripted();
    w8(P::kB38, 1);
    // D is the count less the limit plus 1, and not less than 1. With limit 20, count 23 gives 4,
    // 22 gives 3, and 10 gives 1; with limit 40, count 43 gives 4. The chance asked is 1000 / D,
    // so 250, 333 and 1000, and from D = 5 on nothing is asked.
    w16(0x801527C8 + 2, 20), w16(0x801527D4 + 2, 40);
    // A third float above these values counts as deep in mode 1 and mode 2, and then 37 follows
    // without the second chance. 100.0 is not yet deep in mode 1, nor is 150 in mode 2.
    f64(0x80155680, 100.0), f64(0x80155688, 200.0);
    // In mode 0, x is the clock less this reference, a unit counting 60. The chance is 50 * (x +
    // 10): 1:11 gives x = -9 and 50, 1:20 gives 500, and 2:00 gives x = 40 and 2500. At 1:10 the
    // result would be 0, and the rows expect no chance to be asked.
    w8(0x801529A4 + 3, 1), w8(0x801529A4 + 4, 20); // reference 1:20
    // The same clock is judged differently against this reference: 1:50 is 10 short of 2:00 and
    // does nothing, though it would be 30 past 1:20.
    w8(0x801529B4 + 3, 2), w8(0x801529B4 + 4, 0);  // with rule bit 8: 2:00
    struct Case {
        const char* name;
        std::function<void()> setup;
        uint8_t mode;
        int32_t count;
        float z;
        std::initializer_list<bool> outcomes;
        // 1 goes with a switched state and 0 with an unchanged one, which is how a caller learns
        // that the check has acted.
        uint32_t result;
        int32_t state;
        std::vector<int32_t> asked;
    };
    const auto clock = [this](int8_t units, int8_t halves) {
        w8(P::kClock, uint8_t(units)), w8(P::kClock + 1, uint8_t(halves));
    };
    // After the first chance passes, a 500 chooses between 36 when it passes and 37 when it fails;
    // selection bit 0x0400 raises it to 1000. A chance of 1000 or more passes without using up an
    // outcome, so in the late row the single false belongs to the 500 and not to the 2500.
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
        // All the conditions for going on are met by default: flagged, flag 0x20 set and bit 0 of
        // +0x68 clear. The first three rows break one of them each, with a count that would
        // otherwise give 37 without a chance.
        self.set8(W::kControl, 0x08).set16(W::kFlagsA, 0x20).set16(W::kFlags68, 0).set8(W::kMeterFlags, 0);
        w32(M::kRuleWord, 0);
        set_ch(PC::kSelection, 0);
        clock(0, 0);
        k.setup();
        // Mode, count and depth come from the columns and are written after the setup, so setting
        // them inside a setup function would have no effect here.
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
    constexpr uint32_t kCloseRange = 0x80106B9C, kGate = 0x80149450, kList = 0x8010D4B8;
    std::map<uint32_t, uint32_t> answer;
    // The timing check is not among the fakes and runs for real. The first row relies on that:
    // flagged, with 0x20, mode 1 and count 0, it ends at 37 with no chance asked.
    for (uint32_t v : {kPrecheck, kCloseRange, kGate, kList}) {
        fake(v, [&answer, v](uint8_t*, zarnet_context* c) { c->r2 = answer[v]; });
    }
    scripted();
    w8(P::kB38, 1), w8(P::kB34, 0), w8(P::kB37, 0), w8(P::kB39, 0);
    w16(0x801528D0 + 2, 300), w16(0x801528DC + 2, 400), w16(0x801528E8 + 2, 600);
    w16(0x801528F4, 700), w16(0x80152900, 800), w16(0x8015290C, 900);
    // This byte picks the factor: index 2 at four bytes each is the + 8 below. The chance for 112
    // is then 300 * 0.5 = 150.
    w8(block(0) + 6, 2);
    f32(0x80152914 + 8, 0.5f); // factor: 112 at 150
    // Near ends at the first limit, and far begins beyond the second: a distance of exactly 200
    // does not take the 13 of the far rows but asks the 150 for 112.
    f64(0x801552D8, 100.0), f64(0x801552E0, 200.0);
    constexpr uint32_t far_list = 0x801528A4, near_list = 0x801528C4;

    struct Case {
        const char* name;
        std::function<void()> setup;
        std::initializer_list<bool> outcomes;
        int32_t state;
        std::vector<int32_t> asked;
        std::vector<uint32_t> ran; // lists (by address), close-range choice
    };
    // Most rows near the opponent ask 600, but the 400 comes instead when the opponent has flag
    // bit 0, halved to 200, or in situation 15, doubled to 800. A closing 500 gives 36 when it
    // passes and 37 when it fails. In the far rows, bit 0 of +0x68 or mark 5 with a closed gate
    // turns the 150 into 0, which fails without using up an outcome, so the next one belongs to
    // the 400.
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
        // One row sets b38 to 3, which would make later rows read other table entries, and the
        // mode and count feed the real timing check.
        w8(P::kB38, 1), w8(P::kModeByte, 0), w32(P::kCount, 0);
        self.set8(W::kControl, 0).set16(W::kFlagsA, 0).set16(W::kFlags68, 0).set8(W::kMeterFlags, 0).set8(W::kObject, 0);
        other.set8(W::kControl, 0).set8(W::kSwitch, 0).set16(W::kFlagsA, 0).set32(W::kOpponent, 0);
        set_cw(PC::kOpponentCode, 0), set_cw(PC::kSkill, 512), set_cb(PC::kFlags, 0);
        set_ch(PC::kSelfSector, 0), set_ch(PC::kOpponentSector, 0);
        // Rows are near unless they set a distance of their own. The list reached after a failed
        // skill chance is the far one all the same.
        perceived(50.0f);
        k.setup();
        reset(k.outcomes);
        call(func_8010057C, {});
        EXPECT_EQ(state(), k.state);
        EXPECT_EQ(asked, k.asked);
        std::vector<uint32_t> ran;
        for (const RecordedCall& c : calls) {
            // Both lists go through the same routine, so the argument is recorded and not the
            // routine's address; it is what tells the near list from the far one.
            if (c.vram == kList) ran.push_back(c.a0);
            if (c.vram == kCloseRange) ran.push_back(c.vram);
        }
        EXPECT_EQ(ran, k.ran);
    }
}

// Bit 0x0008 (setup 4): chances A and Z, the bonus code from the
// parameter block, the near and far branches, 59 and the closing 44.
TEST_F(PlannerActionRoutine, BonusRoutine) {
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
    // The self wrestler's meter bit 2 halves A to 150 and Z to 200, and the opponent's bit on top
    // leaves a quarter of that, 37 (from 37.5) and 50.
    f64(0x801552F8, 0.5), f64(0x80155300, 0.25), f64(0x80155308, 0.5);
    f64(0x80155378, 60.0), f64(0x80155380, 70.0), f64(0x80155388, 100.0);
    f64(0x80155390, 100.0), f64(0x80155398, 200.0), f64(0x801553A0, -50.0);
    constexpr uint32_t default_list = 0x8015257C, holding_list = 0x80152930;
    // With the self wrestler's meter bit 2 set, the bonus code comes from this halfword and no
    // longer from the permission word: 0x0800 gives 1 and 0x2000 gives 2, and in situation 15 it
    // is 0x1000 that gives 1.
    const auto extra = [this](uint16_t bits) { w16(block(0) + M::Param::kExtraBits, bits); };
    // Writes 27 into every third halfword of the opponent's row, n times. Two of them leave Z at
    // 400, three raise it to 600 and four to 800.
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
    // When A passes, the bonus code decides. Code 1 (permission 0x20) tries position 75 and, if
    // that declines, goes on to Z. Code 2 (0x20000) gives 47. Code 3, with both bits, asks a 500
    // first: passing tries position 75, and failing or a refusal there gives 47. Situation 15
    // reads 0x40 and 0x40000 instead, so 0x20 does nothing in it. The plain row fails A, passes Z
    // at 400 and closes with 44.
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
        permissions(0, 0), extra(0);
        clear(P::kStateHistory, P::kStateHistoryRow);
        // A 27 left in the opponent's row by an earlier case would raise Z in the rows that
        // follow.
        clear(P::kWrestlerHistory + P::kWrestlerHistoryRow, P::kWrestlerHistoryRow);
        // The closing looks at the self wrestler's third float: 0 keeps it on the way to Z and 44,
        // while -60 lies past the -50 set above and leads to the 800 for state 59, unless the
        // wrestler is holding something. For the opponent, a third float of 100 is what takes the
        // 47 away.
        f32(P::kSelfPosition + 8, 0.0f), f32(P::kOpponentPosition + 8, 0.0f);
        set_cw(PC::kOpponentCode, 0), set_cw(PC::kSkill, 512);
        // Lies between the near limit of 100 and the far limit of 200, so neither branch adds a
        // chance unless the case moves the opponent.
        perceived(150.0f);
        k.setup();
        reset(k.outcomes);
        call(func_80101334, {});
        EXPECT_EQ(state(), k.state);
        EXPECT_EQ(asked, k.asked);
        std::vector<uint32_t> ran;
        for (const RecordedCall& c : calls) {
            // The default list and the one for a holding opponent share a routine, so the argument
            // is what separates them.
            if (c.vram == kList) ran.push_back(c.a0);
            if (c.vram == kPosition75 || c.vram == kCloseRange) ran.push_back(c.vram);
        }
        EXPECT_EQ(ran, k.ran);
    }
}

} // namespace
