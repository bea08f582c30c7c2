// The side-room press handlers with their timing, the side-button
// handlers, the centre-point handlers with their mid-routine entries, the
// state-keyed handlers, the resume and wait handlers and the
// situation-reaction handlers.
#include "planner_handler_fixture.hpp"

GAME_DECL(8011C324);
GAME_DECL(8011C64C);
GAME_DECL(8011C824);
GAME_DECL(8011F78C);
GAME_DECL(8011FEDC);
GAME_DECL(8011C9A4);
GAME_DECL(8011DBB0);
GAME_DECL(8011DDF4);
GAME_DECL(8011E044);
GAME_DECL(8011E3D8);
GAME_DECL(8011EEE4);
GAME_DECL(801203C4);
GAME_DECL(80120C38);
GAME_DECL_IN(80120F84, ovl_d);
GAME_DECL_IN(80120F90, ovl_d);
GAME_DECL(8011D4E4);
GAME_DECL(8011EBA4);
GAME_DECL(8011F4A0);
GAME_DECL(8011F538);
GAME_DECL(8011D064);
GAME_DECL(8011D1B8);
GAME_DECL(8011D9B0);
GAME_DECL_IN(8011DA24, ovl_d);
GAME_DECL(8011D2D0);
GAME_DECL(8011FB20);
GAME_DECL(8011FC98);
GAME_DECL(80120848);
GAME_DECL(80120A88);
GAME_DECL(801207D8);

