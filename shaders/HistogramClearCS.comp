#version 450
// Zeroes the 256 bins; dispatch 2 x 2 groups (any larger dispatch is safe).
layout(local_size_x = 8, local_size_y = 8, local_size_z = 1) in;

layout(set = 0, binding = 0, std430) buffer LuminanceHistogram {
    uint bins[256];
} histogram;

void main() {
    const uint index = gl_GlobalInvocationID.y * gl_NumWorkGroups.x * 8u + gl_GlobalInvocationID.x;
    if (index < 256u) {
        histogram.bins[index] = 0u;
    }
}
