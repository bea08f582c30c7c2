#version 450
#extension GL_GOOGLE_include_directive : require
#extension GL_EXT_samplerless_texture_functions : require
// Pixel program of the raster pipelines: texture sampling, the two-cycle
// colour combiner, alpha compare and the blender, whose framebuffer-reading
// half is left to dual-source blending. Output index 0 is the colour the
// blender computes without the framebuffer's, index 1 one minus the weight
// of the framebuffer's colour: the target becomes colour + target x (1 -
// index 1). FLAT takes the colour without interpolation; MS
// reads a multisampled background depth. The colour target itself (set 3
// binding 1) is never read: the pass draws into it.

#include "raster_common.glsl"

layout(set = 0, binding = 1, std140) uniform FrameParams {
    uint frameCount;
    uint viewUbershaders;
    float ditherNoiseStrength;
    uint qrvSmooth2DEdges;
} FrParams;
layout(set = 0, binding = 3, std430) readonly buffer RDPTilesBuffer { uint RDPTiles[]; };
layout(set = 0, binding = 4, std430) readonly buffer GPUTilesBuffer { uint GPUTiles[]; };

// The texture arrays hold as many slots as the device allows (specialised at
// pipeline creation); slot numbers come from the GPU tiles.
layout(constant_id = 5) const uint TEXTURE_ARRAY_SIZE = 1u;
layout(set = 1, binding = 0) uniform texture2D gTextures[TEXTURE_ARRAY_SIZE];
layout(set = 2, binding = 0) uniform utexture1D gTMEM[TEXTURE_ARRAY_SIZE];

#ifdef MS
layout(set = 3, binding = 2) uniform texture2DMS gBackgroundDepth;
#else
layout(set = 3, binding = 2) uniform texture2D gBackgroundDepth;
#endif

#ifdef FLAT
layout(location = 0) flat in vec4 inColorVarying;
#else
layout(location = 0) in vec4 inColorVarying;
layout(location = 3) noperspective in vec4 inLinearColor;
layout(location = 4) flat in uint inLinearShade;
#endif
layout(location = 1) in vec2 inTexCoord;
layout(location = 2) flat in uint inRenderIndex;

// The pixel's shade colour, chosen from the two varyings by main.
vec4 shadeColor;

layout(location = 0, index = 0) out vec4 outColor;
layout(location = 0, index = 1) out vec4 outBlend;

// ---- Texture sampling ----------------------------------------------------

// RDPTile members (words).
const uint T_FMT = 0u, T_SIZ = 1u, T_STRIDE = 2u, T_ADDRESS = 3u, T_PALETTE = 4u, T_MASKS = 5u, T_MASKT = 6u,
           T_SHIFTS = 7u, T_SHIFTT = 8u, T_ULS = 9u, T_ULT = 10u, T_LRS = 11u, T_LRT = 12u, T_CMS = 13u,
           T_CMT = 14u;
// GPUTile members (words) and flags.
const uint G_TC_SCALE = 2u, G_TEXEL_SHIFT = 4u, G_TEXEL_MASK = 6u, G_TEXTURE_INDEX = 8u, G_DIMENSIONS = 9u,
           G_FLAGS = 12u;
const uint GPU_TILE_RAW_TMEM = 1u << 3;

uint tileWord(uint tile, uint member) { return RDPTiles[16u * tile + member]; }
float tileFloat(uint tile, uint member) { return uintBitsToFloat(tileWord(tile, member)); }
uint gpuTileWord(uint tile, uint member) { return GPUTiles[13u * tile + member]; }

// One texel coordinate of a tile axis after clamping, mirroring and masking.
int wrapAxis(int i, uint mask, uint cm, float extent) {
    if ((cm & 2u) != 0u || mask == 0u) i = clamp(i, 0, int(extent));
    if (mask != 0u) {
        const int m = int(mask);
        if ((cm & 1u) != 0u) {
            const int period = 2 * m;
            i = ((i % period) + period) % period;
            if (i >= m) i = period - 1 - i;
        } else {
            i = ((i % m) + m) % m;
        }
    }
    return i;
}

