#version 450
#extension GL_EXT_samplerless_texture_functions : require
// Draws the changed depth values of a framebuffer into its depth target.
// Interface only: the computation arrives with the code that records this
// program. Until then the body touches every binding so the module keeps
// the interface that pipeline layouts are checked against.

layout(set = 0, binding = 2) uniform texture2D gDepth;
layout(set = 0, binding = 3) uniform utexture2D gBoolean;

layout(push_constant) uniform FbChangesDrawCommonCB {
    uvec2 Resolution;
} cb;

layout(location = 0) in vec2 inTexCoord; // from FullScreenVS
layout(location = 0) out vec4 outColor;

void main() {
    vec4 acc = vec4(0.0);
    if (gl_FragCoord.x < 0.0) {
        acc += inTexCoord.xyxy;
        acc += texelFetch(gDepth, ivec2(0), 0);
        acc += vec4(texelFetch(gBoolean, ivec2(0), 0));
        acc += vec4(cb.Resolution.xyxy);
    }
    outColor = acc;
    gl_FragDepth = acc.x;
}
