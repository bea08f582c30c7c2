// The display blocks of the four elimination records and their result rows:
// which record byte lands in which halfword, the three point values (with
// the 16-bit wrap), and which result row words are written. The side rule
// is a fake.
#include "game_test_kit.hpp"

GAME_DECL(8014F49C);

namespace {

using namespace game_test;

constexpr uint32_t kEliminations = 0x8009FCE0, kBlocks = 0x80176328, kResultRows = 0x80179068;
constexpr uint32_t kAfterBlocks = 0x801763F0;

class PrematchEliminationBlocks : public GameCodeTest {};

TEST_F(PrematchEliminationBlocks, BlocksTakeTheCountersAndDerivedPoints) {
    const int32_t side_rule[] = {1, 0, 2, 1};
    fake(0x8011DC50, [&side_rule](uint8_t*, zarnet_context* c) { c->r2 = side_rule[U32(c->r4) & 3]; });
    for (uint32_t k = 0; k < 4; ++k) {
        for (uint32_t j = 0; j < 28; ++j) w8(kEliminations + 28 * k + j, uint8_t(0x40 + 28 * k + j));
    }
    // Slot 0: 40 first tallies alone give 80000, kept as 14464; slot 1:
    // 1, 2, 3, 4 give 5900. Slots 2 and 3 each lack a participation flag.
    const uint8_t tallies[2][4] = {{40, 0, 0, 0}, {1, 2, 3, 4}};
    for (uint32_t k = 0; k < 2; ++k) {
        for (uint32_t i = 0; i < 4; ++i) w8(kEliminations + 28 * k + 0x0C + i, tallies[k][i]);
    }
    w8(kEliminations + 0x17, 3);
    w8(kEliminations + 28 + 0x17, 7);
    w8(kEliminations + 28 * 2, 0);
    w8(kEliminations + 28 * 3 + 1, 0);
    for (uint32_t a = kBlocks; a < kAfterBlocks + 4; ++a) w8(a, 0xEE);
    for (uint32_t a = kResultRows; a < kResultRows + 4 * 44; a += 4) w32(a, 0xAAAAAAAA);

    call(func_8014F49C, {});

    // Halfword h of a block takes record byte kSource[h].
    const uint32_t kSource[22] = {0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x0B, 0x16, 0x17, 0x02,
                                  0x03, 0x0C, 0x0D, 0x0E, 0x0F, 0x10, 0x11, 0x12, 0x13, 0x14, 0x15};
    const uint16_t points[4][3] = {{14464, 300, 3000}, {5900, 700, 0}, {0, 0, 0}, {0, 0, 3000}}; // 22, 23, 24
    for (uint32_t k = 0; k < 4; ++k) {
        const uint32_t block = kBlocks + 50 * k;
        for (uint32_t h = 0; h < 22; ++h) {
            EXPECT_EQ(w16(block + 2 * h), w8(kEliminations + 28 * k + kSource[h])) << "slot " << k << " halfword " << h;
        }
        if (k < 2) {
            EXPECT_EQ(w16(block + 44), points[k][0]) << "slot " << k;
            EXPECT_EQ(w16(block + 46), points[k][1]) << "slot " << k;
        }
        EXPECT_EQ(w16(block + 48), points[k][2]) << "slot " << k;
    }
    EXPECT_EQ(w32(kAfterBlocks), 0xEEEEEEEEu) << "only the four blocks are cleared";

    for (uint32_t k = 0; k < 4; ++k) {
        const bool played = k < 2;
        for (uint32_t w = 0; w < 11; ++w) {
            const uint32_t want = w == k ? 0xFFFFFFFF : played && w < 10 ? 0x01000000 : 0xAAAAAAAA;
            EXPECT_EQ(w32(kResultRows + 44 * k + 4 * w), want) << "row " << k << " word " << w;
        }
        EXPECT_EQ(w32(kResultRows + 48 * k), 0xFFFFFFFFu) << "word k of row k";
    }
}

} // namespace