// One byte of the tile's TMEM copy, which holds one byte per texel in
// TMEM's own order (as the texture cache uploads it).
uint tmemByte(uint slot, uint address) { return texelFetch(gTMEM[slot], int(address & 0xFFFu), 0).r & 0xFFu; }
uint tmemHalf(uint slot, uint address) { return (tmemByte(slot, address) << 8u) | tmemByte(slot, address + 1u); }

// 5-bit channels widen as the decoder widens them: (c << 3) | (c >> 2).
float widen5(uint c) { return float((c << 3u) | (c >> 2u)) / 255.0; }
vec4 rgba16(uint v) {
    return vec4(widen5((v >> 11u) & 31u), widen5((v >> 6u) & 31u), widen5((v >> 1u) & 31u), float(v & 1u));
}
vec4 ia16(uint v) { return vec4(vec3(float(v >> 8u) / 255.0), float(v & 0xFFu) / 255.0); }

// A texel of the raw TMEM copy: texel (x, y) of a tile in the console's
// formats; odd rows are stored with their 32-bit halves exchanged.
vec4 tmemTexel(uint slot, uint tile, ivec2 texel, uint tlutType) {
    const uint fmt = tileWord(tile, T_FMT), siz = tileWord(tile, T_SIZ);
    const uint row = tileWord(tile, T_ADDRESS) + uint(texel.y) * tileWord(tile, T_STRIDE);
    const uint swap = (uint(texel.y) & 1u) << 2u;
    const uint x = uint(texel.x);
    if (siz == 3u) { // 32 bits: red and green in the low half, blue and alpha in the high half
        const uint at = (row + x * 2u) ^ swap;
        return vec4(tmemByte(slot, at), tmemByte(slot, at + 1u), tmemByte(slot, at + 0x800u),
                    tmemByte(slot, at + 0x801u)) / 255.0;
    }
    const uint bits = 4u << siz;
    const uint at = (row + (x * bits) / 8u) ^ swap;
    uint value = siz == 2u ? tmemHalf(slot, at) : tmemByte(slot, at);
    if (siz == 0u) value = (x & 1u) == 0u ? value >> 4u : value & 15u;
    if (fmt == 2u) { // colour index through the palette in the high half (entries repeated four times)
        const uint entry = siz == 0u ? (tileWord(tile, T_PALETTE) << 4u) | value : value;
        const uint colour = tmemHalf(slot, 0x800u + entry * 8u);
        return tlutType == 3u ? ia16(colour) : rgba16(colour);
    }
    if (fmt == 3u) { // intensity with alpha
        if (siz == 0u) return vec4(vec3(float(value >> 1u) / 7.0), float(value & 1u));
        if (siz == 1u) return vec4(vec3(float(value >> 4u) / 15.0), float(value & 15u) / 15.0);
        return ia16(value);
    }
    if (fmt == 4u) { // intensity
        const float i = siz == 0u ? float(value) / 15.0 : float(value) / 255.0;
        return vec4(i);
    }
    return rgba16(value);
}

vec4 fetchTexel(uint tile, ivec2 texel, uint tlutType) {
    const uint slot = gpuTileWord(tile, G_TEXTURE_INDEX);
    if ((gpuTileWord(tile, G_FLAGS) & GPU_TILE_RAW_TMEM) != 0u) return tmemTexel(slot, tile, texel, tlutType);
    // Decoded textures: the tile's texels scaled to the texture's own size
    // (replacements are larger), then shifted and masked for framebuffer copies.
    const vec2 scale = vec2(uintBitsToFloat(gpuTileWord(tile, G_TC_SCALE)),
                            uintBitsToFloat(gpuTileWord(tile, G_TC_SCALE + 1u)));
    const uvec2 shift = uvec2(gpuTileWord(tile, G_TEXEL_SHIFT), gpuTileWord(tile, G_TEXEL_SHIFT + 1u));
    const uvec2 mask = uvec2(gpuTileWord(tile, G_TEXEL_MASK), gpuTileWord(tile, G_TEXEL_MASK + 1u));
    const ivec2 size = ivec2(uintBitsToFloat(gpuTileWord(tile, G_DIMENSIONS)),
                             uintBitsToFloat(gpuTileWord(tile, G_DIMENSIONS + 1u)));
    uvec2 at = uvec2(max(vec2(texel) * scale, vec2(0.0)));
    at = (at >> shift) & mask;
    return texelFetch(gTextures[slot], clamp(ivec2(at), ivec2(0), max(size - 1, ivec2(0))), 0);
}

