#version 450
#extension GL_EXT_samplerless_texture_functions : require
// Keeps the faces whose test vertex passes the depth test against the
// background (MS: a multisampled background).
// Interface only: the computation arrives with the code that records this
// program. Until then the body touches every binding so the module keeps
// the interface that pipeline layouts are checked against.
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
    vec4 acc = vec4(0.0);
    if (gl_GlobalInvocationID.x == 0xFFFFFFFFu) {
        acc += screenPos[0];
        acc += vec4(srcFaceIndices[0]);
        acc += texelFetch(gBackgroundDepth, ivec2(0), 0);
        acc += cb.resolutionScale.xyxy;
        dstFaceIndices[0] = uint(acc.x);
    }
}
