#version 450
#extension GL_EXT_samplerless_texture_functions : require
// Keeps the faces whose test vertex passes the depth test against the
// background (MS: a multisampled background).
// One thread per draw: the draw's triangles survive when their test vertex
// lies in front of the depth already drawn, else they collapse onto that
// vertex and draw nothing.
layout(local_size_x = 1, local_size_y = 1, local_size_z = 1) in;

layout(set = 0, binding = 1, std430) readonly buffer ScreenPosBuffer { vec4 screenPos[]; };
layout(set = 0, binding = 2, std430) readonly buffer SrcFaceIndicesBuffer { uint srcFaceIndices[]; };
layout(set = 0, binding = 3, std430) writeonly buffer DstFaceIndicesBuffer { uint dstFaceIndices[]; };
#ifdef MS
layout(set = 1, binding = 2) uniform texture2DMS gBackgroundDepth;
#else
layout(set = 1, binding = 2) uniform texture2D gBackgroundDepth;
#endif

layout(push_constant) uniform RSPVertexTestZCB {
    vec2 resolutionScale;
    uint vertexIndex;
    uint srcIndexStart;
    uint dstIndexStart;
    uint indexCount;
} cb;

void main() {
    const vec4 position = screenPos[cb.vertexIndex];
    const ivec2 pixel = ivec2(position.xy * cb.resolutionScale);
    const float background = texelFetch(gBackgroundDepth, pixel, 0).r;
    if (background <= position.z) {
        for (uint i = 0u; i < cb.indexCount; i++) dstFaceIndices[cb.dstIndexStart + i] = cb.vertexIndex;
    } else {
        for (uint i = 0u; i < cb.indexCount; i++) {
            dstFaceIndices[cb.dstIndexStart + i] = srcFaceIndices[cb.srcIndexStart + i];
        }
    }
}
