// Replacement streaming without a GPU: which pack's image replaces a
// texture, stall and stream operations, the stream threads' order and their
// statistics, low-mip stand-ins and the replacement pool. The packs are
// in-memory file systems whose reads the tests can hold up and count.
#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <map>
#include <mutex>
#include <random>
#include <string>
#include <vector>

#include <stb/stb_image_write.h>

#include "lumir/lumir_texture_cache.h"
#include "png_writer.hpp"

using namespace Lumir;

namespace {

void collectBytes(void *context, void *data, int size) {
    auto *bytes = static_cast<std::vector<uint8_t> *>(context);
    bytes->insert(bytes->end(), static_cast<uint8_t *>(data), static_cast<uint8_t *>(data) + size);
}

std::vector<uint8_t> pngFile(uint32_t width, uint32_t height, uint8_t shade) {
    std::vector<uint8_t> pixels(size_t(width) * height * 4, shade);
    std::vector<uint8_t> png;
    stbi_write_png_to_func(collectBytes, &png, int(width), int(height), 4, pixels.data(), int(width * 4));
    return png;
}

// A pack in memory. Every getSize is recorded; a read of the held path waits
// until the test lets it go.
class MemoryPack : public FileSystem {
public:
    std::map<std::string, std::vector<uint8_t>> files;

    Iterator begin() const override { return Iterator(); }
    Iterator end() const override { return Iterator(); }
    bool loadChecked(const std::string &path, uint8_t *destination, uint64_t destinationSize,
                     std::string &) const override {
        const auto found = files.find(path);
        if (found == files.end() || found->second.size() != destinationSize) return false;
        std::copy(found->second.begin(), found->second.end(), destination);
        return true;
    }
    uint64_t getSize(const std::string &path) const override {
        std::unique_lock lock(mutex);
        requests.push_back(path);
        if (path == heldPath) {
            holding = true;
            changed.notify_all();
            changed.wait(lock, [&] { return heldPath.empty(); });
        }
        const auto found = files.find(path);
        return found == files.end() ? 0 : found->second.size();
    }
    bool exists(const std::string &path) const override { return files.count(path) != 0; }
    std::string makeCanonical(const std::string &path) const override { return path; }

    void hold(const std::string &path) {
        std::lock_guard lock(mutex);
        heldPath = path;
        holding = false;
    }
    void waitUntilHolding() {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return holding; });
    }
    void release() {
        std::lock_guard lock(mutex);
        heldPath.clear();
        changed.notify_all();
    }
    std::vector<std::string> requested() const {
        std::lock_guard lock(mutex);
        return requests;
    }
    size_t requestCount(const std::string &path) const {
        const auto all = requested();
        return size_t(std::count(all.begin(), all.end(), path));
    }

private:
    mutable std::mutex mutex;
    mutable std::condition_variable changed;
    mutable std::vector<std::string> requests;
    std::string heldPath;
    mutable bool holding = false;
};

// A texture cache without a GPU, with one stream thread and packs installed
// the way the pack loader leaves them.
class StreamingCache {
public:
    TextureCache cache{nullptr, nullptr, nullptr, 1};
    std::vector<MemoryPack *> packs;

    explicit StreamingCache(const std::vector<uint32_t> &hashVersions) {
        std::lock_guard lock(cache.textureMapMutex);
        ReplacementMap &map = cache.textureMap.replacementMap;
        for (uint32_t version : hashVersions) {
            auto pack = std::make_unique<MemoryPack>();
            packs.push_back(pack.get());
            map.fileSystems.push_back(std::move(pack));
            map.resolvedPathMaps.emplace_back();
            map.resolvedHashVersions.push_back(version);
            map.streamedPathSets.emplace_back();
            map.streamWaitingMaps.emplace_back();
            if (std::find(map.hashVersionsInUse.begin(), map.hashVersionsInUse.end(), version) ==
                map.hashVersionsInUse.end()) {
                map.hashVersionsInUse.push_back(version);
            }
        }
        std::sort(map.hashVersionsInUse.begin(), map.hashVersionsInUse.end());
        map.maxPoolBytes = uint64_t(1) << 30;
    }
    ~StreamingCache() {
        for (MemoryPack *pack : packs) pack->release();
    }

