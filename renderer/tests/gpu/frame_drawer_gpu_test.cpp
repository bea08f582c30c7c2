// The render thread's drawer on lavapipe, through the headless renderer's
// workload ring: two game frames whose camera moves, shown at twice the
// game's rate, give a displayed frame with the rectangle halfway between
// its two positions and one with it at the second; and the idle thread
// dispatches once asked to keep the GPU awake.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lumir/lumir_frame_drawer.h"
#include "lumir/lumir_workload_queue.h"
#include "lumir_guest_image.h"
#include "lumir_headless.h"
#include "lumir_headless_suite.h"
#include "lumir_test_renderer.h"

namespace {

using Lumir::testing::HeadlessFrame;
using Lumir::testing::HeadlessRequest;
using lumir_test::rdp::operator+;
namespace rdp = lumir_test::rdp;
namespace f3dex2 = lumir_test::f3dex2;
using lumir_test::combineHigh;
using lumir_test::combineLow;

constexpr uint32_t Width = 32, Height = 16;
constexpr uint32_t Image = 0x20000;
constexpr uint32_t NoDither = 3u << 6;
constexpr uint32_t CycleOne = NoDither, CycleFill = 3u << 20 | NoDither;

class FrameDrawerTest : public lumir_test::HeadlessSuite {
protected:
    // One display list per camera position, each clearing the image and
    // drawing the same rectangle: its projection moves the picture right
    // by 0, 4 and 8 pixels (a quarter of the clip space per step). Every
    // edge lies about half a pixel from the pixel centres.
    static constexpr uint32_t ListAt[3] = {0x1000, 0x1400, 0x1800};

