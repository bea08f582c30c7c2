// The renderer's texture store: a slot table of cached textures (slot
// indices are what draws carry to the GPU) with least-recently-used eviction
// whose idle threshold adapts to how long a texture has been in use, and the
// "Lumir Texture" thread that turns queued TMEM uploads into GPU textures,
// decoding them with TextureDecodeCS, and enters each batch in one step.
#pragma once

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "lumir/lumir_common.h"
#include "lumir/lumir_descriptor_sets.h"
#include "lumir/lumir_draw_call.h"
#include "lumir/lumir_replacement_image.h"
#include "lumir/lumir_replacement_map.h"
#include "lumir/lumir_texture_manager.h"
#include "orvane/render_interface.h"

namespace Lumir {

class RenderWorker;
class ShaderLibrary;

struct Texture {
    uint64_t creationFrame = 0;
    std::unique_ptr<orvane::RenderTexture> texture; // decoded RGBA8 or replacement image; null for raw TMEM
    std::unique_ptr<orvane::RenderTexture> tmem;    // raw TMEM bytes, one R8_UINT texel per byte
    orvane::RenderFormat format = orvane::RenderFormat::UNKNOWN;
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t tlut = 0;
    LoadTile loadTile;
    uint32_t mipmaps = 0;
    uint64_t memorySize = 0;
    std::vector<uint8_t> bytesTMEM;
    bool decodeTMEM = false;
};

// No lock of its own: the texture cache calls it under textureMapMutex.
class TextureMap {
public:
    std::unordered_map<uint64_t, uint32_t> hashMap;
    std::vector<std::unique_ptr<Texture>> textures;
    std::vector<float3> cachedTextureDimensions;
    std::vector<Texture *> replacementTextures;
    std::vector<float3> cachedReplacementDimensions;
    std::vector<bool> replacementShiftHalf;
    std::vector<bool> replacementEvictable;
    std::vector<float2> textureScales;
    std::vector<uint64_t> hashes;
    std::vector<uint32_t> freeSpaces;
    std::vector<uint32_t> versions;
    std::vector<uint64_t> creationFrames;
    uint32_t globalVersion = 0;
    struct Access {
        uint32_t slot;
        uint64_t lastUse;
    };
    std::list<Access> accessList;
    std::vector<std::list<Access>::iterator> accessIterators;
    std::vector<std::unique_ptr<Texture>> evictedTextures;
    ReplacementMap replacementMap;

    // The hash must not be in the map.
    void add(uint64_t hash, uint64_t creationFrame, std::unique_ptr<Texture> texture);
    void replace(uint64_t hash, Texture *texture, bool shiftHalf, bool evictable);
    // A miss gives slot 0, scale (1, 1) and both flags false; `replaced` and
    // `dimensions` are then left as they were.
    bool use(uint64_t hash, uint64_t frame, uint32_t &index, float2 &scale, float3 &dimensions, bool &replaced,
             bool &hasMipmaps, bool &shiftHalf);
    // `frame` must count on the same monotonic counter as `use`'s frames.
    bool evict(uint64_t frame, std::vector<uint64_t> &evictedHashes);
    void clearReplacements();
    Texture *get(uint32_t index) const { return textures[index].get(); }
    uint32_t getMaxIndex() const { return uint32_t(textures.size()); }

    // Idle frames a texture used over `span` frames may stay cached.
    static uint64_t idleThreshold(uint64_t span);
};

struct TextureUpload {
    uint64_t hash = 0;
    uint64_t creationFrame = 0;
    int32_t width = 0;
    int32_t height = 0;
    uint32_t tlut = 0;
    LoadTile loadTile;
    std::vector<uint8_t> bytesTMEM;
    bool decodeTMEM = false;
};

// Push constants of TextureDecodeCS.
struct TextureDecodeCB {
    uint32_t Resolution[2];
    uint32_t fmt;
    uint32_t siz;
    uint32_t address;
    uint32_t stride;
    uint32_t tlut;
    uint32_t palette;
};
static_assert(sizeof(TextureDecodeCB) == 32);

// What the decode program computes for texel (x, y), on the CPU: the
// reference the GPU program is checked against.
std::array<uint8_t, 4> decodeTexelReference(const uint8_t *tmem, const TextureDecodeCB &cb, uint32_t x, uint32_t y);
TextureDecodeCB textureDecodeConstants(const TextureUpload &upload);

class TextureCache : public TextureUploadQueue {
public:
    // Without workers (null) uploads are entered into the map with no GPU
    // objects; the CPU-side behaviour is otherwise the same.
    // `streamThreadCount` "Lumir Stream" threads load streamed replacements.
    TextureCache(RenderWorker *directWorker, RenderWorker *copyWorker, ShaderLibrary *shaderLibrary,
                 uint32_t streamThreadCount = 1);
    ~TextureCache() override;
    TextureCache(const TextureCache &) = delete;
    TextureCache &operator=(const TextureCache &) = delete;

