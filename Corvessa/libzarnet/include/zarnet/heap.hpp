// The guest heap: memory that mods allocate inside guest memory, after the
// mod code at 0x81000000.
//
// A constant-time allocator: free blocks sit in 32 bins by the power of two
// of their size (in 16-byte units); an allocation of n units takes the first
// block of the bin just below ceil(log2 n) when that one block is large
// enough, else the first block of the lowest non-empty bin whose every block
// holds at least n units (one mask look-up); it splits off the rest, and a
// free merges the block with its free neighbours. Blocks are 16-byte aligned. The bookkeeping lives on
// the host side, so guest code that writes past its block cannot corrupt it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <unordered_map>

#include "zarnet.h"

namespace zarnet {

// Where mod code is loaded; the heap follows it.
constexpr uint32_t MOD_CODE_BASE = 0x81000000;
// End of the guest heap (exclusive): mod code and heap share 48 MiB.
constexpr uint32_t GUEST_HEAP_END = 0x84000000;

// One heap over the console range [start, end). Thread-safe.
class GuestHeap {
public:
    GuestHeap(uint32_t start, uint32_t end);

    // Console address of a block of at least `size` bytes, or 0 when no free
    // block is large enough (or size is 0).
    uint32_t allocate(size_t size);
    // Returns the block at `address`; false (nothing changes) when it is not
    // the start of a live block.
    bool release(uint32_t address);

    uint32_t start() const { return start_; }
    uint32_t end() const { return end_; }

private:
    static constexpr int kBins = 32;
    struct Block {
        uint32_t size = 0; // bytes, a multiple of 16
        uint32_t prev = 0; // physical neighbours (0: none)
        uint32_t next = 0;
        uint32_t prev_free = 0; // free list of its bin
        uint32_t next_free = 0;
        bool used = false;
    };

    static int bin_of(uint32_t size);
    void insert_free(uint32_t address, Block& block);
    void remove_free(uint32_t address, Block& block);

    std::mutex mutex_;
    uint32_t start_ = 0;
    uint32_t end_ = 0;
    uint32_t bin_heads_[kBins] = {};
    uint32_t nonempty_ = 0;
    std::unordered_map<uint32_t, Block> blocks_;
};

// The process-wide heap, set up at game start over [start, GUEST_HEAP_END)
// with start rounded up to 16.
void init_heap(uint8_t* rdram, uint32_t start);

// Host pointer of a new block inside guest memory, or null.
void* alloc(uint8_t* rdram, size_t size);
// Gives a block back; a pointer that is not a live block is refused with a
// notice.
void free(uint8_t* rdram, void* block);

} // namespace zarnet

extern "C" {
// Base exports for mods. zarnet_alloc: a0 size in bytes; v0 the block's
// console address (sign-extended) or 0. zarnet_free: a0 the block's console
// address.
void zarnet_alloc(uint8_t* rdram, zarnet_context* ctx);
void zarnet_free(uint8_t* rdram, zarnet_context* ctx);
}
