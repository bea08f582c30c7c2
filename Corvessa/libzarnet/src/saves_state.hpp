// Process-wide state of the save images, shared by the seam and the saving
// thread. Internal to libzarnet.
#pragma once

#include <array>
#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "zarnet/saves.hpp"

namespace zarnet::saves {

static_assert(sram_size == pak_size, "one image type serves both");

struct SaveImage {
    std::array<std::uint8_t, sram_size> bytes{};
    std::uint64_t changes = 0; // bumped by every write that stored a byte
    std::uint64_t written = 0; // value of `changes` that the file holds
};

struct SaveState {
    std::mutex mutex; // guards everything below
    std::condition_variable wake; // a write is pending (saving thread waits)
    SaveImage sram;
    SaveImage pak;
};

SaveState& state();

} // namespace zarnet::saves
