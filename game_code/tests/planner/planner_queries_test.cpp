// The planner's shared queries and tests: the planned press, the partner
// grade and partner entry test with the partner pre-check's two endings,
// the side-room tests, the partner and side tests, the flagged-entry state
// choice with its second entry, the opponent-entry reaction test and the
// shared position and parameter tests.
#include "game_code/ovl_d_frames.hpp"
#include "planner_fixture.hpp"

GAME_DECL(801040D0);
GAME_DECL(80104A84);
GAME_DECL(80104E74);
// The _IN form also names the section, and the function is called below with an _ovl_d suffix.
// This entry and the next are run on a frame that is already pushed, so a test has to build the
// frame and registers before entering.
GAME_DECL_IN(80104D00, ovl_d);
GAME_DECL_IN(80104D40, ovl_d);
GAME_DECL(80107498);
GAME_DECL(801075B4);
GAME_DECL(801054EC);
GAME_DECL(8010AA38);
GAME_DECL(8010ABE4);
GAME_DECL(800FE854);
// Lies 0x30 bytes past 800FE854 and continues on that routine's frame, so it is run only after the
// frame has been set up by hand.
GAME_DECL_IN(800FE884, ovl_d);
GAME_DECL(80108478);
GAME_DECL(801087D4);
GAME_DECL(80106A04);
GAME_DECL(801052C0);
GAME_DECL(80105338);

