// The end of a frame without a GPU: per-call parameters and materials, tile
// checks with their warnings and the texture of a dropped tile copy, the
// hand-over to a fake workload queue with the next workload begun and the
// extended state reset, pair resolution and the multisampling rebuild.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "lumir/lumir_preset_draw_call.h"
#include "lumir/lumir_preset_lights.h"
#include "lumir/lumir_preset_material.h"
#include "lumir/lumir_render_flags.h"
#include "lumir/lumir_render_target_manager.h"
#include "lumir/lumir_state.h"
#include "lumir_test_renderer.h"

using namespace Lumir;
using namespace lumir_test::rdp;
namespace rdp = lumir_test::rdp;

namespace {

// Address shared by the tests' colour images, and by the pair and render target that two tests
// build by hand.
constexpr uint32_t ColorA = 0x40000;
// Both bits of the cycle type field, which starts at bit 20 of the other mode's high word. It is
// therefore passed as the first argument of otherMode, while the depth and blender bits go in the
// second.
constexpr uint32_t Fill = 0x300000;
// Colour a of the one-cycle mode's cycle is TEXEL0 (the command's first word).
constexpr uint32_t CombineTexel0 = 1u << 5;
constexpr uint32_t DecalZ = 3u << 10;
constexpr uint32_t DepthCompare = 0x10;

// Two slots are enough here because no other thread reads them. The state fills writeSlot() until
// the end of the frame, then advanceToNextWorkload() records the slot and flips to the other one.
// A closed workload stays readable through slots[] until the next hand-over, which makes its slot
// the one being filled again.
struct FakeWorkloadQueue : WorkloadQueueAccess {
    Workload slots[2];
    uint32_t cursor = 0;
    struct HandOver {
        uint64_t workloadId;
        uint64_t submissionFrame;
        uint32_t gameRate;
    };
    // Values are copied, not referenced, since the slot they come from is begun afresh two
    // hand-overs later at the latest.
    std::vector<HandOver> handedOver;

    Workload &writeSlot() override { return slots[cursor]; }
    uint32_t writeCursor() const override { return cursor; }
    void advanceToNextWorkload() override {
        // Recorded before the cursor moves; after the flip slots[cursor] would be the next
        // workload, not the one just closed.
        handedOver.push_back({slots[cursor].workloadId, slots[cursor].submissionFrame, slots[cursor].gameRate});
        cursor ^= 1;
    }
    Workload &previousWriteSlot() override { return slots[cursor ^ 1]; }
    void repeatLastWorkload() override {}
    void waitForWorkloadId(uint64_t) override {}
    void waitForIdle() override {}
};

// A 16-bit RGBA tile of 32x32 texels at TMEM 0, clamped on both axes.
rdp::Words texturedRect(uint32_t otherModeL) {
    // Coordinates have two fraction bits: 31 * 4 is texel 31, and 40 to 168 is pixel 10 to 42, so
    // 32 pixels. The step 1024 is one texel per pixel, which makes the rectangle read texels 0 to
    // 31, the whole tile. A tile line of 8 words is 64 bytes, one row of 32 texels at 2 bytes
    // each.
    return rdp::otherMode(0, otherModeL) + rdp::combine(CombineTexel0, 0) + rdp::tile(0, 0, 2, 8, 0, 2, 0, 2, 0) +
           rdp::tileSize(0, 0, 0, 31 * 4, 31 * 4) + rdp::texRectRaw(false, 0, 40, 40, 168, 168, 0, 0, 1024, 1024);
}

} // namespace