vec4 wrappedTexel(uint tile, ivec2 texel, uint tlutType) {
    const float extentS = (tileFloat(tile, T_LRS) - tileFloat(tile, T_ULS)) / 4.0;
    const float extentT = (tileFloat(tile, T_LRT) - tileFloat(tile, T_ULT)) / 4.0;
    const ivec2 wrapped = ivec2(wrapAxis(texel.x, tileWord(tile, T_MASKS), tileWord(tile, T_CMS), extentS),
                                wrapAxis(texel.y, tileWord(tile, T_MASKT), tileWord(tile, T_CMT), extentT));
    return fetchTexel(tile, wrapped, tlutType);
}

// Samples tile `tile` of the draw at the interpolated texture coordinate,
// which is the console's coordinate of the pixel (rectangles and raw
// triangles place it so); every texel is wrapped on its own, as the console
// does. Point sampling takes texel floor(st). Filtered (filter 2, or 3 with
// mid-texel averaging) the console blends three texels: texel floor(st),
// fraction st - floor(st) in 1/32 steps, over the triangle of the four
// texels that the fraction lies in; in the mid-texel mode a fraction of one
// half on both axes averages all four. True bilinear weighs all four by the
// fraction, with no half-texel shift either.
vec4 sampleTile(uint tile, vec2 uv, uint filterMode, bool trueBilinear, uint tlutType) {
    const vec2 st = uv * vec2(tileFloat(tile, T_SHIFTS), tileFloat(tile, T_SHIFTT)) -
                    vec2(tileFloat(tile, T_ULS), tileFloat(tile, T_ULT)) / 4.0;
    // The small bias keeps interpolation error from flooring into the texel
    // (or fraction step) before, as the console's fixed-point coordinates
    // never do.
    const vec2 at = st + 1.0 / 256.0;
    if (filterMode == 0u) return wrappedTexel(tile, ivec2(floor(at)), tlutType);
    // Weights of texels i, i + (1, 0), i + (0, 1) and i + (1, 1), each
    // fetched in one place, so the program stays small.
    ivec2 i = ivec2(floor(at));
    vec4 w;
    if (trueBilinear) {
        const vec2 f = max(at - floor(at) - 1.0 / 256.0, vec2(0.0));
        w = vec4((1.0 - f.x) * (1.0 - f.y), f.x * (1.0 - f.y), (1.0 - f.x) * f.y, f.x * f.y);
    } else {
        const ivec2 q = ivec2(floor(at * 32.0));
        const ivec2 f32 = q & 31;
        const vec2 f = vec2(f32) / 32.0;
        i = q >> 5;
        if (filterMode == 3u && f32 == ivec2(16)) {
            w = vec4(0.25);
        } else if (f32.x + f32.y < 32) {
            w = vec4(1.0 - f.x - f.y, f.x, f.y, 0.0);
        } else {
            w = vec4(0.0, 1.0 - f.y, 1.0 - f.x, f.x + f.y - 1.0);
        }
    }
    return w.x * wrappedTexel(tile, i, tlutType) + w.y * wrappedTexel(tile, i + ivec2(1, 0), tlutType) +
           w.z * wrappedTexel(tile, i + ivec2(0, 1), tlutType) + w.w * wrappedTexel(tile, i + ivec2(1, 1), tlutType);
}

// ---- Colour combiner -----------------------------------------------------

struct CombinerInputs {
    vec4 combined, texel0, texel1, prim, shade, env;
    vec3 keyCenter, keyScale;
    float lodFraction, primLodFraction, noise, k4, k5;
};

uint field(uint word, uint low, uint width) { return (word >> low) & ((1u << width) - 1u); }

