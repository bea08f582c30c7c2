// The turn-toward handlers, the pair placement of the match flow, and the
// handlers that move a wrestler in step with its opponent with their
// direction, edge and third-wrestler tests.
#include "match_handler_fixture.hpp"

// Runs the turn-toward handlers, the pair placement and the paired moves frame by frame, with the
// body code, the turn and the step test replaced by fakes. SetUp fills the tables and limits that
// the handlers read with values that give away which entry was used. A test then puts a wrestler
// into a state and step, runs a frame, and reads the records, the log of started motions and the
// recorded arguments. The paired moves also share the pad word at kSavedInput, which the
// normaliser rewrites in place and which lasts from frame to frame.
GAME_DECL(801327C0);
GAME_DECL(801328AC);
GAME_DECL(8013297C);
GAME_DECL(8012F734);
GAME_DECL(8012F7C4);
GAME_DECL(8012F980);
GAME_DECL(8012FE74);
GAME_DECL(8012FB44);
GAME_DECL(8013000C);
GAME_DECL(8013026C);
GAME_DECL(80130488);
GAME_DECL(8013F6E0);
GAME_DECL(8013F564);
GAME_DECL(8013F7B8);

namespace {

using namespace match_flow_test;
using namespace match_handler_test;

// The constants below are addresses in the game's memory, not values. SetUp writes the contents of
// the tables and limits, so expected results follow from there.
constexpr uint32_t kFourWayHeadings = 0x80153C10;
constexpr uint32_t kFourWaySteps = 0x80153C50;
constexpr uint32_t kEightWaySteps = 0x80153C90;
constexpr uint32_t kMasksA = 0x801538F0, kMasksB = 0x801538F8;
constexpr uint32_t kThirdUpper = 0x80157278, kThirdLower = 0x80157280;
constexpr uint32_t kOwnLowerX = 0x80157288, kOwnLowerZ = 0x80157290, kOwnUpper = 0x80157298;
// Holds the 16-bit direction mask that a paired move keeps between frames.
constexpr uint32_t kSavedInput = 0x8015DC00;

// Adds to the handler fixture the fakes and tables that the turning and pair handlers use. The
// fakes read their answers at call time, so a test can change body_code or step_result between
// frames.
class TurnAndPair : public HandlerTest {
protected:
    int32_t body_code = 0;
    uint32_t step_result = 0;
    std::vector<uint32_t> step_parameters;
    std::vector<std::pair<int32_t, uint32_t>> turns; // (target heading, flags)

