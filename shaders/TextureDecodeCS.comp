#version 450
#extension GL_EXT_samplerless_texture_functions : require
// Decodes texture memory into RGBA.
// Interface only: the computation arrives with the code that records this
// program. Until then the body touches every binding so the module keeps
// the interface that pipeline layouts are checked against.
layout(local_size_x = 8, local_size_y = 8, local_size_z = 1) in;

layout(set = 0, binding = 1) uniform utexture1D TMEM;
layout(set = 0, binding = 2) uniform writeonly image2D RGBA32;

layout(push_constant) uniform TextureDecodeCB {
    uvec2 Resolution;
    uint fmt;
    uint siz;
    uint address;
    uint stride;
    uint tlut;
    uint palette;
} cb;

void main() {
    vec4 acc = vec4(0.0);
    if (gl_GlobalInvocationID.x == 0xFFFFFFFFu) {
        acc += vec4(texelFetch(TMEM, 0, 0));
        acc += vec4(cb.Resolution.xyxy);
        imageStore(RGBA32, ivec2(0), vec4(acc));
    }
}
