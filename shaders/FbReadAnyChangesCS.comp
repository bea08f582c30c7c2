#version 450
#extension GL_GOOGLE_include_directive : require
// Decodes the pixels of a framebuffer's RAM image whose words differ from
// the previous image, marks them and counts them.
layout(local_size_x = 8, local_size_y = 8, local_size_z = 1) in;

#include "framebuffer_words.glsl"

layout(set = 0, binding = 1) uniform usamplerBuffer gNewInput;
layout(set = 0, binding = 2) uniform usamplerBuffer gCurInput;
layout(set = 0, binding = 3, std430) buffer GOutputCountBuffer { uint gOutputCount[]; };

#include "framebuffer_read.glsl"

void main() {
    const uvec2 xy = gl_GlobalInvocationID.xy;
    if (xy.x >= cb.resolution.x || xy.y >= cb.resolution.y) {
        return;
    }
    const uint k = xy.y * cb.resolution.x + xy.x;
    const ivec2 p = ivec2(cb.offset + xy);
    if (k >= uint(textureSize(gNewInput))) {
        // No RAM word holds this pixel (4-bit images): nothing to compare.
        imageStore(gOutputChangeBoolean, p, uvec4(0u));
        return;
    }
    const uint newWord = readWord(gNewInput, k, 0u);
    // A previous image too short to hold the pixel counts as different.
    const uint curWord = readWord(gCurInput, k, ~newWord);
    if (newWord == curWord) {
        imageStore(gOutputChangeBoolean, p, uvec4(0u));
        return;
    }
    writeDecoded(p, newWord);
    imageStore(gOutputChangeBoolean, p, uvec4(1u));
    atomicAdd(gOutputCount[0], 1u);
}
