// The renderer's model of the console's rasteriser (RDP): colour, depth and
// texture images, the eight tile descriptors, combiner, colours and other
// mode (each colour a 16-entry stack for the extended push and pop
// commands), scissor, conversion and key values, the extended alignment of
// rectangles and scissors, TMEM, and the checks that decide when a new
// framebuffer pair begins. Its draw commands turn rectangles and raw
// triangles into geometry of the state's draw call. Graphics thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "lumir/lumir_common.h"
#include "lumir/lumir_draw_call.h"
#include "lumir/lumir_gbi.h"
#include "lumir/lumir_interop.h"
#include "lumir/lumir_workload.h"

namespace Lumir {

struct GuestBytes;
struct State;

// Alignment that the extended commands apply to rectangles and scissors.
// Coordinates are quarter pixels; an origin is in 1/1024 of the colour image
// width (0 left edge, 1024 right edge), 2048 or more meaning none.
struct ExtendedAlignment {
    static constexpr uint16_t NoOrigin = 2048;
    uint16_t leftOrigin = NoOrigin;
    uint16_t rightOrigin = NoOrigin;
    int32_t leftOffset = 0;
    int32_t topOffset = 0;
    int32_t rightOffset = 0;
    int32_t bottomOffset = 0;
    int32_t leftBound = INT32_MIN;
    int32_t topBound = INT32_MIN;
    int32_t rightBound = INT32_MAX;
    int32_t bottomBound = INT32_MAX;
};

struct RDP {
    static constexpr int32_t StackDepth = 16;

    // A raw command whose words straddle the end of one list; completed by
    // the next list.
    struct PendingCommand {
        alignas(8) uint8_t buffer[256] = {};
        uint32_t filled = 0;
        uint32_t missing = 0;
    };
    struct ColorImage {
        uint32_t address = 0;
        uint8_t fmt = 0;
        uint8_t siz = 0;
        uint16_t width = 0;
    };
    // One decoded raw triangle: three vertices.
    struct TriangleScratch {
        float positions[3 * 4] = {};
        float colors[3 * 4] = {};
        float texcoords[3 * 2] = {};
    };

    uint8_t tmem[4096] = {};
    LoadTexture texture;
    LoadTile tiles[8] = {};
    uint64_t tileReplacementHashes[8] = {};
    ColorImage colorImage;
    bool colorImageChanged = false;
    uint32_t depthImage = 0;
    bool depthImageChanged = false;
    ExtendedAlignment rectAlign;
    ExtendedAlignment scissorAlign;
    uint8_t rectAspect = 0;
    uint16_t scissorLeftOriginStack[StackDepth] = {};
    uint16_t scissorRightOriginStack[StackDepth] = {};
    uint8_t extendedFlags = 0; // bit 0 upscale 2D, bits 1-2 true bilerp, bit 3 scale LOD
    LoadOperation tmemLoadOperations[512] = {};
    GBI *gbi = nullptr;
    uint8_t commandWordLengths[256] = {};
    State *state = nullptr;
    interop::OtherMode otherMode;
    interop::ColorCombiner combineStack[StackDepth] = {};
    float4 envColorStack[StackDepth] = {};
    float4 primColorStack[StackDepth] = {};
    float4 primLODStack[StackDepth] = {};
    float4 primDepthStack[StackDepth] = {};
    float4 blendColorStack[StackDepth] = {};
    float4 fogColorStack[StackDepth] = {};
    uint32_t fillColorStack[StackDepth] = {};
    FixedRect scissorRectStack[StackDepth];
    uint8_t scissorModeStack[StackDepth] = {};
    int32_t combineStackSize = 1;
    int32_t envColorStackSize = 1;
    int32_t primColorStackSize = 1; // primitive colour and LOD together
    int32_t primDepthStackSize = 1;
    int32_t blendColorStackSize = 1;
    int32_t fogColorStackSize = 1;
    int32_t fillColorStackSize = 1;
    int32_t scissorStackSize = 1;
    int32_t convertK[6] = {};
    float4 keyCenter{};
    float4 keyScale{};
    PendingCommand pendingCommand;
    TriangleScratch triangle;
    bool triangleReported = false;
    // "QRV_TRACE", read at construction, and the sampled commands' counts.
    bool trace = false;
    int traceScissors = 0;
    int traceFillRects = 0;
    int traceTexRects = 0;
    int traceTLUTs = 0;
    int traceReplays[6] = {}; // tile, tile RGBA32, block, block RGBA32, TLUT, TLUT RGBA32
    // Handles of the TMEM regions the last framebuffer check inserted.
    std::vector<uint32_t> regionIterators;

