// Display lists in, RDRAM out: the headless renderer with render-to-RAM on
// draws every pair at the end of the frame and writes it back into guest
// memory, where the framebuffer's words are compared with hand-computed
// values: fills and copy-mode texture rectangles exactly, an F3DEX2
// triangle list exactly inside and within a pixel of its edges, and a pair
// that samples what an earlier pair drew, through a GPU tile copy or
// through RDRAM.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <string>
#include <vector>

#include "lumir/lumir_workload.h"
#include "lumir_guest_image.h"
#include "lumir_headless.h"
#include "lumir_headless_suite.h"
#include "lumir_test_renderer.h"

namespace {

using Lumir::testing::HeadlessFrame;
using Lumir::testing::HeadlessRenderer;
using Lumir::testing::HeadlessRequest;
using lumir_test::rdp::operator+;
namespace rdp = lumir_test::rdp;
using lumir_test::combineHigh;
using lumir_test::combineLow;
using lumir_test::segmentDistance;
namespace f3dex2 = lumir_test::f3dex2;

constexpr uint32_t Width = 32, Height = 16;
constexpr uint32_t ColorA = 0x20000, ColorB = 0x30000, TextureAddress = 0x40000, ListAddress = 0x1000;
// Other-mode high words: cycle types, and no colour dither (exact words).
constexpr uint32_t NoDither = 3u << 6;
constexpr uint32_t CycleOne = NoDither, CycleCopy = 2u << 20 | NoDither, CycleFill = 3u << 20 | NoDither;
const rdp::Words CombineShade = rdp::combine(combineLow(15, 31), combineHigh(15, 4, 7, 7, 7, 6));

class RenderToRAMTest : public lumir_test::HeadlessSuite {
protected:

    // Guest memory in host word order (written as the game would), the
    // framebuffer at `address` pre-filled with `background`.
    static lumir_test::GuestImage image(uint32_t address, uint32_t bitsPerPixel, uint32_t background) {
        lumir_test::GuestImage guest(1 << 20);
        for (uint32_t i = 0; i < Width * Height; i++) {
            if (bitsPerPixel == 16) {
                guest.write16(address + 2 * i, uint16_t(background));
            } else {
                guest.write32(address + 4 * i, background);
            }
        }
        return guest;
    }

    // Runs `list` with render-to-RAM on and returns the framebuffer at
    // `address` as RDRAM holds it afterwards.
    static HeadlessFrame run(lumir_test::GuestImage &guest, const rdp::Words &list, uint32_t address,
                             uint32_t bitsPerPixel, bool displayList = false, bool copyWithGPU = true,
                             bool throughRing = false) {
        rdp::Words words = list;
        if (displayList) words = words + rdp::Words{0xDF000000u, 0};
        for (size_t i = 0; i < words.size(); i++) guest.write32(ListAddress + uint32_t(4 * i), words[i]);
        HeadlessRequest request;
        request.rdram.resize(guest.size());
        for (size_t a = 0; a < guest.size(); a++) request.rdram[a] = guest.data()[a ^ 3];
        request.list = displayList ? HeadlessRequest::List::DisplayList : HeadlessRequest::List::RDP;
        request.start = ListAddress;
        request.end = ListAddress + uint32_t(4 * words.size());
        request.framebufferAddress = address;
        request.width = Width;
        request.height = Height;
        request.bitsPerPixel = bitsPerPixel;
        request.renderToRAM = !throughRing;
        request.throughRing = throughRing;
        request.copyWithGPU = copyWithGPU;
        HeadlessFrame frame;
        std::string error;
        EXPECT_TRUE(renderer->render(request, frame, error)) << error;
        return frame;
    }

