#version 450
#extension GL_EXT_samplerless_texture_functions : require
#extension GL_GOOGLE_include_directive : require
// Encodes rows of a colour target into a framebuffer's RAM words, dithered
// as the console's colour dither would.
layout(local_size_x = 8, local_size_y = 8, local_size_z = 1) in;

#include "framebuffer_words.glsl"

layout(set = 0, binding = 1) uniform writeonly uimageBuffer gOutput;
layout(set = 1, binding = 0) uniform texture2D gInput;

layout(push_constant) uniform FbCommonCB {
    uvec2 offset;
    uvec2 resolution;
    uint fmt;
    uint siz;
    uint ditherPattern;
    uint ditherRandomSeed;
    uint usesHDR;
} cb;

const uint magicSquare[16] = uint[16](0u, 6u, 1u, 7u, 4u, 2u, 5u, 3u, 3u, 5u, 2u, 4u, 7u, 1u, 6u, 0u);
const uint bayer[16] = uint[16](0u, 4u, 1u, 5u, 4u, 0u, 5u, 1u, 3u, 7u, 2u, 6u, 7u, 3u, 6u, 2u);

void main() {
    const uvec2 xy = gl_GlobalInvocationID.xy;
    if (xy.x >= cb.resolution.x || xy.y >= cb.resolution.y) {
        return;
    }
    const uint k = (xy.y + cb.offset.y) * cb.resolution.x + xy.x + cb.offset.x;
    if (k >= uint(imageSize(gOutput))) {
        return;
    }
    const uvec2 p = cb.offset + xy;
    const uvec2 size = uvec2(textureSize(gInput, 0));
    const vec4 c = all(lessThan(p, size)) ? texelFetch(gInput, ivec2(p), 0) : vec4(0.0);

    const uint cell = (p.y & 3u) * 4u + (p.x & 3u);
    uint dither = 0u;
    if (cb.ditherPattern == 0u) {
        dither = magicSquare[cell];
    } else if (cb.ditherPattern == 1u) {
        dither = bayer[cell];
    } else if (cb.ditherPattern == 2u) {
        dither = teaHash(cb.ditherRandomSeed, k) & 7u;
    }

    uint word = 0u;
    if (cb.siz == 1u && (cb.fmt == 2u || cb.fmt == 4u)) {
        // One byte a pixel: the red channel, as the console's blender writes it.
        word = byteFromChannel(c.r);
    } else if (cb.siz == 2u && cb.fmt == 0u) {
        word = wordFrom5551(c, dither, cb.usesHDR);
    } else if (cb.siz == 3u && cb.fmt == 0u) {
        word = (byteFromChannel(c.r) << 24) | (byteFromChannel(c.g) << 16) | (byteFromChannel(c.b) << 8) |
               byteFromChannel(c.a);
    }
    imageStore(gOutput, int(k), uvec4(swapBySize(word, cb.siz)));
}