    void replace(uint32_t pack, uint64_t hash, const std::string &path, ReplacementOperation operation,
                 ReplacementShift shift = ReplacementShift::None) {
        std::lock_guard lock(cache.textureMapMutex);
        ReplacementResolvedPath resolved;
        resolved.fileSystemIndex = pack;
        resolved.hash = hash;
        resolved.relativePath = path;
        resolved.operation = operation;
        resolved.shift = shift;
        cache.textureMap.replacementMap.resolvedPathMaps[pack][hash] = resolved;
    }
    void upload(uint64_t hash, uint64_t frame = 1) {
        cache.queueGPUUploadTMEM(hash, frame, nullptr, 0, 4, 4, 0, LoadTile{}, false);
    }
    // The replacement attached to the slot of `hash`, null when there is none.
    const Texture *replacement(uint64_t hash) {
        std::lock_guard lock(cache.textureMapMutex);
        const auto found = cache.textureMap.hashMap.find(hash);
        return found == cache.textureMap.hashMap.end() ? nullptr
                                                        : cache.textureMap.replacementTextures[found->second];
    }
    const Texture *loaded(uint32_t pack, const std::string &path) {
        std::lock_guard lock(cache.textureMapMutex);
        return cache.textureMap.replacementMap.getFromRelativePath(pack, path);
    }
};

} // namespace

TEST(ReplacementStreaming, TheLastPackThatReplacesAHashWins) {
    for (const ReplacementOperation operation : {ReplacementOperation::Stall, ReplacementOperation::Stream}) {
        SCOPED_TRACE(int(operation));
        StreamingCache s({5, 5, 5});
        s.packs[0]->files["a.png"] = pngFile(4, 4, 10);
        s.packs[1]->files["b.png"] = pngFile(8, 8, 20);
        s.packs[2]->files["other.png"] = pngFile(2, 2, 30);
        s.replace(0, 7, "a.png", operation);
        s.replace(1, 7, "b.png", operation);
        s.replace(2, 8, "other.png", operation);
        s.upload(7);
        s.cache.waitForGPUUploads();
        if (operation == ReplacementOperation::Stall) {
            // Loaded at once: attached in the batch that adds the texture.
            ASSERT_NE(s.replacement(7), nullptr);
            EXPECT_EQ(s.replacement(7)->width, 8u);
        }
        s.cache.waitForReplacementsIdle();
        ASSERT_NE(s.replacement(7), nullptr);
        EXPECT_EQ(s.replacement(7)->width, 8u);
        EXPECT_EQ(s.replacement(7)->memorySize, 8u * 256);
        EXPECT_EQ(s.packs[0]->requestCount("a.png"), 0u);
        EXPECT_EQ(s.packs[1]->requestCount("b.png"), 1u);
    }
}