namespace {

using namespace planner_test;
namespace frames = game_code::ovl_d_frames;

// Guest address of the two-word record the side-room tests pass as a0: the side goes in the first
// word, the count in the second.
constexpr uint32_t kOut = 0x80310000;

// State 5 serves as the "nothing happened" value: tests that expect no switch look for 5
// afterwards, so a test that makes several calls has to put 5 back before each one.
class PlannerQueries : public PlannerTest {
protected:
    void SetUp() override {
        PlannerTest::SetUp();
        point_planner_at(0);
        set_cw(PC::kState, 5);
    }
    // A fake at `vram` answering v0 = `answer`.
    void answers(uint32_t vram, uint32_t answer) {
        // The answer is captured by value, since the fake runs after this helper has returned. S32
        // gives the register the sign-extended form of a 32-bit result.
        fake(vram, [answer](uint8_t*, zarnet_context* c) { c->r2 = S32(answer); });
    }
};

// State 1 plans a press at once, state 10 only with bit 1 of the flag byte (0x02 passes, 0x01 does
// not), and state 82 in phase 2 but not in phase 1. State 2 stands for a state with no planned
// press.
TEST_F(PlannerQueries, PlannedPressReplacesThePressedButtons) {
    struct Case {
        int16_t state, phase;
        uint8_t f76;
        uint16_t expected;
    };
    const Case cases[] = {{1, 0, 0, 1}, {10, 0, 0x02, 1}, {10, 0, 0x01, 0xF0F0}, {82, 2, 0, 1},
                          {82, 1, 0, 0xF0F0}, {2, 0, 0, 0xF0F0}};
    for (const Case& k : cases) {
        self.state(k.state, k.phase).set8(W::kFlags76, k.f76);
        // Bit 0 is clear in 0xF0F0, so the expected 1 shows that the buttons are replaced: merging
        // the press into them would give 0xF0F1. When nothing is planned, the value must come back
        // untouched.
        set_ch(PC::kPressed, int16_t(0xF0F0));
        call(func_801040D0, {});
        // The halfword is read back signed, so it is cast before the comparison; 0xF0F0 would
        // otherwise be negative and never equal the unsigned expectation.
        EXPECT_EQ(uint16_t(ch(PC::kPressed)), k.expected) << k.state << " " << k.phase;
    }
}

// Rule bit 8 selects the scale: with it set these rows grade from 1 to 4, with it clear from 0 to
// 2. The same position can therefore grade differently: same direction in another quadrant is 3
// with the bit and 1 without.
TEST_F(PlannerQueries, PartnerGrades) {
    struct Case {
        uint32_t rule;
        uint8_t setup;
        uint16_t flags;   // self +0x5C
        uint32_t mask;    // a0
        int16_t quadrant, direction; // the context's own
        uint32_t a1, a2;
        uint32_t expected;
    };
    const Case cases[] = {
        {0x100, 0, 0x08, 0x08, 0, 0, 0, 0, 2},  // bit 3 shared first
        {0, 0, 0x40, 0x40, 0, 0, 0, 0, 2},
        {0x100, 0, 0x00, 0x00, 0, 0, 0, 0, 1},  // a0 = 0
        {0, 0, 0x00, 0x00, 0, 0, 0, 0, 0},
        {0x100, 0, 0x20, 0x20, 1, 2, 1, 3, 4},  // other direction, same quadrant
        {0x100, 0, 0x20, 0x20, 1, 2, 0, 3, 1},  // other direction and quadrant
        {0x100, 0, 0x20, 0x20, 1, 2, 0, 2, 3},  // same direction
        {0x100, 4, 0x20, 0x20, 1, 0, 1, 0, 3},  // setup 4 at direction 0: by quadrant
        {0x100, 4, 0x20, 0x20, 1, 0, 2, 0, 1},
        {0x100, 4, 0x20, 0x20, 1, 2, 2, 2, 3},  // setup 4 elsewhere: same direction
        {0, 0, 0x00, 0x08, 0, 0, 0, 0, 1},      // option clear: a0 bit 3
        {0, 0, 0x20, 0x20, 1, 2, 0, 2, 1},      // same direction
        {0, 4, 0x20, 0x20, 1, 0, 1, 0, 1},      // setup 4 at 0: by quadrant
        {0, 4, 0x20, 0x20, 1, 0, 2, 0, 0},
        {0, 0, 0x20, 0x20, 1, 2, 1, 3, 1},      // other direction: by quadrant
        {0, 0, 0x20, 0x20, 1, 2, 2, 3, 0},
    };
    for (const Case& k : cases) {
        w32(M::kRuleWord, k.rule), w8(M::kSetupByte, k.setup);
        self.set16(W::kFlagsA, k.flags);
        // These are the planner's own quadrant and direction; a1 and a2 in the call below carry
        // the pair they are compared with, quadrant first.
        set_ch(PC::kSelfQuadrant, k.quadrant), set_ch(PC::kSelfSector, k.direction);
        // The row is a reference into the array, so subtracting the array's start gives its index
        // for the failure message.
        EXPECT_EQ(call(func_80104E74, {k.mask, k.a1, k.a2}), k.expected) << "case " << (&k - cases);
    }
}

// The partner needs flag 0x08 first. State 69 then passes without any entry flag, while 88, 102
// and 73 pass here through a flag on the selected move entry, and 73 also needs phase 5, not 4.
// State 70 fails even with both 0x0200 and 0x0400 set.
TEST_F(PlannerQueries, PartnerEntryTest) {
    Wrestler p = enter(2);
    w32(P::kPartner, p.addr());
    p.set16(W::kSelected, 7);
    struct Case {
        uint16_t flags;
        int16_t state, phase;
        uint32_t entry_flags;
        uint32_t expected;
    };
    const Case cases[] = {
        {0x08, 69, 0, 0, 1},       {0x00, 69, 0, 0, 0},       {0x08, 88, 0, 0x0200, 1},
        {0x08, 102, 0, 0x0400, 1}, {0x08, 104, 0, 0x0800, 0}, {0x08, 73, 5, 0x0200, 1},
        {0x08, 73, 4, 0x0200, 0},  {0x08, 70, 0, 0x0600, 0},
    };
    for (const Case& k : cases) {
        p.set16(W::kFlagsA, k.flags).state(k.state, k.phase);
        // Record 2 and entry 7 must match the partner entered above and its selected entry, or the
        // routine would look at an entry this row never flagged.
        flag_entry(2, 7, k.entry_flags);
        EXPECT_EQ(call(func_80104A84, {}), k.expected) << k.state << " " << k.phase;
    }
}

// Both endings belong to a routine already under way, so each must switch the state, clear the
// step, answer 1 and also unwind the frame. The second one chooses by v1: 0x60 gives 37, 0x40
// alone gives 39 and 0x08 gives 36.
TEST_F(PlannerQueries, PartnerCheckEndingsSwitchAndReturnOne) {
    struct Case {
        TranslatedFunc* entry;
        uint32_t v1;
        int32_t state;
    };
    const Case cases[] = {{func_80104D00_ovl_d, 0x60, 6},
                          {func_80104D40_ovl_d, 0x60, 37},
                          {func_80104D40_ovl_d, 0x40, 39},
                          {func_80104D40_ovl_d, 0x08, 36}};
    for (const Case& k : cases) {
        reset_context();
        // Taken after the context reset and before the frame is pushed, so finding the same value
        // at the end proves that the ending released the whole frame.
        const uint32_t top = U32(ctx.r29);
        push_frame(frames::partner_check::kSize);
        // The ending has to reload its return address from this frame slot; the distinctive value
        // is looked for in r31 afterwards.
        frame_word(int(frames::partner_check::kRa), 0x80101234);
        reg(3, k.v1);
        // The step starts at 3 so that the 0 expected later can only come from the switch.
        set_cw(PC::kState, 5), set_cw(PC::kStep, 3);
        run(k.entry);
        EXPECT_EQ(state(), k.state);
        EXPECT_EQ(cs(PC::kStep), 0);
        EXPECT_EQ(v0(), 1u);
        EXPECT_EQ(U32(ctx.r29), top);
        EXPECT_EQ(U32(ctx.r31), 0x80101234u);
    }
}

// The side-room tests measure from the self position to the side beyond
// the opponent: with the opponent straight ahead (+z) the direction is 0 and
// the side is 0 XOR 2 = 2, the line z = -D1.
class SideRoom : public PlannerQueries {
protected:
    void SetUp() override {
        PlannerQueries::SetUp();
        // This 2.0 is the factor in the margin sum: 10 + 7 x 2 = 24 is well under 410, so the room
        // test passes with the values set here.
        fake(0x80142D40, [](uint8_t*, zarnet_context* c) { c->f0.fl = 2.0f; });
        f64(PD::kSideFar, 200.0), f64(PD::kSideNear, 410.0);
        f64(PD::kRoomMargin, 10.0), f64(PD::kRoomLimit, 1000.0);
        f64(PD::kEdgeMargin, 10.0), f64(PD::kEdgeReach, 250.0), f64(PD::kEdgeBase, 10.0);
        // Word 2 of the table, 8 bytes in, because the side under test is 2. The value is the
        // largest heading that still passes.
        w32(PD::kSideHeadings + 8, 226);
        // Added to the 250 reach this gives 300, just over the distance of 294 the edge test
        // measures.
        f32(P::kBlocks + 0x68, 50.0f);
        // A filler that neither test produces, so a word left unwritten can be told from a real
        // result.
        w32(kOut, 0xAAAAAAAA), w32(kOut + 4, 0xAAAAAAAA);
    }
};

// The count 200 is cut to a signed byte, 200 - 256 = -56, while the edge test keeps 200 in a full
// word. Code that reads the record must not treat the two counts alike.
TEST_F(SideRoom, RoomCountIsASignedByteForTheFirstTest) {
    EXPECT_EQ(call(func_80107498, {kOut}), 1u);
    EXPECT_EQ(w32(kOut), 2u);
    EXPECT_EQ(int32_t(w32(kOut + 4)), -56) << "(410 - 10) / 2 = 200 as a signed byte";
    w32(kOut, 0xAAAAAAAA);
    EXPECT_EQ(call(func_80107498, {0}), 1u);
    EXPECT_EQ(w32(kOut), 0xAAAAAAAAu) << "no record, nothing written";
    f64(PD::kRoomLimit, 410.0);
    EXPECT_EQ(call(func_80107498, {kOut}), 0u) << "the limit itself is too far";
    // The limit goes back to 1000 first, so the margin alone causes the refusal: 396 + 14 = 410,
    // and an equal distance does not pass.
    f64(PD::kRoomLimit, 1000.0), f64(PD::kRoomMargin, 396.0);
    EXPECT_EQ(call(func_80107498, {kOut}), 0u) << "410 is not above 396 + 7 x 2";
}

TEST_F(SideRoom, EdgeTestAddsHeadingAndReach) {
    EXPECT_EQ(call(func_801075B4, {kOut}), 1u);
    EXPECT_EQ(w32(kOut), 2u);
    EXPECT_EQ(int32_t(w32(kOut + 4)), 200) << "a full word";
    // The edge point (0, -230) sees the opponent at heading 0: a side heading
    // of 226 passes, 227 does not.
    w32(PD::kSideHeadings + 8, 227);
    EXPECT_EQ(call(func_801075B4, {kOut}), 0u);
    // The heading is compared by size, so -226 passes just as 226 does. The null record shows that
    // the answer does not depend on having somewhere to write.
    w32(PD::kSideHeadings + 8, uint32_t(-226));
    EXPECT_EQ(call(func_801075B4, {0}), 1u);
    // Reach: 250 + the block's value against the distance 294 from the edge.
    f32(P::kBlocks + 0x68, 44.0f);
    // 250 + 44 equals the distance of 294 and is refused, so the reach must be strictly greater;
    // 294.5 in the next step passes.
    EXPECT_EQ(call(func_801075B4, {0}), 0u);
    f32(P::kBlocks + 0x68, 44.5f);
    EXPECT_EQ(call(func_801075B4, {0}), 1u);
    // The reach is still long enough here, so only the raised margin can turn the answer to 0.
    f64(PD::kEdgeMargin, 396.0);
    EXPECT_EQ(call(func_801075B4, {0}), 0u);
}

// Selection bit 0 and a non-zero low byte of room come first. Code 20 then asks chance 512 and, if
// that fails, falls back on extra being above the limit; code 19 asks nothing and goes by the
// limit alone, where 10 against 10 fails. Parameter bit 19 must also be set for the switch to 100.
TEST_F(PlannerQueries, SideRoomStateNeedsParameterBit19) {
    struct Case {
        uint16_t selection;
        uint32_t room;
        int32_t code;
        bool chance_passes;
        int16_t extra, limit;
        uint32_t permissions;
        int32_t expected_state;
        std::vector<int32_t> asked;
    };
    const std::vector<Case> cases = {
        {0x0001, 1, 20, true, 0, 10, 0x80000, 100, {512}},
        {0x0001, 1, 20, true, 0, 10, 0, 5, {512}},
        {0x0001, 1, 20, false, 11, 10, 0x80000, 100, {512}},
        {0x0001, 1, 19, true, 11, 10, 0x80000, 100, {}},
        {0x0001, 1, 19, true, 10, 10, 0x80000, 5, {}},
        {0x0001, 1, 19, true, 11, 10, 0, 5, {}},
        {0x0001, 0x100, 20, true, 11, 10, 0x80000, 5, {}}, // the low byte answers
        {0x0002, 1, 20, true, 11, 10, 0x80000, 5, {}},
    };
    // The byte indexes the halfword limits: 3 x 2 bytes is the offset 6 written in the loop.
    w8(P::kB37, 3);
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << "case " << (&k - cases.data()));
        set_cw(PC::kState, 5);
        set_ch(PC::kSelection, int16_t(k.selection));
        // The edge test is replaced, so each row sets the room answer directly and needs no
        // positions. 0x100 has a zero low byte and counts as no room, before any chance is asked.
        answers(0x801075B4, k.room);
        all_chances(k.chance_passes);
        asked.clear();
        set_cw(PC::kOpponentCode, uint32_t(k.code));
        set_ch(PC::kOpponentExtra, k.extra);
        w16(PD::kExtraLimits + 6, uint16_t(k.limit));
        permissions(0, k.permissions);
        EXPECT_EQ(call(func_801054EC, {}), k.expected_state == 100 ? 1u : 0u);
        EXPECT_EQ(state(), k.expected_state);
        EXPECT_EQ(asked, k.asked);
    }
}

