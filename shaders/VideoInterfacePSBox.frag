#version 450
#extension GL_EXT_samplerless_texture_functions : require
// Draws the VI picture box-filtered when it is scaled down.
// Interface only: the computation arrives with the code that records this
// program. Until then the body touches every binding so the module keeps
// the interface that pipeline layouts are checked against.

layout(set = 0, binding = 1) uniform texture2D gInput;
layout(set = 0, binding = 2) uniform sampler gSampler;

layout(push_constant) uniform VideoInterfaceCB {
    vec2 videoResolution;
    vec2 textureResolution;
    float gamma;
    float hdrScale;
} cb;

layout(location = 0) in vec2 inTexCoord; // from FullScreenVS
layout(location = 0) out vec4 outColor;

void main() {
    vec4 acc = vec4(0.0);
    if (gl_FragCoord.x < 0.0) {
        acc += inTexCoord.xyxy;
        acc += texelFetch(gInput, ivec2(0), 0);
        acc += textureLod(sampler2D(gInput, gSampler), vec2(0.0), 0.0);
        acc += cb.videoResolution.xyxy;
    }
    outColor = acc;
}
