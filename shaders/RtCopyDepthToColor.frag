#version 450
#extension GL_EXT_samplerless_texture_functions : require
// Encodes a depth target into colour (MS: a multisampled target with SAMPLES
// samples).
// Interface only: the computation arrives with the code that records this
// program. Until then the body touches every binding so the module keeps
// the interface that pipeline layouts are checked against.

#ifdef MS
layout(set = 0, binding = 1) uniform texture2DMS gInput;
#else
layout(set = 0, binding = 1) uniform texture2D gInput;
#endif

layout(location = 0) in vec2 inTexCoord; // from FullScreenVS
layout(location = 0) out vec4 outColor;

void main() {
    vec4 acc = vec4(0.0);
    if (gl_FragCoord.x < 0.0) {
        acc += inTexCoord.xyxy;
        acc += texelFetch(gInput, ivec2(0), 0);
    }
    outColor = acc;
}
