#version 450
// The user interface on an HDR target: the sample times the vertex colour,
// un-premultiplied and clamped, converted from the sRGB curve to linear and
// scaled by hdrScale; alpha kept.

layout(push_constant) uniform Input {
    mat4 transform;  // column-major, as the UI pushes it
    vec2 translation;
    float hdrScale;
} cb;

layout(set = 0, binding = 1) uniform sampler gSampler;
layout(set = 1, binding = 2) uniform texture2D gTexture;

layout(location = 0) in vec4 inColor;
layout(location = 1) in vec2 inTexCoord;
layout(location = 0) out vec4 outColor;

void main() {
    const vec4 c = texture(sampler2D(gTexture, gSampler), inTexCoord) * inColor;
    const vec3 rgb = c.a > 0.0 ? clamp(c.rgb / c.a, 0.0, 1.0) : vec3(0.0);
    const vec3 linear = mix(pow((rgb + 0.055) / 1.055, vec3(2.4)), rgb / 12.92, lessThanEqual(rgb, vec3(0.04045)));
    outColor = vec4(linear * cb.hdrScale, c.a);
}
