// The ribbon effect's block set-up with its buffer claim over a made-up
// sound driver table, the engine object registration, and its arithmetic:
// the generator's sequence from a scripted frame word, float to fixed
// point, integer to float and the integer square root.
#include <functional>

#include "game_test_kit.hpp"

GAME_DECL(801BB3A0);
GAME_DECL(801BBB48);
GAME_DECL(801BBB9C);
GAME_DECL(801BC2AC);
GAME_DECL(801BC2E0);
GAME_DECL(801BC34C);
GAME_DECL(801BC3D0);

namespace {

using namespace game_test;

constexpr uint32_t kBlock = 0x80500000;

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

constexpr uint32_t kTable = 0x80600000, kRange = 0x80700000;
// Entries are 20 bytes long, with the link at +4, the owner word at +0xC and the start of the
// entry's memory at +0x10. Entry 96 is at kTable + 1,920, or 0x80600780.
uint32_t entry(uint32_t k) { return kTable + 20 * k; }

// A table the claim accepts: entries 96 and 255 delimit 61,056 bytes, entry
// 95 links to 96, and the chain from the head (3, 7) ends below entry 96.
void claimable(RibbonEffect& t) {
    // Entry 7's own link is not written here, so the chain ends there only if the table was zeroed
    // first.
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
    // Each refusal breaks one condition of the accepted state. The chain cases turn on entry 7's
    // link: 3, 7, 95 leads on to 96 through entry 95, and 3, 7, 3 never ends, so the walk needs a
    // bound of its own. The second case shows that an owner word already in place is accepted even
    // though entry 95 no longer links to 96.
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
        for (uint32_t i = 0; i < 384 * 20; i += 4) w32(kTable + i, 0);
        claimable(*this);
        k.change(*this);
        // Read after the change, because one case alters this very link; a refused claim has to
        // leave it as found.
        const uint32_t link95 = w32(entry(95) + 4);
        // A stale buffer address, which a refused claim has to replace with 0.
        w32(kBlock + 0x1420, 0x1234);
        for (uint32_t i = 0; i < 12; ++i) w32(kBlock + 0x10A4 + 4 * i, 0xD0000000 + i);
        w32(kBlock + 0x1510, 0xFFFFFFFF);
        w32(kBlock + 0x1580, 0xFFFFFFFF);
        w32(0x8009C198, 7);
        reg(23, kBlock);
        ASSERT_TRUE(run(func_801BBB9C)) << k.what;
        EXPECT_EQ(w32(kBlock + 0x1420), k.claimed ? kRange : 0u) << k.what;
        if (k.claimed) EXPECT_EQ(w32(entry(96) + 0xC), 0x58554C54u) << k.what;
        // With this link cut, a walk along the links can no longer pass from entry 95 into the
        // claimed entries.
        if (k.claimed) EXPECT_EQ(w32(entry(95) + 4), 0u) << k.what;
        else EXPECT_EQ(w32(entry(95) + 4), link95) << k.what;
        EXPECT_EQ(w32(kBlock + 0x1400), 0x58554C54u);
        EXPECT_EQ(w32(kBlock + 0x1404), 7u);
        EXPECT_EQ(w32(kBlock + 0x1510), 0u);
        EXPECT_EQ(w32(kBlock + 0x1580), 0u);
        EXPECT_EQ(w32(kBlock + 0x1598), 0x04000000u);
        for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(w32(kBlock + 0x15DC + 0x14 * i), 0x3F800000u);
        for (uint32_t i = 0; i < 12; ++i) EXPECT_EQ(w32(kBlock + 0x1680 + 4 * i), 0xD0000000 + i);
        EXPECT_EQ(w32(kBlock + 0x16C0), 0xDF000000u);
    }
}

