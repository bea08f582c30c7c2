// Paired hold handlers: an acting side (wrestler 0) and a held side
// (wrestler 1) stepped in both orders; the switch to the partner's motion + 1
// at the frame mark, the last-frame mark, the placement along the motion
// block, the entry chosen by the variant bits and the variant motions.
#include "paired_handler_fixture.hpp"

// Puts two wrestler records into a chosen frame of a hold, runs one handler or both, and compares
// the motions started, the end effect flags, the captured calls and the resulting states.
// start_hold gives the common starting point, and a test then overrides single fields, so those
// writes have to come after it. The two sides talk through their records: the result byte carries
// permission to switch and the news that a switch has happened.
GAME_DECL(800F69AC);
GAME_DECL(800F6BF4);
GAME_DECL(800F6F8C);
GAME_DECL(800F7030);
GAME_DECL(800F746C);
GAME_DECL(800F765C);
GAME_DECL(800F77C0);
GAME_DECL(800F7950);
GAME_DECL(800F8458);
GAME_DECL(8014088C);

namespace {

using namespace paired_handler_test;

// The first two are offsets of single bytes in a wrestler's record; the third is the address of a
// table of four headings, one word each.
constexpr uint32_t kSwitchMark = 0x2D8, kStepMark = 0x2DD, kFacings4 = 0x80153C40;

class PairedHolds : public PairedTest {
protected:
    // Wrestler 0 holds wrestler 1; both play a motion of 20 frames from
    // frame 0; the switch mark of 0 is `mark`.
    void start_hold(uint8_t mark, uint8_t partner_signal) {
        // The running motions get different numbers so that a wrongly kept or copied one can be
        // told apart. partner_signal goes into wrestler 1's result byte, where 0x2 allows the
        // acting side to switch and 0x1 says that wrestler 1 has switched itself, which rules it
        // out even in 0x3.
        reset_pair();
        me.state(120).set16(W::kMotion, 1234).set16(W::kFramesLeft, 20).set8(kSwitchMark, mark);
        other.state(121).set16(W::kMotion, 4321).set16(W::kFramesLeft, 20).set8(W::kResult, partner_signal);
    }
};

TEST_F(PairedHolds, TheActingSideSwitchesOnlyOnTheMarkFrameWhenThePartnerAllowsIt) {
    struct Case {
        uint8_t partner_signal, own_signal;
        bool switches;
    } cases[] = {
        {0x2, 0x0, true},  // allowed
        {0x0, 0x0, false}, // not allowed
        {0x3, 0x0, false}, // the partner has switched itself
        {0x2, 0x1, true},  // only the partner's byte is read
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "partner " << int(c.partner_signal) << " own " << int(c.own_signal));
        start_hold(3, c.partner_signal);
        me.set8(W::kResult, c.own_signal);
        // Starting at frame 0, a mark of 3 is met in the fourth step. The two steps after it would
        // show a second switch as a further entry in started.
        for (int f = 0; f < 6; ++f) step(func_800F69AC);
        if (c.switches) {
            EXPECT_EQ(started, (std::vector<Started>{{move(1, 1), 1}}));
            EXPECT_EQ(me.u8(W::kResult) & 1, 1);
            // The end effects run in every frame but the switch's.
            EXPECT_EQ(end_flags.size(), 5u);
        } else {
            EXPECT_TRUE(started.empty());
            EXPECT_EQ(end_flags.size(), 6u);
        }
    }
}

