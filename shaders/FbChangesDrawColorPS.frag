#version 450
#extension GL_EXT_samplerless_texture_functions : require
// Draws the changed pixels of a framebuffer into its colour target; the
// viewport covers the change, one texel per native pixel.

layout(set = 0, binding = 1) uniform texture2D gColor;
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
    outColor = texelFetch(gColor, p, 0);
}
