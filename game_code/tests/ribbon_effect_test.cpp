// The ribbon effect's block set-up with its buffer claim over a made-up
// sound driver table, the engine object registration, and its arithmetic:
// the generator's sequence from a scripted frame word, float to fixed
// point, integer to float and the integer square root.
#include <functional>

#include "game_test_kit.hpp"

// The tests check what the set-up of a working block leaves behind and what later functions do
// with that block. 801BBB9C, run with the block's address in register 23, fills the block, copies
// the generator's seed to +0x1404 and tries to claim a memory range described by a linked table. A
// refused claim leaves 0 at +0x1420, but the rest of the set-up still happens. 801BBB48 registers
// an object that points back into the same block, and 801BC2AC draws numbers from the seed.
GAME_DECL(801BBB48);
GAME_DECL(801BBB9C);
GAME_DECL(801BC2AC);
GAME_DECL(801BC2E0);
GAME_DECL(801BC34C);
GAME_DECL(801BC3D0);

namespace {

using namespace game_test;

constexpr uint32_t kBlock = 0x80500000;

// The using-declaration makes w32 public, because claimable and the case lambdas change memory
// from outside the class.
class RibbonEffect : public GameCodeTest {
public:
    using GameCodeTest::w32;

protected:
    uint32_t call1(TranslatedFunc* f, uint32_t a0, uint32_t a1 = 0) {
        arg(0, a0);
        arg(1, a1);
        EXPECT_TRUE(run(f));
        return v0();
    }
    static uint32_t bits(float f) {
        uint32_t b;
        std::memcpy(&b, &f, 4);
        return b;
    }
};

// An entry is 20 bytes: the link to the next entry is at +4, the claim mark at +0xC and the
// address of its memory at +0x10.
constexpr uint32_t kTable = 0x80600000, kRange = 0x80700000;
uint32_t entry(uint32_t k) { return kTable + 20 * k; }

// A table the claim accepts: entries 96 and 255 delimit 61,056 bytes, entry
// 95 links to 96, and the chain from the head (3, 7) ends below entry 96.
void claimable(RibbonEffect& t) {
    // This writes only the words that must not be zero. The caller has to clear the table first,
    // so that entry 7 ends the chain, entry 255 has no link and entry 96 has no mark.
    t.w32(0x8008DF28, kTable);
    t.w32(0x8008DF34, 384);
    t.w32(entry(96) + 0x10, kRange);
    t.w32(entry(255) + 0x10, kRange + 61056);
    t.w32(entry(95) + 4, entry(96));
    t.w32(0x8008DF20, entry(3));
    t.w32(entry(3) + 4, entry(7));
}

TEST_F(RibbonEffect, SetUpAndClaim) {
    struct Case {
        const char* what;
        std::function<void(RibbonEffect&)> change;
        bool claimed;
    };
    // Each refusal breaks one condition of an otherwise good table. In "claimed before" the mark
    // on entry 96 makes up for the missing link from entry 95, so a repeated set-up gets the same
    // range again. "chain reaches 96" goes 3, 7, 95, 96, and the cycle 3, 7, 3 must be refused
    // rather than walked forever.
    const Case cases[] = {
        {"free", [](RibbonEffect&) {}, true},
        {"claimed before", [](RibbonEffect& t) { t.w32(entry(96) + 0xC, 0x58554C54); t.w32(entry(95) + 4, 0); }, true},
        {"no table", [](RibbonEffect& t) { t.w32(0x8008DF28, 0); }, false},
        {"383 entries", [](RibbonEffect& t) { t.w32(0x8008DF34, 383); }, false},
        {"range one short", [](RibbonEffect& t) { t.w32(entry(255) + 0x10, kRange + 61055); }, false},
        {"entry 255 linked", [](RibbonEffect& t) { t.w32(entry(255) + 4, entry(254)); }, false},
        {"entry 95 not linked to 96", [](RibbonEffect& t) { t.w32(entry(95) + 4, entry(97)); }, false},
        {"chain reaches 96", [](RibbonEffect& t) { t.w32(entry(7) + 4, entry(95)); }, false},
        {"chain in a cycle", [](RibbonEffect& t) { t.w32(entry(7) + 4, entry(3)); }, false},
        {"empty chain", [](RibbonEffect& t) { t.w32(0x8008DF20, 0); }, false},
    };
    for (const Case& k : cases) {
        // A mark left on entry 96 by an earlier case would let "entry 95 not linked to 96" pass as
        // claimed before.
        for (uint32_t i = 0; i < 384 * 20; i += 4) w32(kTable + i, 0);
        claimable(*this);
        k.change(*this);
        // The link is read after the case's change, since a refused claim must leave whatever the
        // case put there, such as entry 97.
        const uint32_t link95 = w32(entry(95) + 4);
        // The old value shows that a refused claim actively stores 0 here.
        w32(kBlock + 0x1420, 0x1234);
        for (uint32_t i = 0; i < 12; ++i) w32(kBlock + 0x10A4 + 4 * i, 0xD0000000 + i);
        w32(kBlock + 0x1510, 0xFFFFFFFF);
        w32(kBlock + 0x1580, 0xFFFFFFFF);
        w32(0x8009C198, 7);
        reg(23, kBlock);
        ASSERT_TRUE(run(func_801BBB9C)) << k.what;
        EXPECT_EQ(w32(kBlock + 0x1420), k.claimed ? kRange : 0u) << k.what;
        if (k.claimed) EXPECT_EQ(w32(entry(96) + 0xC), 0x58554C54u) << k.what;
        // The claim cuts entry 95 off from 96, which takes the range out of the chain. The else
        // belongs to this if, because googletest's macros guard against a dangling else.
        if (k.claimed) EXPECT_EQ(w32(entry(95) + 4), 0u) << k.what;
        else EXPECT_EQ(w32(entry(95) + 4), link95) << k.what;
        // From here on the checks hold for refused claims too.
        EXPECT_EQ(w32(kBlock + 0x1400), 0x58554C54u);
        EXPECT_EQ(w32(kBlock + 0x1404), 7u);
        EXPECT_EQ(w32(kBlock + 0x1510), 0u);
        EXPECT_EQ(w32(kBlock + 0x1580), 0u);
        EXPECT_EQ(w32(kBlock + 0x1598), 0x04000000u);
        for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(w32(kBlock + 0x15DC + 0x14 * i), 0x3F800000u);
        // The twelve words from +0x10A4 are copied to +0x1680; their values differ, so a wrong
        // order or offset shows.
        for (uint32_t i = 0; i < 12; ++i) EXPECT_EQ(w32(kBlock + 0x1680 + 4 * i), 0xD0000000 + i);
        EXPECT_EQ(w32(kBlock + 0x16C0), 0xDF000000u);
    }
}

TEST_F(RibbonEffect, EngineObjectRegistration) {
    constexpr uint32_t kObject = 0x80510000;
    // The filler covers all 184 bytes, up to the last word at +180, so the zeros checked below
    // must have been stored by the call.
    for (uint32_t i = 0; i < 184; i += 4) w32(kObject + i, 0xEEEEEEEE);
    w16(0x80056362, 5);
    reg(23, kBlock);
    EXPECT_EQ(call1(func_801BBB48, kObject), 6u);
    EXPECT_EQ(w16(0x80056362), 6);
    // The old count is the index of the new pointer, so 5 selects the sixth slot and the call
    // returns the new count, 6.
    EXPECT_EQ(w32(0x80055A00 + 4 * 5), kObject);
    EXPECT_EQ(w32(kObject), 1u);
    EXPECT_EQ(w32(kObject + 4), kBlock + 0x1580);
    EXPECT_EQ(w32(kObject + 0x34), kBlock + 0x16C0);
    EXPECT_EQ(w32(kObject + 0x10), 0u);
    EXPECT_EQ(w32(kObject + 180), 0u);
}

// The seed is the frame word at set-up.
TEST_F(RibbonEffect, RandomSequenceFromTheFrameWord) {
    reg(23, kBlock);
    // The claim's outcome does not matter here: the seed is copied from this word even when the
    // claim is refused.
    w32(0x8009C198, 7);
    ASSERT_TRUE(run(func_801BBB9C));
    std::vector<uint32_t> got;
    for (uint32_t n : {100u, 100u, 8u, 350u, 0u, 1000u}) got.push_back(call1(func_801BC2AC, n));
    EXPECT_EQ(got, (std::vector<uint32_t>{59, 29, 2, 242, 0, 102}));
    EXPECT_EQ(w32(kBlock + 0x1404), 0x8D258459u);
    // Never n itself.
    for (int i = 0; i < 200; ++i) EXPECT_LT(call1(func_801BC2AC, 3), 3u);
}

TEST_F(RibbonEffect, FloatToFixed) {
    struct Case {
        float f;
        uint32_t fraction;
        int32_t fixed;
    };
    // With 8 fraction bits 1/512 scales to 0.5 and is dropped, while 1/256 scales to exactly 1 and
    // is kept.
    for (const Case& k : {Case{-1.5f, 8, -384}, Case{1.0f, 0, 1}, Case{0.5f, 0, 0}, Case{-0.75f, 0, 0},
                          Case{0.001953125f, 8, 0}, Case{0.00390625f, 8, 1}, Case{-0.0f, 5, 0},
                          Case{123.75f, 10, 126720}, Case{-1000.5f, 10, -1024512}, Case{1e-30f, 10, 0}}) {
        EXPECT_EQ(int32_t(call1(func_801BC2E0, bits(k.f), k.fraction)), k.fixed) << k.f << " " << k.fraction;
    }
}

TEST_F(RibbonEffect, IntegerToFloat) {
    struct Case {
        int32_t v;
        uint32_t bits;
    };
    // 16777217 is 2^24 + 1, one bit too long for the mantissa, so it becomes 2^24 (0x4B800000).
    for (const Case& k : {Case{0, 0}, Case{1, 0x3F800000}, Case{-1, 0xBF800000}, Case{3, 0x40400000},
                          Case{-384, 0xC3C00000}, Case{16777217, 0x4B800000}, Case{0x7FFFFFFF, 0x4EFFFFFF},
                          Case{INT32_MIN, 0xCF000000}}) {
        EXPECT_EQ(call1(func_801BC34C, uint32_t(k.v)), k.bits) << k.v;
    }
}

TEST_F(RibbonEffect, SquareRoot) {
    struct Case {
        uint32_t v, root;
    };
    // 46340 squared is 2147395600 and 46341 squared is 2147488281, so 0x7FFFFFFF lies between them
    // and gives 46340.
    for (const Case& k : {Case{0, 0}, Case{1, 1}, Case{3, 1}, Case{4, 2}, Case{1000000, 1000}, Case{999999, 999},
                          Case{0x7FFFFFFF, 46340}, Case{0xFFFFFFFF, 65535}}) {
        EXPECT_EQ(call1(func_801BC3D0, k.v), k.root) << k.v;
    }
}

} // namespace
