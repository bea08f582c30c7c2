// The extended command set: the game layer's pattern, how many commands each
// command takes, their effects, and the end of a raw list as a bound.
#include <gtest/gtest.h>

#include <cstring>

#include "lumir/lumir_state.h"
#include "lumir_test_renderer.h"

using namespace lumir_test;
using namespace Lumir;
using lumir_test::rdp::operator+;

namespace {

// First word of two uses: with EnableExt as the second word it switches the extended opcode on,
// with an address it becomes a probe.
constexpr uint32_t MarkerW0 = 0xE04B5A71;
constexpr uint32_t Ext = 0x64000000; // extended opcode 0x64
constexpr uint32_t EnableExt = 0x10000064;

// The index fills the low 24 bits below the opcode byte, so 0xFFFFFF is the largest that leaves
// the 0x64 intact.
rdp::Words ext(uint32_t index, uint32_t w1 = 0) { return {Ext | index, w1}; }
// The tests read 1 at the address once this command has run and 0 when it has not, so guest memory
// shows how far a list got.
rdp::Words probe(uint32_t address) { return {MarkerW0, address}; }

TEST(ExtendedCommands, GamePatternLoadsFloatViewAndProjectionAndBranchesBack) {
    TestRenderer r;
    // Matrices are row-major with the translation in row 3. Element [3][3] of view x projection is
    // 3 x 0 + 4 x 0 + 5 x -1 + 1 x 0 = -5; the opposite order would give 0, so the check below
    // tells the two apart.
    const float view[4][4] = {{1, 0, 0, 0}, {0, 0.5f, 0, 0}, {0, 0, 2, 0}, {3, 4, 5, 1}};
    const float proj[4][4] = {{1.5f, 0, 0, 0}, {0, 2, 0, 0}, {0, 0, -1, -1}, {0, 0, -2, 0}};
    r.image.writeFloatMatrix(0x9000, view);
    r.image.writeFloatMatrix(0x9100, proj);
    const double identity[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
    r.image.writeMatrix(0x9200, identity);

    // The inserted side list: view, projection, branch back after the jump.
    DisplayListAssembler side(r.image, 0xA000);
    // The return address skips the matrix, enable and jump commands of the main list, 8 bytes
    // each, and lands on the probe. Adding a command before the jump means changing the 24.
    side(Ext | 46, 0x9000)(Ext | 45, 0x9100)(0xDE010000, 0x8000 + 24);
    r.runList(0x8000, f3dex2::matrix(6, 0x9200) + rdp::Words{MarkerW0, EnableExt} + rdp::Words{0xDE010000, 0xA000} +
                          probe(0x9300));

    EXPECT_EQ(r.interpreter.extendedOpcode, 0x64);
    EXPECT_EQ(r.image.read32(0x9300), 1u) << "the list resumed after the branch";
    for (int i = 0; i < 4; i++)
        for (int j = 0; j < 4; j++) {
            EXPECT_EQ(r.state.rsp->extViewFloat[i][j], view[i][j]);
            EXPECT_EQ(r.state.rsp->extProjFloat[i][j], proj[i][j]);
        }
    // View applied first: the view's translation row reaches w through -1.
    EXPECT_FLOAT_EQ(r.state.rsp->extViewProj[3][3], -5.0f);
    EXPECT_TRUE(r.state.rsp->projectionChanged);
}

// The counts include the command itself: 3 means that two followers are swallowed, 1 that there
// are none.
TEST(ExtendedCommands, EachCommandTakesItsFollowingCommands) {
    struct Case {
        const char *name;
        uint32_t index;
        uint32_t commands;
    } cases[] = {
        {"texrectV1", 2, 3},       {"fillrectV1", 3, 2},         {"setViewportV1", 4, 2},
        {"setScissorV1", 5, 2},    {"setRectAlignV1", 6, 2},     {"setViewportAlignV1", 7, 2},
        {"setScissorAlignV1", 8, 3}, {"setRefreshRateV1", 9, 1}, {"matrixGroupV1", 12, 2},
        {"editGroupByAddressV1", 19, 2}, {"vertexV1", 20, 2},    {"pushViewportV1", 21, 1},
        {"matrixFloatV1", 48, 2},  {"setVertexSegmentV1", 49, 2}, {"noOp", 0, 1},
        {"print", 1, 1},           {"index 52", 52, 1},           {"index 0xFFFFFF", 0xFFFFFF, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TestRenderer r;
        rdp::Words list = rdp::Words{MarkerW0, EnableExt} + ext(c.index);
        // Followers are probes of 0x9400: any that runs as a command shows.
        for (uint32_t i = 1; i < c.commands; i++) list = list + probe(0x9400);
        // The two probes catch opposite errors. Swallowing too few commands lets a follower write
        // to 0x9400; swallowing too many eats the last probe and leaves 0x9300 at zero.
        r.runList(0x8000, list + probe(0x9300));
        EXPECT_EQ(r.image.read32(0x9400), 0u) << "a following command ran on its own";
        EXPECT_EQ(r.image.read32(0x9300), 1u) << "the command after it did not run";
    }
}

TEST(ExtendedCommands, CommandsSetTheirState) {
    TestRenderer r;
    // In ascending bit order the ten terms are the ten non-zero fields expected below, from
    // decompose at bit 2 and position at bit 3 up to lookAt at bit 24. Fields expected to be zero,
    // such as rotation, have no term.
    const uint32_t group = 1u << 2 | 1u << 3 | 2u << 7 | 1u << 9 | 1u << 13 | 2u << 15 | 1u << 19 | 1u << 20 |
                           2u << 22 | 1u << 24;
    r.image.write32(0x9800, 0x3F800000); // float 1.0 for the vertex segment
    // Negative halves go through uint16_t and then uint32_t, so the shift is unsigned: -8 becomes
    // 0xFFF8 and packs with 40 as 0xFFF80028.
    r.runList(0x8000, rdp::Words{MarkerW0, EnableExt} + ext(9, 30) + ext(18, 1) + ext(43, 2048) +
                          ext(50, uint32_t(uint16_t(-8)) << 16 | 40) + ext(51, 2) + ext(14, 1) + ext(15, 2) +
                          ext(47, 0) + ext(6, 100 | 200 << 12) + rdp::Words{uint32_t(uint16_t(-4)) << 16 | 8, 12} +
                          ext(8) + rdp::Words{0, 0} + rdp::Words{uint32_t(uint16_t(-16)) << 16 | 4, 640 << 16 | 480} +
                          ext(7, 1024) + rdp::Words{uint32_t(uint16_t(-2)) << 16 | 6, 0} + ext(12, 0x1234) +
                          rdp::Words{group, 0} + ext(49, 1 | 1 << 1) + rdp::Words{0x9800, 0x9804} +
                          ext(49, 0 | 3 << 1) + rdp::Words{0x9900, 0x9900});
    const State &s = r.state;
    EXPECT_EQ(s.refreshRate, 30);
    EXPECT_EQ(s.renderToRAM, 1);
    // The command's 2048 is in units of 1/1024.
    EXPECT_FLOAT_EQ(s.ditherNoiseStrength, 2.0f);
    // Wrap points are sent in quarters: -8 / 4 = -2 here and 40 / 4 = 10 for y.
    EXPECT_FLOAT_EQ(s.texcoordWrapPoint.x, -2.0f);
    EXPECT_FLOAT_EQ(s.texcoordWrapPoint.y, 10.0f);
    EXPECT_EQ(s.rdp->rectAspect, 2);
    EXPECT_EQ(s.rdp->extendedFlags, 1 | 2 << 1);
    EXPECT_TRUE(s.rsp->nonNearClipping) << "bit 0 clear turns near clipping off";

    const ExtendedAlignment &rect = s.rdp->rectAlign;
    EXPECT_EQ(rect.leftOrigin, 100);
    EXPECT_EQ(rect.rightOrigin, 200);
    EXPECT_EQ(rect.leftOffset, -4);
    EXPECT_EQ(rect.topOffset, 8);
    EXPECT_EQ(rect.bottomOffset, 12);
    // The rectangle alignment has one follower and no bounds, so this stays at INT32_MIN. The
    // scissor alignment takes a second follower, which supplies its four bounds.
    EXPECT_EQ(rect.leftBound, INT32_MIN);
    const ExtendedAlignment &scissor = s.rdp->scissorAlign;
    EXPECT_EQ(scissor.leftBound, -16);
    EXPECT_EQ(scissor.topBound, 4);
    EXPECT_EQ(scissor.rightBound, 640);
    EXPECT_EQ(scissor.bottomBound, 480);
    EXPECT_EQ(s.rsp->viewportAlignOrigin, 1024);
    EXPECT_EQ(s.rsp->viewportAlignOffsetX, -2);
    EXPECT_EQ(s.rsp->viewportAlignOffsetY, 6);

    const TransformGroup &g = s.rsp->modelViewGroups[s.rsp->modelViewGroupCount - 1];
    EXPECT_EQ(s.rsp->modelViewGroupCount, 1u) << "no push";
    EXPECT_EQ(g.id, 0x1234u);
    EXPECT_EQ(g.decompose, 1);
    EXPECT_EQ(g.position, 1);
    EXPECT_EQ(g.rotation, 0);
    EXPECT_EQ(g.scale, 2);
    EXPECT_EQ(g.skew, 1);
    EXPECT_EQ(g.perspective, 0);
    EXPECT_EQ(g.vertex, 1);
    EXPECT_EQ(g.tile, 2);
    EXPECT_EQ(g.ordering, 0);
    EXPECT_EQ(g.editable, 1);
    EXPECT_EQ(g.aspect, 1);
    EXPECT_EQ(g.texcoord, 2);
    EXPECT_EQ(g.lookAt, 1);

    // Only the two slots the RSP has are written; slot 3 is ignored.
    EXPECT_TRUE(s.rsp->vertexSegmentEnabled[1]);
    // Still 0x9800 and not 0x9900: the later command for slot 3 was not folded onto slot 1.
    EXPECT_EQ(s.rsp->vertexSegmentAddress[1], 0x9800u);
    EXPECT_EQ(s.rsp->vertexSegmentBase[1], 0x9804u);
    EXPECT_FALSE(s.rsp->vertexSegmentEnabled[0]);
}

TEST(ExtendedCommands, RawListsEndTheCommandsFollowers) {
    // A texture rectangle whose followers lie past the end of the raw list
    // draws nothing, although valid words follow in memory.
    for (const bool complete : {false, true}) {
        TestRenderer r;
        // Set directly, as this list holds no enabling marker. It has to equal the top byte of the
        // list's first word.
        r.interpreter.extendedOpcode = 0x01;
        r.state.rdp->setColorImage(0, 2, 320, 0x100000);
        const rdp::Words followers = rdp::Words{0, 32 << 16 | 32} + rdp::Words{0, 1024 << 16 | 1024};
        const rdp::Words list = rdp::Words{0x01000002, 0} + followers;
        // All 24 bytes are written in both rounds and only the end address differs, so a decoder
        // that read past the end would find usable followers and draw.
        for (size_t i = 0; i < list.size(); i++) r.image.write32(0x6000 + uint32_t(4 * i), list[i]);
        r.interpreter.processRDPLists(0x6000, 0x6000 + (complete ? 24 : 8));
        r.state.fullSync();
        EXPECT_EQ(r.workload().drawCallCount != 0 || r.workload().fbPairs[0].gameCallCount != 0, complete);
    }
}

} // namespace
