/*
 * Checks how raw video interface register values turn into a framebuffer address, size, gamma and
 * crop, and how recent values yield a logical frame rate. The register cases start from one 320 by
 * 240 setup and change copies of it, so editing that setup moves the numbers expected of those
 * copies. The crop setting stays fixed for the life of a process, so its parser is tested directly
 * and its use in a child process.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "child_process.hpp"
#include "lumir/lumir_vi.h"

using namespace Lumir;

TEST(VI, FramebufferAddressSizeAndFlags) {
    VI vi;
    vi.status = 0x0000320E; // 16-bit, gamma, no serrate
    // The origin lies one row past the start of the buffer: 320 pixels of 2 bytes are 640, or
    // 0x280, which fbAddress takes off again.
    vi.origin = 0x00100280;
    vi.width = 320;
    vi.hStart = (108u << 16) | 748u;
    vi.vStart = (37u << 16) | 511u; // 474 half-lines
    vi.xScale = 0x200;
    vi.yScale = 0x400;
    EXPECT_EQ(vi.fbAddress(), 0x00100000u);
    EXPECT_EQ(vi.fbSiz(), 2);
    EXPECT_EQ(vi.gamma(), 0.45454544f);
    EXPECT_TRUE(vi.visible());
    // The width comes from the span 748 - 108 = 640, halved by the 0x200 / 0x400 scale.
    EXPECT_EQ(vi.fbSize(), (uint2{320, 240})); // 237 rows rounded to a multiple of 4
    EXPECT_FLOAT_EQ(vi.xScaleFloat(), 2.0f);

    // 32-bit interlaced second field: two rows before the origin; a
    // framebuffer much wider than the displayed span is half width.
    VI interlaced = vi;
    interlaced.status = 0x43;
    interlaced.currentLine = 1;
    interlaced.width = 640;
    interlaced.origin = 0x200000 + 2 * 640 * 4;
    EXPECT_EQ(interlaced.fbAddress(), 0x200000u);
    EXPECT_EQ(interlaced.fbSiz(), 3);
    EXPECT_EQ(interlaced.gamma(), 1.0f);
    EXPECT_EQ(interlaced.fbSize().x, 320u);

    VI blank = vi;
    blank.status = 0;
    EXPECT_FALSE(blank.visible());
    EXPECT_EQ(blank.fbAddress(), blank.origin);
    VI small = vi;
    small.origin = 0x100; // smaller than one row: the origin itself
    EXPECT_EQ(small.fbAddress(), 0x100u);

    // Works on a fresh copy each time, so one bad register cannot affect the next case.
    const auto size = [&](auto change) {
        VI v = vi;
        change(v);
        return v.fbSize();
    };
    EXPECT_EQ(size([](VI &v) { v.width = 0; }), (uint2{0, 0}));
    EXPECT_EQ(size([](VI &v) { v.yScale = 0; }), (uint2{0, 0}));
    EXPECT_EQ(size([](VI &v) { v.vStart = (511u << 16) | 37u; }), (uint2{0, 0})); // inverted span

    VI other = vi;
    other.origin = 0x300000;
    other.xScale |= 0xF0000000; // outside the compared bits
    EXPECT_TRUE(vi.compatibleWith(other));
    EXPECT_FALSE(vi == other);
    other.hStart += 1;
    EXPECT_FALSE(vi.compatibleWith(other));
}

TEST(VI, CropFromTheEnvironment) {
    struct Row {
        const char *text;
        float4 crop;
    } rows[] = {
        {nullptr, {4, 4, 4, 8}}, {"8", {8, 8, 8, 8}}, {"1,2,3,4", {1, 2, 3, 4}}, {"1,2", {4, 4, 4, 8}},
        {"x", {4, 4, 4, 8}},
    };
    for (const Row &r : rows) EXPECT_EQ(VI::cropFromText(r.text), r.crop) << (r.text ? r.text : "unset");

    // The crop is read once per process: a fresh copy of the program reads it.
    const auto child = zarnet_test::run_in_fresh_child([] {
        setenv("QRV_CROP", "8", 1);
        const float4 c = VI().cropRectangle();
        printf("%.4f %.4f %.4f %.4f", c.x, c.y, c.z, c.w);
    });
    // With 8 on each side of 320x240: 8/320, 8/240, then the remaining 304/320 and 224/240.
    EXPECT_EQ(child.out, "0.0250 0.0333 0.9500 0.9333");
}

TEST(VIHistory, LogicalRateFromRepeatedFactors) {
    struct Row {
        // The rate is 60 divided by a nonzero factor held twice, adjacent or not: {3, 1, 3} gives
        // 20.
        uint32_t a, b, c, rate;
    } rows[] = {{2, 2, 3, 30}, {2, 3, 4, 0}, {0, 3, 3, 20}, {0, 0, 0, 0}, {3, 1, 3, 20}};
    for (const Row &r : rows) {
        VIHistory h;
        h.factors[0] = r.a;
        h.factors[1] = r.b;
        h.factors[2] = r.c;
        EXPECT_EQ(h.logicalRateFromFactors(), r.rate) << r.a << r.b << r.c;
    }
    VIHistory h;
    for (uint32_t f : {1u, 2u, 2u}) h.pushFactor(f);
    // Three pushes fill the three factors, so the index has wrapped to the start.
    EXPECT_EQ(h.factorIndex, 0);
    EXPECT_EQ(h.logicalRateFromFactors(), 30u);
    VI vi;
    vi.width = 320;
    h.pushVI(vi, 320);
    h.pushVI(VI{}, 640);
    EXPECT_EQ(h.top().framebufferWidth, 640u);
    EXPECT_EQ(h.viIndex, 2);
}
