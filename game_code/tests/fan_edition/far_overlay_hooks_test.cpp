// The first code area's hooks for the front-end overlays: ovl_b's state and
// selection hooks, the wrapper around ovl_a's 0x800F3594, and the combiner
// override of one ovl_c draw routine. Their resume points and the routines
// they call are recording fakes.
#include "far_first_area_fixture.hpp"

GAME_DECL(80365390); // wrapper
GAME_DECL(80365730); // state hook
GAME_DECL(80365930); // selection hook
GAME_DECL(80365A90); // combiner override

namespace {

using namespace game_test;
using namespace regs;

constexpr uint32_t kStateTable = 0x80119270;

class OverlayHooks : public FarFirstAreaTest {
protected:
    struct Reached {
        uint32_t at;
        Registers regs;
    };
    std::vector<Reached> reached;
    void follow(std::initializer_list<uint32_t> vrams) {
        for (uint32_t vram : vrams) {
            fake(vram, [this, vram](uint8_t*, zarnet_context* c) { reached.push_back({vram, Registers::of(*c)}); });
        }
    }
    static uint32_t r32(const Registers& s, int n) { return uint32_t(s.r[size_t(n)]); }
};

TEST_F(OverlayHooks, StateHookMovesStateMinusThreeAndSixOnOnce) {
    follow({0x80123770, 0x801239D8});
    struct Case {
        uint32_t s3;
        int32_t m, v1, t1, first;
        uint32_t to;
        int32_t v0, after;
    } cases[] = {
        {0, 7, 2, 5, 2, 0x80123770, 7, 2},
        {1, 3, -3, 5, 0, 0x80123770, 4, -3},
        {1, -1, -3, 0, 9, 0x801239D8, -5, -2},
        {1, -1, -3, 0, -3, 0x801239D8, -5, -3},
        {1, -1, 6, 5, 0, 0x801239D8, -5, 7},
        {1, -1, 6, 4, 0, 0x80123770, -1, 6},
        {1, -1, 2, 9, 0, 0x80123770, 4, 2},
    };
    for (const auto& c : cases) {
        reached.clear();
        reset_context();
        w32(kStateTable, uint32_t(c.first));
        w32(kStateTable + 4 * c.s3, uint32_t(c.s3 == 0 ? c.first : c.v1));
        w32(0x80118F8C, uint32_t(c.m));
        w32(0x80119178, uint32_t(c.t1));
        reg(S3, c.s3);
        ASSERT_TRUE(run(func_80365730));
        ASSERT_EQ(reached.size(), 1u);
        EXPECT_EQ(reached[0].at, c.to) << c.m << " " << c.v1 << " " << c.t1;
        EXPECT_EQ(int32_t(r32(reached[0].regs, V0)), c.v0) << c.m << " " << c.v1 << " " << c.t1;
        EXPECT_EQ(r32(reached[0].regs, S0), kStateTable + 4 * c.s3);
        if (c.s3 == 1) EXPECT_EQ(int32_t(w32(kStateTable + 4)), c.after) << c.v1;
    }
}

TEST_F(OverlayHooks, SelectionHookBySelectionWord) {
    follow({0x80123824, 0x8011DA24});
    for (uint32_t selection : {2u, 7u, 12u, 17u, 13u, 0u, 3u, 22u}) {
        reached.clear();
        reset_context();
        w32(0x800A33B4, selection);
        w32(kStateTable + 8, 0x4242);
        reg(S3, 2);
        ASSERT_TRUE(run(func_80365930));
        ASSERT_EQ(reached.size(), 1u);
        const bool listed = selection == 2 || selection == 7 || selection == 12 || selection == 17;
        EXPECT_EQ(reached[0].at, listed ? 0x80123824u : 0x8011DA24u) << selection;
        EXPECT_EQ(r32(reached[0].regs, S0), kStateTable + 8);
        EXPECT_EQ(r32(reached[0].regs, T1), 0x4242u);
    }
}

TEST_F(OverlayHooks, WrapperPassesTheItemsNumberDuringAFollowUpRun) {
    constexpr uint32_t kFollowUp = 0x80386300;
    w32(hook_entry(19), kFollowUp);
    w32(0x800A0730, 0x1234);
    uint32_t item = 0;
    int32_t variant = 0;
    fake(0x800F7B88, [&](uint8_t*, zarnet_context* c) { c->r2 = item; });
    fake(0x80009F44, [&](uint8_t*, zarnet_context* c) {
        EXPECT_EQ(U32(c->r4), 0x1234u);
        c->r2 = zarnet_sext32(uint32_t(variant));
    });
    uint32_t stack_word_there = 0;
    fake(0x800F3594, [&](uint8_t* r, zarnet_context* c) {
        stack_word_there = zarnet_mem::read_u32(r, c->r29 + 0x10);
        c->r16 = 0x9999; // a callee keeps s0 for itself
    });
    struct Case {
        uint32_t state, item;
        int16_t t3;
        int32_t variant;
        uint32_t a1, variant_word, k;
    } cases[] = {
        {0, 5, 7, 0, 36, 0xEEEE, 0},       {2, 21, 7, 0, 37, 7, 1},   {2, 22, 0, 3, 37, 3, 2},
        {2, 3, -1, -1, 37, 0xEEEE, 3},     {2, 30, 9, 0, 36, 9, 0},   {1, 21, 9, 0, 36, 0xEEEE, 0},
    };
    for (const auto& c : cases) {
        calls.clear();
        reset_context();
        reg(S0, 0x1616), reg(RA, 0x80123450);
        item = c.item, variant = c.variant;
        w32(kFollowUp, c.state);
        w16(0x80040890, uint16_t(c.t3));
        w32(0x8012C444, 0xEEEE), w32(0x801190E8, 0xEEEE), w32(0x80118A70, 0xEEEE);
        ASSERT_TRUE(run(func_80365390));
        EXPECT_EQ(U32(ctx.r29), kStackTop);
        EXPECT_EQ(reg(S0), 0x1616u);
        EXPECT_EQ(reg(RA), 0x80123450u);
        EXPECT_EQ(w32(0x8012C464), ((c.item + 1) * 256) & 0x1F00u);
        const auto routine = calls_to(0x800F3594);
        ASSERT_EQ(routine.size(), 1u);
        EXPECT_EQ(routine[0].a0, 2u);
        EXPECT_EQ(routine[0].a1, c.a1) << c.item;
        EXPECT_EQ(stack_word_there, c.a1);
        EXPECT_EQ(w32(0x8012C444), c.variant_word) << c.item;
        EXPECT_EQ(calls_to(0x80009F44).size(), c.state == 2 && c.t3 <= 0 ? 1u : 0u);
        EXPECT_EQ(w32(0x801190E8), c.k ? c.k : 0xEEEEu);
        EXPECT_EQ(w32(0x80118A70), c.k ? c.k + 61912 : 0xEEEEu);
    }
}

TEST_F(OverlayHooks, CombinerOverrideForTwoTexts) {
    follow({0x80134F18});
    constexpr uint32_t kObject = 0x80200000, kRecord = 0x80201000, kList = 0x80202000;
    w32(kObject + 0x68, kRecord);
    w32(kRecord + 4, 0x5151);
    for (uint32_t text : {0x8016DA50u, 0x8016DA3Au, 0x8016DA51u}) {
        reached.clear();
        reset_context();
        w32(kObject + 0x64, text);
        w32(kList, 0), w32(kList + 4, 0);
        stack_word(24, kList);
        reg(S2, kObject);
        ASSERT_TRUE(run(func_80365A90));
        const bool override = text != 0x8016DA51u;
        EXPECT_EQ(reached.size(), override ? 0u : 1u);
        EXPECT_EQ(w32(kStackTop + 24), override ? kList + 8 : kList);
        EXPECT_EQ(w32(kList), override ? 0xFC5196A3u : 0u);
        EXPECT_EQ(w32(kList + 4), override ? 0x112CFE7Fu : 0u);
        if (!override) {
            EXPECT_EQ(r32(reached[0].regs, A0), kStackTop + 24);
            EXPECT_EQ(r32(reached[0].regs, A1), kObject);
            EXPECT_EQ(r32(reached[0].regs, A2), 0x5151u);
        }
    }
}

} // namespace
