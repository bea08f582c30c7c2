#version 450
#extension GL_EXT_samplerless_texture_functions : require
// Adds every pixel of HDRTexture to a 256-bin histogram of log2 luminance:
// bin 0 holds pixels darker than 1/256 of the minimum, bins 1-255 split
// [minLuminance, minLuminance + range] (log2 units) evenly. Bins are
// counted per workgroup first, then added to the buffer.
layout(local_size_x = 8, local_size_y = 8, local_size_z = 1) in;

layout(set = 0, binding = 1) uniform texture2D HDRTexture;
layout(set = 0, binding = 2, std430) buffer LuminanceHistogram {
    uint bins[256];
} histogram;

layout(push_constant) uniform LuminanceHistogramCB {
    uint inputWidth;
    uint inputHeight;
    float minLuminance;
    float oneOverLuminanceRange;
} cb;

shared uint groupBins[256];

uint binOf(vec3 colour) {
    const float luminance = dot(colour, vec3(0.2126, 0.7152, 0.0722));
    if (luminance < 0.00390625 * exp2(cb.minLuminance)) {
        return 0u;
    }
    const float position = clamp((log2(luminance) - cb.minLuminance) * cb.oneOverLuminanceRange, 0.0, 1.0);
    return uint(position * 254.0 + 1.0);
}

void main() {
    const uint local = gl_LocalInvocationIndex;
    for (uint i = local; i < 256u; i += 64u) {
        groupBins[i] = 0u;
    }
    barrier();
    const uvec2 pixel = gl_GlobalInvocationID.xy;
    if (pixel.x < cb.inputWidth && pixel.y < cb.inputHeight) {
        atomicAdd(groupBins[binOf(texelFetch(HDRTexture, ivec2(pixel), 0).rgb)], 1u);
    }
    barrier();
    for (uint i = local; i < 256u; i += 64u) {
        if (groupBins[i] != 0u) {
            atomicAdd(histogram.bins[i], groupBins[i]);
        }
    }
}
