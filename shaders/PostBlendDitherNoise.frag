#version 450
// Dither noise drawn after blending (ADD, SUB or SUB_NEGATIVE selects the
// program); alpha is always 0.
// Interface only: the noise arrives with the ubershader's post-blend passes.
// Until then the body touches every binding so the module keeps its interface.

layout(push_constant) uniform RasterParams {
    uint renderIndex;
    uint padding0;
    uint padding1;
    uint padding2;
    vec2 screenScale;
    vec2 screenOffset;
} cb;

layout(set = 0, binding = 1, std140) uniform FrameParams {
    uint frameCount;
    uint viewUbershaders;
    float ditherNoiseStrength;
    uint qrvSmooth2DEdges;
} FrParams;

layout(location = 0) out vec4 outColor;

void main() {
    outColor = vec4(0.0);
    if (gl_FragCoord.x < 0.0) {
        outColor.rgb = vec3(float(FrParams.frameCount + cb.renderIndex) * FrParams.ditherNoiseStrength);
    }
}