// The difference d is the halfword at +0x96 less the value: 100 - 49 = 51 leads straight to chance
// 300, while 50 must qualify through the active frames and the partner's flags and position. The
// list of asked chances shows how far each refused row got.
TEST_F(PlannerQueries, PartnerActionTest) {
    Wrestler t = enter(2, 10.0f, -10.0f); // quadrant 1
    w32(P::kPartner, t.addr());
    f64(PD::kPartnerDepth, 0.0);
    struct Case {
        const char* name;
        std::function<void()> build;
        uint32_t expected;
        std::vector<int32_t> asked;
    };
    // Puts the shared values back before each row's own change, so a row differs from the passing
    // first row only in what its build function sets.
    auto base = [&] {
        self = enter(0);
        self.set16(W::kFlagsA, 0x08).set8(W::kControl, 0x08).set16(0x96, 100).set16(W::kValue, 49);
        w32(M::kOptionWord, 0x200), w32(M::kRuleWord, 0);
        t = enter(2, 10.0f, -10.0f);
        t.set8(W::kPartnerMode, 0x08);
        // The meter is one under the refusing value of 90. Code 17 avoids the second chance; 15,
        // 16 and 20 ask 500, and passing that one turns the answer to 0.
        set_ch(PC::kSelfMeter, 89), set_cw(PC::kOpponentCode, 17);
    };
    const std::vector<Case> cases = {
        {"d = 51: chance 300", [&] {}, 1, {300}},
        {"d = 50: position branch not met", [&] { self.set16(W::kValue, 50); }, 0, {}},
        {"d = 50, +0x94 = 2701", [&] { self.set16(W::kValue, 50).set16(W::kActiveFrames, 2701); t.set16(W::kFlagsA, 0x10); }, 1, {300}},
        {"d = 50, +0x94 = 2700", [&] { self.set16(W::kValue, 50).set16(W::kActiveFrames, 2700); t.set16(W::kFlagsA, 0x10); }, 0, {}},
        {"partner slot empty", [&] { self.set16(W::kValue, 50).set16(W::kActiveFrames, 2701); t.set16(W::kFlagsA, 0x40).set16(W::kSlot, 0xFFFF); }, 0, {}},
        {"partner not deep enough", [&] { self.set16(W::kValue, 50).set16(W::kActiveFrames, 2701); t.set16(W::kFlagsA, 0x40); t.body(10.0f, 0.0f); }, 0, {}},
        {"meter 90", [&] { set_ch(PC::kSelfMeter, 90); }, 0, {300}},
        {"code 15: chance 500 passes", [&] { set_cw(PC::kOpponentCode, 15); }, 0, {300, 500}},
        {"code 16", [&] { set_cw(PC::kOpponentCode, 16); }, 0, {300, 500}},
        {"code 20", [&] { set_cw(PC::kOpponentCode, 20); }, 0, {300, 500}},
        {"partner index without bit 1, quadrant 1", [&] { t.set16(W::kIndex, 1); }, 0, {300}},
        {"partner in quadrant 2", [&] { t.body(-10.0f, -10.0f); }, 0, {300}},
        {"no flag word bit 9", [&] { w32(M::kOptionWord, 0); }, 0, {}},
        {"rule bit 6", [&] { w32(M::kRuleWord, 0x40); }, 0, {}},
        {"partner mode bit 0x10", [&] { t.set8(W::kPartnerMode, 0x10); }, 1, {300}},
        {"partner mode clear", [&] { t.set8(W::kPartnerMode, 0x04); }, 0, {}},
    };
    all_chances(true);
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        base();
        // Set after the records have been entered again and before the row's change, so the
        // planner looks at the same partner the row goes on to alter.
        w32(P::kPartner, t.addr());
        k.build();
        asked.clear();
        EXPECT_EQ(call(func_8010AA38, {self.addr()}), k.expected);
        EXPECT_EQ(asked, k.asked);
    }
}

