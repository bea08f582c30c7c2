/*
 * Reserves the guest address space, checks guest ranges against its usable part, and ends the
 * process with a report on a misaligned guest access. The reservation starts with no access rights
 * and only its low part is opened, so touching the rest faults. The GuestMemory object owns the
 * mapping until release hands it to the caller.
 */
#include "velmoor/guest_memory.hpp"

#include <execinfo.h>
#include <sys/mman.h>

#include <atomic>
#include <cstdio>

#include "velmoor/error_handling.hpp"
#include "zarnet.h"

namespace {

std::atomic<const char* (*)(const void*)> g_routine_namer{nullptr};

const char* width_name(unsigned width) {
    switch (width) {
    case 2: return "halfword";
    case 4: return "word";
    case 8: return "doubleword";
    default: return "value";
    }
}

} // namespace

extern "C" void zarnet_set_routine_namer(const char* (*namer)(const void* pc)) { g_routine_namer.store(namer); }

extern "C" void zarnet_misaligned_access(const char* kind, unsigned width, uint32_t address, const char* function,
                                         const char* file, unsigned line) {
    // The innermost translated routine on the stack; the accessor's caller
    // may be a helper of it.
    const char* routine = nullptr;
    // Without a namer, or when it knows none of the frames, the report falls back to the
    // accessor's function name.
    if (const auto namer = g_routine_namer.load()) {
        void* frames[64];
        const int n = backtrace(frames, 64);
        // A return address may be the first byte after its call, so the byte
        // before it names the caller.
        for (int i = 0; i < n && routine == nullptr; ++i) routine = namer(static_cast<const char*>(frames[i]) - 1);
    }
    if (routine == nullptr) routine = function;
    std::fprintf(stderr, "[velmoor] Misaligned guest %s of a %s at 0x%08X in %s (%s, %s:%u)\n", kind, width_name(width),
                 address, routine, function, file, line);
    // Does not return, so the misaligned access is never carried out.
    velmoor::error_handling::terminate_process(1);
}

namespace velmoor {

GuestMemory::GuestMemory() {
    void* p = mmap(nullptr, ZARNET_GUEST_RESERVATION, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (p == MAP_FAILED) {
        error_ = "could not reserve the 4 GiB guest address space";
        return;
    }
    if (mprotect(p, ZARNET_GUEST_RW_SIZE, PROT_READ | PROT_WRITE) != 0) {
        // The reservation is given back here because base_ is not set yet, and the destructor
        // unmaps only what base_ points to.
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
    // Clearing base_ stops the destructor from unmapping memory the caller now has to free.
    base_ = nullptr;
    return p;
}

bool guest_range_valid(uint64_t addr, uint64_t size) {
    uint64_t offset = zarnet_guest_offset(zarnet_sext32(static_cast<uint32_t>(addr)));
    // Accepts a 32-bit address either sign-extended or zero-extended: 0xFFFFFFFF80000000 and
    // 0x80000000 pass, while 0x180000000 is refused.
    if (addr != static_cast<uint64_t>(zarnet_sext32(static_cast<uint32_t>(addr))) && (addr >> 32) != 0) {
        return false;
    }
    // Comparing size with the space left avoids an overflow in offset + size. An empty range at
    // the very end passes; 4 bytes starting 2 before the end do not.
    return offset <= ZARNET_GUEST_RW_SIZE && size <= ZARNET_GUEST_RW_SIZE - offset;
}

} // namespace velmoor