TEST_F(RibbonEffect, EngineObjectRegistration) {
    constexpr uint32_t kObject = 0x80510000;
    // Filled with a pattern, so that the fields expected to be 0, up to the last word at 180,
    // prove to have been written.
    for (uint32_t i = 0; i < 184; i += 4) w32(kObject + i, 0xEEEEEEEE);
    w16(0x80056362, 5);
    reg(23, kBlock);
    // The count before the call, 5, is the slot that takes the object; the count after it, 6, is
    // both stored and returned.
    EXPECT_EQ(call1(func_801BBB48, kObject), 6u);
    EXPECT_EQ(w16(0x80056362), 6);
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
    w32(0x8009C198, 7);
    ASSERT_TRUE(run(func_801BBB9C));
    std::vector<uint32_t> got;
    for (uint32_t n : {100u, 100u, 8u, 350u, 0u, 1000u}) got.push_back(call1(func_801BC2AC, n));
    // The order of the draws matters, as the state at +0x1404 moves on between them: the same
    // bound of 100 gives 59, then 29. A bound of 0 gives 0.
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
    // The value is scaled by 2^fraction and cut towards zero: -1.5 * 256 is -384, 0.001953125 *
    // 256 is 0.5 and becomes 0, and -0.75 gives 0, not -1.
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
    // Bits beyond the 24-bit significand are cut, not rounded: 0x7FFFFFFF becomes 0x4EFFFFFF,
    // where rounding would reach 0x4F000000. INT32_MIN has no positive counterpart in int32_t, so
    // it tests the handling of the sign.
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
    // The root is rounded down and the argument counts as unsigned: 46340 squared is
    // 2,147,395,600, the last square below 2^31, and 0xFFFFFFFF gives 65535 instead of being taken
    // as -1.
    for (const Case& k : {Case{0, 0}, Case{1, 1}, Case{3, 1}, Case{4, 2}, Case{1000000, 1000}, Case{999999, 999},
                          Case{0x7FFFFFFF, 46340}, Case{0xFFFFFFFF, 65535}}) {
        EXPECT_EQ(call1(func_801BC3D0, k.v), k.root) << k.v;
    }
}

} // namespace