// Three rectangles in one pair: a fill, a textured one with decal depth and depth compare, and a
// textured one with neither. Each expected difference between the entries of the per-call arrays
// comes from one of these settings.
TEST(FullSync, EveryCallGetsItsParametersFlagsAndMaterialDefaults) {
    lumir_test::TestRenderer r;
    r.runRaw(0x6000, rdp::colorImage(0, 2, 320, ColorA) + rdp::otherMode(Fill, 0) + rdp::fillRect(0, 0, 636, 236) +
                         texturedRect(DecalZ | DepthCompare) + texturedRect(0) + rdp::fullSync());
    const Workload &w = r.workload();
    const DrawData &data = w.drawData;
    ASSERT_EQ(w.fbPairCount, 1u);
    const FramebufferPair &pair = w.fbPairs[0];
    // Flattens the projections in draw order, so that index i here is also the index into the
    // per-call arrays of the draw data. The test does not depend on how the calls are split over
    // projections.
    std::vector<const GameCall *> calls;
    for (uint32_t j = 0; j < pair.projectionCount; j++) {
        for (uint32_t k = 0; k < pair.projections[j].gameCallCount; k++) calls.push_back(&pair.projections[j].gameCalls[k]);
    }
    ASSERT_EQ(calls.size(), 3u);
    // The sizes are asserted, not just expected, because the loop below indexes these arrays with
    // i.
    ASSERT_EQ(data.rdpParams.size(), 3u);
    ASSERT_EQ(data.renderParams.size(), 3u);
    ASSERT_EQ(data.extraParams.size(), 3u);
    uint32_t rawVertices = 0;
    for (size_t i = 0; i < calls.size(); i++) {
        SCOPED_TRACE(i);
        const GameCall &call = *calls[i];
        EXPECT_EQ(call.rectIndexStart, rawVertices) << "raw vertices counted call by call";
        // Three vertices for each triangle, so a call of two triangles moves the start expected of
        // the next call by 6.
        rawVertices += 3 * call.callDesc.triangleCount;
        EXPECT_EQ(call.shaderDesc.flags, data.renderParams[i].flags);
        EXPECT_EQ(call.shaderDesc.otherMode.L, call.callDesc.otherMode.L);
        // Compares raw bytes from primColor on. This holds only while the fields following it in
        // the call description have the same order and layout as RDPParams; a field put between
        // them on one side breaks it.
        EXPECT_EQ(std::memcmp(&data.rdpParams[i], &call.callDesc.primColor, sizeof(interop::RDPParams)), 0);
        EXPECT_TRUE(call.shaderDesc.flags & 1u) << "a rectangle projection";
        EXPECT_EQ(bool(call.shaderDesc.flags & (1u << 17)), i > 0) << "texture 0 read by the textured calls only";
        EXPECT_EQ(data.extraParams[i].specularExponent, 5.0f);
        EXPECT_EQ(data.extraParams[i].shadowRayBias, 1.0f);
    }
    // Decal depth biases; without depth compare and update a call lights
    // itself and no light group reaches it.
    EXPECT_FLOAT_EQ(data.extraParams[1].depthDecalBias, 0.02f);
    EXPECT_FLOAT_EQ(data.extraParams[1].depthOrderBias, 0.02f);
    // Depth compare alone is enough for call 1 to be reached by every light group; it has no depth
    // update.
    EXPECT_EQ(data.extraParams[1].lightGroupMaskBits, 0xFFFFFFFFu);
    EXPECT_EQ(data.extraParams[2].selfLight.x, 1.0f);
    EXPECT_EQ(data.extraParams[2].lightGroupMaskBits, 0u);
    // Call 2 lacks the decal bits, so the bias seen on call 1 must come from its depth mode and
    // not from being textured.
    EXPECT_EQ(data.extraParams[2].depthDecalBias, 0.0f);
    // The textured calls' tiles got the hash of what their TMEM holds.
    const DrawCall &textured = calls[1]->callDesc;
    ASSERT_EQ(textured.tileCount, 1u);
    // No load command ran in this frame, so the hash covers TMEM as it stood. It still has to be
    // non-zero.
    EXPECT_NE(data.callTiles[textured.tileIndex].tmemHashOrID, 0u);
}

