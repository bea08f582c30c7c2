#version 450
#extension GL_EXT_samplerless_texture_functions : require
// Pixel program of the raster pipelines: the specialised forms read the
// render state as specialisation constants (ids 0-4), the ubershader form
// (DYNAMIC) per draw from DynamicRenderParams. FLAT takes the colour without
// interpolation; MS reads a multisampled background depth. Two outputs on
// target 0 feed dual-source blending: the colour and the blend alpha source.
// Interface only: the combiner, blender and texture sampling arrive with the
// raster shaders. Until then the body touches every binding so the module
// keeps its interface.

layout(push_constant) uniform RasterParams {
    uint renderIndex;
    uint padding0;
    uint padding1;
    uint padding2;
    vec2 screenScale;
    vec2 screenOffset;
} cb;

layout(set = 0, binding = 1, std140) uniform FrameParams {
    uint frameCount;
    uint viewUbershaders;
    float ditherNoiseStrength;
    uint qrvSmooth2DEdges;
} FrParams;
// Records as 32-bit words: RDPParams 128 bytes, RDPTile 64, GPUTile 52,
// RenderIndices 20, RenderParams 20 per element.
layout(set = 0, binding = 2, std430) readonly buffer InstanceRDPParams { uint instanceRDPParams[]; };
layout(set = 0, binding = 3, std430) readonly buffer RDPTilesBuffer { uint RDPTiles[]; };
layout(set = 0, binding = 4, std430) readonly buffer GPUTilesBuffer { uint GPUTiles[]; };
layout(set = 0, binding = 5, std430) readonly buffer InstanceRenderIndices { uint instanceRenderIndices[]; };
#ifdef DYNAMIC
layout(set = 0, binding = 6, std430) readonly buffer DynamicRenderParams { uint dynamicRenderParams[]; };
#else
layout(constant_id = 0) const uint rpOtherModeL = 0u;
layout(constant_id = 1) const uint rpOtherModeH = 0u;
layout(constant_id = 2) const uint rpColorCombinerL = 0u;
layout(constant_id = 3) const uint rpColorCombinerH = 0u;
layout(constant_id = 4) const uint rpFlagsValue = 0u;
#endif
layout(set = 0, binding = 7) uniform sampler gLinearWrapWrapSampler;
layout(set = 0, binding = 8) uniform sampler gLinearWrapMirrorSampler;
layout(set = 0, binding = 9) uniform sampler gLinearWrapClampSampler;
layout(set = 0, binding = 10) uniform sampler gLinearMirrorWrapSampler;
layout(set = 0, binding = 11) uniform sampler gLinearMirrorMirrorSampler;
layout(set = 0, binding = 12) uniform sampler gLinearMirrorClampSampler;
layout(set = 0, binding = 13) uniform sampler gLinearClampWrapSampler;
layout(set = 0, binding = 14) uniform sampler gLinearClampMirrorSampler;
layout(set = 0, binding = 15) uniform sampler gLinearClampClampSampler;
layout(set = 0, binding = 16) uniform sampler gNearestWrapWrapSampler;
layout(set = 0, binding = 17) uniform sampler gNearestWrapMirrorSampler;
layout(set = 0, binding = 18) uniform sampler gNearestWrapClampSampler;
layout(set = 0, binding = 19) uniform sampler gNearestMirrorWrapSampler;
layout(set = 0, binding = 20) uniform sampler gNearestMirrorMirrorSampler;
layout(set = 0, binding = 21) uniform sampler gNearestMirrorClampSampler;
layout(set = 0, binding = 22) uniform sampler gNearestClampWrapSampler;
layout(set = 0, binding = 23) uniform sampler gNearestClampMirrorSampler;
layout(set = 0, binding = 24) uniform sampler gNearestClampClampSampler;

layout(set = 1, binding = 0) uniform texture2D gTextures[8192];
layout(set = 2, binding = 0) uniform utexture1D gTMEM[8192];

layout(set = 3, binding = 0, std140) uniform FramebufferParams {
    vec2 resolution;
    vec2 resolutionScale;
    float horizontalMisalignment;
} FbParams;
#ifdef MS
layout(set = 3, binding = 2) uniform texture2DMS gBackgroundDepth;
#else
layout(set = 3, binding = 2) uniform texture2D gBackgroundDepth;
#endif

