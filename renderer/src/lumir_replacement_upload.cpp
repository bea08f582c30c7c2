// Recording the uploads of texture-pack images. The layouts and every check
// of the bytes come from lumir_replacement_image; this file creates the GPU
// objects, fills the staging buffer and records the copies. The caller owns
// the command list (begun before, ended and submitted after) and keeps the
// staging buffer alive until the GPU has finished with it.
#include <algorithm>
#include <cstring>

#include "lumir/lumir_replacement_image.h"
#include "lumir/lumir_texture_cache.h"

namespace Lumir {

namespace RenderBarrierStage = orvane::RenderBarrierStage;
using orvane::RenderTextureCopyLocation;
using orvane::RenderTextureLayout;

namespace {

// The lock is taken only for pool allocations, and lives until the function returns so that it
// covers createBuffer. A null mutex means no locking, and a null pool allocates straight from the
// device. A size of 0 is raised to 1. The result may be null, which the callers test.
std::unique_ptr<orvane::RenderBuffer> createStaging(orvane::RenderDevice *device, uint64_t size,
                                                    orvane::RenderPool *pool, std::mutex *mutex) {
    const orvane::RenderBufferDesc desc = orvane::RenderBufferDesc::UploadBuffer(std::max<uint64_t>(size, 1));
    if (pool == nullptr) return device->createBuffer(desc);
    std::unique_lock<std::mutex> lock;
    if (mutex != nullptr) lock = std::unique_lock<std::mutex>(*mutex);
    return pool->createBuffer(desc);
}

// The descriptive fields are filled in even when creation fails, so the return value is what tells
// whether a GPU texture exists. memorySize is left to upload, which sets it once the staging
// buffer is filled.
bool createTexture(Texture *texture, orvane::RenderDevice *device, const ReplacementImageLayout &layout) {
    orvane::RenderTextureDesc desc = orvane::RenderTextureDesc::Texture2D(
        layout.width, layout.height, uint32_t(layout.levels.size()), layout.format);
    // Texture2D only supplies the starting description; the layout has the final say on the
    // dimension.
    desc.dimension = layout.dimension;
    texture->texture = device->createTexture(desc);
    texture->format = layout.format;
    texture->width = layout.width;
    texture->height = layout.height;
    texture->mipmaps = uint32_t(layout.levels.size());
    return texture->texture != nullptr;
}

// Zero-filled staging with each level's source rows at their pitch.
bool fillStaging(orvane::RenderBuffer *buffer, const ReplacementImageLayout &layout, const uint8_t *bytes) {
    auto *staging = static_cast<uint8_t *>(buffer->map());
    if (staging == nullptr) return false;
    std::memset(staging, 0, layout.size);
    for (const ReplacementImageLevel &level : layout.levels) {
        const uint8_t *source = bytes + level.sourceOffset;
        uint8_t *destination = staging + level.offset;
        // Matching pitches allow one copy for the whole level. Otherwise rows are placed singly:
        // with 400 source bytes per row and a pitch of 512, row 2 is read at 800 and written at
        // 1024, and the 112 bytes after each row keep the zeros from the memset. The 64-bit casts
        // keep these products from overflowing 32 bits.
        if (level.sourceRowBytes == level.rowPitch) {
            std::memcpy(destination, source, uint64_t(level.rowPitch) * level.sourceRows);
        } else {
            for (uint32_t row = 0; row < level.sourceRows; row++) {
                std::memcpy(destination + uint64_t(row) * level.rowPitch,
                            source + uint64_t(row) * level.sourceRowBytes, level.sourceRowBytes);
            }
        }
    }
    buffer->unmap();
    return true;
}

// The barrier must come first, as copies need the texture in COPY_DEST. It is also left in that
// layout, since no later transition is recorded here. A level's index in the layout doubles as its
// mip index.
void recordCopies(orvane::RenderCommandList *commandList, const orvane::RenderTexture *texture,
                  const orvane::RenderBuffer *buffer, const ReplacementImageLayout &layout) {
    const orvane::RenderTextureBarrier barrier{texture, RenderTextureLayout::COPY_DEST};
    commandList->barriers(RenderBarrierStage::COPY, nullptr, 0, &barrier, 1);
    for (uint32_t i = 0; i < layout.levels.size(); i++) {
        const ReplacementImageLevel &level = layout.levels[i];
        commandList->copyTextureRegion(
            RenderTextureCopyLocation::Subresource(texture, i),
            RenderTextureCopyLocation::PlacedFootprint(buffer, layout.format, level.width, level.height, 1,
                                                       level.rowWidth, level.offset));
    }
}

// Commands are recorded last, after everything that can fail, so a false return leaves nothing in
// the command list that refers to the released texture or buffer. Assigning uploadBuffer destroys
// whatever buffer it held before, so the caller must not pass one the GPU is still reading. The
// source bytes are needed only during the call, because they are copied into staging.
bool upload(Texture *texture, orvane::RenderDevice *device, orvane::RenderCommandList *commandList,
            const uint8_t *bytes, const ReplacementImageLayout &layout,
            std::unique_ptr<orvane::RenderBuffer> &uploadBuffer, orvane::RenderPool *pool, std::mutex *mutex,
            std::string &error) {
    uploadBuffer = createStaging(device, layout.size, pool, mutex);
    if (uploadBuffer == nullptr || !createTexture(texture, device, layout) ||
        !fillStaging(uploadBuffer.get(), layout, bytes)) {
        error = "the GPU could not hold the image";
        texture->texture.reset();
        uploadBuffer.reset();
        return false;
    }
    // This is the staging size, row padding included, and it is the figure ReplacementMap adds to
    // and subtracts from its pool counters.
    texture->memorySize = layout.size;
    recordCopies(commandList, texture->texture.get(), uploadBuffer.get(), layout);
    return true;
}

} // namespace

// Zero stands for "no value given": a null device, a reported size of 0 or a pool of 0 bytes each
// leave the matching default of ReplacementImageLimits in place.
ReplacementImageLimits TextureCache::replacementImageLimits(const orvane::RenderDevice *device, uint64_t poolBytes) {
    ReplacementImageLimits limits;
    const uint32_t deviceLimit = device != nullptr ? device->getCapabilities().maxTextureSize : 0;
    if (deviceLimit != 0) limits.maxDimension = deviceLimit;
    if (poolBytes != 0) limits.maxBytes = poolBytes;
    return limits;
}

// rowPitch describes the source rows. No byte count is passed, so the caller must make sure that
// bytes covers every row the layout reads.
bool TextureCache::setRGBA32(Texture *texture, orvane::RenderDevice *device, orvane::RenderCommandList *commandList,
                             const uint8_t *bytes, uint32_t width, uint32_t height, uint32_t rowPitch,
                             std::unique_ptr<orvane::RenderBuffer> &uploadBuffer, orvane::RenderPool *pool,
                             std::mutex *mutex, std::string &error) {
    return upload(texture, device, commandList, bytes, rgba32Layout(width, height, rowPitch), uploadBuffer, pool,
                  mutex, error);
}

bool TextureCache::setDDS(Texture *texture, orvane::RenderDevice *device, orvane::RenderCommandList *commandList,
                          const uint8_t *bytes, size_t byteCount, std::unique_ptr<orvane::RenderBuffer> &uploadBuffer,
                          orvane::RenderPool *pool, std::mutex *mutex, const ReplacementImageLimits &limits,
                          std::string &error) {
    DDSHeader header;
    ReplacementImageLayout layout;
    // The header is decoded before the layout that depends on it. If either step fails, no GPU
    // object has been created and uploadBuffer still holds what it held on entry.
    if (!decodeDDSHeader(bytes, byteCount, header, error) || !ddsLayout(header, byteCount, limits, layout, error)) {
        return false;
    }
    return upload(texture, device, commandList, bytes, layout, uploadBuffer, pool, mutex, error);
}

// The format is chosen by the leading bytes alone, not by a file name. On failure the result is
// null, error holds the reason, and the partly filled Texture is freed with its unique_ptr.
std::unique_ptr<Texture> TextureCache::loadTextureFromBytes(orvane::RenderDevice *device,
                                                            orvane::RenderCommandList *commandList,
                                                            const std::vector<uint8_t> &bytes,
                                                            std::unique_ptr<orvane::RenderBuffer> &uploadBuffer,
                                                            orvane::RenderPool *pool, std::mutex *mutex,
                                                            const ReplacementImageLimits &limits, std::string &error) {
    // The signatures as read on a little-endian machine: a PNG begins 89 50 4E 47, which loads as
    // 0x474E5089, and a DDS file begins with the characters "DDS ", which load as 0x20534444.
    constexpr uint32_t PNGMagic = 0x474E5089, DDSMagic = 0x20534444;
    if (bytes.size() < 4) {
        error = "the file is not an image";
        return nullptr;
    }
    uint32_t magic = 0;
    std::memcpy(&magic, bytes.data(), 4);
    auto texture = std::make_unique<Texture>();
    if (magic == PNGMagic) {
        std::vector<uint8_t> pixels;
        uint32_t width = 0, height = 0;
        // The limits are applied while decoding, as setRGBA32 takes none. Decoded rows are packed
        // at four bytes per pixel, so a width of 300 gives a pitch of 1200. pixels may die on
        // return because the upload has copied it by then.
        if (!decodePNG(bytes.data(), bytes.size(), limits, pixels, width, height, error) ||
            !setRGBA32(texture.get(), device, commandList, pixels.data(), width, height, width * 4, uploadBuffer,
                       pool, mutex, error)) {
            return nullptr;
        }
        return texture;
    }
    if (magic == DDSMagic) {
        if (!setDDS(texture.get(), device, commandList, bytes.data(), bytes.size(), uploadBuffer, pool, mutex, limits,
                    error)) {
            return nullptr;
        }
        return texture;
    }
    error = "the file is not an image";
    return nullptr;
}

// Uploads the whole cache from one staging buffer holding the file as it is, so each level's
// offset is used directly as a position in that buffer and no rows are rearranged. An empty cache
// that the reader accepts succeeds without touching uploadBuffer.
bool TextureCache::setLowMipCache(orvane::RenderDevice *device, orvane::RenderCommandList *commandList,
                                  const uint8_t *bytes, size_t byteCount,
                                  std::unique_ptr<orvane::RenderBuffer> &uploadBuffer,
                                  std::unordered_map<std::string, LowMipCacheTexture> &lowMipCacheTextures,
                                  uint64_t &lowMipBytes, const ReplacementImageLimits &limits, std::string &error) {
    std::vector<LowMipCacheRecord> records;
    if (!readLowMipCache(bytes, byteCount, limits, records, error)) return false;
    if (byteCount == 0) return true;
    std::unique_ptr<orvane::RenderBuffer> staging = createStaging(device, byteCount, nullptr, nullptr);
    auto *mapped = staging != nullptr ? static_cast<uint8_t *>(staging->map()) : nullptr;
    if (mapped == nullptr) {
        error = "the GPU could not hold the low-mip cache";
        return false;
    }
    std::memcpy(mapped, bytes, byteCount);
    staging->unmap();

    struct Created {
        std::string path;
        std::unique_ptr<Texture> texture;
        const LowMipCacheRecord *record;
    };
    // All textures are created before any command is recorded or the map is changed. If the third
    // of five fails, the first two are freed by their unique_ptrs, and the map, lowMipBytes and
    // command list are as before. record points into records, which must not change while these
    // entries live.
    std::vector<Created> created;
    for (const LowMipCacheRecord &record : records) {
        // The map holds raw pointers, so replacing a path already present would lose the only
        // pointer to its texture. Skipping it also keeps its bytes from being counted twice.
        if (lowMipCacheTextures.count(record.path) != 0) continue;
        auto texture = std::make_unique<Texture>();
        texture->texture = device->createTexture(
            orvane::RenderTextureDesc::Texture2D(record.width, record.height, uint32_t(record.levels.size()),
                                                 record.format));
        if (texture->texture == nullptr) {
            error = "the GPU could not hold the low-mip texture \"" + record.path + "\"";
            return false;
        }
        texture->format = record.format;
        texture->width = record.width;
        texture->height = record.height;
        texture->mipmaps = uint32_t(record.levels.size());
        texture->memorySize = record.memorySize;
        created.push_back({record.path, std::move(texture), &record});
    }
    std::vector<orvane::RenderTextureBarrier> barriers;
    for (const Created &entry : created) {
        barriers.push_back({entry.texture->texture.get(), RenderTextureLayout::COPY_DEST});
    }
    // Nothing is left to transition when every path was already cached.
    if (!barriers.empty()) {
        commandList->barriers(RenderBarrierStage::COPY, nullptr, 0, barriers.data(), uint32_t(barriers.size()));
    }
    for (Created &entry : created) {
        for (uint32_t i = 0; i < entry.record->levels.size(); i++) {
            const ReplacementImageLevel &level = entry.record->levels[i];
            commandList->copyTextureRegion(
                RenderTextureCopyLocation::Subresource(entry.texture->texture.get(), i),
                RenderTextureCopyLocation::PlacedFootprint(staging.get(), entry.record->format, level.width,
                                                           level.height, 1, level.rowWidth, level.offset));
        }
        lowMipBytes += entry.texture->memorySize;
        // Ownership passes to the map here as a raw pointer; ReplacementMap::clear later puts such
        // pointers on its deletion list.
        lowMipCacheTextures[entry.path] = LowMipCacheTexture{entry.texture.release(), false};
    }
    // Handed over only on success, since the recorded copies read from this buffer and it has to
    // outlive the call.
    uploadBuffer = std::move(staging);
    return true;
}

} // namespace Lumir
