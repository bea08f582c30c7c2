// The side-walk handlers, their stepping routine and the direction-code
// choice from a pad input.
#include "match_handler_fixture.hpp"

// Steps the side-walk handlers frame by frame on a wrestler record and checks the states, motions,
// headings and moves that come out. The routines they call are replaced by fakes: some return
// values a test sets in the fixture's fields, others push their arguments into vectors that the
// tests compare whole. A row therefore starts with begin(), then sets the fake results and the
// record, and steps the handler last. Headings count 4096 units to a full turn, so 1024 is a
// quarter.
GAME_DECL(80132AA0);
GAME_DECL(80132E2C);
GAME_DECL(801332F0);
GAME_DECL(80133834);

namespace {

using namespace match_flow_test;
using namespace match_handler_test;

// The side lines are doubles, 8 bytes apart in side order: side 2 lies at kSideLines + 16, and the
// fourth ends where kArrival begins.
constexpr uint32_t kSideHeadings = 0x80153C10, kSideLines = 0x80157358, kArrival = 0x80157378;
constexpr uint32_t kFarAbove = 0x80157380, kFarLimit = 0x80157388;
constexpr uint32_t kFarHeadingNear = 0x80153960, kFarHeadingBeyond = 0x80153968;
// kTargetFlags and kPairDirection hold one entry for each pair of wrestlers: index 0 reads the
// first entry, index 2 the second.
constexpr uint32_t kFarFlags = 0x80153970, kTargetFlags = 0x80153980, kPairDirection = 0x80153978;

class SideWalks : public HandlerTest {
protected:
    // Results handed to the handlers by the fakes: the sector, the reference point reached (-1 for
    // none) and the flags of the confinement step.
    int32_t sector = 0, arrived_at = -1, confine_flags = 0;
    bool gate = false;
    // Headings the body was turned toward, and headings it stepped along. They differ when it
    // walks sideways around a side.
    std::vector<int32_t> turned_toward, kind_headings;
    std::vector<float> contact_steps, confine_steps;

