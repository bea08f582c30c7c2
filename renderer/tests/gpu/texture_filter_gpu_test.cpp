// The texture filter as the end of a frame draws it into guest memory on
// lavapipe, compared with the console's rule worked out by hand. A filtered
// sample at texture coordinate st takes texel floor(st) and the fraction
// st - floor(st) (in 1/32 steps); three-point filtering, the program's
// default, blends the three texels of the triangle the fraction lies in
// (T00 T10 T01 below the diagonal fs + ft = 1, T10 T01 T11 on and above it),
// four only in the mid-texel mode at a fraction of one half on both axes.
// With three-point filtering off the four are weighed bilinearly. Neither
// shifts by half a texel: whole texel coordinates show each texel exactly.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "lumir_raster_rules.h"

namespace {

using namespace lumir_test::raster_rules;

constexpr uint32_t Image = 0x8000, Width = 8, BlockRows = 4;
constexpr uint32_t Bilerp = 2u << 12, MidTexel = 3u << 12;

class TextureFilterTest : public RasterRulesSuite {};

// Texel (x, y) of the 4 x 4 RGBA16 texture, each distinct: red 8x + 2y + 1,
// green 8y + 2x + 1, blue 4(x + y) + 3, as 8-bit channels c << 3 | c >> 2.
std::array<double, 3> texel(int x, int y) {
    x &= 3;
    y &= 3;
    const int c[3] = {8 * x + 2 * y + 1, 8 * y + 2 * x + 1, 4 * (x + y) + 3};
    return {double(c[0] << 3 | c[0] >> 2), double(c[1] << 3 | c[1] >> 2), double(c[2] << 3 | c[2] >> 2)};
}

void writeTexture(lumir_test::GuestImage &guest) {
    for (int y = 0; y < 4; y++) {
        for (int x = 0; x < 4; x++) {
            const uint32_t r = 8 * x + 2 * y + 1, g = 8 * y + 2 * x + 1, b = 4 * (x + y) + 3;
            guest.write16(TextureAddress + 8 * y + 2 * x, uint16_t(r << 11 | g << 6 | b << 1 | 1));
        }
    }
}

// The texture as tile 0, wrapping every four texels on both axes.
rdp::Words textureSetup() {
    return rdp::textureImage(0, 2, 4, TextureAddress) + rdp::tile(7, 0, 2, 1, 0) + rdp::loadTile(7, 0, 0, 3 << 2, 3 << 2) +
           rdp::tile(0, 0, 2, 1, 0, 0, 2, 0, 2) + rdp::tileSize(0, 0, 0, 3 << 2, 3 << 2);
}

// Every row of the table is drawn twice, as a texture rectangle and as two
// raw triangles, each 8 x 4 pixels over the texture from the row's start;
// the frame holds them all, one below the other, and is drawn with
// three-point filtering on and off.
TEST_F(TextureFilterTest, SubTexelStartsFollowTheThreePointRuleOrBilinearWithoutAShift) {
    using Weights = std::array<double, 4>; // of T00, T10, T01, T11
    const struct {
        const char *name;
        int32_t s, t; // start, 1/32 texel
        uint32_t filter;
        Weights threePoint, bilinear;
    } rows[] = {
        {"(0, 0)", 0, 0, Bilerp, {1, 0, 0, 0}, {1, 0, 0, 0}},
        {"(1/2, 0)", 16, 0, Bilerp, {0.5, 0.5, 0, 0}, {0.5, 0.5, 0, 0}},
        {"(0, 1/2)", 0, 16, Bilerp, {0.5, 0, 0.5, 0}, {0.5, 0, 0.5, 0}},
        {"(1/4, 1/4): below the diagonal", 8, 8, Bilerp, {0.5, 0.25, 0.25, 0}, {9 / 16., 3 / 16., 3 / 16., 1 / 16.}},
        {"(1/4, 3/4): on the diagonal", 8, 24, Bilerp, {0, 0.25, 0.75, 0}, {3 / 16., 1 / 16., 9 / 16., 3 / 16.}},
        {"(3/4, 3/4): above the diagonal", 24, 24, Bilerp, {0, 0.25, 0.25, 0.5},
         {1 / 16., 3 / 16., 3 / 16., 9 / 16.}},
        {"(1/2, 1/2) filtered: on the diagonal", 16, 16, Bilerp, {0, 0.5, 0.5, 0}, {0.25, 0.25, 0.25, 0.25}},
        {"(1/2, 1/2), mid-texel mode: all four", 16, 16, MidTexel, {0.25, 0.25, 0.25, 0.25},
         {0.25, 0.25, 0.25, 0.25}},
        {"(1/4, 3/4), mid-texel mode: only at one half", 8, 24, MidTexel, {0, 0.25, 0.75, 0},
         {3 / 16., 1 / 16., 9 / 16., 3 / 16.}},
        {"(3/4, 1/4), point sampled", 24, 8, 0, {1, 0, 0, 0}, {1, 0, 0, 0}},
    };
    constexpr uint32_t Blocks = 2 * std::size(rows), Height = Blocks * BlockRows;
    rdp::Words list = rdp::colorImage(0, 3, Width, Image) + rdp::scissor(0, 0, 0, Width << 2, Height << 2) +
                      textureSetup() + CombineTexel0;
    for (uint32_t b = 0; b < Blocks; b++) {
        const auto &row = rows[b / 2];
        const int32_t top = int32_t(b * BlockRows);
        list = list + rdp::otherMode(CycleOne | NoDither | row.filter, 0);
        if (b % 2 == 0) {
            list = list + rdp::texRectRaw(false, 0, 0, uint32_t(top) << 2, Width << 2, uint32_t(top + BlockRows) << 2,
                                          int16_t(row.s), int16_t(row.t), 1 << 10, 1 << 10);
        } else {
            // S = 32 x + s at pixel x, T = 32 (y - top) + t at row y (s10.5 texels).
            const auto block = [&](int32_t major) {
                return coefficients({(32 * major + row.s) << 16, row.t << 16, 0, 0}, {32 << 16, 0, 0, 0},
                                    {0, 32 << 16, 0, 0});
            };
            list = list + rectangleOfTriangles(0x0A, Width, top + int32_t(BlockRows), block, top);
        }
    }
    list = list + rdp::fullSync();
    for (const bool threePoint : {true, false}) {
        lumir_test::GuestImage guest(1 << 20);
        writeTexture(guest);
        const std::vector<uint32_t> halves = run(guest, list, Image, 2 * Width * Height, threePoint);
        for (uint32_t b = 0; b < Blocks; b++) {
            const auto &row = rows[b / 2];
            SCOPED_TRACE(std::string(row.name) + (threePoint ? ", three-point" : ", bilinear") +
                         (b % 2 == 0 ? ", rectangle" : ", raw triangles"));
            const Weights &w = threePoint ? row.threePoint : row.bilinear;
            uint32_t wrong = 0;
            for (int y = 0; y < int(BlockRows); y++) {
                for (int x = 0; x < int(Width); x++) {
                    const size_t at = 2 * ((b * BlockRows + y) * Width + x);
                    const uint32_t word = halves[at] << 16 | halves[at + 1];
                    const std::array<double, 3> t00 = texel(x, y), t10 = texel(x + 1, y), t01 = texel(x, y + 1),
                                                t11 = texel(x + 1, y + 1);
                    for (int c = 0; c < 3; c++) {
                        const double expected = w[0] * t00[c] + w[1] * t10[c] + w[2] * t01[c] + w[3] * t11[c];
                        const int got = int(word >> (24 - 8 * c) & 0xFF);
                        if (std::abs(got - expected) > 1.0 && wrong++ < 4) {
                            ADD_FAILURE() << "(" << x << "," << y << ") channel " << c << ": " << got << ", expected "
                                          << expected;
                        }
                    }
                }
            }
            EXPECT_EQ(wrong, 0u);
        }
    }
}

} // namespace
