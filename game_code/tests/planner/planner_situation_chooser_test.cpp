// The situation chooser of the planner's own wrestler: the order of its
// tests, the halved chance under the entry-number flag, state 104 by the
// kinds' chance and the branch picker at the end.
#include <bit>
#include <set>

#include "planner_fixture.hpp"

// Runs four planner routines against scripted chances and faked helpers, then checks the state
// they leave, the chances they asked for and the helpers they reached. Each case is a table row:
// the loop writes its inputs into wrestler, planner and match memory, clears the recorded chances
// and calls, seeds the state, runs the routine and compares. The second fixture builds on the
// first, so its range and reach tests share the same chance script. As one test body runs its
// whole table on one memory image, a row's inputs must be rewritten on every pass.
GAME_DECL(801079EC);
GAME_DECL(8010619C);
GAME_DECL(80106284);
GAME_DECL(8010638C);

namespace {

using namespace planner_test;

// Seeded into the state before each run. No row expects a routine to choose 5, so finding it
// afterwards means that no state was written.
constexpr int32_t kUnchanged = 5;
constexpr uint32_t kReaction = 0x80108478, kEntryBranch = 0x80107D70, kKinds = 0x80107CC4, kPicker = 0x80108118;

class PlannerSituationChooser : public PlannerTest {
protected:
    // Chance values that succeed. The script looks only at the value, so a routine asking the same
    // chance twice in one run gets the same answer both times.
    std::set<int32_t> passing;
    // Addresses of faked routines that answer 1, meaning they handled the situation; the others
    // answer 0 and the chooser goes on to its next test.
    std::set<uint32_t> acting;

