#version 450
#extension GL_EXT_samplerless_texture_functions : require
// Transforms, lights, fogs and projects the vertices of a workload the way
// the geometry processor does. Matrices are stored row by row and vectors
// multiply them as rows: loaded as column-major, `m * v` is v x M and
// `v * m` is the column-vector product M . v.
layout(local_size_x = 64, local_size_y = 1, local_size_z = 1) in;

layout(set = 0, binding = 1) uniform samplerBuffer srcPos;
layout(set = 0, binding = 2) uniform samplerBuffer srcVel;
layout(set = 0, binding = 3) uniform samplerBuffer srcTc;
layout(set = 0, binding = 4) uniform samplerBuffer srcTcVel;
layout(set = 0, binding = 5) uniform usamplerBuffer srcCol;
layout(set = 0, binding = 6) uniform isamplerBuffer srcNorm;
layout(set = 0, binding = 7) uniform usamplerBuffer srcViewProjIndices;
layout(set = 0, binding = 8) uniform usamplerBuffer srcWorldIndices;
layout(set = 0, binding = 9) uniform usamplerBuffer srcFogIndices;
layout(set = 0, binding = 10) uniform usamplerBuffer srcLightIndices;
layout(set = 0, binding = 11) uniform usamplerBuffer srcLightCounts;
layout(set = 0, binding = 12) uniform usamplerBuffer srcLookAtIndices;
// Viewports: scale xyz, translate xyz. Fogs: mul, offset. Lights: posDir,
// col, colc (3 floats each), then kc, kl, kq as integers. Look-ats: x, y.
layout(set = 0, binding = 13, std430) readonly buffer RspViewportVectorBuffer { float rspViewportVector[]; };
layout(set = 0, binding = 14, std430) readonly buffer RspFogVectorBuffer { float rspFogVector[]; };
layout(set = 0, binding = 15, std430) readonly buffer RspLightVectorBuffer { uint rspLightVector[]; };
layout(set = 0, binding = 16, std430) readonly buffer RspLookAtVectorBuffer { float rspLookAtVector[]; };
layout(set = 0, binding = 17, std430) readonly buffer ViewProjTransformsBuffer { mat4 viewProjTransforms[]; };
layout(set = 0, binding = 18, std430) readonly buffer WorldTransformsBuffer { mat4 worldTransforms[]; };
layout(set = 0, binding = 19, std430) writeonly buffer DstPosBuffer { vec4 dstPos[]; };
layout(set = 0, binding = 20, std430) writeonly buffer DstTcBuffer { vec2 dstTc[]; };
layout(set = 0, binding = 21, std430) writeonly buffer DstColBuffer { vec4 dstCol[]; };

layout(push_constant) uniform RSPProcessCB {
    uint vertexStart;
    uint vertexCount;
    float prevFrameWeight;
    float curFrameWeight;
} cb;

vec3 float3At(uint i) {
    return vec3(texelFetch(srcPos, int(i)).x, texelFetch(srcPos, int(i + 1u)).x, texelFetch(srcPos, int(i + 2u)).x);
}

vec3 lightVec(uint light, uint offset) {
    const uint base = light * 12u + offset;
    return vec3(uintBitsToFloat(rspLightVector[base]), uintBitsToFloat(rspLightVector[base + 1u]),
                uintBitsToFloat(rspLightVector[base + 2u]));
}

vec3 normalizedOrSelf(vec3 v) {
    const float len = length(v);
    return len > 0.0 ? v / len : v;
}

