#include "velmoor/guest_memory.hpp"

#include <sys/mman.h>

#include "zarnet.h"

namespace velmoor {

GuestMemory::GuestMemory() {
    void* p = mmap(nullptr, ZARNET_GUEST_RESERVATION, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (p == MAP_FAILED) {
        error_ = "could not reserve the 4 GiB guest address space";
        return;
    }
    if (mprotect(p, ZARNET_GUEST_RW_SIZE, PROT_READ | PROT_WRITE) != 0) {
        munmap(p, ZARNET_GUEST_RESERVATION);
        error_ = "could not make the first 512 MiB of guest memory writable";
        return;
    }
    base_ = static_cast<uint8_t*>(p);
}

GuestMemory::~GuestMemory() {
    if (base_ != nullptr) {
        munmap(base_, ZARNET_GUEST_RESERVATION);
    }
}

uint8_t* GuestMemory::release() {
    uint8_t* p = base_;
    base_ = nullptr;
    return p;
}

bool guest_range_valid(uint64_t addr, uint64_t size) {
    uint64_t offset = zarnet_guest_offset(zarnet_sext32(static_cast<uint32_t>(addr)));
    if (addr != static_cast<uint64_t>(zarnet_sext32(static_cast<uint32_t>(addr))) && (addr >> 32) != 0) {
        return false;
    }
    return offset <= ZARNET_GUEST_RW_SIZE && size <= ZARNET_GUEST_RW_SIZE - offset;
}

} // namespace velmoor
