// The approach-and-contact handler, its entries and the two shared tests;
// the contact-keeping handlers and their keeper.
#include "game_code/ovl_d_frames.hpp"
#include "match_handler_fixture.hpp"

// Runs the approach handler func_80131E54, the keeping handlers func_80132428 and func_801333C4
// and their helpers on a wrestler record in guest memory, then compares the motions started, the
// sub-state and the flag words. Fakes stand in for the routines the handlers call; they answer
// from fixture fields or log their arguments, so a test sets the answers first and runs the
// handler second. reset() rebuilds the record between rows, but the fixture's own logs outlive it
// and are cleared by hand where rows compare them. Inner entries run from a hand-built parent
// stack frame and must end as a full run does.
GAME_DECL(80131E54);
GAME_DECL_IN(80131E74, ovl_d);
GAME_DECL_IN(80131E88, ovl_d);
GAME_DECL_IN(801321C8, ovl_d);
GAME_DECL_IN(801321DC, ovl_d);
GAME_DECL(80133A34);
GAME_DECL(80133A6C);
GAME_DECL(80132428);
GAME_DECL_IN(801324AC, ovl_d);
GAME_DECL(801333C4);
GAME_DECL(8013397C);

namespace {

using namespace match_flow_test;
using namespace match_handler_test;

namespace frames = game_code::ovl_d_frames;

// Addresses of two doubles that bound the centre. The tests write 50.0 for the start and 40.0 for
// the arrival, so x = -10 and x = 5 count as near the centre while 300 and -400 do not.
constexpr uint32_t kCentreStart = 0x80157348, kCentreArrival = 0x80157350;

// A confinement seen by the fake: step, side mask, point mask and +0x5C
// while it ran.
struct Confined {
    float step;
    uint32_t sides, points;
    uint16_t flags;
    // Memberwise, so the step is compared exactly. The expected steps 2, 4, 6 and 8 have exact
    // float forms and need no tolerance.
    bool operator==(const Confined&) const = default;
};

// The answer fields are read when a fake runs, not when it is installed, so a test can change them
// between rows. This class does not override reset(), so an answer, counter or log left by one row
// stays until the test overwrites or clears it.
class Contacts : public HandlerTest {
protected:
    bool path_end = true, flag_result = false, partner_result = false;
    int flag_tests = 0, partner_tests = 0;
    std::vector<Confined> confined;
    std::vector<uint32_t> contacts; // side masks of the contact keeping

