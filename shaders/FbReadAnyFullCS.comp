#version 450
#extension GL_GOOGLE_include_directive : require
// Decodes every pixel of a framebuffer's RAM image into a change, all
// marked as changed.
layout(local_size_x = 8, local_size_y = 8, local_size_z = 1) in;

#include "framebuffer_words.glsl"

layout(set = 0, binding = 1) uniform usamplerBuffer gNewInput;

#include "framebuffer_read.glsl"

void main() {
    const uvec2 xy = gl_GlobalInvocationID.xy;
    if (xy.x >= cb.resolution.x || xy.y >= cb.resolution.y) {
        return;
    }
    const uint k = xy.y * cb.resolution.x + xy.x;
    const ivec2 p = ivec2(cb.offset + xy);
    writeDecoded(p, readWord(gNewInput, k, 0u));
    imageStore(gOutputChangeBoolean, p, uvec4(1u));
}