namespace {

using namespace planner_test;

constexpr int32_t kStart = 9;

class SideHandlers : public HandlerTest {
protected:
    void SetUp() override {
        HandlerTest::SetUp();
        button_tables();
        start(kStart);
        chances({});
        draws({});
    }
    // The side tests answer `yes` with the side and count written.
    void side_tests(bool yes, int32_t side, int32_t count) {
        for (uint32_t vram : {0x801075B4u, 0x80107498u}) {
            fake(vram, [yes, side, count](uint8_t* rdram, zarnet_context* c) {
                zarnet_mem::write_u32(rdram, c->r4, uint32_t(side));
                zarnet_mem::write_u32(rdram, c->r4 + 4, uint32_t(count));
                c->r2 = yes ? 1 : 0;
            });
        }
    }
    void frame_step(float v) {
        fake(0x80142D40, [v](uint8_t*, zarnet_context* c) { c->f0.fl = v; });
    }
    // A frame of the host's size with ra at `ra_at` and s0/s1 from `s_at`.
    uint32_t host_frame(uint32_t size, uint32_t s_at, int n, uint32_t ra_at) {
        const uint32_t sp0 = U32(ctx.r29), base = sp0 - size;
        for (int i = 0; i < n; ++i) w32(base + s_at + 4 * uint32_t(i), 0x5A5A0000u + uint32_t(i));
        w32(base + ra_at, 0x80112233);
        ctx.r29 = S32(base);
        return sp0;
    }
    void expect_closed(uint32_t sp0, int n) {
        EXPECT_EQ(U32(ctx.r29), sp0);
        for (int i = 0; i < n; ++i) EXPECT_EQ(U32((&ctx.r16)[i]), 0x5A5A0000u + uint32_t(i));
        EXPECT_EQ(U32(ctx.r31), 0x80112233u);
    }
};

// ---- side-room press handlers ----

TEST_F(SideHandlers, EdgeCountDecidesTheFirstStep) {
    other.set16(W::kFramesLeft, 6);
    set_ch(PC::kOpponentExtra, 9);
    struct Case {
        const char* name;
        bool yes;
        int32_t k, count;
        Planned want;
    };
    const Case cases[] = {
        {"code 20, count below +0x1A", true, 20, 5, {0, 0, 0, kStart, 1}},
        {"code 20, count equal", true, 20, 6, {0, 0, 0, kStart, 2}},
        {"code 16, count below +0x50", true, 16, 8, {0, 0, 0, kStart, 2}},
        {"code 16, count equal", true, 16, 9, {0, 0, 0, 0, 0}},
        {"other code", true, 15, 0, {0, 0, 0, 0, 0}},
        {"no side", false, 20, 0, {0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        side_tests(c.yes, 1, c.count);
        start(kStart);
        codes(0, c.k);
        EXPECT_EQ(frame(func_8011C324), c.want);
    }
    // Step 1 on side 1 (the button 0x0200) measures along z: a distance of
    // exactly the limit keeps going.
    f64(0x80156A08, 64.0);
    w32(0x8015DA30, 1), w32(0x8015DA34, 5);
    start(kStart, 1);
    run_frames(func_8011C324, {{0, 20, {0, 0, 0, kStart, 1}}});
    w32(0x8015DA34, 6);
    run_frames(func_8011C324, {{0, 20, {0, 0, 0, kStart, 2}},
                               {0, 20, {uint16_t(sector_button(1) | 4), 0, 0, kStart, 3}},
                               {27, 0, {0, 0, 0, kStart, 3}},
                               {2, 0, {0, 0x8000, 0, kStart, 3}},
                               {4, 0, {0, 0, 0, 132, 0}}});
    f64(0x80156A08, 63.0);
    start(kStart, 1);
    run_frames(func_8011C324, {{0, 20, {0, 0, 0, 0, 0}}});
}

TEST_F(SideHandlers, RoomTimingFormula) {
    // Block count 10 plus the count 2; the opponent at +z (side 0): room
    // 264 - 64 = 200; (200 - 20) / 4 = 45; (32 - (10 + 2)) / 4 = 5;
    // 45 + 18 + 5 - 12 = 56.
    w16(P::kBlocks + 0x6C, 10);
    f32(P::kBlocks + 0x68, 2.0f);
    f64(0x80156A10, 264.0), f64(0x80156A18, 300.0), f64(0x80156A20, 20.0);
    f64(0x80156A28, 10.0), f64(0x80156A30, 32.0);
    frame_step(4.0f);
    EXPECT_EQ(call(func_8011C824, {2}), 56u);
    // The opponent at -x (side 3): room 300 - 64 = 236; 216 / 4 = 54.
    positions(0, 0, -64, 0);
    EXPECT_EQ(call(func_8011C824, {2}), 65u);
    // A step of 0 gives no finite quotient: the conversion's defined value.
    frame_step(0.0f);
    EXPECT_EQ(call(func_8011C824, {2}), 0x80000000u - 12u);
}

TEST_F(SideHandlers, RoomWaitPressesAfterTheTimer) {
    side_tests(true, 2, 0);
    fake(0x8011C824, [](uint8_t*, zarnet_context* c) { c->r2 = 1; });
    run_frames(func_8011C64C, {{0, 3, {0, 0, 0, kStart, 1}},
                               {0, 3, {0, 0, 0, kStart, 1}},
                               {0, 3, {uint16_t(sector_button(2) | 4), 0, 0, kStart, 2}},
                               {2, 3, {0, 0x8000, 0, kStart, 2}},
                               {2, 5, {0, 0x0F00, 0, kStart, 2}},
                               {27, 5, {0, 0, 0, kStart, 2}},
                               {4, 5, {0, 0, 0, 132, 0}}});
    EXPECT_EQ(calls_to(0x8011C824).size(), 1u);
    // Timer 0 presses in the first step-1 call; another code leaves.
    start(kStart, 1);
    set_cw(PC::kTimer, 0);
    run_frames(func_8011C64C, {{0, 3, {uint16_t(sector_button(2) | 4), 0, 0, kStart, 2}}});
    start(kStart, 1);
    run_frames(func_8011C64C, {{0, 4, {0, 0, 0, 0, 0}}});
}

TEST_F(SideHandlers, BehindSideWithRFacingAway) {
    // The opponent at +z: the side behind the self wrestler is 2.
    f64(0x80156B00, 200.0), f64(0x80156B08, 100.0), f64(0x80156B10, 150.0), f64(0x80156B18, 80.0);
    set_cb(PC::kFlags, 0x40);
    chances({true});
    run_frames(func_8011F78C, {{0, 0, {0, 0, 0, kStart, 1}}});
    EXPECT_EQ(w16(0x8015DA58), sector_button(2));
    EXPECT_EQ(uint16_t(ch(PC::kKeptButtons)), sector_button(2));
    EXPECT_EQ(asked, (std::vector<int32_t>{700}));
    // Facing exactly 1024 apart takes the second branch: the kept button
    // in opponent code 2 unless the self mask takes it.
    perceived(10.0f);
    other.facing(1024);
    run_frames(func_8011F78C, {{1, 2, {sector_button(2), 0, 0, kStart, 1}}});
    self.set32(W::kWordA4, sector_button(2));
    run_frames(func_8011F78C, {{1, 3, {0, 0, 0, kStart, 1}}, {1, 4, {0, 0, 0, 0, 0}}});
    // 1025 apart and close: R, with the behind button by the block bits.
    start(kStart, 1);
    other.facing(1025);
    w32(block(0) + 0x30, 0x100000);
    run_frames(func_8011F78C, {{1, 0, {uint16_t(sector_button(2) | 0x20), 0, 0, kStart, 2}},
                               {63, 0, {0, 0, 0, kStart, 3}},
                               {52, 0, {0, 0, 0, kStart, 3}},
                               {1, 0, {0, 0, 0, 18, 0}}});
}

TEST_F(SideHandlers, QuadrantRoomTimerAndFinish) {
    // Quadrant 1: base = trunc(2 x 100) = 200; room 100 - x(0) = 100;
    // timer = 200 - trunc(200 / 2 + 18) = 82.
    set_ch(PC::kSelection, 1);
    set_ch(PC::kOpponentQuadrant, 1);
    f32(context() + PC::kPointDistances + 4, 100.0f);
    f64(0x80156B58, 2.0), f64(0x80156B60, 100.0), f64(0x80156B68, 100.0);
    frame_step(2.0f);
    set_ch(PC::kKeptButtons, 0x0101);
    run_frames(func_8011FEDC, {{13, 0, {0x0101, 0x0101, 0, kStart, 0}},
                               {29, 0, {0, 0, 0, kStart, 1}},
                               {29, 30, {0, 0, 0, kStart, 1}},
                               {29, 21, {0, 0, 0, kStart, 2}}});
    EXPECT_EQ(cs(PC::kTimer), 82);
    EXPECT_EQ(w32(0x8015DA5C), 1u);
    // Timer 1: the press comes in that call.
    set_cw(PC::kTimer, 1);
    run_frames(func_8011FEDC, {{0, 0, {uint16_t(sector_button(1) | 4), 0, 0, kStart, 3}},
                               {2, 0, {0, 0, 0, kStart, 3}},
                               {4, 0, {0, 0, 0, kStart, 4}},
                               {2, 0, {0, 0, 0, kStart, 5}}});
    // Step 5 in code 2 at phase 2: by the opponent's flags and a draw.
    self.set16(W::kSubState, 2);
    perceived(500.0f);
    other.set16(W::kFlagsA, 1);
    struct Case {
        std::initializer_list<bool> answers;
        int32_t r;
        Planned want;
    };
    for (const Case& c : {Case{{true}, 199, {0x10, 0, 0, kStart, 5}}, Case{{true}, 200, {0x20, 0, 0, kStart, 5}},
                          Case{{true}, 600, {0, 0, 0, 132, 0}}, Case{{false}, 0, {0, 0, 0, 132, 0}}}) {
        SCOPED_TRACE(c.r);
        start(kStart, 5);
        chances(c.answers);
        draws({c.r});
        codes(2, 0);
        EXPECT_EQ(frame(func_8011FEDC), c.want);
    }
    other.set16(W::kFlagsA, 0);
    start(kStart, 5);
    run_frames(func_8011FEDC, {{2, 0, {0x8000, 0, 0, kStart, 5}}, {11, 0, {0, 0, 0, kStart, 5}}});
    // Without selection bit 0 the run ends at once.
    set_ch(PC::kSelection, 0);
    start(kStart);
    run_frames(func_8011FEDC, {{13, 0, {0, 0, 0, 0, 0}}});
}

// ---- side-button handlers ----

TEST_F(SideHandlers, FacingThreeFortyAndTheBlockedTimer) {
    set_ch(PC::kSelfSector, 0);
    for (auto [angle, want] : {std::pair{340, Planned{sector_button(0), 0x8000, 0, kStart, 2}},
                               std::pair{-340, Planned{sector_button(0), 0x8000, 0, kStart, 2}},
                               std::pair{341, Planned{0x100, 0, 0, kStart, 2}}}) {
        SCOPED_TRACE(angle);
        w32(0x80153C20, uint32_t(angle));
        positions(0, 0, 0, 64);
        set_ch(PC::kSelfSector, 0);
        start(kStart, 2);
        codes(1, 15);
        const Planned p = frame(func_8011C9A4);
        if (angle == 341) {
            EXPECT_EQ(p.pressed, 0);
        } else {
            EXPECT_EQ(p, want);
        }
    }
    // With the self mask set the 16th blocked frame presses A.
    w32(0x80153C20, 1000);
    self.set32(W::kWordA4, 1);
    start(kStart, 2);
    set_cw(PC::kTimer, 0);
    for (int n = 0; n < 15; ++n) {
        codes(1, 15);
        EXPECT_EQ(frame(func_8011C9A4).pressed, 0) << n;
    }
    run_frames(func_8011C9A4, {{1, 15, {sector_button(0), 0x8000, 0, kStart, 2}},
                               {28, 15, {0, 0, 0, kStart, 3}},
                               {28, 15, {0, 0, 0, kStart, 3}},
                               {1, 15, {0, 0, 0, 0, 0}}});
}

TEST_F(SideHandlers, SideButtonStepOne) {
    set_ch(PC::kOpponentSector, 2);
    run_frames(func_8011C9A4, {{0, 0, {sector_button(2), 0, 0, kStart, 1}},
                               {47, 15, {sector_button(2), 0, 0, kStart, 1}},
                               {1, 15, {sector_button(2), 0, 0, kStart, 1}}});
    // In reach and pointing at the opponent (direction 0 holds the kept
    // button): C Down pressed.
    w16(0x80153C90, sector_button(2));
    f32(context() + PC::kReach, 50.0f);
    distance(49.0f);
    run_frames(func_8011C9A4, {{1, 15, {uint16_t(sector_button(2) | 4), 4, 0, kStart, 1}},
                               {1, 14, {0, 0, 0, 0, 0}}});
    // The mask word: sharing a bit goes on, not sharing leaves.
    start(kStart, 1);
    self.set32(W::kWordA4, sector_button(2));
    run_frames(func_8011C9A4, {{1, 15, {0, 0, 0, kStart, 2}}});
    start(kStart, 1);
    self.set32(W::kWordA4, 0x00010000);
    run_frames(func_8011C9A4, {{1, 15, {0, 0, 0, 0, 0}}});
}

TEST_F(SideHandlers, QuadrantSideAndItsReturnChance) {
    f64(0x80156A80, -1000.0);
    w16(0x80153378 + 2 * 3, 400);
    w8(block(0) + 0x06, 3);
    set_ch(PC::kSelfSector, 1);
    run_frames(func_8011DBB0, {{0, 0, {0, 0, 0, kStart, 1}}});
    // A negative quadrant keeps the saved button of step 0.
    set_ch(PC::kSelfQuadrant, -1);
    run_frames(func_8011DBB0, {{1, 0, {sector_button(1), 8, 0, kStart, 1}}});
    set_ch(PC::kSelfQuadrant, 2);
    run_frames(func_8011DBB0, {{1, 0, {0x200, 8, 0, kStart, 1}}, {55, 0, {0, 0, 0, kStart, 2}},
                               {55, 0, {0, 0, 0, kStart, 2}}});
    chances({true});
    run_frames(func_8011DBB0, {{1, 0, {0, 0, 0, kStart, 1}}});
    EXPECT_EQ(asked, (std::vector<int32_t>{400}));
    run_frames(func_8011DBB0, {{1, 26, {0, 0, 0, 0, 0}}});
}

TEST_F(SideHandlers, MaskedSideButtons) {
    set_ch(PC::kSelfSector, 1);
    positions(0, 10, 0, 64);
    set_ch(PC::kSelfSector, 1);
    run_frames(func_8011DDF4, {{0, 0, {0, 0, 0, kStart, 1}}, {13, 0, {sector_button(1), 0, 0, kStart, 1}}});
    // The opponent's mask takes it: the kept value changes, nothing held.
    other.set32(W::kWordA4, sector_button(1));
    run_frames(func_8011DDF4, {{13, 0, {0, 0, 0, kStart, 1}}});
    EXPECT_EQ(uint16_t(ch(PC::kKeptButtons)), uint16_t(sector_button(1) | 0x400));
    other.set32(W::kWordA4, 0);
    run_frames(func_8011DDF4, {{13, 0, {uint16_t(sector_button(1) | 0x400), 0, 0, kStart, 1}}});
    self.set32(W::kWordA4, 0x0400);
    run_frames(func_8011DDF4, {{13, 0, {0, 0, 0, kStart, 2}}, {13, 0, {sector_button(1), 4, 0, kStart, 2}},
                               {29, 0, {0, 0, 0, kStart, 2}}, {1, 0, {0, 0, 0, 0, 0}}});
    // A timer of 0 from the drawn mask ends the random hold at once.
    chances({true});
    draws({0x33});
    start(kStart);
    run_frames(func_8011E3D8, {{1, 0, {0x800, 0, 0, kStart, 1}}, {1, 0, {0, 0, 0, 0, 0}}});
    draws({0x0C});
    start(kStart);
    chances({false});
    run_frames(func_8011E3D8, {{1, 0, {0x400, 0, 0, kStart, 1}}});
    for (int n = 0; n < 11; ++n) run_frames(func_8011E3D8, {{1, 0, {0x400, 0, 0, kStart, 1}}});
    run_frames(func_8011E3D8, {{1, 0, {0, 0, 0, 0, 0}}});
}

TEST_F(SideHandlers, CentreWalkWithinLimits) {
    f64(0x80156A88, 50.0), f64(0x80156A90, -50.0);
    w16(0x80153C58, 0x0303);
    set_ch(PC::kSelfSector, 0);
    positions(60, 0, 0, 64);
    set_ch(PC::kSelfSector, 0);
    // From (60, 0) the centre lies at direction 6.
    run_frames(func_8011E044, {{0, 0, {0, 0, 0, kStart, 1}}, {13, 0, {direction_button(6), 0, 0, kStart, 1}}});
    self.set32(W::kWordA4, 1);
    run_frames(func_8011E044, {{13, 0, {0, 0, 0, kStart, 2}}, {13, 0, {0x200, 0, 0, kStart, 2}}});
    positions(50, 0, 0, 64);
    set_ch(PC::kSelfSector, 0);
    run_frames(func_8011E044, {{13, 0, {0, 0, 0, kStart, 3}}, {13, 0, {0x0303, 4, 0, kStart, 3}},
                               {29, 0, {0, 0, 0, kStart, 3}}, {12, 0, {0, 0, 0, 0, 0}}});
}

// ---- centre-point handlers ----

TEST_F(SideHandlers, CentreDecisionAndItsChance) {
    f64(0x80156AE8, 10.0);
    set_ch(PC::kSelection, 1);
    w32(M::kRuleWord, 0x2);
    set_cw(PC::kLevel, 2);
    // Key table: state 30 → entry 40, whose flags carry 0x400.
    w16(0x801533B4 + 8, 40), w16(0x801533B6 + 8, 30);
    flag_entry(0, 40, 0x400);
    // Equal distances go on to the chance (a > b alone resumes); the
    // perceived value below 31 makes it a chance of 0.
    positions(0, -64, 0, 64);
    set_ch(PC::kParameter, 30);
    set_ch(PC::kOpponentExtra, 30);
    run_frames(func_8011EEE4, {{0, 0, {0, 0, 0, 30, 0}}});
    EXPECT_EQ(asked, (std::vector<int32_t>{0}));
    struct Case {
        const char* name;
        bool numbered;
        int32_t number;
        int8_t b30;
        int32_t p;
    };
    const Case cases[] = {
        {"numbered, the keyed entry", true, 40, 0, 1000},
        {"numbered, another entry", true, 41, 0, 150},
        {"no number, b30 1", false, 0, 1, 200},
        {"no number", false, 0, 0, 50},
    };
    set_ch(PC::kOpponentExtra, 31);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        w8(P::kEntryFlags, c.numbered ? 1 : 0);
        w32(P::kEntryNumbers, uint32_t(c.number));
        w8(P::kB30, uint8_t(c.b30));
        set_ch(PC::kParameter, 30);
        start(kStart);
        chances({true});
        EXPECT_EQ(frame(func_8011EEE4).step, 1);
        EXPECT_EQ(asked, (std::vector<int32_t>{c.p}));
    }
    // The self wrestler farther from the centre resumes without a chance.
    positions(0, -65, 0, 64);
    set_ch(PC::kParameter, 30);
    start(kStart);
    chances({true});
    run_frames(func_8011EEE4, {{0, 0, {0, 0, 0, 30, 0}}});
    EXPECT_TRUE(asked.empty());
    // Steps 1 and 2: C Left with the direction from the opponent to the
    // centre (direction 4 from +z) until it is near.
    f64(0x80156AF0, 20.0);
    set_ch(PC::kParameter, 30);
    start(kStart, 1);
    run_frames(func_8011EEE4, {{1, 0, {uint16_t(2 | direction_button(4)), 0, 0, kStart, 2}},
                               {62, 0, {uint16_t(2 | direction_button(4)), 0, 0, kStart, 2}}});
    positions(0, -65, 0, 19);
    set_ch(PC::kParameter, 30);
    run_frames(func_8011EEE4, {{62, 0, {0, 0, 0, kStart, 3}}, {52, 0, {0, 0, 0, kStart, 3}},
                               {1, 0, {0, 0, 0, 30, 0}}});
}

TEST_F(SideHandlers, BesidePointWalk) {
    w16(0x801533D4 + 2, 0x0102), w16(0x80153C58 + 2, 0x0800);
    f64(0x80156B80, 40.0), f64(0x80156B98, 1000.0);
    self.set16(W::kSector, 1);
    run_frames(func_801203C4, {{0, 0, {0x0106, 0, 0, kStart, 1}}});
    // The partner's opponent is wrestler 1 at (0, 64): the point (265, 24).
    EXPECT_EQ(f32(0x8015DA60), 265.0f);
    EXPECT_EQ(f32(0x8015DA68), 24.0f);
    run_frames(func_801203C4, {{2, 0, {0, 0x0F00, 0, kStart, 2}}});
    EXPECT_EQ(cs(PC::kTimer), 100);
    fake(0x80149450, [](uint8_t*, zarnet_context* c) { c->r2 = 1; });
    run_frames(func_801203C4, {{1, 0, {0x0800, 8, 0, kStart, 2}}, {53, 0, {0, 0, 0, kStart, 3}},
                               {53, 0, {0, 0, 0, kStart, 3}}, {1, 0, {0, 0, 0, 0, 0}}});
    // A side outside 0-3 writes no point but still advances.
    f32(0x8015DA60, 7.0f);
    self.set16(W::kSector, 4);
    start(kStart);
    EXPECT_EQ(frame(func_801203C4).step, 1);
    EXPECT_EQ(f32(0x8015DA60), 7.0f);
}

TEST_F(SideHandlers, TurnByTheCentreInState84) {
    f64(0x80156BF8, 10.0), f64(0x80156C00, 10.0);
    w16(0x801533DC + 2 * 4, 0x0111), w16(0x801533EC + 2 * 4, 0x0222);
    // At (0, -100) facing away from the centre... the centre lies at
    // direction 0 from there, the self position at direction 4 from it.
    positions(0, -100, 0, 64);
    self.state(84).facing(0);
    run_frames(func_80120C38, {{0, 0, {0, 0, 0, kStart, 1}}});
    EXPECT_EQ(w32(0x8015DA70), 1u); // NOT 4 AND 1
    // Directions opposite: the turn button each call, no advance.
    run_frames(func_80120C38, {{0, 0, {0x0222, 0, 0, kStart, 1}}, {0, 0, {0x0222, 0, 0, kStart, 1}}});
    // Leaving wrestler state 84 ends it, whatever the step.
    self.state(3);
    run_frames(func_80120C38, {{0, 0, {0, 0, 0, 0, 0}}});
    // Facing the way out from the centre: step 2, then the facing's button.
    self.state(84).facing(2048);
    start(kStart);
    run_frames(func_80120C38, {{0, 0, {0, 0, 0, kStart, 2}}, {0, 0, {0, 0, 0, kStart, 3}}});
    EXPECT_EQ(uint16_t(ch(PC::kKeptButtons)), direction_button(4));
}

TEST_F(SideHandlers, CentreTurnEntriesRunTheHostsTail) {
    start(kStart, 4);
    uint32_t sp0 = host_frame(48, 0x20, 2, 0x28);
    ctx.r2 = S32(3u);
    run(func_80120F84_ovl_d);
    expect_closed(sp0, 2);
    EXPECT_EQ(cs(PC::kStep), 3);
    sp0 = host_frame(48, 0x20, 2, 0x28);
    ctx.r2 = S32(2u);
    set_ch(PC::kHeld, 0);
    run(func_80120F90_ovl_d);
    expect_closed(sp0, 2);
    EXPECT_EQ(now(), (Planned{uint16_t(sector_button(2) | 4), 0, 0, kStart, 4}));
    EXPECT_EQ(uint16_t(ch(PC::kKeptButtons)), uint16_t(sector_button(2) | 4));
    // The host's step 4 ends the same way with the side choice's answer.
    fake(0x80113764, [](uint8_t*, zarnet_context* c) { c->r2 = 1; });
    self.state(84);
    start(kStart, 4);
    sp0 = U32(ctx.r29);
    run_frames(func_80120C38, {{0, 0, {uint16_t(sector_button(1) | 4), 0, 0, kStart, 5}},
                               {13, 0, {uint16_t(sector_button(1) | 4), uint16_t(sector_button(1) | 4), 0, kStart, 5}}});
    EXPECT_EQ(U32(ctx.r29), sp0);
}

// ---- state-keyed handlers ----

TEST_F(SideHandlers, FacingLimitsPerState) {
    other.set32(W::kFlagsA, 0x06000000);
    set_cw(PC::kHeading, 0);
    struct Case {
        int32_t st, a;
        uint16_t held;
        int32_t step;
    };
    // The opponent's facing a: eight-way (a + 256) >> 9.
    const Case cases[] = {
        {107, 738, 0x8000, 5}, {107, 739, direction_button(5), 4}, {110, 1763, direction_button(7), 4},
        {107, 1764, 4, 6},     {108, 1309, 0x8000, 5},             {108, 1308, direction_button(3), 4},
        {109, 284, direction_button(1), 4}, {109, 283, 4, 6},      {111, 1000, 0, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.st << " " << c.a);
        other.facing(c.a);
        start(c.st, 4);
        codes(0, 15);
        const Planned p = frame(func_8011D4E4);
        EXPECT_EQ(p.held, c.held);
        EXPECT_EQ(p.step, c.step);
    }
    // With the self mask set, A on the call that brings the timer to 16.
    self.set32(W::kWordA4, 1);
    other.facing(1000);
    start(107, 4);
    set_cw(PC::kTimer, 14);
    run_frames(func_8011D4E4, {{0, 15, {direction_button(6), 0, 0, 107, 4}}, {0, 15, {0x8000, 0, 0, 107, 5}}});
    // Without both opponent bits the run ends.
    other.set32(W::kFlagsA, 0x02000000);
    start(107, 4);
    run_frames(func_8011D4E4, {{0, 15, {0, 0, 0, 0, 0}}});
}

TEST_F(SideHandlers, OpeningOfStates107To110) {
    struct Case {
        int32_t st;
        uint16_t bit;
        Planned want;
    };
    for (const Case& c : {Case{108, 0, {2, 0, 0, 108, 1}}, Case{108, 1, {0, 0, 0, 108, 3}},
                          Case{107, 1, {2, 0, 0, 107, 1}}, Case{109, 0, {0, 0, 0, 109, 3}},
                          Case{111, 1, {0, 0, 0, 111, 3}}}) {
        SCOPED_TRACE(c.st);
        other.set16(W::kFlagsC, c.bit);
        start(c.st);
        codes(0, 15);
        EXPECT_EQ(frame(func_8011D4E4), c.want);
    }
    // Step 3: bit 0x200 alone hands over to state 23 keeping the state.
    other.set16(W::kFlagsA, 0x200);
    start(109, 3);
    frame(func_8011D4E4);
    EXPECT_EQ(state(), 23);
    EXPECT_EQ(ch(PC::kParameter), 109);
}

TEST_F(SideHandlers, StateTableButtonsAndReach) {
    f64(0x80156AD8, 0.0);
    // Rows: state 122 with k 1; state 120 with k 2.
    w16(0x8015339C, 122), w16(0x8015339E, 1), w16(0x801533A0, 0x0404);
    w16(0x801533A2, 120), w16(0x801533A4, 2), w16(0x801533A6, 0x0808);
    f32(P::kBlocks + 8, 11.0f);
    f32(P::kBlocks + 16, 22.0f);
    w16(0x80153C58, 0x0101);
    start(122);
    run_frames(func_8011EBA4, {{0, 0, {0x0105, 0, 0, 122, 1}}});
    EXPECT_EQ(f32(0x8015DA44), 160.0f);
    EXPECT_EQ(uint16_t(ch(PC::kKeptButtons)), 0x8000);
    start(120);
    run_frames(func_8011EBA4, {{0, 0, {0x0105, 0, 0, 120, 1}}, {4, 0, {0, 0, 0, 120, 2}}, {2, 0, {0, 0, 0, 120, 3}}});
    EXPECT_EQ(f32(0x8015DA44), 22.0f);
    // Within the reach (22 > 21) in phase 2: the state's buttons.
    self.set16(W::kSubState, 2);
    distance(21.0f);
    run_frames(func_8011EBA4, {{2, 0, {0x0808, 0, 0, 120, 3}}, {8, 0, {0, 0, 0, 120, 3}}, {4, 0, {0, 0, 0, 132, 0}}});
    start(118);
    run_frames(func_8011EBA4, {{0, 0, {4, 0, 0, 118, 3}}, {3, 0, {0, 0, 0, 0, 0}}});
    // The state-124 press.
    self.set8(0x53, 0x80);
    start(124);
    run_frames(func_8011F4A0, {{13, 0, {0x20, 0x20, 0, 124, 0}}});
    start(125);
    run_frames(func_8011F4A0, {{13, 0, {0x08, 0x08, 0, 125, 0}}, {12, 0, {0, 0, 0, 0, 0}}});
}

TEST_F(SideHandlers, TwelveKeysOfTheLookup) {
    // The lookup: wrestler 0's row index 5 names the table's halfword 5.
    w16(0x80090880, 5);
    f64(0x80156AF8, 50.0);
    set_ch(PC::kOpponentQuadrant, 1);
    f32(context() + PC::kPointDistances + 4 * 3, 60.0f);
    for (uint32_t q = 0; q < 4; ++q) w16(0x80153C68 + 2 * q, uint16_t(0x10 << q));
    for (int32_t h : {4498, 4499, 4500, 4502, 4648, 4651, 4652, 4654, 4655, 4808, 4809, 4810}) {
        SCOPED_TRACE(h);
        w16(0x8016D0B0 + 10, uint16_t(h));
        start(kStart);
        EXPECT_EQ(frame(func_8011F538), (Planned{0x24, 4, 0, kStart, 1}));
    }
    for (int32_t h : {4501, 4653, 4656, 0}) {
        SCOPED_TRACE(h);
        w16(0x8016D0B0 + 10, uint16_t(h));
        start(kStart);
        EXPECT_EQ(frame(func_8011F538), (Planned{0, 0, 0, 0, 0}));
    }
    // The opposite point near: the neighbouring quadrant's button.
    w16(0x8016D0B0 + 10, 4498);
    f32(context() + PC::kPointDistances + 4 * 3, 50.0f);
    start(kStart);
    run_frames(func_8011F538, {{0, 0, {0x14, 4, 0, kStart, 1}}, {2, 0, {0, 0, 80, kStart, 1}},
                               {48, 0, {0, 0, 0, kStart, 1}}, {4, 0, {0, 0, 0, 132, 0}}});
}

// ---- resume and wait handlers ----

TEST_F(SideHandlers, ResumeWithTheStepItLeft) {
    struct Case {
        TranslatedFunc* f;
        int32_t code;
        int16_t kept;
        int32_t step;
    };
    const Case cases[] = {
        {func_8011D1B8, 22, 2, 1}, {func_8011D1B8, 22, 4, 0}, {func_8011D1B8, 22, 0, 0},
        {func_8011D9B0, 56, 2, 1}, {func_8011D9B0, 56, 4, 4}, {func_8011D9B0, 56, 5, 4},
        {func_8011D9B0, 56, 6, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.code << " " << c.kept);
        const int32_t wait = c.f == func_8011D1B8 ? 1 : 2;
        start(kStart, wait);
        set_ch(PC::kParameter, c.kept);
        run_frames(c.f, {{c.code, 0, {0, 0, 0, kStart, wait + 1}}, {c.code, 0, {0, 0, 0, kStart, wait + 1}}});
        codes(1, 0);
        frame(c.f);
        EXPECT_EQ(state(), c.kept);
        EXPECT_EQ(cs(PC::kStep), c.step);
    }
    // The expected code not coming forgets the state.
    start(kStart, 1);
    set_ch(PC::kParameter, 5);
    run_frames(func_8011D1B8, {{1, 0, {0, 0, 0, 0, 0}}});
    EXPECT_EQ(ch(PC::kParameter), 0);
}

TEST_F(SideHandlers, AimBeforeTheWaitAndItsEntry) {
    f64(0x80156A70, 50.0);
    set_ch(PC::kOpponentState, 0);
    distance(60.0f);
    run_frames(func_8011D9B0, {{0, 0, {direction_button(0), 0, 0, kStart, 0}}});
    distance(40.0f);
    run_frames(func_8011D9B0, {{0, 0, {direction_button(0), 0, 0, kStart, 1}}, {0, 0, {0x20, 0, 0, kStart, 2}}});
    // The opponent changed state: state 0, and the direction still held.
    other.state(7);
    start(kStart);
    run_frames(func_8011D9B0, {{0, 0, {direction_button(0), 0, 0, 0, 0}}});
    // The mid-routine entry: the same tail on the host's frame.
    other.state(8);
    start(kStart);
    const uint32_t sp0 = host_frame(24, 0, 0, 0x10);
    set_ch(PC::kHeld, 0);
    run(func_8011DA24_ovl_d);
    expect_closed(sp0, 0);
    EXPECT_EQ(now(), (Planned{direction_button(0), 0, 0, 0, 0}));
    // While the match overlay is resident the lookup answers with it.
    load_section(game_code::Section::ovl_d);
    EXPECT_EQ(zarnet::overlays::find_function(int32_t(0x8011DA24)), &func_8011DA24_ovl_d);
    EXPECT_EQ(zarnet::overlays::find_function(int32_t(0x80120F84)), &func_80120F84_ovl_d);
    EXPECT_EQ(zarnet::overlays::find_function(int32_t(0x80120F90)), &func_80120F90_ovl_d);
}

TEST_F(SideHandlers, WaitsOnTheOpponent) {
    // An upward push, then state 2 on a close opponent with bit 3.
    f64(0x80156A40, 50.0);
    perceived(40.0f);
    self.set8(W::kMeterFlags, 0x0C);
    run_frames(func_8011D064, {{0, 0, {0, 0, 80, kStart, 1}}, {48, 0, {0, 0, 0, kStart, 1}}, {1, 0, {0, 0, 0, 2, 0}}});
    // R once the opponent's frame is one short of its end (or past it).
    other.state(8);
    other.set8(0x2D0, 10);
    start(kStart, 1);
    for (auto [frame_no, held] : {std::pair{9, 0x10}, std::pair{8, 0}, std::pair{12, 0x10}}) {
        other.set16(W::kFrame, uint16_t(frame_no));
        run_frames(func_8011D2D0, {{0, 0, {uint16_t(held), 0, 0, kStart, 1}}});
    }
    // A timer of 0 from step 0 presses B on the first call of step 1.
    other.set16(W::kFramesLeft, 10);
    w16(P::kBlocks + 4, 4);
    start(kStart);
    self.state(34);
    run_frames(func_8011FB20, {{0, 46, {0, 0, 0, kStart, 1}}, {0, 0, {0x4000, 0, 0, kStart, 2}},
                               {8, 0, {0x4000, 0, 0, kStart, 2}}, {7, 0, {0, 0, 0, 0, 0}}});
}

// ---- situation-reaction handlers ----

TEST_F(SideHandlers, SituationReactions) {
    f32(context() + PC::kReach, 30.0f);
    distance(30.0f);
    run_frames(func_8011FC98, {{2, 0, {4, 0, 0, kStart, 0}},
                               {4, 0, {0, 0, 0, kStart, 1}},
                               {2, 0, {4, 0, 0, kStart, 2}},
                               {4, 0, {0, 0, 0, kStart, 3}},
                               {2, 0, {4, 0, 0, kStart, 4}},
                               {2, 0, {0, 0, 0, kStart, 4}}}); // equal floats press nothing
    distance(29.0f);
    run_frames(func_8011FC98, {{2, 0, {0x4000, 0x4000, 0, kStart, 4}}, {10, 0, {0, 0, 0, kStart, 5}}});
    fake(0x80108478, [](uint8_t*, zarnet_context* c) { c->r2 = 0; });
    run_frames(func_8011FC98, {{52, 0, {0, 0, 0, kStart, 5}}, {1, 0, {0, 0, 0, 0, 0}}});
    // D-pad Down every call, also when switching.
    f64(0x80156BD0, 100.0);
    perceived(50.0f);
    self.set16(W::kFlagsA, 0x40);
    other.set32(W::kOpponent, 0);
    struct Case {
        int32_t t, k;
        std::initializer_list<bool> answers;
        int32_t state;
    };
    for (const Case& c : {Case{1, 8, {true}, 7}, Case{1, 11, {true}, 24}, Case{1, 3, {true}, 7},
                          Case{1, 9, {true}, kStart}, Case{1, 8, {false}, kStart}, Case{2, 8, {true}, 0}}) {
        SCOPED_TRACE(testing::Message() << c.t << " " << c.k);
        start(kStart);
        chances(c.answers);
        codes(c.t, c.k);
        const Planned p = frame(func_80120A88);
        EXPECT_EQ(p.held, 0x400);
        EXPECT_EQ(p.state, c.state);
    }
    // Side 0, quadrant 3: D-pad Right, then R or L after the skill chance;
    // with the distance test false the step waits.
    f64(0x80156BC8, 100.0);
    set_ch(PC::kSelfQuadrant, 3);
    start(kStart);
    perceived(150.0f);
    run_frames(func_80120848, {{0, 0, {0, 0, 0, kStart, 1}}, {1, 0, {0x100, 0, 0, kStart, 1}},
                               {64, 0, {0, 0, 0, kStart, 2}}, {64, 8, {0, 0, 0, kStart, 2}}});
    perceived(50.0f);
    chances({true});
    run_frames(func_80120848, {{64, 8, {0, 0, 0, kStart, 3}}, {64, 8, {0x10, 0, 0, kStart, 3}},
                               {64, 11, {0x20, 0, 0, kStart, 3}}, {63, 11, {0, 0, 0, 0, 0}}});
    run_frames(func_801207D8, {{2, 0, {0, 0x0F00, 0, 0, 0}}, {4, 0, {0, 0, 0, 0, 0}}});
    start(kStart);
    run_frames(func_801207D8, {{3, 0, {0, 0, 0, 0, 0}}});
}

} // namespace
