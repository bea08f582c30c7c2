#version 450
// The interface vertex: position (2 floats), colour (4 bytes), texture coordinate (2 floats).
layout(location = 0) in vec2 position;
layout(location = 1) in vec4 color;
layout(location = 2) in vec2 texcoord;

layout(location = 0) out vec4 outColor;
layout(location = 1) out vec2 outTexcoord;

void main() {
    gl_Position = vec4(position, 0.0, 1.0);
    outColor = color;
    outTexcoord = texcoord;
}
