// Flat elements of the match screen: the quad of an element record, element
// textures with their tint and reduced palette, and the three layer-pair
// animations at every phase boundary.
#include <gtest/gtest.h>

#include "presentation_fixture.hpp"

// Checks the flat screen elements by running their routines on records built in emulated memory.
// The quad tests read back the vertices and the node's hook, the palette tests read the tint bytes
// or the channel passed on, and the animation tests take a frame number and compare the recorded
// placements of two layers. An animation returns 1 once both layers are hidden, so a pair has to
// be attached again, visible, before each frame that is tested.
GAME_DECL(800E9544);
GAME_DECL(800E931C);
GAME_DECL(800E9418);
GAME_DECL(800EA0BC);
GAME_DECL(800EA370);
GAME_DECL(800EA7F4);

namespace presentation_test {
namespace {

constexpr uint32_t kImage = 0x80480000;
constexpr uint32_t kNodeA = 0x80481000, kNodeB = 0x80481100;
constexpr uint32_t kElement = 0x80482000;
constexpr uint32_t kPair = 0x80482100;

class ElementsTest : public PresentationTest {
protected:
    // Lays out the 24-byte record the quad is built from: position in whole pixels, anchor as a
    // fraction of the size, scale, and one colour word that all four vertices receive.
    void element(int16_t x, int16_t y, float ax, float ay, float sx, float sy, uint32_t rgba) {
        w16(kElement, uint16_t(x));
        w16(kElement + 2, uint16_t(y));
        f32(kElement + 4, ax);
        f32(kElement + 8, ay);
        f32(kElement + 12, sx);
        f32(kElement + 16, sy);
        w32(kElement + 20, rgba);
    }
    struct Vertex {
        int16_t x, y, s, t;
        uint32_t rgba;
        bool operator==(const Vertex&) const = default;
    };
    // Vertices are 16 bytes each, reached through the pointer at +0x14 of the image record. The
    // halfwords at +4 and +6 are not read here.
    Vertex vertex(int k) const {
        const uint32_t v = w32(kImage + 0x14) + 16 * uint32_t(k);
        return {int16_t(w16(v)), int16_t(w16(v + 2)), int16_t(w16(v + 8)), int16_t(w16(v + 10)), w32(v + 12)};
    }
    // Layer A's node stands at +0 and layer B's at +8. The animations place A first, so placed[0]
    // is A and placed[1] is B in the tests below.
    void pair() {
        attach(kNodeA, false);
        attach(kNodeB, false);
        w32(kPair, kNodeA);
        w32(kPair + 4, 0x80483000);
        w32(kPair + 8, kNodeB);
        w32(kPair + 12, 0x80483100);
    }
    // RGBA5551: red at bit 11, green at bit 6, blue at bit 1.
    void shifts() {
        w8(0x80152018, 11);
        w8(0x80152019, 6);
        w8(0x8015201A, 1);
    }
};

// Half of 32 pixels lies on each side of (100, 50), which gives 84 to 116 and 34 to 66. Vertices
// run top left, bottom left, top right, bottom right. Texture coordinates count 32 to a texel, so
// 48 and 1008 are 1.5 and 31.5 texels.
TEST_F(ElementsTest, QuadOfAnElementRecordHasTheConsoleVertexWords) {
    image(kImage, 32, 32);
    f64(0x80154810, 1.0); // the quad-extent constant K
    element(100, 50, 0.5f, 0.5f, 1.0f, 1.0f, 0x0A141E28);
    call(func_800E9544, {kNodeA, kImage, kElement});
    EXPECT_EQ(vertex(0), (Vertex{84, 34, 48, 48, 0x0A141E28}));
    EXPECT_EQ(vertex(1), (Vertex{84, 66, 48, 1008, 0x0A141E28}));
    EXPECT_EQ(vertex(2), (Vertex{116, 34, 1008, 48, 0x0A141E28}));
    EXPECT_EQ(vertex(3), (Vertex{116, 66, 1008, 1008, 0x0A141E28}));
    EXPECT_EQ(w32(kNodeA + 0x10), w32(kImage + 0x18));

    // Another K moves only the far corner; scale and anchor shift the near one.
    f64(0x80154810, 2.0);
    // The near y is 50 - 0.25 x 32 = 42. The far corner is measured with K in place of 1: x is 100
    // + 2 x 32 x 2 = 228 and y is 50 + (2 - 0.25) x 32 = 106.
    element(100, 50, 0.0f, 0.25f, 2.0f, 1.0f, 0xFFFFFFFF);
    w32(kNodeB + 0x10, 0x1234);
    call(func_800E9544, {0, kImage, kElement});
    EXPECT_EQ(vertex(0).x, 100);
    EXPECT_EQ(vertex(0).y, 42);
    EXPECT_EQ(vertex(3).x, 100 + 128);
    EXPECT_EQ(vertex(3).y, 50 + 56);
    EXPECT_EQ(w32(kNodeB + 0x10), 0x1234u) << "no node, no hook";
}

TEST_F(ElementsTest, RecordWithoutBuffersStaysAbsentWithItsNodeHidden) {
    attach(kNodeA, false);
    // Only the size is filled in, without the image helper that sets up the buffers, so there is
    // nothing to write vertices to. The node starts visible, so being hidden afterwards is the
    // routine's doing.
    w16(kImage + 8, 32);
    w16(kImage + 10, 32);
    element(100, 50, 0.5f, 0.5f, 1.0f, 1.0f, 0xFFFFFFFF);
    call(func_800E9544, {kNodeA, kImage, kElement});
    EXPECT_TRUE(hidden(kNodeA));
    EXPECT_EQ(w32(kNodeA + 0x10), 0u);
}

// Channels are five bits wide and are multiplied by 8, then raised by 7 when they are not 0. In
// 0x7C00 red is 15, giving 0x78 and then 0x7F, and green is 16, giving 0x80 and then 0x87. An
// entry replaces the chosen one only if its strongest channel is greater, not equal.
TEST_F(ElementsTest, TintTakesTheEntryWithTheStrongestChannel) {
    shifts();
    const uint32_t palette = alloc(32);
    w32(kImage + 0x24, palette);
    struct Case {
        std::vector<uint16_t> entries; // the rest of the sixteen are 0
        uint16_t fill;
        uint32_t rgb;
    };
    const Case cases[] = {
        {{}, 0x0000, 0xFFFFFF},         // nothing: white
        {{}, 0xFFFF, 0xFFFFFF},         // every entry full: entry 0, all raised
        {{0x7C00}, 0x0000, 0x7F8700},   // green 16 (bit 10): 0x78 and 0x80 raised by 7, blue stays
        {{0x0842, 0xF801}, 0, 0xFF0000}, // the later, stronger entry wins
        {{0x003E, 0x07C0}, 0, 0x0000FF}, // blue 31 first: ties keep it
    };
    for (const Case& c : cases) {
        for (uint32_t i = 0; i < 16; ++i) w16(palette + 2 * i, i < c.entries.size() ? c.entries[i] : c.fill);
        call(func_800E931C, {kImage, kElement});
        EXPECT_EQ(uint32_t(w8(kElement + 0x20)) << 16 | uint32_t(w8(kElement + 0x21)) << 8 | w8(kElement + 0x22), c.rgb)
            << std::hex << "first entry " << (c.entries.empty() ? c.fill : c.entries[0]);
    }
}

TEST_F(ElementsTest, ElementTextureIsReducedToItsDominantChannel) {
    shifts();
    const uint32_t palette = alloc(32), list = alloc(64);
    std::vector<std::pair<uint32_t, uint32_t>> loads;
    // The fake loader fills in the palette and display list pointers, because the routine works on
    // both right after the load.
    fake(0x8000C4F0, [&](uint8_t*, zarnet_context* c) {
        loads.push_back({U32(c->r5), U32(c->r6)});
        w32(U32(c->r4) + 0x24, palette);
        w32(U32(c->r4) + 0x18, list);
    });
    int32_t channel = -1;
    fake(0x8001084C, [&](uint8_t*, zarnet_context* c) { channel = int32_t(U32(c->r5)); });
    struct Case {
        uint16_t first, second;
        int32_t channel;
    };
    // 0xFFFF entries are skipped; ties keep the earlier entry and channel.
    const Case cases[] = {{0xFFFF, 0x07C0, 1}, {0x0842, 0x0842, 0}, {0x003E, 0xF800, 2}, {0xFFFF, 0xFFFF, 0}};
    for (const Case& c : cases) {
        for (uint32_t i = 0; i < 16; ++i) w16(palette + 2 * i, 0);
        w16(palette, c.first);
        w16(palette + 2, c.second);
        w16(kElement + 4, 900);
        call(func_800E9418, {kImage, kElement});
        EXPECT_EQ(channel, c.channel) << std::hex << c.first << " " << c.second;
    }
    // The record's halfword 900 becomes two loader arguments, the number after it and the number
    // itself.
    EXPECT_EQ(loads.back(), (std::pair<uint32_t, uint32_t>{901, 900}));
    // The 24 bytes are three display list commands of 8 bytes, compared word for word.
    EXPECT_EQ(read_display_list(rdram, list, list + 24),
              (std::vector<DlCommand>{{0xE200001C, 0x00504240}, {0xFC121824, 0xFF33FFFF}, {0xE3000A01, 0}}));
}

struct Phase {
    int n;
    int alpha_a, alpha_b;
    bool hidden_a, hidden_b;
    int result;
};

// Alpha climbs from 95 by 32 a frame and reaches 255 at frame 5. Layer B then loses 30 a frame
// from frame 9, so frame 17 has 255 - 240 = 15, and the next step is held at 0. Layer A loses 90 a
// frame from frame 24: 75 at frame 26, then 0 at 27, where both layers are hidden. Scale shrinks
// as 7 - n and stays at 2 from frame 5 on.
TEST_F(ElementsTest, TopBannerAnimationAtEachBoundary) {
    record_placements();
    f64(0x80154828, 7.0);
    const Phase phases[] = {{0, 95, 95, true, false, 0},    {5, 255, 255, true, false, 0}, {6, 255, 255, false, true, 0},
                            {8, 255, 255, false, true, 0},  {9, 255, 255, false, true, 0}, {17, 255, 15, false, true, 0},
                            {18, 255, 0, false, true, 0},   {23, 255, 0, false, true, 0},  {24, 255, 0, false, true, 0},
                            {26, 75, 0, false, true, 0},    {27, 0, 0, true, true, 1}};
    for (const Phase& p : phases) {
        pair();
        placed.clear();
        EXPECT_EQ(call(func_800EA0BC, {kPair, float_to_bits(10.7f), uint32_t(p.n)}), p.result) << p.n;
        ASSERT_EQ(placed.size(), 2u) << p.n;
        EXPECT_EQ(placed[0].a, p.alpha_a) << p.n;
        EXPECT_EQ(placed[1].a, p.alpha_b) << p.n;
        EXPECT_EQ(hidden(kNodeA), p.hidden_a) << p.n;
        EXPECT_EQ(hidden(kNodeB), p.hidden_b) << p.n;
        // The height arrives as the float 10.7 and is cut to 10, not rounded.
        EXPECT_EQ(placed[0].y, 10);
        EXPECT_EQ(placed[1].g, 0);
        EXPECT_EQ(placed[0].sx, p.n < 6 ? float(7 - p.n) : 2.0f) << p.n;
    }
    // Both hidden: nothing is touched.
    placed.clear();
    attach(kNodeA, true);
    attach(kNodeB, true);
    EXPECT_EQ(call(func_800EA0BC, {kPair, float_to_bits(10.0f), 3}), 1);
    EXPECT_TRUE(placed.empty());
}

// Layer B goes from white to the count's colour between frames 3 and 30 while its alpha falls by 9
// a frame: at frame 29 it is 255 - 9 x 26 = 21. Layer A fades from frame 30 by 255 divided by the
// fade length, rounded down, so 28, 58 and 88 frames give steps of 9, 4 and 2. The result turns 1
// at 30 plus the fade length.
TEST_F(ElementsTest, CountDigitFlashesToItsColourAndFades) {
    record_placements();
    struct Case {
        int limit_mode, m, n;
        int alpha_a;
        uint32_t rgb_b;
        int alpha_b;
        int result;
    };
    // Limit 10: green-teal up to 5, yellow 6-8, red from 9; fades of 28, 58, 88.
    const Case cases[] = {
        {0, 3, 0, 0, 0xFFFFFF, 255, 0},
        {0, 3, 2, 0, 0xFFFFFF, 255, 0},
        {0, 3, 3, 255, 0xFFFFFF, 255, 0},
        {0, 3, 29, 255, 0xFBFFB1, 21, 0}, // red 255 - 10 * 26 = -5: low byte 251
        {0, 3, 30, 255, 0x00FFAF, 0, 0},
        {0, 3, 57, 255 - 27 * 9, 0x00FFAF, 0, 0},
        {0, 3, 58, 0, 0x00FFAF, 0, 1},     // fade 28 (m < 5)
        {0, 10, 58, 0, 0xFF0000, 0, 1},    // m = limit: fade 28
        {0, 6, 87, 255 - 57 * 4, 0xFFFF00, 0, 0},
        {0, 6, 88, 0, 0xFFFF00, 0, 1},     // fade 58
        {0, 9, 117, 255 - 87 * 2, 0xFF0000, 0, 0},
        {0, 9, 118, 0, 0xFF0000, 0, 1},    // fade 88
        {2, 16, 30, 255, 0xFFFF00, 0, 0},  // limit 20
        {2, 15, 87, 255 - 57 * 4, 0x00FFAF, 0, 0},
    };
    for (const Case& c : cases) {
        pair();
        placed.clear();
        w8(0x800A4050, uint8_t(c.limit_mode));
        EXPECT_EQ(call(func_800EA370, {kPair, float_to_bits(200.0f), uint32_t(c.n), uint32_t(c.m)}), c.result)
            << "m " << c.m << " n " << c.n;
        ASSERT_EQ(placed.size(), 2u);
        EXPECT_EQ(placed[0].a, c.alpha_a) << "m " << c.m << " n " << c.n;
        EXPECT_EQ(uint32_t(placed[1].r) << 16 | uint32_t(placed[1].g) << 8 | placed[1].b, c.rgb_b)
            << std::hex << "m " << c.m << " n " << c.n;
        EXPECT_EQ(placed[1].a, c.alpha_b) << "m " << c.m << " n " << c.n;
        EXPECT_EQ(hidden(kNodeA), c.result == 1);
        EXPECT_EQ(placed[0].x, 40);
        EXPECT_EQ(placed[0].y, 16);
    }
    // With this halfword at 1 the float argument is used as x and y becomes 52. The cases above
    // pass the same 200 and still land at (40, 16).
    w16(0x8016C016, 1);
    pair();
    placed.clear();
    call(func_800EA370, {kPair, float_to_bits(200.0f), 0, 1});
    EXPECT_EQ(placed[0].x, 200);
    EXPECT_EQ(placed[0].y, 52);
}

// The second pulse repeats the first 72 frames later: frames 9, 17 and 18 match 81, 89 and 90,
// with green and blue at 255, 15 and 0 while red stays full. Both layers fade together from frame
// 120 by 90 a frame, so 122 has 75, and 123 is held at 0 and ends the animation.
TEST_F(ElementsTest, BottomBannerPulsesTwiceAndFades) {
    record_placements();
    struct Case {
        int n, alpha_a, green_b, alpha_b, result;
    };
    const Case cases[] = {{0, 95, 255, 95, 0},   {5, 255, 255, 255, 0}, {6, 255, 255, 255, 0}, {9, 255, 255, 255, 0},
                          {17, 255, 15, 255, 0}, {18, 255, 0, 255, 0},  {77, 255, 0, 255, 0},  {78, 255, 255, 255, 0},
                          {81, 255, 255, 255, 0}, {89, 255, 15, 255, 0}, {90, 255, 0, 255, 0},  {119, 255, 0, 255, 0},
                          {120, 255, 0, 255, 0}, {122, 75, 0, 75, 0},   {123, 0, 0, 0, 1}};
    for (const Case& c : cases) {
        pair();
        placed.clear();
        EXPECT_EQ(call(func_800EA7F4, {kPair, uint32_t(c.n)}), c.result) << c.n;
        ASSERT_EQ(placed.size(), 2u);
        EXPECT_EQ(placed[0].a, c.alpha_a) << c.n;
        EXPECT_EQ(placed[1].r, 255) << c.n;
        EXPECT_EQ(placed[1].g, c.green_b) << c.n;
        EXPECT_EQ(placed[1].b, c.green_b) << c.n;
        EXPECT_EQ(placed[1].a, c.alpha_b) << c.n;
        EXPECT_EQ(hidden(kNodeA) && hidden(kNodeB), c.result == 1) << c.n;
    }
}

} // namespace
} // namespace presentation_test
