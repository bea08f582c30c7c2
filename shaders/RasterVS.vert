#version 450
#extension GL_GOOGLE_include_directive : require
// Vertex program of the raster pipelines. FLAT passes the colour without
// interpolation; otherwise it goes out twice, corrected for perspective and
// straight across the screen, with the draw's choice between them.
// Positions arrive either as framebuffer pixels (flags bit 0 clear) or in
// clip space; the call's screen scale and offset then place
// them, and a primitive depth source replaces z. The call's render index
// goes to the pixel program unchanged.

#include "raster_common.glsl"

layout(location = 0) in vec4 inPosition;
layout(location = 1) in vec2 inTexCoord;
layout(location = 2) in vec4 inColor;

#ifdef FLAT
layout(location = 0) flat out vec4 outColor;
#else
layout(location = 0) out vec4 outColor;
layout(location = 3) noperspective out vec4 outLinearColor;
layout(location = 4) flat out uint outLinearShade;
#endif
layout(location = 1) out vec2 outTexCoord;
layout(location = 2) flat out uint outRenderIndex;

void main() {
    drawRenderIndex = cb.renderIndex;
    if (cb.verticesPerCall != 0u) {
        drawRenderIndex += (uint(gl_VertexIndex) - cb.firstVertex) / cb.verticesPerCall;
    }
    const RenderParams rp = getRenderParams();
    vec4 position = inPosition;
    if ((rp.flags & 1u) == 0u) {
        const vec2 R = FbParams.resolution;
        position.xy = (position.xy - R * 0.5) / vec2(R.x * 0.5, -R.y * 0.5);
        position.xyz *= position.w;
    }
    const vec2 screenScale = vec2(renderIndexFloat(RI_SCREEN_SCALE), renderIndexFloat(RI_SCREEN_SCALE + 1u));
    const vec2 screenOffset = vec2(renderIndexFloat(RI_SCREEN_OFFSET), renderIndexFloat(RI_SCREEN_OFFSET + 1u));
    position.xy = position.xy * screenScale + screenOffset * position.w;
    if (cycleType(rp) != CYCLE_COPY && (rp.omL & 4u) != 0u) {
        position.z = rdpFloat(RDP_PRIM_DEPTH) * position.w;
    }
    position.y = -position.y;
    gl_Position = position;
    outTexCoord = inTexCoord;
    outColor = inColor;
#ifndef FLAT
    outLinearColor = inColor;
    outLinearShade = cb.flags & RASTER_LINEAR_SHADE;
#endif
    outRenderIndex = drawRenderIndex;
}