TEST(FullSync, EachCallHashesWhatItsOwnLoadsLeaveInTMEM) {
    // Calls loading A | A | B | A | B then A | A then B | A: the end of the
    // frame rebuilds TMEM call by call, and a call whose one load is the
    // load the last replay ended with keeps TMEM as it is. Every A call must
    // hash as A, whatever came before it.
    constexpr uint32_t TexA = 0xA0000, TexB = 0xA8000;
    lumir_test::TestRenderer r;
    // 2048 bytes are 32 x 32 texels of 2 bytes, exactly what one load reads. The two patterns
    // differ from the first byte on, 1 against 3, so the textures cannot hash alike by having the
    // same contents.
    for (uint32_t i = 0; i < 2048; i++) {
        r.image.write8(TexA + i, uint8_t(i * 7 + 1));
        r.image.write8(TexB + i, uint8_t(i * 11 + 3));
    }
    // Loads through tile 7 to TMEM 0 with the same line of 8 words that tile 0 uses in
    // texturedRect, so the rectangle drawn next samples just what was loaded.
    const auto load = [](uint32_t address) {
        return rdp::textureImage(0, 2, 32, address) + rdp::tile(7, 0, 2, 8, 0) + rdp::loadTile(7, 0, 0, 31 << 2, 31 << 2);
    };
    // The second call repeats the load that the replay before it ended with, the case where TMEM
    // may be kept. The fifth call loads B then A, the sixth A then B, so only the last load of
    // each may count. The seventh has a single load of A, but the replay before it ended with B,
    // so A has to be loaded again.
    r.runRaw(0x6000, rdp::colorImage(0, 2, 320, ColorA) + load(TexA) + texturedRect(0) + load(TexA) +
                         texturedRect(0) + load(TexB) + texturedRect(0) + load(TexA) + texturedRect(0) + load(TexB) +
                         load(TexA) + texturedRect(0) + load(TexA) + load(TexB) + texturedRect(0) + load(TexA) +
                         texturedRect(0) + rdp::fullSync());
    const Workload &w = r.workload();
    ASSERT_EQ(w.fbPairCount, 1u);
    std::vector<uint64_t> hashes;
    const FramebufferPair &pair = w.fbPairs[0];
    for (uint32_t j = 0; j < pair.projectionCount; j++) {
        for (uint32_t k = 0; k < pair.projections[j].gameCallCount; k++) {
            const DrawCall &call = pair.projections[j].gameCalls[k].callDesc;
            // Each call has its single tile, so one hash per call is collected and the positions
            // in the list are the call numbers.
            ASSERT_EQ(call.tileCount, 1u);
            hashes.push_back(w.drawData.callTiles[call.tileIndex].tmemHashOrID);
        }
    }
    ASSERT_EQ(hashes.size(), 7u);
    // Calls 0 and 2 serve as references: the first load of A and the first load of B.
    const uint64_t a = hashes[0], b = hashes[2];
    // Without this the comparison below would also pass if every call got the same hash.
    EXPECT_NE(a, b);
    EXPECT_EQ(hashes, (std::vector<uint64_t>{a, a, b, a, a, b, a}));
}

TEST(FullSync, ABlenderWithoutAFastPathWarnsInDeveloperModeOnly) {
    // Two cycles with force blend; the first cycle blends the framebuffer
    // colour with a numerator that can overflow, and no approximation fits.
    constexpr uint32_t TwoCycle = 1u << 20, ForceBlend = 0x4000;
    // Also used as a mask further down to find the offending call again; the fill call has a low
    // word of 0 and cannot match it.
    constexpr uint32_t Blender = 1u << 30 | 1u << 18;
    // The same frame runs in both modes on a fresh renderer, so the configuration is the only
    // difference and no warning carries over from one pass to the next.
    for (const bool developer : {true, false}) {
        SCOPED_TRACE(developer ? "developer" : "player");
        lumir_test::TestRenderer r;
        UserConfiguration user;
        user.developerMode = developer;
        State::External external;
        external.userConfig = &user;
        r.state.setup(external);
        r.runRaw(0x6000, rdp::colorImage(0, 2, 320, ColorA) + rdp::otherMode(Fill, 0) +
                             rdp::fillRect(0, 0, 636, 236) + rdp::otherMode(TwoCycle, Blender | ForceBlend) +
                             rdp::texRectRaw(false, 0, 8 << 2, 8 << 2, 16 << 2, 16 << 2, 0, 0, 1024, 1024) +
                             rdp::fullSync());
        const Workload &w = r.workload();
        // Asserted so that reading warning 0 below stays within the list.
        ASSERT_EQ(w.commandWarnings.size(), developer ? 1u : 0u);
        if (!developer) continue;
        const CommandWarning &warning = w.commandWarnings[0];
        EXPECT_EQ(warning.type, uint32_t(CommandWarning::Call));
        EXPECT_EQ(warning.message, "Unable to provide a fast rendering path for blender with non-standard behavior. "
                                   "The render mode might not be intentional.");
        // The second call of the pair's only projection.
        EXPECT_EQ(warning.indices[0], 0u);
        const FramebufferPair &pair = w.fbPairs[0];
        // The indices lead from the pair to the projection to the call. Both are checked against
        // their counts before they are used, so a wrong index fails the test instead of reading
        // past the arrays.
        const uint32_t projection = warning.indices[1];
        ASSERT_LT(projection, pair.projectionCount);
        ASSERT_LT(warning.indices[2], pair.projections[projection].gameCallCount);
        EXPECT_EQ(pair.projections[projection].gameCalls[warning.indices[2]].callDesc.otherMode.L & Blender, Blender);
    }
}

