// BPS patching of the cartridge image. See zarnet/rom_patcher.hpp.
#include "zarnet/rom_patcher.hpp"

#include <array>
#include <cstring>

namespace zarnet::patcher {

namespace {

constexpr std::size_t footer_size = 12; // source, target and patch CRC-32

// Built on first use, and the language makes that initialisation thread-safe. Entry i is the
// remainder of byte i after eight shifts, which lets calculate_crc32 handle a whole byte per
// lookup.
const std::array<std::uint32_t, 256>& crc_table() {
    static const std::array<std::uint32_t, 256> table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t i = 0; i < 256; ++i) {
            std::uint32_t c = i;
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[i] = c;
        }
        return t;
    }();
    return table;
}

// Room left before `limit` for an output of `size` bytes.
bool fits(std::size_t size, std::uint64_t length, std::uint64_t limit) {
    // Compares by subtraction, because size + length could wrap around for a huge length read from
    // the patch. The first test keeps the subtraction from wrapping.
    return size <= limit && length <= limit - size;
}

} // namespace

// Starts from all ones and inverts at the end, as the usual CRC-32 does; empty data gives 0.
std::uint32_t calculate_crc32(std::span<const std::uint8_t> data) {
    const std::array<std::uint32_t, 256>& table = crc_table();
    std::uint32_t crc = 0xFFFFFFFFu;
    for (std::uint8_t byte : data) crc = table[(crc ^ byte) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

// Reads seven bits per byte, lowest group first, until a byte with the top bit set ends the
// number. On failure the value is untouched, but pos may have moved.
bool read_number(std::span<const std::uint8_t> patch, std::size_t& pos, std::uint64_t& value) {
    std::uint64_t data = 0;
    std::uint64_t shift = 1;
    for (;;) {
        if (pos >= patch.size()) return false;
        const std::uint8_t x = patch[pos++];
        std::uint64_t part = 0;
        if (__builtin_mul_overflow(std::uint64_t(x & 0x7F), shift, &part) ||
            __builtin_add_overflow(data, part, &data)) {
            return false;
        }
        if (x & 0x80) break;
        if (shift > (~std::uint64_t(0) >> 7)) return false; // the next byte would not fit 64 bits
        shift <<= 7;
        // Each continuation also adds the new shift, so longer encodings start where shorter ones
        // end: FF is 127, and 00 80 is 0 + 128 = 128.
        if (__builtin_add_overflow(data, shift, &data)) return false;
    }
    value = data;
    return true;
}

bool read_signed_number(std::span<const std::uint8_t> patch, std::size_t& pos, std::int64_t& value) {
    std::uint64_t raw = 0;
    if (!read_number(patch, pos, raw)) return false;
    // The lowest bit is the sign and the rest the magnitude: raw 5 is -2, raw 4 is 2. After the
    // shift the magnitude fits in 63 bits, so negating it cannot overflow.
    const std::int64_t magnitude = std::int64_t(raw >> 1);
    value = (raw & 1) ? -magnitude : magnitude;
    return true;
}

bool read_u32(std::span<const std::uint8_t> patch, std::size_t& pos, std::uint32_t& value) {
    // Testing pos first keeps the unsigned subtraction from wrapping.
    if (pos > patch.size() || patch.size() - pos < 4) return false;
    value = std::uint32_t(patch[pos]) | std::uint32_t(patch[pos + 1]) << 8 | std::uint32_t(patch[pos + 2]) << 16 |
            std::uint32_t(patch[pos + 3]) << 24;
    pos += 4;
    return true;
}

// Copies from the source at the position the output has reached, so the action carries no offset:
// with 100 bytes written, it takes the source from byte 100 on.
bool do_source_read(std::span<const std::uint8_t> source, std::vector<std::uint8_t>& output, std::uint64_t length,
                    std::uint64_t limit) {
    const std::size_t at = output.size();
    if (at > source.size() || length > source.size() - at || !fits(at, length, limit)) return false;
    output.insert(output.end(), source.begin() + std::ptrdiff_t(at), source.begin() + std::ptrdiff_t(at + length));
    return true;
}

// Appends literal bytes stored in the patch right after the action number, then moves pos past
// them to the next action.
bool do_target_read(std::span<const std::uint8_t> patch, std::vector<std::uint8_t>& output, std::size_t& pos,
                    std::uint64_t length, std::uint64_t limit) {
    if (pos > patch.size() || length > patch.size() - pos || !fits(output.size(), length, limit)) return false;
    output.insert(output.end(), patch.begin() + std::ptrdiff_t(pos), patch.begin() + std::ptrdiff_t(pos + length));
    pos += std::size_t(length);
    return true;
}

bool do_source_copy(std::span<const std::uint8_t> patch, std::span<const std::uint8_t> source,
                    std::vector<std::uint8_t>& output, std::size_t& pos, std::int64_t& source_offset,
                    std::uint64_t length, std::uint64_t limit) {
    std::int64_t delta = 0;
    std::int64_t offset = 0;
    // The offset is relative to where the previous source copy ended, not to the start of the
    // source. It is worked out in a separate variable, so source_offset changes only when the copy
    // succeeds.
    if (!read_signed_number(patch, pos, delta) || __builtin_add_overflow(source_offset, delta, &offset)) return false;
    if (offset < 0 || std::uint64_t(offset) > source.size() || length > source.size() - std::uint64_t(offset) ||
        !fits(output.size(), length, limit)) {
        return false;
    }
    output.insert(output.end(), source.begin() + offset, source.begin() + offset + std::ptrdiff_t(length));
    source_offset = offset + std::int64_t(length);
    return true;
}

bool do_target_copy(std::span<const std::uint8_t> patch, std::vector<std::uint8_t>& output, std::size_t& pos,
                    std::int64_t& target_offset, std::uint64_t length, std::uint64_t limit) {
    std::int64_t delta = 0;
    std::int64_t offset = 0;
    if (!read_signed_number(patch, pos, delta) || __builtin_add_overflow(target_offset, delta, &offset)) return false;
    // The start must lie in bytes already written, but the end may pass the current size, since
    // the copy creates those bytes as it goes.
    if (offset < 0 || std::uint64_t(offset) >= output.size() || !fits(output.size(), length, limit)) return false;
    // Byte by byte and forwards: a copy overlapping what it writes repeats the pattern.
    const std::size_t old_size = output.size();
    output.resize(old_size + std::size_t(length));
    // With output AB, offset 0 and length 4, the third and fourth reads take the A and B just
    // written, giving ABABAB. Indexes are used because the resize may move the buffer.
    for (std::size_t k = 0; k < length; ++k) output[old_size + k] = output[std::size_t(offset) + k];
    target_offset = offset + std::int64_t(length);
    return true;
}

// Applies the patch to a scratch vector and hands it over only when every check has passed; on any
// other result the caller's output is unchanged.
int patch_rom(std::span<const std::uint8_t> source, std::span<const std::uint8_t> patch,
              std::vector<std::uint8_t>& output, std::uint64_t max_target_size) {
    if (patch.size() < 4 || std::memcmp(patch.data(), "BPS1", 4) != 0) return PATCH_MALFORMED;
    std::size_t pos = 4;
    std::uint64_t source_size = 0;
    std::uint64_t target_size = 0;
    std::uint64_t metadata_size = 0;
    if (!read_number(patch, pos, source_size) || pos >= patch.size()) return PATCH_MALFORMED;
    if (!read_number(patch, pos, target_size) || pos >= patch.size()) return PATCH_MALFORMED;
    if (!read_number(patch, pos, metadata_size)) return PATCH_MALFORMED;
    if (metadata_size >= patch.size() - pos) return PATCH_MALFORMED; // must end strictly inside the patch
    pos += std::size_t(metadata_size);
    if (source_size != source.size()) return PATCH_WRONG_SOURCE;
    // Besides the header, the 12-byte footer must fit after the metadata. This is also why the
    // three read_u32 calls below cannot fail and their results are not tested.
    if (patch.size() < footer_size || pos > patch.size() - footer_size) return PATCH_MALFORMED;

    // A damaged patch is refused before anything is reserved.
    const std::size_t actions_end = patch.size() - footer_size;
    std::size_t footer = actions_end;
    std::uint32_t source_crc = 0, target_crc = 0, patch_crc = 0;
    read_u32(patch, footer, source_crc);
    read_u32(patch, footer, target_crc);
    read_u32(patch, footer, patch_crc);
    // The patch's checksum covers everything except its own last four bytes, so it takes in the
    // two other checksums as well.
    if (calculate_crc32(patch.first(patch.size() - 4)) != patch_crc) return PATCH_MALFORMED;
    // The declared size is bounded before the reserve, and it then serves as the limit for every
    // action, so the result cannot grow past it.
    if (target_size > max_target_size || target_size > MAX_PATCHED_ROM_SIZE) return PATCH_MALFORMED;

    std::vector<std::uint8_t> result;
    result.reserve(std::size_t(target_size));
    std::int64_t source_offset = 0;
    std::int64_t target_offset = 0;
    while (pos < actions_end) {
        std::uint64_t number = 0;
        if (!read_number(patch, pos, number)) return PATCH_MALFORMED;
        // The low two bits choose the action and the rest is the length less one: 13 is action 1
        // with length 3 + 1 = 4. A length of zero cannot occur.
        const std::uint64_t length = (number >> 2) + 1;
        bool ok = false;
        switch (number & 3) {
        case 0: ok = do_source_read(source, result, length, target_size); break;
        case 1: ok = do_target_read(patch, result, pos, length, target_size); break;
        case 2: ok = do_source_copy(patch, source, result, pos, source_offset, length, target_size); break;
        case 3: ok = do_target_copy(patch, result, pos, target_offset, length, target_size); break;
        }
        if (!ok) return PATCH_MALFORMED;
    }
    // The readers are bounded by the whole patch, not by actions_end, so an action that ran into
    // the footer is caught here.
    if (pos != actions_end) return PATCH_MALFORMED;
    // Actions are bounded by sizes, not by source contents, so a wrong source of the right size
    // gets this far. Testing it before the target reports PATCH_WRONG_SOURCE instead of blaming
    // the patch.
    if (calculate_crc32(source) != source_crc) return PATCH_WRONG_SOURCE;
    if (result.size() != target_size || calculate_crc32(result) != target_crc) return PATCH_MALFORMED;
    output = std::move(result);
    return PATCH_OK;
}

} // namespace zarnet::patcher