    // Two F3DEX2 triangles in shade colour over a 32-bit image at ColorA:
    // the viewport covers the image and the projection brings model units
    // of 100 to its edges.
    static void writeTriangles(lumir_test::GuestImage &guest) {
        guest.writeViewport(0x2000, Width * 2, Height * 2, 511, Width * 2, Height * 2, 511);
        const double projection[4][4] = {{0.01, 0, 0, 0}, {0, 0.01, 0, 0}, {0, 0, 0.01, 0}, {0, 0, 0, 1}};
        const double identity[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
        guest.writeMatrix(0x2100, projection);
        guest.writeMatrix(0x2200, identity);
        const std::vector<uint8_t> colour = {0x30, 0xA0, 0x60, 0xFF};
        guest.writeVertex(0x3000, -80, -60, 0, 0, 0, colour);
        guest.writeVertex(0x3010, 70, -40, 0, 0, 0, colour);
        guest.writeVertex(0x3020, -10, 80, 0, 0, 0, colour);
        guest.writeVertex(0x3030, 90, 70, 0, 0, 0, colour);
    }
    static rdp::Words triangleList() {
        return rdp::colorImage(0, 3, Width, ColorA) + rdp::scissor(0, 0, 0, Width << 2, Height << 2) +
               rdp::otherMode(CycleOne, 0) + CombineShade + f3dex2::geometryMode(~0u, 0x200004) +
               f3dex2::viewport(0x2000) + f3dex2::matrix(4 | 2, 0x2100) + f3dex2::matrix(2, 0x2200) +
               f3dex2::vertex(4, 0, 0x3000) + f3dex2::tri2(0, 1, 2, 1, 3, 2);
    }
    // A fill of image A, then a copy-mode rectangle into image B whose
    // texture is loaded from A's memory.
    static rdp::Words samplingList(uint32_t fill) {
        return rdp::colorImage(0, 2, Width, ColorA) + rdp::scissor(0, 0, 0, Width << 2, Height << 2) +
               rdp::otherMode(CycleFill, 0) + rdp::fillColor(fill << 16 | fill) +
               rdp::fillRect(0, 0, (Width - 1) << 2, 3 << 2) + rdp::colorImage(0, 2, Width, ColorB) +
               rdp::textureImage(0, 2, Width, ColorA) + rdp::tile(7, 0, 2, 2, 0) +
               rdp::loadTile(7, 0, 0, 7 << 2, 3 << 2) + rdp::tile(0, 0, 2, 2, 0) +
               rdp::tileSize(0, 0, 0, 7 << 2, 3 << 2) + rdp::otherMode(CycleCopy, 0) +
               rdp::texRectRaw(false, 0, 10 << 2, 5 << 2, 17 << 2, 8 << 2, 0, 0, 4 << 10, 1 << 10) + rdp::fullSync();
    }
};

TEST_F(RenderToRAMTest, FillRectanglesAreWrittenBackExactly) {
    const struct {
        uint32_t bits, siz, fill, background;
    } rows[] = {{16, 2, 0xF83FF83F, 0x0843}, {32, 3, 0x12C456FF, 0x01020304}};
    for (const auto &row : rows) {
        SCOPED_TRACE(row.bits);
        lumir_test::GuestImage guest = image(ColorA, row.bits, row.background);
        // Pixels 5..20 of rows 3..9 (fill rectangles include their lower right edge).
        const rdp::Words list = rdp::colorImage(0, row.siz, Width, ColorA) +
                                rdp::scissor(0, 0, 0, Width << 2, Height << 2) + rdp::otherMode(CycleFill, 0) +
                                rdp::fillColor(row.fill) + rdp::fillRect(5 << 2, 3 << 2, 20 << 2, 9 << 2) +
                                rdp::fullSync();
        const HeadlessFrame frame = run(guest, list, ColorA, row.bits);
        const uint32_t fill = row.bits == 16 ? row.fill & 0xFFFF : row.fill;
        uint32_t wrong = 0;
        for (uint32_t y = 0; y < Height; y++) {
            for (uint32_t x = 0; x < Width; x++) {
                const bool inside = x >= 5 && x <= 20 && y >= 3 && y <= 9;
                const uint32_t expected = inside ? fill : row.background;
                if (frame.words[y * Width + x] != expected && wrong++ < 4) {
                    ADD_FAILURE() << "(" << x << "," << y << ") 0x" << std::hex << frame.words[y * Width + x]
                                  << " expected 0x" << expected;
                }
            }
        }
        EXPECT_EQ(wrong, 0u);
    }
}

TEST_F(RenderToRAMTest, CopyModeTextureRectangleWritesItsTexels) {
    lumir_test::GuestImage guest = image(ColorA, 16, 0x0001);
    std::vector<uint32_t> texels;
    for (uint32_t i = 0; i < 8 * 4; i++) {
        const uint32_t v = ((i * 7) & 31) << 11 | ((i * 13 + 5) & 31) << 6 | ((31 - i) & 31) << 1 | 1;
        texels.push_back(v);
        guest.write16(TextureAddress + 2 * i, uint16_t(v));
    }
    // An 8x4 texture drawn 1:1 at pixels 6..13 of rows 3..6; copy mode steps
    // four texels per pixel in dsdx (4.0).
    const rdp::Words list = rdp::colorImage(0, 2, Width, ColorA) + rdp::scissor(0, 0, 0, Width << 2, Height << 2) +
                            rdp::textureImage(0, 2, 8, TextureAddress) + rdp::tile(7, 0, 2, 2, 0) +
                            rdp::loadTile(7, 0, 0, 7 << 2, 3 << 2) + rdp::tile(0, 0, 2, 2, 0) +
                            rdp::tileSize(0, 0, 0, 7 << 2, 3 << 2) + rdp::otherMode(CycleCopy, 0) +
                            rdp::texRectRaw(false, 0, 6 << 2, 3 << 2, 13 << 2, 6 << 2, 0, 0, 4 << 10, 1 << 10) +
                            rdp::fullSync();
    const HeadlessFrame frame = run(guest, list, ColorA, 16);
    uint32_t wrong = 0;
    for (uint32_t y = 0; y < Height; y++) {
        for (uint32_t x = 0; x < Width; x++) {
            const bool inside = x >= 6 && x < 14 && y >= 3 && y < 7;
            const uint32_t expected = inside ? texels[(y - 3) * 8 + (x - 6)] : 0x0001;
            if (frame.words[y * Width + x] != expected && wrong++ < 4) {
                ADD_FAILURE() << "(" << x << "," << y << ") 0x" << std::hex << frame.words[y * Width + x]
                              << " expected 0x" << expected;
            }
        }
    }
    EXPECT_EQ(wrong, 0u);
}

TEST_F(RenderToRAMTest, TriangleListFillsItsInteriorExactlyAndItsEdgesWithinAPixel) {
    const uint32_t background = 0x000000FF;
    lumir_test::GuestImage guest = image(ColorA, 32, background);
    // Viewport over the whole 32x16 image; the projection brings model
    // units of 100 to the viewport's edges.
    writeTriangles(guest);
    const HeadlessFrame frame = run(guest, triangleList(), ColorA, 32, true);

    // The triangles as the RSP model placed their vertices.
    const Lumir::DrawData &data = renderer->workload().drawData;
    ASSERT_EQ(data.screenPositions.size(), 4u);
    ASSERT_EQ(data.faceIndices.size(), 6u);
    const uint32_t expectedColour = 0x30A060FFu;
    uint32_t inside = 0, wrong = 0;
    for (uint32_t y = 0; y < Height; y++) {
        for (uint32_t x = 0; x < Width; x++) {
            const double px = x + 0.5, py = y + 0.5;
            bool in = false;
            double edge = 1e9;
            for (uint32_t t = 0; t < 2; t++) {
                const Lumir::float3 &a = data.screenPositions[data.faceIndices[3 * t]];
                const Lumir::float3 &b = data.screenPositions[data.faceIndices[3 * t + 1]];
                const Lumir::float3 &c = data.screenPositions[data.faceIndices[3 * t + 2]];
                const auto side = [](double qx, double qy, const Lumir::float3 &p, const Lumir::float3 &q) {
                    return (q.x - p.x) * (qy - p.y) - (q.y - p.y) * (qx - p.x);
                };
                const double d1 = side(px, py, a, b), d2 = side(px, py, b, c), d3 = side(px, py, c, a);
                in = in || (d1 >= 0 && d2 >= 0 && d3 >= 0) || (d1 <= 0 && d2 <= 0 && d3 <= 0);
                edge = std::min({edge, segmentDistance(px, py, a.x, a.y, b.x, b.y),
                                 segmentDistance(px, py, b.x, b.y, c.x, c.y), segmentDistance(px, py, c.x, c.y, a.x, a.y)});
            }
            if (edge < 1.0) continue; // within a pixel of an edge: either is right
            inside += in;
            const uint32_t expected = in ? expectedColour : background;
            if (frame.words[y * Width + x] != expected && wrong++ < 4) {
                ADD_FAILURE() << "(" << x << "," << y << ") 0x" << std::hex << frame.words[y * Width + x]
                              << " expected 0x" << expected;
            }
        }
    }
    EXPECT_GT(inside, 40u) << "the triangles have an interior to check";
    EXPECT_EQ(wrong, 0u);
}

// Pair 1 fills image A; pair 2 loads a texture from A's memory and copies it
// into image B. With the GPU copy switch on the texture is a tile copy of
// A's render target; off, pair 1 is written back first and pair 2 loads
// the written words.
TEST_F(RenderToRAMTest, APairSamplesWhatAnEarlierPairDrew) {
    for (bool copyWithGPU : {true, false}) {
        SCOPED_TRACE(copyWithGPU ? "tile copy" : "through RDRAM");
        lumir_test::GuestImage guest = image(ColorB, 16, 0x0001);
        for (uint32_t i = 0; i < Width * Height; i++) guest.write16(ColorA + 2 * i, 0x0001);
        const uint32_t fill = 0x07C1; // opaque green
        const HeadlessFrame frame = run(guest, samplingList(fill), ColorB, 16, false, copyWithGPU);
        const Lumir::Workload &w = renderer->workload();
        ASSERT_EQ(w.fbPairCount, 2u);
        EXPECT_EQ(w.drawData.callTiles.at(0).tileCopyUsed, copyWithGPU);
        if (!copyWithGPU) EXPECT_TRUE(w.fbPairs[1].needsSync) << "written back before its textures are made";
        uint32_t wrong = 0;
        for (uint32_t y = 0; y < Height; y++) {
            for (uint32_t x = 0; x < Width; x++) {
                const bool inside = x >= 10 && x < 18 && y >= 5 && y < 9;
                const uint32_t expected = inside ? fill : 0x0001;
                if (frame.words[y * Width + x] != expected && wrong++ < 4) {
                    ADD_FAILURE() << "(" << x << "," << y << ") 0x" << std::hex << frame.words[y * Width + x]
                                  << " expected 0x" << expected;
                }
            }
        }
        EXPECT_EQ(wrong, 0u);
    }
}

// A workload handed to the ring is drawn by the render thread into its
// targets with the same pixels the end of the frame writes into RDRAM:
// fills, triangles and a pair that samples an earlier pair through a tile
// copy. The background is opaque black, what a target made anew starts
// with when memory has no snapshot of its framebuffer yet (the first frame
// that draws it).
TEST_F(RenderToRAMTest, TheRenderThreadDrawsWhatTheEndOfTheFrameDraws) {
    const struct Case {
        const char *name;
        uint32_t bits, address;
        bool displayList;
        rdp::Words list;
    } cases[] = {
        {"fill", 32, ColorA, false,
         rdp::colorImage(0, 3, Width, ColorA) + rdp::scissor(0, 0, 0, Width << 2, Height << 2) +
             rdp::otherMode(CycleFill, 0) + rdp::fillColor(0x12C456FF) +
             rdp::fillRect(5 << 2, 3 << 2, 20 << 2, 9 << 2) + rdp::fullSync()},
        {"triangles", 32, ColorA, true, triangleList()},
        {"tile copy", 16, ColorB, false, samplingList(0x07C1)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const uint32_t background = c.bits == 16 ? 0x0001 : 0x000000FF;
        const auto frameOf = [&](bool throughRing) {
            lumir_test::GuestImage guest = image(c.address, c.bits, background);
            // Image A of the sampling case.
            for (uint32_t i = 0; c.address != ColorA && i < Width * Height; i++) guest.write16(ColorA + 2 * i, 0x0001);
            writeTriangles(guest);
            return run(guest, c.list, c.address, c.bits, c.displayList, true, throughRing);
        };
        const HeadlessFrame inRAM = frameOf(false);
        const HeadlessFrame drawn = frameOf(true);
        ASSERT_EQ(drawn.rgba.size(), inRAM.rgba.size());
        // 16-bit memory keeps five bits a channel.
        const int tolerance = c.bits == 16 ? 8 : 0;
        uint32_t wrong = 0;
        for (size_t i = 0; i < drawn.rgba.size(); i++) {
            if (std::abs(int(drawn.rgba[i]) - int(inRAM.rgba[i])) > tolerance && wrong++ < 4) {
                ADD_FAILURE() << "pixel " << i / 4 << " channel " << i % 4 << ": " << int(drawn.rgba[i])
                              << " drawn, " << int(inRAM.rgba[i]) << " in memory";
            }
        }
        EXPECT_EQ(wrong, 0u);
    }
}

} // namespace
