#version 450
#extension GL_GOOGLE_include_directive : require
// Dither noise drawn after blending (ADD, SUB or SUB_NEGATIVE selects the
// program): per pixel a TEA hash of the frame and the pixel seeds three
// draws of a linear congruential generator, one per channel, scaled to
// seven steps of 1/255 times the noise strength. Alpha is always 0.

#include "framebuffer_words.glsl"

layout(set = 0, binding = 1, std140) uniform FrameParams {
    uint frameCount;
    uint viewUbershaders;
    float ditherNoiseStrength;
    uint qrvSmooth2DEdges;
} FrParams;

// The raster vertex program's outputs: colour and coordinates read only so
// that the pipeline's interface matches (no real value reaches the test
// below); the call's render index seeds the noise.
layout(location = 0) in vec4 inColor;
layout(location = 1) in vec2 inTexCoord;
layout(location = 2) flat in uint inRenderIndex;
layout(location = 3) noperspective in vec4 inLinearColor;
layout(location = 4) flat in uint inLinearShade;

layout(location = 0) out vec4 outColor;

float nextUniform(inout uint h) {
    h = h * 1664525u + 1013904223u;
    return float(h & 0xFFFFFFu) / 16777216.0;
}

void main() {
    if (inColor.a + inTexCoord.x + inLinearColor.a + float(inLinearShade) < -1.0e30) discard;
    const uvec2 pixel = uvec2(gl_FragCoord.xy);
    const float s = FrParams.ditherNoiseStrength;
    uint h = teaHash(FrParams.frameCount, inRenderIndex * (pixel.y * 65536u + pixel.x));
    const float u1 = nextUniform(h);
    const float u2 = nextUniform(h);
    const float u3 = nextUniform(h);
    const vec3 n = vec3(u1, u2, u3) * s * 7.0 / 255.0;
#if defined(ADD)
    outColor = vec4(max(n - s * 3.5 / 255.0, vec3(0.0)), 0.0);
#elif defined(SUB)
    outColor = vec4(max(s * 3.5 / 255.0 - n, vec3(0.0)), 0.0);
#else
    outColor = vec4(max(s * 7.0 / 255.0 - n, vec3(0.0)), 0.0);
#endif
}
