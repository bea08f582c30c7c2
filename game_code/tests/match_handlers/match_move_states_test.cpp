// Move states: the approach plan by move index, the turn and slide frames,
// the hit query codes, the hit states and the hit applied by the target's
// state, the move handlers' hit and no-hit endings, and the lock of 150
// frames with its break.
#include <cmath>

#include "match_handler_fixture.hpp"

GAME_DECL(80149894);
GAME_DECL(8014A0B0);
GAME_DECL(8014A3DC);
GAME_DECL(8014A600);
GAME_DECL(8014A740);
GAME_DECL(8014ACEC);
GAME_DECL(8014B670);

namespace {

using namespace match_handler_test;

constexpr uint32_t kEntryAt = 0x80310000, kReachFactors = 0x80154520;
constexpr uint32_t kBase10 = 0x80153C10, kBase30 = 0x80153C30, kBase40 = 0x80153C40;
constexpr uint32_t kSlideFrames = 0x88, kTurnFrames = 0x8A, kPlanned = 0xA0, kPlanX = 0x28C, kPlanZ = 0x294;
constexpr uint32_t kPlan = 0x6B, kRise = 0x280;

class MoveStates : public HandlerTest {
protected:
    std::vector<int32_t> codes; // hit codes asked
    int32_t hit_slot = -1, fall_bits = 0, quick_tap = 0;
    std::vector<uint16_t> zone_during; // the opponent's +0x5C during a query

