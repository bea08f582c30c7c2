// What the two framebuffer read programs share: the decoded value of a RAM
// word written into the change's images.
layout(set = 1, binding = 0) uniform writeonly image2D gOutputChangeColor;
layout(set = 1, binding = 1) uniform writeonly image2D gOutputChangeDepth;
layout(set = 1, binding = 2, r8ui) uniform writeonly uimage2D gOutputChangeBoolean;

layout(push_constant) uniform FbCommonCB {
    uvec2 offset;
    uvec2 resolution;
    uint fmt;
    uint siz;
    uint ditherPattern;
    uint ditherRandomSeed;
    uint usesHDR;
} cb;

// Element k of a RAM image in console byte order, or `missing` past its end.
uint readWord(usamplerBuffer words, uint k, uint missing) {
    return k < uint(textureSize(words)) ? swapBySize(texelFetch(words, int(k)).x, cb.siz) : missing;
}

void writeDecoded(ivec2 p, uint w) {
    if (cb.fmt == 5u) {
        imageStore(gOutputChangeDepth, p, vec4(depthFromWord(w)));
        return;
    }
    vec4 color = vec4(0.0);
    if (cb.siz == 1u) {
        color = vec4(float(w & 0xFFu) / 255.0);
    } else if (cb.siz == 2u && cb.fmt == 0u) {
        color = colorFrom5551(w);
    } else if (cb.siz == 3u && cb.fmt == 0u) {
        color = vec4(uvec4(w >> 24, w >> 16, w >> 8, w) & 0xFFu) / 255.0;
    }
    imageStore(gOutputChangeColor, p, color);
}
