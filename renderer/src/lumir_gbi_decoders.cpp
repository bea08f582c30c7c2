// Command decoders that are not wired to RSP and RDP state yet: each still
// consumes its command (the walker advances past it) without effect. Every
// entry keeps its own address so the tables dispatch to the final handler
// names; the decoding replaces these bodies.
#include "lumir/lumir_gbi.h"

namespace Lumir {

// Texture-memory loads.
void GBI_RDP::loadTLUT(State *, DisplayList **) {}
void GBI_RDP::loadBlock(State *, DisplayList **) {}
void GBI_RDP::loadTile(State *, DisplayList **) {}

void GBI_F3D::matrix(State *, DisplayList **) {}
void GBI_F3D::moveMem(State *, DisplayList **) {}
void GBI_F3D::vertex(State *, DisplayList **) {}
void GBI_F3D::sprite2DBase(State *, DisplayList **) {}
void GBI_F3D::quad(State *, DisplayList **) {}
void GBI_F3D::clearGeometryMode(State *, DisplayList **) {}
void GBI_F3D::setGeometryMode(State *, DisplayList **) {}
void GBI_F3D::setOtherModeL(State *, DisplayList **) {}
void GBI_F3D::setOtherModeH(State *, DisplayList **) {}
void GBI_F3D::texture(State *, DisplayList **) {}
void GBI_F3D::moveWord(State *, DisplayList **) {}
void GBI_F3D::popMatrix(State *, DisplayList **) {}
void GBI_F3D::cullDl(State *, DisplayList **) {}
void GBI_F3D::tri1(State *, DisplayList **) {}
void GBI_F3D::reset(State *) {}

void GBI_F3DGOLDEN::triX(State *, DisplayList **) {}

void GBI_F3DPD::vertex(State *, DisplayList **) {}
void GBI_F3DPD::vertexColor(State *, DisplayList **) {}

void GBI_F3DWAVE::vertex(State *, DisplayList **) {}
void GBI_F3DWAVE::tri1(State *, DisplayList **) {}
void GBI_F3DWAVE::tri2(State *, DisplayList **) {}
void GBI_F3DWAVE::quad(State *, DisplayList **) {}

void GBI_F3DEX::vertex(State *, DisplayList **) {}
void GBI_F3DEX::modifyVertex(State *, DisplayList **) {}
void GBI_F3DEX::tri1(State *, DisplayList **) {}
void GBI_F3DEX::tri2(State *, DisplayList **) {}
void GBI_F3DEX::quad(State *, DisplayList **) {}
void GBI_F3DEX::cullDl(State *, DisplayList **) {}
void GBI_F3DEX::branchZ(State *, DisplayList **) {}
void GBI_F3DEX::loadUCode(State *, DisplayList **) {}

void GBI_F3DEX2::vertex(State *, DisplayList **) {}
void GBI_F3DEX2::tri1(State *, DisplayList **) {}
void GBI_F3DEX2::tri2(State *, DisplayList **) {}
void GBI_F3DEX2::quad(State *, DisplayList **) {}
void GBI_F3DEX2::line3D(State *, DisplayList **) {}
void GBI_F3DEX2::special1(State *, DisplayList **) {}
void GBI_F3DEX2::dmaIO(State *, DisplayList **) {}
void GBI_F3DEX2::texture(State *, DisplayList **) {}
void GBI_F3DEX2::popMatrix(State *, DisplayList **) {}
void GBI_F3DEX2::geometryMode(State *, DisplayList **) {}
void GBI_F3DEX2::matrix(State *, DisplayList **) {}
void GBI_F3DEX2::moveWord(State *, DisplayList **) {}
void GBI_F3DEX2::moveMem(State *, DisplayList **) {}
void GBI_F3DEX2::setOtherModeL(State *, DisplayList **) {}
void GBI_F3DEX2::setOtherModeH(State *, DisplayList **) {}
void GBI_F3DEX2::setOtherMode(State *, DisplayList **) {}
void GBI_F3DEX2::reset(State *) {}

void GBI_F3DZEX2::branchW(State *, DisplayList **) {}

void GBI_L3DEX2::line3D(State *, DisplayList **) {}

void GBI_S2DEX::bg1Cyc(State *, DisplayList **) {}
void GBI_S2DEX::bgCopy(State *, DisplayList **) {}
void GBI_S2DEX::objRenderMode(State *, DisplayList **) {}
void GBI_S2DEX::moveWord(State *, DisplayList **) {}
void GBI_S2DEX::objLoadTxtr(State *, DisplayList **) {}
void GBI_S2DEX::objLoadTxSprite(State *, DisplayList **) {}
void GBI_S2DEX::objLoadTxRect(State *, DisplayList **) {}
void GBI_S2DEX::objLoadTxRectR(State *, DisplayList **) {}
void GBI_S2DEX::rdpHalf0(State *, DisplayList **) {}
void GBI_S2DEX::reset(State *) {}

void GBI_S2DEX2::moveWord(State *, DisplayList **) {}
void GBI_S2DEX2::rdpHalf0(State *, DisplayList **) {}
void GBI_S2DEX2::reset(State *) {}
void GBI_S2DEX2::resetFromLoad(State *) {}

} // namespace Lumir
