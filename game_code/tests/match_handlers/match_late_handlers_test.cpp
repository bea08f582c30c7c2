// The late state handlers: the motion choice of a turn back into play, the
// pad switch along the rope, the two turns back into play with the catch and
// the wait, the placement at the ring edge and the meter refill.
#include "match_handler_fixture.hpp"

// Calls the late state routines one at a time, after setting the flags, sub-state and pad input
// each one branches on. The two turn routines are stepped frame by frame, since a sub-state hands
// over to the next when its motion runs out or a button decides it. The motion choice, pad switch,
// edge placement and meter refill are single calls checked by result and by the fields they
// change. Tables and limits they read from game memory are filled in by the tests, so the expected
// numbers follow from values visible here.
GAME_DECL(8014F8E4);
GAME_DECL(8014F9D8);
GAME_DECL(8014FAD4);
GAME_DECL(8014FDB0);
GAME_DECL(80150130);
GAME_DECL(80150F8C);

namespace {

using namespace match_handler_test;

constexpr uint32_t kPadCodeMasks = 0x80153C8E, kFacings2 = 0x80153C20, kApronZ = 0x80158710;

class Late : public HandlerTest {
protected:
    // Answer of the faked 0x800FB8A8. When set, the turn routine starts motion 7539 and works out
    // a turn toward the opponent.
    bool locked = false;

