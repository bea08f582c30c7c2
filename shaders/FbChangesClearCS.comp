#version 450
// Clears the changed-pixel counter before a comparison.
layout(local_size_x = 1, local_size_y = 1, local_size_z = 1) in;

layout(set = 0, binding = 0, std430) writeonly buffer GOutputCountBuffer { uint gOutputCount[]; };

void main() {
    gOutputCount[0] = 0u;
}
