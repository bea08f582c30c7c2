// The framebuffer renderer on lavapipe under the validation layer: raw
// rasteriser lists run through the interpreter into a workload, the
// renderer draws its pairs into render targets and the headless renderer
// reads them back. Fills, copy-mode and one-cycle texture rectangles and raw
// triangles land on the pixels the console would draw.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "lumir/lumir_framebuffer_renderer.h"
#include "lumir_framebuffer_words.h"
#include "lumir_headless.h"
#include "lumir_headless_suite.h"
#include "lumir_test_renderer.h"

namespace {

using Lumir::testing::HeadlessDrawRequest;
using Lumir::testing::HeadlessPairTargets;
using Lumir::testing::HeadlessRenderer;
using lumir_test::rdp::operator+;
namespace rdp = lumir_test::rdp;
using lumir_test::combineHigh;
using lumir_test::combineLow;
using lumir_test::segmentDistance;
using Rgba = std::array<uint8_t, 4>;

// Small rasteriser command lists are built word by word, placed in a zeroed memory image and
// interpreted into a workload, whose framebuffer pairs are then drawn and read back as RGBA
// pixels. The fixture's draw method carries out that whole path, and the tests differ in the list,
// the scale and the shader and merge settings they hand it. Expected pixels come from geometry and
// texel values computed on the CPU. The renderer comes from the suite and outlives a single draw,
// so its counters are compared as differences and its workload belongs to the latest draw.
constexpr uint32_t Width = 32, Height = 24;
// Offsets into the 1 MiB image. The largest colour image, 32 by 24 at 4 bytes, takes 0xC00 bytes,
// so the regions stay clear of each other; the list may grow up to 0x20000.
constexpr uint32_t ColorAddress = 0x20000, DepthAddress = 0x30000, TextureAddress = 0x40000, ListAddress = 0x1000;

// Other-mode high words: cycle types.
constexpr uint32_t CycleOne = 0, CycleCopy = 2u << 20, CycleFill = 3u << 20;
constexpr uint32_t Bilinear = 2u << 12;
// The combiner computes (a - b) * c + d. Selectors 15 and 31 feed zeros to the product, so the
// output is d alone: 3 picks the primitive colour here, 4 the shade and 1 the texel in the two
// lines below. The last argument makes the same choice for alpha.
const rdp::Words CombinePrim = rdp::combine(combineLow(15, 31), combineHigh(15, 3, 7, 7, 7, 3));
const rdp::Words CombineShade = rdp::combine(combineLow(15, 31), combineHigh(15, 4, 7, 7, 7, 4));
const rdp::Words CombineTexel = rdp::combine(combineLow(15, 31), combineHigh(15, 1, 7, 7, 7, 1));

// A flat raw triangle (no shade, texture or depth): the major edge runs
// from (xh, yh) down to yl, the third vertex is (xl, ym).
rdp::Words rawTriangle(double xh, double dxhdy, double xl, double yh, double ym, double yl, bool shade = false,
                       Rgba colour = {}) {
    // Signed 16.16 fixed point: 4 becomes 0x00040000 and -0.5 becomes 0xFFFF8000. Going through
    // int32_t keeps the two's complement bits of negative values.
    const auto fixed = [](double v) { return uint32_t(int32_t(std::lround(v * 65536.0))); };
    // Vertical positions are in quarter lines, so 18 becomes 72. The mask holds them to 14 bits,
    // so the sign bits of a negative value cannot spill into the neighbouring field.
    const auto quarter = [](double v) { return uint32_t(int32_t(std::lround(v * 4.0))) & 0x3FFF; };
    // The shade flag is one bit of the command byte, 0xC8 against 0xCC. It must agree with the
    // words that follow: 8 without shade and 24 with it, or the interpreter would read the next
    // command from the wrong place.
    rdp::Words words = {(shade ? 0xCC000000u : 0xC8000000u) | quarter(yl), quarter(ym) << 16 | quarter(yh),
                        fixed(xl), 0, fixed(xh), fixed(dxhdy), fixed(xh), 0};
    if (shade) {
        // Start values (integer halves, then fractions); no gradients.
        std::array<uint32_t, 16> block{};
        // Two 16-bit integer parts share a word, so colour C0 40 10 FF gives 0x00C00040 and
        // 0x001000FF. The other 14 words stay zero, which makes the colour constant over the
        // triangle.
        block[0] = uint32_t(colour[0]) << 16 | colour[1];
        block[1] = uint32_t(colour[2]) << 16 | colour[3];
        words.insert(words.end(), block.begin(), block.end());
    }
    return words;
}

// Adds the drawing path and pixel access to the headless suite. The settings of a draw travel in
// its arguments, so one test does not inherit those of another.
class FramebufferRendererGpuTest : public lumir_test::HeadlessSuite {
protected:

