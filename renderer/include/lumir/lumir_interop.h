// Records shared with the GPU programs. Byte layouts are part of the
// interface with the shaders: every size is pinned and a record never gains
// padding. Fields are 32-bit scalars or HLSL-layout vectors.
#pragma once

#include <cstdint>
#include <string>
#include <type_traits>

#include "hlsl_types.h"

namespace Lumir::interop {

using hlsl::float2;
using hlsl::float3;
using hlsl::float4;
using hlsl::uint2;

// Other mode: low word then high word.
struct OtherMode {
    uint32_t L = 0;
    uint32_t H = 0;
    bool operator==(const OtherMode &) const = default;
};

// Inputs of the colour combiner's (A - B) * C + D, as the raster programs
// number them.
enum ColorInput : uint32_t {
    C_COMBINED, C_TEXEL0, C_TEXEL1, C_PRIMITIVE, C_SHADE, C_ENVIRONMENT, C_KEY_CENTER, C_KEY_SCALE,
    C_COMBINED_ALPHA, C_TEXEL0_ALPHA, C_TEXEL1_ALPHA, C_PRIMITIVE_ALPHA, C_SHADE_ALPHA, C_ENV_ALPHA,
    C_LOD_FRACTION, C_PRIM_LOD_FRAC, C_NOISE, C_K4, C_K5, C_ONE, C_ZERO
};
enum AlphaInput : uint32_t {
    A_COMBINED, A_TEXEL0, A_TEXEL1, A_PRIMITIVE, A_SHADE, A_ENVIRONMENT, A_LOD_FRACTION, A_PRIM_LOD_FRAC, A_ONE,
    A_ZERO
};

// Colour combiner: the combine command's first word (L, bits 32-55 of the
// command) then its second (H).
struct ColorCombiner {
    uint32_t L = 0;
    uint32_t H = 0;
    bool operator==(const ColorCombiner &) const = default;

    // Whether texture `cycle` (0 or 1) is sampled under `otherMode`'s cycle
    // type. `forceCycleWalk` walks the one-cycle mode's fields as the
    // two-cycle walk does instead of taking any texel input as texture 0.
    bool usesTexture(const OtherMode &otherMode, uint32_t cycle, bool forceCycleWalk) const;
    // Input `input` (0 A, 1 B, 2 C, 3 D) of cycle `cycle` (0 or 1); an
    // input above 3 reads zero.
    ColorInput decodeColorInput(uint32_t input, uint32_t cycle) const;
    AlphaInput decodeAlphaInput(uint32_t input, uint32_t cycle) const;

    // Readable formulas for the debugger: "(A(a) - B(b)) * C(c) + D(d)" with
    // each input's name and its raw selector value. Cycle 0 is the first
    // cycle; any other value means the second.
    std::string colorInputText(ColorInput input) const; // "C_UNKNOWN" outside the enum
    std::string cycleColorText(unsigned char cycle) const;
    std::string cycleAlphaText(unsigned char cycle) const;
};

// Per-call pipeline description: combiner, other mode, render flags.
struct RenderParams {
    ColorCombiner colorCombiner;
    OtherMode otherMode;
    uint32_t flags = 0;
};

// Per-call rasteriser colours and constants, copied as one block from the
// draw call's primColor ... convertK run.
struct RDPParams {
    float4 primColor;
    float primLODFrac;
    float primLODMin;
    float2 primDepth; // z, delta z
    float4 envColor;
    float4 fogColor;
    float4 blendColor;
    float3 keyCenter;
    float3 keyScale;
    int32_t convertK[6];
};

// Per-call material parameters (names as in their JSON form).
struct ExtraParams {
    float rspLightDiffuseMix;
    uint32_t reserved; // 0 at the start of each frame
    float ignoreNormalFactor;
    float uvDetailScale;
    float reflectionFactor;
    float reflectionFresnelFactor;
    float roughnessFactor;
    float refractionFactor;
    float shadowCatcherFactor;
    float3 specularColor;
    float specularExponent;
    float solidAlphaMultiplier;
    float shadowAlphaMultiplier;
    float depthOrderBias;
    float depthDecalBias;
    float shadowRayBias;
    float3 selfLight;
    uint32_t lightGroupMaskBits;
    float4 diffuseColorMix;
    uint32_t enabledAttributes;
};

// Rasteriser tile as the raster programs read it: stride and address in
// bytes, masks as texel counts (0: none), shifts as the coordinate scale
// they apply, the edges in quarter texels. The tile processor interpolates
// the four edges, which are therefore floats.
struct RDPTile {
    uint32_t fmt;
    uint32_t siz;
    uint32_t stride;
    uint32_t address;
    uint32_t palette;
    uint32_t masks;
    uint32_t maskt;
    float shifts;
    float shiftt;
    float uls;
    float ult;
    float lrs;
    float lrt;
    uint32_t cms;
    uint32_t cmt;
    uint32_t nativeSampler;
};

struct GPUTile {
    float2 ulScale;
    float2 tcScale;
    uint2 texelShift;
    uint2 texelMask;
    uint32_t textureIndex;
    float3 textureDimensions;
    uint32_t flags;
};

struct RSPViewport {
    float3 scale;
    float3 translate;
};

struct RSPFog {
    float mul;
    float offset;
};

struct RSPLookAt {
    float3 x;
    float3 y;
};

struct RSPLight {
    float3 posDir;
    float3 col;
    float3 colc;
    uint32_t kc;
    uint32_t kl;
    uint32_t kq;
};

struct PointLight {
    float3 position;
    float3 direction;
    float3 diffuseColor;
    float attenuationRadius;
    float pointRadius;
    float spotFalloffCosine;
    float spotMaxCosine;
    float3 specularColor;
    float shadowOffset;
    float attenuationExponent;
    float flickerIntensity;
    uint32_t groupBits;
};

static_assert(sizeof(RenderParams) == 20);
static_assert(sizeof(RDPParams) == 128);
static_assert(sizeof(ExtraParams) == 108);
static_assert(sizeof(RDPTile) == 64);
static_assert(sizeof(GPUTile) == 52 && offsetof(GPUTile, textureDimensions) == 36 && offsetof(GPUTile, flags) == 48);
static_assert(sizeof(RSPViewport) == 24);
static_assert(sizeof(RSPFog) == 8);
static_assert(sizeof(RSPLookAt) == 24);
static_assert(sizeof(RSPLight) == 48);
static_assert(sizeof(PointLight) == 80);
static_assert(std::is_trivially_copyable_v<RDPParams> && std::is_trivially_copyable_v<ExtraParams>);

} // namespace Lumir::interop
