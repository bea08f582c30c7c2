// libFuzzer target for the BPS patcher. Built with AddressSanitizer; CTest
// runs it for a bounded time with a cap on single allocations, so a patch that
// makes the patcher over-read or reserve an unchecked size fails the run.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "zarnet/rom_patcher.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The first byte chooses which footer checksums the harness makes right,
    // so that the actions are reached and not only the checksum test.
    if (size == 0) return 0;
    const uint8_t mode = data[0];
    std::vector<uint8_t> patch(data + 1, data + size);
    static const std::vector<uint8_t> source = [] {
        std::vector<uint8_t> s(64);
        for (size_t i = 0; i < s.size(); ++i) s[i] = uint8_t(i * 13 + 5);
        return s;
    }();
    const auto put = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) patch[at + i] = uint8_t(v >> (8 * i));
    };
    if (patch.size() >= 12) {
        if (mode & 1) put(patch.size() - 12, zarnet::patcher::calculate_crc32(source));
        if (mode & 2) {
            put(patch.size() - 4,
                zarnet::patcher::calculate_crc32(std::span<const uint8_t>(patch).first(patch.size() - 4)));
        }
    }
    std::vector<uint8_t> output = {1, 2, 3};
    const int result = zarnet::patcher::patch_rom(source, patch, output, 1 << 20);
    if (result != zarnet::patcher::PATCH_OK && output != std::vector<uint8_t>{1, 2, 3}) __builtin_trap();
    return 0;
}
