// The heading-aim handlers with their follow-up choice, the quadrant
// steering handlers with the reference-point choice, the flag-gated side
// handlers with the free-point test, and the situation chains of planner
// states 83 to 95.
#include "planner_handler_fixture.hpp"

GAME_DECL(801176C0);
GAME_DECL(801186F4);
GAME_DECL(80118D60);
GAME_DECL(80118FC8);
GAME_DECL(8011A758);
GAME_DECL(8011BC18);
GAME_DECL(80118824);
GAME_DECL(801190F4);
GAME_DECL(80119480);
GAME_DECL(801196D0);
GAME_DECL(8011ADCC);
GAME_DECL(8011A170);
GAME_DECL(80119C78);
GAME_DECL(8011A23C);
GAME_DECL(8011BE14);
GAME_DECL(8011AFBC);
GAME_DECL(8011B278);
GAME_DECL(8011B79C);

namespace {

using namespace planner_test;

constexpr int32_t kStart = 9;

class SteeringHandlers : public HandlerTest {
protected:
    void SetUp() override {
        HandlerTest::SetUp();
        button_tables();
        start(kStart);
        chances({});
        draws({});
    }
    // Headings of the planar vector routine scripted by its target point:
    // `to_opponent` toward the opponent copy, `elsewhere` toward any other.
    void script_headings(int32_t to_opponent, int32_t elsewhere) {
        fake(0x8013F880, [to_opponent, elsewhere](uint8_t* rdram, zarnet_context* c) {
            const uint32_t out = U32(c->r6);
            if (out != 0) {
                zarnet_mem::write_u32(rdram, c->r6 + 12,
                                      uint32_t(U32(c->r5) == P::kOpponentPosition ? to_opponent : elsewhere));
            }
            c->f0.fl = 0.0f;
        });
    }
    void reference_points(std::initializer_list<std::pair<float, float>> points) {
        uint32_t at = PD::kReferencePoints;
        for (const auto& [x, z] : points) {
            f32(at, x), f32(at + 4, z);
            at += 8;
        }
    }
};

// ---- heading-aim handlers ----

TEST_F(SteeringHandlers, AimAtTheOpponentUntilWithinTheLimit) {
    set_ch(PC::kOpponentState, 0);
    self.state(1);
    // The opponent at +z: direction 0. A distance of exactly 120 keeps it.
    run_frames(func_801176C0, {{0, 0, {0, 0, 0, kStart, 1}}});
    distance(120.0f);
    run_frames(func_801176C0, {{0, 0, {direction_button(0), 0, 0, kStart, 1}}});
    distance(119.5f);
    run_frames(func_801176C0, {{0, 0, {direction_button(0), 0, 0, 0, 0}}});
    // Code 15: the opponent's body reach plus the margin is the limit.
    f64(0x80156700, 10.0);
    fake(0x8013FEF0, [](uint8_t*, zarnet_context* c) { c->f0.fl = 30.0f; });
    start(kStart, 1);
    distance(40.0f);
    run_frames(func_801176C0, {{0, 15, {direction_button(0), 0, 0, kStart, 1}}});
    distance(39.0f);
    run_frames(func_801176C0, {{0, 15, {direction_button(0), 0, 0, 0, 0}}});
}

TEST_F(SteeringHandlers, PartnerAimReAimsEvery32Frames) {
    // The partner (the self record without one) in state 1 with bit 0x10.
    fake(0x80149450, [](uint8_t*, zarnet_context* c) { c->r2 = 0; });
    self.state(1).set16(W::kFlagsA, 0x10);
    f64(0x801567B8, 5.0);
    perceived(500.0f);
    run_frames(func_80118D60, {{1, 0, {0, 0, 0, kStart, 1}}});
    EXPECT_EQ(cs(PC::kTimer), 32);
    const uint16_t aim = uint16_t(ch(PC::kKeptButtons));
    // Beside the partner in state 1: C Up while the timer runs.
    for (int n = 0; n < 31; ++n) run_frames(func_80118D60, {{1, 0, {aim, 8, 0, kStart, 1}}});
    // The 32nd: back to step 0 without measuring the partner distance.
    run_frames(func_80118D60, {{1, 0, {aim, 0, 0, kStart, 0}}});
    run_frames(func_80118D60, {{1, 0, {0, 0, 0, kStart, 1}}});
    EXPECT_EQ(cs(PC::kTimer), 32);
    // The gate: a partner whose flags lack 0x10 ends the plan.
    self.set16(W::kFlagsA, 0);
    run_frames(func_80118D60, {{1, 0, {0, 0, 0, 0, 0}}});
}

TEST_F(SteeringHandlers, FollowUpStatesOfThePartnerAim) {
    w16(0x80153358 + 2 * 2, 600);
    w16(0x80153358 + 2 * 3, 700);
    w8(P::kB36, 2), w8(P::kB35, 3);
    set_ch(PC::kSelfMeter, 40);
    struct Case {
        int32_t k;
        std::initializer_list<bool> answers;
        uint32_t v0;
        int32_t state;
        std::vector<int32_t> asked;
    };
    const Case cases[] = {
        {11, {true, true}, 1, 52, {552, 600}},
        {11, {true, false}, 1, 24, {552, 600}},
        {8, {true, true}, 1, 57, {552, 700}},
        {8, {true, false}, 1, 56, {552, 700}},
        {9, {true}, 0, kStart, {552}},
        {11, {false}, 0, kStart, {552}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.k);
        start(kStart, 1);
        codes(0, c.k);
        chances(c.answers);
        EXPECT_EQ(call(func_80118FC8, {}), c.v0);
        EXPECT_EQ(state(), c.state);
        EXPECT_EQ(asked, c.asked);
    }
}

TEST_F(SteeringHandlers, PartnerFarOffTheLineSendsTo132) {
    f64(0x80156938, 10.0);
    perceived(100.0f);
    self.set16(W::kFlags5A, 1);
    for (auto [h, want] : {std::pair{1821, kStart}, std::pair{1822, 132}, std::pair{-1822, 132}}) {
        SCOPED_TRACE(h);
        script_headings(0, h);
        start(kStart, 1);
        codes(2, 0);
        EXPECT_EQ(frame(func_8011A758).state, want);
    }
}

TEST_F(SteeringHandlers, SideStepAfterCDown) {
    // Step 0: C Down, with the kept button after state 131 in the history.
    set_ch(PC::kKeptButtons, 0x0100);
    w16(P::kStateHistory + 2, 131);
    run_frames(func_8011A758, {{0, 0, {0x0104, 0, 0, kStart, 1}}});
    // Code 1: two eighths round from the opponent (direction 0) for 20
    // frames while in state 1.
    self.state(1);
    run_frames(func_8011A758, {{1, 0, {0, 0, 0, kStart, 2}}});
    EXPECT_EQ(cs(PC::kTimer), 20);
    for (int n = 0; n < 19; ++n) run_frames(func_8011A758, {{1, 0, {direction_button(2), 0, 0, kStart, 2}}});
    run_frames(func_8011A758, {{1, 0, {0, 0, 0, 0, 0}}});
}

TEST_F(SteeringHandlers, QuarterTurnWithTheDoubleDrawFollowUp) {
    f64(0x801569F0, 100.0);
    f64(0x801569F8, 0.5);
    perceived(50.0f);
    self.state(1);
    set_ch(PC::kOpponentState, 0);
    // The opponent faces 0: a quarter turn either way.
    chances({true});
    run_frames(func_8011BC18, {{0, 0, {0, 0, 0, kStart, 1}}});
    EXPECT_EQ(uint16_t(ch(PC::kKeptButtons)), direction_button(2));
    // Step 1: the follow-up is a chance of the first test's result.
    struct Case {
        const char* name;
        std::initializer_list<bool> answers;
        std::vector<int32_t> asked;
        Planned want;
    };
    const Case cases[] = {
        {"both pass", {true, true}, {256, 1}, {0, 0, 0, 57, 0}},
        {"first fails: chance of 0", {false}, {256, 0}, {direction_button(2), 0, 0, kStart, 1}},
        {"second fails", {true, false}, {256, 1}, {direction_button(2), 0, 0, kStart, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        start(kStart, 1);
        chances(c.answers);
        EXPECT_EQ(frame(func_8011BC18), c.want);
        EXPECT_EQ(asked, c.asked);
    }
    // With the self flag 0x10 no chance is asked.
    self.set16(W::kFlagsA, 0x10);
    chances({});
    run_frames(func_8011BC18, {{0, 0, {direction_button(2), 0, 0, kStart, 1}}});
    EXPECT_TRUE(asked.empty());
}

// ---- quadrant steering handlers ----

TEST_F(SteeringHandlers, ReferencePointChoiceAndItsPhases) {
    other.set16(W::kFlagsA, 0x20);
    w8(block(0) + 0x34, 0x04);
    set_ch(PC::kOpponentSector, 0); // candidates 1 and 2
    // Point 1 below the opponent, point 2 beside it: the line from 1 runs
    // on to the far side (430), the one from 2 only 330: 1 is taken.
    reference_points({{0, 0}, {0, -200}, {100, 64}, {0, 0}});
    run_frames(func_801190F4, {{0, 0, {uint16_t(point_button(1) | 4), 0, 0, kStart, 0}}});
    EXPECT_EQ(cs(PC::kScratch), 1);
    // A tie takes the opposite point.
    reference_points({{0, 0}, {0, -200}, {0, 200}, {0, 0}});
    start(kStart);
    set_cw(PC::kScratch, 0);
    run_frames(func_801190F4, {{0, 0, {uint16_t(point_button(2) | 4), 0, 0, kStart, 0}}});
    // Phases: 1 → 2 in code 2, code 1 moves the caller to its step 1.
    run_frames(func_801190F4, {{2, 0, {0, 0, 0, kStart, 0}}, {2, 0, {0, 0, 0, kStart, 0}},
                               {1, 0, {0, 0, 0, kStart, 1}}});
    EXPECT_EQ(cs(PC::kScratch), 2);
    // Phase 3 presses the C buttons in code 2; any other code leaves.
    start(kStart);
    set_cw(PC::kScratch, 3);
    run_frames(func_801190F4, {{2, 0, {0, 0x0F00, 0, kStart, 0}}, {4, 0, {0, 0, 0, kStart, 0}},
                               {7, 0, {0, 0, 0, 0, 0}}});
    // Phase 1, code 4 → phase 3.
    start(kStart);
    set_cw(PC::kScratch, 1);
    run_frames(func_801190F4, {{4, 0, {0, 0, 0, kStart, 0}}});
    EXPECT_EQ(cs(PC::kScratch), 3);
}

TEST_F(SteeringHandlers, RoomWalkThenFollowUps) {
    other.set16(W::kFlagsA, 0x20);
    f64(0x801567D8, 200.0);
    f64(0x801567E0, 200.0);
    f64(0x801567E8, 100.0);
    w16(0x80153C58 + 2, 0x0100);
    set_ch(PC::kOpponentSector, 1); // room on side 1: 200 - x
    positions(150, 0, 0, 64);
    set_ch(PC::kOpponentSector, 1);
    run_frames(func_801190F4, {{0, 0, {0x0100, 0, 0, kStart, 0}}});
    positions(99, 0, 0, 64);
    set_ch(PC::kOpponentSector, 1);
    run_frames(func_801190F4, {{0, 0, {0, 0, 0, kStart, 1}},
                               {0, 0, {4, 0, 0, kStart, 2}},
                               {2, 0, {0x8000, 0, 0, kStart, 2}},
                               {4, 0, {0, 0, 0, kStart, 4}},
                               {48, 0, {0, 0, 0, kStart, 4}},
                               {2, 0, {0x10, 0x10, 0, kStart, 4}},
                               {9, 0, {0, 0, 0, 0, 0}}});
    // Opponent code 53 or without 0x20 ends it at once.
    start(kStart);
    run_frames(func_801190F4, {{0, 53, {0, 0, 0, 0, 0}}});
}

TEST_F(SteeringHandlers, LineUpAlongAnAxis) {
    other.set16(W::kFlagsA, 0x20);
    f64(0x80156820, 10.0);
    f64(0x80156828, -10.0);
    f64(0x80156838, 50.0);
    set_ch(PC::kOpponentSector, 1); // along z
    struct Case {
        float self_z;
        Planned want;
    };
    // d = self z - 64: exactly the limit holds D-pad Down and does not go on.
    for (const Case& c : {Case{74, {0x400, 0, 0, kStart, 0}}, Case{54, {0x800, 0, 0, kStart, 0}},
                          Case{75, {0x400, 0, 0, kStart, 0}}, Case{60, {0, 0, 0, kStart, 1}}}) {
        SCOPED_TRACE(c.self_z);
        positions(0, c.self_z, 0, 64);
        set_ch(PC::kOpponentSector, 1);
        start(kStart);
        EXPECT_EQ(frame(func_801196D0), c.want);
    }
    // Walk to x = 50 on side 1, then C Down with the state's follow-up.
    w16(0x80153C58 + 2, 0x0200);
    positions(0, 64, 0, 64);
    set_ch(PC::kOpponentSector, 1);
    start(74, 1);
    run_frames(func_801196D0, {{0, 0, {0x100, 0, 0, 74, 1}}});
    positions(50, 64, 0, 64);
    set_ch(PC::kOpponentSector, 1);
    run_frames(func_801196D0, {{0, 0, {0, 0, 0, 74, 2}},
                               {0, 0, {0x0204, 0, 0, 74, 3}},
                               {2, 0, {0, 0, 0, 74, 3}},
                               {4, 0, {0, 0, 0, 74, 4}},
                               {4, 0, {0, 0, 80, 74, 4}}});
    // Another state leaves the kept values as they were.
    set_ch(PC::kKeptButtons, 0x1234);
    set_cb(PC::kKeptStick, 7);
    start(kStart, 2);
    frame(func_801196D0);
    EXPECT_EQ(uint16_t(ch(PC::kKeptButtons)), 0x1234);
    EXPECT_EQ(cb(PC::kKeptStick), 7);
}

TEST_F(SteeringHandlers, OpponentsPointHoldStates67And68) {
    f64(0x80156798, 50.0);
    other.set16(W::kSavedSector, 2);
    f32(context() + PC::kPointDistances + 8, 40.0f);
    self.state(5);
    start(67);
    run_frames(func_80118824, {{0, 0, {point_button(2), 0, 0, 67, 1}},
                               {1, 26, {point_button(2), 0x0F00, 0, 132, 0}}});
    start(68);
    run_frames(func_80118824, {{0, 0, {uint16_t(point_button(2) | 4), 0, 0, 68, 1}}, {1, 26, {0, 0, 0, 0, 0}}});
    // FINISH in code 26 far from the point: nothing, the state stays.
    f32(context() + PC::kPointDistances + 8, 60.0f);
    start(67, 1);
    run_frames(func_80118824, {{2, 26, {0, 0, 0, 67, 1}}, {4, 0, {0, 0, 0, 132, 0}}});
    self.state(1);
    f32(context() + PC::kPointDistances + 8, 40.0f);
    start(67, 1);
    run_frames(func_80118824, {{2, 26, {0, 0, 0, 1, 0}}});
    start(67, 1);
    run_frames(func_80118824, {{2, 8, {0, 0, 0, 0, 0}}});
}

TEST_F(SteeringHandlers, FourWayHoldByPosition) {
    f64(0x80156950, 0.0);
    f64(0x80156960, 0.0);
    struct Case {
        int index;
        int16_t e, q;
        float x;
        Planned want;
    };
    const Case cases[] = {
        {0, 0, 1, 0, {0x100, 0, 0, kStart, 0}},
        {0, 0, 0, 0, {0x100, 0, 0, 0, 0}}, // planned also in the call that leaves
        {0, 2, 0, 5, {0x800, 0, 0, kStart, 0}},
        {0, 2, 0, -5, {0x100, 0, 0, kStart, 0}},
        {2, 0, 0, -5, {0x400, 0, 0, kStart, 0}},
        {2, 0, 0, 5, {0x200, 0, 0, kStart, 0}},
        {2, 3, 2, 0, {0x400, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.index << " " << c.e << " " << c.q);
        if (c.index == 2) {
            Wrestler third = enter(2, c.x, 0);
            third.set32(W::kOpponent, 1);
        }
        positions(c.x, 0, 0, 64);
        if (c.index == 2) w32(P::kSelf, M::record_of(2)), f32(P::kSelfPosition, c.x);
        set_ch(PC::kSelfSector, c.e);
        set_ch(PC::kSelfQuadrant, c.q);
        start(kStart);
        EXPECT_EQ(frame(func_8011ADCC), c.want);
    }
}

// ---- flag-gated side handlers ----

TEST_F(SteeringHandlers, FreePointTest) {
    Wrestler third = enter(2, 0, 0);
    struct Case {
        const char* name;
        int record;
        int16_t state, sub;
        uint8_t b6d;
        uint16_t f5a;
        bool slot_out;
        uint32_t v0;
    };
    const Case cases[] = {
        {"nobody on the point", 2, 1, 0, 0, 0, false, 1},
        {"state 24 below phase 5", 2, 24, 4, 0, 0, false, 0},
        {"state 24 at phase 5", 2, 24, 5, 0, 0, false, 1},
        {"state 10", 2, 10, 0, 0, 0, false, 0},
        {"state 28", 2, 28, 0, 0, 0, false, 0},
        {"byte +0x6D bit 3", 2, 1, 0, 0x08, 0, false, 0},
        {"state 3 with +0x5A bit 3", 2, 3, 0, 0, 0x08, false, 0},
        {"record out of use", 2, 10, 0, 0, 0, true, 1},
        {"the self record never counts", 0, 10, 0, 0, 0, false, 1},
        {"the opponent counts", 1, 10, 0, 0, 0, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (int i = 0; i < 3; ++i) Wrestler(rdram, i).set16(W::kSavedSector, 0).state(1).set8(W::kByte6D, 0);
        third.set16(W::kSlot, 2);
        Wrestler r(rdram, c.record);
        r.set16(W::kSavedSector, 3).state(c.state, c.sub).set8(W::kByte6D, c.b6d).set16(W::kFlags5A, c.f5a);
        if (c.slot_out) r.set16(W::kSlot, 0xFFFF);
        EXPECT_EQ(call(func_8011A170, {3}), c.v0);
    }
}

TEST_F(SteeringHandlers, PressTowardTheOpponentsPoint) {
    self.set16(W::kFlagsA, 0x10);
    set_ch(PC::kOpponentQuadrant, 1);
    run_frames(func_80119C78, {{1, 0, {uint16_t(point_button(1) | 4), 4, 0, kStart, 1}}});
    // Step 1 in code 1: the 31st call leaves.
    for (int n = 0; n < 30; ++n) run_frames(func_80119C78, {{1, 0, {uint16_t(point_button(1) | 4), 4, 0, kStart, 1}}});
    run_frames(func_80119C78, {{1, 0, {0, 0, 0, 0, 0}}});
    // Code 2 on, the self states 10 then 10 with +0x76 bit 1, the landing.
    start(kStart);
    run_frames(func_80119C78, {{1, 0, {uint16_t(point_button(1) | 4), 4, 0, kStart, 1}},
                               {2, 0, {0, 0, 0, kStart, 2}}});
    self.state(10);
    run_frames(func_80119C78, {{2, 0, {0, 0, 0, kStart, 3}}, {2, 0, {4, 0, 0, kStart, 3}}});
    self.set8(W::kFlags76, 0x02);
    run_frames(func_80119C78, {{2, 0, {4, 0, 0, kStart, 4}}, {26, 53, {4, 0x10, 0, kStart, 4}},
                               {25, 53, {0, 0, 0, 0, 0}}});
    // Flags 0x60 refuse; flag 0x08 with a blocked point refuses.
    self.set16(W::kFlagsA, 0x48);
    start(kStart);
    run_frames(func_80119C78, {{1, 0, {0, 0, 0, 0, 0}}});
}

TEST_F(SteeringHandlers, FaceAFixedAngleBeforeA) {
    self.set16(W::kFlagsA, 0x10);
    other.set16(W::kFlagsA, 0x08);
    set_ch(PC::kSelfSector, 0);
    w32(0x80153C20, 0);
    w16(0x80153C58, 0x0202);
    // Step 0 with bit 0x20 clear: step 3. Then d = 340 advances, and the
    // opponent in state 139 gets its phase 2 and a second step.
    for (auto [h, opponent_state, want_step, phase] :
         {std::tuple{340, 1, 4, 0}, std::tuple{340, 139, 5, 2}, std::tuple{341, 139, 3, 0}, std::tuple{-341, 1, 3, 0}}) {
        SCOPED_TRACE(h);
        script_headings(h, 0);
        other.state(int16_t(opponent_state), 0);
        start(kStart);
        run_frames(func_8011A23C, {{1, 0, {0, 0, 0, kStart, 3}}});
        codes(1, 0);
        EXPECT_EQ(frame(func_8011A23C).step, want_step);
        EXPECT_EQ(other.s16(W::kSubState), phase);
    }
    // Steered on z or x by the side when not facing yet.
    script_headings(1000, 0);
    other.state(1);
    start(kStart, 3);
    positions(10, 0, 0, 64);
    set_ch(PC::kSelfSector, 0);
    run_frames(func_8011A23C, {{1, 0, {0x200, 0, 0, kStart, 3}}});
    set_ch(PC::kSelfSector, 1);
    run_frames(func_8011A23C, {{1, 0, {0x800, 0, 0, kStart, 3}}});
    // Step 4: A with the side's button, then the wait in code 27.
    set_ch(PC::kSelfSector, 0);
    start(kStart, 4);
    run_frames(func_8011A23C, {{1, 0, {0x0202, 0x8000, 0, kStart, 5}}, {27, 0, {0, 0, 0, kStart, 5}},
                               {2, 0, {0, 0, 0, 0, 0}}});
}

TEST_F(SteeringHandlers, SameDirectionLineUp) {
    f64(0x80156A00, 5.0);
    self.state(1).set16(W::kFlagsA, 0x10);
    set_ch(PC::kSelfSector, 1), set_ch(PC::kOpponentSector, 1);
    // Different directions end the plan whatever the step.
    for (int step : {0, 2, 3}) {
        set_ch(PC::kOpponentSector, 2);
        start(kStart, step);
        EXPECT_EQ(frame(func_8011BE14).state, 0);
    }
    set_ch(PC::kOpponentSector, 1);
    start(kStart);
    run_frames(func_8011BE14, {{0, 0, {0, 0, 0, kStart, 1}}, {0, 0, {0x800, 0, 0, kStart, 1}}});
    // State 98 measures along z whatever the direction.
    positions(0, 62, 30, 64);
    set_ch(PC::kSelfSector, 0), set_ch(PC::kOpponentSector, 0);
    set_ch(PC::kOpponentQuadrant, 3);
    start(98, 1);
    run_frames(func_8011BE14, {{0, 0, {0, 0, 0, 98, 2}}, {0, 0, {0x200, 0x8000, 0, 98, 3}},
                               {27, 0, {0, 0, 0, 98, 3}}, {1, 0, {0, 0, 0, 0, 0}}});
}

// ---- situation chains 83 to 95 ----

TEST_F(SteeringHandlers, OpenSenseByStateAndBit) {
    struct Handler {
        TranslatedFunc* f;
        int32_t first;
        int32_t open_step, press_to, skip_to;
    };
    const Handler handlers[] = {
        {func_8011AFBC, 83, 0, 1, 3},
        {func_8011B278, 88, 0, 1, 3},
        {func_8011B79C, 92, 1, 2, 4},
    };
    codes(0, 15);
    for (const Handler& h : handlers) {
        for (int32_t n = 0; n < 4; ++n) {
            for (int bit = 0; bit < 2; ++bit) {
                SCOPED_TRACE(testing::Message() << "state " << h.first + n << " bit " << bit);
                other.set16(W::kFlagsC, uint16_t(bit));
                start(h.first + n, h.open_step);
                set_ch(PC::kParameter, 55);
                const bool press = (n % 2 == 0) == (bit == 1);
                const Planned p = frame(h.f);
                EXPECT_EQ(p, (Planned{uint16_t(press ? 2 : 0), 0, 0, h.first + n, press ? h.press_to : h.skip_to}));
                if (h.open_step == 0) EXPECT_EQ(ch(PC::kParameter), 0);
            }
        }
        // Outside the run nothing happens.
        start(h.first + 4, h.open_step);
        EXPECT_EQ(frame(h.f).step, h.open_step);
    }
    // State 87 goes straight to the aim.
    start(87);
    EXPECT_EQ(frame(func_8011B278).step, 4);
}

TEST_F(SteeringHandlers, ReleaseGoesOnOrHandsOver) {
    struct Case {
        TranslatedFunc* f;
        int32_t st;
        uint16_t flags;
        int32_t state, step, kept;
    };
    const Case cases[] = {
        {func_8011AFBC, 83, 0x200, 83, 4, 0},    {func_8011AFBC, 84, 0x200, 84, 4, 0},
        {func_8011AFBC, 85, 0x600, 85, 4, 0},    {func_8011AFBC, 86, 0x200, 23, 0, 86},
        {func_8011AFBC, 87, 0x200, 87, 3, 0},    {func_8011AFBC, 82, 0x200, 82, 3, 0},
        {func_8011AFBC, 90, 0x000, 0, 0, 0},     {func_8011B278, 89, 0x200, 89, 4, 0},
        {func_8011B278, 90, 0x200, 23, 0, 90},   {func_8011B278, 91, 0x600, 91, 4, 0},
        {func_8011B278, 92, 0x200, 92, 3, 0},    {func_8011B278, 88, 0x400, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.st);
        other.set16(W::kFlagsA, c.flags);
        set_ch(PC::kParameter, 0);
        start(c.st, 3);
        frame(c.f);
        EXPECT_EQ(state(), c.state);
        EXPECT_EQ(cs(PC::kStep), c.step);
        EXPECT_EQ(ch(PC::kParameter), c.kept);
    }
    // Follow and land between the press and the release.
    start(83, 1);
    run_frames(func_8011AFBC, {{58, 0, {0, 0, 0, 83, 2}}, {52, 0, {0, 0, 0, 83, 2}}, {1, 0, {0, 0, 0, 83, 3}}});
    start(83, 1);
    run_frames(func_8011AFBC, {{57, 0, {0, 0, 0, 0, 0}}});
    // The tail of 83-86: B while the opponent's bit 0x200 lasts, then code 9.
    other.set16(W::kFlagsA, 0x200);
    start(83, 4);
    run_frames(func_8011AFBC, {{0, 0, {0x4000, 0, 0, 83, 5}}, {9, 0, {0, 0, 0, 83, 5}}, {8, 0, {0, 0, 0, 0, 0}}});
}

TEST_F(SteeringHandlers, TurnAgainstTheOpponentsFacing) {
    codes(0, 15);
    // The opponent's bit 0x400 hands over to state 25 from step 0.
    other.set16(W::kFlagsA, 0x400);
    start(93);
    frame(func_8011B79C);
    EXPECT_EQ(state(), 25);
    EXPECT_EQ(ch(PC::kParameter), 93);
    other.set16(W::kFlagsA, 0);
    // With the self mask word set, the 16th call presses A whatever the
    // facing.
    self.set32(W::kWordA4, 1);
    other.facing(1000);
    set_cw(PC::kHeading, 0);
    start(92, 4);
    for (int n = 0; n < 15; ++n) {
        codes(0, 15);
        const Planned p = frame(func_8011B79C);
        EXPECT_EQ(p.step, 4) << n;
        EXPECT_NE(p.held, 0x8000) << n;
    }
    run_frames(func_8011B79C, {{0, 15, {0x8000, 0, 0, 92, 5}}});
    self.set32(W::kWordA4, 0);
    // The facing limits per state.
    struct Case {
        int32_t st, a;
        uint16_t held;
        int32_t step;
    };
    const Case cases[] = {
        {92, 795, 0x8000, 5}, {92, 796, direction_button(6), 4}, {92, 1764, 4, 6},
        {94, 283, 4, 6},      {94, 284, direction_button(1), 4}, {94, 1252, 0x8000, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.st << " " << c.a);
        other.facing(c.a);
        start(c.st, 4);
        codes(0, 15);
        const Planned p = frame(func_8011B79C);
        EXPECT_EQ(p.held, c.held);
        EXPECT_EQ(p.step, c.step);
    }
    // Step 7 in code 1 goes back to the turn.
    start(92, 7);
    run_frames(func_8011B79C, {{1, 15, {0, 0, 0, 92, 4}}});
}

} // namespace