// Both passing rows want quadrant 1: index 2 on side 0 and index 0 on side 2. With the sides
// exchanged they answer 0, as do sides 4 and -1, which lie outside 0 to 3. The last row repeats a
// passing one with the helper answering 1, which blocks it.
TEST_F(PlannerQueries, SideTestComparesTheTargetQuadrant) {
    struct Case {
        int k;
        int16_t side;
        int16_t quadrant;
        uint32_t gate;
        uint32_t expected;
    };
    const Case cases[] = {
        {0, 0, 1, 0, 0}, // index 0 with e = 0: no comparison
        {2, 0, 1, 0, 1}, {2, 1, 0, 0, 0}, {2, 2, 1, 0, 0}, {0, 2, 1, 0, 1}, {1, 3, 2, 0, 0},
        {0, 4, 1, 0, 0}, {2, -1, 1, 0, 0}, {2, 0, 1, 1, 0},
    };
    for (const Case& c : cases) {
        Wrestler w = enter(c.k);
        w.set16(W::kSector, uint16_t(c.side));
        // The index under test changes from row to row, so the self pointer has to follow the
        // record just entered.
        w32(P::kSelf, w.addr());
        set_ch(PC::kSelfQuadrant, c.quadrant);
        answers(0x80149450, c.gate);
        EXPECT_EQ(call(func_8010ABE4, {}), c.expected) << "case " << (&c - cases);
    }
}

