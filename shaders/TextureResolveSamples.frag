#version 450
#extension GL_EXT_samplerless_texture_functions : require
// Resolves a multisampled target of SAMPLES samples by averaging them.

layout(set = 0, binding = 1) uniform texture2DMS gInput;

layout(push_constant) uniform TextureCopyCB {
    vec2 uvScroll;
    vec2 uvScale;
} cb;

layout(location = 0) in vec2 inTexCoord; // from FullScreenVS
layout(location = 0) out vec4 outColor;

void main() {
    const ivec2 p = ivec2(inTexCoord * cb.uvScale + cb.uvScroll);
    vec4 sum = vec4(0.0);
    for (int s = 0; s < SAMPLES; s++) {
        sum += texelFetch(gInput, p, s);
    }
    outColor = sum / float(SAMPLES);
}
