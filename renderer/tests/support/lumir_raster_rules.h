// Shared by the GPU tests that compare what the end of a frame draws into
// guest memory with what the console's rasteriser writes: a suite that runs
// raw rasteriser lists through the headless renderer with render-to-RAM on,
// and the encoders of the raw triangles those tests draw.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "lumir_guest_image.h"
#include "lumir_headless.h"
#include "lumir_headless_suite.h"
#include "lumir_test_renderer.h"

namespace lumir_test::raster_rules {

using lumir_test::rdp::operator+;
namespace rdp = lumir_test::rdp;

constexpr uint32_t ListAddress = 0x1000, TextureAddress = 0x2000;
constexpr uint32_t NoDither = 3u << 6, MagicSquare = 0u << 6;
constexpr uint32_t CycleOne = 0, CycleCopy = 2u << 20, CycleFill = 3u << 20;
constexpr uint32_t Perspective = 1u << 19;
inline const rdp::Words CombineShade = rdp::combine(combineLow(15, 31), combineHigh(15, 4, 7, 7, 7, 6));
inline const rdp::Words CombineTexel0 = rdp::combine(combineLow(15, 31), combineHigh(15, 1, 7, 7, 7, 6));

class RasterRulesSuite : public HeadlessSuite {
protected:
    // Runs `list` from ListAddress over `guest` with render-to-RAM on and
    // returns `halfwords` 16-bit words of memory from `readAt` afterwards.
    static std::vector<uint32_t> run(GuestImage &guest, const rdp::Words &list, uint32_t readAt, uint32_t halfwords,
                                     bool threePointFiltering = true) {
        for (size_t i = 0; i < list.size(); i++) guest.write32(ListAddress + uint32_t(4 * i), list[i]);
        Lumir::testing::HeadlessRequest request;
        request.rdram.resize(guest.size());
        for (size_t a = 0; a < guest.size(); a++) request.rdram[a] = guest.data()[a ^ 3];
        request.start = ListAddress;
        request.end = ListAddress + uint32_t(4 * list.size());
        request.framebufferAddress = readAt;
        request.width = halfwords;
        request.height = 1;
        request.bitsPerPixel = 16;
        request.renderToRAM = true;
        request.threePointFiltering = threePointFiltering;
        Lumir::testing::HeadlessFrame frame;
        std::string error;
        EXPECT_TRUE(renderer->render(request, frame, error)) << error;
        return frame.words;
    }

    // `count` console bytes of memory from `readAt` (even) after `list` ran.
    static std::vector<uint8_t> runBytes(GuestImage &guest, const rdp::Words &list, uint32_t readAt,
                                         uint32_t count) {
        const std::vector<uint32_t> halves = run(guest, list, readAt, (count + 1) / 2);
        std::vector<uint8_t> bytes;
        for (uint32_t h : halves) bytes.insert(bytes.end(), {uint8_t(h >> 8), uint8_t(h)});
        bytes.resize(count);
        return bytes;
    }

    static std::string hex(const std::vector<uint8_t> &bytes) {
        std::string text;
        char buffer[8];
        for (uint8_t b : bytes) {
            snprintf(buffer, sizeof(buffer), "%s%02x", text.empty() ? "" : " ", b);
            text += buffer;
        }
        return text;
    }

    static std::string hex(const std::vector<uint32_t> &words) {
        std::string text;
        char buffer[16];
        for (uint32_t w : words) {
            snprintf(buffer, sizeof(buffer), "%s%04X", text.empty() ? "" : " ", w);
            text += buffer;
        }
        return text;
    }
};

// A raw triangle's coefficient block: values at the major edge's top, their
// steps per pixel in x and along the major edge per line, each as four 16.16
// numbers (integer halves in groups 0, 1 and 4, fractions in groups 2, 3
// and 6).
inline rdp::Words coefficients(const int32_t (&start)[4], const int32_t (&dx)[4],
                               const int32_t (&de)[4] = {0, 0, 0, 0}) {
    rdp::Words w(16, 0);
    for (uint32_t i = 0; i < 4; i++) {
        const uint32_t shift = i % 2 == 0 ? 16 : 0;
        w[i / 2] |= (uint32_t(start[i]) >> 16) << shift;
        w[2 + i / 2] |= (uint32_t(dx[i]) >> 16) << shift;
        w[4 + i / 2] |= (uint32_t(start[i]) & 0xFFFF) << shift;
        w[6 + i / 2] |= (uint32_t(dx[i]) & 0xFFFF) << shift;
        w[8 + i / 2] |= (uint32_t(de[i]) >> 16) << shift;
        w[12 + i / 2] |= (uint32_t(de[i]) & 0xFFFF) << shift;
    }
    return w;
}

// The two raw triangles of the rectangle x 0..Right, y Top..Bottom
// (pixels): (0,Top) (0,Bottom) (Right,Top) with its major edge at x = 0,
// then (Right,Top) (Right,Bottom) (0,Bottom) with its major edge at x =
// Right. `block` gives a triangle's coefficients from the x of its major
// edge (their values are those at the edge's top).
template <typename Block>
inline rdp::Words rectangleOfTriangles(uint32_t opcode, int32_t right, int32_t bottom, Block block, int32_t top = 0) {
    rdp::Words words;
    for (int32_t major : {0, right}) {
        const int32_t minor = major == 0 ? right : 0;
        const uint32_t ym = uint32_t((major == 0 ? top : bottom) * 4);
        words = words + rdp::Words{opcode << 24 | uint32_t(bottom * 4), ym << 16 | uint32_t(top * 4),
                                   uint32_t(minor) << 16, 0, uint32_t(major) << 16, 0, 0, 0};
        words = words + block(major);
    }
    return words;
}

} // namespace lumir_test::raster_rules
