// The framebuffers the renderer knows, keyed by RDRAM address, and the two
// mechanisms that keep GPU framebuffers and console memory consistent.
//
// CPU-change tracking (interpreter side): framebuffer memory is hashed at
// the end of a frame and checked again before the next display list; a
// framebuffer whose memory changed is uploaded and compared on the GPU, and
// either gets a WriteChanges operation that draws the changed pixels into
// its render target or, when at least a quarter of it was rewritten, is
// discarded so that it starts afresh from RDRAM.
//
// Framebuffer operations (render side): the operation lists the framebuffer
// pairs carry are performed in a setup pass and a record pass.
//
// Two managers exist: the renderer state's on the interpreter thread and the
// shared queue resources' on the render thread (the present thread also
// performs operations on it). Both see the same `get` requests, so they
// agree on geometry. No locks: each is confined to its owner's thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "lumir/lumir_framebuffer.h"
#include "lumir/lumir_framebuffer_pair.h"

namespace Lumir {

class RenderWorker;
class ShaderLibrary;
class TextureCache;
class RenderTargetManager;
struct RenderTarget;
struct ReinterpretDescriptorSet;

// What TMEM at a tile's address holds: a framebuffer tile copy to sample
// (tileCopyId 0: none) and whether the bytes came from framebuffer memory.
struct TileCopyMatch {
    uint64_t tileCopyId = 0;
    uint32_t width = 0; // texels
    uint32_t height = 0; // rows
    uint32_t lineWidth = 0;
    uint8_t siz = 0;
    uint8_t fmt = 0;
    bool reinterpret = false;
    bool framebufferOverlap = false;
};

class FramebufferManager {
public:
    // A framebuffer area copied into a texture of its own, so that loads
    // from framebuffer memory sample the GPU's pixels; pooled by id.
    struct TileCopy {
        uint64_t id = 0;
        std::unique_ptr<orvane::RenderTexture> texture;
        uint32_t textureWidth = 0; // multiples of 32
        uint32_t textureHeight = 0;
        uint32_t address = 0;
        uint32_t left = 0; // scaled pixels in the source target
        uint32_t top = 0;
        uint32_t usedWidth = 0;
        uint32_t usedHeight = 0;
        uint64_t usedTimestamp = 0; // the last frame that handed out or set up the copy
        bool ulScaleS = true;
        bool ulScaleT = true;
        uint32_t texelShift[2] = {0, 0};
        uint32_t texelMask[2] = {0xFFFFFFFFu, 0xFFFFFFFFu};
        uint32_t origin[2] = {0, 0};
        uint32_t ditherPattern = 0;
        float horizontalScale = 1.0f;
        bool colorTargetResized = false;
        bool depthTargetResized = false;
        bool newTexture = false;
        bool ignore = false;
        std::unique_ptr<orvane::RenderFramebuffer> framebuffer;
    };
    // TMEM words [tmemStart, tmemEnd) loaded from a framebuffer's memory.
    struct RegionTMEM {
        uint32_t tmemStart = 0;
        uint32_t tmemEnd = 0;
        FramebufferTile tile; // only the address until a tile copy is known
        uint64_t tileCopyId = 0;
        bool framebufferOverlap = false;
    };
    struct CommandListCopyRegion {
        orvane::RenderTexture *sourceTexture = nullptr;
        orvane::RenderTexture *destinationTexture = nullptr;
        orvane::RenderFramebuffer *framebuffer = nullptr;
        orvane::RenderDescriptorSet *descriptorSet = nullptr;
        float offset[2] = {};
        float size[2] = {};
    };
    struct CommandListCopies {
        std::vector<CommandListCopyRegion> regions;
        std::vector<RenderTarget *> targets; // in first-use order, each once
    };
    struct CommandListReinterpretDispatch {
        orvane::RenderTexture *sourceTexture = nullptr;
        orvane::RenderTexture *destinationTexture = nullptr;
        // The program's constants.
        uint32_t width = 0;
        uint32_t height = 0;
        float horizontalScale = 1.0f;
        uint32_t srcSiz = 0;
        uint32_t srcFmt = 0;
        uint32_t dstSiz = 0;
        uint32_t dstFmt = 0;
        uint32_t tlutFormat = 0;
        uint32_t ditherPattern = 0;
        uint32_t ditherRandomSeed = 0;
        uint32_t origin[2] = {};
        uint32_t usesHDR = 0;
        orvane::RenderDescriptorSet *descriptorSet = nullptr;
    };

