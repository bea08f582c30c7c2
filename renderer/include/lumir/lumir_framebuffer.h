// Framebuffer records: the bookkeeping that keeps a console framebuffer in
// RDRAM, its GPU render target and later texture loads consistent.
//
// `Framebuffer` is one image known to the renderer, keyed by its RDRAM start
// address: geometry, its last GPU write, tracking of CPU changes to its
// memory, dither statistics, a cache of tile copies and the operations that
// move pixels between RDRAM and the GPU (through its NativeTarget).
// `FramebufferChange` is a GPU image of decoded RAM pixels with a changed
// flag per pixel, pooled by size in a `FramebufferChangePool`.
// `FramebufferStorage` holds snapshots of framebuffer memory taken during a
// display list, so the render thread decodes memory as it was then.
//
// RDRAM lives in host memory as host-order 32-bit words (the console byte
// at A sits at A ^ 3); every GPU-side RAM image here is in console byte
// order, one swap of each 32-bit word away.
//
// Nothing here locks: each record belongs to one manager, queue or workload
// and is used on that owner's thread.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <unordered_map>
#include <vector>

#include "lumir/lumir_common.h"
#include "lumir/lumir_descriptor_sets.h"
#include "lumir/lumir_guest_memory.h"
#include "lumir/lumir_native_target.h"

namespace Lumir {

class RenderWorker;
class ShaderLibrary;
struct RenderTarget;
struct FramebufferStorage;
class FramebufferChangePool;

// The RDP's format code for a depth image (the console's own codes are 0-4).
constexpr uint8_t DepthImageFormat = 5;

struct FramebufferChange {
    enum Type : uint32_t { Color = 0, Depth = 1 };

    uint64_t id = 0;
    Type type = Color;
    uint32_t width = 0; // texture size, multiples of 32
    uint32_t height = 0;
    // Decoded values (colour format, or 32-bit float depth) and one 8-bit
    // flag per pixel; both null for an empty change.
    std::unique_ptr<orvane::RenderTexture> pixelTexture;
    std::unique_ptr<orvane::RenderTexture> changedTexture;
    std::unique_ptr<FramebufferDrawChangesDescriptorSet> drawSet;
    std::unique_ptr<FramebufferReadChangesDescriptorChangesSet> readSet;
    bool used = false;
};

// Changes reused by type and rounded size: steady frames create no GPU
// objects. A change is freed only with its pool.
class FramebufferChangePool {
public:
    uint64_t nextId = 1;
    std::map<uint64_t, FramebufferChange> changes; // ascending id

    // The first unused change of this type and size (rounded up to
    // multiples of 32), else a new one; marked used either way.
    FramebufferChange &use(RenderWorker *worker, FramebufferChange::Type type, uint32_t width, uint32_t height,
                           bool usesHDR);
    void reset();
    const FramebufferChange *get(uint64_t id) const;
    void release(uint64_t id);
};

// Snapshots of framebuffer memory, back to back, in host word order: each
// holds the whole guest words an image's bytes lie in.
struct FramebufferStorage {
    struct Handle {
        uint32_t fbPairIndex = 0; // pair current when the snapshot was taken
        uint32_t address = 0;     // RDRAM address of the image's first byte
        uint64_t offset = 0;      // position in `bytes`
        uint32_t size = 0;        // host bytes kept
        uint32_t base = 0;        // RDRAM address of the first word kept: address rounded down to 4
    };

    uint64_t usedBytes = 0;
    std::vector<uint8_t> bytes; // grows to 1.5 times the need, never shrinks
    std::vector<Handle> handles;

    // The size `bytes` grows to when it must hold `needed` bytes.
    static uint64_t grownSize(uint64_t needed) { return needed + needed / 2; }

    // Appends a snapshot of the words of `memory` that hold console bytes
    // [address, address + count), cut at the memory's end; pointers into
    // `bytes` last until the next store.
    void store(uint32_t fbPairIndex, uint32_t address, const GuestBytes &memory, uint32_t count);
    // Of the snapshots at exactly `address` taken for pair `fbPairIndex` or
    // an earlier one, the one stored last; null when none.
    const Handle *get(uint32_t fbPairIndex, uint32_t address) const;
    GuestBytes view(const Handle &handle) const { return {bytes.data() + handle.offset, handle.size, handle.base}; }
    // Forgets the snapshots; `bytes` keeps its size and contents.
    void reset() {
        usedBytes = 0;
        handles.clear();
    }
};

struct Framebuffer {
    enum Type : uint32_t { None = 0, Color = 1, Depth = 2 };

