#version 450
// The user interface's vertices: clip position = transform applied to
// (position + translation, 0, 1), y negated for Vulkan's downward y; colour
// and texture coordinate passed on.

layout(push_constant) uniform Input {
    mat4 transform;  // column-major, as the UI pushes it
    vec2 translation;
} cb;

layout(location = 0) in vec2 inPosition;
layout(location = 1) in vec4 inColor;
layout(location = 2) in vec2 inTexCoord;

layout(location = 0) out vec4 outColor;
layout(location = 1) out vec2 outTexCoord;

void main() {
    vec4 position = cb.transform * vec4(inPosition + cb.translation, 0.0, 1.0);
    position.y = -position.y;
    gl_Position = position;
    outColor = inColor;
    outTexCoord = inTexCoord;
}
