#version 450
#extension GL_EXT_samplerless_texture_functions : require
// Box-filter downsampling of a render target.
// Interface only: the computation arrives with the code that records this
// program. Until then the body touches every binding so the module keeps
// the interface that pipeline layouts are checked against.
layout(local_size_x = 8, local_size_y = 8, local_size_z = 1) in;

layout(set = 0, binding = 1) uniform texture2D gInput;
layout(set = 0, binding = 2) uniform writeonly image2D gOutput;

layout(push_constant) uniform BoxFilterCB {
    ivec2 Resolution;
    ivec2 ResolutionScale;
    ivec2 Misalignment;
} cb;

void main() {
    vec4 acc = vec4(0.0);
    if (gl_GlobalInvocationID.x == 0xFFFFFFFFu) {
        acc += texelFetch(gInput, ivec2(0), 0);
        acc += vec4(cb.Resolution.xyxy);
        imageStore(gOutput, ivec2(0), vec4(acc));
    }
}