    explicit RDP(State *state);
    void setGBI(GBI *table) { gbi = table; }
    void reset();
    void clearExtended();

    // Image addresses: 24 bits, or 31 bits for an extended address.
    uint32_t maskAddress(uint32_t address) const;
    int32_t movedFromOrigin(int32_t x, uint16_t origin) const;

    void setColorImage(uint8_t fmt, uint8_t siz, uint16_t width, uint32_t address);
    void setDepthImage(uint32_t address);
    void setTextureImage(uint8_t fmt, uint8_t siz, uint16_t width, uint32_t address);
    void setCombine(uint64_t value);
    void pushCombine();
    void popCombine();
    void setTile(uint8_t tile, uint8_t fmt, uint8_t siz, uint16_t line, uint16_t tmemAddress, uint8_t palette,
                 uint8_t cmt, uint8_t cms, uint8_t maskt, uint8_t masks, uint8_t shiftt, uint8_t shifts);
    void setTileSize(uint8_t tile, uint16_t uls, uint16_t ult, uint16_t lrs, uint16_t lrt);
    void setTileReplacementHash(uint8_t tile, uint64_t hash);
    void clearTileReplacementHash(uint8_t tile) { setTileReplacementHash(tile, 0); }
    void setEnvColor(uint32_t rgba);
    void setPrimColor(uint8_t lodFraction, uint8_t minLevel, uint32_t rgba);
    void setBlendColor(uint32_t rgba);
    void setFogColor(uint32_t rgba);
    void setFillColor(uint32_t value);
    void pushEnvColor();
    void popEnvColor();
    void pushPrimColor();
    void popPrimColor();
    void pushBlendColor();
    void popBlendColor();
    void pushFogColor();
    void popFogColor();
    void pushFillColor();
    void popFillColor();
    void setOtherMode(uint32_t high, uint32_t low);
    void setPrimDepth(uint16_t z, uint16_t dz);
    void setScissor(uint8_t mode, int32_t ulx, int32_t uly, int32_t lrx, int32_t lry);
    void setScissor(uint8_t mode, int32_t ulx, int32_t uly, int32_t lrx, int32_t lry, const ExtendedAlignment &alignment);
    void pushScissor();
    void popScissor();
    void setConvert(int32_t k0, int32_t k1, int32_t k2, int32_t k3, int32_t k4, int32_t k5);
    void setKeyR(uint32_t centerR, uint32_t scaleR, uint32_t widthR);
    void setKeyGB(uint32_t centerG, uint32_t scaleG, uint32_t widthG, uint32_t centerB, uint32_t scaleB,
                  uint32_t widthB);
    void setRectAlign(const ExtendedAlignment &alignment) { rectAlign = alignment; }
    void setScissorAlign(const ExtendedAlignment &alignment) { scissorAlign = alignment; }
    void setRectAspect(uint8_t mode) { rectAspect = mode; }
    void forceUpscale2D(bool enable);
    void forceTrueBilerp(uint8_t mode);
    void forceScaleLOD(bool enable);

    // Starts a new framebuffer pair when an image changed since the last one.
    void checkFramebufferPair();
    // A TMEM load reads guest bytes [start, end): when they hold what the
    // open pair drew, the pair is closed so the load sees finished pixels.
    void checkImageOverlap(uint64_t start, uint64_t end);

    // Texture-memory loads (lumir_rdp_load.cpp). At command time a load is
    // recorded in the workload and checked against framebuffers; the frame's
    // replay writes TMEM byte-exactly from the recorded operations. Loads
    // whose lower-right corner lies before the upper-left one record nothing.
    void loadTile(uint8_t tile, uint16_t uls, uint16_t ult, uint16_t lrs, uint16_t lrt);
    void loadBlock(uint8_t tile, uint16_t uls, uint16_t ult, uint16_t lrs, uint16_t dxt);
    void loadTLUT(uint8_t tile, uint16_t uls, uint16_t ult, uint16_t lrs, uint16_t lrt);
    // With `checkOnly` the command-time framebuffer checks; otherwise the
    // replay into TMEM. `tile` carries the command's operands as its sizes
    // (for a block: uls, ult, lrs, dxt).
    void loadTileOperation(const LoadTile &tile, const LoadTexture &texture, bool checkOnly);
    void loadBlockOperation(const LoadTile &tile, const LoadTexture &texture, bool checkOnly);
    void loadTLUTOperation(const LoadTile &tile, const LoadTexture &texture, bool checkOnly);
    // Replays one recorded operation into TMEM.
    void replayLoadOperation(const LoadOperation &operation);
    // Replays `count` recorded operations, leaving what replaying them one
    // by one in order leaves in TMEM; several loads, or one with more units
    // than TMEM holds, write each TMEM byte at most once.
    void replayLoadOperations(const LoadOperation *operations, size_t count);
    // The framebuffer-region bookkeeping of a load of guest bytes [start,
    // end) into TMEM words [tmemStart, tmemStart + tmemWords).
    void checkFramebufferOverlap(uint32_t tmemStart, uint32_t tmemWords, uint32_t tmemMask, uint32_t start,
                                 uint32_t end, uint32_t lineTexels, uint32_t rows, bool rgba32, bool makeTileCopy);
    // Whether a tile load through descriptor `tile` could be served by a
    // framebuffer tile copy; the descriptor is left as it is.
    bool loadTileCopyCheck(uint8_t tile, uint16_t uls, uint16_t ult, uint16_t lrs, uint16_t lrt);
    // Hashes the bytes such a load reads with the four values and asks the
    // texture cache whether a replacement exists; `hash` receives the hash.
    bool loadTileReplacementCheck(uint8_t tile, uint16_t uls, uint16_t ult, uint16_t lrs, uint16_t lrt, uint8_t a,
                                  uint8_t b, uint16_t c, uint16_t d, uint64_t &hash);