    void SetUp() override {
        HandlerTest::SetUp();
        list(kSideHeadings, {0, 1024, 2048, 3072});
        fake(0x800F9D88, [this](uint8_t*, zarnet_context* c) { c->r2 = at(uint32_t(sector)); });
        fake(0x80148610, [this](uint8_t*, zarnet_context* c) { c->r2 = gate ? 1 : 0; });
        fake(0x800F9494, [this](uint8_t*, zarnet_context* c) {
            EXPECT_EQ(U32(c->r6), 341u);
            turned_toward.push_back(int32_t(U32(c->r5)));
        });
        fake(0x8014173C, [this](uint8_t*, zarnet_context* c) {
            EXPECT_EQ(U32(c->r5), 0u);
            kind_headings.push_back(int32_t(U32(c->r6)));
            c->r2 = at(0x3000);
        });
        // Point 0 lies at heading 100 and the others at 2100, so the recorded heading tells which
        // point the handler asked for.
        fake(0x80142F20, [](uint8_t*, zarnet_context* c) { c->r2 = at(U32(c->r5) == 0 ? 100 : 2100); });
        fake(0x8013E200, [this](uint8_t*, zarnet_context* c) { c->r2 = at(uint32_t(arrived_at)); });
        fake(0x8013E4C0, [this](uint8_t*, zarnet_context* c) { contact_steps.push_back(bits_to_float(U32(c->r5))); });
        fake(0x8013EAF8, [this](uint8_t*, zarnet_context* c) {
            confine_steps.push_back(bits_to_float(U32(c->r5)));
            c->r2 = at(uint32_t(confine_flags));
        });
        motion_frames = 10;
    }
    // Must run before a row sets anything. The vectors are compared whole, so an entry left from
    // the preceding row would fail the next one, and the fake results would carry over in the same
    // way.
    void begin() {
        reset();
        turned_toward.clear(), kind_headings.clear(), contact_steps.clear(), confine_steps.clear();
        sector = 0, arrived_at = -1, confine_flags = 0, gate = false;
        w8(M::kSetupByte, 0);
    }
};

// ---- the walk onto a side line ---------------------------------------------------

TEST_F(SideWalks, FacesTheSideOfItsPlace) {
    struct Row {
        const char* name;
        int32_t sector;
        uint8_t setup;
        float x;
        int32_t heading;
        uint16_t mirror;
        // The direction is the sector itself, except that setup 4 replaces sector 0 by the half of
        // the ring: x = -1 gives 3, x = 1 gives 1.
        int16_t direction;
        // Chosen by the sign of the side heading minus the facing: 1024 - 0 is positive and gives
        // 0x1D64, 1024 - 1500 = -476 gives 0x1D62. With the mirror bit the two are 0x1D63 and
        // 0x1D65. A difference of 0 goes with the negative ones.
        int32_t motion;
    };
    const Row rows[] = {
        {"turn left", 1, 0, 10.0f, 0, 0, 1, 0x1D64},
        {"turn right", 1, 0, 10.0f, 1500, 0, 1, 0x1D62},
        {"mirrored left", 2, 0, 10.0f, 0, 1, 2, 0x1D63},
        {"mirrored right", 3, 0, 10.0f, 0, 1, 3, 0x1D65},
        {"setup 4, direction 0 on the left half", 0, 4, -1.0f, 0, 0, 3, 0x1D62},
        {"setup 4, direction 0 on the right half", 0, 4, 1.0f, 0, 0, 1, 0x1D64},
        {"direction 0 in other matches", 0, 0, -1.0f, 0, 0, 0, 0x1D62},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        begin();
        sector = row.sector;
        // Set after begin(), which puts this byte back to 0.
        w8(M::kSetupByte, row.setup);
        me.place(row.x, 0.0f).facing(row.heading).set16(W::kFlagsC, row.mirror);
        frame(func_80132AA0);
        EXPECT_EQ(me.s16(W::kSavedSector), row.direction);
        EXPECT_EQ(started, (std::vector<Started>{{row.motion, 6}}));
        EXPECT_EQ(me.sub_state(), 1);
    }
}

TEST_F(SideWalks, FollowUpBringsBodyPointOneOntoTheSideLine) {
    struct Row {
        int16_t side;
        int32_t motion;
        uint16_t mirror;
        int32_t follow_up;
        int32_t heading_after_turn; // the heading once the ended motion turned it
        int32_t target;             // the side heading it turns to
        // The distance from the body point to the line, divided by the frame count. Sides 0 and 2
        // move along z alone, sides 1 and 3 along x alone: (300 + 12) / 4 = 78 for side 0, (400 -
        // 20) / 4 = 95 for side 1.
        float x, z;                 // per-frame offset
    };
    // Body point at (20, -12); lines: side 0 z 300, side 1 x 400, side 2 z -300, side 3 x -400; four frames.
    const Row rows[] = {
        {0, 0x1D62, 0, 0x1D66, -2048, 1024, 0.0f, 78.0f},
        {1, 0x1D63, 1, 0x1D66, 0, 2048, 95.0f, 0.0f},
        {2, 0x1D64, 0, 0x1D67, -2048, 1024, 0.0f, -72.0f},
        {3, 0x1D65, 1, 0x1D67, 0, 2048, -105.0f, 0.0f},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.side);
        begin();
        f64(kSideLines, 300.0), f64(kSideLines + 8, 400.0), f64(kSideLines + 16, -300.0), f64(kSideLines + 24, -400.0);
        me.state(30, 1).set16(W::kMotion, uint16_t(row.motion)).set16(W::kFramesLeft, 0).set16(W::kSavedSector, uint16_t(row.side));
        me.set16(W::kFlagsC, row.mirror).facing(0).body(20.0f, -12.0f).set8(W::kFrameCount, 4);
        frame(func_80132AA0);
        EXPECT_EQ(started, (std::vector<Started>{{row.follow_up, 1}}));
        EXPECT_EQ(count(0x8014133C), 1);
        EXPECT_EQ(me.facing(), row.heading_after_turn);
        const int32_t d = row.target - row.heading_after_turn;
        // The turn takes the short way round. For side 0, 1024 + 2048 = 3072 is more than half a
        // turn, so it becomes -1024, or -256 a frame. Exactly 2048 is kept positive, which gives
        // side 1 its 512.
        EXPECT_EQ(me.s32(W::kTurn), (d > 2048 ? d - 4096 : d) / 4);
        EXPECT_FLOAT_EQ(me.f32(W::kStepX), row.x);
        EXPECT_FLOAT_EQ(me.f32(W::kStepZ), row.z);
        EXPECT_EQ(me.sub_state(), 2);
    }
}