// The flagged entries among the six set the chance. With none, a table value is used; 20 or 23
// gives 800, 24 or 25 gives 200, and 21 together with 25 gives 500, midway between. A pass leads
// to 13 and a failure to 3.
TEST_F(PlannerQueries, FlaggedEntryChoiceBetween13And3) {
    const int16_t entries[6] = {20, 21, 22, 23, 24, 25};
    for (uint32_t k = 0; k < 6; ++k) w16(PD::kFlaggedEntries + 2 * k, uint16_t(entries[k]));
    w8(P::kB34, 2);
    // The byte above is 2, so the fallback chance is halfword 2 of its table, 4 bytes in.
    w16(PD::kFlaggedChances + 4, 333);
    struct Case {
        std::vector<int> flagged;
        uint32_t mode;
        bool passes;
        int32_t p;
        int32_t state;
        uint8_t mark;
    };
    const Case cases[] = {
        {{}, 0, true, 333, 13, 1},   {{}, 0, false, 333, 3, 1},   {{23}, 0, true, 800, 13, 1},
        {{20}, 2, true, 800, 13, 2}, {{24}, 1, true, 200, 13, 1}, {{25}, 0, false, 200, 3, 1},
        {{21, 25}, 0, true, 500, 13, 1},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << "case " << (&k - cases));
        // Flags from the row before would otherwise still count and change the chance.
        clear(M::kMoveTables, 32 * 32);
        for (int n : k.flagged) flag_entry(0, n);
        set_ch(PC::kSelection, 0x0400);
        permissions(0, 0x0800000);
        self.set8(W::kObject, 0);
        // Keeps the chance that was asked for and gives the row's outcome, so the number and the
        // branch taken on it are checked apart.
        fake(0x801408D8, [this, &k](uint8_t*, zarnet_context* c) {
            asked.push_back(int32_t(U32(c->r4)));
            c->r2 = k.passes ? 1 : 0;
        });
        asked.clear();
        // The mark is read from the two low bits, which must start clear so that one left by the
        // previous row is not taken for this one's.
        set_cb(PC::kFlags, 0);
        call(func_800FE854, {k.mode});
        EXPECT_EQ(asked, std::vector<int32_t>{k.p});
        EXPECT_EQ(state(), k.state);
        EXPECT_EQ(cb(PC::kFlags) & 3, k.mark);
    }

    // Ruled out before any chance: straight to 13, whatever the mode.
    struct Out {
        uint16_t selection;
        uint8_t object;
        uint32_t permissions;
    };
    all_chances(true);
    // Each row is ruled out differently: selection 0x0002, an object byte of 1, and selection
    // 0x0001 with only parameter bit 0x0400000. All run in mode 2, yet the mark is 1; mark 2
    // appears here only when a chance was asked and passed in that mode.
    for (const Out& o : {Out{0x0002, 0, 0x1000000}, Out{0x8000, 1, 0x1000000}, Out{0x0001, 0, 0x0400000}}) {
        set_ch(PC::kSelection, int16_t(o.selection));
        self.set8(W::kObject, o.object);
        permissions(0, o.permissions);
        asked.clear();
        set_cw(PC::kState, 5), set_cb(PC::kFlags, 0);
        call(func_800FE854, {2});
        EXPECT_TRUE(asked.empty());
        EXPECT_EQ(state(), 13);
        EXPECT_EQ(cb(PC::kFlags) & 3, 1);
    }

    // The second entry on the routine's frame (v1 = the self record, the
    // mode in the caller's a0 slot) finishes as the routine.
    set_ch(PC::kSelection, 0x0001);
    self.set8(W::kObject, 0);
    permissions(0, 0x1000000);
    clear(M::kMoveTables, 32 * 32);
    // Entry 20 with mode 2 is the same setup as the loop's fourth row, so the same 800, state 13
    // and mark 2 are expected from the second entry.
    flag_entry(0, 20);
    asked.clear();
    reset_context();
    const uint32_t top = U32(ctx.r29);
    // Must be written before the frame is pushed. It belongs to the caller, just above the frame,
    // and after the push the same offset would fall inside the frame.
    stack_word(0, 2); // the caller's a0 slot, at the frame's +0x18
    push_frame(frames::flagged_choice::kSize);
    frame_word(int(frames::flagged_choice::kRa), 0x80105678);
    reg(3, self.addr());
    set_cw(PC::kState, 5), set_cb(PC::kFlags, 0);
    run(func_800FE884_ovl_d);
    EXPECT_EQ(asked, std::vector<int32_t>{800});
    EXPECT_EQ(state(), 13);
    EXPECT_EQ(cb(PC::kFlags) & 3, 2);
    EXPECT_EQ(U32(ctx.r29), top);
    EXPECT_EQ(U32(ctx.r31), 0x80105678u);
}

