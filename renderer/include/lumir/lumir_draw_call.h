// Draw-call records: the state a run of triangles or a rectangle was drawn
// with, its texture tiles, the change set that says which parts of the state
// moved, developer warnings, and the console's colour and depth formats.
#pragma once

#include <cstdint>
#include <string>

#include "lumir/lumir_common.h"
#include "lumir/lumir_interop.h"

namespace Lumir {

// Texture image as the rasteriser's texture-image command set it.
struct LoadTexture {
    uint32_t address = 0;
    uint8_t fmt = 0;
    uint8_t siz = 0; // 0: 4-bit, 1: 8-bit, 2: 16-bit, 3: 32-bit
    uint16_t width = 0; // texels
};
static_assert(sizeof(LoadTexture) == 8);

// One rasteriser tile descriptor.
struct LoadTile {
    uint8_t fmt = 0;
    uint8_t siz = 0;
    uint16_t line = 0; // 64-bit TMEM words per row
    uint16_t tmem = 0; // TMEM address in 64-bit words
    uint8_t palette = 0;
    uint8_t cms = 0;
    uint8_t cmt = 0;
    uint8_t masks = 0;
    uint8_t maskt = 0;
    uint8_t shifts = 0;
    uint8_t shiftt = 0;
    uint8_t padding = 0;
    uint16_t uls = 0; // 10.2 for tile sizes and tile loads
    uint16_t ult = 0;
    uint16_t lrs = 0;
    uint16_t lrt = 0;
};
static_assert(sizeof(LoadTile) == 22);

enum class DrawAttribute : uint32_t {
    Zero = 0,
    UID = 1,
    Tris = 2,
    Scissor = 5,
    Combine = 7,
    Texture = 8,
    OtherMode = 9,
    GeometryMode = 11,
    PrimColor = 12,
    EnvColor = 13,
    FogColor = 14,
    FillColor = 15,
    BlendColor = 16,
    Lights = 18,
    FramebufferPair = 21,
    PrimDepth = 22,
    Convert = 23,
    Key = 24,
    ObjRenderMode = 25,
    Extended = 26,
    ExtendedFlags = 27,
};

// Bit n set: attribute n changed since the draw state was last loaded.
struct DrawStatus {
    static constexpr uint32_t All = 0x0FFFFFFF;
    uint32_t changed = 0;

    DrawStatus() = default;
    explicit DrawStatus(uint32_t initial) : changed(initial) {}
    void reset() { changed = 0; }
    void setChanged(DrawAttribute a) { changed |= 1u << uint32_t(a); }
    void clearChange(DrawAttribute a) { changed &= ~(1u << uint32_t(a)); }
    bool isChanged(DrawAttribute a) const { return (changed >> uint32_t(a)) & 1u; }
    bool isChanged() const { return changed != 0; }
};

struct DrawCall {
    uint32_t callIndex = 0; // survives reset
    uint16_t minWorldMatrix = 0xFFFF;
    uint16_t maxWorldMatrix = 0;
    uint32_t triangleCount = 0;
    FixedRect rect;
    int16_t rectDsdx = 0; // s5.10
    int16_t rectDtdy = 0;
    uint16_t rectLeftOrigin = 2048;
    uint16_t rectRightOrigin = 2048;
    FixedRect scissor;
    uint16_t scissorLeftOrigin = 2048;
    uint16_t scissorRightOrigin = 2048;
    interop::ColorCombiner colorCombiner;
    interop::OtherMode otherMode;
    // primColor ... convertK is copied as one block into RDPParams.
    float4 primColor{};
    float primLODFrac = 0.0f;
    float primLODMin = 0.0f;
    float primDepthZ = 0.0f;
    float primDepthDeltaZ = 0.0f;
    float4 envColor{};
    float4 fogColor{};
    float4 blendColor{};
    float3 keyCenter{};  // survives reset
    float3 keyScale{};   // survives reset
    int32_t convertK[6] = {}; // survives reset
    uint32_t fillColor = 0;
    uint32_t tileIndex = 0;
    uint32_t tileCount = 0;
    uint32_t loadIndex = 0;
    uint32_t loadCount = 0;
    uint8_t rectAspect = 0;
    uint8_t scissorMode = 0;
    uint8_t textureOn = 0;
    uint8_t textureTile = 0;
    uint8_t textureLevels = 0;
    uint8_t NoN = 0;
    uint32_t geometryMode = 0;
    uint32_t objRenderMode = 0;
    uint32_t cullBothMask = 0;
    uint32_t shadingSmoothMask = 0;
    uint8_t vertexTestZMode = 0; // 0 none, 1 running, 2 ended
    uint32_t vertexTestZIndex = 0; // survives reset
    uint32_t extendedFlags = 0;
    interop::ExtraParams extraParams{};
    uint32_t changedAttributes = 0;

    static std::string attributeName(DrawAttribute attribute);
    // dsdx and dtdy are each +1.0 or -1.0 (0x400 or 0xFC00).
    bool identityRectScale() const;
};
static_assert(offsetof(DrawCall, convertK) + sizeof(DrawCall::convertK) - offsetof(DrawCall, primColor) ==
                  sizeof(interop::RDPParams),
              "primColor ... convertK must match the RDPParams block");

struct DrawCallTile {
    LoadTile loadTile;
    uint64_t tmemHashOrID = 0;
    uint16_t sampleWidth = 0; // 0xFFFF: unbounded
    uint16_t sampleHeight = 0;
    uint16_t lineWidth = 0;
    uint32_t tlut = 0;
    int32_t minTexcoord[2] = {INT32_MAX, INT32_MAX};
    int32_t maxTexcoord[2] = {INT32_MIN, INT32_MIN};
    bool readsFramebufferTMEM = false;
    bool tileCopyUsed = false;
    uint16_t tileCopyWidth = 0;
    uint16_t tileCopyHeight = 0;
    bool reinterpretTile = false;
    uint8_t tileCopySiz = 0;
    uint8_t tileCopyFmt = 0;
    bool exceedsTMEM = false;
    bool valid = false;
};
static_assert(sizeof(DrawCallTile) == 72);

// printf into a string.
std::string formatString(const char *fmt, ...) __attribute__((format(printf, 1, 2)));

struct CommandWarning {
    enum Type : uint32_t { Tile = 1, Call = 2, Load = 3 };
    uint32_t type = 0;
    std::string message;
    // Tile: the tile index. Call: framebuffer pair, projection, call. Load:
    // the index of the load operation.
    uint32_t indices[3] = {};

    // The complete printf-style text; type and indices are the caller's.
    static CommandWarning format(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
};

// 2^-s for s = 0 ... 10, 2^(16-s) for s = 11 ... 15.
struct ShiftScaleMap {
    float values[16];
    constexpr ShiftScaleMap() : values() {
        for (int s = 0; s < 16; s++) {
            values[s] = s <= 10 ? 1.0f / float(1 << s) : float(1 << (16 - s));
        }
    }
    constexpr float operator[](uint32_t s) const { return values[s & 15]; }
};

struct ColorConverter {
    struct RGBA16 {
        static uint16_t toRGBA(float4 color);
        static float4 toRGBAF(uint16_t color);
    };
    struct RGBA32 {
        static uint32_t toRGBA(float4 color);
        static float4 toRGBAF(uint32_t color);
    };
    struct D16 {
        // The console's 16-bit depth (3-bit exponent, 11-bit mantissa) as 0..1.
        static float toF(uint16_t depth);
    };
};

} // namespace Lumir