// A file loaded at once is read without the texture map's lock, so the
// render and graphics threads keep finding textures while the disk works;
// what the batch loaded is entered when the batch ends, by the same rules as
// before: a file that replaces two hashes of one batch is read once and
// shown by both, and the later pack wins a hash both replace.
TEST(ReplacementStreaming, StallReadsLeaveTheTextureMapFreeAndTheirImagesFollowThePackRules) {
    StreamingCache s({5, 5});
    MemoryPack &first = *s.packs[0];
    first.files["x.png"] = pngFile(2, 2, 3);
    first.files["a.png"] = pngFile(4, 4, 1);
    s.packs[1]->files["b.png"] = pngFile(8, 8, 2);
    s.replace(0, 9, "x.png", ReplacementOperation::Stall);
    s.replace(0, 1, "a.png", ReplacementOperation::Stall);
    s.replace(0, 2, "a.png", ReplacementOperation::Preload);
    s.replace(0, 3, "a.png", ReplacementOperation::Stall);
    s.replace(1, 3, "b.png", ReplacementOperation::Stall);

    first.hold("x.png");
    s.upload(9);
    first.waitUntilHolding();
    {
        std::unique_lock lock(s.cache.textureMapMutex, std::try_to_lock);
        ASSERT_TRUE(lock.owns_lock()) << "the stall read holds the texture map's lock";
        // Nothing of the batch is visible before it ends.
        EXPECT_EQ(s.cache.textureMap.hashMap.count(9), 0u);
        EXPECT_EQ(s.cache.textureMap.replacementMap.getFromRelativePath(0, "x.png"), nullptr);
    }
    // Queued while the first batch waits: the three make the next batch.
    for (const uint64_t hash : {1, 2, 3}) s.upload(hash);
    first.release();
    s.cache.waitForGPUUploads();

    ASSERT_NE(s.replacement(9), nullptr);
    EXPECT_EQ(s.replacement(9)->width, 2u);
    const Texture *a = s.loaded(0, "a.png");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(s.replacement(1), a);
    EXPECT_EQ(s.replacement(2), a);
    ASSERT_NE(s.replacement(3), nullptr);
    EXPECT_EQ(s.replacement(3)->width, 8u);
    EXPECT_EQ(first.requestCount("a.png"), 1u);
    std::lock_guard lock(s.cache.textureMapMutex);
    const TextureMap &map = s.cache.textureMap;
    // The first resolution of a file decides how it is held: a stall image
    // is evictable and only the pool's used bytes count it once shown.
    EXPECT_TRUE(map.replacementEvictable[map.hashMap.at(1)]);
    EXPECT_EQ(map.replacementMap.referenceCount(a), 2u);
}

TEST(ReplacementStreaming, OlderHashVersionsAreMatchedByHashingTheTMEMAgain) {
    std::mt19937 random(4);
    std::vector<uint8_t> tmem(4096);
    for (uint8_t &b : tmem) b = uint8_t(random());
    // An 8-bit paletted texture: version 5 hashes only the palette entries
    // it uses, version 4 the whole palette.
    LoadTile tile;
    tile.fmt = 2;
    tile.siz = 1;
    tile.line = 1;
    const uint32_t tlut = 0x8000;
    const uint64_t version4 = TMEMHasher::hash(tmem.data(), tile, 8, 4, tlut, 4);
    const uint64_t version5 = TMEMHasher::hash(tmem.data(), tile, 8, 4, tlut, 5);
    ASSERT_NE(version4, version5);

    // Pack 0 was made with version 4, pack 1 with version 5; each is asked
    // with its own hash of the same texture, and the later one wins.
    StreamingCache s({4, 5});
    s.packs[0]->files["old.png"] = pngFile(16, 16, 1);
    s.packs[1]->files["new.png"] = pngFile(32, 32, 2);
    s.replace(0, version4, "old.png", ReplacementOperation::Stall);
    s.cache.queueGPUUploadTMEM(version5, 1, tmem.data(), 4096, 8, 4, tlut, tile, true);
    s.cache.waitForGPUUploads();
    ASSERT_NE(s.replacement(version5), nullptr);
    EXPECT_EQ(s.replacement(version5)->width, 16u);

    // A texture that is not decoded is looked up with its given hash in every version.
    s.replace(0, 0xABCD, "old.png", ReplacementOperation::Stall);
    s.cache.queueGPUUploadTMEM(0xABCD, 1, tmem.data(), 4096, 8, 4, tlut, tile, false);
    s.cache.waitForGPUUploads();
    ASSERT_NE(s.replacement(0xABCD), nullptr);

    // With the version-5 pack replacing it too, its image is the one used.
    s.replace(1, version5, "new.png", ReplacementOperation::Stall);
    std::vector<ReplacementResolvedPath> resolved;
    {
        std::lock_guard lock(s.cache.textureMapMutex);
        s.cache.addResolvedPaths(version5, 8, 4, tlut, tile, tmem, true, resolved, 0);
        // Only packs whose hash of the texture is the filter are asked.
        s.cache.addResolvedPaths(version5, 8, 4, tlut, tile, tmem, true, resolved, version4);
    }
    ASSERT_EQ(resolved.size(), 2u);
    EXPECT_EQ(resolved[0].relativePath, "new.png");
    EXPECT_EQ(resolved[1].relativePath, "old.png");
    // Both name the texture by its own hash, the slot's key.
    EXPECT_EQ(resolved[1].hash, version5);
}

