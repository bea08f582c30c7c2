// The action routines run by the dispatcher, as decision tables over built
// match states with scripted chance outcomes, and on the real pool.
#include <bit>
#include <deque>

#include "planner_fixture.hpp"

GAME_DECL(80100BD0);

namespace {

using namespace planner_test;

constexpr int32_t kUnchanged = 5;
constexpr uint32_t kPrecheck = 0x8010355C, kQuadrantAway = 0x8010ABE4;

class PlannerActionRoutine : public PlannerTest {
protected:
    std::deque<bool> answers; // chance outcomes in order; none left fails
    uint32_t precheck_answer = 0, away_answer = 0;

    void SetUp() override {
        PlannerTest::SetUp();
        point_planner_at(0);
    }
    // Chances answered from `answers` in order.
    void scripted() {
        script_chances([this](int32_t) {
            if (answers.empty()) return false;
            const bool a = answers.front();
            answers.pop_front();
            return a;
        });
    }
    void reset(std::initializer_list<bool> outcomes) {
        answers = outcomes;
        asked.clear(), calls.clear();
        set_cw(PC::kState, uint32_t(kUnchanged));
        mark_draws();
    }
    void perceived(float d) { set_cw(PC::kPerceivedDistance, std::bit_cast<uint32_t>(d)); }
};

// Bit 0x0020: states 6, 36, 42, 66 and 70 by the side numbers, the
// perceived distance, the table chance and the history.
TEST_F(PlannerActionRoutine, SideNumberRoutine) {
    scripted();
    fake(kPrecheck, [this](uint8_t*, zarnet_context* c) { c->r2 = precheck_answer; });
    fake(kQuadrantAway, [this](uint8_t*, zarnet_context* c) { c->r2 = away_answer; });
    f64(0x801552E8, 100.0);
    w8(P::kB38, 2);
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
        std::initializer_list<bool> outcomes;
        int32_t state;
        std::vector<int32_t> asked;
    };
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
    auto run_from = [this](uint32_t seed) {
        seed_pool(seed, 7);
        set_cw(PC::kState, uint32_t(kUnchanged));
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
        const int n = draws_since();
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
    EXPECT_GT(changed, 0);
}

} // namespace