TEST_F(PairedHolds, TheHeldSideFollowsTheSwitchIntoPairStates88And89InEitherOrder) {
    for (bool acting_first : {true, false}) {
        SCOPED_TRACE(acting_first ? "acting side stepped first" : "held side stepped first");
        start_hold(3, 0x2);
        // The limit of 10 leaves room for both orders and still ends the loop if state 88 is never
        // reached.
        int frames = 0;
        while (other.state() != 88 && frames < 10) step_pair(func_800F69AC, func_800F6BF4, acting_first), ++frames;
        ASSERT_EQ(other.state(), 88);
        EXPECT_EQ(me.state(), 89);
        // Seen in the same frame when the acting side ran first, else in the next.
        EXPECT_EQ(frames, acting_first ? 4 : 5);
        EXPECT_EQ(started, (std::vector<Started>{{move(1, 1), 1}}));
        EXPECT_EQ(started_other, (std::vector<Started>{{move(1, 0), 1}}));
        EXPECT_EQ(other.u32(W::kFlags50), me.u32(W::kFlags50));
        // Asserted rather than expected, because the next lines index element 0.
        ASSERT_EQ(calls_to(0x800FA338).size(), 1u);
        EXPECT_EQ(calls_to(0x800FA338)[0].words[0], other.addr());
        EXPECT_EQ(calls_to(0x800FA338)[0].words[1], 1u);
    }
}

TEST_F(PairedHolds, TheLastFrameMarkSparesTheActingSideTheHoldsEffect) {
    for (bool marked : {true, false}) {
        SCOPED_TRACE(marked ? "last-frame entry flag" : "no flag");
        // A mark of 200 lies beyond the 20 frames of the motion, so no switch gets in the way.
        start_hold(200, 0);
        entry_flags(me, marked ? 0x80000 : 0);
        me.set16(W::kFramesLeft, 1);
        other.set16(W::kFramesLeft, 0);
        // The order matters: the acting side leaves its mark on its last frame, and the held side
        // uses it up at its own motion end within the same pair step.
        step_pair(func_800F69AC, func_800F6BF4, true); // 0 on its last frame, 1 at its end
        EXPECT_EQ(count(0x8014133C), 1) << "the held side's motion end";
        EXPECT_EQ(other.s16(W::kPress), 42) << "duration of kind 2";
        EXPECT_EQ(other.u16(W::kFlagsD) & 0x400, 0) << "the mark is consumed";
        const auto effects = calls_to(0x80135B60);
        if (marked) {
            EXPECT_TRUE(effects.empty());
        } else {
            ASSERT_EQ(effects.size(), 1u);
            EXPECT_EQ(effects[0].words, (std::vector<uint32_t>{me.addr(), me.addr(), other.addr(), 2}));
        }
    }
}

