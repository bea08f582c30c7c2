// Crafted texture-pack image files for tests: DDS files with the extended
// header and low-mip cache records.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "lumir/lumir_replacement_image.h"

namespace LumirTest {

inline void put32(std::vector<uint8_t> &bytes, size_t offset, uint32_t value) {
    if (bytes.size() < offset + 4) bytes.resize(offset + 4);
    for (int i = 0; i < 4; i++) bytes[offset + i] = uint8_t(value >> (8 * i));
}

// A DDS file with the extended header and `dataBytes` bytes of level data,
// each byte its offset in the data modulo 251.
inline std::vector<uint8_t> ddsFile(uint32_t dxgi, uint32_t width, uint32_t height, uint32_t mips, size_t dataBytes,
                                    uint32_t resourceDimension = 3, uint32_t miscFlag = 0) {
    std::vector<uint8_t> bytes(148, 0);
    std::memcpy(bytes.data(), "DDS ", 4);
    put32(bytes, 4, 124);
    put32(bytes, 8, 0x1007 | 0x20000);
    put32(bytes, 12, height);
    put32(bytes, 16, width);
    put32(bytes, 28, mips);
    put32(bytes, 76, 32);
    put32(bytes, 80, 0x4);
    std::memcpy(bytes.data() + 84, "DX10", 4);
    put32(bytes, 128, dxgi);
    put32(bytes, 132, resourceDimension);
    put32(bytes, 136, miscFlag);
    put32(bytes, 140, 1);
    bytes.resize(148 + dataBytes);
    for (size_t i = 0; i < dataBytes; i++) bytes[148 + i] = uint8_t(i % 251);
    return bytes;
}

struct LowMipLevel {
    uint32_t size;
    uint32_t pitch;
};

// Appends one low-mip record, its levels each starting 512-aligned in the file.
inline void appendLowMip(std::vector<uint8_t> &file, const std::string &path, uint32_t width, uint32_t height,
                         uint32_t dxgi, const std::vector<LowMipLevel> &levels, uint32_t version = 3,
                         uint32_t magic = Lumir::LowMipCacheMagic) {
    const size_t start = file.size();
    put32(file, start, magic);
    put32(file, start + 4, version);
    put32(file, start + 8, width);
    put32(file, start + 12, height);
    put32(file, start + 16, dxgi);
    put32(file, start + 20, uint32_t(levels.size()));
    put32(file, start + 24, uint32_t(path.size()));
    for (size_t i = 0; i < levels.size(); i++) {
        put32(file, start + 28 + 4 * i, levels[i].size);
        put32(file, start + 28 + 4 * (levels.size() + i), levels[i].pitch);
    }
    file.insert(file.end(), path.begin(), path.end());
    for (const LowMipLevel &level : levels) {
        file.resize((file.size() + 511) / 512 * 512, 0);
        file.resize(file.size() + level.size, 0x33);
    }
}

} // namespace LumirTest