    // Draw commands. Coordinates are quarter pixels; s and t 10.5, dsdx and
    // dtdy 5.10 fixed point.
    void fillRect(int32_t ulx, int32_t uly, int32_t lrx, int32_t lry);
    void fillRect(int32_t ulx, int32_t uly, int32_t lrx, int32_t lry, const ExtendedAlignment &alignment);
    void drawTexRect(int32_t ulx, int32_t uly, int32_t lrx, int32_t lry, uint8_t tile, int16_t s, int16_t t,
                     int16_t dsdx, int16_t dtdy, bool flip);
    void drawTexRect(int32_t ulx, int32_t uly, int32_t lrx, int32_t lry, uint8_t tile, int16_t s, int16_t t,
                     int16_t dsdx, int16_t dtdy, bool flip, const ExtendedAlignment &alignment);
    void drawRect(int32_t ulx, int32_t uly, int32_t lrx, int32_t lry, int16_t s, int16_t t, int16_t dsdx,
                  int16_t dtdy, bool flip);
    void drawRect(int32_t ulx, int32_t uly, int32_t lrx, int32_t lry, int16_t s, int16_t t, int16_t dsdx,
                  int16_t dtdy, bool flip, const ExtendedAlignment &alignment);
    // `count` triangles: 3 * count positions (4 floats), texture coordinates
    // (2 floats) and colours (4 floats). `levels` is the level count - 1.
    void drawTris(uint32_t count, const float *positions, const float *texcoords, const float *colors,
                  uint8_t tile, uint8_t levels);
    // Widens the texel bounds of every tile of the current draw call.
    void updateCallTexcoords(float s, float t);

    // Grows the pair's colour (and, with depth update, depth) draw area by
    // `drawn` clipped to the scissor, and its scissor union.
    void growPairAreas(FramebufferPair &pair, const FixedRect &drawn);
    // The same for the quarter-pixel bounds of `count` points whose x and y
    // lie `stride` floats apart: upper-left edges 4x truncated, lower-right
    // edges 4 ceil(x). Points with a non-finite coordinate are left out.
    void growPairAreasByPoints(FramebufferPair &pair, const float *xy, size_t count, size_t stride);

    const FixedRect &scissor() const { return scissorRectStack[scissorStackSize - 1]; }
    const interop::ColorCombiner &combine() const { return combineStack[combineStackSize - 1]; }
    uint32_t fillColor() const { return fillColorStack[fillColorStackSize - 1]; }
    const float4 &primColor() const { return primColorStack[primColorStackSize - 1]; }

private:
    // Writes one replayable load unit by unit in order, marking in
    // `written` (when given) the 4-byte TMEM groups it wrote; false, writing
    // nothing, for a tile or palette load with more units than TMEM holds
    // (but one whose rows are each as wide as TMEM: its last row writes all
    // of TMEM, and only that row is written).
    bool writeInOrder(const GuestBytes &guest, const LoadOperation &operation, uint64_t *written = nullptr);
    void markAttribute(DrawAttribute attribute);
    void storeLoadSizes(uint8_t tile, uint16_t uls, uint16_t ult, uint16_t lrs, uint16_t lrt);
    bool loadWarningsOn() const;
    // Appends a load warning naming the operation about to be recorded.
    void warnLoad(CommandWarning warning);
    void appendLoadOperation(uint32_t type, uint8_t tile, uint16_t uls, uint16_t ult, uint16_t lrs, uint16_t lrt);
};

} // namespace Lumir