namespace {

using namespace game_test;

constexpr uint32_t kO = 0x80500000, kA = 0x80540000;

class RibbonFrame : public GameCodeTest {
protected:
    void SetUp() override {
        GameCodeTest::SetUp();
        fake(0x801BBCFC);
    }
    bool frame() {
        arg(0, kO);
        return run(func_801BB3A0);
    }
    // A block set up before, with buffer kA and `count` ribbons.
    void ready(uint32_t count) {
        // With the marker in place the step skips set-up, which would replace the buffer address
        // with the result of a claim.
        w32(kO + 0x1400, 0x58554C54);
        w32(kO + 0x1420, kA);
        w32(kO + 0x1410, count);
        for (uint32_t i = 0; i < 8; ++i) w32(kO + 0x1084 + 4 * i, 0xE7000000 + i);
    }
    // From (0, 100, 0) to (256, 102, 0), arc 256, 40 frames of flight, 5 wide.
    void ribbon(uint32_t i, int32_t counter) {
        // A ribbon takes 16 words. The counter is word 9 (+0x24), and word 11 is the distance from
        // the centre line to each edge, so 5 gives vertices at z 5 and -5.
        const uint32_t r = kO + 0x1700 + 64 * i;
        const int32_t words[16] = {0, 100, 0, 256, 102, 0, 256, 40, 0, counter, 0, 5, 0x11223344, 0x55667788, 0, 0};
        for (uint32_t w = 0; w < 16; ++w) w32(r + 4 * w, uint32_t(words[w]));
    }
};


TEST_F(RibbonFrame, SameFrameWordDoesNothing) {
    // The step compares the frame word with the one stored at +0x1408 and returns before set-up if
    // they match; a changed word lets it run and is stored in turn.
    w32(0x8009C198, 5);
    w32(kO + 0x1408, 5);
    ASSERT_TRUE(frame());
    EXPECT_EQ(w32(kO + 0x1400), 0u) << "not even set up";
    w32(0x8009C198, 6);
    ASSERT_TRUE(frame());
    EXPECT_EQ(w32(kO + 0x1400), 0x58554C54u);
    EXPECT_EQ(w32(kO + 0x1408), 6u);
}

// Without a claimed buffer the step sets up and stops before any drawing.
TEST_F(RibbonFrame, NoBufferDrawsNothing) {
    w32(0x8009C198, 9);
    w32(kO + 0x1410, 1);
    ASSERT_TRUE(frame());
    EXPECT_EQ(w32(kO + 0x1420), 0u);
    EXPECT_EQ(w32(kO + 0x140C), 0u) << "the lists stay as they were";
    EXPECT_EQ(w32(kA + 0xB9C8), 0u);
}

// Ribbon 0 at the end of its flight (head 256, settle 0) arcs over the floor;
// ribbon 1, long landed (settle 256), lies on it, sloping past 230 units.
TEST_F(RibbonFrame, RibbonPointsVerticesAndLists) {
    ready(2);
    ribbon(0, 39);
    ribbon(1, 200);
    w32(0x8009C198, 1);
    ASSERT_TRUE(frame());
    // Heights are the straight line from 100 to 102 plus 256 * 4t(1 - t), cut to whole numbers: at
    // point 4, t is 0.25 and 100.5 + 192 gives 292. Point 0 would be at 100 on that curve but is
    // held at the target's height, 102.
    const int arc_y[17] = {102, 160, 212, 256, 292, 320, 340, 352, 357, 353, 341, 321, 293, 257, 213, 161, 102};
    for (uint32_t r = 0; r < 2; ++r) {
        for (uint32_t j = 0; j < 17; ++j) {
            const uint32_t v = kA + 0x3A38 + 544 * r + 32 * j;
            // The landed ribbon drops by its distance past 230: x 240 gives 102 - 10 = 92, and x
            // 256 gives 102 - 26 = 76.
            const int y = r == 0 ? arc_y[j] : j == 15 ? 92 : j == 16 ? 76 : 102;
            EXPECT_EQ(int16_t(w16(v)), int(16 * j)) << r << " " << j;
            EXPECT_EQ(int16_t(w16(v + 2)), y) << r << " " << j;
            EXPECT_EQ(int16_t(w16(v + 4)), 5);
            EXPECT_EQ(w32(v + 12), 0x11223344u);
            EXPECT_EQ(int16_t(w16(v + 16 + 4)), -5);
            EXPECT_EQ(w32(v + 16 + 12), 0x55667788u);
        }
    }
    EXPECT_EQ(w32(kO + 0x1700 + 0x24), 40u);
    // The point array takes 12 bytes a point and is reused from ribbon to ribbon, so ribbon 1's
    // last height is what remains.
    EXPECT_EQ(w32(kO + 0x1440 + 12 * 16 + 4), 76u) << "the last ribbon's points";
    // Frame list: the set-up list, then its end.
    EXPECT_EQ(w32(kO + 0x140C), 1u);
    EXPECT_EQ(w32(kA + 0xB9C8), 0xDE000000u);
    EXPECT_EQ(w32(kA + 0xB9CC), kO + 0x1680 - 0x80000000u);
    EXPECT_EQ(w32(kA + 0xB9D0), 0xDF000000u);
    // Part 1 of ribbon 0: its own list and object at point 6.
    const uint32_t list = kA + 0x8F38 + 56 * 1;
    const uint32_t words[14] = {0xDE000000, kO + 0x1680 - 0x80000000u, 0x0100A014, kA + 0x3A38 + 128 - 0x80000000u,
                                0xE7000000, 0xE7000001, 0xE7000002, 0xE7000003, 0xE7000004, 0xE7000005, 0xE7000006,
                                0xE7000007, 0xDF000000, 0};
    for (uint32_t w = 0; w < 14; ++w) EXPECT_EQ(w32(list + 4 * w), words[w]) << w;
    EXPECT_EQ(w32(kA + 184 + 0x34), list);
    EXPECT_EQ(w32(kA + 184 + 0x0C), 0x42C00000u); // 96.0
    EXPECT_EQ(w32(kA + 184 + 0x10), 0x43AA0000u); // 340.0
    // The next frame uses the other list; a second call in it does nothing.
    w32(0x8009C198, 2);
    ASSERT_TRUE(frame());
    // The toggle at +0x140C picks the list and flips once per processed frame, so a frame does not
    // overwrite the list of the frame before.
    EXPECT_EQ(w32(kA + 0xA0B8), 0xDE000000u);
    EXPECT_EQ(w32(kO + 0x140C), 0u);
    ASSERT_TRUE(frame());
    EXPECT_EQ(w32(kO + 0x140C), 0u);
    EXPECT_EQ(w32(kO + 0x1700 + 0x24), 41u);
}

} // namespace