    uint32_t addressStart = 0; // the manager's key
    uint32_t addressEnd = 0;   // addressStart + imageRowBytes(width) x height
    uint8_t siz = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    // Largest height requested since the last tracking reset; `height`
    // equals it after every request, so a framebuffer never shrinks within
    // a frame.
    uint32_t maxHeight = 0;
    // Rows from the top already loaded from RDRAM into the render target.
    uint32_t loadedHeight = 0;
    NativeTarget nativeTarget;
    std::vector<uint8_t> nativeBytes; // the last RAM area in console byte order; only grows
    FixedRect lastWriteRect;          // union of the last GPU writes
    uint8_t lastWriteFmt = 0;         // DepthImageFormat for a depth write
    Type lastWriteType = None;        // which target holds the latest GPU contents
    uint64_t lastWriteTimestamp = 0;
    // Bytes the CPU changed, raised by RAM uploads and lowered by GPU writes.
    uint32_t modifiedBytes = 0;
    uint32_t RAMBytes = 0; // size of the area tracked for CPU changes
    uint64_t RAMHash = 0;  // XXH3-64 of that area when last hashed
    uint32_t ditherPatterns[4] = {}; // draws per colour-dither mode: magic square, Bayer, noise, none
    std::unordered_map<uint64_t, uint64_t> tileCopyIds; // FramebufferTile hash -> tile-copy id
    uint64_t tileCopyIdsUsedTimestamp = 0;
    uint64_t tileCopyIdsWriteTimestamp = 0;
    bool widthChanged = false;
    bool sizChanged = false;
    bool rdramChanged = false;
    bool interpolated = false; // the present queue's
    bool usedAsDepth = false;  // never cleared

    Framebuffer() { tileCopyIds.max_load_factor(1.0f); }
    Framebuffer(const Framebuffer &) = delete;
    Framebuffer &operator=(const Framebuffer &) = delete;

    uint32_t imageRowBytes(uint32_t rowWidth) const { return (rowWidth << siz) >> 1; }
    bool contains(uint32_t start, uint32_t end) const { return start >= addressStart && end <= addressEnd; }
    // Half-open ranges: touching ends do not overlap.
    bool overlaps(uint32_t start, uint32_t end) const { return addressStart < end && start < addressEnd; }
    void discardLastWrite() {
        lastWriteType = None;
        lastWriteRect.reset();
    }
    bool isLastWriteDifferent(Type type) const { return lastWriteType != None && lastWriteType != type; }
    void clearChanged() { widthChanged = sizChanged = rdramChanged = false; }
    void addDitherPatterns(const uint32_t counts[4]) {
        for (int i = 0; i < 4; i++) ditherPatterns[i] += counts[i];
    }
    // The most used dither mode; the lowest index among equal counts.
    uint32_t bestDitherPattern() const;

    // Copies rowCount rows of `memory` from console address `address` (the
    // first row read) into `nativeBytes` in console order and decodes them
    // into `change`; returns the changed-pixel count (every pixel when
    // `readAllAsChanged`). Bytes outside `memory` count as zero.
    uint32_t copyRAMToNativeAndChanges(RenderWorker *worker, FramebufferChange &change, const GuestBytes &memory,
                                       uint64_t address, uint32_t rowCount, uint8_t fmt, bool readAllAsChanged,
                                       const ShaderLibrary *shaderLibrary);
    // A change holding rowCount rows of `memory` from `address` from the
    // pool, or null when no pixel came out changed.
    FramebufferChange *readChangeFromBytes(RenderWorker *worker, FramebufferChangePool &pool, Type type, uint8_t fmt,
                                           const GuestBytes &memory, uint64_t address, uint32_t rowCount,
                                           const ShaderLibrary *shaderLibrary);
    // The same from the snapshot of row rowStart taken for the pair (or an
    // earlier one); null without a snapshot. Rows past the snapshot's end
    // read as zero bytes.
    FramebufferChange *readChangeFromStorage(RenderWorker *worker, const FramebufferStorage &storage,
                                             FramebufferChangePool &pool, Type type, uint8_t fmt, uint32_t fbPairIndex,
                                             uint32_t rowStart, uint32_t rowCount, const ShaderLibrary *shaderLibrary);
    // Records the conversion of target rows [rowStart, rowEnd) into this
    // framebuffer's RAM form with its best dither pattern.
    void copyRenderTargetToNative(RenderWorker *worker, RenderTarget *target, uint32_t rowWidth, uint32_t rowStart,
                                  uint32_t rowEnd, uint8_t fmt, uint32_t ditherRandomSeed,
                                  const ShaderLibrary *shaderLibrary);
    // Writes the converted rows into RDRAM of `rdramSize` host bytes at the
    // framebuffer's address; only the area's own bytes change, whatever its
    // alignment and length, and bytes past the end of RDRAM are dropped.
    // Takes the next queued conversion even when nothing is written, so
    // each call pairs with its `copyRenderTargetToNative`.
    void copyNativeToRAM(uint8_t *rdram, uint64_t rdramSize, uint32_t rowWidth, uint32_t rowStart, uint32_t rowEnd);
};

} // namespace Lumir
