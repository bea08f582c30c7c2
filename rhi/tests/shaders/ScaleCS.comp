#version 450
// out[first + i] = in[first + i] * factor + addend[first + i], for i < count.
layout(local_size_x = 64) in;

layout(set = 0, binding = 0) readonly buffer Input { uint inputValues[]; };
layout(set = 0, binding = 1) buffer Output { uint outputValues[]; };
layout(set = 0, binding = 2) uniform usamplerBuffer addend;

layout(push_constant) uniform Params {
    uint first;
    uint count;
    uint factor;
};

void main() {
    uint i = gl_GlobalInvocationID.x;
    if (i >= count) {
        return;
    }
    uint index = first + i;
    outputValues[index] = inputValues[index] * factor + texelFetch(addend, int(index)).x;
}
