// Texture packs end to end on lavapipe: a copy-mode texture rectangle drawn
// into RDRAM through the headless renderer shows its texture, then, once a
// folder pack replacing the texture's hash is loaded and the next upload
// batch has run, the pack's PNG; an image added while editing the pack
// replaces it in turn, and clearing the packs brings the original back.
// Low-mip caches are read into GPU textures when a pack loads.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lumir/lumir_texture_cache.h"
#include "lumir/lumir_workload.h"
#include "lumir_guest_image.h"
#include "lumir_headless.h"
#include "lumir_headless_suite.h"
#include "lumir_replacement_files.h"
#include "lumir_temp_folder.h"
#include "lumir_test_renderer.h"
#include "lumir_texture_packs.h"

namespace {

using Lumir::testing::HeadlessFrame;
using Lumir::testing::HeadlessRequest;
using lumir_test::rdp::operator+;
namespace rdp = lumir_test::rdp;
namespace fs = std::filesystem;

constexpr uint32_t Width = 32, Height = 16;
constexpr uint32_t ColorAddress = 0x20000, TextureAddress = 0x40000, ListAddress = 0x1000;
constexpr uint32_t CycleCopy = 2u << 20 | 3u << 6; // copy mode, no dither
constexpr uint32_t Background = 0x0001;

// A 5-bit channel widened to 8 bits the way the write-back narrows it again.
uint8_t widen(uint32_t c) { return uint8_t(c << 3 | c >> 2); }

// 8x4 texels as RGBA 5551 words, and the same as PNG pixels.
struct Texels {
    std::vector<uint32_t> words;
    std::vector<uint8_t> rgba;
};
Texels texels(uint32_t seed) {
    Texels t;
    for (uint32_t i = 0; i < 8 * 4; i++) {
        const uint32_t r = (i * 7 + seed) & 31, g = (i * 13 + 5 + seed * 3) & 31, b = (31 - i + seed) & 31;
        t.words.push_back(r << 11 | g << 6 | b << 1 | 1);
        for (uint8_t c : {widen(r), widen(g), widen(b), uint8_t(255)}) t.rgba.push_back(c);
    }
    return t;
}

class TexturePackGpuTest : public lumir_test::HeadlessSuite {
protected:
    // Draws the 8x4 texture at TextureAddress 1:1 at pixels 6..13 of rows
    // 3..6 and returns the framebuffer words as RDRAM holds them after.
    HeadlessFrame draw(const std::vector<uint32_t> &texture) {
        lumir_test::GuestImage guest(1 << 20);
        for (uint32_t i = 0; i < Width * Height; i++) guest.write16(ColorAddress + 2 * i, Background);
        for (uint32_t i = 0; i < texture.size(); i++) guest.write16(TextureAddress + 2 * i, uint16_t(texture[i]));
        const rdp::Words list = rdp::colorImage(0, 2, Width, ColorAddress) +
                                rdp::scissor(0, 0, 0, Width << 2, Height << 2) +
                                rdp::textureImage(0, 2, 8, TextureAddress) + rdp::tile(7, 0, 2, 2, 0) +
                                rdp::loadTile(7, 0, 0, 7 << 2, 3 << 2) + rdp::tile(0, 0, 2, 2, 0) +
                                rdp::tileSize(0, 0, 0, 7 << 2, 3 << 2) + rdp::otherMode(CycleCopy, 0) +
                                rdp::texRectRaw(false, 0, 6 << 2, 3 << 2, 13 << 2, 6 << 2, 0, 0, 4 << 10, 1 << 10) +
                                rdp::fullSync();
        for (size_t i = 0; i < list.size(); i++) guest.write32(ListAddress + uint32_t(4 * i), list[i]);
        HeadlessRequest request;
        request.rdram.resize(guest.size());
        for (size_t a = 0; a < guest.size(); a++) request.rdram[a] = guest.data()[a ^ 3];
        request.start = ListAddress;
        request.end = ListAddress + uint32_t(4 * list.size());
        request.framebufferAddress = ColorAddress;
        request.width = Width;
        request.height = Height;
        request.renderToRAM = true;
        HeadlessFrame frame;
        std::string error;
        EXPECT_TRUE(renderer->render(request, frame, error)) << error;
        return frame;
    }

    // The rectangle shows `expected`, the rest stays as it was.
    static void expectRectangle(const HeadlessFrame &frame, const std::vector<uint32_t> &expected) {
        uint32_t wrong = 0;
        for (uint32_t y = 0; y < Height; y++) {
            for (uint32_t x = 0; x < Width; x++) {
                const bool inside = x >= 6 && x < 14 && y >= 3 && y < 7;
                const uint32_t want = inside ? expected[(y - 3) * 8 + (x - 6)] : Background;
                if (frame.words.at(y * Width + x) != want && wrong++ < 4) {
                    ADD_FAILURE() << "(" << x << "," << y << ") 0x" << std::hex << frame.words[y * Width + x]
                                  << " expected 0x" << want;
                }
            }
        }
        EXPECT_EQ(wrong, 0u);
    }

