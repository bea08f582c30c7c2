// The pre-match count panels over per-controller pad scripts: panel 7's two
// values (wraps, A before B, one queue entry when both confirm, the counts
// by game mode) and panel 6's sides and pool (left wins, sides keep one).
#include <algorithm>
#include <array>
#include <map>

#include "prematch_panels_fixture.hpp"

GAME_DECL(80143748);
GAME_DECL(80143924);
GAME_DECL(80143A94);
GAME_DECL(80143EB4);
GAME_DECL(80144020);

namespace {

using namespace prematch_test;
namespace st = game_code::prematch::state;
namespace of = game_code::prematch::state::object_field;

constexpr uint32_t kSideSizes = 0x8009B0D0;
constexpr uint32_t kRecords = 0x800A4184;

class PrematchCountPanels : public PrematchPanels {
protected:
    void SetUp() override {
        PrematchPanels::SetUp();
        for (uint32_t a : {0x80032540u, 0x80144420u, 0x8011E2BCu}) fake(a);
        fake(0x801449BC, [](uint8_t*, zarnet_context* c) { c->r2 = 13; });
        for (uint32_t p : {6u, 7u, 31u}) make_panel(p, 10);
        w32(st::kSoundCue, 0xFFFFFFFF);
    }
    void pads(std::array<uint16_t, 4> b, uint16_t all = 0) {
        for (uint32_t c = 1; c <= 4; ++c) w16(st::kControllerButtons + 2 * c, b[c - 1]);
        w16(st::kPressed, all);
    }
    uint32_t value(uint32_t i) const { return object(7, i); }
    int8_t home(uint32_t o) const { return s8(o + of::kRequested); }
    int8_t target(uint32_t o) const { return s8(o + of::kArrival); }
    uint16_t state(uint32_t i) const { return w16(object(7, i) + 0x74); }
    size_t queued() const {
        return size_t(std::count_if(calls.begin(), calls.end(), [](const auto& k) { return k.vram == 0x8011E2BC; }));
    }
};

TEST_F(PrematchCountPanels, ValuesRollWrapConfirmAndLeave) {
    w16(st::kGameState, 0x0002);
    w16(st::kPanelId, 7);
    for (uint32_t i = 0; i < 4; ++i) w16(object(7, i) + 0x74, 1);
    w8(value(0) + of::kRequested, 5);
    w8(value(1) + of::kRequested, 1);
    struct Frame {
        std::array<uint16_t, 4> pads;
        int32_t result;
        std::array<int8_t, 2> home, target;
        std::array<uint16_t, 2> states;
        int32_t cue;
    };
    const Frame frames[] = {
        // Up past 5 and down past 1 wrap in the target step.
        {{0x0800, 0x0400, 0, 0}, 7, {6, 0}, {1, 5}, {1, 1}, 0x404},
        // Up and down together: down.
        {{0x0C00, 0, 0, 0}, 7, {5, 0}, {5, 5}, {1, 1}, 0x404},
        // A and B together: A confirms controller 1's value.
        {{0xC000, 0, 0, 0}, 7, {5, 0}, {5, 5}, {2, 1}, 0x402},
        // A confirmed value ignores the pad's directions; B withdraws it.
        {{0x0800, 0, 0, 0}, 7, {5, 0}, {5, 5}, {2, 1}, -1},
        {{0x4000, 0, 0, 0}, 7, {5, 0}, {5, 5}, {1, 1}, 0x403},
        // B on an unconfirmed value leaves the panel.
        {{0, 0x4000, 0, 0}, 0x200, {5, 0}, {5, 5}, {1, 1}, 0x403},
    };
    int n = 0;
    for (const Frame& f : frames) {
        SCOPED_TRACE(n++);
        pads(f.pads);
        w32(st::kSoundCue, 0xFFFFFFFF);
        EXPECT_EQ(call_low(func_80143EB4, {}), f.result);
        for (uint32_t i = 0; i < 2; ++i) {
            EXPECT_EQ(home(value(i)), f.home[i]) << i;
            EXPECT_EQ(target(value(i)), f.target[i]) << i;
            EXPECT_EQ(state(i), f.states[i]) << i;
            EXPECT_EQ(state(i + 2), f.states[i]) << "the companion follows";
        }
        EXPECT_EQ(int32_t(w32(st::kSoundCue)), f.cue);
    }
    EXPECT_EQ(queued(), 0u);

    // Both confirmed in one frame: one queue entry, the counts once.
    pads({0x8000, 0x8000, 0, 0});
    EXPECT_EQ(call_low(func_80143EB4, {}), 19);
    EXPECT_EQ(queued(), 1u);
    EXPECT_TRUE(called(0x8011E2BC, 7));
    EXPECT_EQ(h16(st::kEntrantCount), 6);

    // An inactive panel does nothing.
    w16(object(7, 0) + 0x74, 0);
    pads({0x8000, 0x8000, 0, 0});
    EXPECT_EQ(call_low(func_80143EB4, {}), -1);
}

TEST_F(PrematchCountPanels, CountsByGameMode) {
    struct Case {
        uint16_t state;
        int8_t c0, c1;
        int32_t result;
        int16_t first, second, needs;
        uint16_t title;
    };
    const Case cases[] = {
        {0x0002, 3, 2, 19, 4, 9, 4, 6},   {0x0022, 3, 2, 19, 4, 9, 8, 7}, {0x0006, 3, 2, 19, 3, 2, 5, 4},
        {0x0007, 3, 2, 13, 4, 4, 9, 0x99}, {0x0042, 3, 2, 6, 9, 12, 12, 0x99},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.state);
        w16(st::kGameState, c.state);
        w16(st::kEntrantCount, 9);
        w16(st::kSecondCount, 9);
        w16(st::kPicksNeeded, 9);
        w16(object(31, 9) + of::kValue, 0x99);
        w8(value(0) + of::kArrival, uint8_t(c.c0));
        w8(value(1) + of::kArrival, uint8_t(c.c1));
        EXPECT_EQ(call_low(func_80144020, {}), c.result);
        EXPECT_EQ(h16(st::kEntrantCount), c.first);
        EXPECT_EQ(h16(st::kSecondCount), c.second);
        EXPECT_EQ(h16(st::kPicksNeeded), c.needs);
        EXPECT_EQ(w16(object(31, 9) + of::kValue), c.title);
    }
    // Bit 0x40: 3 x 4 entrants, the side panel opens with 3 per side.
    for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(w8(kSideSizes + i), 3u) << i;
}

