// The routines of bits 0x0080, 0x0800, 0x1000, 0x2000, 0x4000 and 0x8000,
// and the routine of bit 0x0010 with its mark-5 branch and close-range
// choice, as decision tables with scripted chance outcomes and faked
// sub-choosers.
#include <bit>
#include <functional>
#include <map>

#include "planner_routines_fixture.hpp"

GAME_DECL(80101A68);
GAME_DECL(80101CAC);
GAME_DECL(8010232C);
GAME_DECL(80102970);
GAME_DECL(80102DCC);
GAME_DECL(8010325C);
GAME_DECL(800FF798);
GAME_DECL(801000FC);
GAME_DECL(80106B9C);
// Called by the mark-5 test itself, to find out which sector the opponent stands in.
GAME_DECL(800F9D88);
// Called by the tests themselves to get the heading between two points, so that facings can be set
// as offsets from it.
GAME_DECL(8013F880);

namespace {

using namespace planner_test;

// The rows follow the routine downward. Rule bit 10 with control bit 3 gives 36 and an acting
// pre-check ends the routine, both before any chance. Differing sectors have their own branch that
// never asks the skill chance of 512; only equal sectors reach that one and the situation switch
// behind it.
TEST_F(PlannerSetupFourRoutines, DirectionAndDistanceRoutine) {
    // The partner branch needs all of this at once: context flag 0x20, index 2, the opponent's
    // control bit 3, and the flag 0x10 and sector bit 1 of record 3. Later rows undo one
    // condition, or let kQualifies answer 1, and must then land on the ordinary chances 512 and
    // 600.
    const auto partner_case = [this] {
        set_cb(PC::kFlags, 0x20), self.set16(W::kIndex, 2);
        other.set8(W::kControl, 0x08);
        // Record 3 is written through a temporary view. run_table clears these two fields before
        // each row, so they do not reach the next one.
        Wrestler(rdram, 3).set16(W::kFlagsA, 0x10).set16(W::kSector, 0x02);
    };
    // In situations 8 and 11 state 36 needs two things, the chance of 350 passing and control bit
    // 3. Passing without the bit gives 7, and so does failing with it. For differing sectors the
    // context flag 0x20 means doing nothing, a held object means 36 at once, and otherwise a
    // chance of 800 picks 59 over 36.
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
    // At 50 the rows are within the distance limit of 100. The row that sets exactly 100.0 gets
    // 133 without being asked the chance of 600, so the limit itself is already outside.
    run_table(func_80101A68, cases, std::size(cases), 50.0f);
}

// The routine's early exits come without a chance: the timing check, the pre-checks, an opponent
// of the other side, and a held object with kB38 at 3 and the opponent's bit 3. Differing sectors
// are settled before the skill chance, and a failed skill chance draws from the default list.
TEST_F(PlannerSetupFourRoutines, FortyOneRoutine) {
    // With differing sectors a chance of 150 gives 112, then 800 gives 59, and failing both gives
    // 36. Bit 0 at +0x68, or context flag 0x20 with the gate answering 0, turns the 150 into 0, so
    // 112 cannot happen but the question is still listed. Past the distance limit state 13 needs a
    // held object and the right bit of kWordA4: 0x01000000 for quadrant 0, 0x02000000 for quadrant
    // 3, and none that fits quadrant 1.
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
    // Rows start from the near side of the limits. Those for the far branch set 250, above the
    // limit of 200, and the far row of situation 15 sets 100.
    run_table(func_80101CAC, cases, std::size(cases), 50.0f);
}

// Unlike the previous routine, this one hands context flag 0x20 to the partner branch and asks the
// skill chance before it looks at a held object or the meter. Many failures end in a draw from the
// default list, so the `ran` column matters as much as the state: 5 with kDefaultList is a
// different path from 5 with nothing run.
TEST_F(PlannerSetupFourRoutines, ThirtyNineRoutine) {
    // The chance after the skill is 500 as a rule and 1000 in situation 16, where it takes no
    // outcome from the script. If it fails, 350 leads to 112 and 800 to 59, unless an object is
    // held. The kind switch is asked only when the opponent is deep: at 60 it runs, and 39 follows
    // if it declines; at 50 it is not called. In the far branch an opponent at -20 counts as
    // centred and gives 13, while -30 gives 39. A 44 in the state history sends a passed 500 to
    // the closing chances instead.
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
    // 150 lies between the limits of 100 and 200, so a row is neither near nor far unless it sets
    // 50 or 250 itself.
    run_table(func_8010232C, cases, std::size(cases), 150.0f);
}

// Here the partner case comes before the skill chance, but declining it does not end the routine:
// the row with the declined quadrant check goes on to ask 512 and then draws from the default
// list.
TEST_F(PlannerSetupFourRoutines, ThirtyNineOrOneHundredTwelveRoutine) {
    // The sector branch asks 300 and 800, while the far branch asks half of each, 150 and 400,
    // which is how the rows tell the two branches apart.
    w16(0x80152974 + 2, 600); // s = 300 by the factor
    // The rows stay clear of these limits: a self position of 60 is beyond 50, and the distances
    // 50, 150 and 250 fall on different sides of 100 and 200.
    f64(0x801554E8, 50.0), f64(0x801554F0, 70.0), f64(0x801554F8, 100.0), f64(0x80155500, 200.0);
    // A smaller condition than in the first routine's test: neither the opponent's control byte
    // nor the flags of record 3 are needed to enter this branch.
    const auto partner = [this] { set_cb(PC::kFlags, 0x20), self.set16(W::kIndex, 2); };
    // Near, the chances 600 and 700 lead to a last one of 500 that picks 12 over 6. The opponent's
    // bit 2 gives 1 without asking that 500, and its bit 1 turns a failed 700 into a list draw.
    // Far, passing 600 and 700 gives 13, and failing either moves on to the halved chances, except
    // with a held object, which goes to the list.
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
    // The default distance of 150 has a row of its own: it is neither near nor far, and the
    // routine just draws from the list after the skill chance.
    run_table(func_80102970, cases, std::size(cases), 150.0f);
}

// This routine may choose 45 before the pre-checks and the skill chance. The rows that test
// anything later therefore have to switch that early choice off first, or their first question
// would be the early chance instead of 512.
TEST_F(PlannerSetupFourRoutines, ThirtyEightOrFortyFiveRoutine) {
    w16(0x8015298C + 2, 200), w16(0x80152980 + 2, 500); // early 45; s = 250
    // The row with both meter bits asks 25, which is 200 times 0.5 times 0.25. Rule bit 8 raises
    // the early chance to 350, and a held object raises it to 1000, which passes without an
    // outcome.
    f64(0x80155508, 0.5), f64(0x80155510, 0.25);
    f64(0x80155518, 70.0), f64(0x80155520, 60.0), f64(0x80155528, 100.0), f64(0x80155530, 50.0);
    // run_table clears the rule word before each row, so each row that wants no early 45 has to
    // call this in its own setup. Rule bit 10 also skips the early choice, as one row shows.
    const auto quiet = [this] { w32(M::kRuleWord, 0x04); }; // no early 45
    // In situation 8 a passed 650 gives 7, or 54 with a held object and kB38 at 3, and a failed
    // one gives 98. Close, 600 and 700 lead to 6, with 98 when the 700 fails. The sector branch
    // asks 250 and 800 and ends in 38, while the far branch asks the halves, 125 and 400, and ends
    // in the list.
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
    // Rows keep 50 unless they test the close branch, which sets 40, or the far branch, which sets
    // 150.
    run_table(func_80102DCC, cases, std::size(cases), 50.0f);
}

// The skill chance is not asked on most paths here: 39 has its own chance of 300, and the routine
// ends by handing over to other routines in a fixed order. The `ran` column is therefore the main
// check in the lower rows.
TEST_F(PlannerSetupFourRoutines, ThirtyNineOrHandOverRoutine) {
    w16(0x80152998 + 2, 300);
    f64(0x80155538, 50.0);
    // The full condition, as in the first routine's test. If the quadrant check declines, this
    // routine ends without a chance or a list draw. An opponent turned to wrestler 2 takes the row
    // out of this branch and on to the chance of 300.
    const auto partner = [this] {
        set_cb(PC::kFlags, 0x20), self.set16(W::kIndex, 2);
        other.set8(W::kControl, 0x08);
        Wrestler(rdram, 3).set16(W::kFlagsA, 0x10).set16(W::kSector, 0x02);
    };
    // The heading from the opponent toward the self wrestler.
    constexpr uint32_t kScratch = 0x80410000;
    // The positions must be in place before the heading is taken from them. run_table writes the
    // same positions again for each row, so the heading computed once here stays valid for the
    // whole table.
    place_copies();
    call(func_8013F880, {P::kOpponentPosition, P::kSelfPosition, kScratch});
    // The heading is the word at +12 of the result. Reading it from the game's own function keeps
    // the expected angles free of a second angle formula in the test.
    const int32_t toward = int32_t(w32(kScratch + 12));
    // Sets the whole condition for being faced, not only the angle: a held object, situation 2 and
    // a facing `off` units away from the exact heading.
    const auto facing = [this, toward](int32_t off) {
        other.set8(W::kObject, 1).set32(W::kFacing, uint32_t(toward + off));
        set_cw(PC::kOpponentCode, 2);
    };
    // The facing limit is bracketed by 169 and -169, which count as faced, and 170, which does
    // not. Situation 16 halves the chance of 39 to 150, while 17 leaves it at 300. Own meter bit 2
    // or a 44 in the history drops the question altogether. The hand-over order is first tail
    // (only with the opponent's meter bit 2), fallback, closing, and a routine that answers 1
    // stops the ones after it.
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
    // The rows leave the distance at 50 throughout; what differs between them is flags, facing and
    // the answers of the fakes.
    run_table(func_8010325C, cases, std::size(cases), 50.0f);
}

// Bit 0x0010: its own pre-check order, the situation switch, the ability
// step and the closing steps.
TEST_F(PlannerSetupFourRoutines, AbilityRoutine) {
    // run_table does not know these addresses, so calls to them never appear in the `ran` column.
    // A row can notice them only through the answer they give and the path taken afterwards.
    constexpr uint32_t kInterference = 0x801035DC, kOpponentsPartner = 0x80103B98, kSituation43 = 0x80106A04,
                       kApplies = 0x80104148, kPartnerCheck = 0x801042A4, kOpponentCheck = 0x80104B3C,
                       kParameterTest = 0x801052C0, kPosition75 = 0x80105338;
    // Added to the fakes of the fixture and sharing its `answer` map, so run_table's clearing
    // makes these decline by default as well.
    for (uint32_t v : {kInterference, kOpponentsPartner, kSituation43, kApplies, kPartnerCheck, kOpponentCheck,
                       kParameterTest, kPosition75}) {
        fake(v, [this, v](uint8_t*, zarnet_context* c) { c->r2 = answer[v]; });
    }
    w16(0x80152860, 800), w16(0x80152854, 600);
    f64(0x80155298, 70.0), f64(0x801552A0, 200.0), f64(0x801552A8, 100.0);
    // Set once for the whole table; run_table does not write this field, and no row changes it.
    set_ch(PC::kSelfMeter, 30);
    // run_table does not reset this halfword, nor does it call permissions(), so a value set by
    // one row stays until another row replaces it. A new row whose path reads them should set both
    // itself.
    const auto extra = [this](uint16_t bits) { w16(block(0) + M::Param::kExtraBits, bits); };
    // The ability step asks 512 twice and then a chance that is 200 by default, 300 with a 59 in
    // the history and 0 when situation 8 has the opponent facing another. Permission bit 0x20000
    // gives 77, and bit 0x20 hands over to the position routine. With both, a chance of 500
    // decides: failing gives 77, passing tries the position routine, and if that declines the
    // routine goes on to ask 600 and 512.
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
             // The position routine is a fake that only answers 1, so the state stays 5. The sign
             // that the row took this path is that no question follows the 300; the next row,
             // which sets no answer for it, ends in 36.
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
    // run_table does not clear M::kOptionWord either. The two rows that set its bit 8 stand last,
    // so no other row runs with it.
    run_table(func_800FF798, cases, std::size(cases), 50.0f);
}

// The branch of context mark 5.
TEST_F(PlannerActionRoutine, MarkFiveBranch) {
    // This test builds on the base fixture, which installs no fakes, so it has its own addresses,
    // answers and loop instead of run_table.
    constexpr uint32_t kGate = 0x80149450, kQuadrantAway = 0x8010ABE4, kList = 0x8010D4B8;
    std::map<uint32_t, uint32_t> answer;
    // The map is local and captured by reference, which holds because the fakes are only called
    // inside this test body. v is copied, as each fake must keep its own address.
    for (uint32_t v : {kGate, kQuadrantAway, kList}) fake(v, [&answer, v](uint8_t*, zarnet_context* c) { c->r2 = answer[v]; });
    scripted();
    w8(P::kB39, 0), w8(P::kB35, 0), w8(P::kB36, 0), w8(P::kB37, 0), w8(P::kB34, 0);
    // The values return in the `asked` column: 650 in situation 8, 750 in situation 11, 600 and
    // 700 near. The 800 is also asked as 400 when the wrestler who is down is the partner.
    w16(0x80152874, 800), w16(0x80152884, 650), w16(0x8015287C, 750), w16(0x8015288C, 600), w16(0x80152898, 700);
    f64(0x801552B0, 50.0), f64(0x801552B8, 100.0), f64(0x801552C0, 200.0), f64(0x801552C8, 150.0), f64(0x801552D0, 80.0);
    // Wrestler 2 starts 500 away, so it plays no part until a row moves it next to the self
    // wrestler.
    Wrestler w2 = enter(2, 0.0f, -500.0f), w3 = enter(3, 500.0f, 500.0f);
    // Asked from the game instead of written as a number, so the rows hold wherever the opponent
    // stands. `sector ^ 1` differs from it in one bit and so can never be equal.
    const int32_t sector = int32_t(call(func_800F9D88, {other.addr() + W::kBody}));
    // Record 2 at 30 from the self wrestler, facing it.
    constexpr uint32_t kScratch = 0x80410000;
    const auto facing_self = [&](Wrestler& w, float x, float z, int32_t off) {
        // The position has to be set first, because the heading below is measured from it; state 3
        // is what the rows use for a wrestler who is down.
        w.pose_at(x, z).state(3);
        call(func_8013F880, {w.addr() + W::kBody, P::kSelfPosition, kScratch});
        // Adding the offset to the exact heading brackets the limit: 283 away still counts as
        // facing and gives 7, while 284 away does not.
        w.set32(W::kFacing, w32(kScratch + 12) + uint32_t(off));
    };
    struct Case {
        const char* name;
        std::function<void()> setup;
        std::initializer_list<bool> outcomes;
        int32_t state;
        std::vector<int32_t> asked;
    };
    // With the gate answering 1 no chance is asked: the target's bit 3 leads to the own bits (0x50
    // gives 39, 0x10 gives 36), and its bit 5 leads to comparing sectors (42 when equal, 36 when
    // not). With the gate closed, the skill chance comes first for the wrestler who is down, and a
    // second 512 guards the situation and near choices. A distance of 250 draws from the list
    // after a failed 800, while 150 does nothing.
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
             // Control bit 3 of the opponent moves the target to its partner. The opponent's own
             // 0x08 is there as a decoy: the 0x20 of record 3 has to decide, and it leads to the
             // sector comparison.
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
        point_planner_at(0);
        self.set16(W::kIndex, 0).set16(W::kFlagsA, 0);
        other.set8(W::kControl, 0).set16(W::kFlagsA, 0);
        // Undoes facing_self() from an earlier row. Without it a wrestler left at 30 units would
        // add the chance of 800 to rows that do not expect it.
        w2.state(1).pose_at(0.0f, -500.0f), w3.set16(W::kFlagsA, 0);
        set_cw(PC::kOpponentCode, 0), set_cw(PC::kSkill, 512), set_ch(PC::kSelfSector, 0);
        // The near choice needs both distances to be small. One row raises only this one to 80,
        // leaves the perceived distance at 50, and the chances of 600 and 700 are then not asked.
        set_cw(PC::kDistance, std::bit_cast<uint32_t>(50.0f));
        perceived(50.0f);
        k.setup();
        // Must follow the setup, because it also puts the state back to 5 and starts the records
        // of questions and calls afresh.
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
    // Both return in the `asked` column: 800 in the far rows, where it picks 59 over 65, and 600
    // in the rows that pick 57 or 96.
    w16(0x80152C0C, 800), w16(0x80152C14, 600);
    f64(0x801557F0, 200.0), f64(0x801557F8, 100.0);
    struct Case {
        const char* name;
        std::function<void()> setup;
        std::initializer_list<bool> outcomes;
        int32_t state;
        std::vector<int32_t> asked;
    };
    // For an opponent in state 10 the distance read is that of the point named by its saved
    // sector, here 2, at offset 8 of the table. The limit of 100 is bracketed: 99.0 gives 67,
    // while 100.0 is already outside and with sub-state 3 gives 68. Own control bit 0 replaces the
    // chance of 600 by a second 512 that picks 55 over 96.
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
        // 0 names the self wrestler as the one the opponent is after, which the routine needs to
        // go past its first check; one row sets 2 instead.
        other.set32(W::kOpponent, 0).state(1).set8(W::kFlags76, 0).set16(W::kSavedSector, 0);
        self.set16(W::kFlagsA, 0).set8(W::kControl, 0);
        w32(block(0) + 0x30, 0);
        // All four points start at 500, far outside the limit of 100, so a point counts as near
        // only where a row lowers it.
        for (uint32_t q = 0; q < 4; ++q) f32(context() + PC::kPointDistances + 4 * q, 500.0f);
        set_cw(PC::kSkill, 512);
        perceived(50.0f);
        k.setup();
        reset(k.outcomes);
        // Only the state and the questions are compared below. This routine's rows expect no
        // hand-over, so the recorded calls are not looked at.
        call(func_80106B9C, {});
        EXPECT_EQ(state(), k.state);
        EXPECT_EQ(asked, k.asked);
    }
}

} // namespace
