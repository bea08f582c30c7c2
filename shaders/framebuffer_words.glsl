// Console framebuffer words as the framebuffer read, write and copy programs
// see them: byte order, 16-bit depth, 5-5-5-1 colour and the dither noise.
// Included by those programs only.

// RAM images keep console byte order; a word read through a formatted view
// of 16 or 32 bits comes back with its bytes reversed.
uint swapBySize(uint w, uint siz) {
    if (siz == 2u) {
        return ((w & 0xFFu) << 8) | ((w >> 8) & 0xFFu);
    }
    if (siz == 3u) {
        return (w >> 24) | ((w >> 8) & 0xFF00u) | ((w << 8) & 0xFF0000u) | (w << 24);
    }
    return w;
}

// 16-bit depth: a 3-bit exponent over an 11-bit mantissa and two slope bits.
float depthFromWord(uint w) {
    const uint e = (w >> 13) & 7u;
    const uint m = (w & 0x1FFCu) >> 2;
    const uint d = (m << (6u - min(6u, e))) + 0x40000u - (0x40000u >> e);
    return float(d) / 262143.0;
}

uint wordFromDepth(float depth) {
    const uint d = uint(roundEven(depth * 262143.0)) & 0x3FFFFu;
    // Leading one bits of the 18-bit value, at most 7.
    const uint zeros = ~d & 0x3FFFFu;
    const uint e = zeros == 0u ? 7u : min(7u, 17u - uint(findMSB(zeros)));
    const uint m = d >> (6u - min(6u, e));
    return (e << 13) | ((m << 2) & 0x1FFCu);
}

vec4 colorFrom5551(uint v) {
    const uvec3 c = uvec3(v >> 11, v >> 6, v >> 1) & 31u;
    return vec4(vec3((c << 3) | (c >> 2)) / 255.0, (v & 1u) != 0u ? 1.0 : 0.0);
}

uint byteFromChannel(float c) {
    return uint(roundEven(clamp(c * 255.0, 0.0, 255.0)));
}

// Bit 2 of the alpha as the target stores it.
uint alphaBitOf(float alpha, uint usesHDR) {
    const uint a = uint(roundEven(alpha * (usesHDR != 0u ? 65535.0 : 255.0)));
    return ((a % 8u) >> 2) & 1u;
}

uint wordFrom5551(vec4 c, uint dither, uint usesHDR) {
    const uvec3 rgb = min(uvec3(byteFromChannel(c.r), byteFromChannel(c.g), byteFromChannel(c.b)) + dither, 255u) >> 3;
    return (rgb.r << 11) | (rgb.g << 6) | (rgb.b << 1) | alphaBitOf(c.a, usesHDR);
}

// First word of 16 rounds of the tiny encryption algorithm over (v0, v1).
uint teaHash(uint v0, uint v1) {
    uint sum = 0u;
    for (uint n = 0u; n < 16u; n++) {
        sum += 0x9E3779B9u;
        v0 += ((v1 << 4) + 0xA341316Cu) ^ (v1 + sum) ^ ((v1 >> 5) + 0xC8013EA4u);
        v1 += ((v0 << 4) + 0xAD90777Du) ^ (v0 + sum) ^ ((v0 >> 5) + 0x7E95761Eu);
    }
    return v0;
}
