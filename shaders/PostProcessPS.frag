#version 450
#extension GL_EXT_samplerless_texture_functions : require
// Post-processing of the ray-traced picture (motion blur, tone mapping).
// Interface only: the computation arrives with the code that records this
// program. Until then the body touches every binding so the module keeps
// the interface that pipeline layouts are checked against.

layout(set = 0, binding = 0, std140) uniform RaytracingParams {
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
layout(set = 0, binding = 1) uniform texture2D gInput;
layout(set = 0, binding = 2) uniform texture2D gFlow;
layout(set = 0, binding = 3) uniform texture2D gLumaAvg;
layout(set = 0, binding = 4) uniform sampler gSampler;

layout(location = 0) in vec2 inTexCoord; // from FullScreenVS
layout(location = 0) out vec4 outColor;

void main() {
    vec4 acc = vec4(0.0);
    if (gl_FragCoord.x < 0.0) {
        acc += inTexCoord.xyxy;
        acc += RtParams.cameraU;
        acc += texelFetch(gInput, ivec2(0), 0);
        acc += texelFetch(gFlow, ivec2(0), 0);
        acc += texelFetch(gLumaAvg, ivec2(0), 0);
        acc += textureLod(sampler2D(gInput, gSampler), vec2(0.0), 0.0);
    }
    outColor = acc;
}