    void SetUp() override {
        HandlerTest::SetUp();
        fake(0x80146C28, [this](uint8_t*, zarnet_context* c) {
            calls.push_back(0x80146C28);
            c->r2 = path_end ? 1 : 0;
        });
        fake(0x80133A34, [this](uint8_t*, zarnet_context* c) { ++flag_tests, c->r2 = flag_result ? 1 : 0; });
        fake(0x80133A6C, [this](uint8_t*, zarnet_context* c) { ++partner_tests, c->r2 = partner_result ? 1 : 0; });
        fake(0x8013EAF8, [this](uint8_t*, zarnet_context* c) {
            // The flag word has to be sampled inside the fake: the handlers change its group bits
            // around this call and put them back, so a read after the frame would miss the value
            // in force here.
            confined.push_back({bits_to_float(U32(c->r5)), U32(c->r6), U32(c->r7), me.u16(W::kFlagsA)});
            c->r2 = 0;
        });
        fake(0x8013E460, [this](uint8_t*, zarnet_context* c) {
            // The third argument is checked on the spot and not logged; a test that compares
            // `contacts` therefore sees the side masks alone.
            EXPECT_EQ(bits_to_float(U32(c->r6)), 4.0f);
            contacts.push_back(U32(c->r5));
        });
        fake(0x8013070C, [this](uint8_t*, zarnet_context* c) { c->r2 = at(uint32_t(me.s16(W::kValue))); });
        // Adds its second argument to 0x1000, so a started motion of 0x1001 shows that the handler
        // asked with 1 and passed the answer on.
        fake(0x8014173C, [](uint8_t*, zarnet_context* c) { c->r2 = at(0x1000 + U32(c->r5)); });
        motion_frames = 20;
    }
    // Overwrites the whole option word in the row the record points to, so a row has just the
    // class bits given here. Call it after reset().
    void class_bits(uint32_t c) { w32(me.u32(W::kParamRow) + M::Param::kOptions, c); }
    // Wrestler 0 in sub-state `sub` of a running motion `m` with `left`
    // frames left.
    void running(int16_t sub, int16_t m, int16_t left) {
        // With `left` at 0 the next frame treats the motion as finished and may advance; with 5 it
        // stays in the same sub-state.
        me.state(10, sub).set16(W::kMotion, uint16_t(m)).set16(W::kFramesLeft, uint16_t(left));
    }
};

// ---- approach and contact -------------------------------------------------------

TEST_F(Contacts, ApproachWithContactBitGoesStraightToTheLastStep) {
    // Bit 4 of the flag word bypasses the path, so 0x80145840, which a normal start calls once, is
    // not reached. The current sector is still copied to the saved one, because later steps take
    // their side mask from that field.
    me.set16(W::kFlagsA, 0x10).set16(W::kSector, 3);
    frame(func_80131E54);
    EXPECT_EQ(started, (std::vector<Started>{{0x1D3B, 2}}));
    EXPECT_EQ(me.s16(W::kSavedSector), 3);
    EXPECT_EQ(me.sub_state(), 4);
    EXPECT_EQ(count(0x80145840), 0);
    EXPECT_EQ(me.u16(W::kFlagsA) & 0x100, 0x100);
}

TEST_F(Contacts, ApproachStartMarksTheHoldFlagsAndRunsTheFirstPathStep) {
    struct Row {
        const char* name;
        uint16_t flag68;
        bool flag_test, partner;
        uint8_t control;
        bool centre;
        uint16_t hold;
        int effects;
    };
    // Hold bit 0 has three causes here: bit 0 of +0x68, a passing flag test, or a failing partner
    // test while control is 0x02. Without these, a position near the centre gives bit 2. The two
    // rows that end with no hold bit are the ones that call 0x801509CC.
    const Row rows[] = {
        {"+0x68 bit 0", 1, false, false, 0, false, 0x01, 0},
        {"flag test", 0, true, false, 0, false, 0x01, 0},
        {"partner fails under control", 0, false, false, 0x02, false, 0x01, 0},
        {"partner passes under control", 0, false, true, 0x02, false, 0x00, 1},
        {"near the centre", 0, false, true, 0, true, 0x04, 0},
        {"nothing", 0, false, true, 0, false, 0x00, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        reset();
        confined.clear();
        me.set16(W::kFlags68, row.flag68).set8(W::kControl, row.control).place(row.centre ? -10.0f : 300.0f, 0.0f);
        flag_result = row.flag_test, partner_result = row.partner;
        w8(M::kSetupByte, 4);
        f64(kCentreStart, 50.0);
        // The path step must report no arrival: it runs in the starting frame, and a nonzero
        // answer would go on to choose a contact motion as well.
        path_end = false;
        frame(func_80131E54);
        EXPECT_EQ(me.u16(W::kStateFlags), row.hold);
        EXPECT_EQ(count(0x801509CC), row.effects);
        EXPECT_EQ(started, (std::vector<Started>{{0x1001, 2}}));
        EXPECT_EQ(count(0x80145840), 1);
        EXPECT_EQ(count(0x80146C28), 1) << "the first path step runs in the same frame";
        EXPECT_EQ(me.sub_state(), 1);
        EXPECT_EQ(me.u16(W::kFlagsA) & 0x101, 0x101);
    }
}

TEST_F(Contacts, ArrivalChoosesTheContactMotion) {
    struct Row {
        const char* name;
        uint16_t flags, hold;
        uint8_t object;
        bool centre;
        uint32_t class_bits;
        int16_t value;
        int32_t motion;
        int16_t sub;
        uint16_t group, hold_after;
    };
    // Class masks cover several bits: 0x68000 is 0x40000, 0x20000 and 0x8000, while 0x38000 is
    // 0x20000, 0x10000 and 0x8000. Class 0x40000 is thus outside the second mask and falls back to
    // 0x1D28 even at value 128. The value is a gate of its own: with class 0x20000, 127 gives
    // 0x1D28 and 128 gives 0x1D2B.
    const Row rows[] = {
        {"bit 6", 0x40, 0, 0, false, 0, 200, 0x200E, 4, 0x40, 0},
        {"centre, class 0x68000", 0, 0, 0, true, 0x08000, 200, 0x2013, 3, 0x40, 0},
        {"hold bit 2, class 0x10000", 0, 0x04, 0, false, 0x10000, 200, 0x2015, 3, 0x40, 0x04},
        {"hold bit 2, class 0x80000", 0, 0x04, 0, false, 0x80000, 200, 0x2017, 3, 0x40, 0x04},
        {"hold bit 2, no class", 0, 0x04, 0, false, 0, 200, 0x2011, 3, 0x40, 0x04},
        {"object and hold bit 0", 0, 0x01, 1, false, 0, 200, 0x1E83, 3, 0, 0x03},
        {"object without hold bit 0", 0, 0, 1, false, 0, 200, 0x1D28, 2, 0, 0},
        {"class 0x10000", 0, 0, 0, false, 0x10000, 200, 0x1D2E, 2, 0, 0},
        {"class 0x80000", 0, 0, 0, false, 0x80000, 200, 0x1D3C, 2, 0, 0},
        {"low value", 0, 0, 0, false, 0x20000, 127, 0x1D28, 2, 0, 0},
        {"class of 0x38000", 0, 0, 0, false, 0x20000, 128, 0x1D2B, 2, 0, 0},
        {"no class", 0, 0, 0, false, 0x40000, 128, 0x1D28, 2, 0, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        reset();
        me.state(10, 1).set16(W::kFlagsA, row.flags).set16(W::kStateFlags, row.hold).set8(W::kObject, row.object);
        me.set16(W::kValue, uint16_t(row.value)).place(row.centre ? 5.0f : -400.0f, 0.0f);
        class_bits(row.class_bits);
        w8(M::kSetupByte, 4);
        f64(kCentreArrival, 40.0);
        frame(func_80131E54);
        EXPECT_EQ(started, (std::vector<Started>{{row.motion, 2}}));
        EXPECT_EQ(me.sub_state(), row.sub);
        // The chosen group is ORed into the bits already there, so the bit 6 row keeps its 0x40.
        // The hold word can change too: motion 0x1E83 turns 0x01 into 0x03, and that added bit 1
        // is what lets sub-state 3 end later.
        EXPECT_EQ(me.u16(W::kFlagsA) & 0x78, row.group | (row.flags & 0x78));
        EXPECT_EQ(me.u16(W::kStateFlags), row.hold_after);
    }
}

TEST_F(Contacts, ApproachWaitsOnThePath) {
    me.state(10, 1);
    // A zero answer from the path step leaves both the motion and the sub-state alone, so the
    // handler repeats sub-state 1 on the next frame.
    path_end = false;
    frame(func_80131E54);
    EXPECT_TRUE(started.empty());
    EXPECT_EQ(me.sub_state(), 1);
}

TEST_F(Contacts, ContactMotionAdvancesByOneOrTwo) {
    struct Row {
        const char* name;
        uint16_t flag68;
        bool flag_test, pad, partner;
        uint8_t control;
        int k, partner_tests;
    };
    // k is 2 when bit 0 of +0x68 is set, when the flag test passes with pad bit 3 held, or when
    // the partner test fails under control; otherwise it is 1. The first two cases settle it
    // before the partner test, hence their count of 0. Motion and sub-state move by the same k:
    // with 2, 0x1D28 becomes 0x1D2A and sub-state 2 becomes 4.
    const Row rows[] = {
        {"+0x68 bit 0", 1, false, false, false, 0, 2, 0},
        {"flag test and pad bit 3", 0, true, true, false, 0, 2, 0},
        {"flag test without the pad", 0, true, false, true, 0, 1, 1},
        {"partner test", 0, false, true, true, 0x02, 1, 1},
        {"under control", 0, false, false, false, 0x01, 2, 1},
        {"nothing", 0, false, false, false, 0, 1, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        reset();
        confined.clear();
        partner_tests = 0;
        running(2, 0x1D28, 0);
        me.set16(W::kFlags68, row.flag68).set8(W::kControl, row.control).set16(W::kFlagsA, 0x0010 | 0x0200);
        set_input(0, row.pad ? 0x0008 : 0);
        flag_result = row.flag_test, partner_result = row.partner;
        frame(func_80131E54);
        EXPECT_EQ(started, (std::vector<Started>{{0x1D28 + row.k, 0}}));
        EXPECT_EQ(me.sub_state(), 2 + row.k);
        EXPECT_EQ(partner_tests, row.partner_tests);
        // Confined with the group 0x08 for the call, then the old value with bit 8.
        EXPECT_EQ(confined, (std::vector<Confined>{{8.0f, 0x300, 0xFFFFE, 0x0308}}));
        // Traced from 0x0210: group bit 0x10 gives way to 0x08 and bit 8 is added, making 0x0308
        // during the call; then 0x10 returns and bit 8 stays, making 0x0310.
        EXPECT_EQ(me.u16(W::kFlagsA), 0x0310);
    }
}

TEST_F(Contacts, ContactMotionStaysWhileRunningAndTakesTheSideMask) {
    running(2, 0x1D28, 5);
    // The side mask follows the saved sector. In these tests sectors 1 and 3 give 0xC00, and 0 and
    // 2 give 0x300.
    me.set16(W::kSavedSector, 1);
    frame(func_80131E54);
    EXPECT_TRUE(started.empty());
    EXPECT_EQ(me.sub_state(), 2);
    ASSERT_EQ(confined.size(), 1u);
    EXPECT_EQ(confined[0].sides, 0xC00u);
}

TEST_F(Contacts, HeldContactEndsOnFrame33WithHoldBit1) {
    struct Row {
        uint16_t flags, hold;
        int16_t frame;
        int16_t sub;
        Confined confine;
    };
    // Leaving sub-state 3 takes both hold bit 1 and frame 33: frame 32 with the bit stays, and so
    // does frame 40 without it. Bit 6 in the flag word changes the confinement instead: group 0x40
    // is kept and the step doubles to 8.0, where other groups are replaced by 0x08 with a step of
    // 4.0.
    const Row rows[] = {
        {0x0000, 0x02, 33, 4, {4.0f, 0x300, 2, 0x0108}},
        {0x0010, 0x02, 32, 3, {4.0f, 0x300, 2, 0x0108}},
        {0x0000, 0x00, 40, 3, {4.0f, 0x300, 2, 0x0108}},
        {0x0040, 0x02, 33, 4, {8.0f, 0x300, 2, 0x0140}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.frame);
        reset();
        confined.clear(), contacts.clear();
        running(3, 0x1E83, 9);
        me.set16(W::kFlagsA, row.flags).set16(W::kStateFlags, row.hold).set16(W::kFrame, uint16_t(row.frame));
        frame(func_80131E54);
        EXPECT_EQ(me.sub_state(), row.sub);
        EXPECT_EQ(contacts, (std::vector<uint32_t>{0x300}));
        EXPECT_EQ(confined, (std::vector<Confined>{row.confine}));
        EXPECT_EQ(me.u16(W::kFlagsA), row.flags | 0x100) << "the group is changed for the call only";
        EXPECT_EQ(end_flags, (std::vector<uint32_t>{0}));
    }
}

TEST_F(Contacts, LastStepConfinesWithGroup0x20) {
    running(4, 0x200E, 1);
    // Both group bits of 0x48 give way to 0x20 for the call, so the word goes 0x0048, 0x0120,
    // 0x0148. Unlike sub-state 3, this step does not keep bit 6 during the confinement.
    me.set16(W::kFlagsA, 0x0048).set16(W::kSavedSector, 3);
    frame(func_80131E54);
    EXPECT_EQ(contacts, (std::vector<uint32_t>{0xC00}));
    EXPECT_EQ(confined, (std::vector<Confined>{{4.0f, 0xC00, 2, 0x0120}}));
    EXPECT_EQ(me.u16(W::kFlagsA), 0x0148);
    EXPECT_EQ(me.state(), 51) << "the ending service handed over";
}

// Each entry run from its parent's frame does what a full run of the
// handler does from the same record.
TEST_F(Contacts, ApproachEntriesRunTheRestOfTheHandler) {
    const ParentFrame parent{frames::approach::kSize, frames::approach::kS0, frames::approach::kSaved,
                             frames::approach::kRa};
    enum Entry { Start, Dispatch, Confine, Call };
    for (Entry entry : {Start, Dispatch, Confine, Call}) {
        SCOPED_TRACE(int(entry));
        auto setup = [&] {
            reset();
            confined.clear(), contacts.clear();
            running(2, 0x1D2B, 0);
            // This record takes the advance by two: the motion is over, control bit 0 is set and
            // the partner test fails, so 0x1D2B moves on to 0x1D2D. Sector 1 gives side mask
            // 0xC00, and flags 0x0104 become 0x010C for the confinement.
            me.set16(W::kFlagsA, 0x0104).set16(W::kSavedSector, 1).set8(W::kControl, 0x01);
            partner_result = false;
        };
        setup();
        frame(func_80131E54);
        const auto full_started = started;
        const auto full_confined = confined;
        const auto whole = snapshot(me.addr(), M::kRecordSize);

        // The full run has changed the record and filled the logs, so the entry needs the same
        // starting point again. The expected values were copied out beforehand for that reason.
        setup();
        const uint32_t block = build_block(0);
        open_parent(parent);
        f64(U32(ctx.r29) + frames::approach::kF20, 2.0);
        ctx.r17 = at(block);
        switch (entry) {
        case Start: ctx.r3 = at(me.addr()); run(func_80131E74_ovl_d); break;
        case Dispatch: ctx.r3 = at(2); run(func_80131E88_ovl_d); break;
        case Confine: ctx.r2 = at(1), ctx.r3 = at(me.addr()); run(func_801321C8_ovl_d); break;
        case Call:
            // An entry in mid-handler finds its working values in registers: the flag word for the
            // call in r2, the side mask in r16 and the flag word to put back in r18. Entering this
            // late must still start the next motion, so the confinement comes before the advance.
            ctx.r2 = at(0x010C), ctx.r16 = at(0xC00), ctx.r18 = at(0x0104);
            run(func_801321DC_ovl_d);
            break;
        }
        // run() leaves out the countdown that frame() applies to the frames left. Without this
        // decrement the record snapshots would differ by one in that field.
        me.set16(W::kFramesLeft, uint16_t(me.s16(W::kFramesLeft) - 1));
        expect_parent_returned(parent);
        // The 2.0 was stored in the parent's save slot, so finding it in f20 shows that the entry
        // restored the register from the parent's frame on its way out.
        EXPECT_EQ(ctx.f20.d, 2.0);
        EXPECT_EQ(started, full_started);
        EXPECT_EQ(confined, full_confined);
        EXPECT_EQ(snapshot(me.addr(), M::kRecordSize), whole);
    }
}

// ---- the shared tests -----------------------------------------------------------

TEST_F(Contacts, FlagTestByControlFlagsAndRules) {
    struct Row {
        uint8_t control;
        uint16_t flag68;
        uint32_t rules;
        uint32_t expected;
    };
    // Control bit 0 or 1, or bit 0 of +0x68, passes whatever the rules say. Without them the
    // answer is 1 just when the rule word has neither bit of 0x404: 0x004 and 0x400 fail, while 0
    // and 0x0FB, which lacks bit 2, pass.
    const Row rows[] = {
        {0x01, 0, 0x404, 1}, {0x02, 0, 0x404, 1}, {0x00, 1, 0x004, 1}, {0x00, 0, 0x004, 0},
        {0x00, 0, 0x400, 0}, {0x00, 0, 0x000, 1}, {0x08, 0, 0x0FB, 1},
    };
    for (const Row& row : rows) {
        me.set8(W::kControl, row.control).set16(W::kFlags68, row.flag68);
        w32(M::kRuleWord, row.rules);
        EXPECT_EQ(call(func_80133A34, {me.addr()}), row.expected) << int(row.control) << " " << row.rules;
    }
}

class PartnerTest : public HandlerTest {
protected:
    int routine_calls = 0;
    uint32_t routine_result = 0;
    void SetUp() override {
        HandlerTest::SetUp();
        // Counting the calls tells an answer reached from the record alone from one that the
        // partner routine supplied, even when both are 1.
        fake(0x8014951C, [this](uint8_t*, zarnet_context* c) { ++routine_calls, c->r2 = at(routine_result); });
    }
};

TEST_F(PartnerTest, ConditionByOptionBits) {
    struct Row {
        const char* name;
        uint32_t options;
        uint8_t control;        // wrestler 0's +0x6A
        uint16_t flags;         // its +0x5C
        uint8_t switch_byte;    // its +0x73
        uint8_t partner_copy;   // its +0x2B8
        int16_t state;
        uint8_t other_control;  // wrestler 1's +0x6A
        uint16_t other_flags;   // its +0x5C
        uint8_t other_switch;   // its +0x73
        bool other_in_match;
        uint32_t routine;       // the partner routine's answer
        uint32_t expected;
        int routine_calls;
    };
    // Option bits 0x400 and 0x10000 reduce the test to the wrestler's own control bit 3, and in
    // the 0x700 row that overrides 0x100 and 0x200. Under 0x100 a wrestler in the match counts
    // through control bit 3 with +0x5C bit 5, or through control bit 1 with +0x73 bit 1. The
    // routine is asked only when 0x200 is set and nothing earlier has answered, so the 0x100 rows
    // that fail return 0 although it would say 1.
    const Row rows[] = {
        {"0x400: own bit 3", 0x400, 0x08, 0, 0, 0, 0, 0, 0, 0, true, 1, 1, 0},
        {"0x400 ignores everyone else", 0x700, 0x01, 0x20, 2, 3, 0, 0x08, 0x20, 0, true, 1, 0, 0},
        {"0x10000: own bit 3 clear", 0x10000, 0x03, 0, 0, 0, 0, 0, 0, 0, true, 1, 0, 0},
        {"0x100: bit 0 and a counted wrestler", 0x100, 0x01, 0, 0, 0, 0, 0x08, 0x20, 0, true, 0, 1, 0},
        {"0x100: bit 0, the wrestler out of the match", 0x100, 0x01, 0, 0, 0, 0, 0x08, 0x20, 0, false, 1, 0, 0},
        {"0x100: bit 0, bit 3 without +0x5C bit 5", 0x100, 0x01, 0, 0, 0, 0, 0x0A, 0x00, 2, true, 1, 0, 0},
        {"0x100: bit 0, bit 1 with +0x73 bit 1", 0x100, 0x01, 0, 0, 0, 0, 0x02, 0, 2, true, 0, 1, 0},
        {"0x100: bit 0 and the partner copy", 0x100, 0x01, 0, 0, 2, 0, 0, 0, 0, true, 0, 1, 0},
        {"0x100: bit 1 and its own +0x73", 0x100, 0x02, 0, 2, 0, 0, 0, 0, 0, true, 0, 1, 0},
        {"0x100: bit 1 alone", 0x100, 0x02, 0, 0, 0, 0, 0, 0, 0, true, 1, 0, 0},
        {"0x100: bit 3 counts itself", 0x100, 0x08, 0, 0, 0, 0, 0, 0, 0, true, 0, 1, 0},
        {"0x300: nothing, the routine answers", 0x300, 0x01, 0, 0, 0, 0, 0, 0, 0, true, 7, 1, 1},
        {"0x200: +0x5C bit 5 outside state 3", 0x200, 0, 0x20, 0, 0, 5, 0, 0, 0, true, 0, 1, 0},
        {"0x200: +0x5C bit 5 in state 3", 0x200, 0, 0x20, 0, 0, 3, 0, 0, 0, true, 0, 0, 1},
        {"0x200: bit 3", 0x200, 0x08, 0, 0, 0, 0, 0, 0, 0, true, 0, 1, 0},
        {"none", 0, 0x0B, 0x20, 2, 3, 0, 0x08, 0x20, 0, true, 1, 0, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        reset();
        routine_calls = 0, routine_result = row.routine;
        w32(M::kOptionWord, row.options);
        me.set8(W::kControl, row.control).set16(W::kFlagsA, row.flags).set8(W::kSwitch, row.switch_byte);
        me.set8(W::kPartnerCopy, row.partner_copy).state(row.state);
        other.set8(W::kControl, row.other_control).set16(W::kFlagsA, row.other_flags).set8(W::kSwitch, row.other_switch);
        if (!row.other_in_match) leave(1);
        // The answer is normalised: in the 0x300 row the routine returns 7 and the test returns 1.
        EXPECT_EQ(call(func_80133A6C, {me.addr()}), row.expected);
        EXPECT_EQ(routine_calls, row.routine_calls);
    }
}

// ---- contact keeping --------------------------------------------------------------

TEST_F(Contacts, KeeperLeavesTheFlagsAsItFoundThem) {
    struct Row {
        uint16_t flags;
        int16_t direction;
        Confined confine;
    };
    // The keeper adds bit 3 to the group and does not replace it: 0x0210 becomes 0x0218 for the
    // call, and 0x0218 stays as it is. With bit 6 set the group is left alone and the point mask
    // narrows from 0xFFFFE to 2. Bit 8 is not added here, unlike in the approach handler.
    const Row rows[] = {
        {0x0210, 0, {6.0f, 0x300, 0xFFFFE, 0x0218}},
        {0x0218, 1, {2.0f, 0xC00, 0xFFFFE, 0x0218}},
        {0x0240, 2, {2.0f, 0x300, 2, 0x0240}},
    };
    for (const Row& row : rows) {
        reset();
        confined.clear(), contacts.clear();
        me.set16(W::kFlagsA, row.flags).set16(W::kSavedSector, uint16_t(row.direction));
        // The step is the caller's argument and must reach the confinement unchanged, so the row's
        // expected step also serves as the input.
        call(func_8013397C, {build_block(0), float_to_bits(row.confine.step)});
        EXPECT_EQ(contacts, (std::vector<uint32_t>{row.confine.sides}));
        EXPECT_EQ(confined, (std::vector<Confined>{row.confine}));
        EXPECT_EQ(me.u16(W::kFlagsA), row.flags);
    }
}

TEST_F(Contacts, PlacedWrestlerTakesTheMotionOfItsClass) {
    struct Row {
        uint32_t class_bits;
        int16_t value;
        int32_t motion;
    };
    const Row rows[] = {
        {0x10000, 200, 0x1D37}, {0x80000, 200, 0x1D3A}, {0x00000, 200, 0x1D35}, {0x40000, 127, 0x1D35},
        {0x40000, 128, 0x1D39}, {0x20000, 128, 0x1D38}, {0x08000, 128, 0x1D36},
    };
    const ParentFrame parent{frames::keeping::kSize, frames::keeping::kS0, frames::keeping::kSaved, frames::keeping::kRa};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.motion);
        for (bool entry : {false, true}) {
            reset();
            // With 0x0050 the handler goes straight to its placed motion, without the 0x1001 start
            // seen for 0 and 0x40 in the next test. The group bits are then replaced by 0x08.
            me.set16(W::kFlagsA, 0x0050).set16(W::kValue, uint16_t(row.value));
            class_bits(row.class_bits);
            if (entry) {
                const uint32_t block = build_block(0);
                open_parent(parent);
                // This entry expects the block in r17, the parameter row in r2 and the record in
                // r4, as the parent would have left them. The flag word is compared for the full
                // run alone.
                ctx.r17 = at(block), ctx.r2 = at(me.u32(W::kParamRow)), ctx.r4 = at(me.addr());
                run(func_801324AC_ovl_d);
                expect_parent_returned(parent);
            } else {
                frame(func_80132428);
                EXPECT_EQ(me.u16(W::kFlagsA), 0x0008);
            }
            EXPECT_EQ(started, (std::vector<Started>{{row.motion, 2}}));
            EXPECT_EQ(me.sub_state(), 3);
        }
    }
}

TEST_F(Contacts, KeepingApproachChoosesOnArrival) {
    struct Row {
        const char* name;
        uint16_t flags, hold;
        uint8_t object;
        bool partner;
        uint32_t class_bits;
        int32_t motion;
        int16_t sub;
        uint16_t group;
    };
    // Hold bit 0 leads to group 0x40, flag bit 6 to group 0x08, and the remaining rows to 0x10. An
    // object needs a passing partner test for 0x1E82 and sub-state 3; when that fails, the class
    // picks the motion and the sub-state is 2.
    const Row rows[] = {
        {"hold bit 0", 0x00, 0x01, 0, false, 0, 0x200D, 3, 0x40},
        {"bit 6, class 0x68000", 0x40, 0, 0, false, 0x20000, 0x2014, 3, 0x08},
        {"bit 6, class 0x10000", 0x40, 0, 0, false, 0x10000, 0x2016, 3, 0x08},
        {"bit 6, class 0x80000", 0x40, 0, 0, false, 0x80000, 0x2018, 3, 0x08},
        {"bit 6, no class", 0x40, 0, 0, false, 0, 0x2012, 3, 0x08},
        {"object, partner", 0x00, 0, 1, true, 0, 0x1E82, 3, 0x10},
        {"object, no partner, class 0x80000", 0x00, 0, 1, false, 0x80000, 0x1D3F, 2, 0x10},
        {"nothing", 0x00, 0, 0, true, 0x10000, 0x1D32, 2, 0x10},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        reset();
        me.set16(W::kFlagsA, row.flags).set16(W::kStateFlags, row.hold).set8(W::kObject, row.object);
        class_bits(row.class_bits);
        partner_result = row.partner;
        frame(func_80132428);
        // Two motions in one frame: path_end is true, so the path motion is started and its
        // arrival is handled at once.
        EXPECT_EQ(started, (std::vector<Started>{{0x1001, 0}, {row.motion, 2}}));
        EXPECT_EQ(me.sub_state(), row.sub);
        EXPECT_EQ(me.u16(W::kFlagsA) & 0x78, row.group);
        EXPECT_EQ(count(0x801509CC), row.partner ? 0 : 1);
    }
}

TEST_F(Contacts, KeepingAdvanceRestartsThePreviousMotionForClass0x10000) {
    struct Row {
        bool pad, partner;
        uint32_t class_bits;
        int k;
        uint16_t flags;
    };
    // Pad bit 3 and a passing partner test are both needed to leave the plain advance by one.
    // Together they swap group bit 4 for bit 3, 0x0230 to 0x0228, and class 0x10000 then goes back
    // to 0x1D31 while 0x80000 goes on to 0x1D34. The sub-state becomes 3 in each case, so it does
    // not follow k here.
    const Row rows[] = {
        {true, true, 0x10000, -1, 0x0228}, {true, true, 0x80000, 2, 0x0228},
        {true, false, 0x10000, 1, 0x0230}, {false, true, 0x10000, 1, 0x0230},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.k);
        reset();
        confined.clear();
        running(2, 0x1D32, 0);
        me.set16(W::kFlagsA, 0x0230);
        class_bits(row.class_bits);
        set_input(0, row.pad ? 0x0008 : 0);
        partner_result = row.partner;
        frame(func_80132428);
        EXPECT_EQ(started, (std::vector<Started>{{0x1D32 + row.k, 0}}));
        EXPECT_EQ(me.sub_state(), 3);
        EXPECT_EQ(me.u16(W::kFlagsA), row.flags);
        // at() throws on an empty log, so a missing confinement fails the test and does not read
        // past the end.
        EXPECT_EQ(confined.at(0).step, 6.0f);
    }
}

TEST_F(Contacts, SixFrameTurnLeavesTheRemainder) {
    struct Row {
        const char* name;
        uint16_t flags, hold;
        uint32_t class_bits;
        int32_t motion;
        uint16_t flags_after;
        int16_t last_sub;
    };
    // Each starting group has its own hold bit: bit 2 for flag bit 3, bit 0 for flag bit 5 and bit
    // 3 for neither. Where that bit is set the turn ends in sub-state 3, otherwise in 2.
    const Row rows[] = {
        {"bit 3, hold bit 2", 0x0008, 0x04, 0x10000, 0x201D, 0x0041, 3},
        {"bit 3", 0x0008, 0x00, 0, 0x1B00, 0x0031, 2},
        {"bit 5, hold bit 0", 0x0020, 0x01, 0, 0x200F, 0x0041, 3},
        {"bit 5", 0x0020, 0x00, 0, 0x1B01, 0x0019, 2},
        {"hold bit 3", 0x0000, 0x08, 0x80000, 0x2020, 0x0009, 3},
        {"neither", 0x0000, 0x00, 0x08000, 0x2010, 0x0021, 2},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        reset();
        // On a circle of 4096 units, 4000 is the same heading as -96. After one step of 16 it
        // reads -80, and after six it reads 0, four short of the turn target.
        me.set16(W::kFlagsA, row.flags).set16(W::kStateFlags, row.hold).facing(4000).set32(W::kTurn, 4);
        class_bits(row.class_bits);
        std::vector<int32_t> headings;
        for (int i = 0; i < 6; ++i) {
            frame(func_801333C4);
            headings.push_back(me.facing());
        }
        // 100 units over six frames: 16 a frame, the remainder of 4 not applied.
        EXPECT_EQ(headings, (std::vector<int32_t>{-80, -64, -48, -32, -16, 0}));
        EXPECT_EQ(started, (std::vector<Started>{{row.motion, 3}}));
        EXPECT_EQ(me.u16(W::kFlagsA), row.flags_after);
        EXPECT_EQ(me.sub_state(), row.last_sub);
    }
}

TEST_F(Contacts, ReadyPathWalksInsteadOfTurning) {
    struct Row {
        uint16_t flags;
        int32_t motion, mode;
        uint16_t flags_after;
        int path_steps;
    };
    // Flag bit 3 wins over bit 5: 0x0028 takes the same motion as 0x0008, and bit 3 is swapped for
    // bit 4 while bit 5 stays. With bit 5 alone the path step runs in the same frame, and because
    // it reports arrival the sub-state is already 2.
    const Row rows[] = {{0x0008, 0x1B03, 2, 0x0010, 0}, {0x0028, 0x1B03, 2, 0x0030, 0}, {0x0020, 0x1B05, 3, 0x0011, 1}};
    for (const Row& row : rows) {
        reset();
        me.set16(W::kFlagsA, row.flags).set16(W::kFlags5A, 0x4000).facing(300);
        path_end = true;
        frame(func_801333C4);
        EXPECT_EQ(started, (std::vector<Started>{{row.motion, row.mode}}));
        EXPECT_EQ(me.u16(W::kFlagsA), row.flags_after);
        EXPECT_EQ(count(0x80145840), 1);
        EXPECT_EQ(count(0x80146C28), row.path_steps);
        EXPECT_EQ(me.sub_state(), row.path_steps ? 2 : 1);
        EXPECT_EQ(me.facing(), 300);
    }
}

} // namespace
