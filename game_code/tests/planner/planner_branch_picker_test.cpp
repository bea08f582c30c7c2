// The branch picker that ends the situation chooser and its two list picks,
// with the chance test scripted and the draws taken from a filled pool.
#include <bit>
#include <set>

#include "planner_fixture.hpp"

// Checks the two list picks, the branch picker and the entry at 80108CAC by writing planner
// memory, running a routine and reading back the state, the chances asked and the draws used. The
// pick tests run the real pick routines and expect a switched state, or the untouched one where
// nothing is picked. The branch tests put fakes in place of five routines, so what they compare is
// mainly which routines ran and in what order. Table rows share one planner, so reset must come
// after a row's other inputs are written and right before the call.
GAME_DECL(80108118);
GAME_DECL(801088F8);
GAME_DECL(80108AC0);
GAME_DECL(80108CAC);

namespace {

using namespace planner_test;

// A starting state that differs from every state the tables expect from a switch, such as 25, 58
// or 87, so reading 5 back means no switch was made.
constexpr int32_t kUnchanged = 5;

class PlannerBranchPicker : public PlannerTest {
protected:
    // The scripted chance test looks in this set when it is asked, so reset can swap the contents
    // between rows without scripting again. A value of 1000 is never put in, yet the rows that ask
    // it still expect the pick to go through.
    std::set<int32_t> passing; // per-mille values whose chance test passes

