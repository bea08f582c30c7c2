#version 450
// Does nothing: the idle thread's dispatch keeps the GPU clocked up.
layout(local_size_x = 1, local_size_y = 1, local_size_z = 1) in;

void main() {}
