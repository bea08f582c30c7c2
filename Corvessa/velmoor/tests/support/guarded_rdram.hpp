// Guest memory for tests: the 4 GiB guest reservation with only the console's
// 8 MiB of RDRAM (0x80000000-0x807FFFFF) readable and writable, so a stray
// guest access faults at once instead of passing unnoticed. A test that needs
// more (mod code at 0x81000000, the window's end) asks for a larger size;
// pages are committed only where touched.
#pragma once

#include <sys/mman.h>

#include <cstdint>

#include "zarnet.h"

namespace zarnet_test {

inline constexpr uint32_t kGuardedRdramSize = 8u << 20;

class GuardedRdram {
public:
    explicit GuardedRdram(uint64_t writable_size = kGuardedRdramSize) {
        void* p = mmap(nullptr, ZARNET_GUEST_RESERVATION, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        if (p == MAP_FAILED) return;
        if (mprotect(p, writable_size, PROT_READ | PROT_WRITE) != 0) {
            munmap(p, ZARNET_GUEST_RESERVATION);
            return;
        }
        base_ = static_cast<uint8_t*>(p);
    }
    ~GuardedRdram() {
        if (base_) munmap(base_, ZARNET_GUEST_RESERVATION);
    }
    GuardedRdram(const GuardedRdram&) = delete;
    GuardedRdram& operator=(const GuardedRdram&) = delete;
    // Host address of console address 0x80000000; null when the reservation failed.
    uint8_t* base() const { return base_; }

private:
    uint8_t* base_ = nullptr;
};

} // namespace zarnet_test
