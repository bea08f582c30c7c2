// The guest heap. See zarnet/heap.hpp.
#include <bit>
#include <cstdio>
#include <memory>

#include "zarnet/heap.hpp"

namespace zarnet {

// Hands out 16-byte-aligned blocks from a range of guest addresses, keeping its records in a
// host-side map keyed by block address. Blocks link to their neighbours in address order, and free
// ones also to others of similar size in power-of-two bins; a link of 0 means none. Allocation
// takes a block from a bin and splits off the rest, while release merges a block with free
// neighbours. The functions below wrap one shared heap for host pointers and guest registers;
// until init_heap has run, allocations fail and frees are refused.
GuestHeap::GuestHeap(uint32_t start, uint32_t end) {
    start_ = (start + 15u) & ~15u;
    end_ = end & ~15u;
    if (end_ > start_) {
        Block& whole = blocks_[start_];
        whole.size = end_ - start_;
        insert_free(start_, whole);
    } else {
        end_ = start_;
    }
}

// Blocks of size s (bytes) live in bin floor(log2(s / 16)).
int GuestHeap::bin_of(uint32_t size) { return std::bit_width(size / 16) - 1; }

// The bin follows from block.size, so the size must be final before this call. For example 48
// bytes gives 48 / 16 = 3 and bin 1, which holds sizes 32 to 63.
void GuestHeap::insert_free(uint32_t address, Block& block) {
    int bin = bin_of(block.size);
    block.used = false;
    block.prev_free = 0;
    block.next_free = bin_heads_[bin];
    if (block.next_free != 0) {
        blocks_[block.next_free].prev_free = address;
    }
    bin_heads_[bin] = address;
    nonempty_ |= 1u << bin;
}

// Must run while block.size is still the size it was inserted with; after a change the wrong bin's
// head and bit would be updated.
void GuestHeap::remove_free(uint32_t address, Block& block) {
    int bin = bin_of(block.size);
    if (block.prev_free != 0) {
        blocks_[block.prev_free].next_free = block.next_free;
    } else {
        bin_heads_[bin] = block.next_free;
    }
    if (block.next_free != 0) {
        blocks_[block.next_free].prev_free = block.prev_free;
    }
    if (bin_heads_[bin] == 0) {
        nonempty_ &= ~(1u << bin);
    }
    block.prev_free = block.next_free = 0;
}

uint32_t GuestHeap::allocate(size_t size) {
    // Tested before the size is narrowed to 32 bits and rounded up. The range is a multiple of 16,
    // so the rounded size still fits in it.
    if (size == 0 || size > end_ - start_) {
        return 0;
    }
    uint32_t need = (static_cast<uint32_t>(size) + 15u) & ~15u;
    // The lowest bin whose every block is at least `need`.
    int first = std::bit_width((need / 16) - 1);
    std::lock_guard lock(mutex_);
    uint32_t address = 0;
    // The bin below may hold a block that fits too; its first block is
    // checked once, which keeps a freed block reusable for the same size.
    int below = first - 1;
    // For need = 48, first is 2 (blocks of 64 and up) and below is 1, whose head may be 32 or 48
    // bytes, hence the size test.
    if (below >= 0 && bin_heads_[below] != 0 && blocks_[bin_heads_[below]].size >= need) {
        address = bin_heads_[below];
    } else {
        uint32_t candidates = first >= kBins ? 0 : nonempty_ & ~((1u << first) - 1u);
        if (candidates == 0) {
            return 0;
        }
        address = bin_heads_[std::countr_zero(candidates)];
    }
    Block& block = blocks_[address];
    remove_free(address, block);
    // Sizes are multiples of 16, so what is left is either nothing or enough for a block of its
    // own.
    if (block.size - need >= 16) {
        uint32_t rest_address = address + need;
        Block rest;
        rest.size = block.size - need;
        rest.prev = address;
        rest.next = block.next;
        if (block.next != 0) {
            blocks_[block.next].prev = rest_address;
        }
        block.size = need;
        block.next = rest_address;
        Block& stored = blocks_[rest_address] = rest;
        insert_free(rest_address, stored);
    }
    blocks_[address].used = true;
    return address;
}

bool GuestHeap::release(uint32_t address) {
    std::lock_guard lock(mutex_);
    auto it = blocks_.find(address);
    // Refuses an address that is not the start of a block, and a second release of the same block.
    if (it == blocks_.end() || !it->second.used) {
        return false;
    }
    Block* block = &it->second;
    block->used = false;
    // Two free blocks never stay adjacent, so looking one block ahead and one back is enough to
    // merge fully.
    if (block->next != 0) {
        auto next_it = blocks_.find(block->next);
        Block& next = next_it->second;
        if (!next.used) {
            remove_free(block->next, next);
            block->size += next.size;
            block->next = next.next;
            if (next.next != 0) {
                blocks_[next.next].prev = address;
            }
            blocks_.erase(next_it);
            block = &blocks_[address];
        }
    }
    if (block->prev != 0) {
        Block& prev = blocks_[block->prev];
        if (!prev.used) {
            uint32_t prev_address = block->prev;
            // Taken out of its bin before the size grows, because the merged block may belong in a
            // higher one.
            remove_free(prev_address, prev);
            prev.size += block->size;
            prev.next = block->next;
            if (block->next != 0) {
                blocks_[block->next].prev = prev_address;
            }
            blocks_.erase(address);
            insert_free(prev_address, blocks_[prev_address]);
            return true;
        }
    }
    insert_free(address, *block);
    return true;
}

namespace {

std::mutex g_heap_mutex;
std::unique_ptr<GuestHeap> g_heap;

GuestHeap* heap() {
    std::lock_guard lock(g_heap_mutex);
    return g_heap.get();
}

} // namespace

void init_heap(uint8_t*, uint32_t start) {
    std::lock_guard lock(g_heap_mutex);
    g_heap = std::make_unique<GuestHeap>(start, GUEST_HEAP_END);
}

void* alloc(uint8_t* rdram, size_t size) {
    GuestHeap* h = heap();
    uint32_t address = h != nullptr ? h->allocate(size) : 0;
    return address == 0 ? nullptr : rdram + zarnet_guest_offset(zarnet_sext32(address));
}

void free(uint8_t* rdram, void* block) {
    GuestHeap* h = heap();
    // A pointer below rdram wraps to a huge offset, which the range test refuses before the
    // shortened address could match a block.
    auto offset = static_cast<uint64_t>(static_cast<uint8_t*>(block) - rdram);
    uint32_t address = static_cast<uint32_t>(offset + ZARNET_KSEG0_BIAS);
    if (block == nullptr || h == nullptr || offset >= ZARNET_GUEST_RW_SIZE || !h->release(address)) {
        std::fprintf(stderr, "[zarnet] free of %p, which is not a block of the guest heap, refused\n", block);
    }
}

} // namespace zarnet

extern "C" void zarnet_alloc(uint8_t* rdram, zarnet_context* ctx) {
    void* block = zarnet::alloc(rdram, static_cast<uint32_t>(ctx->r4));
    // Size in r4 and result in r2, as in the MIPS calling convention; failure gives the guest 0.
    ctx->r2 = block == nullptr ? 0 : zarnet_sext32(static_cast<uint32_t>(static_cast<uint8_t*>(block) - rdram + ZARNET_KSEG0_BIAS));
}

extern "C" void zarnet_free(uint8_t* rdram, zarnet_context* ctx) {
    uint32_t address = static_cast<uint32_t>(ctx->r4);
    zarnet::GuestHeap* h = zarnet::heap();
    if (h == nullptr || !h->release(address)) {
        std::fprintf(stderr, "[zarnet] zarnet_free of 0x%08X, which is not a block of the guest heap, refused\n", address);
    }
}
