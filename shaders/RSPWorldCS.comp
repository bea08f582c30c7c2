#version 450
#extension GL_EXT_samplerless_texture_functions : require
// World-space positions, normals and velocities of the vertices, for the
// passes that work in world space. Matrices are stored row by row; loaded
// as column-major, `m * v` is the row-vector product v x M.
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
    const uint i = gl_GlobalInvocationID.x;
    if (i >= cb.vertexCount) {
        return;
    }
    const uint v = cb.vertexStart + i;
    const uint index = texelFetch(srcIndices, int(v)).x;
    const vec3 p = vec3(texelFetch(srcPos, int(3u * v)).x, texelFetch(srcPos, int(3u * v + 1u)).x,
                        texelFetch(srcPos, int(3u * v + 2u)).x);
    const vec3 u = vec3(texelFetch(srcVel, int(3u * v)).x, texelFetch(srcVel, int(3u * v + 1u)).x,
                        texelFetch(srcVel, int(3u * v + 2u)).x);
    const ivec3 nb = ivec3(texelFetch(srcNorm, int(4u * v)).x, texelFetch(srcNorm, int(4u * v + 1u)).x,
                           texelFetch(srcNorm, int(4u * v + 2u)).x);
    const vec4 pos = worldMats[index] * vec4(p - u * (1.0 - cb.curFrameWeight), 1.0);
    dstPos[v] = pos;
    if (nb == ivec3(0)) {
        dstNorm[v] = vec4(0.0, 0.0, 0.0, 1.0);
    } else {
        dstNorm[v] = vec4(normalize((invTWorldMats[index] * vec4(vec3(nb), 0.0)).xyz), 1.0);
    }
    dstVel[v] = pos - prevWorldMats[index] * vec4(p - u * (1.0 - cb.prevFrameWeight), 1.0);
}
