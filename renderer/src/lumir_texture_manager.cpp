/*
 * Hashes texture data held in TMEM, queues an upload the first time a hash is seen, and can dump
 * the data behind it to disk. The hasher feeds texels, then palette entries, then the tile's shape
 * into one XXH3 state; its version argument selects how rows and palettes are picked. Uploads and
 * dumps keep separate sets of hashes, so forgetting an upload does not cause a second dump. The
 * JSON conversions near the end describe tiles and loads in the dumps.
 */
#include "lumir/lumir_texture_manager.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <fstream>

#include <nlohmann/json.hpp>

#define XXH_STATIC_LINKING_ONLY
#include <xxhash.h>

#include "lumir/lumir_state.h"

namespace Lumir {

namespace {

constexpr uint32_t TMEMSize = 4096;
constexpr uint32_t TMEMHalf = 2048;

// Feeds texel bytes and, when asked, marks the palette entries they name.
struct TexelFeeder {
    XXH3_state_t *state;
    const uint8_t *tmem;
    bool markPalette;
    bool nibbles;
    // One bit per palette entry, 256 in total: entry 200 is bit 8 of word 3. Feeding texels fills
    // it, so it must be read after them.
    uint64_t marked[4] = {};

    // Byte x of the run's base. Addresses past TMEM's end (the last partial
    // word of an odd row can reach up to 7 bytes beyond the addressable
    // range) wrap inside TMEM rather than read outside it.
    void feed(uint32_t address, uint32_t count) {
        while (count > 0) {
            address &= TMEMSize - 1;
            const uint32_t piece = std::min(count, TMEMSize - address);
            XXH3_64bits_update(state, tmem + address, piece);
            if (markPalette) {
                mark(tmem + address, piece);
            }
            address += piece;
            count -= piece;
        }
    }

    // A 4-bit pair names two entries, so 0x3A marks 10 and 3; otherwise the byte itself is the
    // index.
    void mark(const uint8_t *bytes, uint32_t count) {
        for (uint32_t i = 0; i < count; i++) {
            const uint8_t b = bytes[i];
            if (nibbles) {
                marked[0] |= (1ULL << (b & 0xF)) | (1ULL << (b >> 4));
            } else {
                marked[b >> 6] |= 1ULL << (b & 63);
            }
        }
    }
};

// Feeds one run of texel bytes that may wrap at the end of the addressable part of TMEM. The
// offset a must be below addressable; base selects the half.
struct RunContext {
    TexelFeeder &feeder;
    uint32_t addressable;
    uint32_t version;