class EntryReaction : public PlannerQueries {
protected:
    void SetUp() override {
        PlannerQueries::SetUp();
        // The factors can be traced in the cases: soft takes 660 to 330 and flagged takes it to
        // 165. The limit of 60 is what the extra value must exceed when the size is too small.
        f64(PD::kReactionScale, 2.0), f64(PD::kReactionLimit, 60.0);
        f64(PD::kReactionSoft, 0.5), f64(PD::kReactionFlagged, 0.25);
        for (uint32_t k = 0; k < 8; ++k) w16(PD::kReactionEntries + 2 * k, uint16_t(30 + k));
        // Opens every gate during setup as well, for tests that do not call reset themselves.
        reset();
    }
    // Every gate open: selection bit 0, rule bit 5, both records with +0x6A
    // bit 3, the opponent's meter 80, value 35, extra 50, size 30, word 2.
    void reset() {
        w32(M::kRuleWord, 0x20);
        self.set8(W::kControl, 0x08).set16(W::kFlagsD, 0);
        other.set8(W::kControl, 0x08).state(0).set16(W::kChangeSize, 30);
        set_cw(PC::kState, 5), set_ch(PC::kParameter, 0);
        set_ch(PC::kSelection, 0x0001), set_ch(PC::kOpponentMeter, 80), set_ch(PC::kOpponentValue, 35);
        set_ch(PC::kOpponentExtra, 50);
        w32(P::kMatchWord, 2), w8(P::kRatingByte, 0), w8(P::kEntryFlags, 0);
    }
};

// State 27 or 123 follows the final chance's answer, and 5 means a gate or an earlier chance
// stopped the reaction. Rows that go straight ask nothing here but still take that final answer,
// as the +0x62 bit 2 row shows by ending in 123.
TEST_F(EntryReaction, GatesChancesAndTheTwoOutcomes) {
    struct Case {
        const char* name;
        std::function<void()> build;
        bool final_passes;   // 801087D4's answer
        int32_t state;
        std::vector<int32_t> asked;
    };
    // The first chance is 100 times the match word: 2 gives 200, 0 gives 0 and -1 gives -100,
    // doubled to 400 in a rated match. Size 29 lowers the second to 60 + 20 x 29 = 640, and is
    // reached only when the extra, scaled to 100, exceeds 60 or the opponent is in state 49.
    const std::vector<Case> cases = {
        // u x w = 100 x 2; p = 50 not above 60, so the size 30 decides; a = 2 x 15 x 2 + 20 x 30 = 660.
        {"all pass", [] {}, true, 27, {200, 660}},
        {"final chance fails", [] {}, false, 123, {200, 660}},
        {"rated match", [this] { w8(P::kRatingByte, 1); }, true, 27, {400, 700}},
        {"soft flag halves", [this] { self.set16(W::kFlagsD, 0x01); }, true, 27, {200, 330}},
        {"entry flag and bit 1 quarter", [this] { self.set16(W::kFlagsD, 0x02); w8(P::kEntryFlags, 1); }, true, 27, {200, 165}},
        {"value 40", [this] { set_ch(PC::kOpponentValue, 40); }, true, 5, {}},
        {"match word 0", [this] { w32(P::kMatchWord, 0); }, true, 5, {0}},
        {"match word -1", [this] { w32(P::kMatchWord, uint32_t(-1)); }, true, 5, {-100}},
        {"size 29, extra 50", [this] { other.set16(W::kChangeSize, 29); }, true, 5, {200}},
        {"size 29, extra scaled to 100", [this] { other.set16(W::kChangeSize, 29); w32(M::kRuleWord, 0x80020); }, true, 27, {200, 640}},
        {"size 29, opponent in 49", [this] { other.set16(W::kChangeSize, 29).state(49); }, true, 27, {200, 640}},
        {"state 129 goes straight", [this] { set_cw(PC::kState, 129); }, true, 27, {}},
        {"+0x62 bit 2 goes straight", [this] { self.set16(W::kFlagsD, 0x04); }, false, 123, {}},
        {"value 29 with +0x62 bit 1", [this] { set_ch(PC::kOpponentValue, 29); self.set16(W::kFlagsD, 0x02); }, true, 27, {}},
        {"selection without bit 0 and rule bit 8", [this] { set_ch(PC::kSelection, 0x0400); }, true, 5, {}},
        {"selection 0x0400 with rule bit 8", [this] { set_ch(PC::kSelection, 0x0400); w32(M::kRuleWord, 0x120); }, true, 27, {200, 660}},
        {"no rule bit 5", [this] { w32(M::kRuleWord, 0); }, true, 5, {}},
        {"opponent without +0x6A bit 3", [this] { other.set8(W::kControl, 0); }, true, 5, {}},
        {"meter 81", [this] { set_ch(PC::kOpponentMeter, 81); }, true, 5, {}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        reset();
        k.build();
        // The final chance has its own test below, so here it is just a given answer and does not
        // add to the asked list.
        answers(0x801087D4, k.final_passes ? 1 : 0);
        all_chances(true);
        asked.clear();
        const uint32_t switched = call(func_80108478, {});
        EXPECT_EQ(switched, k.state != 5 ? 1u : 0u);
        EXPECT_EQ(state(), k.state);
        // Reset clears the parameter, so the 8 must have been written by the switch to 123.
        if (k.state == 123) EXPECT_EQ(ch(PC::kParameter), 8);
        EXPECT_EQ(asked, k.asked);
    }
}

// The facing picks the entry: below 1024 gives 0 and from 1024 on gives 2. With +0x60 bit 0 set
// these become 3 and 1, and +0x5C bit 10 adds 4. So 0x0600 with bit 0 and a facing of -2048 gives
// 1 + 4 = 5.
TEST_F(EntryReaction, FinalChanceByTheOpponentsFacing) {
    // The heading from self to the opponent is 0; the opponent's facing sets d.
    struct Case {
        uint16_t f5c, f60;
        int32_t facing;
        int k;
    };
    const Case cases[] = {{0x0200, 0, 1024, 2},      {0x0200, 0, 1023, 0},      {0x0600, 0, 1024, 6},
                          {0x0200, 0x0001, 1023, 3}, {0x0200, 0x0001, 1024, 1}, {0x0600, 0x0001, -2048, 5}};
    all_chances(true);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "case " << (&c - cases));
        clear(M::kMoveTables, 64 * 32);
        // Only the expected entry is flagged in a cleared table, so picking another one would find
        // no flag and fail the row. Flag 0x0200 asks 500, adding 0x8000 raises it to 1000, and
        // 0x8000 alone answers 0 without asking.
        flag_entry(0, 30 + c.k, 0x0200);
        set_cw(PC::kHeading, 0);
        other.set16(W::kFlagsA, c.f5c).set16(W::kFlagsC, c.f60).facing(c.facing);
        asked.clear();
        EXPECT_EQ(call(func_801087D4, {}), 1u);
        EXPECT_EQ(asked, std::vector<int32_t>{500});
        flag_entry(0, 30 + c.k, 0x8200);
        asked.clear();
        EXPECT_EQ(call(func_801087D4, {}), 1u);
        EXPECT_EQ(asked, std::vector<int32_t>{1000});
        flag_entry(0, 30 + c.k, 0x8000);
        asked.clear();
        EXPECT_EQ(call(func_801087D4, {}), 0u);
        EXPECT_TRUE(asked.empty());
    }
    other.set16(W::kFlagsA, 0x0400);
    EXPECT_EQ(call(func_801087D4, {}), 0u) << "opponent +0x5C bit 9 clear";
}