TEST_F(PairedHolds, PlacementAlongTheMotionBlockForcesTheLowestHeightOnlyDuringTheShortStep) {
    struct Case {
        uint32_t flags;
        uint8_t height_class;
        // Compared with the step mark of 5: frames 2 and 0 lie before it and give the short step
        // 4.0, while 5 and 7 give 6.0.
        int16_t frame;
        // Odd sectors give sides 0xC00 and even ones 0x300.
        int16_t sector;
        float step;           // 0: not along the block
        uint32_t sides;
        // From the initial 0x0041, the short step swaps 0x40 for 0x08, giving 0x0009. Afterwards
        // class 3 leaves 0x10 and class 2 leaves 0x20, so 0x0011 or 0x0021, while class 0 gets its
        // 0x40 back. Bit 0x1 stays throughout.
        uint16_t during, after; // +0x5C during the call and after the handler
    } cases[] = {
        {0x200, 3, 2, 1, 4.0f, 0xC00, 0x0009, 0x0011},
        {0x400, 3, 5, 0, 6.0f, 0x300, 0x0011, 0x0011}, // at the mark: the long step
        {0x200, 2, 7, 2, 6.0f, 0x300, 0x0021, 0x0021},
        {0x600, 0, 0, 3, 4.0f, 0xC00, 0x0009, 0x0041}, // other classes leave the bits
        {0x100, 1, 0, 0, 0.0f, 0, 0, 0x0041},          // no placement
        {0x000, 1, 0, 0, 0.0f, 0, 0, 0x0041},          // by the area rule
    };
    // Declared for the whole test: the held side's call below reaches the same fake.
    uint16_t during = 0;
    // The flags have to be read inside the call, since the handler changes them again before it
    // returns. The 2 adds two stack words to the four argument registers, which makes the step
    // word 3 and the sides word 4.
    capture(0x8013EBB4, 2, [&](uint8_t*, zarnet_context*) { during = me.u16(W::kFlagsA); });
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "flags " << std::hex << c.flags);
        start_hold(200, 0);
        during = 0;
        me.set32(W::kFlags50, c.flags).set8(W::kHeightClass, c.height_class).set8(kStepMark, 5);
        me.set16(W::kFlagsA, 0x0041).set16(W::kSavedSector, uint16_t(c.sector));
        me.set16(W::kFrame, uint16_t(c.frame));
        call(func_800F69AC, {build_block(0)});
        const auto along = calls_to(0x8013EBB4);
        const auto by_rule = calls_to(0x8013EC74);
        if (c.step != 0.0f) {
            ASSERT_EQ(along.size(), 1u);
            EXPECT_EQ(along[0].words, (std::vector<uint32_t>{me.addr(), other.addr(), 0, float_to_bits(c.step),
                                                              c.sides, 0xFFFFE}));
            EXPECT_EQ(during, c.during);
        } else {
            EXPECT_TRUE(along.empty());
        }
        // Flags of 0 lead to the area rule, while 0x100 leads to neither kind of placement.
        EXPECT_EQ(by_rule.size(), c.flags == 0 ? 1u : 0u);
        EXPECT_EQ(me.u16(W::kFlagsA), c.after);
    }
    // The held side places itself by its partner's flags and sector.
    start_hold(200, 0);
    // With a step mark of 0 no frame lies before it, so the long step 6.0 is expected. Sector 1 is
    // set on the partner alone, and 0xC00 shows that it was read from there.
    other.set32(W::kFlags50, 0x200).set8(W::kHeightClass, 3).set8(kStepMark, 0);
    me.set32(W::kFlags50, 0x200).set16(W::kSavedSector, 1);
    call(func_800F6BF4, {build_block(1)});
    ASSERT_EQ(calls_to(0x8013EBB4).size(), 1u);
    EXPECT_EQ(calls_to(0x8013EBB4)[0].words[4], 0xC00u);
    EXPECT_EQ(calls_to(0x8013EBB4)[0].words[3], float_to_bits(6.0f));
}

TEST_F(PairedHolds, TheFollowUpOfAHoldMoveEndsTheActingHandlers) {
    for (TranslatedFunc* h : {func_800F69AC, func_800F6F8C}) {
        // Mark 0 together with signal 0x2 would allow a switch in this very first frame, so the
        // empty lists show that the follow-up ends the handler ahead of the switch, the end
        // effects and the placement.
        start_hold(0, 0x2);
        follow_up_result = 1;
        step(h);
        EXPECT_TRUE(started.empty());
        EXPECT_TRUE(end_flags.empty());
        EXPECT_TRUE(calls_to(0x8013EC74).empty());
    }
    // Without it, func_800F6F8C switches and still applies its end effects.
    start_hold(0, 0x2);
    // follow_up_result is not cleared by hand here; the plain switch relies on the reset inside
    // start_hold.
    step(func_800F6F8C);
    EXPECT_EQ(started, (std::vector<Started>{{move(1, 1), 1}}));
    // Unlike func_800F69AC, this handler runs its end effects in the frame of the switch too.
    EXPECT_EQ(end_flags, (std::vector<uint32_t>{0x2480}));
}

TEST_F(PairedHolds, ThePartnersSwitchLeadsIntoPairStates102And103) {
    start_hold(0, 0);
    // Bit 0x1 alone reports the partner's switch. The acting side answers with its own motion
    // number, not the partner's + 1.
    other.set8(W::kResult, 0x1);
    step(func_800F7030);
    EXPECT_EQ(me.state(), 102);
    EXPECT_EQ(other.state(), 103);
    EXPECT_EQ(started, (std::vector<Started>{{move(0, 0), 1}}));
    EXPECT_EQ(end_flags, (std::vector<uint32_t>{0x1A00}));
}

