#version 450
#extension GL_EXT_samplerless_texture_functions : require
// Shows one of the ray tracer's buffers for debugging.
// Interface only: the computation arrives with the code that records this
// program. Until then the body touches every binding so the module keeps
// the interface that pipeline layouts are checked against.

layout(set = 0, binding = 25, std140) uniform RaytracingParams {
    layout(row_major) mat4 view;
    layout(row_major) mat4 viewI;
    layout(row_major) mat4 projection;
    layout(row_major) mat4 projectionI;
    layout(row_major) mat4 viewProj;
    layout(row_major) mat4 prevViewProj;
    vec4 cameraU;
    vec4 cameraV;
    vec4 cameraW;
    vec4 viewport;
    vec4 resolution;
    vec4 ambientBaseColor;
    vec4 ambientNoGIColor;
    vec4 eyeLightDiffuseColor;
    vec4 eyeLightSpecularColor;
    vec2 pixelJitter;
    float fovRadians;
    float nearDist;
    float farDist;
    float giDiffuseStrength;
    float giBackgroundStrength;
    float motionBlurStrength;
    float tonemapExposure;
    float tonemapWhite;
    float tonemapBlack;
    uint diSamples;
    uint giSamples;
    uint diReproject;
    uint giReproject;
    uint binaryLockMask;
    uint maxLights;
    uint motionBlurSamples;
    uint lightsCount;
    uint interleavedRastersCount;
    int visualizationMode;
} RtParams;
layout(set = 0, binding = 46, rgba32f) uniform image2D gShadingPosition;
layout(set = 0, binding = 47, rgba32f) uniform image2D gShadingNormal;
layout(set = 0, binding = 48, rgba32f) uniform image2D gShadingSpecular;
layout(set = 0, binding = 49, rgba32f) uniform image2D gDiffuse;
layout(set = 0, binding = 50, r32i) uniform iimage2D gInstanceId;
layout(set = 0, binding = 51, rgba32f) uniform image2D gDirectLightAccum;
layout(set = 0, binding = 52, rgba32f) uniform image2D gIndirectLightAccum;
layout(set = 0, binding = 53, rgba32f) uniform image2D gReflection;
layout(set = 0, binding = 54, rgba32f) uniform image2D gRefraction;
layout(set = 0, binding = 55, rgba32f) uniform image2D gTransparent;
layout(set = 0, binding = 56, rgba32f) uniform image2D gFlow;
layout(set = 0, binding = 57, r32f) uniform image2D gReactiveMask;
layout(set = 0, binding = 58, r32f) uniform image2D gLockMask;
layout(set = 0, binding = 60, r32f) uniform image2D gDepth;
layout(set = 0, binding = 65, rgba32f) uniform image2D gFilteredDirectLight;
layout(set = 0, binding = 66, rgba32f) uniform image2D gFilteredIndirectLight;

layout(location = 0) in vec2 inTexCoord; // from FullScreenVS
layout(location = 0) out vec4 outColor;

void main() {
    vec4 acc = vec4(0.0);
    if (gl_FragCoord.x < 0.0) {
        acc += inTexCoord.xyxy;
        acc += RtParams.cameraU;
        acc += vec4(imageLoad(gShadingPosition, ivec2(0)));
        acc += vec4(imageLoad(gShadingNormal, ivec2(0)));
        acc += vec4(imageLoad(gShadingSpecular, ivec2(0)));
        acc += vec4(imageLoad(gDiffuse, ivec2(0)));
        acc += vec4(imageLoad(gInstanceId, ivec2(0)));
        acc += vec4(imageLoad(gDirectLightAccum, ivec2(0)));
        acc += vec4(imageLoad(gIndirectLightAccum, ivec2(0)));
        acc += vec4(imageLoad(gReflection, ivec2(0)));
        acc += vec4(imageLoad(gRefraction, ivec2(0)));
        acc += vec4(imageLoad(gTransparent, ivec2(0)));
        acc += vec4(imageLoad(gFlow, ivec2(0)));
        acc += vec4(imageLoad(gReactiveMask, ivec2(0)));
        acc += vec4(imageLoad(gLockMask, ivec2(0)));
        acc += vec4(imageLoad(gDepth, ivec2(0)));
        acc += vec4(imageLoad(gFilteredDirectLight, ivec2(0)));
        acc += vec4(imageLoad(gFilteredIndirectLight, ivec2(0)));
        imageStore(gShadingPosition, ivec2(0), vec4(acc));
        imageStore(gShadingNormal, ivec2(0), vec4(acc));
        imageStore(gShadingSpecular, ivec2(0), vec4(acc));
        imageStore(gDiffuse, ivec2(0), vec4(acc));
        imageStore(gInstanceId, ivec2(0), ivec4(acc));
        imageStore(gDirectLightAccum, ivec2(0), vec4(acc));
        imageStore(gIndirectLightAccum, ivec2(0), vec4(acc));
        imageStore(gReflection, ivec2(0), vec4(acc));
        imageStore(gRefraction, ivec2(0), vec4(acc));
        imageStore(gTransparent, ivec2(0), vec4(acc));
        imageStore(gFlow, ivec2(0), vec4(acc));
        imageStore(gReactiveMask, ivec2(0), vec4(acc));
        imageStore(gLockMask, ivec2(0), vec4(acc));
        imageStore(gDepth, ivec2(0), vec4(acc));
        imageStore(gFilteredDirectLight, ivec2(0), vec4(acc));
        imageStore(gFilteredIndirectLight, ivec2(0), vec4(acc));
    }
    outColor = acc;
}
