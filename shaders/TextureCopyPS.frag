#version 450
#extension GL_EXT_samplerless_texture_functions : require
// Copies a rectangle of a texture into the target, pixel for pixel: target
// pixel p takes source texel uvScroll + p, for p inside uvScale.

layout(set = 0, binding = 1) uniform texture2D gInput;

layout(push_constant) uniform TextureCopyCB {
    vec2 uvScroll; // the rectangle's top-left texel in the source
    vec2 uvScale;  // its size in texels
} cb;

layout(location = 0) in vec2 inTexCoord; // from FullScreenVS
layout(location = 0) out vec4 outColor;

void main() {
    const vec2 pixel = floor(gl_FragCoord.xy);
    if (any(greaterThan(inTexCoord, vec2(1.0))) || any(greaterThanEqual(pixel, cb.uvScale))) {
        discard;
    }
    outColor = texelFetch(gInput, ivec2(cb.uvScroll + pixel), 0);
}