TEST_F(SideWalks, ZeroLengthFollowUpTurnsAndWalksInOneStep) {
    begin();
    f64(kSideLines + 8, 400.0);
    me.state(30, 1).set16(W::kMotion, 0x1D63).set16(W::kFramesLeft, 0).set16(W::kSavedSector, 1);
    // A frame count of 0 must not be divided by: the whole turn, 2048 - 100 = 1948, and the whole
    // distance, 400 - 20 = 380, go into a single step.
    me.set16(W::kFlagsC, 1).facing(100).body(20.0f, -12.0f).set8(W::kFrameCount, 0);
    frame(func_80132AA0);
    EXPECT_EQ(me.s32(W::kTurn), 1948);
    EXPECT_FLOAT_EQ(me.f32(W::kStepX), 380.0f);
    // The next frame turns it onto the side heading and moves it the whole way.
    me.set16(W::kFramesLeft, 1);
    // Drops the moves of the frame above, so that the size check below counts this frame's move
    // alone.
    moves.clear();
    frame(func_80132AA0);
    // 100 + 1948 = 2048 wraps to -2048, the same heading in the signed range the record keeps.
    EXPECT_EQ(me.facing(), -2048);
    ASSERT_EQ(moves_of(me.addr()).size(), 1u);
    EXPECT_FLOAT_EQ(moves_of(me.addr())[0].x, 380.0f);
    EXPECT_EQ(me.sub_state(), 2);
    // The frame before used up the last count of the motion, so this one goes on to the closing
    // motion.
    frame(func_80132AA0);
    EXPECT_EQ(started.back(), (Started{0x1D66 + 2, 1}));
    EXPECT_EQ(me.sub_state(), 3);
    frame(func_80132AA0);
    EXPECT_EQ(end_flags.back(), 0x200u);
}

// ---- the walk around a side --------------------------------------------------------

TEST_F(SideWalks, WalkWithoutItsBitsOnlyClearsTheCounter) {
    begin();
    // 0x0001 holds none of the bits 3 to 6 with which the other tests make the handler walk.
    me.state(40).set16(0x86, 7).set16(W::kFlagsA, 0x0001);
    const auto before = snapshot(me.addr(), M::kRecordSize);
    frame(func_80132E2C);
    EXPECT_EQ(me.s16(0x86), 0);
    me.set16(0x86, 7);
    // The frame may change two fields, +0x86 and the frames left. With both put back, the
    // comparison covers the whole record and catches a stray write anywhere in it.
    me.set16(W::kFramesLeft, uint16_t(me.s16(W::kFramesLeft) + 1));
    EXPECT_EQ(snapshot(me.addr(), M::kRecordSize), before);
    EXPECT_TRUE(confine_steps.empty());
    gate = true;
    frame(func_80132E2C);
    EXPECT_EQ(me.state(), 1);
    EXPECT_EQ(me.s16(0x86), 7) << "the gate hands over before the clear";
}

TEST_F(SideWalks, WalkWithBit4TakesItsSideAtOnce) {
    begin();
    // Bits 4 and 6 are both set, so the far-side branch would run too if bit 4 did not end the
    // frame. The fake sector is still 0 here, so the saved 2 can have come just from the record.
    me.state(40).set16(W::kFlagsA, 0x0050).set16(W::kSector, 2);
    frame(func_80132E2C);
    EXPECT_EQ(me.state(), 119);
    EXPECT_EQ(me.s16(W::kSavedSector), 2);
    EXPECT_TRUE(confine_steps.empty()) << "the far side is left alone once the state changed";
}