    // Runs `list` (ended by a full sync) over an image that also holds
    // `texture` (console-order bytes) and draws its pairs.
    std::vector<HeadlessPairTargets> draw(const rdp::Words &list, float scale = 1.0f,
                                          const std::vector<uint8_t> &texture = {}, bool ubershadersOnly = true,
                                          bool mergeDraws = true) {
        Lumir::testing::HeadlessRequest request;
        // Memory starts as zeros, so anything outside the list and the texture has a known value.
        request.rdram.assign(1 << 20, 0);
        const rdp::Words words = list + rdp::fullSync();
        for (size_t i = 0; i < words.size(); i++) {
            // Words are stored high byte first: 0xF801F801 becomes F8 01 F8 01.
            for (int b = 0; b < 4; b++) request.rdram[ListAddress + 4 * i + b] = uint8_t(words[i] >> (24 - 8 * b));
        }
        // An empty texture copies nothing, which suits the tests without texturing.
        std::copy(texture.begin(), texture.end(), request.rdram.begin() + TextureAddress);
        request.start = ListAddress;
        // The end is exclusive and includes the closing sync.
        request.end = ListAddress + uint32_t(4 * words.size());
        request.framebufferAddress = ColorAddress;
        request.width = Width;
        request.height = Height;
        Lumir::testing::HeadlessFrame frame;
        std::string error;
        // Rendering has to come first, as it builds the workload that drawPairs draws. A failure
        // is recorded without stopping, since ASSERT cannot be used in a function that returns a
        // value; callers check the number of pairs before they index the result.
        EXPECT_TRUE(renderer->render(request, frame, error)) << error;
        HeadlessDrawRequest drawRequest;
        drawRequest.scale = scale;
        drawRequest.height = Height;
        drawRequest.ubershadersOnly = ubershadersOnly;
        drawRequest.mergeDraws = mergeDraws;
        std::vector<HeadlessPairTargets> pairs;
        EXPECT_TRUE(renderer->drawPairs(drawRequest, pairs, error)) << error;
        return pairs;
    }

