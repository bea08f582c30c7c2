// Block access to the pak image for the serial interface. Internal to velmoor.
#pragma once

#include <cstdint>
#include <span>

#include "velmoor/controller_pak.hpp"

namespace velmoor::pak {

// Reads or writes the 32-byte block at pak address `addr` (below 0x8000,
// 32-byte aligned). The first access after set_storage formats an all-zero
// image first.
void read_block(uint32_t addr, std::span<uint8_t, block_size> out);
void write_block(uint32_t addr, std::span<const uint8_t, block_size> data);

} // namespace velmoor::pak
