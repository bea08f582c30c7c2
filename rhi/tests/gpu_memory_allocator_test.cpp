/*
 * Checks where BlockRangeAllocator puts ranges within one block, using offsets alone and no GPU.
 * The constructor's flag picks the mode: false reuses and merges holes, true stacks ranges
 * upwards. allocate() yields an offset, or an empty result when nothing fits, and free() is given
 * the size again along with the offset.
 */
#include <gtest/gtest.h>

#include "orvane/vulkan/gpu_memory_allocator.h"

namespace orvane {
namespace {

TEST(BlockRangeAllocatorTest, AlignsEveryRangeAndNeverOverlaps) {
    BlockRangeAllocator block(4096, false);
    auto a = block.allocate(10, 1);
    auto b = block.allocate(100, 256);
    // Range a ends at 10 and b starts at a multiple of 256, so the gap has room for c at 64, the
    // first multiple of 64 after a.
    auto c = block.allocate(3, 64);
    ASSERT_TRUE(a && b && c);
    EXPECT_EQ(*a, 0u);
    EXPECT_EQ(*b % 256, 0u);
    EXPECT_EQ(*c % 64, 0u);
    EXPECT_GE(*b, *a + 10);
    EXPECT_TRUE(*c + 3 <= *b || *c >= *b + 100);
    // The gap left in front of b by its alignment is reused.
    EXPECT_LT(*c, *b);
}

TEST(BlockRangeAllocatorTest, FreedNeighboursMergeIntoOneRange) {
    BlockRangeAllocator block(3000, false);
    auto a = block.allocate(1000, 1);
    auto b = block.allocate(1000, 1);
    auto c = block.allocate(1000, 1);
    ASSERT_TRUE(a && b && c);
    EXPECT_FALSE(block.allocate(1, 1)) << "the block is full";
    block.free(*a, 1000);
    block.free(*c, 1000);
    EXPECT_FALSE(block.allocate(1500, 1)) << "two separate holes of 1000 bytes";
    block.free(*b, 1000);
    EXPECT_TRUE(block.isEmpty());
    auto whole = block.allocate(3000, 1);
    ASSERT_TRUE(whole);
    EXPECT_EQ(*whole, 0u);
}

TEST(BlockRangeAllocatorTest, BestFitKeepsLargeHolesForLargeRanges) {
    BlockRangeAllocator block(10000, false);
    auto small = block.allocate(100, 1);
    auto sep1 = block.allocate(10, 1);
    auto large = block.allocate(5000, 1);
    auto sep2 = block.allocate(10, 1);
    ASSERT_TRUE(small && sep1 && large && sep2);
    block.free(*small, 100);
    block.free(*large, 5000);
    auto fits = block.allocate(90, 1);
    ASSERT_TRUE(fits);
    EXPECT_EQ(*fits, *small) << "the 100-byte hole is the best fit";
    // Had the 90 bytes gone into the 5000-byte hole, 4910 would be left there and 4880 at the
    // block's end, and this would fail.
    EXPECT_TRUE(block.allocate(5000, 1));
}

TEST(BlockRangeAllocatorTest, LinearModeStacksRangesAndRestartsWhenEmpty) {
    BlockRangeAllocator block(1024, true);
    auto a = block.allocate(500, 1);
    auto b = block.allocate(500, 4);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(*a, 0u);
    EXPECT_EQ(*b, 500u);
    block.free(*a, 500);
    // Only 1024 - 1000 = 24 bytes remain above b, although bytes 0 to 499 are free.
    EXPECT_FALSE(block.allocate(500, 1)) << "linear placement does not reuse a hole";
    block.free(*b, 500);
    EXPECT_TRUE(block.isEmpty());
    auto again = block.allocate(1024, 1);
    ASSERT_TRUE(again);
    EXPECT_EQ(*again, 0u);
}

} // namespace
} // namespace orvane