TEST_F(PairedHolds, EntryByVariantBits) {
    struct Case {
        // Bit 0x200 outranks the lower bits, as 0x3FF still gives 203. Next comes 0x002 with 187,
        // or 191 when 0x008 is set as well. These use slot 1; 0x001 and 0x000 use slot 0.
        uint32_t variant;
        // drawn settles the 0x001 rows, where 7 gives 184 and 8 gives 183; meter settles the 0x000
        // rows, 181 for 1 and 180 for 0.
        int32_t drawn, meter;
        std::pair<int32_t, int32_t> entry; // (slot, entry)
    } cases[] = {
        {0x00A, 0, 0, {1, 191}}, {0x002, 0, 0, {1, 187}}, {0x200, 0, 0, {1, 203}}, {0x3FF, 0, 0, {1, 203}},
        {0x001, 7, 0, {0, 184}}, {0x001, 8, 0, {0, 183}}, {0x000, 0, 1, {0, 181}}, {0x000, 0, 0, {0, 180}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "variant 0x" << std::hex << c.variant);
        reset_pair();
        captured.clear();
        me.state(130).set32(W::kTag, c.variant);
        drawn = c.drawn;
        meter_result = c.meter;
        step(func_800F746C);
        EXPECT_EQ(selected(me), (std::vector<std::pair<int32_t, int32_t>>{c.entry}));
        EXPECT_EQ(started, (std::vector<Started>{{move(0, 0), 2}}));
        EXPECT_EQ(me.sub_state(), 1);
    }
}

TEST_F(PairedHolds, CoinEntryIsDrawnFromTheMatchPool) {
    for (auto [value, entry] : {std::pair{int16_t(7), 184}, {int16_t(998), 183}}) {
        reset_pair();
        captured.clear();
        // Puts the real draw routine in place of the fixture's fixed result, so the value comes
        // out of the pool.
        fake(0x8014088C, [](uint8_t* r, zarnet_context* c) { func_8014088C(r, c); });
        // Filled with one value, the pool gives the same draw wherever reading starts.
        fill_pool(value);
        me.state(130).set32(W::kTag, 0x1);
        step(func_800F746C);
        EXPECT_EQ(selected(me), (std::vector<std::pair<int32_t, int32_t>>{{0, entry}})) << value;
    }
}

TEST_F(PairedHolds, VariantMotionsAndNoMotionWithoutAVariantBit) {
    struct Case {
        uint32_t variant;
        // Added to both motion numbers of a handler. 0x10000 outranks the others, so 0x58000,
        // which also holds 0x40000 and 0x8000, still adds 12. For 0x8000 the add is 8: 7801 and
        // 7803 for func_800F77C0, 7800 and 7802 for func_800F7950.
        int32_t add; // -1: no variant
    } cases[] = {{0x10000, 12}, {0x58000, 12}, {0x8000, 8}, {0x40000, 8}, {0x4000, 4}, {0x2000, 0}, {0x20000, 0},
                 {0x1, -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "variant 0x" << std::hex << c.variant);
        // R's own bits: 7793 along the glide, 7795 when it ends.
        reset_pair();
        me.state(140).set32(W::kTag, c.variant).set16(W::kMotion, 1234).set16(W::kFramesLeft, 2);
        for (int f = 0; f < 6 && me.sub_state() != 2; ++f) step(func_800F77C0);
        if (c.add < 0) {
            EXPECT_TRUE(started.empty());
            EXPECT_EQ(me.s16(W::kMotion), 1234) << "the running motion goes on";
        } else {
            EXPECT_EQ(started, (std::vector<Started>{{7793 + c.add, 2}, {7795 + c.add, 0}}));
        }
        // Checked for the row without a variant too: the call and the move to sub-state 2 do not
        // depend on a motion having started.
        EXPECT_EQ(count(0x80150D3C), 1);
        EXPECT_EQ(me.sub_state(), 2);

        // O's bits: 7792, then 7794 once the first has run out.
        reset_pair();
        // Here the variant is set on the opponent's record and not on wrestler 0's own, because
        // func_800F7950 answers the other side's choice.
        other.set32(W::kTag, c.variant);
        me.state(141).set16(W::kMotion, 1234).set16(W::kFramesLeft, 2);
        for (int f = 0; f < 6 && me.sub_state() != 2; ++f) step(func_800F7950);
        if (c.add < 0) {
            EXPECT_TRUE(started.empty());
        } else {
            EXPECT_EQ(started, (std::vector<Started>{{7792 + c.add, 2}, {7794 + c.add, 0}}));
        }
        EXPECT_EQ(count(0x800F955C), 1);
    }
}