// Decoded inputs (see the combiner decoders of the renderer): colour values
// 0 COMBINED ... 20 ZERO, alpha values 0 COMBINED ... 9 ZERO.
uint colorInput(RenderParams rp, uint which, uint cycle) {
    const bool first = cycle == 0u;
    uint raw;
    if (which == 0u) {
        raw = first ? field(rp.ccL, 20u, 4u) : field(rp.ccL, 5u, 4u);
        return raw <= 5u ? raw : (raw == 6u ? 19u : (raw == 7u ? 16u : 20u));
    }
    if (which == 1u) {
        raw = first ? field(rp.ccH, 28u, 4u) : field(rp.ccH, 24u, 4u);
        return raw <= 5u ? raw : (raw == 6u ? 6u : (raw == 7u ? 17u : 20u));
    }
    if (which == 2u) {
        raw = first ? field(rp.ccL, 15u, 5u) : field(rp.ccL, 0u, 5u);
        if (raw <= 5u) return raw;
        if (raw == 6u) return 7u;
        if (raw == 7u) return 8u;
        if (raw <= 14u) return raw + 1u;
        return raw == 15u ? 18u : 20u;
    }
    raw = first ? field(rp.ccH, 15u, 3u) : field(rp.ccH, 6u, 3u);
    return raw <= 5u ? raw : (raw == 6u ? 19u : 20u);
}

uint alphaInput(RenderParams rp, uint which, uint cycle) {
    const bool first = cycle == 0u;
    uint raw;
    if (which == 0u) raw = first ? field(rp.ccL, 12u, 3u) : field(rp.ccH, 21u, 3u);
    else if (which == 1u) raw = first ? field(rp.ccH, 12u, 3u) : field(rp.ccH, 3u, 3u);
    else if (which == 2u) {
        raw = first ? field(rp.ccL, 9u, 3u) : field(rp.ccH, 18u, 3u);
        return raw == 0u ? 6u : (raw <= 5u ? raw : (raw == 6u ? 7u : 9u));
    } else raw = first ? field(rp.ccH, 9u, 3u) : field(rp.ccH, 0u, 3u);
    return raw <= 5u ? raw : (raw == 6u ? 8u : 9u);
}

vec3 colorValue(uint which, CombinerInputs s) {
    switch (which) {
    case 0u: return s.combined.rgb;
    case 1u: return s.texel0.rgb;
    case 2u: return s.texel1.rgb;
    case 3u: return s.prim.rgb;
    case 4u: return s.shade.rgb;
    case 5u: return s.env.rgb;
    case 6u: return s.keyCenter;
    case 7u: return s.keyScale;
    case 8u: return vec3(s.combined.a);
    case 9u: return vec3(s.texel0.a);
    case 10u: return vec3(s.texel1.a);
    case 11u: return vec3(s.prim.a);
    case 12u: return vec3(s.shade.a);
    case 13u: return vec3(s.env.a);
    case 14u: return vec3(s.lodFraction);
    case 15u: return vec3(s.primLodFraction);
    case 16u: return vec3(s.noise);
    case 17u: return vec3(s.k4);
    case 18u: return vec3(s.k5);
    case 19u: return vec3(1.0);
    default: return vec3(0.0);
    }
}

float alphaValue(uint which, CombinerInputs s) {
    switch (which) {
    case 0u: return s.combined.a;
    case 1u: return s.texel0.a;
    case 2u: return s.texel1.a;
    case 3u: return s.prim.a;
    case 4u: return s.shade.a;
    case 5u: return s.env.a;
    case 6u: return s.lodFraction;
    case 7u: return s.primLodFraction;
    case 8u: return 1.0;
    default: return 0.0;
    }
}

// (A - B) * C + D of one cycle, clamped to the displayable range.
vec4 combineCycle(RenderParams rp, uint cycle, CombinerInputs s) {
    const vec3 colour = (colorValue(colorInput(rp, 0u, cycle), s) - colorValue(colorInput(rp, 1u, cycle), s)) *
                            colorValue(colorInput(rp, 2u, cycle), s) +
                        colorValue(colorInput(rp, 3u, cycle), s);
    const float alpha = (alphaValue(alphaInput(rp, 0u, cycle), s) - alphaValue(alphaInput(rp, 1u, cycle), s)) *
                            alphaValue(alphaInput(rp, 2u, cycle), s) +
                        alphaValue(alphaInput(rp, 3u, cycle), s);
    return clamp(vec4(colour, alpha), 0.0, 1.0);
}

