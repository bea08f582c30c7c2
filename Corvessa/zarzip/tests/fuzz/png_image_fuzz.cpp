// libFuzzer target for the PNG decoder. Built with AddressSanitizer and UBSan;
// CTest runs it for a bounded time with a cap on single allocations, so a
// file that makes the decoder over-read, or allocate past its declared
// pixels, fails the run.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "zarzip/png_image.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<std::uint8_t> pixels;
    zarzip::PngHeader header;
    std::string error;
    if (zarzip::decode_png(std::span(data, size), 1024, pixels, header, error)) {
        if (pixels.size() != std::size_t(header.width) * header.height * 4) __builtin_trap();
    } else if (!pixels.empty() || error.empty()) {
        __builtin_trap();
    }
    return 0;
}
