// Framebuffer tile copies: which TMEM words came from framebuffer memory,
// the copy a draw samples there and the pool of copy ids (interpreter
// side); copying framebuffer areas into tile-copy textures and reading them
// as other pixel sizes and formats (render side).
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <iterator>

#include "lumir/lumir_framebuffer_manager.h"
#include "lumir/lumir_render_target.h"
#include "lumir/lumir_render_target_manager.h"
#include "lumir/lumir_render_worker.h"
#include "lumir/lumir_shader_library.h"

namespace Lumir {

namespace {
// Rounds up to the next multiple of 32: 1 and 32 give 32, 33 gives 64, and 0 stays 0. Tile-copy
// textures and the pool key in findTileCopyId both use it, so sizes that share a pool also share a
// texture size.
uint32_t roundUp32(uint32_t v) { return (v + 31) & ~31u; }
} // namespace

// Appends a region for a load from framebuffer memory, and a second one 256 words further for
// 32-bit RGBA. Of the tile only the address is set here. Until a region has a valid tile,
// checkTileCopyTMEM takes nothing but the overlap flag from it. Existing regions are not cut here;
// that is the work of discardRegionsTMEM.
void FramebufferManager::insertRegionsTMEM(uint32_t framebufferAddress, uint32_t tmemStart, uint32_t tmemWords,
                                           uint32_t tmemMask, bool rgba32, bool framebufferOverlap,
                                           std::vector<uint32_t> *out) {
    // Cleared before the early return, so a load of zero words hands back an empty list and not
    // the indices of an earlier call.
    if (out != nullptr) out->clear();
    if (tmemWords == 0) {
        return;
    }
    const uint32_t s = tmemStart & tmemMask;
    const auto append = [&](uint32_t start) {
        RegionTMEM region;
        region.tmemStart = start;
        // Past TMEM's end no draw samples: what a region kept there would
        // outlive every load, and regions would add up load after load.
        region.tmemEnd = uint32_t(std::min<uint64_t>(uint64_t(start) + tmemWords, TmemWords));
        region.tile.address = framebufferAddress;
        region.framebufferOverlap = framebufferOverlap;
        // The caller gets positions in regionsTMEM, because pointers would not survive a push_back
        // that reallocates. The positions hold only until the next discard, which erases entries
        // and shifts the later ones down.
        if (out != nullptr) out->push_back(uint32_t(regionsTMEM.size()));
        regionsTMEM.push_back(region);
    };
    append(s);
    // 32-bit RGBA keeps blue and alpha in the upper half of TMEM.
    if (rgba32) append(s + 256);
}

void FramebufferManager::discardRegionsTMEM(uint32_t tmemStart, uint32_t tmemWords, uint32_t tmemMask, bool rgba32) {
    discardRegionRangeTMEM(tmemStart, tmemWords, tmemMask, 0);
    // 32-bit RGBA writes blue and alpha at the same words of the upper half.
    if (rgba32) discardRegionRangeTMEM(tmemStart, tmemWords, tmemMask, TmemWords / 2);
}

// Removes the words [s, e) from the regions, after wrapping the range at tmemMask + 1 and shifting
// it by `base`. Regions inside the range go away, the others are trimmed or split. The base is
// added after the wrap, so a load into the upper half wraps within that half.
void FramebufferManager::discardRegionRangeTMEM(uint32_t tmemStart, uint32_t tmemWords, uint32_t tmemMask,
                                                uint32_t base) {
    const uint32_t size = tmemMask + 1;
    uint32_t s = tmemStart & tmemMask;
    uint64_t e = uint64_t(s) + tmemWords;
    if (e > size) {
        // A range that runs over the end is handled in two parts. With mask 511, start 500 and 20
        // words, this call discards 500 to 512, and the code below goes on with 0 to 8. The nested
        // call ends exactly at `size`, so it does not recurse again.
        discardRegionRangeTMEM(s, size - s, tmemMask, base);
        // The wrapped part, never past the first start.
        e = std::min<uint64_t>(tmemWords - (size - s), s);
        s = 0;
    }
    s += base;
    e += base;
    // The index moves on only when the entry at `i` stays. After an erase the next region has slid
    // into the same place and still has to be looked at.
    for (size_t i = 0; i < regionsTMEM.size();) {
        RegionTMEM &r = regionsTMEM[i];
        const uint32_t a = r.tmemStart, b = r.tmemEnd;
        // Both ranges are half-open, so a region that ends at `s` or starts at `e` merely touches
        // the range and is left whole.
        if (!(a < e && b > s)) {
            i++;
            continue;
        }
        if (a >= s && b <= e) {
            regionsTMEM.erase(regionsTMEM.begin() + ptrdiff_t(i));
            continue;
        }
        // What remains after a cut no longer covers the area the tile describes, so the tile is
        // reset. The overlap flag and the copy id stay with the remainder.
        r.tile = FramebufferTile{};
        // Only the front is hit here: the region is not inside the range, so starting after `s`
        // means that it ends after `e`. Discarding 5 to 12 from a region 10 to 20 leaves 12 to 20.
        if (a > s) {
            r.tmemStart = uint32_t(e);
        } else if (b < e) {
            r.tmemEnd = s;
        } else {
            // The range lies within the region. Discarding 12 to 15 from 10 to 20 leaves 10 to 12
            // in place and appends 15 to 20. The loop reaches the appended tail later and passes
            // over it, since it starts at `e`.
            if (b != e) {
                RegionTMEM tail = r;
                tail.tmemStart = uint32_t(e);
                r.tmemEnd = s;
                regionsTMEM.push_back(tail);
            } else {
                regionsTMEM[i].tmemEnd = s;
            }
        }
        // Fetched again by index, because the push_back above may have reallocated the vector and
        // left `r` dangling.
        RegionTMEM &kept = regionsTMEM[i];
        // Happens when region and range start at the same word: discarding 10 to 12 from 10 to 20
        // appends 12 to 20 and leaves an empty 10 to 10 here, which would otherwise stay in the
        // list.
        if (kept.tmemStart >= kept.tmemEnd) {
            regionsTMEM.erase(regionsTMEM.begin() + ptrdiff_t(i));
            continue;
        }
        i++;
    }
}

// Finds the tile copy a draw can sample at a TMEM address. The first region in list order that
// holds the address and has a valid tile decides: it either gives the match or ends the search
// without one. A result without a match still reports whether the regions seen so far overlapped a
// framebuffer.
TileCopyMatch FramebufferManager::checkTileCopyTMEM(uint32_t tmemAddress, uint32_t lineWidth, uint8_t siz,
                                                    uint8_t fmt, uint16_t) const {
    TileCopyMatch result;
    const bool rgba32 = siz == 3 && fmt == 0;
    // 32-bit RGBA is looked up by its lower-half address. The upper half is checked separately
    // below, once a candidate is found.
    const uint32_t address = rgba32 ? (tmemAddress & 0xFF) : tmemAddress;
    bool overlap = false;
    for (const RegionTMEM &region : regionsTMEM) {
        if (address < region.tmemStart || address >= region.tmemEnd) {
            continue;
        }
        if (region.framebufferOverlap) overlap = true;
        const FramebufferTile &t = region.tile;
        if (!t.valid()) {
            continue;
        }
        result.framebufferOverlap = overlap;
        bool reinterpret;
        // For two 16-bit sizes, RGBA and the depth format count as the same, so reading one as the
        // other needs no reinterpretation by itself. Other differing formats do need it.
        if (siz == 2 && t.siz == 2) {
            const bool depthOrRGBA = (fmt == 0 || fmt == DepthImageFormat) && (t.fmt == 0 || t.fmt == DepthImageFormat);
            reinterpret = t.fmt != fmt && !depthOrRGBA;
        } else {
            // A copy whose size code is 1 is reinterpreted even when size and format both agree
            // with the draw. For the remaining pairs only a differing format asks for it here;
            // differing sizes are dealt with below.
            reinterpret = t.siz == 1 || t.fmt != fmt;
        }
        uint32_t width = t.right - t.left;
        if (t.lineWidth == lineWidth && t.siz == siz) {
            // Read as it was written.
        } else if (t.lineWidth < lineWidth && t.siz > siz) {
            // Each step of the size code doubles the bits per texel, so the same line holds twice
            // as many texels one step down. A copy with line width 320 and size 2 fits a draw with
            // line width 640 and size 1, and a width of 100 becomes 200. Any other ratio means the
            // rows would not line up, and there is no match.
            if ((uint64_t(t.lineWidth) << (t.siz - siz)) != lineWidth) return result;
            width <<= (t.siz - siz);
            reinterpret = true;
        } else if (t.lineWidth > lineWidth && t.siz < siz) {
            // The opposite direction: a copy with line width 640 and size 1 fits a draw with 320
            // and size 2, and its width of 200 becomes 100.
            if ((uint64_t(lineWidth) << (siz - t.siz)) != t.lineWidth) return result;
            width >>= (siz - t.siz);
            reinterpret = true;
        } else {
            // Reached when only one of line width and size differs, or when both differ in the
            // same direction. No whole-row mapping exists then.
            return result;
        }
        if (rgba32) {
            // The upper half must still hold the same copy over exactly the same words, 256
            // further on. If a later load has overwritten part of it, discardRegionRangeTMEM has
            // changed its bounds and the comparison fails, so the draw does not get blue and alpha
            // from a copy that no longer matches TMEM.
            const bool upperHalf = std::any_of(regionsTMEM.begin(), regionsTMEM.end(), [&](const RegionTMEM &other) {
                return other.tileCopyId == region.tileCopyId && other.tmemStart == region.tmemStart + 256 &&
                       other.tmemEnd == region.tmemEnd + 256;
            });
            if (!upperHalf) return result;
        }
        result.tileCopyId = region.tileCopyId;
        result.width = width;
        result.height = t.bottom - t.top;
        result.lineWidth = lineWidth;
        // Size and format are those of the copy, while `lineWidth` and `width` are in the draw's
        // texels. The caller therefore has the source side of a reinterpretation at hand.
        result.siz = t.siz;
        result.fmt = t.fmt;
        result.reinterpret = reinterpret;
        return result;
    }
    result.framebufferOverlap = overlap;
    return result;
}

// Hands out an id for a copy of this size, reusing ids from earlier frames. Sizes are pooled by
// their sides rounded up to 32, so 100 x 50 and 120 x 60 both draw from the 128 x 64 pool. Within
// a frame each call gets a different id, so one copy does not overwrite another that is still
// needed.
uint64_t FramebufferManager::findTileCopyId(uint32_t width, uint32_t height) {
    TileCopySize &size = tileCopySizes[uint64_t(roundUp32(width)) << 32 | roundUp32(height)];
    // The first request for this size in a new frame starts again at the front of the list. The
    // ids stay in `ids`, and with them the textures they stand for.
    if (size.timestamp != usedTimestamp) {
        size.timestamp = usedTimestamp;
        size.handedOut = 0;
    }
    uint64_t id;
    if (size.handedOut < size.ids.size()) {
        id = size.ids[size.handedOut];
    } else {
        id = nextTileCopyId++;
        size.ids.push_back(id);
    }
    size.handedOut++;
    TileCopy &copy = tileCopies[id];
    copy.id = id;
    copy.usedWidth = width;
    copy.usedHeight = height;
    copy.usedTimestamp = usedTimestamp;
    return id;
}

// Starts a new frame and drops copies that have been idle for more than TileCopyIdleFrames frames.
// Requests and setups refresh the timestamp, so a copy in regular use stays.
void FramebufferManager::nextTileCopyFrame() {
    usedTimestamp++;
    bool released = false;
    for (auto it = tileCopies.begin(); it != tileCopies.end();) {
        if (usedTimestamp - it->second.usedTimestamp > TileCopyIdleFrames) {
            it = tileCopies.erase(it);
            released = true;
        } else {
            ++it;
        }
    }
    if (!released) return;
    for (auto it = tileCopySizes.begin(); it != tileCopySizes.end();) {
        std::vector<uint64_t> &ids = it->second.ids;
        // Ids of dropped copies leave the pools too, and a pool without ids is removed. Shortening
        // a list cannot upset `handedOut`: the timestamp has just moved on, so findTileCopyId
        // resets the count before it indexes the list again.
        std::erase_if(ids, [this](uint64_t id) { return tileCopies.count(id) == 0; });
        it = ids.empty() ? tileCopySizes.erase(it) : std::next(it);
    }
}

FramebufferOperation FramebufferManager::makeTileCopyTMEM(uint64_t id, const FramebufferTile &tile) {
    FramebufferOperation operation;
    operation.type = FramebufferOperation::CreateTileCopy;
    operation.createTileCopy.address = tile.address;
    operation.createTileCopy.id = id;
    operation.createTileCopy.tile = tile;
    return operation;
}

// Only packs the request. A `tlutHash` of 0 stands for no palette: reinterpretTileRecord then
// passes 0 as the palette format.
FramebufferOperation FramebufferManager::makeTileReintepretation(uint64_t srcTileId, uint8_t srcSiz, uint8_t srcFmt,
                                                                 uint64_t dstTileId, uint8_t dstSiz, uint8_t dstFmt,
                                                                 bool ulScaleS, bool ulScaleT,
                                                                 const uint32_t texelShift[2],
                                                                 const uint32_t texelMask[2], uint64_t tlutHash,
                                                                 uint32_t tlutFormat) {
    FramebufferOperation operation;
    operation.type = FramebufferOperation::ReinterpretTile;
    FramebufferOperation::ReinterpretTileData &r = operation.reinterpretTile;
    r.srcTileId = srcTileId;
    r.srcSiz = srcSiz;
    r.srcFmt = srcFmt;
    r.dstTileId = dstTileId;
    r.dstSiz = dstSiz;
    r.dstFmt = dstFmt;
    r.ulScaleS = ulScaleS;
    r.ulScaleT = ulScaleT;
    r.texelShift[0] = texelShift[0];
    r.texelShift[1] = texelShift[1];
    r.texelMask[0] = texelMask[0];
    r.texelMask[1] = texelMask[1];
    r.tlutHash = tlutHash;
    r.tlutFormat = tlutFormat;
    return operation;
}

// Render side.

namespace {

using orvane::RenderTextureLayout;
namespace Stage = orvane::RenderBarrierStage;

// Nearest integer (halves away from zero) within [low, RenderTarget::MaxDimension].
uint32_t scaledSide(float v, uint32_t low) {
    const long n = std::lround(v);
    if (n < long(low)) return low;
    return uint32_t(std::min<long>(n, RenderTarget::MaxDimension));
}

// Render target, storage and compute writes: what copies and
// reinterpretations both need of a tile copy's texture.
constexpr orvane::RenderTextureFlags TileCopyTextureFlags =
    orvane::RenderTextureFlag::RENDER_TARGET | orvane::RenderTextureFlag::STORAGE |
    orvane::RenderTextureFlag::UNORDERED_ACCESS;

// Drops a texture smaller than w x h, and makes one (sides rounded up to 32)
// when there is none.
void sizeTileCopyTexture(RenderWorker *worker, FramebufferManager::TileCopy &copy, uint32_t w, uint32_t h,
                         bool usesHDR) {
    // The framebuffer refers to the texture, so it goes first. A texture that is large enough is
    // kept, which is why the used size of a copy can be smaller than its texture.
    if (copy.textureWidth < w || copy.textureHeight < h) {
        copy.framebuffer.reset();
        copy.texture.reset();
    }
    if (copy.texture == nullptr) {
        copy.textureWidth = roundUp32(w);
        copy.textureHeight = roundUp32(h);
        copy.texture = worker->device->createTexture(orvane::RenderTextureDesc::Texture2D(
            copy.textureWidth, copy.textureHeight, 1, colorBufferFormat(usesHDR), TileCopyTextureFlags));
        // Tells the record pass that the contents are undefined, so that it discards the texture
        // once before the first use.
        copy.newTexture = true;
    }
}

// Creates the target when `resize` grows it, noting the scale it was sized for.
bool sizeTarget(RenderWorker *worker, RenderTarget *target, const Framebuffer &fb, float2 scale,
                std::unordered_set<RenderTarget *> *resizedTargets) {
    uint32_t w = 0, h = 0, misalignment = 0;
    RenderTarget::computeScaledSize(fb.width, fb.height, scale, w, h, misalignment);
    if (!target->resize(worker, w, h)) {
        return false;
    }
    target->resolutionScale = scale;
    if (resizedTargets != nullptr) resizedTargets->insert(target);
    return true;
}

} // namespace

// Prepares what createTileCopyRecord will need: the scaled area, the texture with its framebuffer,
// and source targets large enough for the scale. With scale 2.5, a tile from 10 to 110 becomes 250
// texels wide at x 25, in a texture 256 wide.
void FramebufferManager::createTileCopySetup(RenderWorker *worker, const FramebufferOperation &operation,
                                             float2 scale, RenderTargetManager &targetManager,
                                             std::unordered_set<RenderTarget *> *resizedTargets) {
    const FramebufferOperation::CreateTileCopyData &op = operation.createTileCopy;
    TileCopy &tc = tileCopies[op.id];
    tc.usedTimestamp = usedTimestamp;
    const Framebuffer *fb = find(op.address);
    if (fb == nullptr) {
        // The entry was created by the lookup above, so it is marked to be skipped by the record
        // pass instead of being left to look usable.
        tc.ignore = true;
        return;
    }
    const FramebufferTile &tile = op.tile;
    const uint32_t w = scaledSide(float(tile.right - tile.left) * scale.x, 1);
    const uint32_t h = scaledSide(float(tile.bottom - tile.top) * scale.y, 1);
    const uint32_t x = scaledSide(float(tile.left) * scale.x, 0);
    const uint32_t y = scaledSide(float(tile.top) * scale.y, 0);
    tc.id = op.id;
    tc.address = op.address;
    tc.usedWidth = w;
    tc.usedHeight = h;
    tc.left = x;
    tc.top = y;
    tc.ulScaleS = true;
    tc.texelShift[0] = tc.texelShift[1] = 0;
    tc.texelMask[0] = tc.texelMask[1] = 0xFFFFFFFFu;
    tc.origin[0] = x;
    tc.origin[1] = y;
    tc.ditherPattern = tile.ditherPattern;
    tc.colorTargetResized = tc.depthTargetResized = tc.ignore = false;
    sizeTileCopyTexture(worker, tc, w, h, targetManager.usesHDR);
    // Missing for a new copy, after the texture was replaced, and when the id has so far served
    // only as the output of a reinterpretation, which needs no framebuffer.
    if (tc.framebuffer == nullptr && tc.texture != nullptr) {
        const orvane::RenderTexture *colors[1] = {tc.texture.get()};
        orvane::RenderFramebufferDesc desc;
        desc.colorAttachments = colors;
        desc.colorAttachmentsCount = 1;
        tc.framebuffer = worker->device->createFramebuffer(desc);
    }
    RenderTarget *color = targetManager.get({fb->addressStart, fb->width, fb->siz, Framebuffer::Color}, false);
    // Growing a target loses its contents. The flag makes the record pass clear and reload it
    // before it is read.
    tc.colorTargetResized = sizeTarget(worker, color, *fb, scale, resizedTargets);
    if (fb->usedAsDepth) {
        RenderTarget *depth = targetManager.get({fb->addressStart, fb->width, fb->siz, Framebuffer::Depth}, false);
        tc.depthTargetResized = sizeTarget(worker, depth, *fb, scale, resizedTargets);
    }
}

// Brings the framebuffer's color target up to date, resolves it and queues one copy region. The
// draw itself is issued later by recordOperations, together with the other copies, while the
// reload, depth conversion and resolve are recorded right away.
void FramebufferManager::createTileCopyRecord(RenderWorker *worker, const FramebufferOperation &operation,
                                              const FramebufferStorage *storage, RenderTargetManager &targetManager,
                                              float2, uint32_t fbPairIndex, CommandListCopies &copies,
                                              std::vector<orvane::RenderTexture *> &discards,
                                              const ShaderLibrary *shaderLibrary) {
    const auto it = tileCopies.find(operation.createTileCopy.id);
    Framebuffer *fb = find(operation.createTileCopy.address);
    if (it == tileCopies.end() || it->second.ignore || fb == nullptr || it->second.texture == nullptr) {
        return;
    }
    TileCopy &tc = it->second;
    RenderTarget *color = targetManager.get({fb->addressStart, fb->width, fb->siz, Framebuffer::Color}, false);
    if (color == nullptr || color->isEmpty()) {
        return;
    }
    // A re-created target is loaded again from the pair's RDRAM snapshot.
    const auto reload = [&](RenderTarget *target, Framebuffer::Type type, uint8_t fmt) {
        // Without storage there is nothing to load from, and the target stays cleared.
        if (storage == nullptr) return;
        FramebufferChange *change = fb->readChangeFromStorage(worker, *storage, changePool, type, fmt, fbPairIndex, 0,
                                                              fb->height, shaderLibrary);
        if (change != nullptr) target->copyFromChanges(worker, *change, fb->width, fb->height, 0, shaderLibrary);
    };
    if (tc.colorTargetResized) {
        color->clearColorTarget(worker);
        reload(color, Framebuffer::Color, fb->lastWriteFmt);
    }
    // The newest contents are in the depth target, while the tile copy reads color. The last
    // written rectangle is therefore converted into the color target first, after any reload of
    // the depth target, which would otherwise be read while still empty.
    if (fb->lastWriteType == Framebuffer::Depth) {
        RenderTarget *depth = targetManager.get({fb->addressStart, fb->width, fb->siz, Framebuffer::Depth}, false);
        if (depth != nullptr && !depth->isEmpty()) {
            if (tc.depthTargetResized) {
                depth->clearDepthTarget(worker);
                reload(depth, Framebuffer::Depth, DepthImageFormat);
            }
            const FixedRect &r = fb->lastWriteRect;
            // Rectangle edges can be negative. They are raised to 0 before the cast, since a
            // negative value would wrap to a very large unsigned one.
            color->copyFromTarget(worker, depth, uint32_t(std::max(r.left(false), 0)),
                                  uint32_t(std::max(r.top(false), 0)), uint32_t(std::max(r.width(false, true), 0)),
                                  uint32_t(std::max(r.height(false, true), 0)), shaderLibrary);
        }
        fb->discardLastWrite();
    }
    color->resolveTarget(worker, shaderLibrary);
    // Several copies can come from one target. Listing it once keeps its texture from appearing
    // twice in the same barrier batch.
    if (std::find(copies.targets.begin(), copies.targets.end(), color) == copies.targets.end()) {
        copies.targets.push_back(color);
    }
    if (tc.newTexture) {
        discards.push_back(tc.texture.get());
        tc.newTexture = false;
    }
    // Kept with the target and shared by the copies taken from it, which lets recordOperations
    // skip binding the same set again.
    if (color->tileCopyDescriptorSet == nullptr) {
        color->tileCopyDescriptorSet = std::make_unique<TextureCopyDescriptorSet>(worker->device);
        color->tileCopyDescriptorSet->get()->setTexture(color->tileCopyDescriptorSet->gInput,
                                                        color->getResolvedTexture(), RenderTextureLayout::SHADER_READ,
                                                        color->getResolvedTextureView());
    }
    // Limits the copy to what the target holds: left 300 and width 100 on a target 320 wide give
    // 20. The subtraction is done in floats so that a left edge beyond the target gives a negative
    // width, caught below, and not an unsigned wrap.
    const float width = float(std::min(tc.left + tc.usedWidth, color->width)) - float(tc.left);
    const float height = float(std::min(tc.top + tc.usedHeight, color->height)) - float(tc.top);
    if (width <= 0.0f || height <= 0.0f) {
        return;
    }
    CommandListCopyRegion region;
    region.sourceTexture = color->getResolvedTexture();
    region.destinationTexture = tc.texture.get();
    region.framebuffer = tc.framebuffer.get();
    region.descriptorSet = color->tileCopyDescriptorSet->get();
    region.offset[0] = float(tc.left);
    region.offset[1] = float(tc.top);
    region.size[0] = width;
    region.size[1] = height;
    copies.regions.push_back(region);
}

// Sizes the destination from the source copy. It needs the source's texture and scaled size, so
// the operation that creates the source has to be set up earlier.
void FramebufferManager::reinterpretTileSetup(RenderWorker *worker, const FramebufferOperation &operation, float2,
                                              bool usesHDR) {
    const FramebufferOperation::ReinterpretTileData &op = operation.reinterpretTile;
    TileCopy &src = tileCopies[op.srcTileId];
    if (src.texture == nullptr) {
        src.ignore = true;
        return;
    }
    uint32_t w = src.usedWidth, h = src.usedHeight;
    float horizontalScale = 1.0f;
    if (op.dstSiz > op.srcSiz) {
        // The row keeps its bits, so larger texels mean fewer of them. Going from size 1 to 2, a
        // width of 256 becomes 128 with a horizontal scale of 2; going from 2 to 0 it becomes 1024
        // with 0.25. The scale is the number of source texels per destination texel.
        w >>= (op.dstSiz - op.srcSiz);
        horizontalScale = float(1u << (op.dstSiz - op.srcSiz));
    } else if (op.dstSiz < op.srcSiz) {
        w <<= (op.srcSiz - op.dstSiz);
        horizontalScale = 1.0f / float(1u << (op.srcSiz - op.dstSiz));
    }
    // The shift can bring a narrow source down to 0, for example 1 >> 1, and a texture needs at
    // least one texel. In the other direction the result is capped at the largest target side.
    w = w == 0 ? 1 : std::min(w, RenderTarget::MaxDimension);
    h = h == 0 ? 1 : std::min(h, RenderTarget::MaxDimension);
    // `src` is still read after this possible insertion, so tileCopies has to be a map whose
    // references survive one.
    TileCopy &dst = tileCopies[op.dstTileId];
    dst.id = op.dstTileId;
    dst.usedTimestamp = usedTimestamp;
    dst.ulScaleS = op.ulScaleS;
    dst.ulScaleT = op.ulScaleT;
    dst.texelShift[0] = op.texelShift[0];
    dst.texelShift[1] = op.texelShift[1];
    dst.texelMask[0] = op.texelMask[0];
    dst.texelMask[1] = op.texelMask[1];
    dst.usedWidth = w;
    dst.usedHeight = h;
    dst.horizontalScale = horizontalScale;
    dst.origin[0] = src.origin[0];
    dst.origin[1] = src.origin[1];
    dst.ditherPattern = src.ditherPattern;
    src.ignore = false;
    sizeTileCopyTexture(worker, dst, w, h, usesHDR);
}

// Creates the placeholder palette on first use and moves it to SHADER_READ in the same step. The
// barrier goes into the current command list, so that list must be open when this is called.
orvane::RenderTexture *FramebufferManager::dummyTLUT(RenderWorker *worker) {
    if (dummyTLUTTexture == nullptr) {
        orvane::RenderTextureDesc desc;
        desc.dimension = orvane::RenderTextureDimension::TEXTURE_1D;
        desc.width = 4;
        desc.height = 1;
        desc.depth = 1;
        desc.mipLevels = 1;
        desc.arraySize = 1;
        desc.format = orvane::RenderFormat::R8_UINT;
        dummyTLUTTexture = worker->device->createTexture(desc);
        const orvane::RenderTextureBarrier barrier{dummyTLUTTexture.get(), RenderTextureLayout::SHADER_READ};
        worker->commandList->barriers(Stage::COMPUTE, nullptr, 0, &barrier, 1);
    }
    return dummyTLUTTexture.get();
}

// Fills one dispatch from the operation and from what reinterpretTileSetup stored in the
// destination copy. It only looks entries up, so an operation that was not set up is skipped.
void FramebufferManager::reinterpretTileRecord(RenderWorker *worker, const FramebufferOperation &operation,
                                               TextureCache *, float2, uint64_t, bool usesHDR,
                                               std::vector<CommandListReinterpretDispatch> &reinterpretations,
                                               std::vector<orvane::RenderTexture *> &discards) {
    const FramebufferOperation::ReinterpretTileData &op = operation.reinterpretTile;
    const auto srcIt = tileCopies.find(op.srcTileId);
    const auto dstIt = tileCopies.find(op.dstTileId);
    if (srcIt == tileCopies.end() || srcIt->second.ignore || srcIt->second.texture == nullptr ||
        dstIt == tileCopies.end() || dstIt->second.texture == nullptr) {
        return;
    }
    TileCopy &src = srcIt->second;
    TileCopy &dst = dstIt->second;
    CommandListReinterpretDispatch dispatch;
    dispatch.sourceTexture = src.texture.get();
    dispatch.destinationTexture = dst.texture.get();
    dispatch.width = dst.usedWidth;
    dispatch.height = dst.usedHeight;
    dispatch.horizontalScale = dst.horizontalScale;
    dispatch.srcSiz = op.srcSiz;
    dispatch.srcFmt = op.srcFmt;
    dispatch.dstSiz = op.dstSiz;
    dispatch.dstFmt = op.dstFmt;
    // Formats are shifted up by one so that 0 can mean no palette: format 0 with a palette is
    // passed as 1.
    dispatch.tlutFormat = op.tlutHash != 0 ? op.tlutFormat + 1 : 0;
    dispatch.ditherPattern = dst.ditherPattern;
    // Mixing the destination id with the write timestamp gives copies made at the same time
    // different seeds, and the same copy a new one as writes go on.
    dispatch.ditherRandomSeed = uint32_t(op.dstTileId) + uint32_t(writeTimestamp);
    dispatch.origin[0] = dst.origin[0];
    dispatch.origin[1] = dst.origin[1];
    dispatch.usesHDR = usesHDR ? 1 : 0;
    if (dst.newTexture) {
        discards.push_back(dst.texture.get());
        dst.newTexture = false;
    }
    // Each dispatch takes its own set, and the pool grows when all are in use. The dispatches are
    // issued only after every operation has been gathered, so a shared set would leave them all
    // with the textures of the last one.
    if (reinterpretSetsUsed == reinterpretSets.size()) {
        reinterpretSets.push_back(std::make_unique<ReinterpretDescriptorSet>(worker->device));
    }
    ReinterpretDescriptorSet &set = *reinterpretSets[reinterpretSetsUsed++];
    set.get()->setTexture(set.gInputColor, src.texture.get(), RenderTextureLayout::SHADER_READ);
    set.get()->setTexture(set.gOutput, dst.texture.get(), RenderTextureLayout::GENERAL);
    // The palette comes from the texture cache once one is attached; until
    // then, and whenever the palette is not resident, the placeholder is
    // bound so the set never samples a stale or missing texture.
    set.get()->setTexture(set.gInputTLUT, dummyTLUT(worker), RenderTextureLayout::SHADER_READ);
    dispatch.descriptorSet = set.get();
    reinterpretations.push_back(dispatch);
}

// Destroys the textures, so the GPU must be done with them. The size pools go as well, since their
// ids would name copies that no longer exist. nextTileCopyId keeps counting, so new copies do not
// get the ids of the destroyed ones.
void FramebufferManager::destroyAllTileCopies() {
    for (auto &[id, copy] : tileCopies) {
        copy.framebuffer.reset();
        copy.texture.reset();
    }
    tileCopies.clear();
    tileCopySizes.clear();
}

// Has to run before recordOperations on the same list, because the record functions use textures
// but do not create them. List order matters: a reinterpretation finds its source texture only if
// the copy was set up before it. Other operation types need no setup here.
void FramebufferManager::setupOperations(RenderWorker *worker, const std::vector<FramebufferOperation> &operations,
                                         float2 resolutionScale, RenderTargetManager &targetManager,
                                         std::unordered_set<RenderTarget *> *resizedTargets) {
    for (const FramebufferOperation &operation : operations) {
        if (operation.type == FramebufferOperation::CreateTileCopy) {
            createTileCopySetup(worker, operation, resolutionScale, targetManager, resizedTargets);
        } else if (operation.type == FramebufferOperation::ReinterpretTile) {
            reinterpretTileSetup(worker, operation, resolutionScale, targetManager.usesHDR);
        }
    }
}

// The dispatch's constants are pushed as one block from `width` on.
static_assert(offsetof(FramebufferManager::CommandListReinterpretDispatch, usesHDR) -
                  offsetof(FramebufferManager::CommandListReinterpretDispatch, width) ==
              48);

// Gathers copies and reinterpretations in one pass over the list, then issues them in groups:
// discards, copy draws, reinterpretation dispatches. Grouping lets each stage share its barriers
// and pipeline. Written changes are not gathered but go to writeChanges as they come up.
void FramebufferManager::recordOperations(RenderWorker *worker, const FramebufferChangePool *changePool,
                                          const FramebufferStorage *storage, const ShaderLibrary *shaderLibrary,
                                          TextureCache *textureCache, const std::vector<FramebufferOperation> &operations,
                                          RenderTargetManager &targetManager, float2 resolutionScale,
                                          uint32_t fbPairIndex, uint64_t submissionFrame) {
    // Scratch kept per thread: both managers may record at the same time.
    thread_local CommandListCopies copies;
    thread_local std::vector<CommandListReinterpretDispatch> reinterpretations;
    thread_local std::vector<orvane::RenderTexture *> discards;
    thread_local std::vector<orvane::RenderTextureBarrier> before, after;
    // The lists still hold raw pointers from this thread's previous call, perhaps to textures that
    // are gone by now. Clearing drops them but keeps the allocated memory.
    copies.regions.clear();
    copies.targets.clear();
    reinterpretations.clear();
    discards.clear();
    const bool usesHDR = shaderLibrary != nullptr && shaderLibrary->usesHDR;
    for (const FramebufferOperation &operation : operations) {
        switch (operation.type) {
        case FramebufferOperation::WriteChanges:
            writeChanges(worker, changePool, operation, targetManager, shaderLibrary);
            break;
        case FramebufferOperation::CreateTileCopy:
            if (shaderLibrary != nullptr) {
                createTileCopyRecord(worker, operation, storage, targetManager, resolutionScale, fbPairIndex, copies,
                                     discards, shaderLibrary);
            }
            break;
        case FramebufferOperation::ReinterpretTile:
            reinterpretTileRecord(worker, operation, textureCache, resolutionScale, submissionFrame, usesHDR,
                                  reinterpretations, discards);
            break;
        default: // unknown types are skipped by every pass
            break;
        }
    }

    orvane::RenderCommandList *list = worker->commandList.get();
    if (!discards.empty()) {
        before.clear();
        // A render target is discarded in its color-write layout, so the barrier comes first. The
        // list includes new reinterpretation outputs, which move on to GENERAL further down.
        for (orvane::RenderTexture *texture : discards) before.push_back({texture, RenderTextureLayout::COLOR_WRITE});
        list->barriers(Stage::GRAPHICS, nullptr, 0, before.data(), uint32_t(before.size()));
        for (orvane::RenderTexture *texture : discards) list->discardTexture(texture);
    }

    if (!copies.regions.empty() && shaderLibrary != nullptr) {
        before.clear();
        after.clear();
        for (const CommandListCopyRegion &region : copies.regions) {
            before.push_back({region.destinationTexture, RenderTextureLayout::COLOR_WRITE});
            after.push_back({region.destinationTexture, RenderTextureLayout::SHADER_READ});
        }
        for (RenderTarget *target : copies.targets) {
            // The copies sample the resolved textures, so these move to SHADER_READ in the same
            // batch that makes the destinations writable.
            before.push_back({target->getResolvedTexture(), RenderTextureLayout::SHADER_READ});
        }
        list->barriers(Stage::GRAPHICS, nullptr, 0, before.data(), uint32_t(before.size()));
        list->setPipeline(shaderLibrary->textureCopy.pipeline.get());
        list->setGraphicsPipelineLayout(shaderLibrary->textureCopy.pipelineLayout.get());
        list->setVertexBuffers(0, nullptr, 0, nullptr);
        orvane::RenderDescriptorSet *bound = nullptr;
        for (const CommandListCopyRegion &region : copies.regions) {
            list->setFramebuffer(region.framebuffer);
            // Copies are drawn at the top left corner of their texture. Where they start in the
            // source comes only from the offset in the push constants, and viewport and scissor
            // keep the draw off the unused part of a larger texture.
            const orvane::RenderViewport viewport{0.0f, 0.0f, region.size[0], region.size[1], 0.0f, 1.0f};
            list->setViewports(&viewport, 1);
            const orvane::RenderRect scissor{0, 0, int32_t(std::lround(region.size[0])),
                                             int32_t(std::lround(region.size[1]))};
            list->setScissors(&scissor, 1);
            if (region.descriptorSet != bound) {
                list->setGraphicsDescriptorSet(region.descriptorSet, 0);
                bound = region.descriptorSet;
            }
            const float constants[4] = {region.offset[0], region.offset[1], region.size[0], region.size[1]};
            list->setGraphicsPushConstants(0, constants);
            // No vertex buffer is bound, so the vertex shader has to derive the three corners from
            // the vertex index.
            list->drawInstanced(3, 1, 0, 0);
        }
        // Draws and the dispatches below may both read the finished copies, hence both stages.
        // This barrier has to precede the dispatches, since a reinterpretation can take a copy
        // drawn just now as its source.
        list->barriers(Stage::GRAPHICS | Stage::COMPUTE, nullptr, 0, after.data(), uint32_t(after.size()));
    }

    if (!reinterpretations.empty() && shaderLibrary != nullptr) {
        before.clear();
        after.clear();
        for (const CommandListReinterpretDispatch &dispatch : reinterpretations) {
            before.push_back({dispatch.destinationTexture, RenderTextureLayout::GENERAL});
            after.push_back({dispatch.destinationTexture, RenderTextureLayout::SHADER_READ});
        }
        list->barriers(Stage::COMPUTE, nullptr, 0, before.data(), uint32_t(before.size()));
        list->setPipeline(shaderLibrary->fbReinterpret.pipeline.get());
        list->setComputePipelineLayout(shaderLibrary->fbReinterpret.pipelineLayout.get());
        for (const CommandListReinterpretDispatch &dispatch : reinterpretations) {
            list->setComputeDescriptorSet(dispatch.descriptorSet, 0);
            // Reads on past `width` through the fields that follow it, up to `usesHDR`. The
            // static_assert above pins that last field 48 bytes further on, so adding or moving a
            // field means changing the shader's constant block as well.
            list->setComputePushConstants(0, &dispatch.width);
            // One group covers 8 x 8 texels, rounded up so that the last partial group is
            // included: a width of 100 takes 13 groups, or 104 texels. The excess stays inside the
            // texture, whose sides are multiples of 32.
            list->dispatch((dispatch.width + 7) / 8, (dispatch.height + 7) / 8, 1);
        }
        list->barriers(Stage::GRAPHICS | Stage::COMPUTE, nullptr, 0, after.data(), uint32_t(after.size()));
    }
}

} // namespace Lumir
