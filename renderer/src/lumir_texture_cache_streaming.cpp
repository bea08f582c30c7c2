// Replacement streaming: finding the pack image that replaces each texture,
// loading it at once or on the "Lumir Stream" threads, and entering what
// comes back into the texture map within the replacement pool's budget.
#include <array>
#include <cstdio>
#include <cstring>
#include <unordered_map>

#include "lumir/lumir_common.h"
#include "lumir/lumir_render_worker.h"
#include "lumir/lumir_texture_cache.h"

namespace Lumir {

// --- Stream threads ----------------------------------------------------------

TextureCache::StreamThread::StreamThread(TextureCache *textureCache) : textureCache(textureCache) {
    threadRunning = true;
    if (textureCache->directWorker != nullptr) {
        worker = std::make_unique<RenderWorker>(textureCache->directWorker->device, "Lumir Stream Worker",
                                                orvane::RenderCommandListType::COPY);
    }
    thread = std::thread([this] { loop(); });
}

TextureCache::StreamThread::~StreamThread() {
    {
        // Under the mutex, so that the thread cannot miss the wake-up between
        // its test and its wait.
        std::lock_guard lock(textureCache->streamDescQueueMutex);
        threadRunning = false;
    }
    textureCache->streamDescQueueChanged.notify_all();
    thread.join();
    uploadBuffer.reset();
    worker.reset();
}

void TextureCache::StreamThread::loop() {
    Thread::setCurrentThreadName("Lumir Stream");
    TextureCache &cache = *textureCache;
    while (threadRunning) {
        StreamDescription description;
        bool taken = false;
        {
            std::unique_lock lock(cache.streamDescQueueMutex);
            cache.activeStreamThreads--;
            cache.streamThreadsIdle.notify_all();
            cache.streamDescQueueChanged.wait(lock,
                                              [&] { return !threadRunning || !cache.streamDescQueue.empty(); });
            cache.activeStreamThreads++;
            if (threadRunning && !cache.streamDescQueue.empty()) {
                // Newest first: what was asked for last is what is on screen now.
                description = std::move(cache.streamDescQueue.back());
                cache.streamDescQueue.pop_back();
                taken = true;
            }
        }
        if (!taken) {
            continue;
        }

        // Pack state is only replaced while every stream thread waits for
        // work (see the header), so the file system stays for this request.
        const ReplacementMap &replacements = cache.textureMap.replacementMap;
        const FileSystem *fileSystem = description.fileSystemIndex < replacements.fileSystems.size()
                                           ? replacements.fileSystems[description.fileSystemIndex].get()
                                           : nullptr;
        ElapsedTimer timer;
        const bool read = fileSystem != nullptr && fileSystem->loadWhole(description.relativePath, fileBytes);
        cache.addStreamLoadTime(uint64_t(std::max<int64_t>(timer.elapsedMicroseconds(), 0)));
        if (!read) {
            continue;
        }

        orvane::RenderCommandList *list = worker != nullptr ? worker->commandList.get() : nullptr;
        if (list != nullptr) {
            list->begin();
        }
        std::unique_ptr<Texture> texture =
            cache.loadReplacementImage(worker != nullptr ? worker->device : nullptr, list, fileBytes, uploadBuffer,
                                       description.fileSystemIndex, description.relativePath);
        if (list != nullptr) {
            list->end();
            if (texture != nullptr) {
                worker->execute();
                worker->wait();
            }
        }
        if (texture == nullptr) {
            continue;
        }
        {
            std::lock_guard lock(cache.uploadQueueMutex);
            cache.streamResultQueue.push_back(StreamResult{std::move(texture), description.fileSystemIndex,
                                                           std::move(description.relativePath),
                                                           description.fromPreload});
        }
        cache.uploadQueueChanged.notify_all();
    }
}

void TextureCache::waitForAllStreamThreads(bool clearQueue) {
    std::unique_lock lock(streamDescQueueMutex);
    if (clearQueue) {
        streamDescQueue.clear();
    }
    streamThreadsIdle.wait(lock, [this] { return activeStreamThreads <= 0; });
}

void TextureCache::waitForReplacementsIdle() {
    const auto uploadIdle = [this] {
        return uploadQueue.empty() && resolvedPathQueue.empty() && streamResultQueue.empty() && !batchRunning;
    };
    for (;;) {
        {
            std::unique_lock lock(streamDescQueueMutex);
            streamThreadsIdle.wait(lock, [this] { return streamDescQueue.empty() && activeStreamThreads <= 0; });
        }
        {
            std::unique_lock lock(uploadQueueMutex);
            uploadQueueFinished.wait(lock, uploadIdle);
        }
        // A batch may have queued requests and a stream thread posted results
        // in between: only both idle at one moment is idle.
        std::scoped_lock both(streamDescQueueMutex, uploadQueueMutex);
        if (streamDescQueue.empty() && activeStreamThreads <= 0 && uploadIdle()) {
            return;
        }
    }
}

void TextureCache::queueStreamRequest(uint32_t fileSystemIndex, const std::string &relativePath, bool fromPreload) {
    {
        std::lock_guard lock(streamDescQueueMutex);
        streamDescQueue.push_back(StreamDescription{fileSystemIndex, relativePath, fromPreload});
    }
    streamDescQueueChanged.notify_all();
}

// --- Statistics and the pool ---------------------------------------------------

void TextureCache::addStreamLoadTime(uint64_t microseconds) {
    std::lock_guard lock(streamPerformanceMutex);
    streamLoadTimeTotal += microseconds;
    streamLoadCount++;
}

uint64_t TextureCache::getAverageStreamLoadTime() {
    std::lock_guard lock(streamPerformanceMutex);
    return streamLoadTimeTotal == 0 ? 0 : streamLoadTimeTotal / streamLoadCount;
}

void TextureCache::resetStreamPerformanceCounters() {
    std::lock_guard lock(streamPerformanceMutex);
    streamLoadTimeTotal = 0;
    streamLoadCount = 0;
}

void TextureCache::setReplacementPoolMaxSize(uint64_t bytes) {
    std::lock_guard lock(textureMapMutex);
    textureMap.replacementMap.maxPoolBytes = bytes;
    replacementImageBudget = bytes;
}

void TextureCache::getReplacementPoolStats(uint64_t &used, uint64_t &cached, uint64_t &max) {
    std::lock_guard lock(textureMapMutex);
    used = textureMap.replacementMap.usedPoolBytes;
    cached = textureMap.replacementMap.cachedPoolBytes;
    max = textureMap.replacementMap.maxPoolBytes;
}

// --- Images -------------------------------------------------------------------

namespace {

// The record of an image as the GPU path would make it, without GPU objects:
// a cache without a device checks and measures images the same way.
std::unique_ptr<Texture> describeImage(const std::vector<uint8_t> &bytes, const ReplacementImageLimits &limits,
                                       std::string &error) {
    constexpr uint32_t PNGMagic = 0x474E5089, DDSMagic = 0x20534444;
    uint32_t magic = 0;
    if (bytes.size() >= 4) {
        std::memcpy(&magic, bytes.data(), 4);
    }
    ReplacementImageLayout layout;
    if (magic == PNGMagic) {
        std::vector<uint8_t> pixels;
        uint32_t width = 0, height = 0;
        if (!decodePNG(bytes.data(), bytes.size(), limits, pixels, width, height, error)) {
            return nullptr;
        }
        layout = rgba32Layout(width, height, width * 4);
    } else if (magic == DDSMagic) {
        DDSHeader header;
        if (!decodeDDSHeader(bytes.data(), bytes.size(), header, error) ||
            !ddsLayout(header, bytes.size(), limits, layout, error)) {
            return nullptr;
        }
    } else {
        error = "the file is not an image";
        return nullptr;
    }
    auto texture = std::make_unique<Texture>();
    texture->format = layout.format;
    texture->width = layout.width;
    texture->height = layout.height;
    texture->mipmaps = uint32_t(layout.levels.size());
    texture->memorySize = layout.size;
    return texture;
}

} // namespace

std::unique_ptr<Texture> TextureCache::loadReplacementImage(orvane::RenderDevice *device,
                                                            orvane::RenderCommandList *commandList,
                                                            const std::vector<uint8_t> &bytes,
                                                            std::unique_ptr<orvane::RenderBuffer> &uploadBuffer,
                                                            uint32_t fileSystemIndex, const std::string &relativePath) {
    const ReplacementImageLimits limits = replacementImageLimits(device, replacementImageBudget);
    std::string error;
    std::unique_ptr<Texture> texture =
        device != nullptr
            ? loadTextureFromBytes(device, commandList, bytes, uploadBuffer, nullptr, nullptr, limits, error)
            : describeImage(bytes, limits, error);
    if (texture == nullptr) {
        const auto &directories = textureMap.replacementMap.replacementDirectories;
        const std::string pack = fileSystemIndex < directories.size() ? directories[fileSystemIndex].dirOrZipPath
                                                                       : "#" + std::to_string(fileSystemIndex);
        fprintf(stderr, "%s\n", replacementImageMessage(pack, relativePath, error).c_str());
    }
    return texture;
}

// --- Finding replacements ------------------------------------------------------

void TextureCache::addResolvedPaths(uint64_t hash, uint32_t width, uint32_t height, uint32_t tlut,
                                   const LoadTile &loadTile, const std::vector<uint8_t> &bytesTMEM, bool decodeTMEM,
                                   std::vector<ReplacementResolvedPath> &resolvedPaths, uint64_t filterHash) {
    const ReplacementMap &replacements = textureMap.replacementMap;
    const size_t packs = std::min(replacements.resolvedPathMaps.size(), replacements.resolvedHashVersions.size());
    if (packs == 0) {
        return;
    }
    // Hashes of the older versions are made only when a pack asks for one.
    std::array<uint64_t, 5> versionHashes{};
    std::array<bool, 5> hashed{};
    std::array<uint8_t, 4096> tmem{};
    bool tmemCopied = false;
    const auto hashIn = [&](uint32_t version) -> uint64_t {
        if (!decodeTMEM || version < 1 || version > 4) {
            return hash;
        }
        if (!hashed[version]) {
            if (!tmemCopied) {
                // The hasher reads a whole TMEM; a short upload reads as zeros past its end.
                std::memcpy(tmem.data(), bytesTMEM.data(), std::min(bytesTMEM.size(), tmem.size()));
                tmemCopied = true;
            }
            versionHashes[version] =
                TMEMHasher::hash(tmem.data(), loadTile, uint16_t(width), uint16_t(height), tlut, version);
            hashed[version] = true;
        }
        return versionHashes[version];
    };
    for (size_t p = packs; p-- > 0;) {
        const uint64_t packHash = hashIn(replacements.resolvedHashVersions[p]);
        if (filterHash != 0 && filterHash != packHash) {
            continue;
        }
        const auto found = replacements.resolvedPathMaps[p].find(packHash);
        if (found != replacements.resolvedPathMaps[p].end()) {
            // Attached under the texture's own hash: a pack of an older
            // version knows the texture by another one.
            resolvedPaths.push_back(found->second);
            resolvedPaths.back().hash = hash;
            return;
        }
    }
}

// --- The upload thread's replacement steps -----------------------------------------

void TextureCache::takeStreamResults(ReplacementBatch &work) {
    {
        // Taken together with the pack state (textureMapMutex is held), so
        // that nothing queued for packs that were cleared since is entered.
        std::lock_guard lock(uploadQueueMutex);
        work.resolvedPaths = std::move(resolvedPathQueue);
        resolvedPathQueue.clear();
        work.streamResults = std::move(streamResultQueue);
        streamResultQueue.clear();
    }
    ReplacementMap &replacements = textureMap.replacementMap;
    for (StreamResult &result : work.streamResults) {
        const uint32_t index = result.fileSystemIndex;
        if (index >= replacements.fileSystems.size()) {
            textureMap.evictedTextures.push_back(std::move(result.texture));
            continue;
        }
        Texture *texture = result.texture.release();
        replacements.addLoadedTexture(texture, index, result.relativePath, !result.fromPreload);
        // A file already loaded keeps its first image; the map hands this one back.
        if (result.fromPreload && replacements.getFromRelativePath(index, result.relativePath) == texture) {
            replacements.usedPoolBytes += texture->memorySize;
            replacements.cachedPoolBytes += texture->memorySize;
        }
        if (texture->texture != nullptr) {
            work.finalBarriers.push_back({texture->texture.get(), orvane::RenderTextureLayout::SHADER_READ});
        }
        if (index < replacements.streamWaitingMaps.size()) {
            auto &waiting = replacements.streamWaitingMaps[index];
            const auto [first, last] = waiting.equal_range(result.relativePath);
            for (auto it = first; it != last; ++it) {
                work.resolvedPaths.push_back(it->second);
            }
            waiting.erase(first, last);
        }
    }
}

void TextureCache::resolveReplacements(ReplacementBatch &work) {
    ReplacementMap &replacements = textureMap.replacementMap;
    // Files this batch loads at once, by path: a second resolution of one
    // shows the same image and does not read it again.
    std::unordered_map<uint64_t, int32_t> loadsByPath;
    const auto shaderRead = [&](Texture *texture) {
        if (texture->texture != nullptr) {
            work.finalBarriers.push_back({texture->texture.get(), orvane::RenderTextureLayout::SHADER_READ});
        }
    };
    for (const ReplacementResolvedPath &resolved : work.resolvedPaths) {
        const uint32_t index = resolved.fileSystemIndex;
        const std::string &path = resolved.relativePath;
        if (index >= replacements.fileSystems.size()) {
            continue;
        }
        ReplacementBatch::Addition addition;
        addition.hash = resolved.hash;
        addition.shift = resolved.shift;
        addition.fileSystemIndex = index;
        addition.relativePath = path;
        const uint64_t pathHash = ReplacementMap::hashFromRelativePath(index, path);
        const auto loaded = replacements.loadedTextureMap.find(pathHash);
        const auto pending = loadsByPath.find(pathHash);
        if (loaded != replacements.loadedTextureMap.end()) {
            // A null texture is a file that failed before: it is not read again.
            addition.texture = loaded->second.texture;
            if (addition.texture == nullptr) {
                continue;
            }
        } else if (pending != loadsByPath.end()) {
            addition.fileLoad = pending->second;
        } else if (resolved.operation == ReplacementOperation::Stream) {
            Texture *lowMip = nullptr;
            const auto found = replacements.lowMipCacheTextures.find(path);
            if (found != replacements.lowMipCacheTextures.end() && found->second.texture != nullptr) {
                lowMip = found->second.texture;
                if (!found->second.used) {
                    shaderRead(lowMip);
                    found->second.used = true;
                }
            }
            if (index < replacements.streamedPathSets.size() && replacements.streamedPathSets[index].insert(path).second) {
                queueStreamRequest(index, path, false);
            }
            if (index < replacements.streamWaitingMaps.size()) {
                replacements.streamWaitingMaps[index].emplace(path, resolved);
            }
            if (lowMip == nullptr) {
                continue;
            }
            addition.texture = lowMip;
            addition.lowMip = true;
        } else {
            // Stall, Preload and an unresolved Auto load the file now, read
            // after the lock is released.
            ReplacementBatch::FileLoad load;
            load.fileSystem = replacements.fileSystems[index].get();
            load.fileSystemIndex = index;
            load.relativePath = path;
            load.preload = resolved.operation == ReplacementOperation::Preload;
            addition.fileLoad = int32_t(work.fileLoads.size());
            loadsByPath.emplace(pathHash, addition.fileLoad);
            work.fileLoads.push_back(std::move(load));
        }
        work.additions.push_back(std::move(addition));
    }
}

void TextureCache::loadReplacementFiles(ReplacementBatch &work, orvane::RenderCommandList *copyList) {
    orvane::RenderDevice *device = copyList != nullptr ? copyWorker->device : nullptr;
    for (ReplacementBatch::FileLoad &load : work.fileLoads) {
        if (!load.fileSystem->loadWhole(load.relativePath, work.fileBytes)) {
            // A file that is there but cannot be read is not read again.
            load.failed = load.fileSystem->exists(load.relativePath);
            continue;
        }
        load.failed = true;
        work.uploadBuffers.emplace_back();
        load.image = loadReplacementImage(device, copyList, work.fileBytes, work.uploadBuffers.back(),
                                          load.fileSystemIndex, load.relativePath);
        if (load.image != nullptr) {
            load.failed = false;
            if (load.image->texture != nullptr) {
                work.finalBarriers.push_back({load.image->texture.get(), orvane::RenderTextureLayout::SHADER_READ});
            }
        }
    }
}

void TextureCache::applyReplacements(ReplacementBatch &work) {
    ReplacementMap &replacements = textureMap.replacementMap;
    // The files read at once enter the map first, in the order they were
    // resolved; a file that could not be read or was refused is remembered
    // as failed and not read again.
    for (ReplacementBatch::FileLoad &load : work.fileLoads) {
        if (load.image == nullptr) {
            if (load.failed) {
                replacements.addLoadedTexture(nullptr, load.fileSystemIndex, load.relativePath, true);
            }
            continue;
        }
        load.texture = load.image.release();
        replacements.addLoadedTexture(load.texture, load.fileSystemIndex, load.relativePath, !load.preload);
        if (load.preload) {
            replacements.usedPoolBytes += load.texture->memorySize;
            replacements.cachedPoolBytes += load.texture->memorySize;
        }
    }
    for (ReplacementBatch::Addition &addition : work.additions) {
        if (addition.fileLoad >= 0) {
            addition.texture = work.fileLoads[size_t(addition.fileLoad)].texture;
            if (addition.texture == nullptr) {
                continue;
            }
        }
        // The packs may have been cleared or reloaded since the batch resolved
        // its paths: attach only images the replacement map still holds.
        const Texture *held = nullptr;
        if (addition.lowMip) {
            const auto found = replacements.lowMipCacheTextures.find(addition.relativePath);
            held = found != replacements.lowMipCacheTextures.end() ? found->second.texture : nullptr;
        } else {
            held = replacements.getFromRelativePath(addition.fileSystemIndex, addition.relativePath);
        }
        if (held != addition.texture) {
            continue;
        }
        // A slot references every pool image it shows, whatever the operation
        // that attached it: an image a slot shows unreferenced could be
        // dropped from the pool under it.
        const bool evictable = !addition.lowMip && replacements.evictableTextureMap.count(addition.texture) != 0;
        textureMap.replace(addition.hash, addition.texture, addition.shift == ReplacementShift::Half, evictable);
    }
    std::vector<Texture *> toDelete;
    replacements.evict(toDelete);
    for (Texture *texture : toDelete) {
        textureMap.evictedTextures.emplace_back(texture);
    }
}

} // namespace Lumir