TEST(ReplacementStreaming, RequestsAreServedNewestFirst) {
    StreamingCache s({5});
    MemoryPack &pack = *s.packs[0];
    const std::vector<std::string> paths = {"x.png", "a.png", "b.png", "c.png", "d.png"};
    for (uint64_t i = 0; i < paths.size(); i++) s.replace(0, 100 + i, paths[i], ReplacementOperation::Stream);

    // The only stream thread is held inside its first request...
    pack.hold("x.png");
    s.upload(100);
    pack.waitUntilHolding();
    // ...while A, B, C and D are requested in that order.
    for (uint64_t i = 1; i < paths.size(); i++) s.upload(100 + i);
    s.cache.waitForGPUUploads();
    pack.release();
    s.cache.waitForReplacementsIdle();
    EXPECT_EQ(pack.requested(), (std::vector<std::string>{"x.png", "d.png", "c.png", "b.png", "a.png"}));
}

TEST(ReplacementStreaming, AMissingFileIsCountedOnceAndNeverRequestedAgain) {
    StreamingCache s({5});
    s.replace(0, 1, "missing.png", ReplacementOperation::Stream);
    s.replace(0, 2, "missing.png", ReplacementOperation::Stream);
    s.upload(1);
    s.cache.waitForReplacementsIdle();
    s.upload(2);
    s.cache.waitForReplacementsIdle();

    EXPECT_EQ(s.packs[0]->requestCount("missing.png"), 1u);
    {
        std::lock_guard lock(s.cache.streamPerformanceMutex);
        EXPECT_EQ(s.cache.streamLoadCount, 1u);
    }
    EXPECT_EQ(s.replacement(1), nullptr);
    EXPECT_EQ(s.replacement(2), nullptr);
    std::lock_guard lock(s.cache.textureMapMutex);
    const ReplacementMap &map = s.cache.textureMap.replacementMap;
    // It stays requested, both textures waiting for it, until the packs are cleared.
    EXPECT_EQ(map.streamedPathSets[0].count("missing.png"), 1u);
    EXPECT_EQ(map.streamWaitingMaps[0].count("missing.png"), 2u);
}

TEST(ReplacementStreaming, ALowMipImageStandsInUntilTheStreamedImageArrives) {
    StreamingCache s({5});
    MemoryPack &pack = *s.packs[0];
    pack.files["a.png"] = pngFile(16, 16, 9);
    auto lowMip = std::make_unique<Texture>();
    lowMip->width = 2;
    lowMip->height = 2;
    lowMip->memorySize = 512;
    const Texture *lowMipTexture = lowMip.get();
    {
        std::lock_guard lock(s.cache.textureMapMutex);
        s.cache.textureMap.replacementMap.lowMipCacheTextures["a.png"] = LowMipCacheTexture{lowMip.release(), false};
    }
    // Two textures replaced by one file.
    s.replace(0, 1, "a.png", ReplacementOperation::Stream, ReplacementShift::Half);
    s.replace(0, 2, "a.png", ReplacementOperation::Stream);

    pack.hold("a.png");
    s.upload(1);
    s.upload(2);
    pack.waitUntilHolding();
    s.cache.waitForGPUUploads();
    EXPECT_EQ(s.replacement(1), lowMipTexture);
    EXPECT_EQ(s.replacement(2), lowMipTexture);
    {
        std::lock_guard lock(s.cache.textureMapMutex);
        const TextureMap &map = s.cache.textureMap;
        EXPECT_FALSE(map.replacementEvictable[map.hashMap.at(1)]);
        EXPECT_TRUE(map.replacementShiftHalf[map.hashMap.at(1)]);
        EXPECT_TRUE(map.replacementMap.lowMipCacheTextures.at("a.png").used);
    }

    pack.release();
    s.cache.waitForReplacementsIdle();
    const Texture *full = s.loaded(0, "a.png");
    ASSERT_NE(full, nullptr);
    EXPECT_EQ(full->width, 16u);
    EXPECT_EQ(s.replacement(1), full);
    EXPECT_EQ(s.replacement(2), full);
    EXPECT_EQ(pack.requestCount("a.png"), 1u);
    std::lock_guard lock(s.cache.textureMapMutex);
    const TextureMap &map = s.cache.textureMap;
    EXPECT_TRUE(map.replacementEvictable[map.hashMap.at(1)]);
    EXPECT_TRUE(map.replacementShiftHalf[map.hashMap.at(1)]);
    EXPECT_FALSE(map.replacementShiftHalf[map.hashMap.at(2)]);
    EXPECT_EQ(map.replacementMap.referenceCount(full), 2u);
    EXPECT_EQ(map.replacementMap.usedPoolBytes, full->memorySize);
    EXPECT_TRUE(map.replacementMap.streamWaitingMaps[0].empty());
}