#ifdef FLAT
layout(location = 0) flat in vec4 inColor;
#else
layout(location = 0) in vec4 inColor;
#endif
layout(location = 1) in vec2 inTexCoord;

layout(location = 0, index = 0) out vec4 outColor;
layout(location = 0, index = 1) out vec4 outBlend;

vec4 sampleAll(vec2 uv) {
    vec4 sum = vec4(0.0);
    sum += textureLod(sampler2D(gTextures[0], gLinearWrapWrapSampler), uv, 0.0);
    sum += textureLod(sampler2D(gTextures[0], gLinearWrapMirrorSampler), uv, 0.0);
    sum += textureLod(sampler2D(gTextures[0], gLinearWrapClampSampler), uv, 0.0);
    sum += textureLod(sampler2D(gTextures[0], gLinearMirrorWrapSampler), uv, 0.0);
    sum += textureLod(sampler2D(gTextures[0], gLinearMirrorMirrorSampler), uv, 0.0);
    sum += textureLod(sampler2D(gTextures[0], gLinearMirrorClampSampler), uv, 0.0);
    sum += textureLod(sampler2D(gTextures[0], gLinearClampWrapSampler), uv, 0.0);
    sum += textureLod(sampler2D(gTextures[0], gLinearClampMirrorSampler), uv, 0.0);
    sum += textureLod(sampler2D(gTextures[0], gLinearClampClampSampler), uv, 0.0);
    sum += textureLod(sampler2D(gTextures[0], gNearestWrapWrapSampler), uv, 0.0);
    sum += textureLod(sampler2D(gTextures[0], gNearestWrapMirrorSampler), uv, 0.0);
    sum += textureLod(sampler2D(gTextures[0], gNearestWrapClampSampler), uv, 0.0);
    sum += textureLod(sampler2D(gTextures[0], gNearestMirrorWrapSampler), uv, 0.0);
    sum += textureLod(sampler2D(gTextures[0], gNearestMirrorMirrorSampler), uv, 0.0);
    sum += textureLod(sampler2D(gTextures[0], gNearestMirrorClampSampler), uv, 0.0);
    sum += textureLod(sampler2D(gTextures[0], gNearestClampWrapSampler), uv, 0.0);
    sum += textureLod(sampler2D(gTextures[0], gNearestClampMirrorSampler), uv, 0.0);
    sum += textureLod(sampler2D(gTextures[0], gNearestClampClampSampler), uv, 0.0);
    sum += vec4(texelFetch(gTMEM[0], 0, 0));
    sum += texelFetch(gBackgroundDepth, ivec2(0), 0);
    return sum;
}

void main() {
    const uint renderIndex = 5u * cb.renderIndex;
#ifdef DYNAMIC
    const uint params = 5u * instanceRenderIndices[renderIndex];
    uint colorCombinerL = dynamicRenderParams[params];
    uint colorCombinerH = dynamicRenderParams[params + 1u];
    uint otherModeL = dynamicRenderParams[params + 2u];
    uint otherModeH = dynamicRenderParams[params + 3u];
    uint flags = dynamicRenderParams[params + 4u];
#else
    // Copied into locals so the specialisation constants reach ordinary
    // instructions (the respecialiser folds those, not constant expressions).
    uint colorCombinerL = rpColorCombinerL;
    uint colorCombinerH = rpColorCombinerH;
    uint otherModeL = rpOtherModeL;
    uint otherModeH = rpOtherModeH;
    uint flags = rpFlagsValue;
#endif
    outColor = inColor;
    outBlend = vec4(inColor.a);
    if (((colorCombinerL ^ colorCombinerH ^ otherModeL ^ otherModeH ^ flags) & 0x80000000u) != 0u &&
        gl_FragCoord.x < 0.0) {
        vec4 sum = sampleAll(inTexCoord);
        sum += vec4(FrParams.frameCount + instanceRDPParams[renderIndex] + RDPTiles[0] + GPUTiles[0] +
                    instanceRenderIndices[renderIndex]);
        sum += vec4(FbParams.resolution, FbParams.resolutionScale) + FbParams.horizontalMisalignment;
        outColor = sum;
    }
}
