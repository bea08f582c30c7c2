// The guest address space: a 4 GiB reservation whose first 512 MiB (the RDRAM
// image and everything the runtime places after it) are readable and
// writable. Everything above faults, so a stray guest access stops the
// program at the access instead of corrupting host memory.
#pragma once

#include <cstdint>

namespace velmoor {

class GuestMemory {
public:
    // Reserves the space; on failure base() is null and error() says why.
    GuestMemory();
    ~GuestMemory();
    GuestMemory(const GuestMemory&) = delete;
    GuestMemory& operator=(const GuestMemory&) = delete;

    // Host address of console address 0x80000000.
    uint8_t* base() const { return base_; }
    bool valid() const { return base_ != nullptr; }
    const char* error() const { return error_; }

    // Keeps the mapping alive past this object (used when game threads did not
    // park at shutdown and may still touch guest memory).
    uint8_t* release();

private:
    uint8_t* base_ = nullptr;
    const char* error_ = nullptr;
};

// True when the console range [addr, addr + size) lies inside the readable and
// writable part. Use it before trusting guest-supplied pointers and sizes.
bool guest_range_valid(uint64_t addr, uint64_t size);

} // namespace velmoor
