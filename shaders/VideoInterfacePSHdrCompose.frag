#version 450
// Composes a finished SDR picture onto the extended output.

layout(set = 0, binding = 1) uniform texture2D gInput;
layout(set = 0, binding = 2) uniform sampler gSampler;

layout(push_constant) uniform VideoInterfaceCB {
    vec2 videoResolution;   // the picture's size in texels of gInput
    vec2 textureResolution; // gInput's size
    float gamma;
    float hdrScale; // 0: SDR output
} cb;

layout(location = 0) in vec2 inTexCoord; // from FullScreenVS: (0, 0) top-left, (1, 1) bottom-right
layout(location = 0) out vec4 outColor;

// SDR picture to the extended output: sRGB curve to linear, times the
// paper white over 80 nits.
vec3 toOutput(vec3 c) {
    if (cb.hdrScale <= 0.0) {
        return c;
    }
    c = clamp(c, 0.0, 1.0);
    const vec3 low = c / 12.92;
    const vec3 high = pow((c + 0.055) / 1.055, vec3(2.4));
    return mix(high, low, lessThanEqual(c, vec3(0.04045))) * cb.hdrScale;
}

void main() {
    const vec3 c = textureLod(sampler2D(gInput, gSampler), inTexCoord, 0.0).rgb;
    outColor = vec4(toOutput(c), 1.0);
}