    void SetUp() override {
        // The base setup must run first, because the fakes and memory writes below build on it.
        HandlerTest::SetUp();
        // In the MIPS calling convention r4 to r7 carry the first four arguments and r2 the
        // result, so setting r2 is how a fake returns.
        fake(0x800F9D88, [this](uint8_t*, zarnet_context* c) { c->r2 = body_code; });
        fake(0x80142F64, [this](uint8_t*, zarnet_context* c) {
            step_parameters.push_back(U32(c->r5));
            c->r2 = S32(step_result);
        });
        // Every turn must ask for 341 units in r6, about 30 degrees. Checking it inside the fake
        // covers each handler that turns.
        fake(0x800F9494, [this](uint8_t*, zarnet_context* c) {
            turns.push_back({int32_t(U32(c->r5)), U32(c->r7)});
            EXPECT_EQ(U32(c->r6), 341u);
        });
        fake(0x8013EBB4, [this](uint8_t*, zarnet_context* c) { calls.push_back(0x8013EBB4); });
        // The entry tells its own index: a step parameter of 0x105 can only come from direction 5.
        // These tables have to outlast reset(), since tests call it and still rely on them.
        for (uint32_t d = 0; d < 8; ++d) w16(kEightWaySteps + 2 * d, uint16_t(0x100 + d));
        for (uint32_t d = 0; d < 4; ++d) {
            w16(kFourWaySteps + 2 * d, uint16_t(0x10 << d));
            // The extra 7 separates a heading read from the table from one computed as 1024 times
            // the direction.
            w32(kFourWayHeadings + 4 * d, 1024 * d + 7);
            // Sides 0 and 2 move along x, sides 1 and 3 along z.
            w16(kMasksA + 2 * d, d % 2 == 0 ? 0x0200 : 0x0800);
            w16(kMasksB + 2 * d, d % 2 == 0 ? 0x0100 : 0x0400);
        }
        w32(kFourWayHeadings - 4, 3333); // the word a missing direction reads
        f64(kThirdUpper, 100.0), f64(kThirdLower, -100.0);
        // The lower x and z limits differ on purpose of the test values, -150 against -160, so a
        // test against the wrong axis gives a different answer.
        f64(kOwnLowerX, -150.0), f64(kOwnLowerZ, -160.0), f64(kOwnUpper, 150.0);
    }
    // Runs a handler with another index in the block while the record stays that of wrestler 0.
    // The index must be written after build_block, which would otherwise supply its own.
    void frame_as(TranslatedFunc* handler, int32_t index) {
        const uint32_t block = build_block(0);
        w32(block + M::Block::kIndex, uint32_t(index));
        call(handler, {block});
    }
};

// Index 2 folds codes 0 and 3 to 3, and codes 1 and 2 to 2. The other indexes tried here fold onto
// 0 and 1 instead, so code 3 becomes 0 and code 2 becomes 1.
TEST_F(TurnAndPair, DirectionCodeRemappedByIndexToOneSide) {
    const struct {
        int32_t index, code, stored;
    } cases[] = {{2, 0, 3}, {2, 1, 2}, {2, 2, 2}, {2, 3, 3}, {0, 0, 0}, {0, 1, 1},
                 {0, 2, 1}, {0, 3, 0}, {1, 2, 1}, {3, 3, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "index " << c.index << " code " << c.code);
        reset();
        body_code = c.code;
        frame_as(func_8013297C, c.index);
        EXPECT_EQ(me.s16(W::kSavedSector), c.stored);
        EXPECT_EQ(me.sub_state(), 1);
        // The first step only stores the direction; the turn itself starts with the next step.
        EXPECT_TRUE(turns.empty());
    }
}

// Each handler reads the step result in its own way. One tests the low 16 bits, one the bit it
// passed as parameter, and one accepts a bit anywhere. For code 2 the parameter is 0x10 shifted by
// 2, so 0x40 ends the turn and 0x30 does not.
TEST_F(TurnAndPair, TurnTowardEndsOnlyOnTheBitsItTests) {
    const struct {
        const char* name;
        TranslatedFunc* handler;
        int16_t code;
        uint32_t result;
        int16_t state; // 0: stays
    } cases[] = {
        {"801328AC, nothing", func_801328AC, 1, 0, 0},
        {"801328AC, high half only", func_801328AC, 1, 0x10000, 0},
        {"801328AC, low half", func_801328AC, 1, 0x10001, 119},
        {"8013297C, other bits", func_8013297C, 2, 0x10 | 0x20, 0},
        {"8013297C, the parameter's bit", func_8013297C, 2, 0x40, 119},
        {"801327C0, nothing", func_801327C0, 5, 0, 0},
        {"801327C0, any bit", func_801327C0, 5, 0x10000, 120},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        reset();
        turns.clear(), step_parameters.clear();
        // Starting at step 1 skips the choice of direction, so the code written here is the one
        // used.
        me.state(0, 1).set16(W::kSavedSector, uint16_t(c.code));
        // 3 is not among the codes in the table, so finding it in +0x84 proves a fresh write at
        // the end of the turn.
        body_code = 3;
        step_result = c.result;
        frame(c.handler);
        EXPECT_EQ(me.state(), c.state);
        ASSERT_EQ(turns.size(), 1u);
        ASSERT_EQ(step_parameters.size(), 1u);
        // This handler turns toward the block's heading with flag 0x200 and uses the eight-way
        // table. The other two take a heading from the four-way table, so code 1 asks for 1031
        // with flags 0.
        if (c.handler == func_801327C0) {
            EXPECT_EQ(turns[0], (std::pair<int32_t, uint32_t>{int32_t(w32(M::kBlock + M::Block::kHeading)), 0x200u}));
            EXPECT_EQ(step_parameters[0], 0x100u + uint32_t(c.code));
            EXPECT_EQ(me.s16(W::kSavedSector), c.state ? 3 : c.code) << "the body's code once it ends";
        } else {
            EXPECT_EQ(turns[0], (std::pair<int32_t, uint32_t>{1024 * c.code + 7, 0u}));
            EXPECT_EQ(step_parameters[0], 0x10u << c.code);
        }
    }
}

TEST_F(TurnAndPair, TurnTowardPastItsStepsDoesNothing) {
    for (TranslatedFunc* handler : {func_801327C0, func_801328AC, func_8013297C}) {
        reset();
        turns.clear(), step_parameters.clear();
        // Clearing the flag word lets the check below notice even a single bit set by a handler.
        me.state(0, 2).set16(W::kFlagsA, 0);
        step_result = 1;
        frame(handler);
        EXPECT_EQ(me.u16(W::kFlagsA), 0);
        EXPECT_TRUE(turns.empty() && step_parameters.empty() && calls.empty());
        EXPECT_EQ(me.sub_state(), 2);
    }
}

// The expected code is worked out by the game's own two heading functions, so the test fixes how
// they are combined and not a set of numbers.
TEST_F(TurnAndPair, CentreHandlerFacesInwardFromItsPlace) {
    // Standing on the +x axis the way in is the opposite heading: the
    // eight-way code of "toward -x".
    const struct {
        float x, z;
    } places[] = {{300.0f, 0.0f}, {0.0f, 300.0f}, {-300.0f, 0.0f}, {-200.0f, -200.0f}};
    for (const auto& p : places) {
        reset();
        me.place(p.x, p.z);
        frame(func_801327C0);
        // f12 and f14 carry the first two float arguments in this calling convention, so they are
        // set by hand before the call.
        ctx.f12.fl = p.x, ctx.f14.fl = p.z;
        call(func_8013F6E0, {});
        call(func_8013F564, {U32(ctx.r2)});
        EXPECT_EQ(me.s16(W::kSavedSector), int16_t(U32(ctx.r2)));
        EXPECT_EQ(count(0x801509CC), 1);
        EXPECT_TRUE(me.u16(W::kFlagsA) & 1);
    }
}

// The second wrestler is placed from its body point and the first from the second's new place. At
// heading 0 that gives x 11.43 with z 47.77 and 121.27. At 2048 every offset changes sign, giving
// x 8.57 with z -7.77 and -81.27.
TEST_F(TurnAndPair, PairPlacementPutsBothAlongTheSecondsHeading) {
    for (int32_t heading : {0, 2048}) {
        const float s = heading == 0 ? 1.0f : -1.0f;
        reset();
        other.body(10.0f, 20.0f, 5.0f).facing(heading).place(0.0f, 0.0f, 9.0f);
        me.place(0.0f, 0.0f, 4.0f);
        call(func_8012F734, {me.addr(), other.addr()});
        EXPECT_NEAR(other.x(), 10.0f + s * 1.43f, 1e-3);
        EXPECT_NEAR(other.z(), 20.0f + s * 27.77f, 1e-3);
        EXPECT_NEAR(me.x(), other.x(), 1e-3);
        EXPECT_NEAR(me.z(), other.z() + s * 73.5f, 1e-3);
        EXPECT_EQ(me.y(), 4.0f) << "heights stay";
        EXPECT_EQ(other.y(), 9.0f);
    }
}

// State 13 looks at hold bits 1 and 8, and state 12 at 2 and 0x10. A bit that belongs to the other
// state counts as none, so 13 with 2 still starts the plain motion 0x1C27.
TEST_F(TurnAndPair, KeptDistanceMotionByStateAndHolds) {
    const struct {
        int16_t state;
        uint16_t holds;
        int32_t motion;
    } cases[] = {{13, 1, 0x2025}, {13, 8, 0x2021}, {13, 0, 0x1C27}, {13, 2, 0x1C27},
                 {12, 2, 0x2027}, {12, 0x10, 0x2023}, {12, 0, 0x1C29}, {12, 1, 0x1C29}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "state " << c.state << " holds " << c.holds);
        reset();
        me.state(c.state).set16(W::kStateFlags, c.holds);
        frame(func_8012F7C4);
        EXPECT_EQ(started, (std::vector<Started>{{c.motion, 2}}));
        EXPECT_EQ(me.sub_state(), 1);
        EXPECT_EQ(end_flags, std::vector<uint32_t>{0}) << "step 1 runs in the same frame";
    }
}