TEST(ReplacementStreaming, IdleImagesLeaveThePoolAndAreStreamedAgainWhenNeeded) {
    StreamingCache s({5});
    MemoryPack &pack = *s.packs[0];
    pack.files["big.png"] = pngFile(64, 64, 1);   // 64 rows of 256 bytes
    pack.files["kept.png"] = pngFile(64, 64, 2);
    s.replace(0, 1, "big.png", ReplacementOperation::Stream);
    s.replace(0, 2, "kept.png", ReplacementOperation::Preload);
    // Room for one image, not for two.
    s.cache.setReplacementPoolMaxSize(20000);

    s.upload(1, 10);
    s.upload(2, 10);
    s.cache.waitForReplacementsIdle();
    uint64_t used = 0, cached = 0, max = 0;
    s.cache.getReplacementPoolStats(used, cached, max);
    // In use, so kept although the pool is over its budget; a preloaded image
    // counts as used from the start.
    EXPECT_EQ(used, 2u * 16384);
    EXPECT_EQ(cached, 2u * 16384);
    EXPECT_EQ(max, 20000u);
    ASSERT_NE(s.replacement(1), nullptr);

    // Evicting the textures releases the streamed image; the next batch drops
    // it from the pool, while the preloaded one stays.
    std::vector<uint64_t> evicted;
    ASSERT_TRUE(s.cache.evict(10 + 256, evicted));
    s.upload(3, 300);
    s.cache.waitForReplacementsIdle();
    EXPECT_EQ(s.loaded(0, "big.png"), nullptr);
    EXPECT_NE(s.loaded(0, "kept.png"), nullptr);
    s.cache.getReplacementPoolStats(used, cached, max);
    EXPECT_EQ(used, 16384u);
    EXPECT_EQ(cached, 16384u);
    {
        std::lock_guard lock(s.cache.textureMapMutex);
        EXPECT_EQ(s.cache.textureMap.replacementMap.streamedPathSets[0].count("big.png"), 0u);
    }

    // Needed again: requested again.
    s.upload(1, 300);
    s.cache.waitForReplacementsIdle();
    EXPECT_EQ(pack.requestCount("big.png"), 2u);
    ASSERT_NE(s.replacement(1), nullptr);
    EXPECT_EQ(s.replacement(1)->width, 64u);
}

TEST(ReplacementStreaming, AnImageInThePoolIsReferencedByEverySlotThatShowsIt) {
    // One file, streamed for one texture and preloaded for another: the
    // preload finds it loaded as a pool image.
    StreamingCache s({5});
    s.packs[0]->files["shared.png"] = pngFile(64, 64, 1);
    s.packs[0]->files["filler.png"] = pngFile(64, 64, 2);
    s.replace(0, 1, "shared.png", ReplacementOperation::Stream);
    s.replace(0, 2, "shared.png", ReplacementOperation::Preload);
    s.replace(0, 3, "filler.png", ReplacementOperation::Stream);
    s.cache.setReplacementPoolMaxSize(20000); // one 16384-byte image, not two
    s.upload(1, 1);
    s.cache.waitForReplacementsIdle();
    s.upload(2, 1);
    s.cache.waitForReplacementsIdle();
    const Texture *shared = s.loaded(0, "shared.png");
    ASSERT_NE(shared, nullptr);
    EXPECT_EQ(s.replacement(2), shared);

    // Texture 1 leaves the cache and a second image fills the pool; texture
    // 2, still in use, keeps the first.
    uint32_t index = 0;
    ASSERT_TRUE(s.cache.useTexture(2, 250, index));
    std::vector<uint64_t> evicted;
    ASSERT_TRUE(s.cache.evict(260, evicted));
    ASSERT_EQ(evicted, std::vector<uint64_t>{1});
    s.upload(3, 260);
    s.cache.waitForReplacementsIdle();
    EXPECT_NE(s.replacement(3), nullptr);
    EXPECT_EQ(s.loaded(0, "shared.png"), shared);
    EXPECT_EQ(s.replacement(2), shared);
}