void main() {
    const uint i = gl_GlobalInvocationID.x;
    if (i >= cb.vertexCount) {
        return;
    }
    const uint v = cb.vertexStart + i;
    const uint vpIndex = texelFetch(srcViewProjIndices, int(v)).x;
    const mat4 VP = viewProjTransforms[vpIndex];
    const mat4 W = worldTransforms[texelFetch(srcWorldIndices, int(v)).x];
    const vec3 n = vec3(texelFetch(srcNorm, int(4u * v)).x, texelFetch(srcNorm, int(4u * v + 1u)).x,
                        texelFetch(srcNorm, int(4u * v + 2u)).x) / 127.0;
    const vec3 p = float3At(3u * v);
    const vec3 u = vec3(texelFetch(srcVel, int(3u * v)).x, texelFetch(srcVel, int(3u * v + 1u)).x,
                        texelFetch(srcVel, int(3u * v + 2u)).x);
    vec4 c = VP * (W * vec4(p - u * (1.0 - cb.curFrameWeight), 1.0));

    float alpha;
    const uint fogIndex = texelFetch(srcFogIndices, int(v)).x;
    if (fogIndex == 0u) {
        alpha = float(texelFetch(srcCol, int(4u * v + 3u)).x) / 255.0;
    } else {
        const float mul = rspFogVector[(fogIndex - 1u) * 2u];
        const float offset = rspFogVector[(fogIndex - 1u) * 2u + 1u];
        alpha = clamp((max(c.z, 0.0) / c.w * mul + offset) / 255.0, 0.0, 1.0);
    }

    const uint l = texelFetch(srcLookAtIndices, int(v)).x;
    const vec2 t = vec2(texelFetch(srcTc, int(2u * v)).x, texelFetch(srcTc, int(2u * v + 1u)).x);
    vec2 tc;
    if ((l & 1u) == 0u) {
        const vec2 tv = vec2(texelFetch(srcTcVel, int(2u * v)).x, texelFetch(srcTcVel, int(2u * v + 1u)).x);
        tc = t - tv * (1.0 - cb.curFrameWeight);
    } else {
        const uint base = (l >> 2u) * 6u;
        const vec3 lx = vec3(rspLookAtVector[base], rspLookAtVector[base + 1u], rspLookAtVector[base + 2u]);
        const vec3 ly = vec3(rspLookAtVector[base + 3u], rspLookAtVector[base + 4u], rspLookAtVector[base + 5u]);
        const vec3 X = normalizedOrSelf((vec4(lx, 0.0) * W).xyz);
        const vec3 Y = normalizedOrSelf((vec4(ly, 0.0) * W).xyz);
        const vec2 d = clamp(vec2(dot(n, X), dot(n, Y)), -1.0, 1.0);
        const vec2 g = (l & 2u) != 0u ? acos(-d) * 325.9493103027344 : (d + 1.0) * 512.0;
        tc = t / 65536.0 * g;
    }

    vec3 colour;
    const uint lightCount = texelFetch(srcLightCounts, int(v)).x;
    if (lightCount == 0u) {
        colour = vec3(texelFetch(srcCol, int(4u * v)).x, texelFetch(srcCol, int(4u * v + 1u)).x,
                      texelFetch(srcCol, int(4u * v + 2u)).x) / 255.0;
    } else {
        const uint s = texelFetch(srcLightIndices, int(v)).x;
        colour = lightVec(s + lightCount - 1u, 3u);
        for (uint j = s; j + 1u < s + lightCount; j++) {
            const vec3 posDir = lightVec(j, 0u);
            const vec3 col = lightVec(j, 3u);
            const uint kc = rspLightVector[j * 12u + 9u];
            if (kc == 0u) {
                const vec3 D = normalizedOrSelf((vec4(posDir, 0.0) * W).xyz);
                colour += col * max(dot(n, D), 0.0);
            } else {
                const float kl = float(rspLightVector[j * 12u + 10u]);
                const float kq = float(rspLightVector[j * 12u + 11u]);
                const vec3 P = (W * vec4(p, 1.0)).xyz;
                const vec3 delta = posDir - P;
                const float r = sqrt(delta.x * delta.x + delta.y * delta.y + 2.0 * delta.z * delta.z);
                const vec3 D = (vec4(r > 0.0 ? delta / r : delta, 0.0) * W).xyz;
                const float a = clamp(4.0 * dot(n, D), 0.0, 1.0);
                const float att = float(kc) / 16.0 + 0.5 + kl * r / 32768.0 + kq * r * r / 524288.0;
                // The remainder keeps the dividend's sign, so it is taken
                // with truncation rather than GLSL's flooring mod().
                const float x = 1.0 / att;
                const float divisor = 1.0000009536743164;
                colour += col * a * (x - divisor * trunc(x / divisor));
            }
        }
        colour = min(colour, vec3(1.0));
    }

    if (c.w == 0.0) {
        c.w = 0.000001;
    }
    const uint vb = vpIndex * 6u;
    const vec3 scale = vec3(rspViewportVector[vb], rspViewportVector[vb + 1u], rspViewportVector[vb + 2u]);
    const vec3 translate = vec3(rspViewportVector[vb + 3u], rspViewportVector[vb + 4u], rspViewportVector[vb + 5u]);
    const vec3 screen = vec3(c.x / c.w, c.y / -c.w, c.z / c.w) * scale + translate;
    dstPos[v] = vec4(screen, c.w);
    dstTc[v] = tc;
    dstCol[v] = vec4(colour, alpha);
}
