// Screen 26's colour classes: the class byte of each category and the
// rebuild of an object's colour slots. Synthetic class bytes, category rows,
// colour-index bytes and colour tables.
#include "game_test_kit.hpp"

GAME_DECL(8016224C);
GAME_DECL(80162318);

namespace {

using namespace game_test;

constexpr uint32_t kObject = 0x80300000;

class PrematchColourClasses : public GameCodeTest {
protected:
    void SetUp() override {
        GameCodeTest::SetUp();
        for (uint32_t i = 0; i < 12; ++i) w8(0x80118F90 + i, uint8_t(0x10 + i));
    }
};

TEST_F(PrematchColourClasses, ClassBytes) {
    const std::pair<uint32_t, uint32_t> cases[] = {
        {0, 0x41}, {13, 0x41}, {15, 0x81}, {16, 0x81}, {22, 0x81}, {1, 0x10}, {2, 0x15}, {3, 0x11},
        {4, 0x1B}, {6, 0x12}, {7, 0x16}, {8, 0x13}, {9, 0x14}, {10, 0x17}, {11, 0x18}, {12, 0x19},
        {21, 0x1A}, {23, 0x1A}, {24, 0x1A}, {5, 0}, {14, 0}, {17, 0}, {20, 0}, {25, 0}, {40, 0}};
    for (const auto& [k, c] : cases) EXPECT_EQ(uint32_t(call(func_8016224C, {k})), c) << k;
}

TEST_F(PrematchColourClasses, RebuildSlots) {
    // Category 3: class byte 0x80118F91 = slots 0, 2 and 5; colour indices at 0x80119140 + 6.
    w8(0x80118F91, 0x25);
    w8(0x8016F6F4 + 30 + 6, 6);
    w8(0x8016F6F4 + 30 + 7, 2);
    for (uint32_t i = 0; i < 6; ++i) {
        w8(0x80119146 + i, uint8_t(0x30 + i));
        w16(0x80118FA0 + 2 * i, uint16_t(0xF800 | (i << 1))); // red 31, blue i
    }
    for (uint32_t i = 0; i < 136; i += 4) w32(kObject + i, 0);
    w16(kObject + 0x60, 0x5403);
    w16(kObject + 0x62, 0x3FF);
    call(func_80162318, {kObject});
    EXPECT_EQ(w16(kObject + 0x62), 0x325) << "bits 8-9 kept";
    const uint8_t slots[] = {0x30, 0x32, 0x35};
    for (uint32_t n = 0; n < 3; ++n) {
        SCOPED_TRACE(n);
        EXPECT_EQ(w8(kObject + 0x74 + n), slots[n]);
        EXPECT_EQ(w8(0x80118E04 + n), slots[n]);
        const uint32_t i = slots[n] - 0x30;
        EXPECT_EQ(w16(0x8011912C + 2 * n), uint16_t((i << 10) | 31)) << "red and blue swapped";
    }

    // No colour slots in the row: only the class changes.
    w8(0x8016F6F4 + 30 + 7, 0);
    w8(kObject + 0x74, 0xEE);
    w16(kObject + 0x62, 0);
    call(func_80162318, {kObject});
    EXPECT_EQ(w16(kObject + 0x62), 0x25);
    EXPECT_EQ(w8(kObject + 0x74), 0xEE);
}

} // namespace
