// The wrestler panels: the bar's colour by value, the flash after a rise or a
// fall, half brightness outside the mask, palette schemes, and pictures whose
// numbers lie outside the loaded entries.
#include <gtest/gtest.h>

#include "presentation_fixture.hpp"

// Drives the panel step on a small model of game memory and judges it by the colours, flags and
// hidden bits it leaves. SetUp fakes the routines that report a wrestler's value, the mask and the
// picture numbers, so that they answer from the fixture's fields, which a test changes between
// frames. The quad recorder collects placements over the whole test, and bar_colour picks the
// newest one for a bar. The copy of a panel's base is called directly, against a heap block laid
// out by hand.
GAME_DECL(800ED020);
GAME_DECL(800ECC58);

namespace presentation_test {
namespace {

// Panel records lie 12 bytes apart. Byte 0 carries the layout number and, in 0xC0, the flash
// flags; the halfword at 4 is the value a new reading is compared with.
constexpr uint32_t kPanels = 0x8015B7D8;
constexpr uint32_t kBarImages = 0x8015CCF8;

class PanelTest : public PresentationTest {
protected:
    // The fakes read these fields when they are called, so a change made by a test counts from the
    // next panel step on.
    int16_t values[4] = {50, 50, 50, 50};
    uint32_t flash = 1;
    int32_t portrait = -1, state_picture = -1;
    uint32_t mask = 0xF;