    static Rgba at(const Lumir::testing::HeadlessTarget &target, uint32_t x, uint32_t y) {
        // The row length is that of the target, which grows with the scale. Coordinates are target
        // pixels and are not range-checked.
        const uint8_t *p = &target.rgba[4 * (size_t(y) * target.width + x)];
        return {p[0], p[1], p[2], p[3]};
    }
    static Rgba from5551(uint32_t v) {
        Rgba out;
        lumir_test::words::rgbaFrom5551(v, out.data());
        return out;
    }

};

// Pixels no draw has touched read as opaque black.
const Rgba Black{0, 0, 0, 255};

std::string text(const Rgba &c) {
    return "(" + std::to_string(c[0]) + "," + std::to_string(c[1]) + "," + std::to_string(c[2]) + "," +
           std::to_string(c[3]) + ")";
}

TEST_F(FramebufferRendererGpuTest, FillRectanglesClearTheirAreaToTheFillColour) {
    // A 16-bit fill register holds two neighbouring pixels, so the same word appears twice in it;
    // a 32-bit one holds a single pixel.
    const struct {
        const char *name;
        uint32_t siz;
        uint32_t fill;
        Rgba expected;
        float scale;
    } rows[] = {
        {"RGBA16", 2, 0xF801F801u, {255, 0, 0, 255}, 1.0f},
        {"RGBA16 at scale 2", 2, 0x07C107C1u, {0, 255, 0, 255}, 2.0f},
        {"RGBA32", 3, 0x11223344u, {0x11, 0x22, 0x33, 0x44}, 1.0f},
        {"RGBA32 at scale 3", 3, 0x80FF40C0u, {0x80, 0xFF, 0x40, 0xC0}, 3.0f},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        // Pixels 4..11 by 2..9 (fill mode covers the lower-right edge).
        const rdp::Words list = rdp::colorImage(0, row.siz, Width, ColorAddress) + rdp::depthImage(DepthAddress) +
                                rdp::scissor(0, 0, 0, Width << 2, Height << 2) + rdp::otherMode(CycleFill, 0) +
                                rdp::fillColor(row.fill) + rdp::fillRect(4 << 2, 2 << 2, 11 << 2, 9 << 2);
        const std::vector<HeadlessPairTargets> pairs = draw(list, row.scale);
        ASSERT_EQ(pairs.size(), 1u);
        ASSERT_TRUE(pairs[0].hasColor);
        const Lumir::testing::HeadlessTarget &target = pairs[0].color;
        const uint32_t s = uint32_t(row.scale);
        ASSERT_EQ(target.width, Width * s);
        uint32_t wrong = 0;
        for (uint32_t y = 0; y < Height * s; y++) {
            for (uint32_t x = 0; x < Width * s; x++) {
                // The console's pixel area is multiplied by the scale. At scale 3 the fill covers
                // columns 12 to 35 and rows 6 to 29, with no soft border.
                const bool inside = x >= 4 * s && x < 12 * s && y >= 2 * s && y < 10 * s;
                const Rgba expected = inside ? row.expected : Black;
                // The counter rises on a mismatch alone, and the first four are printed; the total
                // is still checked at the end.
                if (at(target, x, y) != expected && wrong++ < 4) {
                    ADD_FAILURE() << "(" << x << "," << y << ") " << text(at(target, x, y)) << " expected "
                                  << text(expected);
                }
            }
        }
        EXPECT_EQ(wrong, 0u);
    }
}

TEST_F(FramebufferRendererGpuTest, AFillOfTheNextPairsDepthImageClearsItsDepthTarget) {
    // Pair 0 fills the depth image as a 16-bit colour image; pair 1 draws
    // with that depth image, so pair 0 only prepared depth.
    const uint32_t depthWord = 0x4000;
    // Changing the colour image is what starts the second pair. The low mode word 0x30 turns on
    // depth compare and update, which ties pair 1 to the depth image that pair 0 has filled.
    const rdp::Words list = rdp::colorImage(0, 2, Width, DepthAddress) +
                            rdp::scissor(0, 0, 0, Width << 2, Height << 2) + rdp::otherMode(CycleFill, 0) +
                            rdp::fillColor(depthWord << 16 | depthWord) +
                            rdp::fillRect(0, 0, (Width - 1) << 2, (Height - 1) << 2) +
                            rdp::colorImage(0, 2, Width, ColorAddress) + rdp::depthImage(DepthAddress) +
                            rdp::otherMode(CycleFill, 0x30) + rdp::fillColor(0x003F003Fu) +
                            rdp::fillRect(0, 0, 3 << 2, 3 << 2);
    const std::vector<HeadlessPairTargets> pairs = draw(list);
    ASSERT_EQ(pairs.size(), 2u);
    EXPECT_FALSE(pairs[0].hasColor) << "a depth-only pair has no colour target";
    // Depth is read back as the colour its 16-bit word would have in a 5551 image, so it can be
    // compared through the same helper. Two opposite corners show that the clear reached the whole
    // target.
    EXPECT_EQ(at(pairs[0].depth, 0, 0), from5551(depthWord));
    EXPECT_EQ(at(pairs[0].depth, Width - 1, Height - 1), from5551(depthWord));
    ASSERT_TRUE(pairs[1].hasColor);
    // The second fill covers pixels 0 to 3 in both directions: (2, 2) lies inside it and (10, 10)
    // outside.
    EXPECT_EQ(at(pairs[1].color, 2, 2), from5551(0x003F));
    EXPECT_EQ(at(pairs[1].color, 10, 10), Black);
}

// An 8x4 RGBA16 texture whose texels all differ, loaded as a tile.
std::vector<uint8_t> texture16(uint32_t width, uint32_t height, std::vector<uint32_t> &texels) {
    // Returns the bytes to place in memory and, through the last parameter, the same texels as
    // words for the expected side.
    std::vector<uint8_t> bytes;
    texels.clear();
    for (uint32_t i = 0; i < width * height; i++) {
        // The blue channel counts down from 31, so the first 32 texels differ from one another; in
        // a larger texture texel i + 32 repeats texel i. The first texel is 0x017F.
        const uint32_t r = (i * 7) & 31, g = (i * 13 + 5) & 31, b = (31 - i) & 31;
        const uint32_t v = r << 11 | g << 6 | b << 1 | 1;
        texels.push_back(v);
        bytes.push_back(uint8_t(v >> 8));
        bytes.push_back(uint8_t(v));
    }
    return bytes;
}

// Loads the texture and sets tile 0 to it. `drawnRows` above the height
// makes the tile able to sample more than TMEM holds, so it is drawn from
// the raw TMEM copy.
rdp::Words loadTexture16(uint32_t width, uint32_t height, uint32_t drawnRows = 0) {
    // The tile's line length is in 64-bit words, rounded up: 8 texels of 2 bytes are 16 bytes, so
    // 2 words.
    const uint32_t line = (width * 2 + 7) / 8;
    // Tile 7 does the loading and tile 0 the drawing; both name the start of TMEM and the same
    // line length, so tile 0 sees what tile 7 loaded. Sizes are in quarter texels and name the
    // last texel, so 8 becomes 7 << 2 = 28. With 1024 drawn rows of 16 bytes the tile spans 16384
    // bytes, four times what TMEM holds, though the load itself is unchanged.
    return rdp::textureImage(0, 2, width, TextureAddress) + rdp::tile(7, 0, 2, line, 0) +
           rdp::loadTile(7, 0, 0, (width - 1) << 2, (height - 1) << 2) + rdp::tile(0, 0, 2, line, 0) +
           rdp::tileSize(0, 0, 0, (width - 1) << 2, (std::max(drawnRows, height) - 1) << 2);
}

TEST_F(FramebufferRendererGpuTest, ACopyModeTextureRectangleReproducesItsTexels) {
    std::vector<uint32_t> texels;
    const std::vector<uint8_t> bytes = texture16(8, 4, texels);
    // The three rows must give the same picture: neither the scale nor the way the texture is
    // reached may change a texel.
    const struct {
        const char *name;
        float scale;
        uint32_t drawnRows;
    } rows[] = {{"decoded", 1.0f, 0}, {"decoded at scale 2", 2.0f, 0}, {"raw TMEM", 1.0f, 1024}};
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        const float scale = row.scale;
        // Copy mode steps four texels per pixel in dsdx (4.0 in s5.10).
        const rdp::Words list = rdp::colorImage(0, 2, Width, ColorAddress) + rdp::depthImage(DepthAddress) +
                                rdp::scissor(0, 0, 0, Width << 2, Height << 2) + loadTexture16(8, 4, row.drawnRows) +
                                rdp::otherMode(CycleCopy, 0) + rdp::texRectRaw(false, 0, 6 << 2, 3 << 2, 13 << 2, 6 << 2,
                                                                               0, 0, 4 << 10, 1 << 10);
        const std::vector<HeadlessPairTargets> pairs = draw(list, scale, bytes);
        ASSERT_EQ(pairs.size(), 1u);
        // Makes sure the row really takes the path its name promises; otherwise the raw case could
        // pass by way of the decoded one.
        ASSERT_EQ(renderer->workload().drawData.callTiles.at(0).exceedsTMEM, row.drawnRows != 0);
        const uint32_t s = uint32_t(scale);
        uint32_t wrong = 0;
        for (uint32_t y = 0; y < Height * s; y++) {
            for (uint32_t x = 0; x < Width * s; x++) {
                // Dividing by the scale maps a target pixel back to its console pixel, so a texel
                // must fill a whole block of s by s pixels.
                const uint32_t px = x / s, py = y / s;
                // In copy mode the lower-right corner is covered too: corners 6 and 13 give 8
                // columns, and 3 and 6 give 4 rows.
                const bool inside = px >= 6 && px < 14 && py >= 3 && py < 7;
                const Rgba expected = inside ? from5551(texels[(py - 3) * 8 + (px - 6)]) : Black;
                if (at(pairs[0].color, x, y) != expected && wrong++ < 4) {
                    ADD_FAILURE() << "(" << x << "," << y << ") " << text(at(pairs[0].color, x, y)) << " expected "
                                  << text(expected);
                }
            }
        }
        EXPECT_EQ(wrong, 0u);
    }
}

