#include "lumir/lumir_rdp.h"

namespace Lumir {

RDP::RDP(State *owner) : state(owner) {
    for (uint32_t b = 0; b < 256; b++) {
        uint8_t words = 1;
        if ((b & 0xF8) == 0x08) {
            // Triangle: edges, then shade, texture and depth coefficients.
            words = 4 + ((b & 4) ? 8 : 0) + ((b & 2) ? 8 : 0) + ((b & 1) ? 2 : 0);
        } else if ((b & 0xFE) == 0x24) {
            words = 2; // texture rectangle
        }
        commandWordLengths[b] = words;
    }
}

} // namespace Lumir
