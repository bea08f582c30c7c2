// The closing chooser of the first action routine, near and far, with the
// chance answers scripted in order; its close-range choice with fixture
// doubles that make the factor chain exact; the meter test's clamps; and
// the four second entries, each against the whole routine's run.
#include <bit>
#include <deque>

#include "planner_fixture.hpp"

// Runs a game routine on planted match data and compares what it leaves behind: the planner state,
// the chance values it asked for and the callees it reached. The base fixture scripts the chances
// and can replace the callees with recorders; a derived one adds two more doubles and loads round
// factors into the tables the close-range choice reads. The second-entry tests run the whole
// routine first, then go in at its middle through a host function that builds the stack frame the
// entry will unwind. Context, answers and recorded calls outlive a run, so reset comes before runs
// whose traces are compared.
GAME_DECL(800FDB50);
GAME_DECL(800FE418);
GAME_DECL(800FE798);
// These entries lie inside the two routines declared above, so they cannot be called like ordinary
// functions: they expect the routine's stack frame to exist and some registers to be loaded. The
// tests below name them with the _ovl_d suffix.
GAME_DECL_IN(800FDC40, ovl_d);
GAME_DECL_IN(800FE188, ovl_d);
GAME_DECL_IN(800FE424, ovl_d);
GAME_DECL_IN(800FE490, ovl_d);

namespace {

using namespace planner_test;

// None of the expected outcomes in this file is state 5, so finding 5 after a run means that no
// new state was written.
constexpr int32_t kUnchanged = 5;
// kCloseRange is used in two ways: the chooser tests replace this address with a recorder, while
// the close-range tests call the real routine there. kMeterTest below is likewise both faked and
// tested.
constexpr uint32_t kPickList = 0x8010D4B8, kApproach = 0x800FE854, kCloseRange = 0x800FE418;
constexpr uint32_t kEleven = 0x80105B5C, kEight = 0x80105DD0, kShortA = 0x8010619C, kShortB = 0x80106284,
                   kReach = 0x8010638C, kFifteen = 0x801079EC, kSixteen = 0x80109084, kEntryCheck = 0x801077C4;
// These are data addresses, not routines. They are the a0 values expected at kPickList, so a case
// can tell which list was chosen without drawing from it.
constexpr uint32_t kFailedList = 0x801526AC, kPlainList = 0x801526D0, kRuleList = 0x801526E8,
                   kMeterList = 0x80152700;
constexpr uint32_t kFacing = 0x8010DC20, kMeterTest = 0x800FE798;

// One recorded callee with its first argument, comparable so that a whole run can be checked as a
// single vector, order and repeats included.
struct Ran {
    uint32_t vram, a0;
    bool operator==(const Ran&) const = default;
};

// Shared ground for the tests in this file. A run is described by what goes in (the context,
// wrestler bytes and scripted answers) and by what is observed (state, asked and ran).
class PlannerClosing : public PlannerTest {
protected:
    std::deque<bool> answers; // the chance answers in order; false once used up
    // Addresses whose doubles return 1. The chooser goes by that result: with kEntryCheck in the
    // set, code 20 stops after the entry check, while code 15 with a 0 from the same check goes on
    // to state 58 and the closing list.
    std::set<uint32_t> acting;
    // Read when a double is called, not when it is installed, so a test can change them between
    // cases. The close-range fixture's doubles use them.
    uint32_t facing_answer = 1, meter_answer = 0;

