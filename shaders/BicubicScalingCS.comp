#version 450
#extension GL_EXT_control_flow_attributes : require
// Scales gInput to gOutput with Catmull-Rom bicubic filtering; taps past the
// edge are clamped by the sampler.
layout(local_size_x = 8, local_size_y = 8, local_size_z = 1) in;

layout(set = 0, binding = 1) uniform texture2D gInput;
layout(set = 0, binding = 2) uniform writeonly image2D gOutput;
layout(set = 0, binding = 3) uniform sampler gSampler;

layout(push_constant) uniform BicubicCB {
    uvec2 InputResolution;
    uvec2 OutputResolution;
} cb;

vec4 catmullRomWeights(float f) {
    const float f2 = f * f;
    const float f3 = f2 * f;
    return vec4(-0.5 * f3 + f2 - 0.5 * f, 1.5 * f3 - 2.5 * f2 + 1.0, -1.5 * f3 + 2.0 * f2 + 0.5 * f, 0.5 * f3 - 0.5 * f2);
}

void main() {
    const uvec2 pixel = gl_GlobalInvocationID.xy;
    if (any(greaterThanEqual(pixel, cb.OutputResolution))) {
        return;
    }
    const vec2 inputSize = vec2(cb.InputResolution);
    const vec2 source = (vec2(pixel) + 0.5) * inputSize / vec2(cb.OutputResolution) - 0.5;
    const vec2 base = floor(source);
    const vec2 f = source - base;
    const vec4 wx = catmullRomWeights(f.x);
    const vec4 wy = catmullRomWeights(f.y);
    vec4 sum = vec4(0.0);
    [[unroll]] for (int j = 0; j < 4; j++) {
        vec4 row = vec4(0.0);
        [[unroll]] for (int i = 0; i < 4; i++) {
            const vec2 uv = (base + vec2(i - 1, j - 1) + 0.5) / inputSize;
            row += wx[i] * textureLod(sampler2D(gInput, gSampler), uv, 0.0);
        }
        sum += wy[j] * row;
    }
    imageStore(gOutput, ivec2(pixel), sum);
}