TEST(ReplacementStreaming, RefusedImagesAreReportedOnceAndAttachNothing) {
    StreamingCache s({5});
    {
        std::lock_guard lock(s.cache.textureMapMutex);
        s.cache.textureMap.replacementMap.replacementDirectories.push_back({"packs/night", ""});
    }
    MemoryPack &pack = *s.packs[0];
    pack.files["huge.png"] = pngFile(64, 64, 1);
    pack.files["text.png"] = {'h', 'e', 'l', 'l', 'o'};
    // 64 KB whose data inflates to 64 MiB behind a 4x4 header, streamed and stalled.
    pack.files["bomb.png"] = zarnet_test::png_with_zero_stream(4, 4, 64u << 20);
    pack.files["good.png"] = pngFile(4, 4, 9);
    s.cache.setReplacementPoolMaxSize(1024); // smaller than one 64 x 64 image
    s.replace(0, 1, "huge.png", ReplacementOperation::Stream);
    s.replace(0, 2, "text.png", ReplacementOperation::Stall);
    s.replace(0, 3, "text.png", ReplacementOperation::Stall);
    s.replace(0, 4, "bomb.png", ReplacementOperation::Stream);
    s.replace(0, 5, "bomb.png", ReplacementOperation::Stall);
    s.replace(0, 6, "good.png", ReplacementOperation::Stall);

    testing::internal::CaptureStderr();
    s.upload(1);
    s.upload(2);
    s.upload(4);
    s.cache.waitForReplacementsIdle();
    s.upload(3);
    s.upload(5);
    s.upload(6);
    s.cache.waitForReplacementsIdle();
    const std::string messages = testing::internal::GetCapturedStderr();

    EXPECT_EQ(s.replacement(1), nullptr);
    EXPECT_EQ(s.replacement(2), nullptr);
    EXPECT_EQ(s.replacement(3), nullptr);
    EXPECT_EQ(s.replacement(4), nullptr);
    EXPECT_EQ(s.replacement(5), nullptr);
    EXPECT_NE(s.replacement(6), nullptr);
    EXPECT_NE(messages.find("Texture pack \"packs/night\": huge.png:"), std::string::npos) << messages;
    EXPECT_NE(messages.find("Texture pack \"packs/night\": bomb.png: the PNG data is not valid (it inflates past "
                            "the 68 bytes its 4x4 header implies)"),
              std::string::npos)
        << messages;
    const std::string notImage = "Texture pack \"packs/night\": text.png: the file is not an image";
    const size_t first = messages.find(notImage);
    ASSERT_NE(first, std::string::npos) << messages;
    EXPECT_EQ(messages.find(notImage, first + 1), std::string::npos) << messages;
    // A file that failed is not read again while the pack stays loaded.
    EXPECT_EQ(pack.requestCount("text.png"), 1u);
}

TEST(ReplacementStreaming, LoadTimeStatistics) {
    TextureCache cache(nullptr, nullptr, nullptr, 2);
    // Idle threads: returns at once.
    cache.waitForAllStreamThreads(false);
    EXPECT_EQ(cache.getAverageStreamLoadTime(), 0u);
    cache.addStreamLoadTime(1000);
    cache.addStreamLoadTime(3000);
    EXPECT_EQ(cache.getAverageStreamLoadTime(), 2000u);
    cache.resetStreamPerformanceCounters();
    EXPECT_EQ(cache.getAverageStreamLoadTime(), 0u);
}
