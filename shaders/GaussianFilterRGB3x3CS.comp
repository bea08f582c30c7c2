#version 450
#extension GL_EXT_control_flow_attributes : require
// 3x3 Gaussian blur (weights 1 2 1 per axis, over 16) of the colour
// channels; alpha is the centre texel's. Taps past the edge are clamped by
// the sampler.
layout(local_size_x = 8, local_size_y = 8, local_size_z = 1) in;

layout(set = 0, binding = 1) uniform texture2D gInput;
layout(set = 0, binding = 2) uniform writeonly image2D gOutput;
layout(set = 0, binding = 3) uniform sampler gSampler;

layout(push_constant) uniform TextureCB {
    uvec2 TextureSize;
    vec2 TexelSize;
} cb;

void main() {
    const uvec2 pixel = gl_GlobalInvocationID.xy;
    if (any(greaterThanEqual(pixel, cb.TextureSize))) {
        return;
    }
    const vec2 centre = (vec2(pixel) + 0.5) * cb.TexelSize;
    const float weights[3] = float[3](1.0, 2.0, 1.0);
    vec3 sum = vec3(0.0);
    [[unroll]] for (int j = -1; j <= 1; j++) {
        [[unroll]] for (int i = -1; i <= 1; i++) {
            const vec2 uv = centre + vec2(i, j) * cb.TexelSize;
            sum += weights[i + 1] * weights[j + 1] * textureLod(sampler2D(gInput, gSampler), uv, 0.0).rgb;
        }
    }
    const float alpha = textureLod(sampler2D(gInput, gSampler), centre, 0.0).a;
    imageStore(gOutput, ivec2(pixel), vec4(sum / 16.0, alpha));
}