TEST_F(TurnAndPair, KeptDistancePairMovesTogetherFacingEachOther) {
    other.place(0.0f, 50.0f);
    // The phase acts as the number of moving frames left: two frames of 3.0 along x take the
    // wrestler to 6.0, where it stays.
    me.state(12).set16(W::kPhase, 2).setf(W::kStepX, 3.0f).setf(W::kStepZ, 0.0f).set32(W::kTurn, 0);
    motion_frames = 10;
    frame(func_8012F7C4);
    EXPECT_NEAR(me.x(), 3.0f, 1e-4);
    EXPECT_NEAR(other.x(), 3.0f, 1e-3);
    EXPECT_NEAR(other.z(), 50.0f, 1e-3) << "the distance of the state's start is kept";
    EXPECT_EQ(other.facing(), -2048) << "half a turn, kept in the signed range";
    frame(func_8012F7C4);
    EXPECT_NEAR(me.x(), 6.0f, 1e-4);
    // Once the counter is spent the pair stays but is still confined and the
    // end is still asked for.
    for (int f = 0; f < 2; ++f) frame(func_8012F7C4);
    EXPECT_NEAR(me.x(), 6.0f, 1e-4);
    EXPECT_EQ(count(0x8013EBB4), 4);
    EXPECT_EQ(end_flags.size(), 4u);
}