    // Bytes readable from the RDRAM pointers the tracking calls receive; the
    // interpreter-side owner sets its guest memory size so that areas near
    // its end are read only as far as memory goes.
    size_t rdramSize = SIZE_MAX;
    std::unordered_map<uint32_t, Framebuffer> framebuffers;
    // Reinterpretation key hash -> tile-copy id of the reinterpreted copy,
    // shared within one frame.
    std::unordered_map<uint64_t, uint64_t> reinterpretTileIds;
    FramebufferChangePool changePool; // for tile copies that reload targets from RDRAM
    uint64_t usedTimestamp = 0;       // advanced at the end of every frame
    uint64_t writeTimestamp = 0;      // advanced per framebuffer write; the first write is 1
    std::map<uint64_t, TileCopy> tileCopies; // by id, ascending
    // Ids handed out for copies of one size (sides rounded up to 32), in
    // the order they are handed out each frame.
    struct TileCopySize {
        std::vector<uint64_t> ids;
        size_t handedOut = 0; // this frame's, as of `timestamp`
        uint64_t timestamp = 0;
    };
    std::unordered_map<uint64_t, TileCopySize> tileCopySizes; // by width << 32 | height
    uint64_t nextTileCopyId = 1; // ids are never handed out twice, even once released
    // A copy neither handed out nor set up for more frames than this is
    // released with its texture; ever new copy sizes stay bounded.
    static constexpr uint64_t TileCopyIdleFrames = 60;
    std::vector<RegionTMEM> regionsTMEM;     // handles are indices, valid until the next discard
    static constexpr uint32_t TmemWords = 512; // 64-bit words of TMEM

    FramebufferManager();

    // Finds or creates the framebuffer at `address` and applies the request:
    // a new width or pixel size resets its height and loaded rows; otherwise
    // the height only grows until resetTracking. Stays valid until the
    // framebuffer is discarded.
    Framebuffer *get(uint32_t address, uint8_t siz, uint32_t width, uint32_t height);
    Framebuffer *find(uint32_t address);
    const Framebuffer *find(uint32_t address) const;
    // Of the framebuffers overlapping [start, end), the most recently written.
    Framebuffer *findMostRecentContaining(uint32_t start, uint32_t end);
    // Forgets the framebuffers at these addresses (targets and tile copies stay).
    void performDiscards(const std::vector<uint32_t> &addresses);
    uint64_t nextWriteTimestamp() { return ++writeTimestamp; }

    // CPU-change tracking.
    void storeRAM(FramebufferStorage &storage, const uint8_t *rdram, uint32_t fbPairIndex);
    // Lists the framebuffers whose tracked memory no longer has its
    // recorded hash; with `updateHashes` the new hashes are recorded.
    void checkRAM(const uint8_t *rdram, std::vector<Framebuffer *> &out, bool updateHashes);
    // Uploads each framebuffer's memory and compares it with its previous
    // upload: a WriteChanges operation per framebuffer into `operations`
    // (emptied first), or with `allowDiscards` its address into `discards`
    // once a quarter of its tracked bytes was rewritten. The worker's list
    // must be open; the comparisons execute it.
    void uploadRAM(RenderWorker *worker, Framebuffer *const *changed, size_t count, FramebufferChangePool &pool,
                   const uint8_t *rdram, bool allowDiscards, std::vector<FramebufferOperation> &operations,
                   std::vector<uint32_t> &discards, const ShaderLibrary *shaderLibrary);
    // Marks every other framebuffer overlapping [start, end) as overwritten.
    void changeRAM(const Framebuffer *written, uint32_t start, uint32_t end);
    // A GPU write of rows of `rowWidth` pixels over the framebuffer's height:
    // its bytes are tracked from now on and no longer count as CPU changes,
    // and other framebuffers overlapping them are marked overwritten.
    void recordWrite(Framebuffer &fb, uint32_t rowWidth, uint8_t fmt, uint64_t timestamp);
    // Records the hashes of the framebuffers requested this frame.
    void hashTracking(const uint8_t *rdram);
    // The hash of the guest words that hold a framebuffer's tracked bytes
    // (inside guest memory): what `RAMHash` records.
    uint64_t hashRAM(const uint8_t *rdram, const Framebuffer &fb) const;
    void resetTracking();

    // Operations, render side.
    void resetOperations() { reinterpretSetsUsed = 0; }
    void setupOperations(RenderWorker *worker, const std::vector<FramebufferOperation> &operations,
                         float2 resolutionScale, RenderTargetManager &targetManager,
                         std::unordered_set<RenderTarget *> *resizedTargets);
    void recordOperations(RenderWorker *worker, const FramebufferChangePool *changePool,
                          const FramebufferStorage *storage, const ShaderLibrary *shaderLibrary,
                          TextureCache *textureCache, const std::vector<FramebufferOperation> &operations,
                          RenderTargetManager &targetManager, float2 resolutionScale, uint32_t fbPairIndex,
                          uint64_t submissionFrame);
    void performOperations(RenderWorker *worker, const FramebufferChangePool *changePool,
                           const FramebufferStorage *storage, const ShaderLibrary *shaderLibrary,
                           TextureCache *textureCache, const std::vector<FramebufferOperation> &operations,
                           RenderTargetManager &targetManager, float2 resolutionScale, uint32_t fbPairIndex,
                           uint64_t submissionFrame, std::unordered_set<RenderTarget *> *resizedTargets);
    // Draws a change into the target that holds the framebuffer's latest
    // contents; nothing when the framebuffer, change or target is missing.
    void writeChanges(RenderWorker *worker, const FramebufferChangePool *changePool,
                      const FramebufferOperation &operation, RenderTargetManager &targetManager,
                      const ShaderLibrary *shaderLibrary);

