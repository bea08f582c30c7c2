// The end of the frame drawing into guest memory on lavapipe, compared with
// what the console's rasteriser writes, worked out by hand: images at any
// even address and up to the end of memory, fill and copy mode written back
// without dither, and raw triangles textured at the console's rate with
// their shade stepping straight across the screen under perspective.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <string>
#include <vector>

#include "lumir_raster_rules.h"

namespace {

using namespace lumir_test::raster_rules;
using lumir_test::combineHigh;
using lumir_test::combineLow;
using lumir_test::rdp::operator+;
namespace rdp = lumir_test::rdp;

class RasterRulesTest : public lumir_test::raster_rules::RasterRulesSuite {};

// A fill over a whole image, whatever its address: its pixels land from the
// image's first byte on, the halfword before it and the one after it keep
// memory's 5555, and rows past the end of memory are cut where memory ends.
// A 16-bit pixel takes the fill colour's high half at even x and its low
// half at odd x, counted from each row's start.
TEST_F(RasterRulesTest, FillsLandAtTheImagesAddressUpToTheEndOfMemory) {
    const struct {
        const char *name;
        uint32_t siz, width, rows, address, memorySize;
    } rows[] = {
        {"16-bit 3x1 at mod 2", 2, 3, 1, 0x8002, 0x10000},
        {"16-bit 5x2 at mod 0", 2, 5, 2, 0x8000, 0x10000},
        {"32-bit 3x2 at mod 2", 3, 3, 2, 0x8002, 0x10000},
        {"32-bit 3x1 at mod 0", 3, 3, 1, 0x8000, 0x10000},
        {"16-bit 3x1 ending at the end of memory", 2, 3, 1, 0x10008 - 6, 0x10008},
        {"16-bit 5x3 at mod 2 whose last row passes the end", 2, 5, 3, 0x10008 - 26, 0x10008},
        {"32-bit 3x3 at mod 2 whose last row passes the end", 3, 3, 3, 0x10008 - 30, 0x10008},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        lumir_test::GuestImage guest(row.memorySize);
        for (uint32_t a = 0x4000; a < row.memorySize; a++) guest.write8(a, 0x55);
        const uint32_t fill = row.siz == 2 ? 0x12345678u : 0x12C456FFu;
        const rdp::Words list = rdp::colorImage(0, row.siz, row.width, row.address) +
                                rdp::scissor(0, 0, 0, row.width << 2, row.rows << 2) +
                                rdp::otherMode(CycleFill | NoDither, 0) + rdp::fillColor(fill) +
                                rdp::fillRect(0, 0, (row.width - 1) << 2, (row.rows - 1) << 2) + rdp::fullSync();
        // The image's halfwords as the console writes them, inside memory.
        const uint32_t pixelHalves = row.siz == 2 ? 1 : 2;
        const uint32_t imageHalves = row.width * row.rows * pixelHalves;
        const uint32_t inside = std::min(imageHalves, (row.memorySize - row.address) / 2);
        std::vector<uint32_t> expected = {0x5555};
        for (uint32_t h = 0; h < inside; h++) {
            const uint32_t even = row.siz == 2 ? (h % row.width) % 2 == 0 : h % 2 == 0;
            expected.push_back(row.siz == 2 ? (even ? 0x1234 : 0x5678) : (even ? 0x12C4 : 0x56FF));
        }
        if (row.address + 2 * imageHalves < row.memorySize) expected.push_back(0x5555);
        const std::vector<uint32_t> words = run(guest, list, row.address - 2, uint32_t(expected.size()));
        EXPECT_EQ(hex(words), hex(expected));
    }
}

// Fill and copy mode write past the blender, which dithers: with the magic
// square selected their pixels still come back exactly.
TEST_F(RasterRulesTest, FillAndCopyModeAreWrittenBackWithoutDither) {
    lumir_test::GuestImage guest(1 << 20);
    for (uint32_t a = 0x4000; a < 0x10000; a++) guest.write8(a, 0x55);
    constexpr uint32_t Image = 0x8000;
    const rdp::Words fill = rdp::colorImage(0, 2, 3, Image) + rdp::scissor(0, 0, 0, 3 << 2, 1 << 2) +
                            rdp::otherMode(CycleFill | MagicSquare, 0) + rdp::fillColor(0x12341234) +
                            rdp::fillRect(0, 0, 2 << 2, 0) + rdp::fullSync();
    EXPECT_EQ(hex(run(guest, fill, Image - 2, 5)), "5555 1234 1234 1234 5555");

    // Texels 0x1234, 0x5677, 0x9ABD copied one per pixel into a 3x1 image.
    guest.write16(TextureAddress, 0x1234);
    guest.write16(TextureAddress + 2, 0x5677);
    guest.write16(TextureAddress + 4, 0x9ABD);
    guest.write16(TextureAddress + 6, 0x0001);
    const rdp::Words copy = rdp::colorImage(0, 2, 3, Image) + rdp::scissor(0, 0, 0, 3 << 2, 1 << 2) +
                            rdp::textureImage(0, 2, 4, TextureAddress) + rdp::tile(7, 0, 2, 1, 0) +
                            rdp::loadTile(7, 0, 0, 3 << 2, 0) + rdp::tile(0, 0, 2, 1, 0) +
                            rdp::tileSize(0, 0, 0, 3 << 2, 0) + rdp::otherMode(CycleCopy | MagicSquare, 0) +
                            rdp::texRectRaw(false, 0, 0, 0, 2 << 2, 0, 0, 0, 4 << 10, 1 << 10) + rdp::fullSync();
    EXPECT_EQ(hex(run(guest, copy, Image - 2, 5)), "5555 1234 5677 9ABD 5555");
}

// An 8-bit colour image holds one byte a pixel: fill mode writes byte
// (3 - x mod 4) of the fill colour (by the pixel's x, whatever the row's
// address), one-cycle mode the red channel, copy mode the texel. Pixels the
// draws leave keep the bytes memory held. The image is 7 x 2 at 0x8000,
// with 0x5a bytes around it.
TEST_F(RasterRulesTest, EightBitImagesHoldOneBytePerPixel) {
    constexpr uint32_t Image = 0x8000, Width = 7, Rows = 2;
    const rdp::Words image = rdp::colorImage(4, 1, Width, Image) + rdp::scissor(0, 0, 0, Width << 2, Rows << 2);
    const auto fill = [&](uint32_t colour, uint32_t right) {
        return image + rdp::otherMode(CycleFill | NoDither, 0) + rdp::fillColor(colour) +
               rdp::fillRect(0, 0, right << 2, 1 << 2) + rdp::fullSync();
    };
    // Prim colour 07 f8 40 ff drawn by a one-cycle rectangle over columns
    // 1..4 of both rows.
    const rdp::Words oneCycle = image + rdp::otherMode(CycleOne | NoDither, 0) +
                                rdp::combine(combineLow(15, 31), combineHigh(15, 3, 7, 7, 7, 3)) +
                                rdp::primColor(0, 0, 0x07F840FF) + rdp::fillRect(1 << 2, 0, 5 << 2, 2 << 2) +
                                rdp::fullSync();
    // Intensity texels 10 21 32 43 54 65 76 copied into row 0.
    const rdp::Words copy = image + rdp::textureImage(4, 1, 8, TextureAddress) + rdp::tile(7, 4, 1, 1, 0) +
                            rdp::loadTile(7, 0, 0, 7 << 2, 0) + rdp::tile(0, 4, 1, 1, 0) +
                            rdp::tileSize(0, 0, 0, 7 << 2, 0) + rdp::otherMode(CycleCopy | NoDither, 0) +
                            rdp::texRectRaw(false, 0, 0, 0, 6 << 2, 0, 0, 0, 4 << 10, 1 << 10) + rdp::fullSync();
    const struct {
        const char *name;
        rdp::Words list;
        const char *row0, *row1; // the image's rows, then the byte after it
    } cases[] = {
        {"fill of four bytes", fill(0x11223344, 6), "11 22 33 44 11 22 33", "11 22 33 44 11 22 33 5a"},
        {"fill of one byte", fill(0x84848484, 6), "84 84 84 84 84 84 84", "84 84 84 84 84 84 84 5a"},
        {"fill of four bytes over the first three columns", fill(0x11223344, 2), "11 22 33 a3 a4 a5 a6",
         "11 22 33 aa ab ac ad 5a"},
        {"one-cycle rectangle", oneCycle, "a0 07 07 07 07 a5 a6", "a7 07 07 07 07 ac ad 5a"},
        {"copy-mode rectangle", copy, "10 21 32 43 54 65 76", "a7 a8 a9 aa ab ac ad 5a"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        lumir_test::GuestImage guest(1 << 20);
        for (uint32_t a = 0x7FF0; a < 0x8020; a++) guest.write8(a, 0x5A);
        // The image's own bytes a0 .. ad, row by row.
        for (uint32_t i = 0; i < Width * Rows; i++) guest.write8(Image + i, uint8_t(0xA0 + i));
        for (uint32_t i = 0; i < 8; i++) guest.write8(TextureAddress + i, uint8_t(0x10 + 0x11 * i));
        const std::vector<uint8_t> bytes = runBytes(guest, c.list, Image - 2, 2 + Width * Rows + 1);
        EXPECT_EQ(hex(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 2)), "5a 5a");
        EXPECT_EQ(hex(std::vector<uint8_t>(bytes.begin() + 2, bytes.begin() + 2 + Width)), c.row0);
        EXPECT_EQ(hex(std::vector<uint8_t>(bytes.begin() + 2 + Width, bytes.end())), c.row1);
    }
}

// The blender over a row of four known 5-bit colours, worked out by hand.
// With force blend on it computes (P * a + M * (b + 1)) >> 5 on 8-bit
// colours (memory's 5-bit c reads as c << 3) with a the 8-bit alpha's top
// five bits and b = 31 - a, 31 or 0 for B = 1 - A, one or zero; it never
// divides. With force blend off a covered pixel takes P, and the first of
// two cycles divides by A + B. P is the primitive colour 64 44 24 with
// alpha 80 (a = 16), the blend colour 54 a4 34; results are chosen away from
// the 5-bit steps, so rounding and how memory widens do not matter.
TEST_F(RasterRulesTest, TheBlenderWeighsWithFiveBitAlphasUnderForceBlend) {
    constexpr uint32_t Image = 0x8000, ForceBlend = 1u << 14, CycleTwo = 1u << 20;
    constexpr uint32_t Pixel = 0, Memory = 1, BlendColour = 2, PixelAlpha = 0, OneMinusA = 0, One = 2, Zero = 3;
    const auto cycle = [](uint32_t p, uint32_t a, uint32_t m, uint32_t b, bool first) {
        const uint32_t shift = first ? 2 : 0;
        return p << (28 + shift) | a << (24 + shift) | m << (20 + shift) | b << (16 + shift);
    };
    // One cycle reads the first cycle's fields; both are set alike.
    const auto both = [&](uint32_t p, uint32_t a, uint32_t m, uint32_t b) {
        return cycle(p, a, m, b, true) | cycle(p, a, m, b, false);
    };
    const uint32_t memory[4][3] = {{14, 4, 2}, {0, 0, 0}, {8, 12, 6}, {2, 10, 14}};
    using Row = std::array<std::array<uint32_t, 3>, 4>;
    const struct {
        const char *name;
        uint32_t omH, omL;
        Row expected;
    } cases[] = {
        // P a / 32 + M: 50 44 22 over memory.
        {"forced, additive: M memory, B one", CycleOne, ForceBlend | both(Pixel, PixelAlpha, Memory, One),
         {{{20, 8, 4}, {6, 4, 2}, {14, 16, 8}, {8, 14, 16}}}},
        // (P a + M) >> 5: half of P, memory adds less than a step.
        {"forced: M memory, B zero", CycleOne, ForceBlend | both(Pixel, PixelAlpha, Memory, Zero),
         {{{6, 4, 2}, {6, 4, 2}, {6, 4, 2}, {6, 4, 2}}}},
        {"forced: M memory, B 1 - A", CycleOne, ForceBlend | both(Pixel, PixelAlpha, Memory, OneMinusA),
         {{{13, 6, 3}, {6, 4, 2}, {10, 10, 5}, {7, 9, 9}}}},
        {"forced: P memory, M pixel, B 1 - A", CycleOne, ForceBlend | both(Memory, PixelAlpha, Pixel, OneMinusA),
         {{{13, 6, 3}, {6, 4, 2}, {10, 10, 5}, {7, 9, 9}}}},
        // memory / 2 + the blend colour.
        {"forced: P memory, M blend colour, B one", CycleOne,
         ForceBlend | both(Memory, PixelAlpha, BlendColour, One),
         {{{17, 22, 7}, {10, 20, 6}, {14, 26, 9}, {11, 25, 13}}}},
        {"not forced: P", CycleOne, both(Pixel, PixelAlpha, Memory, One),
         {{{12, 8, 4}, {12, 8, 4}, {12, 8, 4}, {12, 8, 4}}}},
        {"not forced: P memory keeps memory", CycleOne, both(Memory, PixelAlpha, Pixel, One),
         {{{14, 4, 2}, {0, 0, 0}, {8, 12, 6}, {2, 10, 14}}}},
        // First cycle (P a + blend) >> 5 = 52 39 19, then that a / 32 + M.
        {"forced, two cycles", CycleTwo,
         ForceBlend | cycle(Pixel, PixelAlpha, BlendColour, Zero, true) | cycle(Pixel, PixelAlpha, Memory, One, false),
         {{{17, 6, 3}, {3, 2, 1}, {11, 14, 7}, {5, 12, 15}}}},
        // First cycle (P A + blend (1 - A)) / 1 = 92 116 44, passed on.
        {"not forced, two cycles", CycleTwo,
         cycle(Pixel, PixelAlpha, BlendColour, OneMinusA, true) | cycle(Pixel, PixelAlpha, Memory, One, false),
         {{{11, 14, 5}, {11, 14, 5}, {11, 14, 5}, {11, 14, 5}}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        lumir_test::GuestImage guest(1 << 20);
        for (uint32_t x = 0; x < 4; x++) {
            guest.write16(Image + 2 * x,
                          uint16_t(memory[x][0] << 11 | memory[x][1] << 6 | memory[x][2] << 1 | 1));
        }
        const rdp::Words list =
            rdp::colorImage(0, 2, 4, Image) + rdp::scissor(0, 0, 0, 4 << 2, 1 << 2) +
            rdp::otherMode(c.omH | NoDither, c.omL) + rdp::combine(combineLow(15, 31), combineHigh(15, 3, 7, 7, 7, 3)) +
            rdp::primColor(0, 0, 0x64442480) + rdp::Words{0xF9000000u, 0x54A43400u} +
            rdp::fillRect(0, 0, 4 << 2, 1 << 2) + rdp::fullSync();
        const std::vector<uint32_t> words = run(guest, list, Image, 4);
        for (uint32_t x = 0; x < 4; x++) {
            const uint32_t w = words[x];
            EXPECT_EQ((std::array<uint32_t, 3>{w >> 11 & 31, w >> 6 & 31, w >> 1 & 31}), c.expected[x])
                << "pixel " << x;
        }
    }
}

// A raw triangle without shade, texture or depth through `top`, `mid` and
// `bottom` (pixels, top first), as the console's command holds it: y values
// in signed quarter pixels of 14 bits, XH and XM on the major and upper
// minor edge at the top's scanline, XL on the lower minor edge at the
// middle vertex, every x and slope in 16.16.
rdp::Words rawTriangle(const double (&top)[2], const double (&mid)[2], const double (&bottom)[2]) {
    const auto fixed = [](double v) { return uint32_t(int32_t(std::lround(v * 65536.0))); };
    const auto quarters = [](double y) { return uint32_t(int32_t(std::lround(y * 4.0))) & 0x3FFF; };
    const double scanline = std::floor(top[1]);
    const double dxhdy = (bottom[0] - top[0]) / (bottom[1] - top[1]);
    const double dxmdy = (mid[0] - top[0]) / (mid[1] - top[1]);
    const double dxldy = (bottom[0] - mid[0]) / (bottom[1] - mid[1]);
    const double xh = top[0] + dxhdy * (scanline - top[1]);
    const double xm = top[0] + dxmdy * (scanline - top[1]);
    // The major edge is on the left when the middle vertex lies right of it.
    const bool leftMajor = mid[0] > top[0] + dxhdy * (mid[1] - top[1]);
    return {0x08u << 24 | uint32_t(leftMajor) << 23 | quarters(bottom[1]),
            quarters(mid[1]) << 16 | quarters(top[1]),
            fixed(mid[0]),
            fixed(dxldy),
            fixed(xh),
            fixed(dxhdy),
            fixed(xm),
            fixed(dxmdy)};
}

// Signed distance of (x, y) from the line a-b, positive on the side of `inside`.
double sideOf(double x, double y, const double (&a)[2], const double (&b)[2], const double (&inside)[2]) {
    const double nx = b[1] - a[1], ny = a[0] - b[0], length = std::hypot(nx, ny);
    const double d = ((x - a[0]) * nx + (y - a[1]) * ny) / length;
    return ((inside[0] - a[0]) * nx + (inside[1] - a[1]) * ny) < 0 ? -d : d;
}

// Raw triangles larger than the image, whose vertices lie above, below, left
// and right of it: the edge walker starts at the top vertex (y values are
// signed), and the scissor drops the rows above the image. Pixels inside
// every edge are drawn, the rest keep memory. What is checked is which rows
// and spans are drawn, not where in a pixel the walk samples: a pixel whose
// centre or top-left corner lies within a quarter pixel of an edge, or
// whose centre and corner lie on different sides of one, is not compared.
TEST_F(RasterRulesTest, RawTrianglesAboveTheImageAreWalkedFromTheirTop) {
    constexpr uint32_t Image = 0x8000, Size = 16;
    const struct {
        const char *name;
        double top[2], mid[2], bottom[2];
    } cases[] = {
        {"top at -0.25, right major", {8, -0.25}, {-4, 40}, {30, 60}},
        {"top at -0.75, right major", {8, -0.75}, {-4, 40}, {30, 60}},
        {"top at -100, right major, covering the image", {8, -100}, {-4, 40}, {30, 60}},
        {"top at -0.25, left major", {8, -0.25}, {30, 40}, {-6, 60}},
        {"top at -0.75, left major", {8, -0.75}, {30, 40}, {-6, 60}},
        {"top at -100, left major, covering the image", {8, -100}, {30, 40}, {-6, 60}},
        {"top and middle above, right major", {8, -100}, {-10, -2}, {10, 60}},
        {"top and middle above, left major", {8, -100}, {26, -2}, {6, 60}},
        {"top just above, edges through the image", {7.5, -0.25}, {2, 20}, {14, 24}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        lumir_test::GuestImage guest(1 << 20);
        for (uint32_t i = 0; i < Size * Size; i++) guest.write16(Image + 2 * i, 0x0001);
        const rdp::Words list = rdp::colorImage(0, 2, Size, Image) + rdp::scissor(0, 0, 0, Size << 2, Size << 2) +
                                rdp::otherMode(CycleOne | NoDither, 0) +
                                rdp::combine(combineLow(15, 31), combineHigh(15, 3, 7, 7, 7, 3)) +
                                rdp::primColor(0, 0, 0xF80000FF) + rawTriangle(c.top, c.mid, c.bottom) +
                                rdp::fullSync();
        const std::vector<uint32_t> words = run(guest, list, Image, Size * Size);
        uint32_t wrong = 0, compared = 0;
        for (uint32_t y = 0; y < Size; y++) {
            for (uint32_t x = 0; x < Size; x++) {
                const auto inside = [&](double px, double py) {
                    return std::min({sideOf(px, py, c.top, c.mid, c.bottom), sideOf(px, py, c.mid, c.bottom, c.top),
                                     sideOf(px, py, c.top, c.bottom, c.mid)});
                };
                const double d = inside(x + 0.5, y + 0.5), corner = inside(x, y);
                if (std::abs(d) <= 0.25 || std::abs(corner) <= 0.25 || (d > 0) != (corner > 0)) continue;
                compared++;
                const uint32_t expected = d > 0 ? 0xF801 : 0x0001;
                if (words[y * Size + x] != expected && wrong++ < 6) {
                    ADD_FAILURE() << "(" << x << "," << y << ") 0x" << std::hex << words[y * Size + x]
                                  << " expected 0x" << expected;
                }
            }
        }
        EXPECT_EQ(wrong, 0u);
        EXPECT_GT(compared, Size * Size / 2);
    }
}

// Without perspective a triangle's S and T count s10.5 texels: with DsDx 8
// (a quarter texel a pixel) a texture of two 8-texel stripes shows stripes
// 32 pixels wide.
TEST_F(RasterRulesTest, RawTrianglesSampleTexelsAtTheConsolesRate) {
    constexpr uint32_t Image = 0x8000, Width = 64, Height = 4;
    lumir_test::GuestImage guest(1 << 20);
    for (uint32_t s = 0; s < 16; s++) {
        const uint16_t texel = s < 8 ? 0xF801 : 0x003F; // opaque red, then opaque blue
        guest.write16(TextureAddress + 2 * s, texel);
        guest.write16(TextureAddress + 32 + 2 * s, texel);
    }
    const auto block = [](int32_t major) {
        // S is 0 at x = 0 and steps by 8.0 a pixel: 512.0 at x = 64.
        return coefficients({major * 8 << 16, 0, 0, 0}, {8 << 16, 0, 0, 0});
    };
    const rdp::Words list = rdp::colorImage(0, 3, Width, Image) + rdp::scissor(0, 0, 0, Width << 2, Height << 2) +
                            rdp::textureImage(0, 2, 16, TextureAddress) + rdp::tile(7, 0, 2, 4, 0) +
                            rdp::loadTile(7, 0, 0, 15 << 2, 1 << 2) + rdp::tile(0, 0, 2, 4, 0, 0, 4, 0, 1) +
                            rdp::tileSize(0, 0, 0, 15 << 2, 1 << 2) + rdp::otherMode(CycleOne | NoDither, 0) +
                            CombineTexel0 + rectangleOfTriangles(0xCA, Width, Height, block) + rdp::fullSync();
    const std::vector<uint32_t> halves = run(guest, list, Image, Width * Height * 2);
    uint32_t wrong = 0;
    for (uint32_t y = 0; y < Height; y++) {
        for (uint32_t x = 0; x < Width; x++) {
            if (x % 32 < 2 || x % 32 > 29) continue; // within two pixels of a stripe's edge
            const uint32_t word = halves[2 * (y * Width + x)] << 16 | halves[2 * (y * Width + x) + 1];
            const uint32_t expected = x < 32 ? 0xFF0000FFu : 0x0000FFFFu;
            if (word != expected && wrong++ < 4) {
                ADD_FAILURE() << "(" << x << "," << y << ") 0x" << std::hex << word << " expected 0x" << expected;
            }
        }
    }
    EXPECT_EQ(wrong, 0u);
}

// With perspective on, only S and T follow W; the shade steps straight
// across the screen as its coefficients say. A quad whose W falls from 1 at
// x = 0 to 0.25 at x = 64 and whose red rises by 2 a pixel from 0 has red
// 2x + 1 at the centre of pixel x.
TEST_F(RasterRulesTest, PerspectiveRawTrianglesShadeStraightAcrossTheScreen) {
    constexpr uint32_t Image = 0x8000, Width = 64, Height = 4;
    lumir_test::GuestImage guest(1 << 20);
    const int32_t dw = -int32_t(0.75 / 64 * 65536); // W per pixel, 16.16
    const auto block = [dw](int32_t major) {
        const int32_t w = major == 0 ? 1 << 16 : (1 << 16) + dw * major;
        const rdp::Words shade = coefficients({(major * 2) << 16, 0, 0, 255 << 16}, {2 << 16, 0, 0, 0});
        const rdp::Words texture = coefficients({0, 0, w, 0}, {0, 0, dw, 0});
        return shade + texture;
    };
    const rdp::Words list = rdp::colorImage(0, 3, Width, Image) + rdp::scissor(0, 0, 0, Width << 2, Height << 2) +
                            rdp::otherMode(CycleOne | NoDither | Perspective, 0) + CombineShade +
                            rectangleOfTriangles(0xCE, Width, Height, block) + rdp::fullSync();
    const std::vector<uint32_t> halves = run(guest, list, Image, Width * Height * 2);
    uint32_t wrong = 0;
    for (uint32_t y = 0; y < Height; y++) {
        for (uint32_t x = 0; x < Width; x++) {
            const uint32_t word = halves[2 * (y * Width + x)] << 16 | halves[2 * (y * Width + x) + 1];
            const int red = int(word >> 24);
            if ((std::abs(red - int(2 * x + 1)) > 1 || (word & 0x00FFFFFF) != 0xFF) && wrong++ < 4) {
                ADD_FAILURE() << "(" << x << "," << y << ") 0x" << std::hex << word << std::dec << " expected red "
                              << 2 * x + 1;
            }
        }
    }
    EXPECT_EQ(wrong, 0u);
}

} // namespace
