/*
 * Serves GPU memory requests by cutting ranges out of larger VkDeviceMemory blocks, with a
 * separate device allocation for big or dedicated requests. A request first gets a memory type,
 * then a block list, where each block's BlockRangeAllocator tracks offsets; freeing a range may in
 * turn release its block. The block lists, blockOwners_ and the dedicated count are guarded by the
 * allocator's mutex_, which a pool's destructor also locks, so a pool must be destroyed before its
 * allocator. Blocks still in use when their pool goes away move to orphans_ and last until their
 * final range is freed.
 */
#include "orvane/vulkan/gpu_memory_allocator.h"

#include <algorithm>

namespace orvane {

namespace {

// The mask works only for powers of two, while 0 and 1 leave the value unchanged. For 10 and 16,
// (10 + 15) & ~15 gives 16.
uint64_t alignUp(uint64_t value, uint64_t alignment) {
    return alignment <= 1 ? value : (value + alignment - 1) & ~(alignment - 1);
}

} // namespace

// BlockRangeAllocator

BlockRangeAllocator::BlockRangeAllocator(uint64_t size, bool linear) : size_(size), linear_(linear) {
    if (!linear_ && size_ > 0) {
        freeRanges_.emplace(0, size_);
    }
}

std::optional<uint64_t> BlockRangeAllocator::allocate(uint64_t size, uint64_t alignment) {
    // A zero-size request occupies one byte so that it gets an offset of its own; free makes the
    // same adjustment, and the two must agree.
    if (size == 0) {
        size = 1;
    }
    if (linear_) {
        uint64_t offset = alignUp(linearTop_, alignment);
        // Checking offset against size_ first keeps size_ - offset from wrapping around.
        if (offset > size_ || size > size_ - offset) {
            return std::nullopt;
        }
        linearTop_ = offset + size;
        linearUsed_ += size;
        liveCount_++;
        return offset;
    }

    // Best fit: the smallest range that still holds the request after alignment wins, which spares
    // the larger ones. With 100 bytes free at 0 and 64 at 256, a request for 60 aligned to 16 goes
    // to 256.
    auto best = freeRanges_.end();
    for (auto it = freeRanges_.begin(); it != freeRanges_.end(); ++it) {
        uint64_t aligned = alignUp(it->first, alignment);
        uint64_t end = it->first + it->second;
        if (aligned < end && size <= end - aligned && (best == freeRanges_.end() || it->second < best->second)) {
            best = it;
        }
    }
    if (best == freeRanges_.end()) {
        return std::nullopt;
    }
    const uint64_t rangeOffset = best->first;
    const uint64_t rangeEnd = best->first + best->second;
    const uint64_t offset = alignUp(rangeOffset, alignment);
    freeRanges_.erase(best);
    // Alignment padding goes back as a free range of its own, so the caller later frees just its
    // offset and size. Taking 40 aligned to 16 from the range 10 to 110 gives offset 16, leaving 6
    // bytes at 10 and 54 at 56.
    if (offset > rangeOffset) {
        freeRanges_.emplace(rangeOffset, offset - rangeOffset);
    }
    if (offset + size < rangeEnd) {
        freeRanges_.emplace(offset + size, rangeEnd - (offset + size));
    }
    liveCount_++;
    return offset;
}

void BlockRangeAllocator::free(uint64_t offset, uint64_t size) {
    if (size == 0) {
        size = 1;
    }
    liveCount_--;
    if (linear_) {
        linearUsed_ -= size;
        // Linear space is not reclaimed piece by piece: the top returns to 0 only when the last
        // live allocation is gone.
        if (liveCount_ == 0) {
            linearTop_ = 0;
            linearUsed_ = 0;
        }
        return;
    }

    // Joining the next range first lets the join with the previous one absorb all three. Freeing
    // 16 bytes at 16, between free ranges 0 to 16 and 32 to 64, makes 16 to 64 and then 0 to 64.
    auto [it, inserted] = freeRanges_.emplace(offset, size);
    auto next = std::next(it);
    if (next != freeRanges_.end() && it->first + it->second == next->first) {
        it->second += next->second;
        freeRanges_.erase(next);
    }
    if (it != freeRanges_.begin()) {
        auto prev = std::prev(it);
        if (prev->first + prev->second == it->first) {
            prev->second += it->second;
            freeRanges_.erase(it);
        }
    }
}

uint64_t BlockRangeAllocator::getFreeBytes() const {
    if (linear_) {
        // Holes freed below the top are not counted, since allocate cannot reuse them yet.
        return size_ - linearTop_;
    }
    uint64_t total = 0;
    for (const auto& [offset, size] : freeRanges_) {
        total += size;
    }
    return total;
}

// GpuMemoryPool

GpuMemoryPool::~GpuMemoryPool() {
    std::lock_guard lock(allocator_->mutex_);
    for (auto& [type, list] : lists_) {
        for (auto& block : list.blocks) {
            if (block->ranges.isEmpty()) {
                allocator_->blockOwners_.erase(block.get());
                vkFreeMemory(allocator_->device_, block->memory, nullptr);
            } else {
                // The owner entry must be redirected before the move, which leaves block null.
                // Without the redirect it would still name a list that dies with the pool, and a
                // later free would follow it.
                allocator_->blockOwners_[block.get()] = &allocator_->orphans_;
                allocator_->orphans_.blocks.push_back(std::move(block));
            }
        }
        list.blocks.clear();
    }
}

// GpuMemoryAllocator

GpuMemoryAllocator::GpuMemoryAllocator(VkPhysicalDevice physicalDevice, VkDevice device, uint64_t blockSize)
    : device_(device), blockSize_(blockSize) {
    vkGetPhysicalDeviceMemoryProperties(physicalDevice, &memoryProperties_);
}

GpuMemoryAllocator::~GpuMemoryAllocator() {
    for (auto& [key, list] : lists_) {
        destroyList(list);
    }
    destroyList(orphans_);
}

std::optional<uint32_t> GpuMemoryAllocator::findMemoryType(uint32_t typeBits, RenderHeapType heapType) const {
    VkMemoryPropertyFlags required = 0;
    VkMemoryPropertyFlags preferred = 0;
    switch (heapType) {
    case RenderHeapType::UPLOAD:
        required = VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT;
        preferred = VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT;
        break;
    case RenderHeapType::READBACK:
        required = VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT;
        preferred = VK_MEMORY_PROPERTY_HOST_CACHED_BIT;
        break;
    default:
        preferred = VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT;
        break;
    }

    std::optional<uint32_t> fallback;
    for (uint32_t i = 0; i < memoryProperties_.memoryTypeCount; i++) {
        if ((typeBits & (1u << i)) == 0) {
            continue;
        }
        const VkMemoryPropertyFlags flags = memoryProperties_.memoryTypes[i].propertyFlags;
        if ((flags & required) != required) {
            continue;
        }
        // Memory meant for protected or lazily allocated use is never wanted here.
        if ((flags & (VK_MEMORY_PROPERTY_PROTECTED_BIT | VK_MEMORY_PROPERTY_LAZILY_ALLOCATED_BIT)) != 0) {
            continue;
        }
        // The first type with all preferred flags wins at once; failing that, the first one with
        // the required flags is used. An upload request thus falls back to host-visible, coherent
        // memory that is not device local.
        if ((flags & preferred) == preferred) {
            return i;
        }
        if (!fallback) {
            fallback = i;
        }
    }
    return fallback;
}

VkResult GpuMemoryAllocator::allocateDeviceMemory(uint32_t memoryType, uint64_t size,
                                                  const GpuMemoryRequest* dedicated, VkDeviceMemory& memory,
                                                  void*& mapped) {
    const VkMemoryType& type = memoryProperties_.memoryTypes[memoryType];
    if (size > memoryProperties_.memoryHeaps[type.heapIndex].size) {
        return VK_ERROR_OUT_OF_DEVICE_MEMORY;
    }

    VkMemoryDedicatedAllocateInfo dedicatedInfo = {VK_STRUCTURE_TYPE_MEMORY_DEDICATED_ALLOCATE_INFO};
    VkMemoryAllocateInfo allocateInfo = {VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO};
    allocateInfo.allocationSize = size;
    allocateInfo.memoryTypeIndex = memoryType;
    if (dedicated != nullptr && (dedicated->dedicatedBuffer != VK_NULL_HANDLE || dedicated->dedicatedImage != VK_NULL_HANDLE)) {
        dedicatedInfo.buffer = dedicated->dedicatedBuffer;
        dedicatedInfo.image = dedicated->dedicatedImage;
        allocateInfo.pNext = &dedicatedInfo;
    }

    VkResult result = vkAllocateMemory(device_, &allocateInfo, nullptr, &memory);
    if (result != VK_SUCCESS) {
        memory = VK_NULL_HANDLE;
        return result;
    }
    mapped = nullptr;
    // Host-visible memory stays mapped until it is freed, because Vulkan does not allow mapping
    // the same VkDeviceMemory twice. Allocations within a block share this one mapping, each
    // adding its own offset.
    if ((type.propertyFlags & VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT) != 0) {
        result = vkMapMemory(device_, memory, 0, VK_WHOLE_SIZE, 0, &mapped);
        if (result != VK_SUCCESS) {
            vkFreeMemory(device_, memory, nullptr);
            memory = VK_NULL_HANDLE;
            return result;
        }
    }
    return VK_SUCCESS;
}

// The caller must hold mutex_. Blocks are tried in list order, and the first with room is used.
VkResult GpuMemoryAllocator::allocateFromList(GpuBlockList& list, const GpuMemoryRequest& request, GpuAllocation& out) {
    const VkMemoryRequirements& requirements = request.requirements;
    for (auto& block : list.blocks) {
        if (auto offset = block->ranges.allocate(requirements.size, requirements.alignment)) {
            out.memory = block->memory;
            out.offset = *offset;
            out.size = requirements.size;
            out.mapped = block->mapped != nullptr ? static_cast<uint8_t*>(block->mapped) + *offset : nullptr;
            out.memoryTypeIndex = list.memoryTypeIndex;
            out.block = block.get();
            return VK_SUCCESS;
        }
    }

    if (list.maxBlockCount != 0 && list.blocks.size() >= list.maxBlockCount) {
        return VK_ERROR_OUT_OF_DEVICE_MEMORY;
    }
    const uint64_t size = std::max(list.blockSize, requirements.size);
    auto block = std::make_unique<GpuMemoryBlock>(size, list.linear);
    VkResult result = allocateDeviceMemory(list.memoryTypeIndex, size, nullptr, block->memory, block->mapped);
    if (result != VK_SUCCESS) {
        return result;
    }
    blockOwners_[block.get()] = &list;
    list.blocks.push_back(std::move(block));
    // The new block is empty and at least as large as the request, and offset 0 suits any
    // alignment, so the repeated search ends there at the latest.
    return allocateFromList(list, request, out);
}

VkResult GpuMemoryAllocator::allocate(const GpuMemoryRequest& request, GpuMemoryPool* pool, GpuAllocation& out) {
    // Clearing out first leaves a null memory handle after a failure, which free ignores.
    out = {};
    std::optional<uint32_t> memoryType = findMemoryType(request.requirements.memoryTypeBits, request.heapType);
    if (!memoryType) {
        return VK_ERROR_FEATURE_NOT_PRESENT;
    }

    std::lock_guard lock(mutex_);
    // Pool requests return before the dedicated check, so one larger than blockSize_ gets a pool
    // block of its own size instead.
    if (pool != nullptr) {
        auto [it, inserted] = pool->lists_.try_emplace(*memoryType);
        GpuBlockList& list = it->second;
        if (inserted) {
            list.memoryTypeIndex = *memoryType;
            list.blockSize = blockSize_;
            list.linear = pool->desc_.useLinearAlgorithm;
            list.minBlockCount = pool->desc_.minBlockCount;
            list.maxBlockCount = pool->desc_.maxBlockCount;
        }
        return allocateFromList(list, request, out);
    }

    // Requests of half a block or more get their own memory, as they would leave little room for
    // sharing. With 64 MiB blocks the limit is 32 MiB.
    if (request.dedicated || request.requirements.size >= blockSize_ / 2) {
        void* mapped = nullptr;
        VkResult result = allocateDeviceMemory(*memoryType, request.requirements.size, &request, out.memory, mapped);
        if (result != VK_SUCCESS) {
            return result;
        }
        out.offset = 0;
        out.size = request.requirements.size;
        out.mapped = mapped;
        out.memoryTypeIndex = *memoryType;
        dedicatedCount_++;
        return VK_SUCCESS;
    }

    // Requests that differ in memory type or in request.image never share a block here.
    auto [it, inserted] = lists_.try_emplace(std::make_pair(*memoryType, request.image));
    GpuBlockList& list = it->second;
    if (inserted) {
        list.memoryTypeIndex = *memoryType;
        list.blockSize = blockSize_;
    }
    return allocateFromList(list, request, out);
}

void GpuMemoryAllocator::free(GpuAllocation& allocation) {
    if (allocation.memory == VK_NULL_HANDLE) {
        return;
    }
    std::lock_guard lock(mutex_);
    // A null block marks memory that was allocated separately, so the whole VkDeviceMemory goes
    // back to the driver.
    if (allocation.block == nullptr) {
        vkFreeMemory(device_, allocation.memory, nullptr);
        dedicatedCount_--;
    } else {
        allocation.block->ranges.free(allocation.offset, allocation.size);
        auto owner = blockOwners_.find(allocation.block);
        if (owner != blockOwners_.end() && allocation.block->ranges.isEmpty()) {
            // No request is served from orphans_, so an empty block there is released at once,
            // while an ordinary list may keep one for reuse.
            if (owner->second == &orphans_) {
                releaseOrphan(allocation.block);
            } else {
                releaseEmptyBlocks(*owner->second);
            }
        }
    }
    allocation = {};
}

// Keeps one empty block beyond the list's minimum so that a resource freed
// and made again each frame does not cost a driver allocation every time.
void GpuMemoryAllocator::releaseEmptyBlocks(GpuBlockList& list) {
    bool keptOneEmpty = false;
    // Walking backwards keeps the indices still to be visited valid after an erase. With three
    // empty blocks and a minimum of 0, block 2 is kept and blocks 1 and 0 are released.
    for (size_t i = list.blocks.size(); i-- > 0;) {
        GpuMemoryBlock* block = list.blocks[i].get();
        if (!block->ranges.isEmpty() || list.blocks.size() <= list.minBlockCount) {
            continue;
        }
        if (!keptOneEmpty) {
            keptOneEmpty = true;
            continue;
        }
        blockOwners_.erase(block);
        vkFreeMemory(device_, block->memory, nullptr);
        list.blocks.erase(list.blocks.begin() + static_cast<std::ptrdiff_t>(i));
    }
}

void GpuMemoryAllocator::releaseOrphan(GpuMemoryBlock* block) {
    blockOwners_.erase(block);
    vkFreeMemory(device_, block->memory, nullptr);
    auto& blocks = orphans_.blocks;
    // Erasing destroys the GpuMemoryBlock itself, so this comes after the last use of its memory
    // handle. The block must be in orphans_, as erasing end() is undefined.
    blocks.erase(std::find_if(blocks.begin(), blocks.end(), [block](const auto& b) { return b.get() == block; }));
}

void GpuMemoryAllocator::destroyList(GpuBlockList& list) {
    for (auto& block : list.blocks) {
        blockOwners_.erase(block.get());
        vkFreeMemory(device_, block->memory, nullptr);
    }
    list.blocks.clear();
}

std::unique_ptr<GpuMemoryPool> GpuMemoryAllocator::createPool(const RenderPoolDesc& desc) {
    return std::unique_ptr<GpuMemoryPool>(new GpuMemoryPool(this, desc));
}

// Blocks held by live pools and dedicated allocations are not part of this count.
uint32_t GpuMemoryAllocator::getBlockCount() const {
    std::lock_guard lock(mutex_);
    uint32_t count = 0;
    for (const auto& [key, list] : lists_) {
        count += static_cast<uint32_t>(list.blocks.size());
    }
    return count + static_cast<uint32_t>(orphans_.blocks.size());
}

uint32_t GpuMemoryAllocator::getDedicatedCount() const {
    std::lock_guard lock(mutex_);
    return dedicatedCount_;
}

} // namespace orvane
