#version 450
// Draws the VI picture scaled with sharp pixel edges: inside a source
// pixel the sample stays at its centre, across an edge it moves over one
// output pixel, so the bilinear sampler smooths only the edge.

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

// The picture at `uv` (texture coordinates): clamped half a texel inside
// the picture's part of the texture, gamma applied, black outside it.
vec3 pictureAt(vec2 uv) {
    const vec2 e = cb.videoResolution / cb.textureResolution;
    const vec2 h = 0.5 / cb.textureResolution;
    // Zero gradients: one bilinear tap at level 0, never an anisotropic footprint.
    vec4 c = textureGrad(sampler2D(gInput, gSampler), clamp(uv, h, e - h), vec2(0.0), vec2(0.0));
    c = pow(c, vec4(cb.gamma));
    const vec2 outside = step(e, uv);
    return c.rgb * max(1.0 - outside.x - outside.y, 0.0);
}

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
    const vec2 p = inTexCoord * cb.videoResolution;
    const vec2 q = floor(p + 0.5);
    const vec2 uv = clamp((p - q) / fwidth(p) + q, q - 0.5, q + 0.5) / cb.textureResolution;
    outColor = vec4(toOutput(pictureAt(uv)), 1.0);
}
