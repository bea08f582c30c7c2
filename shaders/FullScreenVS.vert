#version 450
// One triangle covering the viewport; texture coordinate (0, 0) at the
// viewport's top-left corner, (1, 1) at its bottom-right corner.
layout(location = 0) out vec2 outTexCoord;

void main() {
    const vec2 t = vec2(float((gl_VertexIndex << 1) & 2), float(gl_VertexIndex & 2));
    outTexCoord = t;
    gl_Position = vec4(t * 2.0 - 1.0, 0.0, 1.0);
}
