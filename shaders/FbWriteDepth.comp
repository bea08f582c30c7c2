#version 450
#extension GL_EXT_samplerless_texture_functions : require
#extension GL_GOOGLE_include_directive : require
// Encodes rows of a depth target (MS: a multisampled one, read at its first
// sample) into a framebuffer's 16-bit RAM depth words.
layout(local_size_x = 8, local_size_y = 8, local_size_z = 1) in;

#include "framebuffer_words.glsl"

layout(set = 0, binding = 1) uniform writeonly uimageBuffer gOutput;
#ifdef MS
layout(set = 1, binding = 0) uniform texture2DMS gInput;
#else
layout(set = 1, binding = 0) uniform texture2D gInput;
#endif

layout(push_constant) uniform FbCommonCB {
    uvec2 offset;
    uvec2 resolution;
    uint fmt;
    uint siz;
    uint ditherPattern;
    uint ditherRandomSeed;
    uint usesHDR;
} cb;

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
#ifdef MS
    const uvec2 size = uvec2(textureSize(gInput));
#else
    const uvec2 size = uvec2(textureSize(gInput, 0));
#endif
    const float depth = all(lessThan(p, size)) ? texelFetch(gInput, ivec2(p), 0).r : 0.0;
    imageStore(gOutput, int(k), uvec4(swapBySize(wordFromDepth(clamp(depth, 0.0, 1.0)), 2u)));
}