TEST_F(FramebufferRendererGpuTest, AOneCycleTextureRectangleIsExactWhereItsTexelsAreConstant) {
    // 8x8 texels in four 4x4 quadrants of one colour each, drawn 1:1 at
    // pixels 8..15 by 4..11 with bilinear filtering: away from the
    // quadrant borders every filter tap reads the same colour.
    const uint32_t quadrant[4] = {0xF801, 0x07C1, 0x003F, 0xFFFF};
    std::vector<uint8_t> bytes;
    for (uint32_t y = 0; y < 8; y++) {
        for (uint32_t x = 0; x < 8; x++) {
            // Texel (5, 2) is in the right half and the top half, so it takes colour 0 * 2 + 1 =
            // 1.
            const uint32_t v = quadrant[(y / 4) * 2 + x / 4];
            bytes.push_back(uint8_t(v >> 8));
            bytes.push_back(uint8_t(v));
        }
    }
    // The general shader and the specialised ones have to agree on the same list.
    for (bool ubershadersOnly : {true, false}) {
        SCOPED_TRACE(ubershadersOnly ? "ubershader" : "specialised");
        // In one-cycle mode the lower-right corner is exclusive, so the rectangle ends at 16 and
        // 12 to cover pixels up to 15 and 11. The texture steps are 1.0 per pixel, with 10
        // fraction bits.
        const rdp::Words list = rdp::colorImage(0, 2, Width, ColorAddress) + rdp::depthImage(DepthAddress) +
                                rdp::scissor(0, 0, 0, Width << 2, Height << 2) + loadTexture16(8, 8) + CombineTexel +
                                rdp::otherMode(CycleOne | Bilinear, 0) +
                                rdp::texRectRaw(false, 0, 8 << 2, 4 << 2, 16 << 2, 12 << 2, 0, 0, 1 << 10, 1 << 10);
        const std::vector<HeadlessPairTargets> pairs = draw(list, 1.0f, bytes, ubershadersOnly);
        ASSERT_EQ(pairs.size(), 1u);
        for (uint32_t q = 0; q < 4; q++) {
            // The inner 2x2 pixels of each quadrant.
            const uint32_t x0 = 8 + (q % 2) * 4 + 1, y0 = 4 + (q / 2) * 4 + 1;
            // For the last quadrant the checked pixels are columns 13 and 14, rows 9 and 10, one
            // pixel away from each border.
            for (uint32_t y = y0; y < y0 + 2; y++) {
                for (uint32_t x = x0; x < x0 + 2; x++) {
                    EXPECT_EQ(text(at(pairs[0].color, x, y)), text(from5551(quadrant[q])))
                        << "quadrant " << q << " at (" << x << "," << y << ")";
                }
            }
        }
        // One pixel beyond the left, right and bottom edges must still be black, which catches a
        // rectangle that is shifted or too large.
        EXPECT_EQ(at(pairs[0].color, 7, 7), Black);
        EXPECT_EQ(at(pairs[0].color, 16, 7), Black);
        EXPECT_EQ(at(pairs[0].color, 10, 12), Black);
    }
}

