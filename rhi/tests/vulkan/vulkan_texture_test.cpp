// Textures: creation, views, samplers, layouts and copies on Vulkan.
#include <gtest/gtest.h>

#include "vulkan_test_fixture.h"

namespace orvane::testing {
namespace {

// Byte i of texel (x, y, z): distinct for every texel of a small texture.
uint8_t texelByte(uint32_t seed, uint32_t x, uint32_t y, uint32_t z, uint32_t i) {
    // The sum wraps modulo 256 when narrowed. For seed 1, texel (2, 3, 0), byte 0 it is 31 + 14 +
    // 39 + 0 + 0 + 1 = 85.
    return static_cast<uint8_t>(seed * 31 + x * 7 + y * 13 + z * 61 + i * 101 + 1);
}

// Lays the pattern out as a buffer footprint, serving both as upload data and as the expected
// result of a readback.
std::vector<uint8_t> footprint(uint32_t seed, uint32_t width, uint32_t height, uint32_t depth, uint32_t rowWidth,
                               uint32_t texelSize) {
    // Texels between width and rowWidth keep the 0xCD filler, so a copy that misjudges the row
    // length drags filler into the result.
    std::vector<uint8_t> bytes(size_t(rowWidth) * height * depth * texelSize, 0xCD);
    // A byte's offset is ((z * height + y) * rowWidth + x) * texelSize + i. With rows of 16 texels
    // of 4 bytes, row 1 starts at byte 64.
    for (uint32_t z = 0; z < depth; z++)
        for (uint32_t y = 0; y < height; y++)
            for (uint32_t x = 0; x < width; x++)
                for (uint32_t i = 0; i < texelSize; i++)
                    bytes[((size_t(z) * height + y) * rowWidth + x) * texelSize + i] = texelByte(seed, x, y, z, i);
    return bytes;
}

class VulkanTextureFormatTest : public VulkanTest, public ::testing::WithParamInterface<RenderFormat> {};

TEST_P(VulkanTextureFormatTest, PatternSurvivesBufferToTextureToBuffer) {
    const RenderFormat format = GetParam();
    const uint32_t texelSize = RenderFormatSize(format);
    constexpr uint32_t width = 13, height = 7, rowWidth = 16;  // padded upload rows
    auto texture = device->createTexture(RenderTextureDesc::Texture2D(width, height, 1, format));
    ASSERT_NE(texture, nullptr);
    texture->setName("pattern");
    // Rows go up 16 texels wide and come back 13 wide, so for a 4-byte format 448 bytes are
    // uploaded and 364 read. A match shows that the padding was skipped.
    writeTexture(texture.get(), footprint(1, width, height, 1, rowWidth, texelSize), width, height, 1, rowWidth);

    EXPECT_EQ(readTexture(texture.get(), width, height), footprint(1, width, height, 1, width, texelSize));
}

// Covers texels of four bytes and of one. The suffix is built from the enum's number, as
// GoogleTest accepts only letters, digits and underscores in such names.
INSTANTIATE_TEST_SUITE_P(Formats, VulkanTextureFormatTest,
                         ::testing::Values(RenderFormat::R8G8B8A8_UNORM, RenderFormat::B8G8R8A8_UNORM,
                                           RenderFormat::R32_FLOAT, RenderFormat::R8_UINT),
                         [](const auto& info) { return "Format" + std::to_string(static_cast<uint32_t>(info.param)); });

TEST_F(VulkanTest, BoxCopyTouchesOnlyTheBox) {
    constexpr uint32_t size = 16;
    // The right, bottom and back edges are exclusive: 7 - 2 = 5 columns and 9 - 3 = 6 rows.
    const RenderBox box = {2, 3, 0, 7, 9, 1};  // 5 x 6 texels
    constexpr uint32_t dstX = 5, dstY = 4;
    auto texture = device->createTexture(RenderTextureDesc::Texture2D(size, size, 1, RenderFormat::R8G8B8A8_UNORM));
    // Seed 1 fills the background and seed 2 the copied data, so a texel's value tells where it
    // came from.
    writeTexture(texture.get(), footprint(1, size, size, 1, size, 4), size, size, 1, size);

    const std::vector<uint8_t> source = footprint(2, size, size, 1, size, 4);
    auto upload = uploadBuffer(source.data(), source.size());
    // writeTexture() left the texture in the copy-destination layout, so no barrier is recorded
    // before this copy.
    commandList->begin();
    commandList->copyTextureRegion(
        RenderTextureCopyLocation::Subresource(texture.get()),
        RenderTextureCopyLocation::PlacedFootprint(upload.get(), RenderFormat::R8G8B8A8_UNORM, size, size, 1, size), dstX,
        dstY, 0, &box);
    executeAndWait();

    const std::vector<uint8_t> result = readTexture(texture.get(), size, size);
    for (uint32_t y = 0; y < size; y++) {
        for (uint32_t x = 0; x < size; x++) {
            // The box lands on columns 5 to 9 and rows 4 to 9.
            const bool inside = x >= dstX && x < dstX + 5 && y >= dstY && y < dstY + 6;
            const uint32_t seed = inside ? 2 : 1;
            // Maps a destination texel back to its source: (5, 4) comes from (5 - 5 + 2, 4 - 4 +
            // 3) = (2, 3).
            const uint32_t sx = inside ? x - dstX + box.left : x;
            const uint32_t sy = inside ? y - dstY + box.top : y;
            // The first and last byte of the texel are compared, which also catches a copy shifted
            // by less than a texel.
            ASSERT_EQ(result[(y * size + x) * 4], texelByte(seed, sx, sy, 0, 0)) << "texel " << x << ", " << y;
            ASSERT_EQ(result[(y * size + x) * 4 + 3], texelByte(seed, sx, sy, 0, 3)) << "texel " << x << ", " << y;
        }
    }
}

TEST_F(VulkanTest, MipsAndArrayLayersAreSeparateSubresources) {
    RenderTextureDesc desc = RenderTextureDesc::Texture2D(8, 8, 3, RenderFormat::R8_UINT);
    desc.arraySize = 2;
    auto texture = device->createTexture(desc);
    ASSERT_NE(texture, nullptr);
    // Subresource index = mip + layer × mip count.
    for (uint32_t subresource = 0; subresource < 6; subresource++) {
        // Edges are 8, 4 and 2 for mips 0 to 2. Subresource 4 is mip 1 of layer 1, so its edge is
        // 4.
        const uint32_t extent = 8u >> (subresource % 3);
        // The subresource number is also the seed, so each one gets a pattern of its own.
        writeTexture(texture.get(), footprint(subresource, extent, extent, 1, extent, 1), extent, extent, 1, extent, subresource);
    }
    // Reading starts after all six writes, so a write that landed in the wrong subresource shows
    // up as a mismatch.
    for (uint32_t subresource = 0; subresource < 6; subresource++) {
        const uint32_t extent = 8u >> (subresource % 3);
        EXPECT_EQ(readTexture(texture.get(), extent, extent, 1, subresource), footprint(subresource, extent, extent, 1, extent, 1))
            << "subresource " << subresource;
    }
}

TEST_F(VulkanTest, VolumeAndLineTexturesCopyWithBoxes) {
    RenderTextureDesc desc = RenderTextureDesc::Texture2D(4, 4, 1, RenderFormat::R8G8B8A8_UNORM);
    desc.dimension = RenderTextureDimension::TEXTURE_3D;
    desc.depth = 4;
    auto volume = device->createTexture(desc);
    ASSERT_NE(volume, nullptr);
    writeTexture(volume.get(), footprint(3, 4, 4, 4, 4, 4), 4, 4, 4, 4);

    // Slices 1 and 2, rows 1..2, columns 1..3 into a 3 x 2 x 2 footprint.
    const RenderBox box = {1, 1, 1, 4, 3, 3};
    // Room for just the box: 3 * 2 * 2 texels of 4 bytes make 48 bytes.
    auto readback = device->createBuffer(RenderBufferDesc::ReadbackBuffer(3 * 2 * 2 * 4));
    commandList->begin();
    textureBarrier(volume.get(), RenderTextureLayout::COPY_SOURCE);
    commandList->copyTextureRegion(
        RenderTextureCopyLocation::PlacedFootprint(readback.get(), RenderFormat::R8G8B8A8_UNORM, 3, 2, 2, 3),
        RenderTextureCopyLocation::Subresource(volume.get()), 0, 0, 0, &box);
    executeAndWait();
    const auto* bytes = static_cast<const uint8_t*>(readback->map());
    // Texel (0, 0, 0) of the footprint is texel (1, 1, 1) of the volume. The last one, (2, 1, 1),
    // has its compared byte at ((1 * 2 + 1) * 3 + 2) * 4 + 1 = 45.
    for (uint32_t z = 0; z < 2; z++)
        for (uint32_t y = 0; y < 2; y++)
            for (uint32_t x = 0; x < 3; x++)
                ASSERT_EQ(bytes[((z * 2 + y) * 3 + x) * 4 + 1], texelByte(3, x + 1, y + 1, z + 1, 1)) << x << "," << y << "," << z;

    // A line is described as a texture of height 1 whose dimension is then changed; the same
    // helpers write and read it.
    RenderTextureDesc lineDesc = RenderTextureDesc::Texture2D(32, 1, 1, RenderFormat::R32_FLOAT);
    lineDesc.dimension = RenderTextureDimension::TEXTURE_1D;
    auto line = device->createTexture(lineDesc);
    ASSERT_NE(line, nullptr);
    writeTexture(line.get(), footprint(4, 32, 1, 1, 32, 4), 32, 1, 1, 32);
    EXPECT_EQ(readTexture(line.get(), 32, 1), footprint(4, 32, 1, 1, 32, 4));
}

TEST_F(VulkanTest, TextureToTextureCopyMovesTheBoxOnly) {
    constexpr uint32_t size = 8;
    auto source = device->createTexture(RenderTextureDesc::Texture2D(size, size, 1, RenderFormat::R8_UINT));
    auto destination = device->createTexture(RenderTextureDesc::Texture2D(size, size, 1, RenderFormat::R8_UINT));
    writeTexture(source.get(), footprint(5, size, size, 1, size, 1), size, size, 1, size);
    writeTexture(destination.get(), footprint(6, size, size, 1, size, 1), size, size, 1, size);

    const RenderBox box = {0, 0, 0, 3, 2, 1};
    commandList->begin();
    // The destination needs no barrier of its own here, as writeTexture() left it ready to be
    // copied into.
    textureBarrier(source.get(), RenderTextureLayout::COPY_SOURCE);
    commandList->copyTextureRegion(RenderTextureCopyLocation::Subresource(destination.get()),
                                   RenderTextureCopyLocation::Subresource(source.get()), 4, 6, 0, &box);
    executeAndWait();
    const std::vector<uint8_t> result = readTexture(destination.get(), size, size);
    for (uint32_t y = 0; y < size; y++) {
        for (uint32_t x = 0; x < size; x++) {
            // The 3 by 2 box placed at (4, 6) covers columns 4 to 6 and rows 6 and 7. Row 7 is the
            // last of the texture, so y needs no upper bound.
            const bool inside = x >= 4 && x < 7 && y >= 6;
            const uint8_t expected = inside ? texelByte(5, x - 4, y - 6, 0, 0) : texelByte(6, x, y, 0, 0);
            ASSERT_EQ(result[y * size + x], expected) << "texel " << x << ", " << y;
        }
    }

    // A whole-texture copy, then discarding the source, is accepted in any order of layouts.
    commandList->begin();
    // readTexture() moved the destination to the copy-source layout, so it has to be moved back.
    // The source is still in that layout from the box copy.
    textureBarrier(destination.get(), RenderTextureLayout::COPY_DEST);
    commandList->copyTexture(destination.get(), source.get());
    // Recorded after the copy, because a discard gives up the source's contents; the destination
    // must keep what was copied.
    commandList->discardTexture(source.get());
    executeAndWait();
    // Seed 5 everywhere: the whole-texture copy has replaced the seed 6 texels that the box copy
    // left alone.
    EXPECT_EQ(readTexture(destination.get(), size, size), footprint(5, size, size, 1, size, 1));
}

TEST_F(VulkanTest, ViewsAndSamplersTakeEveryField) {
    RenderTextureDesc desc = RenderTextureDesc::Texture2D(16, 16, 4, RenderFormat::R8G8B8A8_UNORM);
    // Six layers are what a cube view needs, one for each face.
    desc.arraySize = 6;
    auto texture = device->createTexture(desc);
    ASSERT_NE(texture, nullptr);

    RenderTextureViewDesc viewDesc;
    // Selects mips 1 and 2 of four and layers 2 to 4 of six, so neither range starts at 0 or
    // reaches the end.
    viewDesc.mipSlice = 1;
    viewDesc.mipLevels = 2;
    viewDesc.arrayIndex = 2;
    viewDesc.arraySize = 3;
    viewDesc.componentMapping = {RenderSwizzle::B, RenderSwizzle::G, RenderSwizzle::R, RenderSwizzle::ONE};
    EXPECT_NE(texture->createTextureView(viewDesc), nullptr);
    // Resets the description so that nothing of the partial view carries over into the cube view.
    viewDesc = {};
    viewDesc.dimension = RenderTextureViewDimension::TEXTURE_CUBE;
    EXPECT_NE(texture->createTextureView(viewDesc), nullptr) << "all mips and layers (0xFFFFFFFF counts)";
    viewDesc = {};
    // Four mips are numbered 0 to 3, so 4 is the first index out of range. A validation message
    // raised by the attempt would fail the test as well, even with a null result.
    viewDesc.mipSlice = 4;
    EXPECT_EQ(texture->createTextureView(viewDesc), nullptr) << "mip 4 does not exist";

    // A typeless texture is read through typed views of its class.
    auto typeless = device->createTexture(RenderTextureDesc::Texture2D(4, 4, 1, RenderFormat::R32_TYPELESS));
    ASSERT_NE(typeless, nullptr);
    viewDesc = {};
    viewDesc.format = RenderFormat::R32_FLOAT;
    EXPECT_NE(typeless->createTextureView(viewDesc), nullptr);
    // Both view formats have 32 bits per texel like the typeless texture, though they split them
    // into one channel and four.
    viewDesc.format = RenderFormat::R8G8B8A8_UNORM;
    EXPECT_NE(typeless->createTextureView(viewDesc), nullptr);

    RenderSamplerDesc samplerDesc;
    // The two filters and the three address modes differ from one another, giving the sampler a
    // mixed description, not a uniform one.
    samplerDesc.minFilter = RenderFilter::NEAREST;
    samplerDesc.magFilter = RenderFilter::LINEAR;
    samplerDesc.mipmapMode = RenderMipmapMode::LINEAR;
    samplerDesc.addressU = RenderTextureAddressMode::MIRROR;
    samplerDesc.addressV = RenderTextureAddressMode::BORDER;
    samplerDesc.addressW = RenderTextureAddressMode::CLAMP;
    samplerDesc.mipLODBias = -0.25f;
    samplerDesc.maxAnisotropy = 16;
    samplerDesc.anisotropyEnabled = true;
    samplerDesc.comparisonFunc = RenderComparisonFunction::NEVER;
    samplerDesc.borderColor = RenderBorderColor::OPAQUE_BLACK;
    EXPECT_NE(device->createSampler(samplerDesc), nullptr);
    samplerDesc.addressU = RenderTextureAddressMode::MIRROR_ONCE;
    // The second sampler turns comparison on; in the first the comparison function was set while
    // comparison stayed off.
    samplerDesc.comparisonEnabled = true;
    samplerDesc.comparisonFunc = RenderComparisonFunction::LESS_EQUAL;
    EXPECT_NE(device->createSampler(samplerDesc), nullptr);
}

TEST_F(VulkanTest, UnsupportedTextureRequestsAreRefused) {
    // Twice the device's own limit is too wide on whatever device runs the test, while the height
    // of 4 is unremarkable, so width is the cause of the refusal.
    auto tooLarge = RenderTextureDesc::Texture2D(device->getCapabilities().maxTextureSize * 2, 4, 1, RenderFormat::R8_UNORM);
    EXPECT_EQ(device->createTexture(tooLarge), nullptr);
    // 16 by 16 divides evenly into the format's 4 by 4 blocks, which leaves the render target flag
    // as the reason to refuse.
    auto blockTarget = RenderTextureDesc::Texture2D(16, 16, 1, RenderFormat::BC1_UNORM, RenderTextureFlag::RENDER_TARGET);
    EXPECT_EQ(device->createTexture(blockTarget), nullptr) << "block-compressed formats cannot be rendered to";
}

} // namespace
} // namespace orvane::testing