    void SetUp() override {
        PlannerTest::SetUp();
        point_planner_at(0);
        // The requested chance is ignored and the next scripted answer returned. An empty queue
        // answers false, so a case lists answers only up to its last true; {} makes every chance
        // in the run fail.
        script_chances([this](int32_t) {
            if (answers.empty()) return false;
            const bool a = answers.front();
            answers.pop_front();
            return a;
        });
        // Perceived distance 49.9 takes the near branch and exactly 50.0 the far one. The code 15
        // cases test another edge: distance 50 is within reach and gives 25, 51 is beyond it and
        // gives 58.
        f64(0x801550A8, 50.0);
        // Powers of two and their sums keep the scaled chances exact. From a skill of 512 the code
        // 11 cases ask 512 x 0.5 = 256 near, 512 x 0.25 = 128 against the opponent's flags and 512
        // x 0.75 = 384 far.
        f64(0x80155110, 0.5), f64(0x80155118, 0.25), f64(0x80155180, 0.75), f64(0x80155188, 0.125);
        // The offset of 2 is entry 1 of a halfword table, matching the 1 written to kB37. The 333
        // then shows up in asked when the closing choice gets that far.
        w8(P::kB37, 1), w16(0x8015270C + 2, 333);
        set_cw(PC::kReach, std::bit_cast<uint32_t>(50.0f));
    }
    // Replaces what the chooser hands over to, so a run ends at the hand-over. The doubles write
    // no state, which is why a case can expect both kUnchanged and a recorded call.
    void fake_callees() {
        for (uint32_t v : {kPickList, kApproach, kCloseRange, kEleven, kEight, kShortA, kShortB, kReach, kFifteen,
                           kSixteen, kEntryCheck}) {
            // r2 carries the return value. The address is captured by value because one lambda
            // serves the whole loop and has to remember which callee it stands for.
            fake(v, [this, v](uint8_t*, zarnet_context* c) { c->r2 = acting.count(v) ? 1 : 0; });
        }
    }
    std::vector<Ran> ran() const {
        std::vector<Ran> out;
        for (const RecordedCall& c : calls) {
            // Two helper addresses are left out, so the expected lists name only the callees a
            // decision leads to.
            if (c.vram == 0x801408D8 || c.vram == 0x80032050) continue;
            // The argument is kept just for the two callees where it is part of the decision, the
            // list address or the approach argument. For the others it becomes 0, so the tables do
            // not depend on what a0 happened to hold.
            out.push_back({c.vram, c.vram == kPickList || c.vram == kApproach ? c.a0 : 0});
        }
        return out;
    }
    // The context keeps floats as raw words, so the bit pattern is stored; a plain conversion to
    // an integer would turn 49.9 into the word 49.
    void perceived(float d) { set_cw(PC::kPerceivedDistance, std::bit_cast<uint32_t>(d)); }
    // Clears the traces and plants the marker state, but leaves the rest of the context and the
    // wrestlers alone. Cases that share a test therefore have to write every input they depend on.
    void reset(std::deque<bool> seq) {
        answers = std::move(seq);
        asked.clear(), calls.clear();
        set_cw(PC::kState, uint32_t(kUnchanged));
        mark_draws();
    }
};

TEST_F(PlannerClosing, ChooserByDistanceAndSituation) {
    fake_callees();
    // One row is one path through the chooser. The first fields are inputs, seq and act script the
    // answers from outside, and the last three are the expected traces.
    struct Case {
        const char* name;
        float perceived;
        int32_t code;
        bool quick;
        uint16_t opponent_a;     // opponent +0x5C
        uint32_t opponent_50;    // opponent +0x50
        uint8_t meter;           // self +0x6F
        uint16_t self_a;         // self +0x5C
        uint16_t selection;
        uint32_t options, rules; // parameter block +0x30, rule word
        float distance;
        std::deque<bool> seq;
        std::set<uint32_t> act;
        int32_t state;
        // The chance values in the order they were requested. This tells apart paths that end in
        // the same state: quick near gives 35 with no chance asked when the opponent is marked,
        // and after two failed 512s when not.
        std::vector<int32_t> asked;
        std::vector<Ran> ran;
    };
    // Take the row where the closing choice approaches: 512 fails, then 512, 333 and 100 pass, and
    // kApproach runs with 1. If 333 fails instead, a list is drawn, with the meter flags taking
    // precedence over rule bit 16. The rows that expect 58 or 60 together with a list show the
    // earlier step's state only because the faked list draw does not replace it.
    const Case cases[] = {
        // Near.
        {"quick, opponent marked", 49.9f, 0, true, 1, 0, 0, 0, 0, 0, 0, 0, {}, {}, 35, {}, {}},
        {"quick, skill fails twice", 49.9f, 0, true, 0, 0, 0, 0, 0, 0, 0, 0, {}, {}, 35, {512, 512}, {}},
        {"quick, skill fails then passes", 49.9f, 0, true, 0, 0, 0, 0, 0, 0, 0, 0, {false, true}, {}, 51,
         {512, 512}, {}},
        {"quick, code 15 beyond reach", 49.9f, 15, true, 0, 0, 0, 0, 0, 0, 0, 51, {true}, {}, 58, {512}, {}},
        {"quick, code 15 within reach", 49.9f, 15, true, 0, 0, 0, 0, 0, 0, 0, 50, {true}, {}, 25, {512}, {}},
        {"quick, chance 700: 12", 49.9f, 0, true, 0, 0, 0, 0, 0, 0, 0, 0, {true, true}, {}, 12, {512, 700}, {}},
        {"quick, chance 700 fails: 6", 49.9f, 0, true, 0, 0, 0, 0, 0, 0, 0, 0, {true}, {}, 6, {512, 700}, {}},
        {"code 2 leaves it", 49.9f, 2, false, 0, 0, 0, 0, 0, 0, 0, 0, {}, {}, kUnchanged, {}, {}},
        {"code 11 scaled skill", 49.9f, 11, false, 0, 0, 0, 0, 0, 0, 0, 0, {true}, {}, kUnchanged, {256},
         {{kEleven, 0}}},
        {"code 11 against flags 0x44", 49.9f, 11, false, 0, 0x04, 0, 0, 0, 0, 0, 0, {true}, {}, kUnchanged, {128},
         {{kEleven, 0}}},
        {"code 8 fails, skill passes: list", 49.9f, 8, false, 0, 0, 0, 0, 0, 0, 0, 0, {false, true}, {}, kUnchanged,
         {512, 512}, {{kPickList, kFailedList}}},
        {"code 8 fails twice: 51", 49.9f, 8, false, 0, 0, 0, 0, 0, 0, 0, 0, {}, {}, 51, {512, 512}, {}},
        {"code 15", 49.9f, 15, false, 0, 0, 0, 0, 0, 0, 0, 0, {}, {}, kUnchanged, {}, {{kFifteen, 0}}},
        {"code 23", 49.9f, 23, false, 0, 0, 0, 0, 0, 0, 0, 0, {}, {}, kUnchanged, {}, {{kSixteen, 0}}},
        {"code 17", 49.9f, 17, false, 0, 0, 0, 0, 0, 0, 0, 0, {}, {}, kUnchanged, {}, {{kShortA, 0}}},
        {"code 18", 49.9f, 18, false, 0, 0, 0, 0, 0, 0, 0, 0, {}, {}, kUnchanged, {}, {{kShortB, 0}}},
        {"code 25", 49.9f, 25, false, 0, 0, 0, 0, 0, 0, 0, 0, {}, {}, kUnchanged, {}, {{kReach, 0}}},
        {"other code: 60", 49.9f, 0, false, 0, 0, 0x02, 0, 1, 0x04, 0, 0, {}, {}, 60, {}, {}},
        {"other code: list by selection bit 1", 49.9f, 0, false, 0, 0, 0, 0, 2, 0, 0, 0, {}, {}, kUnchanged, {},
         {{kPickList, kRuleList}}},
        {"other code: close range", 49.9f, 0, false, 0, 0, 0, 0, 0, 0, 0, 0, {}, {}, kUnchanged, {},
         {{kCloseRange, 0}}},
        {"other code, opponent marked: 55", 49.9f, 0, false, 1, 0, 0, 0, 0, 0, 0x10000, 0, {}, {}, 55, {}, {}},
        {"other code, opponent marked: 35", 49.9f, 0, false, 1, 0, 0, 0, 0, 0, 0, 0, {}, {}, 35, {}, {}},
        // Far, the limit itself included.
        {"at the limit, opponent marked: 58", 50.0f, 0, true, 1, 0, 0, 0, 0, 0, 0, 0, {true}, {}, 58, {512}, {}},
        {"opponent marked, rule bit 16: 55", 60.0f, 0, false, 1, 0, 0, 0, 0, 0, 0x10000, 0, {true}, {}, 55, {512},
         {}},
        {"opponent marked, skill fails: 35", 60.0f, 0, false, 1, 0, 0, 0, 0, 0, 0, 0, {}, {}, 35, {512}, {}},
        {"quick, code 15: 58", 60.0f, 15, true, 0, 0, 0, 0, 0, 0, 0, 0, {}, {}, 58, {}, {}},
        {"quick: 13", 60.0f, 0, true, 0, 0, 0, 0, 0, 0, 0, 0, {true}, {}, 13, {512}, {}},
        {"quick, skill fails: list", 60.0f, 0, true, 0, 0, 0, 0, 0, 0, 0, 0, {}, {}, kUnchanged, {512},
         {{kPickList, kPlainList}}},
        {"skill fails: the closing choice approaches", 60.0f, 17, false, 0, 0, 0, 0, 0, 0, 0, 0,
         {false, true, true, true}, {}, kUnchanged, {512, 512, 333, 100}, {{kApproach, 1}}},
        {"closing list by the meter flags", 60.0f, 17, false, 0, 0, 0x04, 0, 0, 0, 0x10000, 0, {false, true}, {},
         kUnchanged, {512, 512, 333}, {{kPickList, kMeterList}}},
        {"closing list by rule bit 16", 60.0f, 17, false, 0, 0, 0, 0, 0, 0, 0x10000, 0, {}, {}, kUnchanged,
         {512, 512}, {{kPickList, kRuleList}}},
        {"code 2 after the skill chance", 60.0f, 2, false, 0, 0, 0, 0, 0, 0, 0, 0, {true}, {}, kUnchanged, {512},
         {}},
        {"code 11 far scale", 60.0f, 11, false, 0, 0, 0, 0, 0, 0, 0, 0, {true, true}, {}, kUnchanged, {512, 384},
         {{kEleven, 0}}},
        {"code 8 fails: step 5 then closing", 60.0f, 8, false, 0, 0, 0, 0, 0, 0, 0, 0, {true}, {}, kUnchanged,
         {512, 512, 512}, {{kPickList, kPlainList}}},
        {"code 16, meter bit 1: 60", 60.0f, 16, false, 0, 0, 0x02, 0, 0, 0, 0, 0, {true}, {}, 60, {512}, {}},
        {"code 20, entry check acts", 60.0f, 20, false, 0, 0, 0, 0x08, 0, 0, 0, 0, {true}, {kEntryCheck},
         kUnchanged, {512}, {{kEntryCheck, 0}}},
        {"code 15: 58 then the closing list", 60.0f, 15, false, 0, 0, 0, 0x08, 0, 0, 0, 0, {true}, {}, 58,
         {512, 512}, {{kEntryCheck, 0}, {kPickList, kPlainList}}},
        {"code 19", 60.0f, 19, false, 0, 0, 0, 0, 0, 0, 0, 0, {true}, {}, kUnchanged, {512}, {{kShortA, 0}}},
        {"code 18", 60.0f, 18, false, 0, 0, 0, 0, 0, 0, 0, 0, {true}, {}, kUnchanged, {512}, {{kShortB, 0}}},
        {"code 25", 60.0f, 25, false, 0, 0, 0, 0, 0, 0, 0, 0, {true}, {}, kUnchanged, {512}, {{kReach, 0}}},
        {"step 5 list by selection bit 1", 60.0f, 0, false, 0, 0, 0, 0, 2, 0, 0, 0, {true}, {}, kUnchanged, {512},
         {{kPickList, kRuleList}}},
        {"step 5: 60 then the closing list", 60.0f, 0, false, 0, 0, 0x02, 0, 1, 0x04, 0, 0, {true}, {}, 60,
         {512, 512}, {{kPickList, kMeterList}}},
        {"step 5: chance 450 gives 7", 60.0f, 0, false, 0, 0, 0, 0, 0, 0x04, 0, 0, {true, true}, {}, 7, {512, 450},
         {}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        perceived(k.perceived);
        set_cw(PC::kOpponentCode, uint32_t(k.code));
        self.set8(W::kObject, k.quick ? 1 : 0).set8(W::kMeterFlags, k.meter).set16(W::kFlagsA, k.self_a);
        // The quick branch needs this byte as well as the object written just above; the next test
        // varies the byte on its own.
        w8(P::kB38, k.quick ? 3 : 0);
        other.set16(W::kFlagsA, k.opponent_a).set32(W::kFlags50, k.opponent_50);
        set_ch(PC::kSelection, int16_t(k.selection));
        // The options word lives in the parameter block and the rule word at a fixed address, so
        // both must be rewritten per case or the previous row's bits would leak into this one.
        w32(block(0) + M::Param::kOptions, k.options);
        w32(M::kRuleWord, k.rules);
        set_cw(PC::kDistance, std::bit_cast<uint32_t>(k.distance));
        acting = k.act;
        // The row's answers are copied into the queue, which the run then uses up, so the table
        // itself stays as written.
        reset(k.seq);
        call(func_800FDB50, {});
        EXPECT_EQ(state(), k.state);
        EXPECT_EQ(asked, k.asked);
        EXPECT_EQ(ran(), k.ran);
    }
}

TEST_F(PlannerClosing, QuickReactionByB38AndSelection) {
    fake_callees();
    perceived(60.0f);
    // Code 15 makes the two outcomes easy to separate: far and quick it gives 58 without asking a
    // chance, while the other path has to pass a skill chance first.
    set_cw(PC::kOpponentCode, 15);
    self.set8(W::kObject, 1);
    // A b38 of 3 is quick by itself, 2 needs selection bit 0x0400, and 1 is not quick even with
    // that bit.
    const struct {
        uint8_t b38;
        uint16_t selection;
        bool quick;
    } cases[] = {{3, 0, true}, {2, 0x0400, true}, {2, 0, false}, {1, 0x0400, false}};
    for (const auto& k : cases) {
        SCOPED_TRACE(int(k.b38));
        w8(P::kB38, k.b38);
        set_ch(PC::kSelection, int16_t(k.selection));
        // With no answers scripted, the run that is not quick fails its chances and ends at the
        // faked list draw, which leaves the marker state in place.
        reset({});
        call(func_800FDB50, {});
        // Quick: 58 at once; else the failed skill chance leads to the
        // closing list.
        EXPECT_EQ(state(), k.quick ? 58 : kUnchanged);
    }
}

// With the real list draw and the real approach choice, the closing choice
// always ends in a new state.
TEST_F(PlannerClosing, ClosingChoiceAlwaysSwitches) {
    // The list offers a single state, 30, before the row starting with -1. A result of 30
    // therefore proves the list path, and 13 the approach path.
    state_list(kPlainList, {{1000, 30, 0}, {-1, 0, 0}});
    perceived(60.0f);
    set_cw(PC::kOpponentCode, 17);
    for (bool approach : {false, true}) {
        SCOPED_TRACE(approach);
        // The four answers repeat the approach row of the table above: skill fails, then the three
        // chances of the closing choice pass. The empty script sends the run to the plain list.
        reset(approach ? std::deque<bool>{false, true, true, true} : std::deque<bool>{});
        call(func_800FDB50, {});
        EXPECT_EQ(state(), approach ? 13 : 30);
    }
}

// The host's frame as the chooser makes it, then a second entry.
uint32_t g_entry = 0;
// Stands in for the first instructions of the chooser. It lowers the stack by 0x18 and saves ra at
// 0x10, because the entry it jumps to will reload ra from there and release the frame. g_entry
// must hold one of the two addresses below; with another value nothing would release the frame.
void closing_host(uint8_t* rdram, zarnet_context* ctx) {
    ctx->r29 = S32(U32(ctx->r29) - 0x18);
    zarnet_mem::write_u32(rdram, at(U32(ctx->r29) + 0x10), U32(ctx->r31));
    // A marker replaces the live ra after the save, so the caller's value can come back only by
    // being reloaded from the stack slot.
    ctx->r31 = S32(0x80000000u);
    if (g_entry == 0x800FDC40) func_800FDC40_ovl_d(rdram, ctx);
    if (g_entry == 0x800FE188) func_800FE188_ovl_d(rdram, ctx);
}

// Covers both entries: one resumes at the switch to 12, the other at the closing list.
TEST_F(PlannerClosing, ChooserSecondEntriesEqualItsTail) {
    perceived(49.0f);
    self.set8(W::kObject, 1).set8(W::kMeterFlags, 0x02);
    w8(P::kB38, 3);
    // The whole chooser to its switch to 12.
    reset({true, true});
    call(func_800FDB50, {});
    // The whole context is kept, not just the state, so a stray write by the second entry would
    // also show up in the comparison.
    const std::vector<uint8_t> whole = snapshot(context(), P::kContextSize);
    EXPECT_EQ(state(), 12);
    // The whole run needed two passed chances to reach 12. The entry gets none, so reaching 12
    // again shows that it starts behind both of them.
    reset({});
    // The host has the fixed signature of a game function, with no room for a parameter, so the
    // entry is chosen through this global before the call.
    g_entry = 0x800FDC40;
    ctx.r31 = S32(0x80123450u);
    call(closing_host, {});
    EXPECT_EQ(snapshot(context(), P::kContextSize), whole);
    EXPECT_EQ(U32(ctx.r31), 0x80123450u);

    // The whole chooser to its closing list, then the list entry with v0 =
    // the meter flags.
    fake(kPickList, [](uint8_t*, zarnet_context*) {});
    perceived(60.0f);
    self.set8(W::kObject, 0);
    reset({});
    call(func_800FDB50, {});
    const std::vector<RecordedCall> lists = calls_to(kPickList);
    ASSERT_EQ(lists.size(), 1u);
    EXPECT_EQ(lists[0].a0, kMeterList);
    reset({});
    g_entry = 0x800FE188;
    // The wrestler's meter flags stay at 0x02 for both passes. Getting kPlainList for a v0 of 0
    // shows that the entry trusts the register and does not read the flags again.
    for (uint32_t v0 : {0x02u, 0x00u}) {
        calls.clear();
        ctx.r2 = S32(v0);
        call(closing_host, {});
        const std::vector<RecordedCall> again = calls_to(kPickList);
        ASSERT_EQ(again.size(), 1u);
        EXPECT_EQ(again[0].a0, v0 ? kMeterList : kPlainList);
    }
}

// ---- the close-range choice -----------------------------------------------------------

class PlannerCloseRange : public PlannerClosing {
protected:
    void SetUp() override {
        PlannerClosing::SetUp();
        fake(kFacing, [this](uint8_t*, zarnet_context* c) { c->r2 = facing_answer; });
        fake(kMeterTest, [this](uint8_t*, zarnet_context* c) { c->r2 = meter_answer; });
        // With the factors below, the usual first chance is 500 x 1.5 x 0.5 = 375. Under rule bit
        // 16 the other table gives 500 x 0.5 x 0.5 = 125.
        set_cw(PC::kSkill, 500);
        f32(0x80152764 + 4, 1.5f), f32(0x80152778 + 4, 0.5f);
        // An offset of 4 is entry 2 of a halfword table, matching kB34, but entry 1 of the float
        // tables above, matching kB37. The second chance is 400 from the first table and 600 under
        // rule bit 16.
        w8(P::kB34, 2), w16(0x8015274C + 4, 400), w16(0x80152758 + 4, 600);
        f64(0x80155198, 0.5);
        f64(0x801551A0, 0.75), f64(0x801551A8, 0.5), f64(0x801551B0, 2.0);
        f64(0x801551B8, 0.25), f64(0x801551C0, 0.125), f64(0x801551C8, 0.5);
    }
};

TEST_F(PlannerCloseRange, FactorChainAndTheSecondChance) {
    // p is the first chance asked and q the second. Both are compared as integers, after the
    // fraction has been dropped.
    struct Case {
        const char* name;
        uint8_t meter, flags, b38, opponent_72;
        uint16_t self_a, selection;
        uint32_t facing, rules;
        int32_t p, q;
    };
    // The factors multiply and the fraction is cut, not rounded: 375 x 0.75 = 281.25 asks 281, a
    // further x 0.5 gives 140.6 and asks 140, and 375 x 0.125 = 46.875 asks 46. The last row turns
    // on nearly every modifier to show that a paired opponent overrides them with 100 and 1000.
    const Case cases[] = {
        {"skill x 1.5 x 0.5", 0, 0, 0, 0, 0, 0, 1, 0, 375, 400},
        {"meter bit 2", 0x04, 0, 0, 0, 0, 0, 1, 0, 281, 400},
        {"meter bit 1", 0x02, 0, 0, 0, 0, 0, 1, 0, 187, 400},
        {"both meter bits, in turn", 0x06, 0, 0, 0, 0, 0, 1, 0, 140, 400},
        {"selection bit 1 alone: q + 50", 0, 0, 0, 0, 0, 0x0002, 1, 0, 375, 450},
        {"flag bit 5 with b38 2", 0, 0, 2, 0, 0x20, 0, 1, 0, 93, 400},
        {"flag bit 5 with b38 3", 0, 0, 3, 0, 0x20, 0, 1, 0, 46, 400},
        {"flag bit 5 with b38 1", 0, 0, 1, 0, 0x20, 0, 1, 0, 375, 400},
        {"opponent turned away", 0, 0, 0, 0, 0, 0, 0, 0, 187, 400},
        {"rule bit 16 tables", 0, 0, 0, 0, 0, 0, 1, 0x10000, 125, 600},
        {"opponent paired: 100 and 1000", 0x06, 0, 3, 0x02, 0x20, 0x0002, 0, 0x10000, 100, 1000},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        self.set8(W::kMeterFlags, k.meter).set16(W::kFlagsA, k.self_a);
        set_cb(PC::kFlags, k.flags);
        set_ch(PC::kSelection, int16_t(k.selection));
        w8(P::kB38, k.b38);
        other.set8(W::kFlags72, k.opponent_72);
        facing_answer = k.facing;
        w32(M::kRuleWord, k.rules);
        // The first chance has to pass, or the second might be a different question: the Decisions
        // rows show other values being asked once p has failed.
        reset({true, true});
        call(func_800FE418, {});
        ASSERT_EQ(asked.size(), 2u);
        EXPECT_EQ(asked[0], k.p);
        EXPECT_EQ(asked[1], k.q);
    }
}

TEST_F(PlannerCloseRange, Decisions) {
    struct Case {
        const char* name;
        // The two bits together double the first chance, 375 to 750, and the selection bit adds 50
        // to the second, 400 to 450.
        bool paired_flags; // context +0x88 bit 6 with selection bit 1
        uint8_t meter;
        std::deque<bool> seq;
        uint32_t meter_test;
        int32_t state;
        std::vector<int32_t> asked;
    };
    // What follows a failed p depends on the flags. With both bits the run stops and leaves the
    // state alone; with meter flags the same value is asked again for 58 or 49; otherwise the
    // plain skill of 500 is asked for 51 or 35. The meter test separates 6 from 12 after two
    // passes, and 1 from 2 when only p passed.
    const Case cases[] = {
        {"both bits, p fails: unchanged", true, 0, {}, 0, kUnchanged, {750}},
        {"both bits, q fails: 1", true, 0, {true}, 0, 1, {750, 450}},
        {"both bits, meter test: 6", true, 0, {true, true}, 1, 6, {750, 450}},
        {"both bits, no meter: 12", true, 0, {true, true}, 0, 12, {750, 450}},
        {"p and q: 6", false, 0, {true, true}, 1, 6, {375, 400}},
        {"p and q: 12", false, 0, {true, true}, 0, 12, {375, 400}},
        {"p only: 1", false, 0, {true}, 1, 1, {375, 400}},
        {"p only: 2", false, 0, {true}, 0, 2, {375, 400}},
        {"no p, meter flags: 58", false, 0x02, {false, true}, 0, 58, {187, 187}},
        {"no p, meter flags: 49", false, 0x04, {}, 0, 49, {281, 281}},
        {"no p: skill gives 51", false, 0, {false, true}, 0, 51, {375, 500}},
        {"no p: 35", false, 0, {}, 0, 35, {375, 500}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        set_cb(PC::kFlags, k.paired_flags ? 0x40 : 0);
        set_ch(PC::kSelection, int16_t(k.paired_flags ? 0x0002 : 0));
        self.set8(W::kMeterFlags, k.meter);
        meter_answer = k.meter_test;
        reset(k.seq);
        call(func_800FE418, {});
        EXPECT_EQ(state(), k.state);
        EXPECT_EQ(asked, k.asked);
    }
}

// The host's frame with s0, s1 and ra saved, then a second entry.
void close_range_host(uint8_t* rdram, zarnet_context* ctx) {
    ctx->r29 = S32(U32(ctx->r29) - 0x20);
    const uint32_t sp = U32(ctx->r29);
    zarnet_mem::write_u32(rdram, at(sp + 0x10), U32(ctx->r16));
    zarnet_mem::write_u32(rdram, at(sp + 0x14), U32(ctx->r17));
    zarnet_mem::write_u32(rdram, at(sp + 0x18), U32(ctx->r31));
    // The live registers are overwritten after the save, so the checks in the test hold only if
    // the entry reloads the three values from the frame.
    ctx->r16 = S32(0x11111111u), ctx->r17 = S32(0x22222222u), ctx->r31 = S32(0x80000000u);
    if (g_entry == 0x800FE424) func_800FE424_ovl_d(rdram, ctx);
    if (g_entry == 0x800FE490) func_800FE490_ovl_d(rdram, ctx);
}

TEST_F(PlannerCloseRange, SecondEntriesEqualTheWholeRun) {
    self.set8(W::kMeterFlags, 0x04);
    struct Run {
        int32_t state;
        std::vector<int32_t> asked;
        std::vector<uint8_t> context;
    };
    // Leaves the rule word in memory on purpose: the entry runs that follow are compared under the
    // same rules.
    const auto whole = [&](uint32_t rules) {
        w32(M::kRuleWord, rules);
        // One passed answer takes the run through p and into a failed q, so both chance values are
        // part of the comparison. With meter flag 0x04 the first is 281, or 93 under rule bit 16.
        reset({true});
        call(func_800FE418, {});
        return Run{state(), asked, snapshot(context(), P::kContextSize)};
    };
    const auto entry = [&](uint32_t v0, float f0) {
        reset({true});
        // Recognisable caller values. They must survive the call, although the host replaces them
        // before it enters the routine.
        ctx.r16 = S32(0x80001600u), ctx.r17 = S32(0x80001700u), ctx.r31 = S32(0x80003100u);
        // The registers the skipped instructions would have loaded. From 0x80150000 a 16-bit
        // offset reaches the factors, for example 0x5198 for the one at 0x80155198.
        ctx.r2 = S32(v0), ctx.f0.fl = f0, ctx.r1 = S32(0x80150000u);
        call(close_range_host, {});
        EXPECT_EQ(U32(ctx.r16), 0x80001600u);
        EXPECT_EQ(U32(ctx.r17), 0x80001700u);
        EXPECT_EQ(U32(ctx.r31), 0x80003100u);
        return Run{state(), asked, snapshot(context(), P::kContextSize)};
    };
    for (uint32_t rules : {0u, 0x10000u}) {
        SCOPED_TRACE(rules);
        const Run a = whole(rules);
        g_entry = 0x800FE424;
        // This entry lies before the table choice, so it gets the rule word in v0 and has no use
        // yet for a value in f0.
        const Run b = entry(rules, 0.0f);
        EXPECT_EQ(b.state, a.state);
        EXPECT_EQ(b.asked, a.asked);
        EXPECT_EQ(b.context, a.context);
        // From the first scaling: f0 = the table factor times the skill.
        g_entry = 0x800FE490;
        // The first product is already made: 500 x 1.5 = 750, or 500 x 0.5 = 250 under rule bit
        // 16. v0 is 0 here, yet the second chance must still be 600 under that rule, which the
        // rule word left in memory provides.
        const Run c = entry(0, rules ? 250.0f : 750.0f);
        EXPECT_EQ(c.state, a.state);
        EXPECT_EQ(c.asked, a.asked);
        EXPECT_EQ(c.context, a.context);
    }
}

TEST_F(PlannerCloseRange, MeterTestClamps) {
    f64(0x801551D0, 25.0); // makes the chance the clamped value itself
    struct Case {
        uint32_t rules;
        int16_t value;
        int32_t chance;
    };
    // Without the rule bit the value is held within 100 to 250, with it within 50 to 125. Only the
    // limits are halved, not the value: 125 stays 125 under the rule. The rows sit on the limits
    // and on both sides of them.
    const Case cases[] = {
        {0, 0, 100},      {0, 99, 100},     {0, 100, 100},    {0, 180, 180},   {0, 250, 250},
        {0, 300, 250},    {0x10000, 0, 50}, {0x10000, 49, 50}, {0x10000, 50, 50}, {0x10000, 125, 125},
        {0x10000, 200, 125},
    };
    calls.clear();
    for (const Case& k : cases) {
        SCOPED_TRACE(k.value);
        w32(M::kRuleWord, k.rules);
        set_ch(PC::kOpponentValue, k.value);
        reset({true});
        // The fixture's double for this address would return meter_answer, which is 0. Getting 1
        // shows that the real routine ran and passed on the scripted answer.
        EXPECT_EQ(call(func_800FE798, {}), 1u);
        EXPECT_EQ(asked, std::vector<int32_t>{k.chance});
    }
}

} // namespace
