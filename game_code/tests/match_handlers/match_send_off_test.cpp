// The send-off (wrestler 0 holding wrestler 1) and its direction test.
#include <cmath>

#include "match_handler_fixture.hpp"

// Steps the handler func_8012DDA0 on a pair of wrestlers and calls the direction test
// func_8012E9C0 on its own. In the SendOff tests a fake stands in for the direction test: it
// records the direction, passes chosen signal bits to the partner and returns a chosen answer, so
// the handler's choice can be checked without the position limits. The SendDirection tests call
// the real one through try_direction, with limits written into memory. start() resets the fixture
// and binds both wrestlers again, so whatever a case needs must be written after it.
GAME_DECL(8012DDA0);
GAME_DECL(8012E9C0);

namespace {

using namespace match_handler_test;

constexpr uint32_t kOddHeadings = 0x80153C40;
// Eight headings, one per direction: 512 * k, so direction 2 is 1024, the back of heading 0 is
// direction 4 (2048), and a full turn is 4096.
constexpr uint32_t kDirectionHeadings = 0x80153C70;
// Distance between the pair as a float. The first step stores it and the carry in sub-state 1
// keeps to it, so the tests expect 30, the gap that start() leaves.
constexpr uint32_t kKeptDistance = 0x8015DBE0;

class SendOff : public HandlerTest {
protected:
    std::vector<int32_t> tested; // directions handed to the direction test
    bool use_real_test = false;
    int32_t test_result = 0;
    uint16_t test_signals = 0;