    // Tile copies.
    // The framebuffer area an RDRAM load of [start, end) reads; false when
    // the load misses the framebuffer, does not align to its pixels, starts
    // inside a row for a multi-row load, or the framebuffer is 4-bit.
    bool makeFramebufferTile(const Framebuffer &framebuffer, uint32_t start, uint32_t end, uint32_t lineWidth,
                             uint32_t tileHeight, FramebufferTile &tile, bool rgba32) const;
    // End of frame: the change pool and the frame's reinterpretations are
    // released, then `nextTileCopyFrame`.
    void clearUsedTileCopies();
    // Advances the used timestamp and releases the copies idle since; the
    // render side, whose copies the interpreter side's ids name, calls it
    // once per workload it draws.
    void nextTileCopyFrame();
    uint64_t getUsedTimestamp() const { return usedTimestamp; }
    // Records TMEM words [tmemStart, +tmemWords) as loaded from the
    // framebuffer at `framebufferAddress` (and the same 256 words higher for
    // 32-bit RGBA), up to the end of TMEM; `out`, when given, receives the
    // new regions' handles.
    void insertRegionsTMEM(uint32_t framebufferAddress, uint32_t tmemStart, uint32_t tmemWords, uint32_t tmemMask,
                           bool rgba32, bool framebufferOverlap, std::vector<uint32_t> *out);
    // Forgets what a load of these words overwrites (for 32-bit RGBA, the
    // same words of the upper half too); a region only partly overwritten
    // stays without a valid tile.
    void discardRegionsTMEM(uint32_t tmemStart, uint32_t tmemWords, uint32_t tmemMask, bool rgba32);
    // The tile copy a draw samples at TMEM word address `tmemAddress` and
    // whether it must be reinterpreted. The last argument is not read.
    TileCopyMatch checkTileCopyTMEM(uint32_t tmemAddress, uint32_t lineWidth, uint8_t siz, uint8_t fmt,
                                    uint16_t) const;
    // An id for a copy of this size: one handed out for the same rounded
    // size in an earlier frame and not yet this frame, else a new id. Ids are
    // pooled by the size asked for, not by their textures: the render side
    // makes the textures, in a manager of its own.
    uint64_t findTileCopyId(uint32_t width, uint32_t height);
    static FramebufferOperation makeTileCopyTMEM(uint64_t id, const FramebufferTile &tile);
    static FramebufferOperation makeTileReintepretation(uint64_t srcTileId, uint8_t srcSiz, uint8_t srcFmt,
                                                        uint64_t dstTileId, uint8_t dstSiz, uint8_t dstFmt,
                                                        bool ulScaleS, bool ulScaleT, const uint32_t texelShift[2],
                                                        const uint32_t texelMask[2], uint64_t tlutHash,
                                                        uint32_t tlutFormat);

    // Tile copies, render side: the setup pass sizes textures and targets,
    // the record pass collects copies and reinterpretations, recorded in one
    // pass each.
    void createTileCopySetup(RenderWorker *worker, const FramebufferOperation &operation, float2 resolutionScale,
                             RenderTargetManager &targetManager, std::unordered_set<RenderTarget *> *resizedTargets);
    void createTileCopyRecord(RenderWorker *worker, const FramebufferOperation &operation,
                              const FramebufferStorage *storage, RenderTargetManager &targetManager,
                              float2 resolutionScale, uint32_t fbPairIndex, CommandListCopies &copies,
                              std::vector<orvane::RenderTexture *> &discards, const ShaderLibrary *shaderLibrary);
    void reinterpretTileSetup(RenderWorker *worker, const FramebufferOperation &operation, float2 resolutionScale,
                              bool usesHDR);
    void reinterpretTileRecord(RenderWorker *worker, const FramebufferOperation &operation, TextureCache *textureCache,
                               float2 resolutionScale, uint64_t submissionFrame, bool usesHDR,
                               std::vector<CommandListReinterpretDispatch> &reinterpretations,
                               std::vector<orvane::RenderTexture *> &discards);
    void destroyAllTileCopies();

private:
    // The discard of [tmemStart, +tmemWords) wrapping within `tmemMask`,
    // `base` words up.
    void discardRegionRangeTMEM(uint32_t tmemStart, uint32_t tmemWords, uint32_t tmemMask, uint32_t base);
    // Binds the placeholder palette, made on first need.
    orvane::RenderTexture *dummyTLUT(RenderWorker *worker);

    uint32_t reinterpretSetsUsed = 0;
    std::vector<std::unique_ptr<ReinterpretDescriptorSet>> reinterpretSets;
    std::unique_ptr<orvane::RenderTexture> dummyTLUTTexture;
};

} // namespace Lumir
