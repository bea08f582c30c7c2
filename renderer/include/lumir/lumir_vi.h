// The console's video-interface registers as the renderer reads them, and a
// short history from which the game's logical frame rate is estimated.
#pragma once

#include <cstdint>

#include "lumir/lumir_common.h"

namespace Lumir {

struct VI {
    uint32_t status = 0;       // bits 0-1 pixel type, 3 gamma, 6 serrate
    uint32_t origin = 0;       // RDRAM byte address the VI reads from
    uint32_t width = 0;        // framebuffer width in pixels
    uint32_t intr = 0;
    uint32_t currentLine = 0;  // bit 0: field of an interlaced picture
    uint32_t burst = 0;
    uint32_t vSync = 0;
    uint32_t hSync = 0;
    uint32_t leap = 0;
    uint32_t hStart = 0;       // 16-25 start, 0-9 end
    uint32_t vStart = 0;       // 16-25 start, 0-9 end, half-lines
    uint32_t vBurst = 0;
    uint32_t xScale = 0;       // 0-11 scale (1024 = 1.0), 16-27 offset
    uint32_t yScale = 0;

    // Whole view, normalised: (0, 0, 1, 1).
    float4 viewRectangle() const { return float4{0.0f, 0.0f, 1.0f, 1.0f}; }
    // Visible area of a 320x240 picture after the crop of "QRV_CROP" (read
    // once), normalised as x, y, width, height.
    float4 cropRectangle() const;
    // Crop amounts (left, top, right, bottom) from the variable's text: four
    // numbers, or one for all sides; anything else gives (4, 4, 4, 8).
    static float4 cropFromText(const char *text);
    float gamma() const;
    bool visible() const { return (status & 3) != 0 && ((hStart >> 16) & 0x3FF) != 0; }
    uint8_t fbSiz() const;
    uint32_t fbAddress() const;
    // Width and height of the scanned-out framebuffer; (0, 0) when nothing
    // sensible is shown (zero width, zero or inverted spans).
    uint2 fbSize() const;
    float xScaleFloat() const { return 1024.0f / float(xScale & 0xFFF); }
    float yScaleFloat() const { return 1024.0f / float(yScale & 0xFFF); }
    float xOffsetFloat() const { return float((xScale >> 16) & 0xFFF) / 1024.0f; }
    float yOffsetFloat() const { return float((yScale >> 16) & 0xFFF) / 1024.0f; }
    bool compatibleWith(const VI &other) const;
    bool operator==(const VI &) const = default;
};
static_assert(sizeof(VI) == 14 * 4);

struct VIHistory {
    struct Entry {
        VI vi;
        uint32_t framebufferWidth = 0;
    };
    Entry entries[3];
    uint32_t factors[3] = {}; // VI ticks per new picture
    int32_t viIndex = 0;
    int32_t factorIndex = 0;

    void pushVI(const VI &vi, uint32_t framebufferWidth);
    void pushFactor(uint32_t factor);
    const Entry &top() const { return entries[viIndex]; }
    // 60 / the first factor (in slot order) that is non-zero and repeated;
    // 0 when none is.
    uint32_t logicalRateFromFactors() const;
};

} // namespace Lumir