    void run(uint32_t a, uint32_t base, uint32_t n, bool oddRow) {
        if (uint64_t(a) + n > addressable) {
            // The part up to the end goes first, then the rest from the start, cut at a so that no
            // byte is fed twice. With addressable 2048, a 2000 and n 100, 48 bytes come from 2000
            // and 52 from 0.
            const uint32_t k = addressable - a;
            feeder.feed(base + a, k);
            n = std::min(n - k, a);
            a = 0;
        }

        // Odd rows are stored with the 4-byte halves of each 8-byte word swapped. Whole words hold
        // the same bytes either way, but a partial last word starts in its upper half: with n 10
        // the last two bytes come from a + 12, not a + 8. This relies on a being a multiple of 8.
        if (oddRow && version >= 4) {
            const uint32_t whole = n & ~7U;
            feeder.feed(base + a, whole);
            const uint32_t r = n - whole;
            const uint32_t w = a + whole;
            if (r == 0) {
                return;
            }
            if (r <= 4) {
                feeder.feed(base + w + 4, r);
            } else {
                feeder.feed(base + w, r - 4);
                feeder.feed(base + w + 4, 4);
            }
        } else {
            feeder.feed(base + a, n);
        }
    }
};

// Writes the low byte first whatever the host's byte order, so a field adds the same bytes on
// every platform.
template <typename T> void feedValue(XXH3_state_t *state, T value) {
    uint8_t bytes[sizeof(T)];
    for (size_t i = 0; i < sizeof(T); i++) {
        bytes[i] = uint8_t(uint64_t(value) >> (8 * i));
    }
    XXH3_64bits_update(state, bytes, sizeof(T));
}

} // namespace

// The order and width of everything fed here are part of a texture's identity: changing them gives
// new hashes for the same texture. The version itself is not fed.
uint64_t TMEMHasher::hash(const uint8_t *tmem, const LoadTile &loadTile, uint16_t width, uint16_t height,
                          uint32_t tlut, uint32_t version) {
    XXH3_state_t state;
    XXH3_INITSTATE(&state);
    XXH3_64bits_reset(&state);

    const bool rgba32 = (loadTile.fmt == 0) && (loadTile.siz == 3);
    // RGBA32 texels are split across the two halves of TMEM, two bytes in each, so width 32 gives
    // 64 bytes per half.
    const uint32_t texelShift = rgba32 ? 2 : loadTile.siz;
    const uint32_t shiftedWidth = uint32_t(width) << texelShift;
    // The shifted width counts half bytes: 32 texels of 16 bits are 32 << 2 = 128, or 64 bytes. A
    // single 4-bit texel would round down to 0, hence the minimum of one.
    const uint32_t rowBytes = (shiftedWidth < 3) ? 1 : (shiftedWidth >> 1);
    const uint32_t lineBytes = uint32_t(loadTile.line) * 8;
    const bool usesPalette = (tlut != 0);
    // With a palette the upper half holds colours, so from version 3 texel addresses wrap at 2048
    // instead of running into it. Both sizes are powers of two, which the mask relies on.
    const uint32_t addressable = (rgba32 || (usesPalette && version >= 3)) ? TMEMHalf : TMEMSize;
    const uint32_t mask = addressable - 1;
    const uint32_t start = (uint32_t(loadTile.tmem) * 8) & mask;

    TexelFeeder feeder{&state, tmem, usesPalette && (version >= 5), loadTile.siz == 0};
    RunContext runs{feeder, addressable, version};
    if (version < 2 || lineBytes <= rowBytes) {
        const uint32_t n = lineBytes * (uint32_t(height) - 1) + rowBytes;
        runs.run(start, 0, n, false);
        if (rgba32) {
            runs.run(start, TMEMHalf, n, false);
        }
    } else {
        const uint32_t halves = rgba32 ? 2 : 1;
        // Rows with gaps are fed one at a time, so leftover bytes between them do not alter the
        // hash.
        for (uint32_t h = 0; h < halves; h++) {
            for (uint32_t i = 0; i < height; i++) {
                runs.run((start + i * lineBytes) & mask, h * TMEMHalf, rowBytes, (i & 1) != 0);
            }
        }
    }

    if (usesPalette) {
        // A 4-bit palette number has four bits; more would point past TMEM.
        const uint32_t paletteStart = (loadTile.siz == 0) ? TMEMHalf + 128 * (loadTile.palette & 0xF) : TMEMHalf;
        // A palette entry takes 8 bytes in TMEM, so 16 entries span 128 bytes and palette 3 starts
        // at 2048 + 384.
        const uint32_t entries = (loadTile.siz == 0) ? 16 : 256;
        if (version < 5) {
            XXH3_64bits_update(&state, tmem + paletteStart, entries * 8);
        } else {
            // Runs of marked entries are contiguous bytes, so each run is fed
            // as one block.
            uint32_t e = 0;
            // Marked entries 2, 3 and 7 give 16 bytes at offset 16 and 8 bytes at offset 56.
            // Colours that no texel names stay out of the hash.
            while (e < entries) {
                if (((feeder.marked[e >> 6] >> (e & 63)) & 1) == 0) {
                    e++;
                    continue;
                }
                uint32_t end = e + 1;
                while (end < entries && ((feeder.marked[end >> 6] >> (end & 63)) & 1)) {
                    end++;
                }
                XXH3_64bits_update(&state, tmem + paletteStart + 8 * e, 8 * (end - e));
                e = end;
            }
        }
    }

    // Equal bytes drawn with another shape or format should not share a hash.
    feedValue<uint16_t>(&state, width);
    feedValue<uint16_t>(&state, height);
    feedValue<uint32_t>(&state, tlut);
    feedValue<uint16_t>(&state, loadTile.line);
    feedValue<uint8_t>(&state, loadTile.siz);
    feedValue<uint8_t>(&state, loadTile.fmt);
    return XXH3_64bits_digest(&state);
}

// Returns the hash that names the texture, whether or not this call queued it. The insertion both
// tests and records the hash, so equal content skips the queue until removeHashes drops it.
uint64_t TextureManager::uploadTexture(const State *state, const LoadTile &loadTile, TextureUploadQueue *textureCache,
                                       uint64_t creationFrame, uint16_t width, uint16_t height, uint32_t tlut) {
    const uint8_t *tmem = state->rdp->tmem;
    const uint64_t hash = TMEMHasher::hash(tmem, loadTile, width, height, tlut, TMEMHasher::CurrentHashVersion);
    if (uploadedHashes.insert(hash).second) {
        textureCache->queueGPUUploadTMEM(hash, creationFrame, tmem, TMEMSize, width, height, tlut, loadTile, true);
    }
    if (!dumpFolder.empty()) {
        dumpTexture(hash, state, loadTile, width, height, tlut);
    }
    return hash;
}

// Names a raw byte range rather than a tile. The caller's tile and tlut serve the dump and are not
// passed to the queue.
uint64_t TextureManager::uploadTMEM(const State *state, const LoadTile &loadTile, TextureUploadQueue *textureCache,
                                    uint64_t creationFrame, uint32_t byteOffset, uint32_t byteCount, uint16_t width,
                                    uint16_t height, uint32_t tlut) {
    const uint8_t *tmem = state->rdp->tmem;
    // Out-of-range requests are cut to TMEM rather than read past it.
    byteOffset = std::min(byteOffset, TMEMSize);
    // Runs after the offset is clamped, so the subtraction cannot wrap: an offset of 5000 becomes
    // 4096 and leaves 0 bytes.
    byteCount = std::min(byteCount, TMEMSize - byteOffset);
    XXH3_state_t hashState;
    XXH3_INITSTATE(&hashState);
    XXH3_64bits_reset(&hashState);
    XXH3_64bits_update(&hashState, tmem + byteOffset, byteCount);
    feedValue<uint16_t>(&hashState, uint16_t(byteOffset));
    feedValue<uint16_t>(&hashState, uint16_t(byteCount));
    const uint64_t hash = XXH3_64bits_digest(&hashState);
    if (uploadedHashes.insert(hash).second) {
        textureCache->queueGPUUploadTMEM(hash, creationFrame, tmem, TMEMSize, width, height, 0, LoadTile{}, false);
    }
    if (!dumpFolder.empty() && width >= 1 && width <= 4096 && height >= 1 && height <= 4096) {
        dumpTexture(hash, state, loadTile, width, height, tlut);
    }
    return hash;
}

// Queues a texture without source bytes under a hash the caller picks. It shares one set with the
// content hashes, so it must differ from them.
void TextureManager::uploadEmpty(const State *, TextureUploadQueue *textureCache, uint64_t creationFrame,
                                 uint16_t width, uint16_t height, uint64_t hash) {
    if (uploadedHashes.insert(hash).second) {
        textureCache->queueGPUUploadTMEM(hash, creationFrame, nullptr, 0, width, height, 0, LoadTile{}, false);
    }
}

// Lets a texture be queued again. While its hash stays in the set, later uploads return it without
// queueing anything.
void TextureManager::removeHashes(const std::vector<uint64_t> &hashes) {
    for (uint64_t hash : hashes) {
        uploadedHashes.erase(hash);
    }
}

// An empty folder turns dumping off. The record of dumped hashes is cleared when dumping goes from
// off to on, not when one folder replaces another.
void TextureManager::setDumpFolder(const std::filesystem::path &folder) {
    if (!folder.empty() && dumpFolder.empty()) {
        dumpedHashes.clear();
    }
    if (!folder.empty()) {
        // A folder that cannot be made leaves the dump files unwritten, as
        // any other write failure of a dump does.
        std::error_code error;
        std::filesystem::create_directories(folder, error);
    }
    dumpFolder = folder;
}

namespace {

// Files that cannot be written are skipped without a message: a dump is a
// best-effort developer aid and the other files are still attempted.
void writeFile(const std::filesystem::path &path, const void *bytes, size_t count) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    if (file) {
        file.write(static_cast<const char *>(bytes), std::streamsize(count));
    }
}

void writeJSON(const std::filesystem::path &path, const nlohmann::json &value) {
    const std::string text = value.dump(4) + "\n";
    writeFile(path, text.data(), text.size());
}

// Writes RDRAM[start, start + length) cut to guest memory: recorded loads
// can describe ranges past its end (a block load whose lrs is below its uls
// yields a negative, that is enormous, byte count).
void writeRDRAM(const std::filesystem::path &path, const State *state, uint64_t start, uint64_t length) {
    if (start >= state->rdramSize) {
        writeFile(path, nullptr, 0);
        return;
    }
    const uint64_t count = std::min<uint64_t>(length, state->rdramSize - start);
    writeFile(path, state->rdram + start, size_t(count));
}

nlohmann::json loadJSON(const LoadOperation &operation) {
    return nlohmann::json{{"texture", operation.texture},
                          {"tile", operation.tile},
                          {"type", LoadOperation::Type(operation.type)}};
}

} // namespace