// The libraries are linked by name: the draw call preset names a material preset, and a call
// matching the key takes that material. The fill call is drawn before the combiner is set and must
// stay unmatched, which gives the test its counterpart without a material.
TEST(FullSync, PresetsGiveMaterialsAndFrameLights) {
    lumir_test::TestRenderer r;
    PresetLightsLibrary lights;
    lights.presets["room"].lights["lamp"].description.position = {1, 2, 3};
    // One light is switched off by itself, while the one in "away" is on but belongs to a preset
    // that is off. Both ways of disabling must keep a light out of the frame.
    lights.presets["room"].lights["off"].enabled = false;
    lights.presets["away"].enabled = false;
    lights.presets["away"].lights["x"].description.position = {9, 9, 9};
    PresetMaterialLibrary materials;
    materials.presets["shiny"].description.roughnessFactor = 0.75f;
    // The attribute bits say which fields of the description the material sets; roughnessFactor is
    // the only one marked here.
    materials.presets["shiny"].description.enabledAttributes = MaterialAttribute::RoughnessFactor;
    materials.presets["shiny"].interpolationEnabled = false;
    PresetDrawCallLibrary calls;
    PresetDrawCall &preset = calls.presets["textured"];
    // The key holds the combine command's whole first word, with the opcode in its top byte, and
    // not just the colour bits.
    preset.key.combineL = 0xFC000000u | CombineTexel0;
    preset.key.combineH = 0xFFFF;
    // One bit per draw attribute. With only Combine set, the other fields of the key are left at
    // their defaults and take no part in the match.
    preset.mask.attribute = 1ull << uint32_t(DrawAttribute::Combine);
    preset.materialPresetName = "shiny";
    State::External external;
    external.presetLightsLibrary = &lights;
    external.presetMaterialLibrary = &materials;
    external.presetDrawCallLibrary = &calls;
    r.state.setup(external);
    // The override is checked on call 0, which has no material, so the 0.5 found there cannot come
    // from a preset.
    r.state.overrideExtraParam = true;
    r.state.extraParamOverride = 0.5f;

    r.runRaw(0x6000, rdp::colorImage(0, 2, 320, ColorA) + rdp::otherMode(Fill, 0) + rdp::fillRect(0, 0, 636, 236) +
                         texturedRect(0) + rdp::fullSync());
    const Workload &w = r.workload();
    ASSERT_EQ(w.drawData.extraParams.size(), 2u);
    EXPECT_EQ(w.drawData.extraParams[0].roughnessFactor, 0.0f);
    EXPECT_EQ(w.drawData.extraParams[1].roughnessFactor, 0.75f);
    EXPECT_EQ(w.drawData.extraParams[0].rspLightDiffuseMix, 0.5f) << "the developer override";
    // The textured rectangle is drawn last, so it is the last call of the last projection.
    const Projection &last = w.fbPairs[0].projections[w.fbPairs[0].projectionCount - 1];
    EXPECT_FALSE(last.gameCalls[last.gameCallCount - 1].interpolationEnabled) << "the material's switch";
    ASSERT_EQ(w.pointLights.size(), 1u) << "enabled lights of enabled presets";
    // Tells the lamp at z 3 from the light of the disabled preset at z 9.
    EXPECT_EQ(w.pointLights[0].position.z, 3.0f);
}