TEST_F(PairedHolds, AnswerToAnEntryPlacedOnItsOwnStartsAtSubState2) {
    reset_pair();
    other.set16(W::kSelected, 77);
    entry_flags(other, 0x1000000);
    me.state(150);
    // A bare call runs the handler once, so the re-step bit can still be seen and sub-state 2
    // needs the second call below.
    call(func_800F765C, {build_block(0)});
    EXPECT_EQ(me.s16(W::kSelected), 77);
    EXPECT_EQ(me.sub_state(), 2);
    EXPECT_TRUE(me.u16(W::kFlagsB) & 0x1) << "re-step: sub-state 2 runs in this frame";
    EXPECT_TRUE(started.empty());
    EXPECT_EQ(count(0x80145840), 0);
    call(func_800F765C, {build_block(0)});
    EXPECT_EQ(me.u16(W::kFlagsC) & 0x6000, 0x6000);
    EXPECT_EQ(end_flags, (std::vector<uint32_t>{0x200}));

    // Otherwise O's motion + 1 along the glide; 0x1A00 while the entries agree.
    reset_pair();
    other.set16(W::kSelected, 77);
    me.state(150);
    step(func_800F765C);
    EXPECT_EQ(started, (std::vector<Started>{{move(1, 1), 2}}));
    EXPECT_EQ(count(0x80145840), 1);
    // Selected entries of 77 and 78 no longer agree, so the next frame's end flags drop from
    // 0x1A00 to 0x200.
    other.set16(W::kSelected, 78);
    step(func_800F765C);
    EXPECT_EQ(end_flags, (std::vector<uint32_t>{0x1A00, 0x200}));
}

TEST_F(PairedHolds, GlideEntryByHowFarTheOpponentFacesFromItsSector) {
    for (auto [facing, entry] : {std::pair{1023, 141}, {1024, 142}, {-1024, 142}, {-1023, 141}}) {
        reset_pair();
        // Row 2 holds 2048, the heading from which the opponent's facing is measured. A facing of
        // 3071 is 1023 away and gives 141, while 3072 and 1024 are both exactly 1024 away and give
        // 142, so the limit itself counts as turned away.
        for (uint32_t q = 0; q < 4; ++q) w32(kFacings4 + 4 * q, 1024 * q);
        other.set16(W::kSavedSector, 2).facing(2048 + facing);
        me.state(160);
        step(func_800F8458);
        EXPECT_EQ(me.s16(W::kSavedSector), 2);
        EXPECT_EQ(selected(me), (std::vector<std::pair<int32_t, int32_t>>{{0, entry}})) << facing;
        // Bit 0x80 of the status word goes with entry 142 and stays clear for 141.
        EXPECT_EQ((me.u32(W::kFlags50) & 0x80) != 0, entry == 142);
        EXPECT_EQ(end_flags, (std::vector<uint32_t>{0x2400})) << "the glide frame ran as well";
    }
}

} // namespace
