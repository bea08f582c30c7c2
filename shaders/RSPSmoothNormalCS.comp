#version 450
// Smooth world normals: for each index of [indexStart, indexStart +
// indexCount), the vertex it names gets the normalised sum of the
// (area-weighted) normals of every triangle of the range that uses it.
// A vertex whose triangles are all degenerate keeps the normal its colour
// bytes carry (signed x, y, z in bytes 0-2).
layout(local_size_x = 64, local_size_y = 1, local_size_z = 1) in;

layout(set = 0, binding = 1, std430) readonly buffer SrcWorldPos { vec4 srcWorldPos[]; };
layout(set = 0, binding = 2, std430) readonly buffer SrcCol { uint srcCol[]; };
layout(set = 0, binding = 3, std430) readonly buffer SrcFaceIndices { uint srcFaceIndices[]; };
layout(set = 0, binding = 4, std430) writeonly buffer DstWorldNorm { vec4 dstWorldNorm[]; };

layout(push_constant) uniform RSPSmoothNormalCB {
    uint indexStart;
    uint indexCount;
} cb;

void main() {
    const uint i = gl_GlobalInvocationID.x;
    if (i >= cb.indexCount) {
        return;
    }
    const uint vertex = srcFaceIndices[cb.indexStart + i];
    vec3 sum = vec3(0.0);
    for (uint f = 0u; f + 2u < cb.indexCount; f += 3u) {
        const uint a = srcFaceIndices[cb.indexStart + f];
        const uint b = srcFaceIndices[cb.indexStart + f + 1u];
        const uint c = srcFaceIndices[cb.indexStart + f + 2u];
        if (a == vertex || b == vertex || c == vertex) {
            const vec3 pa = srcWorldPos[a].xyz;
            sum += cross(srcWorldPos[b].xyz - pa, srcWorldPos[c].xyz - pa);
        }
    }
    vec3 normal;
    if (dot(sum, sum) > 0.0) {
        normal = normalize(sum);
    } else {
        const uint packed = srcCol[vertex];
        const vec3 bytes = vec3(ivec3(packed << 24, packed << 16, packed << 8) >> 24);
        normal = dot(bytes, bytes) > 0.0 ? normalize(bytes) : vec3(0.0);
    }
    dstWorldNorm[vertex] = vec4(normal, 0.0);
}
