// A CPU model of console framebuffer words, for checking what the GPU
// programs make of them: 16-bit depth, 5-5-5-1 colour, the dither tables
// and the noise hash.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace lumir_test::words {

inline float depthFromWord(uint32_t w) {
    const uint32_t e = (w >> 13) & 7, m = (w & 0x1FFC) >> 2;
    const uint32_t d = (m << (6 - std::min(6u, e))) + 0x40000 - (0x40000 >> e);
    return float(d) / 262143.0f;
}

inline uint32_t wordFromDepth(float depth) {
    const uint32_t d = uint32_t(std::nearbyint(depth * 262143.0f)) & 0x3FFFF;
    uint32_t e = 0;
    while (e < 7 && (d & (0x20000u >> e)) != 0) e++;
    const uint32_t m = d >> (6 - std::min(6u, e));
    return e << 13 | ((m << 2) & 0x1FFC);
}

inline uint8_t widen5(uint32_t c) { return uint8_t(c << 3 | c >> 2); }

// The 8-bit RGBA a 5-5-5-1 word becomes in an 8-bit target.
inline void rgbaFrom5551(uint32_t v, uint8_t out[4]) {
    out[0] = widen5(v >> 11 & 31);
    out[1] = widen5(v >> 6 & 31);
    out[2] = widen5(v >> 1 & 31);
    out[3] = (v & 1) ? 255 : 0;
}

constexpr uint32_t magicSquare[16] = {0, 6, 1, 7, 4, 2, 5, 3, 3, 5, 2, 4, 7, 1, 6, 0};
constexpr uint32_t bayer[16] = {0, 4, 1, 5, 4, 0, 5, 1, 3, 7, 2, 6, 7, 3, 6, 2};

inline uint32_t teaHash(uint32_t v0, uint32_t v1) {
    uint32_t sum = 0;
    for (int n = 0; n < 16; n++) {
        sum += 0x9E3779B9u;
        v0 += ((v1 << 4) + 0xA341316Cu) ^ (v1 + sum) ^ ((v1 >> 5) + 0xC8013EA4u);
        v1 += ((v0 << 4) + 0xAD90777Du) ^ (v0 + sum) ^ ((v0 >> 5) + 0x7E95761Eu);
    }
    return v0;
}

// The dither added to 8-bit channels at pixel (x, y), buffer index k.
inline uint32_t ditherValue(uint32_t pattern, uint32_t x, uint32_t y, uint32_t k, uint32_t seed) {
    const uint32_t cell = (y & 3) * 4 + (x & 3);
    switch (pattern) {
    case 0: return magicSquare[cell];
    case 1: return bayer[cell];
    case 2: return teaHash(seed, k) & 7;
    default: return 0;
    }
}

// The 5-5-5-1 word of 8-bit channels in an 8-bit target.
inline uint32_t wordFrom8888(const uint8_t c[4], uint32_t dither) {
    const auto channel = [&](uint8_t v) { return std::min(uint32_t(v) + dither, 255u) >> 3; };
    const uint32_t alphaBit = ((c[3] % 8u) >> 2) & 1;
    return channel(c[0]) << 11 | channel(c[1]) << 6 | channel(c[2]) << 1 | alphaBit;
}

} // namespace lumir_test::words
