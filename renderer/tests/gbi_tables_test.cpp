/*
 * Compares the opcode tables that GBI setup builds for each microcode family with expected maps
 * written out by hand. The expected side starts from the rasteriser commands and lays family rows
 * over them, and an opcode missing from a map means a null table entry, so a stray handler fails
 * just as a missing one does. Further tests cover the reset hooks, constants, repeated setup and
 * command bit fields, and pin the totals of the built-in identification records. Each test builds
 * its own tables, so they can run in any order.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "lumir/lumir_gbi.h"

using namespace Lumir;

namespace {
using Row = std::pair<uint32_t, GBIFunction>;
using Snapshot = std::map<uint32_t, GBIFunction>;

// `base` is taken by value, so the rows edit a private copy. Rows are applied in order, and for a
// repeated opcode the last one wins.
Snapshot apply(Snapshot base, const std::vector<Row> &rows) {
    for (const auto &[op, fn] : rows) {
        // A null handler removes an inherited opcode: the F3DWAVE row {0xB4, nullptr} drops the
        // rdpHalf1 entry that came from f3dSnapshot.
        if (fn == nullptr) {
            base.erase(op);
        } else {
            // Assignment is needed here because insert would keep the inherited handler and the
            // override would be lost.
            base[op] = fn;
        }
    }
    return base;
}

// The rasteriser commands: raw opcode + `base`.
Snapshot rdpRows(uint32_t base, bool raw) {
    using R = GBI_RDP;
    // With `base` 0xC0 texrect lands on 0xE4 and setColorImage on 0xFF; with 0x00 they sit at 0x24
    // and 0x3F. noOp stays at 0x00 either way.
    Snapshot s{{0x00, R::noOp},
               {base + 0x24, raw ? R::texrectLLE : R::texrect},
               {base + 0x25, raw ? R::texrectFlipLLE : R::texrectFlip},
               {base + 0x26, R::loadSync},      {base + 0x27, R::pipeSync},     {base + 0x28, R::tileSync},
               {base + 0x29, R::fullSync},      {base + 0x2A, R::setKeyGB},     {base + 0x2B, R::setKeyR},
               {base + 0x2C, R::setConvert},    {base + 0x2D, R::setScissor},   {base + 0x2E, R::setPrimDepth},
               {base + 0x2F, R::setOtherMode},  {base + 0x30, R::loadTLUT},     {base + 0x32, R::setTileSize},
               {base + 0x33, R::loadBlock},     {base + 0x34, R::loadTile},     {base + 0x35, R::setTile},
               {base + 0x36, R::fillRect},      {base + 0x37, R::setFillColor}, {base + 0x38, R::setFogColor},
               {base + 0x39, R::setBlendColor}, {base + 0x3A, R::setPrimColor}, {base + 0x3B, R::setEnvColor},
               {base + 0x3C, R::setCombine},    {base + 0x3D, R::setTextureImage},
               {base + 0x3E, R::setDepthImage}, {base + 0x3F, R::setColorImage}};
    if (raw) {
        // All eight opcodes 0x08 to 0x0F share one triangle handler. They stay clear of the rows
        // above, which with base 0 resume at 0x24.
        for (uint32_t op = 0x08; op <= 0x0F; op++) s[op] = R::tri;
    }
    return s;
}

// 0x00 and 0xFD to 0xFF replace rasteriser entries; the other rows fill gaps. 0xB1 and 0xB2 stay
// unmapped here, and several families derived from this map add them.
Snapshot f3dSnapshot() {
    using F = GBI_F3D;
    return apply(rdpRows(0xC0, false),
                 {{0x00, GBI_EXTENDED::noOpHook}, {0x01, F::matrix}, {0x03, F::moveMem}, {0x04, F::vertex},
                  {0x06, F::runDl}, {0x09, F::sprite2DBase}, {0xB3, F::rdpHalf2}, {0xB4, F::rdpHalf1},
                  {0xB5, F::quad}, {0xB6, F::clearGeometryMode}, {0xB7, F::setGeometryMode}, {0xB8, F::endDl},
                  {0xB9, F::setOtherModeL}, {0xBA, F::setOtherModeH}, {0xBB, F::texture}, {0xBC, F::moveWord},
                  {0xBD, F::popMatrix}, {0xBE, F::cullDl}, {0xBF, F::tri1}, {0xC0, GBI_RDP::noOp},
                  {0xFD, F::setTextureImage}, {0xFE, F::setDepthImage}, {0xFF, F::setColorImage}});
}

// 0xE1 to 0xE3 and 0xF1 fall in gaps of the rasteriser rows, while 0xEF replaces setOtherMode with
// this family's own handler.
Snapshot f3dex2Snapshot() {
    using X = GBI_F3DEX2;
    return apply(rdpRows(0xC0, false),
                 {{0x01, X::vertex}, {0x02, GBI_F3DEX::modifyVertex}, {0x03, GBI_F3DEX::cullDl},
                  {0x04, GBI_F3DEX::branchZ}, {0x05, X::tri1}, {0x06, X::tri2}, {0x07, X::quad}, {0x08, X::line3D},
                  {0xD5, X::special1}, {0xD6, X::dmaIO}, {0xD7, X::texture}, {0xD8, X::popMatrix},
                  {0xD9, X::geometryMode}, {0xDA, X::matrix}, {0xDB, X::moveWord}, {0xDC, X::moveMem},
                  {0xDD, GBI_F3DEX::loadUCode}, {0xDE, GBI_F3D::runDl}, {0xDF, GBI_F3D::endDl},
                  {0xE0, GBI_EXTENDED::noOpHook}, {0xE1, GBI_F3D::rdpHalf1}, {0xE2, X::setOtherModeL},
                  {0xE3, X::setOtherModeH}, {0xEF, X::setOtherMode}, {0xF1, GBI_F3D::rdpHalf2},
                  {0xFD, GBI_F3D::setTextureImage}, {0xFE, GBI_F3D::setDepthImage},
                  {0xFF, GBI_F3D::setColorImage}});
}

// Families are written as differences from a related map, so a change to f3dSnapshot or
// f3dex2Snapshot also changes what the families built on it expect.
Snapshot expectedSnapshot(GBIUCode ucode) {
    using S = GBI_S2DEX;
    switch (ucode) {
    case GBIUCode::None:
        return rdpRows(0xC0, false);
    case GBIUCode::RDP:
        return rdpRows(0x00, true);
    case GBIUCode::F3D:
        return f3dSnapshot();
    case GBIUCode::F3DGOLDEN:
        // 0xBD changes from popMatrix to moveWord while 0xBC keeps moveWord, so two opcodes share
        // that handler.
        return apply(f3dSnapshot(), {{0xB1, GBI_F3DGOLDEN::triX}, {0xBD, GBI_F3D::moveWord}});
    case GBIUCode::F3DPD:
        return apply(f3dSnapshot(),
                     {{0x04, GBI_F3DPD::vertex}, {0x07, GBI_F3DPD::vertexColor}, {0xB1, GBI_F3DGOLDEN::triX}});
    case GBIUCode::F3DWAVE:
        // The two half commands move down by one: rdpHalf1 from 0xB4 to 0xB3, rdpHalf2 from 0xB3
        // to 0xB2. 0xB4 must then be erased or it would still expect rdpHalf1.
        return apply(f3dSnapshot(), {{0xB4, nullptr}, {0xB3, GBI_F3D::rdpHalf1}, {0xB2, GBI_F3D::rdpHalf2},
                                     {0x04, GBI_F3DWAVE::vertex}, {0xBF, GBI_F3DWAVE::tri1},
                                     {0xB1, GBI_F3DWAVE::tri2}, {0xB5, GBI_F3DWAVE::quad}});
    case GBIUCode::F3DEX:
        return apply(f3dSnapshot(), {{0x04, GBI_F3DEX::vertex}, {0xB2, GBI_F3DEX::modifyVertex},
                                     {0xBF, GBI_F3DEX::tri1}, {0xB1, GBI_F3DEX::tri2}, {0xB5, GBI_F3DEX::quad},
                                     {0xBE, GBI_F3DEX::cullDl}, {0xB0, GBI_F3DEX::branchZ},
                                     {0xAF, GBI_F3DEX::loadUCode}});
    case GBIUCode::F3DEX2:
        return f3dex2Snapshot();
    case GBIUCode::F3DZEX2:
        return apply(f3dex2Snapshot(), {{0x04, GBI_F3DZEX2::branchW}});
    case GBIUCode::L3DEX2:
        return apply(f3dex2Snapshot(), {{0x08, GBI_L3DEX2::line3D}});
    case GBIUCode::S2DEX:
        // Starts from the rasteriser rows rather than f3dSnapshot, so opcodes such as 0xBF (tri1)
        // are expected to be null. rdpHalf0 takes 0xE4 from texrect.
        return apply(rdpRows(0xC0, false),
                     {{0x00, GBI_EXTENDED::noOpHook}, {0x01, S::bg1Cyc}, {0x02, S::bgCopy}, {0x06, GBI_F3D::runDl},
                      {0xAF, GBI_F3DEX::loadUCode}, {0xB1, S::objRenderMode}, {0xB3, GBI_F3D::rdpHalf2},
                      {0xB4, GBI_F3D::rdpHalf1}, {0xB8, GBI_F3D::endDl}, {0xB9, GBI_F3D::setOtherModeL},
                      {0xBA, GBI_F3D::setOtherModeH}, {0xBC, S::moveWord}, {0xC1, S::objLoadTxtr},
                      {0xC2, S::objLoadTxSprite}, {0xC3, S::objLoadTxRect}, {0xC4, S::objLoadTxRectR},
                      {0xE4, S::rdpHalf0}, {0xFD, GBI_F3D::setTextureImage}, {0xFE, GBI_F3D::setDepthImage},
                      {0xFF, GBI_F3D::setColorImage}});
    case GBIUCode::S2DEX2:
        return apply(rdpRows(0xC0, false),
                     {{0x05, S::objLoadTxtr}, {0x06, S::objLoadTxSprite}, {0x07, S::objLoadTxRect},
                      {0x08, S::objLoadTxRectR}, {0x09, S::bg1Cyc}, {0x0A, S::bgCopy}, {0x0B, S::objRenderMode},
                      {0xDB, GBI_S2DEX2::moveWord}, {0xDD, GBI_F3DEX::loadUCode}, {0xDE, GBI_F3D::runDl},
                      {0xDF, GBI_F3D::endDl}, {0xE0, GBI_EXTENDED::noOpHook}, {0xE1, GBI_F3D::rdpHalf1},
                      {0xE2, GBI_F3DEX2::setOtherModeL}, {0xE3, GBI_F3DEX2::setOtherModeH},
                      {0xE4, GBI_S2DEX2::rdpHalf0}, {0xEF, GBI_F3DEX2::setOtherMode}, {0xF1, GBI_F3D::rdpHalf2},
                      {0xFD, GBI_F3D::setTextureImage}, {0xFE, GBI_F3D::setDepthImage},
                      {0xFF, GBI_F3D::setColorImage}});
    }
    // Reached only for a value with no case above; the empty map then expects all 256 opcodes to
    // be null.
    return {};
}

GBI builtTable(GBIUCode ucode) {
    GBI gbi;
    if (ucode == GBIUCode::RDP) {
        // The result is checked against rdpRows(0x00, true), so false here goes with the opcodes
        // that are not shifted by 0xC0.
        GBI_RDP::setup(&gbi, false);
    } else {
        GBIManager::setupFamily(&gbi, ucode);
    }
    return gbi;
}
} // namespace

TEST(GBITables, EveryFamilyMapsEveryOpcodeAsDocumented) {
    // Walks the enum by number, which relies on the families being numbered from 0 without gaps up
    // to GBIUCodeCount.
    for (uint32_t family = 0; family < GBIUCodeCount; family++) {
        const GBIUCode ucode = GBIUCode(family);
        const GBI gbi = builtTable(ucode);
        const Snapshot expected = expectedSnapshot(ucode);
        for (uint32_t op = 0; op < 256; op++) {
            const auto it = expected.find(op);
            const GBIFunction want = it != expected.end() ? it->second : nullptr;
            // The casts let gtest compare and print the handlers as plain addresses. EXPECT keeps
            // going, so one run lists every wrong opcode.
            EXPECT_EQ(reinterpret_cast<void *>(gbi.map[op]), reinterpret_cast<void *>(want))
                << "family " << family << " opcode 0x" << std::hex << op;
        }
    }
}

TEST(GBITables, HooksConstantsAndRepeatedSetup) {
    struct Case {
        GBIUCode ucode;
        GBIResetFunction fromTask, fromLoad;
        uint32_t push, projection, cullBoth, smooth;
    } cases[] = {
        {GBIUCode::F3D, GBI_F3D::reset, nullptr, 0x4, 0x1, 0x3000, 0x200},
        {GBIUCode::F3DWAVE, GBI_F3D::reset, nullptr, 0x4, 0x1, 0x3000, 0x200},
        {GBIUCode::F3DEX, GBI_F3D::reset, GBI_F3D::reset, 0x4, 0x1, 0x3000, 0x200},
        {GBIUCode::F3DEX2, GBI_F3DEX2::reset, GBI_F3DEX2::reset, 0x1, 0x4, 0x600, 0x200000},
        {GBIUCode::L3DEX2, GBI_F3DEX2::reset, GBI_F3DEX2::reset, 0x1, 0x4, 0x600, 0x200000},
        {GBIUCode::S2DEX, GBI_S2DEX::reset, nullptr, 0x4, 0x1, 0x3000, 0x200},
        {GBIUCode::S2DEX2, GBI_S2DEX2::reset, GBI_S2DEX2::resetFromLoad, 0x1, 0x4, 0x600, 0x200000},
        {GBIUCode::None, nullptr, nullptr, 0, 0, 0, 0},
    };
    for (const Case &c : cases) {
        const GBI gbi = builtTable(c.ucode);
        // Adds the family number to failure messages, since all cases fail on the same source
        // lines.
        SCOPED_TRACE(uint32_t(c.ucode));
        EXPECT_EQ(gbi.resetFromTask, c.fromTask);
        EXPECT_EQ(gbi.resetFromLoad, c.fromLoad);
        // The None family has no constants at all, yet its zero columns require constant() to
        // return 0 for a name that was never set.
        EXPECT_EQ(gbi.constants.size(), c.ucode == GBIUCode::None ? 0u : 11u);
        EXPECT_EQ(gbi.constant(F3DENUM::G_MTX_PUSH), c.push);
        EXPECT_EQ(gbi.constant(F3DENUM::G_MTX_PROJECTION), c.projection);
        EXPECT_EQ(gbi.constant(F3DENUM::G_CULL_BOTH), c.cullBoth);
        EXPECT_EQ(gbi.constant(F3DENUM::G_SHADING_SMOOTH), c.smooth);
    }

    // Setting a family up twice leaves the same table.
    GBI twice = builtTable(GBIUCode::F3DEX2);
    // Runs setup over a table that is already filled; entries that pile up or change on the second
    // pass would show in the comparisons below.
    GBIManager::setupFamily(&twice, GBIUCode::F3DEX2);
    const GBI once = builtTable(GBIUCode::F3DEX2);
    EXPECT_EQ(std::memcmp(twice.map, once.map, sizeof(once.map)), 0);
    EXPECT_EQ(twice.constants, once.constants);

    // p0 and p1 take a start bit and a width, from the first and second word. p0(16, 8) is
    // (0xDE010000 >> 16) & 0xFF = 0x01, and p1(24, 4) is (0x06000123 >> 24) & 0xF = 0x6.
    const DisplayList command{0xDE010000, 0x06000123};
    EXPECT_EQ(command.p0(24, 8), 0xDEu);
    EXPECT_EQ(command.p0(16, 8), 0x01u);
    EXPECT_EQ(command.p1(24, 4), 0x6u);
    EXPECT_EQ(command.p1(0, 12), 0x123u);
}

TEST(GBITables, BuiltInRecordsAndIdentificationRows) {
    const auto &instances = builtInGBIInstances();
    // The totals here are exact, so adding or removing a record means updating this number and the
    // flag sums below.
    ASSERT_EQ(instances.size(), 110u);
    int lx = 0, non = 0, rej = 0, h = 0, pointLighting = 0;
    for (const GBIInstance *i : instances) {
        // Summing counts the records with a flag set, as long as flags hold only 0 or 1.
        lx += i->flags.lxVariant;
        non += i->flags.NoN;
        rej += i->flags.rejVariant;
        h += i->flags.hVariant;
        pointLighting += i->pointLighting;
    }
    EXPECT_EQ(lx, 22);
    EXPECT_EQ(non, 29);
    EXPECT_EQ(rej, 16);
    EXPECT_EQ(h, 2);
    EXPECT_EQ(pointLighting, 3);
    EXPECT_EQ(builtInTextSegments().size(), 98u);
    EXPECT_EQ(builtInDataSegments().size(), 106u);

    // The rows whose hashes are known, and every candidate a built-in record.
    int measured = 0;
    for (const auto *rows : {&builtInTextSegments(), &builtInDataSegments()}) {
        for (const GBISegment &row : *rows) {
            // The comparison adds 1 for a row with a real hash and 0 for one still holding the
            // placeholder.
            measured += row.hash != UnmeasuredSegmentHash;
            EXPECT_FALSE(row.candidates.empty());
            for (const GBIInstance *c : row.candidates) {
                // Compares pointers, not names: a candidate that is a separate copy of a record
                // would fail.
                EXPECT_NE(std::find(instances.begin(), instances.end(), c), instances.end());
            }
        }
    }
    // Out of 98 + 106 = 204 rows, 193 still hold the placeholder; filling in another hash means
    // raising this number.
    EXPECT_EQ(measured, 11);
}