// The opponent's hold bits decide the group at the start. Only state 14 without a hold lifts the
// wrestler, and its group changes again from 0x08 to 0x20 by the second frame.
TEST_F(TurnAndPair, MotionAfterTheOpponentsGroupAndEnd) {
    const struct {
        int16_t state;
        uint16_t opponent_holds;
        uint16_t group;   // +0x5C & 0x78 after step 0
        bool lifted;      // own hold bit 2 set
        uint32_t flags;
    } cases[] = {{14, 1, 0x40, false, 0xA53}, {14, 0, 0x08, true, 0xA53}, {15, 0x10, 0x40, false, 0xA54}, {15, 0, 0x08, false, 0xA54}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "state " << c.state);
        reset();
        me.state(c.state).set16(W::kFlagsA, 0x08);
        // The started motion is the opponent's plus one, here 701. The same holds in the
        // opponent-led sequence below.
        other.set16(W::kStateFlags, c.opponent_holds).set16(W::kMotion, 700);
        frame(func_8012F980);
        EXPECT_EQ(started, (std::vector<Started>{{701, 2}}));
        EXPECT_EQ(me.u16(W::kFlagsA) & 0x78, c.group);
        EXPECT_EQ((me.u16(W::kStateFlags) & 4) != 0, c.lifted);
        // Moves the motion to frame 35 so that the second call runs the later part. There the end
        // flags depend on the state alone: 0xA53 for 14 and 0xA54 for 15.
        me.set16(W::kFrame, 35);
        frame(func_8012F980);
        EXPECT_EQ(end_flags, std::vector<uint32_t>{c.flags});
        EXPECT_TRUE(me.u16(W::kFlagsA) & 0x100);
        EXPECT_EQ(me.u16(W::kFlagsA) & 0x78, c.lifted ? 0x20 : c.group);
    }
}

// The steps build on each other, so the order of the frames matters. Each switch adds one to the
// motion the opponent has at that moment, which is why 910 leads to 911 although 910 was set a
// frame earlier.
TEST_F(TurnAndPair, OpponentLedSequence) {
    other.set16(W::kMotion, 900);
    motion_frames = 2;
    frame(func_8012FE74);
    EXPECT_EQ(started, (std::vector<Started>{{901, 3}}));
    other.set16(W::kMotion, 910).set16(W::kProgress, 1);
    frame(func_8012FE74); // one frame left: waits
    EXPECT_EQ(me.sub_state(), 1);
    frame(func_8012FE74);
    EXPECT_EQ(me.facing(), -1024);
    EXPECT_EQ(started.back(), (Started{911, 1}));
    frame(func_8012FE74);
    EXPECT_EQ(me.sub_state(), 2) << "no outcome bit yet";
    // Progress 2 carries the outcome bit that the value 1 lacked, and this lets the sequence leave
    // step 2.
    other.set16(W::kMotion, 920).set16(W::kProgress, 2);
    frame(func_8012FE74);
    EXPECT_EQ(started.back(), (Started{921, 3}));
    EXPECT_EQ(me.sub_state(), 3);
    me.state(18, 3);
    frame(func_8012FE74);
    EXPECT_EQ(end_flags.back(), 0xA56u);
    EXPECT_TRUE(me.u16(W::kFlagsC) & 0x20);
}