    void queueGPUUploadTMEM(uint64_t hash, uint64_t creationFrame, const uint8_t *bytes, uint32_t byteCount,
                            int32_t width, int32_t height, uint32_t tlut, const LoadTile &loadTile,
                            bool decodeTMEM) override;
    // Returns once every upload queued before the call is in the map.
    void waitForGPUUploads();
    void incrementLock();
    // Deletes the evicted textures when the count returns to zero.
    void decrementLock();
    bool useTexture(uint64_t hash, uint64_t frame, uint32_t &index, float2 &scale, float3 &dimensions,
                    bool &replaced, bool &hasMipmaps, bool &shiftHalf);
    bool useTexture(uint64_t hash, uint64_t frame, uint32_t &index);
    Texture *getTexture(uint32_t index);
    bool evict(uint64_t frame, std::vector<uint64_t> &evictedHashes);

    // Batches processed so far; for tests that wait on a batch boundary.
    uint64_t batchCount();
    // Workgroups a decode of width x height dispatches.
    static std::array<uint32_t, 3> decodeGroupCount(uint32_t width, uint32_t height);

    // Texture-pack images. Each records a barrier to copy-destination and one
    // copy per level into `commandList`, which the caller has begun and later
    // ends and submits; `uploadBuffer` receives the staging buffer, to be kept
    // until the GPU has finished. A staging buffer comes from `pool` (under
    // `mutex` when given) or else from the device. A refused or failed image
    // (see lumir_replacement_image.h) records nothing and says why in `error`.
    // Any thread may call them.
    static ReplacementImageLimits replacementImageLimits(const orvane::RenderDevice *device, uint64_t poolBytes);
    // PNG or DDS by the first four bytes; null for anything else.
    static std::unique_ptr<Texture> loadTextureFromBytes(orvane::RenderDevice *device,
                                                         orvane::RenderCommandList *commandList,
                                                         const std::vector<uint8_t> &bytes,
                                                         std::unique_ptr<orvane::RenderBuffer> &uploadBuffer,
                                                         orvane::RenderPool *pool, std::mutex *mutex,
                                                         const ReplacementImageLimits &limits, std::string &error);
    // An RGBA8 texture from rows `rowPitch` bytes apart.
    static bool setRGBA32(Texture *texture, orvane::RenderDevice *device, orvane::RenderCommandList *commandList,
                          const uint8_t *bytes, uint32_t width, uint32_t height, uint32_t rowPitch,
                          std::unique_ptr<orvane::RenderBuffer> &uploadBuffer, orvane::RenderPool *pool,
                          std::mutex *mutex, std::string &error);
    static bool setDDS(Texture *texture, orvane::RenderDevice *device, orvane::RenderCommandList *commandList,
                       const uint8_t *bytes, size_t byteCount, std::unique_ptr<orvane::RenderBuffer> &uploadBuffer,
                       orvane::RenderPool *pool, std::mutex *mutex, const ReplacementImageLimits &limits,
                       std::string &error);
    // Reads a whole low-mip cache file into one staging buffer and adds a
    // texture (owned by the map's owner, unused) for every path the map does
    // not hold yet, adding their sizes to `lowMipBytes`. A damaged file adds
    // nothing.
    static bool setLowMipCache(orvane::RenderDevice *device, orvane::RenderCommandList *commandList,
                               const uint8_t *bytes, size_t byteCount,
                               std::unique_ptr<orvane::RenderBuffer> &uploadBuffer,
                               std::unordered_map<std::string, LowMipCacheTexture> &lowMipCacheTextures,
                               uint64_t &lowMipBytes, const ReplacementImageLimits &limits, std::string &error);

    TextureMap textureMap;
    std::mutex textureMapMutex;
    int32_t lockCounter = 0;

    // --- Replacement streaming ---------------------------------------------
    // Replacements are found for every new texture on the upload thread, then
    // loaded at once (stall, preload) or requested from the stream threads
    // (stream), newest request first, while a low-mip image or nothing stands
    // in. Streamed images come back through streamResultQueue and are entered
    // by the next upload batch.
    //
    // Pack state (the replacement map's file systems, resolved paths, stream
    // sets and waiting maps) is read and written by the upload thread only
    // under textureMapMutex, and stream requests are queued only under it;
    // the one exception is the files a batch loads at once, read from their
    // file systems between the batch's locked steps, while pack changes wait
    // for the running batch to end. So a caller that holds textureMapMutex,
    // keeps batches from running and has called waitForAllStreamThreads(true)
    // knows that no thread reads a file system and none will until it
    // releases the mutex: that is the moment to replace or empty the pack
    // state, streamResultQueue and resolvedPathQueue.
    struct StreamDescription {
        uint32_t fileSystemIndex = 0;
        std::string relativePath;
        bool fromPreload = false; // queued by pack loading for a path to preload
    };
    struct StreamResult {
        std::unique_ptr<Texture> texture;
        uint32_t fileSystemIndex = 0;
        std::string relativePath;
        bool fromPreload = false;
    };
    class StreamThread {
    public:
        explicit StreamThread(TextureCache *textureCache);
        // Stops the thread after the request it is loading, if any.
        ~StreamThread();
        StreamThread(const StreamThread &) = delete;
        StreamThread &operator=(const StreamThread &) = delete;

