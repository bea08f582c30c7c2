// The settings block's draw history: which availability bit number the
// shuffle picks and how the history moves, with the random routine and the
// availability bits as fakes; and the holder slot copy from the team list.
#include <set>
#include <vector>

#include "game_test_kit.hpp"

GAME_DECL_IN(80151B94, ovl_c);
GAME_DECL_IN(80151D18, ovl_c);

namespace {

using namespace game_test;

constexpr uint32_t kHistory = 0x8009C3A1, kTeams = 0x8009C2F4, kHolders = 0x8009C39C;

class PrematchDrawHistory : public GameCodeTest {
protected:
    std::vector<uint32_t> draws;
    size_t drawn = 0;
    std::set<uint32_t> set_bits;

    void SetUp() override {
        GameCodeTest::SetUp();
        fake(0x80032050, [this](uint8_t*, zarnet_context* c) {
            c->r2 = guest(drawn < draws.size() ? draws[drawn] : 0);
            ++drawn;
        });
        fake(0x800F4668, [this](uint8_t*, zarnet_context* c) { c->r2 = set_bits.count(U32(c->r4)) ? 1 : 0; });
    }
};

TEST_F(PrematchDrawHistory, PicksTheFirstClearUndrawnBitOfTheShuffle) {
    struct Case {
        std::vector<uint32_t> draws; // the rest are 0: no exchange
        std::set<uint32_t> set_bits;
        std::vector<uint8_t> history;
        uint8_t pick;
    };
    std::set<uint32_t> all;
    for (uint32_t b = 0; b < 63; ++b) all.insert(b);
    const Case cases[] = {
        {{}, {}, {}, 0},
        {{}, {0, 1}, {2}, 3},
        // First round exchanges places 0 and 5 (draws taken mod 63).
        {{63 * 7, 5}, {}, {}, 5},
        {{63 * 7, 5}, {5}, {0}, 1},
        {{}, all, {}, 0xFF},
    };
    for (const Case& c : cases) {
        draws = c.draws;
        drawn = 0;
        set_bits = c.set_bits;
        for (uint32_t i = 0; i < 8; ++i) w8(kHistory + i, i < c.history.size() ? c.history[i] : 0xFF);
        w8(kHistory + 7, 0x3E);
        call(func_80151B94_ovl_c, {});
        EXPECT_EQ(drawn, 126u);
        EXPECT_EQ(w8(kHistory), c.pick) << int(c.pick);
        // The history moved one place; its oldest byte dropped out.
        for (uint32_t i = 1; i < 8; ++i) {
            const uint8_t was = i - 1 < c.history.size() ? c.history[i - 1] : 0xFF;
            EXPECT_EQ(w8(kHistory + i), was) << int(c.pick) << " history " << i;
        }
    }
}

TEST_F(PrematchDrawHistory, HolderSlotTakesTheFirstTeamHoldingTheEntry) {
    struct Case {
        uint32_t slot, entry;
        uint8_t first, second;
    };
    const Case cases[] = {
        {1, 7, 3, 7},   // as a second member, team 2 before team 5
        {2, 9, 9, 4},   // as a first member
        {1, 0x107, 1, 2}, // no team holds it: team 0
    };
    for (const Case& c : cases) {
        for (uint32_t k = 0; k < 18; ++k) {
            w8(kTeams + 2 * k, uint8_t(2 * k + 1));
            w8(kTeams + 2 * k + 1, uint8_t(2 * k + 2));
        }
        w8(kTeams + 2 * 2, 3);
        w8(kTeams + 2 * 2 + 1, 7);
        w8(kTeams + 2 * 5, 7);
        w8(kTeams + 2 * 4, 9);
        w8(kTeams + 2 * 4 + 1, 4);
        for (uint32_t i = 0; i < 5; ++i) w8(kHolders + i, 0xEE);
        call(func_80151D18_ovl_c, {c.slot, c.entry});
        EXPECT_EQ(w8(kHolders + c.slot), c.first) << c.entry;
        EXPECT_EQ(w8(kHolders + 2 + c.slot), c.second) << c.entry;
        EXPECT_EQ(w8(kHolders + 2), c.slot == 2 ? c.first : 0xEE) << "slot 0's second member";
    }
}

} // namespace
