#version 450
#extension GL_EXT_samplerless_texture_functions : require
// Applies the screen-space vertex modifications of display lists: each
// (key, value) pair names vertex key >> 1; an odd key sets its depth
// (value / 65536), an even key its x and y (signed upper and lower 16 bits,
// in quarter pixels).
layout(local_size_x = 64, local_size_y = 1, local_size_z = 1) in;

layout(set = 0, binding = 1) uniform usamplerBuffer srcModifyPos;
layout(set = 0, binding = 2, std430) buffer ScreenPosBuffer { vec4 screenPos[]; };

layout(push_constant) uniform RSPModifyCB {
    uint modifyCount;
} cb;

void main() {
    const uint i = gl_GlobalInvocationID.x;
    if (i >= cb.modifyCount) {
        return;
    }
    const uint key = texelFetch(srcModifyPos, int(2u * i)).x;
    const uint value = texelFetch(srcModifyPos, int(2u * i + 1u)).x;
    const uint vertex = key >> 1u;
    if ((key & 1u) != 0u) {
        screenPos[vertex].z = float(value) / 65536.0;
    } else {
        screenPos[vertex].x = float(int(value) >> 16) / 4.0;
        screenPos[vertex].y = float(int(value << 16u) >> 16) / 4.0;
    }
}
