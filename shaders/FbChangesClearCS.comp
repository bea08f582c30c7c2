#version 450
#extension GL_EXT_samplerless_texture_functions : require
// Clears the changed-pixel counter.
// Interface only: the computation arrives with the code that records this
// program. Until then the body touches every binding so the module keeps
// the interface that pipeline layouts are checked against.
layout(local_size_x = 1, local_size_y = 1, local_size_z = 1) in;

layout(set = 0, binding = 0, std430) writeonly buffer GOutputCountBuffer { uint gOutputCount[]; };

void main() {
    vec4 acc = vec4(0.0);
    if (gl_GlobalInvocationID.x == 0xFFFFFFFFu) {
        gOutputCount[0] = uint(acc.x);
    }
}
