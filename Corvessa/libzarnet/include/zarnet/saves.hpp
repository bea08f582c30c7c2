// Cartridge saves: the SRAM image and the controller-pak image.
//
// Both images live in memory here and are the only copy the game sees. The
// cartridge and serial-interface layers read and write them through the
// functions below; every write marks the image dirty and wakes the saving
// thread, which writes the whole image to its file through the safe-write
// helpers (zarnet/files.hpp). Bytes are in cartridge order: byte i of a span
// is SRAM (or pak) address offset + i, so callers convert from guest memory
// (byte at A ^ 3) before calling.
//
// A fresh save (no file yet) is all zero bytes, as is a fresh pak image; the
// serial-interface layer formats a pak whose first 32 KiB are zero on first use.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace zarnet::saves {

inline constexpr std::size_t sram_size = 32768;
inline constexpr std::size_t pak_size = 32768;

// --- Seam for the cartridge (PI) and serial (SI) layers; any thread. ---

// The game wrote `bytes` at SRAM offset `offset`. Bytes that would fall past
// the end of the image are dropped; returns the number stored. The write is
// queued for the saving thread and reaches the disk without further calls.
std::size_t sram_written(std::uint32_t offset, std::span<const std::uint8_t> bytes);

// Copies SRAM bytes from `offset` into `out`. Bytes past the end of the image
// read as zero; returns the number of bytes that came from the image.
std::size_t read_sram(std::uint32_t offset, std::span<std::uint8_t> out);

// The same for the controller-pak image of port 1.
std::size_t pak_written(std::uint32_t offset, std::span<const std::uint8_t> bytes);
std::size_t read_pak(std::uint32_t offset, std::span<std::uint8_t> out);

} // namespace zarnet::saves