    static lumir_test::GuestImage guest() {
        lumir_test::GuestImage g(1 << 20);
        g.writeViewport(0x2000, Width * 2, Height * 2, 511, Width * 2, Height * 2, 511);
        const double identity[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
        g.writeMatrix(0x2800, identity);
        const std::vector<uint8_t> colour = {0xF0, 0xC0, 0x20, 0xFF};
        g.writeVertex(0x3000, -44, -50, 0, 0, 0, colour);
        g.writeVertex(0x3010, 6, -50, 0, 0, 0, colour);
        g.writeVertex(0x3020, -44, 50, 0, 0, 0, colour);
        g.writeVertex(0x3030, 6, 50, 0, 0, 0, colour);
        for (uint32_t b = 0; b < 3; b++) {
            const double projection[4][4] = {
                {0.01, 0, 0, 0}, {0, 0.01, 0, 0}, {0, 0, 0.01, 0}, {0.25 * b, 0, 0, 1}};
            const uint32_t at = 0x2100 + 0x100 * b;
            g.writeMatrix(at, projection);
            const rdp::Words list =
                rdp::colorImage(0, 3, Width, Image) + rdp::scissor(0, 0, 0, Width << 2, Height << 2) +
                rdp::otherMode(CycleFill, 0) + rdp::fillColor(0x000000FF) +
                rdp::fillRect(0, 0, (Width - 1) << 2, (Height - 1) << 2) + rdp::otherMode(CycleOne, 0) +
                rdp::combine(combineLow(15, 31), combineHigh(15, 4, 7, 7, 7, 6)) +
                f3dex2::geometryMode(~0u, 0x200004) + f3dex2::viewport(0x2000) + f3dex2::matrix(4 | 2, at) +
                f3dex2::matrix(2, 0x2800) + f3dex2::vertex(4, 0, 0x3000) + f3dex2::tri2(0, 1, 2, 1, 3, 2) +
                rdp::Words{0xDF000000u, 0};
            for (size_t i = 0; i < list.size(); i++) g.write32(ListAt[b] + uint32_t(4 * i), list[i]);
        }
        return g;
    }

    static HeadlessFrame run(uint32_t first, std::vector<uint32_t> following, uint32_t targetRate, uint32_t gameRate) {
        lumir_test::GuestImage g = guest();
        HeadlessRequest request;
        request.rdram.resize(g.size());
        for (size_t a = 0; a < g.size(); a++) request.rdram[a] = g.data()[a ^ 3];
        request.list = HeadlessRequest::List::DisplayList;
        request.start = first;
        request.followingLists = std::move(following);
        request.framebufferAddress = Image;
        request.width = Width;
        request.height = Height;
        request.bitsPerPixel = 32;
        request.throughRing = true;
        request.targetRate = targetRate;
        request.gameRate = gameRate;
        HeadlessFrame frame;
        std::string error;
        EXPECT_TRUE(renderer->render(request, frame, error)) << error;
        return frame;
    }

    static std::string picture(const std::vector<uint8_t> &rgba) {
        std::string out;
        for (uint32_t y = 0; y < Height; y++) {
            for (uint32_t x = 0; x < Width; x++) out += rgba[4 * (y * Width + x)] > 128 ? '#' : '.';
            out += '\n';
        }
        return out;
    }
    static uint32_t differences(const std::vector<uint8_t> &a, const std::vector<uint8_t> &b) {
        if (a.size() != b.size()) return UINT32_MAX;
        uint32_t count = 0;
        for (size_t i = 0; i < a.size(); i += 4) {
            count += a[i] != b[i] || a[i + 1] != b[i + 1] || a[i + 2] != b[i + 2] || a[i + 3] != b[i + 3];
        }
        return count;
    }
};

// Two game frames at 60 shown at 120, the second's camera paired with the
// first's by matching: its first displayed frame, at weight 0.5, goes into
// the real target with the rectangle halfway; its second, at weight 1, into
// a generated target of its run with the rectangle where the game put it.
TEST_F(FrameDrawerTest, AGeneratedFrameShowsTheRectangleHalfwayBetweenItsGameFrames) {
    const HeadlessFrame halfway = run(ListAt[1], {}, 0, 0);
    const HeadlessFrame end = run(ListAt[2], {}, 0, 0);
    ASSERT_GT(differences(halfway.rgba, end.rgba), 8u) << "the two positions differ";

    const HeadlessFrame shown = run(ListAt[0], {ListAt[2]}, 120, 60);
    EXPECT_EQ(differences(shown.rgba, halfway.rgba), 0u) << picture(shown.rgba) << "\n" << picture(halfway.rgba);
    ASSERT_EQ(shown.generated.size(), 1u);
    EXPECT_EQ(differences(shown.generated[0], end.rgba), 0u) << picture(shown.generated[0]);
    Lumir::FrameDrawer &drawer = *renderer->ringDrawer();
    EXPECT_EQ(drawer.counters().frames, 4u);
    EXPECT_EQ(drawer.counters().submissions, 4u);

    // The present side reaches the generated target by its run's list.
    const uint32_t list = uint32_t(renderer->ringQueue()->previousWriteSlot().runSerial % 3);
    Lumir::RenderTarget *target = nullptr;
    ASSERT_TRUE(drawer.interpolationTarget(list, 0, target));
    EXPECT_NE(target, nullptr);
    EXPECT_FALSE(drawer.interpolationTarget(list, 1, target));

    // A rebuild drops the generated targets with every other target.
    drawer.destroyTargets();
    std::lock_guard lock(drawer.generatedMutex());
    for (uint32_t slot = 0; slot < 3; slot++) EXPECT_TRUE(drawer.generatedTargets(slot).empty());
}

TEST_F(FrameDrawerTest, TheIdleThreadDispatchesWhileAsked) {
    run(ListAt[0], {}, 0, 0);
    Lumir::WorkloadQueue &queue = *renderer->ringQueue();
    const Lumir::FrameDrawer &drawer = *renderer->ringDrawer();
    EXPECT_EQ(drawer.idleDispatches(), 0u);
    queue.setIdleActive(true);
    for (uint64_t seen = drawer.idleDispatches(); seen < 3; seen = drawer.idleDispatches()) {
        drawer.waitIdleDispatchAfter(seen);
    }
    queue.setIdleActive(false);
}

} // namespace