TEST_F(SideWalks, StepsAroundTheSideByReferencePoint) {
    struct Row {
        uint8_t control;
        int32_t sector;
        int32_t toward;  // heading of the reference point
        // The reference heading less 170 in an even sector and plus 170 in an odd one: 100 - 170 =
        // -70, 100 + 170 = 270. 2100 + 170 = 2270 is past half a turn and is wrapped to -1826.
        int32_t step;    // heading stepped along
        // Which point counts as the end depends on control bit 4: with it, reaching point 0 leads
        // to state 119; without it, point 2 does, and point 0 leaves the walk running.
        int32_t reached; // the reference point reached
        int16_t state;
    };
    const Row rows[] = {
        {0x10, 0, 100, -70, -1, 40}, {0x10, 1, 100, 270, 0, 119},
        {0x00, 3, 2100, 2270 - 4096, 2, 119}, {0x00, 2, 2100, 1930, 0, 40},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.step);
        begin();
        me.state(40).set8(W::kControl, row.control).set16(W::kFlagsA, 0x0008).facing(0);
        sector = row.sector, arrived_at = row.reached;
        frame(func_80132E2C);
        EXPECT_EQ(kind_headings, (std::vector<int32_t>{row.step}));
        EXPECT_EQ(turned_toward, (std::vector<int32_t>{row.toward}));
        EXPECT_EQ(contact_steps, (std::vector<float>{2.0f}));
        EXPECT_EQ(confine_steps, (std::vector<float>{1.0f}));
        ASSERT_EQ(moves_of(me.addr()).size(), 1u);
        EXPECT_EQ(me.state(), row.state);
        if (row.state == 119) {
            EXPECT_EQ(me.s16(W::kSavedSector), row.sector);
            EXPECT_EQ(count(0x801509CC), 1);
        }
    }
}

TEST_F(SideWalks, HeadsForTheTargetOfItsDirection) {
    list(kTargetFlags, {0x4, 0x8});
    list(kPairDirection, {1, 3});
    struct Row {
        const char* name;
        int index;
        // Bit 0 turns the arrival test off, so the wrestler keeps stepping even though it stands
        // 10 and 8 units from the target.
        uint16_t flag68;
        float body_x, body_z;
        // Compared with the entry of the wrestler's own pair: 0x8 ends the walk for index 2, whose
        // direction is then 3, but means nothing to index 0, whose flag is 0x4.
        int32_t flags;
        int16_t state, direction;
        uint16_t hold;
    };
    // Direction 1 without control bit 4: target (310, -528); arrival within 30.
    const Row rows[] = {
        {"arrived", 0, 0, 300.0f, -520.0f, 0, 120, 1, 0},
        {"arrived, but +0x68 bit 0", 0, 1, 300.0f, -520.0f, 0, 40, 0, 0},
        {"side flags of its pair", 2, 0, 0.0f, 0.0f, 0x8, 120, 3, 1},
        {"side flags of the other pair", 0, 0, 0.0f, 0.0f, 0x8, 40, 0, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        begin();
        f64(kArrival, 30.0);
        sector = 1, confine_flags = row.flags;
        me.state(40).set16(W::kIndex, uint16_t(row.index)).set16(W::kFlagsA, 0x0020).set16(W::kFlags68, row.flag68);
        me.body(row.body_x, row.body_z);
        frame(func_80132E2C);
        EXPECT_EQ(me.state(), row.state);
        EXPECT_EQ(me.s16(W::kSavedSector), row.direction);
        EXPECT_EQ(me.u16(W::kStateFlags), row.hold);
        // Arrival is tested before the step, so an arrived wrestler is not turned any more. The
        // side flags come out of the step itself, so that way of ending has one turn behind it.
        EXPECT_EQ(turned_toward.size(), row.state == 120 && row.flags == 0 ? 0u : 1u);
    }
}

TEST_F(SideWalks, FollowsTheFarSide) {
    list(kFarHeadingNear, {500, 600});
    list(kFarHeadingBeyond, {700, 800});
    list(kFarFlags, {0x1, 0x2});
    list(kPairDirection, {2, 0});
    f64(kFarAbove, 100.0), f64(kFarLimit, 50.0);
    struct Row {
        // Above 100 the heading is 2048 whatever the tables hold. From there down the limit of 50
        // decides, and 50 itself still counts as near: 50 takes 500, 60 takes 700.
        float z;
        // Flag 0x1 belongs to this wrestler's pair. It ends the walk at z 50 but not at 150, where
        // the flags are not acted on; 0x2 is the other pair's and changes nothing.
        int32_t flags;
        int32_t heading;
        int16_t state;
    };
    const Row rows[] = {{150.0f, 0x1, 2048, 40}, {50.0f, 0x1, 500, 119}, {60.0f, 0x2, 700, 40}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.z);
        begin();
        f64(kFarAbove, 100.0), f64(kFarLimit, 50.0);
        confine_flags = row.flags;
        me.state(40).set16(W::kFlagsA, 0x0040).place(0.0f, row.z);
        frame(func_80132E2C);
        EXPECT_EQ(turned_toward, (std::vector<int32_t>{row.heading}));
        EXPECT_EQ(me.state(), row.state);
        if (row.state == 119) EXPECT_EQ(me.s16(W::kSavedSector), 2);
    }
}

