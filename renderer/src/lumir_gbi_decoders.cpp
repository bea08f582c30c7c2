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
