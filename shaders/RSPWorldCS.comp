#version 450
#extension GL_EXT_samplerless_texture_functions : require
// World-space positions, normals and velocities of the vertices.
// Interface only: the computation arrives with the code that records this
// program. Until then the body touches every binding so the module keeps
// the interface that pipeline layouts are checked against.
layout(local_size_x = 64, local_size_y = 1, local_size_z = 1) in;

layout(set = 0, binding = 1) uniform samplerBuffer srcPos;
layout(set = 0, binding = 2) uniform samplerBuffer srcVel;
layout(set = 0, binding = 3) uniform isamplerBuffer srcNorm;
layout(set = 0, binding = 4) uniform usamplerBuffer srcIndices;
layout(set = 0, binding = 5, std430) readonly buffer WorldMatsBuffer { mat4 worldMats[]; };
layout(set = 0, binding = 6, std430) readonly buffer InvTWorldMatsBuffer { mat4 invTWorldMats[]; };
layout(set = 0, binding = 7, std430) readonly buffer PrevWorldMatsBuffer { mat4 prevWorldMats[]; };
layout(set = 0, binding = 8, std430) writeonly buffer DstPosBuffer { vec4 dstPos[]; };
layout(set = 0, binding = 9, std430) writeonly buffer DstNormBuffer { vec4 dstNorm[]; };
layout(set = 0, binding = 10, std430) writeonly buffer DstVelBuffer { vec4 dstVel[]; };

layout(push_constant) uniform RSPWorldCB {
    uint vertexStart;
    uint vertexCount;
    float prevFrameWeight;
    float curFrameWeight;
} cb;

void main() {
    vec4 acc = vec4(0.0);
    if (gl_GlobalInvocationID.x == 0xFFFFFFFFu) {
        acc += vec4(texelFetch(srcPos, 0));
        acc += vec4(texelFetch(srcVel, 0));
        acc += vec4(texelFetch(srcNorm, 0));
        acc += vec4(texelFetch(srcIndices, 0));
        acc += worldMats[0][0];
        acc += invTWorldMats[0][0];
        acc += prevWorldMats[0][0];
        acc += vec4(cb.vertexStart);
        dstPos[0] = acc;
        dstNorm[0] = acc;
        dstVel[0] = acc;
    }
}
