#version 450
#extension GL_EXT_samplerless_texture_functions : require
#extension GL_GOOGLE_include_directive : require
// Reads each colour of a colour target as a console 16-bit depth word in
// 5-5-5-1 form and writes the depth it encodes (MS: a multisampled source
// with SAMPLES samples, read at its first sample).

#include "framebuffer_words.glsl"

#ifdef MS
layout(set = 0, binding = 1) uniform texture2DMS gInput;
#else
layout(set = 0, binding = 1) uniform texture2D gInput;
#endif

layout(push_constant) uniform RenderTargetCopyCB {
    uint usesHDR;
} cb;

layout(location = 0) in vec2 inTexCoord; // from FullScreenVS
layout(location = 0) out vec4 outColor;

void main() {
    // The pixel is the fragment's own; the full-screen coordinates only
    // bound it to the viewport (the scissor already does).
    if (any(greaterThan(inTexCoord, vec2(1.0)))) {
        discard;
    }
    const vec4 c = texelFetch(gInput, ivec2(gl_FragCoord.xy), 0);
    const uint word = wordFrom5551(c, 0u, cb.usesHDR);
    gl_FragDepth = depthFromWord(word);
    outColor = vec4(0.0);
}
