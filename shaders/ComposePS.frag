#version 450
#extension GL_EXT_samplerless_texture_functions : require
// Composes the ray-traced lighting buffers over the picture.
// Interface only: the computation arrives with the code that records this
// program. Until then the body touches every binding so the module keeps
// the interface that pipeline layouts are checked against.

layout(set = 0, binding = 0) uniform sampler gSampler;
layout(set = 0, binding = 2) uniform texture2D gDiffuse;
layout(set = 0, binding = 3) uniform texture2D gDirectLight;
layout(set = 0, binding = 4) uniform texture2D gIndirectLight;
layout(set = 0, binding = 5) uniform texture2D gReflection;
layout(set = 0, binding = 6) uniform texture2D gRefraction;
layout(set = 0, binding = 7) uniform texture2D gTransparent;

layout(location = 0) in vec2 inTexCoord; // from FullScreenVS
layout(location = 0) out vec4 outColor;

void main() {
    vec4 acc = vec4(0.0);
    if (gl_FragCoord.x < 0.0) {
        acc += inTexCoord.xyxy;
        acc += texelFetch(gDiffuse, ivec2(0), 0);
        acc += texelFetch(gDirectLight, ivec2(0), 0);
        acc += texelFetch(gIndirectLight, ivec2(0), 0);
        acc += texelFetch(gReflection, ivec2(0), 0);
        acc += texelFetch(gRefraction, ivec2(0), 0);
        acc += texelFetch(gTransparent, ivec2(0), 0);
        acc += textureLod(sampler2D(gDiffuse, gSampler), vec2(0.0), 0.0);
    }
    outColor = acc;
}