// Tiles are edited between drawing and the end of the frame, as the draws
// would have left them.
TEST(FullSync, TileChecksWarnAndDropCopiesThatDoNotCoverTheSampledTexels) {
    // One edited tile and what the end of the frame must make of it. Only the horizontal axis
    // varies; the vertical one keeps what the draw set.
    struct Case {
        const char *what;
        bool developer;
        // Tile corners with two fraction bits: 40 is texel 10 and 4 is texel 1, an inverted range,
        // while 0 to 124 spans texels 0 to 31.
        uint16_t uls, lrs;
        // Zero makes the tile clamp, any other value makes it wrap at 1 << masks texels, so 13
        // gives 8192.
        uint8_t masks;
        int32_t maxS;
        uint16_t copyWidth; // 0: no tile copy
        bool exceeds;
        // Expected.
        std::vector<std::string> warnings;
        bool copyKept;
        // A wide mask is cut down to what the draw reads: 8192 becomes 40 when maxS is 40. At 2
        // bytes a texel and 32 rows that is 2560 bytes, within the 4096 of TMEM, so the tile no
        // longer exceeds it. With maxS 6000 a single row takes 12000 bytes and the flag stays.
        uint16_t sampleWidth;
        bool stillExceeds;
    };
    const std::string horizontal = "Texture tile #0: The tile uses horizontal clamp, but the left coordinate is a higher "
                                   "value than the right coordinate. Only one column of pixels can be used.";
    const std::string tooBig = "Texture tile #0: The tile can sample more bytes than what TMEM can hold due to using a "
                               "big mask or big clamp coordinates. Unable to provide a fast path for texture sampling.";
    // Player mode repeats two of the developer cases to show that only the warnings depend on the
    // mode; the resulting tile is the same. In the copy cases texels 0 to 31 are read, which a
    // copy 32 wide covers and one 16 wide does not.
    const Case cases[] = {
        {"inverted clamp, developer mode", true, 40, 4, 0, 31, 0, false, {horizontal}, false, 32, false},
        {"inverted clamp, player mode", false, 40, 4, 0, 31, 0, false, {}, false, 32, false},
        {"copy covers the texels read", true, 0, 124, 0, 31, 32, true, {}, true, 32, false},
        {"copy narrower than the texels read", true, 0, 124, 0, 31, 16, false, {}, false, 32, false},
        {"huge mask, few texels read", true, 0, 124, 13, 40, 0, true, {}, false, 40, false},
        {"huge mask, many texels read", true, 0, 124, 13, 6000, 0, true, {tooBig}, false, 6000, true},
        {"huge mask, player mode", false, 0, 124, 13, 6000, 0, true, {}, false, 6000, true},
    };
    // An id that is easy to recognise afterwards, to tell a copy that was kept from a texture
    // hash.
    constexpr uint64_t CopyId = 0xC0FFEE;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        lumir_test::TestRenderer r;
        UserConfiguration user;
        user.developerMode = c.developer;
        State::External external;
        external.userConfig = &user;
        r.state.setup(external);
        // The command list has no full sync, so the frame is still open and its tile can be edited
        // before the checks run.
        r.runRaw(0x6000, rdp::colorImage(0, 2, 320, ColorA) + texturedRect(0));
        // Brings the pending rectangle into the workload; the edits below need its tile to be in
        // callTiles already.
        r.state.flush();
        ASSERT_EQ(r.data().callTiles.size(), 1u);
        DrawCallTile &tile = r.workload().drawData.callTiles[0];
        tile.loadTile.uls = c.uls;
        tile.loadTile.lrs = c.lrs;
        tile.loadTile.masks = c.masks;
        // Clamp goes with a zero mask and wrap with a non-zero one, so each case tests either the
        // corner coordinates or the mask.
        tile.loadTile.cms = c.masks != 0 ? 0 : 2;
        tile.minTexcoord[0] = 0;
        tile.maxTexcoord[0] = c.maxS;
        tile.sampleWidth = c.masks != 0 ? uint16_t(1u << c.masks) : 32;
        tile.exceedsTMEM = c.exceeds;
        if (c.copyWidth != 0) {
            tile.tileCopyUsed = true;
            tile.tmemHashOrID = CopyId;
            tile.tileCopyWidth = c.copyWidth;
            tile.tileCopyHeight = 32;
        }
        // Copied after the edits and before the end of the frame, so the hash expected below is
        // computed from exactly the tile that went into the checks.
        const LoadTile loadTile = tile.loadTile;
        // Called directly, since the command list left it out. This is where the tile checks run.
        r.state.fullSync();

        const Workload &w = r.workload();
        std::vector<std::string> warnings;
        for (const CommandWarning &warning : w.commandWarnings) {
            EXPECT_EQ(warning.type, uint32_t(CommandWarning::Tile));
            warnings.push_back(warning.message);
        }
        // Compares the whole list, so an extra warning fails the case just as a missing one does.
        EXPECT_EQ(warnings, c.warnings);
        const DrawCallTile &after = w.drawData.callTiles[0];
        EXPECT_EQ(after.tileCopyUsed, c.copyKept);
        EXPECT_EQ(after.exceedsTMEM, c.stillExceeds);
        EXPECT_EQ(after.sampleWidth, c.sampleWidth);
        if (c.copyKept) {
            EXPECT_EQ(after.tmemHashOrID, CopyId);
        } else if (!after.exceedsTMEM) {
            // A dropped copy's id is never taken for a texture hash: the tile
            // reads what TMEM holds.
            EXPECT_EQ(after.tmemHashOrID, TMEMHasher::hash(r.state.rdp->tmem, loadTile, after.sampleWidth,
                                                           after.sampleHeight, after.tlut,
                                                           TMEMHasher::CurrentHashVersion));
        }
    }
}

