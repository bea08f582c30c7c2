// Command tables of the twelve microcode families. A setup routine writes
// only its own entries, so a family built on another runs that one first and
// then overwrites what differs.
#include "lumir/lumir_gbi.h"

namespace Lumir {

namespace {
using E = F3DENUM;

// Fills gbi->constants from one of two encodings of the same flag names. A key inserted first
// wins, so a setup chain must reach this once only: GBI_F3DZEX2 gets it through GBI_F3DEX2 and
// does not call it again.
void addConstants(GBI *gbi, bool f3dex2Family) {
    // A zero entry names the absence of its partner bit, as G_MTX_MODELVIEW does for
    // G_MTX_PROJECTION. G_CULL_BOTH is front and back joined: 0x1000 | 0x2000 = 0x3000.
    const std::pair<F3DENUM, uint32_t> f3d[] = {
        {E::G_MTX_MODELVIEW, 0},       {E::G_MTX_PROJECTION, 0x1}, {E::G_MTX_MUL, 0},
        {E::G_MTX_LOAD, 0x2},          {E::G_MTX_NOPUSH, 0},       {E::G_MTX_PUSH, 0x4},
        {E::G_TEXTURE_ENABLE, 0x2},    {E::G_SHADING_SMOOTH, 0x200}, {E::G_CULL_FRONT, 0x1000},
        {E::G_CULL_BACK, 0x2000},      {E::G_CULL_BOTH, 0x3000},
    };
    // Projection and push trade bits here: 0x1 means projection in the table above but push in
    // this one. Both tables must keep the same number of entries, because the loop's conditional
    // can only yield an array to iterate when the two types are identical.
    const std::pair<F3DENUM, uint32_t> f3dex2[] = {
        {E::G_MTX_MODELVIEW, 0},       {E::G_MTX_PROJECTION, 0x4},     {E::G_MTX_MUL, 0},
        {E::G_MTX_LOAD, 0x2},          {E::G_MTX_NOPUSH, 0},           {E::G_MTX_PUSH, 0x1},
        {E::G_TEXTURE_ENABLE, 0},      {E::G_SHADING_SMOOTH, 0x200000}, {E::G_CULL_FRONT, 0x200},
        {E::G_CULL_BACK, 0x400},       {E::G_CULL_BOTH, 0x600},
    };
    // Unique-key insertion: an existing key keeps its value.
    for (const auto &pair : f3dex2Family ? f3dex2 : f3d) {
        gbi->constants.insert(pair);
    }
}

// The F3D opcodes that F3DEX writes too (everything but the differences).
void writeF3DCommon(GBI *gbi) {
    // The last write to a slot wins, so a caller with its own version of one of these opcodes,
    // such as 0x04 in F3DEX, must store it after this call.
    GBIFunction *m = gbi->map;
    m[0x00] = GBI_EXTENDED::noOpHook;
    m[0x01] = GBI_F3D::matrix;
    m[0x03] = GBI_F3D::moveMem;
    m[0x04] = GBI_F3D::vertex;
    m[0x06] = GBI_F3D::runDl;
    m[0x09] = GBI_F3D::sprite2DBase;
    m[0xB3] = GBI_F3D::rdpHalf2;
    m[0xB4] = GBI_F3D::rdpHalf1;
    m[0xB5] = GBI_F3D::quad;
    m[0xB6] = GBI_F3D::clearGeometryMode;
    m[0xB7] = GBI_F3D::setGeometryMode;
    // The walker compares the handler with the address of GBI_F3D::endDl to recognise the end of a
    // list. A family with an end handler of its own would reopen the workload there.
    m[0xB8] = GBI_F3D::endDl;
    m[0xB9] = GBI_F3D::setOtherModeL;
    m[0xBA] = GBI_F3D::setOtherModeH;
    m[0xBB] = GBI_F3D::texture;
    m[0xBC] = GBI_F3D::moveWord;
    m[0xBD] = GBI_F3D::popMatrix;
    m[0xBE] = GBI_F3D::cullDl;
    m[0xBF] = GBI_F3D::tri1;
    // GBI_RDP::setup puts its no-op at 0x00 and starts its other display-list entries at 0xE4, so
    // 0xC0 needs an entry here.
    m[0xC0] = GBI_RDP::noOp;
    m[0xFD] = GBI_F3D::setTextureImage;
    m[0xFE] = GBI_F3D::setDepthImage;
    m[0xFF] = GBI_F3D::setColorImage;
}
} // namespace

// Writes the rasteriser commands at one of two bases. In display-list form they sit in the top
// quarter of the opcode range, otherwise in 0x00 to 0x3F, which fits a 6-bit index: tileSync lands
// at 0xE8 or 0x28.
void GBI_RDP::setup(GBI *gbi, bool displayListForm) {
    GBIFunction *m = gbi->map;
    const uint32_t base = displayListForm ? 0xC0 : 0x00;
    m[0x00] = noOp;
    // Raw triangles exist only in the low form. In display-list form 0x08 to 0x0F stay free for
    // the families, which use 0x08 for line3D and 0x09 for sprite2DBase, for instance.
    if (!displayListForm) {
        for (uint32_t op = 0x08; op <= 0x0F; op++) m[op] = tri;
    }
    m[base + 0x24] = displayListForm ? texrect : texrectLLE;
    m[base + 0x25] = displayListForm ? texrectFlip : texrectFlipLLE;
    // Position sets the opcode, so an entry can't be removed or moved without shifting those after
    // it. The 26 entries end at 0x26 + 25 = 0x3F.
    const GBIFunction rest[] = {loadSync,   pipeSync,     tileSync,        fullSync,      setKeyGB,
                                setKeyR,    setConvert,   setScissor,      setPrimDepth,  setOtherMode,
                                loadTLUT,   nullptr,      setTileSize,     loadBlock,     loadTile,
                                setTile,    fillRect,     setFillColor,    setFogColor,   setBlendColor,
                                setPrimColor, setEnvColor, setCombine,     setTextureImage, setDepthImage,
                                setColorImage};
    // 0x26 ... 0x3F in order; 0x31 has no rasteriser handler.
    for (uint32_t i = 0; i < sizeof(rest) / sizeof(rest[0]); i++) {
        // Skipping the null leaves the slot as it was. In display-list form that is 0xF1, where
        // GBI_F3DEX2 and GBI_S2DEX2 put rdpHalf2.
        if (rest[i] != nullptr) m[base + 0x26 + i] = rest[i];
    }
}

void GBI_F3D::setup(GBI *gbi) {
    gbi->resetFromTask = reset;
    writeF3DCommon(gbi);
    addConstants(gbi, false);
}

void GBI_F3DGOLDEN::setup(GBI *gbi) {
    GBI_F3D::setup(gbi);
    // 0xB1 is not set by the F3D table, so this adds a command, while the next line replaces one.
    gbi->map[0xB1] = triX;
    gbi->map[0xBD] = GBI_F3D::moveWord; // this family has no pop-matrix command
}

void GBI_F3DPD::setup(GBI *gbi) {
    GBI_F3D::setup(gbi);
    // Replaces the F3D vertex loader. 0x07 and 0xB1 are additions, and popMatrix stays at 0xBD
    // even though triX is borrowed from GBI_F3DGOLDEN.
    gbi->map[0x04] = vertex;
    gbi->map[0x07] = vertexColor;
    gbi->map[0xB1] = GBI_F3DGOLDEN::triX;
}

void GBI_F3DWAVE::setup(GBI *gbi) {
    GBI_F3D::setup(gbi);
    // The two half-word commands sit one opcode lower than in F3D: 0xB4 moves to 0xB3 and 0xB3 to
    // 0xB2. The old 0xB4 entry must be cleared, or it would still run; the walker steps over a
    // null slot.
    gbi->map[0xB4] = nullptr;
    gbi->map[0xB3] = GBI_F3D::rdpHalf1;
    gbi->map[0xB2] = GBI_F3D::rdpHalf2;
    gbi->map[0x04] = vertex;
    gbi->map[0xBF] = tri1;
    gbi->map[0xB1] = tri2;
    gbi->map[0xB5] = quad;
}

// Starts from the common opcodes instead of GBI_F3D::setup, so it has to set the reset hooks and
// constants itself. The load hook serves loadUCode at 0xAF, which can switch tables in the middle
// of a list.
void GBI_F3DEX::setup(GBI *gbi) {
    gbi->resetFromTask = GBI_F3D::reset;
    gbi->resetFromLoad = GBI_F3D::reset;
    writeF3DCommon(gbi);
    GBIFunction *m = gbi->map;
    m[0x04] = vertex;
    m[0xB2] = modifyVertex;
    m[0xBF] = tri1;
    m[0xB1] = tri2;
    m[0xB5] = quad;
    m[0xBE] = cullDl;
    m[0xB0] = branchZ;
    m[0xAF] = loadUCode;
    addConstants(gbi, false);
}

// Builds on no F3D table because the numbering differs: 0x01 is vertex here but matrix in F3D, and
// 0x06 is tri2 instead of runDl. Where only the number changed, the older handler is reused, as
// with runDl at 0xDE.
void GBI_F3DEX2::setup(GBI *gbi) {
    gbi->resetFromTask = reset;
    gbi->resetFromLoad = reset;
    GBIFunction *m = gbi->map;
    m[0x01] = vertex;
    m[0x02] = GBI_F3DEX::modifyVertex;
    m[0x03] = GBI_F3DEX::cullDl;
    m[0x04] = GBI_F3DEX::branchZ;
    m[0x05] = tri1;
    m[0x06] = tri2;
    m[0x07] = quad;
    m[0x08] = line3D;
    m[0xD5] = special1;
    m[0xD6] = dmaIO;
    m[0xD7] = texture;
    m[0xD8] = popMatrix;
    m[0xD9] = geometryMode;
    m[0xDA] = matrix;
    m[0xDB] = moveWord;
    m[0xDC] = moveMem;
    m[0xDD] = GBI_F3DEX::loadUCode;
    m[0xDE] = GBI_F3D::runDl;
    m[0xDF] = GBI_F3D::endDl;
    m[0xE0] = GBI_EXTENDED::noOpHook;
    m[0xE1] = GBI_F3D::rdpHalf1;
    m[0xE2] = setOtherModeL;
    m[0xE3] = setOtherModeH;
    // Takes over the slot GBI_RDP::setup filled with its own setOtherMode, 0xC0 + 0x2F.
    m[0xEF] = setOtherMode;
    m[0xF1] = GBI_F3D::rdpHalf2;
    m[0xFD] = GBI_F3D::setTextureImage;
    m[0xFE] = GBI_F3D::setDepthImage;
    m[0xFF] = GBI_F3D::setColorImage;
    addConstants(gbi, true);
}

void GBI_F3DZEX2::setup(GBI *gbi) {
    GBI_F3DEX2::setup(gbi);
    // Must follow the base setup, which stores GBI_F3DEX::branchZ in this slot.
    gbi->map[0x04] = branchW;
}

void GBI_L3DEX2::setup(GBI *gbi) {
    GBI_F3DEX2::setup(gbi);
    // Written after the base setup has filled the same slot; the F3DEX2 triangle entries remain.
    gbi->map[0x08] = line3D;
}

// Stands alone and leaves the F3D vertex and triangle slots unset. Opcodes clash with the other
// families, for example 0xB1 is tri2 in F3DEX, so a list walked with the wrong table would run
// unrelated handlers.
void GBI_S2DEX::setup(GBI *gbi) {
    gbi->resetFromTask = reset;
    GBIFunction *m = gbi->map;
    m[0x00] = GBI_EXTENDED::noOpHook;
    m[0x01] = bg1Cyc;
    m[0x02] = bgCopy;
    m[0x06] = GBI_F3D::runDl;
    m[0xAF] = GBI_F3DEX::loadUCode;
    m[0xB1] = objRenderMode;
    m[0xB3] = GBI_F3D::rdpHalf2;
    m[0xB4] = GBI_F3D::rdpHalf1;
    m[0xB8] = GBI_F3D::endDl;
    m[0xB9] = GBI_F3D::setOtherModeL;
    m[0xBA] = GBI_F3D::setOtherModeH;
    m[0xBC] = moveWord;
    m[0xC1] = objLoadTxtr;
    m[0xC2] = objLoadTxSprite;
    m[0xC3] = objLoadTxRect;
    m[0xC4] = objLoadTxRectR;
    // Replaces the texrect entry that GBI_RDP::setup stored at 0xE4; texrectFlip stays at 0xE5.
    m[0xE4] = rdpHalf0;
    m[0xFD] = GBI_F3D::setTextureImage;
    m[0xFE] = GBI_F3D::setDepthImage;
    m[0xFF] = GBI_F3D::setColorImage;
    addConstants(gbi, false);
}

// Pairs the S2DEX sprite handlers, renumbered to 0x05 to 0x0B, with the F3DEX2 numbering for list
// control and other modes. That is why it takes the F3DEX2 constants, unlike GBI_S2DEX.
void GBI_S2DEX2::setup(GBI *gbi) {
    gbi->resetFromTask = reset;
    gbi->resetFromLoad = resetFromLoad;
    GBIFunction *m = gbi->map;
    m[0x05] = GBI_S2DEX::objLoadTxtr;
    m[0x06] = GBI_S2DEX::objLoadTxSprite;
    m[0x07] = GBI_S2DEX::objLoadTxRect;
    m[0x08] = GBI_S2DEX::objLoadTxRectR;
    m[0x09] = GBI_S2DEX::bg1Cyc;
    m[0x0A] = GBI_S2DEX::bgCopy;
    m[0x0B] = GBI_S2DEX::objRenderMode;
    m[0xDB] = moveWord;
    m[0xDD] = GBI_F3DEX::loadUCode;
    m[0xDE] = GBI_F3D::runDl;
    m[0xDF] = GBI_F3D::endDl;
    m[0xE0] = GBI_EXTENDED::noOpHook;
    m[0xE1] = GBI_F3D::rdpHalf1;
    m[0xE2] = GBI_F3DEX2::setOtherModeL;
    m[0xE3] = GBI_F3DEX2::setOtherModeH;
    m[0xE4] = rdpHalf0;
    m[0xEF] = GBI_F3DEX2::setOtherMode;
    m[0xF1] = GBI_F3D::rdpHalf2;
    m[0xFD] = GBI_F3D::setTextureImage;
    m[0xFE] = GBI_F3D::setDepthImage;
    m[0xFF] = GBI_F3D::setColorImage;
    addConstants(gbi, true);
}

// The rasteriser entries go in first so that a family can overwrite them. Nothing is cleared
// beforehand, so a slot already set up for another family would keep that family's leftover
// opcodes.
void GBIManager::setupFamily(GBI *gbi, GBIUCode ucode) {
    GBI_RDP::setup(gbi, true);
    switch (ucode) {
    case GBIUCode::F3D:
        GBI_F3D::setup(gbi);
        break;
    case GBIUCode::F3DGOLDEN:
        GBI_F3DGOLDEN::setup(gbi);
        break;
    case GBIUCode::F3DPD:
        GBI_F3DPD::setup(gbi);
        break;
    case GBIUCode::F3DWAVE:
        GBI_F3DWAVE::setup(gbi);
        break;
    case GBIUCode::F3DEX:
        GBI_F3DEX::setup(gbi);
        break;
    case GBIUCode::F3DEX2:
        GBI_F3DEX2::setup(gbi);
        break;
    case GBIUCode::F3DZEX2:
        GBI_F3DZEX2::setup(gbi);
        break;
    case GBIUCode::S2DEX:
        GBI_S2DEX::setup(gbi);
        break;
    case GBIUCode::S2DEX2:
        GBI_S2DEX2::setup(gbi);
        break;
    case GBIUCode::L3DEX2:
        GBI_L3DEX2::setup(gbi);
        break;
    // These two keep just the rasteriser commands, in display-list form.
    case GBIUCode::None:
    case GBIUCode::RDP:
        break;
    }
}

} // namespace Lumir
