// The fan edition's follow-up run: the after-match decision, the flow hook
// that swaps thirteen globals around the extra front-end run, and the ovl_b
// patch. The flow steps and ovl_b's resume points are recording fakes.
#include "far_items_fixture.hpp"

// Checks three routines that share one state block, whose first word is 0 when idle, 1 when a
// follow-up is scheduled and 2 while it runs. The after-match routine picks the winning
// participants, compares them with the item's current row and writes the decision into the block.
// On a later pass the flow hook turns 1 into 2, saving globals and loading the winners, and on the
// pass after that it restores them and returns to 0. The ovl_b patch only has its resume point
// chosen by that state. Tests fill the globals, run one routine and look at the block and at the
// flow step it jumped to.
GAME_DECL(80385EB0); // flow hook
GAME_DECL(80386100); // ovl_b patch
GAME_DECL(80386D10); // after-match routine

namespace {

using namespace game_test;
using namespace regs;

// Layout used below: state at +0x00, byte offset of the chosen pair at +0x04, second-entry flag at
// +0x08, item at +0x0C, saved words from +0x10, and participants and companions alternating from
// +0x80.
constexpr uint32_t F = kFollowUpBlock;
constexpr uint32_t kGameState = 0x800A4160;
constexpr uint32_t kCurrentItem = 0x800A4AB0;
constexpr uint32_t kFlowFlags = 0x8003ED3C;
constexpr uint32_t kOptionWord = 0x800980A0;
constexpr uint32_t kOutcome = 0x8009D5DC;
constexpr uint32_t kRuleWord = 0x800A44D8;
constexpr uint32_t kParticipants = 0x800A0730;
constexpr uint32_t kCompanions = 0x800A35B8;
constexpr uint32_t kFrontEnd = 0x80023100;
constexpr uint32_t kOverlayStep = 0x800231DC;
constexpr uint32_t kMatchStep = 0x80023254;

// The order matters: global i is saved at F + 0x10 + 4 * i. Only the first two participant and
// companion slots are among them.
constexpr uint32_t kSaved[13] = {0x800A0730, 0x800A0734, 0x800A35B8, 0x800A35BC, 0x800980A0,
                                 0x800A33B4, 0x800A4020, 0x8003ED30, 0x8003ED34, 0x8003ED3C,
                                 0x8009B0C8, 0x800A4160, 0x800A4AB0};

class FollowUp : public FarItemsTest {
protected:
    // The three vectors grow together, so index 0 in each describes the same step.
    std::vector<uint32_t> flow;        // flow steps reached, in order
    std::vector<uint32_t> sp_at_flow;  // sp there
    std::vector<uint32_t> ra_at_flow;

    void SetUp() override {
        FarItemsTest::SetUp();
        for (uint32_t a : {kFrontEnd, kOverlayStep, kMatchStep}) {
            fake(a, [this, a](uint8_t*, zarnet_context* c) {
                flow.push_back(a);
                sp_at_flow.push_back(U32(c->r29));
                ra_at_flow.push_back(U32(c->r31));
            });
        }
        fake_entry_index();
        // Pairs a participant word with its entry number. A word missing here, such as 0x2000, is
        // a participant without an entry.
        indexes = {{0x1005, 5}, {0x1006, 6}, {0x1007, 7}, {0x1008, 8}, {0x1009, 9}, {0x100A, 10}};
    }

    // A match about item 17 (current row: first entry 5, second 9) won by
    // the pair whose first participant is entry 0x1006.
    void base_match() {
        w32(kCurrentItem, 17);
        set_rows(17, 1);
        set_row(17, 0, {5, 9});
        w16(kGameState, 0x0002);
        w32(kOptionWord, 0);
        w32(kOutcome, 0x200);
        w32(kRuleWord, 0);
        // Five slots are filled because pair 3 also takes the word after it: its participants are
        // then 0x1009 and 0x100A.
        for (uint32_t k = 0; k < 5; ++k) {
            w32(kParticipants + 4 * k, 0x1006 + k);
            w32(kCompanions + 4 * k, 0xC0 + k);
        }
        // A leftover value that is neither 0 nor 1, so that either result proves the routine wrote
        // the state.
        w32(F, 0x77);
    }

