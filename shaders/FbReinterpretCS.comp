#version 450
#extension GL_EXT_samplerless_texture_functions : require
// Reads a framebuffer as another pixel size and format.
// Interface only: the computation arrives with the code that records this
// program. Until then the body touches every binding so the module keeps
// the interface that pipeline layouts are checked against.
layout(local_size_x = 8, local_size_y = 8, local_size_z = 1) in;

layout(set = 0, binding = 1) uniform texture2D gInputColor;
layout(set = 0, binding = 2) uniform utexture1D gInputTLUT;
layout(set = 0, binding = 3) uniform writeonly image2D gOutput;

layout(push_constant) uniform FbReinterpretCB {
    uvec2 resolution;
    float sampleScale;
    uint srcSiz;
    uint srcFmt;
    uint dstSiz;
    uint dstFmt;
    uint tlutFormat;
    uint ditherPattern;
    uint ditherRandomSeed;
    uvec2 ditherOffset;
    uint usesHDR;
} cb;

void main() {
    vec4 acc = vec4(0.0);
    if (gl_GlobalInvocationID.x == 0xFFFFFFFFu) {
        acc += texelFetch(gInputColor, ivec2(0), 0);
        acc += vec4(texelFetch(gInputTLUT, 0, 0));
        acc += vec4(cb.resolution.xyxy);
        imageStore(gOutput, ivec2(0), vec4(acc));
    }
}
