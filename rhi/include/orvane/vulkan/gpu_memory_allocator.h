// GPU memory for the Vulkan backend.
//
// Small resources are sub-allocated from large blocks of device memory (one
// vkAllocateMemory per block), so the driver's allocation count limit is never
// approached; resources of half a block or more, and resources the driver
// prefers to own their memory, get a dedicated allocation. Blocks are kept per
// memory type and per resource kind (buffers apart from optimally tiled
// images), which keeps the buffer-image granularity rule out of the picture.
// Host-visible blocks stay mapped for their whole life.
//
// A pool (RenderPool) is a private set of blocks with its own limits and,
// optionally, linear (stack-like) placement. A pool released while resources
// still live in its blocks hands those blocks to the allocator, which frees
// each when its last resource goes.
//
// Thread-safe: every public operation takes the allocator's mutex.
#pragma once

#include <volk.h>

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "orvane/render_interface_types.h"

namespace orvane {

// Placement of ranges inside one block; knows nothing of Vulkan.
// Free-list mode: best fit, neighbours merge on free. Linear mode: ranges are
// placed one after another and the block is reused once all are freed.
class BlockRangeAllocator {
public:
    BlockRangeAllocator(uint64_t size, bool linear);

    // Offset of a range of `size` bytes aligned to `alignment` (a power of
    // two), or nothing when the block has no room.
    std::optional<uint64_t> allocate(uint64_t size, uint64_t alignment);
    // `offset` and `size` as returned/asked by allocate().
    void free(uint64_t offset, uint64_t size);

    bool isEmpty() const { return liveCount_ == 0; }
    uint64_t getSize() const { return size_; }
    uint64_t getFreeBytes() const;

private:
    uint64_t size_;
    bool linear_;
    uint64_t liveCount_ = 0;
    uint64_t linearTop_ = 0;
    uint64_t linearUsed_ = 0;
    std::map<uint64_t, uint64_t> freeRanges_;  // offset -> size; free-list mode
};

struct GpuMemoryBlock;
class GpuMemoryAllocator;

struct GpuAllocation {
    VkDeviceMemory memory = VK_NULL_HANDLE;
    VkDeviceSize offset = 0;
    VkDeviceSize size = 0;
    void* mapped = nullptr;  // host pointer at `offset` for host-visible memory
    uint32_t memoryTypeIndex = 0;
    GpuMemoryBlock* block = nullptr;  // null for a dedicated allocation
};

struct GpuMemoryBlock {
    VkDeviceMemory memory = VK_NULL_HANDLE;
    void* mapped = nullptr;
    BlockRangeAllocator ranges;
    GpuMemoryBlock(uint64_t size, bool linear) : ranges(size, linear) {}
};

// Blocks of one memory type and resource kind.
struct GpuBlockList {
    uint32_t memoryTypeIndex = 0;
    uint64_t blockSize = 0;
    bool linear = false;
    uint32_t minBlockCount = 0;
    uint32_t maxBlockCount = 0;  // 0: no limit
    std::vector<std::unique_ptr<GpuMemoryBlock>> blocks;
};

// What a resource asks of the allocator.
struct GpuMemoryRequest {
    VkMemoryRequirements requirements = {};
    RenderHeapType heapType = RenderHeapType::DEFAULT;
    bool image = false;          // optimally tiled image (else buffer)
    bool dedicated = false;      // caller or driver wants its own allocation
    VkBuffer dedicatedBuffer = VK_NULL_HANDLE;
    VkImage dedicatedImage = VK_NULL_HANDLE;
};

class GpuMemoryPool {
public:
    ~GpuMemoryPool();
    GpuMemoryPool(const GpuMemoryPool&) = delete;
    GpuMemoryPool& operator=(const GpuMemoryPool&) = delete;

    const RenderPoolDesc& getDesc() const { return desc_; }

private:
    friend class GpuMemoryAllocator;
    GpuMemoryPool(GpuMemoryAllocator* allocator, const RenderPoolDesc& desc) : allocator_(allocator), desc_(desc) {}
    GpuMemoryAllocator* allocator_;
    RenderPoolDesc desc_;
    std::map<uint32_t, GpuBlockList> lists_;  // by memory type
};

class GpuMemoryAllocator {
public:
    static constexpr uint64_t DefaultBlockSize = 64ull << 20;

    GpuMemoryAllocator(VkPhysicalDevice physicalDevice, VkDevice device, uint64_t blockSize = DefaultBlockSize);
    ~GpuMemoryAllocator();
    GpuMemoryAllocator(const GpuMemoryAllocator&) = delete;
    GpuMemoryAllocator& operator=(const GpuMemoryAllocator&) = delete;

    // VK_SUCCESS and `out` filled, or the error that stopped it (no memory
    // type fits, the resource exceeds its heap, the driver is out of memory,
    // the pool is full).
    VkResult allocate(const GpuMemoryRequest& request, GpuMemoryPool* pool, GpuAllocation& out);
    void free(GpuAllocation& allocation);

    std::unique_ptr<GpuMemoryPool> createPool(const RenderPoolDesc& desc);

    // Memory type for a heap kind among `typeBits`, or nothing.
    std::optional<uint32_t> findMemoryType(uint32_t typeBits, RenderHeapType heapType) const;

    // Blocks outside live pools: the allocator's own and those of released
    // pools that still hold resources.
    uint32_t getBlockCount() const;
    uint32_t getDedicatedCount() const;
    uint64_t getBlockSize() const { return blockSize_; }

private:
    friend class GpuMemoryPool;
    VkResult allocateFromList(GpuBlockList& list, const GpuMemoryRequest& request, GpuAllocation& out);
    VkResult allocateDeviceMemory(uint32_t memoryType, uint64_t size, const GpuMemoryRequest* dedicated,
                                  VkDeviceMemory& memory, void*& mapped);
    void releaseEmptyBlocks(GpuBlockList& list);
    void releaseOrphan(GpuMemoryBlock* block);
    void destroyList(GpuBlockList& list);

    VkDevice device_;
    VkPhysicalDeviceMemoryProperties memoryProperties_ = {};
    uint64_t blockSize_;
    mutable std::mutex mutex_;
    std::map<std::pair<uint32_t, bool>, GpuBlockList> lists_;  // (memory type, image)
    std::map<GpuMemoryBlock*, GpuBlockList*> blockOwners_;
    GpuBlockList orphans_;  // blocks of released pools that still hold resources
    uint32_t dedicatedCount_ = 0;
};

} // namespace orvane