    private:
        void loop();

        std::unique_ptr<RenderWorker> worker; // null when the cache has no GPU
        TextureCache *textureCache;
        std::thread thread;
        std::atomic<bool> threadRunning{false};
        std::unique_ptr<orvane::RenderBuffer> uploadBuffer; // staging of the last image loaded
        std::vector<uint8_t> fileBytes;
    };

    // Appends the resolved path that replaces the texture, if any, with the
    // texture's own hash: the last pack that has one wins; packs of older
    // hash versions are matched by hashing the TMEM bytes again in their
    // version. With a filterHash, only packs whose hash of the texture equals
    // it are asked. Caller holds textureMapMutex.
    void addResolvedPaths(uint64_t hash, uint32_t width, uint32_t height, uint32_t tlut, const LoadTile &loadTile,
                          const std::vector<uint8_t> &bytesTMEM, bool decodeTMEM,
                          std::vector<ReplacementResolvedPath> &resolvedPaths, uint64_t filterHash);
    // Returns once no stream thread is loading; with clearQueue the pending
    // requests are dropped first.
    void waitForAllStreamThreads(bool clearQueue);
    // Returns once every stream request, streamed result and queued
    // replacement has been entered by the upload thread.
    void waitForReplacementsIdle();
    void addStreamLoadTime(uint64_t microseconds);
    // Microseconds, 0 before the first measured load.
    uint64_t getAverageStreamLoadTime();
    void resetStreamPerformanceCounters();
    void setReplacementPoolMaxSize(uint64_t bytes);
    void getReplacementPoolStats(uint64_t &used, uint64_t &cached, uint64_t &max);

    std::deque<StreamDescription> streamDescQueue; // appended at the back, taken from the back
    std::mutex streamDescQueueMutex;                // guards streamDescQueue and activeStreamThreads
    std::condition_variable streamDescQueueChanged; // wakes the stream threads
    std::condition_variable streamThreadsIdle;      // a stream thread started waiting for work
    int32_t activeStreamThreads = 0;                // stream threads not waiting for work
    std::vector<std::unique_ptr<StreamThread>> streamThreads;
    std::mutex streamPerformanceMutex;
    uint64_t streamLoadTimeTotal = 0; // microseconds
    uint64_t streamLoadCount = 0;
    // Both under uploadQueueMutex; the upload thread enters them in its next batch.
    std::vector<ReplacementResolvedPath> resolvedPathQueue;
    std::vector<StreamResult> streamResultQueue;

private:
    // The replacement work of one upload batch.
    struct ReplacementBatch {
        struct Addition {
            uint64_t hash = 0;
            Texture *texture = nullptr;
            ReplacementShift shift = ReplacementShift::Auto;
            bool lowMip = false;
            uint32_t fileSystemIndex = 0;
            std::string relativePath;
            int32_t fileLoad = -1; // the file load whose image it shows; -1: `texture`
        };
        // A file loaded at once (stall, preload, unresolved auto), read
        // without textureMapMutex and entered under it when the batch ends.
        struct FileLoad {
            const FileSystem *fileSystem = nullptr; // stays while the batch runs
            uint32_t fileSystemIndex = 0;
            std::string relativePath;
            bool preload = false; // the file's first resolution in the batch was Preload
            bool failed = false;  // read and unreadable or refused: remembered, not read again
            std::unique_ptr<Texture> image;
            Texture *texture = nullptr; // the image once the map owns it
        };
        std::vector<StreamResult> streamResults;
        std::vector<ReplacementResolvedPath> resolvedPaths;
        std::vector<Addition> additions;
        std::vector<FileLoad> fileLoads;
        std::vector<orvane::RenderTextureBarrier> finalBarriers;
        std::vector<std::unique_ptr<orvane::RenderBuffer>> uploadBuffers; // staging of the images loaded at once
        std::vector<uint8_t> fileBytes;
    };
    // The image of a pack file, with its GPU upload recorded into
    // `commandList` when there is a device; null when it is not an image or
    // is refused (the reason printed with the pack and the file).
    std::unique_ptr<Texture> loadReplacementImage(orvane::RenderDevice *device, orvane::RenderCommandList *commandList,
                                                  const std::vector<uint8_t> &bytes,
                                                  std::unique_ptr<orvane::RenderBuffer> &uploadBuffer,
                                                  uint32_t fileSystemIndex, const std::string &relativePath);
    // Upload-thread steps of a batch: taking the stream results and
    // resolving the batch's replacements (files to load at once are only
    // listed) under textureMapMutex, then reading those files and recording
    // their uploads without it, then entering them and attaching every
    // addition, in the order resolved, under it again.
    void takeStreamResults(ReplacementBatch &work);
    void resolveReplacements(ReplacementBatch &work);
    void loadReplacementFiles(ReplacementBatch &work, orvane::RenderCommandList *copyList);
    void applyReplacements(ReplacementBatch &work);
    void queueStreamRequest(uint32_t fileSystemIndex, const std::string &relativePath, bool fromPreload);

