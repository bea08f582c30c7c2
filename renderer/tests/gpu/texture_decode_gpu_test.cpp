// The texture cache's upload thread on lavapipe: TMEM copied to the GPU and
// decoded by TextureDecodeCS equals the CPU reference for every format,
// size and palette mode.
#include <gtest/gtest.h>

#include <random>

#include "lumir/lumir_render_worker.h"
#include "lumir/lumir_shader_library.h"
#include "lumir/lumir_texture_cache.h"
#include "vulkan_test_fixture.h"

namespace {

using namespace Lumir;

// Fills a block of TMEM with reproducible random bytes, queues one decode per combination of
// format, size and palette mode, and compares the resulting GPU pixels with a CPU decode of the
// same bytes. The TextureUpload records link the two sides: their fields go to the cache as
// arguments and, after the wait, to textureDecodeConstants for the reference. A last upload
// without bytes checks the placeholder path. The uploads must be queued and waited for before any
// texture is looked up.
class TextureDecodeGpuTest : public orvane::testing::VulkanTest {};

TEST_F(TextureDecodeGpuTest, EveryFormatDecodesLikeTheReference) {
    ShaderLibrary library(false, false);
    library.setupCommonShaders(renderInterface.get(), device.get());
    RenderWorker direct(device.get(), "Texture Direct", orvane::RenderCommandListType::DIRECT);
    RenderWorker copy(device.get(), "Texture Copy", orvane::RenderCommandListType::COPY);

    // A fixed seed gives the same bytes on each run, so a failing texel can be reproduced.
    std::mt19937 random(74);
    std::vector<uint8_t> tmem(4096);
    for (uint8_t &b : tmem) b = uint8_t(random());

    std::vector<TextureUpload> uploads;
    uint64_t hash = 1;
    for (uint8_t fmt = 0; fmt <= 4; fmt++) {
        for (uint8_t siz = 0; siz <= 3; siz++) {
            for (uint32_t tlut : {0u, 0x8000u, 0xC000u}) {
                TextureUpload upload;
                // Hashes run from 1 to 60 (5 formats x 4 sizes x 3 modes), so no two uploads share
                // a cache entry. Format 2, size 1, tlut 0x8000 is the 29th and gets hash 29.
                upload.hash = hash++;
                // Odd width and height: odd rows and columns, partial groups.
                upload.width = 9;
                upload.height = 5;
                upload.tlut = tlut;
                upload.loadTile.fmt = fmt;
                upload.loadTile.siz = siz;
                upload.loadTile.line = 5;
                upload.loadTile.tmem = 37;
                upload.loadTile.palette = 3;
                upload.decodeTMEM = true;
                uploads.push_back(upload);
            }
        }
    }

    {
        // Declared in an inner scope so that the cache is destroyed before the workers and the
        // library it points to.
        TextureCache cache(&direct, &copy, &library);
        for (const TextureUpload &u : uploads) {
            cache.queueGPUUploadTMEM(u.hash, 1, tmem.data(), 4096, u.width, u.height, u.tlut, u.loadTile, true);
        }
        cache.waitForGPUUploads();
        for (const TextureUpload &u : uploads) {
            SCOPED_TRACE(testing::Message() << "fmt " << int(u.loadTile.fmt) << " siz " << int(u.loadTile.siz)
                                            << " tlut " << u.tlut);
            uint32_t index = 0;
            ASSERT_TRUE(cache.useTexture(u.hash, 1, index));
            const Texture *texture = cache.getTexture(index);
            ASSERT_NE(texture->texture, nullptr);
            ASSERT_NE(texture->tmem, nullptr);
            const std::vector<uint8_t> pixels = readTexture(texture->texture.get(), 9, 5);
            const TextureDecodeCB cb = textureDecodeConstants(u);
            for (uint32_t y = 0; y < 5; y++) {
                for (uint32_t x = 0; x < 9; x++) {
                    const auto expected = decodeTexelReference(tmem.data(), cb, x, y);
                    // The readback is indexed as tightly packed rows of 9 texels with 4 bytes
                    // each: texel (2, 1) starts at byte (9 + 2) * 4 = 44.
                    const uint8_t *got = &pixels[(y * 9 + x) * 4];
                    ASSERT_EQ(std::vector<uint8_t>(got, got + 4), std::vector<uint8_t>(expected.begin(), expected.end()))
                        << "texel " << x << "," << y;
                }
            }
        }

        // An upload with no bytes keeps a one-texel TMEM texture and no image.
        cache.queueGPUUploadTMEM(999, 2, nullptr, 0, 16, 8, 0, LoadTile{}, false);
        cache.waitForGPUUploads();
        uint32_t index = 0;
        ASSERT_TRUE(cache.useTexture(999, 2, index));
        const Texture *empty = cache.getTexture(index);
        EXPECT_EQ(empty->texture, nullptr);
        EXPECT_EQ(empty->tmem->getDesc().width, 1u);
        EXPECT_EQ(empty->format, orvane::RenderFormat::R8_UINT);
        EXPECT_EQ(empty->width, 16u);
    }
}

} // namespace
