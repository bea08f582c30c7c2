// Framebuffer tile copies: which TMEM words came from framebuffer memory,
// the copy a draw samples there, and the pool of copy ids.
#include <algorithm>

#include "lumir/lumir_framebuffer_manager.h"

namespace Lumir {

namespace {
uint32_t roundUp32(uint32_t v) { return (v + 31) & ~31u; }
} // namespace

void FramebufferManager::insertRegionsTMEM(uint32_t framebufferAddress, uint32_t tmemStart, uint32_t tmemWords,
                                           uint32_t tmemMask, bool rgba32, bool framebufferOverlap,
                                           std::vector<uint32_t> *out) {
    if (out != nullptr) out->clear();
    if (tmemWords == 0) {
        return;
    }
    const uint32_t s = tmemStart & tmemMask;
    const auto append = [&](uint32_t start) {
        RegionTMEM region;
        region.tmemStart = start;
        region.tmemEnd = start + tmemWords;
        region.tile.address = framebufferAddress;
        region.framebufferOverlap = framebufferOverlap;
        if (out != nullptr) out->push_back(uint32_t(regionsTMEM.size()));
        regionsTMEM.push_back(region);
    };
    append(s);
    // 32-bit RGBA keeps blue and alpha in the upper half of TMEM.
    if (rgba32) append(s + 256);
}

void FramebufferManager::discardRegionsTMEM(uint32_t tmemStart, uint32_t tmemWords, uint32_t tmemMask) {
    const uint32_t size = tmemMask + 1;
    uint32_t s = tmemStart & tmemMask;
    uint64_t e = uint64_t(s) + tmemWords;
    if (e > size) {
        discardRegionsTMEM(s, size - s, tmemMask);
        // The wrapped part, never past the first start.
        e = std::min<uint64_t>(tmemWords - (size - s), s);
        s = 0;
    }
    for (size_t i = 0; i < regionsTMEM.size();) {
        RegionTMEM &r = regionsTMEM[i];
        const uint32_t a = r.tmemStart, b = r.tmemEnd;
        if (!(a < e && b > s)) {
            i++;
            continue;
        }
        if (a >= s && b <= e) {
            regionsTMEM.erase(regionsTMEM.begin() + ptrdiff_t(i));
            continue;
        }
        r.tile = FramebufferTile{};
        if (a > s) {
            r.tmemStart = uint32_t(e);
        } else if (b < e) {
            r.tmemEnd = s;
        } else {
            if (b != e) {
                RegionTMEM tail = r;
                tail.tmemStart = uint32_t(e);
                r.tmemEnd = s;
                regionsTMEM.push_back(tail);
            } else {
                regionsTMEM[i].tmemEnd = s;
            }
        }
        RegionTMEM &kept = regionsTMEM[i];
        if (kept.tmemStart >= kept.tmemEnd) {
            regionsTMEM.erase(regionsTMEM.begin() + ptrdiff_t(i));
            continue;
        }
        i++;
    }
}

TileCopyMatch FramebufferManager::checkTileCopyTMEM(uint32_t tmemAddress, uint32_t lineWidth, uint8_t siz,
                                                    uint8_t fmt, uint16_t) const {
    TileCopyMatch result;
    const bool rgba32 = siz == 3 && fmt == 0;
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
        if (siz == 2 && t.siz == 2) {
            const bool depthOrRGBA = (fmt == 0 || fmt == DepthImageFormat) && (t.fmt == 0 || t.fmt == DepthImageFormat);
            reinterpret = t.fmt != fmt && !depthOrRGBA;
        } else {
            reinterpret = t.siz == 1 || t.fmt != fmt;
        }
        uint32_t width = t.right - t.left;
        if (t.lineWidth == lineWidth && t.siz == siz) {
            // Read as it was written.
        } else if (t.lineWidth < lineWidth && t.siz > siz) {
            if ((uint64_t(t.lineWidth) << (t.siz - siz)) != lineWidth) return result;
            width <<= (t.siz - siz);
            reinterpret = true;
        } else if (t.lineWidth > lineWidth && t.siz < siz) {
            if ((uint64_t(lineWidth) << (siz - t.siz)) != t.lineWidth) return result;
            width >>= (siz - t.siz);
            reinterpret = true;
        } else {
            return result;
        }
        if (rgba32) {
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
        result.siz = t.siz;
        result.fmt = t.fmt;
        result.reinterpret = reinterpret;
        return result;
    }
    result.framebufferOverlap = overlap;
    return result;
}

uint64_t FramebufferManager::findTileCopyId(uint32_t width, uint32_t height) {
    for (auto &[id, copy] : tileCopies) {
        if (copy.usedTimestamp != usedTimestamp && copy.textureWidth == roundUp32(width) &&
            copy.textureHeight == roundUp32(height)) {
            copy.usedWidth = width;
            copy.usedHeight = height;
            copy.usedTimestamp = usedTimestamp;
            return id;
        }
    }
    const uint64_t id = tileCopies.empty() ? 1 : tileCopies.rbegin()->first + 1;
    TileCopy &copy = tileCopies[id];
    copy.id = id;
    copy.usedWidth = width;
    copy.usedHeight = height;
    copy.usedTimestamp = usedTimestamp;
    return id;
}

FramebufferOperation FramebufferManager::makeTileCopyTMEM(uint64_t id, const FramebufferTile &tile) {
    FramebufferOperation operation;
    operation.type = FramebufferOperation::CreateTileCopy;
    operation.createTileCopy.address = tile.address;
    operation.createTileCopy.id = id;
    operation.createTileCopy.tile = tile;
    return operation;
}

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

} // namespace Lumir
