#version 450
#extension GL_EXT_samplerless_texture_functions : require
#extension GL_GOOGLE_include_directive : require
// Writes each depth value of a depth target, encoded as the console's 16-bit
// depth word, as that word's 5-5-5-1 colour (MS: a multisampled source with
// SAMPLES samples, read at its first sample).

#include "framebuffer_words.glsl"

#ifdef MS
layout(set = 0, binding = 1) uniform texture2DMS gInput;
#else
layout(set = 0, binding = 1) uniform texture2D gInput;
#endif

layout(location = 0) in vec2 inTexCoord; // from FullScreenVS
layout(location = 0) out vec4 outColor;

void main() {
    // The pixel is the fragment's own; the full-screen coordinates only
    // bound it to the viewport (the scissor already does).
    if (any(greaterThan(inTexCoord, vec2(1.0)))) {
        discard;
    }
    const float depth = texelFetch(gInput, ivec2(gl_FragCoord.xy), 0).r;
    outColor = colorFrom5551(wordFromDepth(clamp(depth, 0.0, 1.0)));
}
