#version 450
// Draws the VI picture into an output smaller than it: the average of up
// to 8 x 8 samples spread over the source area one output pixel covers.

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

void main() {
    const vec2 p = inTexCoord * cb.videoResolution;
    const vec2 w = max(fwidth(p), vec2(1.0));
    const ivec2 n = clamp(ivec2(ceil(w * 0.5)), ivec2(1), ivec2(8));
    vec3 sum = vec3(0.0);
    for (int y = 0; y < n.y; y++) {
        for (int x = 0; x < n.x; x++) {
            const vec2 point = p + ((vec2(x, y) + 0.5) / vec2(n) - 0.5) * w;
            sum += pictureAt(point / cb.textureResolution);
        }
    }
    outColor = vec4(sum / float(n.x * n.y), 1.0);
}
