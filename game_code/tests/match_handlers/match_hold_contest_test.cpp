// The hold contest: the holder and the held wrestler stepped in lockstep
// through the hold bits, and the holder carrying both with the pad.
#include "match_handler_fixture.hpp"

// Steps the holder's and the held wrestler's state routines as a pair, holder first, and compares
// the motions and sub-states both reach. The two meet through a progress halfword on the holder:
// bits put there during one frame choose the motions both start in the next. The rule test and the
// state setter for the pair are replaced by fakes that return a chosen result or record their
// arguments. The carry routine is also called directly, to measure how pad bits move and turn both
// wrestlers together.
GAME_DECL(801385A0);
GAME_DECL(801388D8);
GAME_DECL(80138B5C);

namespace {

using namespace match_flow_test;
using namespace match_handler_test;

// The first step stores the held wrestler's index in this word, and does so even when the rule
// test fails. The diagonal factor is a double.
constexpr uint32_t kHeldIndex = 0x8015DC20, kDiagonalFactor = 0x801577E0;

class Holds : public HandlerTest {
protected:
    // These are the answers of two faked routines. A rule result of 0 ends the hold on the first
    // step.
    int32_t rule_result = 1, grip_result = 0;
    std::vector<uint32_t> carried_inputs;
    std::vector<std::pair<int32_t, int32_t>> pairs; // states set by the pair setter

