#version 450
#extension GL_EXT_samplerless_texture_functions : require
// Decodes a tile of texture memory into RGBA, one texel per thread. TMEM is
// read one unsigned byte per texel; odd rows keep their 32-bit halves
// swapped, RGBA32 keeps its second half in the upper 2 KiB, and paletted
// formats look their colours up in the upper half.
layout(local_size_x = 8, local_size_y = 8, local_size_z = 1) in;

layout(set = 0, binding = 1) uniform utexture1D TMEM;
layout(set = 0, binding = 2) uniform writeonly image2D RGBA32;

layout(push_constant) uniform TextureDecodeCB {
    uvec2 Resolution;
    uint fmt;
    uint siz;
    uint address;
    uint stride;
    uint tlut;
    uint palette;
} cb;

uint tmemByte(uint address) {
    return texelFetch(TMEM, int(address & 4095u), 0).r & 0xFFu;
}

uint tileByte(uint i, bool oddRow, uint wrap, uint half_) {
    uint address = cb.address + i;
    if (oddRow) {
        // A zero stride has no rows to swap within.
        uint r = (cb.stride == 0u) ? 0u : (i / cb.stride) * cb.stride;
        address = cb.address + r + (((i - r) / 4u) ^ 1u) * 4u + (i & 3u);
    }
    return tmemByte((address & wrap) | half_);
}

vec4 rgba5551(uint v) {
    uvec3 c = uvec3((v >> 11) & 31u, (v >> 6) & 31u, (v >> 1) & 31u);
    uvec3 e = (c << 3) | (c >> 2);
    return vec4(vec3(e) / 255.0, float(v & 1u));
}

vec4 bytes4(uint r, uint g, uint b, uint a) {
    return vec4(float(r), float(g), float(b), float(a)) / 255.0;
}

void main() {
    uvec2 texel = gl_GlobalInvocationID.xy;
    if (texel.x >= cb.Resolution.x || texel.y >= cb.Resolution.y) {
        return;
    }
    bool oddRow = (texel.y & 1u) != 0u;
    bool oddColumn = (texel.x & 1u) != 0u;
    bool rgba32 = (cb.fmt == 0u) && (cb.siz == 3u);
    bool paletted = cb.tlut > 0u;
    uint s = rgba32 ? 2u : cb.siz;
    uint o = texel.y * cb.stride + ((texel.x << s) >> 1);
    uint wrap = (rgba32 || paletted) ? 2047u : 4095u;
    uint b0 = tileByte(o, oddRow, wrap, 0u);
    uint b1 = tileByte(o + 1u, oddRow, wrap, 0u);
    uint n = oddColumn ? (b0 & 0xFu) : (b0 >> 4);
    vec4 none = vec4(0.0, 0.0, 0.0, 1.0);
    vec4 color = none;

    if (paletted) {
        uint entry = (cb.siz == 0u) ? 2048u + cb.palette * 128u + n * 8u : 2048u + b0 * 8u;
        uint v = tmemByte(entry) * 256u + tmemByte(entry + 1u);
        if (cb.tlut == 32768u) {
            color = rgba5551(v);
        } else if (cb.tlut == 49152u) {
            color = bytes4(v >> 8, v >> 8, v >> 8, v & 255u);
        }
    } else {
        uint b2 = rgba32 ? tileByte(o, oddRow, wrap, 2048u) : tileByte(o + 2u, oddRow, wrap, 0u);
        uint b3 = rgba32 ? tileByte(o + 1u, oddRow, wrap, 2048u) : tileByte(o + 3u, oddRow, wrap, 0u);
        if (cb.siz == 3u) {
            if (cb.fmt == 0u) {
                color = bytes4(b0, b1, b2, b3);
            } else if (cb.fmt >= 2u && cb.fmt <= 4u) {
                color = oddColumn ? bytes4(b0, b1, b0, b1) : bytes4(b2, b3, b2, b3);
            }
        } else if (cb.siz == 2u) {
            if (cb.fmt == 0u) {
                color = rgba5551(b0 * 256u + b1);
            } else if (cb.fmt == 3u) {
                color = bytes4(b0, b0, b0, b1);
            } else if (cb.fmt == 2u || cb.fmt == 4u) {
                color = bytes4(b0, b1, b0, b1);
            }
        } else if (cb.siz == 1u) {
            if (cb.fmt == 3u) {
                uint i = b0 >> 4;
                uint a = b0 & 15u;
                color = bytes4((i << 4) | i, (i << 4) | i, (i << 4) | i, (a << 4) | a);
            } else if (cb.fmt == 0u || cb.fmt == 2u || cb.fmt == 4u) {
                color = bytes4(b0, b0, b0, b0);
            }
        } else if (cb.siz == 0u) {
            if (cb.fmt == 0u || cb.fmt == 4u) {
                uint v = (n << 4) | n;
                color = bytes4(v, v, v, v);
            } else if (cb.fmt == 2u) {
                uint v = min(cb.palette * 16u + n, 255u);
                color = bytes4(v, v, v, v);
            } else if (cb.fmt == 3u) {
                uint m = n & 14u;
                uint v = ((m << 4) | (m << 1) | (m >> 2)) & 255u;
                color = bytes4(v, v, v, ((n & 1u) != 0u) ? 255u : 0u);
            }
        }
    }
    imageStore(RGBA32, ivec2(texel), color);
}
