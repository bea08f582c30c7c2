// The controller pak of port 1 as the serial interface sees it: a 32 KiB
// image, its checksums, and the layout of an empty one-bank pak.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace velmoor::pak {

inline constexpr size_t image_size = 32768;
inline constexpr size_t block_size = 32;

// The pak's data checksum: 8-bit CRC, generator 0x85, initial value 0, bits
// most significant first, over the 32 bytes followed by eight zero bits.
uint8_t data_crc(std::span<const uint8_t, block_size> block);

// Writes an empty one-bank file system over `image` (image_size bytes): four
// copies of an id block with valid sums, device bit 0 and one bank at blocks
// 1, 3, 4 and 6; the inode page (page 1) with pages 5-127 free and its sum in
// byte 1; the same page as its backup (page 2); an empty directory.
void format_empty(std::span<uint8_t, image_size> image);

// Where the pak image lives. The runtime core points this at the save images
// (zarnet::connect_save_images); until then the serial interface keeps a
// zeroed image of its own in memory. `read` copies image bytes from `offset`
// into `out`, `write` stores bytes at `offset` (and makes them persist).
struct storage_t {
    size_t (*read)(uint32_t offset, std::span<uint8_t> out) = nullptr;
    size_t (*write)(uint32_t offset, std::span<const uint8_t> bytes) = nullptr;
};

// Installs the storage (both pointers null: the built-in image). The next pak
// access checks the image again and formats it when its 32 KiB are all zero.
// Call before game threads run or from the game thread.
void set_storage(const storage_t& storage);

} // namespace velmoor::pak