// ---- Blender ---------------------------------------------------------------

// How a blender cycle combines its inputs: P as it is (no forced blending on
// a covered pixel), (P * A + M * B) / (A + B), or the forced form
// (P * a + M * (b + 1)) / 32 with 5-bit weights and no division.
const uint BLEND_PASS = 0u, BLEND_DIVIDE = 1u, BLEND_FORCED = 2u;
const float DECAL_DEPTH_TOLERANCE = 1.0 / 4096.0;

// A colour the blender computes: `colour` + `memory` x the framebuffer's
// colour, which dual-source blending adds (the target keeps that weight).
struct Blended {
    vec3 colour;
    float memory;
};

Blended blendInput(uint which, Blended pixel, vec4 fog, vec4 blendColour) {
    if (which == 0u) return pixel;
    if (which == 1u) return Blended(vec3(0.0), 1.0);
    return Blended(which == 2u ? blendColour.rgb : fog.rgb, 0.0);
}

// One blender cycle over `pixel` (the combiner's colour, or the first
// cycle's result), whose alpha is `alpha`.
Blended blendCycle(uint omL, uint shift, uint mode, Blended pixel, float alpha, vec4 shade, vec4 fog,
                   vec4 blendColour) {
    const uint p = (omL >> (28u + shift)) & 3u, a = (omL >> (24u + shift)) & 3u;
    const uint m = (omL >> (20u + shift)) & 3u, b = (omL >> (16u + shift)) & 3u;
    const Blended P = blendInput(p, pixel, fog, blendColour);
    if (mode == BLEND_PASS) return P;
    const Blended M = blendInput(m, pixel, fog, blendColour);
    const float A = a == 0u ? alpha : (a == 1u ? fog.a : (a == 2u ? shade.a : 0.0));
    float wa, wb;
    if (mode == BLEND_FORCED) {
        // The 8-bit alpha's top five bits; B is its complement, 31 or 0.
        const uint a5 = uint(round(clamp(A, 0.0, 1.0) * 255.0)) >> 3u;
        const uint b5 = b <= 1u ? 31u - a5 : (b == 2u ? 31u : 0u);
        wa = float(a5) / 32.0;
        wb = float(b5 + 1u) / 32.0;
    } else {
        const float B = b <= 1u ? 1.0 - A : (b == 2u ? 1.0 : 0.0);
        const float sum = A + B;
        if (sum <= 0.0) return P;
        wa = A / sum;
        wb = B / sum;
    }
    return Blended(P.colour * wa + M.colour * wb, P.memory * wa + M.memory * wb);
}

// A per-pixel hash for the combiner's noise which and alpha dithering.
float pixelNoise(uvec2 pixel) {
    uint h = pixel.x * 73856093u ^ pixel.y * 19349663u ^ FrParams.frameCount * 83492791u;
    h ^= h >> 13u;
    h *= 0x5BD1E995u;
    h ^= h >> 15u;
    return float(h & 0xFFu) / 255.0;
}