TEST_F(PlannerQueries, SharedPositionTests) {
    // The reference points are pairs of floats, 8 bytes per quadrant. All are zeroed first so that
    // only the opponent's quadrant has a point nearby.
    for (uint32_t q = 0; q < 4; ++q) f32(PD::kReferencePoints + 8 * q, 0.0f), f32(PD::kReferencePoints + 8 * q + 4, 0.0f);
    f32(PD::kReferencePoints + 3 * 8 + 4, 100.0f); // quadrant 3's point at (0, 100): 36 from the opponent
    // The block value set below is added to the near distance: 30 + 6.5 = 36.5 covers the 36 to
    // the point, while 30 + 6.0 = 36 does not, since equal is not enough.
    f64(PD::kCornerReach, 30.0), f64(PD::kCornerNear, 30.0), f64(PD::kCornerDepth, 80.0);
    f32(P::kBlocks + 0x58, 6.5f);
    set_ch(PC::kOpponentQuadrant, 3);
    all_chances(true);

    // 80106A04: 77 by chance; 76 near the point by the opponent's flags.
    struct Corner {
        uint16_t selection;
        uint32_t rule, option, permissions;
        uint16_t opponent_flags;
        float reach;
        int32_t state;
    };
    // Parameter bit 0x400000 with selection bit 0 gives 77 unless rule bit 10 is set. For 76, bit
    // 0x100000 goes with opponent flag 0x08 and bit 0x200000 with 0x20 but not 0x40. Rule bit 2
    // blocks it only together with option bit 10.
    const Corner corners[] = {
        {0x0001, 0, 0, 0x400000, 0, 6.5f, 77},       {0x0001, 0x400, 0, 0x400000, 0, 6.5f, 5},
        {0x0000, 0, 0, 0x100000, 0x08, 6.5f, 76},    {0x0000, 0, 0, 0x100000, 0x40, 6.0f, 5},
        {0x0000, 0, 0, 0x200000, 0x40, 6.5f, 5},     {0x0000, 0, 0, 0x200000, 0x20, 6.5f, 76},
        {0x0000, 0x004, 0x400, 0x200000, 0x20, 6.5f, 5}, {0x0000, 0x004, 0, 0x200000, 0x20, 6.5f, 76},
    };
    for (const Corner& c : corners) {
        SCOPED_TRACE(testing::Message() << "corner case " << (&c - corners));
        set_cw(PC::kState, 5);
        set_ch(PC::kSelection, int16_t(c.selection));
        w32(M::kRuleWord, c.rule), w32(M::kOptionWord, c.option);
        permissions(0, c.permissions);
        other.set16(W::kFlagsA, c.opponent_flags);
        f32(P::kBlocks + 0x58, c.reach);
        EXPECT_EQ(call(func_80106A04, {}), c.state != 5 ? 1u : 0u);
        EXPECT_EQ(state(), c.state);
    }

    // 801052C0: which parameter byte is compared with 2.
    struct Byte {
        int32_t code;
        int16_t value;
        uint32_t byte;
    };
    // The opponent's code and value choose the byte: code 15 takes a different one at 99 than at
    // 100.
    for (const Byte& b : {Byte{15, 99, P::kB31}, Byte{15, 100, P::kB30}, Byte{14, 99, P::kB26}, Byte{16, 100, P::kB25}}) {
        // With all four bytes at 0 the answer must be 0, and setting only the expected one to 2
        // must turn it to 1. This proves which byte is read, not just that one of them is.
        for (uint32_t g : {P::kB25, P::kB26, P::kB30, P::kB31}) w8(g, 0);
        set_cw(PC::kOpponentCode, uint32_t(b.code)), set_ch(PC::kOpponentValue, b.value);
        EXPECT_EQ(call(func_801052C0, {}), 0u);
        w8(b.byte, 2);
        EXPECT_EQ(call(func_801052C0, {}), 1u) << b.code << " " << b.value;
        // The routine also leaves the context address in a0, which is checked as part of its
        // result.
        EXPECT_EQ(U32(ctx.r4), context(0));
    }
}

