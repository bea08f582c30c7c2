// Applying a BPS patch ("BPS1") to the cartridge image. A pure function over
// byte spans: it reads no file and touches no global state.
//
// The patch comes from a downloaded mod, so every number and offset in it is
// checked before it is used: lengths and offsets are compared without
// overflow, a number that does not fit 64 bits is malformed, the declared
// target size may not exceed MAX_PATCHED_ROM_SIZE (nor the caller's smaller
// cap) and the output never grows past the declared size. The footer's three
// CRC-32 values (source image, produced image, patch without its last four
// bytes) are all verified, and the produced image must have the declared size.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace zarnet::patcher {

// Largest patched image accepted (cartridge images are at most 64 MiB).
constexpr std::uint64_t MAX_PATCHED_ROM_SIZE = 256ull << 20;

enum PatchResult : int {
    PATCH_OK = 0,
    PATCH_MALFORMED = 1,      // not a BPS patch, damaged, or its result is refused
    PATCH_WRONG_SOURCE = 2,   // made for another image: the source size or CRC-32 differs
};

// Applies `patch` to `source`. On PATCH_OK `output` is replaced by the
// produced image; on any failure it is left exactly as it was. `max_target_size`
// lowers the cap (tests and the fuzzer use a small one).
int patch_rom(std::span<const std::uint8_t> source, std::span<const std::uint8_t> patch,
              std::vector<std::uint8_t>& output, std::uint64_t max_target_size = MAX_PATCHED_ROM_SIZE);

// The steps of patch_rom; each returns false when the patch is malformed at
// `pos` and otherwise advances `pos`.
bool read_number(std::span<const std::uint8_t> patch, std::size_t& pos, std::uint64_t& value);
// A number whose lowest bit is the sign and the rest the magnitude.
bool read_signed_number(std::span<const std::uint8_t> patch, std::size_t& pos, std::int64_t& value);
// Little-endian; false unless four bytes remain.
bool read_u32(std::span<const std::uint8_t> patch, std::size_t& pos, std::uint32_t& value);

// The four actions. `limit` is the size the output may reach. Offsets are the
// running relative offsets of the copy actions.
bool do_source_read(std::span<const std::uint8_t> source, std::vector<std::uint8_t>& output, std::uint64_t length,
                    std::uint64_t limit);
bool do_target_read(std::span<const std::uint8_t> patch, std::vector<std::uint8_t>& output, std::size_t& pos,
                    std::uint64_t length, std::uint64_t limit);
bool do_source_copy(std::span<const std::uint8_t> patch, std::span<const std::uint8_t> source,
                    std::vector<std::uint8_t>& output, std::size_t& pos, std::int64_t& source_offset,
                    std::uint64_t length, std::uint64_t limit);
bool do_target_copy(std::span<const std::uint8_t> patch, std::vector<std::uint8_t>& output, std::size_t& pos,
                    std::int64_t& target_offset, std::uint64_t length, std::uint64_t limit);

// The standard CRC-32 (reflected polynomial 0xEDB88320, initial value all
// ones, final inversion); 0 for an empty span.
std::uint32_t calculate_crc32(std::span<const std::uint8_t> data);

} // namespace zarnet::patcher