    void SetUp() override {
        HandlerTest::SetUp();
        fake(0x80126050, [this](uint8_t*, zarnet_context* c) {
            EXPECT_EQ(U32(c->r6), 0xCu);
            c->r2 = at(uint32_t(rule_result));
        });
        fake(0x800FB8A8, [this](uint8_t*, zarnet_context* c) { c->r2 = at(uint32_t(grip_result)); });
        for (uint32_t vram : {0x8013EBB4u, 0x8013EC74u, 0x8013E434u, 0x8013EB40u}) fake(vram);
        // The faked setter only records the two states, so both wrestlers keep their current state
        // and sub-state after a counter.
        fake(0x800F9090, [this](uint8_t*, zarnet_context* c) { pairs.push_back({int32_t(U32(c->r5)), int32_t(U32(c->r7))}); });
        begin();
    }
    // SetUp calls this once and the table tests call it again for each row, so no recorded pair or
    // altered result carries over. With motion_frames at 2, a motion started in one step is over
    // two steps later.
    void begin() {
        reset();
        pairs.clear(), carried_inputs.clear();
        rule_result = 1, grip_result = 0;
        motion_frames = 2;
        me.state(0x60);
        other.state(0x61);
    }
    // One frame of the pair: the holder (wrestler 0), then the held one.
    void step() { pair_frame(func_801385A0, func_801388D8); }
    uint16_t bits() const { return me.u16(W::kProgress); }
};

TEST_F(Holds, FailedRuleTestEndsTheHoldAtOnce) {
    rule_result = 0;
    step();
    EXPECT_EQ(started, (std::vector<Started>{{0x1F17, 3}}));
    EXPECT_EQ(started_other, (std::vector<Started>{{0x1F18, 3}}));
    EXPECT_EQ(me.sub_state(), 6);
    EXPECT_EQ(other.sub_state(), 6);
    EXPECT_EQ(w32(kHeldIndex), 1u);
    // Two more steps run the ending motions out, and each wrestler then reports its end flags.
    step();
    step();
    EXPECT_EQ(end_flags, (std::vector<uint32_t>{0x258, 0x258}));
}

TEST_F(Holds, HeldWrestlersEscapeDecidesTheOutcome) {
    struct Row {
        const char* name;
        uint8_t control;
        int32_t input; // the block's input byte
        // Progress bits expected on the holder after the escape frame: 0x01 keeps the hold, 0x02
        // is the counter and 0 leaves it undecided.
        uint16_t holder_bits;
        // A motion of -1 marks a row in which neither wrestler starts anything.
        int32_t holder_motion, held_motion;
        int16_t holder_sub, held_sub;
        int16_t escape;
    };
    const Row rows[] = {
        {"under control: the holder keeps the hold", 0x01, 0, 0x01, 0x1F0D, 0x1F0E, 3, 3, 46},
        {"counter", 0x00, 0, 0x02, 5001, 5000, 2, 2, 46},
        {"input byte: the counter restarts", 0x00, 1, 0x00, -1, -1, 2, 2, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        begin();
        other.set8(W::kControl, row.control);
        w8(input_row(1) + M::Row::kInput, uint8_t(row.input));
        step(); // 0x1F09 / 0x1F0A
        step();
        step(); // both motions over: 0x1F0B / 0x1F0C
        EXPECT_EQ(started.back(), (Started{0x1F0B, 1}));
        EXPECT_EQ(started_other.back(), (Started{0x1F0C, 1}));
        EXPECT_EQ(other.s16(W::kPress), 46);
        EXPECT_EQ(count(0x80144020), 1);
        // From here the faked press check reports success, which brings the held wrestler's escape
        // to a decision in the next step.
        presses_result = 1;
        // The opening motions are dropped so that the later comparison sees only what the decision
        // started.
        started.clear(), started_other.clear();
        step(); // the holder carries; the held wrestler escapes
        EXPECT_EQ(bits(), row.holder_bits);
        EXPECT_EQ(other.s16(W::kPress), row.escape);
        presses_result = 0;
        // The holder runs before the held wrestler, so a bit the held one sets late in a frame
        // reaches the holder only in the following frame.
        step(); // both see the bits
        if (row.holder_motion < 0) {
            EXPECT_TRUE(started.empty());
            EXPECT_TRUE(started_other.empty());
        } else {
            EXPECT_EQ(started, (std::vector<Started>{{row.holder_motion, 1}}));
            EXPECT_EQ(started_other, (std::vector<Started>{{row.held_motion, 1}}));
        }
        EXPECT_EQ(me.sub_state(), row.holder_sub);
        EXPECT_EQ(other.sub_state(), row.held_sub);
        EXPECT_EQ(me.u8(W::kFlags72), 0x05);
        EXPECT_EQ(other.u8(W::kFlags72), 0x06);
        if (row.holder_bits == 0x02) {
            EXPECT_EQ(pairs, (std::vector<std::pair<int32_t, int32_t>>{{0x68, 0x69}}));
            ASSERT_FALSE(captured.empty());
            EXPECT_EQ(captured.back().words[2], 0xA8u);
        }
    }
}

TEST_F(Holds, HolderBitsSetElsewhereChooseTheEnding) {
    struct Row {
        uint16_t bits;
        // With bit 0x10 set, bit 0x02 of this flag halfword selects the other motion pair: 0x1F15
        // and 0x1F16 in place of 0x1F13 and 0x1F14.
        uint16_t mirror;
        int32_t holder_motion, held_motion;
        int16_t sub;
    };
    const Row rows[] = {
        {0x10, 0x02, 0x1F15, 0x1F16, 4}, {0x10, 0x00, 0x1F13, 0x1F14, 4}, {0x04, 0x00, 0x1F0F, 0x1F10, 5},
    };
    for (const Row& row : rows) {
        begin();
        // Both start directly in sub-state 2 with the bits already present, so no press or escape
        // is involved.
        me.state(0x60, 2).set16(W::kProgress, row.bits).set16(W::kFlagsC, row.mirror);
        other.state(0x61, 2).set16(W::kFlagsC, row.mirror).set32(W::kRelated, 3);
        step();
        EXPECT_EQ(started, (std::vector<Started>{{row.holder_motion, 1}}));
        EXPECT_EQ(started_other, (std::vector<Started>{{row.held_motion, 1}}));
        EXPECT_EQ(me.sub_state(), row.sub);
        EXPECT_EQ(other.sub_state(), row.sub);
        // The ending for 0x10 also copies the held wrestler's related index, 3, into its opponent
        // link.
        if (row.bits == 0x10) EXPECT_EQ(other.s32(W::kOpponent), 3);
    }
}

TEST_F(Holds, CarriedByThePad) {
    struct Row {
        const char* name;
        uint16_t input;
        // Expected totals with the push of 1 included. For 0x0900 both axes move 2 * 0.5 = 1, so
        // dx is 1 + 1 = 2. For 0x0C00 two direction bits also halve the step, and 0x0400 wins, so
        // dz is -1.
        float dx, dz;
        int32_t turn;
    };
    // Step length 2, diagonal factor 0.5; the contact routine pushes the
    // holder a further 1 along x.
    const Row rows[] = {
        {"forward", 0x0800, 1.0f, 2.0f, 0},
        {"opposite directions", 0x0C00, 1.0f, -1.0f, 0},
        {"diagonal", 0x0900, 2.0f, 1.0f, 0},
        {"turn", 0x8000, 1.0f, 0.0f, 0x22},
        {"turn back", 0x4100, 3.0f, 0.0f, -0x22},
        {"both turn bits", 0xC000, 1.0f, 0.0f, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        begin();
        f64(kDiagonalFactor, 0.5);
        // The push moves only the holder. The held wrestler must still end up displaced by the
        // same amount, so the carry has to apply the holder's whole movement to it.
        fake(0x8013E434, [this](uint8_t*, zarnet_context* c) {
            EXPECT_EQ(U32(c->r5), 1u);
            me.setf(W::kPosX, me.x() + 1.0f);
        });
        // Under the MIPS o32 calling convention the fifth argument lies at offset 16 from the
        // stack pointer, r29.
        fake(0x8013EB40, [this](uint8_t*, zarnet_context* c) { EXPECT_EQ(w32(U32(c->r29) + 16), 2u); });
        me.place(10.0f, 10.0f).facing(100);
        other.place(30.0f, 10.0f).facing(2100);
        moves.clear();
        call(func_80138B5C, {me.addr(), other.addr(), row.input});
        EXPECT_FLOAT_EQ(me.x(), 10.0f + row.dx);
        EXPECT_FLOAT_EQ(me.z(), 10.0f + row.dz);
        EXPECT_FLOAT_EQ(other.x(), 30.0f + row.dx);
        EXPECT_FLOAT_EQ(other.z(), 10.0f + row.dz);
        EXPECT_EQ(me.facing(), 100 + row.turn);
        // Facings read back as signed values of a 4096-unit circle: 2100 + 34 = 2134 is above 2047
        // and becomes -1962.
        EXPECT_EQ(other.facing(), 2100 + row.turn > 2047 ? 2100 + row.turn - 4096 : 2100 + row.turn);
    }
}

TEST_F(Holds, UndecidedHolderCarriesTheStoredWrestler) {
    step();
    step();
    step();
    // After three steps both are in sub-state 2 with no bit set. The holder then finds whom to
    // carry through the index stored by the first step.
    set_input(0, 0x0800);
    const float z = other.z();
    step();
    EXPECT_GT(other.z(), z);
    EXPECT_EQ(me.sub_state(), 2);
}

} // namespace