    void SetUp() override {
        HandlerTest::SetUp();
        for (uint32_t k = 0; k < 8; ++k) w32(kDirectionHeadings + 4 * k, 512 * k);
        for (uint32_t q = 0; q < 4; ++q) {
            w32(kQuarterHeadings + 4 * q, 1024 * q);
            w32(kOddHeadings + 4 * q, 512 + 1024 * q);
        }
        // The heading toward quarter q's reference point: odd direction 2q + 1.
        fake(0x80142F20, [](uint8_t*, zarnet_context* c) { c->r2 = at(512 * (2 * U32(c->r5) + 1)); });
        // The signals go to the partner's kProgress and not into the return value, because after
        // an answer of 1 the handler tells the kind of target by those bits.
        fake(0x8012E9C0, [this](uint8_t* rd, zarnet_context* c) {
            if (use_real_test) return func_8012E9C0(rd, c);
            tested.push_back(int32_t(U32(c->r5)));
            other.set_bits16(W::kProgress, test_signals);
            c->r2 = at(uint32_t(test_result));
        });
        for (uint32_t vram : {0x8013EB40u, 0x8013EBB4u}) capture(vram, 2);
        fake(0x8012F734, [this](uint8_t*, zarnet_context*) { calls.push_back(0x8012F734); });
        // Adds the second argument to the address, so that count(0x800FA2D8 + 4) finds the calls
        // made with argument 4.
        fake(0x800FA2D8, [this](uint8_t*, zarnet_context* c) { calls.push_back(0x800FA2D8 + U32(c->r5)); });
        start();
    }
    // Puts the partner 30 units further along z and sets states 30 and 10. The scripted answer
    // goes back to 0, a refusal, so a test that wants a target must set test_result afterwards.
    void start(float x = 0.0f, float z = 0.0f) {
        reset();
        me = enter(0, x, z);
        other = enter(1, x, z + 30.0f);
        other.state(10);
        me.state(30);
        tested.clear();
        use_real_test = false;
        test_result = 0, test_signals = 0;
        // Neither wrestler is one that turns freely (profile bit 0x2000).
        for (uint32_t k = 0; k < 2; ++k) w32(M::kParamRows + M::Param::kSize * k + M::Param::kOptions, 0x2000);
    }
    void pad(uint16_t bits) { w16(input_row(0) + M::Row::kHeldOrPrevious, bits); }
    void step() { frame(func_8012DDA0); }
    int placements(uint32_t vram) const {
        int n = 0;
        for (const CapturedCall& c : captured) n += c.vram == vram;
        return n;
    }
};

// Directions are eighths of a turn, and one close to the own heading is replaced. With heading 0,
// pad down-left is 2560, which is 1536 away, and stays 5; pad up-right is 512, inside 768, and
// becomes 3. With the partner's quarter the expected direction lies opposite to 2q + 1 unless the
// wrestler faces that way: quarter 3 has 7, and the table wants 3.
TEST_F(SendOff, DirectionFromThePadOrTheBackWithTheTurnAwayReplacement) {
    struct Case {
        const char* name;
        int32_t heading;
        uint16_t pad;
        bool from_quarter;
        int16_t partner_quarter;
        int32_t direction;
    } cases[] = {
        {"no pad: the even direction at the back", 0, 0, false, 0, 4},
        {"no pad, turned a little: still the nearest even", 300, 0, false, 0, 4},
        {"pad right away from the heading", 0, 0x0100, false, 0, 2},
        {"pad up, the heading itself: the even one behind", 0, 0x0800, false, 0, 4},
        {"pad up-right, within 768: the odd one behind", 0, 0x0900, false, 0, 3},
        {"pad down-left", 0, 0x0600, false, 0, 5},
        {"from the partner's quarter", 0, 0x0100, true, 0, 5},
        {"from the partner's quarter 3", 0, 0, true, 3, 3},
        {"from the partner's quarter, turned to it: the odd one behind", 2560, 0, true, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        start();
        me.facing(c.heading).set32(W::kFlags50, c.from_quarter ? 0x100 : 0);
        other.set16(W::kSavedSector, uint16_t(c.partner_quarter));
        pad(c.pad);
        step();
        ASSERT_EQ(tested, (std::vector<int32_t>{c.direction}));
        EXPECT_EQ(started.front(), (Started{c.from_quarter ? 7203 : 7193, 2}));
        // The quarter that was read as input is overwritten by the result. Integer halving maps
        // both directions of a quarter to it: 4 and 5 give 2.
        EXPECT_EQ(other.s16(W::kSavedSector), c.direction / 2);
        EXPECT_EQ(me.sub_state(), 1);
        EXPECT_FLOAT_EQ(f32(kKeptDistance), 30.0f);
    }
}

TEST_F(SendOff, RefusedDirectionTurnsOrSendsTheShortVariant) {
    struct Case {
        const char* name;
        uint32_t flags50;
        uint32_t own_profile, partner_profile;
        // A nonzero location also makes the loop below set heading 2048 and hold pad up-right.
        // That is direction 1 (512), 1536 away from the heading, so it is outside 768 and stays
        // odd.
        uint16_t location;
        uint8_t length;
        // The heading difference split over the motion length: (1024 - 2048) / 8 = -128, or the
        // whole -1024 when the length is 0. The short variants leave it at 0.
        int32_t turn;
        // Expected kFlags5A of the partner. Bit 0x40 comes with own bit 0x4, since length 8
        // without that bit still gives 0x22. Bit 0x8 in place of 0x2 means the partner aims at its
        // quarter, and sub-state 1 reads it later to set the turn.
        uint16_t partner_moving;
        Started motion;
        int16_t sub;
    } cases[] = {
        // Heading 0, pad right: direction 2 (1024) against the back (2048).
        {"a zero motion length divides by 1", 0, 0x2000, 0x2000, 0, 0, -1024, 0x22, {7193, 2}, 1},
        {"turn step over the motion length", 0x4, 0x2000, 0x2000, 0, 8, -128, 0x62, {7193, 2}, 1},
        {"odd direction at the edge aims at the quarter", 0, 0x2000, 0x2000, 0x8, 8, 0, 0x28, {7193, 2}, 1},
        {"partner without the free turn: short variant", 0, 0x2000, 0, 0, 8, 0, 0x22, {7201, 2}, 7},
        {"short variant from the quarter", 0x100, 0x2000, 0, 0, 8, 0, 0x22, {7205, 2}, 7},
        {"own bit 0 against a partner without the mode flag", 0x1, 0x2000, 0, 0, 8, -128, 0x22, {7193, 2}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        start();
        motion_frames = 3;
        me.set32(W::kFlags50, c.flags50).set16(W::kFlagsA, c.location).set8(W::kFrameCount, c.length);
        w32(M::kParamRows + M::Param::kOptions, c.own_profile);
        w32(M::kParamRows + M::Param::kSize + M::Param::kOptions, c.partner_profile);
        // The edge case wants an odd direction: pad up-right away from the heading.
        if (c.location) me.facing(2048), pad(0x0900);
        else pad(0x0100);
        step();
        EXPECT_EQ(me.s32(W::kTurn), c.turn);
        EXPECT_EQ(other.u16(W::kFlags5A), c.partner_moving);
        EXPECT_EQ(started.back(), c.motion);
        EXPECT_EQ(me.sub_state(), c.sub);
        EXPECT_EQ((me.u32(W::kFlags50) & 0x01000000) != 0, !(c.own_profile & 0x2000));
    }
}

// The signal bits decide where an accepted direction leads: 0x1, 0x40 or 0x100 to states 13 and
// 14, 0x2, 0x80 or 0x200 to 15 and 16, while 0x4 or 0x8 keeps state 30 and goes to sub-state 4.
// The row 0x140 expects flag 0x1, so 0x40 comes before 0x100.
TEST_F(SendOff, FoundTargetLinksThePairOrStartsTheJointMove) {
    struct Case {
        uint16_t signals;
        int16_t state, partner_state;
        uint16_t state_flags;
    } cases[] = {
        {0x40, 13, 14, 0x1}, {0x100, 13, 14, 0x8}, {0x140, 13, 14, 0x1}, {0x1, 13, 14, 0},
        {0x80, 15, 16, 0x2}, {0x200, 15, 16, 0x10}, {0x2, 15, 16, 0}, {0x4, 30, 10, 0}, {0x8, 30, 10, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.signals);
        start();
        test_result = 1, test_signals = c.signals;
        step();
        EXPECT_EQ(me.state(), c.state);
        EXPECT_EQ(other.state(), c.partner_state);
        EXPECT_EQ(me.u16(W::kStateFlags), c.state_flags);
        if (c.state == 30) EXPECT_EQ(me.sub_state(), 4);
    }
}

TEST_F(SendOff, TurnAndCarryUntilTheMotionEnds) {
    start();
    motion_frames = 3;
    me.set8(W::kFrameCount, 4);
    pad(0x0100);
    step(); // direction 2: turn step (1024 - 2048) / 4
    ASSERT_EQ(me.s32(W::kTurn), -256);
    const int before = placements(0x8013EB40);
    step();
    EXPECT_EQ(me.facing(), -256);
    EXPECT_EQ(other.facing(), -256);
    // Own position kept at the stored distance from the partner along its heading.
    EXPECT_NEAR(std::hypot(me.f32(W::kPosX) - other.f32(W::kPosX), me.f32(W::kPosZ) - other.f32(W::kPosZ)), 30.0f,
                1e-3f);
    EXPECT_EQ(placements(0x8013EB40), before + 1);
    EXPECT_EQ(me.sub_state(), 1);
    step();
    step();
    EXPECT_EQ(me.sub_state(), 2);
    EXPECT_EQ(started.back(), (Started{7195, 0}));
    step();
    step();
    EXPECT_EQ(me.state(), 51) << "the end-of-motion routine hands over";
    EXPECT_EQ(end_flags.back(), 0u);

    // A partner aiming at its quarter sets the turn from the countdown (0 -> 1).
    start();
    me.state(30, 1).set16(W::kFramesLeft, 0).set16(W::kMotion, 7193);
    // Quarter 1 is 1536 both in kOddHeadings (512 + 1024) and from the faked 0x80142F20 (512 * 3),
    // so the expected turn is the same whichever of them is read.
    other.set16(W::kFlags5A, 0x8).set16(W::kSavedSector, 1).facing(0);
    step();
    EXPECT_EQ(me.s32(W::kTurn), 1536) << "toward quarter 1 (1536) over one frame";
    EXPECT_EQ(started.back(), (Started{7195, 0}));

    // A reversal signal on the partner holds the wrestler in sub-state 1.
    for (uint32_t flags : {0x01000000u, 0x01000100u}) {
        start();
        me.state(30, 1).set16(W::kFramesLeft, 0).set32(W::kFlags50, flags);
        other.set8(W::kResult, 0x4);
        step();
        EXPECT_EQ(started.back(), (Started{7198, 0}));
        EXPECT_EQ(me.sub_state(), 1);
        EXPECT_EQ(count(0x8012F734), (flags & 0x100) ? 1 : 0);
        EXPECT_TRUE(captured.empty()) << "no carry in that frame";
    }
}

// A countdown of 0 ends the wait on the first step. Both wrestlers then turn by 2048, half a turn.
// Bit 24 on the partner picks motion 7199 over 7195 and adds a second call of 0x800FA2D8, with
// argument 5.
TEST_F(SendOff, AfterAReversalTheHitAndTheTurnAround) {
    for (bool partner_bit24 : {false, true}) {
        SCOPED_TRACE(partner_bit24);
        start();
        me.state(30, 3).set16(W::kFramesLeft, 0).facing(100);
        other.facing(200).set32(W::kFlags50, partner_bit24 ? 0x01000000 : 0);
        step();
        EXPECT_EQ(count(0x801256C4), 1);
        EXPECT_EQ(me.facing(), 2148);
        EXPECT_EQ(other.facing(), 2248);
        EXPECT_EQ(started.back(), (Started{partner_bit24 ? 7199 : 7195, 0}));
        EXPECT_EQ(count(0x800FA2D8 + 4), 1);
        EXPECT_EQ(count(0x800FA2D8 + 5), partner_bit24 ? 1 : 0);
        EXPECT_EQ(me.sub_state(), 2);
    }
}

class SendDirection : public SendOff {
protected:
    void SetUp() override {
        SendOff::SetUp();
        use_real_test = true;
        // Limits that the cases below cross or not.
        for (uint32_t a = 0x801570E0; a <= 0x80157248; a += 8) f64(a, 0.0);
    }
    struct Outcome {
        uint32_t v0;
        uint16_t signals;
        float tx, tz; // the target point
        std::vector<Started> motions;
    };
    // The direction test leaves a step vector, so the target is rebuilt as position plus 15 steps:
    // from x = 150 to 190 one step is 40 / 15. Clearing started ties the motions to this call;
    // kProgress is not cleared, so earlier signal bits show up in the outcome.
    Outcome try_direction(int32_t d) {
        started.clear();
        const uint32_t v0 = call(func_8012E9C0, {build_block(0), uint32_t(d)});
        return {v0, other.u16(W::kProgress), me.f32(W::kPosX) + 15.0f * me.f32(W::kStepX),
                me.f32(W::kPosZ) + 15.0f * me.f32(W::kStepZ), started};
    }
};

TEST_F(SendDirection, BranchesByLocationWithTheirLimits) {
    struct Case {
        const char* name;
        uint16_t location;
        int32_t d;
        float x, z;
        // The distance is measured from 512 * d. For d = 1 and heading 1280 it is 768, which is
        // already too far; for d = 2 and heading 2560 it is 1536.
        int32_t heading;
        uint8_t setup;
        uint32_t rule;
        std::vector<std::pair<uint32_t, double>> limits;
        uint32_t v0;
        uint16_t signals;
        float tx, tz;
        bool motion;
    } cases[] = {
        {"edge, even", 0x8, 2, 150, 10, 1024, 0, 0, {{0x80157118, 100.0}}, 1, 0x1, 190, 10, false},
        {"edge, even, not beyond the limit", 0x8, 2, 50, 10, 1024, 0, 0, {{0x80157118, 100.0}}, 0, 0, 0, 0, false},
        {"edge, even, heading too far", 0x8, 2, 150, 10, 2560, 0, 0, {{0x80157118, 100.0}}, 0, 0, 0, 0, false},
        {"edge, even, under the rule", 0x8, 2, 150, 10, 1024, 0, 0x400, {{0x80157118, 100.0}}, 0, 0, 0, 0, false},
        {"edge, special layout of quarter 0 under the rule", 0x8, 0, 5, 150, 0, 4, 0x400,
         {{0x80157110, 100.0}, {0x80157130, 20.0}}, 1, 0x40, 5, 190, false},
        {"edge, odd", 0x8, 1, 150, 150, 512, 0, 0, {{0x801570E0, 100.0}}, 1, 0x4, 190, 190, true},
        {"edge, odd, heading 768 away", 0x8, 1, 150, 150, 1280, 0, 0, {{0x801570E0, 100.0}}, 0, 0, 0, 0, false},
        {"side, odd", 0x20, 3, 0, 0, 1024, 0, 0, {}, 0, 0, 0, 0, false},
        {"side, special layout", 0x20, 2, 50, 300, 1024, 4, 0,
         {{0x80157138, 200.0}, {0x80157140, 0.0}, {0x80157148, 100.0}}, 1, 0x2, -180, 300, false},
        {"side, window of quarter 0", 0x20, 0, 50, 60, 0, 0, 0,
         {{0x80157160, 0.0}, {0x80157168, 100.0}, {0x80157170, 0.0}, {0x80157178, 100.0}}, 1, 0x2, 50, -320, false},
        {"side, window edge is strict", 0x20, 0, 100, 60, 0, 0, 0,
         {{0x80157160, 0.0}, {0x80157168, 100.0}, {0x80157170, 0.0}, {0x80157178, 100.0}, {0x801571E0, -1000.0}}, 0,
         0, 0, 0, false},
        {"side, far rope of quarter 2", 0x20, 4, 10, -300, 2048, 0, 0,
         {{0x801571E0, 0.0}, {0x80157218, -200.0}}, 1, 0x8, 10, -488, true},
        {"side, near rope of quarter 3", 0x20, 6, -300, 10, 3072, 0, 0, {{0x801571E0, 0.0}, {0x801571F0, -200.0}}, 1,
         0x8, -100, 10, true},
        {"side, near rope of quarter 0 fails", 0x20, 0, 10, 10, 0, 0, 0, {{0x801571E0, 0.0}}, 0, 0, 0, 0, false},
        {"corner, quarter 2", 0x40, 4, 10, -50, 2048, 0, 0x400, {{0x80157228, 100.0}, {0x80157240, 0.0}}, 1, 0x80, 10,
         270, false},
        {"corner, quarter 1", 0x40, 2, 150, -50, 1024, 0, 0, {{0x80157228, 100.0}, {0x80157230, 100.0}}, 1, 0x100, 100,
         -50, false},
        {"corner, quarter 1 under the rule", 0x40, 2, 150, -50, 1024, 0, 0x400,
         {{0x80157228, 100.0}, {0x80157230, 100.0}}, 0, 0, 0, 0, false},
        {"corner, odd direction", 0x40, 3, 150, -50, 1536, 0, 0, {{0x80157228, 100.0}}, 0, 0, 0, 0, false},
        {"no location", 0, 2, 150, 10, 1024, 0, 0, {{0x80157118, 100.0}}, 0, 0, 0, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        start(c.x, c.z);
        for (uint32_t a = 0x801570E0; a <= 0x80157248; a += 8) f64(a, 0.0);
        // Has to follow the zero fill, which removes the limits of the row before and would wipe
        // these too.
        for (auto [a, v] : c.limits) f64(a, v);
        w8(M::kSetupByte, c.setup);
        w32(M::kRuleWord, c.rule);
        me.set16(W::kFlagsA, c.location).set32(W::kFlags50, 0x4).facing(c.heading);
        const Outcome o = try_direction(c.d);
        EXPECT_EQ(o.v0, c.v0);
        EXPECT_EQ(o.signals, c.signals);
        EXPECT_EQ(!o.motions.empty(), c.motion);
        if (c.v0 != 1) continue;
        EXPECT_NEAR(o.tx, c.tx, 1e-3f);
        EXPECT_NEAR(o.tz, c.tz, 1e-3f);
        EXPECT_EQ(me.s16(W::kPhase), 15);
        EXPECT_EQ(me.s16(W::kSavedSector), c.d / 2);
        EXPECT_EQ(other.s16(W::kSavedSector), c.d / 2);
        if (c.motion) EXPECT_EQ(o.motions, (std::vector<Started>{{7211, 2}}));
    }
    w8(M::kSetupByte, 0);
    w32(M::kRuleWord, 0);
}

TEST_F(SendDirection, RefusedWithoutTheSendFlagOrForAHeavyPartner) {
    // Position, limit, location and heading are those of the accepted edge row, so a refusal here
    // comes from the flags alone.
    start(150, 10);
    f64(0x80157118, 100.0);
    me.set16(W::kFlagsA, 0x8).facing(1024);
    EXPECT_EQ(try_direction(2).v0, 0u) << "own +0x50 bit 2 clear";
    me.set32(W::kFlags50, 0x02000004);
    w32(M::kParamRows + M::Param::kSize + M::Param::kOptions, 0x4);
    EXPECT_EQ(try_direction(2).v0, 0u) << "partner profile bit 2 with own bit 25";
    // The partner's profile bit 2 stays set. Clearing own bit 25 is enough to be accepted, so this
    // refusal needs both bits.
    me.set32(W::kFlags50, 0x4);
    EXPECT_EQ(try_direction(2).v0, 1u);
}

TEST_F(SendDirection, APathWithoutAMotionStartsNoneEvenWithSignalsAlreadySet) {
    start(150, 10);
    f64(0x80157118, 100.0);
    me.set16(W::kFlagsA, 0x8).set32(W::kFlags50, 0x4).facing(1024);
    // In the table above, 0x8 goes with motion 7211. Here it is set beforehand and the result is
    // 0x8 | 0x1 = 0x9: new bits join the old ones, and starting a motion depends on the path
    // taken, not on the bits.
    other.set16(W::kProgress, 0x8);
    const Outcome o = try_direction(2);
    EXPECT_EQ(o.v0, 1u);
    EXPECT_EQ(o.signals, 0x9);
    EXPECT_TRUE(o.motions.empty());
}

TEST_F(SendDirection, TheJointMoveLastsFifteenStepsThenWaitsForTheMotion) {
    start(150, 10);
    f64(0x80157118, 100.0);
    me.set16(W::kFlagsA, 0x8).set32(W::kFlags50, 0x4).set16(W::kSavedSector, 1).facing(1024);
    me.state(30, 4);
    ASSERT_EQ(try_direction(2).v0, 1u);
    other.set16(W::kProgress, 0x8); // the partner is pressed against the ropes
    motion_frames = 30;
    me.set16(W::kFramesLeft, 30);
    moves.clear();
    for (int f = 0; f < 20; ++f) step();
    // The countdown runs on past zero: 15 - 20 = -5. The wrestler moves in 15 steps and then rests
    // at x = 190, while the partner is still placed in each of the 20.
    EXPECT_EQ(me.s16(W::kPhase), -5);
    EXPECT_EQ(moves_of(me.addr()).size(), 15u);
    EXPECT_NEAR(me.f32(W::kPosX), 190.0f, 1e-3f);
    EXPECT_NEAR(me.f32(W::kPosZ), 10.0f, 1e-3f);
    EXPECT_EQ(other.facing(), me.facing() + 2048);
    EXPECT_EQ(placements(0x8013EBB4), 20);
    EXPECT_EQ(captured.back().words[4], 0xC00u) << "odd quarter";
    EXPECT_EQ(end_flags, std::vector<uint32_t>(20, 0x80));
    EXPECT_EQ(me.state(), 30) << "the motion still runs";
}

} // namespace
