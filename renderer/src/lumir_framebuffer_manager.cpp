/*
 * Keeps a table of framebuffers by start address and carries guest memory changes beneath them
 * over to their render targets. get registers an image, recordWrite notes what was drawn, and
 * hashTracking remembers a hash of its bytes. checkRAM later compares hashes, uploadRAM decodes
 * the differences into pooled changes, and the resulting operations are applied by address and id.
 * The table also answers which image a memory range falls in and turns such a range into a pixel
 * rectangle.
 */
#include "lumir/lumir_framebuffer_manager.h"

#include <xxhash.h>

#include <algorithm>

#include "lumir/lumir_guest_memory.h"
#include "lumir/lumir_render_target_manager.h"
#include "lumir/lumir_shader_library.h"

namespace Lumir {

FramebufferManager::FramebufferManager() {
    framebuffers.max_load_factor(1.0f);
    reinterpretTileIds.max_load_factor(1.0f);
}

// Finds or creates the entry for an address. While width and siz stay the same the height only
// grows: requests for 200, 240 and then 100 rows leave 240. A change of either starts over from
// the new height, as the old rows no longer describe the same layout.
Framebuffer *FramebufferManager::get(uint32_t address, uint8_t siz, uint32_t width, uint32_t height) {
    Framebuffer &fb = framebuffers.try_emplace(address).first->second;
    // Both flags compare with the previous values, so they must be set before siz and width are
    // overwritten below.
    fb.widthChanged = width != fb.width;
    fb.sizChanged = siz != fb.siz;
    if (fb.widthChanged || fb.sizChanged) {
        fb.maxHeight = height;
        fb.loadedHeight = 0;
    } else {
        fb.maxHeight = std::max(fb.maxHeight, height);
    }
    fb.height = fb.maxHeight;
    fb.siz = siz;
    fb.width = width;
    fb.addressStart = address;
    // Saturated: a runaway height must not wrap the end below the start.
    fb.addressEnd = uint32_t(std::min<uint64_t>(uint64_t(address) + uint64_t(fb.imageRowBytes(width)) * fb.height,
                                                UINT32_MAX));
    return &fb;
}

Framebuffer *FramebufferManager::find(uint32_t address) {
    auto it = framebuffers.find(address);
    return it != framebuffers.end() ? &it->second : nullptr;
}

const Framebuffer *FramebufferManager::find(uint32_t address) const {
    auto it = framebuffers.find(address);
    return it != framebuffers.end() ? &it->second : nullptr;
}

// Any overlap with the range is enough. The latest write wins, an equal timestamp goes to the one
// visited last, and null means nothing overlaps.
Framebuffer *FramebufferManager::findMostRecentContaining(uint32_t start, uint32_t end) {
    Framebuffer *best = nullptr;
    for (auto &[address, fb] : framebuffers) {
        if (fb.overlaps(start, end) && (best == nullptr || fb.lastWriteTimestamp >= best->lastWriteTimestamp)) {
            best = &fb;
        }
    }
    return best;
}

// Addresses not in the table are ignored. Pointers obtained earlier to an erased framebuffer are
// no longer valid after this.
void FramebufferManager::performDiscards(const std::vector<uint32_t> &addresses) {
    for (uint32_t address : addresses) framebuffers.erase(address);
}

// CPU-change tracking.

void FramebufferManager::storeRAM(FramebufferStorage &storage, const uint8_t *rdram, uint32_t fbPairIndex) {
    // Snapshots cover RAMBytes, the largest extent recorded by recordWrite, rather than the
    // current image size.
    for (auto &[address, fb] : framebuffers) storage.store(fbPairIndex, address, {rdram, rdramSize}, fb.RAMBytes);
}

uint64_t FramebufferManager::hashRAM(const uint8_t *rdram, const Framebuffer &fb) const {
    // words sets this to the number of bytes it could supply, and only those are hashed. checkRAM
    // and hashTracking both go through here, so their hashes are comparable.
    uint64_t bytes = 0;
    const uint8_t *words = GuestBytes{rdram, rdramSize}.words(fb.addressStart, fb.RAMBytes, bytes);
    return XXH3_64bits(words, size_t(bytes));
}

// Lists framebuffers whose bytes differ from the remembered hash. Without updateHashes the same
// change is reported again on the next call. The pointers refer into the table, so discards must
// wait until the list has been used.
void FramebufferManager::checkRAM(const uint8_t *rdram, std::vector<Framebuffer *> &out, bool updateHashes) {
    out.clear();
    for (auto &[address, fb] : framebuffers) {
        const uint64_t hash = hashRAM(rdram, fb);
        if (hash != fb.RAMHash) {
            out.push_back(&fb);
            if (updateHashes) fb.RAMHash = hash;
        }
    }
}

void FramebufferManager::uploadRAM(RenderWorker *worker, Framebuffer *const *changed, size_t count,
                                   FramebufferChangePool &pool, const uint8_t *rdram, bool allowDiscards,
                                   std::vector<FramebufferOperation> &operations, std::vector<uint32_t> &discards,
                                   const ShaderLibrary *shaderLibrary) {
    // Operations are replaced on each call, while discards are appended to, so the caller has to
    // clear that list.
    operations.clear();
    for (size_t i = 0; i < count; i++) {
        Framebuffer &fb = *changed[i];
        // Only the rows that start inside guest memory, as the write-back
        // writes only those: a framebuffer reaching far past the end would
        // upload and compare its whole image of zero bytes. The bytes of
        // the last row past the end read as zero.
        const uint32_t rows = rowsStartingInside(fb.addressStart, fb.imageRowBytes(fb.width), fb.height, rdramSize);
        if (rows == 0) continue;
        // The format of the last write decides whether the bytes are decoded as depth or as color.
        FramebufferChange &change =
            pool.use(worker, fb.lastWriteFmt == DepthImageFormat ? FramebufferChange::Depth : FramebufferChange::Color,
                     fb.width, rows, shaderLibrary->usesHDR);
        const uint32_t n = fb.copyRAMToNativeAndChanges(worker, change, {rdram, rdramSize}, fb.addressStart, rows,
                                                        fb.lastWriteFmt, false, shaderLibrary);
        // Converts the changed pixel count to bytes: 100 pixels are 50 bytes at siz 0, 200 at siz
        // 2 and 400 at siz 3. The total builds up over calls until recordWrite lowers it.
        fb.modifiedBytes += (n << fb.siz) >> 1;
        // Once a quarter of the recorded bytes has been overwritten, the framebuffer is given up
        // rather than patched. With 153600 bytes that happens at 38400. No operation is recorded
        // for it then.
        if (allowDiscards && fb.modifiedBytes >= fb.RAMBytes / 4) {
            discards.push_back(fb.addressStart);
        } else {
            // Holds an address and an id rather than pointers, so the framebuffer or the change
            // may vanish before the operation runs.
            FramebufferOperation operation;
            operation.type = FramebufferOperation::WriteChanges;
            operation.writeChanges.address = fb.addressStart;
            operation.writeChanges.rows = rows;
            operation.writeChanges.id = change.id;
            operations.push_back(operation);
        }
    }
}

// Marks every other framebuffer sharing the range. The one just written is left out, since its own
// render target is the source of the new bytes.
void FramebufferManager::changeRAM(const Framebuffer *written, uint32_t start, uint32_t end) {
    for (auto &[address, fb] : framebuffers) {
        if (&fb != written && fb.overlaps(start, end)) fb.rdramChanged = true;
    }
}

void FramebufferManager::recordWrite(Framebuffer &fb, uint32_t rowWidth, uint8_t fmt, uint64_t timestamp) {
    // Computed in 64 bits so that a large height cannot wrap; the stored count is then capped.
    const uint64_t bytes64 = uint64_t(fb.imageRowBytes(rowWidth)) * fb.height;
    const uint32_t bytes = uint32_t(std::min<uint64_t>(bytes64, UINT32_MAX));
    fb.RAMBytes = std::max(fb.RAMBytes, bytes);
    // Drawing replaces bytes changed from outside, so they stop counting toward a discard: 50000
    // less a write of 38400 leaves 11600, and a larger write leaves 0.
    fb.modifiedBytes = fb.modifiedBytes > bytes ? fb.modifiedBytes - bytes : 0;
    fb.lastWriteFmt = fmt;
    fb.lastWriteTimestamp = timestamp;
    changeRAM(&fb, fb.addressStart, uint32_t(std::min<uint64_t>(uint64_t(fb.addressStart) + bytes64, UINT32_MAX)));
}

// Skips framebuffers not requested since resetTracking, which zeroes maxHeight. It therefore has
// to run before that reset, or nothing would be hashed.
void FramebufferManager::hashTracking(const uint8_t *rdram) {
    for (auto &[address, fb] : framebuffers) {
        if (fb.maxHeight == 0 || fb.RAMBytes == 0) continue;
        fb.RAMHash = hashRAM(rdram, fb);
    }
}

void FramebufferManager::resetTracking() {
    for (auto &[address, fb] : framebuffers) {
        // Only the running maximum is cleared; height keeps its value until the next get, which
        // can then settle on a smaller one.
        fb.maxHeight = 0;
        for (uint32_t &count : fb.ditherPatterns) count = 0;
    }
}

// Operations.

void FramebufferManager::performOperations(RenderWorker *worker, const FramebufferChangePool *changePool,
                                           const FramebufferStorage *storage, const ShaderLibrary *shaderLibrary,
                                           TextureCache *textureCache,
                                           const std::vector<FramebufferOperation> &operations,
                                           RenderTargetManager &targetManager, float2 resolutionScale,
                                           uint32_t fbPairIndex, uint64_t submissionFrame,
                                           std::unordered_set<RenderTarget *> *resizedTargets) {
    resetOperations();
    // Setup sees the whole list before the first operation is recorded.
    setupOperations(worker, operations, resolutionScale, targetManager, resizedTargets);
    recordOperations(worker, changePool, storage, shaderLibrary, textureCache, operations, targetManager,
                     resolutionScale, fbPairIndex, submissionFrame);
}

void FramebufferManager::writeChanges(RenderWorker *worker, const FramebufferChangePool *changePool,
                                      const FramebufferOperation &operation, RenderTargetManager &targetManager,
                                      const ShaderLibrary *shaderLibrary) {
    const Framebuffer *fb = find(operation.writeChanges.address);
    // Any missing piece drops the operation silently: the framebuffer may have been discarded
    // since, or never written to.
    if (fb == nullptr || fb->lastWriteType == Framebuffer::None || changePool == nullptr) {
        return;
    }
    const FramebufferChange *change = changePool->get(operation.writeChanges.id);
    if (change == nullptr) {
        return;
    }
    RenderTarget *target = targetManager.get({fb->addressStart, fb->width, fb->siz, fb->lastWriteType}, false);
    if (target == nullptr || target->isEmpty()) {
        return;
    }
    // The framebuffer may have changed height since the upload, so the copy stays within both its
    // present rows and the rows that were decoded.
    target->copyFromChanges(worker, *change, fb->width, std::min(fb->height, operation.writeChanges.rows), 0,
                            shaderLibrary);
}

// Tile copies.

bool FramebufferManager::makeFramebufferTile(const Framebuffer &fb, uint32_t start, uint32_t end, uint32_t lineWidth,
                                             uint32_t tileHeight, FramebufferTile &tile, bool) const {
    // Maps a byte range of guest memory to a pixel rectangle in the framebuffer. tile is assigned
    // only on success, so a caller's value survives a false return. At 640 bytes per row and 2 per
    // pixel, an offset of 1300 gives row 2 and column 10.
    const uint32_t rowBytes = fb.imageRowBytes(fb.width);
    const uint32_t bpp = (1u << fb.siz) >> 1;
    // A 4-bit framebuffer has no whole byte per pixel to place a load by.
    if (bpp == 0 || rowBytes == 0) {
        return false;
    }
    if (start < fb.addressStart) {
        // Moves a start that lies before the image forward by whole rows, which keeps its column.
        // With the image at 1000, a start of 900 and 640 bytes per row, it becomes 1540, which is
        // byte 540 of row 0.
        start += (fb.addressStart - start + rowBytes - 1) / rowBytes * rowBytes;
    }
    if (start >= fb.addressEnd || end <= start) {
        return false;
    }
    const uint32_t offset = start - fb.addressStart;
    // A load starting inside a pixel cannot be expressed as a rectangle of whole pixels.
    if (offset % bpp != 0) {
        return false;
    }
    const uint32_t firstRow = offset / rowBytes;
    // Rounded up and exclusive, so a row that is only partly covered still counts.
    const uint32_t lastRow = (std::min(end, fb.addressEnd) - fb.addressStart + rowBytes - 1) / rowBytes;
    const uint32_t rowByte = offset % rowBytes;
    FramebufferTile out;
    out.left = rowByte / bpp;
    out.top = firstRow;
    // Without a line width the tile runs to the end of the row.
    out.right = lineWidth != 0 ? out.left + lineWidth : rowByte / bpp + (rowBytes - rowByte) / bpp;
    if (tileHeight != 0) {
        out.bottom = firstRow + tileHeight;
    } else {
        // Less than one row counts as one, and a partial row after full ones is dropped: 1500
        // bytes at 640 per row give 2.
        const uint32_t rows = end - start < rowBytes ? 1 : (end - start) / rowBytes;
        // A range that starts mid-row and covers several rows wraps around the image edge, so it
        // is no rectangle.
        if (rowByte != 0 && rows > 1) {
            return false;
        }
        out.bottom = firstRow + rows;
    }
    out.right = std::min(out.right, fb.width);
    out.bottom = std::min({out.bottom, fb.height, lastRow});
    if (out.bottom <= out.top || out.right <= out.left) {
        return false;
    }
    // A given line width is kept even when the right edge was clipped, so it may be larger than
    // the tile is wide.
    out.lineWidth = lineWidth != 0 ? lineWidth : out.right - out.left;
    out.address = fb.addressStart;
    out.siz = fb.siz;
    out.fmt = fb.lastWriteFmt;
    out.ditherPattern = fb.bestDitherPattern();
    tile = out;
    return true;
}

// Returns all of this manager's pooled changes for reuse, so work that still refers to their ids
// has to be finished first.
void FramebufferManager::clearUsedTileCopies() {
    changePool.reset();
    if (!reinterpretTileIds.empty()) {
        reinterpretTileIds.clear();
    }
    nextTileCopyFrame();
}

} // namespace Lumir
