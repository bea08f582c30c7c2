/*
 * Checks the format size lookup and the two builders that collect descriptor ranges and push
 * constants into descriptions, all without a device. Builders are driven in the order begin, add,
 * end, and the finished description is then read back. Descriptions hand out pointers to ranges
 * and sampler lists, so several tests destroy, clear or reuse the sources first and then check
 * that those pointers still lead to the right data.
 */
#include <gtest/gtest.h>

#include <array>
#include <memory>

#include "orvane/render_interface.h"

namespace orvane {
namespace {

// Bytes per texel (per 4x4 block for 54-74), as the format table gives them.
struct SizeRow {
    // Both ends are inclusive: {5, 8, 12} covers the values 5, 6, 7 and 8.
    uint32_t first, last, size;
};
// The order of rows does not matter, but each value from 1 to 74 must fall in exactly one, which
// the test below counts.
constexpr SizeRow SizeTable[] = {
    {1, 4, 16},   {5, 8, 12},   {9, 18, 8},   {33, 33, 8},  {19, 32, 4},  {34, 36, 4},
    {37, 48, 2},  {49, 53, 1},  {54, 56, 8},  {63, 65, 8},  {57, 62, 16}, {67, 68, 16},
    {70, 71, 16}, {73, 74, 16}, {66, 66, 1},  {69, 69, 1},  {72, 72, 1},
};

TEST(RenderFormatSizeTest, EveryValueMatchesTheSizesTable) {
    // 75 slots let a format value index the array directly up to 74; slot 0 stays unused.
    std::array<int, 75> covered = {};
    for (const SizeRow& row : SizeTable) {
        for (uint32_t value = row.first; value <= row.last; value++) {
            covered[value]++;
            EXPECT_EQ(RenderFormatSize(static_cast<RenderFormat>(value)), row.size) << "format " << value;
        }
    }
    for (uint32_t value = 1; value <= 74; value++) {
        EXPECT_EQ(covered[value], 1) << "format " << value << " must be in exactly one row";
    }
    // Zero and values beyond the table give 1 instead of 0, so a size computed from an odd format
    // value does not collapse to nothing.
    for (uint32_t value : {0u, 75u, 80u, 0xFFFFFFFFu}) {
        EXPECT_EQ(RenderFormatSize(static_cast<RenderFormat>(value)), 1u) << "format " << value;
    }
}

TEST(RenderFormatSizeTest, NamedFormatsHaveTheirTextbookSizes) {
    EXPECT_EQ(RenderFormatSize(RenderFormat::R32G32B32A32_FLOAT), 16u);
    EXPECT_EQ(RenderFormatSize(RenderFormat::R32G32B32_FLOAT), 12u);
    EXPECT_EQ(RenderFormatSize(RenderFormat::R16G16B16A16_FLOAT), 8u);
    EXPECT_EQ(RenderFormatSize(RenderFormat::R8G8B8A8_UNORM), 4u);
    EXPECT_EQ(RenderFormatSize(RenderFormat::B8G8R8A8_UNORM), 4u);
    EXPECT_EQ(RenderFormatSize(RenderFormat::D32_FLOAT), 4u);
    EXPECT_EQ(RenderFormatSize(RenderFormat::R16_FLOAT), 2u);
    EXPECT_EQ(RenderFormatSize(RenderFormat::R8_UINT), 1u);
    EXPECT_EQ(RenderFormatSize(RenderFormat::BC1_UNORM), 8u);
    EXPECT_EQ(RenderFormatSize(RenderFormat::BC7_UNORM), 16u);
    // The table test casts bare numbers, so this ties a named format to the last number it covers.
    EXPECT_EQ(static_cast<uint32_t>(RenderFormat::BC7_UNORM_SRGB), 74u);
}

// Has no behaviour; the tests only compare its address.
struct FakeSampler : RenderSampler {};

TEST(RenderDescriptorSetBuilderTest, ReturnsConsecutiveIndexesCountingArrayElements) {
    RenderDescriptorSetBuilder builder;
    builder.begin();
    EXPECT_EQ(builder.addConstantBuffer(0), 0u);
    EXPECT_EQ(builder.addTexture(1, 4), 1u);  // takes 1..4
    EXPECT_EQ(builder.addReadWriteStructuredBuffer(2), 5u);
    EXPECT_EQ(builder.addSampler(3, 2), 6u);  // takes 6..7
    EXPECT_EQ(builder.addFormattedBuffer(4), 8u);
    EXPECT_EQ(builder.addTexture(5, 8192), 9u);
    builder.end(true, 8192);
    // The last range starts at index 9 and holds 8192 descriptors, so the total is 8201.
    EXPECT_EQ(builder.getDescriptorCount(), 9u + 8192u);

    const RenderDescriptorSetDesc desc = builder.getDescriptorSetDesc();
    // One range per add call, however many elements it has: six ranges describe the 8201
    // descriptors.
    ASSERT_EQ(desc.descriptorRangesCount, 6u);
    EXPECT_EQ(desc.descriptorRanges[1].type, RenderDescriptorRangeType::TEXTURE);
    EXPECT_EQ(desc.descriptorRanges[1].count, 4u);
    EXPECT_EQ(desc.descriptorRanges[1].binding, 1u);
    EXPECT_EQ(desc.descriptorRanges[3].type, RenderDescriptorRangeType::SAMPLER);
    EXPECT_TRUE(desc.lastRangeIsBoundless);
    EXPECT_EQ(desc.boundlessRangeSize, 8192u);

    // begin() starts a new, empty description.
    builder.begin();
    EXPECT_EQ(builder.addTexture(0), 0u);
    EXPECT_EQ(builder.getDescriptorSetDesc().descriptorRangesCount, 1u);
    // The boundless flag set by the earlier end(true, 8192) must not leak into the new
    // description.
    EXPECT_FALSE(builder.getDescriptorSetDesc().lastRangeIsBoundless);
}

TEST(RenderDescriptorSetBuilderTest, ImmutableSamplerListsAreCopiedAndSurviveBuilderCopies) {
    FakeSampler first, second;
    RenderDescriptorSetBuilder builder;
    builder.begin();
    builder.addTexture(0);
    {
        const RenderSampler* samplers[] = {&first, &second};
        EXPECT_EQ(builder.addImmutableSampler(1, samplers, 2), 1u);
        // If the builder had kept the pointer to this array instead of its contents, the checks
        // below would find null samplers.
        samplers[0] = samplers[1] = nullptr;  // the caller's array is gone
    }
    builder.end();
    const RenderDescriptorSetBuilder copy = builder;
    builder.begin();  // the copy must not point into the original

    const RenderDescriptorSetDesc desc = copy.getDescriptorSetDesc();
    ASSERT_EQ(desc.descriptorRangesCount, 2u);
    // A range added without immutable samplers must stay null, even next to one that has them.
    EXPECT_EQ(desc.descriptorRanges[0].immutableSampler, nullptr);
    ASSERT_NE(desc.descriptorRanges[1].immutableSampler, nullptr);
    EXPECT_EQ(desc.descriptorRanges[1].type, RenderDescriptorRangeType::SAMPLER);
    EXPECT_EQ(desc.descriptorRanges[1].immutableSampler[0], &first);
    EXPECT_EQ(desc.descriptorRanges[1].immutableSampler[1], &second);
}

TEST(RenderPipelineLayoutBuilderTest, KeepsSetsInOrderAfterTheirBuildersAreGone) {
    FakeSampler sampler;
    RenderPipelineLayoutBuilder layout;
    layout.begin();
    layout.addPushConstant(0, 0, 72, RenderShaderStageFlag::VERTEX);
    // The last argument is the offset: the vertex range fills bytes 0 to 71, so the pixel range
    // follows at 72 and ends at 76.
    layout.addPushConstant(1, 0, 4, RenderShaderStageFlag::PIXEL, 72);
    {
        RenderDescriptorSetBuilder set0;
        set0.begin();
        const RenderSampler* samplers[] = {&sampler};
        set0.addImmutableSampler(1, samplers);
        set0.end();
        layout.addDescriptorSet(set0);
        RenderDescriptorSetBuilder set1;
        set1.begin();
        set1.addTexture(2);
        set1.addReadWriteTexture(3, 3);
        set1.end();
        // Both set builders are destroyed at the end of this scope, so the layout needs its own
        // copy of their ranges and of the sampler list, which is itself a local array.
        layout.addDescriptorSet(set1);
    }
    layout.end();

    const RenderPipelineLayoutDesc desc = layout.getPipelineLayoutDesc();
    ASSERT_EQ(desc.pushConstantRangesCount, 2u);
    EXPECT_EQ(desc.pushConstantRanges[1].offset, 72u);
    EXPECT_EQ(desc.pushConstantRanges[1].size, 4u);
    EXPECT_EQ(desc.pushConstantRanges[1].stageFlags, RenderShaderStageFlag::PIXEL);
    ASSERT_EQ(desc.descriptorSetDescsCount, 2u);
    ASSERT_EQ(desc.descriptorSetDescs[0].descriptorRangesCount, 1u);
    ASSERT_NE(desc.descriptorSetDescs[0].descriptorRanges[0].immutableSampler, nullptr);
    EXPECT_EQ(desc.descriptorSetDescs[0].descriptorRanges[0].immutableSampler[0], &sampler);
    ASSERT_EQ(desc.descriptorSetDescs[1].descriptorRangesCount, 2u);
    EXPECT_EQ(desc.descriptorSetDescs[1].descriptorRanges[1].type, RenderDescriptorRangeType::READ_WRITE_TEXTURE);
    EXPECT_EQ(desc.descriptorSetDescs[1].descriptorRanges[1].count, 3u);
    EXPECT_EQ(desc.descriptorSetDescs[1].descriptorRanges[1].binding, 3u);
}

} // namespace
} // namespace orvane
