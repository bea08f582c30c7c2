// libFuzzer target for the UI's decoding of encoded images: every format it
// reads (PNG through the bounded decoder, PGM and PPM through our own reader,
// the rest through stb_image, built here from its header so the sanitizers
// see inside it), with the real size bounds. CTest runs it for a bounded time
// with a cap on single allocations, so a file that makes a reader over-read,
// or cost more than the bounds allow, fails the run.
#include <cstddef>
#include <cstdint>
#include <string>

#include "zarnetui/image_decode.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    zarnetui::DecodedImage image;
    std::string error;
    if (zarnetui::decode_image_file(data, size, image, error)) {
        if (image.width == 0 || image.height == 0 || image.width > zarnetui::max_kept_side ||
            image.height > zarnetui::max_kept_side || image.rgba.size() != size_t(image.width) * image.height * 4) {
            __builtin_trap();
        }
    } else if (!image.rgba.empty() || error.empty()) {
        __builtin_trap();
    }
    return 0;
}
