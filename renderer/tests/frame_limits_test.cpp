// A display list that loops until the interpreter's command limit keeps the
// frame's records within the per-frame limits: what fits is kept, the rest
// dropped with one message per kind and frame.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "child_process.hpp"
#include "lumir_test_renderer.h"

using namespace Lumir;
using lumir_test::TestRenderer;
using namespace lumir_test::rdp;

namespace {
// Each child writes the loop body and its closing branch here, while the list at 0x1000 holds the
// setup and then jumps here.
constexpr uint32_t LoopAddress = 0x10000;
constexpr uint32_t VertexAddress = 0x20000;
constexpr uint32_t TextureAddress = 0x30000;
constexpr uint32_t MatrixAddress = 0x40000; // zeros: any matrix makes a record

// F3DEX2: 32 vertices into slots 0-31; triangle of slots 0, 1, 2; branch.
const Words LoadVertices{0x01020040u, VertexAddress};
// Slots are encoded doubled: the bytes 00, 02 and 04 name slots 0, 1 and 2.
const Words Triangle{0x05000204u, 0};
// The 01 byte makes this a jump that pushes no return address, so repeating it does not deepen the
// display list stack.
const Words BranchToLoop{0xDE010000u, LoopAddress};

// The search resumes one character after each match, so overlapping matches count too: "aa" occurs
// twice in "aaa".
size_t occurrences(const std::string &text, const std::string &needle) {
    size_t n = 0;
    for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) n++;
    return n;
}

// Adds up the calls stored under each projection of each pair, an independent total to hold
// against the workload's own drawCallCount.
uint32_t gameCalls(const Workload &w) {
    uint32_t calls = 0;
    for (uint32_t i = 0; i < w.fbPairCount; i++) {
        const FramebufferPair &pair = w.fbPairs[i];
        for (uint32_t j = 0; j < pair.projectionCount; j++) calls += pair.projections[j].gameCallCount;
    }
    return calls;
}
} // namespace

TEST(FrameLimits, LoopingListsStopAtTheFrameLimits) {
    struct Case {
        const char *name;
        Words setup; // run once, then the loop body runs until the command limit
        Words body;
        const char *message;
        void (*check)(const Workload &w);
    } cases[] = {
        {"rectangles: one draw call each", colorImage(0, 2, 320, 0x80000) + otherMode(0x300000, 0) + fillColor(1),
         fillRect(0, 0, 16, 16),
         "[qrv][gbi] the frame holds its limit of 65536 draw calls; further ones are dropped\n",
         [](const Workload &w) {
             EXPECT_EQ(w.drawCallCount, State::MaxDrawCallsPerFrame);
             EXPECT_EQ(gameCalls(w), State::MaxDrawCallsPerFrame);
             EXPECT_EQ(w.drawData.triPosFloats.size(), size_t(State::MaxDrawCallsPerFrame) * 24);
             // Size alone would not show storage growing for dropped calls. The factor of two
             // leaves room for a vector that doubles as it grows.
             EXPECT_LE(w.fbPairs[0].projections[0].gameCalls.capacity(), 2 * size_t(State::MaxDrawCallsPerFrame));
         }},
        {"triangles of one draw call", colorImage(0, 2, 320, 0x80000) + LoadVertices, Triangle,
         "[qrv][gbi] the frame holds its limit of 262144 triangles; further ones are dropped\n",
         [](const Workload &w) {
             // The triangles must share one call: with one call each, the limit of 65536 draw
             // calls would be reached before that of 262144 triangles.
             EXPECT_EQ(w.drawCallCount, 1u);
             EXPECT_EQ(w.drawData.faceIndices.size(), 3 * size_t(State::MaxTrianglesPerFrame));
         }},
        {"vertex loads", {}, LoadVertices,
         "[qrv][gbi] the frame holds its limit of 262144 vertices; further ones are dropped\n",
         [](const Workload &w) {
             // Each load brings 32 vertices, so 8192 loads fill the 262144 places exactly and the
             // next load is the first to be dropped.
             EXPECT_EQ(w.drawData.worldIndices.size(), size_t(State::MaxVerticesPerFrame));
             EXPECT_EQ(w.drawData.posFloats.size(), 3 * size_t(State::MaxVerticesPerFrame));
         }},
        {"model-view matrix before each vertex", {}, Words{0xDA380003u, MatrixAddress, 0x01001002u, VertexAddress},
         "[qrv][gbi] the frame holds its limit of 16384 transform records; further ones are dropped\n",
         [](const Workload &w) {
             EXPECT_EQ(w.drawData.worldTransforms.size(), size_t(State::MaxTransformsPerFrame));
             // Record 0 is the frame's default entry: one vertex fewer.
             EXPECT_EQ(w.drawData.worldIndices.size(), size_t(State::MaxTransformsPerFrame) - 1);
         }},
        {"texture loads", textureImage(0, 2, 1, TextureAddress) + tile(7, 0, 2, 0, 0), loadBlock(7, 0, 0, 63, 0),
         "[qrv][gbi] the frame holds its limit of 65536 texture loads; further ones are dropped\n",
         [](const Workload &w) { EXPECT_EQ(w.drawData.loadOperations.size(), size_t(State::MaxLoadsPerFrame)); }},
    };
    for (const Case &c : cases) {
        // A child per case gives each its own error output, so the messages can be counted per
        // case. Its exit status tells which frame failed: 2 for the first, 3 for the second.
        const auto child = zarnet_test::run_in_child([&] {
            TestRenderer r;
            r.workload().begin(1);
            Words loop = c.body + BranchToLoop;
            // Words are four bytes apart: the two words of Triangle take 0x10000 and 0x10004, and
            // the branch back starts at 0x10008.
            for (size_t i = 0; i < loop.size(); i++) r.image.write32(LoopAddress + uint32_t(4 * i), loop[i]);
            r.runList(0x1000, c.setup + Words{0xDE010000u, LoopAddress});
            r.state.flush();
            // The child inherits the parent's failures: count its own.
            const auto failures = [] {
                // A passing EXPECT records no part, so the count changes only when a check fails.
                return ::testing::UnitTest::GetInstance()->current_test_info()->result()->total_part_count();
            };
            const int before = failures();
            c.check(r.workload());
            if (failures() != before) _exit(2);
            // The next frame starts empty and reports again.
            r.workload().begin(2);
            // The loop is still in the image, so only the setup list has to be run again.
            r.runList(0x1000, c.setup + Words{0xDE010000u, LoopAddress});
            r.state.flush();
            c.check(r.workload());
            if (failures() != before) _exit(3);
        });
        EXPECT_EQ(child.exit_status, 0) << c.name << "\n" << child.out;
        // Two means one message for each of the two frames, however many records were dropped.
        EXPECT_EQ(occurrences(child.err, c.message), 2u) << c.name << "\n" << child.err;
        // This prefix is common to the messages of all kinds, so a total of two also shows that no
        // other limit was reported.
        EXPECT_EQ(occurrences(child.err, "[qrv][gbi] the frame holds its limit"), 2u) << c.name;
    }
}
