// The situation entry check, the picks of candidate lists 2 and 3 with the
// routines their entries name, and the situation-16 switch to state 77.
#include <set>

#include "planner_fixture.hpp"

// Checks the path from a situation to an action at three levels: the entry check that selects a
// candidate list, the two list picks that draw an entry and run its routine, and one such routine
// that switches to state 77. Each level is run for real in one test and replaced by fakes where a
// level above is tested, so a failure points to a single level. Chances, draws and fake answers
// are set per case, and results are read from the return value, the state and the recorded calls.
GAME_DECL(801077C4);
GAME_DECL(80108CB0);
GAME_DECL(80109E48);
GAME_DECL(8010A034);

namespace {

using namespace planner_test;

constexpr int32_t kUnchanged = 5;

class PlannerSituationPicks : public PlannerTest {
protected:
    std::set<int32_t> passing;
    std::set<uint32_t> acting; // routines that answer 1

    void SetUp() override {
        PlannerTest::SetUp();
        point_planner_at(0);
        set_cw(PC::kState, uint32_t(kUnchanged));
        script_chances([this](int32_t p) { return passing.count(p) != 0; });
    }
    void fake_routines(std::initializer_list<uint32_t> routines) {
        for (uint32_t v : routines) {
            fake(v, [this, v](uint8_t*, zarnet_context* c) { c->r2 = acting.count(v) ? 1 : 0; });
        }
    }
    // Prepares one run. The draw mark comes after the pool is filled, so that the later count
    // covers only draws made by the routine under test.
    void reset(std::set<int32_t> pass, std::set<uint32_t> act, int16_t draw) {
        passing = std::move(pass), acting = std::move(act);
        asked.clear(), calls.clear();
        fill_pool(draw);
        set_cw(PC::kState, uint32_t(kUnchanged));
        mark_draws();
    }
    // The faked routines that ran, in order, with the a0 of those that take one.
    std::vector<std::pair<uint32_t, uint32_t>> ran(std::initializer_list<uint32_t> of) const {
        std::vector<std::pair<uint32_t, uint32_t>> out;
        for (const RecordedCall& c : calls) {
            for (uint32_t v : of) {
                // Only these three routines have their argument compared. For the others a0 is
                // whatever the caller left in the register, so it is reported as 0 to keep the
                // expected rows stable.
                const bool takes_a0 = v == 0x80108FB4 || v == 0x80108CB0 || v == 0x80109E48;
                if (c.vram == v) out.emplace_back(c.vram, takes_a0 ? c.a0 : 0u);
            }
        }
        return out;
    }
};

using Ran = std::vector<std::pair<uint32_t, uint32_t>>;

// A passed chance of 500 draws among the flagged members first; if that entry's routine does not
// act, or the chance fails, an unflagged member is drawn. The index is the draw modulo the group
// size. With draw 3, one flagged and two unflagged members, 3 % 1 = 0 runs 261, then 3 % 2 = 1
// runs 270, which makes two draws.
TEST_F(PlannerSituationPicks, ListPicksRunTheRoutineOfTheDrawnEntry) {
    constexpr uint32_t kCorner = 0x80105338, kKind = 0x80108FB4, kSide = 0x801054EC, kStateSeventySeven = 0x8010A034;
    fake_routines({kCorner, kKind, kSide, kStateSeventySeven});
    struct Case {
        const char* name;
        TranslatedFunc* routine;
        int list;
        // Entry number and flag; the flag puts a member in the group that is drawn only when the
        // 500 passes.
        std::vector<Member> members;
        uint16_t opponent_flags;
        std::set<int32_t> pass;
        std::set<uint32_t> act;
        int16_t draw;
        uint32_t result;
        Ran ran;
        int draws;
    };
    // The draw count separates two kinds of refusal: an empty list or opponent flag 0x20 returns 0
    // before any draw, while an entry the list does not know is drawn once and then runs nothing.
    // The same number can be valid in one list only: 261 runs the corner test from list 2 but
    // nothing from list 3.
    const Case cases[] = {
        {"261: corner test", func_80108CB0, 2, {{261, true}}, 0, {500}, {kCorner}, 0, 1, {{kCorner, 0}}, 1},
        {"269: kind 1", func_80108CB0, 2, {{269, false}}, 0, {}, {kKind}, 0, 1, {{kKind, 1}}, 1},
        {"270: kind 0", func_80108CB0, 2, {{270, false}}, 0, {}, {kKind}, 0, 1, {{kKind, 0}}, 1},
        {"274: kind 2, not acting", func_80108CB0, 2, {{274, false}}, 0, {}, {}, 0, 0, {{kKind, 2}}, 1},
        {"opponent bit 5", func_80108CB0, 2, {{261, false}}, 0x20, {}, {kCorner}, 0, 0, {}, 0},
        {"empty", func_80108CB0, 2, {}, 0, {500}, {kCorner}, 0, 0, {}, 0},
        {"flagged fails, unflagged drawn", func_80108CB0, 2, {{261, true}, {269, false}, {270, false}}, 0, {500},
         {kKind}, 3, 1, {{kCorner, 0}, {kKind, 0}}, 2},
        {"chance failed: unflagged by remainder", func_80108CB0, 2, {{261, true}, {269, false}, {270, false}}, 0,
         {}, {kKind}, 2, 1, {{kKind, 1}}, 1},
        {"all flagged, not acting", func_80108CB0, 2, {{261, true}, {274, true}}, 0, {500}, {}, 1, 0, {{kKind, 2}}, 1},
        {"unknown entry", func_80108CB0, 2, {{256, false}}, 0, {}, {kCorner}, 0, 0, {}, 1},
        {"256: corner test", func_80109E48, 3, {{256, false}}, 0, {}, {kCorner}, 0, 1, {{kCorner, 0}}, 1},
        {"273: state 77 test", func_80109E48, 3, {{273, true}}, 0, {500}, {kStateSeventySeven}, 0, 1,
         {{kStateSeventySeven, 0}}, 1},
        {"278: side test", func_80109E48, 3, {{278, false}}, 0, {}, {kSide}, 0, 1, {{kSide, 0}}, 1},
        {"261 not in list 3", func_80109E48, 3, {{261, false}}, 0, {}, {kCorner}, 0, 0, {}, 1},
        {"list 3 opponent bit 5", func_80109E48, 3, {{256, false}}, 0x20, {}, {kCorner}, 0, 0, {}, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        candidate_list(k.list, k.members);
        // Written on every pass, since a 0x20 left over from an earlier row would make the
        // following picks return 0.
        other.set16(W::kFlagsA, k.opponent_flags);
        reset(k.pass, k.act, k.draw);
        EXPECT_EQ(call(k.routine, {0}), k.result);
        EXPECT_EQ(ran({kCorner, kKind, kSide, kStateSeventySeven}), k.ran);
        EXPECT_EQ(draws_since(), k.draws);
    }
}

// The skill chance is asked before the situation is looked at, so even situation 14 shows one 700.
// Situation 15 leads to list 2, while 16 and 20 lead to list 3, and the list's answer becomes the
// result.
TEST_F(PlannerSituationPicks, EntryCheckBySituation) {
    constexpr uint32_t kCorner = 0x80105338, kList2 = 0x80108CB0, kList3 = 0x80109E48;
    fake_routines({kCorner, kList2, kList3});
    set_cw(PC::kSkill, 700);
    // The opponent value chooses the byte, split between 99 and 100, and the byte chooses the
    // second chance: 2 asks 500 and 0 asks 50. Situation 15 with value 99 reads byte 31 and asks
    // 500; with 100 it reads byte 30 and asks 50.
    w8(P::kB25, 2), w8(P::kB26, 0), w8(P::kB30, 0), w8(P::kB31, 2);
    struct Case {
        const char* name;
        int32_t code;
        int16_t value;
        uint8_t meter;
        uint16_t extra_bits;
        std::set<int32_t> pass;
        std::set<uint32_t> act;
        uint32_t result;
        std::vector<int32_t> asked;
        Ran ran;
    };
    // The corner test runs ahead of the list only with meter bit 2 and the situation's own extra
    // bit, 0x0800 for 16 and 0x1000 for 15. If it acts, the list is skipped; otherwise the list
    // still runs.
    const Case cases[] = {
        {"skill failed", 15, 0, 0, 0, {}, {kList2}, 0, {700}, {}},
        {"other situation", 14, 0, 0, 0, {700, 500, 50}, {kList2}, 0, {700}, {}},
        {"15, byte 31 = 2", 15, 99, 0, 0, {700, 500}, {kList2}, 1, {700, 500}, {{kList2, 0}}},
        {"15, byte 30 = 0", 15, 100, 0, 0, {700, 50}, {kList2}, 1, {700, 50}, {{kList2, 0}}},
        {"15, byte chance failed", 15, 100, 0, 0, {700, 500}, {kList2}, 0, {700, 50}, {}},
        {"16, byte 25 = 2", 16, 100, 0, 0, {700, 500}, {}, 0, {700, 500}, {{kList3, 0}}},
        {"20, byte 26 = 0", 20, 99, 0, 0, {700, 50}, {kList3}, 1, {700, 50}, {{kList3, 0}}},
        {"16 corner first", 16, 100, 0x04, 0x0800, {700, 500}, {kCorner}, 1, {700, 500}, {{kCorner, 0}}},
        {"16 corner not acting", 16, 100, 0x04, 0x0800, {700, 500}, {}, 0, {700, 500}, {{kCorner, 0}, {kList3, 0}}},
        {"16 needs bit 11", 16, 100, 0x04, 0x1000, {700, 500}, {kCorner}, 0, {700, 500}, {{kList3, 0}}},
        {"15 corner with bit 12", 15, 99, 0x04, 0x1000, {700, 500}, {kCorner}, 1, {700, 500}, {{kCorner, 0}}},
        {"15 corner needs meter bit 2", 15, 99, 0x00, 0x1000, {700, 500}, {kCorner}, 0, {700, 500}, {{kList2, 0}}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        set_cw(PC::kOpponentCode, uint32_t(k.code));
        set_ch(PC::kOpponentValue, k.value);
        self.set8(W::kMeterFlags, k.meter);
        w16(block(0) + M::Param::kExtraBits, k.extra_bits);
        reset(k.pass, k.act, 0);
        EXPECT_EQ(call(func_801077C4, {}), k.result);
        EXPECT_EQ(asked, k.asked);
        EXPECT_EQ(ran({kCorner, kList2, kList3}), k.ran);
    }
}

TEST_F(PlannerSituationPicks, SituationSixteenSwitch) {
    struct Case {
        uint16_t selection;
        int32_t code;
        int16_t extra;
        uint8_t meter;
        uint16_t extra_bits;
        uint32_t permissions;
        uint32_t result;
    };
    // The switch needs situation 16, an extra above 30 and a suitable selection bit. Permission
    // 0x20000 then suffices alone; without it, meter bit 2 and extra bit 0x2000 must both be set,
    // as the last three rows show.
    const Case cases[] = {
        {0x0001, 16, 31, 0, 0, 0x20000, 1}, {0x0010, 16, 31, 0, 0, 0x20000, 1}, {0x1000, 16, 40, 0, 0, 0x20000, 1},
        {0x0002, 16, 31, 0, 0, 0x20000, 0}, {0x0001, 15, 31, 0, 0, 0x20000, 0}, {0x0001, 16, 30, 0, 0, 0x20000, 0},
        {0x0001, 16, 31, 0x04, 0x2000, 0, 1}, {0x0001, 16, 31, 0x00, 0x2000, 0, 0}, {0x0001, 16, 31, 0x04, 0, 0, 0},
    };
    for (const Case& k : cases) {
        // Restored for each row because a successful switch leaves 77 behind, which would hide
        // whether the next row wrote the state.
        set_cw(PC::kState, uint32_t(kUnchanged));
        set_ch(PC::kSelection, int16_t(k.selection));
        set_cw(PC::kOpponentCode, uint32_t(k.code));
        set_ch(PC::kOpponentExtra, k.extra);
        self.set8(W::kMeterFlags, k.meter);
        w16(block(0) + M::Param::kExtraBits, k.extra_bits);
        permissions(0, k.permissions);
        // The rows have no names, so the pointer difference gives the index of the failing one.
        EXPECT_EQ(call(func_8010A034, {}), k.result) << "case " << (&k - cases);
        EXPECT_EQ(state(), k.result ? 77 : kUnchanged) << "case " << (&k - cases);
    }
}

} // namespace