    void SetUp() override {
        HandlerTest::SetUp();
        fake(0x800FB8A8, [this](uint8_t*, zarnet_context* c) { c->r2 = locked ? 1 : 0; });
        for (uint32_t vram : {0x800FBEF8u, 0x800FA04Cu}) fake(vram, [this, vram](uint8_t*, zarnet_context* c) {
                calls.push_back(vram);
                c->r2 = 0;
            });
        for (uint32_t k = 0; k <= 8; ++k) w16(kPadCodeMasks + 2 * k, 0xFFFF);
    }
};

TEST_F(Late, MotionChoiceOfTheTurnBackIntoPlay) {
    struct Case {
        uint16_t zone, facing_flags;
        uint8_t meter_flags;
        // g goes into the change size and h into the value field. Both matter in state 82 without
        // meter flag 4, whereas the rows in state 5 leave them at 0.
        int16_t state, g, h;
        int32_t motion, variant;
    };
    // The last rows pin the limits. With h at 200, g 14 gives variant 0, 15 gives 1 and 22 gives
    // 2; at g 21 an h of 63 still gives 2, but 64 gives 1. Outside zone 0x400 these motions are
    // 7535 plus the variant. Inside it g 30 gives variant 2 and 7619 + 2 = 7621.
    for (const Case& c : {Case{0x000, 0, 0, 5, 0, 0, 7535, 0}, Case{0x000, 1, 0, 5, 0, 0, 7545, 0},
                          Case{0x400, 0, 0, 5, 0, 0, 7619, 0}, Case{0x400, 1, 0, 5, 0, 0, 7644, 0},
                          Case{0x000, 0, 4, 82, 40, 0, 7565, 0}, Case{0x000, 1, 4, 82, 40, 0, 7566, 0},
                          Case{0x400, 1, 4, 82, 40, 0, 7644, 0}, Case{0x000, 0, 0, 82, 30, 0, 7538, 3},
                          Case{0x400, 0, 0, 82, 30, 0, 7621, 2}, Case{0x000, 0, 0, 82, 22, 200, 7537, 2},
                          Case{0x000, 0, 0, 82, 21, 63, 7537, 2}, Case{0x000, 0, 0, 82, 21, 64, 7536, 1},
                          Case{0x000, 0, 0, 82, 15, 200, 7536, 1}, Case{0x000, 0, 0, 82, 14, 200, 7535, 0}}) {
        me.set16(W::kFlagsA, c.zone).set16(W::kFlagsC, c.facing_flags).set8(W::kMeterFlags, c.meter_flags);
        me.state(c.state).set16(W::kChangeSize, uint16_t(c.g)).set16(W::kValue, uint16_t(c.h));
        EXPECT_EQ(int32_t(call(func_80150130, {me.addr()})), c.motion) << c.state << " g " << c.g << " h " << c.h;
        // The routine returns two values: the motion in r2 and the variant in r3.
        EXPECT_EQ(int32_t(U32(ctx.r3)), c.variant);
    }
}

TEST_F(Late, PadSwitchAlongTheRope) {
    struct Case {
        uint16_t zone;
        int16_t state;
        // p is the pad code passed as the second argument, apart from the held and pressed bits in
        // the input block. Codes such as 0x108 or 0x2900 are refused even with every button bit
        // set.
        uint16_t held, pressed, p;
        float z;
        uint32_t switched;
        int16_t direction;
    };
    // In zone 0x40 the switch needs z to reach this limit: 100 passes and 99 does not.
    f64(kApronZ, 100.0);
    // Codes 0x100, 0x400 and 0x200 give directions 1, 2 and 3, and bit 0x2000 is carried into the
    // result, so 0x2200 becomes 0x2003. State 1 also needs 0x8 newly pressed, while state 3
    // accepts it held.
    for (const Case& c : {Case{0x20, 1, 0x100, 0x8, 0x100, 0.0f, 1, 1}, Case{0x20, 1, 0x100, 0x8, 0x2100, 0.0f, 1, 0x2001},
                          Case{0x20, 1, 0x200, 0x8, 0x2200, 0.0f, 1, 0x2003}, Case{0x20, 3, 0x8, 0, 0x400, 0.0f, 1, 2},
                          Case{0x20, 1, 0x100, 0, 0x100, 0.0f, 0, -5}, Case{0x20, 2, 0x100, 0x8, 0x100, 0.0f, 0, -5},
                          Case{0x20, 1, 0xFFFF, 0xFFFF, 0x108, 0.0f, 0, -5}, Case{0x20, 1, 0xFFFF, 0xFFFF, 0x202, 0.0f, 0, -5},
                          Case{0x20, 1, 0xFFFF, 0xFFFF, 0x2900, 0.0f, 0, -5}, Case{0x40, 1, 0x100, 0x8, 0x100, 100.0f, 1, 1},
                          Case{0x40, 1, 0x100, 0x8, 0x100, 99.0f, 0, -5}, Case{0x40, 1, 0x900, 0x8, 0x900, 100.0f, 0, -5},
                          Case{0x00, 1, 0x100, 0x8, 0x100, 0.0f, 0, -5}}) {
        reset();
        // The -5 is a marker: finding it afterwards shows that a refused switch left the saved
        // direction alone.
        me.state(c.state).set16(W::kFlagsA, c.zone).setf(W::kPosZ, c.z).set16(W::kSavedSector, uint16_t(-5));
        set_input(0, c.held, c.pressed);
        EXPECT_EQ(call(func_80150F8C, {build_block(0), c.p}), c.switched) << std::hex << c.p << " state " << c.state;
        EXPECT_EQ(me.s16(W::kSavedSector), c.direction);
        if (c.switched) {
            EXPECT_EQ(me.state(), 147);
            EXPECT_EQ((me.u16(W::kStateFlags) & 1) != 0, c.zone == 0x40);
        }
    }
}

TEST_F(Late, TurnBackWithTheCatchOrTheTurn) {
    // Sub-state 1 waits for exactly one frame left.
    me.state(7, 1).set16(W::kFramesLeft, 0);
    frame(func_8014FAD4);
    EXPECT_EQ(me.sub_state(), 1) << "0 frames left is not 1";
    me.set16(W::kFramesLeft, 1);
    frame(func_8014FAD4);
    EXPECT_EQ(me.sub_state(), 3);
    EXPECT_EQ(started.back(), (Started{7570, 1}));

    // Sub-state 3 with the input byte: state 27, then sub-state 2.
    w8(input_row(0) + M::Row::kInput, 1);
    frame(func_8014FAD4);
    EXPECT_EQ(me.state(), 27);
    EXPECT_EQ(me.sub_state(), 2);

    // The turn: the difference to the opponent over the motion's frames.
    struct Turn {
        uint8_t frames;
        int32_t facing, turn;
    };
    // The full circle is 4096, so from facing 0 the turn is 1024 / 8 = 128 a frame. 1024 / 3 is
    // cut to 341, zero frames give no turn instead of a division, and from 2048 the difference is
    // negative, giving -128.
    for (const Turn& t : {Turn{8, 0, 128}, Turn{3, 0, 341}, Turn{0, 0, 0}, Turn{8, 2048, -128}}) {
        reset();
        me.state(7, 3).facing(t.facing).set8(W::kFrameCount, t.frames);
        locked = true;
        frame(func_8014FAD4); // the heading to the opponent at x = 1 is 1024
        // Only the frame that chooses the turn needs the flag; the next one just applies the
        // stored turn.
        locked = false;
        EXPECT_EQ(started, (std::vector<Started>{{7539, 1}}));
        EXPECT_EQ(me.s32(W::kTurn), t.turn) << int(t.frames) << " frames from " << t.facing;
        EXPECT_EQ(me.sub_state(), 4);
        frame(func_8014FAD4);
        // The mask keeps the expected facing within 0 to 4095.
        EXPECT_EQ(me.facing(), (t.facing + t.turn) & 0xFFF) << "turned in sub-state 4";
    }

    // The catch: A with a grabbable opponent in contact.
    reset();
    me.state(7, 3).set16(W::kFlagsA, 0x8);
    // The catch needs the opponent close and marked with 0x200 as well as the shared zone bit 0x8.
    // One frame then changes the state of both wrestlers.
    other.set16(W::kFlagsA, 0x208).body(1.0f, 0.0f);
    set_input(0, 0x8000);
    frame(func_8014FAD4);
    EXPECT_EQ(me.state(), 73);
    EXPECT_EQ(other.state(), 74);
    EXPECT_EQ(me.u8(W::kPanel), 0);
    EXPECT_TRUE(me.u16(W::kFlagsC) & 0x8);
}

TEST_F(Late, WaitingTurnCountsDownWithRHeld) {
    me.state(7);
    set_input(0, 0x10);
    frame(func_8014FDB0);
    EXPECT_EQ(me.sub_state(), 1);
    EXPECT_EQ(me.s16(W::kPhase), 60) << "the countdown starts with the motion";
    EXPECT_TRUE(me.u16(W::kFlagsC) & 0x6000) << "sub-state 1 ran in the same frame";
    me.set16(W::kFlagsA, 0x20);
    // Here 0 frames left ends sub-state 1, unlike func_8014FAD4, which waits for exactly 1.
    me.set16(W::kFramesLeft, 0);
    frame(func_8014FDB0);
    EXPECT_EQ(me.sub_state(), 2);
    EXPECT_EQ(started.back(), (Started{7570, 1}));
    // R held: waits while the countdown lasts, B then strikes (state 37).
    for (int i = 0; i < 10; ++i) frame(func_8014FDB0);
    EXPECT_EQ(me.sub_state(), 2);
    EXPECT_EQ(me.s16(W::kPhase), 50);
    // 0x4010 is B together with R, so the strike is accepted while R is still held.
    set_input(0, 0x4010);
    frame(func_8014FDB0);
    EXPECT_EQ(me.state(), 37);
    // Without R the turn follows.
    reset();
    me.state(7, 2);
    frame(func_8014FDB0);
    EXPECT_EQ(me.sub_state(), 3);
}

TEST_F(Late, EdgePlacementAndMeterRefill) {
    // Each facing entry is different, so reading 102 proves that the entry of sector 2 was used.
    for (uint32_t k = 0; k < 4; ++k) w32(kFacings2 + 4 * k, 100 + k);
    // The z distance of 20 outweighs the x distance of 10, which selects the -z edge and leaves x
    // alone. Bit 0 of the flags is cleared and 0x10 survives.
    me.body(10.0f, -20.0f).set16(W::kFlagsB, 0x11);
    EXPECT_EQ(call(func_8014F9D8, {me.addr()}), 1u);
    EXPECT_EQ(me.s16(W::kSector), 2) << "-z";
    EXPECT_EQ(me.facing(), 102);
    EXPECT_EQ(me.x(), 10.0f);
    EXPECT_EQ(me.u16(W::kFlagsB), 0x10u);

    // The refill to 50 needs both 0x2000 in the argument and meter flag 4, and it uses that flag
    // up. With either one missing, the meter stays at 7 and the flag is kept.
    for (auto [flags, meter_flags, meter] : {std::tuple{0x2000u, 4, 50}, {0x2000u, 0, 7}, {0x1000u, 4, 7}}) {
        me.set8(W::kMeterFlags, uint8_t(meter_flags)).set16(W::kMeter, 7);
        call(func_8014F8E4, {me.addr(), flags});
        EXPECT_EQ(me.s16(W::kMeter), meter);
        EXPECT_EQ(me.u8(W::kMeterFlags), meter == 50 ? 0 : meter_flags);
    }
}

} // namespace
