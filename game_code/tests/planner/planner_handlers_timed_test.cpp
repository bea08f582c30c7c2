// The random press handlers with the shared random stick push and their
// mid-routine entries, the wait-count handlers, the opponent-situation
// reactions and the timed hold handlers.
#include <set>

#include "planner_handler_fixture.hpp"

GAME_DECL(8011E540);
GAME_DECL(8011E628);
GAME_DECL_IN(8011E62C, ovl_d);
GAME_DECL(8011E6DC);
GAME_DECL(8011E7E4);
GAME_DECL(8011E864);
GAME_DECL(8011E9A8);
GAME_DECL_IN(8011EB80, ovl_d);
GAME_DECL(80116B5C);
GAME_DECL(80116CC4);
GAME_DECL(8011718C);
GAME_DECL(80117288);
GAME_DECL(80116410);
GAME_DECL(80117634);
GAME_DECL(80117E10);
GAME_DECL(8011806C);
GAME_DECL(80117A6C);
GAME_DECL(80117D84);
GAME_DECL(801185F4);
GAME_DECL(8011ABE4);
GAME_DECL(8011AD50);
GAME_DECL(80118A88);
GAME_DECL(80118BC8);
GAME_DECL(8011AA28);
GAME_DECL(8011C1F8);
GAME_DECL(8011789C);

