/*
 * Turns raw video interface registers into what the renderer needs to show a picture: framebuffer
 * address, size and pixel size, gamma and a crop rectangle. The queries recompute from the
 * register fields on each call, except that the crop text is read from the environment once.
 * VIHistory keeps three recent VIs and three recent factors in separate rings, and derives a rate
 * from a factor that repeats.
 */
#include "lumir/lumir_vi.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace Lumir {

// Takes either four comma-separated numbers or one that serves for all four sides. Two or three
// numbers give the fallback.
float4 VI::cropFromText(const char *text) {
    const float4 fallback{4.0f, 4.0f, 4.0f, 8.0f};
    if (text == nullptr) {
        return fallback;
    }
    float v[4];
    const int count = sscanf(text, "%f,%f,%f,%f", &v[0], &v[1], &v[2], &v[3]);
    if (count == 4) {
        return float4{v[0], v[1], v[2], v[3]};
    }
    if (count == 1) {
        return float4{v[0], v[0], v[0], v[0]};
    }
    return fallback;
}

float4 VI::cropRectangle() const {
    static const float4 crop = cropFromText(std::getenv("QRV_CROP"));
    const float left = crop.x / 320.0f, top = crop.y / 240.0f;
    // The fallback crop gives left 0.0125, top 0.0167, width 0.975 and height 0.95.
    return float4{left, top, 1.0f - left - crop.z / 320.0f, 1.0f - top - crop.w / 240.0f};
}

float VI::gamma() const {
    // 0x3EE8BA2E, about 1 / 2.2.
    return (status & 0x8) ? 0.45454544f : 1.0f;
}

uint8_t VI::fbSiz() const {
    switch (status & 3) {
    case 2: return 2;
    case 3: return 3;
    default: return 0;
    }
}

uint32_t VI::fbAddress() const {
    if ((status & 2) == 0) {
        return origin;
    }
    // The origin points one row (two on an interlaced second field) past the
    // start of the framebuffer.
    uint32_t rows = 1;
    if (status & 0x40) rows += currentLine & 1;
    const uint32_t rowBytes = width * ((status & 3) == 3 ? 4 : 2);
    const uint32_t offset = rows * rowBytes;
    // At width 320 and 16 bits, one row is 640 bytes. An origin below the offset is returned as
    // is, since the unsigned subtraction would wrap.
    return origin >= offset ? origin - offset : origin;
}

uint2 VI::fbSize() const {
    const uint32_t w0 = width;
    uint32_t fbWidth = w0;
    if (status & 0x40) {
        const int32_t hSpan = int32_t(hStart & 0x3FF) - int32_t((hStart >> 16) & 0x3FF);
        const float hPixels = float(hSpan) / (1024.0f / float(xScale & 0xFFF));
        // A width of 640 with 320 visible pixels gives 341.3 > 320, so the width is halved.
        if (float(w0) / 1.875f > hPixels) fbWidth = w0 >> 1;
    }
    if (fbWidth == 0) {
        return uint2{0, 0};
    }
    const int32_t vSpan = int32_t(vStart & 0x3FF) - int32_t((vStart >> 16) & 0x3FF);
    const float yScaleBits = float(yScale & 0xFFF);
    const float rows = float(vSpan) / ((2048.0f / yScaleBits) * (float(fbWidth) / float(w0)));
    // A zero scale or an inverted span shows nothing; never convert a
    // non-finite value.
    if (!std::isfinite(rows) || rows < 0.5f) {
        return uint2{0, 0};
    }
    const long height = lroundf(rows);
    // Rounds to a multiple of four: 237 rows become 4 * round(59.75) = 240.
    return uint2{fbWidth, uint32_t(4 * lroundf((float(height) + 2.0f) * 0.25f))};
}

bool VI::compatibleWith(const VI &other) const {
    return width == other.width && (hStart & 0x03FF03FF) == (other.hStart & 0x03FF03FF) &&
           (vStart & 0x03FF03FF) == (other.vStart & 0x03FF03FF) &&
           (xScale & 0x0FFF0FFF) == (other.xScale & 0x0FFF0FFF) &&
           (yScale & 0x0FFF0FFF) == (other.yScale & 0x0FFF0FFF);
}

void VIHistory::pushVI(const VI &vi, uint32_t framebufferWidth) {
    viIndex = (viIndex + 1) % 3;
    entries[viIndex] = Entry{vi, framebufferWidth};
}

void VIHistory::pushFactor(uint32_t factor) {
    factorIndex = (factorIndex + 1) % 3;
    factors[factorIndex] = factor;
}

uint32_t VIHistory::logicalRateFromFactors() const {
    for (int i = 0; i < 3; i++) {
        const uint32_t f = factors[i];
        // Two equal factors out of three are enough: 2, 3, 2 gives 30. Skipping zero also keeps
        // the division valid.
        if (f != 0 && (f == factors[(i + 1) % 3] || f == factors[(i + 2) % 3])) {
            return 60 / f;
        }
    }
    return 0;
}

} // namespace Lumir
