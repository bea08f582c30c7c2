// Replacement images on lavapipe: a file loaded at once by the upload thread
// and one loaded by a stream thread on its own copy worker both reach the
// texture's slot with the file's pixels, without validation messages.
#include <gtest/gtest.h>

#include <fstream>

#include <stb/stb_image_write.h>

#include "lumir/lumir_render_worker.h"
#include "lumir/lumir_shader_library.h"
#include "lumir/lumir_texture_cache.h"
#include "lumir_temp_folder.h"
#include "vulkan_test_fixture.h"

namespace {

using namespace Lumir;

// Writes two PNG files, registers them by hand as replacements for hashes 1 and 2, one with the
// Stall operation and one with Stream, and checks that both arrive with the pixels that were
// written. The registration must be complete before the uploads are queued, because queuing a hash
// is what sets off its replacement. The replacement map is shared with the cache's threads, so the
// test holds textureMapMutex whenever it touches it.
class TextureStreamingGpuTest : public orvane::testing::VulkanTest {};

// A width x height image whose texel (x, y) is (x, y, shade, 255).
std::vector<uint8_t> gradient(uint32_t width, uint32_t height, uint8_t shade) {
    std::vector<uint8_t> pixels;
    for (uint32_t y = 0; y < height; y++) {
        for (uint32_t x = 0; x < width; x++) {
            // Coordinates are cut to a byte, so texels stay distinct only up to 256 per axis.
            // Texel (3, 2) with shade 40 is (3, 2, 40, 255).
            pixels.insert(pixels.end(), {uint8_t(x), uint8_t(y), shade, 255});
        }
    }
    return pixels;
}

void writePNG(const std::filesystem::path &path, uint32_t width, uint32_t height, const std::vector<uint8_t> &pixels) {
    // A failed ASSERT here returns from this helper only; the calling test carries on.
    ASSERT_NE(stbi_write_png(path.string().c_str(), int(width), int(height), 4, pixels.data(), int(width * 4)), 0);
}

TEST_F(TextureStreamingGpuTest, StalledAndStreamedImagesReachTheirSlots) {
    LumirTest::TempFolder folder("lumir-streaming-gpu");
    // 70 texels wide: rows are padded to 512 bytes in the staging buffer.
    const std::vector<uint8_t> stalled = gradient(70, 3, 40), streamed = gradient(5, 9, 200);
    writePNG(folder.path / "stalled.png", 70, 3, stalled);
    writePNG(folder.path / "streamed.png", 5, 9, streamed);

    ShaderLibrary library(false, false);
    library.setupCommonShaders(renderInterface.get(), device.get());
    RenderWorker direct(device.get(), "Texture Direct", orvane::RenderCommandListType::DIRECT);
    RenderWorker copy(device.get(), "Texture Copy", orvane::RenderCommandListType::COPY);
    {
        TextureCache cache(&direct, &copy, &library, 2);
        cache.setReplacementPoolMaxSize(uint64_t(64) << 20);
        {
            std::lock_guard lock(cache.textureMapMutex);
            ReplacementMap &map = cache.textureMap.replacementMap;
            // These containers run in parallel, one entry per file system, so each gets exactly
            // one push and index 0 below means this folder.
            map.fileSystems.push_back(std::make_unique<FileSystemDirectory>(folder.path));
            map.resolvedPathMaps.emplace_back();
            map.resolvedHashVersions.push_back(5);
            map.hashVersionsInUse.push_back(5);
            map.streamedPathSets.emplace_back();
            map.streamWaitingMaps.emplace_back();
            // The map key is the texture hash, the same 1 and 2 that are queued below.
            map.resolvedPathMaps[0][1] = ReplacementResolvedPath{0, 1, "stalled.png", ReplacementOperation::Stall};
            map.resolvedPathMaps[0][2] = ReplacementResolvedPath{0, 2, "streamed.png", ReplacementOperation::Stream};
        }
        // Uploaded without TMEM bytes, so the pixels compared below can come only from the files.
        cache.queueGPUUploadTMEM(1, 1, nullptr, 0, 4, 4, 0, LoadTile{}, false);
        cache.queueGPUUploadTMEM(2, 1, nullptr, 0, 4, 4, 0, LoadTile{}, false);
        cache.waitForReplacementsIdle();

        const Texture *images[2] = {};
        {
            std::lock_guard lock(cache.textureMapMutex);
            for (uint64_t hash : {1, 2}) {
                // hashMap turns the hash into a slot index, and replacementTextures is indexed by
                // that slot.
                images[hash - 1] = cache.textureMap.replacementTextures[cache.textureMap.hashMap.at(hash)];
            }
        }
        ASSERT_NE(images[0], nullptr);
        ASSERT_NE(images[1], nullptr);
        ASSERT_NE(images[0]->texture, nullptr);
        ASSERT_NE(images[1]->texture, nullptr);
        // One row is 70 * 4 = 280 bytes, padded to 512, so three rows take 1536.
        EXPECT_EQ(images[0]->memorySize, 3u * 512);
        EXPECT_EQ(readTexture(images[0]->texture.get(), 70, 3), stalled);
        EXPECT_EQ(readTexture(images[1]->texture.get(), 5, 9), streamed);
    }
}

} // namespace
