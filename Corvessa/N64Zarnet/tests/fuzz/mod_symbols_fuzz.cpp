// libFuzzer target for the mod symbol-file reader. Built with AddressSanitizer;
// CTest runs it for a bounded time with a cap on memory and on single
// allocations, so a file that makes the reader over-read or allocate from an
// unchecked count fails the run.
#include <cstddef>
#include <cstdint>
#include <span>

#include "N64Zarnet/mod_symbols.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The first byte picks the code binary's length, the rest is the symbol file.
    if (size == 0) return 0;
    static const uint8_t binary[256] = {};
    const size_t binary_size = data[0];
    static const std::unordered_map<uint32_t, uint16_t> base_sections = {{0x1000, 0}, {0x100000, 5}};
    N64Zarnet::Context context;
    const auto result = N64Zarnet::parse_mod_symbols(std::span(data + 1, size - 1), std::span(binary, binary_size),
                                                     base_sections, context);
    if (result == N64Zarnet::ModSymbolsError::Good) {
        // Whatever the reader accepts, the writer must be able to walk.
        context.ref_sections.resize(6);
        (void)N64Zarnet::symbols_to_bin_v1(context);
    }
    return 0;
}
