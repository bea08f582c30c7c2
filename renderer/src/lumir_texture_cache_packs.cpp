// Texture packs as a whole: loading a list of packs with their databases
// and low-mip caches, clearing them, re-resolving the replacements of the
// cached textures, and editing and saving the database of a single loose
// folder pack.
//
// Every change of pack state happens inside a PackChange: it waits for a
// running upload batch to end and keeps the next one from starting until the
// change is complete, so the upload thread, which reads the pack state while
// it resolves paths, never sees it half-changed, and no stream result or
// resolved path of an unloaded pack survives into a later batch.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include <nlohmann/json.hpp>

#include "lumir/lumir_render_worker.h"
#include "lumir/lumir_texture_cache.h"
#include "lumir_safe_file.h"

namespace Lumir {

namespace fs = std::filesystem;

// A scoped gate around pack edits. The constructor takes packChangeMutex, waits on
// uploadQueueFinished, then raises packChangePending; the destructor lowers the flag and wakes the
// waiters on uploadQueueChanged. It holds neither uploadQueueMutex nor textureMapMutex during the
// change, so the code inside locks those itself. The mutex is not recursive: a method that holds a
// PackChange must not call another that creates one.
class TextureCache::PackChange {
public:
    // With `afterUploads`, also waits until every queued upload is in the map.
    explicit PackChange(TextureCache &cache, bool afterUploads = false) : cache(cache), changeLock(cache.packChangeMutex) {
        std::unique_lock lock(cache.uploadQueueMutex);
        cache.uploadQueueFinished.wait(lock, [&] {
            return !cache.batchRunning && (!afterUploads || cache.uploadQueue.empty());
        });
        // Raised under the same hold of uploadQueueMutex in which the wait saw no batch running,
        // so code that takes this mutex sees both facts together.
        cache.packChangePending = true;
    }
    ~PackChange() {
        {
            std::lock_guard lock(cache.uploadQueueMutex);
            cache.packChangePending = false;
        }
        cache.uploadQueueChanged.notify_all();
    }
    PackChange(const PackChange &) = delete;
    PackChange &operator=(const PackChange &) = delete;

private:
    TextureCache &cache;
    // Taken before the constructor's body and released after the destructor's, so a second change
    // cannot raise packChangePending until this one has lowered it.
    std::lock_guard<std::mutex> changeLock;
};

namespace {

// The whole file, or nothing when it is absent, empty or unreadable.
bool readPackFile(const FileSystem &fileSystem, const std::string &path, std::vector<uint8_t> &bytes) {
    return fileSystem.loadWhole(path, bytes);
}

void printSystemError(const std::error_code &error) { std::fprintf(stderr, "%s\n", error.message().c_str()); }

} // namespace

// A list of one, which is also what makes a folder's database editable.
bool TextureCache::loadReplacementDirectory(const ReplacementDirectory &directory) {
    return loadReplacementDirectories({directory});
}

// The old packs go first, so a failed load leaves no packs rather than the previous ones. New
// state is gathered in local vectors and moved into the map near the end; a return through `fail`
// drops the file systems opened so far.
bool TextureCache::loadReplacementDirectories(const std::vector<ReplacementDirectory> &directories) {
    PackChange change(*this);
    // Called before textureMapMutex is locked here, because clearPacks locks it itself.
    // clearReplacementDirectories would not do: it would wait for the PackChange already held.
    clearPacks();

    std::lock_guard mapLock(textureMapMutex);
    ReplacementMap &map = textureMap.replacementMap;
    map.replacementDirectories = directories;
    // Replaced by the pack's own when it is editable.
    map.database = ReplacementDatabase();

    std::vector<std::unique_ptr<FileSystem>> fileSystems;
    const auto fail = [&](const char *message) {
        std::fputs(message, stderr);
        map.replacementDirectories.clear();
        map.databaseEditable = false;
        return false;
    };
    for (const ReplacementDirectory &directory : directories) {
        // With an error code these tests do not throw; a path that does not exist answers false to
        // both and ends in the last branch.
        std::error_code error;
        const fs::path path(directory.dirOrZipPath);
        if (fs::is_regular_file(path, error)) {
            std::unique_ptr<FileSystemZip> zip = FileSystemZip::create(directory.dirOrZipPath, directory.zipBasePath);
            if (zip == nullptr) {
                return fail("Failed to load file system as a pack for replacements.\n");
            }
            fileSystems.push_back(std::move(zip));
        } else if (fs::is_directory(path, error)) {
            auto folder = std::make_unique<FileSystemDirectory>(path);
            // One folder gives true; a folder among two or more packs gives false. The editing
            // methods can therefore use index 0 for their pack.
            map.databaseEditable = directories.size() == 1;
            if (!fs::is_directory(path, error)) {
                return fail("Failed to load file system as a directory for replacements.\n");
            }
            fileSystems.push_back(std::move(folder));
        } else {
            return fail("Failed to identify what type of filesystem the path is.\n");
        }
    }

    const size_t count = fileSystems.size();
    // These vectors share the pack index p. A pack without a usable database keeps an empty map
    // and version 0 in its place, so the indexes of the others do not shift.
    std::vector<ReplacementResolvedPathMap> resolvedPathMaps(count);
    std::vector<uint32_t> resolvedHashVersions(count, 0);
    std::vector<std::unordered_set<std::string>> streamedPathSets(count);
    // Sorted and without duplicates: packs of versions 3, 2 and 3 yield 2, 3.
    std::set<uint32_t> versionsInUse;

    orvane::RenderDevice *device = copyWorker != nullptr ? copyWorker->device : nullptr;
    if (device != nullptr && loaderCommandList == nullptr) {
        loaderCommandList = copyWorker->commandQueue->createCommandList();
        loaderCommandFence = device->createCommandFence();
    }
    const ReplacementImageLimits limits = replacementImageLimits(device, map.maxPoolBytes);
    // The recorded copies read from these buffers, so they must live until the fence wait below
    // has returned.
    std::vector<std::unique_ptr<orvane::RenderBuffer>> lowMipStaging;
    uint64_t lowMipBytes = 0;
    if (device != nullptr) {
        loaderCommandList->begin();
    }
    std::vector<uint8_t> bytes;
    // Last to first: a low-mip image of a path already read is skipped, so
    // the last pack's one is kept.
    for (size_t p = count; p-- > 0;) {
        const FileSystem &fileSystem = *fileSystems[p];
        if (readPackFile(fileSystem, ReplacementDatabaseFilename, bytes)) {
            try {
                ReplacementDatabase database;
                std::string error;
                if (!ReplacementDatabase::parsePackDatabase(bytes.data(), bytes.size(), database, error)) {
                    std::fprintf(stderr, "JSON parsing error: %s\n", error.c_str());
                } else if (database.configuration.hashVersion <= ReplacementConfiguration::HashVersion) {
                    // Reached when the pack's hash version is not above HashVersion. A newer pack
                    // is passed over without a message and replaces nothing, though its low-mip
                    // cache is still read.
                    database.resolvePaths(fileSystem, uint32_t(p), resolvedPathMaps[p], false, nullptr,
                                          &streamedPathSets[p]);
                    resolvedHashVersions[p] = database.configuration.hashVersion;
                    versionsInUse.insert(database.configuration.hashVersion);
                    if (map.databaseEditable) {
                        // Moved last, since the paths and the hash version are taken from it
                        // first.
                        map.database = std::move(database);
                    }
                }
            } catch (const std::exception &e) {
                std::fprintf(stderr, "JSON parsing error: %s\n", e.what());
                // Drops whatever was entered before the exception, so that no half-resolved pack
                // is kept; loading goes on with the next one.
                resolvedPathMaps[p].clear();
                streamedPathSets[p].clear();
            }
        }
        // Without a GPU there is nothing to hold low-mip images.
        if (device != nullptr && readPackFile(fileSystem, ReplacementLowMipCacheFilename, bytes)) {
            std::unique_ptr<orvane::RenderBuffer> staging;
            std::string error;
            if (setLowMipCache(device, loaderCommandList.get(), bytes.data(), bytes.size(), staging,
                               map.lowMipCacheTextures, lowMipBytes, limits, error)) {
                lowMipStaging.push_back(std::move(staging));
            } else {
                std::fprintf(stderr, "%s\nFailed to load low mip cache.\n",
                             replacementImageMessage(directories[p].dirOrZipPath, ReplacementLowMipCacheFilename, error)
                                 .c_str());
            }
        }
    }
    if (device != nullptr) {
        // Closed even when nothing is to be submitted, so that the next user can begin the list
        // again.
        loaderCommandList->end();
        if (!map.lowMipCacheTextures.empty()) {
            const orvane::RenderCommandList *lists[] = {loaderCommandList.get()};
            copyWorker->commandQueue->executeCommandLists(lists, 1, nullptr, 0, nullptr, 0, loaderCommandFence.get());
            copyWorker->commandQueue->waitForCommandFence(loaderCommandFence.get());
            // Low-mip images count in both totals, as preloaded images do in takeStreamResults.
            // With 6 MB of them, used and cached each grow by 6 MB.
            map.usedPoolBytes += lowMipBytes;
            map.cachedPoolBytes += lowMipBytes;
        }
    }
    lowMipStaging.clear();

    map.hashVersionsInUse.assign(versionsInUse.begin(), versionsInUse.end());
    // Stream threads read fileSystems without textureMapMutex. That holds up because clearPacks
    // emptied their queue and waited for them, and new requests are queued only after this point.
    map.fileSystems = std::move(fileSystems);
    map.resolvedPathMaps = std::move(resolvedPathMaps);
    map.resolvedHashVersions = std::move(resolvedHashVersions);
    map.streamedPathSets = std::move(streamedPathSets);
    map.streamWaitingMaps.assign(count, {});

    // Preloads are read by the stream threads now; the upload thread enters
    // them once this change is over.
    bool queued = false;
    {
        std::lock_guard lock(streamDescQueueMutex);
        for (size_t p = 0; p < count; p++) {
            for (const std::string &path : map.streamedPathSets[p]) {
                // The path is already in streamedPathSets, so resolveReplacements will not request
                // it a second time; it only adds to the waiting map until the image arrives.
                streamDescQueue.push_back({uint32_t(p), path, true});
                queued = true;
            }
        }
    }
    if (queued) {
        streamDescQueueChanged.notify_all();
        std::unique_lock lock(streamDescQueueMutex);
        // Without stream threads nobody would empty the queue, hence the first test.
        // textureMapMutex is held during this wait, so StreamThread::loop must not come to need
        // it.
        streamThreadsIdle.wait(lock, [this] {
            return streamThreads.empty() || (streamDescQueue.empty() && activeStreamThreads <= 0);
        });
    }

    // The results of the preloads are queued by now, so the next batch enters them before it
    // resolves the paths queued here.
    reloadReplacements(true, 0);
    return true;
}

void TextureCache::clearReplacementDirectories() {
    PackChange change(*this);
    clearPacks();
}

// The caller holds a PackChange but not textureMapMutex, which is locked below.
void TextureCache::clearPacks() {
    // Must come before the result queue is emptied: a thread in the middle of a request still
    // posts its image, which would otherwise be entered under the index of a pack loaded later.
    waitForAllStreamThreads(true);
    resetStreamPerformanceCounters();
    std::vector<StreamResult> results;
    {
        std::lock_guard lock(uploadQueueMutex);
        // Swapped out so that the images are destroyed after the mutex is released.
        results.swap(streamResultQueue);
        resolvedPathQueue.clear();
    }
    // Never attached, so nothing on the GPU can be using them.
    results.clear();

    std::lock_guard lock(textureMapMutex);
    ReplacementMap &map = textureMap.replacementMap;
    map.streamedPathSets.clear();
    map.streamWaitingMaps.clear();
    // Slots let go of their replacements before the map gives up the images they show.
    textureMap.clearReplacements();
    std::vector<Texture *> released;
    map.clear(released);
    for (Texture *texture : released) {
        // Ownership passes to evictedTextures instead of deleting here, since these images were
        // attached and the GPU may still be reading them.
        textureMap.evictedTextures.emplace_back(texture);
    }
    // FileLoad keeps a bare pointer to its file system and uses it after the map lock is released;
    // the PackChange has waited for that batch to end.
    map.fileSystems.clear();
    map.resolvedPathMaps.clear();
    map.resolvedHashVersions.clear();
}

// Queues the matching replacement of each cached texture again. Callers hold textureMapMutex, and
// uploadQueueMutex is taken inside it, the order takeStreamResults uses too. A filterHash of 0
// means all textures; another value is compared with the hash in the pack's own version.
void TextureCache::reloadReplacements(bool clearQueue, uint64_t filterHash) {
    {
        std::lock_guard lock(uploadQueueMutex);
        if (clearQueue) {
            resolvedPathQueue.clear();
        }
        for (size_t slot = 0; slot < textureMap.textures.size(); slot++) {
            const Texture *texture = textureMap.textures[slot].get();
            if (texture == nullptr) {
                continue;
            }
            addResolvedPaths(textureMap.hashes[slot], texture->width, texture->height, texture->tlut,
                             texture->loadTile, texture->bytesTMEM, texture->decodeTMEM, resolvedPathQueue, filterHash);
        }
    }
    uploadQueueChanged.notify_all();
}

// Looks the hash up as given, without converting it: a pack of an older version has its map keyed
// by the hashes of that version.
bool TextureCache::hasReplacement(uint64_t hash) {
    std::lock_guard lock(textureMapMutex);
    const std::vector<ReplacementResolvedPathMap> &maps = textureMap.replacementMap.resolvedPathMaps;
    for (size_t p = maps.size(); p-- > 0;) {
        if (maps[p].count(hash) != 0) {
            return true;
        }
    }
    return false;
}

// Reads and decodes the image before touching the database, so a refusal leaves the entries as
// they were. The image then takes the route of a streamed one: the next batch enters it and
// attaches it to the texture.
bool TextureCache::addReplacement(uint64_t hash, const std::string &relativePath, ReplacementShift shift) {
    waitForAllStreamThreads(false);
    PackChange change(*this, true);
    std::lock_guard mapLock(textureMapMutex);
    ReplacementMap &map = textureMap.replacementMap;
    if (!map.databaseEditable || map.fileSystems.empty() || map.streamWaitingMaps.empty()) {
        return false;
    }
    // Folder packs on this system only know '/'.
    std::string path = relativePath;
    for (char &c : path) {
        if (c == '\\') {
            c = '/';
        }
    }
    std::vector<uint8_t> bytes;
    if (!readPackFile(*map.fileSystems[0], path, bytes)) {
        return false;
    }

    Texture *loaded = map.getFromRelativePath(0, path);
    std::unique_ptr<Texture> created;
    if (loaded == nullptr) {
        // Without a GPU the image is checked and measured the same way.
        orvane::RenderDevice *device = copyWorker != nullptr ? copyWorker->device : nullptr;
        if (device != nullptr && loaderCommandList == nullptr) {
            loaderCommandList = copyWorker->commandQueue->createCommandList();
            loaderCommandFence = device->createCommandFence();
        }
        orvane::RenderCommandList *list = device != nullptr ? loaderCommandList.get() : nullptr;
        // Declared outside the submit below so that it outlives the fence wait.
        std::unique_ptr<orvane::RenderBuffer> staging;
        if (list != nullptr) {
            list->begin();
        }
        created = loadReplacementImage(device, list, bytes, staging, 0, path);
        if (list != nullptr) {
            // Ended for a refused image as well, but then not executed.
            list->end();
            if (created != nullptr) {
                const orvane::RenderCommandList *lists[] = {list};
                copyWorker->commandQueue->executeCommandLists(lists, 1, nullptr, 0, nullptr, 0,
                                                              loaderCommandFence.get());
                copyWorker->commandQueue->waitForCommandFence(loaderCommandFence.get());
            }
        }
        if (created == nullptr) {
            return false;
        }
    }

    ReplacementTexture entry;
    // The entry drops the known extension, while the resolved path keeps the full name, by which
    // the file is read.
    entry.path = ReplacementDatabase::removeKnownExtension(path);
    entry.hashes.lumir = ReplacementDatabase::hashToString(hash);
    entry.operation = ReplacementOperation::Auto;
    entry.shift = shift;
    map.database.addReplacement(entry);
    ReplacementResolvedPath resolved;
    resolved.fileSystemIndex = 0;
    resolved.hash = hash;
    resolved.relativePath = path;
    // The effective value is stored beside the entry's own, so a later change of the defaults can
    // be worked out again from the entry.
    resolved.operation = map.database.resolveOperation(entry.path, ReplacementOperation::Auto);
    resolved.entryOperation = ReplacementOperation::Auto;
    resolved.shift = map.database.resolveShift(entry.path, shift);
    resolved.entryShift = shift;
    map.resolvedPathMaps[0][hash] = resolved;

    {
        std::lock_guard lock(uploadQueueMutex);
        if (created == nullptr) {
            resolvedPathQueue.push_back(resolved);
        } else {
            // Posted like a stream thread's result, not as a preload. The waiting entry next to it
            // is what takeStreamResults turns into a path to attach; an image already loaded needs
            // only the path.
            streamResultQueue.push_back(StreamResult{std::move(created), 0, path, false});
            map.streamWaitingMaps[0].emplace(path, resolved);
        }
    }
    uploadQueueChanged.notify_all();
    return true;
}

void TextureCache::setReplacementDefaultShift(ReplacementShift shift) {
    PackChange change(*this);
    std::lock_guard lock(textureMapMutex);
    ReplacementMap &map = textureMap.replacementMap;
    if (!map.databaseEditable || map.resolvedPathMaps.empty()) {
        return;
    }
    map.database.configuration.defaultShift = shift;
    map.database.resolveShifts(map.resolvedPathMaps[0]);
    reloadReplacements(false, 0);
}

// Cached textures are resolved again, but an image already in loadedTextureMap is attached as it
// is; the new operation decides how files not yet loaded are read.
void TextureCache::setReplacementDefaultOperation(ReplacementOperation operation) {
    PackChange change(*this);
    std::lock_guard lock(textureMapMutex);
    ReplacementMap &map = textureMap.replacementMap;
    if (!map.databaseEditable || map.resolvedPathMaps.empty()) {
        return;
    }
    map.database.configuration.defaultOperation = operation;
    map.database.resolveOperations(map.resolvedPathMaps[0]);
    reloadReplacements(false, 0);
}

// Works on a copy of the entry, so its operation is kept. A hash without an entry comes back with
// an empty lumir hash and is ignored.
void TextureCache::setReplacementShift(uint64_t hash, ReplacementShift shift) {
    PackChange change(*this);
    std::lock_guard lock(textureMapMutex);
    if (!textureMap.replacementMap.databaseEditable) {
        return;
    }
    ReplacementTexture entry = textureMap.replacementMap.database.getReplacement(hash);
    if (!entry.hashes.lumir.empty()) {
        entry.shift = shift;
        setReplacementTextureOperationOrShift(*this, hash, entry);
    }
}

void TextureCache::setReplacementOperation(uint64_t hash, ReplacementOperation operation) {
    PackChange change(*this);
    std::lock_guard lock(textureMapMutex);
    if (!textureMap.replacementMap.databaseEditable) {
        return;
    }
    ReplacementTexture entry = textureMap.replacementMap.database.getReplacement(hash);
    if (!entry.hashes.lumir.empty()) {
        entry.operation = operation;
        setReplacementTextureOperationOrShift(*this, hash, entry);
    }
}

// Takes no locks: the caller holds both the PackChange and textureMapMutex. The database is
// updated even when the entry has no resolved path; in that case nothing is queued.
void setReplacementTextureOperationOrShift(TextureCache &cache, uint64_t hash, const ReplacementTexture &entry) {
    ReplacementMap &map = cache.textureMap.replacementMap;
    map.database.addReplacement(entry);
    if (map.resolvedPathMaps.empty()) {
        return;
    }
    const auto found = map.resolvedPathMaps[0].find(hash);
    if (found == map.resolvedPathMaps[0].end()) {
        return;
    }
    ReplacementResolvedPath &resolved = found->second;
    resolved.entryOperation = entry.operation;
    resolved.entryShift = entry.shift;
    resolved.operation = map.database.resolveOperation(resolved.relativePath, entry.operation);
    resolved.shift = map.database.resolveShift(resolved.relativePath, entry.shift);
    // Queues only textures with this hash and keeps paths already waiting for others.
    cache.reloadReplacements(false, hash);
}

void TextureCache::removeUnusedEntriesFromDatabase() {
    std::lock_guard lock(textureMapMutex);
    if (textureMap.replacementMap.databaseEditable) {
        textureMap.replacementMap.removeUnusedEntriesFromDatabase();
    }
}

// Holds textureMapMutex throughout, disk writes included, so the entries cannot change during the
// save. Memory is left as it is whether the save succeeds or fails.
bool TextureCache::saveReplacementDatabase() {
    std::lock_guard lock(textureMapMutex);
    const ReplacementMap &map = textureMap.replacementMap;
    if (!map.databaseEditable || map.replacementDirectories.empty()) {
        return false;
    }
    const fs::path folder(map.replacementDirectories[0].dirOrZipPath);
    std::error_code error;
    // A database that is a link stays one: the file it leads to is replaced,
    // and its ".old" copy lies beside that file.
    const fs::path databasePath = SafeFile::writtenFile(folder / ReplacementDatabaseFilename, error);
    if (error) {
        printSystemError(error);
        return false;
    }
    // Appended, not swapped for the extension: "a.json" gives "a.json.old".
    const fs::path oldPath = fs::path(databasePath) += ".old";
    std::ostringstream text;
    // The text is complete before a file is created, so a failure here leaves the disk untouched.
    if (!map.saveDatabase(text)) {
        return false;
    }
    // The new database is written to a file of its own, created exclusively
    // beside the database, never through a link placed there, and flushed;
    // the database keeps its name until the new one takes it in one rename,
    // so a save cut short at any step leaves the old or the new entries.
    fs::path newPath;
    const int fd = SafeFile::createTemporary(databasePath, ".new", 0644, newPath, error);
    if (fd < 0) {
        printSystemError(error);
        return false;
    }
    SafeFile::detail::step("write", false);
    bool written = SafeFile::writeAll(fd, text.str()) && ::fsync(fd) == 0;
    // Read at once, before close can overwrite errno.
    if (!written) error = std::error_code(errno, std::generic_category());
    // Closed in either case; its error counts only if the write succeeded, so the first failure is
    // the one reported.
    if (::close(fd) != 0 && written) {
        error = std::error_code(errno, std::generic_category());
        written = false;
    }
    SafeFile::detail::step("write", true);
    const auto fail = [&](const std::error_code &why) {
        printSystemError(why);
        std::error_code ignored;
        // Uses an error code of its own, as `why` may refer to `error`.
        fs::remove(newPath, ignored);
        return false;
    };
    if (!written) {
        return fail(error);
    }
    // The previous database stays as ".old": a second name of it takes the
    // place of the earlier ".old" in one step.
    const fs::file_status status = fs::symlink_status(databasePath, error);
    // On a first save there is no database yet, so the type is not regular and no ".old" is made.
    if (status.type() == fs::file_type::regular && !SafeFile::keepAs(databasePath, oldPath, error)) {
        return fail(error);
    }
    SafeFile::detail::step("replace", false);
    // Sets `error` afresh, clearing what the status query left there. If it fails, the database
    // still has its name and the temporary file is removed.
    fs::rename(newPath, databasePath, error);
    SafeFile::detail::step("replace", true);
    if (error) {
        return fail(error);
    }
    // Flushes the folder too, because the rename is a change to the folder and not to the file.
    SafeFile::syncFolderOf(databasePath);
    return true;
}

} // namespace Lumir
