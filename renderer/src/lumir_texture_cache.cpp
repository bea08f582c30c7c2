/*
 * Turns captured texture memory into GPU textures on a thread of its own and serves them by hash.
 * Callers queue an upload; the upload thread copies the queue, and processBatch creates the
 * textures, copies the bytes on the copy worker, decodes them on the direct worker, waits for the
 * GPU and only then adds the results to the map. The upload queue and the map have separate
 * mutexes, so lookups go on while a batch is prepared. Evicted textures are kept until the lock
 * counter falls to zero. Without both workers no GPU objects are made, but uploads still pass
 * through the queue and into the map.
 */
#include "lumir/lumir_texture_cache.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "lumir/lumir_common.h"
#include "lumir/lumir_render_worker.h"
#include "lumir/lumir_shader_library.h"

namespace Lumir {

namespace {

using namespace orvane;

// Uploads are cut to this size and each staging buffer is created with it, so the copy into a
// staging buffer always fits.
constexpr uint32_t TMEMBytes = 4096;

// These counters only number the names given to textures; being atomic, they can be shared by
// several caches.
std::atomic<uint64_t> tmemTextureCounter{0};
std::atomic<uint64_t> decodedTextureCounter{0};

} // namespace

// --- Decoding -----------------------------------------------------------

TextureDecodeCB textureDecodeConstants(const TextureUpload &upload) {
    TextureDecodeCB cb;
    cb.Resolution[0] = uint32_t(upload.width);
    cb.Resolution[1] = uint32_t(upload.height);
    cb.fmt = upload.loadTile.fmt;
    cb.siz = upload.loadTile.siz;
    // Tile addresses and line lengths count 64-bit words, while the decoder works in bytes: a tmem
    // of 256 becomes byte 2048.
    cb.address = uint32_t(upload.loadTile.tmem) * 8;
    cb.stride = uint32_t(upload.loadTile.line) * 8;
    cb.tlut = upload.tlut;
    cb.palette = upload.loadTile.palette;
    return cb;
}

// Decodes one texel on the CPU from the same constants that processBatch pushes to the decode
// shader. The result is red, green, blue and alpha, one byte each. The caller must supply all 4096
// bytes of texture memory, because addresses wrap anywhere within them.
std::array<uint8_t, 4> decodeTexelReference(const uint8_t *tmem, const TextureDecodeCB &cb, uint32_t x, uint32_t y) {
    const bool oddRow = (y & 1) != 0;
    const bool oddColumn = (x & 1) != 0;
    const bool rgba32 = (cb.fmt == 0) && (cb.siz == 3);
    const bool paletted = cb.tlut > 0;
    // A 32-bit RGBA texel is split, with two bytes in each half of texture memory, so it advances
    // through a half like a 16-bit texel.
    const uint32_t s = rgba32 ? 2 : cb.siz;
    // Shifting by the size and then halving gives the byte offset for each size. For x = 5 that is
    // 2 at 4 bits, 5 at 8 bits and 10 at 16 bits.
    const uint32_t o = y * cb.stride + ((x << s) >> 1);
    // When the upper half holds palettes or the blue and alpha bytes, texel addresses wrap within
    // the lower 2048 bytes.
    const uint32_t wrap = (rgba32 || paletted) ? 2047 : 4095;
    const auto byteAt = [&](uint32_t i, uint32_t half) -> uint32_t {
        uint32_t address = cb.address + i;
        if (oddRow) {
            // A zero stride has no rows to swap within.
            const uint32_t r = (cb.stride == 0) ? 0 : (i / cb.stride) * cb.stride;
            // Odd rows are stored with the two 32-bit halves of each 64-bit word swapped, so byte
            // 1 of a row is read from byte 5 and byte 6 from byte 2. The swap is worked out
            // relative to the row's start: with a stride of 16, offset 17 becomes 21.
            address = cb.address + r + (((i - r) / 4) ^ 1) * 4 + (i & 3);
        }
        // The upper half is selected after the wrap, otherwise the mask of 2047 would remove it
        // again.
        return tmem[((address & wrap) | half) & 4095];
    };
    const uint32_t b0 = byteAt(o, 0);
    const uint32_t b1 = byteAt(o + 1, 0);
    // For 4-bit texels the even column is the high nibble of the byte.
    const uint32_t n = oddColumn ? (b0 & 0xF) : (b0 >> 4);
    const auto rgba5551 = [](uint32_t v) -> std::array<uint8_t, 4> {
        // Repeats the top bits in the low ones so that the full range is reached: 31 becomes 255
        // and 16 becomes 132.
        const auto expand = [](uint32_t c) { return uint8_t((c << 3) | (c >> 2)); };
        return {expand((v >> 11) & 31), expand((v >> 6) & 31), expand((v >> 1) & 31), uint8_t((v & 1) ? 255 : 0)};
    };
    // Opaque black stands in for combinations of format and size that have no decoding.
    const std::array<uint8_t, 4> none = {0, 0, 0, 255};

    if (paletted) {
        // Palettes start at byte 2048 and each entry takes 8 bytes, so a 16-colour palette takes
        // 128. Palette 3 with index 5 gives 2048 + 384 + 40 = 2472. Sizes other than 4-bit use the
        // whole first byte as the index and ignore the palette number.
        const uint32_t entry = (cb.siz == 0) ? 2048 + cb.palette * 128 + n * 8 : 2048 + b0 * 8;
        // Entries are stored with the high byte first.
        const uint32_t v = tmem[entry & 4095] * 256 + tmem[(entry + 1) & 4095];
        if (cb.tlut == 32768) {
            return rgba5551(v);
        }
        if (cb.tlut == 49152) {
            // This palette type keeps intensity in the high byte and alpha in the low byte.
            const uint8_t i = uint8_t(v >> 8);
            return {i, i, i, uint8_t(v & 255)};
        }
        return none;
    }

    // For 32-bit RGBA, blue and alpha sit at the same offset in the upper half; for other formats
    // they are simply the next two bytes.
    const uint32_t b2 = rgba32 ? byteAt(o, 2048) : byteAt(o + 2, 0);
    const uint32_t b3 = rgba32 ? byteAt(o + 1, 2048) : byteAt(o + 3, 0);
    const auto bytes = [](uint32_t r, uint32_t g, uint32_t b, uint32_t a) -> std::array<uint8_t, 4> {
        return {uint8_t(r), uint8_t(g), uint8_t(b), uint8_t(a)};
    };
    switch (cb.siz) {
    case 3:
        if (cb.fmt == 0) {
            return bytes(b0, b1, b2, b3);
        }
        if (cb.fmt >= 2 && cb.fmt <= 4) {
            return oddColumn ? bytes(b0, b1, b0, b1) : bytes(b2, b3, b2, b3);
        }
        return none;
    case 2:
        if (cb.fmt == 0) {
            return rgba5551(b0 * 256 + b1);
        }
        if (cb.fmt == 3) {
            return bytes(b0, b0, b0, b1);
        }
        if (cb.fmt == 2 || cb.fmt == 4) {
            return bytes(b0, b1, b0, b1);
        }
        return none;
    case 1:
        if (cb.fmt == 3) {
            // One nibble each of intensity and alpha, widened by repetition: 0xA becomes 0xAA.
            const uint32_t i = b0 >> 4, a = b0 & 15;
            return bytes((i << 4) | i, (i << 4) | i, (i << 4) | i, (a << 4) | a);
        }
        if (cb.fmt == 0 || cb.fmt == 2 || cb.fmt == 4) {
            // The single value also fills alpha, so a dark texel is transparent as well.
            return bytes(b0, b0, b0, b0);
        }
        return none;
    case 0:
        if (cb.fmt == 0 || cb.fmt == 4) {
            const uint32_t v = (n << 4) | n;
            return bytes(v, v, v, v);
        }
        if (cb.fmt == 2) {
            // Stored as a normalised byte, so larger values saturate.
            const uint32_t v = std::min(cb.palette * 16 + n, 255U);
            return bytes(v, v, v, v);
        }
        if (cb.fmt == 3) {
            // The upper three bits are intensity and the lowest is alpha. For n = 11, m is 10 and
            // v is 160 | 20 | 2 = 182, with alpha 255.
            const uint32_t m = n & 14;
            const uint32_t v = ((m << 4) | (m << 1) | (m >> 2)) & 255;
            return bytes(v, v, v, (n & 1) ? 255 : 0);
        }
        return none;
    default:
        return none;
    }
}

std::array<uint32_t, 3> TextureCache::decodeGroupCount(uint32_t width, uint32_t height) {
    // Each group covers 8 by 8 texels and partial groups round up, so a width of 33 needs 5
    // groups.
    return {(width + 7) / 8, (height + 7) / 8, 1};
}

// --- GPU objects ----------------------------------------------------------

struct TextureCache::GPUObjects {
    // Signalled by the copy submission and awaited by the decode submission of the same batch.
    std::unique_ptr<RenderCommandSemaphore> copySemaphore;
    std::unique_ptr<RenderPool> uploadPool;
    // Held while processBatch creates staging buffers from the pool.
    std::mutex uploadPoolMutex;
    // Used by position in the batch and kept between batches. Reuse depends on processBatch
    // waiting for the GPU before it returns.
    std::vector<std::unique_ptr<RenderBuffer>> tmemUploadBuffers;
    std::vector<std::unique_ptr<TextureDecodeDescriptorSet>> descriptorSets;
};

TextureCache::TextureCache(RenderWorker *directWorker, RenderWorker *copyWorker, ShaderLibrary *shaderLibrary,
                           uint32_t streamThreadCount)
    : directWorker(directWorker), copyWorker(copyWorker), shaderLibrary(shaderLibrary) {
    // Both workers are needed, since a batch copies on one and decodes on the other. Otherwise gpu
    // stays null, and that is what the later steps test.
    if (directWorker != nullptr && copyWorker != nullptr) {
        gpu = std::make_unique<GPUObjects>();
        gpu->copySemaphore = directWorker->device->createCommandSemaphore();
        RenderPoolDesc poolDesc;
        poolDesc.heapType = RenderHeapType::UPLOAD;
        poolDesc.useLinearAlgorithm = true;
        poolDesc.allowOnlyBufferResources = true;
        gpu->uploadPool = directWorker->device->createPool(poolDesc);
    }
    // Must be set before the thread starts, or its loop could end at once.
    uploadThreadRunning = true;
    uploadThread = std::thread([this] { uploadThreadLoop(); });
    {
        std::lock_guard lock(streamDescQueueMutex);
        // The full count is in place before the first stream thread is created.
        activeStreamThreads = int32_t(streamThreadCount);
    }
    for (uint32_t i = 0; i < streamThreadCount; i++) {
        streamThreads.push_back(std::make_unique<StreamThread>(this));
    }
}

TextureCache::~TextureCache() {
    // Threads go first and data after. The stream threads end while the upload thread still runs,
    // then that thread is joined, and only then are the results, the map and the GPU objects taken
    // down.
    waitForAllStreamThreads(true);
    streamThreads.clear();
    {
        // Changing the flag under the queue's mutex keeps the upload thread from missing the
        // wake-up between testing its condition and going to sleep.
        std::lock_guard lock(uploadQueueMutex);
        uploadThreadRunning = false;
    }
    uploadQueueChanged.notify_all();
    uploadThread.join();
    // The replacement map hands its textures back instead of deleting them.
    streamResultQueue.clear();
    std::vector<Texture *> replacements;
    textureMap.replacementMap.clear(replacements);
    for (Texture *texture : replacements) {
        delete texture;
    }
    if (gpu) {
        // The staging buffers come from the pool, so they are released before it.
        gpu->descriptorSets.clear();
        gpu->tmemUploadBuffers.clear();
        gpu->uploadPool.reset();
        gpu->copySemaphore.reset();
    }
}

void TextureCache::queueGPUUploadTMEM(uint64_t hash, uint64_t creationFrame, const uint8_t *bytes,
                                      uint32_t byteCount, int32_t width, int32_t height, uint32_t tlut,
                                      const LoadTile &loadTile, bool decodeTMEM) {
    TextureUpload upload;
    upload.hash = hash;
    upload.creationFrame = creationFrame;
    upload.width = width;
    upload.height = height;
    upload.tlut = tlut;
    upload.loadTile = loadTile;
    if (bytes != nullptr && byteCount > 0) {
        // The bytes are copied, so the caller may reuse its memory as soon as this returns. Null
        // or empty input leaves the upload without bytes, and it is still queued.
        upload.bytesTMEM.assign(bytes, bytes + std::min(byteCount, TMEMBytes));
    }
    upload.decodeTMEM = decodeTMEM;
    {
        std::lock_guard lock(uploadQueueMutex);
        uploadQueue.push_back(std::move(upload));
    }
    uploadQueueChanged.notify_all();
}

void TextureCache::waitForGPUUploads() {
    std::unique_lock lock(uploadQueueMutex);
    // Waits for the whole queue, so uploads added by other threads in the meantime prolong the
    // wait.
    uploadQueueFinished.wait(lock, [this] { return uploadQueue.empty(); });
}

uint64_t TextureCache::batchCount() {
    std::lock_guard lock(uploadQueueMutex);
    return batchesDone;
}

void TextureCache::incrementLock() {
    std::lock_guard lock(textureMapMutex);
    // While the counter is above zero, decrementLock does not free evicted textures. Every
    // increment needs its matching decrement.
    lockCounter++;
}

void TextureCache::decrementLock() {
    std::lock_guard lock(textureMapMutex);
    if (--lockCounter == 0) {
        textureMap.evictedTextures.clear();
    }
}

bool TextureCache::useTexture(uint64_t hash, uint64_t frame, uint32_t &index, float2 &scale, float3 &dimensions,
                              bool &replaced, bool &hasMipmaps, bool &shiftHalf) {
    std::lock_guard lock(textureMapMutex);
    return textureMap.use(hash, frame, index, scale, dimensions, replaced, hasMipmaps, shiftHalf);
}

bool TextureCache::useTexture(uint64_t hash, uint64_t frame, uint32_t &index) {
    float2 scale;
    float3 dimensions{};
    bool replaced = false, hasMipmaps = false, shiftHalf = false;
    return useTexture(hash, frame, index, scale, dimensions, replaced, hasMipmaps, shiftHalf);
}

Texture *TextureCache::getTexture(uint32_t index) {
    // The mutex covers only the lookup, not the use of the returned pointer. A caller inside
    // incrementLock and decrementLock keeps an evicted texture from being freed under it.
    std::lock_guard lock(textureMapMutex);
    return textureMap.get(index);
}

bool TextureCache::evict(uint64_t frame, std::vector<uint64_t> &evictedHashes) {
    std::lock_guard lock(textureMapMutex);
    return textureMap.evict(frame, evictedHashes);
}

// --- Upload thread --------------------------------------------------------

void TextureCache::uploadThreadLoop() {
    Thread::setCurrentThreadName("Lumir Texture");
    std::vector<TextureUpload> batch;
    while (uploadThreadRunning) {
        {
            std::unique_lock lock(uploadQueueMutex);
            // A pack change holds new batches back until it is complete.
            uploadQueueChanged.wait(lock, [this] {
                return !uploadThreadRunning || (!packChangePending && (!uploadQueue.empty() ||
                                                                       !resolvedPathQueue.empty() ||
                                                                       !streamResultQueue.empty()));
            });
            if (!uploadThreadRunning) {
                break;
            }
            // The queue keeps its entries until the batch is in the map, so
            // that waitForGPUUploads sees them as pending. Resolved paths and
            // stream results are taken later, together with the pack state.
            batch = uploadQueue;
            // Set under the same lock that tested packChangePending, so there is no gap between
            // deciding to run a batch and showing that one is running.
            batchRunning = true;
        }

        // Runs without the queue's mutex, so other threads can go on queueing uploads.
        processBatch(batch);

        {
            std::lock_guard lock(uploadQueueMutex);
            // Removes only the entries that were copied. New ones were appended behind them: if 3
            // were taken and 2 arrived meanwhile, those 2 remain for the next round.
            uploadQueue.erase(uploadQueue.begin(), uploadQueue.begin() + ptrdiff_t(batch.size()));
            // Also counts batches without uploads, since resolved paths or stream results alone
            // can wake the thread.
            batchesDone++;
            batchRunning = false;
        }
        uploadQueueFinished.notify_all();
    }
}

void TextureCache::processBatch(std::vector<TextureUpload> &batch) {
    const size_t count = batch.size();
    std::vector<std::unique_ptr<Texture>> additions;
    additions.reserve(count);
    for (TextureUpload &upload : batch) {
        auto texture = std::make_unique<Texture>();
        texture->creationFrame = upload.creationFrame;
        texture->format = RenderFormat::R8_UINT;
        texture->width = uint32_t(upload.width);
        texture->height = uint32_t(upload.height);
        texture->tlut = upload.tlut;
        texture->loadTile = upload.loadTile;
        texture->bytesTMEM = upload.bytesTMEM;
        // An empty size has nothing to decode; it stays a raw TMEM image.
        upload.decodeTMEM = upload.decodeTMEM && upload.width > 0 && upload.height > 0;
        texture->decodeTMEM = upload.decodeTMEM;
        // The format follows the corrected flag, which is written back to the upload so that the
        // GPU loops below make the same choice.
        if (upload.decodeTMEM) {
            texture->format = RenderFormat::R8G8B8A8_UNORM;
        }
        additions.push_back(std::move(texture));
    }

    // Stays null without GPU objects, and the replacement loader is then called with no list to
    // record into.
    RenderCommandList *copyList = gpu ? copyWorker->commandList.get() : nullptr;
    if (copyList != nullptr) {
        copyList->begin();
    }
    // Replacement textures this batch records or attaches stay alive until
    // it ends, even when the packs are cleared meanwhile.
    incrementLock();
    ReplacementBatch replacements;
    {
        std::lock_guard lock(textureMapMutex);
        // This batch's textures are not in the map yet, so their replacement paths are worked out
        // from the uploads themselves.
        takeStreamResults(replacements);
        for (const TextureUpload &upload : batch) {
            addResolvedPaths(upload.hash, uint32_t(upload.width), uint32_t(upload.height), upload.tlut,
                             upload.loadTile, upload.bytesTMEM, upload.decodeTMEM, replacements.resolvedPaths, 0);
        }
        resolveReplacements(replacements);
    }
    // Files are read without the map's lock, which the render and graphics
    // threads take for every texture they look up; the pack state they come
    // from cannot change while a batch runs.
    loadReplacementFiles(replacements, copyList);

    if (gpu) {
        RenderDevice *copyDevice = copyWorker->device;
        RenderDevice *directDevice = directWorker->device;
        {
            std::lock_guard lock(gpu->uploadPoolMutex);
            // The buffers only grow: a batch of 5 after one of 3 creates 2 more.
            while (gpu->tmemUploadBuffers.size() < count) {
                gpu->tmemUploadBuffers.push_back(
                    gpu->uploadPool->createBuffer(RenderBufferDesc::UploadBuffer(TMEMBytes)));
            }
        }
        while (gpu->descriptorSets.size() < count) {
            gpu->descriptorSets.push_back(std::make_unique<TextureDecodeDescriptorSet>(directDevice));
        }

        std::vector<RenderTextureBarrier> barriers;
        std::vector<RenderTextureBarrier> decodeBarriers;
        // Shares the replacements' own list, so transitions gathered there and those of the
        // decoded textures go out in one call.
        std::vector<RenderTextureBarrier> &finalBarriers = replacements.finalBarriers;
        for (size_t i = 0; i < count; i++) {
            const TextureUpload &upload = batch[i];
            Texture &texture = *additions[i];
            RenderTextureDesc desc;
            desc.dimension = RenderTextureDimension::TEXTURE_1D;
            // A texture cannot have a width of zero, so an upload without bytes gets a single
            // texel and no copy.
            desc.width = std::max<uint32_t>(uint32_t(upload.bytesTMEM.size()), 1);
            desc.height = 1;
            desc.depth = 1;
            desc.mipLevels = 1;
            desc.arraySize = 1;
            // One unsigned byte per texel lets the shader read texture memory as raw bytes.
            desc.format = RenderFormat::R8_UINT;
            texture.tmem = copyDevice->createTexture(desc);
            texture.tmem->setName("Texture Cache TMEM #" + std::to_string(tmemTextureCounter++));
            if (!upload.bytesTMEM.empty()) {
                RenderBuffer *buffer = gpu->tmemUploadBuffers[i].get();
                void *mapped = buffer->map();
                std::memcpy(mapped, upload.bytesTMEM.data(), upload.bytesTMEM.size());
                buffer->unmap();
            }
            barriers.push_back({texture.tmem.get(), RenderTextureLayout::COPY_DEST});
        }
        if (!barriers.empty()) {
            copyList->barriers(RenderBarrierStage::COPY, nullptr, 0, barriers.data(), uint32_t(barriers.size()));
        }

        // A second pass, because the copies need the barrier that has just moved all the textures
        // to the copy layout.
        for (size_t i = 0; i < count; i++) {
            const TextureUpload &upload = batch[i];
            Texture &texture = *additions[i];
            const uint32_t byteCount = uint32_t(upload.bytesTMEM.size());
            if (byteCount > 0) {
                copyList->copyTextureRegion(
                    RenderTextureCopyLocation::Subresource(texture.tmem.get(), 0),
                    RenderTextureCopyLocation::PlacedFootprint(gpu->tmemUploadBuffers[i].get(), RenderFormat::R8_UINT,
                                                               byteCount, 1, 1, byteCount, 0));
            }
            // Recorded on the direct worker's list below, once the copy has finished, not on the
            // copy list.
            decodeBarriers.push_back({texture.tmem.get(), RenderTextureLayout::SHADER_READ});
            // Uploads that are not decoded keep only their raw image.
            if (upload.decodeTMEM) {
                // The compute shader writes into this texture, so it needs storage access and
                // stays in the general layout until the dispatches are recorded.
                texture.texture = directDevice->createTexture(RenderTextureDesc::Texture2D(
                    uint32_t(upload.width), uint32_t(upload.height), 1, RenderFormat::R8G8B8A8_UNORM,
                    RenderTextureFlag::STORAGE | RenderTextureFlag::UNORDERED_ACCESS));
                texture.texture->setName("Texture Cache RGBA32 #" + std::to_string(decodedTextureCounter++));
                TextureDecodeDescriptorSet &set = *gpu->descriptorSets[i];
                set.get()->setTexture(set.TMEM, texture.tmem.get(), RenderTextureLayout::SHADER_READ);
                set.get()->setTexture(set.RGBA32, texture.texture.get(), RenderTextureLayout::GENERAL);
                decodeBarriers.push_back({texture.texture.get(), RenderTextureLayout::GENERAL});
            }
        }
        copyList->end();
        const RenderCommandList *copyLists[] = {copyList};
        RenderCommandSemaphore *copySemaphore = gpu->copySemaphore.get();
        // Signals the semaphore that the direct submission waits for; without it the shader could
        // read texture memory before the copy is done.
        copyWorker->commandQueue->executeCommandLists(copyLists, 1, nullptr, 0, &copySemaphore, 1, nullptr);

        RenderCommandList *directList = directWorker->commandList.get();
        directList->begin();
        const RenderBarrierStages computeStages = RenderBarrierStage::GRAPHICS | RenderBarrierStage::COMPUTE;
        if (!decodeBarriers.empty()) {
            directList->barriers(computeStages, nullptr, 0, decodeBarriers.data(), uint32_t(decodeBarriers.size()));
        }
        for (size_t i = 0; i < count; i++) {
            const TextureUpload &upload = batch[i];
            // Skipped entries leave their descriptor set at the same position unused, so indices
            // still match the batch.
            if (!upload.decodeTMEM) {
                continue;
            }
            const TextureDecodeCB cb = textureDecodeConstants(upload);
            directList->setPipeline(shaderLibrary->textureDecode.pipeline.get());
            directList->setComputePipelineLayout(shaderLibrary->textureDecode.pipelineLayout.get());
            directList->setComputePushConstants(0, &cb);
            directList->setComputeDescriptorSet(gpu->descriptorSets[i]->get(), 0);
            const auto groups = decodeGroupCount(uint32_t(upload.width), uint32_t(upload.height));
            directList->dispatch(groups[0], groups[1], groups[2]);
            // The decoded image may be sampled only after its dispatch, so its transition is
            // collected here and recorded after the loop.
            finalBarriers.push_back({additions[i]->texture.get(), RenderTextureLayout::SHADER_READ});
        }
        if (!finalBarriers.empty()) {
            directList->barriers(computeStages, nullptr, 0, finalBarriers.data(), uint32_t(finalBarriers.size()));
        }
        directList->end();
        const RenderCommandList *directLists[] = {directList};
        directWorker->commandQueue->executeCommandLists(directLists, 1, &copySemaphore, 1, nullptr, 0,
                                                        directWorker->commandFence.get());
        // Blocks until the GPU has finished. After that the command lists, staging buffers and
        // descriptor sets can be reused, and the textures are complete before any lookup can find
        // them.
        directWorker->wait();
    }
    // These buffers fed copies in the finished lists, so they may go only after the wait.
    replacements.uploadBuffers.clear();

    {
        // The whole batch becomes visible in one step.
        std::lock_guard lock(textureMapMutex);
        for (size_t i = 0; i < count; i++) {
            // One upload per hash is the queue's contract; a repeat is dropped
            // rather than leaving a second slot behind the same hash.
            if (textureMap.hashMap.count(batch[i].hash) != 0) {
                continue;
            }
            textureMap.add(batch[i].hash, batch[i].creationFrame, std::move(additions[i]));
        }
        // Runs after the loop because a replacement may belong to a texture just added, and under
        // the same lock so that no lookup comes in between.
        applyReplacements(replacements);
    }
    // Ends the hold taken before the replacements were gathered. It stands outside the block above
    // because it takes the map's mutex itself.
    decrementLock();
}

} // namespace Lumir
