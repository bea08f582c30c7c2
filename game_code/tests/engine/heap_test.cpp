#include <map>
#include <random>

#include "game_code/game_heap.hpp"
#include "game_test_kit.hpp"

GAME_DECL(80000898);
GAME_DECL(80000A00);

namespace {

using namespace game_test;
using namespace game_code::heap;

class GameHeap : public GameCodeTest {
protected:
    uint32_t alloc(uint32_t size) {
        arg(0, size);
        EXPECT_TRUE(run(func_80000898));
        return v0();
    }
    void release(uint32_t p) {
        arg(0, p);
        EXPECT_TRUE(run(func_80000A00));
    }
    uint32_t in_use() const { return w32(kInUseCount); }

    // Walks the free list once around from the rover and checks its
    // invariants: free tags, one wrap-around point, no touching neighbours.
    // Returns the free units.
    uint32_t check_free_list() {
        const uint32_t rover = w32(kRover);
        uint32_t q = rover, wraps = 0, units = 0, blocks = 0;
        do {
            const uint32_t next = w32(q), size = w32(q + 4);
            EXPECT_EQ(w32(q + 12), kTagFree) << std::hex << q;
            EXPECT_EQ(w32(q + 8), 0u);
            if (next <= q) ++wraps;
            if (next != q) EXPECT_NE(q + size * 16, next) << "touching free blocks at " << std::hex << q;
            units += size;
            q = next;
            EXPECT_LT(++blocks, kUnits) << "free list does not close";
        } while (q != rover && blocks < kUnits);
        EXPECT_LE(wraps, 1u);
        return units;
    }
};

TEST_F(GameHeap, BootAllocationsLandWhereTheFarCodeNeedsThem) {
    EXPECT_EQ(alloc(160), 0x8038F760u);
    EXPECT_EQ(w32(0x8038F750 + 4), 11u);
    EXPECT_EQ(w32(0x8038F750 + 12), kTagInUse);
    EXPECT_EQ(w32(kStart + 4), kUnits - 11);
    alloc(11320);
    alloc(11320);
    EXPECT_EQ(alloc(152448), 0x80364B30u);
    EXPECT_EQ(in_use(), 4u);
}

TEST_F(GameHeap, ExactFitsTiesAndFailures) {
    const uint32_t a = alloc(0);          // one unit: the header alone
    EXPECT_EQ(w32(a - 16 + 4), 1u);
    const uint32_t b = alloc(16 * 9);     // 10 units
    const uint32_t spacer1 = alloc(16);
    const uint32_t c = alloc(16 * 9);     // 10 units
    alloc(16);
    release(b);
    release(c);
    // Two free holes of 10 units: the one reached first from the rover's
    // successor wins, and a request of 9 units takes it whole.
    const uint32_t rover_next = w32(w32(kRover));
    const uint32_t got = alloc(16 * 9);
    EXPECT_TRUE(got == b || got == c);
    EXPECT_EQ(got - 16, rover_next == b - 16 || rover_next == c - 16 ? rover_next : got - 16);
    EXPECT_EQ(w32(got - 16), 0u) << "an exact fit is unlinked and its next cleared";
    (void)spacer1;
    (void)a;
    // More than the largest free block returns 0 and changes nothing.
    const uint32_t before = in_use();
    EXPECT_EQ(alloc(0x7FFFFFF0), 0u);
    EXPECT_EQ(in_use(), before);
}

TEST_F(GameHeap, FreeMergesNeighboursAndIgnoresForeignAddresses) {
    const uint32_t x = alloc(64), y = alloc(64), z = alloc(64);
    alloc(64);
    release(x);
    release(z);
    const uint32_t before = in_use();
    release(y); // between two free blocks: one free block remains
    EXPECT_EQ(in_use(), before - 1);
    EXPECT_EQ(w32(x - 16 + 12), kTagMerged);
    EXPECT_EQ(w32(y - 16 + 12), kTagMerged);
    EXPECT_EQ(w32(z - 16 + 12), kTagFree);
    EXPECT_EQ(w32(z - 16 + 4), 15u);
    // Double free, 0 and never-allocated addresses do nothing.
    release(y);
    release(0);
    w32(0x80200010, 0), w32(0x80200014, 0), w32(0x80200018, 0), w32(0x8020001C, 0x12345678);
    release(0x80200020);
    EXPECT_EQ(in_use(), before - 1);
    check_free_list();
}

TEST_F(GameHeap, RandomisedRunKeepsTheInvariants) {
    std::mt19937 rng(20261216);
    const uint32_t baseline_block = alloc(16);
    const uint32_t baseline = in_use();
    const uint32_t baseline_free = check_free_list();
    std::map<uint32_t, uint32_t> live; // address -> size
    for (int step = 0; step < 3000; ++step) {
        if (live.empty() || rng() % 3 != 0) {
            const uint32_t size = rng() % 5000;
            const uint32_t p = alloc(size);
            if (p == 0) continue;
            ASSERT_EQ(p % 16, 0u);
            ASSERT_GE(p, kStart + 16);
            ASSERT_LE(p + size, kEnd);
            // No overlap with live blocks.
            auto it = live.lower_bound(p);
            if (it != live.end()) ASSERT_GE(it->first - 16, p + size);
            if (it != live.begin()) {
                --it;
                ASSERT_LE(it->first + it->second, p - 16);
            }
            live[p] = size;
        } else {
            auto it = live.begin();
            std::advance(it, rng() % live.size());
            release(it->first);
            live.erase(it);
        }
        if (step % 250 == 0) check_free_list();
    }
    for (auto& [p, size] : live) release(p);
    EXPECT_EQ(in_use(), baseline);
    EXPECT_EQ(check_free_list(), baseline_free);
    (void)baseline_block;
}

} // namespace
