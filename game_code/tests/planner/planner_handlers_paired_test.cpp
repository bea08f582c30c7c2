// The handler of the paired states 36-41 with its finishing steps, the
// approach handlers, the handler of states 46 and 47, and the
// direction-holding and watch handlers, frame by frame.
#include "planner_handler_fixture.hpp"

GAME_DECL(80114E30);
GAME_DECL(801155DC);
GAME_DECL(80115894);
GAME_DECL(80115E6C);
GAME_DECL(8011683C);
GAME_DECL(80114BF4);
GAME_DECL(80116DD0);
GAME_DECL(80116ED0);
GAME_DECL(80116FE0);
GAME_DECL(80116498);
GAME_DECL(801166E8);

namespace {

using namespace planner_test;

constexpr int32_t kStart0 = 7;

class PairedHandlers : public HandlerTest {
protected:
    bool gate = false;

    void SetUp() override {
        HandlerTest::SetUp();
        button_tables();
        set_cw(PC::kSkill, 512);
        chances({});
        draws({});
    }
};

TEST_F(PairedHandlers, PairMovesOfStates36To41) {
    fake(0x80149450, [this](uint8_t*, zarnet_context* c) { c->r2 = gate ? 1 : 0; });
    f64(0x80156618, 100.0), f64(0x80156620, 50.0);
    w8(M::kSetupByte, 4);
    struct Case {
        const char* name;
        int32_t state;
        uint8_t flags;   // context bit 5 asks the gate
        bool gate_open;
        uint16_t self_a;
        int16_t sector;
        float z;
        uint8_t partner_copy;
        std::initializer_list<bool> answers;
        int32_t t;
        int32_t next;    // the state after the call; the step 0 or 1 when unchanged
        int32_t step;
    };
    const Case cases[] = {
        {"gate closed, bit 4: 0", 36, 0x20, false, 0x10, 0, 200, 0, {}, 1, 0, 0},
        {"gate closed: 37 -> 36", 37, 0x20, false, 0, 0, 200, 0, {}, 1, 36, 0},
        {"gate closed: 38 -> 0", 38, 0x20, false, 0, 0, 200, 0, {}, 1, 0, 0},
        {"gate closed: 40 runs on", 40, 0x20, false, 0, 0, 200, 0, {}, 1, 40, 1},
        {"gate open: 37 runs on", 37, 0x20, true, 0, 1, 200, 0, {}, 1, 37, 1},
        {"code 14 does nothing", 40, 0, false, 0, 1, 99, 0, {}, 14, 40, 0},
        {"other code: 0", 40, 0, false, 0, 1, 99, 0, {}, 2, 0, 0},
        {"40 below z 100 off direction 0: 36", 40, 0, false, 0, 1, 99, 0, {}, 1, 36, 0},
        {"41 below z 100: 37", 41, 0, false, 0, 3, 99, 0, {}, 1, 37, 0},
        {"41 at z 100: runs on", 41, 0, false, 0, 3, 100, 0, {}, 1, 41, 1},
        {"37 in direction 0: 41", 37, 0, false, 0, 0, 200, 0, {}, 1, 41, 0},
        {"39 below z 50: 38", 39, 0, false, 0, 0, 49, 0, {}, 1, 38, 0},
        {"39, 300 passed: 38", 39, 0, false, 0, 0, 60, 0, {true}, 1, 38, 0},
        {"39, partner bits: no chance", 39, 0, false, 0, 0, 60, 0x01, {true}, 1, 39, 1},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        start(k.state);
        set_cb(PC::kFlags, k.flags);
        gate = k.gate_open;
        self.set16(W::kFlagsA, k.self_a);
        set_ch(PC::kSelfSector, k.sector);
        positions(0, k.z, 0, k.z + 64);
        self.set8(W::kPartnerCopy, k.partner_copy);
        chances(k.answers);
        codes(k.t, 0);
        const Planned p = frame(func_80114E30);
        EXPECT_EQ(p.state, k.next);
        EXPECT_EQ(p.step, k.step);
    }
    // Without setup byte 4 the pairs stay; +0x68 bit 0 ends in 0; with an
    // object the step stays 0 and R is held.
    w8(M::kSetupByte, 0);
    set_cb(PC::kFlags, 0);
    start(40);
    positions(0, 0, 0, 64);
    run_frames(func_80114E30, {{1, 0, {0, 0, 0, 40, 1}}});
    start(40);
    self.set16(W::kFlags68, 1);
    run_frames(func_80114E30, {{1, 0, {0, 0, 0, 0, 0}}});
    self.set16(W::kFlags68, 0);
    self.set8(W::kObject, 1);
    start(40);
    run_frames(func_80114E30, {{1, 0, {0x10, 0, 0, 40, 0}}});
    w8(P::kB38, 3);
    run_frames(func_80114E30, {{1, 0, {0, 0, 0, 40, 1}}});
}

TEST_F(PairedHandlers, DirectionStepsAndFinish) {
    w8(M::kSetupByte, 0);
    f64(0x80156628, 100.0), f64(0x80156630, 80.0), f64(0x80156638, 60.0);
    // The placement (100, 0) has angle 1024; the opposite direction is 6.
    self.place(100, 0);
    // 36: the direction, then 32 frames of it in code 1 with C Up.
    start(36);
    run_frames(func_80114E30, {{1, 3, {0, 0, 0, 36, 1}}, {1, 3, {direction_button(6), 8, 0, 36, 1}}});
    EXPECT_EQ(cs(PC::kTimer), 32);
    run_frames(func_80114E30, {{1, 3, {direction_button(6), 8, 0, 36, 1}}});
    EXPECT_EQ(cs(PC::kTimer), 31);
    // 37: the direction with C Down and step 2 at once.
    start(37);
    run_frames(func_80114E30, {{1, 3, {0, 0, 0, 37, 1}}, {1, 3, {uint16_t(direction_button(6) | 4), 0, 0, 37, 2}}});
    // 41 by quadrant 3 (D-pad right), 40 by quadrant 1: state 0.
    start(41);
    set_ch(PC::kSelfQuadrant, 3);
    run_frames(func_80114E30, {{1, 3, {0, 0, 0, 41, 1}}, {1, 3, {0x100 | 4, 0, 0, 41, 2}}});
    start(40, 1);
    set_ch(PC::kSelfQuadrant, 1);
    run_frames(func_80114E30, {{1, 3, {0, 0, 0, 0, 0}}});
    // Code 1 with the opponent aiming at the self wrestler: the frame that
    // switches still presses.
    self.set16(W::kFlagsA, 0x40);
    other.set32(W::kOpponent, 0);
    perceived(90.0f);
    struct Leave {
        const char* name;
        int32_t k48;
        int16_t opponent_state;
        uint16_t selection;
        int32_t state;
    };
    const Leave leaves[] = {
        {"code 26: 0", 26, 0, 0, 0},
        {"close, opponent in state 32: 0", 3, 32, 0, 0},
        {"close, selected, code 11: 0", 11, 0, 0x0001, 0},
        {"close, unselected: on", 11, 0, 0, 36},
    };
    for (const Leave& l : leaves) {
        SCOPED_TRACE(l.name);
        start(36, 1);
        set_cw(PC::kTimer, 5);
        set_ch(PC::kKeptButtons, 0x0200);
        other.set16(W::kState, uint16_t(l.opponent_state));
        set_ch(PC::kSelection, int16_t(l.selection));
        const int32_t step = l.state == 0 ? 0 : 1;
        run_frames(func_80114E30, {{1, l.k48, {0x0200, 8, 0, l.state, step}}});
    }
    self.set16(W::kFlagsA, 0);
    set_ch(PC::kSelection, 0);
    // Code 53 in state 36 with control bit 3: C Up by 350, else step 3.
    self.set8(W::kControl, 0x08);
    start(36, 1);
    set_cw(PC::kTimer, 5);
    chances({true, false});
    run_frames(func_80114E30, {{53, 0, {0, 8, 0, 36, 1}}, {53, 0, {0, 0, 0, 36, 3}}});
    EXPECT_EQ(asked, (std::vector<int32_t>{350, 350}));
    // Step 2: L by the skill close to an opponent in 8/11 at phase 2, else
    // the kept direction with C Down; 4 gives 132; 53/54 move on.
    self.set16(W::kSubState, 2);
    set_ch(PC::kKeptButtons, 0x0200);
    perceived(79.0f);
    start(37, 2);
    chances({true});
    run_frames(func_80114E30, {{2, 8, {32, 0, 0, 37, 2}}});
    chances({false});
    run_frames(func_80114E30, {{2, 8, {0x0204, 0, 0, 37, 2}}, {5, 8, {0, 0, 0, 37, 2}}, {54, 8, {0, 0, 0, 37, 3}}});
    self.set16(W::kSubState, 1);
    start(37, 2);
    run_frames(func_80114E30, {{2, 8, {0x0204, 0, 0, 37, 2}}, {4, 8, {0, 0, 0, 132, 0}}});
    // Finishing: close in 53 -> step 4 (skill) or 5; step 4 presses L/R,
    // R with the self flag bit 4; leaving 53 ends in 0.
    perceived(59.0f);
    start(37, 3);
    chances({true});
    run_frames(func_80114E30, {{53, 11, {0, 0, 0, 37, 4}}, {53, 11, {32, 0, 0, 37, 4}}, {53, 8, {16, 0, 0, 37, 4}},
                               {53, 3, {0, 0, 0, 37, 4}}});
    self.set16(W::kFlagsA, 0x10);
    run_frames(func_80114E30, {{53, 11, {16, 0, 0, 37, 4}}, {54, 11, {0, 0, 0, 0, 0}}});
    start(37, 3);
    chances({false});
    perceived(60.0f);
    run_frames(func_80114E30, {{53, 11, {0, 0, 0, 37, 3}}});
    perceived(59.0f);
    run_frames(func_80114E30, {{53, 11, {0, 0, 0, 37, 5}}, {53, 11, {0, 0, 0, 37, 5}}, {1, 11, {0, 0, 0, 0, 0}}});
}

TEST_F(PairedHandlers, SectorApproach) {
    f64(0x80156640, 60.0);
    set_ch(PC::kSelfSector, 1);
    // Step 0's exits.
    struct Exit {
        const char* name;
        uint32_t rule;
        uint16_t self_a, other_a;
        uint8_t mode;
        int32_t count;
    };
    const Exit exits[] = {
        {"rule bit 10", 0x400, 0, 0, 0, 9},
        {"rule bit 2 with self bit 4", 0x4, 0x10, 0, 0, 9},
        {"start of the match", 0, 0, 0, 1, 3},
        {"opponent bit 3", 0, 0, 0x08, 0, 9},
    };
    for (const Exit& e : exits) {
        SCOPED_TRACE(e.name);
        w32(M::kRuleWord, e.rule);
        self.set16(W::kFlagsA, e.self_a), other.set16(W::kFlagsA, e.other_a);
        w8(0x800A4050, e.mode), w32(0x80175120, uint32_t(e.count));
        start(45);
        run_frames(func_801155DC, {{1, 0, {0, 0, 0, 0, 0}}});
    }
    w32(M::kRuleWord, 0x4), w8(0x800A4050, 1), w32(0x80175120, 4);
    self.set16(W::kFlagsA, 0), other.set16(W::kFlagsA, 0);
    start(45);
    run_frames(func_801155DC, {{1, 0, {sector_button(1), 8, 0, 45, 0}}, {54, 0, {sector_button(1), 8, 0, 45, 1}}});
    perceived(59.0f);
    chances({true});
    run_frames(func_801155DC, {{54, 8, {0, 0, 0, 45, 2}}, {54, 8, {16, 0, 0, 45, 2}}, {2, 8, {0, 0, 0, 0, 0}}});
    start(45, 1);
    chances({false});
    run_frames(func_801155DC, {{54, 11, {0, 0, 0, 45, 3}}, {54, 11, {0, 0, 0, 45, 3}}});
    start(45);
    run_frames(func_801155DC, {{3, 0, {sector_button(1), 8, 0, 0, 0}}});
}

TEST_F(PairedHandlers, AxisApproach) {
    f64(0x80156660, 200.0), f64(0x80156668, 50.0), f64(0x80156670, 100.0), f64(0x80156678, 100.0);
    f64(0x80156680, 30.0), f64(0x80156688, 70.0), f64(0x80156690, 60.0);
    // State 45 beyond z 200: D-pad down every frame, step 0 for good.
    positions(0, 201, 0, 265);
    start(45);
    run_frames(func_80115894, {{1, 0, {0x400, 0, 0, 45, 0}}, {1, 0, {0x400, 0, 0, 45, 0}}});
    // Within it: by the opponent's quadrant; C Up and step 2 beyond |x| 50.
    struct Aim {
        float sx;
        int16_t quadrant;
        Planned want;
    };
    for (const Aim& a : {Aim{10, 1, {0x104, 0, 0, 45, 1}}, Aim{-10, 2, {0x204, 0, 0, 45, 1}},
                         Aim{60, 0, {0x100, 8, 0, 45, 2}}, Aim{-60, 3, {0x200, 8, 0, 45, 2}}}) {
        SCOPED_TRACE(a.sx);
        positions(a.sx, 0, a.sx, 64);
        set_ch(PC::kOpponentQuadrant, a.quadrant);
        start(45);
        run_frames(func_80115894, {{1, 0, a.want}});
    }
    // Other states: room by the opponent's direction; state 43 with the
    // opponent's bit 3 takes 0. The direction to the opponent (+z) is 0.
    struct Room {
        const char* name;
        int32_t state;
        int16_t sector;
        float sz;
        uint16_t other_a;
        Planned want;
    };
    const Room rooms[] = {
        {"room 29 below 30: toward the opponent", 44, 0, 71, 0, {direction_button(0), 8, 0, 44, 2}},
        {"room 30: C Down", 44, 0, 70, 0, {4, 0, 0, 44, 1}},
        {"side 2: 100 + z", 44, 2, -71, 0, {direction_button(0), 8, 0, 44, 2}},
        {"side 5: 0.0", 44, 5, 0, 0, {direction_button(0), 8, 0, 44, 2}},
        {"43 with opponent bit 3", 43, 0, 0, 0x08, {direction_button(0), 8, 0, 43, 2}},
    };
    for (const Room& r : rooms) {
        SCOPED_TRACE(r.name);
        positions(0, r.sz, 0, r.sz + 64);
        set_ch(PC::kOpponentSector, r.sector);
        other.set16(W::kFlagsA, r.other_a);
        start(r.state);
        run_frames(func_80115894, {{1, 0, r.want}});
    }
    other.set16(W::kFlagsA, 0);
    // States 43/45 end at once with rule bits 0x404 or at the start.
    w32(M::kRuleWord, 0x400);
    start(43, 3);
    run_frames(func_80115894, {{54, 0, {0, 0, 0, 0, 0}}});
    w32(M::kRuleWord, 0);
    w8(0x800A4050, 1), w32(0x80175120, 0);
    start(45);
    run_frames(func_80115894, {{1, 0, {0, 0, 0, 0, 0}}});
    start(44, 3);
    run_frames(func_80115894, {{54, 0, {8, 0, 0, 44, 3}}});
    w8(0x800A4050, 0);
    // Step 1 by the code; step 2 presses on (C Up) and waits in 1 unless the
    // opponent has bit 3; steps 3-5 finish with L/R, no self flag.
    perceived(65.0f);
    start(44, 1);
    chances({true});
    run_frames(func_80115894, {{2, 0, {4, 0, 0, 44, 1}}, {54, 8, {0, 0, 0, 44, 4}}, {54, 11, {32, 0, 0, 44, 4}},
                               {54, 8, {16, 0, 0, 44, 4}}});
    self.set16(W::kFlagsA, 0x10);
    run_frames(func_80115894, {{54, 11, {32, 0, 0, 44, 4}}, {1, 11, {0, 0, 0, 0, 0}}});
    start(44, 1);
    run_frames(func_80115894, {{4, 0, {0, 0, 0, 132, 0}}});
    start(45, 2);
    set_ch(PC::kKeptButtons, 0x0100);
    run_frames(func_80115894, {{1, 0, {0x0100, 8, 0, 45, 2}}, {54, 0, {0x0100, 8, 0, 45, 3}}, {54, 0, {8, 0, 0, 45, 3}}});
    other.set16(W::kFlagsA, 0x08);
    start(44, 2);
    run_frames(func_80115894, {{1, 0, {direction_button(0), 8, 0, 0, 0}}});
    chances({false});
    perceived(59.0f);
    start(44, 3);
    run_frames(func_80115894, {{54, 8, {8, 0, 0, 44, 5}}, {54, 8, {0, 0, 0, 44, 5}}, {53, 8, {0, 0, 0, 0, 0}}});
}

TEST_F(PairedHandlers, States46And47) {
    f64(0x80156698, 100.0), f64(0x801566A0, 150.0), f64(0x801566A8, 5.0), f64(0x801566B0, 5.0);
    f64(0x801566B8, 40.0), f64(0x801566C0, -40.0);
    self.set16(W::kFlagsA, 0x08);
    other.set16(W::kFlagsA, 0x60);
    // The box: both coordinates of the opponent beyond 100 fail; one inside
    // keeps going; z beyond 150 fails.
    struct Box {
        float ox, oz;
        bool runs;
    };
    for (const Box& b : {Box{101, 99, true}, Box{99, 101, true}, Box{-101, -101, false}, Box{101, 101, false},
                         Box{0, 150.5f, false}, Box{0, 150, true}}) {
        SCOPED_TRACE(b.ox * 1000 + b.oz);
        positions(b.ox, b.oz - 64, b.ox, b.oz);
        start(46);
        self.set32(W::kWordA4, 0);
        codes(1, 0);
        EXPECT_EQ(frame(func_80115E6C).state, b.runs ? 46 : 0);
    }
    // Placement bits per state and the start-of-match exit of 46.
    struct Bits {
        int32_t state;
        uint16_t other_a;
        uint8_t control, mode;
        int32_t count;
        bool runs;
    };
    for (const Bits& b : {Bits{46, 0x20, 0, 0, 0, true}, Bits{46, 0x40, 0, 0, 0, false}, Bits{47, 0x40, 0, 0, 0, true},
                          Bits{47, 0x20, 0, 0, 0, false}, Bits{46, 0x20, 0x08, 1, 3, false},
                          Bits{46, 0x20, 0x08, 1, 4, true}, Bits{47, 0x40, 0x08, 1, 3, true}}) {
        SCOPED_TRACE(b.state * 100 + b.other_a);
        positions(0, 0, 0, 64);
        other.set16(W::kFlagsA, b.other_a);
        self.set8(W::kControl, b.control);
        w8(0x800A4050, b.mode), w32(0x80175120, uint32_t(b.count));
        start(b.state);
        codes(1, 0);
        EXPECT_EQ(frame(func_80115E6C).state, b.runs ? b.state : 0);
    }
    w8(0x800A4050, 0), self.set8(W::kControl, 0);
    other.set16(W::kFlagsA, 0x60);
    // Step 0: toward the opponent; waits without +0xA4 bits; on with its
    // sector's button, else 0.
    positions(0, 0, 0, 64);
    set_ch(PC::kOpponentSector, 1), set_ch(PC::kSelfSector, 1);
    start(46);
    run_frames(func_80115E6C, {{1, 0, {direction_button(0), 0, 0, 46, 0}}});
    self.set32(W::kWordA4, sector_button(1));
    run_frames(func_80115E6C, {{1, 0, {direction_button(0), 0, 0, 46, 1}}});
    // Step 1 lines up on z (direction 1): |z - z2| = 64 -> D-pad up toward
    // it; exactly 5 still steers; 4.5 moves on.
    run_frames(func_80115E6C, {{1, 0, {0x800, 0, 0, 46, 1}}});
    positions(0, 59, 0, 64);
    run_frames(func_80115E6C, {{1, 0, {0x800, 0, 0, 46, 1}}});
    positions(0, 59.5f, 0, 64);
    run_frames(func_80115E6C, {{1, 0, {0, 0, 0, 46, 2}}});
    // Step 2: A with the opponent's sector button; code 27 moves on.
    run_frames(func_80115E6C, {{1, 0, {sector_button(1), 0x8000, 0, 46, 2}}, {27, 0, {0, 0, 0, 46, 3}},
                               {27, 0, {0, 0, 0, 46, 3}}, {1, 0, {0, 0, 0, 0, 0}}});
    // State 47 pushes toward x between -40 and 40 first.
    const std::pair<float, Planned> pushes[] = {
        {41, {0x200, 0, 0, 47, 2}}, {-41, {0x100, 0, 0, 47, 2}}, {40, {sector_button(1), 0x8000, 0, 47, 2}}};
    for (const auto& [x, want] : pushes) {
        SCOPED_TRACE(x);
        positions(x, 0, x, 64);
        other.set16(W::kFlagsA, 0x40);
        start(47, 2);
        run_frames(func_80115E6C, {{1, 0, want}});
    }
    // Step 1 off the opponent's direction or against code 53: 0.
    start(47, 1);
    set_ch(PC::kSelfSector, 2);
    run_frames(func_80115E6C, {{1, 0, {0, 0, 0, 0, 0}}});
}

TEST_F(PairedHandlers, HeldDirectionWithTheWatchTail) {
    fake(0x800FE854);
    f64(0x801566D8, 100.0), f64(0x801566E0, 50.0);
    // Near the middle: a draw below 400 keeps the direction to the
    // opponent (0), the count (draw AND 31) + 7.
    positions(0, 0, 0, 64);
    draws({399, 40});
    start(kStart0);
    codes(1, 15);
    EXPECT_EQ(frame(func_8011683C), (Planned{0, 0, 0, kStart0, 1}));
    EXPECT_EQ(cs(PC::kTimer), (40 & 31) + 7);
    EXPECT_EQ(w32(0x8015DA1C), 15u);
    EXPECT_EQ(uint16_t(ch(PC::kKeptButtons)), direction_button(0));
    // A draw of 400: turned by (draw mod 5) + 2.
    draws({400, 8, 0});
    start(kStart0);
    frame(func_8011683C);
    EXPECT_EQ(uint16_t(ch(PC::kKeptButtons)), direction_button(5));
    EXPECT_EQ(drawn, 3);
    // Far out in line with the opponent: turned by +2 or -2 by 500.
    positions(0, 120, 0, 184);
    chances({true});
    draws({3});
    start(kStart0);
    frame(func_8011683C);
    EXPECT_EQ(uint16_t(ch(PC::kKeptButtons)), direction_button(2));
    EXPECT_EQ(cs(PC::kTimer), 8);
    chances({false});
    start(kStart0);
    frame(func_8011683C);
    EXPECT_EQ(uint16_t(ch(PC::kKeptButtons)), direction_button(6));
    // Step 1: held every frame until the count runs out; the watch tail.
    struct Watch {
        const char* name;
        int16_t noted, opponent_state;
        float perceived;
        uint16_t selection;
        uint8_t object;
        int8_t b38;
        int32_t k48;
        std::initializer_list<bool> answers;
        int32_t state;
        std::vector<int32_t> asked;
        size_t handed;
    };
    const Watch watches[] = {
        {"opponent changed state: 0", 5, 6, 60, 1, 0, 0, 3, {}, 0, {}, 0},
        {"waiting state 27: nothing", 27, 27, 60, 1, 0, 0, 3, {true}, kStart0, {}, 0},
        {"far and selected: 400 passed", 5, 5, 60, 1, 0, 0, 3, {true}, kStart0, {400}, 1},
        {"at the limit: nothing", 5, 5, 50, 1, 0, 0, 3, {true}, kStart0, {}, 0},
        {"unselected: nothing", 5, 5, 60, 2, 0, 0, 3, {true}, kStart0, {}, 0},
        {"object, byte 3, code 15: chance 0", 5, 5, 60, 1, 1, 3, 15, {true}, kStart0, {0}, 0},
        {"object, byte 3, code 14: 400", 5, 5, 60, 1, 1, 3, 14, {false}, kStart0, {400}, 0},
    };
    for (const Watch& w : watches) {
        SCOPED_TRACE(w.name);
        calls.clear();
        start(kStart0, 1);
        set_cw(PC::kTimer, 5);
        set_ch(PC::kKeptButtons, 0x0123);
        set_ch(PC::kOpponentState, w.noted);
        other.set16(W::kState, uint16_t(w.opponent_state));
        perceived(w.perceived);
        set_ch(PC::kSelection, int16_t(w.selection));
        self.set8(W::kObject, w.object);
        w8(P::kB38, uint8_t(w.b38));
        chances(w.answers);
        codes(1, w.k48);
        EXPECT_EQ(frame(func_8011683C), (Planned{0x0123, 0, 0, w.state, w.state == 0 ? 0 : 1}));
        EXPECT_EQ(asked, w.asked);
        EXPECT_EQ(calls_to(0x800FE854).size(), w.handed);
    }
    start(kStart0, 1);
    set_cw(PC::kTimer, 1);
    run_frames(func_8011683C, {{1, 3, {0x0123, 0, 0, 0, 0}}});
}

TEST_F(PairedHandlers, WatchWhileReady) {
    fake(0x800FE854);
    fake(0x80148610, [this](uint8_t*, zarnet_context* c) { c->r2 = gate ? 1 : 0; });
    f64(0x801565F8, 50.0);
    draws({55});
    start(kStart0);
    codes(1, 21);
    EXPECT_EQ(frame(func_80114BF4), (Planned{0, 0, 0, kStart0, 1}));
    EXPECT_EQ(cs(PC::kTimer), 55 % 28 + 8);
    EXPECT_EQ(w32(0x8015DA18), 21u);
    gate = true;
    set_ch(PC::kOpponentState, 5), other.set16(W::kState, 5);
    perceived(60.0f);
    set_ch(PC::kSelection, 0x8000);
    chances({true});
    run_frames(func_80114BF4, {{1, 3, {0, 0, 0, kStart0, 1}}});
    EXPECT_EQ(asked, (std::vector<int32_t>{200}));
    EXPECT_EQ(calls_to(0x800FE854).size(), 1u);
    gate = false;
    run_frames(func_80114BF4, {{1, 3, {0, 0, 0, 0, 0}}});
    start(kStart0, 1);
    set_cw(PC::kTimer, 1);
    gate = true;
    run_frames(func_80114BF4, {{1, 3, {0, 0, 0, 0, 0}}});
    start(kStart0, 1);
    set_cw(PC::kTimer, 9);
    run_frames(func_80114BF4, {{2, 3, {0, 0, 0, 0, 0}}});
}

TEST_F(PairedHandlers, AwayWithTheDpadRelease) {
    f64(0x801566E8, 100.0);
    // The opponent at +z: away is 4. Count (draw AND 7) OR 8.
    positions(0, 0, 0, 64);
    draws({3});
    start(kStart0);
    codes(1, 0);
    EXPECT_EQ(frame(func_80116DD0), (Planned{uint16_t(direction_button(4) | 4), 0, 0, kStart0, 1}));
    EXPECT_EQ(cs(PC::kTimer), 11);
    // In code 2 the count must go below zero: 12 calls from 11.
    for (int n = 0; n < 11; ++n) run_frames(func_80116DD0, {{2, 0, {0, 0, 0, kStart0, 1}}});
    run_frames(func_80116DD0, {{2, 0, {0, 0x0F00, 0, 132, 0}}});
    start(kStart0, 1);
    run_frames(func_80116DD0, {{4, 0, {0, 0, 0, 132, 0}}});
    start(kStart0, 1);
    run_frames(func_80116DD0, {{1, 0, {0, 0, 0, 0, 0}}});
    // Far out in line: turned aside by the 500 chance.
    positions(0, -120, 0, -56);
    chances({true});
    draws({0});
    start(kStart0);
    EXPECT_EQ(frame(func_80116DD0), (Planned{uint16_t(direction_button(6) | 4), 0, 0, kStart0, 1}));
    EXPECT_EQ(cs(PC::kTimer), 8);
}

TEST_F(PairedHandlers, SecondEntryRunsTheHostsTail) {
    // From the host's frame with v0 = a button and v1 = 0x80170000: the
    // hold, the count, the step, and the host's registers and frame back.
    draws({5});
    start(kStart0, 2);
    const uint32_t sp0 = U32(ctx.r29);
    const uint32_t frame_base = sp0 - 48;
    w32(frame_base + 0x24, 0x11111111), w32(frame_base + 0x28, 0x22222222), w32(frame_base + 0x2C, 0x80123456);
    ctx.r29 = S32(frame_base);
    ctx.r2 = S32(0x0300u);
    ctx.r3 = S32(0x80170000u);
    set_ch(PC::kHeld, 0);
    run(func_80116ED0);
    EXPECT_EQ(U32(ctx.r29), sp0);
    EXPECT_EQ(U32(ctx.r16), 0x11111111u);
    EXPECT_EQ(U32(ctx.r17), 0x22222222u);
    EXPECT_EQ(U32(ctx.r31), 0x80123456u);
    EXPECT_EQ(now(), (Planned{0x0304, 0, 0, kStart0, 3}));
    EXPECT_EQ(cs(PC::kTimer), 13);
}

TEST_F(PairedHandlers, AwayForTheDrawnCount) {
    f64(0x801566F0, 100.0);
    positions(0, 0, 0, 64);
    draws({0x12}); // (0x12 AND 15) + 15 = 17 frames
    start(kStart0);
    codes(1, 0);
    EXPECT_EQ(frame(func_80116FE0), (Planned{direction_button(4), 0, 0, kStart0, 1}));
    EXPECT_EQ(cs(PC::kTimer), 17);
    for (int n = 0; n < 17; ++n) run_frames(func_80116FE0, {{1, 0, {direction_button(4), 0, 0, kStart0, 1}}});
    run_frames(func_80116FE0, {{1, 0, {0, 0, 0, 0, 0}}});
    start(kStart0, 1);
    set_cw(PC::kTimer, 4);
    run_frames(func_80116FE0, {{2, 0, {0, 0, 0, 0, 0}}});
}

TEST_F(PairedHandlers, TowardWithMaskedCount) {
    f64(0x801566C8, 30.0);
    positions(0, 0, 0, 64);
    // The count is draw AND 0x16: 0x3F gives 22; 0x29 gives 0.
    struct Mask {
        int32_t draw, count;
    };
    for (const Mask& m : {Mask{0x3F, 0x16}, Mask{0x0D, 4}, Mask{0x29, 0}}) {
        draws({m.draw});
        start(kStart0);
        codes(1, 0);
        EXPECT_EQ(frame(func_80116498), (Planned{0, 0, 0, kStart0, 1}));
        EXPECT_EQ(cs(PC::kTimer), m.count);
    }
    // A count of 0: state 0 on the first step-1 call.
    run_frames(func_80116498, {{1, 0, {0, 0, 0, 0, 0}}});
    // Step 1 holds the kept direction, or the opponent's sector button when
    // the selection asks and the sectors differ.
    start(kStart0, 1);
    set_cw(PC::kTimer, 10);
    set_ch(PC::kKeptButtons, int16_t(direction_button(0)));
    perceived(40.0f);
    set_ch(PC::kOpponentState, 0), other.set16(W::kState, 0);
    run_frames(func_80116498, {{1, 0, {direction_button(0), 0, 0, kStart0, 1}}});
    set_ch(PC::kSelection, 0x400), set_ch(PC::kSelfSector, 1), set_ch(PC::kOpponentSector, 3);
    run_frames(func_80116498, {{1, 0, {sector_button(3), 0, 0, kStart0, 1}}});
    set_ch(PC::kSelection, 0);
    // Close and a changed opponent: two switches, still holding.
    perceived(29.0f);
    other.set16(W::kState, 9);
    run_frames(func_80116498, {{1, 0, {direction_button(0), 0, 0, 0, 0}}});
    // Self bit 5 with +0xA4: 0 and nothing held.
    start(kStart0, 1);
    set_cw(PC::kTimer, 10);
    perceived(40.0f);
    set_ch(PC::kOpponentState, 9);
    self.set16(W::kFlagsA, 0x20), self.set32(W::kWordA4, 1);
    run_frames(func_80116498, {{1, 0, {0, 0, 0, 0, 0}}});
    start(kStart0);
    run_frames(func_80116498, {{2, 0, {0, 0, 0, 0, 0}}});
}

TEST_F(PairedHandlers, CDownThenRelease) {
    f64(0x801566D0, 50.0);
    set_ch(PC::kSelfSector, 1), set_ch(PC::kOpponentSector, 2);
    start(kStart0);
    run_frames(func_801166E8, {{1, 0, {4, 0, 0, kStart0, 1}}});
    set_ch(PC::kSelection, 0x400);
    start(kStart0);
    run_frames(func_801166E8, {{1, 0, {uint16_t(sector_button(2) | 4), 0, 0, kStart0, 1}}});
    perceived(50.0f);
    run_frames(func_801166E8, {{2, 0, {0, 0, 0, kStart0, 1}}});
    perceived(49.0f);
    run_frames(func_801166E8, {{2, 0, {0, 0x0F00, 0, 132, 0}}});
    start(kStart0, 1);
    run_frames(func_801166E8, {{4, 0, {0, 0, 0, 132, 0}}});
    start(kStart0, 1);
    run_frames(func_801166E8, {{1, 0, {0, 0, 0, 0, 0}}});
}

} // namespace