TEST_F(PrematchCountPanels, SidesAndPoolByPads) {
    w16(st::kGameState, 0x0002);
    w16(st::kSecondCount, 8);
    // Entries 0..3 driven by controllers 1, 2, 0, 3.
    const uint8_t drivers[] = {1, 2, 0, 3};
    for (uint32_t r = 0; r < 4; ++r) w8(kRecords + 12 * r + 3, drivers[r]);
    EXPECT_EQ(call_low(func_80143A94, {0}), 6);
    for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(home(object(6, i)), 2) << i;
    EXPECT_EQ(home(object(6, 4)), 0);
    struct Frame {
        std::array<uint16_t, 4> pads;
        uint16_t all;
        int16_t cursor;
        int32_t result;
        std::array<int8_t, 5> sizes; // sides 0..3, pool
    };
    const Frame frames[] = {
        // Controller 2 gives one to the pool; controller 1 is ignored while
        // the cursor is off side 0, but side 3 under the cursor takes any pad.
        {{0x0200, 0x0200, 0, 0}, 0x0100, 3, 6, {2, 1, 2, 3, 0}},
        // Left and right together: left. A side keeps at least one.
        {{0x0300, 0x0200, 0, 0}, 0, 0, 6, {1, 1, 2, 3, 1}},
        {{0x0200, 0x0200, 0, 0}, 0, 0, -1, {1, 1, 2, 3, 1}},
        // The pool only empties into sides.
        {{0x0100, 0x0100, 0, 0x0100}, 0, 0, 6, {2, 1, 2, 3, 0}},
        {{0x0100, 0, 0, 0}, 0, 0, -1, {2, 1, 2, 3, 0}},
    };
    int n = 0;
    for (const Frame& f : frames) {
        SCOPED_TRACE(n++);
        pads(f.pads, f.all);
        w16(record(6) + 4, uint16_t(f.cursor));
        EXPECT_EQ(call_low(func_80143924, {}), f.result);
        for (uint32_t i = 0; i < 5; ++i) EXPECT_EQ(home(object(6, i)), f.sizes[i]) << i;
        EXPECT_EQ((w16(object(6, 5) + of::kFlags) & 4) != 0, f.sizes[4] != 0);
    }
    EXPECT_EQ(call_low(func_80143A94, {0xFFFFFFFF}), 19);
    const uint8_t kept[] = {2, 1, 2, 3};
    for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(w8(kSideSizes + i), kept[i]) << i;
    EXPECT_EQ(w16(object(31, 9) + of::kValue), 2u);
}

TEST_F(PrematchCountPanels, SidePanelWithFourEntrantsOpensNoLayout) {
    w16(st::kGameState, 0x0002);
    w16(st::kSecondCount, 4);
    w32(kSideSizes, 0x01020304);
    w16(object(6, 0) + of::kKind, 0x1234);
    EXPECT_EQ(call_low(func_80143A94, {0}), 19);
    EXPECT_EQ(w32(kSideSizes), 0u);
    EXPECT_EQ(h16(st::kPicksNeeded), 4);
    EXPECT_EQ(w16(object(6, 0) + of::kKind), 0x1234u);
}

TEST_F(PrematchCountPanels, ViewFormStacksTheSides) {
    w16(st::kSecondCount, 12);
    const uint8_t sizes[] = {6, 1, 5, 0};
    for (uint32_t i = 0; i < 4; ++i) w8(kSideSizes + i, sizes[i]);
    w16(templ(6, 6), 30);
    EXPECT_EQ(call_low(func_80143748, {1}), 6);
    const float ys[] = {-42, -42 + 30, -42 + 48, -42 + 66};
    const uint16_t values[] = {0x900, 0x906, 0x907, 0x90C};
    for (uint32_t i = 0; i < 4; ++i) {
        EXPECT_EQ(w16(object(6, i) + of::kKind), 0x6A01 + i) << i;
        EXPECT_EQ(f32(object(6, i) + of::kY), ys[i]) << i;
        EXPECT_EQ(w16(object(6, i) + of::kValue), values[i]) << i;
        EXPECT_EQ(w16(object(6, i) + of::kFlags) & 8, 8) << i;
    }
    EXPECT_EQ(w16(object(6, 4) + of::kFlags) & 1, 1);
    EXPECT_EQ(f32(object(6, 6) + of::kX), -30.0f);
    EXPECT_EQ(h16(record(6) + 4), 5);
    EXPECT_EQ(w16(record(6) + 0x0A), 1u);
    EXPECT_EQ(w16(object(31, 9) + of::kKind), 0x82FFu);
}

} // namespace
