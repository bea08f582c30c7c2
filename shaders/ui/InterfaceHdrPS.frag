#version 450
// Composites the UI's 8-bit target onto a linear HDR target: the stored
// colour is premultiplied, so it is divided by alpha, taken from the sRGB
// curve to linear light and scaled to the brightness of SDR content.
layout(set = 0, binding = 1) uniform sampler gSampler;
layout(set = 1, binding = 2) uniform texture2D gTexture;

layout(push_constant) uniform Input {
    mat4 transform;
    vec2 translation;
    float hdrScale;
} pc;

layout(location = 0) in vec4 color;
layout(location = 1) in vec2 texcoord;
layout(location = 0) out vec4 outColor;

vec3 srgbToLinear(vec3 c) {
    vec3 low = c / 12.92;
    vec3 high = pow((c + 0.055) / 1.055, vec3(2.4));
    return mix(high, low, lessThanEqual(c, vec3(0.04045)));
}

void main() {
    vec4 c = texture(sampler2D(gTexture, gSampler), texcoord) * color;
    vec3 rgb = c.a > 0.0 ? clamp(c.rgb / c.a, 0.0, 1.0) : vec3(0.0);
    outColor = vec4(srgbToLinear(rgb) * pc.hdrScale, c.a);
}
