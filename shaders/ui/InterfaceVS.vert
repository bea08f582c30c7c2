#version 450
// The UI's vertex program: document pixels through the transform, with the
// y axis flipped so that pixel row 0 is the top of the target.
layout(location = 0) in vec2 position;
layout(location = 1) in vec4 color;
layout(location = 2) in vec2 texcoord;

layout(push_constant) uniform Input {
    mat4 transform;
    vec2 translation;
} pc;

layout(location = 0) out vec4 outColor;
layout(location = 1) out vec2 outTexcoord;

void main() {
    vec4 clip = pc.transform * vec4(position + pc.translation, 0.0, 1.0);
    clip.y = -clip.y;
    gl_Position = clip;
    outColor = color;
    outTexcoord = texcoord;
}