TEST_F(FramebufferRendererGpuTest, RawTrianglesFillTheirInteriorAndStayWithinAPixelOfTheirEdges) {
    const struct {
        const char *name;
        double xh, dxhdy, xl, yh, ym, yl;
        bool shade;
        Rgba colour;
    } rows[] = {
        // Vertices (4,2), (4,18), (20,18): primitive colour.
        {"flat right triangle", 4, 0, 20, 2, 18, 18, false, {0x20, 0x80, 0xF0, 0xFF}},
        // Vertices (10,3), (2,19), (26,11): a slanted major edge and the
        // third vertex halfway down; constant shade.
        {"slanted shaded triangle", 10, -0.5, 26, 3, 11, 19, true, {0xC0, 0x40, 0x10, 0xFF}},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        // Both rows set the primitive colour, but the shaded one selects the combiner that ignores
        // it.
        const uint32_t prim = uint32_t(row.colour[0]) << 24 | row.colour[1] << 16 | row.colour[2] << 8 | row.colour[3];
        const rdp::Words list = rdp::colorImage(0, 3, Width, ColorAddress) + rdp::depthImage(DepthAddress) +
                                rdp::scissor(0, 0, 0, Width << 2, Height << 2) + (row.shade ? CombineShade : CombinePrim) +
                                rdp::primColor(0, 0, prim) + rdp::otherMode(CycleOne, 0) +
                                rawTriangle(row.xh, row.dxhdy, row.xl, row.yh, row.ym, row.yl, row.shade, row.colour);
        const std::vector<HeadlessPairTargets> pairs = draw(list);
        ASSERT_EQ(pairs.size(), 1u);
        const double ax = row.xh, ay = row.yh;
        // The lower end of the major edge follows from its slope: 10 - 0.5 * (19 - 3) = 2, the
        // vertex (2, 19).
        const double bx = row.xh + row.dxhdy * (row.yl - row.yh), by = row.yl;
        const double cx = row.xl, cy = row.ym;
        // The sign of this cross product tells on which side of the line from the first point to
        // the second the pixel lies.
        const auto side = [](double px, double py, double x0, double y0, double x1, double y1) {
            return (x1 - x0) * (py - y0) - (y1 - y0) * (px - x0);
        };
        uint32_t inside = 0, wrong = 0;
        for (uint32_t y = 0; y < Height; y++) {
            for (uint32_t x = 0; x < Width; x++) {
                // Coverage is judged at the pixel's centre.
                const double px = x + 0.5, py = y + 0.5;
                const double d1 = side(px, py, ax, ay, bx, by), d2 = side(px, py, bx, by, cx, cy),
                             d3 = side(px, py, cx, cy, ax, ay);
                // All three signs must agree, and either sign will do because the two triangles
                // need not wind the same way.
                const bool in = (d1 >= 0 && d2 >= 0 && d3 >= 0) || (d1 <= 0 && d2 <= 0 && d3 <= 0);
                const double edge = std::min({segmentDistance(px, py, ax, ay, bx, by), segmentDistance(px, py, bx, by, cx, cy),
                                              segmentDistance(px, py, cx, cy, ax, ay)});
                if (edge < 1.0) continue; // within a pixel of an edge: either is right
                const Rgba expected = in ? row.colour : Black;
                inside += in;
                if (at(pairs[0].color, x, y) != expected && wrong++ < 4) {
                    ADD_FAILURE() << "(" << x << "," << y << ") " << text(at(pairs[0].color, x, y)) << " expected "
                                  << text(expected);
                }
            }
        }
        // Guards against a triangle so thin, or so far off the target, that the skip near the
        // edges leaves no interior pixel to compare.
        EXPECT_GT(inside, 40u) << "the triangle has an interior to check";
        EXPECT_EQ(wrong, 0u);
    }
}