// The word ends up with exactly one of the side's two masks, and the result is 0 for the preferred
// one and 1 for the other. State 17 prefers the first mask table, other states the second, so
// 0x0400 gives 0 in state 16 on side 1. With no usable bit the position decides: x at -50 gives
// 0x0200, x at 50 gives 0x0100.
TEST_F(TurnAndPair, InputNormaliserSettlesOnOneMask) {
    const struct {
        const char* name;
        int16_t state, side;
        uint16_t input;
        float x, z;
        uint16_t kept;
        uint32_t result;
    } cases[] = {
        {"preferred kept", 17, 0, 0x0200, 0, 0, 0x0200, 0},
        {"other mask", 17, 0, 0x0100, 0, 0, 0x0100, 1},
        {"B preferred outside 17", 16, 1, 0x0400, 0, 0, 0x0400, 0},
        {"A outside 17", 16, 1, 0x0800, 0, 0, 0x0800, 1},
        {"off-axis bits dropped, the side's fallback", 17, 0, 0x0800, -50, 0, 0x0200, 0},
        {"none, side 0, x below 0", 17, 0, 0, -50, 0, 0x0200, 0},
        {"none, side 0, x above 0", 17, 0, 0, 50, 0, 0x0100, 1},
        {"none, side 1, z above 0", 16, 1, 0, 0, 50, 0x0800, 1},
        {"none, side 3, z below 0", 16, 3, 0, 0, -50, 0x0400, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        reset();
        me.state(c.state).set16(W::kSavedSector, uint16_t(c.side)).place(c.x, c.z);
        w16(kSavedInput, c.input);
        call(func_8013000C, {me.addr(), other.addr(), kSavedInput});
        EXPECT_EQ(w16(kSavedInput), c.kept);
        EXPECT_EQ(U32(ctx.r2), c.result);
    }
    // Without a pad direction a third wrestler beyond the line decides: away
    // from the mask it stands in.
    for (const float third_x : {-40.0f, 40.0f}) {
        reset();
        // At z 120 the third wrestler is past the line at 100. Standing at x -40 it occupies the
        // 0x0200 side, so the normaliser picks 0x0100, which is the second choice in state 17 and
        // returns 1.
        enter(2, third_x, 120.0f).set16(W::kFlagsA, 0x08);
        me.state(17).set16(W::kSavedSector, 0);
        w16(kSavedInput, 0);
        call(func_8013000C, {me.addr(), other.addr(), kSavedInput});
        EXPECT_EQ(w16(kSavedInput), third_x < 0 ? 0x0100 : 0x0200);
        EXPECT_EQ(U32(ctx.r2), third_x < 0 ? 1u : 0u);
    }
}

// The scan returns the mask of the side where a third wrestler stands, or 0. The edge test returns
// 0 inside the limits, 1 past them, and 2 when a third wrestler is also in that direction.
TEST_F(TurnAndPair, ThirdWrestlerScanAndEdgeTest) {
    // Wrestler 2 beyond the upper line on side 0, left of the wrestler.
    Wrestler third = enter(2, -40.0f, 120.0f);
    third.set16(W::kFlagsA, 0x08);
    me.set16(W::kSavedSector, 0);
    call(func_8013026C, {me.addr(), other.addr()});
    EXPECT_EQ(U32(ctx.r2), 0x0200u);
    third.set16(W::kFlagsA, 0);
    call(func_8013026C, {me.addr(), other.addr()});
    EXPECT_EQ(U32(ctx.r2), 0u) << "no side group: not counted";
    third.set16(W::kFlagsA, 0x10).set16(W::kSlot, 0xFFFF);
    call(func_8013026C, {me.addr(), other.addr()});
    EXPECT_EQ(U32(ctx.r2), 0u) << "out of use";
    // The record is put back in use before the next case, so that only its position can explain
    // the 0.
    third.set16(W::kSlot, 2);
    third.body(-40.0f, 100.0f);
    call(func_8013026C, {me.addr(), other.addr()});
    EXPECT_EQ(U32(ctx.r2), 0u) << "on the line is not beyond it";
    // Further left, where a leftward move from the lower x line meets it.
    third.body(-300.0f, 120.0f);

    // The third wrestler stays at x -300 for all these cases, as nothing here resets it. Limits
    // are strict: -151 is past -150 but -150 itself is not. The side picks the axis, so on side 1
    // an x of -200 does not matter.
    const struct {
        const char* name;
        int16_t side;
        float x, z;
        uint32_t input, result;
    } cases[] = {
        {"no direction bit", 0, -200, 0, 0x0008, 0},
        {"left past the lower x line, third there", 0, -151, 0, 0x0200, 2},
        {"right past the upper line", 2, 151, 0, 0x0100, 1},
        {"on the line", 0, -150, 0, 0x0200, 0},
        {"down past the lower z line", 1, 0, -161, 0x0400, 1},
        {"up past the upper line", 3, 0, 151, 0x0800, 1},
        {"x past but moving along z", 1, -200, 0, 0x0200, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        me.set16(W::kSavedSector, uint16_t(c.side)).body(c.x, c.z);
        call(func_80130488, {me.addr(), other.addr(), c.input});
        EXPECT_EQ(U32(ctx.r2), c.result);
    }
}

// Follows the move through its steps: 0x1C42 at the start, 0x1C44 while moving, and 0x1C46 once
// the edge stops it.
TEST_F(TurnAndPair, DirectedPairMoveStopsAtTheEdge) {
    // Side 0, pad right: the preferred mask outside state 17 is B (right).
    me.state(16).set16(W::kSector, 0).body(140.0f, 0.0f);
    w16(input_row(0) + M::Row::kHeldOrPrevious, 0x0100);
    motion_frames = 1;
    frame(func_8012FB44);
    EXPECT_EQ(started, (std::vector<Started>{{0x1C42, 2}}));
    EXPECT_EQ(w16(kSavedInput), 0x0100);
    EXPECT_EQ(count(0x80145840), 1);
    frame(func_8012FB44);
    EXPECT_EQ(started.back(), (Started{0x1C44, 1}));
    EXPECT_EQ(me.facing(), -1024);
    // Speed 2.0 along the heading of pad code 1 (right).
    float expected[4];
    // The game's own function turns heading and speed into a step vector at a scratch place behind
    // the block. The float goes in as its bit pattern because the argument registers hold
    // integers.
    call(func_8013F7B8, {uint32_t(1024 + 7), game_code::float_to_bits(2.0f), M::kBlock + 0x100});
    expected[0] = zarnet_mem::read_f32(rdram, at(M::kBlock + 0x100));
    EXPECT_EQ(me.f32(W::kStepX), expected[0]);
    // Step 2: the body point past the upper line with the pad toward it.
    me.body(160.0f, 0.0f);
    frame(func_8012FB44);
    EXPECT_EQ(started.back(), (Started{0x1C46, 3}));
    EXPECT_EQ(me.sub_state(), 3);
    frame(func_8012FB44);
    EXPECT_EQ(end_flags.back(), 0x80u);
}

TEST_F(TurnAndPair, DirectedPairMoveWithoutPadReadsTheWordBeforeTheHeadings) {
    me.state(16).set16(W::kSector, 0).set16(W::kFlagsA, 0).body(0.0f, 0.0f);
    w16(kSavedInput, 0);
    // Enters at step 1, so the normaliser of the first step does not replace the empty pad word.
    me.state(16, 1).set16(W::kMotion, 0x1C42);
    motion_frames = 0;
    frame(func_8012FB44);
    call(func_8013F7B8, {3333u, game_code::float_to_bits(2.0f), M::kBlock + 0x100});
    // With no direction bit the heading is the 3333 that SetUp stored, so both components must
    // match the vector for that number; x lies at offset 0 and z at offset 8.
    EXPECT_EQ(me.f32(W::kStepX), zarnet_mem::read_f32(rdram, at(M::kBlock + 0x100)));
    EXPECT_EQ(me.f32(W::kStepZ), zarnet_mem::read_f32(rdram, at(M::kBlock + 0x108)));
}

} // namespace