// Two frames pass through the queue: one with every extended setting changed, then an empty one
// that must show none of them. The frame counter starts at 7; slot 1 is begun with 7 and slot 0,
// at the second hand-over, with 8.
TEST(FullSync, HandsTheWorkloadOverAndBeginsTheNextWithTheExtendedStateReset) {
    lumir_test::TestRenderer r;
    FakeWorkloadQueue queue;
    State::External external;
    external.workloadAccess = &queue;
    r.state.setup(external);
    r.state.submissionFrame = 7;
    // Operations pending without a pair get one of the current images.
    r.runRaw(0x6000, rdp::colorImage(0, 3, 64, ColorA) + rdp::depthImage(0x90000));
    // A discard with no draw before it: there is no pair yet to hold it, so closing the frame has
    // to create one.
    r.state.pendingDiscards.push_back(0x12340);
    r.state.enableExtendedGBI(0x64);
    // The arguments are in quarters: -4 and 6 arrive in the workload as -1.0 and 1.5.
    r.state.setTexcoordWrapPoint(-4, 6);
    r.state.setRefreshRate(30);
    r.state.fullSync();

    ASSERT_EQ(queue.handedOver.size(), 1u);
    EXPECT_EQ(queue.handedOver[0].workloadId, 1u);
    EXPECT_EQ(queue.handedOver[0].gameRate, 30u) << "the extended command's rate";
    // Refers to the slot itself and not to a copy, so these checks must stay ahead of the second
    // full sync, which begins this slot again.
    const Workload &closed = queue.slots[0];
    EXPECT_EQ(closed.texcoordWrapPoint.x, -1.0f);
    EXPECT_EQ(closed.texcoordWrapPoint.y, 1.5f);
    ASSERT_EQ(closed.fbPairCount, 1u);
    EXPECT_EQ(closed.fbPairs[0].colorImage.address, ColorA);
    EXPECT_EQ(closed.fbPairs[0].colorImage.siz, 3);
    EXPECT_EQ(closed.fbPairs[0].depthImage.address, 0x90000u);
    EXPECT_EQ(closed.fbPairs[0].discards, std::vector<uint32_t>{0x12340});
    // The discard has moved into the pair; left pending, it would be applied again in the next
    // frame.
    EXPECT_FALSE(r.state.hasFramebufferOperationsPending());

    // The next slot is the one filled now, begun with the frame counter.
    EXPECT_EQ(&r.state.currentWorkload(), &queue.slots[1]);
    EXPECT_EQ(queue.slots[1].submissionFrame, 7u);
    EXPECT_EQ(r.state.submissionFrame, 8u);
    EXPECT_EQ(r.interpreter.extendedOpcode, 0);
    // The value that means no rate was set; it makes the next frame fall back to the VI history.
    EXPECT_EQ(r.state.refreshRate, 0xFFFF);
    EXPECT_EQ(r.state.texcoordWrapPoint.x, 8092.0f);

    // Without a rate of its own the frame takes the VI history's.
    r.state.viHistory.pushFactor(2);
    r.state.viHistory.pushFactor(2);
    // Nothing but the full sync: a frame without draws or pending operations is handed over as
    // well.
    r.runRaw(0x6000, rdp::fullSync());
    ASSERT_EQ(queue.handedOver.size(), 2u);
    EXPECT_EQ(queue.handedOver[1].workloadId, 2u);
    EXPECT_EQ(queue.handedOver[1].submissionFrame, 7u);
    // The rate of 30 set for the first frame was reset above, so this 30 can only come from the
    // history.
    EXPECT_EQ(queue.handedOver[1].gameRate, 30u) << "60 over the repeated factor 2";
    EXPECT_EQ(&r.state.currentWorkload(), &queue.slots[0]);
    // The slot held one pair when it was handed over the first time.
    EXPECT_EQ(queue.slots[0].fbPairCount, 0u) << "begun afresh";
    EXPECT_EQ(queue.slots[0].submissionFrame, 8u);
}

