// The menu input step: auto-repeat counters over held frames, the chosen or
// merged port, and port 0 always adding its buttons.
#include "game_test_kit.hpp"

// Runs the menu input step against four simulated pads and checks the record it leaves at kMenu:
// held and pressed buttons, repeat mask and stick. A test fills pads, sets the selector word and
// calls step; the replaced pad routine then copies pads into the port records. Repeat counters and
// the remembered selector stay in guest memory between steps, so the number and order of steps
// within a test matter.
GAME_DECL(800E7318);

namespace {

using namespace game_test;

constexpr uint32_t kPorts = 0x8009B150;
constexpr uint32_t kStatus = 0x80300000; // status records, 16 bytes apart
constexpr uint32_t kMenu = 0x80119280;
constexpr uint16_t kA = 0x8000, kB = 0x4000, kStart = 0x1000;

struct Pad {
    bool connected = true;
    uint16_t held = 0, pressed = 0;
    int8_t x = 0, y = 0;
};

class MenuInput : public GameCodeTest {
protected:
    Pad pads[4];
    // What lies past port 3 must never be read as a port.
    static constexpr uint32_t kPastPorts = kPorts + 48;

    void SetUp() override {
        GameCodeTest::SetUp();
        fake(0x80004628, [this](uint8_t*, zarnet_context* c) {
            EXPECT_EQ(U32(c->r4), 1u);
            for (uint32_t p = 0; p < 4; ++p) {
                const uint32_t rec = kPorts + 12 * p;
                w32(rec, kStatus + 16 * p);
                // Byte 3 of the status record is 0 for a port with a pad and 8 for one without.
                w8(kStatus + 16 * p + 3, pads[p].connected ? 0 : 8);
                w16(rec + 4, pads[p].held);
                w16(rec + 6, pads[p].pressed);
                // Filler with the A and B bits set: a step that took this halfword over instead of
                // computing its mask would show repeats in frames that expect none.
                w16(rec + 8, 0xEEEE);
                w8(rec + 10, uint8_t(pads[p].x));
                w8(rec + 11, uint8_t(pads[p].y));
            }
        });
        // No test selects -1, so the first step of each test sees a changed selector.
        w32(0x80118CA0, 0xFFFFFFFF);
        // This fifth record holds all buttons and a stick of -128, so a merge that ran past port 3
        // would show in held and stick_x.
        w32(kPastPorts, kStatus + 64);
        w16(kPastPorts + 4, 0xFFFF), w16(kPastPorts + 6, 0xFFFF), w8(kPastPorts + 10, 0x80);
    }
    void select(int32_t s) { w32(0x801181C0, uint32_t(s)); }
    void step() { ASSERT_TRUE(run(func_800E7318)); }
    uint16_t held() const { return w16(kMenu + 4); }
    uint16_t pressed() const { return w16(kMenu + 6); }
    uint16_t repeat() const { return w16(kMenu + 8); }
    int8_t stick_x() const { return int8_t(w8(kMenu + 10)); }
    int8_t stick_y() const { return int8_t(w8(kMenu + 11)); }
};

// The press sets the counter to 4 and each held frame takes one off, so it is -1 after frame 5 and
// frame 6 repeats. The later gaps of three frames fit a restart at 1: 0, -1, repeat.
TEST_F(MenuInput, AHeldButtonRepeatsInFramesZeroSixNineTwelve) {
    select(1);
    std::vector<int> repeats;
    for (int frame = 0; frame < 16; ++frame) {
        pads[1].held = kA;
        pads[1].pressed = frame == 0 ? kA : 0;
        step();
        if (repeat() & kA) repeats.push_back(frame);
        EXPECT_EQ(w16(0x8011928C + 2), repeat()) << "port 1's own mask";
    }
    EXPECT_EQ(repeats, (std::vector<int>{0, 6, 9, 12, 15}));

    // Released and pressed again: the counter restarts at 4.
    pads[1] = {};
    step();
    EXPECT_EQ(repeat(), 0);
    pads[1].held = pads[1].pressed = kA;
    step();
    // Counters are one byte per button bit, 16 to a port: port 1, bit 15 is A.
    EXPECT_EQ(w8(0x80118F48 + 16 + 15), 4u);
}

TEST_F(MenuInput, ChangingTheSelectorRestartsTheCounters) {
    select(0);
    pads[0].held = pads[0].pressed = kB;
    step();
    pads[0].pressed = 0;
    step();
    step();
    EXPECT_EQ(w8(0x80118F48 + 14), 2u);
    select(1);
    step(); // counters cleared: 0 -> -1, no repeat yet
    EXPECT_EQ(w8(0x80118F48 + 14), 0xFFu);
    EXPECT_EQ(repeat() & kB, 0);
    EXPECT_EQ(w32(0x80118CA0), 1u);
    step();
    EXPECT_EQ(repeat() & kB, kB) << "the following frame repeats";
}

TEST_F(MenuInput, ChosenPortAlwaysWithPortZero) {
    pads[2] = {true, kB, kB, 30, -20};
    pads[0] = {true, kStart, kStart, 5, 5};
    select(2);
    step();
    EXPECT_EQ(w32(kMenu), kStatus + 32) << "the chosen port's record word";
    EXPECT_EQ(held(), kB | kStart);
    EXPECT_EQ(pressed(), kB | kStart);
    EXPECT_EQ(repeat(), kB | kStart);
    EXPECT_EQ(stick_x(), 30);
    EXPECT_EQ(stick_y(), -20);
    EXPECT_EQ(w16(0x80119100), 0u);
}

// Ports merge from 0 up to the first one without a pad: in the second case port 2 is missing, so
// the count is 2 and port 3's button stays out. Each axis takes the value furthest from zero, so
// 10 and 20 give 20 while -5 and -3 give -5.
TEST_F(MenuInput, MergedPortsAndSticks) {
    struct Case {
        int32_t selector;
        Pad pads[4];
        uint32_t connected;
        uint16_t held;
        int8_t x, y;
    } cases[] = {
        // x 40 and -60 give -60; 60 and -60 give -60.
        {5, {{true, 1, 0, 40, 60}, {true, 2, 0, -60, -60}, {}, {}}, 4, 3, -60, -60},
        {5, {{true, 0, 0, 10, -5}, {true, 0, 0, 20, -3}, {false, 4, 0, 90, 90}, {true, 8, 0, 0, 0}}, 2, 0, 20, -5},
        // Selector 4 takes two ports at most.
        {4, {{true, 1, 0, 1, 0}, {true, 2, 0, 0, 0}, {true, 4, 0, -100, 0}, {}}, 4, 3, 1, 0},
        // No pad on port 0: nothing merges, port 0's own bits still count.
        {5, {{false, 0x20, 0, 0, 0}, {true, 2, 0, 50, 50}, {}, {}}, 0, 0x20, 0, 0},
        // Selectors outside 0-5 merge as 5 does, and never read past port 3.
        {7, {{true, 1, 0, 0, 0}, {true, 2, 0, 0, 0}, {true, 4, 0, 0, 0}, {true, 8, 0, -7, 3}}, 4, 15, -7, 3},
        {-2, {{true, 1, 0, 0, 0}, {true, 2, 0, 0, 0}, {true, 4, 0, 0, 0}, {true, 8, 0, -7, 3}}, 4, 15, -7, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.selector);
        for (int p = 0; p < 4; ++p) pads[p] = c.pads[p];
        w32(kMenu, 0x12345678);
        select(c.selector);
        step();
        EXPECT_EQ(w32(0x801041AC), c.connected);
        EXPECT_EQ(held(), c.held);
        EXPECT_EQ(stick_x(), c.x);
        EXPECT_EQ(stick_y(), c.y);
        EXPECT_EQ(w32(kMenu), 0x12345678u) << "the record word stays when ports merge";
    }
}

} // namespace