// Writes the TMEM contents, the RDRAM source of texels and palette, and JSON descriptions. The
// hash is recorded before writing, so a failed write is not retried while the record lasts.
void TextureManager::dumpTexture(uint64_t hash, const State *state, const LoadTile &loadTile, uint16_t width,
                                 uint16_t height, uint32_t tlut) {
    if (!dumpedHashes.insert(hash).second) {
        return;
    }
    char baseName[64];
    std::snprintf(baseName, sizeof(baseName), "%016" PRIx64 ".v%u", hash, TMEMHasher::CurrentHashVersion);
    const std::string base = baseName;
    const auto file = [&](const char *suffix) { return dumpFolder / (base + suffix); };
    const RDP &rdp = *state->rdp;
    writeFile(file(".tmem"), rdp.tmem, TMEMSize);

    // TMEM is 512 words of 8 bytes with one recorded load each; the word where the tile starts
    // tells which load to trace.
    const LoadOperation &load = rdp.tmemLoadOperations[loadTile.tmem & 511];
    {
        const uint32_t s = load.texture.siz;
        // Sizes are worked out in half bytes, then halved: a 16-bit image 320 wide has rows of 640
        // bytes.
        const int64_t stride = (int64_t(load.texture.width) << s) >> 1;
        const int64_t x0 = (int64_t(load.tile.uls >> 2) << s) >> 1;
        int64_t start = load.texture.address;
        int64_t loadBytes = 0;
        int64_t pitch = stride;
        if (load.type == LoadOperation::Tile) {
            // Tile coordinates carry two fraction bits and the last row is included: ult 0 and lrt
            // 124 mean rows 0 to 31, so 32 strides.
            start = load.texture.address + x0 + stride * (load.tile.ult >> 2);
            loadBytes = stride * (int64_t(load.tile.lrt >> 2) - int64_t(load.tile.ult >> 2) + 1);
        } else if (load.type == LoadOperation::Block) {
            start = load.texture.address + x0 + stride * load.tile.ult;
            const int64_t texels = int64_t(load.tile.lrs) - int64_t(load.tile.uls);
            // The rasteriser's size field has two bits.
            const int shift = 4 - int(load.tile.siz & 3);
            // The shift turns texels into 8-byte words, four to a word at 16 bits: a difference of
            // 1023 gives 255 * 8 + 8 = 2048 bytes.
            loadBytes = (texels >> shift) * 8 + 8;
            pitch = std::max<int64_t>(stride, int64_t(loadTile.line) * 8);
        }
        // The comparison is unsigned: a negative count stands for a huge read,
        // which the RDRAM write below cuts to guest memory.
        const uint64_t rowBytes = (uint64_t(width) << loadTile.siz) >> 1;
        const uint64_t drawn = std::max<uint64_t>(rowBytes, uint64_t(pitch)) * height;
        const uint64_t length = std::max<uint64_t>(uint64_t(loadBytes), drawn);
        if (length != 0) {
            writeRDRAM(file(".rice.rdram"), state, uint64_t(std::max<int64_t>(start, 0)), start < 0 ? 0 : length);
            writeJSON(file(".rice.json"), loadJSON(load));
        }
    }

    if (tlut != 0) {
        // Word 256 is byte 2048 and a 4-bit palette takes 16 words, so palette 3 is word 304, the
        // same place the hasher reads.
        const uint32_t word = (loadTile.siz != 0) ? 256 : 256 + 16 * (loadTile.palette & 0xF);
        const LoadOperation &palette = rdp.tmemLoadOperations[word];
        const uint32_t s = palette.texture.siz;
        const int64_t stride = (int64_t(palette.texture.width) << s) >> 1;
        const int64_t start =
            palette.texture.address + ((int64_t(palette.tile.uls >> 2) << s) >> 1) + stride * (palette.tile.ult >> 2);
        const int64_t length = stride * (int64_t(palette.tile.lrt >> 2) - int64_t(palette.tile.ult >> 2)) +
                               (int64_t(palette.tile.lrs >> 2) - int64_t(palette.tile.uls >> 2)) * 8 + 8;
        if (length != 0) {
            writeRDRAM(file(".rice.palette.rdram"), state, uint64_t(std::max<int64_t>(start, 0)),
                       start < 0 ? 0 : uint64_t(length));
        }
        writeJSON(file(".rice.palette.json"), loadJSON(palette));
    }

    const char *tlutName = (tlut == 0x8000) ? "RGBA16" : (tlut == 0xC000) ? "IA16" : "None";
    writeJSON(file(".tile.json"),
              nlohmann::json{{"height", height}, {"tile", loadTile}, {"tlut", tlutName}, {"width", width}});
}