    std::atomic<uint64_t> replacementImageBudget{0}; // the pool budget, read by the stream threads
    bool batchRunning = false;                       // under uploadQueueMutex
    // --- end of replacement streaming ----------------------------------------

public:
    // --- Texture packs: loading, clearing and editing (lumir_texture_cache_packs.cpp) ---
    // Each takes the locks it needs and may be called from any thread; a
    // running upload batch finishes first and the next one waits until the
    // change is complete, so no batch ever sees half-changed pack state.

    // Replaces the loaded packs by `directories`; where two replace one
    // texture the later one wins. One loose folder alone becomes editable.
    // False when a pack cannot be opened: no pack is loaded then.
    bool loadReplacementDirectories(const std::vector<ReplacementDirectory> &directories);
    bool loadReplacementDirectory(const ReplacementDirectory &directory);
    // Unloads every pack and drops every replacement image, queued ones too.
    void clearReplacementDirectories();
    // Queues the replacements of the cached textures (all, or only those
    // whose hash in a pack's version is `filterHash`) for the next batch.
    // The caller holds textureMapMutex.
    void reloadReplacements(bool clearQueue, uint64_t filterHash);
    // Whether a loaded pack replaces this hash as given (no re-hashing).
    bool hasReplacement(uint64_t hash);
    // Editing the one loose folder pack: every call does nothing (or gives
    // false) while the loaded packs are not editable. Changes stay in memory
    // until saveReplacementDatabase.
    // Records `relativePath` ('\\' read as '/') as the image of `hash` and
    // shows it after the next batch; false for a file that is missing, empty
    // or not an image.
    bool addReplacement(uint64_t hash, const std::string &relativePath, ReplacementShift shift);
    void setReplacementDefaultShift(ReplacementShift shift);
    void setReplacementDefaultOperation(ReplacementOperation operation);
    // Nothing for a hash without a database entry.
    void setReplacementShift(uint64_t hash, ReplacementShift shift);
    void setReplacementOperation(uint64_t hash, ReplacementOperation operation);
    void removeUnusedEntriesFromDatabase();
    // Writes "lumir.json" through a new file beside it ("lumir.json.new-" and
    // six random characters, created exclusively, removed when the write
    // fails), keeping the previous file as "lumir.json.old". A database that
    // is a symbolic link stays one; the file it leads to is replaced and its
    // ".old" copy lies beside that file.
    bool saveReplacementDatabase();

private:
    // Texture packs: what holds upload batches back during a pack change.
    class PackChange;
    void clearPacks();
    std::mutex packChangeMutex;     // one pack change at a time
    bool packChangePending = false; // no batch starts while set (uploadQueueMutex)
    // Pack loading's own list on the copy queue, made on first use.
    std::unique_ptr<orvane::RenderCommandList> loaderCommandList;
    std::unique_ptr<orvane::RenderCommandFence> loaderCommandFence;
    // --- end of texture packs -------------------------------------------------

    struct GPUObjects;
    void uploadThreadLoop();
    void processBatch(std::vector<TextureUpload> &batch);

    RenderWorker *directWorker = nullptr;
    RenderWorker *copyWorker = nullptr;
    ShaderLibrary *shaderLibrary = nullptr;
    std::unique_ptr<GPUObjects> gpu;
    std::vector<TextureUpload> uploadQueue;
    std::mutex uploadQueueMutex;
    std::condition_variable uploadQueueChanged;
    std::condition_variable uploadQueueFinished;
    uint64_t batchesDone = 0;
    std::atomic<bool> uploadThreadRunning{false};
    std::thread uploadThread;
};

// Stores an edited database entry of the editable pack and re-resolves the
// textures of its hash. The caller holds the cache's textureMapMutex.
void setReplacementTextureOperationOrShift(TextureCache &cache, uint64_t hash, const ReplacementTexture &entry);

} // namespace Lumir
