#include "lumir/lumir_rsp.h"

#include "lumir/lumir_state.h"

namespace Lumir {

void RSP::reset() {
    for (uint32_t &segment : segments) segment = 0;
}

void RSP::setGBI(const GBI *gbi) {
    nonNearClipping = gbi->flags.NoN != 0;
    cullBothMask = gbi->constant(F3DENUM::G_CULL_BOTH);
    cullFrontMask = gbi->constant(F3DENUM::G_CULL_FRONT);
    mtxProjectionFlag = gbi->constant(F3DENUM::G_MTX_PROJECTION);
    mtxLoadFlag = gbi->constant(F3DENUM::G_MTX_LOAD);
    mtxPushFlag = gbi->constant(F3DENUM::G_MTX_PUSH);
    shadingSmoothMask = gbi->constant(F3DENUM::G_SHADING_SMOOTH);
}

uint32_t RSP::fromSegmented(uint32_t address) const {
    if (state->extendedRDRAM && (address & 0x80000000u) != 0) {
        return address;
    }
    return (address & 0xFFFFFFu) + segments[(address >> 24) & 0xF];
}

uint32_t RSP::maskTranslated(uint32_t translated, uint32_t mask) const {
    if (state->extendedRDRAM && (translated & 0x80000000u) != 0) {
        return translated & 0x7FFFFFFFu;
    }
    return translated & mask;
}

} // namespace Lumir
