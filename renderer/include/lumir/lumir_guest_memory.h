// Console bytes in and out of guest memory as the renderer holds it:
// 32-bit words in host byte order, so console byte A lives at host byte
// A ^ 3 of its word. Images may start at any byte, so every access goes
// through the absolute address, and nothing reads or writes a host byte
// at or past the memory's size.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace Lumir {

// Host-order words that hold console bytes from `base` on (a multiple of 4):
// all of guest memory (base 0), or a snapshot of some of its words.
struct GuestBytes {
    const uint8_t *data = nullptr;
    uint64_t base = 0;
    uint64_t size = 0; // host bytes in `data`

    GuestBytes() = default;
    GuestBytes(const uint8_t *data, uint64_t size, uint64_t base = 0) : data(data), base(base), size(size) {}

    // Console byte `address`, zero outside the span.
    uint8_t byteAt(uint64_t address) const {
        if (address < base) return 0;
        const uint64_t host = (address ^ 3u) - base;
        return host < size ? data[host] : 0;
    }

    // `count` console bytes from `address` into `out`; bytes outside read as zero.
    void read(uint64_t address, uint8_t *out, size_t count) const {
        // Whole words inside the span: the common case of texture loads.
        if (((address | count) & 3u) == 0 && address >= base && count <= size && address - base <= size - count) {
            for (size_t i = 0; i < count; i += 4) {
                uint32_t word;
                std::memcpy(&word, data + (address - base) + i, 4);
                word = __builtin_bswap32(word);
                std::memcpy(out + i, &word, 4);
            }
            return;
        }
        // Past the last word that holds any byte of the span, all is zero.
        const uint64_t end = base + ((size + 3) & ~uint64_t(3));
        const size_t inside = address >= end ? 0 : size_t(std::min<uint64_t>(count, end - address));
        size_t i = 0;
        for (; i < inside && ((address + i) & 3u) != 0; i++) out[i] = byteAt(address + i);
        for (; i + 4 <= inside; i += 4) {
            const uint64_t host = address + i - base;
            if (address + i < base || host + 4 > size) break;
            uint32_t word;
            std::memcpy(&word, data + host, 4);
            word = __builtin_bswap32(word);
            std::memcpy(out + i, &word, 4);
        }
        for (; i < inside; i++) out[i] = byteAt(address + i);
        if (count > inside) std::memset(out + inside, 0, count - inside);
    }

    // The host bytes of the whole words holding console bytes
    // [address, address + count), cut at the span's end: what a hash or a
    // snapshot of an image covers. Empty when none lie inside.
    const uint8_t *words(uint64_t address, uint64_t count, uint64_t &bytes) const {
        const uint64_t start = address & ~uint64_t(3);
        const uint64_t end = (address + count + 3) & ~uint64_t(3);
        bytes = 0;
        if (count == 0 || start < base || start - base >= size) return nullptr;
        const uint64_t last = end - base < size ? end - base : size;
        bytes = last - (start - base);
        return data + (start - base);
    }
};

// How many of an image's `rows` rows, `rowBytes` apart from `start`, begin
// inside guest memory of `memorySize` bytes: the rows a read or write-back
// of the image touches (the last may run past the end, reading as zero).
inline uint32_t rowsStartingInside(uint64_t start, uint64_t rowBytes, uint32_t rows, uint64_t memorySize) {
    if (rowBytes == 0 || start >= memorySize) return 0;
    return uint32_t(std::min<uint64_t>(rows, (memorySize - start + rowBytes - 1) / rowBytes));
}

// Writes `count` console bytes from `in` at `address` into guest memory of
// `memorySize` host bytes; bytes that would land outside it are dropped.
inline void writeGuestBytes(uint8_t *memory, uint64_t memorySize, uint64_t address, const uint8_t *in, size_t count) {
    // Nothing past the last word that holds any byte of memory is written.
    const uint64_t end = (memorySize + 3) & ~uint64_t(3);
    if (address >= end) return;
    count = size_t(std::min<uint64_t>(count, end - address));
    size_t i = 0;
    for (; i < count && ((address + i) & 3u) != 0; i++) {
        const uint64_t host = (address + i) ^ 3u;
        if (host < memorySize) memory[host] = in[i];
    }
    for (; i + 4 <= count && address + i + 4 <= memorySize; i += 4) {
        uint32_t word;
        std::memcpy(&word, in + i, 4);
        word = __builtin_bswap32(word);
        std::memcpy(memory + address + i, &word, 4);
    }
    for (; i < count; i++) {
        const uint64_t host = (address + i) ^ 3u;
        if (host < memorySize) memory[host] = in[i];
    }
}

} // namespace Lumir