    void SetUp() override {
        PlannerTest::SetUp();
        point_planner_at(0);
        script_chances([this](int32_t p) { return passing.count(p) != 0; });
        for (uint32_t v : {kReaction, kEntryBranch, kPicker}) {
            fake(v, [this, v](uint8_t*, zarnet_context* c) { c->r2 = acting.count(v) ? 1 : 0; });
        }
        // This fake returns a chance instead of a yes or no: its 150 comes back as the value asked
        // before state 104.
        fake(kKinds, [](uint8_t*, zarnet_context* c) { c->r2 = 150; });
        // These bytes index the 16-bit chance tables written below: 2 reaches byte offset 4 and
        // its 300, 1 reaches offset 2 and its 333. Change an index and its offset together.
        w8(P::kB39, 2), w8(P::kB37, 1);
        w16(PD::kChanceOf59 + 4, 300);
        w16(PD::kChanceOf65 + 2, 333);
    }
    // Filters the recorded calls down to the four faked helpers and keeps their order, so a row
    // checks both which ones ran and in what sequence.
    std::vector<uint32_t> ran() const {
        std::vector<uint32_t> out;
        for (const RecordedCall& c : calls) {
            if (c.vram == kReaction || c.vram == kEntryBranch || c.vram == kKinds || c.vram == kPicker) {
                out.push_back(c.vram);
            }
        }
        return out;
    }
};

// Pins priority as well as outcome. The asked and ran columns show where the chooser stopped: a
// handled reaction asks no chance at all, while a row ending in the picker has fallen through
// every earlier test.
TEST_F(PlannerSituationChooser, OrderOfTheTests) {
    struct Case {
        const char* name;
        uint16_t flags_d;      // self +0x62
        uint8_t meter;         // self +0x6F
        uint8_t entry_flag;
        int32_t entry;
        uint16_t selection;
        uint32_t option;
        int16_t extra, self_value, opponent_value;
        int16_t opponent_state;
        uint16_t extra_bits;
        std::set<int32_t> pass;
        std::set<uint32_t> act;
        int32_t state;
        std::vector<int32_t> asked;
        std::vector<uint32_t> ran;
    };
    // Bits are counted from zero, so meter bit 1 is 0x02 and bit 2 is 0x04. An extra of 61 opens
    // state 59 and 60 does not, though opponent state 49 opens it with extra 0. With the entry
    // flag set, the 300 is asked as 150. State 126 is tried only after the 300 has passed, and a
    // failed 50 falls back to 59. For 104, a self value of 29 qualifies and 30 does not.
    const Case cases[] = {
        {"reaction handled", 0x04, 0, 0, 0, 0, 0, 61, 50, 50, 0, 0, {300}, {kReaction}, kUnchanged, {}, {kReaction}},
        {"reaction, then 59", 0x04, 0, 0, 0, 0, 0, 61, 50, 50, 0, 0, {300}, {}, 59, {300}, {kReaction}},
        {"59 halved by the entry flag", 0, 0, 1, 0, 0, 0, 61, 50, 50, 0, 0, {150}, {}, 59, {150}, {}},
        {"126 by the option bit, selection and chance 50", 0, 0, 0, 0, 1, 0x100, 61, 50, 50, 0, 0, {300, 50}, {},
         126, {300, 50}, {}},
        {"126 chance failed", 0, 0, 0, 0, 1, 0x100, 61, 50, 50, 0, 0, {300}, {}, 59, {300, 50}, {}},
        {"no 126 without the option bit", 0, 0, 0, 0, 1, 0, 61, 50, 50, 0, 0, {300, 50}, {}, 59, {300}, {}},
        {"extra 60: no 59, picker", 0, 0, 0, 0, 0, 0, 60, 50, 50, 0, 0, {300}, {}, kUnchanged, {}, {kPicker}},
        {"state 49: 59 first", 0, 0, 0, 0, 0, 0, 0, 50, 50, 49, 0, {300, 333}, {}, 59, {300}, {}},
        {"state 49: then 65", 0, 0, 0, 0, 0, 0, 0, 50, 50, 49, 0, {333}, {}, 65, {300, 333}, {}},
        {"meter bit 2: neither", 0, 0x04, 0, 0, 0, 0, 61, 50, 50, 49, 0, {300, 333}, {}, kUnchanged, {},
         {kPicker}},
        {"entry branch acted", 0, 0, 1, 0, 1, 0, 0, 50, 50, 0, 0, {}, {kEntryBranch}, kUnchanged, {},
         {kEntryBranch}},
        {"entry branch needs the flag", 0, 0, 0, 0, 1, 0, 0, 50, 50, 0, 0, {}, {kEntryBranch}, kUnchanged, {},
         {kPicker}},
        {"104 by the kinds", 0, 0x04, 0, 0, 0x8000, 0, 0, 29, 29, 0, 0x08, {150}, {}, 104, {150}, {kKinds}},
        {"104 chance failed", 0, 0x04, 0, 0, 0x8000, 0, 0, 29, 29, 0, 0x04, {}, {}, kUnchanged, {150},
         {kKinds, kPicker}},
        {"no 104 for entry 82", 0, 0x04, 0, 82, 0x8000, 0, 0, 29, 29, 0, 0x08, {150}, {}, kUnchanged, {},
         {kPicker}},
        {"no 104 at self value 30", 0, 0x04, 0, 0, 0x8000, 0, 0, 30, 29, 0, 0x08, {150}, {}, kUnchanged, {},
         {kPicker}},
        {"no 104 without extra bits", 0, 0x04, 0, 0, 0x8000, 0, 0, 29, 29, 0, 0x10, {150}, {}, kUnchanged, {},
         {kPicker}},
        {"meter bit 1: 60", 0, 0x02, 0, 0, 0, 0, 0, 50, 50, 0, 0, {}, {}, 60, {}, {}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        self.set16(W::kFlagsD, k.flags_d).set8(W::kMeterFlags, k.meter).set8(W::kRecoveryFlags, 0);
        w8(P::kEntryFlags, k.entry_flag);
        w32(P::kEntryNumbers, uint32_t(k.entry));
        // The cast keeps the bit pattern: 0x8000 becomes a negative halfword, but the bit that the
        // 104 rows depend on is still set.
        set_ch(PC::kSelection, int16_t(k.selection));
        w32(M::kOptionWord, k.option);
        set_ch(PC::kOpponentExtra, k.extra), set_ch(PC::kSelfValue, k.self_value);
        set_ch(PC::kOpponentValue, k.opponent_value);
        other.state(k.opponent_state);
        w16(block(0) + M::Param::kExtraBits, k.extra_bits);
        passing = k.pass, acting = k.act;
        // Both records grow with every call, so without this a row would also be compared with the
        // traffic of the rows before it.
        asked.clear(), calls.clear();
        set_cw(PC::kState, uint32_t(kUnchanged));
        call(func_801079EC, {});
        EXPECT_EQ(state(), k.state);
        EXPECT_EQ(asked, k.asked);
        EXPECT_EQ(ran(), k.ran);
    }
}

} // namespace

namespace {

constexpr uint32_t kPickList = 0x8010D4B8, kApproach = 0x800FE854;

// Inherits the chance script and its passing set, and adds fakes for the two routines through
// which a range chooser acts without setting a state itself.
class PlannerRangeChoosers : public PlannerSituationChooser {
protected:
    void SetUp() override {
        PlannerSituationChooser::SetUp();
        fake(kPickList), fake(kApproach);
        set_cw(PC::kSkill, 700);
        w8(P::kB34, 3);
        // All choosers get the same limits, so differing results at one distance come from the
        // routines. Byte 34 is 3, which selects offset 6; the 45 stored there is asked as 450, ten
        // times the table value.
        for (const P::Tables::RangeChooser& t : PD::kRangeChoosers) {
            f64(t.far, 200.0), f64(t.near, 100.0);
            w16(t.chances + 6, 45);
        }
        f64(PD::kReachLimit, 150.0);
    }
    // The list picked or the approach run (0 for none), by the calls seen.
    std::vector<std::pair<uint32_t, uint32_t>> outcome() const {
        // Pairs each routine with its first argument: the list address for a pick, 1 for an
        // approach. The result stays empty when neither ran.
        std::vector<std::pair<uint32_t, uint32_t>> out;
        for (const RecordedCall& c : calls) {
            if (c.vram == kPickList || c.vram == kApproach) out.emplace_back(c.vram, c.a0);
        }
        return out;
    }
};

using Outcome = std::vector<std::pair<uint32_t, uint32_t>>;

// A and B treat the edges differently. A asks the skill only beyond 200 and takes 100.0 as not
// near, giving 58. B asks the skill first at any distance, asks it again when far, and counts
// 100.0 as near.
TEST_F(PlannerRangeChoosers, ShortRangeChoosers) {
    const auto& a = PD::kRangeChoosers[0];
    const auto& b = PD::kRangeChoosers[1];
    struct Case {
        const char* name;
        TranslatedFunc* routine;
        uint8_t meter;
        float distance;
        std::set<int32_t> pass;
        int32_t state;
        Outcome outcome;
        std::vector<int32_t> asked;
    };
    const Case cases[] = {
        {"A: meter bit 1", func_8010619C, 0x02, 300.0f, {700}, 60, {}, {}},
        {"A: far, skill", func_8010619C, 0, 200.5f, {700}, kUnchanged, {{kApproach, 1}}, {700}},
        {"A: far, no skill", func_8010619C, 0, 200.5f, {}, 58, {}, {700}},
        {"A: at the far limit, not near", func_8010619C, 0, 200.0f, {700}, 58, {}, {}},
        {"A: near, first list", func_8010619C, 0, 99.5f, {450}, kUnchanged, {{kPickList, a.first}}, {450}},
        {"A: near, second list", func_8010619C, 0, 99.5f, {}, kUnchanged, {{kPickList, a.second}}, {450}},
        {"A: at the near limit", func_8010619C, 0, 100.0f, {450}, 58, {}, {}},
        {"B: meter bit 1", func_80106284, 0x02, 50.0f, {700}, 60, {}, {}},
        {"B: no skill", func_80106284, 0, 50.0f, {}, 58, {}, {700}},
        {"B: far, skill twice", func_80106284, 0, 250.0f, {700}, kUnchanged, {{kApproach, 1}}, {700, 700}},
        {"B: beyond the near limit", func_80106284, 0, 100.5f, {700}, 58, {}, {700}},
        {"B: at the near limit, first list", func_80106284, 0, 100.0f, {700, 450}, kUnchanged,
         {{kPickList, b.first}}, {700, 450}},
        {"B: second list", func_80106284, 0, 10.0f, {700}, kUnchanged, {{kPickList, b.second}}, {700, 450}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        self.set8(W::kMeterFlags, k.meter);
        // The distance is stored as single-precision bits while the limits are doubles. The values
        // used are exact in both formats, so rows placed on a limit really test equality.
        set_cw(PC::kPerceivedDistance, std::bit_cast<uint32_t>(k.distance));
        passing = k.pass;
        asked.clear(), calls.clear();
        set_cw(PC::kState, uint32_t(kUnchanged));
        call(k.routine, {});
        EXPECT_EQ(state(), k.state);
        EXPECT_EQ(outcome(), k.outcome);
        EXPECT_EQ(asked, k.asked);
    }
}

// A distance of 150.0 counts as near and 150.5 as far. Option bit 2 then picks list 1 over list 2
// when far, and state 55 over list 3 when near.
TEST_F(PlannerRangeChoosers, ReachChooser) {
    const auto& l = PD::kReachLists;
    struct Case {
        const char* name;
        uint8_t meter;
        uint32_t rule, options;
        float distance;
        std::set<int32_t> pass;
        int32_t state;
        Outcome outcome;
        // Only the number of chances is compared here. Rule bit 16 adds a skill test of its own,
        // so failing with it set asks twice, and without it once.
        size_t asked;
    };
    const Case cases[] = {
        {"meter bit 1", 0x02, 0x10000, 0, 300.0f, {700}, 60, {}, 0},
        {"rule bit 16", 0, 0x10000, 0, 300.0f, {700}, kUnchanged, {{kPickList, l[0]}}, 1},
        {"failed skill: nothing", 0, 0, 0, 300.0f, {}, kUnchanged, {}, 1},
        {"rule bit 16 failed twice", 0, 0x10000, 0, 300.0f, {}, kUnchanged, {}, 2},
        {"far with option bit 2", 0, 0, 0x04, 150.5f, {700}, kUnchanged, {{kPickList, l[1]}}, 1},
        {"far without", 0, 0, 0, 150.5f, {700}, kUnchanged, {{kPickList, l[2]}}, 1},
        {"near with option bit 2", 0, 0, 0x04, 150.0f, {700}, 55, {}, 1},
        {"near without", 0, 0, 0, 150.0f, {700}, kUnchanged, {{kPickList, l[3]}}, 1},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        self.set8(W::kMeterFlags, k.meter);
        w32(M::kRuleWord, k.rule);
        w32(block(0) + M::Param::kOptions, k.options);
        set_cw(PC::kPerceivedDistance, std::bit_cast<uint32_t>(k.distance));
        passing = k.pass;
        asked.clear(), calls.clear();
        set_cw(PC::kState, uint32_t(kUnchanged));
        call(func_8010638C, {});
        EXPECT_EQ(state(), k.state);
        EXPECT_EQ(outcome(), k.outcome);
        EXPECT_EQ(asked.size(), k.asked);
    }
}

} // namespace