// The rectangles are set on the pair by hand, so the resolution is tested without any drawing.
TEST(FullSync, PairResolutionGivesFramebuffersRowWidthsAndRows) {
    struct Case {
        const char *what;
        FixedRect color, depth;
        bool depthWrite;
        bool drawn;
        // Sizes follow from rectangles with two fraction bits. The height counts from row 0 to the
        // bottom edge: 40 to 200 is row 10 to 50 and gives 50, not 40. The row width is the full
        // 320 even where only 100 columns are drawn, except with a single row, where 401 / 4 is
        // rounded up to 101.
        uint32_t height, colorWidth, depthWidth;
        uint32_t colorTop;
    };
    const Case cases[] = {
        {"nothing drawn", FixedRect(), FixedRect(), false, false, 0, 0, 0, 0},
        {"rows 10 to 50", FixedRect(0, 40, 400, 200), FixedRect(), false, true, 50, 320, 0, 10},
        {"one row: as wide as drawn", FixedRect(0, 0, 401, 4), FixedRect(), false, true, 1, 101, 0, 0},
        {"depth written", FixedRect(0, 0, 400, 200), FixedRect(0, 0, 400, 200), true, true, 50, 320, 320, 0},
        {"depth with nothing drawn into it", FixedRect(0, 0, 400, 200), FixedRect(), true, true, 50, 320, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        lumir_test::TestRenderer r;
        Workload &w = r.workload();
        w.addFramebufferPair(ColorA, 0, 2, 320, 0x90000);
        FramebufferPair &pair = w.fbPairs[0];
        pair.drawColorRect = c.color;
        pair.drawDepthRect = c.depth;
        pair.depthWrite = c.depthWrite;
        State::PairFramebuffers out;
        ASSERT_EQ(r.state.selectPairFramebuffers(w, 0, out), c.drawn);
        // With nothing drawn the call returns false, and the output is not looked at.
        if (!c.drawn) continue;
        EXPECT_EQ(out.colorHeight, c.height);
        EXPECT_EQ(out.colorRowWidth, c.colorWidth);
        EXPECT_EQ(out.depthRowWidth, c.depthWidth);
        // The first drawn row and the row after the last, so rows 10 to 50 give 10 and 50.
        EXPECT_EQ(out.colorRows[0], c.colorTop);
        EXPECT_EQ(out.colorRows[1], c.height);
        ASSERT_NE(out.color, nullptr);
        EXPECT_EQ(out.color->width, 320u) << "the image width, not the clamped one";
        // The depth framebuffer follows the write flag alone. In the last case it is present
        // although its rectangle is empty and its row width is 0.
        EXPECT_EQ(out.depth != nullptr, c.depthWrite);
    }
}

TEST(FullSync, MultisamplingRebuildDropsTargetsAndSetsTheFlagSampleCount) {
    lumir_test::TestRenderer r;
    RenderTargetManager targets;
    // Creates one target, so that the count of 0 further down shows it was dropped.
    targets.get({ColorA, 320, 2, Framebuffer::Color}, false);
    UserConfiguration user;
    user.antialiasing = UserConfiguration::Antialiasing::MSAA4X;
    State::External external;
    external.renderTargetManager = &targets;
    external.userConfig = &user;
    r.state.setup(external);
    // Starts away from the expected 0, so the check at the end cannot pass unless the rebuild sets
    // the value.
    r.state.renderFlagSampleCount = 3;
    r.state.updateMultisampling();
    EXPECT_EQ(targets.targetCount(), 0u);
    // Raster pipelines draw one sample whatever the setting.
    EXPECT_EQ(targets.multisampling.sampleCount, 1u);
    EXPECT_EQ(r.state.renderFlagSampleCount, 0u);
}
