// The guest heap: placement, alignment, exhaustion, reuse, merging, refused
// frees, and the base exports mods call.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "velmoor/guest_memory.hpp"
#include "zarnet/heap.hpp"
#include "zarnet/overlays.hpp"

namespace {

constexpr uint32_t kStart = 0x81000000;
constexpr uint32_t kEnd = 0x81010000; // 64 KiB

TEST(GuestHeap, BlocksAreAlignedInsideTheHeapAndDisjoint) {
    // 0x81000004 becomes 0x81000010, so the usable range starts at kStart + 16 and the checks
    // below measure from there.
    zarnet::GuestHeap heap(kStart + 4, kEnd); // an unaligned start is rounded up
    std::mt19937 rng(1234);
    struct Live {
        uint32_t addr, size;
    };
    std::vector<Live> live;
    for (int round = 0; round < 2000; round++) {
        // With nothing live the round must allocate, since rng() % live.size() would divide by
        // zero. Otherwise about two rounds in three allocate, so the heap fills up and gets
        // fragmented.
        if (live.empty() || rng() % 3 != 0) {
            uint32_t size = 1 + rng() % 700;
            uint32_t a = heap.allocate(size);
            if (a == 0) {
                continue;
            }
            ASSERT_EQ(a % 16, 0u) << "seed 1234 round " << round;
            ASSERT_GE(a, kStart + 16);
            ASSERT_LE(a + size, kEnd);
            for (const Live& l : live) {
                // The ranges are half-open, so two blocks that touch do not count as overlapping.
                ASSERT_TRUE(a + size <= l.addr || l.addr + l.size <= a) << "overlap at round " << round;
            }
            live.push_back({a, size});
        } else {
            size_t i = rng() % live.size();
            ASSERT_TRUE(heap.release(live[i].addr));
            live.erase(live.begin() + static_cast<long>(i));
        }
    }
    for (const Live& l : live) {
        ASSERT_TRUE(heap.release(l.addr));
    }
    // Everything merged back: one block spans the whole heap again.
    EXPECT_EQ(heap.allocate(kEnd - (kStart + 16)), kStart + 16);
}

TEST(GuestHeap, ExhaustionAndImpossibleSizesGiveNull) {
    zarnet::GuestHeap heap(kStart, kEnd);
    EXPECT_EQ(heap.allocate(0), 0u);
    EXPECT_EQ(heap.allocate(kEnd - kStart + 1), 0u);
    // Padding SIZE_MAX up to the alignment would wrap round to 0, so the size has to be refused
    // before such arithmetic can make it look small.
    EXPECT_EQ(heap.allocate(SIZE_MAX), 0u);
    uint32_t all = heap.allocate(kEnd - kStart);
    EXPECT_EQ(all, kStart);
    EXPECT_EQ(heap.allocate(16), 0u);
    EXPECT_TRUE(heap.release(all));
    EXPECT_EQ(heap.allocate(16), kStart);
}

TEST(GuestHeap, FreeThenAllocReusesTheBlock) {
    zarnet::GuestHeap heap(kStart, kEnd);
    uint32_t a = heap.allocate(100);
    uint32_t b = heap.allocate(100);
    ASSERT_NE(a, 0u);
    ASSERT_NE(b, 0u);
    EXPECT_TRUE(heap.release(a));
    // b still sits behind the gap, so getting a back shows that the freed gap is preferred to the
    // untouched space after b.
    EXPECT_EQ(heap.allocate(100), a);
}

TEST(GuestHeap, FreeOfANonBlockIsRefused) {
    zarnet::GuestHeap heap(kStart, kEnd);
    uint32_t a = heap.allocate(64);
    uint32_t b = heap.allocate(64);
    // In order: the inside of a live block, free space in the heap, an address below the heap, and
    // null.
    const uint32_t bad[] = {a + 16, kStart + 0x8000, 0x80000000, 0};
    for (uint32_t addr : bad) {
        EXPECT_FALSE(heap.release(addr)) << std::hex << addr;
    }
    EXPECT_TRUE(heap.release(a));
    EXPECT_FALSE(heap.release(a)) << "double free";
    // The refused frees changed nothing: b is still live and a's space is
    // handed out once.
    EXPECT_EQ(heap.allocate(64), a);
    // a's space is taken again by now, so a second 64-byte request must land elsewhere and must
    // not be given the live b.
    EXPECT_FALSE(heap.allocate(64) == b);
}

TEST(GuestHeap, BaseExportsTakeRegisterArguments) {
    velmoor::GuestMemory mem;
    ASSERT_TRUE(mem.valid());
    uint8_t* rdram = mem.base();
    zarnet::init_heap(rdram, zarnet::MOD_CODE_BASE + 0x1234);
    zarnet_context ctx;
    zarnet_init_context(&ctx);
    ctx.r4 = 40;
    zarnet_alloc(rdram, &ctx);
    uint32_t block = static_cast<uint32_t>(ctx.r2);
    EXPECT_EQ(ctx.r2, zarnet_sext32(block)) << "v0 holds the address sign-extended";
    // The start offset 0x1234 is rounded up to the next multiple of 16, 0x1240.
    EXPECT_EQ(block, zarnet::MOD_CODE_BASE + 0x1240);
    EXPECT_TRUE(velmoor::guest_range_valid(block, 40));

    // The host pointer form names the same memory.
    void* host = zarnet::alloc(rdram, 16);
    ASSERT_NE(host, nullptr);
    // The 40-byte block occupies 48 bytes after rounding to 16, so the next one starts at block +
    // 48.
    EXPECT_EQ(static_cast<uint8_t*>(host), rdram + zarnet_guest_offset(zarnet_sext32(block + 48)));
    zarnet::free(rdram, host);

    ctx.r4 = zarnet_sext32(block);
    zarnet_free(rdram, &ctx);
    ctx.r4 = 40;
    zarnet_alloc(rdram, &ctx);
    EXPECT_EQ(static_cast<uint32_t>(ctx.r2), block);

    ctx.r4 = zarnet::GUEST_HEAP_END; // no block there
    testing::internal::CaptureStderr();
    // The free call leaves no result to test, so the message on standard error is the evidence of
    // the refusal.
    zarnet_free(rdram, &ctx);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("refused"), std::string::npos);

    ctx.r4 = 0x7FFFFFFF; // more than the heap holds
    zarnet_alloc(rdram, &ctx);
    EXPECT_EQ(ctx.r2, 0u);
}

} // namespace
