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
    // released and the used timestamp advances.
    void clearUsedTileCopies();
    uint64_t getUsedTimestamp() const { return usedTimestamp; }
    // The tile copy a draw samples at TMEM word address `tmemAddress`; no
    // TMEM region holds one until tile copies exist. The last argument is
    // not read.
    TileCopyMatch checkTileCopyTMEM(uint32_t tmemAddress, uint32_t lineWidth, uint8_t siz, uint8_t fmt,
                                    uint16_t) const;

private:
    // Bytes of `bytes` at `address` that lie inside guest memory.
    uint32_t readableBytes(uint32_t address, uint64_t bytes) const;

    uint32_t reinterpretSetsUsed = 0;
};

} // namespace Lumir