    void after_match() {
        flow.clear();
        sp_at_flow.clear();
        ra_at_flow.clear();
        reset_context();
        // The routine must go on to the front end as a jump, with this return address and the
        // stack pointer untouched.
        reg(RA, 0x80023290);
        ASSERT_TRUE(run(func_80386D10));
        ASSERT_EQ(flow, (std::vector<uint32_t>{kFrontEnd}));
        EXPECT_EQ(sp_at_flow[0], kStackTop);
        EXPECT_EQ(ra_at_flow[0], 0x80023290u);
    }
};

TEST_F(FollowUp, AnInvalidItemClearsTheStateWithoutAFrame) {
    // The last value stands for a negative item number, which has to be refused like one that is
    // too large.
    for (uint32_t item : {8u, 15u, 31u, 40u, 0xFFFFFFFFu}) {
        base_match();
        w32(kCurrentItem, item);
        after_match();
        EXPECT_EQ(w32(F), 0u) << item;
        EXPECT_EQ(w32(F + 0x0C), 0u) << item;
    }
}

// One change to the base match per row; "scheduled" is F+0x00 = 1, and the
// participant words land in F+0x80..+0x8C.
TEST_F(FollowUp, AfterMatchDecision) {
    struct Case {
        const char* what;
        std::function<void()> change;
        bool scheduled;
        uint32_t pair; // F+0x04 / 4 when the pair was chosen
    };
    // A pair of 99 marks rows that leave before a pair is chosen, so the other fields are not
    // looked at. Rows with a real pair but no schedule were refused later, after the block had
    // been filled.
    const Case cases[] = {
        {"base", [] {}, true, 0},
        {"state nibble 1", [this] { w16(kGameState, 0x0001); }, false, 99},
        {"state nibble 12", [this] { w16(kGameState, 0x000C); }, false, 99},
        {"state nibble 11", [this] { w16(kGameState, 0x000B); }, true, 0},
        {"option bit 0x80000", [this] { w32(kOptionWord, 0x80000); }, false, 99},
        {"no outcome", [this] { w32(kOutcome, 0); }, false, 99},
        {"outcome 0x10000 without the rule", [this] { w32(kOutcome, 0x10200); }, false, 99},
        {"outcome 0x10000 with the rule",
         [this] {
             w32(kOutcome, 0x10200);
             w32(kRuleWord, 0x2000);
         },
         true, 0},
        {"two slot bits with state bit 0x10",
         [this] {
             // With state bit 0x10 the low outcome bits name single slots, and two of them at once
             // give no clear winner.
             w16(kGameState, 0x0012);
             w32(kOutcome, 0x3);
         },
         false, 99},
        {"slot bit 4 with state bit 0x10",
         [this] {
             // Outcome 0x4 is bit 2, so slot 2 is chosen and F + 0x04 becomes 8.
             w16(kGameState, 0x0012);
             w32(kOutcome, 0x4);
         },
         true, 2},
        {"slot bit 8 with state bit 0x80 reads past the table",
         [this] {
             // Bit 3 gives byte offset 12, so the second participant is read at offset 16, one
             // word past the four slots.
             w16(kGameState, 0x0082);
             w32(kOutcome, 0x8);
         },
         true, 3},
        {"bit 0x200 wins over 0x100", [this] { w32(kOutcome, 0x300); }, true, 0},
        {"bit 0x100 alone", [this] { w32(kOutcome, 0x100); }, true, 2},
        {"neither pair bit", [this] { w32(kOutcome, 0x400); }, false, 99},
        {"winner is the row's entry", [this] { w32(kParticipants, 0x1005); }, false, 0},
        {"winner without an entry", [this] { w32(kParticipants, 0x2000); }, false, 0},
        {"no winner", [this] { w32(kParticipants, 0); }, false, 0},
        {"negative winner", [this] { w32(kParticipants, 0xFFFFF006); }, false, 0},
        {"row count 0 uses row 0",
         [this] {
             // The winner is entry 6, so the refusal proves that row 0 was the one compared.
             set_rows(17, 0);
             set_row(17, 0, {6});
         },
         false, 0},
        {"row count 9 uses row 5",
         [this] {
             // Row 0 still holds 5 and 9 and would let the winner through. Only a count limited to
             // row 5 finds entry 6 and refuses.
             set_rows(17, 9);
             set_row(17, 5, {6});
         },
         false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        base_match();
        c.change();
        after_match();
        EXPECT_EQ(w32(F), c.scheduled ? 1u : 0u);
        if (c.pair != 99) {
            EXPECT_EQ(w32(F + 0x04), 4 * c.pair);
            EXPECT_EQ(w32(F + 0x0C), 17u);
            EXPECT_EQ(w32(F + 0x08), 0u);
            // The offset picks two neighbouring slots: pair 2 takes participants 2 and 3 with
            // their companions.
            EXPECT_EQ(w32(F + 0x80), w32(kParticipants + 4 * c.pair));
            EXPECT_EQ(w32(F + 0x88), w32(kParticipants + 4 * c.pair + 4));
            EXPECT_EQ(w32(F + 0x84), w32(kCompanions + 4 * c.pair));
            EXPECT_EQ(w32(F + 0x8C), w32(kCompanions + 4 * c.pair + 4));
        }
    }
}

// State bit 0x40: the pair's participant comes from the match's record k; j
// is compared unsigned, so a negative index leaves like one of 40 or more.
TEST_F(FollowUp, MatchRecordsNameTheParticipantByIndex) {
    // 39 is the last index accepted and 40 the first refused. The last two rows have a usable
    // index but name no participant, or the row's own entry 5.
    struct {
        uint32_t j;
        uint16_t entry_id;
        bool scheduled;
    } rows[] = {{3, 0x1007, true}, {39, 0x1008, true}, {40, 0x1007, false},
                {0xFFFFFFFF, 0x1007, false}, {3, 0, false}, {3, 0x1005, false}};
    for (const auto& c : rows) {
        base_match();
        w16(kGameState, 0x0042);
        w32(kOutcome, 0x2); // k = 1
        // Outcome 0x2 selects record 1, and records are 28 bytes apart.
        w32(0x8009FCF8 + 28, c.j);
        // What a signed test would read for j = -1.
        w16(0x800B5CBE, 0x1007);
        if (c.j < 40) {
            // The same index reads two tables of different width: participants are 2 bytes each,
            // companions 1 byte.
            w16(0x800B5CC0 + 2 * c.j, c.entry_id);
            w8(0x800A3FA0 + c.j, 0x5A);
        }
        w32(F + 0x88, 0x1234);
        after_match();
        EXPECT_EQ(w32(F), c.scheduled ? 1u : 0u) << c.j << " " << c.entry_id;
        if (c.scheduled) {
            EXPECT_EQ(w32(F + 0x04), 4u);
            EXPECT_EQ(w32(F + 0x80), c.entry_id);
            EXPECT_EQ(w32(F + 0x84), 0x5Au);
            EXPECT_EQ(w32(F + 0x88), 0x1234u); // not this path's
        }
    }
}

// Items with a second entry: only a pair match with a second participant,
// and only when the winning pair differs from the row's in either order.
TEST_F(FollowUp, PairItemsCompareBothEntriesInEitherOrder) {
    struct {
        const char* what;
        uint16_t state;
        uint32_t first, second;
        bool scheduled;
    } rows[] = {
        {"other pair", 0x0022, 0x1006, 0x1008, true},
        {"same order", 0x0022, 0x1005, 0x1009, false},
        {"other order", 0x0022, 0x1009, 0x1005, false},
        {"one entry shared", 0x0022, 0x1005, 0x1007, true},
        {"not a pair match", 0x0012, 0x1006, 0x1008, false},
        {"no second participant", 0x0022, 0x1006, 0, false},
        {"second without an entry", 0x0022, 0x1006, 0x2000, false},
    };
    for (const auto& c : rows) {
        SCOPED_TRACE(c.what);
        base_match();
        // The third argument gives the item a second entry, so the row's 5 and 9 are both
        // compared.
        set_rows(17, 1, true);
        w16(kGameState, c.state);
        // State 0x0012 names its winner by slot bit, so 0x1 means slot 0, while the pair states
        // use 0x200 for the first pair.
        w32(kOutcome, c.state == 0x0012 ? 0x1 : 0x200);
        w32(kParticipants, c.first);
        w32(kParticipants + 4, c.second);
        after_match();
        EXPECT_EQ(w32(F), c.scheduled ? 1u : 0u);
        // The flag describes the item and not the decision, so it is set for refused rows as well.
        EXPECT_EQ(w32(F + 0x08), 1u);
    }
}

TEST_F(FollowUp, TheDecisionGrowsNoHostStack) {
    base_match();
    // The front end's depth is measured once through the routine and once called directly. Equal
    // depths mean the routine leaves no host frame of its own behind when it goes on.
    TranslatedFunc* direct = probe_depth(kFrontEnd);
    ASSERT_TRUE(run(func_80386D10));
    ASSERT_TRUE(run(direct));
    ASSERT_EQ(depths.size(), 2u);
    EXPECT_EQ(depths[0], depths[1]);
    EXPECT_EQ(w32(F), 1u);
}

class FlowHook : public FollowUp {
protected:
    // Distinct values in the thirteen globals and their neighbours.
    void globals() {
        // The values run from 0x10A5 to 0xD0A5, so a word restored to the wrong place would show.
        // The flags and the game state are then replaced by values whose single bits matter.
        for (uint32_t i = 0; i < 13; ++i) w32(kSaved[i], 0x1000 * (i + 1) + 0xA5);
        w32(kFlowFlags, 0x40);
        w32(kGameState, 0x00A70000 | 0x0011);
        w32(0x800A0738, 0x7338);
        w32(0x800A073C, 0x733C);
        w32(0x800A35C0, 0x75C0);
        w32(0x800A35C4, 0x75C4);
    }
    void scheduled(bool second_flag) {
        w32(F, 1);
        w32(F + 0x08, second_flag ? 1 : 0);
        w32(F + 0x0C, 22);
        w32(F + 0x80, 0x1006);
        w32(F + 0x84, 0xC6);
        w32(F + 0x88, 0x1008);
        w32(F + 0x8C, 0xC8);
        // Fills the whole save area, so that any word the hook writes there can be told from one
        // it leaves alone.
        for (uint32_t a = F + 0x10; a < F + 0x80; a += 4) w32(a, 0xF00D);
    }
    void hook() {
        flow.clear();
        reset_context();
        reg(RA, 0x800230C0);
        ASSERT_TRUE(run(func_80385EB0));
        // One pass has to reach exactly one flow step.
        ASSERT_EQ(flow.size(), 1u);
        EXPECT_EQ(sp_at_flow[0], kStackTop);
        EXPECT_EQ(ra_at_flow[0], 0x800230C0u);
    }
};

TEST_F(FlowHook, IdleGoesToTheMatchOrTheOverlayStep) {
    for (uint32_t state : {0u, 3u, 0xFFFFFFFFu}) {
        // Only bit 3 may decide: 0xF7 is every other bit of the low byte, and 0x2A has bit 3 among
        // others.
        for (uint32_t flags : {0x08u, 0u, 0xF7u, 0x2Au}) {
            w32(F, state);
            w32(kFlowFlags, flags);
            hook();
            EXPECT_EQ(flow[0], (flags & 8) ? kMatchStep : kOverlayStep) << state << " " << flags;
            EXPECT_EQ(w32(F), state);
        }
    }
}

TEST_F(FlowHook, AScheduledRunIsDroppedWhenTheFlowGoesStraightToTheMatch) {
    globals();
    scheduled(false);
    // This is the 0x40 from before with bit 3 added, which sends the flow to the match and cancels
    // the scheduled run.
    w32(kFlowFlags, 0x48);
    hook();
    EXPECT_EQ(flow[0], kMatchStep);
    EXPECT_EQ(w32(F), 0u);
    for (uint32_t i = 0; i < 13; ++i) {
        // The two skipped globals were given other values above and do not follow the pattern.
        if (kSaved[i] != kFlowFlags && kSaved[i] != kGameState) EXPECT_EQ(w32(kSaved[i]), 0x1000 * (i + 1) + 0xA5) << i;
    }
    // A dropped run must not have saved anything.
    EXPECT_EQ(w32(F + 0x10), 0xF00Du);
}

// A follow-up run saves exactly the thirteen words, runs the front end with
// the winning side, and on the next pass puts every word back; the table's
// slots 2 and 3 and their companions are never touched.
TEST_F(FlowHook, AFollowUpRunSwapsExactlyThirteenWordsAndBack) {
    for (bool second_flag : {false, true}) {
        SCOPED_TRACE(second_flag);
        globals();
        scheduled(second_flag);
        // Has to be collected before the hook runs, since the hook overwrites these globals.
        std::vector<uint32_t> before;
        for (uint32_t a : kSaved) before.push_back(w32(a));

        hook();
        EXPECT_EQ(flow[0], kFrontEnd);
        EXPECT_EQ(w32(F), 2u);
        for (uint32_t i = 0; i < 13; ++i) EXPECT_EQ(w32(F + 0x10 + 4 * i), before[i]) << "saved word " << i;
        // Thirteen words fill +0x10 to +0x40, so +0x44 is the first word after them and +0x7C the
        // last before the participants.
        EXPECT_EQ(w32(F + 0x44), 0xF00Du);
        EXPECT_EQ(w32(F + 0x7C), 0xF00Du);
        EXPECT_EQ(w32(kParticipants), 0x1006u);
        EXPECT_EQ(w32(kParticipants + 4), 0x1008u);
        EXPECT_EQ(w32(kCompanions), 0xC6u);
        EXPECT_EQ(w32(kCompanions + 4), 0xC8u);
        EXPECT_EQ(w32(kCurrentItem), 22u);
        // Only bits 20 to 23 are replaced: 0x00A70011 becomes 0x00170011, or 0x00270011 with a
        // second entry. These are the bits 0x10 and 0x20 that the after-match routine tests in the
        // upper halfword.
        EXPECT_EQ(w32(kGameState), (0x00A70000u & 0xFF0FFFFF) | ((second_flag ? 0x20u : 0x10u) << 16) | 0x0011u)
            << std::hex << w32(kGameState);
        EXPECT_EQ(w32(kOptionWord), 0u);
        EXPECT_EQ(w32(0x800A4020), 0u);
        EXPECT_EQ(w32(0x800A33B4), 31u);
        EXPECT_EQ(w32(kFlowFlags), 0x22u);

        // What the front-end run changes is undone on the next pass; the
        // restored flags decide where the flow goes on.
        for (uint32_t a : kSaved) w32(a, 0xBAD);
        // Bit 3 is set on purpose: a hook that tested the flags before restoring them would go to
        // the match step.
        w32(kFlowFlags, 0x08);
        hook();
        EXPECT_EQ(flow[0], kOverlayStep); // the restored flags 0x40 lack bit 3
        EXPECT_EQ(w32(F), 0u);
        for (uint32_t i = 0; i < 13; ++i) EXPECT_EQ(w32(kSaved[i]), before[i]) << "restored word " << i;
        // These neighbours were set before the first pass, so they show that neither the swap nor
        // the restore reached them.
        EXPECT_EQ(w32(0x800A0738), 0x7338u);
        EXPECT_EQ(w32(0x800A073C), 0x733Cu);
        EXPECT_EQ(w32(0x800A35C0), 0x75C0u);
        EXPECT_EQ(w32(0x800A35C4), 0x75C4u);
    }
}

TEST_F(FlowHook, OvlBPatchFollowsTheRunState) {
    std::map<uint32_t, Registers> seen;
    for (uint32_t a : {0x80120F84u, 0x80120F90u, 0x801210B0u}) {
        fake(a, [&seen, a](uint8_t*, zarnet_context* c) { seen[a] = Registers::of(*c); });
    }
    struct {
        uint32_t state, word;
        // State 2 decides alone, whatever the word is. In the other states shown, word 1 resumes
        // at 0x80120F84 and word 5 at 0x80120F90.
        uint32_t resume;
    } rows[] = {{2, 1, 0x801210B0}, {1, 1, 0x80120F84}, {0, 5, 0x80120F90}, {2, 5, 0x801210B0}};
    for (const auto& c : rows) {
        seen.clear();
        w32(F, c.state);
        w32(0x8009D5D0, c.word);
        reset_context();
        // Each register needs its own value before the snapshot, or a copy from one to another
        // could go unnoticed.
        distinct_registers();
        const Registers before = Registers::of(ctx);
        ASSERT_TRUE(run(func_80386100));
        ASSERT_EQ(seen.count(c.resume), 1u) << c.state << " " << c.word;
        const Registers& r = seen.at(c.resume);
        EXPECT_EQ(U32(r.r[S0]), 36u);
        // While a follow-up runs, the patch may change S0 only. The other ways out also leave 1 in
        // V0 and the word from 0x8009D5D0 in V1.
        if (c.state == 2) {
            EXPECT_EQ(only_changed(before, r, {S0}), "");
        } else {
            EXPECT_EQ(U32(r.r[V0]), 1u);
            EXPECT_EQ(U32(r.r[V1]), c.word);
            EXPECT_EQ(only_changed(before, r, {S0, V0, V1}), "");
        }
    }
}

} // namespace