namespace {

// A missing key sets the field to 0 instead of keeping its old value. A value that is not a
// number, such as a string, throws.
template <typename T> void readField(const nlohmann::json &j, const char *key, T &field) {
    const auto it = j.find(key);
    field = (it == j.end()) ? T(0) : T(it->template get<int64_t>());
}

} // namespace

void to_json(nlohmann::json &j, const LoadTile &tile) {
    j = nlohmann::json{{"fmt", tile.fmt},       {"siz", tile.siz},       {"line", tile.line},   {"tmem", tile.tmem},
                       {"palette", tile.palette}, {"cms", tile.cms},     {"cmt", tile.cmt},     {"masks", tile.masks},
                       {"maskt", tile.maskt},   {"shifts", tile.shifts}, {"shiftt", tile.shiftt}, {"uls", tile.uls},
                       {"ult", tile.ult},       {"lrs", tile.lrs},       {"lrt", tile.lrt}};
}

void from_json(const nlohmann::json &j, LoadTile &tile) {
    // A lookup in a non-object finds nothing, so without this test an array would quietly read as
    // a tile of zeros.
    if (!j.is_object()) {
        throw nlohmann::json::type_error::create(302, "type must be object, but is " + std::string(j.type_name()), &j);
    }
    readField(j, "fmt", tile.fmt);
    readField(j, "siz", tile.siz);
    readField(j, "line", tile.line);
    readField(j, "tmem", tile.tmem);
    readField(j, "palette", tile.palette);
    readField(j, "cms", tile.cms);
    readField(j, "cmt", tile.cmt);
    readField(j, "masks", tile.masks);
    readField(j, "maskt", tile.maskt);
    readField(j, "shifts", tile.shifts);
    readField(j, "shiftt", tile.shiftt);
    readField(j, "uls", tile.uls);
    readField(j, "ult", tile.ult);
    readField(j, "lrs", tile.lrs);
    readField(j, "lrt", tile.lrt);
}

void to_json(nlohmann::json &j, const LoadTexture &texture) {
    j = nlohmann::json{
        {"address", texture.address}, {"fmt", texture.fmt}, {"siz", texture.siz}, {"width", texture.width}};
}

void from_json(const nlohmann::json &j, LoadTexture &texture) {
    if (!j.is_object()) {
        throw nlohmann::json::type_error::create(302, "type must be object, but is " + std::string(j.type_name()), &j);
    }
    readField(j, "address", texture.address);
    readField(j, "fmt", texture.fmt);
    readField(j, "siz", texture.siz);
    readField(j, "width", texture.width);
}

// Values other than Block and TLUT are written as Tile.
void to_json(nlohmann::json &j, const LoadOperation::Type &type) {
    j = (type == LoadOperation::Block) ? "Block" : (type == LoadOperation::TLUT) ? "TLUT" : "Tile";
}

void to_json(nlohmann::json &j, const LoadTLUT &tlut) {
    j = (tlut == LoadTLUT::RGBA16) ? "RGBA16" : (tlut == LoadTLUT::IA16) ? "IA16" : "None";
}

} // namespace Lumir
