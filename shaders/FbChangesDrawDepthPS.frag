#version 450
#extension GL_EXT_samplerless_texture_functions : require
// Draws the changed depth values of a framebuffer into its depth target; the
// viewport covers the change, one texel per native pixel.

layout(set = 0, binding = 2) uniform texture2D gDepth;
layout(set = 0, binding = 3) uniform utexture2D gBoolean;

layout(push_constant) uniform FbChangesDrawCommonCB {
    uvec2 Resolution;
} cb;

layout(location = 0) in vec2 inTexCoord; // from FullScreenVS
layout(location = 0) out vec4 outColor;

void main() {
    const ivec2 p = min(ivec2(inTexCoord * vec2(cb.Resolution)), ivec2(cb.Resolution) - 1);
    if (texelFetch(gBoolean, p, 0).x == 0u) {
        discard;
    }
    gl_FragDepth = texelFetch(gDepth, p, 0).r;
    outColor = vec4(0.0);
}
