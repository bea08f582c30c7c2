// Texture-memory loads: recording at command time, the framebuffer checks
// that decide whether a load is served by a GPU tile copy, and the replay
// that writes TMEM exactly as the console's rasteriser would have.
#define XXH_STATIC_LINKING_ONLY
#include <xxhash.h>

#include <algorithm>
#include <cstring>
#include <cstdio>
#include <numeric>
#include <type_traits>

#include "lumir/lumir_guest_memory.h"
#include "lumir/lumir_rdp.h"
#include "lumir/lumir_state.h"

namespace Lumir {

namespace {

bool isRGBA32(const LoadTile &t) { return t.fmt == 0 && t.siz == 3; }

// What a load reads from guest memory and which TMEM words it covers.
struct LoadExtent {
    uint32_t src = 0;
    uint64_t bytes = 0; // bytes read, for the framebuffer checks
    uint32_t tmemWords = 0;
    uint32_t units = 0; // 64-bit words (tile, block) or entries (TLUT) per row
    uint32_t rows = 0;
    uint32_t rowBytes = 0;
};

LoadExtent tileExtent(const LoadTile &t, const LoadTexture &texture) {
    LoadExtent e;
    const uint32_t s0 = t.uls >> 2, t0 = t.ult >> 2, s1 = t.lrs >> 2, t1 = t.lrt >> 2;
    e.rowBytes = (uint32_t(texture.width) << texture.siz) >> 1;
    e.units = ((s1 - s0) >> (4 - t.siz)) + 1;
    e.rows = t1 - t0 + 1;
    e.src = texture.address + ((s0 << texture.siz) >> 1) + e.rowBytes * t0;
    e.bytes = uint64_t(e.rowBytes) * (e.rows - 1) + uint64_t(e.units) * 8;
    e.tmemWords = uint32_t((uint64_t(t.line) * 8 * (e.rows - 1) + uint64_t(e.units) * (isRGBA32(t) ? 4 : 8)) >> 3);
    return e;
}

LoadExtent blockExtent(const LoadTile &t, const LoadTexture &texture) {
    LoadExtent e;
    const uint32_t s0 = t.uls, t0 = t.ult, s1 = t.lrs;
    e.rowBytes = (uint32_t(texture.width) << texture.siz) >> 1;
    e.units = ((s1 - s0) >> (4 - t.siz)) + 1;
    e.rows = 1;
    e.src = texture.address + ((s0 << texture.siz) >> 1) + e.rowBytes * t0;
    e.bytes = uint64_t(e.units) * 8;
    e.tmemWords = (e.units * (isRGBA32(t) ? 4 : 8)) >> 3;
    return e;
}

LoadExtent tlutExtent(const LoadTile &t, const LoadTexture &texture) {
    LoadExtent e;
    const uint32_t s0 = t.uls >> 2, t0 = t.ult >> 2, s1 = t.lrs >> 2, t1 = t.lrt >> 2;
    e.rowBytes = (uint32_t(texture.width) << texture.siz) >> 1;
    e.units = s1 - s0 + 1;
    e.rows = t1 - t0 + 1;
    e.src = texture.address + ((s0 << texture.siz) >> 1) + e.rowBytes * t0;
    e.bytes = uint64_t(e.rowBytes) * (e.rows - 1) + uint64_t(e.units) * 8;
    e.tmemWords = uint32_t((uint64_t(t.line) * 32 * (e.rows - 1) + uint64_t(e.units) * (isRGBA32(t) ? 1 : 2)) >> 3);
    return e;
}

// Whole-texel corners in order: anything else would count rows or entries
// down through zero into a huge unsigned loop.
bool tileCornersOrdered(uint16_t uls, uint16_t ult, uint16_t lrs, uint16_t lrt) {
    return lrs >= uls && (lrt >> 2) >= (ult >> 2);
}

uint32_t endOf(const LoadExtent &e) { return uint32_t(std::min<uint64_t>(uint64_t(e.src) + e.bytes, UINT32_MAX)); }

enum ReplayVariant { ReplayTile, ReplayTileRGBA32, ReplayBlock, ReplayBlockRGBA32, ReplayTLUT, ReplayTLUTRGBA32 };

} // namespace

// Command-time phase.

void RDP::storeLoadSizes(uint8_t tile, uint16_t uls, uint16_t ult, uint16_t lrs, uint16_t lrt) {
    LoadTile &t = tiles[tile & 7];
    t.uls = uls;
    t.ult = ult;
    t.lrs = lrs;
    t.lrt = lrt;
}

bool RDP::loadWarningsOn() const {
    return state->external.userConfig != nullptr && state->external.userConfig->developerMode;
}

void RDP::warnLoad(CommandWarning warning) {
    Workload &w = state->currentWorkload();
    warning.type = CommandWarning::Load;
    warning.indices[0] = uint32_t(w.drawData.loadOperations.size());
    w.commandWarnings.push_back(std::move(warning));
}

void RDP::appendLoadOperation(uint32_t type, uint8_t tile, uint16_t uls, uint16_t ult, uint16_t lrs, uint16_t lrt) {
    LoadOperation operation;
    operation.type = type;
    operation.tile = tiles[tile & 7];
    operation.texture = texture;
    operation.tileIndex = tile & 7;
    operation.uls = uls;
    operation.ult = ult;
    operation.lrs = lrs;
    operation.lrt = lrt;
    state->currentWorkload().drawData.loadOperations.push_back(operation);
    markAttribute(DrawAttribute::Texture);
}

void RDP::loadTile(uint8_t tile, uint16_t uls, uint16_t ult, uint16_t lrs, uint16_t lrt) {
    storeLoadSizes(tile, uls, ult, lrs, lrt);
    if (!state->roomForLoad()) {
        return;
    }
    if (!tileCornersOrdered(uls, ult, lrs, lrt)) {
        return;
    }
    const LoadTile &t = tiles[tile & 7];
    if (loadWarningsOn() && t.siz != texture.siz) {
        warnLoad(CommandWarning::format(
            "Load Operation #%u: RDP::loadTile called with texture image siz %u and tile descriptor #%u with siz %u. "
            "Pixel size mismatch might not work correctly.",
            uint32_t(state->currentWorkload().drawData.loadOperations.size()), uint32_t(texture.siz),
            uint32_t(tile & 7), uint32_t(t.siz)));
    }
    loadTileOperation(t, texture, true);
    appendLoadOperation(LoadOperation::Tile, tile, uls, ult, lrs, lrt);
}

void RDP::loadBlock(uint8_t tile, uint16_t uls, uint16_t ult, uint16_t lrs, uint16_t dxt) {
    storeLoadSizes(tile, uls, ult, lrs, dxt);
    if (!state->roomForLoad()) {
        return;
    }
    if (lrs < uls || lrs >= 2048) {
        return;
    }
    const LoadTile &t = tiles[tile & 7];
    if (loadWarningsOn() && t.siz != texture.siz) {
        warnLoad(CommandWarning::format(
            "Load Operation #%u: RDP::loadBlock called with texture image siz %u and tile descriptor #%u with siz %u. "
            "Pixel size mismatch might not work correctly.",
            uint32_t(state->currentWorkload().drawData.loadOperations.size()), uint32_t(texture.siz),
            uint32_t(tile & 7), uint32_t(t.siz)));
    }
    loadBlockOperation(t, texture, true);
    appendLoadOperation(LoadOperation::Block, tile, uls, ult, lrs, dxt);
}

void RDP::loadTLUT(uint8_t tile, uint16_t uls, uint16_t ult, uint16_t lrs, uint16_t lrt) {
    storeLoadSizes(tile, uls, ult, lrs, lrt);
    if (!state->roomForLoad()) {
        return;
    }
    const LoadTile &t = tiles[tile & 7];
    if (trace && (traceTLUTs++ % 200) == 0) {
        fprintf(stderr, "[qrv][loadtlut#%d] tile=%d uls=%d lrs=%d (tmem=0x%X)\n", traceTLUTs, int(tile & 7),
                int(uls >> 2), int(lrs >> 2), uint32_t(t.tmem) * 8);
    }
    // Entry and row counts of zero or less would loop over huge counts.
    if ((lrs >> 2) < (uls >> 2) || (lrt >> 2) < (ult >> 2)) {
        return;
    }
    if (loadWarningsOn()) {
        const uint32_t index = uint32_t(state->currentWorkload().drawData.loadOperations.size());
        if (texture.siz != 2) {
            warnLoad(CommandWarning::format(
                "Load Operation #%u: RDP::loadTLUT called with incorrect texture image siz %u. Loading TLUTs that "
                "don't use 16-bit formats might not work correctly.",
                index, uint32_t(texture.siz)));
        }
        if (t.siz != 0) {
            warnLoad(CommandWarning::format(
                "Load Operation #%u: RDP::loadTLUT called with incorrect tile descriptor #%u with siz %u. Loading "
                "TLUTs that don't use 4-bit formats as their tile size might not work correctly.",
                index, uint32_t(tile & 7), uint32_t(t.siz)));
        }
    }
    loadTLUTOperation(t, texture, true);
    appendLoadOperation(LoadOperation::TLUT, tile, uls, ult, lrs, lrt);
}

// Framebuffer checks.

void RDP::checkFramebufferOverlap(uint32_t tmemStart, uint32_t tmemWords, uint32_t tmemMask, uint32_t start,
                                  uint32_t end, uint32_t lineTexels, uint32_t rows, bool rgba32, bool makeTileCopy) {
    FramebufferManager &manager = state->framebufferManager;
    Framebuffer *fb = manager.findMostRecentContaining(start, end);
    if (fb == nullptr || !state->emulatorConfig().framebuffer.copyWithGPU) {
        return;
    }
    FramebufferTile tile;
    bool tiled = makeTileCopy && manager.makeFramebufferTile(*fb, start, end, lineTexels, rows, tile, rgba32);
    if (tiled) {
        // A tile this framebuffer already copied this frame reuses its copy;
        // past the frame's limit a new one is sampled without a copy.
        const bool cached = fb->tileCopyIdsUsedTimestamp == manager.usedTimestamp &&
                            fb->tileCopyIdsWriteTimestamp == fb->lastWriteTimestamp &&
                            fb->tileCopyIds.count(tile.hash()) != 0;
        tiled = cached || state->roomForTileCopy();
    }
    const uint64_t fbEnd = uint64_t(fb->addressStart) + uint64_t(fb->imageRowBytes(fb->width)) * fb->height;
    const bool overlap = fb->addressStart < end && fbEnd > start;
    const uint32_t words = std::min(tmemWords, 512u);
    if (!tiled) {
        manager.insertRegionsTMEM(fb->addressStart, tmemStart, words, tmemMask, rgba32, overlap, nullptr);
        return;
    }
    manager.insertRegionsTMEM(fb->addressStart, tmemStart, words, tmemMask, rgba32, overlap, &regionIterators);
    // A framebuffer's cache of tile copies lasts one frame and one write.
    if (fb->tileCopyIdsUsedTimestamp != manager.usedTimestamp ||
        fb->tileCopyIdsWriteTimestamp != fb->lastWriteTimestamp) {
        fb->tileCopyIds.clear();
        fb->tileCopyIdsUsedTimestamp = manager.usedTimestamp;
        fb->tileCopyIdsWriteTimestamp = fb->lastWriteTimestamp;
    }
    const uint64_t hash = tile.hash();
    uint64_t id;
    if (const auto it = fb->tileCopyIds.find(hash); it != fb->tileCopyIds.end()) {
        id = it->second;
    } else {
        id = manager.findTileCopyId(tile.right - tile.left, tile.bottom - tile.top);
        state->pendingFramebufferOperations.push_back(FramebufferManager::makeTileCopyTMEM(id, tile));
        fb->tileCopyIds.emplace(hash, id);
    }
    for (uint32_t handle : regionIterators) {
        FramebufferManager::RegionTMEM &region = manager.regionsTMEM[handle];
        region.tile = tile;
        region.tileCopyId = id;
    }
}

void RDP::loadTileOperation(const LoadTile &t, const LoadTexture &texture, bool checkOnly) {
    if (!checkOnly) {
        replayLoadOperation(LoadOperation{LoadOperation::Tile, t, 0, texture, 0, 0, t.uls, t.ult, t.lrs, t.lrt, 0});
        return;
    }
    const LoadExtent e = tileExtent(t, texture);
    const bool rgba32 = isRGBA32(t);
    const uint32_t mask = rgba32 ? 255 : 511;
    const uint32_t end = endOf(e);
    checkImageOverlap(e.src, uint64_t(e.src) + e.bytes);
    state->framebufferManager.discardRegionsTMEM(t.tmem, e.tmemWords, mask, rgba32);
    checkFramebufferOverlap(t.tmem, e.tmemWords, mask, e.src, end, uint32_t(t.line) << (4 + (rgba32 ? 1 : 0) - t.siz),
                            e.rows, rgba32, true);
}

void RDP::loadBlockOperation(const LoadTile &t, const LoadTexture &texture, bool checkOnly) {
    if (!checkOnly) {
        replayLoadOperation(LoadOperation{LoadOperation::Block, t, 0, texture, 0, 0, t.uls, t.ult, t.lrs, t.lrt, 0});
        return;
    }
    const LoadExtent e = blockExtent(t, texture);
    const bool rgba32 = isRGBA32(t);
    const uint32_t mask = rgba32 ? 255 : 511;
    checkImageOverlap(e.src, uint64_t(e.src) + e.bytes);
    state->framebufferManager.discardRegionsTMEM(t.tmem, e.tmemWords, mask, rgba32);
    checkFramebufferOverlap(t.tmem, e.tmemWords, mask, e.src, endOf(e), 0, 0, rgba32, true);
}

void RDP::loadTLUTOperation(const LoadTile &t, const LoadTexture &texture, bool checkOnly) {
    if (!checkOnly) {
        replayLoadOperation(LoadOperation{LoadOperation::TLUT, t, 0, texture, 0, 0, t.uls, t.ult, t.lrs, t.lrt, 0});
        return;
    }
    const LoadExtent e = tlutExtent(t, texture);
    const bool rgba32 = isRGBA32(t);
    const uint32_t mask = rgba32 ? 255 : 511;
    const uint32_t end = endOf(e);
    FramebufferManager &manager = state->framebufferManager;
    checkImageOverlap(e.src, uint64_t(e.src) + e.bytes);
    manager.discardRegionsTMEM(t.tmem, e.tmemWords, mask, rgba32);
    Framebuffer *fb = manager.findMostRecentContaining(e.src, end);
    if (fb != nullptr && state->emulatorConfig().framebuffer.copyWithGPU) {
        const uint64_t fbEnd = uint64_t(fb->addressStart) + uint64_t(fb->imageRowBytes(fb->width)) * fb->height;
        const bool overlap = fb->addressStart < end && fbEnd > e.src;
        manager.insertRegionsTMEM(fb->addressStart, t.tmem, std::min(e.tmemWords, 512u), mask, rgba32, overlap,
                                  nullptr);
    }
}

// Replay.

namespace {

// Operands that would count through zero were never recorded; an operation
// built by hand with them is refused here as well.
bool replayable(const LoadOperation &operation) {
    const LoadTile &t = operation.tile;
    return operation.type == LoadOperation::Block ? t.lrs >= t.uls && t.lrs < 2048
                                                  : (t.lrs >> 2) >= (t.uls >> 2) && (t.lrt >> 2) >= (t.ult >> 2);
}

LoadExtent replayExtent(const LoadOperation &operation) {
    switch (operation.type) {
    case LoadOperation::Block: return blockExtent(operation.tile, operation.texture);
    case LoadOperation::TLUT: return tlutExtent(operation.tile, operation.texture);
    default: return tileExtent(operation.tile, operation.texture);
    }
}

// Where the TMEM writes of one load go: a unit of a 32-bit load writes the
// half of its 8 bytes that its row's parity selects in each half of TMEM,
// any other unit all 8 bytes, the words swapped on odd rows. The kind is a
// template argument, picked once per load: the fuzz build compiles at -O1
// and would otherwise test it for every unit.
//
// The two 4-byte TMEM groups (byte address / 4) the unit at TMEM byte
// address d writes, and what goes into each from its source unit u.
template <bool Rgba32> void unitGroups(uint32_t d, uint32_t parity, uint32_t &first, uint32_t &second) {
    const uint32_t x = parity != 0 ? 4 : 0;
    if constexpr (Rgba32) {
        first = (d ^ x) / 4;
        second = first + 512;
    } else {
        first = (d + x) / 4;
        second = (d + (4 ^ x)) / 4;
    }
}
template <bool Tlut, bool Rgba32> void unitBytes(const uint8_t *u, uint8_t *first, uint8_t *second) {
    if constexpr (Tlut) {
        // Each entry is repeated across the unit (and, 32-bit, both halves).
        const uint8_t entry[4] = {u[0], u[1], u[0], u[1]};
        std::memcpy(first, entry, 4);
        std::memcpy(second, entry, 4);
    } else if constexpr (Rgba32) {
        // R0 G0 B0 A0 R1 G1 B1 A1: red and green low, blue and alpha high.
        const uint8_t low[4] = {u[0], u[1], u[4], u[5]}, high[4] = {u[2], u[3], u[6], u[7]};
        std::memcpy(first, low, 4);
        std::memcpy(second, high, 4);
    } else {
        std::memcpy(first, u, 4);
        std::memcpy(second, u + 4, 4);
    }
}

// One palette or 32-bit unit written at TMEM byte address d on a row of
// the given parity, marking in `written` (with Mark) the two 4-byte groups
// it wrote.
template <bool Tlut, bool Rgba32, bool Mark>
inline void writeUnit(uint8_t *tmem, uint32_t d, uint32_t parity, const uint8_t *u, uint64_t *written) {
    uint32_t first, second;
    unitGroups<Rgba32>(d, parity, first, second);
    unitBytes<Tlut, Rgba32>(u, &tmem[first * 4], &tmem[second * 4]);
    if constexpr (Mark) {
        written[first / 64] |= uint64_t(1) << (first % 64);
        written[second / 64] |= uint64_t(1) << (second % 64);
    }
}

// Marks `count` 4-byte groups from group `first` (which stay inside TMEM).
inline void markGroups(uint64_t *written, uint32_t first, uint32_t count) {
    while (count > 0) {
        const uint32_t bit = first % 64, n = std::min(count, 64 - bit);
        written[first / 64] |= (n == 64 ? ~uint64_t(0) : (uint64_t(1) << n) - 1) << bit;
        first += n;
        count -= n;
    }
}

// `n` plain (not palette, not 32-bit) units from TMEM byte address d on, one
// after the other, wrapping at the end of TMEM: on an even row they lie as
// in memory, so each stretch up to the wrap is one copy; on an odd row each
// unit's words are swapped. Returns where the next unit goes.
template <bool Mark>
uint32_t writePlainUnits(uint8_t *tmem, uint32_t d, uint32_t parity, const uint8_t *u, uint32_t n, uint64_t *written) {
    constexpr uint32_t size = 4096;
    while (n > 0) {
        const uint32_t k = std::min(n, (size - d) / 8);
        if (parity == 0) {
            std::memcpy(&tmem[d], u, size_t(k) * 8);
        } else {
            for (uint32_t j = 0; j < k; j++) {
                uint32_t first, second;
                unitGroups<false>(d + j * 8, 1, first, second);
                unitBytes<false, false>(u + j * 8, &tmem[first * 4], &tmem[second * 4]);
            }
        }
        if constexpr (Mark) markGroups(written, d / 4, 2 * k);
        u += size_t(k) * 8;
        n -= k;
        d = (d + k * 8) & (size - 1);
    }
    return d;
}

// A block's source is read whole and a tile's a row at a time, not unit by
// unit: the end of a frame replays a full TMEM for every draw. Plain units
// go a stretch at a time: a tile row, or a block's units between two line
// jumps. A tile or palette load is written from row `firstRow` and, in each
// row, from unit `firstUnit` on (the units before are all written over later).
template <bool Tlut, bool Rgba32, bool Mark>
void writeUnitsInOrder(uint8_t *tmem, const GuestBytes &guest, const LoadOperation &operation, const LoadExtent &e,
                       uint64_t *written, uint32_t firstRow, uint32_t firstUnit) {
    constexpr uint32_t step = Rgba32 ? 4 : 8, mask = Rgba32 ? 0x7FF : 0xFFF, sourceUnit = Tlut ? 2 : 8;
    constexpr uint32_t MaxSourceBytes = 2048 * 8;
    uint8_t source[MaxSourceBytes];
    const LoadTile &t = operation.tile;
    const uint32_t line = uint32_t(t.line) * 8;
    uint32_t rowStart = (uint32_t(t.tmem) * 8) & (mask & ~7u);
    if (operation.type == LoadOperation::Block) {
        guest.read(e.src, source, size_t(e.units) * 8);
        uint32_t d = rowStart, parity = 0, counter = 0;
        const uint32_t dxt = operation.lrt;
        if constexpr (!Tlut && !Rgba32) {
            for (uint32_t i = 0; i < e.units;) {
                // The counter passes 2048 after the k-th unit from here.
                const uint32_t k = dxt == 0 ? e.units - i : std::min(e.units - i, (2048 - counter + dxt - 1) / dxt);
                d = writePlainUnits<Mark>(tmem, d, parity, source + size_t(i) * 8, k, written);
                for (counter += k * dxt; counter >= 2048; counter -= 2048) {
                    d = (d + line) & mask;
                    parity ^= 1;
                }
                i += k;
            }
        } else {
            for (uint32_t i = 0; i < e.units; i++) {
                writeUnit<Tlut, Rgba32, Mark>(tmem, d, parity, source + size_t(i) * 8, written);
                counter += dxt;
                while (counter >= 2048) {
                    counter -= 2048;
                    d = (d + line) & mask;
                    parity ^= 1;
                }
                d = (d + step) & mask;
            }
        }
        return;
    }
    const uint32_t stride = Tlut ? line * 4 : line;
    const uint32_t units = e.units - firstUnit;
    uint64_t src = e.src + uint64_t(firstRow) * e.rowBytes + uint64_t(firstUnit) * sourceUnit;
    rowStart = uint32_t((uint64_t(rowStart) + uint64_t(firstRow) * stride) & (mask & ~7u));
    for (uint32_t r = firstRow; r < e.rows; r++) {
        guest.read(src, source, size_t(units) * sourceUnit);
        uint32_t d = (rowStart + firstUnit * step) & mask;
        if constexpr (!Tlut && !Rgba32) {
            writePlainUnits<Mark>(tmem, d, r & 1, source, units, written);
        } else {
            for (uint32_t i = 0; i < units; i++) {
                writeUnit<Tlut, Rgba32, Mark>(tmem, d, r & 1, source + size_t(i) * sourceUnit, written);
                d = (d + step) & mask;
            }
        }
        rowStart = (rowStart + stride) & (mask & ~7u);
        src += e.rowBytes;
    }
}

// One load of a replay walked last first (see `RDP::replayLoadOperations`):
// each 4-byte group not yet in `written` takes the first unit met that
// writes it. Returns how many groups are still unwritten.
template <bool Tlut, bool Rgba32>
uint32_t fillUnwritten(uint8_t *tmem, const GuestBytes &guest, const LoadOperation &operation, uint64_t *written,
                       uint32_t left) {
    const LoadTile &t = operation.tile;
    const bool block = operation.type == LoadOperation::Block;
    const LoadExtent e = replayExtent(operation);
    constexpr uint32_t step = Rgba32 ? 4 : 8, mask = Rgba32 ? 0x7FF : 0xFFF, sourceUnit = Tlut ? 2 : 8;
    constexpr uint32_t slots = (mask + 1) / step;
    const uint32_t line = uint32_t(t.line) * 8;
    const uint32_t rowStart = (uint32_t(t.tmem) * 8) & (mask & ~7u);
    const auto isWritten = [&](uint32_t group) { return ((written[group / 64] >> (group % 64)) & 1) != 0; };
    const auto take = [&](uint32_t group, const uint8_t *bytes) {
        if (isWritten(group)) return;
        written[group / 64] |= uint64_t(1) << (group % 64);
        left--;
        std::memcpy(&tmem[group * 4], bytes, 4);
    };
    const auto write = [&](uint32_t d, uint32_t parity, uint64_t from) {
        uint32_t first, second;
        unitGroups<Rgba32>(d, parity, first, second);
        if (isWritten(first) && isWritten(second)) return;
        uint8_t u[8], a[4], b[4];
        guest.read(from, u, sourceUnit);
        unitBytes<Tlut, Rgba32>(u, a, b);
        take(first, a);
        take(second, b);
    };
    // A stretch of n units (at most `slots`) one after the other from TMEM
    // byte address d, on a row of the given parity, their source from
    // `from` on. No two of its units write the same group, so the units to
    // write are found from the groups of its span not yet taken, a word of
    // `written` at a time: a list may load the same few lines of TMEM, or
    // rows that overlap all but one unit, thousands of times a frame. A
    // 32-bit unit writes a group in each half, picked within its 8-byte pair
    // by the parity, so its whole pairs are looked at.
    const auto fillStretch = [&](uint32_t d, uint32_t n, uint32_t parity, uint64_t from) {
        constexpr uint32_t size = Rgba32 ? 512 : 1024; // the groups a unit's first group ranges over
        const uint32_t x = parity != 0 ? 4 : 0;
        const uint32_t first = Rgba32 ? (d & ~7u) / 4 : d / 4;
        const uint64_t bytes = Rgba32 ? (uint64_t(d & 7) + uint64_t(n) * 4 + 7) & ~uint64_t(7) : uint64_t(n) * 8;
        const uint32_t count = uint32_t(std::min<uint64_t>(bytes / 4, size));
        for (uint32_t k = 0; k < count && left > 0;) {
            const uint32_t g = (first + k) % size, bit = g % 64;
            const uint32_t m = std::min({count - k, 64 - bit, size - g});
            const uint64_t span = (m == 64 ? ~uint64_t(0) : (uint64_t(1) << m) - 1) << bit;
            const uint64_t taken = Rgba32 ? written[g / 64] & written[g / 64 + 8] : written[g / 64];
            for (uint64_t open = ~taken & span; open != 0; open &= open - 1) {
                const uint32_t group = (g & ~63u) + uint32_t(__builtin_ctzll(open));
                const uint32_t unit = Rgba32 ? (group * 4) ^ x : group * 4 & ~7u;
                const uint32_t i = ((unit - d) & mask) / step;
                if (i < n) write(unit, parity, from + uint64_t(i) * sourceUnit);
            }
            k += m;
        }
    };
    if (block) {
        // Before unit i the line counter has passed 2048 (i x dxt) / 2048
        // times, each a jump of one line that flips the row parity. The
        // units between two jumps lie one after the other; past `slots` of
        // them they wrap onto themselves, and only the last `slots` stay.
        const uint32_t dxt = operation.lrt;
        for (uint32_t end = e.units; end > 0 && left > 0;) {
            const uint32_t jumps = uint32_t((uint64_t(end - 1) * dxt) >> 11);
            const uint32_t begin = dxt == 0 ? 0 : uint32_t((uint64_t(jumps) * 2048 + dxt - 1) / dxt);
            const uint32_t from = std::max(begin, end > slots ? end - slots : 0);
            fillStretch((rowStart + from * step + jumps * line) & mask, end - from, jumps & 1,
                        uint64_t(e.src) + uint64_t(from) * 8);
            end = begin;
        }
        return left;
    }
    const uint32_t stride = Tlut ? line * 4 : line;
    const uint32_t firstUnit = e.units > slots ? e.units - slots : 0; // a row wraps onto itself past `slots`
    // Row r + repeat starts where row r starts, with the same parity, and
    // so writes over all of it: only the last `repeat` rows are walked.
    const uint32_t wrap = stride % (mask + 1);
    const uint32_t period = wrap == 0 ? 1 : (mask + 1) / std::gcd(wrap, mask + 1);
    const uint32_t repeat = period % 2 == 0 ? period : 2 * period;
    const uint32_t lowestRow = e.rows > repeat ? e.rows - repeat : 0;
    for (uint32_t r = e.rows; r-- > lowestRow && left > 0;) {
        const uint32_t start = uint32_t((uint64_t(rowStart) + uint64_t(r) * stride) & (mask & ~7u));
        fillStretch((start + firstUnit * step) & mask, e.units - firstUnit, r & 1,
                    e.src + uint64_t(r) * e.rowBytes + uint64_t(firstUnit) * sourceUnit);
    }
    return left;
}

} // namespace

void RDP::replayLoadOperation(const LoadOperation &operation) { replayLoadOperations(&operation, 1); }

bool RDP::writeInOrder(const GuestBytes &guest, const LoadOperation &operation, uint64_t *written) {
    const LoadTile &t = operation.tile;
    const bool block = operation.type == LoadOperation::Block, tlut = operation.type == LoadOperation::TLUT;
    const bool rgba32 = isRGBA32(t);
    const LoadExtent e = replayExtent(operation);
    const uint32_t step = rgba32 ? 4 : 8, mask = rgba32 ? 0x7FF : 0xFFF, slots = (mask + 1) / step;
    uint32_t firstRow = 0, firstUnit = 0;
    if (block) {
        if (e.units > 2048) return false;
    } else if (uint64_t(e.rows) * e.units > slots) {
        // A row of at least `slots` units (texels' words or palette
        // entries) writes all of TMEM, so the last row's last `slots` units
        // are all that stays of the load.
        if (e.units < slots) return false;
        firstRow = e.rows - 1;
        firstUnit = e.units - slots;
    }
    const auto write = [&](auto mark) {
        constexpr bool Mark = decltype(mark)::value;
        if (tlut) {
            rgba32 ? writeUnitsInOrder<true, true, Mark>(tmem, guest, operation, e, written, firstRow, firstUnit)
                   : writeUnitsInOrder<true, false, Mark>(tmem, guest, operation, e, written, firstRow, firstUnit);
        } else {
            rgba32 ? writeUnitsInOrder<false, true, Mark>(tmem, guest, operation, e, written, firstRow, firstUnit)
                   : writeUnitsInOrder<false, false, Mark>(tmem, guest, operation, e, written, firstRow, firstUnit);
        }
    };
    written != nullptr ? write(std::true_type{}) : write(std::false_type{});
    return true;
}

void RDP::replayLoadOperations(const LoadOperation *operations, size_t count) {
    const GuestBytes guest{state->rdram, state->rdramSize}; // past its end: zero
    if (trace) {
        for (size_t n = 0; n < count; n++) {
            const LoadOperation &operation = operations[n];
            if (!replayable(operation)) continue;
            const bool block = operation.type == LoadOperation::Block, tlut = operation.type == LoadOperation::TLUT;
            const int variant = (block ? ReplayBlock : tlut ? ReplayTLUT : ReplayTile) + (isRGBA32(operation.tile) ? 1 : 0);
            if ((traceReplays[variant]++ % 500) == 0) {
                const LoadExtent e = replayExtent(operation);
                uint32_t sum = 0;
                for (uint32_t i = 0; i < 256; i++) sum += guest.byteAt(uint64_t(e.src) + i);
                fprintf(stderr, "[qrv][tmemload#%d] src=0x%X words=%u rows=%u first256sum=0x%X\n", traceReplays[variant],
                        e.src, e.units, e.rows, sum);
            }
        }
    }

    // The last load is written in order, its source read in bulk (the end
    // of a frame replays a full TMEM for every draw): a block load has at
    // most 2048 units, a tile or palette load is taken here when it fits in
    // TMEM, and one with rows as wide as TMEM by its last row. The groups it
    // wrote are marked; the earlier loads fill only what it left.
    uint64_t written[1024 / 64] = {};
    uint32_t left = 1024;
    while (count > 0 && !replayable(operations[count - 1])) count--;
    if (count == 0) return;
    if (writeInOrder(guest, operations[count - 1], count > 1 ? written : nullptr)) {
        if (--count == 0) return;
        for (uint64_t bits : written) left -= uint32_t(__builtin_popcountll(bits));
    }

    // Later units overwrite earlier ones: loads, rows and units are walked
    // last first and each 4-byte group of TMEM takes the first unit met
    // that writes it, which leaves TMEM as writing every unit in order
    // would, at one write per group. A list may ask for 1024 rows of 512
    // units a load, and thousands of loads between two draws.
    for (size_t n = count; n-- > 0 && left > 0;) {
        const LoadOperation &operation = operations[n];
        if (!replayable(operation)) continue;
        const bool tlut = operation.type == LoadOperation::TLUT, rgba32 = isRGBA32(operation.tile);
        if (tlut) {
            left = rgba32 ? fillUnwritten<true, true>(tmem, guest, operation, written, left)
                          : fillUnwritten<true, false>(tmem, guest, operation, written, left);
        } else {
            left = rgba32 ? fillUnwritten<false, true>(tmem, guest, operation, written, left)
                          : fillUnwritten<false, false>(tmem, guest, operation, written, left);
        }
    }
}

// Checks before background loads.

bool RDP::loadTileCopyCheck(uint8_t tile, uint16_t uls, uint16_t ult, uint16_t lrs, uint16_t lrt) {
    if (!tileCornersOrdered(uls, ult, lrs, lrt) || !state->emulatorConfig().framebuffer.copyWithGPU) {
        return false;
    }
    LoadTile t = tiles[tile & 7];
    t.uls = uls;
    t.ult = ult;
    t.lrs = lrs;
    t.lrt = lrt;
    const LoadExtent e = tileExtent(t, texture);
    const uint32_t end = endOf(e);
    checkImageOverlap(e.src, uint64_t(e.src) + e.bytes);
    FramebufferManager &manager = state->framebufferManager;
    const Framebuffer *fb = manager.findMostRecentContaining(e.src, end);
    if (fb == nullptr) {
        return false;
    }
    const bool rgba32 = isRGBA32(t);
    FramebufferTile scratch;
    return manager.makeFramebufferTile(*fb, e.src, end, uint32_t(t.line) << (4 + (rgba32 ? 1 : 0) - t.siz), e.rows,
                                       scratch, rgba32);
}

bool RDP::loadTileReplacementCheck(uint8_t tile, uint16_t uls, uint16_t ult, uint16_t lrs, uint16_t lrt, uint8_t a,
                                   uint8_t b, uint16_t c, uint16_t d, uint64_t &hash) {
    if (!tileCornersOrdered(uls, ult, lrs, lrt)) {
        return false;
    }
    LoadTile t = tiles[tile & 7];
    t.uls = uls;
    t.ult = ult;
    t.lrs = lrs;
    t.lrt = lrt;
    const LoadExtent e = tileExtent(t, texture);
    // The bytes as they lie in guest memory, as far as guest memory goes.
    const uint64_t available = e.src < state->rdramSize ? state->rdramSize - e.src : 0;
    const size_t bytes = size_t(std::min<uint64_t>(e.bytes, available));
    XXH3_state_t hasher;
    XXH3_INITSTATE(&hasher);
    XXH3_64bits_reset_withSeed(&hasher, 0);
    XXH3_64bits_update(&hasher, bytes > 0 ? state->rdram + e.src : nullptr, bytes);
    const uint8_t tail[6] = {a, b, uint8_t(c), uint8_t(c >> 8), uint8_t(d), uint8_t(d >> 8)};
    XXH3_64bits_update(&hasher, tail, sizeof(tail));
    hash = XXH3_64bits_digest(&hasher);
    return state->hasReplacement(hash);
}

} // namespace Lumir