    void SetUp() override {
        PlannerTest::SetUp();
        point_planner_at(0);
        set_cw(PC::kState, uint32_t(kUnchanged));
        script_chances([this](int32_t p) { return passing.count(p) != 0; });
    }
    // Clears what the previous row left behind: the asked chances, the recorded calls, the state
    // and the parameter. Without the parameter write, a 41 from one row could still be there in a
    // row that expects 0. The draw mark comes last so that counting starts from the freshly filled
    // pool.
    void reset(std::set<int32_t> pass, int16_t draw) {
        passing = std::move(pass);
        asked.clear(), calls.clear();
        fill_pool(draw);
        set_cw(PC::kState, uint32_t(kUnchanged)), set_ch(PC::kParameter, 0);
        mark_draws();
    }
    // Puts the distance at 80 or 40 against a reach of 50, well to either side, so the rows do not
    // test what happens when the two are equal.
    void far(bool beyond) {
        set_cw(PC::kDistance, std::bit_cast<uint32_t>(beyond ? 80.0f : 40.0f));
        set_cw(PC::kReach, std::bit_cast<uint32_t>(50.0f));
    }
};

TEST_F(PlannerBranchPicker, ListOnePick) {
    struct Case {
        const char* name;
        std::vector<Member> members;
        std::set<int32_t> pass;
        // The value the pool is filled with. In the two-member unflagged rows it selects by
        // remainder: 4 mod 2 is 0 and takes 214, giving state 25, while 5 mod 2 is 1 and takes
        // 216, giving state 87.
        int16_t draw;
        bool beyond;
        uint32_t result;
        int32_t state;
        std::vector<int32_t> asked;
        // Expected number of draws. It is 2 where the flagged draw lands on 300, outside 209-216,
        // and a second draw is needed among the unflagged members.
        int draws;
    };
    const Case cases[] = {
        {"empty", {}, {}, 0, false, 0, kUnchanged, {}, 0},
        {"all flagged: chance 1000", {{211, true}}, {}, 0, false, 1, 87, {1000}, 1},
        {"flagged outside 209-216 falls to the rest", {{300, true}, {209, false}}, {400}, 0, false, 1, 25, {400}, 2},
        {"flagged by the draw's remainder", {{209, true}, {215, true}, {230, false}}, {400}, 7, false, 1, 87, {400}, 1},
        {"failed chance, unflagged outside", {{209, true}, {230, false}}, {}, 0, false, 0, kUnchanged, {400}, 1},
        {"beyond reach", {{213, false}}, {}, 0, true, 1, 58, {}, 1},
        {"within reach", {{214, false}, {216, false}}, {}, 4, false, 1, 25, {}, 1},
        {"second unflagged", {{214, false}, {216, false}}, {}, 5, false, 1, 87, {}, 1},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        candidate_list(1, k.members);
        far(k.beyond);
        reset(k.pass, k.draw);
        EXPECT_EQ(call(func_801088F8, {0}), k.result);
        EXPECT_EQ(state(), k.state);
        EXPECT_EQ(asked, k.asked);
        EXPECT_EQ(draws_since(), k.draws);
    }
}

TEST_F(PlannerBranchPicker, ListZeroPick) {
    // Rows of the parameter table: entries 5, 6 and 7.
    for (uint32_t k = 0; k < 3; ++k) {
        // A row is 4 bytes: the entry in the first halfword and its parameter in the second.
        // Flagged member 6 therefore matches the second row and yields 41.
        w16(PD::kListParameters + 4 * k, uint16_t(5 + k)), w16(PD::kListParameters + 4 * k + 2, uint16_t(40 + k));
    }
    struct Case {
        const char* name;
        std::vector<Member> members;
        // Flag words for entries 252 and 254, then the options word. With 252 or 254 flagged, the
        // chance asked after 400 is 500 instead of 1000. The same two flags choose state 10 or 11
        // when no pick comes out.
        uint32_t flags252, flags254, options;
        std::set<int32_t> pass;
        int16_t draw;
        bool beyond;
        int32_t state;
        int16_t parameter;
        std::vector<int32_t> asked;
    };
    const Case cases[] = {
        {"beyond reach", {{5, true}}, 0, 0, 0, {400}, 0, true, 58, 0, {}},
        {"flagged member's row", {{6, true}, {1, false}}, 0, 0, 0, {400}, 0, false, 123, 41, {400, 1000}},
        {"flagged 252 halves the chance", {{5, true}, {1, false}}, 0x8000, 0, 0, {400, 500}, 0, false, 123, 40,
         {400, 500}},
        {"no row: 252 gives 10", {{9, true}}, 0x8000, 0x8000, 0, {400, 500}, 0, false, 10, 0, {400, 500}},
        {"failed pick: 254 gives 11", {{5, true}}, 0, 0x8000, 0, {400}, 0, false, 11, 0, {400, 500}},
        {"scan as long as the list", {{7, true}, {1, false}}, 0, 0, 0, {400}, 0, false, 26, 0, {400, 1000}},
        {"no flagged member", {{6, false}}, 0x8000, 0, 0, {400}, 0, false, 10, 0, {400}},
        {"chance 400 failed", {{6, true}}, 0x8000, 0, 0, {}, 0, false, 26, 0, {400}},
        {"option bit 14: 9", {{6, true}}, 0, 0, 0x4000, {500}, 0, false, 9, 0, {400, 500}},
        {"option bit 14, failed: 26", {{6, true}}, 0, 0, 0x4000, {}, 0, false, 26, 0, {400, 500}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        candidate_list(0, k.members);
        // Both entries are written for every row, zeros included, so a 0x8000 from an earlier row
        // does not carry over.
        flag_entry(0, 252, k.flags252), flag_entry(0, 254, k.flags254);
        w32(block(0) + M::Param::kOptions, k.options);
        far(k.beyond);
        reset(k.pass, k.draw);
        EXPECT_EQ(call(func_80108AC0, {0}), 1u);
        EXPECT_EQ(state(), k.state);
        EXPECT_EQ(ch(PC::kParameter), k.parameter);
        EXPECT_EQ(asked, k.asked);
    }

    // An ally working on the opponent: nothing switched, nothing drawn.
    Wrestler a = enter(2);
    a.set32(W::kOpponent, 1).state(10);
    // 400 would pass if it were asked, so the empty list expected below shows that the routine
    // leaves before its first chance test.
    reset({400}, 0);
    EXPECT_EQ(call(func_80108AC0, {0}), 0u);
    EXPECT_EQ(state(), kUnchanged);
    EXPECT_TRUE(asked.empty());
}

constexpr uint32_t kBranchRoutines[] = {0x801088F8, 0x80108AC0, 0x80108CB0, 0x80108EAC, 0x80108478};

// Replaces the five routines with fakes that return 0, the value the list picks give when they
// switch nothing. The picker then goes on to its next step, and a state change seen here comes
// from the picker itself. Skill is set to 700, which is why 700 is the first chance the rows
// script. Zero meter flags keep the plain branch test off the meter path.
class PlannerBranches : public PlannerBranchPicker {
protected:
    void SetUp() override {
        PlannerBranchPicker::SetUp();
        for (uint32_t v : kBranchRoutines) {
            fake(v, [](uint8_t*, zarnet_context* c) { c->r2 = 0; });
        }
        set_cw(PC::kSkill, 700);
        self.set8(W::kMeterFlags, 0);
    }
    static bool branch_routine(uint32_t v) {
        for (uint32_t r : kBranchRoutines) {
            if (v == r) return true;
        }
        return false;
    }
    // The routines the branch ran, in order, and the a0 of each.
    std::vector<uint32_t> ran() const {
        std::vector<uint32_t> out;
        for (const RecordedCall& c : calls) {
            if (branch_routine(c.vram)) out.push_back(c.vram);
        }
        return out;
    }
};

// The value picks the byte: 100 uses byte 30 and 99 uses byte 31. If chance 400 passes, that byte
// is the branch, otherwise the draw mod 4 is, so 6 gives 2. Branches 0 to 3 run 801088F8,
// 80108AC0, 80108CB0 and 80108EAC, and other bytes run none of them. With flag 0x20 or 0x40 a
// branch of 2 is drawn again, and the results fit draw mod 3 over 0, 1 and 3: 5 gives 3, 4 gives 1
// and 6 gives 0.
TEST_F(PlannerBranches, BranchFromTheParameterBytesOrTheDraw) {
    struct Case {
        const char* name;
        int16_t value;      // the perceived opponent value
        int8_t b30, b31;
        uint16_t flags;     // self +0x5C
        std::set<int32_t> pass;
        int16_t draw;
        std::vector<uint32_t> ran;
        int draws;
    };
    const Case cases[] = {
        {"skill chance failed", 100, 0, 0, 0, {}, 0, {}, 0},
        {"byte 30 at a value of 100", 100, 1, 0, 0, {700, 400}, 0, {0x80108478, 0x80108AC0}, 0},
        {"byte 31 below 100", 99, 1, 0, 0, {700, 400}, 0, {0x80108478, 0x801088F8}, 0},
        {"draw mod 4", 99, 1, 1, 0, {700}, 6, {0x80108478, 0x80108CB0}, 1},
        {"byte 3", 99, 0, 3, 0, {700, 400}, 0, {0x80108478, 0x80108EAC}, 0},
        {"byte outside 0-3", 99, 0, 7, 0, {700, 400}, 0, {0x80108478}, 0},
        {"negative byte", 99, 0, -2, 0, {700, 400}, 0, {0x80108478}, 0},
        {"flag 0x20 redraws 2", 99, 0, 2, 0x20, {700, 400}, 5, {0x80108478, 0x80108EAC}, 1},
        {"flag 0x40 redraws 2", 99, 0, 2, 0x40, {700, 400}, 4, {0x80108478, 0x80108AC0}, 1},
        {"redraw of a drawn 2", 99, 0, 0, 0x40, {700}, 6, {0x80108478, 0x801088F8}, 2},
        {"flag without 2 keeps b", 99, 0, 1, 0x20, {700, 400}, 5, {0x80108478, 0x80108AC0}, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        set_ch(PC::kOpponentValue, k.value);
        w8(P::kB30, uint8_t(k.b30)), w8(P::kB31, uint8_t(k.b31));
        self.set16(W::kFlagsA, k.flags);
        reset(k.pass, k.draw);
        call(func_80108118, {});
        EXPECT_EQ(ran(), k.ran);
        EXPECT_EQ(draws_since(), k.draws);
        for (const RecordedCall& c : calls) {
            if (!branch_routine(c.vram)) continue;
            // 80108478 takes the address of the wrestler itself, while the other four take the
            // planner's index, which is 0 here.
            EXPECT_EQ(c.a0, c.vram == 0x80108478 ? self.addr() : 0u) << std::hex << c.vram;
        }
    }
}

// Rows sit on both sides of the level limits: 89 allows the low-meter step and 90 does not, 149
// and under is left to the lower rows while 150 drops the reaction test, and 301 allows state 75
// where 300 does not. State 75 also needs extra bit 0x1000, and its chance is 450 with entry 262
// flagged or 200 without.
TEST_F(PlannerBranches, MeterFlagPath) {
    self.set8(W::kMeterFlags, 0x04);
    // Clears the whole word once, since the loop rewrites just the halfword at its start.
    w32(block(0) + M::Param::kExtraBits, 0);
    struct Case {
        const char* name;
        uint8_t meter;
        int8_t b;
        int16_t level, opponent_meter;
        uint16_t extra_bits;
        uint32_t flags262;
        std::set<int32_t> pass;
        std::vector<uint32_t> ran;
        int32_t state;
        std::vector<int32_t> asked;
    };
    const Case cases[] = {
        {"bit 3: ally wrapper first", 0x0C, 0, 200, 50, 0, 0, {700, 400}, {0x80108EAC, 0x80108EAC, 0x80108478,
                                                                           0x801088F8}, kUnchanged, {700, 400}},
        {"low meters: state 26", 0x04, 1, 89, 9, 0, 0, {700, 400, 100}, {}, 26, {700, 400, 100}},
        {"low meters: list-0 pick", 0x04, 1, 89, 9, 0, 0, {700, 400, 300},
         {0x80108AC0, 0x80108478, 0x80108EAC, 0x80108478, 0x80108AC0}, kUnchanged, {700, 400, 100, 300}},
        {"level 90: no low-meter step", 0x04, 1, 90, 9, 0, 0, {700, 400, 100},
         {0x80108478, 0x80108EAC, 0x80108478, 0x80108AC0}, kUnchanged, {700, 400}},
        {"level 150: no reaction test", 0x04, 0, 150, 50, 0, 0, {700, 400}, {0x80108EAC, 0x80108478, 0x801088F8},
         kUnchanged, {700, 400}},
        {"state 75 with entry 262 flagged", 0x04, 2, 301, 50, 0x1000, 0x8000, {700, 400, 450}, {}, 75,
         {700, 400, 450}},
        {"state 75 unflagged", 0x04, 2, 301, 50, 0x1000, 0, {700, 400, 200}, {}, 75, {700, 400, 200}},
        {"level 300: no state 75", 0x04, 2, 300, 50, 0x1000, 0, {700, 400, 200},
         {0x80108EAC, 0x80108478, 0x80108CB0}, kUnchanged, {700, 400}},
        {"no extra bit: no state 75", 0x04, 2, 301, 50, 0, 0, {700, 400, 200}, {0x80108EAC, 0x80108478, 0x80108CB0},
         kUnchanged, {700, 400}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        self.set8(W::kMeterFlags, k.meter).set16(W::kMeterCountdown, uint16_t(k.level));
        set_ch(PC::kOpponentValue, 99), set_ch(PC::kOpponentMeter, k.opponent_meter);
        w8(P::kB31, uint8_t(k.b));
        w16(block(0) + M::Param::kExtraBits, k.extra_bits);
        flag_entry(0, 262, k.flags262);
        reset(k.pass, 0);
        call(func_80108118, {});
        EXPECT_EQ(ran(), k.ran);
        EXPECT_EQ(state(), k.state);
        EXPECT_EQ(asked, k.asked);
    }
}

// A host in the list pick's place: its 96-byte frame taken, then the
// second entry run at its last instruction.
uint32_t g_host_sp = 0;
void list_pick_host(uint8_t* rdram, zarnet_context* ctx) {
    ctx->r29 = S32(U32(ctx->r29) - 96);
    g_host_sp = U32(ctx->r29);
    func_80108CAC(rdram, ctx);
}

// The entry at 80108CAC is expected to give back the 96 bytes and then carry on into 80108CB0, 4
// bytes further on. The fake there notes the stack pointer it receives, which must equal the one
// the host was called with. A frame left in place would show up as a value 96 too low.
TEST_F(PlannerBranchPicker, SecondEntryReleasesTheListPickFrame) {
    std::vector<uint32_t> sp;
    fake(0x80108CB0, [&sp](uint8_t*, zarnet_context* c) { sp.push_back(U32(c->r29)); });
    call(list_pick_host, {});
    ASSERT_EQ(sp.size(), 1u);
    EXPECT_EQ(sp[0], g_host_sp + 96);
}

} // namespace