TEST_F(FramebufferRendererGpuTest, RunsOfCallsDrawnAsOneGiveThePixelsOfSeparateDraws) {
    // Overlapping textured rectangles, each with its own primitive colour
    // (the same pipeline, other per-call records), then a combiner change
    // and flat raw triangles: runs the renderer merges, in an order that
    // decides which call covers a pixel.
    std::vector<uint32_t> texels;
    const std::vector<uint8_t> bytes = texture16(8, 8, texels);
    // Gives texel times primitive colour, with alpha from the texel, so overlapping rectangles
    // differ in colour even where they show the same texel.
    const rdp::Words texelTimesPrim = rdp::combine(combineLow(1, 3), combineHigh(15, 7, 7, 7, 7, 1));
    // The opening fill writes opaque black over the whole image. It shows up in neither counter
    // below, which see the 24 rectangles and 8 triangles.
    rdp::Words list = rdp::colorImage(0, 2, Width, ColorAddress) + rdp::depthImage(DepthAddress) +
                      rdp::scissor(0, 0, 0, Width << 2, Height << 2) + rdp::otherMode(CycleFill, 0) +
                      rdp::fillColor(0x00010001) + rdp::fillRect(0, 0, (Width - 1) << 2, (Height - 1) << 2) +
                      loadTexture16(8, 8) + texelTimesPrim + rdp::otherMode(CycleOne, 0);
    for (uint32_t k = 0; k < 24; k++) {
        // Each rectangle moves 5 right and 3 down, wrapping to stay inside the image, so
        // neighbours in the list overlap and drawing them in another order would change the
        // picture.
        const uint32_t x = (k * 5) % (Width - 8), y = (k * 3) % (Height - 8);
        // The colour step has a zero low byte, so alpha stays 0xFF. The top byte wraps round from
        // k = 22 on, which is harmless in unsigned arithmetic and still gives 24 different reds.
        list = list + rdp::primColor(0, 0, 0x102030FFu + k * 0x0B070300u) +
               rdp::texRectRaw(false, 0, x << 2, y << 2, (x + 8) << 2, (y + 8) << 2, 0, 0, 1 << 10, 1 << 10);
    }
    // The new combiner ends the run of rectangles, so the triangles form a second one.
    list = list + CombinePrim;
    for (uint32_t k = 0; k < 8; k++) {
        list = list + rdp::primColor(0, 0, 0xF0104080u - k * 0x10000000u) +
               rawTriangle(2 + 3 * k, 0, 14 + 2 * k, 1 + k, 9 + k, 17 + k);
    }

    // This may be null until something has been drawn, hence the check inside the loop.
    const Lumir::FramebufferRenderer *pairRenderer = renderer->framebufferRenderer();
    for (bool ubershadersOnly : {true, false}) {
        SCOPED_TRACE(ubershadersOnly ? "ubershader" : "specialised");
        std::vector<HeadlessPairTargets> drawn[2];
        uint32_t calls[2], commands[2];
        for (bool merge : {false, true}) {
            Lumir::FramebufferRenderer::Counters before;
            // The counters keep adding up over draws, so a snapshot before each draw is subtracted
            // afterwards; with no renderer yet, the snapshot stays at its default values.
            if (pairRenderer != nullptr) before = pairRenderer->counters();
            // The flag doubles as the index: 0 holds the separate draws and 1 the merged ones.
            drawn[merge] = draw(list, 1.0f, bytes, ubershadersOnly, merge);
            // Fetched again because the draw may have created the renderer.
            pairRenderer = renderer->framebufferRenderer();
            ASSERT_NE(pairRenderer, nullptr);
            calls[merge] = pairRenderer->counters().draws - before.draws;
            commands[merge] = pairRenderer->counters().drawCommands - before.drawCommands;
            ASSERT_EQ(drawn[merge].size(), 1u);
        }
        EXPECT_EQ(calls[0], 32u);
        EXPECT_EQ(calls[1], 32u);
        EXPECT_EQ(commands[0], 32u) << "unmerged: a draw per call";
        EXPECT_EQ(commands[1], 2u) << "merged: the rectangles and the triangles";
        // Equal images show that merging kept the order of the calls and gave each call its own
        // record. Depth is compared as well, since a wrong order could show there alone.
        EXPECT_TRUE(drawn[0][0].color.rgba == drawn[1][0].color.rgba) << "colour differs";
        EXPECT_TRUE(drawn[0][0].depth.rgba == drawn[1][0].depth.rgba) << "depth differs";
        // Every call's own colour shows: the picture is not one call repeated.
        std::set<uint32_t> colours;
        const std::vector<uint8_t> &rgba = drawn[1][0].color.rgba;
        for (size_t i = 0; i + 3 < rgba.size(); i += 4) {
            colours.insert(uint32_t(rgba[i]) << 24 | rgba[i + 1] << 16 | rgba[i + 2] << 8 | rgba[i + 3]);
        }
        // A merged run that used one record for all its calls would lose most of the primitive
        // colours and fall short of this number.
        EXPECT_GE(colours.size(), 24u);
    }
}

} // namespace
