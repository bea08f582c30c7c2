// Framebuffer tracking on the interpreter side. Until framebuffer records and
// tile copies exist the manager knows no framebuffer and no TMEM region, so
// every request answers "no framebuffer, no copy"; the operations keep the
// signatures the draw path calls.
#pragma once

#include <cstdint>

namespace Lumir {

struct Framebuffer;

// What TMEM at a tile's address holds: a framebuffer tile copy to sample
// (tileCopyId 0: none) and whether the bytes came from framebuffer memory.
struct TileCopyMatch {
    uint64_t tileCopyId = 0;
    uint32_t width = 0; // texels
    uint32_t height = 0; // rows
    uint32_t lineWidth = 0;
    uint8_t siz = 0;
    uint8_t fmt = 0;
    bool reinterpret = false;
    bool framebufferOverlap = false;
};

class FramebufferManager {
public:
    // Finds or creates the framebuffer at `address`; null while framebuffers
    // are not tracked.
    Framebuffer *get(uint32_t address, uint8_t siz, uint32_t width, uint32_t height);
    Framebuffer *find(uint32_t address) const;
    // The tile copy a draw samples at TMEM word address `tmemAddress`; the
    // last argument is not read.
    TileCopyMatch checkTileCopyTMEM(uint32_t tmemAddress, uint32_t lineWidth, uint8_t siz, uint8_t fmt,
                                    uint16_t) const;
};

} // namespace Lumir
