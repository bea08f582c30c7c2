#version 450
#extension GL_EXT_samplerless_texture_functions : require
// Box-filter downsampling of a render target: each output texel is the mean
// of the ResolutionScale block of input texels it covers.
layout(local_size_x = 8, local_size_y = 8, local_size_z = 1) in;

layout(set = 0, binding = 1) uniform texture2D gInput;
layout(set = 0, binding = 2) uniform writeonly image2D gOutput;

layout(push_constant) uniform BoxFilterCB {
    ivec2 Resolution;
    ivec2 ResolutionScale;
    ivec2 Misalignment;
} cb;

void main() {
    const ivec2 xy = ivec2(gl_GlobalInvocationID.xy);
    if (any(greaterThanEqual(xy, imageSize(gOutput)))) {
        return;
    }
    const ivec2 base = xy * cb.ResolutionScale + cb.Misalignment;
    vec4 sum = vec4(0.0);
    for (int j = 0; j < cb.ResolutionScale.y; j++) {
        for (int i = 0; i < cb.ResolutionScale.x; i++) {
            sum += texelFetch(gInput, clamp(base + ivec2(i, j), ivec2(0), cb.Resolution - 1), 0);
        }
    }
    imageStore(gOutput, xy, sum / float(max(cb.ResolutionScale.x * cb.ResolutionScale.y, 1)));
}
