// The situation chooser of the planner's own wrestler: the order of its
// tests, the halved chance under the entry-number flag, state 104 by the
// kinds' chance and the branch picker at the end.
#include <set>

#include "planner_fixture.hpp"

// Runs func_801079EC over a table of situations and compares the state it leaves, the chances it
// asked for and the helper routines it reached, both in order. The set-up replaces four helpers
// and the chance roll with fakes; the roll answers from passing, three of the helpers from acting.
// Each case fills these sets and the inputs, presets the state and makes one call.
GAME_DECL(801079EC);

namespace {

using namespace planner_test;

// Stored as the state before each call, so reading 5 back shows that no branch chose one of the
// table's outcomes (59, 60, 65, 104, 126).
constexpr int32_t kUnchanged = 5;
constexpr uint32_t kReaction = 0x80108478, kEntryBranch = 0x80107D70, kKinds = 0x80107CC4, kPicker = 0x80108118;

class PlannerSituationChooser : public PlannerTest {
protected:
    std::set<int32_t> passing;
    std::set<uint32_t> acting;

    void SetUp() override {
        PlannerTest::SetUp();
        point_planner_at(0);
        script_chances([this](int32_t p) { return passing.count(p) != 0; });
        // The fakes read acting when called, so a case changes the answers without installing them
        // again.
        for (uint32_t v : {kReaction, kEntryBranch, kPicker}) {
            fake(v, [this, v](uint8_t*, zarnet_context* c) { c->r2 = acting.count(v) ? 1 : 0; });
        }
        // This answer is itself the chance asked for state 104. Half of 300 is 150 too, but the
        // rows for 104 leave the entry flag at 0 and set meter bit 0x04, so no roll for 59 is
        // mixed in.
        fake(kKinds, [](uint8_t*, zarnet_context* c) { c->r2 = 150; });
        w8(P::kB39, 2), w8(P::kB37, 1);
        w16(PD::kChanceOf59 + 4, 300);
        w16(PD::kChanceOf65 + 2, 333);
    }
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
        // Chance values that succeed, not states: with {333} the roll of 300 fails and the roll of
        // 333 then gives state 65.
        std::set<int32_t> pass;
        std::set<uint32_t> act;
        int32_t state;
        std::vector<int32_t> asked;
        std::vector<uint32_t> ran;
    };
    // Several rows sit on either side of a limit: extra 61 rolls for 59 and 60 does not, self
    // value 29 reaches the kinds and 30 does not. The refused rows for 104 keep 150 in pass, so
    // their empty asked list shows that no roll was made.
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
        // One fixture serves the whole table, so an input not written again here would keep the
        // previous case's value.
        self.set16(W::kFlagsD, k.flags_d).set8(W::kMeterFlags, k.meter).set8(W::kRecoveryFlags, 0);
        w8(P::kEntryFlags, k.entry_flag);
        w32(P::kEntryNumbers, uint32_t(k.entry));
        set_ch(PC::kSelection, int16_t(k.selection));
        w32(M::kOptionWord, k.option);
        set_ch(PC::kOpponentExtra, k.extra), set_ch(PC::kSelfValue, k.self_value);
        set_ch(PC::kOpponentValue, k.opponent_value);
        other.state(k.opponent_state);
        w16(block(0) + M::Param::kExtraBits, k.extra_bits);
        passing = k.pass, acting = k.act;
        asked.clear(), calls.clear();
        set_cw(PC::kState, uint32_t(kUnchanged));
        call(func_801079EC, {});
        EXPECT_EQ(state(), k.state);
        EXPECT_EQ(asked, k.asked);
        EXPECT_EQ(ran(), k.ran);
    }
}

} // namespace
