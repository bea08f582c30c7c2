#version 450
#extension GL_EXT_samplerless_texture_functions : require
// Decodes every framebuffer word of RDRAM.
// Interface only: the computation arrives with the code that records this
// program. Until then the body touches every binding so the module keeps
// the interface that pipeline layouts are checked against.
layout(local_size_x = 8, local_size_y = 8, local_size_z = 1) in;

layout(set = 0, binding = 1) uniform usamplerBuffer gNewInput;
layout(set = 1, binding = 0) uniform writeonly image2D gOutputChangeColor;
layout(set = 1, binding = 1, r32f) uniform image2D gOutputChangeDepth;
layout(set = 1, binding = 2, r8ui) uniform uimage2D gOutputChangeBoolean;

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
    vec4 acc = vec4(0.0);
    if (gl_GlobalInvocationID.x == 0xFFFFFFFFu) {
        acc += vec4(texelFetch(gNewInput, 0));
        acc += vec4(imageLoad(gOutputChangeDepth, ivec2(0)));
        acc += vec4(imageLoad(gOutputChangeBoolean, ivec2(0)));
        acc += vec4(cb.offset.xyxy);
        imageStore(gOutputChangeColor, ivec2(0), vec4(acc));
        imageStore(gOutputChangeDepth, ivec2(0), vec4(acc));
        imageStore(gOutputChangeBoolean, ivec2(0), uvec4(acc));
    }
}
