/*
 * Replaces the global operator new and delete with malloc and free, counting each new in a relaxed
 * atomic.
 */
#include "counting_allocator.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {
std::atomic<uint64_t> allocations{0};
}

uint64_t lumir_bench::allocationCount() { return allocations.load(std::memory_order_relaxed); }

void *operator new(size_t size) {
    allocations.fetch_add(1, std::memory_order_relaxed);
    // malloc(0) may return null, which would turn a valid zero-size request into bad_alloc.
    if (void *p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void *p) noexcept { std::free(p); }
void operator delete(void *p, size_t) noexcept { std::free(p); }
