#version 450
#extension GL_EXT_samplerless_texture_functions : require
// Transforms, lights, fogs and projects the vertices of a workload the way the RSP does.
// Interface only: the computation arrives with the code that records this
// program. Until then the body touches every binding so the module keeps
// the interface that pipeline layouts are checked against.
layout(local_size_x = 64, local_size_y = 1, local_size_z = 1) in;

layout(set = 0, binding = 1) uniform samplerBuffer srcPos;
layout(set = 0, binding = 2) uniform samplerBuffer srcVel;
layout(set = 0, binding = 3) uniform samplerBuffer srcTc;
layout(set = 0, binding = 4) uniform samplerBuffer srcTcVel;
layout(set = 0, binding = 5) uniform usamplerBuffer srcCol;
layout(set = 0, binding = 6) uniform isamplerBuffer srcNorm;
layout(set = 0, binding = 7) uniform usamplerBuffer srcViewProjIndices;
layout(set = 0, binding = 8) uniform usamplerBuffer srcWorldIndices;
layout(set = 0, binding = 9) uniform usamplerBuffer srcFogIndices;
layout(set = 0, binding = 10) uniform usamplerBuffer srcLightIndices;
layout(set = 0, binding = 11) uniform usamplerBuffer srcLightCounts;
layout(set = 0, binding = 12) uniform usamplerBuffer srcLookAtIndices;
layout(set = 0, binding = 13, std430) readonly buffer RspViewportVectorBuffer { float rspViewportVector[]; };
layout(set = 0, binding = 14, std430) readonly buffer RspFogVectorBuffer { float rspFogVector[]; };
layout(set = 0, binding = 15, std430) readonly buffer RspLightVectorBuffer { float rspLightVector[]; };
layout(set = 0, binding = 16, std430) readonly buffer RspLookAtVectorBuffer { float rspLookAtVector[]; };
layout(set = 0, binding = 17, std430) readonly buffer ViewProjTransformsBuffer { mat4 viewProjTransforms[]; };
layout(set = 0, binding = 18, std430) readonly buffer WorldTransformsBuffer { mat4 worldTransforms[]; };
layout(set = 0, binding = 19, std430) writeonly buffer DstPosBuffer { vec4 dstPos[]; };
layout(set = 0, binding = 20, std430) writeonly buffer DstTcBuffer { vec2 dstTc[]; };
layout(set = 0, binding = 21, std430) writeonly buffer DstColBuffer { vec4 dstCol[]; };

layout(push_constant) uniform RSPProcessCB {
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
        acc += vec4(texelFetch(srcTc, 0));
        acc += vec4(texelFetch(srcTcVel, 0));
        acc += vec4(texelFetch(srcCol, 0));
        acc += vec4(texelFetch(srcNorm, 0));
        acc += vec4(texelFetch(srcViewProjIndices, 0));
        acc += vec4(texelFetch(srcWorldIndices, 0));
        acc += vec4(texelFetch(srcFogIndices, 0));
        acc += vec4(texelFetch(srcLightIndices, 0));
        acc += vec4(texelFetch(srcLightCounts, 0));
        acc += vec4(texelFetch(srcLookAtIndices, 0));
        acc += vec4(rspViewportVector[0]);
        acc += vec4(rspFogVector[0]);
        acc += vec4(rspLightVector[0]);
        acc += vec4(rspLookAtVector[0]);
        acc += viewProjTransforms[0][0];
        acc += worldTransforms[0][0];
        acc += vec4(cb.vertexStart);
        dstPos[0] = acc;
        dstTc[0] = acc.xy;
        dstCol[0] = acc;
    }
}
