#version 450
#extension GL_EXT_samplerless_texture_functions : require
#extension GL_GOOGLE_include_directive : require
// Reads a framebuffer tile copy as another pixel size and format: each
// source pixel is turned back into the console word its framebuffer would
// hold (dithered as the write-back would), the words are read as one stream
// of 4-bit units, and each destination texel takes its units from that
// stream and is decoded as a texture of the destination size and format,
// through the palette for colour-indexed formats.
layout(local_size_x = 8, local_size_y = 8, local_size_z = 1) in;

#include "framebuffer_words.glsl"

layout(set = 0, binding = 1) uniform texture2D gInputColor;
layout(set = 0, binding = 2) uniform utexture1D gInputTLUT;
layout(set = 0, binding = 3) uniform writeonly image2D gOutput;

layout(push_constant) uniform FbReinterpretCB {
    uvec2 resolution;
    float sampleScale; // source texels per destination texel (implied by the sizes)
    uint srcSiz;
    uint srcFmt;
    uint dstSiz;
    uint dstFmt;
    uint tlutFormat; // 0: no palette; else the palette mode + 1
    uint ditherPattern;
    uint ditherRandomSeed;
    uvec2 ditherOffset; // the tile's place in its framebuffer
    uint usesHDR;
} cb;

const uint magicSquare[16] = uint[16](0u, 6u, 1u, 7u, 4u, 2u, 5u, 3u, 3u, 5u, 2u, 4u, 7u, 1u, 6u, 0u);
const uint bayer[16] = uint[16](0u, 4u, 1u, 5u, 4u, 0u, 5u, 1u, 3u, 7u, 2u, 6u, 7u, 3u, 6u, 2u);

// The console word of source pixel p.
uint sourceWord(ivec2 p) {
    const vec4 c = texelFetch(gInputColor, p, 0);
    const uvec2 f = uvec2(p) + cb.ditherOffset;
    const uint cell = (f.y & 3u) * 4u + (f.x & 3u);
    uint dither = 0u;
    if (cb.ditherPattern == 0u) {
        dither = magicSquare[cell];
    } else if (cb.ditherPattern == 1u) {
        dither = bayer[cell];
    } else if (cb.ditherPattern == 2u) {
        dither = teaHash(cb.ditherRandomSeed, f.y * 65536u + f.x) & 7u;
    }
    if (cb.srcSiz == 0u) {
        return byteFromChannel(c.r) >> 4;
    }
    if (cb.srcSiz == 1u) {
        return byteFromChannel(c.r);
    }
    if (cb.srcSiz == 2u) {
        if (cb.srcFmt == 3u || cb.srcFmt == 4u) {
            return (byteFromChannel(c.r) << 8) | byteFromChannel(c.a);
        }
        return wordFrom5551(c, dither, cb.usesHDR);
    }
    return (byteFromChannel(c.r) << 24) | (byteFromChannel(c.g) << 16) | (byteFromChannel(c.b) << 8) |
           byteFromChannel(c.a);
}

vec4 intensityAlpha(float i, float a) { return vec4(i, i, i, a); }

// A palette entry, stored four times (8 bytes) as TMEM holds it; modes 3
// and 0xC000 (as the other-mode word holds it) are intensity-alpha, the
// others 5-5-5-1.
vec4 paletteColor(uint index) {
    const int at = int(index * 8u);
    // The placeholder bound without a resident palette is too small for
    // any entry: its texels read as transparent black.
    if (at + 8 > textureSize(gInputTLUT, 0)) {
        return vec4(0.0);
    }
    const uint e = (texelFetch(gInputTLUT, at, 0).x << 8) | texelFetch(gInputTLUT, at + 1, 0).x;
    const uint mode = cb.tlutFormat - 1u;
    if (mode == 3u || (mode >> 14) == 3u) {
        return intensityAlpha(float(e >> 8) / 255.0, float(e & 0xFFu) / 255.0);
    }
    return colorFrom5551(e);
}

vec4 indexed(uint index, float scale) {
    if (cb.tlutFormat != 0u) {
        return paletteColor(index);
    }
    return vec4(float(index) / scale);
}

vec4 decode(uint v) {
    if (cb.dstSiz == 0u) {
        if (cb.dstFmt == 2u) return indexed(v, 15.0);
        if (cb.dstFmt == 3u) return intensityAlpha(float(v >> 1) / 7.0, float(v & 1u));
        return vec4(float(v) / 15.0);
    }
    if (cb.dstSiz == 1u) {
        if (cb.dstFmt == 2u) return indexed(v, 255.0);
        if (cb.dstFmt == 3u) return intensityAlpha(float(v >> 4) / 15.0, float(v & 15u) / 15.0);
        return vec4(float(v) / 255.0);
    }
    if (cb.dstSiz == 2u) {
        if (cb.dstFmt == 2u) return indexed(v & 0xFFu, 255.0);
        if (cb.dstFmt == 3u || cb.dstFmt == 4u) return intensityAlpha(float(v >> 8) / 255.0, float(v & 0xFFu) / 255.0);
        return colorFrom5551(v);
    }
    return vec4(uvec4(v >> 24, v >> 16, v >> 8, v) & 0xFFu) / 255.0;
}

void main() {
    const uvec2 p = gl_GlobalInvocationID.xy;
    if (p.x >= cb.resolution.x || p.y >= cb.resolution.y) {
        return;
    }
    // Units of 4 bits per texel of each size; the destination texel's units
    // start where its position in the row's unit stream does.
    const uint srcUnits = 1u << cb.srcSiz;
    const uint dstUnits = 1u << cb.dstSiz;
    const int width = textureSize(gInputColor, 0).x;
    uint value = 0u;
    int lastX = -1;
    uint word = 0u;
    for (uint k = 0u; k < dstUnits; k++) {
        const uint unit = p.x * dstUnits + k;
        const int x = int(unit / srcUnits);
        if (x != lastX) {
            word = x < width ? sourceWord(ivec2(x, int(p.y))) : 0u;
            lastX = x;
        }
        const uint shift = 4u * (srcUnits - 1u - unit % srcUnits);
        value = (value << 4) | ((word >> shift) & 15u);
    }
    imageStore(gOutput, ivec2(p), decode(value));
}
