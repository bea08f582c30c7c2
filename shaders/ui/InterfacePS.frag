#version 450
// The UI's pixel program: the texture times the vertex colour.
layout(set = 0, binding = 1) uniform sampler gSampler;
layout(set = 1, binding = 2) uniform texture2D gTexture;

layout(location = 0) in vec4 color;
layout(location = 1) in vec2 texcoord;
layout(location = 0) out vec4 outColor;

void main() {
    outColor = texture(sampler2D(gTexture, gSampler), texcoord) * color;
}
