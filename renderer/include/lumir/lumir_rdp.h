// The renderer's model of the console's rasteriser (RDP): the raw command
// table, per-opcode command lengths and a raw command split across lists.
// Images, tiles, TMEM and colours join this record as their decoders land.
#pragma once

#include <cstdint>

#include "lumir/lumir_gbi.h"

namespace Lumir {

struct State;

struct RDP {
    // A raw command whose words straddle the end of one list; completed by
    // the next list.
    struct PendingCommand {
        alignas(8) uint8_t buffer[256] = {};
        uint32_t filled = 0;
        uint32_t missing = 0;
    };

    State *state = nullptr;
    GBI *gbi = nullptr;
    uint8_t commandWordLengths[256] = {};
    PendingCommand pendingCommand;

    explicit RDP(State *state);
    void setGBI(GBI *table) { gbi = table; }
};

} // namespace Lumir
