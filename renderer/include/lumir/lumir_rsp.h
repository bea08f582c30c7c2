// The renderer's model of the console's geometry processor (RSP): segment
// table and the constants of the bound command table. Matrices, vertices,
// lights and triangles join this record as their decoders land.
#pragma once

#include <cstdint>

#include "lumir/lumir_gbi.h"

namespace Lumir {

struct State;

struct RSP {
    State *state = nullptr;
    uint32_t segments[16] = {};
    bool nonNearClipping = false;
    uint32_t cullBothMask = 0;
    uint32_t cullFrontMask = 0;
    uint32_t mtxProjectionFlag = 0;
    uint32_t mtxLoadFlag = 0;
    uint32_t mtxPushFlag = 0;
    uint32_t shadingSmoothMask = 0;

    explicit RSP(State *state) : state(state) {}
    void reset();
    // Binds a command table: caches its flags and abstract constants.
    void setGBI(const GBI *gbi);
    void setSegment(uint32_t index, uint32_t value) { segments[index & 0xF] = value; }

    // Segment base + offset; with extended addressing an address with bit 31
    // set is used as is. No masking.
    uint32_t fromSegmented(uint32_t address) const;
    // As fromSegmented, then masked to the 8-byte aligned 16 MiB range (or
    // to 31 bits for an extended address).
    uint32_t fromSegmentedMasked(uint32_t address) const { return maskTranslated(fromSegmented(address), 0xFFFFF8); }
    // 4-byte aligned form for the 12-byte vertices of one family.
    uint32_t fromSegmentedMaskedPD(uint32_t address) const { return maskTranslated(fromSegmented(address), 0xFFFFFC); }

private:
    uint32_t maskTranslated(uint32_t translated, uint32_t mask) const;
};

} // namespace Lumir