void main() {
    drawRenderIndex = inRenderIndex;
#ifdef FLAT
    shadeColor = inColorVarying;
#else
    shadeColor = inLinearShade != 0u ? inLinearColor : inColorVarying;
#endif
    const RenderParams rp = getRenderParams();
    const uint cycle = cycleType(rp);
    const uint tileBase = renderIndexWord(RI_TILE_INDEX);
    const uint tileCount = renderIndexWord(RI_TILE_COUNT);
    const uint tlutType = (rp.omH >> 14u) & 3u;
    const float noise = pixelNoise(uvec2(gl_FragCoord.xy));

    CombinerInputs s;
    s.shade = shadeColor;
    s.texel0 = vec4(0.0);
    s.texel1 = vec4(0.0);
    if (tileCount > 0u) {
        // Copy mode never filters; flags bit 4 asks for true bilinear.
        const uint filterMode = cycle == CYCLE_COPY ? 0u : (rp.omH >> 12u) & 3u;
        const bool trueBilinear = (rp.flags & (1u << 4u)) != 0u;
        s.texel0 = sampleTile(tileBase, inTexCoord, filterMode, trueBilinear, tlutType);
        s.texel1 = tileCount > 1u ? sampleTile(tileBase + 1u, inTexCoord, filterMode, trueBilinear, tlutType)
                                  : s.texel0;
    }

    vec4 pixel;
    if (cycle == CYCLE_COPY) {
        pixel = s.texel0;
    } else if (cycle == CYCLE_FILL) {
        pixel = shadeColor;
    } else {
        s.prim = rdpVec4(RDP_PRIM_COLOR);
        s.env = rdpVec4(RDP_ENV_COLOR);
        s.keyCenter = rdpVec4(RDP_KEY_CENTER).xyz;
        s.keyScale = rdpVec4(RDP_KEY_SCALE).xyz;
        s.lodFraction = 0.0;
        s.primLodFraction = rdpFloat(RDP_PRIM_LOD_FRAC);
        s.noise = noise;
        s.k4 = float(int(instanceRDPParams[32u * renderIndexWord(RI_INSTANCE) + RDP_CONVERT_K + 4u])) / 255.0;
        s.k5 = float(int(instanceRDPParams[32u * renderIndexWord(RI_INSTANCE) + RDP_CONVERT_K + 5u])) / 255.0;
        s.combined = vec4(0.0);
        if (cycle == CYCLE_TWO) {
            s.combined = combineCycle(rp, 0u, s);
            // The second cycle sees the two textures exchanged.
            const vec4 texel0 = s.texel0;
            s.texel0 = s.texel1;
            s.texel1 = texel0;
        } else {
            // One cycle: TEXEL1 reads the first tile too.
            s.texel1 = s.texel0;
        }
        pixel = combineCycle(rp, 1u, s);
    }

    // Decal surfaces keep only the pixels that lie on the depth already drawn
    // (the pipeline's own depth test is off for them).
    if (cycle != CYCLE_COPY && (rp.omL & (1u << 4u)) != 0u && ((rp.omL >> 10u) & 3u) == 3u) {
        const float background = texelFetch(gBackgroundDepth, ivec2(gl_FragCoord.xy), 0).r;
        if (abs(gl_FragCoord.z - background) > DECAL_DEPTH_TOLERANCE) discard;
    }

    // Alpha compare: threshold against the blend colour's alpha, or dithered.
    const uint alphaCompare = rp.omL & 3u;
    if (alphaCompare == 1u && pixel.a < rdpFloat(RDP_BLEND_COLOR + 3u)) discard;
    if (alphaCompare == 3u && pixel.a < noise) discard;

    Blended result = Blended(pixel.rgb, 0.0);
    if (cycle != CYCLE_COPY && cycle != CYCLE_FILL) {
        // Forced blending takes the forced form in both cycles; without it
        // the first of two cycles divides and the last passes P on.
        const bool force = (rp.omL & (1u << 14u)) != 0u;
        const vec4 fog = rdpVec4(RDP_FOG_COLOR), blendColour = rdpVec4(RDP_BLEND_COLOR);
        if (cycle == CYCLE_TWO) {
            result = blendCycle(rp.omL, 2u, force ? BLEND_FORCED : BLEND_DIVIDE, result, pixel.a, shadeColor, fog,
                                blendColour);
            result = blendCycle(rp.omL, 0u, force ? BLEND_FORCED : BLEND_PASS, result, pixel.a, shadeColor, fog,
                                blendColour);
        } else {
            result = blendCycle(rp.omL, 2u, force ? BLEND_FORCED : BLEND_PASS, result, pixel.a, shadeColor, fog,
                                blendColour);
        }
    }
    // The debugger's tint (RGBA8, red in the high byte) lies over what the
    // blender leaves in the target.
    const uint highlight = renderIndexWord(RI_HIGHLIGHT);
    if (highlight != 0u) {
        const vec4 tint = vec4(float(highlight >> 24u), float((highlight >> 16u) & 0xFFu),
                               float((highlight >> 8u) & 0xFFu), float(highlight & 0xFFu)) / 255.0;
        result.colour = result.colour * (1.0 - tint.a) + tint.rgb * tint.a;
        result.memory *= 1.0 - tint.a;
    }
    outColor = vec4(result.colour, pixel.a);
    outBlend = vec4(1.0 - result.memory);
}
