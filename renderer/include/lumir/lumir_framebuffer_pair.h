// Framebuffer pairs: runs of draws into one colour image and one depth image,
// with the framebuffer operations performed around them.
#pragma once

#include <cstdint>
#include <vector>

#include "lumir/lumir_common.h"
#include "lumir/lumir_projection.h"

namespace Lumir {

// The part of a framebuffer that a texture load reads; hashed as raw bytes,
// so it is zero-filled before its fields are set.
struct FramebufferTile {
    uint32_t address = 0;
    uint8_t siz = 0;
    uint8_t fmt = 0;
    uint8_t zero[2] = {};
    uint32_t left = 0; // pixels and rows; right and bottom exclusive
    uint32_t top = 0;
    uint32_t right = 0;
    uint32_t bottom = 0;
    uint32_t lineWidth = 0;
    uint32_t ditherPattern = 0;

    bool valid() const { return top < bottom && left < right; }
    // XXH3-64 (seed 0) of the 32 bytes.
    uint64_t hash() const;
};
static_assert(sizeof(FramebufferTile) == 32);

// Work the render side performs on the GPU before or after a pair is drawn.
struct FramebufferOperation {
    enum Type : uint32_t { WriteChanges = 1, CreateTileCopy = 2, ReinterpretTile = 3 };

    struct WriteChangesData {
        uint32_t address = 0;
        uint32_t rows = UINT32_MAX; // rows the change holds (drawn: the framebuffer's at most)
        uint64_t id = 0;            // change in the pair's change pool
    };
    struct CreateTileCopyData {
        uint32_t address = 0;
        uint64_t id = 0; // tile-copy id
        FramebufferTile tile;
    };
    struct ReinterpretTileData {
        uint64_t srcTileId = 0;
        uint8_t srcSiz = 0;
        uint8_t srcFmt = 0;
        uint64_t dstTileId = 0;
        uint8_t dstSiz = 0;
        uint8_t dstFmt = 0;
        bool ulScaleS = false;
        bool ulScaleT = false;
        uint32_t texelShift[2] = {};
        uint32_t texelMask[2] = {};
        uint64_t tlutHash = 0;   // 0: no palette
        uint32_t tlutFormat = 0; // non-zero when a palette is used
    };

    uint32_t type = 0; // other values are ignored everywhere
    WriteChangesData writeChanges;
    CreateTileCopyData createTileCopy;
    ReinterpretTileData reinterpretTile;

    // "WriteChanges", "CreateTileCopy", "ReinterpretTile", else "Unknown".
    static const char *typeName(uint32_t type);
};

struct FramebufferPair {
    enum class FlushReason : uint32_t {
        None = 0,
        SamplingFromColorImage = 1,
        SamplingFromDepthImage = 2,
        ColorImageChanged = 3,
        DepthImageChanged = 4,
        ProcessDisplayListsEnd = 5,
    };

    struct ColorImage {
        uint32_t address = 0;
        uint8_t fmt = 0;
        uint8_t siz = 0;
        uint16_t width = 0;
        bool changed = false;
    } colorImage;
    struct DepthImage {
        uint32_t address = 0;
        bool changed = false;
    } depthImage;
    uint8_t flags = 0; // bit 0: only filled the next pair's depth image
    uint32_t displayListAddress = 0;
    uint64_t displayListCounter = 0;
    std::vector<Projection> projections;
    uint32_t projectionCount = 0;
    uint32_t gameCallCount = 0;
    bool depthRead = false;
    bool depthWrite = false;
    bool needsSync = false;
    bool fillOnly = true;
    std::vector<uint32_t> discards;
    std::vector<FramebufferOperation> startOperations;
    std::vector<FramebufferOperation> endOperations;
    // Calls per colour-dither mode of the write-back (magic square, Bayer,
    // noise, none); fill and copy mode count as none.
    uint32_t ditherPatterns[4] = {};
    FixedRect drawRect;
    FixedRect drawColorRect;
    FixedRect drawDepthRect;
    FlushReason flushReason = FlushReason::None;
    uint64_t resetCount = 0;

    // Starts afresh for reuse; images and list storage are kept.
    void reset();
    // Adds to the last live projection; the pair must have one.
    void addGameCall(const GameCall &call);
    bool inProjection(uint32_t transformIndex, Projection::Type type) const;
    uint32_t changeProjection(uint32_t transformIndex, Projection::Type type);
    bool isEmpty() const { return gameCallCount == 0 && startOperations.empty() && endOperations.empty(); }
    // Whether presenting may start right after this pair: false only for a
    // single rectangle call whose blender reads the framebuffer's memory
    // alpha in the fixed arrangement.
    bool earlyPresentCandidate() const;
    static const char *flushReasonText(uint32_t reason);
};

} // namespace Lumir