    void SetUp() override {
        PresentationTest::SetUp();
        record_placements();
        // The value goes out through a1 and 1000 through a2, while v0 tells whether this
        // wrestler's bar may flash.
        fake(0x80130C68, [this](uint8_t*, zarnet_context* c) {
            const uint32_t i = U32(c->r4);
            w16(U32(c->r5), uint16_t(values[i]));
            w16(U32(c->r6), 1000);
            c->r2 = flash;
        });
        fake(0x80130D00, [](uint8_t*, zarnet_context* c) { c->r2 = 0; });
        fake(0x80130D34, [](uint8_t*, zarnet_context* c) { c->r2 = 0; });
        fake(0x801284C8, [this](uint8_t*, zarnet_context* c) { c->r2 = mask; });
        // Sign extension keeps -1 negative in the wider register.
        fake(0x801286C0, [this](uint8_t*, zarnet_context* c) { c->r2 = zarnet_sext32(uint32_t(portrait)); });
        fake(0x8010CF88, [this](uint8_t*, zarnet_context* c) { c->r2 = zarnet_sext32(uint32_t(state_picture)); });
        fake(0x80149450, [](uint8_t*, zarnet_context* c) { c->r2 = 1; });
        fake(0x8000C4F0);
        // Colour factors: green 255 sqrt(v / 160) below 40, red 255 sqrt((v - 40) / 80) above.
        f64(0x80154850, 1.0 / 160), f64(0x80154858, 1.0 / 160), f64(0x80154860, 1.0 / 80), f64(0x80154868, 1.0 / 160);
        f64(0x80154870, 1.0 / 6), f64(0x80154840, 1.0); // flash: all target at timer 6
        f64(0x80154878, 0.0), f64(0x80154880, 10.0), f64(0x80154888, 0.5), f64(0x80154890, 0.5);
        w16(0x8015D788, 2);
        for (uint32_t i = 0; i < 4; ++i) {
            w8(kPanels + 12 * i, uint8_t(i));
            // This equals the default in values, so a panel that a test leaves alone shows neither
            // a rise nor a fall.
            w16(kPanels + 12 * i + 4, 50);
            for (uint32_t base : {0x8015B808u, 0x8015BD20u, 0x8015C328u, 0x8015C988u, 0x8015CDC8u}) attach(base + 220 * i);
        }
    }
    std::array<int, 3> bar_colour(int i) {
        // Searched from the end because placements of earlier frames stay in the list. A bar that
        // was never placed gives -1, which no real colour byte can equal.
        for (auto it = placed.rbegin(); it != placed.rend(); ++it) {
            if (it->image == kBarImages + 52 * uint32_t(i)) return {it->r, it->g, it->b};
        }
        return {-1, -1, -1};
    }
    std::array<int, 3> frame(int i = 0) {
        call(func_800ED020, {0});
        return bar_colour(i);
    }
};

TEST_F(PanelTest, RiseFlashesTowardPaleForSixFrames) {
    values[0] = 60;
    std::vector<std::array<int, 3>> colours;
    for (int f = 0; f < 7; ++f) colours.push_back(frame());
    EXPECT_EQ(colours[0], (std::array<int, 3>{255, 223, 191}));
    // Plain 127, 127, 0 and target 255, 223, 191 meet halfway at 191, 175, 95, with fractions
    // dropped.
    EXPECT_EQ(colours[3], (std::array<int, 3>{191, 175, 95})) << "halfway at timer 3";
    EXPECT_EQ(colours[6], (std::array<int, 3>{127, 127, 0})) << "the plain colour after six frames";
    EXPECT_EQ(w8(kPanels) & 0xC0, 0);
    EXPECT_EQ(w8(0x800A3178), 60);
}

TEST_F(PanelTest, FallFlashesTowardBlueAndNoFlashWithoutTheFlag) {
    values[0] = 40;
    EXPECT_EQ(frame(), (std::array<int, 3>{64, 64, 127}));
    EXPECT_EQ(w8(kPanels) & 0xC0, 0x80);
    flash = 0;
    // 90 is a rise over the stored 50, so only the flag returned as 0 keeps the flash bits clear.
    values[1] = 90;
    call(func_800ED020, {0});
    EXPECT_EQ(w8(kPanels + 12) & 0xC0, 0) << "the wrestler's flag is off";
}

TEST_F(PanelTest, BarColourAtTheEdgesAndHalfBrightnessOutsideTheMask) {
    flash = 0;
    values[0] = 40;
    values[1] = 0;
    call(func_800ED020, {0});
    EXPECT_EQ(bar_colour(0), (std::array<int, 3>{0, 156, 0})) << "v = 40: red 0, green 255 sqrt(60 / 160)";
    EXPECT_EQ(bar_colour(1), (std::array<int, 3>{0, 0, 127})) << "v = 0: blue 255 sqrt(40 / 160)";
    w16(0x8015D788, 3);
    // Bits 0 and 2 are set, so of three panels only panel 1 is dimmed: 127 becomes 63.
    mask = 0x5;
    values[0] = values[1] = values[2] = 60;
    call(func_800ED020, {0});
    EXPECT_EQ(bar_colour(0), (std::array<int, 3>{127, 127, 0}));
    EXPECT_EQ(bar_colour(1), (std::array<int, 3>{63, 63, 0})) << "outside the mask";
    EXPECT_EQ(w16(0x8015D786), 0x5);
}

TEST_F(PanelTest, NoParticipantsOnlyAdvanceTheCounter) {
    w16(0x8015D788, 0);
    w32(0x80159B04, 41);
    call(func_800ED020, {0});
    EXPECT_EQ(w32(0x80159B04), 42u);
    EXPECT_TRUE(calls_to(0x80130C68).empty());
    EXPECT_TRUE(placed.empty());
}

TEST_F(PanelTest, SchemesRecolourTheBaseAndOnesOutsideTheEntriesAreSkipped) {
    const uint32_t base = alloc(32);
    w32(0x8015BB78 + 4, base);
    for (uint32_t s = 0; s < 20; ++s) {
        const uint32_t palette = alloc(32);
        // The high byte names the scheme and the low byte the colour's index, so 0x301 at base + 2
        // is colour 1 of scheme 3.
        for (uint32_t k = 0; k < 16; ++k) w16(palette + 2 * k, uint16_t(0x100 * s + k));
        w32(0x8015BBA8 + 8 * s + 4, palette);
    }
    flash = 0;
    call(func_800ED020, {0});
    EXPECT_EQ(w16(base + 2), 0x301) << "two panels: scheme 3 for layout 0";
    EXPECT_EQ(w8(0x8015BD18), 3);
    // A scheme number from data that no entry holds leaves the base alone.
    w16(0x8015D788, 3);
    w8(0x800980A2, 4);
    w32(0x800A24B0, 15);
    call(func_800ED020, {0});
    // Both values are left from the first call, which shows that neither the colours nor the
    // stored scheme number changed.
    EXPECT_EQ(w16(base + 2), 0x301);
    EXPECT_EQ(w8(0x8015BD18), 3);
}

TEST_F(PanelTest, PortraitAndStatePictureNumbersOutsideTheirEntriesShowNothing) {
    w32(0x800A44D8, 0x10000);
    flash = 0;
    w8(0x8015C868, 0xFF);
    for (int32_t n : {16, 40, -1}) {
        portrait = n;
        // Cleared on each pass, so that the build routine's calls are counted for this number
        // alone.
        calls.clear();
        call(func_800ED020, {0});
        EXPECT_TRUE(hidden(0x8015C328)) << n;
        EXPECT_TRUE(calls_to(0x8000C4F0).empty()) << n;
    }
    portrait = 3;
    w32(0x8015C768 + 8 * 3, 0x80123450);
    call(func_800ED020, {0});
    EXPECT_FALSE(hidden(0x8015C328));
    EXPECT_EQ(w8(0x8015C86C), 59);
    EXPECT_EQ(w32(0x8015C698 + 0x20), 0u) << "the entry's words are cleared after the build";

    for (int32_t n : {21, 0}) {
        state_picture = n;
        call(func_800ED020, {0});
        EXPECT_TRUE(hidden(0x8015CDC8)) << n;
    }
    // 20 is the last number that shows a picture: 21 is past the end, and 0 stands for none.
    state_picture = 20;
    call(func_800ED020, {0});
    EXPECT_FALSE(hidden(0x8015CDC8));
}

TEST_F(PanelTest, PanelBaseCopyStopsAtItsBlocksEnd) {
    // A heap block of 32 bytes (two units and the header) at 0x80200000.
    const uint32_t target = 0x80200000;
    // The size counts 16-byte units with the header among them: 3 units less the header leave 32
    // bytes, words 0 to 7 of the target.
    w32(target - 16 + 4, 3);
    w32(target - 16 + 8, 0);
    w32(target - 16 + 12, 0xCAFE4ABE);
    for (uint32_t k = 0; k < 16; ++k) w32(target + 4 * k, 0xEEEEEEEE);
    const uint32_t source = alloc(512);
    // Each source word holds its own index, so a copied word shows where it came from. The file
    // claims 100 words, far more than the block takes, and word 8 is the first that must keep its
    // fill.
    for (uint32_t k = 0; k < 128; ++k) w32(source + 4 * k, k);
    fake(0x80003DC4, [](uint8_t* r, zarnet_context* c) {
        zarnet_mem::write_u32(r, zarnet_sext32(U32(c->r4) + 8), 8 + 4 * 100); // file 970: 100 words
    });
    w8(kPanels + 12 * 2, 2); // flags 2: entry 1 of the two
    w32(0x8015BB98 + 8, source);
    w32(0x8015BB78 + 8 * 2, target);
    call(func_800ECC58, {2});
    for (uint32_t k = 2; k < 8; ++k) EXPECT_EQ(w32(target + 4 * k), k) << k;
    EXPECT_EQ(w32(target + 4 * 8), 0xEEEEEEEEu) << "nothing past the block";
}

} // namespace
} // namespace presentation_test
