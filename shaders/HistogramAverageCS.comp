#version 450
// Average luminance from the histogram, eased towards over time: the
// bin-weighted mean of bins 1-255 (bin 0, the near-black pixels, is left
// out) is mapped back to luminance, and the value in LuminanceOutput moves
// towards it by 1 - exp(-timeDelta * tau). One workgroup.
layout(local_size_x = 8, local_size_y = 8, local_size_z = 1) in;

layout(set = 0, binding = 1, std430) readonly buffer LuminanceHistogram {
    uint bins[256];
} histogram;
layout(set = 0, binding = 2, r32f) uniform image2D LuminanceOutput;

layout(push_constant) uniform HistogramAverageCB {
    uint pixelCount;
    float minLuminance;
    float luminanceRange;
    float timeDelta;
    float tau;
} cb;

shared float groupSums[64];

void main() {
    const uint local = gl_LocalInvocationIndex;
    float sum = 0.0;
    for (uint i = local; i < 256u; i += 64u) {
        sum += float(histogram.bins[i]) * float(i);
    }
    groupSums[local] = sum;
    barrier();
    for (uint stride = 32u; stride > 0u; stride >>= 1u) {
        if (local < stride) {
            groupSums[local] += groupSums[local + stride];
        }
        barrier();
    }
    if (local == 0u) {
        const float counted = max(float(cb.pixelCount) - float(histogram.bins[0]), 1.0);
        const float meanBin = groupSums[0] / counted;
        const float logLuminance = (meanBin - 1.0) / 254.0 * cb.luminanceRange + cb.minLuminance;
        const float target = meanBin < 1.0 ? 0.0 : exp2(logLuminance);
        const float previous = imageLoad(LuminanceOutput, ivec2(0, 0)).x;
        const float adapted = previous + (target - previous) * (1.0 - exp(-cb.timeDelta * cb.tau));
        imageStore(LuminanceOutput, ivec2(0, 0), vec4(adapted, 0.0, 0.0, 0.0));
    }
}