    // Whether the cached texture of `hash` has a replacement attached.
    static bool replaced(uint64_t hash) {
        Lumir::TextureCache &cache = *renderer->textures();
        std::lock_guard lock(cache.textureMapMutex);
        const auto found = cache.textureMap.hashMap.find(hash);
        return found != cache.textureMap.hashMap.end() &&
               cache.textureMap.replacementTextures.at(found->second) != nullptr;
    }
};

TEST_F(TexturePackGpuTest, APackImageReplacesADecodedTextureAfterTheNextBatch) {
    LumirTest::TempFolder temp("lumir-pack-gpu");
    const Texels original = texels(0), packed = texels(9), added = texels(17);

    expectRectangle(draw(original.words), original.words);
    ASSERT_NE(renderer->textures(), nullptr);
    Lumir::TextureCache &cache = *renderer->textures();
    const uint64_t hash = renderer->workload().drawData.callTiles.at(0).tmemHashOrID;
    ASSERT_NE(hash, 0u);
    EXPECT_FALSE(replaced(hash));

    const fs::path pack = temp.path / "pack";
    LumirTest::writeFile(pack / "tex" / "rect.png", LumirTest::pngImage(8, 4, packed.rgba));
    LumirTest::writeFile(pack / "textures" / "added.png", LumirTest::pngImage(8, 4, added.rgba));
    LumirTest::writeFile(pack / Lumir::ReplacementDatabaseFilename, LumirTest::packDatabase({{hash, "tex/rect"}}));
    ASSERT_TRUE(cache.loadReplacementDirectory({pack.string(), ""}));
    EXPECT_TRUE(cache.hasReplacement(hash));
    cache.waitForReplacementsIdle();
    EXPECT_TRUE(replaced(hash));
    expectRectangle(draw(original.words), packed.words);

    // Editing the loose folder: the added image takes the texture's place.
    ASSERT_TRUE(cache.addReplacement(hash, "textures\\added.png", Lumir::ReplacementShift::None));
    cache.waitForReplacementsIdle();
    expectRectangle(draw(original.words), added.words);

    // Cleared at once, even with the added image possibly still queued.
    ASSERT_TRUE(cache.addReplacement(hash, "tex/rect.png", Lumir::ReplacementShift::None));
    cache.clearReplacementDirectories();
    cache.waitForReplacementsIdle();
    EXPECT_FALSE(replaced(hash));
    EXPECT_FALSE(cache.hasReplacement(hash));
    expectRectangle(draw(original.words), original.words);
}

TEST_F(TexturePackGpuTest, LowMipCachesBecomeTexturesCountedInThePoolUntilCleared) {
    LumirTest::TempFolder temp("lumir-pack-gpu");
    if (renderer->textures() == nullptr) draw(texels(0).words);
    Lumir::TextureCache &cache = *renderer->textures();

    // Two records (8x8 RGBA8 with two levels, 4x4 BC1 with one); the later
    // pack's image of a shared path wins.
    std::vector<uint8_t> first, second, bad;
    LumirTest::appendLowMip(first, "a\\shared.dds", 8, 8, 28, {{8 * 256, 256}, {4 * 256, 256}});
    LumirTest::appendLowMip(first, "only/first.dds", 4, 4, 71, {{8, 8}});
    LumirTest::appendLowMip(second, "a/shared.dds", 4, 4, 28, {{4 * 256, 256}});
    LumirTest::appendLowMip(bad, "x.dds", 4, 4, 28, {{4 * 256, 256}}, 3, 0x12345678);
    const fs::path a = temp.path / "a", b = temp.path / "b", c = temp.path / "c";
    LumirTest::writeFile(a / Lumir::ReplacementLowMipCacheFilename, first);
    LumirTest::writeFile(b / Lumir::ReplacementLowMipCacheFilename, second);
    LumirTest::writeFile(c / Lumir::ReplacementLowMipCacheFilename, bad);
    for (const fs::path &pack : {a, b, c}) LumirTest::writeFile(pack / "lumir.json", LumirTest::packDatabase({}));

    testing::internal::CaptureStderr();
    ASSERT_TRUE(cache.loadReplacementDirectories({{a.string(), ""}, {b.string(), ""}, {c.string(), ""}}));
    const std::string printed = testing::internal::GetCapturedStderr();
    EXPECT_NE(printed.find("Failed to load low mip cache.\n"), std::string::npos) << printed;
    EXPECT_NE(printed.find(c.string()), std::string::npos) << printed;
    {
        std::lock_guard lock(cache.textureMapMutex);
        const Lumir::ReplacementMap &map = cache.textureMap.replacementMap;
        ASSERT_EQ(map.lowMipCacheTextures.size(), 2u);
        const Lumir::Texture *shared = map.lowMipCacheTextures.at("a/shared.dds").texture;
        ASSERT_NE(shared->texture, nullptr);
        EXPECT_EQ(shared->width, 4u) << "the later pack's image";
        EXPECT_EQ(map.lowMipCacheTextures.at("only/first.dds").texture->mipmaps, 1u);
        const uint64_t bytes = 4 * 256 + 8;
        EXPECT_EQ(map.usedPoolBytes, bytes);
        EXPECT_EQ(map.cachedPoolBytes, bytes);
    }
    cache.clearReplacementDirectories();
    std::lock_guard lock(cache.textureMapMutex);
    EXPECT_TRUE(cache.textureMap.replacementMap.lowMipCacheTextures.empty());
    EXPECT_EQ(cache.textureMap.replacementMap.cachedPoolBytes, 0u);
}

} // namespace