    void SetUp() override {
        HandlerTest::SetUp();
        fake(0x80133D2C, [this](uint8_t*, zarnet_context* c) {
            codes.push_back(int32_t(U32(c->r5)));
            zone_during.push_back(other.u16(W::kFlagsA));
            c->r2 = at(uint32_t(hit_slot));
        });
        fake(0x80135B60, [this](uint8_t*, zarnet_context* c) { c->r2 = at(uint32_t(fall_bits)); });
        fake(0x80144414, [this](uint8_t*, zarnet_context* c) { c->r2 = at(uint32_t(quick_tap)); });
        for (uint32_t vram : {0x80135A34u, 0x80130968u, 0x8001606Cu, 0x800FA338u, 0x800FB3D4u, 0x8014A0B0u}) {
            capture(vram, 0);
        }
        f64(0x80158188, 0.5);
        restart();
    }
    void restart() {
        reset();
        codes.clear(), zone_during.clear();
        hit_slot = -1, fall_bits = 0, quick_tap = 0;
        me.set32(W::kEntry, kEntryAt);
        for (uint32_t o = 0; o < 32; o += 4) w32(kEntryAt + o, 0);
        w16(kEntryAt + M::Entry::kValue, 100);
        w8(kEntryAt + 0x10, 1); // aim at the body point
        wf(kReachFactors, 1.0f);
        w8(M::kParamRows + M::Param::kFactor, 0);
        other.pose_at(0.0f, 100.0f);
    }
    void wf(uint32_t a, float v) { w32(a, float_to_bits(v)); }
    std::vector<uint32_t> called(uint32_t vram) const {
        std::vector<uint32_t> out;
        for (const CapturedCall& c : captured) {
            if (c.vram == vram) out.push_back(c.words[0]);
        }
        return out;
    }
};

TEST_F(MoveStates, PlannedHeadingAndPointPerMove) {
    struct Case {
        int16_t move, state;
        uint16_t my_zone, their_zone;
        uint32_t entry_flags;
        int32_t base;   // written to every table entry of the base tables
        int32_t planned, heading; // +0xA0 and the heading of the point
        float distance;
    };
    const Case cases[] = {
        {87, 5, 0, 0, 0, 1000, 1000 - 682, 1000 - 682, 100.0f},  // clamped toward the base
        {87, 5, 0, 0, 0, 600, 0, 0, 100.0f},                       // within 682
        {273, 5, 0, 0, 0, 0, 0, 0, 100.0f},                        // the wrestler's facing 0
        {256, 5, 0, 0, 0x8, 1000, 545 + 2048 - 4096, 545, 100.0f}, // clamped at 455, flipped
        {256, 5, 0, 0x40, 0x8, 1000, 2048 - 4096, 0, 100.0f},      // no clamp, flipped
        {263, 5, 0, 0, 0, 1000, 0, 0, 100.0f},                     // within 1251
        {269, 5, 0x40, 0, 0, 1000, -2048, 0, 100.0f},              // base 0 in the corner, flipped
        {500, 5, 0, 0, 0, 1000, 777, 0, 100.0f},                   // unchanged
        {273, 124, 0, 0, 0, 0, 0, 0, 100.0f},
    };
    for (const Case& c : cases) {
        restart();
        me.state(c.state).set16(W::kSelected, uint16_t(c.move)).set16(W::kFlagsA, c.my_zone).set32(kPlanned, 777);
        other.set16(W::kFlagsA, c.their_zone);
        w32(kEntryAt + M::Entry::kFlags, c.entry_flags);
        for (uint32_t t : {kBase10, 0x80153C20u, kBase30, kBase40}) {
            for (uint32_t k = 0; k < 4; ++k) w32(t + 4 * k, uint32_t(c.base));
        }
        call(func_80149894, {me.addr(), other.addr()});
        EXPECT_EQ(me.s32(kPlanned), c.planned) << c.move;
        const double h = c.heading * kToRadians;
        EXPECT_NEAR(me.f32(kPlanX), c.distance * std::sin(h), 0.05) << c.move;
        EXPECT_NEAR(me.f32(kPlanZ), c.distance * std::cos(h), 0.05) << c.move;
        EXPECT_EQ(me.s16(kTurnFrames), 6);
    }
}

TEST_F(MoveStates, DistanceCutMinimumAndStateFlags) {
    // The move reaches 2 x 10 x 1.0 = 20: cut, marked; state 124 raises it to 100.
    w16(kEntryAt + M::Entry::kValue, 10);
    me.state(5).set16(W::kSelected, 273);
    call(func_80149894, {me.addr(), other.addr()});
    EXPECT_NEAR(me.f32(kPlanZ), 20.0f, 0.01);
    EXPECT_EQ(me.u8(kPlan), 0x41);
    me.state(124);
    call(func_80149894, {me.addr(), other.addr()});
    EXPECT_NEAR(me.f32(kPlanZ), 100.0f, 0.01);

    // A window of negative length still slides one frame; state 131 rises.
    restart();
    f64(0x801580F0, 30.0);
    me.state(131).set16(W::kSelected, 261).set8(0x2DA, 5).set8(0x2DB, 3).set16(W::kFlagsA, 0x48);
    call(func_80149894, {me.addr(), other.addr()});
    EXPECT_EQ(me.s16(kSlideFrames), 1);
    EXPECT_EQ(me.u16(W::kFlagsA), 0x70);
    EXPECT_EQ(me.f32(kRise), 30.0f);
    EXPECT_EQ(me.u8(kPlan), 0x42) << "move 261 marks bit 0x2";

    // States 123 and 126 take the plan back; 128 by +0x58 bit 0x2.
    restart();
    me.state(126).set16(W::kSelected, 273);
    call(func_80149894, {me.addr(), other.addr()});
    EXPECT_EQ(me.u8(kPlan), 0x00);
    EXPECT_EQ(me.u16(W::kFlagsA) & 0x78, 0x20);
    me.state(128).set16(W::kStateFlags, 0x2);
    call(func_80149894, {me.addr(), other.addr()});
    EXPECT_EQ(me.u16(W::kFlagsA) & 0x78, 0x40);
    EXPECT_EQ(me.u8(W::kHeightClass), 7);
}

TEST_F(MoveStates, SixFrameTurnClosesExactlyThenTheSlide) {
    me.set32(kPlanned, 1000).facing(0).set8(0x2DA, 0).set8(0x2DB, 10).set8(W::kLastActive, 20);
    me.set8(kPlan, 0x40).set16(kTurnFrames, 6).set16(kSlideFrames, 0).place(5.0f, 0.0f);
    std::vector<int32_t> facings;
    for (int f = 0; f < 7; ++f) {
        me.set16(W::kFrame, uint16_t(f));
        call(func_8014A0B0, {me.addr(), other.addr(), 0});
        facings.push_back(me.facing());
    }
    EXPECT_EQ(facings, (std::vector<int32_t>{166, 332, 499, 666, 833, 1000, 1000}));
    EXPECT_EQ(me.s16(kTurnFrames), 0);
    // The placement turned about the body point: still 5 away from it.
    EXPECT_NEAR(std::hypot(me.x() - me.body_x(), me.z() - me.body_z()), 5.0, 1e-3);

    // The slide: four equal steps from the body point to the planned point.
    restart();
    me.set8(0x2DA, 0).set8(0x2DB, 10).set8(W::kLastActive, 20).set8(kPlan, 0x40).set16(kSlideFrames, 4);
    w8(kEntryAt + M::Entry::kJoint, 1);
    me.setf(kPlanX, 40.0f).setf(kPlanZ, 0.0f);
    for (int f = 0; f < 5; ++f) {
        me.set16(W::kFrame, uint16_t(f));
        call(func_8014A0B0, {me.addr(), other.addr(), 0});
    }
    ASSERT_EQ(moves.size(), 4u);
    for (const Move& m : moves) EXPECT_NEAR(m.x, 10.0f, 1e-3);
    EXPECT_EQ(me.s16(kSlideFrames), 0);
    // Past the last active frame: bit 0x40 of +0x60 cleared, re-placed.
    me.set16(W::kFrame, 20);
    call(func_8014A0B0, {me.addr(), other.addr(), 0});
    EXPECT_EQ(me.u16(W::kFlagsC) & 0x40, 0);
}

TEST_F(MoveStates, HitQueryCodes) {
    for (auto [move, code] : {std::pair{87, 25}, {265, 12}, {266, 12}, {268, 5}, {269, 6}, {270, 7}, {271, 8}, {272, 8},
                              {273, 10}, {275, 10}, {274, 11}, {278, 9}, {281, 16}, {100, -1}, {256, -1}}) {
        restart();
        me.set16(W::kSelected, uint16_t(move));
        EXPECT_EQ(call(func_8014A3DC, {me.addr(), other.addr()}), 0u);
        EXPECT_EQ(codes, code < 0 ? std::vector<int32_t>{} : std::vector<int32_t>{code}) << move;
    }
    // Code 11 against a paired opponent: bit 0x200 only during the query.
    restart();
    me.set16(W::kSelected, 274);
    other.set8(W::kFlags72, 0x1).set16(W::kFlagsA, 0x8);
    call(func_8014A3DC, {me.addr(), other.addr()});
    EXPECT_EQ(zone_during, std::vector<uint16_t>{0x208});
    EXPECT_EQ(other.u16(W::kFlagsA), 0x8);
    // A hit is applied and counted.
    restart();
    me.set16(W::kSelected, 273);
    hit_slot = 1;
    fall_bits = 1;
    EXPECT_EQ(call(func_8014A3DC, {me.addr(), other.addr()}), 1u);
    EXPECT_EQ(other.s32(W::kHolder), 0);
}

TEST_F(MoveStates, HitAppliedByTheTargetsState) {
    struct Case {
        const char* name;
        int16_t state;
        uint16_t zone;
        uint8_t b6d;
        int32_t fall;
        int16_t after;
        uint16_t progress; // target's +0x2BA afterwards
    };
    for (const Case& c : {Case{"holder of a pair", 71, 0, 0, 1, 71, 0x10}, Case{"in a hold", 5, 0x200, 0, 1, 108, 0},
                          Case{"on the side", 5, 0x10, 0, 1, 121, 0}, Case{"state 138", 138, 0, 0, 1, 138, 0x4},
                          Case{"no fall", 5, 0, 0, 0, 48, 0}, Case{"falls", 5, 0, 0, 1, 5, 0},
                          Case{"pose 1", 5, 0, 0x1, 1, 5, 0}}) {
        SCOPED_TRACE(c.name);
        restart();
        other.state(c.state).set16(W::kFlagsA, c.zone).set8(W::kByte6D, c.b6d).set16(W::kFlagsC, 0x1);
        fall_bits = c.fall;
        call(func_8014A740, {me.addr(), other.addr()});
        EXPECT_EQ(other.state(), c.after);
        EXPECT_EQ(other.u16(W::kProgress), c.progress);
        if (c.b6d & 1) {
            EXPECT_EQ(other.u32(0x48), 0u);
            EXPECT_EQ(other.u32(0x4C), 0x00800004u);
        }
    }
    // The held side of a pair hands the bit to its holder.
    restart();
    other.state(72).set32(W::kOpponent, 0);
    call(func_8014A740, {me.addr(), other.addr()});
    EXPECT_EQ(me.u16(W::kProgress), 0x10);
    // State 139: the first wrestler in state 138 takes it.
    restart();
    Wrestler third = enter(2);
    third.state(138);
    other.state(139).set16(W::kFlagsC, 0x2);
    call(func_8014A740, {me.addr(), other.addr()});
    EXPECT_EQ(third.u16(W::kProgress), 0x10);
    EXPECT_EQ(third.u16(W::kFlagsC) & 0x2, 0x2);
    EXPECT_EQ(other.s32(W::kOpponent), 2);
    EXPECT_EQ(other.s32(W::kRelated), 0);
}

TEST_F(MoveStates, TargetCatchesTheMove) {
    struct Case {
        const char* name;
        uint16_t flags_c;
        int16_t state, phase;
        int32_t tap;
        uint8_t control;
        bool partner;
        uint32_t caught;
        int16_t after;
    };
    for (const Case& c : {Case{"quick tap", 0, 5, 0, 1, 0, false, 1, 79}, Case{"no tap", 0, 5, 0, 0, 0, false, 0, 5},
                          Case{"already caught early", 0, 79, 2, 0, 0, false, 1, 79}, Case{"controlled", 0, 5, 0, 1, 1, false, 0, 5},
                          Case{"own partner", 0, 5, 0, 1, 0, true, 0, 5}, Case{"down, tap", 0x2, 5, 0, 1, 0, false, 1, 113},
                          Case{"down in 139", 0x2, 139, 0, 1, 0, false, 0, 139}}) {
        SCOPED_TRACE(c.name);
        restart();
        other.state(c.state).set16(W::kFlagsC, c.flags_c).set16(W::kPhase, uint16_t(c.phase)).set8(W::kControl, c.control);
        if (c.partner) me.set32(W::kPartner, 1);
        quick_tap = c.tap;
        EXPECT_EQ(call(func_8014A600, {other.addr(), me.addr()}), c.caught);
        EXPECT_EQ(other.state(), c.after);
        if (c.caught && c.after == 79) {
            EXPECT_EQ(other.sub_state(), 3);
            EXPECT_EQ(me.s32(W::kHolder), 1);
            EXPECT_EQ(called(0x8001606C), std::vector<uint32_t>{1});
        }
    }
}

TEST_F(MoveStates, MoveEndsByItsFollowUpWithoutAHitAndInState51WithOne) {
    fake(0x80146C28, [](uint8_t*, zarnet_context* c) { c->r2 = 1; });
    fake(0x80141490, [](uint8_t*, zarnet_context* c) { c->r2 = 0; });
    fake(0x801414A0, [](uint8_t*, zarnet_context* c) { c->r2 = 0; });
    for (int hit_at : {-1, 2}) {
        restart();
        int frames = 0;
        fake(0x8014A3DC, [&](uint8_t*, zarnet_context* c) { c->r2 = frames == hit_at ? 1 : 0; });
        w8(kEntryAt + 0x18, uint8_t(-3));
        me.state(124);
        for (frames = 0; frames < 8 && me.state() == 124 && called(0x800FB3D4).empty(); ++frames) frame(func_8014B670);
        if (hit_at < 0) {
            EXPECT_EQ(me.state(), 124) << "the follow-up decides";
            EXPECT_EQ(called(0x800FB3D4), std::vector<uint32_t>{me.addr()});
            for (const CapturedCall& c : captured) {
                if (c.vram == 0x80130968) EXPECT_EQ(int32_t(c.words[1]), -3) << "the entry's meter byte";
            }
            EXPECT_EQ(called(0x80130968).size(), 1u);
        } else {
            EXPECT_EQ(me.state(), 51);
            EXPECT_TRUE(called(0x800FB3D4).empty());
            EXPECT_TRUE(called(0x80130968).empty()) << "no meter byte after a hit";
        }
        EXPECT_EQ(started.front(), (Started{5000, 3}));
    }
}

TEST_F(MoveStates, StrikeStepMarginShrinksWithTheFramesLeft) {
    // Margin = Da * (frames left / (frame count - last active)) + Db; a
    // motion that ends on its last active frame keeps Db alone.
    capture(0x8013E40C, 0);
    f64(0x801583A8, 7.0), f64(0x801583B0, 2.5);
    for (auto [frames, margin] : {std::pair<uint8_t, float>{20, 6.0f}, {10, 2.5f}}) {
        restart();
        me.state(124, 3).set8(W::kFrameCount, frames).set8(W::kLastActive, 10).set16(W::kFrame, 12);
        me.set16(W::kFramesLeft, 5);
        frame(func_8014B670);
        ASSERT_EQ(captured.size(), 2u) << "the contact placement, then the approach";
        EXPECT_EQ(bits_to_float(captured[0].words[1]), margin) << int(frames);
    }
    // Not before the last active frame.
    restart();
    me.state(124, 3).set8(W::kFrameCount, 20).set8(W::kLastActive, 10).set16(W::kFrame, 10).set16(W::kFramesLeft, 5);
    frame(func_8014B670);
    EXPECT_EQ(captured.size(), 1u);
}

TEST_F(MoveStates, LockHoldsAtMost150FramesAndR0x10BreaksIt) {
    fake(0x800FB8A8, [](uint8_t*, zarnet_context* c) { c->r2 = 0; });
    fake(0x80148610, [](uint8_t*, zarnet_context* c) { c->r2 = 1; });
    fake(0x80148884);
    fake(0x8014A9FC, [](uint8_t*, zarnet_context* c) { c->r2 = 256; });
    me.state(5, 3).set16(kSlideFrames, 2);
    set_input(0, 0x8000);
    int frames = 0;
    while (me.state() == 5 && frames < 200) frame(func_8014ACEC), ++frames;
    EXPECT_EQ(frames, 150);
    EXPECT_EQ(me.state(), 130);

    restart();
    me.state(5, 3).set16(kSlideFrames, 2);
    set_input(0, 0x8000, 0x10);
    frame(func_8014ACEC);
    EXPECT_EQ(me.sub_state(), 4);
    EXPECT_EQ(started, (std::vector<Started>{{7381, 1}}));
}

} // namespace
