/*
 * Drives the RSP half of the renderer state directly with setter calls and checks the fields those
 * calls leave behind. Guest records are first written into a small memory image, and the RSP then
 * reads them by address, so the expected values follow from the record bytes plus any segment,
 * alignment or colour image set beforehand. Change flags and draw status are cleared just before
 * the step under test, because a flag left over from setup would hide a missing or an extra mark.
 * Rejected calls are checked by the state they leave untouched.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "child_process.hpp"
#include "lumir_test_renderer.h"

using namespace Lumir;
using lumir_test::GuestImage;
using lumir_test::TestRenderer;

namespace {
// Member order matters: state is built from image's pointer and size, and rsp binds to an object
// that state owns, so both earlier members must already exist. Guest memory is 1 MiB, which puts
// the end at 0x100000.
struct Bare {
    GuestImage image{1 << 20};
    State state{image.data(), image.size()};
    RSP &rsp = *state.rsp;
};
} // namespace

TEST(RSPState, SegmentedAddressesInThreeForms) {
    struct Case {
        bool extended;
        uint32_t segment, base, address;
        // The three results differ in their low bits and in wrapping. 0x06001234 picks segment 6
        // and offset 0x1234, giving 0x00101234; masked drops bit 2 and gives 0x00101230, while
        // maskedPD keeps it.
        uint32_t plain, masked, maskedPD;
    } cases[] = {
        {false, 6, 0x00100000, 0x06001230, 0x00101230, 0x00101230, 0x00101230},
        {false, 6, 0x00100000, 0x06001234, 0x00101234, 0x00101230, 0x00101234},
        // Extended addressing: bit 31 means unsegmented, masked to 31 bits.
        {true, 0, 0x00001000, 0x80400000, 0x80400000, 0x00400000, 0x00400000},
        // Without it the same address is segment 0's.
        {false, 0, 0x00001000, 0x80400000, 0x00401000, 0x00401000, 0x00401000},
        // A segment base with bit 31 set makes an extended translation.
        {true, 1, 0x80000000, 0x01000010, 0x80000010, 0x00000010, 0x00000010},
        {false, 1, 0x80000000, 0x01000010, 0x80000010, 0x00000010, 0x00000010},
        // Translations past 16 MiB wrap inside it.
        {false, 2, 0x00FFFFF0, 0x02000024, 0x01000014, 0x00000010, 0x00000014},
    };
    for (const Case &c : cases) {
        // A fresh state for each row keeps one row's segment base and addressing mode from leaking
        // into the next.
        Bare b;
        b.state.setExtendedRDRAM(c.extended);
        b.rsp.setSegment(c.segment, c.base);
        EXPECT_EQ(b.rsp.fromSegmented(c.address), c.plain) << std::hex << c.address;
        EXPECT_EQ(b.rsp.fromSegmentedMasked(c.address), c.masked) << std::hex << c.address;
        EXPECT_EQ(b.rsp.fromSegmentedMaskedPD(c.address), c.maskedPD) << std::hex << c.address;
    }
}

TEST(RSPState, ModeStacksAreBoundedAndPopsMark) {
    Bare b;
    b.state.drawStatus.reset();
    b.rsp.popGeometryMode(); // size 1: nothing
    EXPECT_FALSE(b.state.drawStatus.isChanged());
    b.rsp.setGeometryMode(0x4);
    // The stack starts with one entry, so 15 of these pushes take effect and the last five are
    // dropped at the limit of 16.
    for (int i = 0; i < 20; i++) b.rsp.pushGeometryMode();
    EXPECT_EQ(b.rsp.geometryModeStackSize, 16);
    // Clears the default bit in the top entry alone. The copy below still holds 0x00800004, which
    // is what the pop further down must bring back.
    b.rsp.clearGeometryMode(0x00800000);
    EXPECT_EQ(b.rsp.geometryMode(), 0x4u);
    b.state.drawStatus.reset();
    b.rsp.pushGeometryMode(); // full: nothing, no mark
    EXPECT_FALSE(b.state.drawStatus.isChanged());
    b.rsp.popGeometryMode();
    EXPECT_EQ(b.rsp.geometryModeStackSize, 15);
    EXPECT_EQ(b.rsp.geometryMode(), 0x00800004u);
    EXPECT_TRUE(b.state.drawStatus.isChanged(DrawAttribute::GeometryMode));
    // The first argument is the mask of bits to keep, the second the bits to set: 0x00800004 &
    // 0x00800000 | 0x10 gives 0x00800010.
    b.rsp.modifyGeometryMode(0x00800000, 0x10);
    EXPECT_EQ(b.rsp.geometryMode(), 0x00800010u);

    // Other mode: partial writes clear their field, OR the data in unmasked
    // and hand both words to the rasteriser; a pop restores the words below.
    b.rsp.setOtherMode(0x00FF0000, 0x000000FF);
    b.rsp.pushOtherMode();
    // Two bits starting at bit 3 are cleared, turning 0xFF into 0xE7. The data's bit 8 lies
    // outside that field and still gets through, giving 0x1E7.
    b.rsp.setOtherModeL(2, 3, 0x100);
    EXPECT_EQ(b.state.rdp->otherMode.L, 0x1E7u);
    EXPECT_EQ(b.state.rdp->otherMode.H, 0x00FF0000u);
    b.rsp.setOtherModeH(4, 16, 0x00030000);
    EXPECT_EQ(b.state.rdp->otherMode.H, 0x00F30000u);
    b.rsp.setOtherModeH(32, 0, 0x5); // a whole word
    EXPECT_EQ(b.state.rdp->otherMode.H, 0x5u);
    b.rsp.popOtherMode();
    // The struct takes the low word first, whereas setOtherMode takes the high word first.
    EXPECT_EQ(b.state.rdp->otherMode, (interop::OtherMode{0x000000FF, 0x00FF0000}));
    b.rsp.popOtherMode(); // last entry stays
    EXPECT_EQ(b.rsp.otherModeStackSize, 1);
}

TEST(RSPState, LookAtTextureFogAndClipRatios) {
    Bare b;
    struct Case {
        int8_t x, y, z;
        float ex, ey, ez;
    } cases[] = {{0, 0, 127, 0, 0, 1}, {0, 0, 0, 0, 0, 0}, {3, 4, 0, 0.6f, 0.8f, 0}, {-128, 0, 0, -1, 0, 0}};
    for (const Case &c : cases) {
        // The direction is three signed bytes at offset 8 of the record, normalised on reading:
        // (3, 4, 0) has length 5 and becomes (0.6, 0.8, 0). A zero vector must stay zero instead
        // of being divided by its length.
        b.image.writeConsoleBytes(0x2008, {uint8_t(c.x), uint8_t(c.y), uint8_t(c.z)});
        b.rsp.lookAtChanged = false;
        b.rsp.setLookAt(0, 0x2000);
        EXPECT_FLOAT_EQ(b.rsp.lookAtX.x, c.ex);
        EXPECT_FLOAT_EQ(b.rsp.lookAtX.y, c.ey);
        EXPECT_FLOAT_EQ(b.rsp.lookAtX.z, c.ez);
        EXPECT_TRUE(b.rsp.lookAtChanged);
    }
    b.image.writeConsoleBytes(0x2008, {0, 0, 127});
    b.rsp.setLookAt(1, 0x2000);
    EXPECT_EQ(b.rsp.lookAtY.z, 1.0f);
    // Index 1 writes the other vector, so this one still holds the result of the last table row.
    EXPECT_EQ(b.rsp.lookAtX.x, -1.0f);

    b.rsp.setTexture(3, 7, 1, 0x8000, 0xFFFF);
    EXPECT_EQ(b.rsp.textureLevels, 8);
    EXPECT_EQ(b.rsp.textureTile, 3);
    b.rsp.setFog(-256, 512);
    EXPECT_EQ(b.rsp.fogMultiplier, -256.0f);
    EXPECT_EQ(b.rsp.fogOffset, 512.0f);

    b.rsp.setClipRatioAll(2);
    // Setting one ratio for all edges stores it negated for this edge, while the single-edge
    // setter below stores its value as given.
    EXPECT_EQ(b.rsp.clipRatios[3], -2);
    b.rsp.viewportChanged = false;
    b.rsp.setClipRatioEdge(4, 9); // no fifth edge
    EXPECT_FALSE(b.rsp.viewportChanged);
    b.rsp.setClipRatioEdge(1, 9);
    EXPECT_EQ(b.rsp.clipRatios[1], 9);

    // Light records: 16 guest bytes copied; the colour writes both words.
    for (uint32_t i = 0; i < 4; i++) b.image.write32(0x3000 + 4 * i, 0x11111111u * (i + 1));
    b.rsp.setLight(7, 0x3000);
    // Byte 12 opens the fourth word, 0x44444444. Its four bytes are equal, so the check does not
    // depend on byte order.
    EXPECT_EQ(b.rsp.lights[7][12], 0x44);
    b.rsp.setLightColor(7, 0xAABBCCDD);
    uint32_t words[2];
    std::memcpy(words, b.rsp.lights[7], 8);
    EXPECT_EQ(words[0], 0xAABBCCDDu);
    EXPECT_EQ(words[1], 0xAABBCCDDu);
    b.rsp.lightsChanged = false;
    b.rsp.setLightColor(8, 1); // no ninth record
    EXPECT_FALSE(b.rsp.lightsChanged);
}

TEST(RSPState, ViewportReadsTheConsoleRecordWithAlignment) {
    Bare b;
    // The width of 320 must be known before the viewport is read, because origin 1024 shifts it by
    // that width: 320 pixels are 1280 quarter-pixels.
    b.state.rdp->setColorImage(0, 2, 320, 0x100000);
    const int16_t record[8] = {640, 480, 511, 0, 640, 480, 511, 0};
    for (uint32_t i = 0; i < 8; i++) b.image.write16(0x4000 + 2 * i, uint16_t(record[i]));
    b.rsp.setViewportAlign(1024, 4, -8);
    b.rsp.setViewport(0x4000);
    const interop::RSPViewport &v = b.rsp.viewportStack[0];
    EXPECT_EQ(v.scale.x, 160.0f);
    EXPECT_EQ(v.scale.y, 120.0f);
    EXPECT_EQ(v.scale.z, 511.0f / 1024.0f);
    EXPECT_EQ(v.translate.x, (640.0f + 1280.0f + 4.0f) / 4.0f); // moved by the full width
    EXPECT_EQ(v.translate.y, (480.0f - 8.0f) / 4.0f);
    EXPECT_EQ(b.rsp.viewportOrigins[0], 1024);
    EXPECT_TRUE(b.rsp.viewportChanged);

    b.rsp.pushViewport();
    b.rsp.viewportChanged = false;
    // Explicit alignment arguments replace the stored ones, and origin 0x800 adds no shift, so x
    // is 640 / 4 = 160. The write goes to the pushed entry, leaving entry 0 for the pop to
    // uncover.
    b.rsp.setViewport(0x4000, 0x800, 0, 0);
    EXPECT_EQ(b.rsp.viewportStack[1].translate.x, 160.0f);
    b.rsp.popViewport();
    EXPECT_EQ(b.rsp.viewportStackSize, 1);
    EXPECT_EQ(b.rsp.viewportStack[0].translate.x, (640.0f + 1280.0f + 4.0f) / 4.0f);
}

TEST(RSPState, ResetRestoresTaskDefaultsAndKeepsTheRest) {
    Bare b;
    b.rsp.setSegment(3, 0x1234);
    b.rsp.setGeometryMode(0xF);
    b.rsp.pushGeometryMode();
    b.rsp.setOtherMode(1, 2);
    b.rsp.setObjRenderMode(0x55);
    b.rsp.forcedKey = 0x99;
    b.rsp.setClipRatioAll(3);
    b.rsp.setVertexSegmentV1(true, 1, 0x500, 0x600);
    b.rsp.forceBranch(true);
    b.rsp.setViewportAlign(512, 1, 1);
    // Cleared so that the mark seen after the reset can come from nothing but the reset.
    b.rsp.fogChanged = false;
    b.rsp.reset();
    EXPECT_EQ(b.rsp.segments[3], 0u);
    EXPECT_EQ(b.rsp.geometryModeStackSize, 1);
    EXPECT_EQ(b.rsp.geometryMode(), 0x00800000u);
    EXPECT_EQ(b.rsp.otherModeStack[0].high, 0x00080CFFu);
    EXPECT_EQ(b.rsp.otherModeStack[0].low, 0u);
    EXPECT_EQ(b.rsp.clipRatios[0], 1);
    EXPECT_EQ(b.rsp.clipRatios[2], -1);
    EXPECT_FALSE(b.rsp.vertexSegmentEnabled[1]);
    EXPECT_FALSE(b.rsp.forceBranchFlag);
    EXPECT_EQ(b.rsp.viewportAlignOrigin, 0x800);
    EXPECT_EQ(b.rsp.viewportOrigins[0], 0x800);
    EXPECT_EQ(b.rsp.pairProjectionIndex, -1);
    EXPECT_TRUE(b.rsp.fogChanged);
    EXPECT_TRUE(b.rsp.lookAtChanged);
    EXPECT_EQ(b.rsp.modelViewGroupCount, 1u);
    EXPECT_EQ(b.rsp.modelViewGroups[0].id, TransformGroup::AutomaticId);
    EXPECT_EQ(b.rsp.extViewProj, float4x4::identity());
    EXPECT_EQ(b.rsp.modelViewStack[0], float4x4{}); // zero, not identity
    EXPECT_EQ(b.rsp.objRenderMode, 0x55u);
    EXPECT_EQ(b.rsp.forcedKey, 0x99u);
}

TEST(RSPState, NearClippingSwitchFlushesOnlyOnChange) {
    TestRenderer r;
    r.state.rdp->setColorImage(0, 2, 320, 0x100000);
    r.state.rdp->fillRect(0, 0, 40, 40); // pending: two triangles
    r.state.rsp->setNoN(false);
    EXPECT_EQ(r.workload().drawCallCount, 0u);
    // The pending rectangle has to be flushed before the switch takes effect, so its recorded call
    // still carries the old value, 0.
    r.state.rsp->setNoN(true);
    EXPECT_EQ(r.workload().drawCallCount, 1u);
    EXPECT_EQ(r.workload().fbPairs[0].projections[0].gameCalls[0].callDesc.NoN, 0);
    EXPECT_TRUE(r.state.rsp->nonNearClipping);
}

TEST(RSPState, OutOfRangeIndicesAndGuestReadsAreIgnored) {
    Bare b;
    b.rsp.setVertexColorPD(0x40);
    b.rsp.setVertexSegmentV1(true, 2, 0x1000, 0x2000); // only slots 0 and 1 exist
    EXPECT_FALSE(b.rsp.vertexSegmentEnabled[0] || b.rsp.vertexSegmentEnabled[1]);
    // The rejected slot 2 write must not have spilled into this neighbouring setting.
    EXPECT_EQ(b.rsp.pdVertexColorBase, 0x40u);
    b.rsp.setVertexSegmentV1(true, 1, 0x1000, 0x2000);
    EXPECT_TRUE(b.rsp.vertexSegmentEnabled[1]);
    EXPECT_EQ(b.rsp.vertexSegmentBase[1], 0x2000u);

    // Records that lie past guest memory are skipped, each kind reported once.
    const auto child = zarnet_test::run_in_child([] {
        Bare c;
        // This base is far beyond the 1 MiB image, so reads through segment 5 fall outside it.
        c.rsp.setSegment(5, 0xF00000);
        c.rsp.lightsChanged = false;
        c.rsp.viewportChanged = false;
        c.rsp.lookAtChanged = false;
        c.rsp.setLight(0, 0x05000000);
        c.rsp.setLight(1, 0x05000010);
        c.rsp.setViewport(0x05000000);
        c.rsp.setLookAt(0, 0x0500FFF8);
        // The record starts 8 bytes before the end and runs to 0x100008, so a check of its start
        // address alone would accept it.
        c.rsp.setSegment(6, 0xFFFF8); // a record straddling the end
        c.rsp.setLight(0, 0x06000000);
        // The child reports through its exit status, since a failed expectation there would not
        // reach the parent's test result.
        if (c.rsp.lightsChanged || c.rsp.viewportChanged || c.rsp.lookAtChanged) _exit(1);
    });
    EXPECT_EQ(child.exit_status, 0);
    EXPECT_EQ(child.err,
              "[qrv][gbi] light command reads outside guest memory (offset 0xF00000, 16 bytes); skipped\n"
              "[qrv][gbi] viewport command reads outside guest memory (offset 0xF00000, 16 bytes); skipped\n"
              "[qrv][gbi] look-at command reads outside guest memory (offset 0xF0FFF8, 12 bytes); skipped\n");
}