TEST_F(SideWalks, StepReturnsTheConfinementFlags) {
    begin();
    confine_flags = 0x123;
    step_length = 3.0f;
    EXPECT_EQ(call(func_801332F0, {build_block(0), 1024}), 0x123u);
    EXPECT_EQ(turned_toward, (std::vector<int32_t>{1024}));
    EXPECT_EQ(kind_headings, (std::vector<int32_t>{1024}));
    EXPECT_EQ(started, (std::vector<Started>{{0x3000, 3}}));
    ASSERT_EQ(moves_of(me.addr()).size(), 1u);
    // Checks the length of the move alone, with a small tolerance because x and z come from
    // rounded trigonometry.
    EXPECT_NEAR(std::hypot(moves_of(me.addr())[0].x, moves_of(me.addr())[0].z), 3.0f, 1e-4f);
}

// ---- the direction-code choice -------------------------------------------------------

TEST_F(SideWalks, DirectionCodeFromThePad) {
    struct Row {
        const char* name;
        uint32_t input;
        int32_t heading;
        // With flag bit 23 a single direction needs a facing less than 227 away from it, so 226
        // passes and 227 fails. Without the bit the facing must be at least 2048 - 227 = 1821
        // away, so 1821 passes and 1820 fails.
        bool close_kind;
        uint32_t result;
        int16_t direction;
    };
    const Row rows[] = {
        {"diagonal, facing 900 away from direction 0", 0x0900, 900, true, 1, 1},
        {"diagonal, facing 2048 away", 0x0900, 2048, false, 1, 0},
        {"diagonal 0x500 kept", 0x0500, 1024 + 2048 - 100, false, 1, 1},
        {"single, exactly 227 with bit 23", 0x0100, 1024 + 227, true, 0, -1},
        {"single, 226 with bit 23", 0x0100, 1024 - 226, true, 1, 1},
        {"single, exactly 1821 without bit 23", 0x0400, 2048 - 1821, false, 1, 2},
        {"single, 1820 without bit 23", 0x0200, 3072 - 1820, false, 0, -1},
        {"no direction bit", 0x0000, 2048, false, 0, -1},
        {"opposite bits", 0x0300, 2048, false, 0, -1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        begin();
        // The saved direction starts as -1, so a refused input is seen to leave the field
        // untouched.
        me.facing(row.heading).set32(W::kFlags4C, row.close_kind ? 0x800000 : 0).set16(W::kSavedSector, 0xFFFF);
        EXPECT_EQ(call(func_80133834, {me.addr(), row.input}), row.result);
        EXPECT_EQ(me.s16(W::kSavedSector), row.direction);
    }
}

} // namespace
