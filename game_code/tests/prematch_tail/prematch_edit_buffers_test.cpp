// The entry edit buffers: the set-up over a scripted heap (every allocation
// position failing in turn), screen 24's layout, the variant step and the
// tear-down. The heap, the part loader, the colour set-up and the front
// end's unpack and colour routines are fakes.
#include <vector>

#include "game_test_kit.hpp"

// Runs four guest routines against planted memory, then checks return values, the words left
// behind and the calls the fakes recorded. Set-up is driven with one allocation failing per pass
// and then with all six succeeding; the last test plants its own pointers, so it does not depend
// on set-up. The fixture's counters and call log persist within a test, so the loops reset them
// before each run.
GAME_DECL(8015F544);
GAME_DECL(8015F9CC);
GAME_DECL(8015FB70);
GAME_DECL(8015FE50);

namespace {

using namespace game_test;

// Order matters: the tear-down test plants block i in word i and expects the frees in this same
// order.
constexpr uint32_t kWords[] = {0x8011926C, 0x80118EB4, 0x80176630, 0x8017905C, 0x80178FD0, 0x80118CCC};
constexpr uint32_t kBlocks = 0x80400000;  // block i at + 0x1000 i
constexpr uint32_t kObjects = 0x80300000; // screen 24
constexpr uint32_t kLayer = 0x80310000;
constexpr uint32_t kLayouts = 0x80320000;
constexpr uint32_t kField = 0x80330000;

class PrematchEditBuffers : public GameCodeTest {
protected:
    // Allocations count from 0, so -1 matches none and every allocation succeeds.
    int fail_at = -1; // the allocation that returns 0
    int allocations = 0;
    std::vector<uint32_t> freed;