// An answer of 0 does not mean that the state is unchanged: with the own +0x5C bit 5 or 6 set, the
// routine switches to state 0 and still answers 0. A caller that needs to know must read the
// state.
TEST_F(PlannerQueries, CornerTestSwitchesTo75OrTo0AndStillAnswers0) {
    for (uint32_t q = 0; q < 4; ++q) f32(PD::kReferencePoints + 8 * q, 0.0f), f32(PD::kReferencePoints + 8 * q + 4, 100.0f);
    f64(PD::kCornerNear, 30.0), f64(PD::kCornerDepth, 80.0);
    f32(P::kBlocks + 0x58, 6.5f);
    Wrestler partner = enter(2);
    struct Case {
        const char* name;
        std::function<void()> build;
        uint32_t answer;
        int32_t state;
        std::vector<int32_t> asked;
    };
    // Each number sits at its boundary: an extra of 61 needs no chance but 60 asks 100, count 3 is
    // late but 4 is not, and a reach of 30 + 6.0 equals the distance of 36 and fails. The
    // partner's 69 and 77 block only because those rows set option bit 9.
    const std::vector<Case> cases = {
        {"near with a perceived value of 61", [] {}, 1, 75, {}},
        {"value 60 asks chance 100", [this] { set_ch(PC::kOpponentExtra, 60); }, 1, 75, {100}},
        {"own +0x5C bit 5", [this] { self.set16(W::kFlagsA, 0x20); }, 0, 0, {}},
        {"own +0x5C bit 6", [this] { self.set16(W::kFlagsA, 0x40); }, 0, 0, {}},
        {"late in a counted match", [this] { self.set8(W::kControl, 0x08); other.set16(W::kFlagsA, 0x20); w8(P::kModeByte, 1); w32(P::kCount, 3); }, 0, 5, {}},
        {"count 4 is not late", [this] { self.set8(W::kControl, 0x08); other.set16(W::kFlagsA, 0x20); w8(P::kModeByte, 1); w32(P::kCount, 4); }, 1, 75, {}},
        {"too deep", [this] { f64(PD::kCornerDepth, 63.5); }, 0, 5, {}},
        {"too far", [this] { f32(P::kBlocks + 0x58, 6.0f); }, 0, 5, {}},
        {"partner in 69", [&] { w32(M::kOptionWord, 0x200); partner.state(69); }, 0, 5, {}},
        {"partner in 77", [&] { w32(M::kOptionWord, 0x200); partner.state(77); }, 0, 5, {}},
        {"partner in 70", [&] { w32(M::kOptionWord, 0x200); partner.state(70); }, 1, 75, {}},
        {"partner in 73 without flag bit 9", [&] { partner.state(73); }, 1, 75, {}},
    };
    all_chances(true);
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        self.set16(W::kFlagsA, 0).set8(W::kControl, 0);
        other.set16(W::kFlagsA, 0);
        w8(P::kModeByte, 0), w32(P::kCount, 0), w32(M::kOptionWord, 0);
        f64(PD::kCornerDepth, 80.0), f32(P::kBlocks + 0x58, 6.5f);
        partner.state(0);
        // The partner is linked in every row, so where its state is ignored that is due to the
        // clear option bit and not to a missing partner.
        w32(P::kPartner, partner.addr());
        set_ch(PC::kOpponentExtra, 61), set_ch(PC::kOpponentQuadrant, 1);
        set_cw(PC::kState, 5);
        // Runs after all the defaults, so the row's change is the last word on any field it
        // touches.
        k.build();
        asked.clear();
        EXPECT_EQ(call(func_80105338, {}), k.answer);
        EXPECT_EQ(state(), k.state);
        EXPECT_EQ(asked, k.asked);
    }
}

} // namespace