namespace {

using namespace planner_test;

constexpr int32_t kStart = 9;
constexpr uint32_t kSource = 0x80300000; // the record behind the opponent's +0x2F0

class TimedHandlers : public HandlerTest {
protected:
    void SetUp() override {
        HandlerTest::SetUp();
        button_tables();
        start(kStart);
        chances({});
        draws({});
    }
    int8_t stick_x() const { return int8_t(cb(PC::kStickX)); }
    // The opponent count (its byte +0x2D0 less its frame) set to n.
    void opponent_count(int n) {
        other.set8(0x2D0, uint8_t(n >= 0 ? n + 2 : 0));
        other.set16(W::kFrame, uint16_t(n >= 0 ? 2 : -n));
    }
    void button_list(std::initializer_list<std::pair<int32_t, uint16_t>> rows) {
        uint32_t at = PD::kButtonList;
        for (const auto& [threshold, value] : rows) {
            w32(at, uint32_t(threshold)), w16(at + 4, value);
            at += 8;
        }
    }
    // A 24-byte host frame holding s0 and ra, as the press handlers open it.
    uint32_t host_frame() {
        const uint32_t sp0 = U32(ctx.r29), base = sp0 - 24;
        w32(base + 0x10, 0x5A5A0001), w32(base + 0x14, 0x80112233);
        ctx.r29 = S32(base);
        return sp0;
    }
    void expect_host_frame_closed(uint32_t sp0) {
        EXPECT_EQ(U32(ctx.r29), sp0);
        EXPECT_EQ(U32(ctx.r16), 0x5A5A0001u);
        EXPECT_EQ(U32(ctx.r31), 0x80112233u);
    }
};

// ---- random press handlers ----

TEST_F(TimedHandlers, ButtonListPickByThreshold) {
    other.state(1, 4);
    struct Case {
        const char* name;
        std::initializer_list<std::pair<int32_t, uint16_t>> list;
        int32_t draw;
        uint16_t held;
    };
    const Case cases[] = {
        {"draw equal to a threshold takes it", {{300, 0x11}, {600, 0x22}, {-1, 0x99}}, 300, 0x11},
        {"the next threshold above", {{300, 0x11}, {600, 0x22}, {-1, 0x99}}, 301, 0x22},
        {"past the last threshold", {{300, 0x11}, {600, 0x22}, {-1, 0x99}}, 601, 0},
        {"end marker first", {{-1, 0x99}, {300, 0x11}}, 0, 0},
        {"no end marker within the data", {{1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}, {999, 6}}, 900, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        button_list(k.list);
        draws({k.draw});
        start(kStart);
        codes(42, 0);
        EXPECT_EQ(frame(func_8011E9A8), (Planned{k.held, 0, 0, kStart, 0}));
        EXPECT_EQ(drawn, 1);
    }
}

TEST_F(TimedHandlers, ChanceValuesOfThePressHandler) {
    for (uint32_t k = 0; k < 4; ++k) w16(0x80153380 + 2 * k, uint16_t(100 * (k + 1)));
    f32(0x80153388, 2.5f);
    f32(0x8015338C, 0.35f);
    // The opponent in state 91 gives the query its +0x8A (5: taken as 3).
    other.state(91);
    other.set16(0x8A, 5);
    EXPECT_EQ(call(func_8011E6DC, {}), 400u);
    // Entry 254 (the opponent's +0x60 bit 0) flagged: half as much again.
    other.set16(W::kFlagsC, 1);
    flag_entry(0, 254);
    EXPECT_EQ(call(func_8011E6DC, {}), 600u);
    other.state(1);
    EXPECT_EQ(call(func_8011E6DC, {}), 150u);
    // 10 x trunc((250 - value) / 25 x factor), the value capped at 250.
    struct Stick {
        int16_t value;
        int8_t b39;
        uint32_t want;
    };
    for (const Stick& s : {Stick{0, 0, 250}, Stick{24, 0, 220}, Stick{250, 0, 0}, Stick{400, 0, 0},
                           Stick{0, 1, 30}}) {
        SCOPED_TRACE(s.value);
        set_ch(PC::kOpponentValue, s.value);
        w8(P::kB39, uint8_t(s.b39));
        EXPECT_EQ(call(func_8011E7E4, {}), s.want);
    }
}

TEST_F(TimedHandlers, RandomStickFlaggedEntryOrDraw) {
    for (uint32_t k = 0; k < 4; ++k) w16(0x80153394 + 2 * k, uint16_t(100 + k));
    struct Push {
        int8_t x, y;
    };
    const Push pushes[4] = {{0, 80}, {0, -80}, {80, 0}, {-80, 0}};
    // Nothing flagged: the draw mod 4 picks, after the chance.
    for (int32_t r : {0, 5, 6, 999}) {
        SCOPED_TRACE(r);
        chances({true});
        draws({r});
        frame(func_8011E864);
        EXPECT_EQ(drawn, 1);
        EXPECT_EQ(stick_x(), pushes[r % 4].x);
        EXPECT_EQ(int8_t(cb(PC::kStickY)), pushes[r % 4].y);
    }
    // Two flagged: the lowest wins and nothing is drawn; a failed chance
    // draws instead.
    flag_entry(0, 103);
    flag_entry(0, 101);
    chances({true});
    draws({2});
    frame(func_8011E864);
    EXPECT_EQ(drawn, 0);
    EXPECT_EQ(int8_t(cb(PC::kStickY)), -80);
    chances({false});
    draws({2});
    frame(func_8011E864);
    EXPECT_EQ(drawn, 1);
    EXPECT_EQ(stick_x(), 80);
    EXPECT_EQ(asked, (std::vector<int32_t>{400}));
}

TEST_F(TimedHandlers, PressHandlerWaitsThenPressesOnce) {
    button_list({{500, 0x0202}, {-1, 0}});
    for (uint32_t k = 0; k < 4; ++k) w16(0x80153380 + 2 * k, 100);
    f32(0x80153388, 2.5f);
    self.set16(W::kSubState, 2);
    draws({5, 10}); // (5 AND 3) + 3 = 4 frames
    run_frames(func_8011E540, {{40, 0, {0, 0, 0, kStart, 1}}});
    EXPECT_EQ(cs(PC::kTimer), 4);
    for (int n = 0; n < 4; ++n) run_frames(func_8011E540, {{40, 0, {0, 0, 0, kStart, 1}}});
    EXPECT_TRUE(asked.empty());
    // Timer below zero: A's chance, the stick's chance, then B with a pick.
    chances({false, false});
    run_frames(func_8011E540, {{40, 0, {0x0202, 0x4000, 0, kStart, 1}}});
    EXPECT_EQ(asked, (std::vector<int32_t>{100, 250}));
    // Code 39 waits; another code leaves; phase other than 2 plans nothing.
    run_frames(func_8011E540, {{39, 0, {0, 0, 0, kStart, 1}}});
    self.set16(W::kSubState, 1);
    run_frames(func_8011E540, {{40, 0, {0, 0, 0, kStart, 1}}, {7, 0, {0, 0, 0, 0, 0}}});
}

TEST_F(TimedHandlers, PressEntriesRunTheHostsTail) {
    button_list({{500, 0x0202}, {-1, 0}});
    start(kStart, 1);
    // The press with the pick: v0 = the pressed value.
    draws({400});
    uint32_t sp0 = host_frame();
    ctx.r2 = S32(0x4000u);
    set_ch(PC::kHeld, 0), set_ch(PC::kPressed, 0);
    run(func_8011E62C_ovl_d);
    expect_host_frame_closed(sp0);
    EXPECT_EQ(now(), (Planned{0x0202, 0x4000, 0, kStart, 1}));
    // No qualifying row: held 0.
    draws({900});
    sp0 = host_frame();
    ctx.r2 = S32(0x4000u);
    run(func_8011E62C_ovl_d);
    expect_host_frame_closed(sp0);
    EXPECT_EQ(now().held, 0);
    // The pick's exit: s0 = the row.
    sp0 = host_frame();
    ctx.r16 = S32(PD::kButtonList);
    run(func_8011E628);
    expect_host_frame_closed(sp0);
    EXPECT_EQ(now().held, 0x0202);
    // The end of the switch to state 0: a0 = the opponent's state.
    set_cb(PC::kFlags, 0x40);
    sp0 = host_frame();
    ctx.r4 = S32(77u);
    run(func_8011EB80_ovl_d);
    expect_host_frame_closed(sp0);
    EXPECT_EQ(ch(PC::kOpponentState), 77);
    EXPECT_EQ(cb(PC::kFlags), 0x41);
    // The host's own switch ends the same way.
    other.state(12);
    start(kStart, 2);
    sp0 = U32(ctx.r29);
    run_frames(func_8011E9A8, {{3, 0, {0, 0, 0, 0, 0}}});
    EXPECT_EQ(U32(ctx.r29), sp0);
    EXPECT_EQ(ch(PC::kOpponentState), 12);
}

TEST_F(TimedHandlers, OpenOpponentHandler) {
    // Opponent open (sub-state 4, +0x2BA bit 0x200): the skill chance gives
    // a 2-frame wait, then the upward push every frame while it stays open.
    other.state(1, 4);
    other.set16(W::kProgress, 0x200);
    chances({true});
    run_frames(func_8011E9A8, {{42, 0, {0, 0, 0, kStart, 1}},
                               {42, 0, {0, 0, 0, kStart, 1}},
                               {42, 0, {0, 0, 0, kStart, 1}},
                               {42, 0, {0, 0, 80, kStart, 1}},
                               {42, 0, {0, 0, 80, kStart, 1}}});
    other.set16(W::kProgress, 0);
    run_frames(func_8011E9A8, {{42, 0, {0, 0, 0, kStart, 0}}});
    // A failed chance waits in step 2 until the opponent closes.
    other.set16(W::kProgress, 0x200);
    chances({false});
    run_frames(func_8011E9A8, {{42, 0, {0, 0, 0, kStart, 2}}, {42, 0, {0, 0, 0, kStart, 2}}});
    other.set16(W::kSubState, 3);
    run_frames(func_8011E9A8, {{42, 0, {0, 0, 0, kStart, 0}}, {41, 0, {0, 0, 0, kStart, 0}}});
}

// ---- wait-count handlers ----

TEST_F(TimedHandlers, WaitCountsFromTheOpponent) {
    struct Case {
        int16_t opponent_state;
        int count;
        int32_t timer;
    };
    // State 83 with the chance: one less than the count (never below 0).
    for (const Case& k : {Case{83, 3, 2}, Case{83, 1, 0}, Case{83, -4, 0}, Case{82, 3, 0}}) {
        SCOPED_TRACE(k.count);
        other.state(k.opponent_state);
        opponent_count(k.count);
        chances({true});
        start(kStart);
        frame(func_80116B5C);
        EXPECT_EQ(cs(PC::kTimer), k.timer);
        EXPECT_EQ(asked.size(), k.opponent_state == 83 ? 1u : 0u);
    }
    // From a count of 1 the press follows on the next frame.
    other.state(83);
    opponent_count(1);
    chances({true});
    start(kStart);
    self.state(116);
    run_frames(func_80116B5C, {{0, 0, {0, 0, 0, kStart, 1}},
                               {0, 0, {0x20, 0, 0, kStart, 2}},
                               {0, 0, {0, 0, 0, kStart, 2}}});
    self.state(1);
    run_frames(func_80116B5C, {{0, 0, {0, 0, 0, 0, 0}}});
    // The inline copy leaves state 1 at its step 1.
    opponent_count(2);
    chances({true});
    start(kStart);
    run_frames(func_80116CC4, {{0, 0, {0, 0, 0, kStart, 1}},
                               {0, 0, {0x8000, 0, 0, 1, 1}}});
}

TEST_F(TimedHandlers, HoldWhileTheOpponentsFrameLasts) {
    other.state(5);
    other.set8(0x2CC, 10);
    other.set16(W::kFrame, 7);
    set_ch(PC::kOpponentState, 5);
    run_frames(func_8011718C, {{14, 0, {0x10, 0, 0, kStart, 1}}, {14, 0, {0x10, 0, 0, kStart, 1}}});
    other.set16(W::kFrame, 8); // 10 - 3 < 8
    run_frames(func_8011718C, {{14, 0, {0, 0, 0, 0, 0}}});
    start(kStart, 1);
    other.set16(W::kFrame, 0);
    run_frames(func_8011718C, {{13, 0, {0, 0, 0, 0, 0}}});
    start(kStart, 1);
    other.state(6);
    run_frames(func_8011718C, {{14, 0, {0, 0, 0, 0, 0}}});
}

TEST_F(TimedHandlers, BodyPointWaitRepeatsWhileAllPointsAreHigh) {
    f64(0x801566F8, 10.0);
    other.set32(0x2F0, kSource);
    w8(kSource + 0x0D, 20), w8(kSource + 0x0E, 3), w8(kSource + 0x0F, 21);
    self.setf(0x10C, 50.0f);
    for (int b : {9, 17, 3, 8, 15}) other.setf(0xBC + 16 * uint32_t(b), 70.0f);
    opponent_count(0);
    chances({true});
    // Step 0 runs step 1 at once; every point high: the counter goes back
    // up and the test repeats.
    run_frames(func_80117288, {{14, 26, {0, 0, 0, kStart, 1}}, {14, 26, {0, 0, 0, kStart, 1}}});
    EXPECT_EQ(w32(0x8015DA28), 5u);
    const uint8_t want[5] = {9, 17, 3, 8, 15};
    for (uint32_t j = 0; j < 5; ++j) EXPECT_EQ(w8(0x8015DA20 + j), want[j]) << j;
    EXPECT_EQ(cs(PC::kTimer), 0);
    // One point at exactly the limit fails: R and the last step.
    other.setf(0xBC + 16 * 15, 60.0f);
    run_frames(func_80117288, {{14, 26, {0x10, 0, 0, kStart, 2}},
                               {14, 26, {0, 0, 0, kStart, 2}},
                               {3, 26, {0, 0, 0, 0, 0}}});
    // Code 27 goes on only for a listed (state, phase) pair.
    w16(0x8015333C + 8, 44), w16(0x8015333E + 8, 2);
    other.state(44, 1);
    start(kStart);
    run_frames(func_80117288, {{14, 27, {0, 0, 0, kStart, 0}}});
    other.state(44, 2);
    run_frames(func_80117288, {{14, 27, {0x10, 0, 0, kStart, 2}}});
    // Code 8: R once the count runs out; any other code leaves.
    start(kStart);
    run_frames(func_80117288, {{14, 8, {0x10, 0, 0, kStart, 2}}});
    start(kStart);
    run_frames(func_80117288, {{14, 9, {0, 0, 0, 0, 0}}});
}

TEST_F(TimedHandlers, OneFrameStickHandler) {
    struct Case {
        uint8_t meter_flags;
        int8_t b39;
        bool pushes;
    };
    for (const Case& k : {Case{0, 0, true}, Case{0x02, 0, false}, Case{0x04, 0, false}, Case{0, 2, false}}) {
        SCOPED_TRACE(int(k.meter_flags));
        self.set8(W::kMeterFlags, k.meter_flags);
        w8(P::kB39, uint8_t(k.b39));
        chances({false});
        draws({0});
        start(kStart, 3);
        EXPECT_EQ(frame(func_80116410), (Planned{0, 0, int8_t(k.pushes ? 80 : 0), 0, 0}));
        EXPECT_EQ(drawn, k.pushes ? 1 : 0);
    }
}

// ---- opponent-situation reactions ----

TEST_F(TimedHandlers, WaitCountOfTheReactions) {
    opponent_count(-3);
    for (int32_t k : {8, 26, 27}) {
        chances({true});
        codes(0, k);
        EXPECT_EQ(call(func_80117634, {}), 0u);
    }
    opponent_count(6);
    chances({true});
    EXPECT_EQ(call(func_80117634, {}), 6u);
    chances({false});
    EXPECT_EQ(call(func_80117634, {}), 0u);
    codes(0, 9);
    chances({true});
    EXPECT_EQ(call(func_80117634, {}), 0u);
    EXPECT_TRUE(asked.empty());
}

TEST_F(TimedHandlers, ReactionPressByTheOpponentsCode) {
    f64(0x80156940, 0.0); // factor 0.75 for the zero perceived value
    f64(0x80156728, 0.5);
    struct Case {
        const char* name;
        int32_t t, k;
        uint16_t selection;
        int16_t busy;
        std::initializer_list<bool> answers;
        Planned want;
    };
    const Case cases[] = {
        {"code 8 gives R", 16, 8, 0x0001, 0, {true, true}, {0x10, 0x10, 0, kStart, 0}},
        {"code 11 by the even chance", 17, 11, 0, 0, {true, true, false}, {0x20, 0x20, 0, kStart, 0}},
        {"second chance failed: B", 18, 26, 0, 0, {true, false}, {0x4000, 0x4000, 0, kStart, 0}},
        {"busy with a selection bit", 16, 8, 0x0002, 2, {true, true}, {0, 0, 0, kStart, 0}},
        {"busy enough frames", 16, 8, 0x0002, 3, {true, true}, {0x10, 0x10, 0, kStart, 0}},
        {"first chance failed", 16, 8, 0, 0, {false}, {0, 0, 0, kStart, 0}},
        {"other self code", 20, 8, 0, 0, {true, true}, {0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        start(kStart);
        set_ch(PC::kSelection, int16_t(c.selection));
        self.set16(W::kPress, uint16_t(c.busy)).set16(W::kFramesLeft, uint16_t(c.busy));
        chances(c.answers);
        codes(c.t, c.k);
        EXPECT_EQ(frame(func_80117E10), c.want);
        EXPECT_EQ(asked[0], 384);
        if (asked.size() > 1) EXPECT_EQ(asked[1], 256);
    }
}

TEST_F(TimedHandlers, CloseOpponentReaction) {
    f64(0x80156730, 100.0);
    perceived(50.0f);
    self.set16(W::kSubState, 2);
    set_ch(PC::kSelection, 0x0001);
    set_cw(PC::kHeading, 0);
    // Facing within 169 of the heading goes on; 170 stops after R.
    self.facing(170);
    codes(25, 1);
    EXPECT_EQ(frame(func_8011806C), (Planned{0x10, 0, 0, kStart, 0}));
    EXPECT_TRUE(asked.empty());
    self.facing(-169);
    struct Case {
        const char* name;
        int32_t t, k, r;
        std::initializer_list<bool> answers;
        Planned want;
    };
    const Case cases[] = {
        {"draw 449: PRESS with B", 25, 1, 449, {false, true}, {0x4010, 0, 0, 0, 0}},
        {"draw 450: TWO", 25, 1, 450, {false}, {0x30, 0, 0, kStart, 1}},
        {"draw 899: TWO", 25, 1, 899, {false}, {0x30, 0, 0, kStart, 1}},
        {"draw 900: cleared and on", 25, 1, 900, {false}, {0, 0, 0, kStart, 1}},
        {"T: TWO then state 0", 3, 1, 450, {false}, {0x30, 0, 0, 0, 0}},
        {"code 14 adds A", 25, 14, 0, {true}, {0x8010, 0, 0, 0, 0}},
        {"code 15 goes on", 25, 15, 0, {true}, {0x10, 0, 0, kStart, 1}},
        {"code 1: PRESS with A", 25, 1, 0, {true, false}, {0x8010, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        start(kStart);
        chances(c.answers);
        draws({c.r});
        codes(c.t, c.k);
        EXPECT_EQ(frame(func_8011806C), c.want);
    }
    // Step 1: code 11 after the skill chance: 53 or 52.
    start(kStart, 1);
    chances({true, false});
    run_frames(func_8011806C, {{1, 11, {0, 0, 0, 52, 0}}});
    start(kStart, 1);
    run_frames(func_8011806C, {{25, 11, {0, 0, 0, kStart, 1}}, {2, 11, {0, 0, 0, 0, 0}}});
}

TEST_F(TimedHandlers, WalkInAndPressThePickedValue) {
    f64(0x80156708, 100.0);
    f64(0x80156710, 10.0);
    f64(0x80156718, 30.0);
    w16(0x80153C68 + 2 * 1, 0x0800);
    set_ch(PC::kOpponentSector, 1);
    perceived(50.0f);
    run_frames(func_80117A6C, {{0, 0, {0x0800, 0, 0, kStart, 0}}});
    perceived(150.0f);
    run_frames(func_80117A6C, {{0, 0, {0, 0, 0, kStart, 1}}});
    // No entry number and an effect object: B with the block's +0x70 reach.
    self.set8(W::kObject, 1);
    f32(P::kBlocks + 0x70, 40.0f);
    run_frames(func_80117A6C, {{0, 0, {4, 0, 0, kStart, 2}}});
    EXPECT_EQ(f32(0x8015DA2C), 40.0f);
    self.set16(W::kSubState, 2);
    distance(49.0f);
    run_frames(func_80117A6C, {{2, 0, {0x4000, 0, 0, kStart, 2}}});
    distance(50.0f);
    run_frames(func_80117A6C, {{2, 21, {0, 0, 0, kStart, 2}}, {5, 0, {0, 0, 0, kStart, 2}}});
    chances({true, false});
    run_frames(func_80117A6C, {{2, 0, {0x10, 0, 0, kStart, 2}}, {4, 0, {0, 0, 0, 132, 0}}});
    // With an entry number the picker chooses; a slot of -1 has no reach.
    entry_number(3);
    fake(0x8010F3CC, [](uint8_t* rdram, zarnet_context* c) {
        zarnet_mem::write_u32(rdram, c->r6, 0xFFFFFFFFu);
        c->r2 = 0x0123;
    });
    start(kStart, 1);
    f32(0x8015DA2C, 9.0f);
    run_frames(func_80117A6C, {{0, 0, {4, 0, 0, kStart, 2}}});
    EXPECT_EQ(uint16_t(ch(PC::kKeptButtons)), 0x0123);
    EXPECT_EQ(f32(0x8015DA2C), 0.0f);
}

// ---- timed hold handlers ----

TEST_F(TimedHandlers, ShortHoldTables) {
    f64(0x80156948, -100.0);
    run_frames(func_80117D84, {{0, 0, {2, 0, 0, kStart, 1}}, {58, 0, {0, 0, 0, kStart, 1}}, {57, 0, {0, 0, 0, 0, 0}}});
    start(kStart);
    chances({false});
    run_frames(func_8011ABE4, {{0, 0, {0, 0, 0, kStart, 1}}, {36, 0, {0x4000, 0, 0, kStart, 1}},
                               {35, 0, {0, 0, 0, 0, 0}}});
    // D-pad Down every frame, also in the call that leaves.
    start(kStart);
    positions(0, -50, 0, 64);
    run_frames(func_8011AD50, {{0, 0, {0x400, 0, 0, kStart, 0}}});
    positions(0, -101, 0, 64);
    run_frames(func_8011AD50, {{0, 0, {0x400, 0, 0, 0, 0}}});
    // The four C buttons each qualifying call in opponent code 53.
    start(kStart);
    f32(P::kBlocks + 0x60, 80.0f);
    perceived(79.0f);
    run_frames(func_8011C1F8, {{0, 0, {4, 0, 0, kStart, 1}},
                               {2, 53, {0, 0x0F00, 0, kStart, 1}},
                               {2, 53, {0, 0x0F00, 0, kStart, 1}},
                               {2, 8, {0x8000, 0x8000, 0, kStart, 2}},
                               {27, 0, {0, 0, 0, kStart, 2}},
                               {1, 0, {0, 0, 0, 0, 0}}});
    w8(M::kSetupByte, 4);
    set_ch(PC::kSelfSector, 0);
    start(kStart);
    run_frames(func_8011C1F8, {{0, 0, {0, 0, 0, 0, 0}}});
}

TEST_F(TimedHandlers, WaitGivesUpOnThe151stFrame) {
    other.state(3);
    set_ch(PC::kOpponentState, 3);
    run_frames(func_801185F4, {{1, 0, {0, 0, 0, kStart, 1}}});
    for (int n = 0; n < 150; ++n) run_frames(func_801185F4, {{1, 0, {0, 0, 0, kStart, 1}}});
    run_frames(func_801185F4, {{1, 0, {0, 0, 0, 0, 0}}});
    start(kStart, 1);
    run_frames(func_801185F4, {{1, 16, {0, 0, 0, 0, 0}}});
}

TEST_F(TimedHandlers, DirectionHoldLasts25To42Frames) {
    set_ch(PC::kSelfSector, 1);
    for (auto [r, timer] : {std::pair{0, 25}, std::pair{17, 42}, std::pair{18, 25}, std::pair{999, 34}}) {
        SCOPED_TRACE(r);
        draws({r});
        start(kStart);
        frame(func_80118BC8);
        EXPECT_EQ(cs(PC::kTimer), timer);
    }
    // The direction is held in every step-1 call, also the one that leaves.
    set_cw(PC::kTimer, 1);
    run_frames(func_80118BC8, {{1, 0, {0x400, 0, 0, kStart, 1}}, {1, 0, {0x400, 0, 0, 0, 0}}});
    // The self wrestler's mask blocking it ends the run.
    start(kStart, 1);
    set_cw(PC::kTimer, 5);
    self.set16(W::kFlagsA, 0x40).set32(W::kWordA4, 0x04000000);
    run_frames(func_80118BC8, {{1, 0, {0x400, 0, 0, 0, 0}}});
    // Wrestler index bit 1 and direction 2: D-pad Right.
    Wrestler third = enter(2, 0, 0);
    third.set32(W::kOpponent, 1);
    point_planner_at(0);
    w32(P::kSelf, third.addr());
    set_ch(PC::kSelfSector, 2);
    start(kStart);
    frame(func_80118BC8);
    EXPECT_EQ(uint16_t(ch(PC::kKeptButtons)), 0x100);
}

TEST_F(TimedHandlers, PressAfterBasePlusMinusSpread) {
    const uint32_t base = 0x80153360, spread = 0x80153368;
    w16(base + 2, 20), w16(spread + 2, 0);
    w16(base + 4, 30), w16(spread + 4, 6);
    struct Case {
        const char* name;
        uint8_t opponent_flags;
        int8_t b35;
        std::initializer_list<bool> answers;
        int32_t r, timer, draws;
    };
    const Case cases[] = {
        {"opponent meter bit 2: 15 +- 7", 0x04, 2, {}, 13, 8 + 13, 1},
        {"opponent meter bit 2, wrap", 0x04, 2, {}, 14, 8, 1},
        {"table: 30 +- 6", 0, 2, {false}, 11, 24 + 11, 1},
        {"table: 30 +- 6, wrap", 0, 2, {false}, 12, 24, 1},
        {"chance of 100: 15 +- 5", 0, 2, {true}, 9, 10 + 9, 1},
        {"spread 0 counts the base, one draw", 0, 1, {false}, 7, 20, 1},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        other.set8(W::kMeterFlags, k.opponent_flags);
        w8(P::kB35, uint8_t(k.b35));
        chances(k.answers);
        draws({k.r});
        start(kStart);
        frame(func_8011AA28);
        EXPECT_EQ(cs(PC::kTimer), k.timer);
        EXPECT_EQ(drawn, k.draws);
    }
    // Counts down below zero, then A or B and the wait in code 35.
    set_cw(PC::kTimer, 1);
    chances({true});
    run_frames(func_8011AA28, {{0, 0, {0, 0, 0, kStart, 1}},
                               {0, 0, {0, 0x8000, 0, kStart, 2}},
                               {35, 0, {0, 0, 0, kStart, 2}},
                               {34, 0, {0, 0, 0, 0, 0}}});
}

TEST_F(TimedHandlers, FacingAwayPressAndItsLimits) {
    f64(0x801567A0, 2.0);
    f32(P::kBlocks + 0x50, 10.0f);
    w16(P::kBlocks + 0x54, 20); // reach 50
    perceived(49.0f);
    struct Case {
        const char* name;
        int32_t facing, k;
        Planned want;
    };
    const Case cases[] = {
        {"1025 apart presses", 1025, 2, {0x4000, 0, 0, kStart, 1}},
        {"exactly 1024 does not", 1024, 3, {0, 0, 0, kStart, 0}},
        {"press, then code 4 leaves", 2048, 4, {0x4000, 0, 0, 0, 0}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        other.facing(k.facing);
        start(kStart);
        codes(1, k.k);
        EXPECT_EQ(frame(func_80118A88), k.want);
    }
    start(kStart);
    run_frames(func_80118A88, {{2, 2, {0, 0, 0, 0, 0}}});
}

TEST_F(TimedHandlers, StickStatesFiftyNineAndSixty) {
    set_ch(PC::kOpponentState, 0);
    // State 59 with the meter's bit 2: state 0 at once, no push.
    self.set8(W::kMeterFlags, 0x04);
    start(59);
    run_frames(func_8011789C, {{48, 0, {0, 0, 0, 0, 0}}});
    EXPECT_EQ(drawn, 0);
    // State 60 with bit 1: the upward push, then at most 61 frames.
    self.set8(W::kMeterFlags, 0x02);
    start(60);
    run_frames(func_8011789C, {{48, 0, {0, 0, 80, 60, 1}}});
    for (int n = 0; n < 60; ++n) run_frames(func_8011789C, {{48, 0, {0, 0, 0, 60, 1}}});
    run_frames(func_8011789C, {{48, 0, {0, 0, 0, 0, 0}}});
    // State 60 without bit 1 leaves; state 59 pushes at random and stays
    // while the code is 48 and the opponent keeps its state.
    self.set8(W::kMeterFlags, 0);
    start(60);
    run_frames(func_8011789C, {{48, 0, {0, 0, 0, 0, 0}}});
    start(59);
    chances({false});
    draws({0});
    run_frames(func_8011789C, {{48, 0, {0, 0, 80, 59, 1}}, {48, 0, {0, 0, 0, 59, 1}}, {47, 0, {0, 0, 0, 0, 0}}});
    start(59, 1);
    other.state(3);
    run_frames(func_8011789C, {{48, 0, {0, 0, 0, 0, 0}}});
}

} // namespace

namespace {

using namespace planner_test;

// Other overlays hold routines at these addresses: while the match overlay
// is resident the lookup answers with its own.
TEST_F(TimedHandlers, MidRoutineEntriesAnswerBesideTheMatchOverlay) {
    load_section(game_code::Section::ovl_d);
    EXPECT_EQ(zarnet::overlays::find_function(int32_t(0x8011E62C)), &func_8011E62C_ovl_d);
    EXPECT_EQ(zarnet::overlays::find_function(int32_t(0x8011EB80)), &func_8011EB80_ovl_d);
    EXPECT_EQ(zarnet::overlays::find_function(int32_t(0x8011E628)), &func_8011E628);
}

} // namespace