    void SetUp() override {
        GameCodeTest::SetUp();
        // The address depends only on the call's position, so an expected address tells which
        // allocation it came from. Without resetting the counter, a second run would get blocks
        // from 0x6000 up.
        fake(0x80000898, [this](uint8_t*, zarnet_context* c) {
            const int i = allocations++;
            c->r2 = i == fail_at ? 0 : S32(kBlocks + 0x1000u * uint32_t(i));
        });
        fake(0x80000A00, [this](uint8_t*, zarnet_context* c) { freed.push_back(U32(c->r4)); });
        fake(0x8015F594);
        fake(0x80161564);
        fake(0x800F6E54);
        fake(0x8011A2E0);
        fake(0x800FDC04);
        fake(0x800FD1D8, [](uint8_t*, zarnet_context* c) { c->r2 = S32(kField); });
        w32(0x80178394, kObjects);
        w32(0x80178C1C, kLayer);
        // Each object gets its own home position, so a mix-up shows: object 7 has x 10 * 7 + 1 =
        // 71 and object 4 has y 7 * 4 = 28. The low four flag bits start set, so a shown row must
        // have had them cleared.
        for (uint32_t j = 0; j < 14; ++j) {
            for (uint32_t i = 0; i < 136; i += 4) w32(kObjects + 136 * j + i, 0);
            w32(kObjects + 136 * j + 0x64, kLayouts + 8 * j);
            w16(kLayouts + 8 * j, uint16_t(10 * j + 1));
            w16(kLayouts + 8 * j + 2, uint16_t(7 * j));
            w16(kObjects + 136 * j + 0x4A, 0xF);
        }
        w16(0x8003ED34, 18);
        // Entry row 3: id 0x0123, variant byte 6 (taken as 2).
        w16(0x800A4180 + 36 + 4, 0x0123);
        // Rows are 12 bytes, so row 3 starts at 36. Variant 6 modulo 4 is 2, which puts the
        // selected variant at 62 * 2 = 124 in the first block.
        w8(0x800A4180 + 36 + 6, 6);
    }
    static uint32_t obj(uint32_t j) { return kObjects + 136 * j; }
};

TEST_F(PrematchEditBuffers, SetUpStaysWhenAnAllocationFails) {
    for (int at = 0; at < 6; ++at) {
        SCOPED_TRACE(at);
        fail_at = at, allocations = 0, freed.clear(), calls.clear();
        // Filler makes the later zero check meaningful, including for the word whose own
        // allocation failed.
        for (uint32_t w : kWords) w32(w, 0x5A5A5A5A);
        arg(0, 3);
        ASSERT_TRUE(run(func_8015FB70));
        EXPECT_EQ(v0(), 18u);
        std::vector<uint32_t> expected;
        // A failure does not stop the remaining allocations: with the first one failing, blocks 1
        // to 5 are still handed out and must all be freed.
        for (int i = 0; i < 6; ++i) {
            if (i != at) expected.push_back(kBlocks + 0x1000u * uint32_t(i));
        }
        EXPECT_EQ(freed, expected);
        for (uint32_t w : kWords) EXPECT_EQ(w32(w), 0u);
        EXPECT_TRUE(calls_to(0x8015F594).empty());
    }
}

TEST_F(PrematchEditBuffers, SetUpLaysOutScreen24) {
    struct Case {
        int32_t mode;
        uint16_t kind7;
        float x7;
        uint16_t focus;
        bool row8_shown;
    };
    // Mode 4 moves object 7 from its home x of 71 to 76, changes its kind, puts the focus on it
    // and leaves row 8 hidden.
    const Case cases[] = {{0, 0x637, 71.0f, 0, true}, {4, 0x634, 76.0f, 7, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        allocations = 0, calls.clear();
        w32(0x80179060, uint32_t(c.mode));
        w32(0x801764C4, 1);
        arg(0, 3);
        ASSERT_TRUE(run(func_8015FB70));
        EXPECT_EQ(v0(), 24u);
        EXPECT_EQ(w32(0x80119170), kBlocks + 62 * 2);
        EXPECT_EQ(w32(0x80119398 + 4 * 2), kBlocks + 0x5000 + 66);
        // Two loads in a fixed order: mask 0x84 has bits 2 and 7, mask 0x1F has bits 0 to 4.
        const auto loads = calls_to(0x8015F594);
        ASSERT_EQ(loads.size(), 2u);
        EXPECT_EQ(loads[0].a0, 0x0123u);
        EXPECT_EQ(loads[0].a3, 0x84u);
        EXPECT_EQ(loads[1].a3, 0x1Fu);
        EXPECT_EQ(w16(0x8017838A), 3);
        EXPECT_EQ(w16(obj(7) + 0x60), c.kind7);
        EXPECT_EQ(f32(obj(7) + 0x40), c.x7);
        EXPECT_EQ(f32(obj(4) + 0x44), 28.0f);
        EXPECT_EQ(w16(0x80178384), c.focus);
        EXPECT_EQ((w16(obj(8) + 0x4A) & 0xF) == 0, c.row8_shown);
        EXPECT_EQ(w16(obj(9) + 0x4A) & 1, 1);
        EXPECT_EQ(w32(0x801764C4), 0u);
    }
}

TEST_F(PrematchEditBuffers, VariantStepAndTearDown) {
    w32(0x8011926C, kBlocks);
    w32(0x80178FD0, kBlocks + 0x4000);
    for (uint32_t i = 0; i < 62; ++i) w8(kBlocks + 0x4000 + i, uint8_t(i + 1));
    // The low bits hold variant 0, so a step of -1 must wrap to 3 and leave the 0x8400 above them
    // alone.
    w16(kLayer + 136 * 10 + 0x60, 0x8400);
    arg(0, uint32_t(-1));
    ASSERT_TRUE(run(func_8015F9CC));
    EXPECT_EQ(w16(kLayer + 136 * 10 + 0x60), 0x8403);
    EXPECT_EQ(w32(0x80119170), kBlocks + 62 * 3);
    // The colour conversion fake writes nothing, so the planted bytes survive and the last one,
    // 62, proves the whole record was copied.
    EXPECT_EQ(w8(kField + 61), 62);

    for (uint32_t i = 0; i < 6; ++i) w32(kWords[i], kBlocks + 0x1000 * i);
    ASSERT_TRUE(run(func_8015FE50));
    ASSERT_EQ(freed.size(), 6u);
    for (uint32_t i = 0; i < 6; ++i) {
        EXPECT_EQ(freed[i], kBlocks + 0x1000 * i);
        EXPECT_EQ(w32(kWords[i]), 0u);
    }

    // The fake would answer 1, so the -1 in mode 4 comes from the routine itself. In mode 0 it
    // looks up the id of the row stored at 0x8017838A and passes the answer on.
    fake(0x8000A524, [](uint8_t*, zarnet_context* c) { c->r2 = 1; });
    w32(0x80179060, 4);
    ASSERT_TRUE(run(func_8015F544));
    EXPECT_EQ(int32_t(v0()), -1);
    w32(0x80179060, 0);
    w16(0x8017838A, 3);
    ASSERT_TRUE(run(func_8015F544));
    EXPECT_EQ(int32_t(v0()), 1);
    EXPECT_EQ(calls_to(0x8000A524).back().a0, 0x0123u);
}

} // namespace
