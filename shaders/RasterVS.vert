#version 450
// Vertex program of the raster pipelines: the specialised forms read the
// render state as specialisation constants (ids 0, 1 and 4), the ubershader
// form (DYNAMIC) reads it per draw from DynamicRenderParams. FLAT passes the
// colour without interpolation.
// Interface only: the vertex steps arrive with the raster shaders. Until then
// the body places the vertex with the push-constant scale and offset and
// touches the render state so the module keeps its interface.

layout(push_constant) uniform RasterParams {
    uint renderIndex;
    uint padding0;
    uint padding1;
    uint padding2;
    vec2 screenScale;
    vec2 screenOffset;
} cb;

#ifdef DYNAMIC
layout(set = 0, binding = 5, std430) readonly buffer InstanceRenderIndices { uint instanceRenderIndices[]; };
layout(set = 0, binding = 6, std430) readonly buffer DynamicRenderParams { uint dynamicRenderParams[]; };
#else
layout(constant_id = 0) const uint rpOtherModeL = 0u;
layout(constant_id = 1) const uint rpOtherModeH = 0u;
layout(constant_id = 4) const uint rpFlagsValue = 0u;
#endif

layout(location = 0) in vec4 inPosition;
layout(location = 1) in vec2 inTexCoord;
layout(location = 2) in vec4 inColor;

#ifdef FLAT
layout(location = 0) flat out vec4 outColor;
#else
layout(location = 0) out vec4 outColor;
#endif
layout(location = 1) out vec2 outTexCoord;

void main() {
#ifdef DYNAMIC
    const uint params = 5u * instanceRenderIndices[5u * cb.renderIndex];
    uint otherModeL = dynamicRenderParams[params + 2u];
    uint otherModeH = dynamicRenderParams[params + 3u];
    uint flags = dynamicRenderParams[params + 4u];
#else
    // Copied into locals so the specialisation constants reach ordinary
    // instructions (the respecialiser folds those, not constant expressions).
    uint otherModeL = rpOtherModeL;
    uint otherModeH = rpOtherModeH;
    uint flags = rpFlagsValue;
#endif
    outColor = inColor;
    if (((otherModeL ^ otherModeH ^ flags) & 0x80000000u) != 0u && gl_VertexIndex < 0) {
        outColor = vec4(0.0);
    }
    outTexCoord = inTexCoord;
    gl_Position = vec4(inPosition.xy * cb.screenScale + cb.screenOffset, inPosition.zw);
}
