#version 450
#extension GL_EXT_samplerless_texture_functions : require
// Applies vertex modifications to screen positions.
// Interface only: the computation arrives with the code that records this
// program. Until then the body touches every binding so the module keeps
// the interface that pipeline layouts are checked against.
layout(local_size_x = 64, local_size_y = 1, local_size_z = 1) in;

layout(set = 0, binding = 1) uniform usamplerBuffer srcModifyPos;
layout(set = 0, binding = 2, std430) writeonly buffer ScreenPosBuffer { vec4 screenPos[]; };

layout(push_constant) uniform RSPModifyCB {
    uint modifyCount;
} cb;

void main() {
    vec4 acc = vec4(0.0);
    if (gl_GlobalInvocationID.x == 0xFFFFFFFFu) {
        acc += vec4(texelFetch(srcModifyPos, 0));
        acc += vec4(cb.modifyCount);
        screenPos[0] = acc;
    }
}
